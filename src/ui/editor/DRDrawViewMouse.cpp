// The canvas's mouse tracking: one small state machine (trackType) chosen at
// the mouse-down and fed by every drag and the mouse-up; the move, rubber
// band, rotation, tool and drag-out gestures; the hit test; building
// polygons click by click; and nudging the selection by the keyboard.
// Resizing by grab dots is in DRDrawViewResize.cpp.

#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyleHints>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/DRElementBentLine.h"
#include "model/DRElementLine.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementScribble.h"
#include "model/DRElementText.h"
#include "model/DRModelServices.h"
#include "model/DRSettings.h"
#include "model/GeometryHelpers.h"
#include "model/GraphicHelpers.h"
#include "platform/NotificationCenter.h"
#include "support/CSImage.h"
#include "support/GraphicsHelpers.h"
#include "support/TextDrawing.h"
#include "support/widgets/DragItem.h"
#include "ui/editor/DRActionRouter.h"
#include "ui/editor/DRClipboardServices.h"
#include "ui/editor/DRContentVC.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DREditorPrefs.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorEvents.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/EditorSetup.h"
#include "ui/editor/SelectionRequests.h"

namespace {

// A move or a rubber band starts only beyond this distance from the press.
constexpr float kDeadZone = 3.0f;
// The farthest an align drag reaches for an edge (32 points).
constexpr MeasureUnit kSnapDistance = 406400;
// The cursor rectangles are refreshed this long after a tool drag.
constexpr int kCursorRefreshMs = 100;

// The pasteboard types a drag image is made from, the first present wins.
const char* const kTiffType = "image/tiff";
const char* const kPdfType = "application/pdf";

// The hold interval lives at file scope, so every canvas shares it. holdInterval and
// setHoldInterval read and write it, and startMoveDrag arms the drag-out timer with whatever value
// it holds at the press.
int g_holdInterval = DRDrawView::kHoldIntervalMs;

// Inside in the platform's sense: the far edges are outside.
bool PointInRect(const QPointF& point, const QRectF& rect) {
  // QRectF's right() and bottom() are x + width and y + height. So for a dot at x 10 with width 4,
  // x 13.9 is inside and x 14 is not, and two touching dots never both claim a point.
  return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

// |a - b| without overflow for any two measures.
uint64_t AbsDiff(MeasureUnit a, MeasureUnit b) {
  // Both values are widened before subtracting, and the larger one always comes first. For a
  // negative b such as a = 5, b = -3, the unsigned arithmetic wraps back to exactly 8, where a
  // signed subtraction of extreme measures could overflow.
  return a > b ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a);
}

// Works in double, so the coordinate differences cannot overflow. Callers compare the result
// directly with the polygon tolerance, which is in measure units too.
double MeasureDistance(CSPoint a, CSPoint b) {
  return std::hypot(double(a.x) - double(b.x), double(a.y) - double(b.y));
}

// Takes the unturned frame's top-left, not the turned frame. Move offsets and drag limits are kept
// against this corner.
CSPoint FrameOrigin(const DRElement* element) {
  const CSRect frame = element->frame();
  return CSPoint{frame.x, frame.y};
}

// These three kinds are the ones a double click on a lone selected element opens for reshaping in
// mouseDownOnElement.
bool IsScribbleKind(int32_t type) {
  return type == kElementScribble || type == kElementPolygon || type == kElementBentLine;
}

}  // namespace

// ---- Settings -------------------------------------------------------------------------

int DRDrawView::holdInterval() {
  return g_holdInterval;
}

void DRDrawView::setHoldInterval(int milliseconds) {
  // A negative value restores the class default. Zero is kept, so the drag-out timer fires on the
  // next pass of the event loop.
  g_holdInterval = milliseconds < 0 ? kHoldIntervalMs : milliseconds;
}

bool DRDrawView::isLocked() const {
  // A view with no drawing counts as unlocked.
  return m_drawing && m_drawing->isLocked();
}

QPointF DRDrawView::mouseLocation(const QMouseEvent* event) const {
  return mouseLocation(event->position());
}

// Converts widget pixels to drawing points by dividing by the zoom. For example, at zoom 2 pixel
// (15, 7) becomes (7.5, 3.5), and is floored to (7, 3) unless a shape is being reshaped. Reshape
// keeps the fraction so handles follow the pointer exactly. Flooring means 7.9 also gives 7.
QPointF DRDrawView::mouseLocation(QPointF pixels) const {
  const QPointF point(pixels.x() / m_zoomValue, pixels.y() / m_zoomValue);
  if (m_reshapeElement) return point;
  // Floor, not round: every point inside a pixel column of the zoomed canvas maps to the same
  // whole point.
  return QPointF(std::floor(float(point.x())), std::floor(float(point.y())));
}

// ---- Qt's entry points -------------------------------------------------------------------

void DRDrawView::mousePressEvent(QMouseEvent* event) {
  mouseDown(event);
}

void DRDrawView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The canvas counts clicks itself: Qt's double-click stands in for the
  // second press and is counted once, as a press.
  mouseDown(event);
}

void DRDrawView::mouseMoveEvent(QMouseEvent* event) {
  // Only the button that began the gesture drives it. Motion with that button up, or with only
  // another button held, goes to mouseMoved, which draws the polygon rubber line.
  if (m_mouseButton != Qt::NoButton && (event->buttons() & m_mouseButton))
    mouseDragged(event);
  else
    mouseMoved(event);
}

void DRDrawView::mouseReleaseEvent(QMouseEvent* event) {
  // Releases of any other button are ignored, so a right click during a left drag cannot end the
  // drag.
  if (m_mouseButton == Qt::NoButton || event->button() != m_mouseButton) return;
  mouseUp(event);
}

// ---- The state machine ---------------------------------------------------------------------

