#include "platform/LocalSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool FillAddress(const QByteArray& encoded, sockaddr_un& address) {
  static_assert(sizeof(address.sun_path) == kMaxLocalSocketPathBytes + 1);
  if (encoded.isEmpty() || encoded.size() > kMaxLocalSocketPathBytes) return false;
  address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
  return true;
}

}  // namespace

int ListenOnLocalSocketPath(const QString& path, int* error) {
  const auto fail = [error](int code) {
    if (error) *error = code;
    return -1;
  };
  const QByteArray encoded = QFile::encodeName(path);
  if (encoded.isEmpty()) return fail(ENOENT);
  if (encoded.size() > kMaxLocalSocketPathBytes) return fail(ENAMETOOLONG);
  // The socket listens under a name of this process's own first and only
  // then takes the path, by a link that fails while anything stands there:
  // whoever finds a socket on the path that refuses connections knows its
  // owner is gone, not between its bind and its listen.
  const qsizetype slash = encoded.lastIndexOf('/');
  const QByteArray own = encoded.left(slash + 1) + ".twdraw-" + QByteArray::number(qint64(getpid()));
  sockaddr_un address{};
  if (!FillAddress(own, address)) return fail(ENAMETOOLONG);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(errno);
  const auto failClosing = [&](int code) {
    close(fd);
    return fail(code);
  };
  // A name of this process's id left by an earlier process of that id.
  unlink(own.constData());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return failClosing(errno);
  // The folder keeps others out already; the socket's own mode says so too.
  chmod(own.constData(), 0600);
  int code = 0;
  if (listen(fd, SOMAXCONN) != 0 || link(own.constData(), encoded.constData()) != 0)
    code = errno == EEXIST ? EADDRINUSE : errno;
  unlink(own.constData());
  if (code != 0) return failClosing(code);
  if (error) *error = 0;
  return fd;
}

bool IsLocalSocketFile(const QString& path) {
  struct stat status {};
  return lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

int RemoveDeadLocalSocket(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  if (encoded.isEmpty()) return ENOENT;
  const qsizetype slash = encoded.lastIndexOf('/');
  const QByteArray taken = encoded.left(slash + 1) + ".twdraw-ended-" + QByteArray::number(qint64(getpid()));
  sockaddr_un address{};
  if (!FillAddress(taken, address)) return ENAMETOOLONG;
  // A name of this process's id left by an earlier process of that id.
  unlink(taken.constData());
  // The rename takes whatever stands on the path in one step: a look at
  // the path and a removal by its name could remove a socket another start
  // put there between the two.
  if (rename(encoded.constData(), taken.constData()) != 0) return errno == ENOENT ? 0 : errno;
  const auto putBack = [&](int code) {
    // Unless another socket took the path meanwhile, which then keeps it.
    if (link(taken.constData(), encoded.constData()) != 0 && errno != EEXIST) code = errno;
    unlink(taken.constData());
    return code;
  };
  struct stat status {};
  if (lstat(taken.constData(), &status) != 0) return putBack(errno);
  if (!S_ISSOCK(status.st_mode)) return putBack(ENOTSOCK);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return putBack(errno);
  // Not blocking: a listener whose backlog is full answers EAGAIN, and is
  // alive all the same.
  const int connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  const int code = connected == 0 ? 0 : errno;
  close(fd);
  if (connected != 0 && code == ECONNREFUSED) {
    unlink(taken.constData());
    return 0;
  }
  return putBack(connected == 0 || code == EAGAIN || code == EINPROGRESS ? EADDRINUSE : code);
}

bool UsePrivateFolder(const QString& path, bool create) {
  const QByteArray encoded = QFile::encodeName(path);
  if (encoded.isEmpty()) return false;
  if (create && mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat status {};
  if (lstat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  if (status.st_uid != geteuid()) return false;
  if ((status.st_mode & 077) == 0) return true;
  // Only a folder this program makes for itself is its to narrow.
  return create && chmod(encoded.constData(), 0700) == 0;
}

bool LocalSocketPeerUser(int fd, unsigned* uid) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials))
    return false;
  if (uid) *uid = unsigned(credentials.uid);
  return true;
}

QString MakePrivateTemporaryFolder(const QString& pattern) {
  QByteArray name = QFile::encodeName(pattern);
  if (!name.endsWith("XXXXXX")) return QString();
  // mkdtemp makes the folder 0700 whatever the umask.
  if (!mkdtemp(name.data())) return QString();
  return QFile::decodeName(name);
}

bool RemoveEndedPrivateFolder(const QString& path) {
  if (!UsePrivateFolder(path, false)) return false;
  QDir folder(path);
  for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    const QString item = folder.filePath(name);
    if (!IsLocalSocketFile(item) || RemoveDeadLocalSocket(item) != 0) return false;
  }
  return rmdir(QFile::encodeName(path).constData()) == 0;
}
