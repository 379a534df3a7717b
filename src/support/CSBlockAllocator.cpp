#include "support/CSBlockAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>

#include "support/AddressSanitizer.h"
#include "support/MemoryPages.h"

namespace {

size_t SlotSize(size_t size) {
  return (std::max<size_t>(size, 1) + CSBlockAllocator::kGranule - 1) & ~(CSBlockAllocator::kGranule - 1);
}

// A block aligned to its own size, so that the kernel can back it with one
// huge page, and backed with memory at once; null when memory runs out.
// `ahead` writes to each of its pages as well: where the memory itself is
// provided only at the first write (a virtual machine whose host took back
// free memory), that cost is then paid here too.
char* MapBlock(bool ahead) {
  static_assert(CSBlockAllocator::kBlockSize == kHugePageBytes);
  constexpr size_t block = CSBlockAllocator::kBlockSize;
  char* memory = MapHugePageBlock(block);
  if (!memory) return nullptr;
  // One call backs the whole block, where a first write to each page would
  // take a fault a page when the kernel cannot give a huge one.
  MapPagesIn(memory, block);
  if (ahead) {
    static const size_t page = size_t(std::max(sysconf(_SC_PAGESIZE), 4096L));
    for (size_t at = 0; at < block; at += page) static_cast<volatile char*>(memory)[at] = 0;
  }
  return memory;
}

std::atomic<void (*)()> g_threadStartFault{nullptr};

}  // namespace

CSBlockAllocator::CSBlockAllocator(size_t maxAhead, std::chrono::milliseconds idleGrace)
    : m_maxAhead(maxAhead), m_idleGrace(idleGrace), m_leaves(new std::atomic<BlockLeaf*>[kLeafCount]()) {}

CSBlockAllocator::~CSBlockAllocator() {
  {
    const std::lock_guard<std::mutex> guard(m_blocksMutex);
    m_stopping = true;
  }
  m_wakePreparer.notify_all();
  if (m_preparer.joinable()) m_preparer.join();
  for (char* block : m_ahead) munmap(block, kBlockSize);
  for (char* memory : m_blocks) {
    delete blockEntry(memory).load(std::memory_order_relaxed);
    ASAN_UNPOISON_MEMORY_REGION(memory, kBlockSize);
    munmap(memory, kBlockSize);
  }
  for (size_t leaf = 0; leaf < kLeafCount; ++leaf) delete m_leaves[leaf].load(std::memory_order_relaxed);
}

CSBlockAllocator& CSBlockAllocator::shared() {
  static auto* allocator = new CSBlockAllocator;
  return *allocator;
}

void CSBlockAllocator::setThreadStartFaultHook(void (*hook)()) {
  g_threadStartFault.store(hook);
}

bool CSBlockAllocator::sharedSlotsUsed() {
  return !kAddressSanitizerBuild;
}

void* CSBlockAllocator::allocateShared(size_t size) {
  if (!sharedSlotsUsed()) return ::operator new(size);
  return shared().allocate(size);
}

void CSBlockAllocator::deallocateShared(void* pointer, size_t size) noexcept {
  if (!sharedSlotsUsed()) {
    ::operator delete(pointer);
    return;
  }
  shared().deallocate(pointer, size);
}

bool CSBlockAllocator::makeLeaf(const char* block) {
  const uintptr_t leaf = (reinterpret_cast<uintptr_t>(block) >> kBlockShift) >> kLeafBits;
  if (leaf >= kLeafCount) return false;
  if (m_leaves[leaf].load(std::memory_order_relaxed)) return true;
  auto* made = new (std::nothrow) BlockLeaf;
  if (!made) return false;
  m_leaves[leaf].store(made, std::memory_order_release);
  return true;
}

void CSBlockAllocator::unlistBlock(Block& block) {
  if (block.freeRuns == 0) return;
  Block*& head = m_blocksByUse[block.runsTaken];
  if (block.previous)
    block.previous->next = block.next;
  else
    head = block.next;
  if (block.next) block.next->previous = block.previous;
  block.previous = block.next = nullptr;
}

void CSBlockAllocator::listBlock(Block& block) {
  if (block.freeRuns == 0) return;
  Block*& head = m_blocksByUse[block.runsTaken];
  block.previous = nullptr;
  block.next = head;
  if (head) head->previous = &block;
  head = &block;
}

void CSBlockAllocator::unlistRun(Bin& bin, Run& run) {
  Run*& head = bin.listed[run.level];
  if (run.previous)
    run.previous->next = run.next;
  else
    head = run.next;
  if (run.next) run.next->previous = run.previous;
  run.previous = run.next = nullptr;
  if (!head) bin.levels &= uint8_t(~(1u << run.level));
}

