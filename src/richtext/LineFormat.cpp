/*
 * Lays out one line of a document's text. FormatLine walks cps from a first cp, fetching paragraph
 * and character properties and gathering text into line segments that are typeset in the room
 * left. Along the way it handles tabs, knot marks, table rows, line breaks and list markers until
 * a break reason is set or the line fills. All work of one call goes through a FormatState holding
 * the cursor cp, the pen x, the line's ascent and descent, the open segment and any pending
 * aligned tab; helpers advance it and return false when they ended the line. After the loop the
 * end cp, break reason, lookahead, alignment, vertical metrics and widths are filled in, and the
 * runs are either released or sorted, merged and placed for drawing with find and selection runs
 * added. LineXFromCpCore maps a cp back to an x over the finished runs; FormatLine works on a
 * record InitFormatLine set up and returns at once without a document.
 */
#include "richtext/LineFormat.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "richtext/CorvaneConfig.h"
#include "richtext/CorvaneHost.h"
#include "richtext/ImageServices.h"
#include "richtext/Knots.h"
#include "richtext/Lists.h"
#include "richtext/Panes.h"
#include "richtext/Pictures.h"
#include "richtext/PropertyRuns.h"
#include "richtext/Styles.h"
#include "richtext/Tables.h"
#include "richtext/TextAccess.h"
#include "richtext/Variables.h"
#include "support/CSAssert.h"
#include "support/CSCore.h"
#include "support/DynamicArrays.h"
#include "support/GraphicsHelpers.h"
#include "support/TextUtilities.h"

// The drawn size of a checkbox and its vertical shift, in points. Both start at 0, so a checkbox
// takes no room and adds no height until they are set. InsertCheckbox raises the line's ascent to
// size + shift − baseline offset and its descent to baseline offset − shift.
float g_checkboxSize = 0;
float g_checkboxShift = 0;

