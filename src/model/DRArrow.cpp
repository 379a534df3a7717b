/*
 * Computes, stores and draws arrowheads. getArrowPoints builds one head in its own frame and works
 * out how far the line's end must move back; getAdjustedPoints shortens the line with adjustPoint,
 * then turns the head to the line's direction and moves it to the new end; bezierForArrowFrom
 * makes that into a path; drawArrowFrom fills and strokes it. drawLineArrowsFrom runs this for
 * both ends inside one saved shadow context. Two mutable fields, m_clientLine and
 * m_shiftEndPoints, are set only for the length of one call. setCanonicalForm, == and hash agree
 * on which fields count for each kind, and the "arrow" record's reader and writer round-trip
 * through them.
 */
#include "model/DRArrow.h"

#include <QBrush>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "model/DRKeyTable.h"
#include "model/DRLineInfo.h"
#include "model/DRShadow.h"
#include "model/DRShadowContext.h"
#include "model/DRStyleClient.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"
#include "support/GraphicsHelpers.h"
#include "support/XmlHelpers.h"

namespace {

// Offsets are kept to hundredths of a line width.
constexpr MeasureUnit kArrowOffsetStep = 127;
// The standard heads' proportions: five line widths.
constexpr MeasureUnit kStandardOffset = 63500;
// The miter limit heads are stroked with (the platform's default).
constexpr double kArrowMiterLimit = 10.0;

// Negating the most negative MeasureUnit would overflow, so that one value maps to the largest
// positive value instead.
MeasureUnit Negated(MeasureUnit value) {
  return value == std::numeric_limits<MeasureUnit>::min() ? std::numeric_limits<MeasureUnit>::max() : -value;
}

// Built on Negated, so the result is never negative, even for the most negative input.
MeasureUnit Magnitude(MeasureUnit value) {
  return value < 0 ? Negated(value) : value;
}

// An offset in line widths times 12,700, in points for a line `width` wide.
double Scaled(MeasureUnit offset, double width) {
  return double(offset) / double(kMeasurePerPoint) * width;
}

QPen HeadPen(Kolor kolor, double width) {
  QPen pen(ColorFromKolor(kolor));
  pen.setCosmetic(false);
  // A width that is not finite, or is below kMinLineWidth, is stroked at kMinLineWidth.
  pen.setWidthF(std::isfinite(width) ? std::max(width, kMinLineWidth) : kMinLineWidth);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setMiterLimit(kArrowMiterLimit);
  return pen;
}

// A rectangle whose zero sides count as one point.
QRectF AtLeastOnePoint(QRectF rect) {
  // Normalizing comes first, so a rectangle built from reversed corners has positive sides before
  // the zero test; a horizontal or vertical line still gives a rectangle with area.
  rect = rect.normalized();
  if (rect.width() == 0) rect.setWidth(1);
  if (rect.height() == 0) rect.setHeight(1);
  return rect;
}

}  // namespace

// m_clientLine and m_shiftEndPoints are left out, so a copy starts with nullptr and true.
DRArrow::DRArrow(const DRArrow& other)
    : m_type(other.m_type),
      m_onStart(other.m_onStart),
      m_onEnd(other.m_onEnd),
      m_fill(other.m_fill),
      m_baseOffset(other.m_baseOffset),
      m_xControl(other.m_xControl),
      m_yControl(other.m_yControl),
      m_fillKolor(other.m_fillKolor),
      m_shiftEndPoints(other.m_shiftEndPoints) {}

DRArrow& DRArrow::operator=(const DRArrow& other) {
  m_type = other.m_type;
  m_onStart = other.m_onStart;
  m_onEnd = other.m_onEnd;
  m_fill = other.m_fill;
  m_baseOffset = other.m_baseOffset;
  m_xControl = other.m_xControl;
  m_yControl = other.m_yControl;
  m_fillKolor = other.m_fillKolor;
  m_shiftEndPoints = other.m_shiftEndPoints;
  // The element being drawn belongs to this arrow's own drawing call.
  return *this;
}

