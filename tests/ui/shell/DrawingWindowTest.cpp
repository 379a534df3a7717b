// The drawing window: its tabs, status texts, save choice, menu validation
// and close behaviour, in a real window on a new drawing.

#include <QAction>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>

#include "RecordingPaintTab.h"
#include "ShellTestSupport.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementRectangle.h"
#include "model/DRPainting.h"
#include "model/ElementTestSupport.h"
#include "model/FakeModelServices.h"
#include "platform/HeapReuse.h"
#include "platform/NotificationCenter.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/FakeClipboardServices.h"
#include "ui/FakeEditorDialogs.h"
#include "ui/FakeEditorPrefs.h"
#include "ui/ScriptedAlerts.h"
#include "ui/ScriptedDialogs.h"
#include "ui/editor/DRDrawVC.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/EditorSetup.h"
#include "ui/shell/CSBundleKeys.h"
#include "ui/shell/DROpenFiles.h"
#include "ui/shell/DRPrintAccessories.h"
#include "ui/shell/DRWindowController.h"

namespace {

// Builds a menu item the way the action router reads one: the selector and tag go in as
// properties, not only as text. The action has no parent, so the caller owns it, and each use here
// wraps it in a unique_ptr.
QAction* Item(const QString& selector, int tag = 0) {
  auto* item = new QAction(selector);
  item->setProperty(DRActionRouter::kSelectorProperty, selector);
  item->setProperty(DRDrawVC::kTagProperty, tag);
  return item;
}

}  // namespace

// Public throughout: rows of the tables act on the fixture.
class DrawingWindowTest : public ShellTest {
 public:
  // Order matters: the editor resources and the paint-tab factory are set before the controller is
  // built, so every painting tab it opens is a RecordingPaintTab that tab() can cast to. The three
  // save types are set before any row asks savesInPlace.
  void SetUp() override {
    ShellTest::SetUp();
    SetupEditorResources();
    DRWindowController::setPaintTabFactory([](DRWindowController*) { return std::make_unique<RecordingPaintTab>(); });
    CSDocumentWC::setSaveTypes({QStringLiteral("twd"), QStringLiteral("png"), QStringLiteral("heic")});
    controller = new DRWindowController(std::make_unique<DRDrawing>());
    // The window is sized, shown and spun so that layout has run before tests read widths such as
    // the scroll area's.
    controller->window()->resize(700, 500);
    controller->window()->show();
    Spin();
  }
  // The paint-tab factory is static state, so it is cleared here; otherwise a later test would
  // build tabs with this fixture's lambda.
  void TearDown() override {
    ShellTest::TearDown();
    DRWindowController::setPaintTabFactory(nullptr);
  }

  // A fresh window on a new drawing in place of the current one.
  void reopen() {
    // The window is read before windowWillClose, which clears the drawing's host. The close and
    // spin then let the old controller go with its window, which the freed-memory test checks, so
    // the pointer is replaced rather than deleted. Unlike SetUp, the new window keeps its default
    // size.
    QMainWindow* window = controller->window();
    controller->windowWillClose();
    window->close();
    Spin();
    controller = new DRWindowController(std::make_unique<DRDrawing>());
    controller->window()->show();
    Spin();
  }
  // Always goes through the current controller, so after reopen it answers the new drawing.
  DRDrawing* drawing() const { return controller->drawing(); }
  // Appends straight to the element list with no undo entry; the undo test instead adds through
  // the controller. A null name leaves the element unnamed, so its tab gets a numbered label.
  DRElementBitmap* addBitmap(const QString& guid, const QString& name = QString()) {
    auto bitmap = std::make_unique<DRElementBitmap>(std::make_shared<DRPainting>(QSizeF(20, 20)));
    bitmap->setGuid(guid);
    if (!name.isNull()) bitmap->setName(name);
    bitmap->setFrame(ConvertViewRect(QRectF(10, 10, 20, 20)));
    // The raw pointer is valid only while the drawing's list holds the element.
    DRElementBitmap* raw = bitmap.get();
    drawing()->mutableElements().push_back(std::move(bitmap));
    return raw;
  }
  // Opens tabs for the bitmaps, the first selected.
  void openTabs(const std::vector<DRElementBitmap*>& bitmaps) {
    // The selection's order decides the selected tab: openTabs({b, a}) leaves gb selected. The
    // vector is converted because setSelection takes the base element type.
    controller->drawView()->setSelection(std::vector<DRElement*>(bitmaps.begin(), bitmaps.end()));
    controller->editPaintings();
  }
  void select(std::vector<DRElement*> elements) { controller->drawView()->setSelection(std::move(elements)); }
  QString selectedTab() const { return controller->windowTabs()->selectedTab(); }
  RecordingPaintTab* tab(const QString& guid) const {
    // A record outlives its tab: after closeTab its control is null. So tab() answers nullptr both
    // when there is no record and when the tab is closed.
    const auto* record = controller->bitmapDictForGuid(guid);
    return record ? static_cast<RecordingPaintTab*>(record->control.get()) : nullptr;
  }
  QStringList stripNames() const {
    QStringList names;
    // Walks the strip in its own order. The drawing tab's identifier is kDrawingTab, listed as is,
    // so its label is "Drawing"; every other identifier is a guid whose record must exist.
    for (int64_t i = 0; i < controller->windowTabs()->tabCount(); ++i) {
      const QString id = controller->windowTabs()->identifierOfTab(i);
      names << (id == DRWindowController::kDrawingTab ? id : controller->bitmapDictForGuid(id)->name);
    }
    return names;
  }

