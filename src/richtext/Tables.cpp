/*
 * Works out a table row's geometry from the document's table and row knots, and draws it.
 * FetchTable finds a row and its table, using the two knot-format caches on the main thread, then
 * reads the table's properties and brings them into range. ApproximateRowNumber classes the row
 * for its borders, and GetCellRects places the cells and gives their content widths.
 * SetTableRowLineFormat turns that layout, plus the height of each cell's formatted lines, into
 * the row line's height and edges. DrawTableRow and MarkTableLines walk the same cell lines again,
 * to paint them or to invalidate their rectangles, so all three must agree on widths and indents.
 */
#include "richtext/Tables.h"

#include <algorithm>
#include <cmath>

#include "richtext/Borders.h"
#include "richtext/CorvaneHost.h"
#include "richtext/DrawLine.h"
#include "richtext/DrawingServices.h"
#include "richtext/LineFormat.h"
#include "richtext/Panes.h"
#include "richtext/PropertyRuns.h"
#include "support/CSAssert.h"
#include "support/GraphicsContext.h"
#include "support/ThreadStorage.h"

namespace {

// Measures are kept in 1/12700 of a point: 254000 is 20 points.
constexpr double kPerPoint = 12700.0;

float Points(int64_t measure) { return float(double(measure) / kPerPoint); }

// The table's begin mark sits at table.start, so its first row starts at most one position later.
// For a table spanning 10 to 50, a row starting at 11 is the first.
bool IsFirstRow(const KnotFormat& table, const KnotFormat& row) { return row.start <= table.start + 1; }
// One mark, the table's end, follows the last row. With a table limit of 50, a row whose limit is
// 49 is the last.
bool IsLastRow(const KnotFormat& table, const KnotFormat& row) { return row.limit + 1 >= table.limit; }

void StoreCache(KnotFormat* cache, const KnotFormat& format) {
  if (cache) *cache = format;
}

// A cache counts only when both its index and its limit are set. The cp must then fall in the
// half-open span from start to limit.
bool CacheHolds(const KnotFormat* cache, uint32_t cp) {
  return cache && cache->index != kNoCpValue && cache->limit != kNoCpValue && cp >= cache->start &&
         cp < cache->limit;
}

// The border's sides for a cell at this row position and column.
BorderSides CellBorder(const TableProps& props, uint32_t rowPosition, uint32_t rowCount, uint32_t column,
                       uint32_t columns) {
  // With no border every side stays zero, so callers may add the sides without testing the border
  // type.
  if (props.border.btype == kEdgeNone) return {};
  BorderDisplay display;
  SetBorderDisplay(props.border.btype, rowPosition, rowCount, column, columns, &display);
  return BorderThickness(props.border, display);
}

}  // namespace

// Puts a table's stored properties into the ranges the layout code relies on. It runs on every
// FetchTable result.
void SanitizeTableProps(TableProps* props) {
  if (!props) return;
  props->cols = uint8_t(std::min<uint32_t>(props->cols, kMaxTableColumns));
  // Widths become non-negative. Negative widths would otherwise shrink the running sum used below.
  for (int64_t& width : props->columns) width = std::clamp<int64_t>(width, 0, kMaxTableRowHeight);
  if (props->autofit) {
    int64_t sum = 0;
    for (int64_t& width : props->columns) {
      // With autofit the widths are shares of kFullPercentage. Each share is capped at what is
      // left, so the running sum never passes kFullPercentage, and once it is reached every later
      // column gets 0.
      width = std::min(width, kFullPercentage - sum);
      sum += width;
    }
  }
  // A negative height asks for an exact row height (see SetTableRowLineFormat), so both signs are
  // kept within the same bound.
  props->height = std::clamp(props->height, -kMaxTableRowHeight, kMaxTableRowHeight);
  const int64_t maxPadding = kMaxTableRowHeight;
  for (int64_t* value : {&props->left, &props->top, &props->right, &props->bottom, &props->cleft, &props->before,
                         &props->cright, &props->after}) {
    *value = std::clamp<int64_t>(*value, -maxPadding, maxPadding);
  }
}

