/*
 * Checks table layout on a three-by-three table that Build makes fresh for each test, with
 * TableProps changed by the lambda each test passes in. Layout queries start from FetchTable,
 * which gives the table and row knots and their properties. ApproximateRowNumber then gives the
 * row's position and the row count, and GetCellRects and GetCellEdges turn these into rectangles.
 * Line tests call InitFormatLine on the fixture's LineFormat, then feed each line's endCp into the
 * next FormatLine call so the rows are visited in order. The last test clamps a record on its own,
 * with no document.
 */
#include "richtext/Tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ImageCompare.h"
#include "richtext/Borders.h"
#include "richtext/DrawLine.h"
#include "richtext/FontNames.h"
#include "richtext/LineFormat.h"
#include "richtext/Panes.h"
#include "richtext/PropertyRuns.h"
#include "richtext/RichTextBuilder.h"
#include "support/DynamicArrays.h"
#include "support/TextDrawing.h"
#include "support/ThreadStorage.h"

namespace {

// Table measures use kPt units per point: at the scale of 1.0 given to GetCellRects, a column of
// 100 * kPt becomes a cell 100 wide.
constexpr int64_t kPt = 12700;
constexpr uint32_t kBody = RichTextBuilder::kBodyStart;

// A 3 x 3 table at the body's start: table 14-36, rows 15-21 ("a" | "b" |
// "c"), 22-28 ("d" | "e" | "f") and 29-35 ("g" | "h" | "i"), then "z\n".
class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Storage is made only when the thread has none, so later tests on the same thread reuse it.
    if (!GetThreadStorage()) AllocateThreadStorage(QString());
  }
  // Frees what the last FormatLine left in lf; Build does the same before it replaces the
  // document.
  void TearDown() override { ReleaseLineFormat(&lf); }

  // cell1 replaces the first row's middle cell, and every mark after it moves by its length less
  // one: "b\nb" has three characters, so the second row starts at 24 instead of 22 and the table
  // ends at 38.
  void Build(const std::function<void(TableProps&)>& change, const QString& cell1 = QStringLiteral("b")) {
    ReleaseLineFormat(&lf);
    made = std::make_unique<RichTextBuilder>();
    doc = made->doc();
    // From kBody, 14: QChar(0) at 14 opens the table and at 15, 22 and 29 each row; QChar(1) ends
    // each cell, at 17, 19, 21 and on, and the second QChar(1) after "i", at 36, ends the table
    // before "z\n".
    QString text = QString(QChar(0)) + QChar(0) + "a" + QChar(1) + cell1 + QChar(1) + "c" + QChar(1);
    const uint32_t shift = uint32_t(cell1.size()) - 1;
    text += QString(QChar(0)) + "d" + QChar(1) + "e" + QChar(1) + "f" + QChar(1);
    text += QString(QChar(0)) + "g" + QChar(1) + "h" + QChar(1) + "i" + QChar(1) + QChar(1) + "z\n";
    made->text(text);
    Properties chars;
    InitProperties(kCharProperties, &chars, nullptr);
    chars.body.charProps.font = IndexOfFont(QStringLiteral("DejaVu Sans"));
    chars.body.charProps.size = 48;
    chars.body.charProps.color = kBlackKolor;
    made->charRun(kBody, IndexForProperties(doc, &chars));
    Properties table;
    InitProperties(kTableProperties, &table, nullptr);
    TableProps& t = table.body.table;
    t.cols = 3;
    t.columns[0] = 100 * kPt, t.columns[1] = 50 * kPt, t.columns[2] = 80 * kPt;
    // change runs after the defaults and widths are set, so a test can overwrite the columns too,
    // as the percentage test does.
    change(t);
    const uint32_t s = shift;
    // Each row gets its start then its three cell ends; 17 ends the first cell, which comes before
    // cell1, so it alone in the first row is not shifted.
    made->knotMarks(kKnotTable, {14, 36 + s}, IndexForProperties(doc, &table))
        .knotMarks(kKnotRow, {15, 17, 19 + s, 21 + s})
        .knotMarks(kKnotRow, {22 + s, 24 + s, 26 + s, 28 + s})
        .knotMarks(kKnotRow, {29 + s, 31 + s, 33 + s, 35 + s});
    ClearTableCache(doc);
  }

  // Row position and count come from a scan of the whole document, 0 to cpLimit; widths, when
  // given, receives each cell's width less its left and right padding.
  std::vector<QRectF> Cells(uint32_t cp, const QRectF& rowRect, std::vector<int64_t>* widths = nullptr) {
    KnotFormat table, row;
    TableProps props;
    EXPECT_TRUE(FetchTable(doc, cp, &table, &row, &props));
    uint32_t count = 0;
    const uint32_t position = ApproximateRowNumber(table, row, props, 0, doc->cpLimit, &count);
    std::vector<QRectF> cells;
    GetCellRects(1.0, rowRect, position, count, table, row, props, &cells, widths);
    return cells;
  }

  std::unique_ptr<RichTextBuilder> made;
  CorvaneDoc* doc = nullptr;
  LineFormat lf;
};

