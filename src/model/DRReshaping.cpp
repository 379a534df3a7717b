// Reshape mode of the scribble family, the element's side: finding the
// handle under the pointer, dragging vertices, inserting and deleting them,
// and drawing the handles. The canvas owns the mode, its undo entry and its
// notifications; the element is under construction throughout, so its
// points are absolute canvas measures.

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/DRElementHostingView.h"
#include "model/DRElementScribble.h"
#include "model/SpecialtyDrawing.h"
#include "support/CSAttributedString.h"
#include "support/Fonts.h"
#include "support/GraphicsContext.h"
#include "support/GraphicsHelpers.h"
#include "support/TextDrawing.h"

// When true, drawReshapePointsForRect writes each vertex's index beside its handle.
bool g_showReshapeIndexes = false;

namespace {

// A handle is hit inside its square grown by this much (points).
constexpr double kHandleSlop = 1.0;
// Insertion on a straight segment: this close to its line (points).
constexpr float kSegmentSlop = 3.0f;

}  // namespace

// Falls back to 1.0 when there is no view, no zoom, or a zoom that is not a positive finite
// number, so callers that divide by it never divide by zero or get NaN.
double DRElementScribble::ZoomOf(const DRElementHostingView* view) {
  if (!view) return 1.0;
  const std::optional<double> zoom = view->zoomValue();
  return zoom && *zoom > 0 && std::isfinite(*zoom) ? *zoom : 1.0;
}

// The side is divided by the zoom so the handle keeps one size on screen: at zoom 2 it spans half
// as many canvas points.
QRectF DRElementScribble::vertexRectForPoint(const QPointF& point, double zoom) {
  const double side = kGrabDotSize / zoom;
  return QRectF(point.x() - side / 2, point.y() - side / 2, side, side);
}

void DRElementScribble::startReshapeDrag(const QPointF& point, uint64_t modifiers, DRElementHostingView* view) {
  ReshapeDrag& state = drag();
  const uint64_t both = kReshapeShiftKey | kReshapeOptionKey;
  // Shift and Option together mean aligning, and both are stripped, so performReshapeDrag then
  // neither inserts, deletes nor constrains to an axis.
  state.align = (modifiers & both) == both;
  if (state.align) modifiers &= ~both;
  ReshapeBestFit fit;
  findReshapePoint(point, &fit, view);
  performReshapeDrag(point, &fit, modifiers, view);
}

// Every vertex is tested with equality disallowed, so when two are equally near, the earlier index
// wins; -1 means no handle was hit.
void DRElementScribble::findReshapePoint(const QPointF& point, ReshapeBestFit* fit, DRElementHostingView* view) const {
  fit->zoom = ZoomOf(view);
  fit->index = -1;
  fit->control = -1;
  fit->rect = ConvertMeasureRect(frame());
  for (size_t i = 0; i < points().size(); ++i) {
    if (testHit(fit, point, points()[i], false)) fit->index = int64_t(i);
  }
}

bool DRElementScribble::testHit(ReshapeBestFit* fit, const QPointF& point, CSPoint shapePoint,
                                bool allowEquality) const {
  const QPointF centre = convertPoint(shapePoint, fit->rect, originalSizeInView());
  const QRectF square =
      vertexRectForPoint(centre, fit->zoom).adjusted(-kHandleSlop, -kHandleSlop, kHandleSlop, kHandleSlop);
  if (!square.contains(point)) return false;
  // The distance is rounded through float before it is compared.
  const double d = double(float(std::hypot(point.x() - centre.x(), point.y() - centre.y())));
  // The first hit is always taken; later ones must be strictly nearer (or equal, when allowed).
  // The caller records the index only on true.
  if (fit->index < 0 || d < fit->distance || (d == fit->distance && allowEquality)) {
    fit->distance = d;
    fit->hitPoint = centre;
    return true;
  }
  return false;
}

