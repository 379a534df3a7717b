#include "model/SketchCells.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

void Blend(SketchCells::Colour& cell, const SketchCells::Colour& colour, double share) {
  const float by = float(share);
  const float keep = 1.0f - colour.alpha * by;
  cell.red = colour.red * by + cell.red * keep;
  cell.green = colour.green * by + cell.green * keep;
  cell.blue = colour.blue * by + cell.blue * keep;
  cell.alpha = colour.alpha * by + cell.alpha * keep;
}

// A cell's colour as a pixel word, laid over pixels: each takes the colour
// over what of it shows below.
struct CellWord {
  QRgb word = 0;
  uint32_t keep = 255;  // of 255, what of the pixel below shows through

  explicit CellWord(const SketchCells::Colour& colour) {
    const auto level = [](float value) { return std::clamp(int(value * 255.0f + 0.5f), 0, 255); };
    const int alpha = level(colour.alpha);
    word = qRgba(std::min(level(colour.red), alpha), std::min(level(colour.green), alpha),
                 std::min(level(colour.blue), alpha), alpha);
    keep = uint32_t(255 - alpha);
  }
  bool isEmpty() const { return word == 0; }
  void over(QRgb* row, int from, int to) const {
    for (int x = from; x < to; ++x) {
      // Each channel of the pixel below times keep / 255, rounded, two at a
      // time; no sum exceeds 255, as neither word holds more than its alpha.
      const QRgb below = row[x];
      uint32_t redBlue = (below & 0xff00ff) * keep;
      redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
      uint32_t alphaGreen = ((below >> 8) & 0xff00ff) * keep;
      alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
      row[x] = (redBlue | alphaGreen) + word;
    }
  }
};

inline double Overlap(double low, double high, double from, double to) {
  return std::max(0.0, std::min(high, to) - std::max(low, from));
}

// What of a row of cells from `low` to `high` (device pixels) a shape
// covers: the share of the row's height, and the span across at the middle
// of that part (an ellipse's chord there); a share of 0 where it misses.
struct RowPart {
  double down = 0;
  double left = 0;
  double right = 0;
};
RowPart PartOfRow(const QRectF& shape, bool oval, double low, double high, double side) {
  const double top = std::max(low, shape.top()), bottom = std::min(high, shape.bottom());
  if (!(bottom > top)) return {};
  if (!oval) return {(bottom - top) / side, shape.left(), shape.right()};
  const double t = ((top + bottom) / 2 - shape.center().y()) / (shape.height() / 2);
  if (!(std::abs(t) < 1)) return {};
  const double half = shape.width() / 2 * std::sqrt(1 - t * t);
  return {(bottom - top) / side, shape.center().x() - half, shape.center().x() + half};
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

int SketchCells::cellSideFor(const QRectF& area) const {
  QRectF clipped;
  if (!clip(area, &clipped)) return 0;
  for (const Grid& grid : m_grids) {
    const auto [left, right] = CellsOf(clipped.left(), clipped.right(), grid.side, grid.columns);
    const auto [top, bottom] = CellsOf(clipped.top(), clipped.bottom(), grid.side, grid.rows);
    if (int64_t(right - left) * (bottom - top) <= kMaxMarkCells) return grid.side;
  }
  return m_grids.back().side;
}

SketchCells::Grid& SketchCells::gridFor(const QRectF& clipped) {
  const int side = cellSideFor(clipped);
  Grid* chosen = &m_grids.back();
  for (Grid& grid : m_grids) {
    if (grid.side == side) {
      chosen = &grid;
      break;
    }
  }
  if (chosen->cells.empty()) chosen->cells.resize(size_t(chosen->columns) * size_t(chosen->rows));
  m_empty = false;
  return *chosen;
}

template <typename Cover>
int SketchCells::forEachCell(Grid& grid, const QRectF& clipped, const QRectF& area, bool oval, const QRectF& hole,
                             Cover&& cover) {
  const double side = grid.side;
  const bool holed = hole.width() > 0 && hole.height() > 0;
  int covered = 0;
  const auto [top, bottom] = CellsOf(clipped.top(), clipped.bottom(), grid.side, grid.rows);
  for (int row = top; row < bottom; ++row) {
    const double low = std::max(clipped.top(), row * side), high = std::min(clipped.bottom(), (row + 1) * side);
    const RowPart part = PartOfRow(area, oval, low, high, side);
    if (!(part.down > 0)) continue;
    const RowPart inside = holed ? PartOfRow(hole, oval, low, high, side) : RowPart();
    const double left = std::max(part.left, clipped.left()), right = std::min(part.right, clipped.right());
    Colour* cells = grid.cells.data() + size_t(row) * size_t(grid.columns);
    const auto [from, to] = CellsOf(left, right, grid.side, grid.columns);
    for (int column = from; column < to; ++column) {
      const double start = std::max(left, column * side), end = std::min(right, (column + 1) * side);
      double share = part.down * std::max(0.0, end - start) / side;
      if (inside.down > 0)
        share -= inside.down * Overlap(inside.left, inside.right, column * side, (column + 1) * side) / side;
      if (!(share > 1e-6)) continue;
      cover(cells[column], share, (start + end) / 2, (low + high) / 2);
      ++covered;
    }
  }
  return covered;
}

int SketchCells::mark(const QRectF& area, bool oval, const Colour& colour, const QRectF& hole) {
  if (!(colour.alpha > 0)) return 0;
  QRectF clipped;
  if (!clip(area, &clipped)) return 0;
  return forEachCell(gridFor(clipped), clipped, area, oval, hole,
                     [&colour](Colour& cell, double share, double, double) { Blend(cell, colour, share); });
}

int SketchCells::markSampled(const QRectF& area, const std::function<Colour(double, double)>& sample) {
  QRectF clipped;
  if (!clip(area, &clipped)) return 0;
  return forEachCell(gridFor(clipped), clipped, area, false, QRectF(),
                     [&](Colour& cell, double share, double x, double y) {
                       Blend(cell, sample((x - area.left()) / area.width(), (y - area.top()) / area.height()), share);
                     });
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
        const CellWord word(grid->cells[size_t(row) * size_t(grid->columns) + size_t(column)]);
        if (word.isEmpty()) continue;
        const int left = column * grid->side, right = std::min(left + grid->side, m_pixels.width());
        for (int y = top; y < bottom; ++y) word.over(reinterpret_cast<QRgb*>(bits + y * bytesPerLine), left, right);
      }
    }
    std::vector<Colour>().swap(grid->cells);
  }
}
