// The painting controller's snapshot undo, checked against the painting's
// serialised pixels: each action undone gives the bytes before it, redone
// the bytes after it.

#include "PaintFixture.h"
#include "platform/NotificationCenter.h"
#include "ui/NotificationRecorder.h"
#include "ui/editor/EditorNotifications.h"

namespace {

// The notification recorded while the resize is undone.
const QString kSizeChange = QStringLiteral("twdraw.sizeChange");

}  // namespace

// A size change posted to the window resizes to 50 by 20 as one step. Its undo posts its own size
// change, marked noUndo with width 40, which must add no new entry.
TEST_F(PaintTest, ResizeUndoesWithoutOpeningAnotherEntry) {
  DRPaintVC* vc = openSolid(QSize(40, 30), Qt::red);
  ASSERT_TRUE(vc);
  const QByteArray before = PaintState(vc);
  QObject* window = controller->window();
  // The sizes travel as measures: the point count times kMeasurePerPoint.
  NotificationCenter::defaultCenter().post(g_sizeChangeNotification, window,
                                           {{QStringLiteral("width"), NumberWithMeasure(50 * kMeasurePerPoint)},
                                            {QStringLiteral("height"), NumberWithMeasure(20 * kMeasurePerPoint)}});
  EXPECT_EQ(vc->painting()->originalSize(), QSizeF(50, 20));
  EXPECT_EQ(undoTitle(vc), QStringLiteral("Undo Resize Painting"));
  EXPECT_TRUE(drawing()->isPaintingDirty());
  const QByteArray after = PaintState(vc);

  // The recorder is made after the resize, so the first posting it sees is the undo's.
  NotificationRecorder recorder({kSizeChange}, window);
  vc->undoEdit(nullptr);
  EXPECT_EQ(PaintState(vc), before);
  ASSERT_FALSE(recorder.posted().empty());
  const QVariantMap& info = recorder.posted().front().userInfo;
  EXPECT_TRUE(info.value(QStringLiteral("noUndo")).toBool());
  EXPECT_EQ(MeasureValue(info.value(QStringLiteral("width"))), 40 * kMeasurePerPoint);
  EXPECT_EQ(vc->width(), 40 * kMeasurePerPoint);
  // The size change of the undo opened no entry: one step to redo, none left.
  EXPECT_FALSE(vc->undoManager().isUndoAvailable());
  vc->redoEdit(nullptr);
  EXPECT_EQ(PaintState(vc), after);
  EXPECT_EQ(vc->height(), 20 * kMeasurePerPoint);
}

// The posted size equals the painting's 40 by 30, so no step is recorded and neither the painting
// nor the drawing is marked changed.
TEST_F(PaintTest, ResizingToTheSameSizeLeavesNoStep) {
  DRPaintVC* vc = openSolid(QSize(40, 30), Qt::red);
  NotificationCenter::defaultCenter().post(g_sizeChangeNotification, controller->window(),
                                           {{QStringLiteral("width"), NumberWithMeasure(40 * kMeasurePerPoint)},
                                            {QStringLiteral("height"), NumberWithMeasure(30 * kMeasurePerPoint)}});
  EXPECT_FALSE(vc->undoManager().isUndoAvailable());
  EXPECT_FALSE(vc->painting()->edited());
  EXPECT_FALSE(drawing()->isPaintingDirty());
}

// A 90-degree turn of 40 by 30 gives 30 by 40, both in the controller's measures and in the canvas
// size.
TEST_F(PaintTest, RotatingByNinetySwapsTheMeasures) {
  DRPaintVC* vc = openSolid(QSize(40, 30), Qt::red);
  const QByteArray before = PaintState(vc);
  ASSERT_TRUE(send(vc, QStringLiteral("rotateFixed:"), 90));
  EXPECT_EQ(vc->width(), 30 * kMeasurePerPoint);
  EXPECT_EQ(vc->height(), 40 * kMeasurePerPoint);
  EXPECT_EQ(undoTitle(vc), QStringLiteral("Undo Rotate"));
  // The canvas took the new size.
  EXPECT_EQ(view->paintingSize(), QSizeF(30, 40));
  const QByteArray after = PaintState(vc);
  vc->undoEdit(nullptr);
  EXPECT_EQ(PaintState(vc), before);
  EXPECT_EQ(vc->width(), 40 * kMeasurePerPoint);
  vc->redoEdit(nullptr);
  EXPECT_EQ(PaintState(vc), after);
}

