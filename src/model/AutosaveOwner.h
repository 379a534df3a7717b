#pragma once
// Which run of the program an autosave copy belongs to. Each run holds a
// lock file of its own in the autosave folder, named by a GUID that it also
// writes into every copy; a start offers only the copies whose run's lock
// it can take, so a copy another running program still keeps up to date is
// never offered, nor removed, behind its back. A lock on the copy itself
// would not do: each autosave replaces the whole package.

#include <QString>

// The GUID of this run, the same for every copy it writes.
QString AutosaveOwnerGuid();

// The lock file of a run's copies in an autosave folder.
extern const QString g_autosaveOwnerExtension;  // "TWdraw_owner"
QString AutosaveOwnerLockPath(const QString& folder, const QString& guid);

// Takes this run's lock in the folder, once, and holds it while the run
// lasts; false when the folder cannot be locked (the copies are then
// offered as copies of a run that ended).
bool HoldAutosaveOwnerLock(const QString& folder);

// The name of the file in an autosave package that holds its run's GUID,
// and the GUID read from a package: empty for a copy written before runs
// recorded themselves, or whose file is not a GUID.
extern const QString g_autosaveOwnerFileName;  // "owner.txt"
QString ReadAutosaveOwner(const QString& package);

// Lets this run's locks go and takes a new GUID, as though the run had
// ended and another begun: for a process that plays several runs in turn.
void EndAutosaveOwnership();
