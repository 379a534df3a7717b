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
  // lock held (what it is doing); cleared whenever the lock is taken.
  bool setNote(const QByteArray& note);
  // The note in the file, as far as this object opened it.
  QByteArray note() const;
  // The errno of the last attempt that failed.
  int error() const { return m_error; }

 private:
  QString m_path;
  int m_fd = -1;
  int m_error = 0;
  bool m_held = false;
};
