#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "support/AddressSanitizer.h"
#include "support/CSBlockAllocator.h"

namespace {

struct Slot {
  unsigned char* memory;
  size_t size;
  unsigned char mark;
};

void Fill(const Slot& slot) {
  std::memset(slot.memory, slot.mark, slot.size);
}

bool Intact(const Slot& slot) {
  for (size_t i = 0; i < slot.size; ++i) {
    if (slot.memory[i] != slot.mark) return false;
  }
  return true;
}

}  // namespace

// Sizes on both sides of the granule and of the largest slot, and the sizes
// of the element classes: every slot is aligned, lies in a block and
// overlaps no other.
TEST(CSBlockAllocatorTest, SlotsOfEverySizeAreAlignedAndApart) {
  CSBlockAllocator allocator;
  const size_t sizes[] = {1, 8, 15, 16, 17, 360, 440, 688, 752, 1000, CSBlockAllocator::kLargestSlot};
  std::vector<Slot> taken;
  for (int round = 0; round < 40; ++round) {
    for (size_t size : sizes) {
      auto* memory = static_cast<unsigned char*>(allocator.allocate(size));
      ASSERT_NE(memory, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % CSBlockAllocator::kGranule, 0u) << size;
      EXPECT_TRUE(allocator.owns(memory)) << size;
      EXPECT_TRUE(allocator.owns(memory + size - 1)) << size;
      taken.push_back(Slot{memory, size, static_cast<unsigned char>(taken.size() * 7 + 1)});
      Fill(taken.back());
    }
  }
  EXPECT_EQ(allocator.slotsInUse(), taken.size());
  for (const Slot& slot : taken) EXPECT_TRUE(Intact(slot)) << slot.size;
  for (const Slot& slot : taken) allocator.deallocate(slot.memory, slot.size);
  EXPECT_EQ(allocator.slotsInUse(), 0u);
}

TEST(CSBlockAllocatorTest, FreedSlotGoesToTheNextObjectOfItsSizeOnly) {
  CSBlockAllocator allocator;
  void* first = allocator.allocate(688);
  void* neighbour = allocator.allocate(688);
  allocator.deallocate(first, 688);
  // Another size class never takes it; a size that rounds to the same slot does.
  void* other = allocator.allocate(360);
  EXPECT_NE(other, first);
  void* again = allocator.allocate(680);
  EXPECT_EQ(again, first);
  for (void* slot : {again, neighbour}) allocator.deallocate(slot, 688);
  allocator.deallocate(other, 360);
  EXPECT_EQ(allocator.slotsInUse(), 0u);
}

TEST(CSBlockAllocatorTest, LargerRequestsUseTheGlobalHeap) {
  CSBlockAllocator allocator;
  void* large = allocator.allocate(CSBlockAllocator::kLargestSlot + 1);
  ASSERT_NE(large, nullptr);
  EXPECT_FALSE(allocator.owns(large));
  EXPECT_EQ(allocator.slotsInUse(), 0u);
  EXPECT_EQ(allocator.blockCount(), 0u);
  std::memset(large, 1, CSBlockAllocator::kLargestSlot + 1);
  allocator.deallocate(large, CSBlockAllocator::kLargestSlot + 1);
  EXPECT_FALSE(allocator.owns(nullptr));
}

// Blocks are aligned to their size (what a huge page needs) and a new one
// is taken only when the last is carved up.
TEST(CSBlockAllocatorTest, BlocksAreAlignedAndFilledBeforeTheNext) {
  CSBlockAllocator allocator;
  constexpr size_t kSize = 512;
  const size_t perBlock = CSBlockAllocator::kBlockSize / kSize;
  std::vector<void*> taken;
  for (size_t i = 0; i < perBlock; ++i) taken.push_back(allocator.allocate(kSize));
  EXPECT_EQ(allocator.blockCount(), 1u);
  const uintptr_t base = reinterpret_cast<uintptr_t>(taken.front()) & ~(CSBlockAllocator::kBlockSize - 1);
  EXPECT_EQ(base % CSBlockAllocator::kBlockSize, 0u);
  for (void* slot : taken) EXPECT_EQ(reinterpret_cast<uintptr_t>(slot) - base < CSBlockAllocator::kBlockSize, true);
  taken.push_back(allocator.allocate(kSize));
  EXPECT_EQ(allocator.blockCount(), 2u);
  EXPECT_TRUE(allocator.owns(taken.back()));
  for (void* slot : taken) allocator.deallocate(slot, kSize);
}

