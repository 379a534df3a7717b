/*
 * Checks the SVG importer's geometry readers with GoogleTest: lengths, number lists, angles and
 * fractions in the importer's integer measure units, path data turned into polygons with cubic
 * control pairs, and transform lists turned into element frames, rotations and moved points. Small
 * helpers drive one SvgImportState at a time. PathPolygons reads a whole path and collects the
 * finished polygons from the state's element list. ReadIntoPolygon leaves the polygon unfinished
 * in currentElement so its raw points can be checked, and Finish sets a pixel frame and lets the
 * state's top level apply its transforms. Tests that read paths or transforms build a fresh state
 * per case, so collected polygons and parsed transforms belong only to that case.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "interchange/SvgGeometry.h"
#include "interchange/SvgImport.h"
#include "interchange/SvgStyle.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementLine.h"
#include "model/DRElementMultipath.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "testkit/QStringPrinter.h"

namespace {

// Scales by kSvgMeasurePerPixel before the cast; the Lengths cases put one pixel at 9525 units,
// since " 2.5 " gives 23813, which is 2.5 times 9525 rounded.
constexpr MeasureUnit Px(double pixels) {
  return MeasureUnit(pixels * double(kSvgMeasurePerPixel));
}

// The polygons a path's data makes at the document level.
std::vector<const DRElementPolygon*> PathPolygons(SvgImportState& state, const QString& data) {
  // SvgReadPath finishes each subpath into state.elements; the loop keeps every polygon the state
  // holds, including any it held before, which is why each caller passes a fresh state.
  SvgReadPath(state, state.top(), data);
  std::vector<const DRElementPolygon*> polygons;
  for (const auto& element : state.elements) {
    if (auto* polygon = dynamic_cast<const DRElementPolygon*>(element.get())) polygons.push_back(polygon);
  }
  return polygons;
}

// Reads the data into the state's current polygon, without finishing it.
const DRElementPolygon* ReadIntoPolygon(SvgImportState& state, const QString& data) {
  // The polygon must be current before SvgHandlePathSpec, which appends the path's points to it
  // without finishing it.
  state.currentElement = std::make_unique<DRElementPolygon>();
  SvgHandlePathSpec(state, state.top(), data);
  // Null when reading left currentElement empty or not a polygon;
  // ArcsReadTheirFlagsAndReachTheirEnd expects exactly that for rejected data.
  return dynamic_cast<const DRElementPolygon*>(state.currentElement.get());
}

// Finishes an element of the state over the working frame (pixels) with
// the level's transforms.
void Finish(SvgImportState& state, std::unique_ptr<DRElement> element, double x, double y, double w, double h) {
  state.currentElement = std::move(element);
  // The frame is stored in measure units before SvgSetFilledFrameAndProps maps it through the top
  // level's transforms.
  state.x = Px(x);
  state.y = Px(y);
  state.width = Px(w);
  state.height = Px(h);
  SvgSetFilledFrameAndProps(state, state.top(), false);
}

}  // namespace

TEST(SvgGeometry, Lengths) {
  struct Case {
    const char* text;
    MeasureUnit reference;
    MeasureUnit expected;
  };
  // Empty, malformed or overflowing text gives 0. A percentage takes the reference, so "50%" of
  // Px(200) is 952500, which is Px(100), while a negative percentage or a zero reference gives 0.
  // "1e1pt" is ten points, 127000.
  const Case cases[] = {
      {"", 0, 0},          {"10", 0, Px(10)},        {"10px", 0, Px(10)},      {"1pt", 0, 12700}, {"1in", 0, 914400},
      {" 2.5 ", 0, 23813}, {"50%", Px(200), 952500}, {"-50%", Px(200), 0},     {"50%", 0, 0},     {"abc", 0, 0},
      {"-", 0, 0},         {"1e99", 0, 0},           {"100%", Px(30), Px(30)},
      {"1e2", 0, Px(100)}, {"2.5E-1", 0, 2381},      {"-1.5e+1", 0, -Px(15)}, {"1e1pt", 0, 127000},
      {"5e1%", Px(200), Px(100)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SvgParseMeasure(QString::fromLatin1(c.text), c.reference), c.expected) << c.text;
  }
}

TEST(SvgGeometry, LengthsInFontUnitsAndUnknownUnits) {
  // em and ex count SVG's medium font; a unit SVG does not know leaves the
  // length unread.
  const std::pair<const char*, MeasureUnit> cases[] = {
      {"1em", Px(16)}, {"2ex", Px(16)}, {"4Q", 36000}, {"5cap", 0}, {"5vb", 0}, {"44mmx", 0},
  };
  // "4Q" is four quarter millimetres, one millimetre at 36000; "2ex" equals "1em" at Px(16), so an
  // ex counts half an em.
  for (const auto& [text, expected] : cases) EXPECT_EQ(SvgParseMeasure(QString::fromLatin1(text), 0), expected) << text;
}

TEST(SvgGeometry, NumberLists) {
  // Numbers may run together: a sign or a second dot starts a new number, so "1-2" gives 1 and -2
  // and ".5.5" gives two halves; reading stops at "x", which stays at pos.
  const QString text = QStringLiteral(" 1-2,.5.5 ,1e2 -3E-1x");
  qsizetype pos = 0;
  std::vector<MeasureUnit> numbers;
  MeasureUnit value = 0;
  while (SvgExtractNextNumber(text, pos, QChar(), &value)) numbers.push_back(value);
  // Halves round away from zero: 0.5 px is 4762.5 units, read as 4763, and -0.3 px is -2857.5,
  // read as -2858.
  EXPECT_EQ(numbers, (std::vector<MeasureUnit>{Px(1), Px(-2), 4763, 4763, Px(100), -2858}));
  EXPECT_EQ(text.mid(pos), QStringLiteral("x"));

  // Out of range saturates far from the unset values.
  pos = 0;
  ASSERT_TRUE(SvgExtractNextNumber(u"1e999", pos, QChar(), &value));
  EXPECT_GT(value, MeasureUnit(1) << 60);
  EXPECT_LT(value, kSvgUnsetOrigin);
  pos = 0;
  ASSERT_TRUE(SvgExtractNextNumber(u"-99999999999999999999999", pos, QChar(), &value));
  EXPECT_LT(value, 0);

  MeasureUnit values[3];
  pos = 0;
  // Fewer values than asked fails: "1 2" holds two of three.
  EXPECT_FALSE(SvgParsePathValues(u"1 2", pos, 3, values));
  pos = 0;
  // A percent sign between path values is not accepted.
  EXPECT_TRUE(SvgParsePathValues(u"1%2%3", pos, 3, values) == false);
}

TEST(SvgGeometry, ListNumbersRoundAsLengthsDo) {
  // Numbers of lists take a quicker road than lengths; both must agree.
  for (const char* number :
       {"0", "1", "-1", "0.1", "2.5", "-2.5", ".5", "-.05", "5.", "123456789.987654321", "0.00005", "-0.000052",
        "1.00000000000000000001", "999999999999", "0.333333333333333333333", "000012.50"}) {
    qsizetype pos = 0;
    MeasureUnit listed = 0;
    // Each number is read both ways from the start of the text; the list reader must land on the
    // same integer as SvgParseMeasure, long fractions and leading zeros included.
    ASSERT_TRUE(SvgExtractNextNumber(QString::fromLatin1(number), pos, QChar(), &listed)) << number;
    EXPECT_EQ(listed, SvgParseMeasure(QString::fromLatin1(number), 0)) << number;
  }
}

TEST(SvgGeometry, Angles) {
  struct Case {
    const char* text;
    int64_t angle;
  };
  // Angles wrap into one full turn. 90 degrees is 1143000, so a turn is 4572000: -90 becomes
  // 3429000, and 720 and 1turn become 0. 100 grad equals 90 degrees, and unreadable text gives 0.
  const Case cases[] = {
      {"90", 1143000},      {"90deg", 1143000}, {"-90", 3429000}, {"0.5turn", 2286000}, {"1turn", 0},
      {"100grad", 1143000}, {"0", 0},           {"junk", 0},      {"720", 0},           {"1e300", 0 /*checked below*/}};
  for (const Case& c : cases) {
    // "1e300" is skipped here because only its range can be checked, below.
    if (QLatin1String(c.text) == QLatin1String("1e300")) continue;
    EXPECT_EQ(SvgParseRotation(QString::fromLatin1(c.text)), c.angle) << c.text;
  }
  // Pi radians is a half turn, 2286000, within one unit of rounding.
  EXPECT_NEAR(double(SvgParseRotation(u"3.14159265358979rad")), 2286000.0, 1.0);
  const int64_t huge = SvgParseRotation(u"1e300");
  EXPECT_GE(huge, 0);
  EXPECT_LT(huge, kSvgFullTurn);
}

