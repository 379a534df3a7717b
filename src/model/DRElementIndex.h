#pragma once
// A uniform grid over the areas the top-level elements of a list may paint
// (their bounds grown by the culling margin), so that hit testing and the
// canvas's repaint visit the few elements near a point or an area instead
// of the whole list. It only narrows the search: every element it names is
// still asked itself, so answers and order are those of a walk over the list.
//
// The grid does not watch the elements. The list's owner counts the changes
// of the list (elements added, removed or restacked) and passes the count
// to update(), so that checking it costs the same whatever the list's
// length. A change of the list made through the owner's one-pass steps is
// followed (followRemoval(), followInsertion(), followReorder()): the grid
// renumbers its entries and files what came in, rather than being rebuilt.
// A change of an element's frame, rotation, style or content is reported
// with noteChanged() or followChanges(), which file the element anew, or
// for a move that changes nothing but the places of some elements with
// followMove() (which, when every element moved by the same offset, shifts
// the whole grid); invalidate() leaves the grid to be rebuilt.

#include <QRectF>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "model/DRElementGroup.h"

// Restacks the run of `values` from `first` in place: its element i becomes
// the one that stood at first + order[i], `order` being a permutation of the
// run. It follows the permutation's cycles instead of copying the run, so a
// long run needs no second buffer of its size (filling one is what costs).
template <typename Values>
void PermuteRun(Values& values, size_t first, const std::vector<uint32_t>& order) {
  std::vector<bool> placed(order.size(), false);
  for (size_t start = 0; start < order.size(); ++start) {
    if (placed[start]) continue;
    placed[start] = true;
    if (order[start] == start) continue;
    auto held = std::move(values[first + start]);
    for (size_t at = start;;) {
      const size_t from = order[at];
      if (from == start) {
        values[first + at] = std::move(held);
        break;
      }
      values[first + at] = std::move(values[first + from]);
      placed[from] = true;
      at = from;
    }
  }
}

class DRElementIndex {
 public:
  // Room for the grid's arrays to grow into as elements come in: each array
  // reserved at the size it will have and its pages mapped in, by whichever
  // thread makes it (makeRoom() touches nothing of the grid), so that the
  // thread that files the elements writes into memory ready for it.
  struct Room {
    size_t count = 0;
    std::vector<const DRElement*> elements;
    std::vector<QRectF> areas;
    std::vector<uint8_t> kinds;
    std::vector<uint32_t> marks;
    std::vector<uint32_t> cellElements;
    std::vector<uint32_t> cellCounts;
    std::vector<uint32_t> entries;
  };
  // What a room for the grid grown to `count` elements holds: the sizes the
  // arrays will have, the cells' entries by the share they have now.
  struct RoomSizes {
    size_t count = 0;
    size_t cellElements = 0;
    size_t cells = 0;
    size_t entries = 0;
  };
  RoomSizes roomSizesFor(size_t count) const;
  // The room, reserved and mapped in; on any thread.
  static Room makeRoom(const RoomSizes& sizes);
  // The next followInsertion() that grows the grid to the room's count
  // grows each array into the room where the array's own capacity is
  // short; any other change drops it.
  void takeRoom(Room room) { m_room = std::move(room); }
  // The arrays followInsertion() took from a room so far (tests watch it).
  uint64_t roomArraysTaken() const { return m_roomArraysTaken; }

  // Marks the grid stale: the next query rebuilds it.
  void invalidate() {
    m_valid = false;
    m_reported.clear();
    dropTaken();
  }
  // Whether the grid was built from the list at the same change count, and
  // no change was reported since.
  bool isCurrent(const DRElementList& elements, uint64_t listChanges) const {
    return m_valid && listChanges == m_listChanges && elements.size() == m_elements.size();
  }
  // Rebuilds the grid when it is not current; a current one files anew the
  // elements reported changed since.
  void update(const DRElementList& elements, uint64_t listChanges);
  // The element changed in place, and its area with it. A current grid
  // files it anew at the next update(), found among the list's elements or
  // in a group there; an element found in neither is none of the grid's
  // concern. So many reports at once leave the grid to be rebuilt.
  void noteChanged(const DRElement* element);
  // So many elements are about to be reported through noteChanged(): when
  // that many would leave the grid to be rebuilt, it is left so at once,
  // and the reports cost nothing (a command on a large selection).
  void noteChanging(size_t count);
  // The elements at the list positions changed in place: a current grid
  // files them anew at once.
  void followChanges(const DRElementList& elements, uint64_t listChanges, const std::vector<uint32_t>& positions);
  // The elements at the list positions (each once) moved by the offset
  // (points) and changed in nothing else. A current grid follows them: a
  // move of every element shifts the whole grid at once; a move of some
  // files each moved element in the cells of its new area, and one that
  // would take the grid beyond a few entries an element marks it stale. A
  // grid that is not current is left to its rebuild.
  void followMove(const DRElementList& elements, uint64_t listChanges, const std::vector<uint32_t>& positions,
                  const QPointF& offset);

