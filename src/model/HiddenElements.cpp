#include "model/HiddenElements.h"

#include <QTransform>
#include <algorithm>

#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/DRElementHostingView.h"
#include "model/PaintedElements.h"
#include "support/Measure.h"

bool HiddenBehind(OcclusionMask& mask, DRElement* element, DRPaintMode mode, const DRElement* typing,
                  const DRElementHostingView* selector) {
  if (element->alwaysRedraw()) return false;
  // The middle of an element's frame lies within its bounds: where all
  // shows around it, the bounds need not be measured (most of a drawing
  // whose elements hardly overlap).
  if (!mask.showsAround(ConvertMeasureRect(element->frame()).center()) &&
      mask.hides(ConvertMeasureRect(element->bounds(mode == DRPaintMode::Print))))
    return true;
  // Behind a copy of itself (unless selected: its casing shows).
  const std::optional<OcclusionMask::CopyKey> key = mask.copyKey(*element);
  if (mask.hidesCopyOf(*element, key) && !(selector && selector->isElementSelected(element))) return true;
  if (IsPaintedIn(mode, element, typing, selector)) mask.cover(*element, key);
  return false;
}

OcclusionMask RenderingMask(const QRectF& area, QSize pixels, QSizeF scale) {
  return OcclusionMask(pixels,
                       QTransform::fromScale(scale.width(), scale.height()).translate(-area.left(), -area.top()));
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
