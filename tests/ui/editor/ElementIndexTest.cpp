// The canvas's hit test through the grid of element areas answers what a
// walk over every element answers, as the drawing is edited, the edits are
// undone and redone and the drawing is read again from its file; clicks
// that change nothing leave the grid as built, removals drop elements from
// it and the other edits file what they touched; and the repaint through
// the grid paints what a full walk paints.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <utility>

#include "DrawVCFixture.h"
#include "model/DRElementText.h"
#include "model/DrawingPainter.h"
#include "support/GraphicsContext.h"
#include "ui/editor/SelectionRequests.h"

namespace {

constexpr int64_t kDegree = kMeasurePerPoint;
constexpr double kWidth = 600, kHeight = 400;

class ElementIndexTest : public DrawVCFixture {
 public:
  // A few hundred elements of every kind, overlapping in stacks, some
  // turned, some texts hidden from printing, a few groups, a shadow.
  void fill() {
    QRandomGenerator random(7);
    auto rect = [&](double maxSide) {
      const double w = 4 + random.bounded(maxSide), h = 4 + random.bounded(maxSide);
      return QRectF(random.bounded(kWidth - w), random.bounded(kHeight - h), w, h);
    };
    for (int i = 0; i < 300; ++i) {
      DRElement* element = nullptr;
      switch (i % 7) {
        case 0: {
          auto* shape = addRect(rect(60));
          if (i % 2) shape->setFillKolor(MakeKolor(200, 40, 40));
          element = shape;
          break;
        }
        case 1: {
          auto* shape = addEllipse(rect(60));
          shape->setFillKolor(MakeKolor(40, 200, 40));
          element = shape;
          break;
        }
        case 2:
          element = addLine(rect(80));
          break;
        case 3:
          element = addPolygon(rect(50));
          break;
        case 4: {
          auto text = Shape<DRElementText>(rect(70));
          text->setText(QStringLiteral("Label %1").arg(i));
          text->setIgnoreText(i % 3 == 0);
          element = add(std::move(text));
          break;
        }
        case 5:
          element = addGroup(rect(60));
          break;
        default: {
          auto* shape = addRect(QRectF(300, 200, 30, 20).translated(i % 5, i % 3));  // a stack
          shape->setFillKolor(MakeKolor(40, 40, 200));
          element = shape;
          break;
        }
      }
      if (i % 11 == 0) element->setRotation(30 * kDegree);
      if (i % 41 == 0) element->setShadow(DRShadow());
    }
  }

  // Selects the first `count` top-level elements of the kind.
  void selectKind(int32_t kind, size_t count) {
    canvas->unselectAll(false);
    for (const auto& element : drawing.elements()) {
      if (count == 0) break;
      if (element->elementType() != kind) continue;
      canvas->addToSelection(element.get());
      --count;
    }
    canvas->selectionDidChange();
  }

  // The element a walk over the whole list, front to back, finds.
  DRElement* walkedHit(const QPointF& point) {
    const DRElementList& elements = drawing.elements();
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
      if ((*it)->isPointInElement(point, canvas, true)) return it->get();
    }
    return nullptr;
  }

  // Points over the drawing and a little beyond: the canvas's hit
  // test (locked, so that grab dots play no part) against the walk. The
  // number of points that hit something, so that a table row can tell
  // that its points met elements.
  int compareHits(const char* step, int points = 1000) {
    QRandomGenerator random(11);
    const bool locked = drawing.isLocked();
    drawing.setLocked(true);
    int hits = 0, mismatches = 0;
    for (int i = 0; i < points; ++i) {
      const QPointF point(random.bounded(kWidth + 40) - 20, random.bounded(kHeight + 40) - 20);
      DRElement* expected = walkedHit(point);
      DRElement* found = canvas->elementUnderPoint(point, true);
      if (expected) ++hits;
      if (found != expected && ++mismatches <= 5) {
        ADD_FAILURE() << step << ": at " << point.x() << ", " << point.y() << " the walk finds "
                      << (expected ? expected->elementType() : -1) << ", the canvas "
                      << (found ? found->elementType() : -1);
      }
    }
    drawing.setLocked(locked);
    EXPECT_EQ(mismatches, 0) << step;
    return hits;
  }

