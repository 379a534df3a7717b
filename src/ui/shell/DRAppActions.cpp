// The application controller's commands and their validation.

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <QWindow>

#include "platform/NotificationCenter.h"
#include "platform/WindowOrder.h"
#include "model/DRModelServices.h"
#include "support/widgets/CSFilePanel.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/shell/CSDocumentWC.h"
#include "ui/shell/DRAppController.h"
#include "ui/shell/DRPrefController.h"
#include "ui/shell/DRWindowController.h"
#include "ui/shell/ShellWindows.h"

namespace {

// Reads the sender's "tag" property as an int. A null sender, or one with no such property, gives
// 0, which unitFromTag turns into points.
int TagOf(const QObject* sender) {
  return sender ? sender->property("tag").toInt() : 0;
}

}  // namespace

namespace {

// The file of the document window in front, or an empty text.
QString FrontDocumentPath() {
  // Walks the shared window order and stops at the first window that has a document controller.
  // Windows without one are skipped, and an empty text comes back when none has one.
  for (QWindow* window : WindowOrder::shared().orderedWindows()) {
    if (CSDocumentWC* controller = CSDocumentWC::controllerOf(window)) return controller->filePath();
  }
  return QString();
}

}  // namespace

// Builds a filter list in this order: "All readable files", then one entry for each kind that got
// at least one extension, then "All files (*)". For example, {"svg","PNG","png"} gives "All
// readable files (*.svg *.PNG *.png)", "Images (*.PNG *.png)", "SVG (*.svg)" and "All files (*)",
// because "png" repeats "PNG" regardless of case and is dropped.
QStringList OpenPanelNameFilters(const QStringList& extensions) {
  // Only letters, digits, "_", "+" and "-" pass this pattern, so parentheses, spaces, dots and
  // wildcards never reach the filter text.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_+-]+$"));
  auto patternsOf = [](const QStringList& kind) {
    QStringList patterns;
    for (const QString& extension : kind) {
      patterns << QStringLiteral("*.") + extension;
      // A mixed-case extension also gets its lower-case pattern, so "TWdraw" yields "*.TWdraw
      // *.twdraw".
      if (extension.toLower() != extension) patterns << QStringLiteral("*.") + extension.toLower();
    }
    patterns.removeDuplicates();
    return patterns.join(QLatin1Char(' '));
  };
  struct Kind {
    QString name;
    QStringList extensions;
  };
  QStringList quickdraw = QuickdrawFileExtensions();
  // The QuickDraw kind also claims "pictClipping" beyond the shared QuickDraw list.
  quickdraw << QStringLiteral("pictClipping");
  QList<Kind> kinds = {{QStringLiteral("TWdraw drawings"), {QStringLiteral("TWdraw")}},
                       {QStringLiteral("Images"), {}},
                       {QStringLiteral("SVG"), {QStringLiteral("svg")}},
                       {QStringLiteral("EMF"), {QStringLiteral("emf")}},
                       {QStringLiteral("QuickDraw pictures"), quickdraw}};
  QStringList all;
  QList<QStringList> found(kinds.size());
  for (const QString& extension : extensions) {
    if (!plain.match(extension).hasMatch() || all.contains(extension, Qt::CaseInsensitive)) continue;
    all << extension;
    // Kind 1 is "Images", whose list is empty, so it claims no extension itself and only receives
    // the leftovers. If several kinds list an extension, the loop keeps the last of them.
    qsizetype kind = 1;  // images unless another kind claims it
    for (qsizetype i = 0; i < kinds.size(); ++i) {
      if (kinds[i].extensions.contains(extension, Qt::CaseInsensitive)) kind = i;
    }
    found[kind] << extension;
  }
  QStringList filters;
  // When every extension is rejected, only "All files (*)" is returned.
  if (!all.isEmpty()) filters << QStringLiteral("All readable files (%1)").arg(patternsOf(all));
  for (qsizetype i = 0; i < kinds.size(); ++i) {
    if (!found[i].isEmpty()) filters << QStringLiteral("%1 (%2)").arg(kinds[i].name, patternsOf(found[i]));
  }
  filters << QStringLiteral("All files (*)");
  return filters;
}

