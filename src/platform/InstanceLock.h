#pragma once
// A claim that one process at a time may hold: an exclusive lock on a file
// that is never deleted. The kernel drops it when the holding process ends,
// however it ends (kill -9 too); the file is opened close-on-exec, so a
// program the holder starts never keeps it after the holder is gone.

#include <QByteArray>
#include <QString>

class InstanceLock {
 public:
  explicit InstanceLock(const QString& path);
  // Releases the lock when held.
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Never waits: the lock was taken (or was already held here), another
  // process (or another InstanceLock of this one) holds it, or the file
  // could not be made or locked at all (error() tells why).
  enum class Attempt { kTaken, kHeldElsewhere, kFailed };
  Attempt tryLock();
  void unlock();
  bool isHeld() const { return m_held; }
  QString path() const { return m_path; }
  // A short note the holder leaves in the file for those that find the
  // lock held (what it is doing); cleared whenever the lock is taken. The
  // new text is written over the old before the file is cut to its length,
  // so a note that only gains lines at its end is never read without the
  // lines it had (a reader drops a last line without its line end).
  static constexpr qsizetype kMaxNoteBytes = 4096;
  bool setNote(const QByteArray& note);
  // The note in the file (at most kMaxNoteBytes), as far as this object
  // opened it.
  QByteArray note() const;
  // The note the last holder left, as this object found it when it took
  // the lock.
  QByteArray previousNote() const { return m_previousNote; }
  // Whether the file this object opened is still the one at its path (not
  // removed, nor replaced, by another process since).
  bool isAtPath() const;
  // The errno of the last attempt that failed.
  int error() const { return m_error; }

 private:
  QString m_path;
  int m_fd = -1;
  int m_error = 0;
  bool m_held = false;
  QByteArray m_previousNote;
};