namespace {

// Property lengths are divided by this to give points (see Points), so 457200 stands for 36 points
// and 12700 for one.
constexpr float kMeasure = 12700.0f;
// A tab stop less than this many points ahead of the pen is passed over, and a default-interval
// tab narrower than this takes one more interval, so that no tab shrinks to a sliver.
constexpr float kTabSlop = 2.0f;
// Default tab interval in points when the document sets none; FormatLine clamps the document's own
// interval to between 1 and kMaxBorderPoints.
constexpr float kDefaultTabInterval = 36.0f;
constexpr float kTagMarkerSize = 16.0f;
// The width every knot mark takes when the line shows knots: HandleKnotMark typesets a figure
// space and then widens its run to this.
constexpr float kKnotMarkerWidth = 20.0f;
constexpr char16_t kFigureSpace = 0x2007;
// A line-kink code that RecordLineMark discards instead of storing.
constexpr uint32_t kNoLineMarkCode = 12;
// The list code, which AdjustParaProps records once at the paragraph's first cp; HandleKnotMark
// skips it at begin marks so that a list is not recorded twice.
constexpr uint32_t kListLineMarkCode = 5;
// Cap on generated text. List markers and link text are cut through WholePairCount so that no
// surrogate pair is split; variable text is cut at this count directly.
constexpr uint32_t kMaxGeneratedUnits = 255;
constexpr char16_t kEmSpace = 0x2003;
constexpr char16_t kZeroWidthSpace = 0x200B;
constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kNoBreakSpace = 0x00A0;
constexpr char16_t kNonBreakingHyphenUnit = 0x2011;
constexpr char16_t kRightArrow = 0x2192;
// The top three bits of a tab stop choose its alignment, and kTabPositionMask gives its position.
// Stops with zero alignment bits are placed at once; bar tabs are taken out of the stop list by
// SkipBarTabs.
constexpr TabStop kTabAlignMask = 0xE0000000;
constexpr TabStop kDecimalTab = 0x60000000;
constexpr TabStop kBarTab = 0x80000000;
constexpr uint32_t kAlignCenter = 1, kAlignJustify = 2, kAlignRight = 3;
constexpr Kolor kHighlightFill = 0x64F6EDE5;
constexpr Kolor kHighlightFrame = 0x64E7C5AD;
// The underline kind given to hidden text when invisibles are drawn; StartRun keeps it instead of
// the word-mark underline.
constexpr uint32_t kHiddenUnderline = 10;
// Style size in quarter points (12 points), used when a paragraph style gives none in the 16 to
// 8000 range.
constexpr int16_t kDefaultCharSize = 48;

// Makes StartErrorLine log only on its first call in the process.
std::atomic<bool> g_loggedNothingFit{false};

// Runs that advance the pen, in pen order. x positions are rebuilt by summing their widths (in
// LineXFromCpCore, CloseRuns and decimal tabs), while the other kinds only lie over them.
bool IsContentRun(uint32_t kind) {
  return kind == kRunCheckbox || kind == kRunText || kind == kRunPicture || kind == kRunTab || kind == kRunTagMarker;
}

// Sort class of a run kind for CompareLineRuns; any kind past the table falls into class 4.
uint32_t RunClass(uint32_t kind) {
  static constexpr uint32_t kClasses[] = {0, 4, 3, 4, 1, 4, 3, 3, 2, 3, 3};
  return kind < std::size(kClasses) ? kClasses[kind] : 4;
}

float Points(int64_t measure) { return float(measure) / kMeasure; }

// Pieces are the slices a segment was built from, each recording its unit offset in the segment
// and the cps it came from.
uint32_t PieceCount(const LineSegment& segment) { return SizeOfDynamicArray(segment.offsetMap); }

SegmentPiece PieceAt(const LineSegment& segment, uint32_t index) {
  SegmentPiece piece;
  FetchDynamicArrayEntry(segment.offsetMap, index, &piece);
  return piece;
}

// The text units of a piece that were typeset.
uint32_t PieceUnits(const LineSegment& segment, uint32_t index) {
  // A piece covers units from its offset to the next piece's offset (or to fitCount for the last),
  // clipped at fitCount. Example: pieces at offsets 0 and 5 with fitCount 3 give 3 units and 0
  // units.
  const SegmentPiece piece = PieceAt(segment, index);
  const uint32_t end = index + 1 < PieceCount(segment) ? PieceAt(segment, index + 1).offset : segment.fitCount;
  return std::min(end, segment.fitCount) > piece.offset ? std::min(end, segment.fitCount) - piece.offset : 0;
}

// Whether the units at cp and cp + 1 are one surrogate pair, which no cut
// may part.
bool PairStartsAt(CorvaneDoc* doc, uint32_t cp) {
  // The cpLimit check comes first, so cp + 1 is not read beyond the text.
  return cp + 1 < doc->cpLimit && QChar::isHighSurrogate(CharacterAtCp(doc, cp)) &&
         QChar::isLowSurrogate(CharacterAtCp(doc, cp + 1));
}

struct PendingTab {
  // An aligned tab whose width waits for the text after it: runIndex is its tab run, bits its stop
  // and startX the pen where the tab began. AdjustTab resolves it at the next tab or at the line's
  // end.
  bool active = false;
  size_t runIndex = 0;
  TabStop bits = 0;
  float startX = 0;
};

// The state of one FormatLine call.
struct FormatState {
  // The fields advance together: cp is the next cp to place, x the pen, charCount the units
  // already typeset (tabs, checkboxes and tag markers count one each), and ascent and descent the
  // line's extent so far.
  LineFormat* lf = nullptr;
  CorvaneDoc* doc = nullptr;
  Pane* pane = nullptr;
  uint32_t cp = 0;
  uint32_t charCount = 0;
  // End of the text the current StartRun fetched into buffer; buffer[i] holds the unit of the
  // run's first cp + i.
  uint32_t runEnd = 0;
  // Start of the next word mark and end of the one holding cp; both textLimit when there is none.
  uint32_t nextWordMark = 0;
  uint32_t wordMarkEnd = 0;
  CSArrayCP* wordMarks = nullptr;  // the word marks shown, or none
  uint32_t wordMarkIndex = 0;      // the first that may not have ended at the cp
  bool inWordMark = false;
  float x = 0;
  float rightEdge = 0;
  float ascent = 0;
  float descent = 0;
  bool keepRuns = false;
  bool showInvisibles = false;
  bool plainView = false;
  bool objectsNeverWrap = false;
  bool newSegmentNext = false;
  bool hiddenShown = false;  // hidden text is laid out: the pane shows invisibles
  bool runHidden = false;    // the run's text takes no room and is not drawn
  bool runDark = false;      // the run's dark-colours byte
  int16_t styleSize = 0;     // the paragraph style's size (quarter points) ...
  uint32_t styleSizeOf = kNoCpValue;  // ... read for this paragraph style
  bool finishAfterRun = false;  // the run was cut at a word's end to keep the segment short
  bool lineFull = false;        // the line holds all the units it may
  // Index in lf->runs of the text run whose segment is still gathering pieces, or -1.
  // openSegmentCp is where its text starts, so cp − openSegmentCp counts its untypeset units
  // toward kMaxLineChars.
  int openSegment = -1;
  uint32_t openSegmentCp = 0;
  uint32_t lineFirstCp = 0;
  // A knot limit that HandleLineBreak jumps to when it lies exactly two cps past the break; -1 for
  // none.
  int64_t jumpCp = -1;
  // First cp the pane shows in the paragraph, and the later of that and the line's first cp. Only
  // a segment starting at or before lineFirstVisible may cut a word, and nothing fitting there
  // gives the error line.
  uint32_t paraFirstVisible = 0;
  uint32_t lineFirstVisible = 0;
  DocRange para;
  ParaProps paraProps;
  CharProps charProps;
  CharProps metricsStyle;
  bool hasMetricsStyle = false;
  float leftIndent = 0;
  QString marker;
  bool hasMarker = false;
  // Limit of the paragraph's list knot, or kNoCpValue; a list end mark right after the line is
  // taken into it.
  uint32_t listEnd = kNoCpValue;
  // The last character added, so that title case at the next run knows whether a word begins.
  char16_t prevChar = ' ';
  float tabInterval = kDefaultTabInterval;
  // Position of the last bar tab, or -1; default tabs add the gap up to it when it lies ahead of
  // the pen.
  float lastBar = -1;
  // Index of the first tab stop not yet passed; reset with each paragraph.
  uint32_t nextTab = 0;
  PendingTab pending;
  // The last '.' or ':' cp seen, which a decimal tab aligns on; set back to -1 when a new aligned
  // tab starts.
  int64_t decimalCp = -1;
  BorderSides border;
  std::vector<char16_t> buffer;
};

LineRun& NewRun(FormatState& s, uint32_t kind, int32_t firstCp, int32_t endCp, float width) {
  // The new run gets the current pen x, and charIndex charCount, which CompareLineRuns uses to
  // keep pen order within a class. The returned reference is invalidated by the next run added to
  // the vector.
  s.lf->runs.emplace_back();
  LineRun& run = s.lf->runs.back();
  run.head().kind = kind;
  run.head().charIndex = s.charCount;
  run.head().firstCp = firstCp;
  run.head().endCp = endCp;
  run.head().x = s.x;
  run.head().width = width;
  return run;
}

void ReleaseLineRuns(LineFormat* lf) {
  // Only text runs own a segment to free.
  for (LineRun& run : lf->runs) {
    if (run.head().kind == kRunText) FreeLineSegment(&run.segment);
  }
  lf->runs.clear();
}

void ReleaseRuns(FormatState& s) {
  // The open segment's index and the pending tab's run index point into the runs just cleared, so
  // both are forgotten.
  ReleaseLineRuns(s.lf);
  s.openSegment = -1;
  s.pending = PendingTab{};
}

void RecordLineMark(FormatState& s, uint32_t cp, uint32_t code) {
  // Plain views record no line marks; past kMaxLineMarks, further marks are dropped without
  // notice.
  if (s.plainView || code == kNoLineMarkCode) return;
  LineFormat* lf = s.lf;
  if (lf->lineMarkCount >= kMaxLineMarks) return;
  lf->lineMarks[lf->lineMarkCount++] = LineMark{cp, code};
}

bool LineHasCharacters(const FormatState& s) { return s.charCount > 0 || s.openSegment >= 0; }

void UpdateLineHeight(FormatState& s, const LineSegment& segment) {
  // A negative baseline shift raises the text and adds to the ascent; a positive one lowers it and
  // adds to the descent.
  float ascent = segment.ascent, descent = segment.descent;
  if (segment.baselineShift < 0) ascent -= segment.baselineShift;
  if (segment.baselineShift > 0) descent += segment.baselineShift;
  const uint32_t underline = segment.underlineKind;
  // For underline kinds 3 and 6 the descent grows to reach the underline, from the font's
  // underline position and thickness. Example, kind 3: position −2 and thickness 1.5 give 2 +
  // ceil(3) + 1.5 = 6.5, so a descent of 4 becomes 6.5.
  if ((underline == 3 || underline == 6) && s.hasMetricsStyle) {
    float position = 0;
    const float t = FontUnderlineMetrics(s.metricsStyle, &position);
    const float reach = underline == 6 ? std::abs(position) + std::ceil(t) * t : std::abs(position) + std::ceil(2 * t) + t;
    descent += std::max(0.0f, reach - descent);
  }
  s.ascent = std::max(s.ascent, ascent);
  s.descent = std::max(s.descent, descent);
}

// Gives empty lines and lines of tabs the height of their font.
void EnsureLineHeightSet(FormatState& s) {
  // Measures one space in the current character style with 1000 points of room, and merges its
  // ascent and descent, baseline shift included.
  LineSegment scratch;
  BeginLineSegment(&scratch);
  const char16_t space = ' ';
  AddRunToLineSegment(&scratch, &space, 1, -1, -1, s.charProps);
  scratch.measureOnly = 1;
  scratch.noLeading = s.charProps.unleaded;
  scratch.baselineShift = Points(s.charProps.sub);
  EndLineSegment(s.doc, &scratch, s.lineFirstCp, nullptr, nullptr, 1000.0f);
  UpdateLineHeight(s, scratch);
  FreeLineSegment(&scratch);
}

// The open text segment, or a new one whose text starts at startCp.
LineSegment& CurrentLineSegment(FormatState& s, uint32_t startCp) {
  // The segment-wide style (baseline shift, shadow, leading, underline) comes from the run that
  // opens the segment, which is why StartRun finishes the segment before a run that needs its own.
  // The head's firstCp starts at -1; FinishLineSegment reads a head still negative as a segment of
  // generated text only.
  if (s.openSegment < 0) {
    LineRun& run = NewRun(s, kRunText, int32_t(s.cp), int32_t(s.cp), 0);
    run.head().firstCp = -1;
    BeginLineSegment(&run.segment);
    run.segment.baselineShift = Points(s.charProps.sub);
    run.segment.shadow = s.charProps.shadow;
    run.segment.noLeading = s.charProps.unleaded;
    run.segment.underlineKind = s.charProps.underline;
    run.segment.measureOnly = !s.keepRuns;  // the runs are released when the line is made
    s.openSegment = int(s.lf->runs.size() - 1);
    s.openSegmentCp = startCp;
  }
  return s.lf->runs[size_t(s.openSegment)].segment;
}

void AddPiece(FormatState& s, const char16_t* units, uint32_t count, int32_t firstCp, int32_t endCp) {
  // An empty piece opens no segment. Generated text (firstCp < 0) opens one whose start is the
  // current cp.
  if (count == 0) return;
  LineSegment& segment = CurrentLineSegment(s, firstCp >= 0 ? uint32_t(firstCp) : s.cp);
  AddRunToLineSegment(&segment, units, count, firstCp, endCp, s.charProps, s.runDark);
}

bool IsLetterOrDigit(char16_t c) { return CharIsLetterOrNumber(c); }

// Ends the line at a knot's end when the cp falls inside a link, bookmark
// or tag after its begin mark, so that the knot stays whole.
uint32_t KeepKnotWhole(FormatState& s, uint32_t cp) {
  // Example: a link with begin mark 40 and limit 51. A break at 45 becomes 51, while a break at 40
  // stays, so the whole link goes to the next line.
  KnotFormat knot;
  FetchKnot(s.doc, cp, &knot, 0);
  if (knot.index == kNoCpValue) return cp;
  const uint32_t type = knot.entry.type;
  if ((type == kKnotLink || type == kKnotBookmark || type == kKnotTag) && cp > knot.start) return knot.limit;
  return cp;
}

void StartErrorLine(FormatState& s);

// Typesets the open segment in the room left. False when the line ended.
bool FinishLineSegment(FormatState& s) {
  // EndLineSegment typesets the segment in the room left and says whether all of it fit. If all
  // fit, the pen advances and true is returned. Otherwise the line ends: nothing fit, only
  // generated text fit, or a word would be cut (the segment is dropped and cp moved back, or the
  // error line shown), or the part that fit is kept and cp moves to its end.
  if (s.openSegment < 0) return true;
  const size_t index = size_t(s.openSegment);
  s.openSegment = -1;
  LineRun& run = s.lf->runs[index];
  LineSegment& segment = run.segment;
  // With objectsNeverWrap the room is effectively unbounded, so every segment fits.
  const float room = s.objectsNeverWrap ? 1000000.0f : s.rightEdge - s.x;
  const bool all = EndLineSegment(s.doc, &segment, s.lineFirstCp, nullptr, nullptr, room);
  auto accept = [&](uint32_t units) {
    // The per-unit advance is learned only from segments of at least 16 units, so that a few
    // unusually wide or narrow characters do not skew StartRun's estimate.
    if (segment.fitCount >= 16 && segment.head.width > 0) s.lf->unitAdvance = segment.head.width / float(segment.fitCount);
    s.x += segment.head.width;
    s.charCount += units;
    UpdateLineHeight(s, segment);
  };
  if (all) {
    const uint32_t pieces = PieceCount(segment);
    int32_t end = segment.head.firstCp;
    // The run's end cp is the largest piece end, since a generated piece such as link text can end
    // past its last typeset cp.
    for (uint32_t i = 0; i < pieces; ++i) end = std::max(end, PieceAt(segment, i).endCp);
    segment.head.endCp = end;
    accept(segment.fitCount);
    return true;
  }
  if (segment.fitCount == 0) {
    const bool generatedOnly = segment.head.firstCp < 0;
    // Nothing fits where the line's text begins (after a marker): no break
    // can help, so the paragraph shows an error instead.
    if (!generatedOnly && uint32_t(segment.head.firstCp) <= std::max(s.lineFirstCp, s.lineFirstVisible)) {
      FreeLineSegment(&segment);
      s.lf->runs.erase(s.lf->runs.begin() + std::ptrdiff_t(index));
      StartErrorLine(s);
      return false;
    }
    // The next line starts at this segment's first cp, but at least one past the line's first cp,
    // so that each line makes progress.
    const uint32_t before = generatedOnly ? s.openSegmentCp : uint32_t(segment.head.firstCp);
    FreeLineSegment(&segment);
    s.lf->runs.erase(s.lf->runs.begin() + std::ptrdiff_t(index));
    s.cp = std::max(before, s.lineFirstCp + 1);
    s.lf->breakReason = kBreakWrapped;
    return false;
  }
  // Part of the segment fit: find the cp where the typeset part ends.
  int64_t breakCp = -1;
  // The last piece with cps that began before fitCount gives the break: its first cp plus its
  // typeset units, capped at its end cp. Example: a piece of cps 100 to 110 at offset 0 with
  // fitCount 6 breaks at 106.
  const uint32_t pieces = PieceCount(segment);
  for (uint32_t i = 0; i < pieces; ++i) {
    const SegmentPiece piece = PieceAt(segment, i);
    if (piece.offset >= segment.fitCount) break;
    if (piece.firstCp < 0) continue;
    const uint32_t units = PieceUnits(segment, i);
    breakCp = std::min<int64_t>(int64_t(piece.firstCp) + units, piece.endCp);
  }
  // Only generated text fit, so the segment is given up whole.
  if (breakCp < 0) {
    FreeLineSegment(&segment);
    s.lf->runs.erase(s.lf->runs.begin() + std::ptrdiff_t(index));
    s.cp = std::max(s.openSegmentCp, s.lineFirstCp + 1);
    s.lf->breakReason = kBreakWrapped;
    return false;
  }
  uint32_t endCp = KeepKnotWhole(s, uint32_t(breakCp));
  // A break between two letters or digits means the typesetter cut a word.
  const bool midWord = endCp == uint32_t(breakCp) && endCp > 0 && IsLetterOrDigit(CharacterAtCp(s.doc, endCp - 1)) &&
                       IsLetterOrDigit(CharacterAtCp(s.doc, endCp));
  // A segment that starts at the line's first visible cp but sits behind other content (a marker
  // or tab) cannot move on without losing progress, so the error line is shown; a later segment
  // goes to the next line instead.
  const bool laterSegment = segment.head.firstCp >= 0 && uint32_t(segment.head.firstCp) > s.lineFirstVisible;
  if (midWord && (laterSegment || segment.head.charIndex != 0)) {
    // Only a segment that starts the line may cut a word; any other gives
    // it up whole, as if nothing fit.
    const uint32_t before = uint32_t(segment.head.firstCp);
    FreeLineSegment(&segment);
    s.lf->runs.erase(s.lf->runs.begin() + std::ptrdiff_t(index));
    if (!laterSegment) {
      StartErrorLine(s);
      return false;
    }
    s.cp = before;
    s.lf->breakReason = kBreakWrapped;
    return false;
  }
  // The part that fit is kept, and the line ends at the break as widened by KeepKnotWhole.
  segment.head.endCp = int32_t(endCp);
  accept(segment.fitCount);
  s.cp = endCp;
  s.lf->breakReason = kBreakWrapped;
  return false;
}

// Resolves a centred, right or decimal tab once the text after it is known.
void AdjustTab(FormatState& s) {
  // Centre tabs centre the text between the tab's start and the pen on the stop: stop 100, tab at
  // 40, text ending at 80 give move = 100 − 60 = 40, so the text spans 80 to 120. Right tabs end
  // the text on the stop. Decimal tabs put the last '.' or ':' after the tab on the stop; without
  // one they act as right tabs.
  if (!s.pending.active) return;
  s.pending.active = false;
  const float p = Points(s.pending.bits & kTabPositionMask);
  const TabStop align = s.pending.bits & kTabAlignMask;
  float move = 0;
  if (align == kCenterTab) {
    move = p - (s.x + s.pending.startX) / 2;
  } else if (align == kRightTab) {
    move = p - s.x;
  } else if (align == kDecimalTab) {
    move = p - s.x;
    const LineRun& tab = s.lf->runs[s.pending.runIndex];
    // Only a decimal point after the tab counts. The pen is rebuilt from startX by summing content
    // runs up to the one holding the point, then adding the point's position within its piece.
    if (s.decimalCp >= 0 && s.decimalCp >= tab.head().endCp) {
      // Measure up to the decimal point through the runs after the tab.
      float x = s.pending.startX;
      for (size_t i = s.pending.runIndex + 1; i < s.lf->runs.size(); ++i) {
        const LineRun& run = s.lf->runs[i];
        if (!IsContentRun(run.head().kind)) continue;
        if (run.head().kind == kRunText && run.head().firstCp >= 0 && s.decimalCp >= run.head().firstCp &&
            s.decimalCp < run.head().endCp) {
          for (uint32_t k = 0; k < PieceCount(run.segment); ++k) {
            const SegmentPiece piece = PieceAt(run.segment, k);
            if (piece.firstCp >= 0 && s.decimalCp >= piece.firstCp && s.decimalCp < piece.endCp) {
              x += PositionOfLineSegmentIndex(&run.segment, piece.offset + uint32_t(s.decimalCp - piece.firstCp));
              break;
            }
          }
          break;
        }
        x += run.head().width;
      }
      move = p - x;
    }
  }
  // Text wider than the room before the stop leaves the tab at width 0.
  if (move <= 0) return;
  s.x += move;
  s.lf->runs[s.pending.runIndex].head().width += move;
  // Pushing the text past the right edge ends the line as wrapped, unless objects never wrap or
  // the break reason already lies between 6 and 10.
  if (s.x > s.rightEdge && !s.objectsNeverWrap && !(s.lf->breakReason >= 6 && s.lf->breakReason <= 10)) {
    s.lf->breakReason = kBreakWrapped;
  }
}

void MoveToTabStop(FormatState& s, bool realTab) {
  AdjustTab(s);
  const ParaProps& props = s.paraProps;
  while (s.nextTab < props.tabCount && Points(props.tabs[s.nextTab] & kTabPositionMask) < s.x + kTabSlop) ++s.nextTab;
  const int32_t cp = realTab ? int32_t(s.cp) : -1;
  LineRun& run = NewRun(s, kRunTab, cp, realTab ? int32_t(s.cp + 1) : -1, 0);
  const size_t runIndex = s.lf->runs.size() - 1;
  const float indent = s.leftIndent + s.border.left;
  const bool haveStop = s.nextTab < props.tabCount;
  const float stopX = haveStop ? Points(props.tabs[s.nextTab] & kTabPositionMask) : 0;
  float width = 0;
  // The left indent acts as a stop when it lies ahead of the pen and before the next stop, so text
  // lines up after a hanging marker. Example: indent 36, pen 20 and next stop 72 give a tab to 36.
  if (indent > s.x + kTabSlop && (!haveStop || stopX > indent)) {
    width = indent - s.x;
  } else if (haveStop) {
    // Left stops take their width at once; aligned stops start at width 0 and wait in pending, and
    // the decimal point is looked for afresh.
    const TabStop bits = props.tabs[s.nextTab++];
    run.value = bits;
    if ((bits & kTabAlignMask) == 0) {
      width = stopX - s.x;
    } else {
      s.pending = PendingTab{true, runIndex, bits, s.x};
      s.decimalCp = -1;
    }
  } else {
    // Without a stop the tab runs to the next default interval, with a bar ahead adding its gap.
    // Example: interval 36, pen 50, no bar: 36 − 14 = 22, to 72. Pen 71: 36 − 35 = 1, not past the
    // slop, so 37, to 108. Pen 50 with a bar at 60: offset 10, 36 − 24 + 10 = 22.
    const float offset = s.lastBar > s.x ? s.lastBar - s.x : 0;
    width = s.tabInterval - std::fmod(s.x + offset, s.tabInterval) + offset;
    if (width <= kTabSlop) width += s.tabInterval;
  }
  run.head().width = width;
  s.x += width;
  // A tab counts as one unit, but only a real tab owns a cp; a prefix's tab leaves cp where it is.
  s.charCount += 1;
  if (realTab) s.cp += 1;
}

void InsertCheckbox(FormatState& s, float baselineOffset, uint32_t checked, bool atPrefix) {
  // A prefix checkbox has no cps (-1), while a checkbox knot owns its single mark.
  LineRun& run = NewRun(s, kRunCheckbox, atPrefix ? -1 : int32_t(s.cp), atPrefix ? -1 : int32_t(s.cp + 1),
                        g_checkboxSize);
  run.value = checked;
  s.x += g_checkboxSize;
  s.ascent = std::max(s.ascent, g_checkboxSize + g_checkboxShift - baselineOffset);
  s.descent = std::max(s.descent, baselineOffset - g_checkboxShift);
}

void AddMarkRun(FormatState& s, uint32_t subkind, char16_t character, uint32_t cp) {
  // Marks are made only when runs are kept; CloseRuns sets their x and width.
  if (!s.keepRuns) return;
  LineRun& run = NewRun(s, kRunMark, int32_t(cp), int32_t(cp + 1), kInvisibleMarkWidth);
  run.value = subkind;
  run.character = character;
}

// Uses textLimit, so the cp just before textLimit ends the document.
bool IsLastDocumentCharacter(FormatState& s, uint32_t cp) { return cp + 1 >= s.doc->textLimit; }

void HandleLineBreak(FormatState& s, uint32_t reason, char16_t character) {
  // The paragraph's suffix, at most four units, is added as generated text before the break at its
  // last cp.
  if (s.para.limit > 0 && s.cp == s.para.limit - 1 && s.paraProps.suffix.count) {
    AddPiece(s, s.paraProps.suffix.units, std::min<uint32_t>(s.paraProps.suffix.count, 4), -1, -1);
  }
  // An empty line, or one holding only tabs or objects, still gets the height of its font.
  if ((s.charCount == 0 || s.ascent == 0) && s.openSegment < 0) EnsureLineHeightSet(s);
  const LineFormat& lf = *s.lf;
  const Pane* pane = s.pane;
  const bool inSelection = pane && int64_t(s.cp) >= std::min(pane->anchor, pane->end) &&
                           int64_t(s.cp) < std::max(pane->anchor, pane->end);
  // Selection marks show the line end inside a selection when the configuration asks for them and
  // nothing overrides the display.
  const bool selectionMark = g_corvaneConfig.selectionMarks && s.keepRuns && !s.plainView &&
                             lf.settings.overrideIndex == kNoCpValue && !lf.settings.otherHighlight &&
                             !(lf.flags & kLinePlainRendering) && inSelection;
  if (!(lf.flags & kLineNoSelectionMarks) && !lf.settings.hideLineEndMarks && (s.showInvisibles || selectionMark)) {
    AddMarkRun(s, kMarkInvisible, character, s.cp);
  }
  // A break on the last text cp ends the document, whatever the break character.
  s.lf->breakReason = IsLastDocumentCharacter(s, s.cp) ? kBreakDocumentEnd : reason;
  s.charCount += 1;
  // When jumpCp lies two cps ahead, the break and the cp after it are passed together.
  if (s.jumpCp == int64_t(s.cp) + 2) {
    s.cp = uint32_t(s.jumpCp);
  } else {
    s.cp += 1;
  }
}

void EnforceCaseIn(FormatState& s, char16_t* text, uint32_t count) {
  // Rule 0 leaves case alone; whether a word begins at the run's start is taken from the character
  // before it.
  const uint32_t rule = s.charProps.caps;
  if (rule == 0 || count == 0) return;
  EnforceCase(text, count, rule, CharIsSpaceOrPunct(s.prevChar));
}

void SkipBarTabs(FormatState& s) {
  // Bar tabs are taken out of the stop list in place, keeping the others in order. Each draws a
  // bar run at its position (the pen is restored) and the last sets lastBar. The freed slots are
  // zeroed.
  ParaProps& props = s.paraProps;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < props.tabCount && i < kMaxTabs; ++i) {
    const TabStop tab = props.tabs[i];
    if ((tab & kTabAlignMask) == kBarTab) {
      const float position = Points(tab & kTabPositionMask);
      if (s.keepRuns) {
        const float x = s.x;
        s.x = position;
        NewRun(s, kRunBarTab, -1, -1, 0);
        s.x = x;
      }
      s.lastBar = position;
    } else {
      props.tabs[kept++] = tab;
    }
  }
  for (uint32_t i = kept; i < props.tabCount && i < kMaxTabs; ++i) props.tabs[i] = 0;
  props.tabCount = uint16_t(std::min(kept, kMaxTabs));
}

