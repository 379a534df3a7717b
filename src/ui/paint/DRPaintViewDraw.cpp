// How the painting canvas draws itself: the surround and casing, the
// transparency checkerboard, the painting and the floating pixmap from
// cached images of only the pixels needed, and the selection outline or the
// crop rectangle.

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <array>
#include <cmath>

#include "model/DRDrawing.h"
#include "model/DRPainting.h"
#include "model/DRSettings.h"
#include "model/GraphicHelpers.h"
#include "model/SpecialtyDrawing.h"
#include "support/GraphicsContext.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/paint/DRPaintVC.h"
#include "ui/paint/DRPaintView.h"

namespace {

// The dimming around a crop rectangle: black at 50 %.
constexpr Kolor kCropDimKolor = 0x32000000;
// The resize handle's grab-dot options: with and without the keyboard.
constexpr int kActiveHandleOptions = kGrabDotCasingColor | kGrabDotInnerDot | kGrabDotWhiteDisc;
constexpr int kInactiveHandleOptions = kGrabDotInnerDot | kGrabDotWhiteDisc;
// The grid shows from this zoom on.
constexpr double kGridZoom = 4.0;

// The smallest rectangle of whole pixels holding the rectangle.
QRect IntegralRect(const QRectF& rect) {
  // Rounds outward so partly covered pixels are included: a rectangle from (1.5, 2.2) to (3.1,
  // 4.0) gives left 1, top 2, right 4, bottom 4.
  const double left = std::floor(rect.left());
  const double top = std::floor(rect.top());
  const double right = std::ceil(rect.right());
  const double bottom = std::ceil(rect.bottom());
  // Values are clamped before conversion so that an offscreen or huge rectangle still yields an
  // int in range rather than an out-of-range conversion.
  auto clampInt = [](double value) { return int(std::clamp(value, -1.0e9, 1.0e9)); };
  // QRect's corner constructor takes inclusive corners, hence the -1: the example above becomes x
  // 1, y 2, width 3, height 2.
  return QRect(QPoint(clampInt(left), clampInt(top)), QPoint(clampInt(right) - 1, clampInt(bottom) - 1));
}

// Draws the part of the image that falls in `dirty`, the whole image
// filling `target`: only that part of a large cache is read.
void DrawImagePart(QPainter& painter, const QImage& image, const QRectF& target, const QRectF& dirty) {
  // Example: image 100×100 filling target (50,50,200,200), dirty (100,60,50,50). Then shown is
  // (100,60,50,50), sx = sy = 0.5, and the source is (25,5,25,25) in image pixels.
  const QRectF shown = target.intersected(dirty);
  // Returning on an empty target also keeps sx and sy from dividing by a zero width or height.
  if (shown.isEmpty() || target.isEmpty()) return;
  const double sx = double(image.width()) / target.width();
  const double sy = double(image.height()) / target.height();
  const QRectF source((shown.x() - target.x()) * sx, (shown.y() - target.y()) * sy, shown.width() * sx,
                      shown.height() * sy);
  painter.drawImage(shown, image, source);
}

}  // namespace

// Takes ownership of a drawn pixmap and wraps its pixels as the cache image. A null pixmap or a
// null bitmap leaves the cache cleared.
void DRPaintImageCache::adopt(std::unique_ptr<CSPixmap> pixmap) {
  clear();
  if (!pixmap) return;
  const PixelBitmap bitmap = pixmap->bitmap();
  if (bitmap.isNull()) return;
  // The image reads the pixmap's memory, which lives as long as the cache.
  image = QImage(bitmap.data, bitmap.width, bitmap.height, qsizetype(bitmap.bytesPerRow),
                 QImage::Format_ARGB32_Premultiplied);
  // Moving the unique_ptr leaves the CSPixmap object where it is, so the image built above still
  // points at its bitmap.
  pixels = std::move(pixmap);
}

