#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QRawFont>
#include <cmath>
#include <functional>
#include <string>

#include "interchange/EmfRecords.h"
#include "support/Fonts.h"
#include "support/TextDrawing.h"
#include "testkit/EmfWriter.h"
#include "testkit/QStringPrinter.h"

namespace {

struct Report {
  int command = 0;
  int shapeKind = 0;
  QRectF bounds;
  EmfDrawState state;
  QString text;
  size_t pathElements = 0;
  bool hasImage = false;
};

void Record(int command, int shapeKind, const EmfObject& object, const EmfDrawState& state, void* context,
            const QRectF& bounds) {
  Report report{command, shapeKind, bounds, state, {}, 0, false};
  if (const auto* text = std::get_if<QString>(&object)) report.text = *text;
  if (const auto* path = std::get_if<const EmfPath*>(&object)) report.pathElements = (*path)->elementCount();
  if (std::get_if<const EmfImageRecord*>(&object)) report.hasImage = true;
  static_cast<std::vector<Report>*>(context)->push_back(report);
}

// `fontScale`: the picture's scale on both axes, 0 for none.
std::vector<Report> Walk(const QByteArray& data, bool* ok = nullptr, QString* error = nullptr, double fontScale = 0) {
  std::vector<Report> reports;
  const bool walked = ImportEmf(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), &Record,
                                &reports, error, nullptr, fontScale > 0 ? QPointF(fontScale, fontScale) : QPointF());
  if (ok) *ok = walked;
  return reports;
}

// The bitmaps the walk reports, each rendered at the given size, and where
// each is drawn.
struct DrawnImages {
  QSize size;
  std::vector<QImage> images;
  std::vector<QRectF> bounds;
};

DrawnImages ImagesDrawn(const QByteArray& data, QSize size) {
  DrawnImages drawn{size, {}, {}};
  ImportEmf(
      reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()),
      [](int command, int, const EmfObject& object, const EmfDrawState&, void* context, const QRectF& bounds) {
        if (command != kEmfImage) return;
        auto* drawn = static_cast<DrawnImages*>(context);
        drawn->images.push_back((*std::get_if<const EmfImageRecord*>(&object))->image.renderedBitmap(drawn->size));
        drawn->bounds.push_back(bounds);
      },
      &drawn, nullptr);
  return drawn;
}

constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr Kolor kRedKolor = MakeKolor(255, 0, 0);
constexpr Kolor kBlueKolor = MakeKolor(0, 0, 255);
constexpr Kolor kGreenKolor = MakeKolor(0, 255, 0);
const QList<QPoint> kTriangle = {{10, 10}, {60, 10}, {30, 50}};

}  // namespace

TEST(EmfRecords, RectangleReportsFillAndStrokeWithItsBox) {
  const auto reports = Walk(EmfWriter().rectangle(100, 100, 300, 200).finish());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].command, kEmfFillAndStroke);
  EXPECT_EQ(reports[0].shapeKind, kEmfShapeRectangle);
  EXPECT_EQ(reports[0].bounds, QRectF(100, 100, 200, 100));
  // The initial state: no brush, a black pen one point wide.
  EXPECT_EQ(reports[0].state.brushKolor, g_nilKolor);
  EXPECT_EQ(reports[0].state.penKolor, g_blackKolor);
  EXPECT_EQ(reports[0].state.penWidth, 1.0);
}

TEST(EmfRecords, PathBracketReportsOnlyAtTheClosingRecord) {
  const struct {
    uint32_t record;
    int command;
  } cases[] = {{EmfWriter::kFillPath, kEmfFill},
               {EmfWriter::kStrokePath, kEmfStroke},
               {EmfWriter::kStrokeAndFillPath, kEmfFillAndStroke}};
  for (const auto& c : cases) {
    EmfWriter writer;
    writer.record(EmfWriter::kBeginPath).poly(EmfWriter::kPolygon, kTriangle).record(EmfWriter::kEndPath);
    const size_t before = Walk(writer.finish()).size();
    const auto reports = Walk(writer.record(c.record).finish());
    EXPECT_EQ(before, 0u) << c.record;
    ASSERT_EQ(reports.size(), 1u) << c.record;
    EXPECT_EQ(reports[0].command, c.command);
    EXPECT_EQ(reports[0].shapeKind, kEmfShapePath);
    EXPECT_EQ(reports[0].bounds, QRectF(10, 10, 50, 40));
  }
}

TEST(EmfRecords, PolylineSixteenReportsLikePolyline) {
  const QList<QPoint> points = {{5, 5}, {40, 20}, {70, 5}};
  const auto wide = Walk(EmfWriter().poly(EmfWriter::kPolyline, points).finish());
  const auto narrow = Walk(EmfWriter().poly(EmfWriter::kPolyline16, points, true).finish());
  ASSERT_EQ(wide.size(), 1u);
  ASSERT_EQ(narrow.size(), 1u);
  EXPECT_EQ(wide[0].command, kEmfStroke);
  EXPECT_EQ(narrow[0].command, wide[0].command);
  EXPECT_EQ(narrow[0].bounds, wide[0].bounds);
  EXPECT_EQ(narrow[0].pathElements, wide[0].pathElements);
}

TEST(EmfRecords, StockObjectsAndCreatedObjects) {
  const auto reports = Walk(EmfWriter()
                                .selectObject(0x80000008)  // null pen
                                .selectObject(0x80000004)  // black brush
                                .rectangle(0, 0, 10, 10)
                                .createPen(1, 0, 3, kBlue)
                                .createBrush(2, 0, kGreen)
                                .selectObject(1)
                                .selectObject(2)
                                .rectangle(0, 0, 10, 10)
                                .deleteObject(1)  // the selected pen: back to the default
                                .rectangle(0, 0, 10, 10)
                                .finish());
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_FALSE(reports[0].state.strokes());
  EXPECT_EQ(reports[0].state.brushKolor, g_blackKolor);
  EXPECT_EQ(reports[1].state.penKolor, kBlueKolor);
  EXPECT_EQ(reports[1].state.penWidth, 3.0);
  EXPECT_EQ(reports[1].state.brushKolor, kGreenKolor);
  EXPECT_EQ(reports[2].state.penKolor, g_blackKolor);
  EXPECT_EQ(reports[2].state.penWidth, 1.0);
  EXPECT_EQ(reports[2].state.brushKolor, kGreenKolor);
}

// Text takes the colour SETTEXTCOLOR set, lines the pen's: a label written
// in black after a white pen was selected stays black.
TEST(EmfRecords, TextHasAColourOfItsOwn) {
  const auto reports = Walk(EmfWriter()
                                .setTextColor(kBlue)
                                .createPen(1, 0, 1, 0xFFFFFF)
                                .selectObject(1)
                                .extTextOutW(10, 10, QStringLiteral("Label"))
                                .setTextColor(kRed)
                                .poly(EmfWriter::kPolyline, {{0, 0}, {50, 50}})
                                .finish());
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].command, kEmfText);
  EXPECT_EQ(reports[0].state.textKolor, kBlueKolor);
  EXPECT_EQ(reports[1].state.penKolor, g_whiteKolor);
  EXPECT_EQ(reports[1].state.textKolor, kRedKolor);
}

// RESTOREDC counts back from the latest save with a negative index and
// names a save from the first with a positive one; later saves are dropped.
TEST(EmfRecords, RestoreFollowsItsIndex) {
  const struct {
    int index;
    Kolor restored;
    Kolor afterAnotherRestore;  // -1 once more
  } cases[] = {{-1, kGreenKolor, kRedKolor}, {-2, kRedKolor, kRedKolor},    {1, kRedKolor, kRedKolor},
               {2, kGreenKolor, kRedKolor},  {-3, kBlueKolor, kGreenKolor}, {0, kBlueKolor, kGreenKolor},
               {3, kBlueKolor, kGreenKolor}};
  for (const auto& c : cases) {
    const auto reports = Walk(EmfWriter()
                                  .setTextColor(kRed)
                                  .saveDC()
                                  .setTextColor(kGreen)
                                  .saveDC()
                                  .setTextColor(kBlue)
                                  .restoreDC(c.index)
                                  .rectangle(0, 0, 10, 10)
                                  .restoreDC(-1)
                                  .rectangle(0, 0, 10, 10)
                                  .finish());
    ASSERT_EQ(reports.size(), 2u) << c.index;
    EXPECT_EQ(reports[0].state.textKolor, c.restored) << c.index;
    EXPECT_EQ(reports[1].state.textKolor, c.afterAnotherRestore) << c.index;
  }
}

