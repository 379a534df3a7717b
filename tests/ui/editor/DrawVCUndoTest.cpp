// The drawing controller's snapshots: what undo and redo bring back, the
// dirty flag and edited mark, refused and withdrawn snapshots, the page
// set-up and background entries, the painting entry of a bitmap, and the
// removal entries of Delete and Cut, which keep the removed elements.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <algorithm>
#include <functional>

#include "DrawVCFixture.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementText.h"
#include "model/DRSettingsChange.h"
#include "model/ModelSupport.h"
#include "testkit/QStringPrinter.h"
#include "ui/NotificationRecorder.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/SelectionRequests.h"

namespace {

using DrawVCUndoTest = DrawVCFixture;

// An element whose copy cannot be made.
class UncopyableElement : public TestElement {
 public:
  UncopyableElement() : TestElement(kElementRectangle) {}

 protected:
  std::unique_ptr<DRElement> newInstance() const override { return nullptr; }
};

constexpr int64_t kDegree = kMeasurePerPoint;

// An element that counts its destructions (the count outlives it).
class CountedElement : public TestElement {
 public:
  explicit CountedElement(std::shared_ptr<int> destroyed)
      : TestElement(kElementRectangle), m_destroyed(std::move(destroyed)) {}
  ~CountedElement() override { ++*m_destroyed; }

 private:
  std::shared_ptr<int> m_destroyed;
};

TEST_F(DrawVCUndoTest, UndoAndRedoSwapValuesInTheVeryElements) {
  DRElementRectangle* rect = addRect(QRectF(10, 10, 40, 30));
  DRElementEllipse* ellipse = addEllipse(QRectF(80, 10, 40, 30));
  const std::vector<DRElement*> elements = elementPointers();
  select({1, 0});
  perform("rotateFixed:", 90);
  ASSERT_EQ(rect->rotation(), 90 * kDegree);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Rotate"));

  vc.undoEdit(nullptr);
  // The same elements, with the values they had before the change.
  EXPECT_EQ(elementPointers(), elements);
  EXPECT_EQ(rect->rotation(), 0);
  EXPECT_EQ(ellipse->rotation(), 0);
  EXPECT_FALSE(rect->isUndoCopy());
  EXPECT_FALSE(ellipse->isUndoCopy());
  // The selection comes back in its order.
  EXPECT_EQ(canvas->selection(), (std::vector<DRElement*>{ellipse, rect}));
  EXPECT_EQ(undoTitle(true), QStringLiteral("Redo Rotate"));

  vc.redoEdit(nullptr);
  EXPECT_EQ(elementPointers(), elements);
  EXPECT_EQ(rect->rotation(), 90 * kDegree);
  EXPECT_EQ(ellipse->rotation(), 90 * kDegree);
  EXPECT_FALSE(rect->isUndoCopy());
  EXPECT_EQ(canvas->selection(), (std::vector<DRElement*>{ellipse, rect}));
  EXPECT_GT(host.validateTabsCount, 0);
}

TEST_F(DrawVCUndoTest, AnEntryHoldsOnlyWhatItsChangeTouches) {
  // A change of one element of many keeps that element's values alone: its
  // entry is freed through the controller, which sees what it holds.
  for (int i = 0; i < 50; ++i) addRect(QRectF(10 + i, 10, 40, 30));
  auto destroyed = std::make_shared<int>(0);
  class Counted : public DRElementRectangle {
   public:
    explicit Counted(std::shared_ptr<int> count) : m_count(std::move(count)) {}
    ~Counted() override { ++*m_count; }

   protected:
    std::unique_ptr<DRElement> newInstance() const override { return std::make_unique<Counted>(m_count); }

   private:
    std::shared_ptr<int> m_count;
  };
  for (int i = 0; i < 5; ++i)
    add(std::make_unique<Counted>(destroyed))->setFrame(ConvertViewRect(QRectF(200, 10, 20, 20)));
  select({52});
  const DRValueEntry entry = vc.openValueEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoFillColor);
  ASSERT_TRUE(entry);
  ChangeSelectionColor(canvas->notificationWindow(), entry, g_fillKolorKeyPath, QString(), kSwatchFill,
                       MakeKolor(255, 0, 0));
  // One copy of the one element changed; none of the others.
  vc.clearUndo();
  EXPECT_EQ(*destroyed, 1);
}

// An element that counts the copies made of it (the count outlives it).
template <class Base>
class CopyCounted : public Base {
 public:
  template <class... Args>
  explicit CopyCounted(std::shared_ptr<int> copies, Args&&... args)
      : Base(std::forward<Args>(args)...), m_copies(std::move(copies)) {}

 protected:
  std::unique_ptr<DRElement> newInstance() const override {
    ++*m_copies;
    return std::make_unique<CopyCounted>(m_copies);
  }

 private:
  std::shared_ptr<int> m_copies;
};

