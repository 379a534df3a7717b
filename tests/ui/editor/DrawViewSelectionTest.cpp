// The canvas's selection, current style, reset, reshape, pasting, drops and
// tools.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "DrawViewFixture.h"
#include "model/DRElementBentLine.h"
#include "model/DRElementLine.h"
#include "model/DRElementText.h"
#include "model/DRSettings.h"
#include "ui/NotificationRecorder.h"
#include "ui/editor/DRSelectionMarks.h"
#include "ui/editor/DRToolbarView.h"
#include "ui/editor/EditorNotifications.h"

namespace {

// Every rotation in these tests is a whole multiple of this unit, as in 30 * kDegree, and the
// checks compare rotations only against such products or against zero.
constexpr int64_t kDegree = 12700;
constexpr Kolor kRed = MakeKolor(255, 0, 0);
constexpr Kolor kBlue = MakeKolor(0, 0, 255);
// The view controller's recorded undo entries are compared as pairs; this pair is expected after a
// reset of the selection, and the next one after a reshape, including a reshape that a reset came
// before.
constexpr std::pair<int, int> kResetEntry{1, 53};
constexpr std::pair<int, int> kReshapeEntry{1, 54};

// The exact message and further text the alert must show when the selected polygon was rotated or
// resized before a reshape is asked for.
const QString kCantReshape = QStringLiteral("I can't reshape the polygon or scribble.");
const QString kCantReshapeInfo = QStringLiteral(
    "The selected shape has been rotated or resized. It can't be reshaped in its current state. Should I reset it to "
    "normal so you can reshape it?");

// Builds on the fixture's canvas, drawing, view controller, host and clipboard fakes, adding a
// text maker and helpers for pasting and for reading the drawing's order.
class DrawViewSelectionTest : public DrawViewFixture {
 protected:
  // Gives the text an original size equal to its own frame, so it counts as unresized; `ignored`
  // sets the flag that keeps it out of the copyable selection.
  DRElementText* addText(const QRectF& frame, bool ignored = false) {
    auto text = std::make_unique<DRElementText>();
    text->setFrame(ConvertViewRect(frame));
    text->setOriginalSize(CSPoint{text->frame().width, text->frame().height});
    text->setIgnoreText(ignored);
    return add(std::move(text));
  }
  // A list of new rectangles enclosed by `frame` (points).
  static DRElementList NewElements(const QRectF& frame) {
    // Wraps one rectangle in a list, in the form pasteElements takes, so each paste adds exactly
    // one element.
    DRElementList list;
    auto rect = std::make_unique<DRElementRectangle>();
    rect->setFrame(ConvertViewRect(frame));
    list.push_back(std::move(rect));
    return list;
  }
  // Element pointers in drawing order, back first, for checking where an element was put back in
  // the list.
  std::vector<DRElement*> elementOrder() const {
    std::vector<DRElement*> order;
    for (const auto& element : drawing.elements()) order.push_back(element.get());
    return order;
  }
};

TEST_F(DrawViewSelectionTest, SelectingAndAnnouncing) {
  DRElementRectangle* back = addRect(QRectF(10, 10, 20, 20));
  DRElementText* hidden = addText(QRectF(40, 10, 60, 20), true);
  DRElementRectangle* front = addRect(QRectF(110, 10, 20, 20));

  // Selected front to back, copied back to front, hidden texts left out.
  canvas->addToSelection(front);
  canvas->addToSelection(hidden);
  canvas->addToSelection(back);
  // Adding an element already selected leaves the selection as it was, so the list keeps three
  // entries in the order they were first added.
  canvas->addToSelection(front);  // already selected: no second entry
  EXPECT_EQ(canvas->selection(), (std::vector<DRElement*>{front, hidden, back}));
  // The copyable list follows drawing order, not selection order, and leaves out the ignored text:
  // back first, then front.
  EXPECT_EQ(canvas->copyableSelection(), (std::vector<DRElement*>{back, front}));
  EXPECT_TRUE(canvas->isElementSelected(hidden));
  canvas->removeFromSelection(hidden);
  EXPECT_FALSE(canvas->isElementSelected(hidden));
  // With the text removed, the extent joins back (10,10,20,20) and front (110,10,20,20): x runs
  // from 10 to 130 and y from 10 to 30, giving (10,10,120,20).
  EXPECT_EQ(canvas->selectionExtent(false, true), PtRect(10, 10, 120, 20));

  // Announcing resets the gestures' undo ids.
  canvas->setTrackUndoID(3);
  canvas->setTypeUndoID(4);
  canvas->setMoveUndoID(5);
  NotificationRecorder recorder({g_selectionChangeNotification});
  canvas->selectionDidChange();
  ASSERT_EQ(recorder.count(g_selectionChangeNotification), 1);
  // The notification's object is the fixture's harness, not the canvas itself.
  EXPECT_EQ(recorder.posted()[0].object, &harness);
  EXPECT_EQ(canvas->trackUndoID(), kNoUndoID);
  EXPECT_EQ(canvas->typeUndoID(), kNoUndoID);
  EXPECT_EQ(canvas->moveUndoID(), kNoUndoID);

  // Emptying: announced only when asked and when something was selected;
  // the duplication offset is invalid either way.
  struct Row {
    bool selected;
    bool notify;
    int posted;
  } rows[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
  // Each row sets a selection, marks the duplication offset valid, records, then empties; only the
  // row that had a selection and asked to notify posts a change.
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.selected << row.notify);
    canvas->setSelection(row.selected ? std::vector<DRElement*>{back} : std::vector<DRElement*>{});
    drawing.setDupOffsetValid(true);
    recorder.clear();
    canvas->unselectAll(row.notify);
    EXPECT_TRUE(canvas->selection().empty());
    EXPECT_FALSE(drawing.isDupOffsetValid());
    EXPECT_EQ(recorder.count(g_selectionChangeNotification), row.posted);
  }
}