// The row cache is knotFormatCache2 and ignores noTableCache. Only the table cache honours that
// flag.
bool IsCpInRowCache(CorvaneDoc* doc, uint32_t cp, DocRange* range, KnotFormat* format) {
  if (!doc || !CacheHolds(doc->knotFormatCache2, cp)) return false;
  if (range) *range = DocRange{doc, doc->knotFormatCache2->start, doc->knotFormatCache2->limit};
  if (format) *format = *doc->knotFormatCache2;
  return true;
}

bool IsCpInTableCache(CorvaneDoc* doc, uint32_t cp, DocRange* range, KnotFormat* format) {
  if (!doc || doc->noTableCache || !CacheHolds(doc->knotFormatCache, cp)) return false;
  if (range) *range = DocRange{doc, doc->knotFormatCache->start, doc->knotFormatCache->limit};
  if (format) *format = *doc->knotFormatCache;
  return true;
}

// With a cp, the row is found around it. With kNoCpValue, the row is taken from *rowInOut, which
// must then hold a fetched row. The caches are read and written only on the main thread. On
// failure nothing is written to the outputs.
bool FetchTable(CorvaneDoc* doc, uint32_t cp, KnotFormat* tableOut, KnotFormat* rowInOut, TableProps* propsOut) {
  if (!doc) return false;
  const bool mainThread = IsMainThread();
  KnotFormat row;
  if (cp != kNoCpValue) {
    if (!(mainThread && IsCpInRowCache(doc, cp, nullptr, &row))) {
      // The row around the cp, past any knot inside its cell; else the
      // first row of the table around it.
      DocRange around;
      // A cp on the table's own begin mark is inside the table but in no row, so the row just
      // after that mark, the first row, is used instead.
      if (CpIsWithinKnot(doc, cp, kKnotRow, &around)) {
        FetchKnot(doc, around.first, &row, kKnotRow);
      } else if (CpIsWithinKnot(doc, cp, kKnotTable, &around)) {
        FetchKnot(doc, around.first + 1, &row, kKnotRow);
      }
      if (row.index == kNoCpValue) return false;
      if (mainThread) StoreCache(doc->knotFormatCache2, row);
    }
  } else {
    if (!rowInOut || rowInOut->index == kNoCpValue) return false;
    row = *rowInOut;
  }
  KnotFormat table;
  const bool useCache = mainThread && !doc->noTableCache;
  // The table is looked up from row.start, so a row fetched from a cp inside a nested knot still
  // leads to its own table.
  if (!(useCache && IsCpInTableCache(doc, row.start, nullptr, &table))) {
    DocRange around;
    if (!CpIsWithinKnot(doc, row.start, kKnotTable, &around)) return false;
    FetchKnot(doc, around.first, &table, kKnotTable);
    if (table.index == kNoCpValue) return false;
    if (useCache) StoreCache(doc->knotFormatCache, table);
  }
  if (propsOut) {
    const Properties* record = PropertiesAtIndex(doc, table.entry.props);
    *propsOut = record && record->type == kTableProperties ? record->body.table : TableProps{};
    SanitizeTableProps(propsOut);
  }
  if (tableOut) *tableOut = table;
  if (rowInOut) *rowInOut = row;
  return true;
}

// A row has its begin mark plus one mark after each cell, so 4 marks make 3 cells. The count is
// capped both by the kinks the format can hold and by the table's column limit, and fewer than 2
// marks means no cells.
uint32_t RowCellCount(const KnotFormat& row) {
  if (row.kinkCount < 2) return 0;
  return std::min<uint32_t>(std::min<uint32_t>(row.kinkCount, kMaxKinks) - 1, kMaxTableColumns);
}

bool KnotEntryForTableColumn(const KnotFormat& row, uint32_t column, KnotEntry* entry) {
  if (column >= RowCellCount(row) || !row.doc) return false;
  // A cell's own mark is the one after it, at kinks[column + 1]. DrawTableRow reads that entry's
  // word1 as the cell's own fill colour.
  return KnotEntryAtCp(row.doc, row.kinks[column + 1], entry);
}

