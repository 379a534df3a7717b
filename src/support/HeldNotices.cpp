#include "support/HeldNotices.h"

#include <QFile>
#include <QSettings>
#include <QVariantList>
#include <QVariantMap>
#include <mutex>
#include <sys/stat.h>

#include "support/CSCore.h"

namespace {

const QString kHeldNoticesKey = QStringLiteral("heldNotices");
const QString kMessageKey = QStringLiteral("message");
const QString kMoreInfoKey = QStringLiteral("moreInfo");
const QString kItemKey = QStringLiteral("item");

// Removals report from the pool's threads: one holder at a time reads and
// writes the list.
std::mutex& HeldNoticesLock() {
  static std::mutex lock;
  return lock;
}

// An item of any kind, a link included, stands at the path.
bool ItemExists(const QString& path) {
  struct stat info {};
  return !path.isEmpty() && lstat(QFile::encodeName(path).constData(), &info) == 0;
}

}  // namespace

void HoldNoticeForNextStart(const QString& message, const QString& moreInfo, const QString& itemPath) {
  const std::lock_guard guard(HeldNoticesLock());
  QSettings settings;
  QVariantList held = settings.value(kHeldNoticesKey).toList();
  held.append(QVariantMap{{kMessageKey, message}, {kMoreInfoKey, moreInfo}, {kItemKey, itemPath}});
  settings.setValue(kHeldNoticesKey, held);
  // The quit that is under way may end the process before the settings
  // would write themselves.
  settings.sync();
}

void GiveHeldNotices() {
  QVariantList held;
  {
    const std::lock_guard guard(HeldNoticesLock());
    QSettings settings;
    held = settings.value(kHeldNoticesKey).toList();
    if (held.isEmpty()) return;
    // Forgotten before any is shown: each is told once, even when the
    // application ends while one is up.
    settings.remove(kHeldNoticesKey);
    settings.sync();
  }
  for (const QVariant& entry : held) {
    const QVariantMap notice = entry.toMap();
    const QString message = notice.value(kMessageKey).toString();
    if (message.isEmpty() || !ItemExists(notice.value(kItemKey).toString())) continue;
    GiveNotice(message, notice.value(kMoreInfoKey).toString());
  }
}
