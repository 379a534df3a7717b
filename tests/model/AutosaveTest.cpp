#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

#include "model/DRDrawing.h"
#include "model/DRElementRectangle.h"
#include "model/ElementTestSupport.h"
#include "model/FakeCanvasHost.h"
#include "model/FakeDocumentHost.h"
#include "model/FakeModelServices.h"
#include "platform/AtomicSwap.h"
#include "platform/DesktopBus.h"
#include "platform/NotificationCenter.h"
#include "support/SaveLeftovers.h"
#include "testkit/ChildTest.h"
#include "testkit/LogCapture.h"
#include "testkit/TestFiles.h"

namespace {

class AutosaveTest : public ::testing::Test {
 public:
  AutosaveTest() {
    services.supportFolderPath = support.path();
    drawing = std::make_unique<DRDrawing>();
    drawing->setDocumentHost(&host);
    auto rect = std::make_unique<DRElementRectangle>();
    rect->setFrame(PtRect(10, 10, 40, 30));
    rect->setUnderConstruction(false);
    drawing->mutableElements().push_back(std::move(rect));
    edit();
  }
  ~AutosaveTest() override {
    if (drawing) drawing->setDocumentHost(nullptr);
  }

  // An edit at the current time, as the content controllers make one.
  void edit() {
    drawing->setDirty(true);
    drawing->setDirtySinceAutoSave(true);
    drawing->setLastEditTime(services.now);
  }
  // The copies there once the ones replaced are gone.
  QStringList packages() const {
    WaitForBackgroundRemovals();
    return QDir(support.path()).entryList({QStringLiteral("*.TWdraw_autosave")}, QDir::Dirs | QDir::NoDotAndDotDot);
  }
  QString finalPath() const { return support.filePath(drawing->guid() + QStringLiteral(".TWdraw_autosave")); }

  FakeModelServices services;
  SettingsScope settings;
  QTemporaryDir support;
  FakeCanvasHost canvas;
  FakeDocumentHost host{&canvas};
  std::unique_ptr<DRDrawing> drawing;
};

TEST_F(AutosaveTest, TheTimerWaitsTwoMinutesAfterOpening) {
  // Created at 1000; the edit was long enough ago for the quiet rule.
  services.now = 1119.9;
  drawing->autosaveTimerFired(true);
  EXPECT_TRUE(packages().isEmpty());
  EXPECT_TRUE(drawing->dirtySinceAutoSave());

  services.now = 1120.0;
  drawing->autosaveTimerFired(true);
  ASSERT_FALSE(drawing->autosaveFailed());
  EXPECT_EQ(packages(), QStringList{QFileInfo(finalPath()).fileName()});
  EXPECT_EQ(drawing->autosaveFile(), finalPath());
  EXPECT_FALSE(drawing->dirtySinceAutoSave());
  EXPECT_FALSE(drawing->isAutosaving());
  EXPECT_DOUBLE_EQ(drawing->autosaveTime(), 1120.0);
  // The drawing itself is still unsaved.
  EXPECT_TRUE(drawing->isDirty());
}

TEST_F(AutosaveTest, TheTimerWaitsForFiveQuietSecondsAForcedRunDoesNot) {
  services.now = 1500;
  drawing->setLastEditTime(1495.5);
  drawing->autosaveTimerFired(true);
  EXPECT_TRUE(packages().isEmpty());

  drawing->forceAutosave();
  EXPECT_EQ(packages().size(), 1);
  EXPECT_FALSE(drawing->dirtySinceAutoSave());
}

TEST_F(AutosaveTest, AForcedRunStillKeepsTwoMinutesFromTheLastAutosave) {
  services.now = 1100;
  drawing->forceAutosave();
  EXPECT_TRUE(packages().isEmpty());

  services.now = 1200;
  drawing->forceAutosave();
  ASSERT_EQ(packages().size(), 1);

  edit();
  services.now = 1319;
  drawing->forceAutosave();
  EXPECT_TRUE(drawing->dirtySinceAutoSave());
  services.now = 1320;
  drawing->forceAutosave();
  EXPECT_FALSE(drawing->dirtySinceAutoSave());
}

TEST_F(AutosaveTest, LeavingTheActiveStateForcesAnAutosave) {
  auto announce = [](Qt::ApplicationState state) {
    ASSERT_TRUE(QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                                          Q_ARG(Qt::ApplicationState, state)));
  };
  // Edited a moment ago: the timer would still wait, leaving the active
  // state does not.
  services.now = 1300;
  drawing->setLastEditTime(1299);
  announce(Qt::ApplicationActive);
  EXPECT_TRUE(packages().isEmpty());  // becoming active writes nothing
  announce(Qt::ApplicationInactive);
  ASSERT_EQ(packages().size(), 1);
  EXPECT_FALSE(drawing->dirtySinceAutoSave());

