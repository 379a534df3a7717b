#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "model/DRDrawing.h"
#include "model/DRElementRectangle.h"
#include "model/ElementTestSupport.h"
#include "model/FakeModelServices.h"
#include "platform/DesktopBus.h"
#include "platform/NotificationCenter.h"
#include "testkit/FakeDesktopBus.h"
#include "testkit/TestFiles.h"
#include "ui/shell/DRSleepGuard.h"

namespace {

// Records, at each "twdraw.willSleep", what the test wants to know then.
struct SleepObserver {
  explicit SleepObserver(std::function<void()> probe) {
    NotificationCenter::defaultCenter().addObserver(this, g_willSleepNotification, nullptr,
                                                    [this, probe](const CSNotification&) {
                                                      ++count;
                                                      if (probe) probe();
                                                    });
  }
  ~SleepObserver() { NotificationCenter::defaultCenter().removeObserver(this); }
  int count = 0;
};

}  // namespace

TEST(SleepGuard, HoldsSleepUntilTheDrawingsHaveWrittenTheirCopies) {
  FakeModelServices services;
  SettingsScope settings;
  QTemporaryDir support;
  services.supportFolderPath = support.path();
  DRDrawing drawing;
  services.now = drawing.autosaveTime() + 300;
  auto rect = std::make_unique<DRElementRectangle>();
  rect->setFrame(PtRect(10, 10, 40, 30));
  rect->setUnderConstruction(false);
  drawing.mutableElements().push_back(std::move(rect));
  drawing.setDirty(true);
  drawing.setDirtySinceAutoSave(true);
  drawing.setLastEditTime(services.now - 1);  // edited a moment ago: the timer would still wait

  FakeDesktopBus bus;
  DRSleepGuard guard;
  ASSERT_TRUE(guard.start());
  ASSERT_EQ(bus.locks.size(), 1u);
  EXPECT_EQ(bus.locks[0].who, QCoreApplication::applicationName());
  EXPECT_FALSE(bus.locks[0].why.isEmpty());
  EXPECT_TRUE(guard.holdsLock());

  // The drawing observed first; this observer sees what sleep leaves behind
  // while the lock is still held.
  bool heldWhileSaving = false;
  QStringList packages;
  SleepObserver observer([&] {
    heldWhileSaving = !bus.released(0);
    packages = QDir(support.path()).entryList({QStringLiteral("*.TWdraw_autosave")}, QDir::Dirs);
  });
  bus.announceSleep(true);
  EXPECT_EQ(observer.count, 1);
  EXPECT_TRUE(heldWhileSaving);
  EXPECT_EQ(packages.size(), 1);
  EXPECT_FALSE(drawing.dirtySinceAutoSave());
  EXPECT_TRUE(bus.released(0));
  EXPECT_FALSE(guard.holdsLock());

  // Waking takes a new lock for the next sleep; waking says nothing to the
  // drawings.
  bus.announceSleep(false);
  EXPECT_EQ(observer.count, 1);
  ASSERT_EQ(bus.locks.size(), 2u);
  EXPECT_FALSE(bus.released(1));
  bus.announceSleep(false);  // a second wake takes no second lock
  EXPECT_EQ(bus.locks.size(), 2u);

  drawing.prepareToClose();
}

TEST(SleepGuard, ReleasesItsLockWhenItGoes) {
  FakeDesktopBus bus;
  {
    DRSleepGuard guard;
    ASSERT_TRUE(guard.start());
    EXPECT_EQ(bus.heldCount(), 1);
  }
  EXPECT_EQ(bus.heldCount(), 0);
  bus.announceSleep(true);  // nobody listens any more
}

TEST(SleepGuard, WithoutLogindNothingHappens) {
  FakeDesktopBus bus;
  bus.hasLogind = false;
  SleepObserver observer(nullptr);
  DRSleepGuard guard;
  EXPECT_FALSE(guard.start());
  EXPECT_FALSE(guard.holdsLock());
  bus.announceSleep(true);
  EXPECT_EQ(observer.count, 0);
  EXPECT_TRUE(bus.locks.empty());
}
