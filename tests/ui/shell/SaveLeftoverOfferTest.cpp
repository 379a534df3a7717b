// A drawing opened beside what saves of it that did not finish left: the
// newest whole version newer than the drawing is offered as an autosave
// copy is, and opened as a locked copy kept until quit; the rest goes.

#include <QDir>
#include <QLabel>

#include "ShellTestSupport.h"
#include "TestFiles.h"
#include "interchange/DRInterchangeServices.h"
#include "model/DRKeyTable.h"
#include "model/ElementTestSupport.h"
#include "model/SavedDrawings.h"
#include "platform/AtomicSwap.h"
#include "support/CSAlertPresenter.h"
#include "support/SaveLeftovers.h"
#include "ui/editor/EditorSetup.h"
#include "ui/shell/DRAppController.h"
#include "ui/shell/DRAutosaveRestorer.h"
#include "ui/shell/DRPrefController.h"
#include "ui/shell/DRWindowController.h"

namespace {

// What the folder holds once the old versions that saves replaced are gone.
QStringList Entries(const QString& folder) {
  WaitForBackgroundRemovals();
  QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

}  // namespace

class SaveLeftoverOfferTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetupEditorResources();
    CreateXmlDecoder();
    SetModelServices(&services);
    CSRecordingAlertPresenter::shared().clear();
    m_maximize = DRPrefController::sharedInstance().maximizeNewDocs();
    DRPrefController::sharedInstance().setMaximizeNewDocs(false);
    m_folder = home() + QStringLiteral("/files");
    ASSERT_TRUE(QDir().mkpath(m_folder));
    controller.setAutosaveQuestion([this](const QList<QVariantMap>& entries) {
      asked << entries;
      return answer;
    });
    // The drawing, saved three hours ago with one rectangle; a save an hour
    // ago that got as far as a whole package with two, and one that was
    // killed while writing.
    plan = m_folder + QStringLiteral("/Plan.TWdraw");
    leftover = m_folder + QStringLiteral("/Plan (saved 1A2B3C4D).TWdraw");
    ASSERT_NO_FATAL_FAILURE(SaveRectanglesDrawing(plan, 1));
    ASSERT_NO_FATAL_FAILURE(SaveRectanglesDrawing(leftover, 2));
    partial = m_folder + QStringLiteral("/Plan (saving 0000FFFF).TWdraw");
    ASSERT_TRUE(QDir().mkpath(partial + QStringLiteral("/Images")));
    AgeItem(plan, 3);
    AgeItem(leftover, 1);
    AgeItem(partial, 1);
  }
  void TearDown() override {
    ShellTest::TearDown();
    SetModelServices(nullptr);
    DRPrefController::sharedInstance().setMaximizeNewDocs(m_maximize);
    CSRecordingAlertPresenter::shared().clear();
  }

  DRInterchangeServices services;
  DRAppController controller;
  SettingsScope settings;
  QList<QList<QVariantMap>> asked;
  bool answer = false;
  QString plan, leftover, partial;

 private:
  QString m_folder;
  bool m_maximize = false;
};

TEST_F(SaveLeftoverOfferTest, DeclinedTheNewerVersionGoesWithTheRest) {
  DRWindowController* opened = ControllerOfWindow(controller.openFileWithTabIdentifier(plan, QString()));
  ASSERT_NE(opened, nullptr);

  ASSERT_EQ(asked.size(), 1);
  ASSERT_EQ(asked[0].size(), 1);
  EXPECT_EQ(asked[0][0].value("name").toString(), QStringLiteral("Plan (saved 1A2B3C4D).TWdraw"));
  EXPECT_EQ(asked[0][0].value("path").toString(), plan);
  EXPECT_TRUE(asked[0][0].value(DRAutosaveRestorer::kUnfinishedSaveKey).toBool());
  EXPECT_EQ(OrderedControllers().size(), 1);
  EXPECT_EQ(opened->drawing()->elements().size(), 1u);
  EXPECT_EQ(Entries(QFileInfo(plan).path()), QStringList({"Plan.TWdraw"}));
  EXPECT_TRUE(controller.saveLeftovers().isEmpty());
}

// A save killed on a file system that cannot exchange, with the drawing
// moved aside for the moment of the move: opening it puts it back first,
// and then offers the newer version as ever.
TEST_F(SaveLeftoverOfferTest, ADrawingASaveLeftMovedAsideIsPutBackWhenOpened) {
  const QString aside = QFileInfo(plan).path() + QStringLiteral("/.Plan.TWdraw.old-1a2b3c");
  ASSERT_TRUE(QDir().rename(plan, aside));
  DRWindowController* opened = ControllerOfWindow(controller.openFileWithTabIdentifier(plan, QString()));
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->drawing()->elements().size(), 1u);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0][0].value("name").toString(), QStringLiteral("Plan (saved 1A2B3C4D).TWdraw"));
  EXPECT_EQ(Entries(QFileInfo(plan).path()), QStringList({"Plan.TWdraw"}));
}