// Gives 0 for the table's first row, 1 for its second row or for the first row of a frame when the
// table has a title row, and 2 otherwise. *rowCount is the position plus 2, less 1 when the row
// ends the frame or the table. A middle row therefore gets 2 of 4, so it is neither first nor
// last. A last row gets 2 of 3, and a one-row table gets 0 of 1.
uint32_t ApproximateRowNumber(const KnotFormat& table, const KnotFormat& row, const TableProps& props,
                              uint32_t frameFirst, uint32_t frameLimit, uint32_t* rowCount) {
  uint32_t position = 2;
  if (IsFirstRow(table, row)) {
    position = 0;
  } else {
    KnotFormat first;
    if (table.doc) FetchKnot(table.doc, table.start + 1, &first, kKnotRow);
    if (first.index != kNoCpValue && row.start == first.limit) position = 1;
    else if (row.start == frameFirst && props.titlerow) position = 1;
  }
  if (rowCount) *rowCount = position + 2 - ((row.limit == frameLimit || IsLastRow(table, row)) ? 1 : 0);
  return position;
}

void GetCellRects(double scale, const QRectF& rowRect, uint32_t rowPosition, uint32_t rowCount,
                  const KnotFormat& table, const KnotFormat& row, const TableProps& props,
                  std::vector<QRectF>* cells, std::vector<int64_t>* contentWidths) {
  const uint32_t count = RowCellCount(row);
  // Both outputs are sized to the cell count before any early return, so an empty row leaves them
  // empty rather than stale.
  if (cells) cells->assign(count, QRectF());
  if (contentWidths) contentWidths->assign(count, 0);
  if (count == 0) return;
  // The table's top and bottom indents apply only to its first and last rows. The borders' top and
  // bottom are taken from column 0, because every cell in a row shares them.
  double top = rowRect.y(), height = rowRect.height();
  if (IsFirstRow(table, row)) {
    top += Points(props.top) * scale;
    height -= Points(props.top) * scale;
  }
  if (IsLastRow(table, row)) height -= Points(props.bottom) * scale;
  const bool bordered = props.border.btype != kEdgeNone;
  if (bordered) {
    const BorderSides sides = CellBorder(props, rowPosition, rowCount, 0, count);
    top += sides.top * scale;
    height -= (sides.top + sides.bottom) * scale;
  }
  height = std::max(0.0, height);
  const bool collapse = props.insideonly;
  std::vector<double> widths(count), lefts(count);
  std::vector<BorderSides> borders(count);
  double bordersTotal = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (bordered) borders[i] = CellBorder(props, rowPosition, rowCount, i, count);
    bordersTotal += (borders[i].left + borders[i].right) * scale;
  }
  // Example: with a space of 300 and shares of a quarter each for three columns, the first two get
  // 75 and the last gets the remaining 150, whatever its own share says.
  if (props.autofit) {
    // The columns share what the indents and borders leave; the last takes
    // the rest, so that they always fill the whole width.
    const double space =
        std::max(0.0, rowRect.width() - (Points(props.left) + Points(props.right)) * scale - bordersTotal);
    double used = 0;
    for (uint32_t i = 0; i + 1 < count; ++i) {
      widths[i] = space * double(props.columns[i]) / double(kFullPercentage);
      used += widths[i];
    }
    widths[count - 1] = std::max(0.0, space - used);
  } else {
    for (uint32_t i = 0; i < count; ++i) widths[i] = Points(props.columns[i]) * scale;
  }
  // The lefts are measured from the start of the cells, with each cell's left border before it and
  // its right border after it. The total is the width of the whole row of cells.
  double x = 0;
  for (uint32_t i = 0; i < count; ++i) {
    x += borders[i].left * scale;
    lefts[i] = x;
    x += widths[i] + borders[i].right * scale;
  }
  const double total = x;
  double start;
  // Align value 3 puts the cells against the right indent. Value 1 centres them between the two
  // indents. Any other value starts them at the left indent.
  if (props.align == 3)
    start = rowRect.width() - Points(props.right) * scale - total;
  else if (props.align == 1)
    start = (Points(props.left) * scale + rowRect.width() - Points(props.right) * scale - total) / 2;
  else
    start = Points(props.left) * scale;
  start += rowRect.x();
  for (uint32_t i = 0; i < count; ++i) {
    if (cells) (*cells)[i] = QRectF(start + lefts[i], top, widths[i], height);
    if (contentWidths) {
      const double left = collapse && i == 0 ? 0 : Points(props.cleft);
      const double right = collapse && i + 1 == count ? 0 : Points(props.cright);
      // The content width is worked out in points at scale 1 and then turned back into measure
      // units. A 100-point cell with 5-point left and right paddings gives 90 points, which is
      // 1143000. With insideonly, the outer paddings of the first and last cells are dropped.
      const double content = std::max(0.0, widths[i] / scale - left - right);
      (*contentWidths)[i] = int64_t(content * kPerPoint);
    }
  }
}

