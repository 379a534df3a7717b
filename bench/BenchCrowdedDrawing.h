#pragma once
// A drawing crowded as users make them: elements spread at random over a
// 2000 x 2000-point page, rectangles and ellipses of 5-150 points with
// translucent fills and a line, every tenth a text, every 250th a picture
// of 200 x 150 points showing one of ten 800 x 600 noise PNGs (imported
// from files, each shown by many pictures), from a fixed seed.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRectF>
#include <QString>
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
  static constexpr int kPictures = 10;

  // The paintings are imported from noise PNGs written into `folder`; the
  // drawing is empty when they cannot be.
  static std::unique_ptr<DRDrawing> make(int count, const QString& folder) {
    auto drawing = std::make_unique<DRDrawing>();
    CrowdedBenchDrawing made;
    std::vector<std::shared_ptr<DRPainting>> paintings;
    for (int i = 0; i < kPictures; ++i) {
      QImage noise(800, 600, QImage::Format_RGB32);
      for (int y = 0; y < noise.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) row[x] = qRgb(made.next(256), made.next(256), made.next(256));
      }
      const QString path = QDir(folder).filePath(QStringLiteral("noise-%1.png").arg(i));
      if (!noise.save(path, "PNG")) return std::make_unique<DRDrawing>();
      bool canceled = false;
      std::shared_ptr<DRPainting> painting = DRPainting::paintingFromFile(path, &canceled);
      if (!painting) return std::make_unique<DRDrawing>();
      paintings.push_back(std::move(painting));
    }
    const QFont font = DefaultUserFontOfSize(12);
    drawing->mutableElements().reserve(size_t(count));
    for (int i = 0; i < count; ++i) drawing->mutableElements().push_back(made.makeElement(i, font, paintings));
    return drawing;
  }

 private:
  int next(int range) {
    m_seed = m_seed * 1103515245u + 12345u;
    return int((m_seed >> 8) % uint32_t(range));
  }

  std::unique_ptr<DRElement> makeElement(int i, const QFont& font,
                                         const std::vector<std::shared_ptr<DRPainting>>& paintings) {
    if (i % 250 == 249) {
      auto picture = std::make_unique<DRElementBitmap>(paintings[size_t(next(kPictures))]);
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
};
