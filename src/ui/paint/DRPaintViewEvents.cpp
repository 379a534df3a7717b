// The painting canvas's mouse and keyboard: the press dispatch between the
// resize handle, the selection, moving it and the paint tools; the drag
// threshold and clamping; autoscroll; cursors per tool and modifier; the
// arrow keys, Escape, Return, Delete and the space bar.

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <array>
#include <cmath>

#include "model/DRDrawing.h"
#include "model/DRPainting.h"
#include "model/DRSettings.h"
#include "model/GraphicHelpers.h"
#include "model/SpecialtyDrawing.h"
#include "platform/NotificationCenter.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/editor/EditorEvents.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/EditorSetup.h"
#include "ui/paint/DRPaintVC.h"
#include "ui/paint/DRPaintView.h"
#include "ui/shell/ShellResources.h"

namespace {

// One line of scrolling by the arrow keys, in points.
constexpr int kLineScroll = 10;
// What a page scroll keeps of the page before, in points.
constexpr double kPageOverlap = 10;

// Uses the loaded cursor when there is one, otherwise the given standard shape.
QCursor CustomCursor(const std::optional<QCursor>& cursor, Qt::CursorShape fallback) {
  return cursor ? *cursor : QCursor(fallback);
}

}  // namespace

// ---- Qt's entry points -------------------------------------------------------------------

void DRPaintView::mousePressEvent(QMouseEvent* event) {
  // All presses go through mouseDown, which does its own click counting.
  mouseDown(event);
}

void DRPaintView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The canvas counts clicks itself: Qt's double-click stands in for the
  // second press.
  mouseDown(event);
}

// A move counts as a drag only while the button that began the tracked sequence is still down;
// other moves update the cursor and a polygon in progress.
void DRPaintView::mouseMoveEvent(QMouseEvent* event) {
  if (m_mouseButton != Qt::NoButton && (event->buttons() & m_mouseButton))
    mouseDragged(event);
  else
    mouseMoved(event);
}

// Releases of other buttons, or with no sequence started, are ignored.
void DRPaintView::mouseReleaseEvent(QMouseEvent* event) {
  if (m_mouseButton == Qt::NoButton || event->button() != m_mouseButton) return;
  mouseUp(event);
}

// The arrow is set back and a zero diameter removes the brush outline, repainting where it was.
void DRPaintView::leaveEvent(QEvent* event) {
  setCursor(Qt::ArrowCursor);
  setBrushOverlay(0, QPointF());
  QWidget::leaveEvent(event);
}

QPointF DRPaintView::mouseLocation(const QMouseEvent* event) const {
  const QPointF point = event->position();
  // Pointer positions are floored to whole points, so later comparisons and pixel lookups use
  // integral coordinates.
  return QPointF(std::floor(float(point.x())), std::floor(float(point.y())));
}

// Returns the bottom-right of the scaled painting offset by the gutter. While a polygon is being
// selected it moves one further, so a vertex can sit on the far edge.
QPointF DRPaintView::farCorner() const {
  const QSizeF scaled = scaledSize();
  QPointF corner(scaled.width() + g_paintGutter, scaled.height() + g_paintGutter);
  if (m_currentTool == kToolSelect && m_selectingPolygon) corner += QPointF(1, 1);
  return corner;
}

bool DRPaintView::isLocked() const {
  const DRDrawing* drawing = m_viewController ? m_viewController->drawing() : nullptr;
  return drawing && drawing->isLocked();
}

// ---- The mouse sequence ------------------------------------------------------------------