// A negative column means the cell is looked up by cp: it is the first cell whose end mark is at
// or after the cp, or the last cell when the cp lies past them all. A column out of range answers
// -1 with an empty range. The range runs up to the cell's end mark, excluding that mark.
int32_t IndexAndRangeForCell(const KnotFormat& table, const KnotFormat& row, uint32_t cp, int32_t column,
                             DocRange* range) {
  const uint32_t count = RowCellCount(row);
  if (column < 0) {
    column = -1;
    for (uint32_t i = 0; i < count; ++i) {
      if (cp <= row.kinks[i + 1]) {
        column = int32_t(i);
        break;
      }
    }
    if (column < 0 && count) column = int32_t(count - 1);
  } else if (uint32_t(column) >= count) {
    column = -1;
  }
  if (range) {
    *range = DocRange{row.doc, 0, 0};
    if (column >= 0) {
      uint32_t first = row.kinks[column] + 1;
      // The first cell starts at row.start, or one position earlier in the table's first row, so
      // the range also takes in the position just before the row.
      if (column == 0) first = IsFirstRow(table, row) && row.start > 0 ? row.start - 1 : row.start;
      range->first = first;
      range->limit = row.kinks[column + 1];
    }
  }
  return column;
}

// Fills left, top, right and bottom paddings in points. With insideonly, the paddings on the
// table's outer edges are zero.
void GetCellIndents(float out[4], const TableProps& props, uint32_t column, const KnotFormat& table,
                    const KnotFormat& row) {
  if (!out) return;
  const bool collapse = props.insideonly;
  const uint32_t count = RowCellCount(row);
  out[0] = collapse && column == 0 ? 0 : Points(props.cleft);
  out[1] = collapse && IsFirstRow(table, row) ? 0 : Points(props.before);
  out[2] = collapse && column + 1 >= count ? 0 : Points(props.cright);
  out[3] = collapse && IsLastRow(table, row) ? 0 : Points(props.after);
}

float FullTableWidth(CorvaneDoc* doc, uint32_t cp) {
  KnotFormat table, row;
  TableProps props;
  if (!FetchTable(doc, cp, &table, &row, &props)) return 0;
  double width = Points(props.left) + Points(props.right);
  // Borders are taken as for a lone row, at position 0 of 1, and added once per column. Without a
  // table the answer is 0.
  const uint32_t columns = std::min<uint32_t>(props.cols, kMaxTableColumns);
  for (uint32_t i = 0; i < columns; ++i) {
    width += Points(props.columns[i]);
    if (props.border.btype != kEdgeNone) {
      const BorderSides sides = CellBorder(props, 0, 1, i, columns);
      width += sides.left + sides.right;
    }
  }
  return float(width);
}

int64_t WidthToFitTable(CorvaneDoc* doc, uint32_t cp, const TableProps& props) {
  ChapterProps chapter;
  FetchChapterProps(doc, cp, nullptr, &chapter);
  // The result is in measure units: the width of the chapter's column 0, less the table's left and
  // right indents.
  return ColumnWidth(doc, chapter, 0) - props.left - props.right;
}

void GetCellEdges(const TableProps& props, uint32_t rowPosition, uint32_t rowCount, const std::vector<QRectF>& cells,
                  std::vector<CellEdges>* edges) {
  if (!edges) return;
  const auto count = uint32_t(cells.size());
  edges->assign(count, CellEdges());
  for (uint32_t i = 0; i < count; ++i) {
    // The edges widen each cell by its own left and right border thickness.
    const BorderSides sides = CellBorder(props, rowPosition, rowCount, i, count);
    (*edges)[i] = CellEdges{cells[i].left() - sides.left, cells[i].right() + sides.right};
  }
}

