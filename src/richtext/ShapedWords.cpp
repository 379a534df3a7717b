#include "richtext/ShapedWords.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/TextDrawing.h"
#include "support/TextUtilities.h"

namespace {

// Qt keeps positions in 1/64 of a point and adds them as integers; the
// figures here are kept and added the same way.
using Fixed = int64_t;

// A position Qt handed out, back in its own units (it was one exactly).
Fixed FromPosition(double x) {
  return Fixed(std::llround(x * 64.0));
}

// A width as Qt keeps it when a line is given it: cut toward zero.
Fixed FromWidth(double width) {
  return Fixed(static_cast<int32_t>(width * 64.0));
}

double ToPoints(Fixed f) {
  return double(f) / 64.0;
}

constexpr char16_t kBlank = u' ';
// What stands before a word when it is shaped: in a text with a Latin
// letter, a Latin letter, so that a word of characters of no script gets the
// script the text gives it; and a tab, which Qt makes an item of its own, so
// that no shaping reaches from the letter into the word.
constexpr char16_t kLatinLead[] = u"x\t";
constexpr qsizetype kLeadUnits = 2;
// Widths handed in are kept within this, as the callers keep theirs.
constexpr double kMaxWidth = 1.0e7;
// Qt shapes a longer run as several items.
constexpr qsizetype kMaxUnits = 3000;
// How far ahead words are shaped when one is not kept.
constexpr qsizetype kAheadUnits = 2000;
// Kept words over all fonts of a thread, and fonts, before all are dropped.
constexpr size_t kMaxWords = size_t(1) << 14;
constexpr size_t kMaxFonts = 16;
constexpr Fixed kNotMeasured = -1;
constexpr Fixed kUnmeasurable = -2;

struct WordShape {
  Fixed blankBefore = 0;          // the blank before the word, when its key starts with one
  Fixed advance = 0;              // the word's glyphs, with their kerning toward a blank after it
  Fixed overhang = kNotMeasured;  // how far the last glyph's ink reaches past its advance
  // The widest part of the word before a place inside it where Qt may
  // break a line (after a hyphen, a slash, "1," before "024"...), when
  // there is one.
  Fixed widestBreak = 0;
  bool measured = false;      // the figures stand for the word in any text
  bool breaksInside = false;  // Qt may break a line inside the word
};

struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view key) const { return std::hash<std::u16string_view>{}(key); }
};

struct FontShapes {
  QFont font;
  bool designMetrics = false;
  bool latin = false;  // words are shaped as in a text of the Latin script, not of none
  QTextOption option;  // unwrapped
  bool usable = false;
  Fixed minimumOverhang = 0;  // the overhang Qt's line breaking assumes any glyph of the font may have
  Fixed endBlank = 0;         // a blank with nothing after it
  double ascent = 0, descent = 0, leading = 0;
  std::array<int8_t, 128> ascii{};  // 1: a word may hold the unit; -1: not; 0: not yet known
  QHash<char16_t, bool> others;
  std::unordered_map<std::u16string, WordShape, KeyHash, std::equal_to<>> words;
};

struct ThreadShapes {
  std::vector<std::unique_ptr<FontShapes>> fonts;
  size_t words = 0;
};

ThreadShapes& Shapes() {
  thread_local ThreadShapes shapes;
  return shapes;
}

std::u16string_view KeyOf(QStringView text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())};
}

// A text after the lead, laid out on one line that is never wrapped.
class LeadLine {
 public:
  LeadLine(QStringView text, const FontShapes& shapes)
      : m_layout(Text(text, shapes.latin), shapes.font, TextReferenceDevice()) {
    m_layout.setTextOption(shapes.option);
    m_layout.setCacheEnabled(true);
    m_layout.beginLayout();
    m_line = m_layout.createLine();
    if (m_line.isValid()) m_line.setLineWidth(kMaxWidth);
    m_layout.endLayout();
  }

