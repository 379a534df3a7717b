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

SaveFolderLock::SaveFolderLock(const QString& folder, const KeepWaiting& keepWaiting,
                               std::chrono::milliseconds askEvery) {
  m_fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m_fd < 0) return;
  auto asked = std::chrono::steady_clock::now();
  for (;;) {
    if (flock(m_fd, LOCK_SH | LOCK_NB) == 0) {
      m_held = true;
      return;
    }
    // A volume without locks (some shares) holds nothing up.
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    if (std::chrono::steady_clock::now() - asked >= askEvery) {
      if (keepWaiting && !keepWaiting()) {
        m_cancelled = true;
        return;
      }
      asked = std::chrono::steady_clock::now();
    }
    QThread::msleep(kSharedLockPauseMs);
  }
}

SaveFolderLock::~SaveFolderLock() {
  if (m_fd >= 0) close(m_fd);
}

bool SaveFolderLock::takeExclusiveAtOnce() {
  if (m_fd < 0) return false;
  // flock converts a lock by letting go of it first: with LOCK_NB, a refusal
  // leaves nothing held.
  if (m_held) flock(m_fd, LOCK_UN);
  m_held = flock(m_fd, LOCK_EX | LOCK_NB) == 0;
  return m_held;
}

void SaveFolderLock::release() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_held = false;
}