// The bar keeps x 0 and y five widths, a line across the end; the ball is a filled circle of
// radius five widths; the closed kinds get x -5 and base 5 widths, which puts their tip at the
// line's original end.
std::optional<DRArrow> DRArrow::standardArrow(int32_t type) {
  if (type < kArrowTypeBar || type > kArrowTypeClosed) return std::nullopt;
  DRArrow arrow;
  arrow.m_type = type;
  arrow.m_onEnd = 1;
  arrow.m_yControl = kStandardOffset;
  switch (type) {
    case kArrowTypeOpenHalf:
    case kArrowTypeOpen:
      arrow.m_xControl = -kStandardOffset;
      break;
    case kArrowTypeBall:
      arrow.m_fill = 1;
      break;
    case kArrowTypeClosedHalf:
    case kArrowTypeClosed:
      arrow.m_xControl = -kStandardOffset;
      arrow.m_baseOffset = kStandardOffset;
      arrow.m_fill = 1;
      break;
    default:
      break;
  }
  return arrow;
}

void DRArrow::setCanonicalForm() {
  // Offsets are rounded in steps of 127, which is a hundredth of a line width. The base is stored
  // as a magnitude, since getArrowPoints takes its absolute value anyway.
  m_baseOffset = usesBaseOffset() ? Magnitude(RoundMeasure(m_baseOffset, kArrowOffsetStep)) : 0;
  m_xControl = usesXControl() ? RoundMeasure(m_xControl, kArrowOffsetStep) : 0;
  m_yControl = RoundMeasure(m_yControl, kArrowOffsetStep);
  switch (m_type) {
    case kArrowTypeOpen:
    case kArrowTypeBall:
    case kArrowTypeClosed:
      // Symmetric heads: the sign says nothing.
      m_yControl = Magnitude(m_yControl);
      break;
    // For example, (x -5, y 3) becomes (5, -3); a bar with x 0 only needs y made positive.
    case kArrowTypeBar:
      // (x, -y) to (-x, y) is the same bar as (-x, y) to (x, -y).
      if (m_xControl < 0) {
        m_xControl = Negated(m_xControl);
        m_yControl = Negated(m_yControl);
      } else if (m_xControl == 0 && m_yControl < 0) {
        m_yControl = Negated(m_yControl);
      }
      break;
    default:
      // Half heads keep the sign: it picks the side of the line.
      break;
  }
  // Bar, open half and open are outline-only kinds, so any fill and fill colour are dropped. An
  // unfilled closed kind drops its colour, so the stored value matches what == compares.
  if (m_type >= kArrowTypeBar && m_type <= kArrowTypeOpen) {
    m_fill = 0;
    m_fillKolor = g_nilKolor;
  } else if (isClosedType() && m_fill == 0) {
    m_fillKolor = g_nilKolor;
  }
}

bool DRArrow::operator==(const DRArrow& other) const {
  if (m_type != other.m_type || m_onStart != other.m_onStart || m_onEnd != other.m_onEnd ||
      m_yControl != other.m_yControl) {
    return false;
  }
  if (usesXControl() && m_xControl != other.m_xControl) return false;
  if (usesBaseOffset() && m_baseOffset != other.m_baseOffset) return false;
  // This covers every kind from the ball up, the kinds that can be filled.
  if (m_type >= kArrowTypeBall) {
    if (m_fill != other.m_fill) return false;
    if (m_fill != 0 && !AreKolorsEqual(m_fillKolor, other.m_fillKolor)) return false;
  }
  return true;
}

size_t DRArrow::hash() const {
  // Fields are packed at fixed bit positions and may overlap, which only causes collisions. Every
  // field mixed in is one that == compares under the same condition, so equal arrows always hash
  // equally.
  uint64_t hash = (uint64_t(uint8_t(m_onEnd)) << 16) | (uint64_t(uint8_t(m_onStart)) << 12) |
                  (uint64_t(uint32_t(m_type)) << 8) | uint64_t(m_yControl);
  if (usesXControl()) hash ^= uint64_t(m_xControl) * 2;
  if (usesBaseOffset()) hash ^= uint64_t(m_baseOffset) * 4;
  if (m_type >= kArrowTypeBall) {
    hash |= uint64_t(uint8_t(m_fill)) << 24;
    // Only a filled head's colour takes part in equality, so only it may
    // take part in the hash.
    if (m_fill != 0 && IsValidKolor(m_fillKolor)) hash ^= uint64_t(m_fillKolor);
  }
  return size_t(hash);
}

