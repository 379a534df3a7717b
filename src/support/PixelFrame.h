#pragma once
// The outline of a rectangle one device pixel wide whose sides lie on the
// centres of pixels, written straight into the painter's image: the frame
// every selected element shows, drawn for thousands of elements a paint,
// where the painter's path stroking costs many times more.

class QPainter;
class QPen;
class QRectF;

// Strokes the rectangle (painter units) with the pen, pixel for pixel as
// the painter would stroke it as a path, and returns true; false, having
// drawn nothing, unless the painter draws antialiased, source-over, fully
// opaque and unclipped (its device's own clip aside) into a 32-bit
// premultiplied or opaque image, moved but neither scaled nor turned; the pen is
// solid, opaque, one pixel wide, mitred with square caps; and each side of
// the rectangle lies on the centre of a pixel, two pixels apart at least.
bool StrokePixelFrame(QPainter* painter, const QRectF& rect, const QPen& pen);
