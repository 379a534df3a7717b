/*
 * Checks StrokePixelFrame pixel for pixel against the painter's own stroke of the same rectangle
 * as a path. Each case copies a seeded background and draws on it twice through Drawn, once with
 * StrokePixelFrame and once with ByPath, under the same translation, device clip and render hints.
 * The two images must match exactly. The second test checks that each case StrokePixelFrame turns
 * down returns false and leaves every pixel as it was.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <cstdint>
#include <functional>

#include "support/PixelFrame.h"

namespace {

// Pixels of every kind under the frame: opaque colours and, in a
// premultiplied image, translucent and clear ones.
QImage Background(QSize size, QImage::Format format, uint32_t seed) {
  // The constructor leaves pixels unset; the loops below write every one, so nothing uninitialised
  // reaches a comparison.
  QImage image(size, format);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      // A linear congruential step, so a given seed always yields the same background and a
      // failing case repeats exactly.
      seed = seed * 1103515245u + 12345u;
      // Two bits pick alpha 0, 85, 170 or 255; for example (seed >> 8) % 4 == 2 gives 170. RGB32
      // has no alpha, so it stays opaque.
      const int alpha = format == QImage::Format_RGB32 ? 255 : int((seed >> 8) % 4 * 85);
      const int red = int(seed >> 16) % 256, green = int(seed >> 20) % 256, blue = int(seed >> 24) % 256;
      // Premultiplying keeps each channel at or below alpha, which a premultiplied image requires;
      // alpha 0 gives an all-zero clear pixel, and alpha 255 leaves the colour unchanged.
      image.setPixel(x, y, qPremultiply(qRgba(red, green, blue, alpha)));
    }
  }
  return image;
}

struct Paint {
  QPointF moved;       // the painter's translation
  QRegion systemClip;  // the device's clip; none when empty
};

// The background with the frame drawn by `draw`, which says whether it drew.
QImage Drawn(const QImage& background, const Paint& paint, const std::function<bool(QPainter&)>& draw,
             bool* drew = nullptr) {
  // Works on a copy so one background serves both drawings and stays unchanged for the test that
  // compares against it.
  QImage image = background.copy();
  // An empty region means no device clip; it is set before the painter opens and cleared after it
  // closes, so it covers only this drawing.
  image.paintEngine()->setSystemClip(paint.systemClip);
  {
    // The painter lives in its own block so it has ended before the clip is cleared and the image
    // returned.
    QPainter painter(&image);
    // Both drawings use these hints; the second test shows StrokePixelFrame declines without
    // antialiasing.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.translate(paint.moved);
    const bool done = draw(painter);
    if (drew) *drew = done;
  }
  image.paintEngine()->setSystemClip(QRegion());
  return image;
}

QImage ByPath(const QImage& background, const Paint& paint, const QRectF& rect, const QPen& pen) {
  // The reference: the same rectangle and pen stroked as a path by the painter.
  return Drawn(background, paint, [&](QPainter& painter) {
    QPainterPath path;
    path.addRect(rect);
    painter.strokePath(path, pen);
    return true;
  });
}

QPen FramePen(const QColor& colour, bool cosmetic) {
  QPen pen(colour, 1.0);
  pen.setCosmetic(cosmetic);
  // Square corners; the second test shows round joins are declined.
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

}  // namespace

// Every pixel as the painter strokes the rectangle as a path: sides within
// the image, partly or wholly beyond it, of the least size, under a device
// clip of several parts, over opaque, translucent and clear pixels.
TEST(PixelFrame, DrawsThePixelsThePathStrokeDraws) {
  const QSize size(40, 30);
  // Three separate rectangles, so a frame can cross several clip edges and gaps.
  const QRegion clip = QRegion(2, 3, 17, 20) + QRegion(25, 0, 9, 13) + QRegion(0, 26, 40, 4);
  struct Row {
    const char* name;
    QRectF rect;
    QPointF moved;
    bool clipped;
  };
  const Row rows[] = {
      {"inside", QRectF(3.5, 4.5, 20, 12), QPointF(0, 0), false},
      {"moved by whole pixels", QRectF(-6.5, 10.5, 9, 9), QPointF(12, -3), false},
      {"moved by half a pixel", QRectF(4, 5, 10, 8), QPointF(0.5, 0.5), false},
      {"the least size", QRectF(7.5, 7.5, 2, 2), QPointF(0, 0), false},
      {"three pixels apart", QRectF(20.5, 2.5, 3, 5), QPointF(0, 0), false},
      {"beyond the left and top", QRectF(-4.5, -2.5, 12, 10), QPointF(0, 0), false},
      {"beyond the right and bottom", QRectF(30.5, 20.5, 15, 14), QPointF(0, 0), false},
      {"around the image", QRectF(-3.5, -3.5, 50, 40), QPointF(0, 0), false},
      {"wholly beyond", QRectF(50.5, 3.5, 5, 5), QPointF(0, 0), false},
      {"clipped", QRectF(0.5, 1.5, 36, 26), QPointF(0, 0), true},
      {"clipped and moved", QRectF(-10.5, 6.5, 33, 22), QPointF(14, -4), true},
  };
  uint32_t seed = 17;
  // RGB32 checks opaque backgrounds only, while the premultiplied format adds translucent and
  // clear pixels.
  for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
    for (const Row& row : rows) {
      for (const bool cosmetic : {false, true}) {
        SCOPED_TRACE(testing::Message() << row.name << (cosmetic ? ", cosmetic" : "") << ", format " << format);
        // seed++ gives every format, row and pen combination its own background; the new seed's
        // parity then picks the colour kind.
        const QImage background = Background(size, format, seed++);
        // Colours of whole levels and of finer ones, as made from fractions.
        const QColor colour = seed % 2
                                  ? QColor(int(seed * 37 % 256), int(seed * 91 % 256), int(seed * 53 % 256))
                                  : QColor::fromRgbF(float(seed * 37 % 1000) / 999.0f, float(seed * 91 % 1000) / 999.0f,
                                                     float(seed * 53 % 1000) / 999.0f);
        // The pen is built the same way for both drawings, cosmetic or not.
        const QPen pen = FramePen(colour, cosmetic);
        const Paint paint{row.moved, row.clipped ? clip : QRegion()};
        bool drew = false;
        const QImage ours = Drawn(
            background, paint, [&](QPainter& painter) { return StrokePixelFrame(&painter, row.rect, pen); }, &drew);
        // Every row here is one StrokePixelFrame must draw itself, even a frame wholly outside the
        // image.
        ASSERT_TRUE(drew);
        const QImage expected = ByPath(background, paint, row.rect, pen);
        ASSERT_EQ(ours.size(), expected.size());
        // Exact equality with no tolerance: any rounding difference from the path stroke fails at
        // its pixel.
        for (int y = 0; y < size.height(); ++y) {
          for (int x = 0; x < size.width(); ++x)
            ASSERT_EQ(ours.pixel(x, y), expected.pixel(x, y)) << "at " << x << ", " << y;
        }
      }
    }
  }
}

// What it cannot draw exactly it leaves to the painter, untouched.
TEST(PixelFrame, LeavesWhatItCannotDrawExactly) {
  const QImage background = Background(QSize(30, 30), QImage::Format_ARGB32_Premultiplied, 5);
  // Half-pixel edges centre a one-pixel line on a pixel row; the rows below each break one
  // condition of this.
  const QRectF frame(4.5, 4.5, 12, 10);
  const QPen pen = FramePen(QColor(90, 90, 90), false);
  QPen translucent = pen;
  translucent.setColor(QColor(90, 90, 90, 128));
  QPen wide = pen;
  wide.setWidthF(2.0);
  QPen dashed = pen;
  dashed.setStyle(Qt::DashLine);
  QPen round = pen;
  round.setJoinStyle(Qt::RoundJoin);
  struct Row {
    const char* name;
    std::function<bool(QPainter&)> draw;
  };
  // Each row differs from a drawable frame in exactly one respect.
  const Row rows[] = {
      {"sides between pixels", [&](QPainter& p) { return StrokePixelFrame(&p, frame.translated(0.5, 0), pen); }},
      {"a side off centre", [&](QPainter& p) { return StrokePixelFrame(&p, frame.adjusted(0, 0, 0.25, 0), pen); }},
      {"too narrow", [&](QPainter& p) { return StrokePixelFrame(&p, QRectF(4.5, 4.5, 1, 8), pen); }},
      {"scaled",
       [&](QPainter& p) {
         p.scale(2, 2);
         return StrokePixelFrame(&p, QRectF(2.25, 2.25, 5, 5), pen);
       }},
      {"clipped by the painter",
       [&](QPainter& p) {
         p.setClipRect(QRect(0, 0, 10, 10));
         return StrokePixelFrame(&p, frame, pen);
       }},
      {"faded",
       [&](QPainter& p) {
         p.setOpacity(0.5);
         return StrokePixelFrame(&p, frame, pen);
       }},
      {"another composition",
       [&](QPainter& p) {
         p.setCompositionMode(QPainter::CompositionMode_Multiply);
         return StrokePixelFrame(&p, frame, pen);
       }},
      {"aliased",
       [&](QPainter& p) {
         p.setRenderHint(QPainter::Antialiasing, false);
         return StrokePixelFrame(&p, frame, pen);
       }},
      {"a translucent pen", [&](QPainter& p) { return StrokePixelFrame(&p, frame, translucent); }},
      {"a wide pen", [&](QPainter& p) { return StrokePixelFrame(&p, frame, wide); }},
      {"a dashed pen", [&](QPainter& p) { return StrokePixelFrame(&p, frame, dashed); }},
      {"round joins", [&](QPainter& p) { return StrokePixelFrame(&p, frame, round); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts true, so EXPECT_FALSE proves the call itself reported false.
    bool drew = true;
    const QImage image = Drawn(background, Paint{}, row.draw, &drew);
    EXPECT_FALSE(drew);
    // Whole-image equality shows nothing was drawn, not even partly.
    EXPECT_EQ(image, background);
  }
  // Another kind of image.
  QImage other(20, 20, QImage::Format_ARGB32);
  // A non-premultiplied format is also declined, and its corner pixel stays white.
  other.fill(Qt::white);
  QPainter painter(&other);
  painter.setRenderHint(QPainter::Antialiasing);
  EXPECT_FALSE(StrokePixelFrame(&painter, QRectF(2.5, 2.5, 8, 8), pen));
  // Ends the painter before reading the pixel, so any drawing would already be in the image.
  painter.end();
  EXPECT_EQ(other.pixel(2, 2), qRgb(255, 255, 255));
}
