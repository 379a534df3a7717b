/*
 * Checks the process-wide notification centre and its queue. Observers are registered under an
 * owner pointer with an optional name and object filter; a post calls every matching observer at
 * once, and removing by owner or by token stops delivery, even in the middle of a post. Queued
 * notifications wait for the event loop, are folded together when name and object match, and can
 * be withdrawn before they go out. A death test requires the default centre to still answer a
 * static destructor that runs during exit.
 */
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {
// Only the addresses of these ints are used, as owner and object keys; their values never matter.
int owner;
int objectA, objectB;
}  // namespace

TEST(NotificationCenter, DeliversByNameAndObjectAndStopsAfterRemoval) {
  auto& center = NotificationCenter::defaultCenter();
  std::vector<QString> seen;
  center.addObserver(&owner, "test.change", &objectA, [&](const CSNotification& n) {
    seen.push_back(n.name + ":" + n.userInfo.value("key").toString());
  });
  // An empty name with a null object matches every post, so this catch-all picks out objectB
  // itself.
  center.addObserver(&owner, QString(), nullptr, [&](const CSNotification& n) {
    if (n.object == &objectB) seen.push_back("any:" + n.name);
  });
  center.post("test.change", &objectA, {{"key", "1"}});
  center.post("test.change", &objectB, {{"key", "2"}});  // only the catch-all matches
  center.post("test.other", &objectA);
  EXPECT_EQ(seen, (std::vector<QString>{"test.change:1", "any:test.change"}));

  // Both observers above were added under &owner, so this one call drops them both.
  center.removeObserver(&owner);
  seen.clear();
  center.post("test.change", &objectA, {{"key", "3"}});
  EXPECT_TRUE(seen.empty());
}

TEST(NotificationCenter, ObserverRemovedDuringPostIsNotCalled) {
  auto& center = NotificationCenter::defaultCenter();
  int calls = 0;
  // Captured by reference so the first observer sees the token that is assigned only after it has
  // been registered.
  NotificationCenter::Token second = 0;
  center.addObserver(&owner, "test.remove", nullptr, [&](const CSNotification&) {
    ++calls;
    center.removeObserver(second);
  });
  second = center.addObserver(&owner, "test.remove", nullptr, [&](const CSNotification&) { calls += 100; });
  // The first observer runs first and removes the second before its turn, so the count is 1 rather
  // than 101.
  center.post("test.remove");
  EXPECT_EQ(calls, 1);
  center.removeObserver(&owner);
}

TEST(NotificationQueue, CoalescesUntilTheLoopIsIdle) {
  auto& center = NotificationCenter::defaultCenter();
  auto& queue = NotificationQueue::defaultQueue();
  std::vector<QString> seen;
  center.addObserver(&owner, QString(), nullptr, [&](const CSNotification& n) {
    if (n.name.startsWith("queue.")) seen.push_back(n.name + (n.object == &objectA ? "@A" : "@B"));
  });
  queue.enqueue({"queue.selection", &objectA, {}});
  queue.enqueue({"queue.selection", &objectA, {}});
  queue.enqueue({"queue.selection", &objectA, {}});
  queue.enqueue({"queue.selection", &objectB, {}});  // another object is not folded in
  EXPECT_TRUE(seen.empty());                          // nothing before the loop runs

  // The loop runs for 50 ms so the queue can post when idle: the three objectA entries arrive as
  // one, and objectB's arrives on its own.
  QEventLoop loop;
  QTimer::singleShot(50, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(seen, (std::vector<QString>{"queue.selection@A", "queue.selection@B"}));
  EXPECT_EQ(queue.pendingCount(), 0);

  queue.enqueue({"queue.dropped", &objectA, {}});
  // A null object here still withdraws the objectA entry; the two processEvents calls give the
  // queue more than one turn in which to deliver it, and nothing arrives.
  queue.dequeueMatching("queue.dropped", nullptr);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(seen.size(), 2u);
  center.removeObserver(&owner);
}

// An object that outlives main and stops observing as it is destroyed, as
// a benchmark's static fixture or a window closed at exit does: the default
// centre must still be there for it.
TEST(NotificationCenterDeathTest, OutlivesStaticsMadeBeforeIt) {
  // A fresh process, so that the centre is made after the static below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Static destructors run in reverse order of construction, so ~Observer runs after the
  // later-made centre's teardown would; the child must still exit with code 0.
  EXPECT_EXIT(
      {
        struct Observer {
          ~Observer() {
            NotificationCenter& center = NotificationCenter::defaultCenter();
            center.post("test.exit", this);
            center.removeObserver(this);
          }
        };
        static Observer observer;
        static int calls = 0;
        NotificationCenter::defaultCenter().addObserver(&observer, "test.exit", nullptr,
                                                        [](const CSNotification&) { ++calls; });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
