// The application controller: life, launch, opening and quitting.

#include "ui/shell/DRAppController.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include "interchange/DRInterchangeServices.h"
#include "model/DRDrawing.h"
#include "model/DRKeyTable.h"
#include "model/ModelSupport.h"
#include "model/SpecialtyDrawing.h"
#include "model/StyleRecordText.h"
#include "platform/InstanceLock.h"
#include "platform/NotificationCenter.h"
#include "platform/WindowOrder.h"
#include "support/CSFileLocator.h"
#include "support/CSImage.h"
#include "support/CSCore.h"
#include "support/CSLogger.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"
#include "support/Categories.h"
#include "support/Files.h"
#include "support/widgets/InterfaceHelpers.h"
#include "support/widgets/CSFilePanel.h"
#include "ui/editor/DRClipboardServices.h"
#include "ui/editor/DRDrawVC.h"
#include "ui/editor/DREditorDialogs.h"
#include "ui/inspector/DRScalableImageDialog.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/EditorSetup.h"
#include "ui/editor/InterfaceStyle.h"
#include "ui/inspector/CSFavoriteColorManager.h"
#include "ui/inspector/DRInspectorDialogs.h"
#include "ui/paint/DRPaintVC.h"
#include "ui/shell/CSActionHandler.h"
#include "ui/shell/CSAppUpdater.h"
#include "ui/shell/CSCorvaneHelpWC.h"
#include "ui/shell/CSNewsUpdater.h"
#include "ui/shell/CSDocumentWC.h"
#include "ui/shell/CSWindowTabManager.h"
#include "ui/shell/DRAppClipboardServices.h"
#include "ui/shell/DRPrefController.h"
#include "ui/shell/DRSleepGuard.h"
#include "ui/shell/DRWindowController.h"
#include "ui/shell/ShellResources.h"
#include "ui/shell/ShellSeams.h"
#include "ui/shell/ShellWindows.h"
#include "ui/shell/WindowChrome.h"

// Written nowhere in the code shown here; every drawing reads these colours as they are set at
// start-up.
Kolor g_highlightColor = 0x1EFF9F7B;
Kolor g_outlineColor = 0x1EFF2626;
Kolor g_dragLineColor = 0x6419FF19;
Kolor g_polygonExtensionColor = 0x64FF1919;
// Empty until initOnLaunch fills it, and handed to CSDocumentWC::setSaveTypes there.
QStringList g_saveTypeArray;
// Empty until initOnLaunch builds it from the image extensions plus the drawing, Quickdraw,
// clipping, SVG and EMF ones.
QStringList g_openTypeArray;
// Empty until ensureSupportFolder sets it; shouldRecordInRecents takes an empty path to mean there
// is no folder to leave out.
QString g_drawSupportFolder;

// Keys in the default QSettings; initOnLaunch reads the style and help keys, prepareToQuit writes
// the style ones back.
const QString DRAppController::kOpenFilesKey = QStringLiteral("twdraw.openFiles");
const QString DRAppController::kGivenHelpKey = QStringLiteral("twdraw.givenHelp");
const QString DRAppController::kFavoriteGradientsKey = QStringLiteral("twdraw.favoriteGradients");
const QString DRAppController::kRecentGradientsKey = QStringLiteral("twdraw.recentGradients");
const QString DRAppController::kRecentArrowsKey = QStringLiteral("twdraw.recentArrows");
const QString DRAppController::kFavoriteColorsKey = QStringLiteral("twdraw.favoriteColors");

