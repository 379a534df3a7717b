#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "model/DRElementBitmap.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementGroup.h"
#include "model/DRElementRectangle.h"
#include "model/DRPainting.h"
#include "model/ElementBuilders.h"
#include "model/ElementSketch.h"
#include "model/ElementTestSupport.h"
#include "model/SketchCells.h"
#include "support/Fonts.h"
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

// A picture whose middle rows of pixels differ from the rest, so that a
// picture put down upside down or sampled off its place shows.
QImage ShadedPicture() {
  QImage image(60, 40, QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(4 * x, 6 * y, y > 15 && y < 25 ? 250 : 30));
  return image;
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

// A mark in coarse cells takes a bounded number of cells however large its
// area (past the target's sides too), a cell at least however small, on
// the finest cells that hold it within that bound; laid over the pixels it
// puts down the ink of its area, a line's on the ring around its hole.
TEST(SketchCells, AMarkTakesAFewCellsWhateverItsSizeAndKeepsItsInk) {
  const QSize pixels(256, 200);
  const QRectF target(QPointF(0, 0), QSizeF(pixels));
  struct Case {
    const char* name;
    QRectF area;  // device pixels
    bool oval;
    int side;     // of the cells it is marked on
    double ring;  // the line's width, for a line alone; a fill at 0
  };
  const Case cases[] = {
      {"smaller than a pixel", QRectF(10.3, 20.6, 0.4, 0.5), false, kSketchCellPixels, 0},
      {"a few cells", QRectF(30.2, 40.7, 17.3, 9.1), false, kSketchCellPixels, 0},
      {"an ellipse", QRectF(20.5, 10.5, 120.3, 90.7), true, kSketchCellPixels, 0},
      {"a thin line across", QRectF(0.5, 70.2, 255, 0.8), false, kSketchCellPixels, 0},
      {"the whole target", QRectF(0, 0, 256, 200), false, 2 * kSketchCellPixels, 0},
      {"far past the target's sides", QRectF(-1e7, -1e7, 2e7, 2e7), false, 2 * kSketchCellPixels, 0},
      {"a huge ellipse about the target", QRectF(-150, -100, 600, 410), true, 2 * kSketchCellPixels, 0},
      {"the line of a rectangle", QRectF(40.3, 30.6, 150.2, 90.7), false, kSketchCellPixels, 1.5},
      {"the line of an ellipse", QRectF(40.3, 30.6, 150.2, 90.7), true, kSketchCellPixels, 0.4},
  };
  // The area of the shape within the target, found by fine steps.
  const auto areaOf = [&](const QRectF& shape, bool oval) {
    double area = 0;
    constexpr int kSteps = 4000;
    const QRectF shown = shape.intersected(target);
    for (int i = 0; i < kSteps; ++i) {
      const double y = shown.top() + (i + 0.5) * shown.height() / kSteps;
      double left = shown.left(), right = shown.right();
      if (oval) {
        const double t = (y - shape.center().y()) / (shape.height() / 2);
        const double half = shape.width() / 2 * std::sqrt(std::max(0.0, 1 - t * t));
        left = std::max(left, shape.center().x() - half);
        right = std::min(right, shape.center().x() + half);
      }
      area += std::max(0.0, right - left) * shown.height() / kSteps;
    }
    return area;
  };
  const SketchColour half{0.25f, 0.1f, 0.05f, 0.5f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SketchCells cells(pixels);
    EXPECT_EQ(cells.cellSideFor(c.area), c.side);
    const QRectF hole = c.area.adjusted(c.ring, c.ring, -c.ring, -c.ring);
    const int taken =
        c.ring > 0 ? cells.mark(c.area, c.oval, SketchColour(), half, hole) : cells.mark(c.area, c.oval, half);
    EXPECT_GE(taken, 1);
    EXPECT_LE(taken, kMaxMarkCells);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    cells.layOver(&image);
    EXPECT_TRUE(cells.isEmpty());
    double ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ink += qAlpha(image.pixel(x, y)) / 255.0;
    const double area = areaOf(c.area, c.oval) - (c.ring > 0 ? areaOf(hole, c.oval) : 0.0);
    EXPECT_NEAR(ink, area / 2, 0.1 + area * 0.02);
  }
}

// Out of time, every element is marked in coarse cells, whatever its kind
// and size: translucent shapes with lines, one larger than the picture, a
// text, a picture, a line, a polygon and a group, each putting down about
// the ink it draws in full; all but the polygon (whose fill is spread over
// its frame) in the same places, so that the two look alike from a little
// further away (two cells to a pixel: a mark takes the cells whose middles
// it holds).
TEST(ElementSketch, OutOfTimeEveryElementIsMarkedInCoarseCellsWithItsInk) {
  SettingsScope settings;
  const auto shape = [](bool oval, const QRectF& frame, Kolor fill, double lineWidth) {
    std::unique_ptr<DRElementClosed> made = FilledShape(oval, frame, fill);
    made->setLineInfo(LineStyle(lineWidth, lineWidth > 0 ? MakeKolor(20, 40, 160) : g_nilKolor));
    return std::unique_ptr<DRElement>(std::move(made));
  };
  struct Case {
    const char* name;
    std::function<std::unique_ptr<DRElement>()> make;
    double tolerance;  // of the worst channel's mean difference; none below 0
  };
  const Case cases[] = {
      {"translucent rectangle, thin line",
       [&] { return shape(false, QRectF(40.2, 30.9, 180.1, 120.3), MakeKolor(230, 200, 40, 60), 1); }, 4.0},
      {"ellipse, thick line",
       [&] { return shape(true, QRectF(30.5, 20.2, 250.3, 160.9), MakeKolor(200, 40, 90, 90), 8); }, 5.0},
      {"ellipse larger than the picture",
       [&] { return shape(true, QRectF(-300, -200, 1000, 700), MakeKolor(40, 40, 220, 50), 0); }, 3.0},
      {"text",
       [] {
         return TextBox(ConvertViewRect(QRectF(20, 40, 300, 40)), QStringLiteral("A line of text in a box"),
                        DefaultUserFontOfSize(24), MakeKolor(20, 40, 160));
       },
       4.0},
      {"picture",
       [] {
         return Placed(std::make_unique<DRElementBitmap>(
                           DRPainting::paintingFromImage(CSImage::initWithCGImage(ShadedPicture(), QSizeF(0, 0)))),
                       ConvertViewRect(QRectF(60, 50, 240, 160)));
       },
       6.0},
      {"line",
       [] {
         auto line = StraightLine(ConvertViewRect(QRectF(20.5, 30.5, 320, 150)));
         line->setLineInfo(LineStyle(4, MakeKolor(200, 20, 20)));
         return std::unique_ptr<DRElement>(std::move(line));
       },
       3.0},
      {"closed polygon",
       [] {
         auto triangle = Triangle(PtRect(50, 30, 260, 170), MakeKolor(20, 150, 60));
         triangle->setClosed(true);
         return std::unique_ptr<DRElement>(std::move(triangle));
       },
       -1},
      {"group",
       [&] {
         DRElementList members;
         members.push_back(shape(false, QRectF(30, 30, 120, 100), MakeKolor(230, 100, 40, 80), 2));
         members.push_back(shape(true, QRectF(150, 80, 180, 120), MakeKolor(40, 100, 230, 80), 0));
         return std::unique_ptr<DRElement>(std::make_unique<DRElementGroup>(std::move(members)));
       },
       5.0},
  };
  const QSize size(120, 96);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<DRElement> element = c.make();
    const auto render = [&](bool marked) {
      QImage image(size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      PreviewTransform(&painter);
      GraphicsContextScope context(&painter);
      ElementSketch sketch(&painter);
      if (marked) {
        // Long past.
        sketch.hurryFrom(std::chrono::steady_clock::time_point());
        EXPECT_TRUE(sketch.marksInCells());
        EXPECT_TRUE(sketch.sketchElement(element.get(), ConvertMeasureRect(element->frame()), nullptr));
        sketch.layCells();
      } else {
        element->drawInView(nullptr);
      }
      return image;
    };
    const QImage full = render(false);
    const QImage marked = render(true);
    QImage blank(size, full.format());
    blank.fill(Qt::white);
    EXPECT_NE(marked, blank) << "nothing was marked";
    // The levels each puts down over white.
    const auto ink = [](const QImage& image) {
      double sum = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QRgb pixel = image.pixel(x, y);
          sum += 3 * 255 - qRed(pixel) - qGreen(pixel) - qBlue(pixel);
        }
      }
      return sum;
    };
    EXPECT_NEAR(ink(marked), ink(full), ink(full) * 0.12);
    if (c.tolerance < 0) continue;
    const QSize away = size / (2 * kSketchCellPixels);
    EXPECT_LE(WorstChannelMeanDifference(marked.scaled(away, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                                         full.scaled(away, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
              c.tolerance);
  }
}
