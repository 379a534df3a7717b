/*
 * Runs the CBDocument wrapper against a real engine document (CorvaneDoc) through a fixture that
 * gives each test a fresh document and a fresh engine clipboard document, and then restores the
 * global clipboard. Tests mostly set up engine state directly (body text, the current pane's
 * anchor and end, knot marks, page fields) and then read what the wrapper answers: selection masks
 * and ranges, pictures, page sizes, converted modifiers, pasteboard copies, kink info and list
 * edits. Views are tied to their document only through the notification centre, and close
 * notifications must reach only the views of the document that closes.
 */
#include "richtext/CBDocument.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "QStringPrinter.h"
#include "platform/NotificationCenter.h"
#include "richtext/Copying.h"
#include "richtext/CorvaneConfig.h"
#include "richtext/Editing.h"
#include "richtext/FakeCorvaneHost.h"
#include "richtext/Knots.h"
#include "richtext/LineFormat.h"
#include "richtext/Lists.h"
#include "richtext/MouseSelection.h"
#include "richtext/Panes.h"
#include "richtext/PasteboardExport.h"
#include "richtext/Pictures.h"
#include "richtext/RichTextBuilder.h"
#include "richtext/Selection.h"
#include "richtext/TextAccess.h"
#include "support/DynamicArrays.h"
#include "support/ModifierFlags.h"
#include "support/ThreadStorage.h"

namespace {

// host and config are declared before document, so they are built before it and outlive it
// whenever it is not reset earlier.
class CBDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Thread storage is made only once for the thread and then left in place for later tests.
    if (!GetThreadStorage()) AllocateThreadStorage(QString());
    document = CBDocument::create();
    ASSERT_NE(document, nullptr);
    doc = document->corvaneDoc();
    // The global engine clipboard is swapped for a fresh one so copies start from a known state;
    // TearDown puts the saved one back.
    savedClipboard = g_clipboardDoc;
    g_clipboardDoc = NewCorvaneDoc(kClipboardDocument);
  }
  void TearDown() override {
    // The document goes first, then this test's clipboard document, and only then is the saved
    // global restored.
    document.reset();
    DestroyDocument(g_clipboardDoc);
    g_clipboardDoc = savedClipboard;
  }

  // Replaces the body by the text; answers its first cp.
  uint32_t SetText(const QString& text) {
    // With false the narrower body range is taken; on a new document it is the empty range at cp
    // 14.
    DocRange body;
    GetDocumentRange(doc, &body, false);
    EXPECT_TRUE(ReplaceRangeWithString(&body, text));
    return body.first;
  }
  // The pane's anchor and end are written directly; equal values give a caret.
  void Select(uint32_t first, uint32_t limit) {
    Pane* pane = CurrentPane(doc);
    pane->anchor = int32_t(first);
    pane->end = int32_t(limit);
  }

  FakeCorvaneHost host;
  ScopedCorvaneConfig config;
  std::unique_ptr<CBDocument> document;
  CorvaneDoc* doc = nullptr;
  CorvaneDoc* savedClipboard = nullptr;
};

TEST_F(CBDocumentTest, ALoadingDocumentHasAnEmptySelectionMask) {
  EXPECT_TRUE(document->isLoading());
  EXPECT_EQ(document->selectionMask(), 0u);
  // While loading, selectionMaskCore answers 0 yet fills the first of the nine words with all
  // ones.
  uint64_t words[9] = {};
  EXPECT_EQ(document->selectionMaskCore(words), 0u);
  EXPECT_EQ(words[0], ~uint64_t(0));
  // The first caret blink ends loading.
  document->setLocked(true);
  document->blinkInsertionPoint();
  EXPECT_FALSE(document->isLoading());
  const uint32_t first = SetText(QStringLiteral("some text\n"));
  Select(first, first);
  // A caret gives the document and caret bits; a four-unit range swaps the caret bit for the range
  // bit.
  EXPECT_EQ(document->selectionMask(), kMaskDocument | kMaskCaret);
  Select(first, first + 4);
  EXPECT_EQ(document->selectionMask(), kMaskDocument | kMaskRange);
}

