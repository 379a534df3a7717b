// Autosave recovery at launch: which packages are offered, what becomes of
// declined, accepted, unreadable and unopenable ones, the removal that never
// follows a link, and the dialog that asks.

#include <sys/stat.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <optional>

#include "LogCapture.h"
#include "QStringPrinter.h"
#include "ShellTestSupport.h"
#include "TestFiles.h"
#include "model/AutosaveOwner.h"
#include "model/DRDrawing.h"
#include "model/DRElementRectangle.h"
#include "model/ElementTestSupport.h"
#include "model/FakeModelServices.h"
#include "platform/AtomicSwap.h"
#include "platform/InstanceLock.h"
#include "support/Files.h"
#include "support/SaveLeftovers.h"
#include "ui/FakeHelpViewer.h"
#include "ui/ScriptedDialogs.h"
#include "ui/shell/DRAppController.h"
#include "ui/shell/DRAutosaveRestorer.h"

namespace {

constexpr char kOwnerLockVariable[] = "TWDRAW_AUTOSAVE_OWNER_LOCK";

// The child half: another program's run, holding its lock in the autosave
// folder until killed.
TEST(AutosaveOwnerChild, HoldsItsRunsLock) {
  const QByteArray path = qgetenv(kOwnerLockVariable);
  if (path.isEmpty()) GTEST_SKIP() << "run by AutosaveRecoveryTest";
  InstanceLock lock(QFile::decodeName(path));
  if (lock.tryLock() != InstanceLock::Attempt::kTaken) std::_Exit(7);
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  for (;;) pause();
}

// Notes every open with the title it would get; answers a plain window, or
// null for the packages listed as unopenable.
class RecordingAppController : public DRAppController {
 public:
  QStringList opened;
  QStringList overrides;
  QStringList unopenable;  // package names
  std::vector<std::unique_ptr<QWidget>> windows;

  void initOnLaunch() override {}
  QWidget* openUntitledWithTabIdentifier(const QString&) override { return nullptr; }
  QWidget* openFileWithTabIdentifier(const QString& path, const QString&) override {
    opened << path;
    overrides << autosaveOverride();
    if (unopenable.contains(LastPathComponent(path))) return nullptr;
    windows.push_back(std::make_unique<QWidget>());
    return windows.back().get();
  }
};

class AutosaveRecoveryTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    m_support = home() + QStringLiteral("/support");
    ASSERT_TRUE(QDir().mkpath(m_support));
    g_drawSupportFolder = m_support;
    controller = std::make_unique<RecordingAppController>();
    controller->applicationDidFinishLaunching();
    controller->setAutosaveQuestion([this](const QList<QVariantMap>& entries) {
      asked << entries;
      return answer;
    });
  }
  void TearDown() override {
    controller.reset();
    g_drawSupportFolder.clear();
    DRAutosaveRestorer::setContactAction(nullptr);
    ShellTest::TearDown();
  }

  // A package with a drawing file and, unless none is given, "path.txt".
  QString makePackage(const QString& name, const std::optional<QByteArray>& pathText) {
    const QString package = m_support + QLatin1Char('/') + name;
    EXPECT_TRUE(QDir().mkpath(package));
    WriteBytes(package + QStringLiteral("/drawing.xml"), "<drawing/>");
    if (pathText) WriteBytes(package + QStringLiteral("/path.txt"), *pathText);
    return package;
  }
  // What the support folder holds once the removals a tidy-up handed on
  // have ended.
  QStringList supportItems() const {
    WaitForBackgroundRemovals();
    return QDir(m_support).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
  static QStringList Names(const QList<QVariantMap>& entries) {
    QStringList names;
    for (const QVariantMap& entry : entries) names << entry.value(QStringLiteral("name")).toString();
    return names;
  }

  QString m_support;
  std::unique_ptr<RecordingAppController> controller;
  QList<QList<QVariantMap>> asked;
  bool answer = false;
};

