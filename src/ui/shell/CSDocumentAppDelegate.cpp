/*
 * Runs the document application's lifecycle: launch, opening files into tabbed document windows,
 * printing, bringing a window forward on reopen, the recent-documents list, and quitting.
 * applicationWillFinishLaunching creates the kernel and installs the new-tab and Quit handlers.
 * applicationDidFinishLaunching then reopens the files saved at the last quit and afterwards the
 * open requests that came in while launching. While m_launching is set, openFile only queues paths
 * in m_openFilePaths. At quit, the same member is rebuilt as the reopen list:
 * applicationShouldTerminate closes clean windows, closeNextDirtyWindow walks the dirty ones, and
 * replyToApplicationShouldTerminate either finishes the quit or cancels it.
 * applicationWillTerminate stores the list as locator archives in QSettings.
 */
#include "ui/shell/CSDocumentAppDelegate.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSet>
#include <QSettings>
#include <QTextEdit>
#include <QTimer>
#include <QWhatsThis>
#include <QWindow>
#include <algorithm>
#include <optional>

#include "platform/AtomicSwap.h"
#include "platform/OverrideCursors.h"
#include "platform/WindowOrder.h"
#include "support/CSAlertPresenter.h"
#include "support/CSFileLocator.h"
#include "support/CSKernel.h"
#include "support/Categories.h"
#include "support/Files.h"
#include "support/HeldNotices.h"
#include "support/ThreadStorage.h"
#include "support/widgets/CSAlert.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/shell/CSDocumentWC.h"
#include "ui/shell/CSTabGroupHost.h"
#include "ui/shell/CSWindowTabManager.h"
#include "ui/shell/DRMainMenu.h"
#include "ui/shell/ShellSeams.h"
#include "ui/shell/ShellWindows.h"

namespace {

// The newest live delegate. The QPointer turns null when that delegate is destroyed, and each
// constructor keeps the one before it so that destruction can restore it.
QPointer<CSDocumentAppDelegate> g_current;

const QString kMakerFolderName = QStringLiteral("TindleWick");

// A file URL given as text becomes its path; anything else is taken as a path.
QString PathOfArgument(const QString& pathOrUrl) {
  if (pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) return QUrl(pathOrUrl).toLocalFile();
  return pathOrUrl;
}

bool IsTextView(const QWidget* widget) {
  return qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
         qobject_cast<const QLineEdit*>(widget);
}

// A window hidden behind another tab of its group that is on screen.
bool IsHiddenTab(QWidget* window) {
  // A window on screen is never a hidden tab; an off-screen one counts as hidden only when some
  // window of its tab group is visible.
  if (window->isVisible()) return false;
  for (QWindow* tab : WindowOrder::shared().tabbedWindows(WindowOfWidget(window))) {
    if (tab->isVisible()) return true;
  }
  return false;
}

// A modal window that waits for an answer comes forward; false when none is up.
bool BringModalWindowForward() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal) return false;
  modal->show();
  modal->raise();
  modal->activateWindow();
  return true;
}

}  // namespace

const QString CSDocumentAppDelegate::kRecentDocumentsKey = QStringLiteral("cs.recentDocuments");
const QString CSDocumentAppDelegate::kRecentLocatorsKey = QStringLiteral("cs.recentDocumentLocators");

// Delegates form a stack through m_previous: the newest becomes current, and the destructor gives
// the place back to the one it replaced.
CSDocumentAppDelegate::CSDocumentAppDelegate() : m_previous(g_current) {
  g_current = this;
}

CSDocumentAppDelegate::~CSDocumentAppDelegate() {
  // Only the current delegate hands the place back; destroying an older one leaves the current
  // delegate where it is.
  if (g_current == this) g_current = m_previous;
  // With no delegate left, the alert's Quit command is cleared, since its handler would find no
  // delegate through current().
  if (!g_current) CSAlert::setQuitCommand({}, nullptr);
}

CSDocumentAppDelegate* CSDocumentAppDelegate::current() {
  return g_current.data();
}

// ---- Launch ------------------------------------------------------------------------------

