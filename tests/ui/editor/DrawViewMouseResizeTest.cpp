// Resizing by grab dots through real mouse events: corners and sides, from
// the centre, squares and kept proportions with Option, the pixel grid of
// the zoom, refused rectangles, line ends, and selections too large to have
// dots.

#include <cmath>

#include "DrawVCFixture.h"
#include "DrawViewFixture.h"
#include "testkit/ImageCompare.h"
#include "ui/HarnessWindow.h"
#include "support/GraphicsHelpers.h"

namespace {

// The CanvasMouse is made after the fixture's setup, because the canvas exists only from then on.
class DrawViewMouseResizeTest : public DrawVCFixture {
 public:
  void SetUp() override {
    DrawVCFixture::SetUp();
    mouse = std::make_unique<CanvasMouse>(canvas);
  }
  // The whole point inside the centre of a grab dot as the element draws it.
  static QPointF DotPoint(const DRElement* element, int dot) {
    // Asks the element for its eight grab-dot rectangles, given its frame in points. It then takes
    // the chosen dot's centre and floors it to a whole point. For example, a centre at (110.5,
    // 60.5) gives a press at (110, 60), which is still inside the dot.
    std::array<QRectF, 8> rects;
    element->getGrabDotRects(rects, ConvertMeasureRect(element->frame()));
    const QPointF centre = rects[size_t(dot)].center();
    return QPointF(std::floor(centre.x()), std::floor(centre.y()));
  }
  static QRectF FrameOf(const DRElement* element) { return ConvertMeasureRect(element->frame()); }
  // The ends of a line on the page (view units).
  static std::pair<QPointF, QPointF> Ends(const DRElementLine* line) {
    // While a line is under construction, its start and end points are read as page coordinates.
    // Otherwise they are offsets from the frame's top left.
    const QPointF origin = line->isUnderConstruction() ? QPointF() : FrameOf(line).topLeft();
    return {origin + ConvertMeasurePoint(line->startPoint()), origin + ConvertMeasurePoint(line->endPoint())};
  }