// A copy whose run goes on, in another program or in this one, is neither
// offered nor removed; once that run ends it is offered. A copy of no run
// (written before copies named theirs) is offered as any other.
TEST_F(AutosaveRecoveryTest, ACopyOfARunThatGoesOnIsLeftAloneUntilItEnds) {
  const QString live = GuidString();
  const QString ended = GuidString();
  const auto copy = [&](const QString& name, const QString& owner) {
    const QString package = makePackage(name, QByteArray("/docs/") + name.toUtf8());
    if (!owner.isEmpty()) WriteBytes(package + QLatin1Char('/') + g_autosaveOwnerFileName, owner.toLatin1());
  };
  copy(QStringLiteral("live.TWdraw_autosave"), live);
  copy(QStringLiteral("ended.TWdraw_autosave"), ended);
  copy(QStringLiteral("older.TWdraw_autosave"), QString());
  copy(QStringLiteral("own.TWdraw_autosave"), AutosaveOwnerGuid());
  MoveItemTimesBeforeThisRun(m_support);

  QProcess holder;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kOwnerLockVariable), AutosaveOwnerLockPath(m_support, live));
  environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  holder.setProcessEnvironment(environment);
  holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AutosaveOwnerChild.*")});
  ASSERT_TRUE(holder.waitForStarted(30000));
  QByteArray said;
  ASSERT_TRUE(SpinUntil([&] {
    said += holder.readAllStandardOutput();
    return said.contains("held\n") || holder.state() != QProcess::Running;
  }));
  ASSERT_TRUE(said.contains("held\n")) << said.toStdString();

  answer = false;  // Cancel
  controller->checkAutosave();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(Names(asked[0]),
            (QStringList{QStringLiteral("ended.TWdraw_autosave"), QStringLiteral("older.TWdraw_autosave")}));
  // The copies still being kept stay, with the live run's lock; the ended
  // run's lock goes with its copy.
  EXPECT_EQ(supportItems(),
            (QStringList{QFileInfo(AutosaveOwnerLockPath(m_support, live)).fileName(),
                         QStringLiteral("live.TWdraw_autosave"), QStringLiteral("own.TWdraw_autosave")}));

  holder.kill();
  ASSERT_TRUE(holder.waitForFinished(30000));
  controller->checkAutosave();
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(Names(asked[1]), QStringList{QStringLiteral("live.TWdraw_autosave")});
  EXPECT_EQ(supportItems(), QStringList{QStringLiteral("own.TWdraw_autosave")});
}

TEST_F(AutosaveRecoveryTest, OffersNothingWithoutPackagesOfTheExactExtension) {
  for (const bool folderExists : {true, false}) {
    SCOPED_TRACE(folderExists ? "other items only" : "no support folder");
    if (folderExists) {
      makePackage(QStringLiteral("a.twdraw_autosave"), QByteArray("/docs/a.TWdraw"));
      makePackage(QStringLiteral("b.TWdraw_damaged"), QByteArray("untitled"));
      makePackage(QStringLiteral("c.TWdraw"), QByteArray("untitled"));
      WriteBytes(m_support + QStringLiteral("/note.txt"), "x");
    } else {
      g_drawSupportFolder = home() + QStringLiteral("/missing");
    }
    const QStringList before = supportItems();
    controller->checkAutosave();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(controller->opened.isEmpty());
    EXPECT_EQ(supportItems(), before);
    EXPECT_TRUE(controller->autosaveOverride().isEmpty());
  }
}

