/*
 * Exercises shell window chrome. Popover controllers share a count of live controllers and a
 * close-all call that posts one notification only while a popover is open. A container view falls
 * back to the panel background colour. A scroll view announces user scrolls only after the view
 * has moved. A scroller draws its own slot and knob in dark mode, using the colours that chrome
 * installation registers. Split-view and side-panel animations plan their travel and durations,
 * which Shift held stretches tenfold through ScopedModifiers. Also covered are centring a table
 * row and jumping a file dialog to a path's folder. Global colours and the dark-mode flag are set
 * and then restored within each test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>

#include "platform/NotificationCenter.h"
#include "support/CSCore.h"
#include "support/CSKernel.h"
#include "support/CSUndoManager.h"
#include "support/ChromeDrawing.h"
#include "support/Kolor.h"
#include "testkit/ImageCompare.h"
#include "ui/HarnessWindow.h"
#include "ui/NotificationRecorder.h"
#include "ui/editor/DRTabBandPainter.h"
#include "ui/shell/CSAnimatingSplitView.h"
#include "ui/shell/CSContainerView.h"
#include "ui/shell/CSNotifyingScrollView.h"
#include "ui/shell/CSPopoverBaseVC.h"
#include "ui/shell/CSScroller.h"
#include "ui/shell/CSSidePanelAnimation.h"
#include "ui/shell/ShellSeams.h"
#include "ui/shell/WindowChrome.h"

namespace {

// Counts popoverWillClose calls, so a test can see that closing reached the dependent exactly
// once.
class RecordingDependent : public CSPopoverDependent {
 public:
  void popoverWillClose() override { ++closings; }
  int closings = 0;
};

// Shift held, or not, for the animations' durations.
class ScopedModifiers {
 public:
  // Replaces the modifier source with one that always reports the given keys; the destructor
  // clears it again, so no held key leaks into later tests.
  explicit ScopedModifiers(Qt::KeyboardModifiers modifiers) {
    SetKeyboardModifiersSource([modifiers] { return modifiers; });
  }
  ~ScopedModifiers() { SetKeyboardModifiersSource(nullptr); }
};

}  // namespace

// ---- Popovers ----------------------------------------------------------------

TEST(PopoverBase, ClosingAllPopoversPostsOnlyWhenOneIsOpen) {
  NotificationRecorder posts({CSPopoverBaseVC::kClosePopoversNotification});
  // Precondition: no popover is left over from an earlier test; otherwise the first close would
  // post.
  ASSERT_FALSE(CSPopoverBaseVC::arePopoversRegistered());
  // With nothing open, closing posts nothing.
  CSPopoverBaseVC::closePopovers();
  EXPECT_EQ(posts.posted().size(), 0u);

  RecordingDependent dependent;
  auto controller = std::make_unique<CSPopoverBaseVC>();
  // Constructing a controller adds one to the live count.
  EXPECT_EQ(CSPopoverBaseVC::openCount(), 1u);
  QPointer<QWidget> popup = new QLabel(QStringLiteral("popover"));
  controller->setPopover(popup);
  controller->setDependent(&dependent);
  // setPopover gives the widget the Qt::Popup flag.
  EXPECT_TRUE(popup->windowFlags() & Qt::Popup);
  popup->show();

  // One call hides the popup, tells the dependent, drops the controller's popover and unregisters.
  // It then posts a single notification with no object.
  CSPopoverBaseVC::closePopovers();
  ASSERT_EQ(posts.posted().size(), 1u);
  EXPECT_EQ(posts.posted()[0].object, nullptr);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(dependent.closings, 1);
  EXPECT_EQ(controller->popover(), nullptr);
  EXPECT_FALSE(CSPopoverBaseVC::arePopoversRegistered());
  // Let go, and deleted once the event loop turns.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(popup.isNull());

  // Registration was cleared by the first close, so a second close posts nothing and does not
  // reach the dependent again.
  CSPopoverBaseVC::closePopovers();
  EXPECT_EQ(posts.posted().size(), 1u);
  EXPECT_EQ(dependent.closings, 1);
}

TEST(PopoverBase, TheUndoMenuClosesOpenPopovers) {
  auto controller = std::make_unique<CSPopoverBaseVC>();
  auto* popup = new QLabel(QStringLiteral("popover"));
  controller->setPopover(popup);
  popup->show();
  CSUndoManager manager;
  QAction undo;
  undo.setObjectName(QStringLiteral("undoEdit"));
  // Validating an action named "undoEdit" closes any open popovers.
  manager.validateMenuItem(&undo);
  EXPECT_EQ(controller->popover(), nullptr);
  EXPECT_FALSE(CSPopoverBaseVC::arePopoversRegistered());
}

TEST(PopoverBase, AControllerGoneBeforeItsPopoverClosedIsNoLongerCounted) {
  {
    CSPopoverBaseVC first;
    CSPopoverBaseVC second;
    // Two live controllers; destroying them returns the count to zero even though one still held
    // an unshown popover.
    EXPECT_EQ(CSPopoverBaseVC::openCount(), 2u);
    second.setPopover(new QLabel(QStringLiteral("never shown")));
  }
  EXPECT_EQ(CSPopoverBaseVC::openCount(), 0u);
  // Deferred deletions are flushed before recording starts, so the close below sees only what the
  // destructors left behind.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  NotificationRecorder posts({CSPopoverBaseVC::kClosePopoversNotification});
  CSPopoverBaseVC::closePopovers();
  EXPECT_EQ(posts.posted().size(), 0u);
}

// ---- Container and scroll views -------------------------------------------------

TEST(ContainerView, PaintsItsBackgroundOrThePanels) {
  HarnessWindow harness(QSize(100, 100));
  auto* view = harness.place(new CSContainerView, QRect(0, 0, 40, 40));
  view->setBackgroundColor(QColor(10, 120, 200));
  EXPECT_TRUE(ColorNear(HarnessWindow::grabView(view).pixel(20, 20), QColor(10, 120, 200)));
  // The global panel colour is saved and restored, so later tests see their own value.
  const QColor saved = g_formatPanelBackground;
  g_formatPanelBackground = QColor(200, 30, 30);
  // Both an invalid colour and a fully transparent one count as no background, and the panel
  // colour is painted instead.
  for (const QColor& none : {QColor(), QColor(Qt::transparent)}) {
    view->setBackgroundColor(none);
    EXPECT_TRUE(ColorNear(HarnessWindow::grabView(view).pixel(20, 20), QColor(200, 30, 30)));
  }
  g_formatPanelBackground = saved;
}

TEST(NotifyingScrollView, AUserScrollIsAnnouncedOnceAfterTheViewMoved) {
  HarnessWindow harness(QSize(300, 300));
  auto* scroll = harness.place(new CSNotifyingScrollView, QRect(0, 0, 200, 200));
  auto* document = new QWidget;
  // A document larger than the 200-pixel view gives both scroll bars a range.
  document->resize(1000, 1000);
  scroll->setWidget(document);
  QCoreApplication::processEvents();

  // What the document's place was when each announcement came.
  std::vector<QPoint> placesSeen;
  NotificationRecorder posts(
      {CSNotifyingScrollView::kVerticalScrollNotification, CSNotifyingScrollView::kHorizontalScrollNotification});
  // Records the document's position whenever an announcement arrives. The first entry equals the
  // negated scroll value, which shows the move happened before the post.
  NotificationCenter::defaultCenter().addObserver(
      &placesSeen, QString(), document,
      [&placesSeen, document](const CSNotification&) { placesSeen.push_back(document->pos()); });
  QScrollBar* vertical = scroll->verticalScrollBar();
  vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  ASSERT_EQ(posts.posted().size(), 1u);
  EXPECT_EQ(posts.posted()[0].name, QStringLiteral("tindlewick.vscroll"));
  EXPECT_EQ(posts.posted()[0].object, document);
  ASSERT_EQ(placesSeen.size(), 1u);
  EXPECT_EQ(placesSeen[0].y(), -vertical->value());
  EXPECT_NE(vertical->value(), 0);

  scroll->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  ASSERT_EQ(posts.posted().size(), 2u);
  EXPECT_EQ(posts.posted()[1].name, QStringLiteral("tindlewick.hscroll"));

  // A step that cannot move, and a move made by the program, say nothing.
  vertical->triggerAction(QAbstractSlider::SliderToMinimum);
  posts.clear();
  vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
  // setValue is a move made by the program, not a user action.
  vertical->setValue(40);
  EXPECT_EQ(posts.posted().size(), 0u);
  // Nor does a later programmatic move after a refused step.
  vertical->setValue(80);
  EXPECT_EQ(posts.posted().size(), 0u);
  // The observer captured a local vector, so it must be removed before that vector goes out of
  // scope.
  NotificationCenter::defaultCenter().removeObserver(&placesSeen);
}

// ---- Scroller ------------------------------------------------------------------

TEST(Scroller, DrawsItsOwnSlotAndKnobOnlyWhenDark) {
  // The pointer well away, so neither scroll bar is drawn hovered.
  QCursor::setPos(QPoint(5000, 5000));
  HarnessWindow harness(QSize(100, 300));
  auto* scroller = harness.place(new CSScroller(Qt::Vertical), QRect(0, 0, 15, 200));
  // A range of 300 with a page of 100 gives the knob a size and room to travel.
  scroller->setRange(0, 300);
  scroller->setPageStep(100);
  scroller->setValue(0);
  // An ordinary scroll bar with the same range serves as the reference for light mode.
  auto* plain = harness.place(new QScrollBar(Qt::Vertical), QRect(20, 0, 15, 200));
  plain->setRange(0, 300);
  plain->setPageStep(100);

  // Light: exactly the platform's scroll bar.
  g_darkMode = false;
  // A tolerance of 0 requires a pixel-for-pixel match; the name labels any saved output.
  EXPECT_TRUE(ImagesMatch(HarnessWindow::grabView(scroller), HarnessWindow::grabView(plain), 0,
                          QStringLiteral("scroller-light")));

  g_darkMode = true;
  QImage image = HarnessWindow::grabView(scroller);
  // The dark image is saved for inspection in the test image folder.
  image.save(TestImageOutputFolder() + QStringLiteral("/scroller-dark.png"));
  const QRect knob = scroller->knobRect().toRect();
  ASSERT_FALSE(knob.isEmpty());
  // The slot: its edges half a point inside, the groove fill between.
  const int below = knob.bottom() + 10;
  // The sample row must stay inside the 200-pixel widget, clear of its bottom edge.
  ASSERT_LT(below, 195);
  // Columns 0 and 14 are the slot's two edges, and column 7 is its middle. They are compared with
  // the groove colours that chrome installation registers below.
  EXPECT_TRUE(ColorNear(image.pixel(0, below), ColorFromKolor(0x64383838)));
  EXPECT_TRUE(ColorNear(image.pixel(14, below), ColorFromKolor(0x64383838)));
  EXPECT_TRUE(ColorNear(image.pixel(7, below), ColorFromKolor(0x641F1F1F)));
  // The knob: filled, and lighter while the mouse is in.
  const QPoint middle = knob.center();
  EXPECT_TRUE(ColorNear(image.pixel(middle), ColorFromKolor(0x64464646)));
  // Entering sets the highlight, and the knob is then drawn in the lighter colour; leaving clears
  // it.
  QEnterEvent enter(QPointF(7, 50), QPointF(7, 50), QPointF(7, 50));
  QCoreApplication::sendEvent(scroller, &enter);
  EXPECT_TRUE(scroller->highlighted());
  EXPECT_TRUE(ColorNear(HarnessWindow::grabView(scroller).pixel(middle), ColorFromKolor(0x648C8C8C)));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(scroller, &leave);
  EXPECT_FALSE(scroller->highlighted());

  // Nothing to scroll: the no-knob fill and no knob.
  scroller->setRange(0, 0);
  image = HarnessWindow::grabView(scroller);
  EXPECT_TRUE(ColorNear(image.pixel(7, 100), ColorFromKolor(0x642F2F2F)));
  EXPECT_TRUE(ColorNear(image.pixel(7, 10), ColorFromKolor(0x642F2F2F)));
  // Dark mode is switched back off for the tests that follow.
  g_darkMode = false;
}

TEST(WindowChrome, InstallingRegistersTheChromesDrawing) {
  // Both hooks are cleared first, so the checks below prove that InstallWindowChrome set them.
  SetTabBandPainter(nullptr);
  SetScrollerGrooveColorsProvider(nullptr);
  InstallWindowChrome();
  EXPECT_NE(TabBandPainter(), nullptr);
  const CSScrollerGrooveColors colors = ScrollerGrooveColors();
  EXPECT_EQ(colors.edge, ColorFromKolor(0x64383838));
  EXPECT_EQ(colors.fill, ColorFromKolor(0x641F1F1F));
  EXPECT_EQ(colors.noKnobFill, ColorFromKolor(0x642F2F2F));
  // The hooks are cleared again so that no other test draws with them.
  SetTabBandPainter(nullptr);
  SetScrollerGrooveColorsProvider(nullptr);
  // With no widget, the converted point is the origin.
  EXPECT_EQ(ConvertPointToScreen(nullptr, QPointF(5, 5)), QPointF(0, 0));
}

// ---- Split view and side panel ---------------------------------------------------

TEST(AnimatingSplitView, DurationsAndTravel) {
  HarnessWindow harness(QSize(500, 300));
  // A 400-wide split with panes of 150 and 250.
  auto* split = harness.place(new CSAnimatingSplitView(Qt::Horizontal), QRect(0, 0, 400, 200));
  split->addWidget(new QWidget);
  split->addWidget(new QWidget);
  split->setSizes({150, 250});
  QCoreApplication::processEvents();
  const double start = split->dividerPosition(0);
  // Moving from the near end takes 0.1125 seconds, and returning from the far end takes four times
  // as long. Shift held multiplies either by ten.
  struct Case {
    bool shift;
    bool atFar;
    double duration;
  } cases[] = {
      {false, false, 0.1125},
      {true, false, 1.125},
      {false, true, 0.45},
      {true, true, 4.5},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::Message() << row.shift << row.atFar);
    const ScopedModifiers modifiers(row.shift ? Qt::ShiftModifier : Qt::NoModifier);
    split->setSizes({150, 250});
    CSAnimatingSplitView::SplitPlan plan = split->planSegment(0, true);
    if (row.atFar) {
      // With the whole width given to the first pane, the divider is at its far end and the plan
      // leads back to 0.
      split->setSizes({400, 0});
      plan = split->planSegment(0, true);
      EXPECT_EQ(plan.end, 0.0);  // back to the near end
    } else {
      EXPECT_EQ(plan.start, start);
      EXPECT_GT(plan.end, plan.start);
    }
    EXPECT_DOUBLE_EQ(plan.duration, row.duration);
  }

  // Run once: the call returns with the divider at its far end.
  split->setSizes({150, 250});
  const CSAnimatingSplitView::SplitPlan plan = split->planSegment(0, true);
  // The call runs to completion before returning, so the animation is already over.
  split->animateSegment(0, true);
  EXPECT_FALSE(split->isAnimating());
  EXPECT_EQ(split->dividerPosition(0), plan.end);
  // Half-way is the nearest whole point between the ends.
  split->animateSplitToPosition(0.5);
  // For example, ends at 150 and 301 would put the half-way point at 225.5, which rounds to 226.
  EXPECT_EQ(split->dividerPosition(0), std::round((plan.start + plan.end) / 2));
}

// Right side: the panel slides from 400 to 300 while the donor shrinks to 300 wide, so at half
// progress the panel is at 350 and the donor's right edge is at 350. Left side: the panel slides
// from -100 to 0 while the donor moves to x 100.
TEST(SidePanelAnimation, PositionsAlongTheSlide) {
  struct Case {
    bool right;
    int progressHalfPanelX;
    int startX;
    int endX;
    QRect donorAtEnd;
  } cases[] = {
      {true, 350, 400, 300, QRect(0, 0, 300, 200)},
      {false, -50, -100, 0, QRect(100, 0, 300, 200)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.right);
    const ScopedModifiers modifiers(Qt::NoModifier);
    HarnessWindow harness(QSize(400, 200));
    auto* donor = harness.place(new QWidget, QRect(0, 0, 400, 200));
    auto* panel = new QWidget;  // no parent: it is brought in
    panel->resize(100, 50);
    CSSidePanelAnimation animation(0.33);
    EXPECT_DOUBLE_EQ(animation.duration(), 0.33);
    animation.setPanel(panel);
    animation.setDonor(donor);
    animation.setRight(row.right);
    // prepareToStart puts the panel in the donor's parent and makes it as tall as the donor.
    animation.prepareToStart();
    EXPECT_TRUE(animation.attaching());
    EXPECT_EQ(panel->parentWidget(), &harness);
    EXPECT_EQ(panel->geometry(), QRect(row.startX, 0, 100, 200));  // the donor's height

    animation.setCurrentProgress(0);
    EXPECT_EQ(panel->x(), row.startX);
    EXPECT_EQ(donor->geometry(), QRect(0, 0, 400, 200));
    animation.setCurrentProgress(0.5);
    EXPECT_EQ(panel->x(), row.progressHalfPanelX);
    EXPECT_EQ(donor->geometry().left() + donor->geometry().width(), row.right ? 350 : 400);
    animation.setCurrentProgress(1);
    EXPECT_EQ(panel->x(), row.endX);
    EXPECT_EQ(donor->geometry(), row.donorAtEnd);

    // Sliding it out again takes it away when the animation goes.
    {
      CSSidePanelAnimation out(0.33);
      out.setPanel(panel);
      out.setDonor(donor);
      out.setRight(row.right);
      out.prepareToStart();
      EXPECT_FALSE(out.attaching());
      EXPECT_EQ(out.startPosition(), row.endX);
      EXPECT_EQ(out.endPosition(), row.startX);
      out.setCurrentProgress(1);
      EXPECT_EQ(donor->geometry(), QRect(0, 0, 400, 200));
    }
    // When the out animation was destroyed it took the panel off its parent.
    EXPECT_EQ(panel->parentWidget(), nullptr);
    // With no parent left, the panel must be deleted here.
    delete panel;
  }
  // With Shift held, 0.33 becomes 3.3.
  const ScopedModifiers shift(Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(CSSidePanelAnimation(0.33).duration(), 3.3);
}

// ---- Tables and file dialogs -------------------------------------------------------

TEST(TableCentring, SelectAndCenterRows) {
  HarnessWindow harness(QSize(300, 300));
  auto* table = harness.place(new QTableView, QRect(0, 0, 200, 200));
  QStandardItemModel model(100, 2);
  table->setModel(&model);
  // Per-pixel scrolling with fixed 20-pixel rows makes the row positions exact.
  table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The header's smallest row follows its font's height; rows of 20 pixels
  // must stay 20 with any default face.
  table->verticalHeader()->setMinimumSectionSize(1);
  table->verticalHeader()->setDefaultSectionSize(20);
  QCoreApplication::processEvents();
  ASSERT_EQ(table->rowHeight(50), 20);

  // Row 50 starts out of view. It is selected and scrolled in at the bottom, then moved up by two
  // thirds of the height. For example, with a 180-pixel viewport: 160 - 120 = 40.
  SelectAndCenter(table, 50);
  EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(table->selectionModel()->selectedRows().first().row(), 50);
  // Scrolled into view at the bottom, then a third of the height towards the
  // middle.
  const int visible = table->viewport()->height();
  EXPECT_EQ(table->rowViewportPosition(50), (visible - 20) - visible * 2 / 3);

  // Rows outside the model leave the selection alone, while -1 clears it.
  SelectAndCenter(table, 100);  // the row count: nothing
  SelectAndCenter(table, kRowNotFound);
  EXPECT_EQ(table->selectionModel()->selectedRows().first().row(), 50);
  SelectAndCenter(table, -1);
  EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());

  // A row at the top edge moves down by a third.
  table->verticalScrollBar()->setValue(400);
  SelectAndCenter(table, 20);
  EXPECT_EQ(table->rowViewportPosition(20), visible / 3);
  // A row well inside the view does not move it.
  const int value = table->verticalScrollBar()->value();
  // Row 22 is already well inside the view, so the scroll value is unchanged.
  SelectAndCenter(table, 22);
  EXPECT_EQ(table->verticalScrollBar()->value(), value);
}

TEST(FileDialogJump, OpensAtTheFolderOfAPath) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QDir(folder.path()).mkdir(QStringLiteral("inner"));
  QFile file(folder.filePath(QStringLiteral("drawing.twd")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  QFileDialog dialog;
  // The non-native dialog is used so that directory() reflects each jump.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setDirectory(QDir::rootPath());
  const QString start = dialog.directory().absolutePath();
  struct {
    QString path;
    QString folder;
  } cases[] = {
      {folder.filePath(QStringLiteral("drawing.twd")), QDir(folder.path()).absolutePath()},
      {folder.filePath(QStringLiteral("inner")), QDir(folder.filePath(QStringLiteral("inner"))).absolutePath()},
      {folder.filePath(QStringLiteral("missing.twd")), QDir(folder.filePath(QStringLiteral("inner"))).absolutePath()},
      {QString(), QDir(folder.filePath(QStringLiteral("inner"))).absolutePath()},
  };
  EXPECT_EQ(start, QDir::rootPath());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.path.toStdString());
    JumpToFolder(&dialog, row.path);
    EXPECT_EQ(dialog.directory().absolutePath(), row.folder);
  }
}
