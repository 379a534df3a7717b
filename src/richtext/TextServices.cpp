#include "richtext/TextServices.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "richtext/FontNames.h"
#include "richtext/Knots.h"
#include "richtext/PropertyRuns.h"
#include "richtext/ShapedWords.h"
#include "richtext/TextAccess.h"
#include "support/CSArray.h"
#include "support/Fonts.h"
#include "support/GraphicsContext.h"
#include "support/TextDrawing.h"
#include "support/TextUtilities.h"

// The pieces of a segment and the attributes of each; `typeset` is the part
// that was typeset, after its hyphens were replaced.
struct LineSegmentText {
  QString text;
  QList<QTextLayout::FormatRange> formats;
  // Each piece's font at the reference resolution, range by range; the
  // first one is the font the segment's layouts start from (none until a
  // piece is added: a default font costs a lock).
  std::vector<QFont> pieceFonts;
  bool darkColors = false;  // the first piece's: black and links follow the palette
  QString typeset;
  QList<QTextLayout::FormatRange> typesetFormats;
  // The typeset line is the one laid out to find the break (its layout may
  // hold more text than the line); the part typeset alone is made when a
  // question needs it.
  bool breakLine = false;
  std::unique_ptr<QTextLayout> typesetAlone;
  // The line was measured inside a layout of the paragraph's text and has
  // no layout of its own: the part typeset alone stands for it when asked.
  bool lineDeferred = false;
};

namespace {

constexpr char16_t kSoftHyphen = 0x00AD;
constexpr char16_t kNonBreakingHyphen = 0x2011;
constexpr char16_t kEnDash = 0x2013;
constexpr char16_t kEmDash = 0x2014;
constexpr char16_t kRightArrow = 0x2192;
constexpr Kolor kLinkKolor = 0x64D92B27;
constexpr uint32_t kSpaceCharType = 4;
// Widths handed in are kept within this, so a caller's "no limit" stays finite.
constexpr double kMaxLineWidth = 1.0e7;
// The tab stop of the one paragraph style every segment shares.
constexpr double kSegmentTabStop = 18.0;
// The step of Qt's fixed-point positions.
constexpr double kPositionUnit = 1.0 / 64;
// How far past the width, in average units, a head of a segment's text
// reaches by the guessed advances when it is laid out to find the break.
constexpr double kHeadSpareUnits = 1;

const char* const kBoldKeys[] = {"semibold", "bold", "black", "demi"};
const char* const kItalicKeys[] = {"italic", "oblique", "slanted", "inclined", "semiita"};

// The paragraph style every segment shares, typeset on one line or broken
// at words (inside a word only when the first word alone is too wide).
const QTextOption& LineStyle(bool wrapped) {
  static const std::array<QTextOption, 2> options = [] {
    QTextOption o(Qt::AlignLeft);
    o.setTabs({QTextOption::Tab(kSegmentTabStop, QTextOption::LeftTab)});
    o.setUseDesignMetrics(true);
    std::array<QTextOption, 2> both{o, o};
    both[0].setWrapMode(QTextOption::NoWrap);
    both[1].setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return both;
  }();
  return options[wrapped ? 1 : 0];
}

const QColor& DarkModeTextColor() {
  static const QColor color = QGuiApplication::palette().color(QPalette::Text);
  return color;
}

const QColor& DarkModeLinkColor() {
  static const QColor color = LinkColor();
  return color;
}

// What a piece's attributes are made from.
struct PieceStyleKey {
  uint16_t font = 0;
  int16_t size = 0;
  uint8_t bold = 0, italic = 0, outline = 0, darkColors = 0;
  bool knownFont = false;
  Kolor color = 0;
  int64_t expand = 0;
  bool operator==(const PieceStyleKey&) const = default;
};

size_t qHash(const PieceStyleKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.font, key.size, key.bold, key.italic, key.outline, key.darkColors, key.knownFont,
                    key.color, key.expand);
}

// The attributes of a piece: font, spacing, colour and outline.
QTextCharFormat MakeCharPropertyFormat(const CharProps& props, bool darkColors) {
  QTextCharFormat format;
  const QFont font = FontForProperties(props);
  format.setFont(font, QTextCharFormat::FontPropertiesAll);
  if (props.expand != 0) {
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(double(props.expand) / double(kMeasurePerPoint));
  }
  QColor color;
  if (props.color == kBlackKolor)
    color = darkColors ? DarkModeTextColor() : QColor(Qt::black);
  else if (props.color == kLinkKolor && darkColors)
    color = DarkModeLinkColor();
  else
    color = ColorFromKolor(props.color);
  if (props.outline) {
    // A stroke 3 % of the size wide, the inside left empty.
    format.setTextOutline(QPen(color, 0.03 * font.pointSizeF()));
    format.setForeground(Qt::transparent);
  } else {
    format.setForeground(color);
  }
  return format;
}

// A style's attributes and the font they make at the reference resolution.
// Layouts given that very font share its font engine instead of looking one
// up for each layout.
struct PieceStyle {
  QTextCharFormat format;
  QFont font;
};

PieceStyle MakePieceStyle(const CharProps& props, bool darkColors) {
  PieceStyle style;
  style.format = MakeCharPropertyFormat(props, darkColors);
  style.font = QFont(style.format.font(), TextReferenceDevice());
  return style;
}

// Every piece of every line asks for its attributes: the answers are kept,
// and pieces of one style share one format, which Qt then compares cheaply.
PieceStyle CharPropertyStyle(const CharProps& props, bool darkColors) {
  static QHash<PieceStyleKey, PieceStyle> made;
  PieceStyleKey key;
  key.font = props.font;
  key.size = props.size;
  key.bold = props.bold ? 1 : 0;
  key.italic = props.italic ? 1 : 0;
  key.outline = props.outline ? 1 : 0;
  key.darkColors = darkColors ? 1 : 0;
  key.knownFont = props.font < uint32_t(g_fontNames.size());
  key.color = props.color;
  key.expand = props.expand;
  if (const auto found = made.constFind(key); found != made.constEnd()) return *found;
  PieceStyle style = MakePieceStyle(props, darkColors);
  if (made.size() < 4096) made.insert(key, style);
  return style;
}

QTextCharFormat CharPropertyFormat(const CharProps& props, bool darkColors) {
  return CharPropertyStyle(props, darkColors).format;
}

// The font a layout of the formats starts from.
QFont LayoutFont(const QList<QTextLayout::FormatRange>& formats) {
  return formats.isEmpty() ? UserFont(12) : formats.first().format.font();
}

// How a layout gets its attributes. A layout whose text is all in one style
// and that is only measured (never drawn) may take that style's font alone:
// without formats Qt keeps the font engine it found, where each layout with
// formats makes the font again and looks its engine up. The glyphs, their
// advances and the breaks are the same.
struct LayoutStyle {
  const QList<QTextLayout::FormatRange>& formats;
  const QFont& font;  // the first format's font
  bool fontAlone = false;
};

// Gives the layout its attributes.
void ApplyLayoutStyle(QTextLayout& layout, const LayoutStyle& style) {
  if (!style.fontAlone) layout.setFormats(style.formats);
}

// A layout of one line, typeset without a width limit.
std::unique_ptr<QTextLayout> TypesetStyledLine(const QString& text, const LayoutStyle& style) {
  auto layout = std::make_unique<QTextLayout>(text, style.font, TextReferenceDevice());
  layout->setTextOption(LineStyle(false));
  ApplyLayoutStyle(*layout, style);
  layout->setCacheEnabled(true);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  if (line.isValid()) {
    line.setLineWidth(kMaxLineWidth);
    line.setPosition(QPointF(0, 0));
  }
  layout->endLayout();
  if (layout->lineCount() != 1) return nullptr;
  return layout;
}

std::unique_ptr<QTextLayout> TypesetLine(const QString& text, const QList<QTextLayout::FormatRange>& formats) {
  return TypesetStyledLine(text, LayoutStyle{formats, LayoutFont(formats)});
}

