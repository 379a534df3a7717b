/*
 * Find and replace for the rich-text document, driven by one global find state that holds the
 * strings, the options, the kind of find and what it seeks. Setters fill that state from strings,
 * from the selection or from a style. FindNext and FindPrevious then dispatch on the kind of find
 * to a text search (Knuth-Morris-Pratt over compare keys, with an optional wrap), a scan of knot
 * entries for objects or variables, or a walk over property runs or chapter and table marks. Every
 * success makes the match the selection through SelectFoundText. ReplaceText either replaces the
 * selection once, or loops replace-then-search over the whole text inside one undo record while
 * display is deferred.
 */
#include "richtext/FindReplace.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "richtext/Bookmarks.h"
#include "richtext/CorvaneConfig.h"
#include "richtext/CorvaneHost.h"
#include "richtext/Editing.h"
#include "richtext/Knots.h"
#include "richtext/Lists.h"
#include "richtext/LiveRanges.h"
#include "richtext/Panes.h"
#include "richtext/PropertyChanges.h"
#include "richtext/PropertyRuns.h"
#include "richtext/Selection.h"
#include "richtext/Styles.h"
#include "richtext/TextAccess.h"
#include "richtext/TextExtraction.h"
#include "richtext/Typing.h"
#include "richtext/Variables.h"
#include "support/DynamicArrays.h"
#include "support/TextUtilities.h"