void CSDocumentAppDelegate::applicationWillFinishLaunching() {
  // The delegate reaches the library only through the kernel; a kernel made
  // earlier (by a test) keeps the delegate it was given.
  CSKernelOptions options;
  options.appDelegate = this;
  CSKernel::createSharedInstance(options);
  CSWindowTabManager::sharedInstance().setControllerClass(&CSDocumentWC::staticMetaObject);
  QPointer<CSDocumentAppDelegate> self(this);
  // The handler holds a QPointer, so a tab request that arrives after the delegate is gone does
  // nothing.
  CSTabGroupHost::shared().setNewTabHandler([self](QWindow* sender) {
    if (self) self->newWindowForTab(sender);
  });
  // A notice that comes while the user asks to quit lets the Quit command
  // through.
  CSAlert::setQuitCommand(DRMainMenu::standardKeys(QKeySequence::Quit), [] {
    if (CSDocumentAppDelegate* delegate = current()) delegate->terminate();
  });
  preliminaryInit();
}

void CSDocumentAppDelegate::applicationDidFinishLaunching() {
  CSWindowTabManager& tabs = CSWindowTabManager::sharedInstance();
  // The reopen list is read before the launch setup below runs and is walked only after
  // m_launching is cleared.
  const QVariantList reopen = filesToReopen().toList();
  AllocateThreadStorage(QString());
  HelpViewer().InitCorvane();
  initOnLaunch();
  // From here on, openFile opens files instead of queuing them, and applicationOpenUntitledFile
  // stops refusing.
  m_launching = false;

  // The saved tab records are loaded only when there are files to reopen.
  if (!reopen.isEmpty()) tabs.loadWindowTabDicts();
  // Reopening is skipped when it was suppressed or when the reopen gesture is held during launch.
  if (!m_reopenSuppressed && !IsReopenGestureHeld(ShellKeyboardModifiers())) {
    for (qsizetype i = reopen.size() - 1; i >= 0; --i) {
      std::optional<CSFileLocator> locator = CSFileLocator::initWithObject(reopen[i]);
      // An archive that can't be decoded, a file that can't be verified, or a file in the trash is
      // skipped without notice.
      if (!locator || !locator->verify(nullptr) || locator->isInTrash()) continue;
      if (applicationOpenFile(locator->path())) m_openedWindowsAtLaunch = true;
    }
  }
  tabs.restoreFrontmostTabbedWindows();

  // While this is set, bringForwardLater waits kDelayedFileMilliseconds instead of 0 before
  // bringing a window forward.
  m_openingDelayedFile = true;
  // The loop walks a copy of the queued paths; the member itself is emptied after all of them are
  // tried.
  const QStringList queued = m_openFilePaths;
  for (const QString& path : queued) {
    if (applicationOpenFile(path)) m_openedWindowsAtLaunch = true;
  }
  m_openingDelayedFile = false;
  m_openFilePaths.clear();

  // An untitled document opens only when neither the reopen list nor the queued paths opened a
  // window.
  if (!m_openedWindowsAtLaunch) applicationOpenUntitledFile();
  for (CSLaunchHook* hook : LaunchHooks()) hook->startAutoCheck();
  initAfterLaunch();
  ClosePanels();
  // What the last quit could not tell comes once the windows are up.
  QTimer::singleShot(0, this, [] { GiveHeldNotices(); });
}

// ---- Opening ---------------------------------------------------------------------------------

bool CSDocumentAppDelegate::applicationShouldOpenUntitledFile() const {
  return QApplication::activeModalWidget() == nullptr;
}

bool CSDocumentAppDelegate::applicationOpenUntitledFile() {
  if (m_launching) return false;
  CSWindowTabManager& tabs = CSWindowTabManager::sharedInstance();
  // An identifier set by newWindowForTab wins; otherwise the front window's identifier is used,
  // but only when that window says new windows should tab with it.
  QString identifier = tabs.windowTabIdentifier();
  if (identifier.isEmpty()) {
    bool shouldTab = false;
    const QString front = tabs.mainWindowTabIdentifier(&shouldTab);
    if (shouldTab) identifier = front;
  }
  return openUntitledWithTabIdentifier(identifier) != nullptr;
}

bool CSDocumentAppDelegate::applicationOpenFile(const QString& path) {
  return openFile(path, true);
}

void CSDocumentAppDelegate::applicationOpenFiles(const QStringList& paths) {
  openFiles(paths);
}

void CSDocumentAppDelegate::openFiles(const QStringList& paths) {
  // The paths are opened from last to first, each with newBatch false.
  for (qsizetype i = paths.size() - 1; i >= 0; --i) openFile(paths[i], false);
}

