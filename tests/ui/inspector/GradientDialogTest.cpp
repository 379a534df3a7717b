// The gradient sheet on a real drawing window: how it opens from a well,
// how its controls follow the kind, typing and drops, and what OK and
// Remove give the selection.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include "PaneTestSupport.h"
#include "model/DRElementRectangle.h"
#include "model/DRKeyTable.h"
#include "support/widgets/CSDoubleSlider.h"
#include "support/widgets/CSDragPasteboard.h"
#include "support/widgets/CSMeasureField.h"
#include "support/widgets/CSMeasureFormatter.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/EventDriver.h"
#include "ui/FakeHelpViewer.h"
#include "ui/inspector/CSCoordinateView.h"
#include "ui/inspector/CSRadioMatrix.h"
#include "ui/inspector/DRGradientClip.h"
#include "ui/inspector/DRGradientColorStopView.h"
#include "ui/inspector/DRGradientDialog.h"
#include "ui/inspector/DRGradientWell.h"
#include "ui/shell/DRAppController.h"

namespace {

// Sets the kind, centre, angle and stops in turn on a default gradient, so each test can spell out
// a whole gradient in one call.
DRGradient Gradient(bool radial, CSPoint center, int64_t angle, std::vector<CSGradientStop> stops) {
  DRGradient gradient;
  gradient.setRadial(radial);
  gradient.setRadialCenter(center);
  gradient.setLinearAngle(angle);
  gradient.setStops(std::move(stops));
  return gradient;
}

// A linear gradient whose angle, 1143000, is the value typing 90 produces below: angles count
// 12700 per degree. Stop positions use the same scale, with 6350 halfway along 12700.
const DRGradient kRedToBlue = Gradient(false, {}, 1143000, {{0, 0x64FF0000}, {6350, 0x6400FF00}, {12700, 0x640000FF}});

class GradientDialogTest : public DrawingWindowTest {
 protected:
  GradientDialogTest() : DrawingWindowTest(QSize(900, 700)) {}

  // Runs before the window opens. The beep hook captures this fixture, so each beep the editor
  // makes adds to this test's own counter.
  void prepareWindow() override {
    CreateXmlDecoder();
    DRBarEditor::setBeepFunction([this] { ++beeps; });
    app = std::make_unique<DRAppController>();
    // An application controller another test left behind stays the shared
    // one, and the sheets record into the shared one's lists.
    recentGradients().clear();
  }
  // Reads from the shared controller rather than from `app`, because the shared one is the
  // controller the sheets record into.
  static QList<DRGradient>& recentGradients() { return DRAppController::sharedInstance()->recentGradients(); }
  // The beep hook is cleared last, after the window and controller are gone, so no later beep can
  // reach this fixture's counter once it is destroyed.
  void TearDown() override {
    DrawingWindowTest::TearDown();
    app.reset();
    DRBarEditor::setBeepFunction(nullptr);
  }

  // The cast holds only because every element these tests add is a rectangle.
  DRElementClosed* element(size_t index) const {
    return static_cast<DRElementClosed*>(DrawingWindowTest::element(index));
  }
  // The x offset is taken from the element count, so the first rectangle sits at 10 and the second
  // at 70. Each is 40 by 40, so rectangles never overlap.
  DRElementRectangle* addRect(Kolor fill) {
    auto rect = std::make_unique<DRElementRectangle>();
    rect->setFrame(PtRect(10 + 60 * double(drawing()->elements().size()), 10, 40, 40));
    rect->setFillKolor(fill);
    return add(std::move(rect));
  }
  // Returns the first visible gradient sheet under the window, or nullptr. A cancelled or finished
  // sheet that still exists but is hidden counts as closed.
  DRGradientDialog* shownSheet() const {
    for (DRGradientDialog* sheet : controller->window()->findChildren<DRGradientDialog*>()) {
      if (sheet->isVisible()) return sheet;
    }
    return nullptr;
  }
  DRGradientDialog* open(const std::optional<DRGradient>& gradient) {
    // The returned sheet must be the one now on screen, which checks that running the sheet also
    // shows it.
    DRGradientDialog* sheet = DRGradientDialog::runGradientSheet(gradient, controller);
    EXPECT_EQ(sheet, shownSheet());
    return sheet;
  }
  // Types the text and ends the edit without pressing Return.
  static void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    // Selecting first makes the typed text replace the field's value instead of adding to it.
    field->selectAll();
    QTest::keyClicks(field, text);
    // Sending editingFinished by hand commits the value the way leaving the field would.
    emit field->editingFinished();
  }

