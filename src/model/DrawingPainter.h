#pragma once
// The one routine that paints a drawing's content: the background image,
// then the elements from the back to the front, then the element a tool is
// making. The canvas, the image and PDF export, the eyedropper and the
// print view all paint through it, each in its mode; what only the screen
// shows (white, grid, page breaks, rubber band, guides) stays with the
// canvas.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/DRCanvasHost.h"

class DRCanvasHost;
class DRDrawing;
class DRElement;
class DRElementHostingView;
class ElementSketch;

enum class DRPaintMode {
  Screen,  // the canvas on the screen
  Clip,    // the selection only, for the clipboard or an export of it
  Image,   // the whole drawing into an image or a PDF page
  Print,   // the print view: hidden texts left out, culled by printing bounds
};

// The margin around an element's bounds that its selection casing and grab
// dots may paint (half a dot outside the casing, the casing half a dot
// outside the frame), and a point to spare.
constexpr double kCullingMargin = 10.0;

// The area (view points) an element may paint on the canvas: its bounds
// grown by kCullingMargin; empty for no element. CullingRectForBounds grows
// bounds already measured (bounds(false)) the same way.
QRectF CullingRectForElement(const DRElement* element);
QRectF CullingRectForBounds(const CSRect& bounds);

// Paints what of the drawing lies in `area` (view points) on the current
// painter (CurrentQuartzContext()), which is set up in view points. The
// canvas (null for none) gives the typing element, the element being made
// and the culling areas; the host is the view the elements draw in (the
// canvas, the print view, or null). With a sketch, elements tiny on its
// device that have one are sketched. Nothing without a painter.
//
// With a band, the paint is one of several on threads of their own, each
// drawing the elements at the band's positions, culled as above, under the
// band's shared locks (as DRCanvasHost::SharedPaint describes, the
// elements drawn one at a time marked in it); the elements were prepared
// for it (DRElement::prepareToDrawConcurrently), but for those marked
// unprepared (by list position), which the sketch should take and which
// are otherwise drawn one at a time.
struct DRPaintBand {
  DRCanvasHost::SharedPaint* shared = nullptr;
  std::vector<uint32_t> positions;
  const std::vector<bool>* unprepared = nullptr;
};
void PaintDrawing(const DRDrawing& drawing, const QRectF& area, DRPaintMode mode, DRCanvasHost* canvas,
                  DRElementHostingView* host, ElementSketch* sketch = nullptr, const DRPaintBand* band = nullptr);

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
// canvas shares its paint; the pixels are the same as from one thread.
QImage RenderDrawing(const DRDrawing& drawing, const QRectF& area, QSize pixels, DRPaintMode mode, DRCanvasHost* canvas,
                     DRElementHostingView* host, const QColor& background = Qt::transparent,
                     QSizeF scale = QSizeF(1, 1), bool sketchTiny = false, bool inBands = false);

// Paints handed to the global pool's threads at once, each on a thread of
// its own, while the caller goes on. wait() runs those no thread was free
// for on the calling thread (all of them when that is a pool thread
// already) and waits for the rest; the destructor waits when nobody did.
// Whatever a paint reads or writes is handed over and back with it, and so
// is what it throws: wait() throws the first again once every paint is
// done (the destructor lets it go).
class PoolPaints {
 public:
  explicit PoolPaints(std::vector<std::function<void()>> paints);
  ~PoolPaints();
  PoolPaints(const PoolPaints&) = delete;
  PoolPaints& operator=(const PoolPaints&) = delete;
  void wait();

 private:
  // Runs or waits for every paint, keeping the first exception.
  void finish() noexcept;
  struct State;
  std::unique_ptr<State> m_state;
};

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

// What the canvas's paint and a rendering share out in bands among the
// pool's threads alike: at most this many bands;
constexpr int kMaxPaintBands = 8;
// what drawing an element costs beside its pixels, as many pixels;
constexpr double kElementPaintWork = 256;
// bands pay while at most one element in this many is drawn one at a time;
constexpr size_t kMaxSerialShare = 16;
// and fewer elements paint faster than the bands are handed out and
// gathered.
constexpr size_t kMinBandedElements = 64;

// Runs the paint on a thread of the global pool and waits for it; on the
// calling thread when that is a pool thread already or no thread is free.
// Whatever the paint reads or writes is handed over and back with it, so
// the caller's thread may share anything with it that it leaves alone
// while it waits.
void RunOnPoolThread(const std::function<void()>& paint);
// Runs the paints at once, each on a thread of the global pool, and waits
// for all of them (PoolPaints).
void RunOnPoolThreads(const std::vector<std::function<void()>>& paints);

// A stretch along the axis of a paint cut into bands, and the work there:
// from `from` to `to` (pixels from the start of the span), `weight` spread
// evenly over it.
struct PaintWork {
  double from = 0;
  double to = 0;
  double weight = 0;
};
// Where to cut a span `span` pixels long into `count` bands of about equal
// work: count - 1 rising positions strictly inside the span, each band at
// least a pixel; work outside the span is left out. Equal bands when there
// is no work.
std::vector<int> CutsByWork(const std::vector<PaintWork>& work, int span, int count);
