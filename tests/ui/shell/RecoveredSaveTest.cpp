// A drawing recovered after a crash (from its autosave copy, or from a save
// that did not finish) saved back to its own file: Save As starts in the
// file's folder under its name, Original Folder goes there, replacing the
// file puts the recovered work over it, and a window still open on the old
// version follows. The save questions name the drawing, not the copy.

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include "ShellTestSupport.h"
#include "TestFiles.h"
#include "interchange/DRInterchangeServices.h"
#include "model/DRElementRectangle.h"
#include "model/DRKeyTable.h"
#include "model/ElementTestSupport.h"
#include "model/SavedDrawings.h"
#include "platform/AtomicSwap.h"
#include "support/widgets/CSFilePanel.h"
#include "ui/ScriptedAlerts.h"
#include "ui/ScriptedDialogs.h"
#include "ui/editor/EditorSetup.h"
#include "ui/shell/DRAppController.h"
#include "ui/shell/DRPrefController.h"
#include "ui/shell/DRSaveFormatVC.h"
#include "ui/shell/DRWindowController.h"

namespace {

// Past launch, with nothing of a real launch but the end of it: opening a
// file opens it at once.
class LaunchedController : public DRAppController {
 public:
  void initOnLaunch() override {}
  void initAfterLaunch() override {}
  QWidget* openUntitledWithTabIdentifier(const QString&) override { return nullptr; }
};

size_t ElementsInFile(const QString& path) {
  WaitForBackgroundRemovals();
  DRDrawing drawing;
  if (!drawing.loadNativeFile(path)) return 0;
  return drawing.elements().size();
}

// What the save panel showed when it came, and where Original Folder took it.
struct PanelSeen {
  QString folder;
  QString name;
  QString originalPath;
  QString originalName;
  QString afterOriginalFolder;
};

}  // namespace

class RecoveredSaveTest : public ShellTest {
 protected:
  enum class Kind { kAutosave, kUnfinishedSave };

  void SetUp() override {
    ShellTest::SetUp();
    SetupEditorResources();
    CreateXmlDecoder();
    SetModelServices(&services);
    m_maximize = DRPrefController::sharedInstance().maximizeNewDocs();
    DRPrefController::sharedInstance().setMaximizeNewDocs(false);
    CSDocumentWC::setSaveTypes({QStringLiteral("TWdraw"), QStringLiteral("png")});
    CSFilePanel::setPackageExtensions({g_drawingExtension, g_autosaveExtension});
    m_support = home() + QStringLiteral("/support");
    ASSERT_TRUE(QDir().mkpath(m_support));
    g_drawSupportFolder = m_support;
    folder = home() + QStringLiteral("/files/work");
    ASSERT_TRUE(QDir().mkpath(folder));
    crash = folder + QStringLiteral("/crash.TWdraw");
    controller.applicationDidFinishLaunching();
    controller.setAutosaveQuestion([](const QList<QVariantMap>&) { return true; });
  }
  void TearDown() override {
    ShellTest::TearDown();
    g_drawSupportFolder.clear();
    SetModelServices(nullptr);
    DRPrefController::sharedInstance().setMaximizeNewDocs(m_maximize);
  }
  QString home() const { return QDir::homePath(); }

  // The drawing as saved before the crash, an hour ago: one rectangle.
  void saveOriginal() {
    WaitForBackgroundRemovals();
    ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
    SaveRectanglesDrawing(crash, 1);
    AgeItem(crash, 1);
  }

  // The copy of `original` ("untitled" for a drawing never saved) that an
  // autosave left, with two rectangles, opened as the user accepts it.
  DRWindowController* recoverAutosave(const QString& original) {
    const QString package = m_support + QStringLiteral("/0A1B2C3D%1.TWdraw_autosave").arg(++m_packages);
    SaveRectanglesDrawing(package, 2);
    WriteBytes(package + QStringLiteral("/path.txt"), original.toUtf8());
    const QList<CSDocumentWC*> before = OrderedControllers();
    controller.checkAutosave();
    return newController(before);
  }
  // The whole version a killed save of crash.TWdraw left beside it, with two
  // rectangles, offered as crash.TWdraw opens and accepted; the drawing's
  // own window is `*opened`.
  DRWindowController* recoverUnfinishedSave(DRWindowController** opened) {
    const QString leftover = folder + QStringLiteral("/crash (saved 1A2B3C4D).TWdraw");
    SaveRectanglesDrawing(leftover, 2);
    AgeItem(leftover, 0.5);
    *opened = ControllerOfWindow(controller.openFileWithTabIdentifier(crash, QString()));
    for (CSDocumentWC* each : OrderedControllers()) {
      if (each != *opened) return qobject_cast<DRWindowController*>(each);
    }
    return nullptr;
  }
  DRWindowController* recover(Kind kind, DRWindowController** opened) {
    if (kind == Kind::kAutosave) return recoverAutosave(crash);
    return recoverUnfinishedSave(opened);
  }

  static DRWindowController* newController(const QList<CSDocumentWC*>& before) {
    for (CSDocumentWC* each : OrderedControllers()) {
      if (!before.contains(each)) return qobject_cast<DRWindowController*>(each);
    }
    return nullptr;
  }

