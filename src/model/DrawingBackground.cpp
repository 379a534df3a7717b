#include "model/DrawingBackground.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "model/DRDrawing.h"
#include "support/GraphicsHelpers.h"

namespace {

constexpr double kMaxBackgroundSide = 4096;

}  // namespace

void PaintBackground(const DRDrawing& drawing, const QRectF& area, QPainter* painter) {
  const CSImage& image = drawing.backgroundImage();
  if (image.isNull()) return;
  const QRectF rect = ConvertMeasureRect(drawing.backgroundLocation());
  if (!rect.intersects(area)) return;
  double opacity = drawing.backgroundOpacity();
  if (!std::isfinite(opacity)) opacity = 1.0;
  opacity = std::clamp(opacity, 0.0, 1.0);
  if (opacity <= 0.0) return;
  if (opacity >= 1.0) {
    image.drawInRectNormally(painter, rect);
    return;
  }
  // The image's own drawing is always opaque: render it at the size it
  // covers on the device (within kMaxBackgroundSide a side, so a deep zoom
  // costs no more memory than that) and lay that down at the opacity.
  const QRectF device = painter->transform().mapRect(rect);
  const QSize pixels(int(std::ceil(std::min(device.width(), kMaxBackgroundSide))),
                     int(std::ceil(std::min(device.height(), kMaxBackgroundSide))));
  QImage bitmap = image.renderedBitmap(pixels);
  if (bitmap.isNull()) bitmap = image.renderedBitmap(image.size().toSize());
  if (bitmap.isNull()) return;
  painter->save();
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter->setOpacity(painter->opacity() * opacity);
  painter->drawImage(rect, bitmap);
  painter->restore();
}
