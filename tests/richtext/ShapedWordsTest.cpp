// A line broken from kept word shapes must be the line QTextLayout makes of
// the whole text: the same units, the same natural width, and the same
// advances and heights as the part typeset alone, at every width, in fonts
// with kerning, ligatures and overhanging italics. Where the kept shapes
// cannot answer for sure, none is given; plain prose always gets one.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QTextLayout>
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "richtext/ShapedWords.h"
#include "support/TextDrawing.h"

namespace {

QTextOption Style(QTextOption::WrapMode wrap) {
  QTextOption option(Qt::AlignLeft);
  option.setTabs({QTextOption::Tab(18.0, QTextOption::LeftTab)});
  option.setUseDesignMetrics(true);
  option.setWrapMode(wrap);
  return option;
}

// Qt's own answer: the first line of the whole text in the width, and the
// part it holds typeset alone; in the font alone, or with the formats.
ShapedWordsLine QtLineOf(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
                         double width) {
  ShapedWordsLine qt;
  QTextLayout wrapped(text, font, TextReferenceDevice());
  wrapped.setTextOption(Style(QTextOption::WrapAtWordBoundaryOrAnywhere));
  if (!formats.isEmpty()) wrapped.setFormats(formats);
  wrapped.beginLayout();
  QTextLine line = wrapped.createLine();
  line.setLineWidth(width);
  qt.count = line.textLength();
  qt.natural = line.naturalTextWidth();
  wrapped.endLayout();
  const QString part = text.left(qt.count);
  qsizetype trailing = part.size();
  while (trailing > 0 && part.at(trailing - 1) == u' ') --trailing;
  QList<QTextLayout::FormatRange> clipped;
  for (QTextLayout::FormatRange range : formats) {
    if (range.start >= qt.count) break;
    range.length = std::min(range.length, qt.count - range.start);
    clipped.append(range);
  }
  QTextLayout alone(part, font, TextReferenceDevice());
  alone.setTextOption(Style(QTextOption::NoWrap));
  if (!clipped.isEmpty()) alone.setFormats(clipped);
  alone.beginLayout();
  QTextLine typeset = alone.createLine();
  typeset.setLineWidth(1.0e7);
  alone.endLayout();
  qt.full = typeset.cursorToX(int(part.size()));
  qt.beforeBlanks = typeset.cursorToX(int(trailing));
  qt.ascent = typeset.ascent();
  qt.descent = typeset.descent();
  qt.leading = typeset.leading();
  return qt;
}

ShapedWordsLine QtLine(const QString& text, const QFont& font, double width) {
  return QtLineOf(text, font, {}, width);
}

std::string Describe(const ShapedWordsLine& l) {
  return "count " + std::to_string(l.count) + " natural " + std::to_string(l.natural) + " full " +
         std::to_string(l.full) + " before blanks " + std::to_string(l.beforeBlanks) + " ascent " +
         std::to_string(l.ascent) + " descent " + std::to_string(l.descent) + " leading " + std::to_string(l.leading);
}

bool Same(const ShapedWordsLine& a, const ShapedWordsLine& b) {
  return a.count == b.count && a.natural == b.natural && a.full == b.full && a.beforeBlanks == b.beforeBlanks &&
         a.ascent == b.ascent && a.descent == b.descent && a.leading == b.leading;
}

struct Checked {
  int answered = 0, declined = 0;
};

// Breaks the text at the width both ways; an answer must be Qt's.
void ExpectQtsLine(const QString& text, const QFont& font, double width, Checked* checked) {
  const std::optional<ShapedWordsLine> shaped = BreakAtShapedWords(text, font, Style(QTextOption::NoWrap), width);
  if (!shaped) {
    ++checked->declined;
    return;
  }
  ++checked->answered;
  const ShapedWordsLine qt = QtLine(text, font, width);
  EXPECT_TRUE(Same(*shaped, qt)) << QFontInfo(font).family().toStdString() << " " << font.pointSizeF() << "pt at "
                                 << width << ": \"" << text.toStdString() << "\"\n kept words " << Describe(*shaped)
                                 << "\n Qt " << Describe(qt);
}

// Where each unit of the text starts on one unwrapped line, and where the
// last one ends.
std::vector<double> UnitStarts(const QString& text, const QFont& font) {
  QTextLayout layout(text, font, TextReferenceDevice());
  layout.setTextOption(Style(QTextOption::NoWrap));
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1.0e7);
  layout.endLayout();
  std::vector<double> starts;
  for (int i = 0; i <= text.size(); ++i) starts.push_back(line.cursorToX(i));
  return starts;
}