// A cut is a single step. It puts TIFF and PNG data on the clipboard and leaves white where the
// pixels were.
TEST_F(PaintTest, CutIsOneStep) {
  DRPaintVC* vc = openSolid(QSize(40, 30), Qt::red);
  const QByteArray before = PaintState(vc);
  ASSERT_TRUE(send(vc, QStringLiteral("selectAll:")));
  ASSERT_TRUE(send(vc, QStringLiteral("cut:")));
  EXPECT_EQ(undoTitle(vc), QStringLiteral("Undo Cut"));
  EXPECT_EQ(vc->undoManager().undoCount(), 1u);
  // The pixels went to the clipboard and became white.
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(copied);
  EXPECT_TRUE(copied->hasFormat(QStringLiteral("image/tiff")));
  EXPECT_TRUE(copied->hasFormat(QStringLiteral("image/png")));
  EXPECT_EQ(vc->painting()->kolorAtPoint(QPointF(3, 3)), g_whiteKolor);
  const QByteArray after = PaintState(vc);
  vc->undoEdit(nullptr);
  EXPECT_EQ(PaintState(vc), before);
  vc->redoEdit(nullptr);
  EXPECT_EQ(PaintState(vc), after);
}

TEST_F(PaintTest, NudgesMergeIntoOneStepAndUndoRedoKeepThePixels) {
  DRPaintVC* vc = openSolid(QSize(40, 30), Qt::red);
  const QByteArray before = PaintState(vc);
  view->selectAll();
  // Three 1-pixel nudges merge into one step, with the floating rect at x 3. The uncovered strip x
  // 0–2 is white, so (1, 1) reads white.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(view->nudgeXBy(1, 0));
  EXPECT_EQ(vc->undoManager().undoCount(), 1u);
  EXPECT_EQ(undoTitle(vc), QStringLiteral("Undo Move Pixels"));
  EXPECT_EQ(view->floatingRect(), QRectF(3, 0, 40, 30));
  const QByteArray after = PaintState(vc);
  EXPECT_NE(after, before);
  // The hole the lifted pixels left is white (no transparency here).
  EXPECT_EQ(vc->painting()->kolorAtPoint(QPointF(1, 1)), g_whiteKolor);
  vc->undoEdit(nullptr);
  EXPECT_EQ(PaintState(vc), before);
  EXPECT_FALSE(view->floatingPixmap());
  vc->redoEdit(nullptr);
  EXPECT_EQ(PaintState(vc), after);
  // Another command in between starts a new step.
  ASSERT_TRUE(send(vc, QStringLiteral("invert:")));
  view->selectAll();
  ASSERT_TRUE(view->nudgeXBy(0, 1));
  EXPECT_EQ(vc->undoManager().undoCount(), 3u);
}

TEST_F(PaintTest, PasteUndoRedoKeepThePixels) {
  DRPaintVC* vc = openSolid(QSize(40, 30), Qt::white);
  const QByteArray before = PaintState(vc);
  auto data = std::make_unique<QMimeData>();
  QImage image(8, 6, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::blue);
  // An 8 by 6 blue PNG is pasted onto white. It floats, undo removes it, and redo floats it again.
  data->setData(QStringLiteral("image/png"), PngData(image));
  QApplication::clipboard()->setMimeData(data.release());
  ASSERT_TRUE(send(vc, QStringLiteral("paste:")));
  ASSERT_TRUE(view->floatingPixmap());
  const QByteArray after = PaintState(vc);
  EXPECT_NE(after, before);
  vc->undoEdit(nullptr);
  EXPECT_EQ(PaintState(vc), before);
  EXPECT_FALSE(view->floatingPixmap());
  vc->redoEdit(nullptr);
  EXPECT_EQ(PaintState(vc), after);
  // Redone, the pasted pixels float again where they were, and dropped they
  // are part of the painting.
  ASSERT_TRUE(view->floatingPixmap());
  // The painting's centre stays white while the paste floats; selectNone drops the paste into the
  // painting.
  EXPECT_EQ(vc->painting()->kolorAtPoint(QPointF(20, 15)), g_whiteKolor);
  view->selectNone(false);
  EXPECT_EQ(vc->painting()->kolorAtPoint(QPointF(20, 15)), 0x64FF0000u);
}

