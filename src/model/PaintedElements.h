#pragma once
// Which elements a paint draws, as PaintDrawing() decides it; the plans
// that share a rendering out and the walks that leave hidden elements out
// decide alike.

#include "model/DRPaintMode.h"

class DRCanvasHost;
class DRElement;
class DRElementHostingView;

// Whether a paint in the mode draws the element at all (wherever it lies):
// the element being typed into is drawn by the canvas itself, a clip has
// the selected elements only, and paper and the clipboard no ignored texts.
bool IsPaintedIn(DRPaintMode mode, const DRElement* element, const DRElement* typing,
                 const DRElementHostingView* selector);

// The element being typed into, which a paint on the canvas leaves to it.
DRElement* TypingElement(DRPaintMode mode, DRCanvasHost* canvas);

// Whom a paint asks whether an element is selected.
const DRElementHostingView* SelectorOf(DRCanvasHost* canvas, DRElementHostingView* host);
