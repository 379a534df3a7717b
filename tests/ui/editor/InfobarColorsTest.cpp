// The info bar's clicks, menus and colour changes: undo steps in the
// drawing tab, settings in a painting, quick, favourite and recent colours,
// paging and showing or hiding the favourites.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QMenu>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "model/DRDrawing.h"
#include "model/DRElementLine.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementText.h"
#include "model/DRGradient.h"
#include "model/DRSettings.h"
#include "model/DRSettingsChange.h"
#include "model/ElementTestSupport.h"
#include "model/FakeCanvasHost.h"
#include "model/FakeModelServices.h"
#include "testkit/ImageCompare.h"
#include "testkit/QStringPrinter.h"
#include "ui/EventDriver.h"
#include "ui/FakeEditorAppServices.h"
#include "ui/FakeEditorContent.h"
#include "ui/FakeEditorPrefs.h"
#include "ui/FakeEditorWindowHost.h"
#include "ui/FakeFavoriteColorManager.h"
#include "ui/HarnessWindow.h"
#include "ui/NotificationRecorder.h"
#include "ui/editor/DRContentVC.h"
#include "ui/editor/DRInfobarView.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/EditorSetup.h"

namespace {

constexpr Kolor kRed = 0x640000FFu;
constexpr Kolor kGreen = 0x6400FF00u;
constexpr Kolor kBlue = 0x64FF0000u;
constexpr Kolor kYellow = 0x6400FFFFu;
constexpr Kolor kPurple = 0x64800080u;

// Every element's record, in order: the state an undo step must bring back.
QString Snapshot(const DRDrawing& drawing) {
  QString text;
  for (const auto& element : drawing.elements()) text += RecordOf(*element);
  return text;
}

// A content controller whose undo record is the drawing's Snapshot; undo
// reads the elements back and selects them all.
class SnapshotVC : public DRContentVC {
 public:
  // Each step's data block holds one pointer to a heap QString. setUndoAction fills it, undoOrRedo
  // swaps its contents with the live drawing, and freeUndoAction deletes it. The buffer size of
  // one pointer is what lets that block carry the pointer.
  SnapshotVC(DRDrawing* drawing, FakeCanvasHost* canvas, DRContentKind kind = DRContentKind::kDrawing)
      : m_canvas(canvas), m_kind(kind) {
    setDrawing(drawing);
    undoManager().setBufferSize(sizeof(QString*));
  }
  // Clears the undo stack in this class's own destructor body, so that any entry freed there
  // reaches this class's freeUndoAction and its QString is deleted.
  ~SnapshotVC() override { undoManager().clearUndo(); }

  DRContentKind contentKind() const override { return m_kind; }
  DREditorContentView* contentView() const override { return &view; }

  // Called when a step is opened, so the stored text is the drawing before its change. The fill
  // test checks this when an undo brings back the snapshot taken before the colours were chosen.
  // `entries` counts opened steps, the measure most tests compare.
  bool setUndoAction(int, int, void* data, uint64_t) override {
    *static_cast<QString**>(data) = new QString(Snapshot(*drawing()));
    ++entries;
    return true;
  }
  // Swaps the two states: the stored text is read back, and the state it replaced is kept in its
  // place. The same entry then serves the opposite direction; after an undo it holds the
  // after-state, which a redo restores.
  bool undoOrRedo(int*, int, void* data, bool) override {
    QString*& stored = *static_cast<QString**>(data);
    const QString live = Snapshot(*drawing());
    restore(*stored);
    *stored = live;
    return true;
  }
  // Nulling the pointer makes a second free of the same block delete nothing, since deleting a
  // null pointer does nothing.
  void freeUndoAction(int, int, void* data, bool) override {
    QString*& stored = *static_cast<QString**>(data);
    delete stored;
    stored = nullptr;
  }
  // Resetting the current undo ID first means the next change after an undo or redo opens a new
  // step instead of merging. The fill test's "an undo" row counts on that single new entry.
  void undo() {
    resetCurrentUndoID();
    undoManager().undo();
  }
  void redo() {
    resetCurrentUndoID();
    undoManager().redo();
  }

  // `mutable` because contentView() is const yet hands out a non-const pointer to this view.
  mutable FakeEditorContentView view;
  int entries = 0;

 private:
  // The elements read back are new objects, not the ones before the undo. This is why tests
  // compare Snapshot text after an undo rather than element pointers; every element read back is
  // selected on the fake canvas.
  void restore(const QString& text) {
    DRElementList elements;
    for (auto& element : ReadRecords(Records(text))) elements.push_back(std::move(element));
    drawing()->mutableElements() = std::move(elements);
    m_canvas->selected.clear();
    for (const auto& element : drawing()->elements()) m_canvas->selected.push_back(element.get());
  }

  // Not owned; the fixture's canvas outlives this controller because it is declared before it.
  FakeCanvasHost* m_canvas;
  DRContentKind m_kind;
};

// Records the menus it is asked to show and can play a choice in them.
class TestBar : public DRInfobarView {
 public:
  // Each menu passed to runMenu, in order. The override replaces the base class's showing of a
  // menu, so a test can inspect the menu or let onMenu trigger an item instead.
  std::vector<QMenu*> shown;
  std::function<void(QMenu*)> onMenu;
  // Every scroll position the favourites animation passes through. A test reads a non-empty list
  // as "the click animated"; onStep runs after the base class has taken each position, so it can
  // act in the middle of a scroll.
  std::vector<double> steps;
  std::function<void(double)> onStep;

  void setScrollPosition(double progress) override {
    steps.push_back(progress);
    DRInfobarView::setScrollPosition(progress);
    if (onStep) onStep(progress);
  }