TEST(SvgGeometry, Fractions) {
  // "50%" and "0.25" both read as fractions; with the second argument false a negative fraction
  // comes back positive, with it true the sign stays.
  EXPECT_DOUBLE_EQ(SvgParsePercentageCore(u"50%", false, 0), 0.5);
  EXPECT_DOUBLE_EQ(SvgParsePercentageCore(u"0.25", false, 0), 0.25);
  EXPECT_DOUBLE_EQ(SvgParsePercentageCore(u"-0.5", false, 0), 0.5);
  EXPECT_DOUBLE_EQ(SvgParsePercentageCore(u"-0.5", true, 0), -0.5);
  // The third argument is what unreadable text such as "x" or "nan" gives; "3" also comes back as
  // 1.0 here.
  EXPECT_DOUBLE_EQ(SvgParsePercentageCore(u"3", false, 1), 1.0);
  EXPECT_DOUBLE_EQ(SvgParsePercentageCore(u"x", false, 1), 1.0);
  EXPECT_DOUBLE_EQ(SvgParsePercentageCore(u"nan", false, 1), 1.0);
}

TEST(SvgGeometry, BarePairsAfterAMoveAreLines) {
  SvgImportState state;
  // After M, further coordinate pairs are lines, so three points come back.
  const auto polygons = PathPolygons(state, QStringLiteral("M0 0 10 0 10 10"));
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons[0]->points(), (std::vector<CSPoint>{{0, 0}, {Px(10), 0}, {Px(10), Px(10)}}));
  // Passes when the polygon is open, or closed only with closedForSvgFill set.
  EXPECT_FALSE(polygons[0]->isClosed() && !polygons[0]->closedForSvgFill());
  // The frame is the points' bounding box in measure units.
  EXPECT_EQ(polygons[0]->frame(), (CSRect{0, 0, Px(10), Px(10)}));
}