// Where Qt breaks a segment's text: its first line laid out in the width.
struct WidthBreak {
  std::unique_ptr<QTextLayout> layout;  // the text shaped (or a head of it), one line made
  int count = 0;                        // units on that line; 0 when not even one character fits
};

// Lays out the first line of the text in the width, breaking at words
// (inside a word only when the first word alone is too wide).
WidthBreak LayOutFirstLine(const QString& text, const LayoutStyle& style, double width) {
  WidthBreak result;
  result.layout = std::make_unique<QTextLayout>(text, style.font, TextReferenceDevice());
  QTextLayout& layout = *result.layout;
  layout.setTextOption(LineStyle(true));
  ApplyLayoutStyle(layout, style);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (!line.isValid()) {
    layout.endLayout();
    return result;
  }
  line.setLineWidth(std::clamp(width, 0.0, kMaxLineWidth));
  line.setPosition(QPointF(0, 0));
  const int count = line.textLength();
  const double natural = line.naturalTextWidth();
  layout.endLayout();
  if (natural <= width + 0.001) result.count = count;
  return result;
}

QList<QTextLayout::FormatRange> ClippedFormats(const QList<QTextLayout::FormatRange>& formats, int length);

// The advance of a unit in points per point of font size, as the last line
// typeset showed it: how much of a segment is worth shaping to find a break.
double g_unitAdvancePerPoint = 0;

// The font a segment's layouts start from.
const QFont& SegmentFont(const LineSegmentText& text) {
  if (!text.pieceFonts.empty()) return text.pieceFonts.front();
  static const QFont none = UserFont(12);
  return none;
}

// The size of the segment's first piece.
double FirstPointSize(const LineSegmentText& text) {
  return text.formats.isEmpty() ? 12.0 : SegmentFont(text).pointSizeF();
}

// How many units the text starts with that are laid out left to right: up
// to the first character of a right-to-left script, right-to-left number or
// explicit direction.
qsizetype LeftToRightPrefix(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype at = i;
    char32_t code = text.at(i).unicode();
    if (code < 0x0590) continue;  // no right-to-left character or control comes before Hebrew
    if (QChar::isHighSurrogate(code) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode()))
      code = QChar::surrogateToUcs4(char16_t(code), text.at(++i).unicode());
    switch (QChar::direction(code)) {
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirAN:
      case QChar::DirRLE:
      case QChar::DirRLO:
      case QChar::DirLRE:
      case QChar::DirLRO:
      case QChar::DirPDF:
      case QChar::DirRLI:
      case QChar::DirLRI:
      case QChar::DirFSI:
      case QChar::DirPDI:
        return at;
      default:
        break;
    }
  }
  return text.size();
}

// Whether the text is laid out left to right throughout.
bool IsLeftToRightOnly(const QString& text) {
  return LeftToRightPrefix(text) == text.size();
}

// The advances of the printable ASCII characters in a font, in points, each
// alone: what a width holds is guessed from them before any shaping.
struct AsciiAdvances {
  QFont font;
  std::array<float, 128> advance{};
};

const AsciiAdvances& AdvancesOf(const QFont& font) {
  thread_local std::vector<std::unique_ptr<AsciiAdvances>> known;
  for (const std::unique_ptr<AsciiAdvances>& entry : known) {
    if (entry->font == font) return *entry;
  }
  if (known.size() >= 64) known.erase(known.begin());
  auto made = std::make_unique<AsciiAdvances>();
  made->font = font;
  const QFontMetricsF metrics(font, TextReferenceDevice());
  for (char16_t c = 0x20; c < 0x7F; ++c) made->advance[c] = float(metrics.horizontalAdvance(QChar(c)));
  known.push_back(std::move(made));
  return *known.back();
}

// Where a segment's text may be cut short of its end for finding the break:
// past the word that reaches beyond the width by the guessed advances (with
// some to spare), after the blanks that follow it. 0 when the text is not
// to be cut: short enough to fit by the last line's advance, or not left to
// right throughout (the order of a line then depends on text beyond it).
int HeadForBreak(const LineSegmentText& segmentText, double width, bool leftToRight) {
  const QString& text = segmentText.text;
  const QList<QTextLayout::FormatRange>& formats = segmentText.formats;
  const double points = FirstPointSize(segmentText);
  if (!leftToRight || g_unitAdvancePerPoint <= 0 || points <= 0 || !(width < kMaxLineWidth)) return 0;
  // The advance per unit the last line typeset showed: when the width holds
  // the whole text by it, the text is laid out whole. Characters other than
  // ASCII, and those of later runs in another style, count that advance.
  const double other = g_unitAdvancePerPoint * points;
  if (width / other >= double(text.size())) return 0;
  const AsciiAdvances& advances = AdvancesOf(formats.isEmpty() ? UserFont(12) : SegmentFont(segmentText));
  const int ascii = formats.isEmpty() ? int(text.size()) : formats.first().length;
  const auto limit = float(width + kHeadSpareUnits * other);
  const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
  const auto size = int(text.size());
  float x = 0;
  int cut = 0;
  while (cut < size && x <= limit) {
    const char16_t c = units[cut];
    x += c >= 0x20 && c < 0x7F && cut < ascii ? advances.advance[c] : float(other);
    ++cut;
  }
  cut = std::max(cut, 1);
  while (cut < size && !(units[cut - 1] == u' ' && units[cut] != u' ')) ++cut;
  return cut < size ? cut : 0;
}

// Whether a line may end at `at` whatever follows: blanks after a letter or
// digit, and a letter or digit next (no rule of line breaking joins those).
bool IsCertainBreak(const QString& text, int at) {
  if (at <= 0 || at >= text.size() || text.at(at - 1) != u' ' || !text.at(at).isLetterOrNumber()) return false;
  int before = at - 1;
  while (before > 0 && text.at(before) == u' ') --before;
  return text.at(before).isLetterOrNumber();
}

// Lays out the first line of the text in the width. Shaping is most of the
// cost, so a head of the text is tried first: when its line ends, before the
// head's last word, where a line may end whatever follows, Qt made that line
// from words wholly inside the head and found the next one too wide, and the
// text after the head could not have changed that. Otherwise the whole text
// is laid out, so the answer never depends on the guess.
WidthBreak BreakForWidth(const LineSegmentText& segmentText, double width, bool leftToRight, bool fontAlone) {
  const QString& text = segmentText.text;
  if (const int head = HeadForBreak(segmentText, width, leftToRight); head > 0) {
    const QList<QTextLayout::FormatRange> clipped =
        fontAlone ? QList<QTextLayout::FormatRange>() : ClippedFormats(segmentText.formats, head);
    WidthBreak found =
        LayOutFirstLine(text.left(head), LayoutStyle{clipped, SegmentFont(segmentText), fontAlone}, width);
    if (found.count > 0 && found.count < head && IsCertainBreak(text, found.count)) return found;
  }
  return LayOutFirstLine(text, LayoutStyle{segmentText.formats, SegmentFont(segmentText), fontAlone}, width);
}

// Whether a line that ends at `at` ends in blanks after a unit of the text
// (not blanks alone) and is followed by one that is not blank.
bool EndsAfterBlanks(const QString& text, int at) {
  if (at <= 1 || at >= text.size() || text.at(at - 1) != u' ' || text.at(at) == u' ') return false;
  int before = at - 1;
  while (before > 0 && text.at(before) == u' ') --before;
  return text.at(before) != u' ';
}

uint32_t PieceCount(const LineSegment* segment);
SegmentPiece PieceAt(const LineSegment* segment, uint32_t index);
uint32_t PieceEnd(const LineSegment* segment, uint32_t index);

// ---- Lines of a paragraph in one layout ----------------------------------------
//
// Shaping a line's text in a layout of its own costs far more per line than
// shaping a paragraph once: a segment only measured, left to right, is
// measured as the next line of a layout of the document's text from where
// the previous such line ended, each stretch of the text in the attributes
// its pieces get. Its answer is the one a layout of the segment's text would
// give when the lines agree on everything that decides the break: the line
// ends at blanks (after a unit of the segment, before one that is not
// blank), and up to the word that did not fit (and the blank after it) both
// layouts hold the same units in the same attributes, split into items at
// the same places. Otherwise the segment is laid out alone as before.
// Blanks end the text before and after the line, so no shaping reaches
// across them.