TEST_F(DrawViewSelectionTest, TheCurrentStyleOfTheSelection) {
  DRSettings& tools = settings.settings();
  // A fill that no element uses, so rows that fall back to the tools' fill can be told apart from
  // rows that read a selected element.
  tools.setFillKolor(MakeKolor(0, 255, 0));
  DRElementRectangle* red = addRect(QRectF(0, 0, 10, 10), kRed);
  DRElementRectangle* blue = addRect(QRectF(20, 0, 10, 10), kBlue);
  DRElementRectangle* otherRed = addRect(QRectF(40, 0, 10, 10), kRed);
  auto lineElement = std::make_unique<DRElementLine>();
  lineElement->setFrame(PtRect(0, 20, 10, 10));
  DRElementLine* line = add(std::move(lineElement));
  DRElementText* text = addText(QRectF(0, 40, 50, 20));

  struct Row {
    const char* name;
    std::vector<DRElement*> selection;
    Kolor fill;
  } rows[] = {
      {"a line and a rectangle: the rectangle's fill", {line, red}, kRed},
      {"two rectangles with different fills: no colour", {red, blue}, g_nilKolor},
      {"two rectangles with the same fill", {red, otherRed}, kRed},
      {"nothing: the tools' fill", {}, MakeKolor(0, 255, 0)},
      {"only a text: the tools' fill", {text}, MakeKolor(0, 255, 0)},
  };
  // Both the canvas and its content view are asked, and they must give the same fill for every
  // row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    canvas->setSelection(row.selection);
    DRCopiedStyle style;
    canvas->getCurrentStyle(&style);
    EXPECT_EQ(style.fillKolor, row.fill);
    canvas->contentView().getCurrentStyle(&style);
    EXPECT_EQ(style.fillKolor, row.fill);
  }

  // The text's colour stands for a line colour, mixed with a line of
  // another colour.
  DRLineInfo lineStyle = line->lineStyle();
  // The line becomes blue, a colour different from the text's, so mixing the two must give no
  // colour.
  lineStyle.setKolorWithoutRegistering(kBlue);
  line->setLineInfo(lineStyle);
  DRCopiedStyle style;
  canvas->setSelection({text});
  canvas->getCurrentStyle(&style);
  EXPECT_EQ(style.lineInfo.kolor(), text->textInfo().textKolor());
  // Guards the next check: if the text colour were blue as well, the mix would not come out as
  // g_nilKolor.
  ASSERT_NE(text->textInfo().textKolor(), kBlue);
  canvas->setSelection({text, line});
  canvas->getCurrentStyle(&style);
  EXPECT_EQ(style.lineInfo.kolor(), g_nilKolor);
  // Nothing selected: the tools' line style and arrow.
  canvas->setSelection({});
  // The style is read again with nothing selected, reusing the same struct as before.
  canvas->getCurrentStyle(&style);
  EXPECT_EQ(style.lineInfo, tools.lineInfo());
  EXPECT_EQ(style.arrow, tools.arrow());
  EXPECT_FALSE(style.shadow.has_value());
  EXPECT_FALSE(style.gradient.has_value());
}

