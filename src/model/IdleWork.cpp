#include "model/IdleWork.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "model/PoolPaints.h"
#include "support/ThreadStorage.h"

namespace {

struct WaitingStep {
  std::function<void()> step;
  int priority = 0;
};

// The window's thread handles an event from the moment an event reaches the
// application's filter until its event loop is about to wait again. (The
// dispatcher's "awake" comes only after it has dispatched what woke it.)
std::atomic<bool> g_windowBusy{false};
std::atomic<bool> g_watching{false};
std::atomic<int> g_hurries{0};
std::atomic<pid_t> g_windowThread{0};
std::mutex g_mutex;
std::condition_variable g_mayRun;
std::vector<WaitingStep> g_waiting;

// Whether the window's thread is running now (or ready to), rather than
// waiting for something: its state in the kernel's list of this process's
// threads. Where it cannot be read, it counts as running.
bool WindowThreadRuns() {
  const pid_t thread = g_windowThread.load(std::memory_order_relaxed);
  if (thread <= 0) return true;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(thread));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char text[512];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return true;
  text[got] = 0;
  // "pid (name) S ...": the name may hold anything but ends at the last ')'.
  const char* close = std::strrchr(text, ')');
  if (!close || close[1] != ' ') return true;
  return close[2] == 'R';
}

void StartWaiting(std::vector<WaitingStep> steps) {
  for (WaitingStep& waiting : steps) StartOnPool(std::move(waiting.step), waiting.priority);
}

// Marks the window's thread busy on each event it handles.
class EventWatch final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    (void)watched;
    (void)event;
    g_windowBusy.store(true, std::memory_order_relaxed);
    return false;
  }
};

void WindowWaits() {
  std::vector<WaitingStep> steps;
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_windowBusy.store(false, std::memory_order_relaxed);
    steps.swap(g_waiting);
  }
  g_mayRun.notify_all();
  StartWaiting(std::move(steps));
}

// Starts the watch on the window's thread, once; false where there is none
// to watch (no application, or another thread asks first).
bool Watch() {
  if (g_watching.load(std::memory_order_acquire)) return true;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !IsMainThread() || app->thread() != QThread::currentThread()) return false;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return false;
  // Both live as long as the application does.
  auto* watch = new EventWatch;
  watch->setParent(app);
  app->installEventFilter(watch);
  QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, watch, &WindowWaits, Qt::DirectConnection);
  // The thread queuing the first step is handling an event.
  g_windowThread.store(pid_t(::syscall(SYS_gettid)), std::memory_order_relaxed);
  g_windowBusy.store(true, std::memory_order_relaxed);
  g_watching.store(true, std::memory_order_release);
  return true;
}

// Whether the window's thread handles an event, nobody hurrying: steps
// queued now wait for it.
bool Yields() {
  return g_watching.load(std::memory_order_acquire) && g_windowBusy.load(std::memory_order_relaxed) &&
         g_hurries.load(std::memory_order_relaxed) == 0;
}

}  // namespace

bool IdleWorkShouldYield() {
  return Yields() && !IsMainThread() && WindowThreadRuns();
}

void WaitUntilIdleWorkMayRun(int mostMilliseconds) {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_mayRun.wait_for(lock, std::chrono::milliseconds(mostMilliseconds), [] { return !Yields(); });
}

void StartIdleWork(std::function<void()> step, int priority) {
  Watch();
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (Yields()) {
      g_waiting.push_back(WaitingStep{std::move(step), priority});
      return;
    }
  }
  StartOnPool(std::move(step), priority);
}

IdleWorkHurry::IdleWorkHurry() {
  std::vector<WaitingStep> steps;
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_hurries.fetch_add(1, std::memory_order_relaxed);
    steps.swap(g_waiting);
  }
  g_mayRun.notify_all();
  StartWaiting(std::move(steps));
}

IdleWorkHurry::~IdleWorkHurry() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  g_hurries.fetch_sub(1, std::memory_order_relaxed);
}
