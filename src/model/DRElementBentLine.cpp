/*
 * Implements a line with three vertices (start, bend, end) and optional arrowheads on top of the
 * polygon element. bezierForRect builds the view path, shortens it at each end that has a head,
 * and returns each head's end point with its neighbour. drawInRect and arrowedBounds both use
 * those pairs, so heads are measured where they are drawn. When m_arrow is empty, drawing falls
 * back to the polygon scribble and bounds to the polygon's own. The arrow is kept in the XML
 * record, and heads of an unknown kind are dropped on reading.
 */
#include "model/DRElementBentLine.h"

#include <QPainterPath>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "model/DRElementHostingView.h"
#include "model/DRKeyTable.h"
#include "model/DRSettings.h"
#include "model/DRShadowContext.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"

namespace {

// Saturates instead of wrapping: a sum one past the MeasureUnit maximum gives the maximum.
MeasureUnit Clamp128(__int128 value) {
  if (value > std::numeric_limits<MeasureUnit>::max()) return std::numeric_limits<MeasureUnit>::max();
  if (value < std::numeric_limits<MeasureUnit>::min()) return std::numeric_limits<MeasureUnit>::min();
  return MeasureUnit(value);
}

// The arrow with only the head at one end, for the calls that treat each
// end of the bent line as a line of its own.
DRArrow StartOnly(const DRArrow& arrow) {
  DRArrow copy = arrow;
  copy.setOnEnd(0);
  return copy;
}
DRArrow EndOnly(const DRArrow& arrow) {
  DRArrow copy = arrow;
  copy.setOnStart(0);
  return copy;
}

}  // namespace

// The header answers isConstrained as false, so the stored flag is cleared without resizing.
DRElementBentLine::DRElementBentLine() : DRElementPolygon(kElementBentLine) {
  m_arrow = DRSettings::forNewElements().arrow();
  setConstrainedNoResize(false);
}

// An element without an arrow gives an invalid QVariant, which setArrowValue reads back as no
// arrow.
QVariant DRElementBentLine::arrowValue() const {
  return m_arrow ? QVariant::fromValue(*m_arrow) : QVariant();
}

void DRElementBentLine::setArrowValue(const QVariant& value) {
  // A valid, non-null value of any other type is ignored and leaves the arrow as it was.
  if (value.metaType() == QMetaType::fromType<DRArrow>())
    m_arrow = value.value<DRArrow>();
  else if (!value.isValid() || value.isNull())
    m_arrow.reset();
}

void DRElementBentLine::copyFrom(const DRElement& other) {
  DRElementPolygon::copyFrom(other);
  // Assumes other is a DRElementBentLine; the polygon part is copied first.
  m_arrow = static_cast<const DRElementBentLine&>(other).m_arrow;
}

CSRect DRElementBentLine::setNewPointsForRect(const CSRect& rect, CSPoint anchor) {
  const MeasureUnit right = Clamp128(__int128(rect.x) + rect.width);
  const MeasureUnit bottom = Clamp128(__int128(rect.y) + rect.height);
  CSPoint start, end;
  // The start goes to the side nearer the anchor, and a tie goes to the far side. With x=0,
  // width=90 and anchor.x=10, 10 < 80, so start.x=0 and end.x=90. The differences are taken in
  // double so they cannot overflow.
  const bool startLeft = std::abs(double(anchor.x) - double(rect.x)) < std::abs(double(right) - double(anchor.x));
  start.x = startLeft ? rect.x : right;
  end.x = startLeft ? right : rect.x;
  const bool startTop = std::abs(double(anchor.y) - double(rect.y)) < std::abs(double(bottom) - double(anchor.y));
  start.y = startTop ? rect.y : bottom;
  end.y = startTop ? bottom : rect.y;
  // The bend lies a third of the way from start in x and a third of the way back from end in y.
  // Start (0,0) and end (90,60) give bend (30,40); the division truncates toward zero.
  const CSPoint bend{Clamp128(__int128(start.x) + (__int128(end.x) - start.x) / 3),
                     Clamp128(__int128(end.y) + (__int128(start.y) - end.y) / 3)};
  setPoints({start, bend, end});
  // Re-applies the curve setting once the new vertices are in place.
  if (curves()) setCurves(true);
  return RectFromPointsMU(start, end);
}

