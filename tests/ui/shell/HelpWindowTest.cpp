#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStandardItem>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QMouseEvent>
#include <optional>

#include "ImageCompare.h"
#include "LogCapture.h"
#include "ShellTestSupport.h"
#include "richtext/Bookmarks.h"
#include "richtext/CBDocument.h"
#include "richtext/ContinuousView.h"
#include "richtext/CorvaneHost.h"
#include "richtext/HelpMarkup.h"
#include "richtext/Knots.h"
#include "richtext/Locator.h"
#include "richtext/Selection.h"
#include "richtext/TextAccess.h"
#include "richtext/Variables.h"
#include "richtext/DragImage.h"
#include "richtext/NativeWriter.h"
#include "richtext/Panes.h"
#include "richtext/views/CBDraftScrollView.h"
#include "support/CSKernel.h"
#include "support/DynamicArrays.h"
#include "support/Fonts.h"
#include "support/SharedPreferences.h"
#include "support/widgets/CSFontPanel.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/FakeSpeech.h"
#include "ui/PaintRecorder.h"
#include "ui/shell/CSCorvaneHelpWC.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HELP_TEST_LEAK_CHECKER 1
#include <sanitizer/lsan_interface.h>
#endif
#endif

namespace {

const QString kShippedHelp = QStringLiteral(TWDRAW_SOURCE_DIR "/resources/help");

// Six chapters: Alpha (two bookmarks), Beta without sub-topics, the
// third-level Gamma after it (in no branch), Beta's sub-topic Delta,
// Epsilon and its sub-topic Zeta.
QList<HelpMarkupFile> SixChapters() {
  return {
      {QStringLiteral("00-alpha.help"),
       "@chapter 00 top Alpha\nAlpha opens here. It has two sentences.\n\n@bookmark one\nThe first mark is here. "
       "More after it.\n\n@bookmark two\nThe second mark follows. The end.\n"},
      {QStringLiteral("01-beta.help"), "@chapter 01 top Beta\nBeta keeps the word walrus in it.\n"},
      {QStringLiteral("02-gamma.help"), "@chapter 02 third Gamma\nGamma stands alone.\n"},
      {QStringLiteral("03-delta.help"), "@chapter 03 sub Delta\nDelta is below Beta.\n"},
      {QStringLiteral("04-epsilon.help"),
       "@chapter 04 top Epsilon\nEpsilon text.\n\nGo to [[see:two|the second mark]] from here.\n"},
      {QStringLiteral("05-zeta.help"), "@chapter 05 sub Zeta\nZeta text.\n"},
  };
}

class HelpWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    g_appName = QStringLiteral("TWdraw");
    HelpMarkupError error;
    CorvaneDoc* doc = BuildHelpDocument(SixChapters(), (home() + QLatin1Char('/') + QStringLiteral("images")), &error);
    ASSERT_TRUE(doc) << error.text().toStdString();
    helpPath = useHelp(doc, QStringLiteral("Help.ZEduzez"));
    ASSERT_FALSE(helpPath.isEmpty());
    CSCorvaneHelpWC::forgetOpenStatus();
    CSCorvaneHelpViewer::shared().InitCorvane();
    SetHelpViewer(&CSCorvaneHelpViewer::shared());
  }

  void TearDown() override {
    closeHelp();
    SetHelpViewer(nullptr);
    CSCorvaneHelpWC::setHelpPath(QString());
    ShellTest::TearDown();
  }

  // Writes the built help into the home folder under the name, frees it,
  // and makes it the help the window shows; answers its path.
  QString useHelp(CorvaneDoc* built, const QString& name) {
    const QString path = home() + QLatin1Char('/') + name;
    QString reason;
    const bool written = WriteNativePackage(built, path, &reason);
    DestroyDocument(built);
    EXPECT_TRUE(written) << reason.toStdString();
    if (!written) return QString();
    CSCorvaneHelpWC::setHelpPath(path);
    return path;
  }

  // Opens the help at a topic and answers its window.
  CSCorvaneHelpWC* open(uint64_t topic, uint64_t bookmark = kHelpNotFound) {
    CSCorvaneHelpWC::displayHelp(topic, bookmark);
    QCoreApplication::processEvents();
    return CSCorvaneHelpWC::applicationHelpWindow();
  }

  void closeHelp() {
    if (CSCorvaneHelpWC* help = CSCorvaneHelpWC::applicationHelpWindow()) help->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  static Pane* pane(CSCorvaneHelpWC* help) { return CurrentPane(help->doc()->corvaneDoc()); }
  static uint32_t chapterStart(CSCorvaneHelpWC* help, uint32_t chapter) {
    return CpAtIndex(help->doc()->corvaneDoc()->chapterMarks, chapter);
  }
  // The first cp at or after cp that the pane shows (marks are hidden).
  static uint32_t shown(CSCorvaneHelpWC* help, uint32_t cp) {
    return VisibleCp(help->doc()->corvaneDoc(), pane(help), cp, true);
  }
  static uint32_t beeps() { return CurrentCorvaneHost().beepCount(); }
  static QAction* copyAction(CSCorvaneHelpWC* help) {
    for (QAction* action : help->window()->findChildren<QAction*>()) {
      if (action->text() == QObject::tr("Copy") && action->shortcut() == QKeySequence(QKeySequence::Copy))
        return action;
    }
    return nullptr;
  }

  // The help built from the shipped chapters becomes the help file.
  void useShippedHelp() {
    HelpMarkupError error;
    CorvaneDoc* built = BuildHelpDocumentFromFolder(kShippedHelp, &error);
    ASSERT_TRUE(built) << error.text().toStdString();
    ASSERT_FALSE(useHelp(built, QStringLiteral("Shipped.ZEduzez")).isEmpty());
  }

  QString helpPath;
};

