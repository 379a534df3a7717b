// One running process per user: a second start hands its files over and
// ends; the messages it sends are read strictly. The second process is this
// test program started again, running the real start-up code.

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "LogCapture.h"
#include "ShellTestSupport.h"
#include "platform/AtomicSwap.h"
#include "platform/InstanceLock.h"
#include "platform/LocalSocket.h"
#include "support/SettingsFileGuard.h"
#include "ui/ScriptedAlerts.h"
#include "ui/shell/CSStartup.h"

namespace {

constexpr char kChildVariable[] = "TWDRAW_SHELL_CHILD";

// What a whole start in the child half ("program") tells by its exit code.
constexpr int kTakenCode = 20;        // a running program took its files
constexpr int kProgramCode = 21;      // it became the program, listening
constexpr int kDeafProgramCode = 22;  // it became the program, not listening
constexpr int kUnansweredCode = 23;   // a program held the profile and never answered
// Its waits, "answer,quit wait,retry[,unanswered[,unreachable]]" in
// milliseconds.
constexpr char kWaitsVariable[] = "TWDRAW_SHELL_CHILD_WAITS";
// A named pipe it opens before it starts: it waits there until the pipe is
// opened for writing, so that several start at once.
constexpr char kBarrierVariable[] = "TWDRAW_SHELL_CHILD_BARRIER";
// The record the "record" half leaves in the profile's lock ("\\n" for a
// line end).
constexpr char kRecordVariable[] = "TWDRAW_SHELL_CHILD_RECORD";
// How many files it waits to open, once it is the program.
constexpr char kFilesVariable[] = "TWDRAW_SHELL_CHILD_FILES";

// Opens the named pipe for writing, which lets every start waiting at it
// go (and those that come to it later, while it stays open); -1 when no
// start comes to it.
int OpenGate(const QString& path) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO || clock.elapsed() > 30000) return fd;
    QThread::msleep(1);
  }
}

void Say(const QByteArray& line) {
  std::fputs((line + '\n').constData(), stdout);
  std::fflush(stdout);
}

// The child half: started by the tests below with a mode in the environment.
TEST(SingleInstanceChild, RunsTheRealStartUp) {
  const QByteArray mode = qgetenv(kChildVariable);
  if (mode.isEmpty()) GTEST_SKIP() << "run by SingleInstanceTest";
  RecordingDelegate delegate;
  CSStartup startup(delegate, QCoreApplication::arguments().mid(1));
  if (mode == "forward") std::_Exit(startup.run());
  if (mode == "handoff") std::_Exit(10 + int(startup.handToRunningInstance()));
  if (mode == "kernel") {
    startup.launch();
    const CSKernel* kernel = CSKernel::existingInstance();
    std::_Exit(kernel && kernel->appDelegate() == &delegate ? 0 : 6);
  }
  if (mode == "claim") {
    // Holds the profile without ever listening, until killed.
    if (startup.handToRunningInstance() != CSStartup::HandOff::NoneRunning) std::_Exit(7);
    Say("claimed");
    for (;;) pause();
  }
  if (mode == "record") {
    // Holds the profile's lock with the record given, until killed.
    QDir().mkpath(SingleInstanceProfileFolder());
    InstanceLock lock(SingleInstanceProfileLockPath());
    if (lock.tryLock() != InstanceLock::Attempt::kTaken) std::_Exit(7);
    if (!lock.setNote(qgetenv(kRecordVariable).replace("\\n", "\n"))) std::_Exit(8);
    Say("claimed");
    for (;;) pause();
  }
  if (mode == "program") {
    const QList<QByteArray> waits = qgetenv(kWaitsVariable).split(',');
    if (waits.size() >= 3) {
      CSStartup::Timings timings;
      timings.answerMilliseconds = waits[0].toInt();
      timings.quitWaitMilliseconds = waits[1].toInt();
      timings.retryMilliseconds = waits[2].toInt();
      if (waits.size() >= 4) timings.unansweredMilliseconds = waits[3].toInt();
      if (waits.size() >= 5) timings.unreachableMilliseconds = waits[4].toInt();
      startup.setTimings(timings);
    }
    if (const QByteArray barrier = qgetenv(kBarrierVariable); !barrier.isEmpty()) {
      Say("ready");
      const int fd = open(barrier.constData(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) std::_Exit(8);
      close(fd);
    }
    Say("asking");
    const CSStartup::HandOff handOff = startup.handToRunningInstance();
    if (handOff == CSStartup::HandOff::Taken) {
      Say("taken");
      std::_Exit(kTakenCode);
    }
    if (handOff != CSStartup::HandOff::NoneRunning) {
      Say("unanswered");
      std::_Exit(kUnansweredCode);
    }
    delegate.makeUntitled = false;
    startup.launch();
    Say("program");
    const int files = std::max(1, qEnvironmentVariableIntValue(kFilesVariable));
    qsizetype told = 0;
    SpinUntil([&] {
      for (; told < delegate.opened.size(); ++told) Say("opened " + QFile::encodeName(delegate.opened[told]));
      return delegate.opened.size() >= files;
    });
    std::_Exit(startup.isListening() ? kProgramCode : kDeafProgramCode);
  }
  std::_Exit(9);
}

// The child half's environment: its mode, and none of the parent's shard
// (the child's one test may fall in another shard, which would leave it
// doing nothing).
QProcessEnvironment ChildEnvironment(const char* mode) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kChildVariable), QString::fromLatin1(mode));
  environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  return environment;
}