namespace {

// Set by the first controller constructed and cleared only when that same controller is destroyed,
// so a second instance never takes its place.
DRAppController* g_shared = nullptr;

// Null for a window with no document controller, or whose controller is not a DRWindowController
// (the qobject_cast fails).
DRWindowController* DrawingController(QWindow* window) {
  return qobject_cast<DRWindowController*>(CSDocumentWC::controllerOf(window));
}

// The front-most drawing window's controller, or null.
DRWindowController* MainDrawingController() {
  // Goes in WindowOrder's order and returns at the first drawing controller found, so non-drawing
  // windows in front are passed over.
  for (QWindow* window : WindowOrder::shared().orderedWindows()) {
    if (DRWindowController* controller = DrawingController(window)) return controller;
  }
  return nullptr;
}

// What the drawing model asks of the application: its main window, the
// preferences, the support folder and the recent arrows; files of other
// kinds go to the interchange layer.
class AppModelServices : public DRInterchangeServices {
 public:
  // Holds a reference: the controller owns this object through m_modelServices, so the owner
  // outlives it.
  explicit AppModelServices(DRAppController& owner) : m_owner(owner) {}

  // Null when no drawing window is open, as with mainCanvas below.
  QObject* mainWindow() const override {
    DRWindowController* controller = MainDrawingController();
    return controller ? controller->window() : nullptr;
  }
  // Each answer is read from the preferences at the time of the call, so a changed preference
  // takes effect at once.
  double zoomForGrabDots(double zoom) const override { return DRPrefController::sharedInstance().zoomForGrabDots(zoom); }
  DRElementHostingView* mainCanvas() const override {
    DRWindowController* controller = MainDrawingController();
    return controller ? controller->drawView() : nullptr;
  }
  // A reference into the controller's own list: what the model adds there is what prepareToQuit
  // and saveArrows later store.
  QList<DRArrow>& recentArrows() override { return m_owner.recentArrows(); }
  bool keepBackups() const override { return DRPrefController::sharedInstance().keepBackups(); }
  bool autosave() const override { return DRPrefController::sharedInstance().autosave(); }
  int jpegCompression() const override { return int(DRPrefController::sharedInstance().jpegCompression()); }
  bool tiffCompression() const override { return DRPrefController::sharedInstance().tiffCompression(); }
  // Empty if asked before initOnLaunch has run ensureSupportFolder.
  QString supportFolder() const override { return g_drawSupportFolder; }
  CSImage scalableImage(const QString& path, bool* canceled) override {
    return DRScalableImageDialog::scalableImage(path, canceled);
  }

 private:
  DRAppController& m_owner;
};

// The inspector's sheets, and the open panel the drawing controller asks
// for when importing paintings.
class AppDialogs : public DRInspectorDialogs {
 public:
  // The panel gets the window's widget as parent when there is one; with no window, or a window
  // that is not a QWidget, it runs without a parent.
  QStringList runOpenPanel(DREditorWindowHost* window, const QString& title, const QStringList& extensions) override {
    QWidget* parent = window ? qobject_cast<QWidget*>(window->window()) : nullptr;
    return RunFileOpenPanel(title, extensions, true, parent);
  }
};

// A function-local static, made on first use; the destructor compares addresses with it to see
// whether it is still the installed dialogs.
AppDialogs& SharedAppDialogs() {
  static AppDialogs dialogs;
  return dialogs;
}

}  // namespace

// Only the first instance registers itself; later ones exist but sharedInstance never returns
// them.
DRAppController::DRAppController() {
  if (!g_shared) g_shared = this;
}

// Each service is uninstalled only while it is still this controller's own, so one installed since
// by other code stays in place.
DRAppController::~DRAppController() {
  RemoveApplicationActionTarget(this);
  if (&EditorAppServices() == this) SetEditorAppServices(nullptr);
  // m_modelServices may never have been made (initOnLaunch not run), hence the null check before
  // comparing.
  if (m_modelServices && &ModelServices() == m_modelServices.get()) SetModelServices(nullptr);
  if (&EditorDialogs() == &SharedAppDialogs()) SetEditorDialogs(nullptr);
  if (&ClipboardServices() == &DRAppClipboardServices::shared()) SetClipboardServices(nullptr);
  if (g_shared == this) g_shared = nullptr;
}

DRAppController* DRAppController::sharedInstance() {
  // The constructor stores the new object in g_shared, which is how it is returned; nothing else
  // holds it.
  if (!g_shared) new DRAppController();
  return g_shared;
}

// Unlike sharedInstance this never creates one and may return null.
DRAppController* DRAppController::existingInstance() {
  return g_shared;
}