void DRPaintView::mouseDown(QMouseEvent* event) {
  const Qt::MouseButton button = event->button();
  // Ignored presses propagate to the parent widget, as Qt does with ignored mouse events.
  if (button != Qt::LeftButton || !m_viewController || !painting()) {
    event->ignore();
    return;
  }
  event->accept();
  // A press while a sequence is still tracked is dropped if that button is still held. Otherwise
  // the missed release is made up for by finishing the old sequence, with no event.
  if (m_mouseButton != Qt::NoButton) {
    if (event->buttons() & m_mouseButton) return;
    mouseUp(nullptr);  // the release of the last sequence never came
  }
  m_mouseButton = button;
  const QPointF global = event->globalPosition();
  const ulong time = event->timestamp();
  const QStyleHints* hints = QGuiApplication::styleHints();
  // `time >= m_lastPressTime` guards the unsigned subtraction against wrapping. Example: presses
  // at 1000 and 1300 with a 400 ms interval and a small move give a click count of 2; a press at
  // 1500 after 1000 starts a new count of 1.
  const bool again = m_clickCount > 0 && time >= m_lastPressTime &&
                     time - m_lastPressTime <= ulong(hints->mouseDoubleClickInterval()) &&
                     (global - m_lastPressPosition).manhattanLength() <= hints->mouseDoubleClickDistance();
  m_clickCount = again ? m_clickCount + 1 : 1;
  m_lastPressTime = time;
  m_lastPressPosition = global;

  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  const QPointF p = mouseLocation(event);
  // The anchor is pushed out of the left and top gutter onto the painting's edge.
  QPointF anchor(std::max(float(p.x()), float(g_paintGutter)), std::max(float(p.y()), float(g_paintGutter)));
  const QPointF far = farCorner();
  m_timerPopCount = 0;
  m_lastChangeTime = 0;
  m_trackType = kTrackNone;
  m_haveDragged = false;
  m_moveOffset = QPointF();
  showSizeStatus();
  m_modifiers = ModifierFlagsForEvent(event);

  // The eyedropper, zoom and bucket tools refuse presses off the painting. Other tools go on with
  // the anchor pulled back inside the far corner.
  auto outside = [&]() {
    if (m_currentTool == kToolEyedropper || m_currentTool == kToolZoom || m_currentTool == kToolBucket) return false;
    anchor = QPointF(std::min(anchor.x(), far.x()), std::min(anchor.y(), far.y()));
    return true;
  };
  if (p.x() < g_paintGutter || p.y() < g_paintGutter) {
    if (!outside()) {
      // An anchor of (-1, -1) with no track type means the press began nothing, so the drags and
      // the release that follow do nothing.
      m_anchorPoint = QPointF(-1, -1);
      return;
    }
  } else if (p.x() >= far.x() || p.y() >= far.y()) {
    // A press past the far corner first drops any floating pixmap; resizing and tools then work on
    // the painting alone.
    dropFloatingPixmap();
    if ((m_cropRect.width() > 0 && m_cropRect.height() > 0) || isLocked()) {
      m_anchorPoint = QPointF(-1, -1);
      return;
    }
    const QRectF handle(far, QSizeF(g_casingEdge, g_casingEdge));
    if (handle.contains(anchor)) {
      // Keeps where within the handle the press fell, so the resize follows the pointer without a
      // jump.
      m_dragOffset = anchor - far;
      m_anchorPoint = anchor;
      m_pressPoint = anchor;
      m_trackType = kTrackResize;
      return;
    }
    if (!outside()) {
      m_anchorPoint = QPointF(-1, -1);
      return;
    }
  }
  m_anchorPoint = anchor;
  m_pressPoint = anchor;

  if (m_currentTool == kToolSelect) {
    // Repeat clicks start no new drag; with the pixelSelector setting at 2, a repeat click ends
    // the polygon in progress.
    if (m_clickCount != 1) {
      if (m_selectingPolygon && DRSettings::sharedInstance().pixelSelector() == 2) {
        m_selectingPolygon = false;
        finishSelectionDrag();
      }
      return;
    }
    // A single press on a draggable selection moves it; anywhere else, the floating pixmap is
    // dropped and a new selection begins.
    if (!m_selectingPolygon && canDragFromViewPoint(p, normalizePoint(p, false))) {
      m_trackType = kTrackMove;
      startMoveDrag(anchor, m_modifiers);
      return;
    }
    dropFloatingPixmap();
    m_trackType = kTrackSelection;
    startSelectionDrag(anchor);
    return;
  }
  // Other tools begin a drag only on the first click of a series.
  if (m_clickCount != 1) return;
  m_trackType = kTrackTool;
  startToolDrag(anchor, m_modifiers);
}