class SingleInstanceTest : public ShellTest {
 protected:
  // Starts this program's child half; answers its exit code, or -1 when it
  // did not end (it is then killed).
  int runChild(const char* mode, const QStringList& arguments, const QString& workingFolder) {
    QProcess child;
    child.setProcessEnvironment(ChildEnvironment(mode));
    child.setWorkingDirectory(workingFolder);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--gtest_filter=SingleInstanceChild.*")} + arguments);
    if (!child.waitForStarted(30000)) return -1;
    // The parent must keep serving its socket while the child talks to it.
    if (!SpinUntil([&] { return child.state() == QProcess::NotRunning; })) {
      child.kill();
      child.waitForFinished();
      return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  }

  // Starts the child half and leaves it running.
  std::unique_ptr<QProcess> startChild(const char* mode, const QStringList& arguments) {
    auto child = std::make_unique<QProcess>();
    child->setProcessEnvironment(ChildEnvironment(mode));
    child->setWorkingDirectory(home());
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(),
                 QStringList{QStringLiteral("--gtest_filter=SingleInstanceChild.*")} + arguments);
    EXPECT_TRUE(child->waitForStarted(30000));
    return child;
  }
  // Its exit code once it ends, serving the socket meanwhile; -1 when it
  // does not end (it is then killed).
  static int finish(QProcess& child) {
    if (!SpinUntil([&] { return child.state() == QProcess::NotRunning; })) {
      child.kill();
      child.waitForFinished();
      return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  }
  static int code(CSStartup::HandOff handOff) { return 10 + int(handOff); }

  // Starts the child half as a whole start ("program") with the files and
  // the variables given (a null value takes the variable away); what it
  // says goes to files of the home folder, read by said() and shown by
  // told().
  std::unique_ptr<QProcess> startProgram(const QString& name, const QStringList& arguments,
                                         const QList<QPair<const char*, QByteArray>>& variables = {},
                                         const char* mode = "program") {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment environment = ChildEnvironment(mode);
    for (const auto& [variable, value] : variables) {
      if (value.isNull())
        environment.remove(QString::fromLatin1(variable));
      else
        environment.insert(QString::fromLatin1(variable), QString::fromLocal8Bit(value));
    }
    child->setProcessEnvironment(environment);
    child->setWorkingDirectory(home());
    child->setStandardOutputFile(outputPath(name, "out"));
    child->setStandardErrorFile(outputPath(name, "err"));
    child->start(QCoreApplication::applicationFilePath(),
                 QStringList{QStringLiteral("--gtest_filter=SingleInstanceChild.*")} + arguments);
    EXPECT_TRUE(child->waitForStarted(30000));
    return child;
  }
  QString outputPath(const QString& name, const char* channel) const {
    return home() + QStringLiteral("/child-") + name + QLatin1Char('.') + QLatin1String(channel);
  }
  // What the child named so wrote on stdout ("out") or stderr ("err").
  QByteArray said(const QString& name, const char* channel = "out") const {
    QFile output(outputPath(name, channel));
    return output.open(QIODevice::ReadOnly) ? output.readAll() : QByteArray();
  }
  std::string told(const QString& name) const {
    return ("stdout:\n" + said(name) + "stderr:\n" + said(name, "err")).toStdString();
  }
  // The files the child that became the program opened.
  QStringList openedBy(const QString& name) const {
    QStringList paths;
    for (const QByteArray& line : said(name).split('\n')) {
      if (line.startsWith("opened ")) paths << QFile::decodeName(line.mid(7));
    }
    paths.sort();
    return paths;
  }
  static bool isWaiting(const QByteArray& stderrText) { return stderrText.contains("is still quitting"); }

  // Sends one message as a second start would, serving the event loop
  // meanwhile: the server is this process too.
  static void send(const QString& server, const QByteArray& message) {
    QLocalSocket socket;
    socket.connectToServer(server);
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(FrameOpenMessage(message));
    SpinUntil([&] { return socket.bytesToWrite() == 0 || socket.state() != QLocalSocket::ConnectedState; });
    socket.disconnectFromServer();
    SpinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; });
  }
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsFilesToTheFirstAndEnds) {
  RecordingDelegate first;
  CSStartup startup(first, {}, home());
  startup.launch();
  ASSERT_TRUE(startup.isListening());
  Spin();
  ASSERT_EQ(first.untitledCount, 1);

  const QString folder = home() + QStringLiteral("/files");
  QDir().mkpath(folder + QStringLiteral("/sub"));
  const QString one = file(QStringLiteral("one.txt"));
  const QString two = file(QStringLiteral("sub/two.txt"));
  EXPECT_EQ(runChild("forward", {QStringLiteral("one.txt"), QStringLiteral("sub/./two.txt")}, folder), 0);
  ASSERT_TRUE(SpinUntil([&] { return first.opened.size() == 2; }));
  // Absolute, and opened as openFiles walks them: the last first.
  EXPECT_EQ(first.opened, (QStringList{two, one}));

  // Refused whole: a relative path, a message over the cap, a stranger's
  // header. A message without files only brings the front window forward.
  const QString three = file(QStringLiteral("three.txt"));
  send(startup.serverName(), EncodeOpenMessage({QStringLiteral("relative.txt")}, false));
  QByteArray huge = EncodeOpenMessage({three}, false);
  huge += QByteArray(kMaxOpenMessageBytes, 'x') + '\0';
  send(startup.serverName(), huge);
  send(startup.serverName(), QByteArrayLiteral("hello\n") + QFile::encodeName(three) + '\0');
  send(startup.serverName(), EncodeOpenMessage({}, false));
  send(startup.serverName(), EncodeOpenMessage({three}, false));
  ASSERT_TRUE(SpinUntil([&] { return first.opened.size() >= 3; }));
  Spin();
  EXPECT_EQ(first.opened, (QStringList{two, one, three}));
  EXPECT_EQ(first.untitledCount, 1);
}

// Windows the program keeps but nobody sees (every tab of a group hidden)
// come back when the user starts the program again: the start hands its
// request over and ends, so the running program must show something.
TEST_F(SingleInstanceTest, AStartHandedToAProgramWhoseWindowsAreAllHiddenShowsThem) {
  RecordingDelegate first;
  first.makeUntitled = false;
  CSStartup startup(first, {}, home());
  startup.launch();
  ASSERT_TRUE(startup.isListening());
  first.makeUntitled = true;
  for (const bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "a group of two" : "two windows of their own");
    CloseAllWindows();
    QWidget* a = RecordingDelegate::makeWindow(std::make_unique<TestDocument>(file("a.txt")), "a.txt", QString());
    QWidget* b = RecordingDelegate::makeWindow(std::make_unique<TestDocument>(file("b.txt")), "b.txt", QString());
    MakeKeyAndOrderFront(a);
    MakeKeyAndOrderFront(b);
    if (grouped)
      WindowOrder::shared().addTabbedWindow(WindowOfWidget(a), WindowOfWidget(b), WindowOrder::Ordering::Above);
    Spin();
    a->hide();
    b->hide();
    ASSERT_TRUE(OrderedControllers().isEmpty());
    send(startup.serverName(), EncodeOpenMessage({}, false));
    ASSERT_TRUE(SpinUntil([&] { return a->isVisible() || b->isVisible(); }));
    Spin();
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(a->isVisible(), !grouped);  // a hidden tab stays behind the shown one
    EXPECT_EQ(first.untitledCount, 0);
  }
  // With none at all, a new document.
  CloseAllWindows();
  send(startup.serverName(), EncodeOpenMessage({}, false));
  EXPECT_TRUE(SpinUntil([&] { return first.untitledCount == 1; }));
}

// A start made while the program quits is not taken by it (it would be lost
// as the program ends): the start waits for the program to end and then
// starts as the program itself.
TEST_F(SingleInstanceTest, AStartWhileTheProgramQuitsWaitsForItToEndAndThenStartsAlone) {
  ScriptedAlerts alerts;
  RecordingDelegate first;
  first.makeUntitled = false;
  auto startup = std::make_unique<CSStartup>(first, QStringList{}, home());
  startup->launch();
  const QString a = file(QStringLiteral("a.txt"));
  ASSERT_TRUE(first.applicationOpenFile(a));
  Spin();
  TestDoc(ControllerForPath(a))->setDirty(true);
  first.terminate();
  ASSERT_EQ(alerts.pendingCount(), 1);  // "Save changes?" holds the quit

  std::unique_ptr<QProcess> second = startChild("handoff", {QStringLiteral("files/b.txt")});
  ASSERT_TRUE(SpinUntil([&] { return startup->waitingStarts() == 1; }));
  ASSERT_TRUE(alerts.answer(QStringLiteral("Don't Save")));
  Spin();
  EXPECT_EQ(first.exitCount, 1);
  EXPECT_EQ(second->state(), QProcess::Running);  // until the process is gone
  startup.reset();                                // as the process ends
  EXPECT_EQ(finish(*second), code(CSStartup::HandOff::NoneRunning));
  EXPECT_EQ(first.opened, QStringList{a});
}

