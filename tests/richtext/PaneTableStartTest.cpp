#include <gtest/gtest.h>

#include <QObject>
#include <QPainter>
#include <memory>
#include <vector>

#include "ImageCompare.h"
#include "richtext/ContinuousView.h"
#include "richtext/DisplayLines.h"
#include "richtext/FakeCorvaneHost.h"
#include "richtext/FontNames.h"
#include "richtext/Locator.h"
#include "richtext/Panes.h"
#include "richtext/PropertyRuns.h"
#include "richtext/RichTextBuilder.h"
#include "richtext/Tables.h"
#include "support/DynamicArrays.h"
#include "support/ThreadStorage.h"

namespace {

constexpr uint32_t kBody = RichTextBuilder::kBodyStart;
constexpr int64_t kPt = 12700;

struct CachedLine {
  uint32_t cp, kind;
  double top, height;
  bool operator==(const CachedLine&) const = default;
};

// A pane whose range starts with a table: the body (from 14) is a 3 x 3
// table, or, with `lead`, the same table after a paragraph "t\n", which
// moves every cp by 2. Table 14-36; rows 15-21 ("a" | "b" | "c"), 22-28
// ("d" | "e" | "f"), 29-35 ("g" | "h" | "i"); then "z\n". With `emptyFirst`
// the first row's cells are empty (rows 15-18, 19-25, 26-32; table end 33).
class PaneTableStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetThreadStorage()) AllocateThreadStorage(QString());
  }

  void Build(bool lead, bool emptyFirst = false) {
    made = std::make_unique<RichTextBuilder>();
    doc = made->doc();
    shift = lead ? 2 : 0;
    const QString a = emptyFirst ? QString() : QStringLiteral("a");
    const QString b = emptyFirst ? QString() : QStringLiteral("b");
    const QString c = emptyFirst ? QString() : QStringLiteral("c");
    QString text = lead ? QStringLiteral("t\n") : QString();
    text += QString(QChar(0)) + QChar(0) + a + QChar(1) + b + QChar(1) + c + QChar(1);
    text += QString(QChar(0)) + "d" + QChar(1) + "e" + QChar(1) + "f" + QChar(1);
    text += QString(QChar(0)) + "g" + QChar(1) + "h" + QChar(1) + "i" + QChar(1) + QChar(1) + "z\n";
    made->text(text);
    made->fontRun(kBody, QStringLiteral("DejaVu Sans"), 48);
    Properties table;
    InitProperties(kTableProperties, &table, nullptr);
    TableProps& t = table.body.table;
    t.cols = 3;
    t.columns[0] = 100 * kPt, t.columns[1] = 50 * kPt, t.columns[2] = 80 * kPt;
    t.cleft = 4 * kPt, t.cright = 4 * kPt;
    const uint32_t s = shift, e = emptyFirst ? 3 : 0;
    made->knotMarks(kKnotTable, {14 + s, 36 + s - e}, IndexForProperties(doc, &table))
        .knotMarks(kKnotRow, {15 + s, 17 + s - 1 * (e > 0), 19 + s - 2 * (e > 0), 21 + s - e})
        .knotMarks(kKnotRow, {22 + s - e, 24 + s - e, 26 + s - e, 28 + s - e})
        .knotMarks(kKnotRow, {29 + s - e, 31 + s - e, 33 + s - e, 35 + s - e});
    ClearTableCache(doc);
    doc->hostWindow = &window;
    doc->fitToWindow = 1;
    ASSERT_TRUE(SetupPane(doc, &view, 1, kNoCpValue));
    pane = CurrentPane(doc);
    pane->paneFlags[3] = 1;  // hasDisplay
  }

  std::vector<CachedLine> Cache() const {
    std::vector<CachedLine> lines;
    for (uint32_t i = 0; i < SizeOfDynamicCPArray(pane->displayLines); ++i) {
      const DisplayLine* line = DisplayLineAtIndex(pane->displayLines, i);
      lines.push_back({CpAtIndex(pane->displayLines, i), line->kind, line->top, line->height});
    }
    return lines;
  }

  QImage DrawAll() {
    return RenderInContext(host.viewRect.size().toSize(), [&](QPainter&) { DrawDraftView(doc, pane, host.viewRect); });
  }

  FakeCorvaneHost host;
  QObject window, view;
  std::unique_ptr<RichTextBuilder> made;
  CorvaneDoc* doc = nullptr;
  Pane* pane = nullptr;
  uint32_t shift = 0;
};

