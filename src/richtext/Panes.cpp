/*
 * Keeps a document's two pane slots. SetupPane fills the next slot through InitPane, and FreePane
 * empties a slot by moving the later pane down. CurrentPane hands out the current pane, falling
 * back to one shared static pane when no pane can be set up. Shown cps come from a walk over knot
 * marks: VisibleCpCore steps past marks the pane does not stop at, and PaneFirstLineCp also stops
 * at a table's begin mark. Display-option helpers switch contentsKind and contentsFlags[0], then
 * empty the paragraph cache through OverridePaneContents.
 */
#include "richtext/Panes.h"

#include <QRectF>
#include <algorithm>
#include <new>

#include "richtext/CorvaneHost.h"
#include "richtext/Knots.h"
#include "support/DynamicArrays.h"

namespace {

// DraftWidth takes this off both sides, divided by the zoom: at zoom 2 the column loses 2 × 12 / 2
// = 12 points in all.
constexpr float kPaneMargin = 12.0f;
constexpr uint32_t kDisplayLineRoom = 50;

// Set only by SetDisplayLineCacheFailure; while true, InitPane makes no cache and fails.
bool g_failDisplayLineCache = false;

// The cache is freed before the placement new resets every field, which would otherwise drop the
// only pointer to it.
void ClearPane(Pane* pane) {
  FreeDynamicArray(pane->displayLines);
  new (pane) Pane;
}

bool InitPane(CorvaneDoc* doc, Pane* pane, QObject* view, int32_t contentsKind, uint32_t chapterIndex) {
  ClearPane(pane);
  pane->view = view;
  pane->zoom = 1.0f;
  pane->contentsKind = contentsKind;
  // Only kinds above 1 keep a chapter; kinds 0 and 1 get kNoCpValue.
  pane->chapterIndex = contentsKind > 1 ? chapterIndex : kNoCpValue;
  DocRange range;
  GetPaneRange(doc, pane, &range);
  pane->firstCp = int32_t(range.first);
  pane->anchor = pane->end = pane->firstCp;
  // A locked document leaves anchor and first cp at the range's first cp; otherwise they move to
  // the first shown cp.
  if (!IsPasswordLocked(doc)) {
    pane->anchor = pane->end = int32_t(VisibleCp(doc, pane, range.first, true));
    pane->firstCp = int32_t(PaneFirstLineCp(doc, pane));
  }
  pane->displayLines =
      g_failDisplayLineCache ? nullptr : CreateDynamicCPArray(sizeof(DisplayLine), kDisplayLineRoom, range.limit, 0);
  // InitPane returns false with the pane partly set; SetupPane clears the slot.
  if (!pane->displayLines) return false;
  if (pane->anchor == pane->end) {
    SetInsertionPropsFromText(doc, pane);
    OverridePaneContents(pane, 0);
  }
  pane->margin = kPaneMargin;
  return true;
}

// One step over a mark at cp that the pane does not stop at; the cp after
// (or before) it.
uint32_t StepOverMark(CorvaneDoc* doc, Pane* pane, uint32_t cp, bool forward, const KnotEntry& entry) {
  // These knots are skipped whole: a forward step over a chapter at cp 10 with limit 25 lands on
  // 25, and a backward step from start 10 lands on 9.
  const bool wholeKnot =
      entry.type == kKnotChapter || entry.type == kKnotShorthand ||
      (entry.type == kKnotBookmark && (doc->kind == kHelpDocument || pane->contentsKind == 0 || pane->contentsKind > 3));
  if (wholeKnot) {
    KnotFormat knot;
    FetchKnot(doc, cp, &knot, entry.type);
    // When FetchKnot finds no knot, the walk falls back to one cp.
    if (knot.index != kNoCpValue) return forward ? knot.limit : (knot.start > 0 ? knot.start - 1 : kNoCpValue);
  }
  return forward ? cp + 1 : (cp > 0 ? cp - 1 : kNoCpValue);
}

bool StopsAtMark(const KnotEntry& entry) {
  return entry.type == kKnotCheckbox || entry.type == kKnotDivider || entry.type == kKnotPicture ||
         entry.type == kKnotVariable;
}

// VisibleCp's walk; with `stopAtTables` it also stops at a table's begin
// mark, where the table's first row line starts.
uint32_t VisibleCpCore(CorvaneDoc* doc, Pane* pane, uint32_t cp, bool forward, bool stopAtTables) {
  // Full access (contentsFlags[0]) shows every cp, so cp comes back unchanged.
  if (!doc || !pane || pane->contentsFlags[0]) return cp;
  DocRange range;
  GetPaneRange(doc, pane, &range);
  // For a range 5 to 20, last is 19; an empty range gives its first cp.
  const uint32_t last = range.limit > range.first ? range.limit - 1 : range.first;
  uint32_t at = cp;
  // Each step moves at least one cp, so the walk ends within the range.
  for (uint32_t steps = 0; steps <= doc->cpLimit; ++steps) {
    // A backward walk that runs off the start turns into a forward search from range.first, so it
    // still answers a shown cp.
    if (at == kNoCpValue || at < range.first) {
      if (!forward) return VisibleCp(doc, pane, range.first, true);
      at = range.first;
    }
    // At or past last, last is answered even when a mark lies there.
    if (at >= last) return last;
    KnotEntry entry;
    if (!KnotEntryAtCp(doc, at, &entry)) return at;
    // Under contentsFlags[1], the walk stops at any single or begin mark and steps one cp past any
    // other mark, never a whole knot.
    if (pane->contentsFlags[1]) {
      if (entry.role == kKinkSingle || entry.role == kKinkBegin) return at;
      at = forward ? at + 1 : (at > 0 ? at - 1 : kNoCpValue);
      continue;
    }
    if (StopsAtMark(entry) || (stopAtTables && entry.type == kKnotTable && entry.role == kKinkBegin)) return at;
    at = StepOverMark(doc, pane, at, forward, entry);
  }
  return last;
}

}  // namespace