void DRDrawView::mouseDown(QMouseEvent* event) {
  const Qt::MouseButton button = event->button();
  // Only left and right presses start gestures; other buttons are ignored so Qt passes them on to
  // the parent widgets.
  if (m_shutDown || (button != Qt::LeftButton && button != Qt::RightButton)) {
    event->ignore();
    return;
  }
  event->accept();
  if (m_mouseButton != Qt::NoButton) {
    // Another button during a gesture changes nothing.
    if (event->buttons() & m_mouseButton) return;
    // The release of the last gesture never came (a drag session took it).
    mouseUp(nullptr);
  }
  m_mouseButton = button;

  // On the screen: a zoom between two clicks moves the canvas under them.
  const QPointF position = event->globalPosition();
  const ulong time = event->timestamp();
  const QStyleHints* hints = QGuiApplication::styleHints();
  // A press continues the click run only with the same button, within the platform's double-click
  // interval and distance. The time >= check keeps the unsigned subtraction from wrapping if
  // timestamps go backwards. For example, a third press 200 ms after the second and 2 px away
  // gives a count of 3.
  const bool again = m_clickCount > 0 && button == m_lastPressButton && time >= m_lastPressTime &&
                     time - m_lastPressTime <= ulong(hints->mouseDoubleClickInterval()) &&
                     (position - m_lastPressPosition).manhattanLength() <= hints->mouseDoubleClickDistance();
  m_clickCount = again ? m_clickCount + 1 : 1;
  m_lastPressTime = time;
  m_lastPressPosition = position;
  m_lastPressButton = button;

  const uint32_t modifiers = ModifierFlagsForEvent(event);
  // Focus is taken on every press except a repeated click while a typing view is open, so the
  // typing view keeps the keyboard for word and line selection.
  if (!hasFocus() && !(m_clickCount > 1 && m_typingView)) setFocus(Qt::MouseFocusReason);

  const QPointF point = mouseLocation(event);
  // The anchor is the reference for the dead zone, the rubber band's fixed corner, and the tool
  // drags' start. Rotation later replaces it with the element's centre.
  m_anchorPoint = point;
  m_timerPopCount = 0;
  m_commandClick = (modifiers & kCommandKeyMask) != 0;

  // While a shape is being reshaped, every press goes to it whatever the tool. The cursor stays
  // hidden until mouseUp calls resetCursorRects.
  if (DRElementScribble* shape = m_reshapeElement) {
    m_trackType = kTrackReshape;
    shape->startReshapeDrag(point, modifiers, this);
    if (!m_cursorHidden) {
      m_cursorHidden = true;
      setCursor(Qt::BlankCursor);
    }
    return;
  }

  if (m_currentTool == kToolSelect) {
    // The hit test also sets m_grabDot, so the branches below read which part of the element was
    // hit.
    DRElement* element = elementUnderPoint(point, false);
    if (!element) {
      m_trackType = kTrackRubberBand;
      startSelectionDrag(point, modifiers);
    } else if (m_grabDot == kGrabDotBody) {
      mouseDownOnElement(event, element, modifiers);
    } else {
      // A grab-dot press narrows the selection to that one element before resizing. The selection
      // is left alone when it already is exactly that element, which avoids a needless
      // selectionDidChange.
      if (m_drawing) m_drawing->setDupOffsetValid(false);
      if (m_selection.size() != 1 || m_selection.front() != element) {
        unselectAll(false);
        addToSelection(element);
        invalidateElementArea(element);
        selectionDidChange();
      }
      m_trackType = kTrackResize;
      m_dragElement = element;
      startResizeDrag(point, modifiers);
    }
    return;
  }

  // With a drawing tool, the first click starts a tool drag. With the text tool on an existing
  // text element in an unlocked drawing, it starts typing in that element instead.
  if (m_clickCount == 1) {
    if (m_currentTool == kToolText && !isLocked()) {
      DRElement* element = elementUnderPoint(point, true);
      if (element && element->elementType() == kElementText) {
        startTyping(dynamic_cast<DRElementText*>(element), event);
        return;
      }
    }
    m_trackType = kTrackTool;
    startToolDrag(point, modifiers);
    return;
  }
  // A double click is sent on to an open typing view. Otherwise it ends any polygon being built,
  // with Option passed to stopPolygon.
  if (m_clickCount == 2) {
    if (m_typingView) {
      forwardToTypingView(event);
      return;
    }
    stopPolygon((modifiers & kOptionKeyMask) != 0);
  }
  // Later clicks of a run start no gesture, so nothing is left to fire a drag-out.
  stopHoldTimer();
  // Each further click of the zoom tool zooms one more step.
  if (m_currentTool == kToolZoom) {
    m_trackType = kTrackTool;
    startToolDrag(point, modifiers);
  }
}

void DRDrawView::mouseDragged(QMouseEvent* event) {
  if (m_shutDown || !event) return;
  // The widget's position is read before autoscrolling. Scrolling moves the canvas inside the
  // scroll area, so before - pos() is how far it moved. For example, a scroll of 20 px down the
  // drawing changes pos().y from 0 to -20, and 20 is added to the event's y.
  const QPoint before = pos();
  // Over another of the application's windows the user aims at that
  // window, not at a part of this drawing out of sight: the view stays.
  if (isOverOtherWindow(event->globalPosition()))
    m_autoscroll.reset();
  else
    m_autoscroll.scrollToward(scrollArea(), event->position(), m_zoomValue);
  m_timerPopCount = 0;
  // Where the pointer is now that the canvas may have scrolled under it.
  const QPointF point = mouseLocation(event->position() + QPointF(before - pos()));
  // Each drag event goes to the handler of the gesture chosen at the press. kTrackNone covers
  // presses that started nothing, such as a tool in a locked drawing.
  switch (m_trackType) {
    case kTrackTool:
      continueToolDrag(point);
      break;
    case kTrackDragOut:
      continueExternalDrag();
      break;
    case kTrackMove:
      continueMoveDrag(point);
      break;
    case kTrackReshape:
      if (m_reshapeElement) {
        m_reshapeElement->continueReshapeDrag(point, this);
        // The drag lines can span the whole view, so the view is redrawn in full rather than by
        // element area.
        if (EditorPrefs().showDragLines()) setNeedsDisplay();
      }
      break;
    case kTrackResize:
      continueResizeDrag(point);
      break;
    case kTrackRotate:
      continueRotateDrag(point);
      break;
    case kTrackRubberBand:
      continueSelectionDrag(point);
      break;
    case kTrackNone:
      break;
  }
}

void DRDrawView::mouseUp(QMouseEvent* event) {
  (void)event;
  // The event is unused, because mouseDown calls this with null when a release was lost to a drag
  // session.
  switch (m_trackType) {
    case kTrackTool:
      finishToolDrag();
      break;
    case kTrackDragOut:
      finishExternalDrag();
      break;
    case kTrackMove:
      finishMoveDrag();
      break;
    case kTrackReshape:
      if (m_reshapeElement) {
        m_reshapeElement->finishReshapeDrag();
        if (EditorPrefs().showDragLines()) setNeedsDisplay();
      }
      break;
    case kTrackResize:
      finishResizeDrag();
      break;
    case kTrackRotate:
      finishRotateDrag();
      break;
    case kTrackRubberBand:
      finishSelectionDrag();
      break;
    case kTrackNone:
      break;
  }
  // The shared cleanup runs after every kind of gesture, including presses that started none.
  finishMouseSequence();
  if (m_cursorHidden) {
    m_cursorHidden = false;
    resetCursorRects();
  }
  // Clearing the button sends the next motion to mouseMoved and lets the next press start fresh.
  m_mouseButton = Qt::NoButton;
  // Every element drops the hit-test bitmap it made for this gesture.
  NotificationCenter::defaultCenter().post(g_doneSelectingNotification, nullptr);
}

// Besides mouseUp, this is also reached straight from continueExternalDrag and from the press that
// places a text insertion point, so a gesture can end before its release arrives.
void DRDrawView::finishMouseSequence() {
  if (m_suppressCasings) {
    m_suppressCasings = false;
    invalidateCasings();
  }
  m_trackType = kTrackNone;
  m_dragElement = nullptr;
  // (-1, -1) marks that there is no drag line to draw.
  m_dragLinePoint = QPointF(-1, -1);
  m_containsLine = false;
  // The scroll timer is kept while a polygon is being built, because its vertices come from
  // separate clicks with the button up in between.
  if (!m_creatingPolygon) stopScrollTimer();
}

