/*
 * Implements the group element, along with free functions that containers share: copying, reading
 * and writing element lists, uniting frames and walking paintings. A group stores its members'
 * frames relative to its own origin. The constructor and regroup() subtract the group's origin
 * from each member, ungroup() adds it back, and drawing and hit testing translate by that same
 * origin. Sums of coordinates are formed in __int128 and clamped back to MeasureUnit, so they
 * saturate instead of wrapping. Saving, recording, installing and ForEachPainting() descend into
 * the members.
 */
#include "model/DRElementGroup.h"

#include <algorithm>
#include <limits>
#include <typeinfo>

#include "model/DRElementBitmap.h"
#include "model/DRKeyTable.h"
#include "model/DRPainting.h"
#include "model/ModelSupport.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"

namespace {

// Saturates: any value past a limit of MeasureUnit becomes that limit.
MeasureUnit Clamp128(__int128 value) {
  if (value > std::numeric_limits<MeasureUnit>::max()) return std::numeric_limits<MeasureUnit>::max();
  if (value < std::numeric_limits<MeasureUnit>::min()) return std::numeric_limits<MeasureUnit>::min();
  return MeasureUnit(value);
}

// Moves every member's origin by the offset, times the sign.
void MoveOrigins(const DRElementList& elements, const CSRect& by, int sign) {
  for (const auto& element : elements) {
    if (!element) continue;
    CSRect f = element->frame();
    // With sign -1, a member at x = 500 in a group at x = 200 moves to 300; +1 moves it back.
    // Sizes are untouched.
    f.x = Clamp128(__int128(f.x) + sign * __int128(by.x));
    f.y = Clamp128(__int128(f.y) + sign * __int128(by.y));
    element->setFrame(f);
  }
}

}  // namespace

// ---- Shared by the containers --------------------------------------------------------------

bool CopyElementList(const DRElementList& from, DRElementList* to) {
  // Null entries are skipped, so the copy can be shorter than the source. When copy() fails, this
  // returns false and leaves only the copies made so far.
  to->clear();
  to->reserve(from.size());
  for (const auto& element : from) {
    if (!element) continue;
    std::unique_ptr<DRElement> copy = element->copy();
    if (!copy) return false;
    // A copy takes its frame's size as an unset original size; a member
    // keeps exactly what it had, so that a copied container is the same.
    copy->setOriginalSize(element->originalSize());
    to->push_back(std::move(copy));
  }
  return true;
}

bool TakeElementListValues(const DRElementList& from, DRElementList* to) {
  // The lists are "alike" when they have the same length and every pair is non-null with the same
  // dynamic type. Then the existing member objects take the values in place; otherwise the whole
  // list is rebuilt by copying.
  const bool alike = to->size() == from.size() &&
                     std::equal(from.begin(), from.end(), to->begin(), [](const auto& source, const auto& member) {
                       return source && member && typeid(*source) == typeid(*member);
                     });
  if (!alike) return CopyElementList(from, to);
  for (size_t i = 0; i < from.size(); ++i) {
    (*to)[i]->takeValues(*from[i]);
    (*to)[i]->setOriginalSize(from[i]->originalSize());
  }
  return true;
}

void ReadElementList(CSXmlDecoder& decoder, DRDrawing* drawing, DRElementList* elements) {
  // A self-closing list tag has no members to read.
  if (decoder.endTag()) return;  // an empty list
  const int64_t listLevel = decoder.level();
  while (decoder.getNextTag()) {
    // End tags of nested members are passed over; only an end tag above the list's level ends it.
    if (decoder.endTag() && !decoder.startTag()) {
      if (decoder.level() < listLevel) return;  // the list's end tag
      continue;
    }
    if (decoder.key() == kXmlElement) {
      // An element that fails to decode is dropped.
      if (std::unique_ptr<DRElement> element = DRElement::elementWithXml(decoder, drawing))
        elements->push_back(std::move(element));
    } else {
      decoder.skipTag();
    }
    // Reading a member can consume the list's own end tag, so the level is checked again after
    // each one.
    if (decoder.level() < listLevel) return;
  }
}

