#include "platform/LocalSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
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