// Align, Distribute, Rotate (by any control) and Flip change only where the
// elements stand, how they are turned or which side they show: their
// entries keep those, and no copy of any element. Font and Font Size change
// only the texts and copy nothing else. Undo and Redo still take each back
// whole.
TEST_F(DrawVCUndoTest, GeometryAndFontEntriesKeepWhatChangesNotCopiesOfTheRest) {
  auto copies = std::make_shared<int>(0);
  const auto counted = [&](auto made, const QRectF& frame) {
    made->setFrame(ConvertViewRect(frame));
    made->setOriginalSize(CSPoint{made->frame().width, made->frame().height});
    return add(std::move(made));
  };
  counted(std::make_unique<CopyCounted<DRElementRectangle>>(copies), QRectF(10, 10, 40, 30));
  counted(std::make_unique<CopyCounted<DRElementEllipse>>(copies), QRectF(90, 50, 30, 30));
  auto* polygon = counted(std::make_unique<CopyCounted<DRElementPolygon>>(copies), QRectF(150, 20, 60, 40));
  {
    const CSRect rect = polygon->frame();
    polygon->setPoints({CSPoint{0, 0}, CSPoint{rect.width, rect.height / 3}, CSPoint{rect.width / 4, rect.height}});
  }
  {
    DRElementList members;
    members.push_back(Shape<DRElementRectangle>(QRectF(40, 120, 30, 20)));
    members.push_back(Shape<DRElementEllipse>(QRectF(80, 130, 20, 20)));
    add(std::make_unique<CopyCounted<DRElementGroup>>(copies, std::move(members)));
  }
  DRElementText* text = add(Shape<DRElementText>(QRectF(200, 150, 120, 20)));
  text->setText(QStringLiteral("Words"));
  canvas->setDrawingFrame();
  struct Row {
    const char* name;
    std::function<void()> change;
  };
  const Row rows[] = {
      {"align", [&] { vc.alignX(1, 2); }},
      {"distribute", [&] { vc.distributeBy(ConvertViewPoint(8, 0)); }},
      {"rotate", [&] { perform("rotateFixed:", 90); }},
      // As the Rotate sheet, the rotation slider and a rotating drag turn:
      // an entry for the turn, then the change through the window; the
      // slider and the drag merge their steps into one entry.
      {"rotate sheet",
       [&] {
         const DRValueEntry entry = vc.openValueEntry(CSUndoManager::kFreshUndoID, kUndoActionTurn, kUndoRotate);
         ASSERT_TRUE(entry);
         ChangeSelectionMeasure(canvas->notificationWindow(), entry, QStringLiteral("rotation"), QString(), kSwatchNone,
                                MeasureUnit(30 * kMeasurePerPoint));
       }},
      {"rotation slider",
       [&] {
         const uint32_t slider = vc.newUndoID();
         for (const int degrees : {20, 45, 70}) {
           const DRValueEntry entry = vc.openValueEntry(slider, kUndoActionTurn, kUndoRotate);
           ASSERT_TRUE(entry);
           ChangeSelectionMeasure(canvas->notificationWindow(), entry, QStringLiteral("rotation"), QString(),
                                  kSwatchNone, MeasureUnit(degrees * kMeasurePerPoint));
         }
       }},
      {"flip", [&] { perform("flip:", 1); }},
      {"font size", [&] { perform("resizeFont:", 1); }},
      {"font",
       [&] {
         vc.changeFont([](const QFont& font) {
           QFont larger = font;
           larger.setPointSizeF(font.pointSizeF() + 7);
           return larger;
         });
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vc.clearUndo();
    select({0, 1, 2, 3, 4});
    const SavedBlocks before = SaveBlocks(drawing);
    *copies = 0;
    row.change();
    // The command reported every element it changed to the grid.
    EXPECT_TRUE(vc.cachesAgree());
    const SavedBlocks after = SaveBlocks(drawing);
    ASSERT_NE(after, before);
    ASSERT_EQ(vc.undoManager().undoCount(), 1u);
    EXPECT_EQ(*copies, 0);
    vc.undoEdit(nullptr);
    EXPECT_EQ(SaveBlocks(drawing), before);
    vc.redoEdit(nullptr);
    EXPECT_EQ(SaveBlocks(drawing), after);
    EXPECT_EQ(*copies, 0);
    EXPECT_TRUE(vc.cachesAgree());
  }
}

// A list change goes into the entry its command opened and handed in. The
// handle stands for that entry only while it is the latest and nothing was
// undone, redone or taken back; a change given a handle that no longer
// stands fails its assertion and takes nothing out of the drawing.
TEST_F(DrawVCUndoTest, AListChangeTakesTheEntryItsCommandOpened) {
  addRect(QRectF(10, 10, 40, 30));
  addEllipse(QRectF(80, 10, 40, 30));
  EXPECT_FALSE(vc.listEntryStands(DRListEntry()));
  DRListEntry first = vc.openListEntry(CSUndoManager::kFreshUndoID, kUndoActionAddRemove, kUndoDelete);
  ASSERT_TRUE(first);
  EXPECT_TRUE(vc.listEntryStands(first));
  vc.removeElements(first, {0});
  ASSERT_EQ(drawing.elements().size(), 1u);
  // Another entry: the first no longer stands; the later one does until it
  // is taken back.
  DRListEntry later = vc.openListEntry(CSUndoManager::kFreshUndoID, kUndoActionAddRemove, kUndoDuplicate);
  EXPECT_FALSE(vc.listEntryStands(first));
  EXPECT_TRUE(vc.listEntryStands(later));
  vc.undoManager().popUndo();
  EXPECT_FALSE(vc.listEntryStands(later));
  // Undo of the first, then Redo: neither brings its handle back.
  vc.undoEdit(nullptr);
  ASSERT_EQ(drawing.elements().size(), 2u);
  EXPECT_FALSE(vc.listEntryStands(first));
  vc.redoEdit(nullptr);
  EXPECT_FALSE(vc.listEntryStands(first));
  // An entry that keeps no list changes (a move's) takes none either.
  select({0});
  ASSERT_TRUE(vc.setUndoID(CSUndoManager::kFreshUndoID, kUndoActionMove, kUndoMove));
#ifdef TWDRAW_ASSERT_ABORTS
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(vc.removeElements(first, {0}), "Assertion failed");
  EXPECT_DEATH(vc.removeElements(vc.typingRunEntry(vc.currentUndoID()), {0}), "Assertion failed");
#else
  vc.removeElements(first, {0});
  vc.removeElements(vc.typingRunEntry(vc.currentUndoID()), {0});
  EXPECT_EQ(drawing.elements().size(), 1u);
#endif
}

// A settings change goes into the entry its poster opened, whichever kind
// of element entry that is: Undo takes it back, Redo brings it again.
TEST_F(DrawVCUndoTest, ASettingsChangeGoesIntoTheEntryItsPosterOpened) {
  for (const DRUndoAction action : {kUndoActionChange, kUndoActionAddRemove}) {
    SCOPED_TRACE(UndoStoreValue(action));
    clearDrawing();
    vc.clearUndo();
    addRect(QRectF(10, 10, 40, 30))->setFillKolor(MakeKolor(0, 0, 255));
    addRect(QRectF(80, 10, 40, 30));
    select({0});
    const SavedBlocks before = SaveBlocks(drawing);
    const DRValueEntry entry = vc.openValueEntry(CSUndoManager::kFreshUndoID, action, kUndoFillColor);
    ASSERT_TRUE(entry);
    ChangeSelectionColor(canvas->notificationWindow(), entry, g_fillKolorKeyPath, QString(), kSwatchFill,
                         MakeKolor(255, 0, 0));
    const SavedBlocks after = SaveBlocks(drawing);
    ASSERT_NE(after, before);
    vc.undoEdit(nullptr);
    EXPECT_EQ(SaveBlocks(drawing), before);
    vc.redoEdit(nullptr);
    EXPECT_EQ(SaveBlocks(drawing), after);
  }
}

// A settings change whose handle no longer stands for an entry of element
// values (it is empty, an earlier command's, its entry was undone, or it is
// a move's) opens an entry of its own under the kind and name the request
// carries: one step with the edited mark, which a Save writes and Undo takes
// back alone, leaving the command before it as it was.
TEST_F(DrawVCUndoTest, ASettingsChangeWhoseEntryNoLongerStandsOpensOneOfItsOwn) {
  const Kolor blue = MakeKolor(0, 0, 255), red = MakeKolor(255, 0, 0), green = MakeKolor(0, 255, 0);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString package = folder.filePath(QStringLiteral("Entries.TWdraw"));
  const auto savedElements = [&package] {
    return OuterBlock(QString::fromUtf8(ReadBytes(package + QStringLiteral("/drawing.xml"))),
                      QStringLiteral("elements"));
  };
  struct Row {
    const char* name;
    // Run after the previous command: the handle the next change carries.
    std::function<DRValueEntry(DrawVCUndoTest&)> handle;
    const char* undoTitle;
  };
  const Row rows[] = {
      {"none", [](DrawVCUndoTest&) { return DRValueEntry(); }, "Undo Fill Color"},
      {"an earlier command's entry",
       [](DrawVCUndoTest& t) {
         const DRValueEntry earlier =
             t.vc.openValueEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoFillColor);
         EXPECT_TRUE(t.vc.openValueEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoOpacity));
         return earlier;
       },
       "Undo Fill Color"},
      {"its entry after an Undo",
       [](DrawVCUndoTest& t) {
         const DRValueEntry undone =
             t.vc.openValueEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoFillColor);
         t.vc.undoEdit(nullptr);
         return undone;
       },
       "Undo Fill Color"},
      {"a move's entry",
       [](DrawVCUndoTest& t) { return t.vc.openValueEntry(CSUndoManager::kFreshUndoID, kUndoActionMove, kUndoMove); },
       "Undo Move"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vc.clearUndo();
    clearDrawing();
    DRElementRectangle* a = addRect(QRectF(10, 10, 40, 30));
    DRElementRectangle* b = addRect(QRectF(80, 10, 40, 30));
    a->setFillKolor(blue);
    b->setFillKolor(blue);
    // The previous command: its own entry, for the first rectangle.
    select({0});
    const DRValueEntry previous = vc.openValueEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoFillColor);
    ASSERT_TRUE(previous);
    ChangeSelectionColor(canvas->notificationWindow(), previous, g_fillKolorKeyPath, QString(), kSwatchFill, red);
    ASSERT_EQ(a->fillKolor(), red);
    select({1});
    const DRValueEntry handle = row.handle(*this);
    ASSERT_TRUE(drawing.saveTo(package, false, false));
    ASSERT_FALSE(drawing.isDirty());
    const QString savedBefore = savedElements();
    const uint32_t entries = vc.undoManager().undoCount();
    host.editedMarks.clear();

    // The next command changes the second rectangle under that handle. The
    // request names the entry as the handle was opened; without a handle,
    // the request names it by hand.
    if (handle) {
      ChangeSelectionColor(canvas->notificationWindow(), handle, g_fillKolorKeyPath, QString(), kSwatchFill, green);
    } else {
      const QVariantMap request{{g_settingsChangeEntryKey, QVariant::fromValue(handle)},
                                {g_settingsChangeGetterKey, g_fillKolorKeyPath},
                                {g_settingsChangeValueKey, ValueWithKolor(green)},
                                {g_settingsChangeValueTypeKey, int(kSettingsValueKolor)},
                                {g_settingsChangeUndoActionKey, UndoStoreValue(kUndoActionChange)},
                                {g_settingsChangeUndoNameKey, UndoStoreValue(kUndoFillColor)}};
      NotificationCenter::defaultCenter().post(g_settingsChangeNotification, canvas->notificationWindow(), request);
    }

    EXPECT_EQ(b->fillKolor(), green);
    EXPECT_EQ(vc.undoManager().undoCount(), entries + 1);
    EXPECT_EQ(undoTitle(), QString::fromLatin1(row.undoTitle));
    EXPECT_TRUE(drawing.isDirty());
    ASSERT_FALSE(host.editedMarks.empty());
    EXPECT_TRUE(host.editedMarks.back());
    // Save writes the change.
    const SavedBlocks after = SaveBlocks(drawing);
    ASSERT_TRUE(drawing.save());
    EXPECT_NE(savedElements(), savedBefore);
    EXPECT_EQ(savedElements(), after.elements);
    // Undo takes back this change alone; the previous command's stays.
    vc.undoEdit(nullptr);
    EXPECT_EQ(static_cast<const DRElementRectangle*>(drawing.elements()[0].get())->fillKolor(), red);
    EXPECT_EQ(static_cast<const DRElementRectangle*>(drawing.elements()[1].get())->fillKolor(), blue);
    EXPECT_EQ(vc.undoManager().undoCount(), entries);
  }
}

