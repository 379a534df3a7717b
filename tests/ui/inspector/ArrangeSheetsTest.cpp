// The arrangement sheets on a real drawing window, opened through the
// drawing controller's commands: what each remembers between runs, what OK,
// Reset and Cancel do to the drawing and its undo stack, and the scale
// sheet's refusals.

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "DrawingSheetTest.h"
#include "model/DRElementBentLine.h"
#include "model/DRElementPolygon.h"
#include "support/widgets/CSDoubleSlider.h"
#include "support/widgets/CSMeasureField.h"
#include "ui/inspector/CSRadioMatrix.h"
#include "ui/inspector/DRArrangeSheets.h"

namespace {

// Drives the align, rotate, scale, distribute and select-by-type sheets through the drawing
// controller's commands on the drawing window that DrawingSheetTest builds, then checks the
// drawing, the undo stack and the static values each sheet keeps between runs. SetUp clears the
// remembered values of the align, rotate, distribute and type-select sheets, so one test's OK
// cannot change what the next test's sheets open with. Each open helper issues the command and
// returns whatever sheet shownSheet then finds, or null. Tests click buttons and matrix cells or
// type into fields, then call settle so the sheet's closing and the drawing's changes have landed
// before the checks.
class ArrangeSheetsTest : public DrawingSheetTest {
 protected:
  void SetUp() override {
    DrawingSheetTest::SetUp();
    // The remembered values are static and outlive a test, so they are cleared after the base
    // SetUp has built the window and before any sheet opens.
    DRAlignDialog::resetRememberedValues();
    DRRotateDialog::resetRememberedValues();
    DRDistributeDialog::resetRememberedValues();
    DRTypeSelectDialog::resetRememberedValues();
  }

  DRAlignDialog* openAlign() {
    drawVC()->align(nullptr);
    return shownSheet<DRAlignDialog>();
  }
  DRRotateDialog* openRotate() {
    drawVC()->rotate(nullptr);
    return shownSheet<DRRotateDialog>();
  }
  DRScaleDialog* openScale() {
    drawVC()->scale(nullptr);
    return shownSheet<DRScaleDialog>();
  }
  DRTypeSelectDialog* openTypeSelect() {
    drawVC()->selectByType(nullptr);
    return shownSheet<DRTypeSelectDialog>();
  }
  DRDistributeDialog* openDistribute() {
    // Distribute is issued on the window controller, while the other four commands go through
    // drawVC.
    controller->distribute(nullptr);
    return shownSheet<DRDistributeDialog>();
  }
  // Rotations are compared in measure units, with degrees scaled by the same kMeasurePerPoint
  // factor as points, so degrees(90) is 90 * kMeasurePerPoint.
  static MeasureUnit degrees(double value) { return MeasureUnit(value * kMeasurePerPoint); }

