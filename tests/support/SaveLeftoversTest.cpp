// What a save that did not finish leaves: the names that tie it to its
// target, which leftovers a tidy-up removes or keeps to offer, and the locks
// that keep it away from a save still going on, in this program or another.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/AtomicSwap.h"
#include "platform/FileModes.h"
#include "platform/PathParts.h"
#include "support/SaveLeftovers.h"
#include "testkit/ChildTest.h"
#include "testkit/TestFiles.h"

namespace {

const char* kHoldingChildVariable = "TWDRAW_SAVE_FOLDER_HOLDER";

// What the folder holds once the removals a tidy-up handed on have ended.
QStringList Entries(const QString& folder) {
  WaitForBackgroundRemovals();
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Sets an item's modification time (a link's own) to `hoursAgo` before
// this program started, however long it has been running: what a program
// before it left.
void Age(const QString& path, double hoursAgo) {
  const int64_t start = ThisProgramsStart();
  timespec when{time_t(start / 1'000'000'000), long(start % 1'000'000'000)};
  when.tv_sec -= time_t(hoursAgo * 3600);
  const timespec times[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
      << path.toStdString();
}

// A package holding "drawing.xml" with the text.
void MakePackage(const QString& path, const QByteArray& text) {
  ASSERT_TRUE(QDir().mkpath(path + "/Images"));
  WriteBytes(path + "/drawing.xml", text);
}

constexpr int64_t kTwoSeconds = 2'000'000'000;

int64_t NowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Sets an item's modification time (a link's own) to the moment given.
void SetModified(const QString& path, int64_t nanoseconds) {
  const timespec when{time_t(nanoseconds / 1'000'000'000), long(nanoseconds % 1'000'000'000)};
  const timespec times[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
      << path.toStdString();
}

// The old item a swap of this program moved aside from `target` as a file
// system that cannot exchange makes it (the package `text`), the target
// left missing; empty when the swap failed.
QString MovedAsideByThisProgram(const QString& target, const QByteArray& text) {
  MakePackage(target, text);
  const QString incoming = ParentFolderOfPath(target) + "/incoming";
  MakePackage(incoming, "incoming");
  const AtomicSwapFaultHook previous =
      SetAtomicSwapFaultHook([](AtomicSwapStep step) { return step == AtomicSwapStep::Exchange ? EINVAL : 0; });
  AtomicSwapResult result;
  const bool swapped = AtomicExchangeItem(incoming, target, &result);
  SetAtomicSwapFaultHook(previous);
  if (!swapped || !IsSwapAsidePathOf(result.oldItemPath, target) || !RemoveItemTree(target)) return QString();
  return result.oldItemPath;
}

}  // namespace

TEST(SaveLeftovers, TheNamesNameTheTargetAndReadWell) {
  struct Row {
    const char* target;
    const char* pattern;
  } rows[] = {
      {"/docs/Plan.TWdraw", "^/docs/Plan \\(saving [0-9A-F]{8}\\)\\.TWdraw$"},
      {"/docs/Plan.v2.svg", "^/docs/Plan\\.v2 \\(saving [0-9A-F]{8}\\)\\.svg$"},
      {"/docs/Plan", "^/docs/Plan \\(saving [0-9A-F]{8}\\)$"},
      // A hidden name has no extension; the temporary is not hidden.
      {"/docs/.plan", "^/docs/\\.plan \\(saving [0-9A-F]{8}\\)$"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    const QString temporary = SaveTemporaryPath(QString::fromUtf8(row.target));
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8(row.pattern)).match(temporary).hasMatch())
        << temporary.toStdString();
    EXPECT_TRUE(IsSaveTemporaryName(QFileInfo(temporary).fileName()));
    const QString completed = CompletedSaveTemporaryPath(temporary);
    EXPECT_EQ(completed, QString(temporary).replace(" (saving ", " (saved "));
    EXPECT_TRUE(IsSaveTemporaryName(QFileInfo(completed).fileName()));
    EXPECT_EQ(CompletedSaveTemporaryPath(completed), completed);
    EXPECT_EQ(SaveTargetPath(temporary), QString::fromUtf8(row.target));
    EXPECT_EQ(SaveTargetPath(completed), QString::fromUtf8(row.target));
  }
  EXPECT_EQ(SaveTargetPath("/docs/Plan.TWdraw"), QString());
  EXPECT_NE(SaveTemporaryPath("/docs/Plan.TWdraw"), SaveTemporaryPath("/docs/Plan.TWdraw"));
  EXPECT_FALSE(IsSaveTemporaryName("Plan.TWdraw"));
  EXPECT_FALSE(IsSaveTemporaryName("Plan (saving 1a2b3c4d).TWdraw"));
  EXPECT_EQ(CompletedSaveTemporaryPath("/docs/Plan.TWdraw"), "/docs/Plan.TWdraw");

  // A name near the limit is shortened so that the temporary still fits,
  // and a tidy-up of that target still finds it.
  QTemporaryDir dir;
  const QString target = dir.filePath(QString(120, QChar(0x00E9)) + ".TWdraw");  // 247 bytes
  const QString temporary = SaveTemporaryPath(target);
  EXPECT_LE(QFileInfo(temporary).fileName().toUtf8().size(), 255);
  MakePackage(temporary, "x");
  Age(temporary, 1);
  TidySaveLeftovers(target, false);
  EXPECT_TRUE(Entries(dir.path()).isEmpty()) << Entries(dir.path()).join(' ').toStdString();
}

