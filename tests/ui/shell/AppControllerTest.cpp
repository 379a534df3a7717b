// The application controller: opening by kind, the lists kept across
// launches, the unit and switch commands, help and the launch steps.

#include <QAction>
#include <QFileDialog>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>

#include "ShellTestSupport.h"
#include "testkit/FakeDesktopBus.h"
#include "ui/ScriptedDialogs.h"
#include "ui/FakeHelpViewer.h"
#include "ui/NotificationRecorder.h"
#include "model/DRDrawing.h"
#include "model/DRKeyTable.h"
#include "ui/editor/DRClipboardServices.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/EditorSetup.h"
#include "ui/shell/CSStartup.h"
#include "ui/shell/DRAppController.h"
#include "ui/shell/DRPrefController.h"
#include "ui/shell/DRSleepGuard.h"
#include "ui/shell/DRWindowController.h"
#include "ui/shell/ShellResources.h"

namespace {

// Notes which opener each path reached; the native opener answers a real
// drawing window when asked to.
class RecordingOpeners : public DRFileOpeners {
 public:
  // Each entry is "kind name", in call order, for example "image d.png".
  QStringList calls;
  // When true, openDrawFile builds and shows a real drawing window instead of returning null.
  bool makeWindows = false;

  QWidget* openClippingFile(const QString& path, const QString&) override { return note("clipping", path); }
  QWidget* openDrawFile(const QString& path, const QString&) override {
    note("draw", path);
    if (!makeWindows) return nullptr;
    auto drawing = std::make_unique<DRDrawing>();
    drawing->setFilePath(path);
    // The controller is created with new and is not deleted here; the test relies on the window it
    // shows.
    auto* controller = new DRWindowController(std::move(drawing));
    controller->setTitle(LastPathComponent(path));
    controller->window()->show();
    return controller->window();
  }
  QWidget* openImageFile(const QString& path, const QString&) override { return note("image", path); }
  QWidget* openEmfFile(const QString& path, const QString&) override { return note("emf", path); }
  QWidget* openSvgFile(const QString& path, const QString&) override { return note("svg", path); }

 private:
  // Records the call and returns null, so none of these openers ever produces a window.
  QWidget* note(const char* kind, const QString& path) {
    calls << QString::fromLatin1(kind) + QLatin1Char(' ') + LastPathComponent(path);
    return nullptr;
  }
};

DRGradient GradientWithStops(int count) {
  DRGradient gradient;
  CSGradient::Stops stops;
  for (int i = 0; i < count; ++i) {
    // Positions spread evenly from 0 to kGradientStopScale, multiplied in 64 bits. With count 3
    // they are 0, scale/2 and scale. max(1, ...) keeps a one-stop gradient from dividing by zero
    // and puts its stop at 0. Adding i gives each stop its own colour, so a reordering would fail
    // equality.
    stops.push_back(CSGradientStop{int64_t(i) * kGradientStopScale / std::max(1, count - 1), Kolor(0x64000000u + uint32_t(i))});
  }
  gradient.setStops(stops);
  return gradient;
}

QAction* TaggedItem(QObject* parent, int tag) {
  auto* item = new QAction(parent);
  // The unit command reads the "tag" property. The parent owns and deletes the action.
  item->setProperty("tag", tag);
  return item;
}

}  // namespace

class AppControllerTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The drawing file's key table, as launch installs it before anything reads.
    CreateXmlDecoder();
    // Opening now goes through the recorder instead of the real openers.
    controller.setFileOpeners(&openers);
  }
  void TearDown() override {
    ShellTest::TearDown();
    // The recorder is unset after the base teardown, so nothing can reach it once this fixture is
    // gone.
    controller.setFileOpeners(nullptr);
  }

  // openers is declared before controller, so it is destroyed after the controller that holds a
  // pointer to it.
  RecordingOpeners openers;
  DRAppController controller;
};

