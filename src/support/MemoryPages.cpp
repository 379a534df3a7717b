#include "support/MemoryPages.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr uintptr_t kPageBytes = 4096;

// The whole units of `unit` bytes inside [memory, memory + bytes), as
// [*start, *end); false when there is none.
bool WholeUnits(void* memory, size_t bytes, uintptr_t unit, uintptr_t* start, uintptr_t* end) {
  const uintptr_t from = reinterpret_cast<uintptr_t>(memory);
  *start = (from + unit - 1) & ~(unit - 1);
  *end = (from + bytes) & ~(unit - 1);
  return memory && *end > *start;
}

}  // namespace

void AdviseHugePages(void* memory, size_t bytes, bool huge) {
#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
  uintptr_t start = 0, end = 0;
  if (WholeUnits(memory, bytes, kHugePageBytes, &start, &end))
    (void)madvise(reinterpret_cast<void*>(start), end - start, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
  (void)memory;
  (void)bytes;
  (void)huge;
#endif
}

void MapPagesIn(void* memory, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  uintptr_t start = 0, end = 0;
  // A kernel without the request refuses it: the writes then fault the
  // pages in.
  if (WholeUnits(memory, bytes, kPageBytes, &start, &end))
    (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
  (void)memory;
  (void)bytes;
#endif
}

char* MapHugePageBlock(size_t bytes) {
  // Twice the room, then what lies outside the aligned block given back.
  void* mapped = mmap(nullptr, bytes + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const uintptr_t end = start + bytes + kHugePageBytes;
  if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  char* block = reinterpret_cast<char*>(aligned);
  AdviseHugePages(block, bytes);
  return block;
}
