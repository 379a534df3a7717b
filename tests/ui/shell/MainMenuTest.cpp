// The drawing window's menu bar: every item reaches a command, shortcuts
// are unique and fire only for what is possible now, Undo follows the
// history, the advanced switch, the recent documents, the window
// commands and list, and the keyboard's return after a modal window.

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cerrno>

#include "LogCapture.h"
#include "RecordingPaintTab.h"
#include "ShellTestSupport.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementRectangle.h"
#include "model/DRPainting.h"
#include "model/ElementTestSupport.h"
#include "model/FakeModelServices.h"
#include "platform/AtomicSwap.h"
#include "support/CSAlertPresenter.h"
#include "support/widgets/CSAlert.h"
#include "support/widgets/CSFocusReturn.h"
#include "testkit/QStringPrinter.h"
#include "ui/FakeClipboardServices.h"
#include "ui/FakeEditorPrefs.h"
#include "ui/ScriptedDialogs.h"
#include "ui/editor/DRDrawVC.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/EditorSetup.h"
#include "ui/shell/CSActionHandler.h"
#include "ui/shell/DRAppClipboardServices.h"
#include "ui/shell/DRAppController.h"
#include "ui/shell/DRMainMenu.h"
#include "ui/shell/DRWindowController.h"
#include "ui/shell/ShellWindows.h"

namespace {

QString SelectorOf(const QAction* item) {
  return item->property(DRActionRouter::kSelectorProperty).toString();
}

// Every item of the menus, submenus included.
QList<QAction*> ItemsOf(const QList<QAction*>& actions) {
  QList<QAction*> items;
  for (QAction* action : actions) {
    if (action->isSeparator()) continue;
    if (action->menu()) {
      items << ItemsOf(action->menu()->actions());
    } else {
      items << action;
    }
  }
  return items;
}

QAction* FindItem(QMenu* menu, const QString& selector, int tag = 0) {
  for (QAction* item : ItemsOf(menu->actions())) {
    if (SelectorOf(item) == selector && DRDrawVC::senderTag(item) == tag) return item;
  }
  return nullptr;
}

// Commands of the application-wide links, which join a window's chain
// only once the application has launched: checked against their tables.
bool AnsweredByTheApplication(const QString& selector) {
  return DRAppController::actionTable().contains(selector) || CSActionHandler::actionTable().contains(selector);
}

// The application's clipboard services while it lives, the fake's again
// after, with the clipboard emptied.
struct UseAppClipboard {
  explicit UseAppClipboard(DRClipboardServices* fake) : fake(fake) {
    SetClipboardServices(&DRAppClipboardServices::shared());
  }
  ~UseAppClipboard() {
    SetClipboardServices(fake);
    QApplication::clipboard()->clear();
  }
  DRClipboardServices* fake;
};

}  // namespace

class MainMenuTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetupEditorResources();
    DRWindowController::setPaintTabFactory([](DRWindowController*) {
      return std::make_unique<RecordingPaintTab>(QStringList{QStringLiteral("selectAll:"), QStringLiteral("blur:")});
    });
    m_advanced = g_advancedUser;
    g_advancedUser = false;
    open(false);
  }
  void TearDown() override {
    ShellTest::TearDown();
    g_advancedUser = m_advanced;
    DRWindowController::setPaintTabFactory(nullptr);
  }

  // A window on a new drawing, built with the advanced switch as given, in
  // front and active so that its shortcuts fire.
  void open(bool advanced) {
    if (controller) {
      QMainWindow* window = controller->window();
      controller->windowWillClose();
      window->close();
      Spin();
    }
    g_advancedUser = advanced;
    controller = new DRWindowController(std::make_unique<DRDrawing>());
    g_advancedUser = false;
    QMainWindow* window = controller->window();
    window->resize(700, 500);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    Spin();
  }

  DRMainMenu* mainMenu() const { return DRMainMenu::of(controller); }
  QList<QAction*> allItems() const { return ItemsOf(mainMenu()->menuBar()->actions()); }
  QMenu* menu(const QString& title) const { return mainMenu()->menu(title); }
  DRDrawing* drawing() const { return controller->drawing(); }
  void addRectangle() {
    auto rect = std::make_unique<DRElementRectangle>();
    rect->setFrame(ConvertViewRect(QRectF(20, 20, 40, 30)));
    rect->setOriginalSize(CSPoint{rect->frame().width, rect->frame().height});
    drawing()->mutableElements().push_back(std::move(rect));
  }
  RecordingPaintTab* openPaintingTab() {
    auto bitmap = std::make_unique<DRElementBitmap>(std::make_shared<DRPainting>(QSizeF(20, 20)));
    bitmap->setGuid(QStringLiteral("g1"));
    bitmap->setFrame(ConvertViewRect(QRectF(10, 10, 20, 20)));
    DRElement* raw = bitmap.get();
    drawing()->mutableElements().push_back(std::move(bitmap));
    controller->drawView()->setSelection({raw});
    controller->editPaintings();
    const auto* record = controller->bitmapDictForGuid(QStringLiteral("g1"));
    return record ? static_cast<RecordingPaintTab*>(record->control.get()) : nullptr;
  }
  // Shows the menu and hides it again: its items are validated meanwhile.
  static void showAndHide(QMenu* menu, const std::function<void()>& whileShown = nullptr) {
    menu->popup(QPoint(0, 0));
    Spin();
    if (whileShown) whileShown();
    menu->hide();
    Spin();
  }
  void press(QKeySequence key) {
    const QKeyCombination combination = key[0];
    QTest::keyClick(controller->window(), combination.key(), combination.keyboardModifiers());
    Spin();
  }

  FakeModelServices services;
  FakeEditorPrefs prefs;
  FakeClipboardServices clipboard;
  SettingsScope settings;
  QPointer<DRWindowController> controller;

 private:
  bool m_advanced = false;
};

