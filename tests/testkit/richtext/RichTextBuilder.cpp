/*
 * Writes text, knot entries and runs straight into a new engine document's arrays. text() replaces
 * the body with pieces, then moves every cp array's limit to the new end, including each pane's
 * display lines. Knot entries and runs are placed by cp, and a run replaces any run already at its
 * cp. Every builder call does nothing once the document is taken or could not be made.
 */
#include "richtext/RichTextBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "richtext/FontNames.h"
#include "richtext/Properties.h"
#include "richtext/TextAccess.h"
#include "support/CSCore.h"
#include "support/DynamicArrays.h"

namespace {

// Only arrays the document has are given the limit; null ones are skipped.
void SetAllMaxCps(CorvaneDoc* doc, uint32_t cpLimit) {
  for (CSArrayCP* array : {doc->pieces, doc->knots, doc->bookmarkMarks, doc->chapterMarks, doc->listMarks,
                           doc->tableMarks, doc->charRuns, doc->paraRuns, doc->proofRuns, doc->findMarks,
                           doc->markArray2, doc->listNumberCache})
    if (array) SetMaxCp(array, cpLimit);
}

// Inserts after the entries at or before the cp.
void InsertByCp(CSArrayCP* array, uint32_t cp, const void* data) {
  // Looking from cp + 1 puts the new entry after any entries already at the cp. When nothing lies
  // beyond, the all-ones answer sends it to the end.
  uint32_t index = IndexOfCpAfter(array, cp + 1);
  if (index == 0xFFFFFFFF) index = SizeOfDynamicCPArray(array);
  ASSERT_TRUE(InsertInDynamicCPArray(array, index, cp, data));
}

void ReplaceAt(CSArrayCP* array, uint32_t cp, const void* data) {
  const uint32_t index = IndexOfCpAfter(array, cp);
  // An entry exactly at the cp is overwritten, so a second run at one cp replaces the first
  // instead of sitting beside it. Otherwise the run is inserted in cp order.
  if (index != 0xFFFFFFFF && index < SizeOfDynamicCPArray(array) && CpAtIndex(array, index) == cp) {
    ReplaceDynamicCPArrayEntry(array, index, data);
  } else {
    InsertByCp(array, cp, data);
  }
}

}  // namespace

RichTextBuilder::RichTextBuilder(int32_t kind) : m_doc(NewCorvaneDoc(kind)) {
  // A failed make leaves m_doc null, and every builder call then returns at once while the test
  // goes on.
  EXPECT_NE(m_doc, nullptr) << "a new document could not be made";
}

RichTextBuilder::~RichTextBuilder() { DestroyDocument(m_doc); }

// The caller owns the returned document. The destructor then passes null, and later builder calls
// do nothing.
CorvaneDoc* RichTextBuilder::take() {
  CorvaneDoc* doc = m_doc;
  m_doc = nullptr;
  return doc;
}

RichTextBuilder& RichTextBuilder::text(const QString& body, uint32_t pieceSize) {
  if (!m_doc) return *this;
  // The closing mark is added, so body "ab\n" becomes four units at cps 14 to 17, giving cpLimit
  // 18 and textLimit 17.
  const QString whole = body + QChar(u'\n');
  const auto length = uint32_t(whole.size());
  // A piece size of zero puts the whole text in one piece.
  if (pieceSize == 0) pieceSize = length;
  // Drop every piece after the chapter knot, then lay the new ones down.
  SetDynamicCPArrayCount(m_doc->pieces, 1, kBodyStart);
  // Six units in pieces of four give two pieces, of four and two units, starting at cps 14 and 18.
  for (uint32_t offset = 0; offset < length; offset += pieceSize) {
    const uint32_t n = std::min(pieceSize, length - offset);
    // Each piece gets a buffer of its own, recorded in textBuffers, and the piece entry holds that
    // buffer's pointer.
    auto* buffer = static_cast<char16_t*>(AllocateMemory(n * sizeof(char16_t)));
    std::copy(whole.utf16() + offset, whole.utf16() + offset + n, buffer);
    const TextBuffer entry{buffer, n};
    AppendToDynamicArray(m_doc->textBuffers, &entry);
    EXPECT_TRUE(InsertInDynamicCPArray(m_doc->pieces, SizeOfDynamicCPArray(m_doc->pieces), kBodyStart + offset,
                                       &buffer));
  }
  m_doc->cpLimit = kBodyStart + length;
  m_doc->textLimit = m_doc->cpLimit - 1;
  m_doc->lastBufferFree = 0;
  SetAllMaxCps(m_doc, m_doc->cpLimit);
  // Display lines are limited to textLimit, one below the cp limit.
  for (Pane& pane : m_doc->panes)
    if (pane.displayLines) SetMaxCp(pane.displayLines, m_doc->textLimit);
  return *this;
}

