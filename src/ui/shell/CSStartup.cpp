#include "ui/shell/CSStartup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/HeapReuse.h"
#include "platform/InstanceLock.h"
#include "platform/LocalSocket.h"
#include "support/CSCore.h"
#include "support/CSUndoManager.h"
#include "support/Files.h"
#include "support/SettingsFileGuard.h"
#include "ui/shell/CSDocumentAppDelegate.h"
#include "ui/shell/ShellResources.h"

const QByteArray kOpenMessageHeader = QByteArrayLiteral("twdraw-open\n");
const QByteArray kPrintMessageHeader = QByteArrayLiteral("twdraw-print\n");
const QByteArray kTakenAnswer = QByteArrayLiteral("taken\n");
const QByteArray kQuittingAnswer = QByteArrayLiteral("quitting\n");

namespace {

constexpr qsizetype kFrameBytes = 4;
// The lines of the holder's record in the profile's lock file.
const QByteArray kSocketLine = QByteArrayLiteral("socket ");
const QByteArray kFolderLine = QByteArrayLiteral("folder ");
const QByteArray kQuittingLine = QByteArrayLiteral("quitting");
// The folder the settings store keeps TWdraw.conf in, below the
// configuration folder.
const QString kProfileFolderName = QStringLiteral("TindleWick");
// Where a program makes a folder of its own for its socket when no
// runtime folder will do: /tmp whatever TMPDIR says, so that every start
// could find it, under a name nobody can take first.
const QString kPrivateFolderPattern = QStringLiteral("/tmp/twdraw-XXXXXX");

// A launcher shows no output; a script may want to know why a start waits
// or ends.
void Say(const QByteArray& line) {
  std::fprintf(stderr, "%s\n", line.constData());
  std::fflush(stderr);
}

void SayOnce(bool& told, const char* line) {
  if (!std::exchange(told, true)) Say(line);
}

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

QString SingleInstanceProfileFolder() {
  return EnvironmentFolder("XDG_CONFIG_HOME", ".config") + QLatin1Char('/') + kProfileFolderName;
}

QString SingleInstanceMachineName() {
  const auto kept = [](const QByteArray& text) {
    QString name;
    for (const char c : text.trimmed().left(64)) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-')
        name += QLatin1Char(c);
    }
    return name;
  };
  QFile id(QStringLiteral("/etc/machine-id"));
  if (id.open(QIODevice::ReadOnly)) {
    const QString name = kept(id.readLine(128));
    if (!name.isEmpty()) return name;
  }
  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) == 0) {
    const QString name = kept(QByteArray(host));
    if (!name.isEmpty()) return name;
  }
  return QStringLiteral("localhost");
}

QString SingleInstanceProfileLockPath() {
  return SingleInstanceProfileFolder() + QStringLiteral("/TWdraw-") + SingleInstanceMachineName() +
         QStringLiteral(".lock");
}

QByteArray EncodeProfileRecord(const CSProfileRecord& record) {
  // The lines keep this order, so that each change of the holder's only
  // adds a line at the end.
  QByteArray text;
  if (!record.folder.isEmpty()) text += kFolderLine + QFile::encodeName(record.folder) + '\n';
  if (!record.socket.isEmpty()) text += kSocketLine + QFile::encodeName(record.socket) + '\n';
  if (record.quitting) text += kQuittingLine + '\n';
  return text;
}

CSProfileRecord ParseProfileRecord(const QByteArray& text) {
  CSProfileRecord record;
  QList<QByteArray> lines = text.split('\n');
  // What follows the last line end is a line still being written.
  lines.removeLast();
  for (const QByteArray& line : std::as_const(lines)) {
    const auto path = [&](const QByteArray& key) {
      const QString value = QFile::decodeName(line.mid(key.size()));
      return value.startsWith(QLatin1Char('/')) ? QDir::cleanPath(value) : QString();
    };
    if (line.startsWith(kSocketLine)) {
      record.socket = path(kSocketLine);
    } else if (line.startsWith(kFolderLine)) {
      record.folder = path(kFolderLine);
    } else if (line == kQuittingLine) {
      record.quitting = true;
    }
  }
  return record;
}

