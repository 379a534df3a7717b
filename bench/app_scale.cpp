// Big drawings in the program itself: each drawing is saved as a package,
// opened by the application controller in a real drawing window (offscreen
// platform, launched as at start-up, the canvas's viewport 1440 x 900), and
// worked on through real key, menu and wheel events, each timed until the
// program is idle again (its repaint done):
// - open: from the open until the canvas's first paint has been made;
// - a full repaint of the visible view, with nothing selected and with all;
// - a wheel notch and a zoom step (View > Zoom In) with nothing selected;
// - one element in view given another fill colour (the info bar's fill
//   swatch, as the colour panel sets it) and brought forward (Arrange >
//   Bring Forward), each undone untimed; and the growth of the program's
//   resident size over 25 such edits in a row (edits_25_mb) and the largest
//   growth over one of them (edit_max_mb), all undone afterwards;
// - a click (press and release) on that element with nothing selected,
//   which selects it (click_one_ms);
// - Select All (Ctrl+A), a nudge of everything by an arrow key, Undo
//   (Ctrl+Z) and Redo (Ctrl+Shift+Z) of that nudge;
// - a mouse drag of everything (the press and the first move), the
//   inspector's refresh that the drag leaves on a timer (drag_refresh_ms:
//   from the timer's firing until the program is idle; the wait before it
//   untimed; within drag_ms when it fired before the drag's paint was
//   done), and Undo of the drag;
// - Duplicate of everything and Send to Back of the copies, then Delete of
//   as many elements at the back of the stack, and Undo of the Delete; the
//   other two undone untimed (the first Duplicate of each drawing also as
//   duplicate_first_ms: later repeats reuse the memory freed before); then
//   Duplicate and Send to Back again untimed, and Undo and Redo of both,
//   timed;
// - Align and Flip of everything, Group and Cut of everything, and Convert to
//   Painting of the elements in view, each timed with the growth of the
//   resident size over it (align_mb, ...) and with its Undo; Copy of
//   everything, from its end until the image map of its pictures is made
//   (pictures_after_copy_ms), with its growth read then (copy_mb), until its
//   PNG is ready and its records' size; Ctrl+V of everything into the same
//   drawing right after its Copy (paste_same_ms, step "paste"), and that
//   copy pasted into a new drawing as another program's paste of it goes,
//   from the records and the map of its pictures alone, the map made
//   (paste_other_ms);
// - the whole drawing grouped (untimed), a nudge of the group and its Undo
//   (grouped_nudge_ms, grouped_undo_ms; step "grouped"), and each over the
//   same step on the elements ungrouped (grouped_nudge_ratio over nudge_ms,
//   grouped_undo_ratio over undo_ms, when "select" ran too);
// - Ctrl+S, until drawing.xml has been replaced, and the save's peak memory
//   above the open drawing (save_peak_mb: the peak resident size, reset
//   through /proc/self/clear_refs before the save, less the resident size
//   then): first as the benchmark's packages are made, without the preview
//   (save_ms), then with it, as a user's drawing is saved (save_preview_ms,
//   save_preview_peak_mb); and before any other step, the first Ctrl+S
//   after the open, with the preview (save_preview_first_ms, its peak, and
//   save_preview_first_mb: the growth of the resident size it leaves),
//   after the user's first edit (the front element nudged and nudged back).
//   With TWDRAW_BENCH_SAVES_ONLY set, the saves follow the open at once.
//   With TWDRAW_BENCH_PREVIEW_DIFFERENCE set, the last preview is compared
//   with the whole drawing rendered in full (preview_mean_difference), and
//   the two seen from further away, both shrunk to a quarter of the
//   preview's size (preview_quarter_difference: where a pixel holds about
//   one element, each pixel's difference says more of where the pixels fall
//   than of how faithful the picture is); when it names a folder, the two
//   pictures compared are written into it;
//   TWDRAW_BENCH_PREVIEW_TIME_LIMIT sets the preview's time limit (seconds,
//   0 for none).
// - At 1,000,000 grid elements, last: Duplicate of everything, its Undo and
//   the window's close, and what the program keeps 5 s later above its
//   resident size before the open (closed_kept_mb), with the window's
//   longest step while the heap gave its freed memory back meanwhile
//   (closed_give_back_step_ms, see ClosedKeptMegabytes).
//   With TWDRAW_BENCH_STEPS set, only the steps it names are timed (see
//   runs() below). With TWDRAW_BENCH_KEEP naming a folder, a copy of each
//   package is kept there as it was made.
// Every timed step also notes the window's thread's system CPU time over it
// (name_sys_ms, beside name_ms; open_sys_ms for the open): the kernel's work
// for that thread, which its fault count hardly shows where it faults huge
// pages in. Duplicate, Cut and Copy also note what the window's thread
// faulted in over them (name_faults_mb: that thread's minor faults, each
// weighed as a page of the system's page size, so a huge page counts as
// one) and the huge pages the whole system handed out meanwhile
// (name_huge_faults); the line ends with the rate at which this machine
// faults fresh 4 KB pages in (first_touch_gbps, as bench_first_touch
// measures it), taken at the end.
// Every step but the open is repeated (TWDRAW_BENCH_REPEAT times, 5 when
// unset), each time from the same state: the wheel notch and the zoom step
// are taken back untimed, the selection is emptied before Select All, each
// nudge follows a change of the selection (consecutive nudges would share
// one undo entry) and is undone untimed before the next, and the drawing is
// marked changed before each further save. Between steps the event loop
// waits, untimed and without spinning, for the delayed work of the last one.
// The drawings: "dense", random rectangles, ellipses and lines of 1-199
// points on a 2000-point page, half with half-transparent fills (about 156
// over any point at 100,000), from a fixed seed; "grid", the mixed drawing of
// big_drawing.cpp, at 10,000 and 100,000 elements and, with
// TWDRAW_BENCH_MILLION=1 in the environment, at 1,000,000; "crowded", the
// drawing of BenchCrowdedDrawing.h (shapes, texts and pictures spread over
// one page) at 100,000 and, with TWDRAW_BENCH_MILLION=1, at 1,000,000;
// "photos", the same crowded page with each of its pictures showing a
// photograph of its own (4,000 at 1,000,000 elements), with
// TWDRAW_BENCH_MILLION=1.
// Every figure is a counter (milliseconds, the open in seconds, the memory in
// megabytes): the median of the repeats, with its spread (the largest less
// the smallest) as name_spread; stderr has a line of medians and ranges. The
// digest is that of the drawing.xml Ctrl+S wrote, which equals from build to
// build (first, that of the first save after the open), and the preview's
// that of the last Preview.jpg. With TWDRAW_BENCH_DUMP set to a folder, the
// viewport's pixels as the window holds them are written there as PNG after
// the repaint, the zoom step (and the zoom back), the wheel notch, Select
// All, the nudge, Undo, Redo, the drag and its Undo, and after the Delete
// undone (named kind-count-step.png), untimed, to compare two builds.
#include <benchmark/benchmark.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QCryptographicHash>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchApplication.h"
#include "BenchCrowdedDrawing.h"
#include "BenchDrawing.h"
#include "BenchFreshPages.h"
#include "BenchGridDrawing.h"
#include "interchange/ClipboardRecords.h"
#include "model/DRDrawing.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementClosed.h"
#include "model/DRElementGroup.h"
#include "model/DRKeyTable.h"
#include "model/DRPaintingEncoding.h"
#include "platform/AtomicSwap.h"
#include "platform/HeapReuse.h"
#include "support/CSAlertPresenter.h"
#include "support/Fonts.h"
#include "ui/editor/DRDrawVC.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DRInfobarView.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/shell/CSDocumentWC.h"
#include "ui/shell/CSStartup.h"
#include "ui/shell/DRAppController.h"
#include "ui/shell/DRClipboardPromise.h"
#include "ui/shell/DRWindowController.h"
#include "ui/shell/ShellWindows.h"

