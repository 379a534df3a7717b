#include "model/SketchCells.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// The premultiplied word over what lies below: each channel below times
// keep / 255, rounded, two at a time, plus the word's; no sum exceeds 255,
// as the word holds no channel above its alpha and keep is 255 less that.
inline void Over(QRgb& below, QRgb word, uint32_t keep) {
  uint32_t redBlue = (below & 0xff00ff) * keep;
  redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  uint32_t alphaGreen = ((below >> 8) & 0xff00ff) * keep;
  alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  below = (redBlue | alphaGreen) + word;
}

// A colour as a premultiplied word, by the share of a cell it covers
// (more than all of it spreads the ink of that much over the cell, as far
// as the colour's alpha allows), and what of the cell below shows through.
struct CellPaint {
  QRgb word = 0;
  uint32_t keep = 255;

  explicit CellPaint(const SketchCells::Colour& colour, double share = 1.0) {
    if (!(colour.alpha > 0) || !(share > 0)) return;
    const float by = float(std::min(share, 1.0 / colour.alpha));
    const auto level = [by](float value) { return std::clamp(int(value * by * 255.0f + 0.5f), 0, 255); };
    const int alpha = level(colour.alpha);
    word = qRgba(std::min(level(colour.red), alpha), std::min(level(colour.green), alpha),
                 std::min(level(colour.blue), alpha), alpha);
    keep = uint32_t(255 - alpha);
  }
  // Nothing to lay.
  bool isEmpty() const { return word == 0; }
  void over(QRgb* cells, int from, int to) const {
    for (int cell = from; cell < to; ++cell) Over(cells[cell], word, keep);
  }
};

// The span across a shape at the height `y` (device pixels), a rectangle
// or the ellipse in it; false where the height misses it.
inline bool SpanAt(const QRectF& shape, bool oval, double y, double* left, double* right) {
  if (!(y >= shape.top() && y < shape.bottom())) return false;
  if (!oval) {
    *left = shape.left();
    *right = shape.right();
    return true;
  }
  const double t = (y - shape.center().y()) / (shape.height() / 2);
  const double half = shape.width() / 2 * std::sqrt(std::max(0.0, 1 - t * t));
  *left = shape.center().x() - half;
  *right = shape.center().x() + half;
  return true;
}

// The first and the last (exclusive) cell of `side` whose middles lie in
// the span from `low` to `high`, within `count`.
inline std::pair<int, int> MiddlesWithin(double low, double high, int side, int count) {
  const int from = std::clamp(int(std::ceil(low / side - 0.5)), 0, count);
  const int to = std::clamp(int(std::ceil(high / side - 0.5)), from, count);
  return {from, to};
}

// The first and the last (exclusive) cell of `side` that the span from
// `low` to `high` meets, within `count`.
inline std::pair<int, int> CellsOf(double low, double high, int side, int count) {
  const int from = std::clamp(int(std::floor(low / side)), 0, count);
  const int to = std::clamp(int(std::ceil(high / side)), from, count);
  return {from, to};
}

}  // namespace

SketchCells::SketchCells(QSize pixels) : m_pixels(pixels) {
  if (pixels.width() <= 0 || pixels.height() <= 0) return;
  for (int64_t side = kSketchCellPixels;; side *= 2) {
    Grid grid;
    grid.side = int(side);
    grid.columns = int((pixels.width() + side - 1) / side);
    grid.rows = int((pixels.height() + side - 1) / side);
    m_grids.push_back(std::move(grid));
    // Any area within the target takes no more cells than the whole grid.
    if (int64_t(m_grids.back().columns) * m_grids.back().rows <= kMaxMarkCells) break;
  }
}

bool SketchCells::clip(const QRectF& area, QRectF* clipped) const {
  if (m_grids.empty()) return false;
  const double left = std::max(area.left(), 0.0), top = std::max(area.top(), 0.0);
  const double right = std::min(area.right(), double(m_pixels.width()));
  const double bottom = std::min(area.bottom(), double(m_pixels.height()));
  // Also false for sides that are not numbers.
  if (!(right > left) || !(bottom > top)) return false;
  *clipped = QRectF(QPointF(left, top), QPointF(right, bottom));
  return true;
}