// The background colour never changes the brush, and the objects selected
// when the state was saved come back with it: deleting the brush selected
// inside the save leaves the restored brush alone.
TEST(EmfRecords, BackgroundAndRestoredObjectsKeepTheBrush) {
  const auto reports = Walk(EmfWriter()
                                .createBrush(1, 0, kBlue)
                                .selectObject(1)
                                .record(EmfWriter::kSetBkColor, EmfBody().u32(0))
                                .rectangle(0, 0, 10, 10)
                                .saveDC()
                                .createBrush(2, 0, kGreen)
                                .selectObject(2)
                                .restoreDC(-1)
                                .deleteObject(2)
                                .rectangle(0, 0, 10, 10)
                                .selectObject(0x80000001)  // stock light grey replaces brush 1
                                .deleteObject(1)
                                .rectangle(0, 0, 10, 10)
                                .finish());
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].state.brushKolor, kBlueKolor);
  EXPECT_EQ(reports[1].state.brushKolor, kBlueKolor);
  EXPECT_EQ(reports[2].state.brushKolor, g_lightGrayKolor);
}

// A negative height is the em, a positive one the cell (the chosen face's
// ascent and descent): the font's size is that em at the picture's scale
// (points per device unit), to the half point and at least 4 points after
// the scale, carried in device units; without a scale the em stands as it
// is. A height of 0 keeps the font's own 12.
TEST(EmfRecords, FontHeightsGiveHalfPointSizes) {
  const struct {
    int height;
    double scale;
    double points;  // the size times the scale; the em itself without a scale
  } cases[] = {
      {-16, 1, 16},  {-16, 0.5, 8}, {-15, 0.7, 10.5}, {-7, 0.5, 4}, {-3, 2, 6},  {2, 1, 4},
      {0, 1, 12},    {-100, 1, 100}, {-2000000000, 1, kEmfMaxFontSize}, {-13, 0, 13}, {16, 1, 0}, {16, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " at " + std::to_string(c.scale));
    const auto reports = Walk(EmfWriter()
                                  .createFont(1, c.height, QStringLiteral("Helvetica"))
                                  .selectObject(1)
                                  .extTextOutW(10, 10, QStringLiteral("Hi"))
                                  .finish(),
                              nullptr, nullptr, c.scale);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].state.font.has_value());
    const QFont& font = *reports[0].state.font;
    double points = c.points;
    if (c.height > 0 && c.height != 2) {
      // The cell of the face the name chose, measured large.
      QFont large = font;
      large.setPointSizeF(1000);
      const QFontMetricsF metrics(large, TextReferenceDevice());
      const double em = c.height * 1000 / (metrics.ascent() + metrics.descent());
      EXPECT_LT(em, c.height);
      points = c.scale > 0 ? std::round(em * c.scale * 2) / 2 : em;
    }
    EXPECT_NEAR(font.pointSizeF() * (c.scale > 0 ? c.scale : 1), points, 1e-9);
  }
}

TEST(EmfRecords, TextAlignment) {
  const QString text = QStringLiteral("Hello");
  const auto plain = Walk(EmfWriter().extTextOutW(200, 100, text).finish());
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_TRUE(plain[0].state.font.has_value());
  const QSizeF size = SizeOfTextInFont(text, *plain[0].state.font);
  const QFontMetricsF metrics(*plain[0].state.font, TextReferenceDevice());
  const double ascent = metrics.ascent();
  // Top-aligned by default: the box hangs from the reference point.
  EXPECT_EQ(plain[0].text, text);
  EXPECT_EQ(plain[0].bounds, QRectF(200, 100, size.width(), size.height()));

  const struct {
    uint32_t align;
    QPointF origin;
  } cases[] = {{0x1E, QPointF(200 - size.width() / 2, 100 - ascent)},
               {2, QPointF(200 - size.width(), 100)},
               {0x18, QPointF(200, 100 - ascent)},
               {8, QPointF(200, 100 - ascent - metrics.descent())}};
  for (const auto& c : cases) {
    const auto reports = Walk(EmfWriter().setTextAlign(c.align).extTextOutW(200, 100, text).finish());
    ASSERT_EQ(reports.size(), 1u) << c.align;
    EXPECT_NEAR(reports[0].bounds.x(), c.origin.x(), 1e-9) << c.align;
    EXPECT_NEAR(reports[0].bounds.y(), c.origin.y(), 1e-9) << c.align;
  }
}

TEST(EmfRecords, WalkEndsAtDamagedOrShortRecords) {
  // A record of size 4 cannot be stepped past: the walk ends there.
  bool ok = false;
  auto reports = Walk(
      EmfWriter().rectangle(0, 0, 10, 10).raw(EmfBody().u32(43).u32(4).data()).rectangle(0, 0, 10, 10).finish(), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(reports.size(), 1u);

  // A header that does not end within the data, or that no record follows
  // whole, is refused as damaged; a header claiming more bytes than there
  // are, with records that walk, is not.
  const QByteArray whole = EmfWriter().rectangle(0, 0, 10, 10).finish();
  const int headerSize = whole[4];
  QByteArray longHeader = whole;
  longHeader[5] = char(0xFF);
  QByteArray claimsMore = whole;
  claimsMore[48 + 3] = char(0x7F);
  const struct {
    const char* name;
    QByteArray data;
    bool walked;
    size_t reports;
  } damage[] = {
      {"header past the data", longHeader, false, 0},
      {"first record cut", whole.left(headerSize + 20), false, 0},
      {"first record too short", whole.left(headerSize) + EmfBody().u32(43).u32(4).data() + QByteArray(16, '\0'), false,
       0},
      {"claims more, walks", claimsMore, true, 1},
      {"second record cut", whole.left(whole.size() - 4), true, 1},
  };
  for (const auto& c : damage) {
    QString error;
    reports = Walk(c.data, &ok, &error);
    EXPECT_EQ(ok, c.walked) << c.name;
    EXPECT_EQ(reports.size(), c.reports) << c.name;
    EXPECT_EQ(error, c.walked ? QString() : QString::fromLatin1(kEmfDamagedHeader)) << c.name;
  }

  // Counts past their record: the record is skipped, the walk goes on.
  EmfBody polygon;
  polygon.rect(0, 0, 0, 0).u32(1000).i32(1).i32(1).i32(5).i32(5);
  EmfBody polyPolygon;
  polyPolygon.rect(0, 0, 0, 0).u32(2).u32(3).u32(3).u32(0x7FFFFFFF).i32(1).i32(1).i32(5).i32(5).i32(9).i32(1);
  EmfBody text;  // a string offset far past the record
  text.rect(0, 0, 0, 0).u32(1).f32(1).f32(1).i32(5).i32(5).u32(4).u32(0xFFFFFFF0).u32(0).rect(0, 0, 0, 0).u32(0);
  reports = Walk(EmfWriter()
                     .record(EmfWriter::kPolygon, polygon)
                     .record(EmfWriter::kPolyPolygon, polyPolygon)
                     .record(EmfWriter::kExtTextOutW, text)
                     .rectangle(0, 0, 10, 10)
                     .finish(),
                 &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].shapeKind, kEmfShapeRectangle);
}

TEST(EmfRecords, NotAnEmf) {
  // A placeable WMF header.
  QByteArray wmf = EmfBody().u32(0x9AC6CDD7).u16(0).u16(0).u16(0).u16(100).u16(100).u16(1440).u32(0).u16(0).data();
  wmf.append(QByteArray(200, '\0'));
  bool ok = true;
  QString error;
  const auto reports = Walk(wmf, &ok, &error);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, QStringLiteral("This does not appear to be an EMF image."));
  EXPECT_TRUE(reports.empty());
}