  // The elements at the list positions (rising) were taken out of the list
  // the grid was current for at change count `listChangesBefore`, the
  // others closing up, and the list now stands at `listChanges`. Such a
  // grid drops them and renumbers the rest instead of being rebuilt; any
  // other is left to its rebuild.
  void followRemoval(const DRElementList& elements, uint64_t listChangesBefore, uint64_t listChanges,
                     const std::vector<uint32_t>& positions);
  // The mirror of followRemoval(): elements were put into the list at the
  // positions (rising, in the list with them in), the others moving up. The
  // grid renumbers the rest and files the new ones. `returning` says they
  // are the very elements the last removal took from those positions: when
  // the grid followed that removal and nothing changed since, it takes back
  // the cells as they stood before the removal, without measuring them.
  // Returns the union of the bounds (bounds(false)) of the new elements it
  // measured as it filed them: nullopt when it measured none (they came
  // back, the grid was rebuilt instead, or none is an element).
  std::optional<CSRect> followInsertion(const DRElementList& elements, uint64_t listChangesBefore, uint64_t listChanges,
                                        const std::vector<uint32_t>& positions, bool returning = false);
  // The run of the list from `first` was restacked: its element i is the
  // one that stood at first + order[i]. The grid renumbers its entries.
  void followReorder(const DRElementList& elements, uint64_t listChangesBefore, uint64_t listChanges, uint32_t first,
                     const std::vector<uint32_t>& order);

  // The list positions of the elements whose area may hold the point, from
  // the front (the highest position) back. The grid must be current.
  void elementsAtPoint(const QPointF& point, std::vector<uint32_t>* positions) const;
  // The list positions of the elements whose area may meet the rectangle,
  // from the back (position 0) to the front. The grid must be current.
  void elementsInRect(const QRectF& rect, std::vector<uint32_t>* positions) const;

  // Finds the list positions of the elements (list elements, each once)
  // among the entries of the cells their areas cover as they are now, and
  // those asked about everywhere: the work grows with the entries near
  // them, not with the list. Appends the positions, unordered, and answers
  // true when every element was found; false when one was not (it is not
  // in the list, or changed since it was filed), leaving the caller to walk
  // the list. The grid must be current.
  bool findPositions(std::span<const DRElement* const> elements, std::vector<uint32_t>* positions) const;
  // The entries findPositions() looked at so far (tests watch it).
  uint64_t lookupVisits() const { return m_lookupVisits; }
  // The list positions of the elements the grid would miss: filed in the
  // cells under an area other than the one they have now, or not found by
  // a query over it (a change that was not reported). The grid must be
  // current; a check for test builds, which costs a query an element.
  std::vector<uint32_t> staleElements(const DRElementList& elements) const;

  // The number of rebuilds so far (tests watch it).
  uint64_t rebuildCount() const { return m_rebuilds; }
  // The moves followed since the last rebuild (tests watch it).
  uint64_t followedMoves() const { return m_followedMoves; }
  // The cells and their entries, which grow with the number of elements
  // and not with their sizes (tests bound them).
  size_t storedEntries() const { return m_cellStart.size() + m_cellElements.size() + m_movedEntries; }
  // The elements asked about at every query.
  size_t everywhereCount() const { return m_everywhere.size() + m_movedEverywhere.size(); }

 private:
  void rebuild(const DRElementList& elements);
  // Chooses the cells over m_extent for the filed elements' areas.
  void layOutCells(const std::vector<uint32_t>& filed);
  // The number of cells the area spans.
  int64_t cellsOf(const QRectF& area) const;
  // The cell range a rectangle covers, clamped to the grid; false when it
  // lies wholly outside.
  bool cellRange(const QRectF& rect, int* left, int* top, int* right, int* bottom) const;
  // The elements whose area (in the grid's own places, before the offset)
  // may meet the rectangle, each once, unordered; true when they came in
  // list order.
  bool collect(const QRectF& local, std::vector<uint32_t>* positions) const;
  // The rectangle in the grid's own places: before the whole grid's
  // offset, grown by a little to cover the rounding of the shifted areas.
  QRectF toLocal(const QRectF& rect) const;
  // Files a moved or changed element anew; false when the grid should
  // rather be rebuilt.
  bool refile(uint32_t position);
  // Files anew the elements reported by noteChanged().
  void refileReported();
  // Whether a list change counted `listChangesBefore` can be followed: the
  // grid was current for it and the list now holds `size` elements.
  bool canFollow(uint64_t listChangesBefore, size_t size) const {
    return m_valid && m_listChanges == listChangesBefore && m_elements.size() == size;
  }
  // Gives every entry the new position `to[old]` (kGone drops it), keeping
  // each cell's run from the back to the front; `monotonic` when the new
  // positions rise with the old ones, so that no run needs sorting. Without
  // `cells`, only the entries outside the cells.
  void renumberEntries(const std::vector<uint32_t>& to, bool monotonic, bool cells = true);
  // Files each element at the positions (rising) in the cells, or asks
  // about it everywhere; false when the grid should rather be rebuilt.
  // `bounds` gets the union of their bounds. The room's arrays serve where
  // they are large enough.
  bool fileInserted(const std::vector<uint32_t>& positions, std::optional<CSRect>* bounds, Room& room);
  // Forgets what the last removal kept of the elements it took out.
  void dropTaken() {
    std::vector<QRectF>().swap(m_takenAreas);
    std::vector<uint8_t>().swap(m_takenKinds);
    std::vector<uint32_t>().swap(m_takenCellStart);
    std::vector<uint32_t>().swap(m_takenCellElements);
    std::vector<TakenMoved>().swap(m_takenMoved);
    m_takenAt = UINT64_MAX;
  }
  // What moves added (or additions put everywhere) may grow to before a
  // rebuild is the cheaper answer.
  bool everywhereWithinBudget() const { return m_movedEverywhere.size() <= m_elements.size() / 16 + 64; }
  static constexpr uint32_t kGone = UINT32_MAX;

