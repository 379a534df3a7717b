// How many files of the outside SVG test suite our import draws as the
// suite's reference images show them, beside rsvg-convert on the same files.
// Only the folders of features the importer claims are read. The score is
// printed, not asserted: it takes a few minutes under the sanitizers, so it
// runs only when TWDRAW_SVG_SCORE is set (and skips when the corpus is
// missing; without the peer its column is 0).
//
// The second score reads real drawings (the clip art of openclipart-svg,
// every other file) and compares each with rsvg-convert's rendering; it runs
// when TWDRAW_CLIPART_SCORE is set.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "interchange/SvgGeometry.h"
#include "interchange/SvgImport.h"
#include "model/DRDrawing.h"
#include "model/DrawingPainter.h"
#include "support/GraphicsContext.h"
#include "testkit/ImageCompare.h"
#include "testkit/TestFiles.h"

namespace {

const char* const kClaimedFolders[] = {
    "paint-servers/linearGradient", "paint-servers/radialGradient", "paint-servers/stop",
    "paint-servers/stop-color", "paint-servers/stop-opacity", "painting/color", "painting/display", "painting/fill",
    "painting/fill-opacity", "painting/fill-rule", "painting/opacity", "painting/stroke",
    "painting/stroke-dasharray", "painting/stroke-dashoffset", "painting/stroke-linecap", "painting/stroke-linejoin",
    "painting/stroke-miterlimit", "painting/stroke-opacity", "painting/stroke-width", "painting/visibility",
    "shapes/circle", "shapes/ellipse", "shapes/line", "shapes/path", "shapes/polygon", "shapes/polyline",
    "shapes/rect", "structure/defs", "structure/g", "structure/svg", "structure/use", "structure/transform",
    "structure/style-attribute", "text/text", "text/textPath", "text/text-anchor", "text/text-decoration",
    "text/font-family", "text/font-size", "text/font-style", "text/font-weight"};

// Mean absolute difference per channel, at most this (of 255), passes.
constexpr double kTolerance = 4.0;

// The root svg's viewport in pixels: its width and height, else its
// viewBox's size; empty when neither can be read.
QSizeF Viewport(const QByteArray& data) {
  const QString text = QString::fromUtf8(data);
  static const QRegularExpression root(QStringLiteral("<(?:\\w+:)?svg\\b([^>]*)>"));
  const QRegularExpressionMatch tag = root.match(text);
  if (!tag.hasMatch()) return {};
  const QString attributes = tag.captured(1);
  auto value = [&attributes](const char* name) {
    const QRegularExpression pattern(QStringLiteral("(?:^|\\s)%1\\s*=\\s*[\"']([^\"']*)[\"']").arg(QLatin1String(name)));
    return pattern.match(attributes).captured(1).trimmed();
  };
  QSizeF box;
  const QStringList numbers = value("viewBox").split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
  if (numbers.size() == 4) box = QSizeF(numbers[2].toDouble(), numbers[3].toDouble());
  auto length = [&value](const char* name, double fallback) {
    const QString written = value(name);
    if (written.isEmpty() || written.endsWith(QLatin1Char('%'))) return fallback;
    const double pixels = double(SvgParseMeasure(written, 0)) / double(kSvgMeasurePerPixel);
    return pixels > 0 ? pixels : fallback;
  };
  const QSizeF size(length("width", box.width()), length("height", box.height()));
  return size.width() > 0 && size.height() > 0 ? size : QSizeF();
}

// Ours imported as File > Open imports, drawn over white so that the
// viewport fills the reference's size, then moved by whole pixels to where
// the reference's ink lies (undoing the move of the drawing to (0, 0)); the
// best of the nearby moves is scored.
std::optional<double> ScoreOurs(const QString& file, const QImage& reference, size_t* count = nullptr) {
  QString reason;
  std::optional<DRElementList> elements = ReadSvgFile(file, &reason);
  if (count) *count = elements ? elements->size() : 0;
  if (!elements) return std::nullopt;
  const QSizeF viewport = Viewport(ReadBytes(file));
  if (viewport.isEmpty()) return std::nullopt;
  DRDrawing drawing;
  drawing.mutableElements() = std::move(*elements);
  const QSize size = reference.size();
  // Points per output pixel: a user unit is three quarters of a point.
  const double scale = viewport.width() * 0.75 / size.width();
  const double scaleY = viewport.height() * 0.75 / size.height();
  // A margin on every side holds ink that the move placed left of or above
  // 0; the canvas reaches as far right and down as the drawing does.
  const int margin = 16;
  double right = 0, bottom = 0;
  for (const auto& element : drawing.elements()) {
    const CSRect bounds = element->bounds(false);
    right = std::max(right, double(bounds.x + bounds.width) / kMeasurePerPoint / scale);
    bottom = std::max(bottom, double(bounds.y + bounds.height) / kMeasurePerPoint / scaleY);
  }
  const QSize canvas(int(std::clamp(right, double(size.width()), 4000.0)) + 2 * margin,
                     int(std::clamp(bottom, double(size.height()), 4000.0)) + 2 * margin);
  const QRectF area(-margin * scale, -margin * scaleY, canvas.width() * scale, canvas.height() * scaleY);
  QImage drawn(canvas, QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::white);
  {
    QPainter painter(&drawn);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.scale(1.0 / scale, 1.0 / scaleY);
    painter.translate(-area.topLeft());
    GraphicsContextScope context(&painter);
    PaintDrawing(drawing, area, DRPaintMode::Image, nullptr, nullptr);
  }
  const QRect oursInk = InkBounds(drawn, Qt::white, 24);
  const QRect theirInk = InkBounds(reference, Qt::white, 24);
  QPoint estimate(-margin, -margin);
  if (!oursInk.isEmpty() && !theirInk.isEmpty()) estimate = theirInk.topLeft() - oursInk.topLeft();
  double best = 1e9;
  QImage bestImage;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      QImage placed(size, QImage::Format_RGB32);
      placed.fill(Qt::white);
      {
        QPainter painter(&placed);
        painter.drawImage(estimate + QPoint(dx, dy), drawn);
      }
      const double difference = WorstChannelMeanDifference(placed, reference);
      if (difference < best) {
        best = difference;
        bestImage = placed;
      }
    }
  }
  // TWDRAW_SVG_SCORE_IMAGES names a folder that gets our placed drawing of
  // each file.
  const QString images = qEnvironmentVariable("TWDRAW_SVG_SCORE_IMAGES");
  if (!images.isEmpty())
    bestImage.save(images + QLatin1Char('/') + QFileInfo(file).dir().dirName() + QLatin1Char('-') +
                   QFileInfo(file).completeBaseName() + QStringLiteral(".png"));
  return best;
}

