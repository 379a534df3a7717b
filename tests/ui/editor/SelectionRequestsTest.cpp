/*
 * Tests the helpers that turn a selection edit into a settings-change notification and that read
 * the current selection back. Each Change call posts g_settingsChangeNotification on the given
 * window with a map of getter, setter, value type, swatch, value and undo entry.
 * EntryNamedByRequest reads an undo kind and name back out of such a map. Because posting is
 * synchronous, an observer that applies the map to a drawing has done so by the time the call
 * returns. Queued changes for the same window and name collapse into one post from the event loop.
 * The query helpers merge rotation, line style, fill and arrow across the selection, using mixed
 * markers where elements disagree.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include "model/DRDrawing.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementLine.h"
#include "model/DRElementRectangle.h"
#include "model/FakeCanvasHost.h"
#include "model/FakeModelServices.h"
#include "platform/NotificationCenter.h"
#include "ui/NotificationRecorder.h"
#include "ui/editor/SelectionRequests.h"

namespace {

// Rotations in these tests are written as whole multiples of this unit.
constexpr int64_t kDegree = 12700;

class SelectionRequestsTest : public ::testing::Test {
 protected:
  FakeModelServices services;
  QObject window;
};

TEST_F(SelectionRequestsTest, ChangeRequestsPostTheUserInformation) {
  NotificationRecorder recorder({g_settingsChangeNotification});
  const QString bold = QStringLiteral("textInfo.isBold");
  ChangeSelectionBool(&window, DRValueEntry(), bold, QStringLiteral("setBold:"), true);
  ChangeSelectionColor(&window, DRValueEntry(), QStringLiteral("fillKolor"), QString(), kSwatchNone, 0x640000FFu);
  ChangeSelectionColor(&window, DRValueEntry(), QStringLiteral("textInfo.textKolor"), QString(), kSwatchTextColor,
                       0x64FF0000u);
  ChangeSelectionMeasure(&window, DRValueEntry(), QStringLiteral("lineInfo.width"), QString(), kSwatchLineWidth, 25400);
  ChangeSelectionMeasure(&window, DRValueEntry(), QStringLiteral("lineInfo.width"), QString(), kSwatchLineWidth,
                         kMixedMeasure);
  ChangeSelectionNumber(&window, DRValueEntry(), QStringLiteral("textInfo.alignment"), QString(), 2);
  ChangeSelectionObject(&window, DRValueEntry(), QStringLiteral("gradient"), QString(), QVariant());

  const std::vector<CSNotification>& posted = recorder.posted();
  // Asserted rather than expected, because the loop below indexes rows by the position of each
  // posted notification.
  ASSERT_EQ(posted.size(), 6u);  // the mixed measure posts nothing
  // Every notification is posted with the window passed to the call as its object.
  for (const CSNotification& n : posted) EXPECT_EQ(n.object, &window);

  struct Row {
    QString getter;
    int valueType;
    bool hasSetter;
    QVariant swatch;
  } rows[] = {
      {bold, 0, true, {}},
      {QStringLiteral("fillKolor"), 1, false, {}},
      {QStringLiteral("textKolor"), 1, false, 11},
      {QStringLiteral("lineInfo.width"), 3, false, 1},
      {QStringLiteral("textInfo.alignment"), 4, false, {}},
      {QStringLiteral("gradient"), 5, false, {}},
  };
  // The expected getter for the text-colour row is the full key path passed to that call.
  rows[2].getter = QStringLiteral("textInfo.textKolor");
  for (size_t i = 0; i < posted.size(); ++i) {
    const QVariantMap& info = posted[i].userInfo;
    SCOPED_TRACE(rows[i].getter.toStdString());
    EXPECT_EQ(info.value("getter").toString(), rows[i].getter);
    EXPECT_EQ(info.value("valueType").toInt(), rows[i].valueType);
    EXPECT_EQ(info.contains("setter"), rows[i].hasSetter);
    // kSwatchNone posts no swatch at all, so that row expects an invalid QVariant; the text-colour
    // and line-width swatches arrive as 11 and 1.
    EXPECT_EQ(info.value("swatch"), rows[i].swatch);
    EXPECT_TRUE(info.contains("value"));
    // Each carries the entry its command opened (none here), and so names
    // no entry.
    EXPECT_EQ(info.value("undoEntry").metaType(), QMetaType::fromType<DRValueEntry>());
    EXPECT_FALSE(info.contains("undoAction"));
    EXPECT_FALSE(info.contains("undoName"));
    // With neither undoAction nor undoName in the map, no entry is read back.
    EXPECT_FALSE(EntryNamedByRequest(info));
  }
  EXPECT_EQ(posted[0].userInfo.value("setter").toString(), QStringLiteral("setBold:"));
  EXPECT_EQ(posted[0].userInfo.value("value").toBool(), true);
  EXPECT_EQ(KolorValue(posted[1].userInfo.value("value")), 0x640000FFu);
  EXPECT_EQ(MeasureValue(posted[3].userInfo.value("value")), 25400);
  EXPECT_EQ(posted[4].userInfo.value("value").toLongLong(), 2);
  EXPECT_FALSE(posted[5].userInfo.value("value").isValid());  // no object
}

// The kind and name of a request's entry are read back only when both are
// numbers and the name is one of the table's.
TEST_F(SelectionRequestsTest, TheEntryARequestNamesIsReadOnlyWhenWhole) {
  struct Row {
    const char* name;
    QVariantMap info;
    bool named;
  };
  // Only a whole pair counts: kUndoDescriptorCount is one past the last name, so it fails just as
  // -1 and a string do.
  const Row rows[] = {
      {"both", {{"undoAction", 7}, {"undoName", 55}}, true},
      {"no kind", {{"undoName", 55}}, false},
      {"no name", {{"undoAction", 1}}, false},
      {"a name past the table", {{"undoAction", 1}, {"undoName", kUndoDescriptorCount}}, false},
      {"a negative name", {{"undoAction", 1}, {"undoName", -1}}, false},
      {"a name that is not a number", {{"undoAction", 1}, {"undoName", QStringLiteral("Fill")}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<RequestedEntry> named = EntryNamedByRequest(row.info);
    ASSERT_EQ(named.has_value(), row.named);
    // Only a named row has fields to check.
    if (!named) continue;
    // In the one named row, the stored 7 and 55 read back as kUndoActionTurn and kUndoRotate.
    EXPECT_EQ(named->action, kUndoActionTurn);
    EXPECT_EQ(named->descriptor, kUndoRotate);
  }
}

TEST_F(SelectionRequestsTest, ARequestIsAppliedByTheTimeItReturns) {
  DRDrawing drawing;
  FakeCanvasHost canvas(&drawing);
  auto rectangle = std::make_unique<DRElementRectangle>();
  rectangle->setFillKolor(0x64FFFFFFu);
  canvas.selected = {rectangle.get()};
  // The observer is registered for this window only, and it applies each posted map to the drawing
  // through the fake canvas.
  const NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
      this, g_settingsChangeNotification, &window,
      [&](const CSNotification& n) { drawing.change(n.userInfo, &canvas); });
  ChangeSelectionColor(&window, DRValueEntry(), QStringLiteral("fillKolor"), QString(), kSwatchFill, 0x6400FF00u);
  // Checked with no event processing in between, so the notification must have been delivered and
  // applied inside ChangeSelectionColor.
  EXPECT_EQ(rectangle->fillKolor(), 0x6400FF00u);
  // Removed here so that later posts on the default centre do not reach this test's drawing and
  // canvas after they are destroyed.
  NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(SelectionRequestsTest, EnqueuedChangesPostOnceWhenIdle) {
  // Changes an earlier test enqueued for its own (now gone) window may still
  // be waiting: they are not this window's.
  NotificationQueue::defaultQueue().dequeueMatching(QStringLiteral("twdraw.arrowChange"), nullptr);
  NotificationRecorder recorder({QStringLiteral("twdraw.arrowChange")});
  // Three requests with the same name for the same window.
  for (int i = 0; i < 3; ++i) EnqueueSelectionChange(&window, QStringLiteral("twdraw.arrowChange"));
  // Nothing is posted synchronously; the queue holds the requests until the event loop runs.
  EXPECT_EQ(recorder.count(QStringLiteral("twdraw.arrowChange")), 0);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  // After the loop has run, all three requests have gone out as a single notification.
  ASSERT_EQ(recorder.count(QStringLiteral("twdraw.arrowChange")), 1);
  EXPECT_EQ(recorder.posted().front().object, &window);
}

TEST_F(SelectionRequestsTest, Queries) {
  DRElementRectangle thirty, fortyFive;
  thirty.setRotation(30 * kDegree);
  fortyFive.setRotation(45 * kDegree);
  DRElementLine line, otherLine;
  struct RotationRow {
    std::vector<DRElement*> elements;
    int64_t rotation;
  } rotations[] = {
      {{}, 0},
      {{&thirty, &fortyFive}, kMixedMeasure},
      {{&line, &thirty}, 30 * kDegree},
      {{&thirty, &line}, 30 * kDegree},
      {{&line, &otherLine}, kMixedMeasure},
  };
  // Lines carry no rotation of their own and are skipped, so a line beside the 30-degree rectangle
  // gives 30 * kDegree in either order. A selection of lines alone gives kMixedMeasure, but an
  // empty one gives 0.
  for (const RotationRow& row : rotations) EXPECT_EQ(RotationForSelection(row.elements), row.rotation);

  // Line styles: the width mixed, the first colour kept while they agree.
  DRElementRectangle narrow;
  DRElementEllipse wide;
  DRLineInfo style;
  style.setWidth(12700);
  style.setKolorWithoutRegistering(0x64FF0000u);
  narrow.setLineInfo(style);
  style.setWidth(25400);
  wide.setLineInfo(style);
  FakeCanvasHost canvas;
  canvas.selected = {&narrow, &wide};
  // The widths 12700 and 25400 disagree and become kMixedMeasure, while the shared colour is kept.
  // The line style, left at its default on both, is not mixed.
  std::optional<DRLineInfo> merged = LineInfoForSelection(&canvas);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->width(), kMixedMeasure);
  EXPECT_EQ(merged->kolor(), 0x64FF0000u);
  EXPECT_NE(merged->lineStyle(), kMixedLineStyle);

  // Fills: a single line has none; two fills that differ are mixed.
  Kolor fill = 7;
  canvas.selected = {&line};
  EXPECT_FALSE(GetFillKolorForSelection(&canvas, &fill));
  EXPECT_EQ(fill, 7u);
  narrow.setFillKolor(0x64FFFFFFu);
  wide.setFillKolor(0x64FFFFFFu);
  // The line has no fill and is passed over, so two equal fills give that fill.
  canvas.selected = {&line, &narrow, &wide};
  ASSERT_TRUE(GetFillKolorForSelection(&canvas, &fill));
  EXPECT_EQ(fill, 0x64FFFFFFu);
  wide.setFillKolor(0x64000000u);
  ASSERT_TRUE(GetFillKolorForSelection(&canvas, &fill));
  // Differing fills still return true, but they report g_nilKolor.
  EXPECT_EQ(fill, g_nilKolor);

  // Arrows: none without one; a line without an arrow mixes the flags.
  canvas.selected = {&line, &narrow};
  // Neither the plain line nor the rectangle has an arrow, so there is nothing to merge.
  EXPECT_FALSE(ArrowForSelection(&canvas));
  std::optional<DRArrow> arrow = DRArrow::standardArrow(4);
  ASSERT_TRUE(arrow);
  arrow->setOnEnd(1);
  otherLine.setArrow(arrow);
  canvas.selected = {&line, &otherLine};
  DRElement* holder = nullptr;
  // holder receives the element whose arrow was taken as the base, here the only one that has an
  // arrow.
  std::optional<DRArrow> common = ArrowForSelection(&canvas, &holder);
  ASSERT_TRUE(common);
  EXPECT_EQ(holder, &otherLine);
  EXPECT_EQ(common->type(), 0);
  // One side has onEnd set to 1 and the other has no arrow, so the merged flag reads 2 and the
  // fill reads kMixedArrowFillKolor.
  EXPECT_EQ(common->onEnd(), 2);
  EXPECT_EQ(common->fillKolor(), kMixedArrowFillKolor);
  // Two equal arrows merge to that arrow.
  line.setArrow(arrow);
  common = ArrowForSelection(&canvas);
  ASSERT_TRUE(common);
  EXPECT_TRUE(*common == *arrow);
}

}  // namespace
