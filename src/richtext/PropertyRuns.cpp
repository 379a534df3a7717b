/*
 * Reads the formatting in force at a character position from the document's run arrays, and
 * derives layout values from it. FetchCharProps finds a character run either with an index search
 * or, for a caller stepping through runs in order, by taking the next run directly. RunRecord then
 * turns the run into a record and rewrites any run that names a record of the wrong type.
 * FetchParaProps works out paragraph bounds with ParagraphRange, which steps over text a knot
 * hides, and caches those bounds per pane in paraCacheFirst/paraCacheLimit until InvalParaCaches.
 * The chapter helpers read chapterMarks, and ColumnWidth and AddHeaderTabs share PageTextWidth.
 */
#include "richtext/PropertyRuns.h"

#include <algorithm>

#include "richtext/Knots.h"
#include "richtext/Lists.h"
#include "richtext/Panes.h"
#include "richtext/Styles.h"
#include "richtext/TextAccess.h"
#include "support/CSAssert.h"
#include "support/DynamicArrays.h"
#include "support/FormatString.h"
#include "support/ThreadStorage.h"

namespace {

constexpr int16_t kMinCharSize = 16;
constexpr int16_t kMaxCharSize = 8000;
constexpr int16_t kDefaultCharSize = 48;
// Bounds both the index of a custom column width and the column count used to share out the text
// width.
constexpr uint32_t kMaxColumns = 10;
constexpr char16_t kBullet = 0x2022;

// The page's width less its margins, and less the gutter when that is
// taken off.
int64_t PageTextWidth(CorvaneDoc* doc) {
  // pageWidth is in points and is scaled by kMeasurePerPoint, so the margins subtracted from it
  // are in measure units.
  int64_t width = int64_t(doc->pageWidth) * kMeasurePerPoint - doc->docProps.left - doc->docProps.right;
  if (doc->docProps.mirrorl) width -= doc->docProps.gutter;
  return width;
}

// A tab position kept within the position bits, so that it never spills
// into the leader and alignment bits.
int64_t TabPosition(int64_t position) { return std::clamp<int64_t>(position, 0, kTabPositionMask); }

// Row 0 of the styles array is taken as the Normal style.
StyleEntry NormalStyle(CorvaneDoc* doc) {
  StyleEntry entry;
  FetchDynamicStringArrayEntry(doc->styles, 0, &entry);
  return entry;
}

// The record a run names, repairing the run to the "Normal" style's record
// of the type when it names another type or none.
const Properties* RunRecord(CorvaneDoc* doc, CSArrayCP* runs, uint32_t runIndex, uint32_t type) {
  // Starting from kNoPropertyIndex means a failed fetch finds no record and so falls through to
  // the repair.
  uint32_t index = kNoPropertyIndex;
  FetchDynamicCPArrayEntry(runs, runIndex, &index);
  const Properties* record = PropertiesAtIndex(doc, index);
  if (record && record->type == type) return record;
  const StyleEntry normal = NormalStyle(doc);
  const uint32_t repaired = type == kCharProperties ? normal.charProps : normal.props;
  // The repair is written back only for an index inside the array, so the next read of that run
  // finds the right record directly.
  if (runIndex < SizeOfDynamicCPArray(runs)) ReplaceDynamicCPArrayEntry(runs, runIndex, &repaired);
  record = PropertiesAtIndex(doc, repaired);
  // Null only when even the Normal style's record is missing or of another type.
  return record && record->type == type ? record : nullptr;
}

bool IsKnotMark(char16_t unit) { return unit == kKnotMark0 || unit == kKnotMark1; }

// The paragraph holding cp as the pane shows it; `keep` tells whether the
// pane may cache it.
DocRange ParagraphRange(CorvaneDoc* doc, Pane* pane, uint32_t cp, bool* keep) {
  DocRange range;
  GetPaneRange(doc, pane, &range);
  const uint32_t first = range.first;
  // For an empty pane range `last` equals `first`. Clamping cp means a position outside the pane
  // reads the pane's first or last paragraph.
  const uint32_t last = range.limit > range.first ? range.limit - 1 : range.first;
  cp = std::clamp(cp, first, last);
  uint32_t bound = cp;

  // Past text the pane hides.
  for (uint32_t guard = 0; guard < doc->cpLimit && cp < last; ++guard) {
    KnotFormat knot;
    FetchKnot(doc, cp, &knot, 0);
    DocRange hidden;
    if (knot.index == kNoCpValue || ShouldShowKnot(knot, cp, pane, &hidden)) break;
    if (!CS_SAFE_ASSERT(hidden.limit > cp)) break;
    bound = std::min(bound, hidden.first);
    cp = std::min(hidden.limit, last);
  }

  // Back to the previous paragraph end; a hidden stretch of a knot is
  // passed over whole.
  DocumentUnitReader units(doc);
  uint32_t start = first;
  // `at` is an exclusive position, so the unit examined is the one at `prev`, just before it.
  for (uint32_t at = bound; at > first; --at) {
    const uint32_t prev = at - 1;
    char16_t unit = units.at(prev);
    if (IsKnotMark(unit)) {
      KnotEntry entry;
      if (!KnotEntryAtCp(doc, prev, &entry)) {
        // This writes into the document itself, replacing the orphan mark so later scans see an
        // ordinary character.
        StoreCharacterAtCp(doc, prev, kStrayMarkCharacter);  // a mark of no knot
        unit = kStrayMarkCharacter;
      } else if (!IsParaBreak(unit) && (entry.role == kKinkMiddle || entry.role == kKinkEnd)) {
        KnotFormat knot;
        FetchKnot(doc, prev, &knot, 0);
        DocRange part;
        if (knot.index != kNoCpValue && prev > knot.start && !ShouldShowKnot(knot, prev - 1, pane, &part) &&
            part.first >= knot.start && part.first < prev) {
          // The +1 makes up for the loop's decrement. For example, with knot.start 10 and prev 15,
          // `at` becomes 11 and then 10, so the next unit examined is 9, before the knot.
          at = std::max(knot.start, first) + 1;
          continue;
        }
      }
    }
    if (IsParaBreak(unit)) {
      // The paragraph begins after its predecessor's break unit. When no break is found, it begins
      // at the pane's first cp.
      start = at;
      break;
    }
  }

  // Forward to the paragraph's end.
  uint32_t limit = last + 1;
  for (uint32_t at = cp; at <= last;) {
    const char16_t unit = units.at(at);
    if (IsParaBreak(unit)) {
      // The limit includes the break unit itself.
      limit = at + 1;
      break;
    }
    // A mark whose following knot text is hidden sends the scan to the hidden stretch's limit. The
    // test `hidden.limit > at + 1` guarantees forward progress.
    if (IsKnotMark(unit) && at + 1 <= last) {
      KnotFormat knot;
      FetchKnot(doc, at + 1, &knot, 0);
      DocRange hidden;
      if (knot.index != kNoCpValue && !ShouldShowKnot(knot, at + 1, pane, &hidden) && hidden.limit > at + 1) {
        at = hidden.limit;
        continue;
      }
    }
    ++at;
  }
  // Without a break, limit stays at last + 1 and is then capped to the pane's range.
  limit = std::min(limit, range.limit);

  if (keep) {
    // A paragraph that starts exactly on a chapter mark in a pane of contents kind 0 or 1 is
    // reported as not to be cached.
    const bool atChapter = pane && (pane->contentsKind == 0 || pane->contentsKind == 1) &&
                           IndexOfCpSafe(doc->chapterMarks, start) != kNoCpValue &&
                           CpAtIndex(doc->chapterMarks, IndexOfCpSafe(doc->chapterMarks, start)) == start;
    *keep = !atChapter;
  }
  // The max keeps the range from ending before it starts.
  return DocRange{doc, start, std::max(limit, start)};
}

}  // namespace