// Layouts of paragraph text stay below Qt's item length, so that Qt shapes
// them in one piece as it would a segment.
constexpr qsizetype kMaxRunningUnits = 3000;

// Where a stretch of the running text starts: its index in the text and its
// cp. Knot marks are left out of the text, as line formatting leaves them out
// of a segment, so the cps jump between stretches.
struct RunningStretch {
  int index = 0;
  uint32_t cp = 0;
};

struct RunningLayout {
  std::unique_ptr<QTextLayout> layout;  // lines are made one after another (never ended)
  const CorvaneDoc* doc = nullptr;
  QString text;
  std::vector<RunningStretch> stretches;
  // The attributes a segment's pieces would get, split where the stretches
  // and the document's character runs end. One range: the layout is made in
  // its font alone.
  QList<QTextLayout::FormatRange> formats;
  bool darkColors = false;
  int nextLine = 0;  // where Qt starts the next line in the text
  bool valid = false;

  // The index of a cp's unit in the text; -1 when the text does not hold it.
  int indexOfCp(int64_t cp) const {
    auto after = std::upper_bound(stretches.begin(), stretches.end(), cp,
                                  [](int64_t c, const RunningStretch& s) { return c < int64_t(s.cp); });
    if (after == stretches.begin()) return -1;
    const RunningStretch& stretch = *std::prev(after);
    const int limit = after == stretches.end() ? int(text.size()) : std::min(after->index, int(text.size()));
    const int64_t index = int64_t(stretch.index) + (cp - int64_t(stretch.cp));
    return index < limit ? int(index) : -1;
  }
};

RunningLayout& Running() {
  // Never destroyed: its layout holds font engines that Qt frees at exit.
  static auto* running = new RunningLayout;
  return *running;
}

// Whether a unit ends the paragraph text a layout may hold: tabs, breaks and
// paragraph ends, which line formatting never gives a segment.
bool EndsRunningText(char16_t c) {
  return c == u'\t' || c == u'\n' || c == 11 || c == 12 || c == 0x2028 || c == 0x2029;
}

// The attributes of the running text, range by range: a new range wherever
// a stretch or a character run starts.
void MakeRunningFormats(CorvaneDoc* doc, RunningLayout& running) {
  running.formats.clear();
  uint32_t runIndex = kNoCpValue;
  const auto textSize = int(running.text.size());
  for (size_t i = 0; i < running.stretches.size(); ++i) {
    const RunningStretch& stretch = running.stretches[i];
    if (stretch.index >= textSize) break;
    const int end = i + 1 < running.stretches.size() ? std::min(running.stretches[i + 1].index, textSize) : textSize;
    uint32_t cp = stretch.cp;
    const uint32_t endCp = stretch.cp + uint32_t(end - stretch.index);
    while (cp < endCp) {
      DocRange range;
      CharProps props;
      FetchCharProps(doc, &range, cp, &props, &runIndex);
      const uint32_t upTo = std::clamp(range.limit, cp + 1, endCp);
      const int start = stretch.index + int(cp - stretch.cp);
      running.formats.append(
          QTextLayout::FormatRange{start, int(upTo - cp), CharPropertyFormat(props, running.darkColors)});
      cp = upTo;
    }
  }
}

// Lays out the document's text from cp on (up to where a segment could not
// reach) in the attributes the segment's pieces get, ready for lines to be
// made.
bool StartRunningLayout(CorvaneDoc* doc, uint32_t cp, const LineSegmentText& segmentText) {
  RunningLayout& running = Running();
  running.valid = false;
  running.layout.reset();
  running.stretches.clear();
  if (!doc || cp >= doc->textLimit || segmentText.pieceFonts.empty()) return false;
  const uint32_t limit = uint32_t(std::min<uint64_t>(uint64_t(cp) + kMaxRunningUnits, doc->textLimit));
  running.text.clear();
  bool newStretch = true;
  // Read up to the paragraph's end: most paragraphs end well before the limit.
  DocumentUnitReader units(doc);
  for (uint32_t at = cp; at < limit; ++at) {
    const char16_t c = units.at(at);
    if (c == kKnotMark0 || c == kKnotMark1) {
      newStretch = true;
      continue;
    }
    if (EndsRunningText(c)) break;
    if (newStretch) running.stretches.push_back(RunningStretch{int(running.text.size()), at});
    newStretch = false;
    running.text.append(QChar(c));
  }
  running.text.truncate(LeftToRightPrefix(running.text));
  if (running.text.isEmpty()) return false;
  running.doc = doc;
  running.darkColors = segmentText.darkColors;
  running.nextLine = 0;
  MakeRunningFormats(doc, running);
  running.layout = std::make_unique<QTextLayout>(running.text, segmentText.pieceFonts.front(), TextReferenceDevice());
  running.layout->setTextOption(LineStyle(true));
  if (running.formats.size() > 1) running.layout->setFormats(running.formats);
  running.layout->setCacheEnabled(true);
  running.layout->beginLayout();
  running.valid = true;
  return true;
}

// The segment's break measured as the next line of the running layout; its
// count is -1 when that line may not stand for the segment's own.
struct RunningBreak {
  int count = -1;
  QTextLine line;
  int start = 0;          // where the line starts in the running layout's text
  bool endsText = false;  // the line ends the running layout's text
  // The units of a line that may not stand for the segment's own, though
  // the layout may go on after it: see ConfirmRunningLine. -1 for none.
  int unconfirmed = -1;
};

// The units from the running layout's `start` on, up to `same`, that lie in
// the same attributes as the segment's.
qsizetype UnitsInSameFormats(const RunningLayout& running, int start, const LineSegmentText& text, qsizetype same) {
  const QList<QTextLayout::FormatRange>& theirs = running.formats;
  auto at = std::upper_bound(theirs.begin(), theirs.end(), start,
                             [](int index, const QTextLayout::FormatRange& r) { return index < r.start; });
  if (at == theirs.begin()) return 0;
  --at;
  for (const QTextLayout::FormatRange& range : text.formats) {
    qsizetype unit = range.start;
    const qsizetype end = std::min<qsizetype>(range.start + range.length, same);
    while (unit < end) {
      while (at != theirs.end() && at->start + at->length <= start + unit) ++at;
      if (at == theirs.end() || !(at->format == range.format)) return unit;
      unit = std::min<qsizetype>(end, at->start + at->length - start);
    }
    if (end >= same) break;
  }
  return same;
}

// Whether both layouts split the units before `end` into items at the same
// places (Qt starts an item at every range's start and end, and shapes no
// item with another): the starts of the segment's ranges against those of
// the running layout's ranges from `start` on.
bool ItemsAgree(const RunningLayout& running, int start, const LineSegmentText& text, int end) {
  auto theirs = std::upper_bound(running.formats.begin(), running.formats.end(), start,
                                 [](int index, const QTextLayout::FormatRange& r) { return index < r.start; });
  for (const QTextLayout::FormatRange& range : text.formats) {
    if (range.start >= end) break;
    if (range.start == 0) continue;
    if (theirs == running.formats.end() || theirs->start - start != range.start) return false;
    ++theirs;
  }
  return theirs == running.formats.end() || theirs->start - start >= end;
}