TEST_F(DrawViewSelectionTest, ResettingSizeAndRotation) {
  DRElementRectangle* rotated = addRect(QRectF(10, 10, 40, 20));
  rotated->setRotation(30 * kDegree);
  DRElementRectangle* resized = addRect(QRectF(60, 10, 80, 20));
  // An original size of 40x40 against an 80x20 frame makes the rectangle count as resized; the
  // constraint is set without changing the frame.
  resized->setOriginalSize(CSPoint{Pt(40), Pt(40)});
  resized->setConstrainedNoResize(true);
  DRElementText* text = addText(QRectF(10, 60, 100, 30));
  // The text is both rotated and given an original size unlike its frame, so the reset's different
  // handling of texts shows.
  text->setRotation(45 * kDegree);
  text->setOriginalSize(CSPoint{Pt(50), Pt(50)});
  auto lineElement = std::make_unique<DRElementLine>();
  lineElement->setFrame(PtRect(0, 100, 30, 10));
  DRElementLine* line = add(std::move(lineElement));
  // Frames taken before the reset, since the text and the line must come out with the same frames.
  const CSRect textFrame = text->frame();
  const CSRect lineFrame = line->frame();

  // Records only position and rotation notices, so the order of the two can be checked.
  NotificationRecorder recorder({g_positionChangeNotification, g_rotationNotification});
  canvas->setSelection({rotated, resized, text, line});
  drawing.setDupOffsetValid(true);
  // One call covers all four elements and records a single undo entry.
  canvas->resetSelection(true);
  EXPECT_EQ(vc.entries, (std::vector<std::pair<int, int>>{kResetEntry}));
  EXPECT_FALSE(drawing.isDupOffsetValid());
  EXPECT_EQ(rotated->rotation(), 0);
  EXPECT_EQ(rotated->frame(), PtRect(10, 10, 40, 20));
  // Back to its original size, keeping its origin; a square original keeps
  // the constraint.
  EXPECT_EQ(resized->frame(), PtRect(60, 10, 40, 40));
  EXPECT_TRUE(resized->isConstrained());
  // A text turns back but keeps its size; a line is left alone.
  EXPECT_EQ(text->rotation(), 0);
  EXPECT_EQ(text->frame(), textFrame);
  EXPECT_EQ(line->frame(), lineFrame);
  // The position change is announced before the rotation change.
  EXPECT_EQ(recorder.names(), (QStringList{g_positionChangeNotification, g_rotationNotification}));

  // Nothing left to reset: the entry is taken back and nothing announced.
  recorder.clear();
  // Both are already normal: the rectangle was just turned back, and a line is never changed by a
  // reset.
  canvas->setSelection({rotated, line});
  EXPECT_TRUE(vc.undoManager().isUndoAvailable());
  // Undo is cleared first, so any entry the next reset leaves behind would show as available undo.
  vc.undoManager().clearUndo();
  canvas->resetSelection(true);
  // The view controller still logs a second entry, yet undo stays unavailable, so that empty entry
  // was taken back.
  EXPECT_EQ(vc.entries.size(), 2u);
  EXPECT_FALSE(vc.undoManager().isUndoAvailable());
  EXPECT_TRUE(recorder.names().isEmpty());

  // A constrained shape whose original is not square loses its constraint.
  DRElementRectangle* wide = addRect(QRectF(10, 200, 90, 90));
  wide->setOriginalSize(CSPoint{Pt(60), Pt(30)});
  wide->setConstrainedNoResize(true);
  canvas->setSelection({wide});
  canvas->resetSelection(false);
  // Back to the 60x30 original size at the same origin (10,200).
  EXPECT_EQ(wide->frame(), PtRect(10, 200, 60, 30));
  EXPECT_FALSE(wide->isConstrained());

  // A locked drawing refuses the entry and keeps everything.
  wide->setRotation(10 * kDegree);
  drawing.setLocked(true);
  // The locked drawing is left locked for the rest of this test.
  canvas->resetSelection(true);
  EXPECT_EQ(wide->rotation(), 10 * kDegree);
}

