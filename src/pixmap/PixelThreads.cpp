#include "pixmap/PixelThreads.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Pixel loops come in bursts (a stroke's dabs, a mask redrawn as the
// selection grows): waking a sleeping thread costs tens of microseconds,
// as much as a small loop's part. So the caller watches its helpers for a
// moment before it sleeps, and one pool thread watches for the next loop
// for a moment before it goes back to the pool.
constexpr std::chrono::microseconds kCallerWatch{100};
constexpr std::chrono::microseconds kHelperWatch{200};

inline void PauseWhileWatching() {
#if defined(__SSE2__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// What the caller and the pool threads share. A pool thread may start after
// the caller has returned; it then finds no part left and touches only this
// record, which it keeps alive.
struct SharedRows {
  std::function<void(int64_t, int64_t)> work;
  int64_t rows = 0;
  int64_t parts = 0;
  std::atomic<int64_t> next{0};
  std::mutex mutex;
  std::condition_variable allDone;
  int64_t done = 0;                   // guarded by mutex
  std::atomic<int64_t> partsDone{0};  // the same count, for watching without the lock

  int64_t boundary(int64_t part) const { return RowRangeStart(rows, parts, part); }

  bool finished() const { return next.load(std::memory_order_relaxed) >= parts; }

  // Takes parts until none is left. The last part done wakes the caller.
  void run() {
    for (;;) {
      const int64_t part = next.fetch_add(1, std::memory_order_relaxed);
      if (part >= parts) return;
      work(boundary(part), boundary(part + 1));
      std::lock_guard<std::mutex> lock(mutex);
      partsDone.fetch_add(1, std::memory_order_release);
      if (++done == parts) allDone.notify_all();
    }
  }
};

// Loops waiting for pool threads. A pool task carries nothing itself and
// takes its loop from here under a standard lock: what Qt hands to its
// threads passes through locks the thread sanitizer cannot see, these it
// can. Loops whose parts are all taken are passed over and dropped.
struct PostedLoops {
  std::mutex mutex;
  std::deque<std::shared_ptr<SharedRows>> loops;
};

// Never destroyed: a pool thread still watching when the program ends may
// look at it after static destruction has begun.
PostedLoops& Posted() {
  static PostedLoops* posted = new PostedLoops;
  return *posted;
}

// Bumped whenever a loop is posted.
std::atomic<uint64_t> g_postings{0};
// Whether a pool thread is watching for the next loop, and whether it is
// idle (a poster may then leave a part to it instead of starting a task).
std::atomic<bool> g_watching{false};
std::atomic<bool> g_watcherIdle{false};

// Runs the parts of the first posted loop that has parts left; false when
// there was none.
bool RunFirstPostedRows() {
  std::shared_ptr<SharedRows> rows;
  {
    PostedLoops& posted = Posted();
    std::lock_guard<std::mutex> lock(posted.mutex);
    while (!posted.loops.empty() && !rows) {
      if (!posted.loops.front()->finished()) rows = posted.loops.front();
      posted.loops.pop_front();
    }
  }
  if (rows) rows->run();
  return bool(rows);
}

void RunPostedRows() {
  RunFirstPostedRows();
  bool watching = false;
  if (!g_watching.compare_exchange_strong(watching, true)) return;
  auto until = std::chrono::steady_clock::now() + kHelperWatch;
  uint64_t seen = g_postings.load();
  g_watcherIdle.store(true);
  while (std::chrono::steady_clock::now() < until) {
    if (g_postings.load() == seen) {
      PauseWhileWatching();
      continue;
    }
    g_watcherIdle.store(false);
    seen = g_postings.load();
    if (RunFirstPostedRows()) until = std::chrono::steady_clock::now() + kHelperWatch;
    g_watcherIdle.store(true);
  }
  g_watcherIdle.store(false);
  g_watching.store(false);
  // A loop posted just as the watch ended may have been left to it.
  RunFirstPostedRows();
}

}  // namespace

int64_t PixelLoopParts(int64_t rows, int64_t rowsPerPart, int64_t partsPerThread) {
  if (rows <= 0) return 1;
  const QThreadPool* pool = QThreadPool::globalInstance();
  const int64_t threads = pool ? std::max(1, pool->maxThreadCount()) : 1;
  const int64_t byRows = rows / std::max<int64_t>(rowsPerPart, 1);
  return std::clamp<int64_t>(byRows, 1, threads * std::max<int64_t>(partsPerThread, 1));
}

void ForEachRowRange(int64_t rows, int64_t parts, const std::function<void(int64_t, int64_t)>& work) {
  if (rows <= 0) return;
  parts = std::clamp<int64_t>(parts, 1, rows);
  QThreadPool* pool = parts > 1 ? QThreadPool::globalInstance() : nullptr;
  if (!pool) {
    work(0, rows);
    return;
  }
  auto shared = std::make_shared<SharedRows>();
  shared->work = work;
  shared->rows = rows;
  shared->parts = parts;
  for (int64_t helper = 1; helper < parts; ++helper) {
    {
      PostedLoops& posted = Posted();
      std::lock_guard<std::mutex> lock(posted.mutex);
      posted.loops.push_back(shared);
    }
    g_postings.fetch_add(1);
    // The watching thread takes the first helper's part; should it stop
    // watching first, the caller takes the part itself.
    if (helper == 1 && g_watcherIdle.load()) continue;
    // A task that does not start leaves its entry behind, for a later task
    // to drop.
    if (!pool->tryStart(RunPostedRows)) break;
  }
  shared->run();
  const auto until = std::chrono::steady_clock::now() + kCallerWatch;
  while (shared->partsDone.load(std::memory_order_acquire) < parts && std::chrono::steady_clock::now() < until)
    PauseWhileWatching();
  std::unique_lock<std::mutex> lock(shared->mutex);
  shared->allDone.wait(lock, [&] { return shared->done == shared->parts; });
}