TEST(EmfRecords, HostileStateRecords) {
  EmfWriter writer;
  writer.setTextColor(kRed);
  for (int i = 0; i < 10001; ++i) writer.saveDC();
  writer.setTextColor(kBlue).restoreDC(-1).rectangle(0, 0, 10, 10);
  // Handles past the 16-bit table, a transform that is not finite, a
  // user dash style summing to nothing.
  writer.createPen(70000, 0, 9, kGreen).selectObject(70000);
  writer.setWorldTransform(std::numeric_limits<float>::infinity(), 0, 0, 1, 0, 0);
  writer.record(
      EmfWriter::kExtCreatePen,
      EmfBody().u32(3).u32(0).u32(0).u32(0).u32(0).u32(7).u32(4).u32(0).u32(kBlue).u32(0).u32(2).u32(0).u32(0));
  writer.selectObject(3).rectangle(0, 0, 10, 10);
  const auto reports = Walk(writer.finish());
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].state.textKolor, kRedKolor);
  EXPECT_EQ(reports[1].bounds, QRectF(0, 0, 10, 10));
  EXPECT_EQ(reports[1].state.penKolor, kBlueKolor);
  EXPECT_EQ(reports[1].state.penWidth, 4.0);
  EXPECT_TRUE(reports[1].state.dashPattern.empty());
}

// Pictures whose bounds start above or left of the origin keep every shape.
TEST(EmfRecords, ShapesAtNegativeCoordinatesAreReported) {
  const QByteArray header =
      EmfBody().u32(40).i32(2).i32(1).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).data();
  const auto reports = Walk(EmfWriter()
                                .rectangle(-20, -20, 0, 10)
                                .ellipse(-20, -20, 10, 0)
                                .poly(EmfWriter::kPolyline, {{-50, -517}, {-10, -400}})
                                .extTextOutW(-300, -40, QStringLiteral("Title"))
                                .stretchDIBits(-30, -30, 20, 10, header, QByteArray::fromHex("FF00000000FF0000"))
                                .setWorldTransform(1, 0, 0, 1, 100, 100)
                                .rectangle(-20, -20, 0, 10)
                                .finish());
  ASSERT_EQ(reports.size(), 6u);
  EXPECT_EQ(reports[0].bounds, QRectF(-20, -20, 20, 30));
  EXPECT_EQ(reports[1].bounds, QRectF(-20, -20, 30, 20));
  EXPECT_EQ(reports[2].bounds, QRectF(-50, -517, 40, 117));
  EXPECT_EQ(reports[3].command, kEmfText);
  EXPECT_EQ(reports[3].bounds.topLeft(), QPointF(-300, -40));
  EXPECT_EQ(reports[4].bounds, QRectF(-30, -30, 20, 10));
  EXPECT_EQ(reports[5].bounds, QRectF(80, 80, 20, 30));
}

// LINETO lines show by themselves: stroked in their own pen before anything
// else draws and at the end of the file, never inside a path bracket.
TEST(EmfRecords, LinesDrawnByLineToAreReportedInTheirPen) {
  bool ok = false;
  auto reports = Walk(EmfWriter().moveTo(10, 10).lineTo(50, 10).lineTo(50, 40).finish(), &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].command, kEmfStroke);
  EXPECT_EQ(reports[0].shapeKind, kEmfShapePath);
  EXPECT_EQ(reports[0].pathElements, 3u);
  EXPECT_EQ(reports[0].bounds, QRectF(10, 10, 40, 30));

  // An axis, a grid line in another pen, then a bar over them.
  reports = Walk(EmfWriter()
                     .moveTo(0, 100)
                     .lineTo(200, 100)
                     .createPen(1, 0, 1, kRed)
                     .selectObject(1)
                     .moveTo(0, 50)
                     .lineTo(200, 50)
                     .rectangle(20, 40, 40, 100)
                     .finish());
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].bounds, QRectF(0, 100, 200, 0));
  EXPECT_EQ(reports[0].state.penKolor, g_blackKolor);
  EXPECT_EQ(reports[1].bounds, QRectF(0, 50, 200, 0));
  EXPECT_EQ(reports[1].state.penKolor, kRedKolor);
  EXPECT_EQ(reports[2].shapeKind, kEmfShapeRectangle);

  // Inside a bracket the lines wait for the path's own report.
  EmfWriter bracket;
  bracket.record(EmfWriter::kBeginPath).moveTo(10, 10).lineTo(50, 10).lineTo(50, 40);
  EXPECT_TRUE(Walk(bracket.finish()).empty());
  reports = Walk(bracket.record(EmfWriter::kEndPath).record(EmfWriter::kStrokePath).finish());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].pathElements, 3u);
}

// A pen of width 0 draws the thinnest line: it strokes and frames a
// rectangle as a visible pen does; the null pen does neither.
TEST(EmfRecords, PenOfWidthZeroStrokes) {
  const auto reports = Walk(EmfWriter()
                                .createPen(1, 0, 0, kBlue)
                                .selectObject(1)
                                .rectangle(10, 10, 50, 50)
                                .selectObject(0x80000008)
                                .rectangle(10, 10, 50, 50)
                                .finish());
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[0].state.strokes());
  EXPECT_EQ(reports[0].state.penWidth, 0.0);
  EXPECT_EQ(reports[0].bounds, QRectF(10, 10, 40, 40));
  EXPECT_FALSE(reports[1].state.strokes());
  EXPECT_EQ(reports[1].bounds, QRectF(11, 11, 38, 38));
}

// An opaque text of no characters fills its rectangle with the background
// colour; without the opaque option, or with characters, only text shows.
TEST(EmfRecords, OpaqueTextOfNoCharactersFillsItsRectangle) {
  constexpr uint32_t kOpaque = 2;
  const auto reports = Walk(EmfWriter()
                                .createBrush(1, 0, kGreen)
                                .record(EmfWriter::kSetBkColor, EmfBody().u32(kBlue))
                                .selectObject(1)
                                .extTextOutW(0, 0, QString(), kOpaque, QRect(10, 20, 30, 40))
                                .extTextOutW(0, 0, QString(), 0, QRect(10, 20, 30, 40))
                                .saveDC()
                                .record(EmfWriter::kSetBkColor, EmfBody().u32(kRed))
                                .restoreDC(-1)
                                .extTextOutW(0, 0, QString(), kOpaque, QRect(60, 20, 5, 5))
                                .extTextOutW(0, 0, QStringLiteral("A"), kOpaque, QRect(70, 20, 5, 5))
                                .rectangle(0, 0, 10, 10)
                                .finish());
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].command, kEmfFill);
  EXPECT_EQ(reports[0].shapeKind, kEmfShapeRectangle);
  EXPECT_EQ(reports[0].bounds, QRectF(10, 20, 30, 40));
  EXPECT_EQ(reports[0].state.brushKolor, kBlueKolor);
  EXPECT_EQ(reports[1].bounds, QRectF(60, 20, 5, 5));
  EXPECT_EQ(reports[1].state.brushKolor, kBlueKolor);
  EXPECT_EQ(reports[2].command, kEmfText);
  // The brush selected before stays the brush.
  EXPECT_EQ(reports[3].state.brushKolor, kGreenKolor);
}

TEST(EmfRecords, CodePage1252) {
  const uint8_t bytes[] = {'A', 0x80, 0x93, 0x94, 0x81, 0xE9};
  EXPECT_EQ(StringFromCodePage1252(bytes, sizeof bytes), QString::fromUtf8("A\u20AC\u201C\u201D\u0081\u00E9"));
}

TEST(EmfRecords, BitmapsReportTheirDestination) {
  const QByteArray header =
      EmfBody().u32(40).i32(2).i32(1).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).data();
  const QByteArray bits = QByteArray::fromHex("FF00000000FF0000");
  // A bitmap claiming 2^31 pixels reports nothing; a destination without a
  // width takes the bitmap's, a negative height reaches upward; a stretched
  // one keeps the record's size.
  const QByteArray huge =
      EmfBody().u32(40).i32(65536).i32(32768).u16(1).u16(1).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).data();
  const auto reports = Walk(EmfWriter()
                                .stretchDIBits(5, 5, 100, 100, huge, QByteArray(1024, '\0'))
                                .stretchDIBits(5, 5, 0, -3, header, bits)
                                .stretchDIBits(5, 5, 40, 20, header, bits)
                                .finish());
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].command, kEmfImage);
  EXPECT_TRUE(reports[0].hasImage);
  EXPECT_EQ(reports[0].bounds, QRectF(5, 2, 2, 3));
  EXPECT_EQ(reports[1].bounds, QRectF(5, 5, 40, 20));
}