  // Each sheet, how it is opened and its help topic.
  struct SheetRow {
    const char* name;
    std::function<DRSheetController*()> open;
    int64_t topic;
  };
  // Feeds the two loop tests that follow; the third value is the topic that the sheet's help
  // button must hand to the help recorder.
  std::vector<SheetRow> eachSheet() {
    return {
        {"align", [this] { return openAlign(); }, 59},
        {"rotate", [this] { return openRotate(); }, 68},
        {"scale", [this] { return openScale(); }, 69},
        {"distribute", [this] { return openDistribute(); }, 63},
        {"select by type", [this] { return openTypeSelect(); }, 70},
    };
  }
};

TEST_F(ArrangeSheetsTest, EachSheetOpensItsHelpTopicAndStays) {
  addRect(QRectF(10, 10, 40, 30));
  select({element(0)});
  for (const SheetRow& row : eachSheet()) {
    SCOPED_TRACE(row.name);
    // Cleared for each row, so the size check counts only this sheet's request.
    help.shown.clear();
    QPointer<DRSheetController> sheet = row.open();
    ASSERT_TRUE(sheet);
    // Window-modal sheets block input to the drawing window only, not to the whole application.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    ASSERT_NE(sheet->helpButton(), nullptr);
    sheet->helpButton()->click();
    ASSERT_EQ(help.shown.size(), 1u);
    EXPECT_EQ(help.shown[0].first, row.topic);
    EXPECT_TRUE(sheet->isVisible());
    sheet->cancelButton()->click();
    // The QPointer turns null once the sheet object is deleted, so this checks that Cancel
    // destroys the sheet rather than just hiding it.
    settle();
    EXPECT_FALSE(sheet);
  }
}

// A sheet is as large as its layout and cannot be resized: the window
// manager then draws no resize handle along its bottom edge.
TEST_F(ArrangeSheetsTest, EachSheetHasTheFixedSizeOfItsLayout) {
  addRect(QRectF(10, 10, 40, 30));
  select({element(0)});
  for (const SheetRow& row : eachSheet()) {
    SCOPED_TRACE(row.name);
    QPointer<DRSheetController> sheet = row.open();
    ASSERT_TRUE(sheet);
    // Settled first, so the layout has applied its size before the three comparisons.
    settle();
    // Equal minimum and maximum make the size fixed, and the size must also match the layout's
    // hint.
    EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize());
    EXPECT_EQ(sheet->size(), sheet->minimumSize());
    EXPECT_EQ(sheet->size(), sheet->sizeHint());
    sheet->cancelButton()->click();
    settle();
  }
}

TEST_F(ArrangeSheetsTest, AlignKeepsItsRowsAfterOKOnlyAndAlignsToTheLastSelected) {
  addRect(QRectF(10, 10, 40, 30));
  addRect(QRectF(100, 60, 20, 20));
  select({element(0), element(1)});

  DRAlignDialog* sheet = openAlign();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->horizontal()->selectedRow(), kAlignRowLeave);
  EXPECT_EQ(sheet->vertical()->selectedRow(), kAlignRowLeave);
  // Each matrix has one column, so a row is chosen by clicking its cell in column 0.
  sheet->horizontal()->cellAt(kAlignRowLeading, 0)->click();
  sheet->vertical()->cellAt(kAlignRowTrailing, 0)->click();
  sheet->cancelButton()->click();
  settle();
  // Element 0 is unchanged, so Cancel aligned nothing although both rows had been changed.
  EXPECT_EQ(element(0)->frame(), PtRect(10, 10, 40, 30));

  sheet = openAlign();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->horizontal()->selectedRow(), kAlignRowLeave) << "Cancel keeps the rows of the last OK";
  sheet->horizontal()->cellAt(kAlignRowLeading, 0)->click();
  sheet->vertical()->cellAt(kAlignRowTrailing, 0)->click();
  sheet->okButton()->click();
  settle();
  // Left edges and bottom edges of the last selected rectangle.
  EXPECT_EQ(element(0)->frame(), PtRect(100, 50, 40, 30));
  // These statics hold what OK stored; the third opening below shows them as its selected rows.
  EXPECT_EQ(DRAlignDialog::xAlignment(), kAlignRowLeading);
  EXPECT_EQ(DRAlignDialog::yAlignment(), kAlignRowTrailing);

  sheet = openAlign();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->horizontal()->selectedRow(), kAlignRowLeading);
  EXPECT_EQ(sheet->vertical()->selectedRow(), kAlignRowTrailing);
  sheet->cancelButton()->click();
}

TEST_F(ArrangeSheetsTest, RotateTurnsTheSelectionByTheDirectionChosen) {
  addRect(QRectF(10, 10, 40, 30));
  select({element(0)});
  struct Row {
    int column;
    const char* typed;
    double expected;
  };
  // The expected angles follow 360 minus the typed angle for a left turn, taken modulo 360: left
  // 90 gives 270, left 0 gives 0, and right 360 wraps to 0.
  const Row rows[] = {
      {DRRotateDialog::kRightColumn, "90", 90},
      {DRRotateDialog::kLeftColumn, "90", 270},
      {DRRotateDialog::kLeftColumn, "0", 0},
      {DRRotateDialog::kLeftColumn, "-90", 90},  // typed -90 is 270, turned left
      {DRRotateDialog::kRightColumn, "360", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.typed) + (row.column == DRRotateDialog::kLeftColumn ? " left" : " right"));
    // Reset before every row so each expected angle is absolute and does not add to the previous
    // row's turn.
    element(0)->setRotation(0);
    DRRotateDialog* sheet = openRotate();
    ASSERT_NE(sheet, nullptr);
    sheet->direction()->cellAt(0, row.column)->click();
    type(sheet->rotateField(), QString::fromLatin1(row.typed));
    sheet->okButton()->click();
    settle();
    EXPECT_EQ(element(0)->rotation(), degrees(row.expected));
  }
}