Pane* PaneAtIndex(CorvaneDoc* doc, uint32_t index) {
  if (!doc || index > 1) return nullptr;
  return &doc->panes[index];
}

uint32_t PaneCountForDoc(CorvaneDoc* doc) { return doc ? doc->paneCount : 0; }

int32_t PaneIndexForView(CorvaneDoc* doc, const QObject* view) {
  if (!doc || !view) return -1;
  // The min keeps the loop inside the two-slot array.
  for (uint32_t i = std::min<uint32_t>(doc->paneCount, 2); i-- > 0;)
    if (doc->panes[i].view == view) return int32_t(i);
  return -1;
}

bool SetupPane(CorvaneDoc* doc, QObject* view, int32_t contentsKind, uint32_t chapterIndex) {
  if (!doc || doc->paneCount >= 2) return false;
  const uint32_t savedCurrent = doc->currentPane;
  const uint32_t slot = doc->paneCount;
  // The slot is made current and counted before InitPane runs; on failure both are put back.
  doc->currentPane = slot;
  ++doc->paneCount;
  if (!InitPane(doc, &doc->panes[slot], view, contentsKind, chapterIndex)) {
    ClearPane(&doc->panes[slot]);
    doc->paneCount = slot;
    doc->currentPane = savedCurrent;
    return false;
  }
  return true;
}

Pane* CurrentPane(CorvaneDoc* doc) {
  if (!doc) return nullptr;
  if (doc->overridePane) return doc->overridePane;
  if (doc->paneCount == 0 && !SetupPane(doc, nullptr, 1, kNoCpValue)) {
    // Callers never get null for a document: one shared pane, made afresh
    // for each, serves when no pane can be set up.
    static Pane failSafe;
    // InitPane fails before setting the margin, so it is set here for DraftWidth.
    if (!InitPane(doc, &failSafe, nullptr, 1, kNoCpValue)) failSafe.margin = kPaneMargin;
    return &failSafe;
  }
  // After slot 0 of two is freed while slot 1 was current, the index 1 is past the count and falls
  // back to 0.
  if (doc->currentPane >= doc->paneCount) doc->currentPane = 0;
  return &doc->panes[doc->currentPane];
}

bool EnsurePaneExists(CorvaneDoc* doc) {
  if (!doc) return false;
  return doc->paneCount > 0 || SetupPane(doc, nullptr, 1, kNoCpValue);
}

void FreePane(CorvaneDoc* doc, uint32_t index) {
  if (!doc || index >= doc->paneCount || index > 1) return;
  ClearPane(&doc->panes[index]);
  const bool wasLast = index + 1 == doc->paneCount;
  --doc->paneCount;
  if (wasLast) {
    // Freeing slot 1 of two while it is current leaves slot 0 current.
    if (doc->currentPane > 0) --doc->currentPane;
  } else {
    doc->panes[index] = doc->panes[index + 1];
    new (&doc->panes[index + 1]) Pane;  // the cache now belongs to the moved pane
  }
}

void FreeAllPanes(CorvaneDoc* doc) {
  if (!doc) return;
  // Freeing from the last slot down means no pane is ever moved.
  for (uint32_t i = doc->paneCount; i > 0; --i) FreePane(doc, i - 1);
  // Unused slots are cleared too.
  for (Pane& pane : doc->panes) ClearPane(&pane);
  doc->paneCount = 0;
  doc->overridePane = nullptr;
  doc->currentPane = 0;
}

