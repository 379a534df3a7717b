#pragma once
// Coarse cells over the pixels of a rendering, for the marks a sketch makes
// once it is out of time (ElementSketch::hurryFrom): a mark blends a colour
// over the cells its area covers, each by the share of it covered, on the
// finest of a few grids (cells kSketchCellPixels a side, then twice, four
// times ... as large) on which it covers at most kMaxMarkCells cells, so
// that a mark costs a bounded amount of work whatever its size. The grids
// are laid over the pixels at the end, the coarsest first: a mark on
// coarser cells lies under those on finer ones whatever their order (a
// large element is mostly behind the small ones).

#include <QRectF>
#include <QSize>
#include <functional>
#include <vector>

class QImage;

// The side, in device pixels, of the finest cells.
constexpr int kSketchCellPixels = 4;
// The most cells one mark blends.
constexpr int kMaxMarkCells = 1024;

class SketchCells {
 public:
  // A colour premultiplied by its alpha, each channel from 0 to 1.
  struct Colour {
    float red = 0, green = 0, blue = 0, alpha = 0;
  };

  // Cells over a target of `pixels`; none for an empty size.
  explicit SketchCells(QSize pixels);

  // Whether a mark was made since the cells were last laid.
  bool isEmpty() const { return m_empty; }
  // Blends the colour over the area (device pixels), a rectangle or the
  // ellipse inside it, but for the hole of the same shape within it (none
  // when empty), each cell by the share of it that what remains covers;
  // answers how many cells it blended (kMaxMarkCells at most).
  int mark(const QRectF& area, bool oval, const Colour& colour, const QRectF& hole = QRectF());
  // Blends a picture over the area (device pixels): each cell takes the
  // colour `sample` gives at the middle of the part of it the area covers,
  // told as its place across and down the area (each from 0 to 1), by the
  // share of the cell covered; answers as mark() does.
  int markSampled(const QRectF& area, const std::function<Colour(double across, double down)>& sample);
  // The side (device pixels) of the cells a mark of the area is made on.
  int cellSideFor(const QRectF& area) const;
  // Lays the cells over the image's pixels (premultiplied ARGB32, of the
  // size the cells were made for), the coarsest first, and empties them.
  void layOver(QImage* image);

 private:
  struct Grid {
    int side = 0;
    int columns = 0;
    int rows = 0;
    std::vector<Colour> cells;  // made at the first mark
  };
  // The area cut to the target; false when nothing of it remains.
  bool clip(const QRectF& area, QRectF* clipped) const;
  // The grid for the clipped area, its cells made.
  Grid& gridFor(const QRectF& clipped);
  // Calls `cover(cell, share, x, y)` for each cell of the grid that the
  // area (a rectangle or the ellipse in it, but for the hole) covers within
  // the clipped one, with the middle of the part covered; answers how many.
  template <typename Cover>
  int forEachCell(Grid& grid, const QRectF& clipped, const QRectF& area, bool oval, const QRectF& hole, Cover&& cover);

  QSize m_pixels;
  std::vector<Grid> m_grids;
  bool m_empty = true;
};