void DRAppController::setFileOpeners(DRFileOpeners* openers) {
  // Not owned: the caller keeps the openers alive while they are set; null goes back to the
  // default ones.
  m_fileOpeners = openers;
}

DRFileOpeners& DRAppController::fileOpeners() {
  // A default-constructed set, made once and kept for the life of the program, used whenever no
  // openers are set.
  static DRFileOpeners standIns;
  return m_fileOpeners ? *m_fileOpeners : standIns;
}

// ---- Launch ----------------------------------------------------------------------------------

void DRAppController::preliminaryInit() {
  SetHelpViewer(&CSCorvaneHelpViewer::shared());
  // The element clipboard answers the pasteboard types listed next.
  SetClipboardServices(&DRAppClipboardServices::shared());
  // The elements, then pictures, then styled and plain text.
  g_clipboardTypes = QStringList{QStringLiteral("twdraw.elements")};
  // Whatever image types the registered clipboard answers, placed after the element type and
  // before the text types, so the list runs from richest to plainest.
  g_clipboardTypes << ClipboardServices().PasteboardImageTypes();
  g_clipboardTypes << QStringLiteral("text/rtf") << QStringLiteral("application/rtf") << QStringLiteral("text/html")
                   << QStringLiteral("text/plain");
  CreateXmlDecoder();
  EnsureGrabDotColors();
  // Drawings and their autosave copies are folders that every file panel
  // takes as files.
  CSFilePanel::setPackageExtensions({g_drawingExtension, g_autosaveExtension});
}

void DRAppController::initOnLaunch() {
  // The drawing file's key table serves every decoder (made idempotently).
  CreateXmlDecoder();
  // The default QSettings; a missing key reads as an empty list, so a first launch starts with no
  // gradients or arrows.
  QSettings settings;
  m_favoriteGradients = loadGradients(settings, kFavoriteGradientsKey);
  m_recentGradients = loadGradients(settings, kRecentGradientsKey);
  m_recentArrows = loadArrows(settings);
  // False on a first launch, so the first showAppHelp shows the opening help topic.
  m_helpWasShown = settings.value(kGivenHelpKey, false).toBool();
  // The favourite colours serve every pane's colour menu and the info bar.
  CSFavoriteColorManager::install();
  CSFavoriteColorManager::loadColors(settings, kFavoriteColorsKey);

  // The native type comes first, then the image formats a drawing can be saved as.
  g_saveTypeArray = QStringList{QStringLiteral("TWdraw"), QStringLiteral("jpg"),  QStringLiteral("heic"),
                                QStringLiteral("pdf"),    QStringLiteral("png"),  QStringLiteral("svg"),
                                QStringLiteral("tiff"),   QStringLiteral("jpeg"), QStringLiteral("tif")};
  CSDocumentWC::setSaveTypes(g_saveTypeArray);
  g_openTypeArray = CSImage::fileExtensions();
  g_openTypeArray << QStringLiteral("TWdraw") << QuickdrawFileExtensions() << QStringLiteral("pictClipping")
                  << QStringLiteral("svg") << QStringLiteral("emf");

  // Before the model services are installed, so their supportFolder() never returns the empty
  // path.
  ensureSupportFolder();

  // The services the editor and the model ask of the application.
  DRPrefController::sharedInstance().install();
  // Made once: a second launch call reuses the existing object.
  if (!m_modelServices) m_modelServices = std::make_unique<AppModelServices>(*this);
  SetModelServices(m_modelServices.get());
  RegisterInterchangeServices();
  SetEditorAppServices(this);
  SetEditorDialogs(&SharedAppDialogs());
  AddApplicationActionTarget(this);
  // The shared commands come after this controller's in every chain.
  CSActionHandler::sharedInstance();
  // The update and news checks start themselves once launching is over.
  CSAppUpdater::sharedInstance();
  CSNewsUpdater::sharedInstance();
  InstallWindowChrome();
  InterfaceStyle::install();

  SetupEditorResources();
  // Painting tabs get the painting editor.
  DRWindowController::setPaintTabFactory(&DRPaintVC::createForWindow);
  CreateShellCursors();
  ClosePanels();
  // The cast fails when the application object is not a QGuiApplication; then no state changes are
  // followed.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      // Any state other than active (inactive, hidden, suspended) closes the panels, as
      // applicationWillResignActive does.
      if (state != Qt::ApplicationActive) applicationWillResignActive();
    });
  }
  // The drawings' autosave copies are written before the system sleeps too.
  if (!m_sleepGuard) {
    m_sleepGuard = std::make_unique<DRSleepGuard>();
    m_sleepGuard->start();
  }
  // With a zero delay this runs after the current event is done, once the event loop is running,
  // not inside initOnLaunch.
  QTimer::singleShot(0, this, [this] { checkAutosave(); });
}

