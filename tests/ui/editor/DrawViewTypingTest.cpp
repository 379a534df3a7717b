// In-place text editing: new texts from the text tool, the typing run as one
// undo entry, the growth of a text with its lines, Return and the keypad's
// Enter, Escape, the removal of texts left blank, the insertion point of a
// click, auto-sizing, and the editor showing the text exactly where the
// element draws it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>
#include <limits>
#include <optional>

#include "DrawVCFixture.h"
#include "model/DRElementText.h"
#include "model/DRSettingsChange.h"
#include "model/TextLayout.h"
#include "support/widgets/SpellChecker.h"
#include "testkit/ImageCompare.h"
#include "testkit/QStringPrinter.h"
#include "ui/EventDriver.h"
#include "ui/NotificationRecorder.h"
#include "ui/ScopedNoSpellingDictionary.h"
#include "ui/ScopedSpellingDictionary.h"
#include "ui/editor/DRTextView.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/SelectionRequests.h"

namespace {

// Fixture for in-place typing tests. Each test starts with the controller activated. The helpers
// pick a tool, add text elements, send keys to whatever editor is open, and list the drawing's
// texts. Listing texts lets a test compare contents without keeping pointers to elements that
// ending the typing may have freed.
class DrawViewTypingTest : public DrawVCFixture {
 public:
  void SetUp() override {
    DrawVCFixture::SetUp();
    activate();
  }
  // Typing ends while the drawing is still there.
  void TearDown() override { canvas->normalize(true); }

