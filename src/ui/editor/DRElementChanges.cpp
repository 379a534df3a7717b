#include "ui/editor/DRElementChanges.h"

#include <algorithm>
#include <new>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "model/DRDrawing.h"
#include "model/ModelSupport.h"

namespace {

// Marks an element, and the members of a group at any depth, as held by an
// undo entry or back in the drawing: a bitmap an entry holds does not
// follow edited paintings.
void MarkUndoCopy(DRElement* element, bool undoCopy) {
  if (!element) return;
  element->setUndoCopy(undoCopy);
  // Asked of every element a Delete takes: the kind is a field, where a cast
  // searches the hierarchy; only groups are of the group kind.
  if (element->elementType() != kElementGroup) return;
  for (const auto& member : static_cast<const DRElementGroup*>(element)->subelements())
    MarkUndoCopy(member.get(), undoCopy);
}

// The element's values as an entry keeps them: never under construction,
// marked as the entry's. The caller suppresses colour registering.
std::unique_ptr<DRElement> SavedValues(const DRElement& element) {
  std::unique_ptr<DRElement> copy = element.copy();
  if (!copy) return nullptr;
  if (copy->isUnderConstruction()) copy->setUnderConstruction(false);
  MarkUndoCopy(copy.get(), true);
  return copy;
}

// The list positions rise and stay below the end.
bool RisingBelow(const std::vector<uint32_t>& positions, size_t end) {
  for (size_t k = 0; k < positions.size(); ++k) {
    if (size_t(positions[k]) >= end || (k > 0 && positions[k] <= positions[k - 1])) return false;
  }
  return true;
}

}  // namespace

DRElementChanges::~DRElementChanges() {
  // Where each element the steps moved stands now: as the latest step that
  // shows left it, else as the earliest step found it (the steps that show
  // come first). Those out of the drawing are the entry's.
  size_t owners = 0;
  for (const Step& step : m_steps) {
    if (std::holds_alternative<Membership>(step.change) || std::holds_alternative<Grouping>(step.change)) ++owners;
  }
  const auto visit = [&](const auto& each) {
    for (const Step& step : m_steps) {
      if (const auto* membership = std::get_if<Membership>(&step.change)) {
        const bool in = step.applied ? membership->adds : !membership->adds;
        const std::vector<DRElement*>& elements = membership->elements;
        for (size_t k = 0; k < elements.size(); ++k) {
          FetchElement(elements, k + kElementFetchAhead);
          each(elements[k], in, step.applied);
        }
      } else if (const auto* grouping = std::get_if<Grouping>(&step.change)) {
        const bool in = step.applied ? grouping->gathers : !grouping->gathers;
        each(grouping->group, in, step.applied);
      }
    }
  };
  if (owners <= 1) {
    // One step moved them: it alone says where they are.
    visit([](DRElement* element, bool in, bool) {
      if (!in) delete element;
    });
    return;
  }
  std::unordered_map<DRElement*, bool> where;
  visit([&](DRElement* element, bool in, bool applied) {
    if (applied)
      where[element] = in;
    else
      where.try_emplace(element, in);
  });
  for (const auto& [element, in] : where) {
    if (!in) delete element;
  }
}

// ---- Recording ----------------------------------------------------------------------------------