 protected:
  void runMenu(QMenu* menu, const QPoint&) override {
    shown.push_back(menu);
    if (onMenu) onMenu(menu);
  }
};

// Answers the first item whose action and tag both match, or null. Items that carry no tag of
// their own are found with the default tag 0.
QAction* FindItem(QMenu* menu, DRInfobarView::MenuAction action, int tag = 0) {
  for (QAction* item : menu->actions()) {
    if (DRInfobarView::actionOf(item) == action && DRInfobarView::tagOf(item) == tag) return item;
  }
  return nullptr;
}

// Preferences that keep every favourite count they are given.
class RecordingPrefs : public FakeEditorPrefs {
 public:
  std::vector<int> counts;
  // Keeps every count in the order given, so the show/hide test can check that the strip changed
  // square by square, not only its end value.
  void setFavoriteColorCount(int count) override {
    counts.push_back(count);
    FakeEditorPrefs::setFavoriteColorCount(count);
  }
};

// Read by the drag probe installed in SetUp; the probe lambda captures nothing, so the flag has to
// be global. TearDown sets it back to false so no later test sees a drag.
bool g_dragging = false;

class InfobarColorsTest : public ::testing::Test {
 protected:
  // The settings are a shared singleton, so the values each test writes are saved here and
  // restored in TearDown.
  void SetUp() override {
    SetupEditorResources();
    m_savedLine = settings().lineInfo();
    m_savedText = settings().textInfo();
    m_savedFill = settings().fillKolor();
    m_savedSwap = settings().swapKolor();
    m_savedArrow = settings().arrow();
    // Known start values the rows rely on: line colour red at one point wide, fill green, swap
    // blue, no arrow. For example, the context menu rows assume red is the current line colour and
    // green the fill.
    settings().lineInfo().setKolorWithoutRegistering(kRed);
    settings().lineInfo().setWidth(kMeasurePerPoint);
    settings().setFillKolor(kGreen);
    settings().setSwapKolor(kBlue);
    settings().setArrow(std::nullopt);

    palette.resize(34, 400);
    host.canvasHost = &canvas;
    bar = new TestBar;
    bar->setWindowHost(&host);
    bar->setToolbarView(&palette);
    bar->setDrawing(&drawing);
    harness.place(bar, QRect(0, 0, 800, 30));
    // The points below were measured with a pop-up 76 points wide; the
    // bar grows by what the pop-up takes more, so the strips keep their size.
    shift = bar->zoomPopup()->width() - 76;
    bar->resize(800 + shift, 30);
    // Sized before awakeFromNib and read into `rects` after it, so the swatch rectangles are those
    // of the final width.
    bar->awakeFromNib();
    bar->swatchSizeAndRects(&rects);
    // Applies each settings-change notification posted for this window to the drawing's selected
    // elements. Without it a colour change would reach the settings but never the rectangle or
    // line under test.
    applyChanges = NotificationCenter::defaultCenter().addObserver(
        this, g_settingsChangeNotification, &harness,
        [this](const CSNotification& n) { drawing.change(n.userInfo, &canvas); });
    DRInfobarView::setLeftMouseDragProbe([] { return g_dragging; });
  }
  // The observer is removed before the fixture's drawing goes away. The animation time is reset
  // because some tests shorten it.
  void TearDown() override {
    NotificationCenter::defaultCenter().removeObserver(applyChanges);
    DRInfobarView::setLeftMouseDragProbe(nullptr);
    DRInfobarView::setFavoriteAnimationSeconds(DRInfobarView::kFavoriteAnimationSeconds);
    g_dragging = false;
    settings().setLineInfo(m_savedLine);
    settings().setTextInfo(m_savedText);
    settings().setFillKolor(m_savedFill);
    settings().setSwapKolor(m_savedSwap);
    settings().setArrow(m_savedArrow);
  }
  static DRSettings& settings() { return DRSettings::sharedInstance(); }

  // The drawing owns the element, and the raw pointer is also put on the fake canvas's selection.
  // Every element added this way is therefore selected, in the order added.
  template <typename Element>
  Element* add() {
    auto element = std::make_unique<Element>();
    Element* raw = element.get();
    drawing.mutableElements().push_back(std::move(element));
    canvas.selected.push_back(raw);
    return raw;
  }
  // Re-reads the swatch rectangles after the tab change, since a different kind of content may lay
  // the swatches out differently; the tests then click rects[4] and rects[7] in a painting.
  void showTab(DREditorContent* content) {
    host.content = content;
    NotificationCenter::defaultCenter().post(g_tabChangeNotification, &harness);
    bar->swatchSizeAndRects(&rects);
  }
  void click(const QPointF& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             Qt::MouseButton button = Qt::LeftButton) {
    EventDriver mouse(bar);
    mouse.setModifiers(modifiers);
    mouse.click(point, button);
  }
  // Control-clicks the point and answers the colour options menu's items
  // that are enabled.
  std::vector<DRInfobarView::MenuAction> contextItems(const QPointF& point, Qt::MouseButton button = Qt::LeftButton) {
    bar->shown.clear();
    click(point, button == Qt::LeftButton ? Qt::MetaModifier : Qt::NoModifier, button);
    std::vector<DRInfobarView::MenuAction> enabled;
    if (bar->shown.size() != 1 || bar->shown.front() != bar->colorOptionsMenu()) return enabled;
    for (QAction* item : bar->colorOptionsMenu()->actions()) {
      if (item->isEnabled() && DRInfobarView::actionOf(item) != DRInfobarView::kActionNone)
        enabled.push_back(DRInfobarView::actionOf(item));
    }
    return enabled;
  }

  // Squares at 800 points wide: quick colours from 285, favourites from
  // 353, recent colours from 561, every 18 points, 15 square, top at 7.
  // (Each moved right by what the zoom pop-up is wider than 76 points.)
  QPointF Quick(int i) const { return QPointF(292 + shift + 18 * i, 14); }
  QPointF Favorite(int j) const { return QPointF(360 + shift + 18 * j, 14); }
  QPointF Recent(int j) const { return QPointF(568 + shift + 18 * j, 14); }
  // Centres of 15-point squares 18 points apart. For example, Favorite(2) is at 360 + 36 = 396
  // plus shift, inside the third favourite square from 389 to 404. The arrows sit just before the
  // favourite and recent strips.
  QPointF LeftArrow() const { return QPointF(346 + shift, 14); }
  QPointF RightArrow() const { return QPointF(537 + shift, 14); }
  // Set in SetUp from the zoom pop-up's width; every point helper above adds it.
  int shift = 0;

