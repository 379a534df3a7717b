// A drawing of 100,000 mixed elements (rectangles, ellipses, lines,
// polygons, texts and groups of two, every other one with a line style and a
// fill), made from a fixed seed and saved as a package:
// - the open of the package in a fresh process (the benchmark program itself,
//   started with posix_spawn; the child times its own open and measures the
//   memory it adds), at 100,000 elements and at 1,000,000 (the same element
//   list ten times over), goals 0.5 s and 5 s and at most 3 times the XML's
//   size in memory, with a second open in the same child as the floor;
// - a click that hits nothing and one that hits an element, through the
//   canvas's own hit test, goals 1 ms and 0.1 ms, and a miss among 1,000 to
//   1,000,000 shapes, goal 0.1 ms at every size;
// - a scroll of 40 points of a 1440 x 900 view at zoom 1 in a window, with
//   the canvas's repaint, goal 8 ms (and the whole view repainted, through
//   the grid and by a walk over every element);
// - the rendering of the preview a save writes (at its JPEG's 1,024 pixels);
// - the whole drawing rendered beside rsvg-convert on the same drawing
//   written as plain SVG by our SVG writer, goal at most 0.5 x its time.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QFrame>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "BenchApplication.h"
#include "BenchDrawing.h"
#include "BenchGridDrawing.h"
#include "BenchPeer.h"
#include "interchange/SvgExport.h"
#include "model/DRDrawing.h"
#include "model/DRElementGroup.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementText.h"
#include "model/DRKeyTable.h"
#include "model/DrawingPainter.h"
#include "platform/AtomicSwap.h"
#include "platform/NotificationCenter.h"
#include "support/Fonts.h"
#include "support/GraphicsContext.h"
#include "support/ImageSaving.h"
#include "ui/editor/DRDrawView.h"

