// The arrow sheet on a real drawing window: the standard and recent lists,
// the head and fill controls, the editor, and OK for the selection or for
// the default arrow alone.

#include <QCheckBox>
#include <QColorDialog>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <array>

#include "../shell/ShellTestSupport.h"
#include "model/DRElementLine.h"
#include "model/ElementTestSupport.h"
#include "model/FakeModelServices.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/EventDriver.h"
#include "ui/FakeClipboardServices.h"
#include "ui/FakeEditorPrefs.h"
#include "ui/NotificationRecorder.h"
#include "ui/inspector/CSColorWell.h"
#include "ui/inspector/DRArrowDialog.h"
#include "ui/inspector/DRArrowExample.h"
#include "ui/inspector/DRArrowView.h"
#include "ui/shell/DRWindowController.h"

namespace {

// Opens the arrow sheet with DRArrowDialog::runArrowSheet on a real window controller with fake
// model services, editor preferences and clipboard, then checks the lists, the editor, the fill
// controls and what OK or Cancel leave in the lines, the default arrow in DRSettings, the undo
// stack and the arrow-change notifications. SetUp builds and shows a 900 x 900 window over an
// empty drawing. run keeps the sheet in a QPointer, which turns null once the sheet is deleted,
// and TearDown cancels any sheet still open before closing panels and flushing queued
// notifications. kPt is one point in measure units, so Closed(3 * kPt) is the closed standard
// arrow with its x control at 3 points.
constexpr MeasureUnit kPt = kMeasurePerPoint;

class ArrowSheetTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    controller = new DRWindowController(std::make_unique<DRDrawing>());
    controller->window()->resize(900, 900);
    controller->window()->show();
    Spin();
  }
  void TearDown() override {
    // A test that fails with its sheet still open would otherwise leave it over the window being
    // torn down.
    if (sheet) sheet->handleCancel();
    Spin();
    ClosePanels();
    NotificationQueue::defaultQueue().flush();
    ShellTest::TearDown();
  }

  DRDrawing* drawing() const { return controller->drawing(); }
  DRElementLine* addLine(const std::optional<DRArrow>& arrow) {
    auto line = std::make_unique<DRElementLine>();
    // Each new line sits 30 points below the previous one, placed by how many elements the drawing
    // already has.
    line->setFrame(PtRect(10, 10 + 30 * double(drawing()->elements().size()), 100, 20));
    line->setArrow(arrow);
    DRElementLine* raw = line.get();
    drawing()->mutableElements().push_back(std::move(line));
    return raw;
  }
  void select(std::vector<DRElement*> elements) {
    controller->drawView()->setSelection(std::move(elements));
    // selectionDidChange follows setSelection so the sheet reads the new selection as it would
    // after a click.
    controller->drawView()->selectionDidChange();
  }
  CSUndoManager& undo() { return controller->drawVC()->undoManager(); }
  DRArrowDialog* run(const std::optional<DRArrow>& arrow, bool modifySelection) {
    sheet = DRArrowDialog::runArrowSheet(arrow, controller, modifySelection);
    return sheet.data();
  }
  static DRArrow Closed(MeasureUnit x) {
    DRArrow arrow = *DRArrow::standardArrow(kArrowTypeClosed);
    arrow.setXControl(x);
    return arrow;
  }

  FakeModelServices services;
  FakeEditorPrefs prefs;
  FakeClipboardServices clipboard;
  SettingsScope settings;
  DRWindowController* controller = nullptr;
  QPointer<DRArrowDialog> sheet;
};

