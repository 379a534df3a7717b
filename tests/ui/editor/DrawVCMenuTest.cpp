// Menu validation of the drawing commands, the inspector's panes for the
// selection, and the settings route to the drawing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <functional>

#include "DrawVCFixture.h"
#include "model/DRElementText.h"
#include "model/DRSettingsChange.h"
#include "testkit/QStringPrinter.h"
#include "ui/NotificationRecorder.h"
#include "ui/editor/DRClipboardServices.h"
#include "ui/editor/EditorNotifications.h"

namespace {

using DrawVCMenuTest = DrawVCFixture;

// Puts the accepted pasteboard types back after a test.
class ClipboardTypesScope {
 public:
  // Copies the global list of accepted clipboard types before replacing it, so the destructor puts
  // the earlier list back when the scope ends, including when a fatal assertion returns from the
  // test early.
  explicit ClipboardTypesScope(const QStringList& types) : m_saved(g_clipboardTypes) { g_clipboardTypes = types; }
  ~ClipboardTypesScope() { g_clipboardTypes = m_saved; }

 private:
  // The list that was in force before this scope, restored by the destructor.
  QStringList m_saved;
};

TEST_F(DrawVCMenuTest, EachCommandIsEnabledByItsRule) {
  // 0 rectangle, 1 ellipse, 2 line, 3 polygon, 4 group, 5 bitmap, 6 bent
  // line.
  addRect(QRectF(10, 10, 40, 30));
  addEllipse(QRectF(60, 10, 30, 30));
  addLine(QRectF(100, 10, 40, 20));
  addPolygon(QRectF(10, 60, 50, 40));
  addGroup(QRectF(70, 60, 60, 30));
  addBitmap(QRectF(140, 60, 16, 12));
  addBentLine(QRectF(10, 120, 40, 30));
  // The paste rows below depend on this list: a clipboard holding this listed type expects Paste
  // enabled, and one holding the unlisted "text/x-unknown" expects it disabled.
  ClipboardTypesScope types({QStringLiteral("twdraw.elements")});

  // One expectation: the selector, positions into the seven elements added above to select,
  // whether the drawing is locked, the tag for the menu item, the expected enabled state, and an
  // optional step run after selecting and before locking.
  struct Row {
    const char* selector;
    std::vector<size_t> selection;
    bool locked;
    int tag;
    bool enabled;
    std::function<void(DrawVCMenuTest&)> prepare = nullptr;
  };
  // Builds a prepare step that puts a one-byte payload under the given MIME type on the system
  // clipboard; QClipboard takes ownership of the QMimeData handed to setMimeData.
  auto pasteboardHolds = [](const char* type) {
    return [type](DrawVCMenuTest&) {
      auto* data = new QMimeData;
      data->setData(QString::fromLatin1(type), QByteArray("x"));
      QApplication::clipboard()->setMimeData(data);
    };
  };
  // Locking disables most editing commands, but Copy, Select All, Zoom In/Out and Toggle Page
  // Breaks stay enabled; e.g. "group:" on {0, 1} is enabled unlocked and disabled locked, while
  // "copy:" on {2} stays enabled locked.
  const Row rows[] = {
      {"copy:", {}, false, 0, false},
      {"copy:", {2}, true, 0, true},
      {"cut:", {}, false, 0, false},
      {"cut:", {0}, false, 0, true},
      {"cut:", {0}, true, 0, false},
      {"delete:", {0}, false, 0, true},
      {"delete:", {0}, true, 0, false},
      {"duplicate:", {0}, false, 0, true},
      {"duplicate:", {}, false, 0, false},
      {"paste:", {}, false, 0, true, pasteboardHolds("twdraw.elements")},
      {"paste:", {}, true, 0, false, pasteboardHolds("twdraw.elements")},
      {"paste:", {}, false, 0, false, pasteboardHolds("text/x-unknown")},
      {"selectAll:", {}, true, 0, true},
      {"selectNone:", {}, false, 0, true},
      {"selectByType:", {}, false, 0, true},
      {"selectElement:", {}, false, 0, true},
      {"selectElement:", {}, false, 1, false},
      {"selectElement:", {0}, false, 1, true},
      {"bringForward:", {0}, false, 0, true},
      {"bringFront:", {0}, true, 0, false},
      {"sendBackward:", {}, false, 0, false},
      {"sendBack:", {0}, false, 0, true},
      {"orderToSelection:", {0}, false, 0, false},
      {"orderToSelection:", {0, 1}, false, 0, true},
      {"group:", {0, 1}, false, 0, true},
      {"group:", {0, 1}, true, 0, false},
      {"groupMulti:", {0}, false, 0, false},
      {"groupMulti:", {0, 2}, false, 0, true},
      {"ungroup:", {0, 1}, false, 0, false},
      {"ungroup:", {0, 4}, false, 0, true},
      {"ungroup:", {4}, true, 0, false},
      {"align:", {0}, false, 0, false},
      {"align:", {0, 1}, false, 0, true},
      {"align:", {0, 1}, true, 0, false},
      {"flip:", {0, 1}, false, 0, false},
      {"flip:", {0, 3}, false, 0, true},
      {"flip:", {6}, false, 0, true},
      {"flip:", {3}, true, 0, false},
      {"rotate:", {2}, false, 0, false},
      {"rotate:", {2, 0}, false, 0, true},
      {"rotateFixed:", {2}, false, 90, false},
      {"rotateFixed:", {5}, false, 90, true},
      {"rotateFixed:", {5}, true, 90, false},
      {"reset:", {2}, false, 0, false},
      {"reset:", {4}, false, 0, true},
      {"scale:", {5}, false, 0, true},
      {"scale:", {3}, false, 0, true},
      {"scale:", {0}, false, 0, false},
      {"scale:", {5, 3}, false, 0, false},
      {"scale:", {5}, true, 0, false},
      {"reshape:", {3}, false, 0, true},
      {"reshape:", {6}, false, 0, true},
      {"reshape:", {0}, false, 0, false},
      {"reshape:", {3, 6}, false, 0, false},
      {"reshape:", {3}, true, 0, false},
      {"resumePolygon:", {3}, false, 0, true},
      {"resumePolygon:", {6}, false, 0, false},
      {"resumePolygon:", {3}, true, 0, false},
      {"zoomIn:", {}, true, 0, true},
      {"zoomOut:", {}, true, 0, true},
      {"zoomByPercent:", {}, false, 2, true},
      {"zoomByPercent:", {}, true, 2, false},
      {"togglePageBreaks:", {}, true, 0, true},
      {"showSelection:", {}, false, 0, false},
      {"showSelection:", {1}, true, 0, true},
      {"undoEdit:", {}, false, 0, false},
      {"redoEdit:", {}, false, 0, false},
  };
  // Each row clears the selection and sets its own state from scratch, so a row's result does not
  // depend on the rows before it.
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.selector << " locked " << row.locked << " tag " << row.tag);
    canvas->unselectAll(false);
    for (size_t position : row.selection) canvas->addToSelection(drawing.elements().at(position).get());
    if (row.prepare) row.prepare(*this);
    // The lock is set only after the selection and prepare step, and it is lifted again at the end
    // of each row so the next row selects on an unlocked drawing.
    drawing.setLocked(row.locked);
    auto item = TaggedItem(row.tag);
    const QString selector = QString::fromLatin1(row.selector);
    // Checked first so that a disabled result cannot come from the controller simply lacking the
    // selector.
    EXPECT_TRUE(vc.respondsToSelector(selector));
    EXPECT_EQ(vc.validateMenuItem(selector, item.get()), row.enabled);
    drawing.setLocked(false);
  }
}

