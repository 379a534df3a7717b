// Where drawings' windows come back on the real application controller: a
// tab group quit and started again keeps its frame round after round, the
// drawings' own files read included.

#include <QScreen>
#include <QTimer>

#include "ShellTestSupport.h"
#include "ui/shell/CSStartup.h"
#include "ui/shell/DRAppController.h"
#include "ui/shell/DRPrefController.h"

namespace {

// The application controller of one start; its quit ends nothing but the
// start.
class OneStartController : public DRAppController {
 public:
  int exitCount = 0;

 protected:
  void exitApplication() override { ++exitCount; }
};

// A drawing package whose file keeps the window frame it was saved with.
void WritePackage(const QString& path, const QRect& frame) {
  ASSERT_TRUE(QDir().mkpath(path));
  QFile xml(path + QStringLiteral("/drawing.xml"));
  ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
  xml.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<drawing><version>1</version>"
                           "<frame>{{%1, %2}, {%3, %4}}</frame><images/><elements></elements></drawing>")
                .arg(frame.x())
                .arg(frame.y())
                .arg(frame.width())
                .arg(frame.height())
                .toUtf8());
}

class TabGroupPlaceTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    DRPrefController& preferences = DRPrefController::sharedInstance();
    m_maximize = preferences.maximizeNewDocs();
    preferences.setMaximizeNewDocs(false);
    // "Join a tab group unless Alt is held", as the preferences store it.
    QSettings().setValue(QStringLiteral("twdraw.tabOverride"), CSWindowTabManager::kPreferTabs);
    CSWindowTabManager::sharedInstance().setTabOverride(CSWindowTabManager::kPreferTabs);
  }
  void TearDown() override {
    ShellTest::TearDown();
    DRPrefController::sharedInstance().setMaximizeNewDocs(m_maximize);
  }

  // Starts the application with the files named and runs until its
  // remembered groups have been brought forward.
  void start(OneStartController& controller, const QStringList& files) {
    CSStartup startup(controller, files, home());
    startup.launch();
    // Started after the manager's own, this delay ends after it.
    bool restored = false;
    QTimer::singleShot(CSWindowTabManager::kRestoreFrontMilliseconds + 100, [&restored] { restored = true; });
    ASSERT_TRUE(SpinUntil([&] { return restored; }));
    Spin();
  }

 private:
  bool m_maximize = false;
};

// The two windows of a group of `a` and `b`: the one on screen first.
QList<QWidget*> GroupWindows(const QString& a, const QString& b) {
  CSDocumentWC* first = ControllerForPath(a);
  CSDocumentWC* second = ControllerForPath(b);
  if (!first || !second) return {};
  const QList<QWindow*> group = WindowOrder::shared().tabbedWindows(first->windowHandle());
  if (group.size() != 2 || !group.contains(second->windowHandle())) return {};
  if (second->window()->isVisible()) std::swap(first, second);
  return {first->window(), second->window()};
}

TEST_F(TabGroupPlaceTest, AGroupComesBackAtItsFrameRoundAfterRound) {
  // Both files were last saved where the group stood: each file's frame
  // lies over the other's title bar.
  const QString a = home() + QStringLiteral("/files/A.TWdraw");
  const QString b = home() + QStringLiteral("/files/B.TWdraw");
  WritePackage(a, QRect(60, 80, 500, 340));
  WritePackage(b, QRect(60, 80, 500, 340));

  QRect place;
  {
    OneStartController controller;
    start(controller, {a, b});
    const QList<QWidget*> group = GroupWindows(a, b);
    ASSERT_EQ(group.size(), 2);
    place = group[0]->geometry();
    controller.terminate();
    ASSERT_EQ(controller.exitCount, 1);
  }
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    OneStartController controller;
    start(controller, {});
    const QList<QWidget*> group = GroupWindows(a, b);
    ASSERT_EQ(group.size(), 2);
    ASSERT_TRUE(group[0]->isVisible());
    EXPECT_FALSE(group[1]->isVisible());
    const QRect shown = group[0]->geometry();
    EXPECT_LE((shown.topLeft() - place.topLeft()).manhattanLength(), 2) << shown.x() << "," << shown.y();
    EXPECT_EQ(shown.size(), place.size());
    // The hidden tab shares the frame it will show in.
    EXPECT_EQ(group[1]->geometry(), shown);
    controller.terminate();
    ASSERT_EQ(controller.exitCount, 1);
    const QList<QVariantMap> stored =
        CSWindowTabManager::TabRecordsFromValue(QSettings().value(CSWindowTabManager::kWindowTabsKey));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value(CSWindowTabManager::kFrameKey).toString(), CSWindowTabManager::RectText(shown));
  }
}

// Before the window manager has framed any window its title bar is not
// known: a group whose top lies just under the screen's top edge, as a
// thin title bar lets it, stays there rather than going down by a guessed
// one; a group off the screens comes onto one.
TEST_F(TabGroupPlaceTest, AGroupUnderTheTopEdgeStaysAndOneOffTheScreensComesOn) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QString a = home() + QStringLiteral("/files/A.TWdraw");
  const QString b = home() + QStringLiteral("/files/B.TWdraw");
  struct Row {
    const char* name;
    QRect recorded;
    bool kept;
  };
  const Row rows[] = {
      {"just under the top edge", QRect(screen.x() + 50, screen.y() + 4, 400, 300), true},
      {"above the screens", QRect(screen.x() + 50, screen.y() - 2000, 400, 300), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WritePackage(a, row.recorded);
    WritePackage(b, row.recorded);
    QSettings().setValue(CSWindowTabManager::kWindowTabsKey,
                         QVariantList{QVariantMap{{CSWindowTabManager::kPathsKey, QStringList{a, b}},
                                                  {CSWindowTabManager::kFrameKey, CSWindowTabManager::RectText(row.recorded)},
                                                  {CSWindowTabManager::kActiveKey, b}}});
    QSettings().setValue(DRAppController::kOpenFilesKey,
                         QVariantList{CSFileLocator(b).archive(false), CSFileLocator(a).archive(false)});
    OneStartController controller;
    start(controller, {});
    const QList<QWidget*> group = GroupWindows(a, b);
    ASSERT_EQ(group.size(), 2);
    const QRect shown = group[0]->geometry();
    if (row.kept) {
      EXPECT_EQ(shown, row.recorded);
    } else {
      EXPECT_TRUE(screen.contains(shown.topLeft())) << shown.x() << "," << shown.y();
      EXPECT_EQ(shown.size(), row.recorded.size());
    }
    EXPECT_EQ(group[1]->geometry(), shown);
    controller.terminate();
  }
}

}  // namespace
