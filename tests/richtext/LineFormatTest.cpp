/*
 * Tests of line formatting. Each test builds a one-body document through RichTextBuilder, formats
 * lines with InitFormatLine and FormatLine into a LineFormat, and checks where lines break and
 * why, widths and edges, tabs, fitted pictures, word marks, knots, style runs, line heights,
 * borders and list markers. The FormatLineTest fixture owns the builder, its document and one
 * LineFormat that every call reuses. Build releases that format before it replaces the document,
 * and TearDown releases it at the end. Format copies the results into a Line, and Lines chains
 * Format calls, each one starting where the previous line ended. ListLineTest adds a numbered list
 * around the body.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>

#include "LogCapture.h"
#include "richtext/FontNames.h"
#include "richtext/Knots.h"
#include "richtext/LineFormat.h"
#include "richtext/Lists.h"
#include "richtext/Panes.h"
#include "richtext/Pictures.h"
#include "richtext/PlainStyle.h"
#include "richtext/PropertyRuns.h"
#include "richtext/RichTextBuilder.h"
#include "richtext/Styles.h"
#include "richtext/TextAccess.h"
#include "support/DynamicArrays.h"
#include "support/TextDrawing.h"
#include "support/ThreadStorage.h"

namespace {

// Widths, indents, tab stops and spacings passed to the formatter are in these units per point:
// Format turns 400 points into 400 × 12700 = 5,080,000.
constexpr int64_t kPt = 12700;
// Text index i of the built body sits at cp kBody + i, which is why the tests index the text with
// cp - kBody. The layout comments below put this cp at 14.
constexpr uint32_t kBody = RichTextBuilder::kBodyStart;

// A copy of the LineFormat fields after one FormatLine call, so the later Format calls that reuse
// lf leave it unchanged.
struct Line {
  uint32_t first = 0, end = 0, reason = 0;
  float leftEdge = 0, textWidth = 0, rightEdge = 0, height = 0, baseline = 0;
  uint32_t lineKind = 0;
  QString text;  // the typeset text of its segments
};

class FormatLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Thread storage is made only when the thread has none yet, and it stays for the tests that
    // follow.
    if (!GetThreadStorage()) AllocateThreadStorage(QString());
  }
  void TearDown() override { ReleaseLineFormat(&lf); }

  // A new document of the body text in DejaVu Sans 12, every paragraph
  // with the properties. (The builder adds the closing mark.)
  void Build(const QString& text, const std::function<void(ParaProps&)>& para = {}) {
    // The old line format is released before the builder and document it was set up on are
    // replaced.
    ReleaseLineFormat(&lf);
    made = std::make_unique<RichTextBuilder>();
    doc = made->doc();
    RichTextBuilder& builder = *made;
    builder.text(text);
    Properties chars;
    // One character run from the body start gives all of the text the plain style.
    InitProperties(kCharProperties, &chars, nullptr);
    chars.body.charProps = PlainStyle();
    builder.charRun(kBody, IndexForProperties(doc, &chars));
    // A paragraph run is added only when a change is given; otherwise paragraphs keep the default
    // properties.
    if (para) builder.paraRun(kBody, ParaIndex(para));
  }

  // Starts from the base paragraph properties, applies the change, and returns the document's
  // index for that record, ready for paraRun.
  uint32_t ParaIndex(const std::function<void(ParaProps&)>& change) {
    Properties record;
    SetBaseProperties(kParaProperties, &record);
    change(record.body.para);
    return IndexForProperties(doc, &record);
  }

  // InitFormatLine runs on every call, so settings changed by hand on lf before an earlier call do
  // not carry over. kLineKeepRuns keeps lf.runs filled for the checks.
  Line Format(uint32_t cp, double width, uint32_t flags = kLineKeepRuns) {
    EXPECT_TRUE(InitFormatLine(doc, CurrentPane(doc), &lf, flags));
    FormatLine(cp, int64_t(width * kPt), &lf);
    Line line{lf.firstCp,   lf.endCp,      lf.breakReason, lf.leftEdge, lf.textWidth,
              lf.rightEdge, lf.lineHeight, lf.baseline,    lf.lineKind, {}};
    // Only text runs add to Line.text. Tabs, pictures, markers and the hidden parts of knots add
    // nothing.
    for (const LineRun& run : lf.runs) {
      if (run.head().kind == kRunText) line.text += LineSegmentTypesetText(&run.segment);
    }
    return line;
  }

  // Every line of the body.
  std::vector<Line> Lines(double width, uint32_t flags = kLineKeepRuns) {
    std::vector<Line> lines;
    uint32_t cp = kBody;
    // The 1000-line cap stops the walk even if the formatter keeps making lines.
    while (cp < doc->textLimit && lines.size() < 1000) {
      lines.push_back(Format(cp, width, flags));
      // A line that ends at or before its start would repeat forever, so it is reported and the
      // walk stops.
      if (lines.back().end <= cp) {
        ADD_FAILURE() << "no progress at " << cp;
        break;
      }
      cp = lines.back().end;
    }
    return lines;
  }

  std::unique_ptr<RichTextBuilder> made;
  CorvaneDoc* doc = nullptr;
  LineFormat lf;
};

bool LetterOrDigit(char16_t c) {
  return QChar(c).isLetterOrNumber();
}

TEST_F(FormatLineTest, WordsBreakInsideOnlyAtTheStartOfALine) {
  const QString text = QStringLiteral(
      "Pack my box with 5 dozen liquor jugs, 1234 and 56789 more; the quick brown fox jumps over 42 lazy dogs.\n");
  Build(text);
  // This runs 21 widths, 40 to 220 points in steps of 9. At each one, a wrapped line must never
  // end between two letters or digits.
  for (double width = 40; width <= 220; width += 9) {
    for (const Line& line : Lines(width)) {
      if (line.reason != kBreakWrapped) continue;
      const char16_t before = text.at(qsizetype(line.end - kBody - 1)).unicode();
      const char16_t after = text.at(qsizetype(line.end - kBody)).unicode();
      EXPECT_FALSE(LetterOrDigit(before) && LetterOrDigit(after)) << "width " << width << " breaks at " << line.end;
    }
  }
  // A word longer than the line is cut where the line is full.
  Build(QStringLiteral("Incomprehensibilities x\n"));
  // The 21-letter word is wider than 60 points, so the first line must cut inside it, after at
  // least two letters and before the last one.
  const std::vector<Line> lines = Lines(60);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].reason, kBreakWrapped);
  EXPECT_GT(lines[0].end, kBody + 1);
  EXPECT_LT(lines[0].end, kBody + 21);
  EXPECT_LE(lines[0].textWidth, 60.0f);
}

// Each wrapped line is as full as it can be: the next word would not have
// fit. Narrow letters make lines of many units, typeset in several pieces.
TEST_F(FormatLineTest, WrappedLinesAreFull) {
  QString text;
  // The words are 1 to 5 letters long, with 'l' when i is a multiple of 3 and 'i' otherwise: "l",
  // "ii", "iii", "llll", "iiiii", "i" and so on.
  for (int i = 0; i < 120; ++i) text += QString(1 + i % 5, i % 3 ? u'i' : u'l') + u' ';
  text += u'\n';
  Build(text);
  for (double width : {150.0, 400.0, 900.0}) {
    const std::vector<Line> lines = Lines(width);
    ASSERT_GT(lines.size(), 1u);
    for (const Line& line : lines) {
      if (line.reason != kBreakWrapped) continue;
      const qsizetype at = qsizetype(line.end - kBody);
      // next is the space after the word that starts the following line.
      const qsizetype next = text.indexOf(u' ', at);
      const double shown =
          PlainTextWidth(text.mid(qsizetype(line.first - kBody), at - qsizetype(line.first - kBody)).trimmed());
      EXPECT_LE(shown, width + 0.01) << width;
      // Adding a space and that next word must overflow the width, with 0.5 of slack, so the line
      // could not have taken one more word.
      EXPECT_GT(shown + PlainTextWidth(QStringLiteral(" ") + text.mid(at, next - at)), width - 0.5)
          << width << " at " << at;
    }
  }
}

TEST_F(FormatLineTest, BreakReasons) {
  // Character 11 (vertical tab), 12 (form feed) and U+2028 (line separator) each end a line with
  // their own reason. The final newline reports the document end.
  Build(QStringLiteral("a\nb") + QChar(11) + QStringLiteral("c") + QChar(12) + QStringLiteral("d") + QChar(0x2028) +
        QStringLiteral("e\n"));
  std::vector<uint32_t> reasons;
  for (const Line& line : Lines(300)) reasons.push_back(line.reason);
  EXPECT_EQ(reasons, (std::vector<uint32_t>{kBreakLineFeed, kBreakVerticalTab, kBreakFormFeed, kBreakLineSeparator,
                                            kBreakDocumentEnd}));

  // 600 units without a break in a very wide line: 512 a line.
  Build(QString(600, u'x') + QStringLiteral("\n"));
  const std::vector<Line> lines = Lines(1e6);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].reason, kBreakCharLimit);
  // The first line stops at kMaxLineChars units (512, per the comment above), and the other 88
  // units go to the second line.
  EXPECT_EQ(lines[0].end - lines[0].first, kMaxLineChars);
}

// A surrogate pair is one character: the 512-unit cap of a line, the
// 256-unit cut of a run and the 255-unit text of a link end before a pair
// rather than inside it, so no line shows half of one and the next line,
// run or piece starts with the whole pair.
TEST_F(FormatLineTest, CutsKeepSurrogatePairsWhole) {
  const QString pair = QString::fromUtf16(u"\U0001F600");
  // A lone half is a low surrogate on its own, or a high surrogate with no low one after it. ++i
  // steps over the low half of each whole pair.
  auto hasLoneHalf = [](const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i].isLowSurrogate()) return true;
      if (text[i].isHighSurrogate() && !(i + 1 < text.size() && text[++i].isLowSurrogate())) return true;
    }
    return false;
  };
  // Character 0 holds the place of a knot mark in the text.
  const QString mark(QChar(0));
  struct Case {
    const char* name;
    QString text;
    bool link;          // a link whose shown text starts at cp 17
    uint32_t firstEnd;  // where the first line ends
    uint32_t reason;
  };
  // Cap case: 511 a's put the pair on units 511–512, so the cap would split it and the line ends
  // at kBody + 511. After case: 510 a's put the pair on 510–511, and the cap at 512 falls after
  // it. Run case: the pair straddles unit 256, yet all 259 units stay on one line.
  const Case cases[] = {
      {"the line cap", QString(511, u'a') + pair + QStringLiteral("b\n"), false, kBody + 511, kBreakCharLimit},
      {"the line cap after the pair", QString(510, u'a') + pair + QStringLiteral("b\n"), false, kBody + 512,
       kBreakCharLimit},
      {"the run cut", QString(255, u'a') + pair + QStringLiteral("b\n"), false, kBody + 259, kBreakDocumentEnd},
      // 14 link, 15 "u", 16 middle mark, 17-270 "a", 271-272 the pair, 273-274 "bc", 275 end mark
      {"a link's text", mark + u'u' + mark + QString(254, u'a') + pair + QStringLiteral("bc") + mark + u'\n', true, 277,
       kBreakDocumentEnd},
  };
  for (const Case& c : cases) {
    Build(c.text);
    // The link marks are added after Build, at the cps listed in the case's layout comment.
    if (c.link) made->knot(14, kKnotLink, kKinkBegin).knot(16, kKnotLink, kKinkMiddle).knot(275, kKnotLink, kKinkEnd);
    const std::vector<Line> lines = Lines(1e6);
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(lines[0].end, c.firstEnd) << c.name;
    EXPECT_EQ(lines[0].reason, c.reason) << c.name;
    for (const Line& line : lines) {
      EXPECT_FALSE(hasLoneHalf(line.text)) << c.name << ": the line at " << line.first;
      // lf holds only the last line formatted, so each line is formatted again before its pieces
      // are read.
      Format(line.first, 1e6);
      for (const LineRun& run : lf.runs) {
        if (run.head().kind != kRunText) continue;
        for (uint32_t i = 0; i < SizeOfDynamicArray(run.segment.offsetMap); ++i) {
          SegmentPiece piece;
          FetchDynamicArrayEntry(run.segment.offsetMap, i, &piece);
          // Pieces with a negative firstCp are skipped. A piece that starts on a low surrogate
          // would mean a cut inside a pair.
          EXPECT_FALSE(piece.firstCp >= 0 && QChar::isLowSurrogate(CharacterAtCp(doc, uint32_t(piece.firstCp))))
              << c.name << ": a piece starts at " << piece.firstCp;
        }
      }
    }
  }
}

TEST_F(FormatLineTest, TabStopsOfEachAlignment) {
  // Alignment bits that are ORed with a position in units, like kCenterTab and kRightTab.
  const TabStop decimal = 0x60000000;
  struct Case {
    const char* name;
    TabStop stop;
    QString text;
    uint32_t anchorCp;  // the cp that lines up
    double anchorX;     // where it lines up, or -1 for "ends at the stop"
  };
  // Left: the 'c' after the tab sits at 100. Centre: "middle" is centred on 200. Right: the text
  // ends at the stop, so textWidth is 200. Decimal: the '.' at kBody + 5 lines up at 200.
  const Case cases[] = {
      {"left", 100 * kPt, QStringLiteral("ab\tcd\n"), kBody + 3, 100},
      {"centre", kCenterTab | 200 * kPt, QStringLiteral("\tmiddle\n"), kBody + 1, 200 - PlainTextWidth("middle") / 2},
      {"right", kRightTab | 200 * kPt, QStringLiteral("\tflush\n"), 0, -1},
      {"decimal", decimal | 200 * kPt, QStringLiteral("\t1234.56\n"), kBody + 5, 200},
  };
  for (const Case& c : cases) {
    Build(c.text, [&](ParaProps& p) { AddTab(&p, 0, c.stop); });
    const Line line = Format(kBody, 400);
    // A negative anchorX means the case checks the end of the text instead of one cp.
    if (c.anchorX < 0) {
      EXPECT_NEAR(line.textWidth, 200, 0.01) << c.name;
    } else {
      EXPECT_NEAR(LineXFromCpCore(&lf, c.anchorCp, nullptr), c.anchorX, 0.01) << c.name;
    }
  }

  // A centred tab whose text would start left of the tab leaves it where it is.
  Build(QStringLiteral("a long beginning\tthe wide text after it\n"),
        [](ParaProps& p) { AddTab(&p, 0, kCenterTab | 110 * kPt); });
  Format(kBody, 400);
  // The tab is at kBody + 16, so centring the wide text on 110 would start it left of the tab. It
  // stays where the tab is, and the tab takes no width.
  EXPECT_NEAR(LineXFromCpCore(&lf, kBody + 17, nullptr), PlainTextWidth("a long beginning"), 0.01);
}

TEST_F(FormatLineTest, HeaderTabsCentreTheMiddleAndFlushTheEnd) {
  // The paragraph's own left tab stays first; the centre and right tabs of
  // a header follow it.
  const auto build = [&](bool headerTabs) {
    // There is a right indent of 20 points and a left tab at 30. hdrtab switches on the header
    // tabs.
    Build(QStringLiteral("a\tb\tmiddle\tend\n"), [&](ParaProps& p) {
      p.indentr = 20 * kPt;
      p.hdrtab = headerTabs ? 1 : 0;
      AddTab(&p, 0, 30 * kPt);
    });
  };
  // A page 500 points wide with margins of 50 holds 400 points of text.
  constexpr double width = 400;
  // The mirroring and ignore flags are cleared so that the 50-point margins apply as given.
  const auto page = [&] {
    doc->pageWidth = 500;
    doc->docProps.left = doc->docProps.right = 50 * kPt;
    doc->docProps.mirrorl = 0;
    doc->docProps.ignorem = 0;
  };
  build(true);
  page();
  const Line line = Format(kBody, width);
  // The 'b' after the first tab lands on the paragraph's own 30-point stop.
  EXPECT_NEAR(LineXFromCpCore(&lf, kBody + 2, nullptr), 30, 0.01);
  // 'm' of "middle" is at kBody + 4: it is centred on (400 - 20) / 2 = 190, and the line ends
  // flush at 380, inside the right indent.
  EXPECT_NEAR(LineXFromCpCore(&lf, kBody + 4, nullptr), (width - 20) / 2 - PlainTextWidth("middle") / 2, 0.01);
  EXPECT_NEAR(line.textWidth, width - 20, 0.01);

  // Without the switch the text after the left tab goes to default stops.
  build(false);
  page();
  Format(kBody, width);
  // Without the switch, "middle" falls on default stops, more than a point left of the centred
  // place.
  EXPECT_LT(LineXFromCpCore(&lf, kBody + 4, nullptr), (width - 20) / 2 - PlainTextWidth("middle") / 2 - 1);
}

TEST_F(FormatLineTest, AFittedPictureKeepsToTheParagraphAndThePrintedHeight) {
  // Pages 500 points tall with margins of 50 print 400 points; the line is
  // 300 wide.
  struct Case {
    const char* name;
    QSize picture;
    uint32_t pageHeight;
    QSizeF shown;
  };
  // Scaled by the tighter limit of width 300 and height 400: 600×800 gets min(0.5, 0.5) and
  // becomes 300×400, and 300×900 becomes 400 tall and about 133 wide. With no page height only the
  // width limits, so 300×900 stays as it is.
  const Case cases[] = {
      {"too tall", {600, 800}, 500, {300, 400}},     {"too tall, in proportion", {300, 900}, 500, {133, 400}},
      {"too wide", {900, 300}, 500, {300, 100}},     {"small enough", {20, 16}, 500, {20, 16}},
      {"no page height", {600, 800}, 0, {300, 400}}, {"no page height, tall", {300, 900}, 0, {300, 900}},
  };
  for (const Case& c : cases) {
    // The character 0 at kBody + 1 is the picture knot's place.
    Build(QString("a") + QChar(0) + "b\n");
    doc->pageHeight = c.pageHeight;
    doc->docProps.top = doc->docProps.bottom = c.pageHeight ? 50 * kPt : 0;
    QImage image(c.picture, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    // StorePicture returns the value that the knot's word1 then refers to.
    const uint32_t picture = StorePicture(doc, CSImage::initWithCGImage(image, QSizeF(c.picture)), nullptr);
    made->knot(kBody + 1, kKnotPicture, kKinkSingle);
    uint32_t index = 0;
    KnotEntry entry;
    ASSERT_TRUE(KnotEntryAtCp(doc, kBody + 1, &entry, &index)) << c.name;
    // The stored entry is edited in place, so FormatLine reads the new words.
    auto* stored = static_cast<KnotEntry*>(DynamicCPArrayEntry(doc->knots, index));
    stored->word1 = picture;
    stored->word3 = 0x3FFF;
    Format(kBody, 300);
    const LineRun* shown = nullptr;
    for (const LineRun& run : lf.runs) {
      if (run.head().kind == kRunPicture) shown = &run;
    }
    ASSERT_NE(shown, nullptr) << c.name;
    EXPECT_FLOAT_EQ(shown->head().width, float(c.shown.width())) << c.name;
    EXPECT_FLOAT_EQ(shown->height, float(c.shown.height())) << c.name;
  }
}

TEST_F(FormatLineTest, WordMarksUnderlineTheirText) {
  Build(QStringLiteral("alpha beta gamma delta\n"));
  // "beta" and "delta", as {cp, length} entries.
  std::unique_ptr<CSArrayCP> marks(CreateDynamicCPArray(4, 4, doc->cpLimit, 0));
  const uint32_t lengths[] = {4, 5};
  // "beta" starts at text index 6, 4 long; "delta" starts at index 17, 5 long.
  ASSERT_TRUE(InsertInDynamicCPArray(marks.get(), 0, kBody + 6, &lengths[0]));
  ASSERT_TRUE(InsertInDynamicCPArray(marks.get(), 1, kBody + 17, &lengths[1]));
  using Spans = std::vector<std::pair<uint32_t, uint32_t>>;
  struct Case {
    const char* name;
    uint32_t first;
    bool shown;
    Spans underlined;
  };
  // A line that starts inside "beta" underlines only the rest of it, from its own first cp. Once
  // showWordMarks is off, no mark is underlined.
  const Case cases[] = {
      {"whole line", kBody, true, {{kBody + 6, kBody + 10}, {kBody + 17, kBody + 22}}},
      {"starting inside a mark", kBody + 7, true, {{kBody + 7, kBody + 10}, {kBody + 17, kBody + 22}}},
      {"starting after a mark", kBody + 10, true, {{kBody + 17, kBody + 22}}},
      {"marks not shown", kBody, false, {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(InitFormatLine(doc, CurrentPane(doc), &lf, kLineKeepRuns));
    lf.settings.wordMarks = marks.get();
    lf.settings.showWordMarks = c.shown ? 1 : 0;
    FormatLine(c.first, int64_t(400 * kPt), &lf);
    Spans underlined;
    for (const LineRun& run : lf.runs) {
      // Only underline runs whose value is 8 are counted as word-mark underlines here.
      if (run.head().kind == kRunUnderline && run.value == 8)
        underlined.emplace_back(uint32_t(run.head().firstCp), uint32_t(run.head().endCp));
    }
    EXPECT_EQ(underlined, c.underlined) << c.name;
  }
}

TEST_F(FormatLineTest, DefaultTabsAreNeverNarrowerThanTwoPoints) {
  bool skippedAStop = false;
  for (int n = 1; n <= 40; ++n) {
    const QString before(n, u'i');
    Build(before + QStringLiteral("\tx\n"));
    Format(kBody, 1000);
    const LineRun* tab = nullptr;
    for (const LineRun& run : lf.runs)
      if (run.head().kind == kRunTab) tab = &run;
    ASSERT_TRUE(tab) << n;
    EXPECT_GT(tab->head().width, 2.0f) << n;
    const double end = tab->head().x + tab->head().width;
    // Default stops fall every 36 points. The 0.001 added first keeps an end just below a
    // multiple, such as 71.9995, from giving a remainder near 36.
    EXPECT_NEAR(std::fmod(end + 0.001, 36.0), 0.0, 0.01) << n;
    // A tab wider than 36 points means the text ended within 2 points of a stop, and the tab went
    // on to the next one.
    skippedAStop |= tab->head().width > 36.0f;
  }
  EXPECT_TRUE(skippedAStop);  // some text ended within 2 points of a stop
}

TEST_F(FormatLineTest, AlignmentTakesTheSlack) {
  const QString text = QStringLiteral("Centre me\n");
  const double natural = PlainTextWidth(QStringLiteral("Centre me"));
  // With align 1 the slack is split: leftEdge is (300 - natural) / 2, and textWidth is where the
  // text ends.
  Build(text, [](ParaProps& p) { p.align = 1; });
  Line line = Format(kBody, 300);
  EXPECT_NEAR(line.leftEdge, (300 - natural) / 2, 0.01);
  EXPECT_NEAR(line.textWidth, line.leftEdge + natural, 0.01);
  Build(text, [](ParaProps& p) {
    // With align 3 and a 20-point right indent, the text must end at 300 - 20 = 280.
    p.align = 3;
    p.indentr = 20 * kPt;
  });
  line = Format(kBody, 300);
  EXPECT_NEAR(line.textWidth, 280, 0.01);
}

// The visible end of the last text segment on the line, from the left edge.
float VisibleEnd(const LineFormat& lf) {
  // This gives the right end of the last text run less its trailing whitespace, so trailing spaces
  // do not count as filled width.
  float end = 0;
  for (const LineRun& run : lf.runs) {
    if (run.head().kind == kRunText) end = run.head().x + run.head().width - run.segment.trailingWhitespace;
  }
  return end;
}

TEST_F(FormatLineTest, JustificationSparesLastLinesAndBreakCharacters) {
  // align 2 justifies. The U+2028 separator ends a line early, and that line must stay ragged.
  Build(QStringLiteral("one two three four five six seven eight nine ten eleven twelve") + QChar(0x2028) +
            QStringLiteral("thirteen fourteen fifteen sixteen seventeen eighteen\n"),
        [](ParaProps& p) { p.align = 2; });
  bool sawJustified = false;
  for (const Line& line : Lines(150)) {
    Format(line.first, 150);
    // Wrapped lines are stretched to the full 150 points. Lines ended by the separator or by the
    // document end keep their natural width, under 145.
    if (line.reason == kBreakWrapped) {
      EXPECT_NEAR(VisibleEnd(lf), 150, 0.05) << "line at " << line.first;
      sawJustified = true;
    } else {
      EXPECT_LT(VisibleEnd(lf), 145) << "line at " << line.first << " reason " << line.reason;
    }
  }
  EXPECT_TRUE(sawJustified);
}

TEST_F(FormatLineTest, LineHeights) {
  // At 120 points this makes five lines: three wrapped lines, the empty paragraph, then "x".
  const QString text = QStringLiteral("First line of text that wraps onto three lines here.\n\nx\n");
  Build(text);
  const std::vector<Line> plain = Lines(120);
  ASSERT_EQ(plain.size(), 5u);
  const float natural = plain[0].height;
  EXPECT_EQ(plain[3].height, natural);  // the empty paragraph: a space's height

  struct Case {
    const char* name;
    std::function<void(ParaProps&)> change;
    float first, middle, last;
  };
  // A negative height is exact, even below the natural height, as 8 shows. A positive height is a
  // minimum. A multiple of one point is single spacing. Space before goes on the first line only,
  // and space after on the last line only.
  const Case cases[] = {
      {"exact", [](ParaProps& p) { p.height = -30 * kPt; }, 30, 30, 30},
      {"exact and small", [](ParaProps& p) { p.height = -8 * kPt; }, 8, 8, 8},
      {"at least", [](ParaProps& p) { p.height = 40 * kPt; }, 40, 40, 40},
      {"multiple of one", [](ParaProps& p) { p.multiple = kPt; }, natural, natural, natural},
      {"space before and after",
       [](ParaProps& p) {
         p.before = 10 * kPt;
         p.after = 20 * kPt;
       },
       natural + 10, natural, natural + 20},
  };
  for (const Case& c : cases) {
    Build(text, c.change);
    const std::vector<Line> lines = Lines(120);
    ASSERT_EQ(lines.size(), 5u) << c.name;
    EXPECT_EQ(lines[0].height, c.first) << c.name;
    EXPECT_EQ(lines[1].height, c.middle) << c.name;
    EXPECT_EQ(lines[2].height, c.last) << c.name;
    EXPECT_LE(lines[1].baseline, lines[1].height) << c.name;
  }
  Build(text, [](ParaProps& p) { p.multiple = 2 * kPt; });
  // A multiple of two points at least doubles the natural height, within one point.
  EXPECT_GE(Lines(120)[1].height, 2 * natural - 1);
}

TEST_F(FormatLineTest, BorderedParagraphMakesRoomForItsBox) {
  Build(QStringLiteral("A boxed paragraph whose words wrap onto three lines.\n"), [](ParaProps& p) {
    p.border.btype = 7;
    p.border.bwidth = 2 * kPt;
    p.border.boff = 3 * kPt;
    p.border.color = kBlackKolor;
  });
  const std::vector<Line> lines = Lines(120);
  ASSERT_GE(lines.size(), 3u);
  std::vector<float> above, below;
  for (const Line& line : lines) {
    Format(line.first, 120);
    EXPECT_EQ(line.leftEdge, 5.0f);  // offset and line
    EXPECT_EQ(line.rightEdge, 115.0f);
    EXPECT_TRUE(lf.framed);
    above.push_back(lf.spaceAbove);
    below.push_back(lf.spaceBelow);
  }
  // The top of the box on the first line, its bottom on the last.
  std::vector<float> expectAbove(lines.size(), 0), expectBelow(lines.size(), 0);
  // The box's 5 points go above the first line only and below the last line only. Every line
  // between gets 0.
  expectAbove.front() = 5;
  expectBelow.back() = 5;
  EXPECT_EQ(above, expectAbove);
  EXPECT_EQ(below, expectBelow);
}

TEST_F(FormatLineTest, PositionsRiseAndAgreeWithTheSegments) {
  Build(QStringLiteral("Positions of every character, tab\tand all.\n"));
  Format(kBody, 1000);
  float previous = -1;
  // endCp - 1 leaves out the paragraph's closing mark.
  for (uint32_t cp = kBody; cp < lf.endCp - 1; ++cp) {
    float right = 0;
    const float x = LineXFromCpCore(&lf, cp, &right);
    EXPECT_GT(x, previous) << cp;
    EXPECT_GE(right, x) << cp;
    previous = x;
    for (const LineRun& run : lf.runs) {
      const LineRunHead& head = run.head();
      if (head.kind != kRunText || cp < uint32_t(head.firstCp) || cp >= uint32_t(head.endCp)) continue;
      // Hit-testing 0.01 right of a character's x must give back that character's index within its
      // segment.
      EXPECT_EQ(IndexOfLineSegmentPosition(&run.segment, x - head.x + 0.01f), cp - uint32_t(head.firstCp)) << cp;
    }
  }
}

TEST_F(FormatLineTest, KnotsOnTheLine) {
  //                          14-17 18 19 20 21-24 25 26-29 30 31-32 33 34 35-36 37 38-39 40
  Build(QStringLiteral("see \u0000u\u0000here\u0000 now\u0000ab\n\u0000cd\u0000ef\n"));
  made->knot(18, kKnotLink, kKinkBegin)
      .knot(20, kKnotLink, kKinkMiddle)
      .knot(25, kKnotLink, kKinkEnd)
      .knot(30, kKnotDivider, kKinkSingle)
      .knot(34, kKnotTag, kKinkBegin)
      .knot(37, kKnotTag, kKinkEnd);
  const std::vector<Line> lines = Lines(400);
  ASSERT_EQ(lines.size(), 4u);
  // The link shows its text; the line's cps run on past it.
  EXPECT_EQ(lines[0].text, QStringLiteral("see here now"));
  // The first line runs over the link's marks to cp 30, where the divider starts.
  EXPECT_EQ(lines[0].end, 30u);
  EXPECT_EQ(lines[0].reason, kBreakWrapped);  // the divider takes a line of its own
  // The divider's line is kind 2 and covers only cp 30.
  EXPECT_EQ(lines[1].lineKind, 2u);
  EXPECT_EQ(lines[1].end, 31u);
  EXPECT_EQ(lines[2].text, QStringLiteral("ab"));
  // A tag stands as a marker 16 points wide; its end mark takes no room.
  EXPECT_EQ(lines[3].text, QStringLiteral("cdef"));
  Format(lines[3].first, 400);
  // From 35 to 38 lie "cd" and the tag's end mark at 37, so the whole span equals the width of
  // "cd".
  EXPECT_NEAR(LineXFromCpCore(&lf, 35, nullptr) - LineXFromCpCore(&lf, 34, nullptr), 16, 0.01);
  EXPECT_NEAR(LineXFromCpCore(&lf, 38, nullptr) - LineXFromCpCore(&lf, 35, nullptr), PlainTextWidth("cd"), 0.01);
  Format(kBody, 400);
  ASSERT_GE(lf.lineMarkCount, 1u);
  // The first line mark records the link's begin cp with code 4.
  EXPECT_EQ(lf.lineMarks[0].cp, 18u);
  EXPECT_EQ(lf.lineMarks[0].code, 4u);  // a link
}

TEST_F(FormatLineTest, APaneThatShowsKnotsGivesEachMarkItsOwnPlace) {
  //                          14 15 16 17 18 19 20 21
  Build(QStringLiteral("a\u0000u\u0000b\u0000c\n"));
  made->knot(15, kKnotLink, kKinkBegin).knot(17, kKnotLink, kKinkMiddle).knot(19, kKnotLink, kKinkEnd);
  ASSERT_TRUE(InitFormatLine(doc, CurrentPane(doc), &lf, kLineKeepRuns));
  lf.settings.showsKnots = 1;
  FormatLine(kBody, 400 * kPt, &lf);
  EXPECT_EQ(lf.endCp, 22u);
  const float a = LineXFromCpCore(&lf, 15, nullptr);
  EXPECT_NEAR(a, PlainTextWidth("a"), 0.01);
  // With showsKnots set, each mark is 20 points wide and the hidden "u" is shown: from 15 to 20
  // come three marks (60 points) plus "ub".
  EXPECT_NEAR(LineXFromCpCore(&lf, 16, nullptr) - a, 20, 0.01);
  EXPECT_NEAR(LineXFromCpCore(&lf, 20, nullptr) - a, 60 + PlainTextWidth("ub"), 0.01);
}

TEST_F(FormatLineTest, RunsOfStyleAndSelection) {
  Build(QStringLiteral("plain under plain\n"));
  Properties under;
  InitProperties(kCharProperties, &under, nullptr);
  under.body.charProps = PlainStyle();
  under.body.charProps.underline = 1;
  // "under" and its following space, cps kBody + 6 to kBody + 11, get the underlined style until
  // the plain run at kBody + 12.
  made->charRun(kBody + 6, IndexForProperties(doc, &under));
  Properties plain;
  InitProperties(kCharProperties, &plain, nullptr);
  plain.body.charProps = PlainStyle();
  made->charRun(kBody + 12, IndexForProperties(doc, &plain));
  Pane* pane = CurrentPane(doc);
  // The selection runs from kBody + 2 to kBody + 8, over "ain un".
  pane->anchor = int32_t(kBody + 2);
  pane->end = int32_t(kBody + 8);
  Format(kBody, 400);
  const LineRun* underline = nullptr;
  const LineRun* selection = nullptr;
  for (const LineRun& run : lf.runs) {
    if (run.head().kind == kRunUnderline) underline = &run;
    if (run.head().kind == kRunSelection) selection = &run;
  }
  ASSERT_TRUE(underline);
  EXPECT_EQ(underline->head().firstCp, int32_t(kBody + 6));
  EXPECT_EQ(underline->head().endCp, int32_t(kBody + 11));  // the trailing space is not underlined
  EXPECT_NEAR(underline->head().x, PlainTextWidth("plain "), 0.01);
  EXPECT_NEAR(underline->head().width, PlainTextWidth("under"), 0.01);
  ASSERT_TRUE(selection);
  EXPECT_NEAR(selection->head().x, PlainTextWidth("pl"), 0.01);
  EXPECT_NEAR(selection->head().width, PlainTextWidth("plain un") - PlainTextWidth("pl"), 0.01);
  // Backgrounds and the selection sort before the text they lie under.
  EXPECT_EQ(lf.runs.front().head().kind, kRunSelection);
  EXPECT_EQ(lf.runs.back().head().kind, kRunUnderline);
}

class ListLineTest : public FormatLineTest {
 protected:
  // Adds a paragraph style with a list's builtin id, an 18-point list indent and a level-0 number
  // marker followed by '.'. The list knot spans kBody to endMark and carries the list properties,
  // and the body's paragraphs take the style.
  void BuildList(const QString& text, uint32_t endMark) {
    Build(text);
    StyleEntry entry;
    entry.builtinId = kFirstListStyleId;
    entry.type = kParaProperties;
    Properties para;
    SetBaseProperties(kParaProperties, &para);
    // The style's own index is the current count, because the entry is appended just below.
    para.body.para.style = uint16_t(SizeOfDynamicArray(doc->styles));
    entry.props = IndexForProperties(doc, &para);
    AppendToDynamicStringArray(doc->styles, QStringLiteral("list"), &entry);
    ListProps list;
    list.indent = 18 * kPt;
    list.mark[0] = ListMarker{kMarkerNumber, 0, 0, u'.'};
    Properties record;
    InitProperties(kListProperties, &record, &list);
    made->knot(kBody, kKnotList, kKinkBegin, IndexForProperties(doc, &record))
        .knot(endMark, kKnotList, kKinkEnd)
        .paraRun(kBody, entry.props);
  }
};

TEST_F(ListLineTest, AWordThatCannotFollowTheMarkerShowsAnError) {
  //                          14  15-29           30 31-36 37 38 39-43 44
  BuildList(QStringLiteral("\u0000Extraordinarily\nsecond\n\u0001after\n"), 38);
  LogCapture log;
  const std::vector<Line> lines = Lines(10);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, QStringLiteral("[error]"));
  EXPECT_EQ(lines[0].reason, kBreakLineFeed);
  // The error line takes the whole paragraph, up to cp 31 after its newline.
  EXPECT_EQ(lines[0].end, 31u);  // the paragraph is done
  // Level 1 without the first-level flag indents two steps (36 points); the
  // line is 18 points wide from there.
  EXPECT_EQ(lines[0].rightEdge, 54.0f);
  EXPECT_EQ(lines[1].text, QStringLiteral("[error]"));
  EXPECT_EQ(lines.back().text, QStringLiteral("after"));
  // Logged once a run: here, unless an earlier test of the run logged it;
  // formatting the lines again logs nothing more.
  const auto logged = [&] { return log.lines().filter(QStringLiteral("Nothing fit at start of line")).size(); };
  // At most one message, since it is logged once per test run.
  const qsizetype once = logged();
  EXPECT_LE(once, 1);
  Lines(10);
  EXPECT_EQ(logged(), once);

  // Without a marker, a line never gets narrower than 36 points, and long
  // words are cut to fit it.
  Build(QStringLiteral("Extraordinarily long words\n"));
  // A width of half a point is widened to 36 points, and long words are cut to that width.
  const std::vector<Line> plain = Lines(0.5);
  ASSERT_GE(plain.size(), 3u);
  for (const Line& line : plain) {
    EXPECT_EQ(line.rightEdge, 36.0f);
    EXPECT_FALSE(line.text.contains(QStringLiteral("[error]")));
  }
  EXPECT_EQ(plain[0].reason, kBreakWrapped);
  EXPECT_LT(plain[0].end, kBody + 15);
}

TEST_F(ListLineTest, TheMarkerStaysWholeAndTheListEndJoinsTheLastLine) {
  //                          14 15-17 18 19-21 22 23 24-28 29
  BuildList(QStringLiteral("\u0000one\ntwo\n\u0001after\n"), 23);
  const std::vector<Line> lines = Lines(300);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, QStringLiteral("1.one"));
  EXPECT_EQ(lines[1].text, QStringLiteral("2.two"));
  // The second item's line goes on past its newline to cover the end mark at 23.
  EXPECT_EQ(lines[1].end, 24u);  // over the list's end mark
  Format(lines[1].first, 300);
  // The line still ends its paragraph, although it runs over the end mark after the newline.
  EXPECT_TRUE(lf.endsParagraph);
  // The text starts at the list's indent, the marker hangs left of it.
  EXPECT_NEAR(LineXFromCpCore(&lf, 19, nullptr), 18, 0.01);
}

}  // namespace