// Only polygon building reacts to plain motion. The point is not floored, so the rubber line from
// the last vertex follows the pointer exactly.
void DRDrawView::mouseMoved(QMouseEvent* event) {
  if (!m_creatingPolygon || !event) return;
  const QPointF pixels = event->position();
  const QPointF point(pixels.x() / m_zoomValue, pixels.y() / m_zoomValue);
  if (point == m_currentPolygonPoint) return;
  invalidatePolygonExtension();
  m_currentPolygonPoint = point;
  // The band from the last vertex to the pointer, grown by one on each side, is what the rubber
  // line covers. It is invalidated before and after the change so both the old and the new line
  // are redrawn.
  m_polygonExtension = RectFromPoints(point, m_previousPoint).adjusted(-1, -1, 1, 1);
  invalidatePolygonExtension();
  setDrawingFrame();
  const auto* shape = dynamic_cast<const DRElementScribble*>(m_newElement.get());
  // The cursor shows when a click here would land within the polygon tolerance of the first
  // vertex, which addPointToPolygon then treats as closing the shape.
  const bool closes = shape && !shape->points().empty() &&
                      MeasureDistance(ConvertViewPoint(point.x(), point.y()), shape->points().front()) <
                          double(DRSettings::sharedInstance().polygonTolerance());
  setCursor(closes && g_closeScribbleCursor ? *g_closeScribbleCursor : QCursor(Qt::CrossCursor));
}

void DRDrawView::forwardToTypingView(QMouseEvent* event) {
  if (!m_typingView || !event) return;
  // The event is rebuilt in the typing view's own coordinates from the global position, so it
  // stays right even after the canvas scrolled.
  const QPointF local = m_typingView->mapFromGlobal(event->globalPosition());
  QMouseEvent forwarded(event->type(), local, local, event->globalPosition(), event->button(), event->buttons(),
                        event->modifiers(), event->pointingDevice());
  // The original timestamp is kept so the typing view can count its own clicks, for word and line
  // selection.
  forwarded.setTimestamp(event->timestamp());
  QCoreApplication::sendEvent(m_typingView, &forwarded);
}

// ---- Hit testing and presses on elements ----------------------------------------------------

DRElement* DRDrawView::elementUnderPoint(QPointF point, bool forClick) {
  // m_grabDot is an output of the hit test: it stays kGrabDotBody unless a grab dot was hit.
  m_grabDot = kGrabDotBody;
  if (!m_drawing) return nullptr;
  // Grab dots are tested before bodies, so a dot wins over any element drawn on top of it. Only
  // unrotated selected elements are tested, walking the selection from its end, and never the
  // element being typed in.
  if (!isLocked() && showsGrabDots()) {
    const double dotZoom = ModelServices().zoomForGrabDots(m_zoomValue);
    for (auto it = m_selection.rbegin(); it != m_selection.rend(); ++it) {
      DRElement* element = *it;
      if (!element || element->rotation() != 0 || element == m_typingElement) continue;
      std::array<QRectF, 8> dots;
      // The count is kept within the array, and a negative count tests no dots.
      const int count = std::clamp(element->getGrabDotRects(dots, ConvertMeasureRect(element->frame())), 0, 8);
      for (int i = 0; i < count; ++i) {
        if (!element->isGrabDotActive(i)) continue;
        QRectF dot = dots[size_t(i)];
        // Away from zoom 1, each dot is zoomed, aligned to whole pixels and grown by one on each
        // side, matching how large it is drawn.
        if (dotZoom != 1.0) dot = QRectF(ZoomRect(dot, dotZoom).toAlignedRect()).adjusted(-1, -1, 1, 1);
        if (PointInRect(point, dot)) {
          // With exactly two dots the element's dots are line ends. For example, its second dot
          // reports kGrabDotLineStart + 1, and other elements report the dot index itself.
          m_grabDot = count == 2 ? kGrabDotLineStart + i : i;
          return element;
        }
      }
    }
  }
  m_grabDot = kGrabDotBody;
  // Front to back over the elements whose area may hold the point.
  const DRElementList& elements = m_drawing->elements();
  std::vector<uint32_t> positions;
  // The element index returns only the candidate positions whose areas hold the point. The first
  // candidate whose own shape contains it is the hit.
  m_drawing->elementIndex().elementsAtPoint(point, &positions);
  for (const uint32_t position : positions) {
    DRElement* element = elements[position].get();
    if (element && element->isPointInElement(point, this, forClick)) return element;
  }
  return nullptr;
}

void DRDrawView::mouseDownOnElement(QMouseEvent* event, DRElement* element, uint32_t modifiers) {
  const bool locked = isLocked();
  // Control starts a rotation on any element but a line, unless the drawing is locked.
  const bool rotation = !locked && element->elementType() != kElementLine && (modifiers & kControlKeyMask);
  // Pressing an unselected element replaces the selection, or adds to it with Command. A rotation
  // always replaces it, since it turns one element.
  if (!isElementSelected(element)) {
    if (rotation || !m_commandClick)
      unselectAll(false);
    else if (m_drawing)
      m_drawing->setDupOffsetValid(false);
    addToSelection(element);
    invalidateElementArea(element);
    selectionDidChange();
  } else if (rotation) {
    // Rotating an element that is already selected narrows the selection to that element alone.
    if (m_selection.size() > 1) {
      const std::vector<DRElement*> others = m_selection;
      for (DRElement* other : others) {
        if (other != element) invalidateElementArea(other);
      }
      setSelection({element});
      selectionDidChange();
    }
  } else if (m_commandClick) {
    // Command on a selected element only deselects it. Returning here leaves no gesture, so the
    // drag and the release do nothing.
    removeFromSelection(element);
    invalidateElementArea(element);
    selectionDidChange();
    if (m_drawing) m_drawing->setDupOffsetValid(false);
    return;
  }

  // Casings are hidden for the whole gesture and come back in finishMouseSequence.
  m_suppressCasings = true;
  invalidateCasings();
  m_dragElement = element;
  if (rotation) {
    m_trackType = kTrackRotate;
    startRotateDrag(m_anchorPoint, modifiers);
    return;
  }
  // The press is kept so continueExternalDrag can place the drag image's hot spot under the
  // original press point.
  m_dragEvent.reset(static_cast<QMouseEvent*>(event->clone()));

  // A repeated click on the lone selected element opens its editor instead of moving it: reshaping
  // for the scribble kinds, painting for bitmaps, and typing for text. Repeated clicks on a wider
  // selection do nothing.
  if (m_clickCount != 1) {
    if (m_selection.size() != 1 || m_selection.front() != element) return;
    const int32_t type = element->elementType();
    if (IsScribbleKind(type)) {
      reshapePolygon(true, false);
    } else if (type == kElementBitmap) {
      if (m_windowController) m_windowController->editPaintings();
    } else if (type == kElementText && !locked) {
      auto* text = dynamic_cast<DRElementText*>(element);
      startTyping(text, event);
      if (m_typingView && text && text->rotation() == 0) {
        // The press places the insertion point.
        forwardToTypingView(event);
        // The press that placed the insertion point ends the gesture at once, so the following
        // drags and release do not move the element.
        finishMouseSequence();
      }
    }
    m_dragElement = nullptr;
    return;
  }

  m_trackType = kTrackMove;
  // A locked drawing still tracks a move but with no drag element. Then nothing moves, no drag-out
  // timer runs, and finishMoveDrag leaves the selection as it is.
  if (!locked)
    startMoveDrag(m_anchorPoint, modifiers);
  else
    m_dragElement = nullptr;
}

