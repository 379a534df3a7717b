// The grid over the elements' areas on lists made to defeat it: whatever
// the elements' sizes and overlaps, its cells and entries stay within a few
// per element, and every query still names every element its area holds.

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>
#include <functional>

#include "model/DRElementIndex.h"
#include "model/DrawingPainter.h"
#include "model/ElementTestSupport.h"

namespace {

// The lists' element counts stay small enough for the sanitizers; the
// bounds are per element, so they hold at any count.
constexpr int kCount = 20000;

// Whether the area holds the point or meets the rectangle, edges included,
// as the grid tests them.
bool Holds(const QRectF& area, const QPointF& point) {
  return point.x() >= area.left() && point.x() <= area.right() && point.y() >= area.top() && point.y() <= area.bottom();
}
bool Touches(const QRectF& a, const QRectF& b) {
  return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

DRElementList ListOf(int count, const std::function<QRectF(int, QRandomGenerator&)>& rect) {
  QRandomGenerator random(5);
  DRElementList elements;
  elements.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    auto element = std::make_unique<TestElement>(kElementRectangle);
    element->setFrame(ConvertViewRect(rect(i, random)));
    elements.push_back(std::move(element));
  }
  return elements;
}

// The grid's answers against a walk over every area: each answer holds
// every element the walk finds, in order and once, and besides them only
// elements asked about everywhere.
void ExpectAnswersCoverTheWalk(const DRElementIndex& index, const DRElementList& elements, const QRectF& over,
                               const char* name) {
  std::vector<QRectF> areas;
  for (const auto& element : elements) areas.push_back(CullingRectForElement(element.get()));
  QRandomGenerator random(9);
  std::vector<uint32_t> found;
  int failures = 0;
  for (int i = 0; i < 200 && failures < 3; ++i) {
    const QPointF point(over.left() + random.bounded(over.width()), over.top() + random.bounded(over.height()));
    const QRectF rect(point, QSizeF(random.bounded(over.width() / 4), random.bounded(over.height() / 4)));
    index.elementsAtPoint(point, &found);
    std::vector<uint32_t> walk;
    for (uint32_t k = uint32_t(areas.size()); k-- > 0;)
      if (Holds(areas[k], point)) walk.push_back(k);
    const bool pointOk = std::is_sorted(found.rbegin(), found.rend()) &&
                         std::adjacent_find(found.begin(), found.end()) == found.end() &&
                         std::includes(found.begin(), found.end(), walk.begin(), walk.end(), std::greater<>()) &&
                         found.size() <= walk.size() + index.everywhereCount();
    index.elementsInRect(rect, &found);
    walk.clear();
    for (uint32_t k = 0; k < areas.size(); ++k)
      if (Touches(areas[k], rect)) walk.push_back(k);
    const bool rectOk = std::is_sorted(found.begin(), found.end()) &&
                        std::adjacent_find(found.begin(), found.end()) == found.end() &&
                        std::includes(found.begin(), found.end(), walk.begin(), walk.end()) &&
                        found.size() <= walk.size() + index.everywhereCount();
    if (!pointOk || !rectOk) {
      ++failures;
      ADD_FAILURE() << name << ": the grid's answer at " << point.x() << ", " << point.y() << " misses or repeats";
    }
  }
}

}  // namespace

TEST(DRElementIndex, CellsAndEntriesStayWithinAFewPerElementOnHostileLists) {
  SettingsScope scope;
  const double side = 4800;  // the area a grid of the same count at a 12 pt pitch would take
  struct Row {
    const char* name;
    std::function<QRectF(int, QRandomGenerator&)> rect;
    size_t maxEverywhere;
  } rows[] = {
      // Ten lists of small elements over the same area, each element
      // overlapping its neighbours: the culling margin alone makes every
      // area several times the pitch.
      {"ten layers",
       [](int i, QRandomGenerator& random) {
         const int place = i % (kCount / 10);
         return QRectF((place % 50) * 12.0 + random.bounded(4), (place / 50) * 12.0 + random.bounded(4),
                       6 + random.bounded(14), 6 + random.bounded(14));
       },
       0},
      {"all over one point",
       [](int, QRandomGenerator& random) {
         const double w = 1 + random.bounded(2000.0), h = 1 + random.bounded(2000.0);
         return QRectF(1000 - w * random.bounded(1.0), 1000 - h * random.bounded(1.0), w, h);
       },
       kCount},
      {"one as large as all the others",
       [=](int i, QRandomGenerator& random) {
         if (i == kCount / 2) return QRectF(0, 0, side, side);
         return QRectF(random.bounded(side), random.bounded(side), 6 + random.bounded(14), 6 + random.bounded(14));
       },
       1},
      {"half tiny, half huge",
       [=](int i, QRandomGenerator& random) {
         const double extent = i % 2 ? 1 : side / 4 + random.bounded(side / 4);
         return QRectF(random.bounded(side), random.bounded(side), extent, extent);
       },
       kCount},
      {"all the same", [](int, QRandomGenerator&) { return QRectF(10, 10, 30, 30); }, 0},
  };
  for (const Row& row : rows) {
    const DRElementList elements = ListOf(kCount, row.rect);
    DRElementIndex index;
    index.update(elements, 1);
    EXPECT_LE(index.storedEntries(), size_t(10 * kCount + 1024)) << row.name;
    EXPECT_LE(index.everywhereCount(), row.maxEverywhere) << row.name;
    ExpectAnswersCoverTheWalk(index, elements, QRectF(-50, -50, side + 100, side + 100), row.name);
  }
}
