// The pane base in a real drawing window: undo ids of slider and field
// pairs, text fields that only change on typing, the locked drawing, mixed
// check boxes, Escape, refused values, and panes that go while their own
// handler or their colour well is still at work.

#include <QColorDialog>
#include <QPushButton>
#include <QtTest/QTest>

#include "PaneTestSupport.h"
#include "model/DRElementRectangle.h"
#include "support/widgets/CSDoubleSlider.h"
#include "support/widgets/CSMeasureField.h"
#include "support/widgets/CSMeasureFormatter.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/NotificationRecorder.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/inspector/CSCheckBox.h"
#include "ui/inspector/CSColorWell.h"
#include "ui/inspector/DRPropBaseVC.h"

namespace {

// A line pane as the real ones are built: a width slider with its field,
// a pattern-scaling box and a fill well, plus a button whose handler asks
// for a rebuild and then goes on using the pane.
class LinePane : public DRPropBaseVC {
 public:
  // Every widget sits at a fixed place inside a 240 by 130 pane. The slider's range of 0 to 20
  // matches the field's 20 pt maximum, so any width the field accepts also fits on the slider.
  explicit LinePane(QWidget* parent) : DRPropBaseVC(parent) {
    resize(240, 130);
    slider = new CSDoubleSlider(Qt::Horizontal, this);
    slider->setDoubleRange(0, 20);
    slider->setGeometry(4, 4, 150, 20);
    field = new CSMeasureField(this);
    field->formatter()->setPreferredUnit(kDistanceUnitPoints);
    field->formatter()->setShowUnits(false);
    field->formatter()->setMaximum(Pt(20));
    field->setGeometry(160, 4, 60, 22);
    box = new CSCheckBox(QStringLiteral("Scale"), this);
    box->setGeometry(4, 34, 100, 20);
    well = new CSColorWell(this);
    well->setGeometry(4, 64, 44, 23);
    reload = new QPushButton(QStringLiteral("Reload"), this);
    reload->setGeometry(4, 94, 80, 24);

    // The slider and the field both go through changeWidth, which gets the sender so it can read
    // from whichever control moved. The field is hooked up through watchTextField, not a signal,
    // and AFieldPostsOnlyWhatWasTyped expects focus going in and out with no typing to post
    // nothing.
    connect(slider, &CSDoubleSlider::doubleValueChanged, this, [this] { changeWidth(slider); });
    watchTextField(field, [this](QLineEdit* sender) { changeWidth(sender); });
    // The box opens its entry with no undo id slot, so each click is a step of its own. An empty
    // entry, which the locked-drawing test expects, ends the handler before anything is posted.
    connect(box, &QCheckBox::clicked, this, [this] {
      const DRValueEntry entry = openUndoEntry(kUndoLineStyle);
      if (!entry) return;
      ChangeSelectionBool(notificationWindow(), entry, QStringLiteral("lineInfo.scalePattern"), QString(),
                          checkboxValue(box));
    });
    // Colour picks keep their own colorUndoId, apart from widthUndoId, so a fill change never
    // shares an id with a width change.
    connect(well, &CSColorWell::kolorChanged, this, [this](Kolor kolor) {
      const DRValueEntry entry = openUndoEntry(&colorUndoId, kUndoFillColor);
      if (!entry) return;
      ChangeSelectionColor(notificationWindow(), entry, QStringLiteral("fillKolor"), QString(), kSwatchFill, kolor);
    });
    // The reload post asks the inspector to rebuild while this handler is still running. The two
    // reads after it record what the field and the well still hold, and
    // APaneAskingForARebuildFromItsOwnHandlerGoesOnlyLater checks them.
    connect(reload, &QPushButton::clicked, this, [this] {
      NotificationCenter::defaultCenter().post(g_reloadPropertiesNotification, notificationWindow());
      // Still here: the pane goes later.
      textAfterReload = field->text();
      wellAfterReload = well->kolor();
    });
  }

  // An empty selection returns at once and leaves every widget and shown as they were. shown
  // counts only the calls that get past that check, so a test can tell whether a retired pane
  // still hears selection changes.
  void selectionChanged() override {
    const std::vector<DRElement*>& elements = selection();
    if (elements.empty()) return;
    ++shown;
    // When LineInfoForSelection gives no value, the pair shows kMixedMeasure instead of a width.
    const std::optional<DRLineInfo> line = LineInfoForSelection(windowController()->drawView());
    showPairValue(slider, field, line ? line->width() : kMixedMeasure);
    std::optional<bool> scales;
    bool mixed = false;
    // Each element is compared with the one before it, and any difference marks the box mixed. An
    // element with no line info counts as false. For example, false then true sets mixed on the
    // second element. The early return above means scales always has a value here.
    for (const DRElement* element : elements) {
      const bool value = element->lineInfo() && element->lineInfo()->scalePattern();
      if (scales && *scales != value) mixed = true;
      scales = value;
    }
    if (mixed) {
      box->setMixed();
    } else {
      box->setChecked(scales.value_or(false));
    }
    // The well shows only the first element's fill, even when the other elements differ.
    well->setKolor(elements.front()->fillKolor());
  }

