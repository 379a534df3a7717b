/*
 * Reaches desktop services over D-Bus. showItems sends the file manager's ShowItems on the session
 * bus without waiting, and reports the outcome from a watcher callback. watchSleep subscribes a
 * receiver object, owned by the caller's context, to logind's PrepareForSleep on the system bus.
 * inhibitSleep blocks for at most two seconds on logind's Inhibit and hands back its own copy of
 * the lock descriptor. SharedDesktopBus returns the instance set by SetDesktopBus, or else a
 * static real one.
 */
#include "platform/DesktopBus.h"

#include <fcntl.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QPointer>

const QString g_fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString g_logindService = QStringLiteral("org.freedesktop.login1");
const QString g_willSleepNotification = QStringLiteral("twdraw.willSleep");

namespace {

const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
// A file manager that has to be started first may take a while to answer.
constexpr int kShowItemsTimeoutMs = 10000;
constexpr int kInhibitTimeoutMs = 2000;

DesktopBus* g_bus = nullptr;

}  // namespace

// Receives logind's PrepareForSleep signal: QtDBus delivers signals to slots
// named by their signature.
class SleepSignalReceiver : public QObject {
  Q_OBJECT
 public:
  SleepSignalReceiver(QObject* context, std::function<void(bool)> handler)
      : QObject(context), m_handler(std::move(handler)) {}

 public slots:
  void prepareForSleep(bool sleeping) { m_handler(sleeping); }

 private:
  std::function<void(bool)> m_handler;
};

bool DesktopBus::showItems(const QStringList& uris, QObject* context, std::function<void(bool)> done) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // The service name doubles as the interface name here.
  QDBusMessage call = QDBusMessage::createMethodCall(g_fileManagerService, kFileManagerPath, g_fileManagerService,
                                                     QStringLiteral("ShowItems"));
  call << uris << QString();  // no start-up notification id
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kShowItemsTimeoutMs));
  // The QPointer turns null once the context is destroyed, while hasContext still tells that apart
  // from a call made with no context, which always gets its callback.
  QPointer<QObject> guard(context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [watcher, guard, hasContext = context != nullptr, done = std::move(done)] {
                     // The watcher has no parent, so this is its only cleanup; deleteLater lets it
                     // outlive the rest of this slot.
                     watcher->deleteLater();
                     if (hasContext && !guard) return;
                     // A timeout after kShowItemsTimeoutMs also arrives as an error, so it reports
                     // false.
                     if (done) done(!watcher->isError());
                   });
  return true;
}

bool DesktopBus::watchSleep(QObject* context, std::function<void(bool)> handler) {
  QDBusConnection bus = QDBusConnection::systemBus();
  // A context and a handler are required, since the receiver is parented to the context.
  if (!bus.isConnected() || !context || !handler) return false;
  QDBusConnectionInterface* names = bus.interface();
  // This check is a blocking call; an error reply reads as false, the same as an absent logind.
  if (!names || !names->isServiceRegistered(g_logindService).value()) return false;
  // As a child of the context, the receiver is deleted with it, which ends the handler calls.
  auto* receiver = new SleepSignalReceiver(context, std::move(handler));
  if (!bus.connect(g_logindService, kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"), receiver,
                   SLOT(prepareForSleep(bool)))) {
    // Deleted at once on failure, rather than left idle until the context dies.
    delete receiver;
    return false;
  }
  return true;
}

int DesktopBus::inhibitSleep(const QString& who, const QString& why) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return -1;
  QDBusMessage call =
      QDBusMessage::createMethodCall(g_logindService, kLogindPath, kLogindManager, QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep") << who << why << QStringLiteral("delay");
  const QDBusMessage reply = bus.call(call, QDBus::Block, kInhibitTimeoutMs);
  // An error reply, a timeout or an empty reply all yield -1.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return -1;
  const auto lock = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
  if (!lock.isValid()) return -1;
  // The reply's copy closes its own descriptor; the caller gets one of its own.
  return fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
}

DesktopBus& SharedDesktopBus() {
  static DesktopBus buses;
  // A test double, once set, takes precedence over the static instance.
  return g_bus ? *g_bus : buses;
}

void SetDesktopBus(DesktopBus* bus) {
  g_bus = bus;
}

#include "DesktopBus.moc"