namespace {

// The one shared state read by every find, find-next and replace call; a setter (SetFindStrings,
// SetFindText, SetFindFormat, SetFindStyle or one of the Find* entry points) must fill it first.
struct FindState {
  uint32_t type = kFindNone;
  QString find;
  QString replacement;
  uint32_t options = 0;
  uint32_t sequence = 0;
  // For picture finds, the entry word1 a picture must carry; for bookmark-reference finds, the
  // bookmark index. kNoCpValue means any picture, and leaves a bookmark-reference search with
  // nothing to match.
  uint32_t knotIndex = kNoCpValue;
  // Reset to zero at the start of every ReplaceText call, then set to 1 for a single replace or to
  // the loop count for replace-all.
  uint32_t replaceCount = 0;
  // Formatting and style finds: the record sought (its style field alone
  // for a style), and the style's type, builtin id and name.
  Properties props;
  uint32_t styleType = kNoProperties;
  uint32_t styleId = kNotBuiltinStyle;
  QString styleName;
};
FindState g_find;

// Keeps the first 255 units, never half a surrogate pair.
QString Cut(const QString& string) {
  // Strings at or under the limit come back unchanged.
  if (string.size() <= kMaxFindUnits) return string;
  return string.left(WholePairCount(string, kMaxFindUnits));
}

// A key for comparing: knot marks of the document match nothing.
constexpr uint32_t kMarkKey = 0x10000;

// Example: with smart quotes on, U+2019 and the ASCII apostrophe both give the key for the
// apostrophe, so "don't" matches "don’t". Case folding runs first, so the quote test sees the
// folded unit. Every result stays below 0x10000.
uint32_t KeyFor(char16_t unit, uint32_t options) {
  if (options & kFindIgnoreCase) unit = QChar(unit).toLower().unicode();
  if (g_corvaneConfig.smartQuotes) {
    if (unit == u'\'' || unit == 0x2018 || unit == 0x2019) return u'\'';
    if (unit == u'"' || unit == 0x201C || unit == 0x201D) return u'"';
  }
  return unit;
}

Pane* PaneOf(CorvaneDoc* doc) { return CurrentPane(doc); }

// Orders anchor and end, raises negatives to 0 and clamps both to textLimit. Example: anchor 10,
// end 4 gives first 4, limit 10.
void SelectionOf(CorvaneDoc* doc, uint32_t* first, uint32_t* limit) {
  Pane* pane = PaneOf(doc);
  const auto a = uint32_t(std::max(0, std::min(pane->anchor, pane->end)));
  const auto b = uint32_t(std::max(0, std::max(pane->anchor, pane->end)));
  *first = std::min(a, doc->textLimit);
  *limit = std::min(b, doc->textLimit);
}

// Sets the pane's anchor and end directly without showing anything, and clears any object
// selection so only the text range stays selected.
void Select(CorvaneDoc* doc, const DocRange& range) {
  Pane* pane = PaneOf(doc);
  pane->anchor = int32_t(range.first);
  pane->end = int32_t(range.limit);
  pane->objectSelection = kNoCpValue;
}

// The found range becomes the selection; interactive finds show it, silent
// ones report it.
void SelectFoundText(CorvaneDoc* doc, const DocRange& range, bool flash, bool silent) {
  Select(doc, range);
  const bool shown = doc->hostWindow || PaneOf(doc)->view;
  // Without flash and without silent, the range is only selected and nothing is shown or reported.
  if (flash && !silent) {
    if (doc->kind == kHelpDocument) {
      ShowFindRangeInHelp(range);
    } else if (shown) {
      // A match inside a link selects the link.
      KnotFormat link;
      FetchKnot(doc, range.first, &link, kKnotLink);
      // Only a match strictly inside the link (starting after its start and ending before its
      // limit) widens to the link; a match touching either edge selects just itself.
      if (link.index != kNoCpValue && link.start < range.first && range.limit < link.limit)
        SelectCps(doc, link.start, link.limit, true);
      else
        SelectCps(doc, range.first, range.limit, true);
      FlashSelection(PaneOf(doc));
    }
  } else if (silent) {
    ReportFoundRange(doc, g_find.sequence);
  }
}

void NotFound(bool silent) {
  // Silent finds never beep; interactive ones beep only when the config asks for it.
  if (!silent && g_corvaneConfig.beepOnFindFailure) Beep();
}

// Letters and digits make words; knot marks count as letters.
bool IsWordUnit(char16_t unit) {
  return unit == kKnotMark0 || unit == kKnotMark1 || QChar(unit).isLetterOrNumber() || QChar(unit).isMark();
}

// A match begins at a word's start and ends at its end.
bool IsWholeWord(CorvaneDoc* doc, const DocRange& match) {
  if (match.limit <= match.first) return false;
  // A match starts a word at the text's start, after a non-word unit, or when its own first unit
  // is not a word unit. Example: "cat" inside "scat" fails, since 's' and 'c' are both word units.
  const bool startsWord = match.first == 0 || !IsWordUnit(CharacterAtCp(doc, match.first - 1)) ||
                          !IsWordUnit(CharacterAtCp(doc, match.first));
  // The same test mirrored at the end: at or past cpLimit, before a non-word unit, or when the
  // match's last unit is not a word unit.
  const bool endsWord = match.limit >= doc->cpLimit || !IsWordUnit(CharacterAtCp(doc, match.limit)) ||
                        !IsWordUnit(CharacterAtCp(doc, match.limit - 1));
  return startsWord && endsWord;
}

// Searching skips notes and chapter headings.
bool MaySearchAtCp(CorvaneDoc* doc, uint32_t cp) {
  // Any cp inside a note knot or a chapter knot is skipped by object, variable and checkbox
  // searches.
  if (CpIsWithinKnot(doc, cp, kKnotNote, nullptr)) return false;
  KnotFormat chapter;
  FetchKnot(doc, cp, &chapter, kKnotChapter);
  return chapter.index == kNoCpValue;
}

// A paragraph shows a checkbox through its own settings or its list level's
// marker.
bool ParagraphShowsCheckbox(CorvaneDoc* doc, uint32_t cp) {
  ParaProps props;
  FetchParaProps(doc, nullptr, cp, nullptr, &props);
  if (props.check) return true;
  // A paragraph style out of range, or one that is not a list style, ends the test before the list
  // is fetched.
  if (props.style >= StyleCount(doc) || !IsListStyleId(StyleEntryAt(doc, props.style).builtinId)) return false;
  KnotFormat list;
  ListProps listProps;
  if (!FetchList(doc, nullptr, cp, &list, &listProps)) return false;
  // The level is clamped to 1..kListLevels so that mark[level - 1] stays inside the array.
  const uint32_t level = std::clamp(ListLevelOfParagraph(doc, props), 1u, kListLevels);
  return listProps.mark[level - 1].type == kMarkerCheck;
}

// The cps of the objects sought within the pane, ascending.
std::vector<uint32_t> ObjectCps(CorvaneDoc* doc, uint32_t type, const DocRange& pane) {
  // Any find type other than picture or checkbox maps to the divider knot.
  const uint32_t knotType = type == kFindPicture ? kKnotPicture : type == kFindCheckbox ? kKnotCheckbox : kKnotDivider;
  std::vector<uint32_t> cps;
  const uint32_t count = SizeOfDynamicCPArray(doc->knots);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t cp = CpAtIndex(doc->knots, i);
    if (cp < pane.first || cp >= pane.limit) continue;
    KnotEntry entry;
    FetchDynamicCPArrayEntry(doc->knots, i, &entry);
    if (entry.type != knotType) continue;
    // A picture find bound to one picture keeps only entries whose word1 equals knotIndex.
    if (type == kFindPicture && g_find.knotIndex != kNoCpValue && entry.word1 != g_find.knotIndex) continue;
    if (MaySearchAtCp(doc, cp)) cps.push_back(cp);
  }
  // Checkbox finds also collect the first visible cp of each paragraph that shows a checkbox.
  // Because these interleave with knot checkboxes and may fall on the same cp, the list is sorted
  // and deduplicated.
  if (type == kFindCheckbox && !doc->replaceTextFlag) {
    // last excludes the pane's final mark; for an empty pane it equals first, so the paragraph
    // walk does not run.
    const uint32_t last = pane.limit > pane.first ? pane.limit - 1 : pane.first;
    for (uint32_t cp = pane.first; cp < last;) {
      DocRange paragraph;
      FetchParaProps(doc, nullptr, cp, &paragraph, nullptr);
      const uint32_t first = FirstVisibleCpInPara(doc, PaneOf(doc), std::max(paragraph.first, cp));
      if (first < last && MaySearchAtCp(doc, first) && ParagraphShowsCheckbox(doc, first)) cps.push_back(first);
      // Stops the walk when a paragraph's limit does not move past cp, so the loop always ends.
      if (paragraph.limit <= cp) break;
      cp = paragraph.limit;
    }
    std::sort(cps.begin(), cps.end());
    cps.erase(std::unique(cps.begin(), cps.end()), cps.end());
  }
  return cps;
}