// Cancelled at "Save changes?", the quit hands the waiting start its
// request after all, and later starts are taken as before.
TEST_F(SingleInstanceTest, AQuitCancelledTakesTheWaitingStartAndListensAgain) {
  ScriptedAlerts alerts;
  RecordingDelegate first;
  first.makeUntitled = false;
  CSStartup startup(first, {}, home());
  startup.launch();
  const QString a = file(QStringLiteral("a.txt"));
  const QString b = file(QStringLiteral("b.txt"));
  const QString c = file(QStringLiteral("c.txt"));
  ASSERT_TRUE(first.applicationOpenFile(a));
  Spin();
  TestDoc(ControllerForPath(a))->setDirty(true);
  first.terminate();
  ASSERT_EQ(alerts.pendingCount(), 1);

  std::unique_ptr<QProcess> second = startChild("handoff", {QStringLiteral("files/b.txt")});
  ASSERT_TRUE(SpinUntil([&] { return startup.waitingStarts() == 1; }));
  EXPECT_EQ(first.opened, QStringList{a});
  ASSERT_TRUE(alerts.answer(QStringLiteral("Cancel")));
  EXPECT_EQ(finish(*second), code(CSStartup::HandOff::Taken));
  EXPECT_EQ(first.exitCount, 0);
  EXPECT_EQ(first.opened, (QStringList{a, b}));

  EXPECT_EQ(finish(*startChild("handoff", {QStringLiteral("files/c.txt")})), code(CSStartup::HandOff::Taken));
  ASSERT_TRUE(SpinUntil([&] { return first.opened.size() == 3; }));
  EXPECT_EQ(first.opened.last(), c);
}

// Two starts kept by a quitting program that then ends: one of them becomes
// the program and the other hands it its files.
TEST_F(SingleInstanceTest, TwoStartsHeldByAQuitThatEndsGiveOneProgramWithBothFiles) {
  ScriptedAlerts alerts;
  RecordingDelegate first;
  first.makeUntitled = false;
  auto startup = std::make_unique<CSStartup>(first, QStringList{}, home());
  startup->launch();
  const QString a = file(QStringLiteral("a.txt"));
  ASSERT_TRUE(first.applicationOpenFile(a));
  Spin();
  TestDoc(ControllerForPath(a))->setDirty(true);
  first.terminate();
  ASSERT_EQ(alerts.pendingCount(), 1);

  // The one that becomes the program reopens what the quit left open too.
  const QStringList files{a, file(QStringLiteral("b.txt")), file(QStringLiteral("c.txt"))};
  const QList<QPair<const char*, QByteArray>> three{{kFilesVariable, "3"}};
  std::unique_ptr<QProcess> b = startProgram(QStringLiteral("b"), {files[1]}, three);
  std::unique_ptr<QProcess> c = startProgram(QStringLiteral("c"), {files[2]}, three);
  ASSERT_TRUE(SpinUntil([&] { return startup->waitingStarts() == 2; }));
  ASSERT_TRUE(alerts.answer(QStringLiteral("Don't Save")));
  Spin();
  EXPECT_EQ(first.exitCount, 1);
  startup.reset();  // as the process ends
  const int bCode = finish(*b);
  const int cCode = finish(*c);
  EXPECT_EQ(std::min(bCode, cCode), kTakenCode) << told(QStringLiteral("b")) << told(QStringLiteral("c"));
  EXPECT_EQ(std::max(bCode, cCode), kProgramCode) << told(QStringLiteral("b")) << told(QStringLiteral("c"));
  EXPECT_EQ(openedBy(bCode == kProgramCode ? QStringLiteral("b") : QStringLiteral("c")), files);
  EXPECT_EQ(first.opened, QStringList{a});
}

// Starts let go at the same moment, with no program running: one becomes
// the program and opens every start's file.
TEST_F(SingleInstanceTest, StartsReleasedTogetherGiveOneProgram) {
  const QString barrier = home() + QStringLiteral("/barrier");
  for (int count = 2; count <= 4; ++count) {
    SCOPED_TRACE(count);
    QFile::remove(barrier);
    ASSERT_EQ(mkfifo(QFile::encodeName(barrier).constData(), 0600), 0);
    QStringList files;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < count; ++i) {
      const QString name = QStringLiteral("%1-%2").arg(count).arg(i);
      files << file(name + QStringLiteral(".txt"));
      starts.push_back(
          startProgram(name, {files.last()},
                       {{kFilesVariable, QByteArray::number(count)}, {kBarrierVariable, QFile::encodeName(barrier)}}));
    }
    for (int i = 0; i < count; ++i) {
      const QString name = QStringLiteral("%1-%2").arg(count).arg(i);
      ASSERT_TRUE(SpinUntil([&] { return said(name).contains("ready"); })) << told(name);
    }
    // Every start waits to open the pipe; opened for writing, it lets all go.
    const int gate = OpenGate(barrier);
    ASSERT_GE(gate, 0);
    QList<int> codes;
    QString program;
    std::string output;
    for (int i = 0; i < count; ++i) {
      const QString name = QStringLiteral("%1-%2").arg(count).arg(i);
      codes << finish(*starts[i]);
      if (codes.last() != kTakenCode) program = name;
      output += name.toStdString() + ":\n" + told(name);
    }
    close(gate);
    std::sort(codes.begin(), codes.end());
    QList<int> expected(count - 1, kTakenCode);
    expected << kProgramCode;
    EXPECT_EQ(codes, expected) << output;
    files.sort();
    EXPECT_EQ(openedBy(program), files) << output;
  }
}

// The kernel drops the claim of a program killed outright: the next start
// is the program without waiting, and takes over the name its server left.
TEST_F(SingleInstanceTest, AProgramKilledOutrightLetsTheNextStartLaunchAtOnce) {
  std::unique_ptr<QProcess> killed =
      startProgram(QStringLiteral("killed"), {file(QStringLiteral("a.txt"))}, {{kFilesVariable, "1000"}});
  ASSERT_TRUE(SpinUntil([&] { return said(QStringLiteral("killed")).contains("program"); }))
      << told(QStringLiteral("killed"));
  killed->kill();
  ASSERT_TRUE(killed->waitForFinished(30000));
  // A start that had to wait would sleep two minutes before asking again.
  const QString b = file(QStringLiteral("b.txt"));
  std::unique_ptr<QProcess> next = startProgram(QStringLiteral("next"), {b}, {{kWaitsVariable, "10000,10000,120000"}});
  EXPECT_EQ(finish(*next), kProgramCode) << told(QStringLiteral("next"));
  EXPECT_EQ(openedBy(QStringLiteral("next")), QStringList{b});

  // Killed while a start keeps asking it: that start is the program.
  std::unique_ptr<QProcess> holder = startProgram(QStringLiteral("holder"), {}, {}, "claim");
  ASSERT_TRUE(SpinUntil([&] { return said(QStringLiteral("holder")).contains("claimed"); }))
      << told(QStringLiteral("holder"));
  const QString c = file(QStringLiteral("c.txt"));
  std::unique_ptr<QProcess> waiting =
      startProgram(QStringLiteral("waiting"), {c}, {{kWaitsVariable, "10000,50,50,120000"}});
  ASSERT_TRUE(SpinUntil([&] { return said(QStringLiteral("waiting")).contains("asking"); }))
      << told(QStringLiteral("waiting"));
  QElapsedTimer asked;
  asked.start();
  SpinUntil([&] { return asked.elapsed() > 300; });
  EXPECT_EQ(waiting->state(), QProcess::Running);
  holder->kill();
  ASSERT_TRUE(holder->waitForFinished(30000));
  EXPECT_EQ(finish(*waiting), kProgramCode) << told(QStringLiteral("waiting"));
  EXPECT_EQ(openedBy(QStringLiteral("waiting")), QStringList{c});
}

