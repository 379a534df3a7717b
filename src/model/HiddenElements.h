#pragma once
// Leaving out of a rendering the elements that the fills in front of them
// hide (OcclusionMask), on a walk from the front to the back; a walk with a
// time limit stops looking at that time and takes every element left. The
// canvas leaves out those that opaque paint in front hides whole.

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTransform>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/DRPaintMode.h"
#include "model/OcclusionMask.h"
#include "model/PaintedElements.h"

class DRCanvasHost;
class DRDrawing;
class DRElement;
class DRElementHostingView;
class QPainter;

// On a walk from the front to the back: whether what is in front hides the
// element; if not, what the element covers is added to the mask.
bool HiddenBehind(OcclusionMask& mask, DRElement* element, DRPaintMode mode, const DRElement* typing,
                  const DRElementHostingView* selector);

// The same on a Cover::Opaque mask, for a rendering drawn in full: whether
// opaque paint in front covers whole all that the element may paint (a
// plain shape's or picture's bounds and a smoothed pixel; for any other,
// what the canvas culls it by, a shadow's blur besides), so that leaving it
// out changes no pixel.
bool HiddenWhole(OcclusionMask& mask, DRElement* element, DRPaintMode mode, const DRElement* typing,
                 const DRElementHostingView* selector, DRCanvasHost& canvas);

// The mask of a rendering of `area` into `pixels` at `scale`.
OcclusionMask RenderingMask(const QRectF& area, QSize pixels, QSizeF scale,
                            OcclusionMask::Cover kind = OcclusionMask::Cover::Rendering);

// A walk that looks for hidden elements reads the clock every this many
// elements.
constexpr size_t kPlanClockEvery = 64;

// Whether a walk with a time limit (`markFrom`) is past it, read at every
// kPlanClockEvery-th step.
bool PastTimeLimit(const std::optional<std::chrono::steady_clock::time_point>& markFrom, size_t step, bool past);

// The list positions, from the back to the front, of the elements that
// what lies in front of them does not hide on the rendering. Past the time
// limit the walk stops looking: the elements it has not come to, which the
// sketch will mark in coarse cells, are all taken.
std::vector<uint32_t> UnhiddenPositions(const DRDrawing& drawing, const QRectF& area, QSize pixels, QSizeF scale,
                                        DRPaintMode mode, DRCanvasHost* canvas, DRElementHostingView* host,
                                        std::optional<std::chrono::steady_clock::time_point> markFrom);

// A paint on the canvas: through `toDevice` (points to the device's pixels,
// scaling and moving only) in plain source-over paint, changing no pixel
// outside `pixels` (the device's).
struct CanvasPixels {
  QTransform toDevice;
  QRect pixels;
};

// That of a painter set up in view points: the pixels of its device within
// its clip and the device's; nothing when what it paints is not laid on
// the pixels as it is (an opacity, another composition, a device that is
// no raster image) or its clip is larger than kMaxCanvasMaskPixels.
std::optional<CanvasPixels> CanvasPixelsOf(const QPainter& painter);
constexpr int64_t kMaxCanvasMaskPixels = int64_t(64) << 20;

// Drops from `positions` (list positions, from the back to the front, as
// the canvas's paint takes them) each element that paint of full opacity
// drawn after it covers wholly on the paint: every pixel within a device
// pixel of what the canvas culls it by (its bounds, selection casing and
// grab dots; a shadow's blur besides). The paint shows the very same
// pixels without them. Positions beyond the drawing's list are the members
// of opened groups that `members` names (OpenGroupsForPaint()), hidden and
// hiding as the drawing's own elements do; a group's finish is kept.
// With `casingAlone`, made to hold a flag for every position, an element
// kept whose body that paint covers wholly (DRElement::bodyAreaApart(),
// OcclusionMask::hidesExactly()) is marked there: the paint shows the same
// pixels with its casing drawn alone (DRElement::drawCasingAlone(),
// nothing where it is not selected). A selection aligned on one edge
// shows each casing beside the pictures in front that hide the bodies.
void DropHiddenOnCanvas(const DRDrawing& drawing, DRCanvasHost& canvas, const CanvasPixels& paint,
                        std::vector<uint32_t>& positions, const std::vector<PaintedMember>* members = nullptr,
                        std::vector<bool>* casingAlone = nullptr);
