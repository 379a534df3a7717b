#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "model/DRElementEllipse.h"
#include "model/DRElementRectangle.h"
#include "model/ElementBuilders.h"
#include "model/ElementSketch.h"
#include "model/ElementTestSupport.h"
#include "support/GraphicsContext.h"
#include "testkit/ImageCompare.h"

namespace {

// The largest difference of any channel of any pixel.
int LargestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return largest;
}

// Sets the painter up as a preview's: a fraction of a pixel a point, moved.
void PreviewTransform(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  painter->translate(1.5, 2.25);
  painter->scale(0.3, 0.4);
}

}  // namespace

// A sketched fill puts down what an antialiased fill of the same rectangle
// would: colour, opacity and the share of each pixel covered, over clear
// and over opaque pixels.
TEST(ElementSketch, AFillLaysDownWhatThePaintersFillWould) {
  struct Case {
    const char* name;
    QColor under;
    QRectF rect;  // points
    QColor colour;
  };
  const Case cases[] = {
      {"opaque on clear", Qt::transparent, QRectF(3.3, 4.1, 11.7, 7.9), QColor(200, 30, 60)},
      {"translucent on clear", Qt::transparent, QRectF(0.4, 0.9, 5.2, 3.3), QColor(20, 90, 220, 128)},
      {"translucent on white", Qt::white, QRectF(7.7, 2.6, 9.1, 13.4), QColor(20, 90, 220, 77)},
      {"inside one pixel", Qt::white, QRectF(10.2, 10.3, 1.1, 0.9), QColor(0, 0, 0)},
      {"past the image's edges", QColor(10, 200, 10), QRectF(-20, -20, 100, 100), QColor(250, 250, 0, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage sketched(12, 10, QImage::Format_ARGB32_Premultiplied);
    sketched.fill(c.under);
    const QImage background = sketched.copy();
    QImage painted = sketched.copy();
    {
      QPainter painter(&sketched);
      PreviewTransform(&painter);
      ElementSketch sketch(&painter);
      ASSERT_TRUE(sketch.isActive());
      sketch.shape(c.rect, 1.0, c.colour, QColor(), 0, true);
    }
    {
      QPainter painter(&painted);
      PreviewTransform(&painter);
      painter.fillRect(c.rect, c.colour);
    }
    EXPECT_NE(sketched, background) << "nothing was drawn";
    EXPECT_LE(LargestDifference(sketched, painted), 2);
  }
}

// A shape's line, however thin, lies where the ring inside its outline
// would: along the sides, not spread over the middle, and over the fill
// only where it covers it. The painter's own fill of so thin a ring is
// rounded to a part of a pixel, so the shape is painted eight times as
// fine and averaged.
TEST(ElementSketch, ALineLiesOnTheRingInsideTheOutline) {
  struct Case {
    const char* name;
    double width;  // points
    QColor fill;   // under the line; none when invalid
  };
  // Where the line and the fill share a pixel, the line lies over the fill
  // in that part of it: blending each by its own share would darken it.
  const Case cases[] = {
      {"a third of a pixel", 1.0, QColor()},
      {"half a pixel", 1.5, QColor()},
      {"wider than a pixel", 6.0, QColor()},
      {"half a pixel over a fill", 1.5, QColor(230, 200, 40)},
      {"wider than a pixel over a translucent fill", 6.0, QColor(230, 200, 40, 128)},
  };
  const QRectF rect(4.3, 3.1, 27.5, 19.6);
  const QColor line(20, 40, 160);
  const QSize size(14, 12);
  constexpr int kFine = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto setUp = [&](QPainter* painter, int fine) {
      painter->scale(fine, fine);
      PreviewTransform(painter);
    };
    QImage sketched(size, QImage::Format_ARGB32_Premultiplied);
    sketched.fill(Qt::white);
    {
      QPainter painter(&sketched);
      setUp(&painter, 1);
      ElementSketch sketch(&painter);
      sketch.shape(rect, 1.0, c.fill, line, c.width, true);
    }
    QImage fine(size * kFine, QImage::Format_ARGB32_Premultiplied);
    fine.fill(Qt::white);
    {
      QPainter painter(&fine);
      setUp(&painter, kFine);
      // The line's colour over the outline, then what shows inside the
      // ring over it: no edge of the fill meets an edge of the line's.
      painter.fillRect(rect, line);
      QImage inside(1, 1, QImage::Format_ARGB32_Premultiplied);
      inside.fill(Qt::white);
      if (c.fill.isValid()) QPainter(&inside).fillRect(0, 0, 1, 1, c.fill);
      const QRectF inner = rect.adjusted(c.width, c.width, -c.width, -c.width);
      if (inner.isValid()) painter.fillRect(inner, QColor(inside.pixel(0, 0)));
    }
    EXPECT_NE(sketched.pixel(6, 3), qRgb(255, 255, 255)) << "no line along the top";
    EXPECT_LE(LargestDifference(sketched, fine.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 3);
  }
}

// A painter that clips, fades or composes otherwise is obeyed.
TEST(ElementSketch, AFillKeepsToThePaintersClipAndOpacity) {
  QImage sketched(20, 20, QImage::Format_ARGB32_Premultiplied);
  sketched.fill(Qt::white);
  QImage painted = sketched.copy();
  const QRectF rect(0, 0, 60, 60);
  const auto setUp = [](QPainter* painter) {
    PreviewTransform(painter);
    painter->setClipRect(QRectF(10, 10, 20, 20));
    painter->setOpacity(0.5);
  };
  {
    QPainter painter(&sketched);
    setUp(&painter);
    ElementSketch sketch(&painter);
    sketch.shape(rect, 1.0, QColor(0, 0, 255), QColor(), 0, true);
  }
  {
    QPainter painter(&painted);
    setUp(&painter);
    painter.fillRect(rect, QColor(0, 0, 255));
  }
  EXPECT_EQ(sketched.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_LE(LargestDifference(sketched, painted), 2);
}

// With coarse shapes, plain rectangles and ellipses larger than tiny are
// drawn as polygons filled and ringed through the painter, or as spans of
// pixels straight into them, and look about as the shapes drawn in full:
// thin and thick lines, translucent fills, small and large. (A line
// thinner than a pixel, which the painter strokes wider, is fainter.)
TEST(ElementSketch, CoarseShapesLookAsTheShapesDrawnInFull) {
  SettingsScope settings;
  struct Case {
    const char* name;
    bool oval;
    QRectF frame;      // points
    double lineWidth;  // points; none at 0
    QColor fill;       // none when invalid
  };
  const Case cases[] = {
      {"small ellipse, thin line", true, QRectF(10.3, 12.6, 25.4, 17.9), 1, QColor(200, 40, 90, 90)},
      {"large ellipse, thick line", true, QRectF(4.1, 3.7, 140.2, 110.5), 8, QColor(20, 160, 90, 60)},
      {"ellipse without line", true, QRectF(30.5, 20.2, 90.3, 60.9), 0, QColor(40, 40, 220, 120)},
      {"rectangle, thin line", false, QRectF(12.2, 8.9, 77.1, 43.3), 1, QColor(230, 200, 40, 128)},
      {"rectangle, line only", false, QRectF(5.6, 40.4, 120.7, 30.1), 3, QColor()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<DRElementClosed> shape;
    if (c.oval)
      shape = std::make_unique<DRElementEllipse>();
    else
      shape = std::make_unique<DRElementRectangle>();
    shape->setFrame(ConvertViewRect(c.frame));
    shape->setOriginalSize(CSPoint{shape->frame().width, shape->frame().height});
    shape->setFillKolor(c.fill.isValid() ? KolorFromColor(c.fill) : g_nilKolor);
    shape->setLineInfo(LineStyle(c.lineWidth, c.lineWidth > 0 ? MakeKolor(20, 40, 160) : g_nilKolor));
    const auto render = [&](bool coarse, bool clipped) {
      QImage image(60, 48, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      PreviewTransform(&painter);
      // A clip around everything keeps the sketch from the pixels.
      if (clipped) painter.setClipRect(QRectF(-10, -10, 300, 300));
      GraphicsContextScope context(&painter);
      ElementSketch sketch(&painter);
      sketch.setCoarseShapes(coarse);
      const bool sketched = sketch.sketchElement(shape.get(), c.frame, nullptr);
      EXPECT_EQ(sketched, coarse);
      if (!sketched) shape->drawInView(nullptr);
      return image;
    };
    const QImage full = render(false, false);
    QImage blank(full.size(), full.format());
    blank.fill(Qt::white);
    // Through the painter, smoothed.
    const QImage coarse = render(true, true);
    EXPECT_NE(coarse, blank) << "nothing was drawn";
    EXPECT_LE(WorstChannelMeanDifference(coarse, full), 1.5);
    // Straight into the pixels, without smoothing: about the same ink, each
    // pixel all or nothing, so alike seen from a little further away (at a
    // quarter of the size), as a picture sketched past its time limit is.
    const QImage direct = render(true, false);
    EXPECT_NE(direct, blank) << "nothing was drawn";
    const QSize away = full.size() / 4;
    EXPECT_LE(WorstChannelMeanDifference(direct.scaled(away, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                                         full.scaled(away, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
              4.0);
  }
}
