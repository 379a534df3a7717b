// Mouse gestures that change the drawing, with the drawing controller's real
// undo store: new elements, moving (dead zone, edges, Shift, Option, align
// snapping), rotating, the eyedropper's Command-click and nudging.

#include <cmath>

#include "DrawVCFixture.h"
#include "DrawViewFixture.h"
#include "model/DRElementText.h"
#include "model/DRSettings.h"
#include "support/GraphicsHelpers.h"
#include "ui/editor/EditorNotifications.h"

namespace {

// Tests that mouse gestures and arrow-key nudges on the canvas change the drawing and record the
// expected steps in the drawing controller's undo store. Each test builds elements through the
// fixture's helpers, sets a selection, then drives a CanvasMouse through presses, moves and
// releases with chosen buttons and modifiers. It then checks frames, selection and the title of
// the next Undo, and sometimes performs undoEdit: or redoEdit: to see that the step restores the
// drawing. Modifiers set on the mouse stay in force until cleared, so each gesture ends by
// resetting them to none before the next one.
constexpr int64_t kDegree = 12700;
// A fill colour unlike the black that addFilled gives, so the eyedropper test can tell an applied
// colour from the element's own.
constexpr Kolor kRed = MakeKolor(255, 0, 0);

class DrawViewMouseUndoTest : public DrawVCFixture {
 public:
  // The base SetUp runs first so the canvas is in place before the mouse is built on it.
  void SetUp() override {
    DrawVCFixture::SetUp();
    mouse = std::make_unique<CanvasMouse>(canvas);
  }

  // Switches tools by posting the tool-changed notification, with harness as sender and the tool's
  // number under g_toolKey, so the canvas reacts as it would to a palette choice; the assert
  // checks the canvas actually took the tool.
  void selectTool(DRTool tool) {
    NotificationCenter::defaultCenter().post(g_toolChangedNotification, &harness, {{g_toolKey, int(tool)}});
    ASSERT_EQ(canvas->currentTool(), tool);
  }
  // Replaces any earlier selection, then tells the canvas it changed so it reacts as after a
  // user's choice.
  void selectOnly(std::initializer_list<DRElement*> elements) {
    canvas->setSelection(elements);
    canvas->selectionDidChange();
  }
  // A rectangle filled black, so that a press anywhere on it hits it.
  DRElementRectangle* addFilled(const QRectF& frame) {
    DRElementRectangle* rect = addRect(frame);
    rect->setFillKolor(g_blackKolor);
    return rect;
  }
  // Converts the stored frame to view points, the units of the QRectF literals the tests build
  // elements with.
  static QRectF FrameOf(const DRElement* element) { return ConvertMeasureRect(element->frame()); }
  // The last element in the drawing's list; the tests read it as the one just created or
  // duplicated.
  DRElement* front() const { return drawing.elements().back().get(); }

