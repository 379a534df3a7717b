/*
 * Checks the SVG reader: ReadSvgElements and ReadSvgFile turn SVG bytes or files into drawing
 * elements, and LoadElementsFromSvgFile does the same while raising alerts through the shared
 * recording presenter. Most tests wrap a small body with SvgDocument or Doc, read it, and compare
 * the elements' types, frames, fills, lines and gradient stops. Others draw the elements with
 * RenderElements and measure the pixels. The expectations use 9525 model units per SVG pixel and
 * 12700 per point, so a pixel is 0.75 point, and gradient stop positions run from 0 to 12700.
 * Tests that use the alert presenter clear it before and after each read, so each read sees only
 * its own alerts.
 */
#include <gtest/gtest.h>

#include <ctime>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "interchange/SvgGeometry.h"
#include "interchange/SvgImport.h"
#include "model/DRElementClosed.h"
#include "model/DRElementMultipath.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementRoundRect.h"
#include "model/DRDrawing.h"
#include "model/DRElementText.h"
#include "model/DrawingPainter.h"
#include "support/GraphicsContext.h"
#include "support/CSAlertPresenter.h"
#include "testkit/ImageCompare.h"
#include "testkit/QStringPrinter.h"
#include "testkit/TestFiles.h"

namespace {

// The folder comes from TWDRAW_TEST_DATA, a string macro the build defines. Literal concatenation
// joins it to the subfolder at compile time.
QString FixtureFolder() {
  return QStringLiteral(TWDRAW_TEST_DATA "/interchange/svg");
}

// "type x y width height" in points with up to two decimals, one line an
// element; or "error <reason>".
QString Describe(const std::optional<DRElementList>& elements, const QString& reason) {
  // A refused read prints the reason in place of elements. A fixture whose .expected file starts
  // with "error" therefore checks that the reader rejects it, and why.
  if (!elements) return QStringLiteral("error ") + reason;
  QStringList lines;
  // Turns model units into points rounded to hundredths, since 127 units make a hundredth of a
  // point. A 100-pixel width is 952500 units, which gives 7500 and then 75. QString::number drops
  // trailing zeros, so whole values print with no decimal point.
  auto points = [](MeasureUnit value) { return QString::number(std::round(double(value) / 127.0) / 100.0); };
  for (const auto& element : *elements) {
    // frame() is the rectangle after the import's move, so an element at the drawing's top left
    // prints 0 0. Tests that care about a later shape's position put a marker there first.
    const CSRect frame = element->frame();
    lines << QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(element->elementType())
                 .arg(points(frame.x), points(frame.y), points(frame.width), points(frame.height));
  }
  // The lines follow the element list's order, which follows document order in the cases below. A
  // changed order therefore fails the comparison, just as a changed frame does.
  return lines.join(QLatin1Char('\n'));
}

// entryList with QDir::Name sorts the names, so the parameterised tests are generated in a stable
// order. Only plain files ending in .svg count.
QStringList Fixtures() {
  QStringList names;
  for (const QString& name : QDir(FixtureFolder()).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
    names << name;
  return names;
}

// An empty fixture: each generated instance receives one fixture file name, which it reads through
// GetParam().
class SvgFixtureTest : public ::testing::TestWithParam<QString> {};

// The elements an SVG text reads as; none, with a failure, when it is refused.
DRElementList ReadOrReport(const QByteArray& svg) {
  // Holds the refusal reason only long enough to print it with the failure.
  QString reason;
  std::optional<DRElementList> elements = ReadSvgElements(svg, &reason);
  // EXPECT rather than ASSERT records the failure and still returns, with an empty list. The
  // caller's own size or emptiness check then reports the follow-on failure.
  EXPECT_TRUE(elements) << reason.toStdString();
  return elements ? std::move(*elements) : DRElementList{};
}

// The elements drawn over white at four pixels a point, from the top left
// of their bounds (with a margin of 10 points).
QImage RenderElements(DRElementList elements) {
  // A fresh drawing owns the elements only for this one render.
  DRDrawing drawing;
  drawing.mutableElements() = std::move(elements);
  QRectF area;
  // Joins the bounds of every element, converted to points, into one rectangle. Drawing starts at
  // its top left, so elements at negative coordinates still land in the image.
  for (const auto& element : drawing.elements()) area |= ConvertMeasureRect(element->bounds(false));
  // Grows the area by 10 points a side, which is 40 pixels at the scale below, so strokes and
  // antialiased edges stay inside the image.
  area.adjust(-10, -10, 10, 10);
  constexpr double kScale = 4;
  // The image is the padded area times four. A 30-point square with its 20 points of margin, 50
  // points in all, gives a 200-pixel image.
  return RenderInContext(QSize(int(area.width() * kScale), int(area.height() * kScale)), [&](QPainter& painter) {
    painter.scale(kScale, kScale);
    // The scale is set first, so this shift is in points: it puts the area's top left at the
    // image's origin.
    painter.translate(-area.topLeft());
    PaintDrawing(drawing, area, DRPaintMode::Image, nullptr, nullptr);
  });
}

// The stops of an element's gradient; none without one.
CSGradient::Stops StopsOf(const DRElement& element) {
  // A null gradient style means a plain colour, so callers compare against an empty stop list.
  const DRGradient* gradient = element.gradientStyle();
  return gradient ? gradient->stops() : CSGradient::Stops{};
}

}  // namespace

TEST_P(SvgFixtureTest, ReadsAsExpected) {
  // GetParam() is one name from Fixtures(). The expectation sits beside it with the same base name
  // and the suffix .expected.
  const QString path = QDir(FixtureFolder()).filePath(GetParam());
  // trimmed() drops a trailing newline left in the file, because Describe joins its lines without
  // one.
  const QString expected =
      QString::fromUtf8(ReadBytes(QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                                  QStringLiteral(".expected")))
          .trimmed();
  QString reason;
  // ReadSvgFile reads from disk, so these fixtures also cover loading a file. Most cases below
  // pass bytes to ReadSvgElements instead.
  const std::optional<DRElementList> elements = ReadSvgFile(path, &reason);
  EXPECT_EQ(Describe(elements, reason), expected);
}

// Each fixture becomes its own test, named by its file's base name. gtest wants such names unique
// and made only of letters, digits and underscores, so fixture files must be named to fit.
INSTANTIATE_TEST_SUITE_P(Fixtures, SvgFixtureTest, ::testing::ValuesIn(Fixtures()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                           return QFileInfo(info.param).completeBaseName().toStdString();
                         });

TEST(SvgImport, FixturesArePresent) {
  // An empty or moved fixture folder would generate no ReadsAsExpected instances and pass
  // silently. Requiring at least eight fixtures catches that.
  EXPECT_GE(Fixtures().size(), 8);
}

TEST(SvgImport, StopsGiveStartOneStopAndEnd) {
  // Gradient h only links to g through xlink:href and gives neither stops nor a vector of its own.
  // The second rect tests what a bare link inherits.
  const QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
    <defs><linearGradient id="g" x1="0" x2="0" y1="0" y2="1">
      <stop offset="0" stop-color="red"/>
      <stop offset="40%" style="stop-color: blue; stop-opacity: 0.5"/>
      <stop offset="1" stop-color="#0f0"/>
    </linearGradient>
    <linearGradient id="h" xlink:href="#g"/></defs>
    <rect width="10" height="10" fill="url(#g)"/>
    <rect width="10" height="10" fill="url(#h)"/>
  </svg>)svg";
  QString reason;
  const std::optional<DRElementList> elements = ReadSvgElements(svg, &reason);
  ASSERT_TRUE(elements) << reason.toStdString();
  ASSERT_EQ(elements->size(), 2u);
  const auto* rectangle = dynamic_cast<const DRElementClosed*>((*elements)[0].get());
  ASSERT_TRUE(rectangle && rectangle->gradient());
  // Stop positions scale the offset to 12700, so 40% gives 5080. stop-opacity 0.5 inside the style
  // appears as MakeKolor's fourth value, 50, and #0f0 expands to pure green.
  const std::vector<CSGradientStop> expected = {
      {0, MakeKolor(255, 0, 0)}, {5080, MakeKolor(0, 0, 255, 50)}, {12700, MakeKolor(0, 255, 0)}};
  EXPECT_EQ(rectangle->gradient()->stops(), expected);
  // Pointing down: 90 degrees from east, plus 270.
  EXPECT_EQ(rectangle->gradient()->linearAngle(), 0);
  // A gradient with only a base keeps the base's angle.
  const auto* second = dynamic_cast<const DRElementClosed*>((*elements)[1].get());
  ASSERT_TRUE(second && second->gradient());
  EXPECT_EQ(second->gradient()->linearAngle(), rectangle->gradient()->linearAngle());
  // The linked gradient also takes the base's stops, because it has none of its own.
  EXPECT_EQ(second->gradient()->stops(), expected);
}

TEST(SvgImport, NotesAndColours) {
  // The first desc comes before any shape and stands for the document. The second follows the
  // color element and belongs to the rect after it.
  const QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
    <desc>the document</desc>
    <color id="c">rgb(0,0,255)</color>
    <desc>a note</desc>
    <rect width="10" height="10" fill="currentColor"/>
    <rect width="10" height="10" fill="url(#c)"/>
  </svg>)svg";
  QString reason;
  const std::optional<DRElementList> elements = ReadSvgElements(svg, &reason);
  ASSERT_TRUE(elements) << reason.toStdString();
  ASSERT_EQ(elements->size(), 2u);
  EXPECT_EQ((*elements)[0]->notes(), QStringLiteral("a note"));
  // The note goes only to the rect it precedes, so the second rect gets none.
  EXPECT_TRUE((*elements)[1]->notes().isEmpty());
  // Both fills are expected to be blue: currentColor for the first rect, and url(#c), which names
  // the color element, for the second.
  EXPECT_EQ((*elements)[0]->fillKolor(), MakeKolor(0, 0, 255));
  EXPECT_EQ((*elements)[1]->fillKolor(), MakeKolor(0, 0, 255));
}

TEST(SvgImport, UsedShapesAreReadAgainWithTheUsesStyle) {
  // The group lives in defs, so it draws only through the two uses. Each use reads the rect and
  // the circle again, which gives four elements.
  const QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
    <defs>
      <g id="pair" stroke="blue"><rect width="10" height="10"/><circle cx="30" cy="5" r="5" fill="lime"/></g>
    </defs>
    <use href="#pair" fill="red"/>
    <use href="#pair" x="50"/>
  </svg>)svg";
  QString reason;
  const std::optional<DRElementList> elements = ReadSvgElements(svg, &reason);
  ASSERT_TRUE(elements) << reason.toStdString();
  ASSERT_EQ(elements->size(), 4u);
  // The use's attributes apply where the shape has none of its own; the
  // group's stroke stays.
  EXPECT_EQ((*elements)[0]->fillKolor(), MakeKolor(255, 0, 0));
  // The circle's own lime fill wins over the use's red.
  EXPECT_EQ((*elements)[1]->fillKolor(), MakeKolor(0, 255, 0));
  EXPECT_EQ((*elements)[0]->lineStyle().kolor(), MakeKolor(0, 0, 255));
  // The second use gives no fill, so its rect falls back to black, while its circle keeps lime.
  EXPECT_EQ((*elements)[2]->fillKolor(), g_blackKolor);
  EXPECT_EQ((*elements)[3]->fillKolor(), MakeKolor(0, 255, 0));
  // The second use's x of 50 moves its copy 50 pixels, 476250 units, to the right of the first.
  EXPECT_EQ((*elements)[2]->frame().x - (*elements)[0]->frame().x, 50 * 9525);
}

TEST(SvgImport, HiddenGroupsShowTheShapesThatAreVisibleThemselves) {
  // Inside a hidden group, shapes that set visibility to visible themselves still read, whether by
  // attribute or by style; the red shapes inherit hidden. The hidden use draws nothing, and the
  // plain use draws the blue rect from defs.
  const QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
    <defs><rect id="r" width="10" height="10" fill="blue"/></defs>
    <g visibility="hidden">
      <rect width="10" height="10" fill="lime" visibility="visible"/>
      <rect width="10" height="10" fill="red"/>
      <g><circle r="5" fill="red"/><circle r="5" fill="yellow" style="visibility:visible"/></g>
    </g>
    <use href="#r" visibility="hidden"/>
    <use href="#r"/>
  </svg>)svg";
  const DRElementList elements = ReadOrReport(svg);
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0]->fillKolor(), MakeKolor(0, 255, 0));
  EXPECT_EQ(elements[1]->fillKolor(), MakeKolor(255, 255, 0));
  EXPECT_EQ(elements[2]->fillKolor(), MakeKolor(0, 0, 255));
}