  std::unique_ptr<CanvasMouse> mouse;
};

TEST_F(DrawViewMouseResizeTest, FrameDotsResizeOneElement) {
  enum Kind { kPlain, kFromCentre, kProportional };
  struct Row {
    const char* name;
    Kind kind;
    QRectF frame;
    int dot;
    // The dot numbers in the rows are 0 top-left, 1 top-middle, 4 bottom-right, 5 bottom-middle, 6
    // bottom-left and 7 left-middle.
    QPointF by;  // the pointer's movement
    bool option;
    double zoom;
    // Worked cases from the rows. Dragging bottom-right by (20, 10) turns 100 by 50 into 120 by
    // 60. From the centre, (10, 6) grows each side, giving (40, 44, 120, 62). A width of 100.25
    // plus 20 becomes 120.5 at zoom 2 (half points) but 121 at zoom 1 and at zoom 0.5 (whole
    // points). A quarter point at zoom 4 changes nothing.
    QRectF expected;  // the frame before when refused
  } rows[] = {
      {"bottom-right", kPlain, {10, 10, 100, 50}, 4, {20, 10}, false, 1, {10, 10, 120, 60}},
      {"top-left", kPlain, {10, 10, 100, 50}, 0, {-5, -4}, false, 1, {5, 6, 105, 54}},
      {"top-left past the bottom-right: refused", kPlain, {10, 10, 100, 50}, 0, {110, 60}, false, 1,
       {10, 10, 100, 50}},
      {"left-middle moves only the left side", kPlain, {10, 10, 100, 50}, 7, {30, 25}, false, 1, {40, 10, 70, 50}},
      {"bottom-middle", kPlain, {10, 10, 100, 50}, 5, {40, -20}, false, 1, {10, 10, 100, 30}},
      {"from the centre: the centre stays", kFromCentre, {50, 50, 100, 50}, 4, {10, 6}, false, 1,
       {40, 44, 120, 62}},
      {"from the centre, top-middle", kFromCentre, {50, 50, 100, 50}, 1, {0, -10}, false, 1, {50, 40, 100, 70}},
      {"from the centre, left-middle", kFromCentre, {50, 50, 100, 50}, 7, {-10, 0}, false, 1, {40, 50, 120, 50}},
      {"Option, bottom-right: a square of the horizontal distance", kPlain, {10, 10, 100, 50}, 4, {10, 80}, true, 1,
       {10, 10, 110, 110}},
      {"Option, bottom-left: a square of the larger distance", kPlain, {50, 10, 100, 50}, 6, {-10, 80}, true, 1,
       {20, 10, 130, 130}},
      {"Option, bottom-left, the horizontal distance larger", kPlain, {50, 10, 100, 50}, 6, {-40, 10}, true, 1,
       {10, 10, 140, 140}},
      {"Option, top-left: a square of the horizontal distance", kPlain, {50, 150, 100, 50}, 0, {-10, 30}, true, 1,
       {40, 90, 110, 110}},
      {"proportions kept: top-middle sets the width from the height", kProportional, {10, 40, 100, 50}, 1, {0, -20},
       true, 1, {10, 20, 140, 70}},
      {"proportions kept: bottom-right follows the width", kProportional, {10, 40, 100, 50}, 4, {20, 50}, true, 1,
       {10, 40, 120, 60}},
      {"proportions not kept without the constraint", kProportional, {10, 40, 100, 50}, 1, {0, -20}, false, 1,
       {10, 20, 100, 70}},
      {"zoom 2: edges on half points", kPlain, {10, 10, 100.25, 50}, 4, {20, 10}, false, 2, {10, 10, 120.5, 60}},
      {"zoom 1: edges on whole points", kPlain, {10, 10, 100.25, 50}, 4, {20, 10}, false, 1, {10, 10, 121, 60}},
      {"zoom 0.5: edges on whole points", kPlain, {10, 10, 100.25, 50}, 4, {20, 10}, false, 0.5, {10, 10, 121, 60}},
      {"one pixel at zoom 4 changes nothing", kPlain, {10, 10, 40, 20}, 4, {0.25, 0.25}, false, 4,
       {10, 10, 40, 20}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    canvas->setZoomValue(row.zoom);
    DRElement* element;
    // The proportional rows use a test element that keeps its original proportions. The other rows
    // use a plain rectangle, resized from its centre only when the row asks for it.
    if (row.kind == kProportional) {
      auto keeps = std::make_unique<TestElement>(kElementRectangle);
      keeps->setKeepsOriginalProportions(true);
      keeps->setFrame(ConvertViewRect(row.frame));
      keeps->setOriginalSize(CSPoint{keeps->frame().width, keeps->frame().height});
      element = add(std::move(keeps));
    } else {
      element = addRect(row.frame);
      element->setResizeFromCenter(row.kind == kFromCentre);
    }
    // The element is selected and the change is announced, so its grab dots are there to press.
    canvas->setSelection({element});
    canvas->selectionDidChange();
    // A refused resize must leave the undo title exactly as it was before the drag.
    const QString before = undoTitle();

    const QPointF at = DotPoint(element, row.dot);
    mouse->setModifiers(row.option ? Qt::AltModifier : Qt::NoModifier);
    mouse->press(at);
    // The press must land on the chosen dot and start a resize with that dot. The element stays
    // marked as resizing until the release.
    ASSERT_EQ(canvas->trackType(), kTrackResize);
    ASSERT_EQ(canvas->grabDot(), row.dot);
    EXPECT_TRUE(element->isResizing());
    mouse->move(at + row.by);
    mouse->release(at + row.by);
    // Clears the modifiers so that Option does not carry into the next row.
    mouse->setModifiers({});

    EXPECT_EQ(FrameOf(element), row.expected);
    EXPECT_EQ(undoTitle(), row.expected == row.frame ? before : QStringLiteral("Undo Size"));
    // After the release, the element's resize and casing flags are cleared, and the element alone
    // is selected.
    EXPECT_FALSE(element->isResizing());
    EXPECT_FALSE(element->suppressCasing());
    EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{element});
  }
}

TEST_F(DrawViewMouseResizeTest, AGrabDotSelectsItsElementAloneAndMergesTheDragIntoOneStep) {
  DRElementRectangle* first = addRect(QRectF(10, 10, 60, 40));
  DRElementRectangle* second = addRect(QRectF(120, 10, 60, 40));
  select({0, 1});
  // A snapshot of the whole drawing, which the single undo must bring back exactly.
  const SavedBlocks before = SaveBlocks(drawing);
  const QPointF at = DotPoint(second, 4);
  // A press on the second element's dot narrows the selection of two down to that element.
  mouse->press(at);
  EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{second});
  // Five moves of (4, 2) each, ending at (20, 10), the release point.
  for (int step = 1; step <= 5; ++step) mouse->move(at + QPointF(4 * step, 2 * step));
  mouse->release(at + QPointF(20, 10));
  // 60 by 40 plus (20, 10) gives 80 by 50. The first rectangle is untouched.
  EXPECT_EQ(FrameOf(second), QRectF(120, 10, 80, 50));
  EXPECT_EQ(FrameOf(first), QRectF(10, 10, 60, 40));
  // A single undo restores the snapshot, so the five moves made one step.
  perform("undoEdit:");
  EXPECT_EQ(SaveBlocks(drawing), before);
  EXPECT_FALSE(vc.undoManager().validateState(true, nullptr));
}

