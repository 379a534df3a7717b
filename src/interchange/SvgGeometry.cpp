/*
 * Converts SVG geometry text into drawing elements. It reads lengths, numbers, angles and
 * percentages into integer measures, turns path data and point lists into polygons with cubic
 * control pairs, and composes transform lists into the QTransform kept on a property level.
 * SvgHandlePathSpec drives path reading through SvgImportState, which holds the current element,
 * current point, last controls, a point count and a working frame (x, y, width, height) that each
 * added point widens. SvgFinishPolygon makes the points relative to that frame, then hands the
 * element to SvgSetFilledFrameAndProps; that sets line and fill, applies the transforms, and calls
 * SvgFinishElement and then SvgSetElementFrame. Scratch lists are swapped in and out of polygons
 * so that one large buffer serves subpath after subpath.
 */
#include "interchange/SvgGeometry.h"

#include <QFont>
#include <QRectF>
#include <QTransform>
#include <optional>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "interchange/SvgKeys.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementLine.h"
#include "model/DRElementMultipath.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRoundRect.h"
#include "model/DRElementText.h"
#include "model/GraphicHelpers.h"
#include "support/SaturatingCast.h"

namespace {

// Whitespace and commas both separate numbers in SVG lists. Callers that allow one more character
// (SvgExtractNextNumber's separator) test for it on top of this.
bool IsSeparator(QChar c) {
  return c.isSpace() || c == QLatin1Char(',');
}
// Only ASCII '0' to '9' pass, so the `- '0'` arithmetic in the readers below always yields 0 to 9.
bool IsAsciiDigit(QChar c) {
  return c.unicode() >= '0' && c.unicode() <= '9';
}

// Sums go through double and saturate at MeasureUnit's limits instead of wrapping; Sub works the
// same way.
MeasureUnit Add(MeasureUnit a, MeasureUnit b) {
  return SaturatingCast<MeasureUnit>(double(a) + double(b));
}
MeasureUnit Sub(MeasureUnit a, MeasureUnit b) {
  return SaturatingCast<MeasureUnit>(double(a) - double(b));
}
CSPoint AddPoints(CSPoint a, CSPoint b) {
  return CSPoint{Add(a.x, b.x), Add(a.y, b.y)};
}
// Both coordinates must hold the sentinel. A point with only one sentinel coordinate counts as a
// real point.
bool IsNoPoint(CSPoint p) {
  return p.x == kSvgNoPoint && p.y == kSvgNoPoint;
}
// Marks "no subpath start" and "no previous control" in the path state.
constexpr CSPoint kNoPoint{kSvgNoPoint, kSvgNoPoint};

// Numbers of lists and path data stay within this, so sums of two never
// overflow and none becomes an "unset" value.
constexpr MeasureUnit kMaxCoordinate = MeasureUnit(1) << 61;
// Example: 2^62 becomes 2^61 and -2^62 becomes -2^61, so adding two clamped coordinates stays far
// inside int64.
MeasureUnit ClampCoordinate(MeasureUnit value) {
  return std::clamp(value, -kMaxCoordinate, kMaxCoordinate);
}

// "[-]digits[.digits]" in pixels, rounded as the measure parser rounds
// (fraction digits past 18 ignored, halves away from zero), without its
// general machinery; false for anything longer or out of range.
bool PlainPixels(QStringView text, MeasureUnit* out) {
  // The sign is read first and applied only at the end, so rounding works on the magnitude and
  // halves go away from zero. Empty text or a lone "-" passes with 0; the callers shown check for
  // digits before calling.
  qsizetype i = 0;
  const bool negative = i < text.size() && text[i] == QLatin1Char('-');
  if (negative) ++i;
  int64_t whole = 0;
  int wholeDigits = 0;
  for (; i < text.size() && IsAsciiDigit(text[i]); ++i) {
    // More than 18 whole digits is refused, so `whole * 10` stays below 10^19 and inside int64.
    if (++wholeDigits > 18) return false;
    whole = whole * 10 + (text[i].unicode() - '0');
  }
  int64_t numerator = 0;
  int64_t denominator = 1;
  if (i < text.size() && text[i] == QLatin1Char('.')) {
    int digits = 0;
    for (++i; i < text.size() && IsAsciiDigit(text[i]); ++i) {
      // Digits past the 18th are still consumed, so the end test below passes, but they are not
      // added; denominator stays at most 10^18.
      if (digits++ >= 18) continue;
      numerator = numerator * 10 + (text[i].unicode() - '0');
      denominator *= 10;
    }
  }
  if (i != text.size()) return false;
  // Rounds numerator × kSvgMeasurePerPixel / denominator half up, in 128 bits because the product
  // can exceed int64. Example "1.5": (5×9525×2 + 10) / 20 = 4763, total 9525 + 4763 = 14288.
  const __int128 fraction = (__int128(numerator) * kSvgMeasurePerPixel * 2 + denominator) / (__int128(denominator) * 2);
  const __int128 total = __int128(whole) * kSvgMeasurePerPixel + fraction;
  // Results at or above kMixedMeasure are refused, so the value returned never equals that marker.
  if (total >= __int128(kMixedMeasure)) return false;
  *out = negative ? -MeasureUnit(total) : MeasureUnit(total);
  return true;
}

// ---- Path reading ----

int ValueCount(char16_t command) {
  // The number of values each lowercased command takes. The arc's seven are read by ReadArcValues
  // instead; -1 for any other letter makes SvgHandlePathSpec fail the path.
  switch (command) {
    case 'a':
      return 7;
    case 'c':
      return 6;
    case 'h':
      return 1;
    case 'l':
      return 2;
    case 'm':
      return 2;
    case 'q':
      return 4;
    case 's':
      return 4;
    case 't':
      return 2;
    case 'v':
      return 1;
    case 'z':
      return 0;
    default:
      return -1;
  }
}

// Null when there is no current element or when it is not a polygon.
DRElementPolygon* CurrentPolygon(SvgImportState& state) {
  return dynamic_cast<DRElementPolygon*>(state.currentElement.get());
}

// Gives the list back to the scratch, the polygon keeping a copy of its
// exact size (when `keep`).
template <typename List>
void ReturnScratchList(List& list, List& scratch, bool keep) {
  // When the list's buffer is no larger than the scratch's, nothing moves. Otherwise the large
  // buffer goes back to the scratch (emptied) and the list gets an exact-size copy, or nothing
  // when not kept. Example: a list reserved for 1000 points holding 12 keeps a 12-point copy, and
  // the 1000-slot buffer returns.
  if (list.capacity() <= scratch.capacity()) return;
  List exact;
  if (keep) exact.assign(list.begin(), list.end());
  // After this swap `exact` holds the old large buffer. Clearing it keeps its capacity, and the
  // next swap leaves the scratch's previous smaller buffer in `exact`, which is freed at scope
  // end.
  list.swap(exact);
  exact.clear();
  scratch.swap(exact);
}

// Points and control pairs are handled alike, each with its own scratch list.
void ReturnScratch(SvgImportState& state, DRElementPolygon& polygon, bool keep) {
  ReturnScratchList(polygon.points(), state.scratchPoints, keep);
  ReturnScratchList(polygon.controlPairs(), state.scratchPairs, keep);
}

// Drops the current element, taking back the scratch lists a polygon holds.
void DropCurrentElement(SvgImportState& state) {
  // keep is false here, so a dropped polygon's lists come back empty and its large buffers return
  // to the scratch.
  if (DRElementPolygon* polygon = CurrentPolygon(state)) ReturnScratch(state, *polygon, false);
  state.currentElement.reset();
}

// Local shorthand for SvgStartPolygon.
DRElementPolygon& StartPolygon(SvgImportState& state) {
  return SvgStartPolygon(state);
}

void WidenWorkingFrame(SvgImportState& state, CSPoint point) {
  // The first point, or a frame with an unset origin or a negative side, resets the frame to an
  // empty box at the point. Example: frame (0,0,10,10) with point (-5,20) becomes x -5, y 0, width
  // 15, height 20.
  if (state.x == kSvgUnsetOrigin || state.y == kSvgUnsetOrigin || state.width < 0 || state.height < 0) {
    state.x = point.x;
    state.y = point.y;
    state.width = 0;
    state.height = 0;
    return;
  }
  const MeasureUnit right = Add(state.x, state.width);
  const MeasureUnit bottom = Add(state.y, state.height);
  state.x = std::min(state.x, point.x);
  state.y = std::min(state.y, point.y);
  state.width = Sub(std::max(right, point.x), state.x);
  state.height = Sub(std::max(bottom, point.y), state.y);
}

// An arc's seven values: radii and rotation, the two flags (each a single
// "0" or "1", which need nothing after them), and the end point.
bool ReadArcValues(QStringView text, qsizetype& pos, MeasureUnit* out) {
  // Flags are stored as kSvgMeasurePerPixel or 0, like a parsed 1 or 0. Each is one character, so
  // the compact "a10 10 0 1020 20" reads flags 1 and 0 and then the end point 20, 20.
  if (!SvgParsePathValues(text, pos, 3, out)) return false;
  for (int flag = 3; flag < 5; ++flag) {
    while (pos < text.size() && IsSeparator(text[pos])) ++pos;
    if (pos >= text.size() || (text[pos] != QLatin1Char('0') && text[pos] != QLatin1Char('1'))) return false;
    out[flag] = text[pos++] == QLatin1Char('1') ? kSvgMeasurePerPixel : 0;
  }
  return SvgParsePathValues(text, pos, 2, out + 5);
}

// An arc from the current point, as cubic segments collected in the state's
// arc scratch (control 1, control 2, end for each).
void ArcSegments(SvgImportState& state, CSPoint start, const MeasureUnit* values, CSPoint end) {
  // Cleared first, so every early return leaves no segments. The caller then adds no point for the
  // arc, though it still moves the current point to the end.
  state.arcSegments.clear();
  double rx = std::fabs(double(values[0]));
  double ry = std::fabs(double(values[1]));
  if (rx == 0 || ry == 0) return;
  // The rotation is the number as written, in degrees.
  const double phi = double(values[2]) / double(kSvgMeasurePerPixel) * std::numbers::pi / 180.0;
  const bool largeArc = values[3] != 0;
  const bool sweep = values[4] != 0;
  const double cosPhi = std::cos(phi);
  const double sinPhi = std::sin(phi);
  // Half the chord, turned by -phi into the ellipse's axes and truncated to whole measures.
  const double dx = (double(start.x) - double(end.x)) / 2.0;
  const double dy = (double(start.y) - double(end.y)) / 2.0;
  const double x1 = std::trunc(cosPhi * dx + sinPhi * dy);
  const double y1 = std::trunc(-sinPhi * dx + cosPhi * dy);
  // Coincident ends (or non-finite maths) give no arc.
  if (!std::isfinite(x1) || !std::isfinite(y1) || (x1 == 0 && y1 == 0)) return;
  // Radii too small to reach the end grow, keeping their proportion.
  const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double rx2 = rx * rx;
  const double ry2 = ry * ry;
  const double denominator = rx2 * y1 * y1 + ry2 * x1 * x1;
  // After the radii grow, the radicand can come out slightly below 0 through rounding; it is held
  // at 0, which puts the centre on the chord's midpoint.
  double radicand = denominator > 0 ? (rx2 * ry2 - denominator) / denominator : 0;
  if (!(radicand > 0)) radicand = 0;
  double factor = std::sqrt(radicand);
  // The sign picks which of the two possible centres the flags ask for.
  if (largeArc == sweep) factor = -factor;
  const double cxPrime = factor * rx * y1 / ry;
  const double cyPrime = -factor * ry * x1 / rx;
  // The centre is turned back by phi and moved to the chord's midpoint, giving working
  // coordinates.
  const double cx = cosPhi * cxPrime - sinPhi * cyPrime + (double(start.x) + double(end.x)) / 2.0;
  const double cy = sinPhi * cxPrime + cosPhi * cyPrime + (double(start.y) + double(end.y)) / 2.0;

  // Signed angle from u to v, positive when v lies counter-clockwise in the math sense. A
  // zero-length vector gives 0.
  auto angle = [](double ux, double uy, double vx, double vy) {
    const double length = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
    if (!(length > 0)) return 0.0;
    const double a = std::acos(std::clamp((ux * vx + uy * vy) / length, -1.0, 1.0));
    return ux * vy - uy * vx < 0 ? -a : a;
  };
  const double ux = (x1 - cxPrime) / rx;
  const double uy = (y1 - cyPrime) / ry;
  const double vx = (-x1 - cxPrime) / rx;
  const double vy = (-y1 - cyPrime) / ry;
  // theta1 is the start angle on the unit circle. delta is then forced to the sweep direction,
  // e.g. -90° with sweep set becomes 270°.
  const double theta1 = angle(1, 0, ux, uy);
  double delta = angle(ux, uy, vx, vy);
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (!std::isfinite(delta) || !std::isfinite(theta1) || delta == 0) return;

  const double quarter = std::numbers::pi / 2;
  const double quarters = std::fabs(delta) / quarter;
  // One segment per started quarter turn. Example: delta 100° gives 1.11 quarters and so 2
  // segments of 50°. A sweep within 1e-7 of exactly one quarter stays one segment instead of being
  // rounded up to two, and the count never exceeds 4.
  int count = std::fabs(quarters - 1) < 1e-7 ? 1 : std::max(1, int(std::ceil(quarters)));
  count = std::min(count, 4);
  const double step = delta / count;
  // The handle length per unit radius for a step. For steps of exactly a quarter turn a fixed
  // value is used in place of the tangent formula.
  double t = 4.0 / 3.0 * std::tan(step / 4);
  if (std::fabs(std::fabs(step) - quarter) < 1e-7) t = step > 0 ? 0.551915024494 : -0.551915024494;

  // Maps a unit-circle point onto the ellipse: scale by the radii, turn by phi, move to the
  // centre. Non-finite results refuse the point.
  auto map = [&](double px, double py, CSPoint* out) {
    const double x = cx + rx * cosPhi * px - ry * sinPhi * py;
    const double y = cy + rx * sinPhi * px + ry * cosPhi * py;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    *out = CSPoint{SaturatingCast<MeasureUnit>(x), SaturatingCast<MeasureUnit>(y)};
    return true;
  };
  double theta = theta1;
  for (int i = 0; i < count; ++i) {
    const double next = theta + step;
    const double c0 = std::cos(theta), s0 = std::sin(theta);
    const double c1 = std::cos(next), s1 = std::sin(next);
    CSPoint control1, control2, segmentEnd;
    // A segment that cannot be placed is skipped.
    if (map(c0 - t * s0, s0 + t * c0, &control1) && map(c1 + t * s1, s1 - t * c1, &control2) &&
        map(c1, s1, &segmentEnd)) {
      state.arcSegments.push_back(control1);
      state.arcSegments.push_back(control2);
      state.arcSegments.push_back(segmentEnd);
    }
    // The angle advances even past a skipped segment, so later segments stay in their places.
    theta = next;
  }
}

// The points' extent, at least a point each way.
CSRect PointBounds(const std::vector<CSPoint>& points) {
  // An empty list gives a one-point box at the origin. Each side is at least kMeasurePerPoint, so
  // a horizontal line (0,0) to (100,0) gets width 100 and height kMeasurePerPoint.
  if (points.empty()) return CSRect{0, 0, kMeasurePerPoint, kMeasurePerPoint};
  MeasureUnit left = points[0].x, top = points[0].y, right = left, bottom = top;
  for (const CSPoint& p : points) {
    left = std::min(left, p.x);
    top = std::min(top, p.y);
    right = std::max(right, p.x);
    bottom = std::max(bottom, p.y);
  }
  return CSRect{left, top, std::max(Sub(right, left), kMeasurePerPoint), std::max(Sub(bottom, top), kMeasurePerPoint)};
}

// Moves a polygon's points and controls from working coordinates to its
// frame's, and makes the frame the working frame.
void MakePolygonRelative(SvgImportState& state, DRElementPolygon& polygon) {
  // Example: with a frame at x 50, a point at x 60 becomes 10 and a control at x 40 becomes -10.
  const CSRect frame = PointBounds(polygon.points());
  auto relative = [&frame](CSPoint p) { return CSPoint{Sub(p.x, frame.x), Sub(p.y, frame.y)}; };
  for (CSPoint& p : polygon.points()) p = relative(p);
  for (DRControlPair& pair : polygon.controlPairs()) {
    pair.in = relative(pair.in);
    pair.out = relative(pair.out);
  }
  // The working frame becomes the point bounds, with no allowance for the stroke.
  state.x = frame.x;
  state.y = frame.y;
  state.width = frame.width;
  state.height = frame.height;
  polygon.setOriginalSize(CSPoint{frame.width, frame.height});
}

// Applies a mapping of working coordinates to every point and control of a
// polygon whose points are relative to the working frame, then recomputes
// the frame.
template <typename Map>
void MapPolygon(SvgImportState& state, DRElementPolygon& polygon, Map map) {
  // Stored points are relative to the working frame, so its origin is added back first; an unset
  // origin counts as 0.
  const CSPoint origin{state.x == kSvgUnsetOrigin ? 0 : state.x, state.y == kSvgUnsetOrigin ? 0 : state.y};
  for (CSPoint& p : polygon.points()) p = map(AddPoints(p, origin));
  for (DRControlPair& pair : polygon.controlPairs()) {
    pair.in = map(AddPoints(pair.in, origin));
    pair.out = map(AddPoints(pair.out, origin));
  }
  MakePolygonRelative(state, polygon);
}

// A length whose number has an exponent ("1e2", "2.5E-1mm") written out
// without it, so that the measure parser reads it with its unit; empty when
// the text has no exponent ("1em" and "2ex" are units, not exponents).
QString WithoutExponent(QStringView text) {
  // Example: "2.5E-1mm" becomes "0.250000mm". In "1em" the 'e' has no digits after it, so the text
  // is left alone and its unit stays em.
  qsizetype end = 0;
  if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+'))) ++end;
  bool digits = false;
  while (end < text.size() && (IsAsciiDigit(text[end]) || text[end] == QLatin1Char('.'))) {
    digits = digits || IsAsciiDigit(text[end]);
    ++end;
  }
  // No digits before the 'e' (".e2", "e5") or no 'e' at all means there is nothing to rewrite.
  if (!digits || end >= text.size() || (text[end] != QLatin1Char('e') && text[end] != QLatin1Char('E')))
    return QString();
  qsizetype exponent = end + 1;
  if (exponent < text.size() && (text[exponent] == QLatin1Char('-') || text[exponent] == QLatin1Char('+')))
    ++exponent;
  const qsizetype exponentDigits = exponent;
  while (exponent < text.size() && IsAsciiDigit(text[exponent])) ++exponent;
  if (exponent == exponentDigits) return QString();
  bool ok = false;
  const double number = text.left(exponent).toDouble(&ok);
  // Beyond any drawing's size: the measure parser refuses it as it refuses
  // any other number too large.
  if (!ok || !std::isfinite(number) || std::fabs(number) > 1e15) return QStringLiteral("x");
  // Six fixed decimals: magnitudes under 0.0000005 become 0.
  return QString::number(number, 'f', 6) + text.mid(exponent).toString();
}

}  // namespace

