#pragma once
// A document save writes the new version beside its target under a name
// that names the target, "Plan (saving 1A2B3C4D).TWdraw", renames it
// "Plan (saved 1A2B3C4D).TWdraw" once it is whole, and only then exchanges
// it with the target. An autosave writes its copy the same way beside the
// copy's own name in the support folder. These functions find what a killed
// save left by its target and tidy it.
//
// What a kill leaves. A save, an autosave or the removal of the version it
// replaced, killed at any moment, leaves:
// - the target whole, holding either the old version or the new one;
// - "Name~" holding the version the last finished save replaced, once the
//   next open or save of the target has finished what a kill between the
//   two renames that take the replaced version there left undone (the
//   exchange that puts the new version in the target's place and hands the
//   replaced one back, and the move from there to "Name~", the old backup
//   first going out of the way under a partial save's name). Killed there,
//   the replaced version lies under the save's name, older than the target
//   (a save makes its item newer than the target by a step of the volume's
//   times before the exchange), or, where the file system cannot exchange,
//   under the hidden name the target was moved aside to; the tidy-up moves
//   it to "Name~" (or removes it, without backups), whatever the time of
//   "Name~";
// - at most one item beside the target: the save's own item, or a replaced
//   version on its way out (two only when the removals of a folder outlast
//   the bound a save waits for them, or when a save was killed in its backup
//   step with the old backup moved out of the way under a partial name and
//   the replaced version not yet in its place; more where saves left their
//   backup step to a tidy-up that could not run). Only a whole item newer than the
//   target reads as a finished save; the next open offers it, and the next
//   open or save of that target removes anything else (unless another
//   running program holds the folder);
// - where the file system cannot exchange two items, the old item may lie
//   under a hidden name beside the target (or beside "Name~") for the
//   moment of the move (AtomicSwap.h); with the target missing, the next
//   open or save of it puts that item back; with the target standing, it is
//   the version the target replaced, which goes to "Name~" as above; one
//   beside a "Name~" that stands is an older backup and goes (the next
//   start removes those of an autosave copy);
// - in the support folder, at most one copy of each drawing under a name
//   recovery offers, its newest whole one: a copy being written or replaced
//   lies under a save's name, which recovery skips and the next start tidies.
//   Only an autosave whose exchange failed, killed between giving its new
//   copy a fresh name and taking the old one away, leaves both on offer.
//
// How it is kept:
// - A save's own item appears only once the removals still running in its
//   folder have ended (TidySaveLeftovers waits for them, for a bounded
//   time), so a replaced version on its way out and a new item do not lie
//   there together.
// - The version the exchange hands back moves to "Name~" at once, without a
//   flush (it is on disk already); only then does anything else move.
// - An item to be removed first takes a partial save's name
//   (RenameForRemoval), so that a removal killed half-way leaves nothing
//   that reads as a finished save, an autosave copy, or a backup.
// - A save's item is renamed "(saved X)" only once it has been flushed to
//   disk whole, pictures and all.
// - A program holds a shared lock on the folder while it writes or removes
//   items there, and a leftover is only touched under an exclusive lock that
//   nobody else holds, and never while this program's save that made it
//   lasts: a save knows its own items by their names (SaveItemsRecord), as a
//   swap knows what it moved aside, never by their times, which say nothing
//   of who wrote them (a volume that keeps whole seconds gives an item saved
//   just before a kill the time of a program started right after it).
// - The backup step of a save runs under the folder's exclusive lock, and
//   only where the target still holds what this save put there and no item
//   of another run that could be a replaced version lies beside it;
//   otherwise the replaced version stays where the exchange left it, and the
//   next tidy-up takes the newest such item older than the target for the
//   replaced version, whatever the time of "Name~" (a copy of the folder can
//   make "Name~" the newer), and removes the others.
// - Times are compared as coarsely as a file system keeps them (FAT cuts
//   them down to an even second): a finished save whose time ties its
//   target's counts as newer.

#include <QString>

#include "platform/SaveFolderLock.h"

// The target of a save split once into the parts that the names of the
// items beside it are made of.
class SaveTarget {
 public:
  explicit SaveTarget(const QString& targetPath);

  const QString& path() const { return m_path; }
  const QString& folder() const { return m_folder; }
  const QString& name() const { return m_name; }
  // The name's parts that the names beside it are made of: a leading dot
  // starts no extension, and the base is cut so that a marked name fits.
  const QString& base() const { return m_base; }
  const QString& extension() const { return m_extension; }
  // A fresh path a save of the target writes to: in the target's folder,
  // the target's name with " (saving XXXXXXXX)" before its extension.
  QString partialPath() const;
  // The item of that name in the target's folder.
  QString pathOf(const QString& name) const;

 private:
  QString m_path;
  QString m_folder;
  QString m_name;
  QString m_base;
  QString m_extension;
};

// SaveTarget(targetPath).partialPath().
QString SaveTemporaryPath(const QString& targetPath);

// The path the save's item takes once it is whole ("saving" becomes
// "saved"); a path that is not a save's is answered as it stands.
QString CompletedSaveTemporaryPath(const QString& temporaryPath);

// Whether a file name is one a save writes under, of any target.
bool IsSaveTemporaryName(const QString& name);

// The target whose save writes under `temporaryPath` (as the name's marks
// tell; a name shortened to fit stays shortened); empty for a path that is
// not a save's.
QString SaveTargetPath(const QString& temporaryPath);