// Above 1,000 selected elements (Select All in a big drawing) no element
// shows grab dots and a press on a selected element where a neighbour's
// dot lies moves the whole selection; up to 1,000 that dot resizes its
// element alone.
TEST_F(DrawViewMouseResizeTest, ASelectionOfMoreThanAThousandHasNoGrabDotsAndMovesWhole) {
  // Squares of 10 points 5 apart: each one's side dots reach into its
  // neighbours.
  constexpr int kColumns = 40;
  // Squares of side 10, 15 apart, in 40 columns. A thousand squares fill 25 rows, and the 1001st
  // starts a 26th.
  constexpr double kPitch = 15, kSide = 10;
  const struct Row {
    const char* name;
    int count;
    bool dots;
  } rows[] = {
      {"a thousand: the dot resizes its element", 1000, true},
      {"one more: the press moves the selection", 1001, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    for (int i = 0; i < row.count; ++i) {
      addRect(QRectF(10 + (i % kColumns) * kPitch, 10 + (i / kColumns) * kPitch, kSide, kSide))
          ->setFillKolor(g_blackKolor);
    }
    // Sizes the canvas to the whole grid before selecting all.
    canvas->setDrawingFrame();
    perform("selectAll:");
    ASSERT_EQ(canvas->selection().size(), size_t(row.count));
    DRElement* first = drawing.elements()[0].get();
    // The element objects themselves must survive the gesture, whether it resizes or moves.
    const std::vector<DRElement*> before = elementPointers();

    // Between the first square's bottom edge and its casing only the dots
    // of its bottom side and of the square below draw.
    const QImage image = HarnessWindow::grabView(canvas);
    // A strip 10 wide and 3 high just below the first square, whose bottom edge is at y 20.
    const int ink = InkCount(image, QRect(10, 21, 10, 3));
    if (row.dots)
      EXPECT_GT(ink, 0);
    else
      EXPECT_EQ(ink, 0);

    // On the second square, inside the first one's right-middle dot.
    const QPointF at(27, 15);
    mouse->press(at);
    EXPECT_EQ(canvas->trackType(), row.dots ? kTrackResize : kTrackMove);
    mouse->move(at + QPointF(20, 10));
    mouse->release(at + QPointF(20, 10));

    if (row.dots) {
      // The right-middle dot takes only the horizontal 20 of the (20, 10) movement, so the width
      // goes from 10 to 30.
      EXPECT_EQ(FrameOf(first), QRectF(10, 10, 30, 10));
      EXPECT_EQ(FrameOf(drawing.elements()[1].get()), QRectF(25, 10, kSide, kSide));
      EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{first});
    } else {
      for (int i = 0; i < row.count; ++i) {
        // In the move case every square shifts by (20, 10), so column 0 of row 0 goes from (10,
        // 10) to (30, 20).
        ASSERT_EQ(FrameOf(drawing.elements()[size_t(i)].get()),
                  QRectF(30 + (i % kColumns) * kPitch, 20 + (i / kColumns) * kPitch, kSide, kSide))
            << i;
      }
      EXPECT_EQ(canvas->selection().size(), size_t(row.count));
    }
    EXPECT_EQ(elementPointers(), before);
  }
}