TEST_F(AppControllerTest, FilesOpenThroughTheOpenerOfTheirKind) {
  struct Case {
    const char* name;
    const char* opener;
  };
  const Case cases[] = {
      {"a.TWdraw", "draw"},         {"b.TWDRAW", "draw"},   {"c.TWdraw_autosave", "draw"}, {"d.png", "image"},
      {"e.JPG", "image"},           {"f.svg", "svg"},       {"g.SvG", "svg"},              {"h.emf", "emf"},
      {"i.pictClipping", "clipping"}, {"j.foo", "image"}, {"notes", "image"},
  };
  // The extension is matched without regard to case. An autosave package goes to the draw opener,
  // while an unknown extension or none at all falls through to the image opener.
  for (const Case& c : cases) {
    const QString path = home() + QStringLiteral("/files/") + QString::fromLatin1(c.name);
    openers.calls.clear();
    // Null because the recorder builds no windows unless makeWindows is set.
    EXPECT_EQ(controller.openFileWithTabIdentifier(path, QString()), nullptr);
    EXPECT_EQ(openers.calls, QStringList{QString::fromLatin1(c.opener) + QLatin1Char(' ') + QString::fromLatin1(c.name)})
        << c.name;
  }
}

TEST_F(AppControllerTest, AnAutosavePackageOpensLockedDirtyAndWithoutAPath) {
  openers.makeWindows = true;
  CSDocumentWC::setSaveTypes({QStringLiteral("TWdraw"), QStringLiteral("png")});
  // With TWdraw as the first save type and the last format index at 0, the name offered in Save As
  // ends in ".TWdraw".
  CSDocumentWC::setLastFormatIndex(0);
  // Save As offers the drawing's own name (an untitled one's "Untitled"),
  // never the title's autosave wording.
  auto offeredName = [](DRWindowController* recovered) {
    // The scripted handler reads the name the Save panel proposes and then rejects the panel, so
    // nothing is written.
    ScriptedDialogs dialogs;
    QString offered;
    dialogs.push([&](QDialog* dialog) {
      offered = LastPathComponent(qobject_cast<QFileDialog*>(dialog)->selectedFiles().value(0));
      dialog->reject();
    });
    recovered->showSavePanel(CSDocumentWC::kSaveAs, false);
    Spin();
    return offered;
  };
  controller.setAutosaveOverride(QStringLiteral("Autosave of untitled [Locked]"));
  // An empty recovered path stands for a drawing that never had a file, which is why "Untitled" is
  // expected below.
  controller.setRecoveredPath(QString());
  QWidget* untitled = controller.openFileWithTabIdentifier(home() + QStringLiteral("/files/1.TWdraw_autosave"), {});
  ASSERT_NE(untitled, nullptr);
  auto* untitledController = qobject_cast<DRWindowController*>(CSDocumentWC::controllerOf(WindowOfWidget(untitled)));
  ASSERT_NE(untitledController, nullptr);
  EXPECT_EQ(offeredName(untitledController), QStringLiteral("Untitled.TWdraw"));

  controller.setAutosaveOverride(QStringLiteral("Autosave of Plan [Locked]"));
  // The recovered path supplies the name that Save As offers ("Plan"); the drawing itself is still
  // opened without a path.
  controller.setRecoveredPath(home() + QStringLiteral("/elsewhere/Plan.TWdraw"));
  const QString package = home() + QStringLiteral("/files/1234.TWdraw_autosave");
  QWidget* window = controller.openFileWithTabIdentifier(package, QString());
  ASSERT_NE(window, nullptr);
  auto* opened = qobject_cast<DRWindowController*>(CSDocumentWC::controllerOf(WindowOfWidget(window)));
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->drawing()->isLocked());
  EXPECT_TRUE(opened->drawing()->isDirty());
  EXPECT_TRUE(opened->drawing()->autosaveRecoveryDoc());
  EXPECT_TRUE(opened->drawing()->filePath().isEmpty());
  // The title is the override followed by Qt's "[*]" placeholder, where the modified marker
  // appears.
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Autosave of Plan [Locked][*]"));
  EXPECT_TRUE(window->windowFilePath().isEmpty());
  EXPECT_EQ(offeredName(opened), QStringLiteral("Plan.TWdraw"));

  // Saved elsewhere, the recovered drawing is an ordinary one: editable,
  // named after its new file.
  const QString savedAs = home() + QStringLiteral("/files/Recovered.TWdraw");
  // After this save the drawing loses its lock and its recovery flag and takes the new path.
  ASSERT_TRUE(opened->drawing()->saveTo(savedAs, false, false));
  EXPECT_FALSE(opened->drawing()->isLocked());
  EXPECT_FALSE(opened->drawing()->autosaveRecoveryDoc());
  EXPECT_EQ(opened->drawing()->filePath(), savedAs);
  EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("Locked"))) << window->windowTitle().toStdString();

  // A plain package keeps its path and opens unlocked; the override names
  // only the package being restored.
  controller.setAutosaveOverride(QString());
  const QString drawing = home() + QStringLiteral("/files/Plan.TWdraw");
  QWidget* plain = controller.openFileWithTabIdentifier(drawing, QString());
  ASSERT_NE(plain, nullptr);
  auto* plainController = qobject_cast<DRWindowController*>(CSDocumentWC::controllerOf(WindowOfWidget(plain)));
  EXPECT_FALSE(plainController->drawing()->isLocked());
  EXPECT_EQ(plainController->drawing()->filePath(), drawing);
  EXPECT_EQ(controller.windowForFile(drawing), plain);
  // The autosave package was opened without a path and its window now belongs to Recovered.TWdraw,
  // so it is not found under the package path.
  EXPECT_EQ(controller.windowForFile(package), nullptr);
}

