// The drawing window's commands, their menu validation and the status texts.

#include <QAction>
#include <QFileInfo>
#include <QPrinter>
#include <cmath>
#include <cstdlib>

#include "model/DRElementBitmap.h"
#include "model/DRElementGroup.h"
#include "model/DRElementLine.h"
#include "support/Categories.h"
#include "support/ImageFormat.h"
#include "support/TextUtilities.h"
#include "ui/editor/DRDrawVC.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DREditorDialogs.h"
#include "ui/editor/DRStatusView.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/shell/DRSaveFormatVC.h"
#include "ui/shell/DRWindowController.h"

namespace {

// What an SVG file leaves out of the elements, counted inside groups too.
struct SvgOmissions {
  int pictures = 0;
  // Lines or elements whose arrow style draws at least one arrowhead.
  int arrowed = 0;
  int shadowed = 0;
  // Elements with a nonzero reflection.
  int reflected = 0;
};

// A line uses its own optional arrow; any other element uses arrowStyle(), which may be null. True
// only for an arrow type other than none that is placed on the start or the end.
bool DrawsArrowheads(const DRElement& element) {
  const auto* line = dynamic_cast<const DRElementLine*>(&element);
  const DRArrow* arrow = line ? (line->arrow() ? &*line->arrow() : nullptr) : element.arrowStyle();
  return arrow && arrow->type() != kArrowTypeNone && (arrow->onStart() || arrow->onEnd());
}

// Null entries are skipped. A group is counted for itself and then recursively for each member, so
// a shadowed group holding two shadowed shapes adds 3 to shadowed.
void CountSvgOmissions(const DRElementList& elements, SvgOmissions* omissions) {
  for (const auto& element : elements) {
    if (!element) continue;
    if (element->elementType() == kElementBitmap) ++omissions->pictures;
    if (DrawsArrowheads(*element)) ++omissions->arrowed;
    if (element->shadow()) ++omissions->shadowed;
    if (element->reflection() != 0) ++omissions->reflected;
    if (const auto* group = dynamic_cast<const DRElementGroup*>(element.get()))
      CountSvgOmissions(group->subelements(), omissions);
  }
}

// "its picture", "the shadows of 3 elements", ... joined as a list; empty
// when an SVG file holds the whole drawing.
QString SvgOmissionList(const DRDrawing& drawing) {
  SvgOmissions omissions;
  CountSvgOmissions(drawing.elements(), &omissions);
  QStringList parts;
  // Builds one phrase: a count of 1 gives "the shadow of 1 element", a count of 3 gives "the
  // shadows of 3 elements".
  auto of = [](int count, const char* one, const char* many, const char* thing, const char* things) {
    return count == 1 ? QStringLiteral("%1 of 1 %2").arg(QLatin1String(one), QLatin1String(thing))
                      : QStringLiteral("%1 of %2 %3").arg(QLatin1String(many)).arg(count).arg(QLatin1String(things));
  };
  // Pictures are phrased by number alone: "its picture" for one, "its 4 pictures" for four.
  if (omissions.pictures == 1) parts << QStringLiteral("its picture");
  if (omissions.pictures > 1) parts << QStringLiteral("its %1 pictures").arg(omissions.pictures);
  if (!drawing.backgroundImage().isNull()) parts << QStringLiteral("its background picture");
  if (omissions.arrowed) parts << of(omissions.arrowed, "the arrowheads", "the arrowheads", "line", "lines");
  if (omissions.shadowed) parts << of(omissions.shadowed, "the shadow", "the shadows", "element", "elements");
  if (omissions.reflected) parts << of(omissions.reflected, "the reflection", "the reflections", "element", "elements");
  return JoinedWithAnd(parts);
}

// Every measure of the status line: a number without the unit's name, in
// the user's unit unless another is asked for.
QString Measure(MeasureUnit value, DistanceUnit unit = kCurrentDistanceUnit) {
  return FormatMeasure(value, false, false, unit);
}

// The commands the window passes, unchanged, to the current content
// controller.
const char* const kForwarded[] = {
    "align:",
    "bringForward:",
    "bringFront:",
    "changeAlignment:",
    "changeStyle:",
    "copyElementStyle:",
    "copyTextStyle:",
    "combineText:",
    "duplicate:",
    "group:",
    "groupMulti:",
    "importPaintings:",
    "insertShape:",
    "makePainting:",
    "newPainting:",
    "orderToSelection:",
    "pasteElementStyle:",
    "pasteTextStyle:",
    "reset:",
    "reshape:",
    "resizeFont:",
    "resumePolygon:",
    "rotate:",
    "scale:",
    "selectByType:",
    "selectElement:",
    "sendBack:",
    "sendBackward:",
    "setBackground:",
    "showFontColor:",
    "showFonts:",
    "showSelection:",
    "shrinkText:",
    "togglePageBreaks:",
    "ungroup:",
    "adjustColor:",
    "blur:",
    "convertColor:",
    "convertGray:",
    "fill:",
    "flip:",
    "invert:",
    "moveToDrawing:",
    "setPaintingSize:",
    "shrinkToFit:",
    "swapColors:",
    "copy:",
    "cut:",
    "delete:",
    "paste:",
    "redoEdit:",
    "rotateFixed:",
    "selectAll:",
    "selectNone:",
    "undoEdit:",
    "zoomIn:",
    "zoomOut:",
    "zoomByPercent:",
};

// The set is built once, on the first call, from kForwarded; matching is exact and case-sensitive.
bool IsForwarded(const QString& selector) {
  static const QSet<QString> set = [] {
    QSet<QString> names;
    for (const char* name : kForwarded) names.insert(QString::fromLatin1(name));
    return names;
  }();
  return set.contains(selector);
}

}  // namespace