TEST(EmfRecords, GradientFills) {
  auto vertex = [](EmfBody& body, int x, int y, uint16_t r, uint16_t g, uint16_t b) {
    body.i32(x).i32(y).u16(r).u16(g).u16(b).u16(0);
  };
  EmfBody rects;  // mode 0: a horizontal rectangle, and one of no area
  rects.rect(0, 0, 0, 0).u32(3).u32(2).u32(0);
  vertex(rects, 10, 10, 0xFFFF, 0, 0);
  vertex(rects, 50, 30, 0, 0, 0xFFFF);
  vertex(rects, 50, 60, 0, 0, 0xFFFF);
  rects.u32(0).u32(1).u32(1).u32(2);
  EmfBody triangles;  // mode 2: colours that differ, then an index past the vertices
  triangles.rect(0, 0, 0, 0).u32(3).u32(2).u32(2);
  vertex(triangles, 0, 0, 0xFFFF, 0, 0);
  vertex(triangles, 40, 0, 0, 0xFFFF, 0);
  vertex(triangles, 0, 40, 0, 0, 0xFFFF);
  triangles.u32(0).u32(1).u32(2).u32(0).u32(1).u32(3);
  const auto reports = Walk(EmfWriter()
                                .record(EmfWriter::kGradientFill, rects)
                                .record(EmfWriter::kGradientFill, triangles)
                                .rectangle(0, 0, 10, 10)
                                .finish());
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].command, kEmfFill);
  EXPECT_EQ(reports[0].shapeKind, kEmfShapeRectangle);
  EXPECT_EQ(reports[0].bounds, QRectF(10, 10, 40, 20));
  ASSERT_TRUE(reports[0].state.brushGradient.has_value());
  EXPECT_EQ(reports[0].state.brushGradient->linearAngle(), 270 * 12700);
  EXPECT_EQ(reports[0].state.brushGradient->stops().front().kolor, MakeKolor(255, 0, 0));
  EXPECT_EQ(reports[0].state.brushGradient->stops().back().kolor, MakeKolor(0, 0, 255));
  EXPECT_EQ(reports[1].command, kEmfStroke);  // the rectangle of no area: a line
  EXPECT_EQ(reports[1].shapeKind, kEmfShapePath);
  EXPECT_EQ(reports[1].state.penKolor, MakeKolor(0, 0, 255));
  EXPECT_EQ(reports[2].command, kEmfFill);
  EXPECT_EQ(reports[2].shapeKind, kEmfShapePath);
  ASSERT_TRUE(reports[2].state.brushGradient.has_value());
  EXPECT_TRUE(reports[2].state.brushGradient->isRadial());
  // The state is restored after the record.
  EXPECT_FALSE(reports[3].state.brushGradient.has_value());
  EXPECT_EQ(reports[3].state.penKolor, g_blackKolor);
}

TEST(EmfRecords, FilledPathIsNotDrawnAgainByLaterLines) {
  const auto reports = Walk(EmfWriter()
                                .record(EmfWriter::kBeginPath)
                                .poly(EmfWriter::kPolygon, kTriangle)
                                .record(EmfWriter::kEndPath)
                                .record(EmfWriter::kFillPath)
                                .moveTo(80, 80)
                                .lineTo(90, 90)
                                .poly(6 /* POLYLINETO */, {{95, 80}})
                                .extTextOutW(10, 10, QString())  // no characters: nothing
                                .finish());
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].command, kEmfFill);
  EXPECT_EQ(reports[1].command, kEmfStroke);
  EXPECT_EQ(reports[1].pathElements, 3u);  // the move, the line and the line to
  EXPECT_EQ(reports[1].bounds, QRectF(80, 80, 15, 10));
}

namespace {

EmfBody Pair(int x, int y) {
  return EmfBody().i32(x).i32(y);
}

EmfBody Scale(int xNum, int xDenom, int yNum, int yDenom) {
  return EmfBody().i32(xNum).i32(xDenom).i32(yNum).i32(yDenom);
}

}  // namespace

// Logical coordinates go through the world transform, then the mapping from
// page to device; both corners of a rectangle are mapped and normalised, so
// that a mapping where y grows upward keeps each box in place. The writer's
// device has 1024 x 768 pixels over 320 x 240 mm: 3.2 pixels a millimetre.
TEST(EmfRecords, MappingModesPlaceShapesOnTheDevice) {
  const struct {
    const char* name;
    std::function<void(EmfWriter&)> setUp;
    QRect rectangle;
    QRectF expected;
  } cases[] = {
      {"text", [](EmfWriter&) {}, QRect(QPoint(10, 20), QPoint(30, 40)), QRectF(10, 20, 20, 20)},
      {"low metric", [](EmfWriter& w) { w.record(EmfWriter::kSetMapMode, EmfBody().u32(2)); },
       QRect(QPoint(0, 0), QPoint(1000, -500)), QRectF(0, 0, 320, 160)},
      {"high metric", [](EmfWriter& w) { w.record(EmfWriter::kSetMapMode, EmfBody().u32(3)); },
       QRect(QPoint(0, -5000), QPoint(10000, 0)), QRectF(0, 0, 320, 160)},
      {"low English", [](EmfWriter& w) { w.record(EmfWriter::kSetMapMode, EmfBody().u32(4)); },
       QRect(QPoint(0, 0), QPoint(100, -100)), QRectF(0, 0, 81.28, 81.28)},
      {"twips", [](EmfWriter& w) { w.record(EmfWriter::kSetMapMode, EmfBody().u32(6)); },
       QRect(QPoint(0, 0), QPoint(1440, -720)), QRectF(0, 0, 81.28, 40.64)},
      {"fixed modes ignore extents",
       [](EmfWriter& w) {
         w.record(EmfWriter::kSetMapMode, EmfBody().u32(2)).record(EmfWriter::kSetWindowExtEx, Pair(1, 1));
       },
       QRect(QPoint(0, 0), QPoint(1000, -500)), QRectF(0, 0, 320, 160)},
      {"anisotropic, y up",
       [](EmfWriter& w) {
         w.record(EmfWriter::kSetMapMode, EmfBody().u32(8))
             .record(EmfWriter::kSetWindowExtEx, Pair(200, -100))
             .record(EmfWriter::kSetViewportExtEx, Pair(100, 100));
       },
       QRect(QPoint(0, 0), QPoint(200, -100)), QRectF(0, 0, 100, 100)},
      {"isotropic takes the smaller scale",
       [](EmfWriter& w) {
         w.record(EmfWriter::kSetMapMode, EmfBody().u32(7))
             .record(EmfWriter::kSetWindowExtEx, Pair(100, 100))
             .record(EmfWriter::kSetViewportExtEx, Pair(200, -400));
       },
       QRect(QPoint(0, 0), QPoint(10, 10)), QRectF(0, -20, 20, 20)},
      {"origins",
       [](EmfWriter& w) {
         w.record(EmfWriter::kSetWindowOrgEx, Pair(50, 50)).record(EmfWriter::kSetViewportOrgEx, Pair(10, 10));
       },
       QRect(QPoint(50, 50), QPoint(60, 60)), QRectF(10, 10, 10, 10)},
      {"scaled extents",
       [](EmfWriter& w) {
         w.record(EmfWriter::kSetMapMode, EmfBody().u32(8))
             .record(EmfWriter::kScaleViewportExtEx, Scale(3, 1, 4, 2))
             .record(EmfWriter::kScaleWindowExtEx, Scale(1, 0, 1, 1));  // a zero denominator: ignored
       },
       QRect(QPoint(0, 0), QPoint(10, 10)), QRectF(0, 0, 30, 20)},
      {"zero and huge extents are refused",
       [](EmfWriter& w) {
         w.record(EmfWriter::kSetMapMode, EmfBody().u32(8))
             .record(EmfWriter::kSetWindowExtEx, Pair(0, 5))
             .record(EmfWriter::kScaleViewportExtEx, Scale(0x7FFFFFFF, 1, 1, 1))
             .record(EmfWriter::kScaleViewportExtEx, Scale(0x7FFFFFFF, 1, 1, 1));
       },
       QRect(QPoint(0, 0), QPoint(1, 1)), QRectF(0, 0, 0x7FFFFFFF, 1)},
      {"world transform first",
       [](EmfWriter& w) {
         w.setWorldTransform(2, 0, 0, 2, 5, 0)
             .record(EmfWriter::kSetMapMode, EmfBody().u32(8))
             .record(EmfWriter::kSetWindowExtEx, Pair(1, -1));
       },
       QRect(QPoint(0, 0), QPoint(10, 10)), QRectF(5, -20, 20, 20)},
  };
  for (const auto& c : cases) {
    EmfWriter writer;
    c.setUp(writer);
    const QRect r = c.rectangle;
    const auto reports = Walk(writer.rectangle(r.left(), r.top(), r.right(), r.bottom()).finish());
    ASSERT_EQ(reports.size(), 1u) << c.name;
    EXPECT_NEAR(reports[0].bounds.x(), c.expected.x(), 1e-6) << c.name;
    EXPECT_NEAR(reports[0].bounds.y(), c.expected.y(), 1e-6) << c.name;
    EXPECT_NEAR(reports[0].bounds.width(), c.expected.width(), 1e-6) << c.name;
    EXPECT_NEAR(reports[0].bounds.height(), c.expected.height(), 1e-6) << c.name;
  }
}

