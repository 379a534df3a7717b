#include "ChildTest.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <string>
#include <vector>

pid_t StartChildTest(const QByteArray& testName, const QList<QByteArray>& variables) {
  // Everything the child needs is made before the fork: after it, only
  // calls that are safe in a child of a threaded program.
  const QByteArray self = QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
  const QByteArray filter = "--gtest_filter=" + testName;
  std::vector<std::string> environment;
  for (const QByteArray& variable : variables) environment.push_back(variable.toStdString());
  const pid_t child = fork();
  if (child != 0) return child;
  const int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, 1);
  dup2(quiet, 2);
  for (std::string& variable : environment) putenv(variable.data());
  char* argv[] = {const_cast<char*>(self.constData()), const_cast<char*>(filter.constData()), nullptr};
  execv(self.constData(), argv);
  _exit(127);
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