  bool valid() const { return m_line.isValid() && m_layout.lineCount() == 1; }
  // Where the unit at `index` of the text starts.
  Fixed at(qsizetype index) const { return FromPosition(m_line.cursorToX(int(kLeadUnits + index))); }
  Fixed natural() const { return FromPosition(m_line.naturalTextWidth()); }
  const QTextLine& line() const { return m_line; }
  // Whether the line is as tall as the font's own lines: no glyph of it
  // came from another font that would make it taller.
  bool hasHeightsOf(const FontShapes& shapes) const {
    return m_line.ascent() == shapes.ascent && m_line.descent() == shapes.descent && m_line.leading() == shapes.leading;
  }
  // The last glyph the unit at `index` is drawn with; 0 for none.
  quint32 glyphAt(qsizetype index) const {
    const QList<QGlyphRun> runs = m_layout.glyphRuns(int(kLeadUnits + index), 1);
    if (runs.size() != 1 || runs.first().glyphIndexes().isEmpty()) return 0;
    return runs.first().glyphIndexes().last();
  }

 private:
  // The lead, as long either way (a tab of no script stands for the letter
  // in a text of no script), and the text.
  static QString Text(QStringView text, bool latin) {
    QString all;
    all.reserve(kLeadUnits + text.size());
    all.append(latin ? QStringView(kLatinLead, kLeadUnits) : QStringView(u"\t\t"));
    all.append(text);
    return all;
  }

  QTextLayout m_layout;
  QTextLine m_line;
};

FontShapes& ShapesOf(const QFont& font, const QTextOption& unwrapped, bool latin) {
  ThreadShapes& shapes = Shapes();
  const bool designMetrics = unwrapped.useDesignMetrics();
  for (auto known = shapes.fonts.begin(); known != shapes.fonts.end(); ++known) {
    if ((*known)->designMetrics != designMetrics || (*known)->latin != latin || !((*known)->font == font)) continue;
    // The fonts stay in the order they were last used in.
    if (std::next(known) != shapes.fonts.end()) std::rotate(known, std::next(known), shapes.fonts.end());
    return *shapes.fonts.back();
  }
  auto made = std::make_unique<FontShapes>();
  made->font = font;
  made->designMetrics = designMetrics;
  made->latin = latin;
  made->option = unwrapped;
  made->option.setWrapMode(QTextOption::NoWrap);
  const QFontMetricsF metrics(font, TextReferenceDevice());
  // Qt measures a line broken before a word to the blank's advance: the
  // blank's ink must stay inside it.
  if (metrics.inFont(QChar(u'x')) && metrics.inFont(QChar(kBlank)) && metrics.rightBearing(QChar(kBlank)) >= 0) {
    // The font's own heights, as every line of it has them.
    const LeadLine blank(u" ", *made);
    if (blank.valid()) {
      made->endBlank = blank.at(1) - blank.at(0);
      made->ascent = blank.line().ascent();
      made->descent = blank.line().descent();
      made->leading = blank.line().leading();
      made->minimumOverhang = -std::min<Fixed>(0, FromWidth(metrics.minRightBearing()));
      made->usable = made->endBlank >= 0;
    }
  }
  shapes.fonts.push_back(std::move(made));
  return *shapes.fonts.back();
}

// Whether a unit may stand in a kept word whatever its font: a cased
// letter, digit, punctuation or symbol of the Latin script or of none (so
// that the text is one run of one script), shaped on its own (no mark joins
// it), and not a break or a blank Qt treats apart.
bool QualifiesForWords(char16_t c) {
  if (c <= kBlank || c == 0x7F || c == 0xFFFC || QChar::isSurrogate(c)) return false;
  switch (TypeOfChar(c)) {
    case kCharUpperCase:
    case kCharLowerCase:
    case kCharDigit:
    case kCharPunctuation:  // or symbol
      break;
    default:
      return false;
  }
  const QChar unit(c);
  const QChar::Script script = unit.script();
  if (script != QChar::Script_Latin && script != QChar::Script_Common) return false;
  // A non-breaking hyphen is typeset as a hyphen; such units join words.
  return unit.decompositionTag() != QChar::NoBreak;
}