// A start made while "Save changes?" holds the quit waits as long as the
// question is up, and says so on stderr: when the quit goes on it becomes
// the program with its file; when the quit is cancelled the running
// program opens it.
TEST_F(SingleInstanceTest, AStartHeldPastTheQuitWaitIsTakenWhenTheQuitIsAnswered) {
  for (const bool dontSave : {true, false}) {
    SCOPED_TRACE(dontSave ? "Don't Save" : "Cancel");
    CloseAllWindows();
    ScriptedAlerts alerts;
    RecordingDelegate first;
    first.makeUntitled = false;
    auto startup = std::make_unique<CSStartup>(first, QStringList{}, home());
    startup->launch();
    const QString a = file(QStringLiteral("a.txt"));
    ASSERT_TRUE(first.applicationOpenFile(a));
    Spin();
    TestDoc(ControllerForPath(a))->setDirty(true);
    first.terminate();
    ASSERT_EQ(alerts.pendingCount(), 1);

    const QString name = dontSave ? QStringLiteral("after-dont-save") : QStringLiteral("after-cancel");
    const QString b = file(name + QStringLiteral(".txt"));
    std::unique_ptr<QProcess> start =
        startProgram(name, {b}, {{kWaitsVariable, "10000,100,50"}, {kFilesVariable, dontSave ? "2" : "1"}});
    ASSERT_TRUE(SpinUntil([&] { return startup->waitingStarts() == 1 && isWaiting(said(name, "err")); })) << told(name);
    Spin();
    EXPECT_EQ(start->state(), QProcess::Running);
    ASSERT_TRUE(alerts.answer(dontSave ? QStringLiteral("Don't Save") : QStringLiteral("Cancel")));
    if (dontSave) {
      Spin();
      EXPECT_EQ(first.exitCount, 1);
      EXPECT_EQ(start->state(), QProcess::Running);  // until the process is gone
      startup.reset();
      EXPECT_EQ(finish(*start), kProgramCode) << told(name);
      EXPECT_EQ(openedBy(name), (QStringList{a, b}));  // the reopen list and its own
      EXPECT_EQ(first.opened, QStringList{a});
    } else {
      EXPECT_EQ(finish(*start), kTakenCode) << told(name);
      EXPECT_EQ(first.exitCount, 0);
      EXPECT_EQ(first.opened, (QStringList{a, b}));
    }
  }
}

// The user who starts the program again while a quit asks a question sees
// the question: its window comes to the front.
TEST_F(SingleInstanceTest, AStartDuringTheQuitBringsTheQuestionForward) {
  ScriptedAlerts alerts;
  RecordingDelegate first;
  first.makeUntitled = false;
  CSStartup startup(first, {}, home());
  startup.launch();
  const QString a = file(QStringLiteral("a.txt"));
  ASSERT_TRUE(first.applicationOpenFile(a));
  Spin();
  TestDoc(ControllerForPath(a))->setDirty(true);
  const QString b = file(QStringLiteral("b.txt"));
  ASSERT_TRUE(first.applicationOpenFile(b));
  Spin();
  first.terminate();
  ASSERT_EQ(alerts.pendingCount(), 1);
  CSDocumentWC* asking = ControllerForPath(a);
  ASSERT_NE(asking, nullptr);
  ASSERT_TRUE(asking->isShowingSaveAlert());
  // Another window of the program's comes in front of the question.
  QWidget* other = RecordingDelegate::makeWindow(std::make_unique<TestDocument>(), QStringLiteral("Other"), QString());
  MakeKeyAndOrderFront(other);
  Spin();
  ASSERT_NE(OrderedControllers().value(0), asking);

  send(startup.serverName(), EncodeOpenMessage({file(QStringLiteral("c.txt"))}, false));
  ASSERT_TRUE(SpinUntil([&] { return OrderedControllers().value(0) == asking; }));
  EXPECT_EQ(first.opened, (QStringList{a, b}));
  ASSERT_TRUE(alerts.answer(QStringLiteral("Cancel")));
}

// From the quit's last phase on, a start gets no silence it could take for
// an answer: while the program waits for a slow removal the start finds no
// server and the profile held, and waits; once the program has ended it
// becomes the program itself.
TEST_F(SingleInstanceTest, AStartInTheQuitsLastPhaseWaitsForTheProgramToEnd) {
  const QString barrier = home() + QStringLiteral("/barrier");
  ASSERT_EQ(mkfifo(QFile::encodeName(barrier).constData(), 0600), 0);
  RecordingDelegate first;
  first.makeUntitled = false;
  auto startup = std::make_unique<CSStartup>(first, QStringList{}, home());
  startup->launch();
  const QString b = file(QStringLiteral("b.txt"));
  // The start answers silence as taken after 0.1 s; it says it waits after
  // 0.3 s.
  std::unique_ptr<QProcess> start = startProgram(
      QStringLiteral("last"), {b}, {{kWaitsVariable, "100,300,50"}, {kBarrierVariable, QFile::encodeName(barrier)}});
  ASSERT_TRUE(SpinUntil([&] { return said(QStringLiteral("last")).contains("ready"); }))
      << told(QStringLiteral("last"));

  // The removal is held until the quit has begun and the start has either
  // met the silence (it then ends) or is waiting for the program to end.
  std::atomic<bool> quitting{false};
  std::atomic<int> gate{-1};
  const QString out = outputPath(QStringLiteral("last"), "out");
  const QString err = outputPath(QStringLiteral("last"), "err");
  const AtomicSwapFaultHook previous = SetAtomicSwapFaultHook([&](AtomicSwapStep step) {
    if (step != AtomicSwapStep::Remove) return 0;
    QElapsedTimer clock;
    clock.start();
    while (!quitting && clock.elapsed() < 30000) QThread::msleep(5);
    gate = OpenGate(barrier);
    const auto read = [](const QString& path) {
      QFile output(path);
      return output.open(QIODevice::ReadOnly) ? output.readAll() : QByteArray();
    };
    while (!read(out).contains("taken") && !isWaiting(read(err)) && clock.elapsed() < 60000) QThread::msleep(5);
    return 0;
  });
  RemoveItemTreeInBackground(file(QStringLiteral("old.txt")));
  QObject::connect(&first, &CSDocumentAppDelegate::quittingChanged, [&](bool now) { quitting = now; });
  first.terminate();
  SetAtomicSwapFaultHook(previous);
  EXPECT_EQ(first.exitCount, 1);
  EXPECT_TRUE(isWaiting(said(QStringLiteral("last"), "err"))) << told(QStringLiteral("last"));
  EXPECT_EQ(start->state(), QProcess::Running);
  startup.reset();  // as the process ends
  EXPECT_EQ(finish(*start), kProgramCode) << told(QStringLiteral("last"));
  EXPECT_EQ(openedBy(QStringLiteral("last")), QStringList{b});
  if (gate >= 0) close(gate);
}

