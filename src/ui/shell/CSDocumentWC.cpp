/*
 * The controller of one document window: it makes its own main window, tags it with itself through
 * a dynamic property so controllerOf finds it from any widget or QWindow, and holds the document
 * it shows. A user's close is caught by the event filter and goes to performClose and
 * windowShouldClose; a dirty document raises the save alert, whose answers lead to saveInPlace,
 * the save panel or a close without saving. Saves pass through confirmSave for loss warnings, and
 * a finished save runs fileWasSaved, which makes other windows on the same file read it again or
 * mark it replaced. During a quit each step ends in closeForQuit, which hands on to the delegate's
 * next dirty window, or in answerTerminate(false), which cancels the quit. The save types and the
 * last format index are class-wide, shared by every controller, and the virtual hooks at the end
 * give the base behaviour that subclasses change.
 */
#include "ui/shell/CSDocumentWC.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QWindow>

#include "platform/WindowOrder.h"
#include "support/CSCore.h"
#include "support/Categories.h"
#include "support/Files.h"
#include "support/widgets/CSAlert.h"
#include "support/widgets/CSFilePanel.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/shell/CSBundleKeys.h"
#include "ui/shell/CSDocumentAppDelegate.h"
#include "ui/shell/CSDocumentSaveFormatVC.h"
#include "ui/shell/CSTabGroupHost.h"
#include "ui/shell/CSWindowTabManager.h"
#include "ui/shell/ShellWindows.h"

namespace {

// The window's dynamic property that points back to the controller; windowWillClose clears it, so
// a closing window no longer resolves to its controller.
constexpr char kControllerProperty[] = "csWindowController";

// A function-local static, made on first use; setSaveTypes replaces the whole list for every
// controller at once.
QStringList& SaveTypesSlot() {
  static QStringList types;
  return types;
}

// The format index last confirmed in a save panel with an accessory; it is the default format of
// copies and of new names.
unsigned g_lastFormatIndex = 0;

// An extension becomes a name filter, e.g. "rtf" gives "rtf (*.rtf)"; showSavePanel selects
// filters by rebuilding this same string, so both must come from here.
QString NameFilterFor(const QString& type) {
  return QStringLiteral("%1 (*.%1)").arg(type);
}

}  // namespace

const QString CSDocumentWC::kDefaultTabbingIdentifier = QStringLiteral("CSDocumentWC");

// ---- Class-wide ----------------------------------------------------------------------

void CSDocumentWC::setSaveTypes(const QStringList& types) {
  SaveTypesSlot() = types;
}

QStringList CSDocumentWC::saveTypes() {
  return SaveTypesSlot();
}

unsigned CSDocumentWC::lastFormatIndex() {
  return g_lastFormatIndex;
}

void CSDocumentWC::setLastFormatIndex(unsigned index) {
  g_lastFormatIndex = index;
}

// window() climbs to the top-level widget, so any widget inside a document window finds the
// controller; qobject_cast gives null when the property is unset or cleared.
CSDocumentWC* CSDocumentWC::controllerOf(const QWidget* window) {
  if (!window) return nullptr;
  return qobject_cast<CSDocumentWC*>(window->window()->property(kControllerProperty).value<QObject*>());
}

CSDocumentWC* CSDocumentWC::controllerOf(const QWindow* window) {
  return controllerOf(WidgetOfWindow(window));
}

// ---- Life ------------------------------------------------------------------------------

CSDocumentWC::CSDocumentWC(std::unique_ptr<CSDocument> document) : m_window(new QMainWindow) {
  // The tab groups are shown, and windows join them, only once these exist.
  CSTabGroupHost::shared();
  CSWindowTabManager::sharedInstance();
  m_window->setProperty(kControllerProperty, QVariant::fromValue<QObject*>(this));
  m_window->installEventFilter(this);
  WindowOrder::setTabbingIdentifier(windowHandle(), kDefaultTabbingIdentifier);
  // Tracking makes this window one of WindowOrder's windows, where fileWasSaved and the delegate
  // look for document windows; windowWillClose and the destructor forget it.
  WindowOrder::shared().track(windowHandle());
  setDoc(std::move(document));
  // The qualified call runs this class's version; inside a constructor no override would be
  // reached anyway. The delegate taken is the one current when the controller is made.
  CSDocumentWC::awakeFromNib();
}