// The peer's rendering of the file at the given size over white; null when
// it fails.
QImage PeerImage(const QString& program, const QString& file, QSize size, const QString& output) {
  QFile::remove(output);
  QProcess process;
  process.start(program, {QStringLiteral("-w"), QString::number(size.width()), QStringLiteral("-h"),
                          QString::number(size.height()), QStringLiteral("-b"), QStringLiteral("white"),
                          QStringLiteral("-o"), output, file});
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return QImage();
  const QImage theirs(output);
  return theirs.isNull() ? QImage() : OverWhite(theirs.scaled(size));
}

std::optional<double> ScorePeer(const QString& program, const QString& file, const QImage& reference,
                                const QString& output) {
  const QImage flat = PeerImage(program, file, reference.size(), output);
  if (flat.isNull()) return std::nullopt;
  return WorstChannelMeanDifference(flat, reference);
}

}  // namespace

TEST(SvgCorpusScore, PrintsTheClaimedFoldersBesideThePeer) {
  if (qEnvironmentVariableIsEmpty("TWDRAW_SVG_SCORE")) GTEST_SKIP() << "set TWDRAW_SVG_SCORE=1 to print the score";
  const QString corpus = QStringLiteral(TWDRAW_SOURCE_DIR "/../shared/corpora/svg/resvg-test-suite/tests");
  if (!QDir(corpus).exists()) GTEST_SKIP() << "no SVG corpus at " << corpus.toStdString();
  const QString peer = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString output = scratch.filePath(QStringLiteral("peer.png"));
  // TWDRAW_SVG_SCORE_LIST names a file that gets each file's verdicts.
  QFile list(qEnvironmentVariable("TWDRAW_SVG_SCORE_LIST"));
  if (!list.fileName().isEmpty()) ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
  int total = 0, oursTotal = 0, peerTotal = 0;
  std::printf("%-32s %5s %5s %5s\n", "folder", "files", "ours", "rsvg");
  // TWDRAW_SVG_SCORE_ONLY limits the reading to folders whose name holds it.
  const QString only = qEnvironmentVariable("TWDRAW_SVG_SCORE_ONLY");
  for (const char* folder : kClaimedFolders) {
    if (!QLatin1String(folder).contains(only)) continue;
    const QDir dir(corpus + QLatin1Char('/') + QLatin1String(folder));
    int files = 0, ours = 0, theirs = 0;
    for (const QString& name : dir.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
      const QString file = dir.filePath(name);
      const QImage loaded(dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".png")));
      if (loaded.isNull()) continue;
      const QImage reference = OverWhite(loaded);
      ++files;
      const std::optional<double> ourScore = ScoreOurs(file, reference);
      const std::optional<double> peerScore =
          peer.isEmpty() ? std::nullopt : ScorePeer(peer, file, reference, output);
      const bool oursPass = ourScore && *ourScore <= kTolerance;
      const bool peerPass = peerScore && *peerScore <= kTolerance;
      ours += oursPass;
      theirs += peerPass;
      if (list.isOpen())
        list.write(QStringLiteral("%1/%2 %3 %4 %5 %6\n")
                       .arg(QLatin1String(folder), name, oursPass ? QStringLiteral("pass") : QStringLiteral("FAIL"),
                            QString::number(ourScore.value_or(-1), 'f', 2),
                            peerPass ? QStringLiteral("pass") : QStringLiteral("FAIL"),
                            QString::number(peerScore.value_or(-1), 'f', 2))
                       .toUtf8());
    }
    std::printf("%-32s %5d %5d %5d\n", folder, files, ours, theirs);
    total += files;
    oursTotal += ours;
    peerTotal += theirs;
  }
  std::printf("%-32s %5d %5d %5d\n", "total", total, oursTotal, peerTotal);
  if (peerTotal > 0) std::printf("ours / rsvg-convert: %.2f\n", double(oursTotal) / peerTotal);
  if (peer.isEmpty()) std::printf("rsvg-convert is not installed (librsvg2-bin): its column is 0\n");
  std::fflush(stdout);
  EXPECT_GT(total, 0);
}