// A program that cannot listen says so and keeps trying, so that later
// starts, which find it holding the profile, reach it once it can.
TEST_F(SingleInstanceTest, AListenThatFailsIsLoggedAndTriedAgain) {
  RecordingDelegate first;
  first.makeUntitled = false;
  CSStartup startup(first, {}, home());
  // Something that is no socket, and that no removal of a socket takes
  // away, stands on the name.
  const QString blocker = startup.serverName();
  ASSERT_TRUE(QDir().mkpath(blocker + QStringLiteral("/inside")));
  LogCapture log;
  startup.launch();
  EXPECT_TRUE(startup.holdsProfile());
  EXPECT_FALSE(startup.isListening());
  EXPECT_TRUE(log.text().contains(QStringLiteral("Can't listen for other starts on ") + startup.serverName()))
      << log.text().toStdString();
  ASSERT_TRUE(QDir(blocker).removeRecursively());
  EXPECT_TRUE(SpinUntil([&] { return startup.isListening(); }));
  EXPECT_EQ(finish(*startChild("handoff", {QStringLiteral("files/a.txt")})), code(CSStartup::HandOff::Taken));
  EXPECT_TRUE(SpinUntil([&] { return first.opened.size() == 1; }));
}

// A squatter's item at the folder name /tmp/twdraw-<uid>, which programs
// once used for their sockets: made for the life of the object where the
// name is free, and taken away after.
class SquattedTempFolder {
 public:
  enum class Kind { kOpenFolder, kLink };
  SquattedTempFolder(Kind kind, const QString& target) {
    const QByteArray path = QFile::encodeName(name());
    // Another user's, where this process may give it away.
    const uid_t other = geteuid() == 0 ? 65534 : geteuid();
    if (kind == Kind::kOpenFolder) {
      if (mkdir(path.constData(), 0777) != 0) return;
      m_made = true;
      chmod(path.constData(), 0777);
      if (lchown(path.constData(), other, other) != 0) {
      }
    } else {
      const QByteArray to = QFile::encodeName(target);
      if (mkdir(to.constData(), 0777) == 0) {
        chmod(to.constData(), 0777);
        if (lchown(to.constData(), other, other) != 0) {
        }
      }
      if (symlink(to.constData(), path.constData()) != 0) return;
      m_made = true;
    }
  }
  ~SquattedTempFolder() {
    if (m_made && !QFile::remove(name())) QDir().rmdir(name());
  }
  bool made() const { return m_made; }
  static QString name() { return QStringLiteral("/tmp/twdraw-") + QString::number(geteuid()); }

 private:
  bool m_made = false;
};