  // The tool change is posted with the canvas's own notification window as its object, because the
  // canvas ignores tool announcements from other windows. An ASSERT in a void helper returns only
  // from the helper, not from the calling test.
  void chooseTool(DRTool tool) {
    NotificationCenter::defaultCenter().post(g_toolChangedNotification, canvas->notificationWindow(),
                                             {{g_toolKey, int(tool)}});
    ASSERT_EQ(canvas->currentTool(), tool);
  }
  // The element is added at the frame first and given its string afterwards. Its frame height
  // therefore comes from the text's own sizing, not from the 10 passed in, as the later height
  // checks in whole lines show.
  DRElementText* addText(const QString& string, const QRectF& frame) {
    DRElementText* text = add(Shape<DRElementText>(frame));
    text->setText(string);
    return text;
  }
  // qobject_cast gives null when no typing view is open or it is not a DRTextView. The key helpers
  // assert on that before sending anything.
  DRTextView* editor() const { return qobject_cast<DRTextView*>(canvas->typingView()); }
  // keyClicks sends one key press and release per character, so "Extraordinary" arrives as 13
  // separate keys.
  void type(const QString& keys) {
    ASSERT_NE(editor(), nullptr);
    QTest::keyClicks(editor(), keys);
  }
  // With times 0 no key is sent. Rows with zero backspaces leave their text untouched this way.
  void typeKey(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1) {
    ASSERT_NE(editor(), nullptr);
    for (int i = 0; i < times; ++i) QTest::keyClick(editor(), Qt::Key(code), modifiers);
  }
  // The height of a single "X" in the text's style, laid out 1000 points wide so it cannot wrap.
  // Tests use it as the height of one line of the frame.
  static double LineHeight(const DRElementText* text) {
    return TextBoxSize(text->textInfo().expressWithText(QStringLiteral("X"), false), 1000).height();
  }
  // Converts the element's stored measure rect into view points, the units given to addText and
  // returned by the editor's box().
  static QRectF Frame(const DRElement* element) { return ConvertMeasureRect(element->frame()); }
  // The texts of the drawing's elements, back to front.
  QStringList texts() const {
    QStringList strings;
    // The dynamic_cast skips elements that are not texts, such as the rectangle added under its
    // own undo entry, so only strings are listed.
    for (const auto& element : drawing.elements()) {
      if (const auto* text = dynamic_cast<const DRElementText*>(element.get())) strings << text->text();
    }
    return strings;
  }
};

// With the text tool, a click makes one auto-sizing text that is already being typed into. Typing
// widens it on one line, and ending the typing turns auto-sizing off. The whole creation is a
// single Add Object step.
TEST_F(DrawViewTypingTest, AClickAndAWordMakeOneWidenedTextUnderOneAddObject) {
  chooseTool(kToolText);
  EventDriver mouse(canvas);
  mouse.click(QPointF(40, 60));
  ASSERT_EQ(drawing.elements().size(), 1u);
  auto* text = dynamic_cast<DRElementText*>(drawing.elements()[0].get());
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(canvas->typingElement(), text);
  ASSERT_TRUE(text->autoSize());
  const double clickWidth = Frame(text).width();

  // The recorder listens only to the canvas's window. Each of the 13 typed characters must post
  // exactly one text change.
  NotificationRecorder recorder({g_textChangeNotification}, canvas->notificationWindow());
  type(QStringLiteral("Extraordinary"));
  EXPECT_EQ(text->text(), QStringLiteral("Extraordinary"));
  EXPECT_EQ(recorder.count(g_textChangeNotification), 13);
  // Wider than a click makes it, with room for the next letter after the
  // word, and on one line.
  const QSizeF word =
      TextBoxSize(text->textInfo().expressWithText(text->text(), false), std::numeric_limits<double>::infinity());
  const QRectF frame = Frame(text);
  EXPECT_GT(frame.width(), clickWidth);
  EXPECT_GE(frame.width(), word.width() + 24 - 1);
  EXPECT_LE(frame.width(), word.width() + 24 + 2 + QFontMetricsF(text->textInfo().fontValue()).maxWidth());
  EXPECT_EQ(frame.height(), LineHeight(text));
  EXPECT_EQ(editor()->box(), frame);

  // Ending the typing fixes the size: autoSize and brandNew are cleared and originalSize takes the
  // frame's width. One undo then removes the element and leaves no entry behind.
  canvas->normalize(true);
  EXPECT_EQ(canvas->typingView(), nullptr);
  EXPECT_FALSE(text->autoSize());
  EXPECT_FALSE(text->brandNew());
  EXPECT_EQ(text->originalSize().x, text->frame().width);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Add Object"));
  vc.undoEdit(nullptr);
  EXPECT_TRUE(drawing.elements().empty());
  EXPECT_FALSE(vc.undoManager().isUndoAvailable());
}

TEST_F(DrawViewTypingTest, AClickElsewhereLeavesNoTextAndNoEntry) {
  chooseTool(kToolText);
  EventDriver mouse(canvas);
  mouse.setStep(1000);
  mouse.click(QPointF(40, 60));
  ASSERT_EQ(drawing.elements().size(), 1u);
  ASSERT_EQ(Frame(drawing.elements()[0].get()).topLeft(), QPointF(40, 60));
  // The second click ends the first text, which was never typed into. That text is removed
  // together with its entry, and the same click starts a new text at (200, 150).
  mouse.click(QPointF(200, 150));
  // The first text went with its entry (it is freed: only what the drawing
  // holds now can be compared, never the address it had); the second click
  // began another.
  ASSERT_EQ(drawing.elements().size(), 1u);
  EXPECT_EQ(Frame(drawing.elements()[0].get()).topLeft(), QPointF(200, 150));
  EXPECT_EQ(canvas->typingElement(), drawing.elements()[0].get());
  canvas->normalize(true);
  // The second, untouched text is removed in the same way, so nothing is left to undo.
  EXPECT_TRUE(drawing.elements().empty());
  EXPECT_FALSE(vc.undoManager().isUndoAvailable());
}

// Return inserts a newline, and the frame grows by exactly one line height. Typing "Two" then
// fills that line without further growth.
TEST_F(DrawViewTypingTest, ReturnAddsALineAndTheKeypadEnterEnds) {
  DRElementText* text = addText(QStringLiteral("One"), QRectF(20, 20, 120, 10));
  const double line = LineHeight(text);
  ASSERT_EQ(Frame(text).height(), line);
  canvas->startTyping(text, nullptr);
  ASSERT_NE(editor(), nullptr);
  typeKey(Qt::Key_Return);
  EXPECT_EQ(text->text(), QStringLiteral("One\n"));
  EXPECT_EQ(Frame(text).height(), 2 * line);
  EXPECT_EQ(editor()->box(), Frame(text));
  type(QStringLiteral("Two"));
  EXPECT_EQ(text->text(), QStringLiteral("One\nTwo"));
  EXPECT_EQ(Frame(text).height(), 2 * line);

  // The keypad's Enter, unlike Return, ends the typing without adding a line. The run becomes one
  // Typing entry.
  typeKey(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(canvas->typingView(), nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("One\nTwo"));
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Typing"));
}

// Each row varies the wrap width, zoom and alignment on a fractional origin (10.25, 20.5). The
// canvas's picture of the element is taken before typing starts and compared with the picture
// while the editor covers it.
TEST_F(DrawViewTypingTest, TheEditorShowsTheTextWhereTheElementDrawsIt) {
  struct Row {
    const char* name;
    const char* text;
    double width;
    double zoom;
    int64_t alignment;
  };
  const Row rows[] = {
      {"wrapped words", "The quick brown fox jumps over the lazy dog", 100, 1, kTextAlignLeft},
      {"zoomed in", "The quick brown fox jumps over the lazy dog", 100.5, 2, kTextAlignLeft},
      {"zoomed out", "The quick brown fox jumps over the lazy dog again and again", 150, 0.5, kTextAlignLeft},
      {"lines and an odd zoom", "Line one\nLine two is rather longer than the box\n\nfour", 90, 1.5, kTextAlignLeft},
      {"centred", "Centred lines of text wrap here", 80, 1, kTextAlignCenter},
      {"right aligned", "Lines of text aligned on the right", 80, 1, kTextAlignRight},
      {"a word longer than the box", "Supercalifragilisticexpialidocious word", 60, 1, kTextAlignLeft},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    canvas->setZoomValue(row.zoom);
    canvas->scrollToPoint(QPointF(0, 0));
    DRElementText* text = addText(QString::fromUtf8(row.text), QRectF(10.25, 20.5, row.width, 10));
    DRTextInfo style = text->textInfo();
    style.setAlignment(row.alignment);
    text->setTextInfo(style);
    canvas->setNeedsDisplay();
    const QRectF box = Frame(text);
    // The frame is scaled by the zoom, aligned outward to whole pixels and inset by 2 on each
    // side. At zoom 2 with width 100.5, x runs 20.5 to 221.5, aligns to 20 to 222 and insets to x
    // 22, width 198.
    const QRect pixels = QRectF(box.topLeft() * row.zoom, box.size() * row.zoom).toAlignedRect().adjusted(2, 2, -2, -2);
    // The grab happens before startTyping, so it shows the element's own drawing.
    const QImage drawn = HarnessWindow::grabView(canvas).copy(pixels);

    canvas->startTyping(text, nullptr);
    ASSERT_NE(editor(), nullptr);
    // No insertion point in the picture.
    editor()->setCursorWidth(0);
    EXPECT_EQ(editor()->string(), text->text());
    // The editor must lay out the same lines as the element, so its used height equals the frame
    // height.
    EXPECT_EQ(editor()->usedHeight(), box.height());
    const QImage edited = HarnessWindow::grabView(canvas).copy(pixels);
    // The image name is the row name with spaces turned to dashes, one per row.
    EXPECT_TRUE(
        ImagesMatch(edited, drawn, 24, QStringLiteral("typing-") + QString::fromLatin1(row.name).replace(u' ', u'-')));
    // Typing ends before the next row clears the drawing, so the editor never refers to a removed
    // element.
    canvas->normalize(true);
  }
}

// A word wider than the box breaks inside the word in the editor where it
// breaks when the element draws it, and the editor shows it so; the
// editor's lines follow the text's line break mode.
TEST_F(DrawViewTypingTest, TheEditorBreaksAWordWiderThanTheBoxWhereTheElementDoes) {
  // A 48-point font in a 111-point box makes at least one word wider than the box. That forces a
  // break inside a word, which the check for more than two lines confirms for a two-word string.
  DRElementText* text = addText(QStringLiteral("SUMMER FAIR"), QRectF(20.25, 20.5, 111, 10));
  DRTextInfo style = text->textInfo();
  QFont font = style.fontValue();
  font.setPointSizeF(48);
  style.setFont(font);
  text->setTextInfo(style);
  canvas->setNeedsDisplay();
  const QRectF box = Frame(text);
  const QRect pixels = box.toAlignedRect().adjusted(2, 2, -2, -2);
  const QImage drawn = HarnessWindow::grabView(canvas).copy(pixels);
  const CSAttributedString styled = text->textInfo().expressWithText(text->text(), false);
  QList<int> starts;
  // The line starts come from TextBoxLines at the box width, the same breaking the element uses
  // when it draws.
  for (const TextBoxLine& line : TextBoxLines(styled, box.width())) starts.append(line.start);
  EXPECT_GT(starts.size(), 2);

  canvas->startTyping(text, nullptr);
  ASSERT_NE(editor(), nullptr);
  editor()->setCursorWidth(0);
  // The editor must start its lines at exactly the same character offsets as the element does.
  EXPECT_EQ(editor()->lineStarts(), starts);
  EXPECT_LE(editor()->usedWidth(), box.width());
  EXPECT_EQ(editor()->usedHeight(), box.height());
  // wrap starts as kUnknown, so reading kLower afterwards shows that boxTextSize wrote it.
  TextBoxWrap wrap = TextBoxWrap::kUnknown;
  const std::optional<QSizeF> fromEditor = editor()->boxTextSize(styled, box.width(), &wrap);
  ASSERT_TRUE(fromEditor.has_value());
  EXPECT_EQ(*fromEditor, TextBoxSize(styled, box.width()));
  EXPECT_EQ(wrap, TextBoxWrap::kLower);
  EXPECT_TRUE(ImagesMatch(HarnessWindow::grabView(canvas).copy(pixels), drawn, 24, QStringLiteral("typing-broken-word")));

  // A format that clips keeps each paragraph on one line; one without a
  // mode wraps words.
  QTextCharFormat clipping = style.attributeDict(false);
  // With clipping, the single paragraph "SUMMER FAIR" is laid out as one line starting at 0.
  clipping.setProperty(kLineBreakModeProperty, int(kLineBreakByClipping));
  editor()->applyFormat(clipping);
  EXPECT_EQ(editor()->lineStarts(), QList<int>{0});
  QTextCharFormat unnamed = style.attributeDict(false);
  // Removing the line break mode property restores the word-wrapped breaks found before.
  unnamed.clearProperty(kLineBreakModeProperty);
  editor()->applyFormat(unnamed);
  EXPECT_EQ(editor()->lineStarts(), starts);
}

// After typing, the frame, bounds, saved blocks and picture of the edited text are recorded. A
// fresh text is then built from the same string at the same frame, and all four must match
// exactly.
TEST_F(DrawViewTypingTest, ATextTypedInPlaceMeasuresAndSavesAsOneMadeFromItsString) {
  struct Row {
    const char* name;
    QString before;
    // Typed in order: "\n" is Return, "\b" Backspace, anything else a key.
    QString keys;
    bool atStart;
    double width;
    // The element takes its size from the editor's layout: one paragraph
    // (an emptied text's line too, in the text's own font; a word wider
    // than the box breaks there as the element breaks it); texts of
    // several paragraphs are measured anew.
    bool fromEditor;
  };
  QString longText;
  // Builds words of 2 to 9 copies of one letter, each followed by a space, until the text reaches
  // 3000 characters. For example, i = 0 gives "aa ", i = 1 gives "bbb " and i = 8 gives "ii ".
  for (int i = 0; longText.size() < 3000; ++i) longText += QString(2 + i % 8, QChar(u'a' + i % 26)) + u' ';
  const Row rows[] = {
      {"one paragraph", QStringLiteral("Hello"), QStringLiteral(" world"), false, 200, true},
      {"wrapped lines", QStringLiteral("The quick brown fox"), QStringLiteral(" jumps over the lazy dog again"), false,
       80, true},
      {"a word longer than the box", QStringLiteral("A"), QStringLiteral(" Supercalifragilisticexpialidocious b"),
       false, 60, true},
      {"at the start of a long text", longText, QStringLiteral("w\bWord "), true, 300, true},
      {"many paragraphs", QStringLiteral("one\ntwo"), QStringLiteral("\nthree is a longer line\n\nfive"), false, 90,
       false},
      {"emptied", QStringLiteral("ab"), QStringLiteral("\b\b"), false, 100, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    const QRectF frame(20.25, 20.5, row.width, 10);
    DRElementText* text = addText(row.before, frame);
    canvas->startTyping(text, nullptr);
    ASSERT_NE(editor(), nullptr);
    // Moves the insertion point to the start, so "w", Backspace and "Word " are typed at the front
    // of the long text.
    if (row.atStart) editor()->scrollToBeginningOfDocument();
    for (const QChar key : row.keys) {
      if (key == u'\n')
        typeKey(Qt::Key_Return);
      else if (key == u'\b')
        typeKey(Qt::Key_Backspace);
      else
        type(QString(key));
    }
    const QString typed = text->text();
    EXPECT_EQ(typed, editor()->string());
    TextBoxWrap wrap = TextBoxWrap::kUnknown;
    // boxTextSize returns a size only where the row's fromEditor says so; the several-paragraph
    // row gets none. When it returns one, width, height and wrap must equal TextBoxSize's for the
    // same string.
    const std::optional<QSizeF> fromEditor =
        editor()->boxTextSize(text->textInfo().expressWithText(typed, false), Frame(text).width(), &wrap);
    EXPECT_EQ(fromEditor.has_value(), row.fromEditor);
    if (fromEditor) {
      TextBoxWrap measuredWrap = TextBoxWrap::kUnknown;
      const QSizeF measured =
          TextBoxSize(text->textInfo().expressWithText(typed, false), Frame(text).width(), &measuredWrap);
      EXPECT_EQ(fromEditor->width(), measured.width());
      EXPECT_EQ(fromEditor->height(), measured.height());
      EXPECT_EQ(wrap, measuredWrap);
    }
    const CSRect typedFrame = text->frame();
    const CSRect typedBounds = text->bounds(false);
    const SavedBlocks typedSaved = SaveBlocks(drawing);
    // What the editor shows of the text, without the insertion point.
    editor()->setCursorWidth(0);
    // The pixel rect is clipped to the viewport because a tall wrapped text can reach past the
    // visible area.
    const QRect pixels = Frame(text).toAlignedRect().adjusted(2, 2, -2, -2).intersected(QRect(QPoint(0, 0), kViewport));
    const QImage edited = HarnessWindow::grabView(canvas).copy(pixels);

    // The same string given to a new box of the same width.
    canvas->normalize(true);
    clearDrawing();
    // The same starting frame is reused, so any difference can only come from how the text was
    // produced.
    DRElementText* made = addText(typed, frame);
    EXPECT_EQ(made->frame(), typedFrame);
    EXPECT_EQ(made->bounds(false), typedBounds);
    EXPECT_EQ(SaveBlocks(drawing), typedSaved);
    canvas->setNeedsDisplay();
    const QImage drawn = HarnessWindow::grabView(canvas).copy(pixels);
    EXPECT_TRUE(
        ImagesMatch(edited, drawn, 24, QStringLiteral("typed-") + QString::fromLatin1(row.name).replace(u' ', u'-')));
  }
}

// The select tool is chosen first so the test can show that a typed space goes into the text
// rather than switching tools. The preference turns on continuous checking in the editor.
TEST_F(DrawViewTypingTest, AnExistingTextsRunIsOneTypingEntry) {
  chooseTool(kToolSelect);
  DRElementText* text = addText(QStringLiteral("Hello"), QRectF(20, 20, 200, 10));
  prefs.spelling = true;
  canvas->startTyping(text, nullptr);
  ASSERT_NE(editor(), nullptr);
  EXPECT_TRUE(editor()->isContinuousSpellCheckingEnabled());
  // A space is typed, not a change of tool.
  type(QStringLiteral(" big world"));
  EXPECT_EQ(canvas->currentTool(), kToolSelect);
  EXPECT_EQ(text->text(), QStringLiteral("Hello big world"));
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Typing"));
  editor()->setContinuousSpellCheckingEnabled(false);
  canvas->normalize(true);
  // Ending the typing copies the editor's checking state back into the preference. Turning it off
  // in the editor therefore clears prefs.spelling.
  EXPECT_FALSE(prefs.spelling);

  vc.undoEdit(nullptr);
  ASSERT_EQ(texts(), QStringList{QStringLiteral("Hello")});
  EXPECT_FALSE(vc.undoManager().isUndoAvailable());
  vc.redoEdit(nullptr);
  EXPECT_EQ(texts(), QStringList{QStringLiteral("Hello big world")});
}

TEST_F(DrawViewTypingTest, ATextLeftBlankLeavesTheDrawing) {
  struct Row {
    const char* name;
    const char* text;
    int backspaces;
    bool locked;
    bool unrelatedEntryFirst;  // a rectangle added under its own entry
    bool removed;
    const char* undoTitle;
    // Undo brings back the text itself (a removal entry), not a copy taken
    // before the typing.
    bool veryText;
  };
  const Row rows[] = {
      {"emptied by typing", "Hi", 2, false, false, true, "Undo Typing", false},
      {"emptied after another entry", "Hi", 2, false, true, true, "Undo Typing", false},
      {"blank before", "  ", 0, false, false, true, "Undo Delete", true},
      {"blank before, after another entry", " \n ", 0, false, true, true, "Undo Delete", true},
      {"blank and locked", "  ", 0, true, false, false, "Undo", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    vc.undoManager().clearUndo();
    drawing.setLocked(false);
    if (row.unrelatedEntryFirst) {
      // A fresh Add Object entry is opened, so the rectangle's addition sits as its own step
      // beneath whatever the typing records.
      ASSERT_TRUE(vc.setUndoID(CSUndoManager::kFreshUndoID, kUndoActionAddRemove, kUndoAddObject));
      addRect(QRectF(150, 150, 20, 20));
    }
    DRElementText* text = addText(QString::fromLatin1(row.text), QRectF(20, 20, 100, 10));
    // The lock is set only after the text is added, so the locked row still gets its text. A
    // locked drawing keeps its blank text and records nothing.
    drawing.setLocked(row.locked);
    canvas->startTyping(text, nullptr);
    typeKey(Qt::Key_Backspace, Qt::NoModifier, row.backspaces);
    canvas->normalize(true);

    EXPECT_EQ(texts().size(), row.removed ? 0 : 1);
    // Whenever the text was removed, the selection must be empty.
    EXPECT_TRUE(canvas->selection().empty() || !row.removed);
    EXPECT_EQ(undoTitle(), QString::fromLatin1(row.undoTitle));
    drawing.setLocked(false);
    if (!row.removed) continue;
    // One Undo brings the text back as it was; the unrelated entry stays.
    vc.undoEdit(nullptr);
    EXPECT_EQ(texts(), QStringList{QString::fromLatin1(row.text)});
    EXPECT_EQ(undoTitle(), row.unrelatedEntryFirst ? QStringLiteral("Undo Add Object") : QStringLiteral("Undo"));
    EXPECT_EQ(drawing.elements().size(), row.unrelatedEntryFirst ? 2u : 1u);
    // Texts that were blank before typing leave through a delete entry. Undo therefore brings back
    // the very same object at the back of the list, and a redo and undo cycle keeps that identity.
    if (!row.veryText) continue;
    EXPECT_EQ(drawing.elements().back().get(), text);
    vc.redoEdit(nullptr);
    EXPECT_TRUE(texts().isEmpty());
    vc.undoEdit(nullptr);
    EXPECT_EQ(drawing.elements().back().get(), text);
  }
}

// Closing the window drops the editor and the typing element without the blank-text removal that
// ending the typing would do. The "  " text stays and no undo entry appears.
TEST_F(DrawViewTypingTest, ClosingTheWindowForgetsTheTypingAndChangesNothing) {
  DRElementText* text = addText(QStringLiteral("  "), QRectF(20, 20, 100, 10));
  canvas->startTyping(text, nullptr);
  QWidget* typingView = canvas->typingView();
  ASSERT_NE(typingView, nullptr);
  NotificationCenter::defaultCenter().post(g_windowWillCloseNotification, canvas->notificationWindow());
  EXPECT_EQ(canvas->typingView(), nullptr);
  EXPECT_EQ(canvas->typingElement(), nullptr);
  EXPECT_FALSE(typingView->isVisible());
  EXPECT_EQ(texts(), QStringList{QStringLiteral("  ")});
  EXPECT_FALSE(vc.undoManager().isUndoAvailable());
}

// Escape reverts a text that already existed and leaves neither an entry nor a redo. A text just
// made by the tool keeps what was typed under its Add Object entry.
TEST_F(DrawViewTypingTest, EscapeThrowsAwayAnExistingTextsRunOnly) {
  struct Row {
    const char* name;
    bool brandNew;
    const char* before;
    int backspaces;
    const char* typed;
    const char* after;
    const char* undoTitle;
  };
  const Row rows[] = {
      {"typed into", false, "Hello", 0, "abc", "Hello", "Undo"},
      {"emptied", false, "Hi", 2, "", "Hi", "Undo"},
      {"a new text keeps what was typed", true, "", 0, "abc", "abc", "Undo Add Object"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDrawing();
    vc.undoManager().clearUndo();
    if (row.brandNew) {
      chooseTool(kToolText);
      EventDriver(canvas).click(QPointF(40, 60));
    } else {
      chooseTool(kToolSelect);
      canvas->startTyping(addText(QString::fromLatin1(row.before), QRectF(20, 20, 100, 10)), nullptr);
    }
    typeKey(Qt::Key_Backspace, Qt::NoModifier, row.backspaces);
    type(QString::fromLatin1(row.typed));
    typeKey(Qt::Key_Escape);
    EXPECT_EQ(canvas->typingView(), nullptr);
    EXPECT_EQ(texts(), QStringList{QString::fromLatin1(row.after)});
    EXPECT_FALSE(vc.undoManager().isRedoAvailable());
    EXPECT_EQ(undoTitle(), QString::fromLatin1(row.undoTitle));
  }
}

// "First line" has 10 characters, so the second line starts at 11 and the text ends at 22. A click
// past the first line's end lands at 10. A rotated text ignores the click point and puts the
// insertion point at the end.
TEST_F(DrawViewTypingTest, AClickPlacesTheInsertionPointUnlessTheTextIsRotated) {
  DRElementText* text = addText(QStringLiteral("First line\nsecond line"), QRectF(20, 20, 200, 10));
  const double line = LineHeight(text);
  struct Row {
    const char* name;
    QPointF point;  // in the box, points
    int64_t rotation;
    int position;
  };
  const Row rows[] = {
      {"the start", {1, line / 2}, 0, 0},
      {"the second line's start", {1, line * 1.5}, 0, 11},
      {"past the first line's end", {190, line / 2}, 0, 10},
      {"rotated: the end", {1, line / 2}, 30 * kMeasurePerPoint, 22},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    text->setRotation(row.rotation);
    // The point in the box is moved to the frame and scaled by the zoom, giving canvas pixels. The
    // press is built by hand and passed straight to startTyping.
    const QPointF local = (Frame(text).topLeft() + row.point) * canvas->zoom();
    QMouseEvent press(QEvent::MouseButtonPress, local, local, canvas->mapToGlobal(local), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
    canvas->startTyping(text, &press);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->textCursor().position(), row.position);
    canvas->normalize(true);
  }
}

TEST_F(DrawViewTypingTest, AClickInTheEditorMovesTheInsertionPointAtAnyZoom) {
  DRElementText* text = addText(QStringLiteral("First line\nsecond line"), QRectF(20.5, 20, 200, 10));
  const double line = LineHeight(text);
  for (const double zoom : {1.0, 2.0, 0.75}) {
    SCOPED_TRACE(zoom);
    canvas->setZoomValue(zoom);
    canvas->startTyping(text, nullptr);
    ASSERT_NE(editor(), nullptr);
    // Opening without an event puts the insertion point at the end, 22, so a later 11 can only
    // come from the click.
    ASSERT_EQ(editor()->textCursor().position(), 22);
    // The second line's start, in the editor's pixels.
    const QPointF inBox(1, line * 1.5);
    // The box point and frame origin are scaled by the zoom, then the editor's own position is
    // subtracted. At zoom 0.75 the frame's 20.5 gives a fractional pixel that the conversion must
    // round.
    const QPoint pixel = (inBox * zoom + Frame(text).topLeft() * zoom - QPointF(editor()->pos())).toPoint();
    QTest::mouseClick(editor(), Qt::LeftButton, Qt::NoModifier, pixel);
    EXPECT_EQ(editor()->textCursor().position(), 11);
    canvas->normalize(true);
  }
}

// The click is 110 points from the visible right edge, so typing soon meets the limit. Growth
// stops with the right edge at most 8 points inside the visible edge. Auto-sizing is then off and
// the text wraps to at least two lines.
TEST_F(DrawViewTypingTest, AutoSizingStopsShortOfTheVisibleRightEdge) {
  chooseTool(kToolText);
  const QRectF visible = canvas->visibleRect();
  const double left = visible.right() - 110;
  EventDriver(canvas).click(QPointF(left, 60));
  auto* text = dynamic_cast<DRElementText*>(canvas->typingElement());
  ASSERT_NE(text, nullptr);
  const double line = LineHeight(text);
  type(QStringLiteral("Wide words go on"));
  EXPECT_FALSE(text->autoSize());
  const QRectF frame = Frame(text);
  EXPECT_LE(frame.right(), visible.right() - 8);
  EXPECT_GT(frame.right(), visible.right() - 8 - 24 - QFontMetricsF(text->textInfo().fontValue()).maxWidth());
  // Past that width the text wraps.
  EXPECT_GE(frame.height(), 2 * line);
  EXPECT_EQ(text->originalSize().x, text->frame().width);
}

TEST_F(DrawViewTypingTest, TheEditorFollowsTheZoomAndTheStyle) {
  DRElementText* text = addText(QStringLiteral("Styled"), QRectF(20, 30, 100, 10));
  canvas->startTyping(text, nullptr);
  ASSERT_NE(editor(), nullptr);
  // Zooming during typing moves and scales the editor. Its geometry must equal the frame times 2,
  // aligned outward to whole pixels.
  canvas->setZoomValue(2.0);
  const QRectF frame = Frame(text);
  EXPECT_EQ(editor()->geometry(), QRectF(frame.topLeft() * 2, frame.size() * 2).toAlignedRect());
  EXPECT_EQ(canvas->typingView(), editor());

  // A larger font from the text pane: the editor takes it and the box grows.
  DRTextInfo style = text->textInfo();
  QFont font = style.fontValue();
  font.setPointSizeF(30);
  // The font change goes through a value entry and ChangeSelectionObject, the same path the text
  // pane uses. The editor must take the 30-point font while its box keeps following the growing
  // frame.
  const DRValueEntry entry = vc.openValueEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoFont);
  ASSERT_TRUE(entry);
  ChangeSelectionObject(canvas->notificationWindow(), entry, g_fontKeyPath, QString(), QVariant::fromValue(font));
  ASSERT_EQ(text->textInfo().fontValue().pointSizeF(), 30);
  EXPECT_EQ(editor()->currentCharFormat().font().pointSizeF(), 30);
  EXPECT_EQ(editor()->box(), Frame(text));
  EXPECT_GT(Frame(text).height(), frame.height());
}

// The words of the editor's text that carry the spelling underline.
QStringList MarkedWords(const DRTextView* editor) {
  QStringList words;
  for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
      if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
        words << block.text().mid(range.start, range.length);
    }
  }
  return words;
}

TEST_F(DrawViewTypingTest, MisspeltWordsAreUnderlinedWhileTypingWhenThePreferenceIsOn) {
  // US English, whatever the machine's language.
  SpellChecker::setLanguage(QStringLiteral("en_US"));
  struct Restore {
    ~Restore() { SpellChecker::setLanguage(QString()); }
  } restore;
  if (SpellChecker::shared().dictionaryName() != QStringLiteral("en_US"))
    GTEST_SKIP() << "no US English dictionary: " << SpellChecker::shared().unavailableReason().toStdString();

  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "checking on" : "checking off");
    prefs.spelling = on;
    chooseTool(kToolText);
    EventDriver mouse(canvas);
    // The second pass clicks 100 points lower, so it lands on empty canvas rather than on the text
    // the first pass left.
    mouse.click(QPointF(40, 60 + (on ? 0 : 100)));
    ASSERT_NE(editor(), nullptr);
    type(QStringLiteral("The qick fox jumpd"));
    EXPECT_EQ(MarkedWords(editor()), on ? QStringList({"qick", "jumpd"}) : QStringList());
    // Mended, the word loses its mark.
    typeKey(Qt::Key_Left, Qt::NoModifier, 1);
    type(QStringLiteral("e"));
    EXPECT_EQ(MarkedWords(editor()), on ? QStringList({"qick"}) : QStringList());
    canvas->normalize(true);
    EXPECT_EQ(prefs.spelling, on);
  }
}

