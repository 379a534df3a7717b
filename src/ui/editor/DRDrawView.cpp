#include "ui/editor/DRDrawView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementScribble.h"
#include "model/DRElementText.h"
#include "model/DrawingPainter.h"
#include "model/HiddenElements.h"
#include "model/PaintedElements.h"
#include "model/SpecialtyDrawing.h"
#include "platform/NotificationCenter.h"
#include "support/GraphicsContext.h"
#include "ui/editor/DRContentVC.h"
#include "ui/editor/DREditorPrefs.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/editor/DRPrintView.h"
#include "ui/editor/DRSelectionMarks.h"
#include "ui/editor/DRToolbarView.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/EditorSetup.h"

namespace {

// The page-break lines: opaque light grey.
constexpr Kolor kPageBreakKolor = 0x64C0C0C0;
// The inspector refreshes this long after the last of a run of changes.
constexpr int kPropertiesDelayMs = 250;
// Past this many separate areas waiting to be repainted the whole view
// is: a change to thousands of elements would otherwise gather a region of
// thousands of rectangles, each added at the cost of those already in it.
constexpr int kMaxSeparateInvalidations = 64;
// Qt's raster engine splits a fill across its thread pool from about this
// many rows on the device; painting on a pooled thread of its own pays
// where at least kMinLargeFills elements are that tall.
constexpr double kLargeFillRows = 96;
constexpr int kMinLargeFills = 32;
// A paint of many elements is shared among the pool's threads in bands of
// rows or columns, each at least this many across.
constexpr int kMinPaintBandRows = 64;
// The bands' images together, at most.
constexpr int64_t kMaxPaintBandBytes = int64_t(128) << 20;
// Qt's largest widget side.
constexpr double kMaxFrameSide = QWIDGETSIZE_MAX;

bool IsUsableZoom(double zoom) {
  return std::isfinite(zoom) && zoom > 0;
}

}  // namespace

// ---- Life --------------------------------------------------------------------------

DRDrawView::DRDrawView(QWidget* parent) : QWidget(parent), m_selectionMark(DRSelectionMarks::take()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  m_propertiesTimer = new QTimer(this);
  m_propertiesTimer->setSingleShot(true);
  m_propertiesTimer->setInterval(kPropertiesDelayMs);
  connect(m_propertiesTimer, &QTimer::timeout, this, [this] { updateProperties(m_propertiesPosition); });
}

DRDrawView::~DRDrawView() {
  DRSelectionMarks::give(m_selectionMark);
  NotificationCenter::defaultCenter().removeObserver(this);
  stopScrollTimer();
  m_propertiesTimer->stop();
}

QObject* DRDrawView::notificationWindow() const {
  if (m_windowController) {
    if (QObject* window = m_windowController->window()) return window;
  }
  return window();
}

void DRDrawView::awakeFromNib() {
  // Drops of file names and of every type the drawing pastes.
  setAcceptDrops(true);

  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.removeObserver(this);
  QObject* own = notificationWindow();
  center.addObserver(this, g_toolChangedNotification, own,
                     [this](const CSNotification& notification) { toolChanged(notification.userInfo); });
  center.addObserver(this, g_normalizeNotification, nullptr, [this](const CSNotification&) { normalize(true); });
  center.addObserver(this, g_positionChangeNotification, own, [this](const CSNotification&) { updateStatusString(); });
  center.addObserver(this, g_unitsChangedNotification, nullptr, [this](const CSNotification&) {
    updateStatusString();
    selectionDidChange();
  });
  center.addObserver(this, g_redrawDrawingNotification, nullptr, [this](const CSNotification&) { setNeedsDisplay(); });
  center.addObserver(this, g_updateBitmapNotification, nullptr, [this](const CSNotification& notification) {
    if (!m_drawing || !notification.object) return;
    // The poster passes the element as its own class; compare whole objects.
    for (const auto& element : m_drawing->elements()) {
      if (element && dynamic_cast<void*>(element.get()) == notification.object) {
        setNeedsDisplay();
        return;
      }
    }
  });
  center.addObserver(this, g_elementMoveNotification, own, [this](const CSNotification&) { setDrawingFrame(); });
  center.addObserver(this, g_windowWillCloseNotification, own, [this](const CSNotification&) { shutDown(); });
  if (!m_observing) {
    m_observing = true;
    // The application losing its activation ends the transient states.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state != Qt::ApplicationActive) normalize(false);
    });
  }
}