  bool m_valid = false;
  uint64_t m_rebuilds = 0;
  // The list's change count at the last build.
  uint64_t m_listChanges = 0;
  // The elements as they stood at the last build, for the staleness check.
  std::vector<const DRElement*> m_elements;
  // Each element's area (points); empty for one that is always a candidate.
  std::vector<QRectF> m_areas;
  // Elements asked about every query: no finite area, an area spanning a
  // great part of the grid, or one that always redraws.
  std::vector<uint32_t> m_everywhere;
  QRectF m_extent;
  double m_cellWidth = 1;
  double m_cellHeight = 1;
  // Their inverses, which cellRange() multiplies by.
  double m_columnsPerUnit = 1;
  double m_rowsPerUnit = 1;
  int m_columns = 0;
  int m_rows = 0;
  // The cells' element positions, cell after cell (row-major), each cell's
  // run starting at m_cellStart[cell] and ending at m_cellStart[cell + 1].
  std::vector<uint32_t> m_cellStart;
  std::vector<uint32_t> m_cellElements;
  // Per element: filed in cells (0), asked about everywhere since the
  // build (1), or since a move (2).
  std::vector<uint8_t> m_kinds;
  size_t m_present = 0;  // the elements that are not null
  // What moves added since the build: the whole grid's offset (points),
  // the moved elements' new cell entries by cell, and the moved elements
  // now asked about everywhere. An element's old entries stay where they
  // were; its area, updated, keeps them out of the answers.
  QPointF m_offset;
  std::unordered_map<size_t, std::vector<uint32_t>> m_movedCells;
  std::vector<uint32_t> m_movedEverywhere;
  size_t m_movedEntries = 0;
  uint64_t m_followedMoves = 0;
  mutable uint64_t m_lookupVisits = 0;
  // A mark per element for removing duplicates during a query.
  mutable std::vector<uint32_t> m_marks;
  mutable uint32_t m_query = 0;
  // Room for each element's new position while a list change is followed.
  std::vector<uint32_t> m_renumbered;
  // A removal keeps the cells for the elements' return only when it takes
  // at least one element in this many.
  static constexpr size_t kKeptRemovalShare = 32;
  // The elements reported changed since the last update(), each with the
  // list position the grid found it at when reported (kGone when it did
  // not): by then it may be gone, so that it is compared and never followed.
  struct Reported {
    const DRElement* element;
    uint32_t position;
  };
  std::vector<Reported> m_reported;
  // Whether so many reports cost more than one rebuild.
  bool tooManyReports(size_t count) const { return count > m_elements.size() / 16 + 64; }
  // What the last followRemoval() took out, as it was filed: each taken
  // element's area and kind in list order, the cells as they stood, and the
  // entries moves had added for the taken (the cell, the index among the
  // taken); with the list's change count the removal left. Dropped at any
  // other change, so that it stands for the elements only while nothing
  // moved or changed: their return to their places brings the cells back
  // whole.
  struct TakenMoved {
    size_t cell;
    uint32_t index;
  };
  std::vector<QRectF> m_takenAreas;
  std::vector<uint8_t> m_takenKinds;
  std::vector<uint32_t> m_takenCellStart;
  std::vector<uint32_t> m_takenCellElements;
  std::vector<TakenMoved> m_takenMoved;
  uint64_t m_takenAt = UINT64_MAX;
  // Room for the next insertion, and the arrays taken from rooms.
  Room m_room;
  uint64_t m_roomArraysTaken = 0;
  // The live array, grown to `size` into the room's array when its own
  // capacity is short and the room's is not: the values are copied into
  // memory mapped in already, instead of into fresh pages.
  template <typename T>
  void growInto(std::vector<T>& live, std::vector<T>& room, size_t size);
};