void FetchCharProps(CorvaneDoc* doc, DocRange* range, uint32_t cp, CharProps* props, uint32_t* runIndexInOut) {
  if (!doc) return;
  // Only when cp is not 0 and no range is asked: a middle mark and most begin marks read the
  // character after them, and an end mark reads the one before it. Begin marks of bookmarks and
  // tags keep their own cp.
  if (cp != 0 && !range) {
    KnotEntry entry;
    if (KnotEntryAtCp(doc, cp, &entry)) {
      if (entry.role == kKinkMiddle) {
        ++cp;
      } else if (entry.role == kKinkEnd) {
        --cp;
      } else if (entry.role == kKinkBegin && entry.type != kKnotBookmark && entry.type != kKnotTag) {
        ++cp;
      }
    }
  }
  const uint32_t count = SizeOfDynamicCPArray(doc->charRuns);
  if (count == 0) return;
  // The run after the last one read is the one a search finds when it is
  // the only run starting at cp.
  const uint32_t next = runIndexInOut && *runIndexInOut < count ? *runIndexInOut + 1 : kNoCpValue;
  // For example, with runs starting at 0, 5 and 9, last run 0 and cp 5: run 1 starts at 5, run 0
  // starts before it and run 2 after it, so run 1 is taken without a search.
  const bool followsLast = next < count && CpAtIndex(doc->charRuns, next) == cp &&
                           CpAtIndex(doc->charRuns, next - 1) < cp && CpAtIndex(doc->charRuns, next + 1) > cp;
  // The clamp makes a cp past the last run's start read the last run.
  const uint32_t runIndex = followsLast ? next : std::min(IndexOfCp(doc->charRuns, cp), count - 1);
  if (runIndexInOut) *runIndexInOut = runIndex;
  if (range) {
    *range = DocRange{doc, CpAtIndex(doc->charRuns, runIndex), CpAtIndex(doc->charRuns, runIndex + 1)};
  }
  // Called even when props is null, so a mistyped run is repaired regardless.
  const Properties* record = RunRecord(doc, doc->charRuns, runIndex, kCharProperties);
  if (!props) return;
  // With no record, props keeps whatever the caller put there, and the size check below still
  // applies to it.
  if (record) *props = record->body.charProps;
  if (props->size < kMinCharSize || props->size > kMaxCharSize) props->size = kDefaultCharSize;
}