TEST_F(CBDocumentTest, TableSelectionsHaveNoCpRangeAndMarkTheMask) {
  RichTextBuilder built(kViewDocument);
  // A one-row table of two cells "a" and "b", then "z".
  built.text(QString(QChar(0)) + QChar(0) + "a" + QChar(1) + "b" + QChar(1) + QChar(1) + "z\n");
  Properties table;
  InitProperties(kTableProperties, &table, nullptr);
  table.body.table.cols = 2;
  // The table knot takes the units at 14 and 20, the row knot those at 15, 17 and 19, so "a" and
  // "b" lie in the two cells.
  built.knotMarks(kKnotTable, {14, 20}, IndexForProperties(built.doc(), &table)).knotMarks(kKnotRow, {15, 17, 19});
  // The document's text comes from the built one.
  DocRange source{built.doc(), 14, built.doc()->textLimit};
  DocRange body;
  GetDocumentRange(doc, &body, false);
  ASSERT_TRUE(ReplaceRangeFromRange(&body, &source));
  // One table mark shows the knots came along with the text.
  ASSERT_EQ(SizeOfDynamicCPArray(doc->tableMarks), 1u);
  document->setLoading(false);

  Pane* pane = CurrentPane(doc);
  // A caret in cell "a" keeps a cp range of length 0 and sets the table bit but not the cells bit.
  Select(16, 16);
  EXPECT_EQ(document->selectionRange(), (CBRange{16, 0}));
  EXPECT_EQ(document->selectionMask() & (kMaskTable | kMaskTableCells), uint64_t(kMaskTable));
  // Cells: granularity 1 with a column range.
  Select(14, 21);
  pane->granularity = kGranularityCells;
  pane->firstColumn = 0;
  pane->columnLimit = 2;
  EXPECT_EQ(document->selectionRange(), (CBRange{kCBNotFound, 0}));
  EXPECT_EQ(document->selectionMask() & (kMaskTable | kMaskTableCells), uint64_t(kMaskTable | kMaskTableCells));
  // An object selection.
  pane->granularity = 0;
  // Clearing the column range and selecting the object at cp 16 still gives no cp range.
  pane->firstColumn = pane->columnLimit = kNoCpValue;
  pane->objectSelection = 16;
  EXPECT_EQ(document->selectionRange(), (CBRange{kCBNotFound, 0}));
}

TEST_F(CBDocumentTest, PicturesAnswerNullPastTheLast) {
  EXPECT_EQ(document->pictureCount(), 0u);
  EXPECT_TRUE(document->pictureForIndex(0).isNull());
  QImage image(4, 3, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::red);
  EXPECT_EQ(document->addPicture(CSImage::initWithCGImage(image, QSizeF(image.size()))), 0u);
  // An empty CSImage still takes the next index, and it reads back null.
  EXPECT_EQ(document->addPicture(CSImage()), 1u);
  EXPECT_EQ(document->pictureCount(), 2u);
  EXPECT_FALSE(document->pictureForIndex(0).isNull());
  EXPECT_TRUE(document->pictureForIndex(1).isNull());
  EXPECT_TRUE(document->pictureForIndex(2).isNull());
  // Any index past the count, up to the largest uint32, gives a null image.
  EXPECT_TRUE(document->pictureForIndex(0xFFFFFFFF).isNull());
  const QList<CSImage> all = document->pictures();
  ASSERT_EQ(all.size(), 2);
  EXPECT_FALSE(all[0].isNull());
  EXPECT_TRUE(all[1].isNull());
}

TEST_F(CBDocumentTest, PageSizesAndTheWidestDraft) {
  // A zero page width yields 612.
  doc->pageWidth = 0;
  EXPECT_EQ(document->maxDraftWidth(), 612.0);
  doc->pageWidth = 600;
  doc->pageHeight = 800;
  doc->docProps.left = 72 * kMeasurePerPoint;
  doc->docProps.right = 36 * kMeasurePerPoint;
  doc->docProps.top = doc->docProps.bottom = 50 * kMeasurePerPoint;
  // With the margins in kMeasurePerPoint units: 600 - 72 - 36 = 492 points.
  EXPECT_EQ(document->maxDraftWidth(), 492.0);
  EXPECT_EQ(document->paperSize(), QSizeF(600, 800));
  // pageSize is in measure units: width 492, height 800 - 50 - 50 = 700.
  EXPECT_EQ(document->pageSize(), (CSPoint{492 * kMeasurePerPoint, 700 * kMeasurePerPoint}));
}

