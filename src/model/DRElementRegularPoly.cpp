/*
 * Builds a regular polygon element whose only own state is the vertex count. The count comes from
 * the new-element settings at construction, from another element on copy, or from the count tag of
 * a record, and each of these goes through setVertexCount, which caps it at
 * kMaxRegularPolyVertices. bezierForRect has GetPointsForRegularPoly fill a fixed array with the
 * vertices for the rect and joins them into one closed path. The count is written after the base
 * class's nodes.
 */
#include "model/DRElementRegularPoly.h"

#include <algorithm>
#include <array>

#include "model/DRKeyTable.h"
#include "model/DRSettings.h"
#include "model/GeometryHelpers.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"

DRElementRegularPoly::DRElementRegularPoly() : DRElementClosed(kElementRegularPoly) {
  setVertexCount(DRSettings::forNewElements().regularPolyVertexCount());
  // Constrained without the frame being resized; isConstrained answers true whatever this stores.
  setConstrainedNoResize(true);
}

void DRElementRegularPoly::copyFrom(const DRElement& other) {
  DRElementClosed::copyFrom(other);
  setVertexCount(static_cast<const DRElementRegularPoly&>(other).m_vertexCount);
}

void DRElementRegularPoly::setVertexCount(uint64_t count) {
  // Only an upper cap: a count of kMaxRegularPolyVertices + 5 becomes kMaxRegularPolyVertices,
  // while 0, 1 and 2 pass unchanged and are handled when drawing.
  m_vertexCount = std::min<uint64_t>(count, kMaxRegularPolyVertices);
}

QPainterPath DRElementRegularPoly::bezierForRect(const QRectF& rect, bool forceClosed) const {
  (void)forceClosed;  // always closed
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  // Counts 0 to 2 give an empty path, so nothing is filled or stroked.
  if (m_vertexCount < 3) return path;
  std::array<QPointF, kMaxRegularPolyVertices> points;
  const int count =
      GetPointsForRegularPoly(int(std::min<uint64_t>(m_vertexCount, kMaxRegularPolyVertices)), points.data(), rect);
  // The helper's returned count is checked on its own, since it may place fewer than 3 points.
  if (count < 3) return path;
  path.moveTo(points[0]);
  for (int i = 1; i < count; ++i) path.lineTo(points[size_t(i)]);
  path.closeSubpath();
  return path;
}

void DRElementRegularPoly::handleXmlNode(CSXmlDecoder& decoder, DRDrawing* drawing) {
  // The value is read only when the tag's end is reached.
  if (decoder.key() == kXmlCount && decoder.endTag()) {
    setVertexCount(uint64_t(decoder.longValue()));
    return;
  }
  DRElementClosed::handleXmlNode(decoder, drawing);
}

void DRElementRegularPoly::addAdditionalNodes(CSXmlEncoder& encoder) const {
  DRElementClosed::addAdditionalNodes(encoder);
  encoder.addTagWithLongNumber(QStringLiteral("count"), int64_t(m_vertexCount));
}