// Whether a word may hold the unit in the font: the font has a glyph for
// it (no other font is looked up for it).
bool MayStandInWord(FontShapes& shapes, char16_t c) {
  if (c < 128 && shapes.ascii[c] != 0) return shapes.ascii[c] > 0;
  if (c >= 128) {
    if (const auto known = shapes.others.constFind(c); known != shapes.others.cend()) return known.value();
  }
  const bool may = QualifiesForWords(c) && QFontMetricsF(shapes.font, TextReferenceDevice()).inFont(QChar(c));
  if (c < 128)
    shapes.ascii[c] = may ? 1 : -1;
  else
    shapes.others.insert(c, may);
  return may;
}

bool IsAsciiLetterOrDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

void Keep(FontShapes& shapes, std::u16string_view key, const WordShape& shape) {
  ThreadShapes& all = Shapes();
  if (all.words >= kMaxWords) {
    for (const std::unique_ptr<FontShapes>& font : all.fonts) font->words.clear();
    all.words = 0;
  }
  if (shapes.words.emplace(std::u16string(key), shape).second) ++all.words;
}

bool HasBlankBefore(QStringView key) {
  return key.size() > 1 && key.front() == kBlank;
}

bool HasBlankAfter(QStringView key) {
  return key.size() > 1 && key.back() == kBlank;
}

// The word of a key, without its blanks.
QStringView WordOfKey(QStringView key) {
  const qsizetype before = HasBlankBefore(key) ? 1 : 0, after = HasBlankAfter(key) ? 1 : 0;
  return key.mid(before, key.size() - before - after);
}

// Whether every unit of the word may stand in a kept word of the font.
bool MayHold(FontShapes& shapes, QStringView word) {
  if (word.isEmpty()) return false;
  for (const QChar unit : word)
    if (!MayStandInWord(shapes, unit.unicode())) return false;
  return true;
}

bool IsOpening(char16_t c) {
  return c == u'(' || c == u'[' || c == u'{' || c == u'"' || c == u'\'' || c == 0x2018 || c == 0x201C;
}

bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Whether the pair joins inside a word: an apostrophe before a letter or
// digit, a full stop, comma or colon before a letter (before a digit, Qt
// may break after them).
bool IsJoining(char16_t c, char16_t next) {
  if (c == u'\'' || c == 0x2019) return IsAsciiLetterOrDigit(next);
  return (c == u'.' || c == u',' || c == u':') && IsAsciiLetter(next);
}

bool IsClosing(char16_t c) {
  return c == u'.' || c == u',' || c == u':' || c == u';' || c == u'!' || c == u'?' || c == u')' || c == u']' ||
         c == u'}' || c == u'"' || c == u'\'' || c == 0x2019 || c == 0x201D;
}

// Whether no rule of line breaking can split the word, without asking Qt:
// one unit; or letters and digits, with apostrophes between them and full
// stops, commas and colons before letters, opening brackets and quotes
// before them and closing punctuation after them ("(see", "e.g.", "it's").
bool SurelyUnbroken(QStringView word) {
  const qsizetype size = word.size();
  if (size <= 1) return true;
  qsizetype i = 0;
  while (i < size && IsOpening(word[i].unicode())) ++i;
  if (i == size || !IsAsciiLetterOrDigit(word[i].unicode())) return false;
  while (i < size) {
    if (IsAsciiLetterOrDigit(word[i].unicode())) {
      ++i;
    } else if (i + 1 < size && IsJoining(word[i].unicode(), word[i + 1].unicode())) {
      i += 2;
    } else {
      break;
    }
  }
  while (i < size && IsClosing(word[i].unicode())) ++i;
  return i == size;
}

