// The launch on the real start-up code: the reopen list, the files named at
// start-up, the gesture, the untitled document, the saved tab groups, the
// launch hooks and the cursors.

#include <sys/resource.h>
#include <sys/wait.h>

#include <QCursor>
#include <QFileDialog>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdlib>

#include "ShellTestSupport.h"
#include "model/DRDrawing.h"
#include "model/DRElementEllipse.h"
#include "model/DRKeyTable.h"
#include "model/ElementTestSupport.h"
#include "support/CSAlertPresenter.h"
#include "testkit/ChildTest.h"
#include "testkit/TestFiles.h"
#include "ui/FakeHelpViewer.h"
#include "ui/FakeLaunchHook.h"
#include "ui/shell/CSStartup.h"
#include "ui/shell/DRAppController.h"
#include "ui/shell/ShellResources.h"

namespace {

struct LaunchCase {
  const char* name;
  QStringList reopen;     // file names; "~gone" missing, "~trash" in the Trash, "/" the root
  QStringList arguments;  // file names, "/" or options
  Qt::KeyboardModifiers modifiers;
  QStringList expectOpened;  // file names, in the order opened
  int expectUntitled;
};

class LaunchTest : public ShellTest {
 protected:
  // The path a case's name stands for.
  QString pathFor(const QString& name) {
    if (name == QLatin1String("/")) return name;
    if (name == QLatin1String("~gone")) return home() + QStringLiteral("/files/gone.txt");
    if (name == QLatin1String("~trash")) {
      const QString trash = home() + QStringLiteral("/data/Trash/files");
      QDir().mkpath(trash);
      QFile out(trash + QStringLiteral("/old.txt"));
      EXPECT_TRUE(out.open(QIODevice::WriteOnly));
      return out.fileName();
    }
    return file(name);
  }
  void storeReopenList(const QStringList& names, const QVariantList& extra = {}) {
    QVariantList list = extra;
    for (const QString& name : names) list << CSFileLocator(pathFor(name)).archive(false);
    QSettings().setValue(QStringLiteral("twdraw.openFiles"), list);
  }
};

TEST_F(LaunchTest, OpensTheReopenListThenTheNamedFilesAndUntitledOnlyWhenNothingOpened) {
  const Qt::KeyboardModifiers gesture = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
  const LaunchCase cases[] = {
      {"reopen list from its end, then the named files",
       {"a.txt", "b.txt", "c.txt"},
       {"d.txt", "e.txt"},
       {},
       {"c.txt", "b.txt", "a.txt", "e.txt", "d.txt"},
       0},
      {"bad entries are skipped", {"a.txt", "~gone", "~trash", "/", "b.txt"}, {"/"}, {}, {"b.txt", "a.txt"}, 0},
      {"the gesture reopens nothing", {"a.txt", "b.txt"}, {"d.txt"}, gesture, {"d.txt"}, 0},
      {"the gesture alone gives untitled", {"a.txt"}, {}, gesture, {}, 1},
      {"Ctrl and Alt are not the gesture", {"a.txt"}, {}, Qt::ControlModifier | Qt::AltModifier, {"a.txt"}, 0},
      {"--no-reopen", {"a.txt"}, {"--no-reopen"}, {}, {}, 1},
      {"nothing to open", {}, {}, {}, {}, 1},
      {"a file that fails to open", {}, {"broken.txt"}, {}, {"broken.txt"}, 1},
  };
  for (const LaunchCase& c : cases) {
    SCOPED_TRACE(c.name);
    CloseAllWindows();
    storeReopenList(c.reopen, {QVariant(42), QVariant(QStringLiteral("not a locator"))});
    modifiers = c.modifiers;
    QStringList arguments;
    for (const QString& argument : c.arguments) arguments << (argument.startsWith('-') ? argument : pathFor(argument));

    RecordingDelegate delegate;
    delegate.unopenable << pathFor(QStringLiteral("broken.txt"));
    FakeLaunchHook hook(QStringLiteral("hook"), &delegate.log);
    FakeHelpViewer help;
    CSStartup startup(delegate, arguments, home() + QStringLiteral("/files"));
    startup.launch();
    Spin();

    QStringList names;
    for (const QString& path : delegate.opened) names << LastPathComponent(path);
    EXPECT_EQ(names, c.expectOpened);
    EXPECT_EQ(delegate.untitledCount, c.expectUntitled);
    EXPECT_FALSE(delegate.launching());
    EXPECT_TRUE(delegate.openFilePaths().isEmpty());
    EXPECT_EQ(help.initCount, 1);
    // Launch hooks start after every file and untitled document, before the
    // last hook of launch.
    EXPECT_EQ(delegate.log.first(), QStringLiteral("preliminaryInit"));
    EXPECT_EQ(delegate.log.mid(delegate.log.size() - 2), (QStringList{"hook", "initAfterLaunch"}));
    EXPECT_EQ(hook.startCount, 1);
  }
}

TEST_F(LaunchTest, SavedGroupsAreLoadedOnlyWithAReopenList) {
  const QString a = file(QStringLiteral("a.txt"));
  QVariantMap record{{QStringLiteral("paths"), QStringList{a}},
                     {QStringLiteral("frame"), QStringLiteral("{{40, 50}, {300, 200}}")},
                     {QStringLiteral("tab"), QStringLiteral("stale")},
                     {QStringLiteral("group"), 7}};
  struct {
    const char* name;
    bool inReopenList;
    QRect expect;
  } cases[] = {
      {"reopened: the group's frame", true, QRect(40, 50, 300, 200)},
      {"named at start-up without a list: its own frame", false, QRect(0, 0, 420, 300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CloseAllWindows();
    QSettings().setValue(CSWindowTabManager::kWindowTabsKey, QVariantList{record});
    QSettings().setValue(QStringLiteral("twdraw.openFiles"),
                         c.inReopenList ? QVariantList{CSFileLocator(a).archive(false)} : QVariantList());
    RecordingDelegate delegate;
    CSStartup startup(delegate, c.inReopenList ? QStringList() : QStringList{a}, home());
    startup.launch();
    Spin();
    CSDocumentWC* controller = ControllerForPath(a);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->window()->geometry().size(), c.expect.size());
    if (c.inReopenList) EXPECT_EQ(controller->window()->geometry().topLeft(), c.expect.topLeft());
    // The loaded record dropped the stale identifier: the window opened with none.
    EXPECT_EQ(delegate.openedIdentifiers, QStringList{QString()});
    // Restoring the front windows forgets the records.
    EXPECT_TRUE(CSWindowTabManager::sharedInstance().windowTabDicts().isEmpty());
  }
}

TEST_F(LaunchTest, FilesAskedForWhileLaunchingWaitAndAnOpenFileOnlyComesForward) {
  const QString a = file(QStringLiteral("a.txt"));
  const QString b = file(QStringLiteral("b.txt"));
  RecordingDelegate delegate;
  delegate.applicationWillFinishLaunching();
  EXPECT_TRUE(delegate.applicationOpenFile(a));
  EXPECT_FALSE(delegate.applicationOpenFile(QStringLiteral("/")));
  EXPECT_TRUE(delegate.opened.isEmpty());
  EXPECT_EQ(delegate.openFilePaths(), QStringList{a});

  delegate.applicationDidFinishLaunching();
  ASSERT_TRUE(SpinUntil([&] { return OrderedControllers().size() == 1; }));
  EXPECT_EQ(delegate.opened, QStringList{a});
  EXPECT_EQ(delegate.untitledCount, 0);

  EXPECT_TRUE(delegate.applicationOpenFile(b));
  Spin();
  ASSERT_EQ(OrderedControllers().first()->filePath(), b);
  EXPECT_TRUE(delegate.applicationOpenFile(QUrl::fromLocalFile(a).toString()));
  Spin();
  EXPECT_EQ(delegate.opened, (QStringList{a, b}));  // not opened again
  EXPECT_EQ(OrderedControllers().first()->filePath(), a);
  EXPECT_EQ(delegate.recentDocuments(), (QStringList{b, a}));
}

TEST_F(LaunchTest, AFileOpenAgainFromTheOpenPanelComesForwardOnceThePanelIsGone) {
  const QString a = file(QStringLiteral("a.txt"));
  const QString b = file(QStringLiteral("b.txt"));
  RecordingDelegate delegate;
  LaunchWithoutUntitled(delegate);
  ASSERT_TRUE(delegate.openFile(a, true));
  ASSERT_TRUE(delegate.openFile(b, true));
  Spin();
  QWidget* windowA = delegate.windowForFile(a);
  QWidget* windowB = delegate.windowForFile(b);
  ASSERT_TRUE(windowA && windowB);
  windowB->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(windowB));

  // The user picks the file in the real Open panel, in front of b's window.
  QTimer pick;
  QObject::connect(&pick, &QTimer::timeout, [&] {
    auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!panel || !panel->isVisible()) return;
    pick.stop();
    panel->selectFile(a);
    static_cast<QDialog*>(panel)->accept();
  });
  pick.start(10);
  const QStringList chosen = RunFileOpenPanel(QStringLiteral("Open"), {}, true, windowB);
  ASSERT_EQ(chosen, QStringList{a});
  // A window manager hands the focus back to the panel's window once the
  // panel has gone, a moment after the panel's call returned; the offscreen
  // platform does not, so that step is played here.
  QTimer::singleShot(0, windowB, [windowB] { windowB->activateWindow(); });
  delegate.openFiles(chosen);
  EXPECT_TRUE(SpinUntil([&] { return QApplication::activeWindow() == windowA; }));
  Spin();
  EXPECT_EQ(QApplication::activeWindow(), windowA);
  EXPECT_EQ(OrderedControllers().first()->filePath(), a);
  EXPECT_EQ(delegate.opened, (QStringList{a, b}));
}