namespace {

constexpr QSize kViewSize(1440, 900);
constexpr double kDensePage = 2000.0;

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the event loop until a pass finds nothing to do: posted events,
// zero-delay timers and the repaints they ask for are all done.
void Settle() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  for (int quiet = 0; quiet < 3;) {
    QCoreApplication::sendPostedEvents();
    quiet = dispatcher->processEvents(QEventLoop::AllEvents) ? 0 : quiet + 1;
  }
}

// Lets the event loop run for a while, untimed, so that delayed work of the
// last step (the status line, the inspector's refresh) ends before the next.
// The loop sleeps until an event or a timer is due rather than spinning.
void Rest(int milliseconds = 400) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
  Settle();
}

// Waits, the event loop sleeping between looks, until the copy on the
// clipboard has made the image map of its pictures (at once when it has
// none); false when it has not after two minutes.
bool WaitForCopiedPictures() {
  const auto* copied = qobject_cast<const DRClipboardPromise*>(QApplication::clipboard()->mimeData());
  if (!copied || !copied->formats().contains(g_imagesUti)) return true;
  const auto start = Clock::now();
  while (!copied->isMade(g_imagesUti)) {
    if (MillisecondsSince(start) > 120000) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// How many times each step is timed.
int Repeats() {
  const char* text = std::getenv("TWDRAW_BENCH_REPEAT");
  const int repeats = text ? std::atoi(text) : 5;
  return repeats >= 1 ? repeats : 1;
}

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); -1 when
// it cannot be read.
int64_t StatusKilobytes(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  const size_t length = std::strlen(field);
  char line[256];
  int64_t value = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
      value = std::strtoll(line + length + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return value;
}

// Makes the peak resident size the current one; false when the kernel
// does not allow it.
bool ResetPeakMemory() {
  std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (!refs) return false;
  const bool written = std::fputs("5", refs) >= 0;
  return std::fclose(refs) == 0 && written;
}

// Closes a document's window as the user does. The controller deletes
// itself later, as the program's event loop would: the bench runs no outer
// loop, and its nested ones leave such deletions to the loop that asked.
void CloseController(CSDocumentWC* controller) {
  controller->windowWillClose();
  controller->window()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Settle();
}

// The application as it is at launch: its own home folder (settings, support
// folder), the controller made and launched without files to reopen.
void Launch() {
  static bool launched = false;
  if (launched) return;
  launched = true;
  const QString home = BenchTemporaryFolder("app-scale") + QStringLiteral("/home");
  QDir().mkpath(home);
  setenv("HOME", QFile::encodeName(home).constData(), 1);
  setenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")).constData(), 1);
  setenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")).constData(), 1);
  EnsureBenchApplication<QApplication>();
  QApplication::setApplicationName(QStringLiteral("TWdraw"));
  QApplication::setOrganizationName(QStringLiteral("TindleWick"));
  QApplication::setOrganizationDomain(QStringLiteral("tindlewick.com"));
  // An alert would wait for a button no one presses: each is answered with
  // its first button and noted.
  SetAlertPresenter(&CSRecordingAlertPresenter::shared());
  DRAppController* controller = DRAppController::sharedInstance();
  static CSStartup* startup = new CSStartup(*controller, {QStringLiteral("--no-reopen")}, home);
  startup->launch();
  Settle();
  // The untitled window a launch without files makes is closed.
  std::vector<CSDocumentWC*> untitled;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (CSDocumentWC* wc = CSDocumentWC::controllerOf(widget)) untitled.push_back(wc);
  }
  for (CSDocumentWC* wc : untitled) CloseController(wc);
}

// ---- The drawings ----------------------------------------------------------------------------

DRDrawing* NewDenseDrawing(int count) {
  auto* drawing = new DRDrawing;
  uint32_t seed = 88;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 8) % uint32_t(range));
  };
  DRLineInfo line;
  line.setWidth(MeasureUnit(kMeasurePerPoint));
  drawing->mutableElements().reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const double width = 1 + next(199), height = 1 + next(199);
    const QRectF rect(next(int(kDensePage - width) + 1), next(int(kDensePage - height) + 1), width, height);
    const Kolor fill = next(2) ? MakeKolor(next(256), next(256), next(256), 50) : g_nilKolor;
    std::unique_ptr<DRElement> element = MakeBenchShape(next(3), rect, fill);
    element->setLineInfo(line);
    drawing->mutableElements().push_back(std::move(element));
  }
  return drawing;
}

DRDrawing* NewGridDrawing(int count) {
  auto* drawing = new DRDrawing;
  GridBenchDrawing grid;
  const QFont font = DefaultUserFontOfSize(9);
  drawing->mutableElements().reserve(size_t(count));
  for (int i = 0; i < count; ++i) drawing->mutableElements().push_back(grid.makeElement(i, font));
  return drawing;
}

// A folder for the files the drawings are made from.
QString SourceFolder() {
  const QString folder = BenchTemporaryFolder("app-scale") + QStringLiteral("/sources");
  QDir().mkpath(folder);
  return folder;
}

// TWDRAW_BENCH_KEEP names a folder where a copy of each package made is
// kept, to open in the program itself.
void KeepPackage(const QString& path) {
  if (const char* keep = std::getenv("TWDRAW_BENCH_KEEP")) {
    const QString kept = QDir(QString::fromLocal8Bit(keep)).filePath(QFileInfo(path).fileName());
    if (!QFileInfo::exists(kept) && !CopyItemTree(path, kept, false))
      std::fprintf(stderr, "could not keep %s\n", qPrintable(kept));
  }
}

// The package of the drawing (saved once per process); empty on failure.
QString PackageOf(const std::string& kind, int count) {
  static std::map<std::pair<std::string, int>, QString> packages;
  QString& package = packages[{kind, count}];
  if (!package.isEmpty()) return package;
  Launch();
  CreateXmlDecoder();
  RegisterElementClasses();
  const QString path =
      BenchTemporaryFolder("app-scale") + QStringLiteral("/%1-%2.TWdraw").arg(QString::fromStdString(kind)).arg(count);
  if (kind == "grid" && count > GridBenchDrawing::kCount) {
    const QString source = PackageOf(kind, GridBenchDrawing::kCount);
    if (source.isEmpty() || count % GridBenchDrawing::kCount != 0 ||
        !WriteRepeatedPackage(source, path, count / GridBenchDrawing::kCount))
      return QString();
  } else {
    std::unique_ptr<DRDrawing> drawing(
        kind == "dense"     ? NewDenseDrawing(count)
        : kind == "crowded" ? CrowdedBenchDrawing::make(count, SourceFolder()).release()
        : kind == "photos"
            ? CrowdedBenchDrawing::make(count, SourceFolder(), count / CrowdedBenchDrawing::kPictureEvery).release()
            : NewGridDrawing(count));
    if ((kind == "crowded" || kind == "photos") && drawing->elements().empty()) return QString();
    drawing->setCreatePreview(false);
    if (!drawing->saveNative(path, false, nullptr)) return QString();
  }
  KeepPackage(path);
  package = path;
  return package;
}

// ---- The window ------------------------------------------------------------------------------

// Notes the first paint of a drawing canvas.
class PaintWatcher : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && qobject_cast<DRDrawView*>(watched)) painted = true;
    return false;
  }
  bool painted = false;
};

struct Window {
  DRWindowController* controller = nullptr;
  DRDrawView* canvas = nullptr;
};

Window FrontDrawingWindow(const QString& package) {
  Window found;
  QWidget* window = DRAppController::sharedInstance()->windowForFile(package);
  if (!window) return found;
  found.controller = qobject_cast<DRWindowController*>(CSDocumentWC::controllerOf(window));
  if (found.controller) found.canvas = found.controller->drawView();
  return found;
}

void CloseWindow(const Window& window) {
  if (window.controller) CloseController(window.controller);
}

// Sizes the window so that the canvas's viewport is kViewSize.
void SizeViewport(const Window& window) {
  QMainWindow* main = window.controller->window();
  QWidget* viewport = window.controller->scrollView()->viewport();
  for (int pass = 0; pass < 3 && viewport->size() != kViewSize; ++pass) {
    main->resize(main->size() + kViewSize - viewport->size());
    Settle();
  }
}