size_t SketchCells::gridIndexFor(const QRectF& clipped) const {
  for (size_t index = 0; index < m_grids.size(); ++index) {
    const Grid& grid = m_grids[index];
    const auto [left, right] = CellsOf(clipped.left(), clipped.right(), grid.side, grid.columns);
    const auto [top, bottom] = CellsOf(clipped.top(), clipped.bottom(), grid.side, grid.rows);
    if (int64_t(right - left) * (bottom - top) <= kMaxMarkCells) return index;
  }
  return m_grids.size() - 1;
}

int SketchCells::cellSideFor(const QRectF& area) const {
  QRectF clipped;
  return clip(area, &clipped) ? m_grids[gridIndexFor(clipped)].side : 0;
}

SketchCells::Grid& SketchCells::gridFor(const QRectF& clipped) {
  Grid& grid = m_grids[gridIndexFor(clipped)];
  if (grid.cells.empty()) grid.cells.assign(size_t(grid.columns) * size_t(grid.rows), 0);
  m_empty = false;
  return grid;
}

int SketchCells::mark(const QRectF& area, bool oval, const Colour& fill, const Colour& line, const QRectF& hole) {
  if (!(fill.alpha > 0) && !(line.alpha > 0)) return 0;
  QRectF clipped;
  if (!clip(area, &clipped)) return 0;
  Grid& grid = gridFor(clipped);
  const int side = grid.side;
  const bool lined = line.alpha > 0;
  const bool holed = lined && hole.width() > 0 && hole.height() > 0;
  // The area within the target, and the hole's, found across the middle
  // of each row of cells the area meets.
  double areaInside = 0, holeInside = 0;
  {
    const auto [top, bottom] = CellsOf(clipped.top(), clipped.bottom(), side, grid.rows);
    for (int row = top; row < bottom; ++row) {
      const double low = std::max(clipped.top(), double(row) * side);
      const double high = std::min(clipped.bottom(), double(row + 1) * side);
      double left = 0, right = 0;
      if (SpanAt(area, oval, (low + high) / 2, &left, &right))
        areaInside += std::max(0.0, std::min(right, clipped.right()) - std::max(left, clipped.left())) * (high - low);
      const double holeLow = std::max(low, hole.top()), holeHigh = std::min(high, hole.bottom());
      if (holed && holeHigh > holeLow && SpanAt(hole, oval, (holeLow + holeHigh) / 2, &left, &right)) {
        holeInside +=
            std::max(0.0, std::min(right, clipped.right()) - std::max(left, clipped.left())) * (holeHigh - holeLow);
      }
    }
  }
  // Each colour is laid on whole cells: those whose middles the area holds
  // (in a row or a column that holds none, the cells holding the area's
  // middle), the line on those outside the hole shrunk by a cell, so that
  // it takes one at least inside the outline.
  const QRectF inner = holed ? hole.intersected(area.adjusted(side, side, -side, -side)) : QRectF();
  const std::pair<int, int> rows = MiddlesWithin(clipped.top(), clipped.bottom(), side, grid.rows);
  int top = rows.first, bottom = rows.second;
  const bool thin = top >= bottom;
  if (thin) {
    top = std::clamp(int(clipped.center().y() / side), 0, grid.rows - 1);
    bottom = top + 1;
  }
  const auto eachRow = [&](auto&& take) {
    for (int row = top; row < bottom; ++row) {
      const double y = thin ? clipped.center().y() : (row + 0.5) * side;
      double left = 0, right = 0;
      if (!SpanAt(area, oval, y, &left, &right)) continue;
      left = std::max(left, clipped.left());
      right = std::min(right, clipped.right());
      if (!(right > left)) continue;
      auto [from, to] = MiddlesWithin(left, right, side, grid.columns);
      if (from >= to) {
        from = std::clamp(int((left + right) / 2 / side), 0, grid.columns - 1);
        to = from + 1;
      }
      int innerFrom = to, innerTo = to;
      if (!inner.isEmpty() && SpanAt(inner, oval, y, &left, &right)) {
        const auto [start, end] = MiddlesWithin(left, right, side, grid.columns);
        innerFrom = std::clamp(start, from, to);
        innerTo = std::clamp(end, innerFrom, to);
      }
      take(row, from, to, innerFrom, innerTo);
    }
  };
  int64_t cells = 0, ringCells = 0;
  eachRow([&](int, int from, int to, int innerFrom, int innerTo) {
    cells += to - from;
    ringCells += (to - from) - (innerTo - innerFrom);
  });
  if (cells == 0) return 0;
  const double cellArea = double(side) * side;
  const CellPaint body(fill, areaInside / (double(cells) * cellArea));
  const CellPaint ring(lined && ringCells > 0 ? line : Colour(),
                       ringCells > 0 ? (areaInside - holeInside) / (double(ringCells) * cellArea) : 0.0);
  eachRow([&](int row, int from, int to, int innerFrom, int innerTo) {
    QRgb* at = grid.cells.data() + size_t(row) * size_t(grid.columns);
    if (!body.isEmpty()) body.over(at, from, to);
    if (!ring.isEmpty()) {
      ring.over(at, from, innerFrom);
      ring.over(at, innerTo, to);
    }
  });
  return int(cells);
}

