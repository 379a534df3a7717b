// The drawing canvas's automatic scroll while a drag holds the pointer past
// the edge of its view: bounded speed, none over another of the
// application's windows, and Undo of the move bringing the shape back into
// view. The pointer really rests where the tests put it, and the canvas's
// own timer carries the drag on, its ticks fired by the tests on a clock
// they move.

#include <QCursor>
#include <QScrollBar>
#include <functional>

#include "DrawVCFixture.h"
#include "ui/AutoscrollTicks.h"
#include "ui/EventDriver.h"
#include "ui/editor/DRAutoscroll.h"

namespace {

TEST(DrawAutoscrollStepTest, GrowsWithTheDistanceButStaysBelowTheBound) {
  struct Row {
    double pastEdge, seconds, zoom;
    double least, most;
  } rows[] = {
      {0, 0.1, 1, 0, 0},
      {-5, 0.1, 1, 0, 0},
      {10, 0, 1, 0, 0},
      {10, 0.1, 1, 3.9, 4.1},
      {150, 0.1, 1, 45, 46},
      {380, 0.1, 1, 59, 60},
      {5000, 0.1, 1, 59.9, 60},
      // A late tick never catches up.
      {380, 2, 1, 59, 60},
      // Zoomed in, the same pixels; zoomed out, fewer: never more than the
      // bound in points of the drawing.
      {380, 0.1, 4, 59, 60},
      {380, 0.1, 0.25, 14.7, 15},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.pastEdge << " px, " << row.seconds << " s, zoom " << row.zoom);
    const double step = DRAutoscroll::step(row.pastEdge, row.seconds, row.zoom);
    EXPECT_GE(step, row.least);
    EXPECT_LE(step, row.most);
  }
  double previous = 0;
  for (double pastEdge = 1; pastEdge < 2000; pastEdge *= 1.5) {
    const double speed = DRAutoscroll::speed(pastEdge);
    EXPECT_GT(speed, previous) << pastEdge;
    EXPECT_LT(speed, DRAutoscroll::kMaxSpeed) << pastEdge;
    previous = speed;
  }
}

class DrawViewAutoscrollTest : public DrawVCFixture {
 public:
  static constexpr QRectF kShape{100, 100, 60, 40};
  static constexpr QPointF kPress{120, 120};

  void SetUp() override {
    DrawVCFixture::SetUp();
    // Only moves here: a pointer at rest never turns into a drag out.
    DRDrawView::setHoldInterval(60 * 1000);
    ellipse = addEllipse(kShape);
    ellipse->setFillKolor(g_blackKolor);
    canvas->setDrawingFrame();
    mouse = std::make_unique<EventDriver>(canvas);
  }
  void TearDown() override { DRDrawView::setHoldInterval(-1); }

  double shapeX() const { return ConvertMeasureRect(ellipse->frame()).x(); }
  int scrolled() const { return scroll->horizontalScrollBar()->value(); }
  // Presses on the ellipse, moves it a little, then puts the pointer at the
  // global point and leaves it there for `milliseconds` of the canvas's
  // timer, and then until `until` holds, as a user holding the button
  // would; answers the time it was held.
  double holdAt(QPoint global, int milliseconds, const std::function<bool()>& until = {}) {
    mouse->press(kPress);
    mouse->move(kPress + QPointF(10, 0));
    QCursor::setPos(global);
    mouse->move(canvas->mapFromGlobal(QPointF(global)));
    EXPECT_NE(AutoscrollTimer(canvas), nullptr);
    const double seconds = HoldPastTheEdge(canvas, services, int(milliseconds / 1000.0 / DRAutoscroll::kLongestStep),
                                           DRAutoscroll::kLongestStep, until);
    if (until) EXPECT_TRUE(until());
    mouse->release(canvas->mapFromGlobal(QPointF(global)));
    return seconds;
  }

  DRElementEllipse* ellipse = nullptr;
  std::unique_ptr<EventDriver> mouse;
};

// 380 pixels past the right edge for about a second: the view scrolls, but
// no farther than the bound allows, and the shape stays under the pointer.
TEST_F(DrawViewAutoscrollTest, ADragHeldPastTheEdgeScrollsNoFasterThanTheBound) {
  const QPoint viewportRight = scroll->viewport()->mapToGlobal(QPoint(kViewport.width(), 0));
  const QPoint global(viewportRight.x() + 380, canvas->mapToGlobal(kPress.toPoint()).y());
  const double seconds = holdAt(global, 1000, [this] { return scrolled() > 0; });
  EXPECT_GT(scrolled(), 0);
  EXPECT_LE(scrolled(), DRAutoscroll::kMaxSpeed * (seconds + DRAutoscroll::kLongestStep));
  EXPECT_LE(shapeX() - kShape.x(),
            kViewport.width() + 380 - kPress.x() + DRAutoscroll::kMaxSpeed * (seconds + DRAutoscroll::kLongestStep));
  // Under the pointer, 380 past the edge of the view as it ended.
  EXPECT_EQ(shapeX(), kShape.x() + (kViewport.width() + 380 + scrolled() - kPress.x()));
}

// Over a second window of the application the user aims at that window: the
// shape follows the pointer, the view does not scroll.
TEST_F(DrawViewAutoscrollTest, OverAnotherWindowTheViewDoesNotScroll) {
  HarnessWindow other(QSize(400, 400));
  other.move(harness.frameGeometry().right() + 40, harness.y());
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  const QPoint global = other.mapToGlobal(QPoint(100, 120));
  ASSERT_GT(canvas->mapFromGlobal(global).x(), kViewport.width());
  holdAt(global, 600);
  EXPECT_EQ(scrolled(), 0);
  EXPECT_EQ(shapeX(), kShape.x() + canvas->mapFromGlobal(global).x() - kPress.x());
}

// The drag took the view far to the right; Undo brings the shape back and
// the view back to it.
TEST_F(DrawViewAutoscrollTest, UndoOfTheMoveScrollsBackToTheShape) {
  const QPoint viewportRight = scroll->viewport()->mapToGlobal(QPoint(kViewport.width(), 0));
  holdAt(QPoint(viewportRight.x() + 380, canvas->mapToGlobal(kPress.toPoint()).y()), 1200,
         [this] { return !canvas->visibleRect().intersects(kShape); });
  ASSERT_FALSE(canvas->visibleRect().intersects(kShape));
  ASSERT_EQ(undoTitle(), QStringLiteral("Undo Move"));
  perform("undoEdit:");
  EXPECT_EQ(ConvertMeasureRect(ellipse->frame()), kShape);
  EXPECT_TRUE(canvas->visibleRect().contains(kShape)) << scrolled();
}

}  // namespace