TEST_F(AppControllerTest, GradientsAndArrowsRoundTripAndEmptyListsRemoveTheirKeys) {
  QSettings settings;
  DRGradient radial = GradientWithStops(3);
  radial.setRadial(true);
  radial.setLinearAngle(0);  // a radial record keeps no angle
  radial.setRadialCenter(CSPoint{1270, -2540});
  const QList<DRGradient> gradients{GradientWithStops(2), radial, GradientWithStops(10)};
  DRAppController::saveGradients(settings, gradients, DRAppController::kFavoriteGradientsKey);
  // Three gradients (two-stop, three-stop radial, ten-stop) must load back equal and in the same
  // order.
  EXPECT_EQ(DRAppController::loadGradients(settings, DRAppController::kFavoriteGradientsKey), gradients);

  const QList<DRArrow> arrows{*DRArrow::standardArrow(1), *DRArrow::standardArrow(3)};
  DRAppController::saveArrows(settings, arrows);
  EXPECT_EQ(DRAppController::loadArrows(settings), arrows);

  // Eleven stops is more than the editors hold: such a gradient is dropped,
  // as are entries that are not records at all.
  QStringList stored = settings.value(DRAppController::kFavoriteGradientsKey).toStringList();
  // A one-gradient list of eleven stops is saved under the other key, then appended. After it come
  // an unclosed element, a truncated document and an empty string, and loading must return only
  // the original three.
  DRAppController::saveGradients(settings, {GradientWithStops(11)}, DRAppController::kRecentGradientsKey);
  stored << settings.value(DRAppController::kRecentGradientsKey).toStringList() << QStringLiteral("<gradient>")
         << QStringLiteral("<?xml version=\"1.0\"?><gradient><stops><stop>") << QString();
  settings.setValue(DRAppController::kFavoriteGradientsKey, stored);
  EXPECT_EQ(DRAppController::loadGradients(settings, DRAppController::kFavoriteGradientsKey), gradients);

  // Saving an empty list removes the key instead of storing an empty value; the arrows live under
  // kRecentArrowsKey.
  DRAppController::saveGradients(settings, {}, DRAppController::kFavoriteGradientsKey);
  DRAppController::saveArrows(settings, {});
  EXPECT_FALSE(settings.contains(DRAppController::kFavoriteGradientsKey));
  EXPECT_FALSE(settings.contains(DRAppController::kRecentArrowsKey));
}