// The next object forward from the selection's end (backward from its
// start), wrapping from the pane's other end when asked.
bool FindKnot(CorvaneDoc* doc, uint32_t type, bool forward, DocRange* found) {
  uint32_t first, limit;
  SelectionOf(doc, &first, &limit);
  DocRange pane;
  GetPaneRange(doc, PaneOf(doc), &pane);
  const std::vector<uint32_t> cps = ObjectCps(doc, type, pane);
  const bool wrap = g_find.options & kFindWrap;
  // Each object is a one-unit range at its cp.
  const auto take = [&](uint32_t cp) {
    *found = DocRange{doc, cp, cp + 1};
    return true;
  };
  if (forward) {
    // Forward takes the first object at or after the selection's limit. Example: objects {5, 12,
    // 20} with object 12 selected (12..13) give limit 13, so 20 is found.
    const auto next = std::lower_bound(cps.begin(), cps.end(), limit);
    if (next != cps.end()) return take(*next);
    // The wrap takes the first object only when it lies before the limit, so it never returns what
    // the forward scan already passed over.
    if (wrap && !cps.empty() && cps.front() < limit) return take(cps.front());
  } else {
    // Backward takes the last object before the selection's start. Example: objects {5, 12, 20}
    // with first 12 give 5.
    const auto next = std::lower_bound(cps.begin(), cps.end(), first);
    if (next != cps.begin()) return take(*(next - 1));
    if (wrap && !cps.empty() && cps.back() >= first) return take(cps.back());
  }
  return false;
}

// Reports failure through NotFound, and on success always flashes the object unless the find is
// silent.
bool FindObject(CorvaneDoc* doc, uint32_t type, bool forward, bool silent) {
  DocRange found;
  if (!FindKnot(doc, type, forward, &found)) {
    NotFound(silent);
    return false;
  }
  SelectFoundText(doc, found, true, silent);
  return true;
}

}  // namespace

void SetFindStrings(const QString& find, const QString& replacement) {
  // Codes are translated before cutting, so the length limit applies to the translated units.
  g_find.find = Cut(TranslateCodes(find, true));
  g_find.replacement = Cut(TranslateCodes(replacement, false));
  const QString& f = g_find.find;
  if (f.isEmpty()) {
    g_find.type = kFindNone;
  } else if (f.size() == 1 && f[0].unicode() >= 1 && f[0].unicode() <= 3) {
    const uint32_t types[] = {kFindPicture, kFindCheckbox, kFindDivider};
    g_find.type = types[f[0].unicode() - 1];
  } else {
    g_find.type = kFindText;
  }
  // Any picture or bookmark binding from an earlier find is dropped.
  g_find.knotIndex = kNoCpValue;
}

uint32_t FindOptions() { return g_find.options; }
// kFindFromStart is never stored; FindNext and ReplaceText add it per call.
void SetFindOptions(uint32_t options) { g_find.options = options & ~kFindFromStart; }
void SetFindSequence(uint32_t sequence) { g_find.sequence = sequence; }
uint32_t FindType() { return g_find.type; }
// Returns an empty string when there is no find, else the stored string with codes substituted
// back.
QString FindString() { return g_find.type == kFindNone ? QString() : SubstituteCodes(g_find.find); }
QString ReplacementString() { return SubstituteCodes(g_find.replacement); }
bool FindingText() { return g_find.type == kFindText; }
bool MayFindNext() { return g_find.type != kFindNone; }

// Object and broken-link finds can go backward. A text find can only when its string holds no
// paragraph break. Format, style and bookmark-reference finds cannot go backward.
bool MayFindPrevious() {
  switch (g_find.type) {
    case kFindBrokenLinks:
    case kFindCheckbox:
    case kFindDivider:
    case kFindPicture:
      return true;
    case kFindText:
      return std::none_of(g_find.find.begin(), g_find.find.end(), [](QChar c) { return IsParaBreak(c.unicode()); });
    default:
      return false;
  }
}

void WipeFindState() {
  // Bookmark-reference finds, and picture finds bound to one picture, revert to no find; every
  // other find keeps its type but loses its knot binding.
  if (g_find.type == kFindBookmarkRefs || (g_find.type == kFindPicture && g_find.knotIndex != kNoCpValue))
    g_find.type = kFindNone;
  g_find.knotIndex = kNoCpValue;
}

uint32_t ReplaceCount() { return g_find.replaceCount; }

// Returns the first match in scan when forward, or the last match when backward. It rejects a null
// doc, an empty string, a single object code, and a scan shorter than the string.
bool FindTextInRange(CorvaneDoc* doc, const QString& string, uint32_t options, const DocRange& scan, bool forward,
                     DocRange* found) {
  const auto m = uint32_t(string.size());
  if (!doc || m == 0) return false;
  if (m == 1 && string[0].unicode() >= 1 && string[0].unicode() <= 3) return false;
  const uint32_t first = scan.first;
  // The scan never reaches past textLimit, whatever limit the caller passes.
  const uint32_t limit = std::min(scan.limit, doc->textLimit);
  if (limit < first || limit - first < m) return false;

  // Knuth-Morris-Pratt over the compare keys: linear whatever the pattern.
  std::vector<uint32_t> pattern(m);
  for (uint32_t i = 0; i < m; ++i) pattern[i] = KeyFor(string[i].unicode(), options);
  // fail[i] is the length of the longest proper prefix of pattern[0..i] that is also its suffix.
  // Example: "abab" gives {0, 0, 1, 2}.
  std::vector<uint32_t> fail(m, 0);
  for (uint32_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = fail[k - 1];
    if (pattern[i] == pattern[k]) ++k;
    fail[i] = k;
  }
  bool any = false;
  uint32_t matched = 0;
  uint32_t cp = first;
  // The text is read piece by piece: DocumentTextPtr gives a pointer at cp and the limit of its
  // piece.
  while (cp < limit) {
    uint32_t pieceLimit = 0;
    const char16_t* units = DocumentTextPtr(doc, cp, &pieceLimit);
    // end is at least cp + 1, so each pass moves forward even when the piece limit does not pass
    // cp.
    const uint32_t end = std::min(limit, std::max(pieceLimit, cp + 1));
    for (; cp < end; ++cp) {
      const char16_t unit = *units++;
      // Knot marks get kMarkKey, which no pattern key can equal, so a match never spans a mark and
      // the partial match falls back to zero.
      const uint32_t key = unit == kKnotMark0 || unit == kKnotMark1 ? kMarkKey : KeyFor(unit, options);
      while (matched > 0 && key != pattern[matched]) matched = fail[matched - 1];
      if (key == pattern[matched]) ++matched;
      if (matched < m) continue;
      // cp is the match's last unit, so the match covers the m units ending at cp + 1.
      const DocRange match{doc, cp + 1 - m, cp + 1};
      // Falling back through the failure table lets matches overlap. Example: "aa" in "aaa"
      // matches at 0..2 and 1..3, and a backward search keeps the latter.
      matched = fail[m - 1];
      // A match rejected as not a whole word does not stop the scan.
      if ((options & kFindWholeWords) && !IsWholeWord(doc, match)) continue;
      *found = match;
      any = true;
      if (forward) return true;
    }
  }
  // Backward searches overwrite found with each match, so it ends as the last one.
  return any;
}

