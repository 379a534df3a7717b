// One running process per user: a second start hands its files over and
// ends; the messages it sends are read strictly. The second process is this
// test program started again, running the real start-up code.

#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdlib>
#include <memory>

#include "ShellTestSupport.h"
#include "ui/ScriptedAlerts.h"
#include "ui/shell/CSStartup.h"

namespace {

constexpr char kChildVariable[] = "TWDRAW_SHELL_CHILD";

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
