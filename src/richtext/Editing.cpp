/*
 * Changes a document's text while keeping every cp-keyed structure in step. ReplaceRangeSimple is
 * the low-level step: it stores new units in text buffers, edits the piece array that maps cps to
 * those units, drops marks and knots in the deleted span, shifts later entries and run boundaries,
 * and updates panes, live ranges and invalidation. ReplaceRangeCore resets the per-replacement
 * globals, splits the target into editable stretches and deletes them from the last back. It then
 * inserts text, or copies a range with its runs and knots from another document, and finally
 * redraws. Knot insertion and deletion are built on these same calls, next to conversion of find
 * codes.
 */
#include "richtext/Editing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>

#include "richtext/Bookmarks.h"
#include "richtext/CorvaneHost.h"
#include "richtext/Knots.h"
#include "richtext/Lists.h"
#include "richtext/LiveRanges.h"
#include "richtext/Molecules.h"
#include "richtext/Panes.h"
#include "richtext/Pictures.h"
#include "richtext/PropertyChanges.h"
#include "richtext/PropertyRuns.h"
#include "richtext/Styles.h"
#include "richtext/TextAccess.h"
#include "support/CSCore.h"
#include "support/DynamicArrays.h"
#include "support/ThreadStorage.h"

namespace {

// A new text buffer holds at least this many units.
constexpr uint32_t kMinTextBufferUnits = 4096;

// The state of the replacement in progress (main thread).
uint32_t g_deleteMask = 0;
// Where the last replacement's inserted text ends; ReplaceRangeCore resets it to kNoCpValue when
// it starts an unforced edit.
uint32_t g_lastReplaceCp = kNoCpValue;
// The redraw mode passed on when the edit ends; reset to 2 by ReplaceRangeCore and set to 1 once
// knot entries are deleted.
uint32_t g_redrawReason = 2;
bool g_force = false;  // lets a replacement touch the leading chapter mark
// Reset by each ReplaceRangeCore; holds the deleted stretches and where text went in.
ReplaceReport g_report;

// Sets g_force for its lifetime and restores the earlier value on exit, so a nested replacement
// with a different force leaves the outer setting intact.
class ForceScope {
 public:
  explicit ForceScope(bool force) : m_saved(g_force) { g_force = force; }
  ~ForceScope() { g_force = m_saved; }
  ForceScope(const ForceScope&) = delete;
  ForceScope& operator=(const ForceScope&) = delete;