// Thousands of mapping records, each growing the viewport threefold or
// setting a window of 1 against a viewport of 2^31 - 1, keep every box
// finite: extents beyond 32 bits are refused.
TEST(EmfRecords, ThousandsOfMappingRecordsStayFinite) {
  EmfWriter writer;
  writer.record(EmfWriter::kSetMapMode, EmfBody().u32(7));
  for (int i = 0; i < 2000; ++i) {
    writer.record(EmfWriter::kScaleViewportExtEx, Scale(3, 1, 3, 1));
    writer.record(EmfWriter::kSetWindowExtEx, Pair(1, i % 2 ? 1 : -1));
  }
  writer.record(EmfWriter::kSetViewportExtEx, Pair(0x7FFFFFFF, 0x7FFFFFFF));
  const auto reports = Walk(writer.rectangle(0, 0, 1000, 1000).finish());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(std::isfinite(reports[0].bounds.width()) && std::isfinite(reports[0].bounds.height()));
  EXPECT_NEAR(reports[0].bounds.width(), 1000.0 * 0x7FFFFFFF, 1e6);
}

// A file that changes its mapping keeps each part where it belongs, and
// SAVEDC and RESTOREDC save and restore the mapping; pens of logical width,
// font heights and corner sizes take the mapping's scale, a cosmetic pen
// stays one device pixel.
TEST(EmfRecords, MappingScalesSizesAndIsSavedWithTheState) {
  constexpr uint32_t kGeometric = 0x10000;
  auto extPen = [](uint32_t handle, uint32_t style, uint32_t width) {
    return EmfBody().u32(handle).u32(0).u32(0).u32(0).u32(0).u32(style).u32(width).u32(0).u32(0).u32(0).u32(0).u32(0);
  };
  const auto reports = Walk(EmfWriter()
                                .record(EmfWriter::kSetMapMode, EmfBody().u32(8))
                                .record(EmfWriter::kSetViewportExtEx, Pair(2, 2))
                                .saveDC()
                                .record(EmfWriter::kSetViewportExtEx, Pair(4, -4))
                                .rectangle(0, 0, 10, 10)
                                .restoreDC(-1)
                                .createPen(1, 0, 3, kBlue)
                                .selectObject(1)
                                .rectangle(0, 0, 10, 10)
                                .record(EmfWriter::kExtCreatePen, extPen(2, kGeometric, 10))
                                .selectObject(2)
                                .rectangle(0, 0, 10, 10)
                                .record(EmfWriter::kExtCreatePen, extPen(3, 0, 1))
                                .selectObject(3)
                                .rectangle(0, 0, 10, 10)
                                .createFont(4, -16, QStringLiteral("Helvetica"))
                                .selectObject(4)
                                .extTextOutW(10, 10, QStringLiteral("Hi"))
                                .finish());
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[0].bounds, QRectF(0, -40, 40, 40));
  EXPECT_EQ(reports[1].bounds, QRectF(0, 0, 20, 20));
  EXPECT_EQ(reports[1].state.penWidth, 6.0);
  EXPECT_EQ(reports[2].state.penWidth, 20.0);
  EXPECT_EQ(reports[3].state.penWidth, 1.0);
  ASSERT_TRUE(reports[4].state.font.has_value());
  EXPECT_DOUBLE_EQ(reports[4].state.font->pointSizeF(), 32);  // the em of 16 scaled by 2
  EXPECT_EQ(reports[4].bounds.topLeft(), QPointF(20, 20));
}

// A mask pair (SRCPAINT with the mask, SRCAND with the picture on white,
// over one destination, in either order) draws one bitmap whose opacity is
// the mask's grey; other raster operations are skipped, never copied.
TEST(EmfRecords, MaskPairsDrawOneTranslucentBitmap) {
  constexpr uint32_t kSrcCopy = 0xCC0020, kSrcPaint = 0xEE0086, kSrcAnd = 0x8800C6, kSrcInvert = 0x660046;
  // 2 x 1 pixels of 24 bits, bottom-up rows padded to 4 bytes.
  const QByteArray header =
      EmfBody().u32(40).i32(2).i32(1).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).data();
  const QByteArray wideHeader =
      EmfBody().u32(40).i32(4).i32(1).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).data();
  // The mask: opaque on the left, clear on the right. The colour: blue
  // (BGR bytes) on the left, white on the right.
  const QByteArray mask = QByteArray::fromHex(
      "FFFFFF000000"
      "0000");
  const QByteArray wideMask = QByteArray::fromHex("FFFFFFFFFFFF000000000000");
  const QByteArray colour = QByteArray::fromHex(
      "FF0000FFFFFF"
      "0000");
  const struct {
    const char* name;
    std::function<void(EmfWriter&)> draw;
    int images;
  } cases[] = {
      {"mask first",
       [&](EmfWriter& w) {
         w.stretchDIBits(0, 0, 20, 10, header, mask, kSrcPaint).stretchDIBits(0, 0, 20, 10, header, colour, kSrcAnd);
       },
       1},
      {"colour first",
       [&](EmfWriter& w) {
         w.stretchDIBits(0, 0, 20, 10, header, colour, kSrcAnd).stretchDIBits(0, 0, 20, 10, header, mask, kSrcPaint);
       },
       1},
      {"mask of another size",
       [&](EmfWriter& w) {
         w.stretchDIBits(0, 0, 20, 10, wideHeader, wideMask, kSrcPaint)
             .stretchDIBits(0, 0, 20, 10, header, colour, kSrcAnd);
       },
       1},
      {"lone halves",
       [&](EmfWriter& w) {
         w.stretchDIBits(0, 0, 20, 10, header, mask, kSrcPaint).stretchDIBits(50, 0, 20, 10, header, colour, kSrcAnd);
       },
       0},
      {"other operation", [&](EmfWriter& w) { w.stretchDIBits(0, 0, 20, 10, header, colour, kSrcInvert); }, 0},
      {"copy", [&](EmfWriter& w) { w.stretchDIBits(0, 0, 20, 10, header, colour, kSrcCopy); }, 1},
  };
  for (const auto& c : cases) {
    EmfWriter writer;
    c.draw(writer);
    const DrawnImages drawn = ImagesDrawn(writer.finish(), QSize(2, 1));
    const std::vector<QImage>& images = drawn.images;
    for (const QRectF& bounds : drawn.bounds) EXPECT_EQ(bounds, QRectF(0, 0, 20, 10)) << c.name;
    ASSERT_EQ(int(images.size()), c.images) << c.name;
    if (c.images == 0 || QLatin1String(c.name) == QLatin1String("copy")) continue;
    const QImage image = images[0].convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.pixel(0, 0), qRgba(0, 0, 255, 255)) << c.name;
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 0) << c.name;
  }
}

// The polygons of a POLYPOLYGON are the figures of one path, reported once
// and filled by the fill mode, which starts as ALTERNATE (even-odd).
TEST(EmfRecords, PolyPolygonIsOnePathOfFigures) {
  const QList<QList<QPoint>> ring = {{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, {{10, 10}, {30, 10}, {30, 30}, {10, 30}}};
  const auto reports = Walk(
      EmfWriter().polyPolygon(ring).record(EmfWriter::kSetPolyFillMode, EmfBody().u32(2)).polyPolygon(ring).finish());
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].command, kEmfFillAndStroke);
  EXPECT_EQ(reports[0].shapeKind, kEmfShapePath);
  EXPECT_EQ(reports[0].pathElements, 10u);  // two moves, six lines, two closes
  EXPECT_EQ(reports[0].bounds, QRectF(0, 0, 40, 40));
  EXPECT_TRUE(reports[0].state.evenOdd);
  EXPECT_FALSE(reports[1].state.evenOdd);
}

