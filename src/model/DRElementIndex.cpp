#include "model/DRElementIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "model/DRElementGroup.h"
#include "model/DrawingPainter.h"
#include "support/GraphicsHelpers.h"
#include "support/MemoryPages.h"

namespace {

// No more cells than this a side.
constexpr int kMaxCellsPerSide = 2048;
// An element spanning more cells than this is asked about every query
// rather than filed in each of them.
constexpr int64_t kMaxCellsPerElement = 256;
// The cells' entries come to no more than this many an element (and a
// little): elements that would take more make the cells larger.
constexpr int64_t kEntriesPerElement = 8;
// From this many positions on, a query's answer is put in order through a
// bit for each position when that takes fewer steps than a sort.
constexpr size_t kLeastPositionsSortedByBits = 4096;

// Whether two normalised rectangles share a point, edges included: looser
// than QRectF::intersects, so that no element it would accept is dropped.
bool Touches(const QRectF& a, const QRectF& b) {
  return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// Whether the normalised rectangle lies wholly within the other.
bool Within(const QRectF& inner, const QRectF& outer) {
  return inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top() &&
         inner.bottom() <= outer.bottom();
}

// Puts distinct list positions below `end` in rising order. Many of them
// (a query over most of a big drawing) are put in order through a bit for
// each position, two passes over memory instead of a sort's many.
void SortDistinctPositions(std::vector<uint32_t>* positions, size_t end) {
  const size_t count = positions->size();
  if (count < kLeastPositionsSortedByBits || count < end / 64) {
    std::sort(positions->begin(), positions->end());
    return;
  }
  std::vector<uint64_t> bits((end + 63) / 64, 0);
  for (const uint32_t position : *positions) {
    if (position >= end) {
      std::sort(positions->begin(), positions->end());
      return;
    }
    bits[position >> 6] |= uint64_t(1) << (position & 63);
  }
  size_t next = 0;
  for (size_t word = 0; word < bits.size(); ++word) {
    for (uint64_t set = bits[word]; set != 0; set &= set - 1)
      (*positions)[next++] = uint32_t(word * 64 + size_t(std::countr_zero(set)));
  }
  positions->resize(next);
}

// The cell of a coordinate, clamped to [0, count - 1].
// The cell along one side that holds the value, the cells `perUnit` to a
// unit of length: multiplied rather than divided, which is the bulk of
// filing a million elements. The same for every caller, so what is filed
// under an area is found by a query over it.
int CellOf(double value, double origin, double perUnit, int count) {
  const double at = std::floor((value - origin) * perUnit);
  if (!(at >= 0)) return 0;
  if (at >= double(count - 1)) return count - 1;
  return int(at);
}

}  // namespace

void DRElementIndex::update(const DRElementList& elements, uint64_t listChanges) {
  if (isCurrent(elements, listChanges)) {
    if (!m_reported.empty()) refileReported();
    if (m_valid) return;
  }
  rebuild(elements);
  m_listChanges = listChanges;
}

DRElementIndex::RoomSizes DRElementIndex::roomSizesFor(size_t count) const {
  RoomSizes sizes;
  // A grid to be rebuilt takes no room.
  if (!m_valid || count <= m_elements.size()) return sizes;
  sizes.count = count;
  const size_t more = count - m_elements.size();
  sizes.cells = m_cellStart.size();
  // The new elements take cells' entries as the old ones do, and a few more.
  const double share = m_elements.empty() ? 1.0 : double(m_cellElements.size()) / double(m_elements.size());
  sizes.entries = size_t(std::ceil(share * double(more) * 1.125)) + 64;
  sizes.cellElements = m_cellElements.size() + sizes.entries;
  return sizes;
}

DRElementIndex::Room DRElementIndex::makeRoom(const RoomSizes& sizes) {
  Room room;
  if (sizes.count == 0) return room;
  room.count = sizes.count;
  const auto reserve = [](auto& array, size_t size) {
    if (size == 0) return;
    array.reserve(size);
    MapPagesIn(array.data(), array.capacity() * sizeof(array[0]));
  };
  try {
    reserve(room.elements, sizes.count);
    reserve(room.areas, sizes.count);
    reserve(room.kinds, sizes.count);
    reserve(room.marks, sizes.count);
    reserve(room.cellElements, sizes.cellElements);
    reserve(room.cellCounts, sizes.cells + 1);
    reserve(room.entries, sizes.entries);
  } catch (const std::bad_alloc&) {
    // What could be had is used; the rest grows as it would without.
  }
  return room;
}

template <typename T>
void DRElementIndex::growInto(std::vector<T>& live, std::vector<T>& room, size_t size) {
  if (live.capacity() >= size || room.capacity() < size) return;
  room.assign(live.begin(), live.end());
  live.swap(room);
  std::vector<T>().swap(room);
  ++m_roomArraysTaken;
}

void DRElementIndex::rebuild(const DRElementList& elements) {
  ++m_rebuilds;
  m_reported.clear();
  dropTaken();
  const size_t count = elements.size();
  m_elements.resize(count);
  m_areas.assign(count, QRectF());
  m_kinds.assign(count, 0);
  m_present = 0;
  m_offset = QPointF();
  m_movedCells.clear();
  m_movedEverywhere.clear();
  m_movedEntries = 0;
  m_followedMoves = 0;
  m_everywhere.clear();
  m_marks.assign(count, 0);
  m_query = 0;
  m_extent = QRectF();
  m_cellStart.clear();
  m_cellElements.clear();
  m_columns = m_rows = 0;
  std::vector<uint32_t> filed;  // the elements with an area, in list order
  filed.reserve(count);
  double left = 0, top = 0, right = 0, bottom = 0;
  for (size_t i = 0; i < count; ++i) {
    const DRElement* element = elements[i].get();
    m_elements[i] = element;
    if (!element) continue;
    ++m_present;
    QRectF area = CullingRectForElement(element).normalized();
    if (element->alwaysRedraw() || !IsFiniteRect(area)) {
      m_everywhere.push_back(uint32_t(i));
      m_kinds[i] = 1;
      continue;
    }
    m_areas[i] = area;
    if (filed.empty()) {
      left = area.left(), top = area.top(), right = area.right(), bottom = area.bottom();
    } else {
      left = std::min(left, area.left()), top = std::min(top, area.top());
      right = std::max(right, area.right()), bottom = std::max(bottom, area.bottom());
    }
    filed.push_back(uint32_t(i));
  }

  if (!filed.empty()) {
    m_extent = QRectF(QPointF(left, top), QPointF(right, bottom));
    layOutCells(filed);

    // Two passes: count each cell's elements, then file them, so that each
    // cell's run lists its elements from the back to the front.
    const size_t cellCount = size_t(m_columns) * size_t(m_rows);
    m_cellStart.assign(cellCount + 1, 0);
    auto forCells = [&](size_t i, auto&& body) {
      int l = 0, t = 0, r = 0, b = 0;
      cellRange(m_areas[i], &l, &t, &r, &b);
      for (int y = t; y <= b; ++y) {
        for (int x = l; x <= r; ++x) body(size_t(y) * size_t(m_columns) + size_t(x));
      }
    };
    size_t kept = 0;
    for (const uint32_t i : filed) {
      if (cellsOf(m_areas[i]) > kMaxCellsPerElement) {
        m_everywhere.push_back(i);
        m_kinds[i] = 1;
        continue;
      }
      filed[kept++] = i;
      forCells(i, [&](size_t cell) { ++m_cellStart[cell + 1]; });
    }
    filed.resize(kept);
    for (size_t cell = 0; cell < cellCount; ++cell) m_cellStart[cell + 1] += m_cellStart[cell];
    m_cellElements.resize(m_cellStart[cellCount]);
    std::vector<uint32_t> next(m_cellStart.begin(), m_cellStart.end() - 1);
    for (const uint32_t i : filed) forCells(i, [&](size_t cell) { m_cellElements[next[cell]++] = i; });
    std::sort(m_everywhere.begin(), m_everywhere.end());
  }
  m_valid = true;
}

void DRElementIndex::layOutCells(const std::vector<uint32_t>& filed) {
  const double width = std::max(m_extent.width(), 1.0), height = std::max(m_extent.height(), 1.0);
  // About one cell per element, and no smaller than the middle element's
  // area, so that most elements take a cell or four however much they
  // overlap one another.
  std::vector<double> sides(filed.size());
  const auto median = [&](auto side) {
    for (size_t k = 0; k < filed.size(); ++k) sides[k] = side(m_areas[filed[k]]);
    const auto middle = sides.begin() + std::ptrdiff_t(sides.size() / 2);
    std::nth_element(sides.begin(), middle, sides.end());
    return *middle;
  };
  const double perElement = std::sqrt(width * height / double(filed.size()));
  double cellWidth = std::max(perElement, median([](const QRectF& area) { return area.width(); }));
  double cellHeight = std::max(perElement, median([](const QRectF& area) { return area.height(); }));
  const auto sideCount = [](double length, double cell) {
    const double cells = std::ceil(length / cell);
    return cells >= 1 ? int(std::min(cells, double(kMaxCellsPerSide))) : 1;
  };
  m_columns = sideCount(width, cellWidth);
  m_rows = sideCount(height, cellHeight);
  // The entries of all cells together stay within a few per element: while
  // the elements would take more, the cells grow.
  const uint64_t budget = uint64_t(kEntriesPerElement) * filed.size() + uint64_t(kMaxCellsPerElement);
  for (;;) {
    m_cellWidth = width / m_columns;
    m_cellHeight = height / m_rows;
    m_columnsPerUnit = 1 / m_cellWidth;
    m_rowsPerUnit = 1 / m_cellHeight;
    if (!(m_cellWidth > 0) || !(m_cellHeight > 0) || !std::isfinite(m_columnsPerUnit) ||
        !std::isfinite(m_rowsPerUnit)) {
      m_cellWidth = width, m_cellHeight = height, m_columns = m_rows = 1;
      m_columnsPerUnit = m_rowsPerUnit = 0;
      return;
    }
    if (m_columns == 1 && m_rows == 1) return;
    uint64_t entries = 0;
    for (const uint32_t i : filed) {
      const int64_t cells = cellsOf(m_areas[i]);
      if (cells <= kMaxCellsPerElement) entries += uint64_t(cells);
    }
    if (entries <= budget) return;
    m_columns = std::max(1, (m_columns + 1) / 2);
    m_rows = std::max(1, (m_rows + 1) / 2);
  }
}

int64_t DRElementIndex::cellsOf(const QRectF& area) const {
  int l = 0, t = 0, r = 0, b = 0;
  if (!cellRange(area, &l, &t, &r, &b)) return 0;
  return int64_t(r - l + 1) * int64_t(b - t + 1);
}

bool DRElementIndex::cellRange(const QRectF& rect, int* left, int* top, int* right, int* bottom) const {
  if (m_columns == 0 || !Touches(rect, m_extent)) return false;
  *left = CellOf(rect.left(), m_extent.left(), m_columnsPerUnit, m_columns);
  *right = CellOf(rect.right(), m_extent.left(), m_columnsPerUnit, m_columns);
  *top = CellOf(rect.top(), m_extent.top(), m_rowsPerUnit, m_rows);
  *bottom = CellOf(rect.bottom(), m_extent.top(), m_rowsPerUnit, m_rows);
  return true;
}

QRectF DRElementIndex::toLocal(const QRectF& rect) const {
  if (m_offset.isNull()) return rect;
  const QRectF local = rect.translated(-m_offset);
  // The areas were measured before the shift: an area measured after it
  // may differ from the shifted one in its last bits.
  const double slack = 1e-9 * (1 + std::abs(local.left()) + std::abs(local.right()) + std::abs(local.top()) +
                               std::abs(local.bottom()) + std::abs(m_offset.x()) + std::abs(m_offset.y()));
  return local.adjusted(-slack, -slack, slack, slack);
}

bool DRElementIndex::collect(const QRectF& local, std::vector<uint32_t>* positions) const {
  if (++m_query == 0) {
    std::fill(m_marks.begin(), m_marks.end(), 0);
    m_query = 1;
  }
  bool ordered = true;
  // Those asked about everywhere come whatever their areas, and first, so
  // that an old cell entry of one filed before its move does not keep it
  // out.
  for (const auto* list : {&m_everywhere, &m_movedEverywhere}) {
    for (const uint32_t position : *list) {
      if (m_marks[position] == m_query) continue;
      m_marks[position] = m_query;
      positions->push_back(position);
      ordered = false;
    }
  }
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!cellRange(local, &left, &top, &right, &bottom)) return ordered;
  // The entries of one cell run from the back to the front.
  if (left != right || top != bottom) ordered = false;
  const auto take = [&](uint32_t position) {
    if (m_marks[position] == m_query) return;
    m_marks[position] = m_query;
    if (Touches(m_areas[position], local)) positions->push_back(position);
  };
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const size_t cell = size_t(y) * size_t(m_columns) + size_t(x);
      for (uint32_t k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) take(m_cellElements[k]);
      if (m_movedCells.empty()) continue;
      const auto moved = m_movedCells.find(cell);
      if (moved == m_movedCells.end()) continue;
      ordered = false;
      for (const uint32_t position : moved->second) take(position);
    }
  }
  return ordered;
}

