/*
 * Renders test drawings into ARGB32 premultiplied images, finds the pixels that differ from a
 * background, and compares two images pixel by pixel. Every reader first converts its input
 * through Normalised, so the raw scan-line reads see one pixel layout, and it premultiplies the
 * background colour to match before comparing pixels with it. ImagesMatch builds a diff image
 * while comparing. On any failure it writes the actual and expected images, and the diff when the
 * sizes agree, into the folder TestImageOutputFolder makes. WorstChannelMeanDifference instead
 * reads opaque RGB32 and averages rather than taking a maximum.
 */
#include "testkit/ImageCompare.h"

#include "support/GraphicsContext.h"

#include <QDir>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace {

// Takes the largest absolute difference over all four channels, so one channel far off fails a
// pixel even when the others agree; for example (255,10,20,30) against (255,14,20,25) gives
// max(0,4,0,5) = 5.
int ChannelDifference(QRgb a, QRgb b) {
  return std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))});
}

// With both sides in one format, raw QRgb reads of two images can be compared word for word.
QImage Normalised(const QImage& image) {
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

QImage RenderImage(const QSize& size, const std::function<void(QPainter&)>& draw, const QColor& background) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // The image is filled before the painter opens, so `draw` paints over a known background.
  image.fill(background);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // A null `draw` leaves only the background.
  if (draw) draw(painter);
  painter.end();
  return image;
}

QImage RenderInContext(const QSize& size, const std::function<void(QPainter&)>& draw, const QColor& background) {
  return RenderImage(
      size,
      [&](QPainter& painter) {
        // The scope object lives only for the call of `draw`, inside RenderImage's painting and
        // before that painter is ended. The lambda captures by reference, which holds because
        // RenderImage calls it at once.
        GraphicsContextScope scope(&painter);
        if (draw) draw(painter);
      },
      background);
}

