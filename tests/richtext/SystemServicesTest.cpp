/*
 * Tests the services the rich-text code takes from the host system: the cached decimal separator,
 * today's day and time, shorthand expansion with its case rules, tool notifications, typing and
 * busy cursors, and the font-name list. Cursor tests read the application's override-cursor stack
 * and send plain mouse moves through QCoreApplication::sendEvent. FakeCorvaneHost supplies the
 * dictionary and window controller for the tests that need them. Tests that change global state
 * (default locale, override cursors, recorded alerts) undo it before they end.
 */
#include "richtext/SystemServices.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QObject>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <vector>

#include "QStringPrinter.h"
#include "platform/NotificationCenter.h"
#include "platform/OverrideCursors.h"
#include "richtext/FakeCorvaneHost.h"
#include "richtext/FontNames.h"
#include "support/CSAlertPresenter.h"
#include "support/CSDocument.h"
#include "support/CSError.h"
#include "support/DayNumbers.h"
#include "support/FileErrors.h"
#include "support/Fonts.h"

namespace {

// An address with no pane behind it, passed to the tool updates; only the notifications they post
// are checked.
Pane* const kPane = reinterpret_cast<Pane*>(uintptr_t(0x2000));

TEST(SystemServicesTest, DecimalSeparatorFollowsTheLocaleOfTheFirstCall) {
  // The default locale is restored at the end so later tests see the original one; failed EXPECTs
  // do not stop the test, so the restore always runs.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // This must be the process's first call, since the separator read now is kept.
  EXPECT_EQ(DecimalSeparator(), u',');
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(DecimalSeparator(), u',');  // kept for the whole process
  QLocale::setDefault(saved);
}

TEST(SystemServicesTest, DayAndTimeAreTodayAndSecondsSinceMidnight) {
  // Nonzero values, so a record left untouched would fail the checks.
  DayAndTime record{7, 7};
  const uint32_t before = CurrentTime();
  SetDayAndTime(&record);
  const DayIndex today = DayIndexForToday();
  // A second count since midnight, so below 86400 (24 × 3600).
  EXPECT_LT(CurrentTime(), 86400u);
  // Around midnight the day may change between the calls.
  if (record.time >= before) {
    // If midnight passes between the calls, e.g. before = 86399 and time = 0, the time is below
    // before and these checks are skipped.
    EXPECT_EQ(record.day, uint32_t(today));
    EXPECT_LE(record.time - before, 2u);
  }
  // A null record must be accepted.
  SetDayAndTime(nullptr);
}

TEST(SystemServicesTest, ShorthandKeepsTheCaseRules) {
  FakeCorvaneHost host;
  // The host's dictionary is what expansion reads; resetting it at the end shows that no
  // dictionary means no expansion.
  host.replacements = ShorthandDictionary{
      {QStringLiteral("ty"), QStringLiteral("thank you")},
      {QStringLiteral("btw"), QStringLiteral("by the way")},
      {QStringLiteral("NYC"), QStringLiteral("new york city")},
      {QStringLiteral("x"), QStringLiteral("y")},
  };
  struct Case {
    const char16_t* typed;
    const char* expected;  // null: no replacement
  };
  // Case rules by example: "Btw" capitalises only the first letter, "BTW" gives all capitals, and
  // any other mix or a key holding capitals gives the stored text; the one-letter "X" counts as
  // all capitals.
  const Case cases[] = {
      {u"btw", "by the way"},
      {u"Btw", "By the way"},
      {u"BTW", "BY THE WAY"},
      {u"bTw", "by the way"},          // another mix: as it is
      {u"BtW", "by the way"},
      {u"nyc", "new york city"},       // a key with capitals: as it is
      {u"Nyc", "new york city"},
      {u"X", "Y"},                     // one capital letter
      {u"x", "y"},
      {u"bt", nullptr},                // another length
      {u"btx", nullptr},
  };
  for (const Case& c : cases) {
    const QString typed = QString::fromUtf16(c.typed);
    // The length is given in UTF-16 units, apart from the pointer.
    const QString result = ExpandSystemShorthand(c.typed, uint32_t(typed.size()));
    if (c.expected) {
      EXPECT_EQ(result, QString::fromLatin1(c.expected)) << typed.toStdString();
    } else {
      EXPECT_TRUE(result.isNull()) << typed.toStdString();
    }
  }
  // A null pointer or a zero length gives a null string, not an empty one.
  EXPECT_TRUE(ExpandSystemShorthand(nullptr, 3).isNull());
  EXPECT_TRUE(ExpandSystemShorthand(u"btw", 0).isNull());
  host.replacements.reset();
  EXPECT_TRUE(ExpandSystemShorthand(u"btw", 3).isNull());
}

TEST(SystemServicesTest, ToolNotificationsNameThePanesWindowController) {
  FakeCorvaneHost host;
  QObject controller;
  host.windowController = &controller;
  QStringList seen;
  // The observer listens for any name, but only from the controller, so the test sees just the
  // notifications sent by the pane's window controller.
  const auto token = NotificationCenter::defaultCenter().addObserver(
      &seen, QString(), &controller, [&](const CSNotification& n) { seen << n.name; });
  UpdateTableBoundsTool(kPane);
  UpdateShowMarksTool(kPane);
  NotificationCenter::defaultCenter().removeObserver(token);
  // Names arrive in call order.
  EXPECT_EQ(seen, (QStringList{QStringLiteral("cvb.boundsTool"), QStringLiteral("cvb.marksTool")}));
}

TEST(SystemServicesTest, ObscureCursorHidesItUntilTheMouseMoves) {
  ObscureCursor();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
  // A second call must not push another blank cursor, or one would remain after the single move
  // below.
  ObscureCursor();  // hidden once, not stacked
  QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QObject target;
  // The target handles nothing, so the blank cursor must be lifted by whatever watches the
  // application's events.
  QCoreApplication::sendEvent(&target, &move);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The typing's blank cursor and a long command's busy cursor share one stack:
// the mouse move that lifts the blank cursor leaves the busy one, in either
// order, and the busy cursor's end leaves the blank one while the mouse has
// not moved.
TEST(SystemServicesTest, AMouseMoveLiftsOnlyTheTypingsBlankCursor) {
  // Shape of the top override cursor, or -1 when the stack is empty.
  auto shown = [] {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? int(cursor->shape()) : -1;
  };
  auto moveMouse = [] {
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QObject target;
    QCoreApplication::sendEvent(&target, &move);
  };
  {
    ObscureCursor();
    const BusyCursor busy;
    EXPECT_EQ(shown(), int(Qt::WaitCursor));
    moveMouse();
    // The move lifts the blank cursor beneath and leaves the busy one on top.
    EXPECT_EQ(shown(), int(Qt::WaitCursor));
  }
  // Both are gone: the blank by the move, the busy by its end at the scope's close.
  EXPECT_EQ(shown(), -1);
  {
    // The optional lets the busy cursor end mid-scope, before the mouse moves.
    std::optional<BusyCursor> busy(std::in_place);
    ObscureCursor();
    EXPECT_EQ(shown(), int(Qt::BlankCursor));
    busy.reset();
    // Ending the busy cursor leaves the blank one, since the mouse has not moved.
    EXPECT_EQ(shown(), int(Qt::BlankCursor));
    moveMouse();
    EXPECT_EQ(shown(), -1);
  }
}

// A save while the cursor is hidden for typing: the mouse moving during the
// save lifts the blank cursor and leaves the save's busy one, which goes
// with the save, whether it succeeds or fails.
TEST(SystemServicesTest, AMouseMoveDuringASaveLeavesTheBusyCursor) {
  class HeldDocument : public CSDocument {
   public:
    // Writes the file, then runs the hook while the save is still under way, and fails only after
    // that when asked.
    bool saveCore(const QString& path, bool, CSError* error) override {
      QFile file(path);
      // QFile::write returns the byte count, which is 7 for "drawing".
      if (!file.open(QIODevice::WriteOnly) || file.write("drawing") != 7) return false;
      file.close();
      during();
      if (!fail) return true;
      *error = ErrorForReason(QStringLiteral("The disk is full."), 0);
      return false;
    }
    bool makeBackups() override { return false; }
    std::function<void()> during;
    bool fail = false;
  };
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failed" : "saved");
    // Alerts are cleared each round so the count checked below is this round's.
    CSRecordingAlertPresenter::shared().clear();
    HeldDocument document;
    document.fail = fail;
    std::vector<int> seen;
    document.during = [&] {
      const QCursor* cursor = QGuiApplication::overrideCursor();
      seen.push_back(cursor ? int(cursor->shape()) : -1);
      QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QObject target;
      QCoreApplication::sendEvent(&target, &move);
      cursor = QGuiApplication::overrideCursor();
      seen.push_back(cursor ? int(cursor->shape()) : -1);
    };
    ObscureCursor();
    EXPECT_EQ(document.saveTo(folder.filePath(QStringLiteral("Plan.txt")), false, false), !fail);
    // The busy cursor is on top before the move and still there after it.
    EXPECT_EQ(seen, (std::vector<int>{Qt::WaitCursor, Qt::WaitCursor}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // A failed save shows exactly one alert.
    EXPECT_EQ(CSRecordingAlertPresenter::shared().alerts().size(), fail ? 1u : 0u);
  }
  CSRecordingAlertPresenter::shared().clear();
}

// ---- The font-name list ------------------------------------------------------------

TEST(FontNamesTest, NamesAreAppendedOnceAndLookedUpByIndex) {
  // An unknown name is appended and gets its own index; asking again returns the same one.
  const uint16_t times = IndexOfFont(QStringLiteral("Times New Roman"));
  const uint16_t unknown = IndexOfFont(QStringLiteral("No Such Font Face"));
  EXPECT_NE(times, unknown);
  EXPECT_EQ(IndexOfFont(QStringLiteral("Times New Roman")), times);
  EXPECT_EQ(FontName(nullptr, times), QStringLiteral("Times New Roman"));
  EXPECT_EQ(FontName(nullptr, unknown), QStringLiteral("No Such Font Face"));

  const uint32_t count = uint32_t(g_fontNames.size());
  // The count is one past the last index, so it and any larger index give an empty name.
  EXPECT_TRUE(FontName(nullptr, count).isEmpty());
  EXPECT_TRUE(FontName(nullptr, 0xFFFFFFFF).isEmpty());

  // An empty name is the installed face that stands in for "Helvetica".
  const uint16_t empty = IndexOfFont(QString());
  // The empty name is stored under the face that maps from "Helvetica", and looks up the same
  // index each time.
  EXPECT_EQ(FontName(nullptr, empty), MapFontName(QStringLiteral("Helvetica")));
  EXPECT_EQ(IndexOfFont(QString()), empty);
}

TEST(FontNamesTest, DisplayNamesComeFromInstalledFacesOnly) {
  const uint16_t unknown = IndexOfFont(QStringLiteral("No Such Font Face"));
  // A face that is not installed has no display name of its own, so its stored name is used.
  EXPECT_EQ(FontDisplayName(nullptr, unknown), QStringLiteral("No Such Font Face"));
  const uint16_t bold = IndexOfFont(QStringLiteral("DejaVuSans-Bold"));
  ASSERT_TRUE(FontExists(QStringLiteral("DejaVuSans-Bold")));
  EXPECT_EQ(FontDisplayName(nullptr, bold), QStringLiteral("DejaVu Sans Bold"));
  const uint16_t plain = IndexOfFont(QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(FontDisplayName(nullptr, plain), QStringLiteral("DejaVu Sans"));
  EXPECT_TRUE(FontDisplayName(nullptr, uint32_t(g_fontNames.size())).isEmpty());
}

}  // namespace