namespace {

// While a help document is scanned its panes are not confined to their
// chapter: the search covers every topic, and the help window shows a match
// in another topic by going there.
class HelpSearchScope {
 public:
  // Only help documents are changed; for any other document the guard does nothing.
  explicit HelpSearchScope(CorvaneDoc* doc)
      : m_doc(doc->kind == kHelpDocument ? doc : nullptr), m_saved(doc->ignoreChapterConfinement) {
    if (m_doc) m_doc->ignoreChapterConfinement = 1;
  }
  // Restores the saved flag on every way out of the enclosing scope.
  ~HelpSearchScope() {
    if (m_doc) m_doc->ignoreChapterConfinement = m_saved;
  }
  HelpSearchScope(const HelpSearchScope&) = delete;
  HelpSearchScope& operator=(const HelpSearchScope&) = delete;

 private:
  CorvaneDoc* m_doc;
  uint8_t m_saved;
};

// The forward search from the selection's end (the pane's start with
// kFindFromStart), wrapping when asked.
bool SearchForward(CorvaneDoc* doc, const QString& string, uint32_t options, DocRange* found) {
  const HelpSearchScope scope(doc);
  DocRange scan;
  GetScanRange(doc, 0, false, &scan);
  if (options & kFindFromStart) GetPaneRange(doc, PaneOf(doc), &scan);
  // Whatever range was chosen, the scan is clamped to textLimit.
  scan.limit = std::min(scan.limit, doc->textLimit);
  if (FindTextInRange(doc, string, options, scan, true, found)) return true;
  if (!(options & kFindWrap)) return false;
  DocRange pane;
  GetPaneRange(doc, PaneOf(doc), &pane);
  // Again from the pane's start, up to where the first scan began.
  const DocRange again{doc, pane.first, std::min<uint32_t>(scan.first + uint32_t(string.size()) - 1, scan.limit)};
  return FindTextInRange(doc, string, options, again, true, found);
}

}  // namespace

