/*
 * Builds the pictures that a copy of the canvas selection offers other programs. CopyPictureArea
 * rounds the selection outward to whole points. CopyPictureScale turns that area and the element
 * count into pixels per point, and CreateCopyPicture renders either the full drawing image or a
 * smaller preview rendering at that scale. CopyBackgroundOf takes the drawing's background so that
 * PdfOfCopiedRecords can draw it under elements rebuilt from the clipboard records, through a host
 * that marks nothing as selected.
 */
#include "ui/shell/CopyPictures.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "interchange/ClipboardRecords.h"
#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/DRElementHostingView.h"
#include "model/ElementSketch.h"
#include "support/GraphicsContext.h"
#include "support/ImageSaving.h"
#include "ui/editor/DRDrawView.h"

namespace {

// Copied elements drawn for another program: none selected, no casings, no
// lines thinner than the output shows.
class CopiedElementsHost final : public DRElementHostingView {
 public:
  // There is no on-screen view to repaint, so invalidation is ignored.
  void invalidateElement(DRElement* element) override { (void)element; }
  bool isElementSelected(const DRElement* element) const override {
    (void)element;
    return false;
  }
  bool showCasings() const override { return false; }
  bool noHairlines() const override { return true; }
};

}  // namespace

QRectF CopyPictureArea(const DRDrawView& view) {
  const QRectF points = ConvertMeasureRect(view.selectionExtent(true, false));
  // Rounding outward keeps partial points: a left of 10.3 and a right of 20.6 give 10 and 21, a
  // width of 11.
  const double left = std::floor(points.left()), top = std::floor(points.top());
  const double right = std::ceil(points.right()), bottom = std::ceil(points.bottom());
  // Any non-finite edge gives an empty rectangle.
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) return {};
  return QRectF(left, top, right - left, bottom - top);
}

double CopyPictureScale(const QRectF& area, std::span<DRElement* const> elements) {
  // An empty or invalid area keeps full size.
  if (!(area.width() > 0 && area.height() > 0)) return 1;
  // The pixel cap alone: a 4096 × 4096-point area holds 16777216 pixels against a cap of 4194304,
  // so the scale is sqrt(0.25) = 0.5.
  double scale = std::min(1.0, std::sqrt(double(kMaxCopyPicturePixels) / (area.width() * area.height())));
  if (elements.size() <= kMaxFullyDrawnCopyElements) return scale;
  // The scale up to which the largest element but kMaxFullyDrawnCopyElements
  // is tiny: at it, only those larger are drawn in full.
  std::vector<double> tinyUpTo;
  tinyUpTo.reserve(elements.size());
  for (const DRElement* element : elements) {
    // Null elements are skipped, and text elements are flagged for their own limit.
    if (element)
      tinyUpTo.push_back(ElementSketch::TinyUpToScale(ConvertMeasureRect(element->frame()),
                                                      element->elementType() == kElementText));
  }
  // Checked again because skipped nulls may leave few enough elements.
  if (tinyUpTo.size() <= kMaxFullyDrawnCopyElements) return scale;
  const auto nth = tinyUpTo.begin() + ptrdiff_t(kMaxFullyDrawnCopyElements);
  // After this, at most kMaxFullyDrawnCopyElements values lie below *nth, so at that scale at most
  // that many elements are not tiny.
  std::nth_element(tinyUpTo.begin(), nth, tinyUpTo.end());
  // A zero or non-finite threshold leaves the area scale in place.
  if (*nth > 0 && std::isfinite(*nth)) scale = std::min(scale, *nth);
  const double longest = std::max(area.width(), area.height());
  // The floor: with a longest side of 8192 points, the scale never drops below 0.125, which keeps
  // 1024 pixels across.
  return std::max(scale, std::min(1.0, kMinCopyPictureSide / longest));
}

CSImage CreateCopyPicture(DRDrawing& drawing, const QRectF& area, std::span<DRElement* const> elements, double* scale,
                          const std::function<void()>& meanwhile) {
  *scale = CopyPictureScale(area, elements);
  // At full size `meanwhile` runs first, and the drawing image is then made on the calling thread.
  if (*scale >= 1) {
    if (meanwhile) meanwhile();
    return drawing.createDrawingImage(false);
  }
  // The preview's rendering: shared among the pool's threads in bands, and
  // what is tiny at its scale sketched.
  const double side = std::ceil(std::max(area.width(), area.height()) * *scale);
  const std::unique_ptr<DRDrawing::PreviewRendering> rendering = drawing.startPreviewImage(int(std::max(side, 1.0)));
  // Running `meanwhile` between start and finish overlaps the caller's work with the pool's
  // rendering.
  if (meanwhile) meanwhile();
  return rendering ? rendering->finish() : CSImage();
}

DRCopyBackground CopyBackgroundOf(const DRDrawing& drawing) {
  DRCopyBackground background;
  background.image = drawing.backgroundImage();
  background.rect = ConvertMeasureRect(drawing.backgroundLocation());
  const double opacity = drawing.backgroundOpacity();
  // A NaN or infinite opacity becomes fully opaque; any other value is clamped to 0 to 1.
  background.opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
  return background;
}

QByteArray PdfOfCopiedRecords(const QByteArray& records, const QByteArray& images, const QRectF& area,
                              const DRCopyBackground& background) {
  if (area.isEmpty()) return {};
  std::optional<DRPastedElements> copied = ReadClipboardElements(records, images, nullptr);
  // Records that cannot be read, or that hold no element, give empty data rather than a blank
  // page.
  if (!copied || copied->elements.empty()) return {};
  return PdfPageData(area.size(), [&](QPainter& painter) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    // Moves the area's top-left corner to the page origin.
    painter.translate(-area.topLeft());
    GraphicsContextScope context(&painter);
    // The background is drawn only when it is visible and overlaps the area. save/restore keeps
    // its opacity off the elements drawn next.
    if (!background.image.isNull() && background.opacity > 0 && background.rect.intersects(area)) {
      painter.save();
      painter.setOpacity(background.opacity);
      background.image.drawInRectNormally(&painter, background.rect);
      painter.restore();
    }
    CopiedElementsHost host;
    for (const auto& element : copied->elements) element->drawInView(&host);
    return true;
  });
}
