// What the canvas's selection holds as elements leave the drawing and come
// back through the drawing controller's commands and their Undo and Redo;
// copies; a second canvas of the same drawing; and the canvas's frame after
// an undone Delete.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "DrawVCFixture.h"

namespace {

class DrawVCSelectionTest : public DrawVCFixture {
 protected:
  // An empty history and two rectangles side by side, both selected.
  void selectTwoRects() {
    clearDrawing();
    vc.clearUndo();
    addRect(QRectF(10, 20, 30, 40));
    addRect(QRectF(100, 20, 30, 40));
    select({0, 1});
  }
};

// An element that counts the times its bounds are asked for (the count
// outlives it).
class BoundsCountingElement : public TestElement {
 public:
  explicit BoundsCountingElement(std::shared_ptr<int> asked)
      : TestElement(kElementRectangle), m_asked(std::move(asked)) {}
  CSRect bounds(bool forPrinting) const override {
    ++*m_asked;
    return TestElement::bounds(forPrinting);
  }

 private:
  std::shared_ptr<int> m_asked;
};

std::vector<uint32_t> Positions(std::initializer_list<uint32_t> positions) {
  return positions;
}

TEST_F(DrawVCSelectionTest, RemovedElementsComeBackSelectedOnlyAsTheirEntryHasThem) {
  for (int i = 0; i < 5; ++i) addRect(QRectF(10 + 50 * i, 10, 40, 30));
  const std::vector<DRElement*> all = elementPointers();
  select({3, 1});
  perform("delete:");
  // Out of the drawing, kept by the entry: no longer selected.
  for (DRElement* removed : {all[1], all[3]}) {
    EXPECT_FALSE(canvas->isElementSelected(removed));
    EXPECT_EQ(removed->selectionMark(), 0);
  }
  // What is selected meanwhile is let go of when the entry puts back its
  // own selection.
  perform("selectAll:");
  EXPECT_EQ(canvas->selectedPositions(), Positions({0, 1, 2}));

  vc.undoEdit(nullptr);
  EXPECT_EQ(elementPointers(), all);
  EXPECT_EQ(canvas->selection(), (std::vector<DRElement*>{all[3], all[1]}));
  EXPECT_EQ(canvas->selectedPositions(), Positions({1, 3}));
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(canvas->isElementSelected(all[i]), i == 1 || i == 3) << i;

  // Redo takes them out again and gives back the selection they found.
  vc.redoEdit(nullptr);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(canvas->isElementSelected(all[i]), i % 2 == 0) << i;
  EXPECT_EQ(canvas->selectedPositions(), Positions({0, 1, 2}));
  vc.undoEdit(nullptr);
  EXPECT_EQ(canvas->selectedPositions(), Positions({1, 3}));
}

// The positions the canvas finds once are kept for the commands that ask
// again, and found anew after any change of the list or of the selection,
// whichever way it came.
TEST_F(DrawVCSelectionTest, TheSelectedPositionsFollowTheListAndTheSelection) {
  for (int i = 0; i < 5; ++i) addRect(QRectF(10 + 50 * i, 10, 40, 30));
  const std::vector<DRElement*> all = elementPointers();
  select({3, 1});
  EXPECT_EQ(canvas->keptSelectedPositions(), Positions({1, 3}));
  // Asked again, they are not looked for again.
  const uint64_t visits = drawing.positionVisits();
  EXPECT_EQ(canvas->keptSelectedPositions(), Positions({1, 3}));
  EXPECT_EQ(canvas->selectedPositions(), Positions({1, 3}));
  EXPECT_EQ(drawing.positionVisits(), visits);
  struct Row {
    const char* name;
    std::function<void()> change;
    std::vector<uint32_t> expected;
  };
  DRElementList taken;
  const Row rows[] = {
      {"the back element taken out of the list", [&] { taken = drawing.takeElements({0}); }, Positions({0, 2})},
      {"it put back",
       [&] {
         ASSERT_TRUE(drawing.insertElements({0}, {all[0]}));
         (void)taken.front().release();
       },
       Positions({1, 3})},
      // The list becomes 1 2 3 4 0.
      {"the list restacked",
       [&] {
         ASSERT_TRUE(drawing.reorderElements(0, {1, 2, 3, 4, 0}));
       },
       Positions({0, 2})},
      {"one more selected", [&] { canvas->addToSelection(all[0]); }, Positions({0, 2, 4})},
      {"one let go of", [&] { canvas->removeFromSelection(all[3]); }, Positions({0, 4})},
      {"another selection", [&] { canvas->setSelection({all[2]}); }, Positions({1})},
      {"an element put in front and selected too",
       [&] {
         DRElementList more;
         more.push_back(Shape<DRElementRectangle>(QRectF(300, 10, 40, 30)));
         ASSERT_TRUE(drawing.appendElements(std::move(more)));
         canvas->addToSelection(drawing.elements().back().get());
       },
       Positions({1, 5})},
      {"nothing selected", [&] { canvas->unselectAll(false); }, Positions({})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.change();
    EXPECT_EQ(canvas->keptSelectedPositions(), row.expected);
    EXPECT_EQ(canvas->selectedPositions(), row.expected);
  }
}

TEST_F(DrawVCSelectionTest, SelectAllThenDeleteThenUndo) {
  for (int i = 0; i < 6; ++i) addRect(QRectF(10 + 40 * i, 10 + 20 * i, 30, 20));
  const std::vector<DRElement*> all = elementPointers();
  const SavedBlocks before = SaveBlocks(drawing);
  perform("selectAll:");
  EXPECT_EQ(canvas->selection(), all);
  EXPECT_EQ(canvas->selectedPositions(), Positions({0, 1, 2, 3, 4, 5}));

  perform("delete:");
  EXPECT_TRUE(drawing.elements().empty());
  EXPECT_TRUE(canvas->selection().empty());
  EXPECT_TRUE(canvas->selectedPositions().empty());
  for (DRElement* element : all) {
    EXPECT_FALSE(canvas->isElementSelected(element));
    EXPECT_EQ(element->selectionMark(), 0);
  }

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    vc.undoEdit(nullptr);
    EXPECT_EQ(elementPointers(), all);
    EXPECT_EQ(SaveBlocks(drawing), before);
    EXPECT_EQ(canvas->selection(), all);
    EXPECT_EQ(canvas->selectedPositions(), Positions({0, 1, 2, 3, 4, 5}));
    for (DRElement* element : all) EXPECT_TRUE(canvas->isElementSelected(element));
    if (pass == 0) vc.redoEdit(nullptr);
  }
  perform("selectNone:");
  for (DRElement* element : all) {
    EXPECT_FALSE(canvas->isElementSelected(element));
    EXPECT_EQ(element->selectionMark(), 0);
  }
  EXPECT_TRUE(canvas->selectedPositions().empty());
}

TEST_F(DrawVCSelectionTest, CopiesAreNeverSelectedWithTheirSources) {
  for (int i = 0; i < 3; ++i) addRect(QRectF(10 + 60 * i, 10, 40, 30));
  select({0, 2});
  const std::vector<DRElement*> sources = elementPointers();
  for (DRElement* source : {sources[0], sources[2]}) {
    const std::unique_ptr<DRElement> copy = source->copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->selectionMark(), 0);
    EXPECT_FALSE(canvas->isElementSelected(copy.get()));
  }