TEST_F(DrawViewSelectionTest, ReshapingAShapeThatWasTurnedOrResized) {
  struct Row {
    const char* name;
    int answer;  // the button pressed
    bool resume;
    bool reshaping;
    bool building;
  } rows[] = {
      {"cancel", 1, false, false, false},
      {"reset and reshape", 0, false, true, false},
      {"reset and resume", 0, true, false, true},
  };
  // Each row starts from an empty drawing, no entries and no alerts, with the alert presenter set
  // to press the row's button.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    vc.entries.clear();
    CSRecordingAlertPresenter::shared().clear();
    // Answer 0 picks the first button, Reset, and 1 picks Cancel, following the button list
    // checked below.
    CSRecordingAlertPresenter::shared().setAnswer(row.answer);
    DRElementPolygon* polygon = addPolygon(QRectF(20, 20, 60, 40));
    polygon->setRotation(15 * kDegree);
    canvas->setSelection({polygon});

    // With resume true the polygon goes back to being built after the reset, instead of entering
    // reshape mode.
    canvas->reshapePolygon(true, row.resume);
    const auto alerts = CSRecordingAlertPresenter::shared().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, kCantReshape);
    EXPECT_EQ(alerts[0].moreInfo, kCantReshapeInfo);
    EXPECT_EQ(alerts[0].buttons, (QStringList{QStringLiteral("Reset"), QStringLiteral("Cancel")}));
    EXPECT_FALSE(alerts[0].offeredSuppression);

    const bool reset = row.answer == 0;
    EXPECT_EQ(polygon->rotation(), reset ? 0 : 15 * kDegree);
    // One entry for the reset and the reshape together.
    const std::vector<std::pair<int, int>> entries =
        reset ? std::vector<std::pair<int, int>>{kReshapeEntry} : std::vector<std::pair<int, int>>{};
    EXPECT_EQ(vc.entries, entries);
    // After a reset the polygon is either being reshaped or being built, as the row says; after a
    // cancel it is neither.
    EXPECT_EQ(canvas->reshapeElement() == polygon, row.reshaping);
    EXPECT_EQ(polygon->isReshaping(), row.reshaping);
    EXPECT_EQ(canvas->creatingPolygon(), row.building);
    EXPECT_EQ(canvas->newElement() == polygon, row.building);
    // Ends any reshape or building before the next row clears the drawing.
    canvas->normalize(true);
  }
}

TEST_F(DrawViewSelectionTest, ReshapeModeComesAndGoes) {
  DRElementPolygon* polygon = addPolygon(QRectF(20, 20, 60, 40));
  const std::vector<CSPoint> points = polygon->points();
  canvas->setSelection({polygon});
  // The posted tool change sets the canvas to the rectangle tool, so the reshape can be seen to
  // switch to select and to remember rectangle as the previous tool.
  NotificationCenter::defaultCenter().post(g_toolChangedNotification, &harness, {{g_toolKey, int(kToolRectangle)}});

  // This polygon was neither rotated nor resized, so no alert shows and it enters reshape mode
  // straight away.
  canvas->reshapePolygon(true, false);
  EXPECT_TRUE(CSRecordingAlertPresenter::shared().alerts().empty());
  EXPECT_EQ(vc.entries, (std::vector<std::pair<int, int>>{kReshapeEntry}));
  EXPECT_EQ(canvas->reshapeElement(), polygon);
  EXPECT_TRUE(polygon->isUnderConstruction());  // its points are on the page now
  EXPECT_TRUE(polygon->suppressCasing());
  // The first point now sits at the frame's top-left in drawing coordinates.
  EXPECT_EQ(polygon->points()[0], (CSPoint{Pt(20), Pt(20)}));
  EXPECT_EQ(canvas->currentTool(), kToolSelect);
  EXPECT_EQ(canvas->previousTool(), kToolRectangle);
  EXPECT_EQ(canvas->cursor().shape(), Qt::CrossCursor);

  // The same command again leaves reshape mode and says so.
  NotificationRecorder recorder({g_polyReshapeNotification, g_positionChangeNotification});
  canvas->reshapePolygon(true, false);
  // Leaving posts the position change before the reshape notice, and the points go back to the
  // ones saved before.
  EXPECT_EQ(recorder.names(), (QStringList{g_positionChangeNotification, g_polyReshapeNotification}));
  EXPECT_EQ(canvas->reshapeElement(), nullptr);
  EXPECT_FALSE(polygon->isReshaping());
  EXPECT_FALSE(polygon->suppressCasing());
  EXPECT_EQ(polygon->points(), points);
  // Leaving reshape mode adds no undo entry of its own.
  EXPECT_EQ(vc.entries.size(), 1u);

  // Only one scribble-like element can be reshaped; a locked drawing
  // refuses.
  DRElementRectangle* rect = addRect(QRectF(100, 100, 10, 10));
  struct Row {
    const char* name;
    std::vector<DRElement*> selection;
    bool locked;
  } rows[] = {
      {"a rectangle", {rect}, false},
      {"two polygons' worth", {polygon, rect}, false},
      {"locked", {polygon}, true},
  };
  // Every row must be refused: no element is being reshaped and the polygon stays out of reshape
  // mode.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    drawing.setLocked(row.locked);
    canvas->setSelection(row.selection);
    canvas->reshapePolygon(true, false);
    EXPECT_EQ(canvas->reshapeElement(), nullptr);
    EXPECT_FALSE(polygon->isReshaping());
  }
}