bool CSDocumentAppDelegate::openFile(const QString& pathOrUrl, bool newBatch) {
  (void)newBatch;
  const QString path = PathOfArgument(pathOrUrl);
  // An empty path and the root folder, after cleaning, are refused.
  if (path.isEmpty() || QDir::cleanPath(path) == QLatin1String("/")) return false;
  // During launch the request reports success even when shouldOpenAfterLaunch declines to queue
  // the path.
  if (m_launching) {
    if (shouldOpenAfterLaunch(path)) m_openFilePaths.append(path);
    return true;
  }
  if (QWidget* shown = windowForFile(path)) {
    // Later, like a new window: an Open panel that asked for the file is
    // still closing and would take the front back.
    bringForwardLater(shown);
    return true;
  }
  const BusyCursor busy;
  CSWindowTabManager& tabs = CSWindowTabManager::sharedInstance();
  QString identifier;
  // record is 0 or more when a saved tab record exists for the path; identifier then names that
  // record's group.
  const int record = tabs.tabDictForFile(path, &identifier);
  QWidget* window = nullptr;
  {
    // A tab reopened behind its group's active one stays off screen: shown
    // now, it would be withdrawn again as soon as the active tab opens.
    const HoldNewWindowsBack held(record >= 0 && tabs.opensBehindActiveTab(path));
    window = openFileWithTabIdentifier(path, identifier);
  }
  if (!window) return false;
  // A saved record puts the window back into its old place; without one, a known group identifier
  // still forces the window into that group.
  if (record >= 0) {
    tabs.assignWindow(window, record, identifier, path);
  } else if (!identifier.isEmpty()) {
    tabs.forceWindow(window, identifier);
  }
  // A window put back into its group stays a hidden tab there: brought
  // forward one by one, the tabs would each be shown and hidden again in
  // turn; the group's active tab comes forward once all are open.
  bringForwardLater(window, record >= 0);
  recordRecentFile(path);
  return true;
}

void CSDocumentAppDelegate::bringForwardLater(QWidget* window, bool unlessHiddenTab) {
  QPointer<QWidget> target(window);
  // With no wait, the window still comes forward only on a later pass of the event loop.
  QTimer::singleShot(m_openingDelayedFile ? kDelayedFileMilliseconds : 0, this, [target, unlessHiddenTab] {
    // A window closed meanwhile (its controller let go of it) stays closed.
    if (!target || !CSDocumentWC::controllerOf(target) || (unlessHiddenTab && IsHiddenTab(target))) return;
    MakeKeyAndOrderFront(target);
  });
}

// Returns 0 when at least one file printed and 2 when none did; a print failure returns 2 at once
// and leaves the rest of the list unprinted.
int CSDocumentAppDelegate::applicationPrintFiles(const QStringList& paths, const CSPrintSettings& settings,
                                                 bool showPanels) {
  bool printedAny = false;
  for (const QString& path : paths) {
    QWidget* window = windowForFile(path);
    bool openedToPrint = false;
    if (window) {
      MakeKeyAndOrderFront(window);
    } else {
      if (!applicationOpenFile(path)) continue;
      window = windowForFile(path);
      // When the newly opened window isn't found by its path, the frontmost document window is
      // printed instead.
      if (!window) {
        CSDocumentWC* front = frontmostController();
        window = front ? front->window() : nullptr;
      }
      openedToPrint = true;
    }
    CSDocumentWC* controller = CSDocumentWC::controllerOf(window);
    if (!controller) continue;
    QPrinter printer(QPrinter::HighResolution);
    // An output file turns printing into PDF and takes precedence over a printer name; with
    // neither, the printer's default is used.
    if (!settings.outputFile.isEmpty()) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(settings.outputFile);
    } else if (!settings.printerName.isEmpty()) {
      printer.setPrinterName(settings.printerName);
    }
    if (controller->doc()) printer.setPageLayout(controller->doc()->printInfo().toPageLayout());
    if (controller->printWithInfo(printer, showPanels) == CSDocumentWC::kPrintFailure) return 2;
    printedAny = true;
    // Only windows opened just for printing are closed again; a window that was already open stays
    // open.
    if (openedToPrint) closeWindow(window, controller);
  }
  return printedAny ? 0 : 2;
}