QString SingleInstanceServerName(const QString& homeFolder) {
  const QByteArray digest = QCryptographicHash::hash(homeFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("twdraw-") + QString::fromLatin1(digest.left(24));
}

namespace {

bool SocketFits(const QString& folder, const QString& serverName) {
  return QFile::encodeName(folder + QLatin1Char('/') + serverName).size() <= kMaxLocalSocketPathBytes;
}

}  // namespace

QString SingleInstanceRuntimeFolder(const QString& serverName, QStringList* tried) {
  // The settings store checks the runtime folder it is given (owned by the
  // user, closed to others); without one it would fall back on a folder
  // under TMPDIR, which differs from one start to the next.
  const QString given = QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
  if (!given.isEmpty() && given != QStringLiteral(".")) {
    if (tried) tried->append(given);
    if (SocketFits(given, serverName) &&
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)) == given)
      return given;
  }
  const QString session = QStringLiteral("/run/user/") + QString::number(geteuid());
  if (tried) tried->append(session);
  if (SocketFits(session, serverName) && UsePrivateFolder(session, false)) return session;
  return QString();
}

QString SingleInstanceFolder(const QString& serverName, QStringList* tried) {
  const QString runtime = SingleInstanceRuntimeFolder(serverName, tried);
  if (!runtime.isEmpty()) return runtime;
  const QString own = QStringLiteral("/tmp/twdraw-") + QString::number(geteuid());
  if (tried) tried->append(own);
  if (SocketFits(own, serverName) && UsePrivateFolder(own, true)) return own;
  return QString();
}

// ---- CSStartup ---------------------------------------------------------------------------------

