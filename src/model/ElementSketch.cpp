#include "model/ElementSketch.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <algorithm>
#include <cmath>

#include "model/DRElementBitmap.h"
#include "model/DRElementGroup.h"
#include "model/DRElementHostingView.h"
#include "model/DRElementLine.h"
#include "model/DRElementScribble.h"
#include "model/DRElementText.h"
#include "model/DRGradient.h"
#include "model/DRPainting.h"
#include "model/TextLayout.h"
#include "support/GraphicsHelpers.h"
#include "support/TextDrawing.h"

namespace {

// Glyphs are measured at this many pixels a side of the em and scaled
// down: at a small size their coverage depends on hinting and rounding.
constexpr double kGlyphMeasureSize = 64.0;

bool IsPainted(const QColor& colour) {
  return colour.isValid() && colour.alpha() > 0;
}

// Drawn with nothing a sketch leaves out: unturned, without shadow,
// reflection or casing, neither made, resized nor hit tested.
bool SketchesPlainly(const DRElement* element, DRElementHostingView* view) {
  if (!element->drawsPlainly() || element->rotation() != 0) return false;
  return !view || !view->showCasings() || !view->isElementSelected(element);
}

// The colour and width of the element's line; false when it is not solid.
bool LineOf(DRElement* element, DRElementHostingView* view, QColor* colour, double* width) {
  if (!element->shouldDrawLine()) return true;
  const QPen pen = element->setupLineDrawing(view);
  if (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern) return false;
  *colour = pen.color();
  *width = pen.widthF();
  return true;
}

bool HasLineBreak(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
  });
}

}  // namespace

ElementSketch::ElementSketch(QPainter* painter) {
  if (!painter) return;
  const QTransform& toDevice = painter->deviceTransform();
  if (toDevice.type() > QTransform::TxScale || !(toDevice.m11() > 0) || !(toDevice.m22() > 0)) return;
  m_painter = painter;
  m_toDevice = toDevice;
  m_scale = std::max(toDevice.m11(), toDevice.m22());
  m_lineScale = toDevice.m22();
  // Premultiplied pixels of its own are blended into directly.
  QPaintDevice* device = painter->device();
  if (device && device->devType() == QInternal::Image) {
    auto* image = static_cast<QImage*>(device);
    if (image->format() == QImage::Format_ARGB32_Premultiplied) {
      m_target = image;
      m_bits = image->bits();
      m_bytesPerLine = image->bytesPerLine();
    }
  }
}