namespace {

constexpr int kCount = GridBenchDrawing::kCount;
constexpr int kColumns = GridBenchDrawing::kColumns;
constexpr double kPitch = GridBenchDrawing::kPitch;
constexpr QSize kViewSize(1440, 900);
constexpr double kScroll = 40.0;
const char* const kChildFlag = "--open-package-child";

GridBenchDrawing g_grid;
int Next(int range) {
  return g_grid.next(range);
}

constexpr int kHoleColumn = GridBenchDrawing::kHoleColumn, kHoleRow = GridBenchDrawing::kHoleRow,
              kHoleSide = GridBenchDrawing::kHoleSide;

std::unique_ptr<DRElement> MakeElement(int i, const QFont& font) {
  return g_grid.makeElement(i, font);
}

void SetUp() {
  EnsureBenchApplication<QApplication>();
  CreateXmlDecoder();
  RegisterElementClasses();
}

struct Canvas {
  DRDrawing drawing;
  std::unique_ptr<DRDrawView> view;
};

Canvas& TheCanvas() {
  static Canvas* canvas = [] {
    SetUp();
    auto* made = new Canvas;
    made->drawing.setCreatePreview(false);
    const QFont font = DefaultUserFontOfSize(9);
    made->drawing.mutableElements().reserve(kCount);
    for (int i = 0; i < kCount; ++i) made->drawing.mutableElements().push_back(MakeElement(i, font));
    made->view = std::make_unique<DRDrawView>();
    made->view->setDrawing(&made->drawing);
    made->view->setDrawingFrame();
        return made;
  }();
  return *canvas;
}

QString ScratchFolder() {
  static const QString folder = [] {
    const QString path = QDir::temp().filePath(QStringLiteral("twdraw-bench-big-%1").arg(getpid()));
    QDir().mkpath(path);
    std::atexit([] { RemoveItemTree(QDir::temp().filePath(QStringLiteral("twdraw-bench-big-%1").arg(getpid()))); });
    return path;
  }();
  return folder;
}

const QString& SavedPackage() {
  static const QString path = [] {
    const QString package = ScratchFolder() + QStringLiteral("/Big.TWdraw");
    if (!TheCanvas().drawing.saveNative(package, false, nullptr)) return QString();
    return package;
  }();
  return path;
}

// The package of `count` elements: the drawing above, or for a million its
// element list written ten times over into a package of its own.
QString PackageOf(int count) {
  if (count == kCount) return SavedPackage();
  static QString million;
  if (count != 10 * kCount) return QString();
  if (!million.isEmpty() || SavedPackage().isEmpty()) return million;
  const QString package = ScratchFolder() + QStringLiteral("/Big1M.TWdraw");
  if (!WriteRepeatedPackage(SavedPackage(), package, 10)) return QString();
  million = package;
  return million;
}

// The child: opens the package once and writes the seconds it took, its RSS
// just before the open and its peak RSS after it (in kilobytes), and the
// seconds a second open of the same package took in the same process.
int RunChild(const char* package, const char* report, int count) {
  SetUp();
  // The peak starts from here.
  if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
  const double before = ProcessStatusKilobytes("VmRSS:");
  auto open = [&] {
    const auto start = std::chrono::steady_clock::now();
    auto drawing = std::make_unique<DRDrawing>();
    const bool opened = drawing->loadNativeFile(QString::fromLocal8Bit(package));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return std::pair(opened && drawing->elements().size() == size_t(count) ? seconds : -1.0, std::move(drawing));
  };
  auto [seconds, drawing] = open();
  const double peak = ProcessStatusKilobytes("VmHWM:");
  if (seconds < 0) return 2;
  drawing.reset();
  auto [warm, again] = open();
  // A digest of the drawing as it saves again, so that opens by different
  // builds can be compared element for element.
  QByteArray digest("none");
  const QString resaved = QString::fromLocal8Bit(report) + QStringLiteral(".TWdraw");
  if (again && again->saveNative(resaved, false, nullptr)) {
    QFile xml(resaved + QStringLiteral("/drawing.xml"));
    if (xml.open(QIODevice::ReadOnly))
      digest = QCryptographicHash::hash(xml.readAll(), QCryptographicHash::Sha1).toHex();
  }
  RemoveItemTree(resaved);
  FILE* out = std::fopen(report, "w");
  if (!out) return 3;
  std::fprintf(out, "%.6f %.0f %.0f %.6f %s\n", seconds, before, peak, warm, digest.constData());
  std::fclose(out);
  // The process ends here: tearing the drawing down is not part of an open.
  std::_Exit(0);
}

void BM_ColdOpenInAFreshProcess(benchmark::State& state) {
  const int count = int(state.range(0));
  const QString package = PackageOf(count);
  if (package.isEmpty()) {
    state.SkipWithError("the package could not be saved");
    return;
  }
  const QByteArray self = OwnProgramPath();
  if (self.isEmpty()) {
    state.SkipWithError("the program's own path is unknown");
    return;
  }
  const QByteArray report = QFile::encodeName(ScratchFolder() + QStringLiteral("/open-seconds"));
  QByteArray packageArg = QFile::encodeName(package);
  QByteArray countArg = QByteArray::number(count);
  double total = 0, warmTotal = 0, addedTotal = 0;
  QByteArray digest;
  for (auto _ : state) {
    if (!RunPeer(self.constData(), {kChildFlag, packageArg, report, countArg})) {
      state.SkipWithError("the child could not open the package");
      return;
    }
    QFile file(QFile::decodeName(report));
    if (!file.open(QIODevice::ReadOnly)) {
      state.SkipWithError("the child wrote no time");
      return;
    }
    const QList<QByteArray> figures = file.readAll().trimmed().split(' ');
    if (figures.size() != 5) {
      state.SkipWithError("the child wrote no figures");
      return;
    }
    const double seconds = figures[0].toDouble();
    state.SetIterationTime(seconds);
    total += seconds;
    addedTotal += (figures[2].toDouble() - figures[1].toDouble()) * 1024.0;
    warmTotal += figures[3].toDouble();
    digest = figures[4];
  }
  const double runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const double xmlBytes = double(QFileInfo(package + QStringLiteral("/drawing.xml")).size());
  const double added = addedTotal / runs;
  state.counters["open_s"] = total / runs;
  state.counters["warm_open_s"] = warmTotal / runs;
  state.counters["added_MB"] = added / 1e6;
  state.counters["xml_MB"] = xmlBytes / 1e6;
  state.counters["added_over_xml"] = xmlBytes > 0 ? added / xmlBytes : 0;
  state.counters["elements"] = count;
  std::fprintf(stderr,
               "cold open of %d elements: %.2f s (goal <= %.1f s), warm open %.2f s; memory added %.1f MB for "
               "%.1f MB of XML: %.2fx (goal <= 3); drawing's digest %s\n",
               count, total / runs, count > kCount ? 5.0 : 0.5, warmTotal / runs, added / 1e6, xmlBytes / 1e6,
               xmlBytes > 0 ? added / xmlBytes : 0, digest.constData());
}
BENCHMARK(BM_ColdOpenInAFreshProcess)
    ->ArgName("elements")
    ->Arg(kCount)
    ->Arg(10 * kCount)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The same open repeated in this process, after the first: what a cold
// open costs beyond a warm one.
void BM_WarmOpenInThisProcess(benchmark::State& state) {
  const QString& package = SavedPackage();
  if (package.isEmpty()) {
    state.SkipWithError("the package could not be saved");
    return;
  }
  for (auto _ : state) {
    DRDrawing drawing;
    if (!drawing.loadNativeFile(package) || drawing.elements().size() != size_t(kCount)) {
      state.SkipWithError("the package did not open whole");
      break;
    }
    state.PauseTiming();
    drawing.mutableElements().clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WarmOpenInThisProcess)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void Click(benchmark::State& state, const QPointF& point, bool wantHit) {
  Canvas& canvas = TheCanvas();
  NotificationCenter::defaultCenter().post(g_doneSelectingNotification);
  // The first click of a gesture renders the elements under the point once;
  // the clicks timed are the later ones of the same gesture.
  DRElement* hit = canvas.view->elementUnderPoint(point, true);
  if ((hit != nullptr) != wantHit) {
    state.SkipWithError(wantHit ? "the click hits nothing" : "the click hits an element");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(canvas.view->elementUnderPoint(point, true));
  NotificationCenter::defaultCenter().post(g_doneSelectingNotification);
}

// Amid the elements, in the empty block.
void BM_ClickThatHitsNothing(benchmark::State& state) {
  Click(state, QPointF((kHoleColumn + 5.5) * kPitch, (kHoleRow + 5.5) * kPitch), false);
}
BENCHMARK(BM_ClickThatHitsNothing)->Unit(benchmark::kMicrosecond);

// The same miss by a walk over every element, front to back, as the
// canvas answered before it had the grid.
void BM_ClickThatHitsNothingByWalk(benchmark::State& state) {
  Canvas& canvas = TheCanvas();
  const QPointF point((kHoleColumn + 5.5) * kPitch, (kHoleRow + 5.5) * kPitch);
  const DRElementList& elements = canvas.drawing.elements();
  for (auto _ : state) {
    DRElement* hit = nullptr;
    for (auto it = elements.rbegin(); it != elements.rend() && !hit; ++it) {
      if ((*it)->isPointInElement(point, canvas.view.get(), true)) hit = it->get();
    }
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_ClickThatHitsNothingByWalk)->Unit(benchmark::kMicrosecond);

// A miss among range(0) shapes (rectangles, ellipses and lines in a square
// of rows, a block of 10 x 10 places in its middle left empty), on a canvas
// of its own: the click's cost as the drawing grows. Only one such drawing
// is kept at a time (a million shapes take about a gigabyte).
struct SizedCanvas {
  int count = 0;
  QPointF miss;
  Canvas canvas;
};

SizedCanvas& SizedCanvasOf(int count) {
  static std::unique_ptr<SizedCanvas> sized;
  if (sized && sized->count == count) return *sized;
  sized.reset();
  SetUp();
  sized = std::make_unique<SizedCanvas>();
  sized->count = count;
  Canvas& canvas = sized->canvas;
  canvas.drawing.setCreatePreview(false);
  const int columns = std::max(kHoleSide + 2, int(std::ceil(std::sqrt(double(count)))));
  const int rows = (count + columns - 1) / columns;
  const int holeColumn = (columns - kHoleSide) / 2, holeRow = std::max(0, (rows - kHoleSide) / 2);
  sized->miss = QPointF((holeColumn + 5.5) * kPitch, (holeRow + 5.5) * kPitch);
  DRElementList& elements = canvas.drawing.mutableElements();
  elements.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const int column = i % columns;
    int row = i / columns;
    if (column >= holeColumn && column < holeColumn + kHoleSide && row >= holeRow && row < holeRow + kHoleSide)
      row += rows;
    const QRectF rect(QPointF(column * kPitch + Next(4), row * kPitch + Next(4)), QSizeF(6 + Next(4), 6 + Next(4)));
    elements.push_back(MakeBenchShape(i % 3, rect, i % 2 ? MakeKolor(Next(256), Next(256), Next(256)) : g_nilKolor));
  }
  canvas.view = std::make_unique<DRDrawView>();
  canvas.view->setDrawing(&canvas.drawing);
  canvas.view->setDrawingFrame();
  return *sized;
}

void BM_ClickThatHitsNothingAmong(benchmark::State& state) {
  SizedCanvas& sized = SizedCanvasOf(int(state.range(0)));
  DRDrawView& view = *sized.canvas.view;
  if (view.elementUnderPoint(sized.miss, true)) {
    state.SkipWithError("the click hits an element");
    return;
  }
  const DRDrawing& drawing = sized.canvas.drawing;
  const uint64_t rebuilds = drawing.elementIndex().rebuildCount();
  for (auto _ : state) benchmark::DoNotOptimize(view.elementUnderPoint(sized.miss, true));
  // Clicks that change nothing never rebuild the grid.
  state.counters["rebuilds"] = double(drawing.elementIndex().rebuildCount() - rebuilds);
}
BENCHMARK(BM_ClickThatHitsNothingAmong)
    ->ArgName("elements")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

// On a filled ellipse in row 100.
void BM_ClickThatHits(benchmark::State& state) {
  const auto& elements = TheCanvas().drawing.elements();
  const QRectF frame = ConvertMeasureRect(elements[100 * kColumns + 3]->frame());
  Click(state, frame.center(), true);
}
BENCHMARK(BM_ClickThatHits)->Unit(benchmark::kMicrosecond);

// A scroll of 40 points in a window: the canvas, opaque, sits in a scroll
// area whose viewport is 1440 x 900; the window system moves what was
// shown and the canvas repaints the strip that comes into view. Timed from
// the scroll to the end of the repaint, down 40 points then up again.
void BM_ScrollAndRedraw(benchmark::State& state) {
  Canvas& canvas = TheCanvas();
  static QScrollArea* area = [&] {
    auto* made = new QScrollArea;
    made->setFrameShape(QFrame::NoFrame);
    made->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    made->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    made->resize(kViewSize);
    made->setWidget(canvas.view.get());
    canvas.view->setDrawingFrame();
    made->show();
    made->horizontalScrollBar()->setValue(2000);
    made->verticalScrollBar()->setValue(800);
    QCoreApplication::processEvents();
    return made;
  }();
  QScrollBar* bar = area->verticalScrollBar();
  int step = 0;
  for (auto _ : state) {
    bar->setValue(bar->value() + (step++ % 2 ? -int(kScroll) : int(kScroll)));
    QCoreApplication::processEvents();
  }
  state.counters["view_width"] = area->viewport()->width();
  state.counters["view_height"] = area->viewport()->height();
}
BENCHMARK(BM_ScrollAndRedraw)->Unit(benchmark::kMillisecond);

// The canvas's repaint of the whole 1440 x 900 view; with range(0) 0 the
// paint routine walks every element instead of asking the grid (as it did
// before the grid).
void BM_RedrawWholeView(benchmark::State& state) {
  Canvas& canvas = TheCanvas();
  const bool grid = state.range(0) != 0;
  QImage image(kViewSize, QImage::Format_ARGB32_Premultiplied);
  QPointF origin(2000, 800);
  int step = 0;
  for (auto _ : state) {
    origin.ry() += (step++ % 2) ? -kScroll : kScroll;
    const QRectF area(origin, QSizeF(kViewSize));
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.translate(-origin);
    painter.setClipRect(area);
    GraphicsContextScope context(&painter);
    if (grid) {
      canvas.view->drawRect(area, true);
    } else {
      painter.fillRect(area, Qt::white);
      PaintDrawing(canvas.drawing, area, DRPaintMode::Screen, nullptr, canvas.view.get());
    }
  }
  benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_RedrawWholeView)->ArgName("grid")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The whole drawing, as an image export renders it, and rsvg-convert on
// the SVG our writer makes of it, both at the same pixel size.
double g_oursMs = 0;
double g_rsvgMs = 0;

QRectF WholeArea() {
  const CSRect frame = TheCanvas().drawing.frame();
  return ConvertMeasureRect(frame).adjusted(-4, -4, 4, 4).toAlignedRect();
}

// The worst of the three channels' mean difference between the images, in
// levels of 255.
double WorstChannelMeanDifference(const QImage& a, const QImage& b) {
  const QImage first = a.convertToFormat(QImage::Format_RGB32), second = b.convertToFormat(QImage::Format_RGB32);
  const int width = std::min(first.width(), second.width()), height = std::min(first.height(), second.height());
  double sums[3] = {0, 0, 0};
  for (int y = 0; y < height; ++y) {
    const auto* rowA = reinterpret_cast<const QRgb*>(first.constScanLine(y));
    const auto* rowB = reinterpret_cast<const QRgb*>(second.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      sums[0] += std::abs(qRed(rowA[x]) - qRed(rowB[x]));
      sums[1] += std::abs(qGreen(rowA[x]) - qGreen(rowB[x]));
      sums[2] += std::abs(qBlue(rowA[x]) - qBlue(rowB[x]));
    }
  }
  return std::max({sums[0], sums[1], sums[2]}) / std::max(double(width) * height, 1.0);
}

// The rendering of the preview a save writes of the whole drawing, at the
// size of its JPEG (1,024 pixels across), with its tiny elements sketched
// (sketch:1) and drawn in full (sketch:0); mean_difference is how far it
// looks from the whole drawing rendered at a pixel a point and fitted to
// that size (the worst channel's mean, in levels of 255).
void BM_PreviewRender(benchmark::State& state) {
  Canvas& canvas = TheCanvas();
  const QRectF area = WholeArea();
  const double scale = kQuicklookPreviewSide / std::max(area.width(), area.height());
  const QSize pixels = (area.size() * scale).toSize();
  const bool sketch = state.range(0) != 0;
  const auto render = [&] {
    return RenderDrawing(canvas.drawing, area, pixels, DRPaintMode::Image, nullptr, nullptr, Qt::white,
                         QSizeF(scale, scale), sketch);
  };
  for (auto _ : state) {
    const QImage image = render();
    benchmark::DoNotOptimize(image.constBits());
  }
  const QImage whole = RenderDrawing(canvas.drawing, area, area.size().toSize(), DRPaintMode::Image, nullptr,
                                     nullptr, Qt::white);
  state.counters["mean_difference"] = WorstChannelMeanDifference(
      render(), whole.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
BENCHMARK(BM_PreviewRender)->ArgName("sketch")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeRender(benchmark::State& state) {
  Canvas& canvas = TheCanvas();
  const QRectF area = WholeArea();
  g_oursMs = MeanMs(state, [&] {
    const QImage image = RenderDrawing(canvas.drawing, area, area.size().toSize(), DRPaintMode::Image, nullptr,
                                       nullptr, Qt::white);
    benchmark::DoNotOptimize(image.constBits());
  });
  state.counters["pixels"] = area.width() * area.height();
}
BENCHMARK(BM_WholeRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

constexpr const char* kRsvg = "/usr/bin/rsvg-convert";

void BM_RsvgConvertWhole(benchmark::State& state) {
  if (!PeerInstalled(kRsvg)) {
    state.SkipWithError("rsvg-convert is not installed (librsvg2-bin)");
    return;
  }
  Canvas& canvas = TheCanvas();
  const QString svg = ScratchFolder() + QStringLiteral("/big.svg");
  CSError error;
  if (!SaveSvgFile(canvas.drawing.elements(), canvas.drawing.frame(), svg, &error)) {
    state.SkipWithError("the SVG could not be written");
    return;
  }
  const QSize size = WholeArea().size().toSize();
  const QByteArray width = QByteArray::number(size.width()), height = QByteArray::number(size.height());
  const QByteArray in = QFile::encodeName(svg);
  const QByteArray out = QFile::encodeName(ScratchFolder() + QStringLiteral("/rsvg.png"));
  bool failed = false;
  g_rsvgMs = MeanMs(state, [&] {
    if (!failed) failed = !RunPeer(kRsvg, {"-w", width, "-h", height, "-o", out, in});
  });
  if (failed) {
    g_rsvgMs = 0;
    state.SkipWithError("rsvg-convert failed");
  }
}
BENCHMARK(BM_RsvgConvertWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RatioRenderOverRsvg(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (g_oursMs <= 0 || g_rsvgMs <= 0) {
    state.SkipWithError("a render was not measured");
    return;
  }
  state.counters["ours_over_rsvg"] = g_oursMs / g_rsvgMs;
  std::fprintf(stderr, "whole render %.1f ms, rsvg-convert %.1f ms: ours/rsvg %.2f (goal at most 0.5)\n", g_oursMs,
               g_rsvgMs, g_oursMs / g_rsvgMs);
}
BENCHMARK(BM_RatioRenderOverRsvg)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], kChildFlag) == 0) return RunChild(argv[2], argv[3], std::atoi(argv[4]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