void DRAppController::ensureSupportFolder() {
  // The folder path is a fixed relative path under the platform's generic data location, and is
  // set even if the folder cannot be made.
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  g_drawSupportFolder = QDir(data).filePath(QStringLiteral("TindleWick/Draw"));
  QDir folder(g_drawSupportFolder);
  if (folder.exists()) return;
  // mkpath makes missing parent folders as well; failure is only logged, and g_drawSupportFolder
  // keeps the path anyway.
  if (!QDir().mkpath(g_drawSupportFolder)) {
    LogString("Can't create support folder %@: %@", g_drawSupportFolder, QStringLiteral("the folder could not be made"));
  }
}

// ---- Windows -------------------------------------------------------------------------------------

void DRAppController::normalize() {
  // No sender, and user info with "quit" set to true, for every observer of the normalize
  // notification.
  NotificationCenter::defaultCenter().post(g_normalizeNotification, nullptr, {{QStringLiteral("quit"), true}});
}

QWidget* DRAppController::openUntitledWithTabIdentifier(const QString& tabIdentifier) {
  // A new, empty drawing in a new window controller; if it has no window, null is returned and
  // nothing is shown.
  auto* controller = new DRWindowController(std::make_unique<DRDrawing>());
  QWidget* window = controller->window();
  if (!window) return nullptr;
  // Placed and given its tab identifier before its tabs are set up and it is brought to the front.
  DRWindowController::placeNewWindow(window);
  CSWindowTabManager::sharedInstance().setTabIdentifier(tabIdentifier, window);
  controller->setupTabs(QString(), true);
  MakeKeyAndOrderFront(window);
  return window;
}

QWidget* DRAppController::openFileWithTabIdentifier(const QString& path, const QString& tabIdentifier) {
  // A drawing missing because a save on a file system that cannot exchange
  // was killed with it moved aside is first put back.
  if (!m_openingSaveLeftover && !QFileInfo::exists(path)) TidyItemsMovedAside(path);
  QWidget* window = openByKind(path, tabIdentifier);
  // A leftover being opened is marked as recovered; any other opened file leads to an offer of its
  // leftover, unless an autosave title override is in effect.
  if (window && m_openingSaveLeftover) {
    treatAsRecovered(window);
  } else if (window && m_autosaveOverride.isEmpty()) {
    offerSaveLeftover(path);
  }
  return window;
}

QWidget* DRAppController::openByKind(const QString& path, const QString& tabIdentifier) {
  DRFileOpeners& openers = fileOpeners();
  // Clippings, native drawings, EMF and SVG have their own openers; any other kind goes to the
  // image opener.
  switch (ModelServices().drawFileType(path)) {
    case kDrawFileClipping:
      return openers.openClippingFile(path, tabIdentifier);
    case kDrawFileNative: {
      QWidget* window = openers.openDrawFile(path, tabIdentifier);
      // The suffix compares case-insensitively, so a native file with the autosave extension in
      // any case opens as a recovered copy.
      if (window && QFileInfo(path).suffix().compare(g_autosaveExtension, Qt::CaseInsensitive) == 0)
        treatAsRecovered(window);
      return window;
    }
    case kDrawFileEmf:
      return openers.openEmfFile(path, tabIdentifier);
    case kDrawFileSvg:
      return openers.openSvgFile(path, tabIdentifier);
    default:
      return openers.openImageFile(path, tabIdentifier);
  }
}