QAction* MenuItem(QMainWindow* window, const QString& title) {
  for (QAction* menu : window->menuBar()->actions()) {
    if (!menu->menu()) continue;
    for (QAction* item : menu->menu()->actions()) {
      if (item->text() == title) return item;
    }
  }
  return nullptr;
}

// The window's thread's system CPU time over the last step timed, in
// milliseconds; -1 when it could not be read.
double g_stepSystemMilliseconds = -1;

// The system CPU time of the calling thread since `before`
// (ThreadSystemMilliseconds()), or -1.
double SystemMillisecondsSince(double before) {
  const double now = ThreadSystemMilliseconds();
  return before >= 0 && now >= 0 ? now - before : -1;
}

// The time of one step: the action, then the event loop until idle.
double Time(const std::function<void()>& action) {
  const double systemBefore = ThreadSystemMilliseconds();
  const auto start = Clock::now();
  action();
  Settle();
  const double milliseconds = MillisecondsSince(start);
  g_stepSystemMilliseconds = SystemMillisecondsSince(systemBefore);
  Rest();
  return milliseconds;
}

// The name of the system time noted beside a step's figure: "name_ms" (or
// "name_s") becomes "name_sys_ms".
std::string SystemFigureName(const std::string& name) {
  for (const char* unit : {"_ms", "_s"}) {
    const size_t length = std::strlen(unit);
    if (name.size() > length && name.compare(name.size() - length, length, unit) == 0)
      return name.substr(0, name.size() - length) + "_sys_ms";
  }
  return name + "_sys_ms";
}

// Notes the time of the step just timed under the name and the window's
// thread's system time over it beside it.
void Note(std::map<std::string, std::vector<double>>& figures, const std::string& name, double milliseconds) {
  figures[name].push_back(milliseconds);
  if (g_stepSystemMilliseconds >= 0) figures[SystemFigureName(name)].push_back(g_stepSystemMilliseconds);
}

// Notes when a timer fires.
class TimerWatcher : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer && watched == timer) fired = Clock::now();
    return false;
  }
  QTimer* timer = nullptr;
  std::optional<Clock::time_point> fired;
};

// The time of the work that the canvas's pending single-shot timer does
// when it fires (a delayed refresh): from its firing until the event loop is
// idle again, the wait before it untimed; none when no such timer waits.
std::optional<double> TimeDelayedWork(DRDrawView* canvas) {
  QTimer* pending = nullptr;
  for (QTimer* timer : canvas->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
    if (timer->isActive() && timer->isSingleShot()) pending = timer;
  }
  if (!pending) return std::nullopt;
  TimerWatcher watcher;
  watcher.timer = pending;
  pending->installEventFilter(&watcher);
  QEventLoop loop;
  const QMetaObject::Connection quit = QObject::connect(pending, &QTimer::timeout, &loop, &QEventLoop::quit);
  QTimer::singleShot(std::max(pending->remainingTime(), 0) + 60000, &loop, &QEventLoop::quit);
  loop.exec();
  Settle();
  QObject::disconnect(quit);
  pending->removeEventFilter(&watcher);
  if (!watcher.fired) return std::nullopt;
  return MillisecondsSince(*watcher.fired);
}

// Writes the viewport's pixels as the window's backing store holds them (as
// the canvas grabs itself when the store is no image) to the dump folder.
void Dump(const Window& window, const std::string& kind, int count, const char* step) {
  const char* folder = std::getenv("TWDRAW_BENCH_DUMP");
  if (!folder || !*folder) return;
  QMainWindow* main = window.controller->window();
  QWidget* viewport = window.controller->scrollView()->viewport();
  QImage shown;
  if (QBackingStore* store = main->backingStore()) {
    if (const auto* image = dynamic_cast<const QImage*>(store->paintDevice())) {
      const double ratio = image->devicePixelRatio();
      const QPointF at = QPointF(viewport->mapTo(main, QPoint(0, 0))) * ratio;
      shown = image->copy(QRectF(at, QSizeF(viewport->size()) * ratio).toRect());
    }
  }
  if (shown.isNull()) shown = viewport->grab().toImage();
  const QString path = QStringLiteral("%1/%2-%3-%4.png")
                           .arg(QFile::decodeName(folder), QString::fromStdString(kind))
                           .arg(count)
                           .arg(QString::fromLatin1(step));
  if (!shown.save(path)) std::fprintf(stderr, "could not write %s\n", QFile::encodeName(path).constData());
}

void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(target, key, modifiers);
}

// Ctrl+V of the copy on the clipboard into a new drawing window, as
// another program's paste of it goes: the records and the map of its
// pictures (waited for untimed) are copied into data of their own, which
// neither holds the copy's pictures nor shares its bytes, and put on the
// clipboard in its place; the new drawing holds none of the paintings, so
// every picture is decoded from the map. The paste's time, until the
// program is idle again; none (and `error` set) when the paste did not add
// `copied` elements or the map was not made. The window is closed after,
// untimed, and the clipboard holds that data.
std::optional<double> TimePasteFromAnotherProgram(size_t copied, const char** error) {
  *error = nullptr;
  if (!WaitForCopiedPictures()) {
    *error = "the copy's pictures were not encoded within two minutes";
    return std::nullopt;
  }
  const QMimeData* copy = QApplication::clipboard()->mimeData();
  if (!copy) {
    *error = "the copy is not on the clipboard";
    return std::nullopt;
  }
  auto* other = new QMimeData;
  for (const QString& type : {g_elementsUti, g_imagesUti}) {
    const QByteArray data = copy->data(type);
    if (!data.isEmpty()) other->setData(type, QByteArray(data.constData(), data.size()));
  }
  QApplication::clipboard()->setMimeData(other);
  QWidget* made = DRAppController::sharedInstance()->openUntitledWithTabIdentifier(QString());
  auto* controller = made ? qobject_cast<DRWindowController*>(CSDocumentWC::controllerOf(made)) : nullptr;
  DRDrawView* canvas = controller ? controller->drawView() : nullptr;
  if (!canvas) {
    *error = "no new drawing window opened";
    return std::nullopt;
  }
  Settle();
  controller->window()->activateWindow();
  canvas->setFocus();
  Rest();
  const double milliseconds = Time([&] { Key(canvas, Qt::Key_V, Qt::ControlModifier); });
  const size_t pasted = canvas->drawing()->elements().size();
  // Closed as a drawing nobody wants to keep.
  canvas->drawing()->setDirty(false);
  CloseController(controller);
  if (pasted != copied) {
    *error = "the paste from another program did not add every element copied";
    return std::nullopt;
  }
  return milliseconds;
}

// Where a press grips the selection: the middle of a selected filled
// rectangle or ellipse well inside the view, in the canvas's pixels; none
// without one.
std::optional<QPoint> SelectedShapeMiddle(const DRDrawView* canvas) {
  const QRectF visible = canvas->visibleRect().adjusted(60, 60, -60, -60);
  for (const DRElement* element : canvas->selection()) {
    const auto* closed = dynamic_cast<const DRElementClosed*>(element);
    if (!closed || (closed->elementType() != kElementRectangle && closed->elementType() != kElementEllipse) ||
        !IsValidKolor(closed->fillKolor()))
      continue;
    const QRectF frame = ConvertMeasureRect(closed->frame());
    if (frame.width() < 8 || frame.height() < 8 || !visible.contains(frame)) continue;
    return (frame.center() * canvas->zoom()).toPoint();
  }
  return std::nullopt;
}

// The time stamp of the next synthesized mouse event: each further than a
// double click from the one before, so that presses at one place stay
// single clicks.
ulong NextEventTime() {
  static ulong time = 0;
  time += ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval()) + 1;
  return time;
}

// A mouse event of the left button on the canvas.
void Mouse(DRDrawView* canvas, QEvent::Type type, QPoint at) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  // The pointer is where the event says (a drag scrolls the view when the
  // pointer rests outside it).
  QCursor::setPos(canvas->mapToGlobal(at));
  QMouseEvent event(type, QPointF(at), QPointF(at), QPointF(canvas->mapToGlobal(at)), button, held, Qt::NoModifier);
  event.setTimestamp(NextEventTime());
  QCoreApplication::sendEvent(canvas, &event);
}

