#pragma once
// What an undo entry of a content controller holds (DRUndoAction) and what
// the change was (DRUndoDescriptor, the index of its name on the Undo and
// Redo menu items). The drawing and painting controllers name their entries
// from the same table.
//
// Both are scoped, so that neither passes for the other nor for a plain
// number: a call that swaps a kind and a name does not compile. Their
// enumerators are brought out of the scope (`using enum`), as their own
// prefixes already say which is which. The undo store keeps both as plain
// ints; the content controllers convert them where they hand an entry to
// the store and where the store hands it back.

#include <QString>

// The element actions keep what the change touches, not the whole list;
// the command that opens an entry chooses which. A change (1) keeps the
// values of the elements about to change (the selection, unless the caller
// names others), a turn (7) only their turns; a geometry entry (8) keeps
// nothing at first, and its command records the frames, turns or flips it
// changes. All of them keep the elements the command then adds, removes,
// restacks, groups or ungroups, step by step, and the selection.
enum class DRUndoAction : int {
  kUndoActionBackground = 0,  // the background picture, its place and opacity
  kUndoActionChange = 1,      // the values of the elements changed, and the selection
  kUndoActionAddRemove = 2,   // the elements added, removed, restacked or grouped, and the selection
  kUndoActionPageSetup = 3,   // the print information
  kUndoActionPainting = 4,    // a painting (the painting controller's)
  kUndoActionMove = 6,        // the frames of the selected elements, moved alike, and the selection
  kUndoActionTurn = 7,        // the turns of the elements turned, and the selection
  kUndoActionGeometry = 8,    // the frames, turns or flips the command records, and the selection
};
using enum DRUndoAction;

// The actions whose entries keep element changes (DRElementChanges).
constexpr bool IsElementAction(DRUndoAction action) {
  return action == kUndoActionChange || action == kUndoActionAddRemove || action == kUndoActionMove ||
         action == kUndoActionTurn || action == kUndoActionGeometry;
}

// The element actions whose entries also take the values a settings change
// alters: all but a move's, which keeps frames alone.
constexpr bool KeepsElementValues(DRUndoAction action) {
  return IsElementAction(action) && action != kUndoActionMove;
}

enum class DRUndoDescriptor : int {
  kUndoBackgroundPicture = 0,
  kUndoPageSetup = 1,
  kUndoAddObject = 2,
  kUndoSendToBack = 3,
  kUndoMoveBackward = 4,
  kUndoConvertToPainting = 5,
  kUndoCut = 6,
  kUndoDelete = 7,
  kUndoDrag = 8,
  kUndoDuplicate = 9,
  kUndoMoveForward = 10,
  kUndoMoveToFront = 11,
  kUndoGroup = 12,
  kUndoNewPainting = 13,
  kUndoOrderSelection = 14,
  kUndoPaste = 15,
  kUndoUngroup = 16,
  kUndoAlignment = 17,
  kUndoBold = 18,
  kUndoCombineText = 19,
  kUndoExpansion = 20,
  kUndoFontSize = 21,
  kUndoFont = 22,
  kUndoItalic = 23,
  kUndoPlain = 24,
  kUndoShrinkText = 25,
  kUndoTextBackground = 26,
  kUndoTextColor = 27,
  kUndoTyping = 28,
  kUndoUnderline = 29,
  kUndoPrintCopyOption = 30,
  kUndoAlign = 31,
  kUndoArcAngle = 32,
  kUndoArrow = 33,
  kUndoPainting = 34,
  kUndoPaintingName = 35,
  kUndoResizeFromCenter = 36,
  kUndoConstrain = 37,
  kUndoCornerRadius = 38,
  kUndoDistribute = 39,
  kUndoFillColor = 40,
  kUndoGradient = 41,
  kUndoLineColor = 42,
  kUndoLineStyle = 43,
  kUndoLineWidth = 44,
  kUndoMove = 45,
  kUndoNotes = 46,
  kUndoOpacity = 47,
  kUndoPasteStyle = 48,
  kUndoPolygonOption = 49,
  kUndoPolygonType = 50,
  kUndoNudge = 51,  // also named "Move"
  kUndoReflection = 52,
  kUndoResetSizeAndRotation = 53,
  kUndoReshape = 54,
  kUndoRotate = 55,
  kUndoScale = 56,
  kUndoScaleLine = 57,
  kUndoShadowColor = 58,
  kUndoShadow = 59,
  kUndoSize = 60,
  kUndoPaintingSize = 61,
  kUndoColorToBlack = 62,
  kUndoBlur = 63,
  kUndoBrush = 64,
  kUndoPaintBucket = 65,
  kUndoClip = 66,
  kUndoColorBW = 67,
  kUndoCopyPixels = 68,
  kUndoCrop = 69,
  kUndoErase = 70,
  kUndoFill = 71,
  kUndoFlip = 72,
  kUndoInvert = 73,
  kUndoMovePixels = 74,
  kUndoPencil = 75,
  kUndoResizePainting = 76,
  kUndoAddShape = 77,
  kUndoShrinkToFit = 78,
  kUndoSmudge = 79,
  kUndoSwapColors = 80,
  kUndoColorToWhite = 81,
  kUndoMask = 82,
};
using enum DRUndoDescriptor;

constexpr int kUndoDescriptorCount = 83;

// The menu name of a descriptor; empty for one outside the table.
QString UndoDescriptorName(DRUndoDescriptor descriptor);

// The values the undo store keeps, and back. A value read from the store
// that names no enumerator stays out of range and is refused where it is
// read (a delegate's switch, the name table).
constexpr int UndoStoreValue(DRUndoAction action) {
  return static_cast<int>(action);
}
constexpr int UndoStoreValue(DRUndoDescriptor descriptor) {
  return static_cast<int>(descriptor);
}
constexpr DRUndoAction UndoActionFromStore(int action) {
  return static_cast<DRUndoAction>(action);
}
constexpr DRUndoDescriptor UndoDescriptorFromStore(int descriptor) {
  return static_cast<DRUndoDescriptor>(descriptor);
}