// The format accessory goes before the window it may sit in, and the document is detached only
// while it still names this controller.
CSDocumentWC::~CSDocumentWC() {
  m_formatVC.reset();
  if (m_doc && m_doc->windowController() == this) m_doc->setWindowController(nullptr);
  if (m_window) {
    m_window->removeEventFilter(this);
    WindowOrder::shared().forget(m_window->windowHandle());
    delete m_window.data();
  }
}

void CSDocumentWC::awakeFromNib() {
  // m_appDelegate is a QPointer, so it turns null if the delegate goes; the close paths then close
  // the window themselves.
  m_appDelegate = CSDocumentAppDelegate::current();
}

QMainWindow* CSDocumentWC::window() const {
  return m_window.data();
}

QWindow* CSDocumentWC::windowHandle() const {
  return WindowOfWidget(m_window.data());
}

// The old document is detached only if it still names this controller, then destroyed by the move
// assignment below.
void CSDocumentWC::setDoc(std::unique_ptr<CSDocument> document) {
  if (m_doc && m_doc->windowController() == this) m_doc->setWindowController(nullptr);
  m_doc = std::move(document);
  if (!m_doc) return;
  m_doc->setWindowController(this);
  // A document without a file is named from the start ("Untitled" and the
  // document's suffix), and its title carries the edited mark's
  // placeholder; one with a file is titled when it is read.
  if (m_doc->filePath().isEmpty()) m_doc->setWindowTitle();
}

CSDocumentAppDelegate* CSDocumentWC::appDelegate() const {
  return m_appDelegate.data();
}

// ---- Window events ------------------------------------------------------------------------

bool CSDocumentWC::eventFilter(QObject* watched, QEvent* event) {
  // Events of any other object pass untouched.
  if (watched != m_window) return false;
  switch (event->type()) {
    case QEvent::Close:
      // The program's own closes pass; the user's are asked about first.
      if (m_autoreleased) return false;
      // The user's close is refused here and replaced by performClose; the close that follows
      // comes from closeByUser or closeForQuit, after m_autoreleased is set, so this filter lets
      // it through.
      event->ignore();
      performClose();
      return true;
    case QEvent::ActivationChange:
      // Both ways the content is repainted, so it can draw its active or inactive look; the event
      // still reaches the window.
      if (m_window->isActiveWindow()) {
        windowDidBecomeMain();
      } else {
        windowDidResignMain();
      }
      return false;
    default:
      return false;
  }
}

void CSDocumentWC::windowDidBecomeMain() {
  redrawContent();
}

void CSDocumentWC::windowDidResignMain() {
  redrawContent();
}

bool CSDocumentWC::windowShouldClose(QObject* sender) {
  // A sender equal to the delegate means the quit is asking; any other sender, null included, is
  // the user.
  const bool fromDelegate = sender && sender == m_appDelegate.data();
  if (m_doc && m_doc->isDirty()) {
    // The alert is shown once; while it shows, further asks raise no second one.
    if (!m_saveAlertShowing) showSaveAlert(fromDelegate ? kSaveQuitting : kSaveClosing);
    // Dirty: the user's close answers false and waits for the alert's answer; the delegate's ask
    // answers true, as its reply comes later through answerTerminate.
    return fromDelegate;
  }
  if (m_doc) m_doc->prepareToClose();
  return true;
}

void CSDocumentWC::windowWillClose() {
  // A second call does nothing; deleteLater destroys the controller once control returns to the
  // event loop, and the destructor then deletes the window.
  if (m_autoreleased) return;
  m_autoreleased = true;
  if (m_window) {
    // Taking the focus from the field being edited ends its editing.
    if (QWidget* focus = m_window->focusWidget()) focus->clearFocus();
    m_window->setProperty(kControllerProperty, QVariant());
    // Leaving the group first lets the next tab show in this window's frame.
    WindowOrder::shared().forget(m_window->windowHandle());
  }
  if (m_doc) {
    m_doc->prepareToClose();
    m_doc->setWindowController(nullptr);
  }
  ClosePanels();
  deleteLater();
}