int SketchCells::markSampled(const QRectF& area, const std::function<Colour(double, double)>& sample) {
  QRectF clipped;
  if (!clip(area, &clipped)) return 0;
  Grid& grid = gridFor(clipped);
  const double side = grid.side;
  int blended = 0;
  const auto [top, bottom] = CellsOf(clipped.top(), clipped.bottom(), grid.side, grid.rows);
  const auto [from, to] = CellsOf(clipped.left(), clipped.right(), grid.side, grid.columns);
  for (int row = top; row < bottom; ++row) {
    const double low = std::max(clipped.top(), row * side), high = std::min(clipped.bottom(), (row + 1) * side);
    QRgb* cells = grid.cells.data() + size_t(row) * size_t(grid.columns);
    for (int column = from; column < to; ++column) {
      const double start = std::max(clipped.left(), column * side);
      const double end = std::min(clipped.right(), (column + 1) * side);
      const double share = (high - low) * (end - start) / (side * side);
      if (!(share > 0)) continue;
      const Colour colour =
          sample(((start + end) / 2 - area.left()) / area.width(), ((low + high) / 2 - area.top()) / area.height());
      CellPaint(colour, share).over(cells, column, column + 1);
      ++blended;
    }
  }
  return blended;
}

void SketchCells::layOver(QImage* image) {
  if (m_empty) return;
  m_empty = true;
  const bool fits = image && image->size() == m_pixels && image->format() == QImage::Format_ARGB32_Premultiplied;
  uchar* bits = fits ? image->bits() : nullptr;
  const qsizetype bytesPerLine = fits ? image->bytesPerLine() : 0;
  for (auto grid = m_grids.rbegin(); grid != m_grids.rend(); ++grid) {
    if (grid->cells.empty()) continue;
    for (int row = 0; bits && row < grid->rows; ++row) {
      const int top = row * grid->side, bottom = std::min(top + grid->side, m_pixels.height());
      for (int column = 0; column < grid->columns; ++column) {
        const QRgb word = grid->cells[size_t(row) * size_t(grid->columns) + size_t(column)];
        if (word == 0) continue;
        const uint32_t keep = 255 - qAlpha(word);
        const int left = column * grid->side, right = std::min(left + grid->side, m_pixels.width());
        for (int y = top; y < bottom; ++y) {
          auto* pixels = reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
          for (int x = left; x < right; ++x) Over(pixels[x], word, keep);
        }
      }
    }
    std::vector<QRgb>().swap(grid->cells);
  }
}