QStringList RunFileOpenPanel(const QString& message, const QStringList& extensions, bool multiple, QWidget* parent,
                             const QStringList& nameFilters) {
  // The parent's document file sets the starting folder. Without a parent, or when the parent has
  // no document controller, the front document's file is used instead.
  CSDocumentWC* owner = parent ? CSDocumentWC::controllerOf(parent) : nullptr;
  CSFilePanel panel(parent ? parent->window() : nullptr, message);
  panel.setDirectory(CSFilePanel::startingFolder(owner ? owner->filePath() : FrontDocumentPath()));
  panel.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  panel.setAcceptMode(QFileDialog::AcceptOpen);
  // Explicit name filters win over extensions. Otherwise the extensions form one filter with the
  // same lower-case doubling, but without the plain-name check. With neither, no filter is set.
  if (!nameFilters.isEmpty()) {
    panel.setNameFilters(nameFilters);
  } else if (!extensions.isEmpty()) {
    QStringList patterns;
    for (const QString& extension : extensions) {
      patterns << QStringLiteral("*.") + extension;
      if (extension.toLower() != extension) patterns << QStringLiteral("*.") + extension.toLower();
    }
    patterns.removeDuplicates();
    panel.setNameFilter(patterns.join(QLatin1Char(' ')));
  }
  // A cancelled panel returns an empty list, which callers treat as nothing chosen.
  if (ExecDialog(&panel) != QDialog::Accepted) return {};
  return panel.chosenPaths();
}

const DRActionTable<DRAppController>& DRAppController::actionTable() {
  // The static local is built once, on the first call. Three commands (openDocument, convertToPdf,
  // showHelp) are added without a validator.
  static const DRActionTable<DRAppController> table = [] {
    using A = DRAppController;
    DRActionTable<DRAppController> made;
    made.add(QStringLiteral("openDocument:"), &A::openDocument)
        .add(QStringLiteral("newUntitledDocument:"), &A::newUntitledDocument, &A::validateNewUntitled)
        .add(QStringLiteral("showPreferences:"), &A::showPreferences, &A::validateShowPreferences)
        .add(QStringLiteral("setUnits:"), &A::setUnits, &A::validateSetUnits)
        .add(QStringLiteral("toggleDragLines:"), &A::toggleDragLines, &A::validateToggleDragLines)
        .add(QStringLiteral("toggleDrawGrid:"), &A::toggleDrawGrid, &A::validateToggleDrawGrid)
        .add(QStringLiteral("convertToPdf:"), &A::convertToPdf)
        .add(QStringLiteral("showHelp:"), &A::showHelp);
    return made;
  }();
  return table;
}

bool DRAppController::respondsToSelector(const QString& selector) const {
  return actionTable().contains(selector);
}

bool DRAppController::performAction(const QString& selector, QObject* sender) {
  return actionTable().perform(this, selector, sender);
}

bool DRAppController::validateMenuItem(const QString& selector, QAction* item) {
  return actionTable().validate(this, selector, item);
}

// ---- Commands ----------------------------------------------------------------------------------------

void DRAppController::openDocument(QObject* sender) {
  (void)sender;
  // A null parent makes the front document's folder the starting place. The same extension list
  // feeds both the fallback patterns and the named filters.
  const QStringList paths = RunFileOpenPanel(QStringLiteral("Select one or more files to open"), g_openTypeArray, true,
                                             nullptr, OpenPanelNameFilters(g_openTypeArray));
  if (!paths.isEmpty()) openFiles(paths);
}

void DRAppController::newUntitledDocument(QObject* sender) {
  (void)sender;
  applicationOpenUntitledFile();
}