// ---- Status texts --------------------------------------------------------------------------

QString DRWindowController::sizeStatusText(MeasureUnit width, MeasureUnit height) {
  // A negative value is left out, and the parts present are joined by tabs, so a known width with
  // a height of -1 shows only the "w:" part.
  QStringList parts;
  if (width >= 0) parts << QStringLiteral("w: %1").arg(Measure(width));
  if (height >= 0) parts << QStringLiteral("h: %1").arg(Measure(height));
  return parts.join(QLatin1Char('\t'));
}

// Same rule for four values, in the order left, top, width, height.
QString DRWindowController::positionStatusText(MeasureUnit x, MeasureUnit y, MeasureUnit width, MeasureUnit height) {
  QStringList parts;
  if (x >= 0) parts << QStringLiteral("l: %1").arg(Measure(x));
  if (y >= 0) parts << QStringLiteral("t: %1").arg(Measure(y));
  if (width >= 0) parts << QStringLiteral("w: %1").arg(Measure(width));
  if (height >= 0) parts << QStringLiteral("h: %1").arg(Measure(height));
  return parts.join(QLatin1Char('\t'));
}

QString DRWindowController::deltaStatusText(MeasureUnit x, MeasureUnit y) {
  // Offsets are always shown in points, both of them, whatever their sign.
  return QStringLiteral("x:%1\ty: %2").arg(Measure(x, kDistanceUnitPoints), Measure(y, kDistanceUnitPoints));
}

QString DRWindowController::lineStatusText(CSPoint from, CSPoint to) {
  QStringList parts;
  // Absolute values, so a line drawn right to left or bottom to top reports the same w and h.
  const MeasureUnit dx = std::llabs(to.x - from.x);
  const MeasureUnit dy = std::llabs(to.y - from.y);
  if (dx != 0) parts << QStringLiteral("w: %1").arg(Measure(dx));
  if (dy != 0) parts << QStringLiteral("h: %1").arg(Measure(dy));
  // The length is added only when both sides are nonzero, since for a horizontal or vertical line
  // it would repeat w or h.
  if (dx != 0 && dy != 0) {
    const MeasureUnit length = MeasureFromDouble(std::hypot(double(dx), double(dy)));
    parts << QStringLiteral("Δ: %1").arg(Measure(RoundMeasure(length, 127)));
  }
  // From and to at the same point give a null string, which clears the status.
  if (parts.isEmpty()) return QString();
  return parts.join(QLatin1Char('\t'));
}