TEST(SvgImport, GradientsRunWhereSvgLaysThemOnTheShape) {
  // Our radial gradient's last circle reaches the box's corners, 0.707 of
  // the width from the middle of a square; SVG's has the radius given, half
  // the width unless told otherwise. Our linear gradient runs across the
  // whole box; SVG's from (x1, y1) to (x2, y2). The end colours pad past.
  const QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
    <radialGradient id="g"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#000"/></radialGradient>
    <radialGradient id="wide" href="#g" r="1"/>
    <radialGradient id="user" href="#g" gradientUnits="userSpaceOnUse"/>
    <linearGradient id="l" x1="0.25" x2="75%"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>
    <linearGradient id="lwide" href="#l" x1="-1" x2="2"/>
    <radialGradient id="r" cx="0.2"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></radialGradient>
    <linearGradient id="fromRadial" href="#r"/>
    <rect width="100" height="100" fill="url(#g)"/>
    <rect width="100" height="100" fill="url(#wide)"/>
    <rect width="100" height="100" fill="url(#user)"/>
    <rect width="100" height="100" fill="url(#l)"/>
    <rect width="100" height="100" fill="url(#lwide)"/>
    <rect width="100" height="100" fill="url(#fromRadial)"/>
  </svg>)svg";
  const DRElementList elements = ReadOrReport(svg);
  ASSERT_EQ(elements.size(), 6u);
  const Kolor grey = MakeKolor(75, 75, 75), red = MakeKolor(255, 0, 0), blue = MakeKolor(0, 0, 255);
  // SVG's circle ends at half the width, while ours ends at 0.707 of it. Black therefore starts
  // 0.5 / 0.707 of the way along: 12700 × 0.7071 gives 8980, and black pads on to the end.
  EXPECT_EQ(StopsOf(*elements[0]), (CSGradient::Stops{{0, g_whiteKolor}, {8980, g_blackKolor}, {12700, g_blackKolor}}));
  // With r=1, SVG's circle reaches a full width. Our end, at 0.707 of that, shows the colour 0.707
  // of the way from white to black: 255 × 0.293 ≈ 75.
  EXPECT_EQ(StopsOf(*elements[1]), (CSGradient::Stops{{0, g_whiteKolor}, {12700, grey}}));
  EXPECT_EQ(StopsOf(*elements[2]), (CSGradient::Stops{{0, g_whiteKolor}, {12700, g_blackKolor}}));
  // x1=0.25 and x2=75% put the stops at 3175 and 9525. Red pads back to 0 and blue on to 12700.
  EXPECT_EQ(StopsOf(*elements[3]), (CSGradient::Stops{{0, red}, {3175, red}, {9525, blue}, {12700, blue}}));
  // From -1 to 2 the gradient spans three box widths, so the box covers its middle third. At the
  // left edge red is 255 × 2/3 = 170 and blue 85; the right edge is the reverse.
  EXPECT_EQ(StopsOf(*elements[4]), (CSGradient::Stops{{0, MakeKolor(170, 0, 85)}, {12700, MakeKolor(85, 0, 170)}}));
  // A radial base gives a linear gradient its stops only: it runs left to
  // right across the box.
  const DRGradient* fromRadial = elements[5]->gradientStyle();
  ASSERT_TRUE(fromRadial);
  EXPECT_FALSE(fromRadial->isRadial());
  // Angle 0 is left to right, the linear default, because a radial base gives stops but not its
  // geometry.
  EXPECT_EQ(fromRadial->drawingAngle(), 0);
  EXPECT_EQ(fromRadial->stops(), (CSGradient::Stops{{0, red}, {12700, blue}}));

  // In user space: the linear gradient spans the viewport's width, twice
  // the box's; the radial one's circle reaches 100 from the box's middle.
  const DRElementList user = ReadOrReport(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 200">
    <linearGradient id="l" gradientUnits="userSpaceOnUse"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>
    <radialGradient id="r" gradientUnits="userSpaceOnUse" r="100"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#000"/></radialGradient>
    <rect x="50" width="100" height="100" fill="url(#l)"/>
    <rect x="50" y="50" width="100" height="100" fill="url(#r)"/>
  </svg>)svg");
  ASSERT_EQ(user.size(), 2u);
  // The viewport is 200 wide and the rect spans 50 to 150, a quarter to three quarters of it. That
  // gives 255 × 0.75 ≈ 191 and 255 × 0.25 ≈ 64 at the two ends.
  EXPECT_EQ(StopsOf(*user[0]), (CSGradient::Stops{{0, MakeKolor(191, 0, 64)}, {12700, MakeKolor(64, 0, 191)}}));
  // The centre defaults to (100, 100), the second rect's middle. Its corners lie 70.7 away, 0.707
  // of the radius of 100, which gives the same grey 75.
  EXPECT_EQ(StopsOf(*user[1]), (CSGradient::Stops{{0, g_whiteKolor}, {12700, grey}}));
  ASSERT_TRUE(user[1]->gradientStyle());
  // A centre of (0, 0) goes with the gradient's centre falling on the box's middle.
  EXPECT_EQ(user[1]->gradientStyle()->radialCenter(), (CSPoint{0, 0}));
}

TEST(SvgImport, GradientStopsPadTheEndsAndFewStopsPaintPlainly) {
  // The padded gradient's stops come out of order. One uses currentColor from the group's blue,
  // and one uses inherit, which takes the gradient's own lime stop-color.
  const QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
    <g color="blue"><linearGradient id="padded" stop-color="lime">
      <stop offset="0.5" stop-color="red"/>
      <stop offset="0.25" stop-color="currentColor"/>
      <stop offset="0.75" stop-color="inherit"/>
    </linearGradient></g>
    <linearGradient id="one"><stop offset="0.3" stop-color="yellow"/></linearGradient>
    <linearGradient id="none"/>
    <linearGradient id="based" href="#one"/>
    <rect width="10" height="10" fill="url(#padded)"/>
    <rect width="10" height="10" fill="url(#one)" stroke="black"/>
    <rect width="10" height="10" fill="url(#none)" stroke="black"/>
    <rect width="10" height="10" fill="url(#based)" stroke="black"/>
  </svg>)svg";
  const DRElementList elements = ReadOrReport(svg);
  ASSERT_EQ(elements.size(), 4u);
  const Kolor red = MakeKolor(255, 0, 0), blue = MakeKolor(0, 0, 255), lime = MakeKolor(0, 255, 0);
  // An offset below the one before it is raised to that one, so 0.25 becomes 0.5. Red and blue
  // meet at 6350, with the later stop placed one unit after, at 6351. Lime at 0.75 falls at 9525
  // and pads to 12700, while red pads back to 0.
  EXPECT_EQ(StopsOf(*elements[0]),
            (CSGradient::Stops{{0, red}, {6350, red}, {6351, blue}, {9525, lime}, {12700, lime}}));
  // A single stop paints its colour as a plain fill, here yellow, and no gradient is kept.
  EXPECT_FALSE(elements[1]->gradientStyle());
  EXPECT_EQ(elements[1]->fillKolor(), MakeKolor(255, 255, 0));
  // A gradient with no stops paints nothing, so the fill is invisible.
  EXPECT_FALSE(elements[2]->gradientStyle());
  EXPECT_FALSE(IsVisibleKolor(elements[2]->fillKolor()));
  // A gradient with no stops of its own takes its base's single stop and also paints plainly.
  EXPECT_EQ(elements[3]->fillKolor(), MakeKolor(255, 255, 0));
}

TEST(SvgImport, ARectangleRadiusOfZeroSquaresTheCorners) {
  // A radius of 0 on either axis squares the corners, even with a unit, as in rx="0px". A lone rx
  // serves for ry as well.
  const QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
    <rect width="40" height="40" rx="8" ry="0"/>
    <rect width="40" height="40" rx="0px" ry="8"/>
    <rect width="40" height="40" rx="8"/>
  </svg>)svg";
  const DRElementList elements = ReadOrReport(svg);
  ASSERT_EQ(elements.size(), 3u);
  const auto radius = [&](size_t i) {
    const auto* round = dynamic_cast<const DRElementRoundRect*>(elements[i].get());
    // Elements of any type other than a round rectangle count as radius 0, so a square-cornered
    // rect may read as a plain rectangle.
    return round ? round->cornerRadius() : MeasureUnit(0);
  };
  EXPECT_EQ(radius(0), 0);
  EXPECT_EQ(radius(1), 0);
  // 8 pixels is 8 × 9525 = 76200 units.
  EXPECT_EQ(radius(2), 8 * 9525);
}


// Wraps a body in an svg root in the SVG namespace. rootAttributes are pasted in raw, so callers
// pass complete attribute text with its quotes.
QByteArray SvgDocument(const char* body, const char* rootAttributes = "") {
  return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' ") + rootAttributes + ">" + body + "</svg>";
}

TEST(SvgImport, PaintAsSvgDrawsIt) {
  struct Case {
    const char* name;
    QByteArray svg;
    size_t count;
    Kolor fill;  // of the first element
  };
  const Kolor green = MakeKolor(0, 128, 0);
  // Each case checks the element count and the first element's fill, with g_nilKolor where nothing
  // paints. Opacity -5 clamps to 0, so the fill is nil; opacity 5 clamps to 1 and keeps green.
  // rgb(0.8, 127.5, 14.2) drops the fractions to 0, 127 and 14. The display none case expects no
  // elements, so its fill of 0 is never compared.
  const Case cases[] = {
      {"opacity below 0 is 0", SvgDocument("<rect width='9' height='9' fill='green' opacity='-5'/>"), 1, g_nilKolor},
      {"opacity above 1 is 1", SvgDocument("<rect width='9' height='9' fill='green' opacity='5'/>"), 1, green},
      {"fill-opacity below 0 is 0", SvgDocument("<rect width='9' height='9' fill='green' fill-opacity='-0.5'/>"), 1,
       g_nilKolor},
      {"rgb with fractions", SvgDocument("<rect width='9' height='9' fill='rgb(0.8, 127.5, 14.2)'/>"), 1,
       MakeKolor(0, 127, 14)},
      {"inherited color", SvgDocument("<g color='green'><rect width='9' height='9' fill='currentColor'/></g>"), 1,
       green},
      {"color after the fill", SvgDocument("<rect width='9' height='9' fill='currentColor' color='green'/>"), 1, green},
      {"color in a style", SvgDocument("<rect width='9' height='9' fill='currentColor' style='color: green'/>"), 1,
       green},
      {"color below a group's fill",
       SvgDocument("<g fill='currentColor' color='red'><rect width='9' height='9' color='green'/></g>"), 1, green},
      {"fallback currentColor",
       SvgDocument("<rect width='9' height='9' color='green' fill='url(#none) currentColor'/>"), 1, green},
      {"url of a shape paints nothing",
       SvgDocument("<defs><rect id='r' width='9' height='9'/></defs><rect width='9' height='9' fill='url(#r)'/>"), 1,
       g_nilKolor},
      {"url of nothing paints nothing", SvgDocument("<rect width='9' height='9' fill='url(#missing)'/>"), 1,
       g_nilKolor},
      {"use styles only what the shape leaves",
       SvgDocument("<defs><rect id='r' width='9' height='9' fill='green'/></defs><use href='#r' fill='red'/>"), 1,
       green},
      {"a shape used by its id takes the use's style, not its group's",
       SvgDocument("<defs><g fill='red'><rect id='r' width='9' height='9'/></g></defs><use href='#r' fill='green'/>"),
       1, green},
      {"a group's own style wins over its use's",
       SvgDocument("<defs><g id='g' fill='green'><rect width='9' height='9'/></g></defs><use href='#g' fill='red'/>"),
       1, green},
      {"display none on the root", SvgDocument("<rect width='9' height='9'/>", "display='none'"), 0, 0},
      {"inherit keeps the group's fill", SvgDocument("<g fill='green'><rect width='9' height='9' fill='inherit'/></g>"),
       1, green},
      {"a translucent line stays on its filled shape",
       SvgDocument("<rect width='9' height='9' fill='green' stroke='red' stroke-opacity='0.5' stroke-width='2'/>"), 1,
       green},
  };
  for (const Case& c : cases) {
    QString reason;
    const std::optional<DRElementList> elements = ReadSvgElements(c.svg, &reason);
    ASSERT_TRUE(elements) << c.name << ": " << reason.toStdString();
    ASSERT_EQ(elements->size(), c.count) << c.name;
    // The fill is compared only when an element is expected, because front() on an empty list
    // would be undefined.
    if (c.count > 0) EXPECT_EQ(elements->front()->fillKolor(), c.fill) << c.name;
  }
}

