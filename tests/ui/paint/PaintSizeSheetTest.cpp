// The painting size sheet, for a new painting and for the painting of a tab.

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "PaintFixture.h"
#include "support/widgets/CSMeasureField.h"
#include "platform/NotificationCenter.h"
#include "ui/FakeHelpViewer.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/inspector/DRInspectorDialogs.h"
#include "ui/paint/DRPaintingSizeDialog.h"
#include "ui/shell/DRPrefController.h"

namespace {

// Converts a count of points into the sheet's measure unit by scaling with kMeasurePerPoint, so
// Pt(288) is 288 times that factor and can be compared directly with the sheet's width and height.
MeasureUnit Pt(double points) {
  return MeasureUnit(points * double(kMeasurePerPoint));
}

class PaintSizeSheetTest : public PaintTest {
 protected:
  // The centring preference is read once here so that TearDown can put it back, since several
  // tests below change it.
  void SetUp() override {
    PaintTest::SetUp();
    SetEditorDialogs(&dialogs);
    m_center = DRPrefController::sharedInstance().centerPainting();
  }
  void TearDown() override {
    // Cancels any sheet a failed test left open, so that no window-modal sheet sits over the next
    // test. Spin lets the dismissal finish before the dialog and unit hooks are cleared and the
    // preference is restored.
    for (auto* sheet : controller->window()->findChildren<DRPaintingSizeDialog*>()) sheet->handleCancel();
    Spin();
    SetEditorDialogs(nullptr);
    SetDistanceUnitProvider(nullptr);
    DRPrefController::sharedInstance().setCenterPainting(m_center);
    PaintTest::TearDown();
  }
  // Returns the first visible size sheet among the window's children, or nullptr. Hidden sheets do
  // not count, so a null result is how the tests check that the sheet went away.
  DRPaintingSizeDialog* shownSheet() const {
    for (auto* sheet : controller->window()->findChildren<DRPaintingSizeDialog*>()) {
      if (sheet->isVisible()) return sheet;
    }
    return nullptr;
  }
  // Selecting everything first makes the typed keys replace the field's value instead of adding to
  // it, and the keys go through the field's own editing just as a user's typing would.
  static void typeOnly(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }

  DRInspectorDialogs dialogs;
  // Collects the help requests in shown. The help-button check reads it, and expects exactly one
  // entry.
  FakeHelpViewer help;

 private:
  bool m_center = true;
};

// A new painting from the drawing tab opens the sheet at 288 by 288 points, with a fixed size and
// no centre checkbox. OK then adds exactly one bitmap element at the entered size.
TEST_F(PaintSizeSheetTest, ANewPaintingAsksWithoutTheCheckBox) {
  auto* item = new QAction(QStringLiteral("newPainting:"), controller->window());
  controller->drawVC()->newPainting(item);
  DRPaintingSizeDialog* sheet = shownSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->objectName(), QStringLiteral("PaintingSizeDialog"));
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet->width(), Pt(288));
  EXPECT_EQ(sheet->height(), Pt(288));
  EXPECT_TRUE(sheet->centerCheckbox()->isHidden());
  EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize());  // no resize handle
  sheet->helpButton()->click();
  ASSERT_EQ(help.shown.size(), 1u);
  EXPECT_EQ(help.shown.front().first, 67);

  // Only the width is typed, so the height keeps its default and the element comes out 100 by 288.
  typeOnly(sheet->widthField(), QStringLiteral("100"));
  const size_t before = drawing()->elements().size();
  sheet->okButton()->click();
  Spin();
  EXPECT_FALSE(shownSheet());
  ASSERT_EQ(drawing()->elements().size(), before + 1);
  // The new element is the last one in the list; dynamic_cast confirms that it is a bitmap
  // element.
  auto* added = dynamic_cast<DRElementBitmap*>(drawing()->elements().back().get());
  ASSERT_TRUE(added);
  EXPECT_EQ(added->painting()->originalSize(), QSizeF(100, 288));
}

TEST_F(PaintSizeSheetTest, SetSizeShowsTheCentreChoiceAndResizes) {
  DRPaintVC* vc = openSolid(QSize(40, 30), Qt::red);
  ASSERT_TRUE(vc);
  DRPrefController::sharedInstance().setCenterPainting(false);
  ASSERT_TRUE(send(vc, QStringLiteral("setPaintingSize:")));
  DRPaintingSizeDialog* sheet = shownSheet();
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->centerCheckbox()->isHidden());
  EXPECT_FALSE(sheet->centerCheckbox()->isChecked());
  // The sheet opens at the painting's current size: 40 by 30 pixels shows as 40 by 30 points.
  EXPECT_EQ(sheet->width(), Pt(40));
  EXPECT_EQ(sheet->height(), Pt(30));

  // A unit change shows the same size in the new unit.
  const QString pointsText = sheet->widthField()->text();
  // With inches as the unit, 40 points / 72 = 0.555… and 30 / 72 = 0.416…, which is why the texts
  // begin "0.55" and "0.41". The stored width and height must not change, only their text.
  SetDistanceUnitProvider([] { return kDistanceUnitInches; });
  NotificationCenter::defaultCenter().post(g_unitsChangedNotification, nullptr);
  EXPECT_EQ(sheet->width(), Pt(40));
  EXPECT_EQ(sheet->height(), Pt(30));
  EXPECT_NE(sheet->widthField()->text(), pointsText);
  EXPECT_TRUE(sheet->widthField()->text().startsWith(QStringLiteral("0.55"))) << sheet->widthField()->text().toStdString();
  EXPECT_TRUE(sheet->heightField()->text().startsWith(QStringLiteral("0.41"))) << sheet->heightField()->text().toStdString();
  // Posting again with the provider cleared returns the fields to the default unit, with exactly
  // the earlier text.
  SetDistanceUnitProvider(nullptr);
  NotificationCenter::defaultCenter().post(g_unitsChangedNotification, nullptr);
  EXPECT_EQ(sheet->widthField()->text(), pointsText);

  // The click turns centring on. OK stores the choice back into the preference, as the next
  // assertions show.
  sheet->centerCheckbox()->click();
  typeOnly(sheet->widthField(), QStringLiteral("60"));
  typeOnly(sheet->heightField(), QStringLiteral("50"));
  sheet->okButton()->click();
  Spin();
  EXPECT_TRUE(DRPrefController::sharedInstance().centerPainting());
  EXPECT_EQ(vc->painting()->pixmap()->width(), 60);
  EXPECT_EQ(vc->painting()->pixmap()->height(), 50);
  // Centred: the red picture sits in the middle of the wider painting.
  const uint32_t red = pixelAt(vc, 30, 25);
  EXPECT_EQ(PixelRed(red), 255u);
  EXPECT_EQ(PixelGreen(red), 0u);
  EXPECT_NE(pixelAt(vc, 0, 0), red);
  EXPECT_NE(pixelAt(vc, 59, 49), red);
  EXPECT_EQ(undoTitle(vc), QStringLiteral("Undo Resize Painting"));
}