void DRElementIndex::elementsAtPoint(const QPointF& point, std::vector<uint32_t>* positions) const {
  positions->clear();
  if (!std::isfinite(point.x()) || !std::isfinite(point.y())) {
    // A point that is not a number is left to the elements themselves.
    for (uint32_t i = uint32_t(m_elements.size()); i-- > 0;) {
      if (m_elements[i]) positions->push_back(i);
    }
    return;
  }
  if (!collect(toLocal(QRectF(point, point)), positions)) SortDistinctPositions(positions, m_elements.size());
  std::reverse(positions->begin(), positions->end());
}

void DRElementIndex::elementsInRect(const QRectF& rect, std::vector<uint32_t>* positions) const {
  positions->clear();
  const QRectF area = rect.normalized();
  if (!IsFiniteRect(area)) {
    for (uint32_t i = 0; i < m_elements.size(); ++i) {
      if (m_elements[i]) positions->push_back(i);
    }
    return;
  }
  if (!collect(toLocal(area), positions)) SortDistinctPositions(positions, m_elements.size());
}

bool DRElementIndex::findPositions(std::span<const DRElement* const> elements, std::vector<uint32_t>* positions) const {
  if (elements.empty()) return true;
  // Those asked about everywhere are matched once against all the sought.
  std::vector<const DRElement*> sought(elements.begin(), elements.end());
  std::sort(sought.begin(), sought.end());
  sought.erase(std::unique(sought.begin(), sought.end()), sought.end());
  std::vector<bool> found(sought.size(), false);
  size_t left = sought.size();
  for (const auto* list : {&m_everywhere, &m_movedEverywhere}) {
    for (const uint32_t position : *list) {
      ++m_lookupVisits;
      const auto at = std::lower_bound(sought.begin(), sought.end(), m_elements[position]);
      if (at == sought.end() || *at != m_elements[position] || found[size_t(at - sought.begin())]) continue;
      found[size_t(at - sought.begin())] = true;
      positions->push_back(position);
      --left;
    }
  }
  if (left == 0) return true;
  for (size_t k = 0; k < sought.size(); ++k) {
    if (found[k]) continue;
    const DRElement* element = sought[k];
    if (!element) return false;
    const QRectF area = CullingRectForElement(element).normalized();
    int l = 0, t = 0, r = 0, b = 0;
    if (element->alwaysRedraw() || !IsFiniteRect(area) || !cellRange(toLocal(area), &l, &t, &r, &b)) return false;
    // An entry may stand in a cell its element no longer covers: only the
    // element itself counts.
    std::optional<uint32_t> at;
    for (int y = t; y <= b && !at; ++y) {
      for (int x = l; x <= r && !at; ++x) {
        const size_t cell = size_t(y) * size_t(m_columns) + size_t(x);
        for (uint32_t e = m_cellStart[cell]; e < m_cellStart[cell + 1]; ++e) {
          ++m_lookupVisits;
          if (m_elements[m_cellElements[e]] == element) {
            at = m_cellElements[e];
            break;
          }
        }
        if (at || m_movedCells.empty()) continue;
        const auto moved = m_movedCells.find(cell);
        if (moved == m_movedCells.end()) continue;
        for (const uint32_t position : moved->second) {
          ++m_lookupVisits;
          if (m_elements[position] == element) {
            at = position;
            break;
          }
        }
      }
    }
    if (!at) return false;
    positions->push_back(*at);
  }
  return true;
}

