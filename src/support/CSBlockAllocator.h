#pragma once
// Storage for many small objects of a few sizes (the elements of a drawing):
// slots carved from 2 MB blocks that the kernel is asked to back with huge
// pages, one free list per size class. A drawing of a million elements then
// lies on a few hundred pages instead of a quarter of a million, and freed
// slots are taken again by the next object of their size. Any thread may
// allocate or free any slot.
//
// Each block counts the slots of it in use. Once none is and the program has
// been idle for kIdleGrace (no command, no block emptied), the block is
// given back to the system: its free slots are taken off their lists (runs
// of several sizes share a block, so a block goes only when no size holds a
// slot of it), and a size's run still being carved there is dropped. A
// drawing closed after a large edit then leaves no gigabyte behind, while
// an edit's own frees and takes (an Undo, then the next Duplicate) reuse
// the same slots.
//
// A fresh block is backed with memory in one call as it is mapped, instead
// of a page fault at every first touch of one of its pages. Once the
// allocator holds more than a few blocks, a thread of its own keeps a few
// more mapped and backed ahead (up to one for every kAheadShare blocks in
// use, at most kMaxAhead) while a command is under way (a CommandScope
// lives), so that a burst of allocations (a million elements copied at
// once) takes ready memory instead of waiting for the kernel to provide
// it. Once no command came for kIdleGrace the blocks not taken are given
// back: an idle program holds no memory backed for what it may never
// make, while commands in quick succession find what the last one readied.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CSBlockAllocator {
 public:
  static constexpr size_t kBlockSize = size_t(2) << 20;
  // Slot sizes are multiples of this, which is also every slot's alignment.
  static constexpr size_t kGranule = 16;
  // Larger requests go to the global heap.
  static constexpr size_t kLargestSlot = 1024;
  // The blocks kept ready ahead: one for every kAheadShare in use, at most
  // kMaxAhead.
  static constexpr size_t kAheadShare = 8;
  static constexpr size_t kMaxAhead = 16;
  // How long blocks ready ahead outlast the last command, and how long the
  // program stays idle before wholly free blocks are given back.
  static constexpr std::chrono::milliseconds kIdleGrace{2000};

  // `maxAhead` bounds the blocks kept ready ahead and `idleGrace` how long
  // they outlast the last command, and free blocks the last command or the
  // last block emptied (tests make both small).
  explicit CSBlockAllocator(size_t maxAhead = kMaxAhead, std::chrono::milliseconds idleGrace = kIdleGrace);
  // Stops the thread that prepares blocks ahead and unmaps every block:
  // only for an allocator whose slots are all freed.
  ~CSBlockAllocator();
  CSBlockAllocator(const CSBlockAllocator&) = delete;
  CSBlockAllocator& operator=(const CSBlockAllocator&) = delete;

  // The process's allocator, never destroyed (objects in other statics may
  // be freed after every destructor ran).
  static CSBlockAllocator& shared();

  // A command under way, which may make many objects at once: while one
  // lives, each block taken has more backed ahead of it; once the last has
  // ended for the allocator's idle grace, those ready and not taken are
  // unmapped. Scopes nest and may live on any thread.
  class CommandScope {
   public:
    explicit CommandScope(CSBlockAllocator& allocator = shared()) : m_allocator(allocator) {
      m_allocator.commandBegan();
    }
    ~CommandScope() { m_allocator.commandEnded(); }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

   private:
    CSBlockAllocator& m_allocator;
  };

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

  // Whether the pointer lies in one of this allocator's blocks (those it
  // carves slots from, not those prepared ahead).
  bool owns(const void* pointer) const;
  // The blocks slots are carved from.
  size_t blockCount() const;
  // The blocks mapped and backed ahead, not yet carved (tests watch it).
  size_t blocksAhead() const;
  // Waits, for `limit` at most, until no block is being prepared and as many
  // are ready as the blocks in use call for, so that blocksAhead() no longer
  // changes by itself; whether that came (tests).
  bool waitUntilSettled(std::chrono::milliseconds limit) const;
  // Slots handed out and not yet freed.
  size_t slotsInUse() const { return m_slotsInUse.load(std::memory_order_relaxed); }
  // The blocks given back for holding no slot in use, since the start.
  size_t blocksGivenBack() const;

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
  // The slots in use of each block, found from a slot's address through two
  // tables indexed by the block's number (its address over kBlockSize): a
  // leaf of counts for each kLeafBlocks blocks of the address space, made
  // as the first block in its span is taken and kept while the allocator
  // lives. A count changes only with the slot's bin locked, from any bin,
  // hence atomic.
  static constexpr unsigned kBlockShift = 21;
  static constexpr unsigned kLeafBits = 13;
  static constexpr size_t kLeafBlocks = size_t(1) << kLeafBits;
  // User addresses lie below 2^47 unless a mapping asks for more.
  static constexpr size_t kLeafCount = size_t(1) << (47 - kBlockShift - kLeafBits);
  struct BlockCounts {
    std::array<std::atomic<uint32_t>, kLeafBlocks> live{};
  };
  // The count of the block holding `pointer`, whose leaf exists.
  std::atomic<uint32_t>& liveCount(const void* pointer) const {
    const uintptr_t block = reinterpret_cast<uintptr_t>(pointer) >> kBlockShift;
    return m_counts[block >> kLeafBits].load(std::memory_order_acquire)->live[block & (kLeafBlocks - 1)];
  }
  // Makes the leaf for the block; false when the block lies beyond the
  // tables or memory runs out. Called with m_blocksMutex held.
  bool countBlock(const char* block);

  void commandBegan();
  void commandEnded();
  // Sets the blocks to hold ahead, given the blocks in use once the one
  // being taken is, and wakes (or starts) the thread when it has more to
  // prepare. Called with m_blocksMutex held.
  void wantAhead(size_t blocksInUse);
  // A fresh run of kRunSize bytes for a bin.
  char* takeRun();
  // A block for takeRun(): one prepared ahead, else one mapped now. Called
  // with m_blocksMutex held; null when memory runs out.
  char* takeBlock(std::unique_lock<std::mutex>& lock);
  // The blocks to keep ready ahead, given the blocks in use.
  size_t aheadWanted(size_t blocksInUse) const { return std::min(m_maxAhead, blocksInUse / kAheadShare); }
  // The preparing thread's loop: maps and backs blocks while fewer than
  // wanted are ready, gives those ready back once the program is idle, and
  // sleeps otherwise.
  void prepareAhead();
  // Puts a block among those ready (unmapped when there is no room to note
  // it). Called with m_blocksMutex held.
  void keepAhead(char* block);
  // Notes that a block's last slot in use was freed, for the thread to give
  // it back once the program is idle. Called with no lock held.
  void blockEmptied();
  // Takes the wholly free blocks off the free lists and the bins' runs and
  // unmaps them. Called with no lock held.
  void giveBackFreeBlocks();

  const size_t m_maxAhead;
  const std::chrono::milliseconds m_idleGrace;
  std::array<Bin, kBinCount> m_bins;
  mutable std::mutex m_blocksMutex;
  std::vector<char*> m_blocks;
  // Blocks mapped and backed ahead, how many the thread is preparing, and
  // how many it should hold.
  std::vector<char*> m_ahead;
  size_t m_preparing = 0;
  size_t m_aheadWanted = 0;
  // Commands under way: blocks are prepared ahead only while there are;
  // when the last ended, or a block was last emptied, if later.
  size_t m_commands = 0;
  std::chrono::steady_clock::time_point m_idleSince;
  // Whether a block was emptied since free blocks were last given back.
  bool m_blocksEmptied = false;
  size_t m_blocksGivenBack = 0;
  std::unique_ptr<std::atomic<BlockCounts*>[]> m_counts;
  bool m_stopping = false;
  bool m_preparerFailed = false;
  std::condition_variable m_wakePreparer;
  // Told whenever the thread has nothing more to prepare.
  mutable std::condition_variable m_settled;
  std::thread m_preparer;
  char* m_blockCursor = nullptr;
  char* m_blockEnd = nullptr;
  std::atomic<size_t> m_slotsInUse{0};
};