TEST_F(AutosaveRecoveryTest, UnreadablePathFileIsLoggedAndRemovedWhileTheOthersAreOffered) {
  const qint64 cap = DRAppController::kMaxAutosavePathBytes;
  struct Case {
    const char* name;
    std::optional<QByteArray> text;  // none: no "path.txt"
    enum Special { kNone, kFolder, kPipe } special;
    bool readable;
  };
  const Case cases[] = {
      {"missing", std::nullopt, Case::kNone, false},
      {"invalid UTF-8", QByteArray("/docs/\xff\xfe.TWdraw"), Case::kNone, false},
      {"a sequence cut at the end", QByteArray("/docs/a\xc3"), Case::kNone, false},
      {"an overlong encoding", QByteArray("/docs/\xc0\xaf"), Case::kNone, false},
      {"a byte over the cap", QByteArray(cap + 1, 'a'), Case::kNone, false},
      {"a folder", std::nullopt, Case::kFolder, false},
      {"a named pipe", std::nullopt, Case::kPipe, false},
      {"exactly the cap", QByteArray(cap, 'a'), Case::kNone, true},
      {"non-ASCII", QStringLiteral("/docs/Zoë/Plän.TWdraw").toUtf8(), Case::kNone, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& item : supportItems()) RemoveItemTree(m_support + QLatin1Char('/') + item);
    asked.clear();
    // An earlier damaged copy under the name the new one would take.
    const QString older = makePackage(QStringLiteral("bad.TWdraw_damaged"), QByteArray("older"));
    const QString bad = makePackage(QStringLiteral("bad.TWdraw_autosave"), c.text);
    if (c.special == Case::kFolder) ASSERT_TRUE(QDir().mkpath(bad + QStringLiteral("/path.txt")));
    if (c.special == Case::kPipe)
      ASSERT_EQ(mkfifo(QFile::encodeName(bad + QStringLiteral("/path.txt")).constData(), 0600), 0);
    makePackage(QStringLiteral("good.TWdraw_autosave"), QByteArray("untitled"));

    LogCapture log;
    controller->checkAutosave();

    ASSERT_EQ(asked.size(), 1);
    if (c.readable) {
      EXPECT_EQ(Names(asked[0]),
                QStringList({QStringLiteral("bad.TWdraw_autosave"), QStringLiteral("good.TWdraw_autosave")}));
      EXPECT_EQ(asked[0][0].value(QStringLiteral("path")).toString(), QString::fromUtf8(*c.text));
      EXPECT_FALSE(log.text().contains(QStringLiteral("Can't read")));
      continue;
    }
    EXPECT_EQ(Names(asked[0]), QStringList({QStringLiteral("good.TWdraw_autosave")}));
    EXPECT_TRUE(log.text().contains(QStringLiteral("Can't read autosaved file ") + bad + QStringLiteral(": ")))
        << log.text().toStdString();
    // "path.txt" is written last: such a copy never held finished work. It
    // goes, and an older damaged copy is untouched.
    EXPECT_FALSE(QFileInfo::exists(bad));
    EXPECT_EQ(ReadBytes(older + QStringLiteral("/path.txt")), QByteArray("older"));
    EXPECT_EQ(supportItems(), QStringList({QStringLiteral("bad.TWdraw_damaged")}));
  }
}

TEST_F(AutosaveRecoveryTest, ACopyStillBeingWrittenIsNeverOfferedAndGoesUnlessAnAutosaveUnderWayWritesIt) {
  // What a kill leaves while an autosave writes: a save's name beside the
  // copy's own, with no "path.txt" yet, or with it but not yet swapped in.
  const QString copy = m_support + QStringLiteral("/A1B2.TWdraw_autosave");
  makePackage(QFileInfo(copy).fileName(), QByteArray("/docs/Plan.TWdraw"));
  {
    // Written by an autosave of this program under way, known by its name
    // whatever its time.
    SaveItemsRecord autosave(SaveTarget{copy});
    const QString writing = QFileInfo(autosave.partialPath()).fileName();
    makePackage(writing, std::nullopt);
    MoveItemTimesBeforeThisRun(m_support);
    controller->checkAutosave();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(Names(asked[0]), QStringList{QStringLiteral("A1B2.TWdraw_autosave")});
    EXPECT_EQ(supportItems(), QStringList{writing});
  }

  // Left by a run that was killed, they go however new their times.
  makePackage(QFileInfo(copy).fileName(), QByteArray("/docs/Plan.TWdraw"));
  makePackage(QFileInfo(SaveTemporaryPath(copy)).fileName(), std::nullopt);
  makePackage(QFileInfo(SaveTemporaryPath(copy)).fileName(), QByteArray("/docs/Plan.TWdraw"));
  asked.clear();
  controller->checkAutosave();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(Names(asked[0]), QStringList{QStringLiteral("A1B2.TWdraw_autosave")});
  EXPECT_TRUE(supportItems().isEmpty()) << supportItems().join(' ').toStdString();
}