// The flag is set by the first line found that is neither the element being drawn nor selected.
// The scan stops there.
void DRDrawView::setContainsLine() {
  m_containsLine = false;
  if (!m_drawing) return;
  for (const auto& element : m_drawing->elements()) {
    if (element && element->elementType() == kElementLine && element.get() != m_newElement.get() &&
        !isElementSelected(element.get())) {
      m_containsLine = true;
      return;
    }
  }
}

// ---- Move ------------------------------------------------------------------------------------

void DRDrawView::startMoveDrag(QPointF point, uint32_t modifiers) {
  // Clearing the modifiers means an align drag neither duplicates nor constrains to an axis.
  if ((modifiers & kShiftKeyMask) && (modifiers & kOptionKeyMask)) {
    // Shift with Option snaps to similar elements instead.
    m_alignDrag = true;
    modifiers = 0;
  } else {
    m_alignDrag = false;
    // Option runs the duplicate action on the view controller. The dragged element's position in
    // the selection is taken before the action, and the element at that position afterwards
    // becomes the dragged one. If the selection no longer reaches that far, nothing is dragged.
    if (modifiers & kOptionKeyMask) {
      const auto found = std::find(m_selection.begin(), m_selection.end(), m_dragElement);
      const size_t index = size_t(found - m_selection.begin());
      if (auto* target = dynamic_cast<DRActionTarget*>(m_viewController.data())) {
        if (target->respondsToSelector(QStringLiteral("duplicate:")))
          target->performAction(QStringLiteral("duplicate:"), this);
      }
      if (index >= m_selection.size()) {
        m_dragElement = nullptr;
        return;
      }
      m_dragElement = m_selection[index];
    }
  }
  if (!m_dragElement) return;

  // The offset keeps the pointer at the same spot on the element. For example, a press at (50, 40)
  // on a frame at (30, 30) gives (20, 10), so the pointer at (60, 45) wants the frame at (40, 35).
  m_dragOffset = point - ConvertMeasurePoint(FrameOrigin(m_dragElement));
  m_haveDragged = false;
  m_containsLine = false;
  m_constrainedDrag = (modifiers & kShiftKeyMask) != 0;
  // One undo ID serves the whole drag, so every step joins a single Move entry.
  m_trackUndoID = m_viewController ? m_viewController->newUndoID() : kNoUndoID;

  MeasureUnit minX = std::numeric_limits<MeasureUnit>::max() - 1;
  MeasureUnit minY = minX;
  const DRElement* reference = nullptr;
  for (auto it = m_selection.rbegin(); it != m_selection.rend(); ++it) {
    const DRElement* element = *it;
    if (!element) continue;
    // The last selected element is the reference. An align drag survives only if every other
    // selected element is similar to it.
    if (!reference)
      reference = element;
    else if (m_alignDrag && !element->isSimilarTo(*reference))
      m_alignDrag = false;
    const CSRect turned = element->turnedFrame();
    minX = std::min(minX, turned.x);
    minY = std::min(minY, turned.y);
  }
  // The selection stops where what it draws meets the top or left edge (a
  // turned element by its turned frame); one that already reaches past an
  // edge stops where it is.
  const CSPoint origin = FrameOrigin(m_dragElement);
  // This is the lowest origin the dragged element may take. For example, an origin x of 100 with
  // the selection's leftmost turned edge at 40 gives 60, which lets the selection travel 40 left
  // to reach 0. A leftmost edge at -10 gives 100, so it cannot move left at all.
  m_dragLimit = CSPoint{origin.x - std::max<MeasureUnit>(minX, 0), origin.y - std::max<MeasureUnit>(minY, 0)};

  // The timer is made once and reused. It is restarted at each press with the current hold
  // interval, and any drag event stops it. So the drag-out begins only if the pointer holds still
  // for the whole interval after the press.
  if (!m_dragStartTimer) {
    m_dragStartTimer = new QTimer(this);
    m_dragStartTimer->setSingleShot(true);
    connect(m_dragStartTimer, &QTimer::timeout, this, &DRDrawView::startExternalDrag);
  }
  m_dragStartTimer->stop();
  m_dragStartTimer->setInterval(g_holdInterval);
  m_dragStartTimer->start();
}

void DRDrawView::stopHoldTimer() {
  if (m_dragStartTimer) m_dragStartTimer->stop();
}

void DRDrawView::continueMoveDrag(QPointF point) {
  stopHoldTimer();
  if (!m_dragElement) return;
  if (!m_haveDragged) {
    const float dx = float(point.x() - m_anchorPoint.x()), dy = float(point.y() - m_anchorPoint.y());
    // For example, a movement of (2, 2) is 2.83 and is ignored, while (3, 1) is 3.16 and starts
    // the move.
    if (std::hypot(dx, dy) <= kDeadZone) return;
    m_haveDragged = true;
    // The axis is chosen once, at the first movement.
    if (m_constrainedDrag) m_constrainX = std::fabs(dy) > std::fabs(dx);
  }
  ensureScrollTimer();

  const QPointF wanted = point - m_dragOffset;
  CSPoint target = ConvertViewPoint(wanted.x(), wanted.y());
  // The limit is applied in measure units, before the step is taken.
  target.x = std::max(target.x, m_dragLimit.x);
  target.y = std::max(target.y, m_dragLimit.y);
  const CSPoint origin = FrameOrigin(m_dragElement);
  // The step is measured from where the element is now, not from the press, so each event moves
  // only by what remains.
  CSPoint step{target.x - origin.x, target.y - origin.y};
  if (m_constrainedDrag) {
    if (m_constrainX)
      step.x = 0;
    else
      step.y = 0;
  }
  // Only frames change: the entry keeps the selected elements' places, and
  // the grid of element areas follows them when all moved alike.
  if ((step.x == 0 && step.y == 0) || !openUndoEntry(m_trackUndoID, kUndoActionMove, kUndoMove)) return;

  // alike records the first element's displacement, and uniform turns false when any element moved
  // by a different amount.
  std::optional<CSPoint> alike;
  bool uniform = true;
  auto moveTo = [&](DRElement* element, const CSRect& frame) {
    const CSRect was = element->frame();
    const CSPoint by{frame.x - was.x, frame.y - was.y};
    if (!alike)
      alike = by;
    else if (alike->x != by.x || alike->y != by.y)
      uniform = false;
    invalidateElementArea(element);
    element->setFrame(frame);
    invalidateElementArea(element);
    return by;
  };
  CSPoint applied;
  for (auto it = m_selection.rbegin(); it != m_selection.rend(); ++it) {
    DRElement* element = *it;
    if (!element) continue;
    CSRect frame = element->frame();
    // Each frame is rounded to a whole point on its own. Elements sitting at fractional positions
    // can therefore move by different amounts, which clears uniform.
    frame.x = RoundMeasure(frame.x + step.x, kMeasurePerPoint);
    frame.y = RoundMeasure(frame.y + step.y, kMeasurePerPoint);
    // The walk runs in reverse, so after the loop applied holds the displacement of the front
    // selected element, the one position() measures against.
    applied = moveTo(element, frame);
  }
  std::optional<CSPoint> moved = alike;

  CSPoint snap;
  int32_t horizontal = 0, vertical = 0;
  // Codes from position(): 2 aligns left edges, 3 right edges, 4 top edges and 1 bottom edges.
  // Every selected element is moved to the same edge using its own size, and a right or bottom
  // snap never goes below 0.
  if (m_alignDrag && position(&snap, &horizontal, &vertical)) {
    alike.reset();
    for (auto it = m_selection.rbegin(); it != m_selection.rend(); ++it) {
      DRElement* element = *it;
      if (!element) continue;
      CSRect frame = element->frame();
      if (horizontal == 2)
        frame.x = snap.x;
      else if (horizontal == 3)
        frame.x = std::max<MeasureUnit>(0, snap.x - frame.width);
      if (vertical == 4)
        frame.y = snap.y;
      else if (vertical == 1)
        frame.y = std::max<MeasureUnit>(0, snap.y - frame.height);
      const CSPoint by = moveTo(element, frame);
      // Only the front element's snap displacement is added, matching the element applied already
      // follows.
      if (it + 1 == m_selection.rend()) {
        applied.x += by.x;
        applied.y += by.y;
      }
    }
    // The total is known only when both passes moved every element alike.
    if (moved && alike) moved = CSPoint{moved->x + alike->x, moved->y + alike->y};
  }
  if (m_drawing) {
    // One shared offset lets the element grid shift its areas. Otherwise each moved element's area
    // is re-evaluated.
    if (uniform && moved)
      m_drawing->noteElementsMoved(selectedPositions(), *moved);
    else
      m_drawing->noteElementsChanged(selectedPositions());
  }

  // The next Duplicate repeats the whole move.
  if (m_drawing && m_drawing->isDupOffsetValid()) {
    const CSPoint offset = m_drawing->duplicationOffset();
    m_drawing->setDuplicationOffset(CSPoint{offset.x + applied.x, offset.y + applied.y});
  }
  updateStatusString();
  setDrawingFrame();
  updatePropertiesDelay(true);
}