TEST_F(CBDocumentTest, ModifiersConvertFlagByFlag) {
  // Each row pairs one platform flag with the one engine bit it should become.
  struct Row {
    uint32_t platform, engine;
  } rows[] = {
      {kAlphaShiftKeyMask, 0x01}, {kCommandKeyMask, 0x02},  {kControlKeyMask, 0x04}, {kNumericPadKeyMask, 0x08},
      {kFunctionKeyMask, 0x10},   {kOptionKeyMask, 0x20},   {kShiftKeyMask, 0x40},
  };
  uint32_t all = 0;
  for (const Row& row : rows) {
    EXPECT_EQ(CBDocument::convertModifiers(row.platform), row.engine) << row.platform;
    all |= row.platform;
  }
  // The seven engine bits are 0x01 to 0x40, so all flags at once give 0x7F.
  EXPECT_EQ(CBDocument::convertModifiers(all), 0x7Fu);
  EXPECT_EQ(CBDocument::convertModifiers(0), 0u);
  // Bits the table does not name are dropped.
  EXPECT_EQ(CBDocument::convertModifiers(1u << 22 | 0xFFFF), 0u);
  // The expectation is that Qt's Control arrives as the engine's command bit, and Shift as its
  // shift bit.
  EXPECT_EQ(CBDocument::convertModifiers(ModifierFlags(Qt::ControlModifier | Qt::ShiftModifier)),
            uint32_t(kEngineCommand | kEngineShift));
}

TEST_F(CBDocumentTest, CopyingToAPasteboardLeavesTheEngineClipboardDocumentAlone) {
  const uint32_t first = SetText(QStringLiteral("copy me\n"));
  // The pointer and the cpLimit are kept so the copy can be shown to neither replace nor grow the
  // engine clipboard.
  CorvaneDoc* engineClipboard = g_clipboardDoc;
  const uint32_t clipboardLimit = engineClipboard->cpLimit;

  QMimeData pasteboard;
  Select(first, first + 4);
  // The returned copy is a separate document; this test destroys it itself.
  CorvaneDoc* copy = document->copyToPasteboard(&pasteboard);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, engineClipboard);
  EXPECT_EQ(g_clipboardDoc, engineClipboard);
  EXPECT_EQ(engineClipboard->cpLimit, clipboardLimit);
  EXPECT_EQ(copy->clipboardKind, kClipboardText);
  DocRange body;
  GetDocumentRange(copy, &body, false);
  EXPECT_EQ(RawTextString(copy, body.first, body.limit), "copy");
  EXPECT_EQ(pasteboard.text(), "copy");
  // g_copyPasteboard is expected to be null again once the call returns.
  EXPECT_EQ(g_copyPasteboard, nullptr);
  DestroyDocument(copy);

  // A copy of nothing fails and changes nothing either.
  Select(first + 2, first + 2);
  // A caret selects nothing, so no copy is made and the clipboard stays as it was.
  EXPECT_EQ(document->copyToPasteboard(&pasteboard), nullptr);
  EXPECT_EQ(g_clipboardDoc, engineClipboard);
  EXPECT_EQ(engineClipboard->cpLimit, clipboardLimit);
  EXPECT_EQ(g_copyPasteboard, nullptr);
}

TEST_F(CBDocumentTest, OnePicturePutsAnImageAndTextPutsRtf) {
  // Set to 1 here; the text copy below is then expected to carry text/rtf.
  g_corvaneConfig.richFormats = 1;
  QImage image(5, 4, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::blue);
  // The picture is stored before the text so that it takes index 0, which the zeroed extras name.
  ASSERT_EQ(StorePicture(doc, CSImage::initWithCGImage(image, QSizeF(image.size())), nullptr), 0u);
  const uint32_t first = SetText(QStringLiteral("ab\n"));
  // A picture mark between "a" and "b".
  uint8_t extras[12] = {};  // picture 0, zoom 0: unscaled
  const DocRange at{doc, first + 1, first + 1};
  // After this the body runs "a", the picture mark at first + 1, "b", line feed.
  ASSERT_TRUE(InsertKnot(&at, kKnotPicture, 1, nullptr, extras, false));
  KnotEntry entry;
  ASSERT_TRUE(KnotEntryAtCp(doc, first + 1, &entry));
  ASSERT_EQ(entry.type, uint32_t(kKnotPicture));

  QMimeData pasteboard;
  // Exactly the mark makes a picture copy: an image format and no RTF.
  Select(first + 1, first + 2);
  CorvaneDoc* copy = document->copyToPasteboard(&pasteboard);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->clipboardKind, kClipboardPicture);
  EXPECT_EQ(PictureCount(copy), 1u);
  EXPECT_TRUE(pasteboard.hasFormat(g_tiffClipboardType));
  EXPECT_FALSE(pasteboard.hasFormat(QStringLiteral("text/rtf")));
  DestroyDocument(copy);

  // "a", the mark and "b" together make a text copy: RTF and no image.
  Select(first, first + 3);
  copy = document->copyToPasteboard(&pasteboard);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->clipboardKind, kClipboardText);
  EXPECT_TRUE(pasteboard.hasFormat(QStringLiteral("text/rtf")));
  EXPECT_FALSE(pasteboard.hasFormat(g_tiffClipboardType));
  DestroyDocument(copy);
}

