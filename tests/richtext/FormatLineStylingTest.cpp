// How a line shows the style of its runs: relative sizes, highlighted,
// hidden and override-coloured text, dark colours around the selection, and
// the knot a line inside hidden structure jumps out of.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTextLayout>

#include "richtext/FontNames.h"
#include "richtext/Knots.h"
#include "richtext/LineFormat.h"
#include "richtext/Panes.h"
#include "richtext/PlainStyle.h"
#include "richtext/PropertyRuns.h"
#include "richtext/RichTextBuilder.h"
#include "richtext/Styles.h"
#include "support/DynamicArrays.h"
#include "support/Kolor.h"
#include "support/TextDrawing.h"
#include "support/ThreadStorage.h"

namespace {

constexpr int64_t kPt = 12700;
constexpr uint32_t kBody = RichTextBuilder::kBodyStart;
constexpr Kolor kLinkRed = 0x64D92B27;

class FormatLineStylingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetThreadStorage()) AllocateThreadStorage(QString());
  }
  void TearDown() override { ReleaseLineFormat(&lf); }

  // The body text in DejaVu Sans 12 (the builder adds the closing mark).
  void Build(const QString& text) {
    ReleaseLineFormat(&lf);
    made = std::make_unique<RichTextBuilder>();
    doc = made->doc();
    made->text(text);
    made->charRun(kBody, CharIndex(PlainStyle()));
  }

  uint32_t CharIndex(const CharProps& props) {
    Properties record;
    InitProperties(kCharProperties, &record, nullptr);
    record.body.charProps = props;
    return IndexForProperties(doc, &record);
  }

  // Text from cp on in the style, then the plain style again at `until`.
  void Styled(uint32_t cp, uint32_t until, const CharProps& props) {
    made->charRun(cp, CharIndex(props));
    made->charRun(until, CharIndex(PlainStyle()));
  }

  // Sets the record up; the caller may change its settings before Format.
  void Init(uint32_t flags = kLineKeepRuns) { ASSERT_TRUE(InitFormatLine(doc, CurrentPane(doc), &lf, flags)); }
  void Format(uint32_t cp, double width) { FormatLine(cp, int64_t(width * kPt), &lf); }

  QString TypesetText() const {
    QString text;
    for (const LineRun& run : lf.runs) {
      if (run.head().kind == kRunText) text += LineSegmentTypesetText(&run.segment);
    }
    return text;
  }

  std::vector<const LineRun*> RunsOf(uint32_t kind) const {
    std::vector<const LineRun*> found;
    for (const LineRun& run : lf.runs) {
      if (run.head().kind == kind) found.push_back(&run);
    }
    return found;
  }

  // The colour the typeset text of the cp is drawn in; invalid when no
  // segment shows the cp.
  QColor ForegroundOfCp(uint32_t cp) const {
    for (const LineRun* run : RunsOf(kRunText)) {
      const LineSegment& segment = run->segment;
      for (uint32_t i = 0; i < SizeOfDynamicArray(segment.offsetMap); ++i) {
        SegmentPiece piece;
        FetchDynamicArrayEntry(segment.offsetMap, i, &piece);
        if (piece.firstCp < 0 || cp < uint32_t(piece.firstCp) || cp >= uint32_t(piece.endCp)) continue;
        const int index = int(piece.offset + (cp - uint32_t(piece.firstCp)));
        if (!segment.line) return {};
        for (const QTextLayout::FormatRange& range : segment.line->formats()) {
          if (index >= range.start && index < range.start + range.length) return range.format.foreground().color();
        }
      }
    }
    return {};
  }

  std::unique_ptr<RichTextBuilder> made;
  CorvaneDoc* doc = nullptr;
  LineFormat lf;
};