  std::unique_ptr<CanvasMouse> mouse;
};

// Before each row a nudge of the marker leaves "Undo Move" on top, so afterwards the title shows
// whether the tool drag added its own "Add Object" step or left none.
TEST_F(DrawViewMouseUndoTest, ToolDragsMakeSelectedElementsUnderOneStep) {
  // A marker at 10,200 lies off every drag path in the rows, so no drag hits it.
  DRElementRectangle* marker = addFilled(QRectF(10, 200, 20, 20));
  // Expected type and frame are read only when kept is true. The rows show the frame is
  // normalized: dragging from 130,90 to 50,40 gives the same 50,40,80,50 as the other way. With
  // Option an 80 x 30 drag becomes 80 x 80, the longer side.
  struct Row {
    const char* name;
    DRTool tool;
    QPointF from, to;
    Qt::KeyboardModifiers modifiers;
    bool kept;
    int32_t type;
    QRectF frame;
  } rows[] = {
      {"rectangle", kToolRectangle, {50, 40}, {130, 90}, {}, true, kElementRectangle, {50, 40, 80, 50}},
      {"rectangle dragged up and left", kToolRectangle, {130, 90}, {50, 40}, {}, true, kElementRectangle,
       {50, 40, 80, 50}},
      {"Option reverses the constraint: a square", kToolRectangle, {50, 40}, {130, 70}, Qt::AltModifier, true,
       kElementRectangle, {50, 40, 80, 80}},
      {"a 20 x 1 rectangle is dropped with its step", kToolRectangle, {50, 40}, {70, 41}, {}, false, 0, {}},
      {"a 20 x 1 line stays", kToolLine, {50, 40}, {70, 41}, {}, true, kElementLine, {50, 40, 20, 1}},
      {"ellipse", kToolEllipse, {60, 30}, {90, 100}, {}, true, kElementEllipse, {60, 30, 30, 70}},
      {"a click with the rectangle tool makes nothing", kToolRectangle, {50, 40}, {50, 40}, {}, false, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The change before: a move of the marker.
    selectTool(kToolSelect);
    selectOnly({marker});
    ASSERT_TRUE(canvas->nudgeXBy(1, 0));
    ASSERT_EQ(undoTitle(), QStringLiteral("Undo Move"));
    // Counted after the nudge, so the comparison measures only what the tool drag adds.
    const size_t count = drawing.elements().size();

    selectTool(row.tool);
    mouse->setModifiers(row.modifiers);
    mouse->drag(row.from, row.to);
    mouse->setModifiers({});

    // Whether kept or dropped, nothing is left under construction after the release.
    EXPECT_EQ(canvas->newElement(), nullptr);
    if (row.kept) {
      ASSERT_EQ(drawing.elements().size(), count + 1);
      EXPECT_EQ(front()->elementType(), row.type);
      EXPECT_EQ(FrameOf(front()), row.frame);
      EXPECT_FALSE(front()->isUnderConstruction());
      EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{front()});
      EXPECT_EQ(undoTitle(), QStringLiteral("Undo Add Object"));
    } else {
      // A dropped element takes its step with it: the title falls back to the marker's move and
      // the selection is empty.
      EXPECT_EQ(drawing.elements().size(), count);
      EXPECT_TRUE(canvas->selection().empty());
      EXPECT_EQ(undoTitle(), QStringLiteral("Undo Move"));
    }
  }
}

// Press at 120,120. A move of exactly 3.0 points, as to 123,120 or 120,117, or of 2.83 to 122,122,
// moves nothing. A move of 3.16 to 123,121 moves, so the distance must exceed 3.
TEST_F(DrawViewMouseUndoTest, MoveBeginsBeyondThreePoints) {
  DRElementRectangle* rect = addFilled(QRectF(100, 100, 40, 40));
  struct Row {
    QPointF to;
    bool moves;
  } rows[] = {
      {{123, 120}, false},  // 3.0 points
      {{120, 117}, false},
      {{122, 122}, false},  // 2.83
      {{123, 121}, true},   // 3.16
      {{124, 120}, true},
      {{116, 116}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.to.x() << "," << row.to.y());
    // Reset on each row, since moving rows shift the rectangle.
    rect->setFrame(PtRect(100, 100, 40, 40));
    selectOnly({rect});
    // Taken before the drag so a row that does not move can show that no step was added.
    const QString before = undoTitle();
    mouse->drag(QPointF(120, 120), row.to);
    // Once past the dead zone the element follows the whole pointer movement, with no 3-point lag.
    const QPointF shift = row.moves ? row.to - QPointF(120, 120) : QPointF();
    EXPECT_EQ(FrameOf(rect), QRectF(QPointF(100, 100) + shift, QSizeF(40, 40)));
    EXPECT_EQ(undoTitle(), row.moves ? QStringLiteral("Undo Move") : before);
    EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{rect});
  }
}