  // valueFromPair reads the width from the sender. The change goes out under widthUndoId, and
  // showPairValue then brings both controls in line. In the drag test, a slider value of 5000
  // reads as 10 pt, and the field then shows 10.
  void changeWidth(QWidget* sender) {
    const MeasureUnit width = valueFromPair(sender, field, 1);
    const DRValueEntry entry = openUndoEntry(&widthUndoId, kUndoLineWidth);
    if (!entry) return;
    ChangeSelectionMeasure(notificationWindow(), entry, QStringLiteral("lineInfo.width"), QString(), kSwatchLineWidth,
                           width);
    showPairValue(slider, field, width);
  }

  CSDoubleSlider* slider;
  CSMeasureField* field;
  CSCheckBox* box;
  CSColorWell* well;
  QPushButton* reload;
  // The slider and the field share this id, so a drag followed by a typed value merges into one
  // undo step as long as no other entry comes between them.
  uint32_t widthUndoId = 0;
  uint32_t colorUndoId = 0;
  int shown = 0;
  QString textAfterReload;
  Kolor wellAfterReload = 0;
};

// Makes a LinePane for the line pane's class; every other pane is plain.
class LinePaneFactory : public DRPaneFactory {
 public:
  // The factory is a fixture member, so it is installed before SetUp opens the window. Its
  // destructor sets the factory to null.
  LinePaneFactory() { SetPaneFactory(this); }
  ~LinePaneFactory() override { SetPaneFactory(nullptr); }
  // Any class name other than DRPropLineVC gets null.
  QWidget* makePane(const QString& className, const QString&, QWidget* parent) override {
    return className == QStringLiteral("DRPropLineVC") ? new LinePane(parent) : nullptr;
  }
};

class PaneBaseTest : public DrawingWindowTest {
 protected:
  // The n-th rectangle added, counting from 0, is placed at x = 10 + 60n, so the second one starts
  // at 70. Its line starts from the current settings, with only the width and the pattern scaling
  // replaced.
  DRElementRectangle* addRect(MeasureUnit width, bool scales = false, Kolor fill = g_whiteKolor) {
    auto rect = std::make_unique<DRElementRectangle>();
    rect->setFrame(PtRect(10 + 60 * double(drawing()->elements().size()), 10, 40, 40));
    DRLineInfo line = settings.settings().lineInfo();
    line.setWidth(width);
    line.setScalePattern(scales);
    rect->setLineInfo(line);
    rect->setFillKolor(fill);
    return add(std::move(rect));
  }
  LinePane* pane() const { return DrawingWindowTest::pane<LinePane>(); }
  MeasureUnit width(size_t index) const { return element(index)->lineInfo()->width(); }
  // Types without ending the edit.
  static void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }

  LinePaneFactory factory;
};

// With nothing selected the inspector has no levels. A 2 pt rectangle brings up a LinePane tied to
// this window that shows 2, and an empty selection removes the levels again.
TEST_F(PaneBaseTest, TheInspectorShowsThePanesOfTheSelection) {
  EXPECT_EQ(properties()->levelCount(), 0);
  addRect(Pt(2));
  select({element(0)});
  ASSERT_NE(pane(), nullptr);
  EXPECT_EQ(pane()->windowController(), controller);
  EXPECT_EQ(pane()->field->text(), QStringLiteral("2"));
  EXPECT_DOUBLE_EQ(pane()->slider->doubleValue(), 2);
  select({});
  EXPECT_EQ(properties()->levelCount(), 0);
}

TEST_F(PaneBaseTest, AnInspectorPutAwayCatchesUpWhenItComesBack) {
  addRect(Pt(2));
  addRect(Pt(4));
  select({element(0)});
  const QPointer<LinePane> before = pane();
  ASSERT_TRUE(before);
  // The selection changes while the info panel is closed. The old pane is not retired, and
  // reopening the panel then spinning the event loop shows the second rectangle's 4 pt.
  controller->toggleInfo();
  ASSERT_FALSE(controller->isInfoPanelOpen());
  // Out of the window, nothing is built for it.
  select({element(1)});
  EXPECT_FALSE(before->isRetired());
  controller->toggleInfo();
  Spin();
  ASSERT_NE(pane(), nullptr);
  EXPECT_EQ(pane()->windowController(), controller);
  EXPECT_EQ(pane()->field->text(), QStringLiteral("4"));
}