TEST_F(AutosaveRecoveryTest, KilledBetweenTheSwapAndTheRemovalADrawingIsOfferedOnceWithItsNewestCopy) {
  FakeModelServices services;
  services.supportFolderPath = m_support;
  DRDrawing drawing;
  auto rect = std::make_unique<DRElementRectangle>();
  rect->setFrame(PtRect(10, 10, 40, 30));
  rect->setUnderConstruction(false);
  drawing.mutableElements().push_back(std::move(rect));
  // Each copy records the path the drawing had when it was written.
  auto edit = [&](const QString& name) {
    drawing.setFilePath(home() + QLatin1Char('/') + name);
    drawing.setDirty(true);
    drawing.setDirtySinceAutoSave(true);
    services.now += 200;
    drawing.forceAutosave();
    ASSERT_FALSE(drawing.autosaveFailed());
  };
  edit(QStringLiteral("Plan.TWdraw"));
  {
    // The replaced copy stays where the swap left it, as a kill leaves it.
    const AtomicSwapFaultHook previous =
        SetAtomicSwapFaultHook([](AtomicSwapStep step) { return step == AtomicSwapStep::Remove ? EIO : 0; });
    edit(QStringLiteral("Plan 2.TWdraw"));
    WaitForBackgroundRemovals();
    SetAtomicSwapFaultHook(previous);
  }
  // The two copies, beside the lock of the run that wrote them.
  ASSERT_EQ(supportItems().filter(QStringLiteral(".TWdraw_autosave")).size(), 2)
      << supportItems().join(' ').toStdString();
  MoveItemTimesBeforeThisRun(m_support);
  // The run that wrote the copies ends; this one offers them.
  EndAutosaveOwnership();

  answer = false;
  controller->checkAutosave();
  ASSERT_EQ(asked.size(), 1);
  ASSERT_EQ(Names(asked[0]), QStringList{QFileInfo(drawing.autosaveFile()).fileName()});
  EXPECT_EQ(asked[0][0].value(QStringLiteral("path")).toString(), home() + QStringLiteral("/Plan 2.TWdraw"));
  // Declined: nothing is left.
  EXPECT_TRUE(supportItems().isEmpty()) << supportItems().join(' ').toStdString();
}

// Where the file system cannot exchange, an autosave killed with the old
// copy moved aside leaves no copy under its name: the next start puts it
// back and offers it, and what the new copy's write left goes.
TEST_F(AutosaveRecoveryTest, ACopyAnAutosaveLeftMovedAsideIsPutBackAndOffered) {
  FakeModelServices services;
  services.supportFolderPath = m_support;
  DRDrawing drawing;
  drawing.setFilePath(home() + QStringLiteral("/Plan.TWdraw"));
  drawing.setDirty(true);
  drawing.setDirtySinceAutoSave(true);
  services.now += 200;
  drawing.forceAutosave();
  ASSERT_FALSE(drawing.autosaveFailed());
  const QString copy = drawing.autosaveFile();
  {
    // The new copy does not go in, nor the old one back: a kill between
    // the two moves leaves them so.
    const AtomicSwapFaultHook previous = SetAtomicSwapFaultHook([](AtomicSwapStep step) {
      const bool failing = step == AtomicSwapStep::Exchange || step == AtomicSwapStep::MoveInAfterAside ||
                           step == AtomicSwapStep::Restore;
      return failing ? (step == AtomicSwapStep::Exchange ? EINVAL : EIO) : 0;
    });
    AtomicSwapResult swap;
    const QString written = m_support + QStringLiteral("/written");
    ASSERT_TRUE(QDir().mkpath(written));
    WriteBytes(written + QStringLiteral("/drawing.xml"), "<drawing/>");
    EXPECT_FALSE(AtomicExchangeItem(written, copy, &swap));
    SetAtomicSwapFaultHook(previous);
    ASSERT_FALSE(swap.leftOverPath.isEmpty());
    ASSERT_TRUE(RenameItemWithoutReplacing(written, SaveTemporaryPath(copy)));
    ASSERT_FALSE(QFileInfo::exists(copy));
  }
  drawing.setAutosaveFile(QString());
  MoveItemTimesBeforeThisRun(m_support);
  // The run that wrote the copies ends; this one offers them.
  EndAutosaveOwnership();

  answer = false;
  controller->checkAutosave();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(Names(asked[0]), QStringList{QFileInfo(copy).fileName()});
  EXPECT_EQ(asked[0][0].value(QStringLiteral("path")).toString(), home() + QStringLiteral("/Plan.TWdraw"));
  EXPECT_TRUE(supportItems().isEmpty()) << supportItems().join(' ').toStdString();
}