// ---- The "arrow" record ------------------------------------------------------------------

std::optional<DRArrow> DRArrow::initWithXml(CSXmlDecoder& decoder) {
  DRArrow arrow;
  // A record must name one of the kinds: one without a type would be
  // written back as a nameless one, which reads as no arrow. An unknown
  // name is still read to the record's end, so the owner's reader stays in
  // step.
  bool knownType = false;
  const bool read = ReadXmlChildren(decoder, kXmlArrow, [&arrow, &knownType](CSXmlDecoder& decoder) {
    switch (decoder.key()) {
      case kXmlType: {
        const int32_t key = decoder.decodeValue();
        // Only keys in (base, base + kArrowTypeClosed] are kinds 1 to 6. The base itself (no kind)
        // and anything beyond are rejected. A later "type" tag overrides an earlier one, so the
        // last one decides.
        if (key > kXmlArrowTypeBase && key <= kXmlArrowTypeBase + int32_t(kArrowTypeClosed)) {
          arrow.m_type = key - kXmlArrowTypeBase;
          knownType = true;
        } else {
          knownType = false;
        }
        break;
      }
      case kXmlStart:
        // Any nonzero value is read as 1, so a stored kArrowFlagMixed comes back as yes.
        arrow.m_onStart = decoder.longValue() != 0 ? 1 : 0;
        break;
      case kXmlEnd:
        arrow.m_onEnd = decoder.longValue() != 0 ? 1 : 0;
        break;
      case kXmlFill:
        arrow.m_fill = decoder.longValue() != 0 ? 1 : 0;
        break;
      case kXmlColor:
        arrow.m_fillKolor = KolorFromString(decoder.valueView());
        break;
      case kXmlBase:
        arrow.m_baseOffset = decoder.longValue();
        break;
      case kXmlX:
        arrow.m_xControl = decoder.longValue();
        break;
      case kXmlY:
        arrow.m_yControl = decoder.longValue();
        break;
      default:
        break;
    }
  });
  // The canonical form is applied only to a record that was read in full with a known kind.
  if (!read || !knownType) return std::nullopt;
  arrow.setCanonicalForm();
  return arrow;
}

void DRArrow::archiveToXml(CSXmlEncoder& encoder) const {
  const bool named = m_type >= kArrowTypeBar && m_type <= kArrowTypeClosed;
  // Any other type writes an empty tag, which initWithXml rejects on reading.
  encoder.addTag(QStringLiteral("type"), named ? XmlTagForKey(kXmlArrowTypeBase + m_type) : QStringLiteral(""));
  // A field that is off or 0 is left out; the reader's defaults from DRArrow() restore it. A mixed
  // flag is written as 1.
  if (m_onStart != 0) encoder.addTagWithNumber(QStringLiteral("start"), 1);
  if (m_onEnd != 0) encoder.addTagWithNumber(QStringLiteral("end"), 1);
  if (m_fill != 0) {
    encoder.addTagWithNumber(QStringLiteral("fill"), 1);
    if (IsValidKolor(m_fillKolor)) encoder.addTag(QStringLiteral("color"), KolorText(m_fillKolor).view());
  }
  if (m_baseOffset != 0) encoder.addTagWithLongNumber(QStringLiteral("base"), m_baseOffset);
  if (m_xControl != 0) encoder.addTagWithLongNumber(QStringLiteral("x"), m_xControl);
  if (m_yControl != 0) encoder.addTagWithLongNumber(QStringLiteral("y"), m_yControl);
}

// ---- One head ------------------------------------------------------------------------------