TEST_F(DrawViewSelectionTest, AResumedPolygonReturnsWhenItEnds) {
  // However thin, a shape taken out of the drawing to go on building it
  // comes back, and its undo entry stays.
  struct Row {
    const char* name;
    QRectF frame;
  } rows[] = {
      {"a polygon", {20, 20, 60, 40}},
      {"a polygon a point high", {20, 20, 60, 1}},
  };
  // Each row clears drawing, entries and undo, then puts the polygon between two rectangles, so
  // where it comes back can be seen.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    vc.entries.clear();
    vc.undoManager().clearUndo();
    addRect(QRectF(0, 0, 10, 10));
    DRElementPolygon* polygon = addPolygon(row.frame);
    DRElementRectangle* front = addRect(QRectF(200, 0, 10, 10));
    canvas->setSelection({polygon});

    // Resuming takes the polygon out of the drawing, leaving two elements, and makes it the
    // element being built with the polygon tool and an empty selection.
    canvas->reshapePolygon(true, true);
    EXPECT_EQ(vc.entries, (std::vector<std::pair<int, int>>{kReshapeEntry}));
    EXPECT_EQ(canvas->newElement(), polygon);
    EXPECT_TRUE(canvas->creatingPolygon());
    EXPECT_EQ(canvas->currentTool(), kToolPolygon);
    EXPECT_TRUE(canvas->selection().empty());
    EXPECT_EQ(drawing.elements().size(), 2u);
    // Building goes on from the last vertex, on the page.
    EXPECT_EQ(polygon->points().back(), (CSPoint{Pt(row.frame.left()), Pt(row.frame.bottom())}));

    // Ending construction puts it back as the frontmost element, so the former front rectangle now
    // sits at index 1, and it becomes the selection.
    canvas->normalize(true);
    EXPECT_FALSE(canvas->creatingPolygon());
    EXPECT_EQ(canvas->newElement(), nullptr);
    ASSERT_EQ(drawing.elements().size(), 3u);
    EXPECT_EQ(elementOrder().back(), polygon);  // installed in front
    EXPECT_EQ(elementOrder()[1], front);
    EXPECT_EQ(canvas->selection(), (std::vector<DRElement*>{polygon}));
    EXPECT_FALSE(polygon->isUnderConstruction());
    // The reshape entry is kept, even for the polygon only one point high.
    EXPECT_TRUE(vc.undoManager().isUndoAvailable());
  }
}