TEST_F(FormatLineStylingTest, RelativeSizesStepFromTheParagraphStyle) {
  Properties record, chars;
  struct Case {
    int16_t relsize;
    uint32_t caps;
    double points;  // the size the text is laid out in
  };
  // The ladder around 12 points: one step up is 14, one down 10; small
  // capitals take three quarters of the stepped size.
  const Case cases[] = {{0, 0, 9}, {1, 0, 14}, {-1, 0, 10}, {2, 0, double(StepOffsetFontSize(12, 2))}, {1, 3, 10.5}};
  for (const Case& c : cases) {
    Build(QStringLiteral("Hamburg Hamburg\n"));
    ASSERT_TRUE(GetStyleProps(doc, 0, kParaProperties, &record, &chars));
    ASSERT_EQ(chars.body.charProps.size, 48) << "the paragraph style is 12 points";
    CharProps sized = PlainStyle(9);  // the run's own size only counts without a relative size
    sized.relsize = c.relsize;
    sized.caps = c.caps;
    Styled(kBody + 8, kBody + 15, sized);
    Init();
    Format(kBody, 500);
    const QString shown = c.caps == 3 ? QStringLiteral("HAMBURG") : QStringLiteral("Hamburg");
    EXPECT_NEAR(LineXFromCpCore(&lf, kBody + 15, nullptr) - LineXFromCpCore(&lf, kBody + 8, nullptr),
                PlainTextWidth(shown, c.points), 0.02)
        << "relsize " << c.relsize << " caps " << c.caps;
    // The plain text before it keeps the style's 12 points.
    EXPECT_NEAR(LineXFromCpCore(&lf, kBody + 8, nullptr), PlainTextWidth(QStringLiteral("Hamburg ")), 0.02);
  }
}

// A bold run wrapped after a blank, in a segment that goes on in plain
// text after it: a selection or found text starting inside the run's part
// on the first line is lit from its own first glyph, not from the run's
// start, and the second line lights the rest from its start.
TEST_F(FormatLineStylingTest, HighlightsInsideAWrappedRunStartAtTheirGlyph) {
  //                    14-17 "Use ", 18-30 "Paint > Swap ", 31-36 "Colors", 37 on " to trade them"
  Build(QStringLiteral("Use Paint > Swap Colors to trade them\n"));
  CharProps bold = PlainStyle();
  bold.bold = 1;
  Styled(kBody + 4, kBody + 23, bold);
  const QFontMetricsF boldMetrics(FontForProperties(bold), TextReferenceDevice());
  const double swapX =
      PlainTextWidth(QStringLiteral("Use ")) + boldMetrics.horizontalAdvance(QStringLiteral("Paint > "));
  // Room for "Swap" but not for "Colors".
  const double width =
      PlainTextWidth(QStringLiteral("Use ")) + boldMetrics.horizontalAdvance(QStringLiteral("Paint > Swap")) + 2;
  Pane* pane = CurrentPane(doc);
  pane->anchor = int32_t(kBody + 12);  // "Swap Colors"
  pane->end = int32_t(kBody + 23);
  Init();
  Format(kBody, width);
  ASSERT_EQ(lf.endCp, kBody + 17) << "the line breaks before \"Colors\"";
  const std::vector<const LineRun*> selection = RunsOf(kRunSelection);
  ASSERT_EQ(selection.size(), 1u);
  EXPECT_NEAR(selection[0]->head().x, swapX, 0.1);
  EXPECT_NEAR(LineXFromCpCore(&lf, kBody + 13, nullptr), swapX + boldMetrics.horizontalAdvance(QStringLiteral("S")),
              0.1);
  Init();
  Format(kBody + 17, width);
  const std::vector<const LineRun*> rest = RunsOf(kRunSelection);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_NEAR(rest[0]->head().x, 0, 0.01);
  EXPECT_NEAR(rest[0]->head().width, boldMetrics.horizontalAdvance(QStringLiteral("Colors")), 0.1);
}