void WriteElementList(CSXmlEncoder& encoder, const DRElementList& elements, std::optional<bool> passSaving) {
  encoder.openTag(QStringLiteral("elements"));
  for (const auto& element : elements) {
    if (!element) continue;
    // The element's own saving flag is restored after archiving, so passSaving overrides it only
    // while this element is written.
    const bool saving = element->isSaving();
    if (passSaving) element->setSaving(*passSaving);
    encoder.openTag(QStringLiteral("element"));
    element->archiveToXml(encoder);
    encoder.closeTag(QStringLiteral("element"));
    element->setSaving(saving);
  }
  encoder.closeTag(QStringLiteral("elements"));
}

CSRect UnionOfFrames(const DRElementList& elements, MeasureUnit minimumSide) {
  bool first = true;
  __int128 left = 0;
  __int128 top = 0;
  __int128 right = 0;
  __int128 bottom = 0;
  for (const auto& element : elements) {
    if (!element) continue;
    const CSRect f = element->frame();
    // A zero side counts as minimumSide. For example, frames (0, 0, 10, 10) and (20, 5, 0, 0) with
    // minimumSide 1 give a right edge of 21 and a bottom of 10, so the union is (0, 0, 21, 10). An
    // empty list gives all zeros.
    const __int128 width = f.width == 0 ? minimumSide : f.width;
    const __int128 height = f.height == 0 ? minimumSide : f.height;
    const __int128 r = __int128(f.x) + width;
    const __int128 b = __int128(f.y) + height;
    left = first ? f.x : std::min<__int128>(left, f.x);
    top = first ? f.y : std::min<__int128>(top, f.y);
    right = first ? r : std::max(right, r);
    bottom = first ? b : std::max(bottom, b);
    first = false;
  }
  return CSRect{Clamp128(left), Clamp128(top), Clamp128(right - left), Clamp128(bottom - top)};
}

// ---- The group ----------------------------------------------------------------------------

DRElementGroup::DRElementGroup() : DRElement(kElementGroup) {}

DRElementGroup::DRElementGroup(DRElementList elements) : DRElementGroup() {
  // With no members left after removing nulls, the frame keeps its default. Otherwise the frame
  // becomes the union, with kMeasurePerPoint as the minimum side, and the members are moved to be
  // relative to it.
  std::erase(elements, nullptr);
  m_subelements = std::move(elements);
  if (m_subelements.empty()) return;
  const CSRect f = UnionOfFrames(m_subelements, kMeasurePerPoint);
  setFrame(f);
  MoveOrigins(m_subelements, f, -1);
}

DRElementList DRElementGroup::ungroup() {
  // Returns the members in page coordinates and leaves the group empty.
  MoveOrigins(m_subelements, frame(), 1);
  return std::exchange(m_subelements, {});
}

void DRElementGroup::regroup(DRElementList members) {
  std::erase(members, nullptr);
  // Uses the group's current frame without recomputing it from the new members.
  MoveOrigins(members, frame(), -1);
  m_subelements = std::move(members);
}

void DRElementGroup::copyFrom(const DRElement& other) {
  DRElement::copyFrom(other);
  // A failed copy marks the group as a zombie.
  if (!TakeElementListValues(static_cast<const DRElementGroup&>(other).m_subelements, &m_subelements)) setZombie();
}

bool DRElementGroup::savedUsedPaintings(CSXmlEncoder& encoder, const QString& imageFolder, bool inPlace,
                                        QSet<QString>& written, CSError* error) {
  for (const auto& element : m_subelements) {
    // Stops at the first member that fails.
    if (!element->savedUsedPaintings(encoder, imageFolder, inPlace, written, error)) return false;
  }
  return true;
}

void DRElementGroup::recordImageGuid(QHash<QString, std::shared_ptr<DRPainting>>& paintings) const {
  for (const auto& element : m_subelements) element->recordImageGuid(paintings);
}

bool DRElementGroup::installImageFromDict(const QHash<QString, QByteArray>& images, DRPaintingsByGuid* paintings) {
  // Members are visited last to first, stopping at the first failure.
  for (auto it = m_subelements.rbegin(); it != m_subelements.rend(); ++it) {
    if (!(*it)->installImageFromDict(images, paintings)) return false;
  }
  return true;
}

