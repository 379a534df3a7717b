#include "model/DRDrawing.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPainter>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>

#include "model/DRCanvasHost.h"
#include "model/DRDocumentHost.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementGroup.h"
#include "model/DRModelServices.h"
#include "model/DrawingPainter.h"
#include "pixmap/CSPixmap.h"
#include "platform/DesktopBus.h"
#include "platform/HeapReuse.h"
#include "platform/HeifCodec.h"
#include "platform/NotificationCenter.h"
#include "support/Bitmaps.h"
#include "support/CSError.h"
#include "support/Categories.h"
#include "support/FileErrors.h"
#include "support/Files.h"
#include "support/GraphicsContext.h"
#include "support/ImageFormat.h"
#include "support/ImageSaving.h"
#include "support/MemoryPages.h"
#include "support/ThreadStorage.h"

const QString g_savingNotification = QStringLiteral("twdraw.saving");
const QString g_closingNotification = QStringLiteral("twdraw.closing");
const QString g_normalizeNotification = QStringLiteral("twdraw.normalize");
const QString g_autosaveNotification = QStringLiteral("twdraw.autosave");
const QString g_settingsChangeNotification = QStringLiteral("twdraw.settingsChange");
const QString g_drawingExtension = QStringLiteral("TWdraw");
const QString g_autosaveExtension = QStringLiteral("TWdraw_autosave");

namespace {

// Has the paintings the element shows (a group's members' too) encoded in
// the background where a save would write their pixels.
void StartEncodingPaintings(DRElement* element) {
  if (!element) return;
  if (element->elementType() == kElementBitmap) {
    if (auto* bitmap = dynamic_cast<DRElementBitmap*>(element); bitmap && bitmap->painting())
      bitmap->painting()->startEncoding();
  } else if (element->elementType() == kElementGroup) {
    if (auto* group = dynamic_cast<DRElementGroup*>(element))
      ForEachPainting(group->subelements(),
                      [](const std::shared_ptr<DRPainting>& painting) { painting->startEncoding(); });
  }
}

// The code of the drawing's own image-saving errors, in the OSStatus domain.
constexpr int64_t kUnexpectedErrorCode = -2114;

QString CantCreateImageReason() {
  return QStringLiteral("I can't create an image of the drawing.");
}
QString UnexpectedErrorReason() {
  return QStringLiteral("An unexpected error occurred.");
}

// The export area of the canvas in whole points: the selection while the
// canvas draws to the clipboard, else everything that prints, rounded
// outwards. Empty when there is nothing.
QRectF ExportArea(const DRCanvasHost& canvas) {
  const CSRect extent = canvas.drawToClip() ? canvas.selectionExtent(true, false) : canvas.drawingExtent(true, true);
  const QRectF points = ConvertMeasureRect(extent);
  const double left = std::floor(points.left()), top = std::floor(points.top());
  const double right = std::ceil(points.right()), bottom = std::ceil(points.bottom());
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) return {};
  return QRectF(left, top, right - left, bottom - top);
}

// Whether a rendering of that many pixels may be made: within what the
// painters draw and what an image file may hold to be read back.
bool IsRenderableSize(double width, double height) {
  return width >= 1 && height >= 1 && width <= kMaxPixmapSide && height <= kMaxPixmapSide &&
         width * height <= double(kDefaultImageDecodePixelLimit);
}

// The canvas renders for an export while this lives: no casings, and (for
// images) as into an image. Both flags are cleared at the end.
class ExportScope {
 public:
  ExportScope(DRCanvasHost* canvas, bool toImage) : m_canvas(canvas), m_toImage(toImage) {
    m_canvas->setSuppressCasings(true);
    if (m_toImage) m_canvas->setDrawToImage(true);
  }
  ~ExportScope() {
    m_canvas->setSuppressCasings(false);
    if (m_toImage) m_canvas->setDrawToImage(false);
  }
  ExportScope(const ExportScope&) = delete;
  ExportScope& operator=(const ExportScope&) = delete;

 private:
  DRCanvasHost* m_canvas;
  bool m_toImage;
};

DRPaintMode ExportMode(const DRCanvasHost& canvas) {
  return canvas.drawToClip() ? DRPaintMode::Clip : DRPaintMode::Image;
}