// Where inside each word Qt may break a line, all found in one layout: the
// words one to a line, with no room, each line holding one word unless the
// word breaks inside. The places, counted from each word's start.
std::vector<std::vector<qsizetype>> BreakInside(const std::vector<QStringView>& words, const FontShapes& shapes) {
  QString all;
  std::vector<qsizetype> starts;
  for (const QStringView word : words) {
    if (!all.isEmpty()) all.append(kBlank);
    starts.push_back(all.size());
    all.append(word);
  }
  std::vector<std::vector<qsizetype>> inside(words.size());
  QTextLayout layout(all, shapes.font, TextReferenceDevice());
  QTextOption option = shapes.option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  size_t word = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(0);
    const qsizetype at = line.textStart();
    while (word + 1 < words.size() && starts[word + 1] <= at) ++word;
    if (at > starts[word] && at < starts[word] + words[word].size()) inside[word].push_back(at - starts[word]);
  }
  layout.endLayout();
  return inside;
}

// Records the places inside a word where Qt may break a line, and the
// widest part of the word before one; the word starts at `first` in the line.
void SetBreaksInside(WordShape* shape, const std::vector<qsizetype>& places, const LeadLine& line, qsizetype first) {
  shape->breaksInside = !places.empty();
  for (const qsizetype place : places)
    shape->widestBreak = std::max(shape->widestBreak, line.at(first + place) - line.at(first));
}

// A key not kept yet and where it starts in a text laid out.
struct Placed {
  QStringView key;
  qsizetype at = 0;
};

WordShape ShapeAlone(FontShapes& shapes, QStringView key);

// Keeps the shapes of the keys as one layout of the text shows them (no two
// keys alike): Qt shapes a run of words as it shapes each of them with the
// blanks beside it. Where a glyph of another font makes that layout
// taller, each key is shaped alone instead (a key alone is then not kept
// as measured).
void KeepPlaced(FontShapes& shapes, const QString& text, const std::vector<Placed>& placed) {
  if (placed.empty()) return;
  const LeadLine line(text, shapes);
  if (!line.valid() || !line.hasHeightsOf(shapes)) {
    if (placed.size() == 1)
      Keep(shapes, KeyOf(placed.front().key), WordShape{});
    else
      for (const Placed& p : placed) ShapeAlone(shapes, p.key);
    return;
  }
  std::vector<QStringView> doubtful;
  for (const Placed& p : placed) {
    const QStringView word = WordOfKey(p.key);
    if (!SurelyUnbroken(word)) doubtful.push_back(word);
  }
  const std::vector<std::vector<qsizetype>> inside =
      doubtful.empty() ? std::vector<std::vector<qsizetype>>() : BreakInside(doubtful, shapes);
  size_t nextDoubtful = 0;
  for (const Placed& p : placed) {
    const QStringView word = WordOfKey(p.key);
    const bool before = HasBlankBefore(p.key), after = HasBlankAfter(p.key);
    const qsizetype first = p.at + (before ? 1 : 0), end = first + word.size();
    WordShape shape;
    shape.blankBefore = before ? line.at(first) - line.at(p.at) : 0;
    shape.advance = line.at(end) - line.at(first);
    // Qt counts the ink of the layout's last glyph only.
    if (!after && end == text.size()) shape.overhang = std::max<Fixed>(0, line.natural() - line.at(end));
    shape.measured = shape.blankBefore >= 0 && shape.advance >= 0;
    if (!SurelyUnbroken(word)) SetBreaksInside(&shape, inside[nextDoubtful++], line, first);
    Keep(shapes, KeyOf(p.key), shape);
  }
}

// The shape of the word in `key` alone: the word, with the blank before it
// and the one after it where the text has them.
WordShape ShapeAlone(FontShapes& shapes, QStringView key) {
  if (MayHold(shapes, WordOfKey(key)))
    KeepPlaced(shapes, key.toString(), {Placed{key, 0}});
  else
    Keep(shapes, KeyOf(key), WordShape{});
  return shapes.words.find(KeyOf(key))->second;
}