// A request that names no entry (an empty handle, as the swap colour's)
// opens none: a change of an element under it is not made, as no step could
// take it back, and a change of no element (the swap colour) opens none
// even under a handle that no longer stands.
TEST_F(DrawVCUndoTest, ASettingsChangeNamingNoEntryOpensNone) {
  DRElementRectangle* a = addRect(QRectF(10, 10, 40, 30));
  const Kolor blue = MakeKolor(0, 0, 255);
  a->setFillKolor(blue);
  select({0});
  QObject* window = canvas->notificationWindow();
  ChangeSelectionColor(window, DRValueEntry(), g_fillKolorKeyPath, QString(), kSwatchFill, MakeKolor(255, 0, 0));
  EXPECT_EQ(a->fillKolor(), blue);
  EXPECT_FALSE(vc.undoManager().isUndoAvailable());
  EXPECT_FALSE(drawing.isDirty());

  const DRValueEntry undone = vc.openValueEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoFillColor);
  ASSERT_TRUE(undone);
  vc.undoEdit(nullptr);
  for (const DRValueEntry& handle : {DRValueEntry(), undone}) {
    ChangeSelectionColor(window, handle, QStringLiteral("swapKolor"), QString(), kSwatchSwap, MakeKolor(0, 255, 0));
    EXPECT_FALSE(vc.undoManager().isUndoAvailable());
  }
  EXPECT_EQ(a->fillKolor(), blue);
}

// A run of changes under one undo id (a slider, a rotating drag) merges
// into the entry the first opened: every change carries that entry, and one
// Undo takes back the whole run.
TEST_F(DrawVCUndoTest, AMergedRunCarriesTheEntryItLandedInAndUndoesAsOneStep) {
  DRElementRectangle* a = addRect(QRectF(10, 10, 40, 30));
  DRElementRectangle* b = addRect(QRectF(80, 10, 40, 30));
  const SavedBlocks before = SaveBlocks(drawing);
  const uint32_t run = vc.newUndoID();
  // The run reaches another element half-way (the selection grew): the
  // entry it merges into keeps that one's values too.
  select({0});
  for (const int width : {2, 4}) {
    const DRValueEntry entry = vc.openValueEntry(run, kUndoActionChange, kUndoLineWidth);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(vc.valueEntryStands(entry));
    ChangeSelectionMeasure(canvas->notificationWindow(), entry, QStringLiteral("lineInfo.width"), QString(),
                           kSwatchLineWidth, width * kMeasurePerPoint);
  }
  select({0, 1});
  for (const int width : {6, 8}) {
    const DRValueEntry entry = vc.openValueEntry(run, kUndoActionChange, kUndoLineWidth);
    ASSERT_TRUE(entry);
    ChangeSelectionMeasure(canvas->notificationWindow(), entry, QStringLiteral("lineInfo.width"), QString(),
                           kSwatchLineWidth, width * kMeasurePerPoint);
  }
  ASSERT_TRUE(a->lineInfo());
  ASSERT_TRUE(b->lineInfo());
  EXPECT_EQ(a->lineInfo()->width(), 8 * kMeasurePerPoint);
  EXPECT_EQ(b->lineInfo()->width(), 8 * kMeasurePerPoint);
  EXPECT_EQ(vc.undoManager().undoCount(), 1u);
  const SavedBlocks after = SaveBlocks(drawing);
  vc.undoEdit(nullptr);
  EXPECT_EQ(SaveBlocks(drawing), before);
  vc.redoEdit(nullptr);
  EXPECT_EQ(SaveBlocks(drawing), after);
}