TEST_F(SaveLeftoverOfferTest, AcceptedItOpensAsALockedCopyKeptUntilQuit) {
  answer = true;
  DRWindowController* original = ControllerOfWindow(controller.openFileWithTabIdentifier(plan, QString()));
  ASSERT_NE(original, nullptr);
  ASSERT_EQ(asked.size(), 1);
  ASSERT_EQ(OrderedControllers().size(), 2);
  DRWindowController* copy = nullptr;
  for (CSDocumentWC* each : OrderedControllers()) {
    if (each != original) copy = qobject_cast<DRWindowController*>(each);
  }
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->drawing()->elements().size(), 2u);
  EXPECT_EQ(copy->window()->windowTitle().remove(QStringLiteral("[*]")),
            QStringLiteral("Unfinished save of Plan [Locked]"));
  EXPECT_TRUE(copy->drawing()->isLocked());
  EXPECT_TRUE(copy->drawing()->autosaveRecoveryDoc());
  EXPECT_TRUE(copy->drawing()->filePath().isEmpty());
  EXPECT_TRUE(copy->drawing()->isDirty());
  EXPECT_EQ(copy->titleForSaveName(), QStringLiteral("Plan.TWdraw"));
  EXPECT_EQ(controller.saveLeftovers(), QStringList({leftover}));
  EXPECT_EQ(Entries(QFileInfo(plan).path()), QStringList({"Plan (saved 1A2B3C4D).TWdraw", "Plan.TWdraw"}));

  // Saving the drawing meanwhile leaves the copy's file alone.
  ASSERT_TRUE(original->drawing()->save());
  EXPECT_TRUE(QFileInfo::exists(leftover + QStringLiteral("/drawing.xml")));
  EXPECT_TRUE(CSRecordingAlertPresenter::shared().alerts().empty());

  controller.prepareToQuit();
  EXPECT_FALSE(QFileInfo::exists(leftover));
  EXPECT_TRUE(controller.saveLeftovers().isEmpty());
}

TEST_F(SaveLeftoverOfferTest, NothingIsAskedWithoutAWholeNewerVersion) {
  // The whole one is older than the drawing and there is no backup yet:
  // the version a killed save replaced, which becomes the backup, or goes
  // without backups.
  AgeItem(leftover, 5);
  const bool keep = DRPrefController::sharedInstance().keepBackups();
  DRPrefController::sharedInstance().setKeepBackups(false);
  ASSERT_NE(controller.openFileWithTabIdentifier(plan, QString()), nullptr);
  DRPrefController::sharedInstance().setKeepBackups(keep);
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(OrderedControllers().size(), 1);
  EXPECT_EQ(Entries(QFileInfo(plan).path()), QStringList({"Plan.TWdraw"}));
}

TEST_F(SaveLeftoverOfferTest, WithBackupsTheVersionAKilledSaveReplacedBecomesTheBackup) {
  AgeItem(leftover, 5);
  const QByteArray replaced = ReadBytes(leftover + QStringLiteral("/drawing.xml"));
  const bool keep = DRPrefController::sharedInstance().keepBackups();
  DRPrefController::sharedInstance().setKeepBackups(true);
  ASSERT_NE(controller.openFileWithTabIdentifier(plan, QString()), nullptr);
  DRPrefController::sharedInstance().setKeepBackups(keep);
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(Entries(QFileInfo(plan).path()), QStringList({"Plan.TWdraw", "Plan~.TWdraw"}));
  EXPECT_EQ(ReadBytes(QFileInfo(plan).path() + QStringLiteral("/Plan~.TWdraw/drawing.xml")), replaced);
}

TEST_F(SaveLeftoverOfferTest, TheQuestionSaysWhatItOffers) {
  QVariantMap entry{{"name", QFileInfo(leftover).fileName()}, {"path", plan}};
  DRAutosaveRestorer autosave({entry});
  entry.insert(DRAutosaveRestorer::kUnfinishedSaveKey, true);
  DRAutosaveRestorer unfinished({entry});
  auto text = [](QDialog& dialog) { return dialog.findChild<QLabel*>()->text(); };
  EXPECT_TRUE(text(autosave).startsWith(QStringLiteral("These drawings had changes that were not saved.")));
  EXPECT_TRUE(text(unfinished).startsWith(QStringLiteral("A save of this drawing did not finish;")));
}