std::vector<uint32_t> DRElementIndex::staleElements(const DRElementList& elements) const {
  std::vector<uint32_t> stale;
  if (elements.size() != m_elements.size()) {
    for (uint32_t i = 0; i < elements.size(); ++i) stale.push_back(i);
    return stale;
  }
  std::vector<uint32_t> found;
  for (uint32_t i = 0; i < elements.size(); ++i) {
    const DRElement* element = elements[i].get();
    if (element != m_elements[i]) {
      stale.push_back(i);
      continue;
    }
    // Asked about at every query: found whatever its area.
    if (!element || m_kinds[i] != 0) continue;
    const QRectF area = CullingRectForElement(element).normalized();
    if (element->alwaysRedraw() || !IsFiniteRect(area)) {
      stale.push_back(i);
      continue;
    }
    // The kept area, shifted as the grid was, in its last bits.
    const QRectF kept = m_areas[i].translated(m_offset);
    const double slack =
        1e-6 * (1 + std::abs(area.left()) + std::abs(area.top()) + std::abs(area.right()) + std::abs(area.bottom()));
    if (std::abs(kept.left() - area.left()) > slack || std::abs(kept.top() - area.top()) > slack ||
        std::abs(kept.right() - area.right()) > slack || std::abs(kept.bottom() - area.bottom()) > slack) {
      stale.push_back(i);
      continue;
    }
    elementsInRect(area, &found);
    if (std::find(found.begin(), found.end(), i) == found.end()) stale.push_back(i);
  }
  return stale;
}

