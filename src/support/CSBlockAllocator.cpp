#include "support/CSBlockAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <system_error>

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

}  // namespace

CSBlockAllocator::CSBlockAllocator(size_t maxAhead, std::chrono::milliseconds idleGrace)
    : m_maxAhead(maxAhead), m_idleGrace(idleGrace), m_counts(new std::atomic<BlockCounts*>[kLeafCount]()) {}

CSBlockAllocator::~CSBlockAllocator() {
  {
    const std::lock_guard<std::mutex> guard(m_blocksMutex);
    m_stopping = true;
  }
  m_wakePreparer.notify_all();
  if (m_preparer.joinable()) m_preparer.join();
  for (char* block : m_ahead) munmap(block, kBlockSize);
  for (char* block : m_blocks) {
    ASAN_UNPOISON_MEMORY_REGION(block, kBlockSize);
    munmap(block, kBlockSize);
  }
  for (size_t leaf = 0; leaf < kLeafCount; ++leaf) delete m_counts[leaf].load(std::memory_order_relaxed);
}

CSBlockAllocator& CSBlockAllocator::shared() {
  static auto* allocator = new CSBlockAllocator;
  return *allocator;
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

char* CSBlockAllocator::takeRun() {
  static_assert(kBlockSize % kRunSize == 0 && kRunSize >= kLargestSlot);
  std::unique_lock<std::mutex> lock(m_blocksMutex);
  if (m_blockCursor == m_blockEnd) {
    char* block = takeBlock(lock);
    if (!block) throw std::bad_alloc();
    if (!countBlock(block)) {
      munmap(block, kBlockSize);
      throw std::bad_alloc();
    }
    if (m_blockCursor != m_blockEnd) {
      // Another thread put a block in place while this one mapped its own,
      // which then waits among those ready.
      keepAhead(block);
    } else {
      // Untouched slots are out of bounds for the address sanitizer.
      ASAN_POISON_MEMORY_REGION(block, kBlockSize);
      m_blocks.insert(std::upper_bound(m_blocks.begin(), m_blocks.end(), block), block);
      m_blockCursor = block;
      m_blockEnd = block + kBlockSize;
    }
  }
  char* run = m_blockCursor;
  m_blockCursor += kRunSize;
  return run;
}

bool CSBlockAllocator::countBlock(const char* block) {
  const uintptr_t leaf = (reinterpret_cast<uintptr_t>(block) >> kBlockShift) >> kLeafBits;
  if (leaf >= kLeafCount) return false;
  if (m_counts[leaf].load(std::memory_order_relaxed)) return true;
  auto* counts = new (std::nothrow) BlockCounts;
  if (!counts) return false;
  m_counts[leaf].store(counts, std::memory_order_release);
  return true;
}

char* CSBlockAllocator::takeBlock(std::unique_lock<std::mutex>& lock) {
  char* block = nullptr;
  if (!m_ahead.empty()) {
    block = m_ahead.back();
    m_ahead.pop_back();
  }
  // What the thread should hold ahead of the blocks in use once this one
  // is; it reads this figure, never one of its own, so that no block is
  // missed while this one is being put in place.
  wantAhead(m_blocks.size() + 1);
  if (block) return block;
  // Mapped and backed without the lock: the thread and other bins need not
  // wait for it.
  lock.unlock();
  block = MapBlock(false);
  lock.lock();
  return block;
}

void CSBlockAllocator::wantAhead(size_t blocksInUse) {
  m_aheadWanted = m_commands > 0 ? aheadWanted(blocksInUse) : 0;
  if (m_ahead.size() + m_preparing >= m_aheadWanted || m_stopping) return;
  if (!m_preparer.joinable() && !m_preparerFailed) {
    try {
      m_preparer = std::thread([this] { prepareAhead(); });
    } catch (const std::system_error&) {
      // Without the thread every block is mapped as it is needed.
      m_preparerFailed = true;
    }
  }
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

void CSBlockAllocator::blockEmptied() {
  const std::lock_guard<std::mutex> guard(m_blocksMutex);
  m_blocksEmptied = true;
  // The grace starts over: a drawing being freed block by block is given
  // back once, when it is all freed.
  m_idleSince = std::chrono::steady_clock::now();
  if (m_stopping) return;
  if (m_preparer.joinable()) {
    // During a command the thread waits for its end, which wakes it.
    if (m_commands == 0) m_wakePreparer.notify_one();
    return;
  }
  if (m_preparerFailed) return;
  try {
    m_preparer = std::thread([this] { prepareAhead(); });
  } catch (const std::system_error&) {
    // Without the thread free blocks are kept.
    m_preparerFailed = true;
  }
}

void CSBlockAllocator::giveBackFreeBlocks() {
  auto isFree = [this](const void* pointer) { return liveCount(pointer).load(std::memory_order_relaxed) == 0; };
  std::vector<char*> given;
  try {
    const std::lock_guard<std::mutex> guard(m_blocksMutex);
    for (char* block : m_blocks) {
      if (isFree(block)) given.push_back(block);
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  if (given.empty()) return;
  {
    // Every bin is locked, so that no slot is taken or freed and no run is
    // carved while the lists are rebuilt: a slot of a free block taken from
    // a list not yet rebuilt would put its block back in use, with the
    // slots of it already taken off other lists lost. The block cursor is
    // only moved by a bin taking a run, so it is still too. (The thread
    // sanitizer follows at most 64 locks held at once: no other is taken
    // meanwhile.)
    static_assert(kBinCount <= 64);
    std::array<std::unique_lock<std::mutex>, kBinCount> bins;
    for (size_t i = 0; i < kBinCount; ++i) bins[i] = std::unique_lock<std::mutex>(m_bins[i].mutex);
    // A block emptied before the bins were locked may be in use again.
    given.erase(std::remove_if(given.begin(), given.end(), [&](char* block) { return !isFree(block); }),
                given.end());
    if (given.empty()) return;
    // A run, or the block being carved, that has room left lies in the
    // block of its last byte.
    auto inFreeBlock = [&](const char* cursor, const char* end) { return cursor != end && isFree(end - 1); };
    if (inFreeBlock(m_blockCursor, m_blockEnd)) m_blockCursor = m_blockEnd = nullptr;
    for (size_t i = 0; i < kBinCount; ++i) {
      Bin& bin = m_bins[i];
      if (inFreeBlock(bin.cursor, bin.end)) bin.cursor = bin.end = nullptr;
      // The list keeps its order without the slots of free blocks.
      const size_t slot = (i + 1) * kGranule;
      FreeSlot** link = &bin.free;
      FreeSlot* last = nullptr;
      for (FreeSlot* freed = bin.free; freed;) {
        ASAN_UNPOISON_MEMORY_REGION(freed, sizeof(FreeSlot));
        FreeSlot* next = freed->next;
        if (!isFree(freed)) {
          *link = freed;
          // The slot before is linked for good.
          if (last) ASAN_POISON_MEMORY_REGION(last, slot);
          last = freed;
          link = &freed->next;
        }
        freed = next;
      }
      *link = nullptr;
      if (last) ASAN_POISON_MEMORY_REGION(last, slot);
    }
  }
  {
    // No list, run or cursor leads into these blocks any more; blocks
    // taken meanwhile are others.
    const std::lock_guard<std::mutex> guard(m_blocksMutex);
    std::sort(given.begin(), given.end());
    m_blocks.erase(std::remove_if(m_blocks.begin(), m_blocks.end(),
                                  [&](char* block) { return std::binary_search(given.begin(), given.end(), block); }),
                   m_blocks.end());
    m_blocksGivenBack += given.size();
  }
  for (char* block : given) {
    ASAN_UNPOISON_MEMORY_REGION(block, kBlockSize);
    munmap(block, kBlockSize);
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
    if (FreeSlot* freed = bin.free) {
      ASAN_UNPOISON_MEMORY_REGION(freed, slot);
      bin.free = freed->next;
      // The next slot of this size is read (its link) and written (the
      // object) soon: freed slots lie anywhere, and fetching it now spares
      // that allocation a wait on memory.
      if (bin.free) __builtin_prefetch(bin.free, 1);
      result = freed;
    } else {
      if (size_t(bin.end - bin.cursor) < slot) {
        bin.cursor = takeRun();
        bin.end = bin.cursor + kRunSize;
      }
      result = bin.cursor;
      bin.cursor += slot;
      ASAN_UNPOISON_MEMORY_REGION(result, slot);
    }
    // Counted with the bin locked: a block is given back only with every
    // bin locked and its count at none.
    liveCount(result).fetch_add(1, std::memory_order_relaxed);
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
  bool emptied = false;
  {
    const std::lock_guard<std::mutex> guard(bin.mutex);
    auto* freed = static_cast<FreeSlot*>(pointer);
    freed->next = bin.free;
    bin.free = freed;
    // A freed slot stays out of bounds until it is handed out again.
    ASAN_POISON_MEMORY_REGION(pointer, slot);
    // Uncounted once on the list, with the bin locked.
    emptied = liveCount(pointer).fetch_sub(1, std::memory_order_relaxed) == 1;
  }
  m_slotsInUse.fetch_sub(1, std::memory_order_relaxed);
  if (emptied) blockEmptied();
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
