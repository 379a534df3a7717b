#pragma once
// Puts a new file or package folder in the place of an old one so that at no
// instant is the target missing or half written: rename(2) replaces a file,
// renameat2(RENAME_EXCHANGE) swaps two items (a folder, or a file whose old
// version the caller keeps). An item on another device is first copied into
// the target's folder under a temporary name. Only where the file system can
// swap nothing is the old item moved aside for the moment of the move,
// under a hidden name beside the target that SwapAsideTargetPath reads.

#include <QString>
#include <chrono>
#include <functional>

// The steps a swap takes, so that tests can make any one of them fail.
enum class AtomicSwapStep {
  Copy,       // copying the new item into the target's folder from another device
  MoveIn,     // moving the new item to a target that does not exist
  Replace,    // rename(2) of a file over a file
  Exchange,   // renameat2(RENAME_EXCHANGE)
  MoveAside,  // no swap possible: moving the old item out of the way
  MoveInAfterAside,
  Restore,  // moving the old item back after the new one failed to go in
  Sync,     // flushing the new item to disk before it goes in (FlushItemTree)
  // Not steps of a swap: a background removal about to begin, on its
  // thread (a non-zero answer fails it with that errno), and a caller about
  // to wait for removals still running (a non-zero answer ends the wait at
  // once, as though its bound had passed).
  Remove,
  AwaitRemoval,
  // Not a step of a swap either: one entry of an item about to be removed
  // (a file, a link, or a folder once it is empty), on the removing thread;
  // the answer is ignored.
  RemoveEntry,
  // Not a step of a swap: a save about to take its folder's exclusive lock
  // for its backup step (AtomicSwapFault); a non-zero answer leaves it
  // without the lock.
  TakeFolder,
};

// What a swap flushes to disk.
enum class AtomicSwapSync {
  kNewItemAndFolder,  // the new item before the rename, the folder after it
  kNewItem,           // the new item only: the caller's next swap in that folder flushes it
  kFolder,            // the folder only: the new item is already on disk and was only renamed within it
  kNone,              // nothing: the caller flushes the folder itself, or it lies within an item flushed whole
};

struct AtomicSwapResult {
  int errorNumber = 0;   // errno of the step that failed; 0 on success
  QString failedPath;    // the path that step failed to produce
  QString oldItemPath;   // AtomicExchangeItem: where the old item now lies ("" when there was none)
  QString leftOverPath;  // when the old item could not be put back: where it was left
};

// The new item at `newPath` takes the place of `targetPath`, which may be
// missing; the old item is deleted afterwards. On success nothing is left at
// `newPath`. On failure the target holds the old item, untouched, except
// where `leftOverPath` says where the old item was left.
bool AtomicReplaceItem(const QString& newPath, const QString& targetPath, AtomicSwapResult* result = nullptr,
                       AtomicSwapSync sync = AtomicSwapSync::kNewItemAndFolder);

// As AtomicReplaceItem, but the old item is handed back at
// `result->oldItemPath`: `newPath` itself, or, when the new item came from
// another device, a temporary name in the target's folder. The caller then
// owns it (keeps it as a backup, or deletes it).
bool AtomicExchangeItem(const QString& newPath, const QString& targetPath, AtomicSwapResult* result = nullptr,
                        AtomicSwapSync sync = AtomicSwapSync::kNewItemAndFolder);

// Deletes a file, link or whole folder without following symbolic links.
// Returns false (errno set) when something could not be removed; a missing
// item, or one that goes missing meanwhile, counts as removed.
bool RemoveItemTree(const QString& path);

// Removes the item as RemoveItemTree does (RemoveItemTreeOpeningFolders with
// `openFolders`), on a thread of its own after the removals asked for before
// it, and returns at once: an old version a save replaced can take a
// fraction of a second to delete, which the window need not wait for.
// While it runs, the removal holds its folder's SaveFolderLock shared.
// Removals still queued when the program ends are finished before it exits.
// When given, `done` is called on the application's thread once the removal
// has ended, with whether everything went and, if not, the errno.
using RemovalDone = std::function<void(bool removed, int error)>;
void RemoveItemTreeInBackground(const QString& path, bool openFolders = false, RemovalDone done = {});
// Waits until every removal asked for so far has ended; on the
// application's thread, their `done` calls are made before it returns.
void WaitForBackgroundRemovals();
// Waits until the removals asked for so far of items in `folder` have ended
// (their `done` calls follow later, on the application's thread), but no
// longer than `bound`: the removals run one after another, and one in
// another folder ahead of them may take long. False when some had not
// ended by then.
bool WaitForBackgroundRemovalsIn(const QString& folder, std::chrono::milliseconds bound);

// Where a swap on a file system that cannot exchange moved the old item for
// the moment of the move: the target that item belongs to when `path` is
// such a hidden name (".Name.old-…"; a name that was cut to fit is answered
// cut), and empty for any other path.
QString SwapAsideTargetPath(const QString& path);
// Whether `path` is a name a swap into `targetPath` moves its old item to.
bool IsSwapAsidePathOf(const QString& path, const QString& targetPath);
// Whether a swap of this program moved an old item aside under the name
// `path` ends with. Such an item keeps the time of the version it holds,
// which says nothing of who moved it or when; only the mover knows it.
bool IsSwapAsideOfThisProgram(const QString& path);
// The items this program's swaps moved aside from `targetPath` are no
// longer its own: what a save left there once it ended is a leftover that
// a tidy-up of this same run takes, as one a program that ended left.
void ForgetSwapAsidesOf(const QString& targetPath);

// As RemoveItemTree, but every folder met (the item itself included) that
// its owner may not list or change is first given owner read, write and
// search permission: a read-only subfolder must not leave a package half
// deleted.
bool RemoveItemTreeOpeningFolders(const QString& path);

// Flushes a file, or a folder and everything in it, to disk (the writing
// of every file started first), so that a rename that publishes it cannot
// outrun its contents after a power loss. False (errno set) when something
// could not be flushed.
bool FlushItemTree(const QString& path);

// Copies a file, link or folder (with its "user." attributes, permissions
// and modification times; links are copied as links) to a path that must not
// exist yet, and with `flush` flushes every copied file to disk (without,
// for a copy within an item that is flushed whole before it is published).
// A copy's mode is its source's masked by what a new item of this user
// gets (NewItemMode), as cp without -p gives it, on every volume: one that
// keeps no modes shows its mount mask (often 0777) for every item.
// On failure the partial copy is removed and errno is set.
bool CopyItemTree(const QString& sourcePath, const QString& destinationPath, bool flush = true);

// Gives `destinationPath` (which must not exist yet) the file at
// `sourcePath`: for a regular file on the same file system that its owner
// lets us link, a second name of that file, which costs no copy and no
// flush; otherwise an unflushed copy as CopyItemTree makes. Only for a file
// that nobody writes again in place: both names show every change to it.
// On failure nothing is left at the destination and errno is set.
bool LinkOrCopyFile(const QString& sourcePath, const QString& destinationPath);

// Test hook: called before each step with the step; a non-zero answer is
// taken as the errno with which the step fails. An empty function (the
// default) fails nothing. Returns the previous hook.
using AtomicSwapFaultHook = std::function<int(AtomicSwapStep step)>;
AtomicSwapFaultHook SetAtomicSwapFaultHook(AtomicSwapFaultHook hook);
// Runs the test hook for a step taken outside the swap: the errno with
// which it is to fail, or 0.
int AtomicSwapFault(AtomicSwapStep step);