void DRDrawView::shutDown() {
  stopScrollTimer();
  m_propertiesTimer->stop();
  // The text being typed into goes with the drawing; nothing more is stored.
  QWidget* editor = m_typingView;
  m_typingView = nullptr;
  m_typingElement = nullptr;
  if (editor) editor->hide();
  m_drawing = nullptr;
  m_windowController = nullptr;
  m_viewController = nullptr;
  m_toolbarView = nullptr;
  m_shutDown = true;
}

bool DRDrawView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentAboutToChange:
      viewWillMoveToSuperview();
      break;
    case QEvent::ParentChange:
      viewDidMoveToSuperview();
      break;
    case QEvent::WindowDeactivate:
      // The window stopped being the main window.
      normalize(false);
      break;
    case QEvent::FocusIn:
      setNeedsDisplay();
      break;
    case QEvent::FocusOut:
      resignFirstResponder(static_cast<QFocusEvent*>(event));
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

bool DRDrawView::eventFilter(QObject* watched, QEvent* event) {
  // The scroll area's viewport grew or shrank: the canvas fills it.
  if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && watched == m_viewport) {
    // A window being shown sends its viewport a resize and a show at once:
    // the elements are measured for the first alone.
    fitDrawingFrame(true);
    // Shown at last, with its final size: the scroll origin kept from
    // before can be reached now.
    if (m_pendingScrollOrigin && m_viewport->isVisible()) {
      const QPointF origin = *m_pendingScrollOrigin;
      m_pendingScrollOrigin.reset();
      scrollToPoint(origin);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DRDrawView::viewWillMoveToSuperview() {
  // Leaving the scroll area: remember where it was scrolled to.
  if (scrollArea()) m_scrollOrigin = visibleRect().topLeft();
  if (m_viewport) m_viewport->removeEventFilter(this);
  m_viewport = nullptr;
}

void DRDrawView::viewDidMoveToSuperview() {
  if (QWidget* parent = parentWidget()) {
    if (scrollArea()) {
      m_viewport = parent;
      m_viewport->installEventFilter(this);
    }
    if (m_toolbarView) {
      m_toolbarView->setSelectedTool(m_currentTool);
      m_toolbarView->update();
    }
    selectionDidChange();
    NotificationQueue::defaultQueue().enqueue(
        CSNotification{g_toolChangedNotification, notificationWindow(), {{g_toolKey, int(m_currentTool)}}});
    updateStatusString();
    m_propertiesTimer->stop();
  }
  if (m_viewController) m_viewController->viewStatusChanged(parentWidget() ? notificationWindow() : nullptr);
}

void DRDrawView::toolChanged(const QVariantMap& userInfo) {
  if (!hasSuperview()) return;
  const DRTool tool = DRToolbarView::toolFromUserInfo(userInfo);
  // A painting tab's own tool, chosen while this canvas waits behind it, is
  // none of the drawing's: the drawing keeps its tool for its return.
  if (tool != kToolNone && !DRToolbarView::isDrawingTool(tool)) return;
  normalize(false);
  setFocus(Qt::OtherFocusReason);
  if (tool != kToolNone) m_currentTool = tool;
  m_zoomOut = false;
  m_showRotateCursor = false;
  resetCursorRects();
}

void DRDrawView::resetCursorRects() {
  auto custom = [](const std::optional<QCursor>& cursor, Qt::CursorShape fallback) {
    return cursor ? *cursor : QCursor(fallback);
  };
  QCursor cursor(Qt::CrossCursor);
  if (m_reshapeElement) {
    cursor = QCursor(Qt::CrossCursor);
  } else if (m_currentTool == kToolSelect) {
    cursor = m_showRotateCursor ? custom(g_rotateCursor, Qt::ArrowCursor) : QCursor(Qt::ArrowCursor);
  } else if (m_currentTool == kToolEyedropper) {
    cursor = custom(g_eyedropperCursor, Qt::CrossCursor);
  } else if (m_currentTool == kToolZoom) {
    if (m_zoomOut)
      cursor = m_zoomValue > g_drawZoomValues[0] ? custom(g_zoomOutCursor, Qt::ArrowCursor)
                                                 : custom(g_zoomNotCursor, Qt::ForbiddenCursor);
    else
      cursor = m_zoomValue < g_drawZoomValues[g_drawZoomCount - 1] ? custom(g_zoomInCursor, Qt::ArrowCursor)
                                                                   : custom(g_zoomNotCursor, Qt::ForbiddenCursor);
  } else if (m_currentTool == kToolText) {
    cursor = QCursor(Qt::IBeamCursor);
  }
  setCursor(cursor);
}

// ---- Host answers ----------------------------------------------------------------------

DRElement* DRDrawView::typingElement() const {
  return m_typingElement;
}

bool DRDrawView::hasSuperview() const {
  return parentWidget() != nullptr;
}

bool DRDrawView::hasWindow() const {
  return parentWidget() != nullptr;
}

bool DRDrawView::isActiveFirstResponder() const {
  return isActiveWindow() && hasFocus();
}

bool DRDrawView::isInActiveWindow() const {
  return hasWindow() && isActiveWindow();
}

// ---- Painting ----------------------------------------------------------------------------

void DRDrawView::paintEvent(QPaintEvent* event) {
  if (m_shutDown) return;
  m_separateInvalidations = 0;
  m_wholeViewInvalid = false;
  // The frame follows a window being resized before anything is painted.
  if (m_windowController && m_windowController->resizing()) setDrawingFrame();
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  const QRectF dirty(event->rect());
  const QRectF area(dirty.x() / m_zoomValue, dirty.y() / m_zoomValue, dirty.width() / m_zoomValue,
                    dirty.height() / m_zoomValue);
  if (paintOnPoolThread(&painter, event->region(), area)) return;
  painter.scale(m_zoomValue, m_zoomValue);
  GraphicsContextScope context(&painter);
  drawRect(area, true);
}

bool DRDrawView::paintOnPoolThread(QPainter* painter, const QRegion& region, const QRectF& area) {
  // Only a raster image can be mirrored pixel for pixel, and only a plain
  // painter's work copied back as it is (a painter lent by a rendering
  // into another may be clipped, and its clip changes how thin lines are
  // cut).
  if (painter->hasClipping() || painter->opacity() != 1.0 ||
      painter->compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  QPaintEngine* engine = painter->paintEngine();
  QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return false;
  const auto* target = static_cast<const QImage*>(device);
  // Clip regions are scaled to the device alike only by whole ratios.
  const double ratio = target->devicePixelRatio();
  if (!(ratio >= 1.0) || ratio != std::floor(ratio)) return false;
  const QRect bounds = region.boundingRect();
  if (double(bounds.width()) * double(bounds.height()) * ratio * ratio < double(kPoolRenderPixels)) return false;
  // Where the canvas lies on the device: the painter's transform before the
  // zoom, a move by whole points at the ratio.
  const QTransform toDevice = painter->deviceTransform();
  if (toDevice.type() > QTransform::TxScale || toDevice.m11() != ratio || toDevice.m22() != ratio) return false;
  const double dx = toDevice.dx() / ratio, dy = toDevice.dy() / ratio;
  if (dx != std::round(dx) || dy != std::round(dy) || std::abs(dx) > kMaxFrameSide || std::abs(dy) > kMaxFrameSide)
    return false;
  const QPoint offset{int(dx), int(dy)};
  // A region wider than tall (a strip scrolled into view) is cut into
  // columns, any other into rows.
  const bool columns = bounds.width() > bounds.height();
  // Where the paint lies on the device, for the elements that opaque paint
  // in front hides.
  const CanvasPixels pixels{QTransform::fromScale(m_zoomValue, m_zoomValue) * painter->deviceTransform(),
                            QTransform::fromScale(ratio, ratio).mapRect(bounds.translated(offset)) & target->rect()};
  std::vector<PaintWork> work;
  const int bands = paintBandCount(area, bounds, columns, int64_t(target->sizeInBytes()), pixels, &work);
  // The candidates serve this paint alone.
  const auto forget = qScopeGuard([this] { m_sharedPaint.reset(); });
  if (bands < 2 && !hasManyLargeFills(area, ratio)) return false;

  // Each band's image keeps the device's size, format and ratio from paint
  // to paint, and the canvas's resolution, so that fonts take the same
  // pixel sizes.
  if (target->depth() % 8 != 0) return false;
  const int count = std::max(bands, 1);
  if (m_paintBuffers.size() > size_t(count)) m_paintBuffers.resize(size_t(count));
  while (m_paintBuffers.size() < size_t(count)) m_paintBuffers.emplace_back();
  for (QImage& buffer : m_paintBuffers) {
    if (buffer.size() != target->size() || buffer.format() != target->format()) {
      buffer = QImage(target->size(), target->format());
      if (buffer.isNull()) {
        m_paintBuffers.clear();
        return false;
      }
    }
    buffer.setDevicePixelRatio(ratio);
    buffer.setDotsPerMeterX(int(std::lround(logicalDpiX() / 0.0254)));
    buffer.setDotsPerMeterY(int(std::lround(logicalDpiY() / 0.0254)));
    if (buffer.logicalDpiX() != logicalDpiX() || buffer.logicalDpiY() != logicalDpiY()) return false;
  }

  // The painters on the images start as the canvas's does: its state, the
  // move through the view (the world transform stays the zoom alone, as
  // the elements see it), the region to paint as the device's clip. Each
  // band paints the elements meeting it into an image of its own.
  const QSize logical(int(target->width() / ratio), int(target->height() / ratio));
  const QPainter::RenderHints hints = painter->renderHints();
  const QFont font = painter->font();
  const QPen pen = painter->pen();
  const QBrush background = painter->background();
  const Qt::LayoutDirection direction = painter->layoutDirection();
  painter->scale(m_zoomValue, m_zoomValue);
  const QTransform expected = painter->deviceTransform();
  // Every band is clipped to the whole region, as one painter would be: a
  // clip cuts thin lines where they cross it, and lines cut at a band's
  // edge would fall a little apart. What a band paints beyond itself is
  // left in its image.
  const auto onDevice = [&](const QRegion& canvas) {
    const QRegion moved = canvas.translated(offset);
    return ratio != 1.0 ? QTransform::fromScale(ratio, ratio).map(moved) : moved;
  };
  const QRegion deviceRegion = onDevice(region);
  struct Band {
    QRegion region;  // of the canvas
    QRectF area;     // view points, where its elements are
    bool mirrored = false;
  };
  std::vector<Band> parts(static_cast<size_t>(count));
  const int span = columns ? bounds.width() : bounds.height();
  // Bands are kMinPaintBandRows across at least: the span holds a pixel a
  // band, and the cuts are count - 1.
  const std::vector<int> cuts = count > 1 ? CutsByWork(work, span, count) : std::vector<int>();
  for (int i = 0; i < count; ++i) {
    const int from = i == 0 ? 0 : cuts[size_t(i - 1)];
    const int to = i == count - 1 ? span : cuts[size_t(i)];
    const QRect cut = columns ? QRect(bounds.left() + from, bounds.top(), to - from, bounds.height())
                              : QRect(bounds.left(), bounds.top() + from, bounds.width(), to - from);
    Band& band = parts[size_t(i)];
    band.region = count == 1 ? region : region.intersected(cut);
    band.area = count == 1 ? area
                           : QRectF(cut.x() / m_zoomValue, cut.y() / m_zoomValue, cut.width() / m_zoomValue,
                                    cut.height() / m_zoomValue)
                                 .intersected(area);
  }
  std::vector<std::function<void()>> paints;
  for (int i = 0; i < count; ++i) {
    paints.emplace_back([&, i] {
      Band& band = parts[size_t(i)];
      QImage& buffer = m_paintBuffers[size_t(i)];
      // The band starts as the device holds it, so that what is painted
      // over it (edges of fills partly covering a pixel) blends with the
      // same pixels.
      const QRegion bandRegion = onDevice(band.region);
      const int pixelBytes = target->depth() / 8;
      for (const QRect& rect : bandRegion) {
        const QRect inside = rect & target->rect();
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
          std::memcpy(buffer.scanLine(y) + size_t(inside.left()) * size_t(pixelBytes),
                      target->constScanLine(y) + size_t(inside.left()) * size_t(pixelBytes),
                      size_t(inside.width()) * size_t(pixelBytes));
        }
      }
      QPaintEngine* bufferEngine = buffer.paintEngine();
      if (!bufferEngine) return;
      bufferEngine->setSystemClip(deviceRegion);
      {
        QPainter on(&buffer);
        on.setRenderHints(hints);
        on.setFont(font);
        on.setPen(pen);
        on.setBackground(background);
        on.setLayoutDirection(direction);
        on.setViewport(QRect(offset, logical));
        on.setWindow(QRect(QPoint(0, 0), logical));
        on.scale(m_zoomValue, m_zoomValue);
        if (on.deviceTransform() == expected) {
          GraphicsContextScope context(&on);
          drawRect(area, true, band.area);
          band.mirrored = true;
        }
      }
      bufferEngine->setSystemClip(QRegion());
    });
  }
  RunOnPoolThreads(paints);
  painter->resetTransform();
  for (const Band& band : parts) {
    if (!band.mirrored) return false;
  }
  // Copied pixel for pixel, each area of each band's region alone.
  painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform, false);
  painter->setCompositionMode(QPainter::CompositionMode_Source);
  for (int i = 0; i < count; ++i) {
    for (const QRect& rect : parts[size_t(i)].region) {
      const QRectF source(QPointF(rect.topLeft() + offset) * ratio, QSizeF(rect.size()) * ratio);
      painter->drawImage(QRectF(rect), m_paintBuffers[size_t(i)], source);
    }
  }
  return true;
}

int DRDrawView::paintBandCount(const QRectF& area, const QRect& bounds, bool columns, int64_t imageBytes,
                               const CanvasPixels& pixels, std::vector<PaintWork>* work) {
  m_sharedPaint.reset();
  work->clear();
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!m_drawing || !pool) return 1;
  // Each band paints into an image the size of the device.
  const int64_t affordable = kMaxPaintBandBytes / std::max<int64_t>(imageBytes, 1);
  const int rows = columns ? bounds.width() : bounds.height();
  const int bands =
      int(std::min<int64_t>({pool->maxThreadCount(), kMaxPaintBands, rows / kMinPaintBandRows, affordable}));
  if (bands < 2) return 1;
  const DRDrawing& drawing = *m_drawing;
  const DRElementList& elements = drawing.elements();
  auto shared = std::make_unique<SharedPaint>();
  drawing.elementIndex().elementsInRect(area, &shared->candidates);
  // The members of a large group are planned as the drawing's elements are.
  OpenGroupsForPaint(drawing, area, this, shared->candidates, shared->members);
  DropHiddenOnCanvas(drawing, *this, pixels, shared->candidates, &shared->members, &shared->casingAlone);
  const size_t candidates = shared->candidates.size();
  if (candidates < kMinBandedElements) return 1;
  shared->alone.assign(elements.size() + shared->members.size(), false);
  // One walk over the candidates. Elements that do not draw concurrently
  // are marked to be drawn one at a time (no band asks them again: the
  // answer may read what another band writes while drawing them), and are
  // drawn twice where they meet two bands: unless
  // they are few, one thread paints. Laid out here, texts drawn one at a
  // time too keep their layouts from paint to paint. Each element's work
  // lies where it may paint: its pixels, and the same again for what
  // drawing any element costs. A group's finish (its casing, drawn
  // concurrently as any selected element's) is neither prepared nor
  // weighed: asking the group walks all its members. An element whose
  // casing alone is drawn is not prepared either, and weighs what drawing
  // an element costs.
  const QRectF region(bounds);
  work->reserve(candidates);
  size_t serial = 0;
  for (const uint32_t position : shared->candidates) {
    const PaintedAt painted = PaintedAtPosition(drawing, &shared->members, position);
    DRElement* element = painted.element;
    if (!element || painted.casing) continue;
    const bool casingAlone = shared->casingAlone[position];
    if (!casingAlone && !element->drawsConcurrently()) {
      if (++serial * kMaxSerialShare > candidates) {
        work->clear();
        return 1;
      }
      shared->alone[position] = true;
    }
    if (!casingAlone) element->prepareToDrawConcurrently(&shared->kept);
    const QRectF cull = CullingRectAt(painted, this);
    const QRectF pixels = QRectF(cull.topLeft() * m_zoomValue, cull.size() * m_zoomValue).intersected(region);
    if (pixels.isEmpty()) continue;
    const double weight = (casingAlone ? 0 : pixels.width() * pixels.height()) + kElementPaintWork;
    work->push_back(columns ? PaintWork{pixels.left() - region.left(), pixels.right() - region.left(), weight}
                            : PaintWork{pixels.top() - region.top(), pixels.bottom() - region.top(), weight});
  }
  m_sharedPaint = std::move(shared);
  return bands;
}