  // Fixture members are built before SetUp and destroyed after TearDown, so these fakes span the
  // whole time the test uses the controller.
  FakeModelServices services;
  FakeEditorPrefs prefs;
  FakeClipboardServices clipboard;
  SettingsScope settings;
  // Not owned by the fixture: a controller goes with its window when that window closes, so reopen
  // and the memory test replace it rather than delete it.
  DRWindowController* controller = nullptr;
};

// The controller is both the drawing's document host and its window, checked through each base
// pointer.
TEST_F(DrawingWindowTest, TheWindowHoldsTheCanvasInItsScrollAreaAndStartsOnTheDrawingTab) {
  EXPECT_EQ(controller->scrollView()->widget(), controller->drawView());
  EXPECT_EQ(controller->currentContent(), controller->drawVC());
  EXPECT_EQ(selectedTab(), DRWindowController::kDrawingTab);
  EXPECT_EQ(drawing()->documentHost(), static_cast<DRDocumentHost*>(controller));
  EXPECT_EQ(drawing()->windowController(), static_cast<CSDocumentWindow*>(controller));
}

// Collects Qt's warnings while it lives.
class QtWarnings {
 public:
  // Keeps the previous handler and restores it on destruction. The lines live in one
  // function-static list shared by every instance, so it is cleared at construction, and two
  // instances alive at once would share it.
  QtWarnings() : m_previous(qInstallMessageHandler(&QtWarnings::handle)) { Lines().clear(); }
  ~QtWarnings() { qInstallMessageHandler(m_previous); }
  QStringList lines() const { return Lines(); }

 private:
  static QStringList& Lines() {
    static QStringList lines;
    return lines;
  }
  // Messages are recorded and not passed on to the previous handler. Debug and info messages are
  // dropped; everything above them counts.
  static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // The offscreen platform's notes on what it cannot do are not the program's.
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (type != QtDebugMsg && type != QtInfoMsg) Lines() << message;
  }
  QtMessageHandler m_previous;
};