TEST_F(MainMenuTest, EveryItemReachesACommandThatSomeoneAnswers) {
  open(true);
  const QStringList titles{DRMainMenu::kFileMenu,  DRMainMenu::kEditMenu,  DRMainMenu::kArrangeMenu,
                           DRMainMenu::kTextMenu,  DRMainMenu::kDrawMenu,  DRMainMenu::kPaintMenu,
                           DRMainMenu::kViewMenu,  DRMainMenu::kWindowMenu, DRMainMenu::kHelpMenu};
  for (const QString& title : titles) EXPECT_NE(menu(title), nullptr) << title.toStdString();

  int routed = 0;
  for (QAction* item : allItems()) {
    const QString selector = SelectorOf(item);
    // Only the recent documents and "Clear Menu" act by themselves.
    if (selector.isEmpty()) {
      EXPECT_EQ(item->parent(), mainMenu()->recentMenu()) << item->text().toStdString();
      continue;
    }
    ++routed;
    EXPECT_TRUE(controller->actionRouter().targetForAction(selector) || AnsweredByTheApplication(selector))
        << selector.toStdString();
  }
  EXPECT_GT(routed, 80);

  // The tags the commands read.
  struct Row {
    const char* selector;
    int tag;
  };
  const Row tagged[] = {{"rotateFixed:", 90}, {"rotateFixed:", 270}, {"zoomByPercent:", 1}, {"zoomByPercent:", 2},
                        {"changeStyle:", 3},  {"changeAlignment:", 2}, {"resizeFont:", -1}, {"flip:", 1},
                        {"setUnits:", 3},     {"selectElement:", 1},   {"swapSelectionColors:", 1}};
  for (const Row& row : tagged) {
    bool found = false;
    for (QAction* candidate : allItems()) {
      found = found || (SelectorOf(candidate) == QLatin1String(row.selector) &&
                        candidate->property(DRDrawVC::kTagProperty).isValid() && DRDrawVC::senderTag(candidate) == row.tag);
    }
    EXPECT_TRUE(found) << row.selector << " " << row.tag;
  }
}

TEST_F(MainMenuTest, NoTwoItemsShareAShortcut) {
  open(true);
  QHash<QKeySequence, QString> owners;
  for (QAction* item : allItems()) {
    for (const QKeySequence& key : item->shortcuts()) {
      ASSERT_FALSE(key.isEmpty());
      EXPECT_FALSE(owners.contains(key)) << key.toString().toStdString() << ": " << item->text().toStdString()
                                         << " and " << owners.value(key).toStdString();
      owners.insert(key, item->text());
    }
  }
  EXPECT_EQ(owners.value(QKeySequence(QStringLiteral("Ctrl+D"))), QStringLiteral("Duplicate"));
  EXPECT_EQ(owners.value(QKeySequence(QStringLiteral("Ctrl+Shift+G"))), QStringLiteral("Ungroup"));
  EXPECT_EQ(owners.value(QKeySequence(QKeySequence::Undo)), QStringLiteral("Undo"));
  // Preferences has a key even where the desktop names none for it.
  const QList<QKeySequence> standard = QKeySequence::keyBindings(QKeySequence::Preferences);
  const QKeySequence preferences = standard.isEmpty() ? QKeySequence(QStringLiteral("Ctrl+,")) : standard.first();
  EXPECT_EQ(owners.value(preferences), QStringLiteral("Preferences…"));
}