// Alpha is not compared here, unlike in ChannelDifference, and the pixel is read as stored, so a
// partly transparent premultiplied pixel reads darker than its colour.
bool ColorNear(QRgb actual, const QColor& expected, int tolerance) {
  return std::abs(qRed(actual) - expected.red()) <= tolerance &&
         std::abs(qGreen(actual) - expected.green()) <= tolerance &&
         std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

QRect InkBounds(const QImage& image, const QColor& background, int tolerance) {
  return InkBounds(image, image.rect(), background, tolerance);
}

QRect InkBounds(const QImage& image, const QRect& within, const QColor& background, int tolerance) {
  const QImage normal = Normalised(image);
  // The background is premultiplied so it compares like for like with the normalised pixels;
  // opaque white stays 0xFFFFFFFF.
  const QRgb back = qPremultiply(background.rgba());
  // Clipping to the image keeps the scan-line indexing in range; a rectangle wholly outside the
  // image gives an empty area and so an empty result.
  const QRect area = within.intersected(normal.rect());
  // The sentinels start inverted, so left > right after the scan means no pixel counted as ink.
  int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(normal.constScanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) {
      if (ChannelDifference(line[x], back) <= tolerance) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (left > right) return QRect();
  // A QRect made from two corners includes both of them, so a single inked pixel at (5,7) gives a
  // 1x1 rectangle.
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Uses the same test and the same clipped area as InkBounds, so a count of zero goes with an empty
// InkBounds.
int InkCount(const QImage& image, const QRect& within, const QColor& background, int tolerance) {
  const QImage normal = Normalised(image);
  const QRgb back = qPremultiply(background.rgba());
  const QRect area = within.intersected(normal.rect());
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(normal.constScanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) {
      if (ChannelDifference(line[x], back) > tolerance) ++count;
    }
  }
  return count;
}

QString TestImageOutputFolder() {
  // The build folder comes from a macro pasted into the literal, and mkpath also succeeds when the
  // folder already exists.
  const QString folder = QStringLiteral(TWDRAW_BINARY_DIR "/test-images");
  QDir().mkpath(folder);
  return folder;
}

::testing::AssertionResult ImagesMatch(const QImage& actual, const QImage& expected, int tolerance,
                                       const QString& name) {
  // A null image is reported before any conversion; when both are null, the message names the
  // actual one.
  if (actual.isNull() || expected.isNull()) {
    return ::testing::AssertionFailure() << name.toStdString() << ": " << (actual.isNull() ? "actual" : "expected")
                                         << " image is null";
  }
  const QImage a = Normalised(actual);
  const QImage e = Normalised(expected);
  int worst = 0;
  qint64 differing = 0;
  QImage diff;
  // Pixels are compared only when the sizes match; otherwise diff stays null and the failure
  // reports the two sizes.
  if (a.size() == e.size()) {
    diff = QImage(a.size(), QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
      const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
      const auto* le = reinterpret_cast<const QRgb*>(e.constScanLine(y));
      auto* ld = reinterpret_cast<QRgb*>(diff.scanLine(y));
      for (int x = 0; x < a.width(); ++x) {
        const int d = ChannelDifference(la[x], le[x]);
        worst = std::max(worst, d);
        if (d > tolerance) {
          ++differing;
          ld[x] = qRgb(255, 0, 0);
        } else {
          // Matching pixels show faintly so the failures stand out.
          const int grey = 255 - qGray(le[x]) / 4;
          // For example, a black expected pixel gives 255 and a white one gives 255 - 63 = 192.
          ld[x] = qRgb(grey, grey, grey);
        }
      }
    }
    // Only a full match returns early, before any file is written.
    if (differing == 0) return ::testing::AssertionSuccess();
  }
  // The name becomes a file-name prefix inside the output folder.
  const QString base = TestImageOutputFolder() + u'/' + name;
  a.save(base + QStringLiteral("-actual.png"));
  e.save(base + QStringLiteral("-expected.png"));
  if (!diff.isNull()) diff.save(base + QStringLiteral("-diff.png"));
  auto failure = ::testing::AssertionFailure() << name.toStdString() << ": ";
  if (a.size() != e.size()) {
    failure << "size " << a.width() << "x" << a.height() << " differs from expected " << e.width() << "x" << e.height();
  } else {
    failure << differing << " pixels differ by more than " << tolerance << " (worst " << worst << ")";
  }
  return failure << "; images in " << base.toStdString() << "-*.png";
}

QImage LoadTestImage(const QString& relativePath) {
  // A missing or unreadable file leaves the QImage null, which ImagesMatch reports as such.
  return QImage(QStringLiteral(TWDRAW_TEST_DATA "/") + relativePath);
}

QImage OverWhite(const QImage& image) {
  // RGB32 has no alpha; drawing with the painter's default source-over mode blends the image's
  // transparency onto the white fill.
  QImage result(image.size(), QImage::Format_RGB32);
  result.fill(Qt::white);
  QPainter painter(&result);
  painter.drawImage(0, 0, image);
  return result;
}

double WorstChannelMeanDifference(const QImage& a, const QImage& b) {
  // Both images are read as RGB32, so only red, green and blue count.
  const QImage first = a.convertToFormat(QImage::Format_RGB32);
  const QImage second = b.convertToFormat(QImage::Format_RGB32);
  double sums[3] = {0, 0, 0};
  // Only the overlap of the two sizes is summed. The divisor is the first image's area, kept at
  // least 1 so an empty image gives 0; for example, a 2x2 pair differing by 40 in red at one pixel
  // gives 40/4 = 10.
  for (int y = 0; y < std::min(first.height(), second.height()); ++y) {
    const auto* rowA = reinterpret_cast<const QRgb*>(first.constScanLine(y));
    const auto* rowB = reinterpret_cast<const QRgb*>(second.constScanLine(y));
    for (int x = 0; x < std::min(first.width(), second.width()); ++x) {
      sums[0] += std::abs(qRed(rowA[x]) - qRed(rowB[x]));
      sums[1] += std::abs(qGreen(rowA[x]) - qGreen(rowB[x]));
      sums[2] += std::abs(qBlue(rowA[x]) - qBlue(rowB[x]));
    }
  }
  return std::max({sums[0], sums[1], sums[2]}) / std::max(double(first.width()) * first.height(), 1.0);
}
