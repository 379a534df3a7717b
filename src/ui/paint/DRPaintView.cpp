/*
 * A zoomable canvas widget for one painting tab. It takes its painting, size and pixmap mode from
 * its DRPaintVC and draws inside a scroll area's viewport. Points map to pixels by scaling with
 * the zoom and offsetting by a gutter, and the widget is sized to the larger of the scaled
 * painting plus margins and the scrolled viewport. The selection is a mask with its rectangle or
 * an all-selected flag. Lifted or pasted pixels float on top until dropFloatingPixmap merges them.
 * Undo records hold copies of the selection and floating pixels, which undoWasPerformed swaps with
 * the live ones so one record serves both undo and redo.
 */
#include "ui/paint/DRPaintView.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "model/DRDrawing.h"
#include "model/DRPainting.h"
#include "model/DRSettings.h"
#include "platform/NotificationCenter.h"
#include "support/GraphicsContext.h"
#include "support/Numbers.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/editor/DRToolbarView.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/paint/DRPaintUndoRecord.h"
#include "ui/paint/DRPaintVC.h"

namespace {

// Qt's largest widget side.
constexpr double kMaxFrameSide = QWIDGETSIZE_MAX;
// The outline's step.
constexpr int kAntIntervalMs = 100;
// Transparent and opaque white, the colours of a hole in the painting.
constexpr Kolor kClearWhiteKolor = 0x00FFFFFF;

// These are the user-info keys of the size change the canvas posts when it is shown, which always
// carries noUndo set to true.
const QString kWidthKey = QStringLiteral("width");
const QString kHeightKey = QStringLiteral("height");
const QString kNoUndoKey = QStringLiteral("noUndo");

}  // namespace

// ---- Life --------------------------------------------------------------------------

DRPaintView::DRPaintView(QWidget* parent) : QWidget(parent) {
  // The widget paints every pixel of its area itself, takes keyboard focus on click or tab, and
  // gets mouse moves even with no button held.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  m_selectionPoints.reserve(100);
  // The timer is the canvas's child, so Qt deletes it together with the canvas. Each tick calls
  // marchTheAnts.
  m_antTimer = new QTimer(this);
  m_antTimer->setInterval(kAntIntervalMs);
  connect(m_antTimer, &QTimer::timeout, this, [this] { marchTheAnts(); });

  NotificationCenter& center = NotificationCenter::defaultCenter();
  // These observers listen to any sender and last as long as the canvas; the destructor removes
  // every observer of this canvas at once.
  center.addObserver(this, g_unitsChangedNotification, nullptr, [this](const CSNotification&) {
    if (isShown()) showSizeStatus();
  });
  center.addObserver(this, g_checkerboardNotification, nullptr, [this](const CSNotification&) {
    // The checkerboard only shows through a painting that has transparency, so other canvases skip
    // the repaint.
    if (m_viewController && m_viewController->hasMask()) update();
  });
  center.addObserver(this, g_redrawPaintNotification, nullptr, [this](const CSNotification&) { redraw(); });
  // The outline animation runs only while the application is active.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
      restartAntsTimer();
    else
      cancelAntsTimer();
  });
  // A change of the pixel-selector setting clears the selection, merging any floating pixels into
  // the painting.
  connect(&DRSettings::sharedInstance(), &DRSettings::pixelSelectorChanged, this, [this] { selectNone(false); });
}

DRPaintView::~DRPaintView() {
  // Observers go first, so that no notification reaches a canvas that is being destroyed.
  NotificationCenter::defaultCenter().removeObserver(this);
  m_antTimer->stop();
}

QObject* DRPaintView::notificationWindow() const {
  // The window controller's window is preferred. Without one, the canvas falls back to its own
  // top-level window.
  if (m_windowController) {
    if (QObject* window = m_windowController->window()) return window;
  }
  return window();
}