// ---- Following moves ----------------------------------------------------------------------

void DRElementIndex::followMove(const DRElementList& elements, uint64_t listChanges,
                                const std::vector<uint32_t>& positions, const QPointF& offset) {
  dropTaken();
  if (!isCurrent(elements, listChanges) || positions.empty()) return;
  if (!std::isfinite(offset.x()) || !std::isfinite(offset.y())) {
    invalidate();
    return;
  }
  // Each position once, and each the element the grid was built with.
  if (++m_query == 0) {
    std::fill(m_marks.begin(), m_marks.end(), 0);
    m_query = 1;
  }
  for (const uint32_t position : positions) {
    if (position >= m_elements.size() || m_elements[position] != elements[position].get() ||
        m_marks[position] == m_query) {
      invalidate();
      return;
    }
    m_marks[position] = m_query;
  }
  ++m_followedMoves;
  size_t present = 0;
  for (const uint32_t position : positions) present += m_elements[position] ? 1 : 0;
  if (present == m_present) {
    // Every element moved alike: the grid moves with them.
    m_offset += offset;
    return;
  }
  for (const uint32_t position : positions) {
    if (!refile(position)) {
      invalidate();
      return;
    }
  }
}

bool DRElementIndex::refile(uint32_t position) {
  const DRElement* element = m_elements[position];
  // Null, or asked about everywhere already.
  if (!element || m_kinds[position] != 0) return true;
  const QRectF area = CullingRectForElement(element).normalized();
  // Moved entries stay within a few an element, so that a long run of moves
  // of some elements does not grow the grid without bound.
  const size_t budget = 4 * m_elements.size() + size_t(kMaxCellsPerElement);
  if (element->alwaysRedraw() || !IsFiniteRect(area)) {
    m_kinds[position] = 2;
    m_movedEverywhere.push_back(position);
    return everywhereWithinBudget();
  }
  const QRectF local = area.translated(-m_offset);
  m_areas[position] = local;
  int left = 0, top = 0, right = 0, bottom = 0;
  // An area reaching out of the grid's extent, or over too many cells, is
  // asked about everywhere: the cells cover only the extent.
  if (!Within(local, m_extent) || cellsOf(local) > kMaxCellsPerElement ||
      !cellRange(local, &left, &top, &right, &bottom)) {
    m_kinds[position] = 2;
    m_movedEverywhere.push_back(position);
    return everywhereWithinBudget();
  }
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) m_movedCells[size_t(y) * size_t(m_columns) + size_t(x)].push_back(position);
  }
  m_movedEntries += size_t(right - left + 1) * size_t(bottom - top + 1);
  return m_movedEntries <= budget;
}

