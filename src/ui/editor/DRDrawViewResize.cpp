// Resizing one element by a grab dot: a frame dot moves a corner or a side
// while the opposite one stays (or, for an element that resizes from its
// centre, grows the frame about the centre); a line's end dot moves that
// end. Option reverses the element's own constraint for the drag.

#include <QSizeF>
#include <algorithm>
#include <cmath>
#include <optional>

#include "model/DRElement.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementLine.h"
#include "model/DRPainting.h"
#include "model/GeometryHelpers.h"
#include "ui/editor/DRContentVC.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorEvents.h"

namespace {

// A distance in single precision, never below 0.
double Max0(double value) {
  const float f = float(value);
  return f > 0 ? double(f) : 0.0;
}

// Original height over original width; 0 when either is missing.
double OriginalRatio(const DRElement* element) {
  double width = double(element->originalSize().x), height = double(element->originalSize().y);
  // A bitmap with a painting takes the painting's size instead of its own original size.
  if (const auto* bitmap = dynamic_cast<const DRElementBitmap*>(element)) {
    if (const DRPainting* painting = bitmap->painting().get()) {
      width = painting->originalSize().width();
      height = painting->originalSize().height();
    }
  }
  // The negated tests also catch NaN. For example, 200 wide and 100 high gives 0.5.
  if (!(width > 0) || !(height > 0)) return 0;
  const double ratio = height / width;
  return std::isfinite(ratio) ? ratio : 0;
}

// The corner of the rectangle that a corner dot drags, through which the
// guide lines run; none for a side dot.
std::optional<QPointF> DraggedCorner(int grabDot, const QRectF& rect) {
  // Dots run clockwise from the top left: 0, 2, 4 and 6 are the corners, and 1 (top), 3 (right), 5
  // (bottom) and 7 (left) are the sides.
  switch (grabDot) {
    case 0:
      // A NaN also gives 0, since the comparison fails; any positive result is rounded to single
      // precision first.
      return rect.topLeft();
    case 2:
      return rect.topRight();
    case 4:
      return rect.bottomRight();
    case 6:
      return rect.bottomLeft();
    default:
      return std::nullopt;
  }
}

}  // namespace

// Records the fixed anchor and the pointer's offset from the dragged point. continueResizeDrag
// then works on the dot's own position rather than on the pointer. m_dragElement and m_grabDot
// must already be set.
void DRDrawView::startResizeDrag(QPointF point, uint32_t modifiers) {
  DRElement* element = m_dragElement;
  if (!element) return;
  element->setSuppressCasing(true);
  element->setResizing(true);
  invalidateElement(element);
  m_dragLinePoint = point;
  // One undo id serves every step of the drag, so each openUndoEntry call during it uses this id.
  m_trackUndoID = m_viewController ? m_viewController->newUndoID() : kNoUndoID;
  // Option reverses the element's own setting for this drag.
  m_constrainedDrag = ((modifiers & kOptionKeyMask) != 0) != element->isConstrained();

  if (m_grabDot == kGrabDotLineStart || m_grabDot == kGrabDotLineEnd) {
    auto* line = dynamic_cast<DRElementLine*>(element);
    // An end dot on an element that is not a line ends the drag at once.
    if (!line) {
      m_trackType = kTrackNone;
      return;
    }
    line->setUnderConstruction(true);
    const bool start = m_grabDot == kGrabDotLineStart;
    const QPointF moving = ConvertMeasurePoint(start ? line->startPoint() : line->endPoint());
    m_anchorPoint = ConvertMeasurePoint(start ? line->endPoint() : line->startPoint());
    // With the pointer at (105,52) and the moving end at (100,50), the offset is (5,2). Every
    // later position is shifted back by it.
    m_dragOffset = point - moving;
  } else {
    const QRectF f = ConvertMeasureRect(element->frame());
    const double x = f.x(), y = f.y(), w = f.width(), h = f.height();
    QPointF anchor(x, y);
    QPointF offset;
    // The anchor is the opposite corner or side. A side dot gets an offset only along the axis it
    // moves. Dots 3, 4 and 5 keep the default anchor, the top-left corner.
    switch (m_grabDot) {
      case 0:
        anchor = QPointF(x + w, y + h);
        offset = QPointF(point.x() - x, point.y() - y);
        break;
      case 1:
        anchor = QPointF(x, y + std::floor(h));
        offset = QPointF(0, point.y() - y);
        break;
      case 2:
        anchor = QPointF(x, y + h);
        offset = QPointF(point.x() - (x + w), point.y() - y);
        break;
      case 3:
        offset = QPointF(point.x() - (x + std::floor(w)), 0);
        break;
      case 4:
        offset = QPointF(point.x() - (x + w), point.y() - (y + h));
        break;
      case 5:
        offset = QPointF(0, point.y() - (y + std::floor(h)));
        break;
      case 6:
        anchor = QPointF(x + w, y);
        offset = QPointF(point.x() - x, point.y() - (y + h));
        break;
      case 7:
        anchor = QPointF(x + std::floor(w), y);
        offset = QPointF(point.x() - x, 0);
        break;
      default:
        break;
    }
    // An element that resizes from its centre always anchors at the frame's centre, whichever dot
    // is held.
    if (element->resizeFromCenter()) anchor = QPointF(x + w / 2, y + h / 2);
    m_anchorPoint = anchor;
    m_dragOffset = offset;
  }
  // This is the dot's own position, from which the guide lines are drawn.
  m_dragLinePoint = point - m_dragOffset;
  setContainsLine();
}