// Press at 70,90 on right, then to 0,0, a movement of -70,-90. Left alone would reach -60,-40, so
// the shared movement is cut to -10,-50, the most that keeps the leftmost x and topmost y at zero:
// left lands on 0,0 and right on 50,30.
TEST_F(DrawViewMouseUndoTest, MovingLeftStopsAtTheEdgeAsOneStep) {
  DRElementRectangle* left = addFilled(QRectF(10, 50, 20, 20));
  DRElementRectangle* right = addFilled(QRectF(60, 80, 20, 20));
  DRElementRectangle* other = addFilled(QRectF(200, 50, 20, 20));
  selectOnly({left, right});
  const SavedBlocks before = SaveBlocks(drawing);

  // Several moves before the release still make a single step.
  mouse->press(QPointF(70, 90));
  mouse->move(QPointF(40, 80));
  mouse->move(QPointF(0, 0));
  mouse->release(QPointF(0, 0));
  // The leftmost reaches x = 0 and the topmost y = 0; distances are kept.
  EXPECT_EQ(FrameOf(left), QRectF(0, 0, 20, 20));
  EXPECT_EQ(FrameOf(right), QRectF(50, 30, 20, 20));
  EXPECT_EQ(FrameOf(other), QRectF(200, 50, 20, 20));
  EXPECT_EQ(canvas->selection(), (std::vector<DRElement*>{left, right}));

  // The whole drag is one step.
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Move"));
  perform("undoEdit:");
  EXPECT_EQ(SaveBlocks(drawing), before);
  EXPECT_FALSE(vc.undoManager().validateState(true, nullptr));
}