void DRAppController::showPreferences(QObject* sender) {
  (void)sender;
  DRPrefController::sharedInstance().showPreferences();
}

void DRAppController::setUnits(QObject* sender) {
  const auto unit = DistanceUnit(unitFromTag(TagOf(sender)));
  DRPrefController& preferences = DRPrefController::sharedInstance();
  // An unchanged unit returns before the notification, so listeners hear only of real changes.
  if (unit == preferences.distanceUnit()) return;
  preferences.setDistanceUnit(unit);
  NotificationCenter::defaultCenter().post(g_unitsChangedNotification);
}

void DRAppController::toggleDragLines(QObject* sender) {
  (void)sender;
  DRPrefController& preferences = DRPrefController::sharedInstance();
  // Unlike toggleDrawGrid, this toggle posts no redraw notification.
  preferences.setShowDragLines(!preferences.showDragLines());
}

void DRAppController::toggleDrawGrid(QObject* sender) {
  (void)sender;
  DRPrefController& preferences = DRPrefController::sharedInstance();
  preferences.setShowDrawGrid(!preferences.showDrawGrid());
  NotificationCenter::defaultCenter().post(g_redrawDrawingNotification);
}

void DRAppController::showHelp(QObject* sender) {
  showAppHelp(sender);
}

int DRAppController::unitFromTag(int tag) {
  // Tags 1 to 3 select inches, inch fractions and centimetres. Every other tag, including the 0 of
  // a missing sender or property, selects points.
  switch (tag) {
    case 1:
      return kDistanceUnitInches;
    case 2:
      return kDistanceUnitInchFractions;
    case 3:
      return kDistanceUnitCentimetres;
    default:
      return kDistanceUnitPoints;
  }
}

int DRAppController::unitFromTag(const QAction* item) {
  return unitFromTag(TagOf(item));
}

// ---- Validation ------------------------------------------------------------------------------------

bool DRAppController::isAvailable() const {
  // An active modal widget disables the command outright. Otherwise only the first window in order
  // whose controller is a DRWindowController decides, and an attached sheet on it disables the
  // command. Windows with other controllers are skipped, and the command is available when no such
  // window exists.
  if (QApplication::activeModalWidget()) return false;
  for (QWindow* window : WindowOrder::shared().orderedWindows()) {
    if (auto* controller = qobject_cast<DRWindowController*>(CSDocumentWC::controllerOf(window))) {
      return !controller->hasAttachedSheet();
    }
  }
  return true;
}

bool DRAppController::validateAvailable(QAction* item) {
  (void)item;
  return isAvailable();
}

bool DRAppController::validateShowPreferences(QAction* item) {
  (void)item;
  // Preferences are blocked only by a modal widget; document sheets do not block them.
  return QApplication::activeModalWidget() == nullptr;
}

bool DRAppController::validateNewUntitled(QAction* item) {
  (void)item;
  return applicationShouldOpenUntitledFile();
}

bool DRAppController::validateToggleDragLines(QAction* item) {
  // The checked state is refreshed on every validation, even when the item then comes back
  // disabled. A null item just gets the availability result.
  if (item) {
    item->setCheckable(true);
    item->setChecked(DRPrefController::sharedInstance().showDragLines());
  }
  return isAvailable();
}

bool DRAppController::validateToggleDrawGrid(QAction* item) {
  if (item) {
    item->setCheckable(true);
    item->setChecked(DRPrefController::sharedInstance().showDrawGrid());
  }
  return isAvailable();
}

bool DRAppController::validateSetUnits(QAction* item) {
  if (item) {
    item->setCheckable(true);
    // The item is checked when its tag maps to the current unit, so tag 0 and any unknown tag are
    // both checked while the unit is points.
    item->setChecked(unitFromTag(item) == currentDistanceUnit());
  }
  // Unit items stay enabled even while a modal widget or sheet is up.
  return true;
}