TEST_F(ArrangeSheetsTest, RotateShowsTheAngleInTheRememberedDirection) {
  addRect(QRectF(10, 10, 40, 30), 30);
  addRect(QRectF(80, 10, 40, 30), 45);
  struct Row {
    std::vector<size_t> selected;
    int column;
    QString field;
    double slider;
  };
  // Element 0 is turned 30 degrees, so a left reading shows 360 - 30 = 330; with elements of 30
  // and 45 degrees there is no single angle, so the field shows "-" and the slider stays at 0.
  const Row rows[] = {
      {{0}, DRRotateDialog::kRightColumn, "30°", 30},
      {{0}, DRRotateDialog::kLeftColumn, "330°", 330},
      {{0, 1}, DRRotateDialog::kLeftColumn, "-", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field.toStdString());
    std::vector<DRElement*> selection;
    // Indices are mapped to the elements so each row can name its selection.
    for (size_t index : row.selected) selection.push_back(element(index));
    select(selection);
    DRRotateDialog* sheet = openRotate();
    ASSERT_NE(sheet, nullptr);
    sheet->direction()->cellAt(0, row.column)->click();
    sheet->cancelButton()->click();
    settle();
    // The direction is kept although the sheet was cancelled.
    EXPECT_EQ(DRRotateDialog::rightRotate(), row.column);
    sheet = openRotate();
    ASSERT_NE(sheet, nullptr);
    // The reopened sheet starts on the direction kept from the cancelled run and shows the
    // element's angle in that direction.
    EXPECT_EQ(sheet->direction()->selectedColumn(), row.column);
    EXPECT_EQ(sheet->rotateField()->text(), row.field);
    EXPECT_DOUBLE_EQ(sheet->rotateSlider()->doubleValue(), row.slider);
    sheet->cancelButton()->click();
    settle();
  }
}

TEST_F(ArrangeSheetsTest, RotateSliderSnapsAndFieldFollows) {
  addRect(QRectF(10, 10, 40, 30));
  select({element(0)});
  DRRotateDialog* sheet = openRotate();
  ASSERT_NE(sheet, nullptr);
  // The field follows the slider, and the slider itself is moved to the snapped value, as the next
  // check shows.
  sheet->rotateSlider()->setDoubleValue(86);  // within 6 degrees of 90
  EXPECT_EQ(sheet->rotateField()->text(), QStringLiteral("90°"));
  EXPECT_DOUBLE_EQ(sheet->rotateSlider()->doubleValue(), 90);
  // Typing works the other way: -30 is normalised to 330 in the field, and the slider is moved to
  // match.
  type(sheet->rotateField(), QStringLiteral("-30"));
  EXPECT_EQ(sheet->rotateField()->text(), QStringLiteral("330°"));
  EXPECT_DOUBLE_EQ(sheet->rotateSlider()->doubleValue(), 330);
  sheet->cancelButton()->click();
  settle();
  EXPECT_EQ(element(0)->rotation(), 0) << "Cancel changes nothing";
}