bool ElementSketch::blendsDirectly() const {
  // Asked once an element: its sketch leaves the painter as it is.
  if (m_sketching > 0) return m_direct;
  // Straight into the pixels while nothing the painter holds would change
  // them: no clip, full opacity, plain source-over, the transform that the
  // sketch was made for. Otherwise through the painter.
  if (!m_target || m_painter->hasClipping() || m_painter->opacity() != 1.0 ||
      m_painter->compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  const QTransform& toDevice = m_painter->deviceTransform();
  return toDevice.type() <= QTransform::TxScale && toDevice.m11() == m_toDevice.m11() &&
         toDevice.m22() == m_toDevice.m22() && toDevice.dx() == m_toDevice.dx() && toDevice.dy() == m_toDevice.dy();
}

// A colour, premultiplied, in levels of 255 (its alpha among them).
struct ElementSketch::Premultiplied {
  double red = 0, green = 0, blue = 0, alpha = 0;
  static Premultiplied of(const QColor& colour, double coverage = 1.0) {
    if (!IsPainted(colour)) return {};
    const QRgb rgba = colour.rgba();
    const double a = qAlpha(rgba) / 255.0 * std::min(coverage, 1.0);
    return {qRed(rgba) * a, qGreen(rgba) * a, qBlue(rgba) * a, 255.0 * a};
  }
};

namespace {

// How much of the pixel row or column from `at` to `at + 1` the span from
// `low` to `high` (device pixels) covers.
inline double Covered(double low, double high, double at) {
  return std::max(0.0, std::min(high, at + 1.0) - std::max(low, at));
}

}  // namespace

QRectF ElementSketch::toDevice(const QRectF& rect) const {
  const double left = rect.left() * m_toDevice.m11() + m_toDevice.dx();
  const double top = rect.top() * m_toDevice.m22() + m_toDevice.dy();
  return QRectF(left, top, rect.width() * m_toDevice.m11(), rect.height() * m_toDevice.m22());
}

QRect ElementSketch::pixelsOf(const QRectF& area) const {
  const double width = m_target->width(), height = m_target->height();
  const int x0 = int(std::clamp(std::floor(area.left()), 0.0, width));
  const int x1 = int(std::clamp(std::ceil(area.right()), 0.0, width));
  const int y0 = int(std::clamp(std::floor(area.top()), 0.0, height));
  const int y1 = int(std::clamp(std::ceil(area.bottom()), 0.0, height));
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

void ElementSketch::fill(const QRectF& rect, const QColor& colour, double coverage) {
  if (!(rect.width() > 0) || !(rect.height() > 0) || !(coverage > 0)) return;
  if (!blendsDirectly()) {
    QColor faded = colour;
    if (coverage < 1.0) faded.setAlphaF(float(colour.alphaF() * coverage));
    m_painter->fillRect(rect, faded);
    return;
  }
  const QRectF area = toDevice(rect);
  if (!IsFiniteRect(area)) return;
  const Premultiplied source = Premultiplied::of(colour, coverage);
  if (!(source.alpha > 0)) return;
  // Each pixel takes the colour by the share of it the rectangle covers,
  // as an antialiased fill would; the rectangles are a few pixels at most,
  // so this costs far less than a fill through the painter.
  const QRect pixels = pixelsOf(area);
  for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
    const double down = Covered(area.top(), area.bottom(), y);
    auto* row = reinterpret_cast<QRgb*>(m_bits + y * m_bytesPerLine);
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
      const double covered = down * Covered(area.left(), area.right(), x);
      if (!(covered > 0)) continue;
      const double keep = 1.0 - source.alpha / 255.0 * covered;
      const QRgb was = row[x];
      // Rounded to the nearest level (every term is at least 0).
      row[x] = qRgba(
          int(source.red * covered + qRed(was) * keep + 0.5), int(source.green * covered + qGreen(was) * keep + 0.5),
          int(source.blue * covered + qBlue(was) * keep + 0.5), int(source.alpha * covered + qAlpha(was) * keep + 0.5));
    }
  }
}

void ElementSketch::blendLayers(const QRectF& outerPoints, const QRectF& bodyPoints, const QRectF& innerPoints,
                                const Premultiplied& fill, const Premultiplied& line) {
  if (!(fill.alpha > 0) && !(line.alpha > 0)) return;
  const QRectF outer = toDevice(outerPoints), body = toDevice(bodyPoints);
  const QRectF inner = innerPoints.width() > 0 && innerPoints.height() > 0 ? toDevice(innerPoints) : QRectF();
  if (!IsFiniteRect(outer) || !IsFiniteRect(body) || !IsFiniteRect(inner)) return;
  // Each pixel is blended once, by the shares of it the layers hold, as
  // the whole shape drawn much finer and averaged would leave it: inside
  // the inner rectangle the fill shows; between it and the body the line
  // lies over the fill; between the body and the outer rectangle the line
  // lies alone. Blending the fill and then the line, each by its own share,
  // would count twice what of a pixel they both cover.
  const double keepFill = 1.0 - fill.alpha / 255.0, keepLine = 1.0 - line.alpha / 255.0;
  const QRect pixels = pixelsOf(outer);
  for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
    const double outerY = Covered(outer.top(), outer.bottom(), y), bodyY = Covered(body.top(), body.bottom(), y);
    const double innerY = Covered(inner.top(), inner.bottom(), y);
    auto* row = reinterpret_cast<QRgb*>(m_bits + y * m_bytesPerLine);
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
      const double o = outerY * Covered(outer.left(), outer.right(), x);
      if (!(o > 0)) continue;
      const double b = std::min(bodyY * Covered(body.left(), body.right(), x), o);
      const double n = std::min(innerY * Covered(inner.left(), inner.right(), x), b);
      // Fill over what lay below (n), the line over both (b - n), the line
      // alone (o - b) and what lay below (1 - o), gathered by colour.
      const double byFill = n + (b - n) * keepLine;
      const double byLine = o - n;
      const double byBelow = n * keepFill + (b - n) * keepFill * keepLine + (o - b) * keepLine + 1.0 - o;
      const QRgb was = row[x];
      // Rounded to the nearest level (every term is at least 0).
      const auto level = [&](double f, double l, int below) {
        return std::min(255, int(f * byFill + l * byLine + below * byBelow + 0.5));
      };
      row[x] = qRgba(level(fill.red, line.red, qRed(was)), level(fill.green, line.green, qGreen(was)),
                     level(fill.blue, line.blue, qBlue(was)), level(fill.alpha, line.alpha, qAlpha(was)));
    }
  }
}

