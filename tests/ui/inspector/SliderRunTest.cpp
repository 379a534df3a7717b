// A slider dragged through many values is one step: each value after the
// first merges into the entry the first opened, and its change request
// carries that entry, so the values are recorded where the merge landed.
// Another entry in between starts a step of the drag's own.

#include <gtest/gtest.h>

#include <functional>

#include "PaneTestSupport.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementRoundRect.h"
#include "support/widgets/CSDoubleSlider.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/inspector/DRPaneRegistry.h"
#include "ui/inspector/DRPropLineVC.h"
#include "ui/inspector/DRPropRotationVC.h"
#include "ui/inspector/DRPropRoundRectVC.h"

namespace {

class SliderRunTest : public DrawingWindowTest {
 protected:
  void prepareWindow() override {
    InstallInspectorPaneFactory();
    SetPaneFactory(&DRPaneRegistry::shared());
  }

  // A drawing of one selected rounded rectangle and no history.
  void startWithOneRoundRect() {
    drawVC()->clearUndo();
    clearDrawing();
    auto rect = std::make_unique<DRElementRoundRect>();
    rect->setFrame({Pt(10), Pt(10), Pt(50), Pt(40)});
    rect->setCornerRadius(Pt(2));
    rect->setLineInfo(DRLineInfo());
    select({add(std::move(rect))});
  }

  // The slider of the row's pane; null when the pane is not shown.
  struct Row {
    const char* name;
    std::function<CSDoubleSlider*(SliderRunTest&)> slider;
    std::function<int64_t(const DRElement&)> value;
    DRUndoDescriptor descriptor;
  };
  static const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"line width",
         [](SliderRunTest& t) {
           auto* pane = t.pane<DRPropLineVC>();
           return pane ? pane->widthSlider() : nullptr;
         },
         [](const DRElement& e) { return int64_t(e.lineInfo() ? e.lineInfo()->width() : -1); }, kUndoLineWidth},
        {"corner radius",
         [](SliderRunTest& t) {
           auto* pane = t.pane<DRPropRoundRectVC>();
           return pane ? pane->cornerSlider() : nullptr;
         },
         [](const DRElement& e) { return int64_t(static_cast<const DRElementRoundRect&>(e).cornerRadius()); },
         kUndoCornerRadius},
        {"rotation",
         [](SliderRunTest& t) {
           auto* pane = t.pane<DRPropRotationVC>();
           return pane ? pane->angleSlider() : nullptr;
         },
         [](const DRElement& e) { return int64_t(e.rotation()); }, kUndoRotate},
    };
    return rows;
  }
};

TEST_F(SliderRunTest, ADragIsOneStepThatUndoTakesBackWhole) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    startWithOneRoundRect();
    CSDoubleSlider* slider = row.slider(*this);
    ASSERT_NE(slider, nullptr);
    const int64_t before = row.value(*element(0));
    for (const double value : {3.0, 7.5, 12.0, 20.0}) slider->setDoubleValue(value);
    const int64_t dragged = row.value(*element(0));
    EXPECT_NE(dragged, before);
    EXPECT_EQ(undo().undoCount(), 1u);
    EXPECT_EQ(currentDescriptor(), row.descriptor);
    undo().undo();
    EXPECT_EQ(row.value(*element(0)), before);
    EXPECT_FALSE(undo().isUndoAvailable());
    undo().redo();
    EXPECT_EQ(row.value(*element(0)), dragged);
  }
}

TEST_F(SliderRunTest, AnEntryInBetweenStartsAStepOfTheDragsOwn) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    startWithOneRoundRect();
    CSDoubleSlider* slider = row.slider(*this);
    ASSERT_NE(slider, nullptr);
    const int64_t before = row.value(*element(0));
    slider->setDoubleValue(5);
    const int64_t first = row.value(*element(0));
    // Another command's change of the same element, with its own entry.
    const DRValueEntry fill = drawVC()->openValueEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoFillColor);
    ASSERT_TRUE(fill);
    ChangeSelectionColor(controller->window(), fill, QStringLiteral("fillKolor"), QString(), kSwatchFill, 0x640000FF);
    slider->setDoubleValue(15);
    EXPECT_EQ(undo().undoCount(), 3u);
    // Each Undo takes back one step: the drag's second part, the fill, the
    // drag's first part.
    undo().undo();
    EXPECT_EQ(row.value(*element(0)), first);
    EXPECT_EQ(element(0)->fillKolor(), Kolor(0x640000FF));
    undo().undo();
    EXPECT_EQ(row.value(*element(0)), first);
    EXPECT_NE(element(0)->fillKolor(), Kolor(0x640000FF));
    undo().undo();
    EXPECT_EQ(row.value(*element(0)), before);
  }
}

}  // namespace