void CSBlockAllocator::listRun(Bin& bin, Run& run) {
  run.state = RunState::listed;
  run.level = fillLevel(run);
  Run*& head = bin.listed[run.level];
  run.previous = nullptr;
  run.next = head;
  if (head) head->previous = &run;
  head = &run;
  bin.levels |= uint8_t(1u << run.level);
}

bool CSBlockAllocator::fullerListed(const Bin& bin, const Run& run) {
  if (!bin.levels) return false;
  // The lowest count of slots in use of the fullest level listed.
  const unsigned top = 31u - unsigned(__builtin_clz(bin.levels));
  return size_t(run.live) * kFillLevels < size_t(top) * run.capacity;
}

CSBlockAllocator::Run* CSBlockAllocator::nextRun(Bin& bin, size_t slot) {
  // The run leaves the bin's hand: a full one waits for a free to list it,
  // one with freed slots is listed by how full it is.
  if (Run* current = bin.current) {
    bin.current = nullptr;
    if (current->live == 0) {
      current->state = RunState::inBlock;
      returnRun(*current, true);
    } else if (current->free) {
      listRun(bin, *current);
    } else {
      current->state = RunState::full;
    }
  }
  // The fullest run with room takes the next slots, so that the sparsest
  // empty through frees and go back to their blocks.
  for (size_t level = kFillLevels; level-- > 0;) {
    if (Run* run = bin.listed[level]) {
      unlistRun(bin, *run);
      run->state = RunState::current;
      bin.current = run;
      return run;
    }
  }
  Run* run = takeRun(slot);
  bin.current = run;
  return run;
}

CSBlockAllocator::Run* CSBlockAllocator::takeRun(size_t slot) {
  std::unique_lock<std::mutex> lock(m_blocksMutex);
  Block* block = nullptr;
  // Runs of the fullest blocks first: the emptiest stay free to be given
  // back.
  for (size_t taken = kRunsPerBlock; taken-- > 0 && !block;) block = m_blocksByUse[taken];
  if (!block) {
    block = takeBlock(lock);
    if (!block) throw std::bad_alloc();
  }
  unlistBlock(*block);
  const unsigned index = unsigned(__builtin_ctz(block->freeRuns));
  block->freeRuns &= ~(uint32_t(1) << index);
  ++block->runsTaken;
  listBlock(*block);
  lock.unlock();
  Run& run = block->runs[index];
  char* memory = block->base + size_t(index) * kRunSize;
  // What another size left here is out of bounds again.
  ASAN_POISON_MEMORY_REGION(memory, kRunSize);
  run.block = block;
  run.free = nullptr;
  run.capacity = uint32_t(kRunSize / slot);
  run.cursor = memory;
  run.end = memory + size_t(run.capacity) * slot;
  run.live = 0;
  run.previous = run.next = nullptr;
  run.state = RunState::current;
  return &run;
}

CSBlockAllocator::Block* CSBlockAllocator::takeBlock(std::unique_lock<std::mutex>& lock) {
  char* memory = nullptr;
  if (!m_ahead.empty()) {
    memory = m_ahead.back();
    m_ahead.pop_back();
  }
  // What the thread should hold ahead of the blocks in use once this one
  // is; it reads this figure, never one of its own, so that no block is
  // missed while this one is being put in place.
  wantAhead(m_blocks.size() + 1);
  if (!memory) {
    // Mapped and backed without the lock: the thread and other bins need
    // not wait for it.
    lock.unlock();
    memory = MapBlock(false);
    lock.lock();
    if (!memory) return nullptr;
  }
  Block* block = nullptr;
  if (makeLeaf(memory)) block = new (std::nothrow) Block(memory);
  if (block) {
    try {
      m_blocks.insert(std::upper_bound(m_blocks.begin(), m_blocks.end(), memory), memory);
    } catch (const std::bad_alloc&) {
      delete block;
      block = nullptr;
    }
  }
  if (!block) {
    munmap(memory, kBlockSize);
    return nullptr;
  }
  // Untouched slots are out of bounds for the address sanitizer.
  ASAN_POISON_MEMORY_REGION(memory, kBlockSize);
  blockEntry(memory).store(block, std::memory_order_release);
  listBlock(*block);
  // The thread gives free blocks back; it is started here, where an
  // allocation may fail, never in a free.
  startThread();
  return block;
}

void CSBlockAllocator::startThread() {
  if (m_preparer.joinable() || m_stopping) return;
  try {
    if (void (*fault)() = g_threadStartFault.load()) fault();
    m_preparer = std::thread([this] { prepareAhead(); });
  } catch (...) {
    // Without the thread every block is mapped as it is needed and free
    // blocks are kept; the next block taken tries again.
  }
}

