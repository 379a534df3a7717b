#pragma once
// The mixed drawing of the big-drawing benchmarks: rectangles, ellipses,
// lines, polygons, texts and groups of two, every other one with a line
// style and a fill, 6-20 points at a 12-point pitch in rows of 400, from a
// fixed seed; a block of 10 x 10 places is left empty for a click that hits
// nothing. Its larger sizes repeat the saved element list over the same area.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <memory>

#include "BenchDrawing.h"
#include "model/DRElementGroup.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementText.h"
#include "model/DRLineInfo.h"

class GridBenchDrawing {
 public:
  static constexpr int kCount = 100000;
  static constexpr int kColumns = 400;
  static constexpr double kPitch = 12.0;  // points between neighbouring elements
  // The empty block: its elements go below the rows of kCount elements.
  static constexpr int kHoleColumn = 200, kHoleRow = 120, kHoleSide = 10;
  static constexpr int kRows = kCount / kColumns;

  // The next number below `range` of the fixed sequence.
  int next(int range) {
    m_seed = m_seed * 1103515245u + 12345u;
    return int((m_seed >> 16) % uint32_t(range));
  }

  // The element at index i; the indices are made in order from 0.
  std::unique_ptr<DRElement> makeElement(int i, const QFont& font) {
    const int column = i % kColumns;
    int row = i / kColumns;
    if (column >= kHoleColumn && column < kHoleColumn + kHoleSide && row >= kHoleRow && row < kHoleRow + kHoleSide)
      row += kRows;
    const QPointF at(column * kPitch + next(4), row * kPitch + next(4));
    const QRectF rect(at, QSizeF(6 + next(14), 6 + next(14)));
    const bool styled = i % 2 == 1;
    const Kolor fill = styled ? MakeKolor(next(256), next(256), next(256)) : g_nilKolor;
    std::unique_ptr<DRElement> element;
    switch (i % 6) {
      case 0:
      case 1:
      case 2:
        element = MakeBenchShape(i % 3, rect, fill);
        break;
      case 3: {
        // A shape keeps its points from its frame's top left.
        auto polygon = std::make_unique<DRElementPolygon>();
        const auto point = [](double x, double y) { return ConvertViewPoint(x, y); };
        polygon->setPoints({point(0, rect.height()), point(rect.width() / 2, 0), point(rect.width(), rect.height())});
        polygon->setFrameFromPoints();
        CSRect frame = polygon->frame();
        const CSPoint origin = ConvertViewPoint(rect.left(), rect.top());
        frame.x = origin.x;
        frame.y = origin.y;
        polygon->setFrame(frame);
        polygon->setFillKolor(fill);
        element = std::move(polygon);
        break;
      }
      case 4: {
        auto text = std::make_unique<DRElementText>();
        DRTextInfo info = text->textInfo();
        info.setFont(font);
        text->setTextInfo(info);
        text->setFrame(ConvertViewRect(QRectF(at, QSizeF(40, 10))));
        text->setText(QStringLiteral("T%1").arg(i));
        text->setOriginalSize(CSPoint{text->frame().width, text->frame().height});
        element = std::move(text);
        break;
      }
      default: {
        DRElementList members;
        members.push_back(MakeBenchShape(0, QRectF(at, QSizeF(5, 5)), fill));
        members.push_back(MakeBenchShape(1, QRectF(at + QPointF(4, 4), QSizeF(5, 5)), fill));
        element = std::make_unique<DRElementGroup>(std::move(members));
        break;
      }
    }
    if (styled) element->setLineInfo(lineStyle());
    return element;
  }

 private:
  DRLineInfo lineStyle() {
    DRLineInfo line;
    line.setWidth(MeasureUnit((1 + next(3)) * kMeasurePerPoint));
    line.setKolorWithoutRegistering(MakeKolor(next(256), next(256), next(256)));
    return line;
  }

  uint32_t m_seed = 20261211;
};

// Writes a package at `target` whose drawing.xml is the one of the package
// at `source` with its element list written `copies` times over; false when
// either cannot be read or written.
inline bool WriteRepeatedPackage(const QString& source, const QString& target, int copies) {
  QFile in(source + QStringLiteral("/drawing.xml"));
  if (!in.open(QIODevice::ReadOnly)) return false;
  const QByteArray xml = in.readAll();
  const QByteArray open = "\n\t<elements>\n", close = "\n\t</elements>\n";
  const qsizetype from = xml.indexOf(open), to = xml.lastIndexOf(close);
  if (from < 0 || to < from) return false;
  QDir().mkpath(target + QStringLiteral("/Images"));
  QFile out(target + QStringLiteral("/drawing.xml"));
  if (!out.open(QIODevice::WriteOnly)) return false;
  const QByteArrayView elements(xml.constData() + from + open.size(), to + 1 - from - open.size());
  out.write(xml.constData(), from + open.size());
  for (int copy = 0; copy < copies; ++copy) out.write(elements.data(), elements.size());
  out.write(xml.constData() + to + 1, xml.size() - to - 1);
  return out.flush();
}