TEST(SaveLeftovers, ATidyUpRemovesThisTargetsOldLeftoversAndKeepsTheNewestWholeOne) {
  struct Item {
    const char* name;
    double hoursAgo;  // negative: not aged, written by this program
    bool removed;
  };
  const Item items[] = {
      {"Plan.TWdraw", 3, false},
      {"Plan (saving 00000001).TWdraw", 1, true},          // killed while written
      {"Plan (saved 00000002).TWdraw", 2, true},           // whole, but older than another whole one
      {"Plan (saved 00000003).TWdraw", 1.5, false},        // the newest whole one: offered
      {"Plan (saved 00000004).TWdraw", 4, true},           // older than the drawing: an old version
      {".Plan (saving 00000005).TWdraw.ab12cd", 1, true},  // the writer's own hidden file
      {"Plan (saving 00000006).TWdraw", -1, true},         // newer than this program, but no save of it under way
      // Other targets' and the user's own items are never touched.
      {"Plan2 (saving 00000007).TWdraw", 1, false},
      {"Plan (saving 00000008).svg", 1, false},
      {"Plan (saving 0000000G).TWdraw", 1, false},
      {"Plan-1.TWdraw", 1, false},
      {"Plan~.TWdraw", 1, false},
  };
  for (const bool keepNewest : {true, false}) {
    SCOPED_TRACE(keepNewest ? "on open" : "before a save");
    QTemporaryDir dir;
    for (const Item& item : items) {
      const QString path = dir.filePath(QString::fromUtf8(item.name));
      if (QString::fromUtf8(item.name).endsWith(".TWdraw")) {
        MakePackage(path, item.name);
      } else {
        WriteBytes(path, item.name);
      }
      if (item.hoursAgo >= 0) Age(path, item.hoursAgo);
    }
    // A read-only folder inside does not keep a leftover half removed.
    ASSERT_EQ(chmod(QFile::encodeName(dir.filePath("Plan (saved 00000002).TWdraw/Images")).constData(), 0555), 0);
    // What a save of this program under way writes stays, whatever its
    // time: still being written, and whole.
    SaveItemsRecord record(SaveTarget(dir.filePath("Plan.TWdraw")));
    const QString writing = record.partialPath();
    const QString finished = CompletedSaveTemporaryPath(record.partialPath());
    for (const QString& path : {writing, finished}) {
      MakePackage(path, "under way");
      Age(path, 5);
    }

    bool ran = false;
    const QString kept = TidySaveLeftovers(dir.filePath("Plan.TWdraw"), keepNewest, {}, &ran);
    EXPECT_TRUE(ran);

    QStringList expected{LastComponentOfPath(writing), LastComponentOfPath(finished)};
    for (const Item& item : items) {
      const bool offered = QString::fromUtf8(item.name) == "Plan (saved 00000003).TWdraw";
      if (!item.removed && (!offered || keepNewest)) expected << QString::fromUtf8(item.name);
    }
    expected.sort();
    EXPECT_EQ(Entries(dir.path()), expected);
    EXPECT_EQ(kept, keepNewest ? dir.filePath("Plan (saved 00000003).TWdraw") : QString());
    EXPECT_EQ(ReadBytes(dir.filePath("Plan.TWdraw/drawing.xml")), "Plan.TWdraw");
    if (keepNewest) {
      EXPECT_TRUE(RemoveSaveLeftover(kept));
      EXPECT_FALSE(QFileInfo::exists(kept));
    }
  }
}