TEST_F(TablesTest, CellsOfAThreeByThreeTableMatchTheHandComputedLayout) {
  Build([](TableProps& t) {
    t.left = 10 * kPt;
    t.cleft = 4 * kPt, t.cright = 6 * kPt;
  });
  std::vector<int64_t> widths;
  const std::vector<QRectF> cells = Cells(23, QRectF(0, 50, 500, 30), &widths);
  ASSERT_EQ(cells.size(), 3u);
  // The first cell starts at the left indent of 10 and each next where the last ended: 10 + 100 =
  // 110, 110 + 50 = 160. Rectangles keep the full column widths; only widths lose the paddings,
  // 100 - 4 - 6 = 90.
  EXPECT_EQ(cells[0], QRectF(10, 50, 100, 30));
  EXPECT_EQ(cells[1], QRectF(110, 50, 50, 30));
  EXPECT_EQ(cells[2], QRectF(160, 50, 80, 30));
  EXPECT_EQ(widths, (std::vector<int64_t>{90 * kPt, 40 * kPt, 70 * kPt}));

  // Cell ranges: the first row's first cell starts at the table's mark.
  struct Case {
    // A column of -1 asks for the column cp lies in; any other picks that column of cp's row, and
    // 3, past the last of three, gives -1 with a range of 0 to 0. Ranges start after the previous
    // cell's end mark, or at the row mark, 22 for "d".
    uint32_t cp;
    int32_t column, expectedColumn;
    uint32_t first, limit;
  } cases[] = {{16, -1, 0, 14, 17}, {18, -1, 1, 18, 19}, {20, -1, 2, 20, 21}, {23, -1, 0, 22, 24},
               {25, -1, 1, 25, 26}, {30, 2, 2, 34, 35}, {30, 3, -1, 0, 0}};
  for (const Case& c : cases) {
    KnotFormat table, row;
    ASSERT_TRUE(FetchTable(doc, c.cp, &table, &row, nullptr));
    DocRange range;
    EXPECT_EQ(IndexAndRangeForCell(table, row, c.cp, c.column, &range), c.expectedColumn) << c.cp;
    EXPECT_EQ(range.first, c.first) << c.cp;
    EXPECT_EQ(range.limit, c.limit) << c.cp;
  }
  KnotFormat table, row;
  ASSERT_TRUE(FetchTable(doc, 14, &table, &row, nullptr));
  EXPECT_EQ(row.start, 15u);
  // TableRowCount returns the three rows and, given 1, moves row to the second row, which starts
  // at 22.
  EXPECT_EQ(TableRowCount(table, 1, &row), 3u);
  EXPECT_EQ(row.start, 22u);
  // 240 is the 10-point indent plus the 230 of the three columns.
  EXPECT_FLOAT_EQ(FullTableWidth(doc, 23), 240.0f);
}