DRCanvasHost::SharedPaint* DRDrawView::sharedPaint() const {
  return m_sharedPaint.get();
}

bool DRDrawView::hasManyLargeFills(const QRectF& area, double ratio) const {
  if (!m_drawing) return false;
  // The height (points) from which an element's fill covers kLargeFillRows
  // rows of the device.
  const double tall = kLargeFillRows / (m_zoomValue * ratio);
  const DRDrawing& drawing = *m_drawing;
  const DRElementList& elements = drawing.elements();
  // The same area repainted while the drawing reported no change gets the
  // same answer.
  const LargeFillsAnswer now{drawingStamp(), area, tall, false};
  if (m_largeFills && m_largeFills->stamp == now.stamp && m_largeFills->area == now.area &&
      m_largeFills->tall == now.tall)
    return m_largeFills->many;
  std::vector<uint32_t> positions;
  drawing.elementIndex().elementsInRect(area, &positions);
  int count = 0;
  bool many = false;
  for (const uint32_t position : positions) {
    const DRElement* element = elements[position].get();
    if (element && double(element->bounds(false).height) / double(kMeasurePerPoint) >= tall &&
        ++count >= kMinLargeFills) {
      many = true;
      break;
    }
  }
  m_largeFills = now;
  m_largeFills->many = many;
  return many;
}

