#pragma once
// The pictures a copy of the canvas's selection offers other programs: the
// selection rendered when it is copied, at one pixel a point or, for a
// selection too large or of too many elements to be drawn in full at once,
// smaller, with what is then a few pixels across sketched; and one page of
// PDF drawn from the copied records, on a pool thread.

#include <QByteArray>
#include <QRectF>
#include <cstdint>
#include <functional>
#include <span>

#include "support/CSImage.h"

class DRDrawing;
class DRDrawView;
class DRElement;

// A picture of a copy holds at most this many pixels.
constexpr int64_t kMaxCopyPicturePixels = int64_t(1) << 22;
// A selection of more elements than this is pictured small enough that all
// but this many are a few pixels across and sketched, and its PDF is that
// picture on a page rather than the elements drawn one by one.
constexpr size_t kMaxFullyDrawnCopyElements = 20000;
// Yet the longer side of such a picture keeps this many pixels (or the
// area's own number of points, when it has fewer).
constexpr double kMinCopyPictureSide = 1024;

// The area of the canvas's selection that a copy pictures, in whole points;
// empty when there is none.
QRectF CopyPictureArea(const DRDrawView& view);
// Pixels a point of the picture of `elements` over `area` (points): 1, or
// less as above.
double CopyPictureScale(const QRectF& area, std::span<DRElement* const> elements);
// The selection of the canvas, which is drawing to the clip, rendered at
// that scale (set in `scale`) with its white and clear margins trimmed;
// null when there is nothing to render. `meanwhile` runs on the calling
// thread while the pool's threads render a picture that is made smaller,
// and before a picture at full size; it changes nothing the elements draw
// from.
CSImage CreateCopyPicture(DRDrawing& drawing, const QRectF& area, std::span<DRElement* const> elements, double* scale,
                          const std::function<void()>& meanwhile);

// What a copy takes of the drawing's background image for its PDF.
struct DRCopyBackground {
  CSImage image;
  QRectF rect;  // points
  double opacity = 1;
};
DRCopyBackground CopyBackgroundOf(const DRDrawing& drawing);
// One page of `area` (points) with the background and the elements of the
// own clipboard types drawn on it, as the canvas draws a selection to the
// clip; empty when the records hold no element. Any thread may make it
// while the main thread edits and draws: the elements read from the
// records are its own, and none of them reaches the windows' state. A
// background that is a PDF page is drawn through its renderer, which is
// for one thread at a time.
QByteArray PdfOfCopiedRecords(const QByteArray& records, const QByteArray& images, const QRectF& area,
                              const DRCopyBackground& background);
