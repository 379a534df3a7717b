#include "support/CSBlockAllocator.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>

#include "support/AddressSanitizer.h"


namespace {

size_t SlotSize(size_t size) {
  return (std::max<size_t>(size, 1) + CSBlockAllocator::kGranule - 1) & ~(CSBlockAllocator::kGranule - 1);
}

// A block aligned to its own size, so that the kernel can back it with one
// huge page; null when memory runs out.
char* MapBlock() {
  constexpr size_t block = CSBlockAllocator::kBlockSize;
  void* mapped = mmap(nullptr, 2 * block, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + block - 1) & ~(block - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (aligned + block < start + 2 * block) munmap(reinterpret_cast<void*>(aligned + block), start + block - aligned);
  char* memory = reinterpret_cast<char*>(aligned);
#if defined(MADV_HUGEPAGE)
  madvise(memory, block, MADV_HUGEPAGE);
#endif
  return memory;
}

}  // namespace

CSBlockAllocator::CSBlockAllocator() = default;

CSBlockAllocator::~CSBlockAllocator() {
  for (char* block : m_blocks) {
    ASAN_UNPOISON_MEMORY_REGION(block, kBlockSize);
    munmap(block, kBlockSize);
  }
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
  const std::lock_guard<std::mutex> guard(m_blocksMutex);
  if (m_blockCursor == m_blockEnd) {
    char* block = MapBlock();
    if (!block) throw std::bad_alloc();
    // Untouched slots are out of bounds for the address sanitizer.
    ASAN_POISON_MEMORY_REGION(block, kBlockSize);
    m_blocks.insert(std::upper_bound(m_blocks.begin(), m_blocks.end(), block), block);
    m_blockCursor = block;
    m_blockEnd = block + kBlockSize;
  }
  char* run = m_blockCursor;
  m_blockCursor += kRunSize;
  return run;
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
  {
    const std::lock_guard<std::mutex> guard(bin.mutex);
    auto* freed = static_cast<FreeSlot*>(pointer);
    freed->next = bin.free;
    bin.free = freed;
    // A freed slot stays out of bounds until it is handed out again.
    ASAN_POISON_MEMORY_REGION(pointer, slot);
  }
  m_slotsInUse.fetch_sub(1, std::memory_order_relaxed);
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