void DRDrawView::drawRect(const QRectF& dirty, bool onScreen) {
  drawRect(dirty, onScreen, dirty);
}

void DRDrawView::drawRect(const QRectF& dirty, bool onScreen, const QRectF& elementsArea) {
  if (m_shutDown) return;
  QPainter* painter = CurrentQuartzContext();
  if (!painter) return;

  if (onScreen && !m_drawToClip && !m_drawToImage) {
    painter->fillRect(dirty, Qt::white);
    const DREditorPrefs& prefs = EditorPrefs();
    if (prefs.showDrawGrid()) {
      const double spacing = double(prefs.drawGridSpacing()) / double(kMeasurePerPoint);
      DrawGrid(prefs.drawGridKolor(), visibleRect(), dirty, spacing, spacing, m_zoomValue);
    }
    if (m_drawing && m_drawing->showPageBreaks()) drawPageBreaks(dirty);
  }

  if (m_drawing) {
    const DRPaintMode mode =
        m_drawToClip ? DRPaintMode::Clip : (m_drawToImage ? DRPaintMode::Image : DRPaintMode::Screen);
    PaintDrawing(*m_drawing, elementsArea, mode, this, this);
  }
  drawTransientState(onScreen);
}

QSizeF DRDrawView::printablePageSize() const {
  // The printed page in drawing points, exactly as the print view pages it.
  return m_drawing ? PrintablePageSize(m_drawing->printInfo()) : QSizeF();
}