// ---- Following changes in place --------------------------------------------------------------

void DRElementIndex::noteChanged(const DRElement* element) {
  dropTaken();
  if (!m_valid || !element) return;
  // Found while it is sure to be alive: most are reported before their
  // change, or by one that leaves some of their area where it was, and the
  // cells they cover still hold them.
  std::vector<uint32_t> found;
  const DRElement* const sought[] = {element};
  const uint32_t position = findPositions(sought, &found) && found.size() == 1 ? found.front() : kGone;
  m_reported.push_back({element, position});
  // Past this many, one rebuild costs less than finding each.
  if (tooManyReports(m_reported.size())) invalidate();
}

void DRElementIndex::noteChanging(size_t count) {
  if (m_valid && tooManyReports(m_reported.size() + count)) invalidate();
}

void DRElementIndex::followChanges(const DRElementList& elements, uint64_t listChanges,
                                   const std::vector<uint32_t>& positions) {
  dropTaken();
  if (!isCurrent(elements, listChanges) || positions.empty()) return;
  for (const uint32_t position : positions) {
    if (position >= m_elements.size() || m_elements[position] != elements[position].get() || !refile(position)) {
      invalidate();
      return;
    }
  }
}

namespace {

// Whether one of the sorted elements is in the group, at any depth.
bool GroupHoldsAny(const DRElementGroup& group, const std::vector<const DRElement*>& sorted) {
  for (const auto& member : group.subelements()) {
    if (!member) continue;
    if (std::binary_search(sorted.begin(), sorted.end(), member.get())) return true;
    if (const auto* inner = dynamic_cast<const DRElementGroup*>(member.get()); inner && GroupHoldsAny(*inner, sorted))
      return true;
  }
  return false;
}

}  // namespace

void DRElementIndex::refileReported() {
  std::vector<Reported> reported = std::move(m_reported);
  m_reported.clear();
  // Those still where they were found are filed anew without a walk; the
  // positions of the others are looked for in the list.
  std::vector<const DRElement*> sorted;
  std::sort(reported.begin(), reported.end(), [](const Reported& a, const Reported& b) {
    return a.element != b.element ? a.element < b.element : a.position < b.position;
  });
  for (size_t k = 0; k < reported.size();) {
    const DRElement* element = reported[k].element;
    bool placed = false;
    for (; k < reported.size() && reported[k].element == element; ++k) {
      const uint32_t position = reported[k].position;
      if (placed || position >= m_elements.size() || m_elements[position] != element) continue;
      placed = true;
      if (!refile(position)) {
        invalidate();
        return;
      }
    }
    if (!placed) sorted.push_back(element);
  }
  if (sorted.empty()) return;
  // The list's own elements first; groups are looked into only for what
  // is not among them (a member changed inside its group).
  size_t found = 0;
  std::vector<bool> seen(sorted.size(), false);
  for (uint32_t position = 0; position < m_elements.size() && found < sorted.size(); ++position) {
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), m_elements[position]);
    if (at == sorted.end() || *at != m_elements[position]) continue;
    seen[size_t(at - sorted.begin())] = true;
    ++found;
    if (!refile(position)) {
      invalidate();
      return;
    }
  }
  if (found == sorted.size()) return;
  size_t kept = 0;
  for (size_t k = 0; k < sorted.size(); ++k) {
    if (!seen[k]) sorted[kept++] = sorted[k];
  }
  sorted.resize(kept);
  for (uint32_t position = 0; position < m_elements.size(); ++position) {
    const auto* group = dynamic_cast<const DRElementGroup*>(m_elements[position]);
    if (!group || !GroupHoldsAny(*group, sorted)) continue;
    if (!refile(position)) {
      invalidate();
      return;
    }
  }
}

// ---- Following list changes -------------------------------------------------------------------