uint32_t TableRowCount(const KnotFormat& table, uint32_t index, KnotFormat* rowOut) {
  if (!table.doc || table.index == kNoCpValue) return 0;
  uint32_t count = 0;
  uint32_t cp = table.start + 1;
  KnotFormat row, last;
  // Stops before the table's end mark. It also stops at a row that does not start where the last
  // one ended or does not advance, which keeps a damaged knot from looping.
  while (cp + 1 < table.limit) {
    FetchKnot(table.doc, cp, &row, kKnotRow);
    if (row.index == kNoCpValue || row.start != cp || row.limit <= cp) break;
    if (count == index && rowOut) *rowOut = row;
    last = row;
    ++count;
    cp = row.limit;
  }
  // An index past the end gives the last row, or an unfetched KnotFormat when the table has no
  // rows.
  if (rowOut && index >= count) *rowOut = last;
  return count;
}

namespace {

// The height of a cell's lines at the content width; the loop stops at the
// cell's end and on a line that does not advance.
float CellTextHeight(CorvaneDoc* doc, Pane* pane, const DocRange& cell, int64_t width, uint32_t flags) {
  LineFormat format;
  if (!InitFormatLine(doc, pane, &format, flags)) return 0;
  float height = 0;
  uint32_t cp = cell.first;
  while (cp < cell.limit) {
    FormatLine(cp, width, &format);
    // A line that does not advance would loop for ever, so the walk stops there and counts only
    // the height gathered so far.
    if (!CS_SAFE_ASSERT(format.endCp > cp)) break;
    height += format.lineHeight;
    cp = format.endCp;
  }
  ReleaseLineFormat(&format);
  return height;
}

struct RowLayout {
  KnotFormat table, row;
  TableProps props;
  uint32_t position = 0, rowCount = 0;
  std::vector<QRectF> cells;
  std::vector<int64_t> widths;
};

// The row is handed to FetchTable with kNoCpValue, so the given row is used as it is. Cells are
// laid out at scale 1, with the frame bounds of the line deciding the row's position.
bool LayOutRow(const LineFormat* line, const KnotFormat& rowIn, const QRectF& rowRect, RowLayout* layout) {
  layout->row = rowIn;
  if (!FetchTable(line->document, kNoCpValue, &layout->table, &layout->row, &layout->props)) return false;
  layout->position = ApproximateRowNumber(layout->table, layout->row, layout->props, line->frameFirst,
                                          line->frameLimit, &layout->rowCount);
  GetCellRects(1.0, rowRect, layout->position, layout->rowCount, layout->table, layout->row, layout->props,
               &layout->cells, &layout->widths);
  return true;
}

bool RowOfLine(const LineFormat* line, KnotFormat* row) {
  if (!line || !line->document) return false;
  FetchKnot(line->document, line->tableCp, row, kKnotRow);
  return row->index != kNoCpValue;
}

}  // namespace