TEST_F(LaunchTest, RecentListTakesFilesAndPackagesButNotPlainFolders) {
  CSDocumentWC::setSaveTypes({QStringLiteral("TWdraw"), QStringLiteral("png")});
  QDir().mkpath(home() + QStringLiteral("/files/art.TWdraw"));
  QDir().mkpath(home() + QStringLiteral("/files/plain"));
  struct {
    QString path;
    bool recorded;
  } cases[] = {
      {file(QStringLiteral("one.png")), true},
      {home() + QStringLiteral("/files/art.TWdraw"), true},
      {home() + QStringLiteral("/files/plain"), false},
  };
  RecordingDelegate delegate;
  for (const auto& c : cases) {
    delegate.recordRecentFile(c.path);
    EXPECT_EQ(delegate.recentDocuments().contains(c.path), c.recorded) << c.path.toStdString();
  }
  for (int i = 0; i < CSDocumentAppDelegate::kMaxRecentDocuments + 3; ++i) {
    delegate.recordRecentFile(file(QStringLiteral("f%1.png").arg(i)));
  }
  EXPECT_EQ(delegate.recentDocuments().size(), CSDocumentAppDelegate::kMaxRecentDocuments);
  EXPECT_TRUE(delegate.recentDocuments().first().endsWith(QStringLiteral("f12.png")));
}