TEST_F(AppControllerTest, UnitTagsChooseTheUnitAndTheCurrentUnitPostsNothing) {
  DRPrefController& preferences = DRPrefController::sharedInstance();
  const DistanceUnit saved = preferences.distanceUnit();
  // Starting from points makes the expected posts countable. Tags 1, 2 and 3 each change the unit
  // and post once, tag 7 changes cm to points and posts once, and tag 0 finds points already in
  // force and posts nothing.
  preferences.setDistanceUnit(kDistanceUnitPoints);
  QObject owner;
  struct Case {
    int tag;
    DistanceUnit unit;
  };
  const Case cases[] = {{1, kDistanceUnitInches}, {2, kDistanceUnitInchFractions}, {3, kDistanceUnitCentimetres},
                        {7, kDistanceUnitPoints}, {0, kDistanceUnitPoints}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // A fresh recorder for each case makes the count refer to this one call.
    NotificationRecorder recorder({g_unitsChangedNotification});
    const DistanceUnit before = preferences.distanceUnit();
    QAction* item = TaggedItem(&owner, c.tag);
    controller.setUnits(item);
    EXPECT_EQ(preferences.distanceUnit(), c.unit);
    EXPECT_EQ(recorder.count(g_unitsChangedNotification), before == c.unit ? 0 : 1);
    // The item of the unit in force is checked, the others not.
    EXPECT_TRUE(controller.validateMenuItem(QStringLiteral("setUnits:"), item));
    EXPECT_TRUE(item->isChecked());
    // A new item with another tag (2 for the inches case, otherwise 1) must not come back checked.
    EXPECT_EQ(TaggedItem(&owner, c.tag == 1 ? 2 : 1)->isChecked(), false);
  }
  // The shared preference is set back so later tests start from the saved unit.
  preferences.setDistanceUnit(saved);
}

TEST_F(AppControllerTest, SwitchCommandsToggleTheirPreferencesAndMenuItemsShowThem) {
  DRPrefController& preferences = DRPrefController::sharedInstance();
  const bool lines = preferences.showDragLines();
  const bool grid = preferences.showDrawGrid();
  QAction item;
  NotificationRecorder recorder({g_redrawDrawingNotification});

  ASSERT_TRUE(controller.performAction(QStringLiteral("toggleDragLines:"), &item));
  EXPECT_EQ(preferences.showDragLines(), !lines);
  EXPECT_TRUE(controller.validateMenuItem(QStringLiteral("toggleDragLines:"), &item));
  EXPECT_EQ(item.isChecked(), !lines);
  // Toggling drag lines posts no redraw, while toggling the grid posts one; the count is
  // cumulative across both.
  EXPECT_EQ(recorder.count(g_redrawDrawingNotification), 0);

  ASSERT_TRUE(controller.performAction(QStringLiteral("toggleDrawGrid:"), &item));
  EXPECT_EQ(preferences.showDrawGrid(), !grid);
  EXPECT_TRUE(controller.validateMenuItem(QStringLiteral("toggleDrawGrid:"), &item));
  EXPECT_EQ(item.isChecked(), !grid);
  EXPECT_EQ(recorder.count(g_redrawDrawingNotification), 1);

  // Commands the controller does not carry are left to others.
  EXPECT_FALSE(controller.respondsToSelector(QStringLiteral("copy:")));
  EXPECT_FALSE(controller.performAction(QStringLiteral("copy:"), &item));
  // Both switches are set back on the shared preferences.
  preferences.setShowDragLines(lines);
  preferences.setShowDrawGrid(grid);
}

