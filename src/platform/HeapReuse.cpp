#include "platform/HeapReuse.h"

#include <atomic>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepLargeFreedBlocks() {
  static std::once_flag once;
  std::call_once(once, [] {
#if defined(__GLIBC__)
    // Setting either also stops the library from raising the mapping
    // threshold by itself as mapped blocks are freed. Larger blocks (the
    // areas of a million elements) are still mapped, and handed back when
    // freed.
    constexpr int kMappedBlockThreshold = 32 * 1024 * 1024;
    constexpr int kTrimThreshold = 256 * 1024 * 1024;
    // The heap grows by this much more than asked each time. Each growth
    // waits until no other thread is taking a page fault or mapping memory
    // (the block allocator backs its blocks ahead meanwhile); copies of a
    // million elements growing it by the default 128 KB at a time waited
    // hundreds of times. Room not yet written costs no memory.
    constexpr int kTopPad = 32 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMappedBlockThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_TOP_PAD, kTopPad);
#endif
  });
}

namespace {

std::atomic<uint64_t> g_giveBacks{0};

}  // namespace

void GiveBackFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  g_giveBacks.fetch_add(1, std::memory_order_relaxed);
}

uint64_t FreedMemoryGiveBacks() {
  return g_giveBacks.load(std::memory_order_relaxed);
}
