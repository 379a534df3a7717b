// Pasted pixels floating above a painting: Delete, Backspace and Cut
// discard them and keep the painting under them, and undo brings them back
// floating where they were; a move or a nudge undone puts them back too.
// Commands come from the window's menu items and keys on the canvas as
// well as from the controller.

#include <QTest>

#include "PaintFixture.h"
#include "ui/EventDriver.h"

namespace {

// What the floating pixels are: their bytes and where they lie.
struct Floating {
  QByteArray pixels;
  QRectF rect;
  bool operator==(const Floating&) const = default;
};

class PaintFloatingTest : public PaintTest {
 protected:
  // A red painting with an 8 x 6 blue picture pasted over its middle.
  DRPaintVC* openWithPaste() {
    DRPaintVC* vc = openSolid(QSize(40, 30), Qt::red);
    if (!vc) return nullptr;
    painted = PaintState(vc);
    if (!pasteImage(vc, QSize(8, 6), Qt::blue)) return nullptr;
    pasted = floating();
    return vc;
  }
  // The floating pixels now; empty when there are none.
  Floating floating() const {
    const CSPixmap* map = view->floatingPixmap();
    if (!map) return {};
    const PixelBitmap bits = map->bitmap();
    QByteArray bytes;
    for (int y = 0; y < bits.height; ++y)
      bytes.append(reinterpret_cast<const char*>(bits.row(y)), qsizetype(bits.width) * 4);
    return {bytes, view->floatingRect()};
  }
  // The painting alone, without the floating pixels.
  static QByteArray paintingOnly(DRPaintVC* vc) { return PaintState(vc, false); }
  QByteArray painted;
  Floating pasted;
};

}  // namespace

TEST_F(PaintFloatingTest, DeleteAndCutDiscardPastedPixelsAndUndoBringsThemBackFloating) {
  enum Way { kController, kMenu, kKey };
  struct Row {
    const char* name;
    Way way;
    const char* selector;
    Qt::Key key;
    const char* undo;
  };
  const Row rows[] = {
      {"delete: sent", kController, "delete:", Qt::Key_unknown, "Undo Delete"},
      {"cut: sent", kController, "cut:", Qt::Key_unknown, "Undo Cut"},
      {"Delete item", kMenu, "delete:", Qt::Key_unknown, "Undo Delete"},
      {"Cut item", kMenu, "cut:", Qt::Key_unknown, "Undo Cut"},
      {"Delete key", kKey, nullptr, Qt::Key_Delete, "Undo Delete"},
      {"Backspace key", kKey, nullptr, Qt::Key_Backspace, "Undo Delete"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DRPaintVC* vc = openWithPaste();
    ASSERT_TRUE(vc);
    const size_t steps = vc->undoManager().undoCount();
    switch (row.way) {
      case kController:
        ASSERT_TRUE(send(vc, QString::fromLatin1(row.selector)));
        break;
      case kMenu:
        ASSERT_TRUE(triggerMenu(QString::fromLatin1(row.selector)));
        break;
      case kKey:
        QTest::keyClick(view, row.key);
        break;
    }
    // The pasted pixels are gone and the painting under them is untouched.
    EXPECT_FALSE(view->floatingPixmap());
    EXPECT_FALSE(view->hasSelection());
    EXPECT_EQ(PaintState(vc), painted);
    EXPECT_EQ(vc->undoManager().undoCount(), steps + 1);
    EXPECT_EQ(undoTitle(vc), QString::fromLatin1(row.undo));

    // Undone: floating again where they were, the painting as it was.
    if (row.way == kMenu)
      ASSERT_TRUE(triggerMenu(QStringLiteral("undoEdit:")));
    else
      vc->undoEdit(nullptr);
    EXPECT_EQ(floating(), pasted);
    EXPECT_TRUE(view->selectionMask());
    EXPECT_EQ(view->selectionRect(), pasted.rect);
    EXPECT_EQ(paintingOnly(vc), painted);
    // Redone and undone again: the same each time.
    vc->redoEdit(nullptr);
    EXPECT_FALSE(view->floatingPixmap());
    EXPECT_EQ(PaintState(vc), painted);
    vc->undoEdit(nullptr);
    EXPECT_EQ(floating(), pasted);
    // Dropped at last, the pixels are merged as pasted.
    view->selectNone(false);
    EXPECT_EQ(vc->painting()->kolorAtPoint(pasted.rect.center()), 0x64FF0000u);
    EXPECT_EQ(vc->painting()->kolorAtPoint(QPointF(1, 1)), 0x640000FFu);
  }
}

TEST_F(PaintFloatingTest, UndoOfAMoveOrANudgePutsThePastedPixelsBack) {
  enum Way { kDrag, kArrowKey, kNudge };
  struct Row {
    const char* name;
    Way way;
  };
  for (const Row row : {Row{"drag", kDrag}, Row{"arrow key", kArrowKey}, Row{"nudges", kNudge}}) {
    SCOPED_TRACE(row.name);
    DRPaintVC* vc = openWithPaste();
    ASSERT_TRUE(vc);
    const QPointF inside = view->scalePoint(pasted.rect.center());
    switch (row.way) {
      case kDrag: {
        EventDriver mouse(view);
        mouse.setStep(1000);
        mouse.drag(inside, {inside + QPointF(2, 1)}, inside + QPointF(5, 3));
        break;
      }
      case kArrowKey:
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Down);
        break;
      case kNudge:
        ASSERT_TRUE(view->nudgeXBy(3, 0));
        ASSERT_TRUE(view->nudgeXBy(0, 2));
        break;
    }
    const Floating moved = floating();
    ASSERT_EQ(moved.pixels, pasted.pixels);
    ASSERT_NE(moved.rect, pasted.rect);
    EXPECT_EQ(paintingOnly(vc), painted);

    vc->undoEdit(nullptr);
    EXPECT_EQ(floating(), pasted);
    EXPECT_EQ(view->selectionRect(), pasted.rect);
    EXPECT_EQ(paintingOnly(vc), painted);
    vc->redoEdit(nullptr);
    EXPECT_EQ(floating(), moved);
    EXPECT_EQ(paintingOnly(vc), painted);
    // Back to before the paste.
    vc->undoEdit(nullptr);
    vc->undoEdit(nullptr);
    EXPECT_FALSE(view->floatingPixmap());
    EXPECT_EQ(PaintState(vc), painted);
  }
}

TEST_F(PaintFloatingTest, LiftedPixelsNudgedAndUndoneLeaveTheSelectionAsItWas) {
  DRPaintVC* vc = openSolid(QSize(40, 30), Qt::red);
  const QByteArray before = PaintState(vc);
  view->selectAll();
  ASSERT_TRUE(view->nudgeXBy(2, 0));
  vc->undoEdit(nullptr);
  // Nothing floats: the pixels were the painting's when the step began.
  EXPECT_FALSE(view->floatingPixmap());
  EXPECT_TRUE(view->hasSelection());
  EXPECT_EQ(PaintState(vc), before);
}
