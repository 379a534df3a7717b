#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "support/CSImage.h"
#include "support/ImageSaving.h"
#include "support/TiffReader.h"
#include "support/TiffWriter.h"

namespace {

enum class Pixels {
  kNoise,     // every byte independent: strings stay short and the table fills again and again
  kFlat,      // one colour: strings grow a byte at a time, to the longest codes
  kGradient,  // smooth ramps with alpha varying across them
  kPhoto,     // smooth shading with a little grain, as a photograph has
};

// The same pixels on every run, from a small linear congruential generator.
QImage MakeImage(QSize size, QImage::Format format, Pixels pixels, bool alpha) {
  QImage image(size, QImage::Format_ARGB32);
  uint32_t seed = 12345;
  for (int y = 0; y < size.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int a = alpha ? int((x * 7 + y * 3) % 256) : 255;
      switch (pixels) {
        case Pixels::kNoise:
          line[x] = qRgba(int(seed >> 24), int(seed >> 16) & 255, int(seed >> 8) & 255, alpha ? int(seed & 255) : 255);
          break;
        case Pixels::kFlat:
          line[x] = qRgba(40, 200, 90, alpha ? 128 : 255);
          break;
        case Pixels::kGradient:
          line[x] = qRgba(x % 256, y % 256, (x + y) % 256, a);
          break;
        case Pixels::kPhoto: {
          const int grain = int(seed >> 30) - 2;  // -2 .. 1
          const int r = 128 + int(100 * std::sin(x / 23.0)) + grain;
          const int g = 120 + int(90 * std::cos(y / 17.0)) + grain;
          const int b = 100 + int(70 * std::sin((x + y) / 31.0)) - grain;
          line[x] = qRgba(r, g, b, alpha ? std::clamp(200 + grain * 5, 0, 255) : 255);
          break;
        }
      }
    }
  }
  // Premultiplying from straight pixels keeps every premultiplied value valid.
  image = image.convertToFormat(format);
  image.setDotsPerMeterX(2835);  // 72 an inch: written per inch
  image.setDotsPerMeterY(5000);  // 50 a centimetre: written per centimetre
  return image;
}

QImage ReadTiff(const QByteArray& data, QString* error) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "tiff");
  const QImage image = reader.read();
  *error = reader.errorString();
  return image;
}

QByteArray QtTiff(const QImage& image, bool lzw) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "tiff");
  writer.setCompression(lzw ? 1 : 0);
  return writer.write(image) ? out : QByteArray();
}

bool Premultiplied(QImage::Format format) {
  return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGBA8888_Premultiplied;
}

struct Case {
  const char* name;
  QImage::Format format;
  QSize size;
  Pixels pixels;
  int rowsPerStrip;  // 0: the writer's own
};

const Case kCases[] = {
    {"opaque", QImage::Format_RGB32, {240, 180}, Pixels::kGradient, 0},
    {"photo", QImage::Format_RGB32, {240, 180}, Pixels::kPhoto, 0},
    {"photo_alpha", QImage::Format_ARGB32_Premultiplied, {240, 180}, Pixels::kPhoto, 0},
    {"opaque_bytes", QImage::Format_RGBX8888, {64, 40}, Pixels::kGradient, 0},
    {"alpha", QImage::Format_ARGB32, {240, 180}, Pixels::kGradient, 0},
    {"alpha_bytes", QImage::Format_RGBA8888, {65, 33}, Pixels::kGradient, 0},
    {"premultiplied", QImage::Format_ARGB32_Premultiplied, {240, 180}, Pixels::kGradient, 0},
    {"premultiplied_bytes", QImage::Format_RGBA8888_Premultiplied, {31, 17}, Pixels::kNoise, 0},
    {"one_pixel", QImage::Format_RGB32, {1, 1}, Pixels::kNoise, 0},
    {"one_pixel_alpha", QImage::Format_ARGB32_Premultiplied, {1, 1}, Pixels::kNoise, 0},
    {"odd_width", QImage::Format_RGB32, {333, 7}, Pixels::kGradient, 0},
    {"odd_width_alpha", QImage::Format_ARGB32, {3, 251}, Pixels::kNoise, 0},
    {"one_row_a_strip", QImage::Format_ARGB32_Premultiplied, {50, 9}, Pixels::kGradient, 1},
    {"strips_not_dividing_the_rows", QImage::Format_RGB32, {97, 100}, Pixels::kNoise, 7},
    {"many_strips", QImage::Format_RGB32, {1000, 300}, Pixels::kGradient, 0},
    {"noise_in_one_strip", QImage::Format_RGB32, {600, 400}, Pixels::kNoise, 400},
    {"noise_alpha_in_one_strip", QImage::Format_ARGB32, {300, 300}, Pixels::kNoise, 300},
    {"flat_in_one_strip", QImage::Format_RGB32, {2000, 1500}, Pixels::kFlat, 1500},
    {"flat_alpha", QImage::Format_ARGB32_Premultiplied, {700, 500}, Pixels::kFlat, 0},
};

