/*
 * Exercises the image-writing functions: ImageData encodes in memory, SaveImage writes a file, and
 * TiffFromImage, SaveQuartzImage, SaveQuicklookImage, LimitImageSizeForSave and
 * ResizeImageAndSaveToJPEG cover the rest. Each test draws a known pattern with TestImage, encodes
 * it, and reads the bytes or pixels back to check the format, size, resolution, compression and
 * colours. SaveImage is checked for the name it returns: the extension it picks, numbered unique
 * names, and replacing a file in place. Failure cases check that error reasons are filled in and
 * that earlier files survive. One case injects a fault through SetAtomicSwapFaultHook and restores
 * the previous hook straight after the call. Outside tools such as tiffinfo, heif-info and pdfinfo
 * are optional, and their checks are skipped when the tool is absent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cmath>

#include "platform/AtomicSwap.h"
#include "platform/HeifCodec.h"
#include "support/CSImage.h"
#include "support/ImageFormat.h"
#include "support/ImageSaving.h"
#include "testkit/LogCapture.h"

namespace {

// Draws a white image with a red top-left quadrant and a blue bottom-right quadrant. "w - w / 2"
// covers the odd column or row left over by the integer halving. With alpha, the bottom two rows
// are made fully transparent, which later tests read back.
CSImage TestImage(int w, int h, bool alpha) {
  QImage image(w, h, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.fillRect(0, 0, w / 2, h / 2, Qt::red);
  p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(0, 0, 255));
  if (alpha) {
    // Source mode writes the transparent colour itself. Under the default mode, painting
    // transparent over white would leave the pixels unchanged.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(0, h - 2, w, 2, Qt::transparent);
  }
  // Ends painting before the QImage is handed on, so no painter is still active on it.
  p.end();
  return CSImage::initWithCGImage(image, QSizeF(0, 0));
}

// Returns an empty array when the file cannot be opened, so comparisons fail cleanly instead of
// throwing.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  // In a void helper, a failed ASSERT returns only from this helper, and the calling test carries
  // on.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
}

// The output of an outside checking tool, or a null string when it is missing.
QString RunTool(const QString& program, const QStringList& arguments) {
  if (QStandardPaths::findExecutable(program).isEmpty()) return {};
  QProcess process;
  process.start(program, arguments);
  // Waits up to 60 seconds; a tool that does not finish is treated like a missing one. Stdout and
  // stderr are joined, so a check finds its text whichever stream carries it.
  if (!process.waitForFinished(60000)) return {};
  return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
}

// Reads only the stored dimensions. An unreadable file gives an invalid QSize, which fails the
// size comparisons.
QSize ImageFileSize(const QString& path) {
  QImageReader reader(path);
  return reader.size();
}

}  // namespace

// Quality is clamped to 0...1: 1.7 encodes byte for byte like 1.0, and both -0.2 and NaN encode
// like 0.0. Byte equality relies on the encoder giving the same output for the same input.
TEST(ImageSaving, JpegQualityClamps) {
  const CSImage image = TestImage(64, 48, false);
  const QByteArray best = ImageData(image, kImageFormatJPEG, 0, 0, 1.0);
  const QByteArray worst = ImageData(image, kImageFormatJPEG, 0, 0, 0.0);
  ASSERT_EQ(ImageFormatFromData(best), kImageFormatJPEG);
  EXPECT_NE(best, worst);
  EXPECT_EQ(ImageData(image, kImageFormatJPEG, 0, 0, 1.7), best);
  EXPECT_EQ(ImageData(image, kImageFormatJPEG, 0, 0, -0.2), worst);
  EXPECT_EQ(ImageData(image, kImageFormatJPEG, 0, 0, std::nan("")), worst);
  EXPECT_GT(best.size(), worst.size());
}

// LZW is chosen only at quality 1.0; 0.99 already writes uncompressed TIFF. The final pixel
// comparison shows the compressed file decodes to the original.
TEST(ImageSaving, TiffIsLzwCompressedFromQualityOne) {
  QTemporaryDir dir;
  const CSImage image = TestImage(64, 48, true);
  const QString lzw = SaveImage(image, dir.filePath("lzw.tiff"), kImageFormatTIFF, false, nullptr, 0, 0, 1.0);
  const QString plain = SaveImage(image, dir.filePath("plain.tiff"), kImageFormatTIFF, false, nullptr, 0, 0, 0.99);
  ASSERT_EQ(lzw, dir.filePath("lzw.tiff"));
  ASSERT_EQ(plain, dir.filePath("plain.tiff"));
  const QString lzwInfo = RunTool("tiffinfo", {lzw});
  const QString plainInfo = RunTool("tiffinfo", {plain});
  if (lzwInfo.isNull() || plainInfo.isNull()) GTEST_SKIP() << "tiffinfo is not installed";
  EXPECT_TRUE(lzwInfo.contains("Compression Scheme: LZW")) << lzwInfo.toStdString();
  EXPECT_TRUE(plainInfo.contains("Compression Scheme: None")) << plainInfo.toStdString();
  EXPECT_TRUE(lzwInfo.contains("Image Width: 64 Image Length: 48")) << lzwInfo.toStdString();
  EXPECT_EQ(CSImage::initWithContentsOfFile(lzw).renderedBitmap({64, 48}), image.renderedBitmap({64, 48}));
}

// The recorded resolution is 72 × pixels ÷ points. For 100 × 80 from 50 × 40 that is 144 dpi, and
// the wide row gives 150/50 × 72 = 216 across but 40/40 × 72 = 72 down. The 0.5 tolerance absorbs
// rounding to whole dots per metre.
TEST(ImageSaving, BitmapsRecordTheResolutionOfTheirPixelsAtTheImagesSize) {
  // 50 x 40 points: at its own size one pixel a point, 72 dots an inch;
  // twice and three times as many pixels record twice and three times that.
  const CSImage image = TestImage(50, 40, true);
  QTemporaryDir dir;
  struct Row {
    ImageFormat format;
    const char* name;
    double width, height;  // pixels asked for; 0: the image's own
    double dpiX, dpiY;
  } rows[] = {
      {kImageFormatPNG, "own.png", 0, 0, 72, 72},           {kImageFormatTIFF, "own.tiff", 0, 0, 72, 72},
      {kImageFormatJPEG, "own.jpg", 0, 0, 72, 72},          {kImageFormatPNG, "double.png", 100, 80, 144, 144},
      {kImageFormatTIFF, "double.tiff", 100, 80, 144, 144}, {kImageFormatJPEG, "double.jpg", 100, 80, 144, 144},
      {kImageFormatPNG, "wide.png", 150, 40, 216, 72},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString path = SaveImage(image, dir.filePath(QString::fromLatin1(row.name)), row.format, false, nullptr,
                                   row.width, row.height, 1.0);
    ASSERT_FALSE(path.isEmpty());
    const QImage written(path);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), row.width > 0 ? QSize(int(row.width), int(row.height)) : QSize(50, 40));
    // Read back as the file records it: the dots a metre in PNG, dots an
    // inch in TIFF and JPEG.
    EXPECT_NEAR(written.dotsPerMeterX() * 0.0254, row.dpiX, 0.5);
    EXPECT_NEAR(written.dotsPerMeterY() * 0.0254, row.dpiY, 0.5);
    // The same in memory.
    QImage encoded;
    // Encodes the same row in memory, to show ImageData records the same resolution as SaveImage.
    ASSERT_TRUE(encoded.loadFromData(ImageData(image, row.format, row.width, row.height, 1.0)));
    EXPECT_NEAR(encoded.dotsPerMeterX() * 0.0254, row.dpiX, 0.5);
  }
}

// A wrong extension is replaced and only the last suffix changes, so "f.x.png" becomes "f.x.pdf".
// A matching extension keeps its case ("b.JPG"), and ".tif" becomes ".tiff". BMP and GIF requests
// are written as TIFF, both in the name and in the bytes.
TEST(ImageSaving, ExtensionFollowsTheFormat) {
  QTemporaryDir dir;
  const CSImage image = TestImage(20, 10, false);
  struct Row {
    const char* name;
    ImageFormat format;
    const char* written;
  } rows[] = {
      {"a.png", kImageFormatJPEG, "a.jpg"},  {"b.JPG", kImageFormatJPEG, "b.JPG"},
      {"c", kImageFormatPNG, "c.png"},       {"d.bmp", kImageFormatBMP, "d.tiff"},
      {"e.tif", kImageFormatTIFF, "e.tiff"}, {"f.x.png", kImageFormatPDF, "f.x.pdf"},
      {"g.gif", kImageFormatGIF, "g.tiff"},
  };
  for (const Row& row : rows) {
    const QString written = SaveImage(image, dir.filePath(row.name), row.format, false, nullptr, 0, 0, 0.8);
    EXPECT_EQ(written, dir.filePath(row.written)) << row.name;
    EXPECT_TRUE(QFileInfo::exists(written)) << row.name;
    const ImageFormat stored = ImageFormatFromData(ReadFile(written));
    EXPECT_EQ(stored, row.format == kImageFormatBMP || row.format == kImageFormatGIF ? kImageFormatTIFF : row.format)
        << row.name;
  }
  // When the extension changes, nothing is created under the name that was asked for.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.png")));
}

// With unique naming, an existing name gains "-1", then "-2", and the original file is left
// untouched. Without it, the file is replaced in place.
TEST(ImageSaving, UniqueNamesAndReplacing) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.jpg");
  WriteFile(path, "old contents");
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  const CSImage image = TestImage(20, 10, false);

  EXPECT_EQ(SaveImage(image, path, kImageFormatJPEG, true, nullptr, 0, 0, 0.5), dir.filePath("a-1.jpg"));
  EXPECT_EQ(SaveImage(image, path, kImageFormatJPEG, true, nullptr, 0, 0, 0.5), dir.filePath("a-2.jpg"));
  EXPECT_EQ(ReadFile(path), "old contents");

  EXPECT_EQ(SaveImage(image, path, kImageFormatJPEG, false, nullptr, 0, 0, 0.5), path);
  EXPECT_EQ(ImageFormatFromData(ReadFile(path)), kImageFormatJPEG);
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // a replaced file keeps its permissions
  // Nothing but the three images is left behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// The link's target does not exist, yet the name still counts as taken. The save goes to
// "shot-1.png", and the link and its target text stay as they were.
TEST(ImageSaving, AUniqueNameNeverReplacesADanglingLink) {
  QTemporaryDir dir;
  const QString link = dir.filePath("shot.png");
  ASSERT_EQ(::symlink("missing-target.png", QFile::encodeName(link).constData()), 0);
  const QString written = SaveImage(TestImage(20, 10, true), link, kImageFormatPNG, true, nullptr, 0, 0, 0);
  EXPECT_EQ(written, dir.filePath("shot-1.png"));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), dir.filePath("missing-target.png"));
}

// Each case resets the error first, so every reason read belongs to that save alone. A folder in
// the way gives code -50, and an unrenderable size gives a reason without the file name. A failed
// swap and a missing folder append the system's reason after the name.
TEST(ImageSaving, FailedSaveKeepsWhatWasThere) {
  QTemporaryDir dir;
  const CSImage image = TestImage(20, 10, false);

  // An item that cannot be replaced by a file: the save fails, the folder
  // and its contents stay.
  const QString folder = dir.filePath("shot.png");
  ASSERT_TRUE(QDir().mkpath(folder));
  WriteFile(folder + "/inside.txt", "keep me");
  CSError error;
  EXPECT_TRUE(SaveImage(image, folder, kImageFormatPNG, false, &error, 0, 0, 0).isEmpty());
  EXPECT_EQ(error.code(), -50);
  EXPECT_EQ(error.failureReason(), QStringLiteral("The image cannot be saved to \"%1\".").arg(folder));
  EXPECT_EQ(ReadFile(folder + "/inside.txt"), "keep me");

  // A size that cannot be rendered leaves the old file alone.
  const QString old = dir.filePath("old.png");
  WriteFile(old, "previous export");
  error = {};
  EXPECT_TRUE(SaveImage(image, old, kImageFormatPNG, false, &error, 200000, 200000, 0).isEmpty());
  EXPECT_EQ(error.failureReason(), "The image cannot be saved to the requested format.");
  EXPECT_EQ(ReadFile(old), "previous export");

  // The new file is complete but cannot take the old one's place.
  error = {};
  const AtomicSwapFaultHook previous =
      SetAtomicSwapFaultHook([](AtomicSwapStep step) { return step == AtomicSwapStep::Replace ? EIO : 0; });
  const QString written = SaveImage(image, old, kImageFormatPNG, false, &error, 0, 0, 0);
  // Restores the hook before any expectation runs, so later saves and later tests see normal
  // swaps.
  SetAtomicSwapFaultHook(previous);
  EXPECT_TRUE(written.isEmpty());
  // The system's reason follows the name.
  EXPECT_EQ(error.failureReason(),
            QStringLiteral("The image cannot be saved to \"%1\". The file can't be written.").arg(old));
  EXPECT_EQ(ReadFile(old), "previous export");

  // A folder that does not exist.
  const QString missing = dir.filePath("no/such/folder/x.png");
  error = {};
  EXPECT_TRUE(SaveImage(image, missing, kImageFormatPNG, false, &error, 0, 0, 0).isEmpty());
  EXPECT_EQ(error.failureReason(),
            QStringLiteral("The image cannot be saved to \"%1\". The file can't be found.").arg(missing));
  // The "shot.png" folder is not a file, so a count of one means only old.png remains and no
  // temporary survived any of the failures.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // just old.png, no temporaries
}

// In memory, format 0 gives JPEG for opaque images and PNG for images with alpha. On disk, a
// matching ".png" or ".jpg" extension is kept either way. An opaque ".tiff" becomes JPEG, while an
// image with alpha and no extension becomes TIFF.
TEST(ImageSaving, FormatZeroChoosesByAlphaAndPath) {
  QTemporaryDir dir;
  const CSImage opaque = TestImage(20, 10, false);
  const CSImage clear = TestImage(20, 10, true);
  EXPECT_EQ(ImageFormatFromData(ImageData(opaque, 0, 0, 0, 0.9)), kImageFormatJPEG);
  EXPECT_EQ(ImageFormatFromData(ImageData(clear, 0, 0, 0, 0.9)), kImageFormatPNG);

  struct Row {
    const char* name;
    bool alpha;
    const char* written;
  } rows[] = {
      {"o.png", false, "o.png"}, {"t.png", true, "t.png"},   {"o.tiff", false, "o.jpg"},
      {"t.jpg", true, "t.jpg"},  {"t.tiff", true, "t.tiff"}, {"t2", true, "t2.tiff"},
  };
  for (const Row& row : rows) {
    const QString written = SaveImage(row.alpha ? clear : opaque, dir.filePath(row.name), 0, false, nullptr, 0, 0, 0.9);
    EXPECT_EQ(written, dir.filePath(row.written)) << row.name;
  }
}

// A null image is not an error: nothing is written, no code or reason is set, and every entry
// point returns empty or false.
TEST(ImageSaving, NilImageWritesNothing) {
  QTemporaryDir dir;
  CSError error;
  EXPECT_TRUE(SaveImage(CSImage(), dir.filePath("x.png"), kImageFormatPNG, false, &error, 10, 10, 0).isEmpty());
  EXPECT_EQ(error.code(), 0);
  EXPECT_TRUE(error.failureReason().isEmpty());
  EXPECT_TRUE(ImageData(CSImage(), kImageFormatPNG, 10, 10, 0).isEmpty());
  EXPECT_TRUE(TiffFromImage(CSImage()).isEmpty());
  EXPECT_FALSE(SaveQuartzImage(QImage(), dir.filePath("y.png"), kImageFormatPNG, false, 0));
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// Only a real failure logs, and it logs once with a fixed prefix. A null image returns empty
// without logging. The cached size of 100000 × 100000 makes the 8 × 8 image impossible to render.
TEST(ImageSaving, TiffFromImageLogsOnlyItsFailures) {
  CSImage oversized = TestImage(8, 8, false);
  oversized.setCachedSize(QSizeF(100000, 100000));  // beyond any bitmap
  struct Row {
    const char* name;
    CSImage image;
    bool tiff;
    bool logged;
  } rows[] = {
      {"nil", CSImage(), false, false},
      {"drawable", TestImage(8, 8, false), true, false},
      {"too large to draw", oversized, false, true},
  };
  // Each row gets its own LogCapture, read right after the call, so lines from one row cannot be
  // counted against another.
  for (const Row& row : rows) {
    LogCapture log;
    const QByteArray tiff = TiffFromImage(row.image);
    EXPECT_EQ(ImageFormatFromData(tiff) == kImageFormatTIFF, row.tiff) << row.name;
    const QStringList lines = log.lines();
    if (row.logged) {
      ASSERT_EQ(lines.size(), 1) << row.name;
      EXPECT_TRUE(lines[0].startsWith("TIFFRepresentation failed: ")) << lines[0].toStdString();
    } else {
      EXPECT_TRUE(lines.isEmpty()) << row.name << ": " << lines.join(" | ").toStdString();
    }
  }
}

// Requires an HEVC encoder and fails rather than skips without one. The ".png" name becomes
// ".heic", and the 64 × 48 image is scaled to 32 × 24. Pixel (4, 4) lies in the red top-left
// quadrant. Row 29 of the 40 × 30 image is one of the two transparent rows, so low alpha there
// shows transparency survived the lowest quality.
TEST(ImageSaving, HeicIsWrittenAndReadBack) {
  ASSERT_TRUE(HeifCanEncode()) << "libheif has no HEVC encoder";
  QTemporaryDir dir;
  const CSImage image = TestImage(64, 48, false);
  const QString path = SaveImage(image, dir.filePath("photo.png"), kImageFormatHEIC, false, nullptr, 32, 24, 0.8);
  ASSERT_EQ(path, dir.filePath("photo.heic"));
  const QByteArray data = ReadFile(path);
  EXPECT_EQ(ImageFormatFromData(data), kImageFormatHEIC);
  EXPECT_EQ(HeifImageSize(data), QSize(32, 24));

  const CSImage back = CSImage::initWithContentsOfFile(path);
  ASSERT_EQ(back.size(), QSizeF(32, 24));
  const QRgb red = back.renderedBitmap({32, 24}).pixel(4, 4);
  EXPECT_GT(qRed(red), 200);
  EXPECT_LT(qGreen(red), 60);

  // The lowest quality still writes a readable file; alpha survives.
  const QByteArray lowest = ImageData(TestImage(40, 30, true), kImageFormatHEIC, 0, 0, 0.0);
  const CSImage alpha = CSImage::initWithData(lowest);
  ASSERT_FALSE(alpha.isNull());
  EXPECT_TRUE(alpha.hasAlpha());
  EXPECT_LT(qAlpha(alpha.renderedBitmap({40, 30}).pixel(20, 29)), 40);

  const QString info = RunTool("heif-info", {path});
  if (info.isNull()) GTEST_SKIP() << "heif-info is not installed";
  EXPECT_TRUE(info.contains("32x24")) << info.toStdString();
}

// For PDF the requested size is the page size in points, here 144 × 72. Pixel (10, 10) falls in
// the red quarter, which is 72 × 36 at that size. The pdfinfo check runs only when the tool is
// present and never skips the test.
TEST(ImageSaving, PdfPageHasTheRequestedSizeInPoints) {
  QTemporaryDir dir;
  const QString path =
      SaveImage(TestImage(40, 20, false), dir.filePath("page"), kImageFormatPDF, false, nullptr, 144, 72, 0);
  ASSERT_EQ(path, dir.filePath("page.pdf"));
  const CSImage back = CSImage::initWithContentsOfFile(path);
  EXPECT_EQ(back.size(), QSizeF(144, 72));
  const QImage pixels = back.renderedBitmap({144, 72});
  EXPECT_GT(qRed(pixels.pixel(10, 10)), 200);
  EXPECT_LT(qGreen(pixels.pixel(10, 10)), 60);
  const QString info = RunTool("pdfinfo", {path});
  if (!info.isNull()) EXPECT_TRUE(info.contains("144 x 72 pts")) << info.toStdString();
}

// A result of {0, 0} means the size is returned unscaled, which happens when it is already within
// the limit and also for 3000 × 1 at 512. Scaling truncates: 400 × 512 ÷ 600 = 341.33 gives 341.
TEST(ImageSaving, PreviewAndThumbnailOfA600By400Drawing) {
  struct Row {
    double w, h, limit;
    QSizeF size;
  } rows[] = {
      {600, 400, 1024, {0, 0}}, {600, 400, 512, {512, 341}}, {400, 600, 512, {341, 512}},
      {512, 512, 512, {0, 0}},  {3000, 1, 512, {0, 0}},      {1025, 1025, 1024, {1024, 1024}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(LimitImageSizeForSave(row.w, row.h, row.limit), row.size) << row.w << "x" << row.h;

  QTemporaryDir dir;
  const QString package = dir.filePath("Plan.TWdraw");
  ASSERT_TRUE(QDir().mkpath(package));
  ASSERT_TRUE(SaveQuicklookImage(TestImage(600, 400, true), package));
  const QString preview = package + "/QuickLook/Preview.jpg";
  const QString thumbnail = package + "/QuickLook/Thumbnail.jpg";
  // The 600 × 400 preview keeps its full size, while the thumbnail is limited to 512 on its longer
  // side.
  EXPECT_EQ(ImageFileSize(preview), QSize(600, 400));
  EXPECT_EQ(ImageFileSize(thumbnail), QSize(512, 341));
  EXPECT_EQ(ImageFormatFromData(ReadFile(thumbnail)), kImageFormatJPEG);
  // The owner may read, write and search the folder; nobody else may write.
  struct stat info {};
  ASSERT_EQ(stat(QFile::encodeName(package + "/QuickLook").constData(), &info), 0);
  EXPECT_EQ(info.st_mode & S_IRWXU, mode_t(S_IRWXU));
  EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH), mode_t(0));

  // A smaller drawing replaces both files.
  ASSERT_TRUE(SaveQuicklookImage(TestImage(300, 200, false), package));
  // At 300 × 200 both files are within their limits, so both are written at full size and replace
  // the earlier ones.
  EXPECT_EQ(ImageFileSize(preview), QSize(300, 200));
  EXPECT_EQ(ImageFileSize(thumbnail), QSize(300, 200));
  EXPECT_FALSE(SaveQuicklookImage(CSImage(), package));
}

// JPEG has no alpha, so transparent areas must come out white rather than black. Pixel (60, 45)
// lies outside the 20 × 20 red square, and pixel (8, 8) lies inside it.
TEST(ImageSaving, JpegPreviewsShowTransparentAreasWhite) {
  // A drawing's rendering: a red square on nothing.
  QImage drawing(80, 60, QImage::Format_ARGB32_Premultiplied);
  drawing.fill(Qt::transparent);
  QPainter(&drawing).fillRect(0, 0, 20, 20, Qt::red);
  QTemporaryDir dir;
  const QString package = dir.filePath("Clear.TWdraw");
  ASSERT_TRUE(QDir().mkpath(package));
  ASSERT_TRUE(SaveQuicklookImage(CSImage::initWithCGImage(drawing, QSizeF(0, 0)), package));
  for (const char* name : {"/QuickLook/Preview.jpg", "/QuickLook/Thumbnail.jpg"}) {
    SCOPED_TRACE(name);
    const QImage read(package + name);
    ASSERT_FALSE(read.isNull());
    const QColor empty = read.pixelColor(60, 45);
    EXPECT_GT(empty.red(), 245);
    EXPECT_GT(empty.green(), 245);
    EXPECT_GT(empty.blue(), 245);
    const QColor square = read.pixelColor(8, 8);
    EXPECT_GT(square.red(), 200);
    EXPECT_LT(square.green(), 60);
  }
  // Any JPEG written from a picture with transparency is laid over white.
  const QByteArray data = ImageData(CSImage::initWithCGImage(drawing, QSizeF(0, 0)), kImageFormatJPEG, 0, 0, 0.9);
  QImage decoded;
  ASSERT_TRUE(decoded.loadFromData(data, "JPEG"));
  EXPECT_GT(decoded.pixelColor(60, 45).lightness(), 245);
}

// Scaled so the longer side is 100: 400 × 100 ÷ 600 = 66.67, which truncates to 66. The file is
// left in the temporary folder, so the test removes it. SaveQuartzImage refuses format 0 and needs
// an explicit format.
TEST(ImageSaving, ResizedJpegAndBitmapWriting) {
  const QString path = ResizeImageAndSaveToJPEG(TestImage(600, 400, false), 100, 0.6);
  ASSERT_FALSE(path.isEmpty());
  EXPECT_TRUE(path.startsWith(QDir::tempPath()));
  EXPECT_TRUE(path.endsWith(".jpg"));
  EXPECT_EQ(ImageFileSize(path), QSize(100, 66));
  QFile::remove(path);

  QTemporaryDir dir;
  QImage bitmap(30, 20, QImage::Format_RGB32);
  bitmap.fill(Qt::green);
  EXPECT_FALSE(SaveQuartzImage(bitmap, dir.filePath("z.png"), 0, false, 0));
  EXPECT_TRUE(SaveQuartzImage(bitmap, dir.filePath("z.png"), kImageFormatPNG, false, 0));
  EXPECT_EQ(QImage(dir.filePath("z.png")).pixel(5, 5), qRgb(0, 255, 0));
  EXPECT_EQ(ImageFormatFromData(TiffFromImage(TestImage(8, 8, false))), kImageFormatTIFF);
}
