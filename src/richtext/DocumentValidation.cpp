/*
 * Checks a document's structure before the engine uses it. Checker::run makes nine checks in a
 * fixed order and stops at the first that fails, and ValidateDocument hands back that check's
 * reason. The order matters: limits() proves that the required arrays are present before later
 * checks read them, and pieces() proves the text can be read before knots() looks at the
 * characters under its marks. The knot check keeps a stack of open ranged knots to prove their
 * marks nest, and the style check walks each style's base chain to rule out circles.
 */
#include <QStringList>
#include <vector>

#include "richtext/CorvaneDoc.h"
#include "richtext/Knots.h"
#include "richtext/Tables.h"
#include "richtext/TextAccess.h"
#include "support/DynamicArrays.h"

namespace {

class Checker {
 public:
  explicit Checker(CorvaneDoc* doc) : m_doc(doc) {}

  bool run() {
    return limits() && pieces() && sentinels() && knots() && markArrays() && runs(m_doc->charRuns, kCharProperties) &&
           runs(m_doc->paraRuns, kParaProperties) && normalRecords() && styles();
  }
  // Set by fail(); stays empty when every check passes.
  QString reason;

 private:
  bool fail(const QString& why) {
    reason = why;
    return false;
  }

  // False when the index names no record, so every use of it also requires the record to exist.
  bool recordOfType(uint32_t index, uint32_t type) const {
    const Properties* record = PropertiesAtIndex(m_doc, index);
    return record && record->type == type;
  }

  bool limits() {
    // Two cps is the least text: the first chapter's knot mark and the closing paragraph mark.
    if (m_doc->cpLimit < 2 || m_doc->cpLimit > kMaxDocumentCps) return fail(QStringLiteral("text length out of range"));
    if (m_doc->textLimit + 1 != m_doc->cpLimit) return fail(QStringLiteral("text limits disagree"));
    // Only these arrays are required; the others may be null, and the checks below skip a null
    // one.
    if (!m_doc->pieces || !m_doc->textBuffers || !m_doc->knots || !m_doc->charRuns || !m_doc->paraRuns ||
        !m_doc->propertyTable || !m_doc->styles || !m_doc->chapterMarks)
      return fail(QStringLiteral("missing arrays"));
    return true;
  }

  // Every piece lies inside one of the buffers, and the pieces cover the
  // text from 0 in ascending order.
  bool pieces() {
    const uint32_t count = SizeOfDynamicCPArray(m_doc->pieces);
    if (count == 0 || CpAtIndex(m_doc->pieces, 0) != 0) return fail(QStringLiteral("text pieces do not start at 0"));
    std::vector<TextBuffer> buffers(SizeOfDynamicArray(m_doc->textBuffers));
    for (uint32_t i = 0; i < buffers.size(); ++i) FetchDynamicArrayEntry(m_doc->textBuffers, i, &buffers[i]);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t first = CpAtIndex(m_doc->pieces, i);
      const uint32_t limit = CpAtIndex(m_doc->pieces, i + 1);
      // The limit must be above the start, so no piece is empty, and no later than cpLimit.
      if (limit <= first || limit > m_doc->cpLimit) return fail(QStringLiteral("text pieces out of order"));
      const char16_t* text = nullptr;
      FetchDynamicCPArrayEntry(m_doc->pieces, i, &text);
      bool inside = false;
      for (const TextBuffer& buffer : buffers) {
        // The piece's start must lie in the buffer and its length must fit in the units left after
        // it: in a 100-unit buffer a piece starting at unit 90 may hold 10 cps but not 11. limit -
        // first cannot wrap, having been checked to be positive.
        if (text >= buffer.units && text <= buffer.units + buffer.size &&
            uint64_t(limit - first) <= uint64_t(buffer.units + buffer.size - text)) {
          inside = true;
          break;
        }
      }
      if (!inside) return fail(QStringLiteral("a text piece lies outside its buffer"));
    }
    // The last cp is the closing paragraph mark, so it must be a unit IsParaBreak accepts.
    if (!IsParaBreak(CharacterAtCp(m_doc, m_doc->cpLimit - 1)))
      return fail(QStringLiteral("the text does not end with a paragraph break"));
    return true;
  }

  bool sentinels() {
    for (CSArrayCP* array :
         {m_doc->pieces, m_doc->knots, m_doc->charRuns, m_doc->paraRuns, m_doc->chapterMarks, m_doc->bookmarkMarks,
          m_doc->listMarks, m_doc->tableMarks, m_doc->proofRuns, m_doc->findMarks, m_doc->markArray2,
          m_doc->listNumberCache, m_doc->extraMarks1, m_doc->extraMarks2}) {
      // Every present cp array must end exactly at cpLimit; a null optional array is skipped.
      if (array && MaxCp(array) != m_doc->cpLimit) return fail(QStringLiteral("an array does not end at the text's end"));
    }
    return true;
  }