TEST_F(ArrowSheetTest, WithoutAnArrowTheSheetOpensOnStandardArrowThree) {
  services.recentArrows() = {*DRArrow::standardArrow(kArrowTypeBall), Closed(4 * kPt)};
  // Lines of differing kinds give an arrow of no kind: opened as none.
  DRArrow mixedKinds = Closed(kPt);
  mixedKinds.setType(kArrowTypeNone);
  ASSERT_NE(run(mixedKinds, true), nullptr);
  ASSERT_TRUE(sheet->arrow());
  // The arrow of no kind is replaced by standard arrow 3, the same default that opening with no
  // arrow gives below.
  EXPECT_EQ(*sheet->arrow(), *DRArrow::standardArrow(3));
  sheet->handleCancel();
  Spin();

  ASSERT_NE(run(std::nullopt, false), nullptr);
  EXPECT_EQ(sheet->helpTopic(), 60);
  // Six standard arrows; the two recent ones come from the fake services set at the top.
  EXPECT_EQ(sheet->standardArrows()->count(), 6);
  EXPECT_EQ(sheet->recentArrows()->count(), 2);
  // Rows count from 0, so standard arrow 3 is row 2; the picks below show row 0 as arrow 1 and row
  // 1 as arrow 2.
  EXPECT_EQ(sheet->standardArrows()->currentRow(), 2);
  ASSERT_TRUE(sheet->arrow());
  EXPECT_EQ(*sheet->arrow(), *DRArrow::standardArrow(3));
  EXPECT_EQ(sheet->editView()->arrow(), *DRArrow::standardArrow(3));
  EXPECT_EQ(*sheet->exampleView()->arrow(), *DRArrow::standardArrow(3));

  // Either list chooses the arrow; the fill box follows the kind.
  struct Pick {
    QListWidget* list;
    int row;
    DRArrow arrow;
    bool fillEnabled;
  };
  // The fill box is enabled for the closed and ball arrows and disabled for standard arrows 1 and
  // 2.
  const Pick picks[] = {
      {sheet->recentArrows(), 1, Closed(4 * kPt), true},
      {sheet->standardArrows(), 0, *DRArrow::standardArrow(1), false},
      {sheet->recentArrows(), 0, *DRArrow::standardArrow(kArrowTypeBall), true},
      {sheet->standardArrows(), 1, *DRArrow::standardArrow(2), false},
  };
  for (const Pick& p : picks) {
    p.list->setCurrentRow(p.row);
    ASSERT_TRUE(sheet->arrow());
    EXPECT_EQ(*sheet->arrow(), p.arrow) << p.row;
    EXPECT_EQ(sheet->editView()->arrow(), p.arrow) << p.row;
    EXPECT_EQ(sheet->fillButton()->isEnabled(), p.fillEnabled) << p.row;
  }
}

TEST_F(ArrowSheetTest, OkGivesTheSelectedLinesTheArrowInOneUndoStepAndMakesItTheDefault) {
  DRElementLine* line = addLine(std::nullopt);
  DRElementLine* other = addLine(std::nullopt);
  select({line});
  ASSERT_NE(run(Closed(2 * kPt), true), nullptr);
  NotificationRecorder changes({QStringLiteral("twdraw.arrowChange")}, controller->window());

  // Drag the head's tip point one point outwards in the editor.
  DRArrowView* editor = sheet->editView();
  std::array<QPointF, kMaxArrowControls> points;
  ASSERT_EQ(editor->controlPoints(points), 2);
  // Presses at the tip, moves through 5 pixels right and releases 10 pixels right; the x control
  // then goes from 2 to 3 points.
  EventDriver(editor).drag(points[0], {points[0] + QPointF(5, 0)}, points[0] + QPointF(10, 0));
  ASSERT_TRUE(sheet->arrow());
  EXPECT_EQ(sheet->arrow()->xControl(), 3 * kPt);
  // The example view follows the edited arrow while the drag is still within the sheet, before OK.
  EXPECT_EQ(sheet->exampleView()->arrow()->xControl(), 3 * kPt);

  sheet->okButton()->click();
  Spin();
  // Notifications are queued, so the queue is flushed before the count is read.
  NotificationQueue::defaultQueue().flush();
  EXPECT_FALSE(sheet);
  ASSERT_TRUE(line->arrow());
  EXPECT_EQ(*line->arrow(), Closed(3 * kPt));
  // Only the selected line gets the arrow; the other line keeps none.
  EXPECT_FALSE(other->arrow());
  ASSERT_TRUE(DRSettings::sharedInstance().arrow());
  EXPECT_EQ(*DRSettings::sharedInstance().arrow(), Closed(3 * kPt));
  EXPECT_EQ(changes.posted().size(), 1u);

  undo().undo();
  // The line is looked up again because undo puts a copy into the drawing.
  const auto* restored = dynamic_cast<const DRElementLine*>(drawing()->elements().at(0).get());
  ASSERT_NE(restored, nullptr);
  EXPECT_FALSE(restored->arrow());
  // One undo takes back the whole OK, leaving nothing more to undo.
  EXPECT_FALSE(undo().isUndoAvailable());
}

TEST_F(ArrowSheetTest, BothHeadsOffRemovesTheArrowsAndLeavesNoDefault) {
  DRElementLine* line = addLine(Closed(2 * kPt));
  select({line});
  DRSettings::sharedInstance().setArrow(Closed(2 * kPt));
  DRArrow both = Closed(2 * kPt);
  // Setting onStart turns the start head on, so both heads are on before the clicks switch each
  // off.
  both.setOnStart(1);
  ASSERT_NE(run(both, true), nullptr);
  ASSERT_TRUE(sheet->startButton()->isChecked());
  sheet->startButton()->click();
  sheet->endButton()->click();
  ASSERT_TRUE(sheet->arrow());
  EXPECT_EQ(sheet->arrow()->onStart(), 0);
  EXPECT_EQ(sheet->arrow()->onEnd(), 0);
  sheet->okButton()->click();
  Spin();
  EXPECT_FALSE(line->arrow());
  // With both heads off there is no arrow, so the stored default is cleared as well, yet OK still
  // records an undo step.
  EXPECT_FALSE(DRSettings::sharedInstance().arrow());
  EXPECT_TRUE(undo().isUndoAvailable());
}