// Moving pixels out of a painting is one step: the painting written back
// without them and the bitmap made of them, never the entry of a control
// that was open before.
TEST_F(DrawVCUndoTest, MovingPixelsIsOneStepWithThePaintingWrittenBack) {
  placeImagesUnderTheirEntry();
  DRElementBitmap* bitmap = addBitmap(QRectF(10, 10, 40, 30));
  const uint32_t slider = vc.newUndoID();
  ASSERT_TRUE(vc.setUndoID(slider, kUndoActionChange, kUndoOpacity));
  const SavedBlocks before = SaveBlocks(drawing);
  QImage pixels(6, 4, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(qRgba(40, 60, 90, 255));
  DRElement* placed = vc.movePixels([&] { paintingBack(bitmap, qRgba(10, 200, 40, 255)); },
                                    CSImage::initWithCGImage(pixels, QSizeF(0, 0)), 150, 100);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(vc.undoManager().undoCount(), 2u);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Move Pixels"));
  const SavedBlocks after = SaveBlocks(drawing);
  ASSERT_NE(after.images, before.images);
  vc.undoEdit(nullptr);
  EXPECT_EQ(SaveBlocks(drawing), before);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Opacity"));
  vc.redoEdit(nullptr);
  EXPECT_EQ(SaveBlocks(drawing), after);
}

TEST_F(DrawVCUndoTest, AMergedRunKeepsEveryElementsValuesFromBeforeItsFirstChange) {
  // A control's run of changes under one id, over one selection and then
  // another: one entry, which takes back every change of both.
  DRElementRectangle* a = addRect(QRectF(10, 10, 40, 30));
  DRElementRectangle* b = addRect(QRectF(80, 10, 40, 30));
  const SavedBlocks before = SaveBlocks(drawing);
  const uint32_t control = vc.newUndoID();
  const auto turn = [&](std::initializer_list<size_t> selected, int64_t degrees) {
    select(selected);
    ASSERT_TRUE(vc.setUndoID(control, kUndoActionTurn, kUndoRotate));
    for (DRElement* element : canvas->selection()) element->setRotation(degrees * kDegree);
  };
  turn({0}, 10);
  turn({0}, 20);
  turn({1, 0}, 30);
  ASSERT_EQ(vc.undoManager().undoCount(), 1u);
  EXPECT_EQ(b->rotation(), 30 * kDegree);
  vc.undoEdit(nullptr);
  EXPECT_EQ(SaveBlocks(drawing), before);
  EXPECT_EQ(a->rotation(), 0);
  EXPECT_EQ(b->rotation(), 0);
  vc.redoEdit(nullptr);
  EXPECT_EQ(a->rotation(), 30 * kDegree);
  EXPECT_EQ(b->rotation(), 30 * kDegree);
}

TEST_F(DrawVCUndoTest, ASnapshotRegistersNoColoursOfItsOwn) {
  constexpr Kolor kChosen = 0x6400FF00;
  constexpr Kolor kFill = 0x640000FF;
  DRElementRectangle* rect = addRect(QRectF(10, 10, 40, 30));
  rect->setFillKolor(kFill);
  select({0});
  NotificationQueue::defaultQueue().flush();
  NotificationRecorder recorder({QStringLiteral("twdraw.registerColor"), QStringLiteral("twdraw.registerAltColor")});
  // A colour chosen in the colour panel, then the snapshot of the change it
  // makes: the recent colour is the chosen one, not the element's old one.
  RegisterKolor(kChosen, true);
  ASSERT_TRUE(vc.setUndoID(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoFillColor));
  EXPECT_FALSE(g_suppressColorRegister);
  NotificationQueue::defaultQueue().flush();
  ASSERT_EQ(recorder.posted().size(), 1u) << recorder.names().join(u' ').toStdString();
  EXPECT_EQ(recorder.posted()[0].name, QStringLiteral("twdraw.registerColor"));
  EXPECT_EQ(KolorValue(recorder.posted()[0].userInfo.value(QStringLiteral("color"))), kChosen);
}

TEST_F(DrawVCUndoTest, UndoPutsBackTheDirtyFlagAndTheEditedMark) {
  addRect(QRectF(10, 10, 40, 30));
  addRect(QRectF(60, 10, 40, 30));
  struct Row {
    bool dirtyBefore;
  };
  for (const Row row : {Row{false}, Row{true}}) {
    SCOPED_TRACE(row.dirtyBefore);
    drawing.setDirty(row.dirtyBefore);
    drawing.setDirtySinceAutoSave(false);
    select({0, 1});
    perform("bringFront:");
    EXPECT_TRUE(drawing.isDirty());
    EXPECT_TRUE(drawing.dirtySinceAutoSave());
    ASSERT_FALSE(host.editedMarks.empty());
    EXPECT_TRUE(host.editedMarks.back());

    drawing.setDirtySinceAutoSave(false);
    vc.undoEdit(nullptr);
    EXPECT_EQ(drawing.isDirty(), row.dirtyBefore);
    EXPECT_EQ(host.editedMarks.back(), row.dirtyBefore);
    // The autosave copy no longer holds what the drawing shows.
    EXPECT_TRUE(drawing.dirtySinceAutoSave());

    vc.redoEdit(nullptr);
    EXPECT_TRUE(drawing.isDirty());
    EXPECT_TRUE(host.editedMarks.back());
  }
}

TEST_F(DrawVCUndoTest, AnElementUnderConstructionComesBackFinished) {
  DRElementPolygon* polygon = addPolygon(QRectF(20, 30, 60, 40));
  const std::vector<CSPoint> relative = polygon->points();
  select({0});
  // As a reshape leaves it: vertices on the page, not in its frame.
  polygon->setUnderConstruction(true);
  ASSERT_NE(polygon->points(), relative);
  ASSERT_TRUE(vc.setUndoID(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoReshape));
  EXPECT_TRUE(polygon->isUnderConstruction());  // the live element is left as it is

  vc.undoManager().undo();
  ASSERT_EQ(drawing.elements().at(0).get(), polygon);
  EXPECT_FALSE(polygon->isUnderConstruction());
  EXPECT_EQ(polygon->points(), relative);
  EXPECT_EQ(polygon->frame(), ConvertViewRect(QRectF(20, 30, 60, 40)));
}

TEST_F(DrawVCUndoTest, AWithdrawnEntryLeavesACleanDrawingClean) {
  // Each opens an entry and takes it back: the canvas dropping a tiny new
  // element, and compound paths of fewer than two closed shapes.
  struct Row {
    const char* name;
    std::function<void(DrawVCUndoTest&)> act;
  };
  const Row rows[] = {
      {"dropped element",
       [](DrawVCUndoTest& t) {
         ASSERT_TRUE(t.vc.setUndoID(CSUndoManager::kFreshUndoID, kUndoActionAddRemove, kUndoAddObject));
         t.vc.undoManager().popUndo();
       }},
      {"compound path of one shape",
       [](DrawVCUndoTest& t) {
         t.select({0, 1});
         t.perform("groupMulti:");
       }},
  };
  addRect(QRectF(10, 10, 40, 30));
  addLine(QRectF(60, 10, 40, 30));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    drawing.setDirty(false);
    host.editedMarks.clear();
    const SavedBlocks before = SaveBlocks(drawing);
    row.act(*this);
    EXPECT_FALSE(drawing.isDirty());
    ASSERT_FALSE(host.editedMarks.empty());
    EXPECT_FALSE(host.editedMarks.back());
    EXPECT_FALSE(vc.undoManager().isUndoAvailable());
    EXPECT_EQ(SaveBlocks(drawing), before);
  }
}