class TiffWriterRoundTrip : public testing::TestWithParam<std::tuple<Case, TiffCompression>> {};

}  // namespace

// What a reader gets from the file is the source's pixels, alpha and
// resolution: exactly for opaque and premultiplied pixels, and for straight
// alpha what it gets from Qt's own writer (the reader premultiplies both).
TEST_P(TiffWriterRoundTrip, ReadsBackAsTheSource) {
  const auto& [row, compression] = GetParam();
  const QImage source = MakeImage(row.size, row.format, row.pixels,
                                  row.format != QImage::Format_RGB32 && row.format != QImage::Format_RGBX8888);
  const QByteArray data = TiffFromPixels(source, compression, row.rowsPerStrip);
  ASSERT_FALSE(data.isEmpty());
  QString error;
  const QImage back = ReadTiff(data, &error);
  ASSERT_FALSE(back.isNull()) << error.toStdString();
  ASSERT_EQ(back.size(), source.size());
  EXPECT_EQ(back.hasAlphaChannel(), source.hasAlphaChannel());
  const bool straightAlpha = source.hasAlphaChannel() && !Premultiplied(source.format());
  if (straightAlpha) {
    const QImage fromQt = ReadTiff(QtTiff(source, compression == TiffCompression::kLzw), &error);
    EXPECT_EQ(back, fromQt);
  } else {
    EXPECT_EQ(back.convertToFormat(source.format()), source);
  }
  EXPECT_EQ(back.dotsPerMeterX(), source.dotsPerMeterX());
  EXPECT_EQ(back.dotsPerMeterY(), source.dotsPerMeterY());

  // libtiff's own tool decodes every strip and says so of anything amiss.
  QTemporaryDir dir;
  const QString path = dir.filePath("image.tiff");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
  }
  const QString tiffinfo = QStandardPaths::findExecutable("tiffinfo");
  if (tiffinfo.isEmpty()) GTEST_SKIP() << "tiffinfo is not installed";
  QProcess process;
  process.start(tiffinfo, {"-D", path});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
  const QString info = QString::fromLocal8Bit(process.readAllStandardOutput());
  EXPECT_TRUE(
      info.contains(compression == TiffCompression::kLzw ? "Compression Scheme: LZW" : "Compression Scheme: None"))
      << info.toStdString();
  // LZW goes with differences from the pixel to the left (tag 317 = 2).
  EXPECT_EQ(info.contains("Predictor: horizontal differencing 2"), compression == TiffCompression::kLzw)
      << info.toStdString();

  // libtiff decodes the same samples as from the file written uncompressed.
  if (compression == TiffCompression::kLzw) {
    const QString plainPath = dir.filePath("plain.tiff");
    {
      QFile file(plainPath);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(TiffFromPixels(source, TiffCompression::kNone, row.rowsPerStrip));
    }
    const QString tiffcmp = QStandardPaths::findExecutable("tiffcmp");
    if (tiffcmp.isEmpty()) GTEST_SKIP() << "tiffcmp is not installed";
    QProcess compare;
    compare.start(tiffcmp, {"-t", path, plainPath});
    ASSERT_TRUE(compare.waitForFinished(60000));
    EXPECT_EQ(compare.exitCode(), 0) << compare.readAllStandardOutput().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TiffWriterRoundTrip,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(TiffCompression::kNone, TiffCompression::kLzw)),
                         [](const testing::TestParamInfo<TiffWriterRoundTrip::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == TiffCompression::kLzw ? "_lzw" : "_plain");
                         });

