/*
 * Implements what every closed shape shares: taking the tool settings on construction, copying and
 * resetting, reading and writing the "color", "gradient" and "markC" record keys, and drawing.
 * drawInRect() first fills the outline from bezierForRect(), using black when hit testing and
 * otherwise the gradient ahead of the fill colour. It then strokes the line inset by half its
 * width, and last draws the centre mark in the colour used most recently. resetForRecord() clears
 * the fill so that reading a record without "color" leaves no fill. bodyArea() and
 * drawsConcurrently() accept only rectangles, rounded rectangles and ellipses without a gradient.
 */
#include "model/DRElementClosed.h"

#include <QPainter>
#include <algorithm>

#include "model/DRKeyTable.h"
#include "model/DRSettings.h"
#include "model/DRShadowContext.h"
#include "model/GraphicHelpers.h"
#include "model/ModelSupport.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"
#include "support/GraphicsContext.h"
#include "support/GraphicsHelpers.h"

DRElementClosed::DRElementClosed(int32_t elementType) : DRElement(elementType) {
  takeSettingsLineInfo();
  m_fillKolor = DRSettings::forNewElements().fillKolor();
}

// Unlike setFillKolor(), which only stores the colour, this also passes it to RegisterKolor().
void DRElementClosed::setFillColor(Kolor kolor) {
  m_fillKolor = kolor;
  RegisterKolor(kolor, true);
}

QVariant DRElementClosed::gradientValue() const {
  return m_gradient ? QVariant::fromValue(*m_gradient) : QVariant();
}

// A QVariant holding a DRGradient replaces the gradient, and an invalid or null one removes it. A
// QVariant of any other type leaves the gradient unchanged.
void DRElementClosed::setGradientValue(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<DRGradient>())
    m_gradient = value.value<DRGradient>();
  else if (!value.isValid() || value.isNull())
    m_gradient.reset();
}

// A gradient alone is enough to fill, even when the fill colour is g_nilKolor.
bool DRElementClosed::canDrawFilled() const {
  return m_gradient.has_value() || IsValidKolor(m_fillKolor);
}

void DRElementClosed::copyFrom(const DRElement& other) {
  DRElement::copyFrom(other);
  const auto& closed = static_cast<const DRElementClosed&>(other);
  // Copying goes through setFillColor(), so the copied colour is registered as well.
  setFillColor(closed.m_fillKolor);
  setGradient(closed.m_gradient);
  setMarkCenter(closed.m_markCenter);
}

void DRElementClosed::makeVanilla() {
  DRElement::makeVanilla();
  // The centre mark is left as it is.
  m_fillKolor = g_nilKolor;
  m_gradient.reset();
}

// ---- The record -------------------------------------------------------------------------------

void DRElementClosed::resetForRecord() {
  DRElement::resetForRecord();
  // A record carries every fill it has: no "color" means no fill.
  m_fillKolor = g_nilKolor;
}

void DRElementClosed::handleXmlNode(CSXmlDecoder& decoder, DRDrawing* drawing) {
  // True for an opening tag with content. For "color" and "markC" such a tag is skipped, and the
  // value stays as resetForRecord() left it.
  const bool hasChildren = decoder.startTag() && !decoder.endTag();
  switch (decoder.key()) {
    case kXmlColor:
      if (hasChildren)
        decoder.skipTag();
      else
        m_fillKolor = KolorFromString(decoder.valueView());
      return;
    case kXmlGradient:
      // A gradient that fails to read leaves any earlier gradient in place.
      if (std::optional<DRGradient> gradient = DRGradient::initWithXml(decoder)) m_gradient = std::move(*gradient);
      return;
    case kXmlMarkC:
      if (hasChildren)
        decoder.skipTag();
      else
        m_markCenter = decoder.longValue() != 0;
      return;
    default:
      DRElement::handleXmlNode(decoder, drawing);
      return;
  }
}

void DRElementClosed::addClosedNodes(CSXmlEncoder& encoder) const {
  // Writes "color" only when the colour is valid, so an element with no fill writes no tag and
  // reads back with none.
  if (IsValidKolor(m_fillKolor)) encoder.addTag(QStringLiteral("color"), KolorText(m_fillKolor).view());
  if (m_gradient) m_gradient->archiveToXml(encoder);
  if (m_markCenter) encoder.addTagWithNumber(QStringLiteral("markC"), 1);
}

