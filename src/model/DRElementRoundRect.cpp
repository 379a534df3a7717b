/*
 * Draws a rectangle with rounded corners from a radius kept in measure units, taken from the
 * new-element settings, from another element on copy, or from the radius tag of a record.
 * bezierForRect converts the radius to points and caps it at half the shorter side, falling back
 * to a square-cornered rectangle when either is zero. The radius is written after the base class's
 * nodes.
 */
#include "model/DRElementRoundRect.h"

#include <algorithm>

#include "model/DRKeyTable.h"
#include "model/DRSettings.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"

DRElementRoundRect::DRElementRoundRect() : DRElementClosed(kElementRoundRect) {
  m_cornerRadius = DRSettings::forNewElements().cornerRadius();
}

void DRElementRoundRect::copyFrom(const DRElement& other) {
  DRElementClosed::copyFrom(other);
  setCornerRadius(static_cast<const DRElementRoundRect&>(other).m_cornerRadius);
}

QPainterPath DRElementRoundRect::bezierForRect(const QRectF& rect, bool forceClosed) const {
  (void)forceClosed;  // always closed
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  // Measure units to points: a stored radius of 3 * kMeasurePerPoint gives 3.
  const double radius = double(m_cornerRadius) / double(kMeasurePerPoint);
  // Absolute sides, so a flipped rect with a negative side still gets a positive limit. For a 10
  // by 4 rect the limit is 2, and a radius of 3 is cut to 2, making the short ends semicircles.
  const double limit = std::min(std::abs(rect.width()), std::abs(rect.height())) / 2;
  if (radius > 0 && limit > 0) {
    const double r = std::min(radius, limit);
    path.addRoundedRect(rect, r, r);
  } else {
    // A zero or negative radius, or a rect with a zero side, gives plain corners.
    path.addRect(rect);
  }
  return path;
}

void DRElementRoundRect::handleXmlNode(CSXmlDecoder& decoder, DRDrawing* drawing) {
  if (decoder.key() == kXmlRadius && decoder.endTag()) {
    // Stored as read, with no cap; bezierForRect caps it when drawing.
    m_cornerRadius = decoder.longValue();
    return;
  }
  DRElementClosed::handleXmlNode(decoder, drawing);
}

void DRElementRoundRect::addAdditionalNodes(CSXmlEncoder& encoder) const {
  DRElementClosed::addAdditionalNodes(encoder);
  encoder.addTagWithLongNumber(QStringLiteral("radius"), m_cornerRadius);
}