 private:
  bool m_saved;
};

// The first entry whose cp is at or after cp (the count when none).
uint32_t FirstAtOrAfter(const CSArrayCP* array, uint32_t cp) {
  uint32_t lo = 0;
  uint32_t hi = SizeOfDynamicCPArray(array);
  // Edits mostly happen at the end of the text, past every entry.
  if (hi > 0 && CpAtIndex(array, hi - 1) < cp) return hi;
  // A lower-bound binary search: with cps {0, 5, 9}, cp 6 gives 2, cp 5 gives 1 and cp 10 gives 3.
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (CpAtIndex(array, mid) < cp)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Adds a signed delta in 64 bits before narrowing back to a cp.
uint32_t Moved(uint32_t cp, int64_t delta) { return uint32_t(int64_t(cp) + delta); }

// Moves the entries from `index` on by delta and the sentinel to `maxCp`.
void ShiftEntries(CSArrayCP* array, uint32_t index, int64_t delta, uint32_t maxCp) {
  if (!array) return;
  const uint32_t count = SizeOfDynamicCPArray(array);
  // When the text grows, the sentinel is already at the new limit while entries move up; it is set
  // again afterwards for text that shrinks or keeps its length.
  if (delta > 0) SetMaxCp(array, maxCp);
  if (delta != 0)
    for (uint32_t i = index; i < count; ++i) ReplaceCp(array, i, Moved(CpAtIndex(array, i), delta));
  SetMaxCp(array, maxCp);
}

// An array of marks at cps: the entries in the replaced range go, the later
// ones move.
void AdjustMarks(CSArrayCP* array, uint32_t first, uint32_t limit, int64_t delta, uint32_t maxCp) {
  // E.g. marks {3, 8, 15}, with [5,10) replaced by 2 units (delta -3): 8 is deleted and 15 moves
  // to 12.
  if (!array) return;
  const uint32_t from = FirstAtOrAfter(array, first);
  const uint32_t to = FirstAtOrAfter(array, limit);
  if (to > from) DeleteFromDynamicCPArray(array, from, to - from);
  ShiftEntries(array, from, delta, maxCp);
}

// A run array: runs that began inside the replaced range go; the text after
// the range keeps its record, the inserted text takes the record at first.
void AdjustRuns(CSArrayCP* runs, uint32_t first, uint32_t limit, uint32_t inserted, uint32_t oldCpLimit,
                uint32_t newCpLimit) {
  // Example: runs {0:A, 4:B, 8:C}, with [2,6) deleted from a 20-cp text. B is saved, the entry at
  // 4 is cut, 8 moves to 4, and B is put back at 2, giving {0:A, 2:B, 4:C}.
  if (!runs) return;
  const uint32_t count = SizeOfDynamicCPArray(runs);
  if (count == 0) {
    SetMaxCp(runs, newCpLimit);
    return;
  }
  uint8_t limitRecord[32] = {};
  const uint32_t size = std::min<uint32_t>(DynamicCPArrayEntryLength(runs), sizeof limitRecord);
  const bool textAfter = limit < oldCpLimit;
  if (textAfter) {
    // The run covering limit is the last entry at or before it, one before the first entry past
    // limit; its record is saved before anything is deleted.
    const uint32_t holding = FirstAtOrAfter(runs, limit + 1);
    if (holding > 0 && size) FetchDynamicCPArrayEntry(runs, holding - 1, limitRecord);
  }
  // Entries after first, up to and including limit, are removed; an entry exactly at first stays,
  // so the inserted text keeps the record at first.
  const uint32_t from = FirstAtOrAfter(runs, first + 1);
  const uint32_t to = FirstAtOrAfter(runs, limit + 1);
  const bool cut = to > from;
  if (cut) DeleteFromDynamicCPArray(runs, from, to - from);
  ShiftEntries(runs, from, int64_t(inserted) - int64_t(limit - first), newCpLimit);
  // The saved record is put back only when entries were cut and text follows the range.
  if (!cut || !textAfter) return;
  const uint32_t after = first + inserted;
  if (after >= newCpLimit) return;
  // With nothing inserted that cp is first; an entry already starting there takes the record,
  // otherwise a new entry is added.
  if (after == first && from > 0 && CpAtIndex(runs, from - 1) == first) {
    ReplaceDynamicCPArrayEntry(runs, from - 1, limitRecord);
  } else {
    InsertInDynamicCPArray(runs, from, after, limitRecord);
  }
}

// Makes a piece start at cp; its index (the count at the text's end), or -1.
int64_t SplitPieceAt(CorvaneDoc* doc, uint32_t cp) {
  // Pieces map a start cp to a pointer into a text buffer. When cp lies inside a piece, a new
  // entry at cp points to the same buffer advanced by the offset: a piece at cp 10 pointing to p,
  // split at 13, adds cp 13 pointing to p + 3. Returns -1 when cp lies before every piece or the
  // insert fails.
  CSArrayCP* pieces = doc->pieces;
  const uint32_t count = SizeOfDynamicCPArray(pieces);
  if (cp >= doc->cpLimit) return count;
  const uint32_t next = FirstAtOrAfter(pieces, cp);
  if (next < count && CpAtIndex(pieces, next) == cp) return next;
  if (next == 0) return -1;
  const uint32_t index = next - 1;
  char16_t* text = nullptr;
  FetchDynamicCPArrayEntry(pieces, index, &text);
  char16_t* split = text + (cp - CpAtIndex(pieces, index));
  if (!InsertInDynamicCPArray(pieces, index + 1, cp, &split)) return -1;
  return index + 1;
}

// The newest buffer's first unused unit, or null when it has no room.
char16_t* FreeBufferUnits(CorvaneDoc* doc) {
  // lastBufferFree counts unused units at the end of the newest buffer; a count larger than that
  // buffer's size is treated as no room.
  const uint32_t buffers = SizeOfDynamicArray(doc->textBuffers);
  if (buffers == 0 || doc->lastBufferFree == 0) return nullptr;
  TextBuffer buffer;
  FetchDynamicArrayEntry(doc->textBuffers, buffers - 1, &buffer);
  if (doc->lastBufferFree > buffer.size) return nullptr;
  return buffer.units + (buffer.size - doc->lastBufferFree);
}

uint32_t BodyStart(CorvaneDoc* doc) {
  const uint32_t first = FirstDocumentCp(doc);
  // The first document cp, clipped to the text limit; 0 when there is none.
  return first == kNoCpValue ? 0 : std::min(first, doc->textLimit);
}

// True when either of the two panes has a view or the document has a host window; edits defer
// display only then.
bool HasHostView(CorvaneDoc* doc) {
  for (uint32_t i = 0; i < 2; ++i)
    if (doc->panes[i].view) return true;
  return doc->hostWindow != nullptr;
}

// The record of `index` in the source, interned in the target (its style
// copied along for character and paragraph records).
uint32_t CopyRecord(CorvaneDoc* target, CorvaneDoc* source, uint32_t index) {
  // The same document, or no record, returns index unchanged; a record missing from the source
  // gives kNoPropertyIndex. A style that cannot be copied becomes style 0.
  if (index == kNoPropertyIndex || target == source) return index;
  const Properties* record = PropertiesAtIndex(source, index);
  if (!record) return kNoPropertyIndex;
  Properties copy = *record;
  uint16_t* style = copy.type == kCharProperties   ? &copy.body.charProps.style
                    : copy.type == kParaProperties ? &copy.body.para.style
                                                   : nullptr;
  if (style) {
    const uint32_t mapped = CopyStyle(target, source, *style);
    *style = mapped == kNoPropertyIndex ? 0 : uint16_t(mapped);
  }
  return IndexForProperties(target, &copy);
}

// The base a run's record is relative to: its style's record, and for a
// character record of style 0 the character record of its paragraph's style.
bool StyleBase(CorvaneDoc* doc, const Properties& record, uint32_t style, uint32_t paraStyle, Properties* base) {
  if (record.type == kParaProperties) return GetStyleProps(doc, style, kParaProperties, base, nullptr);
  if (style != 0) return GetStyleProps(doc, style, kCharProperties, base, nullptr);
  // The paragraph style must give character properties, or there is no base.
  return GetStyleProps(doc, paraStyle, kParaProperties, nullptr, base) && base->type == kCharProperties;
}

// A run's record copied from another document and re-based on the target's
// styles: its differences from its style in the source, laid over the
// matching style of the target. `sourceCp` is where the run lies in the
// source (its paragraph names the base of a character record of style 0).
uint32_t CopyRunRecord(CorvaneDoc* target, CorvaneDoc* source, uint32_t index, uint32_t sourceCp) {
  if (index == kNoPropertyIndex || target == source) return index;
  const Properties* record = PropertiesAtIndex(source, index);
  if (!record || (record->type != kCharProperties && record->type != kParaProperties)) return CopyRecord(target, source, index);
  // Temporary documents hold absolute records: nothing to re-base.
  if (target->kind == kTemporaryDocument || source->kind == kTemporaryDocument) return CopyRecord(target, source, index);
  Properties copy = *record;
  const bool chars = copy.type == kCharProperties;
  const uint32_t style = chars ? copy.body.charProps.style : copy.body.para.style;
  const uint32_t mapped = CopyStyle(target, source, style);
  const uint32_t targetStyle = mapped == kNoPropertyIndex ? 0 : mapped;
  uint32_t paraStyle = 0, targetParaStyle = 0;
  if (chars && style == 0) {
    ParaProps paragraph;
    FetchParaProps(source, nullptr, sourceCp, nullptr, &paragraph);
    paraStyle = paragraph.style;
    const uint32_t copied = CopyStyle(target, source, paraStyle);
    targetParaStyle = copied == kNoPropertyIndex ? 0 : copied;
  }
  Properties sourceBase, targetBase;
  // Re-basing happens only when both bases exist, match the record's type and differ; the record's
  // differences from the source base are then applied to the target base. Equal bases leave the
  // record as copied.
  if (StyleBase(source, copy, style, paraStyle, &sourceBase) &&
      StyleBase(target, copy, targetStyle, targetParaStyle, &targetBase) && sourceBase.type == copy.type &&
      targetBase.type == copy.type && std::memcmp(&sourceBase.body, &targetBase.body, sizeof sourceBase.body) != 0) {
    MoleculePtr differences(MoleculeWithDifferences(&copy, &sourceBase, false));
    if (differences) {
      Properties rebased = targetBase;
      ApplyMoleculeToProps(target, -1, &rebased, differences.get());
      copy = rebased;
    }
  }
  // The copy carries no index of its own into the target.
  copy.ownIndex = kNoPropertyIndex;
  if (chars)
    copy.body.charProps.style = uint16_t(targetStyle);
  else
    copy.body.para.style = uint16_t(targetStyle);
  return IndexForProperties(target, &copy);
}

// Knot types that keep a separate array of their begin cps; any other type has none.
CSArrayCP* LocationArray(CorvaneDoc* doc, uint32_t type) {
  switch (type) {
    case kKnotChapter:
      return doc->chapterMarks;
    case kKnotBookmark:
      return doc->bookmarkMarks;
    case kKnotList:
      return doc->listMarks;
    case kKnotTable:
      return doc->tableMarks;
    default:
      return nullptr;
  }
}

struct SourceKnot {
  uint32_t cp;
  KnotEntry entry;
};

// Copies the source range (of another document) into dest's document at
// `at`: its text, runs and the knots lying wholly inside it. The marks of
// knots cut by the range become spaces; chapters are dropped when the
// insertion point lies inside a knot. Failure takes the insertion out again.
bool CopyRangeInto(CorvaneDoc* doc, uint32_t at, const DocRange& source) {
  CorvaneDoc* src = source.doc;
  const uint32_t first = std::min(source.first, src->cpLimit);
  // The range ends at the source's text limit, so the source's closing mark is never copied.
  const uint32_t limit = std::clamp(source.limit, first, src->textLimit);
  std::u16string text(limit - first, u' ');
  uint32_t n = limit - first;
  // n becomes the number of units actually fetched, and the text is cut to it.
  if (n) FetchText(src, first, limit, text.data(), &n);
  text.resize(n);

  // Which of the source's marks belong to knots wholly inside the range.
  KnotFormat around;
  FetchKnot(doc, at, &around, 0);
  // Chapters may be kept only when the insertion point is in no knot and is not cp 0.
  const bool chaptersAllowed = around.index == kNoCpValue && at > 0;
  std::vector<SourceKnot> marks;
  std::vector<bool> keep;
  std::vector<std::vector<uint32_t>> open;
  for (uint32_t i = FirstAtOrAfter(src->knots, first); i < SizeOfDynamicCPArray(src->knots); ++i) {
    const uint32_t cp = CpAtIndex(src->knots, i);
    if (cp >= first + n) break;
    SourceKnot mark{cp, {}};
    FetchDynamicCPArrayEntry(src->knots, i, &mark.entry);
    const auto index = uint32_t(marks.size());
    marks.push_back(mark);
    keep.push_back(false);
    // A stack of open knots, each listing the indexes of its marks; a knot is kept only when its
    // end mark is found inside the range with every mark matching the type on top.
    switch (mark.entry.role) {
      case kKinkSingle:
        keep[index] = true;
        break;
      case kKinkBegin:
        open.push_back({index});
        break;
      default:
        if (open.empty() || marks[open.back().front()].entry.type != mark.entry.type) {
          open.clear();  // marks that do not nest here: none of the open knots is kept
          break;
        }
        open.back().push_back(index);
        if (mark.entry.role == kKinkEnd) {
          const bool wanted = mark.entry.type != kKnotChapter || chaptersAllowed;
          for (uint32_t k : open.back()) keep[k] = wanted;
          open.pop_back();
        }
    }
  }
  // Marks that are not kept become spaces, so no stray knot mark enters the document.
  for (uint32_t i = 0; i < marks.size(); ++i)
    if (!keep[i]) text[marks[i].cp - first] = u' ';

  // The records in force at the insertion point, taken before the insert, so the text after it can
  // get them back.
  const uint32_t charAfter = RunIndexForCp(doc->charRuns, at, nullptr);
  const uint32_t paraAfter = RunIndexForCp(doc->paraRuns, at, nullptr);

  const DocRange insertion{doc, at, at};
  if (!ReplaceRangeSimple(&insertion, nullptr, reinterpret_cast<const char16_t*>(text.data()), n)) return false;
  const uint32_t end = at + n;
  bool ok = true;

  // Runs: each source run over the copied text, then the text after keeps
  // what it had.
  for (const auto& [srcRuns, runs, after] : {std::tuple{src->charRuns, doc->charRuns, charAfter},
                                            std::tuple{src->paraRuns, doc->paraRuns, paraAfter}}) {
    const bool charRuns = srcRuns == src->charRuns;
    const uint32_t count = SizeOfDynamicCPArray(srcRuns);
    // Starts at the source run covering first, the last entry at or before it.
    for (uint32_t i = std::max<uint32_t>(FirstAtOrAfter(srcRuns, first + 1), 1) - 1;
         ok && i < count && CpAtIndex(srcRuns, i) < first + n; ++i) {
      uint32_t record = kNoPropertyIndex;
      FetchDynamicCPArrayEntry(srcRuns, i, &record);
      const uint32_t runFirst = std::max(CpAtIndex(srcRuns, i), first);
      // Each run is clipped to the copied span; the last run ends at the source's cp limit.
      const uint32_t runLimit = std::min(i + 1 < count ? CpAtIndex(srcRuns, i + 1) : src->cpLimit, first + n);
      // A character run is re-based paragraph by paragraph.
      for (uint32_t part = runFirst; ok && part < runLimit;) {
        uint32_t partLimit = runLimit;
        // A character run is cut after each paragraph break, so each part is re-based on its own
        // paragraph's style; paragraph runs stay whole.
        if (charRuns)
          for (uint32_t cp = part; cp + 1 < runLimit; ++cp)
            if (IsParaBreak(text[cp - first])) {
              partLimit = cp + 1;
              break;
            }
        const uint32_t mapped = CopyRunRecord(doc, src, record, part);
        // The part's record is set at the matching target cp, at plus its offset in the source.
        ok = mapped != kNoPropertyIndex && EnforceFormatAtCp(runs, at + (part - first), mapped);
        part = partLimit;
      }
    }
    // The text after the insertion gets back the record it had, unless the insertion reaches the
    // cp limit.
    if (ok && after != kNoPropertyIndex && end < doc->cpLimit) ok = EnforceFormatAtCp(runs, end, after);
  }

  // Knots, with their records, pictures, location arrays and bookmark names.
  for (uint32_t i = 0; ok && i < marks.size(); ++i) {
    if (!keep[i]) continue;
    KnotEntry entry = marks[i].entry;
    const uint32_t cp = at + (marks[i].cp - first);
    if (entry.props != kNoPropertyIndex) {
      entry.props = CopyRecord(doc, src, entry.props);
      if (entry.props == kNoPropertyIndex) ok = false;
    }
    if (entry.type == kKnotPicture) {
      entry.word1 = CopyPictureInfo(doc, src, entry.word1);
      if (entry.word1 == kNoCpValue) ok = false;
    }
    if (entry.type == kKnotVariable) {
      // Bookmark names belong to the source; the clipboard's copy keeps the
      // name a reference showed, for the text other programs are given.
      entry.word2 = doc->kind == kClipboardDocument ? KeepReferenceInCopy(doc, src, entry.word2) : kNoCpValue;
    }
    if (!ok) break;
    // Entries go in sorted by cp; begin marks of located types also enter their location array.
    ok = InsertInDynamicCPArray(doc->knots, FirstAtOrAfter(doc->knots, cp), cp, &entry);
    CSArrayCP* locations = LocationArray(doc, entry.type);
    if (ok && locations && entry.role == kKinkBegin)
      ok = InsertInDynamicCPArray(locations, FirstAtOrAfter(locations, cp), cp, nullptr);
    if (ok && entry.type == kKnotBookmark && entry.role == kKinkBegin) CopyBookmarkGuid(doc, cp, src, marks[i].cp);
  }
  // On any failure the whole inserted span is deleted again, and the knot entries already added
  // inside it go with that deletion.
  if (!ok) {
    const DocRange inserted{doc, at, end};
    ReplaceRangeSimple(&inserted, nullptr, nullptr, 0);
  }
  return ok;
}

// Whether the knot marks in the range pair up among themselves, so that
// marks around the range nest with them, and none is a chapter's.
bool MarksBalanced(CorvaneDoc* doc, uint32_t first, uint32_t limit) {
  // E.g. a begin and end of one type pass; a begin alone fails as still open; an end or middle
  // mark whose type is not on top fails.
  std::vector<uint32_t> open;
  for (uint32_t i = FirstAtOrAfter(doc->knots, first);
       i < SizeOfDynamicCPArray(doc->knots) && CpAtIndex(doc->knots, i) < limit; ++i) {
    KnotEntry entry;
    FetchDynamicCPArrayEntry(doc->knots, i, &entry);
    if (entry.type == kKnotChapter) return false;  // chapters never go inside a knot
    if (entry.role == kKinkBegin) {
      open.push_back(entry.type);
    } else if (entry.role != kKinkSingle) {
      if (open.empty() || open.back() != entry.type) return false;
      if (entry.role == kKinkEnd) open.pop_back();
    }
  }
  return open.empty();
}

// Whether a new entry names only what exists: its picture, its bookmark, and
// a record of the kind its knot needs.
bool EntryIsSound(CorvaneDoc* doc, const KnotEntry& entry) {
  if (entry.type == kKnotPicture && entry.word1 >= SizeOfDynamicArray(doc->pictures)) return false;
  if (entry.type == kKnotVariable && entry.word2 != kNoCpValue && entry.word2 >= SizeOfDynamicArray(doc->bookmarkGuids))
    return false;
  if (entry.props != kNoPropertyIndex && !PropertiesAtIndex(doc, entry.props)) return false;
  if (entry.role == kKinkBegin || entry.role == kKinkSingle) {
    // Begin and single marks of chapters, tables and lists need a record of the matching type; an
    // entry without one fails.
    const uint32_t wanted = entry.type == kKnotChapter ? kChapterProperties
                            : entry.type == kKnotTable ? kTableProperties
                            : entry.type == kKnotList  ? kListProperties
                                                       : kNoProperties;
    if (wanted != kNoProperties) {
      const Properties* record = PropertiesAtIndex(doc, entry.props);
      if (!record || record->type != wanted) return false;
    }
  }
  return true;
}

}  // namespace

// Checked in 64 bits, so the sum cannot wrap; removing more than exists fails.
bool CheckDocumentLength(uint64_t cpLimit, uint64_t removed, uint64_t inserted) {
  return removed <= cpLimit && cpLimit - removed + inserted <= kMaxDocumentCps;
}

const ReplaceReport& LastReplaceReport() { return g_report; }
uint32_t LastReplaceCp() { return g_lastReplaceCp; }
uint32_t CurrentDeleteMask() { return g_deleteMask; }

// Removes the entries at cps in [first, limit) and sets maskBit in the delete mask. When entries
// remain after those removed, the text from first to the text limit is invalidated.
void DeleteEntriesInRange(const DocRange* edited, CSArrayCP* cpArray, bool keepFirst, uint32_t maskBit) {
  if (!edited || !edited->doc || !cpArray || edited->limit <= edited->first) return;
  uint32_t from = FirstAtOrAfter(cpArray, edited->first);
  const uint32_t to = FirstAtOrAfter(cpArray, edited->limit);
  // Used for the chapter marks, whose entry 0 is kept.
  if (keepFirst && from == 0) from = 1;
  if (to <= from) return;
  DeleteFromDynamicCPArray(cpArray, from, to - from);
  g_deleteMask |= maskBit;
  if (from < SizeOfDynamicCPArray(cpArray)) {
    const DocRange rest{edited->doc, edited->first, edited->doc->textLimit};
    InvalText(&rest, false);
  }
}

// Replaces [first, limit) with length units directly, with no stretches, deferral or redraw of its
// own. It fails and changes nothing on a bad range, on cp 0 unless forced, or when the length
// check fails, which also sets overLimit for IdleEdit to report.
bool ReplaceRangeSimple(const DocRange* dest, DocRange* outRange, const char16_t* text, uint32_t length) {
  if (!dest || !dest->doc || (!text && length)) return false;
  CorvaneDoc* doc = dest->doc;
  const uint32_t first = dest->first;
  const uint32_t limit = dest->limit;
  // The closing mark is never replaced, nor (unless forced) the leading
  // chapter mark, which every document starts with.
  if (first >= doc->cpLimit || limit < first || limit > doc->textLimit) return false;
  if (first == 0 && !g_force) return false;
  const uint32_t removed = limit - first;
  if (!CheckDocumentLength(doc->cpLimit, removed, length)) {
    doc->overLimit = 1;
    return false;
  }
  // An empty replacement changes nothing but still reports the range.
  if (removed == 0 && length == 0) {
    if (outRange) *outRange = *dest;
    return true;
  }

  // Room for the text before anything changes.
  char16_t* room = FreeBufferUnits(doc);
  const uint32_t inRoom = room ? std::min(doc->lastBufferFree, length) : 0;
  const uint32_t rest = length - inRoom;
  TextBuffer fresh;
  if (rest) {
    fresh.size = std::max(rest, kMinTextBufferUnits);
    fresh.units = static_cast<char16_t*>(AllocateMemory(fresh.size * sizeof(char16_t)));
    // Allocation failures return before any structure is touched.
    if (!fresh.units) return false;
    if (AppendToDynamicArray(doc->textBuffers, &fresh) == kDynamicArrayNotFound) {
      FreeMemory(fresh.units);
      return false;
    }
  }

  const uint32_t oldCpLimit = doc->cpLimit;
  const int64_t delta = int64_t(length) - int64_t(removed);
  const uint32_t newCpLimit = Moved(oldCpLimit, delta);

  // Pieces: cut at both ends, drop those inside, move the later ones.
  if (SplitPieceAt(doc, limit) < 0) return false;
  const int64_t splitFirst = SplitPieceAt(doc, first);
  if (splitFirst < 0) return false;
  const auto from = uint32_t(splitFirst);
  const uint32_t to = FirstAtOrAfter(doc->pieces, limit);
  bool breakDeleted = false;
  // Checked before the pieces go, while the removed units can still be read; InvalText is told
  // about it below.
  for (uint32_t cp = first; cp < limit && !breakDeleted; ++cp) breakDeleted = IsParaBreak(CharacterAtCp(doc, cp));
  if (to > from) DeleteFromDynamicCPArray(doc->pieces, from, to - from);
  ShiftEntries(doc->pieces, from, delta, newCpLimit);

  uint32_t index = from;
  uint32_t cp = first;
  if (inRoom) {
    std::copy(text, text + inRoom, room);
    bool extended = false;
    if (from > 0) {
      char16_t* previous = nullptr;
      FetchDynamicCPArrayEntry(doc->pieces, from - 1, &previous);
      // When the previous piece's text runs straight on into the free room, it already covers the
      // new units and no piece is added.
      extended = previous + (first - CpAtIndex(doc->pieces, from - 1)) == room;
    }
    if (!extended) InsertInDynamicCPArray(doc->pieces, index++, cp, &room);
    cp += inRoom;
    doc->lastBufferFree -= inRoom;
  }
  if (rest) {
    std::copy(text + inRoom, text + length, fresh.units);
    InsertInDynamicCPArray(doc->pieces, index, cp, &fresh.units);
    // The new buffer is now the newest, so its free tail is the room the next insert uses.
    doc->lastBufferSize = uint32_t(fresh.size);
    doc->lastBufferFree = uint32_t(fresh.size - rest);
  }

  // Structures in the deleted text go; every cp-keyed array follows.
  if (removed) {
    const uint32_t bookmarksFrom = FirstAtOrAfter(doc->bookmarkMarks, first);
    const uint32_t bookmarksTo = FirstAtOrAfter(doc->bookmarkMarks, limit);
    if (bookmarksTo > bookmarksFrom) {
      DeleteBookmarks(doc, bookmarksFrom, bookmarksTo);
      g_deleteMask |= kDeletedBookmarks;
    }
    const uint32_t knotsFrom = FirstAtOrAfter(doc->knots, first);
    const uint32_t knotsTo = FirstAtOrAfter(doc->knots, limit);
    if (knotsTo > knotsFrom) {
      DeleteKnotEntries(doc, knotsFrom, knotsTo);
      g_redrawReason = 1;
      ClearTableCache(doc);
    }
    const DocRange edited{doc, first, limit};
    DeleteEntriesInRange(&edited, doc->chapterMarks, true, kDeletedChapters);
    DeleteEntriesInRange(&edited, doc->bookmarkMarks, false, kDeletedBookmarks);
    DeleteEntriesInRange(&edited, doc->listMarks, false, kDeletedLists);
    DeleteEntriesInRange(&edited, doc->tableMarks, false, kDeletedTables);
    for (CSArrayCP* marks : {doc->findMarks, doc->markArray2, doc->extraMarks1, doc->extraMarks2})
      DeleteEntriesInRange(&edited, marks, false, kDeletedMarks);
  }
  // Every cp array then drops entries in the range and moves later ones by delta.
  for (CSArrayCP* marks : {doc->knots, doc->chapterMarks, doc->bookmarkMarks, doc->listMarks, doc->tableMarks,
                           doc->findMarks, doc->markArray2, doc->extraMarks1, doc->extraMarks2, doc->listNumberCache})
    AdjustMarks(marks, first, limit, delta, newCpLimit);
  // Run arrays keep their boundaries through AdjustRuns.
  for (CSArrayCP* runs : {doc->charRuns, doc->paraRuns, doc->proofRuns})
    AdjustRuns(runs, first, limit, length, oldCpLimit, newCpLimit);

  doc->cpLimit = newCpLimit;
  // The closing mark is the last cp, so the text limit is one below the cp limit.
  doc->textLimit = newCpLimit - 1;
  // Cached record indexes may be stale once runs have moved.
  doc->cachedCharIndex = kNoPropertyIndex;
  doc->cachedParaIndex = kNoPropertyIndex;

  const DocRange edited{doc, first, limit};
  AdjustDisplay(&edited, int32_t(delta));
  AdjustLiveRanges(&edited, int32_t(delta));

  const DocRange changed{doc, first, first + length};
  if (outRange) *outRange = changed;
  // The changed range is the inserted text; breakDeleted tells InvalText that a paragraph break
  // went.
  InvalText(&changed, breakDeleted);
  if (IsDisplayDeferred()) AccumulateDefer(&changed);
  return true;
}

// Brings each pane's line cache, selection and paragraph cache into line with an edit of [first,
// limit) that changed the length by delta.
void AdjustDisplay(const DocRange* edited, int32_t delta) {
  if (!edited || !edited->doc) return;
  CorvaneDoc* doc = edited->doc;
  const uint32_t first = edited->first;
  const uint32_t limit = edited->limit;
  // The table and row caches stay only when both lie wholly before the edit.
  for (const KnotFormat* cache : {doc->knotFormatCache, doc->knotFormatCache2}) {
    if (cache && cache->index != kNoCpValue && cache->limit > first) {
      ClearTableCache(doc);
      break;
    }
  }
  const bool hostView = HasHostView(doc);
  for (Pane& pane : doc->panes) {
    // The cache is kept in step whether or not it is shown: its keys are cps.
    if (pane.displayLines) AdjustMarks(pane.displayLines, first, limit, delta, doc->cpLimit - 1);
    if (pane.objectSelection == kNoCpValue) {
      const bool backward = pane.anchor > pane.end;
      // Anchor and end are sorted for AdjustRange, then written back in their former order, so a
      // backward selection stays backward.
      DocRange selection{doc, uint32_t(std::min(pane.anchor, pane.end)), uint32_t(std::max(pane.anchor, pane.end))};
      // A collapsed selection is adjusted as a caret.
      AdjustRange(&selection, edited, delta, selection.first == selection.limit ? kLiveRangeCaretLimit : 0);
      pane.anchor = int32_t(backward ? selection.limit : selection.first);
      pane.end = int32_t(backward ? selection.first : selection.limit);
      // The goal x and the remembered cp are dropped after any edit.
      pane.goalX = -1.0f;
      pane.rememberedCp = -1;
    }
    // Paragraph caches that end at or before first are untouched.
    if (pane.paraCacheLimit < 0 || uint32_t(pane.paraCacheLimit) <= first) continue;
    const auto cacheFirst = uint32_t(pane.paraCacheFirst);
    const auto cacheLimit = uint32_t(pane.paraCacheLimit);
    if (!hostView || !pane.view || pane.paraCacheFirst < 0) {
      OverridePaneContents(&pane, 0);
    } else if (limit < cacheFirst) {
      pane.paraCacheFirst = int32_t(int64_t(cacheFirst) + delta);
      pane.paraCacheLimit = int32_t(int64_t(cacheLimit) + delta);
    } else if (doc->breakFree && first > cacheFirst && limit < cacheLimit - 1) {
      pane.paraCacheLimit = int32_t(int64_t(cacheLimit) + delta);
    } else {
      // Any other overlap clears the pane's contents.
      OverridePaneContents(&pane, 0);
    }
  }
}

bool ReplaceRangeSimpleWithString(const DocRange* dest, DocRange* outRange, const QString& string) {
  return ReplaceRangeSimple(dest, outRange, reinterpret_cast<const char16_t*>(string.utf16()),
                            uint32_t(string.size()));
}

// Replaces dest with either the source's range or the text. Unforced edits split the target into
// editable stretches with NextEditRange and defer display on the main thread. Forced edits take
// the whole target as one stretch, and g_force lets cp 0 be touched.
bool ReplaceRangeCore(const DocRange* dest, const DocRange* source, const char16_t* text, uint32_t length,
                      bool force) {
  if (!dest || !dest->doc) return false;
  CorvaneDoc* doc = dest->doc;
  DocRange target = *dest;
  if (target.first > target.limit || target.limit > doc->textLimit) return false;
  // A source is used when it has a document and is not empty, or when forced even if empty.
  const bool useSource = source && source->doc && (force || source->limit > source->first);
  if (!useSource && !text && length) return false;
  const uint32_t inserted = useSource ? source->limit - source->first : length;
  if (useSource && source->limit < source->first) return false;
  if (!CheckDocumentLength(doc->cpLimit, target.limit - target.first, inserted)) {
    doc->overLimit = 1;
    return false;
  }
  g_deleteMask = 0;
  g_redrawReason = 2;
  g_report = ReplaceReport{};
  // The list cache is invalidated over at least one cp, even for a pure insertion.
  InvalListCache(DocRange{doc, target.first, std::max(target.limit, target.first + 1)});

  // A source in the same document moves with the edit: copy it aside first.
  CorvaneDoc* aside = nullptr;
  DocRange from = useSource ? *source : DocRange{};
  // A copy from the same document goes through a temporary copy, which is destroyed at the end.
  if (useSource && source->doc == doc) {
    aside = NewDocWithRangeCopy(source, kTemporaryDocument, true);
    if (!aside) return false;
    from = DocRange{aside, BodyStart(aside), aside->textLimit};
  }

  ForceScope forceScope(force);
  bool opened = false;
  std::vector<DocRange> stretches;
  if (!force) {
    g_lastReplaceCp = kNoCpValue;
    if (HasHostView(doc) && IsMainThread()) {
      DeferDisplay();
      opened = true;
    }
    Pane* pane = CurrentPane(doc);
    DocRange paneRange;
    GetPaneRange(doc, pane, &paneRange);
    // Deleting the whole visible range keeps its last cp.
    if (target.limit > target.first && target.limit == paneRange.limit && target.first == FirstVisibleCp(doc))
      --target.limit;
    char16_t firstUnit = 0;
    if (useSource && inserted) firstUnit = CharacterAtCp(from.doc, from.first);
    if (!useSource && length) firstUnit = text[0];
    // The first inserted unit, or -1 when nothing is inserted, picks how knot marks in the target
    // are handled.
    const uint32_t mode = KnotEditForReplace(doc, nullptr, inserted ? int32_t(firstUnit) : -1);
    DocRange walk = target;
    DocRange out;
    // The guard stops the walk after cpLimit + 1 steps; empty stretches are skipped.
    for (uint32_t guard = 0; guard <= doc->cpLimit && NextEditRange(&walk, &out, pane, mode, nullptr); ++guard)
      if (out.limit > out.first) stretches.push_back(out);
  } else if (target.limit > target.first) {
    stretches.push_back(target);
  }

  uint32_t at = target.first;
  // Insertion goes at the start of the first stretch when that lies before the target's first cp.
  if (!stretches.empty()) at = std::min(at, stretches.front().first);
  const uint32_t chaptersBefore = SizeOfDynamicCPArray(doc->chapterMarks);
  const uint32_t stylesBefore = StyleCount(doc);
  bool ok = true;
  // Stretches are deleted from the last back, so earlier ones keep their cps.
  for (auto it = stretches.rbegin(); ok && it != stretches.rend(); ++it) ok = ReplaceRangeSimple(&*it, nullptr, nullptr, 0);
  if (ok) {
    g_report.deleted = stretches;
    if (useSource) {
      ok = CopyRangeInto(doc, at, from);
    } else if (length) {
      const DocRange insertion{doc, at, at};
      ok = ReplaceRangeSimple(&insertion, nullptr, text, length);
    }
    if (ok && inserted) {
      g_report.insertedAt = at;
      g_report.insertedLength = inserted;
    }
  }
  if (ok && !useSource && length == 0 && !stretches.empty() && chaptersBefore >= 2) {
    // A chapter's first paragraph never runs on from the text before it.
    KnotEntry entry;
    const bool chapterHere = KnotEntryAtCp(doc, at, &entry) && entry.type == kKnotChapter && entry.role == kKinkBegin;
    // E.g. deleting the text between two chapters leaves the second chapter's begin at `at`; a
    // paragraph mark is added unless the cp before it already is one.
    if ((chapterHere || (g_deleteMask & kDeletedChapters)) && at > 0 && at < doc->textLimit &&
        CharacterAtCp(doc, at - 1) != kParagraphMark) {
      const char16_t lineFeed = kParagraphMark;
      const DocRange junction{doc, at, at};
      if (ReplaceRangeSimple(&junction, nullptr, &lineFeed, 1)) {
        g_report.insertedAt = at;
        g_report.insertedLength = 1;
        ++at;
      }
    }
  }
  // The cp after the inserted text, counting any paragraph mark added above.
  if (ok) g_lastReplaceCp = at + inserted;
  DestroyDocument(aside);
  if (ok && StyleCount(doc) != stylesBefore) {
    // The copy brought styles along.
    RebuildStyleList(doc);
    UpdateStylePopup(doc);
  }

  // Deferred display ends with the gathered redraw reason; without deferral the edit is
  // invalidated directly.
  if (opened)
    UndeferDisplay(g_redrawReason);
  else
    InvalAfterEdit(doc, g_redrawReason);
  // Any of the low six bits of the delete mask refreshes the element list.
  if (g_deleteMask & 0x3F) UpdateElementList(doc);
  return ok;
}

bool ReplaceRangeFromRange(const DocRange* dest, const DocRange* source) {
  return ReplaceRangeCore(dest, source, nullptr, 0, false);
}

bool ReplaceRangeWithText(const DocRange* dest, const char16_t* text, uint32_t length) {
  return ReplaceRangeCore(dest, nullptr, text, length, false);
}

bool DeleteTextInRange(const DocRange* range) {
  // A missing or empty range deletes nothing and counts as success.
  if (!range || range->limit <= range->first) return true;
  return ReplaceRangeCore(range, nullptr, nullptr, 0, false);
}

bool ReplaceRangeWithString(const DocRange* dest, const QString& string) {
  std::u16string units;
  try {
    units.assign(reinterpret_cast<const char16_t*>(string.utf16()), size_t(string.size()));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Knot mark units in the string become spaces, so a plain string never creates knot marks.
  for (char16_t& unit : units)
    if (unit == kKnotMark0 || unit == kKnotMark1) unit = u' ';
  return ReplaceRangeWithText(dest, units.data(), uint32_t(units.size()));
}

// Makes a document of that kind holding a copy of the source range; documents other than temporary
// ones also take the source's document properties and styles. Any failure destroys the new
// document and returns null.
CorvaneDoc* NewDocWithRangeCopy(const DocRange* source, int32_t kind, bool force) {
  if (!source || !source->doc) return nullptr;
  CorvaneDoc* doc = NewCorvaneDoc(kind);
  if (!doc) return nullptr;
  if (kind != kTemporaryDocument) {
    doc->docProps = source->doc->docProps;
    if (!ImportStyles(doc, source->doc)) {
      DestroyDocument(doc);
      return nullptr;
    }
  }
  // The body up to the closing mark is replaced by the source.
  const DocRange body{doc, BodyStart(doc), doc->textLimit};
  // force is passed on, so an empty source is still copied and the leading cp may be replaced.
  if (!ReplaceRangeCore(&body, source, nullptr, 0, force)) {
    DestroyDocument(doc);
    return nullptr;
  }
  return doc;
}

// Ends any deferred display, then reports a pending over-limit flag once and clears it.
void IdleEdit(CorvaneDoc* doc) {
  if (IsDisplayDeferred()) UndeferDisplay(1);
  if (!doc || !doc->overLimit) return;
  doc->overLimit = 0;
  GiveSimpleAlert(QStringLiteral("Document change failed."),
                  QStringLiteral("I can't perform the action you requested because it would make the document too "
                                 "large. The limit is 2 billion characters."));
}

// ---- Knots ----

bool InsertKnotCore(const DocRange* range, uint32_t type, uint32_t kinkCount, uint32_t propsCount,
                    const Properties* props, uint32_t extrasCount, const uint8_t* extras, bool wrap) {
  // Inserts a knot's marks around the range. With wrap the range's text stays between the begin
  // and end marks; without it the text is deleted first and the marks go at the deletion point. On
  // failure, marks already written are deleted again from the last back.
  if (!range || !range->doc || type == kKnotNone || type >= kKnotTypeCount) return false;
  CorvaneDoc* doc = range->doc;
  if (kinkCount == 0) kinkCount = KinkCountForType(type);
  const KnotDesc& desc = KnotDescForType(type);
  // Knots of class 0 have exactly one mark; every other class needs at least two.
  if (kinkCount == 0 || kinkCount > kMaxKinks || (desc.knotClass == 0) != (kinkCount == 1)) return false;
  if (range->first == 0 || range->first > range->limit || range->limit > doc->textLimit) return false;
  // Wrapped text may not cut a knot, and chapters are never nested.
  if (wrap && !MarksBalanced(doc, range->first, range->limit)) return false;
  if (type == kKnotChapter) {
    // Deleting by stretches may keep marks, so a chapter replaces no text.
    if (!wrap && range->limit > range->first) return false;
    KnotFormat around;
    FetchKnot(doc, range->first, &around, 0);
    if (around.index != kNoCpValue) return false;
  }
  SetEditingKnot(true);
  const bool opened = HasHostView(doc) && IsMainThread();
  if (opened) DeferDisplay();
  InvalText(range, false);

  DocRange kept = *range;
  bool ok = true;
  if (!wrap) {
    ok = DeleteTextInRange(&kept);
    // After the delete the marks go where the replacement ended, because stretches may keep some
    // of the text.
    if (ok && kept.limit > kept.first) kept.first = LastReplaceCp() == kNoCpValue ? kept.first : LastReplaceCp();
    kept.limit = kept.first;
  }
  std::vector<uint32_t> written;  // the cps of the marks, in writing order
  for (uint32_t k = 0; ok && k < kinkCount; ++k) {
    const bool single = kinkCount == 1;
    const uint32_t role = single ? kKinkSingle : k == 0 ? kKinkBegin : k + 1 == kinkCount ? kKinkEnd : kKinkMiddle;
    const char16_t unit = role == kKinkBegin ? kKnotMark0
                          : role == kKinkMiddle ? char16_t(desc.middleMark)
                                                : char16_t(desc.endMark);
    // The begin mark goes before the text, the others after it.
    const uint32_t cp = k == 0 ? kept.first : kept.limit + 1 + (k - 1);
    KnotEntry entry;
    entry.type = type;
    entry.role = role;
    if (k < propsCount && props && props[k].type != kNoProperties) {
      Properties copy = props[k];
      entry.props = IndexForProperties(doc, &copy);
      if (entry.props == kNoPropertyIndex) ok = false;
    }
    if (k < extrasCount && extras) {
      // Each mark's extras take 12 bytes: word1, word2, word3 and opacity, in that order.
      const uint8_t* extra = extras + 12 * k;
      std::memcpy(&entry.word1, extra, 4);
      std::memcpy(&entry.word2, extra + 4, 4);
      std::memcpy(&entry.word3, extra + 8, 2);
      std::memcpy(&entry.opacity, extra + 10, 2);
    } else if (type == kKnotVariable) {
      entry.word2 = kNoCpValue;  // no bookmark
    }
    const DocRange at{doc, cp, cp};
    if (!ok || !EntryIsSound(doc, entry) || !ReplaceRangeSimple(&at, nullptr, &unit, 1)) {
      ok = false;
      break;
    }
    written.push_back(cp);
    ok = InsertInDynamicCPArray(doc->knots, FirstAtOrAfter(doc->knots, cp), cp, &entry);
    CSArrayCP* locations = LocationArray(doc, type);
    if (ok && locations && role == kKinkBegin)
      ok = InsertInDynamicCPArray(locations, FirstAtOrAfter(locations, cp), cp, nullptr);
  }
  if (!ok) {
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
      const DocRange mark{doc, *it, *it + 1};
      ReplaceRangeSimple(&mark, nullptr, nullptr, 0);
    }
  } else {
    // The knot spans from its first mark through its last.
    const uint32_t limit = written.back() + 1;
    InvalListCache(DocRange{doc, written.front(), limit});
    const DocRange knot{doc, written.front(), limit};
    InvalText(&knot, false);
  }
  if (opened) UndeferDisplay(desc.redrawMode ? desc.redrawMode : 2);
  SetEditingKnot(false);
  return ok;
}

bool InsertKnot(const DocRange* range, uint32_t type, uint32_t kinkCount, const Properties* props,
                const uint8_t* extras, bool wrap) {
  // The record and the extras belong to the begin (or single) mark.
  return InsertKnotCore(range, type, kinkCount, props ? 1 : 0, props, extras ? 1 : 0, extras, wrap);
}

// Adds a middle mark at cp inside the knot that begins at knotCp; the mark is deleted again if its
// entry cannot be stored.
bool InsertKink(CorvaneDoc* doc, uint32_t cp, uint32_t knotCp, const Properties* props, const uint8_t* extras) {
  if (!doc) return false;
  KnotFormat knot;
  FetchKnot(doc, knotCp, &knot, 0);
  // A middle mark lies between the knot's begin and end marks.
  if (knot.index == kNoCpValue || knot.start != knotCp || knot.knotClass == 0 || cp <= knot.start ||
      cp >= knot.limit || knot.kinkCount >= kMaxKinks)
    return false;
  const KnotDesc& desc = KnotDescForType(knot.entry.type);
  KnotEntry entry;
  entry.type = knot.entry.type;
  entry.role = kKinkMiddle;
  if (props && props->type != kNoProperties) {
    Properties copy = *props;
    entry.props = IndexForProperties(doc, &copy);
    if (entry.props == kNoPropertyIndex) return false;
  }
  if (extras) {
    std::memcpy(&entry.word1, extras, 4);
    std::memcpy(&entry.word2, extras + 4, 4);
    std::memcpy(&entry.word3, extras + 8, 2);
    std::memcpy(&entry.opacity, extras + 10, 2);
  }
  const char16_t unit = char16_t(desc.middleMark);
  const DocRange at{doc, cp, cp};
  if (!ReplaceRangeSimple(&at, nullptr, &unit, 1)) return false;
  if (!InsertInDynamicCPArray(doc->knots, FirstAtOrAfter(doc->knots, cp), cp, &entry)) {
    const DocRange mark{doc, cp, cp + 1};
    ReplaceRangeSimple(&mark, nullptr, nullptr, 0);
    return false;
  }
  return true;
}

void DeleteKnot(KnotFormat* format) {
  if (!format || !format->doc || format->index == kNoCpValue || format->kinkCount == 0) return;
  CorvaneDoc* doc = format->doc;
  // The leading chapter holds the document together.
  if (format->start == 0) return;
  const bool opened = HasHostView(doc) && IsMainThread();
  if (opened) DeferDisplay();
  const bool live = IsRangeRegistered(reinterpret_cast<const DocRange*>(format));
  uint32_t removed = 0;
  // Marks are deleted from the last to the first, so the cps of earlier marks stay valid.
  for (uint32_t i = format->kinkCount; i > 0; --i) {
    const uint32_t cp = format->kinks[i - 1];
    const DocRange mark{doc, cp, cp + 1};
    if (ReplaceRangeSimple(&mark, nullptr, nullptr, 0)) ++removed;
  }
  // A registered range is moved by the live-range adjustment; otherwise its limit is shrunk here
  // by the number of marks removed, never below start.
  if (!live) format->limit -= std::min(removed, format->limit - format->start);
  InvalListCache(DocRange{doc, format->start, std::max(format->limit, format->start + 1)});
  const uint32_t redraw = KnotDescForType(format->entry.type).redrawMode;
  if (opened) UndeferDisplay(redraw ? redraw : 2);
}

// ---- Find codes ----

QString SubstituteCodes(const QString& string) {
  QString result;
  result.reserve(string.size());
  for (QChar ch : string) {
    switch (ch.unicode()) {
      case 1: result += QStringLiteral("^g"); break;
      case 2: result += QStringLiteral("^c"); break;
      case 3: result += QStringLiteral("^d"); break;
      case 9: result += QStringLiteral("^t"); break;
      case 10: result += QStringLiteral("^p"); break;
      case 11: result += QStringLiteral("^m"); break;
      case 12: result += QStringLiteral("^n"); break;
      case 0x00AD: result += QStringLiteral("^-"); break;
      case 0x2028: result += QStringLiteral("^l"); break;
      case u'^': result += QStringLiteral("^^"); break;
      default: result += ch;
    }
  }
  return result;
}

// Reverses SubstituteCodes. Units 1 to 3 come back only when whole is set and the string is just
// the code; inside longer text those codes are dropped. Unknown codes keep the caret and the
// character after it, strings shorter than 2 return unchanged, and a trailing caret is kept.
QString TranslateCodes(const QString& string, bool whole) {
  if (string.size() < 2) return string;
  if (whole && string.size() == 2 && string[0] == u'^') {
    switch (string[1].unicode()) {
      case u'g': return QString(QChar(1));
      case u'c': return QString(QChar(2));
      case u'd': return QString(QChar(3));
      default: break;
    }
  }
  QString result;
  result.reserve(string.size());
  for (qsizetype i = 0; i < string.size(); ++i) {
    const QChar ch = string[i];
    if (ch != u'^' || i + 1 >= string.size()) {
      result += ch;
      continue;
    }
    const char16_t code = string[i + 1].unicode();
    char16_t unit = 0;
    switch (code) {
      case u't': unit = 9; break;
      case u'p': unit = 10; break;
      case u'm': unit = 11; break;
      case u'n': unit = 12; break;
      case u'l': unit = 0x2028; break;
      case u'-': unit = 0x00AD; break;
      case u'^': unit = u'^'; break;
      case u'c':
      case u'd':
      case u'g':
        ++i;  // only a string that is the code alone finds the object
        continue;
      default:
        result += ch;  // kept as it stands
        continue;
    }
    result += QChar(unit);
    ++i;
  }
  return result;
}