TEST_F(ArrangeSheetsTest, RotateResetTurnsEveryElementBackInOneUndoStep) {
  addRect(QRectF(10, 10, 40, 30), 30);
  addRect(QRectF(80, 10, 40, 30), 120);
  select({element(0), element(1)});
  DRRotateDialog* sheet = openRotate();
  ASSERT_NE(sheet, nullptr);
  // The direction is changed first to show that Reset takes every element to 0 whichever direction
  // is chosen.
  sheet->direction()->cellAt(0, DRRotateDialog::kLeftColumn)->click();
  sheet->resetButton()->click();
  settle();
  // Reset acts at once and closes the sheet without OK.
  EXPECT_FALSE(shownSheet<DRRotateDialog>());
  EXPECT_EQ(element(0)->rotation(), 0);
  EXPECT_EQ(element(1)->rotation(), 0);
  drawVC()->resetCurrentUndoID();
  // One undo brings back both angles, 30 and 120, and nothing is left to undo, so the reset of two
  // elements is a single step.
  undo().undo();
  EXPECT_EQ(element(0)->rotation(), degrees(30));
  EXPECT_EQ(element(1)->rotation(), degrees(120));
  EXPECT_FALSE(undo().isUndoAvailable());
}

TEST_F(ArrangeSheetsTest, RotateOnALockedDrawingChangesNothingAndCloses) {
  addRect(QRectF(10, 10, 40, 30), 30);
  select({element(0)});
  DRRotateDialog* sheet = openRotate();
  ASSERT_NE(sheet, nullptr);
  type(sheet->rotateField(), QStringLiteral("90"));
  // Locked after the angle is typed and before OK, so OK meets a locked drawing.
  drawing()->setLocked(true);
  sheet->okButton()->click();
  settle();
  // OK still closes the sheet, but the angle stays 30 and no undo step is recorded.
  EXPECT_FALSE(shownSheet<DRRotateDialog>());
  EXPECT_EQ(element(0)->rotation(), degrees(30));
  EXPECT_FALSE(undo().isUndoAvailable());
}

TEST_F(ArrangeSheetsTest, ScaleSizesByPercentOrKeepsTheProportionsOfATypedSide) {
  DRElementRectangle* rect = addRect(QRectF(10, 20, 200, 100));
  // addRect gave a 200 x 100 rectangle; shrinking its frame to 100 x 50 is what makes the sheet
  // read 50 percent.
  rect->setFrame(PtRect(10, 20, 100, 50));  // drawn at 50 %
  select({rect});
  DRScaleDialog* sheet = openScale();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->element(), rect);
  EXPECT_EQ(sheet->scaleField()->text(), QStringLiteral("50"));
  EXPECT_EQ(sheet->widthField()->measureValue(), 100 * kMeasurePerPoint);

  struct Row {
    CSMeasureField* field;
    const char* typed;
    double width, height;
    const char* scale;
  };
  // Rows against the unscaled 200 x 100: 25 % gives 50 x 25; a typed width of 300 is 300 / 200 =
  // 150 %, so the height is 150; a typed height of 10 is 10 / 100 = 10 %, so the width is 20.
  const Row rows[] = {
      {sheet->scaleField(), "25", 50, 25, "25"},
      {sheet->scaleField(), "12.5", 24, 12, "12.5"},  // the percent is cut to 12
      {sheet->widthField(), "300", 300, 150, "150"},
      {sheet->heightField(), "10", 20, 10, "10"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    type(row.field, QString::fromLatin1(row.typed));
    EXPECT_EQ(sheet->widthField()->measureValue(), MeasureUnit(row.width * kMeasurePerPoint));
    EXPECT_EQ(sheet->heightField()->measureValue(), MeasureUnit(row.height * kMeasurePerPoint));
    EXPECT_EQ(sheet->scaleField()->text(), QString::fromLatin1(row.scale));
  }
  // A width typed and not yet entered is taken by OK, height and all.
  typeOnly(sheet->widthField(), QStringLiteral("80"));
  // Width 80 is 80 / 200 = 40 %, so the height becomes 40 at the unchanged top-left 10, 20.
  sheet->okButton()->click();
  settle();
  EXPECT_FALSE(shownSheet<DRScaleDialog>());
  EXPECT_EQ(rect->frame(), PtRect(10, 20, 80, 40));
}

