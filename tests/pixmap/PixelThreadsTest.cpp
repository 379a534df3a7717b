#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "pixmap/PixelThreads.h"

namespace {

// Runs a loop over `rows` rows in `parts` parts and answers how often each
// row was handed out.
std::vector<int> Coverage(int64_t rows, int64_t parts) {
  std::vector<std::atomic<int>> seen(static_cast<size_t>(rows));
  ForEachRowRange(rows, parts, [&](int64_t first, int64_t end) {
    for (int64_t row = first; row < end; ++row) seen[size_t(row)].fetch_add(1);
  });
  std::vector<int> counts;
  for (const auto& count : seen) counts.push_back(count.load());
  return counts;
}

// Loops one right after another are taken in part by a pool thread still
// watching from the loop before; every row is still handed out once.
TEST(PixelThreadsTest, LoopsOneAfterAnotherHandEachRowOutOnce) {
  for (int round = 0; round < 500; ++round) {
    const int64_t rows = 1 + round % 37, parts = 1 + round % 5;
    ASSERT_EQ(Coverage(rows, parts), std::vector<int>(size_t(rows), 1)) << rows << " rows in " << parts << " parts";
  }
}

// Loops started inside a part, and loops started from several threads at
// once, all finish with every row handed out once.
TEST(PixelThreadsTest, NestedAndConcurrentLoopsFinish) {
  std::atomic<int> wrong{0};
  ForEachRowRange(8, 4, [&](int64_t first, int64_t end) {
    for (int64_t row = first; row < end; ++row)
      if (Coverage(23, 3) != std::vector<int>(23, 1)) wrong.fetch_add(1);
  });
  std::vector<std::thread> callers;
  for (int caller = 0; caller < 4; ++caller) {
    callers.emplace_back([&, caller] {
      for (int round = 0; round < 100; ++round)
        if (Coverage(50 + caller, 2 + round % 3) != std::vector<int>(size_t(50 + caller), 1)) wrong.fetch_add(1);
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
