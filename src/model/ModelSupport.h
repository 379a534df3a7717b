#pragma once
// Small functions that the model, the inspector and the bars share.

#include <QList>
#include <memory>
#include <vector>

#include "model/DRArrow.h"
#include "model/DRGradient.h"
#include "support/Kolor.h"
#include "support/Measure.h"

// While set on a thread (the EMF importer sets it for the time of an
// import), colours set there on styles and elements are not registered as
// recently used. Each thread has its own.
extern thread_local bool g_suppressColorRegister;

// Registers a colour as recently used: "twdraw.registerColor" (primary) or
// "twdraw.registerAltColor" with the main window as object and {"color": the
// Kolor}, coalesced so that of a burst only the last of each kind is posted
// when the event loop is idle. Invalid Kolors and suppressed registration
// post nothing, and neither does any thread but the main one: the colours
// the user chooses are chosen in the windows, and the main window is the
// main thread's to ask for (elements read or drawn on a pool thread choose
// no colour).
void RegisterKolor(Kolor kolor, bool primary);

// Holds registration off while it lives, as it was before afterwards: copies
// made for an undo snapshot hold no newly chosen colours. The innermost one
// of a thread notes the last valid colour of each kind it held back, so
// that a burst that counts as one change (a Duplicate of a million
// elements) can register just those once it is done, as the coalescing
// queue would have kept them, without building a notification for each.
// One may also end before one made after it (a hold kept while a panel is
// open): the later one then holds on until it ends.
class ColorRegisterSuppression {
 public:
  ColorRegisterSuppression();
  ~ColorRegisterSuppression();
  ColorRegisterSuppression(const ColorRegisterSuppression&) = delete;
  ColorRegisterSuppression& operator=(const ColorRegisterSuppression&) = delete;

  // Ends the hold early (the destructor then changes nothing more) and
  // registers the last valid colour of each kind held back, in the order
  // their last registrations came.
  void registerHeld();

 private:
  friend void RegisterKolor(Kolor kolor, bool primary);
  void hold(Kolor kolor, bool primary);
  void release();

  bool m_previous;
  bool m_active = true;
  ColorRegisterSuppression* m_outer;
  // The last held colour of each kind (primary first) and when it came.
  Kolor m_held[2] = {g_nilKolor, g_nilKolor};
  uint64_t m_heldAt[2] = {0, 0};
  uint64_t m_holds = 0;
};

// ---- Rotation controls ----
// The rotation (degrees x 12,700) typed into a text field: the mixed value
// passes through, a whole turn either way is 0, a negative angle is raised
// by whole turns, and the result is rounded to a multiple of 0.05 degree.
MeasureUnit RotationFromField(MeasureUnit angle);
// The rotation of a slider or dial at `degrees`: snapped to a multiple of 45
// degrees within 6 of it, then as a typed angle.
MeasureUnit RotationFromControl(double degrees);

// ---- Recently used gradients ----
// Moves the gradient (or an equal one) to the front of the list.
void AddGradientToList(QList<DRGradient>* list, const DRGradient& gradient);

// ---- Recently used arrows ----
// The most arrows the recent list keeps.
constexpr qsizetype kMaxRecentArrows = 20;
// Moves the arrow (or an equal one) to the front of the application's
// recent arrows, dropping the oldest beyond kMaxRecentArrows; none does
// nothing.
void AddArrowToList(const std::optional<DRArrow>& arrow);

// ---- Containers ----
class DRElement;
// The bounds of a container's members (their frames and bounds relative to
// the container), scaled from the union of their frames to the frame's size
// and placed at the frame's origin; a zero-sized rectangle at the frame's
// origin for no members.
CSRect CompositeRectangle(const std::vector<std::unique_ptr<DRElement>>& elements, const CSRect& frame);