void DRElementScribble::performReshapeDrag(const QPointF& point, ReshapeBestFit* fit, uint64_t modifiers,
                                           DRElementHostingView* view) {
  ReshapeDrag& state = drag();
  state.point = -1;
  // Option is ignored for bent lines. Without a hit it inserts a vertex on the segment under the
  // pointer; on a vertex it deletes it only while more than three remain, otherwise the press
  // falls through to an ordinary drag.
  const bool option = (modifiers & kReshapeOptionKey) != 0 && elementType() != kElementBentLine;
  if (fit->index < 0) {
    if (option) {
      const int64_t index = addIndexForPoint(point);
      if (index >= 0) addPoint(ConvertViewPoint(point.x(), point.y()), uint64_t(index), view);
    }
    return;
  }
  if (option && points().size() > 3) {
    deletePointatIndex(uint64_t(fit->index), view);
    return;
  }
  state.constrained = (modifiers & kReshapeShiftKey) != 0;
  state.constrainX = kConstrainUndecided;
  state.point = fit->index;
  state.initialPoint = point;
  // The offset keeps the grab point's distance from the handle's centre, so the vertex does not
  // jump to the pointer.
  state.offset = point - fit->hitPoint;
}

void DRElementScribble::continueReshapeDrag(const QPointF& pointer, DRElementHostingView* view) {
  ReshapeDrag& state = drag();
  if (state.point < 0 || size_t(state.point) >= points().size()) return;
  QPointF p = pointer;
  if (state.constrained) {
    // The axis is chosen on the first move and then kept: moving 2 across and 10 down fixes x, so
    // the vertex moves only vertically.
    if (state.constrainX == kConstrainUndecided)
      state.constrainX = std::abs(p.x() - state.initialPoint.x()) < std::abs(p.y() - state.initialPoint.y()) ? 1 : 0;
    if (state.constrainX == 1)
      p.setX(state.initialPoint.x());
    else
      p.setY(state.initialPoint.y());
  }
  // Coordinates are clamped at zero so a vertex cannot be dragged to negative canvas measures.
  CSPoint q = ConvertViewPoint(std::max(0.0, p.x() - state.offset.x()), std::max(0.0, p.y() - state.offset.y()));
  // Each axis snaps on its own to the nearest coordinate of another vertex, taken only when
  // strictly closer than kReshapeSnapDistance.
  if (state.align) {
    MeasureUnit bestX = q.x, bestY = q.y;
    MeasureUnit distanceX = kReshapeSnapDistance, distanceY = kReshapeSnapDistance;
    for (size_t i = 0; i < points().size(); ++i) {
      if (int64_t(i) == state.point) continue;
      const CSPoint v = points()[i];
      const MeasureUnit dx = v.x > q.x ? v.x - q.x : q.x - v.x;
      const MeasureUnit dy = v.y > q.y ? v.y - q.y : q.y - v.y;
      if (dx < distanceX) {
        distanceX = dx;
        bestX = v.x;
      }
      if (dy < distanceY) {
        distanceY = dy;
        bestY = v.y;
      }
    }
    q = CSPoint{bestX, bestY};
  }
  // Skipped when unchanged, so a still pointer causes no invalidation or redraw.
  if (!(q == points()[size_t(state.point)])) movePoint(q, uint64_t(state.point), view);
}

// The drag state is kept for reuse; only the indices are cleared, which makes continueReshapeDrag
// return at once.
void DRElementScribble::finishReshapeDrag() {
  if (!m_drag) return;
  m_drag->point = -1;
  m_drag->control = -1;
}

DRElementScribble::ReshapeDrag& DRElementScribble::drag() {
  if (!m_drag) m_drag = std::make_unique<ReshapeDrag>();
  return *m_drag;
}

// Without a drag, a shared default is answered, so this const path never allocates.
const DRElementScribble::ReshapeDrag& DRElementScribble::dragState() const {
  static const ReshapeDrag none;
  return m_drag ? *m_drag : none;
}