// Renders the area (view points) into a transparent bitmap of `pixels`, at
// one pixel a point. The live canvas keeps its zoom and scroll position:
// the rendering is made off the screen, in bands on the pool's threads,
// without the elements that opaque paint in front hides whole.
QImage RenderArea(const DRDrawing& drawing, DRCanvasHost* canvas, const QRectF& area, QSize pixels) {
  ExportScope scope(canvas, true);
  return RenderDrawing(drawing, area, pixels, ExportMode(*canvas), canvas, canvas, Qt::transparent, QSizeF(1, 1), false,
                       true);
}

// The rendering with its white and clear margins trimmed away; as it is
// when nothing would be left.
CSImage TrimmedImage(const QImage& bitmap) {
  if (std::unique_ptr<CSPixmap> pixmap = CSPixmap::initWithQuartzImage(bitmap)) {
    if (std::unique_ptr<CSPixmap> shrunk = pixmap->createShrunkenPixmap(nullptr, true)) {
      CSImage trimmed = shrunk->createImage();
      if (!trimmed.isNull()) return trimmed;
    }
  }
  return CSImage::initWithCGImage(bitmap, QSizeF(0, 0));
}

}  // namespace

// ---- Life ----------------------------------------------------------------------

struct DRDrawing::PreparedRoom {
  size_t count = 0;
  DRElementList list;
  DRElementIndex::Room index;
  // Made on a thread of its own rather than the pool's, whose threads may
  // all be busy (a rendering), which would leave the work to the thread
  // that waits for it.
  std::thread making;
  void make(const DRElementIndex::RoomSizes& sizes) {
    try {
      list.reserve(count);
      MapPagesIn(list.data(), list.capacity() * sizeof(list[0]));
    } catch (const std::bad_alloc&) {
      // The list grows as it would without.
    }
    index = DRElementIndex::makeRoom(sizes);
  }
  void wait() {
    if (making.joinable()) making.join();
  }
  ~PreparedRoom() { wait(); }
};

DRDrawing::DRDrawing() {
  m_recentColors.reserve(10);
  CSPrintInfo info = CSPrintInfo::sharedPrintInfo();
  info.setAllMargins(36);
  setPrintInfo(info);
  m_guid = GuidString();
  m_autosaveTime = ModelServices().currentTime();
  m_lastEditTime = m_autosaveTime;
  enableAutosave();

  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.addObserver(this, g_normalizeNotification, nullptr,
                     [this](const CSNotification& notification) { normalize(notification.userInfo); });
  center.addObserver(this, g_autosaveNotification, nullptr, [this](const CSNotification&) { enableAutosave(); });
  center.addObserver(this, g_willSleepNotification, nullptr, [this](const CSNotification&) { sleep(); });
  if (QCoreApplication* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { releaseAutoSave(); });
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
      // Leaving the active state is the moment to write the autosave copy.
      connect(gui, &QGuiApplication::applicationStateChanged, this,
              [this, wasActive = QGuiApplication::applicationState() ==
                                 Qt::ApplicationActive](Qt::ApplicationState state) mutable {
                const bool active = state == Qt::ApplicationActive;
                if (wasActive && !active) sleep();
                wasActive = active;
              });
    }
  }
}

DRDrawing::~DRDrawing() {
  if (!m_closed) prepareToClose();
}

DRDocumentHost* DRDrawing::documentHost() const {
  return m_documentHost;
}

void DRDrawing::setDocumentHost(DRDocumentHost* host) {
  m_documentHost = host;
  setWindowController(host);
}

DRCanvasHost* DRDrawing::canvas() const {
  return m_documentHost ? m_documentHost->canvas() : nullptr;
}

bool DRDrawing::isDirty() const {
  return CSDocument::isDirty() || m_paintingDirty;
}

bool DRDrawing::makeBackups() {
  return ModelServices().keepBackups();
}

void DRDrawing::prepareToSave(bool flag) {
  (void)flag;
  QObject* window = m_documentHost ? m_documentHost->window() : nullptr;
  NotificationCenter::defaultCenter().post(g_savingNotification, window);
}

void DRDrawing::prepareToClose() {
  m_closed = true;
  stopDecodingPictures();
  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.post(g_closingNotification, this);
  center.removeObserver(this);
  if (QCoreApplication* app = QCoreApplication::instance()) disconnect(app, nullptr, this, nullptr);
  releaseAutoSave();
  setDocumentHost(nullptr);
}

void DRDrawing::normalize(const QVariantMap& userInfo) {
  if (userInfo.value(QStringLiteral("quit")).toBool()) prepareToSave(true);
}

void DRDrawing::sleep() {
  forceAutosave();
}

// ---- Content -------------------------------------------------------------------

