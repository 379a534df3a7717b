/*
 * Holds an element's shadow as x and y offsets, blur, angle, colour and an x/y lock, all kept in
 * measure units. contextShadow turns these into a point-space offset and blur for painting, and
 * adjustBounds grows a bounding rectangle by the same offsets using saturating arithmetic.
 * intersectWith merges two shadows, marking the fields that differ as mixed. initWithXml and
 * archiveToXml read and write the "shadow" record.
 */
#include "model/DRShadow.h"

#include <cmath>
#include <numbers>

#include "model/DRKeyTable.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"
#include "support/SaturatingCast.h"
#include "support/XmlHelpers.h"

void DRShadow::setXOffset(MeasureUnit offset) {
  m_xOffset = offset;
  // While locked, both offsets move together.
  if (m_lockXY) m_yOffset = offset;
}

void DRShadow::setYOffset(MeasureUnit offset) {
  m_yOffset = offset;
  if (m_lockXY) m_xOffset = offset;
}

void DRShadow::setLockXY(bool lock) {
  m_lockXY = lock;
  // Locking copies x onto y, so x wins: with x 3 and y 7, both become 3. Unlocking leaves both
  // offsets as they are.
  if (lock) m_yOffset = m_xOffset;
}

namespace {

// The sine and cosine of an angle in 1/12,700 degree.
void SineAndCosine(int64_t angle, double* s, double* c) {
  // The angle divided by kMeasurePerPoint gives degrees. A stored 90 × kMeasurePerPoint gives a
  // sine of 1 and a cosine of 0.
  const double radians = double(angle) / double(kMeasurePerPoint) * std::numbers::pi / 180.0;
  *s = std::sin(radians);
  *c = std::cos(radians);
}

// Bounds arithmetic on stored values, which a file may set to anything.
MeasureUnit AddSaturating(MeasureUnit a, MeasureUnit b) {
  MeasureUnit sum = 0;
  // a + b can overflow only when both share a sign, so b's sign tells which limit to return.
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

MeasureUnit SubtractSaturating(MeasureUnit a, MeasureUnit b) {
  MeasureUnit difference = 0;
  // a − b can overflow only when b's sign is opposite to a's; a negative b means the true result
  // is too large.
  if (__builtin_sub_overflow(a, b, &difference)) return b < 0 ? INT64_MAX : INT64_MIN;
  return difference;
}

}  // namespace

DRContextShadow DRShadow::contextShadow() const {
  double s = 0, c = 0;
  // The x offset counts only through the sine and the y offset only through the cosine. At angle 0
  // the offset is (0, −yOffset in points), which places the shadow straight up.
  SineAndCosine(m_angle, &s, &c);
  // The distances point up for a positive cosine; the canvas runs downwards.
  const double x = s * double(m_xOffset) / double(kMeasurePerPoint);
  const double yUp = c * double(m_yOffset) / double(kMeasurePerPoint);
  DRContextShadow shadow;
  shadow.offset = QPointF(x, -yUp);
  shadow.blur = double(m_blur) / double(kMeasurePerPoint);
  shadow.color = ColorFromKolor(m_kolor);
  return shadow;
}

void DRShadow::set() const {
  SetContextShadow(contextShadow());
}

CSRect DRShadow::adjustBounds(const CSRect& rect) const {
  double s = 0, c = 0;
  SineAndCosine(m_angle, &s, &c);
  CSRect r = rect;
  // SaturatingCast clamps the product, since a file can store offsets of any size.
  const MeasureUnit dx = SaturatingCast<MeasureUnit>(double(m_xOffset) * s);
  if (dx < 0) {
    // With dx −5, x moves by −6 and the width grows by 6, so the left side covers the shadow plus
    // one unit.
    r.x = AddSaturating(r.x, SubtractSaturating(dx, 1));
    r.width = AddSaturating(r.width, SubtractSaturating(1, dx));
  } else {
    // A dx of 0 still widens the rectangle by 1.
    r.width = AddSaturating(r.width, AddSaturating(dx, 1));
  }
  const MeasureUnit dy = SaturatingCast<MeasureUnit>(double(m_yOffset) * c);
  if (dy >= 1) {
    // The shadow rises on the page, towards smaller y.
    r.y = SubtractSaturating(r.y, AddSaturating(dy, 1));
    r.height = AddSaturating(r.height, AddSaturating(dy, 1));
  } else {
    // For a dy of 0 or less the shadow falls downwards; with dy −4 the height grows by 5.
    r.height = AddSaturating(r.height, SubtractSaturating(1, dy));
  }
  return r;
}

void DRShadow::intersectWith(const DRShadow& other) {
  // Each differing field becomes kMixedMeasure; the lock is left as it is.
  if (m_xOffset != other.m_xOffset) m_xOffset = kMixedMeasure;
  if (m_yOffset != other.m_yOffset) m_yOffset = kMixedMeasure;
  if (m_blur != other.m_blur) m_blur = kMixedMeasure;
  if (m_angle != other.m_angle) m_angle = kMixedMeasure;
  // A differing colour becomes g_nilKolor.
  if (!AreKolorsEqual(m_kolor, other.m_kolor)) m_kolor = g_nilKolor;
}

// ---- The "shadow" record -------------------------------------------------------------

std::optional<DRShadow> DRShadow::initWithXml(CSXmlDecoder& decoder) {
  DRShadow shadow;  // "<shadow/>" is the default shadow
  const bool read = ReadXmlChildren(decoder, kXmlShadow, [&shadow](CSXmlDecoder& decoder) {
    switch (decoder.key()) {
      case kXmlX:
        shadow.m_xOffset = decoder.longValue();
        break;
      case kXmlY:
        shadow.m_yOffset = decoder.longValue();
        break;
      case kXmlLock:
        // Any nonzero number counts as locked.
        shadow.m_lockXY = decoder.longValue() != 0;
        break;
      case kXmlBlur:
        shadow.m_blur = decoder.longValue();
        break;
      case kXmlAngle:
        shadow.m_angle = decoder.longValue();
        break;
      case kXmlColor:
        shadow.m_kolor = KolorFromString(decoder.valueView());
        break;
      default:
        break;
    }
  });
  if (!read) return std::nullopt;  // malformed, or the text ended inside the record
  return shadow;
}

void DRShadow::archiveToXml(CSXmlEncoder& encoder) const {
  const QString tag = QStringLiteral("shadow");
  encoder.openTag(tag);
  encoder.addTagWithLongNumber(QStringLiteral("x"), m_xOffset);
  encoder.addTagWithLongNumber(QStringLiteral("y"), m_yOffset);
  // The lock tag appears only when unlocked, written as 0. A record without it keeps the lock of
  // the default shadow made in initWithXml.
  if (!m_lockXY) encoder.addTagWithNumber(QStringLiteral("lock"), 0);
  encoder.addTagWithLongNumber(QStringLiteral("blur"), m_blur);
  encoder.addTagWithLongNumber(QStringLiteral("angle"), m_angle);
  // The colour is omitted when black, so reading such a record keeps the default shadow's colour.
  if (m_kolor != g_blackKolor) encoder.addTag(QStringLiteral("color"), KolorText(m_kolor).view());
  encoder.closeTag(tag);
}
