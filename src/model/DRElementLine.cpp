/*
 * Implements a straight line element whose two end points are stored relative to its frame's
 * origin, or as absolute page positions while the line is under construction. setUnderConstruction
 * switches between the two spaces by adding or subtracting the frame origin. setConstrained and
 * setValue rely on that switch to rebuild the frame from the points. Drawing turns the points into
 * view positions with endsInPoints, shifts axis-aligned lines by half the stroke width, lets the
 * arrow draw heads and adjust the ends, and then adds the grab dots from getGrabDotRects. bounds
 * grows the frame by the line width and the arrow's extent, and the XML handlers carry the points
 * and the optional arrow.
 */
#include "model/DRElementLine.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/DRElementHostingView.h"
#include "model/DRKeyTable.h"
#include "model/DRModelServices.h"
#include "model/DRSettings.h"
#include "model/DRShadowContext.h"
#include "model/GeometryHelpers.h"
#include "model/SpecialtyDrawing.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"

namespace {

// Saturates a 128-bit intermediate into MeasureUnit's range, so sums and products of two
// MeasureUnits clamp instead of wrapping; for example, max plus 1 returns max.
MeasureUnit Clamp128(__int128 value) {
  if (value > std::numeric_limits<MeasureUnit>::max()) return std::numeric_limits<MeasureUnit>::max();
  if (value < std::numeric_limits<MeasureUnit>::min()) return std::numeric_limits<MeasureUnit>::min();
  return MeasureUnit(value);
}

// Adds the point when sign is 1 and subtracts it when sign is -1, clamping each coordinate; this
// moves points between frame-relative and absolute space.
CSPoint Offset(CSPoint point, CSPoint by, int sign) {
  return CSPoint{Clamp128(__int128(point.x) + sign * __int128(by.x)),
                 Clamp128(__int128(point.y) + sign * __int128(by.y))};
}

// Side of a grab dot in view points; each rectangle from getGrabDotRects is a square of this size.
constexpr double kDotSide = 9.0;
constexpr double kDotHalf = kDotSide / 2;

}  // namespace

DRElementLine::DRElementLine() : DRElement(kElementLine) {
  takeSettingsLineInfo();
  // The arrow comes from the settings for new elements and may be absent, in which case the line
  // has no heads.
  m_arrow = DRSettings::forNewElements().arrow();
}

QVariant DRElementLine::arrowValue() const {
  // No arrow gives an invalid QVariant, which setArrowValue turns back into no arrow, so the
  // property round-trips.
  return m_arrow ? QVariant::fromValue(*m_arrow) : QVariant();
}

void DRElementLine::setArrowValue(const QVariant& value) {
  // Any value that does not hold a DRArrow, including an invalid QVariant, clears the arrow.
  if (value.metaType() == QMetaType::fromType<DRArrow>())
    m_arrow = value.value<DRArrow>();
  else
    m_arrow.reset();
}

void DRElementLine::copyFrom(const DRElement& other) {
  DRElement::copyFrom(other);
  // The static_cast requires other to be a DRElementLine; the base copy runs first so the frame
  // and style are in place before the points are taken.
  const auto& line = static_cast<const DRElementLine&>(other);
  m_startPoint = line.m_startPoint;
  m_endPoint = line.m_endPoint;
  m_arrow = line.m_arrow;
}

void DRElementLine::setUnderConstruction(bool underConstruction) {
  // The base flag is updated first. The points shift only when the flag really changes, so a
  // repeated call cannot offset them twice. For example, with the frame at (100,50), a relative
  // start of (10,0) becomes (110,50) on entering construction and goes back to (10,0) on leaving.
  const bool was = isUnderConstruction();
  DRElement::setUnderConstruction(underConstruction);
  if (was == underConstruction) return;
  const CSPoint origin{frame().x, frame().y};
  const int sign = underConstruction ? 1 : -1;
  m_startPoint = Offset(m_startPoint, origin, sign);
  m_endPoint = Offset(m_endPoint, origin, sign);
}