TEST_F(HelpWindowTest, ATopicTitlesTheWindowAndSelectsItsRow) {
  CSCorvaneHelpWC* help = open(3);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->window()->windowTitle(), QStringLiteral("TWdraw Help — Delta"));
  EXPECT_EQ(help->currentTopic(), 3);
  const QModelIndexList rows = help->topicList()->selectionModel()->selectedIndexes();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.first().data().toString(), QStringLiteral("Delta"));

  // No topic keeps the place; a topic past the count only beeps.
  CSCorvaneHelpWC::displayHelp(kHelpNotFound);
  EXPECT_EQ(help->currentTopic(), 3);
  const uint32_t before = beeps();
  HelpViewer().displayHelp(6);
  EXPECT_EQ(help->currentTopic(), 3);
  EXPECT_EQ(beeps(), before + 1);
  EXPECT_EQ(CSCorvaneHelpWC::applicationHelpWindow(), help);  // HelpViewer() reaches this window
}

// The help opens with its whole frame inside the screen's available area,
// wherever the front window stands, shrunk where the screen is smaller than
// the help.
TEST_F(HelpWindowTest, TheHelpOpensInsideTheScreensAvailableArea) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_TRUE(screen);
  const QRect area = screen->availableGeometry();
  struct {
    const char* name;
    std::optional<QRect> front;
  } cases[] = {
      {"no other window", std::nullopt},
      {"a small window at the top left", QRect(area.left() + 10, area.top() + 40, 200, 150)},
      {"a window at the bottom right", QRect(area.right() - 250, area.bottom() - 150, 240, 140)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    closeHelp();
    CloseAllWindows();
    if (c.front) {
      QWidget* front =
          RecordingDelegate::makeWindow(std::make_unique<TestDocument>(), QStringLiteral("Front"), QString());
      front->setGeometry(*c.front);
      MakeKeyAndOrderFront(front);
      Spin();
    }
    CSCorvaneHelpWC* help = open(1);
    ASSERT_TRUE(help);
    QWidget* window = help->window();
    ASSERT_TRUE(window->isVisible());
    const QMargins margins = WindowFrameMargins(window);
    const QRect frame = window->geometry().marginsAdded(margins);
    EXPECT_TRUE(area.contains(frame)) << frame.x() << ", " << frame.y() << ", " << frame.width() << " x "
                                      << frame.height();
    EXPECT_EQ(window->size(), QSize(900, 640).boundedTo(area.marginsRemoved(margins).size()));
  }
}

TEST_F(HelpWindowTest, ClosingStoresThePlaceAndStaleKeysFallBack) {
  CSCorvaneHelpWC* help = open(4);
  ASSERT_TRUE(help);
  help->zoomIn();
  closeHelp();
  QSettings settings;
  EXPECT_EQ(settings.value(CSCorvaneHelpWC::kHelpTopicKey).toInt(), 4);
  EXPECT_EQ(settings.value(CSCorvaneHelpWC::kHelpZoomKey).toInt(), 125);
  EXPECT_TRUE(settings.value(CSCorvaneHelpWC::kHelpOpenTopicsKey).toMap().value(QStringLiteral("Epsilon")).toBool());

  help = open(kHelpNotFound);  // reopening restores topic and zoom
  ASSERT_TRUE(help);
  EXPECT_EQ(help->currentTopic(), 4);
  EXPECT_EQ(help->textView()->zoomValue(), 1.25);
  closeHelp();

  settings.setValue(CSCorvaneHelpWC::kHelpTopicKey, 17);
  help = open(kHelpNotFound);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->currentTopic(), 0);
  closeHelp();

  settings.setValue(CSCorvaneHelpWC::kHelpTopicKey, 1);
  settings.setValue(CSCorvaneHelpWC::kHelpPositionKey, 100000);
  help = open(kHelpNotFound);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->currentTopic(), 1);
  EXPECT_EQ(pane(help)->anchor, int32_t(shown(help, chapterStart(help, 1))));
}

TEST_F(HelpWindowTest, TheFirstRunOpensEveryTopicLaterRunsOnlyThoseLeftOpen) {
  CSCorvaneHelpWC* help = open(0);
  ASSERT_TRUE(help);
  QTreeView* outline = help->topicList();
  QStandardItem* beta = help->itemForChapter(1);
  QStandardItem* epsilon = help->itemForChapter(4);
  EXPECT_TRUE(outline->isExpanded(beta->index()));
  EXPECT_TRUE(outline->isExpanded(epsilon->index()));
  outline->collapse(beta->index());
  closeHelp();
  CSCorvaneHelpWC::forgetOpenStatus();  // a new run
  help = open(0);
  ASSERT_TRUE(help);
  EXPECT_FALSE(help->topicList()->isExpanded(help->itemForChapter(1)->index()));
  EXPECT_TRUE(help->topicList()->isExpanded(help->itemForChapter(4)->index()));

  // Gamma is in no branch, yet next and previous reach it.
  EXPECT_EQ(help->itemForChapter(2)->model(), nullptr);
  help->jumpToTopic(1, kHelpNotFound, true);
  help->jumpNextChapter();
  EXPECT_EQ(help->currentTopic(), 2);
  EXPECT_EQ(help->window()->windowTitle(), QStringLiteral("TWdraw Help — Gamma"));
  help->jumpNextChapter();
  help->jumpPreviousChapter();
  EXPECT_EQ(help->currentTopic(), 2);
}