QPainterPath DRElementBentLine::bezierForRect(const QRectF& rect, QPointF* startArrowPoints,
                                              QPointF* endArrowPoints) const {
  QPainterPath path;
  // Any vertex count other than three gives an empty path, and the head arrays are left unwritten.
  if (points().size() != 3) return path;
  const QPointF size = originalSizeInView();
  // Only then are three control pairs read, indexed 0 to 2.
  const bool smooth = curvePointCount() == 3;
  const std::vector<DRControlPair>& pairs = controlPairs();
  QPointF s = convertPoint(points()[0], rect, size);
  const QPointF b = convertPoint(points()[1], rect, size);
  const QPointF a = smooth ? convertPoint(pairs[0].out, rect, size) : b;
  if (m_arrow && m_arrow->onStart()) {
    // The head is placed at the true end, before the inset moves s toward its neighbour; the inset
    // works on a copy so that a stays the curve's control point.
    if (startArrowPoints) {
      startArrowPoints[0] = s;
      startArrowPoints[1] = a;
    }
    QPointF to = a;
    StartOnly(*m_arrow).insetForArrows(*this, &s, &to);
  }
  path.moveTo(s);
  if (smooth)
    path.cubicTo(a, convertPoint(pairs[1].in, rect, size), b);
  else
    path.lineTo(b);
  QPointF e = convertPoint(points()[2], rect, size);
  const QPointF o = smooth ? convertPoint(pairs[1].out, rect, size) : b;
  const QPointF d = smooth ? convertPoint(pairs[2].in, rect, size) : b;
  if (m_arrow && m_arrow->onEnd()) {
    // Mirrors the start: d and e are recorded before e is pulled back, and d stays untouched for
    // the cubic.
    if (endArrowPoints) {
      endArrowPoints[0] = d;
      endArrowPoints[1] = e;
    }
    QPointF from = d;
    EndOnly(*m_arrow).insetForArrows(*this, &from, &e);
  }
  if (smooth)
    path.cubicTo(o, d, e);
  else
    path.lineTo(e);
  return path;
}

void DRElementBentLine::drawInRect(const QRectF& rect, DRElementHostingView* view) {
  // While reshaping, without heads, or without three vertices, the plain polygon drawing is used.
  if (reshaping() || !m_arrow || points().size() != 3) {
    drawScribble(rect, view);
    return;
  }
  QRectF r = rect;
  setupDrawing(&r);
  if (shouldDrawLine()) {
    const double half = effectiveLineWidth() / 2;
    const QRectF inset = r.adjusted(half, half, -half, -half);
    // With a filled head and a shadow, the line is stroked once with the shadow, then the heads
    // are drawn, then the line is stroked again without the shadow. Hit testing skips the first
    // stroke.
    const bool shadowFirst = !isHitTesting() && m_arrow->fill() != 0 && shadow().has_value();
    QPointF startPoints[2];
    QPointF endPoints[2];
    const QPainterPath path = bezierForRect(inset, startPoints, endPoints);
    if (shadowFirst) StrokePathInContext(path, setupLineDrawing(view));
    if (m_arrow->onStart()) StartOnly(*m_arrow).drawArrowsForLine(this, &startPoints[0], &startPoints[1]);
    if (m_arrow->onEnd()) EndOnly(*m_arrow).drawArrowsForLine(this, &endPoints[0], &endPoints[1]);
    if (shadowFirst) resetShadow();
    StrokePathInContext(path, setupLineDrawing(view));
  }
  finishDrawing(r, view);
}

CSRect DRElementBentLine::bounds(bool forPrinting) const {
  // A finished line with heads is measured as drawn; a line under construction takes the paths
  // below.
  if (m_arrow && points().size() == 3 && !isUnderConstruction()) return arrowedBounds(forPrinting);
  if (!m_arrow || curvePointCount() != 3) {
    return UnionCSRect(adjustBounds(frame(), forPrinting), DRElementPolygon::bounds(forPrinting));
  }
  MeasureUnit width = lineStyle().width();
  // A zero line width is counted as one point, so the heads still have a size.
  if (width == 0) width = kMeasurePerPoint;
  const double widthPoints = double(width) / double(kMeasurePerPoint);
  CSRect b = rawCurvedBounds();
  const std::vector<DRControlPair>& pairs = controlPairs();
  if (m_arrow->onStart()) {
    const QRectF heads = StartOnly(*m_arrow).boundsFrom(ConvertMeasurePoint(points()[0]),
                                                        ConvertMeasurePoint(pairs[0].out), widthPoints);
    b = UnionCSRect(b, ConvertViewRect(heads));
  }
  if (m_arrow->onEnd()) {
    const QRectF heads =
        EndOnly(*m_arrow).boundsFrom(ConvertMeasurePoint(pairs[2].in), ConvertMeasurePoint(points()[2]), widthPoints);
    b = UnionCSRect(b, ConvertViewRect(heads));
  }
  b = adjustBounds(b, forPrinting);
  // While under construction the bounds stay relative to the frame.
  if (!isUnderConstruction()) {
    b.x = Clamp128(__int128(b.x) + frame().x);
    b.y = Clamp128(__int128(b.y) + frame().y);
  }
  return b;
}

