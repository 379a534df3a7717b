#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>
#include <memory>

#include "model/DRArrow.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementGroup.h"
#include "model/DRElementLine.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementText.h"
#include "model/ElementBuilders.h"
#include "model/ElementTestSupport.h"
#include "model/OcclusionMask.h"
#include "support/Fonts.h"
#include "support/GraphicsContext.h"

namespace {

// A preview's transform: a fraction of a pixel a point, moved.
const QTransform kToDevice = QTransform::fromTranslate(1.5, 2.25).scale(0.45, 0.4);
const QSize kPixels(90, 70);

}  // namespace

// Every pixel the mask counts as covered is covered whole by the fill as
// the painter draws it: black on white, it is black. Shapes at fractions
// of a pixel, small and large.
TEST(OcclusionMask, APixelCountsAsCoveredOnlyWhereTheFillCoversItWhole) {
  SettingsScope settings;
  const struct {
    const char* name;
    bool oval;
    QRectF frame;  // points
    double share;  // of the inside at least counts
  } cases[] = {
      {"rectangle", false, QRectF(10.3, 12.7, 77.9, 51.1), 0.8},
      {"narrow rectangle", false, QRectF(40.1, 20.6, 12.3, 120.2), 0.6},
      {"ellipse", true, QRectF(8.8, 6.1, 150.3, 140.9), 0.8},
      {"flat ellipse", true, QRectF(20.4, 60.6, 160.7, 22.9), 0.6},
      {"small ellipse", true, QRectF(70.2, 30.9, 14.7, 16.3), 0.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<DRElementClosed> shape = FilledShape(c.oval, c.frame, MakeKolor(0, 0, 0));
    OcclusionMask mask(kPixels, kToDevice);
    mask.cover(*shape);
    QImage image(kPixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setTransform(kToDevice);
      GraphicsContextScope context(&painter);
      shape->drawInView(nullptr);
    }
    int covered = 0;
    for (int y = 0; y < kPixels.height(); ++y) {
      for (int x = 0; x < kPixels.width(); ++x) {
        if (mask.through(x, y) == 1.0f) continue;
        ++covered;
        EXPECT_EQ(image.pixel(x, y), qRgb(0, 0, 0)) << "at " << x << ", " << y;
      }
    }
    // Most of the shape's inside counts.
    const QRectF device = kToDevice.mapRect(c.frame);
    const double inside = device.width() * device.height() * (c.oval ? M_PI / 4 : 1.0);
    EXPECT_GT(covered, c.share * inside);
  }
}

// A mask for the canvas counts only pixels that paint of full opacity
// covers whole: each is the same whatever lies behind (drawn over white and
// over black), at fractions of a pixel and at a deep zoom, where an
// ellipse's edge is drawn as many chords. Translucent fills, however many,
// and copies count for nothing there.
TEST(OcclusionMask, AnOpaqueMaskCountsOnlyPixelsThatOpaquePaintCoversWhole) {
  SettingsScope settings;
  const QImage photo = PatternImage(48, 36, 9).convertToFormat(QImage::Format_RGB32);
  // Eight pixels a point, the view on the left edge of the shape.
  const QTransform deep = QTransform::fromScale(8, 8) * QTransform::fromTranslate(-40, -480);
  const QSize pixels(300, 260);
  const QRectF small(10.3, 12.7, 77.9, 51.1), large(8.8, 6.1, 150.3, 140.9);
  const struct {
    const char* name;
    int kind;  // 0 rectangle, 1 ellipse, 2 picture
    QRectF frame;
    QTransform toDevice;
    double share;  // of the frame's pixels on the mask, covered at least
  } cases[] = {
      {"rectangle", 0, small, kToDevice, 0.8},         {"ellipse", 1, large, kToDevice, 0.6},
      {"ellipse at a deep zoom", 1, large, deep, 0.7}, {"picture", 2, small, kToDevice, 0.8},
      {"picture at a deep zoom", 2, large, deep, 0.9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<DRElement> element;
    if (c.kind == 2)
      element = PictureOf(photo, ConvertViewRect(c.frame));
    else
      element = FilledShape(c.kind == 1, c.frame, MakeKolor(20, 90, 200));
    OcclusionMask mask(pixels, c.toDevice, OcclusionMask::Cover::Opaque);
    mask.cover(*element);
    const auto over = [&](const QColor& background) {
      QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
      image.fill(background);
      QPainter painter(&image);
      painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
      painter.setTransform(c.toDevice);
      GraphicsContextScope context(&painter);
      element->drawInView(nullptr);
      return image;
    };
    const QImage white = over(Qt::white), black = over(Qt::black);
    int covered = 0;
    for (int y = 0; y < pixels.height(); ++y) {
      for (int x = 0; x < pixels.width(); ++x) {
        if (mask.through(x, y) == 1.0f) continue;
        EXPECT_EQ(mask.through(x, y), 0.0f);
        ++covered;
        EXPECT_EQ(white.pixel(x, y), black.pixel(x, y)) << "at " << x << ", " << y;
      }
    }
    const QRectF shown = c.toDevice.mapRect(c.frame).intersected(QRectF(QPointF(0, 0), QSizeF(pixels)));
    EXPECT_GT(covered, c.share * shown.width() * shown.height());
  }
  OcclusionMask mask(pixels, kToDevice, OcclusionMask::Cover::Opaque);
  const auto layer = FilledShape(false, QRectF(10, 10, 100, 80), MakeKolor(20, 90, 200, 99));
  for (int i = 0; i < 20; ++i) mask.cover(*layer);
  EXPECT_TRUE(mask.showsAround(QPointF(50, 50)));
  EXPECT_FALSE(mask.hides(QRectF(40, 40, 10, 10)));
  const auto opaque = FilledShape(false, QRectF(10, 10, 100, 80), MakeKolor(20, 90, 200));
  EXPECT_FALSE(mask.copyKey(*opaque));
  mask.cover(*opaque);
  EXPECT_FALSE(mask.hidesCopyOf(*opaque));
  EXPECT_TRUE(mask.hides(QRectF(40, 40, 10, 10)));
}

// What shows through is what each fill lets through, multiplied; an area
// is hidden where less than half a level shows at each pixel it may touch,
// a pixel beyond its edges included; what lies off the rendering is hidden.
// Around a point, all shows while no pixel near it is hidden.
TEST(OcclusionMask, AnAreaIsHiddenWhereLayersInFrontLetThroughLessThanHalfALevel) {
  OcclusionMask mask(QSize(100, 80), QTransform());
  // Covers the pixels from 11 to 69 across.
  const QRectF layer(10.5, 10.5, 60, 50);
  const QRectF under(20, 20, 30, 20);
  mask.coverShape(layer, false, 0.5);
  EXPECT_FLOAT_EQ(mask.through(30, 30), 0.5f);
  EXPECT_FLOAT_EQ(mask.through(10, 30), 1.0f);
  EXPECT_FLOAT_EQ(mask.through(11, 30), 0.5f);
  EXPECT_FALSE(mask.hides(under));
  // Half, eight times over: 1/256 still shows.
  for (int more = 1; more < 8; ++more) mask.coverShape(layer, false, 0.5);
  EXPECT_FALSE(mask.hides(under));
  EXPECT_TRUE(mask.showsAround(QPointF(30, 30)));
  mask.coverShape(layer, false, 0.5);
  EXPECT_TRUE(mask.hides(under));
  // All shows around a point only where nothing near it is hidden.
  EXPECT_FALSE(mask.showsAround(QPointF(30, 30)));
  EXPECT_TRUE(mask.showsAround(QPointF(90, 70)));
  EXPECT_FALSE(mask.showsAround(QPointF(120, 70)));
  // The pixel beyond the area's edge must be covered too.
  EXPECT_FALSE(mask.hides(QRectF(11.5, 20, 30, 20)));
  EXPECT_TRUE(mask.hides(QRectF(12, 20, 30, 20)));
  // An opaque fill hides at once.
  mask.coverShape(QRectF(70, 0, 30, 80), false, 1.0);
  EXPECT_TRUE(mask.hides(QRectF(75, 5, 20, 70)));
  EXPECT_TRUE(mask.hides(QRectF(200, 200, 10, 10)));
}

// Only plain shapes with a fill of one colour, large enough not to be
// sketched, cover anything.
TEST(OcclusionMask, OnlyPlainlyFilledShapesLargerThanASketchCover) {
  SettingsScope settings;
  const QRectF frame(20, 20, 100, 80);
  const auto coversAnything = [](const DRElement& element) {
    OcclusionMask mask(kPixels, kToDevice);
    mask.cover(element);
    for (int y = 0; y < kPixels.height(); ++y)
      for (int x = 0; x < kPixels.width(); ++x)
        if (mask.through(x, y) < 1.0f) return true;
    return false;
  };
  EXPECT_TRUE(coversAnything(*FilledShape(false, frame, MakeKolor(200, 0, 0, 50))));
  EXPECT_TRUE(coversAnything(*FilledShape(true, frame, MakeKolor(200, 0, 0))));
  EXPECT_FALSE(coversAnything(*FilledShape(false, frame, g_nilKolor)));
  EXPECT_FALSE(coversAnything(*FilledShape(false, QRectF(20, 20, 8, 8), MakeKolor(200, 0, 0))));
  auto turned = FilledShape(false, frame, MakeKolor(200, 0, 0));
  turned->setRotation(30 * 12700);  // degrees in measure units
  EXPECT_FALSE(coversAnything(*turned));
  EXPECT_FALSE(coversAnything(*ShadowedTurnedRectangle(ConvertViewRect(frame))));
  EXPECT_FALSE(coversAnything(*Triangle(ConvertViewRect(frame), MakeKolor(200, 0, 0))));
}

// An element in opaque paint only is hidden behind an exact copy of itself
// covered before it, whatever its size; one that differs in anything drawn,
// or lets what is below show through, is not.
TEST(OcclusionMask, AnElementInOpaquePaintIsHiddenBehindItsCopy) {
  SettingsScope settings;
  const QRectF small(20, 20, 8, 6);
  const auto lined = [](std::unique_ptr<DRElement> element, Kolor line) {
    element->setLineInfo(LineStyle(1, line));
    return element;
  };
  const auto text = [&](const QString& string, Kolor colour) -> std::unique_ptr<DRElement> {
    return TextBox(ConvertViewRect(small), string, DefaultUserFontOfSize(8), colour);
  };
  // Of one frame whatever the font's height.
  const auto fontText = [&](const QFont& font) -> std::unique_ptr<DRElement> {
    std::unique_ptr<DRElementText> box =
        TextBox(ConvertViewRect(small), QStringLiteral("T1"), font, MakeKolor(0, 0, 0));
    box->setFrame(ConvertViewRect(small));
    return box;
  };
  const QFont serif(QStringLiteral("DejaVu Serif"), 8);
  // A closed polygon through the frame's corners, its second point moved.
  const auto polygon = [&](double apex) -> std::unique_ptr<DRElement> {
    auto shape = std::make_unique<DRElementPolygon>();
    const CSRect frame = ConvertViewRect(small);
    PlaceThroughPoints(
        *shape, {CSPoint{frame.x, frame.y + frame.height}, CSPoint{frame.x + Pt(apex), frame.y},
                 CSPoint{frame.x + frame.width, frame.y}, CSPoint{frame.x + frame.width, frame.y + frame.height}});
    shape->setClosed(true);
    shape->setFillKolor(MakeKolor(200, 0, 0));
    return shape;
  };
  const auto arrowed = [&](std::optional<int32_t> arrow) -> std::unique_ptr<DRElement> {
    auto line = StraightLine(ConvertViewRect(small), arrow ? DRArrow::standardArrow(*arrow) : std::nullopt);
    line->setLineInfo(LineStyle(1, MakeKolor(0, 0, 0)));
    return line;
  };
  const auto pair = [&](Kolor fill) -> std::unique_ptr<DRElement> {
    DRElementList members;
    members.push_back(FilledShape(false, QRectF(20, 20, 5, 5), fill));
    members.push_back(FilledShape(true, QRectF(24, 24, 5, 5), fill));
    return std::make_unique<DRElementGroup>(std::move(members));
  };
  const Kolor red = MakeKolor(200, 0, 0), black = MakeKolor(0, 0, 0);
  const struct {
    const char* name;
    std::function<std::unique_ptr<DRElement>()> front;
    std::function<std::unique_ptr<DRElement>()> behind;
    bool hidden;
  } cases[] = {
      {"filled", [&] { return FilledShape(false, small, red); }, [&] { return FilledShape(false, small, red); }, true},
      {"outlined", [&] { return lined(FilledShape(true, small, g_nilKolor), black); },
       [&] { return lined(FilledShape(true, small, g_nilKolor), black); }, true},
      {"large", [&] { return FilledShape(true, QRectF(10, 10, 150, 120), red); },
       [&] { return FilledShape(true, QRectF(10, 10, 150, 120), red); }, true},
      {"triangle", [&] { return Triangle(ConvertViewRect(small), red); },
       [&] { return Triangle(ConvertViewRect(small), red); }, true},
      {"text", [&] { return text(QStringLiteral("T1"), black); }, [&] { return text(QStringLiteral("T1"), black); },
       true},
      {"group", [&] { return pair(red); }, [&] { return pair(red); }, true},
      {"moved", [&] { return FilledShape(false, small, red); },
       [&] { return FilledShape(false, small.translated(0.5, 0), red); }, false},
      {"other kind", [&] { return FilledShape(false, small, red); }, [&] { return FilledShape(true, small, red); },
       false},
      {"other fill", [&] { return FilledShape(false, small, red); },
       [&] { return FilledShape(false, small, MakeKolor(0, 0, 200)); }, false},
      {"other line", [&] { return lined(FilledShape(true, small, g_nilKolor), black); },
       [&] { return lined(FilledShape(true, small, g_nilKolor), red); }, false},
      {"other text", [&] { return text(QStringLiteral("T1"), black); },
       [&] { return text(QStringLiteral("T2"), black); }, false},
      {"other member", [&] { return pair(red); }, [&] { return pair(black); }, false},
      // Alike by their frame, kind and paint, and for a text its string.
      {"text in another font", [&] { return fontText(DefaultUserFontOfSize(8)); }, [&] { return fontText(serif); },
       false},
      {"text in another size", [&] { return fontText(DefaultUserFontOfSize(8)); },
       [&] { return fontText(DefaultUserFontOfSize(9)); }, false},
      {"text in the same font", [&] { return fontText(serif); }, [&] { return fontText(serif); }, true},
      {"polygon through other points", [&] { return polygon(2); }, [&] { return polygon(5); }, false},
      {"polygon through the same points", [&] { return polygon(2); }, [&] { return polygon(2); }, true},
      {"line with another arrow", [&] { return arrowed(kArrowTypeClosed); }, [&] { return arrowed(kArrowTypeOpen); },
       false},
      {"line with an arrow and one without", [&] { return arrowed(kArrowTypeClosed); },
       [&] { return arrowed(std::nullopt); }, false},
      {"line with the same arrow", [&] { return arrowed(kArrowTypeClosed); }, [&] { return arrowed(kArrowTypeClosed); },
       true},
      {"translucent fill", [&] { return FilledShape(false, small, MakeKolor(200, 0, 0, 50)); },
       [&] { return FilledShape(false, small, MakeKolor(200, 0, 0, 50)); }, false},
      {"translucent line", [&] { return lined(FilledShape(true, small, red), MakeKolor(0, 0, 0, 50)); },
       [&] { return lined(FilledShape(true, small, red), MakeKolor(0, 0, 0, 50)); }, false},
      {"translucent text", [&] { return text(QStringLiteral("T1"), MakeKolor(0, 0, 0, 50)); },
       [&] { return text(QStringLiteral("T1"), MakeKolor(0, 0, 0, 50)); }, false},
      {"shadowed", [&] { return ShadowedTurnedRectangle(ConvertViewRect(small)); },
       [&] { return ShadowedTurnedRectangle(ConvertViewRect(small)); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OcclusionMask mask(kPixels, kToDevice);
    const std::unique_ptr<DRElement> behind = c.behind();
    EXPECT_FALSE(mask.hidesCopyOf(*behind));
    const std::unique_ptr<DRElement> front = c.front();
    mask.cover(*front);
    EXPECT_EQ(mask.hidesCopyOf(*behind), c.hidden);
  }
}

// Copies are found among other elements that start at the same pixel, and
// beyond the rendering's edges; only the newest few at one pixel are
// compared, so that a stack of elements at one point costs no more each.
TEST(OcclusionMask, ACopyIsFoundAmongOthersAtItsPlaceAndOffTheRendering) {
  SettingsScope settings;
  const Kolor red = MakeKolor(200, 0, 0);
  const auto at = [&](double x, double y, double width) { return FilledShape(false, QRectF(x, y, width, 6), red); };
  OcclusionMask mask(kPixels, kToDevice);
  std::vector<std::unique_ptr<DRElement>> covered;
  const auto cover = [&](std::unique_ptr<DRElement> element) {
    mask.cover(*element);
    covered.push_back(std::move(element));
  };
  cover(at(20, 20, 8));
  for (int i = 0; i < 5; ++i) cover(at(20, 20, 9 + i));
  // Off the rendering on every side, and one a rendering's width away
  // from the first, starting at the same pixel once wrapped.
  for (const QPointF off : {QPointF(-3000, 20), QPointF(20, 1e7), QPointF(-1e9, -1e9), QPointF(20 + 200, 20)})
    cover(at(off.x(), off.y(), 8));
  EXPECT_TRUE(mask.hidesCopyOf(*at(20, 20, 8)));
  EXPECT_TRUE(mask.hidesCopyOf(*at(20, 20, 12)));
  EXPECT_FALSE(mask.hidesCopyOf(*at(20, 20, 30)));
  for (const QPointF off : {QPointF(-3000, 20), QPointF(20, 1e7), QPointF(-1e9, -1e9), QPointF(20 + 200, 20)})
    EXPECT_TRUE(mask.hidesCopyOf(*at(off.x(), off.y(), 8))) << off.x() << ", " << off.y();
  EXPECT_FALSE(mask.hidesCopyOf(*at(-3001, 20, 8)));

  // Behind a deep stack of others at its pixel, the first is drawn again.
  for (int i = 0; i < 100; ++i) cover(at(20, 20, 40 + i));
  EXPECT_TRUE(mask.hidesCopyOf(*at(20, 20, 139)));
  EXPECT_FALSE(mask.hidesCopyOf(*at(20, 20, 8)));
}

// The answer is that for the element as it is when asked: one asked about,
// then changed into a copy of a covered element (or out of one), is asked
// about afresh, and so is another element made where a freed one lay.
TEST(OcclusionMask, AnElementIsAskedAboutAsItIsNow) {
  SettingsScope settings;
  const Kolor red = MakeKolor(200, 0, 0);
  OcclusionMask mask(kPixels, kToDevice);
  const std::unique_ptr<DRElementClosed> covered = FilledShape(false, QRectF(20, 20, 8, 6), red);
  mask.cover(*covered);

  const std::unique_ptr<DRElementClosed> asked = FilledShape(false, QRectF(20, 20, 30, 6), red);
  EXPECT_FALSE(mask.hidesCopyOf(*asked));
  asked->setFrame(covered->frame());
  asked->setOriginalSize(covered->originalSize());
  EXPECT_TRUE(mask.hidesCopyOf(*asked));
  asked->setFillKolor(MakeKolor(0, 0, 200));
  EXPECT_FALSE(mask.hidesCopyOf(*asked));
  // Covered as it is now: a blue copy is found, the red one still is.
  mask.cover(*asked);
  EXPECT_TRUE(mask.hidesCopyOf(*FilledShape(false, QRectF(20, 20, 8, 6), MakeKolor(0, 0, 200))));
  EXPECT_TRUE(mask.hidesCopyOf(*FilledShape(false, QRectF(20, 20, 8, 6), red)));
}