// Makes the cache a window onto part of another pixmap, with no copy. The start is the pixel at
// rect's corner, and the stride is the whole bitmap's bytesPerRow, so each row skips the pixels
// outside rect. A rect that is empty or not wholly inside the bitmap leaves the cache empty.
void DRPaintImageCache::view(const CSPixmap& map, QRect rect) {
  clear();
  const PixelBitmap bitmap = map.bitmap();
  if (bitmap.isNull() || rect.isEmpty() || !QRect(0, 0, bitmap.width, bitmap.height).contains(rect)) return;
  // A read-only image over the painting's memory: drawing it never copies
  // or detaches it.
  const uchar* first = reinterpret_cast<const uchar*>(bitmap.pixelAt(rect.x(), rect.y()));
  image = QImage(first, rect.width(), rect.height(), qsizetype(bitmap.bytesPerRow),
                 QImage::Format_ARGB32_Premultiplied);
  // The viewed bitmap is kept so that viewsOtherThan can later tell whether the painting's memory
  // has changed under the view.
  viewed = bitmap;
}

// Only a view can go stale this way, so a magnified cache (viewed null) always answers false. Any
// change in data pointer, stride or size counts as different memory.
bool DRPaintImageCache::viewsOtherThan(const CSPixmap& map) const {
  if (viewed.isNull()) return false;
  const PixelBitmap now = map.bitmap();
  return now.data != viewed.data || now.bytesPerRow != viewed.bytesPerRow || now.width != viewed.width ||
         now.height != viewed.height;
}

// Draws rect at the given zoom, display and grid into a new pixmap held in pixels. On failure the
// cache stays cleared.
void DRPaintImageCache::magnify(const CSPixmap& map, QRect rect, PixmapDisplay display, double zoom, bool grid) {
  clear();
  if (!map.drawPixmapForRect(rect, display, zoom, grid, &pixels)) return;
  // The unique_ptr is moved into adopt's parameter before adopt's clear() runs, so the drawn
  // pixmap survives that clear.
  adopt(std::move(pixels));
}

// Forwards Qt's exposed rectangle as the dirty area for drawRect.
void DRPaintView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  drawRect(painter, QRectF(event->rect()));
}

// Layers, back to front: white, checkerboard, surround and casing, painting, floating pixmap,
// selection ants, brush overlay.
void DRPaintView::drawRect(QPainter& painter, const QRectF& dirty) {
  GraphicsContextScope context(&painter);
  // While the window is being resized the painting frame is recomputed first, so paintingRect
  // below matches the new geometry.
  if (m_windowController && m_windowController->resizing()) setPaintingFrame();
  painter.fillRect(dirty, Qt::white);
  const QRectF picture = paintingRect();
  const double exponent = DRSettings::sharedInstance().checkerboardExponent();
  // The checkerboard appears only when the controller has a mask and the exponent setting is
  // nonzero.
  if (m_viewController && m_viewController->hasMask() && exponent != 0) {
    DrawCheckerBoard(QRectF(rect()), dirty, picture.right(), picture.bottom(), float(exponent));
  }
  drawOutside(painter, picture, QRectF(rect()));
  if (picture.intersects(dirty) && painting()) {
    painter.save();
    // The clip keeps the cache images, the floating pixmap and the ants inside the picture. The
    // crop handles lift it themselves.
    painter.setClipRect(picture);
    drawPixmap(painter, true, dirty);
    if (m_floatingPixmap) drawPixmap(painter, false, dirty);
    if (needMarchingAnts()) drawSelectionInRect(painter, picture);
    painter.restore();
  }
  drawBrushOverlay(painter);
}