  // The canvas's repaint of an area against the whole list painted in it.
  void compareRepaint(const QRectF& area, const char* step) {
    auto render = [&](bool throughCanvas) {
      QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.translate(-area.topLeft());
      GraphicsContextScope context(&painter);
      // Without a canvas the paint routine walks every element; with one
      // it asks the grid.
      PaintDrawing(drawing, area, DRPaintMode::Screen, throughCanvas ? canvas : nullptr, canvas);
      painter.end();
      return image;
    };
    // The very first paint of the drawing differs from later ones in a
    // few pixels: compare later paints.
    render(false);
    EXPECT_TRUE(render(true) == render(false)) << step;
  }

  struct Step {
    const char* name;
    std::function<void(ElementIndexTest&)> act;
  };
  // Makes the steps, then undoes them all and redoes them all: after each,
  // the records are those of its state, the hits those of the walk, and the
  // grid was never built again.
  void expectFollowedThroughUndoAndRedo(const std::vector<Step>& steps) {
    fill();
    compareHits("as made");
    const DRElementIndex& index = drawing.elementIndex();
    const uint64_t built = index.rebuildCount();
    std::vector<SavedBlocks> states{SaveBlocks(drawing)};
    for (const Step& step : steps) {
      step.act(*this);
      states.push_back(SaveBlocks(drawing));
      EXPECT_NE(states.back(), states[states.size() - 2]) << step.name << " changed nothing";
      compareHits(step.name);
      EXPECT_EQ(index.rebuildCount(), built) << step.name;
    }
    for (size_t i = steps.size(); i-- > 0;) {
      vc.undoEdit(nullptr);
      ASSERT_EQ(SaveBlocks(drawing), states[i]) << "undo " << steps[i].name;
      compareHits("undo");
      EXPECT_EQ(index.rebuildCount(), built) << "undo " << steps[i].name;
    }
    for (size_t i = 0; i < steps.size(); ++i) {
      vc.redoEdit(nullptr);
      ASSERT_EQ(SaveBlocks(drawing), states[i + 1]) << "redo " << steps[i].name;
      compareHits("redo");
      EXPECT_EQ(index.rebuildCount(), built) << "redo " << steps[i].name;
    }
  }
};

TEST_F(ElementIndexTest, IndexedHitsEqualTheWalkThroughEdits) {
  fill();
  const int hits = compareHits("as made", 10000);
  EXPECT_GT(hits, 2000);
  EXPECT_LT(hits, 10000);

  struct Row {
    const char* step;
    std::function<void(ElementIndexTest&)> act;
  };
  const Row rows[] = {
      {"align left edges", [](ElementIndexTest& t) {
         t.select({0, 5, 12, 40, 77});
         t.vc.alignX(1, 0);
       }},
      {"distribute", [](ElementIndexTest& t) {
         t.select({9, 44, 130, 200});
         t.vc.distributeBy(CSPoint{25 * kMeasurePerPoint, 10 * kMeasurePerPoint});
       }},
      {"rotate", [](ElementIndexTest& t) {
         t.select({3, 8, 99});
         t.perform("rotateFixed:", 45);
       }},
      {"bring to front", [](ElementIndexTest& t) {
         t.select({1, 2, 150});
         t.perform("bringFront:");
       }},
      {"send to back", [](ElementIndexTest& t) {
         t.select({298, 297});
         t.perform("sendBack:");
       }},
      {"group", [](ElementIndexTest& t) {
         t.select({20, 21, 22, 23, 24});
         t.perform("group:");
       }},
      {"flip polygons", [](ElementIndexTest& t) {
         t.selectKind(kElementPolygon, 6);
         t.perform("flip:", 1);
       }},
      {"duplicate", [](ElementIndexTest& t) {
         t.select({60, 61});
         t.perform("duplicate:");
       }},
      {"delete", [](ElementIndexTest& t) {
         t.select({70, 71, 72});
         t.perform("delete:");
       }},
      {"cut", [](ElementIndexTest& t) {
         t.select({80, 181});
         t.perform("cut:");
       }},
      {"ungroup", [](ElementIndexTest& t) {
         t.selectKind(kElementGroup, 4);
         t.perform("ungroup:");
       }},
      {"bring forward", [](ElementIndexTest& t) {
         t.select({10, 110});
         t.perform("bringForward:");
       }},
      {"send backward", [](ElementIndexTest& t) {
         t.select({230, 15});
         t.perform("sendBackward:");
       }},
      {"order to selection", [](ElementIndexTest& t) {
         t.select({5, 190, 33});
         t.perform("orderToSelection:");
       }},
      {"combine shapes", [](ElementIndexTest& t) {
         t.selectKind(kElementEllipse, 3);
         t.perform("groupMulti:");
       }},
  };
  std::vector<SavedBlocks> states{SaveBlocks(drawing)};
  for (const Row& row : rows) {
    row.act(*this);
    states.push_back(SaveBlocks(drawing));
    EXPECT_NE(states.back(), states[states.size() - 2]) << row.step << " changed nothing";
    compareHits(row.step);
  }
  compareHits("after the edits", 10000);
  for (size_t i = std::size(rows); i-- > 0;) {
    vc.undoEdit(nullptr);
    ASSERT_EQ(SaveBlocks(drawing), states[i]) << "undo " << rows[i].step;
    compareHits("undo");
  }
  compareHits("all undone", 10000);
  for (size_t i = 0; i < std::size(rows); ++i) {
    vc.redoEdit(nullptr);
    ASSERT_EQ(SaveBlocks(drawing), states[i + 1]) << "redo " << rows[i].step;
    compareHits("redo");
  }
  compareHits("all redone", 10000);

  // Read again from its file: the list is replaced whole.
  QTemporaryDir folder;
  const QString package = folder.path() + QStringLiteral("/Index.TWdraw");
  CSError error;
  ASSERT_TRUE(drawing.saveNative(package, false, &error)) << error.reason().toStdString();
  drawing.setFilePath(package);
  canvas->setSelection({});
  drawing.revert();
  ASSERT_EQ(SaveBlocks(drawing), states.back());
  compareHits("read again", 10000);
}