// A platform theme may leave a standard command without a key: the generic
// theme of a plain window manager leaves Save As and Preferences empty, the
// offscreen one Quit and Select None as well. The menu gives them the keys
// Linux users expect.
TEST_F(MainMenuTest, StandardCommandsHaveTheKeysLinuxUsersExpectWhateverTheTheme) {
  struct Row {
    const char* selector;
    const char* key;
  };
  const Row rows[] = {
      {"newUntitledDocument:", "Ctrl+N"},
      {"openDocument:", "Ctrl+O"},
      {"performClose:", "Ctrl+W"},
      {"saveDocument:", "Ctrl+S"},
      {"saveDocumentAs:", "Ctrl+Shift+S"},
      {"printDrawing:", "Ctrl+P"},
      {"terminate:", "Ctrl+Q"},
      {"undoEdit:", "Ctrl+Z"},
      {"selectAll:", "Ctrl+A"},
      {"selectNone:", "Ctrl+Shift+A"},
      {"showPreferences:", "Ctrl+,"},
      {"showHelp:", "F1"},
  };
  const QList<QAction*> items = allItems();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.selector);
    const auto item = std::find_if(items.begin(), items.end(), [&](const QAction* each) {
      return SelectorOf(each) == QLatin1String(row.selector);
    });
    ASSERT_NE(item, items.end());
    EXPECT_TRUE((*item)->shortcuts().contains(QKeySequence(QString::fromLatin1(row.key))))
        << QKeySequence::listToString((*item)->shortcuts()).toStdString();
  }
  // The theme's own keys stay where it has some.
  for (const QKeySequence::StandardKey key : {QKeySequence::Redo, QKeySequence::Close, QKeySequence::Cut}) {
    const QList<QKeySequence> themed = QKeySequence::keyBindings(key);
    if (!themed.isEmpty()) EXPECT_EQ(DRMainMenu::standardKeys(key), themed);
  }
  // Typed, Ctrl+Shift+S asks where to save.
  addRectangle();
  ScriptedDialogs dialogs;
  press(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
  ASSERT_EQ(dialogs.seen().size(), 1u);
  EXPECT_EQ(dialogs.seen()[0].title, QStringLiteral("Select a location and a name for the document"));
}

// The test above again, in this program started under a virtual X server
// with the xcb platform and no desktop named: Qt's generic theme.
TEST(MainMenuOnXServer, TheGenericThemesMenuHasTheKeys) {
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) GTEST_SKIP() << "the child itself";
  const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (xvfbRun.isEmpty()) GTEST_SKIP() << "needs xvfb-run (scripts/install-deps)";
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  for (const char* variable : {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                               "GNOME_DESKTOP_SESSION_ID", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"})
    environment.remove(QString::fromLatin1(variable));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1024x768x24"),
                        QCoreApplication::applicationFilePath(),
                        QStringLiteral("--gtest_filter=MainMenuTest.StandardCommandsHaveTheKeysLinuxUsersExpect*")});
  ASSERT_TRUE(child.waitForStarted(30000));
  ASSERT_TRUE(child.waitForFinished(180000));
  const QByteArray output = child.readAll();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(MainMenuTest, UndoAndRedoAreTitledAfterTheChangeTheyWouldTakeBack) {
  QMenu* edit = menu(DRMainMenu::kEditMenu);
  QAction* undo = edit->findChild<QAction*>(QStringLiteral("undoEdit"));
  QAction* redo = edit->findChild<QAction*>(QStringLiteral("redoEdit"));
  ASSERT_TRUE(undo && redo);
  EXPECT_EQ(SelectorOf(undo), QStringLiteral("undoEdit:"));
  EXPECT_EQ(SelectorOf(redo), QStringLiteral("redoEdit:"));

  showAndHide(edit, [&] { EXPECT_FALSE(undo->isEnabled()); });
  addRectangle();
  controller->drawView()->setSelection({drawing()->elements().front().get()});
  FindItem(edit, QStringLiteral("delete:"))->trigger();
  ASSERT_TRUE(drawing()->elements().empty());
  showAndHide(edit, [&] {
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Delete"));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
  });

  press(QKeySequence(QKeySequence::Undo));
  EXPECT_EQ(drawing()->elements().size(), 1u);
  showAndHide(edit, [&] {
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    EXPECT_EQ(redo->text(), QStringLiteral("Redo Delete"));
    EXPECT_TRUE(redo->isEnabled());
  });
}

