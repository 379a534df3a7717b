#pragma once
// Writes the drawings' autosave copies before the system sleeps, as
// leaving the active state does. logind waits only for the delay locks
// held when it announces sleep, so the guard holds one all the time: on
// the announcement it posts g_willSleepNotification (every open drawing
// forces its autosave) and then lets the lock go; after waking it takes a
// new one. Where logind cannot be reached it does nothing.

#include <QObject>

class DRSleepGuard : public QObject {
 public:
  DRSleepGuard();
  ~DRSleepGuard() override;
  DRSleepGuard(const DRSleepGuard&) = delete;
  DRSleepGuard& operator=(const DRSleepGuard&) = delete;

  // Starts watching and takes the first lock; false where logind cannot be
  // reached.
  bool start();
  bool holdsLock() const { return m_lock >= 0; }

 private:
  void prepareForSleep(bool sleeping);
  void takeLock();
  void releaseLock();

  int m_lock = -1;
};
