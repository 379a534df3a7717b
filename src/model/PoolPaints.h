#pragma once
// Paints run on the threads of Qt's global pool, each handed over and back
// with whatever it reads, writes or throws.

#include <functional>
#include <memory>
#include <vector>

// Paints handed to the global pool's threads at once, each on a thread of
// its own, while the caller goes on. When some find no free thread, helpers
// are queued on the pool, and wait() takes part too: each of them runs the
// paints nobody began yet, so a thread that frees late still takes its
// share. A caller that is a pool thread already runs them all. wait() then
// waits for the paints others run; the destructor waits when nobody did.
// Whatever a paint reads or writes is handed over and back with it, and so
// is what it throws: wait() throws the first again once every paint is
// done (the destructor lets it go).
class PoolPaints {
 public:
  explicit PoolPaints(std::vector<std::function<void()>> paints);
  ~PoolPaints();
  PoolPaints(const PoolPaints&) = delete;
  PoolPaints& operator=(const PoolPaints&) = delete;
  void wait();

 private:
  // Runs or waits for every paint, keeping the first exception.
  void finish() noexcept;
  struct State;
  std::unique_ptr<State> m_state;
};

// Runs the paint on a thread of the global pool and waits for it; on the
// calling thread when that is a pool thread already or no thread is free
// (unless one frees before the caller begins it).
// Whatever the paint reads or writes is handed over and back with it, so
// the caller's thread may share anything with it that it leaves alone
// while it waits.
void RunOnPoolThread(const std::function<void()>& paint);
// Runs the paints at once, each on a thread of the global pool, and waits
// for all of them (PoolPaints).
void RunOnPoolThreads(const std::vector<std::function<void()>>& paints);
// Queues the work on the global pool, to run once a thread is free, and
// goes on; runs it at once where there is no pool. Nobody waits for it:
// whatever it shares, it holds a share of, and it tells its end itself.
// What it throws ends it and no more. Among the work waiting for a thread,
// that of a higher priority goes first (paints waited for are helped at 1).
void StartOnPool(std::function<void()> work, int priority = 0);