// Runs of arrow-key nudges of everything, of some elements and of one,
// undone and redone step by step: each step brings back every frame, the
// saved drawing and the selection exactly, the elements stay the very same
// objects, and the grid of element areas follows every move and every undo
// and redo without being built again.
TEST_F(ElementIndexTest, NudgesUndoAndRedoStepByStepWithTheGridFollowing) {
  fill();
  struct State {
    SavedBlocks saved;
    std::vector<CSRect> frames;
    std::vector<DRElement*> selection;
    bool operator==(const State&) const = default;
  };
  auto state = [this] {
    State now{SaveBlocks(drawing), {}, canvas->selection()};
    for (const auto& element : drawing.elements()) now.frames.push_back(element->frame());
    return now;
  };
  struct Row {
    const char* name;
    std::function<void(ElementIndexTest&)> choose;
    std::vector<QPointF> presses;  // one run of nudges: one step
  };
  const Row rows[] = {
      {"everything", [](ElementIndexTest& t) { t.perform("selectAll:"); }, {{1, 0}, {1, 0}, {0, 1}}},
      {"some", [](ElementIndexTest& t) { t.select({0, 5, 12, 40, 77, 150, 299}); }, {{0, 2}, {3, 0}}},
      {"one text", [](ElementIndexTest& t) { t.selectKind(kElementText, 1); }, {{10, 10}}},
      {"everything again", [](ElementIndexTest& t) { t.perform("selectAll:"); }, {{0, 5}}},
  };
  compareHits("as made");
  const uint64_t built = drawing.elementIndex().rebuildCount();
  const std::vector<DRElement*> elements = elementPointers();
  std::vector<State> states;
  for (const Row& row : rows) {
    row.choose(*this);
    states.push_back(state());
    for (const QPointF& press : row.presses) ASSERT_TRUE(canvas->nudgeXBy(press.x(), press.y())) << row.name;
    EXPECT_NE(state().frames, states.back().frames) << row.name << " moved nothing";
    compareHits(row.name);
  }
  states.push_back(state());
  for (size_t i = std::size(rows); i-- > 0;) {
    vc.undoEdit(nullptr);
    ASSERT_EQ(state(), states[i]) << "undo " << rows[i].name;
    EXPECT_EQ(elementPointers(), elements);
    compareHits("undo");
  }
  EXPECT_FALSE(vc.undoManager().isUndoAvailable());
  for (size_t i = 0; i < std::size(rows); ++i) {
    vc.redoEdit(nullptr);
    ASSERT_EQ(state().saved, states[i + 1].saved) << "redo " << rows[i].name;
    ASSERT_EQ(state().frames, states[i + 1].frames) << "redo " << rows[i].name;
    // The selection as the undo of the step found it: that of the step
    // after it.
    EXPECT_EQ(canvas->selection(), states[i + 1].selection) << "redo " << rows[i].name;
    EXPECT_EQ(elementPointers(), elements);
    compareHits("redo");
  }
  EXPECT_EQ(drawing.elementIndex().rebuildCount(), built);
}