TEST_F(DrawingWindowTest, ANewDrawingIsUntitledAndShowsItsEditedMark) {
  QtWarnings warnings;
  // reopen runs inside the capture, so warnings from building and showing a window count too.
  reopen();
  QMainWindow* window = controller->window();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*]"));
  // The tab strip labels a window by this title.
  EXPECT_EQ(controller->miniaturizedTitle(), QStringLiteral("Untitled"));
  // setDocumentEdited drives Qt's window-modified flag, which the "[*]" placeholder in the title
  // shows.
  controller->setDocumentEdited(true);
  EXPECT_TRUE(window->isWindowModified());
  controller->setDocumentEdited(false);

  // The alert is held for the test to answer, so performClose returns with one question pending.
  // The question names the drawing by its untitled name.
  ScriptedAlerts alerts;
  drawing()->setDirty(true);
  controller->performClose();
  ASSERT_EQ(alerts.pendingCount(), 1);
  EXPECT_EQ(alerts.asked()[0].message, QStringLiteral("Save changes to Untitled?"));
  ASSERT_TRUE(alerts.answer(g_cancel));
  drawing()->setDirty(false);

  // Elements that come from no file make an untitled drawing too.
  QWidget* imported = NewDrawingForElements(DRElementList(), nullptr, QString(), QString());
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->windowTitle(), QStringLiteral("Untitled[*]"));
  // The spin lets the new window's deferred work run, so any warning it causes is caught before
  // the check.
  Spin();
  EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(DrawingWindowTest, TheInfoPanelGivesItsWidthBackToTheCanvas) {
  QScrollArea* scroll = controller->scrollView();
  // full is the room the canvas and the panel share. For example, with a parent 600 wide and a
  // panel 200 wide, the canvas is 400 while the panel is open and 600 while it is closed.
  const int full = scroll->parentWidget()->width();
  const int panel = controller->infoContainer()->width();
  ASSERT_GT(panel, 0);
  std::unique_ptr<QAction> item(Item(QStringLiteral("toggleInfo:")));
  struct Step {
    bool animated;
    bool open;
  };
  // Each step toggles, so the panel goes closed, open, closed, open. The first two steps call
  // toggleInfo directly; the last two go through the router with a menu item, marked as animated.
  const Step steps[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  EXPECT_TRUE(controller->isInfoPanelOpen());
  EXPECT_EQ(scroll->width(), full - panel);
  for (const Step& step : steps) {
    // Only the animated flag is traced; the expected state follows from the step's place.
    SCOPED_TRACE(step.animated);
    if (step.animated) {
      controller->actionRouter().sendAction(QStringLiteral("toggleInfo:"), item.get());
    } else {
      controller->toggleInfo();
    }
    // The spin runs pending events before the width is read.
    Spin();
    EXPECT_EQ(controller->isInfoPanelOpen(), step.open);
    EXPECT_EQ(scroll->width(), step.open ? full - panel : full);
  }
}

TEST_F(DrawingWindowTest, TabsAreTitledAndNumberedAndKeepTheirPlaceWhenReopened) {
  DRElementBitmap* a = addBitmap(QStringLiteral("ga"));
  DRElementBitmap* b = addBitmap(QStringLiteral("gb"), QStringLiteral("Sky"));
  DRElementBitmap* c = addBitmap(QStringLiteral("gc"));
  openTabs({a, b, c});
  // Labels number a painting by its place in the drawing's elements, not among the unnamed ones:
  // gc is third, so it is "Painting 3" though only two are unnamed.
  EXPECT_EQ(stripNames(), (QStringList{"Drawing", "Painting 1", "Sky", "Painting 3"}));
  // The first bitmap of the selection gets the selected tab, and the scroll area then holds its
  // view instead of the canvas.
  EXPECT_EQ(selectedTab(), QStringLiteral("ga"));
  EXPECT_EQ(controller->scrollView()->widget(), tab(QStringLiteral("ga"))->view());

  // Closing a tab that is not selected keeps the selection; closing the
  // selected one goes back to the drawing.
  controller->closeTab(QStringLiteral("gb"));
  EXPECT_EQ(selectedTab(), QStringLiteral("ga"));
  EXPECT_EQ(controller->tabGuids(), (QStringList{"ga", "gc"}));
  controller->closeTab(QStringLiteral("ga"));
  EXPECT_EQ(selectedTab(), DRWindowController::kDrawingTab);
  EXPECT_EQ(controller->currentContent(), controller->drawVC());
  EXPECT_EQ(controller->scrollView()->widget(), controller->drawView());
  // Closing also takes the guid out of the drawing's bitmapGuids.
  EXPECT_FALSE(drawing()->bitmapGuids().contains(QStringLiteral("ga")));

  // Reopened, a painting takes its old place.
  openTabs({b, a});
  // The tabs reopen in the order b, a, yet the strip is back in element order. gb, first in the
  // selection, is the selected tab.
  EXPECT_EQ(stripNames(), (QStringList{"Drawing", "Painting 1", "Sky", "Painting 3"}));
  EXPECT_EQ(selectedTab(), QStringLiteral("gb"));
  // An unknown tab changes nothing.
  controller->closeTab(QStringLiteral("nowhere"));
  // With an unknown guid, neither call may move the strip or currentTabGuid off gb.
  controller->selectTab(QStringLiteral("nowhere"));
  EXPECT_EQ(selectedTab(), QStringLiteral("gb"));
  EXPECT_EQ(controller->currentTabGuid(), QStringLiteral("gb"));
}

TEST_F(DrawingWindowTest, ClosingADirtyTabWritesItsPaintingBack) {
  DRElementBitmap* a = addBitmap(QStringLiteral("ga"));
  openTabs({a});
  // The tab is marked dirty so the close has something to write back. The QPointer turns null once
  // the view widget is deleted.
  tab(QStringLiteral("ga"))->dirty = true;
  QPointer<QWidget> view = tab(QStringLiteral("ga"))->view();
  drawing()->setPaintingDirty(true);
  // destroyedWriteBacks is a static of RecordingPaintTab. Setting it to -1 means a 1 afterwards
  // comes from this tab's destruction, not from a value left by an earlier test.
  RecordingPaintTab::destroyedWriteBacks = -1;
  controller->closeTab(QStringLiteral("ga"));
  // The controller wrote once and then went with its tab.
  EXPECT_EQ(RecordingPaintTab::destroyedWriteBacks, 1);
  EXPECT_EQ(controller->bitmapDictForGuid(QStringLiteral("ga"))->control, nullptr);
  EXPECT_TRUE(view.isNull());
  // The write-back also clears the painting-dirty flag set above.
  EXPECT_FALSE(drawing()->isPaintingDirty());
}

TEST_F(DrawingWindowTest, NextTabWalksThePaintingsAndReturnsToTheDrawing) {
  openTabs({addBitmap(QStringLiteral("g1")), addBitmap(QStringLiteral("g2")), addBitmap(QStringLiteral("g3"))});
  // Both the controller and the strip are put on the drawing, so the walk starts there: three
  // paintings, then the drawing, then round to g1. currentTabGuid is empty on the drawing tab.
  controller->selectTab(DRWindowController::kDrawingTab);
  controller->windowTabs()->selectTab(DRWindowController::kDrawingTab);
  const QStringList expected{"g1", "g2", "g3", "Drawing", "g1"};
  for (const QString& next : expected) {
    // A null sender: nextTab: needs no menu item.
    controller->actionRouter().sendAction(QStringLiteral("nextTab:"), nullptr);
    EXPECT_EQ(selectedTab(), next);
    EXPECT_EQ(controller->currentTabGuid(), next == "Drawing" ? QString() : next);
  }
}

TEST_F(DrawingWindowTest, UndoingABitmapsCreationClosesItsTab) {
  DRDrawVC* vc = controller->drawVC();
  DRElementBitmap* a = addBitmap(QStringLiteral("ga"));
  // Added as the commands add elements: through the controller, which
  // notes it in the entry just opened.
  DRElementList made = drawing()->takeElements({0});
  const DRListEntry entry = vc->openListEntry(CSUndoManager::kFreshUndoID, kUndoActionAddRemove, kUndoAddObject);
  ASSERT_TRUE(entry);
  ASSERT_TRUE(vc->addElements(entry, std::move(made)));
  openTabs({a});
  ASSERT_EQ(controller->tabGuids(), QStringList{"ga"});
  // With the drawing tab selected, undo runs on the canvas. Afterwards the tab list is empty and
  // the record's control is null, as after closeTab.
  controller->selectTab(DRWindowController::kDrawingTab);
  vc->undoEdit(nullptr);
  EXPECT_TRUE(drawing()->elements().empty());
  EXPECT_TRUE(controller->tabGuids().isEmpty());
  EXPECT_EQ(controller->bitmapDictForGuid(QStringLiteral("ga"))->control, nullptr);
}

TEST_F(DrawingWindowTest, CommandsReachThePaintingController) {
  openTabs({addBitmap(QStringLiteral("ga"))});
  // Tags ride on the items: the tab logs "swapColors: 3" for the swapSelectionColors: selector and
  // "invert: 0" for invert:.
  std::unique_ptr<QAction> swap(Item(QStringLiteral("swapSelectionColors:"), 3));
  std::unique_ptr<QAction> invert(Item(QStringLiteral("invert:"), 0));
  EXPECT_TRUE(controller->actionRouter().sendAction(QStringLiteral("swapSelectionColors:"), swap.get()));
  EXPECT_TRUE(controller->actionRouter().sendAction(QStringLiteral("invert:"), invert.get()));
  EXPECT_EQ(tab(QStringLiteral("ga"))->received, (QStringList{"swapColors: 3", "invert: 0"}));
  // Once the tab reports itself disabled, validation answers false for its command.
  tab(QStringLiteral("ga"))->enabled = false;
  EXPECT_FALSE(controller->actionRouter().validateMenuItem(swap.get()));
  // The drawing tab has no painting commands.
  controller->selectTab(DRWindowController::kDrawingTab);
  // On the drawing tab sendAction answers false, since nothing there takes invert:.
  EXPECT_FALSE(controller->actionRouter().sendAction(QStringLiteral("invert:"), invert.get()));
}

TEST_F(DrawingWindowTest, StatusTexts) {
  // Measures are in model units, kMeasurePerPoint to a point, so 10 * pt is ten points.
  const MeasureUnit pt = kMeasurePerPoint;
  struct Row {
    const char* name;
    QString text;
    QString expected;
  };
  // Expected texts go through FormatMeasure with the current unit, so the rows hold whatever unit
  // the settings give. The diagonal of a 30 by 40 point run is hypot = 50 points before rounding.
  const QString ten = FormatMeasure(10 * pt, false, false, kCurrentDistanceUnit);
  const QString twenty = FormatMeasure(20 * pt, false, false, kCurrentDistanceUnit);
  const QString diagonal = FormatMeasure(RoundMeasure(MeasureFromDouble(std::hypot(30.0 * pt, 40.0 * pt)), 127), false,
                                         false, kCurrentDistanceUnit);
  // A -1 argument leaves its field out, as with the second argument of positionStatusText. A line
  // gives only w when horizontal, only h when vertical, and all three with Δ when slanted. Runs
  // lose their sign: the upward run reads "h: " twenty. Delta texts keep the sign: -2 points reads
  // "y: -2".
  const Row rows[] = {
      {"size", DRWindowController::sizeStatusText(10 * pt, 20 * pt), "w: " + ten + "\th: " + twenty},
      {"size without width", DRWindowController::sizeStatusText(-1, 20 * pt), "h: " + twenty},
      {"position", DRWindowController::positionStatusText(10 * pt, -1, 20 * pt, 10 * pt),
       "l: " + ten + "\tw: " + twenty + "\th: " + ten},
      {"horizontal line", DRWindowController::lineStatusText({0, 5 * pt}, {10 * pt, 5 * pt}), "w: " + ten},
      {"vertical line", DRWindowController::lineStatusText({5 * pt, 20 * pt}, {5 * pt, 0}), "h: " + twenty},
      {"diagonal line", DRWindowController::lineStatusText({0, 0}, {30 * pt, -40 * pt}),
       "w: " + FormatMeasure(30 * pt, false, false, kCurrentDistanceUnit) +
           "\th: " + FormatMeasure(40 * pt, false, false, kCurrentDistanceUnit) + QStringLiteral("\tΔ: ") + diagonal},
      {"a point", DRWindowController::lineStatusText({pt, pt}, {pt, pt}), QString()},
      {"delta", DRWindowController::deltaStatusText(pt, -2 * pt), "x:1\ty: -2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.text, row.expected);
  }
  // isNull, not only empty: the row's comparison with QString() would also pass for an empty
  // string.
  EXPECT_TRUE(DRWindowController::lineStatusText({pt, pt}, {pt, pt}).isNull());
  // setLineStatusFrom formats the same text and puts it in the status view.
  controller->setLineStatusFrom({0, 0}, {10 * pt, 0});
  EXPECT_EQ(controller->statusView()->statusString(), "w: " + ten);

  // Sizes and places follow the user's unit; a move offset stays in points.
  SetDistanceUnitProvider([] { return kDistanceUnitCentimetres; });
  // In centimetres, 72 points is an inch, 2.54; 36 points is 1.27; 324 points is 4.5 inches,
  // 11.43. The delta still reads 72, in points.
  EXPECT_EQ(DRWindowController::sizeStatusText(72 * pt, 36 * pt), QStringLiteral("w: 2.54\th: 1.27"));
  EXPECT_EQ(DRWindowController::positionStatusText(72 * pt, -1, -1, 324 * pt), QStringLiteral("l: 2.54\th: 11.43"));
  EXPECT_EQ(DRWindowController::deltaStatusText(72 * pt, 0), QStringLiteral("x:72\ty: 0"));
  // Reset so later tests get the default unit.
  SetDistanceUnitProvider(nullptr);
}

TEST_F(DrawingWindowTest, SaveInPlaceOnlyForASaveTypeThatNeedsNoChoice) {
  struct Row {
    QString path;
    bool inPlace;
  };
  // A null path, meaning never saved, an unknown extension and no extension all need a choice. The
  // extension matches regardless of case, as a.PNG shows.
  const Row rows[] = {
      {QString(), false},
      {QStringLiteral("/tmp/a.twd"), true},
      {QStringLiteral("/tmp/a.PNG"), true},
      {QStringLiteral("/tmp/a.doc"), false},
      {QStringLiteral("/tmp/a"), false},
      {QStringLiteral("/tmp/a.heic"), false},  // its compression was never chosen
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path.toStdString());
    // Each row changes only the path of the same drawing; savesInPlace reads it afresh.
    drawing()->setFilePath(row.path);
    EXPECT_EQ(controller->savesInPlace(), row.inPlace);
  }
}

TEST_F(DrawingWindowTest, MenuValidation) {
  struct Row {
    const char* selector;
    std::function<void(DrawingWindowTest&)> setUp;
    bool enabled;
  };
  // Printing needs some element. Saving needs a dirty, unlocked drawing. Revert also needs a file
  // path. editPaintings needs a selected bitmap, not merely one present. closeTab needs an open
  // painting tab, nextTab a tab to move to. distribute needs two selected elements, an unlocked
  // drawing and the drawing tab.
  const Row rows[] = {
      {"printDrawing:", [](DrawingWindowTest&) {}, false},
      {"printDrawing:", [](DrawingWindowTest& t) { t.addBitmap("g1"); }, true},
      {"saveDocumentAs:", [](DrawingWindowTest&) {}, false},
      {"saveDocument:", [](DrawingWindowTest&) {}, false},
      {"saveDocument:", [](DrawingWindowTest& t) { t.drawing()->setDirty(true); }, true},
      {"saveDocument:",
       [](DrawingWindowTest& t) {
         t.drawing()->setDirty(true);
         t.drawing()->setLocked(true);
       },
       false},
      {"revertDocument:", [](DrawingWindowTest& t) { t.drawing()->setDirty(true); }, false},
      {"revertDocument:",
       [](DrawingWindowTest& t) {
         t.drawing()->setDirty(true);
         t.drawing()->setFilePath("/tmp/x.twd");
       },
       true},
      {"editPaintings:", [](DrawingWindowTest& t) { t.addBitmap("g1"); }, false},
      {"editPaintings:", [](DrawingWindowTest& t) { t.controller->drawView()->setSelection({t.addBitmap("g1")}); },
       true},
      {"closeTab:", [](DrawingWindowTest&) {}, false},
      {"closeTab:", [](DrawingWindowTest& t) { t.openTabs({t.addBitmap("g1")}); }, true},
      {"nextTab:", [](DrawingWindowTest&) {}, false},
      {"nextTab:",
       [](DrawingWindowTest& t) {
         t.openTabs({t.addBitmap("g1")});
         t.controller->selectTab("Drawing");
       },
       true},
      {"distribute:", [](DrawingWindowTest& t) { t.select({t.addBitmap("g1")}); }, false},
      {"distribute:",
       [](DrawingWindowTest& t) {
         t.select({t.addBitmap("g1"), t.addBitmap("g2")});
       },
       true},
      {"distribute:",
       [](DrawingWindowTest& t) {
         t.select({t.addBitmap("g1"), t.addBitmap("g2")});
         t.drawing()->setLocked(true);
       },
       false},
      {"distribute:",
       [](DrawingWindowTest& t) {
         t.openTabs({t.addBitmap("g1"), t.addBitmap("g2")});
       },
       false},  // a painting tab is selected
      {"createQuicklook:", [](DrawingWindowTest&) {}, true},
      {"saveDocumentCopy:", [](DrawingWindowTest&) {}, true},
      {"toggleSelect:", [](DrawingWindowTest&) {}, true},
      // Asked of the drawing's controller: nothing to select.
      {"selectAll:", [](DrawingWindowTest&) {}, false},
      {"selectAll:", [](DrawingWindowTest& t) { t.addBitmap("g1"); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.selector);
    // Each row gets a new drawing, or bitmaps, locks and dirty flags from the row before would
    // carry over. The setup runs after reopen, so t.drawing() is the new drawing.
    reopen();
    row.setUp(*this);
    // The tag is left at its default of 0.
    std::unique_ptr<QAction> item(Item(QString::fromLatin1(row.selector)));
    EXPECT_EQ(controller->actionRouter().validateMenuItem(item.get()), row.enabled);
  }
}

TEST_F(DrawingWindowTest, TheDistributeSheetsGapsReachTheSelection) {
  // The fake answers the distribute sheet from offsetChosen and records the sheet's name in
  // sheets.
  FakeEditorDialogs dialogs;
  DRElementBitmap* a = addBitmap("g1");
  DRElementBitmap* b = addBitmap("g2");
  b->setFrame(ConvertViewRect(QRectF(100, 50, 20, 20)));
  struct Row {
    bool chosen;
    double expectedLeft;  // b's left, in points
  };
  // The chain starts at the last selected element (a, at 10 to 30).
  const Row rows[] = {{false, 100}, {true, 31}};
  for (const Row& row : rows) {
    // The selection is set anew in each row, b first and a last, so both rows start the chain from
    // the same element.
    select({b, a});
    dialogs.offsetChosen = row.chosen;
    controller->actionRouter().sendAction(QStringLiteral("distribute:"), nullptr);
    EXPECT_EQ(dialogs.sheets.takeLast(), QStringLiteral("distribute"));
    // frame().x is in model units, hence the scaling by kMeasurePerPoint.
    EXPECT_EQ(b->frame().x, MeasureUnit(row.expectedLeft * kMeasurePerPoint)) << row.chosen;
  }
}

TEST_F(DrawingWindowTest, MovingPixelsIntoTheDrawingEndsOnTheDrawingTab) {
  DRElementBitmap* a = addBitmap("g1");
  openTabs({a});
  RecordingPaintTab* painting = tab("g1");
  // moveToDrawingCore is given an 8 by 8 image and the point 40, 50.
  const CSImage image = CSImage::initWithSize(QSizeF(8, 8));
  struct Row {
    bool locked;
    int pastes;
    QString tab;
  };
  // A locked drawing refuses the entry: nothing moves.
  const Row rows[] = {{true, 0, "g1"}, {false, 1, "Drawing"}};
  // Counts add up over the rows, so the locked row runs first; otherwise its zeros would be hidden
  // behind an earlier move. After the unlocked row each count is 1: one paste on the canvas, one
  // deletion of the painting's selection and one write-back, and the window is on the drawing tab.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.locked);
    drawing()->setLocked(row.locked);
    controller->moveToDrawingCore(image, 40, 50);
    EXPECT_EQ(int(clipboard.imagePastes.size()), row.pastes);
    EXPECT_EQ(painting->selectionDeletes, row.pastes);
    EXPECT_EQ(painting->writeBacks, row.pastes);
    EXPECT_EQ(selectedTab(), row.tab);
  }
  // The paste went to the canvas, not the painting view, at the x given, and left an undo step on
  // the drawing's manager.
  EXPECT_EQ(clipboard.imagePastes.back().canvas, static_cast<DRCanvasHost*>(controller->drawView()));
  EXPECT_EQ(clipboard.imagePastes.back().x, 40);
  EXPECT_TRUE(controller->drawVC()->undoManager().isUndoAvailable());
}

TEST_F(DrawingWindowTest, QuicklookTogglesTheDrawingsPreviewAndItsCheckMark) {
  std::unique_ptr<QAction> item(Item(QStringLiteral("createQuicklook:")));
  // The state is read first and compared, so the test passes whatever state the drawing starts in.
  const bool before = drawing()->createPreview();
  controller->actionRouter().sendAction(QStringLiteral("createQuicklook:"), item.get());
  EXPECT_NE(drawing()->createPreview(), before);
  // The return value is ignored: validation is called here for its effect on the check mark.
  controller->actionRouter().validateMenuItem(item.get());
  EXPECT_EQ(item->isChecked(), drawing()->createPreview());
}

TEST_F(DrawingWindowTest, ALockedDrawingAsksOnlyWhenDirty) {
  // A locked, clean drawing closes without asking; once dirty, even a locked drawing is held open
  // with the save alert up.
  drawing()->setLocked(true);
  EXPECT_TRUE(controller->windowShouldClose(nullptr));
  EXPECT_FALSE(controller->isShowingSaveAlert());
  drawing()->setDirty(true);
  EXPECT_FALSE(controller->windowShouldClose(nullptr));
  EXPECT_TRUE(controller->isShowingSaveAlert());
}

TEST_F(DrawingWindowTest, ClosingPostsTheWindowsLastNotification) {
  // The observer is tied to this window, so only its posts count. Two calls to windowWillClose
  // post once, and after them the drawing has no host.
  int posts = 0;
  QObject* window = controller->window();
  NotificationCenter::defaultCenter().addObserver(this, g_windowWillCloseNotification, window,
                                                  [&](const CSNotification&) { ++posts; });
  controller->windowWillClose();
  controller->windowWillClose();
  NotificationCenter::defaultCenter().removeObserver(this);
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(drawing()->documentHost(), nullptr);
}

namespace {

// Notes how many times the heap had given freed memory back when it went.
class NotingRectangle : public DRElementRectangle {
 public:
  // Holds a pointer to the caller's counter, which must outlive the element, since the destructor
  // writes to it.
  explicit NotingRectangle(uint64_t* noted) : m_noted(noted) {}
  // Records the give-back count at the moment the drawing frees this element.
  ~NotingRectangle() override { *m_noted = FreedMemoryGiveBacks(); }

 private:
  uint64_t* m_noted;
};

}  // namespace

// Closing a drawing's window hands what the drawing, its undo steps and the
// window freed back to the system, once they are all gone.
TEST_F(DrawingWindowTest, ClosingADrawingGivesItsFreedMemoryBack) {
  // UINT64_MAX means the rectangle was never destroyed; it is checked only after the close and
  // spin.
  uint64_t atFree = UINT64_MAX;
  drawing()->mutableElements().push_back(std::make_unique<NotingRectangle>(&atFree));
  // Three checks follow: the element went, its count at death is at least this one, and the count
  // rose after it. So a give-back came after the element was freed, not only before.
  const uint64_t before = FreedMemoryGiveBacks();
  QPointer<DRWindowController> closing = controller;
  QMainWindow* window = controller->window();
  controller->windowWillClose();
  window->close();
  Spin();
  // The QPointer turns null when the controller is deleted, which shows that closing the window
  // destroyed it.
  ASSERT_TRUE(closing.isNull());
  ASSERT_NE(atFree, UINT64_MAX);
  EXPECT_GE(atFree, before);
  EXPECT_GT(FreedMemoryGiveBacks(), atFree);
  // As in reopen, a new controller takes the destroyed one's place, so the fixture ends with a
  // live controller like every other test.
  controller = new DRWindowController(std::make_unique<DRDrawing>());
  controller->window()->show();
  Spin();
}

// A drawing read into a new window takes the frame it was saved with,
// unless that frame would hide part of an open window's title bar (a copy
// of an open drawing stands exactly on it): then the new one is placed as a
// new window is, off the open one's place.
TEST_F(DrawingWindowTest, AReadDrawingKeepsItsSavedFrameUnlessAnOpenWindowStandsThere) {
  // Geometry is read back after the spin, because the window manager may adjust what was set.
  MakeKeyAndOrderFront(controller->window());
  controller->window()->setGeometry(QRect(40, 50, 400, 300));
  Spin();
  const QRect open = controller->window()->geometry();
  // The window manager's, as the new window will have it.
  const int titleBar = WindowTitleBar(controller->window()).height();
  ASSERT_GT(titleBar, 0);
  struct Row {
    const char* name;
    QRect saved;
    bool kept;
  };
  // A frame one title bar lower clears the open window's title bar and is kept, even moved 12 px
  // aside. Half a bar lower, exactly on it, or off by a few pixels is placed anew. (titleBar + 1)
  // / 2 rounds up: a 25 px bar gives 13.
  const Row rows[] = {
      {"away from the open window", QRect(300, 250, 400, 300), true},
      {"its frame just below the title bar", open.translated(12, titleBar), true},
      {"half a title bar lower", open.translated(12, (titleBar + 1) / 2), false},
      {"exactly on it", open, false},
      {"1 px left and a row lower", open.translated(-1, 1), false},
      {"1 px right and 4 up of it, another size", QRect(open.topLeft() + QPoint(1, -4), QSize(300, 200)), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row builds a controller, sets the saved frame, reads where it was placed, then closes
    // it, so the next row sees only the one open window.
    auto* reopened = new DRWindowController(std::make_unique<DRDrawing>());
    reopened->setContentFrame(row.saved);
    const QRect placed = reopened->window()->geometry();
    if (row.kept) {
      EXPECT_EQ(placed, row.saved);
    } else {
      // A frame placed anew is only asked to move more than 8 px in x or y from the open window's
      // corner, not to land at a set place.
      const QPoint apart = placed.topLeft() - open.topLeft();
      EXPECT_GT(std::max(std::abs(apart.x()), std::abs(apart.y())), 8) << placed.x() << ", " << placed.y();
    }
    QMainWindow* window = reopened->window();
    reopened->windowWillClose();
    window->close();
    Spin();
  }
}

// Two drawings saved with their windows one cascade step and a title bar
// apart, at (1, 44) and (25, 92), come back there when the upper one opens
// first, as the reopen list opens them, back to front. The other way round
// the upper one's frame would hide the lower one's title bar, so that window
// goes where a new one would, as does a saved frame 1 px left of and 20 px
// above an open window.
TEST_F(DrawingWindowTest, ASavedFrameOverAnOpenWindowsTitleBarIsPlacedAnew) {
  // The two frames are 24 px apart in x and 48 px in y.
  const QRect first(1, 44, 700, 500), second(25, 92, 700, 500);
  // placed is read before the window is shown; showing and spinning then make it an open window
  // for the next restore.
  auto restore = [](const QRect& saved) {
    auto* restored = new DRWindowController(std::make_unique<DRDrawing>());
    restored->setContentFrame(saved);
    const QRect placed = restored->window()->geometry();
    MakeKeyAndOrderFront(restored->window());
    Spin();
    return std::pair{restored, placed};
  };
  auto close = [](DRWindowController* window) {
    QMainWindow* frame = window->window();
    window->windowWillClose();
    frame->close();
    Spin();
  };
  // Right of both, title bar and all.
  controller->window()->setGeometry(QRect(760, 300, 400, 300));
  {
    auto [opened, openedAt] = restore(first);
    auto [next, nextAt] = restore(second);
    EXPECT_EQ(openedAt, first);
    EXPECT_EQ(nextAt, second);
    close(next);
    close(opened);
  }
  {
    // Reversed, the lower one opens first and keeps its frame, while the upper one would cover its
    // title bar and is placed anew. Windows close in reverse order of opening.
    auto [lower, lowerAt] = restore(second);
    auto [upper, upperAt] = restore(first);
    EXPECT_EQ(lowerAt, second);
    EXPECT_NE(upperAt.topLeft(), first.topLeft());
    close(upper);
    close(lower);
  }
  // Last case: an open window at 25, 92 and a saved frame at 24, 72, 1 px left of it and 20 px
  // above.
  auto [open, openAt] = restore(second);
  ASSERT_EQ(openAt, second);
  // The title bar the restored window's place is checked against is at
  // least as tall as the 20 px the frame would lie above the open one.
  auto* probe = new DRWindowController(std::make_unique<DRDrawing>());
  // probe is never shown; it is built only to read margins. The larger top margin must exceed 20
  // for the covering frame to overlap a real title bar.
  ASSERT_GT(std::max(WindowFrameMargins(probe->window()).top(), WindowFrameMargins(open->window()).top()), 20);
  close(probe);
  auto [covering, coveringAt] = restore(QRect(24, 72, 700, 500));
  EXPECT_NE(coveringAt.topLeft(), QPoint(24, 72));
  close(covering);
  close(open);
}

// The PDF's title and page count, by pdfinfo; empty without it.
std::pair<QString, QString> PdfInfo(const QString& path) {
  // Without pdfinfo on the path both strings are null, which the print test reads as skipping its
  // metadata checks. Output lines look like "Title: Plan"; mid(6) drops the six characters of the
  // field name and colon before trimming.
  if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) return {};
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {path});
  // On a timeout after 30 seconds the result is also empty.
  if (!info.waitForFinished(30000)) return {};
  std::pair<QString, QString> result;
  for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n')) {
    if (line.startsWith(QLatin1String("Title:"))) result.first = line.mid(6).trimmed();
    if (line.startsWith(QLatin1String("Pages:"))) result.second = line.mid(6).trimmed();
  }
  return result;
}

