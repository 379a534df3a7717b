// The element allocator giving memory back while the program goes on: a
// drawing's worth of slots (sizes of 48 to 160 bytes, as an element's parts
// take) is made and freed in a shuffled order, as an edited drawing's are,
// then a thread that stands for the window takes a slot every 200 us for
// 5 s while the allocator's thread gives the free blocks back once its idle
// grace has passed. Counters: the longest a single allocation waited
// (longest_wait_ms), the share of the blocks left wholly free that were given
// back within the 5 s (given_back_pct), how long after the last free that
// share reached 80 % (given_back_80_ms, -1 when it never did), and the
// blocks wholly free (free_blocks). Also the fill and the shuffled free
// themselves (fill_ms, free_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "support/CSBlockAllocator.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void BM_GiveBackWhileAllocating(benchmark::State& state) {
  const size_t count = size_t(state.range(0));
  const size_t sizes[] = {48, 96, 112, 160};
  constexpr auto kStep = std::chrono::microseconds(200);
  constexpr auto kWindow = std::chrono::seconds(5);
  for (auto _ : state) {
    auto allocator = std::make_unique<CSBlockAllocator>();
    struct Taken {
      void* slot;
      size_t size;
    };
    std::vector<Taken> taken;
    taken.reserve(count);
    const auto fillStart = Clock::now();
    for (size_t i = 0; i < count; ++i) {
      const size_t size = sizes[i % 4];
      void* slot = allocator->allocate(size);
      std::memset(slot, int(i), 16);
      taken.push_back({slot, size});
    }
    const auto filled = Clock::now();
    std::mt19937_64 random(157);
    std::shuffle(taken.begin(), taken.end(), random);
    const size_t givenBefore = allocator->blocksGivenBack();
    const auto freeStart = Clock::now();
    for (const Taken& slot : taken) allocator->deallocate(slot.slot, slot.size);
    const auto freed = Clock::now();
    // Every block holds no slot in use now.
    const size_t freeBlocks = allocator->blockCount();
    taken.clear();
    // The window's thread: a slot every 200 us, each allocation timed.
    std::vector<Taken> made;
    made.reserve(size_t(kWindow / kStep) + 1);
    double longest = 0;
    double reached = -1;
    auto next = freed;
    while (next < freed + kWindow) {
      std::this_thread::sleep_until(next);
      const size_t size = sizes[made.size() % 4];
      const auto before = Clock::now();
      void* slot = allocator->allocate(size);
      const auto after = Clock::now();
      std::memset(slot, 1, 16);
      made.push_back({slot, size});
      longest = std::max(longest, MillisecondsBetween(before, after));
      if (reached < 0 && (allocator->blocksGivenBack() - givenBefore) * 5 >= freeBlocks * 4)
        reached = MillisecondsBetween(freed, after);
      next += kStep;
    }
    const size_t given = allocator->blocksGivenBack() - givenBefore;
    state.counters["fill_ms"] = MillisecondsBetween(fillStart, filled);
    state.counters["free_ms"] = MillisecondsBetween(freeStart, freed);
    state.counters["longest_wait_ms"] = longest;
    state.counters["free_blocks"] = double(freeBlocks);
    state.counters["given_back_pct"] = freeBlocks ? 100.0 * double(given) / double(freeBlocks) : 0;
    state.counters["given_back_80_ms"] = reached;
    state.counters["allocations"] = double(made.size());
    for (const Taken& slot : made) allocator->deallocate(slot.slot, slot.size);
  }
}
BENCHMARK(BM_GiveBackWhileAllocating)
    ->ArgName("slots")
    ->Arg(1000000)
    ->Arg(4000000)
    ->Arg(10000000)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