namespace {

// Whether a run's record is what a formatting or style find seeks.
bool RecordMatches(const Properties* record, uint32_t type, bool styleOnly) {
  // A null record or one of another type never matches.
  if (!record || record->type != type) return false;
  const Properties& sought = g_find.props;
  if (type == kCharProperties) {
    if (styleOnly) return record->body.charProps.style == sought.body.charProps.style;
    CharProps a = record->body.charProps, b = sought.body.charProps;
    // keylessSwitch6 is zeroed in both copies, so that field alone never decides a character
    // match.
    a.keylessSwitch6 = b.keylessSwitch6 = 0;
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
  if (styleOnly) return record->body.para.style == sought.body.para.style;
  return std::memcmp(&record->body.para, &sought.body.para, sizeof(ParaProps)) == 0;
}

// The first stretch of matching runs in first..limit, extended over the
// matching runs after it.
bool FindRunsInRange(CorvaneDoc* doc, uint32_t type, bool styleOnly, uint32_t first, uint32_t limit, DocRange* found) {
  CSArrayCP* runs = type == kCharProperties ? doc->charRuns : doc->paraRuns;
  const uint32_t count = SizeOfDynamicCPArray(runs);
  if (!count || first >= limit) return false;
  uint32_t i = 0;
  RunIndexForCp(runs, first, &i);
  for (; i < count; ++i) {
    const uint32_t start = std::max(CpAtIndex(runs, i), first);
    if (start >= limit) break;
    uint32_t index = kNoPropertyIndex;
    FetchDynamicCPArrayEntry(runs, i, &index);
    if (!RecordMatches(PropertiesAtIndex(doc, index), type, styleOnly)) continue;
    // The last run ends at cpLimit; the end is then clamped to limit.
    uint32_t end = i + 1 < count ? CpAtIndex(runs, i + 1) : doc->cpLimit;
    for (uint32_t j = i + 1; j < count; ++j) {
      FetchDynamicCPArrayEntry(runs, j, &index);
      if (!RecordMatches(PropertiesAtIndex(doc, index), type, styleOnly)) break;
      end = j + 1 < count ? CpAtIndex(runs, j + 1) : doc->cpLimit;
    }
    *found = DocRange{doc, start, std::min(end, limit)};
    // Paragraph finds widen to whole paragraphs, so the range may grow past first or limit.
    if (type == kParaProperties) ExpandDocRange(found, kExpandParagraphs);
    return true;
  }
  return false;
}

// The formatting search from the selection's end (the pane's start), with
// wrap once more from the pane's start up to where it began.
bool FindProperties(CorvaneDoc* doc, uint32_t type, bool styleOnly, bool fromStart, bool silent) {
  DocRange pane;
  GetPaneRange(doc, PaneOf(doc), &pane);
  // last excludes the pane's final mark, so runs there are never found.
  const uint32_t last = pane.limit > pane.first ? pane.limit - 1 : pane.first;  // less the final mark
  uint32_t first, limit;
  SelectionOf(doc, &first, &limit);
  // Searching starts at the visible cp of the selection's end, capped at last.
  const uint32_t start = fromStart ? pane.first : std::min(VisibleCp(doc, PaneOf(doc), limit, true), last);
  DocRange found;
  bool ok = FindRunsInRange(doc, type, styleOnly, start, last, &found);
  // The wrap covers pane.first..start and runs only when start is past the pane's start.
  if (!ok && (g_find.options & kFindWrap) && start > pane.first)
    ok = FindRunsInRange(doc, type, styleOnly, pane.first, start, &found);
  if (!ok) {
    NotFound(silent);
    return false;
  }
  SelectFoundText(doc, found, true, silent);
  return true;
}

// The style sought, looked up again: by builtin id, else by name.
uint32_t CurrentStyleIndex(CorvaneDoc* doc) {
  // Id 0 gives index 0 directly. Other builtin ids resolve through StyleIndexForStyleId and custom
  // styles by name, so the index is looked up in this document at every search.
  if (g_find.styleId != kNotBuiltinStyle) {
    if (g_find.styleId == 0) return 0;
    return StyleIndexForStyleId(doc, g_find.styleId, false, false);
  }
  return StyleIndexForName(doc, g_find.styleName);
}

// A knot (its begin entry's record of the type) whose style is the index;
// the walk starts after `from` and wraps once.
bool FindKnotWithStyle(CorvaneDoc* doc, uint32_t knotType, uint32_t type, uint32_t style, uint32_t from,
                       DocRange* found) {
  CSArrayCP* marks = knotType == kKnotChapter ? doc->chapterMarks : doc->tableMarks;
  const uint32_t count = SizeOfDynamicCPArray(marks);
  for (uint32_t pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t cp = CpAtIndex(marks, i);
      // Pass 0 takes marks at or after from and pass 1 those before it, which makes one wrap.
      // Example: from 50 and marks {10, 60} try 60 first, then 10.
      if ((pass == 0) != (cp >= from)) continue;
      KnotEntry entry;
      if (!KnotEntryAtCp(doc, cp, &entry) || entry.type != knotType) continue;
      const Properties* record = PropertiesAtIndex(doc, entry.props);
      if (!record || record->type != type) continue;
      const uint16_t recordStyle = type == kChapterProperties ? record->body.chapter.style : record->body.table.style;
      if (recordStyle != style) continue;
      uint32_t limit = KnotLimitCp(doc, cp);
      // A chapter runs to the next chapter mark, or to textLimit for the last one, instead of to
      // its knot's limit.
      if (knotType == kKnotChapter) limit = i + 1 < count ? CpAtIndex(marks, i + 1) : doc->textLimit;
      // A knot whose limit cannot be found is skipped.
      if (limit == kNoCpValue) continue;
      *found = DocRange{doc, cp, limit};
      return true;
    }
  }
  return false;
}

// Character and paragraph styles reset g_find.props to base properties holding only the style,
// then search the runs by style alone. Chapter and table styles search the marks from past the
// chapter or table holding the selection's end.
bool FindStyle(CorvaneDoc* doc, bool fromStart, bool silent) {
  const uint32_t style = CurrentStyleIndex(doc);
  // A style that can no longer be found, or an index past the style list, counts as not found.
  if (style == kNoPropertyIndex || style >= StyleCount(doc)) {
    NotFound(silent);
    return false;
  }
  const uint32_t type = g_find.styleType;
  if (type == kCharProperties || type == kParaProperties) {
    SetBaseProperties(type, &g_find.props);
    if (type == kCharProperties)
      g_find.props.body.charProps.style = uint16_t(style);
    else
      g_find.props.body.para.style = uint16_t(style);
    return FindProperties(doc, type, true, fromStart, silent);
  }
  uint32_t first, limit;
  SelectionOf(doc, &first, &limit);
  DocRange found;
  bool ok = false;
  if (type == kChapterProperties) {
    DocRange chapter;
    FetchChapterProps(doc, limit, &chapter, nullptr);
    ok = FindKnotWithStyle(doc, kKnotChapter, type, style, fromStart ? 0 : chapter.limit, &found);
  } else if (type == kTableProperties) {
    KnotFormat table;
    FetchKnot(doc, limit, &table, kKnotTable);
    // Outside any table, the search starts at the selection's end.
    const uint32_t from = fromStart ? 0 : table.index != kNoCpValue ? table.limit : limit;
    ok = FindKnotWithStyle(doc, kKnotTable, type, style, from, &found);
  }
  if (!ok) {
    NotFound(silent);
    return false;
  }
  SelectFoundText(doc, found, true, silent);
  return true;
}

bool IsReferenceKind(uint32_t kind) {
  switch (kind) {
    case kVariableBookmarkRef:
    case kVariableEndRef:
    case kVariableLink:
    case kVariableBookmarkPage:
    case kVariableBookmarkRefPage:
    case kVariableLinkPage:
      return true;
    default:
      return false;
  }
}

// The next variable (forward from the selection's end, backward from its
// start) that the test accepts, wrapping once.
template <typename Accept>
bool FindVariable(CorvaneDoc* doc, bool forward, bool fromStart, Accept accept, DocRange* found) {
  uint32_t first, limit;
  SelectionOf(doc, &first, &limit);
  // From the start, forward gives the first variable and backward the last.
  if (fromStart) first = limit = forward ? 0 : doc->cpLimit;
  std::vector<uint32_t> cps;
  const uint32_t count = SizeOfDynamicCPArray(doc->knots);
  for (uint32_t i = 0; i < count; ++i) {
    KnotEntry entry;
    FetchDynamicCPArrayEntry(doc->knots, i, &entry);
    const uint32_t cp = CpAtIndex(doc->knots, i);
    if (entry.type == kKnotVariable && accept(entry) && MaySearchAtCp(doc, cp)) cps.push_back(cp);
  }
  if (cps.empty()) return false;
  uint32_t cp = 0;
  if (forward) {
    const auto next = std::lower_bound(cps.begin(), cps.end(), limit);
    cp = next != cps.end() ? *next : cps.front();
  } else {
    const auto next = std::lower_bound(cps.begin(), cps.end(), first);
    cp = next != cps.begin() ? *(next - 1) : cps.back();
  }
  *found = DocRange{doc, cp, cp + 1};
  return true;
}

bool FindReferences(CorvaneDoc* doc, bool fromStart, bool silent) {
  const uint32_t bookmark = g_find.knotIndex;
  DocRange found;
  const bool ok = bookmark != kNoCpValue && FindVariable(
                                                doc, true, fromStart,
                                                [&](const KnotEntry& entry) {
                                                  // Picture-number variables are skipped; any other
                                                  // variable whose guid resolves to the bookmark
                                                  // matches.
                                                  return entry.word1 != kVariablePictureNumber &&
                                                         BookmarkIndexForGuidIndex(doc, entry.word2) == bookmark;
                                                },
                                                &found);
  if (!ok) {
    NotFound(silent);
    return false;
  }
  SelectFoundText(doc, found, true, silent);
  return true;
}

bool FindBrokenReference(CorvaneDoc* doc, bool forward, bool fromStart, bool silent) {
  DocRange found;
  const bool ok = FindVariable(
      doc, forward, fromStart,
      [&](const KnotEntry& entry) {
        // A reference-kind variable is broken when its guid resolves to no bookmark.
        return IsReferenceKind(entry.word1) && BookmarkIndexForGuidIndex(doc, entry.word2) == kNoBookmark;
      },
      &found);
  if (!ok) {
    // This beep ignores beepOnFindFailure, unlike NotFound.
    if (!silent) Beep();  // whatever the find switches say
    return false;
  }
  SelectFoundText(doc, found, true, silent);
  return true;
}

}  // namespace