void DRDrawView::finishMoveDrag() {
  stopHoldTimer();
  m_dragEvent.reset();
  if (!m_dragElement) return;
  // The moves redrew what they moved; the casings come back when the
  // gesture ends. Only the drag lines span the view.
  if (EditorPrefs().showDragLines()) setNeedsDisplay();
  // A click without a drag on an element of a larger selection selects it alone, unless Command
  // was held.
  if (!m_haveDragged && !m_commandClick) {
    // A click on one element of a selection selects it alone.
    const std::vector<DRElement*> others = m_selection;
    for (DRElement* other : others) {
      if (other != m_dragElement) invalidateElementArea(other);
    }
    setSelection({m_dragElement});
    selectionDidChange();
  }
}

bool DRDrawView::position(CSPoint* target, int32_t* horizontalCode, int32_t* verticalCode) const {
  // The maximum value marks an axis where no edge was found.
  constexpr MeasureUnit kNone = std::numeric_limits<MeasureUnit>::max();
  *target = CSPoint{kNone, kNone};
  *horizontalCode = 0;
  *verticalCode = 0;
  // Every edge is measured from the front selected element's frame. Candidates are unselected
  // elements similar to it.
  if (!m_drawing || m_selection.empty() || !m_selection.front()) return false;
  const DRElement* first = m_selection.front();
  const CSRect f = first->frame();
  uint64_t bestX = uint64_t(kNone - 1), bestY = uint64_t(kNone - 1);
  const DRElementList& elements = m_drawing->elements();
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    const DRElement* element = it->get();
    if (!element || isElementSelected(element) || !first->isSimilarTo(*element)) continue;
    const CSRect e = element->frame();
    // A candidate's reach is its own width or height, capped at the snap distance. So an element
    // 10 points wide attracts edges only within 10 points.
    const uint64_t limitX = uint64_t(std::clamp<MeasureUnit>(e.width, 0, kSnapDistance));
    const uint64_t limitY = uint64_t(std::clamp<MeasureUnit>(e.height, 0, kSnapDistance));
    auto consider = [](uint64_t d, uint64_t limit, uint64_t* best, MeasureUnit edge, int32_t code, MeasureUnit* at,
                       int32_t* codeOut) {
      // Strict less-than keeps the earlier candidate on a tie. Left and right edges compete for
      // the same best x, so at most one horizontal code results. For example, left edges 5 apart
      // and right edges 3 apart give code 3.
      if (d < *best && d <= limit) {
        *at = edge;
        *codeOut = code;
        *best = d;
      }
    };
    consider(AbsDiff(f.x, e.x), limitX, &bestX, e.x, 2, &target->x, horizontalCode);
    consider(AbsDiff(f.x + f.width, e.x + e.width), limitX, &bestX, e.x + e.width, 3, &target->x, horizontalCode);
    consider(AbsDiff(f.y, e.y), limitY, &bestY, e.y, 4, &target->y, verticalCode);
    consider(AbsDiff(f.y + f.height, e.y + e.height), limitY, &bestY, e.y + e.height, 1, &target->y, verticalCode);
  }
  // True when at least one axis found an edge.
  return target->x != kNone || target->y != kNone;
}

// ---- Drag out to other applications ------------------------------------------------------------

void DRDrawView::startExternalDrag() {
  stopHoldTimer();
  // Without the clipboard code nothing could be written to the drag.
  if (!m_selection.empty() && m_trackType == kTrackMove && ClipboardServices().canTransferElements())
    m_trackType = kTrackDragOut;
}

void DRDrawView::continueExternalDrag() {
  if (!m_dragEvent) return;
  std::unique_ptr<QMimeData> pasteboard = ClipboardServices().dragPasteboard();
  // Without a pasteboard, the gesture carries on as an ordinary move.
  if (!pasteboard) {
    m_trackType = kTrackMove;
    return;
  }
  // The selection is written to the pasteboard first, and the drag image is built from what was
  // written: TIFF data, or PDF data when there is no TIFF.
  ClipboardServices().CopyElements(this, pasteboard.get());
  QByteArray data = pasteboard->data(QString::fromLatin1(kTiffType));
  if (data.isEmpty()) data = pasteboard->data(QString::fromLatin1(kPdfType));
  CSImage image = data.isEmpty() ? CSImage() : CSImage::initWithData(data);
  const QSizeF size = image.isNull() ? QSizeF() : image.size();
  if (image.isNull() || size.isEmpty() || !ReplaceImageWithDragImage(&image)) {
    // No picture to drag: the gesture goes on as a move.
    m_trackType = kTrackMove;
    return;
  }

  // The image is centred on the selection's extent in drawing points, with its corner floored to a
  // whole point.
  const QRectF bounds = ConvertMeasureRect(selectionExtent(true, false));
  const QPointF origin(std::floor(bounds.center().x() - size.width() / 2),
                       std::floor(bounds.center().y() - size.height() / 2));
  // The pixel frame is the image's place on screen at the current zoom.
  const QRectF pixelFrame(origin * m_zoomValue, size * m_zoomValue);
  setNeedsDisplay();
  // The pasteboard stays reachable through m_dragPasteboard only while the session runs.
  m_dragPasteboard = pasteboard.get();
  CSDragItem item = CreateDragItem(this, std::move(pasteboard), image, pixelFrame, m_zoomValue);
  // The hot spot is the press point inside the image frame. It is rescaled when the item's image
  // has a different pixel size: a frame 100 px wide, an image 200 px wide and a press 30 px in
  // give 60.
  QPointF hotSpot = m_dragEvent->position() - pixelFrame.topLeft();
  if (!item.image.isNull() && pixelFrame.width() > 0 && pixelFrame.height() > 0)
    hotSpot = QPointF(hotSpot.x() * item.image.width() / pixelFrame.width(),
                      hotSpot.y() * item.image.height() / pixelFrame.height());
  QDrag* drag = item.createDrag(this, hotSpot.toPoint());
  // exec runs a nested event loop, so the drag may already be gone when it returns. The guard
  // avoids touching it then.
  const QPointer<QDrag> guard(drag);
  runDragSession(drag);
  if (guard) guard->deleteLater();
  m_dragPasteboard = nullptr;
  // The session swallows the release, so the gesture ends here. The next press then finds the
  // button still recorded and runs mouseUp with null.
  finishExternalDrag();
  finishMouseSequence();
}

