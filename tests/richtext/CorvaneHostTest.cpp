/*
 * Checks the engine's host hooks from outside. Free functions such as Beep, GetViewRect and
 * FollowHyperLink go to whichever CorvaneHost CurrentCorvaneHost returns. That is the default host
 * unless a FakeCorvaneHost is alive or SetCorvaneHost installs another. The default-host tests run
 * each answering hook through a table of predicates, and watch beepCount and the notification
 * center to see that silent hooks stay silent. The link tests build a temporary HOME whose name
 * holds a blank, then read back what the fake recorded in revealedPaths, openedUrls and beeps.
 */
#include "richtext/CorvaneHost.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRectF>
#include <QTemporaryDir>
#include <functional>

#include "QStringPrinter.h"
#include "ScopedEnvironment.h"
#include "TestFiles.h"
#include "platform/NotificationCenter.h"
#include "richtext/CorvaneConfig.h"
#include "richtext/FakeCorvaneHost.h"
#include "richtext/SystemServices.h"

namespace {

// Stand-ins for records the hooks take but never read.
CorvaneDoc* const kDoc = reinterpret_cast<CorvaneDoc*>(uintptr_t(0x1000));
Pane* const kPane = reinterpret_cast<Pane*>(uintptr_t(0x2000));

TEST(CorvaneConfigTest, StartsZeroedAndTheHelpInitialiserSetsOnlyItsTwoFields) {
  // Checked before anything is changed, so a switch left set by an earlier test in the same run
  // shows up here rather than as a wrong expectation below.
  EXPECT_TRUE(g_corvaneConfig == CorvaneConfig{}) << "a test changed the switches and kept them";

  // keep puts g_corvaneConfig back when the test ends, so the help settings do not reach later
  // tests that expect zeroed switches.
  ScopedCorvaneConfig keep;
  ConfigureCorvaneForHelp();
  CorvaneConfig expected{};
  expected.helpMode = 1;
  expected.extraLineSpacing = 6.0f;
  // Comparing the whole struct proves that no field besides helpMode and extraLineSpacing moved
  // from its zero default.
  EXPECT_TRUE(g_corvaneConfig == expected);
}

// Every hook that reads no record field, under the default host: its answer,
// and no beep and no notification from the hooks that do nothing.
TEST(CorvaneHostTest, DefaultHostGivesThePlainAnswers) {
  CorvaneHost& host = CurrentCorvaneHost();
  // The hooks below must reach the base class, not a fake left registered elsewhere, or the
  // answers checked would be the fake's.
  ASSERT_EQ(typeid(host), typeid(CorvaneHost)) << "another host is still registered";

  int posted = 0;
  // Counts only notifications whose name starts with cvb., so other traffic in the default center
  // cannot fail the check; the observer is removed at the end.
  const auto token = NotificationCenter::defaultCenter().addObserver(
      &posted, QString(), nullptr, [&](const CSNotification& n) {
        if (n.name.startsWith(QLatin1String("cvb."))) ++posted;
      });
  // The beep count is compared as a difference, since other tests in the run may already have
  // beeped on the same default host.
  const uint32_t beepsBefore = host.beepCount();

  struct Row {
    const char* hook;
    // Each predicate calls one hook and returns true when the answer is the default one; a failure
    // is reported under the hook's name.
    std::function<bool()> answersAsThePartSays;
  };
  // A nonzero rectangle, so a hook that leaves its output untouched can be told apart from one
  // that writes an empty rectangle.
  const QRectF filled(1, 2, 3, 4);
  const std::vector<Row> rows = {
      {"IsDocumentLocked", [] { return IsDocumentLocked(kDoc); }},
      {"FileNameForDoc", [] { return FileNameForDoc(kDoc).isNull(); }},
      {"DocumentBackgroundKolor", [] { return DocumentBackgroundKolor(kDoc, nullptr) == g_nilKolor; }},
      {"PlainTextFont", [] { return !PlainTextFont().has_value(); }},
      {"PictureIsActuallyResource", [] { return !PictureIsActuallyResource(nullptr, kDoc); }},
      {"CreateImageFromGuid", [] { return CreateImageFromGuid(QStringLiteral("A-B")).isNull(); }},
      {"PreferPlainEmailImport", [] { return PreferPlainEmailImport(); }},
      {"DraftScrollBackgroundColor", [] { return DraftScrollBackgroundColor() == QColor(Qt::white); }},
      {"GetViewRect", [&] {
         QRectF r = filled;
         GetViewRect(&r, kDoc, kPane);
         // The default host overwrites the 1,2,3,4 input with an empty rectangle rather than
         // leaving it.
         return r == QRectF(0, 0, 0, 0);
       }},
      {"GetVisibleViewRect", [&] {
         QRectF r = filled;
         GetVisibleViewRect(&r, kPane);
         return r == QRectF(0, 0, 0, 0);
       }},
      {"GetViewRect into null", [] {
         // With a null output pointer the hook must just return; the row checks nothing more than
         // that the call completes.
         GetViewRect(nullptr, kDoc, kPane);
         return true;
       }},
      {"ViewIsFocused", [] { return !ViewIsFocused(nullptr); }},
      {"ScrollPosition", [] { return ScrollPosition(kPane, true) == 0 && ScrollPosition(kPane, false) == 0; }},
      {"ScrollToPosition horizontal", [] {
         // The default host ignores the request, so the position read back stays 0, not 12.
         ScrollToPosition(kPane, false, 12);
         return ScrollPosition(kPane, false) == 0;
       }},
      {"AutoScroll without a pane", [] {
         AutoScroll(nullptr, true, 0);
         return true;
       }},
      {"ForceInactiveSelection", [] { return !ForceInactiveSelection(kDoc); }},
      {"CreatePane", [] { return CreatePane(kDoc, 1) == 0xFFFFFFFF; }},
      {"PaneForDisplayType", [] { return PaneForDisplayType(kDoc, 0) == 0xFFFFFFFF; }},
      {"PathToResourceFile of a missing name", [] { return PathToResourceFile(QStringLiteral("NoSuch.txt")).isNull(); }},
      {"NotificationObject", [] { return NotificationObject(kDoc) == nullptr; }},
      {"FilePathForDoc", [] { return FilePathForDoc(kDoc).isNull(); }},
      {"MapPropertyDomain", [] { return MapPropertyDomain(kDoc, 3) == 0; }},
      {"ExpandSystemShorthand without a dictionary",
       [] { return ExpandSystemShorthand(u"btw", 3).isNull(); }},
      {"hooks that do nothing", [&] {
         // These hooks return nothing, so their only checks are the beep count and cvb.
         // notifications tested after the loop, plus the scroll position read at the end.
         UpdateElementList(kDoc);
         AddLocalDictionaryWord(QStringLiteral("word"), kDoc);
         SaveLocalDictionary(kDoc);
         LinkWasConverted(kDoc);
         RegisterPictureFile(kDoc, nullptr);
         PicturesWereDeleted(kDoc, 2);
         DrawTagInRect(nullptr, filled);
         RecordTagFromRtf(nullptr);
         ReportFoundRange(kDoc, 7);
         StoreEncryptedText(kDoc);
         InvalidateStatusCount(kDoc);
         InvalShorthand();
         InvalView(kPane);
         InvalViewRect(kPane, filled);
         UpdateRulers(kDoc);
         UpdateRulersForPane(kPane);
         AutoScroll(kPane, true, 3);
         NoteNewScrollPosition(kDoc, kPane);
         ScrollToPosition(kPane, true, 5);
         ShowSelectionAtIdle(kDoc);
         FlashSelection(kPane);
         SetStatusMessage(kDoc, QStringLiteral("status"), true);
         NoteSelectionWillChange(kDoc);
         NoteSelectionChanged(kDoc);
         NoteFrameChanged(kDoc);
         NotePageRangeChange(kDoc);
         NoteTableChanged(kDoc);
         ForceCursorChange(kDoc);
         BrushWasCleared(kDoc);
         UpdateStylePopup(kDoc);
         ChangeFocusPane(kDoc, kPane);
         ClosePane(kDoc, kPane);
         EnsurePageView(kDoc, kPane);
         SaveHelpSelection(kDoc);
         FollowHelpLink(kDoc, 12);
         EnsureDraftRectIsVisible(kDoc, filled);
         NoteDraftHeightChanged(kDoc, kPane);
         PerformLineKinkAction(kDoc, 3, 1);
         RunContextMenuForLine(kDoc, 3);
         ShowDomainFormat(kDoc, 3);
         // ScrollToPosition(kPane, true, 5) above must not have moved the vertical position off 0.
         return ScrollPosition(kPane, true) == 0;
       }},
  };
  for (const Row& row : rows) EXPECT_TRUE(row.answersAsThePartSays()) << row.hook;
  // No row beeped, including the hooks that do nothing.
  EXPECT_EQ(host.beepCount(), beepsBefore);
  EXPECT_EQ(posted, 0);
  NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(CorvaneHostTest, DefaultHostCountsBeepsAndARegisteredHostTakesOver) {
  const uint32_t before = CurrentCorvaneHost().beepCount();
  // Under the default host, Beep only raises its counter, checked as before + 1.
  Beep();
  EXPECT_EQ(CurrentCorvaneHost().beepCount(), before + 1);
  {
    // Constructing the fake makes it the current host, and its destruction at the closing brace
    // hands the default host back.
    FakeCorvaneHost fake;
    EXPECT_EQ(&CurrentCorvaneHost(), &fake);
    Beep();
    // The fake's own counter takes this beep, and the default host's count, read again after the
    // block, has not moved.
    EXPECT_EQ(fake.beeps, 1);
  }
  EXPECT_EQ(CurrentCorvaneHost().beepCount(), before + 1);
  // A null host restores the default, which the typeid check confirms.
  SetCorvaneHost(nullptr);
  CorvaneHost& restored = CurrentCorvaneHost();
  EXPECT_EQ(typeid(restored), typeid(CorvaneHost));
}

TEST(CorvaneHostTest, PathToResourceFileTakesBareNamesOnly) {
  CorvaneHost& host = CurrentCorvaneHost();
  // An empty name, a dot entry, or any name holding a slash, relative or absolute, gets a null
  // path.
  for (const char* name : {"", ".", "..", "../etc/passwd", "/etc/passwd", "a/b.txt"})
    EXPECT_TRUE(host.pathToResourceFile(QString::fromLatin1(name)).isNull()) << name;
}

// ---- Following links ------------------------------------------------------------------

class FollowHyperLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    // A blank in the home folder's name must not break the address.
    homePath = home.filePath(QStringLiteral("my home"));
    ASSERT_TRUE(QDir().mkpath(homePath));
    // environment restores HOME when the fixture is torn down; the ~ in file:~/ links is expanded
    // from this HOME.
    environment.set("HOME", homePath);
    WriteBytes(homePath + QStringLiteral("/notes.txt"), "notes");
    WriteBytes(homePath + QStringLiteral("/run.sh"), "#!/bin/sh\n");
    // The owner execute bit makes run.sh count as a program, which opening only reveals.
    QFile::setPermissions(homePath + QStringLiteral("/run.sh"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // No execute bit, yet the test below shows a .desktop file is still only revealed, not opened.
    WriteBytes(homePath + QStringLiteral("/app.desktop"), "[Desktop Entry]\n");
  }

  QTemporaryDir home;
  QString homePath;
  ScopedEnvironment environment;
  // Alive for the whole test, so every hook call in the fixture lands on it.
  FakeCorvaneHost host;
};

TEST_F(FollowHyperLinkTest, HomeFileLinkIsRewrittenAndRevealed) {
  // false asks only to reveal, so the expanded path lands in revealedPaths and nothing is opened.
  FollowHyperLink(QStringLiteral("file:~/notes.txt"), false);
  EXPECT_EQ(host.revealedPaths, QStringList{homePath + QStringLiteral("/notes.txt")});
  EXPECT_TRUE(host.openedUrls.isEmpty());
  EXPECT_EQ(host.beeps, 0);
  EXPECT_EQ(ExpandHomeFileLink(QStringLiteral("file:~/a%20b")),
            QStringLiteral("file://localhost") + QString::fromLatin1(QUrl::toPercentEncoding(homePath, "/")) +
                QStringLiteral("/a%20b"));
  // Only a file: link is rewritten; a ~ inside a web address is left alone.
  EXPECT_EQ(ExpandHomeFileLink(QStringLiteral("https://x.org/~/")), QStringLiteral("https://x.org/~/"));
}

TEST_F(FollowHyperLinkTest, OpeningFileLinksOpensDocumentsButOnlyRevealsProgramsAndLaunchers) {
  FollowHyperLink(QStringLiteral("file:~/notes.txt"), true);
  ASSERT_EQ(host.openedUrls.size(), 1);
  EXPECT_EQ(host.openedUrls[0].toLocalFile(), homePath + QStringLiteral("/notes.txt"));

  FollowHyperLink(QStringLiteral("file:~/run.sh"), true);
  FollowHyperLink(QStringLiteral("file:~/app.desktop"), true);
  // Still one, because the program and the launcher were both revealed instead of opened.
  EXPECT_EQ(host.openedUrls.size(), 1);
  EXPECT_EQ(host.revealedPaths,
            (QStringList{homePath + QStringLiteral("/run.sh"), homePath + QStringLiteral("/app.desktop")}));
  EXPECT_EQ(host.beeps, 0);

  // A folder is opened, though it carries the execute bit.
  FollowHyperLink(QUrl::fromLocalFile(homePath).toString(QUrl::FullyEncoded), true);
  EXPECT_EQ(host.openedUrls.size(), 2);
}

TEST_F(FollowHyperLinkTest, BadAddressesBeepAndOpenNothing) {
  const char* const addresses[] = {
      "",                               // no URL at all
      "   ",                            // blanks only
      "http://exa mple.org/",           // a blank in the host makes no URL
      "notes.txt",                      // no scheme: nothing can open it
      "file:~/missing.txt",             // a missing file
      "file://otherhost/etc/passwd",    // a file on another machine
      "file:relative/path",             // no absolute path
  };
  for (const char* address : addresses) {
    // Reset for each address, so each must beep exactly twice: once when revealing and once when
    // opening.
    host.beeps = 0;
    for (const bool open : {false, true}) FollowHyperLink(QString::fromUtf8(address), open);
    EXPECT_EQ(host.beeps, 2) << address;
  }
  EXPECT_TRUE(host.openedUrls.isEmpty());
  EXPECT_TRUE(host.revealedPaths.isEmpty());
}

TEST_F(FollowHyperLinkTest, WebAddressesAreOpenedAndAFailureBeeps) {
  FollowHyperLink(QStringLiteral("https://example.org/a?b=c"), false);
  ASSERT_EQ(host.openedUrls.size(), 1);
  EXPECT_EQ(host.openedUrls[0], QUrl(QStringLiteral("https://example.org/a?b=c")));
  EXPECT_EQ(host.beeps, 0);

  host.openSucceeds = false;
  // With openSucceeds false, the fake reports both opening and revealing as failed, and each
  // failure costs one beep.
  FollowHyperLink(QStringLiteral("mailto:someone@example.org"), false);
  FollowHyperLink(QStringLiteral("file:~/notes.txt"), false);  // revealing fails
  EXPECT_EQ(host.beeps, 2);
}

// ---- The fake, as later engine tests lean on it ---------------------------------------------

TEST(FakeCorvaneHostTest, RecordsWhatTheCoreAsks) {
  FakeCorvaneHost host;
  QObject controller;
  // NotificationObject answers this controller later, showing that a document's notification
  // object comes from the fake.
  host.windowController = &controller;
  QRectF rect;
  GetViewRect(&rect, kDoc, kPane);
  EXPECT_EQ(rect, host.viewRect);
  // Without a pane, the fake writes an empty rectangle instead of its viewRect.
  GetViewRect(&rect, kDoc, nullptr);
  EXPECT_EQ(rect, QRectF());
  InvalView(kPane);
  InvalViewRect(kPane, QRectF(1, 2, 3, 4));
  // InvalView records the whole viewRect and InvalViewRect the given rectangle, in call order.
  EXPECT_EQ(host.invalidations, (QList<QRectF>{host.viewRect, QRectF(1, 2, 3, 4)}));
  AutoScroll(kPane, true, 3);
  ScrollToPosition(kPane, false, 9);
  ScrollToPosition(kPane, true, 9.5);
  // The horizontal scroll to 9 leaves no entry. The last field tells the AutoScroll entry (true)
  // from the ScrollToPosition one (false).
  EXPECT_EQ(host.scrolls, (QList<FakeCorvaneHost::Scroll>{{kPane, true, 3, true}, {kPane, true, 9.5, false}}));
  // The fake answers with the last vertical position it was sent, 9.5.
  EXPECT_EQ(ScrollPosition(kPane, true), 9.5);
  SetStatusMessage(kDoc, QStringLiteral("Found 3"), false);
  EXPECT_EQ(host.statusTexts, QStringList{QStringLiteral("Found 3")});
  FollowHelpLink(kDoc, 42);
  EXPECT_EQ(host.helpLinks, QList<uint32_t>{42});
  EXPECT_EQ(NotificationObject(kDoc), &controller);
}

}  // namespace
