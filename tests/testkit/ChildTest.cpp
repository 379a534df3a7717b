#include "ChildTest.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <string>
#include <vector>

pid_t StartChildTest(const QByteArray& testName, const QList<QByteArray>& variables) {
  // Everything the child needs is made before the fork: after it, only
  // calls that are safe in a child of a threaded program.
  const QByteArray self = QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
  const QByteArray filter = "--gtest_filter=" + testName;
  // The child's environment is this one without the test runner's shard
  // variables (they would leave the single test out of the child's shard,
  // and the child would end having run nothing) and with `variables` added.
  const auto nameOf = [](const QByteArray& variable) { return variable.left(variable.indexOf('=')); };
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const QByteArray name = nameOf(QByteArray(*entry));
    const bool given = std::any_of(variables.begin(), variables.end(),
                                   [&](const QByteArray& variable) { return nameOf(variable) == name; });
    if (!given && !name.startsWith("GTEST_SHARD_") && name != "GTEST_TOTAL_SHARDS") environment.push_back(*entry);
  }
  for (const QByteArray& variable : variables) environment.push_back(variable.toStdString());
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const pid_t child = fork();
  if (child != 0) return child;
  const int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, 1);
  dup2(quiet, 2);
  char* argv[] = {const_cast<char*>(self.constData()), const_cast<char*>(filter.constData()), nullptr};
  execve(self.constData(), argv, envp.data());
  _exit(127);
}

int RunChildTest(const QByteArray& testName, const QList<QByteArray>& variables) {
  const pid_t child = StartChildTest(testName, variables);
  int status = 0;
  if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool WaitForFile(const QString& path) {
  for (int wait = 0; wait < 6000 && !QFile::exists(path); ++wait) QThread::msleep(10);
  return QFile::exists(path);
}

::testing::AssertionResult KillAtARandomMoment(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, WNOHANG) != 0)
    return ::testing::AssertionFailure() << "the child ended early with " << status;
  QThread::msleep(QRandomGenerator::global()->bounded(5, 60));
  kill(child, SIGKILL);
  if (waitpid(child, &status, 0) != child) return ::testing::AssertionFailure() << "the child could not be reaped";
  if (!WIFSIGNALED(status)) return ::testing::AssertionFailure() << "the child ended by itself with " << status;
  return ::testing::AssertionSuccess();
}
