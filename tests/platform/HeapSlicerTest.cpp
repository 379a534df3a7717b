#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "platform/HeapReuse.h"

namespace {

constexpr size_t kKB = 1024;
constexpr size_t kMB = 1024 * 1024;
constexpr size_t kPage = 4096;

// A heap on paper: free chunks handed out by best fit, split and merged
// again, and a top that gives room above the last chunk and grows (by the
// room asked plus a pad) when it cannot hold a block.
// Its addresses are never touched.
struct PaperHeap {
  std::map<uintptr_t, size_t> free;  // start -> size
  std::map<uintptr_t, size_t> used;
  uintptr_t top = 0;
  size_t topSize = 0;
  size_t grownBy = 0;
  bool failTakes = false;
  // The thread whose heap this is, and how many blocks others took or freed.
  std::thread::id owner = std::this_thread::get_id();
  int takesElsewhere = 0;
  int releasesElsewhere = 0;
  std::vector<std::pair<uintptr_t, size_t>> dropped;

  void* take(size_t bytes) {
    if (std::this_thread::get_id() != owner) ++takesElsewhere;
    if (failTakes) return nullptr;
    auto best = free.end();
    for (auto it = free.begin(); it != free.end(); ++it)
      if (it->second >= bytes && (best == free.end() || it->second < best->second)) best = it;
    uintptr_t start = 0;
    if (best != free.end()) {
      start = best->first;
      const size_t size = best->second;
      free.erase(best);
      if (size > bytes) free[start + bytes] = size - bytes;
    } else {
      if (topSize < bytes) {
        const size_t more = bytes - topSize + 32 * kMB;
        topSize += more;
        grownBy += more;
      }
      start = top;
      top += bytes;
      topSize -= bytes;
    }
    used[start] = bytes;
    return reinterpret_cast<void*>(start);
  }

  void release(void* block) {
    if (std::this_thread::get_id() != owner) ++releasesElsewhere;
    auto it = used.find(reinterpret_cast<uintptr_t>(block));
    ASSERT_NE(it, used.end());
    uintptr_t start = it->first;
    size_t size = it->second;
    used.erase(it);
    if (auto next = free.find(start + size); next != free.end()) {
      size += next->second;
      free.erase(next);
    }
    auto previous = free.lower_bound(start);
    if (previous != free.begin() && std::prev(previous)->first + std::prev(previous)->second == start) {
      --previous;
      start = previous->first;
      size += previous->second;
      free.erase(previous);
    }
    if (start + size == top) {
      top = start;
      topSize += size;
    } else {
      free[start] = size;
    }
  }

  // Lays out chunks in use and free ones (by their sizes) one after the
  // other from address 1 MB, with `room` free at the top.
  void layOut(const std::vector<size_t>& freeSizes, size_t room) {
    uintptr_t at = 1 * kMB + 48;  // blocks are not page-aligned
    for (const size_t size : freeSizes) {
      used[at] = 40 * kKB;
      at += 40 * kKB;
      free[at] = size;
      at += size;
    }
    used[at] = 40 * kKB;
    at += 40 * kKB;
    top = at;
    topSize = room;
  }

  size_t freeBytes() const {
    size_t sum = 0;
    for (const auto& [start, size] : free) sum += size;
    return sum;
  }
};

PaperHeap* g_heap = nullptr;

const HeapSliceOps kPaperOps{
    [](size_t bytes) { return g_heap->take(bytes); },
    [](void* block) { g_heap->release(block); },
    [] { return g_heap->top + g_heap->topSize; },
    [](void* start, size_t bytes) { g_heap->dropped.emplace_back(reinterpret_cast<uintptr_t>(start), bytes); },
};

struct SliceCase {
  const char* name;
  std::vector<size_t> freeSizes;
  size_t topRoom;
  // At least these shares of the free chunks' bytes and of the top's room
  // have their pages dropped.
  double droppedShare;
  double topShare;
};

}  // namespace

