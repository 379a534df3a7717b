#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <functional>

#include "interchange/Css.h"
#include "interchange/DRInterchangeServices.h"
#include "interchange/EmfImport.h"
#include "interchange/EmfRecords.h"
#include "interchange/PdfPages.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementMultipath.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementText.h"
#include "model/DRKeyTable.h"
#include "model/DRPainting.h"
#include "model/TextLayout.h"
#include "support/CSAlertPresenter.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"
#include "support/Fonts.h"
#include "support/TextDrawing.h"
#include "testkit/EmfWriter.h"
#include "testkit/ImageCompare.h"
#include "testkit/QStringPrinter.h"
#include "testkit/TestFiles.h"

namespace {

constexpr MeasureUnit kPt = kMeasurePerPoint;

DRElementList Elements(const QByteArray& data) {
  QString error;
  std::optional<DRElementList> elements = ElementsFromEmfData(data, &error);
  EXPECT_TRUE(elements.has_value()) << error.toStdString();
  return elements ? std::move(*elements) : DRElementList();
}

std::vector<CSRecordingAlertPresenter::Alert> TakeAlerts() {
  CSRecordingAlertPresenter& presenter = CSRecordingAlertPresenter::shared();
  std::vector<CSRecordingAlertPresenter::Alert> alerts = presenter.alerts();
  presenter.clear();
  return alerts;
}

// The PDF rendered by the outside renderer at 72 dpi; null without it.
QImage RenderPdf(const QString& pdf, const QString& folder) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  if (program.isEmpty()) return {};
  const QString stem = QDir(folder).filePath(QStringLiteral("page"));
  QProcess process;
  process.start(program, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                          QStringLiteral("-singlefile"), pdf, stem});
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
  return QImage(stem + QStringLiteral(".png"));
}

// A GRADIENTFILL triangle whose three vertices share one colour at the
// given 16-bit alpha: the one way a file gives a brush below full opacity.
EmfWriter& Triangle(EmfWriter& writer, QList<QPoint> corners, uint16_t red, uint16_t alpha) {
  EmfBody body;
  body.rect(0, 0, 0, 0).u32(3).u32(1).u32(2);
  for (const QPoint& p : corners) body.i32(p.x()).i32(p.y()).u16(red).u16(0).u16(0).u16(alpha);
  body.u32(0).u32(1).u32(2);
  return writer.record(EmfWriter::kGradientFill, body);
}

}  // namespace

TEST(EmfImport, RectangleBecomesOneRectangleElement) {
  const DRElementList elements = Elements(EmfWriter()
                                              .createPen(1, 0, 2, 0x000000)
                                              .createBrush(2, 0, 0x0000FF)
                                              .selectObject(1)
                                              .selectObject(2)
                                              .rectangle(100, 100, 300, 200)
                                              .finish());
  ASSERT_EQ(elements.size(), 1u);
  const auto* rect = dynamic_cast<const DRElementRectangle*>(elements[0].get());
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->frame(), (CSRect{0, 0, 200 * kPt, 100 * kPt}));
  ASSERT_TRUE(rect->lineInfo().has_value());
  EXPECT_EQ(rect->lineInfo()->width(), 2 * kPt);
  EXPECT_EQ(rect->lineInfo()->kolor(), g_blackKolor);
  EXPECT_EQ(rect->fillKolor(), MakeKolor(255, 0, 0));
}

