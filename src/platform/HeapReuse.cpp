#include "platform/HeapReuse.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepLargeFreedBlocks() {
  static std::once_flag once;
  std::call_once(once, [] {
#if defined(__GLIBC__)
    // Setting either also stops the library from raising the mapping
    // threshold by itself as mapped blocks are freed. Larger blocks (the
    // areas of a million elements) are still mapped, and handed back when
    // freed.
    constexpr int kMappedBlockThreshold = 32 * 1024 * 1024;
    constexpr int kTrimThreshold = 256 * 1024 * 1024;
    // The heap grows by this much more than asked each time. Each growth
    // waits until no other thread is taking a page fault or mapping memory
    // (the block allocator backs its blocks ahead meanwhile); copies of a
    // million elements growing it by the default 128 KB at a time waited
    // hundreds of times. Room not yet written costs no memory.
    constexpr int kTopPad = 32 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMappedBlockThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_TOP_PAD, kTopPad);
#endif
  });
}

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<uint64_t> g_giveBacks{0};
std::atomic<uint64_t> g_trims{0};
std::atomic<bool> g_trimming{false};
std::atomic<void (*)()> g_trimHook{nullptr};

// The thread that gives freed memory back, and what it waits for: a
// request, then the main thread idle for long enough.
class Trimmer {
 public:
  void request() {
    watchMainThread();
    {
      const std::lock_guard<std::mutex> guard(m_mutex);
      m_requested = true;
      if (!m_started) {
        try {
          std::thread([this] { run(); }).detach();
          m_started = true;
        } catch (...) {
          // Without the thread the heap keeps what it holds; the next
          // request tries again.
          m_requested = false;
          return;
        }
      }
    }
    m_wake.notify_one();
  }

 private:
  // Notes when the main thread's event loop starts and stops waiting for
  // events (its dispatcher tells on the main thread itself).
  void watchMainThread() {
    if (m_watching.exchange(true)) return;
    QCoreApplication* application = QCoreApplication::instance();
    QAbstractEventDispatcher* dispatcher =
        application ? QAbstractEventDispatcher::instance(application->thread()) : nullptr;
    if (!dispatcher) {
      m_loopless.store(true);
      return;
    }
    QObject::connect(
        dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
        [this] { m_idleSince.store(Clock::now().time_since_epoch().count() | 1, std::memory_order_relaxed); },
        Qt::DirectConnection);
    QObject::connect(
        dispatcher, &QAbstractEventDispatcher::awake, dispatcher,
        [this] { m_idleSince.store(0, std::memory_order_relaxed); }, Qt::DirectConnection);
  }

  // How long the main thread has waited for events without a break; zero
  // while it is at work.
  Clock::duration mainIdleFor() const {
    if (m_loopless.load()) return Clock::duration::max();
    const Clock::rep since = m_idleSince.load(std::memory_order_relaxed);
    if (since == 0) return Clock::duration::zero();
    return Clock::now().time_since_epoch() - Clock::duration(since);
  }

  void run() {
    constexpr Clock::duration idleEnough = std::chrono::milliseconds(kIdleBeforeGiveBackMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_requested; });
      lock.unlock();
      // Looks again at short intervals while the main thread is at work,
      // and waits out what remains of its idle time otherwise.
      for (Clock::duration idle = mainIdleFor(); idle < idleEnough; idle = mainIdleFor())
        std::this_thread::sleep_for(idle == Clock::duration::zero() ? Clock::duration(std::chrono::milliseconds(20))
                                                                    : idleEnough - idle);
      lock.lock();
      m_requested = false;
      lock.unlock();
      if (void (*hook)() = g_trimHook.load()) hook();
      g_trimming.store(true);
#if defined(__GLIBC__)
      malloc_trim(0);
#endif
      g_trimming.store(false);
      g_trims.fetch_add(1);
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_requested = false;
  bool m_started = false;
  std::atomic<bool> m_watching{false};
  std::atomic<bool> m_loopless{false};
  // The steady clock's count (made odd, so never zero) when the main
  // thread began to wait for events; zero while it is at work.
  std::atomic<Clock::rep> m_idleSince{0};
};

Trimmer& SharedTrimmer() {
  // Never destroyed: its thread outlives every static.
  static auto* trimmer = new Trimmer;
  return *trimmer;
}

}  // namespace

void GiveBackFreedMemory() {
  g_giveBacks.fetch_add(1, std::memory_order_relaxed);
  SharedTrimmer().request();
}

uint64_t FreedMemoryGiveBacks() {
  return g_giveBacks.load(std::memory_order_relaxed);
}

uint64_t FreedMemoryTrims() {
  return g_trims.load();
}

bool FreedMemoryTrimming() {
  return g_trimming.load();
}

void SetFreedMemoryTrimHook(void (*hook)()) {
  g_trimHook.store(hook);
}