// Deletes and cuts of some elements, of the front, of elements next to
// ones whose entries a nudge moved, of a nudged one and of all that is
// left: the grid drops the removed elements (and files them again when they
// come back) without being built again and answers as the walk does, and so
// after each step undone and redone.
TEST_F(ElementIndexTest, RemovalsKeepTheGridAndItsAnswers) {
  expectFollowedThroughUndoAndRedo({
      {"delete some",
       [](ElementIndexTest& t) {
         t.select({0, 5, 12, 40, 77, 150, 299});
         t.perform("delete:");
       }},
      {"cut the front", [](ElementIndexTest& t) {
         t.select({292, 291, 290});
         t.perform("cut:");
       }},
      {"nudge some", [](ElementIndexTest& t) {
         t.select({3, 30, 60});
         ASSERT_TRUE(t.canvas->nudgeXBy(4, 2));
       }},
      {"delete others next to them", [](ElementIndexTest& t) {
         t.select({1, 2, 31, 100});
         t.perform("delete:");
       }},
      {"delete a nudged one", [](ElementIndexTest& t) {
         t.select({1});
         t.perform("delete:");
       }},
      {"delete the rest", [](ElementIndexTest& t) {
         t.perform("selectAll:");
         t.perform("delete:");
         EXPECT_TRUE(t.drawing.elements().empty());
       }},
  });
}

// Changes of one element's values, restacking, additions, grouping and
// ungrouping: the grid files what each touched and renumbers the rest
// without being built again, and answers as the walk does after every step,
// undone and redone.
TEST_F(ElementIndexTest, EditsOfEveryKindKeepTheGridAndItsAnswers) {
  expectFollowedThroughUndoAndRedo({
      {"turn one",
       [](ElementIndexTest& t) {
         t.select({10});
         t.perform("rotateFixed:", 45);
       }},
      {"bring one forward",
       [](ElementIndexTest& t) {
         t.select({20});
         t.perform("bringForward:");
       }},
      {"bring some to the front",
       [](ElementIndexTest& t) {
         t.select({2, 50, 200});
         t.perform("bringFront:");
       }},
      {"send some to the back",
       [](ElementIndexTest& t) {
         t.select({7, 120, 298});
         t.perform("sendBack:");
       }},
      {"duplicate some",
       [](ElementIndexTest& t) {
         t.select({3, 33, 133});
         t.perform("duplicate:", 1);
       }},
      {"group some",
       [](ElementIndexTest& t) {
         t.select({4, 44, 144});
         t.perform("group:");
       }},
      {"ungroup", [](ElementIndexTest& t) { t.perform("ungroup:"); }},
      {"widen one's line",
       [](ElementIndexTest& t) {
         t.selectKind(kElementRectangle, 1);
         const DRValueEntry entry = t.vc.openValueEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoLineWidth);
         ASSERT_TRUE(entry);
         ChangeSelectionMeasure(t.canvas->notificationWindow(), entry, QStringLiteral("lineInfo.width"), QString(),
                                kSwatchLineWidth, 12 * kMeasurePerPoint);
       }},
  });
}

TEST_F(ElementIndexTest, ClicksThatChangeNothingKeepTheGrid) {
  fill();
  compareHits("first");
  const uint64_t built = drawing.elementIndex().rebuildCount();
  compareHits("again");
  canvas->setNeedsDisplay();
  compareHits("after a redraw request");
  // Selecting changes no element.
  perform("selectAll:");
  compareHits("after Select All");
  vc.selectByTypes(uint64_t(1) << kElementRectangle);
  compareHits("after selecting by type");
  EXPECT_EQ(drawing.elementIndex().rebuildCount(), built);
}

