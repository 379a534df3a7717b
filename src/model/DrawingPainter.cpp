#include "model/DrawingPainter.h"

#include <QPainter>
#include <algorithm>
#include <mutex>
#include <optional>

#include "model/DRCanvasHost.h"
#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/DRElementText.h"
#include "model/DrawingBackground.h"
#include "model/ElementSketch.h"
#include "model/HiddenElements.h"
#include "model/PaintedElements.h"
#include "model/TextLayout.h"
#include "support/GraphicsContext.h"
#include "support/GraphicsHelpers.h"

namespace {

// A text marked to be ignored stays off paper and out of the clipboard.
bool IsIgnoredText(const DRElement* element) {
  if (element->elementType() != kElementText) return false;
  const auto* text = dynamic_cast<const DRElementText*>(element);
  return text && text->ignoreText();
}

}  // namespace

bool IsPaintedIn(DRPaintMode mode, const DRElement* element, const DRElement* typing,
                 const DRElementHostingView* selector) {
  if (!element || element == typing) return false;
  if (mode == DRPaintMode::Clip && (!selector || !selector->isElementSelected(element))) return false;
  return !((mode == DRPaintMode::Clip || mode == DRPaintMode::Print) && IsIgnoredText(element));
}

DRElement* TypingElement(DRPaintMode mode, DRCanvasHost* canvas) {
  return canvas && mode != DRPaintMode::Print ? canvas->typingElement() : nullptr;
}

const DRElementHostingView* SelectorOf(DRCanvasHost* canvas, DRElementHostingView* host) {
  return canvas ? static_cast<DRElementHostingView*>(canvas) : host;
}

QRectF CullingRectForElement(const DRElement* element) {
  if (!element) return {};
  return CullingRectForBounds(element->bounds(false));
}

QRectF CullingRectForBounds(const CSRect& bounds) {
  return ConvertMeasureRect(bounds).adjusted(-kCullingMargin, -kCullingMargin, kCullingMargin, kCullingMargin);
}

QRectF DRCanvasHost::cullingRectForElement(DRElement* element) const {
  return CullingRectForElement(element);
}