// ---- Numbers ----

MeasureUnit SvgParseMeasure(QStringView text, MeasureUnit reference, MeasureUnit em) {
  // Empty text gives 0. The rewrite below has no exponent left, so the recursion goes only one
  // level deep; the "x" returned for oversized numbers reads as an unknown unit and gives 0.
  text = text.trimmed();
  if (text.isEmpty()) return 0;
  const QString plain = WithoutExponent(text);
  if (!plain.isEmpty()) return SvgParseMeasure(plain, reference, em);
  // The unit: SVG's absolute ones go to the measure parser; em and ex are
  // the font's; any other name makes the length unreadable.
  qsizetype unitStart = text.size();
  while (unitStart > 0 && text[unitStart - 1].isLetter() && text[unitStart - 1].unicode() < 128) --unitStart;
  const QStringView unit = text.sliced(unitStart);
  if (!unit.isEmpty()) {
    const QStringView number = text.first(unitStart).trimmed();
    auto is = [&unit](const char16_t* name) { return unit.compare(name, Qt::CaseInsensitive) == 0; };
    // These units need the font or a fixed ratio rather than the measure parser. Example "2em":
    // 19050 read as 2 pixels, times em. "4q" is 1 mm: 9525 × 96 / 25.4 = 36000 measures.
    if (is(u"em") || is(u"ex") || is(u"q")) {
      MeasureUnit value = 0;
      // Only a plain decimal is accepted before these units; "+1em" or "1.em" gives 0, not an
      // error.
      if (number.isEmpty() || !PlainPixels(number, &value)) return 0;
      // Read as pixels: the number times 9,525.
      const double count = double(value) / double(kSvgMeasurePerPixel);
      if (is(u"q")) return SaturatingRound<MeasureUnit>(count * 0.25 * double(kSvgMeasurePerPixel) * 96.0 / 25.4);
      return SaturatingRound<MeasureUnit>(count * double(em) * (is(u"ex") ? 0.5 : 1.0));
    }
    // Unit names not handled here or by the measure parser make the whole length 0.
    if (!is(u"px") && !is(u"pt") && !is(u"pc") && !is(u"mm") && !is(u"cm") && !is(u"in")) return 0;
  }
  MeasureUnit value = 0;
  // A zero reference, a failed parse or a negative percentage gives 0. Example: "50%" parses to
  // 635000, and with reference 100000 that gives 635000 × 100000 / 1270000 = 50000.
  if (text.endsWith(QLatin1Char('%'))) {
    if (reference == 0) return 0;
    if (!ParseMeasure(text, true, kDistanceUnitPercent, &value, nullptr) || value < 0 || value == kMixedMeasure)
      return 0;
    // Percent values carry 12,700 per percent.
    return SaturatingCast<MeasureUnit>(double(value) * double(reference) / 1270000.0);
  }
  // Unitless numbers default to pixels. Anything unreadable gives 0, so a bad length can never be
  // told apart from a written 0.
  if (!ParseMeasure(text, false, kDistanceUnitPixels, &value, nullptr) || value == kMixedMeasure) return 0;
  return value;
}