TEST_F(DrawVCMenuTest, ItemsShowTheirStateAndTitle) {
  // Position 0 in the drawing, which select({0}) below refers to; the pointer itself is not used.
  DRElementPolygon* polygon = addPolygon(QRectF(10, 60, 50, 40));
  (void)polygon;
  auto item = TaggedItem(0);

  // Reshape mode checks its item, and keeps it enabled for leaving.
  select({0});
  EXPECT_TRUE(vc.validateMenuItem(QStringLiteral("reshape:"), item.get()));
  EXPECT_FALSE(item->isChecked());
  perform("reshape:");
  // Performing the command enters reshape mode with an element set, which the later checks rely
  // on.
  ASSERT_NE(canvas->reshapeElement(), nullptr);
  canvas->unselectAll(false);
  EXPECT_TRUE(vc.validateMenuItem(QStringLiteral("reshape:"), item.get()));
  EXPECT_TRUE(item->isChecked());
  // With the selection emptied, Resume Polygon is expected disabled even though reshape mode is
  // still on.
  EXPECT_FALSE(vc.validateMenuItem(QStringLiteral("resumePolygon:"), item.get()));
  canvas->normalize(true);

  // Page breaks: always enabled, checked while shown.
  for (const bool shown : {false, true}) {
    drawing.setShowPageBreaks(shown);
    EXPECT_TRUE(vc.validateMenuItem(QStringLiteral("togglePageBreaks:"), item.get()));
    EXPECT_EQ(item->isChecked(), shown);
  }
  // The loop left page breaks shown, so one toggle hides them.
  perform("togglePageBreaks:");
  EXPECT_FALSE(drawing.showPageBreaks());

  // Zoom steps end at the table's ends.
  struct Zoom {
    double zoom;
    bool in;
    bool out;
  };
  // 16 and the larger 20 both disable Zoom In but keep Zoom Out; 0.1 disables Zoom Out; 1 leaves
  // both enabled.
  for (const Zoom row : {Zoom{16, false, true}, Zoom{0.1, true, false}, Zoom{20, false, true}, Zoom{1, true, true}}) {
    canvas->setZoomValue(row.zoom);
    EXPECT_EQ(vc.validateMenuItem(QStringLiteral("zoomIn:"), item.get()), row.in) << row.zoom;
    EXPECT_EQ(vc.validateMenuItem(QStringLiteral("zoomOut:"), item.get()), row.out) << row.zoom;
  }

  // Undo and Redo carry the entry's name.
  auto undoItem = TaggedItem(0, QStringLiteral("undoEdit"));
  auto redoItem = TaggedItem(0, QStringLiteral("redoEdit"));
  select({0});
  // Creates the undo entry whose name, "Duplicate", the items' titles pick up below.
  perform("duplicate:");
  EXPECT_TRUE(vc.validateMenuItem(QStringLiteral("undoEdit:"), undoItem.get()));
  EXPECT_EQ(undoItem->text(), QStringLiteral("Undo Duplicate"));
  EXPECT_FALSE(vc.validateMenuItem(QStringLiteral("redoEdit:"), redoItem.get()));
  // With nothing to redo the item is disabled and keeps the bare title.
  EXPECT_EQ(redoItem->text(), QStringLiteral("Redo"));
  // Moves the Duplicate entry to the redo side, which enables Redo and renames it.
  vc.undoEdit(nullptr);
  EXPECT_TRUE(vc.validateMenuItem(QStringLiteral("redoEdit:"), redoItem.get()));
  EXPECT_EQ(redoItem->text(), QStringLiteral("Redo Duplicate"));

  // Nothing this controller does not carry; no canvas, nothing enabled.
  EXPECT_FALSE(vc.respondsToSelector(QStringLiteral("saveDocument:")));
  EXPECT_FALSE(vc.respondsToSelector(QStringLiteral("print:")));
  // A controller with a drawing but no canvas disables even Toggle Page Breaks, which the
  // canvas-backed controller enables in every state above.
  DRDrawVC alone;
  alone.setDrawing(&drawing);
  EXPECT_FALSE(alone.validateMenuItem(QStringLiteral("togglePageBreaks:"), item.get()));
}

