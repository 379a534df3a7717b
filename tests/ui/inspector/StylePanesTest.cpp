// The fill, line and arrow panes in a real drawing window: a favourite fill
// and the gradient, Remove, the centre mark; the dash sheet's item and the
// posted widths; the arrow boxes, the open heads and the standard list.

#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include "PaneTestSupport.h"
#include "model/DRElementLine.h"
#include "model/DRElementRectangle.h"
#include "model/DRSettingsChange.h"
#include "support/widgets/CSDoubleSlider.h"
#include "support/widgets/CSMeasureField.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/NotificationRecorder.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/inspector/CSCheckBox.h"
#include "ui/inspector/CSFavoriteColorManager.h"
#include "ui/inspector/DRColorWell.h"
#include "ui/inspector/DRGradientWell.h"
#include "ui/inspector/DRLinePatternDialog.h"
#include "ui/inspector/DRPaneRegistry.h"
#include "ui/inspector/DRPropArrowVC.h"
#include "ui/inspector/DRPropFillVC.h"
#include "ui/inspector/DRPropLineVC.h"

namespace {

// Drives the fill, line and arrow inspector panes in a real drawing window and checks both the
// elements and the undo history. prepareWindow installs the registry's pane factory so pane<T>()
// can return the pane for the current selection, or null. addRect and addLine add an element with
// a default line info and hand back its pointer so a test can style it before selecting, and
// TwoStops builds a two-stop gradient. Each test selects elements, works a control, then reads the
// result back through element(index) and the top undo entry through currentDescriptor(), fetching
// the pane again after changes instead of keeping the old pointer.
class StylePanesTest : public DrawingWindowTest {
 protected:
  void prepareWindow() override {
    InstallInspectorPaneFactory();
    SetPaneFactory(&DRPaneRegistry::shared());
  }

