// Mouse gestures on the canvas that need no real undo store: the hit test,
// presses on elements, the rubber band and its announcements, polygons,
// texts, the zoom tool, the reset-tool preference and the drag out of the
// canvas after a hold.

#include <QCoreApplication>
#include <QImage>
#include <QRegion>

#include "DrawViewFixture.h"
#include "model/DRElementLine.h"
#include "model/DRElementText.h"
#include "model/DRSettings.h"
#include "model/DrawingPainter.h"
#include "support/ImageSaving.h"
#include "support/TextDrawing.h"
#include "ui/NotificationRecorder.h"
#include "ui/editor/EditorNotifications.h"

namespace {

// Rotation units per degree, as the rows use them: 30 * kDegree for thirty degrees.
constexpr int64_t kDegree = 12700;

class DrawViewMouseTest : public DrawViewFixture {
 protected:
  void SetUp() override {
    DrawViewFixture::SetUp();
    mouse = std::make_unique<CanvasMouse>(canvas);
  }
  void TearDown() override {
    // Puts back the hold interval and the polygon tolerance that single tests change, so other
    // tests start with the values they expect.
    DRDrawView::setHoldInterval(-1);
    DRSettings::sharedInstance().setPolygonTolerance(kDefaultPolygonTolerance);
    DrawViewFixture::TearDown();
  }

