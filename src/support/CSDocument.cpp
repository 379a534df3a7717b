#include "support/CSDocument.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "platform/AtomicSwap.h"
#include "platform/NotificationCenter.h"
#include "platform/OverrideCursors.h"
#include "platform/PathParts.h"
#include "platform/SaveFolderLock.h"
#include "support/CSAppDelegate.h"
#include "support/CSCore.h"
#include "support/CSDocumentWindow.h"
#include "support/CSKernel.h"
#include "support/Categories.h"
#include "support/FileErrors.h"
#include "support/SaveLeftovers.h"
#include "support/TextUtilities.h"

const QString g_documentRenamedNotification = QStringLiteral("csdocument.rename");

namespace {

const QString kSaveFailed = QStringLiteral("Save failed.");

// How long a save waits for another program's tidy-up of its folder before
// it offers to cancel, and again between offers.
std::chrono::milliseconds g_saveFolderWaitBeforeAsking{3000};

// The text after the name's last dot; a leading dot (a hidden name) starts
// no extension.
QString ExtensionOf(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.mid(dot + 1) : QString();
}

// The system's reason as the sentence that ends a message: the file-error
// table's texts have no full stop of their own.
QString ReasonForErrno(int errorNumber) {
  return WithFullStop(ErrorForUnixError(kFileOperationWrite, errorNumber ? errorNumber : EIO).failureReason());
}

void GiveSaveFailedAlert(const QString& message) {
  GiveSimpleAlert(kSaveFailed, message);
}

// Why a drawing cannot be saved on a volume that empties a folder as it
// renames it (FAT through FUSE): no later try there can go better.
QString VolumeLosesFoldersMessage(const QString& name) {
  return StringWithFormat(
      "I can't save the document to \"%@\". This disk can't hold drawings: it loses what a folder holds when the "
      "folder is renamed. Save the drawing on another disk.",
      name);
}

// Renames an item of `folder` to "base-1.ext", "base-2.ext" ... there, the
// first that is free; the new path, or empty (errno set) when it keeps its
// name.
QString MoveToFreeName(const QString& path, const SaveTarget& folder, const QString& base, const QString& extension) {
  const QString dotted = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
  for (int number = 1; number <= kUniqueNameMaxNumber; ++number) {
    const QString candidate = folder.pathOf(base + QLatin1Char('-') + QString::number(number) + dotted);
    if (RenameItemWithoutReplacing(path, candidate)) return candidate;
    if (errno != EEXIST) return QString();
  }
  return QString();
}

// Tells the user that the old backup of the document `name`, which could not
// be removed (errno `error`), was left behind: at `aside`, or where it lay
// when it could not be moved there either. The save itself went well, and
// the news can come after the user moved on: it holds up no quit.
void AlertStaleBackup(const QString& name, const QString& aside, const QString& lying, int error) {
  const QString left = aside.isEmpty() ? lying : aside;
  GiveNoticeAboutItem(QStringLiteral("The old backup was left behind."),
                      StringWithFormat("\"%@\" was saved, but I can't remove its old backup. It was left at \"%@\": %@",
                                       name, left, ReasonForErrno(error)),
                      left);
}

bool ItemExists(const QString& path) {
  struct stat info {};
  return lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Whether a folder, not a link to one, stands at the path: a package, whose
// removal can take a while.
bool IsFolderItem(const QString& path) {
  struct stat info {};
  return lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The names a folder holds, hidden ones too; none for a file.
QStringList NamesHeldBy(const QString& path) {
  return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives the item at `path` a modification time newer than that of the item
// at `than` (where that stands) by at least one step of the volume's times:
// two seconds (the coarsest step any file system keeps, FAT's) where
// `than`'s time is a whole second, and otherwise ten milliseconds (exFAT's
// step; finer ones keep it exactly). A fixed two seconds would run ahead of
// the clock when saves follow each other faster, and a tidy-up leaves alone
// what looks like the running program's. A failure only makes a tidy-up
// after a kill less sure which version is which.
void MakeNewerThan(const QString& path, const QString& than) {
  constexpr int64_t kCoarsestStep = 2'000'000'000;
  constexpr int64_t kFineStep = 10'000'000;
  struct stat info {};
  struct stat thanInfo {};
  const QByteArray name = QFile::encodeName(path);
  if (lstat(QFile::encodeName(than).constData(), &thanInfo) != 0 || lstat(name.constData(), &info) != 0) return;
  auto nanoseconds = [](const timespec& time) { return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; };
  const int64_t least = nanoseconds(thanInfo.st_mtim) + (thanInfo.st_mtim.tv_nsec == 0 ? kCoarsestStep : kFineStep);
  if (nanoseconds(info.st_mtim) >= least) return;
  const timespec times[2] = {{0, UTIME_OMIT}, {time_t(least / 1000000000), long(least % 1000000000)}};
  if (utimensat(AT_FDCWD, name.constData(), times, AT_SYMLINK_NOFOLLOW) != 0) LogFailedCall("utimensat", path, errno);
}

// The names one save works with, worked out once from the path it was
// asked for.
struct SaveNames {
  explicit SaveNames(const QString& path);

  // The path asked for, after which the new version's own item is named: a
  // page written for the web keeps its "html" there, which tells the writer
  // what to write, and goes to the name without it.
  SaveTarget requested;
  SaveTarget target;  // where the new version goes
  QString name;       // the target's name, as the alerts give it
  QString extension;  // empty when it has none
  QString base;       // the name without its extension
  bool webPage = false;
  QString backupBase;  // "Name~"
  QString backupPath;  // "Name~.ext" beside the target
};

SaveNames::SaveNames(const QString& path)
    : requested(path), target(path), name(requested.name()), extension(ExtensionOf(name)) {
  // A page written for the web is exported beside the drawing, never adopted.
  if (extension.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0) {
    webPage = true;
    name = FileNameMinusExtension(name);
    target = SaveTarget(StringByReplacingExtension(path, QString()));
    extension.clear();
  }
  base = extension.isEmpty() ? name : FileNameMinusExtension(name);
  backupBase = base + QLatin1Char('~');
  backupPath = requested.pathOf(extension.isEmpty() ? backupBase : backupBase + QLatin1Char('.') + extension);
}

// Without backups, a backup kept from before backups were turned off goes
// before this save's item appears, so that a kill at any moment leaves at
// most one item beside the target. Under a partial save's name, so that a
// kill half-way leaves no half backup behind; one with a read-only folder
// inside is opened up, so that it goes whole.
void RemoveBackupKeptFromBefore(const SaveNames& names) {
  if (ItemExists(names.backupPath) && !RemoveUnderPartialName(names.backupPath, names.requested))
    LogString("Can't remove the old backup \"%@\": %@", names.backupPath, ReasonForErrno(errno));
}

// How the new version took the target's place.
struct Placing {
  bool placed = false;         // it stands at the target
  bool backupRefused = false;  // the old version could not become the backup: the save failed
  AtomicSwapResult swap;       // of the new version into the target
  // An old backup that could not be removed: where it lies, the free name
  // it was then moved to (empty when it was not), and why.
  QString staleBackupPath;
  QString staleBackupAside;
  int staleBackupError = 0;
};

// The new version at `itemPath` takes the target's place in one step, so
// the target never goes missing, and the old one goes: a package, which
// can take a while to delete that the window need not wait for, is handed
// back and removed on a thread of its own. The new version is on disk
// already; the swap flushes only the folder.
Placing PlaceReplacing(const QString& itemPath, const SaveNames& names) {
  Placing placing;
  const QString& target = names.target.path();
  if (IsFolderItem(target)) {
    placing.placed = AtomicExchangeItem(itemPath, target, &placing.swap, AtomicSwapSync::kFolder);
    if (placing.placed && !placing.swap.oldItemPath.isEmpty()) {
      // One that cannot take a partial name stays whole for the next
      // tidy-up, rather than be removed under a name that reads as whole.
      const QString doomed = PartialNameForRemoval(placing.swap.oldItemPath, names.target);
      if (!doomed.isEmpty()) {
        RemoveItemTreeInBackground(doomed);
      } else {
        LogFailedCall("rename", placing.swap.oldItemPath, errno);
      }
    }
  } else {
    placing.placed = AtomicReplaceItem(itemPath, target, &placing.swap, AtomicSwapSync::kFolder);
  }
  return placing;
}

// Whether the item at `path` is the one `info` describes.
bool IsSameItem(const QString& path, const struct stat& info) {
  struct stat now {};
  return lstat(QFile::encodeName(path).constData(), &now) == 0 && now.st_dev == info.st_dev &&
         now.st_ino == info.st_ino;
}

// As PlaceReplacing, but the exchange hands the old version back under the
// finished save's name, and it moves on to the backup name, before anything
// else is renamed; if it cannot, the two swap back and the save fails. That
// backup step runs only with the folder held alone (the shared lock let go
// and the exclusive one taken without waiting), the target still holding
// this save's version, and no item of another run beside it that could be
// a replaced version: otherwise, as when another program saves the same
// target at once, the old version stays where the exchange left it, and
// the next open or save, choosing among all such items, moves it on. The
// old backup takes a partial save's name before the old version takes its
// place, so that a kill between the two never leaves the old backup under
// a name the tidy-up could take for the replaced version. The folder is
// flushed once, with the backup's rename (or with the exchange, when there
// was no old version). (What a kill leaves at each moment:
// support/SaveLeftovers.h.)
Placing PlaceKeepingBackup(const QString& itemPath, const SaveNames& names, SaveFolderLock& folderLock) {
  Placing placing;
  const QString& target = names.target.path();
  struct stat ours {};
  const bool known = lstat(QFile::encodeName(itemPath).constData(), &ours) == 0;
  placing.placed = AtomicExchangeItem(itemPath, target, &placing.swap,
                                      ItemExists(target) ? AtomicSwapSync::kNone : AtomicSwapSync::kFolder);
  if (!placing.placed || placing.swap.oldItemPath.isEmpty()) return placing;
  const QString oldItemPath = placing.swap.oldItemPath;
  const bool alone = AtomicSwapFault(AtomicSwapStep::TakeFolder) == 0 && folderLock.takeExclusiveAtOnce();
  if (!alone || !known || !IsSameItem(target, ours) || ReplacedVersionsOfOtherRunsStand(names.requested, target)) {
    folderLock.release();
    if (ItemExists(oldItemPath))
      LogString("The old version of \"%@\" was left at \"%@\" for the next open or save to make it the backup",
                names.name, oldItemPath);
    return placing;
  }
  // An old backup that a rename cannot replace in one step (a package, or
  // any item where a package takes its place) goes out of the way first,
  // under a partial save's name, to be removed after the save.
  const bool backupPackage = IsFolderItem(names.backupPath);
  const bool moveOut = backupPackage || (IsFolderItem(oldItemPath) && ItemExists(names.backupPath));
  QString older;
  if (moveOut) {
    older = PartialNameForRemoval(names.backupPath, names.target);
    if (older.isEmpty()) LogFailedCall("rename", names.backupPath, errno);
  }
  AtomicSwapResult backup;
  if ((moveOut && older.isEmpty()) ||
      !AtomicReplaceItem(oldItemPath, names.backupPath, &backup, AtomicSwapSync::kFolder)) {
    const int backupError = backup.errorNumber ? backup.errorNumber : errno;
    if (!older.isEmpty() && !RenameItemWithoutReplacing(older, names.backupPath))
      LogString("The old backup of \"%@\" was left at \"%@\".", names.name, older);
    AtomicSwapResult back;
    if (AtomicExchangeItem(oldItemPath, target, &back, AtomicSwapSync::kFolder)) {
      // The new version, back under the finished save's name, goes under a
      // partial one.
      RemoveUnderPartialName(back.oldItemPath, names.target);
    } else {
      // The new version is at the target; keep the old one where it lies.
      LogString("The old version of \"%@\" was left at \"%@\".", names.name, oldItemPath);
    }
    folderLock.release();
    GiveSaveFailedAlert(StringWithFormat("I can't rename the old version of \"%@\" to the backup name \"%@\": %@",
                                         names.name, names.backupPath, ReasonForErrno(backupError)));
    placing.backupRefused = true;
    return placing;
  }
  folderLock.release();
  // The old backup is removed under its partial name (its read-only folders
  // opened up), a package after the save; a file replaced by a file went in
  // the rename. One that still stays gets a name the user can find, and the
  // user hears where.
  const QString left = older;
  if (left.isEmpty()) return placing;
  if (backupPackage) {
    RemoveItemTreeInBackground(left, true, [names, left](bool removed, int error) {
      // Gone after all (another remover got there first): nothing to tell.
      if (removed || !ItemExists(left)) return;
      const QString aside = MoveToFreeName(left, names.target, names.backupBase, names.extension);
      if (aside.isEmpty() && !ItemExists(left)) return;
      AlertStaleBackup(names.name, aside, left, error);
    });
  } else if (!RemoveItemTreeOpeningFolders(left)) {
    placing.staleBackupError = errno;
    placing.staleBackupAside = MoveToFreeName(left, names.target, names.backupBase, names.extension);
    placing.staleBackupPath = left;
  }
  return placing;
}

// Where the new version could not take the target's place, which still
// holds the old item (or nothing): it is adopted under a plain free name
// beside it, where no tidy-up takes it for a leftover, and the user hears
// which. Answers where it lies.
QString AdoptBesideTarget(const QString& itemPath, const SaveNames& names, const AtomicSwapResult& swap) {
  if (!swap.leftOverPath.isEmpty())
    LogString("The old version of \"%@\" was left at \"%@\".", names.name, swap.leftOverPath);
  QString adopted = MoveToFreeName(itemPath, names.requested, names.base, names.requested.extension());
  if (adopted.isEmpty()) adopted = itemPath;
  GiveSaveFailedAlert(
      StringWithFormat("I can't save \"%@\" to the requested name; it was saved with the name \"%@\": %@", names.name,
                       LastComponentOfPath(adopted), ReasonForErrno(swap.errorNumber)));
  return adopted;
}

}  // namespace

CSDocument::CSDocument() : m_printInfo(CSPrintInfo::sharedPrintInfo()) {}

CSDocument::~CSDocument() {
  // Queued calls and timers tied to this object end with QObject; observers
  // registered under the document go here.
  NotificationCenter::defaultCenter().removeObserver(this);
}

// ---- Hooks ---------------------------------------------------------------------

bool CSDocument::saveCore(const QString& path, bool inPlace, CSError* error) {
  (void)path;
  (void)inPlace;
  (void)error;
  return false;
}

bool CSDocument::modifyFinderAttributes(FinderAttributes* record) {
  (void)record;
  return false;
}

void CSDocument::prepareToSave(bool flag) {
  (void)flag;
}

bool CSDocument::loadNativeFile(const QString& path) {
  setFilePath(path);
  setWindowTitle();
  return true;
}

void CSDocument::revert() {
  if (m_windowController) {
    m_windowController->setDocumentEdited(false);
    m_windowController->redrawContent();
  }
  m_dirty = false;
}

void CSDocument::recordRecentFile(const QString& path) {
  // Only a running application has a kernel; a document alone records nothing.
  CSKernel* kernel = CSKernel::existingInstance();
  if (CSAppDelegate* delegate = kernel ? kernel->appDelegate() : nullptr) delegate->recordRecentFile(path);
}

// ---- Saving --------------------------------------------------------------------

bool CSDocument::save() {
  if (m_filePath.isEmpty()) return false;
  return saveTo(m_filePath, true, false);
}

bool CSDocument::saveTo(const QString& path, bool inPlace, bool asCopy) {
  // From before the wait for the folder's lock to the last step.
  const BusyCursor busy;
  m_finalSavePath = path;
  const SaveNames names(path);
  bool isCopy = asCopy || names.webPage;

  // The new version is written under a name that names its target, so that
  // what a killed save leaves can be told apart and found again; earlier
  // such leftovers of this target go first, and a backup that a killed
  // save left moved aside goes back to its name, the backup's own leftovers
  // going as an open of it would take them (what a killed save left moving
  // the backup aside or removing an older one). The folder lock keeps
  // another program's tidy-up away from this save's item until it is in
  // place.
  // With backups, the version a save killed before its backup step
  // replaced goes on to the backup name rather than away. A page written
  // for the web has leftovers under both its names: its own item carries
  // the "html", what it replaced does not.
  // The items this save writes are its own, known by their names, until it
  // ends: what it left moved aside too is then a leftover like any other.
  const bool backups = makeBackups();
  const KeptBackup kept = backups ? KeptBackup{names.backupPath, names.target.path()} : KeptBackup{};
  SaveItemsRecord ownItems(names.requested, {names.target.path(), names.backupPath});
  TidySaveLeftovers(names.requested, false, kept);
  if (names.webPage) TidySaveLeftovers(names.target, false, kept);
  TidySaveLeftovers(names.backupPath, true);
  // What the tidy-ups removed goes on the removal thread: gone before this
  // save's item appears, so that a kill leaves at most one item beside the
  // target (unless the removals outlast the bound).
  WaitForBackgroundRemovalsIn(names.requested.folder(), std::chrono::milliseconds(2000));
  // A tidy-up of another program that holds the folder is waited for, for
  // as long as it runs: going on beside it, this save's items could be
  // taken for a killed save's. After a few seconds the user may cancel,
  // for one stopped or stuck on a share that went away.
  SaveFolderLock writing(
      names.requested.folder(),
      [&names] {
        return GiveAlert(QStringLiteral("Another program is tidying the folder of \"%1\".").arg(names.name),
                         QStringLiteral("The save waits until it has finished. You can cancel the save, and save "
                                        "again later."),
                         QStringList{QStringLiteral("Wait"), QStringLiteral("Cancel")}, nullptr) == 0;
      },
      g_saveFolderWaitBeforeAsking);
  if (writing.cancelled()) {
    GiveSaveFailedAlert(StringWithFormat(
        "I can't save the document to \"%@\": another program kept its folder to tidy it, and the save was cancelled.",
        names.name));
    m_finalSavePath.clear();
    return false;
  }
  QString itemPath = ownItems.partialPath();

  // A volume that empties a folder as it renames it (FAT through FUSE) is
  // found before anything is written there: the package could never take
  // the target's place, and the pictures copied into it would be lost.
  QString emptiedPath;
  if (savesFolder(itemPath) && !RenamesFoldersWhole(names.requested, &emptiedPath)) {
    LogString("Renaming \"%@\" lost what the folder held: this volume can't rename a folder whole", emptiedPath);
    GiveSaveFailedAlert(VolumeLosesFoldersMessage(names.name));
    m_finalSavePath.clear();
    return false;
  }

  FinderAttributes record;
  if (!m_filePath.isEmpty()) GetFinderAttributes(m_filePath, &record);

  if (!backups) RemoveBackupKeptFromBefore(names);

  m_forceSaveCopy = false;
  CSError error;
  bool written = saveCore(itemPath, inPlace, &error);
  // A writer that answers YES but left nothing behind must not make the
  // document adopt a path with no file at it.
  if (written && !ItemExists(itemPath)) {
    written = false;
    error = ErrorForUnixError(kFileOperationWrite, ENOENT);
  }
  // On disk whole, pictures and all, before its name says it is finished:
  // a flush that fails is a write that failed.
  if (written && !FlushItemTree(itemPath)) {
    const int flushError = errno;
    LogFailedCall("fsync", itemPath, flushError);
    written = false;
    error = ErrorForUnixError(kFileOperationWrite, flushError);
  }
  bool emptied = false;  // the volume lost what the renamed folder held
  if (written) {
    // Whole now: a save killed from here on leaves a version worth
    // offering. This first rename of a folder of the save's own shows
    // whether the volume keeps what a folder holds as it renames it (FAT
    // through FUSE empties it): where it does not, the target is never
    // touched, and the save fails as a failed write.
    // A version that cannot take its finished name is no finished save: a
    // kill after it took the target's place would leave the new or the
    // replaced version under a partial name, which the next open removes.
    const QStringList held = NamesHeldBy(itemPath);
    const QString finishedPath = CompletedSaveTemporaryPath(itemPath);
    if (!RenameItemWithoutReplacing(itemPath, finishedPath)) {
      const int renameError = errno;
      LogFailedCall("rename", itemPath, renameError);
      written = false;
      error = ErrorForUnixError(kFileOperationWrite, renameError);
    } else {
      itemPath = finishedPath;
      emptied = NamesHeldBy(itemPath) != held;
    }
    if (emptied) {
      LogString("Renaming \"%@\" lost what the folder held: this volume can't rename a folder whole", itemPath);
      written = false;
    }
  }
  if (!written) {
    // Removed before the alert: on a full disk the partial item would hold
    // the room the user needs while reading it. One already named finished
    // takes a partial name first.
    RemoveUnderPartialName(itemPath, names.requested);
    GiveSaveFailedAlert(emptied ? VolumeLosesFoldersMessage(names.name)
                                : StringWithFormat("I can't save the document to \"%@\". %@", names.name,
                                                   WithFullStop(error.reason())));
    m_finalSavePath.clear();
    return false;
  }
  if (m_forceSaveCopy) isCopy = true;

  // Each version newer than the one it replaces by a step of the volume's
  // times at least, so that a tidy-up after a kill tells the replaced
  // version from the older backup by their times.
  MakeNewerThan(itemPath, names.target.path());

  const Placing placing = backups ? PlaceKeepingBackup(itemPath, names, writing) : PlaceReplacing(itemPath, names);
  if (placing.backupRefused) {
    m_finalSavePath.clear();
    return false;
  }
  const QString savedPath = placing.placed ? names.target.path() : AdoptBesideTarget(itemPath, names, placing.swap);

  // The saved file is a new item: give it the label and hidden extension
  // of the file it replaces, or what the subclass asks for.
  if (inPlace) {
    record.valid = true;
    SetFinderAttributes(savedPath, record);
  } else if (modifyFinderAttributes(&record)) {
    record.valid = true;
    SetFinderAttributes(savedPath, record);
  }

  if (!isCopy) {
    setFilePath(savedPath);
    attachToSavedFile();
    setWindowTitle();
    if (m_windowController) m_windowController->setDocumentEdited(false);
    NotificationCenter::defaultCenter().post(g_documentRenamedNotification, this);
    recordRecentFile(savedPath);
    m_dirty = false;
  }
  m_finalSavePath.clear();
  if (!placing.staleBackupPath.isEmpty() &&
      (!placing.staleBackupAside.isEmpty() || ItemExists(placing.staleBackupPath)))
    AlertStaleBackup(names.name, placing.staleBackupAside, placing.staleBackupPath, placing.staleBackupError);
  return true;
}

// ---- Title -----------------------------------------------------------------------

void CSDocument::setWindowTitle() {
  const QString suffix = windowTitleSuffix();
  QString title;
  if (!m_filePath.isEmpty()) {
    FinderAttributes record;
    GetFinderAttributes(m_filePath, &record);
    m_locked = record.immutable || !IsFileMutable(m_filePath);
    QString name = LastComponentOfPath(m_filePath);
    if (record.extensionHidden) name = FileNameMinusExtension(name);
    title = name + suffix;
    if (m_locked) title += QStringLiteral(" \u2014 [Locked]");
    if (m_windowController) m_windowController->setRepresentedFilename(m_filePath);
  } else {
    title = untitledWindowName() + suffix;
  }
  if (m_windowController) m_windowController->setTitle(title);
}

void SetSaveFolderWaitBeforeAsking(std::chrono::milliseconds wait) {
  g_saveFolderWaitBeforeAsking = wait;
}