// Without a status view the text is dropped.
void DRWindowController::setStatus(const QString& status) {
  if (m_statusView) m_statusView->setStatus(status);
}

void DRWindowController::setPositionStatusX(MeasureUnit x, MeasureUnit y, MeasureUnit width, MeasureUnit height) {
  setStatus(positionStatusText(x, y, width, height));
}

void DRWindowController::setSizeStatusWidth(MeasureUnit width, MeasureUnit height) {
  setStatus(sizeStatusText(width, height));
}

void DRWindowController::setDeltaStatusX(MeasureUnit x, MeasureUnit y) {
  setStatus(deltaStatusText(x, y));
}

void DRWindowController::setLineStatusFrom(CSPoint from, CSPoint to) {
  setStatus(lineStatusText(from, to));
}

// ---- The command table ---------------------------------------------------------------------

const DRActionTable<DRWindowController>& DRWindowController::actionTable() {
  // Built once, on the first call. Commands in this table run on the window controller itself;
  // entries with a validator use it for their menu item.
  static const DRActionTable<DRWindowController> table = [] {
    using W = DRWindowController;
    DRActionTable<W> t;
    t.add(QStringLiteral("saveDocument:"), &W::saveDocument, &W::validateSaveDocument)
        .add(QStringLiteral("saveDocumentAs:"), &W::saveDocumentAs, &W::validateHasElements)
        .add(QStringLiteral("saveDocumentCopy:"), &W::saveDocumentCopy)
        .add(QStringLiteral("revertDocument:"), &W::revertDocument, &W::validateRevert)
        .add(QStringLiteral("printDrawing:"), &W::printDrawing, &W::validateHasElements)
        .add(QStringLiteral("runPageLayout:"), &W::runPageLayout)
        .add(QStringLiteral("distribute:"), &W::distribute, &W::validateDistribute)
        .add(QStringLiteral("createQuicklook:"), &W::createQuicklook, &W::validateCreateQuicklook)
        .add(QStringLiteral("editPaintings:"), &W::editPaintingsCommand, &W::validateEditPaintings)
        .add(QStringLiteral("closeTab:"), &W::closeTabCommand, &W::validateCloseTab)
        .add(QStringLiteral("nextTab:"), &W::nextTab, &W::validateNextTab)
        .add(QStringLiteral("toggleSelect:"), &W::toggleSelect)
        .add(QStringLiteral("swapSelectionColors:"), &W::swapSelectionColors, &W::validateSwapSelectionColors)
        .add(QStringLiteral("toggleInfo:"), &W::toggleInfoCommand);
    return t;
  }();
  return table;
}

bool DRWindowController::respondsToSelector(const QString& selector) const {
  return actionTable().contains(selector) || IsForwarded(selector);
}

// The table is tried first, then the forwarded names; any other selector returns false.
bool DRWindowController::performAction(const QString& selector, QObject* sender) {
  if (actionTable().perform(this, selector, sender)) return true;
  if (IsForwarded(selector)) return forward(selector, sender);
  return false;
}

// Succeeds only when a current target exists, responds to the selector and reports that it
// performed it.
bool DRWindowController::forward(const QString& selector, QObject* sender) {
  DRActionTarget* target = currentTarget();
  return target && target->respondsToSelector(selector) && target->performAction(selector, sender);
}

// Table commands use their own validator. Every other selector, forwarded or not, is validated by
// the current target, and is disabled when there is none.
bool DRWindowController::validateMenuItem(const QString& selector, QAction* item) {
  if (actionTable().contains(selector)) return actionTable().validate(this, selector, item);
  DRActionTarget* target = currentTarget();
  return target && target->respondsToSelector(selector) && target->validateMenuItem(selector, item);
}

// The menu item is validated as the target's "swapColors:", the command it is forwarded as.
bool DRWindowController::validateSwapSelectionColors(QAction* item) {
  const QString asked = QStringLiteral("swapColors:");
  DRActionTarget* target = currentTarget();
  return target && target->respondsToSelector(asked) && target->validateMenuItem(asked, item);
}