void AdjustParaProps(FormatState& s, bool lineStartsHere) {
  // The visible first cps come first: a line starting here takes the later of the paragraph's and
  // its own.
  s.paraFirstVisible = FirstVisibleCpInPara(s.doc, s.pane, s.para.first);
  if (lineStartsHere) s.lineFirstVisible = std::max(s.paraFirstVisible, s.lineFirstCp);
  s.hasMarker = false;
  s.marker.clear();
  KnotFormat list;
  ListProps listProps;
  if (FetchList(s.doc, s.pane, s.paraFirstVisible, &list, &listProps)) {
    s.listEnd = list.limit;
    if (!s.plainView) RecordLineMark(s, s.para.first, kListLineMarkCode);
    const StyleEntry style = StyleEntryAt(s.doc, s.paraProps.style);
    // List indents are stepped: level × step, plus one step unless the list is set at the left,
    // with the first line pulled back one step for the marker. Example: step 18 points (228600),
    // level 2, not left: indent 54 points, first line at 36. The step is clamped to 0 through
    // kMaxBorderPoints.
    const int64_t step = std::clamp<int64_t>(listProps.indent, 0, int64_t(kMaxBorderPoints) * 12700);
    if (IsListStyleId(style.builtinId)) {
      const int64_t level = ListLevelOfParagraph(s.doc, s.paraProps);
      s.paraProps.indentl = level * step + (listProps.left ? 0 : step);
      s.paraProps.indentl = std::max<int64_t>(s.paraProps.indentl, 0);
      s.paraProps.indent1 = -step;
      uint32_t kept = 0;
      // Stops left of the new indent are dropped; bar tabs are kept.
      for (uint32_t i = 0; i < s.paraProps.tabCount && i < kMaxTabs; ++i) {
        const TabStop tab = s.paraProps.tabs[i];
        if ((tab & kTabAlignMask) == kBarTab || int64_t(tab & kTabPositionMask) >= s.paraProps.indentl) {
          s.paraProps.tabs[kept++] = tab;
        }
      }
      s.paraProps.tabCount = uint16_t(kept);
    }
    // The marker goes only on the paragraph's first visible line. Without a marker the prefix is
    // made two units long with a tab second, so the text still starts at a stop.
    if (s.lineFirstCp <= s.paraFirstVisible) {
      const uint32_t level = ListLevelOfParagraph(s.doc, s.paraProps);
      const QString marker =
          ListEntryMarker(s.doc, s.pane, s.doc->listNumberCache, list.start, s.paraFirstVisible, level, listProps);
      if (!marker.isNull()) {
        s.marker = marker.left(WholePairCount(marker, kMaxGeneratedUnits));
        s.hasMarker = true;
      } else {
        s.paraProps.prefix.count = 2;
        s.paraProps.prefix.units[1] = u'\t';
      }
    }
  } else {
    s.listEnd = kNoCpValue;
  }
  if (s.paraProps.hdrtab) AddHeaderTabs(s.para, &s.paraProps);
  SkipBarTabs(s);
  // A document-wide line height replaces the paragraph's height and cancels its spacing before and
  // after and its multiple.
  const int64_t docHeight = s.lf->settings.lineHeight;
  if (docHeight != 0) {
    s.paraProps.height = docHeight;
    s.paraProps.before = s.paraProps.after = 0;
    s.paraProps.multiple = 0;
  }
}

void FetchParagraph(FormatState& s, uint32_t cp, bool lineStartsHere) {
  FetchParaProps(s.doc, s.pane, cp, &s.para, &s.paraProps);
  // An empty paragraph range is widened to one cp (capped by cpLimit), so the main loop moves past
  // it.
  if (s.para.limit <= s.para.first) s.para.limit = std::min(s.para.first + 1, s.doc->cpLimit);
  AdjustParaProps(s, lineStartsHere);
  s.nextTab = 0;
}

// Places the cp among the word marks ({cp, length} entries in cp order):
// whether it lies inside one and where that ends, and where the next begins.
void PlaceAmongWordMarks(FormatState& s) {
  // wordMarkIndex only moves forward within a call, so cps must come in order; ends are summed in
  // 64 bits so a large length cannot wrap. Example: marks {10, 5} and {30, 2}: cp 12 lies inside,
  // with wordMarkEnd 15 and nextWordMark 30; cp 20 gets nextWordMark 30.
  const uint32_t limit = s.doc->textLimit;
  s.nextWordMark = s.wordMarkEnd = limit;
  s.inWordMark = false;
  if (!s.wordMarks) return;
  const uint32_t count = SizeOfDynamicCPArray(s.wordMarks);
  for (; s.wordMarkIndex < count; ++s.wordMarkIndex) {
    const uint32_t start = CpAtIndex(s.wordMarks, s.wordMarkIndex);
    uint32_t length = 0;
    FetchDynamicCPArrayEntry(s.wordMarks, s.wordMarkIndex, &length);
    const uint64_t end = uint64_t(start) + length;
    if (end <= s.cp) continue;
    if (start > s.cp) {
      s.nextWordMark = std::min(start, limit);
      return;
    }
    s.inWordMark = true;
    s.wordMarkEnd = uint32_t(std::min<uint64_t>(end, limit));
    if (s.wordMarkIndex + 1 < count) s.nextWordMark = std::min(CpAtIndex(s.wordMarks, s.wordMarkIndex + 1), limit);
    return;
  }
}