// ---- A file-size limit ------------------------------------------------------------------------

constexpr const char* kLimitFolderVariable = "TWDRAW_FILE_LIMIT_FOLDER";
// Well below the size of the drawing saved under it, well above the result.
constexpr rlim_t kFileSizeLimit = 64 * 1024;

// A drawing of `count` ellipses.
std::unique_ptr<DRDrawing> Ellipses(int count) {
  auto drawing = std::make_unique<DRDrawing>();
  for (int i = 0; i < count; ++i) {
    auto ellipse = std::make_unique<DRElementEllipse>();
    ellipse->setFrame(PtRect(i % 40 * 12, i / 40 * 12, 10, 8));
    drawing->mutableElements().push_back(std::move(ellipse));
  }
  return drawing;
}

// Run by the test below in a child process: under a small file-size limit
// and after the program's own start-up settings, the drawing in the folder
// grows past the limit and is saved. The alert goes to "result.txt"; the
// exit status is 0 when the save answered that it failed.
TEST(FileSizeLimit, ChildSavesPastTheLimit) {
  const QString folder = qEnvironmentVariable(kLimitFolderVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "run by FileSizeLimit.ASaveThatMeetsTheLimitFailsAndKeepsTheOldFile";
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(5);
  limit.rlim_cur = kFileSizeLimit;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(5);
  PrepareProcess();
  CreateXmlDecoder();
  DRDrawing drawing;
  if (!drawing.loadNativeFile(folder + QStringLiteral("/Plan.TWdraw"))) std::_Exit(6);
  std::unique_ptr<DRDrawing> more = Ellipses(3000);
  for (auto& ellipse : more->mutableElements()) drawing.mutableElements().push_back(std::move(ellipse));
  CSRecordingAlertPresenter::shared().clear();
  const bool saved = drawing.save();
  QStringList lines;
  for (const auto& alert : CSRecordingAlertPresenter::shared().alerts()) lines << alert.message << alert.moreInfo;
  WriteBytes(folder + QStringLiteral("/result.txt"), lines.join(QLatin1Char('\n')).toUtf8());
  std::_Exit(saved ? 3 : 0);
}

// The limit makes the write fail with EFBIG, where its signal would end the
// program with its unsaved drawing: the save fails with the system's reason
// and the old package stays whole.
TEST(FileSizeLimit, ASaveThatMeetsTheLimitFailsAndKeepsTheOldFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  CreateXmlDecoder();
  const QString package = dir.filePath(QStringLiteral("Plan.TWdraw"));
  ASSERT_TRUE(Ellipses(3)->saveTo(package, false, false));
  const QByteArray before = ReadBytes(package + QStringLiteral("/drawing.xml"));

  const pid_t child = StartChildTest("FileSizeLimit.ChildSavesPastTheLimit",
                                     {QByteArray(kLimitFolderVariable) + '=' + QFile::encodeName(dir.path())});
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "the child was ended by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(dir.filePath(QStringLiteral("result.txt"))),
            QByteArray("Save failed.\nI can't save the document to \"Plan.TWdraw\". The file is too big."));
  QStringList items = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  items.sort();
  EXPECT_EQ(items, QStringList({QStringLiteral("Plan.TWdraw"), QStringLiteral("result.txt")}));
  EXPECT_EQ(ReadBytes(package + QStringLiteral("/drawing.xml")), before);
  DRDrawing reread;
  ASSERT_TRUE(reread.loadNativeFile(package));
  EXPECT_EQ(reread.elements().size(), 3u);
}

}  // namespace