void CSDocumentAppDelegate::applicationReopen() {
  // A start always ends with a window in front of the user: the modal one
  // that waits for an answer, else the front document window, else every
  // document window that is off screen, else a new document.
  if (BringModalWindowForward()) return;
  if (CSDocumentWC* front = frontmostController(); front && front->window() && front->window()->isVisible()) {
    MakeKeyAndOrderFront(front->window());
    return;
  }
  bool shown = false;
  // Every document window that is off screen comes forward, not only the first one.
  for (QWindow* handle : WindowOrder::shared().windows()) {
    CSDocumentWC* controller = CSDocumentWC::controllerOf(handle);
    if (!controller || !controller->window()) continue;
    // A group shows its own tab.
    WindowTabGroup* group = WindowOrder::shared().tabGroup(handle);
    // For a tabbed window, the group's selected tab is shown if it is a document window. Once that
    // tab is visible, the group's other windows hit the isVisible check and are skipped.
    QWidget* tab = group ? WidgetOfWindow(group->selectedWindow()) : nullptr;
    if (!tab || !CSDocumentWC::controllerOf(tab)) tab = controller->window();
    if (tab->isVisible()) continue;
    MakeKeyAndOrderFront(tab);
    shown = true;
  }
  if (!shown) applicationOpenUntitledFile();
}

void CSDocumentAppDelegate::newWindowForTab(QWindow* sender) {
  CSWindowTabManager& tabs = CSWindowTabManager::sharedInstance();
  const QString identifier = WindowOrder::tabbingIdentifier(sender);
  // The sender's identifier is set only for this one call, so the untitled window joins the
  // sender's group; it is cleared afterwards so later windows don't inherit it.
  if (!identifier.isEmpty()) tabs.setWindowTabIdentifier(identifier);
  applicationOpenUntitledFile();
  tabs.setWindowTabIdentifier(QString());
}

// ---- Windows ------------------------------------------------------------------------------------

void CSDocumentAppDelegate::closeWindow(QWidget* window, CSDocumentWC* controller) {
  if (!window) return;
  if (!controller) controller = CSDocumentWC::controllerOf(window);
  // windowWillClose may destroy the window, so close is called only while the guard still holds
  // it.
  QPointer<QWidget> guard(window);
  if (controller) controller->windowWillClose();
  if (guard) guard->close();
}

QWidget* CSDocumentAppDelegate::windowForFile(const QString& path) const {
  if (path.isEmpty()) return nullptr;
  const QList<QWindow*> windows = WindowOrder::shared().windows();
  // The search runs from the end of WindowOrder's list, and the first document whose path matches
  // under ArePathsEqual wins.
  for (qsizetype i = windows.size() - 1; i >= 0; --i) {
    CSDocumentWC* controller = CSDocumentWC::controllerOf(windows[i]);
    if (controller && controller->doc() && ArePathsEqual(controller->doc()->filePath(), path)) {
      return controller->window();
    }
  }
  return nullptr;
}

CSDocumentWC* CSDocumentAppDelegate::frontmostController() const {
  for (QWindow* window : WindowOrder::shared().orderedWindows()) {
    if (CSDocumentWC* controller = CSDocumentWC::controllerOf(window)) return controller;
  }
  return nullptr;
}

bool CSDocumentAppDelegate::shouldBringWindowForward(QWidget* window) const {
  return CSDocumentWC::controllerOf(window) != nullptr;
}

void CSDocumentAppDelegate::allowTabbing(QWidget* window) {
  if (QWindow* handle = WindowOfWidget(window))
    WindowOrder::setTabbingMode(handle, WindowOrder::TabbingMode::Automatic);
}

// True when the ordered windows hold no document window other than this one, and also when they
// hold none at all.
bool CSDocumentAppDelegate::isLastDocumentWindow(const QWidget* window) const {
  for (QWindow* handle : WindowOrder::shared().orderedWindows()) {
    CSDocumentWC* controller = CSDocumentWC::controllerOf(handle);
    if (controller && controller->window() != window) return false;
  }
  return true;
}

// ---- Recent documents and help ---------------------------------------------------------------------