TEST_F(DrawViewSelectionTest, PastedElementsArePlacedOnWholePointsInTheDrawing) {
  struct Row {
    const char* name;
    QPointF point;
    QRectF enclosing;
    QPointF scroll;
    QPointF topLeft;
    int descriptor;
  } rows[] = {
      {"dropped near the corner: clamped", {30, 10}, {5, 5, 100, 40}, {0, 0}, {0, 0}, 8},
      {"dropped", {200, 150}, {5, 5, 100, 40}, {0, 0}, {150, 130}, 8},
      {"dropped off whole points", {200.3, 150.6}, {0, 0, 101, 41}, {0, 0}, {150, 130}, 8},
      {"pasted: the visible centre", {-1, -1}, {400, 400, 100, 40}, {0, 0}, {100, 80}, 15},
      {"pasted, scrolled", {-1, -1}, {0, 0, 100, 40}, {300, 200}, {400, 280}, 15},
  };
  // A far element makes the drawing frame large enough for the rows to scroll to (300,200).
  addRect(QRectF(900, 900, 10, 10));  // room to scroll
  canvas->setDrawingFrame();
  DRElementRectangle* old = addRect(QRectF(0, 0, 5, 5));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    canvas->scrollToPoint(row.scroll);
    canvas->setSelection({old});
    vc.entries.clear();
    NotificationRecorder recorder({g_selectionChangeNotification});
    const size_t count = drawing.elements().size();
    const QRectF enclosing = row.enclosing;
    // A point of (-1,-1) means a paste with no drop point; the pasted element is then centred on
    // the visible area instead.
    canvas->pasteElements(NewElements(enclosing), row.point, ConvertViewRect(enclosing));

    ASSERT_EQ(drawing.elements().size(), count + 1);
    DRElement* pasted = drawing.elements().back().get();
    // Dropped at (200,150), a 100x40 list is centred there: top-left (150,130). Near the corner,
    // (30,10) gives (-20,-10), clamped to (0,0). Off whole points, 200.3-50.5 and 150.6-20.5 round
    // to (150,130). The paste rows centre on (150,100) unscrolled and on (450,300) when scrolled
    // by (300,200).
    EXPECT_EQ(pasted->frame(), ConvertViewRect(QRectF(row.topLeft, enclosing.size())));
    EXPECT_EQ(canvas->selection(), (std::vector<DRElement*>{pasted}));
    // A drop and a paste record entries that differ in their second number.
    EXPECT_EQ(vc.entries, (std::vector<std::pair<int, int>>{{2, row.descriptor}}));
    EXPECT_EQ(recorder.count(g_selectionChangeNotification), 1);
  }

  // A locked drawing takes nothing and keeps its selection.
  drawing.setLocked(true);
  canvas->setSelection({old});
  const size_t count = drawing.elements().size();
  canvas->pasteElements(NewElements(QRectF(0, 0, 10, 10)), QPointF(50, 50), PtRect(0, 0, 10, 10));
  EXPECT_EQ(drawing.elements().size(), count);
  EXPECT_EQ(canvas->selection(), (std::vector<DRElement*>{old}));
}

TEST_F(DrawViewSelectionTest, ScrollingTheSelectionIntoView) {
  // A far element gives the drawing room to scroll in both directions.
  addRect(QRectF(1900, 1900, 10, 10));
  canvas->setDrawingFrame();
  DRElementRectangle* target = addRect(QRectF(0, 0, 10, 10));
  struct Row {
    const char* name;
    QRectF frame;
    QPointF from;
    QPointF to;
  } rows[] = {
      {"already visible", {50, 50, 20, 20}, {0, 0}, {0, 0}},
      {"more than half visible", {280, 50, 20, 20}, {0, 0}, {0, 0}},
      {"out of view", {1000, 700, 20, 20}, {0, 0}, {1000 - 4 - 16, 700 - 4 - 16}},
      {"out of view near the top left", {10, 8, 20, 20}, {500, 500}, {0, 0}},
      {"partly visible and larger than the view", {250, 100, 600, 400}, {0, 0}, {0, 0}},
      {"hidden and larger than the view", {800, 800, 600, 400}, {0, 0}, {800 - 4 - 16, 800 - 4 - 16}},
  };
  // Out of view at (1000,700), the target scrolls to (980,680), 20 points above and left of the
  // frame; a target already visible or more than half visible leaves the origin alone, and one
  // near the top left clamps to (0,0).
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    target->setFrame(ConvertViewRect(row.frame));
    canvas->setSelection({target});
    canvas->scrollToPoint(row.from);
    canvas->ensureSelVisible();
    EXPECT_EQ(canvas->scrollOrigin(), row.to);
  }
}