TEST_F(PaneBaseTest, ASliderDragAndTheValueTypedAfterItAreOneUndoStep) {
  addRect(Pt(2));
  select({element(0)});
  LinePane* line = pane();
  ASSERT_NE(line, nullptr);
  // Twenty steps of 250 end at 5000, which gives 10 pt.
  for (int step = 1; step <= 20; ++step) line->slider->setValue(step * 250);
  EXPECT_EQ(width(0), Pt(10));
  EXPECT_EQ(line->field->text(), QStringLiteral("10"));
  // The typed 7 goes out under the same widthUndoId, so a single undo goes back to 2 pt and leaves
  // nothing more to undo.
  type(line->field, QStringLiteral("7"));
  QTest::keyClick(line->field, Qt::Key_Return);
  EXPECT_EQ(width(0), Pt(7));
  EXPECT_DOUBLE_EQ(line->slider->doubleValue(), 7);
  undo().undo();
  EXPECT_EQ(width(0), Pt(2));
  EXPECT_FALSE(undo().isUndoAvailable());
}

TEST_F(PaneBaseTest, AnotherEntryInBetweenEndsTheMerging) {
  addRect(Pt(2));
  select({element(0)});
  LinePane* line = pane();
  ASSERT_NE(line, nullptr);
  type(line->field, QStringLiteral("7"));
  QTest::keyClick(line->field, Qt::Key_Return);
  // The box's own entry comes between the widths 7 and 9, so they cannot merge. Three undos go
  // back from 9 to 7, from scaling on to off, and from 7 to 2.
  line->box->click();  // a one-shot entry of its own
  ASSERT_TRUE(element(0)->lineInfo()->scalePattern());
  type(line->field, QStringLiteral("9"));
  QTest::keyClick(line->field, Qt::Key_Return);
  ASSERT_EQ(width(0), Pt(9));
  undo().undo();
  EXPECT_EQ(width(0), Pt(7));
  EXPECT_TRUE(element(0)->lineInfo()->scalePattern());
  undo().undo();
  EXPECT_FALSE(element(0)->lineInfo()->scalePattern());
  undo().undo();
  EXPECT_EQ(width(0), Pt(2));
  EXPECT_FALSE(undo().isUndoAvailable());
}

TEST_F(PaneBaseTest, AFieldPostsOnlyWhatWasTypedAndEscapeTakesTheTypingBack) {
  addRect(Pt(2));
  select({element(0)});
  LinePane* line = pane();
  ASSERT_NE(line, nullptr);
  NotificationRecorder recorder({g_settingsChangeNotification});

  // Focus in and out without typing.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  // These focus events are sent straight to the field with no keys typed.
  QCoreApplication::sendEvent(line->field, &in);
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(line->field, &out);
  EXPECT_TRUE(recorder.posted().empty());

  // Typing, then Escape: the value is back and the edit ends with nothing.
  line->field->setFocus();
  // end(false) puts the cursor after "2", so the typed 5 is added to the end and gives "25"
  // instead of replacing the text.
  line->field->end(false);
  QTest::keyClicks(line->field, QStringLiteral("5"));
  ASSERT_EQ(line->field->text(), QStringLiteral("25"));
  EXPECT_TRUE(line->editingStarted());
  QTest::keyClick(line->field, Qt::Key_Escape);
  EXPECT_EQ(line->field->text(), QStringLiteral("2"));
  // After Escape, neither Return nor focus-out posts anything, and editingStarted is false again.
  QTest::keyClick(line->field, Qt::Key_Return);
  QCoreApplication::sendEvent(line->field, &out);
  EXPECT_TRUE(recorder.posted().empty());
  EXPECT_FALSE(line->editingStarted());
  EXPECT_EQ(width(0), Pt(2));
  EXPECT_FALSE(undo().isUndoAvailable());
}

TEST_F(PaneBaseTest, ALockedDrawingTakesNoChangeFromAPane) {
  addRect(Pt(2), false, g_whiteKolor);
  select({element(0)});
  LinePane* line = pane();
  ASSERT_NE(line, nullptr);
  // The lock is set after the pane is built. Every control is then tried, including a colour
  // picked in the shared dialog, and the test expects no post, no change and no undo step.
  drawing()->setLocked(true);
  NotificationRecorder recorder({g_settingsChangeNotification});
  line->slider->setValue(5000);
  type(line->field, QStringLiteral("7"));
  QTest::keyClick(line->field, Qt::Key_Return);
  line->box->click();
  line->well->click();
  SharedColorDialog()->setCurrentColor(Qt::red);
  EXPECT_TRUE(recorder.posted().empty());
  EXPECT_EQ(width(0), Pt(2));
  EXPECT_FALSE(element(0)->lineInfo()->scalePattern());
  EXPECT_EQ(element(0)->fillKolor(), g_whiteKolor);
  EXPECT_FALSE(undo().isUndoAvailable());
}