void SetTableRowLineFormat(LineFormat* format, const KnotFormat& rowIn) {
  if (!format || !format->document) return;
  CorvaneDoc* doc = format->document;
  KnotFormat row = rowIn;
  // A row format fetched at one of its inner marks, or a knot of another type, is fetched again
  // from the row's start, so that the kinks and the row span are the row's own.
  if (row.entry.type != kKnotRow || row.kinkIndex > 0) FetchKnot(doc, row.start, &row, kKnotRow);
  RowLayout layout;
  // The height is 0 here. GetCellRects clamps to it, since only the cell x positions and widths
  // are needed.
  const QRectF rowRect(0, 0, Points(format->availableWidth), 0);
  if (!LayOutRow(format, row, rowRect, &layout) || layout.cells.empty()) {
    format->lineHeight = 0;
    return;
  }
  const TableProps& props = layout.props;
  const bool exact = props.height < 0;
  float indents[4];
  GetCellIndents(indents, props, 0, layout.table, layout.row);
  double height;
  // An exact height (a negative props.height) ignores the text and the cell paddings. Otherwise
  // the row takes the larger of its minimum height and its tallest cell text, plus the top and
  // bottom paddings, which do not vary by column.
  if (exact) {
    height = Points(-props.height);
  } else {
    double tallest = 0;
    for (uint32_t i = 0; i < layout.cells.size(); ++i) {
      DocRange cell;
      IndexAndRangeForCell(layout.table, layout.row, 0, int32_t(i), &cell);
      tallest = std::max<double>(
          tallest, CellTextHeight(doc, format->pane, cell, layout.widths[i], kLineInTableCell));
    }
    height = std::max<double>(Points(props.height), tallest) + indents[1] + indents[3];
  }
  if (IsFirstRow(layout.table, layout.row)) height += Points(props.top);
  if (IsLastRow(layout.table, layout.row)) height += Points(props.bottom);
  const uint32_t count = uint32_t(layout.cells.size());
  BorderSides first, last;
  if (props.border.btype != kEdgeNone) {
    first = CellBorder(props, layout.position, layout.rowCount, 0, count);
    last = CellBorder(props, layout.position, layout.rowCount, count - 1, count);
    height += first.top + first.bottom;
  }
  // Example: a tallest cell of 30.2 over a minimum of 20, with paddings of 2 and 2, gives 34.2,
  // which rounds up to 35.
  format->lineHeight = float(std::ceil(std::max(0.0, height)));
  const float startX = float(layout.cells.front().x());
  const float endX = float(layout.cells.back().right());
  // The edges run from the first cell's left border to the last cell's right border. The first and
  // last sides stay zero without a border.
  format->leftEdge = format->paraLeftEdge = startX - first.left;
  format->textWidth = format->rightEdge = endX + last.right;
  format->layoutWidth = format->rightEdge;
}

void GetRowRectangles(const LineFormat* rowLine, double x, double y, QRectF* rowRect, std::vector<QRectF>* cells,
                      std::vector<int64_t>* contentWidths) {
  // The row rectangle is written even when the row cannot be laid out. Only the cell lists are
  // cleared.
  const QRectF rect(x, y, Points(rowLine ? rowLine->availableWidth : 0), rowLine ? rowLine->lineHeight : 0);
  if (rowRect) *rowRect = rect;
  KnotFormat row;
  RowLayout layout;
  if (!RowOfLine(rowLine, &row) || !LayOutRow(rowLine, row, rect, &layout)) {
    if (cells) cells->clear();
    if (contentWidths) contentWidths->clear();
    return;
  }
  if (cells) *cells = layout.cells;
  if (contentWidths) *contentWidths = layout.widths;
}

namespace {

// The row's parity among the table's rows, the title row not counted.
bool IsOddRow(const KnotFormat& table, const KnotFormat& row, const TableProps& props) {
  uint32_t index = 0;
  uint32_t cp = table.start + 1;
  // Counts the rows that start before this one. Rows that do not advance end the count.
  while (cp < row.start && cp + 1 < table.limit) {
    KnotFormat other;
    FetchKnot(table.doc, cp, &other, kKnotRow);
    if (other.index == kNoCpValue || other.limit <= cp) break;
    ++index;
    cp = other.limit;
  }
  // With a title row, row 1 gets index 0 (even) and row 2 gets index 1 (odd). Without one, row 1
  // is odd.
  if (props.titlerow && index > 0) --index;
  return index % 2 == 1;
}

// Rounds to the nearest device pixel: 10.3 at scale 2 gives 21/2, which is 10.5. A scale of zero
// or less leaves the value as it is.
double SnapToDevice(double value, double scale) { return scale > 0 ? std::rint(value * scale) / scale : value; }

}  // namespace