TEST_F(FormatLineStylingTest, HighlightsAndBackgroundsFillTheirRuns) {
  //                         14-19 20 21-25 26 27-31 32 33-36 37
  Build(QStringLiteral("marked plain backs both\n"));
  CharProps highlighted = PlainStyle();
  highlighted.highlight = 1;
  Styled(kBody, kBody + 6, highlighted);
  CharProps backed = PlainStyle();
  backed.back = MakeKolor(0, 200, 0);
  Styled(kBody + 13, kBody + 18, backed);
  CharProps both = highlighted;
  both.back = MakeKolor(0, 200, 0);
  Styled(kBody + 19, kBody + 23, both);
  Init();
  Format(kBody, 500);
  struct Expected {
    int32_t first, end;
    Kolor fill, frame;
    double x, width;
  };
  const Expected expected[] = {
      {int32_t(kBody), int32_t(kBody + 6), 0x64F6EDE5, 0x64E7C5AD, 0, PlainTextWidth("marked")},
      {int32_t(kBody + 13), int32_t(kBody + 18), MakeKolor(0, 200, 0), g_nilKolor, PlainTextWidth("marked plain "),
       PlainTextWidth("backs")},
      // The highlight flag wins over a background colour.
      {int32_t(kBody + 19), int32_t(kBody + 23), 0x64F6EDE5, 0x64E7C5AD, PlainTextWidth("marked plain backs "),
       PlainTextWidth("both")},
  };
  const std::vector<const LineRun*> fills = RunsOf(kRunHighlight);
  ASSERT_EQ(fills.size(), std::size(expected));
  for (size_t i = 0; i < fills.size(); ++i) {
    const LineRun& run = *fills[i];
    EXPECT_EQ(run.head().firstCp, expected[i].first) << i;
    EXPECT_EQ(run.head().endCp, expected[i].end) << i;
    EXPECT_EQ(run.fill, expected[i].fill) << i;
    EXPECT_EQ(run.frame, expected[i].frame) << i;
    EXPECT_NEAR(run.head().x, expected[i].x, 0.02) << i;
    EXPECT_NEAR(run.head().width, expected[i].width, 0.02) << i;
  }
}

TEST_F(FormatLineStylingTest, OverrideColoursReplaceTheStyleOnlyWhenVisible) {
  Build(QStringLiteral("some text\n"));
  CharProps backed = PlainStyle();
  backed.back = MakeKolor(0, 0, 200);
  Styled(kBody + 5, kBody + 9, backed);
  const Kolor red = MakeKolor(255, 0, 0), yellow = MakeKolor(255, 255, 0), clear = MakeKolor(255, 0, 0, 0);
  struct Case {
    const char* name;
    Kolor text, back;
    QColor shown;
    std::vector<std::pair<int32_t, Kolor>> fills;  // first cp and fill of each background run
  };
  const Case cases[] = {
      {"unset", g_nilKolor, g_nilKolor, QColor(Qt::black), {{int32_t(kBody + 5), MakeKolor(0, 0, 200)}}},
      {"both set", red, yellow, QColor(255, 0, 0), {{int32_t(kBody), yellow}}},
      {"invisible colours", clear, clear, QColor(Qt::black), {{int32_t(kBody + 5), MakeKolor(0, 0, 200)}}},
  };
  for (const Case& c : cases) {
    Init();
    lf.settings.overrideColor = c.text;
    lf.settings.overrideBack = c.back;
    Format(kBody, 500);
    for (uint32_t cp = kBody; cp < kBody + 9; ++cp) EXPECT_EQ(ForegroundOfCp(cp), c.shown) << c.name << " " << cp;
    std::vector<std::pair<int32_t, Kolor>> fills;
    for (const LineRun* run : RunsOf(kRunHighlight)) fills.emplace_back(run->head().firstCp, run->fill);
    EXPECT_EQ(fills, c.fills) << c.name;
  }
  // An underline is drawn in the colour and size the text is shown in.
  CharProps underlined = PlainStyle();
  underlined.underline = 1;
  underlined.relsize = 2;
  Styled(kBody, kBody + 4, underlined);
  Init();
  lf.settings.overrideColor = red;
  Format(kBody, 500);
  ASSERT_EQ(RunsOf(kRunUnderline).size(), 1u);
  EXPECT_EQ(RunsOf(kRunUnderline)[0]->fill, red);
  EXPECT_GT(RunsOf(kRunUnderline)[0]->height, float(PlainStyle().size));
  Styled(kBody, kBody + 4, PlainStyle());

  // One background under the whole text: the runs of both styles merge.
  Init();
  lf.settings.overrideBack = yellow;
  Format(kBody, 500);
  ASSERT_EQ(RunsOf(kRunHighlight).size(), 1u);
  EXPECT_NEAR(RunsOf(kRunHighlight)[0]->head().width, PlainTextWidth("some text"), 0.02);
}