void DRPaintView::mouseDragged(QMouseEvent* event) {
  if (m_trackType == kTrackNone) return;
  QPointF p = mouseLocation(event);
  // Autoscroll and its timer are kept going for every tracked drag, including ones within the
  // threshold.
  m_autoscroll.scrollToward(scrollArea(), p, m_zoomValue);
  m_timerPopCount = 0;
  ensureScrollTimer();
  if (m_trackType != kTrackResize) {
    const QSizeF scaled = scaledSize();
    const double extra = m_trackType == kTrackSelection ? 1 : 0;
    // Outside a resize the point is kept on the painting. A selection may reach one past its far
    // edge, matching farCorner's polygon allowance.
    p.setX(std::clamp(p.x(), g_paintGutter, scaled.width() + g_paintGutter + extra));
    p.setY(std::clamp(p.y(), g_paintGutter, scaled.height() + g_paintGutter + extra));
  }
  if (!m_haveDragged) {
    // Until the pointer has moved more than kDragThreshold from the press, the press stays a
    // click. With a threshold of 3, a move of (2,2), distance 2.83, does nothing.
    if (std::hypot(p.x() - m_pressPoint.x(), p.y() - m_pressPoint.y()) <= kDragThreshold) return;
    m_haveDragged = true;
  }
  switch (m_trackType) {
    case kTrackTool:
      continueToolDrag(p, event->timestamp());
      break;
    case kTrackMove:
      continueMoveDrag(p);
      break;
    case kTrackResize:
      continueResizeDrag(p);
      break;
    case kTrackSelection:
      // With the pixelSelector setting at 2 the selection is built from clicks and mouseMoved, so
      // drags and releases leave it alone.
      if (DRSettings::sharedInstance().pixelSelector() != 2) continueSelectionDrag(p);
      break;
    default:
      break;
  }
}

// The event is unused and may be null, as when mouseDown makes up a missed release.
void DRPaintView::mouseUp(QMouseEvent* event) {
  (void)event;
  switch (m_trackType) {
    case kTrackTool:
      finishToolDrag();
      break;
    case kTrackMove:
      finishMoveDrag();
      break;
    case kTrackResize:
      finishResizeDrag();
      break;
    case kTrackSelection:
      if (DRSettings::sharedInstance().pixelSelector() != 2) finishSelectionDrag();
      break;
    default:
      break;
  }
  // Every sequence ends the same way, whatever its track type: autoscroll stops, tracking resets,
  // and the view repaints.
  stopScrollTimer();
  m_trackType = kTrackNone;
  m_mouseButton = Qt::NoButton;
  update();
}

void DRPaintView::mouseMoved(QMouseEvent* event) {
  const QPointF p = mouseLocation(event);
  // Moves outside the visible part change neither the cursor nor the polygon.
  if (!visibleRect().contains(p)) return;
  resetCursor(p);
  if (m_selectingPolygon && !m_selectionPoints.empty()) {
    const QPointF pixel = normalizePoint(p, false);
    if (pixel == m_selectionPoints.back()) return;
    // The first move after a vertex appends a point under the pointer; later moves, with
    // m_polygonExtended set, drag that last point along.
    if (!m_polygonExtended) {
      m_selectionPoints.push_back(pixel);
      m_polygonExtended = true;
    } else {
      m_selectionPoints.back() = pixel;
    }
    setSelectionRectFromPoints();
  }
}