void ElementSketch::shape(const QRectF& rect, double areaRatio, const QColor& fill, const QColor& line,
                          double lineWidth, bool lineInside) {
  if (!m_painter) return;
  // The same area about the same centre, the line's width scaled alike so
  // that it too covers what it would.
  const double k = std::sqrt(std::clamp(areaRatio, 0.0, 1.0));
  const QPointF centre = rect.center();
  const QRectF body(centre.x() - rect.width() * k / 2, centre.y() - rect.height() * k / 2, rect.width() * k,
                    rect.height() * k);
  const bool filled = IsPainted(fill);
  if (!IsPainted(line) || !(lineWidth > 0)) {
    if (filled) this->fill(body, fill);
    return;
  }
  const double w = lineWidth * k;
  const QRectF outer = lineInside ? body : body.adjusted(-w / 2, -w / 2, w / 2, w / 2);
  const QRectF inner = lineInside ? body.adjusted(w, w, -w, -w) : body.adjusted(w / 2, w / 2, -w / 2, -w / 2);
  const bool hollow = inner.width() > 0 && inner.height() > 0;
  if (blendsDirectly()) {
    // The fill and the line's ring, however thin, in one blend.
    blendLayers(outer, body, hollow ? inner : QRectF(), Premultiplied::of(fill), Premultiplied::of(line));
    return;
  }
  if (filled) this->fill(body, fill);
  if (!hollow) {
    // The line covers it all.
    this->fill(outer, line);
    return;
  }
  if (w * m_scale >= kSketchRingPixels) {
    // Four sides around the inside.
    this->fill(QRectF(outer.left(), outer.top(), outer.width(), inner.top() - outer.top()), line);
    this->fill(QRectF(outer.left(), inner.bottom(), outer.width(), outer.bottom() - inner.bottom()), line);
    this->fill(QRectF(outer.left(), inner.top(), inner.left() - outer.left(), inner.height()), line);
    this->fill(QRectF(inner.right(), inner.top(), outer.right() - inner.right(), inner.height()), line);
    return;
  }
  // Through the painter, a line much thinner than a pixel: its fill of so
  // thin a side is rounded to a part of a pixel, so the line's ink is
  // spread evenly over what it surrounds instead.
  const double outerArea = outer.width() * outer.height();
  if (outerArea > 0) this->fill(outer, line, (outerArea - inner.width() * inner.height()) / outerArea);
}

void ElementSketch::line(const QPointF& from, const QPointF& to, double width, const QColor& colour) {
  if (!m_painter || !IsPainted(colour) || !(width > 0)) return;
  // A step of about a pixel along the line's longer side at a time, each
  // holding the ink of its stretch of the line.
  const QPointF delta = to - from;
  const double length = std::hypot(delta.x(), delta.y());
  const int steps = std::clamp(int(std::ceil(std::max(std::abs(delta.x()), std::abs(delta.y())) * m_scale)), 1,
                               int(std::ceil(kSketchPixels)) + 1);
  const double across = std::max(std::abs(delta.x()) / steps, width);
  const double down = std::max(std::abs(delta.y()) / steps, width);
  const double coverage = std::min(1.0, length / steps * width / (across * down));
  for (int i = 0; i < steps; ++i) {
    const QPointF centre = from + delta * ((i + 0.5) / steps);
    fill(QRectF(centre.x() - across / 2, centre.y() - down / 2, across, down), colour, coverage);
  }
}