// The positions of a selection are found near its elements through the
// grid, not by a walk over the list: a selection of one in a list of ten
// thousand visits a few entries. Every answer equals the walk's, also where
// the grid cannot place an element (changed without a report, outside the
// list, a member of a group) or the selection is a large share of the list.
TEST_F(ElementIndexTest, SelectedPositionsAreFoundWithoutWalkingTheList) {
  fill();
  for (int i = 0; i < 10000; ++i) addRect(QRectF(40 * (i % 100), 40 * (i / 100), 3, 3));
  const DRElementList& list = drawing.elements();
  auto walked = [&] {
    std::vector<uint32_t> positions;
    for (uint32_t i = 0; i < list.size(); ++i) {
      if (canvas->isElementSelected(list[i].get())) positions.push_back(i);
    }
    return positions;
  };
  auto copyable = [&] {
    std::vector<DRElement*> elements;
    for (const uint32_t position : walked()) {
      const auto* text = dynamic_cast<const DRElementText*>(list[position].get());
      if (!text || !text->ignoreText()) elements.push_back(list[position].get());
    }
    return elements;
  };
  // The first text hidden from printing, which a copy leaves out.
  size_t hiddenText = 0;
  for (size_t i = 0; i < 300 && !hiddenText; ++i) {
    const auto* text = dynamic_cast<const DRElementText*>(list[i].get());
    if (text && text->ignoreText()) hiddenText = i;
  }
  ASSERT_NE(hiddenText, 0u);
  std::unique_ptr<DRElement> outside = Shape<DRElementRectangle>(QRectF(10, 10, 20, 20));
  DRElement* moved = list[7].get();
  const CSRect movedFrame = moved->frame();
  struct Row {
    const char* name;
    std::vector<size_t> positions;
    bool fewVisits;
    std::function<void()> before, after;
  } rows[] = {
      {"one at the back", {0}, true, {}, {}},
      {"one at the front", {list.size() - 1}, true, {}, {}},
      {"one in the stack", {6}, true, {}, {}},
      {"a few, turned, grouped and texts hidden", {5, 11, 41, 123, hiddenText, 299, 4000}, true, {}, {}},
      {"one moved without a report", {7}, false,
       [&] { moved->setFrame(ConvertViewRect(QRectF(590, 390, 4, 4))); }, [&] { moved->setFrame(movedFrame); }},
      {"one outside the list", {3}, false, [&] { canvas->addToSelection(outside.get()); }, {}},
      {"a large share", {}, false,
       [&] {
         for (size_t i = 0; i < list.size(); i += 3) canvas->addToSelection(list[i].get());
       },
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    canvas->unselectAll(false);
    // Selected front to back, as a user may.
    for (auto it = row.positions.rbegin(); it != row.positions.rend(); ++it)
      canvas->addToSelection(list[*it].get());
    if (row.before) row.before();
    // The grid stands as the last paint left it.
    (void)drawing.elementIndex();
    const uint64_t before = drawing.positionVisits();
    EXPECT_EQ(canvas->selectedPositions(), walked());
    // A walk visits every element up to the last one selected.
    if (row.fewVisits) EXPECT_LT(drawing.positionVisits() - before, 250 * row.positions.size());
    EXPECT_EQ(canvas->copyableSelection(), copyable());
    EXPECT_EQ(vc.indexesOfSelectedElements(), walked());
    if (row.after) row.after();
  }
  canvas->unselectAll(false);

  // A member of a group stands at no position of the list: it is left out.
  const auto* group = dynamic_cast<const DRElementGroup*>(list[5].get());
  ASSERT_NE(group, nullptr);
  std::vector<DRElement*> sought{group->subelements().front().get(), list[9].get()};
  std::sort(sought.begin(), sought.end());
  EXPECT_EQ(drawing.positionsOf(sought,
                                [&](const DRElement* element) {
                                  return std::binary_search(sought.begin(), sought.end(), element);
                                }),
            std::vector<uint32_t>{9});
}

TEST_F(ElementIndexTest, RepaintThroughTheGridEqualsTheWholeWalk) {
  fill();
  compareRepaint(QRectF(0, 0, kWidth, kHeight), "whole");
  compareRepaint(QRectF(280, 180, 60, 50), "the stack");
  // An element moved in place and reported as the canvas reports it.
  DRElement* first = drawing.elements().front().get();
  const QRectF before = CullingRectForElement(first);
  first->setFrame(ConvertViewRect(QRectF(500, 20, 40, 30)));
  canvas->invalidateElement(first);
  compareRepaint(before, "where it was");
  compareRepaint(QRectF(490, 10, 60, 50), "where it is");
}

}  // namespace