// Shapes the keys (none kept yet, no two alike, each of units a word may
// hold) in one layout, each after a tab so that Qt shapes each apart.
void ShapeTogether(FontShapes& shapes, const std::vector<Placed>& keys) {
  QString text;
  std::vector<Placed> placed;
  for (const Placed& key : keys) {
    if (!text.isEmpty()) text.append(u'\t');
    placed.push_back(Placed{key.key, text.size()});
    text.append(key.key);
  }
  KeepPlaced(shapes, text, placed);
}

// The shape of the word in `key`.
WordShape ShapeOf(FontShapes& shapes, QStringView key) {
  if (const auto kept = shapes.words.find(KeyOf(key)); kept != shapes.words.end()) return kept->second;
  return ShapeAlone(shapes, key);
}

// Records what was measured of a kept word.
void Remeasured(FontShapes& shapes, QStringView key, const WordShape& shape) {
  if (const auto kept = shapes.words.find(KeyOf(key)); kept != shapes.words.end()) kept->second = shape;
}

// The overhang of the last glyph of the word in `key`: as the word shows it
// with nothing after it (Qt counts it at the end of a layout), when a blank
// after it leaves that glyph as it is. kUnmeasurable when it does not.
Fixed OverhangOf(FontShapes& shapes, QStringView key) {
  WordShape shape = ShapeOf(shapes, key);
  if (!shape.measured) return kUnmeasurable;
  if (shape.overhang != kNotMeasured) return shape.overhang;
  Fixed overhang = kUnmeasurable;
  if (!HasBlankAfter(key)) {
    const LeadLine line(key, shapes);
    if (line.valid()) overhang = std::max<Fixed>(0, line.natural() - line.at(key.size()));
  } else {
    const QStringView bare = key.chopped(1);
    const Fixed alone = OverhangOf(shapes, bare);
    if (alone >= 0) {
      const quint32 withBlank = LeadLine(key, shapes).glyphAt(bare.size() - 1);
      if (withBlank != 0 && withBlank == LeadLine(bare, shapes).glyphAt(bare.size() - 1)) overhang = alone;
    }
  }
  shape.overhang = overhang;
  Remeasured(shapes, key, shape);
  return overhang;
}

// Whether Qt breaks a word of pieces in several runs only at its blanks,
// as each piece alone: the answer is kept under the word after a tab,
// which no key of a word holds.
bool JoinsAcrossRuns(FontShapes& shapes, QStringView word) {
  thread_local QString key;
  key.clear();
  key.append(u'\t');
  key.append(word);
  if (const auto kept = shapes.words.find(KeyOf(key)); kept != shapes.words.end()) return !kept->second.breaksInside;
  WordShape shape;
  shape.breaksInside = !SurelyUnbroken(word) && !BreakInside({word}, shapes).front().empty();
  Keep(shapes, KeyOf(key), shape);
  return !shape.breaksInside;
}

// Whether a run of the text is of the Latin script: its units of no
// script then take that one.
bool HasLatinLetter(QStringView text) {
  for (const QChar unit : text) {
    const char16_t c = unit.unicode();
    if (IsAsciiLetter(c)) return true;
    if (c >= 128 && !unit.isSurrogate() && unit.script() == QChar::Script_Latin) return true;
  }
  return false;
}

// A run's shapes and where it lies in the text.
struct RunShapes {
  qsizetype start = 0, end = 0;
  FontShapes* shapes = nullptr;
};