  // Leaving again within two minutes of that copy writes nothing new.
  edit();
  services.now = 1350;
  announce(Qt::ApplicationActive);
  announce(Qt::ApplicationInactive);
  EXPECT_TRUE(drawing->dirtySinceAutoSave());
  // Nor does staying inactive.
  services.now = 1500;
  announce(Qt::ApplicationHidden);
  EXPECT_TRUE(drawing->dirtySinceAutoSave());
  announce(Qt::ApplicationActive);
}

TEST_F(AutosaveTest, TheSystemGoingToSleepForcesAnAutosave) {
  services.now = 1300;
  drawing->setLastEditTime(1299);  // the timer would still wait
  NotificationCenter::defaultCenter().post(g_willSleepNotification);
  ASSERT_EQ(packages().size(), 1);
  EXPECT_FALSE(drawing->dirtySinceAutoSave());

  // A closed drawing no longer listens.
  edit();
  services.now = 1500;
  drawing->prepareToClose();
  NotificationCenter::defaultCenter().post(g_willSleepNotification);
  EXPECT_TRUE(drawing->dirtySinceAutoSave());
}

TEST_F(AutosaveTest, ALaterAutosaveReplacesTheFirst) {
  services.now = 1200;
  drawing->forceAutosave();
  ASSERT_EQ(packages().size(), 1);
  WriteBytes(finalPath() + QStringLiteral("/marker"), "old");

  edit();
  services.now = 1400;
  drawing->forceAutosave();
  EXPECT_EQ(packages(), QStringList{QFileInfo(finalPath()).fileName()});
  EXPECT_FALSE(QFile::exists(finalPath() + QStringLiteral("/marker")));
  EXPECT_DOUBLE_EQ(drawing->autosaveTime(), 1400);
}