// A font's escapement turns its text about the reference point.
TEST(EmfRecords, EscapementTurnsText) {
  const QString text = QStringLiteral("Axis");
  const struct {
    int escapement;
    double angle;
  } cases[] = {{0, 0}, {900, 90}, {2700, 270}, {-450, -45}, {3600 + 300, 30}};
  for (const auto& c : cases) {
    const auto reports = Walk(EmfWriter()
                                  .createFont(1, -16, QStringLiteral("Helvetica"), 400, false, 0, c.escapement)
                                  .selectObject(1)
                                  .extTextOutW(100, 100, text)
                                  .finish());
    ASSERT_EQ(reports.size(), 1u) << c.escapement;
    EXPECT_DOUBLE_EQ(reports[0].state.textAngle, c.angle) << c.escapement;
    if (c.escapement != 900) continue;
    // Hanging from its reference point, turned a quarter counterclockwise:
    // the box's centre lies above and right of the point.
    const QSizeF size = reports[0].bounds.size();
    EXPECT_NEAR(reports[0].bounds.center().x(), 100 + size.height() / 2, 1e-9);
    EXPECT_NEAR(reports[0].bounds.center().y(), 100 - size.width() / 2, 1e-9);
  }
}

// Text in the symbol character set whose font is not installed is reported
// as the characters of the font's glyphs, whether the file gives the codes
// alone or in the private-use page; codes the table does not know, fonts of
// no known table and other character sets stay as they are.
TEST(EmfRecords, SymbolFontTextBecomesTheCharactersOfItsGlyphs) {
  constexpr uint8_t kSymbolCharSet = 2;
  const struct {
    const char* face;
    uint8_t charSet;
    QString codes;
    QString shown;
  } cases[] = {
      {"Wingdings", kSymbolCharSet, QStringLiteral("\u00FC\u00FB\u006C\u00A7\u00D8"),
       QStringLiteral("\u2713\u2717\u25CF\u25AA\u27A2")},
      {"Wingdings", kSymbolCharSet, QStringLiteral("\uF0FC\uF06E\uF081"), QStringLiteral("\u2713\u25A0\u2460")},
      {"Wingdings 2", kSymbolCharSet, QStringLiteral("PO\u00A3R"), QStringLiteral("\u2713\u2717\u2610\u2611")},
      // Circled numbers, white and black; bullets, squares, diamonds and
      // stars; pointing hands, also in the private-use page.
      {"Wingdings 2", kSymbolCharSet, QStringLiteral("js~u"), QStringLiteral("\u2460\u2469\u277F\u2776")},
      {"Wingdings 2", kSymbolCharSet, QStringLiteral("\u0096\u0098\u00A2\u00A4\u00AE\u00AF\u00EA\u00EB"),
       QStringLiteral("\u2022\u25CF\u25A0\u25A1\u25C6\u25C7\u2605\u2736")},
      {"Wingdings 2", kSymbolCharSet, QStringLiteral("BC\uF046\uF049"), QStringLiteral("\u261C\u261E\u261D\u261F")},
      {"Wingdings 3", kSymbolCharSet, QStringLiteral("pu"), QStringLiteral("\u25B2\u25BA")},
      {"Symbol", kSymbolCharSet, QStringLiteral("a=b+2\u00B4p"), QStringLiteral("\u03B1=\u03B2+2\u00D7\u03C0")},
      {"Symbol", kSymbolCharSet, QStringLiteral("\uF061\uF031\uF0A3"), QStringLiteral("\u03B11\u2264")},
      // Not in the table: kept.
      {"Wingdings", kSymbolCharSet, QStringLiteral("\u0024"), QStringLiteral("\u0024")},
      {"Webdings", kSymbolCharSet, QStringLiteral("abc"), QStringLiteral("abc")},
      {"Wingdings", 0, QStringLiteral("abc"), QStringLiteral("abc")},
      {"DejaVu Sans", kSymbolCharSet, QStringLiteral("abc"), QStringLiteral("abc")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face + std::string(" ") + c.codes.toStdString());
    const auto reports = Walk(EmfWriter()
                                  .createFont(1, -16, QString::fromLatin1(c.face), 400, false, c.charSet)
                                  .selectObject(1)
                                  .extTextOutW(10, 10, c.codes)
                                  .createFont(2, -16, QStringLiteral("DejaVu Sans"))
                                  .selectObject(2)
                                  .extTextOutW(10, 40, c.codes)
                                  .finish());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].text, c.shown);
    // Measured as shown.
    EXPECT_DOUBLE_EQ(reports[0].bounds.width(), SizeOfTextInFont(c.shown, *reports[0].state.font).width());
    // Another font selected: as it stands.
    EXPECT_EQ(reports[1].text, c.codes);
  }
}

// Wingdings 2 shows in the characters its fallback face draws: none of them
// is an empty box.
TEST(EmfRecords, Wingdings2ShowsWhatTheFallbackFaceDraws) {
  if (!FontExists(QStringLiteral("DejaVu Sans"))) GTEST_SKIP() << "DejaVu Sans is not installed";
  const QRawFont face = QRawFont::fromFont(FontWithName(QStringLiteral("DejaVu Sans"), 12));
  ASSERT_TRUE(face.isValid());
  for (char16_t code = 0x21; code <= 0xFF; ++code) {
    const QString shown = TextFromSymbolTable(QString(QChar(code)), EmfSymbolTable::kWingdings2);
    if (shown != QString(QChar(code))) EXPECT_TRUE(face.supportsCharacter(shown[0])) << std::hex << int(code);
  }
}

// A background erase far larger than the picture is clipped to the header's
// bounds and does not count in the drawn extent.
TEST(EmfRecords, BackgroundEraseStaysOutOfTheExtent) {
  constexpr uint32_t kOpaque = 2;
  const QByteArray data = EmfWriter()
                              .extTextOutW(0, 0, QString(), kOpaque, QRect(-5000, -5000, 20000, 20000))
                              .rectangle(20, 30, 60, 50)
                              .finish();
  const auto reports = Walk(data);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[0].state.erase);
  EXPECT_EQ(reports[0].bounds, QRectF(0, 0, 101, 101));
  EXPECT_FALSE(reports[1].state.erase);
  EXPECT_EQ(EmfDrawnExtent(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())),
            QRectF(20, 30, 40, 20));
  // Only an erase: it is the extent.
  const QByteArray erase = EmfWriter().extTextOutW(0, 0, QString(), kOpaque, QRect(10, 10, 20, 20)).finish();
  EXPECT_EQ(EmfDrawnExtent(reinterpret_cast<const uint8_t*>(erase.constData()), size_t(erase.size())),
            QRectF(10, 10, 20, 20));
}

namespace {

constexpr uint32_t kOffsetClipRgn = 26, kExcludeClipRect = 29, kIntersectClipRect = 30, kSelectClipPath = 67,
                   kExtSelectClipRgn = 75;

// EXTSELECTCLIPRGN of rectangles in device units; `claimed` is the count the
// region's header gives (the rectangles' number by default).
EmfBody Region(uint32_t mode, const QList<QRect>& rects, int claimed = -1) {
  EmfBody body;
  body.u32(32 + 16 * uint32_t(rects.size())).u32(mode);
  body.u32(32).u32(1).u32(claimed < 0 ? uint32_t(rects.size()) : uint32_t(claimed)).u32(16 * uint32_t(rects.size()));
  body.rect(0, 0, 0, 0);
  for (const QRect& r : rects) body.rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  return body;
}

}  // namespace