CSRect DRElementGroup::bounds(bool forPrinting) const {
  return adjustBounds(CompositeRectangle(m_subelements, frame()), forPrinting);
}

bool DRElementGroup::drawsConcurrently() const {
  // Requires that the group draws plainly and that every member is non-null and draws concurrently
  // itself.
  if (!drawsPlainly()) return false;
  for (const auto& element : m_subelements) {
    if (!element || !element->drawsConcurrently()) return false;
  }
  return true;
}

void DRElementGroup::prepareToSketchConcurrently() const {
  for (const auto& element : m_subelements) {
    if (element) element->prepareToSketchConcurrently();
  }
}

void DRElementGroup::prepareToDrawConcurrently(std::vector<std::shared_ptr<const void>>* kept) const {
  (void)bounds(false);
  for (const auto& element : m_subelements) {
    if (element) element->prepareToDrawConcurrently(kept);
  }
}

void DRElementGroup::drawInRect(const QRectF& rect, DRElementHostingView* view) {
  QRectF r = rect;
  setupDrawing(&r);
  for (const auto& element : m_subelements) {
    // Member frames are relative, so each is shifted by the top-left that setupDrawing() produced.
    element->drawInRect(ConvertMeasureRect(element->frame()).translated(r.topLeft()), view);
  }
  finishDrawing(r, view);
}

bool DRElementGroup::isPointInElement(const QPointF& point, DRElementHostingView* view, bool forClick) {
  const QPointF inGroup = point - ConvertMeasurePoint(CSPoint{frame().x, frame().y});
  // The last member, drawn on top, is tested first, and the first hit answers.
  for (auto it = m_subelements.rbegin(); it != m_subelements.rend(); ++it) {
    if ((*it)->isPointInElement(inGroup, view, forClick)) return true;
  }
  return false;
}

bool DRElementGroup::intersectsWithRect(const QRectF& rect, DRElementHostingView* view) {
  const QRectF inGroup = rect.translated(-ConvertMeasurePoint(CSPoint{frame().x, frame().y}));
  for (auto it = m_subelements.rbegin(); it != m_subelements.rend(); ++it) {
    if ((*it)->intersectsWithRect(inGroup, view)) return true;
  }
  return false;
}

void DRElementGroup::handleXmlNode(CSXmlDecoder& decoder, DRDrawing* drawing) {
  // Only the "elements" key is read here; every other key goes to the base.
  if (decoder.key() != kXmlElements) {
    DRElement::handleXmlNode(decoder, drawing);
    return;
  }
  ReadElementList(decoder, drawing, &m_subelements);
}

void NoteArchiveUses(const DRElementList& elements) {
  for (const auto& element : elements)
    if (element) element->noteArchiveUses();
}

void MarkPaintingsUnused(const DRElementList& elements) {
  // Clears the in-use flag on every painting reached, nested groups included.
  ForEachPainting(elements, [](const std::shared_ptr<DRPainting>& painting) { painting->setInUse(false); });
}

void ForEachPainting(const DRElementList& elements,
                     const std::function<void(const std::shared_ptr<DRPainting>&)>& visit) {
  for (const auto& element : elements) {
    if (!element) continue;
    // A branch is taken only when both the type code and the dynamic_cast agree. Bitmaps without a
    // painting are skipped.
    if (element->elementType() == kElementGroup) {
      if (const auto* group = dynamic_cast<const DRElementGroup*>(element.get()))
        ForEachPainting(group->subelements(), visit);
    } else if (element->elementType() == kElementBitmap) {
      const auto* bitmap = dynamic_cast<const DRElementBitmap*>(element.get());
      if (bitmap && bitmap->painting()) visit(bitmap->painting());
    }
  }
}

void DRElementGroup::noteArchiveUses() const {
  NoteArchiveUses(m_subelements);
}

void DRElementGroup::addAdditionalNodes(CSXmlEncoder& encoder) const {
  // Members are archived with the group's own saving flag.
  WriteElementList(encoder, m_subelements, isSaving());
}