int DRArrow::getArrowPoints(Points points, double width, double* indent, Controls controlPoints,
                            int* controlCount) const {
  // h is half the line width; the bar and open kinds use it to place points just past the
  // shortened end.
  const double b = std::fabs(Scaled(m_baseOffset, width));
  const double x = Scaled(m_xControl, width);
  const double y = Scaled(m_yControl, width);
  const double h = width / 2;
  int count = 0;
  int controls = 0;
  double inset = 0;
  switch (m_type) {
    case kArrowTypeBar:
      // For example, at width 2 with y five widths, a bar with x 0 runs from (1, -10) to (1, 10),
      // straight across the line half a width beyond its end.
      if (x == 0) {
        points[0] = QPointF(h, -y);
        points[1] = QPointF(h, y);
      } else if (y == 0) {
        points[0] = QPointF(x, h);
        points[1] = QPointF(-x, h);
      } else {
        points[0] = QPointF(x, -y);
        points[1] = QPointF(-x, y);
      }
      count = 2;
      controlPoints[0] = points[0];
      controls = 1;
      inset = std::fabs(x);
      break;
    case kArrowTypeOpenHalf: {
      // The first point reaches back into the line so the barb joins it.
      const double shift = x == 0 ? h : 0;
      points[0] = QPointF(-h, 0);
      points[1] = QPointF(shift, 0);
      points[2] = QPointF(x + shift, -y);
      count = 3;
      controlPoints[0] = points[2];
      controls = 1;
      inset = std::max(x, 0.0);
      break;
    }
    case kArrowTypeOpen: {
      // With the standard x of -5 widths at width 1, the tip is (0, 0) and the barbs are (-5, ±5).
      // The inset is max(-5, 0) = 0, so the line runs right to the tip.
      const double tip = x == 0 ? h : 0;
      const double barb = x == 0 ? h : x;
      points[0] = QPointF(barb, y);
      points[1] = QPointF(tip, 0);
      points[2] = QPointF(barb, -y);
      count = 3;
      controlPoints[0] = points[2];
      controls = 1;
      inset = std::max(x, 0.0);
      break;
    }
    case kArrowTypeBall: {
      // The circle spans 0 to 2r along +x, so moving the end back by the diameter lands the
      // circle's far edge on the line's original end.
      const double r = std::fabs(y);
      points[0] = QPointF(r, 0);
      count = 1;
      controlPoints[0] = QPointF(r, -r);
      controls = 1;
      inset = 2 * r;
      break;
    }
    case kArrowTypeClosedHalf:
      points[0] = QPointF(0, 0);
      points[1] = QPointF(x + b, -y);
      points[2] = QPointF(b, 0);
      count = 3;
      controlPoints[0] = points[1];
      controlPoints[1] = points[2];
      controls = 2;
      inset = b + std::max(x, 0.0);
      break;
    case kArrowTypeClosed:
      // For the standard closed head at width 1 (b 5, x -5, y 5) the points are (0,0), (0,5),
      // (5,0), (0,-5). The inset is 5, so the tip (5, 0) lands on the original end.
      points[0] = QPointF(0, 0);
      points[1] = QPointF(x + b, y);
      points[2] = QPointF(b, 0);
      points[3] = QPointF(x + b, -y);
      count = 4;
      controlPoints[0] = points[3];
      controlPoints[1] = points[2];
      controls = 2;
      inset = b + std::max(x, 0.0);
      break;
    default:
      break;
  }
  if (indent) *indent = inset;
  if (controlCount) *controlCount = controls;
  return count;
}

void DRArrow::adjustPoint(QPointF* point, const QPointF& from, const QPointF& originalFrom, double indent) const {
  // An indent of 0 (or none that makes sense) leaves the end where it is.
  if (!m_shiftEndPoints || !(indent > 0)) return;
  QPointF& p = *point;
  // The indent is measured against `from`, so a head can never push the end past the other end.
  if (indent >= std::hypot(p.x() - from.x(), p.y() - from.y())) {
    p = from;  // the line vanishes under the head
    return;
  }
  // A horizontal or vertical line moves by plain addition on one axis, so the other coordinate
  // stays exact.
  const auto towards = [indent](double value, double target) {
    return target > value ? value + indent : target < value ? value - indent : value;
  };
  if (p.y() == originalFrom.y()) {
    p.setX(towards(p.x(), originalFrom.x()));
  } else if (p.x() == originalFrom.x()) {
    p.setY(towards(p.y(), originalFrom.y()));
  } else {
    const QPointF along = originalFrom - p;
    const double length = std::hypot(along.x(), along.y());
    // A zero or non-finite length leaves the point unmoved rather than dividing by it.
    if (length > 0 && std::isfinite(length)) p += along * (indent / length);
  }
}

