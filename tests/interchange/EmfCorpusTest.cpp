#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "interchange/Css.h"
#include "interchange/EmfImport.h"
#include "interchange/EmfRecords.h"
#include "model/DRDrawing.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementText.h"
#include "model/DrawingPainter.h"
#include "model/TextLayout.h"
#include "support/Fonts.h"
#include "support/GraphicsContext.h"
#include "support/ImageFormat.h"
#include "support/TextDrawing.h"
#include "testkit/ImageCompare.h"
#include "testkit/QStringPrinter.h"
#include "testkit/TestFiles.h"

namespace {

// The outside EMF files beside the checkout, or beside the folder of
// checkouts that holds it.
QString EmfCorpora() {
  const QString beside = QStringLiteral(TWDRAW_SOURCE_DIR "/../shared/corpora/emf/");
  if (QDir(beside).exists()) return beside;
  return QStringLiteral(TWDRAW_SOURCE_DIR "/../../shared/corpora/emf/");
}

QString CorpusFolder(const char* name) {
  return EmfCorpora() + QStringLiteral("libemf2svg/") + QLatin1String(name);
}

QStringList EmfFiles(const QString& folder) {
  QStringList paths;
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.emf")}, QDir::Files, QDir::Name))
    paths.append(QDir(folder).filePath(name));
  return paths;
}

void Count(int, int, const EmfObject&, const EmfDrawState&, void* context, const QRectF&) {
  ++*static_cast<size_t*>(context);
}

struct Outcome {
  bool walked = false;
  QString walkError;
  bool imported = false;
  bool converted = false;
  QString convertError;
  qint64 milliseconds = 0;
};

Outcome RunAll(const QByteArray& data) {
  Outcome outcome;
  QElapsedTimer timer;
  timer.start();
  size_t reports = 0;
  outcome.walked = ImportEmf(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), &Count, &reports,
                             &outcome.walkError);
  QString error;
  outcome.imported = ElementsFromEmfData(data, &error).has_value();
  QString path;
  outcome.converted = !CreateImageFromEmf(data, &path, &outcome.convertError).isNull();
  if (!path.isEmpty()) QFile::remove(path);
  outcome.milliseconds = timer.elapsed();
  return outcome;
}

const QStringList kOurMessages = {QStringLiteral("This does not appear to be an EMF image."),
                                  QStringLiteral("The EMF file has no usable image data."),
                                  QStringLiteral("I can't create an output PDF for the file.")};

}  // namespace

// Every file of the outside corpus is walked, imported and converted.
TEST(EmfCorpus, EveryFileImportsAndConverts) {
  const QStringList files = EmfFiles(CorpusFolder("emf"));
  if (files.isEmpty()) GTEST_SKIP() << "the EMF corpus is not present beside the checkout";
  qint64 slowest = 0;
  QString slowestName;
  for (const QString& file : files) {
    const QByteArray data = ReadBytes(file);
    const Outcome outcome = RunAll(data);
    // The corpus holds an empty file, refused as any non-EMF data is.
    if (ImageFormatFromData(data) != kImageFormatEMF) {
      EXPECT_FALSE(outcome.walked) << qPrintable(file);
      EXPECT_EQ(outcome.walkError, kOurMessages[0]) << qPrintable(file);
      EXPECT_EQ(outcome.convertError, kOurMessages[0]) << qPrintable(file);
      continue;
    }
    EXPECT_TRUE(outcome.walked) << qPrintable(file) << ": " << outcome.walkError.toStdString();
    EXPECT_TRUE(outcome.imported) << qPrintable(file);
    // A file that draws nothing has no page; anything else converts.
    if (!outcome.converted) {
      EXPECT_EQ(outcome.convertError, kOurMessages[1]) << qPrintable(file);
    }
    if (outcome.milliseconds > slowest) {
      slowest = outcome.milliseconds;
      slowestName = QFileInfo(file).fileName();
    }
  }
  std::printf("EMF corpus: %lld files, slowest %s at %lld ms\n", qlonglong(files.size()), qPrintable(slowestName),
              qlonglong(slowest));
}

// Damaged files are refused with one of our messages (as not EMF, or as
// damaged when not one record walks) or survived.
TEST(EmfCorpus, DamagedFilesAreRefusedOrSurvived) {
  const QStringList files = EmfFiles(CorpusFolder("emf-corrupted"));
  if (files.isEmpty()) GTEST_SKIP() << "the damaged EMF corpus is not present beside the checkout";
  int refused = 0;
  for (const QString& file : files) {
    const Outcome outcome = RunAll(ReadBytes(file));
    if (!outcome.walked) {
      EXPECT_TRUE(outcome.walkError == kOurMessages[0] || outcome.walkError == QLatin1String(kEmfDamagedHeader))
          << qPrintable(file) << ": " << outcome.walkError.toStdString();
      EXPECT_FALSE(outcome.imported) << qPrintable(file);
      ++refused;
    }
    if (!outcome.converted) {
      EXPECT_TRUE(kOurMessages.contains(outcome.convertError) ||
                  outcome.convertError == QLatin1String(kEmfDamagedHeader))
          << qPrintable(file) << ": " << outcome.convertError.toStdString();
    }
  }
  std::printf("Damaged EMF corpus: %lld files, %d refused\n", qlonglong(files.size()), refused);
}