void DRElementLine::setConstrained(bool constrained) {
  setConstrainedNoResize(constrained);
  // Coincident points have no direction to snap, so only the flag is stored.
  if (!constrained || m_startPoint == m_endPoint) return;
  const QPointF start = ConvertMeasurePoint(m_startPoint);
  // ConstrainLine works in view points, so both ends are converted before the call and the snapped
  // end is converted back.
  const QPointF snapped = ConstrainLine(ConvertMeasurePoint(m_endPoint), start, QRectF(), 1.0f);
  const CSPoint end = ConvertViewPoint(snapped.x(), snapped.y());
  // An end that did not move needs no new frame.
  if (end == m_endPoint) return;
  m_endPoint = end;
  const bool was = isUnderConstruction();
  // The points are made absolute to span the new frame, then relative to it.
  setUnderConstruction(true);
  setFrame(RectFromPointsMU(m_startPoint, m_endPoint));
  // Leaving construction subtracts the new frame's origin; a line that was already under
  // construction keeps absolute points.
  if (!was) setUnderConstruction(false);
}

void DRElementLine::endsInPoints(const QPointF& origin, QPointF* start, QPointF* end) const {
  *start = ConvertMeasurePoint(m_startPoint);
  *end = ConvertMeasurePoint(m_endPoint);
  // Under construction the points are already page positions, so adding the origin would count it
  // twice.
  if (!isUnderConstruction()) {
    *start += origin;
    *end += origin;
  }
}

void DRElementLine::drawInRect(const QRectF& rect, DRElementHostingView* view) {
  const double lineWidth = effectiveLineWidth();
  QRectF r = rect;
  // setupDrawing receives r by pointer, and that r then supplies the origin for both the ends and
  // the grab dots.
  setupDrawing(&r);
  if (shouldDrawLine()) {
    QPointF s;
    QPointF e;
    endsInPoints(r.topLeft(), &s, &e);
    // The stroke lies inside the frame's side.
    if (s.x() == e.x()) {
      // For example, a vertical line at x 10 with width 2 is stroked at x 11, so its 2-point
      // stroke covers 10 to 12.
      s.rx() += lineWidth / 2;
      e.rx() += lineWidth / 2;
    } else if (s.y() == e.y()) {
      s.ry() += lineWidth / 2;
      e.ry() += lineWidth / 2;
    }
    // With filled heads the shadow of the shortened line falls under the
    // heads, and the line itself is stroked again on top without one.
    const bool shadowFirst = !isHitTesting() && m_arrow && m_arrow->fill() != 0 && shadow().has_value();
    QPainterPath path;
    if (shadowFirst) {
      // The inset is applied to copies, so s and e keep their full length for drawArrowsForLine.
      QPointF a = s;
      QPointF b = e;
      m_arrow->insetForArrows(*this, &a, &b);
      path.moveTo(a);
      path.lineTo(b);
      StrokePathInContext(path, setupLineDrawing(view));
    }
    // drawArrowsForLine receives the ends by pointer and may move them before the final stroke.
    if (m_arrow) m_arrow->drawArrowsForLine(this, &s, &e);
    if (shadowFirst) {
      // Here the path still holds the inset segment, so the second stroke draws that same segment
      // again with the shadow already dropped.
      resetShadow();
    } else {
      // Without the shadow pass, the path is built from the ends as the arrow left them.
      path.moveTo(s);
      path.lineTo(e);
    }
    StrokePathInContext(path, setupLineDrawing(view));
  }
  // Dots are drawn only when finishDrawing returns true and the view shows grab dots.
  if (finishDrawing(r, view) && view->showsGrabDots()) {
    std::array<QRectF, 8> dots;
    const int count = getGrabDotRects(dots, r);
    int options = kGrabDotWhiteDisc | kGrabDotInnerDot;
    if (view->isActiveFirstResponder()) options |= kGrabDotCasingColor;
    double dotZoom = 1.0;
    if (const std::optional<double> zoom = view->zoomValue()) dotZoom = ModelServices().zoomForGrabDots(*zoom);
    // A non-positive, NaN or infinite zoom falls back to 1, so the dots keep a usable size.
    if (!(dotZoom > 0) || !std::isfinite(dotZoom)) dotZoom = 1.0;
    for (int i = 0; i < count; ++i) DrawGrabDotCore(options, dots[size_t(i)], dotZoom);
  }
}