void CSDocumentWC::performClose() {
  // Nothing happens once closing began or while the save alert is up, so repeated close clicks
  // raise a single alert.
  if (m_autoreleased || m_saveAlertShowing) return;
  if (windowShouldClose(nullptr)) closeByUser();
}

void CSDocumentWC::closeByUser() {
  QPointer<CSDocumentAppDelegate> delegate = m_appDelegate;
  // Whether this is the last window is judged before it closes, and never while a quit runs; the
  // window is gathered before the close and the quit is started after it.
  const bool last = delegate && !delegate->isTerminating() && delegate->isLastDocumentWindow(m_window);
  if (last) delegate->gatherClosingWindow(this);
  if (delegate) {
    delegate->closeWindow(m_window, this);
  } else {
    windowWillClose();
    if (m_window) m_window->close();
  }
  if (last && delegate) delegate->terminateAfterLastWindow();
}

// During a quit the window closes and the delegate moves on to the next dirty window, so the save
// alerts come one at a time.
void CSDocumentWC::closeForQuit() {
  QPointer<CSDocumentAppDelegate> delegate = m_appDelegate;
  if (!delegate) {
    windowWillClose();
    if (m_window) m_window->close();
    return;
  }
  delegate->closeWindow(m_window, this);
  delegate->closeNextDirtyWindow();
}

void CSDocumentWC::answerTerminate(bool terminate) {
  // false keeps the application running; every cancel and failed save during a quit ends here.
  if (m_appDelegate) m_appDelegate->replyToApplicationShouldTerminate(terminate);
}

// ---- Operations ------------------------------------------------------------------------------

QString CSDocumentWC::filePath() const {
  return m_doc ? m_doc->filePath() : QString();
}

QString CSDocumentWC::miniaturizedTitle() const {
  // A title given by setTitle wins, even an empty one; else the window's title loses the
  // placeholder, e.g. "Notes.txt[*]" gives "Notes.txt".
  if (!m_title.isNull() || !m_window) return m_title;
  QString title = m_window->windowTitle();
  return title.remove(QStringLiteral("[*]"));
}

void CSDocumentWC::showSaveAlert(int mode) {
  // The window comes forward so the alert appears over a visible window; the guarded pointer makes
  // the answer do nothing if the controller is gone.
  if (m_window && !IsActiveWindow(m_window)) MakeKeyAndOrderFront(m_window);
  m_saveAlertShowing = true;
  QPointer<CSDocumentWC> self(this);
  CSAlert::sharedInstance()->startAlertMessage(
      QStringLiteral("Save changes to %1?").arg(nameForSave()), secondarySaveMessage(),
      {QStringLiteral("Save"), g_cancel, QStringLiteral("Don't Save")}, false, m_window,
      [self, mode](QMessageBox* alert, int response, void*) {
        if (self) self->saveAlertEnded(alert, response, mode);
      },
      nullptr);
}

void CSDocumentWC::saveAlertEnded(QMessageBox* alert, int button, int mode) {
  m_saveAlertShowing = false;
  if (alert) alert->hide();
  // Buttons are Save, Cancel, Don't Save in order; Save uses the panel when the document has no
  // file or a subclass forces Save As.
  if (button == kAlertFirstButton) {
    if (filePath().isEmpty() || forceSaveAs()) {
      showSavePanel(mode, false);
    } else {
      saveInPlace(mode);
    }
    return;
  }
  // Cancel, or any answer other than Don't Save, only cancels a quit and leaves the window open.
  if (button != kAlertThirdButton) {
    if (mode == kSaveQuitting) answerTerminate(false);
    return;
  }
  if (m_doc) m_doc->prepareToClose();
  if (mode == kSaveQuitting) {
    closeForQuit();
  } else {
    closeByUser();
  }
}

