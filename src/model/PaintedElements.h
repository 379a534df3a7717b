#pragma once
// Which elements a paint draws, as PaintDrawing() decides it; the plans
// that share a rendering out and the walks that leave hidden elements out
// decide alike.

#include <QPointF>
#include <QRectF>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/DRPaintMode.h"

class DRCanvasHost;
class DRDrawing;
class DRElement;
class DRElementGroup;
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

// A paint on the canvas opens a large group: it culls, hides and shares out
// the group's members one by one, as it does the drawing's own elements,
// rather than drawing the whole group wherever a corner of it shows. Each
// member is drawn where the group draws it, at its frame moved by `origin`
// (points: the frame origins of the groups it lies in, whose frames are
// those of their members' origins); after the members, the group itself
// finishes (`casing`: its casing and grab dots when selected), at its own
// frame moved by the origin of the groups around it.
struct PaintedMember {
  DRElement* element = nullptr;
  QPointF origin;
  bool casing = false;
};

// A group is opened from this many members (its groups' members counted):
// a smaller one is drawn whole, as fast.
constexpr size_t kMinOpenedMembers = 64;
// Groups within groups are opened this deep at most; deeper ones are drawn
// whole.
constexpr int kMaxOpenedDepth = 64;

// Whether a paint may open the group: it draws its members in the painter's
// state as it is (unturned, without shadow or reflection), and has at least
// kMinOpenedMembers of them.
bool OpensForPaint(const DRElementGroup& group);

// Replaces in `positions` (list positions of the drawing's elements, from
// the back to the front) each group that opens for a paint of `area`
// (points) by the members that may paint there, culled by what the canvas
// culls them by (null: CullingRectForElement()), then its finish. Each
// member takes the position `drawing.elements().size() + i`, where
// `members[i]` (appended to) says what is drawn there. Groups in an opened
// group open alike. A group whose members would take positions beyond
// UINT32_MAX stays whole.
void OpenGroupsForPaint(const DRDrawing& drawing, const QRectF& area, DRCanvasHost* canvas,
                        std::vector<uint32_t>& positions, std::vector<PaintedMember>& members);

// What a paint draws at a position: the drawing's element there, or beyond
// the list the member `members` names (nothing when it names none).
struct PaintedAt {
  DRElement* element = nullptr;
  QPointF origin;
  bool member = false;
  bool casing = false;
};
PaintedAt PaintedAtPosition(const DRDrawing& drawing, const std::vector<PaintedMember>* members, uint32_t position);

// The area (view points) a painted element may paint on the canvas: what
// the canvas (null: CullingRectForElement()) culls it by, moved to where
// it is drawn.
QRectF CullingRectAt(const PaintedAt& painted, DRCanvasHost* canvas);
// Draws the element where the paint draws it (a member where its group
// would, a finish as its group finishes).
void DrawPaintedAt(const PaintedAt& painted, DRElementHostingView* host);
// Draws there the casing alone of an element that draws it apart
// (DRElement::drawCasingAlone()).
void DrawCasingAloneAt(const PaintedAt& painted, DRElementHostingView* host);