void DRDrawView::continueResizeDrag(QPointF point) {
  DRElement* element = m_dragElement;
  if (!element) return;
  ensureScrollTimer();
  // The dragged point is the pointer minus the offset from startResizeDrag, clamped at 0 on each
  // axis.
  const QPointF p(std::max(0.0, point.x() - m_dragOffset.x()), std::max(0.0, point.y() - m_dragOffset.y()));

  if (m_grabDot == kGrabDotLineStart || m_grabDot == kGrabDotLineEnd) {
    auto* line = dynamic_cast<DRElementLine*>(element);
    if (!line) return;
    // A constrained drag is constrained relative to the fixed other end; otherwise the point is
    // snapped to whole units at the current zoom.
    const QPointF end = m_constrainedDrag ? ConstrainLine(p, m_anchorPoint, QRectF(), float(m_zoomValue))
                                          : IntegralPoint(p, float(m_zoomValue));
    const CSPoint moved = ConvertViewPoint(end.x(), end.y());
    const bool start = m_grabDot == kGrabDotLineStart;
    // A move that leaves the end where it was returns before an undo entry is opened.
    if (moved == (start ? line->startPoint() : line->endPoint())) return;
    const std::vector<DRElement*> resized{element};
    // The drag's undo id is reused. If no entry can be opened, the step is dropped.
    if (!openUndoEntry(m_trackUndoID, kUndoActionChange, kUndoSize, &resized)) return;
    // The old area is invalidated before the change and the new one after it, below.
    invalidateElement(line);
    if (start)
      line->setStartPoint(moved);
    else
      line->setEndPoint(moved);
    // The line's frame is rebuilt from both ends, so it follows the moved end.
    line->setFrame(RectFromPointsMU(line->startPoint(), line->endPoint()));
    m_dragLinePoint = ConvertMeasurePoint(moved);
  } else {
    // Only a constrained drag on an element bound to its original size keeps that aspect ratio.
    // Any other constrained drag is squared by newResizeRect.
    const QRectF rect =
        m_constrainedDrag && element->constrainToOriginalSize() ? constrainAspectRatio(p) : newResizeRect(p);
    const CSRect frame = ConvertViewRect(rect);
    // Never a collapsed element, never one beyond the top or left edge.
    if (frame.x < 0 || frame.y < 0 || frame.width <= 0 || frame.height <= 0 || frame == element->frame()) return;
    const std::vector<DRElement*> resized{element};
    if (!openUndoEntry(m_trackUndoID, kUndoActionChange, kUndoSize, &resized)) return;
    invalidateElement(element);
    element->setFrame(frame);
  }
  invalidateElement(element);
  updateStatusString();
  setDrawingFrame();
  updatePropertiesDelay(true);
}

void DRDrawView::finishResizeDrag() {
  DRElement* element = m_dragElement;
  if (!element) return;
  // Only an end-dot drag set the line under construction, so only that case clears it.
  if (m_grabDot == kGrabDotLineStart || m_grabDot == kGrabDotLineEnd) element->setUnderConstruction(false);
  element->setSuppressCasing(false);
  element->setResizing(false);
  invalidateElement(element);
}