// Whatever the heap looks like, a pass ends, frees every slice it kept (the
// free chunks and the top are as they were), never grows the heap, and
// drops only whole pages of chunks that were free when it began and of the
// top's room, the top's last.
TEST(HeapSlicerTest, APassDropsOnlyFreePagesFreesEverySliceAndNeverGrowsTheHeap) {
  const std::vector<SliceCase> cases = {
      {"large chunks", {46 * kMB, 12 * kMB, 800 * kKB, 5 * kMB + 3 * kKB}, 40 * kMB, 0.97, 0.97},
      {"chunks between the slice sizes",
       {3 * kMB, 1 * kMB + 1, 300 * kKB, 130 * kKB, 70 * kKB, 20 * kKB},
       32 * kMB,
       0.9,
       0.97},
      {"small chunks", {15 * kKB, 12 * kKB, 8 * kKB}, 32 * kMB, 0.0, 0.97},
      {"room at the top for small slices only", {20 * kMB, 2 * kMB}, 600 * kKB, 0.9, 0.7},
      {"no room at the top", {20 * kMB, 2 * kMB}, 16 * kKB, 0.0, 0.0},
      {"no free chunks", {}, 32 * kMB, 0.0, 0.97},
  };
  for (const SliceCase& c : cases) {
    SCOPED_TRACE(c.name);
    PaperHeap heap;
    g_heap = &heap;
    heap.layOut(c.freeSizes, c.topRoom);
    const auto freeBefore = heap.free;
    const size_t topBefore = heap.topSize;
    const size_t usedBefore = heap.used.size();
    {
      HeapSlicer slicer(kPaperOps, heap.freeBytes() + heap.topSize, heap.topSize, kPage);
      int steps = 0;
      while (slicer.step()) ASSERT_LT(++steps, 100000);
      EXPECT_FALSE(slicer.step());
      // Kept until freed: what is left free holds no slice (where the top
      // had room for one).
      if (c.topRoom >= 128 * kKB) {
        for (const auto& [start, size] : heap.free) EXPECT_LT(size, HeapSlicer::kSmallestSlice);
        EXPECT_LT(heap.topSize, 128 * kKB);
      }
      slicer.releaseSlices();
      EXPECT_EQ(slicer.heldSlices(), 0u);
    }
    EXPECT_EQ(heap.grownBy, 0u);
    EXPECT_EQ(heap.topSize, topBefore);
    EXPECT_EQ(heap.used.size(), usedBefore);
    EXPECT_EQ(heap.free, freeBefore);
    const uintptr_t topStart = heap.top;
    size_t dropped = 0, droppedAtTop = 0;
    for (const auto& [start, size] : heap.dropped) {
      EXPECT_EQ(start % kPage, 0u);
      EXPECT_EQ(size % kPage, 0u);
      if (start >= topStart) {
        EXPECT_LE(start + size, topStart + topBefore) << "dropped pages above the top's room";
        droppedAtTop += size;
        continue;
      }
      EXPECT_EQ(droppedAtTop, 0u) << "a chunk within dropped after the top";
      auto chunk = freeBefore.upper_bound(start);
      ASSERT_NE(chunk, freeBefore.begin()) << "dropped below every free chunk";
      --chunk;
      EXPECT_LE(start + size, chunk->first + chunk->second) << "dropped pages outside the free chunk";
      dropped += size;
    }
    size_t freeChunkBytes = 0;
    for (const auto& [start, size] : freeBefore) freeChunkBytes += size;
    EXPECT_GE(double(dropped), c.droppedShare * double(freeChunkBytes));
    EXPECT_GE(double(droppedAtTop), c.topShare * double(topBefore));
  }
  g_heap = nullptr;
}