void FetchCharPropsFromSelection(CorvaneDoc* doc, CharProps* props) {
  const Pane* pane = CurrentPane(doc);
  if (!pane || !props) return;
  // A non-empty selection with a non-negative anchor reads the text at the anchor. Otherwise the
  // pane's stored caret properties are used.
  if (pane->end > pane->anchor && pane->anchor >= 0) {
    FetchCharProps(doc, nullptr, uint32_t(pane->anchor), props);
  } else {
    *props = pane->caretProps;
  }
  props->keylessSwitch6 = 0;
}

void FetchParaProps(CorvaneDoc* doc, Pane* pane, uint32_t cp, DocRange* range, ParaProps* props) {
  if (!doc) return;
  if (!pane) pane = CurrentPane(doc);
  DocRange paragraph;
  // The pane cache is used only when there is a pane, the document allows it and the call is on
  // the main thread.
  const bool cached = pane && !doc->noParaCache && IsMainThread();
  // A negative paraCacheFirst marks an empty cache. A hit needs cp inside [first, limit).
  if (cached && pane->paraCacheFirst >= 0 && uint32_t(pane->paraCacheFirst) <= cp &&
      cp < uint32_t(pane->paraCacheLimit)) {
    paragraph = DocRange{doc, uint32_t(pane->paraCacheFirst), uint32_t(pane->paraCacheLimit)};
  } else {
    bool keep = false;
    paragraph = ParagraphRange(doc, pane, cp, &keep);
    if (cached) {
      // A paragraph not to be kept stores -1, so the next call recomputes it.
      pane->paraCacheFirst = keep ? int32_t(paragraph.first) : -1;
      pane->paraCacheLimit = keep ? int32_t(paragraph.limit) : -1;
    }
  }
  if (range) *range = paragraph;
  const uint32_t count = SizeOfDynamicCPArray(doc->paraRuns);
  if (count == 0) return;
  // The paragraph's last cp picks its para run. An empty paragraph uses its first cp.
  const uint32_t lastCp = paragraph.limit > paragraph.first ? paragraph.limit - 1 : paragraph.first;
  const uint32_t runIndex = std::min(IndexOfCp(doc->paraRuns, lastCp), count - 1);
  const Properties* record = RunRecord(doc, doc->paraRuns, runIndex, kParaProperties);
  if (props && record) *props = record->body.para;
}

void InvalParaCaches(CorvaneDoc* doc) {
  if (!doc) return;
  for (Pane& pane : doc->panes) OverridePaneContents(&pane, 0);
  ClearTableCache(doc);
}