TEST_F(ArrowSheetTest, FromTheToolOptionsOrOnALockedDrawingOnlyTheDefaultChanges) {
  struct Case {
    const char* what;
    bool modifySelection;
    bool locked;
  };
  // One case opens from the tool options, which leave the selection alone; the other modifies the
  // selection, but the drawing is locked.
  const Case cases[] = {{"tool options", false, false}, {"locked drawing", true, true}};
  for (const Case& c : cases) {
    DRElementLine* line = addLine(std::nullopt);
    select({line});
    drawing()->setLocked(c.locked);
    // The default is cleared each round so the later check sees only this round's OK.
    DRSettings::sharedInstance().setArrow(std::nullopt);
    NotificationRecorder changes({QStringLiteral("twdraw.arrowChange")}, controller->window());
    ASSERT_NE(run(Closed(kPt), c.modifySelection), nullptr) << c.what;
    sheet->okButton()->click();
    Spin();
    NotificationQueue::defaultQueue().flush();
    EXPECT_FALSE(line->arrow()) << c.what;
    EXPECT_FALSE(undo().isUndoAvailable()) << c.what;
    ASSERT_TRUE(DRSettings::sharedInstance().arrow()) << c.what;
    EXPECT_EQ(*DRSettings::sharedInstance().arrow(), Closed(kPt)) << c.what;
    // Exactly one arrow-change notification is posted, though no line changed.
    EXPECT_EQ(changes.posted().size(), 1u) << c.what;
    // Unlocked before the next round, which adds its line to the same drawing.
    drawing()->setLocked(false);
  }
}

TEST_F(ArrowSheetTest, TheOwnFillBoxGivesBlackAndTheColourPanelAndCancelChangesNothing) {
  DRElementLine* line = addLine(Closed(2 * kPt));
  select({line});
  ASSERT_NE(run(Closed(2 * kPt), true), nullptr);
  EXPECT_FALSE(sheet->differentFillButton()->isChecked());
  // With no fill of its own the swatch shows white.
  EXPECT_EQ(sheet->fillColorSwatch()->kolor(), g_whiteKolor);

  sheet->differentFillButton()->click();
  // Checking the box gives the head black and activates the swatch, which opens the shared colour
  // panel with its alpha channel.
  EXPECT_EQ(sheet->arrow()->fillKolor(), g_blackKolor);
  EXPECT_EQ(sheet->fillColorSwatch()->kolor(), g_blackKolor);
  EXPECT_TRUE(sheet->fillColorSwatch()->isActive());
  ASSERT_NE(SharedColorDialog(false), nullptr);
  EXPECT_TRUE(SharedColorDialog(false)->isVisible());
  EXPECT_TRUE(SharedColorDialog(false)->testOption(QColorDialog::ShowAlphaChannel));

  // A colour chosen in the panel becomes the head's own.
  const Kolor red = MakeKolor(255, 0, 0, 50);
  // While the box is checked, a colour set in the panel becomes the head's fill, alpha included.
  SharedColorDialog(false)->setCurrentColor(ColorFromKolor(red));
  EXPECT_EQ(sheet->arrow()->fillKolor(), red);
  EXPECT_TRUE(sheet->differentFillButton()->isChecked());

  sheet->differentFillButton()->click();
  // Unchecking gives the head no fill of its own and the swatch goes back to white.
  EXPECT_EQ(sheet->arrow()->fillKolor(), g_nilKolor);
  EXPECT_EQ(sheet->fillColorSwatch()->kolor(), g_whiteKolor);
  // The panel no longer colours the head.
  SharedColorDialog(false)->setCurrentColor(Qt::blue);
  EXPECT_EQ(sheet->arrow()->fillKolor(), g_nilKolor);
  EXPECT_FALSE(sheet->differentFillButton()->isChecked());

  sheet->cancelButton()->click();
  Spin();
  EXPECT_FALSE(sheet);
  // Cancel leaves the line's arrow as it was and records nothing, despite every change made in the
  // sheet.
  EXPECT_EQ(*line->arrow(), Closed(2 * kPt));
  EXPECT_FALSE(undo().isUndoAvailable());
}

}  // namespace