TEST_F(AppControllerTest, HelpOpensTheIntroductionOnceThenTheTopicOfTheFrontWindow) {
  FakeHelpViewer help;
  controller.showAppHelp(nullptr);
  // The first call records that help has been given.
  EXPECT_TRUE(QSettings().value(DRAppController::kGivenHelpKey).toBool());
  controller.showAppHelp(nullptr);  // no drawing window: the introduction again
  auto* drawingWindow = new DRWindowController(std::make_unique<DRDrawing>());
  drawingWindow->window()->show();
  MakeKeyAndOrderFront(drawingWindow->window());
  controller.showAppHelp(nullptr);
  ASSERT_EQ(help.shown.size(), 3u);
  EXPECT_EQ(help.shown[0].first, 0);
  EXPECT_EQ(help.shown[1].first, 0);
  // The first two calls show topic 0. Once a drawing window is in front, its topic, 3, is shown
  // instead.
  EXPECT_EQ(help.shown[2].first, 3);
}

TEST_F(AppControllerTest, SupportFolderFilesStayOutOfTheRecentList) {
  g_drawSupportFolder = home() + QStringLiteral("/data/TindleWick/Draw");
  EXPECT_FALSE(controller.shouldRecordInRecents(QUrl::fromLocalFile(g_drawSupportFolder + QStringLiteral("/x.TWdraw"))));
  EXPECT_TRUE(controller.shouldRecordInRecents(QUrl::fromLocalFile(home() + QStringLiteral("/files/x.TWdraw"))));
  // A sibling folder whose name only begins like the support folder's is still recorded, so the
  // test is by folder, not by string prefix.
  EXPECT_TRUE(controller.shouldRecordInRecents(
      QUrl::fromLocalFile(home() + QStringLiteral("/data/TindleWick/Drawings/x.TWdraw"))));
}

TEST_F(AppControllerTest, LaunchMakesTheSupportFolderTheTypesAndTheEightCursors) {
  // The cursors are cleared first, so the later check proves that launch itself loads them.
  for (const CSCursorImage& entry : g_shellCursorImages) entry.cursor->reset();
  SetupShellResources();
  const QStringList savedTypes = g_clipboardTypes;
  controller.preliminaryInit();
  ASSERT_FALSE(g_clipboardTypes.isEmpty());
  EXPECT_EQ(g_clipboardTypes.first(), QStringLiteral("twdraw.elements"));
  EXPECT_TRUE(g_clipboardTypes.contains(QStringLiteral("image/png")));
  // PNG must be offered on the clipboard ahead of RTF.
  EXPECT_LT(g_clipboardTypes.indexOf(QStringLiteral("image/png")), g_clipboardTypes.indexOf(QStringLiteral("text/rtf")));
  // The global type list is set back before launch, which reads it again.
  g_clipboardTypes = savedTypes;
  FakeDesktopBus bus;
  controller.initOnLaunch();
  // The drawings' autosave copies hold off the system's sleep.
  ASSERT_NE(controller.sleepGuard(), nullptr);
  EXPECT_TRUE(controller.sleepGuard()->holdsLock());
  // The fake bus counts the sleep inhibitions taken, and exactly one must be held.
  EXPECT_EQ(bus.heldCount(), 1);
  EXPECT_EQ(g_drawSupportFolder, home() + QStringLiteral("/data/TindleWick/Draw"));
  EXPECT_TRUE(QFileInfo(g_drawSupportFolder).isDir());
  EXPECT_EQ(g_saveTypeArray.size(), 9);
  EXPECT_EQ(g_saveTypeArray.first(), QStringLiteral("TWdraw"));
  EXPECT_EQ(CSDocumentWC::saveTypes(), g_saveTypeArray);
  EXPECT_TRUE(g_openTypeArray.contains(QStringLiteral("svg")));
  EXPECT_TRUE(g_openTypeArray.contains(QStringLiteral("png")));
  // All three picture extensions must be openable.
  for (const char* pict : {"pict", "pct", "pic"}) EXPECT_TRUE(g_openTypeArray.contains(QLatin1String(pict))) << pict;
  // Every type the open panels offer is a kind the openers and drops take.
  for (const QString& type : g_openTypeArray) {
    EXPECT_NE(ModelServices().drawFileType(QStringLiteral("/tmp/x.") + type), kDrawFileUnknown) << type.toStdString();
  }
  // After launch the controller serves as the editor's application services.
  EXPECT_EQ(&EditorAppServices(), static_cast<DREditorAppServices*>(&controller));
  EXPECT_EQ(ModelServices().supportFolder(), g_drawSupportFolder);
  for (const CSCursorImage& entry : g_shellCursorImages) {
    SCOPED_TRACE(entry.imageName);
    ASSERT_TRUE(entry.cursor->has_value());
    EXPECT_EQ((*entry.cursor)->hotSpot(), QPoint(entry.hotX, entry.hotY));
    EXPECT_FALSE((*entry.cursor)->pixmap().isNull());
  }
  // The editor's canvases use the same cursors at the same hot spots.
  for (const DREditorCursorImage& entry : g_editorCursorImages) {
    // Editor and shell entries are matched by the cursor object they share, not by name.
    const auto shell = std::find_if(std::begin(g_shellCursorImages), std::end(g_shellCursorImages),
                                    [&entry](const CSCursorImage& c) { return c.cursor == entry.cursor; });
    ASSERT_NE(shell, std::end(g_shellCursorImages)) << entry.imageName;
    EXPECT_EQ(QPoint(shell->hotX, shell->hotY), QPoint(entry.hotX, entry.hotY)) << entry.imageName;
  }
}