void DRPaintView::drawOutside(QPainter& painter, const QRectF& picture, const QRectF& bounds) {
  const bool maskMode = m_viewController && m_viewController->pixmapMode() == kPixmapModeMask;
  // A dark surround in mask mode and a very light one otherwise.
  const QColor surround = ColorFromKolor(maskMode ? g_darkGrayKolor : g_veryLightGrayKolor);
  const QRectF visible = visibleRect();
  // Set once any strip has been painted; the casing ring is drawn only when some surround is
  // showing.
  bool any = false;
  auto fill = [&](const QRectF& strip) {
    if (strip.width() <= 0 || strip.height() <= 0) return;
    painter.fillRect(strip, surround);
    any = true;
  };
  // The left and top strips run from the view's own edge, so the gutter is
  // filled however little of it is scrolled into view.
  if (picture.left() > visible.left()) fill(QRectF(0, 0, picture.left(), bounds.height()));
  if (picture.top() > visible.top()) fill(QRectF(0, 0, bounds.width(), picture.top()));
  // The right and bottom strips are always tried; fill drops those of zero or negative size, as
  // when the picture reaches the view's edge.
  fill(QRectF(picture.right(), 0, bounds.right() - picture.right(), bounds.height()));
  fill(QRectF(0, picture.bottom(), bounds.width(), bounds.bottom() - picture.bottom()));
  if (any) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    const QColor casing = ColorFromKolor(g_casingColor);
    // The ring is one pixel larger than the picture on each side. Each bar is one pixel thick
    // along the ring's inner edge, so the casing lies just outside the picture.
    const QRectF ring = picture.adjusted(-1, -1, 1, 1);
    painter.fillRect(QRectF(ring.left(), ring.top(), ring.width(), 1), casing);
    painter.fillRect(QRectF(ring.left(), ring.bottom() - 1, ring.width(), 1), casing);
    painter.fillRect(QRectF(ring.left(), ring.top(), 1, ring.height()), casing);
    painter.fillRect(QRectF(ring.right() - 1, ring.top(), 1, ring.height()), casing);
    painter.restore();
  }
  const DRDrawing* drawing = m_viewController ? m_viewController->drawing() : nullptr;
  const bool locked = drawing && drawing->isLocked();
  // The resize handle is hidden while the drawing is locked or while a crop rectangle exists.
  if (!locked && !(m_cropRect.width() > 0 && m_cropRect.height() > 0)) {
    const bool active = IsActiveWindow(window()) && hasFocus();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    DrawGrabDot(active ? kActiveHandleOptions : kInactiveHandleOptions,
                QRectF(picture.right(), picture.bottom(), g_casingEdge, g_casingEdge));
    painter.restore();
  }
}