// A view that keeps its document until "cvb.docClosing" for it arrives.
struct ClosingView : CBDocumentView {
  // The object filter means only this document's close notification reaches the view, and that
  // drops its pointer.
  explicit ClosingView(CBDocument* shown) : document(shown) {
    NotificationCenter::defaultCenter().addObserver(this, g_docClosingNotification, shown,
                                                    [this](const CSNotification&) {
                                                      ++closings;
                                                      document = nullptr;
                                                    });
  }
  // Removing by this keeps the captured this from being called once the view has gone.
  ~ClosingView() override { NotificationCenter::defaultCenter().removeObserver(this); }
  // What a view does later, for instance on a timer: reads its document.
  uint32_t poke() const { return document ? document->totalLength() : 0; }
  bool isFocusView() const override { return false; }
  void makeFocusView() override {}
  void setViewCursor(Qt::CursorShape) override {}
  void redisplay() override {}
  void setSelectionType(int32_t) override {}

  CBDocument* document;
  int closings = 0;
};

TEST_F(CBDocumentTest, AfterClosingNoViewReachesTheDocument) {
  auto other = CBDocument::create();
  ASSERT_NE(other, nullptr);
  ClosingView view(document.get());
  ClosingView otherView(other.get());
  // Even a new document has a nonzero length, so poke tells a live pointer from a dropped one.
  EXPECT_GT(view.poke(), 0u);

  document->documentWillClose();
  // A second call is expected to post nothing more, since closings stays at 1.
  document->documentWillClose();
  EXPECT_TRUE(document->isClosing());
  EXPECT_EQ(view.closings, 1);
  EXPECT_EQ(view.document, nullptr);
  // Closing one document says nothing to the views of another.
  EXPECT_EQ(otherView.closings, 0);
  EXPECT_EQ(otherView.document, other.get());
  // The destructor closes again: nothing more is posted.
  document.reset();
  EXPECT_EQ(view.closings, 1);
  EXPECT_EQ(view.poke(), 0u);  // under ASan a kept pointer would fault here
  other.reset();
  EXPECT_EQ(otherView.closings, 1);
  EXPECT_EQ(otherView.poke(), 0u);
}

TEST_F(CBDocumentTest, KinkInfosAreReadOnlyWithinTheTable) {
  const uint32_t first = SetText(QStringLiteral("line\n"));
  LineFormat line;
  line.firstCp = first;
  line.lineMarkCount = 30;  // more than the table holds
  // Every one of the kMaxLineMarks entries is given cp first + 1 and kink 3.
  for (uint32_t i = 0; i < kMaxLineMarks; ++i) line.lineMarks[i] = LineMark{first + 1, 3};
  document->saveKinkInfo(line);
  // Tags below 0 or at kKinkInfoCount and beyond give no entry, and the three commands must simply
  // return.
  for (int32_t tag : {-1, int32_t(kKinkInfoCount), 1000, INT32_MIN}) {
    EXPECT_EQ(document->kinkInfo(tag), nullptr) << tag;
    document->executeSpecial(tag);
    document->copyLink(tag);
    document->openLinkFile(tag);
  }
  // Tag 24 was filled even though the count of 30 is beyond the table; charIndex 1 is cp first + 1
  // less the line's firstCp.
  const KinkInfo* info = document->kinkInfo(24);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->cp, int32_t(first + 1));
  EXPECT_EQ(info->charIndex, 1u);
  EXPECT_EQ(info->lineKink, 3);
  // A shorter line clears the entries it does not fill.
  line.lineMarkCount = 2;
  document->saveKinkInfo(line);
  // Entries 0 and 1 are refilled; 2 onward read back null.
  EXPECT_NE(document->kinkInfo(1), nullptr);
  EXPECT_EQ(document->kinkInfo(2), nullptr);
}

TEST_F(CBDocumentTest, TheSelectionChangeOfAWindowIsNotTheDocuments) {
  document->setUndoDomain(5);
  int other = 0;
  // A post for some other object leaves the domain at 5; only a post for the document itself sets
  // it to 1.
  NotificationCenter::defaultCenter().post(g_cvbSelectionChangeNotification, &other);
  EXPECT_EQ(document->undoDomain(), 5);
  NotificationCenter::defaultCenter().post(g_cvbSelectionChangeNotification, document.get());
  EXPECT_EQ(document->undoDomain(), 1);
}