TEST(SvgGeometry, SubpathsBecomePolygons) {
  SvgImportState state;
  // Z ends the first subpath as a closed triangle of three points; the second starts at (20, 20)
  // and its relative l makes the 10 by 10 frame.
  const auto polygons = PathPolygons(state, QStringLiteral("M0 0 L10 0 L10 10 Z M20 20 l10 10"));
  ASSERT_EQ(polygons.size(), 2u);
  EXPECT_TRUE(polygons[0]->isClosed());
  EXPECT_EQ(polygons[0]->points().size(), 3u);
  EXPECT_EQ(polygons[1]->frame(), (CSRect{Px(20), Px(20), Px(10), Px(10)}));

  // After a close, a line starts a new subpath where the last began.
  SvgImportState after;
  const auto lines = PathPolygons(after, QStringLiteral("M5 5 h10 v10 z l0 20"));
  ASSERT_EQ(lines.size(), 2u);
  // After z the current point returns to (5, 5), so l0 20 draws a vertical line; its frame width
  // is 12700 rather than zero.
  EXPECT_EQ(lines[1]->frame(), (CSRect{Px(5), Px(5), 12700, Px(20)}));
}

TEST(SvgGeometry, BadCommandsDropOnlyTheLastSubpath) {
  struct Case {
    const char* data;
    size_t polygons;
  };
  // An error costs only the subpath being read: "X" after a finished subpath keeps one polygon,
  // "L5" without its y loses the only one, and data not starting with M, a bare "M0 0", or
  // subpaths of closed single points give none. Two moves in a row still give one polygon.
  const Case cases[] = {
      {"M0 0 L10 0 M20 20 L30 30 X", 1},
      {"M0 0 L10 0 L5", 0},
      {"M0 0 L10 0 Z M1 1 L2 2 K 3 3", 1},
      {"10 10 L20 20", 0},
      {"M0 0 L10 0 #", 0},
      {"M0,0,L10,0", 1},
      {"none", 0},
      {"", 0},
      {"M0 0", 0},
      {"M30 40 M50 60 L1 1", 1},
      {"M1 1 Z M2 2 z", 0},
  };
  for (const Case& c : cases) {
    SvgImportState state;
    EXPECT_EQ(PathPolygons(state, QString::fromLatin1(c.data)).size(), c.polygons) << c.data;
  }
}

