#include "platform/HeapReuse.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

// Under a sanitizer another allocator stands in for the C library's, and
// the C library's heap says nothing about the blocks handed out.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_REUSE_OTHER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define HEAP_REUSE_OTHER_ALLOCATOR 1
#endif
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

// ---- Slices of the free space -----------------------------------------------

namespace {

// A slice is taken only where the top's room would hold it with this much
// to spare: one from the top then never grows the heap.
constexpr size_t kTopMargin = size_t(64) << 10;

}  // namespace

HeapSlicer::HeapSlicer(const HeapSliceOps& ops, size_t freeBytes, size_t topRoom, size_t pageSize)
    : m_ops(ops),
      m_budget(freeBytes),
      m_topRoom(topRoom),
      m_topStart(ops.heapEnd() - topRoom),
      m_pageSize(pageSize ? pageSize : 4096) {
  // Taken now, so that keeping a slice never asks the heap for more.
  m_slices.reserve(std::min<size_t>(m_budget / kSmallestSlice + 1, size_t(1) << 16));
}

HeapSlicer::~HeapSlicer() {
  releaseSlices();
}

bool HeapSlicer::step() {
  if (m_done) return false;
  while (m_slice > kSmallestSlice && m_slice + kTopMargin > m_topRoom) m_slice /= 2;
  if (m_slice + kTopMargin > m_topRoom || m_taken + m_slice > m_budget || m_slices.size() == m_slices.capacity()) {
    m_done = true;
    return false;
  }
  const uintptr_t end = m_ops.heapEnd();
  void* block = m_ops.take(m_slice);
  if (!block) {
    m_done = true;
    return false;
  }
  if (m_ops.heapEnd() != end) {
    // Something else took the top's room meanwhile, and the heap grew.
    m_ops.release(block);
    m_done = true;
    return false;
  }
  const bool fromTop = reinterpret_cast<uintptr_t>(block) >= m_topStart;
  if (fromTop && !m_slicingTop) {
    // No free chunk within held this size: the slice came from the top.
    m_ops.release(block);
    if (m_slice > kSmallestSlice) {
      m_slice /= 2;
      return true;
    }
    // Nothing is left within: the top's room goes last, from its start up.
    m_slicingTop = true;
    m_slice = kLargestSlice;
    return true;
  }
  m_slices.push_back(block);
  m_taken += m_slice;
  // The top's room now begins past this slice.
  if (fromTop) m_topRoom = std::min(m_topRoom, end - (reinterpret_cast<uintptr_t>(block) + m_slice));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + m_pageSize - 1) / m_pageSize * m_pageSize;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + m_slice) / m_pageSize * m_pageSize;
  if (to > from) {
    m_ops.dropPages(reinterpret_cast<void*>(from), to - from);
    m_dropped += to - from;
  }
  return true;
}

void HeapSlicer::releaseSlices() {
  m_done = true;
  for (void* block : m_slices) m_ops.release(block);
  m_slices.clear();
}

std::unique_ptr<HeapSlicer> MakeCLibraryHeapSlicer() {
#if defined(__GLIBC__) && !defined(HEAP_REUSE_OTHER_ALLOCATOR)
  static const HeapSliceOps ops{
      [](size_t bytes) { return std::malloc(bytes); },
      [](void* block) { std::free(block); },
      // The main heap grows by moving the program break, and its top ends
      // there.
      [] { return reinterpret_cast<uintptr_t>(sbrk(0)); },
      [](void* start, size_t bytes) { (void)madvise(start, bytes, MADV_DONTNEED); },
  };
  if (sbrk(0) == reinterpret_cast<void*>(-1)) return nullptr;
  // One walk of the heaps, for the main heap's top room (the library
  // reports the main heap's) and what is free in all.
  const struct mallinfo2 info = mallinfo2();
  const long page = sysconf(_SC_PAGESIZE);
  return std::make_unique<HeapSlicer>(ops, size_t(info.fordblks), size_t(info.keepcost),
                                      page > 0 ? size_t(page) : 4096);
#else
  return nullptr;
#endif
}

// ---- Giving back -------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// A request this large has the heap merge its quick lists first.
constexpr size_t kMergeRequestBytes = size_t(64) << 10;

// The main thread's time for slices in each turn of its event loop.
constexpr int kSliceTurnMicroseconds = 500;

