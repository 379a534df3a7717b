// What the canvas's selection holds as elements leave the drawing and come
// back through the drawing controller's commands and their Undo and Redo;
// copies; a second canvas of the same drawing.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "DrawVCFixture.h"

namespace {

using DrawVCSelectionTest = DrawVCFixture;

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

}  // namespace