// A copy declined or done with leaves its offered name before anything of
// it is removed: a kill part-way leaves no half copy for the next start.
TEST_F(AutosaveRecoveryTest, ACopyLeavesItsOfferedNameBeforeItIsRemoved) {
  const QString package = makePackage(QStringLiteral("1.TWdraw_autosave"), QByteArray("/docs/Plan.TWdraw"));
  int entries = 0;
  int underItsName = 0;
  const AtomicSwapFaultHook previous = SetAtomicSwapFaultHook([&](AtomicSwapStep step) {
    if (step != AtomicSwapStep::RemoveEntry) return 0;
    ++entries;
    if (QFileInfo::exists(package)) ++underItsName;
    return 0;
  });
  EXPECT_TRUE(DRAppController::removeAutosavePackage(package));
  SetAtomicSwapFaultHook(previous);
  EXPECT_EQ(entries, 3);
  EXPECT_EQ(underItsName, 0);
  EXPECT_TRUE(supportItems().isEmpty()) << supportItems().join(' ').toStdString();
}

TEST_F(AutosaveRecoveryTest, DeclineRemovesEveryPackageAtOnceAndALinkOnlyAsALink) {
  makePackage(QStringLiteral("1.TWdraw_autosave"), QByteArray("/docs/Plan.TWdraw"));
  makePackage(QStringLiteral("2.TWdraw_autosave"), QByteArray("untitled"));
  // A package that is a link to a folder elsewhere: only the link goes.
  const QString elsewhere = home() + QStringLiteral("/elsewhere");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  WriteBytes(elsewhere + QStringLiteral("/path.txt"), "untitled");
  WriteBytes(elsewhere + QStringLiteral("/keep.txt"), "keep");
  const QString link = m_support + QStringLiteral("/3.TWdraw_autosave");
  ASSERT_TRUE(QFile::link(elsewhere, link));

  answer = false;
  controller->checkAutosave();

  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].size(), 3);
  EXPECT_TRUE(controller->opened.isEmpty());
  EXPECT_TRUE(supportItems().isEmpty()) << supportItems().join(' ').toStdString();
  EXPECT_EQ(ReadBytes(elsewhere + QStringLiteral("/keep.txt")), QByteArray("keep"));
  EXPECT_TRUE(controller->oldAutosaveFiles().isEmpty());
  EXPECT_TRUE(controller->autosaveOverride().isEmpty());
}