TEST_F(DrawingWindowTest, PrintsToPdfThroughThePanelWithItsOptionsPage) {
  auto rect = std::make_unique<DRElementRectangle>();
  rect->setFrame(ConvertViewRect(QRectF(60, 60, 180, 120)));
  rect->setOriginalSize(CSPoint{rect->frame().width, rect->frame().height});
  drawing()->mutableElements().push_back(std::move(rect));
  // The title set here shows up in the PDF's title after the bundle name.
  controller->setTitle(QStringLiteral("Plan"));
  const QString pdf = QDir::homePath() + QStringLiteral("/files/plan.pdf");
  ScriptedDialogs dialogs;
  QDialog* panel = nullptr;
  // The handler only keeps the dialog. It is still alive after printWithInfo returns, since the
  // test then clicks in it and accepts it.
  dialogs.push([&](QDialog* dialog) { panel = dialog; });
  QPrinter printer(QPrinter::ScreenResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  controller->printWithInfo(printer, true);
  ASSERT_NE(qobject_cast<QPrintDialog*>(panel), nullptr);
  // The options page is found by its object name inside the print panel. Its scale button turns on
  // both scale-to-fit and centring on the page.
  auto* options = dynamic_cast<DRPrintOptionVC*>(panel->findChild<QWidget*>(QStringLiteral("PrintOptionsView")));
  ASSERT_NE(options, nullptr);
  options->scaleButton()->click();
  EXPECT_TRUE(drawing()->scaleToFit());
  EXPECT_TRUE(drawing()->centerOnPage());
  // Accepting the panel writes the file. The title and page checks run only when pdfinfo answered.
  panel->done(QDialog::Accepted);
  ASSERT_TRUE(QFile::exists(pdf));
  const auto [title, pages] = PdfInfo(pdf);
  if (!title.isNull()) {
    EXPECT_EQ(title, QString::fromUtf8(kBundleName) + QStringLiteral(" — Plan"));
    EXPECT_EQ(pages, QStringLiteral("1"));
  }
}

// Not a check: keeps a drawing window with two painting tabs and the info
// panel up for a few seconds, for a look at it on a real display.
TEST_F(DrawingWindowTest, DISABLED_Showcase) {
  auto rect = std::make_unique<DRElementRectangle>();
  rect->setFrame(ConvertViewRect(QRectF(60, 60, 180, 120)));
  rect->setOriginalSize(CSPoint{rect->frame().width, rect->frame().height});
  rect->setFillKolor(0x64FF8040);
  drawing()->mutableElements().push_back(std::move(rect));
  DRElementBitmap* sky = addBitmap(QStringLiteral("g-sky"), QStringLiteral("Sky"));
  DRElementBitmap* sea = addBitmap(QStringLiteral("g-sea"));
  openTabs({sky, sea});
  controller->selectTab(DRWindowController::kDrawingTab);
  controller->windowTabs()->selectTab(DRWindowController::kDrawingTab);
  // The status shows the rectangle's 180 by 120 points.
  controller->setSizeStatusWidth(180 * kMeasurePerPoint, 120 * kMeasurePerPoint);
  controller->window()->setWindowTitle(QStringLiteral("Untitled"));
  controller->window()->resize(1000, 700);
  controller->window()->raise();
  // The drawing tab plus the two painting tabs.
  EXPECT_EQ(controller->windowTabs()->tabCount(), 3);
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 8000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}