TEST_F(DrawViewSelectionTest, DropsAreAcceptedOnlyForWhatCanBePasted) {
  // The global list of types is saved and put back at the end, since every row depends on it.
  const QStringList savedTypes = g_clipboardTypes;
  g_clipboardTypes = {QStringLiteral("twdraw.elements"), QStringLiteral("image/png")};
  QMimeData ownDrag;
  ownDrag.setData(QStringLiteral("twdraw.elements"), "<elements/>");
  // Data registered as the canvas's own drag, which must be refused as a drop.
  canvas->setDragPasteboard(&ownDrag);

  struct Row {
    const char* name;
    QStringList formats;
    QList<QUrl> files;
    DRDrawFileType fileType;
    bool own;
    bool sheet;
    bool accepted;
  } rows[] = {
      {"elements", {QStringLiteral("twdraw.elements")}, {}, kDrawFileUnknown, false, false, true},
      {"an image", {QStringLiteral("image/png")}, {}, kDrawFileUnknown, false, false, true},
      {"a kind of data it cannot paste", {QStringLiteral("application/x-other")}, {}, kDrawFileUnknown, false, false,
       false},
      {"a file it opens", {}, {QUrl::fromLocalFile("/tmp/a.svg")}, kDrawFileSvg, false, false, true},
      {"a file it does not open", {}, {QUrl::fromLocalFile("/tmp/a.xyz")}, kDrawFileUnknown, false, false, false},
      {"a remote file", {}, {QUrl("https://example.com/a.svg")}, kDrawFileSvg, false, false, false},
      {"its own drag", {}, {}, kDrawFileUnknown, true, false, false},
      {"while a sheet shows", {QStringLiteral("twdraw.elements")}, {}, kDrawFileUnknown, false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QMimeData data;
    for (const QString& format : row.formats) data.setData(format, "x");
    if (!row.files.isEmpty()) data.setUrls(row.files);
    // The clipboard fake reports the file type of the offered file, and the host fake reports
    // whether a sheet is showing.
    clipboard.fileType = row.fileType;
    host.sheet = row.sheet;
    const QMimeData* offered = row.own ? &ownDrag : &data;

    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, offered, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &enter);
    EXPECT_EQ(enter.isAccepted(), row.accepted);
    // The drag ring follows acceptance, and a leave event takes it away again.
    EXPECT_EQ(canvas->drawDragFocusRing(), row.accepted);
    if (row.accepted) {
      EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
      QDragLeaveEvent leave;
      QCoreApplication::sendEvent(canvas, &leave);
      EXPECT_FALSE(canvas->drawDragFocusRing());
    }
  }
  // Entering and leaving never paste anything.
  EXPECT_TRUE(clipboard.pastes.empty());
  host.sheet = false;

  // A drop hands the data to the clipboard code at the drop point in view
  // units, and the ring goes.
  canvas->setZoomValue(2.0);
  QMimeData data;
  data.setData(QStringLiteral("twdraw.elements"), "x");
  QDragEnterEvent enter(QPoint(100, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(canvas, &enter);
  ASSERT_TRUE(canvas->drawDragFocusRing());
  QDropEvent drop(QPointF(100, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(canvas, &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_EQ(clipboard.pastes.size(), 1u);
  EXPECT_EQ(clipboard.pastes[0].canvas, canvas);
  EXPECT_EQ(clipboard.pastes[0].x, 50);
  EXPECT_EQ(clipboard.pastes[0].y, 30);
  EXPECT_FALSE(canvas->drawDragFocusRing());
  g_clipboardTypes = savedTypes;
}

TEST_F(DrawViewSelectionTest, TheDropRingIsDrawnOnTheScreen) {
  const QStringList savedTypes = g_clipboardTypes;
  g_clipboardTypes = {QStringLiteral("twdraw.elements")};
  QMimeData data;
  data.setData(QStringLiteral("twdraw.elements"), "x");
  QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(canvas, &enter);
  // Put back right after the enter event, since only entering looks at the list of types.
  g_clipboardTypes = savedTypes;
  ASSERT_TRUE(canvas->drawDragFocusRing());

  // Inset by 2 points, 4 points wide: from 0 to 4 points in from the edge.
  const QImage image = HarnessWindow::grabView(canvas);
  // The pixel at x 2 lies in the ring along the left edge, and y 197 in the ring near the bottom;
  // x 8 is past the ring, on white.
  EXPECT_TRUE(ColorNear(image.pixel(2, 100), ColorFromKolor(g_dragRingKolor)));
  EXPECT_TRUE(ColorNear(image.pixel(150, 197), ColorFromKolor(g_dragRingKolor)));
  EXPECT_TRUE(ColorNear(image.pixel(8, 100), Qt::white));
  canvas->setDrawToClip(true);
  // Drawing to a clip leaves that pixel fully transparent, so the ring is not drawn there.
  EXPECT_EQ(qAlpha(HarnessWindow::grabView(canvas).pixel(2, 100)), 0);
  canvas->setDrawToClip(false);
}

TEST_F(DrawViewSelectionTest, SwitchingToAndFromTheSelectTool) {
  // A real palette is attached so the test can check that tool choices pass both ways between the
  // palette and the canvas.
  DRToolbarView palette;
  palette.setWindowHost(&host);
  canvas->setToolbarView(&palette);
  NotificationCenter& center = NotificationCenter::defaultCenter();

  palette.setSelectedTool(kToolEllipse);
  ASSERT_EQ(canvas->currentTool(), kToolEllipse);
  // Toggling from a tool goes to select and remembers that tool; toggling again goes back to it.
  canvas->toggleSelectTool();
  EXPECT_EQ(palette.selectedTool(), kToolSelect);
  EXPECT_EQ(canvas->currentTool(), kToolSelect);
  EXPECT_EQ(canvas->previousTool(), kToolEllipse);
  canvas->toggleSelectTool();
  EXPECT_EQ(palette.selectedTool(), kToolEllipse);
  EXPECT_EQ(canvas->currentTool(), kToolEllipse);

  canvas->forceSelectTool();
  EXPECT_EQ(palette.selectedTool(), kToolSelect);
  EXPECT_EQ(canvas->currentTool(), kToolSelect);
  EXPECT_EQ(canvas->previousTool(), kToolEllipse);
  // Forcing select while select is already current must not overwrite the remembered tool with
  // select.
  canvas->forceSelectTool();  // already there: the previous tool stays
  EXPECT_EQ(canvas->previousTool(), kToolEllipse);

  // Taken out of its window (a painting tab took its place), the canvas
  // remembers its scroll position and ignores tool changes.
  addRect(QRectF(900, 900, 10, 10));
  canvas->setDrawingFrame();
  canvas->scrollToPoint(QPointF(40, 30));
  // Taking the canvas out of the scroll area leaves it with no superview.
  scroll->takeWidget();
  EXPECT_FALSE(canvas->hasSuperview());
  const QPointF saved = canvas->scrollOrigin();
  EXPECT_EQ(saved, QPointF(40, 30));
  // The tool change is posted while the canvas is detached, and the canvas ignores it.
  center.post(g_toolChangedNotification, &harness, {{g_toolKey, int(kToolText)}});
  EXPECT_EQ(canvas->currentTool(), kToolSelect);

  // Back in it: it tells the palette its tool, announces its selection,
  // and is scrolled back to where it was.
  palette.setSelectedTool(kToolEllipse);
  NotificationRecorder recorder({g_selectionChangeNotification});
  // Putting it back posts one selection change and pushes select to the palette, replacing the
  // ellipse chosen just before.
  scroll->setWidget(canvas);
  EXPECT_TRUE(canvas->hasSuperview());
  EXPECT_EQ(palette.selectedTool(), kToolSelect);
  EXPECT_EQ(recorder.count(g_selectionChangeNotification), 1);
  canvas->setScrollOrigin(saved);
  EXPECT_EQ(canvas->scrollOrigin(), QPointF(40, 30));
  // Unhooks the palette, a local of this test, from the canvas before the test ends.
  canvas->setToolbarView(nullptr);
}

}  // namespace

// Canvases come and go while one lives on with a selection: however many,
// a new canvas never takes the number the living one marks its selected
// elements with, so nothing it shows appears selected there.
TEST_F(DrawViewSelectionTest, ANewCanvasNeverSharesTheMarkOfOneThatLives) {
  DRElementRectangle* shape = addRect(QRectF(10, 10, 40, 30));
  // Selecting gives the shape the mark of this canvas, which the rest of the test relies on.
  canvas->addToSelection(shape);
  // Round to just before the living canvas's number.
  const uint16_t mark = shape->selectionMark();
  // A zero mark would break the loop's wrap rule, which counts UINT16_MAX as just before 1 and so
  // skips zero.
  ASSERT_NE(mark, 0);
  // Taking and giving back a mark moves through the values; 70000 passes exceed the 65536 values
  // of a uint16_t, so the loop can wrap all the way round before it stops just before the living
  // canvas's mark.
  for (int i = 0; i < 70000; ++i) {
    const uint16_t taken = DRSelectionMarks::take();
    DRSelectionMarks::give(taken);
    if (uint16_t(taken + 1) == mark || (taken == UINT16_MAX && mark == 1)) break;
  }
  // The new canvas takes a mark after the loop, when the next value in turn is the one the living
  // canvas holds.
  DRDrawView other;
  other.setDrawing(&drawing);
  EXPECT_FALSE(other.isElementSelected(shape));
  EXPECT_TRUE(canvas->isElementSelected(shape));
  // Selected in the new canvas as well: each keeps its own word.
  other.addToSelection(shape);
  canvas->removeFromSelection(shape);
  EXPECT_TRUE(other.isElementSelected(shape));
  EXPECT_FALSE(canvas->isElementSelected(shape));
}
