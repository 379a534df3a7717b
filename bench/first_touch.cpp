// What fresh memory costs on this machine: the first write to each page of
// 512 MB just mapped, with the kernel asked for huge pages (MADV_HUGEPAGE)
// and without (4 KB pages), each round on a mapping of its own; and the
// block allocator filled with 512 MB of small slots, each written once, as
// the copies of a million elements are (a fresh allocator every round, so
// that every slot lands on a page no one touched before). The rate is the
// bytes per second counter.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "support/CSBlockAllocator.h"

namespace {

constexpr size_t kBytes = size_t(512) << 20;
constexpr size_t kPage = 4096;

// Five rounds of one iteration each, reported as their median, least and
// greatest.
void FiveRounds(benchmark::internal::Benchmark* bench) {
  bench->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
  bench->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
  bench->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

void BM_FirstTouch(benchmark::State& state) {
  const bool huge = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    void* mapped = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
      state.SkipWithError("mmap failed");
      return;
    }
    madvise(mapped, kBytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    state.ResumeTiming();
    auto* bytes = static_cast<volatile char*>(mapped);
    for (size_t at = 0; at < kBytes; at += kPage) bytes[at] = 1;
    state.PauseTiming();
    munmap(mapped, kBytes);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_FirstTouch)->ArgName("huge")->Arg(0)->Arg(1)->Apply(FiveRounds);

// Slots of the size of a small element, each written in full.
void BM_AllocatorFill(benchmark::State& state) {
  constexpr size_t kSlot = 96;
  constexpr size_t kCount = kBytes / kSlot;
  for (auto _ : state) {
    state.PauseTiming();
    auto allocator = std::make_unique<CSBlockAllocator>();
    std::vector<void*> taken;
    taken.reserve(kCount);
    state.ResumeTiming();
    for (size_t i = 0; i < kCount; ++i) {
      void* slot = allocator->allocate(kSlot);
      std::memset(slot, int(i), kSlot);
      taken.push_back(slot);
    }
    state.PauseTiming();
    for (void* slot : taken) allocator->deallocate(slot, kSlot);
    allocator.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_AllocatorFill)->Apply(FiveRounds);

}  // namespace