void DRDrawView::runDragSession(QDrag* drag) {
  // Blocks until the drop or the cancel. Copy is offered as the default action.
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void DRDrawView::finishExternalDrag() {
  m_dragEvent.reset();
}

// ---- Rubber band ------------------------------------------------------------------------------

void DRDrawView::startSelectionDrag(QPointF point, uint32_t modifiers) {
  (void)point;
  m_haveDragged = false;
  normalize(true);
  // Without Command the band replaces the selection. With Command each element's current state is
  // recorded first, so the band toggles it.
  if (!(modifiers & kCommandKeyMask)) {
    m_extendSelection = false;
    unselectAll(true);
  } else {
    m_extendSelection = true;
    if (m_drawing) {
      for (const auto& element : m_drawing->elements()) {
        if (element) element->setPreviouslySelected(isElementSelected(element.get()));
      }
    }
  }
}

void DRDrawView::continueSelectionDrag(QPointF point) {
  if (!m_haveDragged) {
    const float dx = float(point.x() - m_anchorPoint.x()), dy = float(point.y() - m_anchorPoint.y());
    // The band follows the same dead zone as the move, so a plain click on empty space only
    // deselects.
    if (std::hypot(dx, dy) <= kDeadZone) return;
    m_haveDragged = true;
  }
  ensureScrollTimer();
  const QRectF band = RectFromPoints(point, m_anchorPoint);
  // An unchanged band needs no work, which saves a walk over all elements.
  if (band == m_highlightRect) return;
  if (m_drawing) {
    const DRElementList& elements = m_drawing->elements();
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
      DRElement* element = it->get();
      if (!element) continue;
      bool wanted = element->intersectsWithRect(band, this);
      // When extending, being inside the band flips the recorded state: a previously selected
      // element inside the band comes out unselected.
      if (m_extendSelection && element->wasPreviouslySelected()) wanted = !wanted;
      // Only elements whose state actually changes are touched and redrawn.
      if (wanted == isElementSelected(element)) continue;
      if (wanted)
        addToSelection(element);
      else
        removeFromSelection(element);
      invalidateElementArea(element);
    }
  }
  // The old and new bands are both invalidated, grown by 2 to cover the band's outline.
  invalidateRect(m_highlightRect.adjusted(-2, -2, 2, 2));
  m_highlightRect = band;
  invalidateRect(m_highlightRect.adjusted(-2, -2, 2, 2));
}

void DRDrawView::finishSelectionDrag() {
  invalidateRect(m_highlightRect.adjusted(-2, -2, 2, 2));
  m_highlightRect = QRectF();
  // Observers hear about the band's selection once, at the end, rather than on each step.
  selectionDidChange();
}

// ---- Tool drags --------------------------------------------------------------------------------

void DRDrawView::startToolDrag(QPointF point, uint32_t modifiers) {
  switch (m_currentTool) {
    case kToolEyedropper: {
      unselectAll(true);
      // Without Command, the eyedropper picks up the colour under the point, passing whether
      // Option and Control are down.
      if (!(modifiers & kCommandKeyMask)) {
        PickupColor(m_drawing, (modifiers & kOptionKeyMask) != 0, (modifiers & kControlKeyMask) != 0, point);
        return;
      }
      // Command applies the current colours to the element instead.
      DRElement* element = elementUnderPoint(point, true);
      if (!element) {
        QApplication::beep();
        return;
      }
      setSelection({element});
      DRSettings& settings = DRSettings::sharedInstance();
      QObject* window = notificationWindow();
      const int32_t type = element->elementType();
      // Lines, bent lines and text, or with Option any element that can draw lines, take the
      // current line colour. One entry sets both the text colour and the line colour.
      const bool lineRule = type == kElementBentLine || type == kElementLine || type == kElementText ||
                            ((modifiers & kOptionKeyMask) && element->canDrawLines());
      if (lineRule) {
        if (const DRValueEntry entry = openUndoEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoLineColor)) {
          const Kolor kolor = settings.lineInfo().kolor();
          ChangeSelectionColor(window, entry, QStringLiteral("textInfo.textKolor"), QString(), kSwatchTextColor, kolor);
          ChangeSelectionColor(window, entry, QStringLiteral("lineInfo.kolor"), QString(), kSwatchLine, kolor);
        }
      } else if (const DRValueEntry entry =
                     element->answersFillKolor()
                         ? openUndoEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoFillColor)
                         : DRValueEntry()) {
        ChangeSelectionObject(window, entry, QStringLiteral("gradient"), QString(), QVariant());
        ChangeSelectionColor(window, entry, QStringLiteral("fillKolor"), QString(), kSwatchFill, settings.fillKolor());
      } else {
        setSelection({});
        QApplication::beep();
      }
      selectionDidChange();
      return;
    }
    case kToolZoom:
      zoomOnPoint(point, (modifiers & kOptionKeyMask) != 0);
      return;
    case kToolText:
    case kToolLine:
    case kToolCurvedLine:
    case kToolRectangle:
    case kToolRoundRect:
    case kToolEllipse:
    case kToolArc:
    case kToolRegularPoly:
    case kToolScribble:
      // A locked drawing creates nothing. With the gesture set to none, the following drags are
      // ignored.
      if (isLocked()) {
        m_trackType = kTrackNone;
        return;
      }
      // Starting any other shape leaves polygon building.
      m_creatingPolygon = false;
      startNewElement(point, modifiers);
      setContainsLine();
      return;
    case kToolPolygon:
      if (isLocked()) {
        m_trackType = kTrackNone;
        return;
      }
      // The first click creates the polygon. Later clicks add vertices while m_creatingPolygon
      // holds, across separate presses, until a double click ends it.
      if (!m_creatingPolygon) {
        m_polygonExtension = QRectF();
        m_currentPolygonPoint = point;
        m_previousPoint = point;
        m_creatingPolygon = true;
        ensureScrollTimer();
        startNewElement(point, modifiers);
        if (!m_newElement) {
          // The entry was refused: there is no polygon to build.
          m_creatingPolygon = false;
          stopScrollTimer();
        }
        setContainsLine();
      } else {
        // The frame is refreshed only when the vertex was accepted, that is, far enough from the
        // previous one.
        if (addPointToPolygon(point)) {
          if (const auto* shape = dynamic_cast<const DRElementScribble*>(m_newElement.get()))
            updateNewElementFrame(true, shape->polygonRect());
        }
        invalidatePolygonExtension();
        m_polygonExtension = QRectF();
        m_currentPolygonPoint = point;
        m_previousPoint = point;
      }
      return;
    default:
      m_trackType = kTrackNone;
      return;
  }
}