void CSDocumentAppDelegate::recordRecentFile(const QString& path) {
  if (path.isEmpty()) return;
  const QUrl url = QUrl::fromLocalFile(path);
  if (!shouldRecordInRecents(url)) return;
  const QFileInfo info(path);
  // A folder is recorded only when its suffix fuzzily matches one of the save types; any other
  // folder is left out of the recents.
  if (info.isDir()) {
    // A folder counts only as a document package: one of the types saved.
    bool package = false;
    for (const QString& type : CSDocumentWC::saveTypes())
      package = package || IsFuzzyEqualToString(info.suffix(), type);
    if (!package) return;
  }
  QStringList locators;
  // Locators of other paths are kept; archives that no longer decode are dropped here.
  for (const QString& archive : QSettings().value(kRecentLocatorsKey).toStringList()) {
    const std::optional<CSFileLocator> locator = CSFileLocator::initWithArchive(archive);
    if (locator && !locator->isEqualToPath(path)) locators << archive;
  }
  // The path's new locator, and the path itself, go to the front; removeAll keeps the path from
  // being listed twice.
  const QString archive = CSFileLocator(path).archive(false);
  if (!archive.isEmpty()) locators.prepend(archive);
  QStringList recent = recentDocuments();
  recent.removeAll(path);
  recent.prepend(path);
  storeRecentDocuments(recent, locators);
}

void CSDocumentAppDelegate::storeRecentDocuments(QStringList paths, QStringList locators) {
  while (paths.size() > kMaxRecentDocuments) paths.removeLast();
  // Only the locators of listed paths stay.
  locators.erase(std::remove_if(locators.begin(), locators.end(),
                                [&paths](const QString& archive) {
                                  const std::optional<CSFileLocator> locator = CSFileLocator::initWithArchive(archive);
                                  return !locator || std::none_of(paths.begin(), paths.end(), [&](const QString& p) {
                                    return locator->isEqualToPath(p);
                                  });
                                }),
                 locators.end());
  QSettings settings;
  settings.setValue(kRecentDocumentsKey, paths);
  // An empty locator list removes the key rather than storing an empty list.
  if (locators.isEmpty()) {
    settings.remove(kRecentLocatorsKey);
  } else {
    settings.setValue(kRecentLocatorsKey, locators);
  }
}

QStringList CSDocumentAppDelegate::recentDocuments() const {
  return QSettings().value(kRecentDocumentsKey).toStringList();
}

void CSDocumentAppDelegate::clearRecentDocuments() {
  QSettings settings;
  settings.remove(kRecentDocumentsKey);
  settings.remove(kRecentLocatorsKey);
}

bool CSDocumentAppDelegate::openRecentDocument(const QString& path) {
  QString target = path;
  // A path that no longer exists is looked up among the stored locators, which may lead to where
  // the file is now.
  if (!QFileInfo::exists(path)) {
    QStringList locators = QSettings().value(kRecentLocatorsKey).toStringList();
    for (QString& archive : locators) {
      std::optional<CSFileLocator> locator = CSFileLocator::initWithArchive(archive);
      if (!locator || !locator->isEqualToPath(path)) continue;
      // A verified locator outside the trash redirects the open. Its archive is refreshed in place
      // through the reference, and the recent entry is renamed. removeDuplicates handles the case
      // where the new path was already listed.
      if (locator->verify(nullptr) && !locator->isInTrash()) {
        target = locator->path();
        archive = locator->archive(false);
        QStringList recent = recentDocuments();
        for (QString& entry : recent) {
          if (entry == path) entry = target;
        }
        recent.removeDuplicates();
        storeRecentDocuments(recent, locators);
      }
      // Only the first locator matching the path is considered, whether or not it resolves.
      break;
    }
  }
  const bool opened = openFile(target, true);
  // If the file still isn't there after the attempt, the original path leaves the recents list.
  if (!QFileInfo::exists(target)) {
    QStringList recent = recentDocuments();
    recent.removeAll(path);
    storeRecentDocuments(recent, QSettings().value(kRecentLocatorsKey).toStringList());
  }
  return opened;
}

void CSDocumentAppDelegate::endContextHelpMode() {
  if (QWhatsThis::inWhatsThisMode()) QWhatsThis::leaveWhatsThisMode();
}

void CSDocumentAppDelegate::showNonContextualHelp() {
  showAppHelp(nullptr);
}

void CSDocumentAppDelegate::showAppHelp(QObject* sender) {
  (void)sender;
  // kNoHelpTopic keeps or restores the place in the help.
  HelpViewer().displayHelp(kNoHelpTopic);
}