void CSBlockAllocator::wantAhead(size_t blocksInUse) {
  m_aheadWanted = m_commands > 0 ? aheadWanted(blocksInUse) : 0;
  if (m_ahead.size() + m_preparing >= m_aheadWanted || m_stopping) return;
  startThread();
  m_wakePreparer.notify_one();
}

void CSBlockAllocator::commandBegan() {
  // Blocks are readied once the command takes one: most commands take
  // freed slots only, and what would be readied for them is work lost.
  const std::lock_guard<std::mutex> guard(m_blocksMutex);
  ++m_commands;
}

void CSBlockAllocator::commandEnded() {
  const std::lock_guard<std::mutex> guard(m_blocksMutex);
  if (m_commands == 0 || --m_commands > 0) return;
  // Nothing more is readied; what is ready waits out the grace.
  m_aheadWanted = 0;
  m_idleSince = std::chrono::steady_clock::now();
  if (m_preparing == 0) m_settled.notify_all();
  m_wakePreparer.notify_one();
}

void CSBlockAllocator::prepareAhead() {
  std::unique_lock<std::mutex> lock(m_blocksMutex);
  while (!m_stopping) {
    if (m_commands == 0 && (!m_ahead.empty() || m_blocksEmptied)) {
      // Idle: what is ready goes back once no command came for the grace,
      // and blocks emptied once none was emptied for it either.
      const auto until = m_idleSince + m_idleGrace;
      if (std::chrono::steady_clock::now() < until) {
        m_wakePreparer.wait_until(lock, until);
        continue;
      }
      std::vector<char*> unused;
      unused.swap(m_ahead);
      const bool emptied = m_blocksEmptied;
      m_blocksEmptied = false;
      lock.unlock();
      for (char* block : unused) munmap(block, kBlockSize);
      if (emptied) giveBackFreeBlocks();
      lock.lock();
      continue;
    }
    if (m_ahead.size() + m_preparing >= m_aheadWanted) {
      if (m_preparing == 0) m_settled.notify_all();
      m_wakePreparer.wait(lock);
      continue;
    }
    ++m_preparing;
    lock.unlock();
    char* block = MapBlock(true);
    lock.lock();
    --m_preparing;
    // Out of memory: the next block taken tries again.
    if (!block) {
      m_wakePreparer.wait(lock);
      continue;
    }
    keepAhead(block);
  }
}

void CSBlockAllocator::returnRun(Run& run, bool emptied) {
  Block& block = *run.block;
  const unsigned index = unsigned(&run - block.runs.data());
  const std::lock_guard<std::mutex> guard(m_blocksMutex);
  unlistBlock(block);
  block.freeRuns |= uint32_t(1) << index;
  --block.runsTaken;
  listBlock(block);
  if (block.runsTaken == 0 && emptied) noteEmptied();
}

void CSBlockAllocator::noteEmptied() {
  m_blocksEmptied = true;
  // The grace starts over: a drawing being freed block by block is given
  // back once, when it is all freed. During a command the thread waits for
  // its end, which wakes it.
  m_idleSince = std::chrono::steady_clock::now();
  if (m_commands == 0) m_wakePreparer.notify_one();
}

void CSBlockAllocator::giveBackFreeBlocks() {
  // A bin's current run stays with it when its last slot is freed, for the
  // next slot of its size; one that still holds none now goes back. One
  // bin is locked at a time, for a few pointer updates.
  for (Bin& bin : m_bins) {
    Run* idle = nullptr;
    {
      const std::lock_guard<std::mutex> guard(bin.mutex);
      if (bin.current && bin.current->live == 0) {
        idle = bin.current;
        idle->state = RunState::inBlock;
        bin.current = nullptr;
      }
    }
    if (idle) returnRun(*idle, false);
  }
  // The blocks with no run taken hold no slot in use and are on no bin's
  // list: taken off the blocks' records under their lock, they are unmapped
  // without it.
  Block* leaving = nullptr;
  {
    const std::lock_guard<std::mutex> guard(m_blocksMutex);
    leaving = m_blocksByUse[0];
    m_blocksByUse[0] = nullptr;
    if (!leaving) return;
    size_t count = 0;
    for (Block* block = leaving; block; block = block->next) {
      blockEntry(block->base).store(nullptr, std::memory_order_relaxed);
      ++count;
    }
    // Entries cleared above no longer lead to a block.
    m_blocks.erase(std::remove_if(m_blocks.begin(), m_blocks.end(),
                                  [this](char* memory) { return !blockEntry(memory).load(std::memory_order_relaxed); }),
                   m_blocks.end());
    m_blocksGivenBack += count;
  }
  while (leaving) {
    Block* block = leaving;
    leaving = block->next;
    ASAN_UNPOISON_MEMORY_REGION(block->base, kBlockSize);
    munmap(block->base, kBlockSize);
    delete block;
  }
}