TEST(SvgGeometry, ArcsThatAddNothing) {
  // A zero radius or an end equal to the start adds no point, leaving only the move's point.
  for (const char* data : {"M0 0 A0 5 0 0 1 10 0", "M10 10 A5 5 0 0 1 10 10", "M0 0 A5 0 0 0 1 10 0"}) {
    SvgImportState state;
    const DRElementPolygon* polygon = ReadIntoPolygon(state, QString::fromLatin1(data));
    ASSERT_NE(polygon, nullptr) << data;
    EXPECT_EQ(polygon->points().size(), 1u) << data;
  }
}

TEST(SvgGeometry, ArcsReadTheirFlagsAndReachTheirEnd) {
  struct Case {
    const char* data;
    bool read;
    double endX, endY;  // pixels
  };
  // "A5.5.3-4 010-.1" packs radii 5.5 and .3, angle -4, flags 0 and 1 and the end (0, -.1) with no
  // separators. Radii too small for the distance are scaled up so the arc still ends at (100, 0).
  // A flag of 6 or -1 rejects the path.
  const Case cases[] = {
      {"M10 -20 A5.5.3-4 010-.1", true, 0, -0.1},       // flags need nothing after them
      {"M0 0 A40 40 0 0 1 100 0", true, 100, 0},        // radii short of the end grow
      {"M0 0 A20 10 30 1 0 100 0", true, 100, 0},       // turned, and far too short
      {"M0 0 h25 a25 25 0 6 0 -25 25 z", false, 0, 0},  // a flag that is no flag
      {"M0 0 h25 a25 25 0 1 -1 -25 25 z", false, 0, 0},
  };
  for (const Case& c : cases) {
    SvgImportState state;
    const DRElementPolygon* polygon = ReadIntoPolygon(state, QString::fromLatin1(c.data));
    ASSERT_EQ(polygon != nullptr, c.read) << c.data;
    if (!polygon) continue;
    // The last point is the arc's end; a tolerance of 2 units allows for rounding in the curve
    // math.
    ASSERT_GE(polygon->points().size(), 2u) << c.data;
    EXPECT_NEAR(double(polygon->points().back().x), c.endX * kSvgMeasurePerPixel, 2) << c.data;
    EXPECT_NEAR(double(polygon->points().back().y), c.endY * kSvgMeasurePerPixel, 2) << c.data;
  }
}

TEST(SvgGeometry, HalfAndQuarterCircles) {
  SvgImportState state;
  // A half circle of radius 10 from (0, 0) to (20, 0) comes back as two quarter arcs: three
  // points, each with a control pair.
  const DRElementPolygon* half = ReadIntoPolygon(state, QStringLiteral("M0 0 A10 10 0 0 1 20 0"));
  ASSERT_NE(half, nullptr);
  ASSERT_EQ(half->points().size(), 3u);
  EXPECT_EQ(half->controlPairs().size(), 3u);
  EXPECT_TRUE(half->curves());
  EXPECT_NEAR(double(half->points()[1].x), double(Px(10)), 2);
  // The middle point lies 10 pixels off the chord, at (10, 10) or (10, -10); fabs accepts either
  // side.
  EXPECT_NEAR(std::fabs(double(half->points()[1].y)), double(Px(10)), 2);
  EXPECT_NEAR(double(half->points()[2].x), double(Px(20)), 2);

  SvgImportState quarterState;
  const DRElementPolygon* quarter = ReadIntoPolygon(quarterState, QStringLiteral("M0 0 A10 10 0 0 1 10 10"));
  ASSERT_NE(quarter, nullptr);
  ASSERT_EQ(quarter->points().size(), 2u);
  // With the first point at the origin, the out control's length is the handle length, about
  // 0.5519 times the radius for a quarter circle.
  const CSPoint control = quarter->controlPairs()[0].out;
  const double length = std::hypot(double(control.x), double(control.y));
  EXPECT_NEAR(length, 0.551915024494 * double(Px(10)), 2);
}

