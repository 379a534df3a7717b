/*
 * Claims a single-holder lock through a non-blocking exclusive flock on a file that stays open for
 * as long as the lock is wanted. The first tryLock opens or creates the file (owner-only,
 * close-on-exec) and marks it sticky. Every later attempt only retries the flock. Once the lock is
 * taken, the old note is saved and the file emptied. unlock closes the descriptor, which ends the
 * hold.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

InstanceLock::InstanceLock(const QString& path) : m_path(path) {}

InstanceLock::~InstanceLock() {
  unlock();
}

InstanceLock::Attempt InstanceLock::tryLock() {
  // A second tryLock while held neither touches the file nor clears the note.
  if (m_held) return Attempt::kTaken;
  if (m_fd < 0) {
    if (m_path.isEmpty()) {
      m_error = ENOENT;
      return Attempt::kFailed;
    }
    // The descriptor stays open after kHeldElsewhere, so a later retry reuses it.
    m_fd = open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
      m_error = errno;
      return Attempt::kFailed;
    }
    // The sticky bit keeps a periodic clean-up of the runtime folder from
    // removing the file under a holder.
    struct stat status {};
    if (fstat(m_fd, &status) == 0 && !(status.st_mode & S_ISVTX)) fchmod(m_fd, (status.st_mode & 07777) | S_ISVTX);
  }
  for (;;) {
    if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
      m_held = true;
      // Read before the truncation below, which would otherwise erase it.
      m_previousNote = note();
      // What a holder before this one noted no longer holds.
      m_error = ftruncate(m_fd, 0) == 0 ? 0 : errno;
      return Attempt::kTaken;
    }
    // A signal during flock is not an answer, so the attempt is simply repeated.
    if (errno == EINTR) continue;
    m_error = errno;
    return errno == EWOULDBLOCK ? Attempt::kHeldElsewhere : Attempt::kFailed;
  }
}

bool InstanceLock::setNote(const QByteArray& note) {
  if (!m_held || note.size() > kMaxNoteBytes) return false;
  if (pwrite(m_fd, note.constData(), size_t(note.size()), 0) != note.size()) return false;
  return ftruncate(m_fd, off_t(note.size())) == 0;
}

QByteArray InstanceLock::note() const {
  if (m_fd < 0) return QByteArray();
  char buffer[kMaxNoteBytes];
  const ssize_t read = pread(m_fd, buffer, sizeof(buffer), 0);
  return read > 0 ? QByteArray(buffer, qsizetype(read)) : QByteArray();
}

bool InstanceLock::isAtPath() const {
  struct stat opened {
  }, named{};
  if (m_fd < 0 || fstat(m_fd, &opened) != 0) return false;
  // lstat, so a symbolic link now standing on the path counts as a different file.
  if (lstat(QFile::encodeName(m_path).constData(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void InstanceLock::unlock() {
  if (m_fd < 0) return;
  // Closing the last descriptor of the open file drops the lock.
  close(m_fd);
  m_fd = -1;
  m_held = false;
}