TEST_F(AppControllerTest, QuittingSavesTheListsAndRemovesWhatIsEmpty) {
  QSettings settings;
  // A stale entry is stored first, so its removal shows that quitting rewrites the key from the
  // controller's empty arrow list.
  settings.setValue(DRAppController::kRecentArrowsKey, QStringList{QStringLiteral("stale")});
  controller.favoriteGradients() = {GradientWithStops(2)};
  controller.prepareToQuit();
  EXPECT_EQ(DRAppController::loadGradients(settings, DRAppController::kFavoriteGradientsKey),
            controller.favoriteGradients());
  EXPECT_FALSE(settings.contains(DRAppController::kRecentGradientsKey));
  // Lists that are empty at quit leave no key behind.
  EXPECT_FALSE(settings.contains(DRAppController::kRecentArrowsKey));
}

TEST_F(AppControllerTest, NamedFilesOpenInWindowsOfTheirOwnAtLaunch) {
  // Without the recorder, the real openers run.
  controller.setFileOpeners(nullptr);
  const QString picture = home() + QStringLiteral("/files/y.png");
  QImage image(40, 20, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(picture));
  const QString package = home() + QStringLiteral("/files/z.TWdraw");
  ASSERT_TRUE(QDir().mkpath(package));
  QFile xml(package + QStringLiteral("/drawing.xml"));
  ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
  // The package holds a drawing with one rectangle element, checked after launch.
  xml.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<drawing><elements><element><type>rect</type>"
            "<frame>{0,0,127000,127000}</frame><original>{127000,127000}</original></element></elements></drawing>");
  xml.close();

  CSStartup startup(controller, {picture, package}, home());
  startup.launch();
  Spin();
  QStringList paths;
  for (CSDocumentWC* opened : OrderedControllers()) {
    auto* drawingWindow = qobject_cast<DRWindowController*>(opened);
    // The picture opens as a drawing window too, so every window here has a drawing controller.
    ASSERT_NE(drawingWindow, nullptr);
    paths << drawingWindow->drawing()->filePath();
    if (drawingWindow->drawing()->filePath() == package) {
      EXPECT_EQ(drawingWindow->drawing()->elements().size(), 1u);
    }
  }
  // Window order is not fixed, so the paths are sorted before they are compared.
  paths.sort();
  EXPECT_EQ(paths, (QStringList{picture, package}));
}

// The settings file gives a reopen list of one file back as a plain string,
// not a list; that file must still reopen.
TEST_F(AppControllerTest, AReopenListOfOneFileReopensIt) {
  controller.setFileOpeners(nullptr);
  const QString package = home() + QStringLiteral("/files/one.TWdraw");
  ASSERT_TRUE(QDir().mkpath(package));
  QFile xml(package + QStringLiteral("/drawing.xml"));
  ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
  xml.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<drawing><elements></elements></drawing>");
  xml.close();
  // A single archived locator is stored under the key as one value, not inside a list.
  QSettings().setValue(DRAppController::kOpenFilesKey, CSFileLocator(package).archive(true));

  CSStartup startup(controller, {}, home());
  startup.launch();
  Spin();
  const QList<CSDocumentWC*> opened = OrderedControllers();
  // Exactly one window, and it holds the package.
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first()->doc()->filePath(), package);
}