// A drag changes only the selected elements' places: its step keeps those,
// so that Undo and Redo move the very elements back and forth, and the grid
// of element areas follows them without being built anew.
TEST_F(DrawViewMouseUndoTest, ADragMovesTheVeryElementsBackAndForthAndTheGridFollows) {
  DRElementRectangle* left = addFilled(QRectF(40, 50, 20, 20));
  DRElementRectangle* right = addFilled(QRectF(90, 80, 30, 20));
  DRElementRectangle* other = addFilled(QRectF(200, 50, 20, 20));
  const std::vector<DRElement*> elements{left, right, other};
  auto present = [&] {
    std::vector<DRElement*> now;
    for (const auto& element : drawing.elements()) now.push_back(element.get());
    return now;
  };
  // The element index keeps a count of full rebuilds, which the first row compares.
  const DRElementIndex& index = drawing.elementIndex();
  struct Row {
    const char* name;
    std::vector<DRElement*> selected;
    double leftX;  // each moved frame lands on whole points
    bool follows;  // the grid follows without being built anew
  } rows[] = {
      {"everything", elements, 40, true},
      {"some", {left, right}, 40, false},
      {"everything, one off the whole points: not all move alike", elements, 40.25, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Set in view points: at 40.25 the stored frame is off the whole points, yet the drag still
    // lands it on 70, so left moves by 29.75 while the others move by 30.
    left->setFrame(ConvertViewRect(QRectF(row.leftX, 50, 20, 20)));
    right->setFrame(PtRect(90, 80, 30, 20));
    other->setFrame(PtRect(200, 50, 20, 20));
    drawing.noteElementsChanged();
    canvas->setSelection(row.selected);
    canvas->selectionDidChange();
    const SavedBlocks before = SaveBlocks(drawing);

    mouse->press(QPointF(100, 90));
    // Read after the press and before the first move, so any rebuild counted later comes from the
    // moves, the release, the undo or the redo.
    const uint64_t built = index.rebuildCount();
    mouse->move(QPointF(110, 100));
    mouse->move(QPointF(130, 95));
    mouse->release(QPointF(130, 95));
    EXPECT_EQ(FrameOf(left), QRectF(70, 55, 20, 20));
    EXPECT_EQ(FrameOf(right), QRectF(120, 85, 30, 20));
    const bool otherMoves = std::find(row.selected.begin(), row.selected.end(), other) != row.selected.end();
    EXPECT_EQ(FrameOf(other), otherMoves ? QRectF(230, 55, 20, 20) : QRectF(200, 50, 20, 20));
    const SavedBlocks after = SaveBlocks(drawing);
    // Hit testing finds the elements where they are now.
    EXPECT_EQ(canvas->elementUnderPoint(QPointF(75, 60), false), left);
    EXPECT_EQ(canvas->elementUnderPoint(QPointF(45, 55), false), nullptr);

    EXPECT_EQ(undoTitle(), QStringLiteral("Undo Move"));
    perform("undoEdit:");
    EXPECT_EQ(SaveBlocks(drawing), before);
    // Undo restores the very same element objects in the same order, not copies.
    EXPECT_EQ(present(), elements);
    EXPECT_EQ(canvas->selection(), row.selected);
    EXPECT_EQ(canvas->elementUnderPoint(QPointF(45, 55), false), left);
    perform("redoEdit:");
    EXPECT_EQ(SaveBlocks(drawing), after);
    EXPECT_EQ(present(), elements);
    EXPECT_EQ(canvas->elementUnderPoint(QPointF(75, 60), false), left);
    EXPECT_EQ(canvas->elementUnderPoint(QPointF(45, 55), false), nullptr);
    // Only the row where everything moves alike must avoid a rebuild; the others are not checked.
    if (row.follows) EXPECT_EQ(index.rebuildCount(), built);
  }
}

// Shift fixes the axis by the first move past the dead zone: 120,126 is 6 down and 0 across, so
// only vertical movement counts and the later 160,140 yields 20 down; 126,121 picks horizontal,
// and 140,170 yields 20 across.
TEST_F(DrawViewMouseUndoTest, ShiftHoldsTheAxisChosenAtTheFirstMovement) {
  DRElementRectangle* rect = addFilled(QRectF(100, 100, 40, 40));
  struct Row {
    const char* name;
    QPointF first, then;
    QPointF origin;
  } rows[] = {
      {"vertical first: moves vertically only", {120, 126}, {160, 140}, {100, 120}},
      {"horizontal first: moves horizontally only", {126, 121}, {140, 170}, {120, 100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    rect->setFrame(PtRect(100, 100, 40, 40));
    selectOnly({rect});
    mouse->setModifiers(Qt::ShiftModifier);
    mouse->press(QPointF(120, 120));
    mouse->move(row.first);
    mouse->move(row.then);
    mouse->release(row.then);
    mouse->setModifiers({});
    EXPECT_EQ(FrameOf(rect).topLeft(), row.origin);
  }
}

// Option duplicates once, however many moves follow; the original stays put and only the copy is
// selected and moved.
TEST_F(DrawViewMouseUndoTest, OptionDragDuplicatesOnceAndTheOffsetFollows) {
  DRElementRectangle* original = addFilled(QRectF(100, 100, 40, 40));
  selectOnly({original});
  mouse->setModifiers(Qt::AltModifier);
  mouse->press(QPointF(120, 120));
  mouse->move(QPointF(130, 125));
  mouse->move(QPointF(150, 131));
  mouse->release(QPointF(150, 131));
  mouse->setModifiers({});

  ASSERT_EQ(drawing.elements().size(), 2u);
  DRElement* copy = front();
  EXPECT_EQ(FrameOf(original), QRectF(100, 100, 40, 40));
  EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{copy});
  // The copy followed the pointer from where Duplicate put it, and the
  // offset of the next Duplicate is the copy's whole distance.
  ASSERT_TRUE(drawing.isDupOffsetValid());
  const CSPoint offset = drawing.duplicationOffset();
  // Compared in stored units, so a rounded view value cannot hide a difference.
  EXPECT_EQ(copy->frame().x - original->frame().x, offset.x);
  EXPECT_EQ(copy->frame().y - original->frame().y, offset.y);
  // The pointer moved 30,11 from the press; the 16,16 is where Duplicate first put the copy,
  // giving 46,27 in all.
  EXPECT_EQ(FrameOf(copy).topLeft() - FrameOf(original).topLeft(), QPointF(30, 11) + QPointF(16, 16));
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Move"));

  perform("duplicate:");
  ASSERT_EQ(drawing.elements().size(), 3u);
  // The next Duplicate reuses that 46,27 offset from the copy.
  EXPECT_EQ(FrameOf(front()).topLeft() - FrameOf(copy).topLeft(), QPointF(46, 27));
}

// The pointer moves 140 points right, which alone carries the 100-wide rectangle from x 40 to 180.
// A neighbour whose left edge is at 200, 20 points away, pulls it to 200 only when it is a
// rectangle or ellipse 50 wide.
TEST_F(DrawViewMouseUndoTest, ShiftOptionDragSnapsToEdgesOfSimilarElements) {
  struct Row {
    const char* name;
    int kind;  // 0 rectangle, 1 ellipse, 2 line
    double width;
    double x;  // of the dragged rectangle afterwards
  } rows[] = {
      {"a similar element 20 points away and 50 wide catches the edge", 0, 50, 200},
      {"one 10 wide does not", 0, 10, 180},
      {"an ellipse is similar to a rectangle", 1, 50, 200},
      {"a line is not", 2, 50, 180},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared on each row because each row adds a different neighbour.
    clearDrawing();
    DRElementRectangle* dragged = addFilled(QRectF(40, 150, 100, 40));
    const QRectF otherFrame(200, 20, row.width, 40);
    if (row.kind == 0)
      addRect(otherFrame);
    else if (row.kind == 1)
      addEllipse(otherFrame);
    else
      addLine(otherFrame);
    selectOnly({dragged});
    mouse->setModifiers(Qt::ShiftModifier | Qt::AltModifier);
    mouse->press(QPointF(90, 170));
    mouse->move(QPointF(230, 170));
    mouse->release(QPointF(230, 170));
    mouse->setModifiers({});
    // Neither constrained nor duplicated.
    EXPECT_EQ(drawing.elements().size(), 2u);
    EXPECT_EQ(FrameOf(dragged), QRectF(row.x, 150, 100, 40));
  }
}

TEST_F(DrawViewMouseUndoTest, RotatingWithShiftKeepsToMultiplesOf45) {
  DRElementRectangle* rect = addFilled(QRectF(100, 100, 100, 100));
  const QPointF centre(150, 150), pressAt(190, 150);
  // Half the square's diagonal, about 70.71, is passed to RotationForPoint as its divisor.
  const double divisor = std::hypot(100.0, 100.0) / 2;
  // A whole-point pointer position whose rotation from the press is
  // exactly `degrees`.
  auto pointFor = [&](int degrees) {
    // Walks a circle of radius 70 around the centre in 0.05-degree steps, flooring to whole
    // points, and takes the first point whose rotation from the press is the wanted one. If none
    // matches, the failure is recorded and the press point is returned.
    for (double angle = 0; angle < 180; angle += 0.05) {
      const double radians = angle * M_PI / 180;
      const QPointF point(std::floor(centre.x() + 70 * std::cos(radians)),
                          std::floor(centre.y() + 70 * std::sin(radians)));
      if (RotationForPoint(point, pressAt, centre, divisor) == degrees) return point;
    }
    ADD_FAILURE() << "no point for " << degrees;
    return pressAt;
  };
  struct Row {
    const char* name;
    bool shift;
    Qt::MouseButton button;
    int degrees;
    int64_t rotation;
  } rows[] = {
      {"22 degrees with Shift: 0", true, Qt::LeftButton, 22, 0},
      {"23 degrees with Shift: 45", true, Qt::LeftButton, 23, 45},
      {"22 degrees: 22", false, Qt::LeftButton, 22, 22},
      {"the right button rotates too", false, Qt::RightButton, 30, 30},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    rect->setRotation(0);
    selectOnly({rect});
    const QPointF to = pointFor(row.degrees);
    // With the left button a rotation needs Meta; the right button rotates with no modifier at
    // all.
    Qt::KeyboardModifiers modifiers = row.button == Qt::RightButton ? Qt::NoModifier : Qt::MetaModifier;
    if (row.shift) modifiers |= Qt::ShiftModifier;
    mouse->setModifiers(modifiers);
    mouse->press(pressAt, row.button);
    // Checked right after the press, so a row fails here if the gesture did not start a rotation.
    ASSERT_EQ(canvas->trackType(), kTrackRotate);
    mouse->move(to);
    mouse->release(to, row.button);
    mouse->setModifiers({});
    // Shift rounds to the nearest 45: 22 gives 0 and 23 gives 45. Rotations are stored as kDegree
    // units per degree.
    EXPECT_EQ(rect->rotation(), row.rotation * kDegree);
    EXPECT_FALSE(rect->suppressCasing());
    // Rotating leaves the frame unchanged, since the angle is kept apart from it.
    EXPECT_EQ(FrameOf(rect), QRectF(100, 100, 100, 100));
    // Only a non-zero result is checked for its Rotate step.
    if (row.rotation != 0) EXPECT_EQ(undoTitle(), QStringLiteral("Undo Rotate"));
  }
}

TEST_F(DrawViewMouseUndoTest, EyedropperCommandClickAppliesTheCurrentColours) {
  DRSettings& settings = DRSettings::sharedInstance();
  // Set before the element is added; the eyedropper's Control-click applies this fill to the
  // element under the pointer.
  settings.setFillKolor(kRed);
  DRElementRectangle* rect = addFilled(QRectF(20, 20, 60, 60));
  selectTool(kToolEyedropper);

  mouse->setModifiers(Qt::ControlModifier);
  mouse->click(QPointF(50, 50));
  EXPECT_EQ(rect->fillKolor(), kRed);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Fill Color"));
  EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{rect});

  // Empty space: nothing selected, nothing changed.
  mouse->click(QPointF(200, 200));
  mouse->setModifiers({});
  EXPECT_TRUE(canvas->selection().empty());
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Fill Color"));
  EXPECT_EQ(drawing.elements().size(), 1u);
}

TEST_F(DrawViewMouseUndoTest, DoubleClicksOnTheOnlySelectedElement) {
  // Nothing is selected yet; each double click selects what it lands on.
  DRElementBitmap* bitmap = addBitmap(QRectF(20, 20, 80, 60));
  DRElementPolygon* polygon = addPolygon(QRectF(150, 20, 80, 80));
  polygon->setClosed(true);
  polygon->setFillKolor(g_blackKolor);
  DRElementRectangle* rect = addFilled(QRectF(20, 150, 60, 60));

  // A bitmap opens its painting.
  mouse->doubleClick(QPointF(60, 50));
  EXPECT_EQ(host.editPaintingsCount, 1);
  EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{bitmap});
  EXPECT_EQ(canvas->trackType(), kTrackNone);

  // A polygon enters reshape mode.
  mouse->doubleClick(QPointF(170, 60));
  EXPECT_EQ(canvas->reshapeElement(), polygon);
  EXPECT_EQ(host.editPaintingsCount, 1);
  // Reshape mode is asked to end before the rectangle's double click.
  canvas->normalize(true);

  // A rectangle: nothing beyond the selection.
  mouse->doubleClick(QPointF(50, 180));
  EXPECT_EQ(canvas->reshapeElement(), nullptr);
  EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{rect});
  EXPECT_EQ(FrameOf(rect), QRectF(20, 150, 60, 60));

  // Not the only one selected (Command toggles it out and back in): the
  // second click does nothing more.
  selectOnly({bitmap, rect});
  mouse->setModifiers(Qt::ControlModifier);
  mouse->doubleClick(QPointF(60, 50));
  mouse->setModifiers({});
  EXPECT_EQ(host.editPaintingsCount, 1);
}