// Does nothing for a window that is not a drawing window or has no drawing; it sets the same state
// each time, so a second call changes nothing.
void DRAppController::treatAsRecovered(QWidget* window) {
  auto* controller = qobject_cast<DRWindowController*>(CSDocumentWC::controllerOf(WindowOfWidget(window)));
  if (!controller || !controller->drawing()) return;
  if (!m_autosaveOverride.isEmpty()) {
    // With an override the window takes that title and shows no file, instead of the autosave
    // copy's name.
    controller->setTitle(m_autosaveOverride);
    controller->setRepresentedFilename(QString());
  }
  DRDrawing* drawing = controller->drawing();
  drawing->setLocked(true);
  drawing->setAutosaveRecoveryDoc(true);
  controller->setRecoveredPath(m_recoveredPath);
  // Cleared so the recovered drawing is not tied to the file it was read from.
  drawing->setFilePath(QString());
  // The copy goes at quit; until the user saves elsewhere the work exists
  // nowhere else, so closing asks.
  drawing->setDirty(true);
  controller->setDocumentEdited(true);
}

QVariant DRAppController::filesToReopen() {
  // While the reopen modifiers are held a null QVariant is returned instead of the base class's
  // list.
  if (IsReopenGestureHeld(ShellKeyboardModifiers())) return QVariant();
  return CSDocumentAppDelegate::filesToReopen();
}

bool DRAppController::shouldRecordInRecents(const QUrl& url) {
  // Non-local URLs are always recorded; local files only when outside the support folder, or when
  // that folder is not yet known.
  if (!url.isLocalFile()) return true;
  return g_drawSupportFolder.isEmpty() || !IsPathInFolder(url.toLocalFile(), g_drawSupportFolder);
}

void DRAppController::showAppHelp(QObject* sender) {
  (void)sender;
  // The first call, from any window, marks help as given, stores that at once and shows topic 0.
  if (!m_helpWasShown) {
    m_helpWasShown = true;
    QSettings().setValue(kGivenHelpKey, true);
    HelpViewer().displayHelp(0);
    return;
  }
  int64_t topic = 0;
  // Later calls pick the topic from the front drawing's current content: one for paintings,
  // another for anything else, 0 with no drawing or content.
  if (DRWindowController* controller = MainDrawingController()) {
    if (DRContentVC* content = controller->currentContent()) {
      topic = content->contentKind() == DRContentKind::kPainting ? 35 : 3;
    }
  }
  HelpViewer().displayHelp(topic);
}

// Styles and preferences go to settings first, then the old autosave packages are removed.
void DRAppController::prepareToQuit() {
  QSettings settings;
  saveGradients(settings, m_favoriteGradients, kFavoriteGradientsKey);
  saveGradients(settings, m_recentGradients, kRecentGradientsKey);
  saveArrows(settings, m_recentArrows);
  CSFavoriteColorManager::saveColors(settings);
  DRPrefController::sharedInstance().savePreferences(settings);
  for (const QString& package : m_oldAutosaveFiles) removeAutosavePackage(package);
  m_oldAutosaveFiles.clear();
  // The leftover locks are cleared before the leftover files are removed.
  m_saveLeftoverLocks.clear();
  for (const QString& leftover : m_saveLeftovers) RemoveSaveLeftover(leftover);
  m_saveLeftovers.clear();
}

bool DRAppController::shouldBringWindowForward(QWidget* window) const {
  // Only windows that belong to a drawing controller are brought forward.
  return DrawingController(WindowOfWidget(window)) != nullptr;
}