// Slots made on one thread are written and freed on another while other
// threads allocate: no slot is handed out twice and none is lost.
TEST(CSBlockAllocatorTest, ThreadsAllocateAndFreeEachOthersSlots) {
  CSBlockAllocator allocator;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 3000;
  const size_t sizes[] = {16, 360, 688, 752};
  std::vector<std::vector<Slot>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const size_t size = sizes[(i + t) % 4];
        Slot slot{static_cast<unsigned char*>(allocator.allocate(size)), size,
                  static_cast<unsigned char>(t * 50 + i % 50 + 1)};
        Fill(slot);
        made[size_t(t)].push_back(slot);
        // Every third slot is freed at once, so the free lists turn over.
        if (i % 3 == 0) {
          allocator.deallocate(slot.memory, slot.size);
          made[size_t(t)].pop_back();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  threads.clear();
  std::mutex failures;
  int bad = 0;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread checks and frees the taken its neighbour made.
    threads.emplace_back([&, t] {
      int broken = 0;
      for (const Slot& slot : made[size_t((t + 1) % kThreads)]) {
        if (!Intact(slot)) ++broken;
        allocator.deallocate(slot.memory, slot.size);
      }
      const std::lock_guard<std::mutex> guard(failures);
      bad += broken;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(allocator.slotsInUse(), 0u);
}

// Under the address sanitizer a freed slot is out of bounds until it is
// handed out again, so a use after free is still caught.
TEST(CSBlockAllocatorTest, FreedSlotIsPoisonedUnderTheAddressSanitizer) {
#if defined(TWDRAW_ASAN)
  CSBlockAllocator allocator;
  auto* slot = static_cast<char*>(allocator.allocate(100));
  EXPECT_FALSE(__asan_address_is_poisoned(slot + 99));
  allocator.deallocate(slot, 100);
  EXPECT_TRUE(__asan_address_is_poisoned(slot));
  EXPECT_TRUE(__asan_address_is_poisoned(slot + 99));
  auto* again = static_cast<char*>(allocator.allocate(100));
  ASSERT_EQ(again, slot);
  EXPECT_FALSE(__asan_address_is_poisoned(again + 99));
  allocator.deallocate(again, 100);
#else
  GTEST_SKIP() << "built without the address sanitizer";
#endif
}

namespace {

// Slots of one size that fill `blocks` whole blocks.
std::vector<void*> FillBlocks(CSBlockAllocator& allocator, size_t blocks) {
  constexpr size_t kSize = 1024;
  std::vector<void*> taken;
  for (size_t i = 0; i < blocks * (CSBlockAllocator::kBlockSize / kSize); ++i)
    taken.push_back(allocator.allocate(kSize));
  return taken;
}

void FreeAll(CSBlockAllocator& allocator, const std::vector<void*>& taken) {
  for (void* slot : taken) allocator.deallocate(slot, 1024);
}

// Waits up to ten seconds for the blocks ready ahead to number `count`.
bool AheadReaches(const CSBlockAllocator& allocator, size_t count) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (allocator.blocksAhead() != count) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Whether every page of the block is backed with memory.
bool Resident(const void* block) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> pages(CSBlockAllocator::kBlockSize / page);
  if (mincore(const_cast<void*>(block), CSBlockAllocator::kBlockSize, pages.data()) != 0) return false;
  return std::all_of(pages.begin(), pages.end(), [](unsigned char state) { return (state & 1) != 0; });
}

}  // namespace

// During a command, an allocator of a few blocks keeps none ahead; one of
// many keeps one for every kAheadShare, up to its most, each backed with
// memory before a slot of it is handed out, and hands them out as the
// blocks in use fill.
TEST(CSBlockAllocatorTest, BlocksAreReadyAheadInProportionToThoseInUse) {
  constexpr size_t kShare = CSBlockAllocator::kAheadShare;
  CSBlockAllocator allocator(2);
  const CSBlockAllocator::CommandScope command(allocator);
  std::vector<void*> taken = FillBlocks(allocator, kShare - 1);
  ASSERT_TRUE(allocator.waitUntilSettled(std::chrono::seconds(10)));
  EXPECT_EQ(allocator.blocksAhead(), 0u);
  for (void* slot : FillBlocks(allocator, kShare + 1)) taken.push_back(slot);
  ASSERT_EQ(allocator.blockCount(), 2 * kShare);
  ASSERT_TRUE(AheadReaches(allocator, 2));
  // The next block comes from those ready: backed before it is written.
  void* next = allocator.allocate(1024);
  taken.push_back(next);
  EXPECT_EQ(allocator.blockCount(), 2 * kShare + 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(next) % CSBlockAllocator::kBlockSize, 0u);
  EXPECT_TRUE(Resident(next));
  EXPECT_TRUE(allocator.owns(next));
  ASSERT_TRUE(AheadReaches(allocator, 2));
  // Never more than the most, however many are in use.
  for (void* slot : FillBlocks(allocator, kShare)) taken.push_back(slot);
  ASSERT_TRUE(allocator.waitUntilSettled(std::chrono::seconds(10)));
  EXPECT_EQ(allocator.blocksAhead(), 2u);
  FreeAll(allocator, taken);
  EXPECT_EQ(allocator.slotsInUse(), 0u);
}

// No block is backed ahead outside a command, however many are in use, nor
// in a command that takes none; one that takes a block has more readied.
// Those not taken outlast the last of nested commands for the idle grace,
// for a command that comes soon after, and are given back then.
TEST(CSBlockAllocatorTest, BlocksAreReadyAheadOnlyWhileCommandsComeAndGo) {
  constexpr size_t kShare = CSBlockAllocator::kAheadShare;
  {
    // Given back as soon as the last command ends.
    CSBlockAllocator allocator(2, std::chrono::milliseconds(0));
    std::vector<void*> taken = FillBlocks(allocator, 2 * kShare + 1);
    ASSERT_TRUE(allocator.waitUntilSettled(std::chrono::seconds(10)));
    EXPECT_EQ(allocator.blocksAhead(), 0u);
    {
      const CSBlockAllocator::CommandScope outer(allocator);
      ASSERT_TRUE(allocator.waitUntilSettled(std::chrono::seconds(10)));
      EXPECT_EQ(allocator.blocksAhead(), 0u);
      for (void* slot : FillBlocks(allocator, 1)) taken.push_back(slot);
      ASSERT_TRUE(AheadReaches(allocator, 2));
      {
        const CSBlockAllocator::CommandScope inner(allocator);
        for (void* slot : FillBlocks(allocator, 1)) taken.push_back(slot);
        ASSERT_TRUE(AheadReaches(allocator, 2));
      }
      // The outer command is still under way.
      ASSERT_TRUE(allocator.waitUntilSettled(std::chrono::seconds(10)));
      EXPECT_EQ(allocator.blocksAhead(), 2u);
    }
    EXPECT_TRUE(AheadReaches(allocator, 0));
    // Blocks being prepared as commands end are given back too.
    for (int round = 0; round < 20; ++round) {
      const CSBlockAllocator::CommandScope brief(allocator);
      for (void* slot : FillBlocks(allocator, 1)) taken.push_back(slot);
    }
    EXPECT_TRUE(AheadReaches(allocator, 0));
    // Taking blocks outside a command readies none.
    for (void* slot : FillBlocks(allocator, 2)) taken.push_back(slot);
    ASSERT_TRUE(allocator.waitUntilSettled(std::chrono::seconds(10)));
    EXPECT_EQ(allocator.blocksAhead(), 0u);
    FreeAll(allocator, taken);
    EXPECT_EQ(allocator.slotsInUse(), 0u);
  }
  {
    // Kept through a grace longer than the test: the next command takes them.
    CSBlockAllocator allocator(2, std::chrono::hours(1));
    std::vector<void*> taken = FillBlocks(allocator, 2 * kShare + 1);
    {
      const CSBlockAllocator::CommandScope command(allocator);
      for (void* slot : FillBlocks(allocator, 1)) taken.push_back(slot);
      ASSERT_TRUE(AheadReaches(allocator, 2));
    }
    ASSERT_TRUE(allocator.waitUntilSettled(std::chrono::seconds(10)));
    EXPECT_EQ(allocator.blocksAhead(), 2u);
    {
      const CSBlockAllocator::CommandScope next(allocator);
      void* first = allocator.allocate(1024);
      taken.push_back(first);
      ASSERT_EQ(reinterpret_cast<uintptr_t>(first) % CSBlockAllocator::kBlockSize, 0u);
      EXPECT_TRUE(Resident(first));
    }
    FreeAll(allocator, taken);
    EXPECT_EQ(allocator.slotsInUse(), 0u);
  }
}

// Threads that take blocks while the thread prepares more get each slot
// once, and the allocator ends with its thread at work.
TEST(CSBlockAllocatorTest, ThreadsTakeBlocksWhileMoreAreMadeReady) {
  auto allocator = std::make_unique<CSBlockAllocator>(2);
  auto command = std::make_unique<CSBlockAllocator::CommandScope>(*allocator);
  constexpr int kThreads = 3;
  std::vector<std::vector<Slot>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const size_t size = 256 + 128 * size_t(t);
      const size_t count = 4 * CSBlockAllocator::kBlockSize / size;
      for (size_t i = 0; i < count; ++i) {
        Slot slot{static_cast<unsigned char*>(allocator->allocate(size)), size, static_cast<unsigned char>(t + 1)};
        slot.memory[0] = slot.mark;
        slot.memory[size - 1] = slot.mark;
        made[size_t(t)].push_back(slot);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  int bad = 0;
  for (const auto& taken : made) {
    for (const Slot& slot : taken) {
      if (slot.memory[0] != slot.mark || slot.memory[slot.size - 1] != slot.mark || !allocator->owns(slot.memory))
        ++bad;
    }
  }
  EXPECT_EQ(bad, 0);
  for (const auto& taken : made) {
    for (const Slot& slot : taken) allocator->deallocate(slot.memory, slot.size);
  }
  EXPECT_EQ(allocator->slotsInUse(), 0u);
  // Destroyed with blocks being prepared: the thread stops first.
  command.reset();
  allocator.reset();
}

namespace {

// Waits up to ten seconds for the allocator to carve from `count` blocks.
bool BlocksReach(const CSBlockAllocator& allocator, size_t count) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (allocator.blockCount() != count) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

char* BlockOf(const void* slot) {
  return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(slot) & ~(CSBlockAllocator::kBlockSize - 1));
}

}  // namespace

// Blocks whose every slot is free go back to the system once the program
// is idle, with the runs still being carved in them; a block keeps its place
// while one slot of it, of any size, is in use, and its free slots stay on
// their lists: the next slots of their sizes come from them, and none from
// a block given back.
TEST(CSBlockAllocatorTest, WhollyFreeBlocksAreGivenBackAndNoOther) {
  constexpr size_t kLarge = 1024;
  constexpr size_t kSmall = 512;
  constexpr size_t kBlocks = 5;
  const size_t perBlock = CSBlockAllocator::kBlockSize / kLarge;
  struct Case {
    const char* name;
    // The blocks that keep one large slot in use; whether one small slot
    // stays in use (the small ones' only run lies in the third block).
    std::vector<size_t> keepLarge;
    bool keepSmall;
  };
  const Case cases[] = {
      {"every slot freed", {}, false},
      {"a large slot kept in the second and the fourth", {1, 3}, false},
      {"the third held by a small slot only", {0}, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    CSBlockAllocator allocator(CSBlockAllocator::kMaxAhead, std::chrono::milliseconds(0));
    // Four blocks' worth of large slots; a run of small ones is taken
    // midway through the third, so the large ones spill into a fifth, which
    // is still being carved, as the small slots' run is.
    std::vector<Slot> large;
    std::vector<Slot> small;
    for (size_t i = 0; i < 4 * perBlock; ++i) {
      if (i == 2 * perBlock + perBlock / 2) {
        for (size_t j = 0; j < 4; ++j)
          small.push_back(Slot{static_cast<unsigned char*>(allocator.allocate(kSmall)), kSmall, 0x5a});
      }
      large.push_back(Slot{static_cast<unsigned char*>(allocator.allocate(kLarge)), kLarge,
                           static_cast<unsigned char>(i % 200 + 1)});
      Fill(large.back());
    }
    for (const Slot& slot : small) Fill(slot);
    ASSERT_EQ(allocator.blockCount(), kBlocks);
    std::vector<char*> blocks;
    for (const Slot& slot : large) {
      if (blocks.empty() || blocks.back() != BlockOf(slot.memory)) blocks.push_back(BlockOf(slot.memory));
    }
    ASSERT_EQ(blocks.size(), kBlocks);
    ASSERT_EQ(BlockOf(small.front().memory), blocks[2]);
    auto blockIndex = [&](const void* slot) {
      return size_t(std::find(blocks.begin(), blocks.end(), BlockOf(slot)) - blocks.begin());
    };
    // Frees each block's large slots from its middle outwards, block after
    // block, but the first of each block named; then the small ones.
    std::vector<Slot> kept;
    std::vector<bool> stays(kBlocks, false);
    std::vector<size_t> freeLarge(kBlocks, 0);
    for (size_t i = 0; i < large.size(); ++i) {
      const size_t base = i / perBlock * perBlock;
      const size_t span = std::min(perBlock, large.size() - base);
      const Slot& slot = large[base + (i - base + span / 2) % span];
      const size_t block = blockIndex(slot.memory);
      const bool named = std::find(row.keepLarge.begin(), row.keepLarge.end(), block) != row.keepLarge.end();
      if (named && !stays[block]) {
        stays[block] = true;
        kept.push_back(slot);
        continue;
      }
      allocator.deallocate(slot.memory, slot.size);
      ++freeLarge[block];
    }
    for (size_t i = 0; i < small.size(); ++i) {
      if (row.keepSmall && i == 0) {
        stays[2] = true;
        kept.push_back(small[i]);
        continue;
      }
      allocator.deallocate(small[i].memory, small[i].size);
    }
    const size_t staying = size_t(std::count(stays.begin(), stays.end(), true));
    ASSERT_TRUE(BlocksReach(allocator, staying)) << allocator.blockCount();
    // (Whether a block given back is still mapped cannot be told: other
    // mappings may take its place at once.)
    EXPECT_EQ(allocator.blocksGivenBack(), kBlocks - staying);
    for (size_t block = 0; block < kBlocks; ++block) EXPECT_EQ(allocator.owns(blocks[block]), stays[block]) << block;
    EXPECT_EQ(allocator.slotsInUse(), kept.size());
    for (const Slot& slot : kept) EXPECT_TRUE(Intact(slot));
    // Large slots until every free one of the blocks that stayed is taken
    // again, and a fresh block's worth beyond; small ones past their run.
    size_t listed = 0;
    for (size_t block = 0; block < kBlocks; ++block) listed += stays[block] ? freeLarge[block] : 0;
    std::vector<Slot> again;
    size_t fromStaying = 0;
    for (size_t i = 0; i < listed + perBlock; ++i) {
      again.push_back(Slot{static_cast<unsigned char*>(allocator.allocate(kLarge)), kLarge, 0x33});
      ASSERT_TRUE(allocator.owns(again.back().memory)) << i;
      const size_t block = blockIndex(again.back().memory);
      if (block < kBlocks && stays[block]) ++fromStaying;
      // The lists are taken before any fresh run.
      if (i < listed) EXPECT_TRUE(block < kBlocks && stays[block]) << i;
    }
    EXPECT_EQ(fromStaying, listed);
    for (size_t i = 0; i < 80; ++i) {
      again.push_back(Slot{static_cast<unsigned char*>(allocator.allocate(kSmall)), kSmall, 0x44});
      ASSERT_TRUE(allocator.owns(again.back().memory)) << i;
    }
    for (const Slot& slot : again) Fill(slot);
    std::vector<unsigned char*> addresses;
    for (const Slot& slot : again) addresses.push_back(slot.memory);
    for (const Slot& slot : kept) addresses.push_back(slot.memory);
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end()), addresses.end());
    for (const Slot& slot : kept) EXPECT_TRUE(Intact(slot));
    for (const Slot& slot : again) EXPECT_TRUE(Intact(slot));
    for (const Slot& slot : again) allocator.deallocate(slot.memory, slot.size);
    for (const Slot& slot : kept) allocator.deallocate(slot.memory, slot.size);
    EXPECT_TRUE(BlocksReach(allocator, 0));
    EXPECT_EQ(allocator.slotsInUse(), 0u);
  }
}

// Nothing is given back while a command is under way, nor before the
// program has been idle for the grace: the frees and takes of one edit, or
// of edits in quick succession, reuse the same slots.
TEST(CSBlockAllocatorTest, FreeBlocksWaitForTheProgramToBeIdle) {
  {
    CSBlockAllocator allocator(CSBlockAllocator::kMaxAhead, std::chrono::milliseconds(0));
    std::vector<void*> taken = FillBlocks(allocator, 3);
    auto command = std::make_unique<CSBlockAllocator::CommandScope>(allocator);
    FreeAll(allocator, taken);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(allocator.blockCount(), 3u);
    // The same slots serve the command's next objects.
    taken = FillBlocks(allocator, 3);
    EXPECT_EQ(allocator.blockCount(), 3u);
    FreeAll(allocator, taken);
    command.reset();
    EXPECT_TRUE(BlocksReach(allocator, 0));
  }
  {
    CSBlockAllocator allocator(CSBlockAllocator::kMaxAhead, std::chrono::hours(1));
    FreeAll(allocator, FillBlocks(allocator, 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(allocator.blockCount(), 3u);
  }
}

// Threads take and free slots of several sizes, whole blocks at a time,
// while emptied blocks are given back as soon as they can be: every slot in
// use stays in a block of the allocator and keeps what was written there,
// and once all are freed, every block goes.
TEST(CSBlockAllocatorTest, BlocksAreGivenBackWhileThreadsTakeAndFree) {
  CSBlockAllocator allocator(2, std::chrono::milliseconds(0));
  constexpr int kThreads = 3;
  constexpr int kRounds = 6;
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const size_t sizes[] = {256, 384 + 128 * size_t(t)};
      for (int round = 0; round < kRounds; ++round) {
        std::vector<Slot> made;
        for (size_t i = 0; i < CSBlockAllocator::kBlockSize / 256; ++i) {
          const size_t size = sizes[i % 2];
          made.push_back(Slot{static_cast<unsigned char*>(allocator.allocate(size)), size,
                              static_cast<unsigned char>(t * 40 + round + 1)});
          Fill(made.back());
        }
        for (const Slot& slot : made) {
          if (!Intact(slot) || !allocator.owns(slot.memory)) bad.fetch_add(1);
        }
        for (const Slot& slot : made) allocator.deallocate(slot.memory, slot.size);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(allocator.slotsInUse(), 0u);
  EXPECT_TRUE(BlocksReach(allocator, 0)) << allocator.blockCount();
}

// Slots are taken from the fullest runs of the fullest blocks: after frees
// in a shuffled order that leave half of the first blocks in use and an
// eighth of the others, new slots fill the first blocks, and the others,
// once their last slots are freed, hold nothing and are given back.
TEST(CSBlockAllocatorTest, FreesOutOfOrderStillEmptyWholeBlocks) {
  constexpr size_t kSize = 1024;
  constexpr size_t kBlocks = 8;
  const size_t perBlock = CSBlockAllocator::kBlockSize / kSize;
  CSBlockAllocator allocator(CSBlockAllocator::kMaxAhead, std::chrono::milliseconds(0));
  std::vector<Slot> all;
  for (size_t i = 0; i < kBlocks * perBlock; ++i)
    all.push_back(
        Slot{static_cast<unsigned char*>(allocator.allocate(kSize)), kSize, static_cast<unsigned char>(i % 251 + 1)});
  for (const Slot& slot : all) Fill(slot);
  ASSERT_EQ(allocator.blockCount(), kBlocks);
  std::vector<char*> blocks;
  for (const Slot& slot : all) {
    if (std::find(blocks.begin(), blocks.end(), BlockOf(slot.memory)) == blocks.end())
      blocks.push_back(BlockOf(slot.memory));
  }
  ASSERT_EQ(blocks.size(), kBlocks);
  // The first half of the blocks keep every other slot; the second half
  // every eighth, freed last.
  auto firstHalf = [&](const void* slot) {
    return std::find(blocks.begin(), blocks.begin() + kBlocks / 2, BlockOf(slot)) != blocks.begin() + kBlocks / 2;
  };
  std::vector<Slot> kept;
  std::vector<Slot> keptLate;
  std::vector<Slot> freed;
  for (size_t i = 0; i < all.size(); ++i) {
    if (firstHalf(all[i].memory) ? i % 2 == 0 : i % 8 == 0)
      (firstHalf(all[i].memory) ? kept : keptLate).push_back(all[i]);
    else
      freed.push_back(all[i]);
  }
  std::mt19937 random(157);
  std::shuffle(freed.begin(), freed.end(), random);
  for (const Slot& slot : freed) allocator.deallocate(slot.memory, slot.size);
  // As many new slots as the first blocks have free: all from them.
  const size_t room = kBlocks / 2 * perBlock - kept.size();
  std::vector<Slot> again;
  for (size_t i = 0; i < room; ++i) {
    again.push_back(Slot{static_cast<unsigned char*>(allocator.allocate(kSize)), kSize, 0x6b});
    ASSERT_TRUE(firstHalf(again.back().memory)) << i;
  }
  for (const Slot& slot : again) Fill(slot);
  EXPECT_EQ(allocator.blockCount(), kBlocks);
  std::shuffle(keptLate.begin(), keptLate.end(), random);
  for (const Slot& slot : keptLate) {
    EXPECT_TRUE(Intact(slot));
    allocator.deallocate(slot.memory, slot.size);
  }
  EXPECT_TRUE(BlocksReach(allocator, kBlocks / 2)) << allocator.blockCount();
  EXPECT_EQ(allocator.blocksGivenBack(), kBlocks / 2);
  for (size_t block = 0; block < kBlocks; ++block) EXPECT_EQ(allocator.owns(blocks[block]), block < kBlocks / 2);
  std::vector<unsigned char*> addresses;
  for (const auto* list : {&kept, &again}) {
    for (const Slot& slot : *list) {
      EXPECT_TRUE(Intact(slot));
      addresses.push_back(slot.memory);
    }
  }
  std::sort(addresses.begin(), addresses.end());
  EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end()), addresses.end());
  for (const auto* list : {&kept, &again}) {
    for (const Slot& slot : *list) allocator.deallocate(slot.memory, slot.size);
  }
  EXPECT_TRUE(BlocksReach(allocator, 0));
  EXPECT_EQ(allocator.slotsInUse(), 0u);
}

// Runs emptied by one size are carved by others, in the same blocks, while
// threads take and free slots of many sizes in shuffled orders and free
// blocks are given back as soon as they can be: every slot in use keeps
// what was written there and stays in a block of the allocator, and once
// all are freed every block goes.
TEST(CSBlockAllocatorTest, RunsChangeSizesWhileBlocksAreGivenBack) {
  CSBlockAllocator allocator(2, std::chrono::milliseconds(0));
  constexpr int kThreads = 3;
  constexpr int kRounds = 5;
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(unsigned(t + 1));
      const size_t sizes[] = {16, 48, 96 + 32 * size_t(t), 440, 1024};
      for (int round = 0; round < kRounds; ++round) {
        std::vector<Slot> made;
        for (size_t i = 0; i < 6000; ++i) {
          const size_t size = sizes[(i + size_t(round)) % 5];
          made.push_back(Slot{static_cast<unsigned char*>(allocator.allocate(size)), size,
                              static_cast<unsigned char>(t * 50 + round + 1)});
          Fill(made.back());
        }
        std::shuffle(made.begin(), made.end(), random);
        // Three quarters freed, the rest checked and freed after a pause
        // that lets the free blocks go meanwhile.
        const size_t freedFirst = made.size() * 3 / 4;
        for (size_t i = 0; i < freedFirst; ++i) allocator.deallocate(made[i].memory, made[i].size);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (size_t i = freedFirst; i < made.size(); ++i) {
          if (!Intact(made[i]) || !allocator.owns(made[i].memory)) bad.fetch_add(1);
          allocator.deallocate(made[i].memory, made[i].size);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(allocator.slotsInUse(), 0u);
  EXPECT_TRUE(BlocksReach(allocator, 0)) << allocator.blockCount();
}

namespace {

void ThrowBadAlloc() {
  throw std::bad_alloc();
}

void ThrowSystemError() {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

}  // namespace

// The allocator's thread may fail to start, with either exception
// std::thread throws: no allocation or free fails for it (a free cannot
// throw), free blocks are kept and their slots taken again, and the next
// block taken once it can start starts it, which gives them back.
TEST(CSBlockAllocatorTest, AThreadThatCannotStartLeavesFreeBlocksKept) {
  struct Case {
    const char* name;
    void (*fault)();
  };
  const Case cases[] = {{"out of memory", ThrowBadAlloc}, {"no more threads", ThrowSystemError}};
  struct Reset {
    ~Reset() { CSBlockAllocator::setThreadStartFaultHook(nullptr); }
  } reset;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    CSBlockAllocator::setThreadStartFaultHook(row.fault);
    CSBlockAllocator allocator(2, std::chrono::milliseconds(0));
    std::vector<void*> taken;
    {
      const CSBlockAllocator::CommandScope command(allocator);
      taken = FillBlocks(allocator, 2 * CSBlockAllocator::kAheadShare);
    }
    EXPECT_EQ(allocator.blocksAhead(), 0u);
    FreeAll(allocator, taken);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(allocator.blockCount(), 2 * CSBlockAllocator::kAheadShare);
    taken = FillBlocks(allocator, 2 * CSBlockAllocator::kAheadShare);
    EXPECT_EQ(allocator.blockCount(), 2 * CSBlockAllocator::kAheadShare);
    FreeAll(allocator, taken);
    CSBlockAllocator::setThreadStartFaultHook(nullptr);
    taken = FillBlocks(allocator, 2 * CSBlockAllocator::kAheadShare + 1);
    FreeAll(allocator, taken);
    EXPECT_TRUE(BlocksReach(allocator, 0)) << allocator.blockCount();
    EXPECT_EQ(allocator.slotsInUse(), 0u);
  }
}