void DrawTableRow(const LineFormat* rowLine, double x, double y, const QRectF& clip, CaretRecord* caretOut) {
  if (!rowLine || !rowLine->document) return;
  CorvaneDoc* doc = rowLine->document;
  Pane* pane = rowLine->pane ? rowLine->pane : CurrentPane(doc);
  const bool plain = rowLine->flags & kLinePlainRendering;
  QRectF rowRect;
  KnotFormat rowKnot;
  RowLayout layout;
  rowRect = QRectF(x, y, Points(rowLine->availableWidth), rowLine->lineHeight);
  if (!RowOfLine(rowLine, &rowKnot) || !LayOutRow(rowLine, rowKnot, rowRect, &layout)) return;
  const TableProps& props = layout.props;
  const KnotFormat& table = layout.table;
  const KnotFormat& row = layout.row;
  const int32_t selFirst = pane ? std::min(pane->anchor, pane->end) : 0;
  const int32_t selLimit = pane ? std::max(pane->anchor, pane->end) : 0;
  const Kolor highlight = TextSelectionKolor(doc, pane);
  // A whole-row selection needs granularity 1, a selection that overlaps the row and a valid
  // highlight colour. The cell lines are then drawn without their own selection marks, since the
  // selected columns are painted whole.
  const bool wholeRowSelected = !rowLine->plainView && !rowLine->rowFlag && pane && pane->granularity == 1 &&
                                selFirst < int32_t(row.limit) && selLimit > int32_t(row.start) &&
                                IsValidKolor(highlight);
  const uint32_t cellFlags = uint32_t(kLineInTableCell) | uint32_t(kLineKeepRuns) |
                             (wholeRowSelected ? uint32_t(kLineNoSelectionMarks) : 0u) |
                             (rowLine->flags & kLinePlainRendering);
  const bool dark = rowLine->darkColors;
  const bool header = IsFirstRow(table, row) && props.titlerow;
  const bool odd = props.stripe && !header && IsOddRow(table, row, props);
  const bool bordered = props.border.btype != kEdgeNone;
  // A row counts as covered when the selection reaches within 2 positions of both its start and
  // its limit. This takes in its marks.
  const bool rowCovered = pane && rowLine->settings.overrideIndex == kNoCpValue &&
                          selFirst <= int32_t(row.start) + 2 && selLimit >= int32_t(row.limit) - 2;
  const bool edgeLines = !rowLine->plainView && !bordered && !plain && pane && (pane->contentsFlags[3] || rowCovered);
  // The table's back colour fills the whole row rectangle first, so the cell fills and borders go
  // over it.
  if (IsVisibleKolor(props.border.back) && !plain) DrawRectangle(g_nilKolor, props.border.back, rowRect);

  QPainter* painter = CurrentQuartzContext();
  // One device pixel in view units: the device's pixel ratio times the pane's zoom. It is 1
  // without a painter.
  const double deviceScale = painter && painter->device() ? painter->device()->devicePixelRatioF() *
                                                               (pane && pane->zoom > 0 ? pane->zoom : 1.0)
                                                          : 1.0;
  const uint32_t count = uint32_t(layout.cells.size());
  CaretRecord caret;
  for (uint32_t column = 0; column < count; ++column) {
    const QRectF& cell = layout.cells[column];
    if (bordered) {
      BorderDisplay display;
      SetBorderDisplay(props.border.btype, layout.position, layout.rowCount, column, count, &display);
      const BorderSides sides = BorderThickness(props.border, display);
      DrawBorder(doc, props.border, true, display,
                 cell.adjusted(-sides.left, -sides.top, sides.right, sides.bottom));
    }
    DocRange range;
    IndexAndRangeForCell(table, row, 0, int32_t(column), &range);
    KnotEntry mark;
    const Kolor own = KnotEntryForTableColumn(row, column, &mark) ? Kolor(mark.word1) : g_nilKolor;
    const bool columnSelected = wholeRowSelected && pane->firstColumn != kNoCpValue &&
                                column >= pane->firstColumn && column < pane->columnLimit;
    // The cell's fill is chosen in order: a selected column's highlight, then the cell's own
    // colour, then the header look, then the stripe of an odd row.
    if (columnSelected) {
      if (!plain) DrawLineHighlight(rowLine, cell);
    } else if (IsVisibleKolor(own)) {
      DrawRectangle(g_nilKolor, own, cell);
    } else if (header) {
      DrawColumnHeader(dark, cell);
    } else if (odd) {
      const Kolor stripe = dark && props.stripecolor == g_defaultStripeKolor ? kDarkStripeKolor : props.stripecolor;
      DrawRectangle(g_nilKolor, stripe, cell);
    }
    float indents[4];
    GetCellIndents(indents, props, column, table, row);
    LineFormat line;
    if (!InitFormatLine(doc, pane, &line, cellFlags)) continue;
    line.settings = rowLine->settings;
    double top = cell.y() + indents[1];
    const double left = cell.x() + indents[0];
    uint32_t cp = range.first;
    // Lines below the cell's bottom are not formatted, and only lines meeting the clip are drawn.
    // The caret kept is from the last drawn line that reported one.
    while (cp < range.limit && top < cell.bottom()) {
      FormatLine(cp, layout.widths[column], &line);
      if (!CS_SAFE_ASSERT(line.endCp > cp)) break;
      const QRectF lineRect(left, top, Points(layout.widths[column]), line.lineHeight);
      if (lineRect.intersects(clip)) {
        CaretRecord record;
        DrawFormattedLine(&line, 0, g_nilKolor, &record, lineRect, clip);
        if (record.height > 0) caret = record;
      }
      top += line.lineHeight;
      cp = line.endCp;
    }
    ReleaseLineFormat(&line);
  }
  if (edgeLines) {
    // The negative inset grows the clip by two insertion-point widths on each side, so lines on
    // the row's edge are not cut.
    const double inset = -2.0 * InsertionPointWidth();
    ClipToRect(rowRect.adjusted(inset, inset, -inset, -inset));
    const float width = float(1.0 / deviceScale);
    const Kolor kolor = 0x64C0C0C0;
    const double top = SnapToDevice(rowRect.top(), deviceScale);
    const double bottom = SnapToDevice(rowRect.bottom(), deviceScale);
    const double left = SnapToDevice(layout.cells.front().left(), deviceScale);
    const double right = SnapToDevice(layout.cells.back().right(), deviceScale);
    DrawLine(kolor, float(left), float(top), float(right), float(top), width);
    // The bottom line is drawn only on the last row, because each following row draws its own top
    // along the same edge.
    if (IsLastRow(table, row)) DrawLine(kolor, float(left), float(bottom), float(right), float(bottom), width);
    DrawLine(kolor, float(left), float(top), float(left), float(bottom), width);
    DrawLine(kolor, float(right), float(top), float(right), float(bottom), width);
    for (uint32_t i = 0; i + 1 < count; ++i) {
      // The divider between two cells sits midway across the borders between them, snapped to a
      // device pixel.
      const double middle = SnapToDevice((layout.cells[i].right() + layout.cells[i + 1].left()) / 2, deviceScale);
      DrawLine(kolor, float(middle), float(top), float(middle), float(bottom), width);
    }
    ResetClip();
  }
  // The caret goes on top of the edge lines.
  if (caret.height > 0) {
    if (caretOut) {
      *caretOut = caret;
    } else {
      DrawInsertionPoint(caret.kolor, pane ? pane->zoom : 1.0f, QRectF(caret.x, caret.top, caret.width, caret.height));
    }
  }
}