  FakeHelpViewer help;
  std::unique_ptr<DRAppController> app;
  int beeps = 0;
};

TEST_F(GradientDialogTest, AnEditableWellOpensTheSheetUnlessTheEditorCannotHoldItsStops) {
  // The well is parented to the drawing window, so it is destroyed along with the window at
  // teardown.
  auto* well = new DRGradientWell(controller->window());
  well->setGeometry(10, 10, 60, 30);
  well->setEditable(true);
  well->setWindowController(controller);
  well->show();
  EventDriver mouse(well);

  // Empty: a new default gradient.
  mouse.click(QPointF(30, 15));
  DRGradientDialog* sheet = shownSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->gradient(), DRGradient());
  // Each sheet is cancelled and the events are spun before the next click, so the next click
  // cannot find the old sheet still visible.
  sheet->handleCancel();
  Spin();

  well->setGradient(kRedToBlue);
  mouse.click(QPointF(30, 15));
  sheet = shownSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->gradient(), kRedToBlue);
  EXPECT_EQ(sheet->colorStopView()->gradient().stops(), kRedToBlue.stops());
  sheet->handleCancel();
  Spin();
  EXPECT_EQ(beeps, 0);

  // Eleven stops, as a drawing file may hold: a beep and no sheet, and the
  // gradient is kept whole.
  DRGradient eleven;
  std::vector<CSGradientStop> stops;
  // Eleven stops, from 0 to 12700 in steps of 1270.
  for (int index = 0; index <= 10; ++index) stops.push_back({1270 * index, g_blackKolor});
  eleven.setStops(stops);
  well->setGradient(eleven);
  mouse.click(QPointF(30, 15));
  EXPECT_EQ(shownSheet(), nullptr);
  EXPECT_EQ(beeps, 1);
  ASSERT_TRUE(well->gradient());
  EXPECT_EQ(well->gradient()->stopCount(), 11u);
}

TEST_F(GradientDialogTest, SwitchingTheKindResetsTheAngleAndTheCentre) {
  // A centre x of 6350 is half of 12700, so the centre view shows 0.5.
  DRGradientDialog* sheet = open(Gradient(true, {6350, -1270}, 0, {{0, g_blackKolor}, {12700, g_whiteKolor}}));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->typeMatrix()->selectedTag(), DRGradientDialog::kRadialRow);
  EXPECT_EQ(sheet->xField()->measureValue(), 6350);
  EXPECT_EQ(sheet->yField()->measureValue(), -1270);
  EXPECT_DOUBLE_EQ(sheet->centerView()->x(), 0.5);
  EXPECT_FALSE(sheet->angleField()->isEnabled());
  EXPECT_TRUE(sheet->xField()->isEnabled());

  // Going to linear resets the angle to the default, which the slider shows as 180 degrees. It
  // also resets the centre to the origin and disables the centre fields. The sheet's well shows
  // the same gradient as the sheet.
  sheet->typeMatrix()->cellWithTag(DRGradientDialog::kLinearRow)->click();
  ASSERT_TRUE(sheet->gradient());
  EXPECT_FALSE(sheet->gradient()->isRadial());
  EXPECT_EQ(sheet->gradient()->linearAngle(), kDefaultLinearAngle);
  EXPECT_EQ(sheet->gradient()->radialCenter(), CSPoint{});
  EXPECT_EQ(sheet->angleField()->measureValue(), kDefaultLinearAngle);
  EXPECT_DOUBLE_EQ(sheet->angleSlider()->doubleValue(), 180);
  EXPECT_EQ(sheet->xField()->measureValue(), 0);
  EXPECT_DOUBLE_EQ(sheet->centerView()->x(), 0);
  EXPECT_FALSE(sheet->xField()->isEnabled());
  EXPECT_EQ(sheet->gradientWell()->gradient(), sheet->gradient());

  // Going back to radial sets the angle to 0 rather than restoring the default.
  sheet->typeMatrix()->cellWithTag(DRGradientDialog::kRadialRow)->click();
  EXPECT_TRUE(sheet->gradient()->isRadial());
  EXPECT_EQ(sheet->gradient()->linearAngle(), 0);
  EXPECT_EQ(sheet->angleField()->measureValue(), 0);
}

