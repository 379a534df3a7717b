// Undo kinds, undo names and swatches are types of their own: every call
// that opens an entry takes the kind before the name, and one that swaps
// them, passes plain numbers or passes a swatch for either does not
// compile. The store keeps both as ints; what it hands back is converted
// and checked where it is read.

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "testkit/QStringPrinter.h"
#include "ui/editor/DRContentVC.h"
#include "ui/editor/DRSwatchIndex.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/inspector/DRPropBaseVC.h"
#include "ui/paint/DRPaintVC.h"

namespace {

// The types themselves: the private and protected openers (the canvas's,
// the drawing controller's, the sheets', the info bar's) take these types,
// so what holds here holds for them.
static_assert(!std::is_convertible_v<DRUndoDescriptor, DRUndoAction>);
static_assert(!std::is_convertible_v<DRUndoAction, DRUndoDescriptor>);
static_assert(!std::is_convertible_v<int, DRUndoAction>);
static_assert(!std::is_convertible_v<int, DRUndoDescriptor>);
static_assert(!std::is_convertible_v<DRUndoAction, int>);
static_assert(!std::is_convertible_v<DRUndoDescriptor, int>);
static_assert(!std::is_convertible_v<DRSwatchIndex, DRUndoAction>);
static_assert(!std::is_convertible_v<DRSwatchIndex, DRUndoDescriptor>);
static_assert(!std::is_convertible_v<DRUndoDescriptor, DRSwatchIndex>);
static_assert(!std::is_convertible_v<int, DRSwatchIndex>);

// The public openers, each in its one order.
template <class... Args>
concept ContentOpens = requires(DRContentVC& vc, uint32_t id, Args... args) { vc.setUndoID(id, args...); };
template <class... Args>
concept ContentOpensList = requires(DRContentVC& vc, uint32_t id, Args... args) { vc.openListEntry(id, args...); };
template <class... Args>
concept PaneOpens = requires(DRPropBaseVC& pane, Args... args) { pane.openUndoEntry(args...); };
template <class... Args>
concept PaneOpensUnderID = requires(DRPropBaseVC& pane, uint32_t* id, Args... args) {
  pane.openUndoEntry(id, args...);
};
template <class... Args>
concept PaintingOpens = requires(DRPaintVC& vc, uint32_t id, Args... args) { vc.setUndoID(id, args...); };

static_assert(ContentOpens<DRUndoAction, DRUndoDescriptor>);
static_assert(!ContentOpens<DRUndoDescriptor, DRUndoAction>);
static_assert(!ContentOpens<int, int>);
static_assert(ContentOpensList<DRUndoAction, DRUndoDescriptor>);
static_assert(!ContentOpensList<DRUndoDescriptor, DRUndoAction>);
static_assert(!ContentOpensList<int, int>);

static_assert(PaneOpens<DRUndoDescriptor>);
static_assert(!PaneOpens<DRUndoAction>);
static_assert(!PaneOpens<int>);
static_assert(PaneOpensUnderID<DRUndoDescriptor>);
static_assert(PaneOpensUnderID<DRUndoAction, DRUndoDescriptor>);
static_assert(!PaneOpensUnderID<DRUndoDescriptor, DRUndoAction>);
static_assert(!PaneOpensUnderID<DRUndoAction>);
static_assert(!PaneOpensUnderID<int, int>);
static_assert(!PaneOpensUnderID<int>);

static_assert(PaintingOpens<DRUndoDescriptor>);
static_assert(!PaintingOpens<DRUndoAction>);
static_assert(!PaintingOpens<int>);

// A name read back from the store is looked up in the table only when it
// is in it.
TEST(UndoKindsTest, ANameFromTheStoreOutsideTheTableHasNoTitle) {
  struct Case {
    int stored;
    QString name;
  };
  const Case cases[] = {
      {UndoStoreValue(kUndoBackgroundPicture), QStringLiteral("Background Picture")},
      {UndoStoreValue(kUndoNudge), QStringLiteral("Move")},
      {UndoStoreValue(kUndoMask), QStringLiteral("Mask")},
      {kUndoDescriptorCount, QString()},
      {-1, QString()},
      {INT32_MAX, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(UndoDescriptorName(UndoDescriptorFromStore(c.stored)), c.name);
  }
}

}  // namespace