TEST(SvgGeometry, QuadraticsBecomeCubicsAndSmoothCurvesReflect) {
  SvgImportState state;
  const DRElementPolygon* quadratic = ReadIntoPolygon(state, QStringLiteral("M0 0 Q30 30 60 0"));
  ASSERT_NE(quadratic, nullptr);
  ASSERT_EQ(quadratic->controlPairs().size(), 2u);
  // Q becomes a cubic with controls two thirds of the way toward (30, 30): from (0, 0) that is
  // (20, 20), from (60, 0) it is (40, 20).
  EXPECT_EQ(quadratic->controlPairs()[0].out, (CSPoint{Px(20), Px(20)}));
  EXPECT_EQ(quadratic->controlPairs()[1].in, (CSPoint{Px(40), Px(20)}));

  SvgImportState smoothState;
  const DRElementPolygon* smooth =
      ReadIntoPolygon(smoothState, QStringLiteral("M0 0 C0 10 10 10 10 0 s10 -10 10 0 T 30 0"));
  ASSERT_NE(smooth, nullptr);
  ASSERT_EQ(smooth->points().size(), 4u);
  // s reflects the previous incoming control (10, 10) about the point (10, 0), giving (10, -10).
  EXPECT_EQ(smooth->controlPairs()[1].out, (CSPoint{Px(10), Px(-10)}));
  // "T" after no quadratic takes the current point as its control.
  EXPECT_EQ(smooth->controlPairs()[2].out, (CSPoint{Px(20), 0}));
}

// These cases need only finish; no result is checked.
TEST(SvgGeometry, HugeAndEndlessPathDataStaysSafe) {
  for (const char* data :
       {"M0 0 A1e300 1e300 0 0 1 1e300 0", "M1e308 1e308 L-1e308 -1e308", "M0 0 A1 1e-300 45 1 0 5 5",
        "M0 0 a1 1 0 1 1 1e-9 0", "m-9e18 0 l-9e18 0 l-9e18 0 h-9e18 z"}) {
    SvgImportState state;
    PathPolygons(state, QString::fromLatin1(data));
  }
  // A path of more points than the cap is cut there: what was built up to
  // it is kept, and the cut is noted.
  QString data = QStringLiteral("M0 0 1 1 Z M0 0");
  // Four characters per pair plus room for the prefix.
  data.reserve(qsizetype(kSvgMaxPathPoints) * 4 + 32);
  for (uint64_t i = 0; i < kSvgMaxPathPoints; ++i) data += QStringLiteral(" 1 1");
  SvgImportState capped;
  const auto polygons = PathPolygons(capped, data);
  ASSERT_EQ(polygons.size(), 2u);
  EXPECT_EQ(polygons[0]->points().size() + polygons[1]->points().size(), kSvgMaxPathPoints);
  EXPECT_TRUE(capped.pathCut);
  SvgImportState short_;
  PathPolygons(short_, QStringLiteral("M0 0 1 1 Z"));
  EXPECT_FALSE(short_.pathCut);
}

// What a path reserves follows its commands and never exceeds what its
// characters could hold, however many commands a huge string claims.
TEST(SvgGeometry, PathPointEstimateIsBoundedByTheData) {
  struct Case {
    QString data;
    size_t points;  // what the path really adds, 0 for bad data
  };
  const Case cases[] = {
      {QStringLiteral("M0 0 L10 0 L10 10 Z"), 3},
      {QStringLiteral("M0 0 h10 v10 h-10 z M5 5 l1 1"), 6},
      {QStringLiteral("M0 0 A10 10 0 0 1 20 0"), 3},
      {QStringLiteral("M0 0 C0 10 10 10 10 0 s10 -10 10 0 T 30 0"), 4},
      {QString(), 0},
      {QString(100000, QLatin1Char('L')), 0},
      {QStringLiteral("M0 0") + QString(200000, QLatin1Char('a')), 0},
      {QStringLiteral("M0 0") + QStringLiteral("h1").repeated(qsizetype(kSvgMaxPathPoints) + 10), 0},
  };
  for (const Case& c : cases) {
    const size_t estimate = SvgPathPointEstimate(c.data);
    EXPECT_GE(estimate, c.points) << c.data.left(40).toStdString();
    // A point needs at least two characters, so 100000 'L's may claim no more than 50001 points,
    // however the commands are counted.
    EXPECT_LE(estimate, size_t(c.data.size()) / 2 + 1) << c.data.left(40).toStdString();
    EXPECT_LE(estimate, size_t(kSvgMaxPathPoints)) << c.data.left(40).toStdString();
  }
}