// Leading separators, and the optional extra separator, are skipped first. The number is an
// optional '-', then digits with at most one '.'; a second '.' starts the next number, so "0.5.5"
// reads 0.5 and then .5. A leading '+' is not accepted.
bool SvgExtractNextNumber(QStringView text, qsizetype& pos, QChar separator, MeasureUnit* out) {
  while (pos < text.size() && (IsSeparator(text[pos]) || text[pos] == separator)) ++pos;
  qsizetype end = pos;
  if (end < text.size() && text[end] == QLatin1Char('-')) ++end;
  bool point = false;
  bool digits = false;
  while (end < text.size()) {
    const QChar c = text[end];
    if (IsAsciiDigit(c)) {
      digits = true;
    } else if (c == QLatin1Char('.') && !point) {
      point = true;
    } else {
      break;
    }
    ++end;
  }
  // No digits leaves pos after the skipped separators and returns false. SvgParsePathValues and
  // the path reader treat that as the end or a failure.
  if (!digits) return false;
  // An 'e' without exponent digits is not consumed: "1e" reads 1 and leaves pos on the 'e', where
  // the next read fails.
  if (end < text.size() && (text[end] == QLatin1Char('e') || text[end] == QLatin1Char('E'))) {
    qsizetype exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == QLatin1Char('-') || text[exponent] == QLatin1Char('+')))
      ++exponent;
    const qsizetype exponentDigits = exponent;
    while (exponent < text.size() && IsAsciiDigit(text[exponent])) ++exponent;
    if (exponent > exponentDigits) {
      bool ok = false;
      const double number = text.mid(pos, exponent - pos).toDouble(&ok);
      pos = exponent;
      // Out of range saturates; what is no number at all reads as 0.
      *out = ok || std::isinf(number)
                 ? ClampCoordinate(SaturatingRound<MeasureUnit>(number * double(kSvgMeasurePerPixel)))
                 : 0;
      return true;
    }
  }
  // Three tries in order: the quick PlainPixels, then the measure parser, then a double for
  // numbers too large for either. A result of kMixedMeasure is never stored.
  const QStringView number = text.mid(pos, end - pos);
  MeasureUnit value = 0;
  if (!PlainPixels(number, &value) &&
      (!ParseMeasure(number, false, kDistanceUnitPixels, &value, nullptr) || value == kMixedMeasure)) {
    // Too large for the measure parser: saturated, as with an exponent.
    bool ok = false;
    const double converted = number.toDouble(&ok);
    value = ok ? SaturatingRound<MeasureUnit>(converted * double(kSvgMeasurePerPixel)) : 0;
  }
  *out = ClampCoordinate(value);
  // pos moves past the number only on success, so the caller sees exactly what was consumed.
  pos = end;
  return true;
}

// Stops at the first value that cannot be read. Values read before it are already written to out
// and pos is past them.
bool SvgParsePathValues(QStringView text, qsizetype& pos, int count, MeasureUnit* out) {
  for (int i = 0; i < count; ++i) {
    if (!SvgExtractNextNumber(text, pos, QChar(), &out[i])) return false;
  }
  return true;
}

// Returns the angle in whole units of kSvgFullTurn, within [0, kSvgFullTurn). Degrees are the
// default, and unknown unit text is also read as degrees.
int64_t SvgParseRotation(QStringView text) {
  text = text.trimmed();
  qsizetype end = 0;
  if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+'))) ++end;
  while (end < text.size() && (IsAsciiDigit(text[end]) || text[end] == QLatin1Char('.'))) ++end;
  if (end < text.size() && (text[end] == QLatin1Char('e') || text[end] == QLatin1Char('E'))) {
    qsizetype exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == QLatin1Char('-') || text[exponent] == QLatin1Char('+')))
      ++exponent;
    const qsizetype digits = exponent;
    while (exponent < text.size() && IsAsciiDigit(text[exponent])) ++exponent;
    if (exponent > digits) end = exponent;
  }
  bool ok = false;
  const double number = text.left(end).toDouble(&ok);
  // Unreadable text, zero or non-finite numbers give 0.
  if (!ok || number == 0 || !std::isfinite(number)) return 0;
  const QStringView unit = text.mid(end).trimmed();
  double turns = number / 360.0;
  if (unit == u"rad") {
    turns = number / (2 * std::numbers::pi);
  } else if (unit == u"grad") {
    turns = number / 400.0;
  } else if (unit == u"turn") {
    turns = number;
  }
  // fmod keeps the sign, and the final % and addition bring the result into range. Example: "-90"
  // gives -0.25 turn, and then three quarters of kSvgFullTurn. "450" gives 0.25 turn.
  double value = std::fmod(turns, 1.0) * double(kSvgFullTurn);
  int64_t angle = SaturatingRound<int64_t>(value) % kSvgFullTurn;
  if (angle < 0) angle += kSvgFullTurn;
  return angle;
}

// Returns a fraction: "50%" and "0.5" both give 0.5. Unreadable or non-finite text gives 1.0.
// Example: "-20%" with allowNegative false gives 0.2; a limit above 0 caps the result.
double SvgParsePercentageCore(QStringView text, bool allowNegative, double limit) {
  text = text.trimmed();
  bool percent = false;
  if (text.endsWith(QLatin1Char('%'))) {
    percent = true;
    text.chop(1);
  }
  bool ok = false;
  double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return 1.0;
  if (percent) value /= 100.0;
  if (!allowNegative && value < 0) value = -value;
  if (limit > 0 && value > limit) value = limit;
  return value;
}

// ---- Paths ----

size_t SvgPathPointEstimate(QStringView data) {
  // A reservation size, not a bound: numbers that repeat a command without a letter are not
  // counted. Example: "M0 0L10 10" counts 3, its length allows 6, so the estimate is 3.
  constexpr std::u16string_view kPointCommands = u"MmLlHhVvCcSsQqTt";
  size_t commands = 1;
  for (const QChar c : data) {
    if (kPointCommands.find(c.unicode()) != std::u16string_view::npos) {
      ++commands;
    } else if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
      // An arc is drawn with up to four segments.
      commands += 4;
    }
  }
  return std::min({commands, size_t(data.size()) / 2 + 1, size_t(kSvgMaxPathPoints)});
}

DRElementPolygon& SvgStartPolygon(SvgImportState& state) {
  // The old element goes first, so its large buffers are back in the scratch. The cleared scratch
  // lists, capacity and all, then become the new polygon's, and the scratch keeps the polygon's
  // fresh empty lists.
  DropCurrentElement(state);
  auto polygon = std::make_unique<DRElementPolygon>();
  DRElementPolygon& result = *polygon;
  state.scratchPoints.clear();
  state.scratchPairs.clear();
  result.points().swap(state.scratchPoints);
  result.controlPairs().swap(state.scratchPairs);
  state.currentElement = std::move(polygon);
  return result;
}

void SvgAddPointToPolygon(SvgImportState& state, DRElementPolygon& polygon, CSPoint point) {
  // Once a polygon has curves, a new point goes through the polygon's own method for curved
  // polygons; plain polygons just append.
  if (polygon.curves() && !polygon.points().empty()) {
    polygon.addAnglePointWithCurves(point);
  } else {
    polygon.points().push_back(point);
  }
  // Every added point counts toward kSvgMaxPathPoints for the whole path.
  ++state.pathPointCount;
  WidenWorkingFrame(state, point);
}

void SvgAddCubicBezierToPath(SvgImportState& state, DRElementPolygon& polygon, CSPoint control1, CSPoint control2,
                             CSPoint end) {
  // A subpath with no points yet begins at the current point, so the curve has a start.
  if (polygon.points().empty()) {
    SvgAddPointToPolygon(state, polygon, state.currentPoint);
  }
  // Control pairs must match the points one to one before a handle can be set. When they do not,
  // or the polygon is still straight, they are rebuilt from the points by
  // addControlPointsForAngles.
  if (!polygon.curves() || polygon.controlPairs().size() != polygon.points().size()) {
    polygon.controlPairs().clear();
    polygon.addControlPointsForAngles();
  }
  std::vector<CSPoint>& points = polygon.points();
  std::vector<DRControlPair>& pairs = polygon.controlPairs();
  // The previous point's outgoing handle becomes the curve's first control.
  pairs.back().out = control1;
  const CSPoint first = points.front();
  points.push_back(end);
  // The new end's outgoing handle and, below, the first point's incoming handle are derived from
  // the end and the first point, the two ends of a closing segment. The next curve replaces the
  // outgoing one through `pairs.back().out`.
  pairs.push_back(DRControlPair{control2, InterpolateLineThird(end, first)});
  pairs.front().in = InterpolateLineThird(first, end);
  // Only a subpath's first cubic control is recorded; later curves leave it until it is reset to
  // kNoPoint.
  if (state.firstCubicControl.x == kSvgNoPoint) state.firstCubicControl = control1;
  ++state.pathPointCount;
  WidenWorkingFrame(state, end);
}

