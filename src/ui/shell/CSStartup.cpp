#include "ui/shell/CSStartup.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/HeapReuse.h"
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
}

CSStartup::~CSStartup() {
  if (m_server) m_server->close();
}

bool CSStartup::isListening() const {
  return m_server && m_server->isListening();
}

int CSStartup::waitingStarts() const {
  int count = 0;
  for (const WaitingStart& start : m_waiting)
    count += start.socket && start.socket->state() == QLocalSocket::ConnectedState;
  return count;
}

CSStartup::HandOff CSStartup::handToRunningInstance() {
  const QByteArray request = FrameOpenMessage(EncodeOpenMessage(m_arguments.paths, m_arguments.print));
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kConnectMilliseconds)) return HandOff::NoneRunning;
    socket.write(request);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kConnectMilliseconds)) {
    }
    QByteArray answer;
    auto read = [&](int milliseconds) {
      if (socket.bytesAvailable() == 0 && socket.state() == QLocalSocket::ConnectedState)
        socket.waitForReadyRead(milliseconds);
      answer += socket.readAll();
    };
    QElapsedTimer answering;
    answering.start();
    while (!answer.contains('\n') && socket.state() == QLocalSocket::ConnectedState &&
           answering.elapsed() < kAnswerMilliseconds) {
      read(int(kAnswerMilliseconds - answering.elapsed()));
    }
    answer += socket.readAll();
    if (answer.startsWith(kTakenAnswer)) return HandOff::Taken;
    // Connected without a word all this while: a process busy with work of
    // its own has the request and comes to it in time.
    if (answer.isEmpty() && socket.state() == QLocalSocket::ConnectedState) return HandOff::Taken;
    if (answer.startsWith(kQuittingAnswer)) {
      // The process keeps the connection until it ends, or answers again
      // when its quit is cancelled.
      answer.remove(0, kQuittingAnswer.size());
      while (!answer.startsWith(kTakenAnswer) && socket.state() == QLocalSocket::ConnectedState &&
             clock.elapsed() < kQuitWaitMilliseconds) {
        read(int(std::max<qint64>(1, kQuitWaitMilliseconds - clock.elapsed())));
      }
      if (answer.startsWith(kTakenAnswer)) return HandOff::Taken;
    }
    if (clock.elapsed() >= kQuitWaitMilliseconds) return HandOff::StillQuitting;
    // The process went away while being asked: ask again; with nobody left
    // this start becomes the program.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.abort();
    QThread::msleep(kRetryMilliseconds);
  }
}

void CSStartup::listen() {
  if (m_server) return;
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(m_serverName)) {
    // Nobody answered on the name (forwardToRunningInstance came first): a
    // process that ended without closing left its socket behind.
    QLocalServer::removeServer(m_serverName);
    m_server->listen(m_serverName);
  }
  connect(m_server, &QLocalServer::newConnection, this, &CSStartup::acceptConnections);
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
    socket->write(kQuittingAnswer);
    socket->flush();
    m_waiting.append({socket, message});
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
  switch (handToRunningInstance()) {
    case HandOff::Taken:
      return 0;
    case HandOff::StillQuitting:
      std::fprintf(stderr, "TWdraw is still quitting; start it again once it has ended.\n");
      return 1;
    case HandOff::NoneRunning:
      break;
  }
  launch();
  return QCoreApplication::exec();
}