TEST_F(GradientDialogTest, TypedValuesReachTheGradientTheCentreViewAndTheWell) {
  DRGradientDialog* sheet = open(Gradient(true, {}, 0, {{0, g_blackKolor}, {12700, g_whiteKolor}}));
  ASSERT_NE(sheet, nullptr);
  // Centre coordinates keep two decimals.
  type(sheet->xField(), QStringLiteral("0.256"));
  // 0.256 keeps two decimals as 0.26, and 0.26 × 12700 = 3302. The centre view shows the rounded
  // 0.26.
  EXPECT_EQ(sheet->gradient()->radialCenter(), (CSPoint{3302, 0}));
  EXPECT_NEAR(sheet->centerView()->x(), 0.26, 1e-6);
  type(sheet->yField(), QStringLiteral("-1"));
  // -1 becomes -12700, and the x value set just before is kept.
  EXPECT_EQ(sheet->gradient()->radialCenter(), (CSPoint{3302, -12700}));
  EXPECT_EQ(sheet->gradientWell()->gradient(), sheet->gradient());

  sheet->typeMatrix()->cellWithTag(DRGradientDialog::kLinearRow)->click();
  type(sheet->angleField(), QStringLiteral("90"));
  EXPECT_EQ(sheet->gradient()->linearAngle(), 1143000);
  EXPECT_DOUBLE_EQ(sheet->angleSlider()->doubleValue(), 90);
  // A slider near a multiple of 45 degrees snaps to it.
  sheet->angleSlider()->setValue(int(272.0 / 360 * CSDoubleSlider::kSteps));
  EXPECT_EQ(sheet->gradient()->linearAngle(), 270 * 12700);
  EXPECT_EQ(sheet->gradientWell()->gradient(), sheet->gradient());
}

TEST_F(GradientDialogTest, TheFlipButtonReversesTheColorsInTheWellAndThenTheEditor) {
  DRGradientDialog* sheet = open(kRedToBlue);
  ASSERT_NE(sheet, nullptr);
  ASSERT_NE(sheet->flipButton(), nullptr);
  DRGradient flipped = kRedToBlue;
  flipped.flipColors();
  // This guards that flipping really changes the stops, so the checks below can tell a flipped
  // gradient from an unflipped one.
  ASSERT_NE(flipped.stops(), kRedToBlue.stops());
  sheet->flipButton()->click();
  EXPECT_EQ(sheet->gradient(), flipped);
  EXPECT_EQ(sheet->gradientWell()->gradient(), flipped);
  // The editor follows on a short timer, however late it runs.
  EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->colorStopView()->gradient().stops() == flipped.stops(); }));
  // The angle field takes the focus, as after leaving the stop editor.
  EXPECT_EQ(QApplication::focusWidget(), sheet->angleField());
}