TEST_F(PaintTest, TheByteCapKeepsTheNewestSnapshots) {
  DRPaintVC* vc = openSolid(QSize(1024, 1024), Qt::red);
  // 20 << 20 is 20,971,520 bytes. One 1024 by 1024 snapshot counts at least 4 bytes per pixel (4
  // MiB), so only a few fit, and older ones are dropped to keep undoBytes under the cap.
  const uint64_t limit = 20u << 20;
  vc->setUndoByteLimit(limit);
  QByteArray previous;
  for (int i = 0; i < 30; ++i) {
    previous = PaintState(vc);
    ASSERT_TRUE(send(vc, QStringLiteral("invert:")));
    EXPECT_LE(vc->undoBytes(), limit) << i;
  }
  EXPECT_GE(vc->undoManager().undoCount(), 1u);
  EXPECT_LT(vc->undoManager().undoCount(), 25u);
  vc->undoEdit(nullptr);
  // The newest snapshot survives, so a single undo gives the state before the last invert.
  EXPECT_EQ(PaintState(vc), previous);
}

TEST_F(PaintTest, ASnapshotCountsItsPixels) {
  DRPaintVC* vc = openSolid(QSize(100, 50), Qt::red);
  ASSERT_TRUE(send(vc, QStringLiteral("invert:")));
  // At least 100 × 50 × 4 = 20,000 bytes for the one snapshot.
  EXPECT_GE(vc->undoBytes(), uint64_t(100 * 50 * 4));
  vc->undoEdit(nullptr);
  // The store still holds the snapshot to redo.
  EXPECT_GE(vc->undoBytes(), uint64_t(100 * 50 * 4));
}

// On a locked drawing, invert and fill change nothing, nudging fails without lifting pixels, and
// no step is recorded.
TEST_F(PaintTest, ALockedDrawingRefusesEveryEdit) {
  DRPaintVC* vc = openSolid(QSize(40, 30), Qt::red);
  const QByteArray before = PaintState(vc);
  drawing()->setLocked(true);
  view->selectAll();
  vc->invert(nullptr);
  vc->fill(nullptr);
  EXPECT_FALSE(view->nudgeXBy(1, 0));
  EXPECT_FALSE(view->floatingPixmap());
  EXPECT_EQ(PaintState(vc), before);
  EXPECT_FALSE(vc->undoManager().isUndoAvailable());
}

// Undoing a command that took the painting's transparency away brings the
// checkerboard back, as a change that adds transparency does.
TEST_F(PaintTest, UndoThatBringsTransparencyBackShowsItAgain) {
  // The left 20 columns are opaque red and the rest transparent, so the tab opens with a mask and
  // the normal display.
  QImage image(QSize(40, 30), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 20; ++x) image.setPixel(x, y, qRgba(255, 0, 0, 255));
  bitmap = addBitmap(DRPainting::paintingFromImage(CSImage::initWithCGImage(image, QSizeF(0, 0))));
  DRPaintVC* vc = openTab(bitmap);
  ASSERT_TRUE(vc);
  ASSERT_TRUE(vc->hasMask());
  ASSERT_EQ(vc->pixmapDisplay(), kPixmapDisplayNormal);
  ASSERT_TRUE(triggerMenu(QStringLiteral("blur:")));
  // Whether blur removed the transparency is only reported in the message; undo must restore the
  // mask and the normal display either way.
  const bool blurRemovedTransparency = !vc->hasMask();
  ASSERT_TRUE(triggerMenu(QStringLiteral("undoEdit:")));
  EXPECT_TRUE(vc->hasMask());
  EXPECT_EQ(vc->pixmapDisplay(), kPixmapDisplayNormal) << "blur removed transparency: " << blurRemovedTransparency;
}