  // Runs Save As on the window; the panel is looked at, sent elsewhere and
  // back with Original Folder, then cancelled, or answered by `choose`.
  PanelSeen saveAs(DRWindowController* window, const std::function<void(QFileDialog*)>& choose = nullptr) {
    ScriptedDialogs dialogs;
    PanelSeen seen;
    dialogs.push([&](QDialog* dialog) {
      auto* panel = qobject_cast<QFileDialog*>(dialog);
      seen.folder = panel->directory().absolutePath();
      seen.name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
      auto* accessory = dynamic_cast<DRSaveFormatVC*>(window->formatVC());
      if (accessory) {
        seen.originalPath = accessory->originalPath();
        seen.originalName = accessory->originalName();
        panel->setDirectory(home());
        accessory->originalFolderButton()->click();
        seen.afterOriginalFolder = panel->directory().absolutePath();
      }
      if (choose) {
        choose(panel);
      } else {
        dialog->reject();
      }
    });
    window->saveDocumentAs(nullptr);
    Spin();
    return seen;
  }
  // Chooses crash.TWdraw in its folder; the panel asks before replacing it,
  // and the answer is Replace.
  void chooseCrash(QFileDialog* panel) {
    panel->setDirectory(folder);
    panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("crash.TWdraw"));
    QMetaObject::invokeMethod(panel, "accept");
    ASSERT_EQ(alerts.pendingCount(), 1);
    EXPECT_EQ(alerts.pending()->text(), CSFilePanel::replaceQuestion(QStringLiteral("crash.TWdraw")));
    EXPECT_TRUE(alerts.answer(QStringLiteral("Replace")));
  }

  DRInterchangeServices services;
  ScriptedAlerts alerts;
  LaunchedController controller;
  SettingsScope settings;
  QString folder, crash;

 private:
  QString m_support;
  int m_packages = 0;
  bool m_maximize = false;
};

TEST_F(RecoveredSaveTest, SaveAsStartsInTheDrawingsFolderUnderItsNameAndOriginalFolderGoesThere) {
  for (const Kind kind : {Kind::kAutosave, Kind::kUnfinishedSave}) {
    SCOPED_TRACE(kind == Kind::kAutosave ? "autosave copy" : "unfinished save");
    saveOriginal();
    DRWindowController* opened = nullptr;
    DRWindowController* recovered = recover(kind, &opened);
    ASSERT_NE(recovered, nullptr);
    ASSERT_TRUE(recovered->drawing()->autosaveRecoveryDoc());
    EXPECT_TRUE(recovered->filePath().isEmpty());
    const PanelSeen seen = saveAs(recovered);
    EXPECT_EQ(seen.folder, folder);
    EXPECT_EQ(seen.name, QStringLiteral("crash.TWdraw"));
    EXPECT_EQ(seen.originalName, QStringLiteral("crash.TWdraw"));
    EXPECT_EQ(seen.originalPath, folder);
    EXPECT_EQ(seen.afterOriginalFolder, folder);
    CloseAllWindows();
  }
}

TEST_F(RecoveredSaveTest, ACopyWhoseFolderIsGoneStartsWhereANewDrawingWould) {
  DRWindowController* recovered = recoverAutosave(home() + QStringLiteral("/gone/crash.TWdraw"));
  ASSERT_NE(recovered, nullptr);
  const QString newDrawingsFolder = CSFilePanel::startingFolder();
  const PanelSeen seen = saveAs(recovered);
  EXPECT_EQ(seen.folder, newDrawingsFolder);
  EXPECT_EQ(seen.name, QStringLiteral("crash.TWdraw"));
  // No original folder: the button leaves the panel where it is.
  EXPECT_TRUE(seen.originalPath.isEmpty());
  EXPECT_EQ(seen.afterOriginalFolder, QDir(home()).absolutePath());
}