QScrollArea* DRPaintView::scrollArea() const {
  // Found only when the parent is exactly the viewport of a QScrollArea that is the grandparent.
  // Any other nesting gives null.
  QWidget* viewport = parentWidget();
  if (!viewport) return nullptr;
  auto* area = qobject_cast<QScrollArea*>(viewport->parentWidget());
  return area && area->viewport() == viewport ? area : nullptr;
}

bool DRPaintView::isShown() const {
  // While a scroll area takes the canvas, its parent is the viewport before
  // the area names it as its widget; a parked canvas has another parent.
  QScrollArea* area = scrollArea();
  return area && (area->widget() == this || area->widget() == nullptr);
}

DRPainting* DRPaintView::painting() const {
  return m_viewController ? m_viewController->painting().get() : nullptr;
}

Kolor DRPaintView::holeKolor() const {
  // Deleting and lifting fill the hole they leave with this colour: transparent white for a
  // painting with alpha, g_whiteKolor otherwise.
  DRPainting* picture = painting();
  return picture && picture->hasAlpha() ? kClearWhiteKolor : g_whiteKolor;
}

bool DRPaintView::event(QEvent* event) {
  // A parent change becomes the will-move and did-move pair. Window activation starts and stops
  // the outline animation.
  switch (event->type()) {
    case QEvent::ParentAboutToChange:
      viewWillMoveToSuperview();
      break;
    case QEvent::ParentChange:
      viewDidMoveToSuperview();
      break;
    case QEvent::WindowActivate:
      restartAntsTimer();
      break;
    case QEvent::WindowDeactivate:
      cancelAntsTimer();
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      // The resize handle shows whether the canvas has the keyboard.
      update();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

bool DRPaintView::eventFilter(QObject* watched, QEvent* event) {
  // A resized viewport refits the canvas, which must always cover the viewport.
  if (event->type() == QEvent::Resize && watched == m_viewport) setPaintingFrame();
  return QWidget::eventFilter(watched, event);
}

void DRPaintView::viewWillMoveToSuperview() {
  // The scroll position is saved before the canvas leaves, so that a later return can scroll back
  // to it; the filter on the old viewport is removed with it.
  if (isShown()) m_scrollOrigin = visibleRect().topLeft();
  if (m_viewport) m_viewport->removeEventFilter(this);
  m_viewport = nullptr;
}

void DRPaintView::viewDidMoveToSuperview() {
  // (-1, -1) stands for no previous drawing point, the same reset that toolChanged does.
  m_previousDrawingPoint = QPointF(-1, -1);
  const bool shown = isShown();
  if (shown) {
    m_viewport = parentWidget();
    m_viewport->installEventFilter(this);
    QObject* window = notificationWindow();
    if (m_toolbarView) {
      m_toolbarView->setSelectedTool(m_currentTool);
      m_toolbarView->update();
    }
    // The tool change is queued for later delivery, while the size change below is posted directly
    // with noUndo.
    NotificationQueue::defaultQueue().enqueue(
        CSNotification{g_toolChangedNotification, window, {{g_toolKey, int(m_currentTool)}}});
    showSizeStatus();
    if (m_viewController) {
      NotificationCenter::defaultCenter().post(g_sizeChangeNotification, window,
                                               {{kWidthKey, NumberWithMeasure(m_viewController->width())},
                                                {kHeightKey, NumberWithMeasure(m_viewController->height())},
                                                {kNoUndoKey, true}});
    }
    // The window's notifications are observed only while the canvas is shown; the else branch
    // stops observing them.
    observeWindow(window);
    setPaintingFrame();
    // The scroll area sizes its range once it holds the canvas.
    const QPointF origin = m_scrollOrigin;
    // The saved origin is scrolled to on a later turn of the event loop, and only if the canvas is
    // still shown by then.
    QTimer::singleShot(0, this, [this, origin] {
      if (isShown()) scrollToPoint(origin);
    });
  } else {
    // Leaving the scroll area drops the selection and merges floating pixels into the painting.
    selectNone(false);
    stopObservingWindow();
  }
  // The controller hears of every move: it gets the notification window when shown and null when
  // not.
  if (m_viewController) m_viewController->viewStatusChanged(shown ? notificationWindow() : nullptr);
}

void DRPaintView::observeWindow(QObject* window) {
  // Any earlier window is dropped first, so observers are never doubled. A null window leaves
  // nothing observed.
  stopObservingWindow();
  if (!window) return;
  m_observedWindow = window;
  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.addObserver(this, g_toolChangedNotification, window,
                     [this](const CSNotification& notification) { toolChanged(notification.userInfo); });
  center.addObserver(this, g_sizeChangeNotification, window, [this](const CSNotification&) { sizeChanged(); });
  center.addObserver(this, g_acceptCropNotification, window,
                     [this](const CSNotification& notification) { cropAccepted(notification.userInfo); });
  // The cursor is chosen on every move, so a new brush or crop mode needs
  // nothing more here.
  center.addObserver(this, g_editMaskNotification, window, [this](const CSNotification&) {
    selectNone(false);
    update();
  });
}

void DRPaintView::stopObservingWindow() {
  if (!m_observedWindow) return;
  NotificationCenter& center = NotificationCenter::defaultCenter();
  // Removes exactly the four names that observeWindow registered for that window.
  for (const QString& name : {g_toolChangedNotification, g_sizeChangeNotification, g_acceptCropNotification,
                              g_editMaskNotification}) {
    center.removeObserver(this, name, m_observedWindow);
  }
  m_observedWindow = nullptr;
}

void DRPaintView::showSizeStatus() {
  if (m_windowController && m_viewController)
    m_windowController->setSizeStatusWidth(m_viewController->width(), m_viewController->height());
}

void DRPaintView::toolChanged(const QVariantMap& userInfo) {
  // Only a shown canvas reacts; a parked canvas keeps its tool and selection.
  if (!isShown()) return;
  setFocus(Qt::OtherFocusReason);
  const DRTool tool = DRToolbarView::toolFromUserInfo(userInfo);
  // kToolNone keeps the current tool but still resets the drawing point, zoom direction and
  // pointer.
  if (tool != kToolNone) m_currentTool = tool;
  m_previousDrawingPoint = QPointF(-1, -1);
  m_zoomOut = false;
  // Alt may have been let go over the palette: the new tool starts without
  // the eyedropper's pointer.
  m_showEyedropperCursor = false;
  // An open crop is abandoned, and the window is told that crop mode is off.
  if (m_cropRect.width() > 0) {
    m_cropRect = QRectF();
    NotificationCenter::defaultCenter().post(g_activateCropNotification, notificationWindow(), {{g_cropKey, false}});
    update();
  }
  // Only the select and zoom tools keep the current selection.
  if (m_currentTool != kToolSelect && m_currentTool != kToolZoom) selectNone(false);
}

void DRPaintView::sizeChanged() {
  if (!isShown()) return;
  setPaintingFrame();
  // An undo's size change comes with the selection the undo brought back.
  if (!m_holdSelection) selectNone(false);
  update();
}

void DRPaintView::cropAccepted(const QVariantMap& userInfo) {
  // The crop is carried out only when the notification's crop flag is true. Either way, the crop
  // rectangle is cleared and crop mode is announced as off.
  if (userInfo.value(g_cropKey).toBool() && m_viewController) m_viewController->performCrop(m_cropRect.toRect());
  m_cropRect = QRectF();
  update();
  NotificationCenter::defaultCenter().post(g_activateCropNotification, notificationWindow(), {{g_cropKey, false}});
}

// ---- Geometry --------------------------------------------------------------------------

QSizeF DRPaintView::paintingSize() const {
  // The controller's sizes are in measure units; dividing by kMeasurePerPoint gives the points
  // that the canvas treats as pixels.
  if (!m_viewController) return QSizeF(0, 0);
  return QSizeF(double(m_viewController->width()) / double(kMeasurePerPoint),
                double(m_viewController->height()) / double(kMeasurePerPoint));
}

QSizeF DRPaintView::scaledSize() const {
  return paintingSize() * m_zoomValue;
}

QPointF DRPaintView::scalePoint(QPointF pixel) const {
  // Example: at zoom 4 with gutter g, pixel (3, 2) maps to (12 + g, 8 + g).
  return QPointF(pixel.x() * m_zoomValue + g_paintGutter, pixel.y() * m_zoomValue + g_paintGutter);
}

QPointF DRPaintView::unscalePoint(QPointF point) const {
  // Coordinates are floored through float before the gutter is subtracted and the zoom divided
  // out. The result can be fractional, and normalizePoint floors it to a pixel.
  const double x = std::floor(float(point.x()));
  const double y = std::floor(float(point.y()));
  return QPointF((x - g_paintGutter) / m_zoomValue, (y - g_paintGutter) / m_zoomValue);
}

QRectF DRPaintView::scaleRect(const QRectF& pixels) const {
  return QRectF(scalePoint(pixels.topLeft()), pixels.size() * m_zoomValue);
}

QRectF DRPaintView::unscaleRect(const QRectF& rect) const {
  return QRectF(unscalePoint(rect.topLeft()), rect.size() / m_zoomValue);
}

QPointF DRPaintView::normalizePoint(QPointF point, bool allowOverhang) const {
  const QPointF pixel = unscalePoint(point);
  const QSizeF size = paintingSize();
  // Example with a side of 100: a value of -3 gives 0, 42.7 gives 42, and 130 gives 101 with
  // overhang or 100 without.
  auto axis = [allowOverhang](double value, double limit) {
    if (value < 0) return 0.0;
    if (value >= limit) return allowOverhang ? limit + 1 : limit;
    return std::floor(value);
  };
  return QPointF(axis(pixel.x(), size.width()), axis(pixel.y(), size.height()));
}

QRectF DRPaintView::visibleRect() const {
  QRectF area = rect();
  // Inside a scroll area the canvas sits at a negative position, so -pos() is the scrolled origin.
  // The viewport's size from there, cut to the widget, is what shows; outside a scroll area the
  // whole widget counts.
  if (QScrollArea* scroll = scrollArea()) area = QRectF(QRect(-pos(), scroll->viewport()->size())).intersected(area);
  return area;
}

void DRPaintView::scrollToPoint(QPointF point) {
  QScrollArea* area = scrollArea();
  // Non-finite points are ignored. Each coordinate is rounded and clamped to 0..QWIDGETSIZE_MAX,
  // and the scroll bars then clamp to their own ranges.
  if (!area || !std::isfinite(point.x()) || !std::isfinite(point.y())) return;
  area->horizontalScrollBar()->setValue(int(std::clamp(std::round(point.x()), 0.0, kMaxFrameSide)));
  area->verticalScrollBar()->setValue(int(std::clamp(std::round(point.y()), 0.0, kMaxFrameSide)));
}

void DRPaintView::ensureSelVisible() {
  QRectF pixels;
  // The region to keep in view is, in order of preference, the floating pixels, the whole
  // painting, or the masked selection. With none of these, or an empty one, nothing scrolls.
  if (m_floatingPixmap)
    pixels = m_floatingRect;
  else if (m_allSelected)
    pixels = QRectF(QPointF(0, 0), paintingSize());
  else if (m_selectionMask)
    pixels = m_selectionRect;
  if (pixels.isEmpty()) return;
  if (const std::optional<QPointF> origin = DRAutoscroll::originToShow(scaleRect(pixels), visibleRect()))
    scrollToPoint(*origin);
}

void DRPaintView::setPaintingFrame() {
  const QSizeF scaled = scaledSize();
  // The frame is the zoomed painting plus the gutter and far margin, grown to reach the scrolled
  // viewport's edge. Sides are ceiled and capped at Qt's maximum, and a non-finite side becomes
  // that maximum.
  float width = float(scaled.width()) + float(g_paintGutter) + float(kFarMargin);
  float height = float(scaled.height()) + float(g_paintGutter) + float(kFarMargin);
  if (QScrollArea* area = scrollArea()) {
    const QSize viewport = area->viewport()->size();
    width = std::max(width, float(area->horizontalScrollBar()->value() + viewport.width()));
    height = std::max(height, float(area->verticalScrollBar()->value() + viewport.height()));
    const QRectF visible = visibleRect();
    width = std::max(width, float(visible.right()));
    height = std::max(height, float(visible.bottom()));
  }
  auto side = [](float value) {
    if (!std::isfinite(value)) return int(kMaxFrameSide);
    return int(std::clamp(std::ceil(double(value)), 0.0, kMaxFrameSide));
  };
  const QSize size(side(width), side(height));
  if (size != this->size()) resize(size);
}

// ---- Zoom --------------------------------------------------------------------------------

void DRPaintView::setZoomValue(double zoom) {
  // Non-finite and non-positive zooms are refused. Zooms above 1 are rounded up, so 2.3 becomes 3,
  // while zooms of 1 or below stay fractional. A new zoom scrolls to the origin and refits the
  // frame.
  if (!std::isfinite(zoom) || zoom <= 0) return;
  if (zoom > 1) zoom = std::ceil(float(zoom));
  if (zoom == m_zoomValue) return;
  m_zoomValue = zoom;
  scrollToPoint(QPointF(0, 0));
  setPaintingFrame();
  update();
}

void DRPaintView::zoomOnPoint(QPointF point, bool zoomOut) {
  const double old = m_zoomValue;
  // NextZoomStep picks the neighbouring value in the zoom table. A non-positive answer means there
  // is no further step, and nothing changes.
  const double zoom = NextZoomStep(g_paintZoomValues, g_paintZoomCount, old, zoomOut);
  if (zoom <= 0) return;
  setZoomValue(zoom);
  NotificationCenter::defaultCenter().post(g_zoomChangeNotification, notificationWindow());
  const QRectF visible = visibleRect();
  // The point is rescaled from the old zoom to the new one and centred. Example: x 200 going from
  // zoom 2 to 4 with a visible width of 300 gives 200 * 4 / 2 - 150 = 250. Negative results clamp
  // to 0, and when both are 0 the origin scroll from setZoomValue stands.
  const float x = std::max(0.0f, std::floor(float(point.x() * m_zoomValue / old - visible.width() / 2)));
  const float y = std::max(0.0f, std::floor(float(point.y() * m_zoomValue / old - visible.height() / 2)));
  if (x != 0 || y != 0) {
    setPaintingFrame();
    scrollToPoint(QPointF(x, y));
  }
}

// ---- Tools -----------------------------------------------------------------------------

void DRPaintView::toggleSelectTool() {
  if (!m_toolbarView) return;
  // Switching to select remembers the tool being left, and switching back restores it; only the
  // palette is told directly.
  if (m_currentTool != kToolSelect) {
    m_previousTool = m_currentTool;
    m_toolbarView->setSelectedTool(kToolSelect);
  } else {
    m_toolbarView->setSelectedTool(m_previousTool);
  }
}

// ---- Floating pixmap -----------------------------------------------------------------

void DRPaintView::setFloatingPixmap(std::unique_ptr<CSPixmap> pixmap) {
  // Any new pixmap, or none, empties the cached image of the floating pixels.
  m_floatingPixmap = std::move(pixmap);
  m_floatingImageCache.clear();
}

// Discards the floating pixels without merging them, and repaints where they were with one pixel
// of slack.
void DRPaintView::normalize() {
  if (!m_floatingPixmap) return;
  const QRectF dirty = scaleRect(m_floatingRect);
  setFloatingPixmap(nullptr);
  update(dirty.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void DRPaintView::addFloatingPixmap(std::unique_ptr<CSPixmap> pixmap) {
  normalize();
  if (!pixmap) return;
  const QSizeF size = pixmap->size();
  setFloatingPixmap(std::move(pixmap));
  // The visible part of the painting in pixel coordinates, cut to the painting's own bounds.
  const QRectF visible = unscaleRect(visibleRect()).intersected(QRectF(QPointF(0, 0), paintingSize()));
  // Centred in the visible part; one larger than that part starts at its
  // origin, so that its top left shows. Never left of or above the painting,
  // never held in at the right or bottom.
  auto origin = [](double start, double room, double side) {
    // Example: visible x 10 and width 100 give 40 for a pixmap 40 wide (10 + 30) and 10 for one
    // 150 wide.
    if (side > room) return double(std::max(0.0f, std::floor(float(start))));
    return double(std::max(0.0f, std::floor(float(start + (room - side) / 2))));
  };
  m_floatingRect = QRectF(origin(visible.x(), visible.width(), size.width()),
                          origin(visible.y(), visible.height(), size.height()), size.width(), size.height());
  update(scaleRect(m_floatingRect).toAlignedRect().adjusted(-1, -1, 1, 1));
  // When the pixels yield a mask, it becomes the selection over the floating rectangle and the
  // outline restarts. The select tool is chosen either way.
  if (std::unique_ptr<CSPixmap> mask = m_floatingPixmap->createMaskPixmap()) {
    m_selectionMask = std::move(mask);
    m_selectionRect = m_floatingRect;
    cancelAntsTimer();
    restartAntsTimer();
  }
  m_currentTool = kToolSelect;
  if (m_toolbarView) m_toolbarView->setSelectedTool(kToolSelect);
}

void DRPaintView::dropFloatingPixmap() {
  // Merges at the floating rectangle's top left in the tab's mode, blending over the painting when
  // the blend setting is on and copying otherwise. Without a painting, the floating pixels are
  // discarded.
  if (!m_floatingPixmap) return;
  if (DRPainting* picture = painting()) {
    picture->setPixmapMode(m_viewController->pixmapMode());
    const PixmapBlendMode blend =
        DRSettings::sharedInstance().blendPixels() ? kPixmapBlendSourceOver : kPixmapBlendCopy;
    picture->mergeWithPixmap(*m_floatingPixmap, m_floatingRect.topLeft(), blend);
  }
  normalize();
  clearImageCache();
}

std::unique_ptr<CSPixmap> DRPaintView::createPixmapFromSelection() {
  DRPainting* picture = painting();
  CSPixmap* map = picture ? picture->pixmap() : nullptr;
  if (!map) return nullptr;
  const PixmapMode mode = m_viewController->pixmapMode();
  picture->setPixmapMode(mode);
  // In mask mode the lifted pixels come through the new mask; in other modes they are a plain copy
  // of the whole pixmap.
  if (m_allSelected) {
    // The whole painting becomes an explicit selection, so that what is
    // lifted can be moved and its hole filled like any other.
    const QSizeF size = map->size();
    std::unique_ptr<CSPixmap> black = CSPixmap::initWithRect(size, g_blackKolor);
    std::unique_ptr<CSPixmap> mask = black ? black->createMaskPixmap() : nullptr;
    if (!mask) return nullptr;
    m_selectionRect = QRectF(QPointF(0, 0), size);
    m_allSelected = false;
    m_selectionMask = std::move(mask);
    if (mode == kPixmapModeMask) return map->createPixmapUsingMask(m_selectionMask.get(), QPointF(0, 0));
    return map->copy();
  }
  // An empty rectangle or a missing mask gives null.
  if (m_selectionRect.isEmpty() || !m_selectionMask) return nullptr;
  return map->createPixmapUsingMask(m_selectionMask.get(), m_selectionRect.topLeft());
}

// ---- Selection ------------------------------------------------------------------------

void DRPaintView::selectAll() {
  // Clearing first merges floating pixels and picks the select tool. All-selected then takes a
  // rectangle over the whole painting.
  selectNone(true);
  m_allSelected = true;
  m_selectionRect = QRectF(QPointF(0, 0), paintingSize());
  restartAntsTimer();
  m_moveOffset = QPointF();
  showSizeStatus();
  update();
}

void DRPaintView::selectNone(bool selectTool) {
  // Floating pixels are merged, not discarded, before the selection is cleared.
  dropFloatingPixmap();
  cancelAntsTimer();
  m_selectionRect = QRectF();
  m_cropRect = QRectF();
  m_selectionPoints.clear();
  m_selectionMask.reset();
  m_polygonExtended = false;
  m_selectingPolygon = false;
  m_allSelected = false;
  update();
  m_moveOffset = QPointF();
  if (m_viewController) showSizeStatus();
  if (selectTool && m_currentTool != kToolSelect) {
    m_previousTool = m_currentTool;
    if (m_toolbarView) m_toolbarView->setSelectedTool(kToolSelect);
  }
}

void DRPaintView::deleteSelection(bool keepFloating) {
  // With floating pixels and keepFloating false, only those pixels go and the painting under them
  // stays. Otherwise the selection is filled with the hole colour.
  if (!keepFloating && m_floatingPixmap) {
    normalize();
    selectNone(false);
    return;
  }
  DRPainting* picture = painting();
  if (!picture) return;
  picture->setPixmapMode(m_viewController->pixmapMode());
  picture->fillWithColor(holeKolor(), m_selectionMask.get(), m_selectionRect.topLeft());
  clearImageCache();
  update();
}

// Moves the floating pixels by dx and dy, lifting the selection into a float first if needed.
// Returns false with no controller, nothing to lift, or a refused entry.
bool DRPaintView::nudgeXBy(double dx, double dy) {
  if (!m_viewController) return false;
  std::unique_ptr<CSPixmap> lifted;
  if (!m_floatingPixmap) {
    lifted = createPixmapFromSelection();
    if (!lifted) return false;
  }
  // The entry is opened before lifted pixels float, so that its undo gives
  // back the selection as it was; floating pixels already there go into it
  // and come back floating.
  if (!m_viewController->isUndoIDCurrent(m_nudgeUndoID)) m_nudgeUndoID = m_viewController->newUndoID();
  if (!m_viewController->setUndoID(m_nudgeUndoID, kUndoMovePixels)) return false;
  if (lifted) {
    setFloatingPixmap(std::move(lifted));
    m_floatingRect = m_selectionRect;
    if (DRPainting* picture = painting()) {
      picture->setPixmapMode(m_viewController->pixmapMode());
      // The lifted area is filled with the hole colour, leaving a hole where the pixels came from.
      picture->fillWithColor(holeKolor(), m_selectionMask.get(), m_selectionRect.topLeft());
    }
    clearImageCache();
  }
  // The area is repainted both before and after the move, with two pixels of slack for the
  // outline.
  update(scaleRect(m_floatingRect).toAlignedRect().adjusted(-2, -2, 2, 2));
  m_floatingRect.translate(dx, dy);
  m_selectionRect.translate(dx, dy);
  m_moveOffset += QPointF(dx, dy);
  // The status shows the offset accumulated since the selection began, converted from points to
  // measure units.
  if (m_windowController) {
    m_windowController->setDeltaStatusX(MeasureFromDouble(m_moveOffset.x() * double(kMeasurePerPoint)),
                                        MeasureFromDouble(m_moveOffset.y() * double(kMeasurePerPoint)));
  }
  update(scaleRect(m_floatingRect).toAlignedRect().adjusted(-2, -2, 2, 2));
  return true;
}

// The record then holds the copies of the mask and floating pixels through raw pointers. A failed
// copy returns false.
bool DRPaintView::storeSelectionState(DRPaintUndoRecord* record) const {
  if (!record) return false;
  record->selectionMask = nullptr;
  record->floatingPixmap = nullptr;
  if (m_selectionMask) {
    std::unique_ptr<CSPixmap> copy = m_selectionMask->copy();
    if (!copy) return false;
    record->selectionMask = copy.release();
  }
  // Pasted or lifted pixels are kept apart from the painting, so that an
  // undo brings them back floating where they were.
  if (m_floatingPixmap) {
    std::unique_ptr<CSPixmap> copy = m_floatingPixmap->copy();
    if (!copy) return false;
    record->floatingPixmap = copy.release();
  }
  record->selectionX = m_selectionRect.x();
  record->selectionY = m_selectionRect.y();
  record->selectionWidth = m_selectionRect.width();
  record->selectionHeight = m_selectionRect.height();
  record->floatingX = m_floatingRect.x();
  record->floatingY = m_floatingRect.y();
  record->floatingWidth = m_floatingRect.width();
  record->floatingHeight = m_floatingRect.height();
  record->allSelected = m_allSelected;
  return true;
}

namespace {

// Exchanges a rectangle with the record's four doubles.
void SwapRect(QRectF* rect, double* x, double* y, double* width, double* height) {
  // Applying the exchange twice restores both sides, which lets one record serve both undo and
  // redo.
  const QRectF live = *rect;
  *rect = QRectF(*x, *y, *width, *height);
  *x = live.x();
  *y = live.y();
  *width = live.width();
  *height = live.height();
}

// Exchanges an owned pixmap with the record's raw one.
void SwapPixmap(std::unique_ptr<CSPixmap>* live, CSPixmap** stored) {
  // Ownership moves both ways: the live pointer adopts the record's pixmap, and the record is
  // handed the live one as a raw pointer.
  CSPixmap* held = live->release();
  live->reset(*stored);
  *stored = held;
}

}  // namespace

// Called with the record of the step just undone or redone. A null record only discards floating
// pixels.
void DRPaintView::undoWasPerformed(DRPaintUndoRecord* record) {
  // An outline or crop under way belongs to the state left behind.
  if (m_floatingPixmap) update(scaleRect(m_floatingRect).toAlignedRect().adjusted(-1, -1, 1, 1));
  cancelAntsTimer();
  m_cropRect = QRectF();
  m_selectionPoints.clear();
  m_polygonExtended = false;
  m_selectingPolygon = false;
  m_moveOffset = QPointF();
  clearImageCache();
  update();
  // The frame is refitted because the step may have changed the painting's size.
  setPaintingFrame();
  if (record) {
    // Selection and floating pixels are exchanged with the record's, so a
    // redo can exchange them back.
    SwapPixmap(&m_selectionMask, &record->selectionMask);
    SwapRect(&m_selectionRect, &record->selectionX, &record->selectionY, &record->selectionWidth,
             &record->selectionHeight);
    std::swap(m_allSelected, record->allSelected);
    SwapPixmap(&m_floatingPixmap, &record->floatingPixmap);
    // The cache belonged to the floating pixels that were just swapped out.
    m_floatingImageCache.clear();
    SwapRect(&m_floatingRect, &record->floatingX, &record->floatingY, &record->floatingWidth,
             &record->floatingHeight);
  } else {
    normalize();
  }
  if (m_viewController) showSizeStatus();
  restartAntsTimer();
}

bool DRPaintView::clickInSelection(QPointF point) const {
  // Everything counts as inside when all is selected. Otherwise the point must fall inside the
  // rectangle and on a visible mask pixel, read relative to the rectangle's top left.
  if (m_allSelected) return true;
  const QPointF pixel = unscalePoint(point);
  if (m_selectionRect.isEmpty() || !m_selectionRect.contains(pixel) || !m_selectionMask) return false;
  return IsVisibleKolor(m_selectionMask->kolorAtPoint(pixel - m_selectionRect.topLeft()));
}

void DRPaintView::getCurrentStyle(DRCopiedStyle* style) const {
  if (!style) return;
  *style = DRCopiedStyle{};
  DRSettings& settings = DRSettings::sharedInstance();
  style->fillKolor = settings.fillKolor();
  style->arrow = settings.arrow();
  style->lineInfo = settings.lineInfo();
}

bool DRPaintView::dirty() const {
  // A canvas without a controller is never dirty.
  return m_viewController && m_viewController->isDirty();
}