// Invalidates the rectangle of every cell line that touches the span from cp to limit. The lines
// are found by formatting each cell again with the same widths and top padding as DrawTableRow, so
// the two must stay in step.
void MarkTableLines(Pane* pane, const LineFormat* rowLine, uint32_t cp, uint32_t limit, const QRectF& rowRect) {
  if (!rowLine || !rowLine->document) return;
  CorvaneDoc* doc = rowLine->document;
  KnotFormat rowKnot;
  RowLayout layout;
  if (!RowOfLine(rowLine, &rowKnot) || !LayOutRow(rowLine, rowKnot, rowRect, &layout)) return;
  for (uint32_t column = 0; column < layout.cells.size(); ++column) {
    DocRange range;
    IndexAndRangeForCell(layout.table, layout.row, 0, int32_t(column), &range);
    // A cell lying wholly before cp or at or past limit is skipped without being formatted.
    if (range.limit < cp || range.first >= limit) continue;
    float indents[4];
    GetCellIndents(indents, layout.props, column, layout.table, layout.row);
    LineFormat line;
    if (!InitFormatLine(doc, pane, &line, kLineInTableCell)) continue;
    double top = layout.cells[column].y() + indents[1];
    uint32_t at = range.first;
    while (at < range.limit) {
      FormatLine(at, layout.widths[column], &line);
      if (!CS_SAFE_ASSERT(line.endCp > at)) break;
      if (line.endCp >= cp && at < limit)
        InvalViewRect(pane, QRectF(layout.cells[column].x(), top, layout.cells[column].width(), line.lineHeight));
      top += line.lineHeight;
      at = line.endCp;
    }
    ReleaseLineFormat(&line);
  }
}