int DRArrow::getAdjustedPoints(Points points, Controls controlPoints, int* controlCount, const QPointF& from,
                               const QPointF& originalFrom, QPointF* to, double width) const {
  // The direction is taken from the unshortened tip; shortening does not change it.
  const int degrees = DegreesFromEast(from, *to);
  double indent = 0;
  int controls = 0;
  const int count = getArrowPoints(points, width, &indent, controlPoints, &controls);
  // The tip is moved first, because the head's frame has its origin at the shortened end.
  adjustPoint(to, from, originalFrom, indent);
  const QPointF origin(0, 0);
  // Each point is turned about the frame's origin, then moved onto the shortened end.
  for (int i = 0; i < count; ++i) points[size_t(i)] = RotatePoint(points[size_t(i)], origin, degrees) + *to;
  for (int i = 0; i < controls; ++i) {
    controlPoints[size_t(i)] = RotatePoint(controlPoints[size_t(i)], origin, degrees) + *to;
  }
  if (controlCount) *controlCount = controls;
  return count;
}

QPainterPath DRArrow::bezierForArrowFrom(QPointF* tip, const QPointF& originalFrom, const QPointF& from,
                                         double width) const {
  std::array<QPointF, kMaxArrowPoints> points;
  std::array<QPointF, kMaxArrowControls> controls;
  int controlCount = 0;
  const int count = getAdjustedPoints(points, controls, &controlCount, from, originalFrom, tip, width);
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  if (count == 0) return path;
  // A ball is a circle of radius |y| about points[0]; its single point is the centre, not an
  // outline.
  if (m_type == kArrowTypeBall) {
    const double r = std::fabs(Scaled(m_yControl, width));
    path.addEllipse(points[0], r, r);
    return path;
  }
  path.moveTo(points[0]);
  for (int i = 1; i < count; ++i) path.lineTo(points[size_t(i)]);
  if (isClosedType()) path.closeSubpath();
  return path;
}

void DRArrow::drawArrowFrom(QPointF* tip, const QPointF& originalFrom, const QPointF& from, double width,
                            Kolor kolor) const {
  const QPainterPath path = bezierForArrowFrom(tip, originalFrom, from, width);
  if (path.isEmpty()) return;
  const QPen pen = HeadPen(kolor, width);
  if (m_fill != 0) {
    // A filled head without a valid fill colour of its own is filled in the line's colour.
    FillPathInContext(path, QBrush(ColorFromKolor(IsValidKolor(m_fillKolor) ? m_fillKolor : kolor)));
    const DRShadow* shadow = m_clientLine && !m_clientLine->isHitTesting() ? m_clientLine->shadowStyle() : nullptr;
    if (shadow) {
      // The fill has cast the head's shadow; the outline must not cast a
      // second one. Runs inside drawLineArrowsFrom's saved state.
      PopShadowContext();
      m_clientLine->resetShadow();
      StrokePathInContext(path, pen);
      m_clientLine->resetShadow();
      shadow->set();
      PushShadowContext();
      return;
    }
  }
  StrokePathInContext(path, pen);
}

// ---- Both heads ------------------------------------------------------------------------------

void DRArrow::drawLineArrowsFrom(QPointF* start, QPointF* end, double width, Kolor kolor, bool shiftPoints) const {
  PushShadowContext();
  // Shifting is on by default and is set back to true afterwards, whatever was passed.
  m_shiftEndPoints = shiftPoints;
  // The start is saved before the start head moves it. The end head then moves along the original
  // line, but stops at the already shortened start.
  const QPointF originalStart = *start;
  if (m_onStart != 0) drawArrowFrom(start, *end, *end, width, kolor);
  if (m_onEnd != 0) drawArrowFrom(end, originalStart, *start, width, kolor);
  m_shiftEndPoints = true;
  PopShadowContext();
}