// ---- Validation ----------------------------------------------------------------------------

bool DRWindowController::validateHasElements(QAction*) {
  return drawing() && !drawing()->elements().empty();
}

bool DRWindowController::validateDistribute(QAction*) {
  // Needs an unlocked drawing, the draw controller as the current content, and at least two
  // selected elements.
  return drawing() && !drawing()->isLocked() && m_currentVC == m_drawVC.get() && selection().size() > 1;
}

// Enabled when any selected element is a bitmap; an empty selection gives false.
bool DRWindowController::validateEditPaintings(QAction*) {
  const auto& selected = selection();
  return std::any_of(selected.begin(), selected.end(),
                     [](const DRElement* element) { return element->elementType() == kElementBitmap; });
}

bool DRWindowController::validateSaveDocument(QAction*) {
  return drawing() && !drawing()->isLocked() && drawing()->isDirty();
}

// Reverting needs changes and a file on disk to go back to.
bool DRWindowController::validateRevert(QAction*) {
  return drawing() && drawing()->isDirty() && !drawing()->filePath().isEmpty();
}

bool DRWindowController::validateCloseTab(QAction*) {
  const QString selected = m_windowTabs ? m_windowTabs->selectedTab() : QString();
  // The drawing's own tab can't be closed; without a tab control nothing is selected, so this
  // gives false.
  return !selected.isEmpty() && selected != kDrawingTab;
}

bool DRWindowController::validateNextTab(QAction*) {
  return !m_tabGuids.isEmpty();
}

// Also shows the preview setting as a check mark; the item is always enabled.
bool DRWindowController::validateCreateQuicklook(QAction* item) {
  if (item) {
    item->setCheckable(true);
    item->setChecked(drawing() && drawing()->createPreview());
  }
  return true;
}

// ---- Commands ------------------------------------------------------------------------------

bool DRWindowController::savesInPlace() const {
  // True only for a saved drawing whose suffix is one of saveTypes, compared case-insensitively. A
  // HEIC file with a negative saveCompression is excluded too: "plan.HEIC" with -1 goes to the
  // save panel instead.
  const DRDrawing* drawing = this->drawing();
  if (!drawing || drawing->filePath().isEmpty()) return false;
  const QString extension = QFileInfo(drawing->filePath()).suffix();
  if (extension.isEmpty()) return false;
  const QStringList types = saveTypes();
  const bool known = std::any_of(types.begin(), types.end(), [&](const QString& type) {
    return type.compare(extension, Qt::CaseInsensitive) == 0;
  });
  if (!known) return false;
  return !(extension.compare(QStringLiteral("heic"), Qt::CaseInsensitive) == 0 && drawing->saveCompression() < 0);
}

void DRWindowController::saveDocument(QObject*) {
  endEditing(true);
  // A drawing that can't be written back to its file gets the save panel, as Save As does.
  if (savesInPlace()) {
    drawing()->prepareToSave(true);
    saveInPlace(kSaveAs);
  } else {
    showSavePanel(kSaveAs, false);
  }
}

void DRWindowController::saveDocumentAs(QObject* sender) {
  endEditing(true);
  showSavePanel(kSaveAs, DRDrawVC::senderTag(sender) != 0);
}

void DRWindowController::saveDocumentCopy(QObject*) {
  endEditing(true);
  showSavePanel(kSaveCopy, false);
}

void DRWindowController::revertDocument(QObject*) {
  showRevertAlert();
}

void DRWindowController::printDrawing(QObject*) {
  DRDrawing* drawing = this->drawing();
  if (!drawing) return;
  endEditing(true);
  drawing->prepareToSave(true);
  drawing->forceAutosave();
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(drawing->printInfo().toPageLayout());
  printWithInfo(printer, true);
}

void DRWindowController::distribute(QObject*) {
  // The QPointer drops the result if the controller is destroyed before the dialog finishes.
  QPointer<DRWindowController> self(this);
  EditorDialogs().getDistributeOffset(this, [self](bool success, CSPoint offset) {
    if (self) self->distributeSheetDidEnd(success, offset);
  });
}