uint32_t FetchChapterProps(CorvaneDoc* doc, uint32_t cp, DocRange* range, ChapterProps* props) {
  if (!doc) return 0;
  const uint32_t count = SizeOfDynamicCPArray(doc->chapterMarks);
  // With no chapter marks, the whole text from 0 to textLimit is one chapter.
  const uint32_t index = count ? std::min(IndexOfCp(doc->chapterMarks, cp), count - 1) : 0;
  const uint32_t first = count ? CpAtIndex(doc->chapterMarks, index) : 0;
  const uint32_t limit = count ? std::min(CpAtIndex(doc->chapterMarks, index + 1), doc->textLimit) : doc->textLimit;
  if (range) *range = DocRange{doc, first, limit};
  if (props) {
    Properties base;
    // Base chapter properties are the default, replaced only when a knot at the chapter's start
    // carries a chapter record.
    SetBaseProperties(kChapterProperties, &base);
    *props = base.body.chapter;
    KnotEntry entry;
    if (count && KnotEntryAtCp(doc, first, &entry)) {
      if (const Properties* record = PropertiesAtIndex(doc, entry.props);
          record && record->type == kChapterProperties)
        *props = record->body.chapter;
    }
  }
  return limit;
}

QString ChapterName(CorvaneDoc* doc, uint32_t chapter) {
  if (!doc || chapter >= SizeOfDynamicCPArray(doc->chapterMarks)) return QString(QLatin1String(""));
  const uint32_t begin = CpAtIndex(doc->chapterMarks, chapter);
  KnotFormat knot;
  FetchKnot(doc, begin, &knot, kKnotChapter);
  // The name runs from just after the begin mark up to the second kink, so a knot with fewer than
  // two kinks has no name.
  if (knot.index == kNoCpValue || knot.kinkCount < 2) return QString(QLatin1String(""));
  return RawTextString(doc, begin + 1, knot.kinks[1]);
}

QString ChapterDisplayName(CorvaneDoc* doc, uint32_t chapter) {
  const QString name = ChapterName(doc, chapter);
  if (!name.isEmpty()) return name;
  // Chapters are numbered from 1, so chapter 0 shows as "Chapter 1".
  return FormatString("Chapter %d", int(chapter + 1));
}

int64_t ColumnWidth(CorvaneDoc* doc, const ChapterProps& props, uint32_t column) {
  // A custom width is returned only for a column below kMaxColumns. Any other column falls through
  // to the shared computation.
  if (props.custom && column < kMaxColumns) return props.columns[column];
  if (!doc) return 0;
  // A count of 0 would divide by nothing, and ten is the most columns kept.
  const int64_t columns = std::clamp<int64_t>(props.cols, 1, kMaxColumns);
  // For example, text width 6000, 3 columns and 300 between them: (6000 - 2 × 300) / 3 = 1800.
  return (PageTextWidth(doc) - (columns - 1) * props.between) / columns;
}

void SetDefaultListProps(CorvaneDoc* doc, char16_t typedChar, Properties* record) {
  if (!record) return;
  ListMarker marker;
  switch (typedChar) {
    case u'#': marker.type = kMarkerCheck; break;
    case u'*': marker = ListMarker{kMarkerBullet, 0, kBullet, 0}; break;
    case u'-': marker = ListMarker{kMarkerBullet, 0, u'-', 0}; break;
    case u'1': marker = ListMarker{kMarkerNumber, 0, 0, u'.'}; break;
    // Any other character clears the record to kNoProperties without list defaults.
    default: InitProperties(kNoProperties, record, nullptr); return;
  }
  // The defaults are set first so that the marker written next overrides their level-1 marker.
  SetDefaultProperties(doc, kListProperties, record);
  record->body.list.mark[0] = marker;
}

void AddHeaderTabs(const DocRange& range, ParaProps* props) {
  CorvaneDoc* doc = range.doc;
  if (!doc || !props || props->tabCount >= kMaxTabs) return;
  const Pane* pane = CurrentPane(doc);
  const bool draft = doc->docProps.ignorem && pane && !pane->paneFlags[1];
  const int64_t width = draft ? DraftWidth(doc, nullptr) : PageTextWidth(doc);
  // Gives -1 with no tabs, so the first tab is always added. Otherwise it gives the last tab's
  // position with its leader and alignment bits masked off.
  const auto lastTab = [&] {
    return props->tabCount ? int64_t(props->tabs[props->tabCount - 1] & kTabPositionMask) : -1;
  };
  // For example, width 6000, indentl 0 and indentr 600 give a centre tab at 2700 and a right tab
  // at 5400.
  const int64_t center = TabPosition((width + props->indentl - props->indentr) / 2);
  if (lastTab() < center) AddTab(props, props->tabCount, kCenterTab | TabStop(center));
  const int64_t right = TabPosition(width - props->indentr);
  // The count is checked again because the centre tab may have filled the set.
  if (props->tabCount < kMaxTabs && lastTab() < right) AddTab(props, props->tabCount, kRightTab | TabStop(right));
}
