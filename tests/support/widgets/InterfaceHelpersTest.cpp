/*
 * Exercises the window and control helpers on Qt's offscreen platform: key decoding, window frame
 * geometry, the making of text fields, and lookups of dialogs, toolbars, focus and colours. Each
 * test builds real widgets or events, passes them to one helper and checks the result, and most
 * run a table of cases under SCOPED_TRACE so a failure names its row. The geometry tests feed
 * rectangles in and compare rectangles out, and CascadedWindowFrame is checked against
 * IsWindowPlaceTaken and kCoveredTitleBarTolerance. Process-wide state is touched here: g_darkMode
 * is set and reset within one test, and the shared colour dialog persists across calls.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSlider>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "support/CSCore.h"
#include "support/Fonts.h"
#include "support/TextDrawing.h"
#include "support/widgets/InterfaceHelpers.h"

namespace {

// The title bar of a frame at `origin`, 22 px high and as wide as the
// standard frame on a 1,440 px screen.
QRect TitleBarAt(QPoint origin) {
  // The 1,080 width is 0.75 of 1,440, the fraction and area width the cascade tests pass, so a bar
  // made here matches the frames they produce.
  return QRect(origin, QSize(1080, 22));
}

// Returned by value; callers keep the event in a local and pass its address, since the helpers
// take a pointer.
QKeyEvent Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return QKeyEvent(QEvent::KeyPress, key, modifiers);
}

// Allowed keys are F1 to F16, which map to their number; F17 and other keys give 0. Any one of
// Shift, Control, Alt or Meta also gives 0 unless allowModifiers is true.
TEST(InterfaceHelpersTest, FunctionKeys) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool allowModifiers;
    int expected;
  };
  const Case cases[] = {
      {Qt::Key_F1, Qt::NoModifier, false, 1},
      {Qt::Key_F12, Qt::NoModifier, false, 12},
      {Qt::Key_F16, Qt::NoModifier, false, 16},
      {Qt::Key_F17, Qt::NoModifier, false, 0},
      {Qt::Key_A, Qt::NoModifier, false, 0},
      {Qt::Key_Escape, Qt::NoModifier, true, 0},
      {Qt::Key_F5, Qt::ShiftModifier, false, 0},
      {Qt::Key_F5, Qt::ControlModifier, false, 0},
      {Qt::Key_F5, Qt::AltModifier, false, 0},
      {Qt::Key_F5, Qt::MetaModifier, false, 0},
      {Qt::Key_F5, Qt::ShiftModifier | Qt::ControlModifier, true, 5},
      {Qt::Key_F3, Qt::KeypadModifier, false, 3},  // the keypad flag is not a modifier key
  };
  for (const Case& c : cases) {
    // std::hex sticks to the message stream, so both the key and the modifier flags are printed in
    // hexadecimal.
    SCOPED_TRACE(testing::Message() << std::hex << c.key << " " << int(c.modifiers));
    const QKeyEvent event = Key(c.key, c.modifiers);
    EXPECT_EQ(FunctionKeyForEvent(&event, c.allowModifiers), c.expected);
  }
  // A null event gives 0 even when modifiers are allowed.
  EXPECT_EQ(FunctionKeyForEvent(nullptr, true), 0);
}

// Digits 0 to 9 and the letters A to F decode to 0 to 15 whatever Shift or the keypad flag says;
// any other key, F1 included, gives kKeyNotFound.
TEST(InterfaceHelpersTest, DigitAndHexadecimalKeys) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    int64_t value;
  };
  const Case cases[] = {
      {Qt::Key_0, Qt::NoModifier, 0},
      {Qt::Key_7, Qt::NoModifier, 7},
      {Qt::Key_9, Qt::KeypadModifier, 9},
      {Qt::Key_A, Qt::NoModifier, 10},
      {Qt::Key_C, Qt::ShiftModifier, 12},
      {Qt::Key_F, Qt::NoModifier, 15},
      {Qt::Key_G, Qt::NoModifier, kKeyNotFound},
      {Qt::Key_Exclam, Qt::NoModifier, kKeyNotFound},
      {Qt::Key_F1, Qt::NoModifier, kKeyNotFound},
      {Qt::Key_Space, Qt::NoModifier, kKeyNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const QKeyEvent event = Key(c.key, c.modifiers);
    EXPECT_EQ(DecodeNumericKeyCode(&event), c.value);
  }
  EXPECT_EQ(DecodeNumericKeyCode(nullptr), kKeyNotFound);
}

TEST(InterfaceHelpersTest, StandardWindowSize) {
  // Width is the area's width times the fraction, and the area's x, y and height are kept: 1,920 ×
  // 0.5 = 960.
  EXPECT_EQ(StandardWindowFrame(QRect(0, 25, 1920, 1055), 0.5), QRect(0, 25, 960, 1055));
  // 1,250 × 0.333 = 416.25, truncated to 416.
  EXPECT_EQ(StandardWindowFrame(QRect(100, 0, 1250, 800), 0.333), QRect(100, 0, 416, 800));
  // An area one pixel narrower, 1,249 px, yields no frame, and so does a fraction of 0 on a wide
  // area.
  EXPECT_EQ(StandardWindowFrame(QRect(0, 0, 1249, 800), 0.5), std::nullopt);
  EXPECT_EQ(StandardWindowFrame(QRect(0, 0, 2000, 800), 0), std::nullopt);
  // The offscreen screen is narrow: the window is maximised instead.
  QWidget window;
  window.show();
  SetStandardWindowSize(&window, 0.5);
  EXPECT_TRUE(window.isMaximized());
  // A null window must be accepted without effect.
  SetStandardWindowSize(nullptr, 0.5);
}

// Area 1,440 × 875 at y 25 and a fraction of 0.75 give 1,080 px wide frames. Each step moves 22
// right and 22 down, and the height shrinks so the bottom stays at the area's bottom, 900: 875 −
// 22 = 853. A step from x 400 would end at 1,502, past 1,440, and a step from y 500 would leave
// only 378 px of height; both start over at the area's top left.
TEST(InterfaceHelpersTest, NewWindowsCascadeInsideTheAvailableArea) {
  const QRect area(0, 25, 1440, 875);
  struct Case {
    const char* name;
    std::optional<QRect> front;
    QRect expected;
  };
  const Case cases[] = {
      {"no front window", std::nullopt, QRect(0, 25, 1080, 875)},
      {"below and right of the front one", QRect(0, 25, 1080, 875), QRect(22, 47, 1080, 853)},
      {"again from the second", QRect(22, 47, 1080, 853), QRect(44, 69, 1080, 831)},
      {"too far right starts over", QRect(400, 25, 1080, 875), QRect(0, 25, 1080, 875)},
      {"too low starts over", QRect(0, 500, 1080, 400), QRect(0, 25, 1080, 875)},
      {"front off the area starts over", QRect(-3000, -3000, 500, 500), QRect(0, 25, 1080, 875)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QRect> frame = CascadedWindowFrame(area, 0.75, c.front, 22);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, c.expected);
    // Every placed frame lies wholly inside the area.
    EXPECT_TRUE(area.contains(*frame));
  }
  // A 1,000 px wide area yields no frame here.
  EXPECT_EQ(CascadedWindowFrame(QRect(0, 0, 1000, 700), 0.75, QRect(0, 0, 750, 700), 22), std::nullopt);
  // A place whose frame would hide another window's title bar is passed
  // over, here after the standard place the cascade started over at.
  EXPECT_EQ(CascadedWindowFrame(area, 0.75, QRect(22, 47, 1080, 853), 22,
                                {TitleBarAt(QPoint(44, 69)), TitleBarAt(QPoint(66, 91))}),
            QRect(88, 113, 1080, 787));
  // The cascade starts over at (0, 25), where a title bar already sits, so it steps once more to
  // (22, 47), 853 high.
  EXPECT_EQ(CascadedWindowFrame(area, 0.75, QRect(0, 500, 1080, 400), 22, {TitleBarAt(QPoint(0, 25))}),
            QRect(22, 47, 1080, 853));
  // With a step of 0, the place next to the front window is the front window's own place.
  EXPECT_EQ(CascadedWindowFrame(area, 0.75, QRect(0, 25, 1080, 875), 0), QRect(0, 25, 1080, 875));
  // Before the window manager frames a window, room is kept for a title bar.
  const QWidget window;
  EXPECT_GT(WindowFrameMargins(&window).top(), 0);
  EXPECT_FALSE(IsWindowFramed(&window));
  EXPECT_EQ(WindowTitleBar(&window).height(), WindowFrameMargins(&window).top());
  // QRect's bottom is inclusive (top + height − 1), so a bar ending one row above the window's top
  // touches it without overlapping.
  EXPECT_EQ(WindowTitleBar(&window).bottom(), window.geometry().top() - 1);
}

// Window positions are estimated from frame margins, so a new frame may
// overlap another window's title bar by a few pixels across or down; by
// more both ways it would hide part of it, and the cascade steps on. Every
// title bar here is 22 px high and 1,080 wide, the step 22.
TEST(InterfaceHelpersTest, APlaceWhoseFrameWouldHideAnotherTitleBarIsPassedOver) {
  // The front frame is at (22, 47), so the cascade tries (44, 69), then (66, 91), then (88, 113).
  // A place counts as taken only when the overlap with the bar is wider and also taller than the
  // tolerance.
  const QRect area(0, 25, 1440, 875);
  const QRect front(22, 47, 1080, 853);  // the next place is (44, 69)
  const int tolerance = kCoveredTitleBarTolerance;
  struct Case {
    const char* name;
    QPoint other;  // the other frame's top left
    QPoint expected;
  };
  const Case cases[] = {
      {"exactly there", QPoint(44, 69), QPoint(66, 91)},
      {"1 left and 4 down", QPoint(43, 73), QPoint(66, 91)},
      {"1 right and 4 up", QPoint(45, 65), QPoint(66, 91)},
      {"a few pixels both ways", QPoint(40, 64), QPoint(66, 91)},
      {"half a step up", QPoint(44, 58), QPoint(66, 91)},
      {"half a step left", QPoint(33, 69), QPoint(66, 91)},
      {"half a step right", QPoint(55, 69), QPoint(66, 91)},
      {"a step less a pixel right and below", QPoint(65, 90), QPoint(88, 113)},
      {"a whole step right and below", QPoint(66, 91), QPoint(88, 113)},
      {"far below: the first place cut short above it", QPoint(200, 600), QPoint(44, 69)},
      // At the edge of the tolerance: the lowest rows, or the right end.
      {"its last rows under the frame, as many as tolerated", QPoint(44, 69 - 22 + tolerance), QPoint(44, 69)},
      {"one row more", QPoint(44, 69 - 22 + tolerance + 1), QPoint(66, 91)},
      {"its right end under the frame, as tolerated", QPoint(44 - 1080 + tolerance, 69), QPoint(44, 69)},
      {"one column more", QPoint(44 - 1080 + tolerance + 1, 69), QPoint(66, 91)},
      {"above the frame", QPoint(44, 47), QPoint(44, 69)},
      {"right of the frame", QPoint(44 + 1080, 69), QPoint(44, 69)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bar rows at y 69 − 22 + t run to 68 + t, so they overlap a frame starting at 69 by exactly t
    // rows, which is tolerated; one more row is not. The column cases work the same way.
    const std::optional<QRect> frame = CascadedWindowFrame(area, 0.75, front, 22, {TitleBarAt(c.other)});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->topLeft(), c.expected);
    // The place the cascade picks must be one IsWindowPlaceTaken also accepts, so the two
    // functions agree on the rule.
    EXPECT_EQ(IsWindowPlaceTaken(*frame, TitleBarAt(c.other)), false);
  }
  // A frame without a title bar, a 2 px border all round: covering a row of
  // its top is hiding it.
  const QRect frame(100, 100, 400, 300);
  // The frame's last row is 399: the bar overlaps that one row over 250 columns (100 to 349), and
  // that is enough.
  EXPECT_TRUE(IsWindowPlaceTaken(frame, QRect(50, 399, 300, 2)));
  // A bar starting at row 400 lies just below the frame, so nothing overlaps.
  EXPECT_FALSE(IsWindowPlaceTaken(frame, QRect(50, 400, 300, 2)));
  // The overlap here is 4 columns (496 to 499) by 2 rows.
  EXPECT_FALSE(IsWindowPlaceTaken(frame, QRect(496, 200, 300, 2)));
}

// Layouts on a 1,440 x 900 screen under a window manager whose frames
// have a 20 px title bar, 1 px sides and a 5 px bottom; a window not shown
// yet is estimated at a 24 px title bar. A new window opens in front of one
// of them: once the manager frames it, no title bar has lost more than the
// tolerance under it, across and down.
TEST(InterfaceHelpersTest, ANewWindowHidesNoTitleBarOfTheOthers) {
  // Frames are the windows' own rectangles with the shown margins added. The cascade works on
  // frames, and its result is turned back into a window rectangle with the estimated margins.
  const QRect area(0, 0, 1440, 900);
  const QMargins shown(1, 20, 1, 5), estimated(0, 24, 0, 0);
  const int step = 24;
  // The windows' own rectangles, as the manager keeps them.
  const auto at = [](int x, int y, int width = 1080, int height = 876) { return QRect(x, y, width, height); };
  struct Layout {
    const char* name;
    QList<QRect> windows;
    int front;
    QPoint expected;  // where the new window's own rectangle goes
  };
  const Layout layouts[] = {
      // Opened together, one step and a title bar apart; the first clicked.
      {"two, the first in front", {at(0, 24), at(24, 72, 1080, 828)}, 0, QPoint(71, 100)},
      {"two, the second in front", {at(0, 24), at(24, 72, 1080, 828)}, 1, QPoint(47, 100)},
      {"three cascaded, the first in front", {at(0, 24), at(24, 48), at(48, 72)}, 0, QPoint(71, 100)},
      {"three cascaded, the last in front", {at(0, 24), at(24, 48), at(48, 72)}, 2, QPoint(71, 100)},
      {"four cascaded, the second in front", {at(0, 24), at(24, 48), at(48, 72), at(72, 96)}, 1, QPoint(95, 124)},
      {"four cascaded, the last in front", {at(0, 24), at(24, 48), at(48, 72), at(72, 96)}, 3, QPoint(95, 124)},
      // The next step would leave the screen: the cascade starts over, and
      // every place it reaches reaches down over that title bar.
      {"one near the bottom right", {at(1000, 680, 400, 180)}, 0, QPoint(0, 24)},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    QList<QRect> titleBars;
    for (const QRect& window : layout.windows) {
      // marginsAdded moves left and top out by 1 and 20, and right and bottom by 1 and 5, so the
      // title bar is the framed rectangle's top 20 rows at its full width.
      const QRect frame = window.marginsAdded(shown);
      titleBars.append(QRect(frame.left(), frame.top(), frame.width(), shown.top()));
    }
    const QRect front = layout.windows[layout.front].marginsAdded(shown);
    const std::optional<QRect> frame =
        CascadedWindowFrame(area, 0.75, front, step, titleBars, shown - estimated);
    ASSERT_TRUE(frame);
    // Removing the estimated margins takes 24 px off the top, which gives the new window's own
    // rectangle.
    const QRect placed = frame->marginsRemoved(estimated);
    EXPECT_EQ(placed.topLeft(), layout.expected);
    // A frame never shrinks below half the area's height, here 450 px.
    EXPECT_GE(frame->height(), area.height() / 2);
    const QRect framed = placed.marginsAdded(shown);
    for (const QRect& bar : titleBars) {
      const QRect covered = framed.intersected(bar);
      // This is the same rule as in the test above: an overlap is hiding only if it exceeds the
      // tolerance both across and down.
      EXPECT_TRUE(covered.width() <= kCoveredTitleBarTolerance || covered.height() <= kCoveredTitleBarTolerance)
          << "the title bar at " << bar.x() << ", " << bar.y() << " loses " << covered.width() << " x "
          << covered.height() << " px to the window at " << placed.x() << ", " << placed.y();
    }
  }
  // A title bar across the screen where every place would hide it: the
  // place that hides the least, the first of equals.
  const QRect across(0, 440, 1440, 20);
  // The front window fills the screen at (0, 0). The first step, to (24, 24), is 900 − 24 = 876
  // high, and it is kept because no place hides less of the bar.
  EXPECT_EQ(CascadedWindowFrame(area, 0.75, QRect(0, 0, 1080, 900), step, {across}), QRect(24, 24, 1080, 876));
}

// The rectangles are the windows' own, without the 1, 20, 1, 1 margins. Each one is moved, or
// shrunk, until its frame and its title bar fit on one of the two areas.
TEST(InterfaceHelpersTest, RecordedFramesAreBroughtOntoAScreenWithTheirTitleBar) {
  const QList<QRect> areas = {QRect(0, 0, 1000, 800), QRect(1000, 100, 800, 600)};
  const QMargins margins(1, 20, 1, 1);
  struct Case {
    const char* name;
    QRect recorded;
    QRect expected;
  };
  // Sliver: the second area ends at column 1,799, and 1,199 + 600 plus the 1 px right margin
  // reaches exactly there. Off every screen: the window goes to the first area's top left, inside
  // the margins, at (1, 20). Taller: the height becomes 800 − 20 − 1 = 779. Huge: the window fills
  // the first area, 1,000 − 2 wide.
  const Case cases[] = {
      {"inside the first", QRect(50, 40, 600, 400), QRect(50, 40, 600, 400)},
      {"inside the second", QRect(1100, 200, 600, 400), QRect(1100, 200, 600, 400)},
      {"title bar above the top", QRect(50, 5, 600, 400), QRect(50, 20, 600, 400)},
      {"a sliver on the right", QRect(1790, 200, 600, 400), QRect(1199, 200, 600, 400)},
      {"off every screen", QRect(9000, 9000, 600, 400), QRect(1, 20, 600, 400)},
      {"taller than the screen", QRect(50, 40, 600, 5000), QRect(50, 20, 600, 779)},
      {"absurdly small", QRect(50, 40, 2, 1), QRect(50, 40, kMinimumPlacedWindowWidth, kMinimumPlacedWindowHeight)},
      {"huge", QRect(-900000, -900000, 2000000, 2000000), QRect(1, 20, 998, 779)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect placed = InnerFrameOnScreens(c.recorded, areas, margins);
    EXPECT_EQ(placed, c.expected);
    // The title bar spans the margin rows above the window, offset left by the left margin.
    const QRect titleBar(placed.left() - margins.left(), placed.top() - margins.top(), placed.width(), margins.top());
    EXPECT_TRUE(areas[0].contains(titleBar) || areas[1].contains(titleBar));
  }
  // With no areas at all, the rectangle comes back unchanged.
  EXPECT_EQ(InnerFrameOnScreens(QRect(5, 5, 300, 300), {}, margins), QRect(5, 5, 300, 300));
}

// The area's last row is 899 and its last column 1,439. The margins are 1, 20, 1, 1.
TEST(InterfaceHelpersTest, AFrameIsMovedAndShrunkWhollyInsideAnArea) {
  const QRect area(0, 30, 1440, 870);
  const QMargins margins(1, 20, 1, 1);
  struct Case {
    const char* name;
    QRect rect;
    QRect expected;
  };
  // Bottom: 275 + 640 + 1 = 916 is past 900, so the window moves up to 259, where 259 + 640 + 1 =
  // 900. Title bar: 40 − 20 = 20 lies above 30, so y becomes 50. Right: 1,000 + 900 + 1 = 1,901,
  // so x becomes 539, where 539 + 900 + 1 = 1,440. Taller: 870 − 20 − 1 = 849. Wider: 1,440 − 2 =
  // 1,438.
  const Case cases[] = {
      {"inside", QRect(100, 100, 900, 640), QRect(100, 100, 900, 640)},
      {"its bottom below the area", QRect(100, 275, 900, 640), QRect(100, 259, 900, 640)},
      {"its title bar above the area", QRect(100, 40, 900, 640), QRect(100, 50, 900, 640)},
      {"past the left and the right", QRect(-50, 100, 900, 640), QRect(1, 100, 900, 640)},
      {"past the right", QRect(1000, 100, 900, 640), QRect(539, 100, 900, 640)},
      {"taller than the area", QRect(100, 100, 900, 2000), QRect(100, 50, 900, 849)},
      {"wider than the area", QRect(100, 100, 3000, 640), QRect(1, 100, 1438, 640)},
      {"too small", QRect(100, 100, 5, 5), QRect(100, 100, kMinimumPlacedWindowWidth, kMinimumPlacedWindowHeight)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect placed = InnerFrameInArea(c.rect, area, margins);
    EXPECT_EQ(placed, c.expected);
    EXPECT_TRUE(area.contains(placed.marginsAdded(margins)));
  }
  // When the area is smaller than the margins allow, the result is the area itself.
  EXPECT_EQ(InnerFrameInArea(QRect(5, 5, 300, 300), QRect(0, 0, 2, 10), margins), QRect(0, 0, 2, 10));
}

TEST(InterfaceHelpersTest, CheckboxesAndTextFields) {
  QCheckBox box;
  box.setTristate(true);
  box.setCheckState(Qt::PartiallyChecked);
  // A mixed state is resolved to Checked, and it is written back to the box, not just returned.
  EXPECT_EQ(UnmixedCheckboxState(&box), Qt::Checked);
  EXPECT_EQ(box.checkState(), Qt::Checked);
  box.setCheckState(Qt::Unchecked);
  EXPECT_EQ(UnmixedCheckboxState(&box), Qt::Unchecked);

  QWidget view;
  auto* earlier = new QWidget(&view);
  view.show();
  // Counts only the calls that receive the field still holding "abc", so this proves the callback
  // gets the field itself.
  int actions = 0;
  QLineEdit* field = NewTextField(
      &view, [&](QLineEdit* f) { actions += f->text() == QStringLiteral("abc"); }, QStringLiteral("abc"), nullptr,
      QRect(5, 5, 100, 20));
  EXPECT_EQ(field->parentWidget(), &view);
  EXPECT_EQ(view.children().last(), field);  // above the view's other children
  EXPECT_NE(view.children().indexOf(earlier), -1);
  EXPECT_FALSE(field->hasFrame());
  EXPECT_EQ(field->selectedText(), QStringLiteral("abc"));
  EXPECT_EQ(field->geometry(), QRect(5, 5, 100, 20));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(field, &enter);
  EXPECT_EQ(actions, 1);
  // Only a widget made by NewTextField is recognised; a plain child gives null.
  EXPECT_EQ(TextFieldForTextView(field), field);
  EXPECT_EQ(TextFieldForTextView(earlier), nullptr);

  // Without a parent the caller owns the field, hence the unique_ptr.
  std::unique_ptr<QLineEdit> loose(NewTextField(nullptr, nullptr, QStringLiteral("x"), nullptr, QRect()));
  EXPECT_EQ(loose->parentWidget(), nullptr);
}

TEST(InterfaceHelpersTest, StyledTextFieldKeepsTheAttributes) {
  const QFont base = SystemFont(13);
  // Positions 6 to 9 are "bold" and 11 to 13 are "red". The block alignment is merged as a
  // character property over the whole text and must come out as the block's alignment.
  CSAttributedString text(QStringLiteral("plain bold red"));
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  text.mergeFormat(6, 4, bold);
  QTextCharFormat red;
  red.setForeground(QColor(255, 0, 0));
  red.setFontItalic(true);
  text.mergeFormat(11, 3, red);
  QTextCharFormat centred;
  centred.setProperty(QTextFormat::BlockAlignment, int(Qt::AlignHCenter));
  text.mergeFormat(0, text.length(), centred);

  QWidget view;
  view.show();
  QStringList finished;
  QTextEdit* field = NewTextField(
      &view, [&](QTextEdit* f) { finished << f->toPlainText(); }, text, &base, QRect(5, 5, 200, 20));
  EXPECT_EQ(view.children().last(), field);
  EXPECT_EQ(field->geometry(), QRect(5, 5, 200, 20));
  EXPECT_EQ(field->frameShape(), QFrame::NoFrame);
  EXPECT_TRUE(field->acceptRichText());
  EXPECT_EQ(field->textCursor().selectedText(), text.string());

  QTextDocument* document = field->document();
  EXPECT_EQ(document->toPlainText(), text.string());
  EXPECT_EQ(document->firstBlock().blockFormat().alignment(), Qt::AlignHCenter);
  const struct {
    int position;  // a character inside the run
    bool bold, italic;
    QColor color;  // invalid: none set
  } runs[] = {
      {2, false, false, QColor()},
      {7, true, false, QColor()},
      {12, false, true, QColor(255, 0, 0)},
  };
  for (const auto& run : runs) {
    QTextCursor cursor(document);
    // A cursor's charFormat is the format of the character before it, so the position is one past
    // a character inside the run.
    cursor.setPosition(run.position + 1);
    const QTextCharFormat format = cursor.charFormat();
    SCOPED_TRACE(run.position);
    EXPECT_EQ(format.fontWeight() >= QFont::Bold, run.bold);
    EXPECT_EQ(format.fontItalic(), run.italic);
    // An unset foreground reads back as a default QBrush's colour.
    EXPECT_EQ(format.foreground().color(), run.color.isValid() ? run.color : QBrush().color());
    // The field's font fills in the family and the size the runs leave unset.
    EXPECT_EQ(format.font().family(), base.family());
    // The size is compared with WidgetFont(base), not base, so the field applies the widget
    // adjustment to the font it is given.
    EXPECT_DOUBLE_EQ(format.font().pointSizeF(), WidgetFont(base).pointSizeF());
  }

  // Return or Enter ends the editing without a second line.
  QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(field, &ret);
  EXPECT_EQ(finished, QStringList{text.string()});
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
  QApplication::sendEvent(field, &enter);
  EXPECT_EQ(finished.size(), 2);
  // Both keys ended the editing, and the document still has one block, so neither inserted a line
  // break.
  EXPECT_EQ(document->blockCount(), 1);
  finished.clear();
  // Leaving the field ends it again only after a change.
  QFocusEvent out(QEvent::FocusOut);
  // A focus-out with no edit since the last end calls nothing; after one insertion it calls once.
  QApplication::sendEvent(field, &out);
  EXPECT_TRUE(finished.isEmpty());
  field->textCursor().insertText(QStringLiteral("x"));
  QApplication::sendEvent(field, &out);
  EXPECT_EQ(finished.size(), 1);

  // An empty attributed string with no parent gives an empty, unowned document.
  std::unique_ptr<QTextEdit> loose(NewTextField(nullptr, nullptr, CSAttributedString(), nullptr, QRect()));
  EXPECT_EQ(loose->parentWidget(), nullptr);
  EXPECT_TRUE(loose->document()->isEmpty());
}

TEST(InterfaceHelpersTest, HideHelpButtonHidesTheLastOne) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* first = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Help);
  auto* second = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Help);
  layout->addWidget(first);
  layout->addWidget(second);
  window.show();
  // Both boxes have a Help button, but only the one laid out last loses it; the other buttons
  // stay.
  HideHelpButton(&window);
  EXPECT_TRUE(second->button(QDialogButtonBox::Help)->isHidden());
  EXPECT_FALSE(second->button(QDialogButtonBox::Cancel)->isHidden());
  EXPECT_FALSE(first->button(QDialogButtonBox::Help)->isHidden());

  QWidget plain;
  auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &plain);
  HideHelpButton(&plain);  // no help button: nothing hidden
  EXPECT_FALSE(ok->button(QDialogButtonBox::Ok)->isHidden());
  // A null window is accepted.
  HideHelpButton(nullptr);
}

TEST(InterfaceHelpersTest, NoLaunchCarriesASearchText) {
  // isNull, not merely isEmpty: with no launch event the string is never set.
  EXPECT_TRUE(AppleEventSearchString().isNull());
}

TEST(InterfaceHelpersTest, SliderTakesTheFocusFromItsPairedField) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* paired = new QWidget;
  auto* field = new QLineEdit(paired);
  auto* slider = new QSlider;
  auto* elsewhere = new QLineEdit;
  layout->addWidget(paired);
  layout->addWidget(slider);
  layout->addWidget(elsewhere);
  window.show();
  QApplication::setActiveWindow(&window);
  field->setFocus();
  // This checks the premise: unless the field holds focus, the checks below prove nothing.
  ASSERT_EQ(window.focusWidget(), field);
  YankFocusForSliderPair(elsewhere, paired);  // not a slider: nothing
  EXPECT_EQ(window.focusWidget(), field);
  // A slider whose paired view holds the focus takes it away. The test checks only that the field
  // lost focus, not where the focus went.
  YankFocusForSliderPair(slider, paired);
  EXPECT_NE(window.focusWidget(), field);
  elsewhere->setFocus();
  // Focus outside the paired view is left where it is.
  YankFocusForSliderPair(slider, paired);  // the edit is not in the paired view
  EXPECT_EQ(window.focusWidget(), elsewhere);
}

TEST(InterfaceHelpersTest, ToolbarControlsAndColourWells) {
  QMainWindow window;
  QToolBar* bar = window.addToolBar(QStringLiteral("tools"));
  QAction* zoom = bar->addAction(QStringLiteral("Zoom"));
  zoom->setObjectName(QStringLiteral("zoomIn"));
  bar->addAction(QStringLiteral("Other"))->setObjectName(QStringLiteral("other"));
  auto* content = new QWidget;
  window.setCentralWidget(content);
  QAction* found = nullptr;
  // Lookup is by object name. It starts from the central widget and reaches the main window's
  // toolbar, and it returns the toolbar's widget for the action.
  QWidget* control = ToolbarControlForAction(content, QStringLiteral("zoomIn"), &found);
  EXPECT_EQ(found, zoom);
  EXPECT_EQ(control, bar->widgetForAction(zoom));
  EXPECT_EQ(ToolbarControlForAction(content, QStringLiteral("missing"), &found), nullptr);
  // On a miss the out-parameter is reset to null, even though it held the earlier match.
  EXPECT_EQ(found, nullptr);

  auto* first = new QWidget(content);
  auto* group = new QWidget(content);
  auto* inner = new QWidget(group);
  EXPECT_EQ(ActiveColorWell(content), nullptr);
  first->setProperty(kActiveColorWellProperty, true);
  inner->setProperty(kActiveColorWellProperty, true);
  // Children are searched last first and depth first, so the nested well wins over the earlier
  // sibling.
  EXPECT_EQ(ActiveColorWell(content), inner);  // the last child is searched first
  // A widget that has the property itself is returned.
  EXPECT_EQ(ActiveColorWell(first), first);
  EXPECT_EQ(ActiveColorWell(nullptr), nullptr);

  content->setMouseTracking(true);
  // Removing tracking areas here means turning the widget's mouse tracking off.
  RemoveTrackingAreas(content);
  EXPECT_FALSE(content->hasMouseTracking());
}

TEST(InterfaceHelpersTest, LinkTextAndItsScrollArea) {
  const QString url = QStringLiteral("https://example.org/help");
  const CSAttributedString link = LinkText(url, QStringLiteral("Help"), Qt::AlignHCenter, false);
  // The link text gets one trailing space and is a single formatted run.
  EXPECT_EQ(link.string(), QStringLiteral("Help "));
  ASSERT_EQ(link.runs().size(), 1);
  const QTextCharFormat format = link.formatAt(0);
  EXPECT_EQ(format.anchorHref(), url);
  EXPECT_TRUE(format.fontUnderline());
  EXPECT_EQ(format.foreground().color(), LinkColor());
  EXPECT_EQ(format.intProperty(kCursorShapeProperty), int(Qt::PointingHandCursor));
  EXPECT_EQ(ParagraphAlignment(link), Qt::AlignHCenter);
  EXPECT_EQ(ParagraphLineBreakMode(link), kLineBreakByClipping);
  // Passing true gives a smaller font than false.
  EXPECT_LT(LinkText(url, QStringLiteral("Help"), Qt::AlignLeft, true).formatAt(0).font().pointSizeF(),
            format.font().pointSizeF());

  QWidget parent;
  auto* area = new QScrollArea(&parent);
  auto* view = new QWidget;
  area->setWidget(view);
  area->setGeometry(100, 50, 300, 40);
  const QSizeF size = SizeOfAttributedString(link);
  // Given the view inside a scroll area, the area is resized to the text width plus 4 and the text
  // height, both rounded up. With false its top left stays put.
  AdjustScrollViewForLink(view, link, false);
  EXPECT_EQ(area->geometry(), QRect(100, 50, int(std::ceil(size.width() + 4)), int(std::ceil(size.height()))));
  area->setGeometry(100, 50, 300, 40);
  AdjustScrollViewForLink(area, link, true);
  const int width = int(std::ceil(size.width() + 4));
  // With true the area stays centred on its old width: x = 100 + (300 − width) / 2, and y is kept.
  EXPECT_EQ(area->geometry().x(), 100 + (300 - width) / 2);
  EXPECT_EQ(area->geometry().y(), 50);
  AdjustScrollViewForLink(&parent, link, true);  // no scroll area: nothing
}

TEST(InterfaceHelpersTest, TableRowColours) {
  QTableWidget table(3, 1);
  table.selectRow(1);
  // A selected row gets GrayColor(1) from both functions; an unselected one gets GrayColor(4) and
  // no black.
  EXPECT_EQ(GrayForTableRow(&table, 1), GrayColor(1));
  EXPECT_EQ(BlackForTableRow(&table, 1), GrayColor(1));
  EXPECT_EQ(GrayForTableRow(&table, 0), GrayColor(4));
  EXPECT_FALSE(BlackForTableRow(&table, 0).isValid());
  // A null table or a negative row counts as unselected.
  EXPECT_EQ(GrayForTableRow(nullptr, -1), GrayColor(4));
  // g_darkMode is process-wide, so it is set back at the end to leave later tests in light mode.
  g_darkMode = true;
  // In dark mode even the selected row gets the unselected colours.
  EXPECT_EQ(GrayForTableRow(&table, 1), GrayColor(4));
  EXPECT_FALSE(BlackForTableRow(&table, 1).isValid());
  g_darkMode = false;
}

TEST(InterfaceHelpersTest, PanelsDialogsAndColourLists) {
  // The colour dialog keeps its custom colours in the settings on exit.
  QStandardPaths::setTestModeEnabled(true);
  // With false nothing is created, so before the first real call the result is null.
  EXPECT_EQ(SharedColorDialog(false), nullptr);
  ClosePanels();  // nothing made yet: nothing happens
  QColorDialog* colours = SharedColorDialog();
  ASSERT_NE(colours, nullptr);
  // Later calls return the same dialog.
  EXPECT_EQ(SharedColorDialog(), colours);
  int heard = 0;
  QObject::connect(colours, &QColorDialog::currentColorChanged, [&] { ++heard; });
  colours->show();
  colours->setCurrentColor(Qt::green);
  EXPECT_EQ(heard, 1);
  ClosePanels();
  EXPECT_FALSE(colours->isVisible());
  colours->setCurrentColor(Qt::blue);
  // ClosePanels hides the dialog and cuts its old connections, so later colour changes reach no
  // earlier listener.
  EXPECT_EQ(heard, 1);  // the old client hears nothing more
  ASSERT_NE(SharedFontDialog(), nullptr);

  const NamedKolor entries[] = {{MakeKolor(10, 20, 30), "Ink"}, {MakeKolor(200, 100, 0, 50), "Half orange"}};
  AddColorPanelList(entries, 2);
  // QColor::rgb() and qRgb both give full alpha, so the second entry's alpha of 50 is left out of
  // the comparison.
  EXPECT_EQ(QColorDialog::customColor(0).rgb(), qRgb(10, 20, 30));
  EXPECT_EQ(QColorDialog::customColor(1).rgb(), qRgb(200, 100, 0));
  std::vector<NamedKolor> many(40, NamedKolor{MakeKolor(1, 2, 3), "x"});
  // Only as many entries as the dialog has custom places are taken, and the last place ends up
  // holding the repeated colour.
  AddColorPanelList(many.data(), int(many.size()));  // only as many as there are places
  EXPECT_EQ(QColorDialog::customColor(QColorDialog::customCount() - 1).rgb(), qRgb(1, 2, 3));
  // A null list is ignored whatever count comes with it.
  AddColorPanelList(nullptr, 3);
}

TEST(InterfaceHelpersTest, MouseFileDialogsAndLanguage) {
  QWidget view;
  view.setGeometry(40, 30, 200, 100);
  view.show();
  const QPointF inside(10.7, 20.2);
  const QPointF global = view.mapToGlobal(inside);
  const QMouseEvent press(QEvent::MouseButtonPress, inside, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // The point comes from the global position mapped into the view and floored: 10.7 and 20.2 give
  // 10 and 20.
  EXPECT_EQ(MousePoint(&press, &view), QPointF(10, 20));
  const QPointF negative = view.mapToGlobal(QPointF(-0.5, 3));
  const QMouseEvent outside(QEvent::MouseMove, QPointF(), negative, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // The local position is left empty, so only the global one is used; floor, not truncation, turns
  // −0.5 into −1.
  EXPECT_EQ(MousePoint(&outside, &view), QPointF(-1, 3));

  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setDirectory(QStringLiteral("/"));
  dialog.selectFile(QStringLiteral("/etc"));
  // A rejected dialog gives no URLs, whatever is selected.
  EXPECT_TRUE(OpenPanelUrl(&dialog, QDialog::Rejected).isEmpty());
  EXPECT_TRUE(OpenPanelUrls(&dialog, QDialog::Rejected).isEmpty());
  EXPECT_EQ(OpenPanelUrls(&dialog, QDialog::Accepted), dialog.selectedUrls());
  EXPECT_TRUE(OpenPanelUrl(nullptr, QDialog::Accepted).isEmpty());

  // Pending work of the event loop runs while the screen is brought up to date.
  bool ran = false;
  // A zero-delay timer only runs once the event loop processes events, so ran shows that
  // ForceScreenUpdate does.
  QTimer::singleShot(0, [&] { ran = true; });
  ForceScreenUpdate();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(IsOptionKeyDown());  // no key is held on the offscreen platform

  QString name;
  const QString code = PrimaryLanguage(&name);
  EXPECT_FALSE(code.contains(u'-'));
  // The code has no region part after a hyphen, and the name is filled exactly when a code is
  // found.
  EXPECT_EQ(code.isEmpty(), name.isEmpty());
}

}  // namespace