  DRElementRectangle* addRect(Kolor fill) {
    auto rect = std::make_unique<DRElementRectangle>();
    rect->setFrame({Pt(10), Pt(10), Pt(50), Pt(40)});
    rect->setFillKolor(fill);
    rect->setLineInfo(DRLineInfo());
    return add(std::move(rect));
  }
  DRElementLine* addLine(std::optional<DRArrow> arrow) {
    auto line = std::make_unique<DRElementLine>();
    line->setFrame({Pt(10), Pt(100), Pt(80), Pt(20)});
    // An empty optional adds a line with no arrow.
    line->setArrow(arrow);
    line->setLineInfo(DRLineInfo());
    return add(std::move(line));
  }
  static DRGradient TwoStops() {
    DRGradient gradient;
    // The colours go to stop 0 and stop 1.
    gradient.setKolor(0x640000FF, 0);
    gradient.setKolor(0x64FF0000, 1);
    return gradient;
  }
};

TEST_F(StylePanesTest, AFavouriteFillReplacesTheGradientInOneStep) {
  DRElementRectangle* rect = addRect(0x6400FF00);
  // The gradient is set before selecting so the pane reads it when it is built.
  rect->setGradient(TwoStops());
  select({rect});
  auto* fill = pane<DRPropFillVC>();
  ASSERT_NE(fill, nullptr);
  ASSERT_TRUE(fill->gradientWell()->gradient());
  // Remove is enabled only while the selection has a gradient.
  EXPECT_TRUE(fill->removeButton()->isEnabled());

  // Passing the favourites as the source makes this a pick from the favourite colours.
  fill->changeKolor(0x640000FF, fill->favorites());
  const auto* changed = static_cast<const DRElementRectangle*>(element(0));
  EXPECT_EQ(changed->fillKolor(), Kolor(0x640000FF));
  // The same change that sets the colour also removes the gradient.
  EXPECT_FALSE(changed->gradient());
  EXPECT_EQ(currentDescriptor(), kUndoFillColor);
  EXPECT_EQ(fill->fillColorPicker()->trueKolor(), Kolor(0x640000FF));
  EXPECT_FALSE(fill->gradientWell()->gradient());
  EXPECT_FALSE(fill->removeButton()->isEnabled());
  // The pull-down's default is no fill.
  EXPECT_EQ(fill->defaultKolorForPopup(fill->favorites()), g_nilKolor);

  // One step: undo gives back both the colour and the gradient.
  undo().undo();
  // Spin lets queued updates run before the element is read back.
  Spin();
  const auto* restored = static_cast<const DRElementRectangle*>(element(0));
  EXPECT_EQ(restored->fillKolor(), Kolor(0x6400FF00));
  EXPECT_TRUE(restored->gradient());
}

TEST_F(StylePanesTest, RemoveTellsTheSelectionAtOnceAndTheMarkToggles) {
  DRElementRectangle* first = addRect(0x64FF0000);
  first->setGradient(TwoStops());
  DRElementRectangle* second = addRect(0x64FF0000);
  second->setGradient(TwoStops());
  // Both rectangles share the gradient and fill but differ in the centre mark.
  second->setMarkCenter(true);
  select({first, second});
  auto* fill = pane<DRPropFillVC>();
  ASSERT_NE(fill, nullptr);
  // Equal gradients show; differing marks show mixed.
  EXPECT_TRUE(fill->gradientWell()->gradient());
  EXPECT_TRUE(fill->markCenterButton()->isMixed());

  // The recorder listens on the window before the click, so a post made inside the click is
  // counted.
  NotificationRecorder recorder({g_selectionChangeNotification}, controller->window());
  fill->removeButton()->click();
  // Posted before the click returns, without waiting for the idle queue.
  EXPECT_GE(recorder.count(g_selectionChangeNotification), 1);
  EXPECT_EQ(currentDescriptor(), kUndoGradient);
  for (size_t index : {0u, 1u}) {
    const auto* rect = static_cast<const DRElementRectangle*>(element(index));
    EXPECT_FALSE(rect->gradient());
    EXPECT_EQ(rect->fillKolor(), Kolor(0x64FF0000));  // the fill stays
  }
  // The pane is fetched again after the change rather than trusting the old pointer.
  fill = pane<DRPropFillVC>();
  ASSERT_NE(fill, nullptr);
  EXPECT_FALSE(fill->removeButton()->isEnabled());

  // The mixed mark turns on for both, then off.
  for (bool expected : {true, false}) {
    // The first click turns the mixed mark on for both rectangles and the second turns it off,
    // each recorded as its own undo entry.
    fill->markCenterButton()->click();
    Spin();
    fill = pane<DRPropFillVC>();
    for (size_t index : {0u, 1u}) {
      EXPECT_EQ(static_cast<const DRElementRectangle*>(element(index))->markCenter(), expected);
    }
    EXPECT_EQ(currentDescriptor(), kUndoResizeFromCenter);
  }
}

TEST_F(StylePanesTest, TheCustomStyleOpensTheDashSheetAndChangesNothingYet) {
  DRElementRectangle* rect = addRect(0x64FF0000);
  select({rect});
  auto* line = pane<DRPropLineVC>();
  ASSERT_NE(line, nullptr);
  // Style and undo state are taken before the custom item, to show that opening the sheet changes
  // neither.
  const int64_t before = rect->lineInfo()->lineStyle();
  const bool undoBefore = undo().isUndoAvailable();
  line->setLineStyle(DRPropLineVC::kCustomStyleItem);
  DRLinePatternDialog* sheet = nullptr;
  // The sheet is found among the window's children as the one that is visible.
  for (DRLinePatternDialog* shown : controller->window()->findChildren<DRLinePatternDialog*>()) {
    if (shown->isVisible()) sheet = shown;
  }
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(static_cast<const DRElementRectangle*>(element(0))->lineInfo()->lineStyle(), before);
  EXPECT_EQ(undo().isUndoAvailable(), undoBefore);
  // Cancelled: the pop-up shows the element's style again.
  sheet->handleCancel();
  Spin();
  line = pane<DRPropLineVC>();
  // The pop-up index is the style value itself, so after cancel it must equal the element's old
  // style.
  EXPECT_EQ(line->lineStyleButton()->currentIndex(), int(before));

  // Another item changes the style at once, pattern scaling on.
  line->setLineStyle(int(kLineStyleDot));
  // Picking a dash item other than the custom one applies at once, without a sheet.
  const auto* changed = static_cast<const DRElementRectangle*>(element(0));
  EXPECT_EQ(changed->lineInfo()->lineStyle(), kLineStyleDot);
  EXPECT_TRUE(changed->lineInfo()->scalePattern());
  EXPECT_EQ(currentDescriptor(), kUndoLineStyle);
}

TEST_F(StylePanesTest, PostedWidthsAndColoursMoveTheLineControls) {
  DRElementRectangle* rect = addRect(0x64FF0000);
  select({rect});
  auto* line = pane<DRPropLineVC>();
  ASSERT_NE(line, nullptr);
  // The window is the sender, so only this window's panes pick the posts up.
  QObject* window = controller->window();
  // A width from another control (the info bar) on swatch 1.
  NotificationCenter::defaultCenter().post(g_settingsChangeNotification, window,
                                           {{g_settingsChangeSwatchKey, int(kSwatchLineWidth)},
                                            {g_settingsChangeValueKey, NumberWithMeasure(Pt(7))}});
  // Both the slider and the measure field follow the posted width.
  EXPECT_DOUBLE_EQ(line->widthSlider()->doubleValue(), 7.0);
  EXPECT_EQ(line->widthField()->measureValue(), Pt(7));
  NotificationCenter::defaultCenter().post(g_settingsChangeNotification, window,
                                           {{g_settingsChangeSwatchKey, int(kSwatchLine)},
                                            {g_settingsChangeValueKey, ValueWithKolor(0x640000FF)}});
  // A posted line colour moves the line's colour picker.
  EXPECT_EQ(line->lineColorPicker()->trueKolor(), Kolor(0x640000FF));
  // Another swatch is not the line's.
  NotificationCenter::defaultCenter().post(g_settingsChangeNotification, window,
                                           {{g_settingsChangeSwatchKey, int(kSwatchFill)},
                                            {g_settingsChangeValueKey, NumberWithMeasure(Pt(2))}});
  // A value for the fill swatch leaves the width slider where it was.
  EXPECT_DOUBLE_EQ(line->widthSlider()->doubleValue(), 7.0);

  // The slider sets the default width and the element's, in 0.05-point steps.
  line->widthSlider()->setDoubleValue(3.02);
  // The snapped width goes to both the default settings and the selected element, as a single
  // line-width undo entry.
  EXPECT_EQ(settings.settings().lineInfo().width(), MeasureUnit(38100));  // 3 points
  EXPECT_EQ(static_cast<const DRElementRectangle*>(element(0))->lineInfo()->width(), MeasureUnit(38100));
  EXPECT_EQ(currentDescriptor(), kUndoLineWidth);
}

TEST_F(StylePanesTest, TurningOffTheOnlyEndLeavesNoDefaultArrow) {
  // The standard open arrow has a head on the end and none on the start, so turning off the end
  // leaves no head at all.
  std::optional<DRArrow> arrow = DRArrow::standardArrow(kArrowTypeOpen);
  ASSERT_TRUE(arrow);
  ASSERT_EQ(arrow->onEnd(), 1);
  ASSERT_EQ(arrow->onStart(), 0);
  DRElementLine* lineElement = addLine(arrow);
  select({lineElement});
  auto* arrows = pane<DRPropArrowVC>();
  ASSERT_NE(arrows, nullptr);
  EXPECT_TRUE(arrows->onEndButton()->isChecked());
  // An open head cannot be filled.
  EXPECT_FALSE(arrows->fillButton()->isEnabled());

  // The default arrow is made the same as the element's so the click's effect on the default can
  // be seen.
  settings.settings().setArrow(arrow);
  arrows->onEndButton()->click();
  // With no end left, the default becomes no arrow rather than an arrow with both ends off.
  EXPECT_FALSE(settings.settings().arrow());
  const auto* changed = static_cast<const DRElementLine*>(element(0));
  // Either outcome is accepted for the element: no arrow, or an arrow with its end off.
  EXPECT_TRUE(!changed->arrow() || changed->arrow()->onEnd() == 0);
  EXPECT_EQ(currentDescriptor(), kUndoArrow);
}

TEST_F(StylePanesTest, AStandardArrowPickQueuesOneArrowChange) {
  DRElementLine* lineElement = addLine(std::nullopt);
  select({lineElement});
  auto* arrows = pane<DRPropArrowVC>();
  ASSERT_NE(arrows, nullptr);
  const std::optional<DRArrow> before = settings.settings().arrow();
  NotificationRecorder recorder({g_arrowChangeNotification}, controller->window());
  // Picking row 4 gives arrow type 5: the type is the row index plus one here and in the mouse
  // test below.
  arrows->standardArrows()->setCurrentRow(4);  // the fifth standard arrow
  // The row is deselected at once, before the change is applied.
  EXPECT_EQ(arrows->standardArrows()->currentRow(), -1);
  Spin();
  // The change waits for the queue and is posted exactly once.
  EXPECT_EQ(recorder.count(g_arrowChangeNotification), 1);
  const auto* changed = static_cast<const DRElementLine*>(element(0));
  ASSERT_TRUE(changed->arrow());
  EXPECT_EQ(changed->arrow()->type(), 5);
  // The pick is the selection's only: the default stays.
  EXPECT_EQ(settings.settings().arrow().has_value(), before.has_value());
  // A closed head's fill box is enabled once the pane reads the line again.
  arrows = pane<DRPropArrowVC>();
  // The fill box is enabled only for a closed head, so it follows the type the line just got.
  EXPECT_EQ(arrows->fillButton()->isEnabled(), changed->arrow()->isClosedType());
}

TEST_F(StylePanesTest, AStandardArrowRowIsNotLeftSelectedAfterTheMouse) {
  DRElementLine* lineElement = addLine(std::nullopt);
  select({lineElement});
  struct Row {
    const char* name;
    int pressed;
    int released;  // a drag ends on another row
    int type;      // the arrow the line gets
  } rows[] = {
      {"a click", 1, 1, 2},
      {"the same row again", 1, 1, 2},
      {"a drag over the rows", 2, 4, 5},
  };
  // The same line stays selected across rows; the second row presses the row just picked, which
  // still applies because no row was left selected.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* arrows = pane<DRPropArrowVC>();
    ASSERT_NE(arrows, nullptr);
    QListWidget* table = arrows->standardArrows();
    QWidget* viewport = table->viewport();
    const QPoint from = table->visualItemRect(table->item(row.pressed)).center();
    const QPoint to = table->visualItemRect(table->item(row.released)).center();
    // The press and release go to the list's viewport, with a move in between only when the drag
    // ends on another row.
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    if (to != from) QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    // Whatever the gesture, no row is left selected or current once the mouse is released.
    EXPECT_TRUE(table->selectedItems().isEmpty());
    EXPECT_EQ(table->currentRow(), -1);
    Spin();
    const auto* changed = static_cast<const DRElementLine*>(element(0));
    ASSERT_TRUE(changed->arrow());
    // The line gets the type of the row where the mouse was released, the released index plus one.
    EXPECT_EQ(changed->arrow()->type(), row.type);
  }
}

}  // namespace
