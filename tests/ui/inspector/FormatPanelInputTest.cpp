// The format panel in a real drawing window, driven by the wheel and the
// keyboard as the user drives it: the wheel scrolls the panel past its
// sliders, spin boxes and pop-ups unless one of them has the focus, and a
// value committed with Return hands the keyboard back to the canvas.

#include <QtTest/qtestspontaneevent.h>

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest/QTest>

#include "PaneTestSupport.h"
#include "model/DRElementRectangle.h"
#include "support/CSUndoManager.h"
#include "support/widgets/CSDoubleSlider.h"
#include "support/widgets/CSMeasureField.h"
#include "ui/FakeEditorAppServices.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/inspector/DRColorWell.h"
#include "ui/inspector/DRPaneRegistry.h"
#include "ui/inspector/DRPropPositionVC.h"
#include "ui/inspector/DRPropRotationVC.h"

namespace {

class FormatPanelInputTest : public DrawingWindowTest {
 protected:
  // Low enough that the panel's panes do not all fit.
  FormatPanelInputTest() : DrawingWindowTest(QSize(900, 420)) {}

  void prepareWindow() override { InstallInspectorPaneFactory(); }

  DRElementRectangle* addRect(const QRectF& frame) {
    auto rect = std::make_unique<DRElementRectangle>();
    rect->setFrame(PtRect(frame.x(), frame.y(), frame.width(), frame.height()));
    rect->setOriginalSize(CSPoint{rect->frame().width, rect->frame().height});
    return add(std::move(rect));
  }
  QString records() const {
    QString text;
    for (const auto& element : drawing()->elements()) text += RecordOf(*element);
    return text;
  }
  QScrollArea* panel() const {
    return static_cast<DRPropertyContainerView*>(controller->propertyView())->propertyScrollView();
  }
  // The panel's controls that a wheel would change, as they are now.
  QList<QWidget*> wheelControls() const {
    QList<QWidget*> found;
    for (QWidget* widget : panel()->widget()->findChildren<QWidget*>()) {
      if (!widget->isVisibleTo(controller->window()) || !widget->isEnabled()) continue;
      if (qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
          qobject_cast<QComboBox*>(widget))
        found << widget;
    }
    return found;
  }
  // One notch (down, or up) over the widget's middle, as the window system
  // delivers it (a spontaneous event, which may give the focus as it goes).
  static void wheel(QWidget* widget, int notch = -120) {
    const QPointF local = QRectF(widget->rect()).center();
    QWheelEvent wheel(local, widget->mapToGlobal(local), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(widget, &wheel);
  }
  // A key as the window system delivers it to the focus.
  static void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QTest::keyClick(focus, Qt::Key(code), modifiers);
    Spin();
  }
  // Selects a 40 x 30 pt rectangle at (10, 10) in the active window and
  // answers its Position pane's Width field; null without the pane.
  CSMeasureField* widthOfASelectedRectangle() {
    select({addRect(QRectF(10, 10, 40, 30))});
    Spin();
    auto* position = pane<DRPropPositionVC>();
    if (!position) return nullptr;
    QApplication::setActiveWindow(controller->window());
    return position->field(kRectCoordWidth);
  }
};

TEST_F(FormatPanelInputTest, TheWheelOverAControlWithoutTheFocusScrollsThePanel) {
  DRElementRectangle* rect = addRect(QRectF(10, 10, 40, 30));
  select({rect});
  Spin();
  QScrollBar* bar = panel()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the panes fit: nothing to scroll";
  const QList<QWidget*> controls = wheelControls();
  ASSERT_GE(controls.size(), 3);
  controller->drawView()->setFocus(Qt::OtherFocusReason);
  const QString before = records();
  for (QWidget* control : controls) {
    SCOPED_TRACE(control->metaObject()->className() + std::string(" ") + control->objectName().toStdString());
    EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus);
    // Scrolled into view with room below.
    bar->setValue(0);
    panel()->ensureWidgetVisible(control, 0, 0);
    if (bar->value() == bar->maximum()) bar->setValue(bar->maximum() - 1);
    const int scrolled = bar->value();
    wheel(control);
    Spin();
    EXPECT_GT(bar->value(), scrolled);
    EXPECT_FALSE(control->hasFocus());
    EXPECT_EQ(records(), before);
    EXPECT_EQ(undoTitle(), QStringLiteral("Undo"));
  }
}

