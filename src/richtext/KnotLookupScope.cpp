#include "richtext/KnotLookupScope.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "richtext/CorvaneDoc.h"
#include "richtext/Knots.h"
#include "support/CSAssert.h"
#include "support/DynamicArrays.h"

namespace {

// The nesting of the knot array as position tables. Position k lies before
// entry k (position `count` after the last entry); its depth is the number
// of begin marks minus end marks among the entries before it. Walking back
// from a position to the first begin mark at depth 0 is then "the last
// earlier position of lower depth", and walking forward to the matching end
// mark "the first later position of lower depth": both are read off tables
// made once with a stack each.
struct KnotLookup {
  CorvaneDoc* doc = nullptr;
  const CSArrayCP* knots = nullptr;  // the array the tables describe
  uint32_t count = 0;
  bool built = false;
  std::vector<uint32_t> enclosing;      // per position: the last earlier position of lower depth
  std::vector<uint32_t> closing;        // per position: the first later position of lower depth
  std::vector<uint32_t> chapterEnds;    // per position: chapter end marks before it
  std::vector<uint32_t> chapterBegins;  // per position: chapter begin marks before it
  // (begin entry, middle entry) for each middle mark at depth 0 of the knot
  // whose begin mark comes last before it at a lower depth; in order.
  std::vector<std::pair<uint32_t, uint32_t>> middles;

  void build();
};

void KnotLookup::build() {
  knots = doc->knots;
  count = SizeOfDynamicCPArray(doc->knots);
  built = true;
  std::vector<int64_t> depth(size_t(count) + 1, 0);
  chapterEnds.assign(size_t(count) + 1, 0);
  chapterBegins.assign(size_t(count) + 1, 0);
  middles.clear();
  std::vector<uint32_t> middleEntries;
  for (uint32_t i = 0; i < count; ++i) {
    KnotEntry entry;
    FetchDynamicCPArrayEntry(doc->knots, i, &entry);
    const bool chapter = entry.type == kKnotChapter;
    depth[i + 1] = depth[i] + (entry.role == kKinkBegin) - (entry.role == kKinkEnd);
    chapterEnds[i + 1] = chapterEnds[i] + (chapter && entry.role == kKinkEnd);
    chapterBegins[i + 1] = chapterBegins[i] + (chapter && entry.role == kKinkBegin);
    if (entry.role == kKinkMiddle) middleEntries.push_back(i);
  }

  std::vector<uint32_t> stack;
  enclosing.assign(size_t(count) + 1, kNoCpValue);
  for (uint32_t k = 0; k <= count; ++k) {
    while (!stack.empty() && depth[stack.back()] >= depth[k]) stack.pop_back();
    if (!stack.empty()) enclosing[k] = stack.back();
    stack.push_back(k);
  }
  stack.clear();
  closing.assign(size_t(count) + 1, kNoCpValue);
  for (uint32_t k = count + 1; k-- > 0;) {
    while (!stack.empty() && depth[stack.back()] >= depth[k]) stack.pop_back();
    if (!stack.empty()) closing[k] = stack.back();
    stack.push_back(k);
  }

  // A middle mark's knot: the position before it of lower depth lies just
  // before that knot's begin mark.
  for (const uint32_t m : middleEntries)
    if (enclosing[m] != kNoCpValue) middles.emplace_back(enclosing[m], m);
  std::sort(middles.begin(), middles.end());
}

thread_local std::vector<std::unique_ptr<KnotLookup>> t_lookups;

KnotLookup* LookupFor(CorvaneDoc* doc) {
  for (const auto& lookup : t_lookups)
    if (lookup->doc == doc) return lookup.get();
  return nullptr;
}

void NoKnot(CorvaneDoc* doc, KnotFormat* format) {
  *format = KnotFormat{};
  format->doc = doc;
}

KnotEntry EntryAt(CorvaneDoc* doc, uint32_t index) {
  KnotEntry entry;
  FetchDynamicCPArrayEntry(doc->knots, index, &entry);
  return entry;
}

}  // namespace

