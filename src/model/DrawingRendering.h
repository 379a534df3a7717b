#pragma once
// A drawing rendered into a bitmap of its own, on the pool's threads while
// the caller goes on (DrawingRendering) or waits (RenderDrawing).

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <cstdint>
#include <memory>

#include "model/DRPaintMode.h"

class DRCanvasHost;
class DRDrawing;
class DRElementHostingView;

// Renders `area` (view points) at `scale` pixels a point across and down
// into a new premultiplied ARGB bitmap of `pixels` whose top left shows the
// area's top left, over the background colour (transparent leaves it
// clear); `sketchTiny` sketches the elements a few pixels across and leaves
// out those the fills in front of them hide (OcclusionMask): a small
// picture of a whole drawing that need not be exact. A null image when the
// bitmap cannot be made.
//
// Qt's raster engine splits every fill of more than a few dozen spans
// across the global thread pool unless the painting thread belongs to that
// pool; for a drawing of many small shapes the hand-offs cost several times
// the fills themselves. A large rendering therefore runs on a pool thread
// while the caller waits (on the caller's thread when no pool thread is
// free), and draws exactly what it would draw on the caller's thread.
// `inBands` shares a large rendering of many elements among several pool
// threads, each drawing the elements that reach a band of rows, as the
// canvas shares its paint, and leaves out the elements that opaque paint in
// front hides whole; the pixels are the same as from one thread.
QImage RenderDrawing(const DRDrawing& drawing, const QRectF& area, QSize pixels, DRPaintMode mode, DRCanvasHost* canvas,
                     DRElementHostingView* host, const QColor& background = Qt::transparent,
                     QSizeF scale = QSizeF(1, 1), bool sketchTiny = false, bool inBands = false);

// A rendering as RenderDrawing() makes it, under way on the pool's threads
// (a small one is made at once; one in bands is planned on a thread of its
// own) while the caller goes on. With sketches and a time limit (seconds
// from the start, none at 0), the plan stops looking for hidden elements
// then, and every element the rendering has not drawn by then is marked in
// coarse cells (ElementSketch::hurryFrom), a bounded amount of work each
// and none left out, so that a large drawing's picture is done soon after
// that time whatever it holds. The caller changes nothing the elements draw
// from, and writes nothing they keep, until finish() has answered; the
// destructor waits for a rendering nobody finished, so that one abandoned
// on an error never outlives what it reads.
class DrawingRendering {
 public:
  // Null when the bitmap cannot be made.
  static std::unique_ptr<DrawingRendering> start(const DRDrawing& drawing, const QRectF& area, QSize pixels,
                                                 DRPaintMode mode, DRCanvasHost* canvas, DRElementHostingView* host,
                                                 const QColor& background = Qt::transparent,
                                                 QSizeF scale = QSizeF(1, 1), bool sketchTiny = false,
                                                 bool inBands = false, double timeLimit = 0);
  ~DrawingRendering();
  DrawingRendering(const DrawingRendering&) = delete;
  DrawingRendering& operator=(const DrawingRendering&) = delete;
  // Waits for the rendering and answers it (once).
  QImage finish();

 private:
  struct State;
  explicit DrawingRendering(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

// Below this many pixels a rendering stays on the caller's thread: its
// fills are too small to be split, and the hand-off would cost more.
constexpr int64_t kPoolRenderPixels = 256 * 256;
