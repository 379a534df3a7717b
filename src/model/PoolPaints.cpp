#include "model/PoolPaints.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <semaphore>
#include <utility>

namespace {

// A paint handed to a pooled thread and back, with what it threw.
struct PoolPaintHandOver {
  // What the paint threw, handed back with `done`.
  std::exception_ptr error;
  std::binary_semaphore done{0};
};

// Runs the paint, keeping what it throws: an exception must not end a pool
// thread (that ends the program) nor leave its caller waiting.
void RunKeepingError(const std::function<void()>& paint, std::exception_ptr& error) noexcept {
  try {
    paint();
  } catch (...) {
    error = std::current_exception();
  }
}

// The paints of one PoolPaints, shared by the caller and the pool's threads
// that take part: each claims the next paint not yet claimed, so a thread
// that becomes free late still takes what is left. A thread that finds
// nothing left touches no paint; the caller may have returned by then, and
// the share it holds keeps only this alive.
struct PoolPaintsShared {
  std::vector<std::function<void()>> paints;
  std::unique_ptr<PoolPaintHandOver[]> handOvers;
  std::atomic<size_t> next{0};

  // The next paint nobody claimed, or none.
  std::optional<size_t> claim() {
    const size_t index = next.fetch_add(1, std::memory_order_relaxed);
    if (index >= paints.size()) return std::nullopt;
    return index;
  }
  // Runs paints until none is left, each handed back through its semaphore.
  void runClaimed() {
    while (const std::optional<size_t> index = claim()) {
      PoolPaintHandOver& handOver = handOvers[*index];
      RunKeepingError(paints[*index], handOver.error);
      handOver.done.release();
    }
  }
};

// Qt's pool wakes a thread it already has through its own locks, which the
// thread sanitizer cannot see, and whatever the caller writes into the
// runnable would look unguarded to it: the runnable carries only an atomic
// pointer to its share, published with release and read with acquire, and
// each paint comes back through a semaphore.
class PoolPaintRunnable final : public QRunnable {
 public:
  explicit PoolPaintRunnable(std::shared_ptr<PoolPaintsShared> shared) {
    m_shared.store(new std::shared_ptr<PoolPaintsShared>(std::move(shared)), std::memory_order_release);
  }
  ~PoolPaintRunnable() override { delete m_shared.load(std::memory_order_acquire); }
  void run() override { (*m_shared.load(std::memory_order_acquire))->runClaimed(); }

 private:
  std::atomic<std::shared_ptr<PoolPaintsShared>*> m_shared{nullptr};
};

// The pool's priority for helpers queued behind busy threads: above work
// queued in the background, so that a paint someone waits for is helped
// first.
constexpr int kHelperPriority = 1;

// Work queued on the pool that nobody waits for, carried as PoolPaintRunnable
// carries a paint: published through an atomic pointer, taken once by an
// acquiring load.
class QueuedWorkRunnable final : public QRunnable {
 public:
  explicit QueuedWorkRunnable(std::function<void()> work) {
    m_work.store(new std::function<void()>(std::move(work)), std::memory_order_release);
  }
  ~QueuedWorkRunnable() override { delete m_work.load(std::memory_order_acquire); }
  void run() override {
    std::unique_ptr<std::function<void()>> work(m_work.load(std::memory_order_acquire));
    m_work.store(nullptr, std::memory_order_relaxed);
    std::exception_ptr error;
    if (work && *work) RunKeepingError(*work, error);
  }

 private:
  std::atomic<std::function<void()>*> m_work{nullptr};
};

}  // namespace

void StartOnPool(std::function<void()> work, int priority) {
  if (QThreadPool* pool = QThreadPool::globalInstance()) {
    pool->start(new QueuedWorkRunnable(std::move(work)), priority);
    return;
  }
  std::exception_ptr error;
  RunKeepingError(work, error);
}

void RunOnPoolThread(const std::function<void()>& paint) {
  RunOnPoolThreads({paint});
}

struct PoolPaints::State {
  std::shared_ptr<PoolPaintsShared> shared;
  // Whether the caller claims paints too: some found no free thread, or
  // the caller is a pool thread itself.
  bool callerClaims = false;
  bool waited = false;
  // The first that a paint threw, until wait() throws it again.
  std::exception_ptr error;
};

PoolPaints::PoolPaints(std::vector<std::function<void()>> paints) : m_state(std::make_unique<State>()) {
  State& state = *m_state;
  state.shared = std::make_shared<PoolPaintsShared>();
  PoolPaintsShared& shared = *state.shared;
  shared.paints = std::move(paints);
  const size_t count = shared.paints.size();
  shared.handOvers = std::make_unique<PoolPaintHandOver[]>(count);
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!pool || pool->contains(QThread::currentThread())) {
    state.callerClaims = true;
    return;
  }
  // A thread a paint while threads are free; for what finds none, helpers
  // queued to take part once a thread frees, while the caller paints too.
  size_t refused = 0;
  for (size_t i = 0; i < count; ++i) {
    // The pool deletes the runnable once it has run; one it refuses is ours.
    auto* runnable = new PoolPaintRunnable(state.shared);
    if (!pool->tryStart(runnable)) {
      delete runnable;
      refused = count - i;
      break;
    }
  }
  if (refused == 0) return;
  state.callerClaims = true;
  const size_t helpers = std::min(refused, size_t(std::max(pool->maxThreadCount(), 1)));
  for (size_t i = 0; i < helpers; ++i) pool->start(new PoolPaintRunnable(state.shared), kHelperPriority);
}

PoolPaints::~PoolPaints() {
  finish();
}

void PoolPaints::finish() noexcept {
  State& state = *m_state;
  if (state.waited) return;
  state.waited = true;
  PoolPaintsShared& shared = *state.shared;
  // The caller takes part as the pool's threads do: every paint, whoever
  // ran it, comes back through its semaphore.
  if (state.callerClaims) shared.runClaimed();
  for (size_t i = 0; i < shared.paints.size(); ++i) {
    shared.handOvers[i].done.acquire();
    if (shared.handOvers[i].error && !state.error) state.error = shared.handOvers[i].error;
  }
}

void PoolPaints::wait() {
  finish();
  if (std::exception_ptr error = std::exchange(m_state->error, nullptr)) std::rethrow_exception(error);
}

void RunOnPoolThreads(const std::vector<std::function<void()>>& paints) {
  PoolPaints(paints).wait();
}
