// Autosave recovery: at launch, the autosave packages left in the support
// folder by drawings whose changes were lost are offered back. Accepted ones
// open as locked recovery documents and are deleted at quit; declined ones
// are deleted at once. "path.txt" is the last file a copy gets, so one
// whose "path.txt" cannot be read never held finished work and is deleted;
// one that reads but cannot be opened may hold the only copy of lost work,
// so it is renamed to the damaged extension, which is never offered again.
// A copy still being written, or one replaced, lies under a save's name:
// never offered, and tidied away once it is older than this run. A copy
// names the run that wrote it, whose lock a program holds while it runs:
// the copies of a run that goes on are neither offered nor removed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QSet>
#include <QStringDecoder>
#include <cerrno>
#include <map>

#include "model/AutosaveOwner.h"
#include "model/DRDrawing.h"
#include "platform/AtomicSwap.h"
#include "platform/InstanceLock.h"
#include "platform/PathParts.h"
#include "support/CSCore.h"
#include "support/Categories.h"
#include "support/FileErrors.h"
#include "support/Files.h"
#include "support/SaveLeftovers.h"
#include "ui/shell/CSDocumentWC.h"
#include "ui/shell/DRAppController.h"
#include "ui/shell/DRAutosaveRestorer.h"
#include "ui/shell/DRPrefController.h"
#include "ui/shell/ShellWindows.h"

const QString g_damagedAutosaveExtension = QStringLiteral("TWdraw_damaged");

namespace {

const QString kPathFileName = QStringLiteral("path.txt");

QString WithoutTrailingSlashes(const QString& path) {
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  return trimmed;
}

// The text of a package's "path.txt", or a null string with the reason in
// `*reason`. Only a regular file of at most kMaxAutosavePathBytes that is
// wholly valid UTF-8 is read; the open never waits on a named pipe.
QString ReadAutosavePath(const QString& package, QString* reason) {
  const QByteArray file = QFile::encodeName(package + QLatin1Char('/') + kPathFileName);
  const int fd = open(file.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *reason = ErrorForUnixError(kFileOperationOpen, errno).reason();
    return QString();
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    *reason = FileErrorDescription(kFileErrorCantRead);
    return QString();
  }
  if (info.st_size > DRAppController::kMaxAutosavePathBytes) {
    close(fd);
    *reason = FileErrorDescription(kFileErrorTooBig);
    return QString();
  }
  // One byte more than the cap is asked for, so that a file that grew since
  // it was measured is still caught.
  QByteArray bytes(qsizetype(DRAppController::kMaxAutosavePathBytes) + 1, Qt::Uninitialized);
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t got = read(fd, bytes.data() + done, size_t(bytes.size() - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      *reason = ErrorForUnixError(kFileOperationRead, error).reason();
      return QString();
    }
    if (got == 0) break;
    done += got;
  }
  close(fd);
  if (done > DRAppController::kMaxAutosavePathBytes) {
    *reason = FileErrorDescription(kFileErrorTooBig);
    return QString();
  }
  bytes.truncate(done);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) {
    *reason = FileErrorDescription(kFileErrorBadFormat);
    return QString();
  }
  // An empty file reads as empty text, never as a null string.
  if (text.isNull()) text = QStringLiteral("");
  return text;
}

// The locks of the runs whose copies a start looks at, taken once each.
class OwnerLocks {
 public:
  explicit OwnerLocks(const QString& folder) : m_folder(folder) {}

  // Whether the run that wrote a copy has ended: its lock is taken (and
  // held from then on). A copy of no run, or whose run's lock cannot be had
  // at all, counts as ended; this run's own copies never do.
  bool hasEnded(const QString& guid) {
    if (guid.isEmpty()) return true;
    if (guid == AutosaveOwnerGuid()) return false;
    auto& lock = m_locks[guid];
    if (!lock) lock = std::make_unique<InstanceLock>(AutosaveOwnerLockPath(m_folder, guid));
    return lock->tryLock() != InstanceLock::Attempt::kHeldElsewhere;
  }

