#include "ui/shell/CSStartup.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/HeapReuse.h"
#include "platform/InstanceLock.h"
#include "support/CSCore.h"
#include "support/CSUndoManager.h"
#include "support/Files.h"
#include "ui/shell/CSDocumentAppDelegate.h"
#include "ui/shell/ShellResources.h"

const QByteArray kOpenMessageHeader = QByteArrayLiteral("twdraw-open\n");
const QByteArray kPrintMessageHeader = QByteArrayLiteral("twdraw-print\n");
const QByteArray kTakenAnswer = QByteArrayLiteral("taken\n");
const QByteArray kQuittingAnswer = QByteArrayLiteral("quitting\n");

namespace {

constexpr qsizetype kFrameBytes = 4;

}  // namespace

void PrepareProcess() {
  std::signal(SIGXFSZ, SIG_IGN);
  KeepLargeFreedBlocks();
}

CSLaunchArguments ParseLaunchArguments(const QStringList& arguments, const QString& workingFolder) {
  CSLaunchArguments parsed;
  const QDir folder(workingFolder);
  bool optionsEnded = false;
  for (const QString& argument : arguments) {
    if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
      if (argument == QLatin1String("--")) {
        optionsEnded = true;
      } else if (argument == QLatin1String("--no-reopen")) {
        parsed.noReopen = true;
      } else if (argument == QLatin1String("--print")) {
        parsed.print = true;
      }
      continue;
    }
    if (argument.isEmpty()) continue;
    QString path = argument;
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) path = QUrl(path).toLocalFile();
    if (path.isEmpty()) continue;
    parsed.paths << QDir::cleanPath(folder.absoluteFilePath(path));
  }
  return parsed;
}

QByteArray EncodeOpenMessage(const QStringList& paths, bool print) {
  QByteArray message = print ? kPrintMessageHeader : kOpenMessageHeader;
  for (const QString& path : paths) {
    message += QFile::encodeName(path);
    message += '\0';
  }
  return message;
}

bool ParseOpenMessage(const QByteArray& message, QStringList* paths, bool* print) {
  if (message.size() > kMaxOpenMessageBytes) return false;
  bool printing = false;
  qsizetype at = 0;
  if (message.startsWith(kOpenMessageHeader)) {
    at = kOpenMessageHeader.size();
  } else if (message.startsWith(kPrintMessageHeader)) {
    at = kPrintMessageHeader.size();
    printing = true;
  } else {
    return false;
  }
  QStringList found;
  while (at < message.size()) {
    const qsizetype end = message.indexOf('\0', at);
    if (end < 0 || end == at) return false;  // unterminated or empty path
    if (found.size() >= kMaxOpenMessagePaths) return false;
    const QString path = QFile::decodeName(message.mid(at, end - at));
    if (!path.startsWith(QLatin1Char('/'))) return false;
    found << path;
    at = end + 1;
  }
  if (paths) *paths = found;
  if (print) *print = printing;
  return true;
}

QByteArray FrameOpenMessage(const QByteArray& message) {
  const quint32 size = quint32(message.size());
  QByteArray framed;
  framed.reserve(kFrameBytes + message.size());
  for (int shift = 24; shift >= 0; shift -= 8) framed += char((size >> shift) & 0xFF);
  return framed + message;
}

FrameRead TakeFramedMessage(QByteArray& buffer, QByteArray* message) {
  if (buffer.size() < kFrameBytes) return FrameRead::More;
  quint32 size = 0;
  for (qsizetype i = 0; i < kFrameBytes; ++i) size = (size << 8) | quint8(buffer.at(i));
  if (size > quint32(kMaxOpenMessageBytes)) return FrameRead::TooLong;
  if (buffer.size() < kFrameBytes + qsizetype(size)) return FrameRead::More;
  if (message) *message = buffer.mid(kFrameBytes, size);
  buffer.remove(0, kFrameBytes + qsizetype(size));
  return FrameRead::Whole;
}

QString SingleInstanceServerName(const QString& homeFolder) {
  const QByteArray digest = QCryptographicHash::hash(homeFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("twdraw-") + QString::fromLatin1(digest.left(24));
}

// ---- CSStartup ---------------------------------------------------------------------------------

CSStartup::CSStartup(CSDocumentAppDelegate& delegate, const QStringList& arguments, const QString& workingFolder)
    : m_delegate(delegate),
      m_arguments(ParseLaunchArguments(arguments, workingFolder)),
      m_serverName(SingleInstanceServerName(HomeFolderPath())) {
  connect(&m_delegate, &CSDocumentAppDelegate::quittingChanged, this, &CSStartup::quittingChanged);
  connect(&m_delegate, &CSDocumentAppDelegate::willTerminate, this, &CSStartup::stopListening);
}

CSStartup::~CSStartup() {
  // The profile is let go only once no start can reach this process.
  stopListening();
  delete m_server;
  m_profileLock.reset();
}

bool CSStartup::isListening() const {
  return m_server && m_server->isListening();
}

QString CSStartup::profileLockPath(const QString& serverName) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) return QString();
  return folder + QLatin1Char('/') + serverName + QStringLiteral(".lock");
}