// The heads are measured where the drawing puts them: on the points laid
// into the frame less half the line, turned from the bend or the control
// points. The extent is made symmetric about the frame's centre, which the
// element turns about, before the rotation is allowed for.
CSRect DRElementBentLine::arrowedBounds(bool forPrinting) const {
  const QRectF local(QPointF(0, 0), ConvertMeasureRect(frame()).size());
  const double width = effectiveLineWidth();
  const QRectF inset = local.adjusted(width / 2, width / 2, -width / 2, -width / 2);
  QPointF startPoints[2];
  QPointF endPoints[2];
  // The union with the frame keeps the bounds from ever being smaller than it.
  QRectF extent = bezierForRect(inset, startPoints, endPoints).controlPointRect() | local;
  if (m_arrow->onStart()) extent |= StartOnly(*m_arrow).inkBoundsFrom(startPoints[0], startPoints[1], width);
  if (m_arrow->onEnd()) extent |= EndOnly(*m_arrow).inkBoundsFrom(endPoints[0], endPoints[1], width);
  if (rotation() != 0) {
    const QPointF centre = local.center();
    // With the centre at 50, left at -10 and right at 80, dx = max(60, 30) = 60, so the extent
    // becomes -10 to 110.
    const double dx = std::max(centre.x() - extent.left(), extent.right() - centre.x());
    const double dy = std::max(centre.y() - extent.top(), extent.bottom() - centre.y());
    extent = QRectF(centre.x() - dx, centre.y() - dy, 2 * dx, 2 * dy);
  }
  CSRect b = adjustBounds(ConvertViewRect(extent), forPrinting);
  b.x = Clamp128(__int128(b.x) + frame().x);
  b.y = Clamp128(__int128(b.y) + frame().y);
  return b;
}

// Does nothing, so the line keeps its three vertices; addIndexForPoint answers -1 to match.
void DRElementBentLine::addPoint(CSPoint point, uint64_t index, DRElementHostingView* view) {
  (void)point;
  (void)index;
  (void)view;
}

void DRElementBentLine::deletePointatIndex(uint64_t index, DRElementHostingView* view) {
  (void)index;
  (void)view;
}

// ---- The record ----------------------------------------------------------------------------------------

void DRElementBentLine::resetForRecord() {
  DRElementPolygon::resetForRecord();
  // Clears the arrow, so a record without an arrow node reads as having no heads.
  m_arrow.reset();
}

void DRElementBentLine::handleXmlNode(CSXmlDecoder& decoder, DRDrawing* drawing) {
  if (decoder.key() != kXmlArrow) {
    DRElementPolygon::handleXmlNode(decoder, drawing);
    return;
  }
  // A record without a head kind would be written with an empty "type",
  // which no reader takes: such an arrow is dropped here already.
  std::optional<DRArrow> arrow = DRArrow::initWithXml(decoder);
  // Kinds outside Bar..Closed are dropped, which leaves the arrow empty after resetForRecord.
  if (arrow && arrow->type() >= kArrowTypeBar && arrow->type() <= kArrowTypeClosed) m_arrow = std::move(arrow);
}

void DRElementBentLine::addAdditionalNodes(CSXmlEncoder& encoder) const {
  DRElementPolygon::addAdditionalNodes(encoder);
  // No arrow node is written when there are no heads, and reading treats a missing node the same
  // way.
  if (!m_arrow) return;
  encoder.openTag(QStringLiteral("arrow"));
  m_arrow->archiveToXml(encoder);
  encoder.closeTag(QStringLiteral("arrow"));
}