// ---- Autoscroll ----------------------------------------------------------------------------

void DRPaintView::ensureScrollTimer() {
  // The timer is created only once per drag; stopScrollTimer deletes it and clears the pointer.
  if (m_scrollTimer) return;
  m_scrollTimer = new QTimer(this);
  m_scrollTimer->setInterval(DRAutoscroll::kTimerMs);
  m_timerPopCount = 0;
  connect(m_scrollTimer, &QTimer::timeout, this, &DRPaintView::scrollTimerFired);
  m_scrollTimer->start();
}

void DRPaintView::stopScrollTimer() {
  m_autoscroll.reset();
  if (!m_scrollTimer) return;
  m_scrollTimer->stop();
  // deleteLater defers the deletion to the event loop rather than deleting the timer at once.
  m_scrollTimer->deleteLater();
  m_scrollTimer = nullptr;
}

void DRPaintView::scrollTimerFired() {
  // Acts only every kTimerTicks-th tick, and mouseDragged resets the count, so real moves hold off
  // synthetic ones.
  if (++m_timerPopCount < DRAutoscroll::kTimerTicks) return;
  m_timerPopCount = 0;
  // Only while the pointer rests outside the visible part: the drag goes on
  // there as if the mouse had moved, which scrolls toward it.
  const QPointF global = QCursor::pos();
  const QPointF local = mapFromGlobal(global);
  if (visibleRect().contains(local)) return;
  // A synthetic move with the left button held, fed straight to mouseDragged. Its timestamp is 0.
  QMouseEvent drag(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  drag.setTimestamp(0);
  mouseDragged(&drag);
}

// ---- Cursors ---------------------------------------------------------------------------------

std::optional<QCursor> DRPaintView::brushCursor(bool blur, double* diameter) const {
  DRSettings& settings = DRSettings::sharedInstance();
  int64_t exponent = int64_t(settings.brushSizeExponent());
  // With the control key the preview toggles: exponents below 5 show as 5, all others as 1.
  if (m_toggleBrushCursor) exponent = exponent < 5 ? 5 : 1;
  // Example: exponent 3 at zoom 2 gives diameter 16 and a cursor side of 18.
  const double d = std::exp2(double(exponent)) * m_zoomValue;
  if (diameter) *diameter = d;
  // A brush of one point or less on screen shows a plain crosshair.
  if (d <= 1) return QCursor(Qt::CrossCursor);
  const int side = int(std::ceil(d)) + 2;
  // Returning nullopt signals a brush too large for a cursor; callers draw the outline over the
  // canvas instead.
  if (side > kMaxCursorSide) return std::nullopt;
  // The outline is centred at d/2 + 1, leaving a one-point margin inside the pixmap for the
  // strokes.
  const QPainterPath outline = BezierForBrush(blur ? 1 : settings.brush(), false, d, d / 2 + 1, d / 2 + 1);
  QPixmap image(side, side);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  if (!painter.isActive()) return QCursor(Qt::ArrowCursor);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // A wide white stroke under a thin black one keeps the outline visible on light and dark paint.
  painter.strokePath(outline, QPen(Qt::white, 2));
  painter.strokePath(outline, QPen(Qt::black, 1));
  painter.end();
  // The hotspot is the pixmap's centre, the brush's centre.
  return QCursor(image, side / 2, side / 2);
}

QCursor DRPaintView::cursorForTool(bool* overlay) const {
  if (overlay) *overlay = false;
  const bool locked = isLocked();
  auto brush = [&](bool blur) {
    double diameter = 0;
    std::optional<QCursor> cursor = brushCursor(blur, &diameter);
    if (cursor) return *cursor;
    // Wider than a cursor may be: a crosshair, the outline drawn over the
    // canvas.
    if (overlay) *overlay = true;
    return QCursor(Qt::CrossCursor);
  };
  switch (m_currentTool) {
    case kToolSelect:
      return QCursor(Qt::CrossCursor);
    case kToolEyedropper:
      return CustomCursor(g_eyedropperCursor, Qt::CrossCursor);
    case kToolZoom:
      // When the view is already at the first of g_paintZoomValues, zooming out is impossible and
      // the forbidding cursor shows; zooming in is treated the same way at the last value.
      if (m_zoomOut)
        return m_zoomValue > g_paintZoomValues[0] ? CustomCursor(g_zoomOutCursor, Qt::ArrowCursor)
                                                  : CustomCursor(g_zoomNotCursor, Qt::ForbiddenCursor);
      return m_zoomValue < g_paintZoomValues[g_paintZoomCount - 1] ? CustomCursor(g_zoomInCursor, Qt::ArrowCursor)
                                                                   : CustomCursor(g_zoomNotCursor, Qt::ForbiddenCursor);
    case kToolBrush:
      // With the drawing locked, painting tools show the arrow.
      if (locked) return QCursor(Qt::ArrowCursor);
      if (m_showEyedropperCursor) return CustomCursor(g_eyedropperCursor, Qt::CrossCursor);
      return brush(false);
    case kToolPencil:
      if (locked) return QCursor(Qt::ArrowCursor);
      if (m_showEyedropperCursor) return CustomCursor(g_eyedropperCursor, Qt::CrossCursor);
      return CustomCursor(g_pencilCursor, Qt::CrossCursor);
    case kToolBlur:
      return locked ? QCursor(Qt::ArrowCursor) : brush(true);
    case kToolBucket:
      if (locked) return QCursor(Qt::ArrowCursor);
      if (m_showEyedropperCursor) return CustomCursor(g_eyedropperCursor, Qt::CrossCursor);
      return CustomCursor(g_bucketCursor, Qt::CrossCursor);
    case kToolEraser:
      return locked ? QCursor(Qt::ArrowCursor) : brush(false);
    default:
      return locked ? QCursor(Qt::ArrowCursor) : QCursor(Qt::CrossCursor);
  }
}

// Chooses the cursor and brush overlay for a pointer at point, in view coordinates.
void DRPaintView::resetCursor(QPointF point) {
  if (m_currentTool == kToolSelect) {
    setBrushOverlay(0, point);
    // Over a draggable selection the pointing hand shows, otherwise the crosshair.
    setCursor(canDragFromViewPoint(point, normalizePoint(point, false)) ? Qt::PointingHandCursor : Qt::CrossCursor);
    return;
  }
  // The tool's cursor applies over the visible part of the painting.
  const QRectF area = paintingRect().intersected(visibleRect());
  // Off the visible part of the painting the arrow shows and the overlay is removed.
  if (!area.contains(point)) {
    setBrushOverlay(0, point);
    setCursor(Qt::ArrowCursor);
    return;
  }
  if (m_currentTool == kToolCrop && m_cropRect.width() > 0 && m_cropRect.height() > 0 && !isLocked()) {
    // The crop rectangle's own areas: the open hand inside, resize arrows
    // on the edges' dots.
    const QRectF crop = scaleRect(m_cropRect);
    std::array<QRectF, kGrabDotCount> dots;
    GetGrabDotRects(dots, crop.adjusted(-1, -1, 1, 1));
    for (int i = 0; i < kGrabDotCount; ++i) {
      if (!dots[size_t(i)].contains(point)) continue;
      setBrushOverlay(0, point);
      // Grab dots 1 and 5 get the vertical resize cursor, 3 and 7 the horizontal one, and the
      // others the pointing hand.
      if (i == 1 || i == 5)
        setCursor(Qt::SizeVerCursor);
      else if (i == 3 || i == 7)
        setCursor(Qt::SizeHorCursor);
      else
        setCursor(Qt::PointingHandCursor);
      return;
    }
    if (crop.contains(point)) {
      setBrushOverlay(0, point);
      setCursor(Qt::OpenHandCursor);
      return;
    }
  }
  bool overlay = false;
  setCursor(cursorForTool(&overlay));
  double diameter = 0;
  // brushCursor is asked again only to get the diameter for the overlay.
  if (overlay) brushCursor(m_currentTool == kToolBlur, &diameter);
  setBrushOverlay(overlay ? diameter : 0, point);
}

void DRPaintView::setBrushOverlay(double diameter, QPointF point) {
  auto area = [this]() {
    // The radius adds two points to half the diameter to cover the strokes: diameter 300 gives a
    // 304-point square.
    const double r = m_brushOverlay / 2 + 2;
    return QRectF(m_overlayPoint.x() - r, m_overlayPoint.y() - r, 2 * r, 2 * r).toAlignedRect();
  };
  // The old area is invalidated before the fields change and the new one after, so moving the
  // outline both erases and draws.
  if (m_brushOverlay > 0) update(area());
  m_brushOverlay = diameter;
  m_overlayPoint = point;
  if (m_brushOverlay > 0) update(area());
}

void DRPaintView::drawBrushOverlay(QPainter& painter) {
  if (m_brushOverlay <= 0) return;
  DRSettings& settings = DRSettings::sharedInstance();
  // The blur tool uses brush shape 1, as brushCursor does.
  const int shape = m_currentTool == kToolBlur ? 1 : settings.brush();
  const QPainterPath outline =
      BezierForBrush(shape, false, m_brushOverlay, m_overlayPoint.x(), m_overlayPoint.y());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.strokePath(outline, QPen(Qt::white, 2));
  painter.strokePath(outline, QPen(Qt::black, 1));
  painter.restore();
}

void DRPaintView::flagsChanged(QKeyEvent* event) {
  const uint32_t flags = ModifierFlags(event ? event->modifiers() : Qt::NoModifier);
  const bool option = flags & kOptionKeyMask;
  const bool control = flags & kControlKeyMask;
  switch (m_currentTool) {
    case kToolBrush:
      m_showEyedropperCursor = option;
      // With the brush, the option key takes precedence: the size toggle applies only when control
      // is held without option.
      m_toggleBrushCursor = !option && control;
      break;
    case kToolPencil:
    case kToolBucket:
      m_showEyedropperCursor = option;
      break;
    case kToolBlur:
    case kToolEraser:
      m_toggleBrushCursor = control;
      break;
    case kToolZoom:
      m_zoomOut = option;
      break;
    default:
      break;
  }
  // The cursor is refreshed at the pointer's current position, since a key press comes with no
  // mouse location.
  resetCursor(mapFromGlobal(QCursor::pos()));
}

// ---- Keys ---------------------------------------------------------------------------------------

void DRPaintView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
      // Modifier keys only change the cursor state and then go on to QWidget.
      flagsChanged(event);
      QWidget::keyPressEvent(event);
      return;
    default:
      break;
  }
  // Other keys are consumed with no effect while a mouse drag is being tracked.
  if (m_trackType != kTrackNone) {
    event->accept();
    return;
  }
  // The keypad flag is masked off so keypad arrows and Enter act like the main keys. Any modifier
  // but Shift hands the key to QWidget.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  switch (event->key()) {
    case Qt::Key_Escape:
      cancelOperation();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      insertNewline();
      return;
    case Qt::Key_Left:
      moveBy(-1, 0);
      return;
    case Qt::Key_Right:
      moveBy(1, 0);
      return;
    case Qt::Key_Up:
      moveBy(0, -1);
      return;
    case Qt::Key_Down:
      moveBy(0, 1);
      return;
    case Qt::Key_PageUp:
      scrollPageUp();
      return;
    case Qt::Key_PageDown:
      scrollPageDown();
      return;
    case Qt::Key_Home:
      scrollToBeginningOfDocument();
      return;
    case Qt::Key_End:
      scrollToEndOfDocument();
      return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      if (m_viewController) m_viewController->deleteCommand(this);
      return;
    default:
      break;
  }
  // Other keys that produce text go to insertText, where a leading space toggles the select tool.
  if (!event->text().isEmpty()) {
    insertText(event->text());
    return;
  }
  event->ignore();
  QWidget::keyPressEvent(event);
}