TEST_F(TablesTest, PercentageWidthsFillTheRowTheLastColumnTakingTheRest) {
  Build([](TableProps& t) {
    t.autofit = 1;
    t.left = 10 * kPt, t.right = 20 * kPt;
    // 116 % in the record: the reader's clamp keeps the sum at 100 %.
    t.columns[0] = 33 * kPt, t.columns[1] = 33 * kPt, t.columns[2] = 50 * kPt;
  });
  for (double width : {400.0, 333.3, 97.0}) {
    const std::vector<QRectF> cells = Cells(23, QRectF(0, 0, width, 20));
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_DOUBLE_EQ(cells[0].left(), 10.0);
    EXPECT_NEAR(cells[2].right(), width - 20, 1e-9);
    // With autofit the row's width less the indents, 10 + 20, is shared by percentage: for 400,
    // each of the first two gets 370 * 0.33 = 122.1 and the last the 34 % left, 125.8, ending at
    // 380.
    EXPECT_NEAR(cells[0].width(), (width - 30) * 0.33, 1e-9);
    EXPECT_NEAR(cells[2].width(), (width - 30) * 0.34, 1e-9);
  }
}

TEST_F(TablesTest, CellEdgesTakeInTheBordersAndMeetBetweenCells) {
  for (const uint32_t kind : {kEdgeNone, kEdgeBox, kEdgeBoxBetween, kEdgeLeftRight, kEdgeRow1Columns}) {
    SCOPED_TRACE(kind);
    Build([&](TableProps& t) {
      t.left = 10 * kPt, t.right = 20 * kPt;
      t.border.btype = kind;
      t.border.bwidth = 3 * kPt;
      t.border.color = kBlackKolor;
    });
    KnotFormat table, row;
    TableProps props;
    ASSERT_TRUE(FetchTable(doc, 23, &table, &row, &props));
    uint32_t count = 0;
    const uint32_t position = ApproximateRowNumber(table, row, props, 0, doc->cpLimit, &count);
    std::vector<QRectF> cells;
    GetCellRects(1.0, QRectF(0, 0, 500, 20), position, count, table, row, props, &cells, nullptr);
    std::vector<CellEdges> edges;
    // GetCellEdges widens each cell to where its borders are drawn, and the checks below have
    // neighbours meet whatever the kind. With kEdgeBox the first edge lies the 3-point border
    // width left of its cell, with kEdgeBoxBetween the second does, and with kEdgeNone the second
    // edge is the cell's own left.
    GetCellEdges(props, position, count, cells, &edges);
    ASSERT_EQ(edges.size(), 3u);
    // The table starts at its indent and spans its full width.
    EXPECT_DOUBLE_EQ(edges.front().left, 10.0);
    EXPECT_NEAR(edges.back().right, FullTableWidth(doc, 23) - 20.0, 1e-4);
    for (size_t i = 0; i < edges.size(); ++i) {
      EXPECT_LE(edges[i].left, cells[i].left());
      EXPECT_GE(edges[i].right, cells[i].right());
      if (i + 1 < edges.size()) EXPECT_DOUBLE_EQ(edges[i].right, edges[i + 1].left);
    }
    if (kind == kEdgeNone) EXPECT_DOUBLE_EQ(edges[1].left, cells[1].left());
    if (kind == kEdgeBox) EXPECT_DOUBLE_EQ(edges.front().left, cells.front().left() - 3);
    if (kind == kEdgeBoxBetween) EXPECT_DOUBLE_EQ(edges[1].left, cells[1].left() - 3);
  }
}