TEST_F(AutosaveRecoveryTest, AcceptOpensEachUnderItsLockedTitleAndKeepsThemUntilQuit) {
  const QString plan = makePackage(QStringLiteral("1.TWdraw_autosave"), QByteArray("/docs/Plan.v2.TWdraw"));
  const QString untitled = makePackage(QStringLiteral("2.TWdraw_autosave"), QByteArray("untitled"));
  const QString broken = makePackage(QStringLiteral("3.TWdraw_autosave"), QByteArray("/docs/Broken.TWdraw"));
  controller->unopenable << QStringLiteral("3.TWdraw_autosave");

  answer = true;
  LogCapture log;
  controller->checkAutosave();

  EXPECT_EQ(controller->opened, QStringList({plan, untitled, broken}));
  EXPECT_EQ(controller->overrides, QStringList({QStringLiteral("Autosave of Plan.v2 [Locked]"),
                                                QStringLiteral("Autosave of untitled [Locked]"),
                                                QStringLiteral("Autosave of Broken [Locked]")}));
  EXPECT_TRUE(controller->autosaveOverride().isEmpty());
  EXPECT_EQ(controller->oldAutosaveFiles(), QStringList({plan, untitled}));
  EXPECT_TRUE(QFileInfo::exists(plan + QStringLiteral("/drawing.xml")));
  EXPECT_TRUE(QFileInfo::exists(untitled + QStringLiteral("/drawing.xml")));
  // The one that failed to open is set aside, not deleted.
  EXPECT_TRUE(log.text().contains(QStringLiteral("Can't open autosaved file ") + broken)) << log.text().toStdString();
  EXPECT_FALSE(QFileInfo::exists(broken));
  EXPECT_EQ(ReadBytes(m_support + QStringLiteral("/3.TWdraw_damaged/drawing.xml")), QByteArray("<drawing/>"));

  // What the quit does with them.
  for (const QString& package : controller->oldAutosaveFiles())
    EXPECT_TRUE(DRAppController::removeAutosavePackage(package));
  EXPECT_EQ(supportItems(), QStringList({QStringLiteral("3.TWdraw_damaged")}));
}