TEST_F(DrawVCMenuTest, PanesAreThoseEverySelectedKindHas) {
  // 0 rectangle, 1 ellipse, 2 line, 3 text, 4 group, 5 polygon, 6 bent line,
  // 7 bitmap, 8 second rectangle.
  addRect(QRectF(10, 10, 40, 30));
  addEllipse(QRectF(60, 10, 30, 30));
  addLine(QRectF(100, 10, 40, 20));
  add(Shape<DRElementText>(QRectF(10, 60, 80, 20)));
  addGroup(QRectF(100, 60, 60, 30));
  addPolygon(QRectF(10, 100, 50, 40));
  addBentLine(QRectF(70, 100, 40, 30));
  addBitmap(QRectF(120, 100, 16, 12));
  addRect(QRectF(150, 10, 40, 30));

  struct Row {
    std::vector<size_t> selection;
    QStringList panes;  // after "Property"
  };
  // Notes appears only for a single element, lines drop Rotation ({0, 1, 2} has none), and the
  // order of the selection does not change the result: {2, 0, 1} matches {0, 1, 2}.
  const Row rows[] = {
      {{0, 1}, {"Position", "Fill", "Line", "Rotation", "Reflection", "Shadow"}},
      {{0, 1, 2}, {"Position", "Line", "Reflection", "Shadow"}},
      {{2, 0, 1}, {"Position", "Line", "Reflection", "Shadow"}},
      {{3}, {"Position", "Notes", "Text", "Rotation", "Reflection", "Shadow"}},
      {{4}, {"Position", "Notes", "Rotation"}},
      {{4, 0}, {"Position", "Rotation"}},
      {{5}, {"Position", "Notes", "Fill", "Line", "Polygon", "PolygonText", "Rotation", "Reflection", "Shadow"}},
      {{6}, {"Position", "Notes", "Line", "CurvedLine", "Arrow", "Rotation", "Reflection", "Shadow"}},
      {{7}, {"Position", "Notes", "Bitmap", "Rotation", "Reflection", "Shadow"}},
      {{0, 8}, {"Position", "Fill", "Line", "Rotation", "Reflection", "Shadow"}},
      {{6, 2}, {"Position", "Line", "Arrow", "Reflection", "Shadow"}},
      // Several of a kind after the first element's kind.
      {{5, 0, 8, 6}, {"Position", "Line", "Rotation", "Reflection", "Shadow"}},
      {{1, 0, 8, 2, 4}, {"Position"}},
      {{2, 8, 0, 6}, {"Position", "Line", "Reflection", "Shadow"}},
      {{}, {}},
  };
  // Counts reload notifications posted through the harness so each row can expect exactly one per
  // selection change, the empty selection included.
  NotificationRecorder reloads({g_reloadPropertiesNotification}, &harness);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.panes.join(QLatin1Char(' ')).toStdString());
    reloads.clear();
    canvas->unselectAll(false);
    for (size_t position : row.selection) canvas->addToSelection(drawing.elements().at(position).get());
    // The expectations below rely on the panes being recomputed and one reload posted after this
    // call.
    canvas->selectionDidChange();
    QStringList expected;
    for (const QString& pane : row.panes) expected << QStringLiteral("Property") + pane;
    EXPECT_EQ(vc.propertyNibs(), expected);
    // The number of levels is expected to equal the pane count, e.g. 9 for the polygon alone.
    EXPECT_EQ(vc.numberOfLevels(), expected.size());
    EXPECT_EQ(reloads.count(g_reloadPropertiesNotification), 1);
  }

  // Each pane's controller class.
  QStringList nibs, controllers;
  // For the bent line the count is 8, matching its row; its CurvedLine pane is paired with
  // DRPropPolygonVC rather than a controller of its own name.
  ASSERT_EQ(vc.getElement(drawing.elements()[6].get(), false, &nibs, &controllers), 8);
  EXPECT_EQ(controllers, (QStringList{"DRPropPositionVC", "DRPropNotesVC", "DRPropLineVC", "DRPropPolygonVC",
                                      "DRPropArrowVC", "DRPropRotationVC", "DRPropReflectionVC", "DRPropShadowVC"}));
  // Null is accepted for the nib list; with the second argument true the text element yields 5
  // controllers, one fewer than its six panes in the table, with the text controller second.
  ASSERT_EQ(vc.getElement(drawing.elements()[3].get(), true, nullptr, &controllers), 5);
  EXPECT_EQ(controllers.at(1), QStringLiteral("DRPropTextVC"));

  // A locked drawing shows none.
  drawing.setLocked(true);
  select({0});
  EXPECT_TRUE(vc.propertyNibs().isEmpty());
  // A locked drawing gives no panes from getElement either, with null accepted for the controller
  // list.
  EXPECT_EQ(vc.getElement(drawing.elements()[0].get(), false, &nibs, nullptr), 0);
}

