#pragma once
// The undo entry a command opened for its changes of the drawing's list
// (elements added, removed, restacked, grouped), as the command holds it.
// DRContentVC::openListEntry() gives it out; the list helpers
// (removeElements, addElements, returnElement, restack, the grouping
// commands) take it and note each change in that entry. It stands for the
// entry only while that entry is the last one opened and nothing was undone,
// redone or taken back since: a helper given an empty handle or one that
// no longer stands (a change with no entry of its own) fails its assertion
// in test builds and never destroys what it would have taken out.

#include <cstdint>
#include <utility>

class DRContentVC;

class DRListEntry {
 public:
  DRListEntry() = default;
  DRListEntry(DRListEntry&& other) noexcept
      : m_owner(std::exchange(other.m_owner, nullptr)), m_serial(std::exchange(other.m_serial, 0)) {}
  DRListEntry& operator=(DRListEntry&& other) noexcept {
    m_owner = std::exchange(other.m_owner, nullptr);
    m_serial = std::exchange(other.m_serial, 0);
    return *this;
  }
  DRListEntry(const DRListEntry&) = delete;
  DRListEntry& operator=(const DRListEntry&) = delete;

  // The entry was opened (it may have been closed since).
  explicit operator bool() const { return m_owner != nullptr; }
  // The controller whose entry it is.
  DRContentVC* owner() const { return m_owner; }

 private:
  friend class DRContentVC;
  DRListEntry(DRContentVC* owner, uint64_t serial) : m_owner(owner), m_serial(serial) {}

  DRContentVC* m_owner = nullptr;
  uint64_t m_serial = 0;
};