TEST_F(ArrangeSheetsTest, ScaleRefusesSizesOutOfRangeAndStaysWithNoUndoStep) {
  DRElementRectangle* rect = addRect(QRectF(10, 20, 100, 50));
  select({rect});
  struct Row {
    const char* name;
    const char* width;
    const char* height;
  };
  // The unscaled size is 100 x 50, so a height of 5001 is 5001 / 50 = 10002 %, above the limit.
  const Row rows[] = {
      {"half a point wide", "0.5", "50"},
      {"half a point high", "100", "0.5"},
      {"above 10,000 %", "100", "5001"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CSRecordingAlertPresenter::shared().clear();
    QPointer<DRScaleDialog> sheet = openScale();
    ASSERT_TRUE(sheet);
    // setText does not enter the fields, so the proportional update between them is skipped and OK
    // meets the out-of-range pair as written.
    sheet->widthField()->setText(QString::fromLatin1(row.width));
    sheet->heightField()->setText(QString::fromLatin1(row.height));
    sheet->okButton()->click();
    settle();
    const auto alerts = CSRecordingAlertPresenter::shared().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Bad scale value."));
    EXPECT_EQ(alerts[0].moreInfo,
              QStringLiteral("The scale value is too large or too small. Please enter a new scale %."));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    // After the alert, focus moves to the scale field for a new entry, and the sheet stays open.
    EXPECT_EQ(sheet->focusWidget(), sheet->scaleField());
    EXPECT_FALSE(undo().isUndoAvailable()) << "the entry opened for OK is withdrawn";
    EXPECT_EQ(rect->frame(), PtRect(10, 20, 100, 50));
    sheet->cancelButton()->click();
    settle();
  }
}

TEST_F(ArrangeSheetsTest, ScaleResetGivesTheUnscaledSizeAtTheCurrentTopLeft) {
  DRElementRectangle* rect = addRect(QRectF(0, 0, 60, 40));
  rect->setFrame(PtRect(30, 70, 150, 20));
  select({rect});
  DRScaleDialog* sheet = openScale();
  ASSERT_NE(sheet, nullptr);
  // Unscaled 60 x 40 against a 150 x 20 frame: 150 / 60 = 250 % wide and 20 / 40 = 50 % high, so
  // no single percent is shown.
  EXPECT_EQ(sheet->scaleField()->text(), QStringLiteral("-")) << "250 % wide, 50 % high";
  sheet->resetButton()->click();
  settle();
  // Reset restores the unscaled 60 x 40 but keeps the top-left at 30, 70.
  EXPECT_EQ(rect->frame(), PtRect(30, 70, 60, 40));
  drawVC()->resetCurrentUndoID();
  undo().undo();
  // The element is looked up again after undo rather than read through the pointer held by rect.
  EXPECT_EQ(element(0)->frame(), PtRect(30, 70, 150, 20));
}

TEST_F(ArrangeSheetsTest, ScaleOfAnElementWithoutUnscaledSizeTakesTheTypedSides) {
  DRElementRectangle* rect = addRect(QRectF(10, 10, 40, 30));
  // A zero unscaled width leaves no proportion, so the scale field reads "-" and each side is
  // taken as typed.
  rect->setOriginalSize(CSPoint{0, 30 * kMeasurePerPoint});
  select({rect});
  DRScaleDialog* sheet = openScale();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->scaleField()->text(), QStringLiteral("-"));
  type(sheet->widthField(), QStringLiteral("70"));
  // Only the width changes: there is no proportion to keep.
  EXPECT_EQ(sheet->heightField()->measureValue(), 30 * kMeasurePerPoint);
  EXPECT_EQ(sheet->scaleField()->text(), QStringLiteral("-"));
  type(sheet->heightField(), QStringLiteral("45"));
  EXPECT_EQ(sheet->widthField()->measureValue(), 70 * kMeasurePerPoint);
  sheet->okButton()->click();
  settle();
  EXPECT_EQ(rect->frame(), PtRect(10, 10, 70, 45));
  // The typed sides are accepted without the bad-scale alert.
  EXPECT_TRUE(CSRecordingAlertPresenter::shared().alerts().empty());

  // Reset has no size to return to and leaves the frame.
  sheet = openScale();
  ASSERT_NE(sheet, nullptr);
  sheet->resetButton()->click();
  settle();
  EXPECT_EQ(element(0)->frame(), PtRect(10, 10, 70, 45));
}

