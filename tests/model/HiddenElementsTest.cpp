// The canvas leaves out of its paint the elements that paint of full
// opacity in front of them covers wholly, and only those: its picture is
// the same pixel for pixel as one of every element.

#include <gtest/gtest.h>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <functional>
#include <memory>
#include <vector>

#include "model/DRDrawing.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementGroup.h"
#include "model/DRElementRectangle.h"
#include "model/DRPictureDecoding.h"
#include "model/DRShadow.h"
#include "model/DrawingPainter.h"
#include "model/ElementBuilders.h"
#include "model/ElementTestSupport.h"
#include "model/FakeCanvasHost.h"
#include "model/HiddenElements.h"
#include "model/PaintedElements.h"
#include "support/Fonts.h"
#include "support/GraphicsContext.h"

namespace {

const Kolor kTranslucent = MakeKolor(200, 40, 40, 50);

// A picture of the image at the frame (points), drawn at `opacity` (the
// element's own measure: 0 opaque, else 1 + thousandths).
std::unique_ptr<DRElementBitmap> Picture(const QRectF& frame, const QImage& image, int64_t opacity = 0) {
  auto picture = PictureOf(image, ConvertViewRect(frame));
  picture->setOpacity(opacity);
  return picture;
}

// A picture with every pixel opaque, and one with a transparent hole.
QImage OpaqueImage() {
  return PatternImage(48, 36, 3).convertToFormat(QImage::Format_RGB32);
}
QImage HoledImage() {
  QImage image = PatternImage(48, 36, 3).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  image.setPixel(20, 20, qRgba(0, 0, 0, 0));
  return image;
}

// A picture whose file is still being read, as an open leaves it: its
// painting has no image yet, and its picture is decoded only when asked
// for (no pool thread takes it up).
CSImage LoadTestPicture(const QString& path) {
  return CSImage::initWithCGImage(path == QStringLiteral("holed") ? HoledImage() : OpaqueImage(), QSizeF(0, 0));
}
std::unique_ptr<DRElementBitmap> LoadingPicture(const QRectF& frame, const QString& path) {
  static DRPictureDecoding decoding(LoadTestPicture);
  auto picture = Picture(frame, OpaqueImage());
  picture->painting()->setImage(CSImage());
  const int threads = DRPictureDecoding::setPoolThreads(0);
  picture->painting()->setLoadingPicture(decoding.add(path));
  DRPictureDecoding::setPoolThreads(threads);
  return picture;
}

// The elements a paint of the drawing on the canvas through `toDevice`
// over `pixels` keeps, by list position.
std::vector<uint32_t> KeptOnCanvas(const DRDrawing& drawing, FakeCanvasHost& canvas, const QTransform& toDevice,
                                   const QRect& pixels) {
  std::vector<uint32_t> positions;
  for (uint32_t i = 0; i < drawing.elements().size(); ++i) positions.push_back(i);
  DropHiddenOnCanvas(drawing, canvas, CanvasPixels{toDevice, pixels}, positions);
  return positions;
}

// A crowded drawing: opaque pictures and fills over much of what lies
// behind them, translucent shapes, texts and lines, one shadowed and one
// turned element, over a 400 x 300-point view.
DRElementList CrowdedElements() {
  DRElementList elements;
  uint32_t seed = 5;
  const auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 8) % uint32_t(range));
  };
  const QFont font = DefaultUserFontOfSize(9);
  for (int i = 0; i < 900; ++i) {
    const QRectF frame(next(380) - 20, next(300) - 20, 4 + next(60), 4 + next(50));
    std::unique_ptr<DRElement> element;
    switch (i % 9) {
      case 0:
      case 1:
        element = Picture(QRectF(frame.topLeft(), QSizeF(60 + next(100), 45 + next(75))), OpaqueImage(),
                          i % 27 == 0 ? 600 : 0);
        break;
      case 2:
        element = FilledShape(next(2) == 1, QRectF(frame.topLeft(), frame.size() * 2),
                              MakeKolor(next(256), next(256), next(256)));
        break;
      case 3:
        element = TextBox(ConvertViewRect(QRectF(frame.topLeft(), QSizeF(60, 12))), QStringLiteral("Label %1").arg(i),
                          font, MakeKolor(next(256), 0, 0));
        break;
      case 4:
        element = Placed(StraightLine(ConvertViewRect(frame)), ConvertViewRect(frame));
        element->setLineInfo(LineStyle(1 + next(3), g_blackKolor));
        break;
      default:
        element = FilledShape(next(2) == 1, frame, MakeKolor(next(256), next(256), next(256), 20 + next(60)));
        element->setLineInfo(LineStyle(1, MakeKolor(next(256), next(256), next(256))));
        break;
    }
    if (i == 400) element->setShadow(DRShadow());
    if (i == 500) element->setRotation(MeasureUnit(20 * kMeasurePerPoint));
    elements.push_back(std::move(element));
  }
  return elements;
}

