#include "model/HiddenElements.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <span>

#include "model/DRCanvasHost.h"
#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/DRElementHostingView.h"
#include "model/DRShadow.h"
#include "model/DRShadowContext.h"
#include "model/PaintedElements.h"
#include "support/Measure.h"

namespace {

// HiddenBehind(), with `reach` answering the area (points) within which
// the element may paint, asked only where that needs measuring. With
// `bodyHidden`, an element shown whose body (DRElement::bodyAreaApart())
// the mask hides is marked there, and covers nothing (it would add nothing
// to the mask).
template <typename Reach>
bool HiddenReaching(OcclusionMask& mask, DRElement* element, DRPaintMode mode, const DRElement* typing,
                    const DRElementHostingView* selector, const Reach& reach, bool* bodyHidden = nullptr) {
  if (element->alwaysRedraw()) return false;
  // The middle of an element's frame lies within its bounds: where all
  // shows around it, the bounds need not be measured (most of a drawing
  // whose elements hardly overlap).
  const bool showsAround = mask.showsAround(ConvertMeasureRect(element->frame()).center());
  if (!showsAround && mask.hides(reach())) return true;
  // Behind a copy of itself (unless selected: its casing shows).
  const std::optional<OcclusionMask::CopyKey> key = mask.copyKey(*element);
  if (mask.hidesCopyOf(*element, key) && !(selector && selector->isElementSelected(element))) return true;
  if (bodyHidden && !showsAround) {
    // Asked before the element covers the mask itself.
    const std::optional<QRectF> body = element->bodyAreaApart();
    *bodyHidden = body && mask.hidesExactly(*body);
    if (*bodyHidden) return false;
  }
  if (IsPaintedIn(mode, element, typing, selector)) mask.cover(*element, key);
  return false;
}

// What an element may paint on the canvas: what the canvas culls it by,
// and a shadow's blur (worked out to three standard deviations, two to the
// blur's radius) beyond it.
QRectF CanvasReach(DRCanvasHost& canvas, DRElement* element) {
  QRectF reach = canvas.cullingRectForElement(element);
  if (const CSBox<DRShadow>& shadow = element->shadow()) {
    const double blur = std::clamp(double(shadow->blur()) / double(kMeasurePerPoint), 0.0, kMaxShadowBlur);
    reach.adjust(-2 * blur, -2 * blur, 2 * blur, 2 * blur);
  }
  return reach;
}

}  // namespace

bool HiddenBehind(OcclusionMask& mask, DRElement* element, DRPaintMode mode, const DRElement* typing,
                  const DRElementHostingView* selector) {
  return HiddenReaching(mask, element, mode, typing, selector,
                        [&] { return ConvertMeasureRect(element->bounds(mode == DRPaintMode::Print)); });
}

namespace {

// The margin (points) around a plain shape's bounds that a rendering may
// smooth.
constexpr double kPlainReachMargin = 2.0;

}  // namespace

bool HiddenWhole(OcclusionMask& mask, DRElement* element, DRPaintMode mode, const DRElement* typing,
                 const DRElementHostingView* selector, DRCanvasHost& canvas) {
  return HiddenReaching(mask, element, mode, typing, selector, [&] {
    // Nothing draws casings on a rendering: a plain shape or picture paints
    // within its bounds (they hold the whole width of its line, which
    // reaches half of it beyond the frame) and a smoothed pixel around them.
    const int32_t type = element->elementType();
    if (mode != DRPaintMode::Screen && element->drawsPlainly() &&
        (type == kElementRectangle || type == kElementRoundRect || type == kElementEllipse || type == kElementBitmap))
      return ConvertMeasureRect(element->bounds(false))
          .adjusted(-kPlainReachMargin, -kPlainReachMargin, kPlainReachMargin, kPlainReachMargin);
    // Printing culls by the bounds on paper, which the reach holds anyway.
    QRectF reach = CanvasReach(canvas, element);
    if (mode == DRPaintMode::Print) reach |= ConvertMeasureRect(element->bounds(true));
    return reach;
  });
}

OcclusionMask RenderingMask(const QRectF& area, QSize pixels, QSizeF scale, OcclusionMask::Cover kind) {
  return OcclusionMask(pixels,
                       QTransform::fromScale(scale.width(), scale.height()).translate(-area.left(), -area.top()), kind);
}

bool PastTimeLimit(const std::optional<std::chrono::steady_clock::time_point>& markFrom, size_t step, bool past) {
  if (past || !markFrom || step % kPlanClockEvery != 0) return past;
  return std::chrono::steady_clock::now() >= *markFrom;
}