TEST(SvgImport, GeometryAsSvgReadsIt) {
  // Each case pairs a document with the exact text Describe should give for it.
  struct Case {
    const char* name;
    QByteArray svg;
    QString expected;  // as Describe gives it
  };
  // A 1-by-1 rect at (-10, -10) marks the origin. Reading moves the drawing so its top left is 0,
  // so a shape at SVG 0 lands at 10 pixels, 7.5 points. skewX(45) maps (x, y) to (x + y, y), so
  // the 40-pixel square spans 80 by 40 pixels, 60 by 30 points. matrix(1 0.5 0 1 10 0) maps (x, y)
  // to (x + 10, 0.5x + y), so the 40-by-20 rect covers x 10 to 50 and y 0 to 40.
  const Case cases[] = {
      {"lengths with exponents", SvgDocument("<rect width='1e2' height='2.5E1'/>"), "8 0 0 75 18.75"},
      {"negative ry is rx", SvgDocument("<ellipse cx='50' cy='50' rx='10' ry='-5'/>"), "3 0 0 15 15"},
      {"missing rx is ry", SvgDocument("<ellipse cx='50' cy='50' ry='10'/>"), "3 0 0 15 15"},
      {"a skew turns a rectangle into its outline",
       SvgDocument("<rect x='-10' y='-10' width='1' height='1'/><rect width='40' height='40' transform='skewX(45)'/>"),
       "8 0 0 0.75 0.75\n7 7.5 7.5 60 30"},
      {"a matrix shears and moves",
       SvgDocument("<rect x='-10' y='-10' width='1' height='1'/>"
                   "<rect width='40' height='20' transform='matrix(1 0.5 0 1 10 0)'/>"),
       "8 0 0 0.75 0.75\n7 15 7.5 30 30"},
      {"a group's skew shears its path and ellipse",
       SvgDocument("<rect x='-10' y='-10' width='1' height='1'/>"
                   "<g transform='skewY(45)'><path d='M0 0 H40 V40 H0 Z'/><circle cx='20' cy='20' r='20'/></g>"),
       "8 0 0 0.75 0.75\n7 7.5 7.5 30 60\n7 7.5 22.5 30 30"},
      {"elliptical corners",
       SvgDocument("<rect x='-10' y='-10' width='1' height='1'/><rect width='40' height='20' rx='20' ry='5'/>"),
       "8 0 0 0.75 0.75\n7 7.5 7.5 30 15"},
      {"corner radii clamped before they are compared",
       SvgDocument("<rect x='-10' y='-10' width='1' height='1'/><rect width='160' height='80' rx='200'/>"),
       "8 0 0 0.75 0.75\n7 7.5 7.5 120 60"},
      {"em and ex of the font in force",
       SvgDocument(
           "<rect width='1' height='1'/><g font-size='20'><rect x='1em' y='1em' width='8em' height='2ex'/></g>"),
       "8 0 0 0.75 0.75\n8 15 15 120 15"},
      {"units SVG does not know leave a length unreadable; Q is a quarter millimetre",
       SvgDocument("<rect width='20cap' height='9'/><rect width='44mmx' height='9'/><rect width='40Q' height='4mm'/>"),
       "8 0 0 28.35 11.34"},
      {"the viewBox shown whole at the width and height",
       SvgDocument("<rect width='200' height='200'/>", "width='100' height='50' viewBox='0 0 200 200'"),
       "8 0 0 37.5 37.5"},
      {"the viewBox stretched",
       SvgDocument("<rect width='50%' height='200'/>",
                   "width='100' height='50' viewBox='0 0 200 200' preserveAspectRatio='none'"),
       "8 0 0 37.5 37.5"},
      {"the viewBox filling the viewport",
       SvgDocument("<rect width='200' height='200'/>",
                   "width='100' height='50' viewBox='0 0 200 200' preserveAspectRatio='xMinYMax slice'"),
       "8 0 0 75 75"},
      {"a use of a use",
       SvgDocument("<rect id='r' width='20' height='10'/><use id='u' href='#r' y='20'/>"
                   "<use href='#u' y='20'/>"),
       "8 0 0 15 7.5\n8 0 15 15 7.5\n8 0 30 15 7.5"},
      {"namespaced elements",
       "<s:svg xmlns:s='http://www.w3.org/2000/svg'><s:g><s:rect width='8' height='4'/></s:g><s:title>t</s:title>"
       "</s:svg>",
       "8 0 0 6 3"},
  };
  // In the viewBox cases, 200 units shown in 100 by 50 scale by the smaller ratio, 0.25, so 200
  // becomes 50 pixels, 37.5 points. slice takes the larger ratio, 0.5, which gives 75. With
  // preserveAspectRatio none, x scales by 0.5 and y by 0.25, so 50% of the 200-unit viewBox, 100,
  // also makes 50 pixels.
  for (const Case& c : cases) {
    QString reason;
    const std::optional<DRElementList> elements = ReadSvgElements(c.svg, &reason);
    // Under font-size 20, 1em is 20 pixels (15 points), and 2ex comes to 20 pixels, so one ex is
    // half an em here. 40Q is ten millimetres, 28.35 points. The rects in the unknown units cap
    // and mmx read as no element. Each nested use adds its y of 20 to the one it names, placing
    // the copies at 0, 15 and 30 points.
    EXPECT_EQ(Describe(elements, reason), c.expected) << c.name;
  }
}

TEST(SvgImport, AStrokeThatInheritsKeepsTheGroupsLineOverItsOwnFill) {
  // One shape stays one element: its translucent line lies inside its frame,
  // over the fill, as every closed element draws its line.
  QString reason;
  const std::optional<DRElementList> read = ReadSvgElements(
      SvgDocument("<g stroke='green' stroke-width='10'><rect width='40' height='40' fill='gray' stroke='inherit' "
                  "stroke-opacity='0.5'/></g>"),
      &reason);
  ASSERT_TRUE(read && read->size() == 1u) << reason.toStdString();
  const DRElement& element = *read->front();
  ASSERT_TRUE(element.lineInfo());
  // The inherited stroke keeps the group's green, and the element's own stroke-opacity 0.5 gives
  // the fourth value 50. The gray fill stays opaque.
  EXPECT_EQ(element.lineInfo()->kolor(), MakeKolor(0, 128, 0, 50));
  EXPECT_EQ(element.fillKolor(), MakeKolor(128, 128, 128));
}

// Opacity, fill-opacity and a group's opacity tone a gradient down as they
// do a plain colour: over white, a shape leaves its opaque ink times the
// opacity. The gradients run from black to grey 128: the linear one leaves
// a mean ink of 191 when opaque (255 - 64), the radial one 160.5 (grey from
// half the width out; 94.5 is its mean over the square).
TEST(SvgImport, OpacityTonesGradientsDownAsItDoesColours) {
  // Three gradients: l runs from black to grey 128, left to right; r does the same from the centre
  // out; h repeats l with both stops at half opacity.
  const QByteArray defs =
      "<linearGradient id='l'><stop offset='0' stop-color='#000'/><stop offset='1' stop-color='#808080'/>"
      "</linearGradient><radialGradient id='r'><stop offset='0' stop-color='#000'/>"
      "<stop offset='1' stop-color='#808080'/></radialGradient><linearGradient id='h'>"
      "<stop offset='0' stop-color='#000' stop-opacity='0.5'/><stop offset='1' stop-color='#808080' "
      "stop-opacity='0.5'/></linearGradient>";
  // ink is the expected mean over the square's inside of 255 minus a pixel's average channel.
  const struct {
    const char* name;
    const char* shape;
    double ink;
  } cases[] = {
      {"a plain colour", "<rect width='40' height='40' fill='black' opacity='0.1'/>", 25.5},
      {"opaque", "<rect width='40' height='40' fill='url(#l)'/>", 191},
      {"a linear gradient", "<rect width='40' height='40' fill='url(#l)' opacity='0.1'/>", 19.1},
      {"a radial gradient", "<rect width='40' height='40' fill='url(#r)' opacity='0.1'/>", 16.05},
      {"a radial gradient under a style", "<rect width='40' height='40' style='fill:url(#r);opacity:0.3'/>", 48.15},
      {"fill-opacity", "<rect width='40' height='40' fill='url(#l)' fill-opacity='0.5'/>", 95.5},
      {"a group's opacity", "<g opacity='0.5'><rect width='40' height='40' fill='url(#l)'/></g>", 95.5},
      {"stops of their own opacity", "<rect width='40' height='40' fill='url(#h)' fill-opacity='0.5'/>", 47.75},
      {"none", "<rect width='40' height='40' fill='url(#l)' opacity='0'/>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DRElementList elements = ReadOrReport(SvgDocument((defs + c.shape).constData()));
    // A failed read has already reported itself through ReadOrReport, so there is nothing to
    // render.
    if (elements.empty()) continue;
    // Drawn at 4 pixels a point, the 30-point square is 120 pixels wide;
    // its edges are left out.
    const QImage image = RenderElements(std::move(elements));
    const QRect drawn = InkBounds(image, Qt::white, 1);
    // Full transparency must leave the image white, so no ink box is found.
    if (c.ink == 0) {
      EXPECT_TRUE(drawn.isEmpty());
      continue;
    }
    // 30 points at four pixels a point is 120 pixels, allowed two pixels either way for
    // antialiased edges.
    EXPECT_NEAR(drawn.width(), 120, 2);
    EXPECT_NEAR(drawn.height(), 120, 2);
    // Trimming two pixels a side keeps only fully covered pixels, so blended edges do not pull the
    // mean down.
    const QRect inside = drawn.adjusted(2, 2, -2, -2);
    double ink = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      for (int x = inside.left(); x <= inside.right(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        // Each pixel's ink is 255 minus its mean channel, so white counts 0 and black 255. Over
        // white, black at opacity 0.1 leaves 25.5.
        ink += 255 - (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3.0;
      }
    }
    // fill-opacity 0.5, or a group's opacity 0.5, halves 191 to 95.5. h's half-opaque stops under
    // fill-opacity 0.5 leave a quarter, 47.75. The radial 160.5 at opacity 0.3 gives 48.15. The
    // tolerance of 1.5 covers rounding in an 8-bit image.
    EXPECT_NEAR(ink / (inside.width() * inside.height()), c.ink, 1.5);
  }
  // A line has one colour, the gradient's middle one, under its opacity as
  // a plain colour is; a gradient fill's stops take the element's opacity.
  const DRElementList stroked = ReadOrReport(SvgDocument(
      (defs + "<rect width='40' height='40' fill='url(#r)' stroke='url(#l)' stroke-width='4' opacity='0.1'/>"
              "<rect width='40' height='40' fill='none' stroke='url(#l)' stroke-width='4' stroke-opacity='0.5'/>")
          .constData()));
  ASSERT_EQ(stroked.size(), 2u);
  ASSERT_TRUE(stroked[0]->lineInfo() && stroked[1]->lineInfo());
  // The stroke takes the middle of black to grey 128, which is 64, with the element's opacity 0.1
  // as 10. The fill's stops carry the same 10.
  EXPECT_EQ(stroked[0]->lineInfo()->kolor(), MakeKolor(64, 64, 64, 10));
  for (const CSGradientStop& stop : StopsOf(*stroked[0])) EXPECT_EQ(KolorOpacity(stop.kolor), 10);
  // With no element opacity, stroke-opacity 0.5 alone gives 50.
  EXPECT_EQ(stroked[1]->lineInfo()->kolor(), MakeKolor(64, 64, 64, 50));
}

// An element's own opacity multiplies its fill and stroke opacities
// whichever of them comes first, on colours and gradients alike; the
// opacity of a group or a use falls on each shape inside it.
TEST(SvgImport, OpacityMultipliesFillAndStrokeOpacityInAnyOrder) {
  // The defs hold a black-to-white gradient and a red rect of opacity 0.5 for the use case. Defs
  // draw nothing themselves, so every case reads as one element.
  const QByteArray defs =
      "<defs><linearGradient id='l'><stop offset='0' stop-color='#000'/><stop offset='1' stop-color='#fff'/>"
      "</linearGradient><rect id='s' width='40' height='40' fill='red' opacity='0.5'/></defs>";
  const struct {
    const char* name;
    const char* shape;
    int fill;    // the fill's opacity (percent), or the gradient stops' with `gradient`
    int stroke;  // -1: no stroke
    bool gradient;
  } cases[] = {
      {"opacity first", "<rect width='40' height='40' fill='red' opacity='0.5' fill-opacity='0.5'/>", 25, -1, false},
      {"opacity last", "<rect width='40' height='40' fill='red' fill-opacity='0.5' opacity='0.5'/>", 25, -1, false},
      {"a style with opacity first", "<rect width='40' height='40' style='fill:red;opacity:0.5;fill-opacity:1'/>", 50,
       -1, false},
      {"a style with opacity last", "<rect width='40' height='40' style='fill-opacity:1;fill:red;opacity:0.5'/>", 50,
       -1, false},
      {"a colour of its own opacity", "<rect width='40' height='40' fill='rgba(255,0,0,0.5)' opacity='0.5'/>", 25, -1,
       false},
      {"stroke, opacity first",
       "<rect width='40' height='40' fill='none' stroke='blue' opacity='0.5' stroke-opacity='0.4'/>", -1, 20, false},
      {"stroke, opacity last",
       "<rect width='40' height='40' fill='none' stroke='blue' stroke-opacity='0.4' opacity='0.5'/>", -1, 20, false},
      {"both in a style",
       "<rect width='40' height='40' style='opacity:0.5;fill:red;stroke:blue;fill-opacity:0.8;stroke-opacity:1'/>", 40,
       50, false},
      {"a gradient, opacity first", "<rect width='40' height='40' fill='url(#l)' opacity='0.5' fill-opacity='0.5'/>",
       25, -1, true},
      {"a gradient, opacity last", "<rect width='40' height='40' style='fill:url(#l);fill-opacity:1;opacity:0.5'/>",
       50, -1, true},
      {"a group's opacity", "<g opacity='0.5'><rect width='40' height='40' fill='red' fill-opacity='0.8'/></g>", 40,
       -1, false},
      {"a group's and its own",
       "<g opacity='0.5'><rect width='40' height='40' fill='red' opacity='0.5' fill-opacity='1'/></g>", 25, -1,
       false},
      {"nested groups", "<g opacity='0.5'><g style='opacity:0.5'><rect width='40' height='40' fill='url(#l)'/></g></g>",
       25, -1, true},
      {"a group's fill-opacity given again",
       "<g opacity='0.5' fill-opacity='0.5'><rect width='40' height='40' fill='red' fill-opacity='1'/></g>", 50, -1,
       false},
      {"a use of a translucent shape", "<use href='#s' opacity='0.5'/>", 25, -1, false},
  };
  // The expected percentages are products. Opacity 0.5 times fill-opacity 0.5 gives 25 in either
  // order. A style with fill-opacity 1 and opacity 0.5 gives 50, and stroke-opacity 0.4 times 0.5
  // gives 20. Nested group opacities of 0.5 give 25. A group's fill-opacity is replaced by the
  // shape's own 1, leaving only the group's 0.5.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DRElementList elements = ReadOrReport(SvgDocument((defs + c.shape).constData()));
    ASSERT_EQ(elements.size(), 1u);
    const DRElement& element = *elements.front();
    // A gradient fill carries its opacity on each stop, not on a fill colour, so every stop is
    // checked.
    if (c.gradient) {
      const CSGradient::Stops stops = StopsOf(element);
      ASSERT_FALSE(stops.empty());
      for (const CSGradientStop& stop : stops) EXPECT_EQ(KolorOpacity(stop.kolor), c.fill);
    } else if (c.fill < 0) {
      EXPECT_FALSE(IsVisibleKolor(element.fillKolor()));
    } else {
      EXPECT_EQ(KolorOpacity(element.fillKolor()), c.fill);
    }
    // Every case reads a line info even without a stroke, and then its colour must be invisible.
    ASSERT_TRUE(element.lineInfo());
    if (c.stroke < 0) {
      EXPECT_FALSE(IsVisibleKolor(element.lineInfo()->kolor()));
    } else {
      EXPECT_EQ(KolorOpacity(element.lineInfo()->kolor()), c.stroke);
    }
  }
}

TEST(SvgImport, TextKeepsItsStringWholeAndUnturned) {
  // The nested text's content is dropped while the outer text's runs join as "outer end". The
  // per-glyph rotate list does not turn the element.
  const QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
    <text x="10" y="40" rotate="30 10">outer <text x="0" y="80">inner</text>end</text>
  </svg>)svg";
  QString reason;
  const std::optional<DRElementList> elements = ReadSvgElements(svg, &reason);
  ASSERT_TRUE(elements) << reason.toStdString();
  ASSERT_EQ(elements->size(), 1u);
  const auto* text = dynamic_cast<const DRElementText*>(elements->front().get());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), QStringLiteral("outer end"));
  EXPECT_EQ(text->rotation(), 0);
}