void SvgAddQuadraticBezierToPath(SvgImportState& state, DRElementPolygon& polygon, CSPoint control, CSPoint end) {
  // Degree elevation: each cubic control lies two thirds of the way from an end toward the
  // quadratic control. Example: start (0,0), control (30,0), end (30,30) give controls (20,0) and
  // (30,10).
  const CSPoint start = state.currentPoint;
  auto twoThirds = [](MeasureUnit from, MeasureUnit to) {
    return SaturatingCast<MeasureUnit>(std::trunc(double(from) + 2.0 / 3.0 * (double(to) - double(from))));
  };
  const CSPoint control1{twoThirds(start.x, control.x), twoThirds(start.y, control.y)};
  const CSPoint control2{twoThirds(end.x, control.x), twoThirds(end.y, control.y)};
  SvgAddCubicBezierToPath(state, polygon, control1, control2, end);
}

namespace {

// Whether the polygon is a subpath of no length that draws: one that
// closes its lone move, or whose segments all stay on their first point.
bool IsZeroLengthSubpath(const DRElementPolygon& polygon) {
  const std::vector<CSPoint>& points = polygon.points();
  // A lone open move is not such a subpath, but "M5 5 Z" is, and so is "M5 5 L5 5".
  if (points.empty() || (points.size() == 1 && !polygon.isClosed())) return false;
  const CSPoint first = points.front();
  const auto same = [first](CSPoint p) { return p.x == first.x && p.y == first.y; };
  if (!std::all_of(points.begin(), points.end(), same)) return false;
  return std::all_of(polygon.controlPairs().begin(), polygon.controlPairs().end(),
                     [&same](const DRControlPair& pair) { return same(pair.in) && same(pair.out); });
}

// Turns a subpath of no length into what its caps paint, as SVG strokes
// it: a round cap a disc and a square cap a square (along the user space's
// axes), as wide as the line, filled with the line's colour; the level
// that styles it becomes `dotProps`. False (the polygon untouched) for caps
// that paint nothing.
bool MakeCapDot(const DRSvgProps& props, DRElementPolygon& polygon, std::unique_ptr<DRSvgProps>& dotProps) {
  const DRLineInfo& line = props.lineInfo;
  // Butt caps, invisible colours and zero or negative widths paint nothing, and the polygon is
  // left as it was.
  const int64_t cap = line.capStyle();
  if ((cap != kLineCapRound && cap != kLineCapSquare) || !IsVisibleKolor(line.kolor()) || line.width() <= 0)
    return false;
  const CSPoint centre = polygon.points().front();
  // r is half the stroke width, at least 1. Example: width 10 at (100,100) gives a square or disc
  // spanning 95 to 105 on each axis.
  const MeasureUnit r = std::max<MeasureUnit>(line.width() / 2, 1);
  const MeasureUnit left = Sub(centre.x, r), right = Add(centre.x, r);
  const MeasureUnit top = Sub(centre.y, r), bottom = Add(centre.y, r);
  std::vector<CSPoint>& points = polygon.points();
  std::vector<DRControlPair>& pairs = polygon.controlPairs();
  pairs.clear();
  polygon.setCurves(false);
  if (cap == kLineCapSquare) {
    points = {CSPoint{left, top}, CSPoint{right, top}, CSPoint{right, bottom}, CSPoint{left, bottom}};
    polygon.closeKeepingControls();
  } else {
    // Four quarter circles.
    const MeasureUnit k = SaturatingRound<MeasureUnit>(double(r) * 0.5522847498);
    points = {CSPoint{right, centre.y}, CSPoint{centre.x, bottom}, CSPoint{left, centre.y}, CSPoint{centre.x, top}};
    // The pairs are built and the polygon closed before the explicit handles are set, so the four
    // pairs below replace whatever closing gave. Pair i holds point i's incoming and outgoing
    // handles, going right, bottom, left, top.
    polygon.addControlPointsForAngles();
    polygon.closeKeepingControls();
    pairs = {DRControlPair{CSPoint{right, Sub(centre.y, k)}, CSPoint{right, Add(centre.y, k)}},
             DRControlPair{CSPoint{Add(centre.x, k), bottom}, CSPoint{Sub(centre.x, k), bottom}},
             DRControlPair{CSPoint{left, Add(centre.y, k)}, CSPoint{left, Sub(centre.y, k)}},
             DRControlPair{CSPoint{Sub(centre.x, k), top}, CSPoint{Add(centre.x, k), top}}};
  }
  // The dot is filled with the line's colour at the stroke opacity and has no stroke or gradient.
  // A strokeOpacity of -1 counts as not given in AtOpacity.
  dotProps = props.copy();
  dotProps->gradient.reset();
  dotProps->gradientSpan.reset();
  dotProps->setFillColor(line.kolor());
  dotProps->fillOpacity = props.strokeOpacity;
  dotProps->fillIsCurrentColor = false;
  dotProps->alternateFillRule = false;
  dotProps->lineInfo.setKolorWithoutRegistering(g_nilKolor);
  dotProps->strokeOpacity = -1;
  return true;
}

}  // namespace

void SvgFinishPolygon(SvgImportState& state, DRSvgProps& levelProps) {
  // The element is taken out of the state. Every early return below destroys it, and the state's
  // current element stays empty.
  std::unique_ptr<DRElement> element = std::move(state.currentElement);
  auto* polygon = dynamic_cast<DRElementPolygon*>(element.get());
  if (!polygon) return;
  std::unique_ptr<DRSvgProps> dotProps;
  // MakeCapDot may decline. The polygon is then kept as it is when it has two or more points, or
  // dropped by the usable test below.
  if (IsZeroLengthSubpath(*polygon)) MakeCapDot(levelProps, *polygon, dotProps);
  DRSvgProps& props = dotProps ? *dotProps : levelProps;
  // A lone move, or control pairs that do not match the points, build nothing.
  const size_t pairs = polygon->controlPairs().size();
  const bool usable = polygon->points().size() >= 2 && (pairs == 0 || pairs == polygon->points().size());
  // A usable polygon keeps an exact-size copy of its lists; the large buffers return to the
  // scratch either way.
  ReturnScratch(state, *polygon, usable);
  if (!usable) return;
  MakePolygonRelative(state, *polygon);
  // SvgSetFilledFrameAndProps works on state.currentElement, so the element is put back for the
  // call and taken again afterwards.
  state.currentElement = std::move(element);
  const bool kept = SvgSetFilledFrameAndProps(state, props, true);
  element = std::move(state.currentElement);
  if (!kept || !element) return;
  // The element is still the polygon cast above; the cast is only redone after the moves.
  polygon = static_cast<DRElementPolygon*>(element.get());
  const DRLineInfo& line = polygon->lineStyle();
  const bool strokeShows = IsVisibleKolor(line.kolor()) && line.width() > 0;
  const bool fillShows = IsVisibleKolor(polygon->fillKolor()) || polygon->gradient().has_value();
  // A subpath that shows neither stroke nor fill is discarded.
  if (!strokeShows && !fillShows) return;
  // The set keeps the element's address, which stays the same once the element moves into the
  // collection.
  if (dotProps) state.capDots.insert(element.get());
  if (!state.insideDefs && !state.notes.isEmpty()) polygon->setNotes(state.notes);
  if (state.currentCollection) state.currentCollection->push_back(std::move(element));
}