TEST_F(AppControllerTest, TheOpenPanelOffersNamedFiltersOfWellFormedPatterns) {
  const QStringList extensions = {QStringLiteral("png"),  QStringLiteral("JPG"),  QStringLiteral("TWdraw"),
                                  QStringLiteral("svg"),  QStringLiteral("emf"),  QStringLiteral("pict"),
                                  QStringLiteral("pictClipping"), QStringLiteral("..."), QString(),
                                  QStringLiteral("eps"),  QStringLiteral("png")};
  // Trace of the input: JPG gains a lower-case *.jpg beside it, "..." and the empty entry are
  // dropped, the second png is not repeated, eps falls under Images, and the named filters come in
  // fixed order before "All files (*)".
  const QStringList filters = OpenPanelNameFilters(extensions);
  EXPECT_EQ(filters,
            (QStringList{"All readable files (*.png *.JPG *.jpg *.TWdraw *.twdraw *.svg *.emf *.pict *.pictClipping "
                         "*.pictclipping *.eps)",
                         "TWdraw drawings (*.TWdraw *.twdraw)", "Images (*.png *.JPG *.jpg *.eps)", "SVG (*.svg)",
                         "EMF (*.emf)", "QuickDraw pictures (*.pict *.pictClipping *.pictclipping)", "All files (*)"}));

  // The File menu's panel offers them for what the program opens.
  SetupShellResources();
  controller.preliminaryInit();
  // Launch fills the open types that the File menu's panel uses.
  controller.initOnLaunch();
  ScriptedDialogs dialogs;
  QStringList offered;
  dialogs.push([&](QDialog* dialog) {
    offered = qobject_cast<QFileDialog*>(dialog)->nameFilters();
    dialog->reject();
  });
  // The scripted handler records the panel's filters and rejects the panel, so no file is opened.
  controller.performAction(QStringLiteral("openDocument:"), nullptr);
  ASSERT_GE(offered.size(), 7);
  EXPECT_TRUE(offered.first().startsWith(QStringLiteral("All readable files (")));
  EXPECT_EQ(offered.value(1), QStringLiteral("TWdraw drawings (*.TWdraw *.twdraw)"));
  EXPECT_EQ(offered.last(), QStringLiteral("All files (*)"));
  // A well-formed pattern is "*." followed by letters, digits, '_', '+' or '-'.
  static const QRegularExpression wellFormed(QStringLiteral("^\\*\\.[A-Za-z0-9_+-]+$"));
  // The last filter, "All files (*)", is left out because its lone "*" does not fit the pattern.
  for (const QString& filter : offered.mid(0, offered.size() - 1)) {
    SCOPED_TRACE(filter.toStdString());
    // This takes the text between the first '(' and the closing ')'.
    const QString inside = filter.section(QLatin1Char('('), 1).chopped(1);
    for (const QString& pattern : inside.split(QLatin1Char(' '))) {
      EXPECT_TRUE(wellFormed.match(pattern).hasMatch()) << pattern.toStdString();
      const QString extension = pattern.mid(2);
      // Each mixed-case extension must also appear in lower case in the same filter, as "*.JPG"
      // does with "*.jpg".
      if (extension != extension.toLower()) EXPECT_TRUE(inside.split(' ').contains(QStringLiteral("*.") + extension.toLower()));
    }
  }
  for (const char* kind : {"Images (", "SVG (", "EMF (", "QuickDraw pictures ("}) {
    EXPECT_TRUE(std::any_of(offered.begin(), offered.end(),
                            [kind](const QString& filter) { return filter.startsWith(QLatin1String(kind)); }))
        << kind;
  }
}
