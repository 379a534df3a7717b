// Encoding a 4000 x 3000 picture in each format the exports offer, and, on the
// same pixels, the stand-alone JPEG and HEIC encoders for comparison. Each
// result reports the encoded size in bytes. Then a copy's picture, 240 x 180,
// as LZW TIFF by Qt's writer and by ours side by side, with their ratio.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/CSImage.h"
#include "support/ImageSaving.h"
#include "support/TiffWriter.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "bench_image_encode";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication app(argc, argv);
  return app;
}

// Gradients with shapes over them: smooth areas and hard edges, as in a
// painted drawing.
const CSImage& Picture() {
  static const CSImage image = [] {
    App();
    QImage pixels(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&pixels);
    QLinearGradient gradient(0, 0, kWidth, kHeight);
    gradient.setColorAt(0, QColor(30, 90, 200));
    gradient.setColorAt(0.5, QColor(240, 220, 160));
    gradient.setColorAt(1, QColor(60, 160, 70));
    p.fillRect(pixels.rect(), gradient);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 400; ++i) {
      p.setPen(QPen(QColor::fromHsv((i * 37) % 360, 200, 200), 3 + i % 9));
      p.setBrush(QColor::fromHsv((i * 53) % 360, 120, 230, 160));
      p.drawEllipse(QPointF((i * 997) % kWidth, (i * 613) % kHeight), 40 + i % 150, 30 + i % 110);
    }
    p.end();
    return CSImage::initWithCGImage(pixels, QSizeF(0, 0));
  }();
  return image;
}

void Encode(benchmark::State& state, ImageFormat format, double quality) {
  const CSImage& image = Picture();
  size_t bytes = 0;
  for (auto _ : state) {
    const QByteArray data = ImageData(image, format, 0, 0, quality);
    if (data.isEmpty()) state.SkipWithError("encoding failed");
    bytes = size_t(data.size());
    benchmark::DoNotOptimize(data.constData());
  }
  state.counters["bytes"] = double(bytes);
}

// The pixels as files the outside encoders read: PPM for cjpeg, PNG for
// heif-enc (which does not read PPM). Written once.
struct OutsideInput {
  QTemporaryDir dir;
  QString ppm, png;
  OutsideInput() {
    const QImage pixels = Picture().renderedBitmap(QSize(kWidth, kHeight));
    ppm = dir.filePath("picture.ppm");
    png = dir.filePath("picture.png");
    QImageWriter(ppm, "ppm").write(pixels);
    QImageWriter(png, "png").write(pixels);
  }
};

OutsideInput& Input() {
  static OutsideInput input;
  return input;
}

void RunTool(benchmark::State& state, const QString& program, const QStringList& arguments, const QString& output) {
  if (QStandardPaths::findExecutable(program).isEmpty()) {
    state.SkipWithError("tool not installed");
    return;
  }
  QString command = program;
  for (const QString& a : arguments) command += QStringLiteral(" '") + a + QLatin1Char('\'');
  command += QStringLiteral(" > /dev/null 2>&1");
  const QByteArray line = command.toLocal8Bit();
  for (auto _ : state) {
    if (std::system(line.constData()) != 0) state.SkipWithError("tool failed");
  }
  state.counters["bytes"] = double(QFileInfo(output).size());
}

// A photograph's worth of variation: smooth ramps under grain of a few levels,
// as a scanned or camera picture has; the same pixels every run.
const QImage& SmallPhoto() {
  static const QImage image = [] {
    QImage pixels(240, 180, QImage::Format_RGB32);
    uint32_t seed = 1;
    for (int y = 0; y < pixels.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
      for (int x = 0; x < pixels.width(); ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int grain = int(seed >> 28) - 8;
        line[x] = qRgb(std::clamp(40 + x * 3 / 4 + grain, 0, 255), std::clamp(60 + y + grain / 2, 0, 255),
                       std::clamp(200 - (x + y) / 3 + grain, 0, 255));
      }
    }
    return pixels;
  }();
  return image;
}

QByteArray QtLzwTiff(const QImage& image) {
  QByteArray out;
  out.reserve(image.sizeInBytes() + 16 * 1024);
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "tiff");
  writer.setCompression(1);
  writer.write(image);
  return out;
}

// Seconds per encoding by `encode`, the best of a few runs of `rounds`.
template <typename Encode>
double SecondsPerEncoding(Encode encode, int rounds, qsizetype* bytes) {
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
      const QByteArray data = encode();
      *bytes = data.size();
      benchmark::DoNotOptimize(data.constData());
    }
    best = std::min(best, double(timer.nsecsElapsed()) * 1e-9 / rounds);
  }
  return best;
}

}  // namespace

static void BM_EncodeJPEG(benchmark::State& state) {
  Encode(state, kImageFormatJPEG, 0.9);
}
static void BM_EncodePNG(benchmark::State& state) {
  Encode(state, kImageFormatPNG, 0);
}
static void BM_EncodeTIFF(benchmark::State& state) {
  Encode(state, kImageFormatTIFF, 0);
}
static void BM_EncodeTIFF_LZW(benchmark::State& state) {
  Encode(state, kImageFormatTIFF, 1.0);
}
static void BM_EncodeHEIC(benchmark::State& state) {
  Encode(state, kImageFormatHEIC, 0.9);
}
static void BM_EncodePDF(benchmark::State& state) {
  Encode(state, kImageFormatPDF, 0);
}

// Both writers on the same small photograph; each iteration times a batch of
// each, interleaved, so that a busy machine slows both alike.
static void BM_SmallPhotoTiffLzw_QtVersusOurs(benchmark::State& state) {
  App();
  const QImage& image = SmallPhoto();
  qsizetype qtBytes = 0, ourBytes = 0;
  double qt = 0, ours = 0;
  for (auto _ : state) {
    qt = SecondsPerEncoding([&] { return QtLzwTiff(image); }, 20, &qtBytes);
    ours = SecondsPerEncoding([&] { return TiffFromPixels(image, TiffCompression::kLzw); }, 20, &ourBytes);
    state.SetIterationTime(qt + ours);
  }
  state.counters["qt_ms"] = qt * 1e3;
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["qt_bytes"] = double(qtBytes);
  state.counters["our_bytes"] = double(ourBytes);
  state.counters["ratio"] = qt / ours;
  std::printf("240 x 180 photograph as LZW TIFF: Qt %.3f ms, ours %.3f ms, %.1f times as fast\n", qt * 1e3, ours * 1e3,
              qt / ours);
}

static void BM_Tool_cjpeg(benchmark::State& state) {
  const QString out = Input().dir.filePath("cjpeg.jpg");
  RunTool(state, "cjpeg", {"-quality", "90", "-outfile", out, Input().ppm}, out);
}
static void BM_Tool_heif_enc(benchmark::State& state) {
  const QString out = Input().dir.filePath("heif-enc.heic");
  RunTool(state, "heif-enc", {"-q", "90", "-o", out, Input().png}, out);
}

BENCHMARK(BM_EncodeJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePNG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeTIFF)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeTIFF_LZW)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeHEIC)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePDF)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallPhotoTiffLzw_QtVersusOurs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Tool_cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tool_heif_enc)->Unit(benchmark::kMillisecond)->UseRealTime();