ElementSketch::FontInk& ElementSketch::fontInk(const QFont& font) {
  // A drawing uses a few fonts: the last one asked for first.
  if (!m_fonts.empty() && m_fonts.back().font == font) return m_fonts.back();
  for (auto it = m_fonts.begin(); it != m_fonts.end(); ++it) {
    if (it->font == font) {
      std::iter_swap(it, m_fonts.end() - 1);
      return m_fonts.back();
    }
  }
  FontInk made;
  made.font = font;
  {
    std::unique_lock<std::mutex> lock;
    if (m_text) lock = std::unique_lock<std::mutex>(*m_text);
    made.ascent = QFontMetricsF(QFont(font, TextReferenceDevice())).ascent();
  }
  m_fonts.push_back(std::move(made));
  return m_fonts.back();
}

double ElementSketch::ascent(const QFont& font) {
  return fontInk(font).ascent;
}

ElementSketch::TextInk ElementSketch::textInk(const QFont& font, QStringView text) {
  FontInk& entry = fontInk(font);
  // Glyphs not measured yet are measured in the font's engine, which every
  // copy of the font shares: on a shared rendering, one thread at a time.
  std::unique_lock<std::mutex> lock;
  QRawFont raw;
  double size = 0;
  TextInk total;
  bool any = false;
  for (const QChar c : text) {
    auto found = entry.glyphs.find(c.unicode());
    if (found == entry.glyphs.end()) {
      if (m_text && !lock.owns_lock()) lock = std::unique_lock<std::mutex>(*m_text);
      if (!raw.isValid()) {
        raw = QRawFont::fromFont(QFont(font, TextReferenceDevice()));
        size = raw.pixelSize();
        raw.setPixelSize(kGlyphMeasureSize);
      }
      Glyph glyph;
      const QList<quint32> indexes = raw.isValid() ? raw.glyphIndexesForString(QString(c)) : QList<quint32>();
      if (!indexes.isEmpty() && size > 0) {
        const double down = size / kGlyphMeasureSize;
        const QImage coverage = raw.alphaMapForGlyph(indexes.front(), QRawFont::PixelAntialiasing);
        double sum = 0;
        for (int y = 0; y < coverage.height(); ++y) {
          const uchar* row = coverage.constScanLine(y);
          for (int x = 0; x < coverage.width(); ++x) sum += row[x];
        }
        glyph.ink = sum / 255.0 * down * down;
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(indexes);
        if (!advances.isEmpty()) glyph.advance = advances.front().x() * down;
        const QRectF bounds = raw.boundingRect(indexes.front());
        glyph.top = bounds.top() * down;
        glyph.bottom = bounds.bottom() * down;
      }
      found = entry.glyphs.emplace(c.unicode(), glyph).first;
    }
    const Glyph& glyph = found->second;
    total.advance += glyph.advance;
    if (!(glyph.ink > 0)) continue;
    total.ink += glyph.ink;
    total.top = any ? std::min(total.top, glyph.top) : glyph.top;
    total.bottom = any ? std::max(total.bottom, glyph.bottom) : glyph.bottom;
    any = true;
  }
  return total;
}

void ElementSketch::textBar(const TextInk& ink, double left, double right, double baseline, double clipLeft,
                            double clipRight, const QColor& colour) {
  if (!m_painter || !IsPainted(colour) || !(ink.ink > 0)) return;
  const QRectF bar(left, baseline + ink.top, right - left, ink.bottom - ink.top);
  const double area = bar.width() * bar.height();
  if (!(area > 0)) return;
  const double coverage = std::min(1.0, ink.ink / area);
  const QRectF shown = bar.intersected(QRectF(clipLeft, bar.top(), clipRight - clipLeft, bar.height()));
  fill(shown, colour, coverage);
}

// ---- The kinds --------------------------------------------------------------------