RunningBreak BreakInRunningLayout(CorvaneDoc* doc, const LineSegment* segment, double width, bool* mayStart) {
  RunningBreak result;
  const LineSegmentText& text = *segment->text;
  const uint32_t pieces = PieceCount(segment);
  if (!doc || text.pieceFonts.empty() || pieces == 0) return result;
  // Every piece is the document's text, unit for unit.
  for (uint32_t i = 0; i < pieces; ++i) {
    const SegmentPiece piece = PieceAt(segment, i);
    if (piece.firstCp < 0 || int64_t(piece.endCp) - piece.firstCp != int64_t(PieceEnd(segment, i)) - piece.offset)
      return result;
  }
  const SegmentPiece first = PieceAt(segment, 0);
  RunningLayout& running = Running();
  const bool continues = running.valid && running.doc == doc && running.darkColors == text.darkColors &&
                         running.indexOfCp(first.firstCp) == running.nextLine;
  if (!continues) {
    // A new layout only for text that will not all fit: the last lines of
    // paragraphs are laid out alone.
    if (!*mayStart || !StartRunningLayout(doc, uint32_t(first.firstCp), text)) return result;
  }
  *mayStart = false;
  const int start = running.nextLine;
  const QStringView ahead = QStringView(running.text).mid(start);
  // The units both texts share from the line's start: the pieces follow one
  // another in the running text, with the same units in the same attributes.
  const auto length = int(text.text.size());
  qsizetype same = std::min<qsizetype>(ahead.size(), length);
  for (uint32_t i = 1; i < pieces; ++i) {
    const SegmentPiece piece = PieceAt(segment, i);
    if (running.indexOfCp(piece.firstCp) != start + int(piece.offset)) {
      same = std::min<qsizetype>(same, piece.offset);
      break;
    }
  }
  qsizetype equal = 0;
  while (equal < same && ahead[equal] == text.text.at(equal)) ++equal;
  same = UnitsInSameFormats(running, start, text, equal);
  if (same == 0) {
    running.valid = false;
    return result;
  }
  QTextLine line = running.layout->createLine();
  if (!line.isValid()) {
    running.valid = false;
    return result;
  }
  line.setLineWidth(std::clamp(width, 0.0, kMaxLineWidth));
  line.setPosition(QPointF(0, 0));
  const int count = line.textLength();
  const double natural = line.naturalTextWidth();
  // The word that did not fit ends at a blank inside the shared units, or
  // both texts end with it; or the line holds the rest of both. Where the
  // line ends in blanks after some unit of the segment and that word and
  // its blank are shared, whether a line may end there depends only on the
  // shared units around the blanks (the rules of line breaking that join
  // text across blanks look at the unit before them and the one after), so
  // any such break holds for both; where the texts end together, only a
  // break that no rule joins.
  const bool endTogether = same == length && ahead.size() == length;
  int wordEnd = count;
  while (wordEnd < same && ahead[wordEnd] != u' ') ++wordEnd;
  const bool broken = (wordEnd < same && EndsAfterBlanks(text.text, count)) ||
                      ((wordEnd < same || endTogether) && IsCertainBreak(text.text, count));
  const bool whole = endTogether && count == length;
  const bool agrees = count > 0 && natural <= width + 0.001 && (broken || whole) &&
                      ItemsAgree(running, start, text, std::min(wordEnd + 1, length));
  if (!agrees) {
    if (count > 0) {
      result.unconfirmed = count;
      result.start = start;
    } else {
      running.valid = false;
    }
    return result;
  }
  running.nextLine = start + count;
  result.count = count;
  result.line = line;
  result.start = start;
  result.endsText = running.nextLine == int(running.text.size());
  return result;
}

// A running line that could not stand for its segment (its break is one
// that rules of line breaking might join, or its last word runs past the
// segment) is typeset alone instead; where the segment alone breaks at the
// same unit, the next segment starts where the layout's next line starts,
// so the layout goes on (each line is still checked on its own) rather than
// the rest of the paragraph being laid out and shaped again.
void ConfirmRunningLine(const RunningBreak& running, int aloneCount) {
  RunningLayout& layout = Running();
  if (running.unconfirmed < 0 || !layout.valid) return;
  if (aloneCount == running.unconfirmed)
    layout.nextLine = running.start + running.unconfirmed;
  else
    layout.valid = false;
}

// ---- Generated text measured once ------------------------------------------
//
// List markers and numbers (text line formatting makes, no piece of it the
// document's) come back paragraph after paragraph in the same style and
// room: a segment of them that is only measured and fits whole takes the
// figures the same text got before instead of a layout of its own. The key
// holds all the segment brings to the answer (text, attributes, room, where
// it stands on the line, leading); short text only, so that the advance per
// unit later heads are guessed from stays that of real text.
constexpr int kMaxGeneratedMeasureUnits = 15;
constexpr size_t kMaxGeneratedMeasures = 64;

struct GeneratedMeasure {
  QString text;
  QList<QTextLayout::FormatRange> formats;
  double room = 0;
  bool startsLine = false, atLineFirstCp = false, noLeading = false;
  QString typeset;
  float width = 0, ascent = 0, descent = 0, trailingWhitespace = 0;

  bool matches(const LineSegment& segment, double r, bool starts, bool atFirst) const {
    return room == r && startsLine == starts && atLineFirstCp == atFirst && noLeading == (segment.noLeading != 0) &&
           text == segment.text->text && formats == segment.text->formats;
  }
};

std::vector<GeneratedMeasure>& GeneratedMeasures() {
  static std::vector<GeneratedMeasure> measures;
  return measures;
}

// Whether a segment's figures may come from the kept ones: only measured,
// short, every piece generated, no gaps asked for.
bool IsGeneratedMeasure(const LineSegment* segment, const GlyphGap* gaps) {
  if (!segment->measureOnly || gaps || segment->text->text.size() > kMaxGeneratedMeasureUnits) return false;
  for (uint32_t i = 0; i < PieceCount(segment); ++i)
    if (PieceAt(segment, i).firstCp >= 0) return false;
  return true;
}

QList<QTextLayout::FormatRange> ClippedFormats(const QList<QTextLayout::FormatRange>& formats, int length) {
  QList<QTextLayout::FormatRange> clipped;
  for (const QTextLayout::FormatRange& range : formats) {
    if (range.start >= length) break;
    QTextLayout::FormatRange part = range;
    part.length = std::min(range.length, length - range.start);
    clipped.append(part);
  }
  return clipped;
}

uint32_t PieceCount(const LineSegment* segment) {
  return segment->offsetMap ? uint32_t(segment->offsetMap->count()) : 0;
}

SegmentPiece PieceAt(const LineSegment* segment, uint32_t index) {
  SegmentPiece piece;
  segment->offsetMap->getEntry(&piece, index);
  return piece;
}

// Where piece `index` ends in the segment's text.
uint32_t PieceEnd(const LineSegment* segment, uint32_t index) {
  if (index + 1 < PieceCount(segment)) return PieceAt(segment, index + 1).offset;
  return uint32_t(segment->text->text.size());
}

// Where the blanks that end the text start (its size when none end it).
qsizetype BlanksStart(QStringView text) {
  qsizetype start = text.size();
  while (start > 0 && TypeOfChar(text.at(start - 1).unicode()) == kSpaceCharType) --start;
  return start;
}

bool IsLetterOrDigit(char16_t c) {
  return QChar(c).isLetterOrNumber();
}

// The break adjusted by the rules for generated pieces and words.
int AdjustBreak(const LineSegment* segment, int brk, bool startsLine, bool atLineFirstCp) {
  const QString& text = segment->text->text;
  for (uint32_t i = 0; i < PieceCount(segment); ++i) {
    const SegmentPiece piece = PieceAt(segment, i);
    const auto end = int(PieceEnd(segment, i));
    if (int(piece.offset) >= brk || end <= brk) continue;
    const bool generated = piece.firstCp < 0 || int64_t(piece.endCp) - piece.firstCp < 2;
    if (generated && end - int(piece.offset) >= 2)
      brk = (piece.offset == 0 && (startsLine || atLineFirstCp)) ? end : int(piece.offset);
    break;
  }
  if (brk >= 3 && brk < text.size() && !atLineFirstCp) {
    const char16_t after = text.at(brk).unicode();
    const char16_t before = text.at(brk - 1).unicode();
    if (after == kEnDash || after == kEmDash || (IsLetterOrDigit(before) && IsLetterOrDigit(after))) {
      for (int i = brk - 1; i >= 0; --i) {
        if (TypeOfChar(text.at(i).unicode()) == kSpaceCharType) {
          brk = i + 1;
          break;
        }
      }
    }
  }
  return brk;
}