void DRPaintView::keyReleaseEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
      flagsChanged(event);
      break;
    default:
      break;
  }
  QWidget::keyReleaseEvent(event);
}

void DRPaintView::insertText(const QString& text) {
  if (text.startsWith(QLatin1Char(' '))) toggleSelectTool();
}

// Arrow keys first try nudging; when nudgeXBy reports nothing moved, they scroll a line instead.
void DRPaintView::moveBy(int dx, int dy) {
  if (nudgeXBy(dx, dy)) return;
  scrollLine(dx, dy);
}

void DRPaintView::scrollBy(QPointF delta) {
  QScrollArea* area = scrollArea();
  if (!area) return;
  const QRectF visible = visibleRect();
  // The scroll position is kept between 0 and the view's size less the visible size. Example:
  // width 1000, visible width 400 at x 550, and delta +100 give a target of 600, not 650.
  const double maxX = std::max(0.0, std::floor(width() - visible.width()));
  const double maxY = std::max(0.0, std::floor(height() - visible.height()));
  const QPointF target(std::clamp(visible.x() + delta.x(), 0.0, maxX), std::clamp(visible.y() + delta.y(), 0.0, maxY));
  // Nothing is done when the clamped target equals the current position.
  if (target == visible.topLeft()) return;
  scrollToPoint(target);
}

