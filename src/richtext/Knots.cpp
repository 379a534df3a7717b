/*
 * Describes each knot type and reads the document's knot array, an ordered list of begin, middle,
 * end and single marks keyed by cp. FetchKnot resolves the knot around a cp into a KnotFormat. It
 * first asks a live KnotLookupScope and otherwise walks back to the begin mark at depth 0 and
 * forward to its matching end mark. SetSingleKnotFormat and CompleteKnotFormat fill the format,
 * and ShouldShowKnot and ClearTableCache act on formats made that way. KnotLimitCp finds a knot's
 * end by itself through KnotEntryAtCp.
 */
#include "richtext/Knots.h"

namespace {

// One row per knot type, indexed by the type value; row 0 also answers any out-of-range type
// through KnotDescForType.
constexpr KnotDesc kKnotDescs[kKnotTypeCount] = {
    {0, 0, 0, 0, 0, 0},   // none
    {0, 2, 12, 0, 0, 1},  // autonum
    {1, 1, 0, 0, 0, 3},   // bookmark
    {1, 1, 12, 1, 1, 8},  // chapter
    {0, 2, 1, 0, 0, 1},   // checkbox
    {0, 2, 2, 0, 1, 1},   // divider
    {1, 2, 4, 0, 0, 3},   // link
    {1, 2, 5, 0, 1, 2},   // list
    {1, 2, 6, 1, 1, 3},   // note
    {0, 2, 12, 0, 0, 1},  // pic
    {1, 2, 12, 0, 1, 2},  // short
    {2, 2, 12, 0, 1, 2},  // table
    {2, 2, 12, 1, 1, 0},  // row: any number of kinks
    {1, 2, 12, 0, 0, 2},  // tag
    {1, 2, 9, 0, 1, 2},   // toc
    {1, 2, 10, 0, 0, 2},  // toce
    {0, 2, 11, 0, 0, 1},  // var
};

}  // namespace

// Out-of-range types read row 0 instead of past the end of the table.
const KnotDesc& KnotDescForType(uint32_t type) { return kKnotDescs[type < kKnotTypeCount ? type : 0]; }

uint32_t KinkCountForType(uint32_t type) { return KnotDescForType(type).kinks; }

uint32_t LineKinkForKnotType(uint32_t type) { return KnotDescForType(type).lineKink; }

#include <algorithm>

#include "richtext/CorvaneDoc.h"
#include "richtext/KnotLookupScope.h"
#include "support/CSAssert.h"
#include "support/DynamicArrays.h"

namespace {

KnotEntry EntryAt(CorvaneDoc* doc, uint32_t index) {
  KnotEntry entry;
  FetchDynamicCPArrayEntry(doc->knots, index, &entry);
  return entry;
}

const KnotEntry* EntryPointer(CorvaneDoc* doc, uint32_t index) {
  return static_cast<const KnotEntry*>(DynamicCPArrayEntry(doc->knots, index));
}

// Every field goes back to its default and only doc is kept, so callers read the format as no
// knot.
void NoKnot(CorvaneDoc* doc, KnotFormat* format) {
  *format = KnotFormat{};
  format->doc = doc;
}

}  // namespace

// Only an entry exactly at cp counts; entry and index are written only when one is found.
bool KnotEntryAtCp(CorvaneDoc* doc, uint32_t cp, KnotEntry* entry, uint32_t* index) {
  if (!doc || !doc->knots) return false;
  const uint32_t i = IndexOfCpAfter(doc->knots, cp);
  if (i == kNoCpValue || i >= SizeOfDynamicCPArray(doc->knots) || CpAtIndex(doc->knots, i) != cp) return false;
  if (entry) *entry = EntryAt(doc, i);
  if (index) *index = i;
  return true;
}

// Nested begin and end marks are counted so the first end at depth 0 closes this knot. For
// example, begin(list)@10, begin(note)@12, end(note)@15, end(list)@20 gives 21. A middle or end
// mark at cp, or a closing end of another type, gives kNoCpValue.
uint32_t KnotLimitCp(CorvaneDoc* doc, uint32_t cp) {
  KnotEntry entry;
  uint32_t index = 0;
  if (!KnotEntryAtCp(doc, cp, &entry, &index)) return kNoCpValue;
  if (entry.role == kKinkSingle) return cp + 1;
  if (entry.role != kKinkBegin) return kNoCpValue;
  uint32_t depth = 0;
  const uint32_t count = SizeOfDynamicCPArray(doc->knots);
  for (uint32_t i = index + 1; i < count; ++i) {
    const KnotEntry next = EntryAt(doc, i);
    if (next.role == kKinkBegin) {
      ++depth;
    } else if (next.role == kKinkEnd) {
      if (depth == 0) return next.type == entry.type ? CpAtIndex(doc->knots, i) + 1 : kNoCpValue;
      --depth;
    }
  }
  return kNoCpValue;
}