void DRArrow::drawArrowsForLine(DRStyleClient* element, QPointF* start, QPointF* end) const {
  if (!element) return;
  // While hit testing, heads are drawn in black whatever the line's colour.
  const Kolor kolor = element->isHitTesting() ? g_blackKolor : element->lineStyle().kolor();
  // drawArrowFrom reads m_clientLine for the shadow style; it is cleared again before returning.
  m_clientLine = element;
  drawLineArrowsFrom(start, end, element->effectiveLineWidth(), kolor, true);
  m_clientLine = nullptr;
}

void DRArrow::insetForArrows(const DRStyleClient& element, QPointF* start, QPointF* end) const {
  std::array<QPointF, kMaxArrowPoints> points;
  std::array<QPointF, kMaxArrowControls> controls;
  double indent = 0;
  int controlCount = 0;
  // Only the indent is used; the points and handles are discarded.
  getArrowPoints(points, element.effectiveLineWidth(), &indent, controls, &controlCount);
  // For example, an indent of 5 becomes 4, and an indent of 1.5 becomes 0.75.
  if (element.shadowStyle() && indent != 0) indent = std::max(indent - 1, indent / 2);
  const QPointF originalStart = *start;
  if (m_onStart != 0) adjustPoint(start, *end, *end, indent);
  if (m_onEnd != 0) adjustPoint(end, *start, originalStart, indent);
}

QRectF DRArrow::boundsFrom(const QPointF& start, const QPointF& end, double width) const {
  return headBoundsFrom(start, end, width, false);
}

QRectF DRArrow::inkBoundsFrom(const QPointF& start, const QPointF& end, double width) const {
  return headBoundsFrom(start, end, width, true);
}

QRectF DRArrow::headBoundsFrom(const QPointF& start, const QPointF& end, double width, bool stroked) const {
  // The line's own span is the starting point, so the bounds cover the ends even with no heads.
  QRectF bounds = AtLeastOnePoint(RectFromPoints(start, end));
  // A head's outline is stroked with the line's width, and its mitred tips
  // reach past the outline's points.
  const QPainterPathStroker stroker(HeadPen(g_blackKolor, width));
  auto unite = [&](const QPainterPath& head) {
    if (head.isEmpty()) return;
    QRectF rect = head.boundingRect();
    if (stroked) rect |= stroker.createStroke(head).boundingRect();
    bounds |= AtLeastOnePoint(rect);
  };
  QPointF s = start;
  QPointF e = end;
  if (m_onStart != 0) unite(bezierForArrowFrom(&s, end, end, width));
  // The end head is placed against the already shortened start, as in drawLineArrowsFrom, so the
  // bounds match what is drawn.
  if (m_onEnd != 0) unite(bezierForArrowFrom(&e, start, s, width));
  return bounds;
}

int DRArrow::getControlPoints(Controls points, const QPointF& start, const QPointF& end, double width) const {
  std::array<QPointF, kMaxArrowPoints> headPoints;
  int count = 0;
  const bool shift = m_shiftEndPoints;
  // Shifting is switched off so the handles sit at the unshortened end; the previous value is put
  // back before returning.
  m_shiftEndPoints = false;
  if (m_onEnd != 0) {
    QPointF tip = end;
    getAdjustedPoints(headPoints, points, &count, start, start, &tip, width);
  } else if (m_onStart != 0) {
    QPointF tip = start;
    getAdjustedPoints(headPoints, points, &count, end, end, &tip, width);
  }
  m_shiftEndPoints = shift;
  return count;
}

void DRArrow::drawSampleInRect(const QRectF& rect, double inset, Kolor kolor) const {
  constexpr double kSampleWidth = 1.0;
  PushShadowContext();
  // Flooring half the height and adding 0.5 centres the 1-point line on a pixel row; a rectangle
  // at top 10, 15 high gives y 17.5.
  const double y = rect.top() + std::floor(rect.height() / 2) + 0.5;
  QPointF start(rect.x() + inset, y);
  QPointF end(rect.x() + rect.width() - inset, y);
  drawLineArrowsFrom(&start, &end, kSampleWidth, kolor, true);
  // The line is drawn after the heads, so it runs between the ends they shortened.
  QPainterPath line(start);
  line.lineTo(end);
  StrokePathInContext(line, HeadPen(kolor, kSampleWidth));
  PopShadowContext();
}