// The cp of a text index through the offset map; -1 for generated text.
int64_t CpOfIndex(const LineSegment* segment, uint32_t index) {
  for (uint32_t i = 0; i < PieceCount(segment); ++i) {
    const SegmentPiece piece = PieceAt(segment, i);
    if (index < piece.offset || index >= PieceEnd(segment, i)) continue;
    if (piece.firstCp < 0) return -1;
    const int64_t cp = int64_t(piece.firstCp) + (index - piece.offset);
    return cp < piece.endCp ? cp : -1;
  }
  return -1;
}

void RecordGlyphGaps(CorvaneDoc* doc, LineSegment* segment, GlyphGap* gaps, uint32_t* gapCount) {
  if (!gaps || !gapCount || *gapCount == 0) return;
  const uint32_t room = *gapCount;
  uint32_t found = 0;
  const QString& part = segment->text->typeset;
  for (int i = 0; i < part.size() && found < room; ++i) {
    const char16_t c = part.at(i).unicode();
    bool gap = c == kSoftHyphen;
    if (!gap) {
      QFont font = UserFont(12);
      for (const QTextLayout::FormatRange& range : segment->text->typesetFormats)
        if (i >= range.start && i < range.start + range.length) font = range.format.font();
      const QFontMetricsF metrics(font, TextReferenceDevice());
      gap = !QChar::isSurrogate(c) && (!metrics.inFont(QChar(c)) || metrics.horizontalAdvance(QChar(c)) <= 0);
    }
    if (!gap) continue;
    const int64_t cp = CpOfIndex(segment, uint32_t(i));
    if (cp < 0) continue;
    const char16_t atCp = CharacterAtCp(doc, uint32_t(cp));
    if (atCp == kKnotMark0 || atCp == kKnotMark1) continue;
    gaps[found++] = GlyphGap{uint32_t(cp), 3, uint32_t(i)};
  }
  *gapCount = found;
}

void FreeLine(LineSegment* segment) {
  delete segment->line;
  segment->line = nullptr;
}

// The typeset line: the segment's own, or for a line measured in the
// running layout the part typeset alone, made when first asked for.
const QTextLayout* TypesetLayout(const LineSegment* segment) {
  if (!segment) return nullptr;
  if (segment->line) return segment->line;
  LineSegmentText* text = segment->text;
  if (!text || !text->lineDeferred) return nullptr;
  if (!text->typesetAlone)
    text->typesetAlone = TypesetStyledLine(
        text->typeset, LayoutStyle{text->typesetFormats, SegmentFont(*text), text->typesetFormats.size() == 1});
  return text->typesetAlone.get();
}

// Draws a layout's first line with its baseline at `origin`.
void DrawLayout(QPainter* painter, const QTextLayout& layout, QPointF origin) {
  const QTextLine line = layout.lineAt(0);
  layout.draw(painter, QPointF(origin.x(), origin.y() - line.ascent()));
}

QString Lower(const QString& s) {
  return s.toLower();
}

// Removes the key at `at` and one separator beside it.
QString StripPropertyName(const QString& name, qsizetype at, qsizetype length) {
  qsizetype from = at;
  qsizetype to = at + length;
  if (from > 0 && name.at(from - 1) == u'-') {
    --from;
  } else if (to < name.size() && name.at(to) == u' ') {
    ++to;
  } else if (to == name.size() && from > 0 && (name.at(from - 1) == u' ' || name.at(from - 1) == u'-')) {
    --from;
  }
  QString stripped = name;
  stripped.remove(from, to - from);
  return stripped;
}

// A copy of the font with the bold or italic face of its family asked for.
QFont ApplyTraits(QFont font, bool bold, bool italic) {
  const QFontInfo info(font);
  const QString family = info.family();
  // A font made from a face name carries that face's style name, which would
  // override any weight or slant asked of it.
  if (!font.styleName().isEmpty()) {
    font.setStyleName(QString());
    font.setWeight(QFont::Weight(info.weight()));
    font.setItalic(info.italic());
  }
  if (italic) font.setItalic(true);
  if (!bold || info.weight() >= QFont::Bold) return font;
  const QStringList styles = QFontDatabase::styles(family);
  for (const QString& style : styles) {
    if (QFontDatabase::weight(family, style) >= QFont::Bold && QFontDatabase::italic(family, style) == italic) {
      font.setWeight(QFont::Bold);
      return font;
    }
  }
  QStringList members;
  QString compactFamily = family;
  compactFamily.remove(u' ');
  for (const QString& style : styles) members.append(compactFamily + u'-' + QString(style).remove(u' '));
  const BoldMembers found = ScanBoldMembers(members);
  const QString& chosen = (italic && !found.boldItalic.isEmpty()) ? found.boldItalic : found.bold;
  if (!chosen.isEmpty()) {
    const qsizetype at = members.indexOf(chosen);
    QFont face = QFontDatabase::font(family, styles.at(at), 12);
    if (QFontInfo(face).family() == family) {
      face.setPointSizeF(font.pointSizeF());
      return face;
    }
  }
  font.setWeight(QFont::Bold);
  return font;
}

QFont SmallSystemFont() {
  return SystemFont(SmallSystemFontSize());
}

// One character typeset in a style.
std::unique_ptr<QTextLayout> LineForSingleCharacter(char16_t character, const CharProps& props, bool darkColors) {
  QTextLayout::FormatRange range{0, 1, CharPropertyFormat(props, darkColors)};
  return TypesetLine(QString(QChar(character)), {range});
}

}  // namespace

// ---- Segments ----------------------------------------------------------------

void BeginLineSegment(LineSegment* segment) {
  if (!segment) return;
  FreeLineSegment(segment);
  segment->text = new LineSegmentText;
  segment->offsetMap = CSArray::create(sizeof(SegmentPiece), 3).release();
}

void AddRunToLineSegment(LineSegment* segment, const char16_t* characters, uint32_t count, int32_t firstCp,
                         int32_t endCp, const CharProps& props, bool darkColors) {
  if (!segment || count == 0 || !characters || !segment->offsetMap || !segment->text) return;
  LineSegmentText& text = *segment->text;
  if (uint64_t(text.text.size()) + count > uint64_t(INT32_MAX)) return;
  const auto start = int(text.text.size());
  const SegmentPiece piece{uint32_t(start), firstCp, endCp};
  if (segment->offsetMap->addEntry(&piece) == kCSNotFound) return;
  const PieceStyle style = CharPropertyStyle(props, darkColors);
  if (text.formats.isEmpty()) text.darkColors = darkColors;
  text.text.append(QStringView(characters, qsizetype(count)));
  text.formats.append(QTextLayout::FormatRange{start, int(count), style.format});
  text.pieceFonts.push_back(style.font);
  if (segment->head.firstCp < 0 && firstCp > 0) segment->head.firstCp = firstCp;
}