// Cancel throws away both the unticked checkbox and the typed width. The preference stays true,
// the width stays 40, and no undo step is recorded.
TEST_F(PaintSizeSheetTest, CancelLeavesSizeAndChoice) {
  DRPaintVC* vc = openSolid(QSize(40, 30), Qt::red);
  ASSERT_TRUE(vc);
  DRPrefController::sharedInstance().setCenterPainting(true);
  ASSERT_TRUE(send(vc, QStringLiteral("setPaintingSize:")));
  DRPaintingSizeDialog* sheet = shownSheet();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->centerCheckbox()->isChecked());
  sheet->centerCheckbox()->click();
  typeOnly(sheet->widthField(), QStringLiteral("60"));
  sheet->cancelButton()->click();
  Spin();
  EXPECT_FALSE(shownSheet());
  EXPECT_TRUE(DRPrefController::sharedInstance().centerPainting());
  EXPECT_EQ(vc->painting()->pixmap()->width(), 40);
  EXPECT_EQ(vc->undoManager().undoCount(), 0);
}

TEST_F(PaintSizeSheetTest, SizesBeyondTheCapsAreRefused) {
  DRPaintVC* vc = openSolid(QSize(40, 30), Qt::red);
  ASSERT_TRUE(vc);
  ASSERT_TRUE(send(vc, QStringLiteral("setPaintingSize:")));
  DRPaintingSizeDialog* sheet = shownSheet();
  ASSERT_TRUE(sheet);
  // One side beyond the largest: the formatter refuses it, the sheet stays.
  QString error;
  // 40000 is past the field's per-side maximum, so acceptsText fails and fills error with the
  // message.
  typeOnly(sheet->widthField(), QStringLiteral("40000"));
  EXPECT_FALSE(sheet->widthField()->acceptsText(&error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Value is larger than the maximum of"))) << error.toStdString();

  // Both sides allowed, but too many pixels together: the painting stays,
  // no step is left and the command beeps.
  sheet->widthField()->setMeasureValue(Pt(32000));
  sheet->heightField()->setMeasureValue(Pt(32000));
  sheet->setWidth(Pt(32000));
  sheet->setHeight(Pt(32000));
  sheet->okButton()->click();
  Spin();
  EXPECT_EQ(vc->painting()->pixmap()->width(), 40);
  EXPECT_EQ(vc->undoManager().undoCount(), 0);
  EXPECT_EQ(beeps, 1);
}

}  // namespace

// Pixels that are still floating after a paste are merged into the painting when the sheet opens.
// The resize therefore covers them, and two undos first drop the resize and then the paste.
TEST_F(PaintSizeSheetTest, PastedPixelsAreMergedBeforeTheSheetSoUndoKeepsThem) {
  DRPaintVC* vc = openSolid(QSize(40, 30), Qt::red);
  ASSERT_TRUE(vc);
  const QByteArray painted = PaintState(vc);
  ASSERT_TRUE(pasteImage(vc, QSize(8, 6), Qt::blue));
  const QByteArray pasted = PaintState(vc);
  ASSERT_TRUE(triggerMenu(QStringLiteral("setPaintingSize:")));
  DRPaintingSizeDialog* sheet = shownSheet();
  ASSERT_TRUE(sheet);
  // Merged already: the paste is part of the painting the sheet resizes.
  EXPECT_FALSE(view->floatingPixmap());
  EXPECT_EQ(PaintState(vc), pasted);
  typeOnly(sheet->widthField(), QStringLiteral("60"));
  typeOnly(sheet->heightField(), QStringLiteral("50"));
  sheet->okButton()->click();
  Spin();
  ASSERT_EQ(vc->painting()->pixmap()->width(), 60);
  EXPECT_EQ(undoTitle(vc), QStringLiteral("Undo Resize Painting"));

  // The first undo reverts only the resize, giving the state just after the paste; the second
  // reverts the paste itself.
  ASSERT_TRUE(triggerMenu(QStringLiteral("undoEdit:")));
  EXPECT_EQ(PaintState(vc), pasted);
  ASSERT_TRUE(triggerMenu(QStringLiteral("undoEdit:")));
  EXPECT_EQ(PaintState(vc), painted);
}