bool ElementSketch::sketchElement(DRElement* element, const QRectF& rect, DRElementHostingView* view, bool anySize) {
  if (!m_painter || !element) return false;
  if (m_sketching == 0) {
    if (marksInCells()) {
      markElement(element, rect);
      return true;
    }
    m_direct = blendsDirectly();
    m_anyText = anySize;
  }
  ++m_sketching;
  const bool sketched = sketchKind(element, rect, view);
  --m_sketching;
  return sketched;
}

bool ElementSketch::sketchKind(DRElement* element, const QRectF& rect, DRElementHostingView* view) {
  switch (element->elementType()) {
    case kElementRectangle:
    case kElementEllipse:
      return sketchClosed(element, rect, view);
    case kElementPolygon:
    case kElementScribble:
      return sketchScribble(element, rect, view);
    case kElementLine:
      return sketchLine(element, rect, view);
    case kElementText:
      return sketchText(element, rect, view);
    case kElementGroup:
      return sketchGroup(element, rect, view);
    default:
      return false;
  }
}

bool ElementSketch::sketchClosed(DRElement* element, const QRectF& rect, DRElementHostingView* view) {
  if (!isTiny(rect) || !SketchesPlainly(element, view)) return false;
  const auto* closed = dynamic_cast<const DRElementClosed*>(element);
  if (!closed || closed->gradientStyle() || closed->markCenter()) return false;
  QColor line;
  double width = 0;
  if (!LineOf(element, view, &line, &width)) return false;
  const QColor fill = IsValidKolor(closed->fillKolor()) ? ColorFromKolor(closed->fillKolor()) : QColor();
  const bool oval = element->elementType() == kElementEllipse;
  // The line lies inside the outline.
  shape(rect, oval ? M_PI / 4 : 1.0, fill, line, width, true);
  return true;
}

bool ElementSketch::sketchScribble(DRElement* element, const QRectF& rect, DRElementHostingView* view) {
  if (!isTiny(rect) || !SketchesPlainly(element, view)) return false;
  const auto* scribble = dynamic_cast<const DRElementScribble*>(element);
  if (!scribble || scribble->gradientStyle() || scribble->markCenter()) return false;
  if (!scribble->shouldDrawLine() && scribble->shouldDrawText()) return false;
  const std::vector<QPointF> points = scribble->copyPathPoints(rect);
  if (!scribble->canDrawClosed()) {
    // An open path: its line, a stretch at a time.
    QColor colour;
    double width = 0;
    if (!LineOf(element, view, &colour, &width)) return false;
    for (size_t i = 1; i < points.size(); ++i) line(points[i - 1], points[i], width, colour);
    return true;
  }
  // A closed outline as a rectangle of its area.
  if (scribble->lineLeftOpen()) return false;
  const double box = rect.width() * rect.height();
  if (!(box > 0)) return false;
  double twice = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const QPointF& a = points[i];
    const QPointF& b = points[(i + 1) % points.size()];
    twice += a.x() * b.y() - b.x() * a.y();
  }
  QColor line;
  double width = 0;
  if (!LineOf(element, view, &line, &width)) return false;
  const QColor fill = scribble->canDrawFilled() && IsValidKolor(scribble->fillKolor())
                          ? ColorFromKolor(scribble->fillKolor())
                          : QColor();
  // The line is centred on the outline.
  shape(rect, std::abs(twice) / 2 / box, fill, line, width, false);
  return true;
}

bool ElementSketch::sketchLine(DRElement* element, const QRectF& rect, DRElementHostingView* view) {
  if (!isTiny(rect) || !SketchesPlainly(element, view)) return false;
  const auto* drawn = dynamic_cast<const DRElementLine*>(element);
  if (!drawn || drawn->arrow()) return false;
  QColor colour;
  double width = 0;
  if (!LineOf(element, view, &colour, &width)) return false;
  if (!colour.isValid()) return true;
  QPointF s = rect.topLeft() + ConvertMeasurePoint(drawn->startPoint());
  QPointF e = rect.topLeft() + ConvertMeasurePoint(drawn->endPoint());
  // Inside the frame's side, as drawn.
  const double inside = element->effectiveLineWidth() / 2;
  if (s.x() == e.x()) {
    s.rx() += inside;
    e.rx() += inside;
  } else if (s.y() == e.y()) {
    s.ry() += inside;
    e.ry() += inside;
  }
  line(s, e, width, colour);
  return true;
}