TEST_F(AutosaveTest, NothingIsWrittenWhileAnyConditionHolds) {
  struct Case {
    const char* name;
    std::function<void(AutosaveTest&)> arrange;
  };
  const Case cases[] = {
      {"clean document", [](AutosaveTest& t) { t.drawing->setDirty(false); }},
      {"only a painting tab changed",
       [](AutosaveTest& t) {
         t.drawing->setDirty(false);
         t.drawing->setPaintingDirty(true);
       }},
      {"nothing new since the last autosave", [](AutosaveTest& t) { t.drawing->setDirtySinceAutoSave(false); }},
      {"locked", [](AutosaveTest& t) { t.drawing->setLocked(true); }},
      {"sheet attached", [](AutosaveTest& t) { t.host.sheet = true; }},
      {"recovery document", [](AutosaveTest& t) { t.drawing->setAutosaveRecoveryDoc(true); }},
      {"preference off", [](AutosaveTest& t) { t.services.autosavePreference = false; }},
      {"no support folder", [](AutosaveTest& t) { t.services.supportFolderPath.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drawing = std::make_unique<DRDrawing>();
    drawing->setDocumentHost(&host);
    edit();
    host.sheet = false;
    services.autosavePreference = true;
    services.supportFolderPath = support.path();
    c.arrange(*this);
    services.now += 600;
    drawing->autosaveTimerFired(true);
    drawing->forceAutosave();
    EXPECT_TRUE(packages().isEmpty());
    EXPECT_TRUE(drawing->autosaveFile().isEmpty());
    EXPECT_FALSE(drawing->autosaveFailed());
  }
}

// A support folder that exists but whose packages cannot be written, even
// by the superuser: the path of a package inside it is longer than the
// system allows.
QString UnwritableFolder(const QString& base) {
  QString folder = base;
  const QString part(200, QLatin1Char('d'));
  while (folder.size() + 1 + part.size() < 4060) folder += QLatin1Char('/') + part;
  const qsizetype last = 4070 - folder.size() - 1;
  if (last > 0) folder += QLatin1Char('/') + QString(last, QLatin1Char('e'));
  return QDir().mkpath(folder) ? folder : QString();
}

TEST_F(AutosaveTest, AFailureIsLoggedAndStopsLaterAttempts) {
  const QString blocked = UnwritableFolder(support.filePath(QStringLiteral("deep")));
  ASSERT_FALSE(blocked.isEmpty());
  services.supportFolderPath = blocked;
  services.now = 1200;
  {
    LogCapture log;
    drawing->forceAutosave();
    EXPECT_TRUE(log.text().contains(QStringLiteral("Autosave of untitled failed: "))) << log.text().toStdString();
  }
  EXPECT_TRUE(drawing->autosaveFailed());
  EXPECT_FALSE(drawing->isAutosaving());
  EXPECT_TRUE(drawing->autosaveFile().isEmpty());

  services.supportFolderPath = support.path();
  edit();
  services.now = 2000;
  drawing->autosaveTimerFired(true);
  drawing->forceAutosave();
  EXPECT_TRUE(packages().isEmpty());
}

TEST_F(AutosaveTest, TheFailureMessageNamesTheDrawingsFile) {
  services.supportFolderPath = UnwritableFolder(support.filePath(QStringLiteral("deep")));
  ASSERT_FALSE(services.supportFolderPath.isEmpty());
  drawing->setFilePath(QStringLiteral("/home/someone/Plans.TWdraw"));
  services.now = 1200;
  LogCapture log;
  drawing->forceAutosave();
  EXPECT_TRUE(log.text().contains(QStringLiteral("Autosave of Plans.TWdraw failed: "))) << log.text().toStdString();
}

TEST_F(AutosaveTest, ASupportFolderRemovedWhileRunningIsMadeAgain) {
  services.now = 1200;
  drawing->forceAutosave();
  ASSERT_EQ(packages().size(), 1);

  ASSERT_TRUE(RemoveItemTree(support.path()));
  edit();
  services.now = 1400;
  LogCapture log;
  drawing->autosaveTimerFired(true);
  EXPECT_FALSE(drawing->autosaveFailed()) << log.text().toStdString();
  EXPECT_EQ(packages(), QStringList{QFileInfo(finalPath()).fileName()});
  EXPECT_FALSE(drawing->dirtySinceAutoSave());
  EXPECT_FALSE(log.text().contains(QStringLiteral("disk is full"))) << log.text().toStdString();
}

TEST_F(AutosaveTest, ASupportFolderThatCannotBeMadeIsTriedAgainLater) {
  // A file stands where the folder should be made again.
  ASSERT_TRUE(RemoveItemTree(support.path()));
  WriteBytes(support.path(), "x");
  services.now = 1200;
  drawing->autosaveTimerFired(true);
  EXPECT_FALSE(drawing->autosaveFailed());
  EXPECT_TRUE(drawing->dirtySinceAutoSave());

  // Once the folder can be there again, the next run writes the copy.
  ASSERT_TRUE(QFile::remove(support.path()));
  services.now = 1201;
  drawing->autosaveTimerFired(true);
  EXPECT_FALSE(drawing->autosaveFailed());
  EXPECT_EQ(packages(), QStringList{QFileInfo(finalPath()).fileName()});
}

TEST_F(AutosaveTest, ThePackageRecordsTheDrawingsPath) {
  services.now = 1200;
  drawing->forceAutosave();
  ASSERT_FALSE(drawing->autosaveFailed());
  EXPECT_EQ(ReadBytes(finalPath() + QStringLiteral("/path.txt")), QByteArray("untitled"));

  const QString path = support.filePath(QStringLiteral("Ünïcode plan.TWdraw"));
  drawing->setFilePath(path);
  edit();
  services.now = 1400;
  drawing->forceAutosave();
  EXPECT_EQ(QString::fromUtf8(ReadBytes(finalPath() + QStringLiteral("/path.txt"))), path);
}

TEST_F(AutosaveTest, ClosingDeletesThePackage) {
  services.now = 1200;
  drawing->forceAutosave();
  ASSERT_EQ(packages().size(), 1);
  drawing->releaseAutoSave();
  EXPECT_TRUE(packages().isEmpty());
  EXPECT_TRUE(drawing->autosaveFile().isEmpty());
  EXPECT_FALSE(drawing->hasAutosaveTimer());

  // Closing the document (and so freeing it) does the same.
  auto other = std::make_unique<DRDrawing>();
  other->setDirty(true);
  other->setDirtySinceAutoSave(true);
  services.now += 200;
  other->forceAutosave();
  ASSERT_EQ(packages().size(), 1);
  other.reset();
  EXPECT_TRUE(packages().isEmpty());
}

TEST_F(AutosaveTest, AFailedMoveKeepsTheTemporaryPackageAndStillDeletesItOnClose) {
  services.now = 1200;
  drawing->forceAutosave();
  ASSERT_EQ(packages().size(), 1);

  edit();
  services.now = 1400;
  const AtomicSwapFaultHook previous = SetAtomicSwapFaultHook([](AtomicSwapStep) { return EIO; });
  drawing->forceAutosave();
  SetAtomicSwapFaultHook(previous);

  // Only the new copy is left, under its temporary name.
  ASSERT_EQ(packages().size(), 1);
  EXPECT_NE(drawing->autosaveFile(), finalPath());
  EXPECT_TRUE(QFileInfo(drawing->autosaveFile()).isDir());
  EXPECT_FALSE(drawing->dirtySinceAutoSave());
  EXPECT_FALSE(drawing->autosaveFailed());

  drawing->releaseAutoSave();
  EXPECT_TRUE(packages().isEmpty());
}


// Where the exchange fails and the new copy cannot take a fresh name
// either, the stale copy stays on offer: a crash before the next autosave
// leaves something to recover.
TEST_F(AutosaveTest, ANewCopyThatCannotTakeAnOfferedNameLeavesTheOldOneOnOffer) {
  services.now = 1200;
  drawing->forceAutosave();
  ASSERT_EQ(packages(), QStringList{QFileInfo(finalPath()).fileName()});
  const QStringList whole = QDir(finalPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

  edit();
  services.now = 1400;
  // The new copy, made immutable as the exchange fails, can be neither
  // renamed nor removed.
  auto pinned = std::make_shared<QString>();
  const QString folder = support.path();
  const AtomicSwapFaultHook previous = SetAtomicSwapFaultHook([pinned, folder](AtomicSwapStep step) {
    if (step != AtomicSwapStep::Exchange) return 0;
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      if (name.contains(QStringLiteral("(saving ")) && SetImmutable(folder + QLatin1Char('/') + name, true))
        *pinned = folder + QLatin1Char('/') + name;
    }
    return EIO;
  });
  drawing->forceAutosave();
  SetAtomicSwapFaultHook(previous);
  if (pinned->isEmpty()) GTEST_SKIP() << "this file system keeps no immutable flag";
  SetImmutable(*pinned, false);

  EXPECT_TRUE(QFileInfo(finalPath()).isDir());
  EXPECT_EQ(QDir(finalPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), whole);
  EXPECT_EQ(drawing->autosaveFile(), finalPath());
  EXPECT_TRUE(drawing->dirtySinceAutoSave());
  for (const QString& name : packages()) {
    EXPECT_TRUE(name == QFileInfo(finalPath()).fileName() || IsSaveTemporaryName(name)) << name.toStdString();
  }
}

// ---- Killed while a copy goes ----

namespace {

const char* kKillFolderVariable = "TWDRAW_AUTOSAVE_KILL_FOLDER";
const char* kKillPointVariable = "TWDRAW_AUTOSAVE_KILL_POINT";
const char* kKillWhenVariable = "TWDRAW_AUTOSAVE_KILL_WHEN";

// The files and folders a package holds, by their paths inside it.
QStringList ItemsIn(const QString& package) {
  QStringList items;
  QDirIterator it(package, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) items << it.next().mid(package.size());
  items.sort();
  return items;
}

// The copies recovery would offer at the next start: the autosave names
// that are not a save's.
QStringList OfferedCopies(const QString& folder) {
  QStringList offered;
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.TWdraw_autosave")},
                                                    QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    if (!IsSaveTemporaryName(name)) offered << folder + QLatin1Char('/') + name;
  }
  return offered;
}

// What the next start does before it offers copies: with the times of
// what this run left moved back, older than that start, a copy a swap left
// moved aside goes back to its name.
void StartAgain(const QString& folder) {
  MoveItemTimesBeforeThisRun(folder);
  for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    const QString copy = SwapAsideTargetPath(folder + QLatin1Char('/') + name);
    if (!copy.isEmpty()) TidyItemsMovedAside(copy);
  }
}

}  // namespace

