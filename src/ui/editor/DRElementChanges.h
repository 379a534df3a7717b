#pragma once
// What one undo entry of the drawing controller changed in the drawing's
// elements, step by step as the changes were made: the old values of
// elements changed in place (whole, or only their frames), elements taken
// out or put in and where they
// stood, a restacking of a run of the list, members gathered into a group or
// given out of one. It holds only what was touched. Undo and redo swap
// values in place and move the very elements in and out of the list, so that
// every element keeps its identity: no other entry, and no selection kept in
// one, ever points at an element that an undo replaced.

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "model/DRElementGroup.h"
#include "support/Measure.h"

class DRDrawing;

class DRElementChanges {
 public:
  DRElementChanges() = default;
  // Frees the elements that only this entry holds: those out of the drawing
  // on the side the drawing is on.
  ~DRElementChanges();
  DRElementChanges(const DRElementChanges&) = delete;
  DRElementChanges& operator=(const DRElementChanges&) = delete;

  // ---- Recording, in the order the changes are made ----
  // The values of the elements at the list positions (rising), before they
  // change; false, with nothing recorded, when one cannot be copied.
  bool recordValues(const DRElementList& list, const std::vector<uint32_t>& positions);
  // The frames of the elements at the list positions (rising), before a
  // change that alters nothing else of them (a move).
  bool recordFrames(const DRElementList& list, const std::vector<uint32_t>& positions);
  // The turns of the elements at the list positions (rising), before a
  // change that turns them and alters nothing else.
  bool recordTurns(const DRElementList& list, const std::vector<uint32_t>& positions);
  // The elements at the list positions (rising) are about to be flipped
  // (vertically or not) and to change in nothing else: a flip is its own
  // inverse, so undo and redo flip them again.
  bool recordFlips(const DRElementList& list, const std::vector<uint32_t>& positions, bool vertical);
  // Whether the element's values are recorded already (for an entry of
  // turns alone, its turn).
  bool recordsValuesOf(const DRElement* element) const;
  // Records the values of the elements at the list positions (rising), or
  // only their turns in an entry of turns alone.
  bool recordState(const DRElementList& list, const std::vector<uint32_t>& positions) {
    return turnsOnly ? recordTurns(list, positions) : recordValues(list, positions);
  }
  // Elements taken out of the list from the positions (rising, in the list
  // with them in), in list order, `list` being what is left; the entry
  // holds them while they are out.
  void recordRemoval(const DRElementList& list, std::vector<uint32_t> positions, DRElementList taken);
  // Elements put into the list at the positions (rising, in the list with
  // them in), in list order, `list` being the list with them; the entry
  // holds them while they are undone.
  void recordAddition(const DRElementList& list, std::vector<uint32_t> positions, std::vector<DRElement*> added);
  // The run of the list from `first` restacked: its element i is the one
  // that stood at first + order[i].
  void recordOrder(const DRElementList& list, uint32_t first, std::vector<uint32_t> order);
  // `gathered`: the members at the positions (rising, in the list without
  // the group) went into the group, which stands at `groupPosition` in the
  // list without them. Otherwise the reverse: the group at `groupPosition`
  // (in the list without its members) gave them out to the positions. The
  // entry holds the group while it is out of the drawing (at once after it
  // gave its members out).
  void recordGrouping(const DRElementList& list, bool gathered, DRElementGroup* group, uint32_t groupPosition,
                      std::vector<uint32_t> memberPositions);
  bool isEmpty() const { return m_steps.empty(); }

  // ---- Undo and redo ----
  // Takes the drawing to the other side of the changes: back before them
  // while they show, forward again after an undo. `repaint` is told of each
  // element touched, before and after its change. False when the list is not
  // the one the entry left (it was changed beneath the entry): the step at
  // hand is then left undone and the history can no longer be trusted.
  bool swap(DRDrawing& drawing, const std::function<void(DRElement*)>& repaint);

  // The selection on the other side of the changes, in selecting order.
  std::vector<DRElement*> selection;
  // An entry for turning alone (a kUndoActionTurn entry, which a command
  // that only turns opens): what merges into it later keeps the turns of
  // the elements it does not hold yet, not copies of them.
  bool turnsOnly = false;

 private:
  struct Values {
    std::vector<uint32_t> positions;
    std::vector<DRElement*> elements;
    DRElementList saved;
  };
  struct Frames {
    std::vector<uint32_t> positions;
    std::vector<DRElement*> elements;
    std::vector<CSRect> frames;
  };
  struct Turns {
    std::vector<uint32_t> positions;
    std::vector<DRElement*> elements;
    std::vector<int64_t> rotations;
  };
  struct Flips {
    std::vector<uint32_t> positions;
    std::vector<DRElement*> elements;
    bool vertical = false;
  };
  // A removal (`adds` false) or an addition; the list's length with the
  // elements in.
  struct Membership {
    bool adds = false;
    std::vector<uint32_t> positions;
    std::vector<DRElement*> elements;
    size_t sizeWith = 0;
  };
  // The list's length, which a restacking keeps.
  struct Order {
    uint32_t first = 0;
    std::vector<uint32_t> order;
    size_t size = 0;
  };
  // The list's length with the members in and the group out.
  struct Grouping {
    bool gathers = false;
    DRElementGroup* group = nullptr;
    uint32_t groupPosition = 0;
    std::vector<uint32_t> memberPositions;
    size_t sizeScattered = 0;
  };
  struct Step {
    std::variant<Values, Frames, Turns, Flips, Membership, Order, Grouping> change;
    // The change shows in the drawing.
    bool applied = true;
  };

  using Repaint = std::function<void(DRElement*)>;
  static bool SwapValues(Values& values, DRDrawing& drawing, const Repaint& repaint);
  static bool SwapFrames(Frames& frames, DRDrawing& drawing, const Repaint& repaint);
  static bool SwapTurns(Turns& turns, DRDrawing& drawing, const Repaint& repaint);
  static bool SwapFlips(const Flips& flips, DRDrawing& drawing, const Repaint& repaint);
  // The very elements stand at the positions.
  static bool StandWhereRecorded(const DRElementList& live, const std::vector<uint32_t>& positions,
                                 const std::vector<DRElement*>& elements);
  static bool SwapMembership(const Membership& membership, bool applied, DRDrawing& drawing, const Repaint& repaint);
  static bool SwapOrder(Order& order, DRDrawing& drawing, const Repaint& repaint);
  static bool SwapGrouping(const Grouping& grouping, bool applied, DRDrawing& drawing, const Repaint& repaint);

  std::vector<Step> m_steps;
  // The elements whose values (or, in an entry of turns alone, turns) are
  // recorded, sorted; made when first asked.
  mutable std::vector<const DRElement*> m_recorded;
  mutable bool m_recordedKnown = false;
};