CSStartup::CSStartup(CSDocumentAppDelegate& delegate, const QStringList& arguments, const QString& workingFolder)
    : m_delegate(delegate),
      m_arguments(ParseLaunchArguments(arguments, workingFolder)),
      m_profileLockPath(SingleInstanceProfileLockPath()) {
  // The socket's name stands for the profile and machine, so that programs
  // of other profiles share a runtime folder; starts read it from the lock.
  const QFileInfo profile(SingleInstanceProfileFolder());
  const QString folder = profile.exists() ? profile.canonicalFilePath() : profile.absoluteFilePath();
  m_socketName = SingleInstanceServerName(folder + QLatin1Char('/') + QFileInfo(m_profileLockPath).fileName());
  const QString runtime = SingleInstanceRuntimeFolder(m_socketName);
  // Without one, the program makes a folder of its own once it holds the
  // profile.
  if (!runtime.isEmpty()) m_serverName = runtime + QLatin1Char('/') + m_socketName;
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

QString CSStartup::profileLockPath() const {
  if (!m_fallenBack) return m_profileLockPath;
  return m_serverName.isEmpty() ? QString() : m_serverName + QStringLiteral(".lock");
}

QString CSStartup::fallbackLockPath() const {
  if (m_fallenBack) return profileLockPath();
  const QString name = SingleInstanceServerName(HomeFolderPath());
  const QString folder = SingleInstanceFolder(name);
  return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name + QStringLiteral(".lock");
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

CSStartup::Claim CSStartup::claimProfile() {
  if (holdsProfile()) return Claim::Held;
  if (m_profileUnlocked) return Claim::Unlockable;
  if (!m_profileLock) {
    // The profile's folder is made for the lock when it is missing.
    if (!m_fallenBack) QDir().mkpath(SingleInstanceProfileFolder());
    m_profileLock = std::make_unique<InstanceLock>(profileLockPath());
  }
  switch (m_profileLock->tryLock()) {
    case InstanceLock::Attempt::kTaken:
      if (!m_fallenBack) {
        // A folder the last holder made for its socket, left when it was
        // killed, goes (only one of the user's own that holds nothing but
        // sockets nobody listens on).
        const QString left = ParseProfileRecord(m_profileLock->previousNote()).folder;
        if (!left.isEmpty() && left != m_privateFolder && RemoveEndedPrivateFolder(left))
          LogString("Removed the socket folder %@ of a program that ended", left);
      }
      return Claim::Held;
    case InstanceLock::Attempt::kHeldElsewhere:
      return Claim::HeldElsewhere;
    case InstanceLock::Attempt::kFailed:
      break;
  }
  if (!m_fallenBack) {
    fallBack();
    return claimProfile();
  }
  const QString where = m_serverName.isEmpty() ? QStringLiteral("(no folder)") : profileLockPath();
  LogString("Can't lock the profile at %@: %@; the server's name is the claim", where,
            QString::fromLocal8Bit(std::strerror(m_profileLock->error())));
  m_profileUnlocked = true;
  return Claim::Unlockable;
}

void CSStartup::fallBack() {
  const int error = m_profileLock ? m_profileLock->error() : 0;
  Say(QStringLiteral("TWdraw can't lock the profile at %1: %2. Starts from other environments (another runtime "
                     "folder or spelling of HOME) may then open a second program.")
          .arg(m_profileLockPath, QString::fromLocal8Bit(std::strerror(error)))
          .toLocal8Bit());
  LogString("Can't lock the profile at %@: %@; the lock beside the server's socket is the claim", m_profileLockPath,
            QString::fromLocal8Bit(std::strerror(error)));
  m_fallenBack = true;
  m_profileLock.reset();
  // As every start found the program before the profile had a lock: by the
  // home folder's name, in the runtime folder or a folder of the user's
  // own in /tmp.
  const QString name = SingleInstanceServerName(HomeFolderPath());
  QStringList tried;
  const QString folder = SingleInstanceFolder(name, &tried);
  if (folder.isEmpty()) {
    LogString("No folder of the user's own holds the profile's lock; tried %@", tried.join(QStringLiteral(", ")));
    m_serverName.clear();
  } else {
    m_serverName = folder + QLatin1Char('/') + name;
  }
}

void CSStartup::writeRecord() {
  if (!holdsProfile()) return;
  CSProfileRecord record;
  record.folder = m_privateFolder;
  if (m_ownsName) record.socket = m_serverName;
  record.quitting = m_stopped;
  m_profileLock->setNote(EncodeProfileRecord(record));
}

int CSStartup::chooseSocketPath() {
  if (!m_serverName.isEmpty()) return 0;
  if (m_fallenBack) return ENOENT;
  m_privateFolder = MakePrivateTemporaryFolder(kPrivateFolderPattern);
  if (m_privateFolder.isEmpty()) return errno != 0 ? errno : EIO;
  m_serverName = m_privateFolder + QLatin1Char('/') + m_socketName;
  // Recorded at once, so that a later holder removes it should this one be
  // killed before it listens.
  writeRecord();
  return 0;
}

int CSStartup::startServer() {
  int error = 0;
  const int fd = ListenOnLocalSocketPath(m_serverName, &error);
  if (fd < 0) return error;
  if (!m_server) {
    m_server = new QLocalServer(this);
    connect(m_server, &QLocalServer::newConnection, this, &CSStartup::acceptConnections);
  }
  if (!m_server->listen(qintptr(fd))) {
    ::close(fd);
    QFile::remove(m_serverName);
    return EIO;
  }
  m_ownsName = true;
  // Only now may starts that find the profile held look for it here.
  writeRecord();
  return 0;
}

bool CSStartup::claimByListening() {
  if (isListening()) return true;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int error = startServer();
    if (error == 0) return true;
    if (error != EADDRINUSE) {
      // Nowhere to listen: the program runs, alone as far as it knows.
      reportListenFailure(error, false);
      return true;
    }
    // Something stands on the name: a process listening there takes this
    // start's request; a socket nobody listens on was left by one that
    // ended, and only such a one is taken away.
    QLocalSocket probe;
    probe.connectToServer(m_serverName);
    if (probe.waitForConnected(m_timings.connectMilliseconds)) {
      probe.abort();
      return false;
    }
    if (probe.error() != QLocalSocket::ConnectionRefusedError) return false;
    // Another start may have done the same and listen there by now.
    const int removed = RemoveDeadLocalSocket(m_serverName);
    if (removed == EADDRINUSE) return false;
    if (removed != 0) {
      reportListenFailure(EADDRINUSE, false);
      return true;
    }
  }
  return false;
}

CSStartup::HandOff CSStartup::handToRunningInstance() {
  const QByteArray request = FrameOpenMessage(EncodeOpenMessage(m_arguments.paths, m_arguments.print));
  // Counted from the first time a quitting process makes this start wait.
  QElapsedTimer waited;
  bool told = false;
  const auto waiting = [&] {
    if (!waited.isValid()) waited.start();
    if (waited.elapsed() >= m_timings.quitWaitMilliseconds)
      SayOnce(told, "TWdraw is still quitting; this start waits for it to end.");
  };
  // Counted from the first time the profile is found held with nobody
  // listening and no word of a quit.
  QElapsedTimer unanswered;
  // Counted from the first of the times in a row that the socket the
  // holder names is not there.
  QElapsedTimer unreachable;
  for (;;) {
    const Claim claim = claimProfile();
    if (claim == Claim::Held) return HandOff::NoneRunning;
    if (claim == Claim::Unlockable) {
      // Listening on the name is the claim, made before the program
      // launches.
      const Asked asked = ask(m_serverName, request, waiting);
      if (asked == Asked::Taken) return HandOff::Taken;
      if (asked != Asked::Gone && claimByListening()) return HandOff::NoneRunning;
    } else {
      // The holder's record tells where it listens, whatever folders this
      // start was given; until it listens there is no whole record.
      const CSProfileRecord record = ParseProfileRecord(m_profileLock->note());
      Asked asked = Asked::NoServer;
      if (record.quitting) {
        // In its quit's last phase: it ends soon.
        waiting();
      } else if (!record.socket.isEmpty()) {
        asked = ask(record.socket, request, waiting);
      }
      if (asked == Asked::Taken) return HandOff::Taken;
      if (asked == Asked::Stranger) {
        Say(QStringLiteral("The socket %1 named in the profile's lock %2 belongs to another user; this start ends.")
                .arg(record.socket, profileLockPath())
                .toLocal8Bit());
        return HandOff::Unanswered;
      }
      if (asked != Asked::Missing) {
        unreachable.invalidate();
      } else if (!unreachable.isValid()) {
        unreachable.start();
      } else if (unreachable.elapsed() >= m_timings.unreachableMilliseconds) {
        Say(QStringLiteral("TWdraw is running for this profile (it holds %1), but its socket %2 cannot be reached "
                           "from here, as from a sandbox with a /tmp of its own. This start ends.")
                .arg(profileLockPath(), record.socket)
                .toLocal8Bit());
        return HandOff::Unanswered;
      }
      // Starting, hung, or unable to listen: it listens soon, or never. A
      // connection that closed unanswered is asked again at once.
      if (!record.quitting && asked != Asked::Gone) {
        if (!unanswered.isValid()) unanswered.start();
        if (unanswered.elapsed() >= m_timings.unansweredMilliseconds) {
          Say(QStringLiteral("TWdraw is running but does not answer; it holds the profile's lock %1 and nothing "
                             "listens on %2. This start ends.")
                  .arg(profileLockPath(), record.socket.isEmpty() ? QStringLiteral("(no socket yet)") : record.socket)
                  .toLocal8Bit());
          return HandOff::Unanswered;
        }
      }
    }
    QThread::msleep(std::max(1, m_timings.retryMilliseconds));
  }
}

CSStartup::Asked CSStartup::ask(const QString& path, const QByteArray& request, const std::function<void()>& waiting) {
  if (path.isEmpty()) return Asked::NoServer;
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(m_timings.connectMilliseconds)) {
    switch (socket.error()) {
      case QLocalSocket::ServerNotFoundError:
      case QLocalSocket::SocketAccessError:
        return Asked::Missing;
      default:
        return Asked::NoServer;
    }
  }
  // The files go only to a program of the user's own.
  unsigned peer = 0;
  if (!LocalSocketPeerUser(int(socket.socketDescriptor()), &peer) || peer != unsigned(geteuid())) {
    socket.abort();
    return Asked::Stranger;
  }
  socket.write(request);
  while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(m_timings.connectMilliseconds)) {
  }
  QByteArray answer;
  const auto read = [&](int milliseconds) {
    if (socket.bytesAvailable() == 0 && socket.state() == QLocalSocket::ConnectedState)
      socket.waitForReadyRead(std::max(1, milliseconds));
    answer += socket.readAll();
  };
  // Only a word counts: a process busy with work of its own (a long save)
  // has the request in its socket and answers when it comes to it; one
  // whose connection closes first never took it.
  const int slice = std::clamp(m_timings.answerMilliseconds, 1, 1000);
  QElapsedTimer answering;
  answering.start();
  while (!answer.contains('\n') && socket.state() == QLocalSocket::ConnectedState) {
    if (answering.elapsed() >= m_timings.answerMilliseconds)
      SayOnce(m_toldUnanswered, "TWdraw is running but does not answer; this start waits for it.");
    read(slice);
  }
  answer += socket.readAll();
  if (answer.startsWith(kTakenAnswer)) return Asked::Taken;
  if (!answer.startsWith(kQuittingAnswer)) return Asked::Gone;
  // The process keeps the connection until its quit's last phase, or
  // answers again when its quit is cancelled: for as long as it takes the
  // user to answer its questions.
  answer.remove(0, kQuittingAnswer.size());
  const int quitSlice = std::clamp(m_timings.quitWaitMilliseconds, 1, 1000);
  for (;;) {
    waiting();
    if (answer.startsWith(kTakenAnswer)) return Asked::Taken;
    if (socket.state() != QLocalSocket::ConnectedState) {
      answer += socket.readAll();
      return answer.startsWith(kTakenAnswer) ? Asked::Taken : Asked::Gone;
    }
    read(quitSlice);
  }
}

