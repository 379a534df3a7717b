// What happens on a painting between a press and a release: brush, pencil,
// eraser, blur and smudge strokes; the bucket, the eyedropper and the zoom
// click; line, rectangle and ellipse shapes previewed as the floating
// pixmap; the crop rectangle; rectangle, lasso and polygon selections;
// moving or duplicating the selected pixels; and resizing the painting by
// its far corner. Points are view points unless named pixels.

#include <QTimer>
#include <cmath>

#include "model/DRDrawing.h"
#include "model/DRPainting.h"
#include "model/DRSettings.h"
#include "model/GeometryHelpers.h"
#include "model/GraphicHelpers.h"
#include "model/ModelSupport.h"
#include "pixmap/CSPixmap.h"
#include "pixmap/PixelFunctions.h"
#include "platform/NotificationCenter.h"
#include "support/CSCore.h"
#include "support/GraphicsHelpers.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorEvents.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/paint/DRPaintVC.h"
#include "ui/paint/DRPaintView.h"

namespace {

// Selection shapes are drawn in this colour only so that finishSelectionDrag can build a mask from
// them; the colour is never painted into the picture.
constexpr Kolor kShapeKolor = g_blackKolor;
// Tool drag events closer together than this are dropped.
constexpr double kEventInterval = 0.01;
// The crop rectangle's edges are held this far out and in, in points.
constexpr double kCropEdgeReach = 3 * g_casingEdge;

// Crop track zones: one of each group.
constexpr uint64_t kZoneLeft = 1;
constexpr uint64_t kZoneCentre = 2;
constexpr uint64_t kZoneRight = 4;
constexpr uint64_t kZoneTop = 16;
constexpr uint64_t kZoneMiddle = 32;
constexpr uint64_t kZoneBottom = 64;
// The interior of the crop rectangle, where neither a horizontal nor a vertical edge is held, so
// the whole rectangle moves. A press near the top-left corner instead gives kZoneTop | kZoneLeft,
// which is 17.
constexpr uint64_t kZoneMove = kZoneCentre | kZoneMiddle;

// Whether the point lies in the rectangle, its far edges excluded.
bool Inside(const QRectF& rect, QPointF point) {
  // A point on rect.right() is outside, so a rectangle at x 0 that is 10 wide holds x from 0 up
  // to, but not including, 10.
  return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

// Grows the rectangle outward to whole pixels by flooring left and top and ceiling right and
// bottom. For example (0.5, 1.2) sized 2 by 2 has right 2.5 and bottom 3.2, so it becomes (0, 1)
// sized 3 by 3.
QRectF Integral(const QRectF& rect) {
  const double left = std::floor(rect.left());
  const double top = std::floor(rect.top());
  return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

// These are the tools whose drags draw through brushTo or pencilTo, and only these have a Shift
// drag held to one axis in continueToolDrag.
bool IsStrokeTool(DRTool tool) {
  return tool == kToolBrush || tool == kToolPencil || tool == kToolBlur || tool == kToolEraser;
}

// This is the alert title shared by the bucket and by canStrokeChangePixels.
const QString kTransparentPaintMessage = QStringLiteral("Can't paint with a transparent color.");

// Whether the painting's pixel is fully transparent.
bool IsTransparentPixel(DRPainting* picture, QPointF pixel) {
  const CSPixmap* map = picture->pixmap();
  uint32_t word = 0;
  // With no pixmap, or when getPixelColor reports failure, the pixel does not count as
  // transparent.
  return map && map->getPixelColor(&word, int64_t(pixel.x()), int64_t(pixel.y())) && PixelAlpha(word) == 0;
}

// Whether the painting has no pixel that is not fully transparent.
bool IsAllTransparent(DRPainting* picture) {
  const CSPixmap* map = picture->pixmap();
  // A painting without alpha never counts as all transparent, whatever pixelCount returns.
  return map && map->hasAlpha() && map->pixelCount() == 0;
}

}  // namespace

// Maps the view point to painting pixels and floors it, so an unscaled point at (3.7, 2.1) reads
// pixel (3, 2). Points outside the painting, such as those in the gutter that unscale to negative
// values, give g_nilKolor.
Kolor DRPaintView::kolorAtPoint(const QPointF& point) const {
  DRPainting* picture = painting();
  if (!picture) return g_nilKolor;
  const QPointF pixel = unscalePoint(point);
  const QSizeF size = paintingSize();
  if (pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= size.width() || pixel.y() >= size.height()) return g_nilKolor;
  return picture->kolorAtPoint(QPointF(std::floor(pixel.x()), std::floor(pixel.y())));
}

// Erasing clears to no colour where the painting has alpha, and paints white where it has none.
Kolor DRPaintView::eraserKolor() const {
  DRPainting* picture = painting();
  return picture && picture->hasAlpha() ? g_nilKolor : g_whiteKolor;
}

// In mask mode, visible colours are turned to their CIE grey so the mask gets only lightness.
// Invisible colours pass through unchanged.
Kolor DRPaintView::paintKolor(Kolor kolor) const {
  if (m_viewController && m_viewController->pixmapMode() == kPixmapModeMask && IsVisibleKolor(kolor))
    return GrayscaleKolorCIE(kolor);
  return kolor;
}

// ---- Tool drags ------------------------------------------------------------------------------

void DRPaintView::startToolDrag(QPointF point, uint32_t modifiers) {
  DRSettings& settings = DRSettings::sharedInstance();
  DRPainting* picture = painting();
  // The anchor is reset to (-1, -1) before any early return, so a refused press leaves
  // continueToolDrag and finishToolDrag doing nothing. Both stop on a negative anchor, and only
  // the end of this method sets a real one.
  m_anchorPoint = QPointF(-1, -1);
  m_constrainedDrag = false;
  m_pixelsChanged = false;
  m_constrainX = kUndecidedAxis;
  if (!picture || !m_viewController) return;
  const bool locked = isLocked();
  const bool option = modifiers & kOptionKeyMask;
  const bool shift = modifiers & kShiftKeyMask;
  const bool control = modifiers & kControlKeyMask;
  const QPointF pixel = normalizePoint(point, false);
  // view is the view position of the pixel that normalizePoint returns, not the raw press point,
  // so anchors and line ends sit on pixel positions.
  const QPointF view = scalePoint(pixel);
  // Command continues from the last stroke's final pixel, but only if one was recorded (x not
  // negative). In that case brush, pencil and eraser keep m_previousDrawingPoint instead of
  // starting at the pressed pixel.
  const bool continues = (modifiers & kCommandKeyMask) && m_previousDrawingPoint.x() >= 0;
  picture->setPixmapMode(m_viewController->pixmapMode());
  // A blur continued with Command keeps its smudge going. Every other press first ends any smudge
  // with the (-1, -1) marker.
  if (!(m_currentTool == kToolBlur && continues)) picture->startSmudge(QPointF(-1, -1));
  const Kolor fill = settings.fillKolor();

  // Tools that act once on the press return from the switch. Tools that go on to a drag break out
  // so that the anchor is set at the end.
  switch (m_currentTool) {
    case kToolEyedropper:
      PickupColor(this, option, control, view);
      return;
    case kToolZoom:
      zoomOnPoint(view, option);
      return;
    case kToolLine:
      if (locked) return;
      if (!IsVisibleKolor(settings.lineInfo().kolor())) {
        GiveSimpleAlert(QStringLiteral("Can't draw transparent line."),
                        QStringLiteral("The line color is transparent. I can't paint a line without a color."));
        return;
      }
      // The constrain setting and Option flip each other: either one alone constrains the shape,
      // and both together do not.
      m_constrainedDrag = settings.constrain() != option;
      m_endPoint = view;
      break;
    case kToolRectangle:
    case kToolEllipse:
      if (locked) return;
      if (!IsVisibleKolor(fill)) {
        GiveSimpleAlert(QStringLiteral("Can't draw transparent shape."),
                        QStringLiteral("The fill color is transparent. I can't paint a rectangle or ellipse without "
                                       "a color."));
        return;
      }
      m_constrainedDrag = settings.constrain() != option;
      break;
    case kToolBrush:
      if (locked) return;
      if (option) {
        PickupColor(this, false, false, view);
        return;
      }
      if (!canStrokeChangePixels(fill)) return;
      m_constrainedDrag = shift;
      if (!continues) m_previousDrawingPoint = pixel;
      if (control) toggleBrushSize();
      // The undo step opens before the first dab. If it cannot be opened, the method returns with
      // the anchor still negative and the whole drag is ignored.
      if (!m_viewController->setUndoID(CSUndoManager::kFreshUndoID, kUndoBrush)) return;
      brushTo(pixel, view, fill);
      break;
    case kToolPencil: {
      if (locked) return;
      if (option) {
        PickupColor(this, false, false, view);
        return;
      }
      Kolor pencil = fill;
      const int32_t rule = settings.pencilOption();
      // With pencil option 1 or 2, starting on a pixel that already has the fill colour switches
      // the whole stroke to white (option 1) or to the eraser colour (option 2). A click on a
      // filled pixel thus takes it back off.
      if ((rule == 1 || rule == 2) && AreKolorsEqual(picture->kolorAtPoint(pixel), fill)) {
        pencil = rule == 1 ? g_whiteKolor : eraserKolor();
      }
      if (!canStrokeChangePixels(pencil)) return;
      m_constrainedDrag = shift;
      if (!continues) m_previousDrawingPoint = pixel;
      m_pencilKolor = pencil;
      if (!m_viewController->setUndoID(CSUndoManager::kFreshUndoID, kUndoPencil)) return;
      pencilTo(pixel, view);
      break;
    }
    case kToolBlur: {
      if (locked) return;
      m_constrainedDrag = shift;
      // Unlike the other strokes, blur always starts from the pressed pixel; Command only keeps
      // the smudge state started earlier.
      m_previousDrawingPoint = pixel;
      if (control) toggleBrushSize();
      const bool smudge = settings.smudgeBlur();
      if (!m_viewController->setUndoID(CSUndoManager::kFreshUndoID, smudge ? kUndoSmudge : kUndoBlur)) return;
      if (smudge)
        picture->startSmudge(pixel);
      else
        picture->startBlur(pixel);
      brushTo(pixel, view, fill);
      break;
    }
    case kToolBucket:
      if (option) {
        PickupColor(this, false, false, view);
        return;
      }
      if (locked) return;
      // No colour poured over transparent pixels changes none of them.
      if (!IsVisibleKolor(fill) && m_viewController->pixmapMode() != kPixmapModeMask &&
          IsTransparentPixel(picture, pixel)) {
        GiveSimpleAlert(kTransparentPaintMessage,
                        QStringLiteral("The fill color is transparent, and so are the pixels the paint bucket would "
                                       "fill. Choose a fill color first."));
        return;
      }
      if (!m_viewController->setUndoID(CSUndoManager::kFreshUndoID, kUndoPaintBucket)) return;
      // A flood that changes nothing pops the fresh undo step, so no empty step is left behind.
      if (picture->floodPixelsFromPoint(pixel)) {
        redraw();
      } else {
        m_viewController->undoManager().popUndo();
      }
      return;
    case kToolEraser: {
      if (locked) return;
      m_constrainedDrag = shift;
      const Kolor kolor = eraserKolor();
      if (!continues) m_previousDrawingPoint = pixel;
      if (control) toggleBrushSize();
      if (!m_viewController->setUndoID(CSUndoManager::kFreshUndoID, kUndoErase)) return;
      brushTo(pixel, view, kolor);
      break;
    }
    case kToolCrop:
      if (locked || !setupCropDrag(view)) return;
      break;
    default:
      return;
  }
  // Only tools that reach this line get a real anchor, which marks the drag as live for the
  // continue and finish calls.
  m_anchorPoint = view;
}

// Returns true whenever a stroke can have an effect: a visible colour, mask mode, no view
// controller, or no painting. It alerts and returns false only for an invisible colour over an
// all-transparent painting.
bool DRPaintView::canStrokeChangePixels(Kolor kolor) {
  // A stroke without colour clears pixels, as the eraser does; over a
  // painting with no pixel to clear it would do nothing at all.
  if (IsVisibleKolor(kolor) || !m_viewController || m_viewController->pixmapMode() == kPixmapModeMask) return true;
  DRPainting* picture = painting();
  if (!picture || !IsAllTransparent(picture)) return true;
  GiveSimpleAlert(kTransparentPaintMessage,
                  QStringLiteral("The fill color is transparent, and so is every pixel of the painting: there is "
                                 "nothing to paint or clear. Choose a fill color first."));
  return false;
}

// Builds the shape's view rectangle from the anchor to q. A constrained side is the larger of dx
// and dy, capped at the shorter side of the scaled painting. With anchor (10, 10), q (40, 20) and
// constraint on, the side is 30 and the result is the square from (10, 10) to (40, 40); drawn from
// the centre it runs from (-20, -20) to (40, 40).
QRectF DRPaintView::shapeRect(QPointF q) const {
  const QPointF a = m_anchorPoint;
  const QSizeF scaled = scaledSize();
  const float limit = std::min(float(scaled.width()), float(scaled.height()));
  const float dx = std::abs(float(q.x() - a.x()));
  const float dy = std::abs(float(q.y() - a.y()));
  const float side = std::min(std::max(dx, dy), limit);
  if (DRSettings::sharedInstance().drawFromCenter()) {
    const QSizeF half = m_constrainedDrag ? QSizeF(side, side) : QSizeF(dx, dy);
    return QRectF(a - QPointF(half.width(), half.height()), half * 2);
  }
  if (!m_constrainedDrag) return RectFromPoints(q, a);
  // The corner goes on q's side of the anchor in each axis, so the square grows in the direction
  // dragged.
  const QPointF corner(q.x() < a.x() ? a.x() - side : a.x() + side, q.y() < a.y() ? a.y() - side : a.y() + side);
  return RectFromPoints(corner, a);
}

void DRPaintView::continueToolDrag(QPointF point, ulong timestamp) {
  if (m_anchorPoint.x() < 0 || m_anchorPoint.y() < 0 || !m_viewController) return;
  DRPainting* picture = painting();
  if (!picture) return;
  // The autoscroll's own events carry no time and always count.
  if (timestamp != 0) {
    const double now = double(timestamp) / 1000.0;
    // The timestamp is divided by 1000, so against kEventInterval of 0.01, events less than 10
    // timestamp units apart are dropped.
    if (m_lastChangeTime != 0 && now - m_lastChangeTime < kEventInterval) return;
    m_lastChangeTime = now;
  }
  ensureScrollTimer();
  // With Shift, the first drag event fixes the axis for the rest of the stroke. A move of 3 across
  // and 8 down sets m_constrainX to 1 and pins x to the anchor, giving a vertical stroke.
  if (IsStrokeTool(m_currentTool) && m_constrainedDrag) {
    if (m_constrainX == kUndecidedAxis)
      m_constrainX = std::abs(point.y() - m_anchorPoint.y()) > std::abs(point.x() - m_anchorPoint.x()) ? 1 : 0;
    if (m_constrainX)
      point.setX(m_anchorPoint.x());
    else
      point.setY(m_anchorPoint.y());
  }
  const QPointF unscaled = unscalePoint(point);
  const QPointF pixel(std::floor(float(unscaled.x())), std::floor(float(unscaled.y())));
  QPointF view = scalePoint(pixel);
  DRSettings& settings = DRSettings::sharedInstance();
  const Kolor fill = paintKolor(settings.fillKolor());
  const bool maskMode = m_viewController->pixmapMode() == kPixmapModeMask;

  switch (m_currentTool) {
    case kToolLine: {
      if (m_constrainedDrag) view = ConstrainLine(view, m_anchorPoint, QRectF(), float(m_zoomValue));
      // An unchanged end point costs nothing: no repaint and no new pixmap.
      if (view == m_endPoint) return;
      m_endPoint = view;
      // The old floating area is invalidated before m_floatingRect is replaced and the new area
      // after, so both the previous and the new line are repainted. The extra pixel covers
      // rounding.
      update(scaleRect(m_floatingRect).toAlignedRect().adjusted(-1, -1, 1, 1));
      const double thickness = double(settings.lineInfo().width()) / double(kMeasurePerPoint);
      const QPointF a = unscalePoint(m_anchorPoint);
      const QPointF b = unscalePoint(m_endPoint);
      // The floating rectangle is the line's bounds in painting pixels, grown by the thickness on
      // every side and rounded out to whole pixels so the pixmap fits it.
      m_floatingRect = Integral(RectFromPoints(a, b).adjusted(-thickness, -thickness, thickness, thickness));
      update(scaleRect(m_floatingRect).toAlignedRect().adjusted(-1, -1, 1, 1));
      setFloatingPixmap(CSPixmap::initWithLineFrom(a, b, thickness, paintKolor(settings.lineInfo().kolor())));
      break;
    }
    case kToolRectangle:
    case kToolEllipse: {
      const QRectF rect = shapeRect(view);
      update(scaleRect(m_floatingRect).toAlignedRect().adjusted(-1, -1, 1, 1));
      // m_floatingRect is kept in painting pixels, while rect stays in view points; the pixmap is
      // made at the pixel size.
      m_floatingRect = Integral(unscaleRect(rect));
      update(rect.toAlignedRect().adjusted(-1, -1, 1, 1));
      setFloatingPixmap(m_currentTool == kToolRectangle ? CSPixmap::initWithRect(m_floatingRect.size(), fill)
                                                        : CSPixmap::initWithOval(m_floatingRect.size(), fill));
      break;
    }
    case kToolBrush:
      brushTo(pixel, view, fill);
      break;
    case kToolPencil:
      pencilTo(pixel, view);
      break;
    case kToolBlur:
      brushTo(pixel, view, g_whiteKolor);
      break;
    case kToolEraser:
      brushTo(pixel, view, maskMode ? g_whiteKolor : eraserKolor());
      break;
    case kToolCrop: {
      // Zone 0 means a new crop spanned from the anchor. Otherwise modifyCrop moves or resizes the
      // rectangle, and an unchanged rectangle skips the repaint, the status and the notification.
      if (m_cropTrackZone == 0) {
        m_cropRect = unscaleRect(RectFromPoints(view, m_anchorPoint));
      } else if (!modifyCrop(view)) {
        return;
      }
      update();
      if (m_windowController) {
        m_windowController->setPositionStatusX(-1, -1, MeasureFromDouble(m_cropRect.width() * kMeasurePerPoint),
                                               MeasureFromDouble(m_cropRect.height() * kMeasurePerPoint));
      }
      NotificationCenter::defaultCenter().post(g_activateCropNotification, notificationWindow(), {{g_cropKey, true}});
      break;
    }
    default:
      break;
  }
}

// Draws from the previous pixel to this one, then moves the previous pixel forward even when
// nothing changed. The refreshed area reaches 2^exponent + 2 pixels around the segment, with the
// exponent capped at 30. At exponent 5 that is 34 pixels, times the zoom in view points, and never
// less than 2 points.
void DRPaintView::brushTo(QPointF pixel, QPointF view, Kolor kolor) {
  DRPainting* picture = painting();
  if (!picture) return;
  DRSettings& settings = DRSettings::sharedInstance();
  const uint64_t exponent = settings.brushSizeExponent();
  if (picture->drawWithBrush(BrushShape(settings.brush()), int64_t(exponent), m_previousDrawingPoint, pixel, kolor)) {
    m_pixelsChanged = true;
    const double reach = std::exp2(double(std::min<uint64_t>(exponent, 30))) + 2;
    refreshImageCache(QRectF(m_previousDrawingPoint, pixel).normalized().adjusted(-reach, -reach, reach, reach));
    const float grow = std::max(float(reach * m_zoomValue), 2.0f);
    update(RectFromPoints(view, scalePoint(m_previousDrawingPoint))
               .adjusted(-grow, -grow, grow, grow)
               .toAlignedRect());
  }
  m_previousDrawingPoint = pixel;
}

// Pencil marks are refreshed with a fixed 2-pixel margin, and the view margin is twice the zoom
// but at least 2 points.
void DRPaintView::pencilTo(QPointF pixel, QPointF view) {
  DRPainting* picture = painting();
  if (!picture) return;
  if (picture->drawWithPencil(m_previousDrawingPoint, pixel, paintKolor(m_pencilKolor))) {
    m_pixelsChanged = true;
    refreshImageCache(QRectF(m_previousDrawingPoint, pixel).normalized().adjusted(-2, -2, 2, 2));
    const double grow = std::max(2 * m_zoomValue, 2.0);
    update(RectFromPoints(view, scalePoint(m_previousDrawingPoint))
               .adjusted(-grow, -grow, grow, grow)
               .toAlignedRect());
  }
  m_previousDrawingPoint = pixel;
}

// Flips between two sizes: any exponent below 5 becomes 5, and 5 or more becomes 1.
void DRPaintView::toggleBrushSize() {
  DRSettings& settings = DRSettings::sharedInstance();
  settings.setBrushSizeExponent(settings.brushSizeExponent() < 5 ? 5 : 1);
  m_toggleBrushCursor = false;
  NotificationCenter::defaultCenter().post(g_brushSampleNotification, notificationWindow());
}

void DRPaintView::finishToolDrag() {
  if (m_anchorPoint.x() < 0 || m_anchorPoint.y() < 0 || !m_viewController) return;
  DRPainting* picture = painting();
  if (!picture) return;
  // The cursor follows the tool's new state once the release is handled.
  QTimer::singleShot(100, this, [this] { resetCursor(mapFromGlobal(QCursor::pos())); });
  DRSettings& settings = DRSettings::sharedInstance();
  switch (m_currentTool) {
    case kToolLine:
    case kToolRectangle:
    case kToolEllipse: {
      if (!m_floatingPixmap) return;
      // The shape is taken out of m_floatingPixmap so it no longer draws floating, and its area is
      // repainted before the pixels are merged.
      std::unique_ptr<CSPixmap> shape = std::move(m_floatingPixmap);
      m_floatingImageCache.clear();
      update(scaleRect(m_floatingRect).toAlignedRect().adjusted(-1, -1, 1, 1));
      clearImageCache();
      // If no undo step can be opened the shape is dropped, and a failed merge below pops the step
      // it opened.
      if (!m_viewController->setUndoID(CSUndoManager::kFreshUndoID, kUndoAddShape)) return;
      picture->setPixmapMode(m_viewController->pixmapMode());
      if (!picture->mergeWithPixmap(*shape, m_floatingRect.topLeft(), kPixmapBlendSourceOver)) {
        m_viewController->undoManager().popUndo();
        return;
      }
      if (m_currentTool == kToolLine)
        RegisterKolor(settings.lineInfo().kolor(), false);
      else
        RegisterKolor(settings.fillKolor(), true);
      return;
    }
    // Blur ends its smudge and then shares the brush and pencil cleanup.
    case kToolBlur:
      picture->startSmudge(QPointF(-1, -1));
      [[fallthrough]];
    case kToolBrush:
    case kToolPencil:
      // A stroke that changed no pixel leaves no undo step.
      if (!m_pixelsChanged) m_viewController->undoManager().popUndo();
      RegisterKolor(settings.fillKolor(), true);
      return;
    case kToolEraser:
      if (!m_pixelsChanged) m_viewController->undoManager().popUndo();
      return;
    case kToolCrop:
      restartAntsTimer();
      m_cropTrackZone = 0;
      update();
      return;
    default:
      return;
  }
}

// ---- Crop ------------------------------------------------------------------------------------------

bool DRPaintView::setupCropDrag(QPointF point) {
  // With no crop rectangle, any press starts a new one spanned from the anchor, which is zone 0.
  if (m_cropRect.width() <= 0) {
    selectNone(false);
    m_cropTrackZone = 0;
    m_cropRect = QRectF();
    return true;
  }
  const QRectF inner = scaleRect(m_cropRect);
  const QRectF outer = inner.adjusted(-g_casingEdge, -g_casingEdge, g_casingEdge, g_casingEdge);
  if (Inside(inner, point)) {
    // A press inside a crop that already covers the whole painting returns false, so startToolDrag
    // sets no anchor and the press starts no drag.
    if (m_cropRect == QRectF(QPointF(0, 0), paintingSize())) return false;
    m_cropTrackZone = kZoneMove;
    // The offset keeps the pointer's distance from the rectangle's corner, so a move doesn't jump
    // the rectangle to the pointer.
    m_dragOffset = point - inner.topLeft();
    return true;
  }
  if (Inside(outer, point)) {
    uint64_t zone = 0;
    QPointF offset;
    // Points inside were handled above, so only the ring one casing edge wide gets here. The reach
    // of three casing edges makes the corners larger: a press on the left ring near the top takes
    // the top-left corner. Each offset is measured from the crop edge itself, so the edge doesn't
    // jump to the pointer.
    if (point.y() <= outer.top() + kCropEdgeReach) {
      zone |= kZoneTop;
      offset.setY(point.y() - inner.top());
    } else if (point.y() >= outer.bottom() - kCropEdgeReach) {
      zone |= kZoneBottom;
      offset.setY(point.y() - inner.bottom());
    } else {
      zone |= kZoneMiddle;
    }
    if (point.x() <= outer.left() + kCropEdgeReach) {
      zone |= kZoneLeft;
      offset.setX(point.x() - inner.left());
    } else if (point.x() >= outer.right() - kCropEdgeReach) {
      zone |= kZoneRight;
      offset.setX(point.x() - inner.right());
    } else {
      zone |= kZoneCentre;
    }
    m_cropTrackZone = zone;
    m_dragOffset = offset;
    return true;
  }
  // A press outside both the rectangle and its ring clears the crop and starts a new one.
  m_cropTrackZone = 0;
  m_cropRect = QRectF();
  return true;
}

// Each axis turns the pointer, minus the press offset and the gutter, into a whole painting pixel
// clamped to 0 through the side length. At zoom 2 with offset 0, a pointer 20 points past the
// gutter gives pixel 10.
bool DRPaintView::modifyCrop(QPointF point) {
  const QSizeF size = paintingSize();
  auto axis = [this](double value, double offset, double limit) {
    const float q = std::rint(float((value - offset - g_paintGutter) / m_zoomValue));
    return std::clamp(double(q), 0.0, limit);
  };
  const double qx = axis(point.x(), m_dragOffset.x(), size.width());
  const double qy = axis(point.y(), m_dragOffset.y(), size.height());
  QRectF rect = m_cropRect;
  if (m_cropTrackZone == kZoneMove) {
    // Moving keeps the size and stops the rectangle at the far edges of the painting.
    rect.moveTo(std::min(qx, size.width() - rect.width()), std::min(qy, size.height() - rect.height()));
  } else {
    // Bottom and right set the size from the fixed top or left edge, at least one pixel. Top and
    // left move only their own edge and never to within one pixel of the opposite edge.
    if (m_cropTrackZone & kZoneBottom) rect.setHeight(std::min(std::max(qy - rect.top(), 1.0), size.height()));
    if (m_cropTrackZone & kZoneTop) rect.setTop(std::min(qy, rect.bottom() - 1));
    if (m_cropTrackZone & kZoneRight) rect.setWidth(std::min(std::max(qx - rect.left(), 1.0), size.width()));
    if (m_cropTrackZone & kZoneLeft) rect.setLeft(std::min(qx, rect.right() - 1));
  }
  // Returns false on no change, so the caller skips the repaint.
  if (rect == m_cropRect) return false;
  m_cropRect = rect;
  return true;
}

// ---- Selections ------------------------------------------------------------------------------------

void DRPaintView::startSelectionDrag(QPointF point) {
  m_anchorPoint = normalizePoint(point, true);
  // Selector 2 builds a polygon press by press, selector 1 a freehand outline, and any other value
  // a rectangle.
  switch (DRSettings::sharedInstance().pixelSelector()) {
    case 2:
      // The first polygon press clears the old selection, and later presses add a vertex. When
      // m_polygonExtended is set, this press replaces the last point instead of adding one.
      if (!m_selectingPolygon) {
        selectNone(false);
        m_selectingPolygon = true;
      } else if (m_polygonExtended) {
        if (!m_selectionPoints.empty()) m_selectionPoints.pop_back();
        m_polygonExtended = false;
      }
      m_selectionPoints.push_back(m_anchorPoint);
      setSelectionRectFromPoints();
      break;
    case 1:
      selectNone(false);
      m_selectionPoints.push_back(m_anchorPoint);
      break;
    default:
      selectNone(false);
      m_selectionRect = QRectF(m_anchorPoint, QSizeF(0, 0));
      break;
  }
}

void DRPaintView::continueSelectionDrag(QPointF point) {
  const QPointF pixel = normalizePoint(point, true);
  DRSettings& settings = DRSettings::sharedInstance();
  if (settings.pixelSelector() != 1 && settings.pixelSelector() != 2) {
    const QRectF rect = RectFromPoints(pixel, m_anchorPoint);
    // Only a changed rectangle repaints, covering first the old area and then the new one.
    if (rect == m_selectionRect) return;
    redrawSelection();
    m_selectionRect = rect;
    redrawSelection();
    return;
  }
  // Outline points closer to the last point than the tolerance are skipped. The tolerance setting
  // is in measure units, turned into points here.
  const double tolerance = double(settings.polygonTolerance()) / double(kMeasurePerPoint);
  if (!m_selectionPoints.empty()) {
    const QPointF last = m_selectionPoints.back();
    if (std::hypot(float(pixel.x() - last.x()), float(pixel.y() - last.y())) < tolerance) return;
  }
  m_selectionPoints.push_back(pixel);
  setSelectionRectFromPoints();
}

void DRPaintView::finishSelectionDrag() {
  std::unique_ptr<CSPixmap> shape;
  const int32_t selector = DRSettings::sharedInstance().pixelSelector();
  if (selector != 1 && selector != 2) {
    // An empty rectangle selects nothing.
    if (!m_selectionRect.isEmpty()) shape = CSPixmap::initWithRect(m_selectionRect.size(), kShapeKolor);
  } else {
    // The outline is closed by repeating its first point if needed. A single press leaves one
    // point and selects nothing.
    if (!m_selectionPoints.empty() && m_selectionPoints.back() != m_selectionPoints.front())
      m_selectionPoints.push_back(m_selectionPoints.front());
    if (m_selectionPoints.size() >= 3) {
      QPainterPath path = selectionBezierAtOrigin(m_selectionRect.topLeft(), false);
      shape = CSPixmap::initWithBezier(path, kShapeKolor);
    }
  }
  // The origin is kept because the selection rectangle is rebuilt below from it, floored, and from
  // the mask's own size.
  const QPointF origin = m_selectionRect.topLeft();
  selectNone(false);
  if (shape) {
    if (std::unique_ptr<CSPixmap> mask = shape->createMaskPixmap()) {
      m_selectionMask = std::move(mask);
      m_selectionRect = QRectF(QPointF(std::floor(origin.x()), std::floor(origin.y())), m_selectionMask->size());
      if (DRSettings::sharedInstance().shrinkSelection()) shrinkSelection();
      restartAntsTimer();
    }
  }
  update();
}

// Sets the rectangle to the bounding box of every point. It repaints before and after so that both
// the old and the new rectangle are redrawn.
void DRPaintView::setSelectionRectFromPoints() {
  redrawSelection();
  if (m_selectionPoints.empty()) {
    m_selectionRect = QRectF();
    return;
  }
  float minX = float(m_selectionPoints.front().x());
  float maxX = minX;
  float minY = float(m_selectionPoints.front().y());
  float maxY = minY;
  for (const QPointF& point : m_selectionPoints) {
    minX = std::min(minX, float(point.x()));
    maxX = std::max(maxX, float(point.x()));
    minY = std::min(minY, float(point.y()));
    maxY = std::max(maxY, float(point.y()));
  }
  m_selectionRect = QRectF(minX, minY, maxX - minX, maxY - minY);
  redrawSelection();
}

// Cuts the selected pixels out of the painting, shrinks them, and rebuilds the mask from what is
// left. The rectangle moves by the offset that shrinking reports.
void DRPaintView::shrinkSelection() {
  DRPainting* picture = painting();
  CSPixmap* map = picture ? picture->pixmap() : nullptr;
  if (!map || !m_selectionMask) return;
  std::unique_ptr<CSPixmap> cut = map->createPixmapUsingMask(m_selectionMask.get(), m_selectionRect.topLeft());
  if (!cut) return;
  QPointF offset;
  std::unique_ptr<CSPixmap> shrunk = cut->createShrunkenPixmap(&offset, true);
  // When no shrunken pixmap comes back and the offset's x is not negative, the cut is kept whole
  // at offset 0.
  if (!shrunk) {
    if (offset.x() < 0) {
      // Nothing but white and transparent pixels: nothing is selected.
      selectNone(false);
      return;
    }
    shrunk = std::move(cut);
    offset = QPointF(0, 0);
  }
  std::unique_ptr<CSPixmap> mask = shrunk->createMaskPixmap();
  if (!mask) return;
  m_selectionRect = QRectF(m_selectionRect.topLeft() + offset, mask->size());
  m_selectionMask = std::move(mask);
}

// A drag can start on the selection, or on a visible pixel of the floating pixmap. A locked
// painting, or a press in the gutter, never starts one.
bool DRPaintView::canDragFromViewPoint(QPointF point, QPointF pixel) const {
  if (isLocked() || point.x() < g_paintGutter || point.y() < g_paintGutter) return false;
  if (clickInSelection(point)) return true;
  if (m_floatingPixmap && Inside(m_floatingRect, pixel))
    return IsVisibleKolor(m_floatingPixmap->kolorAtPoint(pixel - m_floatingRect.topLeft()));
  return false;
}

// ---- Moves -----------------------------------------------------------------------------------------------

void DRPaintView::abandonMoveDrag() {
  if (m_trackUndoID != kNoUndoID && m_viewController) m_viewController->undoManager().popUndo();
  m_trackUndoID = kNoUndoID;
  m_trackType = kTrackNone;
}

// Option with floating pixels duplicates: those pixels are merged into the painting under a new
// step and keep floating. Without Option and with nothing floating, a drag step opens before the
// selection is lifted. Option with nothing floating opens no step here.
void DRPaintView::startMoveDrag(QPointF point, uint32_t modifiers) {
  m_trackUndoID = kNoUndoID;
  DRPainting* picture = painting();
  if (!picture || !m_viewController) {
    m_trackType = kTrackNone;
    return;
  }
  picture->setPixmapMode(m_viewController->pixmapMode());
  const bool option = modifiers & kOptionKeyMask;
  if (option && m_floatingPixmap) {
    m_trackUndoID = m_viewController->newUndoID();
    if (!m_viewController->setUndoID(m_trackUndoID, kUndoDuplicate)) {
      m_trackUndoID = kNoUndoID;
      m_trackType = kTrackNone;
      return;
    }
    // A copy stays behind; the floating pixels move on.
    if (!picture->mergeWithPixmap(*m_floatingPixmap, m_floatingRect.topLeft(), kPixmapBlendSourceOver)) {
      abandonMoveDrag();
      return;
    }
    // The image cache is cleared so that the merged copy shows.
    m_imageCache.clear();
  } else if (!option && !m_floatingPixmap) {
    m_trackUndoID = m_viewController->newUndoID();
    if (!m_viewController->setUndoID(m_trackUndoID, kUndoDrag)) {
      m_trackUndoID = kNoUndoID;
      m_trackType = kTrackNone;
      return;
    }
  }
  // When nothing floats, the selected pixels are lifted into the floating pixmap. Without Option
  // they are deleted from the painting; with Option the original stays in place.
  if (!m_floatingPixmap) {
    std::unique_ptr<CSPixmap> pixels = createPixmapFromSelection();
    if (!pixels) {
      abandonMoveDrag();
      return;
    }
    setFloatingPixmap(std::move(pixels));
    m_floatingRect = m_selectionRect;
    if (!option) deleteSelection(true);
  }
  const QPointF pixel = normalizePoint(point, false);
  m_anchorPoint = scalePoint(pixel);
  m_dragOffset = pixel - m_selectionRect.topLeft();
  m_haveDragged = false;
  m_constrainedDrag = modifiers & kShiftKeyMask;
  m_constrainX = kUndecidedAxis;
  const QSizeF size = paintingSize();
  // The move stays inside the painting unless Command is held, or the selection is as wide or as
  // tall as the painting or more.
  m_containDrag = !(modifiers & kCommandKeyMask) && size.width() > m_selectionRect.width() &&
                  size.height() > m_selectionRect.height();
  update();
}

void DRPaintView::continueMoveDrag(QPointF point) {
  if (!m_viewController || !m_floatingPixmap) return;
  const QPointF pixel = normalizePoint(point, false);
  // The first move fixes the axis. If start opened no undo step, it also takes an ID here so the
  // whole move becomes one step.
  if (m_constrainX == kUndecidedAxis) {
    const QPointF view = scalePoint(pixel);
    m_constrainX = std::abs(view.y() - m_anchorPoint.y()) > std::abs(view.x() - m_anchorPoint.x()) ? 1 : 0;
    if (m_trackUndoID == kNoUndoID) m_trackUndoID = m_viewController->newUndoID();
  }
  ensureScrollTimer();
  QPointF origin = pixel - m_dragOffset;
  if (m_constrainedDrag) {
    if (m_constrainX)
      origin.setX(m_selectionRect.x());
    else
      origin.setY(m_selectionRect.y());
  }
  if (m_containDrag) {
    const QSizeF size = paintingSize();
    // For a painting 100 wide and a selection 30 wide, an origin x of -5 clamps to 0 and 80 clamps
    // to 70.
    origin.setX(std::clamp(float(origin.x()), 0.0f, float(size.width() - m_selectionRect.width())));
    origin.setY(std::clamp(float(origin.y()), 0.0f, float(size.height() - m_selectionRect.height())));
  }
  // An unchanged origin returns before any undo step or repaint.
  if (origin == m_selectionRect.topLeft()) return;
  if (!m_viewController->setUndoID(m_trackUndoID, kUndoDrag)) return;
  const QPointF delta = origin - m_selectionRect.topLeft();
  m_floatingRect.translate(delta);
  // m_moveOffset adds up every step's delta for the status display, and this method never resets
  // it.
  m_moveOffset += delta;
  if (m_windowController) {
    m_windowController->setDeltaStatusX(MeasureFromDouble(m_moveOffset.x() * kMeasurePerPoint),
                                        MeasureFromDouble(m_moveOffset.y() * kMeasurePerPoint));
  }
  m_selectionRect.moveTo(origin);
  update();
}

// ---- Resizing the painting ---------------------------------------------------------------------------

void DRPaintView::continueResizeDrag(QPointF point) {
  if (!m_viewController) return;
  const MeasureUnit oldWidth = m_viewController->width();
  const MeasureUnit oldHeight = m_viewController->height();
  // A side is the pointer position minus the offset and the gutter, divided by the zoom, then
  // rounded to whole points. A value that is not positive, NaN included, keeps the old side.
  auto side = [this](double value, double offset, MeasureUnit old) {
    const double pixels = (value - offset - g_paintGutter) / m_zoomValue;
    if (!(pixels > 0)) return old;
    // A side no pixmap may have is held at the largest one.
    return RoundMeasure(MeasureFromDouble(std::min(pixels, double(kMaxPixmapSide)) * kMeasurePerPoint),
                        kMeasurePerPoint);
  };
  MeasureUnit width = side(point.x(), m_dragOffset.x(), oldWidth);
  MeasureUnit height = side(point.y(), m_dragOffset.y(), oldHeight);
  // Each side is at least one pixel.
  width = std::max<MeasureUnit>(width, kMeasurePerPoint);
  height = std::max<MeasureUnit>(height, kMeasurePerPoint);
  // Nor more pixels than a pixmap holds: the side that grew gives way.
  const int64_t columns = width / kMeasurePerPoint;
  const int64_t rows = height / kMeasurePerPoint;
  // If the height changed, it is cut to the most rows that fit with the current columns. Otherwise
  // the width is cut to what fits with the current rows.
  if (columns * rows > kMaxPixmapPixels) {
    if (height != oldHeight)
      height = (kMaxPixmapPixels / columns) * kMeasurePerPoint;
    else
      width = (kMaxPixmapPixels / rows) * kMeasurePerPoint;
  }
  // An unchanged size sends no notification and no repaint.
  if (width == oldWidth && height == oldHeight) return;
  const double zoom = m_zoomValue;
  // These are the right and bottom edges in view points, old and new. The repainted bands span the
  // whole view between them, widened by a casing edge on each side.
  const double oldRight = double(oldWidth) / kMeasurePerPoint * zoom + g_paintGutter;
  const double newRight = double(width) / kMeasurePerPoint * zoom + g_paintGutter;
  const double oldBottom = double(oldHeight) / kMeasurePerPoint * zoom + g_paintGutter;
  const double newBottom = double(height) / kMeasurePerPoint * zoom + g_paintGutter;
  update(QRectF(std::min(oldRight, newRight) - g_casingEdge, 0, std::abs(newRight - oldRight) + 2 * g_casingEdge,
                this->height())
             .toAlignedRect());
  update(QRectF(0, std::min(oldBottom, newBottom) - g_casingEdge, this->width(),
                std::abs(newBottom - oldBottom) + 2 * g_casingEdge)
             .toAlignedRect());
  // The notification is marked transient and resizing, and names only the sides that changed.
  QVariantMap info{{QStringLiteral("transient"), true}, {QStringLiteral("resizing"), true}};
  if (width != oldWidth) info.insert(QStringLiteral("width"), NumberWithMeasure(width));
  if (height != oldHeight) info.insert(QStringLiteral("height"), NumberWithMeasure(height));
  NotificationCenter::defaultCenter().post(g_sizeChangeNotification, notificationWindow(), info);
  if (m_windowController) m_windowController->setSizeStatusWidth(width, height);
}

void DRPaintView::finishResizeDrag() {
  // Only a size that differs from the painting's is a resize: a press on the
  // corner without movement must leave no step and no edited mark.
  if (m_viewController) m_viewController->resizePainting(true);
}
