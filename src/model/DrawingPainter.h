#pragma once
// The one routine that paints a drawing's content: the background image,
// then the elements from the back to the front, then the element a tool is
// making. The canvas, the image and PDF export, the eyedropper and the
// print view all paint through it, each in its mode; what only the screen
// shows (white, grid, page breaks, rubber band, guides) stays with the
// canvas. Its callers share a paint among the pool's threads (PoolPaints.h,
// PaintBands.h) or render into a bitmap of its own (DrawingRendering.h)
// through this header too.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/DRCanvasHost.h"
#include "model/DRPaintMode.h"
#include "model/DrawingRendering.h"
#include "model/PaintBands.h"
#include "model/PoolPaints.h"

class DRCanvasHost;
class DRDrawing;
class DRElement;
class DRElementHostingView;
class ElementSketch;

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