// The size relative sizes step from: the paragraph style's, in quarter
// points (read once per style and call).
int16_t ParagraphStyleSize(FormatState& s) {
  // A size outside 16 to 8000 quarter points falls back to kDefaultCharSize.
  if (s.styleSizeOf != s.paraProps.style) {
    Properties record, chars;
    if (!GetStyleProps(s.doc, s.paraProps.style, kParaProperties, &record, &chars) || chars.type != kCharProperties) {
      SetDefaultProperties(s.doc, kCharProperties, &chars);
    }
    const int16_t size = chars.type == kCharProperties ? chars.body.charProps.size : 0;
    s.styleSize = size >= 16 && size <= 8000 ? size : kDefaultCharSize;
    s.styleSizeOf = s.paraProps.style;
  }
  return s.styleSize;
}

// The pane's selection as a cp range; false for a caret or an object
// selection.
bool PaneSelection(const FormatState& s, uint32_t* first, uint32_t* limit) {
  const Pane* pane = s.pane;
  // Negative ends clamp to 0; an object selection counts as none.
  if (!pane || pane->objectSelection != kNoCpValue) return false;
  *first = uint32_t(std::max(0, std::min(pane->anchor, pane->end)));
  *limit = uint32_t(std::max(0, std::max(pane->anchor, pane->end)));
  return *first < *limit;
}

// With dark colours the selected text keeps its normal colours, so no run
// crosses an edge of the selection: the cp the run at the cp must end by.
uint32_t SelectionCut(const FormatState& s) {
  // Example: with selection 20 to 30, a run at cp 10 must end by 20, one at 25 by 30, and one at
  // 35 is not cut.
  uint32_t first = 0, limit = 0;
  if (!s.lf->darkColors || !PaneSelection(s, &first, &limit)) return kNoCpValue;
  if (s.cp < first) return first;
  if (s.cp < limit) return limit;
  return kNoCpValue;
}

// The run's style as the line shows it: its relative size, small capitals,
// hidden text, the document's override colours and its dark colours.
void StyleRun(FormatState& s) {
  CharProps& props = s.charProps;
  if (props.relsize != 0) {
    // Relative sizes step from the style's size in points; the result is stored back in quarter
    // points.
    props.size = int16_t(StepOffsetFontSize(ParagraphStyleSize(s) / 4, props.relsize) * 4);
  }
  // Caps rule 3 draws at three quarters of the size, not below 16 quarter points: 48 becomes 36.
  if (props.caps == 3) props.size = int16_t(std::max(16, props.size * 3 / 4));
  s.runHidden = false;
  // Hidden text is underlined when invisibles are drawn, takes room without being drawn when the
  // pane shows invisibles but this call does not draw them, and is skipped otherwise.
  if (props.hidden) {
    if (s.showInvisibles) {
      props.underline = kHiddenUnderline;
    } else if (!s.hiddenShown) {
      s.runHidden = true;
    }
  }
  const LineFormatSettings& settings = s.lf->settings;
  if (IsVisibleKolor(settings.overrideColor)) props.color = settings.overrideColor;
  if (IsVisibleKolor(settings.overrideBack)) props.back = settings.overrideBack;
  uint32_t first = 0, limit = 0;
  // Dark colours apply everywhere except inside the selection, matching the run boundaries
  // SelectionCut makes.
  s.runDark = s.lf->darkColors && !(PaneSelection(s, &first, &limit) && s.cp >= first && s.cp < limit);
}

// Opens a run of equal character style at the cp and fetches its text.
// False when finishing the open segment ended the line.
bool StartRun(FormatState& s) {
  // The run end is the least of: kMaxRunChars past cp, the paragraph's end, the style run's end,
  // the next word mark, the selection's edge, the current word mark's end and the line's unit
  // budget. Each limit is kept at least one past cp, so the run is not empty before text is
  // fetched.
  DocRange styleRange;
  FetchCharProps(s.doc, &styleRange, s.cp, &s.charProps);
  StyleRun(s);
  CharProps& props = s.charProps;
  PlaceAmongWordMarks(s);
  // Text inside a word mark is underlined as such (hidden text shown as
  // invisible keeps its own underline).
  if (s.inWordMark && !(s.showInvisibles && props.underline == kHiddenUnderline)) props.underline = 8;
  // Baseline shift, shadow and no-leading are segment-wide, so a run with any of them closes the
  // open segment before it and makes the next run start a new one.
  const bool ownSegment = props.sub != 0 || props.shadow || props.unleaded;
  if (ownSegment || s.newSegmentNext) {
    if (!FinishLineSegment(s)) return false;
  }
  s.newSegmentNext = ownSegment;
  uint32_t end = std::min<uint64_t>(uint64_t(s.cp) + kMaxRunChars, s.para.limit);
  if (styleRange.limit > s.cp) end = std::min(end, styleRange.limit);
  end = std::min(end, std::max(s.nextWordMark, s.cp + 1));
  end = std::min(end, SelectionCut(s));
  if (s.inWordMark) end = std::min(end, std::max(s.wordMarkEnd, s.cp + 1));
  // The line holds at most kMaxLineChars units, the open segment's included.
  uint32_t open = 0;
  if (s.openSegment >= 0) open = s.cp - s.openSegmentCp;
  const uint32_t used = s.charCount + open;
  // When the budget is already spent, no cut is made here; the main loop's check ends the line.
  if (used < kMaxLineChars) end = std::min(end, s.cp + (kMaxLineChars - used));
  // No cut parts a surrogate pair: the run ends before the pair instead.
  if (end > s.cp + 1 && PairStartsAt(s.doc, end - 1)) --end;
  s.runEnd = std::max(end, s.cp);
  if ((props.underline == 3 || props.underline == 6)) {
    s.metricsStyle = props;
    s.hasMetricsStyle = true;
  }
  uint32_t count = s.runEnd - s.cp;
  s.buffer.resize(count);
  // FetchText may return fewer units; runEnd follows the count it gives.
  FetchText(s.doc, s.cp, s.runEnd, s.buffer.data(), &count);
  s.runEnd = s.cp + count;
  // Typesetting costs what the segment holds, and a line shows only what
  // fits: a segment that has gathered more than the room could hold even
  // in narrow letters ends after a word, and the text goes on in a new one.
  s.finishAfterRun = false;
  // Example: room 300 points and unitAdvance 6 at 12 points give perUnit max(5.1, 2.4) = 5.1 and
  // budget 58 + 12 = 70. With 10 units gathered and 100 fetched, the run ends at the last
  // space-to-word boundary at or before unit 60; with none there it stays whole.
  const float points = std::max(1.0f, float(props.size) / 4);
  const float room = s.rightEdge - s.x;
  if (!s.objectsNeverWrap && room > 0 && room < 1e6f) {
    // The advance per unit the text has shown so far, a little less to be
    // safe; before any, 0.4 em.
    const float perUnit = s.lf->unitAdvance > 0 ? std::max(0.85f * s.lf->unitAdvance, 0.2f * points) : 0.4f * points;
    const uint32_t budget = uint32_t(room / perUnit) + 12;
    const uint32_t gathered = s.openSegment >= 0 ? s.cp - s.openSegmentCp : 0;
    if (gathered + count > budget && budget > gathered) {
      for (uint32_t i = budget - gathered; i > 0; --i) {
        if (i < count && TypeOfChar(s.buffer[i - 1]) == kCharSpace && TypeOfChar(s.buffer[i]) != kCharSpace) {
          count = i;
          s.runEnd = s.cp + count;
          s.finishAfterRun = true;
          break;
        }
      }
    }
  }
  EnforceCaseIn(s, s.buffer.data(), count);
  // Highlight and underline runs are kept only for visible text; CloseRuns merges and places them.
  if (s.keepRuns && count && !s.runHidden) {
    if (props.highlight || IsVisibleKolor(props.back)) {
      LineRun& run = NewRun(s, kRunHighlight, int32_t(s.cp), int32_t(s.runEnd), 0);
      run.fill = props.highlight ? kHighlightFill : props.back;
      run.frame = props.highlight ? kHighlightFrame : g_nilKolor;
    }
    if (props.underline || props.strike) {
      LineRun& run = NewRun(s, kRunUnderline, int32_t(s.cp), int32_t(s.runEnd), 0);
      run.value = props.underline;
      run.strike = props.strike;
      // The line's colour and thickness follow the run as styled here
      // (override colour, stepped size), not the stored properties.
      run.fill = props.color;
      run.height = float(props.size);
    }
  }
  return true;
}

// One segment of generated text for a knot (a link's or variable's text).
bool AddKnotText(FormatState& s, const QString& text, uint32_t firstCp, uint32_t endCp) {
  // The knot text gets a segment of its own, made of one piece mapped to firstCp..endCp, so cps
  // inside the knot answer at the piece's ends in LineXFromCpCore. Setting cp to firstCp first
  // makes that segment start at the knot. False when the text did not all fit.
  if (!FinishLineSegment(s)) return false;
  QString shown = text.left(WholePairCount(text, kMaxGeneratedUnits));
  std::vector<char16_t> units(shown.utf16(), shown.utf16() + shown.size());
  const uint32_t rule = s.charProps.caps;
  if (rule) EnforceCase(units.data(), uint32_t(units.size()), rule, true);
  s.cp = firstCp;
  AddPiece(s, units.data(), uint32_t(units.size()), int32_t(firstCp), int32_t(endCp));
  const bool fit = FinishLineSegment(s);
  return fit;
}

bool FitsOrMayWrap(FormatState& s, float width, uint32_t cp) {
  // An object that does not fit is still placed when it is the line's first content, since moving
  // it on would not help; otherwise the line wraps before it.
  if (s.objectsNeverWrap || s.x + width <= s.rightEdge) return true;
  return !(LineHasCharacters(s) && cp > s.lineFirstVisible);
}

// A table or row mark. Inside a cell the mark is passed (a closing mark
// ends the cell's paragraph); elsewhere the whole row becomes the line.
void HandleTableMark(FormatState& s, const KnotFormat& knot, char16_t mark) {
  LineFormat* lf = s.lf;
  // Inside a cell a kKnotMark1 mark breaks the cell's paragraph; a table's begin mark passes two
  // cps and other marks one.
  if (lf->flags & kLineInTableCell) {
    if (mark == kKnotMark1) {
      HandleLineBreak(s, kBreakLineFeed, mark);
    } else {
      s.cp += knot.entry.type == kKnotTable && s.cp == knot.start ? 2 : 1;
    }
    return;
  }
  KnotFormat row = knot;
  if (knot.entry.type == kKnotTable) {
    // At or past the table's last cp only its closing mark is left.
    if (s.cp + 1 >= knot.limit) {
      // A table's closing mark left over: it ends a paragraph of its own.
      HandleLineBreak(s, kBreakLineFeed, mark);
      return;
    }
    FetchKnot(s.doc, knot.start + 1, &row, kKnotRow);
  }
  // A row that is missing or already passed is skipped by one cp.
  if (row.index == kNoCpValue || row.limit <= s.cp) {
    s.cp += 1;
    return;
  }
  if (LineHasCharacters(s) && s.cp > s.lineFirstCp) {
    // A row starts a line of its own.
    lf->breakReason = kBreakWrapped;
    return;
  }
  // The row becomes the whole line (kind 3): SetTableRowLineFormat fills its height and edges, and
  // the pen is put on the right edge so that the line measures its full width.
  lf->lineKind = 3;
  lf->leftEdge = 0;
  lf->spaceAbove = lf->spaceBelow = 0;
  lf->tableCp = row.start;
  SetTableRowLineFormat(lf, row);
  s.ascent = lf->lineHeight;
  s.descent = 0;
  s.rightEdge = lf->rightEdge;
  s.x = lf->rightEdge;
  s.charCount += 1;
  // The cursor moves past the row, and by at least one cp.
  s.cp = std::max(s.cp + 1, row.limit);
  // The last row takes the table's closing mark along.
  DocRange table;
  if (CpIsWithinKnot(s.doc, row.start, kKnotTable, &table) && s.cp + 1 == table.limit) s.cp = table.limit;
  lf->breakReason = kBreakTableRow;
}