void DRDrawView::drawPageBreaks(const QRectF& dirty) {
  // The breaks fall where the printed pages end, so the same page size as
  // printing; DrawGrid draws nothing for a page without room.
  const QSizeF page = printablePageSize();
  DrawGrid(kPageBreakKolor, visibleRect(), dirty, page.width(), page.height(), m_zoomValue);
}

// ---- Invalidation ---------------------------------------------------------------------------

void DRDrawView::invalidateElement(DRElement* element) {
  if (!element) return;
  // An element is redrawn because it changed: the grid of element areas
  // that hit testing and painting ask files it anew before it is asked
  // again. The element being made is not in the drawing yet.
  if (m_drawing && element != m_newElement.get()) m_drawing->noteElementChanged(element);
  invalidateElementArea(element);
}

void DRDrawView::invalidateElementArea(DRElement* element) {
  if (!element) return;
  // Repainted whole already: its area need not even be measured.
  if (m_wholeViewInvalid) return;
  if (element == m_reshapeElement) {
    setNeedsDisplay();
    return;
  }
  if (m_newElement || m_dragElement) {
    if (EditorPrefs().showDragLines() || element->alwaysRedraw() || m_containsLine) {
      setNeedsDisplay();
      return;
    }
  }
  invalidateRect(cullingRectForElement(element));
}

