#pragma once
// The desktop services that are reached over D-Bus: the file manager's
// ShowItems on the session bus, and logind's sleep announcements and
// inhibitor locks on the system bus. Every call answers "not there" where
// the bus or the service is missing, so callers fall back on what they do
// without it. Tests register a fake (SetDesktopBus); not owned, null
// restores the real buses. Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

extern const QString g_fileManagerService;  // "org.freedesktop.FileManager1"
extern const QString g_logindService;       // "org.freedesktop.login1"
// Posted with no object on the default notification centre just before the
// system sleeps; observers run at once and finish what must not wait.
extern const QString g_willSleepNotification;  // "twdraw.willSleep"

class DesktopBus {
 public:
  virtual ~DesktopBus() = default;

  // Asks the file manager to open the folders of the items (file URLs) with
  // the items selected. Answers false at once when there is no session bus;
  // otherwise `done` hears later, on this thread, whether a file manager
  // took the request (unless `context` is gone by then).
  virtual bool showItems(const QStringList& uris, QObject* context, std::function<void(bool shown)> done);

  // Calls `handler(true)` just before the system suspends or hibernates and
  // `handler(false)` once it has woken, for as long as `context` lives.
  // False where logind cannot be reached.
  virtual bool watchSleep(QObject* context, std::function<void(bool sleeping)> handler);
  // A delay lock on sleep ("sleep", who, why, "delay"): logind holds the
  // system awake until the descriptor is closed, or at most its delay
  // limit. The caller owns the descriptor; -1 when no lock was given.
  virtual int inhibitSleep(const QString& who, const QString& why);
};

DesktopBus& SharedDesktopBus();
void SetDesktopBus(DesktopBus* bus);