bool DRElementChanges::recordValues(const DRElementList& list, const std::vector<uint32_t>& positions) {
  if (positions.empty()) return true;
  if (!RisingBelow(positions, list.size())) return false;
  try {
    Values values;
    values.positions.reserve(positions.size());
    values.elements.reserve(positions.size());
    values.saved.reserve(positions.size());
    // The copies' colours are the elements' own, not chosen anew.
    const ColorRegisterSuppression suppression;
    for (const uint32_t position : positions) {
      DRElement* element = list[position].get();
      if (!element) continue;
      std::unique_ptr<DRElement> saved = SavedValues(*element);
      if (!saved) return false;
      values.positions.push_back(position);
      values.elements.push_back(element);
      values.saved.push_back(std::move(saved));
    }
    m_steps.push_back(Step{std::move(values)});
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_recordedKnown = false;
  return true;
}

namespace {

// Fills a geometry step's positions and elements for the elements at
// `positions` (rising, within the list), `keep` adding what the step holds
// of each; false when the positions are not of the list.
template <typename Kept, typename Keep>
bool CollectElements(const DRElementList& list, const std::vector<uint32_t>& positions, Kept* kept, Keep keep) {
  if (!RisingBelow(positions, list.size())) return false;
  kept->positions.reserve(positions.size());
  kept->elements.reserve(positions.size());
  for (const uint32_t position : positions) {
    DRElement* element = list[position].get();
    if (!element) continue;
    kept->positions.push_back(position);
    kept->elements.push_back(element);
    keep(*element);
  }
  return true;
}

}  // namespace

bool DRElementChanges::recordFrames(const DRElementList& list, const std::vector<uint32_t>& positions) {
  if (positions.empty()) return true;
  try {
    Frames frames;
    frames.frames.reserve(positions.size());
    if (!CollectElements(list, positions, &frames,
                         [&frames](const DRElement& element) { frames.frames.push_back(element.frame()); }))
      return false;
    m_steps.push_back(Step{std::move(frames)});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool DRElementChanges::recordTurns(const DRElementList& list, const std::vector<uint32_t>& positions) {
  if (positions.empty()) return true;
  try {
    Turns turns;
    turns.rotations.reserve(positions.size());
    if (!CollectElements(list, positions, &turns,
                         [&turns](const DRElement& element) { turns.rotations.push_back(element.rotation()); }))
      return false;
    m_steps.push_back(Step{std::move(turns)});
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_recordedKnown = false;
  return true;
}

bool DRElementChanges::recordFlips(const DRElementList& list, const std::vector<uint32_t>& positions, bool vertical) {
  if (positions.empty()) return true;
  try {
    Flips flips;
    flips.vertical = vertical;
    if (!CollectElements(list, positions, &flips, [](const DRElement&) {})) return false;
    m_steps.push_back(Step{std::move(flips)});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool DRElementChanges::recordsValuesOf(const DRElement* element) const {
  if (!m_recordedKnown) {
    m_recorded.clear();
    for (const Step& step : m_steps) {
      if (const auto* values = std::get_if<Values>(&step.change))
        m_recorded.insert(m_recorded.end(), values->elements.begin(), values->elements.end());
      else if (const auto* turns = std::get_if<Turns>(&step.change); turns && turnsOnly)
        m_recorded.insert(m_recorded.end(), turns->elements.begin(), turns->elements.end());
    }
    std::sort(m_recorded.begin(), m_recorded.end());
    m_recordedKnown = true;
  }
  return std::binary_search(m_recorded.begin(), m_recorded.end(), element);
}

void DRElementChanges::recordRemoval(const DRElementList& list, std::vector<uint32_t> positions, DRElementList taken) {
  Membership removal;
  removal.sizeWith = list.size() + taken.size();
  removal.positions = std::move(positions);
  removal.elements.reserve(taken.size());
  for (auto& element : taken) {
    MarkUndoCopy(element.get(), true);
    removal.elements.push_back(element.release());
  }
  m_steps.push_back(Step{std::move(removal)});
}

void DRElementChanges::recordAddition(const DRElementList& list, std::vector<uint32_t> positions,
                                      std::vector<DRElement*> added) {
  if (added.empty()) return;
  // Further elements put in after those of the step before (one command
  // placing several in turn) join that step.
  if (!m_steps.empty()) {
    if (auto* last = std::get_if<Membership>(&m_steps.back().change);
        last && last->adds && !last->positions.empty() && positions.front() > last->positions.back()) {
      last->positions.insert(last->positions.end(), positions.begin(), positions.end());
      last->elements.insert(last->elements.end(), added.begin(), added.end());
      last->sizeWith = list.size();
      return;
    }
  }
  Membership addition;
  addition.adds = true;
  addition.sizeWith = list.size();
  addition.positions = std::move(positions);
  addition.elements = std::move(added);
  m_steps.push_back(Step{std::move(addition)});
}

void DRElementChanges::recordOrder(const DRElementList& list, uint32_t first, std::vector<uint32_t> order) {
  m_steps.push_back(Step{Order{first, std::move(order), list.size()}});
}

void DRElementChanges::recordGrouping(const DRElementList& list, bool gathered, DRElementGroup* group,
                                      uint32_t groupPosition, std::vector<uint32_t> memberPositions) {
  // The list now holds the group (gathered) or the members.
  const size_t scattered = gathered ? list.size() - 1 + memberPositions.size() : list.size();
  if (!gathered) MarkUndoCopy(group, true);
  m_steps.push_back(Step{Grouping{gathered, group, groupPosition, std::move(memberPositions), scattered}});
}

// ---- Undo and redo ----------------------------------------------------------------------------

bool DRElementChanges::swap(DRDrawing& drawing, const std::function<void(DRElement*)>& repaint) {
  // Undo takes the steps back from the last; redo makes them again from
  // the first.
  const bool undoing = m_steps.empty() || m_steps.front().applied;
  const auto swapStep = [&](Step& step) {
    bool done = false;
    std::visit(
        [&](auto& change) {
          using Change = std::decay_t<decltype(change)>;
          if constexpr (std::is_same_v<Change, Values>)
            done = SwapValues(change, drawing, repaint);
          else if constexpr (std::is_same_v<Change, Frames>)
            done = SwapFrames(change, drawing, repaint);
          else if constexpr (std::is_same_v<Change, Turns>)
            done = SwapTurns(change, drawing, repaint);
          else if constexpr (std::is_same_v<Change, Flips>)
            done = SwapFlips(change, drawing, repaint);
          else if constexpr (std::is_same_v<Change, Membership>)
            done = SwapMembership(change, step.applied, drawing, repaint);
          else if constexpr (std::is_same_v<Change, Order>)
            done = SwapOrder(change, drawing, repaint);
          else
            done = SwapGrouping(change, step.applied, drawing, repaint);
        },
        step.change);
    if (done) step.applied = !step.applied;
    return done;
  };
  if (undoing) {
    for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) {
      if (!swapStep(*step)) return false;
    }
  } else {
    for (Step& step : m_steps) {
      if (!swapStep(step)) return false;
    }
  }
  return true;
}

bool DRElementChanges::SwapValues(Values& values, DRDrawing& drawing, const Repaint& repaint) {
  const DRElementList& live = drawing.elements();
  const size_t count = values.elements.size();
  if (values.positions.size() != count || values.saved.size() != count) return false;
  // The very elements, where they stood, each of its recorded class.
  for (size_t k = 0; k < count; ++k) {
    const uint32_t position = values.positions[k];
    const DRElement* saved = values.saved[k].get();
    const DRElement* element = values.elements[k];
    if (position >= live.size() || live[position].get() != element || !saved || typeid(*saved) != typeid(*element))
      return false;
  }
  // The values swapped in and out are the elements' own, not colours
  // chosen anew: neither the copies nor Undo and Redo register any.
  const ColorRegisterSuppression suppression;
  // Every copy first, so that nothing changes when one cannot be made.
  DRElementList now;
  try {
    now.reserve(count);
    for (DRElement* element : values.elements) {
      now.push_back(SavedValues(*element));
      if (!now.back()) return false;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t k = 0; k < count; ++k) {
    DRElement* element = values.elements[k];
    repaint(element);
    element->takeValues(*values.saved[k]);
    values.saved[k] = std::move(now[k]);
    repaint(element);
  }
  drawing.noteElementsChanged(values.positions);
  return true;
}

bool DRElementChanges::StandWhereRecorded(const DRElementList& live, const std::vector<uint32_t>& positions,
                                          const std::vector<DRElement*>& elements) {
  if (positions.size() != elements.size()) return false;
  for (size_t k = 0; k < positions.size(); ++k) {
    if (positions[k] >= live.size() || live[positions[k]].get() != elements[k]) return false;
  }
  return true;
}

bool DRElementChanges::SwapFrames(Frames& frames, DRDrawing& drawing, const Repaint& repaint) {
  const size_t count = frames.elements.size();
  // The very elements, where they stood: a list changed beneath the entry
  // is refused rather than guessed at.
  if (frames.frames.size() != count ||
      !StandWhereRecorded(drawing.elements(), frames.positions, frames.elements))
    return false;
  // The frames change places; when every element moves by the same offset,
  // the grid of element areas follows them.
  bool alike = true;
  CSPoint offset;
  for (size_t k = 0; k < count; ++k) {
    FetchElement(frames.elements, k + kElementFetchAhead);
    DRElement* element = frames.elements[k];
    const CSRect was = element->frame();
    repaint(element);
    element->setFrame(frames.frames[k]);
    repaint(element);
    frames.frames[k] = was;
    const CSRect now = element->frame();
    // Wrapping differences: only their equality matters.
    const CSPoint by{MeasureUnit(uint64_t(now.x) - uint64_t(was.x)), MeasureUnit(uint64_t(now.y) - uint64_t(was.y))};
    if (k == 0) offset = by;
    if (by != offset || now.width != was.width || now.height != was.height) alike = false;
  }
  if (alike)
    drawing.noteElementsMoved(frames.positions, offset);
  else
    drawing.noteElementsChanged(frames.positions);
  return true;
}

bool DRElementChanges::SwapTurns(Turns& turns, DRDrawing& drawing, const Repaint& repaint) {
  const size_t count = turns.elements.size();
  if (turns.rotations.size() != count ||
      !StandWhereRecorded(drawing.elements(), turns.positions, turns.elements))
    return false;
  for (size_t k = 0; k < count; ++k) {
    FetchElement(turns.elements, k + kElementFetchAhead);
    DRElement* element = turns.elements[k];
    const int64_t was = element->rotation();
    repaint(element);
    element->setRotation(turns.rotations[k]);
    repaint(element);
    turns.rotations[k] = was;
  }
  drawing.noteElementsChanged(turns.positions);
  return true;
}

bool DRElementChanges::SwapFlips(const Flips& flips, DRDrawing& drawing, const Repaint& repaint) {
  if (!StandWhereRecorded(drawing.elements(), flips.positions, flips.elements)) return false;
  for (size_t k = 0; k < flips.elements.size(); ++k) {
    FetchElement(flips.elements, k + kElementFetchAhead);
    DRElement* element = flips.elements[k];
    repaint(element);
    element->flip(flips.vertical);
    repaint(element);
  }
  drawing.noteElementsChanged(flips.positions);
  return true;
}

bool DRElementChanges::SwapMembership(const Membership& membership, bool applied, DRDrawing& drawing,
                                      const Repaint& repaint) {
  const DRElementList& live = drawing.elements();
  const size_t count = membership.elements.size();
  if (membership.positions.size() != count) return false;
  // Undo puts removed elements back and takes added ones out; redo the
  // reverse. The list must be the one the step left: its length, and the
  // very elements where they stood while in.
  const bool putIn = membership.adds != applied;
  if (putIn) {
    if (live.size() + count != membership.sizeWith) return false;
    if (!drawing.insertElements(membership.positions, membership.elements)) return false;
    for (size_t k = 0; k < count; ++k) {
      FetchElement(membership.elements, k + kElementFetchAhead);
      MarkUndoCopy(membership.elements[k], false);
      repaint(membership.elements[k]);
    }
    return true;
  }
  if (live.size() != membership.sizeWith || !RisingBelow(membership.positions, live.size())) return false;
  for (size_t k = 0; k < count; ++k) {
    if (live[membership.positions[k]].get() != membership.elements[k]) return false;
  }
  for (DRElement* element : membership.elements) repaint(element);
  DRElementList taken;
  try {
    taken = drawing.takeElements(membership.positions);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (taken.size() != count) return false;
  for (auto& element : taken) {
    MarkUndoCopy(element.get(), true);
    (void)element.release();
  }
  return true;
}

bool DRElementChanges::SwapOrder(Order& order, DRDrawing& drawing, const Repaint& repaint) {
  const size_t size = drawing.elements().size();
  if (size != order.size || size_t(order.first) + order.order.size() > size) return false;
  // The inverse restacking, which the step keeps for the way back.
  std::vector<uint32_t> inverse(order.order.size());
  for (size_t i = 0; i < order.order.size(); ++i) {
    if (order.order[i] >= inverse.size()) return false;
    inverse[order.order[i]] = uint32_t(i);
  }
  if (!drawing.reorderElements(order.first, inverse)) return false;
  const DRElementList& live = drawing.elements();
  for (size_t i = 0; i < inverse.size(); ++i) {
    if (inverse[i] != i) repaint(live[order.first + i].get());
  }
  order.order = std::move(inverse);
  return true;
}

bool DRElementChanges::SwapGrouping(const Grouping& grouping, bool applied, DRDrawing& drawing,
                                    const Repaint& repaint) {
  const DRElementList& live = drawing.elements();
  DRElementGroup* group = grouping.group;
  const std::vector<uint32_t>& members = grouping.memberPositions;
  if (!group) return false;
  // Whether the group holds the members now: it gives them out, else it
  // takes them back.
  const bool gathered = grouping.gathers == applied;
  if (gathered) {
    const size_t size = grouping.sizeScattered + 1 - members.size();
    if (live.size() != size || grouping.groupPosition >= size || live[grouping.groupPosition].get() != group)
      return false;
    repaint(group);
    DRElementList taken = drawing.takeElements({grouping.groupPosition});
    if (taken.size() != 1) return false;
    (void)taken.front().release();
    DRElementList given = group->ungroup();
    std::vector<DRElement*> out;
    out.reserve(given.size());
    for (const auto& member : given) out.push_back(member.get());
    if (!drawing.insertElements(members, out)) {
      // Back as it was.
      group->regroup(std::move(given));
      drawing.insertElements({grouping.groupPosition}, {group});
      return false;
    }
    for (auto& member : given) (void)member.release();
    for (DRElement* member : out) repaint(member);
    MarkUndoCopy(group, true);
    return true;
  }
  if (live.size() != grouping.sizeScattered || !RisingBelow(members, live.size()) ||
      grouping.groupPosition > live.size() - members.size())
    return false;
  for (const uint32_t position : members) repaint(live[position].get());
  DRElementList taken = drawing.takeElements(members);
  if (taken.size() != members.size()) return false;
  group->regroup(std::move(taken));
  MarkUndoCopy(group, false);
  if (!drawing.insertElements({grouping.groupPosition}, {group})) {
    // Back as it was.
    DRElementList given = group->ungroup();
    std::vector<DRElement*> back;
    for (const auto& member : given) back.push_back(member.get());
    if (drawing.insertElements(members, back)) {
      for (auto& member : given) (void)member.release();
    }
    MarkUndoCopy(group, true);
    return false;
  }
  repaint(group);
  return true;
}
