#include "platform/LocalSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

int ListenOnLocalSocketPath(const QString& path, int* error) {
  const QByteArray encoded = QFile::encodeName(path);
  sockaddr_un address{};
  static_assert(sizeof(address.sun_path) == kMaxLocalSocketPathBytes + 1);
  if (encoded.isEmpty() || encoded.size() > kMaxLocalSocketPathBytes) {
    if (error) *error = encoded.isEmpty() ? ENOENT : ENAMETOOLONG;
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = errno;
    return -1;
  }
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (error) *error = errno;
    close(fd);
    return -1;
  }
  // The folder keeps others out already; the socket's own mode says so too.
  chmod(encoded.constData(), 0600);
  if (listen(fd, SOMAXCONN) != 0) {
    if (error) *error = errno;
    unlink(encoded.constData());
    close(fd);
    return -1;
  }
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
