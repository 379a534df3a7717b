#pragma once
// The ways a drawing's content is painted (PaintDrawing, RenderDrawing):
// each decides which elements are drawn and how they are culled.

enum class DRPaintMode {
  Screen,  // the canvas on the screen
  Clip,    // the selection only, for the clipboard or an export of it
  Image,   // the whole drawing into an image or a PDF page
  Print,   // the print view: hidden texts left out, culled by printing bounds
};
