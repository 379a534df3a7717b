/*
 * Tests for scribbles built the way the canvas builds them: absolute points, a frame taken from
 * their polygon rectangle, then the end of construction, which stores the points relative to the
 * frame and may close the path. The cases cover when a path closes and drops its last point, which
 * fill rule applies, how the frame scales the drawing and the line width against the original
 * size, the frame of a zero-width line, text drawn along the path in place of the line, records
 * that round-trip, and text that stays inside the element's bounds.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <memory>

#include "model/DRElementPolygon.h"
#include "model/DRElementScribble.h"
#include "model/DRTool.h"
#include "model/ElementBuilders.h"
#include "model/ElementTestSupport.h"
#include "model/FakeHostingView.h"
#include "support/Fonts.h"

namespace {

constexpr Kolor kRed = 0x640000FF;

// Builds a line of the given width, converted with Pt, in the colour given or the default shown.
DRLineInfo Line(double points, Kolor kolor = 0x64000000) {
  DRLineInfo info;
  info.setWidth(Pt(points));
  info.setKolorWithoutRegistering(kolor);
  return info;
}

// A scribble drawn with the tool through the absolute points (points), as
// the canvas makes it: frame from polygonRect, then construction ends.
std::unique_ptr<DRElementScribble> Drawn(std::initializer_list<QPointF> points, bool finish = true) {
  // The tool's element is owned by a DRElement pointer; ownership moves to the scribble pointer
  // only after the cast succeeds, so a failed cast leaves the element to be freed here and returns
  // null.
  std::unique_ptr<DRElement> element = DRElement::elementWithTool(kToolScribble);
  auto* scribble = dynamic_cast<DRElementScribble*>(element.get());
  if (!scribble) return nullptr;
  element.release();
  std::unique_ptr<DRElementScribble> result(scribble);
  for (const QPointF& p : points) result->points().push_back(ConvertViewPoint(p.x(), p.y()));
  // The frame is set while the points are still absolute, because ending construction converts
  // them relative to this frame.
  result->setFrame(result->polygonRect());
  if (finish) result->setUnderConstruction(false);
  return result;
}

// Any channel under 200 counts as ink, so the white background and very light antialiasing do not.
bool IsInk(QRgb pixel) {
  return qRed(pixel) < 200 || qGreen(pixel) < 200 || qBlue(pixel) < 200;
}

}  // namespace

TEST(DRElementScribble, EndingNearTheStartClosesWithinTheTolerance) {
  SettingsScope scope;
  // The cases' distances only mean something against this 3 pt tolerance.
  ASSERT_EQ(scope.settings().polygonTolerance(), Pt(3));
  struct Case {
    double lastX;
    bool closes;
  } cases[] = {{12, true}, {14, false}, {13, true}};  // 2, 4 and exactly 3 points from the start
  for (const Case& c : cases) {
    auto scribble = Drawn({{10, 10}, {60, 10}, {60, 60}, {c.lastX, 10}});
    ASSERT_TRUE(scribble);
    EXPECT_EQ(scribble->isClosed(), c.closes) << c.lastX;
    // A closing path drops its last point: ending at x = 12 is 2 pt from (10, 10), so four points
    // become three.
    EXPECT_EQ(scribble->points().size(), c.closes ? 3u : 4u) << c.lastX;
    scribble->setFillKolor(kRed);
    EXPECT_EQ(scribble->canDrawFilled(), c.closes) << c.lastX;
    // Stored relative to the frame.
    const CSRect frame = scribble->frame();
    // Relative storage: the first absolute point (10, 10) minus the frame's origin.
    EXPECT_EQ(scribble->points()[0], (CSPoint{Pt(10) - frame.x, Pt(10) - frame.y}));
  }
}

TEST(DRElementScribble, FewerThanThreePointsNeverClose) {
  SettingsScope scope;
  // The ends are 1 pt apart, within the tolerance, yet two points can neither close nor be drawn
  // closed.
  auto scribble = Drawn({{10, 10}, {11, 10}});
  EXPECT_FALSE(scribble->isClosed());
  EXPECT_EQ(scribble->points().size(), 2u);
  EXPECT_FALSE(scribble->canDrawClosed());
}

TEST(DRElementScribble, AnOpenScribbleWithNearEndsStrokesClosedButIsNotFilled) {
  SettingsScope scope;
  auto scribble = Drawn({{10, 10}, {60, 10}, {60, 60}, {12, 10}}, false);
  // Reshaping while construction ends keeps the path open, even though its ends are 2 pt apart.
  scribble->setReshaping(true);  // no auto-close
  scribble->setUnderConstruction(false);
  scribble->setReshaping(false);
  EXPECT_FALSE(scribble->isClosed());
  // Near ends are enough for a closed stroke, but a fill needs the path to be closed.
  EXPECT_TRUE(scribble->canDrawClosed());
  EXPECT_FALSE(scribble->canDrawFilled());
}

TEST(DRElementScribble, AutoCloseClosesWhateverTheDistanceAndIsCleared) {
  SettingsScope scope;
  auto scribble = Drawn({{10, 10}, {60, 10}, {60, 60}, {40, 60}}, false);
  // The last point, (40, 60), lies about 58 pt from the first, far beyond the tolerance;
  // auto-close closes the path anyway and drops that point.
  scribble->setAutoClose(true);
  scribble->setUnderConstruction(false);
  EXPECT_TRUE(scribble->isClosed());
  EXPECT_EQ(scribble->points().size(), 3u);
  EXPECT_FALSE(scribble->autoClose());
}

TEST(DRElementScribble, TheFillRuleIsNonzeroUnlessAlternate) {
  SettingsScope scope;
  // A path that runs twice round the same square: its inside has winding 2.
  auto scribble = std::make_unique<DRElementScribble>();
  for (int round = 0; round < 2; ++round) {
    for (QPointF p : {QPointF(20, 20), QPointF(80, 20), QPointF(80, 80), QPointF(20, 80)})
      scribble->points().push_back(ConvertViewPoint(p.x(), p.y()));
  }
  // The frame equals the original size, so the points draw unscaled.
  scribble->setFrame(PtRect(0, 0, 100, 100));
  scribble->setOriginalSize(CSPoint{Pt(100), Pt(100)});
  scribble->setClosed(true);
  scribble->setFillKolor(kRed);
  scribble->setLineInfo(Line(1, g_nilKolor));
  const QImage nonzero = Render(QSize(100, 100), [&] { scribble->drawInView(nullptr); });
  scribble->setAlternateFillRule(true);
  const QImage evenOdd = Render(QSize(100, 100), [&] { scribble->drawInView(nullptr); });
  // The pixel at (50, 50) is 30 pt from every edge of the square, so only the fill rule decides
  // it: under nonzero, winding 2 is filled; under even-odd it is not.
  EXPECT_EQ(qRed(nonzero.pixel(50, 50)), 255);
  EXPECT_LT(qGreen(nonzero.pixel(50, 50)), 20);
  EXPECT_EQ(evenOdd.pixel(50, 50), qRgb(255, 255, 255));
  EXPECT_FALSE(scribble->canHitTestBezier());
}

TEST(DRElementScribble, ResizingScalesTheDrawingNotThePoints) {
  SettingsScope scope;
  auto scribble = Drawn({{10, 10}, {50, 10}, {50, 40}});
  const std::vector<CSPoint> stored = scribble->points();
  const CSRect frame = scribble->frame();
  const CSPoint original = scribble->originalSize();
  CSRect wide = frame;
  wide.width *= 2;
  // Doubling the frame's width against an unchanged original size scales x by 2 and y by 1 when
  // drawing.
  scribble->setFrame(wide);
  const QRectF rect = ConvertMeasureRect(wide);
  const std::vector<QPointF> drawn = scribble->copyPathPoints(rect);
  ASSERT_EQ(drawn.size(), stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    const QPointF unscaled = ConvertMeasurePoint(stored[i]);
    // For example, a point stored 40 pt right of the frame's origin is drawn 80 pt right of the
    // rectangle's left edge.
    EXPECT_NEAR(drawn[i].x() - rect.x(), 2 * unscaled.x(), 1e-3);
    EXPECT_NEAR(drawn[i].y() - rect.y(), unscaled.y(), 1e-3);
  }
  // The stored points are left untouched; only their drawing scales.
  EXPECT_EQ(scribble->points(), stored);
  // Constraining puts the frame back to the original size.
  scribble->setConstrained(true);
  EXPECT_EQ(scribble->frame().width, original.x);
  EXPECT_EQ(scribble->frame().height, original.y);
}

TEST(DRElementScribble, TheLineWidthFollowsTheHorizontalScale) {
  SettingsScope scope;
  auto scribble = Drawn({{10, 10}, {50, 10}, {50, 40}});
  scribble->setLineInfo(Line(2));
  CSRect wide = scribble->frame();
  wide.width *= 2;
  scribble->setFrame(wide);
  // A 2 pt line times a horizontal scale of 2 gives 4 pt.
  EXPECT_NEAR(scribble->setupLineDrawing(nullptr).widthF(), 4.0, 1e-6);
  scribble->setScaleLine(false);
  // With line scaling off, the width stays at 2 pt whatever the frame.
  EXPECT_NEAR(scribble->setupLineDrawing(nullptr).widthF(), 2.0, 1e-6);
  // No original size: nothing to scale by.
  scribble->setScaleLine(true);
  scribble->setOriginalSize(CSPoint{});
  EXPECT_NEAR(scribble->setupLineDrawing(nullptr).widthF(), 2.0, 1e-6);
}

TEST(DRElementScribble, AZeroWidthLineUnderConstructionGetsAFrameOnePointLarger) {
  SettingsScope scope;
  auto scribble = Drawn({{10, 10}, {30, 50}}, false);
  scribble->setLineInfo(Line(0));
  const CSRect rect = scribble->polygonRect();
  // Half a point is added on each side: x from 10 to 30 becomes 9.5 with width 21, and y from 10
  // to 50 becomes 9.5 with height 41.
  EXPECT_EQ(rect, (CSRect{Pt(9.5), Pt(9.5), Pt(21), Pt(41)}));
  // A single point still spans a point each way.
  auto dot = Drawn({{10, 10}}, false);
  dot->setLineInfo(Line(0));
  EXPECT_EQ(dot->polygonRect(), (CSRect{Pt(9.5), Pt(9.5), Pt(2), Pt(2)}));
}

TEST(DRElementScribble, TextReplacesTheLineUnlessHidden) {
  SettingsScope scope;
  auto scribble = std::make_unique<DRElementScribble>();
  // A horizontal path 180 pt long, 30 pt down inside a frame at (10, 10), so it runs along y = 40
  // in the image.
  scribble->points() = {CSPoint{0, Pt(30)}, CSPoint{Pt(180), Pt(30)}};
  scribble->setFrame(PtRect(10, 10, 180, 60));
  scribble->setOriginalSize(CSPoint{Pt(180), Pt(60)});
  scribble->setLineInfo(Line(2));
  scribble->setText(QStringLiteral("ab"));
  ASSERT_TRUE(scribble->shouldDrawText());
  EXPECT_FALSE(scribble->shouldDrawLine());
  const QImage text = Render(QSize(200, 80), [&] { scribble->drawInView(nullptr); });
  EXPECT_GT(scribble->textExtent(), 2.0);
  // The text starts at the path's start; its far end shows no line.
  EXPECT_FALSE(IsInk(text.pixel(150, 40)));
  EXPECT_GT(InkCount(text, QRect(10, 20, 40, 25)), 0);
  const CSRect withText = scribble->bounds(false);

  scribble->setHideText(true);
  EXPECT_TRUE(scribble->shouldDrawLine());
  const QImage line = Render(QSize(200, 80), [&] { scribble->drawInView(nullptr); });
  // Hidden text brings the line back at that same pixel.
  EXPECT_TRUE(IsInk(line.pixel(150, 40)));
  // Hiding the text zeroes its extent and narrows the bounds, but the text is kept in the element
  // and in its record.
  EXPECT_EQ(scribble->textExtent(), 0.0);
  EXPECT_EQ(scribble->text(), QStringLiteral("ab"));
  EXPECT_LT(scribble->bounds(false).width, withText.width);
  EXPECT_TRUE(RecordOf(*scribble).contains(QStringLiteral("<string>ab</string>")));
}

TEST(DRElementScribble, ConstructionThereAndBackKeepsThePoints) {
  SettingsScope scope;
  auto scribble = Drawn({{10, 10}, {50, 10}, {50, 40}, {20, 60}});
  const std::vector<CSPoint> stored = scribble->points();
  const CSRect frame = scribble->frame();
  scribble->setUnderConstruction(true);
  // Going back under construction makes the points absolute again: stored point plus frame origin.
  EXPECT_EQ(scribble->points()[0], (CSPoint{stored[0].x + frame.x, stored[0].y + frame.y}));
  scribble->setUnderConstruction(false);
  // Ending construction again restores the same relative points and the same frame, without
  // closing or dropping anything.
  EXPECT_EQ(scribble->points(), stored);
  EXPECT_EQ(scribble->frame(), frame);
}

TEST(DRElementScribble, FlipMirrorsThePointsInsideTheOriginalSize) {
  SettingsScope scope;
  auto scribble = std::make_unique<DRElementScribble>();
  scribble->setOriginalSize(CSPoint{100, 50});
  scribble->points() = {CSPoint{10, 20}, CSPoint{90, 5}};
  // A horizontal flip mirrors x inside the original width of 100: 10 becomes 90 and 90 becomes 10.
  scribble->flip(false);
  EXPECT_EQ(scribble->points(), (std::vector<CSPoint>{{90, 20}, {10, 5}}));
  // A vertical flip then mirrors y inside the height of 50, acting on the already flipped points:
  // 20 becomes 30 and 5 becomes 45.
  scribble->flip(true);
  EXPECT_EQ(scribble->points(), (std::vector<CSPoint>{{90, 30}, {10, 45}}));
}

TEST(DRElementScribble, TheRecordRoundTrips) {
  SettingsScope scope;
  // The last point is about 1.4 pt from the first, so the path closes, and the record shows it as
  // shut.
  auto scribble = Drawn({{10, 10}, {50, 10}, {50, 40}, {11, 11}});
  scribble->setAlternateFillRule(true);
  scribble->setHideText(true);
  scribble->setScaleLine(false);
  scribble->setText(QStringLiteral("along <the> path"));
  const QString record = RecordOf(*scribble);
  EXPECT_TRUE(record.contains(QStringLiteral("<shut>1</shut>")));
  EXPECT_TRUE(record.contains(QStringLiteral("<scale-line>0</scale-line>")));
  std::unique_ptr<DRElement> read = ReadRecord(Records(record));
  auto* copy = dynamic_cast<DRElementScribble*>(read.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->points(), scribble->points());
  EXPECT_TRUE(copy->isClosed());
  EXPECT_TRUE(copy->alternateFillRule());
  EXPECT_EQ(copy->text(), scribble->text());
  // Writing the read copy gives back exactly the same record, and so does a copy made with copy().
  EXPECT_EQ(RecordOf(*copy), record);
  std::unique_ptr<DRElement> duplicate = scribble->copy();
  EXPECT_EQ(RecordOf(*duplicate), record);
}

TEST(DRElementScribble, ARecordWithoutOriginalSizeDrawsUnscaled) {
  SettingsScope scope;
  const QString body = QStringLiteral(
      "<element><type>scribble</type><frame>{127000,127000,1270000,1270000}</frame>"
      "<lineinfo><width>25400</width></lineinfo>"
      "<points><point>{0,0}</point><point>{635000,635000}</point><point>{0,635000}</point></points>"
      "</element>");
  std::unique_ptr<DRElement> read = ReadRecord(Records(body));
  auto* scribble = dynamic_cast<DRElementScribble*>(read.get());
  ASSERT_TRUE(scribble);
  // With no original size in the record, the points are drawn unscaled whatever the frame's size.
  ASSERT_EQ(scribble->originalSize(), (CSPoint{0, 0}));
  const QRectF rect = ConvertMeasureRect(scribble->frame());
  const std::vector<QPointF> drawn = scribble->copyPathPoints(rect);
  ASSERT_EQ(drawn.size(), 3u);
  // The second point lands at the frame's origin plus its own offset.
  EXPECT_EQ(drawn[1], QPointF(60, 60));
  const QImage image = Render(QSize(120, 120), [&] { scribble->drawInView(nullptr); });
  // This pixel lies on the diagonal first segment.
  EXPECT_TRUE(IsInk(image.pixel(35, 35)));
}

TEST(DRElementScribble, AClosedPathGoingBackUnderConstructionKeepsItsVertices) {
  SettingsScope scope;
  // Closed already, with its last vertex within the tolerance of its first:
  // ending construction again must not take that vertex for the start.
  auto scribble = Drawn({{10, 10}, {60, 10}, {60, 60}, {40, 60}}, false);
  scribble->setAutoClose(true);
  scribble->setUnderConstruction(false);
  ASSERT_TRUE(scribble->isClosed());
  // The added vertex is 1 pt from the first, inside the 3 pt tolerance, on a path that is already
  // closed.
  scribble->points().push_back(CSPoint{scribble->points()[0].x + Pt(1), scribble->points()[0].y});
  const std::vector<CSPoint> stored = scribble->points();
  scribble->setUnderConstruction(true);
  scribble->setUnderConstruction(false);
  EXPECT_EQ(scribble->points(), stored);
}

// A text along a path is drawn inside the bounds the element gives before
// it was ever drawn and after, whatever the path's corners and the text's
// place on it: the canvas repaints and culls, and a paint shared among
// threads hands the element out, by those bounds alone.
TEST(DRElementScribble, TextAlongThePathLiesInsideTheBoundsBeforeAndAfterItIsDrawn) {
  SettingsScope scope;
  const struct {
    const char* name;
    bool polygon;
    bool curves;
    bool closed;
    std::vector<QPointF> points;
    int64_t alignment;
  } cases[] = {
      {"scribble, sharp turns", false, false, false, {{0, 20}, {75, 240}, {150, 10}, {210, 180}}, kTextAlignLeft},
      {"polygon, centred on a sharp corner", true, false, false, {{0, 0}, {270, 110}, {55, 400}}, kTextAlignCenter},
      {"polygon, against the end", true, false, false, {{0, 0}, {270, 110}, {55, 400}}, kTextAlignRight},
      {"closed polygon, fitted", true, false, true, {{0, 0}, {200, 30}, {20, 60}}, kTextAlignJustified},
      {"curved polygon, centred", true, true, false, {{0, 200}, {60, 0}, {140, 160}, {200, 20}}, kTextAlignCenter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CSPoint> points;
    // Shifting every point by 200 keeps text that overhangs the path's start or its corners inside
    // the 900 by 900 render.
    for (const QPointF& p : c.points) points.push_back(ConvertViewPoint(p.x() + 200, p.y() + 200));
    std::unique_ptr<DRElementScribble> element;
    if (c.polygon) {
      auto polygon = std::make_unique<DRElementPolygon>();
      PlaceThroughPoints(*polygon, points);
      if (c.closed) polygon->setClosed(true);
      if (c.curves) polygon->setCurves(true);
      element = std::move(polygon);
    } else {
      element = std::make_unique<DRElementScribble>();
      PlaceThroughPoints(*element, points);
    }
    // Only the font and alignment are changed, on a copy of the element's own text info, which is
    // then set back.
    DRTextInfo info = element->textInfo();
    info.setFont(DefaultUserFontOfSize(30));
    info.setAlignment(c.alignment);
    element->setTextInfo(info);
    element->setText(QStringLiteral("Wide WAVES along it"));
    // The check covers both the bounds given before the first drawing and those given after it.
    EXPECT_TRUE(DrawsInsideItsBounds(*element, QSize(900, 900)));
  }
}