TEST_F(TablesTest, WidthToFitTableIsTheChaptersFirstColumnLessTheIndents) {
  Build([](TableProps& t) { t.left = 10 * kPt, t.right = 20 * kPt; });
  doc->pageWidth = 612;
  // The page width in kPt units less two margins of 914400 units each.
  const int64_t text = 612 * kPt - 2 * 914400;  // the page less its default margins
  KnotEntry chapterEntry;
  uint32_t chapterKink = 0;
  // The first chapter mark's kink is found once; each case then sets new chapter properties on it,
  // so only that case's settings apply.
  ASSERT_TRUE(KnotEntryAtCp(doc, CpAtIndex(doc->chapterMarks, 0), &chapterEntry, &chapterKink));
  struct Case {
    const char* name;
    uint8_t cols;
    uint8_t custom;
    int64_t expected;
  } cases[] = {
      {"one column", 1, 0, text - 30 * kPt},
      {"two columns share the text width less the gap", 2, 0, (text - 12 * kPt) / 2 - 30 * kPt},
      {"a custom first column", 2, 1, 200 * kPt - 30 * kPt},
  };
  for (const Case& c : cases) {
    Properties chapter;
    InitProperties(kChapterProperties, &chapter, nullptr);
    chapter.body.chapter.cols = c.cols;
    chapter.body.chapter.between = 12 * kPt;
    chapter.body.chapter.custom = c.custom;
    chapter.body.chapter.columns[0] = 200 * kPt;
    SetPropsOnKink(doc, chapterKink, IndexForProperties(doc, &chapter));
    TableProps props;
    ASSERT_TRUE(FetchTable(doc, 23, nullptr, nullptr, &props));
    // Each expected width is the chapter's first column less both indents, 10 + 20: the whole text
    // width with one column, half of it less the 12-point gap with two, and the custom 200 points
    // when custom is set.
    EXPECT_EQ(WidthToFitTable(doc, 23, props), c.expected) << c.name;
  }
}

TEST_F(TablesTest, RightAlignedTableMeetsTheRightIndent) {
  Build([](TableProps& t) {
    t.align = 3;
    t.right = 15 * kPt;
  });
  const std::vector<QRectF> cells = Cells(30, QRectF(5, 0, 500, 20));
  ASSERT_EQ(cells.size(), 3u);
  // The row rect spans 5 to 505, so the last cell ends at 505 - 15 = 490 and the first begins the
  // 230 of the columns further left, at 260.
  EXPECT_DOUBLE_EQ(cells[2].right(), 5 + 500 - 15.0);
  EXPECT_DOUBLE_EQ(cells[0].left(), 5 + 500 - 15.0 - 230);
}

TEST_F(TablesTest, RowLineIsItsTallestCellPlusPaddings) {
  Build(
      [](TableProps& t) {
        t.before = 2 * kPt, t.after = 3 * kPt;
      },
      QStringLiteral("b\nb"));
  // A cell's text formatted alone from 18, the start of "b\nb", measures one line of it; the line
  // stops at 20, after the "\n".
  ASSERT_TRUE(InitFormatLine(doc, CurrentPane(doc), &lf, kLineInTableCell));
  FormatLine(18, 40 * kPt, &lf);
  const float oneLine = lf.lineHeight;
  ASSERT_GT(oneLine, 0);
  EXPECT_EQ(lf.endCp, 20u);  // the cell's paragraph break

  ASSERT_TRUE(InitFormatLine(doc, CurrentPane(doc), &lf, 0));
  // Formatted from the table mark, a whole row is one line of kind 3, as every row line is in
  // these tests; it records the row start 15 and ends at 24, the second row's start, and its
  // height is two cell lines plus before 2 and after 3, rounded up.
  FormatLine(14, 500 * kPt, &lf);
  EXPECT_EQ(lf.lineKind, 3u);
  EXPECT_EQ(lf.tableCp, 15u);
  EXPECT_EQ(lf.endCp, 24u);
  EXPECT_FLOAT_EQ(lf.lineHeight, std::ceil(2 * oneLine + 5));
  FormatLine(lf.endCp, 500 * kPt, &lf);
  EXPECT_EQ(lf.lineKind, 3u);
  EXPECT_FLOAT_EQ(lf.lineHeight, std::ceil(oneLine + 5));
  FormatLine(lf.endCp, 500 * kPt, &lf);
  EXPECT_EQ(lf.endCp, 39u);  // the last row takes the table's closing mark
  FormatLine(lf.endCp, 500 * kPt, &lf);
  // After the table, "z\n" is an ordinary line of kind 0.
  EXPECT_EQ(lf.lineKind, 0u);
}