namespace {

// The figures of a segment's typeset line.
struct TypesetFigures {
  double full = 0;     // its advance, trailing blanks included
  double natural = 0;  // its advance up to the trailing blanks
  double ascent = 0, descent = 0, leading = 0;
};

// The figures of a line whose units start at `start` in its layout.
TypesetFigures FiguresOf(const QTextLine& line, int start, qsizetype units, qsizetype trailing) {
  return TypesetFigures{line.cursorToX(start + int(units)), line.cursorToX(start + int(trailing)), line.ascent(),
                        line.descent(), line.leading()};
}

// What decides where a segment ends, besides its text.
struct SegmentEnd {
  bool startsLine = false, atLineFirstCp = false, generated = false;
  double room = 0;
  GlyphGap* gaps = nullptr;
  uint32_t* gapCount = nullptr;
};

// Records the segment's line: `brk` units, typeset in `layout` (null for a
// line made only when asked for). Whether the segment's text ended on it;
// false too when a line of one unit does not fit the room (unless it holds
// the line's first cp).
bool RecordSegmentLine(CorvaneDoc* doc, LineSegment* segment, int brk, const TypesetFigures& figures,
                       std::unique_ptr<QTextLayout> layout, const SegmentEnd& end) {
  LineSegmentText& text = *segment->text;
  const auto length = int(text.text.size());
  if (brk == 1 && figures.full > end.room && !end.atLineFirstCp) return false;
  if (brk >= 16 && figures.full > 0) {
    const double points = FirstPointSize(text);
    if (points > 0) g_unitAdvancePerPoint = figures.full / brk / points;
  }
  segment->head.width = float(figures.full);
  segment->ascent = float(figures.ascent);
  segment->descent = float(figures.descent + 0.5 + (segment->noLeading ? 0.0 : figures.leading));
  segment->trailingWhitespace = float(std::max(0.0, figures.full - figures.natural));
  segment->fitCount = uint32_t(brk);
  segment->line = layout.release();
  RecordGlyphGaps(doc, segment, end.gaps, end.gapCount);
  if (end.gapCount && !end.gaps) *end.gapCount = 0;
  if (end.generated && brk == length) {
    std::vector<GeneratedMeasure>& measures = GeneratedMeasures();
    if (measures.size() >= kMaxGeneratedMeasures) measures.erase(measures.begin());
    measures.push_back(GeneratedMeasure{text.text, text.formats, end.room, end.startsLine, end.atLineFirstCp,
                                        segment->noLeading != 0, text.typeset, segment->head.width, segment->ascent,
                                        segment->descent, segment->trailingWhitespace});
  }
  return brk == length;
}

// A segment only measured, broken from its words' kept shapes: its typeset
// line is made only when something asks for it. The break; empty when the
// kept shapes do not answer for the text, or the rules for generated pieces
// and words move the break.
std::optional<int> BreakFromShapedWords(LineSegment* segment, const SegmentEnd& end, TypesetFigures* figures) {
  LineSegmentText& text = *segment->text;
  thread_local std::vector<ShapedWordsRun> runs;
  runs.clear();
  for (qsizetype i = 0; i < text.formats.size(); ++i)
    runs.push_back(ShapedWordsRun{text.formats[i].start, text.formats[i].length, &text.pieceFonts[size_t(i)]});
  const std::optional<ShapedWordsLine> shaped = BreakAtShapedWords(text.text, runs, LineStyle(false), end.room);
  if (!shaped) return std::nullopt;
  const int brk = shaped->count;
  if (brk < text.text.size() && AdjustBreak(segment, brk, end.startsLine, end.atLineFirstCp) != brk)
    return std::nullopt;
  // The line ends in at most one blank, as the typeset part must.
  const QStringView part = QStringView(text.text).left(brk);
  if (BlanksStart(part) != part.size() - (part.endsWith(u' ') ? 1 : 0)) return std::nullopt;
  text.typeset = part.toString();
  text.typesetFormats = ClippedFormats(text.formats, brk);
  text.lineDeferred = true;
  *figures = TypesetFigures{shaped->full, shaped->beforeBlanks, shaped->ascent, shaped->descent, shaped->leading};
  return brk;
}

}  // namespace

bool EndLineSegment(CorvaneDoc* doc, LineSegment* segment, uint32_t lineFirstCp, GlyphGap* gaps, uint32_t* gapCount,
                    float width) {
  if (!segment || !segment->text) return false;
  FreeLine(segment);
  segment->fitCount = 0;
  LineSegmentText& text = *segment->text;
  text.breakLine = false;
  text.lineDeferred = false;
  text.typesetAlone.reset();
  const auto length = int(text.text.size());
  if (length == 0 || PieceCount(segment) == 0) return false;
  const bool startsLine = segment->head.charIndex == 0;
  const bool atLineFirstCp = segment->head.firstCp == int64_t(lineFirstCp);
  const double room = std::isfinite(width) ? double(width) : kMaxLineWidth;
  const bool generated = IsGeneratedMeasure(segment, gaps);
  if (generated) {
    for (const GeneratedMeasure& known : GeneratedMeasures()) {
      if (!known.matches(*segment, room, startsLine, atLineFirstCp)) continue;
      text.typeset = known.typeset;
      text.typesetFormats = text.formats;
      text.lineDeferred = true;
      segment->head.width = known.width;
      segment->ascent = known.ascent;
      segment->descent = known.descent;
      segment->trailingWhitespace = known.trailingWhitespace;
      segment->fitCount = uint32_t(length);
      if (gapCount) *gapCount = 0;
      return true;
    }
  }

  const bool leftToRight = IsLeftToRightOnly(text.text);
  // A segment that is only measured, all in one style, is laid out in its
  // font alone.
  const bool fontAlone = segment->measureOnly && text.formats.size() == 1;
  const SegmentEnd end{startsLine, atLineFirstCp, generated, room, gaps, gapCount};
  if (segment->measureOnly) {
    TypesetFigures figures;
    if (const std::optional<int> brk = BreakFromShapedWords(segment, end, &figures))
      return RecordSegmentLine(doc, segment, *brk, figures, nullptr, end);
  }
  RunningBreak running;
  if (segment->measureOnly && leftToRight) {
    bool mayStart = HeadForBreak(text, room, leftToRight) > 0;
    running = BreakInRunningLayout(doc, segment, room, &mayStart);
  }
  WidthBreak found;
  if (running.count < 0) {
    found = BreakForWidth(text, room, leftToRight, fontAlone);
    ConfirmRunningLine(running, found.count);
  }
  int brk = running.count >= 0 ? running.count : found.count;
  if (brk == 0) {
    if (!startsLine) return false;
    const SegmentPiece first = PieceAt(segment, 0);
    if (first.firstCp >= 0 && int64_t(first.endCp) - first.firstCp > 1)
      brk = QChar::isHighSurrogate(text.text.at(0).unicode()) && length > 1 ? 2 : 1;
    else if (PieceCount(segment) == 1)
      brk = length;
    else
      brk = int(PieceEnd(segment, 0));
  } else if (brk < length) {
    brk = AdjustBreak(segment, brk, startsLine, atLineFirstCp);
    if (brk <= 0) return false;
  }

  // The part typeset: hyphens that must show become "-".
  QString part = text.text.left(brk);
  bool replaced = false;
  for (QChar& c : part) {
    if (c == QChar(kNonBreakingHyphen)) {
      c = u'-';
      replaced = true;
    }
  }
  if (part.endsWith(QChar(kSoftHyphen))) {
    part[part.size() - 1] = u'-';
    replaced = true;
  }
  text.typeset = part;
  text.typesetFormats = ClippedFormats(text.formats, brk);
  const qsizetype trailing = BlanksStart(part);
  // Shaping is most of the cost of formatting a line. Where the part is
  // exactly the line Qt made when finding the break (same units, nothing
  // replaced, text running left to right) and ends the text or ends in
  // blanks (so no kerning reaches across the break), that line is the
  // typeset one; otherwise the part is shaped anew. A wrapped line's
  // positions stop at its width, so the line is taken as unwrapped (blanks
  // that hang past the width are measured whole); its trailing blanks add
  // nothing to its height, so they must share the style before them.
  std::unique_ptr<QTextLayout> layout;
  const bool blanksInStyle = trailing == part.size() || trailing == 0 || text.typesetFormats.isEmpty() ||
                             text.typesetFormats.last().start < trailing;
  text.breakLine = leftToRight && !replaced && found.count == brk && (brk == length || trailing < part.size()) &&
                   blanksInStyle && found.layout && found.layout->lineCount() == 1;
  // A line measured in the running layout stands for the part the same way,
  // where it ends in blanks or ends that layout's text too.
  text.lineDeferred = !replaced && running.count >= 0 && running.count == brk &&
                      (trailing < part.size() || running.endsText) && blanksInStyle;
  TypesetFigures figures;
  if (text.lineDeferred) {
    QTextLayout& shared = *Running().layout;
    shared.setTextOption(LineStyle(false));
    figures = FiguresOf(running.line, running.start, part.size(), trailing);
    shared.setTextOption(LineStyle(true));
  } else {
    if (text.breakLine) {
      layout = std::move(found.layout);
      layout->setTextOption(LineStyle(false));
    } else {
      layout = TypesetStyledLine(part, LayoutStyle{text.typesetFormats, SegmentFont(text), fontAlone});
      if (!layout) return false;
    }
    figures = FiguresOf(layout->lineAt(0), 0, part.size(), trailing);
  }
  return RecordSegmentLine(doc, segment, brk, figures, std::move(layout), end);
}