TEST(SvgCorpusScore, PrintsRealDrawingsBesideThePeer) {
  if (qEnvironmentVariableIsEmpty("TWDRAW_CLIPART_SCORE"))
    GTEST_SKIP() << "set TWDRAW_CLIPART_SCORE=1 to print the score";
  const QString folder = QStringLiteral("/usr/share/openclipart/svg");
  const QString peer = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
  if (!QDir(folder).exists()) GTEST_SKIP() << "no clip art at " << folder.toStdString() << " (openclipart-svg)";
  if (peer.isEmpty()) GTEST_SKIP() << "rsvg-convert is not installed (librsvg2-bin)";
  QStringList files;
  for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink()) files << path;
  }
  files.sort();
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString output = scratch.filePath(QStringLiteral("peer.png"));
  // TWDRAW_CLIPART_SCORE_LIST names a file that gets each file's difference.
  QFile list(qEnvironmentVariable("TWDRAW_CLIPART_SCORE_LIST"));
  if (!list.fileName().isEmpty()) ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The longest side of the pictures compared, in pixels.
  constexpr double kSide = 200;
  // TWDRAW_CLIPART_SHARD "k/n" reads only the k-th of every n files, so
  // that n runs side by side share the work (their lists add up).
  const QStringList shard = qEnvironmentVariable("TWDRAW_CLIPART_SHARD").split(QLatin1Char('/'));
  const qsizetype shardCount = shard.size() == 2 ? std::max(1, shard[1].toInt()) : 1;
  const qsizetype shardIndex = shard.size() == 2 ? shard[0].toInt() : 0;
  int compared = 0, within4 = 0, within8 = 0, within16 = 0, empty = 0, emptyDrawn = 0;
  for (qsizetype i = 1; i < files.size(); i += 2) {
    if ((i / 2) % shardCount != shardIndex) continue;
    const QString& file = files[i];
    const QSizeF viewport = Viewport(ReadBytes(file));
    if (viewport.isEmpty()) continue;
    const double fit = kSide / std::max(viewport.width(), viewport.height());
    const QSize size(std::max(1, int(std::lround(viewport.width() * fit))),
                     std::max(1, int(std::lround(viewport.height() * fit))));
    // TWDRAW_CLIPART_PEER_CACHE names a folder that keeps the peer's
    // renderings from one run to the next.
    const QString cache = qEnvironmentVariable("TWDRAW_CLIPART_PEER_CACHE");
    const QString cached =
        cache.isEmpty() ? QString()
                        : cache + QLatin1Char('/') +
                              QString::fromLatin1(QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Md5).toHex()) +
                              QStringLiteral(".png");
    QImage reference = cached.isEmpty() ? QImage() : QImage(cached);
    if (reference.size() != size) {
      reference = PeerImage(peer, file, size, output);
      if (!cached.isEmpty() && !reference.isNull()) reference.save(cached);
    }
    if (reference.isNull()) continue;
    ++compared;
    size_t count = 0;
    const std::optional<double> score = ScoreOurs(file, reference, &count);
    const bool drawn = !InkBounds(reference, Qt::white, 24).isEmpty();
    if (count == 0) {
      ++empty;
      emptyDrawn += drawn;
    }
    const double difference = count > 0 ? score.value_or(255) : 255;
    within4 += difference <= 4;
    within8 += difference <= 8;
    within16 += difference <= 16;
    // The difference, the elements read, whether the peer drew ink, the file.
    if (list.isOpen())
      list.write(QStringLiteral("%1 %2 %3 %4\n")
                     .arg(QString::number(difference, 'f', 2), QString::number(count), QString::number(int(drawn)), file)
                     .toUtf8());
  }
  const auto share = [compared](int count) { return compared > 0 ? 100.0 * count / compared : 0.0; };
  std::printf("clip art files compared: %d\n", compared);
  std::printf("within 4/255: %.1f %%, within 8/255: %.1f %%, within 16/255: %.1f %%\n", share(within4),
              share(within8), share(within16));
  std::printf("imported empty: %d (of them rsvg-convert draws something: %d)\n", empty, emptyDrawn);
  std::fflush(stdout);
  EXPECT_GT(compared, 0);
}