// Imported polygons keep point and control lists of their own size, however
// the lists grew while the path was read.
TEST(SvgGeometry, ImportedPolygonsHoldListsOfTheirOwnSize) {
  const char* const documents[] = {
      R"(<svg xmlns="http://www.w3.org/2000/svg"><path fill="red" d="M0 0 L10 0 L10 10 Z M20 20 h5 v5 h-5 z"/></svg>)",
      R"(<svg xmlns="http://www.w3.org/2000/svg"><path stroke="red" d="M0 0 C0 10 10 10 10 0 s10 -10 10 0 A5 5 0 0 1 40 0"/></svg>)",
      R"(<svg xmlns="http://www.w3.org/2000/svg"><polygon fill="red" points="0 0 10 0 10 10 0 10 5 5"/></svg>)",
      R"(<svg xmlns="http://www.w3.org/2000/svg"><polyline stroke="red" points="0 0 10 0 10 10 0 10 5 5 7 7"/></svg>)",
  };
  for (const char* document : documents) {
    QString reason;
    // reason receives the error text when reading fails, and it is printed with the failure.
    const std::optional<DRElementList> elements = ReadSvgElements(QByteArray(document), &reason);
    ASSERT_TRUE(elements) << document << " " << reason.toStdString();
    ASSERT_FALSE(elements->empty()) << document;
    // A filled path's subpaths are the members of one compound element.
    std::vector<const DRElement*> polygons;
    for (const auto& element : *elements) {
      if (const auto* compound = dynamic_cast<const DRElementMultipath*>(element.get())) {
        for (const auto& member : compound->subelements()) polygons.push_back(member.get());
      } else {
        polygons.push_back(element.get());
      }
    }
    for (const DRElement* element : polygons) {
      const auto* polygon = dynamic_cast<const DRElementPolygon*>(element);
      ASSERT_NE(polygon, nullptr) << document;
      EXPECT_GE(polygon->points().size(), 3u) << document;
      // Capacity equal to size shows the lists were trimmed after reading, whatever was reserved
      // while the path grew.
      EXPECT_EQ(polygon->points().capacity(), polygon->points().size()) << document;
      EXPECT_EQ(polygon->controlPairs().capacity(), polygon->controlPairs().size()) << document;
    }
  }
}

TEST(SvgGeometry, RotationTurnsRectanglesAndMovesPolygonPoints) {
  SvgImportState state;
  SvgParseTransforms(state, state.top(), u"rotate(90)");
  Finish(state, std::make_unique<DRElementRectangle>(), 0, 0, 100, 50);
  ASSERT_TRUE(state.currentElement);
  EXPECT_EQ(state.currentElement->rotation(), 1143000);
  // 100 by 50 at the origin has centre (50, 25); a quarter turn about the origin moves it to (-25,
  // 50), and the unturned frame around that centre starts at (-75, 25), with the turn kept as
  // rotation 1143000.
  EXPECT_EQ(state.currentElement->frame(), (CSRect{Px(-75), Px(25), Px(100), Px(50)}));

  SvgImportState polygonState;
  SvgParseTransforms(polygonState, polygonState.top(), u"rotate(90)");
  const auto polygons = PathPolygons(polygonState, QStringLiteral("M0 0 L10 0"));
  ASSERT_EQ(polygons.size(), 1u);
  // A polygon takes the turn into its points instead: (10, 0) goes to (0, 10) and the rotation
  // stays 0.
  EXPECT_EQ(polygons[0]->rotation(), 0);
  EXPECT_EQ(polygons[0]->frame(), (CSRect{0, 0, 12700, Px(10)}));
  EXPECT_EQ(polygons[0]->points(), (std::vector<CSPoint>{{0, 0}, {0, Px(10)}}));

  // A circle keeps no rotation; about its own centre it does not move.
  SvgImportState circleState;
  SvgParseTransforms(circleState, circleState.top(), u"rotate(45 10 10)");
  // The rotation centre (10, 10) is the centre of the 20 by 20 frame, so the frame stays where it
  // was.
  Finish(circleState, std::make_unique<DRElementEllipse>(), 0, 0, 20, 20);
  ASSERT_TRUE(circleState.currentElement);
  EXPECT_EQ(circleState.currentElement->rotation(), 0);
  EXPECT_EQ(circleState.currentElement->frame(), (CSRect{0, 0, Px(20), Px(20)}));
}