void JustifyLineSegment(LineSegment* segment, float width) {
  if (!segment || !segment->text || !TypesetLayout(segment)) return;
  LineSegmentText& text = *segment->text;
  const QString& part = text.typeset;
  qsizetype last = part.size();
  while (last > 0 && part.at(last - 1) == u' ') --last;
  int spaces = 0;
  for (qsizetype i = 0; i < last; ++i)
    if (part.at(i) == u' ') ++spaces;
  const double extra = double(width) - double(segment->head.width);
  if (spaces > 0 && extra > 0) {
    // Word spacing widens every blank, the trailing ones too: only the
    // inner ones may grow, so the trailing stretch gets a format of its own.
    QList<QTextLayout::FormatRange> formats;
    for (const QTextLayout::FormatRange& range : text.typesetFormats) {
      const int inner = std::clamp(int(last) - range.start, 0, range.length);
      if (inner > 0) {
        QTextLayout::FormatRange widened{range.start, inner, range.format};
        QFont font = range.format.font();
        font.setWordSpacing(font.wordSpacing() + extra / spaces);
        widened.format.setFont(font, QTextCharFormat::FontPropertiesAll);
        formats.append(widened);
      }
      if (inner < range.length)
        formats.append(QTextLayout::FormatRange{range.start + inner, range.length - inner, range.format});
    }
    if (std::unique_ptr<QTextLayout> layout = TypesetLine(part, formats)) {
      text.typesetFormats = formats;
      text.breakLine = false;
      text.lineDeferred = false;
      text.typesetAlone.reset();
      delete segment->line;
      segment->line = layout.release();
    }
  }
  segment->head.width = width;
}

void DrawLineSegment(const LineSegment* segment, float x, float y, float baseline) {
  QPainter* painter = CurrentQuartzContext();
  const QTextLayout* line = TypesetLayout(segment);
  if (!painter || !line || line->lineCount() == 0) return;
  const QPointF origin(x, double(segment->baselineShift) + baseline + y);
  if (segment->shadow && segment->text) {
    // A shadow: a translucent dark copy 4 device pixels down and right.
    QList<QTextLayout::FormatRange> formats = segment->text->typesetFormats;
    for (QTextLayout::FormatRange& range : formats) {
      range.format.setForeground(QColor(0, 0, 0, 85));
      if (range.format.hasProperty(QTextFormat::TextOutline))
        range.format.setTextOutline(QPen(QColor(0, 0, 0, 85), range.format.textOutline().widthF()));
    }
    if (std::unique_ptr<QTextLayout> shadow = TypesetLine(segment->text->typeset, formats)) {
      bool invertible = false;
      const QTransform toUser = painter->deviceTransform().inverted(&invertible);
      QPointF offset(4, 4);
      if (invertible) offset = toUser.map(QPointF(4, 4)) - toUser.map(QPointF(0, 0));
      painter->save();
      DrawLayout(painter, *shadow, origin + offset);
      painter->restore();
    }
  }
  // A line only measured may lack its colours: it is drawn typeset anew.
  std::unique_ptr<QTextLayout> drawn;
  if (segment->text && line->formats().isEmpty() && !segment->text->typesetFormats.isEmpty()) {
    drawn = TypesetLine(segment->text->typeset, segment->text->typesetFormats);
    if (drawn) line = drawn.get();
  }
  painter->save();
  DrawLayout(painter, *line, origin);
  painter->restore();
}

void FreeLineSegment(LineSegment* segment) {
  if (!segment) return;
  delete segment->text;
  segment->text = nullptr;
  FreeLine(segment);
  delete segment->offsetMap;
  segment->offsetMap = nullptr;
}

float PositionOfLineSegmentIndex(const LineSegment* segment, uint32_t index) {
  const QTextLayout* layout = TypesetLayout(segment);
  if (!layout || index == 0 || layout->lineCount() == 0) return 0;
  const QTextLine line = layout->lineAt(0);
  // The layout may hold more text than its line shows.
  const auto length = uint32_t(line.textLength());
  if (index >= length) return float(line.cursorToX(int(length)));
  return float(line.cursorToX(int(index)));
}

uint32_t IndexOfLineSegmentPosition(const LineSegment* segment, float x) {
  const QTextLayout* layout = TypesetLayout(segment);
  if (!layout || layout->lineCount() == 0) return 0;
  QTextLine line = layout->lineAt(0);
  // A line laid out to find a break answers its end for any x past its text
  // without the trailing blanks (x cut to Qt's 1/64 steps, as Qt cuts it),
  // where a line typeset alone answers the nearest position: that question
  // goes to the part typeset alone.
  if (LineSegmentText* text = segment->text;
      text && text->breakLine && std::trunc(double(x) / kPositionUnit) * kPositionUnit >= line.naturalTextWidth()) {
    if (!text->typesetAlone) text->typesetAlone = TypesetLine(text->typeset, text->typesetFormats);
    if (text->typesetAlone) line = text->typesetAlone->lineAt(0);
  }
  const int index = line.xToCursor(x);
  return index > 0 ? uint32_t(index) : 0;
}

QString LineSegmentTypesetText(const LineSegment* segment) {
  if (!segment || !segment->text || (!segment->line && !segment->text->lineDeferred)) return {};
  return segment->text->typeset;
}

// ---- Fonts and measures ----------------------------------------------------

QFont FontForProperties(const CharProps& props) {
  // Fonts are asked for per piece of every line: the answers are kept. The
  // font-name list only grows, so a name's index always means that name.
  static QHash<uint64_t, QFont> made;
  const uint64_t key = uint64_t(props.font) | uint64_t(uint16_t(props.size)) << 16 |
                       uint64_t(props.bold ? 1 : 0) << 32 | uint64_t(props.italic ? 1 : 0) << 33 |
                       uint64_t(props.font < uint32_t(g_fontNames.size()) ? 1 : 0) << 34;
  if (const auto found = made.constFind(key); found != made.constEnd()) return *found;
  const double size = std::clamp(double(props.size) * 0.25, kMinFontSize, kMaxFontSize);
  QFont font;
  if (props.font >= uint32_t(g_fontNames.size())) {
    font = UserFont(size);
  } else {
    const QString& name = g_fontNames.at(props.font);
    font = FontExists(name) ? FontWithName(name, size) : UserFont(size);
  }
  if (props.bold || props.italic) font = ApplyTraits(font, props.bold != 0, props.italic != 0);
  if (made.size() < 4096) made.insert(key, font);
  return font;
}

float FontUnderlineMetrics(const CharProps& props, float* position) {
  CharProps plain = props;
  plain.bold = 0;
  const QFontMetricsF metrics(FontForProperties(plain), TextReferenceDevice());
  if (position) *position = float(std::fabs(metrics.underlinePos()));
  return float(metrics.lineWidth());
}

float LineMetricsForFont(const CharProps& props, float* ascent) {
  const QFontMetricsF metrics(FontForProperties(props), TextReferenceDevice());
  if (ascent) *ascent = float(metrics.ascent());
  return float(metrics.ascent() + metrics.descent() + metrics.leading());
}

float WidthOfSpaceForFont(const QFont& font) {
  const QFontMetricsF metrics(font, TextReferenceDevice());
  const double widest = metrics.maxWidth();
  if (widest > 0) return float(widest / 4);
  return float(0.3125 * font.pointSizeF());
}

float WidthOfSpace(const CharProps& props) {
  return WidthOfSpaceForFont(FontForProperties(props));
}