bool ElementSketch::sketchText(DRElement* element, const QRectF& rect, DRElementHostingView* view) {
  // One line that does not wrap, too short on the device to show its glyphs.
  if ((!m_anyText && !IsTinyTextAt(rect, m_lineScale)) || !SketchesPlainly(element, view)) return false;
  const auto* text = dynamic_cast<const DRElementText*>(element);
  if (!text) return false;
  const DRTextInfo& info = text->textInfo();
  const QString& string = text->text();
  if (info.isUnderlined() != 0 || HasLineBreak(string)) return false;
  TextBoxWrap wrap = TextBoxWrap::kUnknown;
  const QSizeF size = text->measuredSize(rect.width(), &wrap);
  if (wrap != TextBoxWrap::kNone) return false;
  if (IsValidKolor(info.backKolor())) fill(rect, ColorFromKolor(info.backKolor()));
  if (string.isEmpty()) return true;
  const QFont font = info.fontValue();
  const TextInk ink = textInk(font, string);
  // Placed in the box as the layout places its line.
  const double natural = std::max(0.0, size.width() - 2 * kTextBoxPadding);
  const double room = std::max(0.0, rect.width() - 2 * kTextBoxPadding - natural);
  double left = rect.left() + kTextBoxPadding;
  if (info.alignment() == kTextAlignRight)
    left += room;
  else if (info.alignment() == kTextAlignCenter)
    left += room / 2;
  textBar(ink, left, left + natural, rect.top() + ascent(font), rect.left(), rect.right(),
          ColorFromKolor(info.textKolor()));
  return true;
}

bool ElementSketch::sketchGroup(DRElement* element, const QRectF& rect, DRElementHostingView* view) {
  if (!isTiny(rect) || !SketchesPlainly(element, view)) return false;
  const auto* group = dynamic_cast<const DRElementGroup*>(element);
  if (!group) return false;
  // Members without a sketch are drawn in full.
  for (const auto& member : group->subelements()) {
    if (!member) continue;
    const QRectF place = ConvertMeasureRect(member->frame()).translated(rect.topLeft());
    if (sketchElement(member.get(), place, view)) continue;
    if (m_serial && m_text) {
      // Not prepared for other threads: drawn while nothing else is drawn
      // in full, text included.
      const std::scoped_lock lock(*m_serial, *m_text);
      const TextDrawingLockScope held(nullptr);
      member->drawInRect(place, view);
    } else {
      member->drawInRect(place, view);
    }
    // Drawn through the painter: ask again whether it is as it was.
    const int depth = std::exchange(m_sketching, 0);
    m_direct = blendsDirectly();
    m_sketching = depth;
  }
  return true;
}

// ---- Marks in coarse cells ------------------------------------------------------

namespace {

// The share of a free shape's frame that its fill covers, taken for every
// kind but rectangles and ellipses.
constexpr double kFreeShapeShare = 0.5;
// The most pieces a line's mark is made of.
constexpr int kMaxLinePieces = 64;

// None for a colour not painted.
SketchCells::Colour CellColour(const QColor& colour, double coverage = 1.0) {
  if (!IsPainted(colour) || !(coverage > 0)) return {};
  const QRgb rgba = colour.rgba();
  const float alpha = float(qAlpha(rgba) / 255.0 * std::clamp(coverage, 0.0, 1.0));
  return {qRed(rgba) / 255.0f * alpha, qGreen(rgba) / 255.0f * alpha, qBlue(rgba) / 255.0f * alpha, alpha};
}

// The width (points) of the element's line as its pen strokes it, unscaled.
double MarkedLineWidth(const DRElement& element) {
  return std::max(double(element.lineStyle().width()) / double(kMeasurePerPoint), kMinLineWidth);
}

// The mean of a gradient's colours.
QColor MeanColour(const CSGradient& gradient) {
  double red = 0, green = 0, blue = 0, alpha = 0;
  const size_t count = gradient.stopCount();
  for (size_t i = 0; i < count; ++i) {
    const QColor colour = ColorFromKolor(gradient.kolorAtStopIndex(i));
    red += colour.redF();
    green += colour.greenF();
    blue += colour.blueF();
    alpha += colour.alphaF();
  }
  if (count == 0) return QColor();
  return QColor::fromRgbF(float(red / count), float(green / count), float(blue / count), float(alpha / count));
}

}  // namespace