bool SvgHandlePathSpec(SvgImportState& state, DRSvgProps& props, QStringView data) {
  // Each path starts from a clean state: no frame, no subpath start, current point (0,0), no
  // previous controls and a point count of 0.
  data = data.trimmed();
  state.clearWorkingFrame();
  state.subpathStart = kNoPoint;
  state.currentPoint = CSPoint{0, 0};
  state.firstCubicControl = kNoPoint;
  state.lastCubicControl = kNoPoint;
  state.lastQuadraticControl = kNoPoint;
  state.pathPointCount = 0;
  if (!CurrentPolygon(state)) StartPolygon(state);
  // The first subpath's lists hold the whole path's points without growing.
  if (DRElementPolygon* polygon = CurrentPolygon(state); polygon && polygon->points().empty()) {
    const size_t estimate = SvgPathPointEstimate(data);
    polygon->points().reserve(estimate);
    const bool curved = std::any_of(data.begin(), data.end(), [](QChar c) {
      const char16_t lower = c.toLower().unicode();
      return lower == 'c' || lower == 's' || lower == 'q' || lower == 't' || lower == 'a';
    });
    if (curved) polygon->controlPairs().reserve(estimate);
  }

  char16_t previous = 0;
  char16_t command = 0;
  bool absolute = false;
  qsizetype pos = 0;
  // Seven slots fit the largest command, the arc.
  MeasureUnit values[7];
  // Failure drops only the subpath being built; subpaths already finished stay in the collection.
  auto fail = [&state] {
    DropCurrentElement(state);
    return false;
  };
  for (;;) {
    while (pos < data.size() && IsSeparator(data[pos])) ++pos;
    if (pos >= data.size()) break;
    const QChar c = data[pos];
    // The case of the letter picks absolute or relative. Non-ASCII letters fall to the error
    // branch.
    if (c.isLetter() && c.unicode() < 128) {
      command = QChar::toLower(c.unicode());
      absolute = c.isUpper();
      ++pos;
    } else if (IsAsciiDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('.')) {
      // Numbers repeat the previous command; pairs after a move are lines.
      if (command == 0 || command == 'z') return fail();
      if (command == 'm') command = 'l';
    } else {
      return fail();
    }
    const int count = ValueCount(command);
    if (count < 0) return fail();
    if (!(command == 'a' ? ReadArcValues(data, pos, values) : SvgParsePathValues(data, pos, count, values)))
      return fail();
    // At the cap the path is cut: what was built so far is kept.
    if (state.pathPointCount >= kSvgMaxPathPoints) {
      state.pathCut = true;
      break;
    }

    DRElementPolygon* polygon = CurrentPolygon(state);
    if (!polygon) polygon = &StartPolygon(state);
    // A new subpath begins after a close or at a move once points exist. Example: "M0 0 L10 0 Z L5
    // 5" finishes the triangle's subpath, then starts a new one at (0,0) and adds (5,5).
    if ((previous == 'z' && command != 'z') || (command == 'm' && !polygon->points().empty())) {
      SvgFinishPolygon(state, props);
      state.clearWorkingFrame();
      state.firstCubicControl = kNoPoint;
      polygon = &StartPolygon(state);
      // A subpath that does not begin with a move begins where the last one
      // ended.
      if (command != 'm') {
        SvgAddPointToPolygon(state, *polygon, state.currentPoint);
        state.subpathStart = state.currentPoint;
      }
    }
    // Relative commands measure from the current point; absolute ones from the origin.
    const CSPoint base = absolute ? CSPoint{0, 0} : state.currentPoint;
    // Relative steps add up; the point stays within the coordinate range.
    auto at = [&base](MeasureUnit x, MeasureUnit y) {
      const CSPoint p = AddPoints(base, CSPoint{x, y});
      return CSPoint{ClampCoordinate(p.x), ClampCoordinate(p.y)};
    };
    const char16_t wasCommand = previous;
    previous = command;
    switch (command) {
      case 'm': {
        const CSPoint point = at(values[0], values[1]);
        SvgAddPointToPolygon(state, *polygon, point);
        state.currentPoint = point;
        state.subpathStart = point;
        state.lastCubicControl = kNoPoint;
        state.lastQuadraticControl = kNoPoint;
        break;
      }
      case 'l':
      case 'h':
      case 'v': {
        CSPoint point = state.currentPoint;
        if (command == 'l') {
          point = at(values[0], values[1]);
        } else if (command == 'h') {
          // Only one coordinate changes. Absolute values come already clamped from
          // SvgExtractNextNumber; relative sums are clamped here.
          point.x = absolute ? values[0] : ClampCoordinate(Add(state.currentPoint.x, values[0]));
        } else {
          point.y = absolute ? values[0] : ClampCoordinate(Add(state.currentPoint.y, values[0]));
        }
        // A line that starts a subpath without a move begins at the current point.
        if (polygon->points().empty()) SvgAddPointToPolygon(state, *polygon, state.currentPoint);
        SvgAddPointToPolygon(state, *polygon, point);
        state.currentPoint = point;
        state.lastCubicControl = kNoPoint;
        state.lastQuadraticControl = kNoPoint;
        break;
      }
      case 'c':
      case 's': {
        CSPoint control1;
        CSPoint control2;
        CSPoint end;
        if (command == 'c') {
          control1 = at(values[0], values[1]);
          control2 = at(values[2], values[3]);
          end = at(values[4], values[5]);
        } else {
          // The reflection is used only directly after another cubic. Example: current (10,10) and
          // last control (5,0) give (15,20); otherwise the first control is the current point
          // itself.
          const bool afterCubic = (wasCommand == 'c' || wasCommand == 's') && !IsNoPoint(state.lastCubicControl);
          control1 = afterCubic
                         ? CSPoint{Sub(Add(state.currentPoint.x, state.currentPoint.x), state.lastCubicControl.x),
                                   Sub(Add(state.currentPoint.y, state.currentPoint.y), state.lastCubicControl.y)}
                         : state.currentPoint;
          control2 = at(values[0], values[1]);
          end = at(values[2], values[3]);
        }
        SvgAddCubicBezierToPath(state, *polygon, control1, control2, end);
        // The reflection uses the second control of this curve, kept in the state's last control.
        state.lastCubicControl = control2;
        state.lastQuadraticControl = kNoPoint;
        state.currentPoint = end;
        break;
      }
      case 'q':
      case 't': {
        CSPoint control;
        CSPoint end;
        if (command == 'q') {
          control = at(values[0], values[1]);
          end = at(values[2], values[3]);
        } else {
          // As with cubics, a smooth quadratic reflects the previous quadratic's control only
          // directly after one; otherwise the control is the current point.
          const bool afterQuadratic =
              (wasCommand == 'q' || wasCommand == 't') && !IsNoPoint(state.lastQuadraticControl);
          control = afterQuadratic
                        ? CSPoint{Sub(Add(state.currentPoint.x, state.currentPoint.x), state.lastQuadraticControl.x),
                                  Sub(Add(state.currentPoint.y, state.currentPoint.y), state.lastQuadraticControl.y)}
                        : state.currentPoint;
          end = at(values[0], values[1]);
        }
        SvgAddQuadraticBezierToPath(state, *polygon, control, end);
        // The quadratic control itself is stored, not the cubic controls it was turned into, so
        // "t" reflects the right point.
        state.lastQuadraticControl = control;
        state.lastCubicControl = kNoPoint;
        state.currentPoint = end;
        break;
      }
      case 'a': {
        const CSPoint end = at(values[5], values[6]);
        // When ArcSegments gives no segments (zero radius, coincident ends), no point is added,
        // yet the current point still moves to the end.
        ArcSegments(state, state.currentPoint, values, end);
        for (size_t i = 0; i + 2 < state.arcSegments.size(); i += 3) {
          SvgAddCubicBezierToPath(state, *polygon, state.arcSegments[i], state.arcSegments[i + 1],
                                  state.arcSegments[i + 2]);
        }
        state.currentPoint = end;
        state.lastCubicControl = kNoPoint;
        state.lastQuadraticControl = kNoPoint;
        break;
      }
      case 'z': {
        // Closing keeps the control pairs in step with the points.
        polygon->closeKeepingControls();
        // The current point returns to the subpath's start, where the next subpath begins if it
        // has no move.
        if (!IsNoPoint(state.subpathStart)) state.currentPoint = state.subpathStart;
        state.lastCubicControl = kNoPoint;
        state.lastQuadraticControl = kNoPoint;
        break;
      }
      default:
        return fail();
    }
  }
  return true;
}

void SvgReadPath(SvgImportState& state, DRSvgProps& props, QStringView data) {
  const QStringView trimmed = data.trimmed();
  // Empty data or "none" draws nothing and leaves the current element alone.
  if (trimmed.isEmpty() || trimmed == u"none") return;
  // Any element left from before is dropped, so the path starts on a fresh polygon.
  DropCurrentElement(state);
  SvgHandlePathSpec(state, props, trimmed);
  DRElementPolygon* polygon = CurrentPolygon(state);
  // The last subpath is finished only when it can draw; a lone move is dropped below.
  if (polygon && (polygon->points().size() >= 2 || IsZeroLengthSubpath(*polygon))) {
    SvgFinishPolygon(state, props);
  }
  // Drops what remains: a lone move, or nothing when SvgFinishPolygon took the element.
  DropCurrentElement(state);
}

void SvgCombineSubpaths(DRElementList& made, const DRSvgProps& props) {
  // Fewer than two subpaths are left alone. Style is judged from the first polygon only, and any
  // non-polygon member stops the merge.
  if (made.size() < 2) return;
  const auto* first = dynamic_cast<const DRElementPolygon*>(made.front().get());
  if (!first) return;
  const bool fills = IsVisibleKolor(first->fillKolor()) || first->gradient().has_value();
  const DRLineInfo& line = first->lineStyle();
  const bool strokes = IsVisibleKolor(line.kolor()) && line.width() > 0;
  if (std::any_of(made.begin(), made.end(),
                  [](const auto& element) { return !dynamic_cast<const DRElementPolygon*>(element.get()); }))
    return;
  if (!fills) return;
  DRElementList members;
  members.reserve(made.size());
  // The compound gets copies made before the subpaths lose their fill below.
  for (const auto& element : made) members.push_back(element->copy());
  auto compound = std::make_unique<DRElementMultipath>(std::move(members));
  // The fill rule comes from the level, so holes between subpaths follow SVG's fill-rule.
  compound->setFillRule(props.alternateFillRule ? Qt::OddEvenFill : Qt::WindingFill);
  if (!strokes) {
    made.clear();
    made.push_back(std::move(compound));
    return;
  }
  // A compound draws its line inside its frame, while SVG strokes on the
  // outline: the outlines follow the fill, each subpath stroked as drawn
  // (open ones left open).
  DRLineInfo none = line;
  none.setKolorWithoutRegistering(g_nilKolor);
  compound->setLineInfo(none);
  for (auto& element : made) {
    auto* polygon = static_cast<DRElementPolygon*>(element.get());
    polygon->setFillKolor(g_nilKolor);
    polygon->setGradient(std::nullopt);
  }
  made.insert(made.begin(), std::move(compound));
}

// Needs a polygon already current and adds the points to it. Pairs are read until one cannot be,
// so an odd last number is ignored.
void SvgReadPoints(SvgImportState& state, QStringView points) {
  points = points.trimmed();
  DRElementPolygon* polygon = CurrentPolygon(state);
  if (!polygon || points == u"none") return;
  qsizetype pos = 0;
  for (;;) {
    MeasureUnit pair[2];
    if (!SvgParsePathValues(points, pos, 2, pair)) break;
    // The same point cap as path data; points past it are dropped and the cut is recorded.
    if (state.pathPointCount >= kSvgMaxPathPoints) {
      state.pathCut = true;
      break;
    }
    SvgAddPointToPolygon(state, *polygon, CSPoint{pair[0], pair[1]});
  }
}

// ---- Transforms ----