TEST(SvgGeometry, NegativeScaleMirrorsAboutTheLevelOrigin) {
  SvgImportState state;
  SvgParseTransforms(state, state.top(), u"scale(-1, 1)");
  Finish(state, std::make_unique<DRElementRectangle>(), 10, 0, 20, 10);
  ASSERT_TRUE(state.currentElement);
  // x from 10 to 30 mirrors to -30 to -10; the frame keeps a positive size and originalSize keeps
  // 20 by 10.
  EXPECT_EQ(state.currentElement->frame(), (CSRect{Px(-30), 0, Px(20), Px(10)}));
  EXPECT_EQ(state.currentElement->originalSize(), (CSPoint{Px(20), Px(10)}));

  SvgImportState lineState;
  SvgParseTransforms(lineState, lineState.top(), u"scaleY(-2)");
  auto line = std::make_unique<DRElementLine>();
  line->setStartPoint(CSPoint{Px(1), Px(1)});
  line->setEndPoint(CSPoint{Px(5), Px(3)});
  lineState.currentElement = std::move(line);
  // A line is transformed explicitly, then finished: (1, 1) and (5, 3) under y times -2 become (1,
  // -2) and (5, -6), a box from (1, -6) of 4 by 4.
  SvgApplyTransforms(lineState, lineState.top(), *lineState.currentElement);
  SvgFinishElement(lineState, lineState.top(), *lineState.currentElement);
  EXPECT_EQ(lineState.currentElement->frame(), (CSRect{Px(1), Px(-6), Px(4), Px(4)}));
}

TEST(SvgGeometry, UnknownFunctionsAreSkippedTheRestApplied) {
  const QString list = QStringLiteral("matrix(1 0 0 1 5 5) translate(10) skewX(45) scale(2) translateX(4)");
  // A rectangle under a shear keeps its shape: its centre moves, its sides
  // take the lengths of the map's axes.
  SvgImportState state;
  SvgParseTransforms(state, state.top(), list);
  // The skew makes the level need an outline.
  EXPECT_TRUE(SvgShapeNeedsOutline(state.top()));
  Finish(state, std::make_unique<DRElementRectangle>(), 0, 0, 10, 10);
  ASSERT_TRUE(state.currentElement);
  const CSRect frame = state.currentElement->frame();
  // translateX is unknown and skipped. The centre (5, 5) scales to (10, 10), skews to (20, 10),
  // moves by 10 to (30, 10) and by the matrix's (5, 5) to (35, 15).
  EXPECT_EQ(frame.x + frame.width / 2, Px(35));
  EXPECT_EQ(frame.y + frame.height / 2, Px(15));
  // A polygon carries the skew in its points.
  SvgImportState other;
  SvgParseTransforms(other, other.top(), list);
  const auto polygons = PathPolygons(other, QStringLiteral("M0 0 H10 V10 H0 Z"));
  ASSERT_EQ(polygons.size(), 1u);
  // The corners map to (15, 5), (35, 5), (55, 25) and (35, 25); points are stored relative to the
  // frame's top left, (15, 5).
  EXPECT_EQ(polygons[0]->frame(), (CSRect{Px(15), Px(5), Px(40), Px(20)}));
  EXPECT_EQ(polygons[0]->points(), (std::vector<CSPoint>{{0, 0}, {Px(20), 0}, {Px(40), Px(20)}, {Px(20), Px(20)}}));
}