  SettingsScope scope;  // the key table and element classes for reading records
  FakeModelServices services;
  RecordingPrefs prefs;
  FakeFavoriteColorManager favorites;
  FakeEditorAppServices panel;
  HarnessWindow harness{QSize(1000, 200)};
  QWidget palette;
  // Declared in this order because each member is built from pointers to those above it. Members
  // are destroyed in reverse order, so nothing outlives what it points to.
  DRDrawing drawing;
  FakeCanvasHost canvas{&drawing};
  SnapshotVC vc{&drawing, &canvas};
  FakeEditorWindowHost host{&harness, &vc};
  TestBar* bar = nullptr;
  // Indexed by swatch. In these tests 0 is the line colour, 1 the width menu, 2 the arrow menu, 3
  // the fill colour, and in a painting 4 the swap colour and 7 the save icon.
  std::array<QRectF, DRInfobarView::kSwatchCount> rects;
  NotificationCenter::Token applyChanges = 0;

 private:
  DRLineInfo m_savedLine;
  DRTextInfo m_savedText;
  Kolor m_savedFill = 0;
  Kolor m_savedSwap = 0;
  std::optional<DRArrow> m_savedArrow;
};

TEST_F(InfobarColorsTest, FillChangesFromThePanelMergeIntoOneStep) {
  DRElementRectangle* rectangle = add<DRElementRectangle>();
  // A red fill with a gradient, so the test can show that one panel choice clears the gradient and
  // that one undo brings both back.
  rectangle->setFillKolor(kRed);
  rectangle->setGradient(DRGradient());
  const QString before = Snapshot(drawing);

  click(rects[3].center());
  ASSERT_EQ(panel.opened.size(), 1u);
  EXPECT_EQ(panel.opened[0].swatch, 3);
  EXPECT_EQ(panel.opened[0].kolor, kRed);  // the selection's fill
  EXPECT_EQ(panel.delegate, static_cast<DRColorPanelDelegate*>(bar));
  // Three panel choices in a row merge into one undo step, as `entries` shows next.
  for (Kolor kolor : {kGreen, kBlue, kYellow}) panel.chooseKolor(kolor);

  EXPECT_EQ(vc.entries, 1);
  EXPECT_EQ(rectangle->fillKolor(), kYellow);
  EXPECT_FALSE(rectangle->gradient());
  EXPECT_EQ(settings().fillKolor(), kYellow);
  const QString after = Snapshot(drawing);
  vc.undo();
  EXPECT_EQ(Snapshot(drawing), before);  // colour and gradient back in one step
  vc.redo();
  EXPECT_EQ(Snapshot(drawing), after);

  // A new step whenever something came between two fill changes.
  struct Row {
    const char* between;
    std::function<void()> act;
    // A row that makes its own step between two fill changes counts 2: that step plus the new fill
    // step. Rows that only break the merge count 1.
    int newEntries;  // the step between and the fill change's own
  } rows[] = {
      {"nothing", [] {}, 0},
      {"a line colour", [this] { bar->setKolor(kPurple, 0); }, 2},
      {"a selection change",
       [this] { NotificationCenter::defaultCenter().post(g_selectionChangeNotification, &harness); }, 1},
      {"an undo", [this] { vc.undo(); }, 1},
      {"the settings", [] { NotificationCenter::defaultCenter().post(QStringLiteral("twdraw.infoBar")); }, 1},
  };
  // A first fill change on swatch 3 that the "nothing" row's change can merge into, giving it 0
  // new entries.
  bar->setKolor(kRed, 3);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.between);
    const int entries = vc.entries;
    row.act();
    bar->setKolor(kGreen, 3);
    EXPECT_EQ(vc.entries - entries, row.newEntries);
    // The swatch of the last merging change stays 3 whatever came between.
    EXPECT_EQ(bar->undoSwatchIndex(), 3);
  }
}

TEST_F(InfobarColorsTest, ALineColourAlsoSetsTheTextColourInTheSameStep) {
  DRElementText* text = add<DRElementText>();
  DRElementLine* line = add<DRElementLine>();
  DRLineInfo style = line->lineStyle();
  style.setKolorWithoutRegistering(kGreen);
  line->setLineInfo(style);
  const QString before = Snapshot(drawing);
  NotificationRecorder recorder({g_settingsChangeNotification});

  click(rects[0].center());
  ASSERT_EQ(panel.opened.size(), 1u);
  EXPECT_EQ(panel.opened[0].swatch, 0);
  EXPECT_EQ(panel.opened[0].kolor, kGreen);  // the selection's line colour
  panel.chooseKolor(kBlue);

  EXPECT_EQ(vc.entries, 1);
  EXPECT_EQ(text->textInfo().textKolor(), kBlue);
  EXPECT_EQ(line->lineStyle().kolor(), kBlue);
  EXPECT_EQ(settings().lineInfo().kolor(), kBlue);
  EXPECT_EQ(settings().textInfo().textKolor(), kBlue);
  // Two notifications for one choice: the text colour first, on swatch 11, then the line colour,
  // on swatch 0. One undo still restores both.
  ASSERT_EQ(recorder.posted().size(), 2u);
  EXPECT_EQ(recorder.posted()[0].userInfo.value(g_settingsChangeGetterKey).toString(), g_textKolorKeyPath);
  EXPECT_EQ(recorder.posted()[0].userInfo.value(g_settingsChangeSwatchKey).toInt(), 11);
  EXPECT_EQ(recorder.posted()[1].userInfo.value(g_settingsChangeGetterKey).toString(), g_lineKolorKeyPath);
  EXPECT_EQ(recorder.posted()[1].userInfo.value(g_settingsChangeSwatchKey).toInt(), 0);
  vc.undo();
  EXPECT_EQ(Snapshot(drawing), before);
}