void CSStartup::listen() {
  if (m_server || m_stopped) return;
  tryListening();
}

void CSStartup::tryListening() {
  if (m_stopped || isListening()) return;
  if (m_profileUnlocked) {
    claimByListening();
    return;
  }
  if (const int error = chooseSocketPath(); error != 0) {
    reportListenFailure(error, false);
    return;
  }
  int error = startServer();
  // The profile's holder is the only process that may be on the name: a
  // socket there was left by a program that ended without closing it.
  if (error == EADDRINUSE && holdsProfile() && IsLocalSocketFile(m_serverName) && QFile::remove(m_serverName))
    error = startServer();
  if (error == 0) return;
  // Later starts find no server and this process holding the profile: they
  // ask again for a while.
  const bool again = error != ENAMETOOLONG && error != ENOENT;
  reportListenFailure(error, again);
  if (again) QTimer::singleShot(kListenRetryMilliseconds, this, &CSStartup::tryListening);
}

void CSStartup::reportListenFailure(int error, bool again) {
  if (m_listenFailed) return;
  m_listenFailed = true;
  const QString path = m_serverName.isEmpty() ? QStringLiteral("(no folder)") : m_serverName;
  LogString(again ? "Can't listen for other starts on %@: %@; trying again" : "Can't listen for other starts on %@: %@",
            path, QString::fromLocal8Bit(std::strerror(error)));
}