TEST_F(DrawVCUndoTest, ARefusedSnapshotChangesNothingAndNeverMarksClean) {
  addRect(QRectF(10, 10, 40, 30));
  for (const bool dirty : {true, false}) {
    SCOPED_TRACE(dirty);
    // The selection lets go of the element before it goes.
    canvas->setSelection({});
    drawing.mutableElements().resize(1);
    // An earlier entry, which the refusal takes with it.
    ASSERT_TRUE(vc.setUndoID(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoMove));
    drawing.setDirty(dirty);
    host.editedMarks.clear();
    add(std::make_unique<UncopyableElement>());
    select({1, 0});
    // A change of values, which must copy them.
    const Kolor fill = static_cast<const DRElementRectangle*>(drawing.elements()[0].get())->fillKolor();
    if (const DRValueEntry entry = vc.openValueEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoFillColor))
      ChangeSelectionColor(canvas->notificationWindow(), entry, g_fillKolorKeyPath, QString(), kSwatchFill,
                           MakeKolor(255, 0, 0));
    // The change stopped: nothing changed, nothing was marked either way.
    EXPECT_EQ(static_cast<const DRElementRectangle*>(drawing.elements()[0].get())->fillKolor(), fill);
    EXPECT_EQ(drawing.isDirty(), dirty);
    EXPECT_TRUE(host.editedMarks.empty());
    EXPECT_FALSE(vc.undoManager().isUndoAvailable());
  }
}

TEST_F(DrawVCUndoTest, PageSetupAndBackgroundEntriesSwapTheirValues) {
  CSPrintInfo wide = drawing.printInfo();
  wide.orientation = CSPrintInfo::Landscape;
  wide.scale = 0.5;
  const CSPrintInfo first = drawing.printInfo();
  ASSERT_TRUE(vc.setUndoID(CSUndoManager::kFreshUndoID, kUndoActionPageSetup, kUndoPageSetup));
  drawing.setPrintInfo(wide);
  vc.undoEdit(nullptr);
  EXPECT_EQ(drawing.printInfo(), first);
  vc.redoEdit(nullptr);
  EXPECT_EQ(drawing.printInfo(), wide);

  QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::blue);
  ASSERT_TRUE(vc.setUndoID(CSUndoManager::kFreshUndoID, kUndoActionBackground, kUndoBackgroundPicture));
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Background Picture"));
  drawing.setBackgroundImage(CSImage::initWithCGImage(picture, QSizeF(0, 0)));
  drawing.setBackgroundLocation(CSRect{12700, 25400, 50800, 50800});
  drawing.setBackgroundOpacity(0.25);
  vc.undoEdit(nullptr);
  EXPECT_TRUE(drawing.backgroundImage().isNull());
  EXPECT_EQ(drawing.backgroundLocation(), CSRect{});
  EXPECT_EQ(drawing.backgroundOpacity(), 1.0);
  vc.redoEdit(nullptr);
  EXPECT_FALSE(drawing.backgroundImage().isNull());
  EXPECT_EQ(drawing.backgroundLocation(), (CSRect{12700, 25400, 50800, 50800}));
  EXPECT_EQ(drawing.backgroundOpacity(), 0.25);

  // Paintings are the painting controller's; unknown actions are refused.
  for (const int action : {UndoStoreValue(kUndoActionPainting), 5, -1}) {
    EXPECT_FALSE(vc.setUndoID(CSUndoManager::kFreshUndoID, UndoActionFromStore(action), kUndoPainting)) << action;
  }
}

TEST_F(DrawVCUndoTest, UndoingAPaintingNameRebuildsTheTabs) {
  addRect(QRectF(10, 10, 40, 30));
  host.tabGuid = QStringLiteral("TAB");
  for (const DRUndoDescriptor descriptor : {kUndoMove, kUndoPaintingName}) {
    host.setupTabsCalls.clear();
    ASSERT_TRUE(vc.setUndoID(CSUndoManager::kFreshUndoID, kUndoActionChange, descriptor));
    vc.undoEdit(nullptr);
    if (descriptor == kUndoPaintingName) {
      ASSERT_EQ(host.setupTabsCalls.size(), 1u);
      EXPECT_EQ(host.setupTabsCalls[0].first, QStringLiteral("TAB"));
      EXPECT_TRUE(host.setupTabsCalls[0].second);
    } else {
      EXPECT_TRUE(host.setupTabsCalls.empty());
    }
  }
}