void DRElementIndex::renumberEntries(const std::vector<uint32_t>& to, bool monotonic, bool cells) {
  // Drops the entries of the elements gone and renumbers the rest, in
  // place.
  const auto renumber = [&](std::vector<uint32_t>& list) {
    size_t written = 0;
    for (const uint32_t position : list) {
      if (to[position] != kGone) list[written++] = to[position];
    }
    list.resize(written);
  };
  renumber(m_everywhere);
  renumber(m_movedEverywhere);
  if (!monotonic) std::sort(m_everywhere.begin(), m_everywhere.end());
  m_movedEntries = 0;
  for (auto& [cell, list] : m_movedCells) {
    renumber(list);
    m_movedEntries += list.size();
  }
  if (!cells || m_cellStart.empty()) return;
  const size_t cellCount = m_cellStart.size() - 1;
  uint32_t written = 0;
  for (size_t cell = 0; cell < cellCount; ++cell) {
    const uint32_t start = m_cellStart[cell], end = m_cellStart[cell + 1];
    m_cellStart[cell] = written;
    const uint32_t runStart = written;
    bool moved = false;
    for (uint32_t k = start; k < end; ++k) {
      const uint32_t position = m_cellElements[k];
      if (to[position] == kGone) continue;
      moved = moved || to[position] != position;
      m_cellElements[written++] = to[position];
    }
    // Each run lists its elements from the back to the front.
    if (moved && !monotonic)
      std::sort(m_cellElements.begin() + std::ptrdiff_t(runStart), m_cellElements.begin() + std::ptrdiff_t(written));
  }
  m_cellStart[cellCount] = written;
  m_cellElements.resize(written);
}

// ---- Following removals ---------------------------------------------------------------------

void DRElementIndex::followRemoval(const DRElementList& elements, uint64_t listChangesBefore, uint64_t listChanges,
                                   const std::vector<uint32_t>& positions) {
  dropTaken();
  const size_t before = m_elements.size();
  if (!canFollow(listChangesBefore, elements.size() + positions.size())) {
    invalidate();
    return;
  }
  // Each element's new position (kGone for those taken out); the kept
  // elements must be the ones the grid was built with, in their order.
  std::vector<uint32_t>& renumbered = m_renumbered;
  renumbered.resize(before);
  size_t next = 0, kept = 0, gonePresent = 0;
  for (size_t i = 0; i < before; ++i) {
    if (next < positions.size() && positions[next] == i) {
      renumbered[i] = kGone;
      gonePresent += m_elements[i] ? 1 : 0;
      ++next;
    } else if (kept < elements.size() && elements[kept].get() == m_elements[i]) {
      renumbered[i] = uint32_t(kept++);
    } else {
      break;
    }
  }
  if (next != positions.size() || kept != elements.size()) {
    invalidate();
    return;
  }
  // What goes out is kept as it was filed, for its return: each element's
  // area and kind, the cells as they are and the entries moves added for it.
  // Keeping them copies the cells whole, so only a removal of one element in
  // kKeptRemovalShare or more keeps anything: the Undo that puts those back
  // spares measuring and filing many of them again, which pays for the copy.
  // When everything goes, the grid's own arrays are what is kept, handed
  // over rather than copied, and the cells are left empty.
  const bool all = positions.size() == before;
  if (positions.size() * kKeptRemovalShare >= before) {
    try {
      m_takenCellStart = m_cellStart;
      if (all) {
        m_takenAreas.swap(m_areas);
        m_takenKinds.swap(m_kinds);
        m_takenCellElements.swap(m_cellElements);
        std::fill(m_cellStart.begin(), m_cellStart.end(), 0);
      } else {
        m_takenAreas.reserve(positions.size());
        m_takenKinds.reserve(positions.size());
        for (const uint32_t position : positions) {
          m_takenAreas.push_back(m_areas[position]);
          m_takenKinds.push_back(m_kinds[position]);
        }
        m_takenCellElements = m_cellElements;
      }
      for (const auto& [cell, list] : m_movedCells) {
        for (const uint32_t position : list) {
          if (renumbered[position] != kGone) continue;
          const auto at = std::lower_bound(positions.begin(), positions.end(), position);
          m_takenMoved.push_back({cell, uint32_t(at - positions.begin())});
        }
      }
      m_takenAt = listChanges;
    } catch (const std::bad_alloc&) {
      dropTaken();
    }
  }
  for (size_t i = 0; i < before; ++i) {
    const uint32_t to = renumbered[i];
    if (to == kGone || to == i) continue;
    m_elements[to] = m_elements[i];
    m_areas[to] = m_areas[i];
    m_kinds[to] = m_kinds[i];
  }
  m_elements.resize(kept);
  m_areas.resize(kept);
  m_kinds.resize(kept);
  m_present -= gonePresent;
  renumberEntries(renumbered, true);
  // A query's marks stay below the next query's number: those kept are
  // good as they are.
  m_marks.resize(kept);
  m_listChanges = listChanges;
}

// ---- Following insertions ---------------------------------------------------------------------