TEST_F(ArrangeSheetsTest, DistributeOpensAtAQuarterInchThenAtTheLastAcceptedOffset) {
  addRect(QRectF(10, 10, 40, 30));
  addRect(QRectF(200, 100, 20, 20));
  select({element(0), element(1)});

  DRDistributeDialog* sheet = openDistribute();
  ASSERT_NE(sheet, nullptr);
  // Both offsets open at 228600 measure units, the quarter inch named in the test, and the x field
  // shows the same value.
  EXPECT_EQ(sheet->offsetX(), 228600);
  EXPECT_EQ(sheet->offsetY(), 228600);
  EXPECT_EQ(sheet->xField()->measureValue(), 228600);
  type(sheet->xField(), QStringLiteral("10"));
  sheet->cancelButton()->click();
  settle();
  EXPECT_EQ(element(0)->frame(), PtRect(10, 10, 40, 30)) << "Cancel distributes nothing";

  sheet = openDistribute();
  ASSERT_NE(sheet, nullptr);
  // The 10 typed before Cancel was not stored, so the sheet reopens on the first-run offset.
  EXPECT_EQ(sheet->offsetX(), 228600) << "a cancelled offset is not kept";
  type(sheet->xField(), QStringLiteral("10"));
  // The y value is typed but not entered; OK still takes it, so the stored offset is 10 points
  // across and 0 down.
  typeOnly(sheet->yField(), QStringLiteral("0"));
  sheet->okButton()->click();
  settle();
  // Element 1 spans x 200 to 220, so element 0 goes to 220 + 10 = 230 with its top at 100, as the
  // next check states.
  EXPECT_EQ(DRDistributeDialog::previousOffset(), (CSPoint{10 * kMeasurePerPoint, 0}));
  // After the last selected: 10 points past its right edge, its top kept.
  EXPECT_EQ(element(0)->frame(), PtRect(230, 100, 40, 30));

  sheet = openDistribute();
  ASSERT_NE(sheet, nullptr);
  // The accepted offset is what the next run opens with.
  EXPECT_EQ(sheet->offsetX(), 10 * kMeasurePerPoint);
  EXPECT_EQ(sheet->offsetY(), 0);
  sheet->cancelButton()->click();
}