// rects[0] always belongs to the start and rects[1] to the end, and the function always returns 2.
// Equal points take the vertical branch, so the slanted branch never divides by a zero length.
int DRElementLine::getGrabDotRects(std::span<QRectF, 8> rects, const QRectF& frame) const {
  const double lineWidth = effectiveLineWidth();
  QPointF s;
  QPointF e;
  endsInPoints(frame.topLeft(), &s, &e);
  if (s.x() == e.x()) {
    // Example: s=(10,20), e=(10,60) and width 2 give left = 10+1-4.5 = 6.5; the upper dot spans y
    // 11 to 20 and the lower dot spans y 60 to 69.
    const double left = s.x() + lineWidth / 2 - kDotHalf;
    const bool startUpper = s.y() <= e.y();
    const QPointF upper = startUpper ? s : e;
    const QPointF lower = startUpper ? e : s;
    const QRectF upperDot(left, upper.y() - kDotSide, kDotSide, kDotSide);
    const QRectF lowerDot(left, lower.y(), kDotSide, kDotSide);
    rects[0] = startUpper ? upperDot : lowerDot;
    rects[1] = startUpper ? lowerDot : upperDot;
  } else if (s.y() == e.y()) {
    // Same layout turned sideways: the dots are centred on the stroke's axis, one left of the left
    // end and one right of the right end.
    const double top = s.y() + lineWidth / 2 - kDotHalf;
    const bool startLeft = s.x() < e.x();
    const QPointF left = startLeft ? s : e;
    const QPointF right = startLeft ? e : s;
    const QRectF leftDot(left.x() - kDotSide, top, kDotSide, kDotSide);
    const QRectF rightDot(right.x(), top, kDotSide, kDotSide);
    rects[0] = startLeft ? leftDot : rightDot;
    rects[1] = startLeft ? rightDot : leftDot;
  } else {
    const double length = std::hypot(e.x() - s.x(), e.y() - s.y());
    // Each centre lies half a dot beyond its end along the line. For example, a length of 10 gives
    // a factor of 1.45, so the start centre is 4.5 beyond s, measured from e.
    const double factor = (length + kDotHalf) / length;
    const QPointF startCentre = e + (s - e) * factor;
    const QPointF endCentre = s + (e - s) * factor;
    rects[0] = QRectF(startCentre.x() - kDotHalf, startCentre.y() - kDotHalf, kDotSide, kDotSide);
    rects[1] = QRectF(endCentre.x() - kDotHalf, endCentre.y() - kDotHalf, kDotSide, kDotSide);
  }
  return 2;
}

CSRect DRElementLine::bounds(bool forPrinting) const {
  MeasureUnit e = lineStyle().width();
  // A zero line width is treated as one point, so a hairline still has bounds.
  if (e == 0) e = kMeasurePerPoint;
  const CSRect f = frame();
  CSRect r = InsetCSRect(f, -e, -e);
  // A zero-width (vertical) frame gets a band 4e wide centred on it; a zero-height frame gets the
  // same band vertically.
  if (f.width == 0) {
    r.x = Clamp128(__int128(f.x) - 2 * __int128(e));
    r.width = Clamp128(4 * __int128(e));
  } else if (f.height == 0) {
    r.y = Clamp128(__int128(f.y) - 2 * __int128(e));
    r.height = Clamp128(4 * __int128(e));
  }
  // The arrow's heads can reach beyond the stroke, so their extent is merged in.
  if (m_arrow) r = unionRect(r, &*m_arrow, m_startPoint, m_endPoint, e);
  return adjustBounds(r, forPrinting);
}