// The format is reset first, so every early return leaves no knot. The lookup answers only while a
// scope serves this document on this thread.
void FetchKnot(CorvaneDoc* doc, uint32_t cp, KnotFormat* format, uint32_t typeFilter) {
  if (!format) return;
  NoKnot(doc, format);
  if (!doc || !doc->knots) return;
  if (FetchKnotFromLookup(doc, cp, format, typeFilter)) return;
  const uint32_t count = SizeOfDynamicCPArray(doc->knots);
  const uint32_t at = IndexOfCpSafe(doc->knots, cp);
  if (at == kNoCpValue || at >= count) return;
  const uint32_t atCp = CpAtIndex(doc->knots, at);
  const KnotEntry found = EntryAt(doc, at);

  // A single mark exactly at cp is a knot by itself.
  if (atCp == cp && found.role == kKinkSingle) {
    if (typeFilter && found.type != typeFilter) return;
    SetSingleKnotFormat(cp, found, at, format);
    return;
  }

  // Back to the begin mark at depth 0, collecting its middle marks (last
  // first) and checking that they are of the begin's type.
  uint32_t before[kMaxKinks];
  uint32_t beforeTypes[kMaxKinks];
  uint32_t beforeCount = 0;
  uint32_t endIndex = kNoCpValue;
  uint32_t beginIndex = kNoCpValue;
  uint32_t depth = 0;
  // Single marks are skipped. An end mark exactly at cp is this knot's end rather than a nested
  // knot, any other end raises depth, and a chapter's end stops the search. For begin(A)@5,
  // begin(B)@8, end(B)@9, middle(A)@12 and a start at 12, the middle is collected, B is stepped
  // over, and A's begin is the knot.
  for (uint32_t i = at + 1; i-- > 0;) {
    const KnotEntry& entry = i == at ? found : *EntryPointer(doc, i);
    if (entry.role == kKinkSingle) continue;
    if (entry.role == kKinkEnd) {
      if (i == at && atCp == cp) {
        endIndex = i;
        continue;
      }
      if (entry.type == kKnotChapter) return;  // cp lies in a chapter's body
      ++depth;
    } else if (entry.role == kKinkMiddle) {
      if (depth == 0) {
        // Two slots stay free for the begin and end marks.
        if (beforeCount + 2 > kMaxKinks) return;
        beforeTypes[beforeCount] = entry.type;
        before[beforeCount++] = CpAtIndex(doc->knots, i);
      }
    } else if (entry.role == kKinkBegin) {
      if (depth == 0) {
        beginIndex = i;
        break;
      }
      --depth;
    }
  }
  if (beginIndex == kNoCpValue) return;
  const KnotEntry begin = *EntryPointer(doc, beginIndex);
  for (uint32_t i = 0; i < beforeCount; ++i)
    if (beforeTypes[i] != begin.type) return;

  uint32_t n = 0;
  format->kinks[n++] = CpAtIndex(doc->knots, beginIndex);
  // Middles were gathered last first, so they are reversed into ascending order after the begin.
  for (uint32_t i = beforeCount; i > 0; --i) format->kinks[n++] = before[i - 1];
  // The walk forward skips nested knots. A chapter's begin or a depth-0 end of another type means
  // cp is in no knot, and later middles are appended while one slot is kept for the end.
  if (endIndex == kNoCpValue) {
    depth = 0;
    for (uint32_t i = at + 1; i < count && endIndex == kNoCpValue; ++i) {
      const KnotEntry& entry = *EntryPointer(doc, i);
      if (entry.role == kKinkBegin) {
        if (entry.type == kKnotChapter) {
          NoKnot(doc, format);
          return;
        }
        ++depth;
      } else if (entry.role == kKinkEnd) {
        if (depth > 0) {
          --depth;
          continue;
        }
        if (entry.type != begin.type) {
          NoKnot(doc, format);
          return;
        }
        endIndex = i;
      } else if (entry.role == kKinkMiddle && depth == 0) {
        if (entry.type != begin.type || n + 1 >= kMaxKinks) {
          NoKnot(doc, format);
          return;
        }
        format->kinks[n++] = CpAtIndex(doc->knots, i);
      }
    }
    if (endIndex == kNoCpValue) {
      NoKnot(doc, format);
      return;
    }
  }
  // The filter is applied only to the innermost knot found; outer knots are never tried in its
  // place.
  if (n + 1 > kMaxKinks || (typeFilter && begin.type != typeFilter)) {
    NoKnot(doc, format);
    return;
  }
  CompleteKnotFormat(cp, begin, beginIndex, CpAtIndex(doc->knots, endIndex), n, format);
}

// A single knot spans one cp and is its own only kink.
void SetSingleKnotFormat(uint32_t cp, const KnotEntry& entry, uint32_t index, KnotFormat* format) {
  format->start = cp;
  format->limit = cp + 1;
  format->entry = entry;
  format->index = index;
  format->kinkCount = 1;
  format->kinks[0] = cp;
}