// A turned text's frame reaches past the left edge where what it draws does
// not (an imported picture's axis title, placed by what it draws): the
// selection still nudges and drags, every way but further past the edge.
TEST_F(DrawViewMouseUndoTest, SelectionWhoseFrameReachesPastTheEdgeStillMoves) {
  auto title = std::make_unique<DRElementText>();
  title->setText(QStringLiteral("Axis title"));
  title->setKnownFrame(ConvertViewRect(QRectF(-40, 60, 100, 20)));
  title->setRotation(-90 * kDegree);
  DRElementText* text = add(std::move(title));
  DRElementRectangle* rect = addFilled(QRectF(30, 40, 20, 20));
  selectOnly({text, rect});

  EXPECT_TRUE(canvas->nudgeXBy(-1, 0));
  EXPECT_EQ(FrameOf(text).topLeft(), QPointF(-40, 60));
  EXPECT_TRUE(canvas->nudgeXBy(1, 0));
  EXPECT_TRUE(canvas->nudgeXBy(0, 1));
  EXPECT_EQ(FrameOf(text).topLeft(), QPointF(-39, 61));
  EXPECT_EQ(FrameOf(rect).topLeft(), QPointF(31, 41));
  EXPECT_TRUE(canvas->nudgeXBy(-1, 0));
  EXPECT_EQ(FrameOf(text).topLeft(), QPointF(-40, 61));
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Move"));

  // Dragged right and down, then back past where it began: it stops there.
  mouse->drag(QPointF(40, 50), QPointF(60, 60));
  EXPECT_EQ(FrameOf(text).topLeft(), QPointF(-20, 71));
  EXPECT_EQ(FrameOf(rect).topLeft(), QPointF(50, 51));
  // A movement of -60 would carry the text to -80; it is cut to -20, so the text stops at -40 and
  // the rectangle at 30.
  mouse->drag(QPointF(60, 60), QPointF(0, 60));
  EXPECT_EQ(FrameOf(text).topLeft(), QPointF(-40, 71));
  EXPECT_EQ(FrameOf(rect).topLeft(), QPointF(30, 51));
}