bool DRElementLine::setValue(MeasureUnit value, int32_t rectCoord, bool* updateState) {
  CSRect f = frame();
  // x or y only moves the frame; the points are relative, so the line follows.
  if (rectCoord == kRectCoordX || rectCoord == kRectCoordY) {
    MeasureUnit& coord = rectCoord == kRectCoordX ? f.x : f.y;
    if (coord == value) return false;
    coord = value;
    setFrame(f);
    return true;
  }
  if (rectCoord != kRectCoordWidth && rectCoord != kRectCoordHeight) return false;

  const CSPoint origin{f.x, f.y};
  // The edit works on absolute points, which are made relative to the new frame at the end.
  CSPoint s = isUnderConstruction() ? m_startPoint : Offset(m_startPoint, origin, 1);
  CSPoint e = isUnderConstruction() ? m_endPoint : Offset(m_endPoint, origin, 1);
  const bool vertical = s.x == e.x;
  const bool horizontal = s.y == e.y;
  if (rectCoord == kRectCoordHeight) {
    // A horizontal line has no height to scale, so its end moves to s.y plus value and the line
    // becomes slanted.
    if (horizontal) {
      e.y = Clamp128(__int128(s.y) + value);
    } else if (value != 0) {
      // Height is nonzero here, so dividing by oldHeight is defined. Example: upper (0,0), lower
      // (40,20) and a height of 10 give lower (20,10), which keeps the slope.
      CSPoint& lower = e.y > s.y ? e : s;
      const CSPoint upper = e.y > s.y ? s : e;
      const __int128 oldHeight = __int128(lower.y) - upper.y;
      lower.y = Clamp128(__int128(upper.y) + value);
      if (!vertical) lower.x = Clamp128(__int128(upper.x) + (__int128(lower.x) - upper.x) * value / oldHeight);
    } else {
      // A zero height would collapse a vertical line to a point, so the edit is refused; a slanted
      // line flattens at the start's y.
      if (vertical) return false;
      e.y = s.y;
    }
  } else {
    if (vertical) {
      e.x = Clamp128(__int128(s.x) + value);
    } else if (value != 0) {
      CSPoint& right = e.x > s.x ? e : s;
      const CSPoint left = e.x > s.x ? s : e;
      const __int128 oldWidth = __int128(right.x) - left.x;
      right.x = Clamp128(__int128(left.x) + value);
      if (!horizontal) right.y = Clamp128(__int128(left.y) + (__int128(right.y) - left.y) * value / oldWidth);
    } else {
      // A zero width would collapse a horizontal line to a point, so the edit is refused; a
      // slanted line becomes vertical at the start's x.
      if (horizontal) return false;
      e.x = s.x;
    }
  }
  if (updateState) *updateState = true;
  // The new frame is the box of the absolute points, and the points become relative to its
  // unclamped origin.
  f = RectFromPointsMU(s, e);
  const CSPoint newOrigin{f.x, f.y};
  m_startPoint = Offset(s, newOrigin, -1);
  m_endPoint = Offset(e, newOrigin, -1);
  // The line stays on the page: the whole line moves with the clamped origin.
  f.x = std::max<MeasureUnit>(f.x, 0);
  f.y = std::max<MeasureUnit>(f.y, 0);
  // Under construction the points must be absolute again, measured from the clamped origin.
  if (isUnderConstruction()) {
    m_startPoint = Offset(m_startPoint, CSPoint{f.x, f.y}, 1);
    m_endPoint = Offset(m_endPoint, CSPoint{f.x, f.y}, 1);
  }
  setFrame(f);
  return true;
}

// ---- The record ----------------------------------------------------------------------------

void DRElementLine::resetForRecord() {
  DRElement::resetForRecord();
  // The arrow is cleared, so a record without an arrow tag reads back with no heads.
  m_arrow.reset();
}

void DRElementLine::handleXmlNode(CSXmlDecoder& decoder, DRDrawing* drawing) {
  const int32_t key = decoder.key();
  // The point text is read on the end tag, where the value is available.
  if ((key == kXmlFrom || key == kXmlTo) && decoder.endTag()) {
    (key == kXmlFrom ? m_startPoint : m_endPoint) = CSPointFromString(decoder.valueView());
    return;
  }
  if (key == kXmlArrow && !decoder.endTag()) {
    // The arrow is parsed from its opening tag; a failed parse keeps whatever arrow the line
    // already had.
    if (std::optional<DRArrow> arrow = DRArrow::initWithXml(decoder)) m_arrow = std::move(arrow);
    return;
  }
  DRElement::handleXmlNode(decoder, drawing);
}

void DRElementLine::addAdditionalNodes(CSXmlEncoder& encoder) const {
  // The points are written as stored: relative to the frame unless the line is under construction.
  encoder.addTag(QStringLiteral("from"), CSPointText(m_startPoint).view());
  encoder.addTag(QStringLiteral("to"), CSPointText(m_endPoint).view());
  if (!m_arrow) return;
  encoder.openTag(QStringLiteral("arrow"));
  m_arrow->archiveToXml(encoder);
  encoder.closeTag(QStringLiteral("arrow"));
}