// Where the saves of a target keep the version they replace.
struct KeptBackup {
  QString backupPath;  // "Name~"; empty when no backups are kept
  // The item whose old versions go there: the target itself, but for a
  // page written for the web, whose save's items carry the "html" that
  // the target lacks. Empty: the target.
  QString targetPath;
};

// "Name~.ext" beside "Name.ext": where a save keeps the version it replaced.
QString BackupPathOf(const QString& targetPath);

// Removes the leftovers of the save of `targetPath` that no save of this
// program still under way made: items a save was still writing, whole ones
// that are not newer than the target, and, unless `keepNewest`, every other
// one. With
// `keepNewest` the newest whole one newer than the target stays and its
// path is answered; empty when there is none. A missing target first gets
// back the old item a swap moved aside (TidyItemsMovedAside), and other
// such items go. With a backup path, the version a killed save replaced
// goes to the backup name instead of away (the older backup going, under a
// partial save's name first): the newest whole item older than the target
// (an item moved aside: not newer), whatever the backup's time. What a swap
// moved aside from the backup goes back there or, the backup standing,
// away. The removals this program still runs in that folder are waited for
// first, for a bounded time; while they run on, or another program holds
// the folder, nothing is touched and nothing answered, and `ran` (when
// given) is set false; true once the tidy-up ran, whatever it found. What
// it removes takes a partial save's name with the folder held, and goes on
// the removal thread (WaitForBackgroundRemovals waits for it).
QString TidySaveLeftovers(const SaveTarget& target, bool keepNewest, const KeptBackup& backup = {},
                          bool* ran = nullptr);
QString TidySaveLeftovers(const QString& targetPath, bool keepNewest, const KeptBackup& backup = {},
                          bool* ran = nullptr);

// The items one save of this program writes beside its target: this
// program's own while the record lives, known by their names, so that no
// tidy-up of this program touches them whatever their times. When it ends
// the names are dropped, and so is what swaps into `asideTargets` (the
// target, its backup) moved aside meanwhile: what the save left there is a
// leftover like any other for the next tidy-up.
class SaveItemsRecord {
 public:
  explicit SaveItemsRecord(const SaveTarget& target, QStringList asideTargets = {});
  ~SaveItemsRecord();
  SaveItemsRecord(const SaveItemsRecord&) = delete;
  SaveItemsRecord& operator=(const SaveItemsRecord&) = delete;

  // A fresh partial path of the target (SaveTarget::partialPath), recorded
  // with the finished name it takes.
  QString partialPath();

 private:
  SaveTarget m_target;
  QStringList m_asideTargets;
  QStringList m_marks;
};

// Whether a save of this program still under way wrote the item at `path`
// (a save's name, of any target, that a SaveItemsRecord gave out).
bool IsSaveItemOfThisProgram(const QString& path);

// With the folder held exclusive by a save about to finish its backup step:
// whether an item another run left beside the target could be a version a
// save replaced (a whole finished save of `leftovers`, or an item moved
// aside from `targetPath`), so that the tidy-up must choose among them.
bool ReplacedVersionsOfOtherRunsStand(const SaveTarget& leftovers, const QString& targetPath);

// Removes a leftover that TidySaveLeftovers kept (under a partial save's
// name, as every leftover that reads as whole, on the removal thread);
// false when it stays (the folder is held, removals there run on, or it
// could not take a partial name).
bool RemoveSaveLeftover(const QString& path);

// Where `targetPath` is missing because a swap into it, on a file system
// that cannot exchange, was killed with the old item moved aside, that
// item goes back to the target (the newest, when there are several); true
// when it did. The other items moved aside from that target go. Only items
// that no swap of a save of this program under way moved aside are touched, never in a folder another
// program holds or where this one's removals run on past a bounded wait.
bool TidyItemsMovedAside(const QString& targetPath);

// An item about to be removed takes a partial save's name of the target
// (in whose folder it lies) first; answers where it lies then, or its own
// path when it could not be renamed.
QString RenameForRemoval(const QString& itemPath, const SaveTarget& target);
QString RenameForRemoval(const QString& itemPath, const QString& targetPath);

// Where an item about to be removed lies under a partial save's name: its
// own path when it already does, or the partial name of the target it was
// renamed to; empty (errno set) when it keeps a name that reads as whole.
QString PartialNameForRemoval(const QString& itemPath, const SaveTarget& target);

// Removes an item under a partial save's name of the target
// (PartialNameForRemoval); an item that cannot take such a name stays
// whole where it is, and is logged. True when it is gone.
bool RemoveUnderPartialName(const QString& itemPath, const SaveTarget& target);

// Whether folders renamed on the volume of the target's folder keep what
// they hold: tried with a partial save's folder of the target holding an
// empty file, renamed to another partial name, listed and removed; the
// answer kept for the run only where the volume is known lastingly
// (IdentifyVolume: its unique mount ID, or a kernel file system known to
// rename whole), and tried again at each call elsewhere (FUSE, FAT). Answers yes where the try itself fails. Where it
// answers no, `lostPath` tells which renamed folder came out empty.
bool RenamesFoldersWhole(const SaveTarget& target, QString* lostPath = nullptr);

// When the running program started, in nanoseconds since 1970.
int64_t ThisProgramsStart();
