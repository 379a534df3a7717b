#pragma once
// The numbers canvases mark their selected elements with
// (DRElement::selectionMark()). Each living canvas holds one of its own; a
// number comes round again only after all the others have been handed out,
// and never while a canvas still holds it. Main thread only.

#include <cstdint>

class DRSelectionMarks {
 public:
  // A number no living canvas holds (never 0).
  static uint16_t take();
  // The canvas that held the number is gone.
  static void give(uint16_t mark);
};