bool CSStartup::holdsProfile() const {
  return m_profileLock && m_profileLock->isHeld();
}

int CSStartup::waitingStarts() const {
  int count = 0;
  for (const WaitingStart& start : m_waiting)
    count += start.socket && start.socket->state() == QLocalSocket::ConnectedState;
  return count;
}

bool CSStartup::claimProfile() {
  if (holdsProfile() || m_profileUnlocked) return true;
  if (!m_profileLock) m_profileLock = std::make_unique<InstanceLock>(profileLockPath(m_serverName));
  switch (m_profileLock->tryLock()) {
    case InstanceLock::Attempt::kTaken:
      return true;
    case InstanceLock::Attempt::kHeldElsewhere:
      return false;
    case InstanceLock::Attempt::kFailed:
      break;
  }
  // Refusing to start would leave the user with nothing: the start goes on,
  // kept from a second program by the server's name alone.
  LogString("Can't lock the profile at %@: %@", m_profileLock->path(),
            QString::fromLocal8Bit(std::strerror(m_profileLock->error())));
  m_profileUnlocked = true;
  return true;
}

CSStartup::HandOff CSStartup::handToRunningInstance() {
  const QByteArray request = FrameOpenMessage(EncodeOpenMessage(m_arguments.paths, m_arguments.print));
  // Counted from the first time a process in the way makes this start wait.
  QElapsedTimer waited;
  bool told = false;
  const auto waiting = [&] {
    if (!waited.isValid()) waited.start();
    if (told || waited.elapsed() < m_timings.quitWaitMilliseconds) return;
    // A launcher shows no output; a script may want to know why it waits.
    told = true;
    std::fprintf(stderr, "TWdraw is still quitting; this start waits for it to end.\n");
    std::fflush(stderr);
  };
  for (;;) {
    const Asked asked = ask(request, waiting);
    if (asked == Asked::Taken) return HandOff::Taken;
    if (asked == Asked::NoServer) {
      if (claimProfile()) return HandOff::NoneRunning;
      // Another process holds the profile without listening: it is starting,
      // or in its quit's last phase. It listens soon, or ends.
      waiting();
    }
    // Or the process went away while being asked: ask again.
    QThread::msleep(std::max(1, m_timings.retryMilliseconds));
  }
}

CSStartup::Asked CSStartup::ask(const QByteArray& request, const std::function<void()>& waiting) {
  QLocalSocket socket;
  socket.connectToServer(m_serverName);
  if (!socket.waitForConnected(m_timings.connectMilliseconds)) return Asked::NoServer;
  socket.write(request);
  while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(m_timings.connectMilliseconds)) {
  }
  QByteArray answer;
  const auto read = [&](int milliseconds) {
    if (socket.bytesAvailable() == 0 && socket.state() == QLocalSocket::ConnectedState)
      socket.waitForReadyRead(std::max(1, milliseconds));
    answer += socket.readAll();
  };
  const int answerMilliseconds = m_timings.answerMilliseconds;
  QElapsedTimer answering;
  answering.start();
  while (!answer.contains('\n') && socket.state() == QLocalSocket::ConnectedState &&
         answering.elapsed() < answerMilliseconds) {
    read(int(answerMilliseconds - answering.elapsed()));
  }
  answer += socket.readAll();
  if (answer.startsWith(kTakenAnswer)) return Asked::Taken;
  // Connected without a word all this while: a process busy with work of
  // its own has the request and comes to it in time. (A quitting one stops
  // listening before its last phase, which answers nobody.)
  if (answer.isEmpty() && socket.state() == QLocalSocket::ConnectedState) return Asked::Taken;
  if (!answer.startsWith(kQuittingAnswer)) return Asked::Gone;
  // The process keeps the connection until its quit's last phase, or
  // answers again when its quit is cancelled: for as long as it takes the
  // user to answer its questions.
  answer.remove(0, kQuittingAnswer.size());
  const int slice = std::clamp(m_timings.quitWaitMilliseconds, 1, 1000);
  for (;;) {
    waiting();
    if (answer.startsWith(kTakenAnswer)) return Asked::Taken;
    if (socket.state() != QLocalSocket::ConnectedState) {
      answer += socket.readAll();
      return answer.startsWith(kTakenAnswer) ? Asked::Taken : Asked::Gone;
    }
    read(slice);
  }
}