TEST_F(MainMenuTest, CombiningShapesAndSteppingThroughElementsNeedTheAdvancedSwitch) {
  for (const bool advanced : {false, true}) {
    SCOPED_TRACE(advanced);
    open(advanced);
    int combine = 0;
    int stepping = 0;
    for (QAction* item : allItems()) {
      combine += SelectorOf(item) == QLatin1String("groupMulti:");
      stepping += SelectorOf(item) == QLatin1String("selectElement:");
    }
    EXPECT_EQ(combine, advanced ? 1 : 0);
    EXPECT_EQ(stepping, advanced ? 2 : 0);
    EXPECT_EQ(FindItem(menu(DRMainMenu::kDrawMenu), QStringLiteral("groupMulti:")) != nullptr, advanced);
    EXPECT_EQ(FindItem(menu(DRMainMenu::kEditMenu), QStringLiteral("selectElement:"), 1) != nullptr, advanced);
  }
}

TEST_F(MainMenuTest, AShortcutSendsItsCommandOnlyWhileItIsPossible) {
  const QKeySequence selectAll(QKeySequence::SelectAll);
  QAction* item = FindItem(menu(DRMainMenu::kEditMenu), QStringLiteral("selectAll:"));
  ASSERT_NE(item, nullptr);

  // An empty drawing: nothing to select, and the item stays ready for later.
  press(selectAll);
  EXPECT_TRUE(controller->drawView()->selection().empty());
  EXPECT_TRUE(item->isEnabled());
  addRectangle();
  addRectangle();
  press(selectAll);
  EXPECT_EQ(controller->drawView()->selection().size(), 2u);

  // On a painting tab the controller's validation decides.
  RecordingPaintTab* tab = openPaintingTab();
  ASSERT_NE(tab, nullptr);
  tab->enabled = false;
  press(selectAll);
  EXPECT_TRUE(tab->received.isEmpty());
  // The menu shown while the command is impossible disables the item, and
  // hidden again gives the shortcut back.
  showAndHide(menu(DRMainMenu::kEditMenu), [&] { EXPECT_FALSE(item->isEnabled()); });
  EXPECT_TRUE(item->isEnabled());
  tab->enabled = true;
  press(selectAll);
  EXPECT_EQ(tab->received, QStringList{"selectAll: 0"});

  // While a button is held the canvas is dragging: the key waits.
  QWindow* handle = controller->window()->windowHandle();
  const QPoint inCanvas = controller->scrollView()->mapTo(controller->window(), QPoint(20, 20));
  QTest::mousePress(handle, Qt::LeftButton, {}, inCanvas);
  press(selectAll);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, inCanvas);
  press(selectAll);
  EXPECT_EQ(tab->received, (QStringList{"selectAll: 0", "selectAll: 0"}));
}