// With no dictionary nothing is underlined. The preference also survives the editor's checking
// being turned off, unlike the case at the end of AnExistingTextsRunIsOneTypingEntry.
TEST_F(DrawViewTypingTest, WithoutADictionaryTheStoredPreferenceIsKept) {
  const ScopedNoSpellingDictionary noDictionary;
  ASSERT_FALSE(SpellChecker::shared().isAvailable());
  prefs.spelling = true;
  chooseTool(kToolText);
  EventDriver mouse(canvas);
  mouse.click(QPointF(40, 60));
  ASSERT_NE(editor(), nullptr);
  type(QStringLiteral("Ths"));
  EXPECT_TRUE(MarkedWords(editor()).isEmpty());
  // Whatever the editor holds when typing ends, the preference stays.
  editor()->setContinuousSpellCheckingEnabled(false);
  canvas->normalize(true);
  EXPECT_TRUE(prefs.spelling);
}

// The menu a right-click opened, or null.
QMenu* OpenMenu() {
  // activePopupWidget is null when no popup is open, and qobject_cast also gives null for a popup
  // that is not a QMenu.
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QStringList ItemTexts(const QMenu* menu) {
  QStringList texts;
  // Separators are listed as "-", so menus of different layouts can be compared as plain strings.
  for (const QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  return texts;
}

// The dictionary knows only four words. Position 6 lies inside "qick", which occupies offsets 4 to
// 7 after "the ". The right-click goes to the window handle so that it travels the way a screen
// click does.
TEST_F(DrawViewTypingTest, ARightClickOnAMisspeltWordKeepsTypingAndItsGuessReplacesTheWordInOneStep) {
  ScopedSpellingDictionary dictionary({"the", "quick", "brown", "fox"});
  ASSERT_TRUE(dictionary.isValid());
  prefs.spelling = true;
  DRElementText* text = addText(QStringLiteral("the qick fox"), QRectF(20, 20, 200, 10));
  canvas->startTyping(text, nullptr);
  ASSERT_NE(editor(), nullptr);
  ASSERT_EQ(MarkedWords(editor()), QStringList{"qick"});
  // Inside "qick", in the window's pixels: the click comes as from the
  // screen, its context menu event made from the press.
  QTextCursor inWord(editor()->document());
  inWord.setPosition(6);
  const QPoint inEditor = editor()->cursorRect(inWord).center();
  const QPoint inWindow = editor()->mapTo(editor()->window(), inEditor);
  QTest::mouseClick(editor()->window()->windowHandle(), Qt::RightButton, Qt::NoModifier, inWindow);
  QMenu* menu = OpenMenu();
  // If no menu opened, a context menu event is sent straight to the viewport, as the press would
  // have produced.
  if (!menu) {
    // A platform that opens the menu on the release, or not at all here.
    QContextMenuEvent request(QContextMenuEvent::Mouse, inEditor, editor()->mapToGlobal(inEditor));
    QApplication::sendEvent(editor()->viewport(), &request);
    menu = OpenMenu();
  }
  // Still typing into the same text.
  EXPECT_EQ(canvas->typingElement(), text);
  EXPECT_EQ(canvas->typingView(), editor());
  ASSERT_NE(editor(), nullptr);
  EXPECT_TRUE(editor()->isVisible());
  ASSERT_NE(menu, nullptr);
  const QStringList items = ItemTexts(menu);
  ASSERT_FALSE(items.isEmpty());
  EXPECT_EQ(items[0], QStringLiteral("quick"));
  EXPECT_TRUE(items.contains(QStringLiteral("Add to Dictionary")));
  EXPECT_FALSE(items.filter(QStringLiteral("Select All")).isEmpty());  // the editor's own items
  // Triggering the first item, the guess "quick", replaces the word in place and clears its
  // underline while typing goes on.
  menu->actions().value(0)->trigger();
  menu->close();
  EXPECT_EQ(text->text(), QStringLiteral("the quick fox"));
  EXPECT_TRUE(MarkedWords(editor()).isEmpty());
  EXPECT_EQ(canvas->typingElement(), text);

  // A click outside still ends the typing; the guess is one step.
  EventDriver(canvas).click(QPointF(300, 200));
  EXPECT_EQ(canvas->typingView(), nullptr);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Typing"));
  vc.undoEdit(nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("the qick fox"));
  EXPECT_FALSE(vc.undoManager().isUndoAvailable());
}

// Without a dictionary the menu still shows the editor's standard items but offers no guess and no
// Add to Dictionary, and the typing continues.
TEST_F(DrawViewTypingTest, WithoutADictionaryARightClickOffersNoGuesses) {
  const ScopedNoSpellingDictionary noDictionary;
  ASSERT_FALSE(SpellChecker::shared().isAvailable());
  DRElementText* text = addText(QStringLiteral("the qick fox"), QRectF(20, 20, 200, 10));
  canvas->startTyping(text, nullptr);
  ASSERT_NE(editor(), nullptr);
  QTextCursor inWord(editor()->document());
  inWord.setPosition(6);
  const QPoint inEditor = editor()->cursorRect(inWord).center();
  QContextMenuEvent request(QContextMenuEvent::Mouse, inEditor, editor()->mapToGlobal(inEditor));
  QApplication::sendEvent(editor()->viewport(), &request);
  QMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  const QStringList items = ItemTexts(menu);
  menu->close();
  EXPECT_FALSE(items.contains(QStringLiteral("Add to Dictionary")));
  EXPECT_FALSE(items.contains(QStringLiteral("quick")));
  EXPECT_FALSE(items.filter(QStringLiteral("Select All")).isEmpty());  // the editor's own items
  EXPECT_EQ(canvas->typingElement(), text);
}

}  // namespace