// A knot mark at the cp; the cp moves on.
void HandleKnotMark(FormatState& s, char16_t mark) {
  // A mark with no knot around it, or with no entry of its own, is passed over.
  KnotFormat knot;
  FetchKnot(s.doc, s.cp, &knot, 0);
  KnotEntry entry;
  if (knot.index == kNoCpValue || !KnotEntryAtCp(s.doc, s.cp, &entry)) {
    s.cp += 1;
    return;
  }
  const uint32_t type = knot.entry.type;
  const uint32_t knotClass = KnotDescForType(type).knotClass;
  const bool atBegin = s.cp == knot.start;
  // When knots are shown, each mark of any type becomes a fixed-width marker, and nothing else
  // about the knot is acted on.
  if (s.lf->settings.showsKnots) {
    // Every mark shows as a figure space of a fixed width.
    if (!FinishLineSegment(s)) return;
    if (!FitsOrMayWrap(s, kKnotMarkerWidth, s.cp)) {
      s.lf->breakReason = kBreakWrapped;
      return;
    }
    const char16_t figure = kFigureSpace;
    AddPiece(s, &figure, 1, int32_t(s.cp), int32_t(s.cp + 1));
    const size_t index = size_t(s.openSegment);
    if (!FinishLineSegment(s)) return;
    LineRunHead& head = s.lf->runs[index].head();
    // Example: a figure space typeset 6 points wide grows by 14 to kKnotMarkerWidth.
    s.x += kKnotMarkerWidth - head.width;
    head.width = kKnotMarkerWidth;
    if (s.showInvisibles) {
      const uint32_t subkind = entry.role == kKinkSingle  ? kMarkKnotSingle
                               : entry.role == kKinkBegin ? kMarkKnotBegin
                               : entry.role == kKinkEnd   ? kMarkKnotEnd
                                                          : kMarkKnotMiddle;
      AddMarkRun(s, subkind, char16_t(type), s.cp);
    }
    s.cp += 1;
    return;
  }
  // Table and row marks take the table path.
  if (knotClass == 2) {
    HandleTableMark(s, knot, mark);
    return;
  }
  if (knotClass == 1) {
    if (atBegin) {
      const uint32_t code = LineKinkForKnotType(type);
      // A begin mark records its line kink, except for lists (recorded per paragraph) and the type
      // the pane itself lists.
      const bool paneType = s.pane && s.pane->contentsKind >= 2 && type == KnotTypeForPaneContents(s.pane);
      if (code != kListLineMarkCode && !paneType) RecordLineMark(s, s.cp, code);
    }
    // A tag's begin shows a fixed marker whose value keeps the knot's index; jumpCp lets a break
    // inside the tag pass its end.
    if (atBegin && type == kKnotTag) {
      if (!FitsOrMayWrap(s, kTagMarkerSize, s.cp)) {
        s.lf->breakReason = kBreakWrapped;
        return;
      }
      if (!FinishLineSegment(s)) return;
      LineRun& run = NewRun(s, kRunTagMarker, int32_t(s.cp), int32_t(s.cp + 1), kTagMarkerSize);
      run.value = knot.index;
      run.height = kTagMarkerSize;
      s.x += kTagMarkerSize;
      s.charCount += 1;
      const float shift = Points(s.charProps.sub);
      s.ascent = std::max(s.ascent, kTagMarkerSize - shift);
      s.descent = std::max(s.descent, shift);
      s.jumpCp = knot.limit;
      s.cp += 1;
      return;
    }
    if (atBegin && type == kKnotLink) {
      // A link shows its text instead of its marks: the cps between begin and end, or with a
      // middle mark the part after it, or the part before it when the part after is empty.
      // Example: begin 10, middle 15, limit 23: cps 16 to 21; middle at 21: cps 11 to 20.
      uint32_t first = knot.start + 1, limit = knot.limit - 1;
      if (knot.kinkCount >= 3) {
        const uint32_t middle = knot.kinks[1];
        if (limit > middle + 1) {
          first = middle + 1;
        } else {
          limit = middle;
        }
      }
      const uint32_t start = s.cp;
      if (!AddKnotText(s, RawTextString(s.doc, first, std::max(first, limit)), start, knot.limit)) {
        if (s.lf->breakReason == kBreakNone) s.lf->breakReason = kBreakWrapped;
        return;
      }
      s.cp = knot.limit;
      return;
    }
    // In an editable view a bookmark shows as one em space standing for all its cps.
    if (atBegin && type == kKnotBookmark && !s.plainView && s.lf->settings.showBookmarks &&
        !s.lf->settings.readOnlyView && !IsDocumentLocked(s.doc)) {
      const char16_t em = kEmSpace;
      AddPiece(s, &em, 1, int32_t(s.cp), int32_t(knot.limit));
      if (s.showInvisibles) AddMarkRun(s, kMarkBookmark, em, s.cp);
      s.cp = knot.limit;
      return;
    }
    // An end mark closes the knot; a kKnotMark1 end mark also breaks the line.
    if (entry.role == kKinkEnd) {
      if (mark == kKnotMark1) {
        HandleLineBreak(s, kBreakLineFeed, mark);
      } else {
        s.cp += 1;
      }
      return;
    }
    DocRange shown;
    // A knot part the pane shows, or a shown range that does not lie ahead, is entered mark by
    // mark; otherwise the cursor jumps to the end of the hidden stretch.
    if (ShouldShowKnot(knot, s.cp, s.pane, &shown) || shown.limit <= s.cp) {
      if (atBegin && (type == kKnotTag || type == kKnotBookmark)) s.jumpCp = knot.limit;
      if (mark == kKnotMark1) {
        HandleLineBreak(s, kBreakLineFeed, mark);
      } else {
        s.cp += 1;
      }
    } else {
      if (type == kKnotNote && s.pane && s.pane->contentsKind == 2) s.jumpCp = knot.limit;
      s.cp = shown.limit;
    }
    return;
  }
  // Single marks.
  switch (type) {
    case kKnotCheckbox:
      // The checkbox's checked state is the entry's word3.
      if (!FitsOrMayWrap(s, g_checkboxSize, s.cp)) {
        s.lf->breakReason = kBreakWrapped;
        return;
      }
      if (!FinishLineSegment(s)) return;
      InsertCheckbox(s, Points(s.charProps.sub), entry.word3, false);
      RecordLineMark(s, s.cp, LineKinkForKnotType(type));
      s.charCount += 1;
      s.cp += 1;
      return;
    case kKnotDivider:
      // A divider must start its line; it then forms a line of its own (kind 2) with its font's
      // height, and ends it.
      if (LineHasCharacters(s) && s.cp != s.lineFirstVisible) {
        s.lf->breakReason = kBreakWrapped;
        return;
      }
      s.lf->lineKind = 2;
      EnsureLineHeightSet(s);
      RecordLineMark(s, s.cp, LineKinkForKnotType(type));
      s.charCount += 1;
      s.cp += 1;
      s.lf->breakReason = kBreakLineFeed;
      return;
    case kKnotVariable: {
      CountedString text;
      GetVariableUstring(knot, s.pane, &text);
      QString shown = QString::fromUtf16(text.units, std::min<uint32_t>(text.length, kMaxGeneratedUnits));
      // An empty variable shows a question mark, so it still takes room.
      if (shown.isEmpty()) shown = QStringLiteral("?");
      const uint32_t at = s.cp;
      RecordLineMark(s, at, LineKinkForKnotType(type));
      if (!AddKnotText(s, shown, at, at + 1)) {
        if (s.lf->breakReason == kBreakNone) s.lf->breakReason = kBreakWrapped;
        return;
      }
      if (s.showInvisibles) AddMarkRun(s, kMarkVariable, mark, at);
      s.cp = at + 1;
      return;
    }
    case kKnotPicture: {
      const PictureEntry* picture = PictureAtIndex(s.doc, entry.word1);
      QSizeF size = picture ? GetPictureSize(picture->image) : QSizeF();
      const uint32_t scale = entry.word3;
      if (scale == 0x3FFF) {
        // Fitted in proportion between the paragraph's edges and within the
        // height the page prints (a page without one limits only the width).
        const float room = std::max(1.0f, s.rightEdge - s.lf->paraLeftEdge);
        // Example: room 400 and a page 792 high with margins of 72 each: the picture is fitted
        // into a 400 by 648 box through CenterRectangle.
        const double printable =
            double(s.doc->pageHeight) - double(Points(s.doc->docProps.top) + Points(s.doc->docProps.bottom));
        if (printable >= 1.0) {
          QRectF fitted(QPointF(), size);
          CenterRectangle(&fitted, QRectF(0, 0, room, printable));
          size = fitted.size();
        } else {
          size = ScaleSizeToWidth(size, room);
        }
      } else if (scale != 0) {
        // Other nonzero scales are in thousandths: 500 turns 200 by 100 into 100 by 50, and
        // neither side goes below 1. Scale 0 keeps the picture's own size.
        size = QSizeF(std::max(1.0, size.width() * scale / 1000), std::max(1.0, size.height() * scale / 1000));
      }
      float border = 0;
      if (const Properties* record = PropertiesAtIndex(s.doc, entry.props);
          record && record->type == kBorderProperties) {
        border = WidthOfBorder(record->body.border);
      }
      // A border from the picture's properties adds its width on each side.
      const float width = float(size.width()) + 2 * border, height = float(size.height()) + 2 * border;
      if (!FitsOrMayWrap(s, width, s.cp)) {
        s.lf->breakReason = kBreakWrapped;
        return;
      }
      if (!FinishLineSegment(s)) return;
      LineRun& run = NewRun(s, kRunPicture, int32_t(s.cp), int32_t(s.cp + 1), width);
      run.value = entry.word1;
      run.height = height;
      run.borderThickness = border;
      const Pane* pane = s.pane;
      // The picture draws as selected when the text selection covers its cp and no override index
      // is set.
      run.selected = pane && pane->objectSelection == kNoCpValue && s.lf->settings.overrideIndex == kNoCpValue &&
                     int64_t(s.cp) >= std::min(pane->anchor, pane->end) &&
                     int64_t(s.cp) < std::max(pane->anchor, pane->end);
      const float shift = Points(s.charProps.sub);
      // word2 sets how the picture sits on the baseline; the baseline shift moves the centred
      // placement and case 3.
      switch (entry.word2) {
        case 1:  // top on the baseline
          s.descent = std::max(s.descent, height);
          break;
        case 2:  // centred on the baseline
          s.ascent = std::max(s.ascent, height / 2 - shift);
          s.descent = std::max(s.descent, height / 2 + shift);
          break;
        case 3:
          s.ascent = std::max(s.ascent, height - shift);
          break;
        default:
          s.ascent = std::max(s.ascent, height);
          break;
      }
      s.x += width;
      s.charCount += 1;
      RecordLineMark(s, s.cp, 8);
      s.cp += 1;
      return;
    }
    default:
      s.cp += 1;
      return;
  }
}

void StartErrorLine(FormatState& s) {
  // The error line discards all runs and restarts at the line's first visible cp, with
  // objectsNeverWrap set so that the text fits at any width. The suffix is dropped and the cursor
  // moves to the paragraph's last cp, so the break consumes the rest of the paragraph.
  if (!g_loggedNothingFit.exchange(true)) LogString("Nothing fit at start of line (cp=%d)", int(s.lineFirstCp));
  ReleaseRuns(s);
  s.x = s.lf->leftEdge;
  s.charCount = 0;
  s.cp = s.lineFirstVisible;
  FetchCharProps(s.doc, nullptr, s.cp, &s.charProps);
  StyleRun(s);
  s.objectsNeverWrap = true;
  static const char16_t kError[] = u"[error]";
  AddPiece(s, kError, 7, -1, -1);
  FinishLineSegment(s);
  s.paraProps.suffix.count = 0;
  s.cp = s.para.limit > s.cp ? s.para.limit - 1 : s.cp;
  HandleLineBreak(s, kBreakLineFeed, u'\n');
  s.lf->breakReason = kBreakLineFeed;
}