TEST_F(MainMenuTest, TheFirstShortcutAfterAModalClosesReachesTheWindow) {
  InstallModalFocusReturn();  // as the application does at start-up
  addRectangle();
  addRectangle();
  QMainWindow* window = controller->window();
  DRDrawView* canvas = controller->drawView();
  canvas->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), canvas);
  // Ends the modal window in front as the user would, once it shows.
  auto endWhenShown = [](const std::function<void(QWidget*)>& end) {
    QTimer::singleShot(0, [end] {
      ASSERT_TRUE(SpinUntil([] { return QApplication::activeModalWidget() != nullptr; }));
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_TRUE(QTest::qWaitForWindowActive(modal));
      end(modal);
    });
  };
  const struct {
    const char* name;
    std::function<void()> run;
  } rows[] = {
      {"a sheet",
       [&] {
         auto* sheet = new QDialog;
         bool ended = false;
         RunSheet(sheet, window, [&ended](int) { ended = true; });
         ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
         sheet->reject();
         ASSERT_TRUE(SpinUntil([&ended] { return ended; }));
       }},
      {"an alert on the window",
       [&] {
         bool ended = false;
         CSAlert::sharedInstance()->startAlertMessage(
             QStringLiteral("Question?"), QString(), {QStringLiteral("OK"), g_cancel}, false, window,
             [&ended](QMessageBox*, int, void*) { ended = true; }, nullptr);
         QWidget* alert = QApplication::activeModalWidget();
         ASSERT_NE(alert, nullptr);
         ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
         QTest::keyClick(alert->windowHandle(), Qt::Key_Escape);
         ASSERT_TRUE(SpinUntil([&ended] { return ended; }));
       }},
      {"a blocking panel",
       [&] {
         QDialog panel(window);
         endWhenShown([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
         ExecDialog(&panel);
       }},
      {"an application alert",
       [&] {
         endWhenShown([](QWidget* modal) { QTest::keyClick(modal->windowHandle(), Qt::Key_Escape); });
         CSAlert::sharedInstance()->giveAlertMessage(QStringLiteral("Note"), QString(), false, {}, nullptr);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    canvas->setSelection({});
    row.run();
    Spin();
    EXPECT_EQ(QApplication::activeWindow(), window);
    EXPECT_EQ(QApplication::focusWidget(), canvas);
    // Typed as the user types: to the window that has the keyboard.
    QWindow* keyboard = QGuiApplication::focusWindow();
    ASSERT_EQ(keyboard, window->windowHandle());
    const QKeyCombination selectAll = QKeySequence(QKeySequence::SelectAll)[0];
    QTest::keyClick(keyboard, selectAll.key(), selectAll.keyboardModifiers());
    Spin();
    EXPECT_EQ(canvas->selection().size(), 2u);
  }
}

TEST_F(MainMenuTest, PaintingCommandsAreAvailableOnlyOnAPaintingTab) {
  QMenu* paint = menu(DRMainMenu::kPaintMenu);
  QAction* blur = FindItem(paint, QStringLiteral("blur:"));
  ASSERT_NE(blur, nullptr);
  showAndHide(paint, [&] { EXPECT_FALSE(blur->isEnabled()); });
  RecordingPaintTab* tab = openPaintingTab();
  ASSERT_NE(tab, nullptr);
  showAndHide(paint, [&] { EXPECT_TRUE(blur->isEnabled()); });
  blur->trigger();
  EXPECT_EQ(tab->received, QStringList{"blur: 0"});
}

// The help's word on what the menus do with nothing selected, held against
// a drawing window with nothing selected and the select tool: a command
// (or every command of a menu) named after "with nothing selected" in a
// clause is enabled; one named in a sentence saying it needs a selection or
// a selected text is dimmed. Names that are no menu of the window (panes,
// painting commands) are left to other tests.
TEST_F(MainMenuTest, TheHelpSaysWhichCommandsNeedASelection) {
  const QDir folder(QStringLiteral(TWDRAW_SOURCE_DIR "/resources/help"));
  if (!folder.exists()) GTEST_SKIP() << "no resources/help in this checkout";
  const auto plain = [](QString text) { return text.section(u'\t', 0, 0).remove(u'&').trimmed(); };
  // The items a name stands for: a menu's, or the items of that title.
  const auto itemsNamed = [&](const QString& name) {
    QList<QAction*> items;
    for (QAction* top : mainMenu()->menuBar()->actions()) {
      if (top->menu() && plain(top->text()) == name) return ItemsOf(top->menu()->actions());
    }
    for (QAction* item : allItems()) {
      if (plain(item->text()) == name) items << item;
    }
    return items;
  };
  // Every item's state, validated as its menu opens.
  QHash<QAction*, bool> enabled;
  for (QAction* top : mainMenu()->menuBar()->actions()) {
    if (!top->menu()) continue;
    showAndHide(top->menu(), [&] {
      for (QAction* item : ItemsOf(top->menu()->actions())) enabled.insert(item, item->isEnabled());
    });
  }
  const QRegularExpression sentenceEnd(QStringLiteral("(?<=[.!?])\\s+|\\n"));
  const QRegularExpression starred(QStringLiteral("\\*([^*]+)\\*"));
  const QRegularExpression needs(QStringLiteral("\\bneeds? a (selection|selected text)\\b"));
  QStringList wrong, needing;
  const QStringList files = folder.entryList({QStringLiteral("*.help")}, QDir::Files, QDir::Name);
  ASSERT_FALSE(files.isEmpty());
  for (const QString& file : files) {
    QFile source(folder.filePath(file));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file.toStdString();
    for (const QString& sentence : QString::fromUtf8(source.readAll()).split(sentenceEnd)) {
      const auto check = [&](const QString& words, bool wantEnabled) {
        for (auto match = starred.globalMatch(words); match.hasNext();) {
          const QString name = match.next().captured(1);
          for (QAction* item : itemsNamed(name)) {
            if (!wantEnabled) needing << name;
            if (enabled.value(item) != wantEnabled)
              wrong << file + QStringLiteral(": ") + name + QStringLiteral(" (") + plain(item->text()) +
                           (wantEnabled ? QStringLiteral(" is dimmed)") : QStringLiteral(" is enabled)"));
          }
        }
      };
      const qsizetype free = sentence.indexOf(QStringLiteral("with nothing selected"), 0, Qt::CaseInsensitive);
      if (free >= 0) check(sentence.mid(free).section(u';', 0, 0), true);
      if (needs.match(sentence).hasMatch()) check(sentence, false);
    }
  }
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral("; ")).toStdString();
  // The text pane's chapter says it of the commands a user tries first.
  for (const char* name : {"Fonts…", "Bigger", "Smaller"})
    EXPECT_TRUE(needing.contains(QString::fromUtf8(name))) << name;
}

TEST_F(MainMenuTest, OpenRecentListsTheDelegatesFilesAndClears) {
  RecordingDelegate delegate;
  LaunchWithoutUntitled(delegate);
  const QString first = file(QStringLiteral("first.twd"));
  const QString second = file(QStringLiteral("second.twd"));
  delegate.recordRecentFile(first);
  delegate.recordRecentFile(second);

  QMenu* recent = mainMenu()->recentMenu();
  ASSERT_NE(recent, nullptr);
  QStringList titles;
  showAndHide(recent, [&] {
    for (QAction* item : recent->actions()) titles << (item->isSeparator() ? QStringLiteral("-") : item->text());
  });
  EXPECT_EQ(titles, (QStringList{"second.twd", "first.twd", "-", "Clear Menu"}));

  recent->actions().at(1)->trigger();
  Spin();
  EXPECT_EQ(delegate.opened, QStringList{first});

  recent->actions().last()->trigger();
  EXPECT_TRUE(delegate.recentDocuments().isEmpty());
  showAndHide(recent, [&] {
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_EQ(recent->actions().first()->text(), QStringLiteral("Clear Menu"));
    EXPECT_FALSE(recent->actions().first()->isEnabled());
  });
}

TEST_F(MainMenuTest, OpenRecentFindsAMovedDocumentAndDropsOneThatIsGone) {
  RecordingDelegate delegate;
  LaunchWithoutUntitled(delegate);
  const QString moved = file(QStringLiteral("moved.twd"));
  const QString gone = file(QStringLiteral("gone.twd"));
  const QString kept = file(QStringLiteral("kept.twd"));
  // A list written before locators were kept beside it: plain paths.
  QSettings().setValue(CSDocumentAppDelegate::kRecentDocumentsKey, QStringList{kept});
  delegate.recordRecentFile(gone);
  delegate.recordRecentFile(moved);
  ASSERT_TRUE(QDir().mkpath(home() + QStringLiteral("/files/archive")));
  const QString movedTo = home() + QStringLiteral("/files/archive/moved.twd");
  ASSERT_TRUE(QFile::rename(moved, movedTo));
  // Gone where nothing looks for it (deleting it would free its identity
  // for the next file made).
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QFile::rename(gone, elsewhere.filePath(QStringLiteral("gone.twd"))));
  delegate.unopenable << gone;

  QMenu* recent = mainMenu()->recentMenu();
  auto trigger = [&](const QString& path) {
    QAction* found = nullptr;
    showAndHide(recent, [&] {
      for (QAction* item : recent->actions()) {
        if (item->data().toString() == path) found = item;
      }
    });
    ASSERT_NE(found, nullptr) << path.toStdString();
    found->trigger();
    Spin();
  };
  trigger(moved);
  trigger(gone);
  trigger(kept);
  auto text = [](const QStringList& list) { return list.join(QLatin1Char('\n')).toStdString(); };
  EXPECT_EQ(text(delegate.opened), text({movedTo, gone, kept}));
  // The menu shows the paths, the moved one where it is now.
  EXPECT_EQ(text(delegate.recentDocuments()), text({kept, movedTo}));
  QStringList shown;
  showAndHide(recent, [&] {
    for (QAction* item : recent->actions()) {
      if (!item->data().toString().isEmpty()) shown << item->data().toString();
    }
  });
  EXPECT_EQ(text(shown), text({kept, movedTo}));
}

TEST_F(MainMenuTest, PastedOrDroppedFileNamesOfAnOpenDrawingBringItsWindowForward) {
  RecordingDelegate delegate;
  LaunchWithoutUntitled(delegate);
  const QString plan = file(QStringLiteral("Plan.TWdraw"));
  ASSERT_TRUE(delegate.openFile(plan, true));
  Spin();
  QWidget* planWindow = delegate.windowForFile(plan);
  ASSERT_NE(planWindow, nullptr);
  UseAppClipboard useAppClipboard(&clipboard);
  auto bringBack = [&] {
    controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    Spin();
  };
  auto planInFront = [&] {
    return SpinUntil([&] { return OrderedControllers().value(0) && OrderedControllers().value(0)->window() == planWindow; });
  };

  // Paste with only the file's name on the clipboard, by its shortcut.
  bringBack();
  auto names = std::make_unique<QMimeData>();
  names->setUrls({QUrl::fromLocalFile(plan)});
  QApplication::clipboard()->setMimeData(names.release());
  QAction* paste = FindItem(menu(DRMainMenu::kEditMenu), QStringLiteral("paste:"));
  ASSERT_NE(paste, nullptr);
  showAndHide(menu(DRMainMenu::kEditMenu), [&] { EXPECT_TRUE(paste->isEnabled()); });
  press(QKeySequence::Paste);
  EXPECT_TRUE(planInFront());

  // Dropped on the canvas.
  bringBack();
  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(plan)});
  QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(controller->drawView(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(controller->drawView(), &drop);
  EXPECT_TRUE(planInFront());

  // One window on the file, opened once; nothing pasted into the drawing.
  EXPECT_EQ(delegate.opened, QStringList{plan});
  int windowsOnPlan = 0;
  for (CSDocumentWC* each : OrderedControllers()) windowsOnPlan += each->filePath() == plan ? 1 : 0;
  EXPECT_EQ(windowsOnPlan, 1);
  EXPECT_TRUE(drawing()->elements().empty());
}

// Every kind of file that File > Open opens, dropped or pasted by name,
// opens in a window of its own as a dropped drawing does: a drop the
// pointer showed as taken is never dropped on the floor.
TEST_F(MainMenuTest, DroppedOrPastedFilesOfEveryOpenableKindOpenInTheirWindows) {
  RecordingDelegate delegate;
  LaunchWithoutUntitled(delegate);
  UseAppClipboard useAppClipboard(&clipboard);
  const QStringList kinds = {QStringLiteral("Plan.svg"), QStringLiteral("Chart.emf"), QStringLiteral("Old.pict"),
                             QStringLiteral("Snip.pictClipping")};
  QList<QUrl> urls;
  QStringList paths;
  for (const QString& name : kinds) {
    paths << file(name);
    urls << QUrl::fromLocalFile(paths.last());
  }
  auto bringBack = [&] {
    controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    Spin();
  };

  // Dropped on the canvas, one at a time.
  for (const QUrl& url : urls) {
    SCOPED_TRACE(url.toLocalFile().toStdString());
    bringBack();
    QMimeData dropped;
    dropped.setUrls({url});
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(controller->drawView(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(controller->drawView(), &drop);
    Spin();
  }
  EXPECT_EQ(delegate.opened, paths);

  // Pasted by name, all at once (files not open yet): Paste is offered and
  // opens each.
  delegate.opened.clear();
  urls.clear();
  paths.clear();
  for (const QString& name : kinds) {
    paths << file(QStringLiteral("Pasted ") + name);
    urls << QUrl::fromLocalFile(paths.last());
  }
  bringBack();
  auto names = std::make_unique<QMimeData>();
  names->setUrls(urls);
  QApplication::clipboard()->setMimeData(names.release());
  QAction* paste = FindItem(menu(DRMainMenu::kEditMenu), QStringLiteral("paste:"));
  ASSERT_NE(paste, nullptr);
  showAndHide(menu(DRMainMenu::kEditMenu), [&] { EXPECT_TRUE(paste->isEnabled()); });
  press(QKeySequence::Paste);
  EXPECT_EQ(delegate.opened, paths);
  EXPECT_TRUE(drawing()->elements().empty());

  // A file of no kind the program opens is refused before the drop.
  QMimeData notes;
  notes.setUrls({QUrl::fromLocalFile(file(QStringLiteral("notes.txt")))});
  QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &notes, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(controller->drawView(), &enter);
  EXPECT_FALSE(enter.isAccepted());
}

TEST_F(MainMenuTest, TheWindowMenuListsTheDocumentWindowsAndBringsOneForward) {
  auto* second = new DRWindowController(std::make_unique<DRDrawing>());
  second->setTitle(QStringLiteral("Plan & Section.twd"));
  auto* third = new CSDocumentWC(std::make_unique<TestDocument>());
  third->setTitle(QStringLiteral("Notes.txt"));
  for (CSDocumentWC* other : {static_cast<CSDocumentWC*>(second), third}) {
    other->window()->resize(300, 200);
    MakeKeyAndOrderFront(other->window());
  }
  MakeKeyAndOrderFront(controller->window());
  Spin();

  QMenu* windows = menu(DRMainMenu::kWindowMenu);
  // The listed windows: the items after the last separator.
  auto listed = [windows] {
    QList<QAction*> items;
    for (QAction* item : windows->actions()) {
      if (item->isSeparator()) {
        items.clear();
      } else {
        items << item;
      }
    }
    return items;
  };
  QStringList titles;
  QList<bool> checks;
  for (int pass = 0; pass < 2; ++pass) {  // shown again, nothing is listed twice
    titles.clear();
    checks.clear();
    showAndHide(windows, [&] {
      for (QAction* item : listed()) {
        titles << item->text();
        checks << item->isChecked();
      }
    });
  }
  EXPECT_EQ(titles, (QStringList{"Untitled", "Plan && Section.twd", "Notes.txt"}));
  EXPECT_EQ(checks, (QList<bool>{true, false, false}));

  QAction* choice = listed().value(1);
  ASSERT_NE(choice, nullptr);
  choice->trigger();
  Spin();
  EXPECT_EQ(OrderedControllers().value(0), second);
  EXPECT_EQ(QApplication::activeWindow(), second->window());

  // A minimised window is restored, raised and made active.
  MakeKeyAndOrderFront(controller->window());
  second->window()->showMinimized();
  Spin();
  ASSERT_TRUE(second->window()->isMinimized());
  QAction* minimized = nullptr;
  showAndHide(windows, [&] {
    for (QAction* item : listed()) {
      if (item->text() == QStringLiteral("Plan && Section.twd")) minimized = item;
    }
  });
  ASSERT_NE(minimized, nullptr);
  minimized->trigger();
  Spin();
  EXPECT_FALSE(second->window()->isMinimized());
  EXPECT_TRUE(second->window()->isVisible());
  EXPECT_EQ(OrderedControllers().value(0), second);
  EXPECT_EQ(QApplication::activeWindow(), second->window());
}

TEST_F(MainMenuTest, TheWindowCommandsWork) {
  QMainWindow* window = controller->window();
  QMenu* windows = menu(DRMainMenu::kWindowMenu);
  FindItem(windows, QStringLiteral("performZoom:"))->trigger();
  EXPECT_TRUE(window->isMaximized());
  FindItem(windows, QStringLiteral("performZoom:"))->trigger();
  EXPECT_FALSE(window->isMaximized());
  FindItem(windows, QStringLiteral("performMiniaturize:"))->trigger();
  EXPECT_TRUE(window->isMinimized());
  window->showNormal();

  // Closing a clean drawing's window needs no question.
  QPointer<QMainWindow> guard(window);
  FindItem(menu(DRMainMenu::kFileMenu), QStringLiteral("performClose:"))->trigger();
  Spin();
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());

  // Quitting asks the application's delegate.
  RecordingDelegate delegate;
  LaunchWithoutUntitled(delegate);
  open(false);
  FindItem(menu(DRMainMenu::kFileMenu), QStringLiteral("terminate:"))->trigger();
  Spin();
  EXPECT_EQ(delegate.exitCount, 1);
}

// The alert that a save's old backup was left behind can come after the
// user has moved on: the Quit key typed while it is up, to it or (before it
// took the keyboard) to the drawing's window, ends it, its text goes to
// the log, and the quit goes on.
TEST_F(MainMenuTest, TheQuitKeyGoesOnThroughTheAlertOfAnOldBackupLeftBehind) {
  const QKeyCombination quit = DRMainMenu::standardKeys(QKeySequence::Quit).value(0)[0];
  for (const bool toAlert : {true, false}) {
    SCOPED_TRACE(toAlert ? "typed to the alert" : "typed to the window");
    RecordingDelegate delegate;
    LaunchWithoutUntitled(delegate);
    open(false);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Plan.txt"));
    TestDocument document(target);
    ASSERT_TRUE(document.saveTo(target, true, false));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Plan~.txt"))));

    CSAlertPresenter* const presenter = SetAlertPresenter(CSAlert::sharedInstance());
    const AtomicSwapFaultHook hook =
        SetAtomicSwapFaultHook([](AtomicSwapStep step) { return step == AtomicSwapStep::Remove ? EACCES : 0; });
    LogCapture log;
    // The key is typed once the alert shows; an alert it left standing is
    // answered, so that the test goes on.
    bool typed = false;
    QPointer<QMessageBox> typedTo;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!alert || !alert->isVisible()) return;
      if (typed) {
        if (alert == typedTo) CSAlert::finishAlert(alert, 0);
        return;
      }
      typed = true;
      typedTo = alert;
      QWindow* keyboard = toAlert ? alert->windowHandle() : controller->window()->windowHandle();
      QTest::keyClick(keyboard, quit.key(), quit.keyboardModifiers());
    });
    watch.start();
    ASSERT_TRUE(document.saveTo(target, true, false));
    EXPECT_TRUE(SpinUntil([&] { return delegate.exitCount > 0 || (typed && !QApplication::activeModalWidget()); }));
    Spin();
    watch.stop();
    SetAtomicSwapFaultHook(hook);
    SetAlertPresenter(presenter);

    EXPECT_TRUE(typed);
    EXPECT_EQ(delegate.exitCount, 1);
    EXPECT_TRUE(log.text().contains(QStringLiteral("The old backup was left behind."))) << log.text().toStdString();
  }
}