// The clipping records keep a clip in the state, in device units: shapes
// wholly outside it are not reported, the others carry it; SAVEDC and
// RESTOREDC save and restore it, and a copy of no region ends it.
TEST(EmfRecords, ClipRecordsKeepAClipInTheState) {
  const struct {
    const char* name;
    std::function<void(EmfWriter&)> clip;
    std::optional<QRectF> bounds;  // of the clip the rectangle carries; none: no clip
    bool reported;                 // the rectangle at (10, 10, 30, 30)
  } cases[] = {
      {"intersect", [](EmfWriter& w) { w.record(kIntersectClipRect, EmfBody().rect(0, 0, 20, 20)); },
       QRectF(0, 0, 20, 20), true},
      {"intersect twice",
       [](EmfWriter& w) {
         w.record(kIntersectClipRect, EmfBody().rect(0, 0, 20, 20))
             .record(kIntersectClipRect, EmfBody().rect(5, 5, 40, 40));
       },
       QRectF(5, 5, 15, 15), true},
      {"outside", [](EmfWriter& w) { w.record(kIntersectClipRect, EmfBody().rect(50, 50, 60, 60)); }, std::nullopt,
       false},
      {"mapped by the transform",
       [](EmfWriter& w) {
         w.setWorldTransform(2, 0, 0, 2, 0, 0).record(kIntersectClipRect, EmfBody().rect(0, 0, 10, 10));
         w.setWorldTransform(1, 0, 0, 1, 0, 0);
       },
       QRectF(0, 0, 20, 20), true},
      {"offset",
       [](EmfWriter& w) {
         w.record(kIntersectClipRect, EmfBody().rect(0, 0, 20, 20)).record(kOffsetClipRgn, EmfBody().i32(5).i32(7));
       },
       QRectF(5, 7, 20, 20), true},
      {"exclude covering", [](EmfWriter& w) { w.record(kExcludeClipRect, EmfBody().rect(0, 0, 100, 100)); },
       std::nullopt, false},
      {"exclude a corner",
       [](EmfWriter& w) {
         w.record(kIntersectClipRect, EmfBody().rect(0, 0, 40, 40))
             .record(kExcludeClipRect, EmfBody().rect(0, 0, 20, 20));
       },
       QRectF(0, 0, 40, 40), true},
      {"region copy", [](EmfWriter& w) { w.record(kExtSelectClipRgn, Region(5, {QRect(0, 0, 15, 15)})); },
       QRectF(0, 0, 15, 15), true},
      {"region of two",
       [](EmfWriter& w) {
         w.record(kExtSelectClipRgn, Region(5, {QRect(0, 0, 15, 15), QRect(20, 20, 10, 10)}));
       },
       QRectF(0, 0, 30, 30), true},
      {"copy of no region",
       [](EmfWriter& w) {
         w.record(kIntersectClipRect, EmfBody().rect(0, 0, 20, 20)).record(kExtSelectClipRgn, EmfBody().u32(0).u32(5));
       },
       std::nullopt, true},
      {"restored",
       [](EmfWriter& w) { w.saveDC().record(kIntersectClipRect, EmfBody().rect(50, 50, 60, 60)).restoreDC(-1); },
       std::nullopt, true},
      {"saved", [](EmfWriter& w) { w.record(kIntersectClipRect, EmfBody().rect(0, 0, 20, 20)).saveDC().restoreDC(-1); },
       QRectF(0, 0, 20, 20), true},
      {"path",
       [](EmfWriter& w) {
         w.record(EmfWriter::kBeginPath)
             .poly(EmfWriter::kPolygon, {{0, 0}, {20, 0}, {20, 20}})
             .record(EmfWriter::kEndPath)
             .record(kSelectClipPath, EmfBody().u32(5));
       },
       QRectF(0, 0, 20, 20), true},
      {"region claiming more than it holds",
       [](EmfWriter& w) { w.record(kExtSelectClipRgn, Region(5, {QRect(0, 0, 15, 15)}, 1000000)); },
       QRectF(0, 0, 15, 15), true},
  };
  for (const auto& c : cases) {
    EmfWriter writer;
    c.clip(writer);
    const auto reports = Walk(writer.rectangle(10, 10, 30, 30).finish());
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u) << c.name;
    if (!c.reported) continue;
    EXPECT_EQ(reports[0].state.clip.has_value(), c.bounds.has_value()) << c.name;
    if (c.bounds && reports[0].state.clip) EXPECT_EQ(reports[0].state.clip->bounds, *c.bounds) << c.name;
  }
}

// Thousands of clip records, regions of very many rectangles and deep saves
// stay bounded: a region of more than the limit's rectangles stands as its
// bounding box.
TEST(EmfRecords, ManyClipRecordsStayBounded) {
  EmfWriter writer;
  QList<QRect> many;
  for (int i = 0; i < 1000; ++i) many.append(QRect(2 * i, (i % 2) * 3, 1, 1));
  writer.record(kExtSelectClipRgn, Region(5, many));
  for (int i = 0; i < 3000; ++i) {
    writer.saveDC().record(kExcludeClipRect, EmfBody().rect(i % 50, i % 40, i % 50 + 1, i % 40 + 1));
    writer.record(kExtSelectClipRgn, Region(2, {QRect(i % 70, 0, 1, 1)}));
  }
  const auto reports = Walk(writer.rectangle(0, 0, 2000, 10).finish());
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_TRUE(reports[0].state.clip.has_value());
  EXPECT_LE(reports[0].state.clip->area.elementCount(), kEmfMaxClipElements);
  EXPECT_EQ(reports[0].state.clip->bounds.left(), 0);
  EXPECT_GE(reports[0].state.clip->bounds.right(), 1999);
}

// In a mask pair the colour bitmap is taken as it stands and the mask's
// grey gives its opacity: a half-grey mask over a pink pixel draws that pink
// half opaque, not a colour worked back off white.
TEST(EmfRecords, MaskPairKeepsTheColourAsItStands) {
  constexpr uint32_t kSrcPaint = 0xEE0086, kSrcAnd = 0x8800C6;
  const QByteArray header =
      EmfBody().u32(40).i32(1).i32(1).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).data();
  const struct {
    const char* maskBgr;
    const char* colourBgr;
    QRgb drawn;
  } cases[] = {
      {"808080", "8080FF", qRgba(255, 128, 128, 128)},
      {"FFFFFF", "204060", qRgba(0x60, 0x40, 0x20, 255)},
      {"404040", "FFFFFF", qRgba(255, 255, 255, 64)},
  };
  for (const auto& c : cases) {
    const QByteArray data =
        EmfWriter()
            .stretchDIBits(0, 0, 10, 10, header, QByteArray::fromHex(c.maskBgr) + QByteArray(1, '\0'), kSrcPaint)
            .stretchDIBits(0, 0, 10, 10, header, QByteArray::fromHex(c.colourBgr) + QByteArray(1, '\0'), kSrcAnd)
            .finish();
    const std::vector<QImage> images = ImagesDrawn(data, QSize(1, 1)).images;
    ASSERT_EQ(images.size(), 1u) << c.maskBgr;
    const QRgb pixel = images[0].convertToFormat(QImage::Format_ARGB32).pixel(0, 0);
    EXPECT_NEAR(qAlpha(pixel), qAlpha(c.drawn), 1) << c.maskBgr;
    EXPECT_NEAR(qRed(pixel), qRed(c.drawn), 2) << c.maskBgr;
    EXPECT_NEAR(qGreen(pixel), qGreen(c.drawn), 2) << c.maskBgr;
    EXPECT_NEAR(qBlue(pixel), qBlue(c.drawn), 2) << c.maskBgr;
  }
}

// Under a transform that turns or shears, rectangles, ellipses and round
// rectangles come as their outlines mapped point by point (paths); under
// one that only scales they keep their kinds.
TEST(EmfRecords, TurnedShapesComeAsOutlines) {
  constexpr uint32_t kRoundRect = 44;
  const struct {
    const char* name;
    float m12, m21;
    int rectangleKind, ellipseKind, roundKind;
  } cases[] = {
      {"upright", 0, 0, kEmfShapeRectangle, kEmfShapeEllipse, kEmfShapeRoundRect},
      {"turned", 1, -1, kEmfShapePath, kEmfShapePath, kEmfShapePath},
      {"sheared", 0, 0.5f, kEmfShapePath, kEmfShapePath, kEmfShapePath},
  };
  for (const auto& c : cases) {
    const auto reports = Walk(EmfWriter()
                                  .setWorldTransform(c.m12 == 0 ? 1 : 0, c.m12, c.m21, c.m12 == 0 ? 1 : 0, 100, 0)
                                  .rectangle(0, 0, 40, 20)
                                  .ellipse(0, 0, 40, 20)
                                  .record(kRoundRect, EmfBody().rect(0, 0, 40, 20).i32(8).i32(8))
                                  .finish());
    ASSERT_EQ(reports.size(), 3u) << c.name;
    EXPECT_EQ(reports[0].shapeKind, c.rectangleKind) << c.name;
    EXPECT_EQ(reports[1].shapeKind, c.ellipseKind) << c.name;
    EXPECT_EQ(reports[2].shapeKind, c.roundKind) << c.name;
    for (const Report& report : reports) EXPECT_EQ(report.command, kEmfFillAndStroke) << c.name;
    if (QLatin1String(c.name) != QLatin1String("turned")) continue;
    // (x, y) goes to (100 - y, x): the rectangle's corners to (80..100, 0..40).
    EXPECT_EQ(reports[0].bounds, QRectF(80, 0, 20, 40));
    EXPECT_EQ(reports[0].pathElements, 6u);  // a move, four lines, a close
    EXPECT_NEAR(reports[1].bounds.width(), 20, 1e-6);
    EXPECT_NEAR(reports[1].bounds.height(), 40, 1e-6);
  }
}