void DRPaintView::drawPixmap(QPainter& painter, bool ofPainting, const QRectF& dirty) {
  const bool grid = DRSettings::sharedInstance().showPaintGrid() && m_zoomValue >= kGridZoom;
  if (!ofPainting) {
    // The floating cache shares m_zoomForCache with the painting's cache, so a zoom change clears
    // both caches and restamps the zoom.
    if (m_zoomForCache != m_zoomValue) {
      m_imageCache.clear();
      m_floatingImageCache.clear();
      m_zoomForCache = m_zoomValue;
    }
    if (m_floatingImageCache.isNull()) {
      // Above zoom 1 the whole floating pixmap is magnified once. At or below 1 its plain image is
      // cached, and DrawImagePart scales it into the scaled floating rectangle.
      if (m_zoomValue > 1) {
        const QRect whole(QPoint(0, 0), m_floatingPixmap->size().toSize());
        if (auto magnified = m_floatingPixmap->createPixmapForRect(whole, kPixmapDisplayNormal, m_zoomValue, grid))
          m_floatingImageCache.adopt(std::move(magnified));
      } else {
        m_floatingImageCache.setImage(m_floatingPixmap->createCGImage());
      }
    }
    if (!m_floatingImageCache.isNull())
      DrawImagePart(painter, m_floatingImageCache.image, scaleRect(m_floatingRect), dirty);
    return;
  }

  // While the pixels are lent, the painting's pixmap is not read. A magnified cache made at the
  // current zoom is drawn if one exists; otherwise nothing is drawn. Setting lent back to false
  // redraws with cleared caches.
  if (m_pixelsLent) {
    if (m_imageCache.pixels && !m_imageCache.isNull() && m_zoomForCache == m_zoomValue)
      DrawImagePart(painter, m_imageCache.image, scaleRect(QRectF(m_rectForCache)), dirty);
    return;
  }
  DRPainting* picture = painting();
  CSPixmap* map = picture ? picture->pixmap() : nullptr;
  if (!map) return;
  const int width = map->width();
  const int height = map->height();
  const PixmapDisplay display = m_viewController->pixmapDisplay();
  if (display != m_pixmapDisplayForCache) {
    m_pixmapDisplayForCache = display;
    // A zero stamp fails the zoom comparison below for any nonzero zoom, so a display change
    // forces a rebuild.
    m_zoomForCache = 0;
  }

  // The pixels under the dirty rectangle.
  QRect needed = IntegralRect(unscaleRect(dirty));
  // A negative origin is cut back to 0 and the width shrinks by the overhang: x -3, width 10
  // becomes x 0, width 7.
  if (needed.x() < 0) {
    needed.setWidth(needed.width() + needed.x());
    needed.moveLeft(0);
  }
  if (needed.y() < 0) {
    needed.setHeight(needed.height() + needed.y());
    needed.moveTop(0);
  }
  // The right and bottom edges are then cut to the painting's size. A dirty area wholly outside
  // the painting leaves nothing to draw.
  needed.setWidth(std::min(needed.width(), width - needed.x()));
  needed.setHeight(std::min(needed.height(), height - needed.y()));
  if (needed.width() <= 0 || needed.height() <= 0) return;
  // And the pixels only partly under it.
  const QRectF scaled = scaleRect(QRectF(needed));
  // Where the dirty area still reaches past the scaled whole pixels on a side that has more
  // painting, one more column or row is taken on that side, staying inside the painting.
  if (dirty.left() < scaled.left() && needed.x() > 0) needed.adjust(-1, 0, 0, 0);
  if (dirty.top() < scaled.top() && needed.y() > 0) needed.adjust(0, -1, 0, 0);
  if (scaled.right() < dirty.right() && needed.x() + needed.width() < width) needed.adjust(0, 0, 1, 0);
  if (scaled.bottom() < dirty.bottom() && needed.y() + needed.height() < height) needed.adjust(0, 0, 0, 1);

  // A cache read in place from pixels the painting has since let go.
  if (m_imageCache.viewsOtherThan(*map)) m_imageCache.clear();
  QRect cacheRect = m_rectForCache;
  // The cache is rebuilt when it is empty, made at another zoom, or does not hold every needed
  // pixel.
  if (m_imageCache.isNull() || m_zoomForCache != m_zoomValue || !m_rectForCache.contains(needed)) {
    QRect wanted = needed;
    // A magnified part drawn beside the last one at the same zoom (a stroke
    // or a scroll moving on) takes in a margin of half its size around, so
    // that the draws that follow find their pixels in it instead of each
    // making a picture of its own.
    if (m_imageCache.pixels && !m_imageCache.isNull() && m_zoomForCache == m_zoomValue &&
        m_rectForCache.intersects(needed)) {
      // Example: needed 40×20 gives across 20 and down 10. The wanted rectangle then grows to
      // 80×40 around it, cut to the painting.
      const int across = needed.width() / 2, down = needed.height() / 2;
      wanted = needed.adjusted(-across, -down, across, down).intersected(QRect(0, 0, width, height));
    }
    // A rectangle covering the whole painting is stored as exactly (0, 0, width, height).
    cacheRect = (wanted.width() < width || wanted.height() < height) ? wanted : QRect(0, 0, width, height);
    // Zeroing the stamp makes the block below clear both caches, so the new rectangle is drawn
    // afresh.
    m_zoomForCache = 0;
  }
  m_rectForCache = cacheRect;
  if (m_zoomForCache != m_zoomValue) {
    m_imageCache.clear();
    m_floatingImageCache.clear();
    m_zoomForCache = m_zoomValue;
  }
  if (m_imageCache.isNull()) {
    // At zoom 1 and below the pixels are shown as they are, read in place.
    const bool magnify = m_zoomValue > 1 || grid || display == kPixmapDisplayAlpha ||
                         (display == kPixmapDisplayOpaque && map->hasAlpha());
    if (magnify)
      m_imageCache.magnify(*map, cacheRect, display, m_zoomValue, grid);
    else
      m_imageCache.view(*map, cacheRect);
  }
  // Both magnify and view can leave the cache empty, for example when a view rectangle falls
  // outside the bitmap.
  if (m_imageCache.isNull()) return;
  // The cache image spans the scaled cache rectangle; DrawImagePart reads only the part under
  // dirty.
  DrawImagePart(painter, m_imageCache.image, scaleRect(QRectF(cacheRect)), dirty);
}