TEST_F(CBDocumentTest, ListCommandsWrapAndUnwrapTheSelectedParagraphs) {
  document->blinkInsertionPoint();  // loaded
  const uint32_t first = SetText(QStringLiteral("a\nb\nrest\n"));
  // In "a\nb\nrest\n" the range first to first + 3 covers "a", its break and "b": the first two
  // paragraphs.
  SelectCps(doc, first, first + 3, false);
  ListProps list;
  ASSERT_TRUE(document->insertList(&list));
  EXPECT_TRUE(document->everEdited());
  ASSERT_EQ(SizeOfDynamicCPArray(doc->listMarks), 1u);
  KnotFormat knot;
  // cp first + 1 is the break after "a", which now lies in the list.
  EXPECT_TRUE(FetchList(doc, nullptr, first + 1, &knot, nullptr));
  // Converting takes the list away again and keeps the text.
  SelectCps(doc, first + 1, first + 1, false);
  // With a caret inside the list, convertList takes the list mark away and leaves the text as it
  // was.
  ASSERT_TRUE(document->convertList());
  EXPECT_EQ(SizeOfDynamicCPArray(doc->listMarks), 0u);
  DocRange body;
  GetDocumentRange(doc, &body, false);
  EXPECT_EQ(RawTextString(doc, body.first, body.limit), QStringLiteral("a\nb\nrest\n"));
  EXPECT_TRUE(ValidateDocument(doc));
}

TEST_F(CBDocumentTest, InsertTextPutsItsPiecesInPlaceOfTheSelection) {
  document->blinkInsertionPoint();  // loaded
  // Reads the body through the narrower range, which ends with the text's line feed.
  const auto bodyText = [&] {
    DocRange body;
    GetDocumentRange(doc, &body, false);
    return RawTextString(doc, body.first, body.limit);
  };
  struct Case {
    const char* name;
    QString text;
    bool checkControl;
    bool answer;
    QString result;
  } cases[] = {
      {"no text", QString(), false, false, QStringLiteral("abc\n")},
      {"a carriage return is a line feed", QStringLiteral("x\ry\nz"), false, true, QStringLiteral("ax\ny\nzc\n")},
      {"breaks and controls are kept unchecked", QStringLiteral("x\vy\u0007"), false, true,
       QStringLiteral("ax\vy\u0007c\n")},
      {"and become spaces checked", QStringLiteral("x\vy\fz\u0007\t"), true, true, QStringLiteral("ax y z \tc\n")},
  };
  // Each case starts again from "abc\n" with "b" selected; a false answer must leave the text as
  // it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t first = SetText(QStringLiteral("abc\n"));
    SelectCps(doc, first + 1, first + 2, false);  // "b" is replaced
    EXPECT_EQ(InsertText(doc, nullptr, c.text, false, c.checkControl, false), c.answer);
    EXPECT_EQ(bodyText(), c.answer ? c.result : QStringLiteral("abc\n"));
  }

  // A typed line break in a list is its owner's, and an owner makes no
  // level changes; without an owner, or not typed, it is inserted.
  const uint32_t first = SetText(QStringLiteral("a\nb\nrest\n"));
  SelectCps(doc, first, first + 3, false);
  ListProps list;
  ASSERT_TRUE(document->insertList(&list));
  const QString listed = bodyText();
  DocRange body;
  GetDocumentRange(doc, &body, false);
  // The list may add units of its own, so "b" is found by searching the listed text rather than by
  // counting.
  const uint32_t inList = body.first + uint32_t(listed.indexOf(u'b'));
  ASSERT_TRUE(CpIsWithinKnot(doc, inList, kKnotList, nullptr));
  SelectCps(doc, inList, inList, false);
  // Typed, with the document as owner: the owner takes the break and, making no level change,
  // leaves the text unchanged.
  EXPECT_TRUE(InsertText(doc, document.get(), QStringLiteral("\n"), true, false, false));
  EXPECT_EQ(bodyText(), listed);
  // The same break not typed goes in as text: one unit longer.
  EXPECT_TRUE(InsertText(doc, document.get(), QStringLiteral("\n"), false, false, false));
  EXPECT_EQ(bodyText().size(), listed.size() + 1);
  // Typed but with no owner it is inserted as well: two units longer in all.
  EXPECT_TRUE(InsertText(doc, nullptr, QStringLiteral("\n"), true, false, true));
  EXPECT_EQ(bodyText().size(), listed.size() + 2);
  EXPECT_TRUE(ValidateDocument(doc));
}

}  // namespace