namespace {

// The selection's text as the find and replace fields take it: without a
// paragraph mark the selection does not hold, trimmed for whole words, cut
// to the fields' length.
QString FieldTextOfSelection(const DocRange& selection) {
  QString text;
  if (selection.doc && selection.limit > selection.first) {
    text = ExtractPlainText(selection, false);
    // The trailing paragraph mark is dropped only when the selection's last cp is not itself a
    // paragraph break.
    if (text.endsWith(QChar(kParagraphMark)) && !IsParaBreak(CharacterAtCp(selection.doc, selection.limit - 1)))
      text.chop(1);
  }
  // With whole words on, surrounding spaces are trimmed, since a pattern that starts or ends with
  // a space passes the whole-word test trivially.
  if (g_find.options & kFindWholeWords) text = text.trimmed();
  return Cut(text);
}

}  // namespace

void SetFindText(const DocRange& selection) {
  g_find.find = FieldTextOfSelection(selection);
  // An empty selection leaves no find.
  g_find.type = g_find.find.isEmpty() ? kFindNone : kFindText;
  g_find.knotIndex = kNoCpValue;
}

void SetReplaceText(const DocRange& selection) {
  g_find.replacement = FieldTextOfSelection(selection);
}

// Chooses a paragraph-format find when the selection runs exactly from its first paragraph's first
// visible cp to its last paragraph's limit; otherwise it stores a character-format find.
void SetFindFormat(CorvaneDoc* doc) {
  if (!doc) return;
  uint32_t first, limit;
  SelectionOf(doc, &first, &limit);
  DocRange paragraph;
  FetchParaProps(doc, nullptr, first, &paragraph, nullptr);
  DocRange lastParagraph = paragraph;
  if (limit > first) FetchParaProps(doc, nullptr, limit - 1, &lastParagraph, nullptr);
  const bool wholeParagraphs = limit > first && first == FirstVisibleCpInPara(doc, PaneOf(doc), paragraph.first) &&
                               limit == lastParagraph.limit;
  g_find.knotIndex = kNoCpValue;
  if (wholeParagraphs) {
    // The record is the paragraph run at the first paragraph's last cp; when there is no paragraph
    // record there, the paragraph's properties are fetched onto base properties.
    const Properties* record = PropertiesAtIndex(doc, RunIndexForCp(doc->paraRuns, paragraph.limit - 1, nullptr));
    if (record && record->type == kParaProperties) {
      g_find.props = *record;
    } else {
      SetBaseProperties(kParaProperties, &g_find.props);
      FetchParaProps(doc, nullptr, first, nullptr, &g_find.props.body.para);
    }
    g_find.type = kFindParaFormat;
    return;
  }
  // An empty selection has no run record, so character properties come from the selection itself.
  const Properties* record = limit > first ? PropertiesAtIndex(doc, RunIndexForCp(doc->charRuns, first, nullptr)) : nullptr;
  if (record && record->type == kCharProperties) {
    g_find.props = *record;
  } else {
    SetBaseProperties(kCharProperties, &g_find.props);
    FetchCharPropsFromSelection(doc, &g_find.props.body.charProps);
  }
  g_find.type = kFindCharFormat;
}