// kinkCount covers the begin and middle kinks, and the end is appended here. kinkIndex is the last
// kink at or before cp: kinks 5,12,20 with cp 14 give 1.
void CompleteKnotFormat(uint32_t cp, const KnotEntry& begin, uint32_t beginIndex, uint32_t endCp, uint32_t kinkCount,
                        KnotFormat* format) {
  uint32_t n = kinkCount;
  format->kinks[n++] = endCp;
  format->kinkCount = n;
  format->start = format->kinks[0];
  format->limit = endCp + 1;
  format->entry = begin;
  format->index = beginIndex;
  format->knotClass = KnotDescForType(begin.type).knotClass;
  format->kinkIndex = 0;
  for (uint32_t i = 0; i < n && format->kinks[i] <= cp; ++i) format->kinkIndex = i;
}

// Both cached formats become no knot; SetPropsOnKink calls this when a table's or row's props
// change.
void ClearTableCache(CorvaneDoc* doc) {
  if (!doc) return;
  for (KnotFormat* cache : {doc->knotFormatCache, doc->knotFormatCache2}) {
    if (cache) NoKnot(doc, cache);
  }
}

CSArrayCP* KnotLocationArray(CorvaneDoc* doc, uint32_t type) {
  if (!doc) return nullptr;
  switch (type) {
    case kKnotBookmark: return doc->bookmarkMarks;
    case kKnotChapter: return doc->chapterMarks;
    case kKnotList: return doc->listMarks;
    case kKnotTable: return doc->tableMarks;
    default: return nullptr;
  }
}

// Only begin and single marks count, and the scan stops at textLimit-1, so marks on the last text
// cp are never returned.
uint32_t NextKnotCp(CorvaneDoc* doc, uint32_t cp) {
  if (!doc || !doc->knots || doc->textLimit == 0) return kNoCpValue;
  const uint32_t last = doc->textLimit - 1;
  const uint32_t count = SizeOfDynamicCPArray(doc->knots);
  uint32_t index = IndexOfCpAfter(doc->knots, cp);
  for (; index < count; ++index) {
    const uint32_t at = CpAtIndex(doc->knots, index);
    if (at >= last) break;
    const KnotEntry entry = EntryAt(doc, index);
    if (entry.role == kKinkBegin || entry.role == kKinkSingle) return at;
  }
  return kNoCpValue;
}

// Outside the knot it answers false with the whole knot as the range. Otherwise the part runs from
// the kink at kinkIndex through the next kink, or to the limit: kinks 5,12,20 with limit 21 and
// kinkIndex 1 give 12..21. Either pane contents flag overrides every type rule below.
bool ShouldShowKnot(const KnotFormat& format, uint32_t cp, const Pane* pane, DocRange* range) {
  DocRange shown{format.doc, format.start, format.limit};
  auto answer = [&](bool show, uint32_t first, uint32_t limit) {
    if (range) *range = DocRange{format.doc, first, limit};
    return show;
  };
  if (format.index == kNoCpValue || cp < format.start || cp >= format.limit) {
    if (range) *range = shown;
    return false;
  }
  // The part between the kinks around cp.
  const uint32_t kink = std::min(format.kinkIndex, format.kinkCount ? format.kinkCount - 1 : 0);
  const uint32_t partFirst = format.kinks[kink];
  const uint32_t partLimit = kink + 1 < format.kinkCount ? format.kinks[kink + 1] + 1 : format.limit;
  if (pane && pane->contentsFlags[0]) return answer(true, format.start, format.limit);
  if (pane && pane->contentsFlags[1]) {
    if (format.kinkCount <= 1) return answer(true, format.start, format.limit);
    return answer(true, partFirst, partLimit);
  }
  const uint32_t type = format.entry.type;
  const int32_t contents = pane ? pane->contentsKind : 1;
  const bool helpDocument = format.doc && format.doc->kind == kHelpDocument;
  switch (type) {
    case kKnotChapter:
    case kKnotShorthand:
      return answer(false, format.start, format.limit);
    // Bookmarks are hidden outside contents kinds 1 to 4 or in a help document; otherwise, like
    // links, only the begin mark shows.
    case kKnotBookmark:
      if (contents < 1 || contents > 4 || helpDocument) return answer(false, format.start, format.limit);
      [[fallthrough]];
    case kKnotLink:
    case kKnotTag:
      if (cp == format.start) return answer(true, cp, cp + 1);
      return answer(false, format.start + 1, format.limit);
    // The begin and end marks are hidden and the inside between them shows.
    case kKnotList:
    case kKnotContents:
    case kKnotContentsEntry:
      if (cp == format.start) return answer(false, cp, cp + 1);
      if (cp + 1 == format.limit) return answer(false, cp, format.limit);
      return answer(true, format.start + 1, format.limit - 1);
    case kKnotTable:
      return answer(true, format.start, format.limit);
    // Knots of fewer than three kinks, other than rows, show whole; the rest show only the part
    // around cp.
    default:
      if (format.kinkCount < 3 && type != kKnotRow) return answer(true, format.start, format.limit);
      return answer(true, partFirst, partLimit);
  }
}

namespace {
// One flag for the whole program, shared by every document and thread.
bool g_editingKnot = false;
}  // namespace

void SetEditingKnot(bool editing) {
  g_editingKnot = editing;
}

bool IsEditingKnot() {
  return g_editingKnot;
}