void CSStartup::stopListening() {
  const bool wasStopped = std::exchange(m_stopped, true);
  m_waiting.clear();
  // Starts that find the profile held from here on wait for this process
  // to end rather than give up on it: the record says so before the socket
  // goes.
  if (!wasStopped) writeRecord();
  if (m_server) {
    // The name goes while this process still listens on it: a start that
    // finds the name refusing connections may take it away and claim it.
    if (std::exchange(m_ownsName, false)) QFile::remove(m_serverName);
    // The starts connected now are let go too: finding no server and the
    // profile held, they wait until this process has ended.
    for (QLocalSocket* socket : m_server->findChildren<QLocalSocket*>()) socket->abort();
    m_server->close();
  }
  if (!m_privateFolder.isEmpty() && RemoveEndedPrivateFolder(m_privateFolder)) m_privateFolder.clear();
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
  if (claimProfile() == Claim::HeldElsewhere) LogString("Another process holds the profile at %@", profileLockPath());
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
    case HandOff::Unanswered:
      return 1;
    case HandOff::NoneRunning:
      break;
  }
  // Values the settings store cannot unpack safely are taken out of
  // hand-edited files before anything reads a setting, by the process
  // that holds the profile only.
  GuardApplicationSettings();
  launch();
  return QCoreApplication::exec();
}