// Notes what the calling (the window's) thread faulted in since the
// counts given (name_faults_mb) and the huge pages the system handed out
// meanwhile (name_huge_faults).
void NoteFaults(const std::string& name, std::map<std::string, std::vector<double>>& figures, double faultedBefore,
                int64_t hugeBefore) {
  const double faulted = ThreadFaultedMegabytes();
  const int64_t huge = SystemHugePageFaults();
  if (faultedBefore >= 0 && faulted >= 0) figures[name + "_faults_mb"].push_back(faulted - faultedBefore);
  if (hugeBefore >= 0 && huge >= 0) figures[name + "_huge_faults"].push_back(double(huge - hugeBefore));
}

// Time() of the step, noting what the window's thread faulted in over it.
double TimeFaults(const std::string& name, std::map<std::string, std::vector<double>>& figures,
                  const std::function<void()>& action) {
  const double systemBefore = ThreadSystemMilliseconds();
  const double faultedBefore = ThreadFaultedMegabytes();
  const int64_t hugeBefore = SystemHugePageFaults();
  const auto start = Clock::now();
  action();
  Settle();
  const double milliseconds = MillisecondsSince(start);
  g_stepSystemMilliseconds = SystemMillisecondsSince(systemBefore);
  NoteFaults(name, figures, faultedBefore, hugeBefore);
  Rest();
  return milliseconds;
}

// The identity of the file at the path: a replace gives a new one.
std::pair<ino_t, int64_t> FileIdentity(const QString& path) {
  struct stat info {};
  if (stat(QFile::encodeName(path).constData(), &info) != 0) return {0, 0};
  return {info.st_ino, int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// The mean of every channel's absolute difference between two images of
// one size (levels of 255); -1 for images of different sizes.
double MeanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return -1;
  const QImage left = a.convertToFormat(QImage::Format_RGB32), right = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int y = 0; y < left.height(); ++y) {
    const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
    const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
    for (int x = 0; x < left.width(); ++x)
      sum += std::abs(qRed(l[x]) - qRed(r[x])) + std::abs(qGreen(l[x]) - qGreen(r[x])) +
             std::abs(qBlue(l[x]) - qBlue(r[x]));
  }
  return sum / (3.0 * left.width() * left.height());
}

// The processor time of every thread of this process so far.
double ProcessCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The median of the samples.
double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const size_t middle = samples.size() / 2;
  return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

// Gives each figure's median as a counter (and its spread where there are
// several samples); the line printed: " name median [low-high]" each, with
// two decimals for the figures in seconds and rates.
std::string ReportFigures(benchmark::State& state, const std::map<std::string, std::vector<double>>& figures) {
  std::string line;
  for (const auto& [name, samples] : figures) {
    const double median = Median(samples);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    state.counters[name] = median;
    if (samples.size() > 1) state.counters[name + "_spread"] = *high - *low;
    const int digits = name == "open_s" || name == "first_touch_gbps" ? 2 : 1;
    char text[128];
    if (samples.size() > 1)
      std::snprintf(text, sizeof text, " %s %.*f [%.*f-%.*f]", name.c_str(), digits, median, digits, *low, digits,
                    *high);
    else
      std::snprintf(text, sizeof text, " %s %.*f", name.c_str(), digits, median);
    line += text;
  }
  return line;
}