void DRDrawView::startNewElement(QPointF point, uint32_t modifiers) {
  // An open reshape or typing session is ended first. Otherwise the duplication offset is dropped,
  // since a new element breaks the run of duplicates.
  if (m_reshapeElement || m_typingView)
    normalize(true);
  else if (m_drawing)
    m_drawing->setDupOffsetValid(false);
  unselectAll(true);
  // The undo entry is opened before the element exists. If the tool makes no element, the entry is
  // popped again so no empty Add remains.
  m_newElementEntry = openListEntry(CSUndoManager::kFreshUndoID, kUndoActionAddRemove, kUndoAddObject);
  if (!m_newElementEntry) return;
  m_newElement = DRElement::elementWithTool(m_currentTool);
  m_newElementResumed = false;
  m_newTextWidth = 0;
  if (!m_newElement) {
    if (m_viewController) m_viewController->undoManager().popUndo();
    return;
  }
  DRElement* element = m_newElement.get();
  // Option reverses the tool setting for this one element.
  if (modifiers & kOptionKeyMask) element->setConstrained(!element->isConstrained());
  const CSPoint start = ConvertViewPoint(point.x(), point.y());
  const int32_t type = element->elementType();
  // Polygons and scribbles start with a vertex at the press, text is marked brand new and takes
  // its line height from the current font, and lines start and end at the press.
  if (type == kElementPolygon || type == kElementScribble) {
    if (auto* shape = dynamic_cast<DRElementScribble*>(element)) shape->points().push_back(start);
  } else if (auto* text = dynamic_cast<DRElementText*>(element)) {
    text->setBrandNew(true);
    m_textHeight = LineHeightForFont(DRSettings::sharedInstance().textInfo().fontValue());
  } else if (auto* line = dynamic_cast<DRElementLine*>(element)) {
    line->setStartPoint(start);
    line->setEndPoint(start);
  }
}

void DRDrawView::continueToolDrag(QPointF point) {
  DRElement* element = m_newElement.get();
  // Polygons ignore drags; they are built from clicks.
  if (!element || element->elementType() == kElementPolygon) return;
  // Shapes cannot be dragged past the left edge, nor past the top except for text. Text's height
  // is fixed at one line below the anchor instead.
  point.setX(std::max(point.x(), 0.0));
  bool constrained = false;
  if (element->elementType() == kElementText) {
    // The box is one line high.
    point.setY(m_anchorPoint.y() + m_textHeight);
    ensureScrollTimer();
  } else {
    point.setY(std::max(point.y(), 0.0));
    constrained = element->isConstrained();
    ensureScrollTimer();
    // A bent line is tried before the scribble case, and is given the rectangle from the anchor to
    // the pointer, from which it makes its own points.
    if (auto* bent = dynamic_cast<DRElementBentLine*>(element)) {
      const CSRect rect = newRectForPoint(point, constrained);
      const CSRect frame = bent->setNewPointsForRect(rect, ConvertViewPoint(m_anchorPoint.x(), m_anchorPoint.y()));
      updateNewElementFrame(true, frame);
      return;
    }
    if (auto* scribble = dynamic_cast<DRElementScribble*>(element)) {
      const QPointF vertex = IntegralPoint(point, float(m_zoomValue));
      // Each drag adds a vertex to a scribble, but only one beyond the polygon tolerance from the
      // last.
      if (!addPointToPolygon(vertex)) return;
      m_dragLinePoint = vertex;
      updateNewElementFrame(true, scribble->polygonRect());
      return;
    }
    if (auto* line = dynamic_cast<DRElementLine*>(element)) {
      const QPointF end = constrained ? ConstrainLine(point, m_anchorPoint, QRectF(), float(m_zoomValue)) : point;
      const CSPoint endPoint = ConvertViewPoint(end.x(), end.y());
      // An unchanged end point skips the redraw.
      if (endPoint == line->endPoint()) return;
      invalidateElement(line);
      line->setEndPoint(endPoint);
      m_dragLinePoint = ConvertMeasurePoint(endPoint);
      updateNewElementFrame(true, RectFromPointsMU(line->startPoint(), endPoint));
      return;
    }
  }

  CSRect frame;
  // By default the anchor is one corner. With drawing from the centre, the anchor is the middle:
  // anchor (50, 50) and pointer (60, 45) give (40, 45, 20, 10). Constrained, the larger offset 10
  // is used on both axes, giving (40, 40, 20, 20).
  if (!DRSettings::sharedInstance().drawFromCenter()) {
    frame = newRectForPoint(point, constrained);
  } else {
    // The press is the centre.
    if (constrained) {
      const float d =
          std::max(std::fabs(float(point.x() - m_anchorPoint.x())), std::fabs(float(point.y() - m_anchorPoint.y())));
      point = m_anchorPoint + QPointF(d, d);
    }
    m_dragLinePoint = point;
    const double dx = std::fabs(point.x() - m_anchorPoint.x()), dy = std::fabs(point.y() - m_anchorPoint.y());
    frame = ConvertViewRect(integralRect(QRectF(m_anchorPoint.x() - dx, m_anchorPoint.y() - dy, 2 * dx, 2 * dy)));
  }
  // Not forced, so an unchanged frame skips the redraw.
  updateNewElementFrame(false, frame);
}

void DRDrawView::finishToolDrag() {
  // A polygon is not installed at the release, because it goes on taking clicks.
  if (DRElement* element = m_newElement.get(); element && element->elementType() != kElementPolygon) {
    invalidateElement(element);
    installNewElement();
  }
  // The cursor rectangles are refreshed a little later rather than at once.
  QTimer::singleShot(kCursorRefreshMs, this, [this] { resetCursorRects(); });
  // With the preference set, the tool returns to select, but not while a polygon or a typing
  // session is still open.
  if (!m_creatingPolygon && !m_typingView && EditorPrefs().resetTool()) forceSelectTool();
}

void DRDrawView::updateNewElementFrame(bool force, CSRect frame) {
  DRElement* element = m_newElement.get();
  if (!element) return;
  if (element->elementType() == kElementText) {
    // Text frames always take the height of one line, converted to measure units. The width is
    // kept in m_newTextWidth.
    frame.height = MeasureFromDouble(m_textHeight * double(kMeasurePerPoint));
    m_newTextWidth = frame.width;
  }
  // A forced update redraws even when the frame is unchanged, since a new vertex can leave the
  // frame as it was.
  if (!force && frame == element->frame()) return;
  invalidateElement(element);
  element->setFrame(frame);
  invalidateElement(element);
  setDrawingFrame();
  if (!m_windowController) return;
  // The status shows a line's two ends, or the frame's position and size for everything else.
  if (const auto* line = dynamic_cast<const DRElementLine*>(element))
    m_windowController->setLineStatusFrom(line->startPoint(), line->endPoint());
  else
    m_windowController->setPositionStatusX(frame.x, frame.y, frame.width, frame.height);
}