TEST(SvgGeometry, TransformListsComposeInSvgOrder) {
  // Where the points (10, 0) and (0, 10) land, in pixels.
  struct Case {
    const char* list;
    QPointF a, b;
  };
  // r is the offset a 45 degree turn gives a 10 pixel vector on each axis.
  const double r = std::sqrt(0.5) * 10;
  // The rightmost function acts first: under "translate(5) rotate(90)", (10, 0) turns to (0, 10)
  // and then moves to (5, 10).
  const Case cases[] = {
      {"", {10, 0}, {0, 10}},
      {"translate(100 20)", {110, 20}, {100, 30}},
      {"rotate(90)", {0, 10}, {-10, 0}},
      {"translate(5) rotate(90)", {5, 10}, {-5, 0}},
      {"rotate(90) translate(5)", {0, 15}, {-10, 5}},
      {"rotate(45 100 20) translate(100 20)",
       {100 + 10 * std::sqrt(0.5), 20 + 10 * std::sqrt(0.5)}, {100 - r, 20 + r}},
      {"scale(2) translate(3 4)", {26, 8}, {6, 28}},
      {"translate(3 4) scale(2)", {23, 4}, {3, 24}},
      {"scale(2, 3) rotate(90)", {0, 30}, {-20, 0}},
      {"matrix(0 1 -1 0 7 8)", {7, 18}, {-3, 8}},
      {"rotate(180, 5, 0)", {0, 0}, {10, -10}},
      {"skewX(45)", {10, 0}, {10, 10}},
      {"scale(nonsense) translate(1)", {11, 0}, {1, 10}},
  };
  for (const Case& c : cases) {
    // An empty box is passed because no case uses percentages.
    const QTransform m = SvgParseTransformList(QString::fromLatin1(c.list), CSRect{});
    // Points go in as measure units and come back divided into pixels.
    const QPointF a = m.map(QPointF(Px(10), 0)) / double(kSvgMeasurePerPixel);
    const QPointF b = m.map(QPointF(0, Px(10))) / double(kSvgMeasurePerPixel);
    EXPECT_NEAR(a.x(), c.a.x(), 1e-6) << c.list;
    EXPECT_NEAR(a.y(), c.a.y(), 1e-6) << c.list;
    EXPECT_NEAR(b.x(), c.b.x(), 1e-6) << c.list;
    EXPECT_NEAR(b.y(), c.b.y(), 1e-6) << c.list;
  }
}

TEST(SvgGeometry, NestedTransformsApplyTheInnerFirst) {
  // A rectangle 10 x 20 at the origin under a group's and its own list: the
  // group's rotation about (50, 50) comes after the rectangle's move.
  SvgImportState state;
  SvgParseTransforms(state, state.top(), u"rotate(90 50 50)");
  // The inner level starts as a copy of the outer, its rotation included, adds its own list, and
  // is pushed so that state.top() is the inner level during Finish.
  auto inner = state.top().copy();
  SvgParseTransforms(state, *inner, u"translate(30 0) scale(2)");
  state.propsStack.push_back(std::move(inner));
  Finish(state, std::make_unique<DRElementRectangle>(), 0, 0, 10, 20);
  ASSERT_TRUE(state.currentElement);
  // Scaled to 20 x 40 from (30, 0): centre (40, 20), turned about (50, 50)
  // to (80, 40); the box turns by 90 degrees.
  EXPECT_EQ(state.currentElement->rotation(), 1143000);
  const CSRect frame = state.currentElement->frame();
  EXPECT_EQ(frame.width, Px(20));
  EXPECT_EQ(frame.height, Px(40));
  EXPECT_EQ(frame.x + frame.width / 2, Px(80));
  EXPECT_EQ(frame.y + frame.height / 2, Px(40));
}

TEST(SvgGeometry, TransformArgumentsAndLimits) {
  const CSRect box{0, 0, Px(200), Px(100)};
  // Percentages of the viewBox; a turn is a full turn; functions without
  // arguments and unknown names do nothing.
  const QTransform m = SvgParseTransformList(u"rotate(1turn) translate(50%, 10%) rotate(90, 50%, 50%) scale() bogus", box);
  // Percentages take the box: 50% of x is 100, 10% of y is 10, and the rotation centre is (100,
  // 50). (100, 60) turns about it to (90, 50), then moves to (190, 60); rotate(1turn), scale() and
  // bogus change nothing.
  const QPointF p = m.map(QPointF(Px(100), Px(60))) / double(kSvgMeasurePerPixel);
  EXPECT_NEAR(p.x(), 190, 1e-6);
  EXPECT_NEAR(p.y(), 60, 1e-6);
  // Long lists and huge factors stay finite.
  QString list;
  // 2000 factors of 1e9 multiplied out would overflow a double; the matrix and the stroke scale
  // must still come back finite.
  for (int i = 0; i < 2000; ++i) list += QStringLiteral("scale(1e9) ");
  SvgImportState many;
  SvgParseTransforms(many, many.top(), list);
  EXPECT_TRUE(std::isfinite(many.top().matrix.m11()));
  EXPECT_TRUE(std::isfinite(SvgStrokeScale(many.top())));
}
