#pragma once
// A paint shared out among the pool's threads in bands of rows (or
// columns), as the canvas's paint and a large rendering do alike: how many
// bands pay, and where to cut so that each band has about as much work.

#include <cstddef>
#include <vector>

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

// At most this many bands;
constexpr int kMaxPaintBands = 8;
// what drawing an element costs beside its pixels, as many pixels;
constexpr double kElementPaintWork = 256;
// bands pay while at most one element in this many is drawn one at a time;
constexpr size_t kMaxSerialShare = 16;
// and fewer elements paint faster than the bands are handed out and
// gathered.
constexpr size_t kMinBandedElements = 64;