// A negative number takes the style of the paragraph at the selection's start. Numbers at or above
// kNormalStyleBase, and indices past the style list, fall back to style 0.
void SetFindStyle(CorvaneDoc* doc, int32_t styleNumber) {
  if (!doc) return;
  uint32_t style = 0;
  if (styleNumber < 0) {
    uint32_t first, limit;
    SelectionOf(doc, &first, &limit);
    ParaProps props;
    FetchParaProps(doc, nullptr, first, nullptr, &props);
    style = props.style;
  } else if (uint32_t(styleNumber) < kNormalStyleBase) {
    style = uint32_t(styleNumber);
  }
  if (style >= StyleCount(doc)) style = 0;
  const StyleEntry entry = StyleEntryAt(doc, style);
  g_find.type = kFindStyle;
  g_find.knotIndex = kNoCpValue;
  g_find.styleType = entry.type;
  // The builtin id and the name are stored instead of the index, and style 0 keeps id 0, so
  // CurrentStyleIndex can map it straight back.
  g_find.styleId = style == 0 ? 0 : entry.builtinId;
  g_find.styleName = StyleName(doc, style);
}

bool FindBookmarkRef(CorvaneDoc* doc, uint32_t bookmark) {
  // The find state is set even when doc is null, so a later FindNext repeats this search.
  g_find.type = kFindBookmarkRefs;
  g_find.knotIndex = bookmark;
  return doc && FindReferences(doc, false, false);
}

bool FindPicture(CorvaneDoc* doc, uint32_t picture) {
  g_find.type = kFindPicture;
  g_find.knotIndex = picture;
  return doc && FindObject(doc, kFindPicture, true, false);
}

bool FindBrokenLink(CorvaneDoc* doc, bool forward, bool fromStart) {
  g_find.type = kFindBrokenLinks;
  g_find.knotIndex = kNoCpValue;
  return doc && FindBrokenReference(doc, forward, fromStart, false);
}

// Redraws from the first marked cp through the last one (clamped to textLimit), empties the marks,
// then refreshes the status count whether or not there were marks.
void InvalidateFindResults(CorvaneDoc* doc) {
  if (!doc || !doc->findMarks) return;
  const uint32_t count = SizeOfDynamicCPArray(doc->findMarks);
  if (count) {
    const DocRange marked{doc, CpAtIndex(doc->findMarks, 0),
                          std::min(doc->textLimit, CpAtIndex(doc->findMarks, count - 1) + 1)};
    InvalText(&marked, false);
    ClearDynamicCPArray(doc->findMarks, doc->cpLimit);
  }
  InvalidateStatusCount(doc);
}

bool FindText(CorvaneDoc* doc, const QString& string, uint32_t options, bool select, const bool* cancelFlag,
              bool silent) {
  // The cancel flag is checked only once, before the search.
  if (!doc || (cancelFlag && *cancelFlag)) return false;
  DocRange found;
  if (!SearchForward(doc, string, options, &found)) return false;
  if (select) SelectFoundText(doc, found, !silent, silent);
  return true;
}

bool FindNext(CorvaneDoc* doc, bool fromStart, const bool* cancelFlag) {
  if (!doc) return false;
  // Passing any cancel flag, even one holding false, makes the find silent.
  const bool silent = cancelFlag != nullptr;
  // Help documents support only text finds.
  if (doc->kind == kHelpDocument && g_find.type != kFindText) return false;
  switch (g_find.type) {
    case kFindText: {
      // kFindFromStart is added or removed per call; the stored options never carry it.
      const uint32_t options = fromStart ? g_find.options | kFindFromStart : g_find.options & ~kFindFromStart;
      if (FindText(doc, g_find.find, options, true, cancelFlag, silent)) return true;
      NotFound(silent);
      return false;
    }
    case kFindCheckbox:
    case kFindDivider:
    case kFindPicture:
      // The selection collapses at the first visible cp, so an object exactly there is found,
      // since the lower bound includes it.
      if (fromStart) Select(doc, DocRange{doc, FirstVisibleCp(doc), FirstVisibleCp(doc)});
      return FindObject(doc, g_find.type, true, silent);
    case kFindCharFormat:
      return FindProperties(doc, kCharProperties, false, fromStart, silent);
    case kFindParaFormat:
      return FindProperties(doc, kParaProperties, false, fromStart, silent);
    case kFindStyle:
      return FindStyle(doc, fromStart, silent);
    case kFindBookmarkRefs:
      return FindReferences(doc, fromStart, silent);
    case kFindBrokenLinks:
      return FindBrokenReference(doc, true, fromStart, silent);
    default:
      return false;
  }
}

// Always interactive: failures may beep and matches are flashed.
bool FindPrevious(CorvaneDoc* doc) {
  if (!doc || !MayFindPrevious()) return false;
  if (doc->kind == kHelpDocument && g_find.type != kFindText) return false;
  if (g_find.type == kFindBrokenLinks) return FindBrokenReference(doc, false, false, false);
  if (g_find.type != kFindText) return FindObject(doc, g_find.type, false, false);
  DocRange found;
  bool ok = false;
  {
    const HelpSearchScope scope(doc);
    DocRange scan;
    GetBackwardScanRange(doc, false, false, &scan);
    ok = FindTextInRange(doc, g_find.find, g_find.options, scan, false, &found);
    if (!ok && (g_find.options & kFindWrap)) {
      const auto m = uint32_t(g_find.find.size());
      // The wrap runs from m - 1 units before the backward scan's limit to textLimit, so a match
      // straddling that limit is included. Example: scan.limit 50, m 4 gives 47..textLimit, and
      // the last match there is taken.
      const DocRange again{doc, scan.limit >= m ? scan.limit - m + 1 : 0, doc->textLimit};
      ok = FindTextInRange(doc, g_find.find, g_find.options, again, false, &found);
    }
  }
  if (!ok) {
    NotFound(false);
    return false;
  }
  SelectFoundText(doc, found, true, false);
  return true;
}