// A stroked path of two closed figures becomes two polygons, each framing its
// own points; filled, the figures become one compound element filled by the
// fill mode (ALTERNATE unless the file sets another), so that holes stay.
TEST(EmfImport, ClosedSubpathsBecomePolygonsFramingTheirPoints) {
  const struct {
    uint32_t closing;
    std::optional<uint32_t> fillMode;
    size_t elements;
    std::optional<Qt::FillRule> rule;  // of the compound element
  } cases[] = {{EmfWriter::kStrokePath, std::nullopt, 2, std::nullopt},
               {EmfWriter::kFillPath, std::nullopt, 1, Qt::OddEvenFill},
               {EmfWriter::kFillPath, 2u, 1, Qt::WindingFill}};
  for (const auto& c : cases) {
    EmfWriter writer;
    if (c.fillMode) writer.record(EmfWriter::kSetPolyFillMode, EmfBody().u32(*c.fillMode));
    const DRElementList elements = Elements(writer.record(EmfWriter::kBeginPath)
                                                .poly(EmfWriter::kPolygon, {{10, 10}, {50, 10}, {50, 40}})
                                                .poly(EmfWriter::kPolygon, {{100, 60}, {160, 60}, {130, 90}, {100, 90}})
                                                .record(EmfWriter::kEndPath)
                                                .record(c.closing)
                                                .finish());
    ASSERT_EQ(elements.size(), c.elements) << c.closing;
    const DRElementList* figures = &elements;
    if (c.rule) {
      const auto* compound = dynamic_cast<const DRElementMultipath*>(elements[0].get());
      ASSERT_NE(compound, nullptr);
      EXPECT_EQ(compound->fillRule(), c.rule);
      EXPECT_EQ(compound->frame(), (CSRect{0, 0, 150 * kPt, 80 * kPt}));
      // A fill only: no line.
      EXPECT_EQ(compound->lineInfo()->kolor(), g_nilKolor);
      figures = &compound->subelements();
    }
    ASSERT_EQ(figures->size(), 2u);
    const auto* first = dynamic_cast<const DRElementPolygon*>((*figures)[0].get());
    const auto* second = dynamic_cast<const DRElementPolygon*>((*figures)[1].get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Moved so that the drawing starts at (0, 0).
    EXPECT_EQ(first->frame(), (CSRect{0, 0, 40 * kPt, 30 * kPt}));
    EXPECT_EQ(second->frame(), (CSRect{90 * kPt, 50 * kPt, 60 * kPt, 30 * kPt}));
    EXPECT_EQ(first->points().size(), 3u);
    EXPECT_EQ(second->points().size(), 4u);
    EXPECT_TRUE(first->isClosed());
    EXPECT_TRUE(second->isClosed());
  }
  // A POLYPOLYGON ring is one compound element too, with its hole.
  const DRElementList ring =
      Elements(EmfWriter()
                   .polyPolygon({{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, {{10, 10}, {30, 10}, {30, 30}, {10, 30}}})
                   .finish());
  ASSERT_EQ(ring.size(), 1u);
  const auto* compound = dynamic_cast<const DRElementMultipath*>(ring[0].get());
  ASSERT_NE(compound, nullptr);
  const QPainterPath outline = compound->bezierForRect(QRectF(0, 0, 40, 40), true);
  EXPECT_FALSE(outline.contains(QPointF(20, 20)));
  EXPECT_TRUE(outline.contains(QPointF(5, 20)));
}

// Text takes the text colour, not the pen's, and a font's escapement turns
// the text element.
TEST(EmfImport, TextKeepsItsColourAndTurn) {
  const DRElementList elements = Elements(EmfWriter()
                                              .createPen(1, 0, 1, 0xFFFFFF)
                                              .selectObject(1)
                                              .setTextColor(0x000000)
                                              .createFont(2, -16, QStringLiteral("Helvetica"), 400, false, 0, 900)
                                              .selectObject(2)
                                              .extTextOutW(10, 100, QStringLiteral("Axis"))
                                              .finish());
  ASSERT_EQ(elements.size(), 1u);
  const auto* text = dynamic_cast<const DRElementText*>(elements[0].get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->textInfo().textKolor(), g_blackKolor);
  EXPECT_EQ(text->rotation(), -90 * kPt);
}

TEST(EmfImport, CurvedPathKeepsItsControls) {
  EmfBody bezier;
  bezier.rect(0, 0, 0, 0).u32(4).i32(10).i32(10).i32(20).i32(0).i32(40).i32(0).i32(50).i32(10);
  const DRElementList elements = Elements(EmfWriter().record(EmfWriter::kPolyBezier, bezier).finish());
  ASSERT_EQ(elements.size(), 1u);
  const auto* curve = dynamic_cast<const DRElementPolygon*>(elements[0].get());
  ASSERT_NE(curve, nullptr);
  EXPECT_TRUE(curve->curves());
  ASSERT_EQ(curve->points().size(), 2u);
  ASSERT_EQ(curve->controlPairs().size(), 2u);
  // Relative to the frame, whose box holds the controls.
  EXPECT_EQ(curve->frame(), (CSRect{0, 0, 40 * kPt, 10 * kPt}));
  EXPECT_EQ(curve->controlPairs()[0].out, (CSPoint{10 * kPt, 0}));
  EXPECT_EQ(curve->controlPairs()[1].in, (CSPoint{30 * kPt, 0}));
}

// A text is as wide as its string laid out on one line in the font it is
// given, 8 points more, and 2 points taller than the box it was reported
// in, left-aligned.
TEST(EmfImport, TextIsEightPointsWiderThanItsLineAndTwoTaller) {
  const QString string = QStringLiteral("Short");
  const DRElementList elements = Elements(EmfWriter()
                                              .createFont(1, -16, QStringLiteral("Helvetica"), 700)
                                              .selectObject(1)
                                              .setTextColor(0x0000FF)
                                              .extTextOutW(30, 40, string)
                                              .finish());
  ASSERT_EQ(elements.size(), 1u);
  const auto* text = dynamic_cast<const DRElementText*>(elements[0].get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), string);
  const DRTextInfo& info = text->textInfo();
  EXPECT_EQ(info.alignment(), kTextAlignLeft);
  EXPECT_EQ(info.isBold(), 0);
  EXPECT_EQ(info.isItalic(), 0);
  EXPECT_EQ(info.textKolor(), MakeKolor(255, 0, 0));
  EXPECT_DOUBLE_EQ(info.fontValue().pointSizeF(), 16);
  const QSizeF line = text->measuredSize(std::numeric_limits<double>::infinity());
  EXPECT_EQ(text->frame().width, MeasureFromDouble(line.width() * double(kPt)) + 8 * kPt);
  const QSizeF size = SizeOfTextInFont(string, info.fontValue());
  const CSRect box = ConvertViewRect(QRectF(QPointF(), size));
  EXPECT_EQ(text->frame().height, RoundMeasure(box.height, kPt) + 2 * kPt);
  EXPECT_EQ(text->frame().x, 0);
  EXPECT_EQ(text->frame().y, 0);
}

// A text's first line lands where its alignment puts it against its
// reference point, in the element as it draws: its top at the point by
// default, its baseline, or its bottom (a descent below the baseline).
// Where the record's bounds are the line's cell in the face the file names
// (the point where the alignment puts it in the cell), the line is set in
// that cell, parted as the face drawn parts its own, whatever the
// alignment; bounds that do not hold the line as its alignment says (a
// baseline-aligned text given the bounds of a line hung from its point)
// leave the line at its point.
TEST(EmfImport, TextLineLandsWhereItsAlignmentPutsIt) {
  const struct {
    const char* name;
    uint32_t align;
    QRect cell;
    bool inCell;               // the line is set in the cell
    double ascents, descents;  // else the baseline below the point, in ascents and descents
  } cases[] = {{"top", 0, {}, false, 1, 0},
               {"baseline", 24, {}, false, 0, 0},
               {"bottom", 8, {}, false, 0, 1},
               {"top of a cell", 0, QRect(QPoint(50, 100), QPoint(150, 140)), true, 0, 0},
               {"bottom of a cell", 8, QRect(QPoint(50, 60), QPoint(150, 100)), true, 0, 0},
               {"baseline in a cell", 24, QRect(QPoint(50, 70), QPoint(150, 110)), true, 0, 0},
               {"baseline in a cell parted otherwise", 24, QRect(QPoint(50, 66), QPoint(150, 106)), true, 0, 0},
               {"baseline at the top of its bounds", 24, QRect(QPoint(50, 100), QPoint(150, 140)), false, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A square at the origin keeps the picture where the file puts it.
    const DRElementList elements =
        Elements(EmfWriter()
                     .rectangle(0, 0, 10, 10)
                     .createFont(1, -40, QStringLiteral("DejaVu Sans"))
                     .selectObject(1)
                     .setTextAlign(c.align)
                     .extTextOutW(50, 100, QStringLiteral("Hxg"), 0, QRect(0, 0, 0, 0), {}, c.cell)
                     .finish());
    ASSERT_EQ(elements.size(), 2u);
    const auto* text = dynamic_cast<const DRElementText*>(elements[1].get());
    ASSERT_NE(text, nullptr);
    const QRectF frame = ConvertMeasureRect(text->frame());
    const std::vector<TextBoxLine> lines =
        TextBoxLines(text->textInfo().expressWithText(text->text(), false), frame.width());
    ASSERT_FALSE(lines.empty());
    const QFontMetricsF metrics(text->textInfo().fontValue(), TextReferenceDevice());
    const double ascent = metrics.ascent(), descent = metrics.descent();
    const double cellHeight = c.cell.bottom() - c.cell.top();
    const double expected = c.inCell ? c.cell.top() + cellHeight * ascent / (ascent + descent)
                                     : 100 + c.ascents * ascent - c.descents * descent;
    EXPECT_NEAR(frame.top() + lines[0].baseline, expected, 0.01);
    EXPECT_NEAR(frame.left(), 50, 0.01);
  }
}

// An axis title turned a quarter at the picture's left edge stands at the
// drawing's left edge as drawn: the picture is placed by where its
// elements stand, not by the title's unturned frame, which reaches
// further left.
TEST(EmfImport, PictureIsPlacedByItsTurnedTexts) {
  const DRElementList elements = Elements(EmfWriter()
                                              .rectangle(40, 20, 300, 200)
                                              .createFont(1, -16, QStringLiteral("DejaVu Sans"), 400, false, 0, 900)
                                              .selectObject(1)
                                              .extTextOutW(10, 180, QStringLiteral("Values of the axis"))
                                              .finish());
  ASSERT_EQ(elements.size(), 2u);
  const auto* text = dynamic_cast<const DRElementText*>(elements[1].get());
  ASSERT_NE(text, nullptr);
  ASSERT_NE(text->rotation(), 0);
  EXPECT_NEAR(text->rotatedFrameBezier().boundingRect().left(), 0, 0.01);
  EXPECT_LT(text->frame().x, -20 * kPt);
  // The square stays 30 points right of the title's line and at the top.
  EXPECT_NEAR(double(elements[0]->frame().x) / kPt, 30, 1.0);
  EXPECT_EQ(elements[0]->frame().y, 0);
}

// A generic family named as a font's face ("sans-serif") draws in the face
// it stands for, kept by its CSS name for export, not by the font
// system's alias for it.
TEST(EmfImport, GenericFamiliesAreKeptByTheirCssNames) {
  for (const char* generic : {"sans-serif", "serif", "monospace"}) {
    SCOPED_TRACE(generic);
    const DRElementList elements = Elements(EmfWriter()
                                                .createFont(1, -16, QString::fromLatin1(generic))
                                                .selectObject(1)
                                                .extTextOutW(30, 40, QStringLiteral("x"))
                                                .finish());
    ASSERT_EQ(elements.size(), 1u);
    const auto* text = dynamic_cast<const DRElementText*>(elements[0].get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textInfo().fontValue().family(), FamilyForGenericFamily(QString::fromLatin1(generic)));
    EXPECT_EQ(text->textInfo().requestedFamilies(), QString::fromLatin1(generic));
  }
}

// A face the file names that is not installed takes the face drawn for it,
// named as a user knows it: without the foundry tag of a family that
// several foundries install.
TEST(EmfImport, SubstituteFacesAreNamedWithoutFoundryTags) {
  for (const char* face : {"Helvetica", "Arial", "Times New Roman", "Courier New", "Palatino"}) {
    SCOPED_TRACE(face);
    const DRElementList elements = Elements(
        EmfWriter().createFont(1, -16, QString::fromLatin1(face)).selectObject(1).extTextOutW(30, 40, QStringLiteral("x")).finish());
    ASSERT_EQ(elements.size(), 1u);
    const auto* text = dynamic_cast<const DRElementText*>(elements[0].get());
    ASSERT_NE(text, nullptr);
    const QFont font = text->textInfo().fontValue();
    EXPECT_FALSE(font.family().contains(u'[')) << font.family().toStdString();
    EXPECT_EQ(font.family(), FamilyWithoutFoundry(QFontInfo(font).family()));
    // The face the file named is kept for export where another draws.
    const QString named = QString::fromLatin1(face);
    if (FontExists(named))
      EXPECT_TRUE(text->textInfo().requestedFamilies().isEmpty());
    else
      EXPECT_EQ(text->textInfo().requestedFamilies(), QStringLiteral("'%1'").arg(named));
  }
}

// A chart's labels and titles are one line each on the device; scaled to
// the frame, each stays one line in its box, whatever its length and the
// scale.
TEST(EmfImport, LabelsStayOnOneLine) {
  const QStringList labels = {QStringLiteral("Taux d'acides isoval\u00E9riques total"),
                              QStringLiteral("Concentration (mmol/L) by week of storage"), QStringLiteral("0.25"),
                              QStringLiteral("Mean of the three highest readings, all sites")};
  // Frames that scale the device's pixels to a tenth, a third and 1.7 times.
  for (const int frameWidth : {3528, 11760, 59976}) {
    for (const int height : {-11, -16, -27}) {
      EmfWriter writer;
      writer.frame(0, 0, frameWidth, frameWidth / 2).createFont(1, height, QStringLiteral("Arial")).selectObject(1);
      writer.rectangle(0, 0, 1000, 500);
      int y = 20;
      for (const QString& label : labels) writer.extTextOutW(10, y += 40, label);
      const DRElementList elements = Elements(writer.finish());
      ASSERT_EQ(elements.size(), 1u + size_t(labels.size()));
      for (size_t i = 1; i < elements.size(); ++i) {
        const auto* text = dynamic_cast<const DRElementText*>(elements[i].get());
        ASSERT_NE(text, nullptr);
        SCOPED_TRACE(text->text().toStdString() + " at " + std::to_string(frameWidth) + ", " + std::to_string(height));
        TextBoxWrap wrap = TextBoxWrap::kUnknown;
        const QSizeF boxed = text->measuredSize(ConvertMeasureRect(text->frame()).width(), &wrap);
        EXPECT_EQ(boxed.height(), text->measuredSize(std::numeric_limits<double>::infinity()).height());
        EXPECT_EQ(wrap, TextBoxWrap::kNone);
      }
    }
  }
}

TEST(EmfImport, BitmapBecomesAPaintingElement) {
  // A 2 x 1 bitmap of 24 bits: blue, then red (stored blue, green, red).
  const QByteArray header =
      EmfBody().u32(40).i32(2).i32(1).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).data();
  const QByteArray bits = QByteArray::fromHex("FF00000000FF0000");
  const DRElementList elements = Elements(EmfWriter().stretchDIBits(10, 10, 20, 10, header, bits).finish());
  ASSERT_EQ(elements.size(), 1u);
  const auto* bitmap = dynamic_cast<const DRElementBitmap*>(elements[0].get());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->frame(), (CSRect{0, 0, 20 * kPt, 10 * kPt}));
}