void OverridePaneContents(Pane* pane, int32_t) {
  if (!pane) return;
  pane->paraCacheFirst = -1;
  pane->paraCacheLimit = -1;
}

void SetDummyPane(Pane* pane, bool fullAccess) {
  if (!pane) return;
  // The pane may have been set up: its cache goes with the old contents.
  ClearPane(pane);
  // Kind 4 is above 3, so the walk skips bookmarks whole; with full access no cp is skipped at
  // all.
  pane->contentsKind = 4;
  pane->contentsFlags[0] = fullAccess ? 1 : 0;
  pane->objectSelection = kNoCpValue;
}

void SetFullAccessDisplayOptions(Pane* pane, PaneDisplayOptions* saved) {
  if (!pane) return;
  if (saved) *saved = PaneDisplayOptions{pane->contentsKind, pane->chapterIndex, pane->contentsFlags[0]};
  OverridePaneContents(pane, 4);
  pane->contentsFlags[0] = 1;
}

void RestoreDisplayOptions(Pane* pane, const PaneDisplayOptions& saved) {
  if (!pane) return;
  pane->contentsKind = saved.contentsKind;
  pane->chapterIndex = saved.chapterIndex;
  pane->contentsFlags[0] = saved.fullAccess;
  OverridePaneContents(pane, saved.contentsKind);
}

bool SetDisplayLineCacheFailure(bool fail) {
  const bool previous = g_failDisplayLineCache;
  g_failDisplayLineCache = fail;
  return previous;
}

uint32_t VisibleCp(CorvaneDoc* doc, Pane* pane, uint32_t cp, bool forward) {
  return VisibleCpCore(doc, pane, cp, forward, false);
}

uint32_t PaneFirstLineCp(CorvaneDoc* doc, Pane* pane) {
  if (!doc || !pane) return 0;
  DocRange range;
  GetPaneRange(doc, pane, &range);
  // The answer never lies before the range's first cp.
  return std::max(range.first, VisibleCpCore(doc, pane, range.first, true, true));
}

int64_t DraftWidth(CorvaneDoc* doc, Pane* pane) {
  if (!doc) return 0;
  if (!pane) pane = CurrentPane(doc);
  if (doc->fitToWindow) {
    QRectF view;
    GetViewRect(&view, doc, pane);
    const double zoom = pane && pane->zoom > 0 ? pane->zoom : 1.0;
    const double margin = pane ? pane->margin : kPaneMargin;
    // A 600-point view with margin 12 at zoom 2 gives (600 − 12) × 12,700 = 7,467,600 measures.
    return int64_t((view.width() - 2.0 * margin / zoom) * double(kMeasurePerPoint));
  }
  // The page width in measures, less the document's left and right margins.
  return int64_t(doc->pageWidth) * kMeasurePerPoint - doc->docProps.left - doc->docProps.right;
}

uint32_t FirstVisibleCpInPara(CorvaneDoc* doc, Pane* pane, uint32_t cp) {
  if (!doc || !pane || pane->contentsFlags[0]) return cp;
  if (pane->contentsKind >= 2) return VisibleCp(doc, pane, cp, true);
  // Kinds 0 and 1 walk the marks at the paragraph start; the guard bounds the loop by the cp
  // count.
  for (uint32_t guard = 0; guard <= doc->cpLimit && cp < doc->cpLimit; ++guard) {
    KnotEntry entry;
    if (!KnotEntryAtCp(doc, cp, &entry)) return cp;
    const auto pastEnd = [&] {
      const uint32_t limit = KnotLimitCp(doc, cp);
      // A knot limit that is missing or not after cp gives cp + 1, so each step moves forward.
      return limit == kNoCpValue || limit <= cp ? cp + 1 : limit;
    };
    switch (entry.type) {
      case kKnotBookmark:
        // Kind 1 stops at a bookmark mark and starts a note just past its mark.
        if (pane->contentsKind == 1) return cp;
        cp = pastEnd();
        break;
      case kKnotChapter:
        cp = pastEnd();
        break;
      case kKnotNote:
        if (pane->contentsKind == 1) return cp + 1;
        cp = pastEnd();
        break;
      case kKnotList:
      case kKnotRow:
      case kKnotContents:
        cp += 1;
        break;
      case kKnotTable:
        // A table mark moves the walk two cps at once.
        cp += 2;
        break;
      case kKnotContentsEntry:
        return cp + 1;
      default:
        return cp;
    }
  }
  // A walk that ends beyond the text or runs out of steps is clamped to textLimit.
  return std::min(cp, doc->textLimit);
}