TEST_F(FormatLineStylingTest, DarkColoursStopAtTheSelection) {
  //                          14-17 18-21 22-27  28-31 32
  Build(QStringLiteral("one two three four\n"));
  CharProps link = PlainStyle();
  link.color = kLinkRed;
  Styled(kBody, kBody + 18, link);
  Pane* pane = CurrentPane(doc);
  pane->anchor = int32_t(kBody + 13);  // "two three", anchored at its end
  pane->end = int32_t(kBody + 4);
  const QColor normal = ColorFromKolor(kLinkRed), dark = LinkColor();
  ASSERT_NE(normal, dark);

  Init();
  Format(kBody, 500);
  std::vector<float> plainX;
  for (uint32_t cp = kBody; cp <= kBody + 18; ++cp) plainX.push_back(LineXFromCpCore(&lf, cp, nullptr));

  struct Case {
    const char* name;
    uint8_t darkAppearance, plainView;
    bool darkOutside;
  };
  const Case cases[] = {{"light", 0, 0, false}, {"dark", 1, 0, true}, {"dark, plain view", 1, 1, false}};
  for (const Case& c : cases) {
    Init();
    lf.settings.darkAppearance = c.darkAppearance;
    lf.settings.plainView = c.plainView;
    Format(kBody, 500);
    for (uint32_t cp = kBody; cp < kBody + 18; ++cp) {
      const bool selected = cp >= kBody + 4 && cp < kBody + 13;
      EXPECT_EQ(ForegroundOfCp(cp), c.darkOutside && !selected ? dark : normal) << c.name << " " << cp;
      // Cutting the runs at the selection moves nothing.
      EXPECT_NEAR(LineXFromCpCore(&lf, cp, nullptr), plainX[cp - kBody], 0.02) << c.name << " " << cp;
    }
    EXPECT_EQ(TypesetText(), QStringLiteral("one two three four"));
  }
  // A caret cuts nothing: the whole text takes the dark colours.
  pane->anchor = pane->end = int32_t(kBody + 6);
  Init();
  lf.settings.darkAppearance = 1;
  Format(kBody, 500);
  for (uint32_t cp = kBody; cp < kBody + 18; ++cp) EXPECT_EQ(ForegroundOfCp(cp), dark) << cp;
}

TEST_F(FormatLineStylingTest, HiddenTextTakesNoRoomUnlessInvisiblesShow) {
  //                         14-18 19-25 26-30 31
  Build(QStringLiteral("keep secret words\n"));
  CharProps hidden = PlainStyle();
  hidden.hidden = 1;
  hidden.back = MakeKolor(0, 200, 0);
  hidden.underline = 1;
  Styled(kBody + 5, kBody + 12, hidden);
  Pane* pane = CurrentPane(doc);

  // Not shown: no room, no text, no background or underline.
  Init();
  Format(kBody, 500);
  EXPECT_EQ(TypesetText(), QStringLiteral("keep words"));
  EXPECT_EQ(lf.endCp, kBody + 18);
  EXPECT_NEAR(lf.textWidth, PlainTextWidth("keep words"), 0.02);
  EXPECT_TRUE(RunsOf(kRunHighlight).empty());
  EXPECT_TRUE(RunsOf(kRunUnderline).empty());
  // Every hidden cp stands where the text after it begins.
  for (uint32_t cp = kBody + 5; cp <= kBody + 12; ++cp) {
    EXPECT_NEAR(LineXFromCpCore(&lf, cp, nullptr), PlainTextWidth("keep "), 0.02) << cp;
  }
  EXPECT_NEAR(LineXFromCpCore(&lf, kBody + 13, nullptr), PlainTextWidth("keep w"), 0.02);

  // With invisibles shown it is laid out and underlined as hidden.
  pane->contentsFlags[2] = 1;
  Init();
  Format(kBody, 500);
  EXPECT_EQ(TypesetText(), QStringLiteral("keep secret words"));
  const std::vector<const LineRun*> underlines = RunsOf(kRunUnderline);
  ASSERT_EQ(underlines.size(), 1u);
  EXPECT_EQ(underlines[0]->value, 10u);
  EXPECT_EQ(underlines[0]->head().firstCp, int32_t(kBody + 5));
  EXPECT_EQ(underlines[0]->head().endCp, int32_t(kBody + 11));  // up to its trailing space
}