// Replacing the file puts the recovered work over it; a window on the old
// version reads the saved file when it has no changes of its own, and with
// changes asks before its save would put them back over the recovered work.
TEST_F(RecoveredSaveTest, ReplacingTheFilePutsTheRecoveredWorkOverItAndAWindowOnItFollows) {
  enum class Other { kNone, kClean, kEdited };
  for (const Other other : {Other::kNone, Other::kClean, Other::kEdited}) {
    SCOPED_TRACE(other == Other::kNone ? "no other window" : other == Other::kClean ? "clean" : "edited");
    saveOriginal();
    DRWindowController* original = nullptr;
    if (other != Other::kNone) {
      original = ControllerOfWindow(controller.openFileWithTabIdentifier(crash, QString()));
      ASSERT_NE(original, nullptr);
      ASSERT_EQ(original->drawing()->elements().size(), 1u);
    }
    if (other == Other::kEdited) {
      for (int i = 0; i < 2; ++i) {
        auto rectangle = std::make_unique<DRElementRectangle>();
        rectangle->setFrame(PtRect(200 + 40 * i, 100, 30, 30));
        original->drawing()->mutableElements().push_back(std::move(rectangle));
      }
      original->drawing()->setDirty(true);
    }
    DRWindowController* recovered = recoverAutosave(crash);
    ASSERT_NE(recovered, nullptr);
    saveAs(recovered, [this](QFileDialog* panel) { chooseCrash(panel); });
    EXPECT_EQ(alerts.pendingCount(), 0);
    EXPECT_EQ(ElementsInFile(crash), 2u);
    EXPECT_EQ(recovered->filePath(), crash);
    EXPECT_FALSE(recovered->drawing()->autosaveRecoveryDoc());
    EXPECT_FALSE(recovered->drawing()->isDirty());

    if (other == Other::kClean) {
      EXPECT_EQ(original->drawing()->elements().size(), 2u);
      EXPECT_FALSE(original->drawing()->isDirty());
      EXPECT_FALSE(original->fileReplacedElsewhere());
    } else if (other == Other::kEdited) {
      // Its own work stays; its save asks first, and Cancel keeps the file.
      EXPECT_EQ(original->drawing()->elements().size(), 3u);
      EXPECT_TRUE(original->fileReplacedElsewhere());
      original->saveDocument(nullptr);
      ASSERT_EQ(alerts.pendingCount(), 1);
      EXPECT_EQ(alerts.asked().back().message, QStringLiteral("\"crash.TWdraw\" was saved from another window."));
      EXPECT_EQ(alerts.asked().back().buttons, QStringList({"Save As…", "Cancel", "Replace"}));
      EXPECT_TRUE(alerts.answer(QStringLiteral("Cancel")));
      Spin();
      EXPECT_EQ(ElementsInFile(crash), 2u);
      EXPECT_TRUE(original->drawing()->isDirty());
      // Replace puts that window's version there, as asked, and the
      // recovered window, without changes, reads it in turn.
      original->saveDocument(nullptr);
      EXPECT_TRUE(alerts.answer(QStringLiteral("Replace")));
      Spin();
      EXPECT_EQ(ElementsInFile(crash), 3u);
      EXPECT_FALSE(original->fileReplacedElsewhere());
      EXPECT_EQ(recovered->drawing()->elements().size(), 3u);
    }
    CloseAllWindows();
  }
}

// A window that reads its file again because another window saved over it
// stays where the user has it, wherever the saving window stands; File >
// Revert takes the frame the file was saved with.
TEST_F(RecoveredSaveTest, AWindowThatReadsItsFileAgainAfterAnotherWindowsSaveKeepsItsFrame) {
  saveOriginal();
  DRWindowController* original = ControllerOfWindow(controller.openFileWithTabIdentifier(crash, QString()));
  ASSERT_NE(original, nullptr);
  const QRect mine(72, 168, 420, 300);
  original->window()->setGeometry(mine);
  DRWindowController* recovered = recoverAutosave(crash);
  ASSERT_NE(recovered, nullptr);
  struct Row {
    const char* name;
    QRect saver;
  };
  // The saving window away from it, and just over its title bar.
  const Row rows[] = {{"away", QRect(380, 120, 400, 300)}, {"over its title bar", QRect(69, 160, 430, 310)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    recovered->window()->setGeometry(row.saver);
    Spin();
    const size_t before = original->drawing()->elements().size();
    if (recovered->filePath().isEmpty()) {
      saveAs(recovered, [this](QFileDialog* panel) { chooseCrash(panel); });
    } else {
      recovered->drawing()->mutableElements().pop_back();
      recovered->drawing()->setDirty(true);
      recovered->saveDocument(nullptr);
      Spin();
    }
    ASSERT_EQ(alerts.pendingCount(), 0);
    ASSERT_NE(original->drawing()->elements().size(), before);  // it read the file again
    EXPECT_EQ(original->window()->geometry(), mine);
  }

  // With the saving window out of the way, Revert puts the window where the
  // file was saved from.
  recovered->window()->setGeometry(QRect(10, 520, 300, 60));
  Spin();
  original->revertAlertEnded(nullptr, CSDocumentWC::kAlertFirstButton);
  EXPECT_EQ(original->window()->geometry(), rows[1].saver);
}

TEST_F(RecoveredSaveTest, TheCloseQuestionNamesTheDrawingAndTheTitleStillNamesTheCopy) {
  struct Case {
    const char* name;
    QString original;
    const char* question;
    const char* title;
  };
  const Case cases[] = {
      {"saved", crash, "Save changes to crash?", "Autosave of crash [Locked]"},
      {"untitled", QStringLiteral("untitled"), "Save changes to untitled?", "Autosave of untitled [Locked]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DRWindowController* recovered = recoverAutosave(c.original);
    ASSERT_NE(recovered, nullptr);
    EXPECT_EQ(recovered->miniaturizedTitle(), QString::fromUtf8(c.title));
    recovered->performClose();
    ASSERT_EQ(alerts.pendingCount(), 1);
    EXPECT_EQ(alerts.asked().back().message, QString::fromUtf8(c.question));
    EXPECT_TRUE(alerts.answer(QStringLiteral("Cancel")));
    Spin();
    CloseAllWindows();
  }
}
