#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <cstdlib>

#include "platform/InstanceLock.h"
#include "testkit/ChildTest.h"

namespace {

constexpr char kChildLockVariable[] = "TWDRAW_INSTANCE_LOCK";

// The child half of the kill test: takes the lock named in the environment,
// says so by a file beside it and waits to be killed.
TEST(InstanceLockChild, HoldsTheLockUntilKilled) {
  const QString path = QFile::decodeName(qgetenv(kChildLockVariable));
  if (path.isEmpty()) GTEST_SKIP() << "run by InstanceLockTest";
  InstanceLock lock(path);
  if (lock.tryLock() != InstanceLock::Attempt::kTaken) std::_Exit(3);
  QFile ready(path + QStringLiteral(".ready"));
  if (!ready.open(QIODevice::WriteOnly)) std::_Exit(4);
  ready.close();
  for (;;) pause();
}

TEST(InstanceLockTest, OneHolderAtATimeAndTheFileStays) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("profile.lock"));
  InstanceLock first(path);
  InstanceLock second(path);
  EXPECT_FALSE(first.isHeld());
  EXPECT_EQ(first.tryLock(), InstanceLock::Attempt::kTaken);
  EXPECT_TRUE(first.isHeld());
  EXPECT_EQ(first.tryLock(), InstanceLock::Attempt::kTaken);  // already held here
  // Another open of the file is another holder, even in this process.
  EXPECT_EQ(second.tryLock(), InstanceLock::Attempt::kHeldElsewhere);
  EXPECT_EQ(second.error(), EWOULDBLOCK);
  EXPECT_FALSE(second.isHeld());
  first.unlock();
  EXPECT_FALSE(first.isHeld());
  EXPECT_TRUE(QFile::exists(path));  // never deleted
  EXPECT_EQ(second.tryLock(), InstanceLock::Attempt::kTaken);
  {
    InstanceLock third(path);
    EXPECT_EQ(third.tryLock(), InstanceLock::Attempt::kHeldElsewhere);
  }
  second.unlock();
  {
    InstanceLock fourth(path);
    EXPECT_EQ(fourth.tryLock(), InstanceLock::Attempt::kTaken);
  }  // released as it goes
  EXPECT_EQ(first.tryLock(), InstanceLock::Attempt::kTaken);

  // Only its owner may use it, and a clean-up of the folder leaves it.
  struct stat status {};
  ASSERT_EQ(stat(QFile::encodeName(path).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_TRUE(status.st_mode & S_ISVTX);
}

// What a holder notes is read by those that find the lock held, and gone
// once another takes the lock (the holder that wrote it has ended).
TEST(InstanceLockTest, TheHoldersNoteIsReadUntilTheLockIsTakenAgain) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("profile.lock"));
  InstanceLock holder(path);
  InstanceLock other(path);
  EXPECT_FALSE(holder.setNote("early\n"));  // not held yet
  ASSERT_EQ(holder.tryLock(), InstanceLock::Attempt::kTaken);
  ASSERT_EQ(other.tryLock(), InstanceLock::Attempt::kHeldElsewhere);
  EXPECT_EQ(other.note(), QByteArray());
  EXPECT_TRUE(holder.setNote("a longer note\n"));
  EXPECT_TRUE(holder.setNote("quitting\n"));
  EXPECT_EQ(other.note(), QByteArray("quitting\n"));
  holder.unlock();
  EXPECT_EQ(other.note(), QByteArray("quitting\n"));  // left behind
  ASSERT_EQ(other.tryLock(), InstanceLock::Attempt::kTaken);
  EXPECT_EQ(other.note(), QByteArray());
  // The one that takes it knows what the last holder left.
  EXPECT_EQ(other.previousNote(), QByteArray("quitting\n"));
}

// A note that gains a line is never read without the lines it had; a
// shorter one leaves nothing of the longer behind.
TEST(InstanceLockTest, ANoteKeepsItsLinesAsItGrowsAndShrinks) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("profile.lock"));
  InstanceLock holder(path);
  InstanceLock other(path);
  ASSERT_EQ(holder.tryLock(), InstanceLock::Attempt::kTaken);
  ASSERT_EQ(other.tryLock(), InstanceLock::Attempt::kHeldElsewhere);
  ASSERT_TRUE(holder.setNote("socket /run/s\n"));
  ASSERT_TRUE(holder.setNote("socket /run/s\nquitting\n"));
  EXPECT_EQ(other.note(), QByteArray("socket /run/s\nquitting\n"));
  ASSERT_TRUE(holder.setNote("x\n"));
  EXPECT_EQ(other.note(), QByteArray("x\n"));
  EXPECT_FALSE(holder.setNote(QByteArray(InstanceLock::kMaxNoteBytes + 1, 'x')));
  const QByteArray longest(InstanceLock::kMaxNoteBytes, 'y');
  ASSERT_TRUE(holder.setNote(longest));
  EXPECT_EQ(other.note(), longest);
}

// A holder can tell whether the file it locked is still the one at its
// path: another process may have removed it, and made another, meanwhile.
TEST(InstanceLockTest, AHolderTellsWhetherItsFileIsStillAtThePath) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("run.lock"));
  InstanceLock holder(path);
  EXPECT_FALSE(holder.isAtPath());
  ASSERT_EQ(holder.tryLock(), InstanceLock::Attempt::kTaken);
  EXPECT_TRUE(holder.isAtPath());
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_FALSE(holder.isAtPath());
  InstanceLock again(path);
  EXPECT_EQ(again.tryLock(), InstanceLock::Attempt::kTaken);  // a new file, not the one held
  EXPECT_FALSE(holder.isAtPath());
  EXPECT_TRUE(again.isAtPath());
}

TEST(InstanceLockTest, AFileThatCannotBeMadeFailsWithItsReason) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  InstanceLock missing(folder.filePath(QStringLiteral("no/such/folder/profile.lock")));
  EXPECT_EQ(missing.tryLock(), InstanceLock::Attempt::kFailed);
  EXPECT_EQ(missing.error(), ENOENT);
  EXPECT_FALSE(missing.isHeld());
  InstanceLock unnamed{QString()};
  EXPECT_EQ(unnamed.tryLock(), InstanceLock::Attempt::kFailed);
}

// The kernel drops a killed holder's lock: the next one takes it at once.
TEST(InstanceLockTest, AHolderKilledLetsTheNextTakeIt) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("profile.lock"));
  const pid_t child = StartChildTest("InstanceLockChild.HoldsTheLockUntilKilled",
                                     {QByteArray(kChildLockVariable) + '=' + QFile::encodeName(path)});
  ASSERT_GT(child, 0);
  ASSERT_TRUE(WaitForFile(path + QStringLiteral(".ready")));
  InstanceLock next(path);
  EXPECT_EQ(next.tryLock(), InstanceLock::Attempt::kHeldElsewhere);
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(next.tryLock(), InstanceLock::Attempt::kTaken);
}

// A program started while the lock is held does not keep it once the
// holder lets it go.
TEST(InstanceLockTest, AProgramStartedByTheHolderDoesNotKeepIt) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("profile.lock"));
  auto holder = std::make_unique<InstanceLock>(path);
  ASSERT_EQ(holder->tryLock(), InstanceLock::Attempt::kTaken);
  QProcess helper;
  helper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(helper.waitForStarted());
  holder.reset();
  InstanceLock next(path);
  EXPECT_EQ(next.tryLock(), InstanceLock::Attempt::kTaken);
  helper.kill();
  helper.waitForFinished();
}

}  // namespace
