/*
 * Tests selection handling on small documents built with RichTextBuilder. SelectCps normalises
 * ranges and resets pane state, list and bookmark knots widen a selection, and a caret takes its
 * character properties from nearby text. Selections are enumerated over plain ranges and table
 * columns, and the file also covers safe caret moves, up and down extension and picture
 * selections. On a laid-out paragraph it covers caret drawing and the drag drop mark. The fixtures
 * write QChar(0) and QChar(1) into the text as mark characters, attach knots at those cps, and
 * fill or calculate the pane's display-line cache wherever the invalidated rectangles that the
 * host records are compared.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <vector>

#include "richtext/ContinuousView.h"
#include "richtext/DisplayLines.h"
#include "richtext/FakeCorvaneHost.h"
#include "richtext/FontNames.h"
#include "richtext/Locator.h"
#include "richtext/Panes.h"
#include "richtext/RichTextBuilder.h"
#include "richtext/Selection.h"
#include "richtext/Tables.h"
#include "support/DynamicArrays.h"
#include "support/ThreadStorage.h"

namespace {

// In the fixtures' cp maps the body text starts at 14; the cps before it are hidden and a
// selection is moved past them.
constexpr uint32_t kBody = RichTextBuilder::kBodyStart;

// Answers every lock query with false. The plain host answers locked by default, which the
// locked-document test relies on.
class UnlockedHost : public FakeCorvaneHost {
 public:
  bool isDocumentLocked(CorvaneDoc*) override { return false; }
};

// "one two\n" 14-21, "three\n" 22-27 (bold), a list 28-31 holding "f\n"
// (29-30), "z\n" 32-33; the text limit is 34.
class SelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetThreadStorage()) AllocateThreadStorage(QString());
    // QChar(0) at 28 and QChar(1) at 31 become the list's begin and end marks once knotMarks
    // attaches the list knot to those two cps.
    builder.text(QStringLiteral("one two\nthree\n") + QChar(0) + "f\n" + QChar(1) + "z\n");
    doc = builder.doc();
    builder.knotMarks(kKnotList, {28, 31}, doc->normalListIndex);
    // Both property sets start from the same defaults and share size 48, so their indices differ
    // only by bold.
    Properties plain, bold;
    InitProperties(kCharProperties, &plain, nullptr);
    InitProperties(kCharProperties, &bold, nullptr);
    plain.body.charProps.size = 48;
    bold.body.charProps.size = 48;
    bold.body.charProps.bold = 1;
    const uint32_t plainIndex = IndexForProperties(doc, &plain);
    // The runs start at 14, 22 and 28, so only 22-27 is bold and the list text returns to plain.
    builder.charRun(kBody, plainIndex).charRun(22, IndexForProperties(doc, &bold)).charRun(28, plainIndex);
    // The host window is set before SetupPane; the invalidation test later clears it to show that
    // a document no window shows invalidates nothing.
    doc->hostWindow = &window;
    ASSERT_TRUE(SetupPane(doc, &view, 1, kNoCpValue));
    pane = CurrentPane(doc);
  }

  // Cached lines at 14, 22 and 28, 10 points tall, the sentinel at 34.
  void FillCache() {
    // The array is cleared with 34 as its sentinel cp before three lines are inserted; widths 100,
    // 101 and 102 let LineRect tell the lines apart in invalidation lists.
    ClearDynamicCPArray(pane->displayLines, 34);
    const uint32_t cps[] = {14, 22, 28};
    for (uint32_t i = 0; i < 3; ++i) {
      DisplayLine line;
      line.top = 10.0 * i;
      line.width = 100 + i;
      line.height = 10;
      ASSERT_TRUE(InsertInDynamicCPArray(pane->displayLines, i, cps[i], &line));
    }
  }
  // Must match line i as FillCache builds it: top 10*i, width 100+i, height 10; for example,
  // LineRect(1) is the rectangle at (0, 10) of size 101 x 10.
  static QRectF LineRect(uint32_t i) { return QRectF(0, 10.0 * i, 100 + i, 10); }

  UnlockedHost host;
  RichTextBuilder builder;
  CorvaneDoc* doc = nullptr;
  Pane* pane = nullptr;
  QObject window, view;
};

TEST_F(SelectionTest, SelectingTheWholeTextStopsBeforeAnExcludedFinalMark) {
  // Selecting from 0 puts the anchor at 14 because the cps before the body are hidden. With
  // kDocExcludesFinalMark set, the end stops at 33, leaving the final mark at 33-34 out.
  SelectCps(doc, 0, doc->textLimit, false);
  EXPECT_EQ(pane->anchor, 14);  // the chapter's marks are not shown
  EXPECT_EQ(pane->end, 34);
  EXPECT_EQ(pane->selectionFlags[kSelActiveEnd], kActiveEndUnset);

  doc->moreFlags[kDocExcludesFinalMark] = 1;
  SelectCps(doc, 0, doc->textLimit, false);
  EXPECT_EQ(pane->anchor, 14);
  EXPECT_EQ(pane->end, 33);
}

TEST_F(SelectionTest, NewSelectionsAreNormalisedAndResetTheirState) {
  // Granularity, column range and goal x start at values other than their defaults, so each case
  // checks that SelectCps resets them to character granularity, no column and a goal x of -1.
  pane->granularity = kGranularityWords;
  pane->firstColumn = 1;
  pane->columnLimit = 2;
  pane->goalX = 40;
  struct Case {
    uint32_t first, limit;
    int32_t anchor, end;
  } cases[] = {
      {18, 16, 16, 18},      // a reversed range
      {28, 28, 29, 29},      // a caret on the list's begin mark moves onto its text
      {5000, 6000, 33, 34},  // past the text: the last cp
      {16, 5000, 16, 34},
  };
  for (const Case& c : cases) {
    SelectCps(doc, c.first, c.limit, false);
    EXPECT_EQ(pane->anchor, c.anchor) << c.first;
    EXPECT_EQ(pane->end, c.end) << c.first;
    EXPECT_EQ(pane->granularity, kGranularityChars);
    EXPECT_EQ(pane->firstColumn, kNoCpValue);
    EXPECT_EQ(pane->goalX, -1.0f);
  }
}

// The list spans 28-31 with its text at 29-30. A range whose end reaches the end mark at 31 grows
// to end at 32, and starts at 28 only when it began inside the list. A range that stops at 30 is
// left as given.
TEST_F(SelectionTest, ARangeReachingOverAListsEdgeGrowsToTheWholeList) {
  SelectCps(doc, 29, 31, false);  // the list's text up to its end mark
  EXPECT_EQ(pane->anchor, 28);
  EXPECT_EQ(pane->end, 32);

  SelectCps(doc, 24, 31, false);  // from before the list up to its end mark
  EXPECT_EQ(pane->anchor, 24);
  EXPECT_EQ(pane->end, 32);

  SelectCps(doc, 24, 30, false);  // short of the list's last text cp
  EXPECT_EQ(pane->end, 30);

  SelectCps(doc, 29, 30, false);  // inside the list only
  EXPECT_EQ(pane->anchor, 29);
  EXPECT_EQ(pane->end, 30);
}

TEST_F(SelectionTest, ACaretTakesThePropertiesOfTheTextBeforeIt) {
  // At 24, well inside the bold paragraph, the caret is bold; at 29 it stays plain even though the
  // mark at 28 sits before it.
  SelectCps(doc, 22, 22, false);  // a paragraph's first cp: its own character
  EXPECT_EQ(pane->caretProps.bold, 1);
  SelectCps(doc, 21, 21, false);  // before the first paragraph's break
  EXPECT_EQ(pane->caretProps.bold, 0);
  SelectCps(doc, 24, 24, false);
  EXPECT_EQ(pane->caretProps.bold, 1);
  SelectCps(doc, 29, 29, false);  // the list's first text cp, not its mark
  EXPECT_EQ(pane->caretProps.bold, 0);
}

// Italic set on the caret survives a later SelectCps at 24 once a locked-answering host exists.
// Bold stays 0 although cp 24 is in the bold paragraph, so the caret properties were not
// recomputed.
TEST_F(SelectionTest, LockedDocumentsKeepTheirCaretProperties) {
  SelectCps(doc, 16, 16, false);
  CharProps props = pane->caretProps;
  props.italic = 1;
  SetCaretCharProps(doc, props);
  FakeCorvaneHost locked;  // the default answer: locked
  SelectCps(doc, 24, 24, false);
  EXPECT_EQ(pane->caretProps.italic, 1);
  EXPECT_EQ(pane->caretProps.bold, 0);
}

TEST_F(SelectionTest, APlainRangeIsWalkedOnce) {
  // With no range given, the walk yields the pane's selection 15..24 once and then reports no
  // more.
  SelectCps(doc, 15, 24, false);
  SelectionEnum walk;
  InitSelectionEnum(doc, nullptr, nullptr, true, &walk);
  ASSERT_TRUE(NextSelectionRange(&walk));
  EXPECT_EQ(walk.first, 15u);
  EXPECT_EQ(walk.limit, 24u);
  EXPECT_FALSE(NextSelectionRange(&walk));

  // A given range replaces the selection.
  const DocRange given{doc, 16, 18};
  InitSelectionEnum(doc, nullptr, &given, true, &walk);
  ASSERT_TRUE(NextSelectionRange(&walk));
  EXPECT_EQ(walk.first, 16u);
  EXPECT_EQ(walk.limit, 18u);
}

TEST_F(SelectionTest, ShowingARangeInvalidatesOnlyTheLinesItCovers) {
  // Selecting 15..24 touches the cached lines starting at 14 and 22, so exactly LineRect(0) and
  // LineRect(1) are invalidated.
  FillCache();
  SelectCps(doc, 15, 24, false);
  EXPECT_EQ(host.invalidations, (QList<QRectF>{LineRect(0), LineRect(1)}));

  // Moving one end marks only what changed.
  host.invalidations.clear();
  EXPECT_TRUE(ChangeTextSelection(doc, 30, 15, 15, 15));
  EXPECT_EQ(pane->anchor, 15);
  EXPECT_EQ(pane->end, 30);
  EXPECT_EQ(host.invalidations, (QList<QRectF>{LineRect(1), LineRect(2)}));

  // Back over the pivot: the selection turns round it.
  host.invalidations.clear();
  EXPECT_TRUE(ChangeTextSelection(doc, 14, 15, 15, 15));
  EXPECT_EQ(pane->anchor, 14);
  EXPECT_EQ(pane->end, 15);
  EXPECT_EQ(host.invalidations, (QList<QRectF>{LineRect(0), LineRect(1), LineRect(2), LineRect(0)}));

  // A document no window shows invalidates nothing.
  doc->hostWindow = nullptr;
  host.invalidations.clear();
  SelectCps(doc, 15, 24, false);
  EXPECT_TRUE(host.invalidations.isEmpty());
}

TEST_F(SelectionTest, SafeMovesLandWhereACaretMayStand) {
  // Each case gives a start cp, move flags and the cp a caret may stand on; with no paragraph
  // rule, for example, the list's begin mark at 28 moves to 29 forwards and to 27 backwards.
  struct Case {
    uint32_t cp, flags, expected;
    const char* what;
  } cases[] = {
      {21, 0, 22, "a paragraph's break moves on to the next paragraph"},
      {21, kSafeMoveNoParagraphRule, 21, "unless the rule is skipped"},
      {21, kSafeMoveBackward, 20, "backwards it moves back a cp"},
      {0, 0, 14, "the hidden chapter knot"},
      {28, kSafeMoveNoParagraphRule, 29, "the list's begin mark forwards"},
      {28, kSafeMoveBackward | kSafeMoveNoParagraphRule, 27, "and backwards"},
      {5000, kSafeMoveNoParagraphRule, 33, "past the text"},
      {29, kSafeMoveNoParagraphRule | kSafeMoveAfterChar, 30, "after the list's first character"},
      {34, kSafeMoveNoParagraphRule | kSafeMoveAfterChar, 34, "after the last character"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeMoveCp(doc, c.cp, kNoCpValue, c.flags), c.expected) << c.what;

  doc->moreFlags[kDocExcludesFinalMark] = 1;
  // With the final mark excluded, a move after the last character from 34 falls back to 33.
  EXPECT_EQ(SafeMoveCp(doc, 34, kNoCpValue, kSafeMoveAfterChar), 33u);
}

TEST_F(SelectionTest, ExtendingDownMovesTheEndAndUpTheAnchorSide) {
  FillCache();
  SelectCps(doc, 16, 18, false);
  // Extending down moves the end from 18 to 25 and keeps the anchor at 16, and the highlight is
  // shown afterwards.
  SelectDown(doc, pane, 25, false, true, true);
  EXPECT_EQ(pane->anchor, 16);
  EXPECT_EQ(pane->end, 25);
  EXPECT_EQ(pane->selectionFlags[kSelHighlightShown], 1);

  SelectCps(doc, 24, 26, false);
  SelectUp(doc, pane, 16, false, true, false);  // the anchor moves, the end stays
  EXPECT_EQ(pane->anchor, 16);
  EXPECT_EQ(pane->end, 26);

  // Without extend: a caret, keeping the goal x, at the line end when asked.
  pane->goalX = 42;
  // Without extend, the pane collapses to a caret at 30 that keeps goal x 42 and sets the line-end
  // flag. CpOnLine then reports 29, one cp back, while anchor receives 30.
  SelectDown(doc, pane, 30, true, false, true);
  EXPECT_EQ(pane->anchor, 30);
  EXPECT_EQ(pane->end, 30);
  EXPECT_EQ(pane->goalX, 42.0f);
  EXPECT_EQ(pane->selectionFlags[kSelCaretAtLineEnd], 1);
  uint32_t anchor = 0;
  EXPECT_EQ(CpOnLine(pane, &anchor), 29u);
  EXPECT_EQ(anchor, 30u);
}

TEST_F(SelectionTest, PictureSelectionsAreOneCpOnAPictureMark) {
  RichTextBuilder pictures;
  // The text "a", a mark and "b\n" puts the picture mark at 15. Its knot's word1 is set to 3 after
  // the lookup, and IsSelectionPicture returns that value only for a selection of exactly 15..16.
  pictures.text(QStringLiteral("a") + QChar(1) + "b\n");
  CorvaneDoc* other = pictures.doc();
  pictures.knot(15, kKnotPicture, kKinkSingle);
  KnotEntry found;
  uint32_t index = kNoCpValue;
  ASSERT_TRUE(KnotEntryAtCp(other, 15, &found, &index));
  static_cast<KnotEntry*>(DynamicCPArrayEntry(other->knots, index))->word1 = 3;
  Pane* otherPane = CurrentPane(other);
  otherPane->anchor = 15;
  otherPane->end = 16;
  uint32_t picture = 0;
  EXPECT_TRUE(IsSelectionPicture(other, &picture));
  EXPECT_EQ(picture, 3u);
  otherPane->end = 17;
  EXPECT_FALSE(IsSelectionPicture(other, nullptr));
  otherPane->anchor = 14;
  otherPane->end = 15;
  EXPECT_FALSE(IsSelectionPicture(other, nullptr));
}

// The knot covers 16-20 with marks at 16, 18 and 20, the name "r" at 17 and the text "x" at 19. An
// anchor inside widens the selection to 16..21, and a last selected cp (end minus one) inside
// pushes the end to 21. Ranges whose last cp lies before 16, or that start after the knot, stay
// unchanged.
TEST(SelectionBookmarks, AMouseSelectionGrowsOverABookmarkAtItsEdges) {
  if (!GetThreadStorage()) AllocateThreadStorage(QString());
  RichTextBuilder builder;
  // "ab", a bookmark 16-20 (its name "r", its text "x"), "yz\n".
  builder.text(QStringLiteral("ab") + QChar(0) + "r" + QChar(1) + "x" + QChar(1) + "yz\n")
      .knotMarks(kKnotBookmark, {16, 18, 20});
  Pane* pane = CurrentPane(builder.doc());
  struct Case {
    int32_t anchor, end, wantAnchor, wantEnd;
  } cases[] = {
      {19, 20, 16, 21},                    // the anchor inside: the whole knot
      {14, 18, 14, 21},                    // the last cp inside: out to the knot's end
      {14, 17, 14, 21}, {14, 16, 14, 16},  // ends before the knot
      {21, 23, 21, 23},                    // after it
      {15, 16, 15, 16},
  };
  for (const Case& c : cases) {
    pane->anchor = c.anchor;
    pane->end = c.end;
    FixBookmarkSelection(builder.doc(), pane, kKnotBookmark);
    EXPECT_EQ(pane->anchor, c.wantAnchor) << c.anchor << ".." << c.end;
    EXPECT_EQ(pane->end, c.wantEnd) << c.anchor << ".." << c.end;
  }
}

// The 3 x 3 table of cells "a" to "i" at the body's start: table 14-36,
// rows at 15, 22 and 29; "z\n" after it.
class ColumnSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetThreadStorage()) AllocateThreadStorage(QString());
    // The cps are: 14 the table mark, 15 the first row mark, then "a", "b" and "c" each followed
    // by a cell mark at 17, 19 and 21. Rows two and three start at 22 and 29 in the same way. The
    // extra QChar(1) at 36 comes before "z" at 37.
    QString text = QString(QChar(0)) + QChar(0) + "a" + QChar(1) + "b" + QChar(1) + "c" + QChar(1);
    text += QString(QChar(0)) + "d" + QChar(1) + "e" + QChar(1) + "f" + QChar(1);
    text += QString(QChar(0)) + "g" + QChar(1) + "h" + QChar(1) + "i" + QChar(1) + QChar(1) + "z\n";
    builder.text(text);
    doc = builder.doc();
    builder.oneCharacterTable(14, 3, 3, 50 * 12700);
    ClearTableCache(doc);
    pane = CurrentPane(doc);
  }

  void SelectColumns(uint32_t first, uint32_t limit) {
    // SelectCps resets granularity and columns, so the whole table 14..37 is selected first and
    // only then switched to cell granularity with the column range first..limit.
    SelectCps(doc, 14, 37, false);
    pane->granularity = kGranularityCells;
    pane->firstColumn = first;
    pane->columnLimit = limit;
  }

  // Collects the ranges the enumeration yields, stopping at 20 so a walk that never ends still
  // returns.
  std::vector<std::pair<uint32_t, uint32_t>> Walk(bool forward) {
    SelectionEnum walk;
    InitSelectionEnum(doc, nullptr, nullptr, forward, &walk);
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    while (NextSelectionRange(&walk) && ranges.size() < 20) ranges.emplace_back(walk.first, walk.limit);
    return ranges;
  }

  FakeCorvaneHost host;
  RichTextBuilder builder;
  CorvaneDoc* doc = nullptr;
  Pane* pane = nullptr;
};

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(ColumnSelectionTest, TwoColumnsOfThreeRowsAreSixCellsRowByRow) {
  SelectColumns(0, 2);
  // A cell's range ends before its cell mark, and a row's first cell starts at the row mark, or at
  // the table mark in the first row. Column 0 is therefore 14..17, 22..24 and 29..31, while column
  // 1 is 18..19, 25..26 and 32..33. Walking the other way yields the same ranges in reverse.
  EXPECT_EQ(Walk(true), (Ranges{{14, 17}, {18, 19}, {22, 24}, {25, 26}, {29, 31}, {32, 33}}));
  EXPECT_EQ(Walk(false), (Ranges{{32, 33}, {29, 31}, {25, 26}, {22, 24}, {18, 19}, {14, 17}}));

  SelectColumns(2, 3);
  EXPECT_EQ(Walk(true), (Ranges{{20, 21}, {27, 28}, {34, 35}}));
  // A column range past the row's cells yields only the cells there are.
  SelectColumns(1, 9);
  EXPECT_EQ(Walk(true), (Ranges{{18, 19}, {20, 21}, {25, 26}, {27, 28}, {32, 33}, {34, 35}}));
  SelectColumns(2, 2);
  // An empty column range, first equal to limit, yields no cells at all.
  EXPECT_TRUE(Walk(true).empty());
}

TEST_F(ColumnSelectionTest, CollapsingAColumnSelectionPlacesACaretAtAnEdgeColumn) {
  SelectColumns(1, 2);
  // With true and columns 1..2, the caret lands at 18, the start of "b" in the first row. With
  // false and columns 0..3 it lands at 37, the "z" after the table's last mark at 36.
  CollapseColumnSelection(doc, true);
  EXPECT_EQ(pane->anchor, 18);
  EXPECT_EQ(pane->end, 18);
  SelectColumns(0, 3);
  CollapseColumnSelection(doc, false);  // the limit is the column count: the table's end
  EXPECT_EQ(pane->anchor, 37);
}

// A paragraph wrapped over lines of the fake view, laid out and cached.
class LaidOutSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetThreadStorage()) AllocateThreadStorage(QString());
    builder.text(
        QStringLiteral("The quick brown fox jumps over the lazy dog and keeps on running through the "
                       "fields until the evening comes and the light fades over the hills.\n"));
    doc = builder.doc();
    builder.fontRun(kBody, QStringLiteral("DejaVu Sans"), 48);
    doc->hostWindow = &window;
    doc->fitToWindow = 1;
    doc->active = 1;
    ASSERT_TRUE(SetupPane(doc, &view, 1, kNoCpValue));
    pane = CurrentPane(doc);
    pane->paneFlags[3] = 1;  // the pane has a display
    uint32_t lines = 0;
    ASSERT_TRUE(CalculateLines(doc, pane, &lines));
    ASSERT_GE(lines, 2u);
    second = CpAtIndex(pane->displayLines, 1);
  }

  // Builds a fresh locator on the pane to get the rectangle holding cp. A failed lookup is
  // reported but still returns the empty rectangle.
  QRectF CellOf(uint32_t cp) {
    Locator locator;
    InitLocator(doc, pane, &locator);
    locator.cp = cp;
    QRectF cell;
    EXPECT_TRUE(GetRectContainingCp(&locator, &cell, false));
    return cell;
  }

  FakeCorvaneHost host;
  RichTextBuilder builder;
  CorvaneDoc* doc = nullptr;
  Pane* pane = nullptr;
  uint32_t second = 0;  // the second line's first cp
  QObject window, view;
};

TEST_F(LaidOutSelectionTest, ACaretAtALineEndStandsRightOfTheCharacterBeforeIt) {
  // With the line-end flag set, the caret for second is drawn at the right edge of the previous
  // cp's cell on the first line, and the single invalidated rectangle covers that point and starts
  // at that cell's top.
  SelectCps(doc, second, second, false);
  pane->selectionFlags[kSelCaretAtLineEnd] = 1;
  host.invalidations.clear();
  ToggleSel(doc);
  EXPECT_EQ(pane->selectionFlags[kSelHighlightShown], 1);
  const QRectF before = CellOf(second - 1);
  EXPECT_FLOAT_EQ(pane->caretX, float(before.right()));
  ASSERT_EQ(host.invalidations.size(), 1);
  EXPECT_TRUE(host.invalidations[0].contains(QPointF(pane->caretX, before.center().y())));
  EXPECT_DOUBLE_EQ(host.invalidations[0].top(), before.top());

  // Hidden, then shown at the next line's start.
  ToggleSel(doc);
  EXPECT_EQ(pane->selectionFlags[kSelHighlightShown], 0);
  pane->selectionFlags[kSelCaretAtLineEnd] = 0;
  ToggleSel(doc);
  const QRectF at = CellOf(second);
  EXPECT_GT(at.top(), before.top());
  // With the flag cleared, the caret moves to the next line, one unit left of the cell's left edge
  // but never left of the margin; for example, a left edge of 0 with a margin of 4 gives 4.
  EXPECT_FLOAT_EQ(pane->caretX, std::max(float(at.left()) - 1.0f, pane->margin));

  // An inactive document flips the flag and draws nothing.
  ToggleSel(doc);
  doc->active = 0;
  host.invalidations.clear();
  ToggleSel(doc);
  EXPECT_EQ(pane->selectionFlags[kSelHighlightShown], 1);
  EXPECT_TRUE(host.invalidations.isEmpty());
}

TEST_F(LaidOutSelectionTest, TheDropMarkFollowsThePointOutsideTheDraggedRange) {
  // Pointing one unit into the cell at second+5, outside the dragged range 14..24, places the drop
  // mark within one cp of it, and repeating the same point keeps the same mark. A point inside the
  // dragged range returns false and clears the mark to 0.
  const QRectF cell = CellOf(second + 5);
  const DocRange dragged{doc, kBody, kBody + 10};
  EXPECT_TRUE(ShowDragPosition(doc, pane, dragged, cell.left() + 1, cell.center().y()));
  const int32_t mark = pane->dragMarkCp;
  EXPECT_GE(mark, int32_t(second + 4));
  EXPECT_LE(mark, int32_t(second + 6));
  EXPECT_TRUE(ShowDragPosition(doc, pane, dragged, cell.left() + 1, cell.center().y()));
  EXPECT_EQ(pane->dragMarkCp, mark);

  const QRectF inside = CellOf(kBody + 5);
  EXPECT_FALSE(ShowDragPosition(doc, pane, dragged, inside.left() + 1, inside.center().y()));
  EXPECT_EQ(pane->dragMarkCp, 0);
}

}  // namespace