TEST_F(GradientDialogTest, ADropOnTheSheetsWellUpdatesEveryControl) {
  DRGradientDialog* sheet = open(std::nullopt);
  ASSERT_NE(sheet, nullptr);
  const DRGradient dropped =
      Gradient(true, {-12700, 6350}, 0, {{0, 0x64FF0000}, {3810, 0x3200FF00}, {12700, 0x640000FF}});
  // The dragged data is built from the gradient the same way a drag out of a well builds it.
  const std::unique_ptr<QMimeData> data = GradientDragPasteboard(dropped);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  // QWidget::event is protected, so the event goes through the public QObject::event. That still
  // reaches the well's own handler.
  static_cast<QObject*>(sheet->gradientWell())->event(&enter);
  // The drop is only sent once the well has taken the drag entry, as it would be during a real
  // drag.
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  static_cast<QObject*>(sheet->gradientWell())->event(&drop);
  ASSERT_TRUE(drop.isAccepted());

  EXPECT_EQ(sheet->gradient(), dropped);
  EXPECT_EQ(sheet->typeMatrix()->selectedTag(), DRGradientDialog::kRadialRow);
  EXPECT_EQ(sheet->xField()->measureValue(), -12700);
  EXPECT_EQ(sheet->yField()->measureValue(), 6350);
  // -12700 and 6350 are -1 and 0.5 on the 12700 scale.
  EXPECT_DOUBLE_EQ(sheet->centerView()->x(), -1);
  EXPECT_DOUBLE_EQ(sheet->centerView()->y(), 0.5);
  EXPECT_EQ(sheet->colorStopView()->gradient().stops(), dropped.stops());
  EXPECT_TRUE(sheet->xField()->isEnabled());
}

TEST_F(GradientDialogTest, OKGivesTheGradientAndClearsTheFillWhileRemoveKeepsTheFill) {
  addRect(0x64FF0000);
  select({element(0)});
  // The same gradient is applied twice, to check the recent list holds no duplicates and that each
  // OK is its own undo step.
  for (int run = 0; run < 2; ++run) {
    DRGradientDialog* sheet = open(kRedToBlue);
    ASSERT_NE(sheet, nullptr);
    sheet->handleOK();
    Spin();
    EXPECT_EQ(shownSheet(), nullptr);
  }
  ASSERT_TRUE(element(0)->gradient());
  EXPECT_EQ(*element(0)->gradient(), kRedToBlue);
  // Applying a gradient clears the plain fill.
  EXPECT_EQ(element(0)->fillKolor(), g_nilKolor);
  // Applied twice, it stands once, at the front.
  EXPECT_EQ(recentGradients(), QList<DRGradient>{kRedToBlue});
  // Two undo steps, one for each OK, bring the gradient off and the fill back.
  undo().undo();
  undo().undo();
  EXPECT_FALSE(element(0)->gradient());
  EXPECT_EQ(element(0)->fillKolor(), 0x64FF0000u);

  // The second rectangle lands at x 70.
  addRect(0x640000FF);
  // The gradient is set directly, bypassing undo, so only Remove is under test here.
  element(1)->setGradient(kRedToBlue);
  select({element(1)});
  DRGradientDialog* sheet = open(kRedToBlue);
  ASSERT_NE(sheet, nullptr);
  sheet->removeButton()->click();
  Spin();
  EXPECT_EQ(shownSheet(), nullptr);
  EXPECT_FALSE(element(1)->gradient());
  EXPECT_EQ(element(1)->fillKolor(), 0x640000FFu);
  // Remove adds nothing to the recent list, so the list still holds only the gradient from the
  // first part.
  EXPECT_EQ(recentGradients().size(), 1);
}

TEST_F(GradientDialogTest, ALockedDrawingClosesTheSheetWithNothingChanged) {
  addRect(0x64FF0000);
  select({element(0)});
  drawing()->setLocked(true);
  DRGradientDialog* sheet = open(kRedToBlue);
  ASSERT_NE(sheet, nullptr);
  // On a locked drawing, OK still closes the sheet. The element keeps its fill and no gradient is
  // recorded.
  sheet->handleOK();
  Spin();
  EXPECT_EQ(shownSheet(), nullptr);
  EXPECT_FALSE(element(0)->gradient());
  EXPECT_EQ(element(0)->fillKolor(), 0x64FF0000u);
  EXPECT_TRUE(recentGradients().isEmpty());
}

}  // namespace
