#pragma once
// The undo entry a command opened for a change of the selection's values,
// as the change request carries it (SelectionRequests.h): the drawing
// controller records the values the change alters into that entry and into
// no other. DRContentVC::openValueEntry() gives it out. It stands for the
// entry only while that entry is the last one opened and nothing was
// undone, redone or taken back since; a change merging into the entry open
// under its undo id (a slider, typing, a run of colours) gets the same
// entry again. The handle also names the kind and name the entry was opened
// with: a change made under a handle that no longer stands opens an entry
// of its own under them. Copyable, as a notification's user information
// holds it.

#include <QMetaType>
#include <cstdint>

#include "ui/editor/DRUndoNames.h"

class DRContentVC;

class DRValueEntry {
 public:
  DRValueEntry() = default;

  // The entry was opened (it may have been closed since).
  explicit operator bool() const { return m_owner != nullptr; }
  // The controller whose entry it is.
  const DRContentVC* owner() const { return m_owner; }
  // What the entry was opened as; meaningful only when it was opened.
  DRUndoAction action() const { return m_action; }
  DRUndoDescriptor descriptor() const { return m_descriptor; }

 private:
  friend class DRContentVC;
  DRValueEntry(const DRContentVC* owner, uint64_t serial, DRUndoAction action, DRUndoDescriptor descriptor)
      : m_owner(owner), m_serial(serial), m_action(action), m_descriptor(descriptor) {}

  const DRContentVC* m_owner = nullptr;
  uint64_t m_serial = 0;
  DRUndoAction m_action{};
  DRUndoDescriptor m_descriptor{};
};

Q_DECLARE_METATYPE(DRValueEntry)