TEST_F(HelpWindowTest, HistoryRestoresRangesAndBookmarksSelectTheirSentence) {
  CSCorvaneHelpWC* help = open(0, 1);
  ASSERT_TRUE(help);
  CorvaneDoc* doc = help->doc()->corvaneDoc();
  const uint32_t secondMark = CpAtIndex(doc->bookmarkMarks, 1);
  EXPECT_EQ(uint32_t(pane(help)->anchor), shown(help, secondMark));
  EXPECT_EQ(uint32_t(pane(help)->end), SentenceLimit(doc, secondMark));
  const DocRange a{doc, uint32_t(pane(help)->anchor), uint32_t(pane(help)->end)};

  help->jumpToTopic(1, kHelpNotFound, true);
  help->jumpToTopic(4, kHelpNotFound, true);
  ASSERT_EQ(help->navigationStack().size(), 3);
  help->navigate(true);
  help->navigate(true);
  EXPECT_EQ(help->currentTopic(), 0);
  EXPECT_EQ(uint32_t(pane(help)->anchor), a.first);
  EXPECT_EQ(uint32_t(pane(help)->end), a.limit);
  help->navigate(false);
  EXPECT_EQ(help->currentTopic(), 1);
  EXPECT_EQ(help->currentStackPosition(), 1);
  EXPECT_TRUE(help->segments(1)->isEnabled());

  // A link to the first mark jumps there and is recorded.
  help->followLink(int32_t(CpAtIndex(doc->bookmarkMarks, 0)));
  EXPECT_EQ(help->currentTopic(), 0);
  EXPECT_EQ(uint32_t(pane(help)->anchor), shown(help, CpAtIndex(doc->bookmarkMarks, 0)));
  EXPECT_EQ(help->navigationStack().size(), 3);
  EXPECT_EQ(help->currentStackPosition(), 2);

  // A bookmark number past the topic's bookmarks: the caret at its start.
  help->jumpToTopic(1, 5, false);
  EXPECT_EQ(pane(help)->anchor, pane(help)->end);
  EXPECT_EQ(uint32_t(pane(help)->anchor), shown(help, chapterStart(help, 1)));
}

TEST_F(HelpWindowTest, FindResultsArriveAsHelpFoundAndAreRecorded) {
  CSCorvaneHelpWC* help = open(0);
  ASSERT_TRUE(help);
  CorvaneDoc* doc = help->doc()->corvaneDoc();
  EXPECT_EQ(help->searchOptionMask(), 10u);
  help->setSearchOption(0);
  EXPECT_EQ(help->searchOptionMask(), 11u);
  help->setSearchOption(0);

  // The quick search finds through "cvb.helpFound" and records the match.
  int found = 0;
  const auto token = NotificationCenter::defaultCenter().addObserver(
      this, kHelpFoundNotification, static_cast<QObject*>(help), [&found](const CSNotification&) { ++found; });
  const int64_t recorded = help->navigationStack().size();
  help->searchField()->setText(QStringLiteral("SECOND"));
  help->quickSearch();
  NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(help->searchString(), QStringLiteral("SECOND"));
  EXPECT_EQ(pane(help)->end - pane(help)->anchor, 6);
  EXPECT_EQ(help->navigationStack().size(), recorded + 1);

  // A match in another topic moves the window there.
  const uint32_t beta = chapterStart(help, 2) - 4;  // "it." of Beta's last line
  ShowFindRangeInHelp(DocRange{doc, beta, beta + 2});
  EXPECT_EQ(help->currentTopic(), 1);
  EXPECT_EQ(uint32_t(pane(help)->anchor), beta);
  EXPECT_EQ(help->navigationStack().size(), recorded + 2);

  const uint32_t before = beeps();
  help->searchField()->setText(QStringLiteral("nowhere to be found"));
  help->quickSearch();
  help->findNext();
  EXPECT_GT(beeps(), before);
}

TEST_F(HelpWindowTest, QuickSearchGoesToTheTopicThatHoldsTheMatch) {
  CSCorvaneHelpWC* help = open(0);
  ASSERT_TRUE(help);
  CorvaneDoc* doc = help->doc()->corvaneDoc();
  ASSERT_EQ(help->currentTopic(), 0);
  help->searchField()->setText(QStringLiteral("walrus"));
  help->quickSearch();
  EXPECT_EQ(help->currentTopic(), 1);
  Pane* shownPane = pane(help);
  ASSERT_EQ(shownPane->end - shownPane->anchor, 6);
  EXPECT_EQ(RawTextString(doc, uint32_t(shownPane->anchor), uint32_t(shownPane->end)), QStringLiteral("walrus"));
  EXPECT_GT(uint32_t(shownPane->anchor), chapterStart(help, 1));
  EXPECT_LT(uint32_t(shownPane->end), chapterStart(help, 2));

  // Back again from Beta to Alpha's text.
  help->searchField()->setText(QStringLiteral("sentences"));
  help->quickSearch();
  EXPECT_EQ(help->currentTopic(), 0);
  EXPECT_EQ(RawTextString(doc, uint32_t(pane(help)->anchor), uint32_t(pane(help)->end)), QStringLiteral("sentences"));
}

