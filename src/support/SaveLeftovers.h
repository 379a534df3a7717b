#pragma once
// A document save writes the new version beside its target under a name
// that names the target, "Plan (saving 1A2B3C4D).TWdraw", renames it
// "Plan (saved 1A2B3C4D).TWdraw" once it is whole, and only then swaps it
// into the target's place. A save that is killed leaves that item behind;
// these functions find such leftovers again by their target and tidy them.
//
// Two rules keep them from touching a save that is still going on: a program
// holds a shared lock on the folder while it writes there (or while it shows
// a leftover found there), and a leftover is only touched under an
// exclusive lock that nobody else holds, and only when it is older than the
// running program.

#include <QString>

// The path a save of `targetPath` writes to: in the target's folder, the
// target's name with " (saving XXXXXXXX)" before its extension.
QString SaveTemporaryPath(const QString& targetPath);

// The path the save's item takes once it is whole ("saving" becomes
// "saved"); a path that is not a save's is answered as it stands.
QString CompletedSaveTemporaryPath(const QString& temporaryPath);

// Whether a file name is one a save writes under, of any target.
bool IsSaveTemporaryName(const QString& name);

// A lock on a folder, held while the object lives. Shared: waits briefly for
// a tidy-up to end, and goes on without the lock when it cannot be had (a
// tidy-up never touches a save that began after its program started).
// Exclusive: taken only when nobody holds the folder, never waited for.
class SaveFolderLock {
 public:
  enum class Kind { kShared, kExclusive };
  SaveFolderLock(const QString& folder, Kind kind);
  ~SaveFolderLock();
  SaveFolderLock(const SaveFolderLock&) = delete;
  SaveFolderLock& operator=(const SaveFolderLock&) = delete;

  bool isHeld() const { return m_held; }

 private:
  int m_fd = -1;
  bool m_held = false;
};

// Removes the leftovers of the save of `targetPath` that are older than the
// running program: items a save was still writing, whole ones that are not
// newer than the target, and, unless `keepNewest`, every other one. With
// `keepNewest` the newest whole one newer than the target stays and its
// path is answered; empty when there is none. While another program holds
// the folder nothing is touched and nothing answered.
QString TidySaveLeftovers(const QString& targetPath, bool keepNewest);

// Removes a leftover that TidySaveLeftovers kept; false when it stays (the
// folder is held, or the removal failed).
bool RemoveSaveLeftover(const QString& path);