// Builds a polyline through the selection points, shifted by origin and scaled to view coordinates
// when scale is set. Fewer than two points give an empty path. The path closes when the first and
// last points are equal.
QPainterPath DRPaintView::selectionBezierAtOrigin(QPointF origin, bool scale) const {
  QPainterPath path;
  if (m_selectionPoints.size() < 2) return path;
  bool first = true;
  for (const QPointF& point : m_selectionPoints) {
    const QPointF at = scale ? scalePoint(point - origin) : point - origin;
    if (first)
      path.moveTo(at);
    else
      path.lineTo(at);
    first = false;
  }
  if (m_selectionPoints.front() == m_selectionPoints.back()) path.closeSubpath();
  return path;
}

// Draws the outline as a solid black line with white dashes over it. The dashes are 4 on and 4 off
// and shifted by m_antPhase mod 8, one full period, so each phase moves them one pixel. The pens
// are cosmetic, so they stay one pixel wide whatever the transform.
void DRPaintView::drawAntsOnPath(QPainter& painter, const QPainterPath& path) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  QPen pen(Qt::black, 1);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.drawPath(path);
  pen.setColor(Qt::white);
  pen.setDashPattern({4, 4});
  pen.setDashOffset(double(m_antPhase % 8));
  painter.setPen(pen);
  painter.drawPath(path);
  painter.restore();
}

void DRPaintView::drawSelectionInRect(QPainter& painter, const QRectF& rect) {
  // The selection kinds are tried in this order, and only the first present is drawn.
  if (m_allSelected) {
    QPainterPath path;
    // The half-pixel inset puts the one-pixel line on the outermost pixel centres, inside the
    // clip.
    path.addRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    drawAntsOnPath(painter, path);
    return;
  }
  if (m_selectionMask) {
    std::unique_ptr<CSPixmap> ants = m_selectionMask->createAntsForMaskAtZoom(m_zoomValue, int64_t(m_antPhase));
    if (ants) {
      const QImage image = ants->createCGImage();
      // The ants image is placed one pixel up and left of the scaled selection origin.
      const QPointF at = scalePoint(m_selectionRect.topLeft()) - QPointF(1, 1);
      painter.drawImage(at, image);
    }
    return;
  }
  if (m_selectionPoints.size() >= 2) {
    drawAntsOnPath(painter, selectionBezierAtOrigin(QPointF(0, 0), true));
    return;
  }
  if (m_selectionRect.width() > 0 && m_selectionRect.height() > 0) {
    QPainterPath path;
    // The half-pixel outset puts the outline on the pixels just outside the selection.
    path.addRect(scaleRect(m_selectionRect).adjusted(-0.5, -0.5, 0.5, 0.5));
    drawAntsOnPath(painter, path);
    return;
  }
  if (m_cropRect.width() > 0 && m_cropRect.height() > 0) {
    const QRectF crop = scaleRect(m_cropRect);
    QPainterPath dim;
    // Odd-even filling of the picture and crop rectangles dims only the area between them, leaving
    // the crop itself undimmed.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(rect);
    dim.addRect(crop);
    if (!dim.isEmpty()) painter.fillPath(dim, ColorFromKolor(kCropDimKolor));
    QPainterPath outline;
    outline.addRect(crop.adjusted(-0.5, -0.5, 0.5, 0.5));
    drawAntsOnPath(painter, outline);
    // The crop handles show only while no mouse drag is being tracked.
    if (m_trackType == kTrackNone) {
      std::array<QRectF, kGrabDotCount> dots;
      GetGrabDotRects(dots, crop.adjusted(-1, -1, 1, 1));
      painter.save();
      // Clipping is turned off so that handles on a crop at the picture's edge can extend past it.
      painter.setClipping(false);
      painter.setRenderHint(QPainter::Antialiasing, true);
      for (const QRectF& dot : dots) DrawGrabDot(kActiveHandleOptions, dot);
      painter.restore();
    }
  }
}

