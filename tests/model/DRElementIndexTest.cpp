// The grid over the elements' areas on lists made to defeat it: whatever
// the elements' sizes and overlaps, its cells and entries stay within a few
// per element, and every query still names every element its area holds.

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>
#include <functional>

#include "model/DRDrawing.h"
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

// Moves of every element, of some and of one, followed by the grid instead
// of a rebuild: its answers still cover the walk over the moved areas, and
// a long run of moves of some elements keeps it within a few entries an
// element (or has it rebuilt), whatever the list.
TEST(DRElementIndex, FollowedMovesAnswerForTheMovedAreas) {
  SettingsScope scope;
  constexpr int kMoved = 2000;
  const double side = 1400;
  struct Row {
    const char* name;
    std::function<QRectF(int, QRandomGenerator&)> rect;
    int every;  // every how many elements move; 1: all
    QPointF step;
    int moves;
    // Whether the grid must follow every move; else it may be rebuilt (too
    // many moved areas leave its extent), but its answers stay right.
    bool follows = true;
  } rows[] = {
      {"all, right", [=](int, QRandomGenerator& r) { return QRectF(r.bounded(side), r.bounded(side), 5, 7); }, 1,
       QPointF(1, 0), 3},
      {"all, far up and left", [=](int, QRandomGenerator& r) { return QRectF(r.bounded(side), r.bounded(side), 9, 3); },
       1, QPointF(-3000.25, -77.5), 2},
      {"a third, down", [=](int, QRandomGenerator& r) { return QRectF(r.bounded(side), r.bounded(side), 12, 12); }, 3,
       QPointF(0, 10), 2},
      {"a third, out of the grid's extent",
       [=](int, QRandomGenerator& r) { return QRectF(r.bounded(side), r.bounded(side), 12, 12); }, 3,
       QPointF(side * 2, 0), 1, false},
      {"one", [=](int, QRandomGenerator& r) { return QRectF(r.bounded(side), r.bounded(side), 12, 12); }, kMoved,
       QPointF(-40, 25), 5},
      {"all over one point, half moving",
       [](int, QRandomGenerator& r) {
         const double w = 1 + r.bounded(600.0), h = 1 + r.bounded(600.0);
         return QRectF(300 - w * r.bounded(1.0), 300 - h * r.bounded(1.0), w, h);
       },
       2, QPointF(7, 7), 3, false},
      {"one as large as the whole area, moving with a few",
       [=](int i, QRandomGenerator& r) {
         if (i == 0) return QRectF(0, 0, side, side);
         return QRectF(r.bounded(side), r.bounded(side), 6, 6);
       },
       100, QPointF(5, -5), 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DRElementList elements = ListOf(kMoved, row.rect);
    DRElementIndex index;
    index.update(elements, 1);
    std::vector<uint32_t> positions;
    for (uint32_t i = 0; i < elements.size(); i += uint32_t(row.every)) positions.push_back(i);
    const CSPoint step = ConvertViewPoint(row.step.x(), row.step.y());
    for (int move = 0; move < row.moves; ++move) {
      for (const uint32_t i : positions) {
        CSRect frame = elements[i]->frame();
        frame.x += step.x;
        frame.y += step.y;
        elements[i]->setFrame(frame);
      }
      index.followMove(elements, 1, positions, ConvertMeasurePoint(step));
      if (row.follows) ASSERT_TRUE(index.isCurrent(elements, 1));
      index.update(elements, 1);
      if (row.follows) EXPECT_EQ(index.rebuildCount(), 1u);
      const QPointF moved = row.step * (move + 1);
      const QRectF over(-50, -50, side + 100, side + 100);
      ExpectAnswersCoverTheWalk(index, elements, over | over.translated(moved), row.name);
    }
    if (row.follows) EXPECT_EQ(index.followedMoves(), uint64_t(row.moves));
    EXPECT_LE(index.storedEntries(), size_t(10 * kMoved + 1024));
  }
}

TEST(DRElementIndex, EndlessMovesOfSomeElementsStayBounded) {
  SettingsScope scope;
  constexpr int kMoved = 2000;
  DRElementList elements =
      ListOf(kMoved, [](int, QRandomGenerator& r) { return QRectF(r.bounded(1000.0), r.bounded(1000.0), 30, 30); });
  DRElementIndex index;
  index.update(elements, 1);
  std::vector<uint32_t> half;
  for (uint32_t i = 0; i < elements.size(); i += 2) half.push_back(i);
  size_t most = 0;
  for (int move = 0; move < 200; ++move) {
    const CSPoint step = ConvertViewPoint(move % 2 ? -3 : 4, 1);
    for (const uint32_t i : half) {
      CSRect frame = elements[i]->frame();
      frame.x += step.x;
      frame.y += step.y;
      elements[i]->setFrame(frame);
    }
    index.followMove(elements, 1, half, ConvertMeasurePoint(step));
    index.update(elements, 1);
    most = std::max(most, index.storedEntries());
  }
  // The moved entries outgrew their budget now and then: the grid was
  // built anew rather than grown.
  EXPECT_GT(index.rebuildCount(), 1u);
  EXPECT_LT(index.rebuildCount(), 200u);
  EXPECT_LE(most, size_t(12 * kMoved + 2048));
  ExpectAnswersCoverTheWalk(index, elements, QRectF(-50, -50, 1300, 1300), "after the moves");
}

TEST(DRElementIndex, AMoveItCannotFollowLeavesTheGridToBeRebuilt) {
  SettingsScope scope;
  DRElementList elements = ListOf(100, [](int i, QRandomGenerator&) { return QRectF(i * 10.0, 0, 8, 8); });
  struct Row {
    const char* name;
    std::vector<uint32_t> positions;
    QPointF offset;
  } rows[] = {
      {"a position twice", {3, 3}, QPointF(1, 0)},
      {"a position beyond the list", {3, 100}, QPointF(1, 0)},
      {"an offset that is not a number", {3}, QPointF(std::nan(""), 0)},
  };
  for (const Row& row : rows) {
    DRElementIndex index;
    index.update(elements, 1);
    index.followMove(elements, 1, row.positions, row.offset);
    EXPECT_FALSE(index.isCurrent(elements, 1)) << row.name;
  }
  // A grid already stale is not touched.
  DRElementIndex index;
  index.update(elements, 1);
  index.followMove(elements, 2, {3}, QPointF(1, 0));
  EXPECT_EQ(index.followedMoves(), 0u);
}

// Changes in place announced ahead (a command on a large selection): so
// many that their reports would leave the grid to be rebuilt leave it so at
// once, and the reports look nothing up; a few are looked up and filed
// anew as ever. Either way the grid then answers for the elements where
// they went.
TEST(DRElementIndex, ManyChangesAnnouncedAheadLeaveTheGridToBeRebuiltAtOnce) {
  SettingsScope scope;
  const struct {
    const char* name;
    size_t moved;
    bool rebuilt;
  } rows[] = {
      {"a few", 40, false},
      {"a third", kCount / 3, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    DRElementList elements = ListOf(kCount, [](int, QRandomGenerator& random) {
      return QRectF(random.bounded(2000.0), random.bounded(2000.0), 5 + random.bounded(50.0), 5 + random.bounded(50.0));
    });
    DRElementIndex index;
    index.update(elements, 1);
    const uint64_t built = index.rebuildCount();
    const uint64_t visits = index.lookupVisits();
    index.noteChanging(row.moved);
    for (size_t i = 0; i < row.moved; ++i) {
      DRElement* element = elements[i * 3].get();
      index.noteChanged(element);
      CSRect frame = element->frame();
      frame.x = MeasureFromDouble(double(i % 7) * 300 * double(kMeasurePerPoint));
      element->setFrame(frame);
    }
    EXPECT_EQ(index.lookupVisits() == visits, row.rebuilt);
    index.update(elements, 1);
    EXPECT_EQ(index.rebuildCount(), built + (row.rebuilt ? 1 : 0));
    EXPECT_TRUE(index.staleElements(elements).empty());
    ExpectAnswersCoverTheWalk(index, elements, QRectF(0, 0, 2100, 2100), row.name);
  }
}

// The drawing's one-pass list changes and changes of elements in place,
// reported by position or by address (of a top-level element or of a
// group's member): the grid follows each without being built again, and
// its answers cover the walk as a grid built afresh does.
TEST(DRElementIndex, TheDrawingsStepsAreFollowedWithoutARebuild) {
  SettingsScope scope;
  DRDrawing drawing;
  for (auto& element : ListOf(400, [](int i, QRandomGenerator&random) {
         return QRectF(random.bounded(900.0), random.bounded(700.0), 4 + i % 30, 4 + i % 20);
       }))
    drawing.mutableElements().push_back(std::move(element));
  {
    DRElementList members = ListOf(2, [](int i, QRandomGenerator&) { return QRectF(100 + 20 * i, 100, 10, 10); });
    drawing.mutableElements().push_back(std::make_unique<DRElementGroup>(std::move(members)));
  }
  const QRectF over(-20, -20, 960, 760);
  const DRElementIndex& index = drawing.elementIndex();
  const uint64_t built = index.rebuildCount();
  const auto live = [&](size_t position) { return drawing.elements()[position].get(); };
  const auto resize = [&](size_t position, const QRectF& frame) { live(position)->setFrame(ConvertViewRect(frame)); };
  DRElementList held;
  struct Row {
    const char* name;
    std::function<void()> step;
  };
  const Row rows[] = {
      {"take some out",
       [&] {
         held = drawing.takeElements({0, 7, 8, 200, 399});
       }},
      {"put them back",
       [&] {
         std::vector<DRElement*> back;
         for (auto& element : held) back.push_back(element.release());
         ASSERT_TRUE(drawing.insertElements({0, 7, 8, 200, 399}, back));
       }},
      {"append new ones, inside and beyond the grid",
       [&] {
         DRElementList added = ListOf(3, [](int i, QRandomGenerator&) { return QRectF(300 + 40 * i, 300, 30, 30); });
         added.push_back(
             std::move(ListOf(1, [](int, QRandomGenerator&) { return QRectF(3000, 3000, 30, 30); }).front()));
         ASSERT_TRUE(drawing.appendElements(std::move(added)));
       }},
      {"take out one beyond the grid and some in it, put them back",
       [&] {
         const uint32_t last = uint32_t(drawing.elements().size() - 1);
         held = drawing.takeElements({2, 90, last});
         std::vector<DRElement*> back;
         for (auto& element : held) back.push_back(element.release());
         ASSERT_TRUE(drawing.insertElements({2, 90, last}, back));
         EXPECT_EQ(index.everywhereCount(), 1u);
       }},
      {"take some out, change one while out, put them back",
       [&] {
         held = drawing.takeElements({3, 50, 51});
         held[1]->setFrame(ConvertViewRect(QRectF(700, 600, 150, 80)));
         drawing.noteElementChanged(held[1].get());
         std::vector<DRElement*> back;
         for (auto& element : held) back.push_back(element.release());
         ASSERT_TRUE(drawing.insertElements({3, 50, 51}, back));
       }},
      {"take some out, move all the rest, put them back",
       [&] {
         held = drawing.takeElements({20, 21});
         std::vector<uint32_t> rest(drawing.elements().size());
         for (size_t i = 0; i < rest.size(); ++i) rest[i] = uint32_t(i);
         for (const uint32_t position : rest) {
           DRElement* element = live(position);
           element->setFrame(ConvertViewRect(ConvertMeasureRect(element->frame()).translated(13, -9)));
         }
         drawing.noteElementsMoved(rest, ConvertViewPoint(13, -9));
         std::vector<DRElement*> back;
         for (auto& element : held) back.push_back(element.release());
         ASSERT_TRUE(drawing.insertElements({20, 21}, back));
       }},
      {"take some out, put them back elsewhere",
       [&] {
         held = drawing.takeElements({30, 31});
         std::vector<DRElement*> back;
         for (auto& element : held) back.push_back(element.release());
         ASSERT_TRUE(drawing.insertElements({31, 40}, back));
       }},
      {"restack a run",
       [&] {
         ASSERT_TRUE(drawing.reorderElements(10, {3, 0, 4, 1, 2}));
       }},
      {"restack the whole list",
       [&] {
         std::vector<uint32_t> order(drawing.elements().size());
         for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(order.size() - 1 - i);
         ASSERT_TRUE(drawing.reorderElements(0, order));
       }},
      {"change one, by position",
       [&] {
         resize(5, QRectF(600, 50, 200, 120));
         drawing.noteElementsChanged(std::vector<uint32_t>{5});
       }},
      {"change some, by address",
       [&] {
         resize(6, QRectF(20, 600, 90, 40));
         resize(250, QRectF(850, 20, 60, 300));
         drawing.noteElementChanged(live(6));
         drawing.noteElementChanged(live(250));
       }},
      {"change a group's member, by address",
       [&] {
         const DRElementList& elements = drawing.elements();
         const auto found = std::find_if(elements.begin(), elements.end(),
                                         [](const auto& e) { return e->elementType() == kElementGroup; });
         ASSERT_NE(found, elements.end());
         DRElement* member = static_cast<DRElementGroup&>(**found).subelements().front().get();
         member->setFrame(ConvertViewRect(QRectF(0, 0, 500, 40)));
         drawing.noteElementChanged(member);
       }},
      {"take some out after changes the grid filed anew, put them back",
       [&] {
         // The cells come back as they were, with what the changes added
         // for the elements taken out (a removal of one element in 32 or
         // more keeps them).
         const std::vector<uint32_t> taken{1, 6, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 250};
         ASSERT_GE(taken.size() * 32, drawing.elements().size());
         const size_t stored = index.storedEntries();
         held = drawing.takeElements(taken);
         std::vector<DRElement*> back;
         for (auto& element : held) back.push_back(element.release());
         ASSERT_TRUE(drawing.insertElements(taken, back));
         EXPECT_EQ(drawing.elementIndex().storedEntries(), stored);
       }},
      {"take a few out, put them back",
       [&] {
         // Too few to pay for a copy of the cells: their return files them
         // again.
         held = drawing.takeElements({5, 60, 300});
         std::vector<DRElement*> back;
         for (auto& element : held) back.push_back(element.release());
         ASSERT_TRUE(drawing.insertElements({5, 60, 300}, back));
       }},
      {"take everything out, put it back",
       [&] {
         std::vector<uint32_t> all(drawing.elements().size());
         for (size_t i = 0; i < all.size(); ++i) all[i] = uint32_t(i);
         held = drawing.takeElements(all);
         ASSERT_TRUE(drawing.elements().empty());
         std::vector<uint32_t> found;
         drawing.elementIndex().elementsInRect(over, &found);
         EXPECT_TRUE(found.empty());
         std::vector<DRElement*> back;
         for (auto& element : held) back.push_back(element.release());
         ASSERT_TRUE(drawing.insertElements(all, back));
       }},
      {"take everything out, put other ones in",
       [&] {
         std::vector<uint32_t> all(drawing.elements().size());
         for (size_t i = 0; i < all.size(); ++i) all[i] = uint32_t(i);
         DRElementList gone = drawing.takeElements(all);
         DRElementList others = ListOf(int(all.size()), [](int i, QRandomGenerator& random) {
           return QRectF(random.bounded(900.0), random.bounded(700.0), 5 + i % 25, 5 + i % 15);
         });
         ASSERT_TRUE(drawing.appendElements(std::move(others)));
       }},
  };
  size_t measuredInsertions = 0;
  for (const Row& row : rows) {
    row.step();
    ExpectAnswersCoverTheWalk(drawing.elementIndex(), drawing.elements(), over, row.name);
    EXPECT_EQ(index.rebuildCount(), built) << row.name;
    // An insertion the grid filed gives the union of what came in, which
    // whoever measured the drawing before adds instead of measuring them.
    const DRDrawing::ElementListStep& in = drawing.lastInsertion();
    if (in.listChanges == drawing.elementListChanges() && in.bounds) {
      ++measuredInsertions;
      std::optional<CSRect> expected;
      for (const uint32_t position : in.positions) {
        const CSRect bounds = live(position)->bounds(false);
        expected = expected ? UnionCSRect(*expected, bounds) : bounds;
      }
      EXPECT_EQ(in.bounds, expected) << row.name;
    }
  }
  EXPECT_GE(measuredInsertions, 2u);
}

TEST(DRElementIndex, ManyElementsComingInGrowTheListAndTheGridIntoTheRoomMadeForThem) {
  SettingsScope scope;
  DRDrawing drawing;
  const auto frameOf = [](int i, QRandomGenerator& random) {
    return QRectF(random.bounded(3000.0), random.bounded(2000.0), 4 + i % 40, 4 + i % 25);
  };
  for (auto& element : ListOf(4000, frameOf)) drawing.mutableElements().push_back(std::move(element));
  const QRectF over(-20, -20, 3100, 2100);
  const DRElementIndex& index = drawing.elementIndex();
  const uint64_t built = index.rebuildCount();
  const size_t more = DRDrawing::kLeastPreparedRoom + 100;
  struct Row {
    const char* name;
    size_t roomFor;  // the room prepared, 0 for none
    size_t added;
    bool taken;
  };
  const Row rows[] = {
      {"room for as many as come in", more, more, true},
      {"room for another count", more, more + 1, false},
      {"too few for room", 200, 200, false},
  };
  for (const Row& row : rows) {
    const uint64_t takenBefore = index.roomArraysTaken();
    if (row.roomFor > 0) drawing.prepareRoomFor(row.roomFor);
    DRElementList added = ListOf(int(row.added), [](int i, QRandomGenerator& random) {
      return QRectF(100 + random.bounded(2800.0), 100 + random.bounded(1800.0), 6 + i % 30, 6 + i % 20);
    });
    const size_t before = drawing.elements().size();
    std::vector<DRElement*> expected;
    for (const auto& element : added) expected.push_back(element.get());
    ASSERT_TRUE(drawing.appendElements(std::move(added))) << row.name;
    ASSERT_EQ(drawing.elements().size(), before + row.added) << row.name;
    for (size_t k = 0; k < expected.size(); ++k) ASSERT_EQ(drawing.elements()[before + k].get(), expected[k]);
    EXPECT_EQ(index.roomArraysTaken() > takenBefore, row.taken) << row.name;
    // Followed, not rebuilt, with every element where the grid finds it.
    EXPECT_EQ(drawing.elementIndex().rebuildCount(), built) << row.name;
    ExpectAnswersCoverTheWalk(drawing.elementIndex(), drawing.elements(), over, row.name);
  }
}