// A diagram drawn above and left of the origin keeps every shape in its
// place; the move to (0, 0) alone places the picture.
TEST(EmfImport, PictureAtNegativeCoordinatesKeepsItsShapes) {
  const DRElementList elements = Elements(
      EmfWriter().rectangle(-100, -517, 100, -400).ellipse(-40, -300, -20, -280).rectangle(0, 0, 10, 10).finish());
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0]->frame(), (CSRect{0, 0, 200 * kPt, 117 * kPt}));
  EXPECT_EQ(elements[1]->frame(), (CSRect{60 * kPt, 217 * kPt, 20 * kPt, 20 * kPt}));
  EXPECT_EQ(elements[2]->frame(), (CSRect{100 * kPt, 517 * kPt, 10 * kPt, 10 * kPt}));
}

// The picture takes the header's scale: its device's millimetres over its
// pixels, on each axis, wherever the frame (0.01 mm) lies. Without a
// credible device it fits the frame, keeping its proportions, whatever
// units its records draw in; without a frame its units are points. Pens
// and text scale with it, and the PDF page of the same file has the same
// size. A device whose pixels are taller than wide (1280 x 800 pixels over
// 320 x 240 mm: 0.25 mm across, 0.3 mm down) draws 1.2 times taller than
// its pixels count; its text takes its em from the vertical scale and is
// as wide as its pixels count (a stretch of 0.25 / 0.3), and its pens take
// the mean of both scales.
TEST(EmfImport, PictureTakesTheHeadersScale) {
  constexpr double kPointsPerHundredthMm = 72.0 / 2540.0;
  constexpr double kPointsPerMm = 72.0 / 25.4;
  const struct {
    const char* name;
    QRect frame;  // 0.01 mm
    QSizeF size;  // points
    QSize devicePixels{1024, 768};
    QSize deviceMillimetres{320, 240};
  } cases[] = {
      {"the device's millimetres over its pixels", QRect(0, 0, 10000, 5000),
       QSizeF(1000, 500) * (320.0 / 1024) * kPointsPerMm},
      {"a frame of another size", QRect(500, 500, 40000, 2500), QSizeF(1000, 500) * (320.0 / 1024) * kPointsPerMm},
      {"no frame: units are points", QRect(0, 0, 0, 0), QSizeF(1000, 500)},
      {"pixels taller than wide", QRect(0, 0, 25000, 15000), QSizeF(250 * kPointsPerMm, 150 * kPointsPerMm),
       QSize(1280, 800), QSize(320, 240)},
      {"nearly square pixels count as square", QRect(0, 0, 10000, 5000),
       QSizeF(1000, 500) * (270.0 / 1024) * kPointsPerMm, QSize(1024, 768), QSize(270, 203)},
      {"no device: the frame of the drawn extent", QRect(0, 0, 10000, 5000),
       QSizeF(10000, 5000) * kPointsPerHundredthMm, QSize(0, 0), QSize(0, 0)},
      {"no device, taller frame: the width fits", QRect(500, 500, 10000, 10000),
       QSizeF(10000, 5000) * kPointsPerHundredthMm, QSize(0, 0), QSize(0, 0)},
      {"no device, wider frame: the height fits", QRect(0, 0, 40000, 2500), QSizeF(5000, 2500) * kPointsPerHundredthMm,
       QSize(0, 0), QSize(0, 0)},
      {"pixels of a metre: the frame fits", QRect(0, 0, 10000, 5000), QSizeF(10000, 5000) * kPointsPerHundredthMm,
       QSize(1, 1), QSize(1000, 1000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray data =
        EmfWriter()
            .frame(c.frame.left(), c.frame.top(), c.frame.left() + c.frame.width(), c.frame.top() + c.frame.height())
            .device(c.devicePixels.width(), c.devicePixels.height(), c.deviceMillimetres.width(),
                    c.deviceMillimetres.height())
            .createPen(1, 0, 10, 0x000000)
            .selectObject(1)
            .rectangle(0, 0, 1000, 500)
            .createFont(2, -100, QStringLiteral("DejaVu Sans"))
            .selectObject(2)
            .extTextOutW(100, 100, QStringLiteral("Hi"))
            .finish();
    const DRElementList elements = Elements(data);
    ASSERT_EQ(elements.size(), 2u);
    const double across = c.size.width() / 1000, down = c.size.height() / 500;
    const QRectF frame = ConvertMeasureRect(elements[0]->frame());
    EXPECT_NEAR(frame.width(), c.size.width(), 0.01);
    EXPECT_NEAR(frame.height(), c.size.height(), 0.01);
    ASSERT_TRUE(elements[0]->lineInfo().has_value());
    EXPECT_NEAR(double(elements[0]->lineInfo()->width()) / kPt, 10 * std::sqrt(across * down), 0.01);
    const auto* text = dynamic_cast<const DRElementText*>(elements[1].get());
    ASSERT_NE(text, nullptr);
    // The em of 100 units at the vertical scale, to the half point, as
    // wide as the pixels count.
    const QFont font = text->textInfo().fontValue();
    EXPECT_DOUBLE_EQ(font.pointSizeF(), std::round(100 * down * 2) / 2);
    QFont plain = font;
    plain.setStretch(QFont::AnyStretch);
    EXPECT_NEAR(SizeOfTextInFont(text->text(), font).width() / SizeOfTextInFont(text->text(), plain).width(),
                across / down, 0.02);
    EXPECT_NEAR(ConvertMeasureRect(text->frame()).left(), 100 * across, 0.01);
    EXPECT_NEAR(ConvertMeasureRect(text->frame()).top(), 100 * down, 0.01);

    QString path;
    QString error;
    const CSImage image = CreateImageFromEmf(data, &path, &error);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    // The page holds the pen's width outside the rectangle too.
    EXPECT_NEAR(image.size().width(), c.size.width() + 20 * across, 1);
    EXPECT_NEAR(image.size().height(), c.size.height() + 20 * down, 1);
    QFile::remove(path);
  }
}

// A font that asks for an average character width of its own is stretched
// to it on the page: in units square on paper, twice the width draws twice
// as wide at the same size, 5 mm high. A font of the face's own width keeps
// the face's proportion in device pixels: on a device whose pixels are 1.2
// times taller than wide it draws as wide as its pixels count, 0.25 / 0.3
// of its width on a square device; one that asks for a width draws as
// wide on both. The stretch is the font's, kept when its style is saved
// and read back, and the PDF page draws the texts as the elements are.
TEST(EmfImport, FontWidthStretchesTheTextOnThePage) {
  const QString string = QStringLiteral("Taux d'acides isobutyriques");
  struct Drawn {
    QFont font;
    double width = 0;  // the line, points
    QByteArray data;
  };
  // A picture 320 x 240 mm of 10 logical units a millimetre, the font's
  // height -50 (5 mm) and its width as asked.
  auto draw = [&string](QSize pixels, int width) {
    Drawn drawn;
    drawn.data = EmfWriter()
                     .frame(0, 0, 32000, 24000)
                     .device(pixels.width(), pixels.height(), 320, 240)
                     .record(EmfWriter::kSetMapMode, EmfBody().u32(8))
                     .record(EmfWriter::kSetWindowExtEx, EmfBody().i32(3200).i32(2400))
                     .record(EmfWriter::kSetViewportExtEx, EmfBody().i32(pixels.width()).i32(pixels.height()))
                     .createFont(1, -50, QStringLiteral("DejaVu Sans"), 400, false, 0, 0, width)
                     .selectObject(1)
                     .extTextOutW(100, 100, string)
                     .finish();
    const DRElementList elements = Elements(drawn.data);
    if (elements.size() != 1) return drawn;
    const auto* text = dynamic_cast<const DRElementText*>(elements[0].get());
    if (!text) return drawn;
    drawn.font = text->textInfo().fontValue();
    drawn.width = SizeOfTextInFont(string, drawn.font).width();
    return drawn;
  };
  const QSize square(1280, 960), tall(1280, 800);
  const Drawn own = draw(square, 0), narrow = draw(square, 20), wide = draw(square, 40);
  const Drawn tallOwn = draw(tall, 0), tallNarrow = draw(tall, 20);
  for (const Drawn* drawn : {&own, &narrow, &wide, &tallOwn, &tallNarrow}) {
    ASSERT_GT(drawn->width, 0);
    EXPECT_DOUBLE_EQ(drawn->font.pointSizeF(), 14);
  }
  EXPECT_EQ(own.font.stretch(), int(QFont::AnyStretch));
  EXPECT_NE(narrow.font.stretch(), int(QFont::AnyStretch));
  EXPECT_NEAR(wide.width / narrow.width, 2.0, 0.04);
  EXPECT_NEAR(tallOwn.width / own.width, 0.25 / 0.3, 0.02);
  EXPECT_NEAR(tallNarrow.width / narrow.width, 1.0, 0.01);

  // Saved and read back, the style keeps the stretch and the width.
  DRTextInfo info;
  info.setFont(narrow.font);
  CSXmlEncoder encoder;
  info.archiveToXml(encoder);
  CreateXmlDecoder();
  auto decoder = CSXmlDecoder::createWithString(encoder.xml());
  ASSERT_TRUE(decoder && decoder->getNextTag());
  const std::optional<DRTextInfo> read = DRTextInfo::initWithXml(*decoder);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->fontValue().stretch(), narrow.font.stretch());
  EXPECT_NEAR(SizeOfTextInFont(string, read->fontValue()).width(), narrow.width, 0.01);

  // The PDF pages' ink: the narrow text as much narrower than the plain
  // one as the elements are, and as wide on both devices.
  auto inkWidth = [](const QByteArray& data) {
    QString path, error;
    const CSImage image = CreateImageFromEmf(data, &path, &error);
    QFile::remove(path);
    if (image.isNull()) return 0.0;
    const QImage pixels = image.renderedBitmap((image.size() * 4).toSize());
    QImage flat(pixels.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, pixels);
    return InkBounds(flat, Qt::white, 64).width() / 4.0;
  };
  const double ownInk = inkWidth(own.data), narrowInk = inkWidth(narrow.data), tallInk = inkWidth(tallNarrow.data);
  ASSERT_GT(ownInk, 0);
  EXPECT_NEAR(narrowInk / ownInk, narrow.width / own.width, 0.03);
  EXPECT_NEAR(tallInk / narrowInk, 1.0, 0.03);
}

// A text whose record gives a spacing array is as wide as the array's
// advances add up to, its height as the font sets it: the face drawn may
// be wider or narrower than the file's. An array that cannot be the text's
// (a tenth of its width) is not taken.
TEST(EmfImport, SpacingArraySetsTheLinesWidth) {
  const QString string = QStringLiteral("Hello");
  auto line = [&string](const QList<int>& advances) {
    const DRElementList elements = Elements(EmfWriter()
                                                .createFont(1, -20, QStringLiteral("DejaVu Sans"))
                                                .selectObject(1)
                                                .extTextOutW(10, 10, string, 0, QRect(0, 0, 0, 0), advances)
                                                .finish());
    const auto* text = elements.size() == 1 ? dynamic_cast<const DRElementText*>(elements[0].get()) : nullptr;
    return text ? std::make_pair(SizeOfTextInFont(string, text->textInfo().fontValue()).width(),
                                 text->textInfo().fontValue().pointSizeF())
                : std::make_pair(0.0, 0.0);
  };
  const auto plain = line({});
  ASSERT_GT(plain.first, 0);
  for (const int advance : {9, 13, 20}) {
    SCOPED_TRACE(advance);
    const auto spaced = line({advance, advance, advance, advance, advance});
    EXPECT_NEAR(spaced.first, 5.0 * advance, 5.0 * advance * 0.01);
    EXPECT_DOUBLE_EQ(spaced.second, 20);
  }
  EXPECT_DOUBLE_EQ(line({1, 0, 0, 0, 0}).first, plain.first);
}

// Pens of width 0 draw the model's thinnest line in their colour, in the
// elements and in the PDF; the null pen draws no line.
TEST(EmfImport, PenOfWidthZeroDrawsTheThinnestLine) {
  const QByteArray data = EmfWriter()
                              .createPen(1, 0, 0, 0x0000FF)
                              .selectObject(1)
                              .poly(EmfWriter::kPolyline, {{0, 20}, {100, 20}})
                              .createPen(2, 5, 0, 0x0000FF)
                              .selectObject(2)
                              .poly(EmfWriter::kPolyline, {{0, 0}, {100, 40}})
                              .finish();
  const DRElementList elements = Elements(data);
  ASSERT_EQ(elements.size(), 2u);
  ASSERT_TRUE(elements[0]->lineInfo().has_value());
  EXPECT_EQ(elements[0]->lineInfo()->width(), 0);
  EXPECT_EQ(elements[0]->lineInfo()->kolor(), MakeKolor(255, 0, 0));
  ASSERT_TRUE(elements[1]->lineInfo().has_value());
  EXPECT_EQ(elements[1]->lineInfo()->kolor(), g_nilKolor);

  QString path;
  QString error;
  const CSImage image = CreateImageFromEmf(data, &path, &error);
  ASSERT_FALSE(image.isNull()) << error.toStdString();
  QTemporaryDir folder;
  const QImage page = RenderPdf(path, folder.path());
  QFile::remove(path);
  if (page.isNull()) GTEST_SKIP() << "pdftoppm is not installed";
  // The null pen's line only sizes the page; the red hairline crosses it.
  ASSERT_EQ(page.size(), QSize(100, 40));
  int reddish = 0;
  for (int y = 17; y < 23; ++y) {
    const QColor pixel = page.pixelColor(50, y);
    if (pixel.red() > 200 && pixel.green() < 200) ++reddish;
  }
  EXPECT_GE(reddish, 1);
}

// A chart drawn with MOVETOEX and LINETO keeps its axes, and boxes drawn
// as opaque texts of no characters keep their colour.
TEST(EmfImport, LinesAndOpaqueBoxesBecomeElements) {
  const DRElementList elements = Elements(EmfWriter()
                                              .moveTo(0, 0)
                                              .lineTo(0, 100)
                                              .lineTo(200, 100)
                                              .record(EmfWriter::kSetBkColor, EmfBody().u32(0x00FF00))
                                              .extTextOutW(0, 0, QString(), 2, QRect(20, 40, 30, 60))
                                              .finish());
  ASSERT_EQ(elements.size(), 2u);
  const auto* axes = dynamic_cast<const DRElementPolygon*>(elements[0].get());
  ASSERT_NE(axes, nullptr);
  EXPECT_EQ(axes->points().size(), 3u);
  EXPECT_FALSE(axes->isClosed());
  EXPECT_EQ(axes->frame(), (CSRect{0, 0, 200 * kPt, 100 * kPt}));
  EXPECT_EQ(axes->lineInfo()->kolor(), g_blackKolor);
  const auto* box = dynamic_cast<const DRElementRectangle*>(elements[1].get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->frame(), (CSRect{20 * kPt, 40 * kPt, 30 * kPt, 60 * kPt}));
  EXPECT_EQ(box->fillKolor(), MakeKolor(0, 255, 0));
  EXPECT_EQ(box->lineInfo()->kolor(), g_nilKolor);
}

// A picture whose halo is drawn by many small opaque boxes of no
// characters keeps the halo, also where it reaches beyond everything else;
// a box that covers most of the picture is its background and reaches no
// further than what is drawn over it.
TEST(EmfImport, HaloOfOpaqueBoxesIsKeptAndABackgroundIsCut) {
  constexpr uint32_t kOpaque = 2;
  const struct {
    const char* name;
    bool halo;
    bool background;
    QRectF extent;  // of all elements, points
  } cases[] = {
      {"halo above and around", true, false, QRectF(0, 0, 180, 180)},
      {"page background", false, true, QRectF(0, 0, 118, 98)},
      {"both", true, true, QRectF(0, 0, 180, 180)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter writer;
    writer.bounds(0, 0, 200, 200).record(EmfWriter::kSetBkColor, EmfBody().u32(0xFFFFFF));
    if (c.background) writer.extTextOutW(0, 0, QString(), kOpaque, QRect(0, 0, 201, 201));
    if (c.halo) {
      // A ring of 4-point boxes from 10 to 190 each way, 20 deep.
      for (int y = 10; y < 190; y += 4) {
        for (int x = 10; x < 190; x += 4) {
          if (x >= 30 && x < 170 && y >= 30 && y < 170) continue;
          writer.extTextOutW(0, 0, QString(), kOpaque, QRect(x, y, 4, 4));
        }
      }
    }
    writer.createBrush(1, 0, 0x0000FF).selectObject(1).selectObject(0x80000008).rectangle(40, 70, 160, 170);
    const DRElementList elements = Elements(writer.finish());
    ASSERT_FALSE(elements.empty());
    QRectF extent;
    for (const auto& element : elements) extent = extent.united(ConvertMeasureRect(element->frame()));
    EXPECT_NEAR(extent.left(), c.extent.left(), 1);
    EXPECT_NEAR(extent.top(), c.extent.top(), 1);
    EXPECT_NEAR(extent.width(), c.extent.width(), 1);
    EXPECT_NEAR(extent.height(), c.extent.height(), 1);
    // The red rectangle (a point in from each side, without a pen) lies
    // where it was drawn relative to the rest.
    const CSRect red = elements.back()->frame();
    EXPECT_NEAR(ConvertMeasureRect(red).top(), c.halo ? 61 : 1, 1);
  }
}

TEST(EmfImport, DrawingNothingOpensEmptyAndDoesNotConvert) {
  const QByteArray data = EmfWriter().setTextColor(0xFF).saveDC().restoreDC(-1).finish();
  QString error = QStringLiteral("unchanged");
  const std::optional<DRElementList> elements = ElementsFromEmfData(data, &error);
  ASSERT_TRUE(elements.has_value());
  EXPECT_TRUE(elements->empty());
  EXPECT_TRUE(error.isEmpty());

  QString path;
  const CSImage image = CreateImageFromEmf(data, &path, &error);
  EXPECT_TRUE(image.isNull());
  EXPECT_TRUE(path.isEmpty());
  EXPECT_EQ(error, QStringLiteral("The EMF file has no usable image data."));
}

TEST(EmfImport, FilesThatCannotBeReadAlert) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString wmf = folder.filePath(QStringLiteral("old.emf"));
  WriteBytes(wmf, QByteArray::fromHex("D7CDC69A") + QByteArray(300, '\0'));
  // A header that claims far more bytes than the file holds, cut after it.
  QByteArray cut = EmfWriter().rectangle(0, 0, 10, 10).finish();
  cut = cut.left(cut[4] + 20);
  cut[48 + 2] = char(0x40);
  const QString damaged = folder.filePath(QStringLiteral("cut.emf"));
  WriteBytes(damaged, cut);
  const struct {
    QString path;
    QString reason;
  } cases[] = {{folder.filePath(QStringLiteral("missing.emf")), QStringLiteral("I can't read the EMF file.")},
               {wmf, QStringLiteral("This does not appear to be an EMF image.")},
               {damaged, QStringLiteral("The EMF file is damaged.")}};
  DRInterchangeServices services;
  TakeAlerts();
  for (const auto& c : cases) {
    EXPECT_FALSE(services.loadElementsFromEmfFile(c.path).has_value());
    const auto alerts = TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Can't open file."));
    EXPECT_EQ(alerts[0].moreInfo,
              QStringLiteral("I can't import the file \"%1\". %2").arg(QFileInfo(c.path).fileName(), c.reason));
  }
  // An EMF file opens through the services without an alert, also when it
  // is cut short after what it drew.
  const QByteArray whole = EmfWriter().rectangle(0, 0, 10, 10).rectangle(0, 0, 20, 20).finish();
  for (const QByteArray& data : {whole, whole.left(whole.size() - 30)}) {
    const QString good = folder.filePath(QStringLiteral("good.emf"));
    WriteBytes(good, data);
    const std::optional<DRElementList> elements = services.loadElementsFromEmfFile(good);
    ASSERT_TRUE(elements.has_value());
    EXPECT_EQ(elements->size(), data == whole ? 2u : 1u);
    EXPECT_TRUE(TakeAlerts().empty());
  }
}

TEST(EmfImport, PdfDrawsTranslucentFillsOpaque) {
  EmfWriter writer;
  Triangle(writer, {{0, 0}, {100, 0}, {0, 100}}, 0xFFFF, 0x8000);
  const QByteArray data = writer.finish();
  QString path;
  QString error;
  const CSImage image = DRInterchangeServices().createImageFromEmf(data, &path);
  ASSERT_FALSE(image.isNull());
  ASSERT_FALSE(path.isEmpty());
  EXPECT_TRUE(path.endsWith(QStringLiteral(".pdf")));
  EXPECT_EQ(image.size(), QSizeF(100, 100));
  QTemporaryDir folder;
  const QImage page = RenderPdf(path, folder.path());
  if (page.isNull()) GTEST_SKIP() << "pdftoppm is not installed";
  ASSERT_EQ(page.size(), QSize(100, 100));
  EXPECT_EQ(QColor(page.pixel(10, 10)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(page.pixel(90, 90)), QColor(255, 255, 255));
}

TEST(EmfImport, PdfRoundsCornersAsTheElementsDo) {
  // ROUNDRECT's corner is the size of the ellipse drawn in each corner, so
  // a 40-point corner rounds by 20: (8, 8) lies inside that arc and outside
  // one of radius 40.
  constexpr uint32_t kRoundRect = 44;
  const QByteArray data = EmfWriter()
                              .createPen(1, 5, 0, 0)
                              .createBrush(2, 0, 0x0000FF)
                              .selectObject(1)
                              .selectObject(2)
                              .record(kRoundRect, EmfBody().rect(0, 0, 100, 100).i32(40).i32(40))
                              .finish();
  QString path;
  const CSImage image = DRInterchangeServices().createImageFromEmf(data, &path);
  ASSERT_FALSE(image.isNull());
  QTemporaryDir folder;
  const QImage page = RenderPdf(path, folder.path());
  if (page.isNull()) GTEST_SKIP() << "pdftoppm is not installed";
  ASSERT_GE(page.width(), 60);
  ASSERT_GE(page.height(), 60);
  EXPECT_EQ(QColor(page.pixel(8, 8)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(page.pixel(1, 1)), QColor(255, 255, 255));
  EXPECT_EQ(QColor(page.pixel(50, 50)), QColor(255, 0, 0));
}

TEST(EmfImport, PdfPageWithNegativeOriginKeepsAllItsDrawing) {
  // A black-filled square from (-40, -40) to (40, 40), and a red one beyond.
  const QByteArray data = EmfWriter()
                              .selectObject(0x80000008)
                              .selectObject(0x80000004)
                              .rectangle(-40, -40, 40, 40)
                              .createBrush(1, 0, 0x0000FF)
                              .selectObject(1)
                              .rectangle(60, 60, 80, 80)
                              .finish();
  QString path;
  QString error;
  const CSImage image = CreateImageFromEmf(data, &path, &error);
  ASSERT_FALSE(image.isNull()) << error.toStdString();
  EXPECT_TRUE(error.isEmpty());
  // Without a pen a rectangle is reported one point smaller on each side.
  QTemporaryDir folder;
  const QImage page = RenderPdf(path, folder.path());
  if (page.isNull()) GTEST_SKIP() << "pdftoppm is not installed";
  ASSERT_EQ(page.size(), QSize(118, 118));
  EXPECT_EQ(QColor(page.pixel(2, 2)), QColor(0, 0, 0));
  EXPECT_EQ(QColor(page.pixel(77, 77)), QColor(0, 0, 0));
  EXPECT_EQ(QColor(page.pixel(110, 110)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(page.pixel(90, 90)), QColor(255, 255, 255));
}

TEST(EmfImport, HugePageIsScaledToTheCap) {
  const QByteArray data = EmfWriter().rectangle(0, 0, 100000, 50000).finish();
  QString path;
  QString error;
  const CSImage image = CreateImageFromEmf(data, &path, &error);
  ASSERT_FALSE(image.isNull()) << error.toStdString();
  EXPECT_NEAR(image.size().width(), kMaxPdfPageSide, 1);
  EXPECT_NEAR(image.size().height(), kMaxPdfPageSide / 2, 1);
}

TEST(PdfPages, WritesOnePageOrNothing) {
  const QString path = NewTemporaryPdfPath();
  ASSERT_FALSE(path.isEmpty());
  EXPECT_TRUE(path.endsWith(QStringLiteral(".pdf")));
  EXPECT_NE(NewTemporaryPdfPath(), path);
  bool drew = false;
  ASSERT_TRUE(WriteOnePagePdf(path, QSizeF(30, 20), [&drew](QPainter& painter) {
    drew = painter.isActive();
    painter.fillRect(QRectF(0, 0, 30, 20), Qt::red);
  }));
  EXPECT_TRUE(drew);
  EXPECT_EQ(CSImage::initWithContentsOfFile(path).size(), QSizeF(30, 20));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const QSizeF& size : {QSizeF(0, 10), QSizeF(10, -1), QSizeF(nan, 10), QSizeF(kMaxPdfPageSide + 1, 10)}) {
    const QString refused = NewTemporaryPdfPath();
    EXPECT_FALSE(WriteOnePagePdf(refused, size, [](QPainter&) {})) << size.width() << " x " << size.height();
    EXPECT_FALSE(QFile::exists(refused));
  }
  EXPECT_FALSE(WriteOnePagePdf(QStringLiteral("/nonexistent-folder/x.pdf"), QSizeF(10, 10), [](QPainter&) {}));
}

// What reaches out of the clip is cut to it: a filled shape becomes its
// part inside, a line its piece inside, a bitmap the pixels inside at its
// own resolution; a shape wholly inside stays as it is.
TEST(EmfImport, ShapesLinesAndBitmapsAreCutToTheClip) {
  // A 2 x 1 bitmap of 24 bits: blue, then red.
  const QByteArray header =
      EmfBody().u32(40).i32(2).i32(1).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).data();
  const QByteArray bits = QByteArray::fromHex("FF00000000FF0000");
  const struct {
    const char* name;
    std::function<void(EmfWriter&)> draw;
    const char* type;  // of the one element
    MeasureUnit width, height;
  } cases[] = {
      {"filled rectangle",
       [](EmfWriter& w) {
         w.createBrush(1, 0, 0x0000FF).selectObject(1).selectObject(0x80000008).rectangle(0, 0, 40, 40);
       },
       "polygon", 19 * kPt, 38 * kPt},
      {"line",
       [](EmfWriter& w) {
         w.poly(EmfWriter::kPolyline, {{0, 10}, {40, 10}});
       },
       "polygon", 20 * kPt, 1},
      {"bitmap", [&](EmfWriter& w) { w.stretchDIBits(0, 0, 40, 10, header, bits); }, "bitmap", 20 * kPt, 10 * kPt},
      {"ellipse inside", [](EmfWriter& w) { w.ellipse(2, 2, 18, 18); }, "ellipse", 16 * kPt, 16 * kPt},
  };
  for (const auto& c : cases) {
    EmfWriter writer;
    writer.record(30, EmfBody().rect(0, 0, 20, 100));  // INTERSECTCLIPRECT
    c.draw(writer);
    const DRElementList elements = Elements(writer.finish());
    ASSERT_EQ(elements.size(), 1u) << c.name;
    const DRElement* element = elements[0].get();
    const QString type = QLatin1String(c.type);
    if (type == QLatin1String("polygon")) {
      EXPECT_NE(dynamic_cast<const DRElementPolygon*>(element), nullptr) << c.name;
    } else if (type == QLatin1String("ellipse")) {
      EXPECT_NE(dynamic_cast<const DRElementEllipse*>(element), nullptr) << c.name;
    } else {
      const auto* bitmap = dynamic_cast<const DRElementBitmap*>(element);
      ASSERT_NE(bitmap, nullptr) << c.name;
      // Only the blue pixel is left.
      const QImage pixels = bitmap->painting()->image().renderedBitmap(QSize(1, 1));
      EXPECT_EQ(QColor(pixels.pixel(0, 0)), QColor(Qt::blue)) << c.name;
    }
    EXPECT_EQ(element->frame().width, c.width) << c.name;
    EXPECT_EQ(element->frame().height, c.height) << c.name;
  }
}

namespace {

// An EMF+ comment holding one record of the type (and no data of its own).
EmfWriter& EmfPlusComment(EmfWriter& writer, uint16_t type) {
  return writer.record(70, EmfBody().u32(16).u32(0x2B464D45).u16(type).u16(0).u32(12).u32(0));
}

}  // namespace

TEST(EmfImport, CountsWhatThePictureUsesThatIsLeftOut) {
  constexpr uint32_t kSetArcDirection = 57, kArc = 45, kIntersectClipRect = 30;
  const QByteArray header =
      EmfBody().u32(40).i32(2).i32(1).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).data();
  const QByteArray bits = QByteArray::fromHex("FF00000000FF0000");
  const EmfBody arc = EmfBody().rect(0, 0, 100, 100).i32(100).i32(50).i32(0).i32(50);
  const struct {
    const char* name;
    std::function<void(EmfWriter&)> write;
    uint32_t leftOut;
  } cases[] = {
      {"plain", [](EmfWriter&) {}, 0},
      {"EMF+ fill", [](EmfWriter& w) { EmfPlusComment(w, 0x400A); }, kEmfLeftOutPlusRecords},
      {"EMF+ string", [](EmfWriter& w) { EmfPlusComment(w, 0x401C); }, kEmfLeftOutPlusRecords},
      {"EMF+ header only", [](EmfWriter& w) { EmfPlusComment(w, 0x4001); }, 0},
      {"other comment", [](EmfWriter& w) { w.record(70, EmfBody().u32(4).u32(0x12345678)); }, 0},
      {"copy", [&](EmfWriter& w) { w.stretchDIBits(0, 0, 20, 10, header, bits); }, 0},
      {"invert", [&](EmfWriter& w) { w.stretchDIBits(0, 0, 20, 10, header, bits, 0x00660046); },
       kEmfLeftOutRasterOperations},
      {"destination", [&](EmfWriter& w) { w.stretchDIBits(0, 0, 20, 10, header, bits, 0x00AA0029); }, 0},
      {"counterclockwise arc", [&](EmfWriter& w) { w.record(kArc, arc); }, 0},
      {"clockwise arc", [&](EmfWriter& w) { w.record(kSetArcDirection, EmfBody().u32(2)).record(kArc, arc); },
       kEmfLeftOutClockwiseArcs},
      {"clockwise, no arc", [&](EmfWriter& w) { w.record(kSetArcDirection, EmfBody().u32(2)); }, 0},
      {"clipped text",
       [](EmfWriter& w) {
         w.record(kIntersectClipRect, EmfBody().rect(0, 0, 20, 20)).extTextOutW(5, 5, QStringLiteral("A long line"));
       },
       kEmfLeftOutClippedTexts},
      {"text a little beyond its clip",
       [](EmfWriter& w) {
         w.record(kIntersectClipRect, EmfBody().rect(0, 7, 2000, 2000)).extTextOutW(5, 5, QStringLiteral("Short"));
       },
       0},
      {"text inside its clip",
       [](EmfWriter& w) {
         w.record(kIntersectClipRect, EmfBody().rect(0, 0, 2000, 2000)).extTextOutW(5, 5, QStringLiteral("Short"));
       },
       0},
  };
  for (const auto& c : cases) {
    EmfWriter writer;
    writer.rectangle(0, 0, 50, 50);
    c.write(writer);
    QString error;
    uint32_t leftOut = ~0u;
    const std::optional<DRElementList> elements = ElementsFromEmfData(writer.finish(), &error, &leftOut);
    ASSERT_TRUE(elements.has_value()) << c.name << ": " << error.toStdString();
    EXPECT_EQ(leftOut, c.leftOut) << c.name;
  }
}

// What the file shows elsewhere and TWdraw does not is said in one alert,
// in a user's words, naming the file as the open errors do; a text a clip
// would cut is drawn whole, as other programs draw it, and is not named.
TEST(EmfImport, AnImportThatLeavesSomethingOutSaysSoInOneAlert) {
  constexpr uint32_t kSetArcDirection = 57, kArc = 45, kIntersectClipRect = 30;
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("Chart.emf"));
  const QByteArray header =
      EmfBody().u32(40).i32(2).i32(1).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).data();
  const QString plus = QStringLiteral(
      "shows translucency, smooth shading and smoothed edges in other programs, which TWdraw draws opaque and plain");
  const QString blends = QStringLiteral("has pictures blended into what lies beneath them, which TWdraw leaves out");
  const QString arcs = QStringLiteral("has arcs that run clockwise, which TWdraw draws the other way round");
  const struct {
    const char* name;
    std::function<void(EmfWriter&)> write;
    QString notice;  // empty: no alert
  } cases[] = {
      {"nothing left out", [](EmfWriter&) {}, QString()},
      {"EMF+ and a blend",
       [&](EmfWriter& w) {
         EmfPlusComment(w, 0x400A).stretchDIBits(0, 0, 20, 10, header, QByteArray::fromHex("FF00000000FF0000"),
                                                  0x00660046);
       },
       QStringLiteral("The file \"Chart.emf\" ") + plus + QStringLiteral(". It also ") + blends + QStringLiteral(".")},
      {"a clockwise arc",
       [](EmfWriter& w) {
         w.record(kSetArcDirection, EmfBody().u32(2)).record(kArc, EmfBody().rect(0, 0, 100, 100).i32(100).i32(50).i32(0).i32(50));
       },
       QStringLiteral("The file \"Chart.emf\" ") + arcs + QStringLiteral(".")},
      {"a clipped text",
       [](EmfWriter& w) {
         w.record(kIntersectClipRect, EmfBody().rect(0, 0, 20, 20)).extTextOutW(5, 5, QStringLiteral("A long line"));
       },
       QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter writer;
    writer.rectangle(0, 0, 50, 50);
    c.write(writer);
    WriteBytes(path, writer.finish());
    TakeAlerts();
    const std::optional<DRElementList> elements = LoadElementsFromEmfFile(path);
    ASSERT_TRUE(elements.has_value());
    const auto alerts = TakeAlerts();
    if (c.notice.isEmpty()) {
      EXPECT_TRUE(alerts.empty());
      continue;
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Part of the drawing was left out or drawn differently."));
    EXPECT_EQ(alerts[0].moreInfo, c.notice);
  }
}