namespace {

// The union of the elements' frames, turned by their rotations, in points.
// A text counts without the room its frame leaves beside the text (8
// points across, 2 down; a turned text's about its centre), which would
// stand out of the picture. Without `raisedTexts`, texts the import raised
// to the smallest legible size are left out: they outgrow the picture;
// without `texts`, every text.
QRectF FramesExtent(const DRElementList& elements, bool raisedTexts = true, bool texts = true) {
  QRectF extent;
  for (const auto& element : elements) {
    QRectF frame = ConvertMeasureRect(element->frame());
    const auto* textElement = dynamic_cast<const DRElementText*>(element.get());
    const bool text = textElement != nullptr;
    if (text && !texts) continue;
    if (!raisedTexts && text && textElement->textInfo().fontValue().pointSizeF() <= kEmfMinFontSize) continue;
    if (element->rotation() != 0) {
      if (text) frame.adjust(4, 1, -4, -1);
      frame = element->rotatedRectBezier(ConvertViewRect(frame)).boundingRect();
    } else if (text) {
      frame.adjust(0, 0, -8, -2);
    }
    extent = extent.isNull() ? frame : extent.united(frame);
  }
  return extent;
}

// The elements rendered over white into a cell of the sheet, scaled to fit.
QImage RenderCell(DRElementList elements, const QRectF& extent, int side) {
  DRDrawing drawing;
  drawing.mutableElements() = std::move(elements);
  const QRectF area = extent.adjusted(-2, -2, 2, 2);
  const double scale = std::min(side / area.width(), side / area.height());
  QImage image(std::max(1, int(area.width() * scale)), std::max(1, int(area.height() * scale)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  painter.scale(scale, scale);
  painter.translate(-area.topLeft());
  GraphicsContextScope context(&painter);
  PaintDrawing(drawing, area, DRPaintMode::Image, nullptr, nullptr);
  return image;
}

}  // namespace

// Every picture that imports elements opens at its header's scale: what it
// draws, texts aside (some writers set labels beyond the picture, and
// substitute faces measure texts), stays within its frame's size (3 %
// spare: test-167 draws 2.5 % beyond its frame's height), and most
// pictures (three in four) fill their frames on one side at least within
// 2 %, the rest leaving margins inside their frames; none of its texts
// wraps. With TWDRAW_EMF_CONTACT_SHEET naming a PNG, the imports are also
// drawn there as a grid to be looked at.
TEST(EmfCorpus, PicturesOpenAtTheirHeadersScale) {
  const QStringList files = EmfFiles(CorpusFolder("emf"));
  if (files.isEmpty()) GTEST_SKIP() << "the EMF corpus is not present beside the checkout";
  const QString sheetPath = qEnvironmentVariable("TWDRAW_EMF_CONTACT_SHEET");
  constexpr int kCell = 200;
  constexpr int kColumns = 10;
  QImage sheet;
  if (!sheetPath.isEmpty()) {
    sheet = QImage(kColumns * kCell, int((files.size() + kColumns - 1) / kColumns) * kCell, QImage::Format_RGB32);
    sheet.fill(QColor(200, 200, 200));
  }
  int checked = 0;
  int filled = 0;
  int index = 0;
  for (const QString& file : files) {
    const int cell = index++;
    const QByteArray data = ReadBytes(file);
    QString error;
    std::optional<DRElementList> elements = ElementsFromEmfData(data, &error);
    if (!elements || elements->empty()) continue;
    const std::optional<QSizeF> frame =
        EmfFrameSize(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    const QRectF extent = FramesExtent(*elements, false, false);
    // Each string is one line on the device, and one in its text box.
    for (const auto& element : *elements) {
      const auto* text = dynamic_cast<const DRElementText*>(element.get());
      if (!text) continue;
      TextBoxWrap wrap = TextBoxWrap::kUnknown;
      text->measuredSize(ConvertMeasureRect(text->frame()).width(), &wrap);
      EXPECT_EQ(wrap, TextBoxWrap::kNone) << qPrintable(file) << ": " << qPrintable(text->text());
    }
    if (frame) {
      ++checked;
      const double width = extent.width() / frame->width();
      const double height = extent.height() / frame->height();
      EXPECT_LE(width, 1.03) << qPrintable(file);
      EXPECT_LE(height, 1.03) << qPrintable(file);
      filled += std::max(width, height) >= 0.98;
      std::printf("%s: %.1f x %.1f pt, frame %.1f x %.1f (%.3f, %.3f)\n", qPrintable(QFileInfo(file).fileName()),
                  extent.width(), extent.height(), frame->width(), frame->height(), width, height);
    }
    if (!sheet.isNull()) {
      const QRectF whole = FramesExtent(*elements);
      const QImage image = RenderCell(std::move(*elements), whole, kCell - 8);
      QPainter painter(&sheet);
      const QPoint at((cell % kColumns) * kCell + 4, (cell / kColumns) * kCell + 4);
      painter.drawImage(at, image);
      painter.setPen(Qt::blue);
      painter.drawText(QRect(at, QSize(kCell - 8, kCell - 8)), Qt::AlignBottom | Qt::AlignLeft,
                       QFileInfo(file).baseName());
    }
  }
  EXPECT_GT(checked, 0);
  EXPECT_GE(filled * 4, checked * 3) << filled << " of " << checked;
  if (!sheet.isNull()) EXPECT_TRUE(sheet.save(sheetPath)) << qPrintable(sheetPath);
}

// A halo of 21,229 opaque boxes of no characters (EXTTEXTOUTA) around an
// ellipse, after one opaque box over the whole frame, under an isotropic
// mapping: the header's bounds end at the ellipse, while the halo reaches
// above and below it, within the header's frame. The halo is drawn whole:
// on the device it reaches 106.8 units above the ellipse and 37.8 below,
// of an ellipse 772 wide; its ink is about as much wider than tall as the
// office suite draws it (1.30; how much of the fading halo counts as ink
// moves that by a few hundredths).
TEST(EmfCorpus, HaloBeyondTheHeaderBoundsIsDrawnWhole) {
  QString path = QStringLiteral(TWDRAW_SOURCE_DIR "/../shared/fixtures/emf-halo-of-boxes.emf");
  if (!QFile::exists(path)) path = QStringLiteral(TWDRAW_SOURCE_DIR "/../../shared/fixtures/emf-halo-of-boxes.emf");
  if (!QFile::exists(path)) GTEST_SKIP() << "the shared fixtures are not present beside the checkout";
  std::optional<DRElementList> elements = ElementsFromEmfData(ReadBytes(path), nullptr);
  ASSERT_TRUE(elements && !elements->empty());
  QRectF ellipse, drawn;
  for (const auto& element : *elements) {
    if (dynamic_cast<const DRElementText*>(element.get())) continue;
    const QRectF frame = ConvertMeasureRect(element->frame());
    if (dynamic_cast<const DRElementEllipse*>(element.get())) {
      EXPECT_TRUE(ellipse.isNull());
      ellipse = frame;
    }
    drawn = drawn.isNull() ? frame : drawn.united(frame);
  }
  ASSERT_FALSE(ellipse.isNull());
  EXPECT_NEAR((ellipse.top() - drawn.top()) / ellipse.width(), 106.8 / 772, 0.005);
  EXPECT_NEAR((drawn.bottom() - ellipse.bottom()) / ellipse.width(), 37.8 / 772, 0.005);
  const QRectF extent = FramesExtent(*elements);
  const QRect ink = InkBounds(RenderCell(std::move(*elements), extent, 800), Qt::white, 24);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_NEAR(double(ink.width()) / ink.height(), 1.30, 0.1);
}

namespace {

// How a text's reference point stands to its line, as SETTEXTALIGN's
// vertical bits say.
enum class LineAlignment { kTop = 0, kBottom = 8, kBaseline = 24 };

// A text the file draws: its string, the width its record's bounds give,
// those bounds (device units) and its line's alignment.
struct BoundedText {
  QString text;
  double width = 0;
  QRect bounds;
  LineAlignment alignment = LineAlignment::kTop;
};

// The texts of the EXTTEXTOUTA and EXTTEXTOUTW records whose bounds are
// given (right not left of left) and lie within the header's (some writers
// give logical units there), in record order, with the alignment set for
// them (SAVEDC and RESTOREDC keep and bring back the alignment).
std::vector<BoundedText> BoundedTexts(const QByteArray& data) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  const size_t length = size_t(data.size());
  auto u32 = [bytes](size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  std::vector<BoundedText> texts;
  if (length < 24) return texts;
  const QRect picture(QPoint(int32_t(u32(8)), int32_t(u32(12))), QPoint(int32_t(u32(16)), int32_t(u32(20))));
  uint32_t align = 0;
  std::vector<uint32_t> saved;
  for (size_t offset = 0; offset + 8 <= length;) {
    const uint32_t type = u32(offset), size = u32(offset + 4);
    if (size < 8 || size > length - offset) break;
    if (type == 22 && size >= 12) align = u32(offset + 8);
    if (type == 33) saved.push_back(align);
    if (type == 34 && !saved.empty()) {
      align = saved.back();
      saved.pop_back();
    }
    if ((type == 83 || type == 84) && size >= 76) {
      const QRect bounds(QPoint(int32_t(u32(offset + 8)), int32_t(u32(offset + 12))),
                         QPoint(int32_t(u32(offset + 16)), int32_t(u32(offset + 20))));
      const uint32_t count = u32(offset + 44), at = u32(offset + 48);
      const size_t bytesPerCode = type == 84 ? 2 : 1;
      if (bounds.isValid() && picture.contains(bounds) && count > 0 && at <= size &&
          count <= (size - at) / bytesPerCode) {
        QString text;
        for (uint32_t i = 0; i < count; ++i) {
          const size_t code = offset + at + i * bytesPerCode;
          text.append(QChar(char16_t(type == 84 ? bytes[code] | bytes[code + 1] << 8 : bytes[code])));
        }
        texts.push_back({text, double(bounds.width()), bounds, (align & 16) ? LineAlignment::kBaseline : LineAlignment(align & 8)});
      }
    }
    offset += size;
  }
  return texts;
}

// Calls `visit` with each text element the file made and the record that
// drew it, matched by their strings in record order; texts without such a
// record are passed over.
void ForEachTextWithItsRecord(const DRElementList& elements, const std::vector<BoundedText>& records,
                              const std::function<void(const DRElementText&, const BoundedText&)>& visit) {
  size_t next = 0;
  for (const auto& element : elements) {
    const auto* text = dynamic_cast<const DRElementText*>(element.get());
    if (!text) continue;
    size_t match = next;
    while (match < records.size() && records[match].text != text->text()) ++match;
    if (match == records.size()) continue;
    next = match + 1;
    visit(*text, records[match]);
  }
}

// Each imported text's one-line width and the width its record's bounds
// give, both in points: the texts are paired with the records in order, by
// their strings (a text whose record has no bounds, or that is shown in
// other characters, is left out, and so are a turned text, whose bounds are
// not its width, and blanks, which writers space as they please).
// Texts of fewer than `minCharacters` characters are left out too.
std::vector<std::pair<double, double>> TextWidths(const QByteArray& data, qsizetype minCharacters = 0) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  const size_t length = size_t(data.size());
  const std::vector<BoundedText> records = BoundedTexts(data);
  std::optional<DRElementList> elements = ElementsFromEmfData(data, nullptr);
  if (records.empty() || !elements) return {};
  const double across = EmfFrameScale(bytes, length).x();
  std::vector<std::pair<double, double>> widths;
  ForEachTextWithItsRecord(*elements, records, [&](const DRElementText& text, const BoundedText& record) {
    if (text.rotation() != 0 || text.text().trimmed().isEmpty() || text.text().trimmed().size() < minCharacters)
      return;
    widths.emplace_back(SizeOfTextInFont(text.text(), text.textInfo().fontValue()).width(), record.width * across);
  });
  return widths;
}

// All the texts' width over all their bounds' width: a chart's texts set
// side by side.
double TotalWidthRatio(const std::vector<std::pair<double, double>>& widths) {
  double ours = 0, theirs = 0;
  for (const auto& [our, their] : widths) {
    ours += our;
    theirs += their;
  }
  return theirs > 0 ? ours / theirs : 0;
}

double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const double at = q * double(values.size() - 1);
  const size_t below = size_t(at);
  const double above = below + 1 < values.size() ? values[below + 1] : values[below];
  return values[below] + (above - values[below]) * (at - double(below));
}

}  // namespace

// A chart's texts are as wide as the file's own record bounds say, within
// 5 % taken together (each text's width in pixels is rounded where the file
// was made, which a short one feels most), on a device whose pixels are
// taller than wide (test-000, 1280 x 800 pixels over 320 x 240 mm) and on a
// square one (test-002). Over every chart of the corpus the median of the
// charts' ratios is printed with its quartiles.
TEST(EmfCorpus, TextsAreAsWideAsTheirRecordBounds) {
  const QString folder = CorpusFolder("emf");
  if (EmfFiles(folder).isEmpty()) GTEST_SKIP() << "the EMF corpus is not present beside the checkout";
  for (const char* name : {"test-000.emf", "test-002.emf"}) {
    SCOPED_TRACE(name);
    const auto widths = TextWidths(ReadBytes(QDir(folder).filePath(QLatin1String(name))));
    EXPECT_GE(widths.size(), 14u);
    EXPECT_NEAR(TotalWidthRatio(widths), 1.0, 0.05);
  }
  std::vector<double> charts;
  int outside = 0;
  for (const QString& file : EmfFiles(folder)) {
    const auto widths = TextWidths(ReadBytes(file));
    if (widths.empty()) continue;
    charts.push_back(TotalWidthRatio(widths));
    outside += std::fabs(charts.back() - 1) > 0.05;
  }
  if (charts.empty()) return;
  std::printf("Text width over record bounds: %zu charts, median %.3f (quartiles %.3f / %.3f), %d beyond 5 %%\n",
              charts.size(), Quantile(charts, 0.5), Quantile(charts, 0.25), Quantile(charts, 0.75), outside);
}

// Each text run's width over the width its record's bounds give, per chart
// the median of its runs of three characters or more (the bounds are whole
// pixels, so that a run of one or two is a few pixels wide, and one pixel
// more or less is much of it): on a device whose pixels are not square (the
// header's scale differs across and down) every chart within 0.93-1.05,
// the fonts that ask for a width of their own included (test-116: height
// -250, width 94 in units square on paper, a condensed face); on square
// devices the median chart within 0.95-1.05; and the two kinds' medians
// within 3 % of each other. Printed per chart with TWDRAW_EMF_TEXT_WIDTHS.
TEST(EmfCorpus, TextRunsAreAsWideAsTheirRecordBoundsOnEveryDevice) {
  const QString folder = CorpusFolder("emf");
  if (EmfFiles(folder).isEmpty()) GTEST_SKIP() << "the EMF corpus is not present beside the checkout";
  const bool print = !qEnvironmentVariableIsEmpty("TWDRAW_EMF_TEXT_WIDTHS");
  std::vector<double> square, nonSquare;
  for (const QString& file : EmfFiles(folder)) {
    const QByteArray data = ReadBytes(file);
    const auto widths = TextWidths(data, 3);
    std::vector<double> runs;
    for (const auto& [ours, theirs] : widths) {
      if (theirs > 0) runs.push_back(ours / theirs);
    }
    if (runs.empty()) continue;
    const double median = Quantile(runs, 0.5);
    const QPointF scale = EmfFrameScale(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    const bool squarePixels = scale.x() == scale.y();
    (squarePixels ? square : nonSquare).push_back(median);
    if (!squarePixels) {
      EXPECT_GE(median, 0.93) << qPrintable(file);
      EXPECT_LE(median, 1.05) << qPrintable(file);
    }
    if (print)
      std::printf("%s %s %zu runs, median %.3f\n", qPrintable(QFileInfo(file).fileName()),
                  squarePixels ? "square" : "non-square", runs.size(), median);
  }
  ASSERT_FALSE(square.empty());
  ASSERT_FALSE(nonSquare.empty());
  const double squareMedian = Quantile(square, 0.5), nonSquareMedian = Quantile(nonSquare, 0.5);
  std::printf("Text run width over record bounds, median per chart: square %.3f (%zu charts), non-square %.3f (%zu)\n",
              squareMedian, square.size(), nonSquareMedian, nonSquare.size());
  EXPECT_GE(squareMedian, 0.95);
  EXPECT_LE(squareMedian, 1.05);
  EXPECT_NEAR(nonSquareMedian / squareMedian, 1.0, 0.03);
}

namespace {

// The picture with a small rectangle drawn first, at device (-1000, -1000)
// before any mapping is set: the import moves it to the drawing's origin,
// so that where each element came from on the device can be told.
QByteArray WithMarkerUpLeft(const QByteArray& data) {
  if (data.size() < 8) return data;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  const qsizetype headerSize = qsizetype(uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 |
                                         uint32_t(bytes[7]) << 24);
  if (headerSize < 8 || headerSize > data.size()) return data;
  QByteArray marker;
  for (const int32_t value : {43, 24, -1000, -1000, -990, -990}) {
    for (int i = 0; i < 4; ++i) marker.append(char((uint32_t(value) >> (8 * i)) & 0xFF));
  }
  return data.left(headerSize) + marker + data.mid(headerSize);
}

// The faces the charts name, with the ascent and descent their writer
// set lines by, in units of an em of 2048.
struct NamedFaceMetrics {
  const char* family;
  double ascent, descent;
};
constexpr NamedFaceMetrics kNamedFaces[] = {
    {"Arial", 1854, 434}, {"Times New Roman", 1825, 443}, {"Courier New", 1705, 615}};

// One unturned text of a chart, paired with its record as TextWidths pairs
// them: the drawn line's top and bottom (its first baseline less the
// font's ascent, and plus its descent) less the record's bounds' top and
// bottom, and its baseline less where the face the file names sets it in
// that cell, in device units; the cell's height over the drawn line's, and
// the cell's height less the line's; whether the cell holds the line's
// baseline; the face the file names and the face drawn, and whether the
// face drawn has the named face's ascent and descent (within 1 %).
struct LineRun {
  LineAlignment alignment = LineAlignment::kTop;
  double top = 0, bottom = 0, baseline = 0, cellShare = 0, cellExcess = 0;
  bool holdsBaseline = false;
  QString named, drawn;
  bool sameMetrics = false;
};

const NamedFaceMetrics* NamedFace(const QString& family) {
  for (const NamedFaceMetrics& face : kNamedFaces) {
    if (family.compare(QLatin1String(face.family), Qt::CaseInsensitive) == 0) return &face;
  }
  return nullptr;
}

std::vector<LineRun> TextLineRuns(const QByteArray& original) {
  std::vector<LineRun> runs;
  const QByteArray data = WithMarkerUpLeft(original);
  const std::vector<BoundedText> records = BoundedTexts(original);
  std::optional<DRElementList> elements = ElementsFromEmfData(data, nullptr);
  if (records.empty() || !elements) return runs;
  const double down = EmfFrameScale(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())).y();
  ForEachTextWithItsRecord(*elements, records, [&](const DRElementText& text, const BoundedText& record) {
    if (text.rotation() != 0 || text.text().trimmed().isEmpty()) return;
    const QRectF frame = ConvertMeasureRect(text.frame());
    const std::vector<TextBoxLine> lines = TextBoxLines(text.textInfo().expressWithText(text.text(), false),
                                                        frame.width());
    if (lines.empty()) return;
    const QFont font = text.textInfo().fontValue();
    const QFontMetricsF metrics(font, TextReferenceDevice());
    LineRun run;
    run.alignment = record.alignment;
    run.drawn = DrawnFamilyName(font);
    const QStringList requested = CssFamilyItems(text.textInfo().requestedFamilies());
    run.named = requested.isEmpty() ? run.drawn : requested.front();
    const NamedFaceMetrics* named = NamedFace(run.named);
    // The named face's share of the cell above the baseline; Arial's where
    // the face is not known.
    const double ascentShare = named ? named->ascent / (named->ascent + named->descent) : 1854.0 / (1854 + 434);
    if (named) {
      QFont em = font;
      em.setPointSizeF(2048);
      em.setStretch(QFont::AnyStretch);
      const QFontMetricsF large(em, TextReferenceDevice());
      run.sameMetrics = std::fabs(large.ascent() - named->ascent) <= 0.01 * named->ascent &&
                        std::fabs(large.descent() - named->descent) <= 0.01 * named->ascent;
    }
    const QRect& cell = record.bounds;
    const double baseline = (frame.top() + lines[0].baseline) / down - 1000;
    run.top = baseline - metrics.ascent() / down - cell.top();
    run.bottom = baseline + metrics.descent() / down - cell.bottom();
    run.baseline = baseline - (cell.top() + (cell.bottom() - cell.top()) * ascentShare);
    const double line = (metrics.ascent() + metrics.descent()) / down;
    run.cellShare = (cell.bottom() - cell.top()) / line;
    run.cellExcess = cell.bottom() - cell.top() - line;
    run.holdsBaseline = baseline > cell.top() && baseline < cell.bottom();
    runs.push_back(run);
  });
  return runs;
}

const char* AlignmentName(LineAlignment alignment) {
  switch (alignment) {
    case LineAlignment::kTop:
      return "top";
    case LineAlignment::kBottom:
      return "bottom";
    case LineAlignment::kBaseline:
      return "baseline";
  }
  return "?";
}

}  // namespace

// Each chart's unturned texts lie where their records' bounds (the line's
// cell, in device pixels) put them. Where the face drawn has the ascent and
// descent of the face the file names (Liberation Sans for Arial) and the
// cell is the line's height within a pixel (the writer's rounding; some
// writers give the cells of other sizes), the line drawn is the cell: per
// chart and alignment, the median of its top less the cell's top, and of
// its bottom less the cell's bottom, within a pixel. Left out: charts whose
// bounds are not the lines' cells on the device (their median cell is not
// within 0.6-1.67 of the line's height), and texts whose bounds do not hold
// their baseline (a writer that gives a baseline-aligned text the bounds of
// a line hung from its reference point). On three charts whose labels hang
// from their reference points and whose titles stand on them (15, 18 and
// 41 texts), the median baseline lies within a pixel of where the named
// face sets it in the cell, whatever face draws. With
// TWDRAW_EMF_TEXT_LINES set, a table of the charts' medians is printed.
// Skipped with the reason where no face of the named faces' metrics is
// installed.
TEST(EmfCorpus, TextLinesLieInTheirRecordBounds) {
  const QString folder = CorpusFolder("emf");
  if (EmfFiles(folder).isEmpty()) GTEST_SKIP() << "the EMF corpus is not present beside the checkout";
  const bool print = !qEnvironmentVariableIsEmpty("TWDRAW_EMF_TEXT_LINES");
  int measured = 0;
  QStringList substitutes;
  for (const QString& file : EmfFiles(folder)) {
    const QString name = QFileInfo(file).fileName();
    SCOPED_TRACE(qPrintable(name));
    const std::vector<LineRun> runs = TextLineRuns(ReadBytes(file));
    if (runs.empty()) continue;
    const bool named = name == QLatin1String("test-002.emf") || name == QLatin1String("test-022.emf") ||
                       name == QLatin1String("test-064.emf");
    std::vector<double> shares, baselines;
    for (const LineRun& run : runs) {
      shares.push_back(run.cellShare);
      baselines.push_back(run.baseline);
    }
    const double share = Quantile(shares, 0.5);
    const bool cells = share >= 0.6 && share <= 1 / 0.6;
    if (named) {
      EXPECT_GE(runs.size(), 10u);
      EXPECT_TRUE(cells) << share;
      EXPECT_LE(std::fabs(Quantile(baselines, 0.5)), 1.0);
    }
    if (!cells) {
      if (print) std::printf("%-13s bounds are not the lines' cells (median cell %.2f lines)\n", qPrintable(name), share);
      continue;
    }
    for (const LineAlignment alignment : {LineAlignment::kTop, LineAlignment::kBaseline, LineAlignment::kBottom}) {
      std::vector<double> tops, bottoms, excesses;
      bool sameMetrics = true;
      size_t elsewhere = 0;
      QString faces;
      for (const LineRun& run : runs) {
        if (run.alignment != alignment) continue;
        if (!run.holdsBaseline) {
          ++elsewhere;
          continue;
        }
        tops.push_back(run.top);
        bottoms.push_back(run.bottom);
        excesses.push_back(run.cellExcess);
        sameMetrics = sameMetrics && run.sameMetrics;
        const QString face = run.named == run.drawn ? run.drawn : run.named + QStringLiteral(" as ") + run.drawn;
        if (!faces.contains(face)) faces += (faces.isEmpty() ? QString() : QStringLiteral(", ")) + face;
        if (!run.sameMetrics && !substitutes.contains(face)) substitutes.append(face);
      }
      if (print && elsewhere > 0)
        std::printf("%-13s %-8s %3zu runs whose bounds do not hold their baseline\n", qPrintable(name),
                    AlignmentName(alignment), elsewhere);
      if (tops.empty()) continue;
      const double top = Quantile(tops, 0.5), bottom = Quantile(bottoms, 0.5), excess = Quantile(excesses, 0.5);
      const bool lineHigh = std::fabs(excess) <= 1;
      if (print)
        std::printf("%-13s %-8s %3zu runs, top %+.2f px (%+.2f to %+.2f), bottom %+.2f px (%+.2f to %+.2f), "
                    "cell %+.2f px, %s%s\n",
                    qPrintable(name), AlignmentName(alignment), tops.size(), top, Quantile(tops, 0),
                    Quantile(tops, 1), bottom, Quantile(bottoms, 0), Quantile(bottoms, 1), excess, qPrintable(faces),
                    !sameMetrics ? " (other metrics)" : !lineHigh ? " (cell of another size)" : "");
      if (!sameMetrics || !lineHigh) continue;
      ++measured;
      EXPECT_LE(std::fabs(top), 1.0) << AlignmentName(alignment) << " in " << qPrintable(faces);
      EXPECT_LE(std::fabs(bottom), 1.0) << AlignmentName(alignment) << " in " << qPrintable(faces);
    }
  }
  std::printf("Text lines against their record bounds: %d chart alignments drawn in faces of the named metrics\n",
              measured);
  if (measured == 0)
    GTEST_SKIP() << "no face of the named faces' metrics is installed (" << qPrintable(substitutes.join(u"; "))
                 << "): the lines' tops and bottoms are not measured";
}

// An office suite's text-only picture (three lines, the first of a font
// height of -1058 at 2540 logical units to 96 device pixels: 40 pixels on
// a device of 0.263 mm pixels) opens at the sizes the file means: 30, 24
// and 21 points, baselines 60 points apart; moving one text higher (a
// copy with its reference point and bounds raised) leaves every size and
// the others' spacing as they were.
TEST(EmfCorpus, TextOnlyPictureTakesTheHeadersScale) {
  const QString path = EmfCorpora() + QStringLiteral("libreoffice/simple09_text.emf");
  if (!QFile::exists(path)) GTEST_SKIP() << "the office suite's EMF files are not present beside the checkout";
  const QByteArray original = ReadBytes(path);
  // The copy: the first text record 1000 logical units higher.
  QByteArray moved = original;
  auto i32 = [&moved](qsizetype at) {
    return int32_t(uint32_t(uint8_t(moved[at])) | uint32_t(uint8_t(moved[at + 1])) << 8 |
                   uint32_t(uint8_t(moved[at + 2])) << 16 | uint32_t(uint8_t(moved[at + 3])) << 24);
  };
  auto setI32 = [&moved](qsizetype at, int32_t value) {
    for (int i = 0; i < 4; ++i) moved[at + i] = char((uint32_t(value) >> (8 * i)) & 0xFF);
  };
  bool raised = false;
  for (qsizetype offset = 0; offset + 8 <= moved.size() && !raised;) {
    const int32_t type = i32(offset), size = i32(offset + 4);
    if (size < 8 || size > moved.size() - offset) break;
    if (type == 84 && size >= 76) {
      for (const qsizetype field : {12, 20, 40}) setI32(offset + field, i32(offset + field) - 1000);
      raised = true;
    }
    offset += size;
  }
  ASSERT_TRUE(raised);
  struct Line {
    QString text;
    double size;
    double baseline;
  };
  auto lines = [](const QByteArray& data) {
    std::vector<Line> found;
    std::optional<DRElementList> elements = ElementsFromEmfData(data, nullptr);
    if (!elements) return found;
    for (const auto& element : *elements) {
      if (const auto* text = dynamic_cast<const DRElementText*>(element.get())) {
        const QFont font = text->textInfo().fontValue();
        const double ascent = QFontMetricsF(font, TextReferenceDevice()).ascent();
        found.push_back({text->text(), font.pointSizeF(), ConvertMeasureRect(text->frame()).top() + ascent});
      }
    }
    return found;
  };
  const std::vector<Line> before = lines(original), after = lines(moved);
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(after.size(), 3u);
  const double sizes[3] = {30, 24, 21};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(before[i].text.toStdString());
    EXPECT_DOUBLE_EQ(before[i].size, sizes[i]);
    EXPECT_DOUBLE_EQ(after[i].size, sizes[i]);
  }
  // 80 device pixels from baseline to baseline.
  EXPECT_NEAR(before[1].baseline - before[0].baseline, 60, 0.5);
  EXPECT_NEAR(before[2].baseline - before[1].baseline, 60, 0.5);
  EXPECT_NEAR(after[2].baseline - after[1].baseline, 60, 0.5);
}