TEST_F(AutosaveRecoveryTest, RemovingAPackageNeverFollowsALinkNorTakesOtherItems) {
  const QString target = home() + QStringLiteral("/target");
  ASSERT_TRUE(QDir().mkpath(target));
  WriteBytes(target + QStringLiteral("/keep.txt"), "keep");
  struct Case {
    const char* name;
    const char* item;
    bool isLink;
    const char* suffix;  // added to the path handed over
    bool removed;
  };
  const Case cases[] = {
      {"a link", "l.TWdraw_autosave", true, "", true},
      {"a link with a trailing slash", "l.TWdraw_autosave", true, "/", true},
      {"a link with trailing slashes", "l.TWdraw_autosave", true, "//", true},
      {"a package", "p.TWdraw_autosave", false, "", true},
      {"another extension", "p.TWdraw", false, "", false},
      {"another case", "p.twdraw_autosave", false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = m_support + QLatin1Char('/') + QLatin1String(c.item);
    if (c.isLink) {
      ASSERT_TRUE(QFile::link(target, path));
    } else {
      makePackage(QLatin1String(c.item), QByteArray("untitled"));
    }
    EXPECT_EQ(DRAppController::removeAutosavePackage(path + QLatin1String(c.suffix)), c.removed);
    EXPECT_EQ(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !c.removed);
    EXPECT_EQ(ReadBytes(target + QStringLiteral("/keep.txt")), QByteArray("keep"));
    RemoveItemTree(path);
  }
}

// The texts of a column of the dialog's table, found by its identifier.
QStringList ColumnTexts(DRAutosaveRestorer* dialog, const QString& identifier) {
  QTableWidget* table = dialog->fileList();
  QStringList texts;
  for (int column = 0; column < table->columnCount(); ++column) {
    if (table->horizontalHeaderItem(column)->data(Qt::UserRole).toString() != identifier) continue;
    for (int row = 0; row < table->rowCount(); ++row) texts << table->item(row, column)->text();
  }
  return texts;
}

QPushButton* StandardButton(QDialog* dialog, QDialogButtonBox::StandardButton which) {
  auto* box = dialog->findChild<QDialogButtonBox*>();
  return box ? box->button(which) : nullptr;
}

TEST_F(AutosaveRecoveryTest, TheDialogListsTheEntriesAndItsButtonsAnswer) {
  controller->setAutosaveQuestion(nullptr);
  FakeHelpViewer help;
  ScriptedDialogs dialogs;
  const QString plan = makePackage(QStringLiteral("1.TWdraw_autosave"), QByteArray("/docs/work/Plan.TWdraw"));
  const QString untitled = makePackage(QStringLiteral("2.TWdraw_autosave"), QByteArray("untitled"));

  // Without a contact action: no contact button; help, then OK.
  dialogs.push([&](QDialog* dialog) {
    auto* restorer = qobject_cast<DRAutosaveRestorer*>(dialog);
    ASSERT_TRUE(restorer);
    EXPECT_EQ(ColumnTexts(restorer, QStringLiteral("name")),
              QStringList({QStringLiteral("Plan.TWdraw"), QStringLiteral("untitled")}));
    EXPECT_EQ(ColumnTexts(restorer, QStringLiteral("folder")), QStringList({QStringLiteral("/docs/work"), QString()}));
    EXPECT_TRUE(restorer->contactButton()->isHidden());
    restorer->helpButton()->click();
    StandardButton(dialog, QDialogButtonBox::Ok)->click();
  });
  controller->checkAutosave();
  ASSERT_EQ(dialogs.seen().size(), 1u);
  EXPECT_EQ(dialogs.seen()[0].className, QStringLiteral("DRAutosaveRestorer"));
  EXPECT_EQ(help.shown, (std::vector<std::pair<int64_t, QString>>{{61, QString()}}));
  EXPECT_EQ(controller->oldAutosaveFiles(), QStringList({plan, untitled}));

  // With one: the button shows and hands over the dialog; Cancel declines.
  for (const QString& package : controller->oldAutosaveFiles()) DRAppController::removeAutosavePackage(package);
  const QString again = makePackage(QStringLiteral("3.TWdraw_autosave"), QByteArray("untitled"));
  QWidget* contacted = nullptr;
  DRAutosaveRestorer::setContactAction([&](QWidget* dialog) { contacted = dialog; });
  dialogs.push([&](QDialog* dialog) {
    auto* restorer = qobject_cast<DRAutosaveRestorer*>(dialog);
    ASSERT_TRUE(restorer);
    EXPECT_FALSE(restorer->contactButton()->isHidden());
    restorer->contactButton()->click();
    EXPECT_EQ(contacted, dialog);
    EXPECT_TRUE(dialog->property("isTWProblem").toBool());
    StandardButton(dialog, QDialogButtonBox::Cancel)->click();
  });
  controller->opened.clear();
  controller->checkAutosave();
  EXPECT_EQ(dialogs.seen().size(), 2u);
  EXPECT_TRUE(contacted);
  EXPECT_TRUE(controller->opened.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(again));
}

TEST_F(AutosaveRecoveryTest, TheQuestionSitsOverTheFrontDocumentWindow) {
  controller->setAutosaveQuestion(nullptr);
  ScriptedDialogs dialogs;
  makePackage(QStringLiteral("1.TWdraw_autosave"), QByteArray("untitled"));
  QList<CSDocumentWC*> windows;
  for (const QString& title : {QStringLiteral("Back"), QStringLiteral("Front")}) {
    auto* window = new CSDocumentWC(std::make_unique<TestDocument>());
    window->setTitle(title);
    window->window()->resize(300, 200);
    MakeKeyAndOrderFront(window->window());
    windows << window;
  }
  QWidget* parent = nullptr;
  dialogs.push([&](QDialog* dialog) {
    parent = dialog->parentWidget();
    dialog->reject();
  });
  controller->checkAutosave();
  ASSERT_EQ(dialogs.seen().size(), 1u);
  EXPECT_EQ(parent, windows[1]->window());
}

TEST_F(AutosaveRecoveryTest, AWindowComingForwardLeavesTheQuestionOnTop) {
  auto* document = new CSDocumentWC(std::make_unique<TestDocument>());
  document->setTitle(QStringLiteral("Reopened"));
  document->window()->resize(300, 200);
  MakeKeyAndOrderFront(document->window());
  ASSERT_TRUE(QTest::qWaitForWindowActive(document->window()));

  DRAutosaveRestorer dialog({QVariantMap{{QStringLiteral("name"), QStringLiteral("1.TWdraw_autosave")},
                                         {QStringLiteral("path"), QStringLiteral("untitled")}}},
                            document->window());
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  // The reopened window is brought forward a moment after launch.
  MakeKeyAndOrderFront(document->window());
  Spin();
  EXPECT_EQ(QApplication::activeWindow(), &dialog);
  dialog.hide();
}

}  // namespace