void PaintDrawing(const DRDrawing& drawing, const QRectF& area, DRPaintMode mode, DRCanvasHost* canvas,
                  DRElementHostingView* host, ElementSketch* sketch, const DRPaintBand* band) {
  QPainter* painter = CurrentQuartzContext();
  if (!painter) return;
  // On a paint shared among threads, what writes while it is measured or
  // drawn (the background image, an element that does not draw
  // concurrently) is drawn while no other such is.
  DRCanvasHost::SharedPaint* shared =
      band ? band->shared : (mode == DRPaintMode::Screen && canvas ? canvas->sharedPaint() : nullptr);
  const TextDrawingLockScope textLock(shared ? &shared->text : nullptr);
  {
    std::unique_lock<std::mutex> lock;
    if (shared) lock = std::unique_lock<std::mutex>(shared->serial);
    PaintBackground(drawing, area, painter);
  }

  const bool printing = mode == DRPaintMode::Print;
  const DRElementHostingView* selector = SelectorOf(canvas, host);
  DRElement* typing = TypingElement(mode, canvas);

  // Printing culls by what reaches paper; the canvas by what it may paint,
  // casing and dots included. A group's finish is never culled (measuring
  // the group walks all its members): it paints nothing unless selected.
  auto misses = [&](const PaintedAt& painted) {
    DRElement* element = painted.element;
    if (painted.casing) return false;
    if (printing) return !ConvertMeasureRect(element->bounds(true)).intersects(area);
    if (element->alwaysRedraw()) return false;
    return !CullingRectAt(painted, canvas).intersects(area);
  };

  // A text a band did not prepare is sketched whatever its size (its plan
  // ran out of time for it). A member is never sketched: no paint that
  // opens groups sketches.
  auto sketched = [&](DRElement* element, bool unprepared) {
    return sketch && sketch->sketchElement(element, ConvertMeasureRect(element->frame()), host,
                                           unprepared && element->elementType() == kElementText);
  };
  // An element a band did not prepare (one the sketch should take) is drawn
  // in full, should the sketch decline it, one at a time. On a shared
  // paint, whether an element is drawn one at a time was decided by the
  // plan, by its list position: it is never asked here.
  auto draw = [&](const PaintedAt& painted, bool alone, bool unprepared) {
    DRElement* element = painted.element;
    if (shared && alone) {
      // Text too may be drawn in ways of its own (along a path, in a
      // picture): no text is drawn elsewhere meanwhile.
      const std::scoped_lock lock(shared->serial, shared->text);
      const TextDrawingLockScope held(nullptr);
      const ElementSketch::LocksHeld sketchHeld(sketch);
      if (!misses(painted) && !sketched(element, unprepared)) DrawPaintedAt(painted, host);
      return;
    }
    if (misses(painted)) return;
    // A sketch shared among threads takes the locks itself for what it
    // cannot do at once with others (ElementSketch::shareAmongThreads).
    if (!painted.member && sketched(element, unprepared)) return;
    if (shared && unprepared) {
      const std::scoped_lock lock(shared->serial, shared->text);
      const TextDrawingLockScope held(nullptr);
      DrawPaintedAt(painted, host);
      return;
    }
    DrawPaintedAt(painted, host);
  };
  const auto marked = [](const std::vector<bool>* flags, uint32_t position, bool beyond) {
    if (!flags) return false;
    return position < flags->size() ? bool((*flags)[position]) : beyond;
  };
  const std::vector<bool>* alone = shared ? &shared->alone : nullptr;
  const std::vector<bool>* unprepared = band ? band->unprepared : nullptr;
  // The elements whose bodies opaque paint in front hides, of which the
  // casing alone is drawn: as planned, or as the canvas's own walk below
  // finds them.
  std::vector<bool> ownCasingAlone;
  const std::vector<bool>* casingAlone = shared ? &shared->casingAlone : &ownCasingAlone;
  auto paint = [&](const PaintedAt& painted, uint32_t position) {
    DRElement* element = painted.element;
    if (!painted.member && !IsPaintedIn(mode, element, typing, selector)) return;
    if (!element) return;
    // Out of time, the sketch marks every element in coarse cells, which
    // cull it: no bounds are measured and no lock is taken for it.
    if (sketch && sketch->marksInCells() && !painted.member) {
      sketch->sketchElement(element, ConvertMeasureRect(element->frame()), host);
      return;
    }
    // A casing is drawn concurrently, whatever its element's kind.
    if (marked(casingAlone, position, false)) {
      if (!misses(painted)) DrawCasingAloneAt(painted, host);
      return;
    }
    draw(painted, marked(alone, position, true), marked(unprepared, position, false));
  };
  const DRElementList& elements = drawing.elements();
  if (band) {
    const std::vector<PaintedMember>* members = shared ? &shared->members : nullptr;
    for (const uint32_t position : band->positions) paint(PaintedAtPosition(drawing, members, position), position);
  } else if (mode == DRPaintMode::Screen && canvas) {
    // The canvas repaints small areas of drawings of any size: the grid
    // names the elements that may meet the area, still in list order, and
    // each is culled exactly as in the walk below. Large groups are opened,
    // their members taken as the drawing's own elements. Those that opaque
    // paint in front hides whole are left out (a paint shared among threads
    // had all this done as it was planned).
    std::vector<uint32_t> positions;
    std::vector<PaintedMember> members;
    if (!shared) {
      drawing.elementIndex().elementsInRect(area, &positions);
      if (!sketch) OpenGroupsForPaint(drawing, area, canvas, positions, members);
      if (const std::optional<CanvasPixels> pixels = CanvasPixelsOf(*painter))
        DropHiddenOnCanvas(drawing, *canvas, *pixels, positions, &members, &ownCasingAlone);
    }
    const std::vector<PaintedMember>* opened = shared ? &shared->members : &members;
    for (const uint32_t position : shared ? shared->candidates : positions)
      paint(PaintedAtPosition(drawing, opened, position), position);
  } else {
    for (size_t position = 0; position < elements.size(); ++position)
      paint(PaintedAt{elements[position].get(), QPointF(), false, false},
            uint32_t(std::min<size_t>(position, UINT32_MAX)));
  }

  if (canvas && !printing) {
    // The element being made is in no plan: on a shared paint, it is
    // drawn one at a time.
    DRElement* made = canvas->newElement();
    if (made && made != typing) draw(PaintedAt{made, QPointF(), false, false}, true, false);
  }
  if (sketch) sketch->layCells();
}
