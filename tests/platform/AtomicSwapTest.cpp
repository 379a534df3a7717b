/*
 * Tests a routine that puts a new file or folder package in place of an old one, either replacing
 * it or exchanging the two names, together with helpers for tree removal, background removal,
 * flushing, and link-or-copy. Each test builds items in a fresh temporary folder, runs the
 * routine, then checks both the contents and the full folder listing, so that any stray temporary
 * or aside item fails the test. Failures are forced through a process-wide hook that is called
 * with each named step; it answers an errno to fail that step or 0 to let it run. InjectedFault
 * installs such a hook for one scope. Tests that need a second file system skip themselves when
 * there is none.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/AtomicSwap.h"

namespace {

// An ASSERT here returns from this helper only, so the calling test carries on after a failed
// open; the bytes written are not checked.
void WriteText(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// A marker rather than an empty array, so a missing file never compares equal to an empty one and
// shows plainly in a failure message.
QByteArray ReadText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArrayLiteral("<missing>");
  return file.readAll();
}

// A small package folder whose every file names its version.
void MakePackage(const QString& path, const QByteArray& version) {
  // mkpath creates the package folder and its Images folder in one call, and succeeds when they
  // already exist.
  ASSERT_TRUE(QDir().mkpath(path + "/Images"));
  WriteText(path + "/drawing.xml", "drawing " + version);
  WriteText(path + "/Images/a.tiff", "image " + version);
}

// Hidden entries are included because aside names start with a dot, as in ".art.TWdraw.old-other";
// sorting by name lets a listing be compared with a fixed list.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Fails the given step once with the given errno while alive.
class InjectedFault {
 public:
  // The pairs are copied into the hook because the initializer list dies with the constructor
  // call. For a listed step the hook answers with the first matching errno; any other step gets 0.
  InjectedFault(std::initializer_list<std::pair<AtomicSwapStep, int>> faults) {
    std::vector<std::pair<AtomicSwapStep, int>> list(faults);
    m_previous = SetAtomicSwapFaultHook([list](AtomicSwapStep step) {
      for (const auto& [s, e] : list)
        if (s == step) return e;
      return 0;
    });
  }
  // Putting back the previous hook, rather than clearing it, keeps any hook that was set outside
  // this scope.
  ~InjectedFault() { SetAtomicSwapFaultHook(std::move(m_previous)); }

 private:
  AtomicSwapFaultHook m_previous;
};

// A folder on another device than the temporary folder, where there is one.
QString OtherDeviceFolder(const QString& than) {
  // /dev/shm is used only if it exists, is writable, and lies on another device (st_dev) than
  // `than`; otherwise the empty result makes the caller skip.
  struct stat a {
  }, b{};
  if (stat("/dev/shm", &a) != 0 || access("/dev/shm", W_OK) != 0) return QString();
  if (stat(QFile::encodeName(than).constData(), &b) != 0 || a.st_dev == b.st_dev) return QString();
  return QStringLiteral("/dev/shm");
}

}  // namespace

TEST(AtomicSwap, ReplacesFileAndPackageLeavingNothingBehind) {
  QTemporaryDir dir;
  const QString target = dir.filePath("doc.txt"), incoming = dir.filePath("doc.new");
  WriteText(target, "old");
  WriteText(incoming, "new");
  AtomicSwapResult result;
  ASSERT_TRUE(AtomicReplaceItem(incoming, target, &result));
  EXPECT_EQ(ReadText(target), "new");
  // Only the target's name remains: the incoming name was used up and no aside copy of the old
  // file was left behind.
  EXPECT_EQ(Entries(dir.path()), QStringList{"doc.txt"});

  const QString package = dir.filePath("art.TWdraw"), newPackage = dir.filePath("art.new");
  MakePackage(package, "1");
  // A file found only in the old package shows whether the new package replaced it whole rather
  // than being merged into it.
  WriteText(package + "/only-in-old", "x");
  MakePackage(newPackage, "2");
  ASSERT_TRUE(AtomicReplaceItem(newPackage, package, &result)) << result.errorNumber;
  EXPECT_EQ(ReadText(package + "/drawing.xml"), "drawing 2");
  EXPECT_FALSE(QFile::exists(package + "/only-in-old"));
  EXPECT_EQ(Entries(dir.path()), (QStringList{"art.TWdraw", "doc.txt"}));
}

TEST(AtomicSwap, MissingTargetIsAPlainMove) {
  QTemporaryDir dir;
  WriteText(dir.filePath("a.new"), "fresh");
  AtomicSwapResult result;
  ASSERT_TRUE(AtomicExchangeItem(dir.filePath("a.new"), dir.filePath("a.txt"), &result));
  EXPECT_EQ(ReadText(dir.filePath("a.txt")), "fresh");
  // With nothing at the target there is no old item to hand back, so the path stays empty.
  EXPECT_TRUE(result.oldItemPath.isEmpty());
  EXPECT_EQ(Entries(dir.path()), QStringList{"a.txt"});
  // A missing new item fails and touches nothing.
  EXPECT_FALSE(AtomicReplaceItem(dir.filePath("none"), dir.filePath("a.txt"), &result));
  // The errno of the failed step is reported in the result, and the target keeps its earlier
  // content.
  EXPECT_EQ(result.errorNumber, ENOENT);
  EXPECT_EQ(ReadText(dir.filePath("a.txt")), "fresh");
}

TEST(AtomicSwap, ExchangeHandsBackTheOldItem) {
  QTemporaryDir dir;
  WriteText(dir.filePath("doc.txt"), "old");
  WriteText(dir.filePath("doc.tmp"), "new");
  AtomicSwapResult result;
  ASSERT_TRUE(AtomicExchangeItem(dir.filePath("doc.tmp"), dir.filePath("doc.txt"), &result));
  EXPECT_EQ(ReadText(dir.filePath("doc.txt")), "new");
  // An exchange swaps the two names: the old content now sits under the incoming name, which is
  // what oldItemPath reports.
  EXPECT_EQ(result.oldItemPath, dir.filePath("doc.tmp"));
  EXPECT_EQ(ReadText(result.oldItemPath), "old");
}

TEST(AtomicSwap, FailedFinalStepLeavesOldItemUntouched) {
  QTemporaryDir dir;
  const QString target = dir.filePath("doc.txt"), package = dir.filePath("art.TWdraw");
  WriteText(target, "old bytes");
  MakePackage(package, "1");
  WriteText(dir.filePath("doc.new"), "new");
  MakePackage(dir.filePath("art.new"), "2");
  // Both final steps fail, so the file and the package each fail whichever of the two steps they
  // reach.
  InjectedFault fault({{AtomicSwapStep::Replace, EIO}, {AtomicSwapStep::Exchange, EIO}});
  AtomicSwapResult result;
  EXPECT_FALSE(AtomicReplaceItem(dir.filePath("doc.new"), target, &result));
  EXPECT_EQ(result.errorNumber, EIO);
  EXPECT_FALSE(AtomicReplaceItem(dir.filePath("art.new"), package, &result));
  EXPECT_EQ(ReadText(target), "old bytes");
  EXPECT_EQ(ReadText(package + "/drawing.xml"), "drawing 1");
  EXPECT_EQ(ReadText(package + "/Images/a.tiff"), "image 1");
  // The new items stay with the caller; no temporary is left over.
  EXPECT_EQ(Entries(dir.path()), (QStringList{"art.TWdraw", "art.new", "doc.new", "doc.txt"}));
}

TEST(AtomicSwap, MovesAsideOnlyWhereNoExchangeIsPossible) {
  QTemporaryDir dir;
  const QString package = dir.filePath("art.TWdraw");
  MakePackage(package, "1");
  MakePackage(dir.filePath("art.new"), "2");
  AtomicSwapResult result;
  {
    // The file system refuses exchanges: the old package goes aside and back.
    InjectedFault fault({{AtomicSwapStep::Exchange, EINVAL}});
    // EINVAL on Exchange makes the routine fall back to moving the old package aside and then
    // moving the new one in.
    ASSERT_TRUE(AtomicReplaceItem(dir.filePath("art.new"), package, &result));
    EXPECT_EQ(ReadText(package + "/drawing.xml"), "drawing 2");
    EXPECT_EQ(Entries(dir.path()), QStringList{"art.TWdraw"});
  }
  MakePackage(dir.filePath("art.new"), "3");
  {
    // Moving in fails after the old package went aside; the old one is put back, so there is no
    // left-over path.
    InjectedFault fault({{AtomicSwapStep::Exchange, EINVAL}, {AtomicSwapStep::MoveInAfterAside, EIO}});
    EXPECT_FALSE(AtomicReplaceItem(dir.filePath("art.new"), package, &result));
    EXPECT_TRUE(result.leftOverPath.isEmpty());
    EXPECT_EQ(ReadText(package + "/drawing.xml"), "drawing 2");  // restored
    EXPECT_EQ(Entries(dir.path()), (QStringList{"art.TWdraw", "art.new"}));
  }
  {
    // When the restore also fails, the old package stays under an aside name and that name is
    // reported in leftOverPath.
    InjectedFault fault(
        {{AtomicSwapStep::Exchange, EINVAL}, {AtomicSwapStep::MoveInAfterAside, EIO}, {AtomicSwapStep::Restore, EIO}});
    EXPECT_FALSE(AtomicReplaceItem(dir.filePath("art.new"), package, &result));
    ASSERT_FALSE(result.leftOverPath.isEmpty());
    EXPECT_EQ(ReadText(result.leftOverPath + "/drawing.xml"), "drawing 2");  // where the old one was left
    // Given up by the swap: a tidy-up of this program may put it back.
    EXPECT_FALSE(IsSwapAsideOfThisProgram(result.leftOverPath));
    // Moved back by hand so that the next block starts again from a package holding version 2.
    ASSERT_EQ(std::rename(QFile::encodeName(result.leftOverPath).constData(), QFile::encodeName(package).constData()), 0);
  }
  {
    // The old item an exchange keeps is held under its aside name until the
    // caller moves it on; the program knows it as its own meanwhile.
    MakePackage(dir.filePath("art.new"), "4");
    InjectedFault fault({{AtomicSwapStep::Exchange, EINVAL}});
    ASSERT_TRUE(AtomicExchangeItem(dir.filePath("art.new"), package, &result));
    ASSERT_TRUE(IsSwapAsidePathOf(result.oldItemPath, package));
    EXPECT_EQ(ReadText(result.oldItemPath + "/drawing.xml"), "drawing 2");
    EXPECT_TRUE(IsSwapAsideOfThisProgram(result.oldItemPath));
    // A dot-name with a different suffix is not taken as this program's aside item.
    EXPECT_FALSE(IsSwapAsideOfThisProgram(dir.filePath(".art.TWdraw.old-other")));
  }
}

TEST(AtomicSwap, FromAnotherDeviceCopiesBesideTheTargetFirst) {
  QTemporaryDir dir;
  const QString other = OtherDeviceFolder(dir.path());
  if (other.isEmpty()) GTEST_SKIP() << "no second file system to move across";
  QTemporaryDir away(other + "/swaptest-XXXXXX");
  ASSERT_TRUE(away.isValid());
  const QString package = dir.filePath("art.TWdraw");
  MakePackage(package, "1");
  MakePackage(away.filePath("art.new"), "2");
  ASSERT_TRUE(QFile::link("drawing.xml", away.filePath("art.new/link")));
  // A failure at the copy, and also at the exchange after copying, must leave the source whole,
  // the old package untouched, and no copy beside the target.
  for (AtomicSwapStep step : {AtomicSwapStep::Copy, AtomicSwapStep::Exchange}) {
    InjectedFault fault({{step, EIO}});
    AtomicSwapResult result;
    EXPECT_FALSE(AtomicReplaceItem(away.filePath("art.new"), package, &result));
    EXPECT_EQ(result.errorNumber, EIO);
    EXPECT_TRUE(QFile::exists(away.filePath("art.new/drawing.xml")));
    EXPECT_EQ(ReadText(package + "/drawing.xml"), "drawing 1");
    EXPECT_EQ(Entries(dir.path()), QStringList{"art.TWdraw"});  // the copy was cleaned away
  }
  AtomicSwapResult result;
  ASSERT_TRUE(AtomicExchangeItem(away.filePath("art.new"), package, &result)) << result.errorNumber;
  EXPECT_EQ(ReadText(package + "/Images/a.tiff"), "image 2");
  EXPECT_EQ(QFile::symLinkTarget(package + "/link"), package + "/drawing.xml");
  // A successful cross-device move leaves nothing at the source.
  EXPECT_FALSE(QFile::exists(away.filePath("art.new")));
  // The old package is handed back beside the target.
  EXPECT_EQ(QFileInfo(result.oldItemPath).absolutePath(), dir.path());
  EXPECT_EQ(ReadText(result.oldItemPath + "/drawing.xml"), "drawing 1");
}

TEST(AtomicSwap, RemovingNeverFollowsLinks) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.filePath("outside")));
  WriteText(dir.filePath("outside/keep.txt"), "keep");
  MakePackage(dir.filePath("art.TWdraw"), "1");
  // A link from the old package to a folder outside it; the removal of the old package must delete
  // the link, not what it points to.
  ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("art.TWdraw/Images/linked")));
  MakePackage(dir.filePath("art.new"), "2");
  ASSERT_TRUE(AtomicReplaceItem(dir.filePath("art.new"), dir.filePath("art.TWdraw")));
  EXPECT_EQ(ReadText(dir.filePath("outside/keep.txt")), "keep");
  EXPECT_TRUE(RemoveItemTree(dir.filePath("art.TWdraw")));
  // Removing a tree that is already gone returns true.
  EXPECT_TRUE(RemoveItemTree(dir.filePath("art.TWdraw")));  // already gone counts as removed
  EXPECT_EQ(Entries(dir.path()), QStringList{"outside"});
}

TEST(AtomicSwap, RemovalsInTheBackgroundEndWhenWaitedFor) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.filePath("outside")));
  WriteText(dir.filePath("outside/keep.txt"), "keep");
  for (const char* name : {"a.TWdraw", "b.TWdraw", "c.TWdraw"}) MakePackage(dir.filePath(name), "1");
  ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("b.TWdraw/Images/linked")));
  // A missing item among the queued ones does not stop the items queued after it.
  for (const char* name : {"a.TWdraw", "b.TWdraw", "missing", "c.TWdraw"})
    RemoveItemTreeInBackground(dir.filePath(name));
  RemoveItemTreeInBackground(QString());  // nothing
  WaitForBackgroundRemovals();
  EXPECT_EQ(Entries(dir.path()), QStringList{"outside"});
  EXPECT_EQ(ReadText(dir.filePath("outside/keep.txt")), "keep");
}

// A wait for one folder's removals ends by its bound while one in another
// folder, queued ahead of them, runs on; and as soon as they have ended.
TEST(AtomicSwap, AWaitForAFoldersRemovalsIsBounded) {
  QTemporaryDir dir;
  QTemporaryDir elsewhere;
  QTemporaryDir idle;
  MakePackage(elsewhere.filePath("slow.TWdraw"), "1");
  MakePackage(dir.filePath("a.TWdraw"), "1");
  auto started = std::make_shared<std::atomic<bool>>(false);
  auto released = std::make_shared<std::atomic<bool>>(false);
  // The flags are shared pointers captured by value, so they stay alive as long as the hook does.
  // The hook holds each Remove step for up to 6000 × 10 ms = 60 s, or until it is released.
  const AtomicSwapFaultHook previous = SetAtomicSwapFaultHook([=](AtomicSwapStep step) {
    if (step != AtomicSwapStep::Remove) return 0;
    *started = true;
    for (int i = 0; !*released && i < 6000; ++i) QThread::msleep(10);
    return 0;
  });
  // The slow removal in another folder is queued first, so a.TWdraw waits behind it.
  RemoveItemTreeInBackground(elsewhere.filePath("slow.TWdraw"));
  RemoveItemTreeInBackground(dir.filePath("a.TWdraw"));
  while (!*started) QThread::msleep(1);
  // The 20 ms bound ends the wait while a.TWdraw is still queued, so false is returned and the
  // package still exists.
  EXPECT_FALSE(WaitForBackgroundRemovalsIn(dir.path(), std::chrono::milliseconds(20)));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("a.TWdraw")));
  // Nothing queued there: no wait at all.
  EXPECT_TRUE(WaitForBackgroundRemovalsIn(idle.path(), std::chrono::milliseconds(0)));
  const bool heldUntilNow = !*released;
  *released = true;
  EXPECT_TRUE(heldUntilNow) << "the wait outlasted its bound";
  // The trailing slash still names the same folder; once released, its removal ends well within
  // the minute.
  EXPECT_TRUE(WaitForBackgroundRemovalsIn(dir.path() + "/", std::chrono::minutes(1)));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.TWdraw")));
  // Every queued removal is drained before the previous hook is put back, so none of them still
  // runs under this test's hook.
  WaitForBackgroundRemovals();
  SetAtomicSwapFaultHook(previous);
}

TEST(AtomicSwap, OnlyANewlyWrittenItemIsFlushedBeforeItGoesIn) {
  struct Row {
    AtomicSwapSync sync;
    bool flushed;
  } rows[] = {{AtomicSwapSync::kNewItemAndFolder, true},
              {AtomicSwapSync::kNewItem, true},
              {AtomicSwapSync::kFolder, false},
              // Flushed later with what holds it.
              {AtomicSwapSync::kNone, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(int(row.sync));
    QTemporaryDir dir;
    MakePackage(dir.filePath("art.TWdraw"), "1");
    MakePackage(dir.filePath("art.new"), "2");
    // A flush that fails would fail the swap.
    InjectedFault fault({{AtomicSwapStep::Sync, EIO}});
    AtomicSwapResult result;
    // With Sync failing, a mode that flushes the new item fails the swap and leaves version 1. The
    // other modes succeed and put version 2 in.
    EXPECT_EQ(AtomicExchangeItem(dir.filePath("art.new"), dir.filePath("art.TWdraw"), &result, row.sync), !row.flushed);
    EXPECT_EQ(ReadText(dir.filePath("art.TWdraw/drawing.xml")), row.flushed ? "drawing 1" : "drawing 2");
  }
}

TEST(AtomicSwap, AnItemNeverReplacesItself) {
  QTemporaryDir dir;
  const QString package = dir.filePath("art.TWdraw");
  MakePackage(package, "1");
  // Replacing an item with itself succeeds and changes nothing; a trailing slash on the path is
  // recognised as the same item.
  EXPECT_TRUE(AtomicReplaceItem(package, package));
  EXPECT_TRUE(AtomicReplaceItem(package + "/", package));
  EXPECT_EQ(ReadText(package + "/drawing.xml"), "drawing 1");
  // A second hard link of the same file: only that name goes.
  ASSERT_EQ(link(QFile::encodeName(package + "/drawing.xml").constData(),
                 QFile::encodeName(dir.filePath("second")).constData()),
            0);
  // Both names refer to one inode, so only the incoming name "second" is removed and the file
  // stays at the target.
  EXPECT_TRUE(AtomicReplaceItem(dir.filePath("second"), package + "/drawing.xml"));
  EXPECT_EQ(ReadText(package + "/drawing.xml"), "drawing 1");
  EXPECT_FALSE(QFile::exists(dir.filePath("second")));
}

// A package's flush goes through every file of it, on the pool's threads
// where it has many, and through its folders; links, pipes and the like have
// nothing to flush. What cannot be found fails it, from any thread.
TEST(AtomicSwap, AFlushGoesThroughATreeFromAnyThread) {
  QTemporaryDir dir;
  const QString package = dir.filePath("p.TWdraw");
  for (const char* folder : {"Images", "QuickLook", "Images/deeper"}) ASSERT_TRUE(QDir(package).mkpath(folder));
  // Sixty files give the flush enough work to be spread across the pool's threads.
  for (int i = 0; i < 60; ++i) WriteText(package + QStringLiteral("/Images/%1.png").arg(i), "picture");
  WriteText(package + "/Images/deeper/x.png", "picture");
  WriteText(package + "/drawing.xml", "drawing");
  // A dangling link and a named pipe are in the tree so that the flush must pass over items that
  // have nothing to flush.
  ASSERT_TRUE(QFile::link("gone.png", package + "/Images/dangling.png"));
  ASSERT_EQ(mkfifo(QFile::encodeName(package + "/pipe").constData(), 0600), 0);

  EXPECT_TRUE(FlushItemTree(package));
  EXPECT_TRUE(FlushItemTree(package + "/drawing.xml"));
  std::atomic<bool> fromPool{false};
  // Runs from a thread that is not one of the pool's threads, bounded below to 60 s.
  QThread* worker = QThread::create([&] { fromPool = FlushItemTree(package); });
  worker->start();
  ASSERT_TRUE(worker->wait(60000));
  delete worker;
  EXPECT_TRUE(fromPool.load());

  // errno is reset first so that the check shows the failing call set it.
  errno = 0;
  EXPECT_FALSE(FlushItemTree(dir.filePath("missing.TWdraw")));
  EXPECT_EQ(errno, ENOENT);
  {
    InjectedFault fault({{AtomicSwapStep::Sync, EIO}});
    errno = 0;
    EXPECT_FALSE(FlushItemTree(package));
    EXPECT_EQ(errno, EIO);
  }
}

TEST(AtomicSwap, AFileIsLinkedWhereItCanBeElseCopied) {
  QTemporaryDir dir;
  const auto inode = [](const QString& path) {
    // lstat gives the inode of a link itself rather than of its target; 0 stands for a missing
    // path.
    struct stat info {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
  };
  WriteText(dir.filePath("a.png"), "picture");

  // Same file system: the same file under a second name.
  ASSERT_TRUE(LinkOrCopyFile(dir.filePath("a.png"), dir.filePath("b.png")));
  // An equal inode means a hard link was made, not a copy.
  EXPECT_EQ(inode(dir.filePath("b.png")), inode(dir.filePath("a.png")));

  // A name already taken is left as it is.
  WriteText(dir.filePath("c.png"), "other");
  errno = 0;
  EXPECT_FALSE(LinkOrCopyFile(dir.filePath("a.png"), dir.filePath("c.png")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadText(dir.filePath("c.png")), "other");

  // A link is copied as a link, never turned into its target.
  ASSERT_TRUE(QFile::link("a.png", dir.filePath("l.png")));
  ASSERT_TRUE(LinkOrCopyFile(dir.filePath("l.png"), dir.filePath("m.png")));
  // symLinkTarget resolves the relative target "a.png" against the link's folder, so an absolute
  // path in dir is expected.
  EXPECT_EQ(QFile::symLinkTarget(dir.filePath("m.png")), dir.filePath("a.png"));

  // Nothing to link or copy: nothing left behind.
  EXPECT_FALSE(LinkOrCopyFile(dir.filePath("missing.png"), dir.filePath("n.png")));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("n.png")));

  // Across file systems: a copy of its own.
  const QString other = OtherDeviceFolder(dir.path());
  // The same-device checks above have already run before this skip.
  if (other.isEmpty()) GTEST_SKIP() << "no second file system to copy across";
  QTemporaryDir away(other + "/linktest-XXXXXX");
  ASSERT_TRUE(away.isValid());
  ASSERT_TRUE(LinkOrCopyFile(dir.filePath("a.png"), away.filePath("a.png")));
  EXPECT_EQ(ReadText(away.filePath("a.png")), "picture");
  // Changing the original afterwards does not show in the cross-device item, so it is a separate
  // copy.
  WriteText(dir.filePath("a.png"), "changed");
  EXPECT_EQ(ReadText(away.filePath("a.png")), "picture");
}