TEST_F(HelpWindowTest, ZoomStepsStoreTheirPercentAndScaleTheText) {
  CSCorvaneHelpWC* help = open(0);
  ASSERT_TRUE(help);
  struct Case {
    double from;
    bool in;
    double to;
  };
  for (const Case& c : {Case{1.1, true, 1.25}, Case{1.1, false, 1.0}, Case{5.0, true, 1.0}, Case{5.0, false, 1.0},
                        Case{4.0, true, 4.0}, Case{0.5, false, 0.5}, Case{1.0, true, 1.25}}) {
    help->performZoom(c.from);
    c.in ? help->zoomIn() : help->zoomOut();
    EXPECT_EQ(help->textView()->zoomValue(), c.to) << c.from << (c.in ? " in" : " out");
  }
  help->performZoom(0.75);
  EXPECT_EQ(QSettings().value(CSCorvaneHelpWC::kHelpZoomKey).toInt(), 75);
  EXPECT_EQ(help->zoomPopup()->currentData().toInt(), 75);
  help->performZoom(1.1);
  EXPECT_EQ(help->zoomPopup()->currentIndex(), -1);

  // The same zoom again repaints nothing.
  CSCorvaneHelpView* view = help->textView();
  view->resize(500, 400);
  help->performZoom(1.0);
  PaintRecorder recorder(view);
  recorder.start();
  view->setZoomValue(1.0);
  EXPECT_TRUE(recorder.paintNow().empty());

  // Twice the zoom, twice the ink.
  const QRect one = InkBounds(view->grab().toImage());
  help->performZoom(2.0);
  const QRect two = InkBounds(view->grab().toImage());
  ASSERT_FALSE(one.isEmpty());
  EXPECT_NEAR(two.height(), 2 * one.height(), 4);
}

// The help draws only family and size: a slanted or bold choice is kept
// and stored upright and regular, and the panel shows the face drawn.
TEST_F(HelpWindowTest, TheHelpFontIsStoredAndShownWithoutASlant) {
  CSCorvaneHelpWC* help = open(0);
  ASSERT_TRUE(help);
  struct Case {
    const char* styleName;
    bool italic;
    QFont::Weight weight;
    double size;
  };
  for (const Case& c : {Case{"Oblique", true, QFont::Normal, 15}, Case{"Bold Oblique", true, QFont::Bold, 11},
                        Case{"Bold", false, QFont::Bold, 13}}) {
    SCOPED_TRACE(c.styleName);
    QFont chosen(g_helpFontName);
    chosen.setStyleName(QString::fromLatin1(c.styleName));
    chosen.setItalic(c.italic);
    chosen.setWeight(c.weight);
    chosen.setPointSizeF(c.size);
    help->changeFont(&chosen);

    QFont stored;
    ASSERT_TRUE(FontFromDescriptor(CopyTindleWickObject(kHelpFontKey).toString(), &stored));
    ASSERT_TRUE(help->font());
    for (const QFont& font : {stored, *help->font()}) {
      EXPECT_EQ(font.family(), g_helpFontName);
      EXPECT_EQ(font.pointSizeF(), c.size);
      EXPECT_TRUE(font.styleName().isEmpty());
      EXPECT_FALSE(QFontInfo(font).italic());
      EXPECT_EQ(QFontInfo(font).weight(), QFont::Normal);
    }

    help->showFonts();
    CSFontPanel* panel = SharedFontDialog(false);
    ASSERT_TRUE(panel && panel->isVisible());
    const QFont shown = panel->currentFont();
    panel->hide();
    EXPECT_EQ(QFontInfo(shown).family(), g_helpFontName);
    EXPECT_EQ(shown.pointSizeF(), c.size);
    EXPECT_FALSE(QFontInfo(shown).italic());
    EXPECT_EQ(QFontInfo(shown).weight(), QFont::Normal);
  }
}

TEST_F(HelpWindowTest, SpeakingHandsTheWordsOfTheSelectionEachWithASpace) {
  FakeSpeech speech;
  CSCorvaneHelpWC* help = open(0, 0);
  ASSERT_TRUE(help);
  help->startSpeaking();
  ASSERT_EQ(speech.log().spoken.size(), 1);
  EXPECT_EQ(speech.log().spoken.first(), QStringLiteral("The first mark is here.  "));
}

// The help window's File menu quits the application, and so does the Quit
// key typed to it.
TEST_F(HelpWindowTest, QuitInTheFileMenuAndItsKeyQuitFromTheHelpWindow) {
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "the key" : "the menu item");
    RecordingDelegate delegate;
    LaunchWithoutUntitled(delegate);
    CSCorvaneHelpWC* help = open(0, 0);
    ASSERT_TRUE(help);
    QAction* quit = nullptr;
    for (QAction* item : help->window()->menuBar()->actions().value(0)->menu()->actions()) {
      if (item->objectName() == QStringLiteral("terminate:")) quit = item;
    }
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->text(), QStringLiteral("Quit TWdraw"));
    if (byKey) {
      help->window()->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(help->window()));
      QTest::keyClick(help->window(), Qt::Key_Q, Qt::ControlModifier);
    } else {
      help->window()->menuBar()->actions().value(0)->menu()->aboutToShow();
      EXPECT_TRUE(quit->isEnabled());
      quit->trigger();
    }
    Spin();
    EXPECT_EQ(delegate.exitCount, 1);
    closeHelp();
  }
}

TEST_F(HelpWindowTest, HelpFromAModalDialogRunsModallyUntilItCloses) {
  QDialog dialog;
  bool helpWasModal = false;
  bool helpReturned = false;
  QTimer::singleShot(0, &dialog, [&] {
    QTimer::singleShot(50, [&] {
      CSCorvaneHelpWC* help = CSCorvaneHelpWC::applicationHelpWindow();
      helpWasModal = help && help->window()->isModal();
      if (help) help->window()->close();
    });
    HelpViewer().displayHelp(2);  // returns when the help window closes
    helpReturned = true;
    dialog.accept();
  });
  dialog.exec();
  EXPECT_TRUE(helpWasModal);
  EXPECT_TRUE(helpReturned);
}