// The heights of a line holding units of the first runs up to `units`, as
// Qt merges those of its items.
void SetHeights(ShapedWordsLine* line, const std::vector<RunShapes>& runs, qsizetype units) {
  double ascent = 0, descent = 0, reach = 0;
  for (const RunShapes& run : runs) {
    if (run.start >= units) break;
    ascent = std::max(ascent, run.shapes->ascent);
    descent = std::max(descent, run.shapes->descent);
    reach = std::max(reach, run.shapes->ascent + run.shapes->leading);
  }
  line->ascent = ascent;
  line->descent = descent;
  line->leading = reach - ascent;
}

// A word of the text (units up to a blank) and its pieces, run by run.
struct Word {
  qsizetype start = 0, end = 0;
  qsizetype next = 0;       // where the next word starts, past the blanks
  size_t run = 0;           // the run of the first unit
  bool blankInRun = false;  // the blank before it lies in that run
};

// The word at `start`, found from the run `run` on.
Word WordAt(QStringView text, const std::vector<RunShapes>& runs, size_t run, qsizetype start) {
  Word word;
  word.start = start;
  word.end = start;
  while (word.end < text.size() && text[word.end] != kBlank) ++word.end;
  word.next = word.end;
  while (word.next < text.size() && text[word.next] == kBlank) ++word.next;
  while (runs[run].end <= start) ++run;
  word.run = run;
  word.blankInRun = start > 0 && runs[run].start < start;
  return word;
}

// Calls `each(key, run, pieceStart)` for each piece of the word: its units
// in one run, with the blank before it when the word's first run holds that
// blank, and the blank after it when the last one does.
template <typename Each>
void ForEachPiece(QStringView text, const std::vector<RunShapes>& runs, const Word& word, Each each) {
  for (size_t run = word.run;; ++run) {
    const qsizetype start = std::max(word.start, runs[run].start);
    const qsizetype end = std::min(word.end, runs[run].end);
    const bool before = start == word.start && word.blankInRun;
    const bool after = end == word.end && word.end < text.size() && runs[run].end > word.end;
    const qsizetype from = start - (before ? 1 : 0);
    each(text.mid(from, end + (after ? 1 : 0) - from), run, start);
    if (end == word.end) break;
  }
}

// Shapes together the pieces of the words from `from` on (some way ahead)
// that are not kept yet: the text of each run as it stands, the runs of one
// font in one layout, each after a tab so that Qt shapes each apart, as it
// shapes the runs of the text. The line being broken and the ones after it
// in the paragraph then find their words kept, at the cost of shaping the
// text once.
void ShapeAhead(QStringView text, const std::vector<RunShapes>& runs, size_t run, qsizetype from) {
  struct Pending {
    FontShapes* shapes = nullptr;
    QString text;                // the runs' text, tab after tab
    std::vector<Placed> placed;  // where each key not kept yet lies in it
    std::unordered_map<std::u16string_view, bool, KeyHash, std::equal_to<>> seen;
    bool holds = true;  // every word of the text may be kept
  };
  std::vector<Pending> pending;
  struct Span {
    Pending* font = nullptr;
    qsizetype textStart = 0, textEnd = 0;  // the part of the text copied
    qsizetype at = 0;                      // where it starts in the font's text
  };
  std::vector<Span> spans(runs.size());
  pending.reserve(runs.size());  // never more fonts than runs: spans keep pointers into it
  const qsizetype limit = std::min(text.size(), from + kAheadUnits);
  for (qsizetype start = from; start < limit;) {
    const Word word = WordAt(text, runs, run, start);
    if (word.next - word.end > 1) break;
    run = word.run;
    ForEachPiece(text, runs, word, [&](QStringView key, size_t piece, qsizetype) {
      const qsizetype keyStart = key.data() - text.data(), keyEnd = keyStart + key.size();
      Span& span = spans[piece];
      if (!span.font) {
        FontShapes* shapes = runs[piece].shapes;
        auto font = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.shapes == shapes; });
        if (font == pending.end()) {
          pending.emplace_back();
          font = std::prev(pending.end());
          font->shapes = shapes;
        }
        if (!font->text.isEmpty()) font->text.append(u'\t');
        span = Span{&*font, keyStart, keyStart, font->text.size()};
      }
      Pending& font = *span.font;
      if (keyEnd > span.textEnd) {
        font.text.append(text.mid(span.textEnd, keyEnd - span.textEnd));
        span.textEnd = keyEnd;
      }
      if (font.shapes->words.find(KeyOf(key)) != font.shapes->words.end()) return;
      if (!font.seen.emplace(KeyOf(key), true).second) return;
      if (!MayHold(*font.shapes, WordOfKey(key))) {
        font.holds = false;
        Keep(*font.shapes, KeyOf(key), WordShape{});
        return;
      }
      font.placed.push_back(Placed{key, span.at + (keyStart - span.textStart)});
    });
    start = word.next;
  }
  for (const Pending& font : pending) {
    if (font.holds)
      KeepPlaced(*font.shapes, font.text, font.placed);
    else
      ShapeTogether(*font.shapes, font.placed);
  }
}

}  // namespace

