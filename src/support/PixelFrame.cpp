#include "support/PixelFrame.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <algorithm>
#include <cmath>

namespace {

// x * a / 255, rounded as the raster engine's blends round it.
inline uint MultiplyLevel(uint x, uint a) {
  const uint t = x * a;
  return (t + (t >> 8) + 0x80) >> 8;
}

// The coverage the raster engine gives the pixel at either end of a side:
// a side runs from the centre of its first pixel to the centre of its
// last, so that each corner is covered twice by about half.
constexpr uint kEndCoverage = 127;

// The pixel whose centre lies at `at` (device pixels), when one does.
bool CentredPixel(double at, int* pixel) {
  const double below = std::floor(at);
  if (at - below != 0.5 || !(std::abs(below) < 1e8)) return false;
  *pixel = int(below);
  return true;
}

}  // namespace

bool StrokePixelFrame(QPainter* painter, const QRectF& rect, const QPen& pen) {
  if (!painter || !painter->isActive()) return false;
  QPaintDevice* device = painter->device();
  if (!device || device->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(device);
  // Written in place: an image shared with another would be copied away
  // from under the painter.
  if (!image->isDetached()) return false;
  if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32) return false;
  if (!painter->testRenderHint(QPainter::Antialiasing) || painter->hasClipping() || painter->opacity() != 1.0 ||
      painter->compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  if (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern || pen.widthF() != 1.0 ||
      pen.joinStyle() != Qt::MiterJoin || pen.capStyle() != Qt::SquareCap || pen.color().alpha() != 255)
    return false;
  const QTransform& toDevice = painter->deviceTransform();
  if (toDevice.type() > QTransform::TxTranslate) return false;
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!CentredPixel(rect.left() + toDevice.dx(), &left) || !CentredPixel(rect.right() + toDevice.dx(), &right) ||
      !CentredPixel(rect.top() + toDevice.dy(), &top) || !CentredPixel(rect.bottom() + toDevice.dy(), &bottom))
    return false;
  if (right - left < 2 || bottom - top < 2) return false;

  // Opaque: premultiplied as it is.
  const QRgb full = pen.color().rgba();
  const uint endRed = MultiplyLevel(qRed(full), kEndCoverage), endGreen = MultiplyLevel(qGreen(full), kEndCoverage),
             endBlue = MultiplyLevel(qBlue(full), kEndCoverage), endAlpha = MultiplyLevel(255, kEndCoverage);
  const uint keep = 255 - endAlpha;
  const auto blendEnd = [&](QRgb* pixel) {
    const QRgb was = *pixel;
    *pixel = qRgba(int(endRed + MultiplyLevel(qRed(was), keep)), int(endGreen + MultiplyLevel(qGreen(was), keep)),
                   int(endBlue + MultiplyLevel(qBlue(was), keep)), int(endAlpha + MultiplyLevel(qAlpha(was), keep)));
  };
  uchar* bits = image->bits();
  const qsizetype bytesPerLine = image->bytesPerLine();
  const auto at = [&](int x, int y) { return reinterpret_cast<QRgb*>(bits + y * bytesPerLine) + x; };

  // Within the device's clip, a rectangle at a time (the image when none).
  const auto drawWithin = [&](const QRect& clip) {
    const QRect area = clip & image->rect();
    if (area.isEmpty()) return;
    // Across the top and the bottom, and down the sides, between corners.
    const int fromX = std::max(left + 1, area.left()), toX = std::min(right - 1, area.right());
    for (const int y : {top, bottom}) {
      if (y < area.top() || y > area.bottom()) continue;
      if (fromX <= toX) std::fill(at(fromX, y), at(toX, y) + 1, full);
    }
    const int fromY = std::max(top + 1, area.top()), toY = std::min(bottom - 1, area.bottom());
    for (const int x : {left, right}) {
      if (x < area.left() || x > area.right()) continue;
      for (int y = fromY; y <= toY; ++y) *at(x, y) = full;
    }
    // Each corner takes the ends of its two sides.
    for (const int y : {top, bottom}) {
      for (const int x : {left, right}) {
        if (!area.contains(x, y)) continue;
        blendEnd(at(x, y));
        blendEnd(at(x, y));
      }
    }
  };
  const QPaintEngine* engine = painter->paintEngine();
  const QRegion clip = engine ? engine->systemClip() : QRegion();
  if (clip.isEmpty()) {
    drawWithin(image->rect());
  } else {
    for (const QRect& part : clip) drawWithin(part);
  }
  return true;
}