TEST_F(InfobarColorsTest, APaintingTakesColoursIntoTheSettingsOnly) {
  // A painting controller of its own, so that `painting.entries` shows no undo step is ever
  // opened.
  SnapshotVC painting(&drawing, &canvas, DRContentKind::kPainting);
  showTab(&painting);
  DRElementRectangle* rectangle = add<DRElementRectangle>();
  rectangle->setFillKolor(kRed);
  struct Row {
    int swatch;
    Kolor line, text, fill, swap;  // the settings afterwards
  } rows[] = {
      {0, kPurple, kPurple, kPurple, kBlue},
      {3, kPurple, kPurple, kPurple, kBlue},
      {4, kRed, kGreen, kGreen, kPurple},
      {11, kRed, kPurple, kGreen, kBlue},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.swatch);
    // Reset before each row, since the rows would otherwise see the previous row's colours.
    settings().lineInfo().setKolorWithoutRegistering(kRed);
    settings().textInfo().setTextKolor(kGreen);
    settings().setFillKolor(kGreen);
    settings().setSwapKolor(kBlue);
    NotificationRecorder recorder({g_settingsChangeNotification, g_normalizeNotification});
    bar->setKolor(kPurple, row.swatch);
    EXPECT_EQ(settings().lineInfo().kolor(), row.line);
    EXPECT_EQ(settings().textInfo().textKolor(), row.text);
    EXPECT_EQ(settings().fillKolor(), row.fill);
    EXPECT_EQ(settings().swapKolor(), row.swap);
    // Exactly one notification, from this window, carrying only the swatch. The rectangle's fill
    // never changes.
    ASSERT_EQ(recorder.posted().size(), 1u);
    EXPECT_EQ(recorder.posted()[0].object, static_cast<QObject*>(&harness));
    EXPECT_EQ(recorder.posted()[0].userInfo, (QVariantMap{{QStringLiteral("swatch"), row.swatch}}));
  }
  EXPECT_EQ(painting.entries, 0);
  EXPECT_EQ(rectangle->fillKolor(), kRed);

  // A line width changes only the settings, with nothing posted.
  NotificationRecorder recorder({g_settingsChangeNotification});
  // The width argument is in half points: 6 gives 3 points.
  bar->setLineWidth(6);
  EXPECT_EQ(settings().lineInfo().width(), 3 * kMeasurePerPoint);
  EXPECT_TRUE(recorder.posted().empty());
  EXPECT_EQ(painting.entries, 0);

  // A specialised painting controller takes changes as the drawing tab does.
  SnapshotVC variant(&drawing, &canvas, DRContentKind::kPaintingVariant);
  showTab(&variant);
  bar->setKolor(kYellow, 3);
  EXPECT_EQ(rectangle->fillKolor(), kYellow);
  EXPECT_EQ(variant.entries, 1);
}

TEST_F(InfobarColorsTest, LineWidthsAndRefusals) {
  DRElementLine* line = add<DRElementLine>();
  NotificationRecorder recorder({g_settingsChangeNotification});
  // 5 half points make 2.5 points, set on both the selected line and the settings. It is posted on
  // swatch 1.
  bar->setLineWidth(5);
  EXPECT_EQ(line->lineStyle().width(), MeasureUnit(2.5 * kMeasurePerPoint));
  EXPECT_EQ(settings().lineInfo().width(), MeasureUnit(2.5 * kMeasurePerPoint));
  ASSERT_EQ(recorder.posted().size(), 1u);
  EXPECT_EQ(recorder.posted()[0].userInfo.value(g_settingsChangeSwatchKey).toInt(), 1);
  EXPECT_EQ(vc.entries, 1);

  // A locked drawing refuses the step: the settings change, the selection
  // does not.
  drawing.setLocked(true);
  recorder.clear();
  // With the drawing locked, 8 half points give the settings 4 points, but the line keeps 2.5,
  // nothing is posted and no step is opened.
  bar->setLineWidth(8);
  bar->setKolor(kYellow, 0);
  EXPECT_EQ(settings().lineInfo().width(), 4 * kMeasurePerPoint);
  EXPECT_EQ(settings().lineInfo().kolor(), kYellow);
  EXPECT_EQ(line->lineStyle().width(), MeasureUnit(2.5 * kMeasurePerPoint));
  EXPECT_TRUE(recorder.posted().empty());
  EXPECT_EQ(vc.entries, 1);
  drawing.setLocked(false);

  // Swatches the colour panel does not serve change nothing.
  const QString before = Snapshot(drawing);
  // Swatches 0, 3, 4 and 11 are the ones the panel serves; every other index, negative or past the
  // end, leaves everything as it was. The text colour is yellow too because the line colour set
  // above also set it.
  for (int swatch : {-1, 1, 2, 5, 6, 7, 9, 10, 12, 100}) {
    SCOPED_TRACE(swatch);
    bar->setKolor(kPurple, swatch);
    EXPECT_EQ(settings().lineInfo().kolor(), kYellow);
    EXPECT_EQ(settings().textInfo().textKolor(), kYellow);
    EXPECT_EQ(settings().fillKolor(), kGreen);
    EXPECT_EQ(settings().swapKolor(), kBlue);
  }
  EXPECT_TRUE(recorder.posted().empty());
  EXPECT_EQ(Snapshot(drawing), before);
  EXPECT_EQ(vc.entries, 1);
}