// A start reaches the running program whatever temporary folder, runtime
// folder or spelling of the home folder either was given: it finds the
// program's socket named in the profile's lock.
TEST_F(SingleInstanceTest, AStartInAnotherEnvironmentHandsItsFilesToTheRunningProgram) {
  const QString shortTemp = home() + QStringLiteral("/tmp-a");
  const QString otherTemp = home() + QStringLiteral("/tmp-b");
  // 120 bytes, too long for a socket's path with the server's name in it.
  QString longTemp = home() + QStringLiteral("/tmp-long-");
  longTemp += QString(120 - longTemp.size(), QLatin1Char('x'));
  ASSERT_EQ(QFile::encodeName(longTemp).size(), 120);
  QString longRuntime = home() + QStringLiteral("/runtime-long-");
  longRuntime += QString(100 - longRuntime.size(), QLatin1Char('r'));
  const QString runtimeA = home() + QStringLiteral("/run-a");
  const QString runtimeB = home() + QStringLiteral("/run-b");
  for (const QString& folder : {shortTemp, otherTemp, longTemp, longRuntime, runtimeA, runtimeB}) {
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // The home folder by another path, through a link.
  const QString linkedHome = home() + QStringLiteral("-link");
  QFile::remove(linkedHome);
  ASSERT_TRUE(QFile::link(home(), linkedHome));
  const auto removeLink = qScopeGuard([&] { QFile::remove(linkedHome); });
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  const QByteArray none;  // the variable taken away
  struct Side {
    QString temp;
    QByteArray runtime;  // null: none named
    QString home;
    QByteArray config;  // null: none named
  };
  const Side usual{shortTemp, runtime, home(), config};
  struct {
    const char* name;
    Side program, start;
    std::optional<SquattedTempFolder::Kind> squat;
  } cases[] = {
      {"another TMPDIR", usual, {otherTemp, runtime, home(), config}, {}},
      {"a TMPDIR of 120 bytes for both", {longTemp, runtime, home(), config}, {longTemp, runtime, home(), config}, {}},
      {"no runtime folder and two TMPDIRs", {shortTemp, none, home(), config}, {otherTemp, none, home(), config}, {}},
      {"a runtime folder too long for the socket",
       {shortTemp, QFile::encodeName(longRuntime), home(), config},
       {shortTemp, QFile::encodeName(longRuntime), home(), config},
       {}},
      {"two runtime folders",
       {shortTemp, QFile::encodeName(runtimeA), home(), config},
       {shortTemp, QFile::encodeName(runtimeB), home(), config},
       {}},
      {"a runtime folder for the program, none for the start",
       {shortTemp, QFile::encodeName(runtimeA), home(), config},
       {otherTemp, none, home(), config},
       {}},
      {"none for the program, a runtime folder for the start",
       {shortTemp, none, home(), config},
       {otherTemp, QFile::encodeName(runtimeB), home(), config},
       {}},
      {"the home folder through a link",
       {shortTemp, runtime, home(), none},
       {shortTemp, runtime, linkedHome, none},
       {}},
      {"an open folder squatting on /tmp/twdraw-<uid> and no runtime folder",
       {shortTemp, none, home(), config},
       {otherTemp, none, home(), config},
       SquattedTempFolder::Kind::kOpenFolder},
      {"a link squatting on /tmp/twdraw-<uid> and no runtime folder",
       {shortTemp, none, home(), config},
       {otherTemp, none, home(), config},
       SquattedTempFolder::Kind::kLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<SquattedTempFolder> squat;
    if (c.squat) {
      squat.emplace(*c.squat, home() + QStringLiteral("/squatter"));
      if (!squat->made()) {
        std::printf("[ SKIPPED  ] %s: %s is taken\n", c.name, qPrintable(SquattedTempFolder::name()));
        continue;
      }
    }
    ScopedEnvironment environment;
    environment.set("TMPDIR", c.program.temp);
    environment.set("XDG_RUNTIME_DIR", QString::fromLocal8Bit(c.program.runtime));
    environment.set("HOME", c.program.home);
    environment.set("XDG_CONFIG_HOME", QString::fromLocal8Bit(c.program.config));
    RecordingDelegate first;
    first.makeUntitled = false;
    auto startup = std::make_unique<CSStartup>(first, QStringList{}, home());
    startup->launch();
    EXPECT_TRUE(startup->holdsProfile());
    EXPECT_TRUE(startup->isListening());
    const QString socket = startup->serverName();
    const QString name =
        QString::fromLatin1(c.name).replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    const QString path = file(name + QStringLiteral(".txt"));
    std::unique_ptr<QProcess> start = startProgram(name, {path},
                                                   {{"TMPDIR", QFile::encodeName(c.start.temp)},
                                                    {"XDG_RUNTIME_DIR", c.start.runtime},
                                                    {"HOME", QFile::encodeName(c.start.home)},
                                                    {"XDG_CONFIG_HOME", c.start.config},
                                                    {kWaitsVariable, "10000,10000,50,10000"}});
    EXPECT_EQ(finish(*start), kTakenCode) << told(name);
    EXPECT_TRUE(SpinUntil([&] { return first.opened.contains(path); })) << told(name);
    startup.reset();
    // A folder the program made for its socket goes with it.
    const QString socketFolder = QFileInfo(socket).path();
    if (socketFolder.startsWith(QStringLiteral("/tmp/twdraw-")))
      EXPECT_FALSE(QFileInfo::exists(socketFolder)) << socket.toStdString();
  }
}

// A process that holds the profile but never listens (hung, or unable to)
// and never said it quits keeps a start asking only for a while: the start
// then says what it found and ends.
TEST_F(SingleInstanceTest, AHolderThatNeverListensIsReportedAndTheStartEnds) {
  std::unique_ptr<QProcess> holder = startProgram(QStringLiteral("deaf"), {}, {}, "claim");
  ASSERT_TRUE(SpinUntil([&] { return said(QStringLiteral("deaf")).contains("claimed"); }))
      << told(QStringLiteral("deaf"));
  const QString name = QStringLiteral("asking");
  std::unique_ptr<QProcess> start =
      startProgram(name, {file(QStringLiteral("a.txt"))}, {{kWaitsVariable, "10000,100,20,500"}});
  EXPECT_EQ(finish(*start), kUnansweredCode) << told(name);
  const QByteArray errors = said(name, "err");
  EXPECT_EQ(errors.count("TWdraw is running but does not answer"), 1) << told(name);
  EXPECT_FALSE(isWaiting(errors)) << told(name);
  holder->kill();
  holder->waitForFinished(30000);
}

// A program that holds the profile and records a socket that cannot be
// reached from where a start runs (a sandbox with a /tmp of its own) is
// neither waited for without end nor joined by a second program: the start
// says so and ends.
TEST_F(SingleInstanceTest, AStartThatCannotReachTheRecordedSocketSaysSoAndEnds) {
  const QString gone = home() + QStringLiteral("/elsewhere/twdraw-socket");
  std::unique_ptr<QProcess> holder = startProgram(
      QStringLiteral("holder"), {}, {{kRecordVariable, "socket " + QFile::encodeName(gone) + "\\n"}}, "record");
  ASSERT_TRUE(SpinUntil([&] { return said(QStringLiteral("holder")).contains("claimed"); }))
      << told(QStringLiteral("holder"));
  const QString name = QStringLiteral("outside");
  std::unique_ptr<QProcess> start =
      startProgram(name, {file(QStringLiteral("a.txt"))}, {{kWaitsVariable, "10000,10000,20,60000,300"}});
  EXPECT_EQ(finish(*start), kUnansweredCode) << told(name);
  const QByteArray errors = said(name, "err");
  EXPECT_EQ(errors.count("cannot be reached from here"), 1) << told(name);
  EXPECT_TRUE(errors.contains(QFile::encodeName(gone))) << told(name);
  EXPECT_FALSE(said(name).contains("program")) << told(name);
  holder->kill();
  holder->waitForFinished(30000);
}

// A socket named in the profile's lock at which another user's process
// listens is told nothing: the start says so and ends.
TEST_F(SingleInstanceTest, AStartTellsAnotherUsersProcessNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "a process of another user needs the test to run as root";
  QTemporaryDir shared(QStringLiteral("/tmp/twdraw-stranger-XXXXXX"));
  ASSERT_TRUE(shared.isValid());
  ASSERT_EQ(chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
  const QString path = shared.filePath(QStringLiteral("s"));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray encoded = QFile::encodeName(path);
  ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  const pid_t stranger = fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    // Only system calls from here: the parent has threads.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 8) != 0)
      _exit(2);
    if (write(ready[1], "r", 1) != 1) _exit(2);
    for (;;) {
      const int connection = accept(fd, nullptr, nullptr);
      char byte = 0;
      if (connection >= 0 && read(connection, &byte, 1) > 0) _exit(3);  // it was told something
      if (connection >= 0) close(connection);
    }
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);

  ASSERT_TRUE(QDir().mkpath(SingleInstanceProfileFolder()));
  InstanceLock holder(SingleInstanceProfileLockPath());
  ASSERT_EQ(holder.tryLock(), InstanceLock::Attempt::kTaken);
  ASSERT_TRUE(holder.setNote("socket " + encoded + "\n"));
  const QString name = QStringLiteral("stranger");
  std::unique_ptr<QProcess> start =
      startProgram(name, {file(QStringLiteral("a.txt"))}, {{kWaitsVariable, "10000,10000,20,60000,60000"}});
  EXPECT_EQ(finish(*start), kUnansweredCode) << told(name);
  EXPECT_EQ(said(name, "err").count("belongs to another user"), 1) << told(name);
  int status = 0;
  EXPECT_EQ(waitpid(stranger, &status, WNOHANG), 0) << "the other user's process was told something";
  kill(stranger, SIGKILL);
  waitpid(stranger, &status, 0);
}

// Without a runtime folder the program's socket goes in a folder of its
// own, named in the profile's lock: removed when the program ends, and by
// the next program when it was killed.
TEST_F(SingleInstanceTest, ASocketFolderOfItsOwnGoesWithTheProgramOrWithTheNext) {
  ScopedEnvironment environment;
  environment.set("XDG_RUNTIME_DIR", QString());
  {
    RecordingDelegate names;
    const CSStartup probe(names, {}, home());
    if (!probe.serverName().isEmpty())
      GTEST_SKIP() << "this machine has a runtime folder: " << probe.serverName().toStdString();
  }
  std::unique_ptr<QProcess> killed = startProgram(QStringLiteral("killed"), {file(QStringLiteral("a.txt"))},
                                                  {{"XDG_RUNTIME_DIR", QByteArray()}, {kFilesVariable, "1000"}});
  ASSERT_TRUE(SpinUntil([&] { return said(QStringLiteral("killed")).contains("program"); }))
      << told(QStringLiteral("killed"));
  QFile lock(SingleInstanceProfileLockPath());
  ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
  const CSProfileRecord record = ParseProfileRecord(lock.readAll());
  ASSERT_FALSE(record.folder.isEmpty());
  EXPECT_TRUE(record.folder.startsWith(QStringLiteral("/tmp/twdraw-")));
  EXPECT_EQ(QFileInfo(record.socket).path(), record.folder);
  EXPECT_TRUE(IsLocalSocketFile(record.socket));
  killed->kill();
  ASSERT_TRUE(killed->waitForFinished(30000));
  EXPECT_TRUE(QFileInfo::exists(record.folder));

  RecordingDelegate next;
  next.makeUntitled = false;
  auto startup = std::make_unique<CSStartup>(next, QStringList{}, home());
  startup->launch();
  ASSERT_TRUE(startup->holdsProfile());
  EXPECT_FALSE(QFileInfo::exists(record.folder));
  const QString own = QFileInfo(startup->serverName()).path();
  ASSERT_NE(own, record.folder);
  EXPECT_TRUE(QFileInfo::exists(own));
  startup.reset();
  EXPECT_FALSE(QFileInfo::exists(own));
}

// A document whose save calls the test back, on the thread that saves.
class HeldDocument : public TestDocument {
 public:
  using TestDocument::TestDocument;
  std::function<void()> whileSaving;
  bool saveCore(const QString& path, bool inPlace, CSError* error) override {
    if (whileSaving) std::exchange(whileSaving, nullptr)();
    return TestDocument::saveCore(path, inPlace, error);
  }
};

// A start made while the quit saves for longer than a start waits for an
// answer has its request in the program's socket, unanswered: the start
// goes on waiting, and its file opens once the quit is over.
TEST_F(SingleInstanceTest, AStartDuringALongSaveOfTheQuitIsTakenAfterIt) {
  ScriptedAlerts alerts;
  RecordingDelegate first;
  first.makeUntitled = false;
  auto startup = std::make_unique<CSStartup>(first, QStringList{}, home());
  startup->launch();
  const QString a = file(QStringLiteral("a.txt"));
  auto document = std::make_unique<HeldDocument>(a);
  HeldDocument* held = document.get();
  QWidget* window = RecordingDelegate::makeWindow(std::move(document), QStringLiteral("a.txt"), QString());
  MakeKeyAndOrderFront(window);
  Spin();
  held->setDirty(true);
  first.terminate();
  ASSERT_EQ(alerts.pendingCount(), 1);

  const QString name = QStringLiteral("during-save");
  const QString b = file(QStringLiteral("b.txt"));
  std::unique_ptr<QProcess> start;
  held->whileSaving = [&] {
    // The start asks now, and waits 0.2 s for an answer that cannot come
    // before the save is over.
    start = startProgram(name, {b}, {{kWaitsVariable, "200,100,20,120000"}, {kFilesVariable, "2"}});
    QElapsedTimer clock;
    clock.start();
    while (!said(name).contains("taken") && !said(name, "err").contains("does not answer") && clock.elapsed() < 30000) {
      QThread::msleep(5);
    }
  };
  ASSERT_TRUE(alerts.answer(QStringLiteral("Save")));
  Spin();
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(first.exitCount, 1);
  EXPECT_EQ(start->state(), QProcess::Running) << told(name);  // until the process is gone
  startup.reset();                                             // as the process ends
  EXPECT_EQ(finish(*start), kProgramCode) << told(name);
  EXPECT_EQ(openedBy(name), (QStringList{a, b}));
  EXPECT_EQ(said(name, "err").count("does not answer"), 1) << told(name);
}

// Where the profile's lock cannot be made, the name the program listens on
// is the claim: starts let go together still give one program.
TEST_F(SingleInstanceTest, StartsReleasedTogetherWithoutALockGiveOneProgram) {
  QString server;
  {
    RecordingDelegate names;
    const CSStartup probe(names, {}, home());
    // Nothing can lock a folder: neither the profile's lock nor the one
    // beside the socket, which starts fall back on.
    ASSERT_TRUE(QDir().mkpath(probe.profileLockPath()));
    ASSERT_TRUE(probe.fallbackLockPath().endsWith(QStringLiteral(".lock")));
    ASSERT_TRUE(QDir().mkpath(probe.fallbackLockPath()));
    server = probe.fallbackLockPath().chopped(5);
  }
  const QString barrier = home() + QStringLiteral("/barrier");
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    // The last round's program ended without taking its name away (as one
    // that ends normally does). In odd rounds a socket nobody listens on is
    // left there, as a killed program leaves it: both starts find it dead,
    // and only one may take the name.
    QFile::remove(server);
    if (round % 2 == 1) {
      const int ended = ListenOnLocalSocketPath(server, nullptr);
      ASSERT_GE(ended, 0);
      close(ended);
    }
    QFile::remove(barrier);
    ASSERT_EQ(mkfifo(QFile::encodeName(barrier).constData(), 0600), 0);
    QStringList files;
    std::vector<std::unique_ptr<QProcess>> starts;
    QStringList names;
    for (int i = 0; i < 2; ++i) {
      names << QStringLiteral("unlocked-%1-%2").arg(round).arg(i);
      files << file(names.last() + QStringLiteral(".txt"));
      starts.push_back(startProgram(names.last(), {files.last()},
                                    {{kFilesVariable, "2"}, {kBarrierVariable, QFile::encodeName(barrier)}}));
    }
    for (const QString& name : names)
      ASSERT_TRUE(SpinUntil([&] { return said(name).contains("ready"); })) << told(name);
    const int gate = OpenGate(barrier);
    ASSERT_GE(gate, 0);
    QList<int> codes;
    QString program;
    std::string output;
    for (int i = 0; i < 2; ++i) {
      codes << finish(*starts[i]);
      if (codes.last() != kTakenCode) program = names[i];
      output += names[i].toStdString() + ":\n" + told(names[i]);
      // Each says once that starts from elsewhere may miss the program.
      EXPECT_EQ(said(names[i], "err").count("may then open a second program"), 1) << told(names[i]);
    }
    close(gate);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (QList<int>{kTakenCode, kProgramCode})) << output;
    files.sort();
    EXPECT_EQ(openedBy(program), files) << output;
  }
}