// What the program keeps of a drawing it closed (closed_kept_mb): everything
// duplicated, the Duplicate undone (its copies kept for Redo), the window
// closed, and the resident size 5 s later less `residentBefore` (taken
// before the drawing was opened); -1 when it cannot be read. Meanwhile, the
// window's longest step while the heap gives its freed memory back
// (`longestStep`, -1 when no give-back ran): a thread asks the window's
// thread for a short step (a 256 x 256 picture made and filled, as a small
// repaint takes) every millisecond while one runs, each timed from the ask
// until the step is done. The ask comes through a file descriptor that the
// window's event loop watches, as the display server's events come: the
// asking thread allocates nothing for it (a posted event would be taken
// from that thread's own heap, and the give-back walking that heap would
// hold the ask, not the window), and an ask waits while the one before is
// unanswered, so that each wait is timed from its start.
double ClosedKeptMegabytes(const Window& window, int64_t residentBefore, double* longestStep) {
  QMainWindow* main = window.controller->window();
  QAction* duplicate = MenuItem(main, QStringLiteral("Duplicate"));
  const int asks = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (!duplicate || residentBefore < 0 || asks < 0) {
    if (asks >= 0) close(asks);
    CloseWindow(window);
    return -1;
  }
  Key(window.canvas, Qt::Key_A, Qt::ControlModifier);
  Settle();
  duplicate->trigger();
  Settle();
  Key(window.canvas, Qt::Key_Z, Qt::ControlModifier);
  Settle();
  CloseWindow(window);
  // The steady clock's count at the unanswered ask; zero when none is.
  std::atomic<Clock::rep> askedAt{0};
  double longest = -1;
  {
    QSocketNotifier notifier(asks, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [asks, &askedAt, &longest] {
      uint64_t count = 0;
      if (read(asks, &count, sizeof count) != sizeof count) return;
      const Clock::rep asked = askedAt.load();
      if (asked == 0) return;
      QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      longest = std::max(longest, MillisecondsSince(Clock::time_point(Clock::duration(asked))));
      askedAt.store(0);
    });
    std::atomic<bool> stop{false};
    std::atomic<int> steps{0};
    std::thread probe([&stop, &steps, &askedAt, asks] {
      while (!stop.load()) {
        Clock::rep none = 0;
        if (FreedMemoryTrimming() && askedAt.compare_exchange_strong(none, Clock::now().time_since_epoch().count())) {
          steps.fetch_add(1);
          const uint64_t one = 1;
          (void)!write(asks, &one, sizeof one);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    Rest(5000);
    stop.store(true);
    probe.join();
    Settle();
    *longestStep = steps.load() > 0 ? longest : -1;
  }
  close(asks);
  const int64_t resident = StatusKilobytes("VmRSS");
  return resident >= 0 ? double(resident - residentBefore) / 1024.0 : -1;
}

void BM_Window(benchmark::State& state, const std::string& kind) {
  const int count = int(state.range(0));
  if (count > GridBenchDrawing::kCount && !std::getenv("TWDRAW_BENCH_MILLION")) {
    state.SkipWithError("set TWDRAW_BENCH_MILLION=1 to run the 1,000,000-element drawing");
    return;
  }
  // TWDRAW_BENCH_PREVIEW_TIME_LIMIT (seconds, 0 for none) sets how long
  // the preview is drawn in full.
  if (const char* limit = std::getenv("TWDRAW_BENCH_PREVIEW_TIME_LIMIT"))
    DRDrawing::setPreviewTimeLimit(std::atof(limit));
  const QString made = PackageOf(kind, count);
  if (made.isEmpty()) {
    state.SkipWithError("the package could not be saved");
    return;
  }
  // Each run works on a copy of the package as it was made.
  const QString package = BenchTemporaryFolder("app-scale") + QStringLiteral("/work.TWdraw");
  const int repeats = Repeats();
  std::map<std::string, std::vector<double>> figures;
  QByteArray digest;
  QByteArray firstDigest;
  QByteArray previewDigest;
  for (auto _ : state) {
    RemoveItemTree(package);
    if (!CopyItemTree(made, package)) {
      state.SkipWithError("the package could not be copied");
      return;
    }
    PaintWatcher watcher;
    qApp->installEventFilter(&watcher);
    const int64_t residentBeforeOpen = StatusKilobytes("VmRSS");
    const double openSystemBefore = ThreadSystemMilliseconds();
    const auto start = Clock::now();
    DRAppController::sharedInstance()->applicationOpenFile(package);
    QElapsedTimer limit;
    limit.start();
    while (!watcher.painted && limit.elapsed() < 600000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    figures["open_s"].push_back(MillisecondsSince(start) / 1000.0);
    if (const double system = SystemMillisecondsSince(openSystemBefore); system >= 0)
      figures["open_sys_ms"].push_back(system);
    qApp->removeEventFilter(&watcher);
    const Window window = FrontDrawingWindow(package);
    if (!watcher.painted || !window.canvas) {
      state.SkipWithError("the drawing did not open in a window");
      return;
    }
    Settle();
    SizeViewport(window);
    QMainWindow* main = window.controller->window();
    DRDrawView* canvas = window.canvas;
    main->activateWindow();
    canvas->setFocus();
    Rest();
    const QString xml = package + QStringLiteral("/drawing.xml");
    // Times Ctrl+S under the name, and its peak memory under the name's
    // "_peak_mb"; the digest of the drawing.xml written, or empty (and the
    // run skipped) when the save did not replace it.
    auto save = [&](const std::string& name) -> QByteArray {
      // Save is offered only for a changed drawing, and the steps before
      // were all undone.
      canvas->drawing()->setDirty(true);
      const auto before = FileIdentity(xml);
      const int64_t resident = StatusKilobytes("VmRSS");
      const bool peakReset = ResetPeakMemory();
      Note(figures, name + "_ms", Time([&] {
             Key(canvas, Qt::Key_S, Qt::ControlModifier);
             QElapsedTimer wait;
             wait.start();
             while (FileIdentity(xml) == before && wait.elapsed() < 600000)
               QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
           }));
      const int64_t peak = StatusKilobytes("VmHWM");
      if (peakReset && resident >= 0 && peak >= 0)
        figures[name + "_peak_mb"].push_back(double(peak - resident) / 1024.0);
      QFile saved(xml);
      if (FileIdentity(xml) == before || !saved.open(QIODevice::ReadOnly)) {
        state.SkipWithError("Ctrl+S did not replace drawing.xml");
        return {};
      }
      return QCryptographicHash::hash(saved.readAll(), QCryptographicHash::Sha1).toHex();
    };
    // The first Ctrl+S after the open, with the preview as a user's drawing
    // is saved, after the user's first edit: the front element nudged right
    // and back left by the arrow keys (two entries that leave the drawing as
    // it was), untimed. The save's time, its peak and what the program keeps
    // of it (save_preview_first_mb, the growth of the resident size from
    // before the save until it is done).
    {
      if (const DRElementList& elements = canvas->drawing()->elements(); !elements.empty()) {
        Time([&] {
          canvas->setSelection({elements.back().get()});
          canvas->selectionDidChange();
        });
        Time([&] { Key(canvas, Qt::Key_Right); });
        Time([&] {
          canvas->setSelection({elements.back().get()});
          canvas->selectionDidChange();
        });
        Time([&] { Key(canvas, Qt::Key_Left); });
        Time([&] { canvas->unselectAll(true); });
      }
      canvas->drawing()->setCreatePreview(true);
      const int64_t was = StatusKilobytes("VmRSS");
      firstDigest = save("save_preview_first");
      if (firstDigest.isEmpty()) return;
      const int64_t now = StatusKilobytes("VmRSS");
      if (was >= 0 && now >= 0) figures["save_preview_first_mb"].push_back(double(now - was) / 1024.0);
      canvas->drawing()->setCreatePreview(false);
    }
    // With TWDRAW_BENCH_SAVES_ONLY set, the saves follow at once.
    const bool savesOnly = std::getenv("TWDRAW_BENCH_SAVES_ONLY") != nullptr;
    // With TWDRAW_BENCH_STEPS set (names separated by commas: view, one,
    // select, duplicate, align, flip, group, grouped, cut, copy, paste,
    // convert,
    // saves, closed), only
    // those steps are timed; the others are left out.
    const QStringList steps = QString::fromLocal8Bit(qgetenv("TWDRAW_BENCH_STEPS")).split(u',', Qt::SkipEmptyParts);
    auto runs = [&steps](const char* step) { return steps.isEmpty() || steps.contains(QLatin1String(step)); };
    if (!savesOnly) {
      // Times the step `repeats` times under the name; `before` runs untimed
      // ahead of every repeat but the first, to bring back the state the
      // step starts from.
      auto repeat = [&](const char* name, const std::function<void()>& step,
                        const std::function<void()>& before = nullptr) {
        for (int r = 0; r < repeats; ++r) {
          if (r > 0 && before) before();
          Note(figures, name, Time(step));
        }
      };
      auto repaint = [canvas] { canvas->repaint(canvas->visibleRect().toAlignedRect()); };
      // The first paints at a size warm caches; the later ones are timed.
      if (runs("view")) {
        repaint();
        repeat("repaint_ms", repaint);
        Dump(window, kind, count, "repaint");
      }
      auto wheel = [&](int notch) {
        QWidget* viewport = window.controller->scrollView()->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
      };
      // Down a notch, timed; back up, untimed, before each further one.
      const auto wheelDown = [&] { wheel(-120); };
      const auto wheelBack = [&] { Time([&] { wheel(120); }); };
      if (runs("view")) {
        repeat("wheel_ms", wheelDown, wheelBack);
        Dump(window, kind, count, "wheel");
      }
      QAction* zoomIn = MenuItem(main, QStringLiteral("Zoom In"));
      QAction* zoomOut = MenuItem(main, QStringLiteral("Zoom Out"));
      QAction* duplicate = MenuItem(main, QStringLiteral("Duplicate"));
      QAction* sendBack = MenuItem(main, QStringLiteral("Send to Back"));
      if (!zoomIn || !zoomOut || !duplicate || !sendBack) {
        state.SkipWithError("the menus lack Zoom In, Zoom Out, Duplicate or Send to Back");
        return;
      }
      for (int r = 0; r < repeats && runs("view"); ++r) {
        Note(figures, "zoom_ms", Time([&] { zoomIn->trigger(); }));
        if (r == 0) Dump(window, kind, count, "zoom");
        Time([&] { zoomOut->trigger(); });
        if (r == 0) Dump(window, kind, count, "unzoom");
      }
      auto undo = [&] { Key(canvas, Qt::Key_Z, Qt::ControlModifier); };
      auto redo = [&] { Key(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); };
      // One element: a filled shape at the back, in view.
      QAction* bringForward = MenuItem(main, QStringLiteral("Bring Forward"));
      auto* infoBar = main->findChild<DRInfobarView*>();
      DRElement* one = nullptr;
      {
        const QRectF visible = canvas->visibleRect().adjusted(20, 20, -20, -20);
        for (const auto& element : canvas->drawing()->elements()) {
          const auto* closed = dynamic_cast<const DRElementClosed*>(element.get());
          if (closed && IsValidKolor(closed->fillKolor()) && visible.contains(ConvertMeasureRect(closed->frame()))) {
            one = element.get();
            break;
          }
        }
      }
      if (!bringForward || !infoBar || !one) {
        state.SkipWithError("no Bring Forward, info bar or shape in view to edit");
        return;
      }
      Time([&] {
        canvas->setSelection({one});
        canvas->selectionDidChange();
      });
      int shade = 0;
      auto restyle = [&] { infoBar->setKolor(MakeKolor(40 + 20 * (shade++ % 8), 90, 160), kSwatchFill); };
      for (int r = 0; r < repeats && runs("one"); ++r) {
        Note(figures, "restyle_one_ms", Time(restyle));
        Time(undo);
        Note(figures, "forward_one_ms", Time([&] { bringForward->trigger(); }));
        Time(undo);
      }
      if (runs("one")) {
        // 25 edits, each an entry of its own (the fill swatch merges a run of
        // its own changes, so they alternate with Bring Forward).
        // The largest growth of one of them bounds what one entry holds (the
        // first frees the entries undone before).
        const int64_t before = StatusKilobytes("VmRSS");
        double largest = 0;
        for (int edit = 0; edit < 25; ++edit) {
          const int64_t was = StatusKilobytes("VmRSS");
          if (edit % 2)
            Time([&] { bringForward->trigger(); });
          else
            Time(restyle);
          const int64_t now = StatusKilobytes("VmRSS");
          if (edit > 0 && was >= 0 && now >= 0) largest = std::max(largest, double(now - was) / 1024.0);
        }
        const int64_t after = StatusKilobytes("VmRSS");
        if (before >= 0 && after >= 0) {
          figures["edits_25_mb"].push_back(double(after - before) / 1024.0);
          figures["edit_max_mb"].push_back(largest);
        }
        for (int edit = 0; edit < 25; ++edit) Time(undo);
      }
      if (runs("one")) {
        // A click on the element with nothing selected: the press selects it,
        // the release ends the gesture.
        const QPoint middle = (ConvertMeasureRect(one->frame()).center() * canvas->zoom()).toPoint();
        for (int r = 0; r < repeats; ++r) {
          Time([&] { canvas->unselectAll(true); });
          Note(figures, "click_one_ms", Time([&] {
                 Mouse(canvas, QEvent::MouseButtonPress, middle);
                 Mouse(canvas, QEvent::MouseButtonRelease, middle);
               }));
          if (canvas->selection().size() != 1) {
            state.SkipWithError("the click did not select one element");
            return;
          }
        }
      }
      Time([&] { canvas->unselectAll(true); });
      auto selectAll = [&] { Key(canvas, Qt::Key_A, Qt::ControlModifier); };
      auto selectNone = [&] { Time([&] { canvas->unselectAll(true); }); };
      if (runs("select")) {
        repeat("select_all_ms", selectAll, selectNone);
      } else {
        Time(selectAll);
      }
      Dump(window, kind, count, "selectall");
      if (canvas->selection().size() != canvas->drawing()->elements().size()) {
        state.SkipWithError("Select All did not select everything");
        return;
      }
      if (runs("select")) repeat("repaint_selected_ms", repaint);
      // Each nudge opens an undo entry of its own: after Undo of the last one
      // the selection changes before it.
      for (int r = 0; r < repeats && runs("select"); ++r) {
        if (r > 0) {
          Time(undo);
          selectNone();
          Time(selectAll);
        }
        Note(figures, "nudge_ms", Time([&] { Key(canvas, Qt::Key_Right); }));
        if (r == 0) Dump(window, kind, count, "nudge");
        Note(figures, "undo_ms", Time(undo));
        if (r == 0) Dump(window, kind, count, "undo");
        Note(figures, "redo_ms", Time(redo));
        if (r == 0) Dump(window, kind, count, "redo");
      }
      // A mouse drag of everything, gripped by a selected shape: the press
      // and the first move (which opens the drag's undo entry), timed until
      // painted, then the release, then Undo of the drag.
      const std::optional<QPoint> grip = SelectedShapeMiddle(canvas);
      if (!grip) {
        state.SkipWithError("no selected shape to grip in view");
        return;
      }
      for (int r = 0; r < repeats && runs("select"); ++r) {
        const double systemBefore = ThreadSystemMilliseconds();
        const auto start = Clock::now();
        Mouse(canvas, QEvent::MouseButtonPress, *grip);
        Mouse(canvas, QEvent::MouseMove, *grip + QPoint(12, 8));
        Settle();
        g_stepSystemMilliseconds = SystemMillisecondsSince(systemBefore);
        Note(figures, "drag_ms", MillisecondsSince(start));
        // Where the drag's paint outlasts the refresh's delay, the refresh
        // has run within drag_ms already.
        if (const std::optional<double> refresh = TimeDelayedWork(canvas))
          figures["drag_refresh_ms"].push_back(*refresh);
        Rest();
        Mouse(canvas, QEvent::MouseButtonRelease, *grip + QPoint(12, 8));
        Rest();
        if (r == 0) Dump(window, kind, count, "drag");
        Note(figures, "undo_drag_ms", Time(undo));
        if (r == 0) Dump(window, kind, count, "undodrag");
      }
      // Delete of a selection at the back of the stack: Duplicate (the copies
      // are selected, in front), Send to Back, then Delete timed and its Undo
      // timed; the other two undone, untimed.
      for (int r = 0; r < repeats && runs("duplicate"); ++r) {
        Note(figures, "duplicate_ms", TimeFaults("duplicate", figures, [&] { duplicate->trigger(); }));
        if (r == 0) figures["duplicate_first_ms"].push_back(figures["duplicate_ms"].back());
        Note(figures, "send_back_ms", Time([&] { sendBack->trigger(); }));
        Note(figures, "delete_ms", Time([&] { Key(canvas, Qt::Key_Delete); }));
        Note(figures, "undo_delete_ms", Time(undo));
        for (int step = 0; step < 2; ++step) Time(undo);
      }
      Dump(window, kind, count, "undodelete");
      // Undo and Redo of Duplicate and Send to Back.
      for (int r = 0; r < repeats && runs("duplicate"); ++r) {
        Time([&] { duplicate->trigger(); });
        Time([&] { sendBack->trigger(); });
        Note(figures, "undo_send_back_ms", Time(undo));
        Note(figures, "undo_duplicate_ms", Time(undo));
        Note(figures, "redo_duplicate_ms", Time(redo));
        Note(figures, "redo_send_back_ms", Time(redo));
        for (int step = 0; step < 2; ++step) Time(undo);
      }
      // Commands on a large selection, each with its Undo: Align (left
      // edges) and Flip (horizontal) of everything, which change only where
      // the elements stand or which side they show; Group and Cut of
      // everything; Convert to Painting of the elements in view. Each is
      // timed (name_ms) with the growth of the resident size over it (name_mb,
      // as edit_max_mb: what its undo entry holds), and its Undo timed
      // (undo_name_ms), from the same selection every time.
      {
        DRDrawVC* controller = window.controller->drawVC();
        auto inView = [&] {
          const QRectF visible = canvas->visibleRect();
          std::vector<DRElement*> shown;
          for (const auto& element : canvas->drawing()->elements()) {
            if (element && visible.contains(ConvertMeasureRect(element->frame()))) shown.push_back(element.get());
          }
          canvas->setSelection(std::move(shown));
          canvas->selectionDidChange();
        };
        auto large = [&](const std::string& name, const std::function<void()>& choose,
                         const std::function<void()>& command) {
          for (int r = 0; r < repeats && runs(name.c_str()); ++r) {
            selectNone();
            Time(choose);
            const int64_t was = StatusKilobytes("VmRSS");
            Note(figures, name + "_ms", name == "cut" ? TimeFaults(name, figures, command) : Time(command));
            const int64_t now = StatusKilobytes("VmRSS");
            if (was >= 0 && now >= 0) figures[name + "_mb"].push_back(double(now - was) / 1024.0);
            Note(figures, "undo_" + name + "_ms", Time(undo));
          }
        };
        auto perform = [&](const char* selector) { controller->performAction(QString::fromLatin1(selector), nullptr); };
        large("align", selectAll, [&] { controller->alignX(1, 0); });
        large("flip", selectAll, [&] { perform("flip:"); });
        large("group", selectAll, [&] { perform("group:"); });
        // The whole drawing as one group, made and undone untimed: a nudge of
        // the group and its Undo (grouped_nudge_ms, grouped_undo_ms).
        for (int r = 0; r < repeats && runs("grouped"); ++r) {
          selectNone();
          Time(selectAll);
          Time([&] { perform("group:"); });
          Note(figures, "grouped_nudge_ms", Time([&] { Key(canvas, Qt::Key_Right); }));
          if (r == 0) Dump(window, kind, count, "groupednudge");
          Note(figures, "grouped_undo_ms", Time(undo));
          Time(undo);
        }
        large("cut", selectAll, [&] { perform("cut:"); });
        // Copy of everything (copy_ms, copy_mb), from an empty clipboard, and
        // from the copy until another program asking for its PNG would have it
        // (copy_png_ms); the size of the records it put on (copy_records_mb).
        for (int r = 0; r < repeats && runs("copy"); ++r) {
          QApplication::clipboard()->clear();
          selectNone();
          Time(selectAll);
          const int64_t was = StatusKilobytes("VmRSS");
          const double systemBefore = ThreadSystemMilliseconds();
          const auto start = Clock::now();
          const double faultedBefore = ThreadFaultedMegabytes();
          const int64_t hugeBefore = SystemHugePageFaults();
          perform("copy:");
          Settle();
          g_stepSystemMilliseconds = SystemMillisecondsSince(systemBefore);
          Note(figures, "copy_ms", MillisecondsSince(start));
          NoteFaults("copy", figures, faultedBefore, hugeBefore);
          // From the copy's end until the map of its pictures is made; what
          // the copy holds is read once it is.
          const auto copiedAt = Clock::now();
          if (!WaitForCopiedPictures()) {
            state.SkipWithError("the copy's pictures were not encoded within two minutes");
            return;
          }
          figures["pictures_after_copy_ms"].push_back(MillisecondsSince(copiedAt));
          const int64_t now = StatusKilobytes("VmRSS");
          if (was >= 0 && now >= 0) figures["copy_mb"].push_back(double(now - was) / 1024.0);
          const QMimeData* copied = QApplication::clipboard()->mimeData();
          if (!copied || copied->data(QStringLiteral("image/png")).isEmpty()) {
            state.SkipWithError("the copy offered no PNG");
            return;
          }
          figures["copy_png_ms"].push_back(MillisecondsSince(start));
          figures["copy_records_mb"].push_back(double(copied->data(QStringLiteral("twdraw.elements")).size()) /
                                               (1024.0 * 1024.0));
          Rest();
        }
        // Ctrl+V into the same drawing right after its Copy (paste_same_ms),
        // while the copy's pictures are still encoded; undone untimed once
        // they are. The copy holds every bitmap and as many other elements
        // as a paste takes (a larger copy is refused as too large).
        auto picturesAndMore = [&] {
          std::vector<DRElement*> chosen;
          for (const auto& element : canvas->drawing()->elements()) {
            if (dynamic_cast<DRElementBitmap*>(element.get())) chosen.push_back(element.get());
          }
          for (const auto& element : canvas->drawing()->elements()) {
            if (chosen.size() >= size_t(kMaxClipboardRecords)) break;
            if (!dynamic_cast<DRElementBitmap*>(element.get())) chosen.push_back(element.get());
          }
          canvas->setSelection(std::move(chosen));
          canvas->selectionDidChange();
        };
        for (int r = 0; r < repeats && runs("paste"); ++r) {
          QApplication::clipboard()->clear();
          selectNone();
          Time(picturesAndMore);
          Time([&] { perform("copy:"); });
          const size_t before = canvas->drawing()->elements().size();
          const size_t copied = canvas->selection().size();
          Note(figures, "paste_same_ms", Time([&] { Key(canvas, Qt::Key_V, Qt::ControlModifier); }));
          if (canvas->drawing()->elements().size() != before + copied) {
            state.SkipWithError("the paste did not add every element copied");
            return;
          }
          if (!WaitForCopiedPictures()) {
            state.SkipWithError("the copy's pictures were not encoded within two minutes");
            return;
          }
          Time(undo);
          // The same copy pasted as another program pastes it (paste_other_ms).
          const char* error = nullptr;
          const std::optional<double> other = TimePasteFromAnotherProgram(copied, &error);
          if (!other) {
            state.SkipWithError(error);
            return;
          }
          figures["paste_other_ms"].push_back(*other);
          main->activateWindow();
          canvas->setFocus();
          Rest();
        }
        large("convert", inView, [&] { perform("makePainting:"); });
        selectNone();
      }
    }
    // The packages are made without the preview, as they were saved.
    for (int r = 0; r < repeats && runs("saves"); ++r) {
      const QByteArray digestNow = save("save");
      if (digestNow.isEmpty()) return;
      if (r > 0 && digestNow != digest) {
        state.SkipWithError("a later save wrote other bytes");
        return;
      }
      digest = digestNow;
    }
    // A user's drawing writes its preview with every save.
    canvas->drawing()->setCreatePreview(true);
    const QString preview = package + QStringLiteral("/QuickLook/Preview.jpg");
    for (int r = 0; r < repeats && runs("saves"); ++r) {
      if (save("save_preview").isEmpty()) return;
      QFile previewFile(preview);
      if (!previewFile.open(QIODevice::ReadOnly)) {
        state.SkipWithError("Ctrl+S with the preview on wrote no preview");
        return;
      }
      previewDigest = QCryptographicHash::hash(previewFile.readAll(), QCryptographicHash::Sha1).toHex();
    }
    if (std::getenv("TWDRAW_BENCH_PREVIEW_DIFFERENCE")) {
      // How far the last preview lies from the whole drawing rendered in
      // full and fitted to it (preview_mean_difference: the mean of every
      // channel's absolute difference over white, in levels of 255).
      const QImage written(preview);
      const CSImage whole = canvas->drawing()->createDrawingImage(false);
      if (!written.isNull() && !whole.isNull()) {
        QImage full(whole.size().toSize(), QImage::Format_RGB32);
        full.fill(Qt::white);
        {
          QPainter painter(&full);
          painter.drawImage(QPointF(0, 0), whole.renderedBitmap(whole.size().toSize()));
        }
        const QImage fitted = full.scaled(written.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Naming a folder, the two pictures compared are written into it.
        const QString folder = QString::fromLocal8Bit(qgetenv("TWDRAW_BENCH_PREVIEW_DIFFERENCE"));
        if (QFileInfo(folder).isDir()) {
          const QString name = QStringLiteral("%1-%2").arg(QString::fromStdString(kind)).arg(count);
          written.save(folder + u'/' + name + QStringLiteral("-preview.png"));
          fitted.save(folder + u'/' + name + QStringLiteral("-full.png"));
        }
        figures["preview_mean_difference"].push_back(MeanDifference(written, fitted));
        const QSize quarter = written.size() / 4;
        figures["preview_quarter_difference"].push_back(
            MeanDifference(written.scaled(quarter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                           fitted.scaled(quarter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
      }
    }
    {
      // Autosave (autosave_ms): the changed drawing, due since its last save
      // or copy was made an hour earlier, written at once as on resigning
      // active, until its copy is in place.
      DRDrawing* drawing = canvas->drawing();
      for (int r = 0; r < repeats && runs("saves"); ++r) {
        drawing->setDirty(true);
        drawing->setDirtySinceAutoSave(true);
        drawing->setAutosaveTime(drawing->autosaveTime() - 3600);
        Note(figures, "autosave_ms", Time([&] { drawing->forceAutosave(); }));
        if (drawing->dirtySinceAutoSave() || drawing->autosaveFailed() ||
            !QFileInfo::exists(drawing->autosaveFile() + QStringLiteral("/drawing.xml"))) {
          state.SkipWithError("the autosave wrote no copy");
          return;
        }
      }
      // As the saves before left it.
      drawing->setDirty(false);
    }
    // The grid of a million elements: what the program keeps of it once
    // closed (the step "closed").
    if (kind == "grid" && count > GridBenchDrawing::kCount && runs("closed")) {
      double longestStep = -1;
      if (const double kept = ClosedKeptMegabytes(window, residentBeforeOpen, &longestStep); kept >= 0)
        figures["closed_kept_mb"].push_back(kept);
      if (longestStep >= 0) figures["closed_give_back_step_ms"].push_back(longestStep);
    } else {
      CloseWindow(window);
    }
  }
  // The group's nudge and its Undo beside the same steps on the elements
  // ungrouped.
  for (const auto& [grouped, alone] : {std::pair{"grouped_nudge", "nudge"}, std::pair{"grouped_undo", "undo"}}) {
    const auto one = figures.find(std::string(grouped) + "_ms"), other = figures.find(std::string(alone) + "_ms");
    if (one != figures.end() && other != figures.end() && Median(other->second) > 0)
      figures[std::string(grouped) + "_ratio"].push_back(Median(one->second) / Median(other->second));
  }
  // What fresh pages cost on this machine as the figures were taken.
  if (const double rate = FreshPageRate(); rate > 0) figures["first_touch_gbps"].push_back(rate);
  const std::string line = ReportFigures(state, figures);
  std::fprintf(stderr, "%s %d:%s digest %s first %s preview %s\n", kind.c_str(), count, line.c_str(),
               digest.constData(), firstDigest.constData(), previewDigest.constData());
}

// ---- Pasted photographs ----------------------------------------------------------------------

// The photos drawing cut to 100,000 elements with all 4,000 of its
// photographs (every picture and the first of the other elements, in their
// order), saved once per process; empty on failure.
QString PastedPhotosPackage() {
  static QString package;
  if (!package.isEmpty()) return package;
  Launch();
  CreateXmlDecoder();
  RegisterElementClasses();
  constexpr int kWhole = 1000000, kCut = 100000;
  std::unique_ptr<DRDrawing> drawing =
      CrowdedBenchDrawing::make(kWhole, SourceFolder(), kWhole / CrowdedBenchDrawing::kPictureEvery);
  if (drawing->elements().empty()) return QString();
  size_t others = size_t(kCut - kWhole / CrowdedBenchDrawing::kPictureEvery);
  DRElementList cut;
  for (auto& element : drawing->mutableElements()) {
    if (dynamic_cast<DRElementBitmap*>(element.get())) {
      cut.push_back(std::move(element));
    } else if (others > 0) {
      --others;
      cut.push_back(std::move(element));
    }
  }
  drawing->mutableElements() = std::move(cut);
  drawing->setCreatePreview(false);
  const QString path = BenchTemporaryFolder("app-scale") + QStringLiteral("/photos-cut-%1.TWdraw").arg(kCut);
  RemoveItemTree(path);
  if (!drawing->saveNative(path, false, nullptr)) return QString();
  KeepPackage(path);
  package = path;
  return package;
}

// The photographs of the photos drawing cut to 100,000 elements ("P100"),
// copied, pasted into a new drawing, and saved there as Save As saves it:
// - encode_pasted_ms: from Ctrl+V until the pictures pasted are all encoded
//   for the save in the background, the event loop running meanwhile as the
//   program's does (paste_new_ms: the paste alone; answer_max_ms: the
//   longest a 5 ms timer of the window's thread was late while the pictures
//   were encoded, after the paste; paste_cpu_ms and encode_cpu_ms: the
//   processor time of every thread over the paste and over the whole);
// - save_pasted_ms: Save As of that drawing then;
// - save_at_once_ms: Save As right after Ctrl+V, nothing encoded ahead
//   (encode_left_at_save: how many of the pictures were still to encode), to
//   be compared with encode_pasted_ms, the encoding spread over every thread.
void BM_PastedPhotos(benchmark::State& state) {
  const QString made = PastedPhotosPackage();
  if (made.isEmpty()) {
    state.SkipWithError("the package could not be saved");
    return;
  }
  const QString folder = BenchTemporaryFolder("app-scale");
  const QString package = folder + QStringLiteral("/pasted-source.TWdraw");
  const int repeats = Repeats();
  std::map<std::string, std::vector<double>> figures;
  for (auto _ : state) {
    RemoveItemTree(package);
    if (!CopyItemTree(made, package)) {
      state.SkipWithError("the package could not be copied");
      return;
    }
    DRAppController::sharedInstance()->applicationOpenFile(package);
    Window source;
    QElapsedTimer limit;
    limit.start();
    while (!(source = FrontDrawingWindow(package)).canvas && limit.elapsed() < 600000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!source.canvas) {
      state.SkipWithError("the drawing did not open in a window");
      return;
    }
    source.controller->window()->activateWindow();
    source.canvas->setFocus();
    Rest();
    // Every element copied, the copy's own pictures made before the pastes.
    QApplication::clipboard()->clear();
    Key(source.canvas, Qt::Key_A, Qt::ControlModifier);
    Settle();
    const size_t copied = source.canvas->selection().size();
    source.controller->drawVC()->performAction(QStringLiteral("copy:"), nullptr);
    Settle();
    if (!WaitForCopiedPictures()) {
      state.SkipWithError("the copy's pictures were not encoded within two minutes");
      return;
    }
    Rest();

    // Pastes Ctrl+V into a new drawing; its window, or none when the paste
    // did not add every element copied.
    auto pasteIntoNew = [&](double* pasteMilliseconds, Clock::time_point* pressed) -> Window {
      Window pasted;
      QWidget* window = DRAppController::sharedInstance()->openUntitledWithTabIdentifier(QString());
      pasted.controller = window ? qobject_cast<DRWindowController*>(CSDocumentWC::controllerOf(window)) : nullptr;
      if (!pasted.controller) return Window{};
      pasted.canvas = pasted.controller->drawView();
      Rest();
      pasted.controller->window()->activateWindow();
      pasted.canvas->setFocus();
      *pressed = Clock::now();
      Key(pasted.canvas, Qt::Key_V, Qt::ControlModifier);
      Settle();
      *pasteMilliseconds = MillisecondsSince(*pressed);
      if (pasted.canvas->drawing()->elements().size() != copied) {
        CloseWindow(pasted);
        return Window{};
      }
      return pasted;
    };
    auto saveAs = [&](const Window& window, const QString& path) -> double {
      RemoveItemTree(path);
      const auto start = Clock::now();
      const bool saved = window.controller->doc()->saveTo(path, false, false);
      const double milliseconds = MillisecondsSince(start);
      return saved && QFileInfo::exists(path + QStringLiteral("/drawing.xml")) ? milliseconds : -1;
    };
    const QString savedPath = folder + QStringLiteral("/pasted.TWdraw");
    // Pastes into a new drawing and saves it there: after the background
    // encoding has ended (encoded), or at once. False when a step failed.
    auto pasteAndSave = [&](bool encoded) -> bool {
      double pasteMilliseconds = 0;
      Clock::time_point pressed;
      const double cpuAtPress = ProcessCpuMilliseconds();
      const Window pasted = pasteIntoNew(&pasteMilliseconds, &pressed);
      const double cpuAfterPaste = ProcessCpuMilliseconds();
      if (!pasted.canvas) {
        state.SkipWithError("the paste did not add every element copied");
        return false;
      }
      if (encoded) {
        figures["paste_new_ms"].push_back(pasteMilliseconds);
        figures["paste_cpu_ms"].push_back(cpuAfterPaste - cpuAtPress);
        // The window's loop runs as the program's does, a timer at a time.
        double lateMost = 0;
        while (DRPaintingEncoding::backgroundBusy() && MillisecondsSince(pressed) < 600000) {
          const auto asked = Clock::now();
          QEventLoop loop;
          QTimer::singleShot(5, &loop, &QEventLoop::quit);
          loop.exec();
          lateMost = std::max(lateMost, MillisecondsSince(asked) - 5);
        }
        figures["encode_pasted_ms"].push_back(MillisecondsSince(pressed));
        figures["encode_cpu_ms"].push_back(ProcessCpuMilliseconds() - cpuAtPress);
        figures["answer_max_ms"].push_back(lateMost);
      } else {
        int left = 0;
        ForEachPainting(pasted.canvas->drawing()->elements(), [&left](const std::shared_ptr<DRPainting>& painting) {
          if (!painting->encoding() || !painting->encoding()->isEncoded()) ++left;
        });
        figures["encode_left_at_save"].push_back(left);
      }
      const double saved = saveAs(pasted, savedPath);
      CloseWindow(pasted);
      if (saved < 0) {
        state.SkipWithError("Save As of the pasted drawing failed");
        return false;
      }
      figures[encoded ? "save_pasted_ms" : "save_at_once_ms"].push_back(saved);
      Rest();
      return true;
    };
    for (int r = 0; r < repeats; ++r) {
      if (!pasteAndSave(true)) return;
    }
    for (int r = 0; r < repeats; ++r) {
      if (!pasteAndSave(false)) return;
    }
    RemoveItemTree(savedPath);
    CloseWindow(source);
  }
  std::fprintf(stderr, "pasted photos:%s\n", ReportFigures(state, figures).c_str());
}

void BM_Dense(benchmark::State& state) {
  BM_Window(state, "dense");
}
void BM_Grid(benchmark::State& state) {
  BM_Window(state, "grid");
}
void BM_Crowded(benchmark::State& state) {
  BM_Window(state, "crowded");
}
void BM_Photos(benchmark::State& state) {
  BM_Window(state, "photos");
}
BENCHMARK(BM_Dense)->ArgName("elements")->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid)
    ->ArgName("elements")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Crowded)->ArgName("elements")->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Photos)->ArgName("elements")->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PastedPhotos)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