TEST_F(InfobarColorsTest, TheContextMenuOffersWhatDiffersFromTheCurrentColours) {
  using A = DRInfobarView::MenuAction;
  favorites.kolors = {kBlue, kRed};
  drawing.recentColors() = {kGreen, kPurple};
  // Nothing selected: the current line colour is red, the fill green.
  struct Row {
    const char* where;
    QPointF point;
    Qt::MouseButton button;
    int swatch;
    int64_t colorIndex;
    bool fill, line, add, remove;
  } rows[] = {
      {"line swatch", rects[0].center(), Qt::LeftButton, 0, -1, true, false, true, false},
      {"line swatch, right button", rects[0].center(), Qt::RightButton, 0, -1, true, false, true, false},
      {"fill swatch", rects[3].center(), Qt::LeftButton, 3, -1, false, true, true, false},
      {"favourite blue", Favorite(0), Qt::LeftButton, 5, 3, true, true, false, true},
      {"favourite red, the line colour", Favorite(1), Qt::RightButton, 5, 4, true, false, false, true},
      {"recent green, the fill colour", Recent(0), Qt::LeftButton, 6, 0, false, true, true, false},
      {"recent purple", Recent(1), Qt::LeftButton, 6, 1, true, true, true, false},
      {"quick white", Quick(1), Qt::LeftButton, 5, 1, true, true, false, false},
      {"an empty favourite square", Favorite(2), Qt::LeftButton, 5, -1, false, false, false, false},
      {"an empty recent square", Recent(2), Qt::LeftButton, 6, -1, false, false, false, false},
      {"outside the swatches", QPointF(240 + shift, 14), Qt::RightButton, 9, -1, false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.where);
    const std::vector<A> enabled = contextItems(row.point, row.button);
    ASSERT_EQ(bar->shown.size(), 1u);
    EXPECT_EQ(bar->contextSwatchIndex(), row.swatch);
    EXPECT_EQ(bar->contextColorIndex(), row.colorIndex);
    auto has = [&](A action) { return std::find(enabled.begin(), enabled.end(), action) != enabled.end(); };
    EXPECT_EQ(has(DRInfobarView::kActionSetFillColor), row.fill);
    EXPECT_EQ(has(DRInfobarView::kActionSetLineColor), row.line);
    EXPECT_EQ(has(DRInfobarView::kActionAddToFavorites), row.add);
    EXPECT_EQ(has(DRInfobarView::kActionDeleteFavorite), row.remove);
    EXPECT_FALSE(has(DRInfobarView::kActionSetSwapColor));  // only in a painting
    // "Show colour" is enabled on every row, including empty squares and outside the swatches.
    EXPECT_TRUE(has(DRInfobarView::kActionShowColor));
  }

  // A selection's colours count instead of the settings'.
  DRElementRectangle* rectangle = add<DRElementRectangle>();
  rectangle->setFillKolor(kPurple);
  EXPECT_EQ(contextItems(rects[0].center()),
            (std::vector<A>{DRInfobarView::kActionSetFillColor, DRInfobarView::kActionShowColor,
                            DRInfobarView::kActionAddToFavorites, DRInfobarView::kActionShowHideFavorites}));
  // Purple is now the selection's fill, so its recent square no longer offers "use as fill".
  const std::vector<A> onPurple = contextItems(Recent(1));
  EXPECT_EQ(std::count(onPurple.begin(), onPurple.end(), DRInfobarView::kActionSetFillColor), 0);
}