TEST(SvgImport, TextStartsCentresOrEndsAtItsXAsItsAnchorSays) {
  struct Case {
    const char* text;
    double anchor;  // 0 start, 0.5 middle, 1 end: where x falls on the text
  };
  // A red mark's left side shows where x = 100 lies after the import's move.
  const Case cases[] = {
      {"<text x='100' y='60' font-size='20'>HIH</text>", 0},
      {"<text x='100' y='60' font-size='20' text-anchor='middle'>HIH</text>", 0.5},
      {"<text x='100' y='60' font-size='20' text-anchor='end'>HIH</text>", 1},
      {"<text x='100' y='60' font-size='20' text-align='right'>HIH</text>", 0},
      {"<text x='100' y='60' font-size='20' text-align='center' text-anchor='end'>HIH</text>", 1},
  };
  for (const Case& c : cases) {
    // A 40-by-10 red mark starts at x 100, the anchor point. Reading moves the whole drawing, so
    // the text's place is measured from the mark's left edge, not from a fixed pixel.
    const QByteArray body = QByteArray("<rect x='100' y='0' width='40' height='10' fill='red'/>") + c.text;
    const QImage image = RenderElements(ReadOrReport(SvgDocument(body.constData())));
    // The mark sits at the top of the drawing and the glyphs hang from a baseline 60 pixels down.
    // Rows above 60 therefore catch the mark, and rows from 80 only text.
    const QRect mark = InkBounds(image, QRect(0, 0, image.width(), 60));
    const QRect ink = InkBounds(image, QRect(0, 80, image.width(), image.height() - 80));
    ASSERT_FALSE(mark.isEmpty() || ink.isEmpty()) << c.text;
    // In points (four pixels each): the glyphs' side bearings are about 1.5
    // points at this size, so the ink lies that far inside the text's run.
    const double left = (ink.left() - mark.left()) / 4.0;
    const double right = (ink.right() + 1 - mark.left()) / 4.0;
    // With a start anchor the ink begins less than 1.8 points right of x; with an end anchor it
    // stops less than 1.8 left of it; middle balances both sides within 0.75. text-align is not
    // read as an anchor, so the right-aligned case still starts at x, and text-anchor end wins
    // when both are given.
    if (c.anchor == 0) EXPECT_TRUE(left >= 0 && left < 1.8) << c.text << " starts " << left;
    if (c.anchor == 1) EXPECT_TRUE(right <= 0 && right > -1.8) << c.text << " ends " << right;
    if (c.anchor == 0.5) EXPECT_NEAR((left + right) / 2, 0, 0.75) << c.text;
  }
}

TEST(SvgImport, TextWithListsOfPositionsStartsAtTheFirst) {
  struct Case {
    const char* lists;
    const char* first;
  };
  // Only the first value of each list places the text, with commas or spaces as separators. dx and
  // dy add their first values, so 30 + 5 and 40 + 2 give 35 and 42.
  const Case cases[] = {
      {"x='30 50 90' y='40 120'", "x='30' y='40'"},
      {"x=' 30,50' y='40, 9'", "x='30' y='40'"},
      {"x='30' y='40' dx='5 7 9' dy='2,4'", "x='35' y='42'"},
  };
  for (const Case& c : cases) {
    auto read = [](const char* position) {
      QString reason;
      const QByteArray body = QByteArray("<text ") + position + ">Text</text>";
      // A mark at the origin keeps the import's move from hiding the position.
      return Describe(ReadSvgElements(SvgDocument(("<rect width='1' height='1'/>" + body).constData()), &reason),
                      reason);
    };
    // The Describe strings compare the frames, which the text's start position sets.
    EXPECT_EQ(read(c.lists).toStdString(), read(c.first).toStdString()) << c.lists;
  }
}

TEST(SvgImport, TextSizesGrowFromSixteenPixels) {
  struct Case {
    const char* rootAttributes;
    const char* textAttributes;
    double points;
  };
  // Text with no size gets 16 pixels, 12 points. 3em on the root, or 300% on the text, makes 48
  // pixels, 36 points; 2em under a root of 20 is 40 pixels, 30 points. A viewBox without width and
  // height, an unknown family and a generic one leave these sizes as they are.
  const Case cases[] = {
      {"", "", 12},
      {"font-size='3em'", "", 36},
      {"", "font-size='300%'", 36},
      {"font-size='20'", "font-size='2em'", 30},
      {"viewBox='0 0 200 200' font-family='No Such Face' font-size='3em'", "", 36},
      {"font-family='serif'", "font-size='300%'", 36},
  };
  for (const Case& c : cases) {
    const QByteArray body = QByteArray("<text x='10' y='40' ") + c.textAttributes + ">Text</text>";
    const DRElementList elements = ReadOrReport(SvgDocument(body.constData(), c.rootAttributes));
    ASSERT_EQ(elements.size(), 1u) << c.rootAttributes << c.textAttributes;
    const auto* text = dynamic_cast<const DRElementText*>(elements[0].get());
    ASSERT_TRUE(text);
    // The size is compared exactly, so these cases must come out as whole point sizes.
    EXPECT_EQ(text->textInfo().fontValue().pointSizeF(), c.points) << c.rootAttributes << c.textAttributes;
  }
}

TEST(SvgImport, AnOpenPathFilledDrawsNoLineWhereItsFillCloses) {
  // Each runs from (10, 10) right to (50, 10) and down to (50, 50): its fill
  // closes it along the diagonal, its line does not, so the line's ink is
  // the same filled or not.
  const char* const paths[] = {
      "M 10 10 L 50 10 L 50 50",
      "M 10 10 C 30 10 50 10 50 50",
      "M 10 10 H 50 V 50 M 60 60",
  };
  // Counts pixels whose green channel is under 100. The black line has no green, while the #0f0
  // fill and the white background are full green, so only the line's pixels count.
  auto lineInk = [](const char* data, const char* fill) {
    const QByteArray body =
        QByteArray("<path d='") + data + "' fill='" + fill + "' stroke='black' stroke-width='2'/>";
    const QImage image = RenderElements(ReadOrReport(SvgDocument(body.constData())));
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) dark += qGreen(image.pixel(x, y)) < 100;
    return dark;
  };
  for (const char* data : paths) {
    const int open = lineInk(data, "none");
    ASSERT_GT(open, 0) << data;
    // Filling may change the line's pixel count by at most 3%. A stroked closing diagonal, about
    // 56 pixels long in SVG, would add far more than that.
    EXPECT_NEAR(lineInk(data, "#0f0"), open, open * 0.03) << data;
  }
}

TEST(SvgImport, ShapesThroughEntitiesAndXmlErrors) {
  // The entity Rect expands to a green 20-pixel rect. The copy inside the translated group lands
  // 30 pixels, 22.5 points, to the right; the top-level copy sits at the origin.
  const QByteArray entities = R"svg(<!DOCTYPE svg [
    <!ENTITY Rect "<rect width='20' height='20' fill='green'/>">
  ]>
  <svg xmlns="http://www.w3.org/2000/svg"><g transform="translate(30 0)">&Rect;</g>&Rect;</svg>)svg";
  QString reason;
  const std::optional<DRElementList> elements = ReadSvgElements(entities, &reason);
  EXPECT_EQ(Describe(elements, reason), QStringLiteral("8 22.5 0 15 15\n8 0 0 15 15"));

  // An undefined entity, an unclosed tag and two entities that expand each other must all be
  // refused. Each reason must start with the given words, and the mutual expansion ends with the
  // too-many-expansions reason.
  const struct {
    const char* text;
    const char* why;
  } damaged[] = {
      {"<svg xmlns='http://www.w3.org/2000/svg'><rect width='&w;' height='9'/></svg>", "this is not a valid XML file"},
      {"<svg xmlns='http://www.w3.org/2000/svg'><rect width='9' height='9'</svg>", "this is not a valid XML file"},
      {"<!DOCTYPE svg [<!ENTITY a '&b;'><!ENTITY b '&a;'>]><svg><g>&a;</g></svg>",
       "this XML file has too many entity expansions"},
  };
  for (const auto& d : damaged) {
    QString why;
    EXPECT_FALSE(ReadSvgElements(QByteArray(d.text), &why)) << d.text;
    EXPECT_TRUE(why.startsWith(QLatin1String(d.why))) << d.text << " " << why.toStdString();
  }
}