TEST_F(FormatPanelInputTest, AControlWithTheFocusTakesTheWheel) {
  DRElementRectangle* rect = addRect(QRectF(10, 10, 40, 30));
  rect->setRotation(100 * kMeasurePerPoint);  // away from the angles the slider snaps to
  select({rect});
  Spin();
  auto* rotation = pane<DRPropRotationVC>();
  ASSERT_TRUE(rotation);
  auto* slider = rotation->findChild<CSDoubleSlider*>();
  ASSERT_TRUE(slider);
  panel()->ensureWidgetVisible(slider);
  const int scrolled = panel()->verticalScrollBar()->value();
  QApplication::setActiveWindow(controller->window());
  slider->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(slider->hasFocus());
  const QString before = records();
  wheel(slider, 120);
  Spin();
  EXPECT_EQ(panel()->verticalScrollBar()->value(), scrolled);
  EXPECT_NE(records(), before);
  EXPECT_NE(undoTitle(), QStringLiteral("Undo"));
}

// Return commits the width and gives the keyboard back to the canvas: the
// duplicate made next is what Delete takes away.
TEST_F(FormatPanelInputTest, ReturnInAFieldGivesTheKeyboardBackToTheCanvas) {
  CSMeasureField* width = widthOfASelectedRectangle();
  ASSERT_TRUE(width);
  width->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(width->hasFocus());
  width->selectAll();
  QTest::keyClicks(width, QStringLiteral("60"));
  key(Qt::Key_Return);
  ASSERT_EQ(drawing()->elements().size(), 1u);
  EXPECT_EQ(element(0)->frame().width, Pt(60));
  EXPECT_EQ(QApplication::focusWidget(), controller->drawView());

  key(Qt::Key_D, Qt::ControlModifier);
  ASSERT_EQ(drawing()->elements().size(), 2u);
  key(Qt::Key_Escape);
  key(Qt::Key_Delete);
  ASSERT_EQ(drawing()->elements().size(), 1u);
  EXPECT_EQ(element(0)->frame().width, Pt(60));
}

// Escape takes back what was typed and gives the keyboard back to the
// canvas, from a field or from any other control of the panel.
TEST_F(FormatPanelInputTest, EscapeInAFieldGivesTheKeyboardBackToTheCanvas) {
  CSMeasureField* width = widthOfASelectedRectangle();
  ASSERT_TRUE(width);
  const QString shown = width->text();
  width->setFocus(Qt::MouseFocusReason);
  width->selectAll();
  QTest::keyClicks(width, QStringLiteral("75"));
  key(Qt::Key_Escape);
  EXPECT_EQ(width->text(), shown);
  EXPECT_EQ(QApplication::focusWidget(), controller->drawView());
  EXPECT_EQ(element(0)->frame().width, Pt(40));
  // The arrows move the selection again.
  key(Qt::Key_Right);
  EXPECT_GT(element(0)->frame().x, Pt(10));
}

// Tab reaches the fill colour well, which shows the focus and opens its
// panel on Space, Return and Enter; Escape goes back to the canvas.
TEST_F(FormatPanelInputTest, TheKeyboardReachesAndOpensAColourWell) {
  FakeEditorAppServices panels;
  DRElementRectangle* rect = addRect(QRectF(10, 10, 40, 30));
  rect->setFillKolor(MakeKolor(255, 0, 0));
  select({rect});
  Spin();
  auto* position = pane<DRPropPositionVC>();
  ASSERT_TRUE(position);
  QApplication::setActiveWindow(controller->window());
  position->field(kRectCoordWidth)->setFocus(Qt::TabFocusReason);
  DRColorWell* well = nullptr;
  for (int step = 0; step < 40 && !well; ++step) {
    key(Qt::Key_Tab);
    well = qobject_cast<DRColorWell*>(QApplication::focusWidget());
  }
  ASSERT_NE(well, nullptr) << "Tab never reached a colour well";
  EXPECT_EQ(well->swatchIndex(), kSwatchFill);
  const QImage focused = well->grab().toImage();
  EXPECT_EQ(focused.pixelColor(2, focused.height() / 2), well->palette().color(QPalette::Highlight));

  for (const int code : {int(Qt::Key_Space), int(Qt::Key_Return), int(Qt::Key_Enter)}) key(code);
  ASSERT_EQ(panels.opened.size(), 3u);
  for (const auto& opened : panels.opened) {
    EXPECT_EQ(opened.swatch, kSwatchFill);
    EXPECT_EQ(opened.kolor, MakeKolor(255, 0, 0));
  }
  EXPECT_EQ(panels.delegate, static_cast<DRColorChangeDelegate*>(well));

  key(Qt::Key_Escape);
  EXPECT_EQ(QApplication::focusWidget(), controller->drawView());
  const QImage unfocused = well->grab().toImage();
  EXPECT_NE(unfocused.pixelColor(2, unfocused.height() / 2), well->palette().color(QPalette::Highlight));
}

}  // namespace