TEST_F(DrawVCUndoTest, UndoStopsWhenEndingTheCanvasModesChangedTheHistory) {
  // Ending a mode may take back the entry on top (a new text left empty)
  // or open one (removing a text typed blank). Ending reshape mode
  // refreshes the position panes; an observer of that refresh stands in
  // for the typing that is not there yet. Either way the step the Undo
  // item named is gone, so that Undo does nothing more.
  struct Row {
    const char* name;
    std::function<void(DRDrawVC&)> whileEnding;
    const char* undoNameAfter;
    int64_t rotationAfter;  // degrees
  };
  const Row rows[] = {
      {"takes back", [](DRDrawVC& vc) { vc.undoManager().popUndo(); }, "Undo Rotate", 45},
      {"opens", [](DRDrawVC& vc) { vc.setUndoID(CSUndoManager::kFreshUndoID, kUndoActionAddRemove, kUndoDelete); },
       "Undo Delete", 45},
      {"leaves alone", [](DRDrawVC&) {}, "Undo Rotate", 45},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    vc.undoManager().clearUndo();
    DRElementRectangle* rect = addRect(QRectF(10, 10, 40, 30));
    select({0});
    perform("rotateFixed:", 45);
    addPolygon(QRectF(100, 100, 40, 30));
    select({1});
    perform("reshape:");
    ASSERT_NE(canvas->reshapeElement(), nullptr);
    ASSERT_EQ(undoTitle(), QStringLiteral("Undo Reshape"));
    const std::vector<DRElement*> elements = elementPointers();

    bool ran = false;
    int token = 0;
    const auto observer = NotificationCenter::defaultCenter().addObserver(&token, g_positionChangeNotification, nullptr,
                                                                          [&](const CSNotification&) {
                                                                            if (ran) return;
                                                                            ran = true;
                                                                            row.whileEnding(vc);
                                                                          });
    vc.undoEdit(nullptr);
    NotificationCenter::defaultCenter().removeObserver(observer);
    ASSERT_TRUE(ran);
    EXPECT_EQ(canvas->reshapeElement(), nullptr);
    EXPECT_EQ(undoTitle(), QString::fromLatin1(row.undoNameAfter));
    EXPECT_EQ(elementPointers(), elements);
    if (QString::fromLatin1(row.name) == QStringLiteral("leaves alone")) {
      // The reshape entry was undone as named.
      EXPECT_EQ(undoTitle(true), QStringLiteral("Redo Reshape"));
      continue;
    }
    EXPECT_EQ(rect->rotation(), row.rotationAfter * kDegree);
    // No edit merges into the entry now on top, and the next Undo runs it.
    EXPECT_EQ(vc.currentUndoID(), CSUndoManager::kInitialUndoID);
    vc.undoEdit(nullptr);
    EXPECT_EQ(undoTitle(true), QStringLiteral("Redo") + QString::fromLatin1(row.undoNameAfter).mid(4));
  }

  // Ending a mode that leaves the history alone lets Redo run.
  vc.undoEdit(nullptr);
  ASSERT_EQ(undoTitle(true), QStringLiteral("Redo Rotate"));
  addPolygon(QRectF(100, 100, 40, 30));
  select({1});
  canvas->reshapePolygon(false, false);  // no entry of its own
  ASSERT_NE(canvas->reshapeElement(), nullptr);
  vc.redoEdit(nullptr);
  EXPECT_EQ(canvas->reshapeElement(), nullptr);
  EXPECT_EQ(drawing.elements().at(0)->rotation(), 45 * kDegree);
}

TEST_F(DrawVCUndoTest, ABitmapTakingAnEditedPaintingOpensItsOwnEntry) {
  DRElementBitmap* bitmap = addBitmap(QRectF(10, 10, 40, 30));
  DRElementBitmap* grouped = nullptr;
  {
    DRElementList members;
    auto painting = bitmap->painting()->copy();
    painting->setGuid(QStringLiteral("ANOTHER-PAINTING"));
    auto inner = std::make_unique<DRElementBitmap>(painting);
    inner->setFrame(ConvertViewRect(QRectF(80, 10, 20, 20)));
    grouped = inner.get();
    members.push_back(std::move(inner));
    members.push_back(Shape<DRElementRectangle>(QRectF(110, 10, 20, 20)));
    add(std::make_unique<DRElementGroup>(std::move(members)));
  }
  DRElementBitmap outside;  // an undo copy or one of another drawing

  struct Row {
    const char* name;
    const void* element;
    bool locked;
    bool entry;
  };
  const Row rows[] = {
      {"in the drawing", bitmap, false, true},
      {"in a group of the drawing", grouped, false, true},
      {"not in the drawing", &outside, false, false},
      {"locked", bitmap, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vc.undoManager().clearUndo();
    drawing.setLocked(false);
    // A control's gesture is under way.
    const uint32_t slider = vc.newUndoID();
    ASSERT_TRUE(vc.setUndoID(slider, kUndoActionChange, kUndoOpacity));
    drawing.setLocked(row.locked);
    NotificationCenter::defaultCenter().post(g_updateBitmapNotification, const_cast<void*>(row.element));
    drawing.setLocked(false);
    EXPECT_EQ(undoTitle(), row.entry ? QStringLiteral("Undo Painting") : QStringLiteral("Undo Opacity"));
    // After a painting entry the control's next step opens its own entry
    // rather than merging into "Painting".
    EXPECT_EQ(vc.isUndoIDCurrent(slider), !row.entry);
    ASSERT_TRUE(vc.setUndoID(slider, kUndoActionChange, kUndoOpacity));
    EXPECT_EQ(undoTitle(), QStringLiteral("Undo Opacity"));
  }

  // The whole road: the painting editor commits, the live bitmap asks for
  // the entry before it takes the pixels; undo gives the old ones back.
  vc.undoManager().clearUndo();
  const auto centreOf = [](DRElement* element) {
    auto* shown = dynamic_cast<DRElementBitmap*>(element);
    if (!shown || !shown->painting()) return QColor();
    return QColor(shown->painting()->image().renderedBitmap(QSize(8, 6)).pixel(4, 3));
  };
  ASSERT_EQ(centreOf(bitmap), QColor(200, 30, 40));
  paintingBack(bitmap, qRgba(10, 200, 40, 255));
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Painting"));
  EXPECT_EQ(centreOf(drawing.elements()[0].get()), QColor(10, 200, 40));
  vc.undoEdit(nullptr);
  EXPECT_EQ(centreOf(drawing.elements()[0].get()), QColor(200, 30, 40));
  vc.redoEdit(nullptr);
  EXPECT_EQ(drawing.elements()[0].get(), bitmap);
  EXPECT_EQ(centreOf(bitmap), QColor(10, 200, 40));
}

TEST_F(DrawVCUndoTest, TheNamesOfTheEntries) {
  struct Row {
    int descriptor;
    const char* name;
  };
  const Row rows[] = {
      {0, "Background Picture"}, {6, "Cut"},   {31, "Align"}, {45, "Move"}, {51, "Move"}, {55, "Rotate"},
      {67, "Color/B&W"},         {82, "Mask"}, {83, ""},      {-1, ""},     {1000, ""}};
  for (const Row& row : rows) {
    EXPECT_EQ(vc.undoActionName(row.descriptor, nullptr), QString::fromLatin1(row.name)) << row.descriptor;
  }
  // The menu item shows an ampersand as itself.
  addRect(QRectF(10, 10, 40, 30));
  ASSERT_TRUE(vc.setUndoID(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoColorBW));
  QAction undoItem;
  undoItem.setObjectName(QStringLiteral("undoEdit"));
  EXPECT_TRUE(vc.validateMenuItem(QStringLiteral("undoEdit:"), &undoItem));
  EXPECT_EQ(undoItem.text(), QStringLiteral("Undo Color/B&&W"));
}

TEST_F(DrawVCUndoTest, TheRingKeepsTwentyFiveStepsAndReleasesTheRest) {
  DRElementRectangle* rect = addRect(QRectF(10, 10, 40, 30));
  select({0});
  for (int i = 0; i < 30; ++i) perform("rotateFixed:", 1);
  EXPECT_EQ(rect->rotation(), 30 * kDegree);
  int undone = 0;
  while (vc.undoManager().isUndoAvailable()) {
    vc.undoEdit(nullptr);
    ++undone;
  }
  EXPECT_EQ(undone, 25);
  EXPECT_EQ(drawing.elements().at(0)->rotation(), 5 * kDegree);
}

TEST_F(DrawVCUndoTest, DeleteAndCutPutTheVeryElementsBackWhereTheyStood) {
  struct Row {
    const char* selector;
    std::initializer_list<size_t> selected;  // in selecting order
    const char* title;
  } rows[] = {
      {"delete:", {3, 1}, "Delete"},
      {"cut:", {3, 1}, "Cut"},
      {"delete:", {0}, "Delete"},
      {"delete:", {4}, "Delete"},
      {"delete:", {4, 0, 2, 1, 3}, "Delete"},
      {"cut:", {4, 0, 2, 1, 3}, "Cut"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.selector) + " of " + std::to_string(row.selected.size()));
    clearDrawing();
    vc.clearUndo();
    for (int i = 0; i < 5; ++i) addRect(QRectF(10 + 50 * i, 10, 40, 30));
    const std::vector<DRElement*> all = elementPointers();
    select(row.selected);
    const std::vector<DRElement*> selection = canvas->selection();
    std::vector<DRElement*> kept;
    for (size_t i = 0; i < all.size(); ++i) {
      if (std::find(row.selected.begin(), row.selected.end(), i) == row.selected.end()) kept.push_back(all[i]);
    }
    const SavedBlocks before = SaveBlocks(drawing);

    perform(row.selector);
    EXPECT_EQ(elementPointers(), kept);
    EXPECT_TRUE(canvas->selection().empty());
    EXPECT_EQ(undoTitle(), QStringLiteral("Undo ") + QLatin1String(row.title));
    const SavedBlocks after = SaveBlocks(drawing);

    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      // The elements themselves come back where they stood, selected as
      // they were; none is a copy.
      vc.undoEdit(nullptr);
      EXPECT_EQ(elementPointers(), all);
      EXPECT_EQ(canvas->selection(), selection);
      EXPECT_EQ(SaveBlocks(drawing), before);
      for (const DRElement* element : all) EXPECT_FALSE(element->isUndoCopy());
      EXPECT_EQ(undoTitle(true), QStringLiteral("Redo ") + QLatin1String(row.title));
      // Redo takes the same elements out again.
      vc.redoEdit(nullptr);
      EXPECT_EQ(elementPointers(), kept);
      EXPECT_TRUE(canvas->selection().empty());
      EXPECT_EQ(SaveBlocks(drawing), after);
      for (DRElement* element : selection) EXPECT_TRUE(element->isUndoCopy());
    }
  }
}