TEST(SvgImport, TextAlongAPath) {
  // The first text follows a path from defs and is red from its fill; the second gives its own
  // path data and a green stroke. The group of two paths and the missing id give no single path,
  // so those texts read as nothing and two elements remain.
  const QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
    <defs><path id="curve" d="M 0 0 C 20 40 60 40 80 0"/><g id="two"><path d="M0 0 L5 5"/><path d="M0 5 L5 0"/></g></defs>
    <text fill="red"><textPath href="#curve">along the curve</textPath></text>
    <text stroke="green" fill="none"><textPath path="M 0 100 L 100 100">own path</textPath></text>
    <text><textPath href="#two">two paths</textPath></text>
    <text><textPath href="#missing">nothing</textPath></text>
  </svg>)svg";
  QString reason;
  const std::optional<DRElementList> elements = ReadSvgElements(svg, &reason);
  ASSERT_TRUE(elements) << reason.toStdString();
  ASSERT_EQ(elements->size(), 2u);
  for (const auto& element : *elements) EXPECT_EQ(element->elementType(), kElementPolygon);
  // The type check above makes these static casts match the elements' kind.
  const auto& first = static_cast<const DRElementPolygon&>(*(*elements)[0]);
  EXPECT_EQ(first.text(), QStringLiteral("along the curve"));
  // The text's red fill is carried as the polygon's line colour.
  EXPECT_EQ(first.lineStyle().kolor(), MakeKolor(255, 0, 0));
  // Closed only so that the fill showed: open again.
  EXPECT_FALSE(first.isClosed());
  const auto& second = static_cast<const DRElementPolygon&>(*(*elements)[1]);
  EXPECT_EQ(second.text(), QStringLiteral("own path"));
  EXPECT_EQ(second.lineStyle().kolor(), MakeKolor(0, 128, 0));
}

TEST(SvgImport, UseChainsThatExplodeAreRefusedAtTheElementCap) {
  // Each level's group uses the one below twice, so the use of g21 would expand to 2^21 rects,
  // over two million. Reading must stop at the element cap and refuse the file with the general
  // format reason.
  QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg'><defs><g id='g0'><rect width='1' height='1'/></g>";
  for (int level = 1; level <= 21; ++level)
    svg += QStringLiteral("<g id='g%1'><use href='#g%2'/><use href='#g%2'/></g>").arg(level).arg(level - 1).toUtf8();
  svg += "</defs><use href='#g21'/></svg>";
  QElapsedTimer timer;
  timer.start();
  QString reason;
  EXPECT_FALSE(ReadSvgElements(svg, &reason));
  EXPECT_EQ(reason, g_svgFormatReason);
}

TEST(SvgImport, DeepNestingIsRefused) {
  QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg'>";
  // 1100 nested groups exceed the nesting limit, so the document is refused with the same reason
  // as any unreadable file.
  for (int i = 0; i < 1100; ++i) svg += "<g>";
  svg += "<rect width='1' height='1'/>";
  for (int i = 0; i < 1100; ++i) svg += "</g>";
  svg += "</svg>";
  QString reason;
  EXPECT_FALSE(ReadSvgElements(svg, &reason));
  EXPECT_EQ(reason, g_svgFormatReason);

  // A little less deep reads.
  QByteArray shallow = "<svg xmlns='http://www.w3.org/2000/svg'>";
  // 100 nested translated groups stay under the limit and read as one rect.
  for (int i = 0; i < 100; ++i) shallow += "<g transform='translate(1)'>";
  shallow += "<rect width='1' height='1'/>";
  for (int i = 0; i < 100; ++i) shallow += "</g>";
  shallow += "</svg>";
  const std::optional<DRElementList> elements = ReadSvgElements(shallow, &reason);
  ASSERT_TRUE(elements);
  EXPECT_EQ(elements->size(), 1u);
}

TEST(SvgImport, FailuresAlertWithTheReason) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The shared presenter keeps alerts between tests, so it is cleared before reading and again
  // after collecting.
  CSRecordingAlertPresenter::shared().clear();
  const QString path = folder.filePath(QStringLiteral("Drawing.svg"));
  // This root has no SVG namespace, and it is refused with the format message naming the file.
  WriteBytes(path, "<svg version='2.0'/>");
  EXPECT_FALSE(LoadElementsFromSvgFile(path));
  // A missing file gives a second alert. Its wording after "because" depends on the failure to
  // open, so only its start is checked.
  EXPECT_FALSE(LoadElementsFromSvgFile(folder.filePath(QStringLiteral("Missing.svg"))));
  const auto alerts = CSRecordingAlertPresenter::shared().alerts();
  CSRecordingAlertPresenter::shared().clear();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].message, QStringLiteral("Can't open file."));
  EXPECT_EQ(alerts[0].moreInfo,
            QStringLiteral("I can't open the file \"Drawing.svg\" because I don't understand its format."));
  EXPECT_TRUE(alerts[1].moreInfo.startsWith(QStringLiteral("I can't open the file \"Missing.svg\" because ")));

  // A file that yields no shape opens no drawing: neither an empty one nor
  // one whose picture hides behind a switch branch of an unknown extension.
  for (const char* text :
       {"<svg xmlns='http://www.w3.org/2000/svg'/>",
        "<svg xmlns='http://www.w3.org/2000/svg'><switch><foreignObject requiredExtensions='x'>"
        "<rect width='5' height='5'/></foreignObject></switch></svg>"}) {
    WriteBytes(path, text);
    EXPECT_FALSE(LoadElementsFromSvgFile(path)) << text;
    const auto empty = CSRecordingAlertPresenter::shared().alerts();
    CSRecordingAlertPresenter::shared().clear();
    // Each such file raises exactly one alert, and it says no readable shape was found.
    ASSERT_EQ(empty.size(), 1u) << text;
    EXPECT_EQ(empty[0].message, QStringLiteral("Can't open file."));
    EXPECT_EQ(empty[0].moreInfo,
              QStringLiteral("I can't open the file \"Drawing.svg\" because it holds no shapes TWdraw can read."));
  }
}

TEST(SvgImport, APathCutAtTheCapKeepsWhatWasBuiltAndSaysSo) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  CSRecordingAlertPresenter::shared().clear();
  const QString path = folder.filePath(QStringLiteral("Long.svg"));
  QByteArray data = "M0 0";
  // Reserving room for the whole text keeps the string from growing step by step over a million
  // appends.
  data.reserve(qsizetype(kSvgMaxPathPoints) * 8 + 64);
  // After the move, kSvgMaxPathPoints + 1 more points follow, alternating between two offsets,
  // which is one more than the cap.
  for (uint64_t i = 0; i <= kSvgMaxPathPoints; ++i) data += (i % 2) ? " 1 1" : " 2 0";
  WriteBytes(path, "<svg xmlns='http://www.w3.org/2000/svg'><path fill='none' stroke='black' d='" + data + "'/></svg>");
  const std::optional<DRElementList> elements = LoadElementsFromSvgFile(path);
  ASSERT_TRUE(elements);
  ASSERT_EQ(elements->size(), 1u);
  const auto* polygon = dynamic_cast<const DRElementPolygon*>((*elements)[0].get());
  ASSERT_TRUE(polygon);
  // The path is cut to exactly kSvgMaxPathPoints points, and the element is kept.
  EXPECT_EQ(polygon->points().size(), kSvgMaxPathPoints);
  const auto alerts = CSRecordingAlertPresenter::shared().alerts();
  CSRecordingAlertPresenter::shared().clear();
  ASSERT_EQ(alerts.size(), 1u);
  // A cut path does not fail the import; it raises the left-out alert naming the file.
  EXPECT_EQ(alerts[0].message, QStringLiteral("Part of the drawing was left out or drawn differently."));
  EXPECT_EQ(alerts[0].moreInfo, QStringLiteral("A path in the file \"Long.svg\" has more points than TWdraw reads "
                                               "in one path: it ends after the first 1,000,000."));
}