namespace {

// Mean absolute difference per channel, at most this (of 255), matches.
constexpr double kScoreTolerance = 16.0;
// The side both inked boxes are scaled to before they are compared.
constexpr int kScoreSide = 256;

// The inked box of an image over white, scaled to the compared size; its
// size before the scaling in `inked`.
QImage InkedAtScoreSize(const QImage& image, QSize* inked = nullptr) {
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
  }
  const QRect ink = InkBounds(flat, Qt::white, 24);
  if (ink.isEmpty()) return QImage();
  if (inked) *inked = ink.size();
  return flat.copy(ink)
      .scaled(kScoreSide, kScoreSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_RGB32);
}

// Whether the file draws a bitmap through a raster operation that combines
// with what lies below (a mask pair): SRCPAINT in a blit or STRETCHDIBITS.
bool UsesMasks(const QByteArray& data) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  const size_t length = size_t(data.size());
  auto u32 = [bytes](size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  for (size_t offset = 0; offset + 8 <= length;) {
    const uint32_t type = u32(offset), size = u32(offset + 4);
    if (size < 8 || size > length - offset) break;
    const size_t ropOffset = type == 81 ? 68 : (type >= 76 && type <= 78) ? 40 : 0;
    if (ropOffset && size >= ropOffset + 4 && u32(offset + ropOffset) == 0xEE0086) return true;
    offset += size;
  }
  return false;
}

