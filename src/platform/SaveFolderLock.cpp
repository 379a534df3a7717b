#include "platform/SaveFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QThread>
#include <cerrno>

namespace {

// A tidy-up holds its folder only briefly; a shared holder waits this long.
constexpr int kSharedLockTries = 100;
constexpr int kSharedLockPauseMs = 20;

}  // namespace

SaveFolderLock::SaveFolderLock(const QString& folder, Kind kind) {
  m_fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m_fd < 0) return;
  if (kind == Kind::kExclusive) {
    m_held = flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    return;
  }
  for (int attempt = 0; attempt < kSharedLockTries; ++attempt) {
    if (flock(m_fd, LOCK_SH | LOCK_NB) == 0) {
      m_held = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    QThread::msleep(kSharedLockPauseMs);
  }
}

SaveFolderLock::~SaveFolderLock() {
  if (m_fd >= 0) close(m_fd);
}
