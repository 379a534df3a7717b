/*
 * Builds a compound closed shape from member elements and draws it as one path. The list
 * constructor drops null entries, takes the union of the members' frames as its frame, and copies
 * fill, gradient and line from the first member. It then makes every member plain, stores each
 * member frame relative to that union, and records the union's size as originalSize. bezierForRect
 * scales each member frame from originalSize into the target rectangle and joins the outlines,
 * reversing later ones when no fill rule is stored; flip mirrors the members within originalSize.
 * XML reading and writing carry the optional fill rule and the member list.
 */
#include "model/DRElementMultipath.h"

#include <limits>

#include "model/DRKeyTable.h"
#include "model/ModelSupport.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"

namespace {

// Saturating conversion from 128-bit arithmetic into MeasureUnit, used so that origin shifts and
// mirroring cannot wrap.
MeasureUnit Clamp128(__int128 value) {
  if (value > std::numeric_limits<MeasureUnit>::max()) return std::numeric_limits<MeasureUnit>::max();
  if (value < std::numeric_limits<MeasureUnit>::min()) return std::numeric_limits<MeasureUnit>::min();
  return MeasureUnit(value);
}

}  // namespace

DRElementMultipath::DRElementMultipath() : DRElementClosed(kElementMultipath) {
  setConstrainToOriginalSize(true);
}

DRElementMultipath::DRElementMultipath(DRElementList elements) : DRElementMultipath() {
  // Nulls are removed first, so front() and the loop below see only real elements.
  std::erase(elements, nullptr);
  m_subelements = std::move(elements);
  // An empty list keeps the default frame and style.
  if (m_subelements.empty()) return;
  const CSRect f = UnionOfFrames(m_subelements, 0);
  setFrame(f);
  const DRElement& first = *m_subelements.front();
  setFillKolor(first.fillKolor());
  setGradient(first.gradientStyle() ? std::optional<DRGradient>(*first.gradientStyle()) : std::nullopt);
  setLineInfo(first.lineInfo());
  for (const auto& element : m_subelements) {
    element->makeVanilla();
    CSRect member = element->frame();
    // Example: with the union at (100,200), a member at (130,250) is stored at (30,50).
    member.x = Clamp128(__int128(member.x) - f.x);
    member.y = Clamp128(__int128(member.y) - f.y);
    element->setFrame(member);
  }
  setOriginalSize(CSPoint{f.width, f.height});
}

void DRElementMultipath::copyFrom(const DRElement& other) {
  DRElementClosed::copyFrom(other);
  const auto& multipath = static_cast<const DRElementMultipath&>(other);
  m_fillRule = multipath.m_fillRule;
  // A failed copy of the member list marks this element as a zombie.
  if (!TakeElementListValues(multipath.m_subelements, &m_subelements)) setZombie();
}

QPainterPath DRElementMultipath::bezierForRect(const QRectF& rect, bool forceClosed) const {
  (void)forceClosed;  // members are always closed
  const QPointF original = ConvertMeasurePoint(originalSize());
  // Example: an originalSize 100 wide drawn into a rect 50 wide gives sx 0.5, so a member at x 30
  // lands at rect.x plus 15.
  const double sx = original.x() != 0 ? rect.width() / original.x() : 1.0;
  const double sy = original.y() != 0 ? rect.height() / original.y() : 1.0;
  QPainterPath path;
  const Qt::FillRule rule = m_fillRule.value_or(Qt::WindingFill);
  path.setFillRule(rule);
  bool first = true;
  for (const auto& element : m_subelements) {
    const QRectF f = ConvertMeasureRect(element->frame());
    const QRectF scaled(rect.x() + f.x() * sx, rect.y() + f.y() * sy, f.width() * sx, f.height() * sy);
    QPainterPath outline = element->bezierForRect(scaled, true);
    // Reversing later members under the winding rule makes their overlaps with earlier members
    // cancel into holes.
    if (!first && !m_fillRule) outline = outline.toReversed();
    path.addPath(outline);
    first = false;
  }
  path.setFillRule(rule);
  return path;
}

// Each member frame is mirrored inside originalSize, and then the member flips its own outline.
// Example: width 100 with a member at x 10 and width 20 gives a new x of 70.
bool DRElementMultipath::flip(bool vertical) {
  const CSPoint original = originalSize();
  for (auto it = m_subelements.rbegin(); it != m_subelements.rend(); ++it) {
    CSRect f = (*it)->frame();
    if (vertical)
      f.y = Clamp128(__int128(original.y) - f.y - f.height);
    else
      f.x = Clamp128(__int128(original.x) - f.x - f.width);
    (*it)->setFrame(f);
    (*it)->flip(vertical);
  }
  return true;
}

CSRect DRElementMultipath::bounds(bool forPrinting) const {
  return adjustBounds(CompositeRectangle(m_subelements, frame()), forPrinting);
}

void DRElementMultipath::handleXmlNode(CSXmlDecoder& decoder, DRDrawing* drawing) {
  if (decoder.key() == kXmlAltFill) {
    // An altFill tag that has children is skipped; otherwise its number selects even-odd when
    // nonzero and winding when zero.
    if (decoder.startTag() && !decoder.endTag())
      decoder.skipTag();
    else
      m_fillRule = decoder.longValue() != 0 ? Qt::OddEvenFill : Qt::WindingFill;
    return;
  }
  if (decoder.key() != kXmlElements) {
    DRElementClosed::handleXmlNode(decoder, drawing);
    return;
  }
  // Members are read in saved order, which matters because the first stays unreversed.
  ReadElementList(decoder, drawing, &m_subelements);
  // The members are plain outlines, as the multipath made them: the reader
  // gave them what a record leaves out (the default line, the reflection's
  // default opacity), which they never had.
  for (const auto& element : m_subelements) element->makeVanilla();
}

void DRElementMultipath::noteArchiveUses() const {
  NoteArchiveUses(m_subelements);
}

void DRElementMultipath::addAdditionalNodes(CSXmlEncoder& encoder) const {
  addClosedNodes(encoder);
  // "altFill" 1 is even-odd, 0 nonzero with the members as they are; a
  // multipath without the tag reverses its later members.
  if (m_fillRule) encoder.addTagWithNumber(QStringLiteral("altFill"), *m_fillRule == Qt::OddEvenFill ? 1 : 0);
  // The members are written after the closed-shape nodes and the fill rule.
  WriteElementList(encoder, m_subelements, std::nullopt);
}