// A start that hands its files over writes nothing to the profile: the
// settings files, which the program that runs owns, stay as they are even
// where the program would clean them when it starts.
TEST_F(SingleInstanceTest, TheProgramStartedAgainHandsOffWithoutTouchingTheSettings) {
#ifndef TWDRAW_PROGRAM
  GTEST_SKIP() << "built without the program";
#else
  const QString program = QStringLiteral(TWDRAW_PROGRAM);
  if (!QFile::exists(program)) GTEST_SKIP() << "no program at " << program.toStdString();
  RecordingDelegate first;
  first.makeUntitled = false;
  CSStartup startup(first, {}, home());
  startup.launch();
  ASSERT_TRUE(startup.isListening());

  // The program's own settings file, with a value it cannot read safely.
  const QString settings = home() + QStringLiteral("/config/TindleWick/TWdraw.conf");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
  const QByteArray text = "[General]\nkept=1\nbad=@Variant(\\0\\0\\0\\n\\0\\0\\x1\\0\\0a)\n";
  ASSERT_NE(SafeSettingsText(text), text);  // a start that runs cleans it
  {
    QFile out(settings);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(text), text.size());
  }
  const QString path = file(QStringLiteral("handed.txt"));
  QProcess start;
  start.setProcessEnvironment(ChildEnvironment("none"));
  start.setWorkingDirectory(home());
  start.setProcessChannelMode(QProcess::ForwardedChannels);
  start.start(program, {path});
  ASSERT_TRUE(start.waitForStarted(30000));
  EXPECT_EQ(finish(start), 0);
  EXPECT_TRUE(SpinUntil([&] { return first.opened.contains(path); }));
  QFile in(settings);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_EQ(in.readAll().toStdString(), text.toStdString());
#endif
}

TEST_F(SingleInstanceTest, TheFirstStartMakesTheKernelWithItsDelegate) {
  EXPECT_EQ(runChild("kernel", {}, home()), 0);
}