TEST_F(TablesTest, NegativeMinimumHeightIsExactWhateverTheCellsHold) {
  for (const QString& cell : {QStringLiteral("b"), QStringLiteral("b\nb\nb\nb\nb\nb\nb\nb")}) {
    Build([](TableProps& t) { t.height = -40 * kPt, t.before = 5 * kPt; }, cell);
    ASSERT_TRUE(InitFormatLine(doc, CurrentPane(doc), &lf, 0));
    FormatLine(15, 500 * kPt, &lf);
    EXPECT_EQ(lf.lineKind, 3u);
    // The row is 40 high both with one line and with eight lines in a cell, and the before padding
    // of 5 adds nothing.
    EXPECT_FLOAT_EQ(lf.lineHeight, 40.0f);
  }
}

TEST_F(TablesTest, StripesAndTitleRowShowWhereExpected) {
  for (bool titleRow : {true, false}) {
    Build([&](TableProps& t) {
      t.stripe = 1;
      t.stripecolor = MakeKolor(0, 200, 0);
      t.titlerow = titleRow ? 1 : 0;
    });
    ASSERT_TRUE(InitFormatLine(doc, CurrentPane(doc), &lf, 0));
    std::vector<double> tops;
    const QImage image = RenderInContext(QSize(300, 200), [&](QPainter&) {
      double y = 0;
      uint32_t cp = 14;
      // Each row line is formatted and drawn under the last, and the vertical middle of each is
      // kept in tops for the pixel checks.
      for (int i = 0; i < 3; ++i) {
        FormatLine(cp, 300 * kPt, &lf);
        ASSERT_EQ(lf.lineKind, 3u);
        DrawFormattedLine(&lf, 0, g_nilKolor, nullptr, QRectF(0, y, 300, lf.lineHeight), QRectF(0, 0, 300, 200));
        tops.push_back(y + lf.lineHeight / 2);
        y += lf.lineHeight;
        cp = lf.endCp;
      }
    });
    ASSERT_EQ(tops.size(), 3u);
    const QColor green(0, 200, 0);
    auto at = [&](int row) { return image.pixel(95, int(tops[row])); };  // the first cell, right of its text
    // With a title row the first row is drawn as a header, neither white nor green, and the
    // stripes count from the next: the second row is white, the third green. Without one, only the
    // second row is green.
    if (titleRow) {
      EXPECT_FALSE(ColorNear(at(0), Qt::white, 2));  // a column header
      EXPECT_FALSE(ColorNear(at(0), green, 2));
      EXPECT_TRUE(ColorNear(at(1), Qt::white, 2));
      EXPECT_TRUE(ColorNear(at(2), green, 2));
    } else {
      EXPECT_TRUE(ColorNear(at(0), Qt::white, 2));
      EXPECT_TRUE(ColorNear(at(1), green, 2));
      EXPECT_TRUE(ColorNear(at(2), Qt::white, 2));
    }
    // Each cell's text is drawn inside its cell.
    EXPECT_GT(InkCount(image, QRect(0, 0, 100, int(tops[2] * 2)), Qt::white, 60), 0);
    // tops[0] * 2 is the first row's height, so this looks for ink of the second column, x 100 to
    // 150, in the first row alone.
    EXPECT_GT(InkCount(image, QRect(100, 0, 50, int(tops[0] * 2)), Qt::white, 60), 0);
  }
}

TEST_F(TablesTest, TableRecordsFromFilesAreClamped) {
  TableProps props;
  props.cols = 200;
  props.autofit = 1;
  for (int i = 0; i < 25; ++i) props.columns[i] = 30 * kPt;
  props.height = -int64_t(1) << 60;
  // The 200 columns are cut to 25, their widths brought to a sum of kFullPercentage and the huge
  // negative height held at -kMaxTableRowHeight; only the sum is checked, not how it is shared.
  SanitizeTableProps(&props);
  EXPECT_EQ(props.cols, 25);
  int64_t sum = 0;
  for (int64_t width : props.columns) sum += width;
  EXPECT_EQ(sum, kFullPercentage);
  EXPECT_EQ(props.height, -kMaxTableRowHeight);
}

}  // namespace