  // The lock files of ended runs that no copy names any more go; the locks
  // of runs whose copies stay are handed to `kept`.
  void finish(const QSet<QString>& named, std::vector<std::unique_ptr<InstanceLock>>& kept) {
    const QString suffix = QLatin1Char('.') + g_autosaveOwnerExtension;
    for (const QString& name : QDir(m_folder).entryList({QLatin1Char('*') + suffix}, QDir::Files | QDir::Hidden)) {
      const QString guid = name.chopped(suffix.size());
      if (named.contains(guid) || !hasEnded(guid)) continue;
      InstanceLock* lock = m_locks[guid].get();
      // Removed while held: the run that made it is gone, and a run that
      // opened it meanwhile finds it removed once it holds it, and makes it
      // again.
      if (lock && lock->isHeld()) QFile::remove(lock->path());
    }
    for (auto& [guid, lock] : m_locks) {
      if (named.contains(guid) && lock && lock->isHeld()) kept.push_back(std::move(lock));
    }
    m_locks.clear();
  }

 private:
  QString m_folder;
  std::map<QString, std::unique_ptr<InstanceLock>> m_locks;
};

}  // namespace

QString DRAppController::setAsideAutosave(const QString& package) {
  const QString source = WithoutTrailingSlashes(package);
  const QFileInfo info(source);
  // A free name, so that an earlier damaged copy is never replaced.
  const QString target = UniqueFileName(info.path(), info.completeBaseName(), g_damagedAutosaveExtension);
  if (!QDir().rename(source, target)) {
    LogString("Can't set aside autosaved file %@", source);
    return QString();
  }
  return target;
}

bool DRAppController::removeAutosavePackage(const QString& path) {
  // Without the trailing slash, a link is removed itself rather than
  // followed to its target.
  const QString package = WithoutTrailingSlashes(path);
  if (package.isEmpty() || QFileInfo(package).suffix() != g_autosaveExtension) return false;
  // Under a save's name first, which recovery never offers: killed
  // half-way, the removal leaves no half copy on offer at the next start.
  return RemoveUnderPartialName(package, SaveTarget(package));
}

void DRAppController::checkAutosave() {
  const QString folder = g_drawSupportFolder;
  QList<QVariantMap> entries;
  OwnerLocks owners(folder);
  QDir dir(folder);
  if (!folder.isEmpty() && dir.exists()) {
    const QDir::Filters filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    // A copy whose replacement was killed on a file system that cannot
    // exchange lies under a hidden name: back to its own name before the
    // copies are looked at.
    QStringList movedAside;
    for (const QString& name : dir.entryList(filters, QDir::Name)) {
      const QString copy = SwapAsideTargetPath(StringByAppendingFile(folder, name, QString()));
      if (copy.isEmpty() || QFileInfo(copy).suffix() != g_autosaveExtension || movedAside.contains(copy)) continue;
      movedAside << copy;
      TidyItemsMovedAside(copy);
    }
    QStringList unfinished;
    const QStringList names = dir.entryList(filters, QDir::Name);
    for (const QString& name : names) {
      // Exact case: only the packages this program writes are offered.
      if (QFileInfo(name).suffix() != g_autosaveExtension) continue;
      const QString package = StringByAppendingFile(folder, name, QString());
      if (IsSaveTemporaryName(name)) {
        const QString copy = SaveTargetPath(package);
        if (!unfinished.contains(copy)) unfinished << copy;
        continue;
      }
      // Another program keeps this copy up to date: it is that program's.
      if (!owners.hasEnded(ReadAutosaveOwner(package))) continue;
      QString reason;
      const QString path = ReadAutosavePath(package, &reason);
      if (path.isNull()) {
        LogString("Can't read autosaved file %@: %@", package, reason);
        removeAutosavePackage(package);
        continue;
      }
      QVariantMap entry;
      entry.insert(QStringLiteral("name"), name);
      entry.insert(QStringLiteral("path"), path);
      entries.append(entry);
    }
    for (const QString& copy : unfinished) TidySaveLeftovers(copy, false);
  }

  if (!entries.isEmpty()) {
    // Over the front document window, so that the modal question is never
    // hidden behind the windows reopened at launch.
    CSDocumentWC* front = frontmostController();
    const bool open = m_autosaveQuestion
                          ? m_autosaveQuestion(entries)
                          : DRAutosaveRestorer::shouldOpenAutosaves(entries, front ? front->window() : nullptr);
    if (open) m_oldAutosaveFiles.clear();
    for (const QVariantMap& entry : entries) {
      const QString package = StringByAppendingFile(folder, entry.value(QStringLiteral("name")).toString(), QString());
      m_autosaveOverride = StringWithFormat("Autosave of %@ [Locked]",
                                            FileNameMinusExtension(entry.value(QStringLiteral("path")).toString()));
      // An untitled drawing's copy records "untitled" in place of a path.
      const QString original = entry.value(QStringLiteral("path")).toString();
      m_recoveredPath = QFileInfo(original).isAbsolute() ? original : QString();
      if (!open) {
        removeAutosavePackage(package);
      } else if (applicationOpenFile(package)) {
        m_oldAutosaveFiles.append(package);
      } else {
        LogString("Can't open autosaved file %@", package);
        setAsideAutosave(package);
      }
    }
  }
  m_autosaveOverride.clear();
  m_recoveredPath.clear();
  if (folder.isEmpty()) return;
  // The runs whose copies are still there, opened here or kept by their
  // program. An item under a save's name is never offered: one the tidy-up
  // above is still removing on its thread keeps no ended run's lock.
  QSet<QString> named;
  for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    if (QFileInfo(name).suffix() != g_autosaveExtension || IsSaveTemporaryName(name)) continue;
    const QString guid = ReadAutosaveOwner(StringByAppendingFile(folder, name, QString()));
    if (!guid.isEmpty()) named.insert(guid);
  }
  owners.finish(named, m_autosaveOwnerLocks);
}

