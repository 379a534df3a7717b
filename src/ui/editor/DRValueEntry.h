#pragma once
// The undo entry a command opened for a change of the selection's values,
// as the change request carries it (SelectionRequests.h): the drawing
// controller records the values the change alters into that entry and into
// no other. DRContentVC::openValueEntry() gives it out. It stands for the
// entry only while that entry is the last one opened and nothing was
// undone, redone or taken back since; a change merging into the entry open
// under its undo id (a slider, typing, a run of colours) gets the same
// entry again. A change that alters something under an empty handle or one
// that no longer stands fails its assertion in test builds and is recorded
// nowhere. Copyable, as a notification's user information holds it.

#include <QMetaType>
#include <cstdint>

class DRContentVC;

class DRValueEntry {
 public:
  DRValueEntry() = default;

  // The entry was opened (it may have been closed since).
  explicit operator bool() const { return m_owner != nullptr; }
  // The controller whose entry it is.
  const DRContentVC* owner() const { return m_owner; }

 private:
  friend class DRContentVC;
  DRValueEntry(const DRContentVC* owner, uint64_t serial) : m_owner(owner), m_serial(serial) {}

  const DRContentVC* m_owner = nullptr;
  uint64_t m_serial = 0;
};

Q_DECLARE_METATYPE(DRValueEntry)