void DRWindowController::distributeSheetDidEnd(bool success, CSPoint offset) {
  // Checks the content again, since the current tab may have changed while the dialog was open.
  if (success && m_currentVC == m_drawVC.get()) m_drawVC->distributeBy(offset);
}

void DRWindowController::createQuicklook(QObject*) {
  if (drawing()) drawing()->setCreatePreview(!drawing()->createPreview());
}

void DRWindowController::editPaintingsCommand(QObject*) {
  editPaintings();
}

void DRWindowController::closeTabCommand(QObject*) {
  if (m_windowTabs) closeTab(m_windowTabs->selectedTab());
}

void DRWindowController::nextTab(QObject*) {
  // Cycles from the drawing tab to the first bitmap tab, through the rest, and back. With guids
  // {A, B}: the drawing tab goes to A, A to B, and B back to the drawing tab; a selected guid not
  // in the list also goes back to the drawing tab.
  DRDrawing* drawing = this->drawing();
  if (!drawing) return;
  const QStringList& guids = drawing->bitmapGuids();
  // Without a tab control the current tab comes from currentTabGuid.
  const QString selected = m_windowTabs ? m_windowTabs->selectedTab() : currentTabGuid();
  QString next = kDrawingTab;
  if (selected.isEmpty() || selected == kDrawingTab) {
    if (!guids.isEmpty()) next = guids.first();
  } else {
    const qsizetype at = guids.indexOf(selected);
    if (at >= 0 && at + 1 < guids.size()) next = guids.at(at + 1);
  }
  // Both the tab control and the shown content move to the next tab.
  if (m_windowTabs) m_windowTabs->selectTab(next);
  selectTab(next);
}

void DRWindowController::toggleSelect(QObject*) {
  // Only while the draw controller is the current content.
  if (m_currentVC == m_drawVC.get() && m_drawView) m_drawView->toggleSelectTool();
}

void DRWindowController::swapSelectionColors(QObject* sender) {
  forward(QStringLiteral("swapColors:"), sender);
}

// ---- Page layout and the accessories -------------------------------------------------------

std::unique_ptr<CSDocumentSaveFormatVC> DRWindowController::saveFormatVC() {
  // A new accessory on each call; the caller owns it.
  return std::make_unique<DRSaveFormatVC>();
}

QString DRWindowController::titleForSaveName() {
  // Until it is saved elsewhere, a recovered drawing's title says it is an
  // autosave copy; the name it is saved under is its own.
  if (drawing() && drawing()->autosaveRecoveryDoc()) {
    // A recovered drawing with no recorded path is titled "Untitled".
    return m_recoveredPath.isEmpty() ? QStringLiteral("Untitled") : LastPathComponent(m_recoveredPath);
  }
  return CSDocumentWC::titleForSaveName();
}

QString DRWindowController::savePanelPath() {
  // The panel opens at the recovered file's path rather than the autosave copy's.
  if (drawing() && drawing()->autosaveRecoveryDoc()) return m_recoveredPath;
  return CSDocumentWC::savePanelPath();
}

QString DRWindowController::nameForSave() {
  // The name the title quotes: "Autosave of Plan [Locked]" asks about Plan.
  if (drawing() && drawing()->autosaveRecoveryDoc()) {
    // Here the fallback is lowercase "untitled", and the extension is dropped from the recorded
    // path.
    return m_recoveredPath.isEmpty() ? QStringLiteral("untitled") : FileNameMinusExtension(m_recoveredPath);
  }
  return CSDocumentWC::nameForSave();
}

QString DRWindowController::preferredExtension() {
  return g_drawingExtension;
}

bool DRWindowController::forceSaveAs() {
  // A drawing made from a file it cannot write back (an EMF, an EPS, a
  // clipping) is saved where the user says.
  return !savesInPlace();
}

