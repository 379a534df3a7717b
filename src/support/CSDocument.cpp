#include "support/CSDocument.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "platform/AtomicSwap.h"
#include "platform/NotificationCenter.h"
#include "platform/PathParts.h"
#include "support/CSAppDelegate.h"
#include "support/CSCore.h"
#include "support/CSDocumentWindow.h"
#include "support/CSKernel.h"
#include "support/Categories.h"
#include "support/SaveLeftovers.h"
#include "support/TextUtilities.h"

const QString g_documentRenamedNotification = QStringLiteral("csdocument.rename");

namespace {

const QString kSaveFailed = QStringLiteral("Save failed.");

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

// Renames an item to "base-1.ext", "base-2.ext" ... in its folder, the first
// that is free; the new path, or empty (errno set) when it keeps its name.
QString MoveToFreeName(const QString& path, const QString& base, const QString& extension) {
  const QString folder = ParentFolderOfPath(path);
  const QString dotted = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
  for (int number = 1; number <= kUniqueNameMaxNumber; ++number) {
    const QString candidate = folder + QLatin1Char('/') + base + QLatin1Char('-') + QString::number(number) + dotted;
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
  GiveNoticeAboutItem(
      QStringLiteral("The old backup was left behind."),
      StringWithFormat("\"%@\" was saved, but I can't remove its old backup. It was left at \"%@\": %@", name, left,
                       ReasonForErrno(error)),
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
  m_finalSavePath = path;
  QString targetPath = path;
  QString name = LastComponentOfPath(path);
  QString extension = ExtensionOf(name);
  const QString folder = ParentFolderOfPath(path);

  // A page written for the web is exported beside the drawing, never adopted.
  bool isCopy = asCopy;
  if (extension.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0) {
    name = FileNameMinusExtension(name);
    targetPath = StringByReplacingExtension(targetPath, QString());
    extension.clear();
    isCopy = true;
  }
  const QString backupBase =
      extension.isEmpty() ? name + QLatin1Char('~') : FileNameMinusExtension(name) + QLatin1Char('~');
  const QString backupPath =
      folder + QLatin1Char('/') + (extension.isEmpty() ? backupBase : backupBase + QLatin1Char('.') + extension);

  // The new version is written under a name that names its target, so that
  // what a killed save leaves can be told apart and found again; earlier
  // such leftovers of this target go first, and a backup that a killed
  // save left moved aside goes back to its name. The folder lock keeps
  // another program's tidy-up away from this save's item until it is in
  // place.
  TidySaveLeftovers(path, false);
  TidyItemsMovedAside(backupPath);
  const SaveFolderLock writing(folder, SaveFolderLock::Kind::kShared);
  QString tempPath = SaveTemporaryPath(path);

  FinderAttributes record;
  if (!m_filePath.isEmpty()) GetFinderAttributes(m_filePath, &record);

  const bool backups = makeBackups();
  if (!backups && ItemExists(backupPath)) {
    // A backup kept from before backups were turned off goes before this
    // save's item appears, so that a kill at any moment leaves at most one
    // item beside the target. Under a partial save's name, so that a kill
    // half-way leaves no half backup behind; one with a read-only folder
    // inside is opened up, so that it goes whole.
    if (!RemoveItemTreeOpeningFolders(RenameForRemoval(backupPath, path)))
      LogString("Can't remove the old backup \"%@\": %@", backupPath, ReasonForErrno(errno));
  }

  m_forceSaveCopy = false;
  CSError error;
  bool written = saveCore(tempPath, inPlace, &error);
  // A writer that answers YES but left nothing behind must not make the
  // document adopt a path with no file at it.
  if (written && !ItemExists(tempPath)) {
    written = false;
    error = ErrorForUnixError(kFileOperationWrite, ENOENT);
  }
  if (!written) {
    // Removed before the alert: on a full disk the partial item would hold
    // the room the user needs while reading it.
    RemoveItemTreeOpeningFolders(tempPath);
    GiveSaveFailedAlert(
        StringWithFormat("I can't save the document to \"%@\". %@", name, WithFullStop(error.reason())));
    m_finalSavePath.clear();
    return false;
  }
  if (m_forceSaveCopy) isCopy = true;
  // Whole now: a save killed from here on leaves a version worth offering.
  const QString completedPath = CompletedSaveTemporaryPath(tempPath);
  if (RenameItemWithoutReplacing(tempPath, completedPath)) tempPath = completedPath;

  // The new item takes the target's place in one step, so the target never
  // goes missing. With backups the exchange hands the old item back under
  // the finished save's name, and it moves on to the backup name at once,
  // before anything else is renamed or flushed; if it cannot, the two swap
  // back. (What a kill leaves at each moment: support/SaveLeftovers.h.)
  QString savedPath = targetPath;
  QString staleBackupPath;
  QString staleBackupAside;
  int staleBackupError = 0;
  AtomicSwapResult swap;
  bool placed = false;
  if (!backups) {
    if (IsFolderItem(targetPath)) {
      // A package can take a while to delete, which the window need not
      // wait for: its old version is handed back and removed on a thread of
      // its own.
      placed = AtomicExchangeItem(tempPath, targetPath, &swap);
      if (placed && !swap.oldItemPath.isEmpty())
        RemoveItemTreeInBackground(RenameForRemoval(swap.oldItemPath, targetPath));
    } else {
      placed = AtomicReplaceItem(tempPath, targetPath, &swap);
    }
  } else {
    // An old backup package comes back to be removed on a thread of its
    // own; a file goes in the rename.
    const bool backupPackage = IsFolderItem(backupPath);
    // The folder is flushed once, after the old version's rename.
    placed = AtomicExchangeItem(tempPath, targetPath, &swap,
                                ItemExists(targetPath) ? AtomicSwapSync::kNewItem : AtomicSwapSync::kNewItemAndFolder);
    if (placed && !swap.oldItemPath.isEmpty()) {
      const QString oldItemPath = swap.oldItemPath;
      AtomicSwapResult backup;
      if (!(backupPackage ? AtomicExchangeItem(oldItemPath, backupPath, &backup, AtomicSwapSync::kFolder)
                          : AtomicReplaceItem(oldItemPath, backupPath, &backup, AtomicSwapSync::kFolder))) {
        AtomicSwapResult back;
        if (AtomicExchangeItem(oldItemPath, targetPath, &back, AtomicSwapSync::kFolder)) {
          RemoveItemAtPath(back.oldItemPath);
        } else {
          // The new version is at the target; keep the old one where it lies.
          LogString("The old version of \"%@\" was left at \"%@\".", name, oldItemPath);
        }
        GiveSaveFailedAlert(StringWithFormat("I can't rename the old version of \"%@\" to the backup name \"%@\": %@",
                                             name, backupPath, ReasonForErrno(backup.errorNumber)));
        m_finalSavePath.clear();
        return false;
      }
      // The old backup left the backup name in the same step, so a save
      // killed meanwhile never leaves it half removed under that name. It
      // takes a partial save's name and is removed there (its read-only
      // folders opened up), a package after the save. One that still stays
      // gets a name the user can find, and the user hears where.
      if (backupPackage) {
        const QString left = RenameForRemoval(backup.oldItemPath, targetPath);
        RemoveItemTreeInBackground(left, true, [name, left, backupBase, extension](bool removed, int error) {
          // Gone after all (another remover got there first): nothing to tell.
          if (removed || !ItemExists(left)) return;
          const QString aside = MoveToFreeName(left, backupBase, extension);
          if (aside.isEmpty() && !ItemExists(left)) return;
          AlertStaleBackup(name, aside, left, error);
        });
      } else if (ItemExists(oldItemPath)) {
        const QString left = RenameForRemoval(oldItemPath, targetPath);
        if (!RemoveItemTreeOpeningFolders(left)) {
          staleBackupError = errno;
          staleBackupAside = MoveToFreeName(left, backupBase, extension);
          staleBackupPath = left;
        }
      }
    }
  }
  if (!placed) {
    // The target still holds the old item (or nothing); the new one is
    // adopted under a plain free name beside it, where no tidy-up takes it
    // for a leftover.
    if (!swap.leftOverPath.isEmpty())
      LogString("The old version of \"%@\" was left at \"%@\".", name, swap.leftOverPath);
    const QString adopted = MoveToFreeName(tempPath, extension.isEmpty() ? name : FileNameMinusExtension(name),
                                           ExtensionOf(LastComponentOfPath(tempPath)));
    if (!adopted.isEmpty()) tempPath = adopted;
    GiveSaveFailedAlert(
        StringWithFormat("I can't save \"%@\" to the requested name; it was saved with the name \"%@\": %@", name,
                         LastComponentOfPath(tempPath), ReasonForErrno(swap.errorNumber)));
    savedPath = tempPath;
  }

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
  if (!staleBackupPath.isEmpty() && (!staleBackupAside.isEmpty() || ItemExists(staleBackupPath)))
    AlertStaleBackup(name, staleBackupAside, staleBackupPath, staleBackupError);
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
