#include "support/SaveLeftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <map>
#include <mutex>
#include <set>

#include "platform/AtomicSwap.h"
#include "platform/FileModes.h"
#include "platform/PathParts.h"
#include "support/CSCore.h"
#include "support/Categories.h"
#include "support/FileErrors.h"
#include "support/Files.h"

namespace {

// How long the window's thread waits for the removals still running in a
// folder before it leaves that folder's tidy-up to a later save.
constexpr std::chrono::milliseconds kRemovalWaitBound{2000};
// The longest name most file systems allow, in bytes.
constexpr qsizetype kMaxNameBytes = 255;
// " (saving XXXXXXXX)", the longer of the two marks.
constexpr qsizetype kMarkBytes = 18;
int64_t NowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Taken as the program is loaded.
const int64_t g_programStart = NowNanoseconds();

// The marks ("1A2B3C4D") of the save names the saves of this program still
// under way gave out, one entry for each time given.
std::mutex g_ownMarksLock;
std::multiset<QString> g_ownMarks;

// Whether a tidy-up leaves the item alone as this program's work: only what
// a save of this program still under way made or moved aside, told by its
// name. Times say nothing of who wrote an item: on a volume that keeps
// whole seconds, what a killed save wrote just before a program started
// carries that program's first even second.
bool ThisProgramsOwn(const QString& path, bool aside) {
  return aside ? IsSwapAsideOfThisProgram(path) : IsSaveItemOfThisProgram(path);
}

// The modification time of an item itself (a link is not followed), or
// false when there is none.
bool ModifiedAt(const QString& path, int64_t* nanoseconds, mode_t* mode = nullptr) {
  struct stat info {};
  if (lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
  *nanoseconds = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  if (mode) *mode = info.st_mode;
  return true;
}

QString WithExtension(const QString& stem, const QString& extension) {
  return extension.isEmpty() ? stem : stem + QLatin1Char('.') + extension;
}

const QRegularExpression& SaveNamePattern() {
  static const QRegularExpression pattern(QStringLiteral("^(.*) \\((saving|saved) ([0-9A-F]{8})\\)((?:\\.[^.]+)?)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
  return pattern;
}

// Whether a leftover's name reads as whole: a finished save, or an old item
// a swap moved aside, which goes back where its target is missing.
bool ReadsAsWhole(const QString& path) {
  const QRegularExpressionMatch match = SaveNamePattern().match(LastComponentOfPath(path));
  return (match.hasMatch() && match.captured(2) == QLatin1String("saved")) || !SwapAsideTargetPath(path).isEmpty();
}

bool IsPartialSavePath(const QString& path) {
  const QRegularExpressionMatch match = SaveNamePattern().match(LastComponentOfPath(path));
  return match.hasMatch() && match.captured(2) == QLatin1String("saving");
}

// A leftover of the save of `target` that reads as whole takes a partial
// save's name before it goes, so that a removal killed half-way leaves
// nothing the next open offers or puts back; one that cannot stays whole.
// The rename is made with the folder held; the removal, which for a
// package of thousands of pictures takes a while that no window need wait
// for, runs on the removal thread (which holds the folder shared meanwhile)
// as that of a version a save replaced does. True once it is on its way.
bool RemoveLeftover(const QString& path, const SaveTarget& target) {
  QString doomed = path;
  if (ReadsAsWhole(path)) {
    doomed = RenameForRemoval(path, target);
    if (doomed == path) {
      LogString("Can't rename %@, left by a save that did not finish, to remove it", path);
      return false;
    }
  }
  RemoveItemTreeInBackground(doomed, true, [doomed](bool removed, int) {
    if (!removed) LogString("Can't remove %@, left by a save that did not finish", doomed);
  });
  return true;
}

// The names in a folder, hidden ones too.
QStringList NamesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// With the folder held: where the target is missing and a swap moved its
// old item aside before the program that made it ended, that item goes
// back to the target, the newest one when there are several.
bool PutBackMovedAsideHeld(const SaveTarget& target) {
  int64_t modified = 0;
  if (ModifiedAt(target.path(), &modified) || errno != ENOENT) return false;
  QString newest;
  int64_t newestModified = INT64_MIN;
  for (const QString& name : NamesIn(target.folder())) {
    const QString path = target.pathOf(name);
    if (!IsSwapAsidePathOf(path, target.path())) continue;
    if (!ModifiedAt(path, &modified) || ThisProgramsOwn(path, true) || modified <= newestModified) continue;
    newest = path;
    newestModified = modified;
  }
  if (newest.isEmpty()) return false;
  if (RenameItemWithoutReplacing(newest, target.path())) return true;
  LogString("Can't put %@ back at %@", newest, target.path());
  return false;
}

// Matches the save items of one target: group 1 is "saving" or "saved";
// a hidden name with more after it is a file the writer itself put beside
// that item while writing it.
QRegularExpression LeftoverPattern(const SaveTarget& target) {
  const QString& base = target.base();
  const QString& extension = target.extension();
  QString stem = QRegularExpression::escape(base) + QStringLiteral(" \\((saving|saved) [0-9A-F]{8}\\)");
  if (!extension.isEmpty()) stem += QStringLiteral("\\.") + QRegularExpression::escape(extension);
  return QRegularExpression(QStringLiteral("^(?:%1|\\.%1\\..+)$").arg(stem),
                            QRegularExpression::DotMatchesEverythingOption);
}

// With the folder held and backups kept: a save killed between the
// exchange that put its new version at the target and the move of the
// replaced version to "Name~", or one that left that move to a tidy-up (it
// could not hold the folder alone, the target was no longer its own, or an
// item of another run stood beside it), left that version behind, and it
// goes to "Name~" now. It lies either under the hidden name the target was
// moved aside to, where the file system cannot exchange (one newer than the
// target is a new version the save swapped back), or under a save's
// finished name of `leftovers`, older than the target (each save makes its
// item newer than the version it replaces by at least a step of the
// volume's times). Of several, the newest is the replaced version, whatever
// the time of "Name~": a folder copied whole can give "Name~" the newer
// time. The others go with the rest of the leftovers. The older backup
// goes first under a partial name, so that a kill at any point leaves the
// replaced version where this finds it again. Then what a swap moved aside
// from "Name~" goes back where "Name~" is missing, and goes otherwise.
void FinishBackupHeld(const SaveTarget& leftovers, const QString& targetPath, const QString& backupPath) {
  const SaveTarget target(targetPath);
  const SaveTarget backup(backupPath);
  int64_t targetModified = 0;
  if (ModifiedAt(target.path(), &targetModified)) {
    int64_t backupModified = INT64_MIN;
    const bool backupStands = ModifiedAt(backup.path(), &backupModified);
    const QRegularExpression pattern = LeftoverPattern(leftovers);
    QString replaced;
    int64_t replacedModified = INT64_MIN;
    for (const QString& name : NamesIn(leftovers.folder())) {
      const QString path = leftovers.pathOf(name);
      const bool aside = IsSwapAsidePathOf(path, target.path());
      const QRegularExpressionMatch match = pattern.match(name);
      const bool saved =
          match.hasMatch() && !name.startsWith(QLatin1Char('.')) && match.captured(1) == QLatin1String("saved");
      if (!aside && !saved) continue;
      int64_t modified = 0;
      mode_t mode = 0;
      if (!ModifiedAt(path, &modified, &mode) || ThisProgramsOwn(path, aside)) continue;
      if (!S_ISDIR(mode) && !S_ISREG(mode)) continue;
      const bool isReplaced = aside ? modified <= targetModified : modified < targetModified;
      if (isReplaced && (replaced.isEmpty() || modified > replacedModified)) {
        replaced = path;
        replacedModified = modified;
      }
    }
    if (!replaced.isEmpty()) {
      QString older;
      if (backupStands) {
        older = RenameForRemoval(backup.path(), leftovers);
        if (older == backup.path()) {
          LogString("Can't move the old backup %@ out of the way of %@", backup.path(), replaced);
          return;
        }
      }
      if (!RenameItemWithoutReplacing(replaced, backup.path())) {
        LogString("Can't move %@ to the backup name %@", replaced, backup.path());
        return;
      }
      if (!older.isEmpty()) RemoveLeftover(older, leftovers);
    }
  }
  PutBackMovedAsideHeld(backup);
  for (const QString& name : NamesIn(backup.folder())) {
    const QString path = backup.pathOf(name);
    int64_t modified = 0;
    if (IsSwapAsidePathOf(path, backup.path()) && ModifiedAt(path, &modified) && !ThisProgramsOwn(path, true))
      RemoveLeftover(path, leftovers);
  }
}

// Volumes whose folders were tried (RenamesFoldersWhole), by what identifies
// them lastingly (IdentifyVolume): the folder that came out of the rename
// empty, or empty where none did.
std::mutex g_probedLock;
std::map<std::pair<bool, uint64_t>, QString> g_probed;

}  // namespace

QString BackupPathOf(const QString& targetPath) {
  const QString name = LastComponentOfPath(targetPath);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString backupName = dot > 0 ? name.left(dot) + QLatin1Char('~') + name.mid(dot) : name + QLatin1Char('~');
  return ParentFolderOfPath(targetPath) + QLatin1Char('/') + backupName;
}

SaveTarget::SaveTarget(const QString& targetPath)
    : m_path(targetPath), m_folder(ParentFolderOfPath(targetPath)), m_name(LastComponentOfPath(targetPath)) {
  const qsizetype dot = m_name.lastIndexOf(QLatin1Char('.'));
  m_base = dot > 0 ? m_name.left(dot) : m_name;
  if (dot > 0) m_extension = m_name.mid(dot + 1);
  const qsizetype room = kMaxNameBytes - kMarkBytes - (m_extension.isEmpty() ? 0 : 1 + m_extension.toUtf8().size());
  while (!m_base.isEmpty() && m_base.toUtf8().size() > std::max<qsizetype>(room, 0)) {
    m_base.chop(1);
    if (!m_base.isEmpty() && m_base.back().isHighSurrogate()) m_base.chop(1);
  }
}

QString SaveTarget::partialPath() const {
  const QString id = GuidString().left(8).toUpper();
  return pathOf(WithExtension(m_base + QStringLiteral(" (saving ") + id + QLatin1Char(')'), m_extension));
}

QString SaveTarget::pathOf(const QString& name) const {
  return m_folder + QLatin1Char('/') + name;
}

QString SaveTemporaryPath(const QString& targetPath) {
  return SaveTarget(targetPath).partialPath();
}

QString CompletedSaveTemporaryPath(const QString& temporaryPath) {
  const QString name = LastComponentOfPath(temporaryPath);
  const QRegularExpressionMatch match = SaveNamePattern().match(name);
  if (!match.hasMatch() || match.captured(2) != QLatin1String("saving")) return temporaryPath;
  return ParentFolderOfPath(temporaryPath) + QLatin1Char('/') + match.captured(1) + QStringLiteral(" (saved ") +
         match.captured(3) + QLatin1Char(')') + match.captured(4);
}

bool IsSaveTemporaryName(const QString& name) {
  return SaveNamePattern().match(name).hasMatch();
}

QString SaveTargetPath(const QString& temporaryPath) {
  const QRegularExpressionMatch match = SaveNamePattern().match(LastComponentOfPath(temporaryPath));
  if (!match.hasMatch()) return QString();
  return ParentFolderOfPath(temporaryPath) + QLatin1Char('/') + match.captured(1) + match.captured(4);
}

// ---- This program's own -----------------------------------------------------------

SaveItemsRecord::SaveItemsRecord(const SaveTarget& target, QStringList asideTargets)
    : m_target(target), m_asideTargets(std::move(asideTargets)) {}

SaveItemsRecord::~SaveItemsRecord() {
  {
    const std::lock_guard lock(g_ownMarksLock);
    for (const QString& mark : m_marks) g_ownMarks.erase(g_ownMarks.find(mark));
  }
  for (const QString& path : m_asideTargets) ForgetSwapAsidesOf(path);
}

QString SaveItemsRecord::partialPath() {
  const QString path = m_target.partialPath();
  const QRegularExpressionMatch match = SaveNamePattern().match(LastComponentOfPath(path));
  const std::lock_guard lock(g_ownMarksLock);
  m_marks << match.captured(3);
  g_ownMarks.insert(match.captured(3));
  return path;
}

bool IsSaveItemOfThisProgram(const QString& path) {
  // The mark of a save's name, or of a hidden file its writer put beside it
  // (".Plan (saving 1A2B3C4D).TWdraw.x1y2").
  static const QRegularExpression mark(QStringLiteral(" \\((?:saving|saved) ([0-9A-F]{8})\\)"));
  const QString name = LastComponentOfPath(PathWithoutTrailingSlashes(path));
  QRegularExpressionMatchIterator matches = mark.globalMatch(name);
  const std::lock_guard lock(g_ownMarksLock);
  while (matches.hasNext()) {
    if (g_ownMarks.count(matches.next().captured(1)) != 0) return true;
  }
  return false;
}

bool ReplacedVersionsOfOtherRunsStand(const SaveTarget& leftovers, const QString& targetPath) {
  const QRegularExpression pattern = LeftoverPattern(leftovers);
  for (const QString& name : NamesIn(leftovers.folder())) {
    const QString path = leftovers.pathOf(name);
    const bool aside = IsSwapAsidePathOf(path, targetPath);
    const QRegularExpressionMatch match = pattern.match(name);
    const bool saved =
        match.hasMatch() && !name.startsWith(QLatin1Char('.')) && match.captured(1) == QLatin1String("saved");
    if ((aside || saved) && !ThisProgramsOwn(path, aside)) return true;
  }
  return false;
}

// ---- Tidying -------------------------------------------------------------------------

QString TidySaveLeftovers(const SaveTarget& target, bool keepNewest, const KeptBackup& backup, bool* ran) {
  const QString& folder = target.folder();
  const QRegularExpression pattern = LeftoverPattern(target);
  if (ran) *ran = false;
  // The removals hold the folder while they run, and work on items no save
  // of this program still knows for its own: a tidy-up goes after them,
  // never beside them. A removal can wait behind others in other folders:
  // past the bound the tidy-up is left to a later save.
  if (!WaitForBackgroundRemovalsIn(folder, kRemovalWaitBound)) return {};
  SaveFolderLock lock(folder, SaveFolderLock::Kind::kExclusive);
  if (!lock.isHeld()) return {};
  if (ran) *ran = true;
  PutBackMovedAsideHeld(target);
  if (!backup.backupPath.isEmpty())
    FinishBackupHeld(target, backup.targetPath.isEmpty() ? target.path() : backup.targetPath, backup.backupPath);

  struct Found {
    QString path;
    int64_t modified;
    bool whole;
  };
  std::vector<Found> found;
  for (const QString& name : NamesIn(folder)) {
    const QRegularExpressionMatch match = pattern.match(name);
    const QString path = target.pathOf(name);
    // An old item a swap moved aside is never offered: the target stands.
    const bool aside = !match.hasMatch();
    if (aside && !IsSwapAsidePathOf(path, target.path())) continue;
    int64_t modified = 0;
    mode_t mode = 0;
    if (!ModifiedAt(path, &modified, &mode) || ThisProgramsOwn(path, aside)) continue;
    const bool whole = !name.startsWith(QLatin1Char('.')) && match.captured(1) == QLatin1String("saved") &&
                       (S_ISDIR(mode) || S_ISREG(mode));
    found.push_back({path, modified, whole});
  }

  // A finished save in the same time step as the target's last one may be
  // the newer: where times are cut to two seconds, a tie is offered.
  QString kept;
  if (keepNewest) {
    int64_t targetModified = INT64_MIN;
    ModifiedAt(target.path(), &targetModified);
    int64_t keptModified = INT64_MIN;
    for (const Found& item : found) {
      if (item.whole && item.modified >= targetModified && (kept.isEmpty() || item.modified > keptModified)) {
        keptModified = item.modified;
        kept = item.path;
      }
    }
  }
  for (const Found& item : found) {
    if (item.path != kept) RemoveLeftover(item.path, target);
  }
  return kept;
}

QString TidySaveLeftovers(const QString& targetPath, bool keepNewest, const KeptBackup& backup, bool* ran) {
  return TidySaveLeftovers(SaveTarget(targetPath), keepNewest, backup, ran);
}

bool RemoveSaveLeftover(const QString& path) {
  const QString item = PathWithoutTrailingSlashes(path);
  if (!IsSaveTemporaryName(LastComponentOfPath(item))) return false;
  const SaveTarget target(SaveTargetPath(item));
  if (!WaitForBackgroundRemovalsIn(target.folder(), kRemovalWaitBound)) return false;
  SaveFolderLock lock(target.folder(), SaveFolderLock::Kind::kExclusive);
  if (!lock.isHeld()) return false;
  return RemoveLeftover(item, target);
}

bool TidyItemsMovedAside(const QString& targetPath) {
  const SaveTarget target(targetPath);
  if (!WaitForBackgroundRemovalsIn(target.folder(), kRemovalWaitBound)) return false;
  SaveFolderLock lock(target.folder(), SaveFolderLock::Kind::kExclusive);
  if (!lock.isHeld()) return false;
  const bool putBack = PutBackMovedAsideHeld(target);
  for (const QString& name : NamesIn(target.folder())) {
    const QString path = target.pathOf(name);
    int64_t modified = 0;
    if (IsSwapAsidePathOf(path, targetPath) && ModifiedAt(path, &modified) && !ThisProgramsOwn(path, true))
      RemoveLeftover(path, target);
  }
  return putBack;
}

QString RenameForRemoval(const QString& itemPath, const SaveTarget& target) {
  const QString partialPath = target.partialPath();
  return RenameItemWithoutReplacing(itemPath, partialPath) ? partialPath : itemPath;
}

QString RenameForRemoval(const QString& itemPath, const QString& targetPath) {
  return RenameForRemoval(itemPath, SaveTarget(targetPath));
}

QString PartialNameForRemoval(const QString& itemPath, const SaveTarget& target) {
  if (IsPartialSavePath(itemPath)) return itemPath;
  const QString partialPath = target.partialPath();
  return RenameItemWithoutReplacing(itemPath, partialPath) ? partialPath : QString();
}

bool RemoveUnderPartialName(const QString& itemPath, const SaveTarget& target) {
  const QString doomed = PartialNameForRemoval(itemPath, target);
  if (doomed.isEmpty()) {
    // Removed in place, a kill half-way would leave a half item under a
    // name that reads as whole.
    if (errno == ENOENT) return true;
    LogFailedCall("rename", itemPath, errno);
    return false;
  }
  return RemoveItemTreeOpeningFolders(doomed);
}

bool RenamesFoldersWhole(const SaveTarget& target, QString* lostPath) {
  const int fd = open(QFile::encodeName(target.folder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  const VolumeIdentity volume = IdentifyVolume(fd);
  close(fd);
  const std::pair<bool, uint64_t> key{volume.uniqueId, volume.key};
  std::lock_guard lock(g_probedLock);
  if (volume.lasting) {
    const auto known = g_probed.find(key);
    if (known != g_probed.end()) {
      if (lostPath) *lostPath = known->second;
      return known->second.isEmpty();
    }
  }
  // Both names partial ones: a kill at any point leaves only what the next
  // tidy-up of the target removes.
  const QString probe = target.partialPath();
  const QByteArray probeName = QFile::encodeName(probe);
  if (mkdir(probeName.constData(), 0700) != 0) return true;
  const int held = open(QFile::encodeName(probe + QStringLiteral("/held")).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  QString renamed = target.partialPath();
  const bool tried = held >= 0 && close(held) == 0 && RenameItemWithoutReplacing(probe, renamed);
  if (!tried) renamed = probe;
  // Listed, not looked up: the kernel may still know the old entries.
  const bool whole = QDir(renamed).entryList(QDir::Files | QDir::Hidden).contains(QStringLiteral("held"));
  RemoveItemTree(renamed);
  if (!tried) return true;
  if (volume.lasting) g_probed.emplace(key, whole ? QString() : renamed);
  if (lostPath) *lostPath = whole ? QString() : renamed;
  return whole;
}

int64_t ThisProgramsStart() {
  return g_programStart;
}
