#pragma once

// Breaking a line of text in one font from its words' kept shapes.
//
// Qt's line layout shapes the whole run of a text before it finds where the
// first line ends, and a paragraph's lines are measured again at every
// relayout (a window resized, a chapter shown again). The same words come
// back paragraph after paragraph, so each word is shaped once, with the blank
// before and after it as it stands in the text, and its advances are kept;
// a line is then broken by adding them up the way QTextLayout does. Only
// text whose every break and advance the kept words decide for sure gets an
// answer: text of one script, of letters, numbers, punctuation and symbols
// its fonts hold, single blanks between words, each word breakable only at
// its blanks, the first one fitting the width. Anything else gets none, and
// the caller lays the text out itself.

#include <QFont>
#include <QStringView>
#include <QTextOption>
#include <optional>
#include <span>

// The first line of a text in a width, as QTextLayout makes it when it
// wraps at word boundaries (or anywhere, when one word does not fit).
struct ShapedWordsLine {
  int count = 0;            // units on the line, its trailing blank with them
  double natural = 0;       // the line's width (QTextLine::naturalTextWidth)
  double full = 0;          // the advance of those units typeset alone
  double beforeBlanks = 0;  // the advance up to the trailing blank
  double ascent = 0, descent = 0, leading = 0;
};

// A stretch of the text in one font: Qt shapes each apart (each format
// range of a layout is an item of its own, whatever it changes).
struct ShapedWordsRun {
  int start = 0;
  int length = 0;
  const QFont* font = nullptr;
};

// `runs` follow one another over the whole text; `unwrapped` is the option
// the text is shaped with (design metrics, tab stops), its wrap mode unused.
std::optional<ShapedWordsLine> BreakAtShapedWords(QStringView text, std::span<const ShapedWordsRun> runs,
                                                  const QTextOption& unwrapped, double width);
// The text all in one font.
std::optional<ShapedWordsLine> BreakAtShapedWords(QStringView text, const QFont& font, const QTextOption& unwrapped,
                                                  double width);

// Drops this thread's kept shapes.
void ForgetShapedWords();