TEST(SvgImport, CorpusFilesReadWithinTheirTime) {
  // The corpus lives outside the source tree, so without it the test skips rather than fails.
  const QString corpus = QStringLiteral(TWDRAW_SOURCE_DIR "/../shared/corpora/svg/resvg-test-suite/tests");
  if (!QDir(corpus).exists()) GTEST_SKIP() << "no SVG corpus at " << corpus.toStdString();
  QDirIterator files(corpus, {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
  int read = 0;
  while (files.hasNext()) {
    const QString path = files.next();
    // The reading thread's own processor time: a busy machine stretches the
    // wall clock, not the work a file takes.
    const auto threadMs = [] {
      timespec now{};
      // CLOCK_THREAD_CPUTIME_ID is the POSIX clock for the calling thread's processor time.
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
      return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    };
    const double start = threadMs();
    QString reason;
    ReadSvgFile(path, &reason);
    // Each file may take up to two seconds. Only the time is checked, not whether the read
    // succeeds.
    EXPECT_LT(threadMs() - start, 2000.0) << path.toStdString();
    ++read;
  }
  // At least one file must have been read, so an empty corpus folder fails.
  EXPECT_GT(read, 0);
}

namespace {

// An SVG document around the body.
QByteArray Doc(const char* body) {
  // Declares the xlink prefix beside the SVG namespace, so bodies can use xlink:href.
  return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>") + body +
         "</svg>";
}

// The centre of an element's frame in pixels, measured from the first
// element's frame origin (a marker at the document's origin).
QPointF CentreFromMarker(const DRElementList& elements, size_t index) {
  // Subtracting the marker's frame origin cancels the import's move, and dividing by 9525 turns
  // model units into SVG pixels.
  const CSRect marker = elements.front()->frame();
  const CSRect frame = elements[index]->frame();
  return QPointF((double(frame.x - marker.x) + double(frame.width) / 2) / 9525,
                 (double(frame.y - marker.y) + double(frame.height) / 2) / 9525);
}

}  // namespace

TEST(SvgImport, StyleSheetsPaintByTypeClassAndId) {
  struct Case {
    const char* body;
    Kolor fill;  // of the last element
  };
  const Kolor red = MakeKolor(255, 0, 0), blue = MakeKolor(0, 0, 255), green = MakeKolor(0, 128, 0);
  // An id rule beats a type rule in either order, and type plus class beats class alone. Between
  // rules of equal weight the later one in the sheet wins, so class='b  a' takes .b's blue
  // whatever order the attribute lists. Selector lists, CDATA, comments and at-rules are read or
  // skipped as in CSS.
  const Case cases[] = {
      {"<style>.a{fill:red}</style><rect class='a' width='5' height='5'/>", red},
      {"<style>rect{fill:red} #r{fill:blue}</style><rect id='r' width='5' height='5'/>", blue},
      {"<style>#r{fill:blue} rect{fill:red}</style><rect id='r' width='5' height='5'/>", blue},
      {"<style>rect.a{fill:blue} .a{fill:red}</style><rect class='a' width='5' height='5'/>", blue},
      {"<style>.a{fill:red} .b{fill:blue}</style><rect class='b  a' width='5' height='5'/>", blue},
      {"<style>.x, .a {fill:red}</style><rect class='a' width='5' height='5'/>", red},
      {"<style><![CDATA[ .a { fill : red } ]]></style><rect class='a' width='5' height='5'/>", red},
      {"<style>/* .a{fill:blue} */ .a{fill:red}</style><rect class='a' width='5' height='5'/>", red},
      {"<style>@import url(x.css); @media print{.a{fill:blue}} .a{fill:red}</style>"
       "<rect class='a' width='5' height='5'/>",
       red},
      // The sheet beats presentation attributes; the style attribute beats
      // both, wherever it is written.
      {"<style>.a{fill:red}</style><rect fill='blue' class='a' width='5' height='5'/>", red},
      {"<style>.a{fill:red}</style><rect style='fill:green' class='a' fill='blue' width='5' height='5'/>", green},
      {"<rect style='fill:green' fill='blue' width='5' height='5'/>", green},
      // Selectors of other forms are skipped, and so are other sheets.
      {"<style>g .a{fill:red} [x]{fill:red} *{fill:red} .a:hover{fill:red}</style>"
       "<g><rect class='a' width='5' height='5'/></g>",
       g_blackKolor},
      {"<style type='text/other'>.a{fill:red}</style><rect class='a' width='5' height='5'/>", g_blackKolor},
      // Groups take their rules and hand them down; stops read theirs.
      {"<style>.g{fill:blue}</style><g class='g'><rect width='5' height='5'/></g>", blue},
      {"<style>.s{stop-color:blue}</style><linearGradient id='one'><stop class='s'/></linearGradient>"
       "<rect fill='url(#one)' width='5' height='5'/>",
       blue},
  };
  for (const Case& c : cases) {
    const DRElementList elements = ReadOrReport(Doc(c.body));
    ASSERT_FALSE(elements.empty()) << c.body;
    // Only the last element is checked. In the stop case the rect is the only element drawn.
    EXPECT_EQ(elements.back()->fillKolor(), c.fill) << c.body;
  }
  // Thousands of selectors and rules stay cheap.
  QByteArray sheet = "<style>";
  for (int i = 0; i < 20000; ++i) sheet += ".c" + QByteArray::number(i) + ",";
  sheet += ".a{fill:red}";
  // The last rect has id i1999, so its id rule's blue must win over the shared class rule's red.
  for (int i = 0; i < 20000; ++i) sheet += "#i" + QByteArray::number(i) + "{fill:blue}";
  sheet += "</style>";
  QByteArray shapes;
  for (int i = 0; i < 2000; ++i) shapes += "<rect class='a c1 c2' id='i" + QByteArray::number(i) + "' width='1' height='1'/>";
  const DRElementList many = ReadOrReport(Doc((sheet + shapes).constData()));
  ASSERT_EQ(many.size(), 2000u);
  EXPECT_EQ(many.back()->fillKolor(), blue);
}

TEST(SvgImport, SwitchDrawsTheFirstChildWhoseConditionsHold) {
  struct Case {
    const char* body;
    std::vector<Kolor> fills;
  };
  const Kolor red = MakeKolor(255, 0, 0), blue = MakeKolor(0, 0, 255);
  // The foreignObject needs an unknown extension, so the group with two blue rects is chosen. With
  // no conditions the first child wins. The second rect lists en-GB among its languages and is
  // chosen over the one listing only xx. An empty requiredFeatures fails, and the rect after the
  // switch still draws. The inner switch is the outer one's first child and draws its rect in the
  // outer blue. With a desc first, nothing is drawn.
  const Case cases[] = {
      {"<switch><foreignObject requiredExtensions='http://ns.example/ext'><rect fill='red' width='5' height='5'/>"
       "</foreignObject><g><rect fill='blue' width='5' height='5'/><rect fill='blue' width='5' height='5'/></g>"
       "</switch>",
       {blue, blue}},
      {"<switch><rect fill='red' width='5' height='5'/><rect fill='blue' width='5' height='5'/></switch>", {red}},
      {"<switch><rect systemLanguage='xx' fill='red' width='5' height='5'/>"
       "<rect systemLanguage='xx, en-GB' fill='blue' width='5' height='5'/></switch>",
       {blue}},
      {"<switch><rect requiredFeatures='' fill='red' width='5' height='5'/><rect fill='blue' width='5' height='5'/>"
       "</switch><rect fill='red' width='5' height='5'/>",
       {blue, red}},
      {"<switch fill='blue'><switch><g requiredExtensions=''/><rect width='5' height='5'/></switch>"
       "<rect fill='red' width='5' height='5'/></switch>",
       {blue}},
      {"<switch><desc>text</desc><rect fill='red' width='5' height='5'/></switch>", {}},
  };
  for (const Case& c : cases) {
    QString reason;
    const std::optional<DRElementList> elements = ReadSvgElements(Doc(c.body), &reason);
    ASSERT_TRUE(elements) << c.body << " " << reason.toStdString();
    std::vector<Kolor> fills;
    for (const auto& element : *elements) fills.push_back(element->fillKolor());
    EXPECT_EQ(fills, c.fills) << c.body;
  }
  // Deep nesting is refused as any deep nesting is.
  QByteArray deep;
  // 1100 nested switches are refused as 1100 nested groups are.
  for (int i = 0; i < 1100; ++i) deep += "<switch>";
  QString reason;
  EXPECT_FALSE(ReadSvgElements(Doc(deep.constData()), &reason));
}

TEST(SvgImport, PaintThatNamesNothingUsable) {
  struct Case {
    const char* body;
    Kolor fill, stroke;
  };
  const Kolor red = MakeKolor(255, 0, 0), green = MakeKolor(0, 128, 0), purple = MakeKolor(128, 0, 128);
  const char* gradient =
      "<linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
      "</linearGradient>";
  const std::string withGradient = std::string(gradient) + "<rect fill='none' stroke='url(#g)' width='5' height='5'/>";
  // A fill naming a missing id paints nothing; it does not fall back to the group's red. A colour
  // after the url paints as the fallback, and a url naming a rect paints nothing. A stroke that is
  // not given stays g_nilKolor. The gradient stroke's middle colour, between red and blue, is 128,
  // 0, 128.
  const Case cases[] = {
      {"<g fill='red'><rect fill='url(#missing)' width='5' height='5'/></g>", g_nilKolor, g_nilKolor},
      {"<rect fill='url(#missing) red' width='5' height='5'/>", red, g_nilKolor},
      {"<rect fill='url(#r)' width='5' height='5'/><rect id='r' width='5' height='5'/>", g_nilKolor, g_nilKolor},
      // A pattern paints its first painted shape's colour.
      {"<pattern id='p'><rect fill='none' width='1' height='1'/><rect fill='green' width='1' height='1'/></pattern>"
       "<rect fill='url(#p)' stroke='url(#p)' width='5' height='5'/>",
       green, green},
      {"<pattern id='p'><circle r='1' fill='red'/></pattern><pattern id='q' xlink:href='#p'/>"
       "<rect fill='url(#q)' width='5' height='5'/>",
       red, g_nilKolor},
      // A gradient stroke is drawn in the gradient's middle colour.
      {withGradient.c_str(), g_nilKolor, purple},
      {"<linearGradient id='one'><stop stop-color='green'/></linearGradient>"
       "<rect fill='none' stroke='url(#one)' width='5' height='5'/>",
       g_nilKolor, green},
      {"<rect fill='none' stroke='url(#missing) red' width='5' height='5'/>", g_nilKolor, red},
  };
  for (const Case& c : cases) {
    const DRElementList elements = ReadOrReport(Doc(c.body));
    ASSERT_FALSE(elements.empty()) << c.body;
    const DRElement& first = *elements.front();
    EXPECT_EQ(first.fillKolor(), c.fill) << c.body;
    EXPECT_EQ(first.lineStyle().kolor(), c.stroke) << c.body;
  }
}

TEST(SvgImport, SubpathsOfNoLengthPaintTheirCaps) {
  struct Case {
    const char* body;
    int dots;         // elements filled with the line's colour, without a line
    double side;      // of each dot's frame, in pixels
    size_t elements;  // in all, with a marker drawn first
  };
  const char* line = " stroke='blue' stroke-width='4' fill='none'";
  // A zero-length subpath with round or square caps becomes a dot as wide as the line: 4 pixels,
  // or 8 under scale(2). Every body starts with a green marker, so one path with one dot reads as
  // two elements. In the compound case the five elements are the marker, the compound, two
  // outlines and the dot.
  const Case cases[] = {
      {"<path d='M10 10 L10 10'%s stroke-linecap='round'/>", 1, 4, 2},
      {"<path d='M10 10 z'%s stroke-linecap='square'/>", 1, 4, 2},
      {"<path d='M10 10 l0 0 M30 10 c0 0 0 0 0 0'%s stroke-linecap='round'/>", 2, 4, 3},
      {"<polyline points='10 10 10 10'%s stroke-linecap='square'/>", 1, 4, 2},
      {"<path d='M10 10 z'%s stroke-linecap='square' transform='scale(2)'/>", 1, 8, 2},
      // A subpath that closes with the others of its path fills apart: the
      // dot comes after the compound and the outlines.
      {"<path d='M0 0 H20 V20 Z M5 5 h5 v5 z M30 30 Z'%s stroke-linecap='round' style='fill:red'/>", 1, 4, 5},
      // Butt caps, a lone move and no line paint nothing of their own.
      {"<path d='M10 10 z'%s/>", 0, 0, 1},
      {"<path d='M10 10'%s stroke-linecap='round'/>", 0, 0, 1},
      {"<path d='M10 10 L10 10' stroke='none' fill='none' stroke-linecap='round'/>", 0, 0, 1},
  };
  for (const Case& c : cases) {
    // asprintf fills each body's %s with the shared stroke attributes.
    const QByteArray body = "<rect width='1' height='1' fill='green'/>" + QString::asprintf(c.body, line).toUtf8();
    QString reason;
    const std::optional<DRElementList> read = ReadSvgElements(Doc(body.constData()), &reason);
    ASSERT_TRUE(read) << reason.toStdString();
    const DRElementList& elements = *read;
    int dots = 0;
    for (const auto& element : elements) {
      // A dot is a polygon filled with the line's blue and with no visible line of its own; every
      // other element is skipped.
      if (element->elementType() != kElementPolygon || element->fillKolor() != MakeKolor(0, 0, 255) ||
          IsVisibleKolor(element->lineStyle().kolor()))
        continue;
      ++dots;
      EXPECT_EQ(element->frame().width, MeasureUnit(c.side * 9525)) << body.constData();
      EXPECT_EQ(element->frame().height, MeasureUnit(c.side * 9525)) << body.constData();
    }
    EXPECT_EQ(dots, c.dots) << body.constData();
    EXPECT_EQ(elements.size(), c.elements) << body.constData();
    // Dots come after the path's other elements, so the last element is blue whenever a dot is
    // expected.
    if (c.dots > 0) EXPECT_EQ(elements.back()->fillKolor(), MakeKolor(0, 0, 255)) << body.constData();
  }
  // The line's opacity is the dot's.
  const DRElementList faint = ReadOrReport(
      Doc("<path d='M10 10 z' stroke='blue' stroke-width='4' stroke-opacity='0.5' stroke-linecap='round'/>"));
  ASSERT_EQ(faint.size(), 1u);
  // The stroke-opacity of 0.5 becomes the dot's fill opacity, 50.
  EXPECT_EQ(faint[0]->fillKolor(), MakeKolor(0, 0, 255, 50));
}

TEST(SvgImport, GradientsThatReferAheadOrInCycles) {
  // b names a, which comes later in the file, and c names b and adds a vertical vector. Both
  // shapes still get a's two stops.
  const DRElementList ahead = ReadOrReport(
      Doc("<defs><linearGradient id='b' xlink:href='#a'/><linearGradient id='c' xlink:href='#b' x2='0' y2='1'/>"
          "<linearGradient id='a'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
          "</linearGradient></defs>"
          "<rect fill='url(#b)' width='5' height='5'/><rect fill='url(#c)' width='5' height='5'/>"));
  ASSERT_EQ(ahead.size(), 2u);
  const CSGradient::Stops expected = {{0, MakeKolor(255, 0, 0)}, {12700, MakeKolor(0, 0, 255)}};
  for (const auto& element : ahead) EXPECT_EQ(StopsOf(*element), expected);
  // Cycles give no stops: the shapes paint nothing, and reading ends.
  const DRElementList cycle = ReadOrReport(
      Doc("<linearGradient id='a' xlink:href='#b'/><linearGradient id='b' xlink:href='#a'/>"
          "<linearGradient id='s' xlink:href='#s'/>"
          "<rect fill='url(#a)' stroke='red' width='5' height='5'/><rect fill='url(#s)' stroke='red' width='5' height='5'/>"));
  // Two gradients naming each other, and one naming itself, give each shape a nil fill and no
  // gradient. Both shapes are still read.
  ASSERT_EQ(cycle.size(), 2u);
  for (const auto& element : cycle) {
    EXPECT_FALSE(element->gradientStyle());
    EXPECT_EQ(element->fillKolor(), g_nilKolor);
  }
}

TEST(SvgImport, GradientChainsResolveInAnyOrderOfTheFile) {
  // c and d name b, which names a, which holds the stops; the shapes paint
  // with c and d. Every order of the four and of the shapes reads as the
  // order in which each base comes first, and without a second pass over
  // the file when the shapes come last.
  const std::vector<std::string> gradients = {
      "<linearGradient id='a'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
      "</linearGradient>",
      "<linearGradient id='b' xlink:href='#a' x1='0' y1='0' x2='0' y2='1'/>",
      "<radialGradient id='c' xlink:href='#b' r='0.25'/>", "<linearGradient id='d' xlink:href='#b'/>"};
  const std::string shapes =
      "<rect fill='url(#c)' width='50' height='50'/><rect fill='url(#d)' width='50' height='40'/>"
      "<rect fill='none' stroke='url(#d)' width='5' height='5'/>";
  // What each element paints: its gradient (kind, angle, stops) or colours.
  auto paints = [](const DRElementList& elements) {
    std::vector<std::string> result;
    for (const auto& element : elements) {
      std::string text;
      if (const DRGradient* gradient = element->gradientStyle()) {
        text = std::string(gradient->isRadial() ? "radial " : "linear ") + std::to_string(gradient->linearAngle());
        for (const CSGradientStop& stop : gradient->stops())
          text += " " + std::to_string(stop.position) + ":" + std::to_string(stop.kolor);
      } else {
        text = "fill " + std::to_string(element->fillKolor()) + " line " + std::to_string(element->lineStyle().kolor());
      }
      result.push_back(text);
    }
    return result;
  };
  const DRElementList inOrder =
      ReadOrReport(Doc((gradients[0] + gradients[1] + gradients[2] + gradients[3] + shapes).c_str()));
  ASSERT_EQ(inOrder.size(), 3u);
  const std::vector<std::string> expected = paints(inOrder);
  EXPECT_EQ(StopsOf(*inOrder[1]), (CSGradient::Stops{{0, MakeKolor(255, 0, 0)}, {12700, MakeKolor(0, 0, 255)}}));
  ASSERT_TRUE(inOrder[0]->gradientStyle());
  EXPECT_TRUE(inOrder[0]->gradientStyle()->isRadial());
  // d is linear and carries a's red-to-blue stops, so the stroke that names it is drawn in the
  // middle colour, purple.
  EXPECT_EQ(inOrder[2]->lineStyle().kolor(), MakeKolor(128, 0, 128));
  std::vector<size_t> order = {0, 1, 2, 3};
  // std::next_permutation walks all 24 orders of the four gradients, starting from sorted order.
  // For each order the shapes go in each of five places, which makes 120 documents.
  do {
    for (size_t shapesAt = 0; shapesAt <= order.size(); ++shapesAt) {
      std::string body;
      for (size_t i = 0; i <= order.size(); ++i) {
        if (i == shapesAt) body += shapes;
        if (i < order.size()) body += gradients[order[i]];
      }
      // SvgDocumentPasses counts the reader's passes over documents, so the difference around one
      // read is the number of passes that read took.
      const uint64_t passes = SvgDocumentPasses();
      EXPECT_EQ(paints(ReadOrReport(Doc(body.c_str()))), expected) << body;
      // Shapes that follow every gradient need one pass over the file.
      if (shapesAt == order.size()) EXPECT_EQ(SvgDocumentPasses() - passes, 1u) << body;
    }
  } while (std::next_permutation(order.begin(), order.end()));
  // A chain that comes back on itself paints nothing, wherever the shapes
  // stand.
  for (const char* body :
       {"<rect fill='url(#c)' stroke='red' width='5' height='5'/><linearGradient id='c' xlink:href='#b'/>"
        "<linearGradient id='b' xlink:href='#a'/><linearGradient id='a' xlink:href='#c'/>",
        "<linearGradient id='c' xlink:href='#b'/><linearGradient id='b' xlink:href='#a'/>"
        "<linearGradient id='a' xlink:href='#c'/><rect fill='url(#c)' stroke='red' width='5' height='5'/>"}) {
    // c, b and a name each other in a loop of three. With the shape before or after them it reads,
    // with no gradient and a nil fill.
    const DRElementList cycle = ReadOrReport(Doc(body));
    ASSERT_EQ(cycle.size(), 1u) << body;
    EXPECT_FALSE(cycle[0]->gradientStyle()) << body;
    EXPECT_EQ(cycle[0]->fillKolor(), g_nilKolor) << body;
  }
}

TEST(SvgImport, PaintAndUsesFindWhatStandsFurtherOn) {
  const char* gradient =
      "<defs><linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
      "</linearGradient></defs>";
  // The gradient stands after both shapes that use it.
  const DRElementList painted = ReadOrReport(
      Doc((std::string("<rect fill='url(#g)' width='5' height='5'/>"
                       "<rect fill='none' stroke='url(#g)' width='5' height='5'/>") +
           gradient)
              .c_str()));
  ASSERT_EQ(painted.size(), 2u);
  const CSGradient::Stops expected = {{0, MakeKolor(255, 0, 0)}, {12700, MakeKolor(0, 0, 255)}};
  EXPECT_EQ(StopsOf(*painted[0]), expected);
  EXPECT_EQ(painted[1]->lineStyle().kolor(), MakeKolor(128, 0, 128));
  // A use of a shape that follows it draws that shape, moved.
  const DRElementList used =
      ReadOrReport(Doc("<use xlink:href='#r' y='20'/><rect id='r' fill='green' width='5' height='5'/>"));
  ASSERT_EQ(used.size(), 2u);
  EXPECT_EQ(used[0]->fillKolor(), MakeKolor(0, 128, 0));
  // The use is drawn first, in document order, and its y of 20 places it 20 pixels below the
  // original.
  EXPECT_EQ(used[0]->frame().y - used[1]->frame().y, 20 * 9525);
  // A use inside the group it names still draws nothing.
  EXPECT_EQ(ReadOrReport(Doc("<g id='a'><use xlink:href='#a' y='20'/><rect width='5' height='5'/></g>")).size(), 1u);
}

TEST(SvgImport, GradientTransformsMoveTheLinearVector) {
  struct Case {
    const char* transformed;
    const char* plain;
  };
  // Each transformed gradient must match a plain one. rotate(90) turns the default vector along x
  // into one along y, and translate(0.25) scale(0.5) maps 0 and 1 to 0.25 and 0.75. The matrix
  // swaps x and y, and in user space a shift of 10 moves 0–20 to 10–30.
  const Case cases[] = {
      {"gradientTransform='rotate(90)'", "x2='0' y2='1'"},
      {"gradientTransform='translate(0.25) scale(0.5)'", "x1='0.25' x2='0.75'"},
      {"gradientTransform='matrix(0 1 1 0 0 0)' x1='0.2' x2='0.8'", "x1='0' y1='0.2' x2='0' y2='0.8'"},
      {"gradientUnits='userSpaceOnUse' x1='0' x2='20' gradientTransform='translate(10 0)'",
       "gradientUnits='userSpaceOnUse' x1='10' x2='30'"},
  };
  const char* stops = "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>";
  for (const Case& c : cases) {
    const QByteArray body = QByteArray("<linearGradient id='t' ") + c.transformed + ">" + stops +
                            "<linearGradient id='p' " + c.plain + ">" + stops +
                            "<rect fill='url(#t)' width='40' height='20'/><rect fill='url(#p)' width='40' height='20'/>";
    const DRElementList elements = ReadOrReport(Doc(body.constData()));
    ASSERT_EQ(elements.size(), 2u) << c.transformed;
    const DRGradient* transformed = elements[0]->gradientStyle();
    const DRGradient* plain = elements[1]->gradientStyle();
    ASSERT_TRUE(transformed && plain) << c.transformed;
    // Angle and stops are compared, the parts where a linear gradient's vector shows.
    EXPECT_EQ(transformed->linearAngle(), plain->linearAngle()) << c.transformed;
    EXPECT_EQ(transformed->stops(), plain->stops()) << c.transformed;
  }
}

TEST(SvgImport, StrokesScaleWithTheirTransforms) {
  struct Case {
    const char* body;
    double width;  // pixels
  };
  // Widths scale with the transform. 11.26 × 0.2 = 2.252, nested scales give 2 × 1.5 = 3, and the
  // rotating matrix scales by 2 to give 6. scale(4 1) gives 2, the square root of its area factor
  // 4. The use's scale(3) turns 2 into 6, and no transform keeps 3.
  const Case cases[] = {
      {"<g transform='scale(0.2)'><path d='M0 0 H500' stroke='black' stroke-width='11.26'/></g>", 2.252},
      {"<g transform='scale(2)'><g transform='scale(1.5)'><line x2='10' stroke='black' stroke-width='1'/></g></g>", 3},
      {"<path transform='matrix(0 2 -2 0 0 0)' d='M0 0 H50' stroke='black' stroke-width='3'/>", 6},
      {"<rect transform='scale(4 1)' width='10' height='10' stroke='black' stroke-width='1'/>", 2},
      {"<defs><path id='p' d='M0 0 H5' stroke='black' stroke-width='2'/></defs><use xlink:href='#p' "
       "transform='scale(3)'/>",
       6},
      {"<path d='M0 0 H50' stroke='black' stroke-width='3'/>", 3},
  };
  for (const Case& c : cases) {
    const DRElementList elements = ReadOrReport(Doc(c.body));
    ASSERT_FALSE(elements.empty()) << c.body;
    // Widths are compared in pixels, 9525 units each, to within 0.01.
    EXPECT_NEAR(double(elements.back()->lineStyle().width()) / 9525, c.width, 0.01) << c.body;
  }
  // A dash pattern, kept relative to the width, stays as long as drawn.
  const DRElementList dashed = ReadOrReport(
      Doc("<g transform='scale(3)'><path d='M0 0 H50' stroke='black' stroke-width='2' stroke-dasharray='10 5'/></g>"));
  ASSERT_EQ(dashed.size(), 1u);
  const DRLineInfo& line = dashed[0]->lineStyle();
  EXPECT_EQ(line.width(), 6 * 9525);
  ASSERT_TRUE(line.pattern());
  // Dash and gap are kept as multiples of the width in 12700ths: 10 over a width of 2 is 5, and 5
  // over 2 is 2.5. Scaling by 3 triples both the dashes and the width, so the ratios stand.
  EXPECT_EQ(*line.pattern(), (DRLineInfo::Pattern{5 * 12700, 5 * 12700 / 2}));
  // A dash of length 0 stays a dash (dots with round caps), not a gap in
  // a pattern that reads as none.
  const DRElementList dots = ReadOrReport(
      Doc("<path d='M0 0 H50' stroke='black' stroke-width='20' stroke-dasharray='0 40' stroke-linecap='round'/>"));
  ASSERT_EQ(dots.size(), 1u);
  ASSERT_TRUE(dots[0]->lineStyle().pattern());
  // The zero dash becomes 1, the smallest length, and the gap of 40 over width 20 is 2.
  EXPECT_EQ(*dots[0]->lineStyle().pattern(), (DRLineInfo::Pattern{1, 2 * 12700}));
  // A negative length voids the list.
  const DRElementList solid =
      ReadOrReport(Doc("<path d='M0 0 H50' stroke='black' stroke-width='10' stroke-dasharray='20 40 -80'/>"));
  ASSERT_EQ(solid.size(), 1u);
  // The -80 voids the whole list, so the line is solid.
  EXPECT_EQ(solid[0]->lineStyle().lineStyle(), kLineStyleSolid);
}

TEST(SvgImport, TransformedShapesLandWhereSvgPutsThem) {
  struct Case {
    const char* body;  // after a marker at the origin
    QPointF centre;    // of the last element, pixels
  };
  const double r = 5 * std::sqrt(2.0);
  // Rotating the rect's middle, 5 and 5 from its corner at (100, 20), by 45 degrees about that
  // corner gives (100, 20 + 5√2). The 10-by-4 rect's middle, (5, 2), turns to (-2, 5), then
  // doubles and shifts by 10 to (6, 20). The circle at (10, 0) doubles to (20, 0), turns to (0,
  // 20) and moves to (50, 70). The use's x of 5 puts its middle at (10, 5), which turns to (-5,
  // 10).
  const Case cases[] = {
      {"<rect width='10' height='10' transform='rotate(45 100 20) translate(100 20)'/>", {100, 20 + r}},
      {"<g transform='matrix(2 0 0 2 10 10)'><g transform='rotate(90)'><rect width='10' height='4'/></g></g>",
       {6, 20}},
      {"<g transform='translate(50 50)'><g transform='rotate(90)'><g transform='scale(2)'>"
       "<circle cx='10' cy='0' r='2'/></g></g></g>",
       {50, 70}},
      {"<g transform='rotate(30) scale(2)'><path d='M10 0 H20'/></g>",
       {30 * std::cos(M_PI / 6), 30 * std::sin(M_PI / 6)}},
      {"<defs><rect id='u' width='10' height='10'/></defs><use xlink:href='#u' x='5' transform='rotate(90)'/>",
       {-5, 10}},
  };
  for (const Case& c : cases) {
    // The marker sits at (-100, -100), and each case goes inside a translate(100 100) group.
    const DRElementList elements = ReadOrReport(Doc((std::string("<rect x='-100' y='-100' width='1' height='1'/>") +
                                                     "<g transform='translate(100 100)'>" + c.body + "</g>")
                                                        .c_str()));
    ASSERT_GE(elements.size(), 2u) << c.body;
    // The marker lies 200 pixels up and left of the group's origin.
    const QPointF centre = CentreFromMarker(elements, elements.size() - 1) - QPointF(200, 200);
    // A tolerance of 0.6 pixels covers rounding of the frames to whole units.
    EXPECT_NEAR(centre.x(), c.centre.x(), 0.6) << c.body;
    EXPECT_NEAR(centre.y(), c.centre.y(), 0.6) << c.body;
  }
}

TEST(SvgImport, ColourSyntaxReadsAsSvgReadsIt) {
  struct Case {
    const char* body;
    Kolor fill;
  };
  // color='inherit', by attribute or style, keeps the group's red, and colour names ignore case. A
  // CSS comment inside a style value is skipped. #0000ff80 gives an alpha of 128/255, which is 50
  // percent. The stop's inherited color comes from its gradient's lime.
  const Case cases[] = {
      {"<g color='red'><rect color='inherit' fill='currentColor' width='5' height='5'/></g>", MakeKolor(255, 0, 0)},
      {"<g color='red'><g style='color:inherit'><rect fill='currentColor' width='5' height='5'/></g></g>",
       MakeKolor(255, 0, 0)},
      {"<rect fill='GreeN' width='5' height='5'/>", MakeKolor(0, 128, 0)},
      {"<rect style='fill: /* the old one: blue */ Red' width='5' height='5'/>", MakeKolor(255, 0, 0)},
      {"<rect fill='#0000ff80' width='5' height='5'/>", MakeKolor(0, 0, 255, 50)},
      {"<linearGradient id='g' color='lime'><stop stop-color='currentColor' color='inherit'/></linearGradient>"
       "<rect fill='url(#g)' width='5' height='5'/>",
       MakeKolor(0, 255, 0)},
  };
  for (const Case& c : cases) {
    const DRElementList elements = ReadOrReport(Doc(c.body));
    ASSERT_FALSE(elements.empty()) << c.body;
    EXPECT_EQ(elements.back()->fillKolor(), c.fill) << c.body;
  }
}

TEST(SvgImport, CompoundPathsKeepTheirHoles) {
  struct Case {
    const char* body;
    size_t count;       // elements read
    bool compound;      // the first is one compound element
    bool middleFilled;  // the middle of the drawing is painted
  };
  // The pixel at the image's centre is the middle of the inner square, 30 to 70 inside an outer
  // square from 10 to 90, so it shows whether the hole stays open.
  const Case cases[] = {
      {"<path fill-rule='evenodd' d='M10 10h80v80h-80z M30 30h40v40h-40z'/>", 1, true, false},
      {"<path style='fill-rule:evenodd' d='M10 10h80v80h-80z M30 30h40v40h-40z'/>", 1, true, false},
      // Non-zero: a hole drawn the other way stays a hole; one drawn the same
      // way is filled.
      {"<path d='M10 10h80v80h-80z M30 30v40h40v-40z'/>", 1, true, false},
      {"<path d='M10 10h80v80h-80z M30 30h40v40h-40z'/>", 1, true, true},
      // Outlines alone stay apart; so do one subpath and open stroked ones.
      {"<path fill='none' stroke='black' d='M10 10h80v80h-80z M30 30h40v40h-40z'/>", 2, false, false},
      {"<path d='M10 10h80v80h-80z'/>", 1, false, true},
      // A stroked compound keeps its subpaths as outlines after it.
      {"<path stroke='red' stroke-width='4' fill-rule='evenodd' d='M10 10h80v80h-80z M30 30h40v40h-40z'/>", 3, true,
       false},
      {"<path stroke='black' d='M10 10h80v80h-80 M30 30h40v40'/>", 3, true, true},
      // A use draws the compound again.
      {"<defs><path id='p' fill-rule='evenodd' d='M10 10h80v80h-80z M30 30h40v40h-40z'/></defs>"
       "<use xlink:href='#p' transform='scale(2)'/>",
       1, true, false},
  };
  for (const Case& c : cases) {
    DRElementList elements = ReadOrReport(Doc(c.body));
    ASSERT_EQ(elements.size(), c.count) << c.body;
    const auto* compound = dynamic_cast<const DRElementMultipath*>(elements.front().get());
    // Whether the first element is a multipath compound must match the case.
    EXPECT_EQ(compound != nullptr, c.compound) << c.body;
    if (compound) {
      EXPECT_EQ(compound->subelements().size(), 2u) << c.body;
      EXPECT_TRUE(compound->fillRule()) << c.body;
      // The outlines after it draw the line; it draws none of its own.
      for (size_t i = 1; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i]->fillKolor(), g_nilKolor) << c.body;
        EXPECT_TRUE(IsVisibleKolor(elements[i]->lineStyle().kolor())) << c.body;
      }
      // When outlines follow, the compound shows no line of its own, so the line is drawn once.
      if (elements.size() > 1) EXPECT_FALSE(IsVisibleKolor(compound->lineStyle().kolor())) << c.body;
    }
    const QImage image = RenderElements(std::move(elements));
    const QRgb middle = image.pixel(image.width() / 2, image.height() / 2);
    // A grey level under 64 counts as filled: the default black fill is near 0 and the white
    // background 255.
    EXPECT_EQ(qGray(middle) < 64, c.middleFilled) << c.body;
  }
}