size_t CSBlockAllocator::blocksGivenBack() const {
  const std::lock_guard<std::mutex> guard(m_blocksMutex);
  return m_blocksGivenBack;
}

void CSBlockAllocator::keepAhead(char* block) {
  try {
    m_ahead.push_back(block);
  } catch (const std::bad_alloc&) {
    munmap(block, kBlockSize);
  }
}

void* CSBlockAllocator::allocate(size_t size) {
  if (size > kLargestSlot) return ::operator new(size);
  const size_t slot = SlotSize(size);
  Bin& bin = m_bins[slot / kGranule - 1];
  void* result = nullptr;
  {
    const std::lock_guard<std::mutex> guard(bin.mutex);
    Run* run = bin.current;
    // Once carved through, a run hands out its freed slots only while no
    // listed run is fuller, so that the sparsest runs empty.
    if (!run || (run->cursor == run->end && (!run->free || fullerListed(bin, *run)))) run = nextRun(bin, slot);
    if (FreeSlot* freed = run->free) {
      ASAN_UNPOISON_MEMORY_REGION(freed, slot);
      run->free = freed->next;
      // The next slot of this size is read (its link) and written (the
      // object) soon: freed slots lie anywhere in the run, and fetching it
      // now spares that allocation a wait on memory.
      if (run->free) __builtin_prefetch(run->free, 1);
      result = freed;
    } else {
      result = run->cursor;
      run->cursor += slot;
      ASAN_UNPOISON_MEMORY_REGION(result, slot);
    }
    ++run->live;
  }
  m_slotsInUse.fetch_add(1, std::memory_order_relaxed);
  return result;
}

void CSBlockAllocator::deallocate(void* pointer, size_t size) noexcept {
  if (!pointer) return;
  if (size > kLargestSlot) {
    ::operator delete(pointer);
    return;
  }
  const size_t slot = SlotSize(size);
  Bin& bin = m_bins[slot / kGranule - 1];
  // The slot's block stays while the slot is in use.
  Block& block = *blockEntry(pointer).load(std::memory_order_acquire);
  Run& run = block.runs[(static_cast<char*>(pointer) - block.base) >> kRunShift];
  bool emptied = false;
  bool currentEmptied = false;
  {
    const std::lock_guard<std::mutex> guard(bin.mutex);
    auto* freed = static_cast<FreeSlot*>(pointer);
    freed->next = run.free;
    run.free = freed;
    // A freed slot stays out of bounds until it is handed out again.
    ASAN_POISON_MEMORY_REGION(pointer, slot);
    --run.live;
    switch (run.state) {
      case RunState::current:
        // It stays the bin's, and goes back to its block when free blocks
        // are given back.
        currentEmptied = run.live == 0;
        break;
      case RunState::full:
        listRun(bin, run);
        break;
      case RunState::listed:
        if (run.live == 0) {
          // Empty: back to its block, for any size, or to be given back.
          unlistRun(bin, run);
          run.state = RunState::inBlock;
          emptied = true;
        } else if (fillLevel(run) != run.level) {
          unlistRun(bin, run);
          listRun(bin, run);
        }
        break;
      case RunState::inBlock:
        break;
    }
  }
  m_slotsInUse.fetch_sub(1, std::memory_order_relaxed);
  if (emptied) {
    returnRun(run, true);
  } else if (currentEmptied) {
    const std::lock_guard<std::mutex> guard(m_blocksMutex);
    noteEmptied();
  }
}

bool CSBlockAllocator::owns(const void* pointer) const {
  const auto* byte = static_cast<const char*>(pointer);
  const std::lock_guard<std::mutex> guard(m_blocksMutex);
  auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), byte, std::less<const char*>());
  if (it == m_blocks.begin()) return false;
  --it;
  return byte < *it + kBlockSize;
}

size_t CSBlockAllocator::blockCount() const {
  const std::lock_guard<std::mutex> guard(m_blocksMutex);
  return m_blocks.size();
}

size_t CSBlockAllocator::blocksAhead() const {
  const std::lock_guard<std::mutex> guard(m_blocksMutex);
  return m_ahead.size();
}

bool CSBlockAllocator::waitUntilSettled(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(m_blocksMutex);
  return m_settled.wait_for(lock, limit, [this] { return m_preparing == 0 && m_ahead.size() >= m_aheadWanted; });
}
