#pragma once
// Coarse cells over the pixels of a rendering, for the marks a sketch makes
// once it is out of time (ElementSketch::hurryFrom): a mark lays a colour
// on the cells whose middles its area holds, its alpha made up for the
// cells' area against the area's own (a tiny area's on the cell holding its
// middle), so that it puts down the ink the area would. It is made on the
// finest of a few grids (cells kSketchCellPixels a side, then twice, four
// times ... as large) on which it takes at most kMaxMarkCells cells, so
// that a mark costs a bounded amount of work whatever its size. The grids
// are laid over the pixels at the end, the coarsest first: a mark on
// coarser cells lies under those on finer ones whatever their order (a
// large element is mostly behind the small ones).

#include <QRectF>
#include <QRgb>
#include <QSize>
#include <cstdint>
#include <functional>
#include <vector>

class QImage;

// The side, in device pixels, of the finest cells.
constexpr int kSketchCellPixels = 4;
// The most cells one mark blends.
constexpr int kMaxMarkCells = 1024;

// A colour premultiplied by its alpha, each channel from 0 to 1.
struct SketchColour {
  float red = 0, green = 0, blue = 0, alpha = 0;
};

class SketchCells {
 public:
  using Colour = SketchColour;

  // Cells over a target of `pixels`; none for an empty size.
  explicit SketchCells(QSize pixels);

  // Whether a mark was made since the cells were last laid.
  bool isEmpty() const { return m_empty; }
  // Lays the fill on the area (device pixels), a rectangle or the ellipse
  // inside it, and the line over it on the ring around the hole of the
  // same shape within it (all of it when the hole is empty; a cell wide at
  // least), each putting down the ink of its own area; answers how many
  // cells it took (kMaxMarkCells at most).
  int mark(const QRectF& area, bool oval, const Colour& fill, const Colour& line = Colour(),
           const QRectF& hole = QRectF());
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
    // Premultiplied pixel words, made at the first mark.
    std::vector<QRgb> cells;
  };
  // The area cut to the target; false when nothing of it remains.
  bool clip(const QRectF& area, QRectF* clipped) const;
  // The finest grid on which the clipped area takes at most kMaxMarkCells
  // cells (the coarsest holds the whole target within them).
  size_t gridIndexFor(const QRectF& clipped) const;
  // That grid, its cells made.
  Grid& gridFor(const QRectF& clipped);

  QSize m_pixels;
  std::vector<Grid> m_grids;
  bool m_empty = true;
};