void CSDocumentWC::saveInPlace(int mode) {
  // Another window saved over this file while this one had changes: the user chooses before this
  // version replaces that one.
  if (m_fileReplacedElsewhere) {
    askBeforeReplacing(mode);
    return;
  }
  QPointer<CSDocumentWC> self(this);
  confirmSave(filePath(), mode, [self, mode] {
    if (!self) return;
    if (!self->m_doc || !self->m_doc->save()) {
      // A failed save during a quit cancels the quit; the window stays open.
      if (mode == kSaveQuitting) self->answerTerminate(false);
      return;
    }
    self->fileWasSaved();
    // A plain save leaves the window open; only a save asked by a close goes on to close it.
    if (mode != kSaveClosing && mode != kSaveQuitting) return;
    self->m_doc->prepareToClose();
    if (mode == kSaveQuitting) {
      self->closeForQuit();
    } else {
      self->closeByUser();
    }
  });
}

void CSDocumentWC::askBeforeReplacing(int mode) {
  std::unique_ptr<QMessageBox> alert = CSAlert::sharedInstance()->createAlertWithMessage(
      QStringLiteral("\"%1\" was saved from another window.").arg(LastPathComponent(filePath())),
      QStringLiteral("Replacing it puts this window's version in place of the one saved there. Save As… keeps both."),
      {QStringLiteral("Save As…"), g_cancel, QStringLiteral("Replace")}, false);
  QPointer<CSDocumentWC> self(this);
  CSAlert::sharedInstance()->startAlert(
      std::move(alert), m_window,
      [self, mode](QMessageBox* box, int response, void*) {
        if (!self) return;
        if (box) box->hide();
        // Save As opens the panel; Replace clears the mark and tries again, now reaching
        // confirmSave; Cancel cancels a quit.
        if (response == kAlertFirstButton) {
          self->showSavePanel(mode, false);
        } else if (response == kAlertThirdButton) {
          self->m_fileReplacedElsewhere = false;
          self->saveInPlace(mode);
        } else if (mode == kSaveQuitting) {
          self->answerTerminate(false);
        }
      },
      nullptr);
}

void CSDocumentWC::fileWasSaved() {
  m_fileReplacedElsewhere = false;
  const QString path = filePath();
  if (path.isEmpty()) return;
  // Another window on the same file must not go on showing, or later save
  // back, the version this save replaced: a clean one reads the file
  // again; one with changes asks before its next save puts them over it.
  // A file that no longer reads alerts, and windows may go meanwhile.
  QList<QPointer<QWindow>> windows;
  for (QWindow* window : WindowOrder::shared().windows()) windows << window;
  for (const QPointer<QWindow>& window : windows) {
    CSDocumentWC* other = window ? controllerOf(window.data()) : nullptr;
    if (!other || other == this || !other->m_doc || !ArePathsEqual(other->m_doc->filePath(), path)) continue;
    if (other->m_doc->isDirty()) {
      other->m_fileReplacedElsewhere = true;
    } else {
      // The reread may close the other window, so the guarded pointer decides whether its flag can
      // still be reset.
      QPointer<CSDocumentWC> reading(other);
      other->m_readingSavedFile = true;
      other->m_doc->revert();
      if (reading) reading->m_readingSavedFile = false;
    }
  }
}