// ---- The reopen list ------------------------------------------------------------------------------------

QVariant CSDocumentAppDelegate::filesToReopen() {
  const QString key = reopenFilesKey();
  // An empty key means there is no reopen list: nothing is read here, and saveFilesToReopen stores
  // nothing.
  if (key.isEmpty()) return QVariant();
  const QVariant value = QSettings().value(key);
  // The settings file gives a list of one back as that one item.
  if (value.typeId() == QMetaType::QString) return QVariantList{value};
  return value;
}

void CSDocumentAppDelegate::saveFilesToReopen(const QStringList& list) {
  const QString key = reopenFilesKey();
  if (key.isEmpty()) return;
  QSettings settings;
  // An empty list removes the key, so the next launch reopens nothing.
  if (list.isEmpty()) {
    settings.remove(key);
  } else {
    settings.setValue(key, list);
  }
}

QString CSDocumentAppDelegate::makerSupportFolder() {
  const QString data = PathForUserFolder(kUserFolderApplicationSupport);
  if (data.isEmpty()) return QString();
  return QDir::cleanPath(data + QLatin1Char('/') + kMakerFolderName);
}

// The folder must match whole path components: with folder "/a/b", "/a/b/x" and "/a/b" are inside,
// but "/a/bc/x" is not, because the comparison is against "/a/b/".
bool CSDocumentAppDelegate::IsPathInFolder(const QString& path, const QString& folder) {
  if (path.isEmpty() || folder.isEmpty()) return false;
  const QString item = QDir::cleanPath(path);
  const QString base = QDir::cleanPath(folder);
  if (item == base) return true;
  return item.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
}

// ---- Quit ---------------------------------------------------------------------------------------------

void CSDocumentAppDelegate::terminate() {
  // m_terminating marks a dirty-window walk under way; a second Quit during it is ignored.
  if (m_terminating) return;
  // quittingChanged(true) is emitted only when quitting starts, not on repeated requests.
  if (!m_quitting) {
    m_quitting = true;
    emit quittingChanged(true);
  }
  if (applicationShouldTerminate() == kTerminateNow) finishTerminate();
}

CSDocumentAppDelegate::TerminateReply CSDocumentAppDelegate::applicationShouldTerminate() {
  CSWindowTabManager& tabs = CSWindowTabManager::sharedInstance();
  normalize();
  // After gatherClosingWindow, the paths and tab state it gathered are kept for this one quit
  // instead of being cleared and rebuilt.
  if (!m_keepGathered) {
    m_openFilePaths.clear();
    tabs.prepareToSaveState();
  }
  m_keepGathered = false;

  int dirty = 0;
  const QList<QWindow*> ordered = WindowOrder::shared().orderedWindows();
  // The windows are walked from last to first and each path is prepended, so m_openFilePaths ends
  // up in orderedWindows order.
  for (qsizetype i = ordered.size() - 1; i >= 0; --i) {
    QWindow* handle = ordered[i];
    if (IsPanelWindow(handle)) continue;
    QWidget* window = WidgetOfWindow(handle);
    if (!window) continue;
    CSDocumentWC* controller = CSDocumentWC::controllerOf(window);
    if (!controller) {
      closeWindow(window, nullptr);
      continue;
    }
    if (IsTextView(window->focusWidget())) window->setFocus();
    CSDocument* doc = controller->doc();
    const QString path = controller->filePath();
    // Private documents and documents without a path are not remembered for reopening.
    if (doc && !doc->privateDocument() && !path.isEmpty()) m_openFilePaths.prepend(path);
    // Dirty documents stay open and are counted; clean ones have their tab recorded and are closed
    // here.
    if (doc && doc->isDirty()) {
      ++dirty;
      continue;
    }
    tabs.registerWindowTab(window, path);
    closeWindow(window, controller);
  }
  // With dirty windows left, the walk takes over and the quit is answered later through
  // replyToApplicationShouldTerminate.
  if (dirty == 0) return kTerminateNow;
  m_terminating = true;
  closeNextDirtyWindow();
  return kTerminateLater;
}