// The view of `logical` size at the pixel ratio, zoom and scroll, white
// first, what `draw` draws into it.
QImage RenderView(QSize logical, double ratio, double zoom, QPointF scrolled, const std::function<void()>& draw) {
  QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  painter.scale(zoom, zoom);
  painter.translate(-scrolled);
  GraphicsContextScope context(&painter);
  draw();
  return image;
}

}  // namespace

// An element is left out only where every pixel within a device pixel of
// what the canvas culls it by (casing and dots, a shadow's blur) lies
// under paint of full opacity drawn after it.
TEST(CanvasHiddenElements, LeftOutOnlyWhereOpaquePaintInFrontCoversAllItMayPaint) {
  SettingsScope settings;
  // The element asked about: a translucent rectangle with a line.
  const QRectF frame(100, 100, 40, 30);
  const auto watched = [&] {
    auto shape = FilledShape(false, frame, kTranslucent);
    shape->setLineInfo(LineStyle(1, g_blackKolor));
    return shape;
  };
  const QRectF reach = CullingRectForElement(watched().get());
  const auto around = [&](double margin) { return reach.adjusted(-margin, -margin, margin, margin); };
  using Build = std::function<void(DRDrawing&, FakeCanvasHost&)>;
  const auto front = [](std::function<std::unique_ptr<DRElement>()> make) {
    return Build([make](DRDrawing& drawing, FakeCanvasHost&) { drawing.mutableElements().push_back(make()); });
  };
  const struct {
    const char* name;
    Build before;  // what stands behind it, and how the canvas is set
    Build after;   // what stands in front of it
    double zoom;
    bool hidden;
    bool selected = false;
    double paintRight = 400;  // where the paint's pixels end (points)
  } cases[] = {
      {"under an opaque rectangle over its area and two pixels", nullptr,
       front([&] { return FilledShape(false, around(2), g_blackKolor); }), 1, true},
      {"under an opaque rectangle over its area and half a pixel", nullptr,
       front([&] { return FilledShape(false, around(0.5), g_blackKolor); }), 1, false},
      {"in front of the opaque rectangle", front([&] { return FilledShape(false, around(2), g_blackKolor); }), nullptr,
       1, false},
      {"under a rectangle of 99 percent", nullptr,
       front([&] { return FilledShape(false, around(2), MakeKolor(0, 0, 0, 99)); }), 1, false},
      {"under twelve half-transparent rectangles", nullptr, Build([&](DRDrawing& drawing, FakeCanvasHost&) {
         for (int i = 0; i < 12; ++i) drawing.mutableElements().push_back(FilledShape(false, around(2), kTranslucent));
       }),
       1, false},
      {"under two opaque rectangles side by side", nullptr, Build([&](DRDrawing& drawing, FakeCanvasHost&) {
         const QRectF whole = around(2);
         QRectF left = whole, right = whole;
         left.setRight(whole.center().x() + 1.5);
         right.setLeft(whole.center().x() - 1.5);
         drawing.mutableElements().push_back(FilledShape(false, left, g_blackKolor));
         drawing.mutableElements().push_back(FilledShape(false, right, g_blackKolor));
       }),
       1, true},
      {"inside an opaque ellipse", nullptr, front([&] {
         const QRectF box = around(2);
         return FilledShape(true, QRectF(box.center() - QPointF(box.width(), box.height()), box.size() * 2),
                            g_blackKolor);
       }),
       1, true},
      {"under a turned opaque rectangle", nullptr, front([&] {
         auto shape = FilledShape(false, around(30), g_blackKolor);
         shape->setRotation(MeasureUnit(kMeasurePerPoint));
         return std::unique_ptr<DRElement>(std::move(shape));
       }),
       1, false},
      {"under an opaque rectangle casting a shadow", nullptr, front([&] {
         auto shape = FilledShape(false, around(30), g_blackKolor);
         shape->setShadow(DRShadow());
         return std::unique_ptr<DRElement>(std::move(shape));
       }),
       1, false},
      {"under an opaque picture", nullptr, front([&] { return Picture(around(2), OpaqueImage()); }), 1, true},
      {"under a picture with a transparent pixel", nullptr, front([&] { return Picture(around(2), HoledImage()); }), 1,
       false},
      {"under an opaque picture still loading", nullptr,
       front([&] { return LoadingPicture(around(2), QStringLiteral("opaque")); }), 1, true},
      {"under a picture with a transparent pixel still loading", nullptr,
       front([&] { return LoadingPicture(around(2), QStringLiteral("holed")); }), 1, false},
      {"under an opaque picture drawn at 99.9 percent", nullptr,
       front([&] { return Picture(around(2), OpaqueImage(), 1000); }), 1, false},
      {"under an opaque picture drawn at 100 percent", nullptr,
       front([&] { return Picture(around(2), OpaqueImage(), 1001); }), 1, true},
      {"under an opaque rectangle the canvas is typing into", nullptr,
       Build([&](DRDrawing& drawing, FakeCanvasHost& canvas) {
         drawing.mutableElements().push_back(FilledShape(false, around(2), g_blackKolor));
         canvas.typing = drawing.mutableElements().back().get();
       }),
       1, false},
      {"selected, under an opaque rectangle over its casing", nullptr,
       front([&] { return FilledShape(false, around(2), g_blackKolor); }), 1, true, true},
      {"selected, under an opaque rectangle over its bounds but not its casing", nullptr,
       front([&] { return FilledShape(false, QRectF(frame).adjusted(-3, -3, 3, 3), g_blackKolor); }), 1, false, true},
      {"covered up to the paint's edge", nullptr, front([&] {
         return FilledShape(false, QRectF(reach.left() - 2, reach.top() - 2, 127 - reach.left(), reach.height() + 4),
                            g_blackKolor);
       }),
       1, true, false, 120},
      {"covered up to the paint's edge, which lies further", nullptr, front([&] {
         return FilledShape(false, QRectF(reach.left() - 2, reach.top() - 2, 127 - reach.left(), reach.height() + 4),
                            g_blackKolor);
       }),
       1, false},
      {"at three pixels a point, under a rectangle a point beyond", nullptr,
       front([&] { return FilledShape(false, around(1), g_blackKolor); }), 3, true},
      {"at three pixels a point, under a rectangle a fifth of a point beyond", nullptr,
       front([&] { return FilledShape(false, around(0.2), g_blackKolor); }), 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DRDrawing drawing;
    FakeCanvasHost canvas(&drawing);
    if (c.before) c.before(drawing, canvas);
    const uint32_t position = uint32_t(drawing.elements().size());
    drawing.mutableElements().push_back(watched());
    if (c.selected) canvas.selected = {drawing.elements().back().get()};
    if (c.after) c.after(drawing, canvas);
    const QTransform toDevice = QTransform::fromScale(c.zoom, c.zoom);
    const QRect pixels = QRectF(0, 0, c.paintRight * c.zoom, 400 * c.zoom).toAlignedRect();
    const std::vector<uint32_t> kept = KeptOnCanvas(drawing, canvas, toDevice, pixels);
    EXPECT_EQ(std::find(kept.begin(), kept.end(), position) == kept.end(), c.hidden);
    // Whatever is in front is kept, in the list's order.
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    EXPECT_EQ(kept.back(), uint32_t(drawing.elements().size() - 1));
  }
}

// A shadow's blur reaches past what the canvas culls an element by: a
// cover over that alone keeps it.
TEST(CanvasHiddenElements, AShadowsBlurIsCoveredToo) {
  SettingsScope settings;
  for (const double margin : {2.0, 38.0, 43.0}) {
    SCOPED_TRACE(margin);
    DRDrawing drawing;
    FakeCanvasHost canvas(&drawing);
    auto shadowed = FilledShape(false, QRectF(200, 200, 40, 30), kTranslucent);
    DRShadow shadow;
    shadow.setBlur(MeasureUnit(20 * kMeasurePerPoint));
    shadowed->setShadow(shadow);
    const QRectF reach = CullingRectForElement(shadowed.get());
    drawing.mutableElements().push_back(std::move(shadowed));
    drawing.mutableElements().push_back(
        FilledShape(false, reach.adjusted(-margin, -margin, margin, margin), g_blackKolor));
    const std::vector<uint32_t> kept = KeptOnCanvas(drawing, canvas, QTransform(), QRect(0, 0, 600, 600));
    EXPECT_EQ(kept.size(), margin > 40 ? 1u : 2u);
  }
}

// The canvas's paint of a crowded drawing whose opaque pictures and fills
// cover much of what lies behind them is the same, pixel for pixel, as
// drawing every element in turn; and it leaves many out. The same drawing
// aligned on one left edge, as Align leaves a selection, piles the
// elements up against the pictures' edges: each casing shows there, and
// only the casings are drawn of the bodies the pictures hide, wherever the
// edge falls on a pixel's.
TEST(CanvasHiddenElements, APaintShowsWhatDrawingEveryElementShows) {
  SettingsScope settings;
  DRDrawing crowded;
  crowded.mutableElements() = CrowdedElements();
  DRDrawing aligned;
  aligned.mutableElements() = CrowdedElements();
  for (const auto& element : aligned.elements()) {
    CSRect frame = element->frame();
    frame.x = MeasureFromDouble(150 * double(kMeasurePerPoint));
    element->setFrame(frame);
  }
  const struct {
    const char* name;
    DRDrawing* drawing;
    double zoom;
    QPointF scrolled;            // points
    double ratio;                // device pixels a canvas pixel
    int selectEvery;             // 0 for none
    bool bodiesLeftOut = false;  // bodies of elements kept, their casings drawn alone
  } paints[] = {
      {"at full size", &crowded, 1, QPointF(0, 0), 1, 0},
      {"zoomed in and scrolled, some selected", &crowded, 1.5, QPointF(30.3, 17.6), 1, 7},
      {"zoomed out, on a device of two pixels a pixel, all selected", &crowded, 0.75, QPointF(0, 0), 2, 1},
      {"deep, all selected", &crowded, 4, QPointF(91.1, 63.4), 1, 1},
      {"aligned, all selected", &aligned, 1, QPointF(0, 0), 1, 1, true},
      {"aligned, none selected", &aligned, 1, QPointF(0, 0), 1, 0, true},
      {"aligned, zoomed in and scrolled, some selected", &aligned, 2, QPointF(40, 17.5), 1, 3, true},
      {"aligned, on a device of two pixels a pixel, all selected", &aligned, 1, QPointF(0, 0), 2, 1, true},
      {"aligned, the edge inside a pixel, all selected", &aligned, 1.5, QPointF(30.3, 17.6), 1, 1},
      {"aligned, zoomed out, all selected", &aligned, 0.75, QPointF(0, 0), 1, 1},
  };
  for (const auto& paint : paints) {
    SCOPED_TRACE(paint.name);
    DRDrawing& drawing = *paint.drawing;
    FakeCanvasHost canvas(&drawing);
    canvas.zoom = paint.zoom;
    canvas.selected.clear();
    for (size_t i = 0; paint.selectEvery && i < drawing.elements().size(); i += size_t(paint.selectEvery))
      canvas.selected.push_back(drawing.elements()[i].get());
    const QSize logical(400, 300);
    const QRectF area(paint.scrolled, QSizeF(logical) / paint.zoom);
    const auto render = [&](const std::function<void()>& draw) {
      return RenderView(logical, paint.ratio, paint.zoom, paint.scrolled, draw);
    };
    const QImage painted = render([&] { PaintDrawing(drawing, area, DRPaintMode::Screen, &canvas, &canvas); });
    const QImage every = render([&] {
      for (const auto& element : drawing.elements()) element->drawInView(&canvas);
    });
    EXPECT_TRUE(painted == every);
    // Many were left out, or, piled up on an edge, many bodies.
    std::vector<uint32_t> positions;
    drawing.elementIndex().elementsInRect(area, &positions);
    const size_t candidates = positions.size();
    const QTransform toDevice = QTransform::fromTranslate(-paint.scrolled.x(), -paint.scrolled.y()) *
                                QTransform::fromScale(paint.zoom * paint.ratio, paint.zoom * paint.ratio);
    std::vector<bool> casingAlone;
    DropHiddenOnCanvas(drawing, canvas, CanvasPixels{toDevice, QRect(QPoint(0, 0), logical * paint.ratio)}, positions,
                       nullptr, &casingAlone);
    const size_t bodies =
        size_t(std::count_if(positions.begin(), positions.end(), [&](uint32_t at) { return !casingAlone[at]; }));
    if (&drawing == &crowded) {
      EXPECT_LT(positions.size() * 4, candidates * 3) << positions.size() << " of " << candidates;
    } else {
      // Hardly any is hidden whole: its casing's reach juts out past the edge.
      EXPECT_GT(positions.size() * 4, candidates * 3) << positions.size() << " of " << candidates;
    }
    if (paint.bodiesLeftOut) EXPECT_LT(bodies * 2, positions.size()) << bodies << " bodies of " << positions.size();
    // A paint without the marks draws every body it keeps.
    std::vector<uint32_t> unmarked;
    drawing.elementIndex().elementsInRect(area, &unmarked);
    DropHiddenOnCanvas(drawing, canvas, CanvasPixels{toDevice, QRect(QPoint(0, 0), logical * paint.ratio)}, unmarked);
    EXPECT_EQ(unmarked, positions);
  }
}

// A smoothed picture cut by the paint's right edge, the device's or its
// clip's, is blended into the last column there: what lies behind shows
// through it. Along the other edges it covers its pixels whole. So an
// element behind a picture across the left, top or bottom edge is left
// out, one across the right edge kept, and the paint is the same pixel for
// pixel as one of every element, on a device of the view's size and on a
// larger one clipped to the view as a window's canvas is.
TEST(CanvasHiddenElements, APictureCutByThePaintsEdgeHidesWhatIsBehindItButAtTheRightEdge) {
  SettingsScope settings;
  const QSize logical(200, 150);
  const struct {
    const char* name;
    QRectF behind;   // points, across the view's edge
    QRectF picture;  // in front of it, across the same edge
    bool kept;
  } edges[] = {
      {"left", QRectF(-10, 60, 30, 20), QRectF(-40, 40, 100, 60), false},
      {"top", QRectF(80, -10, 30, 20), QRectF(60, -40, 100, 80), false},
      {"right", QRectF(180, 60, 30, 20), QRectF(150, 40, 100, 60), true},
      {"bottom", QRectF(80, 140, 30, 20), QRectF(60, 120, 100, 80), false},
  };
  const struct {
    const char* name;
    double zoom;
    QPointF scrolled;  // points
    QPoint margin;     // device pixels of a larger device around the view, clipped to it
  } paints[] = {
      {"at full size", 1, QPointF(0, 0), QPoint(0, 0)},
      {"zoomed in and scrolled by a part of a pixel", 1.5, QPointF(3.3, 2.7), QPoint(0, 0)},
      {"zoomed out", 0.75, QPointF(0, 0), QPoint(0, 0)},
      {"clipped on a larger device", 1, QPointF(0, 0), QPoint(13, 9)},
      {"clipped on a larger device, zoomed in and scrolled", 1.5, QPointF(3.3, 2.7), QPoint(13, 9)},
  };
  for (const auto& edge : edges) {
    SCOPED_TRACE(edge.name);
    DRDrawing drawing;
    FakeCanvasHost canvas(&drawing);
    auto behind = FilledShape(false, edge.behind, kTranslucent);
    behind->setLineInfo(LineStyle(1, g_blackKolor));
    drawing.mutableElements().push_back(std::move(behind));
    drawing.mutableElements().push_back(Picture(edge.picture, OpaqueImage()));
    for (const auto& paint : paints) {
      SCOPED_TRACE(paint.name);
      canvas.zoom = paint.zoom;
      const QSize view = (QSizeF(logical) * paint.zoom).toSize();
      const QRect clip(paint.margin, view);
      const QRectF area(paint.scrolled, QSizeF(view) / paint.zoom);
      const auto render = [&](const std::function<void()>& draw) {
        QImage image(view + QSize(2 * paint.margin.x(), 2 * paint.margin.y()), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        if (!paint.margin.isNull()) image.paintEngine()->setSystemClip(QRegion(clip));
        {
          QPainter painter(&image);
          painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
          painter.translate(paint.margin);
          painter.scale(paint.zoom, paint.zoom);
          painter.translate(-paint.scrolled);
          GraphicsContextScope context(&painter);
          draw();
        }
        image.paintEngine()->setSystemClip(QRegion());
        return image;
      };
      const QImage painted = render([&] { PaintDrawing(drawing, area, DRPaintMode::Screen, &canvas, &canvas); });
      const QImage every = render([&] {
        for (const auto& element : drawing.elements()) element->drawInView(&canvas);
      });
      EXPECT_TRUE(painted == every);
      const QTransform toDevice = QTransform::fromTranslate(-paint.scrolled.x(), -paint.scrolled.y()) *
                                  QTransform::fromScale(paint.zoom, paint.zoom) *
                                  QTransform::fromTranslate(paint.margin.x(), paint.margin.y());
      const std::vector<uint32_t> kept = KeptOnCanvas(drawing, canvas, toDevice, clip);
      EXPECT_EQ(kept.front() == 0, edge.kept);
    }
  }
}

// A paint on the canvas opens a large group: its members are culled and
// left out where opaque paint in front hides them, as the drawing's own
// elements are, and the paint is the same pixel for pixel as drawing the
// group whole, and as drawing the same elements ungrouped. A group drawn
// in a state of its own (a shadow) stays whole.
TEST(CanvasHiddenElements, AGroupedDrawingPaintsAsItsMembersUngrouped) {
  SettingsScope settings;
  DRDrawing ungrouped;
  ungrouped.mutableElements() = CrowdedElements();
  // The elements from `from` to `to` as one group, in their order.
  const auto grouped = [](DRElementList& elements, size_t from, size_t to) {
    DRElementList members(std::make_move_iterator(elements.begin() + ptrdiff_t(from)),
                          std::make_move_iterator(elements.begin() + ptrdiff_t(to)));
    elements.erase(elements.begin() + ptrdiff_t(from), elements.begin() + ptrdiff_t(to));
    elements.insert(elements.begin() + ptrdiff_t(from), std::make_unique<DRElementGroup>(std::move(members)));
  };
  const struct {
    const char* name;
    std::function<void(DRElementList&)> group;
    bool opens;
    bool shadow = false;
    bool selected = false;
  } cases[] = {
      {"grouped whole", [&](DRElementList& elements) { grouped(elements, 0, elements.size()); }, true},
      {"grouped whole and selected", [&](DRElementList& elements) { grouped(elements, 0, elements.size()); }, true,
       false, true},
      {"a large and a small group in a group, with elements beside them",
       [&](DRElementList& elements) {
         grouped(elements, 890, 900);
         grouped(elements, 0, 450);
         grouped(elements, 0, elements.size());
       },
       true},
      {"grouped whole, casting a shadow", [&](DRElementList& elements) { grouped(elements, 0, elements.size()); },
       false, true},
  };
  const struct {
    const char* name;
    double zoom;
    QPointF scrolled;  // points
    double ratio;      // device pixels a canvas pixel
  } paints[] = {
      {"at full size", 1, QPointF(0, 0), 1},
      {"zoomed out, on a device of two pixels a pixel", 0.75, QPointF(0, 0), 2},
      {"deep and scrolled", 4, QPointF(91.1, 63.4), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DRDrawing drawing;
    drawing.mutableElements() = CrowdedElements();
    c.group(drawing.mutableElements());
    auto* group = dynamic_cast<DRElementGroup*>(drawing.elements().front().get());
    ASSERT_NE(group, nullptr);
    if (c.shadow) group->setShadow(DRShadow());
    EXPECT_EQ(OpensForPaint(*group), c.opens);
    FakeCanvasHost canvas(&drawing);
    FakeCanvasHost ungroupedCanvas(&ungrouped);
    if (c.selected) canvas.selected = {group};
    for (const auto& paint : paints) {
      // A shadow under the whole group is slow to draw: once is enough.
      if (c.shadow && &paint != &paints[0]) break;
      SCOPED_TRACE(paint.name);
      canvas.zoom = ungroupedCanvas.zoom = paint.zoom;
      const QSize logical(400, 300);
      const QRectF area(paint.scrolled, QSizeF(logical) / paint.zoom);
      const auto render = [&](const std::function<void()>& draw) {
        return RenderView(logical, paint.ratio, paint.zoom, paint.scrolled, draw);
      };
      const QImage painted = render([&] { PaintDrawing(drawing, area, DRPaintMode::Screen, &canvas, &canvas); });
      // Each group drawn whole.
      const QImage whole = render([&] {
        for (const auto& element : drawing.elements()) element->drawInView(&canvas);
      });
      EXPECT_TRUE(painted == whole);
      if (!c.shadow && !c.selected) {
        const QImage every = render([&] {
          for (const auto& element : ungrouped.elements()) element->drawInView(&ungroupedCanvas);
        });
        EXPECT_TRUE(painted == every);
      }
      // The members are looked at one by one, and many are left out.
      std::vector<uint32_t> positions;
      std::vector<PaintedMember> members;
      drawing.elementIndex().elementsInRect(area, &positions);
      OpenGroupsForPaint(drawing, area, &canvas, positions, members);
      EXPECT_EQ(members.empty(), !c.opens);
      if (!c.opens) continue;
      const size_t candidates = positions.size();
      const QTransform toDevice = QTransform::fromTranslate(-paint.scrolled.x(), -paint.scrolled.y()) *
                                  QTransform::fromScale(paint.zoom * paint.ratio, paint.zoom * paint.ratio);
      DropHiddenOnCanvas(drawing, canvas, CanvasPixels{toDevice, QRect(QPoint(0, 0), logical * paint.ratio)}, positions,
                         &members);
      EXPECT_LT(positions.size() * 4, candidates * 3) << positions.size() << " of " << candidates;
    }
  }
}