RichTextBuilder& RichTextBuilder::knot(uint32_t cp, uint32_t type, uint32_t role, uint32_t props) {
  if (!m_doc) return *this;
  KnotEntry entry;
  entry.type = type;
  entry.role = role;
  entry.props = props;
  InsertByCp(m_doc->knots, cp, &entry);
  if (role == kKinkBegin) {
    CSArrayCP* marks = type == kKnotChapter    ? m_doc->chapterMarks
                       : type == kKnotBookmark ? m_doc->bookmarkMarks
                       : type == kKnotList     ? m_doc->listMarks
                       : type == kKnotTable    ? m_doc->tableMarks
                                               : nullptr;
    if (marks) InsertByCp(marks, cp, nullptr);
  }
  return *this;
}

RichTextBuilder& RichTextBuilder::knotMarks(uint32_t type, std::initializer_list<uint32_t> cps, uint32_t props) {
  if (cps.size() == 1) return knot(*cps.begin(), type, kKinkSingle, props);
  uint32_t i = 0;
  for (uint32_t cp : cps) {
    // For marks {20, 25, 30}, cp 20 is the begin, 25 a middle and 30 the end. Only the begin
    // carries props; the others get 0xFFFFFFFF.
    const uint32_t role = i == 0 ? kKinkBegin : i + 1 == cps.size() ? kKinkEnd : kKinkMiddle;
    knot(cp, type, role, i == 0 ? props : 0xFFFFFFFF);
    ++i;
  }
  return *this;
}

RichTextBuilder& RichTextBuilder::oneCharacterTable(uint32_t cp, uint32_t rows, uint32_t cols,
                                                    int64_t columnWidth) {
  if (!m_doc || cols == 0) return *this;
  Properties table;
  InitProperties(kTableProperties, &table, nullptr);
  // More columns than the table properties can hold adds nothing.
  if (cols > std::size(table.body.table.columns)) return *this;
  table.body.table.cols = uint8_t(cols);
  for (uint32_t i = 0; i < cols; ++i) table.body.table.columns[i] = columnWidth;
  // Each row takes 2 * cols + 1 cps. With two columns at cp 20, row 0 begins at 21 with cell marks
  // at 23 and 25, row 1 begins at 26, and the table ends at 31.
  const uint32_t rowUnits = 2 * cols + 1;
  knot(cp, kKnotTable, kKinkBegin, IndexForProperties(m_doc, &table));
  for (uint32_t row = 0; row < rows; ++row) {
    const uint32_t start = cp + 1 + row * rowUnits;
    knot(start, kKnotRow, kKinkBegin);
    for (uint32_t cell = 1; cell <= cols; ++cell) knot(start + 2 * cell, kKnotRow, cell == cols ? kKinkEnd : kKinkMiddle);
  }
  return knot(cp + 1 + rows * rowUnits, kKnotTable, kKinkEnd);
}

RichTextBuilder& RichTextBuilder::charRun(uint32_t cp, uint32_t index) {
  if (m_doc) ReplaceAt(m_doc->charRuns, cp, &index);
  return *this;
}

RichTextBuilder& RichTextBuilder::fontRun(uint32_t cp, const QString& family, int16_t size) {
  if (!m_doc) return *this;
  Properties chars;
  InitProperties(kCharProperties, &chars, nullptr);
  chars.body.charProps.font = IndexOfFont(family);
  chars.body.charProps.size = size;
  chars.body.charProps.color = kBlackKolor;
  return charRun(cp, IndexForProperties(m_doc, &chars));
}

RichTextBuilder& RichTextBuilder::paraRun(uint32_t cp, uint32_t index) {
  if (m_doc) ReplaceAt(m_doc->paraRuns, cp, &index);
  return *this;
}