void CSDocumentWC::confirmSave(const QString& path, int mode, std::function<void()> save) {
  // The warning is a main and a secondary message; an empty list means nothing is lost and the
  // save runs at once.
  const QStringList loss = saveLossWarning(path, mode == kSaveCopy);
  if (loss.isEmpty()) {
    save();
    return;
  }
  // A copy leaves the document's own file alone, so its warning offers only Save Copy or Cancel.
  if (mode == kSaveCopy) {
    confirmCopy(loss, std::move(save));
    return;
  }
  std::unique_ptr<QMessageBox> alert = CSAlert::sharedInstance()->createAlertWithMessage(
      loss.value(0), loss.value(1),
      {QStringLiteral("Save as %1…").arg(preferredExtension()), QStringLiteral("Save Anyway"), g_cancel}, false);
  // Return must not lose anything: it answers Cancel.
  if (auto* cancel = qobject_cast<QPushButton*>(CSAlert::buttonOfAlert(alert.get(), 2)))
    alert->setDefaultButton(cancel);
  QPointer<CSDocumentWC> self(this);
  CSAlert::sharedInstance()->startAlert(
      std::move(alert), m_window,
      [self, mode, save = std::move(save)](QMessageBox* box, int response, void*) {
        if (!self) return;
        if (box) box->hide();
        if (response == kAlertFirstButton) {
          // Saving in the preferred format goes to the panel with preferredFormat set, which
          // forces that extension on the name.
          self->showSavePanel(mode, false, true);
        } else if (response == kAlertSecondButton) {
          save();
        } else if (mode == kSaveQuitting) {
          self->answerTerminate(false);
        }
      },
      nullptr);
}

void CSDocumentWC::confirmCopy(const QStringList& loss, std::function<void()> save) {
  QPointer<CSDocumentWC> self(this);
  CSAlert::sharedInstance()->startAlertMessage(
      loss.value(0), loss.value(1), {QStringLiteral("Save Copy"), g_cancel}, false, m_window,
      [self, save = std::move(save)](QMessageBox* box, int response, void*) {
        if (!self) return;
        if (box) box->hide();
        if (response == kAlertFirstButton) save();
      },
      nullptr);
}

void CSDocumentWC::showSavePanel(int mode, bool forceOriginalFolder, bool preferredFormat) {
  const QStringList types = saveTypes();
  const QString path = filePath();
  const bool hadPath = !path.isEmpty();
  // The file the panel starts from: the document's own, or the one a copy
  // without a file stands for. A folder that is gone is never offered.
  const QString original = hadPath ? path : savePanelPath();
  // The folder of a path that no longer exists is dropped, so the format accessory never sends the
  // panel there.
  QString originalFolder = original.isEmpty() ? QString() : QFileInfo(original).absolutePath();
  if (!originalFolder.isEmpty() && !QFileInfo(originalFolder).isDir()) originalFolder.clear();

  auto* panel = new CSFilePanel;
  panel->setAcceptMode(QFileDialog::AcceptSave);
  panel->setFileMode(QFileDialog::AnyFile);
  panel->setWindowTitle(QStringLiteral("Select a location and a name for the document"));
  if (!types.isEmpty()) {
    QStringList filters;
    for (const QString& type : types) filters << NameFilterFor(type);
    panel->setNameFilters(filters);
  }
  panel->setDirectory(CSFilePanel::startingFolder(original));

  // A fresh accessory for each panel; one without a view is dropped and the panel runs without it.
  m_formatVC = saveFormatVC();
  QWidget* accessory = nullptr;
  if (m_formatVC) {
    m_formatVC->setOriginalPath(originalFolder);
    m_formatVC->setSavePanel(panel);
    accessory = m_formatVC->loadView();
    if (!accessory) m_formatVC.reset();
  }
  if (accessory) {
    m_formatVC->setFormatIndex(lastFormatIndex());
    m_formatVC->setSaveTypes(types);
    // The non-native panel lays itself out in a grid: the accessory takes a
    // row of its own below it.
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout())) {
      // The accessory spans every column of a new row at the bottom.
      grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    } else {
      accessory->setParent(panel);
    }
    if (forceOriginalFolder) m_formatVC->goToOriginalPath();
  }

  QString name = path;
  if (!hadPath) {
    if (!accessory || types.isEmpty()) {
      // Without an accessory or types, an untitled document takes defaultFileName, e.g.
      // "Untitled.txt".
      name = defaultFileName();
    } else {
      QString extension = preferredExtension();
      // With no preferred extension the last format names the file; an index beyond the list gives
      // an empty extension.
      if (extension.isEmpty()) extension = types.value(int(lastFormatIndex()));
      // Example: title "Untitled", types rtf and txt, last index 1, no preferred extension: the
      // name is "Untitled.txt".
      name = FileNameMinusExtension(titleForSaveName()) + QLatin1Char('.') + extension;
    }
  }
  QString extension = QFileInfo(LastPathComponent(name)).suffix();
  if (!types.isEmpty()) {
    // A copy takes the last format; a save keeps the document's own format
    // when it may, else the preferred one, so that a format chosen once for
    // a copy never becomes the document's own file unasked.
    const QString preferred = mode == kSaveCopy ? QString() : preferredExtension();
    QString replacement;
    if (mode == kSaveCopy) {
      // An index beyond the list falls back to the first type, e.g. index 3 with two types gives
      // types.first().
      replacement = types.value(int(lastFormatIndex()), types.first());
    } else if (preferredFormat && !preferred.isEmpty()) {
      replacement = preferred;
    } else if (!canSaveToFormat(extension)) {
      replacement = preferred.isEmpty() ? types.value(int(lastFormatIndex()), types.first()) : preferred;
    }
    if (!replacement.isEmpty()) {
      extension = replacement;
      name = StringByReplacingExtension(name, extension);
    } else if (m_formatVC) {
      m_formatVC->ensureExtensionAllowed(extension, panel);
    }
    for (const QString& type : types) {
      // Each matching type selects its filter, so with several matches the last one stays
      // selected.
      if (IsFuzzyEqualToString(type, extension)) panel->selectNameFilter(NameFilterFor(type));
    }
  }
  if (m_formatVC) m_formatVC->setExtension(extension);
  panel->selectFile(LastPathComponent(name));
  if (m_formatVC) m_formatVC->setOriginalName(LastPathComponent(name));
  // An html save turns into a copy, so the document stays on its file; the mode captured below is
  // this changed one.
  if (IsFuzzyEqualToString(extension, QStringLiteral("html"))) mode = kSaveCopy;

  QPointer<CSDocumentWC> self(this);
  RunSheet(panel, m_window, [self, panel, mode, hadPath](int result) {
    if (self) self->savePanelEnded(panel, result, mode, hadPath);
  });
}