// An arc of no radius draws the line to its centre; a bitmap whose
// destination reaches left or up on the device is mirrored.
TEST(EmfRecords, ArcOfNoRadiusAndMirroredBitmaps) {
  constexpr uint32_t kAngleArc = 41;
  const auto arcs =
      Walk(EmfWriter().moveTo(10, 10).record(kAngleArc, EmfBody().i32(50).i32(60).u32(0).f32(0).f32(90)).finish());
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_EQ(arcs[0].command, kEmfStroke);
  EXPECT_EQ(arcs[0].bounds, QRectF(10, 10, 40, 50));

  // 2 x 1 pixels: blue, then red.
  const QByteArray header =
      EmfBody().u32(40).i32(2).i32(1).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).data();
  const QByteArray bits = QByteArray::fromHex("FF00000000FF0000");
  const struct {
    int width;
    float m11;  // of the world transform
    QRgb left;  // the drawn image's left pixel
  } cases[] = {
      {20, 1, qRgb(0, 0, 255)}, {-20, 1, qRgb(255, 0, 0)}, {20, -1, qRgb(255, 0, 0)}, {-20, -1, qRgb(0, 0, 255)}};
  for (const auto& c : cases) {
    const QByteArray data =
        EmfWriter().setWorldTransform(c.m11, 0, 0, 1, 100, 0).stretchDIBits(30, 0, c.width, 10, header, bits).finish();
    const std::vector<QImage> images = ImagesDrawn(data, QSize(2, 1)).images;
    ASSERT_EQ(images.size(), 1u) << c.width << " " << c.m11;
    EXPECT_EQ(QColor(images[0].pixel(0, 0)), QColor(c.left)) << c.width << " " << c.m11;
  }
}

// A font's escapement is an angle of the logical space: under a mapping
// or a transform that mirrors the page (y growing upward), the text turns
// the other way on the device; mirrored twice, it turns as given.
TEST(EmfRecords, EscapementUnderAMirroringMapping) {
  const struct {
    const char* name;
    int windowHeight;  // of an anisotropic window against a viewport 100 high
    float m22;         // of the world transform
    double angle;
  } cases[] = {
      {"plain", 100, 1, 90}, {"y up", -100, 1, -90}, {"flipped transform", 100, -1, -90}, {"both", -100, -1, 90}};
  for (const auto& c : cases) {
    const auto reports = Walk(EmfWriter()
                                  .record(EmfWriter::kSetMapMode, EmfBody().u32(8))
                                  .record(EmfWriter::kSetWindowExtEx, EmfBody().i32(100).i32(c.windowHeight))
                                  .record(EmfWriter::kSetViewportExtEx, EmfBody().i32(100).i32(100))
                                  .setWorldTransform(1, 0, 0, c.m22, 0, 0)
                                  .createFont(1, -16, QStringLiteral("Helvetica"), 400, false, 0, 900)
                                  .selectObject(1)
                                  .extTextOutW(10, 10, QStringLiteral("Axis"))
                                  .finish());
    ASSERT_EQ(reports.size(), 1u) << c.name;
    EXPECT_DOUBLE_EQ(reports[0].state.textAngle, c.angle) << c.name;
  }
}

// A blit without a bitmap whose operation paints the destination fills it
// with the brush (PATCOPY), black (BLACKNESS) or white (WHITENESS); one that
// leaves the destination or needs a bitmap draws nothing.
TEST(EmfRecords, BlitsWithoutABitmapPaintTheirDestination) {
  constexpr uint32_t kBitBlt = 76;
  const struct {
    uint32_t rop;
    std::optional<Kolor> fill;
  } cases[] = {{0xF00021, kGreenKolor},
               {0x000042, g_blackKolor},
               {0xFF0062, g_whiteKolor},
               {0xAA0029, std::nullopt},
               {0xCC0020, std::nullopt}};
  for (const auto& c : cases) {
    EmfBody body;
    body.rect(0, 0, 0, 0).i32(10).i32(20).i32(30).i32(5).u32(c.rop).i32(0).i32(0);
    for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) body.f32(v);
    body.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    const auto reports = Walk(EmfWriter().createBrush(1, 0, kGreen).selectObject(1).record(kBitBlt, body).finish());
    ASSERT_EQ(reports.size(), c.fill ? 1u : 0u) << std::hex << c.rop;
    if (!c.fill) continue;
    EXPECT_EQ(reports[0].command, kEmfFill);
    EXPECT_EQ(reports[0].bounds, QRectF(10, 20, 30, 5));
    EXPECT_EQ(reports[0].state.brushKolor, *c.fill);
  }
}

// ARC strokes the part of its box's ellipse from the radial through its
// first point counterclockwise to the radial through its second; CHORD
// closes it by its chord and PIE through the centre, both filled and
// stroked; ARCTO joins it to where the pen stands and moves the pen to the
// arc's end.
TEST(EmfRecords, ArcsChordsAndPies) {
  constexpr uint32_t kArc = 45, kChord = 46, kPie = 47, kArcTo = 55;
  const struct {
    uint32_t type;
    int command;
    QRectF bounds;
  } cases[] = {{kArc, kEmfStroke, QRectF(0, 0, 100, 50)},
               {kChord, kEmfFillAndStroke, QRectF(0, 0, 100, 50)},
               {kPie, kEmfFillAndStroke, QRectF(0, 0, 100, 50)},
               {kArcTo, kEmfStroke, QRectF(0, 0, 100, 100)}};
  for (const auto& c : cases) {
    // The upper half: from the right (100, 50) to the left (0, 50).
    const auto reports = Walk(EmfWriter()
                                  .moveTo(100, 100)
                                  .record(c.type, EmfBody().rect(0, 0, 100, 100).i32(100).i32(50).i32(0).i32(50))
                                  .finish());
    ASSERT_EQ(reports.size(), 1u) << c.type;
    EXPECT_EQ(reports[0].command, c.command) << c.type;
    EXPECT_EQ(reports[0].shapeKind, kEmfShapePath) << c.type;
    EXPECT_NEAR(reports[0].bounds.left(), c.bounds.left(), 1e-6) << c.type;
    EXPECT_NEAR(reports[0].bounds.top(), c.bounds.top(), 1e-6) << c.type;
    EXPECT_NEAR(reports[0].bounds.right(), c.bounds.right(), 1e-6) << c.type;
    EXPECT_NEAR(reports[0].bounds.bottom(), c.bounds.bottom(), 1e-6) << c.type;
  }
  // After ARCTO the pen stands at the arc's end: a line from there.
  const auto reports = Walk(EmfWriter()
                                .record(kArcTo, EmfBody().rect(0, 0, 100, 100).i32(100).i32(50).i32(0).i32(50))
                                .lineTo(0, 90)
                                .finish());
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].bounds, QRectF(0, 50, 0, 40));
  // Under a turning transform the arc is turned with it: a quarter turn
  // takes the upper half to the right half.
  const auto turned = Walk(EmfWriter()
                               .setWorldTransform(0, 1, -1, 0, 100, 0)
                               .record(kArc, EmfBody().rect(0, 0, 100, 100).i32(100).i32(50).i32(0).i32(50))
                               .finish());
  ASSERT_EQ(turned.size(), 1u);
  EXPECT_NEAR(turned[0].bounds.left(), 50, 1e-6);
  EXPECT_NEAR(turned[0].bounds.width(), 50, 1e-6);
  EXPECT_NEAR(turned[0].bounds.height(), 100, 1e-6);
}