namespace {

// A transform function's map of user space (measures).
std::optional<QTransform> TransformFunction(QStringView name, const QList<QStringView>& arguments,
                                            const CSRect& viewBox) {
  // Plain numbers for scale, skew and matrix must be finite and at most 1e9 in size; any failure
  // discards the whole function.
  auto number = [](QStringView argument, double* out) {
    bool ok = false;
    *out = argument.toDouble(&ok);
    return ok && std::isfinite(*out) && std::fabs(*out) <= 1e9;
  };
  switch (SvgKeyForName(name)) {
    case kSvgRotate: {
      // arguments[0] always exists: the caller skips functions with no arguments. The angle goes
      // through SvgParseRotation, so units such as "rad" are accepted.
      const double radians = double(SvgParseRotation(arguments[0])) / double(kSvgFullTurn) * 2 * std::numbers::pi;
      const double c = std::cos(radians), s = std::sin(radians);
      const QTransform turn(c, s, -s, c, 0, 0);
      if (arguments.size() < 3) return turn;
      const double cx = double(SvgParseMeasure(arguments[1], viewBox.width));
      const double cy = double(SvgParseMeasure(arguments[2], viewBox.height));
      // QTransform applies the left factor first: move the centre to the origin, turn, move back.
      // With exactly two arguments the centre is ignored.
      return QTransform::fromTranslate(-cx, -cy) * turn * QTransform::fromTranslate(cx, cy);
    }
    case kSvgScale: {
      double sx = 1, sy = 1;
      if (!number(arguments[0], &sx)) return std::nullopt;
      // One argument scales both axes alike.
      sy = sx;
      if (arguments.size() >= 2 && !number(arguments[1], &sy)) return std::nullopt;
      return QTransform::fromScale(sx, sy);
    }
    case kSvgScaleX:
    case kSvgScaleY: {
      double factor = 1;
      if (!number(arguments[0], &factor)) return std::nullopt;
      return SvgKeyForName(name) == kSvgScaleX ? QTransform::fromScale(factor, 1) : QTransform::fromScale(1, factor);
    }
    case kSvgTranslate:
      // Moves are lengths, so units and percentages of the viewBox sides apply; a missing y is 0.
      return QTransform::fromTranslate(
          double(SvgParseMeasure(arguments[0], viewBox.width)),
          arguments.size() >= 2 ? double(SvgParseMeasure(arguments[1], viewBox.height)) : 0.0);
    default:
      break;
  }
  if (name == u"skewX" || name == u"skewY") {
    double degrees = 0;
    if (!number(arguments[0], &degrees)) return std::nullopt;
    // Near ±90 degrees the shear grows without bound, and such functions are dropped.
    const double shear = std::tan(degrees * std::numbers::pi / 180.0);
    if (!std::isfinite(shear) || std::fabs(shear) > 1e6) return std::nullopt;
    return name == u"skewX" ? QTransform(1, 0, shear, 1, 0, 0) : QTransform(1, shear, 0, 1, 0, 0);
  }
  if (name == u"matrix" && arguments.size() >= 6) {
    double v[6];
    for (int i = 0; i < 6; ++i) {
      if (!number(arguments[i], &v[i])) return std::nullopt;
    }
    // The move is in user units.
    return QTransform(v[0], v[1], v[2], v[3], v[4] * double(kSvgMeasurePerPixel), v[5] * double(kSvgMeasurePerPixel));
  }
  // Unknown names, and a matrix with fewer than six arguments, give nothing, and the caller skips
  // them.
  return std::nullopt;
}

// Whether the map's axes stay at right angles (no shear), allowing for
// rounding.
bool IsRectangular(const QTransform& m) {
  // The dot product of the images of the two axes, compared with their lengths. Example: a 30°
  // rotation gives 0 and passes, while skewX(30) does not.
  const double dot = m.m11() * m.m21() + m.m12() * m.m22();
  const double lengths = std::hypot(m.m11(), m.m12()) * std::hypot(m.m21(), m.m22());
  return std::fabs(dot) <= 1e-9 * std::max(lengths, 1e-300);
}

// Results are rounded and clamped like parsed coordinates.
CSPoint MapPoint(const QTransform& m, CSPoint p) {
  const QPointF mapped = m.map(QPointF(double(p.x), double(p.y)));
  return CSPoint{ClampCoordinate(SaturatingRound<MeasureUnit>(mapped.x())),
                 ClampCoordinate(SaturatingRound<MeasureUnit>(mapped.y()))};
}

}  // namespace

QTransform SvgParseTransformList(QStringView text, const CSRect& viewBox) {
  // Empty text and "none" give the identity.
  QTransform result;
  text = text.trimmed();
  if (text.isEmpty() || text == u"none") return result;
  qsizetype pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && IsSeparator(text[pos])) ++pos;
    if (pos >= text.size()) break;
    const qsizetype nameStart = pos;
    while (pos < text.size() && text[pos] != QLatin1Char('(') && !text[pos].isSpace()) ++pos;
    const QStringView name = text.mid(nameStart, pos - nameStart);
    while (pos < text.size() && text[pos].isSpace()) ++pos;
    if (pos >= text.size() || text[pos] != QLatin1Char('(')) break;
    const qsizetype close = text.indexOf(QLatin1Char(')'), pos);
    // A missing ")" takes the arguments to the end of the text.
    const qsizetype argumentsEnd = close < 0 ? text.size() : close;
    QList<QStringView> arguments;
    qsizetype a = pos + 1;
    while (a < argumentsEnd) {
      while (a < argumentsEnd && (IsSeparator(text[a]) || text[a] == QLatin1Char('('))) ++a;
      const qsizetype start = a;
      while (a < argumentsEnd && !IsSeparator(text[a]) && text[a] != QLatin1Char('(')) ++a;
      if (a > start) arguments.append(text.mid(start, a - start));
    }
    pos = close < 0 ? text.size() : close + 1;
    // Functions with no arguments, or whose names TransformFunction does not know, are skipped
    // without affecting the rest.
    if (arguments.isEmpty()) continue;
    // Functions written later apply first: "A B" maps p to A(B(p)).
    if (const std::optional<QTransform> function = TransformFunction(name, arguments, viewBox))
      result = *function * result;
  }
  return result;
}

void SvgParseTransforms(SvgImportState& state, DRSvgProps& props, QStringView text) {
  (void)state;
  // The state is not used; only the level's viewBox and matrix are involved.
  const QTransform user = SvgParseTransformList(text, props.viewBox);
  // An identity list leaves the inherited matrix as it is.
  if (user.isIdentity()) return;
  SvgComposeTransform(props, user);
}

void SvgComposeTransform(DRSvgProps& props, const QTransform& user) {
  // In the level's untransformed drawing coordinates, which are its user
  // space less its viewBox origin; applied before what the level inherits.
  const double x = double(props.viewBox.x), y = double(props.viewBox.y);
  // The user map is moved into drawing coordinates by surrounding it with the viewBox origin's
  // moves. Left of props.matrix, it applies before the inherited map.
  const QTransform drawing = QTransform::fromTranslate(x, y) * user * QTransform::fromTranslate(-x, -y);
  QTransform composed = drawing * props.matrix;
  // A map that no longer gives numbers (overflow) is dropped.
  const qreal values[] = {composed.m11(), composed.m12(), composed.m21(), composed.m22(), composed.dx(), composed.dy()};
  // When any entry is no longer finite the level keeps its earlier matrix.
  if (std::all_of(std::begin(values), std::end(values), [](qreal v) { return std::isfinite(v); }))
    props.matrix = composed;
}

double SvgStrokeScale(const DRSvgProps& props) {
  // The square root of the area scale. Example: scale(2, 8) gives 4, and a non-finite result
  // leaves the width unscaled (1).
  const double scale = std::sqrt(std::fabs(props.matrix.determinant()));
  return std::isfinite(scale) ? scale : 1.0;
}

bool SvgShapeNeedsOutline(const DRSvgProps& props) {
  // A shear (or a scale that does not keep the axes square) cannot be drawn by turning a box, so
  // the shape needs an outline instead.
  return !IsRectangular(props.matrix);
}

void SvgApplyTransforms(SvgImportState& state, DRSvgProps& props, DRElement& element) {
  if (props.matrix.isIdentity()) return;
  // The level's map in its user space, where the element's points are.
  const double vx = double(props.viewBox.x), vy = double(props.viewBox.y);
  // The inverse of the conjugation in SvgComposeTransform, giving the map in the user space the
  // element's points are in.
  const QTransform m = QTransform::fromTranslate(-vx, -vy) * props.matrix * QTransform::fromTranslate(vx, vy);
  if (auto* polygon = dynamic_cast<DRElementPolygon*>(&element)) {
    // Polygons take the map point by point, and their frame is recomputed from the mapped points.
    MapPolygon(state, *polygon, [&m](CSPoint p) { return MapPoint(m, p); });
    return;
  }
  if (auto* line = dynamic_cast<DRElementLine*>(&element)) {
    // Both ends are mapped in working coordinates; SvgFinishElement later makes them relative.
    line->setStartPoint(MapPoint(m, line->startPoint()));
    line->setEndPoint(MapPoint(m, line->endPoint()));
    return;
  }
  // Boxes keep their shape: the centre moves with the map, the sides take
  // the lengths of its axes and the box turns with its x axis (its y axis
  // when the map mirrors, so that a mirrored text stays upright).
  const double scaleX = std::hypot(m.m11(), m.m12());
  const double scaleY = std::hypot(m.m21(), m.m22());
  // Example: rotate(90) gives atan2(1, 0), a quarter turn. scale(-1, 1) mirrors and takes the y
  // axis, giving 0, so the box neither turns nor mirrors.
  const double radians = m.determinant() < 0 ? std::atan2(-m.m21(), m.m22()) : std::atan2(m.m12(), m.m11());
  // The box's centre is mapped, and the scaled box is placed around it.
  const CSPoint centre = MapPoint(
      m, CSPoint{SaturatingCast<MeasureUnit>(double(state.x) + double(state.width) / 2),
                 SaturatingCast<MeasureUnit>(double(state.y) + double(state.height) / 2)});
  const MeasureUnit width = SaturatingRound<MeasureUnit>(double(state.width) * scaleX);
  const MeasureUnit height = SaturatingRound<MeasureUnit>(double(state.height) * scaleY);
  state.x = Sub(centre.x, width / 2);
  state.y = Sub(centre.y, height / 2);
  state.width = width;
  state.height = height;
  // Fonts and corner radii scale by the smaller axis, so a squashed map never enlarges them.
  const double smaller = std::min(scaleX, scaleY);
  if (auto* text = dynamic_cast<DRElementText*>(&element)) {
    DRTextInfo info = text->textInfo();
    QFont font = info.fontValue();
    if (font.pointSizeF() > 0 && std::isfinite(smaller)) {
      // Point sizes are held between 1 and 4096.
      font.setPointSizeF(std::clamp(font.pointSizeF() * smaller, 1.0, 4096.0));
      info.setFont(font);
      text->setTextInfo(info);
    }
  }
  if (auto* round = dynamic_cast<DRElementRoundRect*>(&element))
    round->setCornerRadius(SaturatingCast<MeasureUnit>(double(round->cornerRadius()) * smaller));
  element.setOriginalSize(CSPoint{width, height});
  // A circle looks the same at any angle, so it takes no rotation.
  const bool circle = element.elementType() == kElementEllipse && width == height;
  // The angle is taken modulo a full turn into [0, kSvgFullTurn) and added to any rotation the
  // element already has.
  int64_t angle = SaturatingRound<int64_t>(radians / (2 * std::numbers::pi) * double(kSvgFullTurn)) % kSvgFullTurn;
  if (angle < 0) angle += kSvgFullTurn;
  if (!circle && angle != 0) element.setRotation((element.rotation() + angle) % kSvgFullTurn);
}