namespace {

// Whether the positions rise and each lies below the end.
bool RisingBelow(const std::vector<uint32_t>& positions, size_t end) {
  for (size_t k = 0; k < positions.size(); ++k) {
    if (size_t(positions[k]) >= end || (k > 0 && positions[k] <= positions[k - 1])) return false;
  }
  return true;
}

}  // namespace

DRElementList DRDrawing::takeElements(const std::vector<uint32_t>& positions) {
  DRElementList taken;
  if (positions.empty() || !RisingBelow(positions, m_elements.size())) return taken;
  taken.reserve(positions.size());
  const uint64_t changesBefore = m_elementListChanges;
  DRElementList& list = mutableElements();
  // The elements before the first position stay where they are.
  size_t kept = positions.front(), next = 0;
  for (size_t i = kept; i < list.size(); ++i) {
    if (next < positions.size() && positions[next] == i) {
      taken.push_back(std::move(list[i]));
      ++next;
    } else {
      list[kept++] = std::move(list[i]);
    }
  }
  list.resize(kept);
  // The grid drops them rather than being built anew.
  m_elementIndex.followRemoval(m_elements, changesBefore, m_elementListChanges, positions);
  noteListStep(m_lastRemoval, changesBefore, positions, &taken);
  return taken;
}

template <class Elements>
void DRDrawing::noteListStep(ElementListStep& step, uint64_t changesBefore, const std::vector<uint32_t>& positions,
                             const Elements* elements) {
  step.listChangesBefore = step.listChanges = UINT64_MAX;
  step.returned = false;
  step.bounds.reset();
  // The arrays are written over where they have room; where they have
  // none, or nothing is to be noted, they let go of their memory first, for
  // the new ones to take.
  const size_t count = elements ? elements->size() : 0;
  if (step.positions.capacity() < positions.size()) std::vector<uint32_t>().swap(step.positions);
  if (step.elements.capacity() < count || !elements) std::vector<const DRElement*>().swap(step.elements);
  try {
    step.positions = positions;
    step.elements.clear();
    if (elements) {
      step.elements.reserve(count);
      for (const auto& element : *elements) step.elements.push_back(std::to_address(element));
    }
  } catch (const std::bad_alloc&) {
    // Left unnoted: whoever measures takes in the whole list.
    return;
  }
  step.listChangesBefore = changesBefore;
  step.listChanges = m_elementListChanges;
}

void DRDrawing::prepareRoomFor(size_t more) {
  m_preparedRoom.reset();
  if (more < kLeastPreparedRoom) return;
  auto prepared = std::make_unique<PreparedRoom>();
  PreparedRoom* room = prepared.get();
  room->count = m_elements.size() + more;
  const DRElementIndex::RoomSizes sizes = m_elementIndex.roomSizesFor(room->count);
  try {
    room->making = std::thread([room, sizes] { room->make(sizes); });
  } catch (const std::system_error&) {
    // No thread to make it on: no room is made.
    return;
  }
  m_preparedRoom = std::move(prepared);
}