  // Duplicate selects the copies alone.
  perform("duplicate:");
  ASSERT_EQ(drawing.elements().size(), 5u);
  EXPECT_EQ(canvas->selectedPositions(), Positions({3, 4}));
  for (DRElement* source : sources) EXPECT_FALSE(canvas->isElementSelected(source));

  // An entry that keeps a copy of every element: after its Undo the
  // drawing's elements at the positions that were selected are, and no
  // other element, in the drawing or out of it.
  select({1});
  const std::vector<DRElement*> rotated = elementPointers();
  perform("rotateFixed:", 1);
  const std::vector<DRElement*> changed = elementPointers();
  vc.undoEdit(nullptr);
  EXPECT_EQ(canvas->selectedPositions(), Positions({1}));
  const std::vector<DRElement*> now = elementPointers();
  for (const std::vector<DRElement*>* list : {&rotated, &changed}) {
    for (DRElement* element : *list) {
      if (std::find(now.begin(), now.end(), element) == now.end()) EXPECT_FALSE(canvas->isElementSelected(element));
    }
  }
  vc.redoEdit(nullptr);
  EXPECT_EQ(canvas->selectedPositions(), Positions({1}));
}

TEST_F(DrawVCSelectionTest, ASecondCanvasOfTheDrawingKeepsASelectionOfItsOwn) {
  for (int i = 0; i < 4; ++i) addRect(QRectF(10 + 60 * i, 10, 40, 30));
  const std::vector<DRElement*> all = elementPointers();
  auto other = std::make_unique<DRDrawView>();
  other->setDrawing(&drawing);
  auto selectedOn = [&](const DRDrawView& view) {
    std::vector<bool> selected;
    for (DRElement* element : all) selected.push_back(view.isElementSelected(element));
    return selected;
  };

  select({0, 1});
  other->addToSelection(all[1]);
  other->addToSelection(all[2]);
  EXPECT_EQ(selectedOn(*canvas), (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(selectedOn(*other), (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(other->selectedPositions(), Positions({1, 2}));

  // Each lets go of its own selection only.
  canvas->unselectAll(true);
  EXPECT_EQ(selectedOn(*canvas), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(selectedOn(*other), (std::vector<bool>{false, true, true, false}));
  canvas->setSelection({all[2], all[3]});
  other->removeFromSelection(all[2]);
  EXPECT_EQ(selectedOn(*canvas), (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(selectedOn(*other), (std::vector<bool>{false, true, false, false}));
  other->setSelection({all[3], all[0]});
  EXPECT_EQ(selectedOn(*other), (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(other->selectedPositions(), Positions({0, 3}));
  EXPECT_EQ(canvas->selectedPositions(), Positions({2, 3}));
  other->setSelection({});
  EXPECT_EQ(selectedOn(*other), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(selectedOn(*canvas), (std::vector<bool>{false, false, true, true}));
}

// Undo of a Delete sizes the canvas as measuring every element would,
// without asking the elements that stayed when only the list changed.
TEST_F(DrawVCSelectionTest, TheFrameAfterAnUndoneDeleteIsTheWholeDrawingsFit) {
  struct Row {
    const char* name;
    std::vector<uint32_t> deleted;
    bool fittedBetween;   // the frame fitted to the drawing without them
    bool changedBetween;  // an element that stayed changed in place meanwhile
    bool sentBack = false;  // sent to the back before the Delete
  } rows[] = {
      {"the farthest", {2, 4}, false, false},
      {"the farthest, the frame fitted between", {2, 4}, true, false},
      {"near ones", {1, 3}, false, false},
      {"near ones, the frame fitted between", {1, 3}, true, false},
      {"every one", {0, 1, 2, 3, 4}, false, false},
      {"the farthest, one that stayed changed between", {2, 4}, false, true},
      {"the farthest, fitted and one that stayed changed between", {2, 4}, true, true},
      {"the farthest sent to the back first", {2, 4}, false, false, true},
      {"the farthest sent to the back first, the frame fitted between", {2, 4}, true, false, true},
      {"the farthest sent to the back first, one that stayed changed between", {2, 4}, false, true, true},
  };
  const QRectF frames[] = {QRectF(10, 10, 40, 30), QRectF(60, 40, 40, 30), QRectF(1400, 20, 40, 30),
                           QRectF(120, 90, 40, 30), QRectF(200, 1100, 40, 30)};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    vc.clearUndo();
    auto stayedAsked = std::make_shared<int>(0), deletedAsked = std::make_shared<int>(0);
    for (uint32_t i = 0; i < std::size(frames); ++i) {
      const bool deleted = std::find(row.deleted.begin(), row.deleted.end(), i) != row.deleted.end();
      auto* element = add(std::make_unique<BoundsCountingElement>(deleted ? deletedAsked : stayedAsked));
      element->setFrame(ConvertViewRect(frames[i]));
    }
    canvas->setDrawingFrame();
    const QSize whole = canvas->size();
    canvas->unselectAll(false);
    for (const uint32_t position : row.deleted) canvas->addToSelection(drawing.elements()[position].get());
    canvas->selectionDidChange();
    if (row.sentBack) perform("sendBack:");
    perform("delete:");
    if (row.fittedBetween) {
      canvas->setDrawingFrame();
      if (row.deleted.back() == 4) {
        EXPECT_LT(canvas->width(), whole.width());
        EXPECT_LT(canvas->height(), whole.height());
      }
    }
    if (row.changedBetween) {
      DRElement* stayed = drawing.elements().front().get();
      stayed->setFrame(ConvertViewRect(QRectF(10, 1500, 40, 30)));
      drawing.noteElementsChanged();
    }
    *stayedAsked = 0;

    {
      // Only what Undo itself measures.
      const UndoCacheCheck unchecked(false);
      vc.undoEdit(nullptr);
    }
    const QSize undone = canvas->size();
    if (row.changedBetween) {
      EXPECT_GT(undone.height(), whole.height());
    } else {
      EXPECT_EQ(undone, whole);
      // The elements that stayed are not measured again.
      EXPECT_EQ(*stayedAsked, 0);
    }
    // Measured again over every element, the frame stays.
    canvas->setDrawingFrame();
    EXPECT_EQ(canvas->size(), undone);
  }
  clearDrawing();
  vc.clearUndo();
}

// Undo and Redo measure the selection once for the status line and the
// scroll into view: what they show is where the selection stands after
// each, and a change within the measuring scope is measured anew.
TEST_F(DrawVCSelectionTest, TheStatusLineFollowsUndoAndRedoOfAMove) {
  selectTwoRects();
  const QString before = host.statuses.last();
  canvas->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(canvas, Qt::Key_Right);
  const QString moved = host.statuses.last();
  ASSERT_NE(moved, before);
  vc.undoEdit(nullptr);
  EXPECT_EQ(host.statuses.last(), before);
  vc.redoEdit(nullptr);
  EXPECT_EQ(host.statuses.last(), moved);

  const DRDrawView::SelectionExtentScope scope(canvas);
  const CSRect both = canvas->selectionExtent(false, true);
  EXPECT_EQ(canvas->selectionExtent(false, true), both);
  DRElement* second = drawing.elements()[1].get();
  canvas->removeFromSelection(second);
  EXPECT_EQ(canvas->selectionExtent(false, true), drawing.elements()[0]->frame());
  DRElement* first = drawing.elements()[0].get();
  first->setFrame(ConvertViewRect(QRectF(15, 25, 30, 40)));
  canvas->invalidateElement(first);
  EXPECT_EQ(canvas->selectionExtent(false, true), first->frame());
  clearDrawing();
  vc.clearUndo();
}

// Duplicate measures its copies once for the status line and the scroll
// into view: the status line shows where the copies stand, as a fresh
// measure of the same selection does.
TEST_F(DrawVCSelectionTest, TheStatusLineShowsWhereADuplicatesCopiesStand) {
  selectTwoRects();
  const QString originals = host.statuses.last();
  vc.duplicate(nullptr);
  ASSERT_EQ(drawing.elements().size(), 4u);
  const QString copies = host.statuses.last();
  EXPECT_NE(copies, originals);
  select({2, 3});
  EXPECT_EQ(host.statuses.last(), copies);
  clearDrawing();
  vc.clearUndo();
}

}  // namespace