TEST(SvgImport, CountsWhatDrawnElementsUseThatIsLeftOut) {
  // Definitions of every kind the reader leaves out, used by nothing drawn.
  const QByteArray unused =
      "<defs><clipPath id='c'><rect width='5' height='5'/></clipPath><mask id='m'/><filter id='f'/>"
      "<marker id='k'/><pattern id='p' width='4' height='4'><rect width='2' height='2' fill='red'/></pattern>"
      "<image id='i' width='5' height='5' href='a.png'/><symbol id='s'><rect width='5' height='5'/></symbol>"
      "<rect id='r' width='5' height='5' clip-path='url(#c)' filter='url(#f)'/>"
      "<g id='g' mask='url(#m)'><rect width='5' height='5'/></g></defs>";
  // Bits are ORed for each kind found. These cases set none: a filter of none, markers on a rect,
  // a marker-end of none, a style fill that replaces a pattern, a hidden image or use, and a tspan
  // repeating only the text's own position or fill. A start offset counts unless it is zero or
  // unreadable, or is 50% with middle or 100% with end.
  const struct {
    const char* body;
    uint32_t leftOut;
  } cases[] = {
      {"<rect width='9' height='9'/>", 0},
      {"<rect width='9' height='9' clip-path='url(#c)'/>", kSvgLeftOutClipPaths},
      {"<g style='mask: url(#m)'><rect width='9' height='9'/></g>", kSvgLeftOutMasks},
      {"<g filter='url(#f)' clip-path='url(#c)'><circle r='4'/></g>", kSvgLeftOutFilters | kSvgLeftOutClipPaths},
      {"<rect width='9' height='9' filter='none'/>", 0},
      // Hidden elements draw nothing.
      {"<g visibility='hidden' clip-path='url(#c)'><rect width='9' height='9'/></g><rect width='1' height='1'/>", 0},
      {"<path d='M0 0L9 9' stroke='black' marker-end='url(#k)'/>", kSvgLeftOutMarkers},
      {"<g marker-start='url(#k)'><rect width='9' height='9'/></g>", 0},  // a rectangle has no markers
      {"<g marker-end='url(#k)'><line x2='9' y2='9' stroke='black' marker-end='none'/></g>", 0},
      {"<rect width='9' height='9' fill='url(#p)'/>", kSvgLeftOutPatterns},
      {"<line x2='9' y2='9' stroke='url(#p)'/>", kSvgLeftOutPatterns},
      {"<rect width='9' height='9' fill='url(#p)' style='fill: blue'/>", 0},
      {"<image width='5' height='5' href='a.png'/><rect width='9' height='9'/>", kSvgLeftOutImages},
      {"<image width='5' height='5' href='a.png' display='none'/><rect width='9' height='9'/>", 0},
      {"<use href='#i'/><rect width='9' height='9'/>", kSvgLeftOutImages},
      {"<use xlink:href='#s'/><rect width='9' height='9'/>", kSvgLeftOutSymbols},
      {"<use href='#r'/>", kSvgLeftOutClipPaths | kSvgLeftOutFilters},
      {"<use href='#g'/>", kSvgLeftOutMasks},
      {"<use href='#g' visibility='hidden'/><rect width='9' height='9'/>", 0},
      {"<text x='5' y='20'>a <tspan fill='red'>b</tspan></text>", kSvgLeftOutTspanStyles},
      {"<text x='5' y='20'>a <tspan font-weight='bold'>b</tspan></text>", kSvgLeftOutTspanStyles},
      {"<text x='5' y='20'><tspan x='5' y='40'>b</tspan></text>", kSvgLeftOutTspanStyles},
      {"<text x='5' y='20'><tspan x='5' y='20' id='t'>b</tspan></text>", 0},
      {"<text x='5' y='20' fill='red'><tspan style='fill:red'>b</tspan></text>", 0},
      // A text along a path starts, centres or ends on it, nowhere between.
      {"<path id='tp' d='M0 0 L90 0'/><text><textPath href='#tp' startOffset='30%'>abc</textPath></text>",
       kSvgLeftOutTextPathOffsets},
      {"<path id='tp' d='M0 0 L90 0'/><text><textPath href='#tp' startOffset=' 12px'>abc</textPath></text>",
       kSvgLeftOutTextPathOffsets},
      {"<path id='tp' d='M0 0 L90 0'/><text><textPath href='#tp' startOffset='50%'>abc</textPath></text>",
       kSvgLeftOutTextPathOffsets},
      {"<path id='tp' d='M0 0 L90 0'/><text visibility='hidden'><textPath href='#tp' startOffset='30%'>abc</textPath>"
       "</text>",
       0},
      {"<path id='tp' d='M0 0 L90 0'/><text><textPath href='#tp' startOffset='0%'>abc</textPath></text>", 0},
      {"<path id='tp' d='M0 0 L90 0'/><text><textPath href='#tp' startOffset='0'>abc</textPath></text>", 0},
      {"<path id='tp' d='M0 0 L90 0'/><text><textPath href='#tp' startOffset='far'>abc</textPath></text>", 0},
      {"<path id='tp' d='M0 0 L90 0'/><text text-anchor='middle'><textPath href='#tp' startOffset='50%'>abc"
       "</textPath></text>",
       0},
      {"<path id='tp' d='M0 0 L90 0'/><text><textPath href='#tp' text-anchor='end' startOffset='100%'>abc"
       "</textPath></text>",
       0},
  };
  for (const auto& c : cases) {
    // The definitions before and after what uses them.
    for (const QByteArray& body : {unused + c.body, QByteArray(c.body) + unused}) {
      QString reason;
      // Starting with every bit set shows that the reader writes the flags even when none apply.
      uint32_t leftOut = ~0u;
      const std::optional<DRElementList> elements = ReadSvgElements(Doc(body.constData()), &reason, nullptr, &leftOut);
      ASSERT_TRUE(elements) << reason.toStdString() << " " << body.constData();
      EXPECT_EQ(leftOut, c.leftOut) << body.constData();
    }
  }
}