// ---- Drawing ----------------------------------------------------------------------------------

void DRElementClosed::drawInRect(const QRectF& rect, DRElementHostingView* view) {
  const double lineWidth = effectiveLineWidth();
  const bool drawLine = shouldDrawLine();
  QRectF r = rect;
  setupDrawing(&r);
  QColor markColor = Qt::black;

  if (canDrawFilled()) {
    // A thick line would leave a rounded rectangle's fill showing outside
    // its corners.
    QRectF fillRect = r;
    if (elementType() == kElementRoundRect && drawLine) {
      // For example, a 4-point line insets the fill by 2 on each side, so the fill's edge meets
      // the middle of the stroke.
      fillRect.adjust(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    }
    const QPainterPath path = bezierForRect(fillRect, true);
    if (isHitTesting()) {
      // Any filled pixel counts as a hit, whatever the fill's real colour.
      FillPathInContext(path, Qt::black);
    } else if (m_gradient) {
      const bool shadowed = shadow().has_value();
      if (elementType() == kElementArc) {
        // Arcs get the rectangle's centre and half its larger side: a 100×40 rectangle gives a
        // radius of 50.
        m_gradient->drawInBezier(path, shadowed, r.center(), std::max(r.width() / 2, r.height() / 2));
      } else {
        m_gradient->drawInBezier(path, shadowed);
      }
    } else {
      // Only a plain fill lends its colour to the mark; a gradient leaves it black.
      markColor = ColorFromKolor(m_fillKolor);
      FillPathInContext(path, markColor);
    }
  }

  if (drawLine) {
    // The line lies inside the frame.
    const QPainterPath path =
        bezierForRect(r.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2), true);
    const QPen pen = setupLineDrawing(view);
    StrokePathInContext(path, pen);
    // When there is a line, its colour overrides the fill's for the mark.
    markColor = pen.color();
  }

  if (m_markCenter) {
    // Without a current painter, no mark is drawn.
    if (QPainter* painter = CurrentQuartzContext()) {
      // The mark's pen stays with the element.
      painter->save();
      painter->setPen(QPen(isHitTesting() ? QColor(Qt::black) : markColor, 1.0));
      DrawCenterMark(r);
      painter->restore();
    }
  }
  finishDrawing(r, view);
}

std::optional<QRectF> DRElementClosed::bodyArea() const {
  const int32_t type = elementType();
  if ((type != kElementRectangle && type != kElementRoundRect && type != kElementEllipse) || m_gradient || m_markCenter)
    return std::nullopt;
  const QRectF frame = ConvertMeasureRect(this->frame());
  if (shouldDrawLine()) {
    // drawInRect() strokes the line along the frame inset by half the
    // width: a solid pen no wider lies within the frame, closed (no caps),
    // where the frame is at least as wide.
    const DRLineInfo& line = lineStyle();
    const double width = effectiveLineWidth();
    // Rejects dashed lines and scaled line settings. It also rejects a style width, in points and
    // floored at kMinLineWidth, that exceeds the effective width, and a frame narrower or shorter
    // than that width.
    if (line.lineStyle() != kLineStyleSolid || scaleLineSetting().value_or(false) ||
        !(std::max(double(line.width()) / double(kMeasurePerPoint), kMinLineWidth) <= width) ||
        !(frame.width() >= width && frame.height() >= width))
      return std::nullopt;
  }
  return frame;
}

bool DRElementClosed::drawsConcurrently() const {
  const int32_t type = elementType();
  return (type == kElementRectangle || type == kElementRoundRect || type == kElementEllipse) && !m_gradient &&
         drawsPlainly();
}

void DRElementClosed::drawSampleInRect(const QRectF& rect) {
  // Uses the style's own width in points, not effectiveLineWidth().
  const double lineWidth = double(lineStyle().width()) / double(kMeasurePerPoint);
  const QRectF inset = rect.adjusted(lineWidth, lineWidth, -lineWidth, -lineWidth);
  // The shape keeps its original size and is only placed centred in the inset; it is not scaled.
  QRectF shape(QPointF(0, 0), ConvertMeasureRect(CSRect{0, 0, originalSize().x, originalSize().y}).size());
  CenterRectangle(&shape, inset);
  drawInRect(shape, nullptr);
}
