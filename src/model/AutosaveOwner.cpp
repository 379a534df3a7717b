#include "model/AutosaveOwner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <QMutex>
#include <cerrno>
#include <memory>

#include "platform/InstanceLock.h"
#include "support/Categories.h"

const QString g_autosaveOwnerExtension = QStringLiteral("TWdraw_owner");
const QString g_autosaveOwnerFileName = QStringLiteral("owner.txt");

namespace {

// A GUID as GuidString writes it, with room to spare.
constexpr qsizetype kMaxOwnerBytes = 64;

struct Ownership {
  QMutex mutex;
  QString guid;
  QHash<QString, std::shared_ptr<InstanceLock>> locks;  // by folder
};

Ownership& SharedOwnership() {
  static Ownership ownership;
  return ownership;
}

bool IsGuidText(const QByteArray& text) {
  if (text.isEmpty() || text.size() > kMaxOwnerBytes) return false;
  for (const char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '-') return false;
  }
  return true;
}

}  // namespace

QString AutosaveOwnerGuid() {
  Ownership& ownership = SharedOwnership();
  const QMutexLocker locker(&ownership.mutex);
  if (ownership.guid.isEmpty()) ownership.guid = GuidString();
  return ownership.guid;
}

QString AutosaveOwnerLockPath(const QString& folder, const QString& guid) {
  return folder + QLatin1Char('/') + guid + QLatin1Char('.') + g_autosaveOwnerExtension;
}

bool HoldAutosaveOwnerLock(const QString& folder) {
  const QString guid = AutosaveOwnerGuid();
  Ownership& ownership = SharedOwnership();
  const QMutexLocker locker(&ownership.mutex);
  if (const auto held = ownership.locks.value(folder); held && held->isHeld()) return true;
  const QString path = AutosaveOwnerLockPath(folder, guid);
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto lock = std::make_shared<InstanceLock>(path);
    if (lock->tryLock() != InstanceLock::Attempt::kTaken) return false;
    // A start that found an ended run's lock free removes the file, and may
    // have done so between this run's open and its lock: kept only when
    // the file locked is still the one at the path.
    if (lock->isAtPath()) {
      ownership.locks.insert(folder, lock);
      return true;
    }
  }
  return false;
}

QString ReadAutosaveOwner(const QString& package) {
  // Only a regular file is read; the open never waits on a named pipe.
  const QByteArray path = QFile::encodeName(package + QLatin1Char('/') + g_autosaveOwnerFileName);
  const int fd = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return QString();
  struct stat info {};
  QByteArray text(kMaxOwnerBytes + 1, Qt::Uninitialized);
  ssize_t got = -1;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    do {
      got = read(fd, text.data(), size_t(text.size()));
    } while (got < 0 && errno == EINTR);
  }
  close(fd);
  if (got <= 0) return QString();
  text.truncate(got);
  text = text.trimmed();
  return IsGuidText(text) ? QString::fromLatin1(text) : QString();
}

void EndAutosaveOwnership() {
  Ownership& ownership = SharedOwnership();
  const QMutexLocker locker(&ownership.mutex);
  ownership.locks.clear();
  ownership.guid.clear();
}