QRectF DRDrawView::newResizeRect(QPointF p) {
  DRElement* element = m_dragElement;
  // A dot outside 0 to 7 gives an empty rectangle. The rectangle starts from the current frame, so
  // edges the dot does not move stay put.
  if (!element || m_grabDot < 0 || m_grabDot > 7) return QRectF();
  const QRectF f = ConvertMeasureRect(element->frame());
  double x = f.x(), y = f.y(), w = f.width(), h = f.height();
  const QPointF a = m_anchorPoint;
  const bool k = m_constrainedDrag;
  // This is set to the raw point first, then replaced by the dragged corner below for corner dots.
  m_dragLinePoint = p;

  if (!element->resizeFromCenter()) {
    switch (m_grabDot) {
      // Unconstrained, an anchor at (100,80) with p at (40,30) gives x 40, y 30, w 60, h 50.
      // Constrained, s is 60, giving a 60-by-60 square at (40,20).
      case 0:
        if (!k) {
          x = p.x();
          y = p.y();
          w = Max0(a.x() - p.x());
          h = Max0(a.y() - p.y());
        } else {
          const double s = Max0(a.x() - p.x());
          x = a.x() - s;
          y = a.y() - s;
          w = h = s;
        }
        break;
      case 1:
        y = p.y();
        h = Max0(a.y() - p.y());
        // A constrained side drag squares the element with the moved length, keeping the other
        // origin coordinate.
        if (k) w = h;
        break;
      case 2:
        if (!k) {
          y = p.y();
          w = Max0(p.x() - a.x());
          h = Max0(a.y() - p.y());
        } else {
          const double s = Max0(p.x() - a.x());
          y = a.y() - s;
          w = h = s;
        }
        break;
      case 3:
        w = Max0(p.x() - a.x());
        if (k) h = w;
        break;
      case 4:
        if (!k) {
          w = Max0(p.x() - a.x());
          h = Max0(p.y() - a.y());
        } else {
          // The constrained bottom-right corner is sized by the horizontal distance alone.
          w = h = Max0(p.x() - a.x());
        }
        break;
      case 5:
        h = Max0(p.y() - a.y());
        if (k) w = h;
        break;
      case 6:
        if (!k) {
          x = p.x();
          w = Max0(a.x() - p.x());
          h = Max0(p.y() - a.y());
        } else {
          // Only this corner takes the larger of the two distances.
          const double s = Max0(std::max(a.x() - p.x(), p.y() - a.y()));
          x = a.x() - s;
          w = h = s;
        }
        break;
      case 7:
        x = p.x();
        w = Max0(a.x() - p.x());
        if (k) h = w;
        break;
      default:
        break;
    }
  } else {
    // dx and dy are half-sizes about the centre anchor. For example, centre (50,50), dot 0 and p
    // at (20,35) give dx 30, dy 15 and the rectangle (20,35,60,30).
    double dx = 0, dy = 0;
    switch (m_grabDot) {
      case 0:
        dx = std::fabs(a.x() - p.x());
        dy = k ? dx : a.y() - p.y();  // keeps its sign: below the centre it is refused
        break;
      case 2:
        dx = std::fabs(p.x() - a.x());
        dy = k ? dx : a.y() - p.y();
        break;
      case 4:
      case 6:
        dx = std::fabs(p.x() - a.x());
        dy = k ? dx : std::fabs(p.y() - a.y());
        break;
      // A side dot changes only its own axis, unless constrained, in which case both axes take
      // twice the same distance.
      case 1:
      case 5:
        dy = std::fabs(p.y() - a.y());
        y = a.y() - dy;
        h = 2 * dy;
        if (k) {
          x = a.x() - dy;
          w = 2 * dy;
        }
        break;
      case 3:
      case 7:
        dx = std::fabs(p.x() - a.x());
        x = a.x() - dx;
        w = 2 * dx;
        if (k) {
          y = a.y() - dx;
          h = 2 * dx;
        }
        break;
      default:
        break;
    }
    // All four corners share this last step.
    if (m_grabDot == 0 || m_grabDot == 2 || m_grabDot == 4 || m_grabDot == 6) {
      x = a.x() - dx;
      y = a.y() - dy;
      w = 2 * dx;
      h = 2 * dy;
    }
  }

  const QRectF result(x, y, w, h);
  // The guide lines go through the dragged corner of the unsnapped rectangle.
  if (const auto corner = DraggedCorner(m_grabDot, result)) m_dragLinePoint = *corner;
  return integralRect(result);
}