// The paragraph's prefix or list marker on its first visible line.
void AddParagraphPrefix(FormatState& s) {
  const ParaAffix& prefix = s.paraProps.prefix;
  // A leading 0 unit asks for a checkbox, drawn with the paragraph's check state and replaced by a
  // zero-width space; a trailing tab is taken off and becomes a tab run. A list marker is followed
  // by a tab.
  if (!s.hasMarker && prefix.count == 0) return;
  FetchCharProps(s.doc, nullptr, s.paraFirstVisible, &s.charProps);
  StyleRun(s);
  std::vector<char16_t> units;
  if (s.hasMarker) {
    units.assign(s.marker.utf16(), s.marker.utf16() + s.marker.size());
  } else {
    units.assign(prefix.units, prefix.units + std::min<uint32_t>(prefix.count, 4));
  }
  bool tabAfter = s.hasMarker;
  bool checkbox = false;
  const float checkboxX = s.x;
  if (!units.empty() && units.front() == 0) {
    checkbox = true;
    InsertCheckbox(s, Points(s.charProps.sub), s.paraProps.check, true);
    s.charCount += 1;
    units.front() = kZeroWidthSpace;
  }
  if (!units.empty() && units.back() == u'\t') {
    units.pop_back();
    tabAfter = true;
  }
  if (!units.empty()) {
    LineSegment& segment = CurrentLineSegment(s, s.cp);
    segment.prefix = 1;
    AddRunToLineSegment(&segment, units.data(), uint32_t(units.size()), -1, -1, s.charProps, s.lf->darkColors);
    FinishLineSegment(s);
  } else if (!checkbox && !tabAfter) {
    ReleaseRuns(s);
  }
  // With a checkbox the pen returns to where the prefix began, so the tab is measured from there.
  if (checkbox) s.x = checkboxX;
  if (tabAfter || checkbox) MoveToTabStop(s, false);
}

// The cps after the line within which an edit can still change its break:
// through the end of the next word (at most kLookaheadScan characters).
uint32_t Lookahead(FormatState& s) {
  // Counts the cps after endCp within which an edit could still change this line's break. Example:
  // if the line is followed by ' foo bar', the scan passes the space and foo, and the second space
  // at offset 4 gives 5.
  CorvaneDoc* doc = s.doc;
  const uint32_t from = s.lf->endCp;
  uint32_t cp = from;
  bool sawSpace = false, sawWordAfter = false;
  for (uint32_t scanned = 0; scanned < kLookaheadScan && cp < doc->textLimit; ++scanned) {
    const char16_t c = CharacterAtCp(doc, cp);
    // A paragraph or line break ends the scan and is counted.
    if (c == u'\n' || c == 11 || c == 12 || c == kLineSeparator) return cp - from + 1;
    if (c == kKnotMark0 || c == kKnotMark1) {
      KnotEntry entry;
      if (KnotEntryAtCp(doc, cp, &entry)) {
        const uint32_t type = entry.type;
        // Links, bookmarks, notes and tags are passed whole, as the line keeps them whole.
        if ((type == kKnotBookmark || type == kKnotLink || type == kKnotNote || type == kKnotTag) &&
            entry.role == kKinkBegin) {
          const uint32_t limit = KnotLimitCp(doc, cp);
          cp = limit != kNoCpValue && limit > cp ? limit : cp + 1;
          continue;
        }
        // Chapter, table and row begins and ends, and dividers, end the scan, since they start
        // lines of their own.
        if ((type == kKnotChapter || type == kKnotTable || type == kKnotRow) && entry.role != kKinkMiddle) {
          return cp - from + 1;
        }
        if (type == kKnotDivider) return cp - from + 1;
      }
      ++cp;
      continue;
    }
    if (TypeOfChar(c) == kCharSpace) {
      // A space or dash-like character ends the scan only after a space and a word following it.
      if (sawSpace && sawWordAfter) return cp - from + 1;
      sawSpace = true;
    } else if (c == u'-' || c == u'/' || c == u'=' || c == u'|' || c == 0x2013 || c == 0x2014) {
      if (sawSpace && sawWordAfter) return cp - from + 1;
    } else if (sawSpace) {
      sawWordAfter = true;
    }
    ++cp;
  }
  // Running out at kLookaheadScan or at the text's end gives the number of cps scanned.
  return cp - from;
}

void Justify(FormatState& s) {
  // Only text after the last tab stretches, so tabbed columns stay on their stops.
  std::vector<LineRun>& runs = s.lf->runs;
  size_t start = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].head().kind == kRunTab) start = i + 1;
  }
  float sum = 0;
  LineRun* last = nullptr;
  for (size_t i = start; i < runs.size(); ++i) {
    if (runs[i].head().kind != kRunText) continue;
    sum += runs[i].head().width;
    last = &runs[i];
  }
  if (!last) return;
  // The last run's trailing whitespace neither stretches nor counts, so the visible text ends on
  // the right edge. Example: runs 100 and 50 with 5 trailing, pen 150, edge 200: sum 145, slack
  // 55, and the widths become 137.9 and 67.1.
  const float trailing = last->segment.trailingWhitespace;
  sum -= trailing;
  const float slack = s.rightEdge - (s.x - trailing);
  if (sum <= 0 || slack <= 0) return;
  for (size_t i = start; i < runs.size(); ++i) {
    LineRun& run = runs[i];
    if (run.head().kind != kRunText) continue;
    const float natural = run.head().width - (&run == last ? trailing : 0);
    JustifyLineSegment(&run.segment, run.head().width + slack * natural / sum);
  }
  s.x = s.rightEdge;
}

void VerticalMetrics(FormatState& s, bool lineEndsParagraph, bool firstLineOfParagraph) {
  LineFormat* lf = s.lf;
  const ParaProps& props = s.paraProps;
  float ascent = s.ascent, descent = s.descent;
  // A negative height is exact: −20 points with ascent 15 and descent 6 gives 15 and 5. A positive
  // height is a minimum: 20 with 12 and 4 makes the descent 8.
  const float height = Points(props.height);
  if (height < 0) {
    ascent = std::min(ascent, -height);
    descent = -height - ascent;
  } else if (height > 0 && ascent + descent < height) {
    descent += height - (ascent + descent);
  }
  // Multiples are in the same units as lengths, 12700 being single and 100 times the most. 1.5
  // adds half the height above the line; 0.5 on 15 + 5 removes 10, first from the descent (to 0)
  // and then 5 from the ascent.
  if (!(lf->flags & kLineIgnoreSpacing) && props.multiple != 0 && props.multiple != 12700) {
    const float multiple = float(std::clamp<int64_t>(props.multiple, 0, 100 * 12700)) / kMeasure;
    const float total = ascent + descent;
    if (multiple > 1) {
      lf->spaceAbove += (multiple - 1) * total;
    } else {
      float cut = (1 - multiple) * total;
      const float fromDescent = std::min(cut, descent);
      descent -= fromDescent;
      cut -= fromDescent;
      ascent -= std::min(cut, ascent);
    }
  }
  // Space after goes on the paragraph's last line and space before on its first.
  if (lineEndsParagraph) lf->spaceBelow += Points(props.after);
  if (firstLineOfParagraph) lf->spaceAbove += Points(props.before);
  // A bordered plain line draws the box's top only on the first line or at the frame's top, and
  // its bottom only on the paragraph's last line; the pen reaches past the right edge by the right
  // border so that textWidth covers the box.
  if (lf->lineKind == 0 && props.border.btype != 0) {
    BorderDisplay display;
    GetParagraphBorderEdges(s.doc, s.pane, firstLineOfParagraph, props, s.para, &display);
    if (!firstLineOfParagraph && lf->firstCp != lf->frameFirst) display.top = 0;
    if (lf->endCp < s.para.limit) display.bottom = 0;
    lf->borderEdges = display;
    const BorderSides sides = BorderThickness(props.border, display);
    lf->spaceAbove += sides.top;
    lf->spaceBelow += sides.bottom;
    s.x = std::max(s.x, s.rightEdge + sides.right);
  }
  s.ascent = ascent;
  s.descent = descent;
}

// Merges continuing runs of kinds 0 and 3 with equal bodies.
bool SameBody(const LineRun& a, const LineRun& b) {
  // Bodies match when fill, frame, value, strike and height agree; positions and cps are not
  // compared.
  return a.fill == b.fill && a.frame == b.frame && a.value == b.value && a.strike == b.strike &&
         a.height == b.height;
}

void CloseRuns(FormatState& s) {
  LineFormat* lf = s.lf;
  // Runs are sorted by class and then by charIndex; the sort is stable, so equal keys keep their
  // order.
  std::stable_sort(lf->runs.begin(), lf->runs.end(), CompareLineRuns);
  std::vector<LineRun> closed;
  closed.reserve(lf->runs.size());
  float sum = 0;
  for (size_t i = 0; i < lf->runs.size(); ++i) {
    LineRun& run = lf->runs[i];
    LineRunHead& head = run.head();
    // Runs starting at or after the line's end belong to the next line and are dropped, their text
    // segments freed.
    if (head.firstCp >= 0 && uint32_t(head.firstCp) >= lf->endCp) {
      if (head.kind == kRunText) FreeLineSegment(&run.segment);
      continue;
    }
    switch (head.kind) {
      case kRunHighlight:
      case kRunUnderline: {
        // Adjoining overlay runs with equal bodies merge; the result is clipped to the line,
        // trimmed of trailing spaces, and placed through LineXFromCpCore.
        while (i + 1 < lf->runs.size() && lf->runs[i + 1].head().kind == head.kind &&
               lf->runs[i + 1].head().firstCp == head.endCp && SameBody(run, lf->runs[i + 1])) {
          head.endCp = lf->runs[i + 1].head().endCp;
          ++i;
        }
        uint32_t end = std::min<uint32_t>(uint32_t(head.endCp), lf->endCp);
        while (end > uint32_t(head.firstCp) && TypeOfChar(CharacterAtCp(s.doc, end - 1)) == kCharSpace) --end;
        head.endCp = int32_t(end);
        head.x = LineXFromCpCore(lf, uint32_t(head.firstCp), nullptr);
        head.width = std::max(0.0f, LineXFromCpCore(lf, end, nullptr) - head.x);
        break;
      }
      case kRunCheckbox:
      case kRunText:
      case kRunPicture:
      case kRunTagMarker:
        // Pen runs take their x from the running sum of widths, so alignment moves only leftEdge.
        head.x = sum;
        sum += head.width;
        break;
      case kRunTab:
        // Relative to the left edge, which alignment may have moved.
        head.x = sum;
        sum += head.width;
        break;
      case kRunMark:
        // The end mark of a document-end break sits after the text; other marks cover the width of
        // their cp.
        if (lf->breakReason >= kBreakDocumentEnd && uint32_t(head.firstCp) + 1 == lf->endCp) {
          head.x = lf->textWidth - lf->leftEdge;
          head.width = kInvisibleMarkWidth;
        } else {
          float right = 0;
          head.x = LineXFromCpCore(lf, uint32_t(head.firstCp), &right);
          head.width = right - head.x;
        }
        break;
      default:
        break;
    }
    closed.push_back(run);
  }
  lf->runs = std::move(closed);
}