TEST_F(FormatLineStylingTest, MeasuredAndDrawnLinesBreakAlikeAroundHiddenText) {
  Build(QStringLiteral("words with a hidden middle part go on and on until the line has to wrap twice\n"));
  CharProps hidden = PlainStyle();
  hidden.hidden = 1;
  Styled(kBody + 13, kBody + 32, hidden);
  for (const uint8_t shows : {0, 1}) {
    CurrentPane(doc)->contentsFlags[2] = shows;
    std::vector<uint32_t> ends[2];
    for (int keep = 0; keep < 2; ++keep) {
      Init(keep ? uint32_t(kLineKeepRuns) : 0u);
      for (uint32_t cp = kBody; cp < doc->textLimit && ends[keep].size() < 20;) {
        Format(cp, 120);
        ASSERT_GT(lf.endCp, cp);
        ends[keep].push_back(lf.endCp);
        cp = lf.endCp;
      }
    }
    EXPECT_EQ(ends[0], ends[1]) << "invisibles shown: " << int(shows);
    EXPECT_GE(ends[0].size(), 3u);
  }
}

TEST_F(FormatLineStylingTest, HiddenTextKeepsItsBreaksAndTabs) {
  //                         14-15 16 17-18 19 20-21 22 23-24 25
  Build(QStringLiteral("ab\tcd\nef\tgh\n"));
  CharProps hidden = PlainStyle();
  hidden.hidden = 1;
  Styled(kBody + 2, kBody + 8, hidden);  // "\tcd\nef"
  Init();
  Format(kBody, 500);
  // The hidden paragraph mark still ends the paragraph; the hidden tab
  // takes no room.
  EXPECT_EQ(lf.endCp, kBody + 6);
  EXPECT_EQ(lf.breakReason, kBreakLineFeed);
  EXPECT_EQ(TypesetText(), QStringLiteral("ab"));
  EXPECT_TRUE(RunsOf(kRunTab).empty());
  Format(kBody + 6, 500);
  EXPECT_EQ(TypesetText(), QStringLiteral("gh"));
  ASSERT_EQ(RunsOf(kRunTab).size(), 1u);  // the tab after the hidden text is a real one
  EXPECT_NEAR(LineXFromCpCore(&lf, kBody + 9, nullptr), 36, 0.02);
}

TEST_F(FormatLineStylingTest, ALineInsideHiddenStructureJumpsOutOfTheOutermostKnot) {
  //                          14 15 16-17 18 19-20 21 22 23-27 28
  Build(QStringLiteral("\u0000\u0000ab\u0000cd\n\u0001after\n"));
  made->knot(14, kKnotContents, kKinkBegin)
      .knot(15, kKnotContentsEntry, kKinkBegin)
      .knot(18, kKnotContentsEntry, kKinkEnd)
      .knot(22, kKnotContents, kKinkEnd);
  KnotFormat inner;
  FetchKnot(doc, kBody + 2, &inner, 0);
  ASSERT_EQ(inner.entry.type, uint32_t(kKnotContentsEntry));
  DocRange outer;
  ASSERT_TRUE(FindOuterKnot(inner, &outer));
  EXPECT_EQ(outer.first, kBody);
  EXPECT_EQ(outer.limit, kBody + 9);
  KnotFormat top;
  FetchKnot(doc, outer.first, &top, 0);
  EXPECT_FALSE(FindOuterKnot(top, &outer));

  struct Case {
    int32_t contentsKind;
    uint32_t end;  // of the line from inside the inner knot
  };
  // Panes that show a part of the text step out of every knot around the
  // line: the break before the outer knot's end mark goes on after it.
  const Case cases[] = {{1, kBody + 8}, {2, kBody + 9}, {3, kBody + 9}};
  for (const Case& c : cases) {
    Pane* pane = CurrentPane(doc);
    pane->contentsKind = c.contentsKind;
    Init();
    Format(kBody + 2, 500);
    EXPECT_EQ(lf.endCp, c.end) << "contents kind " << c.contentsKind;
    EXPECT_EQ(TypesetText(), QStringLiteral("abcd"));
  }
}

}  // namespace