struct Score {
  int files = 0, matched = 0, upsideDown = 0;
  int maskFiles = 0, maskMatched = 0;
};

// Scores one file against its reference rendering; false when either draws
// nothing (counted as not matching).
void ScoreFile(const QString& file, const QImage& reference, Score& score, QFile& list) {
  const QByteArray data = ReadBytes(file);
  const bool masks = UsesMasks(data);
  ++score.files;
  score.maskFiles += masks;
  double straight = -1, turned = -1;
  QSize theirInk;
  const QImage theirs = InkedAtScoreSize(reference, &theirInk);
  std::optional<DRElementList> elements = ElementsFromEmfData(data, nullptr);
  if (!theirs.isNull() && elements && !elements->empty()) {
    // Ours at about the reference's resolution, so that thin lines blur
    // alike when both are scaled.
    const QRectF extent = FramesExtent(*elements);
    const int side = std::max({theirInk.width(), theirInk.height(), 16});
    const QImage ours = InkedAtScoreSize(RenderCell(std::move(*elements), extent, side));
    if (!ours.isNull()) {
      straight = WorstChannelMeanDifference(ours, theirs);
      turned = WorstChannelMeanDifference(ours.mirrored(false, true), theirs);
      // TWDRAW_EMF_SCORE_IMAGES names a folder that gets ours beside theirs.
      const QString images = qEnvironmentVariable("TWDRAW_EMF_SCORE_IMAGES");
      if (!images.isEmpty()) {
        QImage pair(2 * kScoreSide, kScoreSide, QImage::Format_RGB32);
        QPainter painter(&pair);
        painter.drawImage(0, 0, ours);
        painter.drawImage(kScoreSide, 0, theirs);
        painter.end();
        pair.save(QDir(images).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".png")));
      }
    }
  }
  const bool matches = straight >= 0 && straight <= kScoreTolerance;
  score.matched += matches;
  score.maskMatched += matches && masks;
  // Better upside down: turned over, ours would match where it does not as
  // it stands (a picture that matches both ways is symmetric enough).
  score.upsideDown += straight > kScoreTolerance && turned >= 0 && turned <= kScoreTolerance;
  if (list.isOpen())
    list.write(QStringLiteral("%1 %2 %3 %4%5\n")
                   .arg(QFileInfo(file).fileName(), matches ? QStringLiteral("pass") : QStringLiteral("FAIL"),
                        QString::number(straight, 'f', 1), QString::number(turned, 'f', 1),
                        masks ? QStringLiteral(" masks") : QString())
                   .toUtf8());
}