// ---- Frames and properties ----

void SvgScaleLineWidth(DRLineInfo& line, double scale) {
  // Dash patterns are kept relative to the width and follow it.
  if (line.width() <= 0 || scale == 1.0 || !std::isfinite(scale)) return;
  // Non-positive widths, a scale of 1 and non-finite scales leave the width; otherwise it stays at
  // least 1.
  line.setWidth(std::max<MeasureUnit>(SaturatingRound<MeasureUnit>(double(line.width()) * scale), 1));
}

namespace {

// An opacity of 0-1 as a Kolor's percentage.
int OpacityPercent(double opacity) {
  // Example: 0.333 gives 33; values outside 0 to 1 are clamped first.
  return int(std::lround(std::clamp(opacity, 0.0, 1.0) * 100));
}

// A visible colour at a fill or stroke opacity that was given (0 and
// above) in place of its own, times the element's composite opacity; an
// opacity of 0 gives no colour.
Kolor AtOpacity(Kolor kolor, double given, double composite) {
  // With no given opacity and full composite opacity the colour is returned unchanged.
  if (given < 0 && composite >= 1) return kolor;
  const double own = given < 0 ? KolorOpacity(kolor) / 100.0 : given;
  // Example: a given 0.5 under a composite 0.5 gives 25 percent. A product that rounds to 0 gives
  // g_nilKolor.
  const int percent = OpacityPercent(own * std::clamp(composite, 0.0, 1.0));
  return percent == 0 ? g_nilKolor : MakeKolor(KolorRed(kolor), KolorGreen(kolor), KolorBlue(kolor), percent);
}

// The fill opacity, given or not (1), times the composite opacity.
double FillShare(const DRSvgProps& props) {
  // A fillOpacity below 0 means not given and counts as 1.
  return (props.fillOpacity < 0 ? 1.0 : std::clamp(props.fillOpacity, 0.0, 1.0)) *
         std::clamp(props.compositeOpacity(), 0.0, 1.0);
}

// A gradient under a share of opacity: each stop keeps its own opacity
// scaled by it (a stop-opacity stays where the gradient fades).
DRGradient ThroughOpacity(DRGradient gradient, double share) {
  // Invisible stops are left as they are; a share of 1 or more returns the gradient unchanged.
  if (share >= 1) return gradient;
  CSGradient::Stops stops = gradient.stops();
  for (CSGradientStop& stop : stops) {
    const Kolor k = stop.kolor;
    if (IsVisibleKolor(k))
      stop.kolor = MakeKolor(KolorRed(k), KolorGreen(k), KolorBlue(k),
                             int(std::lround(KolorOpacity(k) * std::clamp(share, 0.0, 1.0))));
  }
  gradient.setStops(std::move(stops));
  return gradient;
}

}  // namespace

void SvgSetLineInfo(SvgImportState& state, DRSvgProps& props, DRElement& element, bool outset) {
  // A visible stroke of non-zero width takes its opacities; otherwise the line gets no colour at
  // all.
  DRLineInfo line = props.lineInfo;
  Kolor kolor = line.kolor();
  kolor = IsVisibleKolor(kolor) && line.width() != 0 ? AtOpacity(kolor, props.strokeOpacity, props.compositeOpacity())
                                                     : g_nilKolor;
  line.setKolorWithoutRegistering(kolor);
  // Patterns and their phase are kept relative to the stroke width; a width
  // of 0 leaves them. A dash stays at least 1 long: the line draws a
  // pattern with an entry of 0 as no pattern.
  if (line.lineStyle() == kLineStyleCustom && line.pattern() && line.width() > 0) {
    auto relative = [&line](MeasureUnit length) {
      // Example: with a width of 2 points, a 4-point dash becomes 2 × kMeasurePerPoint, so
      // kMeasurePerPoint stands for one stroke width.
      return SaturatingRound<MeasureUnit>(double(length) * double(kMeasurePerPoint) / double(line.width()));
    };
    DRLineInfo::Pattern pattern = *line.pattern();
    for (MeasureUnit& entry : pattern) entry = std::max<MeasureUnit>(relative(entry), 1);
    line.setPattern(pattern);
    line.setPhase(relative(line.phase()));
  }
  // The frame is still in user space, where the stroke has its written
  // width; the element draws it as wide as the level's transforms make it.
  const MeasureUnit userWidth = line.width();
  SvgScaleLineWidth(line, SvgStrokeScale(props));
  element.setLineInfo(line);
  // Only visible strokes of positive width narrower than both sides outset the frame, and never
  // inside definitions. Example: a 100 × 50 frame with width 10 moves 5 up and left and grows to
  // 110 × 60.
  if (outset && !state.insideDefs && IsVisibleKolor(kolor) && userWidth > 0 &&
      userWidth < std::min(state.width, state.height)) {
    const MeasureUnit half = userWidth / 2;
    state.x = Sub(state.x, half);
    state.y = Sub(state.y, half);
    state.width = Add(state.width, userWidth);
    state.height = Add(state.height, userWidth);
  }
}

void SvgSetElementFrame(SvgImportState& state, DRSvgProps& props, DRElement& element, const CSRect& frame) {
  // Frames are stored relative to the level's viewBox origin; inside definitions that origin is
  // first taken relative to the document origin.
  CSPoint levelOrigin{props.viewBox.x, props.viewBox.y};
  if (state.insideDefs || state.storingDefinition)
    levelOrigin = CSPoint{Sub(levelOrigin.x, state.documentOrigin.x), Sub(levelOrigin.y, state.documentOrigin.y)};
  const CSRect placed{Sub(frame.x, levelOrigin.x), Sub(frame.y, levelOrigin.y), frame.width, frame.height};
  element.setFrame(placed);
  // Hidden shapes are dropped later and take no part in placing the rest.
  if (state.insideDefs || state.storingDefinition || props.hidden) return;
  // minimumOrigin tracks the smallest top-left over all visible elements, including curve
  // overshoot, line width and rotated bounds.
  auto widen = [&state](MeasureUnit x, MeasureUnit y) {
    state.minimumOrigin.x = std::min(state.minimumOrigin.x, x);
    state.minimumOrigin.y = std::min(state.minimumOrigin.y, y);
  };
  widen(placed.x, placed.y);
  if (auto* polygon = dynamic_cast<DRElementPolygon*>(&element)) {
    if (polygon->curvePointCount() > 0) {
      const CSRect curved = polygon->rawCurvedBounds();
      widen(Add(placed.x, curved.x), Add(placed.y, curved.y));
    } else {
      const MeasureUnit expansion = polygon->lineBoundsExpansion(false);
      widen(Sub(placed.x, expansion), Sub(placed.y, expansion));
    }
  }
  if (element.rotation() != 0) {
    const CSRect rotated = element.bounds(false);
    widen(rotated.x, rotated.y);
  }
}

void SvgFinishElement(SvgImportState& state, DRSvgProps& props, DRElement& element) {
  if (auto* polygon = dynamic_cast<DRElementPolygon*>(&element)) {
    // Open polygons that fill are closed for drawing and marked, so the fill covers the area SVG
    // fills.
    polygon->setAlternateFillRule(props.alternateFillRule);
    const bool fills = IsVisibleKolor(polygon->fillKolor()) || polygon->gradient().has_value();
    if (!polygon->isClosed() && fills) {
      polygon->closeKeepingControls();
      polygon->setClosedForSvgFill(true);
    }
  } else if (auto* line = dynamic_cast<DRElementLine*>(&element)) {
    // A line's ends become relative to their own bounds, which become the working frame; its line
    // info is then set without outsetting.
    const CSRect frame = RectFromPointsMU(line->startPoint(), line->endPoint());
    line->setStartPoint(CSPoint{Sub(line->startPoint().x, frame.x), Sub(line->startPoint().y, frame.y)});
    line->setEndPoint(CSPoint{Sub(line->endPoint().x, frame.x), Sub(line->endPoint().y, frame.y)});
    line->setOriginalSize(CSPoint{frame.width, frame.height});
    state.x = frame.x;
    state.y = frame.y;
    state.width = frame.width;
    state.height = frame.height;
    SvgSetLineInfo(state, props, element, false);
  }
  // Every element ends here, framed from the working frame as the steps above left it.
  SvgSetElementFrame(state, props, element, CSRect{state.x, state.y, state.width, state.height});
}

double SvgNormalizedDiagonal(double width, double height) {
  // Example: a 300 × 400 box gives the square root of 125000, about 353.6.
  return std::sqrt((width * width + height * height) / 2);
}

int64_t SvgGradientAngle(double dx, double dy) {
  // Degrees are rounded to whole numbers. At 12,700 per degree a full turn is 4,572,000. Example:
  // dx 1, dy 0 gives 0°, stored as 270 × 12,700 = 3,429,000; dy 1 gives 360°, which wraps to 0.
  // Non-finite input gives the value for 0°.
  const double degrees = std::round(std::atan2(dy, dx) * 180.0 / std::numbers::pi);
  if (!std::isfinite(degrees)) return 270 * 12700;
  int64_t angle = SaturatingRound<int64_t>((degrees + 270.0) * 12700.0) % 4572000;
  if (angle < 0) angle += 4572000;
  return angle;
}

Kolor SvgGradientKolorAt(const CSGradient::Stops& stops, double t) {
  if (stops.empty()) return g_nilKolor;
  // t from 0 to 1 is scaled to the stops' positions. Before the first stop the first colour holds,
  // and past the last stop the last colour does.
  const double position = t * double(kGradientStopScale);
  if (position <= double(stops.front().position)) return stops.front().kolor;
  for (size_t i = 1; i < stops.size(); ++i) {
    const double before = double(stops[i - 1].position), after = double(stops[i].position);
    if (position > after) continue;
    // Between two stops each channel and the opacity are mixed linearly. Example: halfway between
    // red and blue gives half of each. Stops at the same position give the later colour.
    const double f = after > before ? (position - before) / (after - before) : 1.0;
    const Kolor x = stops[i - 1].kolor, y = stops[i].kolor;
    const auto mix = [f](int u, int v) { return int(std::lround(u + (v - u) * f)); };
    return MakeKolor(mix(KolorRed(x), KolorRed(y)), mix(KolorGreen(x), KolorGreen(y)), mix(KolorBlue(x), KolorBlue(y)),
                     mix(KolorOpacity(x), KolorOpacity(y)));
  }
  return stops.back().kolor;
}

