#include <gtest/gtest.h>

#include <QGuiApplication>
#include <stdexcept>
#include <thread>

#include "platform/OverrideCursors.h"

namespace {

// The shape Qt shows over every window, or -1 with no override cursor.
int Shown() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor ? int(cursor->shape()) : -1;
}

TEST(OverrideCursors, EachOwnerTakesAwayOnlyItsOwnEntry) {
  // Three owners push in turn, then go in each order: the top entry left is
  // what shows, and Qt's stack is empty once all are gone.
  const Qt::CursorShape shapes[] = {Qt::BlankCursor, Qt::WaitCursor, Qt::ArrowCursor};
  const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {0, 2, 1}, {1, 2, 0}, {2, 0, 1}};
  for (const auto& order : orders) {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    OverrideCursorId ids[3];
    for (int i = 0; i < 3; ++i) {
      ids[i] = PushOverrideCursor(QCursor(shapes[i]));
      ASSERT_NE(ids[i], 0u);
      EXPECT_EQ(Shown(), int(shapes[i]));
    }
    bool left[3] = {true, true, true};
    for (const int gone : order) {
      RemoveOverrideCursor(ids[gone]);
      RemoveOverrideCursor(ids[gone]);  // a second removal changes nothing
      left[gone] = false;
      int top = -1;
      for (int i = 0; i < 3; ++i)
        if (left[i]) top = int(shapes[i]);
      EXPECT_EQ(Shown(), top);
      EXPECT_EQ(HasOverrideCursor(), top != -1);
    }
  }
  RemoveOverrideCursor(0);
  EXPECT_EQ(Shown(), -1);
}

TEST(OverrideCursors, TheBusyCursorGoesHoweverTheCommandEnds) {
  {
    const BusyCursor busy;
    EXPECT_EQ(Shown(), int(Qt::WaitCursor));
    {
      // Nested commands: the inner one's end leaves the outer one's cursor.
      const BusyCursor inner;
      EXPECT_EQ(Shown(), int(Qt::WaitCursor));
    }
    EXPECT_EQ(Shown(), int(Qt::WaitCursor));
  }
  EXPECT_EQ(Shown(), -1);
  EXPECT_THROW(
      {
        const BusyCursor busy;
        EXPECT_EQ(Shown(), int(Qt::WaitCursor));
        throw std::runtime_error("the command failed");
      },
      std::runtime_error);
  EXPECT_EQ(Shown(), -1);
  EXPECT_FALSE(HasOverrideCursor());
}

TEST(OverrideCursors, AnEntryQtLostIsShownAgainByTheNextChange) {
  const OverrideCursorId below = PushOverrideCursor(QCursor(Qt::WaitCursor));
  QGuiApplication::restoreOverrideCursor();  // behind the stack's back
  const OverrideCursorId above = PushOverrideCursor(QCursor(Qt::BlankCursor));
  EXPECT_EQ(Shown(), int(Qt::BlankCursor));
  RemoveOverrideCursor(above);
  EXPECT_EQ(Shown(), int(Qt::WaitCursor));
  RemoveOverrideCursor(below);
  EXPECT_EQ(Shown(), -1);
}

TEST(OverrideCursors, AnotherThreadPushesNothing) {
  OverrideCursorId id = 1;
  bool busyShown = true;
  std::thread worker([&] {
    id = PushOverrideCursor(QCursor(Qt::WaitCursor));
    const BusyCursor busy;
    busyShown = HasOverrideCursor();
  });
  worker.join();
  EXPECT_EQ(id, 0u);
  EXPECT_FALSE(busyShown);
  EXPECT_EQ(Shown(), -1);
}

}  // namespace