void CSDocumentAppDelegate::closeNextDirtyWindow() {
  // A window that stays open when closed (a non-document window refusing)
  // is passed over, so the walk always ends.
  QSet<QWindow*> refused;
  // Each pass closes at most one window and then starts over from the fresh window order; the loop
  // ends when a pass closes nothing.
  for (;;) {
    bool closedOne = false;
    for (QWindow* handle : WindowOrder::shared().orderedWindows()) {
      if (IsPanelWindow(handle) || refused.contains(handle)) continue;
      QWidget* window = WidgetOfWindow(handle);
      if (!window) continue;
      CSDocumentWC* controller = CSDocumentWC::controllerOf(window);
      if (!controller) {
        closeWindow(window, nullptr);
        // A window that is still visible after close is remembered, so later passes don't try it
        // again.
        if (window->isVisible()) refused.insert(handle);
        closedOne = true;
        break;
      }
      // A document that refuses to close cancels the whole quit.
      if (!controller->windowShouldClose(this)) {
        replyToApplicationShouldTerminate(false);
        return;
      }
      // Its save alert is up: the alert's end carries the walk on.
      if (controller->isShowingSaveAlert()) return;
      // Clean by now (saved meanwhile, or nothing to ask): close it and go on.
      closeWindow(window, controller);
      closedOne = true;
      break;
    }
    if (!closedOne) break;
  }
  // Every window that could be closed is closed, so the quit goes ahead.
  replyToApplicationShouldTerminate(true);
}

void CSDocumentAppDelegate::replyToApplicationShouldTerminate(bool shouldTerminate) {
  // Only a walk under way is answered, so a late or repeated reply does nothing.
  if (!m_terminating) return;
  m_terminating = false;
  if (shouldTerminate) {
    finishTerminate();
  } else if (m_quitting) {
    m_quitting = false;
    emit quittingChanged(false);
  }
}

// Gathers the closing window's path and tab state now and sets m_keepGathered, so the next
// applicationShouldTerminate uses this state instead of clearing it.
void CSDocumentAppDelegate::gatherClosingWindow(CSDocumentWC* controller) {
  if (!controller) return;
  CSWindowTabManager& tabs = CSWindowTabManager::sharedInstance();
  tabs.prepareToSaveState();
  m_openFilePaths.clear();
  const QString path = controller->filePath();
  if (controller->doc() && !controller->doc()->privateDocument() && !path.isEmpty()) m_openFilePaths.prepend(path);
  tabs.registerWindowTab(controller->window(), path);
  m_keepGathered = true;
}

void CSDocumentAppDelegate::terminateAfterLastWindow() {
  terminate();
}

void CSDocumentAppDelegate::bringQuitQuestionForward() {
  // Outside a quit nothing comes forward; inside one, the first document window showing a save
  // alert is brought forward.
  if (!m_quitting) return;
  for (QWindow* handle : WindowOrder::shared().orderedWindows()) {
    CSDocumentWC* controller = CSDocumentWC::controllerOf(handle);
    if (!controller || !controller->isShowingSaveAlert() || !controller->window()) continue;
    MakeKeyAndOrderFront(controller->window());
    break;
  }
  // The alert itself, or a save panel or another question the quit waits for.
  BringModalWindowForward();
}

void CSDocumentAppDelegate::finishTerminate() {
  // The order is fixed: listeners hear willTerminate first, then state is saved, then the event
  // loop exits.
  emit willTerminate();
  applicationWillTerminate();
  exitApplication();
}

void CSDocumentAppDelegate::applicationWillTerminate() {
  {
    // The old versions saves handed over are removed before the
    // application object goes, so that what a removal reports still reaches
    // its caller; an alert then would hold up the quit, so it is logged.
    const CSLoggingAlertPresenter logging;
    WaitForBackgroundRemovals();
  }
  prepareToQuit();
  QStringList list;
  // Without saveWorkspace the list stays empty, and saving it removes the stored reopen list.
  if (saveWorkspace()) {
    const QString support = makerSupportFolder();
    for (const QString& path : m_openFilePaths) {
      // Files inside the maker support folder are listed only when rememberShoeboxFile accepts
      // them.
      if (IsPathInFolder(path, support) && !rememberShoeboxFile(path)) continue;
      const QString archive = CSFileLocator(path).archive(false);
      if (!archive.isEmpty()) list << archive;
    }
  }
  saveFilesToReopen(list);
  CSWindowTabManager::sharedInstance().saveStateToPrefs();
  // Settings are flushed before the event loop exits.
  QSettings().sync();
}

void CSDocumentAppDelegate::exitApplication() {
  QCoreApplication::exit(0);
}
