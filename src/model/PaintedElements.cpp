#include "model/PaintedElements.h"

#include <algorithm>

#include "model/DRCanvasHost.h"
#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/DRElementGroup.h"
#include "model/DrawingPainter.h"
#include "support/Measure.h"

namespace {

// The group, when the element is one a paint may open.
const DRElementGroup* OpenedGroup(const DRElement* element) {
  if (!element || element->elementType() != kElementGroup) return nullptr;
  const auto* group = dynamic_cast<const DRElementGroup*>(element);
  return group && OpensForPaint(*group) ? group : nullptr;
}

// Whether the members number at least `least`, those of the groups among
// them counted (down to kMaxOpenedDepth); stops counting there.
bool HasMembers(const DRElementGroup& group, size_t least, size_t& counted, int depth) {
  for (const auto& member : group.subelements()) {
    if (!member) continue;
    if (++counted >= least) return true;
    if (member->elementType() != kElementGroup || depth >= kMaxOpenedDepth) continue;
    if (const auto* inner = dynamic_cast<const DRElementGroup*>(member.get());
        inner && HasMembers(*inner, least, counted, depth + 1))
      return true;
  }
  return false;
}

class GroupOpener {
 public:
  GroupOpener(const DRDrawing& drawing, const QRectF& area, DRCanvasHost* canvas, std::vector<PaintedMember>& members)
      : m_base(drawing.elements().size()), m_area(area), m_canvas(canvas), m_members(members) {}

  // Whether the group's members (and its finish) fit the positions left.
  bool fits(const DRElementGroup& group) const {
    return m_base + m_members.size() + group.subelements().size() + 1 <= size_t(UINT32_MAX);
  }

  // Appends the positions of the group's members that may paint in the
  // area, the group drawn at `rect` (points), then its finish; the group
  // itself lies at `origin`.
  void open(const DRElementGroup& group, const QPointF& origin, int depth, std::vector<uint32_t>& positions) {
    const QPointF inner = ConvertMeasureRect(group.frame()).translated(origin).topLeft();
    for (const auto& member : group.subelements()) {
      if (!member) continue;
      if (depth + 1 < kMaxOpenedDepth) {
        if (const DRElementGroup* nested = OpenedGroup(member.get()); nested && fits(*nested)) {
          open(*nested, inner, depth + 1, positions);
          continue;
        }
      }
      const PaintedAt painted{member.get(), inner, true, false};
      if (!member->alwaysRedraw() && !CullingRectAt(painted, m_canvas).intersects(m_area)) continue;
      take(PaintedMember{member.get(), inner, false}, positions);
    }
    // Its casing is drawn wherever it may show: the group's bounds are not
    // measured (that walks every member) to cull what paints nothing when
    // the group is not selected.
    take(PaintedMember{const_cast<DRElementGroup*>(&group), origin, true}, positions);
  }

 private:
  void take(const PaintedMember& member, std::vector<uint32_t>& positions) {
    positions.push_back(uint32_t(m_base + m_members.size()));
    m_members.push_back(member);
  }

  const size_t m_base;
  const QRectF m_area;
  DRCanvasHost* const m_canvas;
  std::vector<PaintedMember>& m_members;
};

}  // namespace

bool OpensForPaint(const DRElementGroup& group) {
  if (!group.drawsMembersApart()) return false;
  if (group.subelements().size() >= kMinOpenedMembers) return true;
  size_t counted = 0;
  return HasMembers(group, kMinOpenedMembers, counted, 0);
}

void OpenGroupsForPaint(const DRDrawing& drawing, const QRectF& area, DRCanvasHost* canvas,
                        std::vector<uint32_t>& positions, std::vector<PaintedMember>& members) {
  const DRElementList& elements = drawing.elements();
  const auto opens = [&](uint32_t position) {
    return position < elements.size() && OpenedGroup(elements[position].get());
  };
  if (std::none_of(positions.begin(), positions.end(), opens)) return;
  GroupOpener opener(drawing, area, canvas, members);
  std::vector<uint32_t> opened;
  opened.reserve(positions.size());
  for (const uint32_t position : positions) {
    const DRElementGroup* group = opens(position) ? OpenedGroup(elements[position].get()) : nullptr;
    if (group && opener.fits(*group)) {
      opener.open(*group, QPointF(), 0, opened);
    } else {
      opened.push_back(position);
    }
  }
  positions = std::move(opened);
}

PaintedAt PaintedAtPosition(const DRDrawing& drawing, const std::vector<PaintedMember>* members, uint32_t position) {
  const DRElementList& elements = drawing.elements();
  if (position < elements.size()) return PaintedAt{elements[position].get(), QPointF(), false, false};
  const size_t index = position - elements.size();
  if (!members || index >= members->size()) return PaintedAt{};
  const PaintedMember& member = (*members)[index];
  return PaintedAt{member.element, member.origin, true, member.casing};
}

QRectF CullingRectAt(const PaintedAt& painted, DRCanvasHost* canvas) {
  const QRectF cull = canvas ? canvas->cullingRectForElement(painted.element) : CullingRectForElement(painted.element);
  return painted.member ? cull.translated(painted.origin) : cull;
}

void DrawPaintedAt(const PaintedAt& painted, DRElementHostingView* host) {
  DRElement* element = painted.element;
  if (!element) return;
  if (!painted.member) {
    element->drawInView(host);
    return;
  }
  const QRectF rect = ConvertMeasureRect(element->frame()).translated(painted.origin);
  if (painted.casing) {
    element->finishDrawing(rect, host);
  } else {
    element->drawInRect(rect, host);
  }
}

void DrawCasingAloneAt(const PaintedAt& painted, DRElementHostingView* host) {
  DRElement* element = painted.element;
  if (!element || painted.casing) return;
  // Where drawInView() and drawInRect() above would draw it.
  QRectF rect = ConvertMeasureRect(element->frame());
  if (painted.member) rect.translate(painted.origin);
  element->drawCasingAlone(rect, host);
}