  void selectTool(DRTool tool) {
    // Posts the tool-changed notification from the harness window and asserts that the canvas took
    // the tool.
    NotificationCenter::defaultCenter().post(g_toolChangedNotification, &harness, {{g_toolKey, int(tool)}});
    ASSERT_EQ(canvas->currentTool(), tool);
  }
  // Sets the selection and announces the change, so the casings and the grab dots follow it.
  void select(std::vector<DRElement*> elements) {
    canvas->setSelection(std::move(elements));
    canvas->selectionDidChange();
  }
  // Sets the start and end points while the line is under construction, makes the frame span them,
  // and only then clears the flag. The line has no arrow.
  DRElementLine* addLine(QPointF from, QPointF to) {
    auto line = std::make_unique<DRElementLine>();
    line->setArrow(std::nullopt);
    line->setUnderConstruction(true);
    line->setStartPoint(ConvertViewPoint(from.x(), from.y()));
    line->setEndPoint(ConvertViewPoint(to.x(), to.y()));
    line->setFrame(RectFromPointsMU(line->startPoint(), line->endPoint()));
    line->setUnderConstruction(false);
    return add(std::move(line));
  }
  // The centre of a grab dot of the element as it draws it (view units).
  static QPointF DotCentre(const DRElement* element, int dot) {
    // The centre is left unrounded, and callers floor it to a whole point.
    std::array<QRectF, 8> rects;
    element->getGrabDotRects(rects, ConvertMeasureRect(element->frame()));
    return rects[size_t(dot)].center();
  }
  // Lets the hold timer (shortened to 0) fire without waiting.
  void letTimersFire() {
    // Several passes of the event loop, so a hold timer set to 0 gets its turn to fire.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // The last element is the frontmost one. An empty drawing gives null.
  DRElement* frontElement() const { return drawing.elements().empty() ? nullptr : drawing.elements().back().get(); }

  std::unique_ptr<CanvasMouse> mouse;
};

TEST_F(DrawViewMouseTest, HitTestFindsGrabDotsOfSelectedUnrotatedElements) {
  DRElementRectangle* rect = addRect(QRectF(40, 40, 100, 60));
  DRElementLine* line = addLine(QPointF(180, 40), QPointF(260, 120));
  select({rect, line});

  struct Row {
    const char* name;
    double zoom;
    bool locked;
    int64_t rotation;
  } rows[] = {
      {"plain", 1.0, false, 0},
      {"zoomed in: dots keep their screen size", 2.0, false, 0},
      {"zoomed out", 0.5, false, 0},
      {"locked drawing", 1.0, true, 0},
      {"rotated rectangle", 1.0, false, 30 * kDegree},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    canvas->setZoomValue(row.zoom);
    drawing.setLocked(row.locked);
    rect->setRotation(row.rotation);
    // The rectangle shows dots only when the drawing is unlocked and the rectangle is not rotated.
    const bool rectDots = !row.locked && row.rotation == 0;
    for (int dot = 0; dot < 8; ++dot) {
      SCOPED_TRACE(dot);
      const QPointF centre = DotCentre(rect, dot);
      // Besides returning the element, the hit test records which dot was hit, and grabDot() reads
      // that back.
      DRElement* hit = canvas->elementUnderPoint(QPointF(std::floor(centre.x()), std::floor(centre.y())), false);
      if (rectDots) {
        EXPECT_EQ(hit, rect);
        EXPECT_EQ(canvas->grabDot(), dot);
      } else {
        EXPECT_EQ(canvas->grabDot(), kGrabDotBody);
      }
    }
    // A line's two dots are its start and end; lines are never rotated.
    const QPointF start = DotCentre(line, 0), end = DotCentre(line, 1);
    // In a locked drawing the press at a line end finds no element, and the dot falls back to the
    // body.
    EXPECT_EQ(canvas->elementUnderPoint(QPointF(std::floor(start.x()), std::floor(start.y())), false),
              row.locked ? nullptr : line);
    EXPECT_EQ(canvas->grabDot(), row.locked ? kGrabDotBody : kGrabDotLineStart);
    EXPECT_EQ(canvas->elementUnderPoint(QPointF(std::floor(end.x()), std::floor(end.y())), false),
              row.locked ? nullptr : line);
    EXPECT_EQ(canvas->grabDot(), row.locked ? kGrabDotBody : kGrabDotLineEnd);
  }
  // Restores the lock, the rotation and the zoom before the body checks.
  drawing.setLocked(false);
  rect->setRotation(0);
  canvas->setZoomValue(1.0);

  // The body, the frontmost element first, and nothing on empty space.
  DRElementRectangle* front = addRect(QRectF(100, 60, 60, 60));
  // (120, 80) lies inside both `rect` (40 to 140, 40 to 100) and `front` (100 to 160, 60 to 120).
  // The one added last, `front`, wins.
  EXPECT_EQ(canvas->elementUnderPoint(QPointF(120, 80), false), front);
  EXPECT_EQ(canvas->grabDot(), kGrabDotBody);
  EXPECT_EQ(canvas->elementUnderPoint(QPointF(60, 50), false), rect);
  EXPECT_EQ(canvas->elementUnderPoint(QPointF(280, 180), false), nullptr);

  // A press on a line's end dot resizes that end.
  select({rect, line});
  const QPointF end = DotCentre(line, 1);
  // A press on the line's end dot starts a resize of that end. It also narrows the selection of
  // two to the line alone.
  mouse->press(QPointF(std::floor(end.x()), std::floor(end.y())));
  EXPECT_EQ(canvas->trackType(), kTrackResize);
  EXPECT_EQ(canvas->grabDot(), kGrabDotLineEnd);
  EXPECT_EQ(canvas->dragElement(), line);
  EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{line});
  mouse->release(QPointF(std::floor(end.x()), std::floor(end.y())));
  EXPECT_EQ(canvas->trackType(), kTrackNone);
  EXPECT_EQ(canvas->dragElement(), nullptr);
}

TEST_F(DrawViewMouseTest, PressesOnElementsWithModifiers) {
  DRElementRectangle* a = addRect(QRectF(20, 20, 40, 40));
  DRElementRectangle* b = addRect(QRectF(80, 20, 40, 40));
  DRElementRectangle* c = addRect(QRectF(140, 20, 40, 40));
  DRElementLine* line = addLine(QPointF(20, 120), QPointF(180, 120));
  const QPointF onA(40, 40), onB(100, 40), onLine(100, 120);

  struct Row {
    const char* name;
    std::vector<DRElement*> before;
    QPointF at;
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButton button;
    DRTrackType track;  // while the button is down
    std::vector<DRElement*> whileDown;
    // On the Mac, Qt's Control modifier is the Command key and Meta is the Control key, as in the
    // row names. "before" is the selection before the press.
    std::vector<DRElement*> after;  // after the release without moving
  } rows[] = {
      {"click on one of three selected selects it alone", {a, b, c}, onB, {}, Qt::LeftButton, kTrackMove,
       {a, b, c}, {b}},
      {"Command-press on a selected element deselects it and starts nothing", {a, b}, onA, Qt::ControlModifier,
       Qt::LeftButton, kTrackNone, {b}, {b}},
      {"Command-press on an unselected element adds it", {a}, onB, Qt::ControlModifier, Qt::LeftButton, kTrackMove,
       {a, b}, {a, b}},
      {"Control-press on an unselected element selects it alone and rotates", {a, c}, onB, Qt::MetaModifier,
       Qt::LeftButton, kTrackRotate, {b}, {b}},
      {"Control-press on one of a selection keeps it alone and rotates", {a, b, c}, onB, Qt::MetaModifier,
       Qt::LeftButton, kTrackRotate, {b}, {b}},
      {"a right-button press counts as Control", {a}, onB, {}, Qt::RightButton, kTrackRotate, {b}, {b}},
      {"Control on a line moves it instead", {a}, onLine, Qt::MetaModifier, Qt::LeftButton, kTrackMove, {line},
       {line}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    select(row.before);
    mouse->setModifiers(row.modifiers);
    mouse->press(row.at, row.button);
    EXPECT_EQ(canvas->trackType(), row.track);
    EXPECT_EQ(canvas->selection(), row.whileDown);
    mouse->release(row.at, row.button);
    mouse->setModifiers({});
    EXPECT_EQ(canvas->selection(), row.after);
    EXPECT_EQ(canvas->trackType(), kTrackNone);
    // Casings are hidden only while the button is down.
    EXPECT_FALSE(canvas->suppressCasings());
  }
  // Nothing was moved or rotated by the presses.
  EXPECT_EQ(a->frame(), PtRect(20, 20, 40, 40));
  EXPECT_EQ(b->frame(), PtRect(80, 20, 40, 40));
  EXPECT_EQ(b->rotation(), 0);

  // In a locked drawing a press selects but neither moves nor rotates.
  drawing.setLocked(true);
  select({a});
  mouse->setModifiers(Qt::MetaModifier);
  mouse->press(onB);
  EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{b});
  EXPECT_EQ(canvas->dragElement(), nullptr);
  mouse->move(onB + QPointF(30, 0));
  mouse->release(onB + QPointF(30, 0));
  EXPECT_EQ(b->frame(), PtRect(80, 20, 40, 40));
  EXPECT_TRUE(vc.entries.empty());
}

// A press hides the casings and the release brings them back: what is
// redrawn lies within the areas of the elements whose casings show or hide
// and reaches each of them, whatever the rest of the view holds, unless drag
// lines span the view.
TEST_F(DrawViewMouseTest, AClickRedrawsTheCasingsNotTheWholeView) {
  DRElementRectangle* a = addRect(QRectF(20, 20, 40, 40));
  DRElementRectangle* b = addRect(QRectF(200, 120, 40, 40));
  // Twelve small rectangles along y 170, so the rest of the view holds content that a whole-view
  // redraw would repaint.
  for (int i = 0; i < 12; ++i) addRect(QRectF(20 + 20 * i, 170, 10, 10));
  const QPointF onA(40, 40), onB(220, 140);
  // The element's culling rectangle scaled by the zoom and widened to whole pixels.
  auto pixelsOf = [&](const DRElement* element) {
    return QRectF(CullingRectForElement(element).topLeft() * canvas->zoom(),
                  CullingRectForElement(element).size() * canvas->zoom())
        .toAlignedRect();
  };
  const QRectF visible = canvas->visibleRect();
  // The visible part of the canvas in pixels, which is what a whole-view redraw must cover.
  const QRect whole = QRectF(visible.topLeft() * canvas->zoom(), visible.size() * canvas->zoom()).toAlignedRect();
  // What was painted since the last look lies within the elements' areas
  // and reaches each; with none named, it covers the whole view.
  PaintRecorder recorder(canvas);
  // Unites the regions painted since the last look and starts recording again. With no casings
  // named, the whole view must have been painted. Otherwise nothing outside the named elements'
  // areas may be painted, and each area must be touched.
  auto expectPainted = [&](const std::vector<DRElement*>& casings, const char* when) {
    SCOPED_TRACE(when);
    QRegion painted;
    for (const QRegion& region : recorder.paintNow()) painted += region;
    recorder.start();
    if (casings.empty()) {
      EXPECT_TRUE(painted.contains(whole)) << "the view was not redrawn whole";
      return;
    }
    QRegion allowed;
    for (const DRElement* element : casings) allowed += pixelsOf(element);
    EXPECT_TRUE(painted.subtracted(allowed).isEmpty()) << "painted beyond the casings";
    for (const DRElement* element : casings)
      EXPECT_TRUE(painted.intersects(pixelsOf(element))) << "a casing was not redrawn";
  };
  struct Row {
    const char* name;
    bool dragLines;
    std::vector<DRElement*> before;
    QPointF at;
    // The elements whose casings hide on the press and show on the release.
    std::vector<DRElement*> onPress, onRelease;
  } rows[] = {
      {"a click selects an element", false, {}, onB, {b}, {b}},
      {"another is selected before", false, {a}, onB, {a, b}, {b}},
      {"a click on the selected element", false, {b}, onB, {b}, {b}},
      {"one of two selected: it alone stays", false, {a, b}, onA, {a, b}, {a, b}},
      {"drag lines span the view", true, {}, onB, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // When the drag-lines preference is on, the press and release redraw the whole view.
    prefs.dragLines = row.dragLines;
    select(row.before);
    // Paints and forgets whatever was waiting, so the recording holds only what the press and
    // release cause.
    flushPaints();
    recorder.start();
    mouse->press(row.at);
    expectPainted(row.onPress, "press");
    EXPECT_TRUE(canvas->suppressCasings());
    mouse->release(row.at);
    expectPainted(row.onRelease, "release");
    EXPECT_FALSE(canvas->suppressCasings());
  }
  // Turns the preference back off for the fixture's later use.
  prefs.dragLines = false;
}

TEST_F(DrawViewMouseTest, RubberBandSelectsAndAnnouncesOnlyAtItsEnds) {
  DRElementRectangle* a = addRect(QRectF(20, 20, 30, 30));
  DRElementRectangle* b = addRect(QRectF(100, 20, 30, 30));
  DRElementRectangle* c = addRect(QRectF(100, 100, 30, 30));
  const QString change = g_selectionChangeNotification;
  const QString done = g_doneSelectingNotification;
  const DRElementIndex& index = drawing.elementIndex();
  // The index's rebuild count at the start, compared at the end.
  const uint64_t built = index.rebuildCount();

  struct Row {
    const char* name;
    std::vector<DRElement*> before;
    Qt::KeyboardModifiers modifiers;
    int changesAtPress;
    // changesAtPress is 1 only when a plain band starts over an existing selection that it clears.
    // With Command and {a, b} selected, a band over b and c turns b off and c on, leaving {a, c}.
    std::vector<DRElement*> after;
  } rows[] = {
      {"a new band empties the selection, announced at once", {a}, {}, 1, {b, c}},
      {"nothing selected: nothing to announce at the press", {}, {}, 0, {b, c}},
      {"Command toggles what the band covers", {a, b}, Qt::ControlModifier, 0, {a, c}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    select(row.before);
    NotificationRecorder recorder({change, done});
    mouse->setModifiers(row.modifiers);
    // (90, 10) is on empty space, so the press starts a rubber band.
    mouse->press(QPointF(90, 10));
    EXPECT_EQ(canvas->trackType(), kTrackRubberBand);
    EXPECT_EQ(recorder.count(change), row.changesAtPress);
    // Within the dead zone nothing happens; then the band grows over b and c.
    mouse->move(QPointF(92, 12));
    EXPECT_TRUE(canvas->highlightRect().isEmpty());
    mouse->move(QPointF(140, 60));
    // The band runs from the press point to the pointer: (90, 10) to (140, 60) is 50 by 50.
    EXPECT_EQ(canvas->highlightRect(), QRectF(90, 10, 50, 50));
    mouse->move(QPointF(140, 140));
    // The selection changes while the band grows, yet nothing new is announced until the release.
    EXPECT_EQ(recorder.count(change), row.changesAtPress);
    EXPECT_EQ(canvas->selection(), row.after);
    mouse->release(QPointF(140, 140));
    mouse->setModifiers({});
    // The release adds exactly one change announcement and one done-selecting announcement.
    EXPECT_EQ(recorder.count(change), row.changesAtPress + 1);
    EXPECT_EQ(recorder.count(done), 1);
    EXPECT_EQ(canvas->selection(), row.after);
    EXPECT_TRUE(canvas->highlightRect().isEmpty());
  }

  // A plain click on empty space posts "twdraw.doneSelecting" too.
  select({});
  NotificationRecorder recorder({change, done});
  mouse->click(QPointF(250, 180));
  // The change is announced before the done-selecting notice.
  EXPECT_EQ(recorder.names(), (QStringList{change, done}));
  EXPECT_TRUE(canvas->selection().empty());
  // Selecting changed no element: the grid of element areas the band asked
  // at every step was never built anew.
  EXPECT_EQ(drawing.elementIndex().rebuildCount(), built);
}

TEST_F(DrawViewMouseTest, PolygonsAreBuiltClickByClick) {
  struct Row {
    const char* name;
    bool option;
    bool closeOnFirst;
    size_t vertices;  // once installed
    bool closed;
  } rows[] = {
      {"ended by a double-click", false, false, 5, false},
      {"ended on the first vertex: closed", false, true, 5, true},
      // The last vertex then stands in for the first.
      {"Option with the double-click closes it automatically", true, false, 4, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    selectTool(kToolPolygon);

    // The first click starts the polygon, which stays out of the drawing until it ends.
    mouse->click(QPointF(50, 50));
    ASSERT_TRUE(canvas->creatingPolygon());
    auto* polygon = dynamic_cast<DRElementPolygon*>(canvas->newElement());
    ASSERT_NE(polygon, nullptr);
    EXPECT_TRUE(drawing.elements().empty());
    mouse->click(QPointF(150, 50));
    // Closer than the tolerance (3 points) to the last vertex: not added.
    mouse->click(QPointF(152, 51));
    EXPECT_EQ(polygon->points().size(), 2u);
    // (153, 50) is 3 points from (150, 50), which is not closer than the tolerance, so it is
    // added. (152, 51) was about 2.24 points away and was dropped.
    mouse->click(QPointF(153, 50));
    EXPECT_EQ(polygon->points().size(), 3u);
    mouse->click(QPointF(150, 150));
    EXPECT_EQ(polygon->points().size(), 4u);
    EXPECT_FALSE(polygon->isClosed());
    // (52, 51) is within the 3-point tolerance of the first vertex (50, 50), which closes the
    // polygon.
    const QPointF last = row.closeOnFirst ? QPointF(52, 51) : QPointF(60, 140);
    mouse->click(last);
    EXPECT_EQ(polygon->points().size(), 5u);
    EXPECT_EQ(polygon->isClosed(), row.closeOnFirst);
    // The frame follows the polygon's bounds while it is being built.
    EXPECT_EQ(polygon->frame(), polygon->polygonRect());

    if (row.option) mouse->setModifiers(Qt::AltModifier);
    // Press, release, double-click and release at the last vertex, close together.
    mouse->doubleClick(last);
    mouse->setModifiers({});
    EXPECT_FALSE(canvas->creatingPolygon());
    EXPECT_EQ(canvas->newElement(), nullptr);
    ASSERT_EQ(frontElement(), polygon);
    EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{polygon});
    EXPECT_EQ(polygon->points().size(), row.vertices);  // the double-click adds no vertex
    EXPECT_EQ(polygon->isClosed(), row.closed);
    EXPECT_FALSE(polygon->isUnderConstruction());
  }
  // One "Add Object" entry per polygon.
  EXPECT_EQ(vc.entries, (std::vector<std::pair<int, int>>(3, {2, 2})));
}

TEST_F(DrawViewMouseTest, TextsMadeByClicksAndNarrowDrags) {
  const double lineHeight = LineHeightForFont(DRSettings::sharedInstance().textInfo().fontValue());
  struct Row {
    const char* name;
    double dragWidth;  // 0: a click
    double width;
    bool autoSize;
  } rows[] = {
      {"a click: auto-sizing, 54 points", 0, 54, true},
      {"10 points: widened to 72", 10, 72, false},
      {"18 points: kept, within the text's minimum of 20", 18, 20, false},
      {"30 points: kept", 30, 30, false},
      {"100 points: kept", 100, 100, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    selectTool(kToolText);
    const QPointF from(40, 60);
    // A click, or a drag 30 points high. The height of the drag never changes the text's single
    // line.
    if (row.dragWidth == 0)
      mouse->click(from);
    else
      mouse->drag(from, from + QPointF(row.dragWidth, 30));
    auto* text = dynamic_cast<DRElementText*>(frontElement());
    ASSERT_NE(text, nullptr);
    const QRectF frame = ConvertMeasureRect(text->frame());
    EXPECT_EQ(frame.topLeft(), from);
    EXPECT_DOUBLE_EQ(frame.width(), row.width);
    // The tolerance is one measure unit expressed in points.
    EXPECT_NEAR(frame.height(), lineHeight, 1.0 / kMeasurePerPoint);  // one line, whatever the drag's height
    EXPECT_EQ(text->autoSize(), row.autoSize);
    EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{text});
    // The new text is typed into; ending that lets the drawing be emptied.
    canvas->normalize(true);
    canvas->setSelection({});
    drawing.mutableElements().clear();
  }
  // A click on an existing text with the text tool types into it: no new text.
  selectTool(kToolText);
  // An existing text at (100, 100, 80, 20). The click at (120, 110) lands inside it.
  auto existing = std::make_unique<DRElementText>();
  existing->setFrame(PtRect(100, 100, 80, 20));
  existing->setText(QStringLiteral("Hello"));
  DRElementText* placed = add(std::move(existing));
  mouse->click(QPointF(120, 110));
  EXPECT_EQ(drawing.elements().size(), 1u);
  EXPECT_EQ(frontElement(), placed);
}

TEST_F(DrawViewMouseTest, ToolDragsInALockedDrawingMakeNothing) {
  drawing.setLocked(true);
  // Each drawing tool is dragged in turn. None of them starts tracking, builds a polygon or holds
  // a new element.
  for (DRTool tool : {kToolRectangle, kToolLine, kToolText, kToolPolygon, kToolScribble}) {
    SCOPED_TRACE(int(tool));
    selectTool(tool);
    mouse->drag(QPointF(20, 20), QPointF(120, 90));
    EXPECT_EQ(canvas->trackType(), kTrackNone);
    EXPECT_FALSE(canvas->creatingPolygon());
    EXPECT_EQ(canvas->newElement(), nullptr);
  }
  EXPECT_TRUE(drawing.elements().empty());
}

TEST_F(DrawViewMouseTest, ResetToolPreferenceAndTheZoomTool) {
  struct Row {
    const char* name;
    bool reset;
    DRTool tool;
    bool doubleClick;
    double zoom;  // afterwards
    DRTool toolAfter;
  } rows[] = {
      {"one rectangle", true, kToolRectangle, false, 1.0, kToolSelect},
      {"one rectangle, no reset", false, kToolRectangle, false, 1.0, kToolRectangle},
      {"one zoom click: one step", true, kToolZoom, false, 1.25, kToolSelect},
      {"a zoom double-click: two steps", false, kToolZoom, true, 1.5, kToolZoom},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    prefs.reset = row.reset;
    canvas->setZoomValue(1.0);
    selectTool(row.tool);
    if (row.tool == kToolRectangle) {
      mouse->drag(QPointF(20, 20), QPointF(80, 60));
    } else if (row.doubleClick) {
      // Both presses at one spot of the screen, wherever the zoom put the
      // canvas.
      EventDriver& driver = mouse->driver();
      // The first click zooms and moves the canvas under the pointer. Mapping the same screen
      // point back into the canvas keeps the second press on one spot of the screen, 20 ms later,
      // so Qt counts a double-click.
      const QPoint screen = canvas->mapToGlobal(QPoint(60, 60));
      driver.setStep(20);
      driver.press(QPointF(60, 60));
      driver.release(QPointF(60, 60));
      driver.doubleClick(QPointF(canvas->mapFromGlobal(screen)));
      driver.release(QPointF(canvas->mapFromGlobal(screen)));
      driver.setStep(1000);
    } else {
      mouse->click(QPointF(60, 60));
    }
    EXPECT_EQ(canvas->currentTool(), row.toolAfter);
    EXPECT_DOUBLE_EQ(canvas->zoom(), row.zoom);
  }
  // Restores the zoom and turns the reset preference on for the polygon check.
  canvas->setZoomValue(1.0);
  prefs.reset = true;

  // Building a polygon keeps the tool until the polygon ends.
  selectTool(kToolPolygon);
  mouse->click(QPointF(20, 120));
  mouse->click(QPointF(120, 120));
  // Even with reset on, the polygon tool stays between clicks and gives way only when the
  // double-click ends the polygon.
  EXPECT_EQ(canvas->currentTool(), kToolPolygon);
  mouse->doubleClick(QPointF(70, 180));
  EXPECT_EQ(canvas->currentTool(), kToolSelect);
}

TEST_F(DrawViewMouseTest, HoldingStillOnTheSelectionDragsItOut) {
  // A hold interval of 0 lets the hold timer fire on the next pass of the event loop.
  DRDrawView::setHoldInterval(0);
  DRElementRectangle* a = addRect(QRectF(20, 20, 40, 40));
  DRElementRectangle* b = addRect(QRectF(100, 20, 40, 40));
  QImage picture(12, 8, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::red);
  // A small red picture as TIFF, which the fake clipboard returns as the copy's picture.
  const QByteArray tiff = TiffFromImage(CSImage::initWithCGImage(picture, QSizeF(12, 8)));
  ASSERT_FALSE(tiff.isEmpty());

  struct Row {
    const char* name;
    bool picture;  // the copy carries a picture to drag
    bool moveFirst;  // the pointer moves before the hold ends
    bool dragsOut;
    bool transfers = true;  // the clipboard code is registered
  } rows[] = {
      {"held: the selection goes out with its picture", true, false, true},
      {"no picture to drag: the gesture stays a move", false, false, false},
      {"moved before the hold: a move", true, true, false},
      {"no clipboard code: nothing is copied, a move", true, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Puts both rectangles back and tells the drawing, because the rows that move leave them
    // shifted.
    a->setFrame(PtRect(20, 20, 40, 40));
    b->setFrame(PtRect(100, 20, 40, 40));
    drawing.noteElementsChanged();
    select({a, b});
    clipboard.copyCount = 0;
    clipboard.copiedSelections.clear();
    // An empty byte array means the copy has no picture.
    clipboard.copyTiff = row.picture ? tiff : QByteArray();
    clipboard.transfers = row.transfers;
    canvas->dragFormats.clear();
    NotificationRecorder recorder({g_doneSelectingNotification});

    mouse->press(QPointF(40, 40));
    if (row.moveFirst) mouse->move(QPointF(50, 40));
    letTimersFire();
    // A hold starts the drag-out only when the pointer stayed still and the clipboard code is
    // registered. Without a picture it still becomes a drag-out track here, yet nothing is dragged
    // out, and the rectangles move.
    const bool held = !row.moveFirst && row.transfers;
    EXPECT_EQ(canvas->trackType(), held ? kTrackDragOut : kTrackMove);
    mouse->move(QPointF(60, 40));
    mouse->move(QPointF(70, 40));
    mouse->release(QPointF(70, 40));

    if (row.dragsOut) {
      ASSERT_EQ(canvas->dragFormats.size(), 1u);
      EXPECT_TRUE(canvas->dragFormats[0].contains(QStringLiteral("twdraw.elements")));
      EXPECT_TRUE(canvas->dragFormats[0].contains(QStringLiteral("image/tiff")));
      ASSERT_EQ(clipboard.copiedSelections.size(), 1u);
      EXPECT_EQ(clipboard.copiedSelections[0], (std::vector<DRElement*>{a, b}));
      // Nothing moved, and the selection stays whole.
      EXPECT_EQ(a->frame(), PtRect(20, 20, 40, 40));
      EXPECT_EQ(canvas->selection(), (std::vector<DRElement*>{a, b}));
      EXPECT_EQ(canvas->dragPasteboard(), nullptr);
    } else {
      EXPECT_TRUE(canvas->dragFormats.empty());
      // A hold copies the selection once even when no drag out follows.
      EXPECT_EQ(clipboard.copyCount, held ? 1 : 0);
      // The whole selection moved with the pointer.
      EXPECT_EQ(a->frame(), PtRect(50, 20, 40, 40));
      EXPECT_EQ(b->frame(), PtRect(130, 20, 40, 40));
    }
    EXPECT_EQ(canvas->trackType(), kTrackNone);
    // Every gesture ends with exactly one done-selecting notice.
    EXPECT_EQ(recorder.count(g_doneSelectingNotification), 1);
  }
}

}  // namespace