TEST_F(HelpWindowTest, NoOrAnUnreadableHelpOpensNoWindow) {
  {
    LogCapture log;
    CSCorvaneHelpWC::setHelpPath((home() + QLatin1Char('/') + QStringLiteral("missing.ZEduzez")));
    CSCorvaneHelpWC::displayHelp(0);
    EXPECT_EQ(CSCorvaneHelpWC::applicationHelpWindow(), nullptr);
    EXPECT_TRUE(log.text().contains(QStringLiteral("Can't load help file")));
  }
  {
    LogCapture log;
    const QString broken = (home() + QLatin1Char('/') + QStringLiteral("Broken.ZEduzez"));
    QDir().mkpath(broken);
    QFile text(broken + QStringLiteral("/structure.xml"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("<not a document");
    text.close();
    CSCorvaneHelpWC::setHelpPath(broken);
    CSCorvaneHelpWC::displayHelp(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CSCorvaneHelpWC::applicationHelpWindow(), nullptr);
    EXPECT_TRUE(log.text().contains(QStringLiteral("Can't read help file: "))) << log.text().toStdString();
  }
}

// A service that refuses the mouse.
class RefusingService : public CBViewService {
 public:
  QMenu* pageContextMenu() override { return nullptr; }
  QMenu* paragraphContextMenu() override { return nullptr; }
  QMenu* pictureContextMenu() override { return nullptr; }
  QMenu* textContextMenu() override { return nullptr; }
  uint32_t newUndoID() override { return 0; }
  CSUndoManager* undoManager() override { return nullptr; }
  void clearGoodWordMarks(QObject*) override {}
  void clearSpellingError() override {}
  void correctWord(const QString&) override {}
  void rememberWord(const QString&) override {}
  bool spellingErrorAt(int32_t) override { return false; }
  void plain(QObject*) override {}
  void selectAll(QObject*) override {}
  bool dragAndDrop() override { return false; }
  bool useStandardKeys() override { return false; }
  double verticalRulerWidth() override { return 0; }
  bool mayRespond() override { return false; }
};

// Left clicks in a row at one place, as the window system sends them: the
// second press of a double click arrives as a double-click event.
void Click(QWidget* view, QPoint point, Qt::KeyboardModifiers modifiers, int count) {
  for (int i = 0; i < count; ++i) {
    QMouseEvent press(i == 1 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, point, view->mapToGlobal(point),
                      Qt::LeftButton, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, view->mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                        modifiers);
    QCoreApplication::sendEvent(view, &release);
  }
}

// Lets a double-click interval pass, so the next click counts afresh.
void WaitPastDoubleClick() {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() <= QApplication::doubleClickInterval() + 50) QCoreApplication::processEvents();
}

// A press, moves and a release of the left button, as the window system
// sends them while the mouse is dragged from one point to another.
void Drag(QWidget* view, QPoint from, QPoint to) {
  QMouseEvent press(QEvent::MouseButtonPress, from, view->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(view, &press);
  for (int step = 1; step <= 4; ++step) {
    const QPoint at = from + (to - from) * step / 4;
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, to, view->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(view, &release);
}

// The middle of the character at cp in the view's coordinates.
QPoint PointOfCp(CSCorvaneHelpWC* help, uint32_t cp) {
  CorvaneDoc* doc = help->doc()->corvaneDoc();
  Locator locator;
  InitLocator(doc, CurrentPane(doc), &locator);
  locator.cp = cp;
  QRectF character;
  GetRectContainingCp(&locator, &character, false);
  return (character.center() * help->textView()->zoomValue()).toPoint();
}

// The cps of the bookmark references between first and limit.
std::vector<uint32_t> ReferencesIn(CorvaneDoc* doc, uint32_t first, uint32_t limit) {
  std::vector<uint32_t> references;
  for (uint32_t i = 0; i < SizeOfDynamicCPArray(doc->knots); ++i) {
    KnotEntry entry;
    const uint32_t cp = FetchDynamicCPArrayEntry(doc->knots, i, &entry);
    if (cp >= first && cp < limit && entry.type == kKnotVariable && entry.word1 == kVariableBookmarkRef)
      references.push_back(cp);
  }
  return references;
}

TEST_F(HelpWindowTest, TheMouseOnTheViewFollowsReferencesAndDragsSelections) {
  CSCorvaneHelpWC* help = open(4);
  ASSERT_TRUE(help);
  CSCorvaneHelpView* view = help->textView();
  view->resize(600, 400);
  view->grab();  // lays the topic out
  CorvaneDoc* doc = help->doc()->corvaneDoc();
  const std::vector<uint32_t> references = ReferencesIn(doc, chapterStart(help, 4), chapterStart(help, 5));
  ASSERT_EQ(references.size(), 1u);

  // Over "the second mark" the pointer stays the I-beam of text; a click
  // on it goes to Alpha's second mark, and Back returns.
  const QPoint second = PointOfCp(help, references[0]);
  view->setCursor(Qt::ArrowCursor);
  QMouseEvent hover(QEvent::MouseMove, second, view->mapToGlobal(second), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &hover);
  EXPECT_EQ(view->cursor().shape(), Qt::IBeamCursor);
  Drag(view, second, second);
  EXPECT_EQ(help->currentTopic(), 0);
  const uint32_t secondMark = CpAtIndex(doc->bookmarkMarks, 1);
  EXPECT_EQ(uint32_t(pane(help)->anchor), shown(help, secondMark));
  help->navigate(true);
  EXPECT_EQ(help->currentTopic(), 4);
  view->grab();

  // A drag from "Epsilon" down into the next paragraph selects the text
  // between its ends, and follows no reference on the way.
  const uint32_t from = shown(help, chapterStart(help, 4)) + uint32_t(QStringLiteral("Epsilon\nEp").size());
  ASSERT_EQ(RawTextString(doc, from, from + 5), QStringLiteral("silon"));
  const uint32_t to = references[0] - 2;  // inside "to" of "Go to"
  Drag(view, PointOfCp(help, from), PointOfCp(help, to));
  EXPECT_EQ(help->currentTopic(), 4);
  EXPECT_LE(uint32_t(pane(help)->anchor), from);
  EXPECT_GE(uint32_t(pane(help)->anchor), from - 1);
  EXPECT_GE(uint32_t(pane(help)->end), to);
  EXPECT_LE(uint32_t(pane(help)->end), to + 1);
  EXPECT_TRUE(RawTextString(doc, uint32_t(pane(help)->anchor), uint32_t(pane(help)->end))
                  .contains(QStringLiteral("text.\nGo t")));
}

// The click that gives the view the focus follows the reference it lands
// on: the contents had the focus after a click on a chapter's row, and the
// first click on a link did nothing.
TEST_F(HelpWindowTest, TheClickThatFocusesTheViewFollowsAReference) {
  CSCorvaneHelpWC* help = open(4);
  ASSERT_TRUE(help);
  QMainWindow* window = help->window();
  window->resize(900, 600);
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTreeView* list = help->topicList();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(list->currentIndex()).center());
  Spin();
  ASSERT_TRUE(list->hasFocus());
  ASSERT_EQ(help->currentTopic(), 4);

  CSCorvaneHelpView* view = help->textView();
  view->grab();
  CorvaneDoc* doc = help->doc()->corvaneDoc();
  const std::vector<uint32_t> references = ReferencesIn(doc, chapterStart(help, 4), chapterStart(help, 5));
  ASSERT_EQ(references.size(), 1u);
  const QPoint link = PointOfCp(help, references[0]);
  ASSERT_TRUE(view->rect().contains(link));
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, link);
  Spin();
  EXPECT_TRUE(view->hasFocus());
  EXPECT_EQ(help->currentTopic(), 0);
  EXPECT_EQ(uint32_t(pane(help)->anchor), shown(help, CpAtIndex(doc->bookmarkMarks, 1)));
}

// Every reference of the shipped help's first page leads to the chapter it
// names when clicked, shown from its heading (each names the mark that
// opens the chapter's body).
TEST_F(HelpWindowTest, EachReferenceOfTheWelcomePageLandsOnItsBookmark) {
  if (!QDir(kShippedHelp).exists()) GTEST_SKIP() << "no resources/help in this checkout";
  ASSERT_NO_FATAL_FAILURE(useShippedHelp());

  CSCorvaneHelpWC* help = open(0);
  ASSERT_TRUE(help);
  CSCorvaneHelpView* view = help->textView();
  view->resize(700, 900);
  CorvaneDoc* doc = help->doc()->corvaneDoc();
  const std::vector<uint32_t> references = ReferencesIn(doc, chapterStart(help, 0), chapterStart(help, 1));
  ASSERT_GE(references.size(), 5u);
  for (const uint32_t reference : references) {
    KnotEntry entry;
    KnotEntryAtCp(doc, reference, &entry);
    const uint32_t bookmark = BookmarkIndexForGuidIndex(doc, entry.word2);
    ASSERT_LT(bookmark, SizeOfDynamicCPArray(doc->bookmarkMarks));
    const uint32_t mark = CpAtIndex(doc->bookmarkMarks, bookmark);
    const QString name = BookmarkGuid(doc, bookmark);

    help->jumpToTopic(0, kHelpNotFound, false);
    view->grab();
    const QPoint point = PointOfCp(help, reference);
    Drag(view, point, point);
    const int chapter = name.left(2).toInt();
    EXPECT_EQ(help->currentTopic(), int64_t(chapter)) << name.toStdString();
    EXPECT_EQ(uint32_t(pane(help)->anchor), shown(help, mark)) << name.toStdString();
    Spin();
    view->grab();
    EXPECT_EQ(uint32_t(pane(help)->firstCp),
              DraftLineStart(doc, pane(help), chapterStart(help, uint32_t(chapter)), kLineStartCp))
        << name.toStdString();
  }
}

// Many window managers take Alt with the mouse for moving windows: every
// painting chapter that teaches an Alt gesture says so, as the drawing's
// select tool does, and names a way without Alt.
TEST(ShippedHelpTest, PaintingChaptersWithAltGesturesWarnOfTheWindowManager) {
  const QDir folder(kShippedHelp);
  if (!folder.exists()) GTEST_SKIP() << "no resources/help in this checkout";
  int checked = 0;
  for (const QString& name : folder.entryList({QStringLiteral("*.help")}, QDir::Files, QDir::Name)) {
    const int number = name.left(2).toInt();
    if (number < 35 || number > 54) continue;  // the painting chapters
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    if (!text.contains(QStringLiteral("{Alt")) && !text.contains(QStringLiteral("{Shift+Alt"))) continue;
    ++checked;
    EXPECT_TRUE(text.contains(QStringLiteral("window manager"))) << name.toStdString();
  }
  EXPECT_GT(checked, 5);
}

TEST_F(HelpWindowTest, ClicksSelectByTheirCountUnlessTheServiceRefuses) {
  CSCorvaneHelpWC* help = open(0);
  ASSERT_TRUE(help);
  CSCorvaneHelpView* view = help->textView();
  view->grab();  // lays the topic out
  CorvaneDoc* doc = help->doc()->corvaneDoc();
  Locator locator;
  InitLocator(doc, pane(help), &locator);
  // Inside "opens" of "Alpha opens here. ...", the paragraph after the title.
  locator.cp = shown(help, chapterStart(help, 0)) + 13;
  QRectF character;
  GetRectContainingCp(&locator, &character, false);
  const QPoint word = character.center().toPoint();

  Click(view, word, Qt::ControlModifier, 2);
  EXPECT_EQ(pane(help)->end - pane(help)->anchor, 6);  // "opens " with its blank, not the paragraph
  WaitPastDoubleClick();
  Click(view, word, Qt::ControlModifier, 1);
  const int32_t paragraph = pane(help)->end - pane(help)->anchor;
  EXPECT_GT(paragraph, 6);

  RefusingService refusing;
  view->setViewService(&refusing);
  WaitPastDoubleClick();
  Click(view, word, Qt::NoModifier, 2);
  EXPECT_EQ(pane(help)->end - pane(help)->anchor, paragraph);
  view->setViewService(help);
}

// Text copied from the help reads as the window shows it: a reference to
// another chapter's mark keeps its words, though the mark is not copied.
// The welcome page of the shipped help copied whole, its references and all,
// while the help stays open and the copy is the engine's clipboard, as in
// the program until it quits: the leak checker finds nothing unreachable
// (the bookmarks' GUIDs and the styles of both documents included).
TEST_F(HelpWindowTest, ACopiedLinkedPassageLeavesNothingTheLeakCheckerTakesForLost) {
#ifndef HELP_TEST_LEAK_CHECKER
  GTEST_SKIP() << "built without the leak checker";
#else
  if (!QDir(kShippedHelp).exists()) GTEST_SKIP() << "no resources/help in this checkout";
  ASSERT_NO_FATAL_FAILURE(useShippedHelp());
  CSCorvaneHelpWC* help = open(0);
  ASSERT_TRUE(help);
  help->textView()->grab();
  CorvaneDoc* doc = help->doc()->corvaneDoc();
  ASSERT_GE(ReferencesIn(doc, chapterStart(help, 0), chapterStart(help, 1)).size(), 5u);
  SelectCps(doc, chapterStart(help, 0), chapterStart(help, 1), false);
  QAction* copy = copyAction(help);
  ASSERT_NE(copy, nullptr);
  CorvaneDoc* const engineClipboard = g_clipboardDoc;
  g_clipboardDoc = nullptr;
  copy->trigger();
  Spin();
  CorvaneDoc* const made = g_clipboardDoc;
  EXPECT_NE(made, nullptr);
  EXPECT_GE(made ? SizeOfDynamicArray(made->bookmarkGuids) : 0u, 2u);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  DestroyDocument(made);
  g_clipboardDoc = engineClipboard;
  QApplication::clipboard()->clear();
#endif
}

TEST_F(HelpWindowTest, CopiedTextKeepsTheWordsOfReferencesToOtherChapters) {
  CSCorvaneHelpWC* help = open(4);
  ASSERT_TRUE(help);
  help->textView()->grab();
  CorvaneDoc* doc = help->doc()->corvaneDoc();
  const std::vector<uint32_t> references = ReferencesIn(doc, chapterStart(help, 4), chapterStart(help, 5));
  ASSERT_EQ(references.size(), 1u);
  KnotEntry reference;
  ASSERT_TRUE(KnotEntryAtCp(doc, references[0], &reference));
  const QString name = VariableString(doc, nullptr, references[0], kVariableBookmarkRef, 0, reference.word2);
  ASSERT_NE(name, QStringLiteral("???"));
  // From "Go" to the end of the paragraph.
  const uint32_t first = references[0] - 6;
  const uint32_t limit = references[0] + 1 + uint32_t(QStringLiteral(" from here.").size());
  ASSERT_EQ(RawTextString(doc, first, first + 6), QStringLiteral("Go to "));
  SelectCps(doc, first, limit, false);
  QAction* copy = copyAction(help);
  ASSERT_NE(copy, nullptr);
  QApplication::clipboard()->clear();
  // The copy replaces the engine's clipboard document; the test's goes again
  // at its end, as the engine's tests do.
  CorvaneDoc* const engineClipboard = g_clipboardDoc;
  g_clipboardDoc = nullptr;
  copy->trigger();
  Spin();
  CorvaneDoc* const made = g_clipboardDoc;
  DestroyDocument(made);
  g_clipboardDoc = engineClipboard;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Go to ") + name + QStringLiteral(" from here."));
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  if (copied->hasHtml()) EXPECT_FALSE(copied->html().contains(QStringLiteral("???")));
}

TEST_F(HelpWindowTest, ACaretFlashesSixteenWideAboutItself) {
  CSCorvaneHelpWC* help = open(0);
  ASSERT_TRUE(help);
  CSCorvaneHelpView* view = help->textView();
  view->grab();
  CorvaneDoc* doc = help->doc()->corvaneDoc();
  const uint32_t caret = shown(help, chapterStart(help, 0)) + 2;
  SelectCps(doc, caret, caret, false);
  QRectF caretRect;
  RectForDragImage(&caretRect, doc);
  std::vector<QRectF> flashes;
  struct Recorder : QObject {
    CSCorvaneHelpView* view;
    std::vector<QRectF>* flashes;
    Recorder(CSCorvaneHelpView* v, std::vector<QRectF>* f) : view(v), flashes(f) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && !view->flashRect().isEmpty()) flashes->push_back(view->flashRect());
      return false;
    }
  } recorder(view, &flashes);
  view->installEventFilter(&recorder);
  FlashSelection(pane(help));  // "cvb.flash": runs to its end before returning
  view->removeEventFilter(&recorder);
  ASSERT_FALSE(flashes.empty());
  EXPECT_EQ(flashes.front().width(), 16.0);
  EXPECT_EQ(flashes.front().center().x(), caretRect.x());
  EXPECT_TRUE(view->flashRect().isEmpty());
  EXPECT_EQ(view->flashProgress(), 1.0f);
}

}  // namespace

