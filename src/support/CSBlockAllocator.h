#pragma once
// Storage for many small objects of a few sizes (the elements of a drawing):
// slots carved from 2 MB blocks that the kernel is asked to back with huge
// pages, one free list per size class. A drawing of a million elements then
// touches a few hundred fresh pages instead of a quarter of a million, and
// freed slots are taken again by the next object of their size. Any thread
// may allocate or free any slot; blocks are never given back while the
// allocator lives (the shared one lives as long as the process).

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

class CSBlockAllocator {
 public:
  static constexpr size_t kBlockSize = size_t(2) << 20;
  // Slot sizes are multiples of this, which is also every slot's alignment.
  static constexpr size_t kGranule = 16;
  // Larger requests go to the global heap.
  static constexpr size_t kLargestSlot = 1024;

  CSBlockAllocator();
  // Unmaps every block: only for an allocator whose slots are all freed.
  ~CSBlockAllocator();
  CSBlockAllocator(const CSBlockAllocator&) = delete;
  CSBlockAllocator& operator=(const CSBlockAllocator&) = delete;

  // The process's allocator, never destroyed (objects in other statics may
  // be freed after every destructor ran).
  static CSBlockAllocator& shared();

  // Storage for the objects that live in the shared allocator (elements and
  // what they hold): its slots, except in a build with the address
  // sanitizer, where they come from the global heap, which the sanitizer
  // watches for use after free. `deallocateShared` must get the same size.
  static bool sharedSlotsUsed();
  static void* allocateShared(size_t size);
  static void deallocateShared(void* pointer, size_t size) noexcept;

  // Storage for `size` bytes (at least 1), aligned to kGranule; throws
  // std::bad_alloc when memory runs out. `deallocate` must get the same size.
  void* allocate(size_t size);
  void deallocate(void* pointer, size_t size) noexcept;

  // Whether the pointer lies in one of this allocator's blocks.
  bool owns(const void* pointer) const;
  size_t blockCount() const;
  // Slots handed out and not yet freed.
  size_t slotsInUse() const { return m_slotsInUse.load(std::memory_order_relaxed); }

 private:
  struct FreeSlot {
    FreeSlot* next;
  };
  // One size class: its freed slots and the run of fresh ones it carves.
  struct Bin {
    std::mutex mutex;
    FreeSlot* free = nullptr;
    char* cursor = nullptr;
    char* end = nullptr;
  };
  static constexpr size_t kBinCount = kLargestSlot / kGranule;
  // What a size class takes from a block at a time.
  static constexpr size_t kRunSize = size_t(64) << 10;

  // A fresh run of kRunSize bytes for a bin.
  char* takeRun();

  std::array<Bin, kBinCount> m_bins;
  mutable std::mutex m_blocksMutex;
  std::vector<char*> m_blocks;
  char* m_blockCursor = nullptr;
  char* m_blockEnd = nullptr;
  std::atomic<size_t> m_slotsInUse{0};
};
