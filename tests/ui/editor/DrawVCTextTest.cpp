// The drawing commands for texts, styles and paintings: combining, font
// sizes, shrinking, alignment and style, the font and colour panels, copying
// and pasting styles, converting the selection into a painting, new blank
// paintings and imported image files, and their menu validation.

#include <gtest/gtest.h>

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <limits>

#include "DrawVCFixture.h"
#include "interchange/DRInterchangeServices.h"
#include "model/DRElementGroup.h"
#include "model/DRElementText.h"
#include "model/DRSettings.h"
#include "model/DrawingRendering.h"
#include "model/ElementBuilders.h"
#include "model/TextLayout.h"
#include "pixmap/CSPixmap.h"
#include "testkit/EmfWriter.h"
#include "testkit/ImageCompare.h"
#include "testkit/PoolThreads.h"
#include "testkit/QStringPrinter.h"
#include "testkit/TestFiles.h"
#include "ui/FakeEditorAppServices.h"
#include "ui/NotificationRecorder.h"
#include "ui/editor/DRInfobarView.h"
#include "ui/editor/EditorNotifications.h"

namespace {

// Runs the drawing controller through the fixture's perform and validate helpers to check the
// text, style, painting and import commands. Each test builds elements, selects some and runs a
// selector. It then compares element fields, the selection, recorded notifications, dialog answers
// and alerts with expected values. Most commands are also checked to leave exactly one undo entry:
// the drawing is serialised before and after, then undone and redone once. The fixture's fakes
// (dialogs, clipboard, services, host) supply panel answers and record what commands asked for, so
// each test sets their fields before the perform call they affect. kDegrees turns a count of
// degrees into the rotation unit, which these tests take as kMeasurePerPoint per degree.
constexpr int64_t kDegrees = kMeasurePerPoint;

class DrawVCTextTest : public DrawVCFixture {
 public:
  // Adds a text element with the given frame and point size; every other style value comes from
  // the element's default text info. The style is copied into a local value, changed and set back
  // whole, because changing the local copy alone does not touch the element.
  DRElementText* addText(const QString& string, const QRectF& frame, double pointSize = 12) {
    DRElementText* text = add(Shape<DRElementText>(frame));
    DRTextInfo style = text->textInfo();
    QFont font = style.fontValue();
    font.setPointSizeF(pointSize);
    style.setFont(font);
    text->setTextInfo(style);
    text->setText(string);
    return text;
  }
  // Frames are held in measure units; converting them to points lets expectations be written as
  // plain QRectF values.
  static QRectF Frame(const DRElement* element) { return ConvertMeasureRect(element->frame()); }
  // Answers null when the element at index is not a text, so callers assert non-null before using
  // the result.
  static DRElementText* TextAt(const DRElementList& elements, size_t index) {
    return dynamic_cast<DRElementText*>(elements.at(index).get());
  }
  // Asks the controller whether the menu item for selector, carrying tag, is enabled. When state
  // is given, it also reads the check state that validation wrote into the item's state property,
  // for example PartiallyChecked when the selected texts disagree.
  bool validate(const char* selector, int tag = 0, Qt::CheckState* state = nullptr) {
    auto item = TaggedItem(tag);
    const bool enabled = vc.validateMenuItem(QString::fromLatin1(selector), item.get());
    if (state) *state = Qt::CheckState(item->property(DRDrawVC::kStateProperty).toInt());
    return enabled;
  }
  // Serialised, undone and redone: the command is one step that restores
  // the drawing exactly.
  void expectOneUndoableStep(const SavedBlocks& before, const QString& title) {
    // The snapshot after the command must differ from the one before; otherwise the command
    // changed nothing and there is nothing to undo.
    const SavedBlocks after = SaveBlocks(drawing);
    EXPECT_NE(after, before);
    EXPECT_EQ(undoTitle(), title);
    // Undo and redo must each reproduce the serialised blocks exactly, so any change the command
    // made outside its undo entry fails here.
    vc.undoEdit(nullptr);
    EXPECT_EQ(SaveBlocks(drawing), before);
    vc.redoEdit(nullptr);
    EXPECT_EQ(SaveBlocks(drawing), after);
  }
};

// Texts are joined top to bottom, then left to right, whatever order they were selected in; a
// non-text in the selection survives.
TEST_F(DrawVCTextTest, CombiningJoinsTextsInReadingOrder) {
  struct Row {
    const char* name;
    std::vector<std::pair<QRectF, const char*>> texts;  // selected in this order
    const char* joined;
    QRectF frame;  // of the result: the first text's origin, the widest width
  };
  // In the first row the two texts at y 100 come first, the left one (x 20) before the right one
  // (x 80), then the one at y 300, giving a, b, c. The result starts at (20, 100) and is 90 wide,
  // the widest of 60, 90 and 70. Only the top left and the width of frame are compared.
  const Row rows[] = {
      {"top, then left",
       {{QRectF(50, 300, 60, 20), "c"}, {QRectF(80, 100, 90, 20), "b"}, {QRectF(20, 100, 70, 20), "a"}},
       "a\nb\nc",
       QRectF(20, 100, 90, 0)},
      {"no empty line after a line feed",
       {{QRectF(10, 10, 60, 20), "a\n"}, {QRectF(10, 50, 60, 20), "b"}},
       "a\nb",
       QRectF(10, 10, 60, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from an empty drawing and an empty undo stack, so undoTitle and the undo
    // round trip see only this row's command.
    clearDrawing();
    vc.undoManager().clearUndo();
    addRect(QRectF(200, 200, 20, 20));  // selected too; it stays, unselected
    for (const auto& [frame, string] : row.texts) addText(QString::fromLatin1(string), frame);
    canvas->unselectAll(false);
    // Selection follows drawing order, rectangle first, so the order of row.texts is also the
    // selection order.
    for (const auto& element : drawing.elements()) canvas->addToSelection(element.get());
    const SavedBlocks before = SaveBlocks(drawing);

    ASSERT_TRUE(validate("combineText:"));
    perform("combineText:");
    // Two elements remain: the untouched rectangle at index 0 and the combined text appended after
    // it.
    ASSERT_EQ(drawing.elements().size(), 2u);
    EXPECT_EQ(drawing.elements()[0]->elementType(), kElementRectangle);
    DRElementText* combined = TextAt(drawing.elements(), 1);
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(combined->text(), QString::fromLatin1(row.joined));
    EXPECT_EQ(Frame(combined).topLeft(), row.frame.topLeft());
    EXPECT_EQ(Frame(combined).width(), row.frame.width());
    // The rectangle drops out of the selection; only the new text is selected.
    EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{combined});
    expectOneUndoableStep(before, QStringLiteral("Undo Combine Text"));
  }
}

// A command whose new elements the drawing could not take selects nothing
// of them (they are gone) and leaves an entry whose undo gives the drawing
// back as it was.
TEST_F(DrawVCTextTest, NewElementsTheDrawingCannotTakeAreNeitherSelectedNorKept) {
  addRect(QRectF(10, 10, 40, 30));
  addEllipse(QRectF(60, 10, 30, 30));
  addText(QStringLiteral("a"), QRectF(10, 60, 60, 20));
  addText(QStringLiteral("b"), QRectF(10, 90, 60, 20));
  const SavedBlocks before = SaveBlocks(drawing);
  // Each of these selectors adds new elements. refuseAdditions makes the controller's adding step
  // fail for this one command, and it is reset before the checks.
  for (const char* selector : {"duplicate:", "groupMulti:", "combineText:", "makePainting:"}) {
    SCOPED_TRACE(selector);
    vc.undoManager().clearUndo();
    select({0, 1, 2, 3});
    vc.refuseAdditions = true;
    perform(selector);
    vc.refuseAdditions = false;
    EXPECT_TRUE(canvas->selection().empty());
    // A refused command may leave an entry or change nothing at all; only when the drawing changed
    // is the entry undone and the result compared with the original.
    if (SaveBlocks(drawing) != before) {
      vc.undoEdit(nullptr);
      EXPECT_EQ(SaveBlocks(drawing), before);
    }
    // After any undo, exactly the four original elements remain.
    ASSERT_EQ(drawing.elements().size(), 4u);
  }
  // A new painting, as its size dialog makes it, is not handed back either.
  vc.refuseAdditions = true;
  // newBitmap answers null rather than a pointer to an element the drawing refused.
  EXPECT_EQ(vc.newBitmap(QSizeF(20, 10)), nullptr);
  EXPECT_EQ(drawing.elements().size(), 4u);
}

// A locked drawing disables the command, and performing it anyway changes neither the selection
// nor the element count.
TEST_F(DrawVCTextTest, CombiningInALockedDrawingLeavesTheSelectionAlone) {
  addRect(QRectF(200, 200, 20, 20));
  addText(QStringLiteral("b"), QRectF(10, 50, 60, 20));
  addText(QStringLiteral("a"), QRectF(10, 10, 60, 20));
  select({0, 1, 2});
  const std::vector<DRElement*> selection = canvas->selection();
  drawing.setLocked(true);
  EXPECT_FALSE(validate("combineText:"));
  perform("combineText:");
  EXPECT_EQ(canvas->selection(), selection);
  EXPECT_EQ(drawing.elements().size(), 3u);
}

// Tag 0 sets every selected text to the smallest size less one and tag 1 sets every selected text
// to the largest size plus one, never below 4 points.
TEST_F(DrawVCTextTest, FontSizeStepsStopAtFourPointsAndMergeIntoOneEntry) {
  struct Row {
    const char* name;
    std::vector<double> sizes;
    std::vector<int> steps;  // tags, one command each
    std::vector<double> after;
    bool changed;
  };
  // Traced: {12, 5} goes to 5 - 1 = 4 for both. {4, 12} has nowhere below 4 to go, so nothing
  // changes and there is no entry or notification. {12.7, 9} both become 13, a whole point size.
  // {10, 8} goes to 11, then 12, and the two steps share one undo entry.
  const Row rows[] = {
      {"smaller to the smallest less one", {12, 5}, {0}, {4, 4}, true},
      {"never below 4", {4, 12}, {0}, {4, 12}, false},
      {"larger to the largest plus one, whole points", {12.7, 9}, {1}, {13, 13}, true},
      {"two steps, one entry", {10, 8}, {1, 1}, {12, 12}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    vc.undoManager().clearUndo();
    for (size_t i = 0; i < row.sizes.size(); ++i)
      addText(QStringLiteral("Size"), QRectF(10, 10 + 40 * i, 100, 20), row.sizes[i]);
    select({0, 1});
    const SavedBlocks before = SaveBlocks(drawing);
    // Counts the font change notifications sent to the canvas's window; there is one per performed
    // step when something changed.
    NotificationRecorder recorder({g_fontChangeNotification}, canvas->notificationWindow());
    for (const int tag : row.steps) perform("resizeFont:", tag);
    for (size_t i = 0; i < row.after.size(); ++i)
      EXPECT_EQ(TextAt(drawing.elements(), i)->textInfo().fontValue().pointSizeF(), row.after[i]);
    // With no change there is neither an undo entry nor a notification, so the round trip is
    // skipped.
    if (!row.changed) {
      EXPECT_FALSE(vc.undoManager().isUndoAvailable());
      EXPECT_EQ(recorder.count(g_fontChangeNotification), 0);
      continue;
    }
    EXPECT_EQ(recorder.count(g_fontChangeNotification), int(row.steps.size()));
    expectOneUndoableStep(before, QStringLiteral("Undo Font Size"));
  }
}

// Shrinking sets a text's width to the laid-out width of its widest line plus 2 points and keeps
// the top left.
TEST_F(DrawVCTextTest, ShrinkingNarrowsTextsToTheirWidestLine) {
  DRElementText* wide = addText(QStringLiteral("Short words\nhere"), QRectF(10, 10, 300, 20));
  select({0});
  // The width the lines take when laid out in the current 300-point box, measured with the same
  // text info the element uses.
  const double used = TextBoxSize(wide->textInfo().expressWithText(wide->text(), false), 300).width();
  const SavedBlocks before = SaveBlocks(drawing);
  perform("shrinkText:");
  // For example, a widest line measuring 70 points gives a 72-point frame.
  EXPECT_EQ(Frame(wide).width(), used + 2);
  EXPECT_EQ(Frame(wide).topLeft(), QPointF(10, 10));
  expectOneUndoableStep(before, QStringLiteral("Undo Shrink Text"));

  // Nothing left to do, or a text already at the narrowest a box gets, or
  // no text at all: no entry.
  addText(QStringLiteral("i"), QRectF(10, 60, 20, 20));
  addRect(QRectF(10, 100, 50, 50));
  // Index 0 is the text already shrunk, 1 is a one-letter text in a 20-point box and 2 is a
  // rectangle; none of these produces an entry or any change.
  for (const std::initializer_list<size_t> selection : {std::initializer_list<size_t>{0}, {1}, {2}}) {
    vc.undoManager().clearUndo();
    select(selection);
    const SavedBlocks unchanged = SaveBlocks(drawing);
    perform("shrinkText:");
    EXPECT_FALSE(vc.undoManager().isUndoAvailable());
    EXPECT_EQ(SaveBlocks(drawing), unchanged);
  }
}

// Validation shows Checked when every selected text has the value, PartiallyChecked when only some
// do and Unchecked when none do. Performing applies the value to all of them.
TEST_F(DrawVCTextTest, AlignmentAndStyleItemsShowAndToggleTheSelectedTexts) {
  DRElementText* first = addText(QStringLiteral("One"), QRectF(10, 10, 100, 20));
  DRElementText* second = addText(QStringLiteral("Two"), QRectF(10, 50, 100, 20));
  addRect(QRectF(10, 100, 20, 20));
  select({0, 1, 2});
  Qt::CheckState state;

  // Alignment: mixed until both texts have it.
  DRTextInfo style = first->textInfo();
  style.setAlignment(kTextAlignCenter);
  first->setTextInfo(style);
  EXPECT_TRUE(validate("changeAlignment:", int(kTextAlignCenter), &state));
  EXPECT_EQ(state, Qt::PartiallyChecked);
  EXPECT_TRUE(validate("changeAlignment:", int(kTextAlignRight), &state));
  EXPECT_EQ(state, Qt::Unchecked);
  perform("changeAlignment:", int(kTextAlignRight));
  EXPECT_EQ(first->textInfo().alignment(), kTextAlignRight);
  EXPECT_EQ(second->textInfo().alignment(), kTextAlignRight);
  // The shared settings take the new alignment as well as the selected texts.
  EXPECT_EQ(DRSettings::sharedInstance().textInfo().alignment(), kTextAlignRight);
  EXPECT_TRUE(validate("changeAlignment:", int(kTextAlignRight), &state));
  EXPECT_EQ(state, Qt::Checked);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Alignment"));

  // Bold toggles from what the item shows; plain clears every style.
  style = second->textInfo();
  style.setBold(1);
  second->setTextInfo(style);
  EXPECT_TRUE(validate("changeStyle:", 1, &state));
  EXPECT_EQ(state, Qt::PartiallyChecked);
  // From PartiallyChecked, a bold press sets bold on both texts; the next press, now Checked,
  // clears it again.
  perform("changeStyle:", 1);
  EXPECT_EQ(first->textInfo().isBold(), 1);
  EXPECT_EQ(second->textInfo().isBold(), 1);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Bold"));
  perform("changeStyle:", 1);
  EXPECT_EQ(first->textInfo().isBold(), 0);
  // Tag 3 turns underline on, as the isUnderlined check shows.
  perform("changeStyle:", 3);
  EXPECT_EQ(second->textInfo().isUnderlined(), 1);
  // While an underline is set, plain shows Unchecked; after plain clears it, plain shows Checked.
  EXPECT_TRUE(validate("changeStyle:", 0, &state));
  EXPECT_EQ(state, Qt::Unchecked);
  perform("changeStyle:", 0);
  EXPECT_EQ(second->textInfo().isUnderlined(), 0);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Plain"));
  EXPECT_TRUE(validate("changeStyle:", 0, &state));
  EXPECT_EQ(state, Qt::Checked);

  // Locking disables both items whatever the tag.
  drawing.setLocked(true);
  EXPECT_FALSE(validate("changeStyle:", 1));
  EXPECT_FALSE(validate("changeAlignment:", 0));
}

// Copying an element style stores it in the shared settings. Pasting gives each selected element
// the parts it can hold, so a line gets the line style, arrow and shadow but no fill.
TEST_F(DrawVCTextTest, StylesAreCopiedAndPasted) {
  DRElementLine* line = addLine(QRectF(10, 10, 100, 40));
  DRElementRectangle* source = addRect(QRectF(10, 80, 60, 40));
  DRLineInfo lineStyle = source->lineStyle();
  lineStyle.setKolorWithoutRegistering(MakeKolor(0, 128, 0));
  lineStyle.setWidth(5 * kMeasurePerPoint);
  source->setLineInfo(lineStyle);
  source->setFillKolor(MakeKolor(255, 0, 0));
  source->setShadow(DRShadow());
  // The arrow is put in the shared settings before the copy, and the pasted line ends up with an
  // arrow on its end.
  DRArrow arrow;
  arrow.setOnEnd(true);
  DRSettings::sharedInstance().setArrow(arrow);

  select({1});
  ASSERT_TRUE(validate("copyElementStyle:"));
  perform("copyElementStyle:");
  ASSERT_TRUE(DRSettings::sharedInstance().haveCopiedStyle());
  select({0});
  ASSERT_TRUE(validate("pasteElementStyle:"));
  const SavedBlocks before = SaveBlocks(drawing);
  perform("pasteElementStyle:");
  // The line takes the line style, the arrow and the shadow, and no fill.
  EXPECT_EQ(line->lineStyle(), lineStyle);
  ASSERT_TRUE(line->arrow().has_value());
  EXPECT_TRUE(line->arrow()->onEnd());
  EXPECT_TRUE(line->shadow().has_value());
  EXPECT_FALSE(line->answersFillKolor());
  expectOneUndoableStep(before, QStringLiteral("Undo Paste Style"));

  // Text styles: the first selected style merged with the later ones.
  DRElementText* red = addText(QStringLiteral("Red"), QRectF(150, 10, 80, 20));
  DRElementText* plain = addText(QStringLiteral("Plain"), QRectF(150, 50, 80, 20));
  DRTextInfo style = red->textInfo();
  style.setTextKolor(MakeKolor(255, 0, 0));
  style.setBold(1);
  red->setTextInfo(style);
  select({2});
  // No text style has been copied yet in this test, so pasting a text style is disabled.
  EXPECT_FALSE(validate("pasteTextStyle:"));
  perform("copyTextStyle:");
  select({3});
  ASSERT_TRUE(validate("pasteTextStyle:"));
  perform("pasteTextStyle:");
  EXPECT_EQ(plain->textInfo().textKolor(), MakeKolor(255, 0, 0));
  EXPECT_EQ(plain->textInfo().isBold(), 1);
  // Only the style is pasted; the string stays as it was.
  EXPECT_EQ(plain->text(), QStringLiteral("Plain"));
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Paste Style"));
}

// The panel opens on the last selected text's font, with a flag set for a multiple selection. Each
// change from the panel goes to every selected text, and consecutive changes share one entry.
TEST_F(DrawVCTextTest, TheFontPanelChangesTheSelectedTextsUnderOneEntry) {
  FakeEditorAppServices app;
  addText(QStringLiteral("One"), QRectF(10, 10, 100, 20), 10);
  addText(QStringLiteral("Two"), QRectF(10, 50, 100, 20), 20);
  select({0, 1});
  perform("showFonts:");
  ASSERT_EQ(app.fontPanels.size(), 1u);
  EXPECT_EQ(app.fontPanels[0].font.pointSizeF(), 20);  // the last selected text's
  EXPECT_TRUE(app.fontPanels[0].multiple);
  EXPECT_EQ(app.fontDelegate, &vc);

  const SavedBlocks before = SaveBlocks(drawing);
  // Adds two points to whatever font the panel hands over, so each text grows from its own size:
  // 10 to 12 to 14, and 20 to 22 to 24.
  auto larger = [](const QFont& font) {
    QFont changed(font);
    changed.setPointSizeF(font.pointSizeF() + 2);
    return changed;
  };
  app.changeFont(larger);
  app.changeFont(larger);
  EXPECT_EQ(TextAt(drawing.elements(), 0)->textInfo().fontValue().pointSizeF(), 14);
  EXPECT_EQ(TextAt(drawing.elements(), 1)->textInfo().fontValue().pointSizeF(), 24);
  EXPECT_TRUE(drawing.isDirty());
  expectOneUndoableStep(before, QStringLiteral("Undo Font"));

  // A locked drawing takes no change from the panel.
  drawing.setLocked(true);
  const SavedBlocks locked = SaveBlocks(drawing);
  // Ends the running font entry so the next change would start a new one; the locked drawing must
  // still refuse that change.
  vc.resetCurrentUndoID();
  app.changeFont(larger);
  EXPECT_EQ(SaveBlocks(drawing), locked);
}

// The colour panel opens on the texts' shared colour; once their colours differ it opens on a
// fixed value instead. The panel's delegate is the info bar placed in the harness.
TEST_F(DrawVCTextTest, TheColourPanelShowsTheTextColourOrBlackWhenMixed) {
  FakeEditorAppServices app;
  auto* infoBar = harness.place(new DRInfobarView, QRect(0, 310, 400, 30));
  DRElementText* one = addText(QStringLiteral("One"), QRectF(10, 10, 100, 20));
  DRElementText* two = addText(QStringLiteral("Two"), QRectF(10, 50, 100, 20));
  for (DRElementText* text : {one, two}) {
    DRTextInfo style = text->textInfo();
    style.setTextKolor(MakeKolor(0, 0, 255));
    text->setTextInfo(style);
  }
  select({0, 1});
  perform("showFontColor:");
  // Only the second text turns green, so the second opening sees mixed colours.
  DRTextInfo style = two->textInfo();
  style.setTextKolor(MakeKolor(0, 255, 0));
  two->setTextInfo(style);
  perform("showFontColor:");
  ASSERT_EQ(app.opened.size(), 2u);
  EXPECT_EQ(app.opened[0].swatch, 11);
  EXPECT_EQ(app.opened[0].kolor, MakeKolor(0, 0, 255));
  EXPECT_EQ(app.opened[1].kolor, Kolor(0x64000000));
  EXPECT_EQ(app.delegate, static_cast<DRColorPanelDelegate*>(infoBar));
}

// The selection as one thread renders it for its painting, elements hidden
// or not, trimmed and made a painting as the command makes it.
QImage OneThreadPaintingOfSelection(DRDrawing& drawing, DRDrawView* canvas) {
  // The selection's extent, converted from measure units to points.
  const QRectF points = ConvertMeasureRect(canvas->selectionExtent(true, false));
  // Widened to whole points: left and top are floored, right and bottom ceiled. For example, 10.3
  // to 50.6 becomes 10 to 51, so the image size is a whole number of pixels.
  const QRectF area(QPointF(std::floor(points.left()), std::floor(points.top())),
                    QPointF(std::ceil(points.right()), std::ceil(points.bottom())));
  // The canvas flags are on only around the render and are switched off again in reverse order,
  // leaving the canvas as it was for the command itself.
  canvas->setDrawToClip(true);
  canvas->setDrawToImage(true);
  canvas->setSuppressCasings(true);
  const QImage rendered =
      RenderDrawing(drawing, area, area.size().toSize(), DRPaintMode::Clip, canvas, canvas, Qt::transparent);
  canvas->setSuppressCasings(false);
  canvas->setDrawToImage(false);
  canvas->setDrawToClip(false);
  std::unique_ptr<CSPixmap> pixmap = CSPixmap::initWithQuartzImage(rendered);
  std::unique_ptr<CSPixmap> trimmed = pixmap ? pixmap->createShrunkenPixmap(nullptr, true) : nullptr;
  // An empty image makes the caller's non-null assertion fail instead of comparing against
  // nothing.
  if (!trimmed) return {};
  const std::shared_ptr<DRPainting> painting = DRPainting::paintingFromImage(trimmed->createImage());
  if (!painting || !painting->pixmap()) return {};
  // Applied before the pixels are read, so the result can be compared with the converted
  // painting's own pixmap.
  painting->shrinkToFit();
  return painting->pixmap()->createCGImage();
}

// Converting replaces the selected elements with one bitmap. The bitmap's top left is the corner
// of the selection's outline, and its pixels equal the trimmed single-thread render.
TEST_F(DrawVCTextTest, MakingAPaintingKeepsTheSelectionsPixelsAtItsOutlinesCorner) {
  // Pool threads for the bands a large painting is rendered in.
  const GlobalPoolThreads threads(4);
  // A fixed seed makes the crowded row the same on every run; next answers a value from 0 to range
  // - 1.
  uint32_t seed = 7;
  const auto next = [&seed](int range) {
    // A linear congruential step. The higher bits are used because the low bits of such a
    // generator repeat after short cycles.
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % uint32_t(range));
  };
  struct Row {
    const char* name;
    // Adds the elements and answers the positions of those converted.
    std::function<std::vector<size_t>()> build;
  };
  const Row rows[] = {
      {"a turned rectangle",
       [&] {
         DRElementRectangle* rect = addRect(QRectF(100, 100, 60, 40));
         rect->setFillKolor(MakeKolor(0, 0, 255));
         rect->setRotation(45 * kDegrees);
         addRect(QRectF(300, 20, 20, 20));  // not selected; it stays
         return std::vector<size_t>{0};
       }},
      // Hundreds of translucent and opaque shapes, lines, texts and
      // pictures piled over a page-sized area, every third left out of the
      // selection (an opaque one of those in front hides nothing: it is not
      // drawn), converted in bands on the pool with what is hidden left out.
      {"a crowded selection",
       [&] {
         std::vector<size_t> chosen;
         // Elements whose i is a multiple of 20 are bitmaps, 21 in all. The rest cycle on i % 6
         // through a text, a line and otherwise a rectangle or ellipse. The 140 elements with i %
         // 3 == 2 stay unselected, so 280 are chosen when every add succeeds.
         for (size_t i = 0; i < 420; ++i) {
           const QRectF frame(20 + next(560), 20 + next(420), 8 + next(120), 8 + next(90));
           DRElement* element = nullptr;
           // Pictures, drawn one at a time, are few enough for the bands.
           switch (i % 20 == 0 ? 0 : 1 + i % 6) {
             case 0:
               element = addBitmap(frame);
               break;
             case 1:
               element = addText(QStringLiteral("word %1").arg(i), QRectF(frame.topLeft(), QSizeF(70, 18)), 9);
               break;
             case 2:
               element = addLine(frame);
               element->setLineInfo(LineStyle(1 + next(4), MakeKolor(next(256), 0, next(256))));
               break;
             default: {
               // Odd i gives a rectangle, even i an ellipse.
               DRElementClosed* closed = i % 2 ? static_cast<DRElementClosed*>(addRect(frame)) : addEllipse(frame);
               // One in three opaque.
               closed->setFillKolor(MakeKolor(next(256), next(256), next(256), i % 3 == 0 ? 100 : 30 + next(60)));
               closed->setLineInfo(LineStyle(next(3), MakeKolor(0, next(256), 0, 50 + next(51))));
               element = closed;
               break;
             }
           }
           if (element && i % 3 != 2) chosen.push_back(i);
         }
         return chosen;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    vc.undoManager().clearUndo();
    const std::vector<size_t> chosen = row.build();
    // The element count before conversion; afterwards there must be count - chosen + 1 elements.
    const size_t count = drawing.elements().size();
    canvas->unselectAll(false);
    for (const size_t position : chosen) canvas->addToSelection(drawing.elements().at(position).get());
    canvas->selectionDidChange();
    // The top left of what the selection covers: a turned element's own
    // outline, the frame of any other.
    QPointF corner(std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    for (DRElement* element : canvas->selection()) {
      // A turned element's frame is its unturned box, so its true bounds in the view are used
      // instead; they reach beyond the frame.
      const QRectF outline =
          ConvertMeasureRect(element->rotation() != 0 ? element->trueBoundsInView(canvas) : element->frame());
      corner = QPointF(std::min(corner.x(), outline.x()), std::min(corner.y(), outline.y()));
    }
    // The reference image is made before the command runs, while the selected elements still
    // exist.
    const QImage expected = OneThreadPaintingOfSelection(drawing, canvas);
    ASSERT_FALSE(expected.isNull());
    ASSERT_TRUE(validate("makePainting:"));
    const SavedBlocks before = SaveBlocks(drawing);
    perform("makePainting:");

    // The selected elements are removed and one bitmap is appended at the end.
    ASSERT_EQ(drawing.elements().size(), count - chosen.size() + 1);
    auto* bitmap = dynamic_cast<DRElementBitmap*>(drawing.elements().back().get());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{bitmap});
    const QRectF frame = Frame(bitmap);
    EXPECT_EQ(frame.topLeft(), corner);
    // The frame in points is as large as the painting in pixels, so the painting shows at one
    // pixel per point.
    EXPECT_EQ(frame.size(), bitmap->painting()->pixmap()->size());
    // The very pixels one thread renders, with the white margins trimmed.
    const QImage made = bitmap->painting()->pixmap()->createCGImage();
    ASSERT_EQ(made.size(), expected.size());
    // Tolerance 0: the bands rendered on the pool must reproduce the single-thread render pixel
    // for pixel.
    EXPECT_TRUE(ImagesMatch(made, expected, 0, QStringLiteral("convert-%1").arg(QString::fromLatin1(row.name))));
    expectOneUndoableStep(before, QStringLiteral("Undo Convert To Painting"));
  }
}

// A lone unturned bitmap shown at its own size disables the command; turning it by 10 degrees
// enables it again.
TEST_F(DrawVCTextTest, APaintingAloneIsAPaintingAlready) {
  addRect(QRectF(100, 100, 60, 40));
  DRElementBitmap* bitmap = addBitmap(QRectF(200, 10, 8, 6));
  // A plain bitmap alone is a painting already.
  select({1});
  EXPECT_FALSE(validate("makePainting:"));
  bitmap->setRotation(10 * kDegrees);
  EXPECT_TRUE(validate("makePainting:"));
}

// A new painting goes 16 points below the lowest content, or 16 points from the top when there is
// none. It is centred horizontally in the visible area, with its x rounded.
TEST_F(DrawVCTextTest, NewPaintingsStandUnderTheContent) {
  // In an empty drawing, 16 points from the top, centred in the visible area.
  DRElement* made = vc.newBitmap(QSizeF(100, 50));
  ASSERT_NE(made, nullptr);
  const QRectF visible = canvas->visibleRect();
  // For example, a visible area at x 0 that is 500 wide gives x = round(0 + (500 - 100) / 2) =
  // 200.
  EXPECT_EQ(Frame(made), QRectF(std::round(visible.x() + (visible.width() - 100) / 2), 16, 100, 50));
  EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{made});
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo New Painting"));
  // Then below what is there.
  DRElement* second = vc.newBitmap(QSizeF(20, 20));
  ASSERT_NE(second, nullptr);
  // 16 + 50 + 16 = 82: the first painting's top, its height, then one more gap.
  EXPECT_EQ(Frame(second).y(), 16 + 50 + 16);

  // The command asks for the size, hiding the centring box, and opens the
  // new painting in a tab.
  dialogs.chosenSize = QSizeF(30, 40);
  perform("newPainting:");
  // The size the dialog was offered and the centring flag it saw are compared with fixed values;
  // the chosen 30 x 40 becomes the new element's size.
  EXPECT_EQ(dialogs.offeredSize, QSizeF(288, 288));
  EXPECT_EQ(dialogs.centerFlagSeen, 23);
  ASSERT_EQ(drawing.elements().size(), 3u);
  EXPECT_EQ(Frame(drawing.elements()[2].get()).size(), QSizeF(30, 40));
  // The new painting is opened for editing exactly once.
  EXPECT_EQ(host.editPaintingsCount, 1);
  // With no size chosen, as when the dialog is cancelled, nothing is added.
  dialogs.sizeChosen = false;
  perform("newPainting:");
  EXPECT_EQ(drawing.elements().size(), 3u);

  // While locked, newBitmap answers null and adds nothing.
  drawing.setLocked(true);
  EXPECT_EQ(vc.newBitmap(QSizeF(20, 20)), nullptr);
  EXPECT_EQ(drawing.elements().size(), 3u);
}

// Each readable image is placed centred on a point in a column that starts 16 points from the left
// and top, with a 16-point gap between images; unreadable files are skipped.
TEST_F(DrawVCTextTest, ImportedImagesStandInAColumnUnderTheContent) {
  QTemporaryDir folder;
  auto writeImage = [&](const QString& name, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    const QString path = folder.path() + u'/' + name;
    EXPECT_TRUE(image.save(path));
    return path;
  };
  const QString tall = writeImage(QStringLiteral("tall.png"), 40, 100);
  const QString low = writeImage(QStringLiteral("low.png"), 60, 50);
  const QString broken = folder.path() + QStringLiteral("/broken.png");
  WriteBytes(broken, QByteArray("not an image"));
  ASSERT_EQ(CSImage::initWithContentsOfFile(tall).size(), QSizeF(40, 100));

  std::vector<DRElement*> placed;
  // Fake placement: adds a bitmap of the image's size centred on the given point and records it,
  // so the selection can be compared afterwards.
  clipboard.placeImage = [&](const CSImage& image, double x, double y, const DRListEntry*) -> DRElement* {
    DRElementBitmap* bitmap = addBitmap(QRectF(x - image.size().width() / 2, y - image.size().height() / 2,
                                               image.size().width(), image.size().height()));
    placed.push_back(bitmap);
    return bitmap;
  };
  // Traced: tall (40 x 100) is centred at (16 + 20, 16 + 50) = (36, 66). broken is skipped. low
  // (60 x 50) is centred at (16 + 30, 16 + 100 + 16 + 25) = (46, 157).
  dialogs.openPanelAnswer = {tall, broken, low};
  perform("importPaintings:");
  EXPECT_EQ(dialogs.openPanelTitle, QStringLiteral("Select image files to import"));
  EXPECT_TRUE(dialogs.openPanelExtensions.contains(QStringLiteral("png")));
  ASSERT_EQ(clipboard.imagePastes.size(), 2u);
  EXPECT_EQ(QPointF(clipboard.imagePastes[0].x, clipboard.imagePastes[0].y), QPointF(36, 66));
  EXPECT_EQ(QPointF(clipboard.imagePastes[1].x, clipboard.imagePastes[1].y), QPointF(46, 157));
  EXPECT_EQ(canvas->selection(), placed);
  // The placed painting keeps the path of its source file.
  EXPECT_EQ(static_cast<DRElementBitmap*>(placed[1])->painting()->filePath(), low);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Paste"));

  // Nothing readable, or the panel cancelled: no entry.
  vc.undoManager().clearUndo();
  // A list holding only an unreadable file and an empty list from a cancelled panel both leave no
  // entry.
  for (const QStringList& answer : {QStringList{broken}, QStringList{}}) {
    dialogs.openPanelAnswer = answer;
    perform("importPaintings:");
    EXPECT_FALSE(vc.undoManager().isUndoAvailable());
  }
}

// Drawings are read through the interchange services. One holding several elements comes in as a
// group and one holding a single element as that element. Images go through the clipboard
// placement, and all the files share one undo entry and one alert.
TEST_F(DrawVCTextTest, ImportedDrawingsStandInTheColumnAsGroupsAndRefusedFilesAreNamedOnce) {
  QTemporaryDir folder;
  const QString png = folder.filePath(QStringLiteral("low.png"));
  QImage image(60, 50, QImage::Format_ARGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(image.save(png));
  // Two rectangles, 60 x 30 pixels together (45 x 22.5 points).
  const QString svg = folder.filePath(QStringLiteral("Two.svg"));
  // The first rectangle's filter makes the reader report a notice rather than refuse the file.
  WriteBytes(svg,
             "<svg xmlns='http://www.w3.org/2000/svg'><rect width='40' height='20' filter='url(#f)'/>"
             "<rect x='50' y='10' width='10' height='20'/></svg>");
  const QString emf = folder.filePath(QStringLiteral("One.emf"));
  WriteBytes(emf, EmfWriter().rectangle(0, 0, 40, 20).finish());
  const QString badSvg = folder.filePath(QStringLiteral("bad.svg"));
  WriteBytes(badSvg, "<svg version='2.0'/>");
  const QString badPng = folder.filePath(QStringLiteral("bad.png"));
  WriteBytes(badPng, "not an image");
  DRInterchangeServices interchange;
  // The elements reader is the real interchange reader, not a fake, so each file is judged by it.
  services.elementReader = [&interchange](const QString& path, QString* reason, QString* notice) {
    return interchange.readElementsFromFile(path, reason, notice);
  };
  // Placed through the controller, as the clipboard code places it.
  clipboard.placeImage = [&](const CSImage& placed, double x, double y, const DRListEntry* entry) -> DRElement* {
    const QSizeF size = placed.size();
    auto bitmap = std::make_unique<DRElementBitmap>(DRPainting::paintingFromImage(placed));
    bitmap->setFrame(ConvertViewRect(QRectF(x - size.width() / 2, y - size.height() / 2, size.width(), size.height())));
    DRElement* element = bitmap.get();
    DRElementList list;
    list.push_back(std::move(bitmap));
    // Without a list entry the placement answers null and adds nothing.
    if (!entry) return nullptr;
    // addElements answers whether the drawing took the list; only then is the new bitmap handed
    // back.
    return vc.addElements(*entry, std::move(list)) ? element : nullptr;
  };

  // Traced: the svg group sits at (16, 16), 45 x 22.5. The png's 60 x 50 centre is at (16 + 30, 16
  // + 22.5 + 16 + 25). The emf rectangle's top is at 16 + 22.5 + 16 + 50 + 16. bad.svg and bad.png
  // are refused.
  dialogs.openPanelAnswer = {svg, badSvg, png, emf, badPng};
  perform("importPaintings:");
  EXPECT_TRUE(dialogs.openPanelExtensions.contains(QStringLiteral("svg")));
  EXPECT_TRUE(dialogs.openPanelExtensions.contains(QStringLiteral("emf")));
  ASSERT_EQ(drawing.elements().size(), 3u);
  const auto* group = dynamic_cast<const DRElementGroup*>(drawing.elements()[0].get());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->subelements().size(), 2u);
  EXPECT_EQ(Frame(group), QRectF(16, 16, 45, 22.5));
  ASSERT_EQ(clipboard.imagePastes.size(), 1u);
  EXPECT_EQ(QPointF(clipboard.imagePastes[0].x, clipboard.imagePastes[0].y), QPointF(46, 16 + 22.5 + 16 + 25));
  // One element stands alone, under the image.
  EXPECT_NE(dynamic_cast<const DRElementRectangle*>(drawing.elements()[2].get()), nullptr);
  EXPECT_EQ(Frame(drawing.elements()[2].get()).topLeft(), QPointF(16, 16 + 22.5 + 16 + 50 + 16));
  EXPECT_EQ(canvas->selection().size(), 3u);
  // The shared recording presenter collects alerts; it is cleared after each read so later blocks
  // see only their own.
  const auto alerts = CSRecordingAlertPresenter::shared().alerts();
  CSRecordingAlertPresenter::shared().clear();
  ASSERT_EQ(alerts.size(), 1u);
  // Refused files and left-out parts are reported together in one alert, which names each refused
  // file once.
  EXPECT_EQ(alerts[0].message, QStringLiteral("Some files could not be imported."));
  EXPECT_EQ(alerts[0].moreInfo, QStringLiteral("TWdraw can't read bad.svg and bad.png as an image or a drawing. "
                                               "The file \"Two.svg\" uses filters, which TWdraw leaves out."));
  // One step takes them all back.
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Paste"));
  vc.undoEdit(nullptr);
  EXPECT_TRUE(drawing.elements().empty());

  // Only what was left out: the notice alone.
  vc.undoManager().clearUndo();
  dialogs.openPanelAnswer = {svg};
  perform("importPaintings:");
  EXPECT_EQ(drawing.elements().size(), 1u);
  const auto notices = CSRecordingAlertPresenter::shared().alerts();
  CSRecordingAlertPresenter::shared().clear();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].message, QStringLiteral("Part of the drawing was left out or drawn differently."));
  EXPECT_EQ(notices[0].moreInfo, QStringLiteral("The file \"Two.svg\" uses filters, which TWdraw leaves out."));

  // Nothing imported: no undo entry, one alert naming the file.
  vc.undoManager().clearUndo();
  dialogs.openPanelAnswer = {badSvg};
  perform("importPaintings:");
  EXPECT_FALSE(vc.undoManager().isUndoAvailable());
  const auto refused = CSRecordingAlertPresenter::shared().alerts();
  CSRecordingAlertPresenter::shared().clear();
  ASSERT_EQ(refused.size(), 1u);
  // A single refused file gets the singular message.
  EXPECT_EQ(refused[0].message, QStringLiteral("A file could not be imported."));
  EXPECT_EQ(refused[0].moreInfo, QStringLiteral("TWdraw can't read bad.svg as an image or a drawing."));
}

// A document with several pages comes in as its first page. A notice names each such file with its
// page count, in the order the files were chosen; one-page files add nothing to it.
TEST_F(DrawVCTextTest, AnImportedDocumentOfSeveralPagesSaysWhichCameIn) {
  QTemporaryDir folder;
  // A PDF of `pages` pages of 100 x 60 points.
  auto writePdf = [&](const QString& name, int pages) {
    const QString path = folder.filePath(name);
    QPdfWriter writer(path);
    // At 72 dots per inch the writer's units are points, so each page is 100 x 60 points.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(100, 60), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
      if (page > 0) writer.newPage();
      // Each page's rectangle is 10 points wider than the one before.
      painter.fillRect(QRectF(10, 10, 20 + 10 * page, 20), Qt::darkCyan);
    }
    painter.end();
    return path;
  };
  const QString two = writePdf(QStringLiteral("Two.pdf"), 2);
  const QString one = writePdf(QStringLiteral("One.pdf"), 1);
  const QString five = writePdf(QStringLiteral("Five.pdf"), 5);
  // Confirms the test file reads as two pages before any import relies on it.
  ASSERT_EQ(CSImage::initWithContentsOfFile(two).pageCount(), 2);
  clipboard.placeImage = [&](const CSImage& image, double x, double y, const DRListEntry*) -> DRElement* {
    return addBitmap(QRectF(x - image.size().width() / 2, y - image.size().height() / 2, image.size().width(),
                            image.size().height()));
  };
  struct Row {
    QStringList files;
    QString notice;  // empty: no alert
  } rows[] = {
      {{one}, QString()},
      {{two}, QStringLiteral("The file \"Two.pdf\" has 2 pages; only page 1 came in.")},
      {{five, one, two},
       QStringLiteral("The file \"Five.pdf\" has 5 pages; only page 1 came in. "
                      "The file \"Two.pdf\" has 2 pages; only page 1 came in.")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.files.join(u' ').toStdString());
    // Alerts and pastes from the previous row are cleared, so the counts belong to this row.
    CSRecordingAlertPresenter::shared().clear();
    clipboard.imagePastes.clear();
    dialogs.openPanelAnswer = row.files;
    perform("importPaintings:");
    // Each comes in as its first page.
    EXPECT_EQ(clipboard.imagePastes.size(), size_t(row.files.size()));
    const auto alerts = CSRecordingAlertPresenter::shared().alerts();
    CSRecordingAlertPresenter::shared().clear();
    if (row.notice.isEmpty()) {
      EXPECT_TRUE(alerts.empty());
      continue;
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Part of the drawing was left out or drawn differently."));
    EXPECT_EQ(alerts[0].moreInfo, row.notice);
  }
}

// Checks validation rules row by row, setting the selection and lock state for each; the lock is
// cleared again after the loop. For example, combineText is disabled for a text with a rectangle
// but enabled for two texts, and copyElementStyle is disabled for a text with a group but enabled
// for a text with a rectangle.
TEST_F(DrawVCTextTest, EachTextCommandIsEnabledByItsRule) {
  // 0 text, 1 text, 2 rectangle, 3 group, 4 bitmap (scaled).
  addText(QStringLiteral("a"), QRectF(10, 10, 60, 20));
  addText(QStringLiteral("b"), QRectF(10, 40, 60, 20));
  addRect(QRectF(100, 10, 30, 30));
  addGroup(QRectF(100, 60, 60, 30));
  addBitmap(QRectF(200, 10, 16, 12));
  struct Row {
    const char* selector;
    std::vector<size_t> selection;
    bool locked;
    bool enabled;
  };
  const Row rows[] = {
      {"combineText:", {0, 2}, false, false},      {"combineText:", {0, 1}, false, true},
      {"copyTextStyle:", {2}, false, false},       {"copyTextStyle:", {0}, true, true},
      {"resizeFont:", {0}, true, false},           {"shrinkText:", {2, 0}, false, true},
      {"showFonts:", {2}, false, false},           {"showFontColor:", {0}, false, true},
      {"copyElementStyle:", {0, 3}, false, false}, {"copyElementStyle:", {0, 2}, false, true},
      {"pasteElementStyle:", {3}, false, false},   {"makePainting:", {}, false, false},
      {"makePainting:", {4}, false, true},  // shown larger than its painting
      {"makePainting:", {4, 0}, false, true},      {"makePainting:", {2}, true, false},
      {"newPainting:", {}, false, true},           {"importPaintings:", {}, true, false},
      {"insertShape:", {}, false, true},           {"setBackground:", {}, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.selector) + (row.locked ? " locked" : ""));
    canvas->unselectAll(false);
    for (size_t position : row.selection) canvas->addToSelection(drawing.elements()[position].get());
    drawing.setLocked(row.locked);
    EXPECT_EQ(validate(row.selector), row.enabled);
  }
  drawing.setLocked(false);
  // Once an empty copied style is in the settings, pasting onto a group together with a rectangle
  // is enabled, unlike the earlier row with the group alone.
  DRSettings::sharedInstance().setCopiedStyle(DRCopiedStyle());
  select({3, 2});
  EXPECT_TRUE(validate("pasteElementStyle:"));

  // The sheets run on the window.
  perform("insertShape:");
  perform("setBackground:");
  // The sheets are recorded in the order they were performed.
  EXPECT_EQ(dialogs.sheets, (QStringList{QStringLiteral("shape"), QStringLiteral("background")}));
}

}  // namespace
