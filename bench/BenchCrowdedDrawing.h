#pragma once
// A drawing crowded as users make them: elements spread at random over a
// 2000 x 2000-point page, rectangles and ellipses of 5-150 points with
// translucent fills and a line, every tenth a text, every 250th a picture
// of 200 x 150 points, from a fixed seed. By default the pictures show ten
// 800 x 600 noise PNGs, each shown by many, chosen at random; given more
// paintings, each picture in turn shows one of as many 240 x 180 PNGs of
// their own (a photograph's smooth shades under grain), as a user's imported
// photographs are. The paintings are imported from files; they and the
// pictures are given GUIDs by number, so that the drawing.xml a save writes
// is the same from run to run.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRectF>
#include <QString>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "BenchDrawing.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementText.h"
#include "model/DRLineInfo.h"
#include "model/DRPainting.h"

class CrowdedBenchDrawing {
 public:
  static constexpr double kPage = 2000.0;
  static constexpr int kPaintings = 10;
  // One element in this many is a picture.
  static constexpr int kPictureEvery = 250;

  // The paintings are imported from PNGs written into `folder`; the drawing
  // is empty when they cannot be.
  static std::unique_ptr<DRDrawing> make(int count, const QString& folder, int paintings = kPaintings) {
    auto drawing = std::make_unique<DRDrawing>();
    CrowdedBenchDrawing made;
    made.m_inTurn = paintings > kPaintings;
    std::vector<std::shared_ptr<DRPainting>> shown;
    for (int i = 0; i < paintings; ++i) {
      const QImage picture = made.m_inTurn ? made.photograph() : made.noise();
      const QString path = QDir(folder).filePath(QStringLiteral("picture-%1-%2.png").arg(paintings).arg(i));
      if (!picture.save(path, "PNG")) return std::make_unique<DRDrawing>();
      bool canceled = false;
      std::shared_ptr<DRPainting> painting = DRPainting::paintingFromFile(path, &canceled);
      if (!painting) return std::make_unique<DRDrawing>();
      painting->setGuid(NumberedGuid(0, i));
      shown.push_back(std::move(painting));
    }
    const QFont font = DefaultUserFontOfSize(12);
    drawing->mutableElements().reserve(size_t(count));
    for (int i = 0; i < count; ++i) drawing->mutableElements().push_back(made.makeElement(i, font, shown));
    return drawing;
  }

 private:
  // The GUID of a painting (`kind` 0) or a picture (1), by its number.
  static QString NumberedGuid(int kind, int number) {
    return QStringLiteral("00000000-0000-0000-%1-%2")
        .arg(kind, 4, 10, QLatin1Char('0'))
        .arg(number, 12, 10, QLatin1Char('0'));
  }

  int next(int range) {
    m_seed = m_seed * 1103515245u + 12345u;
    return int((m_seed >> 8) % uint32_t(range));
  }

  QImage noise() {
    QImage image(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) row[x] = qRgb(next(256), next(256), next(256));
    }
    return image;
  }

  // Two colours blended across the picture along a random direction, a
  // soft wave over them and a grain of a few levels.
  QImage photograph() {
    QImage image(240, 180, QImage::Format_RGB32);
    const QColor from(next(256), next(256), next(256)), to(next(256), next(256), next(256));
    const double angle = next(360) * M_PI / 180, waves = 1 + next(4);
    const double cx = std::cos(angle) / image.width(), cy = std::sin(angle) / image.height();
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const double along = std::clamp(0.5 + x * cx + y * cy, 0.0, 1.0);
        const double shade = 0.85 + 0.15 * std::sin(waves * M_PI * (x * cy - y * cx) * 4);
        const auto channel = [&](int a, int b) {
          return std::clamp(int((a + (b - a) * along) * shade) + next(9) - 4, 0, 255);
        };
        row[x] =
            qRgb(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
      }
    }
    return image;
  }

  std::unique_ptr<DRElement> makeElement(int i, const QFont& font,
                                         const std::vector<std::shared_ptr<DRPainting>>& paintings) {
    if (i % kPictureEvery == kPictureEvery - 1) {
      // The random choice is drawn either way, so that the rest of the
      // drawing is the same whatever the pictures show.
      const size_t chosen = size_t(next(kPaintings));
      const size_t painting = m_inTurn ? m_pictures % paintings.size() : chosen;
      auto picture = std::make_unique<DRElementBitmap>(paintings[painting]);
      picture->setGuid(NumberedGuid(1, int(m_pictures++)));
      picture->setFrame(ConvertViewRect(QRectF(next(int(kPage - 200)), next(int(kPage - 150)), 200, 150)));
      return picture;
    }
    if (i % 10 == 9) {
      auto text = std::make_unique<DRElementText>();
      DRTextInfo info = text->textInfo();
      info.setFont(font);
      info.setTextKolor(MakeKolor(next(256), next(256), next(256)));
      text->setTextInfo(info);
      text->setFrame(ConvertViewRect(QRectF(next(int(kPage - 90)), next(int(kPage - 16)), 90, 16)));
      text->setText(QStringLiteral("Label %1").arg(i));
      text->setOriginalSize(CSPoint{text->frame().width, text->frame().height});
      return text;
    }
    const double width = 5 + next(146), height = 5 + next(146);
    const QRectF rect(next(int(kPage - width) + 1), next(int(kPage - height) + 1), width, height);
    const Kolor fill = MakeKolor(next(256), next(256), next(256), 20 + next(61));
    std::unique_ptr<DRElement> element = MakeBenchShape(next(2), rect, fill);
    DRLineInfo line;
    line.setWidth(MeasureUnit(kMeasurePerPoint));
    line.setKolorWithoutRegistering(MakeKolor(next(256), next(256), next(256)));
    element->setLineInfo(line);
    return element;
  }

  uint32_t m_seed = 20261215;
  bool m_inTurn = false;
  size_t m_pictures = 0;
};