void AddFindAndSelectionRuns(FormatState& s) {
  LineFormat* lf = s.lf;
  // 6 to 11 is the range for which LineXFromCpCore adds the end-mark width past the last cp; a
  // find mark or selection going on past the line's end gets the same width.
  const bool pastLineEnd = lf->breakReason >= 6 && lf->breakReason <= 11;
  CSArrayCP* marks = s.doc->findMarks;
  const uint32_t markCount = SizeOfDynamicCPArray(marks);
  // Find marks are in cp order, so the first at or past endCp ends the loop.
  for (uint32_t i = 0; i < markCount; ++i) {
    const uint32_t cp = CpAtIndex(marks, i);
    if (cp >= lf->endCp) break;
    uint32_t length = 0;
    FetchDynamicCPArrayEntry(marks, i, &length);
    const uint64_t end = uint64_t(cp) + length;
    if (end <= lf->firstCp) continue;
    const uint32_t first = std::max(cp, lf->firstCp);
    const float x = LineXFromCpCore(lf, first, nullptr);
    float width = LineXFromCpCore(lf, uint32_t(std::min<uint64_t>(end, lf->endCp)), nullptr) - x;
    if (end > lf->endCp && pastLineEnd) width += kInvisibleMarkWidth;
    if (width <= 0) continue;
    LineRun run;
    run.head().kind = kRunFindMark;
    run.head().firstCp = int32_t(first);
    run.head().endCp = int32_t(std::min<uint64_t>(end, lf->endCp));
    run.head().x = x;
    run.head().width = width;
    lf->runs.push_back(run);
  }
  const Pane* pane = s.pane;
  // No selection run for dividers, plain views, override displays or object selections.
  if (!pane || (lf->flags & kLineNoSelectionMarks) || lf->lineKind == 2 || lf->plainView ||
      lf->settings.overrideIndex != kNoCpValue || pane->objectSelection != kNoCpValue) {
    return;
  }
  const uint32_t selFirst = uint32_t(std::max(0, std::min(pane->anchor, pane->end)));
  const uint32_t selLimit = uint32_t(std::max(0, std::max(pane->anchor, pane->end)));
  if (selFirst == selLimit || selLimit <= lf->firstCp || selFirst >= lf->endCp) return;
  const uint32_t first = std::max(selFirst, lf->firstCp);
  const uint32_t limit = std::min(selLimit, lf->endCp);
  const float x = LineXFromCpCore(lf, first, nullptr);
  float width = LineXFromCpCore(lf, limit, nullptr) - x;
  // A selection that takes no width on this line shows 4 points wide.
  if (width == 0) width = 4.0f;
  if ((selLimit > lf->endCp || (lf->endsParagraph && selLimit == lf->endCp)) && pastLineEnd) {
    width += kInvisibleMarkWidth;
  }
  LineRun run;
  run.head().kind = kRunSelection;
  run.head().firstCp = int32_t(first);
  run.head().endCp = int32_t(limit);
  run.head().x = x;
  run.head().width = width;
  lf->runs.push_back(run);
}

}  // namespace

bool CompareLineRuns(const LineRun& a, const LineRun& b) {
  // Runs of one class keep their pen order through charIndex.
  const uint32_t ca = RunClass(a.head().kind), cb = RunClass(b.head().kind);
  if (ca != cb) return ca < cb;
  return a.head().charIndex < b.head().charIndex;
}

void EnforceCase(char16_t* text, uint32_t length, uint32_t rule, bool afterSpaceOrPunctuation) {
  if (!text || rule == 0) return;
  // Spaces and punctuation start a word and stay as they are. Rules 1 and 3 upper-case; 4
  // upper-cases each word's first letter and lower-cases the rest; any other nonzero rule
  // lower-cases. Example: rule 4 on 'hELLO wORLD' after a space gives 'Hello World'.
  bool wordStart = afterSpaceOrPunctuation;
  for (uint32_t i = 0; i < length; ++i) {
    const char16_t c = text[i];
    if (CharIsSpaceOrPunct(c)) {
      wordStart = true;
      continue;
    }
    if (rule == 1 || rule == 3) {
      text[i] = UpperCaseChar(c);
    } else if (rule == 4) {
      text[i] = wordStart ? UpperCaseChar(c) : LowerCaseChar(c);
    } else {
      text[i] = LowerCaseChar(c);
    }
    wordStart = false;
  }
}

bool InitFormatLine(CorvaneDoc* document, Pane* pane, LineFormat* format, uint32_t flags) {
  if (!format) return false;
  // Old runs are freed before the record is reset, so a record can be initialised again without
  // leaking segments.
  ReleaseLineFormat(format);
  *format = LineFormat{};
  format->document = document;
  format->pane = pane;
  format->flags = flags;
  // Panes of contents kinds 0 and 1 are flagged pageless.
  if (pane && (pane->contentsKind == 0 || pane->contentsKind == 1)) format->flags |= kLinePagelessPane;
  if (document) format->documentValue = document->docProps.value64;
  format->runs.reserve(10);
  // A null document still leaves an initialised record but returns false; FormatLine then does
  // nothing.
  return document != nullptr;
}

void ReleaseLineFormat(LineFormat* format) {
  // Frees the segments and the runs' storage; the record stays usable.
  if (!format) return;
  ReleaseLineRuns(format);
  format->runs.shrink_to_fit();
}