// The widths worth trying for a text: around every width Qt could stop a
// line at (each prefix, give or take a step of Qt's fixed point), and a
// spread of others.
std::vector<double> WidthsFor(const QString& text, const QFont& font) {
  std::vector<double> widths{0, 0.5, 3, 1.0e7};
  const std::vector<double> starts = UnitStarts(text, font);
  for (size_t i = 1; i < starts.size(); ++i)
    for (double step : {-1.0 / 64, 0.0, 1.0 / 64, 0.4, 1.5}) widths.push_back(starts[i] + step);
  for (double w = 7.3; w < starts.back() + 20; w += 9.7) widths.push_back(w);
  return widths;
}

QFont MakeFont(const char* family, double points, bool bold = false, bool italic = false, double spacing = 0) {
  QFont font{QString::fromLatin1(family)};
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setItalic(italic);
  if (spacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return font;
}

std::vector<QFont> Fonts() {
  return {MakeFont("DejaVu Sans", 12),
          MakeFont("DejaVu Sans", 17, true),
          MakeFont("DejaVu Serif", 13.5, false, true),
          MakeFont("DejaVu Sans Mono", 10),
          MakeFont("Nimbus Roman", 12),
          MakeFont("Nimbus Sans", 11, false, true),
          MakeFont("URW Bookman", 14, true),
          MakeFont("Z003", 16),
          MakeFont("DejaVu Sans", 12, false, false, 1.25)};
}

const std::vector<QString>& Texts() {
  static const std::vector<QString> texts = {
      QStringLiteral("The quick brown fox jumps over the lazy dog."),
      QStringLiteral("AVATAR WAVE Tyre Yoyo LT Ta. To, Vo; \"quoted\" (aside) [note] {set}"),
      QStringLiteral("office affluent fjord waffle fifty flow - efficient"),
      QStringLiteral("read-only and/or e.g. it's 100% $5 a?b c!d x=y well-known self-evident"),
      QStringLiteral("caf\u00e9 na\u00efve \u201cquoted\u201d it\u2019s \u2026 Menu \u25b8 Item 90\u00b0 \u2212 1 "
                     "\u2014 dash \u2013 en"),
      QStringLiteral("Word  with  double  blanks and trailing "),
      QStringLiteral(" leading blank"),
      QStringLiteral("Supercalifragilisticexpialidocious antidisestablishmentarianism"),
      QStringLiteral("1234 5678 90 12.5 3,000 (7)"),
      QStringLiteral("ends with a blank "),
  };
  return texts;
}

TEST(ShapedWordsTest, LinesAreQtsInEveryFontAtEveryWidth) {
  Checked checked;
  for (const QFont& font : Fonts()) {
    for (const QString& text : Texts()) {
      for (double width : WidthsFor(text, font)) ExpectQtsLine(text, font, width, &checked);
      if (HasFailure()) return;
    }
  }
  // Most of these texts are plain enough to be answered at most widths.
  EXPECT_GT(checked.answered, checked.declined);
}

TEST(ShapedWordsTest, RandomProseIsBrokenAsQtBreaksIt) {
  static const char16_t* const kWords[] = {u"a",         u"an",
                                           u"the",       u"of",
                                           u"To",        u"AV",
                                           u"Wave",      u"office",
                                           u"fluffy",    u"drag-and-drop",
                                           u"and/or",    u"e.g.",
                                           u"(see",      u"below)",
                                           u"it's",      u"\u201cso\u201d",
                                           u"\u2026",    u"\u25b8",
                                           u"caf\u00e9", u"x\u00b2",
                                           u"100%",      u"$5",
                                           u"T.",        u"Ty",
                                           u"Yo,",       u"f",
                                           u"j",         u"V;",
                                           u"L'",        u"ff",
                                           u"1.5",       u"what?",
                                           u"No!",       u"\u2014"};
  std::mt19937 random(20261218);
  std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
  Checked checked;
  for (const QFont& font : Fonts()) {
    for (int round = 0; round < 6; ++round) {
      QString text;
      const int words = 6 + int(random() % 14);
      for (int i = 0; i < words; ++i) {
        if (i > 0) text += u' ';
        text += QString::fromUtf16(kWords[pick(random)]);
      }
      if (random() % 4 == 0) text += u' ';
      for (double width : WidthsFor(text, font)) ExpectQtsLine(text, font, width, &checked);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(checked.answered, 0);
}

// A text in several runs: Qt shapes each format range as an item of its
// own, whatever it changes (the colour of a link, the face of a key name).
struct Piece {
  const char16_t* text;
  QFont font;
  QColor color = Qt::black;
};

void ExpectQtsLinesOfRuns(const std::vector<Piece>& pieces, Checked* checked) {
  QString text;
  QList<QTextLayout::FormatRange> formats;
  std::vector<QFont> fonts;
  for (const Piece& piece : pieces) {
    QTextCharFormat format;
    format.setFont(piece.font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(piece.color);
    const QString part = QString::fromUtf16(piece.text);
    formats.append(QTextLayout::FormatRange{int(text.size()), int(part.size()), format});
    fonts.emplace_back(format.font(), TextReferenceDevice());
    text += part;
  }
  std::vector<ShapedWordsRun> runs;
  for (qsizetype i = 0; i < formats.size(); ++i)
    runs.push_back(ShapedWordsRun{formats[i].start, formats[i].length, &fonts[size_t(i)]});
  for (double width : WidthsFor(text, pieces.front().font)) {
    const std::optional<ShapedWordsLine> shaped = BreakAtShapedWords(text, runs, Style(QTextOption::NoWrap), width);
    if (!shaped) {
      ++checked->declined;
      continue;
    }
    ++checked->answered;
    const ShapedWordsLine qt = QtLineOf(text, formats.first().format.font(), formats, width);
    EXPECT_TRUE(Same(*shaped, qt)) << "at " << width << ": \"" << text.toStdString() << "\"\n kept words "
                                   << Describe(*shaped) << "\n Qt " << Describe(qt);
  }
}

TEST(ShapedWordsTest, RunsAreShapedApartAsQtShapesFormatRanges) {
  const QFont body = MakeFont("DejaVu Sans", 12);
  const QFont bold = MakeFont("DejaVu Sans", 12, true);
  const QFont big = MakeFont("DejaVu Serif", 20, false, true);
  const QFont mono = MakeFont("DejaVu Sans Mono", 11);
  const QFont roman = MakeFont("Nimbus Roman", 12);
  const QColor link(0x27, 0x2b, 0xd9);
  const std::vector<std::vector<Piece>> cases = {
      // A link inside a sentence: the colour alone splits the shaping.
      {{u"See the ", body}, {u"AVATAR Wave", body, link}, {u" chapter, To do it.", body}},
      // Blanks at the ends of runs, and runs that start or end inside words.
      {{u"Press ", body},
       {u"Ctrl", mono},
       {u"+", body},
       {u"Tab", mono},
       {u" to go on; ", body},
       {u"(see", bold},
       {u" below).", body}},
      // Heights of a big italic run on part of the line only.
      {{u"Small words before ", roman}, {u"Tall Words", big}, {u" and after them again.", roman}},
      // A blank that is a run of its own, and a word of pieces in three fonts.
      {{u"one", body}, {u" ", bold}, {u"two", big}, {u"Three", mono}, {u"Four five ", roman}},
      // Breaks Qt may make where runs meet inside a word.
      {{u"Use the read-", body}, {u"only mode, and/", body, link}, {u"or drag-", mono}, {u"and-drop it.", body}},
      // Same font, different colours, word by word.
      {{u"Red ", body, Qt::red},
       {u"green ", body, Qt::green},
       {u"blue", body, Qt::blue},
       {u" Tyre ", body},
       {u"LT", body, Qt::red}},
  };
  for (const std::vector<Piece>& pieces : cases) {
    Checked checked;
    ExpectQtsLinesOfRuns(pieces, &checked);
    if (HasFailure()) return;
    EXPECT_GT(checked.answered, 0);
  }
}

// Words of letters, digits and punctuation, every one up to three units
// long, each between two words at every width around it: Qt breaks some of
// them inside ("a?b", "1.5", "x-y"), by rules that look at their
// neighbours; a line broken from kept shapes must break them as Qt does.
TEST(ShapedWordsTest, PunctuatedWordsBreakWhereQtBreaksThem) {
  const QFont font = MakeFont("DejaVu Sans", 12);
  const std::u16string units = u"a1.,:'()\"!?-/\u2019";
  std::vector<QString> words;
  for (char16_t a : units) {
    words.push_back(QString(QChar(a)));
    for (char16_t b : units) {
      words.push_back(QString(QChar(a)) + QChar(b));
      for (char16_t c : units) words.push_back(QString(QChar(a)) + QChar(b) + QChar(c));
    }
  }
  Checked checked;
  for (const QString& word : words) {
    const QString text = QStringLiteral("Ab ") + word + QStringLiteral(" cd");
    const std::vector<double> starts = UnitStarts(text, font);
    for (qsizetype i = 3; i <= 3 + word.size(); ++i) ExpectQtsLine(text, font, starts[size_t(i)] + 0.5, &checked);
    if (HasFailure()) return;
  }
  EXPECT_GT(checked.answered, 0);
}

// Prose of letters, digits and single blanks, whose first word fits, is
// always answered; the other cases below never are.
TEST(ShapedWordsTest, WhatIsAnsweredAndWhatIsNot) {
  const QFont font = MakeFont("DejaVu Sans", 12);
  const QTextOption option = Style(QTextOption::NoWrap);
  for (double width : {60.0, 100.0, 250.0, 1000.0}) {
    EXPECT_TRUE(BreakAtShapedWords(u"Plain words of prose 2026 in one style", font, option, width)) << width;
  }
  struct Case {
    const char16_t* text;
    double width;
    const char* why;
  };
  const Case declined[] = {
      {u"", 100, "no text"},
      {u" starts with a blank", 100, "a blank first"},
      {u"two  blanks", 100, "two blanks in a row"},
      {u"ends with blanks  ", 100, "two trailing blanks"},
      {u"Incomprehensibilities everywhere", 40, "the first word is wider than the line"},
      {u"tab\there", 100, "a tab"},
      {u"soft\u00adhyphen", 100, "a soft hyphen"},
      {u"non\u2011breaking", 100, "a non-breaking hyphen"},
      {u"no\u00a0break", 100, "a no-break space"},
      {u"\u05e9\u05dc\u05d5\u05dd abc", 100, "another script"},
      {u"e\u0301t\u00e9", 100, "a combining mark"},
      {u"zero\u200bwidth", 100, "a format character"},
  };
  for (const Case& c : declined) {
    EXPECT_FALSE(BreakAtShapedWords(QString::fromUtf16(c.text), font, option, c.width)) << c.why;
  }
}

// The kept shapes are per font and per thread; forgetting them changes no
// answer.
TEST(ShapedWordsTest, AnswersDoNotDependOnWhatWasKept) {
  const QFont font = MakeFont("Nimbus Roman", 12);
  const QTextOption option = Style(QTextOption::NoWrap);
  const QString text = QStringLiteral("AVATAR Tyre office Wave To. Yo, fluffy T.");
  std::vector<std::optional<ShapedWordsLine>> warm, cold;
  for (double width = 20; width < 300; width += 13) warm.push_back(BreakAtShapedWords(text, font, option, width));
  for (double width = 20; width < 300; width += 13) {
    ForgetShapedWords();
    cold.push_back(BreakAtShapedWords(text, font, option, width));
  }
  ASSERT_EQ(warm.size(), cold.size());
  for (size_t i = 0; i < warm.size(); ++i) {
    ASSERT_EQ(warm[i].has_value(), cold[i].has_value()) << i;
    if (warm[i]) EXPECT_TRUE(Same(*warm[i], *cold[i])) << i;
  }
}

// More words and fonts than a thread keeps: the kept ones are dropped along
// the way (in the middle of a paragraph's words too), and lines stay Qt's.
TEST(ShapedWordsTest, LinesStayQtsWhenKeptWordsAreDropped) {
  const QFont font = MakeFont("DejaVu Serif", 11);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> letter(0, 25);
  Checked checked;
  for (int text = 0; text < 120; ++text) {
    QString words;
    for (int i = 0; i < 200; ++i) {
      if (i > 0) words += u' ';
      for (int j = 0; j < 6; ++j) words += QChar(u'a' + letter(random));
    }
    ExpectQtsLine(words, font, 150.0 + text, &checked);
    if (HasFailure()) return;
  }
  EXPECT_EQ(checked.answered, 120);
  // More fonts than a thread keeps, in turn, twice around.
  for (int round = 0; round < 2; ++round) {
    for (int points = 8; points < 28; ++points) {
      ExpectQtsLine(QStringLiteral("Words in twenty sizes, AVATAR Wave."), MakeFont("Nimbus Sans", points), 120,
                    &checked);
      if (HasFailure()) return;
    }
  }
  EXPECT_EQ(checked.answered, 160);
}

}  // namespace