TEST_F(InfobarColorsTest, ContextMenuCommands) {
  favorites.kolors = {kBlue};
  drawing.recentColors() = {kYellow, kPurple};
  DRElementRectangle* rectangle = add<DRElementRectangle>();
  rectangle->setFillKolor(kRed);
  // Installs a menu handler that triggers the matching enabled item when the next menu opens. Each
  // command below is set up this way before its click.
  auto choose = [this](DRInfobarView::MenuAction action, int tag = 0) {
    bar->onMenu = [=](QMenu* menu) {
      QAction* item = FindItem(menu, action, tag);
      ASSERT_TRUE(item);
      ASSERT_TRUE(item->isEnabled());
      item->trigger();
    };
  };

  // Use as fill: the canvas is told to normalise first.
  NotificationRecorder recorder({g_normalizeNotification, g_settingsChangeNotification});
  choose(DRInfobarView::kActionSetFillColor);
  // Recent(0) is yellow, which becomes the selected rectangle's fill only after the normalise
  // notification has gone out first.
  click(Recent(0), Qt::MetaModifier);
  ASSERT_GE(recorder.names().size(), 2);
  EXPECT_EQ(recorder.names().front(), g_normalizeNotification);
  EXPECT_EQ(rectangle->fillKolor(), kYellow);

  // Favourites: added at the front, deleted from the favourite square.
  choose(DRInfobarView::kActionAddToFavorites);
  // A right click with no modifier opens the same menu; the added purple goes to the front of the
  // favourites.
  click(Recent(1), Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(favorites.kolors, (QList<Kolor>{kPurple, kBlue}));
  choose(DRInfobarView::kActionDeleteFavorite);
  // After the addition, Favorite(1) is the blue one, so blue is the favourite deleted.
  click(Favorite(1), Qt::MetaModifier);
  EXPECT_EQ(favorites.kolors, (QList<Kolor>{kPurple}));

  // Show in the panel: the line swatch's own, else the fill's.
  choose(DRInfobarView::kActionShowColor);
  click(rects[0].center(), Qt::MetaModifier);
  // The recent purple has no swatch of its own, so it is shown in the panel as the fill swatch, 3.
  click(Recent(1), Qt::MetaModifier);
  ASSERT_EQ(panel.opened.size(), 2u);
  EXPECT_EQ(panel.opened[0].swatch, 0);
  EXPECT_EQ(panel.opened[0].kolor, settings().lineInfo().kolor());
  EXPECT_EQ(panel.opened[1].swatch, 3);
  EXPECT_EQ(panel.opened[1].kolor, kPurple);

  // In a painting a colour can become the swap colour.
  FakeEditorContent painting(DRContentKind::kPainting);
  showTab(&painting);
  choose(DRInfobarView::kActionSetSwapColor);
  click(Recent(0), Qt::MetaModifier);
  EXPECT_EQ(settings().swapKolor(), kYellow);
  // Closing the menu tells the canvas every modifier is up.
  EXPECT_EQ(painting.view.flagsChangedCount, 1);
  EXPECT_EQ(painting.view.lastModifiers, Qt::NoModifier);
}

TEST_F(InfobarColorsTest, Clicks) {
  drawing.recentColors() = {kYellow};
  favorites.kolors = {kPurple};

  // Quick, favourite and recent colours: fill, or line with Option.
  struct Row {
    QPointF point;
    Qt::KeyboardModifiers modifiers;
    Kolor fill, line;
  } rows[] = {
      {Quick(0), Qt::NoModifier, g_blackKolor, kRed},
      {Quick(1), Qt::AltModifier, g_blackKolor, g_whiteKolor},
      {Quick(2), Qt::NoModifier, g_nilKolor, g_whiteKolor},
      {Favorite(0), Qt::AltModifier, g_nilKolor, kPurple},
      {Favorite(1), Qt::NoModifier, g_nilKolor, kPurple},  // empty: nothing
      {Recent(0), Qt::NoModifier, kYellow, kPurple},
      {Recent(1), Qt::AltModifier, kYellow, kPurple},  // empty: nothing
  };
  for (const Row& row : rows) {
    click(row.point, row.modifiers);
    EXPECT_EQ(settings().fillKolor(), row.fill) << row.point.x();
    EXPECT_EQ(settings().lineInfo().kolor(), row.line) << row.point.x();
  }

  // The colour panel opens on the current colour of the swatch: in a
  // painting tab the settings' line colour even with a selection.
  DRElementLine* line = add<DRElementLine>();
  DRLineInfo style = line->lineStyle();
  style.setKolorWithoutRegistering(kBlue);
  line->setLineInfo(style);
  click(rects[0].center());
  click(rects[3].center());  // a line has no fill: the settings'
  host.tabGuid = QStringLiteral("painting");
  FakeEditorContent painting(DRContentKind::kPainting);
  painting.view.isDirty = true;
  showTab(&painting);
  click(rects[0].center());
  click(rects[4].center());
  ASSERT_EQ(panel.opened.size(), 4u);
  // Traced: the line swatch opens on the selected line's blue, and the fill swatch on the
  // settings' yellow from the Recent(0) row. In the painting, the line swatch opens on the
  // settings' purple from the Favorite(0) row, and swatch 4 on the swap colour blue set in SetUp.
  const int swatches[] = {0, 3, 0, 4};
  const Kolor kolors[] = {kBlue, kYellow, kPurple, kBlue};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(panel.opened[i].swatch, swatches[i]);
    EXPECT_EQ(panel.opened[i].kolor, kolors[i]);
  }

  // The save icon writes the painting back; the width and arrow swatches
  // pop up their menus.
  click(rects[7].center());
  EXPECT_EQ(painting.updateBimapElementCount, 1);
  click(rects[1].center());
  // Only one menu so far: the swatch clicks above opened the panel, not a menu.
  ASSERT_EQ(bar->shown.size(), 1u);
  EXPECT_EQ(bar->shown.back(), bar->lineWidthMenu());
}

TEST_F(InfobarColorsTest, RecentColours) {
  struct Row {
    const char* what;
    QList<Kolor> before;
    QVariantMap info;
    bool dragging;
    QList<Kolor> after;
  } rows[] = {
      {"a new colour goes first", {kRed, kGreen}, {{"color", ValueWithKolor(kBlue)}}, false, {kBlue, kRed, kGreen}},
      {"a known colour moves to the front",
       {kRed, kGreen, kBlue},
       {{"color", ValueWithKolor(kBlue)}},
       false,
       {kBlue, kRed, kGreen}},
      {"black is ignored", {kRed}, {{"color", ValueWithKolor(g_blackKolor)}}, false, {kRed}},
      {"white is ignored", {kRed}, {{"color", ValueWithKolor(g_whiteKolor)}}, false, {kRed}},
      {"a drag replaces the newest", {kRed, kGreen}, {{"color", ValueWithKolor(kBlue)}}, true, {kBlue, kGreen}},
      {"a drag on no colours adds", {}, {{"color", ValueWithKolor(kBlue)}}, true, {kBlue}},
      {"a drag onto a known colour", {kRed, kGreen, kBlue}, {{"color", ValueWithKolor(kBlue)}}, true, {kBlue, kGreen}},
      {"no colour", {kRed}, {{"color", ValueWithKolor(g_nilKolor)}}, false, {kRed}},
      {"no colour entry", {kRed}, {}, false, {kRed}},
      {"a plain number", {kRed}, {{"color", QVariant::fromValue(kBlue)}}, false, {kRed}},
      {"a text", {kRed}, {{"color", QStringLiteral("blue")}}, false, {kRed}},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    drawing.recentColors() = row.before;
    g_dragging = row.dragging;
    // Alternates the two registration names from row to row, so both names go through the same
    // cases.
    const QString name = n++ % 2 ? QStringLiteral("twdraw.registerAltColor") : QStringLiteral("twdraw.registerColor");
    NotificationCenter::defaultCenter().post(name, &harness, row.info);
    EXPECT_EQ(drawing.recentColors(), row.after);
  }
  g_dragging = false;

  // Another window's registrations are not this drawing's.
  drawing.recentColors() = {kRed};
  QObject otherWindow;
  // Posted for another object than this window, so the bar does not take it.
  NotificationCenter::defaultCenter().post(QStringLiteral("twdraw.registerColor"), &otherWindow,
                                           {{"color", ValueWithKolor(kBlue)}});
  EXPECT_EQ(drawing.recentColors(), QList<Kolor>{kRed});

  // A list read from a file may be of any length; the bar keeps its own
  // bound once it adds to it.
  QList<Kolor> longList;
  // A list of 300 read as it stands. The hit test still finds recent colour 11 there, and the
  // first registration trims the list to kMaxRecentColors, blue first and the old first colour
  // second.
  for (int i = 0; i < 300; ++i) longList << MakeKolor(i % 256, i / 256, 7);
  drawing.recentColors() = longList;
  bar->swatchSizeAndRects(&rects);
  HarnessWindow::grabView(bar);
  int64_t colorIndex = 0;
  EXPECT_EQ(bar->swatchIndexForPoint(Recent(11), &colorIndex), 6);
  EXPECT_EQ(colorIndex, 11);
  NotificationCenter::defaultCenter().post(QStringLiteral("twdraw.registerColor"), &harness,
                                           {{"color", ValueWithKolor(kBlue)}});
  ASSERT_EQ(drawing.recentColors().size(), DRInfobarView::kMaxRecentColors);
  EXPECT_EQ(drawing.recentColors().front(), kBlue);
  EXPECT_EQ(drawing.recentColors()[1], longList[0]);
}