std::optional<CSRect> DRElementIndex::followInsertion(const DRElementList& elements, uint64_t listChangesBefore,
                                                      uint64_t listChanges, const std::vector<uint32_t>& positions,
                                                      bool returning) {
  const size_t before = m_elements.size(), after = elements.size();
  // The room made for this insertion, if any; dropped with it either way.
  Room room = std::exchange(m_room, Room());
  if (room.count != after) room = Room();
  if (positions.empty() || !canFollow(listChangesBefore, before) || after != before + positions.size()) {
    invalidate();
    return std::nullopt;
  }
  // What the removal kept stands for the very elements it took, while the
  // grid saw no change since.
  std::vector<QRectF> keptAreas;
  std::vector<uint8_t> keptKinds;
  std::vector<uint32_t> keptCellStart, keptCellElements;
  std::vector<TakenMoved> keptMoved;
  const bool back = returning && m_takenAt == listChangesBefore && m_takenAreas.size() == positions.size() &&
                    m_takenKinds.size() == positions.size() && m_takenCellStart.size() == m_cellStart.size();
  if (back) {
    keptAreas.swap(m_takenAreas);
    keptKinds.swap(m_takenKinds);
    keptCellStart.swap(m_takenCellStart);
    keptCellElements.swap(m_takenCellElements);
    keptMoved.swap(m_takenMoved);
  }
  dropTaken();
  std::optional<CSRect> bounds;
  // Each old element's new position; the old elements must be the ones the
  // grid was built with, in their order.
  std::vector<uint32_t>& renumbered = m_renumbered;
  renumbered.resize(before);
  size_t next = 0, old = 0;
  for (size_t j = 0; j < after; ++j) {
    if (next < positions.size() && positions[next] == j) {
      ++next;
    } else if (old < before && elements[j].get() == m_elements[old]) {
      renumbered[old++] = uint32_t(j);
    } else {
      break;
    }
  }
  if (next != positions.size() || old != before) {
    invalidate();
    return std::nullopt;
  }
  growInto(m_elements, room.elements, after);
  growInto(m_areas, room.areas, after);
  growInto(m_kinds, room.kinds, after);
  growInto(m_marks, room.marks, after);
  m_elements.resize(after);
  m_areas.resize(after);
  m_kinds.resize(after);
  // From the end: each element moves up by the insertions before it.
  for (size_t i = before; i-- > 0;) {
    const uint32_t to = renumbered[i];
    if (to == i) break;
    m_elements[to] = m_elements[i];
    m_areas[to] = m_areas[i];
    m_kinds[to] = m_kinds[i];
  }
  if (back) {
    // The very elements come back to the places and the cells they had
    // before the removal: the cells are the ones it kept, and only the
    // entries outside them are renumbered.
    renumberEntries(renumbered, true, false);
    m_cellStart.swap(keptCellStart);
    m_cellElements.swap(keptCellElements);
  } else {
    renumberEntries(renumbered, true);
  }
  for (const uint32_t position : positions) m_elements[position] = elements[position].get();
  // A query's marks stay below the next query's number: those kept are
  // good as they are.
  m_marks.resize(after);
  if (back) {
    // Those that come back take their areas and kinds, the lists outside
    // the cells those that were on them, and the entries moves had added.
    bool listed = false;
    for (size_t k = 0; k < positions.size(); ++k) {
      const uint32_t position = positions[k];
      m_areas[position] = keptAreas[k];
      m_kinds[position] = keptKinds[k];
      if (m_elements[position]) ++m_present;
      if (keptKinds[k] == 0) continue;
      (keptKinds[k] == 1 ? m_everywhere : m_movedEverywhere).push_back(position);
      listed = true;
    }
    if (listed) {
      std::sort(m_everywhere.begin(), m_everywhere.end());
      std::sort(m_movedEverywhere.begin(), m_movedEverywhere.end());
    }
    try {
      for (const TakenMoved& moved : keptMoved) m_movedCells[moved.cell].push_back(positions[moved.index]);
    } catch (const std::bad_alloc&) {
      invalidate();
      return std::nullopt;
    }
    m_movedEntries += keptMoved.size();
  } else if (!fileInserted(positions, &bounds, room)) {
    invalidate();
    return std::nullopt;
  }
  m_listChanges = listChanges;
  return bounds;
}