// The status line follows what the sheets move, as it does after a drag:
// it shows what the same selection, chosen again, would show.
TEST_F(ArrangeSheetsTest, TheStatusLineShowsThePositionAfterAligningOrDistributing) {
  addRect(QRectF(10, 10, 40, 30));
  addRect(QRectF(200, 100, 20, 20));
  const struct {
    const char* name;
    std::function<void()> run;
  } rows[] = {
      {"align",
       [this] {
         DRAlignDialog* sheet = openAlign();
         ASSERT_NE(sheet, nullptr);
         sheet->horizontal()->cellAt(kAlignRowLeading, 0)->click();
         sheet->okButton()->click();
       }},
      {"distribute",
       [this] {
         DRDistributeDialog* sheet = openDistribute();
         ASSERT_NE(sheet, nullptr);
         sheet->okButton()->click();
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Element 0 is put back each round so the sheet always has something to move.
    element(0)->setFrame(PtRect(10, 10, 40, 30));
    // Clearing and reselecting makes the status line describe the fresh selection before the sheet
    // runs.
    select({});
    select({element(0), element(1)});
    settle();
    const QString before = controller->statusView()->statusString();
    row.run();
    settle();
    const QString after = controller->statusView()->statusString();
    // The status line has already changed once the sheet is closed, without a new selection.
    EXPECT_NE(after, before);
    select({});
    // Selecting the same pair again gives the reading a fresh selection would show; the next check
    // requires it to equal the one left by the sheet.
    select({element(0), element(1)});
    settle();
    EXPECT_EQ(after, controller->statusView()->statusString());
  }
}

TEST_F(ArrangeSheetsTest, DistributeWithoutAWindowAnswersCancelAtOnce) {
  bool called = false;
  bool chosen = true;
  // With no window there is nothing to attach a sheet to, so the callback runs before getOffset
  // returns, with success false.
  DRDistributeDialog::getOffset(nullptr, [&](bool success, CSPoint) {
    called = true;
    chosen = success;
  });
  // called starts false and chosen starts true, so both checks fail unless the callback ran and
  // reported false.
  EXPECT_TRUE(called);
  EXPECT_FALSE(chosen);
}

TEST_F(ArrangeSheetsTest, SelectByTypeBuildsItsMaskFromTheBoxesAndRemembersIt) {
  addRect(QRectF(10, 10, 40, 30));  // type 8
  auto curved = std::make_unique<DRElementPolygon>();
  curved->setFrame(PtRect(80, 10, 40, 40));
  curved->setCurves(true);
  drawing()->mutableElements().push_back(std::move(curved));
  auto plain = std::make_unique<DRElementPolygon>();
  plain->setFrame(PtRect(150, 10, 40, 40));
  drawing()->mutableElements().push_back(std::move(plain));
  // Elements 1 and 2 are the curved and plain polygons, and 3 and 4 the curved and straight bent
  // lines.
  for (bool curves : {true, false}) {  // bent lines: elements 3 and 4
    auto line = std::make_unique<DRElementBentLine>();
    line->setFrame(PtRect(curves ? 220 : 290, 10, 40, 40));
    line->setCurves(curves);
    drawing()->mutableElements().push_back(std::move(line));
  }

  struct Row {
    std::vector<int> boxes;
    uint64_t mask;
    std::vector<size_t> selected;
  };
  // Each box's tag is its bit in the mask: boxes 7 and 8 give 128 | 256 = 384, which selects the
  // rectangle and the plain polygon.
  const Row rows[] = {
      {{8}, 1u << 8, {0}},
      {{13}, 1u << 13, {1}},       // polygons with curves
      {{14}, 1u << 14, {3}},       // bent lines with curves
      {{1}, 1u << 1, {4}},         // bent lines without
      {{7, 8}, (1u << 7) | (1u << 8), {0, 2}},
      {{}, 0, {}},                 // nothing: the selection is cleared
  };
  // Element 2 is selected before the loop, so the last row, with no boxes, shows that an empty
  // mask clears the selection.
  select({element(2)});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mask);
    DRTypeSelectDialog* sheet = openTypeSelect();
    ASSERT_NE(sheet, nullptr);
    // checkbox returns null for a tag with no box; tags 0 to 14 exist and 15 does not.
    ASSERT_NE(sheet->checkbox(14), nullptr);
    EXPECT_EQ(sheet->checkbox(15), nullptr) << "fifteen boxes";
    // The sheet opens with the remembered boxes, so all are unchecked first and only the row's
    // boxes are checked.
    for (int tag = 0; tag < DRTypeSelectDialog::kBoxCount; ++tag) sheet->checkbox(tag)->setChecked(false);
    for (int tag : row.boxes) sheet->checkbox(tag)->setChecked(true);
    sheet->okButton()->click();
    settle();
    EXPECT_EQ(DRTypeSelectDialog::lastMask(), row.mask);
    std::vector<DRElement*> expected;
    for (size_t index : row.selected) expected.push_back(element(index));
    std::vector<DRElement*> actual = controller->drawView()->selection();
    // Both lists are sorted because only which elements are selected is compared, not their order.
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(actual, expected);

    // The next run shows the boxes of this one.
    sheet = openTypeSelect();
    ASSERT_NE(sheet, nullptr);
    for (int tag = 0; tag < DRTypeSelectDialog::kBoxCount; ++tag)
      EXPECT_EQ(sheet->checkbox(tag)->isChecked(), bool((row.mask >> tag) & 1)) << tag;
    sheet->cancelButton()->click();
    settle();
  }
}

}  // namespace