// The line is made as Qt's line breaking makes it: words are taken while the
// line with the next one (its blank before it, and its last glyph's ink
// where the line comes near the width) stays within the width; the blank
// before the first word that does not fit ends the line. Qt shapes each run
// apart: a word is the sum of its pieces in each run, and a blank that ends
// its run is shaped with nothing after it.
std::optional<ShapedWordsLine> BreakAtShapedWords(QStringView text, std::span<const ShapedWordsRun> runs,
                                                  const QTextOption& unwrapped, double width) {
  const qsizetype size = text.size();
  if (size == 0 || size > kMaxUnits || text.front() == kBlank || !(width >= 0) || runs.empty()) return std::nullopt;
  const bool latin = HasLatinLetter(text);
  // Fonts are dropped between lines only, never while a line holds them:
  // the one used longest ago first.
  ThreadShapes& kept = Shapes();
  while (kept.fonts.size() >= kMaxFonts) {
    kept.words -= kept.fonts.front()->words.size();
    kept.fonts.erase(kept.fonts.begin());
  }
  thread_local std::vector<RunShapes> shaped;
  shaped.clear();
  qsizetype covered = 0;
  for (const ShapedWordsRun& run : runs) {
    if (run.start != covered || run.length <= 0 || !run.font) return std::nullopt;
    FontShapes& shapes = ShapesOf(*run.font, unwrapped, latin);
    if (!shapes.usable) return std::nullopt;
    covered += run.length;
    shaped.push_back(RunShapes{run.start, covered, &shapes});
  }
  if (covered != size) return std::nullopt;
  const Fixed room = FromWidth(std::min(width, kMaxWidth));
  ShapedWordsLine result;
  Fixed line = 0;       // the words taken, with the blanks between them
  qsizetype taken = 0;  // their units
  QStringView lastKey;  // the last piece of the last word taken
  FontShapes* lastShapes = nullptr;
  size_t run = 0;
  bool shapedAhead = false;
  for (qsizetype start = 0; start < size;) {
    const Word word = WordAt(text, shaped, run, start);
    if (word.next - word.end > 1) return std::nullopt;
    run = word.run;
    // The blank before the word is shaped with it in one run, or else ends
    // the run before.
    Fixed blank = start > 0 && !word.blankInRun ? shaped[run - 1].shapes->endBlank : 0;
    Fixed advance = 0;
    bool measured = true, breaksInside = false;
    Fixed widestBreak = 0;      // the widest part of the word before a place Qt may break at
    Fixed minimumOverhang = 0;  // the largest any of its fonts assumes
    QStringView key;
    size_t lastRun = run;
    qsizetype lastStart = start;
    ForEachPiece(text, shaped, word, [&](QStringView pieceKey, size_t piece, qsizetype pieceStart) {
      if (!measured) return;
      FontShapes& shapes = *shaped[piece].shapes;
      WordShape shape;
      if (const auto kept = shapes.words.find(KeyOf(pieceKey)); kept != shapes.words.end()) {
        shape = kept->second;
      } else {
        if (!shapedAhead) ShapeAhead(text, shaped, run, start);
        shapedAhead = true;
        shape = ShapeOf(shapes, pieceKey);
      }
      measured = shape.measured;
      if (pieceStart == start && word.blankInRun) blank = shape.blankBefore;
      // Where runs meet inside a word, Qt may break too.
      if (pieceStart > start) widestBreak = std::max(widestBreak, advance);
      if (shape.breaksInside) widestBreak = std::max(widestBreak, advance + shape.widestBreak);
      breaksInside = breaksInside || shape.breaksInside;
      minimumOverhang = std::max(minimumOverhang, shapes.minimumOverhang);
      advance += shape.advance;
      key = pieceKey;
      lastRun = piece;
      lastStart = pieceStart;
    });
    if (!measured) return std::nullopt;
    FontShapes& shapes = *shaped[lastRun].shapes;
    if (blank > room) return std::nullopt;  // Qt ends a line at blanks wider than it
    const Fixed reach = line + blank + advance;
    // Qt looks at the last glyph's ink only near the width.
    Fixed needed = reach;
    if (reach <= room && reach + shapes.minimumOverhang > room) {
      const Fixed overhang = OverhangOf(shapes, key);
      if (overhang < 0) return std::nullopt;
      needed += overhang;
    }
    // A word Qt may break inside is taken whole where it fits and no place
    // inside it comes near the width: each of those places then fits too,
    // and Qt takes the word piece by piece to the same line. Otherwise Qt
    // may end the line inside it: not answered.
    if ((breaksInside || lastRun != run) && (needed > room || line + blank + widestBreak + minimumOverhang > room) &&
        (breaksInside || !JoinsAcrossRuns(shapes, text.mid(start, word.end - start))))
      return std::nullopt;
    if (taken > 0 && needed > room) {
      // The line ends with the blank before this word. Where the word's last
      // piece starts its run, Qt measures the line to a glyph it takes from
      // that run's shaping at the place of the unit before it, and a first
      // word wider than the line would have been broken anywhere: neither is
      // answered.
      if (line > room || lastStart == shaped[lastRun].start) return std::nullopt;
      result.count = int(taken + 1);
      result.natural = result.beforeBlanks = ToPoints(line);
      result.full = ToPoints(line + shaped[word.blankInRun ? run : run - 1].shapes->endBlank);
      SetHeights(&result, shaped, result.count);
      return result;
    }
    line = reach;
    taken = word.end;
    lastKey = key;
    lastShapes = &shapes;
    start = word.next;
  }
  result.count = int(size);
  result.beforeBlanks = ToPoints(line);
  SetHeights(&result, shaped, size);
  if (text.back() == kBlank) {
    // The blank after the last word counts only where it fits.
    const Fixed endBlank = shaped.back().shapes->endBlank;
    if (line > room || endBlank > room) return std::nullopt;
    const Fixed withBlank = line + endBlank;
    result.full = ToPoints(withBlank);
    result.natural = ToPoints(withBlank > room ? line : withBlank);
    return result;
  }
  const Fixed overhang = OverhangOf(*lastShapes, lastKey);
  if (overhang < 0 || line + overhang > room) return std::nullopt;
  result.full = ToPoints(line);
  result.natural = ToPoints(line + overhang);
  return result;
}

std::optional<ShapedWordsLine> BreakAtShapedWords(QStringView text, const QFont& font, const QTextOption& unwrapped,
                                                  double width) {
  const ShapedWordsRun run{0, int(text.size()), &font};
  return BreakAtShapedWords(text, std::span<const ShapedWordsRun>(&run, 1), unwrapped, width);
}

void ForgetShapedWords() {
  ThreadShapes& shapes = Shapes();
  shapes.fonts.clear();
  shapes.words = 0;
}