void DRDrawView::invalidateCasings() {
  if (EditorPrefs().showDragLines() || m_selection.size() > size_t(kMaxSeparateInvalidations)) {
    setNeedsDisplay();
    return;
  }
  for (DRElement* element : m_selection) invalidateElementArea(element);
}

void DRDrawView::setNeedsDisplay() {
  m_wholeViewInvalid = true;
  update();
}

QRectF DRDrawView::pixelRect(const QRectF& viewRect) const {
  return QRectF(viewRect.x() * m_zoomValue, viewRect.y() * m_zoomValue, viewRect.width() * m_zoomValue,
                viewRect.height() * m_zoomValue);
}

void DRDrawView::invalidateRect(const QRectF& rect) {
  const QRectF pixels = pixelRect(rect);
  if (!pixels.isValid() || !std::isfinite(pixels.x()) || !std::isfinite(pixels.y()) || !std::isfinite(pixels.width()) ||
      !std::isfinite(pixels.height()))
    return;
  if (m_wholeViewInvalid) return;
  const QRect aligned = pixels.intersected(QRectF(this->rect())).toAlignedRect();
  if (aligned.isEmpty()) return;
  if (++m_separateInvalidations > kMaxSeparateInvalidations) {
    setNeedsDisplay();
    return;
  }
  update(aligned);
}