void DRPaintView::scrollLine(int dx, int dy) {
  QScrollArea* area = scrollArea();
  // A line is at least kLineScroll points, or the scroll bar's step if that is larger.
  const int horizontal = area ? std::max(kLineScroll, area->horizontalScrollBar()->singleStep()) : kLineScroll;
  const int vertical = area ? std::max(kLineScroll, area->verticalScrollBar()->singleStep()) : kLineScroll;
  scrollBy(QPointF(dx * horizontal, dy * vertical));
}

void DRPaintView::scrollPageUp() {
  // Scrolls by the visible height less kPageOverlap: 300 visible gives 290, so ten points of the
  // old page stay in view.
  scrollBy(QPointF(0, -std::max(0.0, visibleRect().height() - kPageOverlap)));
}

void DRPaintView::scrollPageDown() {
  scrollBy(QPointF(0, std::max(0.0, visibleRect().height() - kPageOverlap)));
}

void DRPaintView::scrollToBeginningOfDocument() {
  scrollToPoint(QPointF(0, 0));
}

void DRPaintView::scrollToEndOfDocument() {
  scrollToPoint(QPointF(width(), height()));
}

void DRPaintView::cancelOperation() {
  // Escape first removes a crop rectangle, telling listeners the crop is no longer active. Only
  // without a crop does it deselect.
  if (m_cropRect.width() > 0 && m_cropRect.height() > 0) {
    m_cropRect = QRectF();
    update();
    NotificationCenter::defaultCenter().post(g_activateCropNotification, notificationWindow(), {{g_cropKey, false}});
    return;
  }
  selectNone(false);
}

void DRPaintView::insertNewline() {
  // Return applies the crop at integer coordinates, then clears it and posts the same notification
  // as Escape.
  if (m_cropRect.width() > 0 && m_cropRect.height() > 0) {
    if (m_viewController) m_viewController->performCrop(m_cropRect.toRect());
    m_cropRect = QRectF();
    update();
    NotificationCenter::defaultCenter().post(g_activateCropNotification, notificationWindow(), {{g_cropKey, false}});
  }
  // A floating pixmap is also put down, even after a crop in the same key press.
  if (m_floatingPixmap) selectNone(false);
}