void FormatLine(uint32_t firstCp, int64_t availableWidth, LineFormat* lf) {
  if (!lf || !lf->document) return;
  CorvaneDoc* doc = lf->document;
  if (!lf->pane) lf->pane = CurrentPane(doc);
  Pane* pane = lf->pane;
  FormatState s;
  s.lf = lf;
  s.doc = doc;
  s.pane = pane;

  // 1. The record's results start clear.
  lf->availableWidth = availableWidth;
  // firstCp is clamped to the last text cp, or to 0 for an empty text.
  firstCp = std::min(firstCp, doc->textLimit > 0 ? doc->textLimit - 1 : 0);
  lf->firstCp = lf->endCp = firstCp;
  lf->charCount = 0;
  lf->leftEdge = lf->textWidth = lf->layoutWidth = lf->naturalWidth = 0;
  lf->lineHeight = lf->spaceAbove = lf->spaceBelow = lf->baseline = 0;
  lf->paraLeftEdge = lf->rightEdge = 0;
  lf->breakReason = kBreakNone;
  lf->lineKind = 0;
  lf->lookahead = 0;
  lf->framed = lf->firstLineFlagged = lf->rowFlag = lf->overflow = lf->endsParagraph = 0;
  lf->endMarkWidth = 0;
  lf->lineMarkCount = 0;
  lf->borderEdges = BorderDisplay{};
  const LineFormatSettings& settings = lf->settings;
  lf->plainView = settings.plainView;
  // Dark colours do not apply to a plain view.
  lf->darkColors = settings.darkAppearance && !settings.plainView;
  s.plainView = settings.plainView;
  s.keepRuns = lf->flags & kLineKeepRuns;
  s.showInvisibles = pane && pane->contentsFlags[2] && s.keepRuns && !settings.plainView &&
                     !(lf->flags & kLinePlainRendering) && !settings.hideInvisibles;
  // Objects ignore the width only in a pane of contents kind 1 with the setting on, and not inside
  // a table cell.
  s.objectsNeverWrap = pane && pane->contentsKind == 1 && settings.noObjectWrap && !(lf->flags & kLineInTableCell);
  // Hidden text takes room wherever the pane shows invisibles, whether or
  // not this call draws them, so that measured and drawn lines agree.
  s.hiddenShown = pane && pane->contentsFlags[2] && !settings.plainView && !settings.hideInvisibles;
  s.runDark = lf->darkColors;
  s.cp = s.lineFirstCp = firstCp;

  // 2. The word marks shown. A line that starts inside a mark underlines
  // its own part of it.
  s.nextWordMark = doc->textLimit;
  s.wordMarkEnd = doc->textLimit;
  s.wordMarks = nullptr;
  s.wordMarkIndex = 0;
  s.inWordMark = false;
  if (!settings.plainView && s.keepRuns && !(lf->flags & kLinePlainRendering) && settings.showWordMarks &&
      settings.wordMarks) {
    s.wordMarks = settings.wordMarks;
  }

  // 3. A chapter pane follows the chapter of the line.
  const uint32_t savedChapter = pane ? pane->chapterIndex : kNoCpValue;
  // The pane's chapter index follows the line's chapter during the call and is restored at its
  // end.
  if (pane && pane->contentsKind == 3) {
    const uint32_t index = IndexOfCpSafe(doc->chapterMarks, firstCp);
    if (index != kNoCpValue) pane->chapterIndex = index;
  }

  // 4. Ranges.
  ReleaseLineRuns(lf);
  DocRange paneRange;
  GetPaneRange(doc, pane, &paneRange);
  lf->paneFirst = lf->frameFirst = paneRange.first;
  lf->paneLimit = lf->frameLimit = paneRange.limit;

  // 5. The knot around the first cp, stepped out of while the pane does not
  // show it: a break just before the end of the knot reached goes on after it.
  if (pane && pane->contentsKind >= 2) {
    KnotFormat knot;
    FetchKnot(doc, firstCp, &knot, 0);
    // At most kMaxKinks levels are climbed, and only while the enclosing knot begins at the outer
    // range's start and reaches at least as far.
    for (uint32_t depth = 0; knot.index != kNoCpValue && depth < kMaxKinks; ++depth) {
      if (IsKnotVisibleInPane(pane, knot.entry.type)) break;
      DocRange outer;
      if (!FindOuterKnot(knot, &outer)) break;
      KnotFormat enclosing;
      FetchKnot(doc, outer.first, &enclosing, 0);
      if (enclosing.index == kNoCpValue || enclosing.start != outer.first || enclosing.limit < knot.limit) break;
      knot = enclosing;
    }
    if (knot.index != kNoCpValue) s.jumpCp = knot.limit;
  }

  // 6. The paragraph and its edges.
  FetchParagraph(s, firstCp, true);
  const bool firstLineOfParagraph = firstCp <= s.paraFirstVisible;
  const ParaProps& props = s.paraProps;
  const float indentLeft = Points(props.indentl), indentFirst = Points(props.indent1);
  s.leftIndent = indentLeft;
  // Example: left indent 36 and first-line indent −18: the first line starts at 18, the others at
  // 36, and paraLeftEdge is 18. The right edge stays at least kMinLineWidth past both.
  lf->leftEdge = firstLineOfParagraph ? std::max(0.0f, indentLeft + indentFirst) : indentLeft;
  lf->paraLeftEdge = indentLeft + std::min(0.0f, indentFirst);
  lf->rightEdge = std::max(std::max(lf->leftEdge, lf->paraLeftEdge) + kMinLineWidth,
                           Points(availableWidth) - Points(props.indentr));
  if (firstLineOfParagraph) {
    lf->firstLineFlagged = props.pagetop || props.pagebot || props.keep || props.keepnext;
  }

  // 7. Borders.
  if (props.border.btype != 0) {
    const bool firstOfBox = firstLineOfParagraph;
    // With box grouping, a top-only border is measured only on the paragraph's first line; the
    // frame flag is set either way.
    if (!(props.border.btype == kEdgeTop && settings.boxGrouping && !firstOfBox)) {
      GetParagraphBorderEdges(doc, pane, firstLineOfParagraph, props, s.para, &lf->borderEdges);
      s.border = BorderThickness(props.border, lf->borderEdges);
      lf->leftEdge += s.border.left;
      lf->paraLeftEdge += s.border.left;
      lf->rightEdge -= s.border.right;
    }
    lf->framed = 1;
  }
  if (IsVisibleKolor(props.border.back)) lf->framed = 1;
  s.rightEdge = lf->rightEdge;
  s.x = lf->leftEdge;

  // 8. Tabs.
  s.tabInterval = doc->docProps.deftab > 0 ? Points(doc->docProps.deftab) : kDefaultTabInterval;
  s.tabInterval = std::clamp(s.tabInterval, 1.0f, kMaxBorderPoints);

  // 9. The paragraph's prefix.
  if (firstLineOfParagraph) AddParagraphPrefix(s);

  // 10. The main loop.
  while (lf->breakReason == kBreakNone) {
    // The line ends when the typeset units plus those gathered in the open segment reach
    // kMaxLineChars.
    const uint32_t open = s.openSegment >= 0 ? s.cp - s.openSegmentCp : 0;
    // A line one unit short of full ends before a surrogate pair.
    if (s.charCount + open >= kMaxLineChars || (s.charCount + open + 1 == kMaxLineChars && PairStartsAt(doc, s.cp))) {
      s.lineFull = true;
      break;
    }
    if (s.cp >= doc->textLimit) {
      lf->breakReason = kBreakLineFeed;
      break;
    }
    // Crossing a paragraph end refetches its properties, tab stops and list state without moving
    // the line's first visible cp.
    if (s.cp >= s.para.limit) FetchParagraph(s, s.cp, false);
    const uint32_t runStart = s.cp;
    if (!StartRun(s)) break;
    // A run that fetched no text would not advance, so the line ends.
    if (s.runEnd <= runStart) {
      lf->breakReason = kBreakLineFeed;
      break;
    }
    const char16_t* text = s.buffer.data();
    uint32_t pieceStart = s.cp;
    bool endsOnArrow = false;
    // flush adds the plain text from pieceStart up to a cp as one piece of the open segment.
    auto flush = [&](uint32_t upTo) {
      if (upTo > pieceStart) {
        AddPiece(s, text + (pieceStart - runStart), upTo - pieceStart, int32_t(pieceStart), int32_t(upTo));
        s.prevChar = text[upTo - 1 - runStart];
      }
    };
    const uint32_t runEnd = s.runEnd;
    while (s.cp < runEnd && lf->breakReason == kBreakNone) {
      const uint32_t at = s.cp;
      const char16_t c = text[at - runStart];
      // Special units end a piece: knot marks, tabs, line feed, 11, 12 and the line separator.
      // Inside hidden text, tabs are passed like plain text.
      const bool special = c == kKnotMark0 || c == kKnotMark1 || c == u'\t' || c == u'\n' || c == 11 || c == 12 ||
                           c == kLineSeparator;
      if (s.runHidden && (!special || c == u'\t')) {
        // Hidden text is passed over; its knot marks and breaks still act.
        ++s.cp;
        pieceStart = s.cp;
        continue;
      }
      if (!special) {
        // The last decimal point seen, for a pending decimal tab.
        if (c == u'.' || c == u':') s.decimalCp = at;
        if ((c == u' ' || c == kNoBreakSpace || c == kNonBreakingHyphenUnit) && s.showInvisibles) {
          AddMarkRun(s, kMarkInvisible, c, at);
        }
        ++s.cp;
        // A right arrow ends the run and, after the loop, the segment, so the text after it starts
        // a new segment.
        if (c == kRightArrow) {
          endsOnArrow = true;
          break;
        }
        continue;
      }
      flush(at);
      if (c == kKnotMark0 || c == kKnotMark1) {
        HandleKnotMark(s, c);
      } else if (c == u'\t') {
        if (!FinishLineSegment(s)) break;
        MoveToTabStop(s, true);
        // A tab that starts the line, or a line with no height yet, gets its font's height.
        if (s.charCount <= 1 || s.ascent == 0) EnsureLineHeightSet(s);
      } else {
        const uint32_t reason = c == u'\n' ? kBreakLineFeed : c == 11 ? kBreakVerticalTab
                              : c == 12    ? kBreakFormFeed
                                           : kBreakLineSeparator;
        HandleLineBreak(s, reason, c);
      }
      // Each special unit must move the cursor or end the line; if neither happened, the line ends
      // so the loop cannot spin.
      if (!CS_SAFE_ASSERT(s.cp > at || lf->breakReason != kBreakNone)) {
        lf->breakReason = kBreakLineFeed;
        break;
      }
      pieceStart = s.cp;
      // A cursor moved past the run, or to anything but the next cp, leaves the buffer stale, so
      // the next run refetches from the new cp.
      if (s.cp > runEnd || (s.cp < runEnd && s.cp != at + 1)) break;  // jumped: the next run refetches
    }
    // The rest of the run's plain text is added.
    if (s.cp <= runEnd && pieceStart < s.cp && lf->breakReason == kBreakNone) flush(std::min(s.cp, runEnd));
    // A segment cut after a word, or ending on an arrow, is typeset now.
    if ((endsOnArrow || s.finishAfterRun) && lf->breakReason == kBreakNone) FinishLineSegment(s);
  }

  // 11. The open segment, a pending tab, the list's closing mark.
  if (!FinishLineSegment(s) && lf->breakReason == kBreakNone) lf->breakReason = kBreakWrapped;
  // A pending tab is resolved against the line's final pen.
  AdjustTab(s);
  lf->charCount = s.charCount;
  // Callers go on from the end cp: a line that took nothing would repeat
  // for ever.
  if (!CS_SAFE_ASSERT(s.cp > firstCp)) s.cp = firstCp + 1;
  // The end cp is capped at cpLimit.
  lf->endCp = std::min(s.cp, doc->cpLimit);
  // When the line ends just before the list's end mark, that mark joins this line and the line
  // ends its paragraph.
  if (s.listEnd != kNoCpValue && lf->endCp + 1 == s.listEnd) {
    if (s.showInvisibles) AddMarkRun(s, kMarkKnotEnd, kKnotMark1, lf->endCp);
    lf->endCp += 1;
    lf->endsParagraph = 1;
  }

  // 12. Break reasons.
  if (lf->breakReason == kBreakNone && (s.lineFull || s.charCount >= kMaxLineChars)) lf->breakReason = kBreakCharLimit;
  // A line ends its paragraph when it reaches the paragraph's limit or took the list's end mark.
  const bool lineEndsParagraph = lf->endCp >= s.para.limit || lf->endsParagraph;
  const uint32_t reason = lf->breakReason;
  if ((reason == kBreakDocumentEnd || reason == kBreakLineFeed || reason == kBreakFormFeed ||
       reason == kBreakVerticalTab) &&
      lineEndsParagraph) {
    lf->endMarkWidth = kInvisibleMarkWidth;
  }
  // Breaks that end a paragraph leave room for its end mark; a line separator does too.
  if (reason == kBreakLineSeparator) lf->endMarkWidth = kInvisibleMarkWidth;
  // Only lines whose break reason is no greater than kBreakTableRow may be justified.
  const bool justifyAllowed = reason <= kBreakTableRow;

  // 13. Line marks before the end.
  uint32_t marks = 0;
  while (marks < lf->lineMarkCount && lf->lineMarks[marks].cp < lf->endCp) ++marks;
  // Marks recorded past the end cp belong to the next line. Lookahead is then computed only for
  // plain lines that do not end their paragraph.
  lf->lineMarkCount = marks;

  // 14. Lookahead.
  lf->lookahead = lf->lineKind == 0 && !lineEndsParagraph ? Lookahead(s) : 0;

  // 15. Alignment.
  lf->naturalWidth = s.x;
  // Alignment applies to plain lines in wrapping panes: centre and right move leftEdge and the pen
  // by the slack, while justify stretches the text.
  if (lf->lineKind == 0 && !s.objectsNeverWrap) {
    const float slack = std::max(0.0f, s.rightEdge - s.x);
    if (props.align == kAlignCenter) {
      lf->leftEdge += slack / 2;
      s.x += slack / 2;
    } else if (props.align == kAlignRight) {
      lf->leftEdge += slack;
      s.x += slack;
    } else if (props.align == kAlignJustify && justifyAllowed) {
      Justify(s);
    }
  }

  // 16-17. Vertical metrics and widths.
  if (lf->lineKind == 0 || lf->lineKind == 2) {
    // A line with no height yet takes its font's.
    if (s.ascent == 0 && s.descent == 0) EnsureLineHeightSet(s);
    VerticalMetrics(s, lineEndsParagraph, firstLineOfParagraph);
  }
  // The height rounds up to whole points; the baseline lies below the space above.
  lf->lineHeight = std::ceil(s.ascent + s.descent + lf->spaceAbove + lf->spaceBelow);
  lf->baseline = s.ascent + lf->spaceAbove;
  lf->textWidth = s.x;
  // With fitToContent the layout width is the text's; otherwise it is the wider of the available
  // width and the text plus its end mark. Row lines use their right edge.
  lf->layoutWidth = settings.fitToContent ? s.x : std::max(Points(availableWidth), s.x + lf->endMarkWidth);
  if (lf->lineKind == 3) lf->layoutWidth = lf->rightEdge;
  // overflow records text past the right edge, as when objects never wrap or a first object is too
  // wide.
  lf->overflow = s.x > s.rightEdge;
  if (lf->lineKind == 3) lf->firstLineFlagged = 0;

  // 18-19. The runs.
  if (!s.keepRuns) {
    // Measuring calls free the runs; drawing calls add find and selection runs first, placed
    // through LineXFromCpCore over the text runs, before CloseRuns sorts and places everything.
    ReleaseLineRuns(lf);
  } else {
    AddFindAndSelectionRuns(s);
    CloseRuns(s);
  }

  // 20.
  if (pane && pane->contentsKind == 3) pane->chapterIndex = savedChapter;
}

float LineXFromCpCore(const LineFormat* lf, uint32_t cp, float* rightX) {
  // Walks the pen runs, summing widths until the one holding cp: a non-text run answers at its own
  // start, a text run through its pieces. rightX gets the x after the cp. A cp past all runs
  // answers at the end.
  if (!lf) return 0;
  float sum = 0;
  bool seenCp = false;
  for (const LineRun& run : lf->runs) {
    const LineRunHead& head = run.head();
    if (!IsContentRun(head.kind)) continue;
    if (head.firstCp >= 0) {
      if (cp < uint32_t(head.firstCp)) {
        // Before the first run with cps: 0; in a gap between runs (hidden
        // text): where the next run begins.
        const float x = seenCp ? sum : 0;
        if (rightX) *rightX = x;
        return x;
      }
      seenCp = true;
    }
    if (head.kind != kRunText && head.firstCp >= 0 && uint32_t(head.firstCp) == cp) {
      if (rightX) *rightX = sum + head.width;
      return sum;
    }
    if (head.kind == kRunText && head.firstCp >= 0 && cp >= uint32_t(head.firstCp) && cp < uint32_t(head.endCp)) {
      const LineSegment& segment = run.segment;
      for (uint32_t i = 0; i < PieceCount(segment); ++i) {
        const SegmentPiece piece = PieceAt(segment, i);
        if (piece.firstCp >= 0 && cp < uint32_t(piece.firstCp)) {
          // Between two pieces (hidden text or a passed mark): where the
          // next begins.
          const float x = sum + PositionOfLineSegmentIndex(&segment, piece.offset);
          if (rightX) *rightX = x;
          return x;
        }
        if (piece.firstCp < 0 || cp >= uint32_t(piece.endCp)) continue;
        const uint32_t units = PieceUnits(segment, i);
        // A piece whose text is not its cps (a link's text) answers at its ends.
        // The piece in which the line broke (the last, or one the segment's
        // text went on past) was cut there: it is mapped when it holds at
        // least the units that fit.
        const int64_t cps = int64_t(piece.endCp) - piece.firstCp;
        // Example: a cut piece of cps 100 to 110 with 6 units typeset is mapped, so cp 103 answers
        // at unit offset 3. A link piece of 13 cps showing 8 units is not, so every cp in it
        // answers at the piece's start, with rightX at its end.
        const bool last = i + 1 == PieceCount(segment);
        const bool cut =
            piece.offset + units == segment.fitCount && (last || PieceAt(segment, i + 1).offset > segment.fitCount);
        const bool mapped = cut ? cps >= int64_t(units) : cps == int64_t(units);
        const uint32_t offset = mapped ? piece.offset + (cp - uint32_t(piece.firstCp)) : piece.offset;
        const float x = sum + PositionOfLineSegmentIndex(&segment, offset);
        if (rightX) {
          *rightX = sum + PositionOfLineSegmentIndex(&segment, mapped ? offset + 1 : piece.offset + units);
        }
        return x;
      }
    }
    sum += head.width;
  }
  // Past the last run, break reasons 6 to 11 add the end mark's width to rightX.
  if (rightX) *rightX = sum + (lf->breakReason >= 6 && lf->breakReason <= 11 ? kInvisibleMarkWidth : 0);
  return sum;
}