TEST(OpenMessages, AreReadStrictly) {
  const QByteArray open = kOpenMessageHeader;
  struct {
    const char* name;
    QByteArray message;
    bool accepted;
    QStringList paths;
    bool print;
  } cases[] = {
      {"files to open", open + "/a b/c.txt" + '\0' + "/d" + '\0', true, {"/a b/c.txt", "/d"}, false},
      {"files to print", kPrintMessageHeader + "/p" + '\0', true, {"/p"}, true},
      {"no files", open, true, {}, false},
      {"non-ASCII path",
       open + QStringLiteral("/Zeichnung ä.TWdraw").toUtf8() + '\0',
       true,
       {QStringLiteral("/Zeichnung ä.TWdraw")},
       false},
      {"relative path", open + "a.txt" + '\0', false, {}, false},
      {"one relative among absolute", open + "/a" + '\0' + "b" + '\0', false, {}, false},
      {"unterminated", open + "/a", false, {}, false},
      {"empty path", open + '\0', false, {}, false},
      {"unknown header", QByteArray("twdraw-run\n/a") + '\0', false, {}, false},
      {"empty", QByteArray(), false, {}, false},
      {"over the cap", open + "/" + QByteArray(kMaxOpenMessageBytes, 'a') + '\0', false, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList paths{QStringLiteral("untouched")};
    bool print = false;
    EXPECT_EQ(ParseOpenMessage(c.message, &paths, &print), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(print, c.print);
    QStringList again;
    EXPECT_TRUE(ParseOpenMessage(EncodeOpenMessage(paths, print), &again, nullptr));
    EXPECT_EQ(again, paths);
  }
  QByteArray many = open;
  for (int i = 0; i <= kMaxOpenMessagePaths; ++i) many += "/f" + QByteArray::number(i) + '\0';
  EXPECT_FALSE(ParseOpenMessage(many, nullptr, nullptr));
}

TEST(OpenMessages, AreTakenWholeByTheirLength) {
  const QByteArray one = EncodeOpenMessage({QStringLiteral("/a")}, false);
  const QByteArray framed = FrameOpenMessage(one);
  struct {
    const char* name;
    QByteArray bytes;
    FrameRead read;
    QByteArray message;
    QByteArray left;
  } cases[] = {
      {"nothing yet", QByteArray(), FrameRead::More, {}, {}},
      {"part of the length", framed.left(3), FrameRead::More, {}, framed.left(3)},
      {"part of the message", framed.chopped(1), FrameRead::More, {}, framed.chopped(1)},
      {"whole", framed, FrameRead::Whole, one, {}},
      {"whole, and the start of the next", framed + framed.left(2), FrameRead::Whole, one, framed.left(2)},
      {"empty", FrameOpenMessage({}), FrameRead::Whole, {}, {}},
      {"over the cap", FrameOpenMessage(QByteArray(kMaxOpenMessageBytes + 1, 'x')).left(4), FrameRead::TooLong, {}, {}},
      {"a length of 4 GB", QByteArray(4, '\xff'), FrameRead::TooLong, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray buffer = c.bytes;
    QByteArray message("untouched");
    EXPECT_EQ(TakeFramedMessage(buffer, &message), c.read);
    if (c.read == FrameRead::Whole) {
      EXPECT_EQ(message, c.message);
      EXPECT_EQ(buffer, c.left);
    } else if (c.read == FrameRead::More) {
      EXPECT_EQ(buffer, c.left);
    }
  }
}

TEST(ProfileRecords, AreReadAsWholeLines) {
  struct {
    const char* name;
    QByteArray text;
    QString socket, folder;
    bool quitting;
  } cases[] = {
      {"nothing yet", "", {}, {}, false},
      {"a socket", "socket /run/a/s\n", "/run/a/s", {}, false},
      {"a socket still being written", "socket /run/a/s", {}, {}, false},
      {"a folder, then its socket", "folder /tmp/twdraw-Ab3\nsocket /tmp/twdraw-Ab3/s\n", "/tmp/twdraw-Ab3/s",
       "/tmp/twdraw-Ab3", false},
      {"quitting after the socket", "socket /run/a/s\nquitting\n", "/run/a/s", {}, true},
      {"quitting alone, as programs noted it before", "quitting\n", {}, {}, true},
      {"a relative path", "socket run/a/s\n", {}, {}, false},
      {"unknown lines", "later thing\nsocket /s\n", "/s", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CSProfileRecord record = ParseProfileRecord(c.text);
    EXPECT_EQ(record.socket, c.socket);
    EXPECT_EQ(record.folder, c.folder);
    EXPECT_EQ(record.quitting, c.quitting);
    if (c.text.endsWith('\n') && !c.socket.isEmpty()) {
      const CSProfileRecord again = ParseProfileRecord(EncodeProfileRecord(record));
      EXPECT_EQ(again.socket, record.socket);
      EXPECT_EQ(again.folder, record.folder);
      EXPECT_EQ(again.quitting, record.quitting);
    }
  }
}

TEST(ProfileLock, LivesInTheSettingsFolderAndNamesTheMachine) {
  ScopedEnvironment environment;
  environment.set("HOME", QStringLiteral("/home/someone"));
  environment.set("XDG_CONFIG_HOME", QString());
  const QString machine = SingleInstanceMachineName();
  ASSERT_FALSE(machine.isEmpty());
  EXPECT_FALSE(machine.contains(QLatin1Char('/')));
  EXPECT_EQ(SingleInstanceProfileLockPath(),
            QStringLiteral("/home/someone/.config/TindleWick/TWdraw-") + machine + QStringLiteral(".lock"));
  environment.set("XDG_CONFIG_HOME", QStringLiteral("/elsewhere/config"));
  EXPECT_EQ(SingleInstanceProfileFolder(), QStringLiteral("/elsewhere/config/TindleWick"));
  // Whatever the runtime and temporary folders.
  environment.set("XDG_RUNTIME_DIR", QStringLiteral("/run/other"));
  environment.set("TMPDIR", QStringLiteral("/var/tmp/x"));
  EXPECT_EQ(SingleInstanceProfileFolder(), QStringLiteral("/elsewhere/config/TindleWick"));
}

TEST(LaunchArguments, FilesBecomeAbsoluteAndOptionsAreRead) {
  struct {
    const char* name;
    QStringList arguments;
    QStringList paths;
    bool noReopen;
    bool print;
  } cases[] = {
      {"relative and absolute",
       {"a.txt", "../b/c.txt", "/abs/d"},
       {"/work/w/a.txt", "/work/b/c.txt", "/abs/d"},
       false,
       false},
      {"options", {"--no-reopen", "--print", "x"}, {"/work/w/x"}, true, true},
      {"unknown options are ignored", {"-style", "--later", "y"}, {"/work/w/y"}, false, false},
      {"after -- everything is a file", {"--", "--print"}, {"/work/w/--print"}, false, false},
      {"file URLs", {"file:///tmp/a%20b.txt"}, {"/tmp/a b.txt"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CSLaunchArguments parsed = ParseLaunchArguments(c.arguments, QStringLiteral("/work/w"));
    EXPECT_EQ(parsed.paths, c.paths);
    EXPECT_EQ(parsed.noReopen, c.noReopen);
    EXPECT_EQ(parsed.print, c.print);
  }
  EXPECT_NE(SingleInstanceServerName(QStringLiteral("/home/a")), SingleInstanceServerName(QStringLiteral("/home/b")));
}

}  // namespace