QRectF DRDrawView::cullingRectForElement(DRElement* element) const {
  return CullingRectForElement(element);
}

// ---- Frame and scrolling ------------------------------------------------------------------

QScrollArea* DRDrawView::scrollArea() const {
  QWidget* viewport = parentWidget();
  if (!viewport) return nullptr;
  auto* area = qobject_cast<QScrollArea*>(viewport->parentWidget());
  return area && area->viewport() == viewport ? area : nullptr;
}

QRectF DRDrawView::visibleRect() const {
  return visibleRectScrolledTo(-pos());
}

QRectF DRDrawView::visibleRectScrolledTo(QPoint scrolled) const {
  QRectF pixels = rect();
  if (QScrollArea* area = scrollArea()) {
    pixels = QRectF(QRect(scrolled, area->viewport()->size())).intersected(pixels);
  }
  return QRectF(pixels.x() / m_zoomValue, pixels.y() / m_zoomValue, pixels.width() / m_zoomValue,
                pixels.height() / m_zoomValue);
}

void DRDrawView::scrollToPoint(QPointF point) {
  QScrollArea* area = scrollArea();
  if (!area || !std::isfinite(point.x()) || !std::isfinite(point.y())) return;
  auto toPixels = [this](double value) { return int(std::clamp(std::round(value * m_zoomValue), 0.0, kMaxFrameSide)); };
  area->horizontalScrollBar()->setValue(toPixels(point.x()));
  area->verticalScrollBar()->setValue(toPixels(point.y()));
}

QPointF DRDrawView::scrollOrigin() const {
  if (m_pendingScrollOrigin) return *m_pendingScrollOrigin;
  return scrollArea() ? visibleRect().topLeft() : m_scrollOrigin;
}

void DRDrawView::setScrollOrigin(const QPointF& origin) {
  if (!std::isfinite(origin.x()) || !std::isfinite(origin.y())) return;
  m_scrollOrigin = origin;
  QScrollArea* area = scrollArea();
  if (area && !area->viewport()->isVisible()) {
    m_pendingScrollOrigin = origin;
    return;
  }
  m_pendingScrollOrigin.reset();
  setDrawingFrame();
  scrollToPoint(origin);
}

DRDrawView::DrawingStamp DRDrawView::drawingStamp() const {
  if (!m_drawing) return {};
  return {m_drawing, m_drawing->elementListChanges(), m_drawing->elementChanges(), m_drawing->elements().size()};
}

