#pragma once
// Storage for many small objects of a few sizes (the elements of a drawing):
// slots carved from 2 MB blocks that the kernel is asked to back with huge
// pages, one free list per size class. A drawing of a million elements then
// lies on a few hundred pages instead of a quarter of a million, and freed
// slots are taken again by the next object of their size. Any thread may
// allocate or free any slot.
//
// Each block is cut into runs of kRunSize bytes, each run taken by one size
// at a time, with its own free list and count of slots in use. A size takes
// its slots from the fullest of its runs that have room, and fresh runs from
// the fullest blocks, so that the frees of an edit, in whatever order, still
// empty whole runs and blocks. A run that empties goes back to its block at
// once; a block none of whose runs is taken is given back to the system once
// the program has been idle for kIdleGrace (no command, no block emptied),
// by the allocator's thread, without walking any list: allocations meanwhile
// wait for no more than the blocks' lock held over a few pointer updates. A
// drawing closed after a large edit then leaves no gigabyte behind, while an
// edit's own frees and takes (an Undo, then the next Duplicate) reuse the
// same runs.
//
// A fresh block is backed with memory in one call as it is mapped, instead
// of a page fault at every first touch of one of its pages. Once the
// allocator holds more than a few blocks, its thread keeps a few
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

  // Called on the thread that starts the allocator's thread, just before it
  // does (null for none): a hook that throws stands for a start that fails,
  // as std::thread's may with std::system_error or std::bad_alloc (tests).
  static void setThreadStartFaultHook(void (*hook)());

 private:
  struct FreeSlot {
    FreeSlot* next;
  };
  static constexpr unsigned kRunShift = 16;
  // What a size takes from a block at a time.
  static constexpr size_t kRunSize = size_t(1) << kRunShift;
  static constexpr unsigned kBlockShift = 21;
  static constexpr size_t kRunsPerBlock = kBlockSize / kRunSize;
  static_assert(kBlockSize == size_t(1) << kBlockShift && kRunsPerBlock == 32 && kRunSize >= kLargestSlot);
  static constexpr size_t kBinCount = kLargestSlot / kGranule;
  // A size's runs with room are listed by how full they are, in this many
  // levels: the next run a size carves from is one of the fullest.
  static constexpr size_t kFillLevels = 8;
  enum class RunState : uint8_t {
    // Taken by no size: its block may hand it out.
    inBlock,
    // The run its size hands slots out of.
    current,
    // With room, on a list of its size by how full it is.
    listed,
    // Every slot in use: on no list until one is freed.
    full,
  };
  // A run of one block, taken by one size: its freed slots, the fresh ones
  // it has not carved yet, and how many of its slots are in use. Changed
  // only with its size's bin locked (its state inBlock with the blocks'
  // lock held).
  struct Block;
  struct Run {
    Block* block = nullptr;
    FreeSlot* free = nullptr;
    char* cursor = nullptr;
    char* end = nullptr;
    uint32_t live = 0;
    uint32_t capacity = 0;
    Run* previous = nullptr;
    Run* next = nullptr;
    RunState state = RunState::inBlock;
    uint8_t level = 0;
  };
  // One 2 MB block: its runs, which of them no size holds, and its place
  // among the blocks with such runs (listed by how many runs are taken,
  // while any is not).
  struct Block {
    explicit Block(char* memory) : base(memory) {}
    char* const base;
    std::array<Run, kRunsPerBlock> runs{};
    uint32_t freeRuns = ~uint32_t(0);
    uint32_t runsTaken = 0;
    Block* previous = nullptr;
    Block* next = nullptr;
  };
  // One size class: the run it hands slots out of and its other runs with
  // room, by level.
  struct Bin {
    std::mutex mutex;
    Run* current = nullptr;
    std::array<Run*, kFillLevels> listed{};
    // A bit for each level with a run listed.
    uint8_t levels = 0;
  };
  // The block of every slot, found from its address through two tables
  // indexed by the block's number (its address over kBlockSize): a leaf for
  // each kLeafBlocks blocks of the address space, made as the first block
  // in its span is taken and kept while the allocator lives. An entry is set
  // with the blocks' lock held as its block is taken and cleared as it is
  // given back; a slot's is read as it is freed.
  static constexpr unsigned kLeafBits = 13;
  static constexpr size_t kLeafBlocks = size_t(1) << kLeafBits;
  // User addresses lie below 2^47 unless a mapping asks for more.
  static constexpr size_t kLeafCount = size_t(1) << (47 - kBlockShift - kLeafBits);
  struct BlockLeaf {
    std::array<std::atomic<Block*>, kLeafBlocks> blocks{};
  };
  std::atomic<Block*>& blockEntry(const void* pointer) const {
    const uintptr_t block = reinterpret_cast<uintptr_t>(pointer) >> kBlockShift;
    return m_leaves[block >> kLeafBits].load(std::memory_order_acquire)->blocks[block & (kLeafBlocks - 1)];
  }
  // Makes the leaf for the block; false when the block lies beyond the
  // tables or memory runs out. Called with m_blocksMutex held.
  bool makeLeaf(const char* block);

  void commandBegan();
  void commandEnded();
  // Sets the blocks to hold ahead, given the blocks in use once the one
  // being taken is, and wakes (or starts) the thread when it has more to
  // prepare. Called with m_blocksMutex held.
  void wantAhead(size_t blocksInUse);
  // Starts the allocator's thread unless it runs; without it (it could not
  // be started) no block is readied ahead nor given back. Called with
  // m_blocksMutex held; never throws.
  void startThread();
  // The run the bin hands slots out of next, its current run being full or
  // none: the fullest of its listed runs, else a fresh one. Called with the
  // bin locked; throws std::bad_alloc when memory runs out.
  Run* nextRun(Bin& bin, size_t slot);
  // A run no size holds, of the fullest block that has one, else of a new
  // block, made the bin's current run for slots of `slot` bytes.
  Run* takeRun(size_t slot);
  // A new block for takeRun(): one prepared ahead, else one mapped now,
  // with its record made. Called with m_blocksMutex held (released while a
  // block is mapped); null when memory runs out.
  Block* takeBlock(std::unique_lock<std::mutex>& lock);
  // Hands a run that holds no slot in use back to its block; `emptied`
  // notes a block left with no run taken for the thread to give back once
  // the program is idle. Called with m_blocksMutex not held (a bin's lock
  // may be).
  void returnRun(Run& run, bool emptied);
  // Notes that a block may hold no slot in use, for the thread to give free
  // blocks back once the program has been idle for the grace. Called with
  // m_blocksMutex held.
  void noteEmptied();
  // Take the block off, or put it on, the list of its count of runs taken
  // (it is on none while it has no run to hand out). Called with
  // m_blocksMutex held.
  void unlistBlock(Block& block);
  void listBlock(Block& block);
  // The run's level among those of its size: how full it is.
  static uint8_t fillLevel(const Run& run) { return uint8_t(size_t(run.live) * kFillLevels / run.capacity); }
  static void unlistRun(Bin& bin, Run& run);
  // Whether a run of the bin's lists is fuller than `run` by a level.
  static bool fullerListed(const Bin& bin, const Run& run);
  static void listRun(Bin& bin, Run& run);
  // The blocks to keep ready ahead, given the blocks in use.
  size_t aheadWanted(size_t blocksInUse) const { return std::min(m_maxAhead, blocksInUse / kAheadShare); }
  // The thread's loop: maps and backs blocks while fewer than wanted are
  // ready, gives those ready and the free blocks back once the program is
  // idle, and sleeps otherwise.
  void prepareAhead();
  // Puts a block among those ready (unmapped when there is no room to note
  // it). Called with m_blocksMutex held.
  void keepAhead(char* block);
  // Gives the blocks none of whose runs is taken back to the system, once
  // the bins have handed back the runs they were carving that hold no slot
  // in use (one bin at a time). Called with no lock held.
  void giveBackFreeBlocks();

  const size_t m_maxAhead;
  const std::chrono::milliseconds m_idleGrace;
  std::array<Bin, kBinCount> m_bins;
  mutable std::mutex m_blocksMutex;
  // Every block slots are carved from, by address.
  std::vector<char*> m_blocks;
  // The blocks with runs to hand out, by how many runs of them are taken.
  std::array<Block*, kRunsPerBlock> m_blocksByUse{};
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
  std::unique_ptr<std::atomic<BlockLeaf*>[]> m_leaves;
  bool m_stopping = false;
  std::condition_variable m_wakePreparer;
  // Told whenever the thread has nothing more to prepare.
  mutable std::condition_variable m_settled;
  std::thread m_preparer;
  std::atomic<size_t> m_slotsInUse{0};
};