TEST_F(DrawVCMenuTest, SettingsChangesOfItsWindowReachTheSelection) {
  DRElementRectangle* chosen = addRect(QRectF(10, 10, 40, 30));
  DRElementRectangle* other = addRect(QRectF(60, 10, 40, 30));
  // Only the first rectangle is selected, so a change that reaches the selection must leave the
  // second one at zero.
  select({0});
  // As a poster does: an entry for the turn, then the change.
  const auto rotateTo = [this](QObject* window, int64_t degrees) {
    // A fresh entry of the turn kind is opened before each post, as the settings change carries it
    // under the entry key.
    const DRValueEntry entry = vc.openValueEntry(CSUndoManager::kFreshUndoID, kUndoActionTurn, kUndoRotate);
    ASSERT_TRUE(entry);
    // The window is the notification's sender; the value is in measure units, so 15 degrees is
    // sent as 15 * kMeasurePerPoint and compared in those units.
    NotificationCenter::defaultCenter().post(
        g_settingsChangeNotification, window,
        {{g_settingsChangeEntryKey, QVariant::fromValue(entry)},
         {g_settingsChangeGetterKey, QStringLiteral("rotation")},
         {g_settingsChangeValueKey, QVariant::fromValue(qlonglong(degrees * kMeasurePerPoint))},
         {g_settingsChangeValueTypeKey, int(kSettingsValueInteger)}});
  };
  QObject otherWindow;
  // A window other than the canvas's own is ignored, so the rotation stays 0.
  rotateTo(&otherWindow, 15);
  EXPECT_EQ(chosen->rotation(), 0);
  rotateTo(&harness, 15);
  EXPECT_EQ(chosen->rotation(), 15 * kMeasurePerPoint);
  EXPECT_EQ(other->rotation(), 0);

  // Out of its window, the canvas stops the route; back in, it resumes.
  scroll->takeWidget();
  // The canvas is taken out of the scroll area and left without a parent, so it no longer belongs
  // to the harness window.
  canvas->setParent(nullptr);
  rotateTo(&harness, 30);
  EXPECT_EQ(chosen->rotation(), 15 * kMeasurePerPoint);
  // Putting the canvas back into the scroll area puts it in the harness window again, and the next
  // post reaches the selection.
  scroll->setWidget(canvas);
  rotateTo(&harness, 30);
  EXPECT_EQ(chosen->rotation(), 30 * kMeasurePerPoint);
}

}  // namespace