TEST(SvgImport, AnImportThatLeavesSomethingOutSaysSoInOneAlert) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("Picture.svg"));
  QByteArray longPath = "M0 0";
  // The same over-long path as before, here given a clip path as well, so both notices must share
  // one alert.
  for (uint64_t i = 0; i <= kSvgMaxPathPoints; ++i) longPath += (i % 2) ? " 1 1" : " 2 0";
  const struct {
    QByteArray body;
    QString notice;  // empty: no alert
  } cases[] = {
      {"<rect width='9' height='9'/>", QString()},
      {"<g clip-path='url(#c)'><rect width='9' height='9' filter='url(#f)'/></g>",
       QStringLiteral("The file \"Picture.svg\" uses clipping paths and filters, which TWdraw leaves out.")},
      {"<image width='5' height='5' href='a.png'/><rect width='9' height='9' mask='url(#m)' fill='url(#p)'/>"
       "<defs><pattern id='p'><rect width='2' height='2' fill='red'/></pattern></defs>",
       QStringLiteral("The file \"Picture.svg\" uses embedded images, masks and patterns, which TWdraw leaves out.")},
      {"<path fill='none' stroke='black' clip-path='url(#c)' d='" + longPath + "'/>",
       QStringLiteral("The file \"Picture.svg\" uses clipping paths, which TWdraw leaves out. A path in it has more "
                      "points than TWdraw reads in one path: it ends after the first 1,000,000.")},
      {"<path id='tp' d='M0 0 L90 0' fill='none' stroke='black' filter='url(#f)'/>"
       "<text><textPath href='#tp' startOffset='30%'>abc</textPath></text>",
       QStringLiteral("The file \"Picture.svg\" uses filters and start offsets of text along a path, which TWdraw "
                      "leaves out.")},
  };
  for (const auto& c : cases) {
    // Each case rewrites the one file, so the name in the notice stays Picture.svg.
    WriteBytes(path, Doc(c.body.constData()));
    CSRecordingAlertPresenter::shared().clear();
    // Parts that are left out never fail the load.
    EXPECT_TRUE(LoadElementsFromSvgFile(path));
    const auto alerts = CSRecordingAlertPresenter::shared().alerts();
    CSRecordingAlertPresenter::shared().clear();
    if (c.notice.isEmpty()) {
      EXPECT_TRUE(alerts.empty());
      continue;
    }
    ASSERT_EQ(alerts.size(), 1u) << c.notice.toStdString();
    EXPECT_EQ(alerts[0].message, QStringLiteral("Part of the drawing was left out or drawn differently."));
    // The left-out kinds join into one sentence with commas and "and", and the notice about the
    // cut path follows it in the same text.
    EXPECT_EQ(alerts[0].moreInfo, c.notice);
  }
}