QWidget* DRAppController::windowForFile(const QString& path) const {
  if (path.isEmpty()) return nullptr;
  const QList<QWindow*> windows = WindowOrder::shared().windows();
  // Searches from the end of WindowOrder's list; an empty path never matches.
  for (qsizetype i = windows.size() - 1; i >= 0; --i) {
    CSDocumentWC* controller = CSDocumentWC::controllerOf(windows[i]);
    // Only plain drawing windows: a subclass shows something else.
    if (!controller || controller->metaObject() != &DRWindowController::staticMetaObject) continue;
    auto* drawingWindow = static_cast<DRWindowController*>(controller);
    // ArePathsEqual compares the paths, and a window with no drawing is passed over.
    if (drawingWindow->drawing() && ArePathsEqual(drawingWindow->drawing()->filePath(), path)) {
      return drawingWindow->window();
    }
  }
  return nullptr;
}

int DRAppController::currentDistanceUnit() const {
  return int(DRPrefController::sharedInstance().distanceUnit());
}

void DRAppController::applicationWillResignActive() {
  // Also reached from the applicationStateChanged connection made in initOnLaunch.
  ClosePanels();
}

QString DRAppController::aboutString() {
  return QStringLiteral("Capable but humble drawing and painting.");
}

// ---- Gradients and arrows --------------------------------------------------------------------------

namespace {

// Stored strings that do not read are skipped.
template <typename T>
QList<T> RecordsFromStrings(const QStringList& strings, int32_t recordKey) {
  // The order is kept and strings that do not read are dropped: three strings with an unreadable
  // middle one give two records.
  QList<T> records;
  for (const QString& text : strings) {
    if (std::optional<T> record = StyleFromRecordText<T>(text, recordKey)) records.append(*record);
  }
  return records;
}

// An empty list removes the key.
void StoreStrings(QSettings& settings, const QString& key, const QStringList& strings) {
  // An empty list removes the key instead of storing an empty value; reading it back gives an
  // empty list either way.
  if (strings.isEmpty()) {
    settings.remove(key);
  } else {
    settings.setValue(key, strings);
  }
}

}  // namespace

QList<DRGradient> DRAppController::gradientsFromStrings(const QStringList& strings) {
  // Gradients that read but have more than kMaxGradientStops stops are dropped as well, so a
  // stored list may come back shorter.
  QList<DRGradient> gradients = RecordsFromStrings<DRGradient>(strings, kXmlGradient);
  gradients.removeIf([](const DRGradient& gradient) { return gradient.stopCount() > size_t(kMaxGradientStops); });
  return gradients;
}

QStringList DRAppController::stringsFromGradients(const QList<DRGradient>& gradients) {
  QStringList strings;
  // A gradient's archive is its whole element.
  for (const DRGradient& gradient : gradients) strings << StyleRecordText(gradient);
  return strings;
}

QList<DRArrow> DRAppController::arrowsFromStrings(const QStringList& strings) {
  return RecordsFromStrings<DRArrow>(strings, kXmlArrow);
}

QStringList DRAppController::stringsFromArrows(const QList<DRArrow>& arrows) {
  QStringList strings;
  // Each arrow is written with the "arrow" name for its record text.
  for (const DRArrow& arrow : arrows) strings << StyleRecordText(arrow, QStringLiteral("arrow"));
  return strings;
}

QList<DRGradient> DRAppController::loadGradients(QSettings& settings, const QString& key) {
  // A missing key reads as an empty string list and so as no gradients.
  return gradientsFromStrings(settings.value(key).toStringList());
}

void DRAppController::saveGradients(QSettings& settings, const QList<DRGradient>& gradients, const QString& key) {
  StoreStrings(settings, key, stringsFromGradients(gradients));
}

QList<DRArrow> DRAppController::loadArrows(QSettings& settings) {
  return arrowsFromStrings(settings.value(kRecentArrowsKey).toStringList());
}

void DRAppController::saveArrows(QSettings& settings, const QList<DRArrow>& arrows) {
  StoreStrings(settings, kRecentArrowsKey, stringsFromArrows(arrows));
}

void DRAppController::loadArrows() {
  // A fresh default QSettings, which the same key lookup reads as saveArrows() writes.
  QSettings settings;
  m_recentArrows = loadArrows(settings);
}

void DRAppController::saveArrows() {
  // Writes m_recentArrows as it stands; an empty list removes the key.
  QSettings settings;
  saveArrows(settings, m_recentArrows);
}