// Autosaves the drawing into the folder named in the environment, then
// either closes it ("close") or autosaves it again with a second rectangle
// while the exchange fails ("failed"), or, on a file system that cannot
// exchange, while the new copy cannot go in after the old one was moved
// aside nor the old one back ("stranded"), dying as the removal that
// follows takes away the entry numbered in the environment; exits 0 when
// it lives.
TEST_F(AutosaveTest, ChildDiesWhileACopyGoes) {
  const QString folder = qEnvironmentVariable(kKillFolderVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "run by AutosaveTest.KilledWhileACopyGoesNoHalfCopyIsOffered";
  services.supportFolderPath = folder;
  services.now = 1200;
  drawing->forceAutosave();
  if (drawing->autosaveFile().isEmpty()) std::_Exit(4);
  const QByteArray when = qgetenv(kKillWhenVariable);
  const bool failed = when != "close";
  const bool stranded = when == "stranded";
  const int dieAt = qEnvironmentVariableIntValue(kKillPointVariable);
  auto removed = std::make_shared<std::atomic<int>>(0);
  SetAtomicSwapFaultHook([=](AtomicSwapStep step) {
    if (step == AtomicSwapStep::RemoveEntry && ++*removed == dieAt) std::_Exit(9);
    if (stranded)
      return step == AtomicSwapStep::Exchange
                 ? EINVAL
                 : (step == AtomicSwapStep::MoveInAfterAside || step == AtomicSwapStep::Restore ? EIO : 0);
    return failed && step == AtomicSwapStep::Exchange ? EIO : 0;
  });
  if (failed) {
    auto rect = std::make_unique<DRElementRectangle>();
    rect->setFrame(PtRect(60, 10, 40, 30));
    rect->setUnderConstruction(false);
    drawing->mutableElements().push_back(std::move(rect));
    edit();
    services.now = 1400;
    drawing->forceAutosave();
  } else {
    drawing->releaseAutoSave();
  }
  WaitForBackgroundRemovals();
  std::_Exit(0);
}

// Killed at any moment of the removal of a copy, at close or after an
// autosave whose exchange failed, the next start (which first puts back a
// copy a swap left moved aside) is offered only whole copies: none after a
// close, and the newest one after the failure.
TEST_F(AutosaveTest, KilledWhileACopyGoesNoHalfCopyIsOffered) {
  services.now = 1200;
  drawing->forceAutosave();
  const QStringList whole = ItemsIn(finalPath());
  ASSERT_FALSE(whole.isEmpty());
  for (const char* when : {"close", "failed", "stranded"}) {
    for (int point = 1;; ++point) {
      SCOPED_TRACE(std::string(when) + ", point " + std::to_string(point));
      ASSERT_LT(point, 40) << "the removal never ended";
      QTemporaryDir folder;
      const int code = RunChildTest("AutosaveTest.ChildDiesWhileACopyGoes",
                                    {QByteArray(kKillFolderVariable) + "=" + QFile::encodeName(folder.path()),
                                     QByteArray(kKillPointVariable) + "=" + QByteArray::number(point),
                                     QByteArray(kKillWhenVariable) + "=" + when});
      ASSERT_TRUE(code == 0 || code == 9) << code;
      StartAgain(folder.path());
      const QStringList offered = OfferedCopies(folder.path());
      int newest = 0;
      for (const QString& copy : offered) {
        EXPECT_EQ(ItemsIn(copy), whole) << copy.toStdString();
        DRDrawing recovered;
        ASSERT_TRUE(recovered.loadNativeFile(copy)) << copy.toStdString();
        newest = std::max(newest, int(recovered.elements().size()));
      }
      if (QByteArray(when) == "close") {
        EXPECT_TRUE(offered.isEmpty()) << offered.join(' ').toStdString();
      } else {
        EXPECT_EQ(newest, 2);
        if (code == 0) {
          EXPECT_EQ(offered.size(), 1);
        }
      }
      if (code == 0) break;
    }
  }
}

TEST_F(AutosaveTest, ThePreferenceStartsAndStopsTheTimer) {
  EXPECT_TRUE(drawing->hasAutosaveTimer());
  auto* timer = drawing->findChild<QTimer*>();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 1000);
  EXPECT_TRUE(timer->isActive());
  EXPECT_FALSE(timer->isSingleShot());

  services.autosavePreference = false;
  NotificationCenter::defaultCenter().post(g_autosaveNotification, nullptr);
  EXPECT_FALSE(drawing->hasAutosaveTimer());
  EXPECT_EQ(drawing->findChild<QTimer*>(), nullptr);

  auto off = std::make_unique<DRDrawing>();
  EXPECT_FALSE(off->hasAutosaveTimer());

  services.autosavePreference = true;
  NotificationCenter::defaultCenter().post(g_autosaveNotification, nullptr);
  EXPECT_TRUE(drawing->hasAutosaveTimer());
  EXPECT_TRUE(off->hasAutosaveTimer());
}

TEST_F(AutosaveTest, ATimerTickIsATimerRun) {
  auto* timer = drawing->findChild<QTimer*>();
  ASSERT_NE(timer, nullptr);
  services.now = 1500;
  drawing->setLastEditTime(1498);
  ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
  EXPECT_TRUE(packages().isEmpty());

  services.now = 1503;
  ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
  EXPECT_EQ(packages().size(), 1);
}

}  // namespace