// The reader of the files written here gives what Qt's reader gives for
// them (pixels, format once normalised as a picture's pixels are, and
// resolution); straight alpha, which libtiff premultiplies, is left to Qt.
TEST_P(TiffWriterRoundTrip, OwnReaderGivesWhatQtReads) {
  const auto& [row, compression] = GetParam();
  const QImage source = MakeImage(row.size, row.format, row.pixels,
                                  row.format != QImage::Format_RGB32 && row.format != QImage::Format_RGBX8888);
  const QByteArray data = TiffFromPixels(source, compression, row.rowsPerStrip);
  const QImage own = ReadStripTiff(data, int64_t(1) << 30);
  if (source.hasAlphaChannel() && !Premultiplied(source.format())) {
    EXPECT_TRUE(own.isNull());
    return;
  }
  ASSERT_FALSE(own.isNull());
  QString error;
  QImage fromQt = ReadTiff(data, &error);
  ASSERT_FALSE(fromQt.isNull()) << error.toStdString();
  fromQt =
      fromQt.convertToFormat(fromQt.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  EXPECT_EQ(own.format(), fromQt.format());
  EXPECT_EQ(own, fromQt);
  EXPECT_EQ(own.dotsPerMeterX(), fromQt.dotsPerMeterX());
  EXPECT_EQ(own.dotsPerMeterY(), fromQt.dotsPerMeterY());
  // Within the pixel limit only.
  EXPECT_TRUE(ReadStripTiff(data, int64_t(source.width()) * source.height() - 1).isNull());
}

// Whatever it does not read whole is left to Qt's reader, which a picture's
// data then goes to: other writers' files, several pages, cut or damaged
// strips.
TEST(TiffReader, LeavesToQtWhatItDoesNotReadWhole) {
  const QImage photo = MakeImage({240, 180}, QImage::Format_RGB32, Pixels::kPhoto, false);
  const QByteArray own = TiffFromPixels(photo, TiffCompression::kLzw);
  ASSERT_FALSE(ReadStripTiff(own, int64_t(1) << 30).isNull());
  // Another writer's opaque file reads as Qt reads it; its straight alpha,
  // which libtiff premultiplies, is Qt's to read.
  const QByteArray fromQt = QtTiff(photo, true);
  const QImage opaque = ReadStripTiff(fromQt, int64_t(1) << 30);
  if (!opaque.isNull()) EXPECT_EQ(opaque, photo);
  const QImage straight = MakeImage({60, 40}, QImage::Format_ARGB32, Pixels::kGradient, true);
  const QByteArray straightFromQt = QtTiff(straight, true);
  EXPECT_TRUE(ReadStripTiff(straightFromQt, int64_t(1) << 30).isNull());
  const CSImage viaQt = CSImage::initWithData(straightFromQt);
  ASSERT_FALSE(viaQt.isNull());
  QString error;
  EXPECT_EQ(viaQt.renderedBitmap(straight.size()).convertToFormat(QImage::Format_ARGB32_Premultiplied),
            ReadTiff(straightFromQt, &error).convertToFormat(QImage::Format_ARGB32_Premultiplied));

  // The first strip's codes cut short, then one byte of them changed.
  QByteArray cut = own;
  const qsizetype firstStrip = 8;
  cut.remove(firstStrip + 20, 200);
  EXPECT_TRUE(ReadStripTiff(cut, int64_t(1) << 30).isNull());
  for (const qsizetype at : {firstStrip, firstStrip + 1, firstStrip + 500, own.size() - 40}) {
    QByteArray damaged = own;
    damaged[at] = char(damaged[at] ^ 0x5A);
    const QImage read = ReadStripTiff(damaged, int64_t(1) << 30);
    if (read.isNull()) continue;
    // Read whole: then exactly as Qt reads it.
    const QImage qt = ReadTiff(damaged, &error);
    ASSERT_FALSE(qt.isNull()) << at;
    EXPECT_EQ(read, qt.convertToFormat(QImage::Format_RGB32)) << at;
  }
  for (qsizetype length = 0; length < 64; ++length) EXPECT_TRUE(ReadStripTiff(own.left(length), 1 << 30).isNull());

  // A resolution of more dots per metre than an int holds.
  QByteArray dense = own;
  const auto* bytes = reinterpret_cast<const uchar*>(dense.constData());
  const quint32 directory = qFromLittleEndian<quint32>(bytes + 4);
  const quint16 entries = qFromLittleEndian<quint16>(bytes + directory);
  bool patched = false;
  for (quint16 i = 0; i < entries; ++i) {
    const quint32 entry = directory + 2 + 12u * i;
    if (qFromLittleEndian<quint16>(bytes + entry) != 282) continue;  // XResolution
    const quint32 at = qFromLittleEndian<quint32>(bytes + entry + 8);
    qToLittleEndian<quint32>(0xFFFFFFFFu, dense.data() + at);
    qToLittleEndian<quint32>(1u, dense.data() + at + 4);
    patched = true;
  }
  ASSERT_TRUE(patched);
  EXPECT_TRUE(ReadStripTiff(dense, int64_t(1) << 30).isNull());
}

// Noise of a few hundred kilobytes in one strip refills the string table
// dozens of times; flat pixels make strings that only lengthen. LZW should
// shrink flat pixels to almost nothing and noise by nothing, both decoding.
TEST(TiffWriter, LzwShrinksFlatPixelsAndKeepsNoiseNearItsSize) {
  const QImage flat = MakeImage({2000, 1500}, QImage::Format_RGB32, Pixels::kFlat, false);
  const QImage noise = MakeImage({600, 400}, QImage::Format_RGB32, Pixels::kNoise, false);
  const qsizetype flatRaw = qsizetype(flat.width()) * flat.height() * 3;
  const qsizetype noiseRaw = qsizetype(noise.width()) * noise.height() * 3;
  EXPECT_LT(TiffFromPixels(flat, TiffCompression::kLzw, flat.height()).size(), flatRaw / 100);
  const qsizetype noisy = TiffFromPixels(noise, TiffCompression::kLzw, noise.height()).size();
  EXPECT_GT(noisy, noiseRaw);          // no repeats to find, and codes longer than a byte
  EXPECT_LT(noisy, noiseRaw * 3 / 2);  // never past 12 bits a byte
}

// Differences from the pixel to the left repeat in a photograph where its
// samples hardly do: LZW then shrinks it well below its pixels (without them
// it came to as many bytes as the pixels themselves).
TEST(TiffWriter, LzwShrinksAPhotographBelowItsPixels) {
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    const bool alpha = format != QImage::Format_RGB32;
    const QImage photo = MakeImage({240, 180}, format, Pixels::kPhoto, alpha);
    const qsizetype raw = qsizetype(photo.width()) * photo.height() * (alpha ? 4 : 3);
    EXPECT_LT(TiffFromPixels(photo, TiffCompression::kLzw).size(), raw * 3 / 4) << format;
  }
}

