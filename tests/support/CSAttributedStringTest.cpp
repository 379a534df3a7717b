/*
 * Checks CSAttributedString, a string with format runs, and ExpectWellFormed asserts after edits
 * that runs tile the text with no two neighbours alike. The tests set and merge formats over
 * clipped ranges and follow which format inserted or replaced characters take. They check that
 * appending piece by piece matches formatting the whole, build paragraph-styled strings from plain
 * ones, and replace every occurrence of a search string in place or in a copy.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/CSAttributedString.h"
#include "support/Fonts.h"

namespace {

QTextCharFormat Bold() {
  QTextCharFormat f;
  f.setFontWeight(QFont::Bold);
  return f;
}

QTextCharFormat Red() {
  QTextCharFormat f;
  f.setForeground(QColor(Qt::red));
  return f;
}

// Runs must tile the text exactly and never repeat a format side by side.
void ExpectWellFormed(const CSAttributedString& s) {
  // next is where the following run must start; after the last run it must equal the text's
  // length.
  int next = 0;
  for (int i = 0; i < s.runs().size(); ++i) {
    const auto& run = s.runs()[i];
    EXPECT_EQ(run.start, next);
    EXPECT_GT(run.length, 0);
    if (i > 0) {
      EXPECT_FALSE(s.runs()[i - 1].format == run.format);
    }
    next += run.length;
  }
  EXPECT_EQ(next, s.length());
}

TEST(CSAttributedStringTest, FormatsSplitMergeAndClip) {
  CSAttributedString s(QStringLiteral("Hello world"));
  s.setFormat(6, 5, Bold());
  ExpectWellFormed(s);
  ASSERT_EQ(s.runs().size(), 2);
  int start = -1, length = -1;
  // formatAt also reports the run around the position: 8 lies in bold "world", which starts at 6
  // for 5.
  EXPECT_TRUE(s.formatAt(8, &start, &length) == Bold());
  EXPECT_EQ(start, 6);
  EXPECT_EQ(length, 5);

  s.mergeFormat(4, 4, Red());  // "o wo" red, keeping bold on "wo"
  ExpectWellFormed(s);
  // Merging splits the text into "Hell" plain, "o " red, "wo" bold and red, and "rld" bold.
  EXPECT_EQ(s.runs().size(), 4);
  EXPECT_EQ(s.formatAt(7).fontWeight(), QFont::Bold);
  EXPECT_EQ(s.formatAt(7).foreground().color(), QColor(Qt::red));
  EXPECT_EQ(s.formatAt(5).fontWeight(), QFont::Normal);

  s.setFormat(0, 11, QTextCharFormat());  // back to one run
  EXPECT_EQ(s.runs().size(), 1);

  // Ranges outside the text are clipped; nothing outside is touched.
  s.setFormat(-5, 7, Bold());
  // (-5, 7) was clipped to 0 and 1, bold, and (9, 100) becomes 9 and 10, red; a start past the end
  // or a negative length changes nothing.
  s.setFormat(9, 100, Red());
  s.setFormat(50, 3, Bold());
  s.setFormat(3, -4, Bold());
  ExpectWellFormed(s);
  EXPECT_EQ(s.formatAt(1).fontWeight(), QFont::Bold);
  EXPECT_EQ(s.formatAt(10).foreground().color(), QColor(Qt::red));
  // Positions outside the text read the nearest end's format, and an empty string reads the
  // default format.
  EXPECT_TRUE(s.formatAt(-3) == s.formatAt(0));
  EXPECT_TRUE(s.formatAt(999) == s.formatAt(10));
  EXPECT_TRUE(CSAttributedString().formatAt(0) == QTextCharFormat());
}

TEST(CSAttributedStringTest, EditingKeepsRunsInStep) {
  CSAttributedString s(QStringLiteral("abc"), Bold());
  s.append(QStringLiteral("def"), Red());
  s.replaceCharacters(3, 0, QStringLiteral("XY"));  // an insertion takes the format before it
  EXPECT_EQ(s.string(), QStringLiteral("abcXYdef"));
  EXPECT_EQ(s.formatAt(4).fontWeight(), QFont::Bold);
  s.replaceCharacters(5, 2, QStringLiteral("Z"));  // a replacement takes the first replaced one's
  EXPECT_EQ(s.string(), QStringLiteral("abcXYZf"));
  EXPECT_EQ(s.formatAt(5).foreground().color(), QColor(Qt::red));
  // Deleting four characters from 1 removes "bcXY", leaving "aZf".
  s.deleteCharacters(1, 4);
  EXPECT_EQ(s.string(), QStringLiteral("aZf"));
  ExpectWellFormed(s);
  // The range is clipped to the whole text, so text and runs both empty.
  s.deleteCharacters(-10, 100);
  EXPECT_TRUE(s.isEmpty());
  EXPECT_TRUE(s.runs().isEmpty());

  CSAttributedString t(QStringLiteral("0123456789"), Bold());
  t.setFormat(2, 3, Red());
  // Red covers 2 to 4, so "3456" keeps "34" red and "56" bold; a substring is clipped at the end,
  // and one starting past it is empty.
  const CSAttributedString middle = t.substring(3, 4);
  EXPECT_EQ(middle.string(), QStringLiteral("3456"));
  ASSERT_EQ(middle.runs().size(), 2);
  EXPECT_EQ(middle.runs()[0].length, 2);
  EXPECT_EQ(t.substring(8, 50).string(), QStringLiteral("89"));
  EXPECT_TRUE(t.substring(20, 5).isEmpty());
  // formatRanges gives bold, red, bold, the red starting at 2 for 3.
  const auto ranges = t.formatRanges();
  ASSERT_EQ(ranges.size(), 3);
  EXPECT_EQ(ranges[1].start, 2);
  EXPECT_EQ(ranges[1].length, 3);
}

TEST(CSAttributedStringTest, AppendingPiecesGivesTheRunsOfFormattingTheWhole) {
  // Each case: pieces appended one by one; the same text formatted piece by
  // piece with setFormat must give the same runs.
  struct Piece {
    const char* text;
    int format;  // 0 plain, 1 bold, 2 red
  };
  const QTextCharFormat formats[] = {QTextCharFormat(), Bold(), Red()};
  const std::vector<std::vector<Piece>> cases = {
      {{"ab", 1}, {"cd", 1}, {"ef", 1}},           // one run in the end
      {{"ab", 1}, {"cd", 2}, {"ef", 1}},           // equal formats apart stay apart
      {{"ab", 0}, {"", 1}, {"cd", 0}},             // an empty piece joins nothing
      {{"", 2}, {"x", 2}, {"yz", 0}, {"w", 0}},    // starting empty
      {{"a", 1}, {"b", 2}, {"c", 2}, {"d", 1}, {"e", 1}},
  };
  for (const std::vector<Piece>& pieces : cases) {
    CSAttributedString appended;
    QString whole;
    for (const Piece& piece : pieces) {
      appended.append(QString::fromLatin1(piece.text), formats[piece.format]);
      whole += QString::fromLatin1(piece.text);
    }
    CSAttributedString formatted(whole);
    int at = 0;
    for (const Piece& piece : pieces) {
      const int length = int(qstrlen(piece.text));
      formatted.setFormat(at, length, formats[piece.format]);
      at += length;
    }
    ExpectWellFormed(appended);
    EXPECT_EQ(appended.string(), whole);
    // Equal runs mean append joins a piece to the last run when formats match and adds nothing for
    // an empty piece.
    EXPECT_TRUE(appended.runs() == formatted.runs()) << whole.toStdString();
  }
  // A styled text appended as a whole joins at its first run only.
  CSAttributedString first(QStringLiteral("ab"), Bold());
  CSAttributedString second(QStringLiteral("cd"), Bold());
  second.append(QStringLiteral("ef"), Red());
  first.append(second);
  ExpectWellFormed(first);
  ASSERT_EQ(first.runs().size(), 2);
  // "ab" and "cd" join into one bold run of 4; "ef" stays a red run.
  EXPECT_EQ(first.runs()[0].length, 4);
}

TEST(CSAttributedStringTest, FromStringWithParagraphAttributes) {
  EXPECT_TRUE(AttributedStringFromString(QString(), nullptr, 100, QColor()).isEmpty());
  const QFont font = FontWithName(QStringLiteral("DejaVu Serif"), 15);
  // The third argument picks the alignment as these checks show, 100 left, 101 centred, 102 right,
  // and by default lines are truncated at the tail.
  const CSAttributedString centred = AttributedStringFromString(QStringLiteral("7"), &font, 101, Qt::blue);
  EXPECT_EQ(ParagraphAlignment(centred), Qt::AlignHCenter);
  EXPECT_EQ(ParagraphLineBreakMode(centred), kLineBreakByTruncatingTail);
  EXPECT_EQ(centred.formatAt(0).font().pointSizeF(), 15);
  EXPECT_EQ(centred.formatAt(0).foreground().color(), QColor(Qt::blue));
  EXPECT_EQ(ParagraphAlignment(AttributedStringFromString(QStringLiteral("x"), nullptr, 102, QColor())),
            Qt::AlignRight);
  // The two extra arguments give clipping instead of truncation and a bottom margin of 6; with no
  // font the system size is used, and an invalid colour leaves the foreground unset.
  const CSAttributedString left = AttributedStringFromString(QStringLiteral("x"), nullptr, 100, QColor(), 2, 6);
  EXPECT_EQ(ParagraphAlignment(left), Qt::AlignLeft);
  EXPECT_EQ(ParagraphLineBreakMode(left), kLineBreakByClipping);
  EXPECT_EQ(left.formatAt(0).doubleProperty(QTextFormat::BlockBottomMargin), 6);
  EXPECT_FALSE(left.formatAt(0).hasProperty(QTextFormat::ForegroundBrush));  // drawn in the text colour
  EXPECT_EQ(left.formatAt(0).font().pointSizeF(), SystemFontSize());
}

}  // namespace

TEST(CSAttributedStringTest, ReplaceEveryOccurrenceKeepingFormats) {
  CSAttributedString s(QStringLiteral("a cat, A CAT, a dog"));
  s.setFormat(7, 5, Bold());  // the second "A CAT"
  CSAttributedString exact = s;
  // With the last argument false the case must match, so only "cat" is replaced; true also takes
  // "CAT".
  EXPECT_EQ(ReplaceInAttributedString(exact, QStringLiteral("cat"), QStringLiteral("lion"), false), 1);
  EXPECT_EQ(exact.string(), QStringLiteral("a lion, A CAT, a dog"));

  EXPECT_EQ(ReplaceInAttributedString(s, QStringLiteral("cat"), QStringLiteral("lion"), true), 2);
  EXPECT_EQ(s.string(), QStringLiteral("a lion, A lion, a dog"));
  ExpectWellFormed(s);
  // "A lion" moved one character right, so 10 lies in it and is bold.
  EXPECT_TRUE(s.formatAt(10) == Bold());  // took the format of what it replaced
  EXPECT_FALSE(s.formatAt(3) == Bold());

  // The search goes on after each replacement, which may hold the text sought.
  CSAttributedString grow(QStringLiteral("aXa"));
  EXPECT_EQ(ReplaceInAttributedString(grow, QStringLiteral("a"), QStringLiteral("aa"), false), 2);
  EXPECT_EQ(grow.string(), QStringLiteral("aaXaa"));
  // An empty search string replaces nothing; an empty replacement deletes each match.
  EXPECT_EQ(ReplaceInAttributedString(grow, QString(), QStringLiteral("z"), false), 0);
  EXPECT_EQ(ReplaceInAttributedString(grow, QStringLiteral("X"), QString(), false), 1);
  EXPECT_EQ(grow.string(), QStringLiteral("aaaa"));
}

TEST(CSAttributedStringTest, StringByReplacingCopiesOnlyWhenThereIsAnOccurrence) {
  const CSAttributedString s(QStringLiteral("one two one"));
  int count = -1;
  // No match gives no copy and a count of 0; an empty search string gives no copy either.
  EXPECT_FALSE(StringByReplacing(s, QStringLiteral("three"), QStringLiteral("x"), false, &count).has_value());
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(StringByReplacing(s, QString(), QStringLiteral("x"), false, &count).has_value());
  const auto replaced = StringByReplacing(s, QStringLiteral("ONE"), QStringLiteral("1"), true, &count);
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(replaced->string(), QStringLiteral("1 two 1"));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(s.string(), QStringLiteral("one two one"));  // the original is untouched
}