void CSDocumentWC::savePanelEnded(QWidget* panelWidget, int result, int mode, bool hadPath) {
  auto* panel = qobject_cast<CSFilePanel*>(panelWidget);
  const QStringList chosen = panel ? panel->chosenPaths() : QStringList();
  // A save goes on only when accepted with a non-empty first path and a document still present.
  const bool confirmed = result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty() && m_doc;
  if (confirmed) {
    if (m_formatVC) {
      // The format index and the options are kept only for a confirmed panel; the accessory goes
      // either way.
      setLastFormatIndex(m_formatVC->formatIndex());
      m_formatVC->saveOtherOptions(m_doc.get());
    }
    panel->hide();
  }
  m_formatVC.reset();
  if (!confirmed) {
    if (mode == kSaveQuitting) answerTerminate(false);
    return;
  }
  const QString path = chosen.first();
  QPointer<CSDocumentWC> self(this);
  confirmSave(path, mode, [self, path, mode, hadPath] {
    if (self) self->saveThroughPanel(path, mode, hadPath);
  });
}

void CSDocumentWC::saveThroughPanel(const QString& path, int mode, bool hadPath) {
  if (!m_doc) return;
  m_doc->prepareToSave(false);
  if (!m_doc->saveTo(path, false, mode == kSaveCopy)) {
    if (mode == kSaveQuitting) answerTerminate(false);
    return;
  }
  // A save that the document took as a copy (a web page) leaves it on its
  // old file, which did not change.
  if (mode != kSaveCopy && ArePathsEqual(m_doc->filePath(), path)) fileWasSaved();
  if (mode == kSaveQuitting) {
    // A document untitled until this quit's save joins the delegate's open paths and is registered
    // as a tab, so it can be reopened.
    if (!hadPath && m_appDelegate && !m_doc->filePath().isEmpty()) {
      m_appDelegate->insertOpenFilePath(m_doc->filePath());
      CSWindowTabManager::sharedInstance().registerWindowTab(m_window, m_doc->filePath());
    }
    closeForQuit();
  } else if (mode == kSaveClosing) {
    closeByUser();
  }
}