void CSStartup::listen() {
  if (m_server || m_stopped) return;
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_server, &QLocalServer::newConnection, this, &CSStartup::acceptConnections);
  tryListening();
}

void CSStartup::tryListening() {
  if (m_stopped || !m_server || m_server->isListening()) return;
  if (m_server->listen(m_serverName)) return;
  // The profile's holder is the only process that may be on the name: a
  // socket there was left by a program that ended without closing it.
  if (holdsProfile() || m_profileUnlocked) {
    QLocalServer::removeServer(m_serverName);
    if (m_server->listen(m_serverName)) return;
  }
  // Later starts find no server and this process holding the profile: they
  // wait until it listens.
  if (!m_listenFailed) {
    LogString("Can't listen for other starts on %@: %@; trying again", m_serverName, m_server->errorString());
    m_listenFailed = true;
  }
  QTimer::singleShot(kListenRetryMilliseconds, this, &CSStartup::tryListening);
}

void CSStartup::stopListening() {
  m_stopped = true;
  m_waiting.clear();
  if (!m_server) return;
  // The starts connected now are let go too: finding no server and the
  // profile held, they wait until this process has ended.
  for (QLocalSocket* socket : m_server->findChildren<QLocalSocket*>()) socket->abort();
  m_server->close();
}

void CSStartup::acceptConnections() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    auto buffer = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    // A request is its length and then as many bytes; one longer than the
    // cap, or a connection that ends first, is dropped.
    auto take = [this, socket, buffer, done] {
      if (*done) {
        socket->readAll();
        return;
      }
      buffer->append(socket->readAll());
      QByteArray message;
      switch (TakeFramedMessage(*buffer, &message)) {
        case FrameRead::More:
          return;
        case FrameRead::TooLong:
          *done = true;
          buffer->clear();
          socket->abort();
          return;
        case FrameRead::Whole:
          *done = true;
          buffer->clear();
          answer(socket, message);
          return;
      }
    };
    connect(socket, &QLocalSocket::readyRead, socket, take);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->bytesAvailable() > 0) take();
    if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
  }
}

void CSStartup::answer(QLocalSocket* socket, const QByteArray& message) {
  if (m_delegate.isQuitting()) {
    // Taken now, the request would be lost with this process: the start
    // waits until the process has ended, or until the quit is cancelled.
    // The user who started it is shown what holds the quit.
    socket->write(kQuittingAnswer);
    socket->flush();
    m_waiting.append({socket, message});
    m_delegate.bringQuitQuestionForward();
    return;
  }
  socket->write(kTakenAnswer);
  socket->flush();
  socket->disconnectFromServer();
  deliver(message);
}

void CSStartup::quittingChanged(bool quitting) {
  if (quitting) return;
  // The quit was cancelled: the starts that waited are taken now; one that
  // gave up waiting reported so, and its request goes with it.
  const QList<WaitingStart> waiting = std::exchange(m_waiting, {});
  for (const WaitingStart& start : waiting) {
    if (!start.socket || start.socket->state() != QLocalSocket::ConnectedState) continue;
    answer(start.socket, start.message);
  }
}

void CSStartup::deliver(const QByteArray& message) {
  QStringList paths;
  bool print = false;
  if (!ParseOpenMessage(message, &paths, &print)) return;
  if (paths.isEmpty()) {
    m_delegate.applicationReopen();
  } else if (print) {
    m_delegate.applicationPrintFiles(paths, CSPrintSettings(), false);
  } else {
    m_delegate.applicationOpenFiles(paths);
  }
}

void CSStartup::launch() {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->setQuitOnLastWindowClosed(false);
  CSUndoManager::setBeepFunction([] { QApplication::beep(); });
  SetupShellResources();
  m_delegate.setReopenSuppressed(m_arguments.noReopen);
  if (!claimProfile()) LogString("Another process holds the profile at %@", m_profileLock->path());
  listen();
  m_delegate.applicationWillFinishLaunching();
  // Files named at start-up are asked for while launching: they open after
  // the reopen list.
  if (!m_arguments.print && !m_arguments.paths.isEmpty()) m_delegate.applicationOpenFiles(m_arguments.paths);
  m_delegate.applicationDidFinishLaunching();
  if (m_arguments.print && !m_arguments.paths.isEmpty()) {
    m_delegate.applicationPrintFiles(m_arguments.paths, CSPrintSettings(), false);
  }
}

int CSStartup::run() {
  if (handToRunningInstance() == HandOff::Taken) return 0;
  launch();
  return QCoreApplication::exec();
}