TEST_F(DrawViewMouseResizeTest, LineEndsFollowThePointerOrSnapTo45Degrees) {
  struct Row {
    const char* name;
    int dot;  // 10 start, 11 end
    QPointF by;
    bool option;
  } rows[] = {
      {"the end follows the pointer", kGrabDotLineEnd, {10, -5}, false},
      {"the start follows the pointer", kGrabDotLineStart, {-10, 30}, false},
      {"Option: the end snaps to horizontal", kGrabDotLineEnd, {10, -5}, true},
      {"Option: the end snaps to a diagonal", kGrabDotLineEnd, {-15, 30}, true},
      {"Option: the start snaps to vertical", kGrabDotLineStart, {76, 5}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    DRElementLine* line = addLine(QRectF(20, 20, 80, 25));  // (20, 20) to (100, 45)
    canvas->setSelection({line});
    canvas->selectionDidChange();
    const auto [startBefore, endBefore] = Ends(line);
    const bool start = row.dot == kGrabDotLineStart;

    // Among the line's dot rectangles, index 0 is its start and index 1 its end. grabDot() reports
    // them as kGrabDotLineStart and kGrabDotLineEnd.
    const QPointF at = DotPoint(line, start ? 0 : 1);
    mouse->setModifiers(row.option ? Qt::AltModifier : Qt::NoModifier);
    mouse->press(at);
    ASSERT_EQ(canvas->grabDot(), row.dot);
    // The line stays under construction during the drag, which also changes how Ends reads its
    // points.
    EXPECT_TRUE(line->isUnderConstruction());
    mouse->move(at + row.by);
    mouse->release(at + row.by);
    mouse->setModifiers({});

    EXPECT_FALSE(line->isUnderConstruction());
    const auto [startAfter, endAfter] = Ends(line);
    // The end that was not grabbed must not move.
    const QPointF fixed = start ? endBefore : startBefore;
    const QPointF moved = start ? startAfter : endAfter;
    EXPECT_EQ(start ? endAfter : startAfter, fixed);
    const QPointF wanted = (start ? startBefore : endBefore) + row.by;
    if (!row.option) {
      EXPECT_EQ(moved, wanted);
    } else {
      // With Option, the offset from the fixed end must be horizontal, vertical or an exact
      // diagonal, within 1e-3.
      const QPointF d = moved - fixed;
      EXPECT_TRUE(d.x() == 0 || d.y() == 0 || std::fabs(std::fabs(d.x()) - std::fabs(d.y())) < 1e-3)
          << d.x() << ", " << d.y();
      // The rows are chosen so that snapping must move the point. For example, the end (100, 45) +
      // (10, -5) = (110, 40) lies at (90, 20) from the start, which is neither on an axis nor on a
      // diagonal.
      EXPECT_NE(moved, wanted);
    }
    // The frame spans the two ends.
    EXPECT_EQ(FrameOf(line), RectFromPoints(startAfter, endAfter));
    EXPECT_EQ(undoTitle(), QStringLiteral("Undo Size"));
  }
}

}  // namespace