QRectF DRDrawView::constrainAspectRatio(QPointF p) {
  DRElement* element = m_dragElement;
  if (!element || m_grabDot < 0 || m_grabDot > 7) return QRectF();
  // The ratio is height over width, positive and finite whenever it is not 0, so the divisions by
  // r below are defined.
  const double r = OriginalRatio(element);
  // Without proportions to keep, the plain constrained rectangle.
  if (r == 0) return newResizeRect(p);
  const QRectF f = ConvertMeasureRect(element->frame());
  double x = f.x(), y = f.y(), w = f.width(), h = f.height();
  const QPointF a = m_anchorPoint;
  const bool centre = element->resizeFromCenter();
  m_dragLinePoint = p;
  // From the centre, crossing the anchor mirrors the rectangle. From a side or corner, crossing it
  // clamps the length to 0.
  auto length = [centre](double signedLength) { return centre ? std::fabs(signedLength) : Max0(signedLength); };

  switch (m_grabDot) {
    case 0:
    case 2: {
      // Width drives the height here. With r 0.5, dot 2, anchor (10,100) and p.x 70: d is 60, w is
      // 60, h is 30 and y is 70, so the bottom edge stays on the anchor.
      const double d = length(m_grabDot == 0 ? a.x() - p.x() : p.x() - a.x());
      if (centre) {
        w = 2 * d;
        h = 2 * r * d;
        x = a.x() - d;
        y = a.y() - r * d;
      } else {
        w = d;
        h = r * d;
        if (m_grabDot == 0) x = a.x() - d;
        y = a.y() - r * d;
      }
      break;
    }
    case 3:
    case 4:
    case 6:
    case 7: {
      const bool left = m_grabDot == 6 || m_grabDot == 7;
      // Dots 3 and 4 keep the frame's top-left corner. Dots 6 and 7 move x left of the anchor by
      // d.
      const double d = length(left ? a.x() - p.x() : p.x() - a.x());
      if (centre) {
        w = 2 * d;
        h = r * w;
        x = a.x() - d;
        y = a.y() - r * d;
      } else {
        w = d;
        h = r * w;
        if (m_grabDot == 6) x = a.x() - d;
        if (m_grabDot == 7) x = p.x();
      }
      break;
    }
    case 1:
    case 5: {
      // Height drives the width, so with r 0.5 a height of 40 gives a width of 80.
      const double d = length(m_grabDot == 1 ? a.y() - p.y() : p.y() - a.y());
      if (centre) {
        h = 2 * d;
        w = 2 * d / r;
        x = a.x() - d / r;
        y = a.y() - d;
      } else {
        h = d;
        w = d / r;
        if (m_grabDot == 1) y = p.y();
      }
      break;
    }
    default:
      break;
  }

  if (const auto corner = DraggedCorner(m_grabDot, QRectF(x, y, w, h))) m_dragLinePoint = *corner;
  return integralRect(QRectF(x, y, w, h));
}

// At zoom above 1 the rectangle is snapped to whole device pixels of the rounded zoom. At zoom 1
// or below it is snapped to whole units.
QRectF DRDrawView::integralRect(const QRectF& rect) const {
  float scale = 1.0f;
  QRectF r = rect;
  if (m_zoomValue > 1.0) {
    // Whole device pixels: at zoom 3 thirds of a point.
    scale = std::floor(float(m_zoomValue) + 0.5f);
    r = QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale);
  }
  // The origin is floored, and the size is the ceiling of the far edge minus that origin. So x
  // 10.4 with width 5.2 gives x 10 and width ceil(5.6) = 6.
  const float x = std::floor(float(r.x())), y = std::floor(float(r.y()));
  const float width = std::ceil(float(r.x() + r.width() - x));
  // An input square stays square by reusing the width.
  const float height = r.width() == r.height() ? width : std::ceil(float(r.y() + r.height() - y));
  QRectF result(x, y, width, height);
  if (m_zoomValue > 1.0)
    result = QRectF(result.x() / scale, result.y() / scale, result.width() / scale, result.height() / scale);
  return result;
}