namespace {

// The stops laid out again so that SVG's start lands at a and its end at b
// (fractions of our gradient's run): the colours SVG shows at our ends are
// the new end stops, and SVG's own stops in between keep their colours.
CSGradient::Stops Respanned(const CSGradient::Stops& stops, double a, double b) {
  // Example: a 0.25 and b 0.75 move SVG's stops at 0 and 1 to 0.25 and 0.75. The new ends take the
  // colours at SVG positions -0.5 and 1.5, which are the end colours held.
  const double scale = double(kGradientStopScale);
  const auto colourAt = [&stops](double t) { return SvgGradientKolorAt(stops, t); };
  CSGradient::Stops result{{0, colourAt(-a / (b - a))}};
  for (const CSGradientStop& stop : stops) {
    const int64_t position = SaturatingRound<int64_t>((a + double(stop.position) / scale * (b - a)) * scale);
    // Stops that land at or beyond our ends are dropped; the new end stops stand for them.
    if (position > 0 && position < kGradientStopScale) result.push_back({position, stop.kolor});
  }
  result.push_back({kGradientStopScale, colourAt((1 - a) / (b - a))});
  return result;
}

// The gradient whose stops land where SVG puts them on a shape whose box is
// svgWidth x svgHeight, drawn in a frame of frameWidth x frameHeight about
// the same middle. Our linear gradient runs across the whole frame, our
// radial one out to the frame's farthest corner; SVG's run between its two
// points, or out to its radius.
DRGradient Fitted(const DRGradient& gradient, const SvgGradientSpan& span, double svgWidth, double svgHeight,
                  double frameWidth, double frameHeight) {
  const CSGradient::Stops& stops = gradient.stops();
  // Fewer than two stops leave nothing to place.
  if (stops.size() < 2) return gradient;
  DRGradient result = gradient;
  double a = 0, b = 1;
  if (gradient.isRadial()) {
    const auto relative = [](int64_t value) {
      return std::clamp(double(value) / double(kGradientStopScale), -1.0, 1.0);
    };
    // The radial centre is read as a fraction of the half frame, from -1 to 1, and reach is the
    // distance from it to the farthest corner; SVG's run is the radius scaled by the box's
    // normalized diagonal.
    const double endX = relative(gradient.radialCenter().x) * frameWidth / 2;
    const double endY = relative(gradient.radialCenter().y) * frameHeight / 2;
    const double reach = std::hypot(frameWidth / 2 + std::fabs(endX), frameHeight / 2 + std::fabs(endY));
    const double radius = span.radius * SvgNormalizedDiagonal(svgWidth, svgHeight);
    if (!(reach > 0) || !(radius > 0)) return gradient;
    b = radius / reach;
  } else {
    // SVG's direction on this box.
    result.setLinearAngle(SvgGradientAngle((span.x2 - span.x1) * svgWidth, (span.y2 - span.y1) * svgHeight));
    // The drawing angle is treated as degrees.
    const double radians = result.drawingAngle() * M_PI / 180.0;
    const double dx = std::cos(radians), dy = std::sin(radians);
    const double half = std::fabs(dx) * frameWidth / 2 + std::fabs(dy) * frameHeight / 2;
    if (!(half > 0)) return result;
    // Projects a point given in fractions of SVG's box onto our axis, from 0 at our start to 1 at
    // our end. Example: a horizontal span 0 to 1 on a frame the size of the box gives 0 and 1, and
    // the stops are kept.
    const auto along = [&](double x, double y) {
      return (((x - 0.5) * svgWidth * dx + (y - 0.5) * svgHeight * dy) + half) / (2 * half);
    };
    a = along(span.x1, span.y1);
    b = along(span.x2, span.y2);
  }
  // Non-finite or coincident ends leave the stops as they are.
  if (!std::isfinite(a) || !std::isfinite(b) || std::fabs(b - a) < 1e-9) return result;
  // A gradient that already runs as SVG's does keeps its stops.
  if (std::fabs(a) < 1e-3 && std::fabs(b - 1) < 1e-3) return result;
  result.setStops(Respanned(stops, a, b));
  return result;
}

// A gradient laid out in user space, as it falls on a shape's box: its
// span in fractions of the box, and for a radial one its focus as the
// relative centre.
std::pair<DRGradient, SvgGradientSpan> OnTheBox(const DRGradient& gradient, const SvgGradientSpan& span,
                                                const QRectF& box) {
  // An empty box cannot give fractions; the gradient keeps its values and the span is a default
  // one.
  if (!(box.width() > 0) || !(box.height() > 0)) return {gradient, SvgGradientSpan{}};
  // Fractions are held within ±1e6 so that points far outside the box stay finite.
  const auto fractionX = [&box](double x) { return std::clamp((x - box.x()) / box.width(), -1e6, 1e6); };
  const auto fractionY = [&box](double y) { return std::clamp((y - box.y()) / box.height(), -1e6, 1e6); };
  SvgGradientSpan result;
  DRGradient placed = gradient;
  if (gradient.isRadial()) {
    const double diagonal = SvgNormalizedDiagonal(box.width(), box.height());
    // The radius is measured against the box's normalized diagonal.
    result.radius = std::clamp(span.radius / diagonal, 0.0, 1e6);
    const double focusX = std::clamp(fractionX(span.x1), 0.0, 1.0);
    const double focusY = std::clamp(fractionY(span.y1), 0.0, 1.0);
    // The focus is kept inside the box and mapped to an offset from the middle scaled to ±12,700
    // at the edges, with y counted upward.
    placed.setRadialCenter(CSPoint{SaturatingRound<MeasureUnit>((focusX - 0.5) * 2 * 12700),
                                   SaturatingRound<MeasureUnit>(-(focusY - 0.5) * 2 * 12700)});
  } else {
    result.x1 = fractionX(span.x1);
    result.y1 = fractionY(span.y1);
    result.x2 = fractionX(span.x2);
    result.y2 = fractionY(span.y2);
  }
  return {placed, result};
}

}  // namespace

namespace {

// A linear gradient's span with its transform applied to its two points.
// (A radial gradient's transform is not applied.)
SvgGradientSpan Transformed(const SvgGradientSpan& span, bool radial) {
  if (radial || span.transform.isIdentity()) return span;
  QTransform m = span.transform;
  // Fractions of the box: its moves are in pixels of a box one pixel wide.
  if (!span.userSpace)
    m = QTransform(m.m11(), m.m12(), m.m21(), m.m22(), m.dx() / double(kSvgMeasurePerPixel),
                   m.dy() / double(kSvgMeasurePerPixel));
  const QPointF a = m.map(QPointF(span.x1, span.y1));
  const QPointF b = m.map(QPointF(span.x2, span.y2));
  // A transform that gives non-finite points is not applied.
  if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y())) return span;
  SvgGradientSpan result = span;
  result.x1 = a.x();
  result.y1 = a.y();
  result.x2 = b.x();
  result.y2 = b.y();
  // The transform is cleared once it is applied, so it cannot be applied twice.
  result.transform = QTransform();
  return result;
}

}  // namespace

bool SvgSetFilledFrameAndProps(SvgImportState& state, DRSvgProps& props, bool isPolygon) {
  DRElement* element = state.currentElement.get();
  // With no current element there is nothing to style, and callers see false.
  if (!element) return false;
  if (!isPolygon) {
    // With cx or cy given the position is the centre, so the frame is moved back by half a side
    // and the element resizes from its centre.
    if (state.cxGiven) state.x = Sub(state.x, state.width / 2);
    if (state.cyGiven) state.y = Sub(state.y, state.height / 2);
    if (state.cxGiven || state.cyGiven) element->setResizeFromCenter(true);
  }
  // SVG's box is captured before SvgSetLineInfo outsets the frame, so gradients are fitted from
  // this box onto the outset frame.
  const double svgX = double(state.x), svgY = double(state.y);
  const double svgWidth = double(state.width), svgHeight = double(state.height);
  SvgSetLineInfo(state, props, *element, !isPolygon);
  if (auto* closed = dynamic_cast<DRElementClosed*>(element)) {
    const std::optional<SvgGradientSpan> laid =
        props.gradient && props.gradientSpan
            ? std::optional(Transformed(*props.gradientSpan, props.gradient->isRadial()))
            : std::nullopt;
    std::optional<DRGradient> gradient;
    // User-space gradients are first laid onto the box as fractions; bounding-box ones are already
    // fractions; without a span the gradient is used as it is.
    if (props.gradient && laid && laid->userSpace) {
      const auto [onBox, span] = OnTheBox(*props.gradient, *laid, QRectF(svgX, svgY, svgWidth, svgHeight));
      gradient = Fitted(onBox, span, svgWidth, svgHeight, double(state.width), double(state.height));
    } else if (props.gradient && laid) {
      gradient = Fitted(*props.gradient, *laid, svgWidth, svgHeight, double(state.width), double(state.height));
    } else {
      gradient = props.gradient;
    }
    // A gradient is used only when the fill share rounds to more than 0 percent. Otherwise the
    // plain fill colour is used, or no fill when a gradient was given.
    if (gradient && OpacityPercent(FillShare(props)) > 0) {
      closed->setGradient(ThroughOpacity(*gradient, FillShare(props)));
    } else {
      const Kolor fill = props.fillKolor;
      closed->setFillKolor(IsVisibleKolor(fill) && !gradient
                               ? AtOpacity(fill, props.fillOpacity, props.compositeOpacity())
                               : g_nilKolor);
    }
  }
  // Negative sides are stored as 0.
  element->setOriginalSize(CSPoint{std::max<MeasureUnit>(state.width, 0), std::max<MeasureUnit>(state.height, 0)});
  // Transforms must come before SvgFinishElement, which frames the element from the state as the
  // transforms left it.
  SvgApplyTransforms(state, props, *element);
  SvgFinishElement(state, props, *element);
  // A shape that is not a polygon and ends with no area is discarded. For polygons the result is
  // true whenever an element was present.
  if (!isPolygon && dynamic_cast<DRElementClosed*>(element) && (state.width <= 0 || state.height <= 0)) {
    state.currentElement.reset();
    return false;
  }
  return true;
}