  bool knots() {
    const uint32_t count = SizeOfDynamicCPArray(m_doc->knots);
    struct Open {
      uint32_t type;
      uint32_t kinks;
    };
    std::vector<Open> open;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t cp = CpAtIndex(m_doc->knots, i);
      KnotEntry entry;
      FetchDynamicCPArrayEntry(m_doc->knots, i, &entry);
      if (i > 0 && cp <= previous) return fail(QStringLiteral("knot marks out of order"));
      previous = cp;
      // Below textLimit, so no knot ever sits on the closing paragraph mark.
      if (cp >= m_doc->textLimit) return fail(QStringLiteral("a knot mark past the text"));
      if (entry.type == kKnotNone || entry.type >= kKnotTypeCount || entry.role > kKinkEnd)
        return fail(QStringLiteral("a knot of unknown kind"));
      if (i == 0 && (cp != 0 || entry.type != kKnotChapter || entry.role != kKinkBegin))
        return fail(QStringLiteral("the text does not start with a chapter"));
      const KnotDesc& desc = KnotDescForType(entry.type);
      const char16_t unit = CharacterAtCp(m_doc, cp);
      // A begin mark's unit is 0 for every type; a middle mark must be the type's middleMark, and
      // an end or single mark its endMark.
      const uint32_t expected = entry.role == kKinkBegin    ? 0
                                : entry.role == kKinkMiddle ? desc.middleMark
                                                            : desc.endMark;
      if (unit != expected) return fail(QStringLiteral("a knot entry not on its mark"));
      if (entry.props != kNoPropertyIndex && !PropertiesAtIndex(m_doc, entry.props))
        return fail(QStringLiteral("a knot names a missing record"));
      if (entry.role == kKinkBegin || entry.role == kKinkSingle) {
        // Chapters, tables and lists must name a record of their own kind on their begin or single
        // mark; other types need no particular kind.
        const uint32_t wanted = entry.type == kKnotChapter ? kChapterProperties
                                : entry.type == kKnotTable ? kTableProperties
                                : entry.type == kKnotList  ? kListProperties
                                                           : kNoProperties;
        if (wanted != kNoProperties && !recordOfType(entry.props, wanted))
          return fail(QStringLiteral("a knot names a record of another kind"));
      }
      if (entry.type == kKnotPicture && entry.word1 >= SizeOfDynamicArray(m_doc->pictures))
        return fail(QStringLiteral("a picture mark names a missing picture"));
      // A variable may name no bookmark with 0xFFFFFFFF; any other value must index bookmarkGuids.
      if (entry.type == kKnotVariable && entry.word2 != 0xFFFFFFFF &&
          entry.word2 >= SizeOfDynamicArray(m_doc->bookmarkGuids))
        return fail(QStringLiteral("a variable names a missing bookmark"));

      // Ranged knots are checked against a stack of open knots: a begin pushes its type with one
      // part counted, a middle or end must match the innermost open type and adds a part, and an
      // end pops it.
      switch (entry.role) {
        case kKinkSingle:
          if (desc.knotClass != 0) return fail(QStringLiteral("a ranged knot written as one mark"));
          break;
        case kKinkBegin:
          if (desc.knotClass == 0) return fail(QStringLiteral("a one-mark knot written as a range"));
          // A chapter may only begin when no knot is open, so chapters never nest inside other
          // knots.
          if (entry.type == kKnotChapter && !open.empty()) return fail(QStringLiteral("a chapter inside a knot"));
          open.push_back({entry.type, 1});
          break;
        case kKinkMiddle:
        case kKinkEnd:
          if (open.empty() || open.back().type != entry.type) return fail(QStringLiteral("knot marks do not nest"));
          // A row with a begin, two middle marks and an end reaches four parts, which is three
          // cells, checked against kMaxTableColumns below.
          if (++open.back().kinks > kMaxKinks) return fail(QStringLiteral("a knot with too many parts"));
          // A row's cells lie between its marks; a table has at most
          // kMaxTableColumns columns to lay them out in.
          if (entry.type == kKnotRow && open.back().kinks - 1 > kMaxTableColumns)
            return fail(QStringLiteral("a table row with more cells than a table has columns"));
          if (entry.role == kKinkEnd) open.pop_back();
          break;
      }
    }
    if (!open.empty()) return fail(QStringLiteral("a knot without its end"));
    return true;
  }

  // Each begin mark listed for its type is a begin mark of that type.
  bool markArrays() {
    const struct {
      CSArrayCP* array;
      uint32_t type;
    } lists[] = {{m_doc->chapterMarks, kKnotChapter},
                 {m_doc->bookmarkMarks, kKnotBookmark},
                 {m_doc->listMarks, kKnotList},
                 {m_doc->tableMarks, kKnotTable}};
    for (const auto& list : lists) {
      if (!list.array) continue;
      for (uint32_t i = 0; i < SizeOfDynamicCPArray(list.array); ++i) {
        KnotEntry entry;
        // Each listed cp must hold a knot entry of the list's type in its begin role; a null list
        // is skipped.
        if (!KnotEntryAtCp(m_doc, CpAtIndex(list.array, i), &entry) || entry.type != list.type ||
            entry.role != kKinkBegin)
          return fail(QStringLiteral("a listed mark is not a knot's start"));
      }
    }
    if (SizeOfDynamicCPArray(m_doc->chapterMarks) == 0 || CpAtIndex(m_doc->chapterMarks, 0) != 0)
      return fail(QStringLiteral("the text does not start with a chapter"));
    return true;
  }

  bool runs(CSArrayCP* runs, uint32_t type) {
    const uint32_t count = SizeOfDynamicCPArray(runs);
    // Runs start at 0 and strictly ascend below cpLimit, and each names an existing record of the
    // run array's own type.
    if (count == 0 || CpAtIndex(runs, 0) != 0) return fail(QStringLiteral("formatting runs do not start at 0"));
    for (uint32_t i = 0; i < count; ++i) {
      if (i > 0 && CpAtIndex(runs, i) <= CpAtIndex(runs, i - 1))
        return fail(QStringLiteral("formatting runs out of order"));
      if (CpAtIndex(runs, i) >= m_doc->cpLimit) return fail(QStringLiteral("a formatting run past the text"));
      uint32_t index = kNoPropertyIndex;
      FetchDynamicCPArrayEntry(runs, i, &index);
      if (!recordOfType(index, type)) return fail(QStringLiteral("a formatting run names a record of another kind"));
    }
    return true;
  }

  bool normalRecords() {
    if (!recordOfType(m_doc->normalListIndex, kListProperties) ||
        !recordOfType(m_doc->normalTableIndex, kTableProperties) ||
        !recordOfType(m_doc->firstChapterIndex, kChapterProperties))
      return fail(QStringLiteral("the document's normal records are missing"));
    return true;
  }

  bool styles() {
    const uint32_t count = SizeOfDynamicArray(m_doc->styles);
    // Between one style and kMaxStyles, so entry 0 exists for the Normal check at the end.
    if (count == 0 || count > kMaxStyles) return fail(QStringLiteral("the style count is out of range"));
    std::vector<StyleEntry> entries(count);
    for (uint32_t i = 0; i < count; ++i) FetchDynamicStringArrayEntry(m_doc->styles, i, &entries[i]);
    for (uint32_t i = 0; i < count; ++i) {
      const StyleEntry& entry = entries[i];
      // Entries whose type is kNoProperties get no further checks.
      if (entry.type == kNoProperties) continue;
      if (PropertyBodySize(entry.type) == 0) return fail(QStringLiteral("a style of unknown kind"));
      if (!recordOfType(entry.props, entry.type))
        return fail(QStringLiteral("a style names a record of another kind"));
      if (entry.type == kParaProperties && !recordOfType(entry.charProps, kCharProperties))
        return fail(QStringLiteral("a paragraph style without its character record"));
      // Bases lead back to a style without one.
      uint32_t base = entry.base;
      // Any base at or past count ends the walk, kStyleNone among them since count is at most
      // 4000. A walk longer than count steps must repeat a style: with four styles where 2 is
      // based on 3 and 3 on 2, it fails after four steps.
      for (uint32_t steps = 0; base < count; ++steps) {
        if (steps >= count) return fail(QStringLiteral("styles are based on each other in a circle"));
        base = entries[base].base;
      }
    }
    // Style 0 is taken as Normal and must name a paragraph record, even when its own entry was
    // skipped as kNoProperties.
    if (!recordOfType(entries[0].props, kParaProperties)) return fail(QStringLiteral("the Normal style is missing"));
    return true;
  }

  CorvaneDoc* m_doc;
};

}  // namespace

bool ValidateDocument(CorvaneDoc* doc, QString* reason) {
  if (!doc) {
    if (reason) *reason = QStringLiteral("no document");
    return false;
  }
  Checker checker(doc);
  const bool valid = checker.run();
  // The reason is written on success too, then as the empty string that fail() never set.
  if (reason) *reason = checker.reason;
  return valid;
}