// Answers the index to insert before. Segments are tried in order and the first hit wins; the
// closing segment answers 0, and only for closed shapes.
int64_t DRElementScribble::addIndexForPoint(const QPointF& point) const {
  const size_t n = points().size();
  if (n < 2) return -1;
  const QPointF size = originalSizeInView();
  const QRectF rect = ConvertMeasureRect(frame());
  auto hits = [&](size_t a, size_t b) {
    const QPointF pa = convertPoint(points()[a], rect, size);
    const QPointF pb = convertPoint(points()[b], rect, size);
    const QPointF foot = MapPointToLine(point, pa, pb);
    const float d = float(std::hypot(point.x() - foot.x(), point.y() - foot.y()));
    if (d > kSegmentSlop) return false;
    // Nearness to the line alone would also match its extension; the box, grown by one point,
    // keeps the hit between the two ends.
    return RectFromPoints(pa, pb).adjusted(-1.0, -1.0, 1.0, 1.0).contains(point);
  };
  for (size_t i = 1; i < n; ++i) {
    if (hits(i - 1, i)) return int64_t(i);
  }
  if (canDrawClosed() && hits(n - 1, 0)) return 0;
  return -1;
}

// Invalidating before and after repaints both the old and new extent. Index 0 or past the end
// appends, which places a point from the closing segment between the last and first.
void DRElementScribble::addPoint(CSPoint point, uint64_t index, DRElementHostingView* view) {
  if (view) view->invalidateElement(this);
  if (index == 0 || index >= points().size())
    points().push_back(point);
  else
    points().insert(points().begin() + ptrdiff_t(index), point);
  // The frame is recomputed only while under construction, unlike in deletion and moving.
  if (isUnderConstruction()) setFrameFromPoints();
  if (view) {
    view->invalidateElement(this);
    view->updateDragPoint(ConvertMeasurePoint(point));
  }
}

void DRElementScribble::deletePointatIndex(uint64_t index, DRElementHostingView* view) {
  // Out-of-range indices are ignored, leaving the points and the view untouched.
  if (index >= points().size()) return;
  if (view) view->invalidateElement(this);
  points().erase(points().begin() + ptrdiff_t(index));
  setFrameFromPoints();
  if (view) view->invalidateElement(this);
}

void DRElementScribble::movePoint(CSPoint point, uint64_t index, DRElementHostingView* view) {
  if (index >= points().size()) return;
  if (view) view->invalidateElement(this);
  points()[size_t(index)] = point;
  setFrameFromPoints();
  if (view) {
    view->invalidateElement(this);
    view->updateDragPoint(ConvertMeasurePoint(point));
  }
}

void DRElementScribble::drawReshapePointsForRect(const QRectF& rect, DRElementHostingView* view) {
  QPainter* painter = CurrentQuartzContext();
  if (!painter) return;
  const double zoom = ZoomOf(view);
  const QPointF size = originalSizeInView();
  const QColor casing = ColorFromKolor(g_casingColor);
  QPainterPath squares;
  const QFont font = SystemFont(SmallSystemFontSize());
  for (size_t i = 0; i < points().size(); ++i) {
    const QPointF centre = convertPoint(points()[i], rect, size);
    const QRectF square = vertexRectForPoint(centre, zoom);
    squares.addRect(square);
    if (!g_showReshapeIndexes) continue;
    const CSAttributedString label = AttributedStringFromString(QString::number(i), &font, 100, casing);
    const QSizeF labelSize = SizeOfAttributedString(label);
    QTextLayout layout(label.string(), font, TextReferenceDevice());
    layout.setFormats(label.formatRanges());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) continue;
    painter->save();
    painter->setPen(casing);
    layout.draw(painter, QPointF(square.right() + 4.0, centre.y() - std::floor(labelSize.height() * 0.5)));
    painter->restore();
  }
  // All handles are stroked as one path with a pen of 1/zoom, a constant line width on screen;
  // each index label sits 4 points right of its square, vertically centred.
  QPen pen(casing, 1.0 / zoom);
  painter->save();
  painter->setBrush(Qt::NoBrush);
  painter->strokePath(squares, pen);
  painter->restore();
}
