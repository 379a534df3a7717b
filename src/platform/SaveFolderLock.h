#pragma once
// A lock on a folder in which documents are saved, held while the object
// lives. A program holds it shared while it writes or removes items there;
// the tidy-up of what killed saves left behind holds it exclusive, and so
// never touches an item another program is still working on.

#include <QString>
#include <chrono>
#include <functional>

class SaveFolderLock {
 public:
  // Shared: waits briefly for a tidy-up to end, and goes on without the lock
  // when it cannot be had. Exclusive: taken only when nobody holds the
  // folder, never waited for.
  enum class Kind { kShared, kExclusive };
  SaveFolderLock(const QString& folder, Kind kind);
  // Shared, for a save: waits for as long as the holder of the exclusive
  // lock lives (a tidy-up always ends), asking `keepWaiting` each time
  // `askEvery` has passed; when it answers false, the wait ends without the
  // lock and cancelled() is true. A holder stopped, or stuck on a share
  // that went away, must not hold the program up for good.
  using KeepWaiting = std::function<bool()>;
  SaveFolderLock(const QString& folder, const KeepWaiting& keepWaiting, std::chrono::milliseconds askEvery);
  ~SaveFolderLock();
  SaveFolderLock(const SaveFolderLock&) = delete;
  SaveFolderLock& operator=(const SaveFolderLock&) = delete;

  bool isHeld() const { return m_held; }
  // Lets go of the lock held, then takes the folder exclusive without
  // waiting: true when it is held so now. Anyone waiting for the folder may
  // take it in between, and then nothing is held.
  bool takeExclusiveAtOnce();
  // Lets go of the lock before the object ends.
  void release();
  // Whether the wait for the lock was given up when asked.
  bool cancelled() const { return m_cancelled; }

 private:
  int m_fd = -1;
  bool m_held = false;
  bool m_cancelled = false;
};