// A pass the heap refuses a slice to, one that reaches what it may take in
// all, and one whose heap grows as something else takes the top's room, end
// there, and free what they kept when asked.
TEST(HeapSlicerTest, APassEndsWhenRefusedAtItsBudgetOrWhenTheHeapGrows) {
  enum Mode { kRefused, kBudget, kTopTaken };
  for (const Mode mode : {kRefused, kBudget, kTopTaken}) {
    SCOPED_TRACE(mode == kRefused ? "refused" : mode == kBudget ? "budget" : "top taken");
    PaperHeap heap;
    g_heap = &heap;
    heap.layOut({40 * kMB}, 32 * kMB);
    const auto freeBefore = heap.free;
    HeapSlicer slicer(kPaperOps, mode == kBudget ? 9 * kMB : 100 * kMB, heap.topSize, kPage);
    ASSERT_TRUE(slicer.step());
    EXPECT_EQ(slicer.heldSlices(), 1u);
    heap.failTakes = mode == kRefused;
    if (mode == kTopTaken) {
      heap.used[heap.top] = heap.topSize - 16 * kKB;
      heap.top += heap.topSize - 16 * kKB;
      heap.topSize = 16 * kKB;
    }
    int steps = 0;
    while (slicer.step()) ASSERT_LT(++steps, 1000);
    slicer.releaseSlices();
    EXPECT_EQ(slicer.heldSlices(), 0u);
    for (const auto& [start, size] : freeBefore) EXPECT_EQ(heap.free.count(start), 1u);
    if (mode != kTopTaken) EXPECT_EQ(heap.free, freeBefore);
    EXPECT_LE(slicer.droppedBytes(), mode == kRefused  ? HeapSlicer::kLargestSlice
                                     : mode == kBudget ? 9 * kMB
                                                       : 40 * kMB);
    if (mode == kTopTaken) EXPECT_GE(slicer.droppedBytes(), 36 * kMB);
    if (mode != kTopTaken) EXPECT_EQ(heap.grownBy, 0u);
  }
  g_heap = nullptr;
}

namespace {

size_t g_paperBudget = 0;
// Slices kept while the library walked the heaps (-1: no walk yet).
std::atomic<long> g_slicesAtWalk{-1};

std::unique_ptr<HeapSlicer> MakePaperSlicer() {
  return std::make_unique<HeapSlicer>(kPaperOps, g_paperBudget, g_heap->topSize, kPage);
}

}  // namespace

// The main thread's heap is sliced by the main thread itself, in turns of
// its event loop, the top's room too; the library walks the heaps while the
// slices are kept, and the main thread frees them before the give-back
// counts as done.
TEST(HeapSlicerTest, TheGiveBackSlicesTheMainThreadsHeapOnTheMainThread) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  // Whatever an earlier test asked for is done first.
  const auto settleLimit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    QEventLoop settle;
    QTimer::singleShot(2 * kIdleBeforeGiveBackMs, &settle, &QEventLoop::quit);
    settle.exec();
  } while (FreedMemoryTrimming() && std::chrono::steady_clock::now() < settleLimit);
  PaperHeap heap;
  heap.layOut({40 * kMB, 9 * kMB + 5 * kKB, 300 * kKB, 20 * kKB}, 32 * kMB);
  const auto freeBefore = heap.free;
  const size_t usedBefore = heap.used.size();
  g_heap = &heap;
  g_paperBudget = heap.freeBytes() + heap.topSize;
  SetHeapSlicerMaker(MakePaperSlicer);
  g_slicesAtWalk.store(-1);
  SetFreedMemoryTrimHook([] { g_slicesAtWalk.store(long(g_heap->used.size())); });
  struct Reset {
    ~Reset() {
      SetHeapSlicerMaker(nullptr);
      SetFreedMemoryTrimHook(nullptr);
      g_heap = nullptr;
    }
  } reset;
  const uint64_t trims = FreedMemoryTrims();
  GiveBackFreedMemory();
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, trims] {
    if (FreedMemoryTrims() != trims) loop.quit();
  });
  // Seldom enough to leave the loop idle for the give-back to begin.
  poll.start(2 * kIdleBeforeGiveBackMs);
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  loop.exec();
  ASSERT_EQ(FreedMemoryTrims(), trims + 1);
  EXPECT_EQ(heap.takesElsewhere, 0);
  EXPECT_EQ(heap.releasesElsewhere, 0);
  // 49 MB within and 32 MB at the top in slices of 2 MB at most.
  EXPECT_GE(g_slicesAtWalk.load(), long(usedBefore + 40));
  EXPECT_EQ(heap.used.size(), usedBefore);
  EXPECT_EQ(heap.free, freeBefore);
  EXPECT_EQ(heap.grownBy, 0u);
  size_t dropped = 0;
  for (const auto& [start, size] : heap.dropped) dropped += size;
  // The free chunks' pages and the top's room's.
  EXPECT_GE(double(dropped), 0.97 * double(49 * kMB + 32 * kMB));
}