TEST_F(InfobarColorsTest, PagingThroughTheFavourites) {
  for (int i = 0; i < 25; ++i) favorites.kolors << MakeKolor(10 * i, 100, 200);
  DRInfobarView::setFavoriteAnimationSeconds(0.03);
  struct Step {
    QPointF point;
    uint64_t first;
    bool animates;
  } steps[] = {
      {LeftArrow(), 0, false},                                                        // nothing to the left yet
      {RightArrow(), 10, true}, {RightArrow(), 20, true}, {RightArrow(), 20, false},  // the last page shows the rest
      {LeftArrow(), 10, true},  {LeftArrow(), 0, true},
  };
  for (const Step& step : steps) {
    bar->steps.clear();
    click(step.point);
    EXPECT_EQ(bar->firstFavoriteIndex(), step.first) << step.point.x();
    EXPECT_EQ(!bar->steps.empty(), step.animates) << step.point.x();
    EXPECT_FALSE(bar->isAnimating());
  }

  // After a page to the right the squares show the next favourites and the
  // left arrow is drawn.
  click(RightArrow());
  ASSERT_EQ(bar->firstFavoriteIndex(), 10u);
  const QImage image = HarnessWindow::grabView(bar);
  // With favourites to the left, the left arrow is drawn in dark grey, allowing 24 either way.
  EXPECT_TRUE(ColorNear(image.pixel(LeftArrow().toPoint()), QColor(0x40, 0x40, 0x40), 24));
  click(Favorite(0));
  EXPECT_EQ(settings().fillKolor(), favorites.kolors[10]);

  // A page to the left from before a whole page stops at the first
  // favourite.
  prefs.favoriteCount = 15;
  click(LeftArrow());
  EXPECT_EQ(bar->firstFavoriteIndex(), 0u);

  // Clicks during a scroll are not taken; a tab change ends it.
  prefs.favoriteCount = -1;
  // On the first scroll step, a quick-colour click and a second right arrow are tried, then a tab
  // change ends the scroll. The fill stays green and the first favourite is the scroll's target,
  // 10.
  bar->onStep = [this](double) {
    if (bar->steps.size() != 1) return;
    click(Quick(0));
    click(RightArrow());
    NotificationCenter::defaultCenter().post(g_tabChangeNotification, &harness);
  };
  settings().setFillKolor(kGreen);
  bar->steps.clear();
  click(RightArrow());
  EXPECT_EQ(settings().fillKolor(), kGreen);
  EXPECT_EQ(bar->firstFavoriteIndex(), 10u);
  EXPECT_FALSE(bar->isAnimating());
  // Favourites changing elsewhere go back to the first page.
  favorites.addKolor(kYellow, true);
  // A favourite added elsewhere brings the strip back to the first page.
  EXPECT_EQ(bar->firstFavoriteIndex(), 0u);
}

TEST_F(InfobarColorsTest, ShowingAndHidingTheFavourites) {
  DRInfobarView::setFavoriteAnimationSeconds(0.03);
  struct Row {
    int preference;
    int final;
    const char* title;  // of the menu item before
  } rows[] = {
      {-1, 0, "Hide Favorites"},
      {0, -1, "Show Favorites"},
      {7, 0, "Hide Favorites"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.preference);
    prefs.favoriteCount = row.preference;
    prefs.counts.clear();
    bar->menuNeedsUpdate(bar->colorOptionsMenu());
    QAction* item = FindItem(bar->colorOptionsMenu(), DRInfobarView::kActionShowHideFavorites,
                             DRInfobarView::kShowHideFavoritesTag);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), QString::fromLatin1(row.title));
    item->trigger();
    EXPECT_FALSE(bar->isAnimating());
    EXPECT_EQ(prefs.favoriteCount, row.final);
    ASSERT_FALSE(prefs.counts.empty());
    // The strip grew or shrank square by square on the way.
    for (size_t i = row.final == 0 ? 1 : 2; i + 1 < prefs.counts.size(); ++i) {
      if (row.final == 0) {
        EXPECT_LE(prefs.counts[i], prefs.counts[i - 1]);
      } else {
        EXPECT_GE(prefs.counts[i], prefs.counts[i - 1]);
      }
    }
  }

  // Closing the window while the favourites hide ends the animation with
  // them hidden.
  prefs.favoriteCount = -1;
  bar->onStep = [this](double) {
    // The window closes on the first step of hiding; the count still ends at 0, hidden.
    if (bar->steps.size() == 1) NotificationCenter::defaultCenter().post(g_windowWillCloseNotification, &harness);
  };
  bar->steps.clear();
  bar->showHideFavorites();
  EXPECT_FALSE(bar->isAnimating());
  EXPECT_EQ(prefs.favoriteCount, 0);
}