// Returns nothing when no warning is needed; otherwise a message and its informative text. SVG
// lists what it omits, phrased differently for a copy. Other image formats warn only for a real
// save of a non-empty drawing that is more than one plain picture. For example, saving "plan.png"
// with three shapes warns that a PNG file can't hold the elements.
QStringList DRWindowController::saveLossWarning(const QString& path, bool copy) {
  const DRDrawing* drawing = this->drawing();
  if (!drawing) return {};
  const DRElementList& elements = drawing->elements();
  const QString extension = QFileInfo(path).suffix();
  const QString name = LastPathComponent(path);
  if (IsFuzzyEqualToString(extension, QStringLiteral("svg"))) {
    const QString omitted = SvgOmissionList(*drawing);
    // An SVG file that can hold everything needs no warning.
    if (omitted.isEmpty()) return {};
    if (copy) {
      return {QStringLiteral("An SVG copy leaves out part of this drawing."),
              QStringLiteral("The copy \"%1\" leaves out %2. The drawing keeps all of it.").arg(name, omitted)};
    }
    return {QStringLiteral("An SVG file can't hold all of this drawing."),
            QStringLiteral("Saving as \"%1\" leaves out %2: an SVG file written here holds the rest of the "
                           "drawing only. What it leaves out is lost once the drawing closes.")
                .arg(name, omitted)};
  }
  // A copy as an image or PDF is a picture of the drawing, as asked.
  if (copy || ImageFormatFromExtension(extension) == kImageFormatNone || elements.empty()) return {};
  // A lone plain picture is written as its own pixels: nothing is lost.
  if (elements.size() == 1 && elements.front() && elements.front()->elementType() == kElementBitmap &&
      elements.front()->isVanilla())
    return {};
  return {QStringLiteral("A %1 file can't hold the elements of this drawing.").arg(extension.toUpper()),
          QStringLiteral("Saving as \"%1\" flattens every element into one picture: shapes, text and "
                         "pictures become pixels that can no longer be edited, and the file opens again "
                         "as a single picture.")
              .arg(name)};
}

QWidget* DRWindowController::printOptionsVC() {
  // The options widget works on the current drawing, which may be null.
  auto* options = new DRPrintOptionVC;
  options->setDrawing(drawing());
  return options;
}

void DRWindowController::runPageLayout(QObject*) {
  DRDrawing* drawing = this->drawing();
  // Only one sheet at a time: m_pageSheet is set while one is open.
  if (!drawing || m_pageSheet) return;
  // An undo entry is opened before the sheet; if it can't be, no sheet opens. A cancelled sheet
  // pops that entry again.
  if (!m_drawVC->setUndoID(CSUndoManager::kFreshUndoID, kUndoActionPageSetup, kUndoPageSetup)) return;
  // The sheet edits this copy; the drawing changes only when the sheet is accepted.
  m_pageInfo = drawing->printInfo();
  m_pageSheet = new DRPageSetupSheet(&m_pageInfo, window());
  // The sheet deletes itself on close, and the guarded pointer then reads null.
  m_pageSheet->setAttribute(Qt::WA_DeleteOnClose);
  m_pageSheet->setWindowModality(Qt::WindowModal);
  QObject::connect(m_pageSheet.data(), &QDialog::finished, this, [this](int result) { pageLayoutEnded(result); });
  m_pageSheet->open();
}

void DRWindowController::pageLayoutEnded(int result) {
  // The local guard keeps the sheet while the member is cleared, so a new sheet can open from here
  // on.
  QPointer<DRPageSetupSheet> sheet = m_pageSheet;
  m_pageSheet = nullptr;
  DRDrawing* drawing = this->drawing();
  if (!sheet || !drawing) return;
  if (result == QDialog::Accepted) {
    // The sheet's choices are applied first, then the edited copy goes to the drawing.
    sheet->applyChoices();
    drawing->setPrintInfo(m_pageInfo);
    // Page breaks are redrawn only when they are shown.
    if (drawing->showPageBreaks() && m_drawView) m_drawView->setNeedsDisplay();
  } else {
    // Nothing changed: the entry just opened goes, and the margins are
    // the set-up's own again.
    m_drawVC->undoManager().popUndo();
    sheet->marginController()->resetMargins();
  }
}
