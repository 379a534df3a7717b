#include "model/PoolPaints.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <exception>
#include <memory>
#include <semaphore>
#include <utility>

namespace {

// A paint handed to a pooled thread and back. Qt's pool wakes a thread it
// already has through its own locks, which the thread sanitizer cannot see,
// and whatever the caller writes into the runnable would look unguarded to
// it: the runnable carries only an atomic pointer, published with release
// and read with acquire, and the paint comes back through a semaphore.
struct PoolPaintHandOver {
  const std::function<void()>* paint = nullptr;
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

class PoolPaintRunnable final : public QRunnable {
 public:
  explicit PoolPaintRunnable(PoolPaintHandOver* handOver) { m_handOver.store(handOver, std::memory_order_release); }
  void run() override {
    PoolPaintHandOver* handOver = m_handOver.load(std::memory_order_acquire);
    RunKeepingError(*handOver->paint, handOver->error);
    // The caller may end the hand-over as soon as this returns.
    handOver->done.release();
  }

 private:
  std::atomic<PoolPaintHandOver*> m_handOver{nullptr};
};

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

void StartOnPool(std::function<void()> work) {
  if (QThreadPool* pool = QThreadPool::globalInstance()) {
    pool->start(new QueuedWorkRunnable(std::move(work)));
    return;
  }
  std::exception_ptr error;
  RunKeepingError(work, error);
}

void RunOnPoolThread(const std::function<void()>& paint) {
  RunOnPoolThreads({paint});
}

struct PoolPaints::State {
  std::vector<std::function<void()>> paints;
  std::unique_ptr<PoolPaintHandOver[]> handOvers;
  std::vector<bool> started;
  bool waited = false;
  // The first that a paint threw, until wait() throws it again.
  std::exception_ptr error;
};

PoolPaints::PoolPaints(std::vector<std::function<void()>> paints) : m_state(std::make_unique<State>()) {
  State& state = *m_state;
  state.paints = std::move(paints);
  const size_t count = state.paints.size();
  state.started.assign(count, false);
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!pool || pool->contains(QThread::currentThread())) return;
  state.handOvers = std::make_unique<PoolPaintHandOver[]>(count);
  for (size_t i = 0; i < count; ++i) {
    state.handOvers[i].paint = &state.paints[i];
    // The pool deletes the runnable once it has run; one it refuses is ours.
    auto* runnable = new PoolPaintRunnable(&state.handOvers[i]);
    if (pool->tryStart(runnable)) {
      state.started[i] = true;
    } else {
      delete runnable;
    }
  }
}

PoolPaints::~PoolPaints() {
  finish();
}

void PoolPaints::finish() noexcept {
  State& state = *m_state;
  if (state.waited) return;
  state.waited = true;
  for (size_t i = 0; i < state.paints.size(); ++i) {
    if (state.started[i]) continue;
    std::exception_ptr error;
    RunKeepingError(state.paints[i], error);
    if (error && !state.error) state.error = error;
  }
  for (size_t i = 0; i < state.paints.size(); ++i) {
    if (!state.started[i]) continue;
    state.handOvers[i].done.acquire();
    if (state.handOvers[i].error && !state.error) state.error = state.handOvers[i].error;
  }
}

void PoolPaints::wait() {
  finish();
  if (std::exception_ptr error = std::exchange(m_state->error, nullptr)) std::rethrow_exception(error);
}

void RunOnPoolThreads(const std::vector<std::function<void()>>& paints) {
  PoolPaints(paints).wait();
}