void DRAppController::offerSaveLeftover(const QString& path) {
  // With backups, what a save killed before its backup step left goes on
  // to the backup name.
  const KeptBackup kept =
      DRPrefController::sharedInstance().keepBackups() ? KeptBackup{BackupPathOf(path), path} : KeptBackup{};
  const QString leftover = TidySaveLeftovers(path, true, kept);
  if (leftover.isEmpty()) return;
  QVariantMap entry;
  entry.insert(QStringLiteral("name"), LastPathComponent(leftover));
  entry.insert(QStringLiteral("path"), path);
  entry.insert(DRAutosaveRestorer::kUnfinishedSaveKey, true);
  CSDocumentWC* front = frontmostController();
  const bool open = m_autosaveQuestion
                        ? m_autosaveQuestion({entry})
                        : DRAutosaveRestorer::shouldOpenAutosaves({entry}, front ? front->window() : nullptr);
  if (!open) {
    RemoveSaveLeftover(leftover);
    return;
  }
  // Held while the copy is shown, so that neither a save here nor another
  // running copy tidies it away meanwhile. Saves in that folder still go
  // ahead then, but none can hold it alone for its backup step: each leaves
  // the version it replaced beside its target, under its finished save's
  // name and older than the target, and the first open or save there once
  // the copy is closed makes the newest of them "Name~" and removes the
  // rest.
  auto lock = std::make_unique<SaveFolderLock>(ParentFolderOfPath(leftover), SaveFolderLock::Kind::kShared);
  m_autosaveOverride = StringWithFormat("Unfinished save of %@ [Locked]", FileNameMinusExtension(path));
  m_recoveredPath = path;
  m_openingSaveLeftover = true;
  // Straight to the opener: the copy goes into no recent-files or reopen list.
  QWidget* window = openFileWithTabIdentifier(leftover, QString());
  const bool opened = window != nullptr;
  if (window) MakeKeyAndOrderFront(window);
  m_openingSaveLeftover = false;
  m_autosaveOverride.clear();
  m_recoveredPath.clear();
  if (opened) {
    m_saveLeftovers.append(leftover);
    m_saveLeftoverLocks.push_back(std::move(lock));
  } else {
    // It may hold the only copy of that work: it stays, and is offered again.
    LogString("Can't open %@, left by a save that did not finish", leftover);
  }
}
