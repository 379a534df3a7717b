/*
 * Tests for the text box layout functions: the wrap TextBoxSize reports against the unwrapped
 * size, when TextBoxSizeOfLayout may reuse a size from a layout built elsewhere, where
 * TextBoxLines breaks inside words, and how the line break mode property picks the wrapping. The
 * helpers build formats and lay text out with QTextLayout under chosen options, so their line
 * starts serve as references for TextBoxLines. Each test walks a table of cases under
 * SCOPED_TRACE, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>
#include <limits>
#include <optional>
#include <vector>

#include "model/TextLayout.h"
#include "support/CSAttributedString.h"
#include "support/TextDrawing.h"

namespace {

// Builds a Sans Serif format at the given point size, with the alignment stored as an int in the
// BlockAlignment property. The line break mode property is set only when a mode is given, so
// nullopt leaves the text naming no mode at all.
QTextCharFormat FormatOfSize(double points, Qt::Alignment alignment = Qt::AlignLeft,
                             std::optional<int> lineBreakMode = std::nullopt) {
  QFont font(QStringLiteral("Sans Serif"));
  font.setPointSizeF(points);
  QTextCharFormat format;
  format.setFont(font);
  format.setProperty(QTextFormat::BlockAlignment, int(alignment));
  if (lineBreakMode) format.setProperty(kLineBreakModeProperty, *lineBreakMode);
  return format;
}

// The starts of the lines the text breaks into in a box `width` points
// wide when it is laid out as a text box is, but wrapped in the mode given.
QList<int> LineStartsWrapped(const CSAttributedString& text, double width, QTextOption::WrapMode mode) {
  // The font is resolved against TextReferenceDevice, so its metrics match the device the text box
  // functions measure with; setFormats then applies every format range of the text.
  QTextLayout layout(text.string(), QFont(text.formatAt(0).font(), TextReferenceDevice()), TextReferenceDevice());
  layout.setFormats(text.formatRanges());
  QTextOption option(ParagraphAlignment(text));
  option.setWrapMode(mode);
  // Design metrics give unhinted widths, so breaks fall where the measuring code puts them.
  option.setUseDesignMetrics(true);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(width - 2 * kTextBoxPadding);
    line.setPosition(QPointF(kTextBoxPadding, y));
    // Lines stack downward, and each height includes its leading because of setLeadingIncluded
    // above.
    y += line.height();
  }
  layout.endLayout();
  QList<int> starts;
  for (int i = 0; i < layout.lineCount(); ++i) starts.append(layout.lineAt(i).textStart());
  return starts;
}

// Reduces TextBoxLines output to start offsets, so it compares directly with QTextLine::textStart
// values.
QList<int> LineStarts(const std::vector<TextBoxLine>& lines) {
  QList<int> starts;
  for (const TextBoxLine& line : lines) starts.append(line.start);
  return starts;
}

// Only letters and digits count, so spaces and punctuation split words: "SUMMER FAIR" holds two
// words.
bool IsWordCharacter(QChar c) {
  return c.isLetterOrNumber();
}

// The width of the text on one line, padding included.
double WidthOnOneLine(const QString& string, const QTextCharFormat& format) {
  // An infinite width never wraps, and the padding counted in the width lets it be compared
  // straight against a box width.
  return TextBoxSize(CSAttributedString(string, format), std::numeric_limits<double>::infinity()).width();
}

// Names let EXPECT_STREQ print readable values on failure; "?" covers any value outside the three
// cases.
const char* NameOf(TextBoxWrap wrap) {
  switch (wrap) {
    case TextBoxWrap::kNone:
      return "none";
    case TextBoxWrap::kLower:
      return "lower";
    case TextBoxWrap::kUnknown:
      return "unknown";
  }
  return "?";
}

}  // namespace

// A case expecting kNone must give the same size as unlimited width, and one expecting kLower a
// taller box; kUnknown makes no claim on the sizes.
TEST(TextLayout, TheWrapOfABoxedSizeTellsHowItComparesWithTheUnwrappedSize) {
  const double unlimited = std::numeric_limits<double>::infinity();
  const QString words = QStringLiteral("one two three four five six seven eight nine ten");
  // A big first word over small ones: lines of unlike heights.
  CSAttributedString mixed(QStringLiteral("Headline "), FormatOfSize(30));
  // An 8-point run after the 30-point headline gives wrapped lines of unlike heights.
  mixed.append(words, FormatOfSize(8));
  struct Case {
    const char* name;
    CSAttributedString text;
    double width;
    TextBoxWrap wrap;
  };
  // Clipping and the 3-point box are both expected to report no wrap, so their sizes must equal
  // the unlimited size.
  const std::vector<Case> cases = {
      {"one short line", CSAttributedString(QStringLiteral("Hello"), FormatOfSize(12)), 200, TextBoxWrap::kNone},
      {"empty", CSAttributedString(QString(), FormatOfSize(12)), 200, TextBoxWrap::kNone},
      {"line breaks only", CSAttributedString(QStringLiteral("one\ntwo\r\nthree\n"), FormatOfSize(12)), 200,
       TextBoxWrap::kNone},
      {"paragraph separators", CSAttributedString(QStringLiteral("one\u2029two\u2029\u2029"), FormatOfSize(12)), 200,
       TextBoxWrap::kNone},
      {"a word wider than the box", CSAttributedString(QStringLiteral("Incomprehensibilities"), FormatOfSize(18)), 20,
       TextBoxWrap::kLower},
      {"a word wider than a box that clips",
       CSAttributedString(QStringLiteral("Incomprehensibilities"), FormatOfSize(18, Qt::AlignLeft, kLineBreakByClipping)),
       20, TextBoxWrap::kNone},
      {"centred, no wrap", CSAttributedString(QStringLiteral("ab\ncd"), FormatOfSize(12, Qt::AlignHCenter)), 300,
       TextBoxWrap::kNone},
      {"justified, no wrap", CSAttributedString(words, FormatOfSize(10, Qt::AlignJustify)), 1000, TextBoxWrap::kNone},
      {"no limit", CSAttributedString(words, FormatOfSize(12)), unlimited, TextBoxWrap::kNone},
      {"too narrow to limit", CSAttributedString(words, FormatOfSize(12)), 3, TextBoxWrap::kNone},
      {"wrapped words", CSAttributedString(words, FormatOfSize(12)), 60, TextBoxWrap::kLower},
      {"wrapped paragraphs",
       CSAttributedString(QStringLiteral("alpha beta gamma delta\nepsilon\n\nzeta eta theta iota"), FormatOfSize(12)),
       50, TextBoxWrap::kLower},
      {"wrapped and justified", CSAttributedString(words, FormatOfSize(12, Qt::AlignJustify)), 80, TextBoxWrap::kLower},
      {"wrapped, tiny letters", CSAttributedString(words, FormatOfSize(0.5)), 6, TextBoxWrap::kLower},
      {"wrapped lines of unlike heights", mixed, 120, TextBoxWrap::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The out-parameter starts at kUnknown, so a call that never writes it passes only where
    // kUnknown is expected.
    TextBoxWrap wrap = TextBoxWrap::kUnknown;
    const QSizeF boxed = TextBoxSize(c.text, c.width, &wrap);
    // Measuring with and without the out-parameter must agree.
    EXPECT_EQ(boxed, TextBoxSize(c.text, c.width)) << "the out-parameter changes nothing";
    EXPECT_STREQ(NameOf(wrap), NameOf(c.wrap));
    const QSizeF unwrapped = TextBoxSize(c.text, unlimited);
    if (wrap == TextBoxWrap::kNone) EXPECT_EQ(boxed, unwrapped);
    if (wrap == TextBoxWrap::kLower) EXPECT_GT(boxed.height(), unwrapped.height());
  }
}

// Each row changes one setting from the layout TextBoxSize builds; only the unchanged row may give
// a size, and that size and wrap must match a fresh TextBoxSize.
TEST(TextLayout, ASizeReadOffAnotherLayoutIsTheMeasuredOneOrNothing) {
  const double width = 80;
  const CSAttributedString text(QStringLiteral("one two three four five six seven eight nine ten"), FormatOfSize(12));
  struct Row {
    const char* name;
    double lineWidth;
    bool leading;
    QTextOption::WrapMode wrapMode;
    QString string;
    bool formats;
    bool same;  // the layout TextBoxSize makes
  };
  // The line width a text box of this width uses, as in LineStartsWrapped.
  const double lineWidth = width - 2 * kTextBoxPadding;
  const Row rows[] = {
      {"the same layout", lineWidth, true, QTextOption::WrapAtWordBoundaryOrAnywhere, text.string(), false, true},
      {"another width", lineWidth - 1, true, QTextOption::WrapAtWordBoundaryOrAnywhere, text.string(), false, false},
      {"without the leading", lineWidth, false, QTextOption::WrapAtWordBoundaryOrAnywhere, text.string(), false,
       false},
      {"wrapped anywhere", lineWidth, true, QTextOption::WrapAnywhere, text.string(), false, false},
      {"wrapped at words alone", lineWidth, true, QTextOption::WordWrap, text.string(), false, false},
      {"another string", lineWidth, true, QTextOption::WrapAtWordBoundaryOrAnywhere, text.string() + u'x', false,
       false},
      {"formats of its own", lineWidth, true, QTextOption::WrapAtWordBoundaryOrAnywhere, text.string(), true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTextLayout layout(row.string, QFont(text.formatAt(0).font(), TextReferenceDevice()), TextReferenceDevice());
    if (row.formats) {
      QTextCharFormat underlined;
      underlined.setFontUnderline(true);
      // Underlining the first three characters gives the layout formats that the text itself
      // lacks.
      layout.setFormats({QTextLayout::FormatRange{0, 3, underlined}});
    }
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(row.wrapMode);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLeadingIncluded(row.leading);
      line.setLineWidth(row.lineWidth);
      line.setPosition(QPointF(kTextBoxPadding, y));
      y += line.height();
    }
    layout.endLayout();
    // Each row must wrap into several lines, so its width, leading and wrap mode have breaks to
    // act on.
    ASSERT_GT(layout.lineCount(), 1);
    TextBoxWrap wrap = TextBoxWrap::kUnknown;
    const std::optional<QSizeF> size = TextBoxSizeOfLayout(layout, row.string, text, width, &wrap);
    ASSERT_EQ(size.has_value(), row.same);
    // Rows that give no size have nothing further to compare.
    if (!size) continue;
    TextBoxWrap measuredWrap = TextBoxWrap::kUnknown;
    const QSizeF measured = TextBoxSize(text, width, &measuredWrap);
    EXPECT_EQ(size->width(), measured.width());
    EXPECT_EQ(size->height(), measured.height());
    EXPECT_EQ(NameOf(wrap), NameOf(measuredWrap));
  }
}

// A word wider than the line breaks inside the word, and only such a word:
// a text whose words all fit breaks its lines where wrapping at words
// alone breaks them.
TEST(TextLayout, AWordBreaksOnlyWhenItIsWiderThanTheLine) {
  // At 16 points the long word is wider than a 120-point box, and the capitals make SUMMERTIME
  // wide too.
  const QString mixed = QStringLiteral("A Supercalifragilisticexpialidocious fair and SUMMERTIME words");
  // A box exactly as wide as "MMMM" with padding, so each word of "MMMM MMMM" fits with no room to
  // spare and the <= test below counts it as fitting.
  const double exact = WidthOnOneLine(QStringLiteral("MMMM"), FormatOfSize(10));
  struct Case {
    const char* name;
    QString string;
    double points;
    double width;
    Qt::Alignment alignment;
  };
  const Case cases[] = {
      {"one short line", QStringLiteral("Hello"), 12, 200, Qt::AlignLeft},
      {"wrapped words", QStringLiteral("one two three four five six seven eight nine ten"), 12, 60, Qt::AlignLeft},
      {"wrapped and centred", QStringLiteral("one two three four five six seven eight nine ten"), 12, 70,
       Qt::AlignHCenter},
      {"wrapped and justified", QStringLiteral("the quick brown fox jumps over the lazy dog"), 14, 90, Qt::AlignJustify},
      {"paragraphs", QStringLiteral("alpha beta gamma delta\u2028epsilon\u2028\u2028zeta eta theta iota"), 12, 50,
       Qt::AlignRight},
      {"words as wide as the line", QStringLiteral("MMMM MMMM"), 10, exact, Qt::AlignLeft},
      {"the font's size", QStringLiteral("SUMMER FAIR"), 12, 111, Qt::AlignLeft},
      {"words wider than the line", mixed, 16, 120, Qt::AlignLeft},
      {"a word wider than the line, centred", mixed, 16, 120, Qt::AlignHCenter},
      {"a big word in a narrow box", QStringLiteral("SUMMER FAIR"), 48, 111, Qt::AlignLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QTextCharFormat format = FormatOfSize(c.points, c.alignment);
    const CSAttributedString text(c.string, format);
    const QList<int> starts = LineStarts(TextBoxLines(text, c.width));
    // Wrapping at words alone is the reference for texts whose words all fit.
    const QList<int> atWords = LineStartsWrapped(text, c.width, QTextOption::WordWrap);
    // Each word, and whether it fits on a line of its own.
    bool everyWordFits = true;
    // Scans runs of word characters: "one two" yields [0, 3) and [4, 7), and a non-word character
    // advances i by one.
    for (qsizetype i = 0; i < c.string.size();) {
      qsizetype end = i;
      while (end < c.string.size() && IsWordCharacter(c.string[end])) ++end;
      if (end == i) {
        ++i;
        continue;
      }
      // Both sides include padding, so a word fits when its one-line box is no wider than the
      // case's box.
      const bool fits = WidthOnOneLine(c.string.mid(i, end - i), format) <= c.width;
      everyWordFits = everyWordFits && fits;
      // Inside a word, a line starts only when the word does not fit.
      for (qsizetype inside = i + 1; inside < end; ++inside)
        EXPECT_TRUE(!fits || !starts.contains(int(inside))) << "a line starts at " << inside;
      i = end;
    }
    // When every word fits, the break positions must equal word-only wrapping exactly.
    if (everyWordFits) EXPECT_EQ(starts, atWords);
    // No line is wider than the box.
    EXPECT_LE(TextBoxSize(text, c.width).width(), c.width);
  }
}

// Each line break mode breaks the text's lines its own way: character
// wrapping fills each line, whatever the words; clipping and truncating
// keep each paragraph on one line; word wrapping is also the mode of a
// text that names none, or one it does not know.
TEST(TextLayout, TheTextsLineBreakModeBreaksItsLines) {
  // A line separator splits the text into two paragraphs.
  const QString string = QStringLiteral("alpha beta gamma delta epsilon\u2028zeta");
  const double width = 80;
  // The first paragraph starts at 0 and the second just after the separator: the line starts of
  // the modes that keep each paragraph on one line.
  const QList<int> paragraphs = {0, int(string.indexOf(QChar::LineSeparator)) + 1};
  const CSAttributedString plain(string, FormatOfSize(12));
  const QList<int> wrappedAtWords = LineStartsWrapped(plain, width, QTextOption::WrapAtWordBoundaryOrAnywhere);
  const QList<int> wrappedAnywhere = LineStartsWrapped(plain, width, QTextOption::WrapAnywhere);
  // Width 80 must wrap beyond the paragraph breaks, and wrapping anywhere must break differently
  // from wrapping at words; otherwise the cases below could not tell the modes apart.
  ASSERT_GT(wrappedAtWords.size(), paragraphs.size());
  ASSERT_NE(wrappedAnywhere, wrappedAtWords);
  struct Case {
    const char* name;
    std::optional<int> mode;
    QList<int> starts;
  };
  const Case cases[] = {
      {"none named", std::nullopt, wrappedAtWords},
      {"word wrapping", kLineBreakByWordWrapping, wrappedAtWords},
      {"character wrapping", kLineBreakByCharWrapping, wrappedAnywhere},
      {"clipping", kLineBreakByClipping, paragraphs},
      {"truncating the head", kLineBreakByTruncatingHead, paragraphs},
      {"truncating the tail", kLineBreakByTruncatingTail, paragraphs},
      {"truncating the middle", kLineBreakByTruncatingMiddle, paragraphs},
      {"unknown", 42, wrappedAtWords},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mode travels in the format's line break mode property; nullopt leaves it unset.
    const CSAttributedString text(string, FormatOfSize(12, Qt::AlignLeft, c.mode));
    EXPECT_EQ(LineStarts(TextBoxLines(text, width)), c.starts);
  }
}