// FAT keeps modification times in steps of two seconds: a finished save
// whose time ties its target's may be the newer, and is offered, not
// removed.
TEST(SaveLeftovers, TimesAreComparedInStepsOfTwoSeconds) {
  QTemporaryDir dir;
  const QString target = dir.filePath("Plan.TWdraw");
  // An even second an hour before this program started.
  const int64_t anHourAgo = (ThisProgramsStart() - 3600 * int64_t(1'000'000'000)) / kTwoSeconds * kTwoSeconds;
  MakePackage(target, "target");
  SetModified(target, anHourAgo);
  const QString tie = dir.filePath("Plan (saved 00000001).TWdraw");
  MakePackage(tie, "in the same step");
  SetModified(tie, anHourAgo);
  const QString older = dir.filePath("Plan (saved 00000002).TWdraw");
  MakePackage(older, "a step before");
  SetModified(older, anHourAgo - kTwoSeconds);
  EXPECT_EQ(TidySaveLeftovers(target, true), tie);
  EXPECT_EQ(Entries(dir.path()), QStringList({"Plan (saved 00000001).TWdraw", "Plan.TWdraw"}));
}

// Who made an item is told by its name, never by its time. On a volume that
// keeps whole seconds, what a save killed just before this program started
// carries the even second of its start, or a later one: it is no save's of
// this program's, so a finished one newer than the target is offered and a
// partial one goes; what a save of this program under way writes stays,
// however old its time.
TEST(SaveLeftovers, ThisProgramsOwnItemsAreToldByTheirNamesNotTheirTimes) {
  const int64_t start = ThisProgramsStart();
  ASSERT_LE(start, NowNanoseconds());
  const int64_t startStep = start / kTwoSeconds * kTwoSeconds;
  for (const bool keepNewest : {true, false}) {
    SCOPED_TRACE(keepNewest ? "on open" : "before a save");
    QTemporaryDir dir;
    const QString target = dir.filePath("Plan.TWdraw");
    MakePackage(target, "old");
    SetModified(target, startStep - kTwoSeconds);
    struct Item {
      const char* name;
      int64_t modified;
    } items[] = {
        {"Plan (saving 00000003).TWdraw", startStep},
        {"Plan (saving 00000004).TWdraw", start + 1000},
        {"Plan (saved 00000005).TWdraw", startStep},  // killed before it took the target's place
    };
    for (const Item& item : items) {
      MakePackage(dir.filePath(item.name), item.name);
      SetModified(dir.filePath(item.name), item.modified);
    }
    SaveItemsRecord record(SaveTarget{target});
    const QString ours = CompletedSaveTemporaryPath(record.partialPath());
    MakePackage(ours, "ours");
    SetModified(ours, startStep - 3600 * kTwoSeconds);

    const QString finished = dir.filePath("Plan (saved 00000005).TWdraw");
    EXPECT_EQ(TidySaveLeftovers(target, keepNewest), keepNewest ? finished : QString());
    QStringList expected{LastComponentOfPath(ours), "Plan.TWdraw"};
    if (keepNewest) expected << "Plan (saved 00000005).TWdraw";
    expected.sort();
    EXPECT_EQ(Entries(dir.path()), expected);
    EXPECT_TRUE(IsSaveItemOfThisProgram(ours));
    EXPECT_TRUE(IsSaveItemOfThisProgram(SaveTarget(target).pathOf(".Plan" + LastComponentOfPath(ours).mid(4) + ".x1")));
    EXPECT_FALSE(IsSaveItemOfThisProgram(finished));
  }
}

// A save's record of its own items ends with it: its names, and what its
// swaps moved aside from the target and the backup, are then leftovers
// like any other, which a tidy-up of this same run takes.
TEST(SaveLeftovers, WhatASaveLeftIsNoLongerItsOwnOnceItEnds) {
  QTemporaryDir dir;
  const QString target = dir.filePath("Plan.TWdraw");
  const QString backup = BackupPathOf(target);
  QString item;
  QString aside;
  QString backupAside;
  {
    SaveItemsRecord record(SaveTarget(target), {target, backup});
    item = CompletedSaveTemporaryPath(record.partialPath());
    MakePackage(item, "left");
    aside = MovedAsideByThisProgram(target, "replaced");
    backupAside = MovedAsideByThisProgram(backup, "older");
    ASSERT_FALSE(aside.isEmpty());
    ASSERT_FALSE(backupAside.isEmpty());
    EXPECT_TRUE(IsSaveItemOfThisProgram(item));
    EXPECT_TRUE(IsSwapAsideOfThisProgram(aside));
    EXPECT_TRUE(IsSwapAsideOfThisProgram(backupAside));
    EXPECT_FALSE(ReplacedVersionsOfOtherRunsStand(SaveTarget(target), target));
  }
  EXPECT_FALSE(IsSaveItemOfThisProgram(item));
  EXPECT_FALSE(IsSwapAsideOfThisProgram(aside));
  EXPECT_FALSE(IsSwapAsideOfThisProgram(backupAside));
  EXPECT_TRUE(ReplacedVersionsOfOtherRunsStand(SaveTarget(target), target));
}

TEST(SaveLeftovers, RemovingAKeptLeftoverTakesNothingElse) {
  QTemporaryDir dir;
  const QString elsewhere = dir.filePath("elsewhere");
  MakePackage(elsewhere, "keep");
  const QString link = dir.filePath("Plan (saved 00000001).TWdraw");
  ASSERT_TRUE(QFile::link(elsewhere, link));
  WriteBytes(dir.filePath("Plan.TWdraw"), "mine");
  EXPECT_FALSE(RemoveSaveLeftover(dir.filePath("Plan.TWdraw")));
  EXPECT_TRUE(RemoveSaveLeftover(link + "/"));
  EXPECT_EQ(Entries(dir.path()), QStringList({"Plan.TWdraw", "elsewhere"}));
  EXPECT_EQ(ReadBytes(elsewhere + "/drawing.xml"), "keep");
}

// A removal of an old item and a tidy-up of its target never work on it
// together: the tidy-up, asked for while the removal is about to start,
// goes after it, and finds nothing more to do.
TEST(SaveLeftovers, ATidyUpLeavesAnItemARemovalHoldsToTheRemoval) {
  QTemporaryDir dir;
  const QString target = dir.filePath("Plan.TWdraw");
  MakePackage(target, "now");
  const QString old = dir.filePath("Plan (saving 00000001).TWdraw");
  MakePackage(old, "replaced");
  Age(old, 1);
  auto started = std::make_shared<std::atomic<bool>>(false);
  auto awaited = std::make_shared<std::atomic<bool>>(false);
  auto wholeWhenRemoved = std::make_shared<std::atomic<bool>>(false);
  const AtomicSwapFaultHook previous = SetAtomicSwapFaultHook([=](AtomicSwapStep step) {
    if (step == AtomicSwapStep::AwaitRemoval) *awaited = true;
    if (step != AtomicSwapStep::Remove) return 0;
    *started = true;
    // Long enough for a tidy-up that did not wait to have done its work.
    for (int i = 0; !*awaited && i < 300; ++i) QThread::msleep(10);
    *wholeWhenRemoved = ReadBytes(old + "/drawing.xml") == "replaced";
    return 0;
  });
  bool removed = false;
  RemoveItemTreeInBackground(old, false, [&removed](bool ok, int) { removed = ok; });
  while (!*started) QThread::msleep(1);
  EXPECT_EQ(TidySaveLeftovers(target, false), QString());
  WaitForBackgroundRemovals();
  SetAtomicSwapFaultHook(previous);
  EXPECT_TRUE(*wholeWhenRemoved);
  EXPECT_TRUE(removed);
  EXPECT_EQ(Entries(dir.path()), QStringList{"Plan.TWdraw"});
}

// An open after a kill of a save of a package with thousands of pictures
// does not wait for their removal: the tidy-up renames the leftovers with
// the folder held and returns, and they go on the removal thread (held here
// until the tidy-up has returned), which holds the folder meanwhile.
TEST(SaveLeftovers, ATidyUpLeavesTheRemovalOfLeftoversToTheRemovalThread) {
  QTemporaryDir dir;
  const QString target = dir.filePath("Plan.TWdraw");
  MakePackage(target, "old");
  Age(target, 2);
  const QString partial = dir.filePath("Plan (saving 00000001).TWdraw");
  const QString older = dir.filePath("Plan (saved 00000002).TWdraw");
  for (const QString& path : {partial, older}) {
    MakePackage(path, "left");
    for (int picture = 0; picture < 2000; ++picture)
      WriteBytes(path + "/Images/" + QString::number(picture) + ".png", "picture");
    Age(path, 3);
  }
  auto returned = std::make_shared<std::atomic<bool>>(false);
  auto removedAfterReturning = std::make_shared<std::atomic<int>>(0);
  auto heldMeanwhile = std::make_shared<std::atomic<bool>>(true);
  const QString folder = dir.path();
  const AtomicSwapFaultHook previous = SetAtomicSwapFaultHook([=](AtomicSwapStep step) {
    if (step != AtomicSwapStep::Remove) return 0;
    for (int i = 0; !*returned && i < 1000; ++i) QThread::msleep(5);
    if (*returned) ++*removedAfterReturning;
    // The removal holds the folder: no other tidy-up may run beside it.
    if (SaveFolderLock(folder, SaveFolderLock::Kind::kExclusive).isHeld()) *heldMeanwhile = false;
    return 0;
  });
  bool ran = false;
  EXPECT_EQ(TidySaveLeftovers(target, true, {}, &ran), QString());
  *returned = true;
  EXPECT_TRUE(ran);
  // Nothing that reads as whole stays meanwhile.
  for (const QString& name : QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    EXPECT_TRUE(name == "Plan.TWdraw" || name.contains(" (saving ")) << name.toStdString();
  const QStringList left = Entries(dir.path());
  SetAtomicSwapFaultHook(previous);
  EXPECT_EQ(*removedAfterReturning, 2);
  EXPECT_TRUE(*heldMeanwhile);
  EXPECT_EQ(left, QStringList{"Plan.TWdraw"});
}

// A tidy-up never waits on the window's thread for removals without end
// (they run one after another, and one in another folder may be slow): past
// the bound it leaves everything to a later save, which finds it then.
TEST(SaveLeftovers, ATidyUpThatRemovalsHoldUpIsLeftToALaterSave) {
  QTemporaryDir dir;
  QTemporaryDir elsewhere;
  const QString target = dir.filePath("Plan.TWdraw");
  MakePackage(target, "now");
  const QString leftover = dir.filePath("Plan (saved 00000001).TWdraw");
  const QString replaced = dir.filePath("Plan (saving 00000002).TWdraw");
  for (const QString& path : {leftover, replaced}) {
    MakePackage(path, "old");
    Age(path, 1);
  }
  MakePackage(elsewhere.filePath("Other (saving 00000003).TWdraw"), "old");
  auto started = std::make_shared<std::atomic<bool>>(false);
  auto released = std::make_shared<std::atomic<bool>>(false);
  const AtomicSwapFaultHook previous = SetAtomicSwapFaultHook([=](AtomicSwapStep step) {
    // The wait's bound passes at once.
    if (step == AtomicSwapStep::AwaitRemoval) return EAGAIN;
    if (step != AtomicSwapStep::Remove) return 0;
    *started = true;
    for (int i = 0; !*released && i < 300; ++i) QThread::msleep(10);
    return 0;
  });
  // A slow removal in another folder, and this folder's own behind it.
  RemoveItemTreeInBackground(elsewhere.filePath("Other (saving 00000003).TWdraw"));
  RemoveItemTreeInBackground(replaced);
  while (!*started) QThread::msleep(1);
  EXPECT_EQ(TidySaveLeftovers(target, true), QString());
  EXPECT_FALSE(RemoveSaveLeftover(leftover));
  EXPECT_TRUE(QFileInfo::exists(leftover));
  const bool heldUntilNow = !*released;
  *released = true;
  WaitForBackgroundRemovals();
  SetAtomicSwapFaultHook(previous);
  EXPECT_TRUE(heldUntilNow) << "the tidy-up waited for the removals to end";
  EXPECT_EQ(Entries(dir.path()), QStringList({"Plan (saved 00000001).TWdraw", "Plan.TWdraw"}));
  // The next save's tidy-up, with nothing left running, does the work.
  EXPECT_EQ(TidySaveLeftovers(target, false), QString());
  EXPECT_EQ(Entries(dir.path()), QStringList{"Plan.TWdraw"});
}

// What a swap on a file system that cannot exchange left moved aside: with
// the target missing, the newest such item goes back to it; the others go,
// and so does every one where the target stands. Items of other targets and
// items this program moved aside are never touched.
TEST(SaveLeftovers, AnItemASwapMovedAsideGoesBackWhereTheTargetIsMissing) {
  struct Item {
    const char* name;
    double hoursAgo;
  };
  const Item asides[] = {
      {".Plan.TWdraw.old-1a2b3c", 2},   // the newest: the drawing
      {".Plan.TWdraw.old-zz9", 5},      // an older one
      {".Plan2.TWdraw.old-1a2b3c", 1},  // another target's
      {".Plan.TWdraw.new-1a2b3c", 1},   // not an old item
  };
  for (const bool targetStands : {false, true}) {
    for (const bool onOpen : {false, true}) {
      SCOPED_TRACE(std::string(targetStands ? "the target stands, " : "the target is missing, ") +
                   (onOpen ? "on open" : "in the tidy-up"));
      QTemporaryDir dir;
      const QString target = dir.filePath("Plan.TWdraw");
      // Newer than every other, as a swap still under way leaves it.
      const QString ours = MovedAsideByThisProgram(target, "ours");
      ASSERT_FALSE(ours.isEmpty());
      Age(ours, 0.5);
      if (targetStands) {
        MakePackage(target, "standing");
        Age(target, 1);
      }
      for (const Item& item : asides) {
        const QString path = dir.filePath(QString::fromUtf8(item.name));
        MakePackage(path, item.name);
        if (item.hoursAgo >= 0) Age(path, item.hoursAgo);
      }
      if (onOpen) {
        EXPECT_EQ(TidyItemsMovedAside(target), !targetStands);
      } else {
        EXPECT_EQ(TidySaveLeftovers(target, true), QString());
      }
      EXPECT_EQ(ReadBytes(target + "/drawing.xml"), targetStands ? "standing" : ".Plan.TWdraw.old-1a2b3c");
      QStringList expected{".Plan.TWdraw.new-1a2b3c", LastComponentOfPath(ours), ".Plan2.TWdraw.old-1a2b3c",
                           "Plan.TWdraw"};
      expected.sort();
      EXPECT_EQ(Entries(dir.path()), expected);
    }
  }
}

// What a save killed between the rename that put its new version at the
// target and the move of the replaced one to "Plan~" left, or what a save
// left there for the tidy-up, in every shape the two ways of swapping leave
// it: with backups, the tidy-up moves the replaced version to "Plan~" and
// removes the older backup; without, it removes the replaced version as any
// leftover. The replaced version is the newest whole item older than the
// target (one moved aside: not newer), whatever the time of "Plan~", which a
// copy of the folder can make the newer, or a volume that keeps whole
// seconds as old.
TEST(SaveLeftovers, TheVersionAKilledSaveReplacedBecomesTheBackup) {
  struct Item {
    const char* name;
    const char* content;  // "" for none
    int steps;            // its time, in two-second steps after the oldest
  };
  struct Case {
    const char* what;
    std::vector<Item> items;  // besides the target, "new", at step 4
    const char* backup;       // what "Plan~" holds after, with backups
    const char* without;      // and without ("" for nothing)
  };
  const Case cases[] = {
      {"exchanged, not yet moved",
       {{"Plan (saved 0A0B0C0D).TWdraw", "replaced", 2}, {"Plan~.TWdraw", "older", 0}},
       "replaced",
       "older"},
      {"exchanged, the first backup", {{"Plan (saved 0A0B0C0D).TWdraw", "replaced", 2}}, "replaced", ""},
      {"exchanged, the older backup already on its way",
       {{"Plan (saved 0A0B0C0D).TWdraw", "replaced", 2}, {"Plan (saving 0A0B0C0E).TWdraw", "older", 0}},
       "replaced",
       ""},
      {"exchanged, the backup copied after the drawing",
       {{"Plan (saved 0A0B0C0D).TWdraw", "replaced", 2}, {"Plan~.TWdraw", "older", 3}},
       "replaced",
       "older"},
      {"exchanged, the backup as old",
       {{"Plan (saved 0A0B0C0D).TWdraw", "replaced", 2}, {"Plan~.TWdraw", "older", 2}},
       "replaced",
       "older"},
      {"exchanged, the backup newer than the drawing",
       {{"Plan (saved 0A0B0C0D).TWdraw", "replaced", 2}, {"Plan~.TWdraw", "older", 6}},
       "replaced",
       "older"},
      {"two left by saves that could not make their backup: the newest is the replaced version",
       {{"Plan (saved 0A0B0C0D).TWdraw", "earlier", 1},
        {"Plan (saved 0A0B0C0E).TWdraw", "replaced", 3},
        {"Plan~.TWdraw", "older", 0}},
       "replaced",
       "older"},
      {"moved on, the older backup on its way",
       {{"Plan~.TWdraw", "replaced", 2}, {"Plan (saving 0A0B0C0E).TWdraw", "older", 0}},
       "replaced",
       "replaced"},
      {"moved aside, not yet moved on",
       {{".Plan.TWdraw.old-1a2b", "replaced", 2}, {"Plan~.TWdraw", "older", 0}},
       "replaced",
       "older"},
      {"moved aside, the backup moved aside too",
       {{".Plan.TWdraw.old-1a2b", "replaced", 2}, {".Plan~.TWdraw.old-3c4d", "older", 0}},
       "replaced",
       ""},
      {"moved aside, moved on, the older backup still aside",
       {{"Plan~.TWdraw", "replaced", 2}, {".Plan~.TWdraw.old-3c4d", "older", 0}},
       "replaced",
       "replaced"},
      {"moved aside, a new version swapped back",
       {{".Plan.TWdraw.old-1a2b", "newer", 6}, {"Plan~.TWdraw", "replaced", 2}},
       "replaced",
       "replaced"},
      {"moved aside, the backup copied after the drawing",
       {{".Plan.TWdraw.old-1a2b", "replaced", 2}, {"Plan~.TWdraw", "older", 5}},
       "replaced",
       "older"},
      {"moved aside, as old as the backup",
       {{".Plan.TWdraw.old-1a2b", "replaced", 2}, {"Plan~.TWdraw", "older", 2}},
       "replaced",
       "older"},
      {"moved aside, as old as the drawing",
       {{".Plan.TWdraw.old-1a2b", "replaced", 4}, {"Plan~.TWdraw", "older", 2}},
       "replaced",
       "older"},
  };
  for (const Case& c : cases) {
    for (const bool backups : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (backups ? ", with backups" : ", without backups"));
      QTemporaryDir dir;
      const QString target = dir.filePath("Plan.TWdraw");
      const QString backup = dir.filePath("Plan~.TWdraw");
      const int64_t oldest = ThisProgramsStart() - 3600 * int64_t(1'000'000'000);
      MakePackage(target, "new");
      SetModified(target, oldest + 4 * kTwoSeconds);
      for (const Item& item : c.items) {
        const QString path = dir.filePath(QString::fromUtf8(item.name));
        MakePackage(path, item.content);
        SetModified(path, oldest + item.steps * kTwoSeconds);
      }
      const KeptBackup kept = backups ? KeptBackup{BackupPathOf(target), target} : KeptBackup{};
      EXPECT_EQ(TidySaveLeftovers(target, true, kept), QString());
      EXPECT_EQ(ReadBytes(target + "/drawing.xml"), "new");
      const QByteArray expected = backups ? c.backup : c.without;
      // Without backups, what a swap moved aside from "Plan~" is left to
      // the next save, which removes "Plan~" itself.
      QStringList entries = Entries(dir.path());
      if (!backups)
        entries.removeIf([&](const QString& name) { return IsSwapAsidePathOf(dir.filePath(name), backup); });
      if (expected.isEmpty()) {
        EXPECT_EQ(entries, QStringList{"Plan.TWdraw"});
      } else {
        EXPECT_EQ(ReadBytes(backup + "/drawing.xml"), expected);
        EXPECT_EQ(entries, QStringList({"Plan.TWdraw", "Plan~.TWdraw"}));
      }
    }
  }
}

// A version saved in the seconds before a kill, moved aside by the killed
// save, carries a time that a program started right after may take for
// its own, on a volume that keeps whole seconds. It is no such program's:
// it goes back where the target is missing, and on to "Plan~" where the
// target stands.
TEST(SaveLeftovers, AnItemMovedAsideJustBeforeThisProgramStartedIsNotItsOwn) {
  const int64_t startCut = ThisProgramsStart() / kTwoSeconds * kTwoSeconds;
  for (const bool targetStands : {false, true}) {
    SCOPED_TRACE(targetStands ? "the target stands" : "the target is missing");
    QTemporaryDir dir;
    const QString target = dir.filePath("Plan.TWdraw");
    const QString backup = dir.filePath("Plan~.TWdraw");
    const QString aside = dir.filePath(".Plan.TWdraw.old-5x6y");
    MakePackage(aside, "replaced");
    SetModified(aside, startCut);
    MakePackage(backup, "older");
    SetModified(backup, startCut - 2 * kTwoSeconds);
    if (targetStands) {
      MakePackage(target, "new");
      SetModified(target, startCut + kTwoSeconds);
      EXPECT_EQ(TidySaveLeftovers(target, true, KeptBackup{backup, target}), QString());
    } else {
      EXPECT_TRUE(TidyItemsMovedAside(target));
    }
    EXPECT_EQ(ReadBytes(target + "/drawing.xml"), targetStands ? "new" : "replaced");
    EXPECT_EQ(ReadBytes(backup + "/drawing.xml"), targetStands ? "replaced" : "older");
    EXPECT_EQ(Entries(dir.path()), QStringList({"Plan.TWdraw", "Plan~.TWdraw"}));
  }
}

// An item a swap moved aside from "Plan~" goes back where "Plan~" is
// missing and nothing else waits to go there.
TEST(SaveLeftovers, ABackupMovedAsideGoesBackWhereItIsMissing) {
  QTemporaryDir dir;
  const QString target = dir.filePath("Plan.TWdraw");
  MakePackage(target, "new");
  Age(target, 1);
  MakePackage(dir.filePath(".Plan~.TWdraw.old-3c4d"), "backup");
  Age(dir.filePath(".Plan~.TWdraw.old-3c4d"), 2);
  EXPECT_EQ(TidySaveLeftovers(target, true, KeptBackup{BackupPathOf(target), target}), QString());
  EXPECT_EQ(ReadBytes(dir.filePath("Plan~.TWdraw/drawing.xml")), "backup");
  EXPECT_EQ(Entries(dir.path()), QStringList({"Plan.TWdraw", "Plan~.TWdraw"}));
}

TEST(SaveLeftovers, TheBackupNameHasTheTildeBeforeTheExtension) {
  EXPECT_EQ(BackupPathOf("/a/Plan.TWdraw"), "/a/Plan~.TWdraw");
  EXPECT_EQ(BackupPathOf("/a/Plan.v2.svg"), "/a/Plan.v2~.svg");
  EXPECT_EQ(BackupPathOf("/a/Page"), "/a/Page~");
  EXPECT_EQ(BackupPathOf("/a/.plan"), "/a/.plan~");
}

// The hidden name a swap moves the old item to is read back to its target,
// a name cut to fit too.
TEST(SaveLeftovers, TheNameOfAnItemMovedAsideNamesItsTarget) {
  QTemporaryDir dir;
  const QString longName = QString(200, QLatin1Char('p')) + ".TWdraw";
  for (const QString& name :
       {QStringLiteral("Plan.TWdraw"), QStringLiteral("Plan"), QStringLiteral(".plan"), longName}) {
    SCOPED_TRACE(name.toStdString());
    const QString target = dir.filePath(name);
    MakePackage(target, "old");
    MakePackage(dir.filePath("new"), "new");
    const AtomicSwapFaultHook previous =
        SetAtomicSwapFaultHook([](AtomicSwapStep step) { return step == AtomicSwapStep::Exchange ? EINVAL : 0; });
    AtomicSwapResult swap;
    const bool exchanged = AtomicExchangeItem(dir.filePath("new"), target, &swap);
    SetAtomicSwapFaultHook(previous);
    ASSERT_TRUE(exchanged);
    EXPECT_TRUE(IsSwapAsidePathOf(swap.oldItemPath, target)) << swap.oldItemPath.toStdString();
    EXPECT_FALSE(IsSwapAsidePathOf(swap.oldItemPath, dir.filePath("Other.TWdraw")));
    if (name == longName) {
      // Cut to fit, with a short hash of the whole name.
      const QString cut = LastComponentOfPath(SwapAsideTargetPath(swap.oldItemPath));
      EXPECT_EQ(cut.size(), 120);
      EXPECT_TRUE(cut.startsWith(name.left(111) + "-")) << cut.toStdString();
    } else {
      EXPECT_EQ(SwapAsideTargetPath(swap.oldItemPath), target);
    }
    EXPECT_EQ(SwapAsideTargetPath(target), QString());
    RemoveItemTree(swap.oldItemPath);
    RemoveItemTree(target);
  }
}

// A name long enough to be cut for the hidden names beside it: those of
// "Name" and of "Name~" still never pass for each other's, so the tidy-up
// moves the replaced version to "Name~" and removes the older backup moved
// aside, rather than taking one for the other.
TEST(SaveLeftovers, TheItemsMovedAsideFromALongNameAndFromItsBackupAreToldApart) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QString(200, QLatin1Char('p')) + ".TWdraw");
  const QString backup = BackupPathOf(target);
  const QString replaced = MovedAsideByThisProgram(target, "replaced");
  const QString older = MovedAsideByThisProgram(backup, "older");
  ASSERT_FALSE(replaced.isEmpty());
  ASSERT_FALSE(older.isEmpty());
  EXPECT_TRUE(IsSwapAsidePathOf(replaced, target));
  EXPECT_FALSE(IsSwapAsidePathOf(replaced, backup));
  EXPECT_TRUE(IsSwapAsidePathOf(older, backup));
  EXPECT_FALSE(IsSwapAsidePathOf(older, target));
  // Left by a save that ended: leftovers of this run like any other.
  ForgetSwapAsidesOf(target);
  ForgetSwapAsidesOf(backup);
  MakePackage(target, "new");
  const int64_t oldest = ThisProgramsStart() - 3600 * int64_t(1'000'000'000);
  SetModified(older, oldest);
  SetModified(replaced, oldest + kTwoSeconds);
  SetModified(target, oldest + 2 * kTwoSeconds);
  EXPECT_EQ(TidySaveLeftovers(target, true, KeptBackup{backup, target}), QString());
  EXPECT_EQ(ReadBytes(target + "/drawing.xml"), "new");
  EXPECT_EQ(ReadBytes(backup + "/drawing.xml"), "replaced");
  EXPECT_EQ(Entries(dir.path()), QStringList({LastComponentOfPath(target), LastComponentOfPath(backup)}));
}

// Whether a volume renames folders whole is tried with a folder of its own,
// and the answer kept only for a volume known lastingly: device numbers
// are reused from one mount to the next (two FAT images mounted in turn
// through FUSE had one), so a volume known only by its device, not a
// kernel file system known to rename whole, is tried again at each save.
TEST(SaveLeftovers, AVolumesAnswerIsNotCarriedToTheNextMountOfItsDevice) {
  struct Case {
    const char* what;
    VolumeIdentity first;
    VolumeIdentity second;
    int tries;
  } cases[] = {
      {"FUSE without a unique mount ID, one device", {false, false, 41}, {false, false, 41}, 2},
      {"two mounts of one device, told by their unique IDs",
       {true, true, 0x7E57000000000001},
       {true, true, 0x7E57000000000002},
       2},
      {"one mount, told by its unique ID", {true, true, 0x7E57000000000003}, {true, true, 0x7E57000000000003}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const SaveTarget target(dir.filePath("Plan.TWdraw"));
    int asked = 0;
    const VolumeIdentityHook previous = SetVolumeIdentityHook([&](dev_t) { return asked++ == 0 ? c.first : c.second; });
    auto removed = std::make_shared<std::atomic<int>>(0);
    const AtomicSwapFaultHook previousFault = SetAtomicSwapFaultHook([removed](AtomicSwapStep step) {
      if (step == AtomicSwapStep::RemoveEntry) ++*removed;
      return 0;
    });
    const bool first = RenamesFoldersWhole(target);
    const bool second = RenamesFoldersWhole(target);
    SetAtomicSwapFaultHook(previousFault);
    SetVolumeIdentityHook(previous);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(asked, 2);
    // Each try removes its folder and the file in it.
    EXPECT_EQ(*removed, 2 * c.tries);
    EXPECT_TRUE(Entries(dir.path()).isEmpty()) << Entries(dir.path()).join(' ').toStdString();
  }
}

namespace {

const char* kDyingChildFolderVariable = "TWDRAW_LEFTOVER_REMOVAL_FOLDER";
const char* kDyingChildPointVariable = "TWDRAW_LEFTOVER_REMOVAL_POINT";
const char* kDyingChildWayVariable = "TWDRAW_LEFTOVER_REMOVAL_WAY";

}  // namespace

// Removes the finished save left beside "Plan.TWdraw" in the folder named
// in the environment, by the way named there: the tidy-up before a save,
// which removes one older than the target ("tidy"), or a declined offer of
// one newer ("declined"); dies as the entry numbered there is removed, and
// exits 0 when it lives.
TEST(SaveLeftovers, ChildDiesRemovingAFinishedSave) {
  const QString folder = qEnvironmentVariable(kDyingChildFolderVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "run by SaveLeftovers.KilledRemovingAFinishedSaveNothingHalfIsOffered";
  const int dieAt = qEnvironmentVariableIntValue(kDyingChildPointVariable);
  auto removed = std::make_shared<std::atomic<int>>(0);
  SetAtomicSwapFaultHook([=](AtomicSwapStep step) {
    if (step == AtomicSwapStep::RemoveEntry && ++*removed == dieAt) std::_Exit(9);
    return 0;
  });
  const QString target = folder + "/Plan.TWdraw";
  if (qgetenv(kDyingChildWayVariable) == "tidy") {
    TidySaveLeftovers(target, false);
  } else {
    const QString offered = TidySaveLeftovers(target, true);
    if (offered.isEmpty() || !RemoveSaveLeftover(offered)) std::_Exit(4);
  }
  WaitForBackgroundRemovals();
  std::_Exit(0);
}

// A finished save that goes, killed at any entry of its removal, leaves
// nothing that the next open offers: removing a package's entries makes it
// look newer than its target, so it goes under a partial save's name.
TEST(SaveLeftovers, KilledRemovingAFinishedSaveNothingHalfIsOffered) {
  for (const char* way : {"tidy", "declined"}) {
    for (int point = 1;; ++point) {
      SCOPED_TRACE(std::string(way) + ", point " + std::to_string(point));
      ASSERT_LT(point, 40) << "the removal never ended";
      QTemporaryDir dir;
      const QString target = dir.filePath("Plan.TWdraw");
      MakePackage(target, "target");
      Age(target, 2);
      const QString finished = dir.filePath("Plan (saved 00000001).TWdraw");
      MakePackage(finished, "finished");
      for (const char* name : {"/a.tiff", "/b.tiff"}) WriteBytes(finished + "/Images" + name, "picture");
      WriteBytes(finished + "/preview.jpg", "preview");
      Age(finished, QByteArray(way) == "tidy" ? 3 : 1);
      const int code = RunChildTest("SaveLeftovers.ChildDiesRemovingAFinishedSave",
                                    {QByteArray(kDyingChildFolderVariable) + "=" + QFile::encodeName(dir.path()),
                                     QByteArray(kDyingChildPointVariable) + "=" + QByteArray::number(point),
                                     QByteArray(kDyingChildWayVariable) + "=" + way});
      ASSERT_TRUE(code == 0 || code == 9) << code;
      // What the next program to start finds.
      MoveItemTimesBeforeThisRun(dir.path());
      EXPECT_EQ(TidySaveLeftovers(target, true), QString());
      EXPECT_EQ(Entries(dir.path()), QStringList{"Plan.TWdraw"});
      EXPECT_EQ(ReadBytes(target + "/drawing.xml"), "target");
      if (code == 0) break;
    }
  }
}

// Holds the folder named in the variable with a shared lock, as a save in
// another running copy does, until it is killed.
TEST(SaveLeftovers, ChildHoldsTheFolder) {
  const QString folder = qEnvironmentVariable(kHoldingChildVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "run by SaveLeftovers.AHeldFolderIsNeverTouched";
  SaveFolderLock lock(folder, SaveFolderLock::Kind::kShared);
  if (!lock.isHeld()) std::_Exit(3);
  QFile(folder + "/ready").open(QIODevice::WriteOnly);
  for (;;) QThread::sleep(1);
}

TEST(SaveLeftovers, AHeldFolderIsNeverTouched) {
  QTemporaryDir dir;
  MakePackage(dir.filePath("Plan.TWdraw"), "old");
  Age(dir.filePath("Plan.TWdraw"), 3);
  const QString leftover = dir.filePath("Plan (saved 00000001).TWdraw");
  const QString partial = dir.filePath("Plan (saving 00000002).TWdraw");
  for (const QString& path : {leftover, partial}) {
    MakePackage(path, "new");
    Age(path, 1);
  }
  const QStringList all = Entries(dir.path());

  {
    SCOPED_TRACE("held here, by a shown copy or a save of another drawing");
    SaveFolderLock held(dir.path(), SaveFolderLock::Kind::kShared);
    ASSERT_TRUE(held.isHeld());
    EXPECT_EQ(TidySaveLeftovers(dir.filePath("Plan.TWdraw"), true), QString());
    EXPECT_FALSE(RemoveSaveLeftover(leftover));
    EXPECT_EQ(Entries(dir.path()), all);
    // Saves share the folder.
    EXPECT_TRUE(SaveFolderLock(dir.path(), SaveFolderLock::Kind::kShared).isHeld());
  }
  {
    SCOPED_TRACE("held by another running program");
    const pid_t child = StartChildTest("SaveLeftovers.ChildHoldsTheFolder",
                                       {QByteArray(kHoldingChildVariable) + "=" + QFile::encodeName(dir.path())});
    ASSERT_GE(child, 0);
    ASSERT_TRUE(WaitForFile(dir.filePath("ready")));
    EXPECT_EQ(TidySaveLeftovers(dir.filePath("Plan.TWdraw"), false), QString());
    EXPECT_TRUE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(partial));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    QFile::remove(dir.filePath("ready"));
  }
  // Once nobody holds it, the tidy-up goes ahead.
  EXPECT_EQ(TidySaveLeftovers(dir.filePath("Plan.TWdraw"), true), leftover);
  EXPECT_EQ(Entries(dir.path()), QStringList({"Plan (saved 00000001).TWdraw", "Plan.TWdraw"}));
}
