/*
 * Keeps a freehand path as a list of points in measure units: absolute while under construction,
 * relative to the frame's origin afterwards, and scaled into the drawing rect by convertPoint
 * against the original size. Ending construction may close the path, when asked to or when its
 * ends lie within the polygon tolerance, dropping the last point and refitting the frame. Drawing
 * fills a closed path that has a fill, then either strokes the line or lays the text along the
 * path, whose extent widens the bounds; a centre mark and the reshape handles follow. The record
 * carries the flags, the point list, the text and its text info.
 */
#include "model/DRElementScribble.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/DRElementHostingView.h"
#include "model/DRKeyTable.h"
#include "model/DRSettings.h"
#include "model/DRShadowContext.h"
#include "model/GraphicHelpers.h"
#include "model/TextAlongPath.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"
#include "support/GraphicsContext.h"

namespace {

// Sums and differences are formed in 128 bits and pinned to the MeasureUnit range, so two extreme
// coordinates saturate instead of wrapping.
MeasureUnit Clamp128(__int128 value) {
  if (value > std::numeric_limits<MeasureUnit>::max()) return std::numeric_limits<MeasureUnit>::max();
  if (value < std::numeric_limits<MeasureUnit>::min()) return std::numeric_limits<MeasureUnit>::min();
  return MeasureUnit(value);
}

// The distance between two points as the closing rule measures it.
float PointDistance(CSPoint a, CSPoint b) {
  // Computed in float, the type the tolerance is compared in, and in the points' own measure
  // units.
  const float dx = float(a.x) - float(b.x);
  const float dy = float(a.y) - float(b.y);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

DRElementScribble::DRElementScribble() : DRElementScribble(kElementScribble) {}

DRElementScribble::DRElementScribble(int32_t elementType)
    : DRElementClosed(elementType), m_textInfo(CSBox<DRTextInfo>::Interned(DRSettings::forNewElements().textInfo())) {
  setConstrainToOriginalSize(true);
  setConstrainedNoResize(true);
}

void DRElementScribble::copyFrom(const DRElement& other) {
  DRElementClosed::copyFrom(other);
  const auto& scribble = static_cast<const DRElementScribble&>(other);
  setAlternateFillRule(scribble.m_alternateFillRule);
  setAutoClose(scribble.m_autoClose);
  // Assigned directly, so no override of setClosed runs for a copy.
  m_closed = scribble.m_closed;
  setHideText(scribble.m_hideText);
  setScaleLine(scribble.m_scaleLine);
  setText(scribble.m_text);
  m_textInfo = scribble.m_textInfo;
  m_points = scribble.m_points;
}

// ---- Geometry ----------------------------------------------------------------------------------

QPointF DRElementScribble::originalSizeInView() const {
  return ConvertMeasurePoint(originalSize());
}

QPointF DRElementScribble::convertPoint(CSPoint point, const QRectF& rect, const QPointF& size) const {
  // Points are absolute during construction, so they are converted without scaling or offset.
  if (isUnderConstruction()) return ConvertMeasurePoint(point);
  // A zero side (a record without an original size) means no scaling.
  if (rect.width() != size.x() && size.x() != 0) point.x = MeasureFromDouble(rect.width() * double(point.x) / size.x());
  if (rect.height() != size.y() && size.y() != 0)
    point.y = MeasureFromDouble(rect.height() * double(point.y) / size.y());
  return ConvertMeasurePoint(point) + rect.topLeft();
}

CSRect DRElementScribble::polygonRect() const {
  // No points gives the default rect.
  if (m_points.empty()) return CSRect{};
  MeasureUnit minX = m_points[0].x, maxX = minX, minY = m_points[0].y, maxY = minY;
  for (const CSPoint& p : m_points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const MeasureUnit width = lineStyle().width();
  // A zero line width still leaves half a point on each side.
  const MeasureUnit half = width == 0 ? kMeasurePerPoint / 2 : width / 2;
  CSRect rect;
  rect.x = Clamp128(__int128(minX) - half);
  rect.y = Clamp128(__int128(minY) - half);
  // Each side is at least one point, so a path lying on one horizontal line is kMeasurePerPoint
  // plus twice the margin high.
  rect.width = Clamp128(std::max<__int128>(__int128(maxX) - minX, kMeasurePerPoint) + 2 * __int128(half));
  rect.height = Clamp128(std::max<__int128>(__int128(maxY) - minY, kMeasurePerPoint) + 2 * __int128(half));
  return rect;
}

void DRElementScribble::setFrameFromPoints() {
  if (m_points.empty()) return;
  MeasureUnit minX = m_points[0].x, maxX = minX, minY = m_points[0].y, maxY = minY;
  for (const CSPoint& p : m_points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const CSRect frame = RectFromPointsMU(minX, minY, maxX, maxY);
  setFrame(frame);
  // The original size equals the new frame, so convertPoint does not scale until the frame is
  // resized.
  setOriginalSize(CSPoint{frame.width, frame.height});
}

std::vector<QPointF> DRElementScribble::copyPathPoints(const QRectF& rect) const {
  std::vector<QPointF> path;
  // One extra slot for the closing repeat of the first point.
  path.reserve(m_points.size() + 1);
  const QPointF size = originalSizeInView();
  for (const CSPoint& p : m_points) path.push_back(convertPoint(p, rect, size));
  // A closed path repeats its first point so the list ends with the closing segment.
  if (m_closed && !path.empty()) path.push_back(path.front());
  return path;
}

QPainterPath DRElementScribble::bezierForRect(const QRectF& rect, bool forceClosed) const {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  if (m_points.empty()) return path;
  const QPointF size = originalSizeInView();
  path.moveTo(convertPoint(m_points[0], rect, size));
  for (size_t i = 1; i < m_points.size(); ++i) path.lineTo(convertPoint(m_points[i], rect, size));
  // Whether to close comes only from the caller; m_closed is not consulted here.
  if (forceClosed) path.closeSubpath();
  return path;
}

// ---- Construction --------------------------------------------------------------------------------

void DRElementScribble::setUnderConstruction(bool underConstruction) {
  // Count and first point are taken before the base class changes state; the first point is later
  // compared with the last.
  size_t n = m_points.size();
  const CSPoint first = n > 0 ? m_points[0] : CSPoint{};
  DRElementClosed::setUnderConstruction(underConstruction);
  const CSRect frame0 = frame();
  if (underConstruction) {
    // Starting construction makes points absolute by adding the frame origin, the inverse of the
    // subtraction at the end.
    for (CSPoint& p : m_points) {
      p.x = Clamp128(__int128(p.x) + frame0.x);
      p.y = Clamp128(__int128(p.y) + frame0.y);
    }
    return;
  }
  // A bent line keeps its three vertices whatever the distance of its ends,
  // and a path that is closed already has no end standing in for its start.
  if (n >= 3 && !m_reshaping && !m_closed && elementType() != kElementBentLine) {
    const float tolerance = float(DRSettings::sharedInstance().polygonTolerance());
    // With a tolerance of 5, a first point at (0,0) and a last at (3,4) lie 5 apart, so the path
    // closes.
    if (m_autoClose || tolerance >= PointDistance(first, m_points[n - 1])) {
      m_points.pop_back();  // it stands in for the start
      m_closed = true;
      // The frame is refitted from the remaining absolute points, line margin included, before
      // they are made relative to it.
      const CSRect rect = polygonRect();
      setFrame(rect);
      setOriginalSize(CSPoint{rect.width, rect.height});
      n -= 1;
    }
  }
  // The auto-close request lasts for one construction only.
  m_autoClose = false;
  const CSRect origin = frame();
  // Points become relative to the frame origin; n already counts the removed point out.
  for (size_t i = 0; i < n && i < m_points.size(); ++i) {
    m_points[i].x = Clamp128(__int128(m_points[i].x) - origin.x);
    m_points[i].y = Clamp128(__int128(m_points[i].y) - origin.y);
  }
}

void DRElementScribble::setConstrained(bool constrained) {
  setConstrainedNoResize(constrained);
  if (constrained) {
    CSRect rect = frame();
    // Constraining restores the original size and keeps the origin.
    rect.width = originalSize().x;
    rect.height = originalSize().y;
    setFrame(rect);
  }
}

// ---- Answers ----------------------------------------------------------------------------------------

bool DRElementScribble::canDrawClosed() const {
  if (m_closed) return true;
  // An open path with at least three points still draws closed when its ends lie within the
  // tolerance.
  if (m_points.size() < 3) return false;
  return float(DRSettings::sharedInstance().polygonTolerance()) >= PointDistance(m_points.front(), m_points.back());
}

bool DRElementScribble::canDrawFilled() const {
  // A fill needs a path that is really closed, not merely within the tolerance.
  if (!m_closed) return false;
  return gradient().has_value() || IsValidKolor(fillKolor());
}

bool DRElementScribble::canHitTestBezier() const {
  // Hit testing by the path is used only with the winding rule and a fill.
  return !m_alternateFillRule && canDrawFilled();
}

bool DRElementScribble::shouldDrawText() const {
  // Text gives way to the line while reshaping or resizing.
  return !m_text.isEmpty() && !m_hideText && !m_reshaping && !isResizing();
}

bool DRElementScribble::shouldDrawLine() const {
  if (shouldDrawText()) return false;
  // The line is drawn while reshaping or under construction even when the style draws none.
  return DRElementClosed::shouldDrawLine() || m_reshaping || isUnderConstruction();
}

// ---- Drawing --------------------------------------------------------------------------------------------

bool DRElementScribble::drawsConcurrently() const {
  return !gradient() && m_textExtent == 0 && !shouldDrawText() && drawsPlainly();
}

void DRElementScribble::drawInRect(const QRectF& rect, DRElementHostingView* view) {
  drawScribble(rect, view);
}

void DRElementScribble::drawScribble(const QRectF& rect, DRElementHostingView* view) {
  // Decided before setupDrawing, which may change the rect passed by pointer.
  const bool closedPath = canDrawClosed();
  QRectF r = rect;
  setupDrawing(&r);
  QPainterPath markPath;
  bool hasMarkPath = false;
  QColor markColor = Qt::black;

  if (closedPath && canDrawFilled()) {
    QPainterPath path = bezierForRect(r, true);
    // Overrides the winding rule bezierForRect set when the alternate rule is on.
    path.setFillRule(m_alternateFillRule ? Qt::OddEvenFill : Qt::WindingFill);
    if (isHitTesting()) {
      FillPathInContext(path, Qt::black);
    } else if (gradient()) {
      gradient()->drawInBezier(path, shadow().has_value());
    } else {
      markColor = ColorFromKolor(fillKolor());
      FillPathInContext(path, markColor);
    }
    // Kept so the centre mark can be placed on what was filled.
    markPath = path;
    hasMarkPath = true;
  }

  // Written only when it changes: a shape without text along its path
  // writes nothing while it draws.
  if (m_textExtent != 0) m_textExtent = 0;
  if (shouldDrawLine()) {
    // lineLeftOpen lets a subclass stroke a closed path without its closing segment.
    const QPainterPath path = bezierForRect(r, closedPath && !lineLeftOpen());
    const QPen pen = setupLineDrawing(view);
    StrokePathInContext(path, pen);
    // When stroked, the mark takes the pen's colour and the stroked path.
    markColor = pen.color();
    markPath = path;
    hasMarkPath = true;
  } else if (shouldDrawText()) {
    const std::vector<QPointF> points = copyPathPoints(r);
    const CSAttributedString string(m_text, m_textInfo->attributeDict(isHitTesting()));
    int32_t mode = kTextPathStart;
    // Left and any other alignment map to the start of the path.
    switch (m_textInfo->alignment()) {
      case kTextAlignCenter:
        mode = kTextPathCentred;
        break;
      case kTextAlignRight:
        mode = kTextPathEnd;
        break;
      case kTextAlignJustified:
        mode = kTextPathFitted;
        break;
      default:
        break;
    }
    // Hit testing draws the text in a fixed Kolor instead of the line colour.
    const Kolor kolor = isHitTesting() ? Kolor(0x64000000) : lineStyle().kolor();
    // Stored for grownByText, so the bounds reflect the text just drawn.
    m_textExtent = DrawStringAlongPathPoints(string, points, mode, kolor);
  }

  if (markCenter()) {
    // With neither fill nor stroke, the open path is built only for its bounding box.
    if (!hasMarkPath) markPath = bezierForRect(r, false);
    if (QPainter* painter = CurrentQuartzContext()) {
      // The mark's pen stays with the element.
      painter->save();
      painter->setPen(QPen(isHitTesting() ? QColor(Qt::black) : markColor, 1.0));
      DrawCenterMark(markPath.boundingRect());
      painter->restore();
    }
  }
  // Finished before the handles, so the handles are drawn on top.
  finishDrawing(r, view);
  // The handles stay while a pane of the same window has the focus.
  if (m_reshaping && view && view->isInActiveWindow()) drawReshapePointsForRect(r, view);
}

CSRect DRElementScribble::bounds(bool forPrinting) const {
  return grownByText(DRElementClosed::bounds(forPrinting));
}

CSRect DRElementScribble::grownByText(CSRect rect) const {
  double extent = m_textExtent;
  if (shouldDrawText()) {
    // Measured once with the attributes used for display and cached, whatever is drawn.
    if (!m_shownTextExtent)
      m_shownTextExtent = StringAlongPathExtent(CSAttributedString(m_text, m_textInfo->attributeDict(false)));
    extent = std::max(extent, double(*m_shownTextExtent));
  }
  if (extent != 0) {
    // An extent of 2.5 points grows every side by 2.5 * kMeasurePerPoint.
    const MeasureUnit grow = MeasureFromDouble(extent * double(kMeasurePerPoint));
    rect = InsetCSRect(rect, -grow, -grow);
  }
  return rect;
}

bool DRElementScribble::flip(bool vertical) {
  // Mirrors inside the original size: with a width of 100, x = 30 becomes 70.
  const CSPoint size = originalSize();
  for (CSPoint& p : m_points) {
    if (vertical)
      p.y = Clamp128(__int128(size.y) - p.y);
    else
      p.x = Clamp128(__int128(size.x) - p.x);
  }
  return true;
}

void DRElementScribble::makeVanilla() {
  DRElementClosed::makeVanilla();
  // A plain element loses its text and text info.
  setText(QString());
  setTextInfo(DRTextInfo());
  m_textExtent = 0;
  m_hideText = false;
}

// ---- The record ------------------------------------------------------------------------------------------

void DRElementScribble::handleXmlNode(CSXmlDecoder& decoder, DRDrawing* drawing) {
  // A value tag opens and closes at the same node.
  const bool leaf = decoder.startTag() && decoder.endTag();
  switch (decoder.key()) {
    case kXmlShut:
    case kXmlAltFill:
    case kXmlHideText:
    case kXmlScaleLine: {
      if (!leaf) {
        decoder.skipTag();
        return;
      }
      // Any nonzero value counts as set.
      const bool value = decoder.longValue() != 0;
      if (decoder.key() == kXmlShut)
        m_closed = value;
      else if (decoder.key() == kXmlAltFill)
        m_alternateFillRule = value;
      else if (decoder.key() == kXmlHideText)
        m_hideText = value;
      else
        m_scaleLine = value;
      return;
    }
    case kXmlPoints: {
      if (leaf) return;
      // The level at the points tag ends the loop once a closing tag drops below it.
      const int64_t level = decoder.level();
      while (decoder.getNextTag()) {
        if (decoder.endTag() && !decoder.startTag()) {
          if (decoder.level() < level) return;
          continue;
        }
        if (decoder.endTag()) {
          // Points are appended to those already held; other closed tags inside are ignored.
          if (decoder.key() == kXmlPoint) m_points.push_back(CSPointFromString(decoder.valueView()));
        } else {
          // Any other opened tag is skipped whole.
          decoder.skipTag();
        }
      }
      return;
    }
    case kXmlString:
      if (leaf)
        setText(decoder.value());
      else
        decoder.skipTag();
      return;
    case kXmlTextinfo:
      // The text info is replaced only when it parses.
      if (std::optional<DRTextInfo> info = DRTextInfo::initWithXml(decoder)) setTextInfo(*info);
      return;
    default:
      DRElementClosed::handleXmlNode(decoder, drawing);
      return;
  }
}

void DRElementScribble::noteArchiveUses() const {
  // Text info is noted only when there is text, as it is written only then.
  if (!m_text.isEmpty()) m_textInfo->noteArchiveUses();
}

void DRElementScribble::addAdditionalNodes(CSXmlEncoder& encoder) const {
  DRElementClosed::addAdditionalNodes(encoder);
  // The three flags are written only when set; scale-line is always written, as 0 or 1.
  if (m_closed) encoder.addTagWithNumber(QStringLiteral("shut"), 1);
  if (m_alternateFillRule) encoder.addTagWithNumber(QStringLiteral("altFill"), 1);
  if (m_hideText) encoder.addTagWithNumber(QStringLiteral("hideText"), 1);
  encoder.addTagWithNumber(QStringLiteral("scale-line"), m_scaleLine ? 1 : 0);
  encoder.openTag(QStringLiteral("points"));
  for (const CSPoint& p : m_points) encoder.addTag(QStringLiteral("point"), CSPointText(p).view());
  encoder.closeTag(QStringLiteral("points"));
  if (!m_text.isEmpty()) {
    encoder.addTag(QStringLiteral("string"), m_text);
    m_textInfo->archiveToXml(encoder);
  }
}