// Formats it does not write are left to Qt's writer, which the TIFF saving
// falls back on.
TEST(TiffWriter, CoversOnlyThirtyTwoBitRgb) {
  const QImage::Format others[] = {QImage::Format_Mono,   QImage::Format_Indexed8, QImage::Format_RGB16,
                                   QImage::Format_RGB888, QImage::Format_RGBA64,   QImage::Format_Grayscale8};
  for (QImage::Format format : others) {
    EXPECT_FALSE(TiffWriterCovers(format)) << format;
    QImage image(4, 4, format);
    image.fill(0);
    EXPECT_TRUE(TiffFromPixels(image, TiffCompression::kLzw).isEmpty()) << format;
  }
  EXPECT_TRUE(TiffFromPixels(QImage(), TiffCompression::kNone).isEmpty());
}

// The TIFF data of a picture is written here, in strips, and reads back as
// the picture with its resolution.
TEST(TiffWriter, ImageDataWritesTiffThroughIt) {
  const QImage pixels = MakeImage({400, 300}, QImage::Format_ARGB32_Premultiplied, Pixels::kGradient, true);
  const CSImage image = CSImage::initWithCGImage(pixels, QSizeF(0, 0));
  for (const double quality : {0.0, 1.0}) {
    const QByteArray data = ImageData(image, kImageFormatTIFF, 0, 0, quality);
    QImage bitmap = image.renderedBitmap(pixels.size());
    bitmap.setDotsPerMeterX(2835);  // 72 an inch: a pixel a point
    bitmap.setDotsPerMeterY(2835);
    EXPECT_EQ(data, TiffFromPixels(bitmap, quality >= 1 ? TiffCompression::kLzw : TiffCompression::kNone)) << quality;
    QString error;
    EXPECT_EQ(ReadTiff(data, &error).convertToFormat(bitmap.format()), bitmap) << error.toStdString();
  }
}