TEST_F(PaneTableStartTest, FirstLineIsTheTablesFirstRow) {
  for (bool emptyFirst : {false, true}) {
    Build(false, emptyFirst);
    const uint32_t second = emptyFirst ? 19 : 22, tableEnd = emptyFirst ? 33 : 36;
    // The caret goes into the first cell; the first line is the first row,
    // from the table's begin mark.
    EXPECT_EQ(uint32_t(pane->firstCp), kBody) << emptyFirst;
    EXPECT_GE(uint32_t(pane->anchor), kBody + 2) << emptyFirst;
    ASSERT_TRUE(CalculateLines(doc, pane, nullptr));
    const std::vector<CachedLine> lines = Cache();
    ASSERT_GE(lines.size(), 4u) << emptyFirst;
    EXPECT_EQ(lines[0].cp, kBody) << emptyFirst;
    for (uint32_t row = 0; row < 3; ++row) EXPECT_EQ(lines[row].kind, 3u) << row << " " << emptyFirst;
    EXPECT_EQ(lines[1].cp, second) << emptyFirst;
    EXPECT_EQ(lines[3].cp, tableEnd + 1) << emptyFirst;  // "z"
    EXPECT_EQ(lines[3].kind, 0u) << emptyFirst;
    EXPECT_EQ(DraftLineStart(doc, pane, kBody, kLineStartCp), kBody) << emptyFirst;
    if (!emptyFirst) EXPECT_EQ(DraftLineStart(doc, pane, kBody + 2, kLineStartCp), kBody);

    // Drawing afresh, and after the display was discarded, keeps the row.
    ClearDynamicCPArray(pane->displayLines, doc->textLimit);
    DrawAll();
    EXPECT_EQ(Cache(), lines) << emptyFirst;
    TrashDraft(doc, pane, true);
    EXPECT_EQ(uint32_t(pane->firstCp), kBody) << emptyFirst;
    DrawAll();
    EXPECT_EQ(Cache(), lines) << emptyFirst;
    // Scrolling down a line and back up returns to the first row.
    ScrollVertDraft(doc, pane, 1, kScrollByLine);
    EXPECT_EQ(uint32_t(pane->firstCp), second) << emptyFirst;
    ScrollVertDraft(doc, pane, 0, kScrollByLine);
    EXPECT_EQ(uint32_t(pane->firstCp), kBody) << emptyFirst;
  }
}

// The same table with a paragraph before it and without: the rows are laid
// out, measured, drawn and hit alike, only lower by the paragraph's line.
TEST_F(PaneTableStartTest, TableAtTheTopIsLaidOutAsBelowAParagraph) {
  Build(true);
  ASSERT_TRUE(CalculateLines(doc, pane, nullptr));
  const std::vector<CachedLine> lower = Cache();
  const double leadHeight = lower.at(0).height;
  const double leadTotal = DocumentTotalHeight(doc, pane);
  const QImage lowerImage = DrawAll();

  Build(false);
  ASSERT_TRUE(CalculateLines(doc, pane, nullptr));
  const std::vector<CachedLine> top = Cache();
  ASSERT_EQ(top.size() + 1, lower.size());
  for (size_t i = 0; i < top.size(); ++i) {
    EXPECT_EQ(top[i].cp + 2, lower[i + 1].cp) << i;
    EXPECT_EQ(top[i].kind, lower[i + 1].kind) << i;
    EXPECT_DOUBLE_EQ(top[i].height, lower[i + 1].height) << i;
    EXPECT_DOUBLE_EQ(top[i].top + leadHeight, lower[i + 1].top) << i;
  }
  EXPECT_DOUBLE_EQ(DocumentTotalHeight(doc, pane) + leadHeight, leadTotal);

  // Drawing: the rows look the same, moved up by the paragraph's line.
  const QImage topImage = DrawAll();
  const int cut = int(leadHeight);
  const QRect rows(0, 0, topImage.width(), int(top[2].top + top[2].height));
  EXPECT_TRUE(ImagesMatch(topImage.copy(rows), lowerImage.copy(rows.translated(0, cut)), 0,
                          QStringLiteral("pane-table-start")));
  EXPECT_GT(InkCount(topImage, rows, Qt::white, 60), 0);

  // Hit tests: a point in each cell of the first row gives that cell's cp.
  ASSERT_TRUE(CalculateLines(doc, pane, nullptr));
  const CachedLine& row = top[0];
  const DisplayLine* line = DisplayLineAtIndex(pane->displayLines, 0);
  const double xs[] = {line->left + 50, line->left + 125, line->left + 190};
  const uint32_t cellCps[][2] = {{kBody + 2, kBody + 3}, {kBody + 4, kBody + 5}, {kBody + 6, kBody + 7}};
  for (int cell = 0; cell < 3; ++cell) {
    Locator locator;
    InitLocator(doc, pane, &locator);
    LocatePointInDoc(&locator, kLocateClick, xs[cell], row.top + row.height / 2);
    EXPECT_EQ(locator.lineIndex, 0u) << cell;
    EXPECT_GE(locator.cp, cellCps[cell][0]) << cell;
    EXPECT_LE(locator.cp, cellCps[cell][1]) << cell;
  }
}

}  // namespace