bool ElementSketch::marksInCells() {
  if (m_hurried || !m_hurryFrom || !m_painter) return m_hurried;
  if (++m_sinceClock < kClockEvery) return false;
  m_sinceClock = 0;
  m_hurried = std::chrono::steady_clock::now() >= *m_hurryFrom;
  return m_hurried;
}

SketchCells& ElementSketch::cells() {
  if (!m_cells) {
    const QPaintDevice* device = m_painter->device();
    m_cells.emplace(m_target ? m_target->size() : device ? QSize(device->width(), device->height()) : QSize());
  }
  return *m_cells;
}

void ElementSketch::layCells() {
  if (!m_cells || m_cells->isEmpty()) return;
  if (m_target && blendsDirectly()) {
    m_cells->layOver(m_target);
    return;
  }
  // Through the painter: over a clear layer, which is laid over the pixels.
  QImage layer(QSize(m_painter->device()->width(), m_painter->device()->height()), QImage::Format_ARGB32_Premultiplied);
  if (layer.isNull()) return;
  layer.fill(Qt::transparent);
  m_cells->layOver(&layer);
  m_painter->save();
  m_painter->resetTransform();
  m_painter->drawImage(QPointF(0, 0), layer);
  m_painter->restore();
}

void ElementSketch::markArea(const QRectF& rect, const QColor& colour, double coverage) {
  if (!IsPainted(colour) || !(coverage > 0)) return;
  cells().mark(toDevice(rect), false, CellColour(colour, coverage));
}

void ElementSketch::markElement(DRElement* element, const QRectF& rect) {
  if (!element) return;
  switch (element->elementType()) {
    case kElementText:
      markText(element, rect);
      return;
    case kElementBitmap:
      markPicture(element, rect);
      return;
    case kElementLine:
      markLine(element, rect);
      return;
    case kElementGroup:
      if (const auto* group = dynamic_cast<const DRElementGroup*>(element)) {
        for (const auto& member : group->subelements()) {
          if (member) markElement(member.get(), ConvertMeasureRect(member->frame()).translated(rect.topLeft()));
        }
      }
      return;
    default:
      break;
  }
  // Any other kind: its fill over its frame (a share of it but for a
  // rectangle's or an ellipse's), and its line over that on the ring
  // inside the outline (the frame's, for a kind of any other outline: its
  // vertices stand on the frame's sides).
  const int type = element->elementType();
  const bool oval = type == kElementEllipse;
  const bool framed = oval || type == kElementRectangle || type == kElementRoundRect;
  const double share = framed ? 1.0 : kFreeShapeShare;
  SketchCells::Colour fill;
  if (!element->canDrawFilled()) {
    // Open: its line alone.
  } else if (const DRGradient* gradient = element->gradientStyle()) {
    fill = CellColour(MeanColour(*gradient), share);
  } else if (IsValidKolor(element->fillKolor())) {
    fill = CellColour(ColorFromKolor(element->fillKolor()), share);
  }
  SketchCells::Colour line;
  QRectF hole;
  if (element->shouldDrawLine()) {
    line = CellColour(ColorFromKolor(element->lineStyle().kolor()));
    const double width = MarkedLineWidth(*element);
    const QRectF inside = rect.adjusted(width, width, -width, -width);
    if (!inside.isEmpty()) hole = toDevice(inside);
  }
  cells().mark(toDevice(rect), oval, fill, line, hole);
}

