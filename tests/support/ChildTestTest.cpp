// The testkit's child test: the one test it names runs in the child whatever
// shard of its program the parent test runs in.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "testkit/ChildTest.h"
#include "testkit/ScopedEnvironment.h"
#include "testkit/TestFiles.h"

namespace {

const char* kMarkVariable = "TWDRAW_CHILD_TEST_MARK";

// Run by the test below in a child process: leaves the mark it is given.
TEST(StartChildTest, ChildLeavesItsMark) {
  const QString mark = qEnvironmentVariable(kMarkVariable);
  if (mark.isEmpty()) GTEST_SKIP() << "run by StartChildTest.TheChildRunsItsTestInEveryShard";
  WriteBytes(mark, "ran");
  std::_Exit(0);
}

// The shard variables the test runner gives the parent would leave the
// child's single test out of the child's shard, and the child would end at
// once having run nothing.
TEST(StartChildTest, TheChildRunsItsTestInEveryShard) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* index : {"0", "1"}) {
    SCOPED_TRACE(index);
    ScopedEnvironment shards;
    shards.set("GTEST_TOTAL_SHARDS", QStringLiteral("2"));
    shards.set("GTEST_SHARD_INDEX", QString::fromLatin1(index));
    const QString mark = dir.filePath(QStringLiteral("mark%1").arg(QLatin1String(index)));
    const pid_t child = StartChildTest("StartChildTest.ChildLeavesItsMark",
                                       {QByteArray(kMarkVariable) + '=' + QFile::encodeName(mark)});
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(mark), QByteArray("ran"));
  }
}

}  // namespace