TEST_F(InfobarColorsTest, TheArrowMenu) {
  QList<DRArrow>& recents = services.recentArrows();
  // Three recent arrows, which the menu lists after its fixed items.
  for (int type : {kArrowTypeBar, kArrowTypeBall, kArrowTypeClosed}) recents << *DRArrow::standardArrow(type);
  DRElementLine* line = add<DRElementLine>();

  // Rebuilt each time it opens: the recent arrows after the fixed items,
  // tagged from 1000 in the list's order, each with its picture.
  auto recentItems = [this] {
    std::vector<int> tags;
    for (QAction* item : bar->arrowMenu()->actions()) {
      if (DRInfobarView::actionOf(item) != DRInfobarView::kActionUseRecentArrow) continue;
      EXPECT_TRUE(item->text().isEmpty());
      EXPECT_FALSE(item->icon().isNull());
      tags.push_back(DRInfobarView::tagOf(item));
    }
    return tags;
  };
  click(rects[2].center());
  ASSERT_EQ(bar->shown.back(), bar->arrowMenu());
  EXPECT_EQ(recentItems(), (std::vector<int>{1000, 1001, 1002}));
  // The style items, tags 1 to 6, each carry a picture.
  for (int type = 1; type <= 6; ++type)
    EXPECT_FALSE(FindItem(bar->arrowMenu(), DRInfobarView::kActionSetArrowStyle, type)->icon().isNull());
  EXPECT_EQ(vc.view.flagsChangedCount, 1);
  // With one arrow fewer, the menu opened again lists two, showing it is built afresh on each
  // opening.
  recents.removeLast();
  click(rects[2].center());
  EXPECT_EQ(recentItems(), (std::vector<int>{1000, 1001}));

  // A recent arrow becomes the settings' and the selection's, and moves to
  // the front of the list; a tag past the list does nothing.
  NotificationRecorder recorder({QStringLiteral("twdraw.arrowChange"), g_settingsChangeNotification});
  // Tag 1001 is the second recent arrow, the ball. It becomes the settings' and the line's arrow,
  // moves to the front and opens one step.
  bar->useRecentArrow(1001);
  const DRArrow ball = *DRArrow::standardArrow(kArrowTypeBall);
  ASSERT_TRUE(settings().arrow());
  EXPECT_TRUE(*settings().arrow() == ball);
  ASSERT_TRUE(line->arrow());
  EXPECT_TRUE(*line->arrow() == ball);
  EXPECT_TRUE(recents.front() == ball);
  EXPECT_EQ(vc.entries, 1);
  // With two recent arrows, 1002 is already past the list, and the other tags lie outside it too;
  // none changes the list, the settings or the steps.
  for (int tag : {1002, 999, -5, 1 << 30}) bar->useRecentArrow(tag);
  EXPECT_EQ(recents.size(), 2);
  EXPECT_TRUE(*settings().arrow() == ball);
  EXPECT_EQ(vc.entries, 1);
  // The two notifications are counted only after the event queue has been run. Each comes once,
  // for the one accepted tag.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(recorder.count(QStringLiteral("twdraw.arrowChange")), 1);
  EXPECT_EQ(recorder.count(g_settingsChangeNotification), 1);

  // Ends and fill toggle what the selection shows; all arrow changes of one
  // selection make one step.
  vc.view.style.arrow = line->arrow();
  bar->setArrowEnd(1);
  EXPECT_EQ(line->arrow()->onStart(), 1);
  EXPECT_TRUE(settings().arrowOnStart());
  const int filled = line->arrow()->fill();
  vc.view.style.arrow = line->arrow();
  bar->setArrowFill();
  EXPECT_EQ(line->arrow()->fill(), filled ? 0 : 1);
  EXPECT_EQ(settings().fillArrow(), !filled);
  // End 0 takes the arrow off the line and out of the settings. All these arrow changes, with the
  // recent arrow above, are still the one step opened before.
  bar->setArrowEnd(0);
  EXPECT_FALSE(line->arrow());
  EXPECT_FALSE(settings().arrow());
  EXPECT_EQ(vc.entries, 1);
}

TEST_F(InfobarColorsTest, MenuCheckMarks) {
  struct Row {
    const char* what;
    std::function<void()> setUp;
    int checkedWidth;  // tag, half points
    int checkedEnd;    // 0 none, 1 start, 2 end
    bool fillEnabled, fillChecked;
  } rows[] = {
      {"the settings", [] { settings().lineInfo().setWidth(2 * kMeasurePerPoint); }, 4, 0, false, false},
      {"a closed arrow in the settings",
       [] {
         std::optional<DRArrow> arrow = DRArrow::standardArrow(kArrowTypeClosed);
         arrow->setFill(1);
         settings().setArrow(arrow);
       },
       4, 2, true, true},
      {"a selected line",
       [this] {
         DRElementLine* line = add<DRElementLine>();
         DRLineInfo style = line->lineStyle();
         style.setWidth(6 * kMeasurePerPoint);
         line->setLineInfo(style);
         std::optional<DRArrow> arrow = DRArrow::standardArrow(kArrowTypeBar);
         arrow->setOnEnd(0);
         arrow->setOnStart(1);
         line->setArrow(arrow);
       },
       12, 1, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.setUp();
    click(rects[1].center());
    for (QAction* item : bar->lineWidthMenu()->actions()) {
      EXPECT_TRUE(item->isEnabled());
      EXPECT_EQ(item->isChecked(), DRInfobarView::tagOf(item) == row.checkedWidth) << item->text().toStdString();
    }
    click(rects[2].center());
    for (int tag : {0, 1, 2}) {
      EXPECT_EQ(FindItem(bar->arrowMenu(), DRInfobarView::kActionSetArrowEnd, tag)->isChecked(), tag == row.checkedEnd)
          << tag;
    }
    QAction* fill = FindItem(bar->arrowMenu(), DRInfobarView::kActionSetArrowFill);
    EXPECT_EQ(fill->isEnabled(), row.fillEnabled);
    EXPECT_EQ(fill->isChecked(), row.fillChecked);
  }
}

}  // namespace