// Duplicate puts the copies in front in the stacking order of their sources
// (whatever order they were selected in) and selects them alone; its Undo
// takes the very copies out and gives the sources their selection back in
// its order, and its Redo puts the same copies back, selected. A selection
// of many takes the room the list and its grid make for the copies.
TEST_F(DrawVCUndoTest, DuplicateUndoAndRedoKeepTheOrderAndTheSelection) {
  struct Row {
    const char* name;
    size_t count;
    std::vector<size_t> selected;  // in selecting order
  };
  std::vector<size_t> backwards(DRDrawing::kLeastPreparedRoom + 10);
  for (size_t i = 0; i < backwards.size(); ++i) backwards[i] = backwards.size() - 1 - i;
  const Row rows[] = {
      {"two, the front one first", 5, {3, 1}},
      {"the back one", 5, {0}},
      {"all, mixed", 5, {4, 0, 2, 1, 3}},
      {"many, front to back", backwards.size(), backwards},
  };
  const CSPoint offset = ConvertViewPoint(16, 16);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    vc.clearUndo();
    for (size_t i = 0; i < row.count; ++i) {
      const QRectF frame(10 + 50 * double(i % 40), 10 + 40 * double(i / 40), 40, 30);
      if (i % 2)
        addEllipse(frame);
      else
        addRect(frame);
    }
    const std::vector<DRElement*> all = elementPointers();
    canvas->unselectAll(false);
    for (const size_t position : row.selected) canvas->addToSelection(all[position]);
    canvas->selectionDidChange();
    const std::vector<DRElement*> selection = canvas->selection();
    std::vector<size_t> stacked = row.selected;
    std::sort(stacked.begin(), stacked.end());
    // The saves, and the check of the grid after each Undo and Redo, for the
    // few: both measure every element.
    const bool small = row.count < 100;
    const UndoCacheCheck check(small);
    const SavedBlocks before = small ? SaveBlocks(drawing) : SavedBlocks{};

    perform("duplicate:");
    const std::vector<DRElement*> after = elementPointers();
    ASSERT_EQ(after.size(), all.size() + stacked.size());
    EXPECT_TRUE(std::equal(all.begin(), all.end(), after.begin()));
    const std::vector<DRElement*> copies(after.begin() + std::ptrdiff_t(all.size()), after.end());
    for (size_t k = 0; k < copies.size(); ++k) {
      const DRElement* source = all[stacked[k]];
      ASSERT_EQ(copies[k]->elementType(), source->elementType()) << k;
      EXPECT_EQ(copies[k]->frame().x, source->frame().x + offset.x) << k;
      EXPECT_EQ(copies[k]->frame().y, source->frame().y + offset.y) << k;
    }
    EXPECT_EQ(canvas->selection(), copies);
    for (const size_t position : stacked) EXPECT_FALSE(canvas->isElementSelected(all[position]));
    std::vector<uint32_t> copyPositions(copies.size());
    for (size_t k = 0; k < copyPositions.size(); ++k) copyPositions[k] = uint32_t(all.size() + k);
    EXPECT_EQ(canvas->selectedPositions(), copyPositions);
    EXPECT_EQ(undoTitle(), QStringLiteral("Undo Duplicate"));
    const SavedBlocks duplicated = small ? SaveBlocks(drawing) : SavedBlocks{};

    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      vc.undoEdit(nullptr);
      EXPECT_EQ(elementPointers(), all);
      EXPECT_EQ(canvas->selection(), selection);
      for (const DRElement* copy : copies) EXPECT_FALSE(canvas->isElementSelected(copy));
      std::vector<uint32_t> sourcePositions(stacked.begin(), stacked.end());
      EXPECT_EQ(canvas->selectedPositions(), sourcePositions);
      if (small) EXPECT_EQ(SaveBlocks(drawing), before);
      EXPECT_EQ(undoTitle(true), QStringLiteral("Redo Duplicate"));

      vc.redoEdit(nullptr);
      EXPECT_EQ(elementPointers(), after);
      EXPECT_EQ(canvas->selection(), copies);
      EXPECT_EQ(canvas->selectedPositions(), copyPositions);
      for (const size_t position : stacked) EXPECT_FALSE(canvas->isElementSelected(all[position]));
      if (small) EXPECT_EQ(SaveBlocks(drawing), duplicated);
    }
  }
  clearDrawing();
  vc.clearUndo();
}