QString MatchReplacementCase(const QString& replacement, const QString& found) {
  // A replacement holding any capital, punctuation, symbol or paragraph break is kept as typed.
  for (QChar c : replacement)
    if (c.isUpper() || c.isPunct() || c.isSymbol() || IsParaBreak(c.unicode())) return replacement;
  bool firstIsCapital = false, laterCapital = false, anySmall = false, anyCapital = false, seenLetter = false;
  for (QChar c : found) {
    if (!c.isLetter()) continue;
    if (!seenLetter) {
      firstIsCapital = c.isUpper();
      seenLetter = true;
    } else if (c.isUpper()) {
      laterCapital = true;
    }
    anyCapital = anyCapital || c.isUpper();
    anySmall = anySmall || c.isLower();
  }
  // Examples with replacement "cat": found "dog" gives "cat", "DOG" gives "CAT", "dOg" gives "CAT"
  // (small first, capital later) and "Dog" gives "Cat".
  if (!anyCapital) return replacement;
  if (!anySmall || (!firstIsCapital && laterCapital)) return replacement.toUpper();
  QString title = replacement;
  for (qsizetype i = 0; i < title.size(); ++i) {
    if (title[i].isLetter()) {
      title[i] = title[i].toUpper();
      break;
    }
  }
  return title;
}

namespace {

// Replaces the selection; false when the edit fails.
bool ReplaceSelection(CorvaneDoc* doc) {
  // Replaces the selected range with the stored replacement, matching its case to the found text
  // when ignore-case is on. The result is cut again after the case change.
  uint32_t first, limit;
  SelectionOf(doc, &first, &limit);
  QString replacement = g_find.replacement;
  if (g_find.options & kFindIgnoreCase)
    replacement = MatchReplacementCase(replacement, RawTextString(doc, first, limit));
  replacement = Cut(replacement);
  const DocRange dest{doc, first, limit};
  // The replacement takes the found text's character formatting.
  CharProps props;
  FetchCharProps(doc, nullptr, first, &props);
  // An empty replacement deletes the range; otherwise the new text is inserted over it with the
  // found text's first character properties.
  const bool ok = replacement.isEmpty()
                      ? DeleteTextInRange(&dest)
                      : InsertNewText(&dest, reinterpret_cast<const char16_t*>(replacement.utf16()),
                                      uint32_t(replacement.size()), props, 0, false);
  if (!ok) return false;
  // The caret goes to LastReplaceCp when it is known, else to the range's start; the next forward
  // search starts there, so it never scans the inserted text.
  const uint32_t after = LastReplaceCp() == kNoCpValue ? first : LastReplaceCp();
  Select(doc, DocRange{doc, after, after});
  return true;
}

}  // namespace

bool ReplaceText(CorvaneDoc* doc, bool replaceAll, bool findAgain, bool forward, bool withUndo) {
  if (!doc) return false;
  g_find.replaceCount = 0;
  // Only text finds can be replaced; all others beep when configured and report failure.
  if (g_find.type != kFindText) {
    if (g_corvaneConfig.beepOnFindFailure) Beep();
    return false;
  }
  if (!replaceAll) {
    uint32_t first, limit;
    SelectionOf(doc, &first, &limit);
    const DocRange selection{doc, first, limit};
    // When the undo record cannot be set up, nothing is edited.
    if (withUndo && !SetUndoForRange(&selection, 27, 0, 27)) return false;
    const bool ok = ReplaceSelection(doc);
    // The undo record is committed even when the edit failed.
    if (withUndo) CommitUndoForRange(&selection);
    if (!ok) return false;
    g_find.replaceCount = 1;
    // Failing to find again still reports the replacement as done, only beeping.
    if (findAgain && !(forward ? FindNext(doc, false) : FindPrevious(doc))) Beep();
    return true;
  }

  // Selects the first match from the start; the loop below always replaces the current selection
  // first.
  if (!FindText(doc, g_find.find, g_find.options | kFindFromStart, true, nullptr, false)) {
    SetStatusMessage(doc, QStringLiteral("Not found"), true);
    Beep();
    return false;
  }
  DeferDisplay();
  DocRange whole{doc, 0, doc->cpLimit};
  // whole is registered for the length of the loop and unregistered after it.
  RegisterRange(&whole, 0);
  if (withUndo) SetUndoForRange(&whole, 28, 0, 28);
  // One pass to the text's end: the search began at the start, so wrapping
  // would only find the replacements again (and never end when the
  // replacement holds the match).
  const uint32_t options = g_find.options & ~(kFindWrap | kFindFromStart);
  uint32_t count = 0;
  DocRange found;
  // Stops when an edit fails or when no match remains before the text's end.
  while (ReplaceSelection(doc)) {
    ++count;
    if (!SearchForward(doc, g_find.find, options, &found)) break;
    Select(doc, found);
  }
  // The caret ends at the last replacement.
  Select(doc, DocRange{doc, LastReplaceCp(), LastReplaceCp()});
  UnregisterRange(&whole);
  UndeferDisplay(2);
  if (withUndo) CommitUndoForRange(&whole);
  g_find.replaceCount = count;
  SetStatusMessage(doc, QStringLiteral("%1 replaced").arg(count), true);
  // True when at least one replacement was made; the count is kept for ReplaceCount.
  return count > 0;
}