// A jump with no remembered place shows the chapter from its first line, or
// from the line of the mark a link names (from the heading's line when the
// mark opens the chapter's body), wherever the chapter before was scrolled:
// a chapter after it (whose place lies past the new chapter) or before it.
TEST_F(HelpWindowTest, AJumpShowsTheChapterFromItsTopOrFromTheLinkedMarksLine) {
  const auto paragraphs = [](const char* word, int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i) text += QByteArray(word) + " paragraph " + QByteArray::number(i) + ".\n\n";
    return text;
  };
  const QList<HelpMarkupFile> chapters = {
      {QStringLiteral("00-alpha.help"), "@chapter 00 top Alpha\n" + paragraphs("Alpha", 40) +
                                            "@bookmark deep\nThe deep mark is here.\n\n" + paragraphs("After", 10)},
      {QStringLiteral("01-beta.help"), "@chapter 01 top Beta\n" + paragraphs("Beta", 60) +
                                           "Go to [[see:deep|the deep mark]] or [[see:gamma|Gamma]].\n"},
      {QStringLiteral("02-gamma.help"), "@chapter 02 top Gamma\n@bookmark gamma\n" + paragraphs("Gamma", 60)},
  };
  HelpMarkupError error;
  CorvaneDoc* built = BuildHelpDocument(chapters, home() + QStringLiteral("/images"), &error);
  ASSERT_TRUE(built) << error.text().toStdString();
  ASSERT_FALSE(useHelp(built, QStringLiteral("Long.ZEduzez")).isEmpty());

  CSCorvaneHelpWC* help = open(1);
  ASSERT_TRUE(help);
  CSCorvaneHelpView* view = help->textView();
  view->resize(500, 300);
  CorvaneDoc* doc = help->doc()->corvaneDoc();
  const uint32_t mark = CpAtIndex(doc->bookmarkMarks, 0);
  const uint32_t gammaMark = CpAtIndex(doc->bookmarkMarks, 1);
  // Scrolled to the chapter's last line.
  const auto scrollToEnd = [&](uint32_t chapter) {
    help->jumpToTopic(chapter, kHelpNotFound, false);
    Spin();
    view->grab();
    const uint32_t last = (chapter + 1 < 3 ? chapterStart(help, chapter + 1) : doc->textLimit) - 1;
    ScrollVertDraft(doc, pane(help), int32_t(last), kScrollToCp);
    view->grab();
    ASSERT_EQ(uint32_t(pane(help)->firstCp), DraftLineStart(doc, pane(help), last, kLineStartCp));
  };
  const auto expectShownFrom = [&](uint32_t chapter, uint32_t cp) {
    Spin();
    view->grab();
    EXPECT_EQ(help->currentTopic(), int64_t(chapter));
    EXPECT_EQ(uint32_t(pane(help)->firstCp), DraftLineStart(doc, pane(help), cp, kLineStartCp));
    const QPoint point = PointOfCp(help, shown(help, cp));
    EXPECT_TRUE(view->rect().contains(point)) << point.x() << ", " << point.y();
    EXPECT_LT(point.y(), view->height() / 4);
  };

  struct LinkRow {
    const char* label;
    size_t reference;  // of the two on the later chapter's last line
    uint32_t chapter;
    uint32_t shownFrom;
    uint32_t selected;
  };
  const LinkRow links[] = {
      {"a click on a link at the end of a later chapter", 0, 0, mark, mark},
      {"a click on a link to the mark that opens a chapter's body", 1, 2, chapterStart(help, 2), gammaMark},
  };
  for (const LinkRow& row : links) {
    SCOPED_TRACE(row.label);
    scrollToEnd(1);
    const std::vector<uint32_t> references = ReferencesIn(doc, chapterStart(help, 1), chapterStart(help, 2));
    ASSERT_EQ(references.size(), 2u);
    const QPoint link = PointOfCp(help, references[row.reference]);
    ASSERT_TRUE(view->rect().contains(link));
    Drag(view, link, link);
    expectShownFrom(row.chapter, row.shownFrom);
    EXPECT_EQ(uint32_t(pane(help)->anchor), shown(help, row.selected));
  }
  {
    SCOPED_TRACE("the contents' next chapter after the end of an earlier one");
    scrollToEnd(0);
    help->jumpToTopic(2, kHelpNotFound, true);
    expectShownFrom(2, chapterStart(help, 2));
  }
  {
    SCOPED_TRACE("the contents' first chapter after the end of a later one");
    scrollToEnd(2);
    help->jumpToTopic(0, kHelpNotFound, true);
    expectShownFrom(0, chapterStart(help, 0));
  }
}
