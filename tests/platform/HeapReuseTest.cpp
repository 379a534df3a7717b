#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/HeapReuse.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_hookRan{false};
std::thread::id g_hookThread;
Clock::time_point g_hookTime;
QEventLoop* g_loop = nullptr;

void NoteTrim() {
  g_hookThread = std::this_thread::get_id();
  g_hookTime = Clock::now();
  g_hookRan.store(true);
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
    if (g_loop) g_loop->quit();
  });
}

}  // namespace

// The heap is walked on a thread of its own, never while the main thread is
// at work: only once its event loop has waited for events without a break
// for the idle time.
TEST(HeapReuseTest, FreedMemoryIsGivenBackOffTheMainThreadOnceItIsIdle) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  // Whatever an earlier test asked for is done first.
  {
    QEventLoop settle;
    QTimer::singleShot(2 * kIdleBeforeGiveBackMs, &settle, &QEventLoop::quit);
    settle.exec();
  }
  while (FreedMemoryTrimming()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  SetFreedMemoryTrimHook(NoteTrim);
  struct Reset {
    ~Reset() { SetFreedMemoryTrimHook(nullptr); }
  } reset;
  const uint64_t trims = FreedMemoryTrims();
  const uint64_t asked = FreedMemoryGiveBacks();
  GiveBackFreedMemory();
  GiveBackFreedMemory();
  EXPECT_EQ(FreedMemoryGiveBacks(), asked + 2);
  // At work (outside the event loop) for longer than the idle time.
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * kIdleBeforeGiveBackMs));
  EXPECT_FALSE(g_hookRan.load());
  EXPECT_EQ(FreedMemoryTrims(), trims);
  // Idle: the event loop waits for events.
  QEventLoop loop;
  g_loop = &loop;
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  const auto idleFrom = Clock::now();
  loop.exec();
  g_loop = nullptr;
  ASSERT_TRUE(g_hookRan.load());
  EXPECT_NE(g_hookThread, std::this_thread::get_id());
  EXPECT_GE(g_hookTime - idleFrom, std::chrono::milliseconds(kIdleBeforeGiveBackMs));
  const auto limit = Clock::now() + std::chrono::seconds(20);
  // The main thread may have its part in the give-back (slices of its heap).
  while (FreedMemoryTrims() == trims && Clock::now() < limit) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Both requests were served by one walk.
  EXPECT_EQ(FreedMemoryTrims(), trims + 1);
}