CSRect DRDrawView::newRectForPoint(QPointF point, bool constrained) {
  // For example, anchor (10, 10) and pointer (4, 18) give dx -6 and dy 8. The side is 8, the
  // corner becomes (2, 18), and the rect is (2, 10, 8, 8).
  if (constrained) {
    // A square on the larger offset, towards the pointer on each axis.
    const double dx = point.x() - m_anchorPoint.x(), dy = point.y() - m_anchorPoint.y();
    const double side = std::max(std::fabs(dx), std::fabs(dy));
    point = m_anchorPoint + QPointF(dx < 0 ? -side : side, dy < 0 ? -side : side);
  }
  m_dragLinePoint = point;
  return ConvertViewRect(integralRect(RectFromPoints(point, m_anchorPoint)));
}

bool DRDrawView::addPointToPolygon(QPointF point) {
  auto* shape = dynamic_cast<DRElementScribble*>(m_newElement.get());
  if (!shape) return false;
  const CSPoint vertex = ConvertViewPoint(point.x(), point.y());
  const double tolerance = double(DRSettings::sharedInstance().polygonTolerance());
  std::vector<CSPoint>& points = shape->points();
  // A vertex within the tolerance of the last one is refused, and false tells the caller the frame
  // needs no update.
  if (!points.empty() && MeasureDistance(vertex, points.back()) < tolerance) return false;
  points.push_back(vertex);
  // The shape is closed whenever the newest vertex lies within the tolerance of the first. A later
  // vertex farther away opens it again.
  const bool closed = MeasureDistance(vertex, points.front()) < tolerance;
  shape->setClosed(closed);
  setCursor(closed && g_closeScribbleCursor ? *g_closeScribbleCursor : QCursor(Qt::CrossCursor));
  if (auto* polygon = dynamic_cast<DRElementPolygon*>(shape)) polygon->addControlPoint();
  return true;
}

// ---- Rotation -----------------------------------------------------------------------------------

void DRDrawView::startRotateDrag(QPointF point, uint32_t modifiers) {
  DRElement* element = m_dragElement;
  if (!element) return;
  m_containsLine = false;
  m_haveDragged = false;
  m_constrainedDrag = (modifiers & kShiftKeyMask) != 0;
  // The rotation is stored as degrees times kMeasurePerPoint. Whole degrees are brought into 0 to
  // 359, so -90 becomes 270.
  const int64_t degrees = element->rotation() / kMeasurePerPoint;
  m_effectiveAngle = uint32_t(((degrees % 360) + 360) % 360);
  element->setSuppressCasing(true);
  invalidateElement(element);
  m_trackUndoID = m_viewController ? m_viewController->newUndoID() : kNoUndoID;
  // From here the anchor is the frame's centre, the pivot of the rotation. The press point starts
  // the chain of previous points.
  m_anchorPoint = ConvertMeasureRect(element->frame()).center();
  m_previousPoint = point;
}

void DRDrawView::continueRotateDrag(QPointF point) {
  DRElement* element = m_dragElement;
  if (!element || point == m_previousPoint) return;
  const QRectF frame = ConvertMeasureRect(element->frame());
  // Half the frame's diagonal is passed to RotationForPoint as the radius.
  const double radius = std::hypot(frame.width(), frame.height()) / 2;
  const int delta = RotationForPoint(point, m_previousPoint, m_anchorPoint, radius);
  m_previousPoint = point;
  if (delta == 0) return;
  const DRValueEntry entry = openUndoEntry(m_trackUndoID, kUndoActionTurn, kUndoRotate);
  if (!entry) return;
  // Adding 720 keeps the sum non-negative, since delta % 360 is at least -359. For example, 10
  // with a delta of -30 gives (−30 + 720 + 10) % 360 = 340.
  m_effectiveAngle = uint32_t((int64_t(delta % 360) + 720 + int64_t(m_effectiveAngle)) % 360);
  int64_t angle = m_effectiveAngle;
  if (m_constrainedDrag) {
    // To the nearest multiple of 45: remainders up to 22 go down.
    const int64_t remainder = angle % 45;
    angle = (remainder <= 22 ? angle - remainder : angle - remainder + 45) % 360;
  }
  // Applied to the selection, which the press narrowed to this element.
  ChangeSelectionMeasure(notificationWindow(), entry, QStringLiteral("rotation"), QString(), kSwatchNone,
                         angle * kMeasurePerPoint);
  updatePropertiesDelay(false);
}

void DRDrawView::finishRotateDrag() {
  if (!m_dragElement) return;
  m_dragElement->setSuppressCasing(false);
  invalidateElement(m_dragElement);
}

// ---- Nudging ---------------------------------------------------------------------------------------

bool DRDrawView::nudgeXBy(double dx, double dy) {
  if (m_selection.empty()) return false;
  // The keyboard step is converted to measure units once, and every selected element moves by
  // exactly that step, without the per-element rounding of mouse moves.
  const CSPoint step = ConvertViewPoint(dx, dy);
  MeasureUnit minX = std::numeric_limits<MeasureUnit>::max(), minY = minX;
  for (const DRElement* element : m_selection) {
    if (!element) continue;
    const CSRect turned = element->turnedFrame();
    minX = std::min(minX, turned.x);
    minY = std::min(minY, turned.y);
  }
  // Never across the top or left edge by what the selection draws (a
  // turned element by its turned frame): swallowed, so the key does not
  // scroll either. A selection already past an edge moves anywhere but
  // further past it.
  if (minX + step.x < std::min<MeasureUnit>(minX, 0) || minY + step.y < std::min<MeasureUnit>(minY, 0)) return true;
  if (!m_viewController) return false;
  // Nudges share one undo ID for as long as it is still current, so a single Undo reverts the
  // whole run.
  if (!m_viewController->isUndoIDCurrent(m_moveUndoID)) m_moveUndoID = m_viewController->newUndoID();
  if (!openUndoEntry(m_moveUndoID, kUndoActionMove, kUndoMove)) return false;
  // A valid duplication offset grows by the nudge, so the next Duplicate repeats it.
  if (m_drawing && m_drawing->isDupOffsetValid()) {
    const CSPoint offset = m_drawing->duplicationOffset();
    m_drawing->setDuplicationOffset(CSPoint{offset.x + step.x, offset.y + step.y});
  }
  for (auto it = m_selection.rbegin(); it != m_selection.rend(); ++it) {
    DRElement* element = *it;
    if (!element) continue;
    invalidateElementArea(element);
    CSRect frame = element->frame();
    frame.x += step.x;
    frame.y += step.y;
    element->setFrame(frame);
    invalidateElementArea(element);
  }
  // The grid of element areas follows the moved elements.
  if (m_drawing) m_drawing->noteElementsMoved(selectedPositions(), step);
  setDrawingFrame();
  updateStatusString();
  // Not selectionDidChange: that would end the run of nudges.
  NotificationCenter::defaultCenter().post(g_selectionChangeNotification, notificationWindow());
  return true;
}
