#pragma once
// How a rendering of many elements is shared out among the pool's threads:
// the rows of each band and the elements each draws, each element prepared
// for drawing on other threads (or marked to be sketched) beforehand.

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/DRCanvasHost.h"
#include "model/DrawingPainter.h"

class DRDrawing;
class DRElementHostingView;

// The bands a rendering of `rows` rows is cut into: their first rows (and
// the end), the elements each draws (list positions, from the back to the
// front) and what they share. Empty when the rendering does not pay to be
// shared, or the elements could not be prepared for it.
struct RenderBands {
  std::vector<int> starts;
  std::vector<DRPaintBand> bands;
  std::unique_ptr<DRCanvasHost::SharedPaint> shared;
  // By list position: not prepared, as the sketch should take it (empty
  // when every element was prepared).
  std::vector<bool> unprepared;
};

// The plan of a rendering of `area` into `pixels` at `scale` whose bitmap
// takes `imageBytes`, made on the calling thread (none on a pool thread).
// The plan leaves out what the elements in front hide: on a sketched
// picture (`sketchTiny`) what hardly shows, on any other what opaque paint
// covers whole (no pixel changes), and is made in one band for that alone; from `sketchTextsFrom`
// texts are measured for the sketch alone, and from `markFrom` the walk
// stops looking for hidden elements and only finds the rows of those it
// has not come to, which the bands mark in coarse cells.
RenderBands PlanRenderBands(const DRDrawing& drawing, const QRectF& area, QSize pixels, QSizeF scale, DRPaintMode mode,
                            DRCanvasHost* canvas, DRElementHostingView* host, int64_t imageBytes, bool sketchTiny,
                            std::optional<std::chrono::steady_clock::time_point> sketchTextsFrom,
                            std::optional<std::chrono::steady_clock::time_point> markFrom);