bool DRDrawing::insertElements(const std::vector<uint32_t>& positions, const std::vector<DRElement*>& elements) {
  if (positions.size() != elements.size()) return false;
  if (positions.empty()) return true;
  // The room made for this insertion, when it is of its size.
  std::unique_ptr<PreparedRoom> room = std::move(m_preparedRoom);
  if (room) room->wait();
  const size_t size = m_elements.size() + positions.size();
  if (room && room->count != size) room.reset();
  if (!RisingBelow(positions, size)) return false;
  try {
    if (room && m_elements.capacity() < size && room->list.capacity() >= size) {
      room->list.insert(room->list.end(), std::make_move_iterator(m_elements.begin()),
                        std::make_move_iterator(m_elements.end()));
      m_elements.swap(room->list);
    } else {
      m_elements.reserve(size);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (room) m_elementIndex.takeRoom(std::move(room->index));
  const uint64_t changesBefore = m_elementListChanges;
  DRElementList& list = mutableElements();
  size_t from = list.size();
  list.resize(size);
  // From the end: each kept element moves up by the number of elements
  // coming in before it; those before the first position stay.
  for (size_t at = size, next = positions.size(); next > 0;) {
    --at;
    if (positions[next - 1] == at)
      list[at].reset(elements[--next]);
    else
      list[at] = std::move(list[--from]);
  }
  // The grid files them rather than being built anew; the very elements
  // the last removal took, put back where they were, by the areas it had.
  const bool returning =
      m_lastRemoval.listChanges == changesBefore && m_lastRemoval.positions == positions &&
      std::equal(elements.begin(), elements.end(), m_lastRemoval.elements.begin(), m_lastRemoval.elements.end());
  const std::optional<CSRect> bounds =
      m_elementIndex.followInsertion(m_elements, changesBefore, m_elementListChanges, positions, returning);
  // An insertion's elements are never compared: only its positions are
  // noted.
  noteListStep<std::vector<DRElement*>>(m_lastInsertion, changesBefore, positions, nullptr);
  if (m_lastInsertion.listChanges != UINT64_MAX) {
    m_lastInsertion.returned = returning;
    m_lastInsertion.bounds = bounds;
  }
  // Pictures coming in without a file (pasted, converted) into a document's
  // drawing are encoded for its save from now on, in the background.
  if (m_documentHost && IsMainThread()) {
    for (DRElement* element : elements) StartEncodingPaintings(element);
  }
  return true;
}

bool DRDrawing::appendElements(DRElementList elements, std::vector<uint32_t>* positions,
                               std::vector<DRElement*>* added) {
  std::vector<uint32_t> at;
  std::vector<DRElement*> in;
  try {
    at.reserve(elements.size());
    in.reserve(elements.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (auto& element : elements) {
    if (!element) continue;
    at.push_back(uint32_t(m_elements.size() + in.size()));
    in.push_back(element.get());
  }
  if (!insertElements(at, in)) return false;
  for (auto& element : elements) (void)element.release();
  if (positions) *positions = std::move(at);
  if (added) *added = std::move(in);
  return true;
}

bool DRDrawing::reorderElements(uint32_t first, const std::vector<uint32_t>& order) {
  if (size_t(first) + order.size() > m_elements.size()) return false;
  // A permutation of the run, or nothing changes.
  std::vector<bool> taken(order.size(), false);
  for (const uint32_t k : order) {
    if (k >= order.size() || taken[k]) return false;
    taken[k] = true;
  }
  const uint64_t changesBefore = m_elementListChanges;
  DRElementList& list = mutableElements();
  PermuteRun(list, first, order);
  m_elementIndex.followReorder(m_elements, changesBefore, m_elementListChanges, first, order);
  m_lastReorder.listChangesBefore = changesBefore;
  m_lastReorder.listChanges = m_elementListChanges;
  return true;
}

CSRect DRDrawing::frame() const {
  return UnionOfFrames(m_elements, 0);
}

std::shared_ptr<DRPainting> DRDrawing::paintingForGuid(const QString& guid) const {
  if (std::shared_ptr<DRPainting> waiting = m_newPaintings.value(guid)) return waiting;
  return paintingInElements(m_elements, guid);
}

std::shared_ptr<DRPainting> DRDrawing::paintingInElements(const DRElementList& elements, const QString& guid) {
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    const DRElement* element = it->get();
    if (!element) continue;
    if (element->elementType() == kElementGroup) {
      const auto* group = dynamic_cast<const DRElementGroup*>(element);
      if (!group) continue;
      if (std::shared_ptr<DRPainting> found = paintingInElements(group->subelements(), guid)) return found;
    } else if (element->elementType() == kElementBitmap) {
      const auto* bitmap = dynamic_cast<const DRElementBitmap*>(element);
      if (bitmap && bitmap->painting() && bitmap->painting()->guid() == guid) return bitmap->painting();
    }
  }
  return nullptr;
}

namespace {

thread_local DRPaintingsByGuid* t_currentPaintings = nullptr;

}  // namespace

QHash<QString, std::shared_ptr<DRPainting>> DRDrawing::paintingsByGuid() const {
  // Filed from the back to the front: the front one of a GUID stays, as
  // paintingInElements() finds it from the front.
  QHash<QString, std::shared_ptr<DRPainting>> paintings;
  ForEachPainting(m_elements, [&paintings](const std::shared_ptr<DRPainting>& painting) {
    paintings.insert(painting->guid(), painting);
  });
  // A painting read and not placed yet comes before any an element shows.
  for (auto it = m_newPaintings.constBegin(); it != m_newPaintings.constEnd(); ++it) {
    if (it.value()) paintings.insert(it.key(), it.value());
  }
  return paintings;
}

std::shared_ptr<DRPainting> DRPaintingsByGuid::find(const QString& guid) {
  if (!m_drawing) return nullptr;
  if (!m_paintings) m_paintings = m_drawing->paintingsByGuid();
  return m_paintings->value(guid);
}

DRPaintingsByGuid::Scope::Scope(DRPaintingsByGuid* paintings) : m_previous(t_currentPaintings) {
  t_currentPaintings = paintings;
}

DRPaintingsByGuid::Scope::~Scope() {
  t_currentPaintings = m_previous;
}

DRPaintingsByGuid* DRPaintingsByGuid::current() {
  return t_currentPaintings;
}

// ---- Saving --------------------------------------------------------------------

bool DRDrawing::saveCore(const QString& path, bool inPlace, CSError* error) {
  // A save of a large drawing takes much and frees it by its end, on the
  // threads that rendered its preview too: given back once it is done,
  // rather than kept by the heap after the first save for good.
  struct GiveBack {
    ~GiveBack() { GiveBackFreedMemory(); }
  } giveBack;
  waitForPictures();
  const QString extension = QFileInfo(path).suffix();
  if (IsFuzzyEqualToString(extension, g_drawingExtension)) return saveNative(path, inPlace, error);
  if (IsFuzzyEqualToString(extension, QStringLiteral("svg")))
    return ModelServices().saveSvgFile(m_elements, frame(), path, error);

  double compression = inPlace ? m_saveCompression : -1.0;
  // A lone plain bitmap is saved as its own pixels, not as a rendering.
  if (m_elements.size() == 1 && m_elements.front() && m_elements.front()->elementType() == kElementBitmap &&
      m_elements.front()->isVanilla()) {
    const auto* bitmap = dynamic_cast<const DRElementBitmap*>(m_elements.front().get());
    if (bitmap && bitmap->painting()) {
      if (inPlace && compression < 0) compression = bitmap->painting()->fileCompression();
      return saveImage(bitmap->painting()->image(), path, compression, error);
    }
  }
  return saveDrawingToImage(path, compression, error);
}

bool DRDrawing::savesFolder(const QString& path) {
  return IsFuzzyEqualToString(QFileInfo(path).suffix(), g_drawingExtension);
}

bool DRDrawing::saveDrawingToImage(const QString& path, double compression, CSError* error) {
  if (IsFuzzyEqualToString(QFileInfo(path).suffix(), QStringLiteral("pdf"))) {
    const QByteArray pdf = pdfOfDrawing();
    if (pdf.isEmpty()) {
      if (error) *error = CSError::withReason(CantCreateImageReason(), kUnexpectedErrorCode);
      return false;
    }
    return WriteDataToFile(pdf, path, false, false, error);
  }
  return saveImage(createDrawingImage(false), path, compression, error);
}

bool DRDrawing::saveImage(const CSImage& image, const QString& path, double compression, CSError* error) {
  if (!std::isfinite(compression)) compression = -1.0;
  auto fail = [&](const QString& reason) {
    m_saveCompression = compression;
    if (error) *error = CSError::withReason(reason, kUnexpectedErrorCode);
    return false;
  };
  if (image.isNull()) return fail(CantCreateImageReason());

  const QString extension = QFileInfo(path).suffix();
  const ImageFormat format = ImageFormatFromExtension(extension);
  switch (format) {
    case kImageFormatNone:
      // SVG is written from the elements, never from an image.
      if (IsFuzzyEqualToString(extension, QStringLiteral("svg"))) return false;
      return fail(UnexpectedErrorReason());
    case kImageFormatHEIC:
      if (!HeifCanEncode())
        return fail(QStringLiteral("HEIC images can't be written here: the system's HEIF library has no encoder."));
      [[fallthrough]];
    case kImageFormatJPEG:
      if (compression < 0) compression = double(ModelServices().jpegCompression()) / 10.0;
      break;
    case kImageFormatTIFF:
      // TIFF is either compressed (1.0) or not (0.0).
      if (compression < 0)
        compression = ModelServices().tiffCompression() ? 1.0 : 0.0;
      else if (compression > 0)
        compression = 1.0;
      break;
    default:
      break;
  }
  m_saveCompression = compression;

  // The image writer names its file with the format's own extension
  // ("jpg", "tiff"); another spelling ("jpeg", "tif") is written under a
  // hidden name beside the target, named after it, and then takes the
  // target's name, so no other file is touched and the file lands where it
  // was asked for.
  const QString ownExtension = ExtensionForImageFormat(format);
  const bool sameName = extension.compare(ownExtension, Qt::CaseInsensitive) == 0;
  const QFileInfo info(path);
  const QString writePath =
      sameName ? path : info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + ownExtension;
  // The path written is the save's own, not the one the user chose: the
  // system's reason alone goes on, as the other writers give it.
  CSError reason;
  const QString written = SaveImageGivingReason(image, writePath, format, &reason, 0, 0, compression);
  if (written.isEmpty()) {
    if (reason.domain().isEmpty()) return fail(UnexpectedErrorReason());
    if (error) *error = reason;
    return false;
  }
  if (written != path) {
    if (::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()) != 0) {
      const int failure = errno;
      QFile::remove(written);
      if (error) *error = ErrorForUnixError(kFileOperationWrite, failure);
      return false;
    }
  }
  return true;
}

// ---- Rendering -----------------------------------------------------------------

CSImage DRDrawing::createDrawingImage(bool fromOrigin) {
  DRCanvasHost* view = canvas();
  if (!view) return {};
  waitForPictures();
  const QRectF area = ExportArea(*view);
  if (area.isEmpty()) return {};
  // From the origin the image reaches (0, 0) to the area's far corner.
  const QRectF target = fromOrigin ? QRectF(0, 0, area.right(), area.bottom()) : area;
  if (!IsRenderableSize(target.width(), target.height())) return {};
  const QImage bitmap = RenderArea(*this, view, target, QSize(int(target.width()), int(target.height())));
  if (bitmap.isNull()) return {};
  return fromOrigin ? CSImage::initWithCGImage(bitmap, QSizeF(0, 0)) : TrimmedImage(bitmap);
}

namespace {

std::atomic<double> g_previewTimeLimit{kPreviewTimeLimit};

}  // namespace

double DRDrawing::previewTimeLimit() {
  return g_previewTimeLimit.load(std::memory_order_relaxed);
}

void DRDrawing::setPreviewTimeLimit(double seconds) {
  g_previewTimeLimit.store(std::isfinite(seconds) && seconds > 0 ? seconds : 0, std::memory_order_relaxed);
}

struct DRDrawing::PreviewRendering::State {
  // Declared first, ended last: the canvas renders for the export until the
  // rendering is done.
  std::optional<ExportScope> scope;
  std::unique_ptr<DrawingRendering> rendering;
};

DRDrawing::PreviewRendering::PreviewRendering(std::unique_ptr<State> state) : m_state(std::move(state)) {}

DRDrawing::PreviewRendering::~PreviewRendering() = default;

CSImage DRDrawing::PreviewRendering::finish() {
  if (!m_state->rendering) return {};
  const QImage bitmap = m_state->rendering->finish();
  m_state->rendering.reset();
  m_state->scope.reset();
  if (bitmap.isNull()) return {};
  return TrimmedImage(bitmap);
}

std::unique_ptr<DRDrawing::PreviewRendering> DRDrawing::startPreviewImage(int side) {
  DRCanvasHost* view = canvas();
  if (!view) return nullptr;
  waitForPictures();
  const QRectF area = ExportArea(*view);
  if (area.isEmpty()) return nullptr;
  // The size the image writer would fit the whole rendering to, which the
  // area then fills; the area itself when it fits.
  QSizeF fitted = LimitImageSizeForSave(area.width(), area.height(), side);
  if (fitted.isEmpty()) fitted = area.size();
  const QSize pixels = fitted.toSize();
  if (!IsRenderableSize(pixels.width(), pixels.height())) return nullptr;
  auto state = std::make_unique<PreviewRendering::State>();
  state->scope.emplace(view, true);
  // Only a picture of the drawing: what is a few pixels across is sketched,
  // the pool's threads share it in bands, and what it has not come to
  // within the time limit is sketched.
  const QSizeF scale(pixels.width() / area.width(), pixels.height() / area.height());
  state->rendering = DrawingRendering::start(*this, area, pixels, ExportMode(*view), view, view, Qt::transparent, scale,
                                             true, true, previewTimeLimit());
  if (!state->rendering) return nullptr;
  return std::unique_ptr<PreviewRendering>(new PreviewRendering(std::move(state)));
}

CSImage DRDrawing::createPreviewImage(int side) {
  const std::unique_ptr<PreviewRendering> preview = startPreviewImage(side);
  return preview ? preview->finish() : CSImage();
}

QByteArray DRDrawing::pdfOfDrawing() {
  DRCanvasHost* view = canvas();
  if (!view) return {};
  waitForPictures();
  const QRectF area = ExportArea(*view);
  if (area.isEmpty()) return {};
  ExportScope scope(view, false);
  return PdfPageData(area.size(), [&](QPainter& painter) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.translate(-area.topLeft());
    GraphicsContextScope context(&painter);
    PaintDrawing(*this, area, ExportMode(*view), view, view);
    return true;
  });
}

Kolor DRDrawing::kolorAtPoint(const QPointF& point) const {
  DRCanvasHost* view = canvas();
  if (!view || !std::isfinite(point.x()) || !std::isfinite(point.y())) return g_nilKolor;
  // The point must lie on the image the drawing makes from its origin.
  const QRectF area = ExportArea(*view);
  const QRectF image(0, 0, area.right(), area.bottom());
  if (area.isEmpty() || !image.contains(point)) return g_nilKolor;
  const QRectF pixel(std::floor(point.x()), std::floor(point.y()), 1, 1);
  const QImage bitmap = RenderArea(*this, view, pixel, QSize(1, 1));
  if (bitmap.isNull()) return g_nilKolor;
  return KolorFromColor(bitmap.pixelColor(0, 0));
}

// ---- After saving and reverting ------------------------------------------------

void DRDrawing::attachToSavedFile() {
  // The extension is compared as the save chose its writer by it.
  if (IsFuzzyEqualToString(QFileInfo(filePath()).suffix(), g_drawingExtension)) {
    // Paintings inside groups live in the package as much as top-level ones.
    const QDir images(QDir(filePath()).filePath(QStringLiteral("Images")));
    ForEachPainting(m_elements, [&images](const std::shared_ptr<DRPainting>& painting) {
      if (!painting->inUse()) return;
      painting->setFilePath(images.filePath(painting->fileName()));
      painting->setMatchesFile(true);
    });
  }
  if (m_documentHost) {
    m_documentHost->clearUndo();
    m_documentHost->newUndoID();
  }
  m_dupOffsetValid = false;
  m_paintingDirty = false;
  m_autosaveTime = ModelServices().currentTime();
  m_autosaveRecoveryDoc = false;
}

void DRDrawing::revert() {
  DRCanvasHost* view = canvas();
  if (m_documentHost) m_documentHost->closeTabsForElements(m_elements);
  if (view) view->unselectAll();

  const QString path = filePath();
  DRModelServices& services = ModelServices();
  const DRDrawFileType type = services.drawFileType(path);
  if (type == kDrawFileNative) {
    // The reader empties the drawing before it reads; when the file no
    // longer reads, the drawing is put back as it was.
    struct Saved {
      DRElementList elements;
      QStringList bitmapGuids;
      QList<Kolor> recentColors;
      CSPrintInfo printInfo;
      QString filePath;
      bool locked, createPreview, showPageBreaks, centerOnPage, scaleToFit, recovery;
      CSImage backgroundImage;
      CSRect backgroundLocation;
      double backgroundOpacity;
      QRect contentFrame;
    } saved{std::move(mutableElements()),
            m_bitmapGuids,
            m_recentColors,
            printInfo(),
            filePath(),
            isLocked(),
            m_createPreview,
            m_showPageBreaks,
            m_centerOnPage,
            m_scaleToFit,
            m_autosaveRecoveryDoc,
            m_backgroundImage,
            m_backgroundLocation,
            m_backgroundOpacity,
            m_documentHost ? m_documentHost->contentFrame() : QRect()};
    mutableElements().clear();
    if (!loadNativeFile(path)) {
      mutableElements() = std::move(saved.elements);
      m_bitmapGuids = saved.bitmapGuids;
      m_recentColors = saved.recentColors;
      setPrintInfo(saved.printInfo);
      setFilePath(saved.filePath);
      setLocked(saved.locked);
      m_createPreview = saved.createPreview;
      m_showPageBreaks = saved.showPageBreaks;
      m_centerOnPage = saved.centerOnPage;
      m_scaleToFit = saved.scaleToFit;
      m_autosaveRecoveryDoc = saved.recovery;
      m_backgroundImage = saved.backgroundImage;
      m_backgroundLocation = saved.backgroundLocation;
      m_backgroundOpacity = saved.backgroundOpacity;
      m_newPaintings.clear();
      if (m_documentHost && m_documentHost->contentFrame() != saved.contentFrame)
        m_documentHost->setContentFrame(saved.contentFrame);
      return;
    }
  } else if (type == kDrawFileEmf || type == kDrawFileSvg || type == kDrawFileImage) {
    // nullopt: the file could not be read (the importer has said so).
    std::optional<DRElementList> loaded;
    if (type == kDrawFileEmf) {
      loaded = services.loadElementsFromEmfFile(path);
    } else if (type == kDrawFileSvg) {
      loaded = services.loadElementsFromSvgFile(path);
    } else {
      bool canceled = false;
      if (std::shared_ptr<DRPainting> painting = DRPainting::paintingFromFile(path, &canceled)) {
        const QSizeF size = painting->originalSize();
        auto bitmap = std::make_unique<DRElementBitmap>(painting);
        bitmap->setFrame(CSRect{0, 0, MeasureFromDouble(size.width() * double(kMeasurePerPoint)),
                                MeasureFromDouble(size.height() * double(kMeasurePerPoint))});
        loaded.emplace().push_back(std::move(bitmap));
      }
    }
    if (!loaded) return;
    mutableElements() = std::move(*loaded);
    m_recentColors.clear();
    if (view) view->setScrollOrigin(QPointF(0, 0));
  } else {
    return;
  }

  if (m_documentHost) {
    m_documentHost->clearUndo();
    m_documentHost->newUndoID();
    m_documentHost->validateTabs();
  }
  m_dupOffsetValid = false;
  m_paintingDirty = false;
  CSDocument::revert();
}

// ---- Print options as text -------------------------------------------------------

namespace {

const char* const kPaperKey = "paper";
const char* const kWidthKey = "width";
const char* const kHeightKey = "height";
const char* const kOrientationKey = "orientation";
const char* const kLeftKey = "left";
const char* const kRightKey = "right";
const char* const kTopKey = "top";
const char* const kBottomKey = "bottom";
const char* const kScaleKey = "scale";
const char* const kHCenterKey = "hcenter";
const char* const kVCenterKey = "vcenter";

// Longer texts are not print options.
constexpr qsizetype kMaxPrintInfoText = 4096;

bool ReadNumber(const QJsonObject& object, const char* key, double* value) {
  const QJsonValue v = object.value(QLatin1String(key));
  if (!v.isDouble() || !std::isfinite(v.toDouble())) return false;
  *value = v.toDouble();
  return true;
}

bool ReadBool(const QJsonObject& object, const char* key, bool* value) {
  const QJsonValue v = object.value(QLatin1String(key));
  if (!v.isBool()) return false;
  *value = v.toBool();
  return true;
}

}  // namespace

QString PrintInfoText(const CSPrintInfo& info) {
  QJsonObject object;
  object.insert(QLatin1String(kPaperKey), info.paperName);
  object.insert(QLatin1String(kWidthKey), info.paperSize.width());
  object.insert(QLatin1String(kHeightKey), info.paperSize.height());
  object.insert(QLatin1String(kOrientationKey), int(info.orientation));
  object.insert(QLatin1String(kLeftKey), info.leftMargin);
  object.insert(QLatin1String(kRightKey), info.rightMargin);
  object.insert(QLatin1String(kTopKey), info.topMargin);
  object.insert(QLatin1String(kBottomKey), info.bottomMargin);
  object.insert(QLatin1String(kScaleKey), info.scale);
  object.insert(QLatin1String(kHCenterKey), info.horizontallyCentered);
  object.insert(QLatin1String(kVCenterKey), info.verticallyCentered);
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool PrintInfoFromText(const QString& text, CSPrintInfo* info) {
  if (text.size() > kMaxPrintInfoText) return false;
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) return false;
  const QJsonObject object = document.object();

  CSPrintInfo read;
  const QJsonValue paper = object.value(QLatin1String(kPaperKey));
  if (!paper.isString()) return false;
  read.paperName = paper.toString();
  if (!read.paperName.isValidUtf16()) return false;
  double width = 0, height = 0, orientation = 0;
  if (!ReadNumber(object, kWidthKey, &width) || !ReadNumber(object, kHeightKey, &height) || !(width > 0) ||
      !(height > 0))
    return false;
  read.paperSize = QSizeF(width, height);
  if (!ReadNumber(object, kOrientationKey, &orientation) || (orientation != 0 && orientation != 1)) return false;
  read.orientation = orientation == 1 ? CSPrintInfo::Landscape : CSPrintInfo::Portrait;
  if (!ReadNumber(object, kLeftKey, &read.leftMargin) || !ReadNumber(object, kRightKey, &read.rightMargin) ||
      !ReadNumber(object, kTopKey, &read.topMargin) || !ReadNumber(object, kBottomKey, &read.bottomMargin))
    return false;
  if (read.leftMargin < 0 || read.rightMargin < 0 || read.topMargin < 0 || read.bottomMargin < 0) return false;
  if (!ReadNumber(object, kScaleKey, &read.scale) || !(read.scale > 0)) return false;
  if (!ReadBool(object, kHCenterKey, &read.horizontallyCentered) ||
      !ReadBool(object, kVCenterKey, &read.verticallyCentered))
    return false;
  if (info) *info = read;
  return true;
}