// Any selection kind or a non-empty crop means ants are drawn and the ants timer may run.
bool DRPaintView::needMarchingAnts() const {
  return m_allSelected || m_selectionMask || !m_selectionPoints.empty() ||
         (m_cropRect.width() > 0 && m_cropRect.height() > 0) ||
         (m_selectionRect.width() > 0 && m_selectionRect.height() > 0);
}

void DRPaintView::redrawSelection() {
  // A crop rectangle, when not empty, takes precedence over the selection rectangle. The one-pixel
  // margin covers outlines drawn half a pixel outside.
  const QRectF area = m_cropRect.isEmpty() ? scaleRect(m_selectionRect) : scaleRect(m_cropRect);
  update(area.adjusted(-1, -1, 1, 1).toAlignedRect());
}

// Brings the cache up to date after the pixels in changed were edited. The floating cache is
// always dropped. A cache made for another zoom or display, or for no painting, is cleared to be
// rebuilt on the next draw.
void DRPaintView::refreshImageCache(const QRectF& changed) {
  m_floatingImageCache.clear();
  if (m_imageCache.isNull()) return;
  DRPainting* picture = painting();
  const CSPixmap* map = picture ? picture->pixmap() : nullptr;
  const PixmapDisplay display = m_viewController ? m_viewController->pixmapDisplay() : kPixmapDisplayNormal;
  if (!map || m_zoomForCache != m_zoomValue || display != m_pixmapDisplayForCache) {
    m_imageCache.clear();
    return;
  }
  // Pixels read in place show the change already; shown as they are they
  // need nothing more.
  if (!m_imageCache.viewed.isNull()) {
    // A view goes stale only if the memory moved, or if the display is other than normal, since a
    // view holds the pixels unaltered.
    if (m_imageCache.viewsOtherThan(*map) || display != kPixmapDisplayNormal) m_imageCache.clear();
    return;
  }
  // A magnified picture has the blocks of the changed pixels drawn again.
  const bool grid = DRSettings::sharedInstance().showPaintGrid() && m_zoomValue >= kGridZoom;
  // For a magnified cache, only the changed pixels' blocks are redrawn into the existing pixmap.
  // If no pixmap is held or the redraw fails, the cache is cleared.
  if (!m_imageCache.pixels ||
      !map->redrawPixmapForRect(m_rectForCache, IntegralRect(changed), display, m_zoomValue, grid,
                                *m_imageCache.pixels))
    m_imageCache.clear();
}

void DRPaintView::clearImageCache() {
  m_imageCache.clear();
  m_floatingImageCache.clear();
}

// Drops both caches and repaints the whole view, so the next paint rebuilds from the painting.
void DRPaintView::redraw() {
  clearImageCache();
  update();
}

// Only a change does anything. Ending a loan discards caches that may predate the edits made
// meanwhile.
void DRPaintView::setPixelsLent(bool lent) {
  if (m_pixelsLent == lent) return;
  m_pixelsLent = lent;
  if (!lent) redraw();
}

bool DRPaintView::antsTimerActive() const {
  return m_antTimer->isActive();
}

// A running timer is left alone. Without anything to march the timer is stopped, and in an
// inactive window it is not started.
void DRPaintView::restartAntsTimer() {
  if (m_antTimer->isActive()) return;
  if (!needMarchingAnts()) {
    cancelAntsTimer();
    return;
  }
  if (!isActiveWindow()) return;
  m_antTimer->start();
}

void DRPaintView::cancelAntsTimer() {
  m_antTimer->stop();
}

void DRPaintView::marchTheAnts() {
  // Each tick advances the dash offset by one. The repainted area has a two-pixel margin around
  // the crop or selection rectangle.
  ++m_antPhase;
  const QRectF area = m_cropRect.isEmpty() ? scaleRect(m_selectionRect) : scaleRect(m_cropRect);
  update(area.adjusted(-2, -2, 2, 2).toAlignedRect());
}