void DRDrawView::fitDrawingFrame(bool viewOnly, bool fromOrigin) {
  if (m_settingFrame) return;
  m_settingFrame = true;
  CSRect extent;
  if (m_drawing) extent = measureDrawingExtent(viewOnly);
  if (m_newElement) extent = UnionCSRect(extent, m_newElement->frame());
  if (m_creatingPolygon) {
    // Reach the pointer, never shrink.
    const CSPoint pointer = ConvertViewPoint(m_currentPolygonPoint.x(), m_currentPolygonPoint.y());
    if (pointer.x > extent.x + extent.width) extent.width = pointer.x - extent.x;
    if (pointer.y > extent.y + extent.height) extent.height = pointer.y - extent.y;
  }
  const QRectF points = ConvertMeasureRect(extent);
  float width = float((points.x() + points.width()) * m_zoomValue + kFrameMargin);
  float height = float((points.y() + points.height()) * m_zoomValue + kFrameMargin);
  if (QScrollArea* area = scrollArea()) {
    const QSize viewport = area->viewport()->size();
    const QPoint scrolled =
        fromOrigin ? QPoint() : QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    width = std::max(width, float(scrolled.x() + viewport.width()));
    height = std::max(height, float(scrolled.y() + viewport.height()));
    // Room to scroll to an origin still to be applied.
    if (m_pendingScrollOrigin) {
      width = std::max(width, float(m_pendingScrollOrigin->x() * m_zoomValue + viewport.width()));
      height = std::max(height, float(m_pendingScrollOrigin->y() * m_zoomValue + viewport.height()));
    }
  }
  const QRectF visible = fromOrigin ? visibleRectScrolledTo(QPoint()) : visibleRect();
  width = std::max(width, float((visible.x() + visible.width()) * m_zoomValue));
  height = std::max(height, float((visible.y() + visible.height()) * m_zoomValue));
  auto side = [](float value) {
    if (!std::isfinite(value)) return int(kMaxFrameSide);
    return int(std::clamp(std::ceil(double(value)), 0.0, kMaxFrameSide));
  };
  const QSize size(side(width), side(height));
  if (size != this->size()) resize(size);
  m_settingFrame = false;
}

// ---- Zoom ---------------------------------------------------------------------------------------

void DRDrawView::setZoomValue(double zoom) {
  // A zoom that is not a positive finite number would make the frame
  // infinite or undefined.
  if (!IsUsableZoom(zoom) || zoom == m_zoomValue) return;
  const QPointF origin = scrollArea() ? visibleRect().topLeft() : QPointF();
  m_zoomValue = zoom;
  // Sized as if scrolled to the top left, so that the frame may shrink,
  // but without moving there on the way (each move of the canvas scrolls
  // the window's pixels, all repainted below). The elements stay where they
  // were: they are measured again only if the drawing reported a change
  // since they last were.
  fitDrawingFrame(true, true);
  scrollToPoint(origin);
  // The field editor shows its text at the canvas's zoom.
  if (m_typingView) placeTypingView();
  setNeedsDisplay();
  resetCursorRects();
}

void DRDrawView::zoomOnPoint(QPointF point, bool zoomOut) {
  const double zoom = NextZoomStep(g_drawZoomValues, g_drawZoomCount, m_zoomValue, zoomOut);
  if (zoom <= 0) return;
  setZoomValue(zoom);
  NotificationCenter::defaultCenter().post(g_zoomChangeNotification, notificationWindow());

  const QRectF visible = visibleRect();
  const float x = std::max(0.0f, std::floor(float(point.x() - visible.width() / 2)));
  const float y = std::max(0.0f, std::floor(float(point.y() - visible.height() / 2)));
  if (x != 0 || y != 0) scrollToPoint(QPointF(x, y));
}

// ---- Inspector --------------------------------------------------------------------------------

void DRDrawView::updateProperties(bool position) {
  NotificationCenter::defaultCenter().post(position ? g_positionChangeNotification : g_rotationNotification,
                                           notificationWindow());
}

void DRDrawView::updatePropertiesDelay(bool position) {
  // A later call replaces the pending one.
  m_propertiesPosition = position;
  m_propertiesTimer->start();
}
