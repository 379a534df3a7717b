#pragma once
// A lock on a folder in which documents are saved, held while the object
// lives. A program holds it shared while it writes or removes items there;
// the tidy-up of what killed saves left behind holds it exclusive, and so
// never touches an item another program is still working on.

#include <QString>

class SaveFolderLock {
 public:
  // Shared: waits briefly for a tidy-up to end, and goes on without the lock
  // when it cannot be had (a tidy-up never touches an item that changed
  // after its program started). Exclusive: taken only when nobody holds the
  // folder, never waited for.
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
