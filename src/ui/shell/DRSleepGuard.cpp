/*
 * Implements DRSleepGuard. start registers a sleep callback on the desktop bus and takes an
 * inhibit lock, whose descriptor m_lock holds. Each announcement of sleep posts the will-sleep
 * notification and then closes the descriptor; each wake takes a new one.
 */
#include "ui/shell/DRSleepGuard.h"

#include <unistd.h>

#include <QCoreApplication>

#include "platform/DesktopBus.h"
#include "platform/NotificationCenter.h"

DRSleepGuard::DRSleepGuard() = default;

DRSleepGuard::~DRSleepGuard() {
  releaseLock();
}

bool DRSleepGuard::start() {
  if (!SharedDesktopBus().watchSleep(this, [this](bool sleeping) { prepareForSleep(sleeping); })) return false;
  takeLock();
  return true;
}

void DRSleepGuard::prepareForSleep(bool sleeping) {
  if (!sleeping) {
    takeLock();
    return;
  }
  // Observers run at once: every drawing has written its copy when post()
  // returns.
  NotificationCenter::defaultCenter().post(g_willSleepNotification);
  releaseLock();
}

void DRSleepGuard::takeLock() {
  if (m_lock >= 0) return;
  m_lock = SharedDesktopBus().inhibitSleep(QCoreApplication::applicationName(),
                                           QStringLiteral("Saving autosave copies of open drawings"));
}

void DRSleepGuard::releaseLock() {
  if (m_lock < 0) return;
  // Closing the descriptor is what releases the lock.
  close(m_lock);
  m_lock = -1;
}
