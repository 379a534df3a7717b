#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "interchange/EmfImport.h"
#include "interchange/EmfRecords.h"
#include "model/DRDrawing.h"
#include "model/DrawingPainter.h"
#include "support/GraphicsContext.h"
#include "support/ImageFormat.h"
#include "testkit/QStringPrinter.h"
#include "testkit/TestFiles.h"

namespace {

QString CorpusFolder(const char* name) {
  return QStringLiteral(TWDRAW_SOURCE_DIR "/../shared/corpora/emf/libemf2svg/") + QLatin1String(name);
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

// The union of the elements' frames, in points.
QRectF FramesExtent(const DRElementList& elements) {
  QRectF extent;
  for (const auto& element : elements) {
    const QRectF frame = ConvertMeasureRect(element->frame());
    extent = extent.isNull() ? frame : extent.united(frame);
  }
  return extent;
}

// The elements rendered over white into a cell of the sheet, scaled to fit.
QImage RenderCell(DRElementList elements, const QRectF& extent, int side) {
  DRDrawing drawing;
  drawing.elements() = std::move(elements);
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

// Every picture that imports elements opens at its header frame's size
// within 2 %: it fits the frame and fills it on one side at least. With
// TWDRAW_EMF_CONTACT_SHEET naming a PNG, the imports are also drawn there
// as a grid to be looked at.
TEST(EmfCorpus, PicturesOpenAtTheirFrameSize) {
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
  int index = 0;
  for (const QString& file : files) {
    const int cell = index++;
    const QByteArray data = ReadBytes(file);
    QString error;
    std::optional<DRElementList> elements = ElementsFromEmfData(data, &error);
    if (!elements || elements->empty()) continue;
    const std::optional<QSizeF> frame =
        EmfFrameSize(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    const QRectF extent = FramesExtent(*elements);
    if (frame) {
      ++checked;
      const double width = extent.width() / frame->width();
      const double height = extent.height() / frame->height();
      EXPECT_LE(width, 1.02) << qPrintable(file);
      EXPECT_LE(height, 1.02) << qPrintable(file);
      EXPECT_GE(std::max(width, height), 0.98) << qPrintable(file) << ": " << width << " x " << height;
      std::printf("%s: %.1f x %.1f pt, frame %.1f x %.1f (%.3f, %.3f)\n", qPrintable(QFileInfo(file).fileName()),
                  extent.width(), extent.height(), frame->width(), frame->height(), width, height);
    }
    if (!sheet.isNull()) {
      const QImage image = RenderCell(std::move(*elements), extent, kCell - 8);
      QPainter painter(&sheet);
      const QPoint at((cell % kColumns) * kCell + 4, (cell / kColumns) * kCell + 4);
      painter.drawImage(at, image);
      painter.setPen(Qt::blue);
      painter.drawText(QRect(at, QSize(kCell - 8, kCell - 8)), Qt::AlignBottom | Qt::AlignLeft,
                       QFileInfo(file).baseName());
    }
  }
  EXPECT_GT(checked, 0);
  if (!sheet.isNull()) EXPECT_TRUE(sheet.save(sheetPath)) << qPrintable(sheetPath);
}