void ElementSketch::markText(DRElement* element, const QRectF& rect) {
  const auto* text = dynamic_cast<const DRElementText*>(element);
  if (!text) return;
  const DRTextInfo& info = text->textInfo();
  if (IsValidKolor(info.backKolor())) markArea(rect, ColorFromKolor(info.backKolor()));
  const QString& string = text->text();
  if (string.isEmpty()) return;
  // The ink of its glyphs (of its first characters, for as many as it
  // has), without laying it out: a line that fits its box as a bar where
  // the layout would place it, as sketchText() lays it down; any other
  // text spread over the box inside the padding.
  const QFont font = info.fontValue();
  const QStringView counted = QStringView(string).first(std::min<qsizetype>(string.size(), kMarkTextCharacters));
  const double more = double(string.size()) / double(counted.size());
  const TextInk ink = textInk(font, counted);
  const double natural = ink.advance * more;
  const double room = rect.width() - 2 * kTextBoxPadding - natural;
  QRectF bar;
  if (room >= 0 && counted.size() == string.size() && !HasLineBreak(string) && ink.bottom > ink.top) {
    double left = rect.left() + kTextBoxPadding;
    if (info.alignment() == kTextAlignRight)
      left += room;
    else if (info.alignment() == kTextAlignCenter)
      left += room / 2;
    bar = QRectF(left, rect.top() + ascent(font) + ink.top, natural, ink.bottom - ink.top).intersected(rect);
  }
  if (bar.isEmpty()) {
    const double padding = std::min(kTextBoxPadding, rect.width() / 2);
    bar = rect.adjusted(padding, 0, -padding, 0);
  }
  const double area = bar.width() * bar.height();
  markArea(bar, ColorFromKolor(info.textKolor()), area > 0 ? ink.ink * more / area : 1.0);
}

void ElementSketch::markPicture(DRElement* element, const QRectF& rect) {
  const auto* picture = dynamic_cast<const DRElementBitmap*>(element);
  if (!picture || !picture->painting()) return;
  const double opacity = picture->opacity() == 0 ? 1.0 : std::clamp(double(picture->opacity() - 1) / 1000.0, 0.0, 1.0);
  const QImage pixels = picture->painting()->loadedPixels();
  if (pixels.isNull()) {
    // A painting without pixels to read (made from its pixel map when
    // drawn): a grey mark.
    markArea(rect, QColor(128, 128, 128), opacity / 2);
    return;
  }
  // Each cell samples the pixel at its middle.
  const int width = pixels.width(), height = pixels.height();
  cells().markSampled(toDevice(rect), [&](double across, double down) {
    const QColor colour =
        pixels.pixelColor(std::clamp(int(across * width), 0, width - 1), std::clamp(int(down * height), 0, height - 1));
    return CellColour(colour, opacity);
  });
}

void ElementSketch::markLine(DRElement* element, const QRectF& rect) {
  const auto* drawn = dynamic_cast<const DRElementLine*>(element);
  if (!drawn || !element->shouldDrawLine()) return;
  const QColor colour = ColorFromKolor(element->lineStyle().kolor());
  const double width = MarkedLineWidth(*element);
  const QPointF from = rect.topLeft() + ConvertMeasurePoint(drawn->startPoint());
  const QPointF delta = rect.topLeft() + ConvertMeasurePoint(drawn->endPoint()) - from;
  const double length = std::hypot(delta.x(), delta.y());
  if (!IsPainted(colour) || !(length > 0)) return;
  // Pieces about a cell long, each holding the ink of its stretch.
  const double across = std::abs(delta.x()) * m_toDevice.m11(), down = std::abs(delta.y()) * m_toDevice.m22();
  const int pieces =
      int(std::clamp(std::ceil(std::max(across, down) / kSketchCellPixels), 1.0, double(kMaxLinePieces)));
  const double wide = std::max(std::abs(delta.x()) / pieces, width);
  const double tall = std::max(std::abs(delta.y()) / pieces, width);
  const double coverage = length / pieces * width / (wide * tall);
  for (int i = 0; i < pieces; ++i) {
    const QPointF middle = from + delta * ((i + 0.5) / pieces);
    markArea(QRectF(middle.x() - wide / 2, middle.y() - tall / 2, wide, tall), colour, coverage);
  }
}