void PrintScore(const char* folder, const Score& score) {
  std::printf("%-12s files %3d, match %3d (%.0f %%), better upside down %d; with masks %d, match %d\n", folder,
              score.files, score.matched, 100.0 * score.matched / std::max(score.files, 1), score.upsideDown,
              score.maskFiles, score.maskMatched);
  std::fflush(stdout);
}

}  // namespace

// How many imports match the office suite's rendering of the same file: both
// cropped to their inked box and scaled to one size, the worst channel's mean
// difference within 16 of 255; and how many match better turned upside down.
// Printed, not asserted, and only when TWDRAW_EMF_SCORE is set. The office
// suite's files carry their renderings; for the converter's test files,
// TWDRAW_EMF_SCORE_REFERENCES names a folder of NAME.png renderings made by
// the suite (`soffice --headless --convert-to png`). TWDRAW_EMF_SCORE_LIST
// names a file that gets each file's verdict.
TEST(EmfCorpus, ScoreAgainstTheOfficeSuite) {
  if (qEnvironmentVariableIsEmpty("TWDRAW_EMF_SCORE")) GTEST_SKIP() << "set TWDRAW_EMF_SCORE=1 to print the score";
  QFile list(qEnvironmentVariable("TWDRAW_EMF_SCORE_LIST"));
  if (!list.fileName().isEmpty()) ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
  int scored = 0;
  const QString office = EmfCorpora() + QStringLiteral("libreoffice");
  Score officeScore;
  for (const QString& file : EmfFiles(office)) {
    const QImage reference(file.chopped(4) + QStringLiteral(".libreoffice.png"));
    if (!reference.isNull()) ScoreFile(file, reference, officeScore, list);
  }
  if (officeScore.files > 0) PrintScore("libreoffice", officeScore);
  scored += officeScore.files;
  const QString references = qEnvironmentVariable("TWDRAW_EMF_SCORE_REFERENCES");
  Score converterScore;
  if (!references.isEmpty()) {
    for (const QString& file : EmfFiles(CorpusFolder("emf"))) {
      const QImage reference(QDir(references).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".png")));
      if (!reference.isNull()) ScoreFile(file, reference, converterScore, list);
    }
    PrintScore("libemf2svg", converterScore);
  }
  scored += converterScore.files;
  if (scored == 0) GTEST_SKIP() << "no EMF file with a reference rendering was found";
}