bool GetFontTraits(const QFont& font, bool* bold, bool* italic) {
  const QFontInfo info(font);
  const bool isBold = info.weight() >= QFont::Bold;
  if (bold) *bold = isBold;
  if (italic) *italic = info.italic();
  return isBold;
}

bool FontNameImpliesBold(const QString& name, bool* weightVariant, QString* strippedName) {
  const QString lower = Lower(name);
  for (size_t k = weightVariant ? 0 : 1; k < std::size(kBoldKeys); ++k) {
    const QLatin1StringView key(kBoldKeys[k]);
    const qsizetype at = lower.indexOf(key);
    if (at < 0) continue;
    if (weightVariant) *weightVariant = k != 1;
    if (strippedName) *strippedName = StripPropertyName(name, at, key.size());
    return k != 0;
  }
  if (weightVariant) *weightVariant = false;
  if (strippedName) *strippedName = name;
  return false;
}

bool FontNameImpliesItalic(const QString& name, QString* strippedName) {
  const QString lower = Lower(name);
  for (const char* keyText : kItalicKeys) {
    const QLatin1StringView key(keyText);
    const qsizetype at = lower.indexOf(key);
    if (at < 0) continue;
    if (strippedName) *strippedName = StripPropertyName(name, at, key.size());
    return true;
  }
  if (strippedName) *strippedName = name;
  return false;
}

BoldMembers ScanBoldMembers(const QStringList& memberNames) {
  BoldMembers found;
  for (const QString& name : memberNames) {
    QString lower = Lower(name);
    lower.replace(QLatin1String("semibold"), QLatin1String("-"));
    bool bold = false;
    for (size_t k = 1; k < std::size(kBoldKeys) && !bold; ++k) bold = lower.contains(QLatin1StringView(kBoldKeys[k]));
    if (!bold) continue;
    if (FontNameImpliesItalic(name, nullptr))
      found.boldItalic = name;
    else
      found.bold = name;
    break;
  }
  return found;
}

// ---- Single items ------------------------------------------------------------

void DrawSingleCharacter(char16_t character, Kolor kolor, const QRectF& rect, float baseline) {
  QPainter* painter = CurrentQuartzContext();
  if (!painter) return;
  static QHash<char16_t, std::shared_ptr<QTextLayout>> characterLines;
  std::shared_ptr<QTextLayout> layout = characterLines.value(character);
  if (!layout) {
    CharProps props;
    Properties base;
    SetBaseProperties(kCharProperties, &base);
    props = base.body.charProps;
    const QFont font = SmallSystemFont();
    props.font = IndexOfFont(FontName(font));
    props.size = int16_t(std::clamp(font.pointSizeF() * 4, 16.0, 8000.0));
    props.color = kolor;
    layout = LineForSingleCharacter(character, props, false);
    if (!layout) return;
    characterLines.insert(character, layout);
  }
  double offset = 0;
  if (character != kRightArrow && rect.width() != 0)
    offset = (rect.width() - layout->lineAt(0).cursorToX(layout->text().size())) / 2;
  painter->save();
  DrawLayout(painter, *layout, QPointF(rect.x() + offset, rect.y() + baseline));
  painter->restore();
}

void DrawStringWithProperties(const QString& string, const CharProps& props, uint32_t alignment, float x, float y) {
  QPainter* painter = CurrentQuartzContext();
  if (!painter || string.isEmpty()) return;
  std::unique_ptr<QTextLayout> layout =
      TypesetLine(string, {QTextLayout::FormatRange{0, int(string.size()), CharPropertyFormat(props, false)}});
  if (!layout) return;
  const double width = layout->lineAt(0).cursorToX(int(string.size()));
  double left = x;
  if (alignment == 1) left -= width / 2;
  if (alignment == 3) left -= width;
  painter->save();
  DrawLayout(painter, *layout, QPointF(left, y));
  painter->restore();
}

void DrawStringWithSystemFont(const QString& string, Kolor kolor, uint32_t options, const QRectF& rect) {
  QPainter* painter = CurrentQuartzContext();
  if (!painter || string.isEmpty()) return;
  QFont font = SystemFont((options & 8) ? 9.0 : SystemFontSize());
  if (options & 2) font.setBold(true);
  const QColor color = ColorFromKolor(kolor);
  const bool save = (options & 4) != 0;
  if (save) painter->save();
  if (options & 1) {
    DrawCenteredString(painter, string, font, color, false, rect);
  } else {
    QTextLayout layout(string, font, TextReferenceDevice());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double top = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(std::max(rect.width(), 0.0));
      line.setPosition(QPointF(0, top));
      top += line.height();
    }
    layout.endLayout();
    painter->save();
    painter->setPen(color);
    painter->setClipRect(rect, Qt::IntersectClip);
    layout.draw(painter, rect.topLeft());
    painter->restore();
  }
  if (save) painter->restore();
}

void DrawTabLeader(const CharProps& props, char16_t leader, float startX, float endX, float originX, float baseline) {
  QPainter* painter = CurrentQuartzContext();
  if (!painter) return;
  std::unique_ptr<QTextLayout> layout = LineForSingleCharacter(leader, props, false);
  if (!layout) return;
  const double leaderWidth = layout->lineAt(0).cursorToX(1);
  const double space = WidthOfSpace(props);
  const double step = std::max(9.0, 2 * space + leaderWidth);
  double x = originX + std::ceil((double(startX) - 1 - originX) / step) * step;
  const double last = double(endX) - (leaderWidth + space);
  painter->save();
  for (int guard = 0; x <= last && guard < 100000; x += step, ++guard)
    DrawLayout(painter, *layout, QPointF(x, baseline));
  painter->restore();
}

void DrawWordUnderline(const DocRange& range, const LineSegment* segment, float x, float underlineY, float thickness,
                       Kolor kolor) {
  QPainter* painter = CurrentQuartzContext();
  if (!painter || !segment || !TypesetLayout(segment) || !segment->text || !range.doc) return;
  const QString& part = segment->text->typeset;
  const double y = double(underlineY) + thickness / 2.0;
  const double originX = double(x) + segment->head.x;
  QPainterPath path;
  const uint32_t pieces = PieceCount(segment);
  auto inPicture = [&](int64_t cp) {
    KnotFormat format;
    FetchKnot(range.doc, uint32_t(cp), &format, kKnotPicture);
    return format.index != 0xFFFFFFFF;
  };
  auto isWordUnit = [&](uint32_t index, int64_t cp) {
    const char16_t c = part.at(index).unicode();
    if (c == kKnotMark0 || c == kKnotMark1) return !inPicture(cp);
    return IsLetterOrDigit(c);
  };
  for (uint32_t p = 0; p < pieces; ++p) {
    const SegmentPiece piece = PieceAt(segment, p);
    if (piece.firstCp < 0 || piece.endCp <= piece.firstCp) continue;
    if (uint32_t(piece.endCp) <= range.first || uint32_t(piece.firstCp) >= range.limit) continue;
    const uint32_t end = std::min<uint32_t>(PieceEnd(segment, p), uint32_t(part.size()));
    uint32_t i = piece.offset;
    auto cpOf = [&](uint32_t index) { return int64_t(piece.firstCp) + (index - piece.offset); };
    auto inRange = [&](uint32_t index) {
      const int64_t cp = cpOf(index);
      return cp >= range.first && cp < range.limit && cp < piece.endCp;
    };
    while (i < end) {
      while (i < end && !(inRange(i) && isWordUnit(i, cpOf(i)))) ++i;
      if (i >= end) break;
      const uint32_t start = i;
      while (i < end && inRange(i) && isWordUnit(i, cpOf(i))) ++i;
      const float left = PositionOfLineSegmentIndex(segment, start);
      const float right = PositionOfLineSegmentIndex(segment, i);
      path.moveTo(originX + left, y);
      path.lineTo(originX + right, y);
    }
  }
  if (path.isEmpty()) return;
  painter->save();
  QPen pen(ColorFromKolor(kolor), thickness);
  pen.setCapStyle(Qt::FlatCap);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  painter->drawPath(path);
  painter->restore();
}