// One element scales and the other does not, so the box starts out mixed. A single click posts
// exactly one change with the value true, and both elements then scale.
TEST_F(PaneBaseTest, AClickOnAMixedBoxTurnsItOnForEveryElement) {
  addRect(Pt(2), false);
  addRect(Pt(2), true);
  select({element(0), element(1)});
  LinePane* line = pane();
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(line->box->isMixed());
  NotificationRecorder recorder({g_settingsChangeNotification});
  QTest::mouseClick(line->box, Qt::LeftButton);
  ASSERT_EQ(recorder.posted().size(), 1u);
  EXPECT_EQ(recorder.posted()[0].userInfo.value(QStringLiteral("value")), QVariant(true));
  EXPECT_TRUE(element(0)->lineInfo()->scalePattern());
  EXPECT_TRUE(element(1)->lineInfo()->scalePattern());
  // Now on, the next click turns it off.
  QTest::mouseClick(line->box, Qt::LeftButton);
  EXPECT_FALSE(element(0)->lineInfo()->scalePattern());
}

TEST_F(PaneBaseTest, ARefusedValueShowsTheFormattersMessageAndKeepsTheFocus) {
  addRect(Pt(2));
  select({element(0)});
  LinePane* line = pane();
  ASSERT_NE(line, nullptr);
  NotificationRecorder recorder({g_settingsChangeNotification});
  // 500 is above the field's 20 pt maximum. The single alert must show exactly the message that
  // acceptsText gave, and the focus and the text both stay.
  type(line->field, QStringLiteral("500"));
  QString message;
  ASSERT_FALSE(line->field->acceptsText(&message));
  QTest::keyClick(line->field, Qt::Key_Return);
  const auto alerts = CSRecordingAlertPresenter::shared().alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, message);
  EXPECT_EQ(line->window()->focusWidget(), line->field);
  EXPECT_EQ(line->field->text(), QStringLiteral("500"));
  EXPECT_TRUE(recorder.posted().empty());
  EXPECT_EQ(width(0), Pt(2));
}

TEST_F(PaneBaseTest, APaneAskingForARebuildFromItsOwnHandlerGoesOnlyLater) {
  addRect(Pt(2), false, g_whiteKolor);
  select({element(0)});
  QPointer<LinePane> old = pane();
  ASSERT_TRUE(old);
  // The QPointer stays set after the click, so the pane is not deleted inside its own handler. It
  // is only marked retired, and a new pane takes its place.
  old->reload->click();
  ASSERT_TRUE(old);
  EXPECT_TRUE(old->isRetired());
  EXPECT_EQ(old->textAfterReload, QStringLiteral("2"));
  EXPECT_EQ(old->wellAfterReload, g_whiteKolor);
  ASSERT_NE(pane(), nullptr);
  EXPECT_NE(pane(), old.data());
  // The retired pane hears no selection any more.
  const int shown = old->shown;
  // The retired pane's shown count does not move. Only after Spin does the QPointer become null,
  // so the deletion waits for the event loop.
  select({element(0)});
  EXPECT_EQ(old->shown, shown);
  Spin();
  EXPECT_FALSE(old);
}

TEST_F(PaneBaseTest, AColourPickedAfterTheSelectionChangedReachesNoOne) {
  addRect(Pt(2), false, g_whiteKolor);
  addRect(Pt(2), false, g_whiteKolor);
  select({element(0)});
  QPointer<LinePane> first = pane();
  ASSERT_TRUE(first);
  // Clicking the well opens the shared dialog and makes this pane's well the active one, so red
  // reaches element 0.
  first->well->click();
  QColorDialog* panel = SharedColorDialog();
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(ActiveColorWell(first), first->well);
  panel->setCurrentColor(Qt::red);
  const Kolor red = KolorFromColor(Qt::red);
  EXPECT_EQ(element(0)->fillKolor(), red);

  // Changing the selection closes the dialog and makes the well inactive. Green, and later blue
  // after the old pane is gone, reach neither element, and the new pane's well is not active.
  select({element(1)});
  ASSERT_TRUE(first);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(first->well->isActive());
  panel->setCurrentColor(Qt::green);
  EXPECT_EQ(element(0)->fillKolor(), red);
  EXPECT_EQ(element(1)->fillKolor(), g_whiteKolor);
  Spin();
  EXPECT_FALSE(first);
  panel->setCurrentColor(Qt::blue);
  EXPECT_EQ(element(1)->fillKolor(), g_whiteKolor);
  ASSERT_NE(pane(), nullptr);
  EXPECT_FALSE(pane()->well->isActive());
}

}  // namespace