// An empty selection makes the nudge return false, so the key may scroll. With rect at x 0, a
// nudge left is swallowed without a step.
TEST_F(DrawViewMouseUndoTest, NudgesMergeIntoOneStepAndNeverCrossTheEdge) {
  DRElementRectangle* rect = addFilled(QRectF(0, 40, 20, 20));
  DRElementRectangle* other = addFilled(QRectF(100, 40, 20, 20));

  // Nothing selected: the key scrolls instead.
  EXPECT_FALSE(canvas->nudgeXBy(1, 0));

  selectOnly({rect, other});
  const SavedBlocks before = SaveBlocks(drawing);
  const QString nothingToUndo = undoTitle();
  // Past the left edge: swallowed, nothing moves, no step.
  EXPECT_TRUE(canvas->nudgeXBy(-1, 0));
  EXPECT_EQ(FrameOf(rect), QRectF(0, 40, 20, 20));
  EXPECT_EQ(undoTitle(), nothingToUndo);
  EXPECT_FALSE(vc.undoManager().validateState(true, nullptr));

  // Three nudges right and one up move both by 3,-1; one Undo restores the saved drawing, so the
  // four nudges form one step.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(canvas->nudgeXBy(1, 0));
  EXPECT_TRUE(canvas->nudgeXBy(0, -1));
  EXPECT_EQ(FrameOf(rect), QRectF(3, 39, 20, 20));
  EXPECT_EQ(FrameOf(other), QRectF(103, 39, 20, 20));
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Move"));
  perform("undoEdit:");
  EXPECT_EQ(SaveBlocks(drawing), before);
  EXPECT_FALSE(vc.undoManager().validateState(true, nullptr));

  // A locked drawing refuses the step: the key may scroll instead.
  drawing.setLocked(true);
  // Selects rect, the first element in the list.
  selectOnly({drawing.elements().front().get()});
  EXPECT_FALSE(canvas->nudgeXBy(1, 0));
  EXPECT_EQ(SaveBlocks(drawing), before);
}

}  // namespace