void CSDocumentWC::showRevertAlert() {
  std::unique_ptr<QMessageBox> alert = CSAlert::sharedInstance()->createAlertWithMessage(
      QStringLiteral("Revert changes to \"%1\"?").arg(miniaturizedTitle()),
      QStringLiteral(
          "The document will be reset to the most recently saved version. Your current changes will be lost."),
      {QStringLiteral("Revert"), g_cancel}, false);
  // No default button: Return must not revert.
  CSAlert::clearDefaultButton(alert.get());
  QPointer<CSDocumentWC> self(this);
  CSAlert::sharedInstance()->startAlert(
      std::move(alert), m_window,
      [self](QMessageBox* box, int response, void*) {
        if (self) self->revertAlertEnded(box, response);
      },
      nullptr);
}

void CSDocumentWC::revertAlertEnded(QMessageBox* alert, int button) {
  // Only Revert acts; the document now matches its file, so the replaced mark goes too.
  if (button != kAlertFirstButton) return;
  if (alert) alert->hide();
  if (!m_doc) return;
  m_doc->revert();
  m_fileReplacedElsewhere = false;
}

// ---- Printing --------------------------------------------------------------------------------

int CSDocumentWC::printWithInfo(QPrinter& printer, bool showPanel) {
  // No print view: the run ends at once with a failure and printOperationWasRun still called.
  ClosePanels();
  m_printingView = printView();
  if (!m_printingView) {
    printOperationWasRun();
    return kPrintFailure;
  }
  printer.setDocName(
      QStringLiteral("%1 — %2").arg(QString::fromUtf8(kBundleName), FileNameMinusExtension(miniaturizedTitle())));
  // Without a panel printing happens now, on the printer given, and the result is returned.
  if (!showPanel) {
    const bool printed = renderPrintView(m_printingView.get(), printer);
    m_printingView.reset();
    printOperationWasRun();
    return printed ? kPrintSuccess : kPrintFailure;
  }

  // The panel outlives this call: it prints on a printer of its own, set up
  // as the one given.
  auto own = std::make_shared<QPrinter>(QPrinter::HighResolution);
  own->setResolution(printer.resolution());
  own->setPageLayout(printer.pageLayout());
  own->setDocName(printer.docName());
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
    own->setOutputFormat(QPrinter::PdfFormat);
    own->setOutputFileName(printer.outputFileName());
  } else {
    // The panel would make the file's name from the job title; it proposes
    // the document's own. Naming a file makes a printer print to PDF, so a
    // printer chosen before is chosen again.
    own->setOutputFileName(printFilePath());
    if (printer.outputFormat() == QPrinter::NativeFormat) {
      own->setOutputFormat(QPrinter::NativeFormat);
      if (!printer.printerName().isEmpty()) own->setPrinterName(printer.printerName());
    }
  }
  auto* panel = new QPrintDialog(own.get());
  const uint32_t options = printOptions();
  // Printing to a PDF file is always offered: on a machine without
  // printers it is the only way to print.
  QAbstractPrintDialog::PrintDialogOptions qtOptions = QAbstractPrintDialog::PrintToFile;
  if (options & kPrintShowsCopies) qtOptions |= QAbstractPrintDialog::PrintCollateCopies;
  if (options & kPrintShowsPageRange) qtOptions |= QAbstractPrintDialog::PrintPageRange;
  if (options & kPrintShowsPaperSize) qtOptions |= QAbstractPrintDialog::PrintShowPageSize;
  panel->setOptions(qtOptions);
  if (QWidget* accessory = printOptionsVC()) panel->setOptionTabs({accessory});
  QPointer<CSDocumentWC> self(this);
  // The callback holds the shared printer, which keeps it alive after this call returns; the real
  // result goes to printOperationFinished.
  RunSheet(panel, m_window, [self, own](int result) {
    if (!self) return;
    bool printed = false;
    if (result == QDialog::Accepted && self->m_printingView)
      printed = self->renderPrintView(self->m_printingView.get(), *own);
    self->printOperationFinished(printed);
  });
  // With a panel the return is always failure; printing has not happened yet.
  return kPrintFailure;
}