bool DRElementIndex::fileInserted(const std::vector<uint32_t>& positions, std::optional<CSRect>* bounds, Room& room) {
  // The new elements' cells, counted per cell and then placed by rising
  // position, so that each cell's new entries come in list order; merged
  // with the cell's old run, which is in list order too.
  const size_t cellCount = m_cellStart.empty() ? 0 : m_cellStart.size() - 1;
  // In the room's pages, mapped in already; else zeroed by the allocator: a
  // grid of millions of cells takes fresh pages, which a value-initialised
  // vector would write over once more.
  std::unique_ptr<uint32_t[], void (*)(void*)> allocated(nullptr, std::free);
  uint32_t* added = nullptr;
  if (room.cellCounts.capacity() >= cellCount + 1) {
    room.cellCounts.assign(cellCount + 1, 0);
    added = room.cellCounts.data();
    ++m_roomArraysTaken;
  } else {
    allocated.reset(static_cast<uint32_t*>(std::calloc(cellCount + 1, sizeof(uint32_t))));
    added = allocated.get();
  }
  if (!added) return false;
  // Those filed in cells are the elements left with kind 0: a second pass
  // finds them again rather than a list of a million positions noting them.
  size_t filed = 0;
  for (size_t k = 0; k < positions.size(); ++k) {
    if (k + kElementFetchAhead < positions.size()) FetchElement(m_elements, positions[k + kElementFetchAhead]);
    const uint32_t position = positions[k];
    const DRElement* element = m_elements[position];
    m_areas[position] = QRectF();
    m_kinds[position] = 0;
    if (!element) continue;
    ++m_present;
    const CSRect measured = element->bounds(false);
    *bounds = *bounds ? UnionCSRect(**bounds, measured) : measured;
    std::optional<QRectF> local;
    if (const QRectF area = CullingRectForBounds(measured).normalized();
        !element->alwaysRedraw() && IsFiniteRect(area)) {
      local = area.translated(-m_offset);
    }
    int left = 0, top = 0, right = 0, bottom = 0;
    if (local) {
      m_areas[position] = *local;
      if (cellCount > 0 && Within(*local, m_extent) && cellRange(*local, &left, &top, &right, &bottom) &&
          int64_t(right - left + 1) * int64_t(bottom - top + 1) <= kMaxCellsPerElement) {
        for (int y = top; y <= bottom; ++y) {
          for (int x = left; x <= right; ++x) ++added[size_t(y) * size_t(m_columns) + size_t(x) + 1];
        }
        ++filed;
        continue;
      }
    }
    // Beyond the cells, or asked about at every query anyway.
    m_kinds[position] = 2;
    m_movedEverywhere.push_back(position);
  }
  if (!everywhereWithinBudget()) return false;
  if (filed == 0) return true;
  for (size_t cell = 0; cell < cellCount; ++cell) added[cell + 1] += added[cell];
  const size_t entryCount = added[cellCount];
  std::unique_ptr<uint32_t[]> ownEntries;
  uint32_t* entries = nullptr;
  if (room.entries.capacity() >= entryCount) {
    room.entries.resize(entryCount);
    entries = room.entries.data();
    ++m_roomArraysTaken;
  } else {
    ownEntries = std::make_unique_for_overwrite<uint32_t[]>(entryCount);
    entries = ownEntries.get();
  }
  // Each cell's start serves as its cursor: once filed, added[cell] is
  // where the cell's new entries end, and where the next cell's begin.
  for (const uint32_t position : positions) {
    if (!m_elements[position] || m_kinds[position] != 0) continue;
    int left = 0, top = 0, right = 0, bottom = 0;
    cellRange(m_areas[position], &left, &top, &right, &bottom);
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) entries[added[size_t(y) * size_t(m_columns) + size_t(x)]++] = position;
    }
  }
  // Merged in place from the back, a cell at a time: the writes never
  // overtake the old entries still to be read, and the list grows within
  // the room a removal left, with no second copy of every cell.
  const size_t oldCount = m_cellElements.size();
  growInto(m_cellElements, room.cellElements, oldCount + entryCount);
  m_cellElements.resize(oldCount + entryCount);
  size_t write = m_cellElements.size();
  size_t oldEnd = oldCount;
  for (size_t cell = cellCount; cell-- > 0;) {
    // No new entry in this cell or before it: the rest stands where it was.
    if (added[cell] == 0) break;
    const size_t oldBegin = m_cellStart[cell];
    const size_t freshBegin = cell > 0 ? added[cell - 1] : 0;
    size_t read = oldEnd, fresh = added[cell];
    while (fresh > freshBegin) {
      if (read > oldBegin && m_cellElements[read - 1] > entries[fresh - 1])
        m_cellElements[--write] = m_cellElements[--read];
      else
        m_cellElements[--write] = entries[--fresh];
    }
    while (read > oldBegin) m_cellElements[--write] = m_cellElements[--read];
    oldEnd = oldBegin;
    m_cellStart[cell] = uint32_t(write);
  }
  m_cellStart[cellCount] = uint32_t(m_cellElements.size());
  return true;
}

// ---- Following reorders -----------------------------------------------------------------------

void DRElementIndex::followReorder(const DRElementList& elements, uint64_t listChangesBefore, uint64_t listChanges,
                                   uint32_t first, const std::vector<uint32_t>& order) {
  dropTaken();
  const size_t size = m_elements.size();
  if (!canFollow(listChangesBefore, elements.size()) || size_t(first) + order.size() > size) {
    invalidate();
    return;
  }
  // Each element's new position; the run must hold the elements the grid
  // was built with.
  std::vector<uint32_t>& renumbered = m_renumbered;
  renumbered.resize(size);
  for (size_t i = 0; i < size; ++i) renumbered[i] = uint32_t(i);
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t from = size_t(first) + order[i];
    if (order[i] >= order.size() || elements[first + i].get() != m_elements[from]) {
      invalidate();
      return;
    }
    renumbered[from] = uint32_t(first + i);
  }
  PermuteRun(m_elements, first, order);
  PermuteRun(m_areas, first, order);
  PermuteRun(m_kinds, first, order);
  renumberEntries(renumbered, false);
  m_listChanges = listChanges;
}