std::vector<uint32_t> UnhiddenPositions(const DRDrawing& drawing, const QRectF& area, QSize pixels, QSizeF scale,
                                        DRPaintMode mode, DRCanvasHost* canvas, DRElementHostingView* host,
                                        std::optional<std::chrono::steady_clock::time_point> markFrom) {
  const DRElementList& elements = drawing.elements();
  const size_t total = std::min<size_t>(elements.size(), UINT32_MAX);
  std::vector<uint32_t> positions;
  if (PastTimeLimit(markFrom, 0, false)) {
    // No mask is made to be left unasked.
    for (size_t position = 0; position < total; ++position) {
      if (elements[position]) positions.push_back(uint32_t(position));
    }
    return positions;
  }
  OcclusionMask mask = RenderingMask(area, pixels, scale);
  const DRElementHostingView* selector = SelectorOf(canvas, host);
  const DRElement* typing = TypingElement(mode, canvas);
  bool late = false;
  for (size_t position = total, step = 0; position-- > 0; ++step) {
    late = PastTimeLimit(markFrom, step, late);
    if (!late && position >= kElementFetchAhead) FetchElement(elements, position - kElementFetchAhead);
    DRElement* element = elements[position].get();
    if (element && (late || !HiddenBehind(mask, element, mode, typing, selector)))
      positions.push_back(uint32_t(position));
  }
  std::reverse(positions.begin(), positions.end());
  return positions;
}

std::optional<CanvasPixels> CanvasPixelsOf(const QPainter& painter) {
  if (painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return std::nullopt;
  QPaintEngine* engine = painter.paintEngine();
  const QPaintDevice* device = engine && engine->type() == QPaintEngine::Raster ? engine->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return std::nullopt;
  const auto* image = static_cast<const QImage*>(device);
  CanvasPixels paint{painter.deviceTransform(), image->rect()};
  // A widget's paint is clipped to its region on the device, any other by
  // the painter's own clip.
  if (const QRegion region = engine->systemClip(); !region.isEmpty()) paint.pixels &= region.boundingRect();
  if (painter.hasClipping()) paint.pixels &= paint.toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect();
  if (int64_t(paint.pixels.width()) * paint.pixels.height() > kMaxCanvasMaskPixels) return std::nullopt;
  return paint;
}

void DropHiddenOnCanvas(const DRDrawing& drawing, DRCanvasHost& canvas, const CanvasPixels& paint,
                        std::vector<uint32_t>& positions, const std::vector<PaintedMember>* members,
                        std::vector<bool>* casingAlone) {
  if (casingAlone) casingAlone->assign(drawing.elements().size() + (members ? members->size() : 0), false);
  if (positions.empty() || paint.pixels.isEmpty()) return;
  OcclusionMask mask(paint.pixels.size(),
                     paint.toDevice * QTransform::fromTranslate(-paint.pixels.left(), -paint.pixels.top()),
                     OcclusionMask::Cover::Opaque);
  if (!mask.isActive()) return;
  const DRElementList& elements = drawing.elements();
  const DRElement* typing = TypingElement(DRPaintMode::Screen, &canvas);
  // A member is asked and covers where its group draws it: the mask is
  // moved to the group's origin, which members in a row share.
  QPointF origin;
  std::vector<uint32_t> shown;
  shown.reserve(positions.size());
  // From the front.
  for (size_t i = positions.size(); i-- > 0;) {
    if (i >= kElementFetchAhead) {
      const uint32_t ahead = positions[i - kElementFetchAhead];
      if (ahead < elements.size()) {
        FetchElement(elements, ahead);
      } else if (members && ahead - elements.size() < members->size()) {
        const DRElement* member = (*members)[ahead - elements.size()].element;
        FetchElement(std::span<const DRElement* const>(&member, 1), 0);
      }
    }
    const uint32_t position = positions[i];
    const PaintedAt painted = PaintedAtPosition(drawing, members, position);
    DRElement* element = painted.element;
    if (element && !painted.casing) {
      if (painted.origin != origin) {
        origin = painted.origin;
        mask.setOrigin(origin);
      }
      bool bodyHidden = false;
      if (HiddenReaching(
              mask, element, DRPaintMode::Screen, painted.member ? nullptr : typing, &canvas,
              [&] { return CanvasReach(canvas, element); },
              casingAlone && position < casingAlone->size() ? &bodyHidden : nullptr))
        continue;
      // Its casing may show, and nothing else of it.
      if (bodyHidden) (*casingAlone)[position] = true;
    }
    shown.push_back(position);
  }
  std::reverse(shown.begin(), shown.end());
  positions = std::move(shown);
}