QString CSDocumentWC::printFilePath() const {
  const QString pdf = QStringLiteral("pdf");
  const QString path = filePath();
  // A file's PDF sits beside it, e.g. "/docs/a.txt" gives "/docs/a.pdf"; an untitled document's
  // goes in the home folder, named from its title.
  if (!path.isEmpty()) return StringByReplacingExtension(path, pdf);
  return StringByAppendingFile(HomeFolderPath(), FileNameMinusExtension(miniaturizedTitle()), pdf);
}

void CSDocumentWC::printOperationFinished(bool success) {
  (void)success;
  m_printingView.reset();
  printOperationWasRun();
}

bool CSDocumentWC::renderPrintView(QWidget* view, QPrinter& printer) {
  if (!view) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  // A view never laid out has an empty size, so its size hint is used; with both empty nothing
  // prints.
  const QSize size = view->size().isEmpty() ? view->sizeHint() : view->size();
  if (size.isEmpty()) {
    painter.end();
    return false;
  }
  // One scale for both axes fits the whole view on the page unstretched: page 4800x6400, view
  // 800x1000 gives min(6, 6.4) = 6.
  const double scale = std::min(page.width() / size.width(), page.height() / size.height());
  painter.scale(scale, scale);
  view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  // The result of end() is the result of the print.
  return painter.end();
}

// ---- CSDocumentWindow -----------------------------------------------------------------------

void CSDocumentWC::setTitle(const QString& title) {
  m_title = title;
  // The "[*]" placeholder lets setWindowModified show the edited mark; m_title keeps the bare
  // title for miniaturizedTitle.
  if (m_window) m_window->setWindowTitle(title + QStringLiteral("[*]"));
}

void CSDocumentWC::setDocumentEdited(bool edited) {
  if (m_window) m_window->setWindowModified(edited);
}

void CSDocumentWC::setRepresentedFilename(const QString& path) {
  if (m_window) m_window->setWindowFilePath(path);
}

void CSDocumentWC::redrawContent() {
  if (!m_window) return;
  if (QWidget* content = m_window->centralWidget()) content->update();
  m_window->update();
}

// ---- Hooks ---------------------------------------------------------------------------------------

QString CSDocumentWC::defaultFileName() {
  return titleForSaveName() + QStringLiteral(".txt");
}

QString CSDocumentWC::titleForSaveName() {
  return nameForSave();
}

QString CSDocumentWC::nameForSave() {
  return miniaturizedTitle();
}

QString CSDocumentWC::savePanelPath() {
  return filePath();
}

QString CSDocumentWC::secondarySaveMessage() {
  return QStringLiteral("Your changes will be lost if you don't save them.");
}

QString CSDocumentWC::preferredExtension() {
  return QString();
}

// The base loses nothing in any format, so confirmSave always saves at once.
QStringList CSDocumentWC::saveLossWarning(const QString& path, bool copy) {
  (void)path;
  (void)copy;
  return {};
}

bool CSDocumentWC::forceSaveAs() {
  return false;
}

std::unique_ptr<CSDocumentSaveFormatVC> CSDocumentWC::saveFormatVC() {
  // No accessory: the panel runs without one and the last format index stays as it was.
  return nullptr;
}

bool CSDocumentWC::canSaveToFormat(const QString& extension) {
  // With no save types every extension is refused; showSavePanel asks only when types exist.
  for (const QString& type : saveTypes()) {
    if (IsFuzzyEqualToString(type, extension)) return true;
  }
  return false;
}

QWidget* CSDocumentWC::printOptionsVC() {
  return nullptr;
}

uint32_t CSDocumentWC::printOptions() {
  return kDefaultPrintOptions;
}

// No print view: printWithInfo reports failure without a panel.
std::unique_ptr<QWidget> CSDocumentWC::printView() {
  return nullptr;
}