std::atomic<uint64_t> g_giveBacks{0};
std::atomic<uint64_t> g_trims{0};
std::atomic<bool> g_trimming{false};
std::atomic<void (*)()> g_trimHook{nullptr};
std::atomic<std::unique_ptr<HeapSlicer> (*)()> g_slicerMaker{nullptr};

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
      g_trimming.store(true);
      giveBack();
      g_trimming.store(false);
      g_trims.fetch_add(1);
      lock.lock();
    }
  }

  // The main thread allocates from the main heap, and only it can take
  // slices of that heap's free space: it takes them in turns of its event
  // loop, so that whatever else it has to do waits for one turn (half a
  // millisecond and a slice) at most. The library walks every heap while
  // the slices are kept, the main heap's free space in them: that walk,
  // which holds the main heap's lock, then finds little there (no free
  // chunk of its top's room, none of the large ones within), while the
  // other threads' heaps have the pages of their free chunks dropped. The
  // main thread frees the slices afterwards, in one more turn.
  void giveBack() {
    QCoreApplication* application = m_loopless.load() ? nullptr : QCoreApplication::instance();
    std::unique_ptr<HeapSlicer> (*maker)() = g_slicerMaker.load();
    std::shared_ptr<HeapSlicer> slicer = !application ? nullptr : maker ? maker() : MakeCLibraryHeapSlicer();
    // Without the event loop's turns (the application gone meanwhile), the
    // slices go with the slicer, and nothing else is done.
    if (slicer && !inTurns(application, [slicer] {
          // Small slices go several to a turn.
          const Clock::time_point until = Clock::now() + std::chrono::microseconds(kSliceTurnMicroseconds);
          bool more = slicer->step();
          while (more && Clock::now() < until) more = slicer->step();
          return more;
        }))
      return;
    if (void (*hook)() = g_trimHook.load()) hook();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    if (slicer)
      inTurns(application, [slicer] {
        slicer->releaseSlices();
        return false;
      });
  }

  // Runs `turn` on the main thread, once per turn of its event loop until
  // it returns false, and waits until it has; false where the application
  // went with a turn still posted (whatever the turn holds then goes with
  // the last of its copies).
  bool inTurns(QCoreApplication* application, std::function<bool()> turn) {
    {
      const std::lock_guard<std::mutex> guard(m_mutex);
      m_inTurns = true;
    }
    postTurn(application, std::make_shared<Turns>(this, std::move(turn)));
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_inTurns; });
    return m_turnsFinished;
  }

  // What the turn posted next holds: the trimmer is told when the last
  // turn is done, or when the application goes with a turn still posted.
  struct Turns {
    Turns(Trimmer* trimmer, std::function<bool()> turn) : trimmer(trimmer), turn(std::move(turn)) {}
    ~Turns() {
      turn = nullptr;
      {
        const std::lock_guard<std::mutex> guard(trimmer->m_mutex);
        trimmer->m_inTurns = false;
        trimmer->m_turnsFinished = finished;
      }
      trimmer->m_wake.notify_all();
    }
    Trimmer* trimmer;
    std::function<bool()> turn;
    bool finished = false;
  };

  static void postTurn(QCoreApplication* application, std::shared_ptr<Turns> turns) {
    QMetaObject::invokeMethod(
        application,
        [application, turns] {
          if (turns->turn())
            postTurn(application, turns);
          else
            turns->finished = true;
        },
        Qt::QueuedConnection);
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_inTurns = false;
  bool m_turnsFinished = false;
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
#if defined(__GLIBC__) && !defined(HEAP_REUSE_OTHER_ALLOCATOR)
  // The small blocks freed lately (a closed drawing's: hundreds of
  // thousands) wait in the main heap's quick lists until its next request
  // of a kilobyte or more merges them all at once, some milliseconds under
  // the heap's lock. Made here, while the main thread is at work on the
  // step that freed them, rather than by the first paint after it or by the
  // give-back once the program is idle.
  if (QCoreApplication* application = QCoreApplication::instance();
      application && QThread::currentThread() == application->thread()) {
    void* volatile block = std::malloc(kMergeRequestBytes);
    std::free(block);
  }
#endif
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

void SetHeapSlicerMaker(std::unique_ptr<HeapSlicer> (*maker)()) {
  g_slicerMaker.store(maker);
}