TEST_F(DrawVCUndoTest, DeleteAndCutWithNothingSelectedAddNoStep) {
  activate();
  addRect(QRectF(10, 10, 40, 30));
  addRect(QRectF(80, 10, 40, 30));
  select({1});
  perform("delete:");
  ASSERT_EQ(vc.undoManager().undoCount(), 1u);
  // The Delete key and the commands themselves, with nothing selected.
  ASSERT_TRUE(canvas->selection().empty());
  QTest::keyClick(canvas, Qt::Key_Delete);
  QTest::keyClick(canvas, Qt::Key_Backspace);
  perform("delete:");
  perform("cut:");
  EXPECT_EQ(vc.undoManager().undoCount(), 1u);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Delete"));
  EXPECT_FALSE(vc.validateMenuItem(QStringLiteral("delete:"), TaggedItem(0).get()));
  // One Undo brings the shape back.
  vc.undoEdit(nullptr);
  EXPECT_EQ(drawing.elements().size(), 2u);
  EXPECT_FALSE(vc.undoManager().isUndoAvailable());
}

TEST_F(DrawVCUndoTest, ANudgeAndADeleteUndoStepByStep) {
  activate();
  addRect(QRectF(10, 10, 40, 30));
  addEllipse(QRectF(80, 10, 40, 30));
  addRect(QRectF(150, 10, 40, 30));
  const std::vector<DRElement*> all = elementPointers();
  const SavedBlocks start = SaveBlocks(drawing);
  select({0, 2});
  QTest::keyClick(canvas, Qt::Key_Right);
  ASSERT_EQ(undoTitle(), QStringLiteral("Undo Move"));
  const SavedBlocks nudged = SaveBlocks(drawing);
  select({2});
  perform("delete:");
  const SavedBlocks deleted = SaveBlocks(drawing);

  vc.undoEdit(nullptr);
  EXPECT_EQ(SaveBlocks(drawing), nudged);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Move"));
  vc.undoEdit(nullptr);
  EXPECT_EQ(SaveBlocks(drawing), start);
  EXPECT_EQ(elementPointers(), all);
  EXPECT_EQ(canvas->selection(), (std::vector<DRElement*>{all[0], all[2]}));
  EXPECT_FALSE(vc.undoManager().isUndoAvailable());

  vc.redoEdit(nullptr);
  EXPECT_EQ(SaveBlocks(drawing), nudged);
  vc.redoEdit(nullptr);
  EXPECT_EQ(SaveBlocks(drawing), deleted);
  EXPECT_EQ(elementPointers(), (std::vector<DRElement*>{all[0], all[1]}));
}

TEST_F(DrawVCUndoTest, RemovedElementsAreFreedOnlyWhileOutOfTheDrawing) {
  auto rotate = [this](int times) {
    select({0});
    for (int i = 0; i < times; ++i) perform("rotateFixed:", 1);
  };
  struct Row {
    const char* name;
    std::function<void()> then;
    int destroyed;
    bool inDrawing;
  } rows[] = {
      {"the entry leaves the ring while they are out", [&] { rotate(25); }, 1, false},
      {"the history is cleared while they are out", [&] { vc.clearUndo(); }, 1, false},
      {"undone, then a new entry drops the redo entry",
       [&] {
         vc.undoEdit(nullptr);
         rotate(1);
       },
       0, true},
      {"undone, then the ring turns over",
       [&] {
         vc.undoEdit(nullptr);
         rotate(30);
       },
       0, true},
      {"undone, then the history is cleared",
       [&] {
         vc.undoEdit(nullptr);
         vc.clearUndo();
       },
       0, true},
      {"undone and redone, then the ring turns over",
       [&] {
         vc.undoEdit(nullptr);
         vc.redoEdit(nullptr);
         rotate(25);
       },
       1, false},
  };
  auto destroyed = std::make_shared<int>(0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    vc.clearUndo();
    addRect(QRectF(10, 10, 40, 30));
    auto* counted = add(std::make_unique<CountedElement>(destroyed));
    counted->setFrame(ConvertViewRect(QRectF(80, 10, 40, 30)));
    *destroyed = 0;
    select({1});
    perform("delete:");
    // Kept by the entry, not destroyed within the step.
    EXPECT_EQ(*destroyed, 0);
    row.then();
    EXPECT_EQ(*destroyed, row.destroyed);
    if (row.inDrawing) {
      ASSERT_EQ(drawing.elements().size(), 2u);
      EXPECT_EQ(drawing.elements()[1].get(), counted);
      EXPECT_EQ(ConvertMeasureRect(counted->frame()), QRectF(80, 10, 40, 30));
    } else {
      EXPECT_EQ(drawing.elements().size(), 1u);
    }
  }
  clearDrawing();
  vc.clearUndo();
}

TEST_F(DrawVCUndoTest, ARemovalEntryRefusesAListChangedBeneathIt) {
  auto destroyed = std::make_shared<int>(0);
  auto addCounted = [&](const QRectF& frame) {
    auto* counted = add(std::make_unique<CountedElement>(destroyed));
    counted->setFrame(ConvertViewRect(frame));
    return counted;
  };
  for (const bool undone : {false, true}) {
    SCOPED_TRACE(undone ? "redo" : "undo");
    clearDrawing();
    vc.clearUndo();
    addCounted(QRectF(10, 10, 40, 30));
    CountedElement* removed = addCounted(QRectF(80, 10, 40, 30));
    addCounted(QRectF(150, 10, 40, 30));
    *destroyed = 0;
    select({1});
    perform("delete:");
    if (undone) vc.undoEdit(nullptr);
    // An element leaves without an entry of its own.
    canvas->setSelection({});
    drawing.mutableElements().pop_back();
    ASSERT_EQ(*destroyed, 1);
    if (undone)
      vc.redoEdit(nullptr);
    else
      vc.undoEdit(nullptr);
    // Nothing was put back or taken out, and the history is gone.
    EXPECT_FALSE(vc.undoManager().isUndoAvailable());
    EXPECT_FALSE(vc.undoManager().isRedoAvailable());
    if (undone) {
      ASSERT_EQ(drawing.elements().size(), 2u);
      EXPECT_EQ(drawing.elements()[1].get(), removed);
      EXPECT_EQ(*destroyed, 1);
    } else {
      EXPECT_EQ(drawing.elements().size(), 1u);
      // The entry let go of the element it held.
      EXPECT_EQ(*destroyed, 2);
    }
  }
  clearDrawing();
  vc.clearUndo();
}

}  // namespace