KnotLookupScope::KnotLookupScope(CorvaneDoc* doc) {
  if (!doc || LookupFor(doc)) return;
  auto lookup = std::make_unique<KnotLookup>();
  lookup->doc = doc;
  t_lookups.push_back(std::move(lookup));
  m_doc = doc;
}

KnotLookupScope::~KnotLookupScope() {
  if (!m_doc) return;
  t_lookups.erase(std::remove_if(t_lookups.begin(), t_lookups.end(),
                                 [&](const std::unique_ptr<KnotLookup>& lookup) { return lookup->doc == m_doc; }),
                  t_lookups.end());
}

// The same answers as FetchKnot's walk, every refusal included: the walk
// back stops at the begin mark of depth 0 (refusing on a chapter's end mark
// on the way), collects the middle marks of depth 0 and goes forward to the
// matching end mark (refusing on a chapter's begin mark on the way).
bool FetchKnotFromLookup(CorvaneDoc* doc, uint32_t cp, KnotFormat* format, uint32_t typeFilter) {
  if (!doc || !format || t_lookups.empty()) return false;
  KnotLookup* lookup = LookupFor(doc);
  if (!lookup) return false;
  const uint32_t count = SizeOfDynamicCPArray(doc->knots);
  if (!lookup->built) {
    lookup->build();
  } else if (!CS_SAFE_ASSERT(lookup->knots == doc->knots && lookup->count == count)) {
    lookup->build();  // the knots were edited while the scope lived
  }
  NoKnot(doc, format);
  const uint32_t at = IndexOfCpSafe(doc->knots, cp);
  if (at == kNoCpValue || at >= count) return true;
  const uint32_t atCp = CpAtIndex(doc->knots, at);
  const KnotEntry found = EntryAt(doc, at);

  if (atCp == cp && found.role == kKinkSingle) {
    if (typeFilter && found.type != typeFilter) return true;
    SetSingleKnotFormat(cp, found, at, format);
    return true;
  }

  // An end mark exactly at cp is the knot's end and takes no part in the
  // walk back.
  const bool endAtCp = atCp == cp && found.role == kKinkEnd;
  const uint32_t top = endAtCp ? at : at + 1;
  const uint32_t beginIndex = lookup->enclosing[top];
  if (beginIndex == kNoCpValue) return true;
  if (lookup->chapterEnds[top] != lookup->chapterEnds[beginIndex + 1]) return true;
  const KnotEntry begin = EntryAt(doc, beginIndex);

  uint32_t endIndex = at;
  if (!endAtCp) {
    const uint32_t after = lookup->closing[at + 1];
    if (after == kNoCpValue) return true;
    endIndex = after - 1;
    if (lookup->chapterBegins[endIndex] != lookup->chapterBegins[at + 1]) return true;
    if (EntryAt(doc, endIndex).type != begin.type) return true;
  }

  const auto first =
      std::lower_bound(lookup->middles.begin(), lookup->middles.end(), std::pair<uint32_t, uint32_t>(beginIndex, 0));
  auto last = first;
  // At most kMaxKinks kinks: the begin, the middles and the end; counting
  // stops once there are too many.
  while (last != lookup->middles.end() && last->first == beginIndex && last->second < endIndex &&
         last - first < kMaxKinks)
    ++last;
  if (last - first + 2 > kMaxKinks) return true;
  if (typeFilter && begin.type != typeFilter) return true;

  uint32_t n = 0;
  format->kinks[n++] = CpAtIndex(doc->knots, beginIndex);
  for (auto middle = first; middle != last; ++middle) {
    if (EntryAt(doc, middle->second).type != begin.type) {
      NoKnot(doc, format);
      return true;
    }
    format->kinks[n++] = CpAtIndex(doc->knots, middle->second);
  }
  CompleteKnotFormat(cp, begin, beginIndex, CpAtIndex(doc->knots, endIndex), n, format);
  return true;
}
