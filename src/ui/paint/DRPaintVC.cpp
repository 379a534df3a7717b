/*
 * Controls a painting tab: it keeps a copy of the painting to edit, its width and height in
 * measure units for the size fields, and whole-painting snapshots for the undo store. Changes
 * arrive as notifications: edit-paint from the painting, size changes and saving from the window;
 * leaving the tab or saving writes the painting back through updateBimapElement, which posts the
 * bitmap and clears the undo history. setUndoAction fills a DRPaintUndoRecord with a painting copy
 * plus the view's selection state, undoOrRedo swaps the live painting with the record's, and
 * freeUndoAction deletes what a record owns. m_hasMask, m_pixmapMode and m_pixmapDisplay follow
 * whether the painting has alpha.
 */
#include "ui/paint/DRPaintVC.h"

#include <QApplication>
#include <new>

#include "model/DRDrawing.h"
#include "model/DRElementBitmap.h"
#include "model/DRPainting.h"
#include "model/DRSettings.h"
#include "platform/NotificationCenter.h"
#include "support/CSCore.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/paint/DRPaintUndoRecord.h"
#include "ui/paint/DRPaintView.h"
#include "ui/shell/DRPrefController.h"

namespace {

// The size notification's keys: width and height as measure numbers; transient updates only the
// fields; noUndo resizes without a snapshot; edited sets the painting's edited flag afterwards.
const QString kWidthKey = QStringLiteral("width");
const QString kHeightKey = QStringLiteral("height");
const QString kTransientKey = QStringLiteral("transient");
const QString kNoUndoKey = QStringLiteral("noUndo");
const QString kEditedKey = QStringLiteral("edited");
const QString kWindowKey = QStringLiteral("window");

// Empty unless setBeepFunction fills it; beep() then calls it in place of the system beep.
std::function<void()>& BeepHook() {
  static std::function<void()> hook;
  return hook;
}

// The pixel bytes a pixmap holds.
uint64_t PixmapBytes(const CSPixmap* map) {
  // bytesPerRow times rows: 4,000 bytes per row and 3,000 rows count 12,000,000 bytes.
  return map ? uint64_t(map->bitmap().bytesPerRow) * uint64_t(map->height()) : 0;
}

// The pixel bytes an undo record holds.
uint64_t RecordBytes(const DRPaintUndoRecord& record) {
  // The painting counts only when it has a pixmap; missing masks and floating pixmaps count 0.
  DRPainting* picture = record.painting ? record.painting->get() : nullptr;
  return PixmapBytes(picture && picture->hasPixmap() ? picture->pixmap() : nullptr) +
         PixmapBytes(record.selectionMask) + PixmapBytes(record.floatingPixmap);
}

// The inspector's panes of a painting tab.
const QStringList kPaneNibs{QStringLiteral("PropertyPaintSize"), QStringLiteral("PropertyPaintMask"),
                            QStringLiteral("PropertyPaintGlobal"), QStringLiteral("PropertyPaintGrays")};
// Matched to kPaneNibs by position.
const QStringList kPaneControllers{QStringLiteral("DRPropPaintSizeVC"), QStringLiteral("DRPropPaintMaskVC"),
                                   QStringLiteral("DRPropPaintGlobalVC"), QStringLiteral("DRPropPaintGraysVC")};

// Points are multiplied by kMeasurePerPoint and converted by MeasureFromDouble.
MeasureUnit MeasureOfPoints(double points) {
  return MeasureFromDouble(points * double(kMeasurePerPoint));
}

}  // namespace

// ---- Life --------------------------------------------------------------------------

DRPaintVC::DRPaintVC() : m_view(std::make_unique<DRPaintView>()) {
  // Before the first entry: the store sizes its ring by it.
  undoManager().setBufferSize(sizeof(DRPaintUndoRecord));
  // The view calls back into this controller; the destructor undoes this before the view goes.
  m_view->setViewController(this);
  setPropertyPanes(kPaneNibs, kPaneControllers);
  awakeFromNib();
}

// Without a window, the view gets no window controller and no toolbar.
std::unique_ptr<DRPaintTabController> DRPaintVC::createForWindow(DRWindowController* window) {
  auto controller = std::make_unique<DRPaintVC>();
  controller->m_view->setWindowController(window);
  if (window) controller->setToolbarView(window->toolbarView());
  return controller;
}

DRPaintVC::~DRPaintVC() {
  // Removed first, so no notification reaches a controller being torn down.
  NotificationCenter::defaultCenter().removeObserver(this);
  // The snapshots are released through this class's freeUndoAction().
  undoManager().clearUndo();
  // The canvas must not call back into a controller half destroyed.
  m_view->setViewController(nullptr);
  m_view.reset();
}

QWidget* DRPaintVC::view() const {
  return m_view.get();
}

void DRPaintVC::setToolbarView(DRToolbarView* toolbar) {
  m_view->setToolbarView(toolbar);
}

// Removing first keeps a second call from registering the observer twice; notifications from any
// object arrive, and paintingIsDirty filters them.
void DRPaintVC::awakeFromNib() {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.removeObserver(this, g_editPaintNotification, nullptr);
  center.addObserver(this, g_editPaintNotification, nullptr,
                     [this](const CSNotification& notification) { paintingIsDirty(notification.object); });
}

DREditorContentView* DRPaintVC::contentView() const {
  return &m_view->contentView();
}

// Notifications are keyed to the host's window; without one, the view's own window.
QObject* DRPaintVC::notificationWindow() const {
  if (DREditorWindowHost* host = windowController()) {
    if (QObject* window = host->window()) return window;
  }
  return m_view->window();
}

bool DRPaintVC::isLocked() const {
  const DRDrawing* drawing = this->drawing();
  return drawing && drawing->isLocked();
}

// The edited mark mirrors the drawing's dirty flag, set on the host's window or else the drawing's
// own.
void DRPaintVC::markWindowEdited() {
  DRDrawing* drawing = this->drawing();
  if (!drawing) return;
  CSDocumentWindow* window = windowController();
  if (!window) window = drawing->windowController();
  if (window) window->setDocumentEdited(drawing->isDirty());
}

void DRPaintVC::setBeepFunction(std::function<void()> beep) {
  BeepHook() = std::move(beep);
}

void DRPaintVC::beep() {
  if (BeepHook())
    BeepHook()();
  else
    QApplication::beep();
}

// ---- The tab ---------------------------------------------------------------------------

void DRPaintVC::setPainting(const std::shared_ptr<DRPainting>& painting) {
  // The tab edits painting->copy(), not the given object; null clears the tab.
  adoptPainting(painting ? painting->copy() : nullptr);
}

// The base takes the painting first; the mask flags and size fields then read it. The status width
// is shown only while the view is shown.
void DRPaintVC::adoptPainting(const std::shared_ptr<DRPainting>& painting) {
  DRPaintTabController::setPainting(painting);
  followTransparency(painting && painting->hasAlpha());
  setUIForAlpha(false);
  takeSizeFromPainting();
  if (windowController() && m_view->isShown()) windowController()->setSizeStatusWidth(m_width, m_height);
}

void DRPaintVC::takeSizeFromPainting() {
  const DRPainting* picture = painting().get();
  const QSizeF size = picture ? picture->originalSize() : QSizeF(0, 0);
  m_width = MeasureOfPoints(size.width());
  m_height = MeasureOfPoints(size.height());
}

// Observers of the previous window are always dropped; a hidden tab or no window writes the
// painting back and observes nothing.
void DRPaintVC::viewStatusChanged(QObject* window) {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  if (m_observedWindow) {
    center.removeObserver(this, g_sizeChangeNotification, m_observedWindow);
    center.removeObserver(this, g_savingNotification, m_observedWindow);
    m_observedWindow = nullptr;
  }
  if (!window || !m_view->isShown()) {
    updateBimapElement();
    return;
  }
  m_observedWindow = window;
  // A locked drawing shows no panes.
  const bool locked = isLocked();
  // Panes change only when the locked state disagrees with whether panes are set, and only then
  // are the properties reloaded.
  if (locked != propertyNibs().isEmpty()) {
    setPropertyPanes(locked ? QStringList() : kPaneNibs, locked ? QStringList() : kPaneControllers);
    center.post(g_reloadPropertiesNotification, window);
  }
  center.addObserver(this, g_sizeChangeNotification, window,
                     [this](const CSNotification& notification) { sizeChanged(notification.userInfo); });
  center.addObserver(this, g_savingNotification, window, [this](const CSNotification&) { updateBimapElement(); });
}

bool DRPaintVC::isDirty() const {
  const DRPainting* picture = painting().get();
  // Floating pixels not yet merged count as unsaved.
  return (picture && picture->edited()) || m_view->floatingPixmap();
}

// Does nothing unless dirty. The selection is dropped, the edited flags cleared and the bitmap
// posted with its window; the undo history is then discarded, so no snapshot predates the
// written-back painting.
void DRPaintVC::updateBimapElement() {
  if (!isDirty()) return;
  m_view->selectNone(false);
  const std::shared_ptr<DRPainting> picture = painting();
  if (picture) picture->setEdited(false);
  if (DRDrawing* drawing = this->drawing()) drawing->setPaintingDirty(false);
  QObject* window = notificationWindow();
  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.post(g_bitmapChangeNotification, picture.get(), {{kWindowKey, QVariant::fromValue(window)}});
  center.post(g_settingsChangeNotification, window);
  clearUndo();
}

void DRPaintVC::deleteSelectionForMove() {
  m_view->deleteSelection(false);
  m_view->selectNone(false);
}

// Without a mask, the mode and display are forced to colour and opaque; with one, they are left as
// chosen. A redraw also posts the mask notification.
void DRPaintVC::setUIForAlpha(bool redraw) {
  if (!m_hasMask) {
    m_pixmapMode = kPixmapModeColor;
    m_pixmapDisplay = kPixmapDisplayOpaque;
  }
  if (!redraw) return;
  m_view->redraw();
  NotificationCenter::defaultCenter().post(g_maskNotification, notificationWindow());
}

void DRPaintVC::paintingIsDirty(const void* object) {
  DRPainting* picture = painting().get();
  // Edit notifications from any other object are ignored.
  if (!picture || object != picture) return;
  NotificationCenter::defaultCenter().post(g_settingsChangeNotification, notificationWindow());
  const bool alpha = picture->hasAlpha();
  // The settings change is posted for every edit; the mask display changes only when alpha
  // appeared or went away.
  if (alpha == m_hasMask) return;
  followTransparency(alpha);
  setUIForAlpha(true);
}

void DRPaintVC::followTransparency(bool alpha) {
  // Transparency that comes back shows again: the opaque display was only
  // the fallback for a painting without it.
  if (alpha && !m_hasMask && m_pixmapDisplay == kPixmapDisplayOpaque) m_pixmapDisplay = kPixmapDisplayNormal;
  // Set last: the check above needs the old value.
  m_hasMask = alpha;
}

void DRPaintVC::postSizeChange(const QVariantMap& extra) {
  QVariantMap info = extra;
  // Width and height are set after the extra keys, so they replace any the caller passed.
  info.insert(kWidthKey, NumberWithMeasure(m_width));
  info.insert(kHeightKey, NumberWithMeasure(m_height));
  NotificationCenter::defaultCenter().post(g_sizeChangeNotification, notificationWindow(), info);
}

// Ignored while the tab is hidden. A transient post updates only the fields; otherwise the
// painting is resized, with a snapshot unless noUndo is set.
void DRPaintVC::sizeChanged(const QVariantMap& userInfo) {
  if (!m_view->isShown()) return;
  if (userInfo.contains(kWidthKey)) m_width = MeasureValue(userInfo.value(kWidthKey));
  if (userInfo.contains(kHeightKey)) m_height = MeasureValue(userInfo.value(kHeightKey));
  if (userInfo.value(kTransientKey).toBool()) return;
  resizePainting(!userInfo.value(kNoUndoKey).toBool());
  if (userInfo.contains(kEditedKey) && painting()) painting()->setEdited(userInfo.value(kEditedKey).toBool());
}

void DRPaintVC::resizePainting(bool withUndo) {
  DRPainting* picture = painting().get();
  if (!picture) return;
  // A resize to the size the painting has would only copy its pixels and
  // mark it edited.
  const QSizeF size = picture->originalSize();
  // With no change in measure units the method stops: no snapshot, no copy.
  if (m_width == MeasureOfPoints(size.width()) && m_height == MeasureOfPoints(size.height())) return;
  // A refused snapshot leaves the painting alone and puts the fields back to its size.
  if (withUndo && !setUndoID(CSUndoManager::kFreshUndoID, kUndoResizePainting)) {
    takeSizeFromPainting();
    return;
  }
  // The false asks for no centering, where the dialog's resize passes the centring preference.
  if (picture->resizeWidth(m_width, m_height, false)) {
    bitmapDidResize();
    return;
  }
  // The resize failed, so the snapshot taken for it describes no change and is taken back.
  if (withUndo) undoManager().popUndo();
  takeSizeFromPainting();
}

void DRPaintVC::resizePaintingFromDialog(QSizeF size) {
  DRPainting* picture = painting().get();
  if (!picture) return;
  // The sheet's command merged any floating pixels already; the entry must
  // hold them in any case.
  m_view->dropFloatingPixmap();
  if (!setUndoID(CSUndoManager::kFreshUndoID, kUndoResizePainting)) return;
  // Points become measure units by truncation, where MeasureOfPoints uses MeasureFromDouble.
  const MeasureUnit width = MeasureUnit(size.width() * double(kMeasurePerPoint));
  const MeasureUnit height = MeasureUnit(size.height() * double(kMeasurePerPoint));
  if (!picture->resizeWidth(width, height, DRPrefController::sharedInstance().centerPainting())) {
    // Too many pixels for a pixmap: the painting stays as it was.
    undoManager().popUndo();
    beep();
    return;
  }
  bitmapDidResize();
}

// The mask flags, fields and status follow the new pixmap; the size post is transient so
// sizeChanged updates the fields without resizing again.
void DRPaintVC::bitmapDidResize() {
  m_hasMask = painting() && painting()->hasAlpha();
  setUIForAlpha(true);
  takeSizeFromPainting();
  if (windowController()) windowController()->setSizeStatusWidth(m_width, m_height);
  postSizeChange({{kTransientKey, true}});
}

// Answers whether the alpha state changed; failing to add a mask alerts, while removing one never
// does.
bool DRPaintVC::toggleMask() {
  DRPainting* picture = painting().get();
  if (!picture) return false;
  const bool hadAlpha = picture->hasAlpha();
  picture->toggleAlpha(DRSettings::sharedInstance().interiorOpaque());
  m_hasMask = picture->hasAlpha();
  setUIForAlpha(true);
  if (!hadAlpha && !m_hasMask) {
    GiveSimpleAlert(QStringLiteral("Mask not added."),
                    QStringLiteral("I couldn't add a mask to the painting. Most likely there are no white pixels to "
                                   "convert to transparent pixels."));
  }
  return hadAlpha != m_hasMask;
}

void DRPaintVC::performCrop(const QRect& rect) {
  DRPainting* picture = painting().get();
  // No snapshot means no crop; a crop that fails takes its snapshot back.
  if (!picture || !setUndoID(CSUndoManager::kFreshUndoID, kUndoCrop)) return;
  if (!picture->crop(rect)) {
    undoManager().popUndo();
    return;
  }
  bitmapDidResize();
  // After a crop the view returns to the painting's origin.
  m_view->scrollToPoint(QPointF(0, 0));
}

// ---- Undo ----------------------------------------------------------------------------------

bool DRPaintVC::setUndoID(uint32_t undoId, DRUndoDescriptor descriptor) {
  // Trimming runs after the new snapshot is in the store, so its bytes count against the limit.
  if (!DRContentVC::setUndoID(undoId, kUndoActionPainting, descriptor)) return false;
  trimUndo();
  return true;
}

// enumerate calls enumeratedUndoAction for each entry, which adds its bytes to m_enumeratedBytes;
// the total is reset first.
uint64_t DRPaintVC::undoBytes() {
  m_enumeratedBytes = 0;
  undoManager().enumerate(false, 0);
  return m_enumeratedBytes;
}

void DRPaintVC::enumeratedUndoAction(int action, int descriptor, void* data, uint64_t context) {
  (void)action, (void)descriptor, (void)context;
  if (const auto* record = static_cast<const DRPaintUndoRecord*>(data)) m_enumeratedBytes += record->bytes;
}

void DRPaintVC::trimUndo() {
  // The ring bounds the number of snapshots; large paintings also need a
  // bound on their bytes, or 25 copies of one could exhaust the memory.
  while (undoManager().undoCount() > 1 && undoBytes() > m_undoByteLimit) {
    if (undoManager().freeOldestRecords(1) == 0) break;
  }
}

bool DRPaintVC::setUndoAction(int action, int descriptor, void* data, uint64_t context) {
  (void)action, (void)descriptor, (void)context;
  auto* record = static_cast<DRPaintUndoRecord*>(data);
  DRPainting* picture = painting().get();
  if (!record || !picture) return false;
  *record = DRPaintUndoRecord{};
  std::shared_ptr<DRPainting> copy = picture->copy();
  // A copy that lost the original's pixmap is refused rather than stored.
  if (!copy || (picture->hasPixmap() && !copy->hasPixmap())) return false;
  // nothrow new: a failed allocation answers false instead of throwing.
  record->painting = new (std::nothrow) std::shared_ptr<DRPainting>(std::move(copy));
  if (!record->painting) return false;
  // The view fills the selection and floating fields.
  if (!m_view->storeSelectionState(record)) return false;
  record->bytes = RecordBytes(*record);
  record->finished = true;
  // Taking a snapshot marks the drawing changed, for saving and for autosave.
  if (DRDrawing* drawing = this->drawing()) {
    drawing->setPaintingDirty(true);
    drawing->setDirtySinceAutoSave(true);
  }
  if (CSDocumentWindow* window = windowController()) window->setDocumentEdited(true);
  return true;
}

// The record's painting goes live and the live one goes into the record, so the same record serves
// the opposite step.
bool DRPaintVC::undoOrRedo(int* action, int descriptor, void* data, bool isRedo) {
  (void)action, (void)isRedo;
  auto* record = static_cast<DRPaintUndoRecord*>(data);
  if (!record || !record->painting || !*record->painting) return false;
  // The painting, the selection and the floating pixels are exchanged with
  // the record's, unmerged: pasted or moved pixels come back floating
  // where they were, and a redo exchanges them back.
  const std::shared_ptr<DRPainting> kept = painting();
  adoptPainting(*record->painting);
  *record->painting = kept;
  m_view->undoWasPerformed(record);
  // The record now holds a different painting, so its byte count is taken again.
  record->bytes = RecordBytes(*record);
  DRPainting* live = painting().get();
  const bool edited = live && live->edited();
  if (DRDrawing* drawing = this->drawing()) drawing->setPaintingDirty(edited);
  markWindowEdited();
  QObject* window = notificationWindow();
  // The selection is held while the size post runs back through sizeChanged and resizePainting,
  // without a snapshot.
  m_view->setHoldSelection(true);
  postSizeChange({{kNoUndoKey, true}, {kEditedKey, edited}});
  m_view->setHoldSelection(false);
  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.post(g_selectionChangeNotification, window);
  center.post(g_maskNotification, window);
  // Moved pixels taken back or moved again may lie far from where the view
  // was left (a drag scrolls it along): the view follows them, as the
  // drawing's view follows the elements of an undo.
  const DRUndoDescriptor swapped = UndoDescriptorFromStore(descriptor);
  if (swapped == kUndoMovePixels || swapped == kUndoDrag || swapped == kUndoDuplicate) m_view->ensureSelVisible();
  return true;
}

QString DRPaintVC::undoActionName(int descriptor, void* data) {
  (void)data;
  // The name comes from the store's descriptor alone; the record is not read.
  return UndoDescriptorName(UndoDescriptorFromStore(descriptor));
}

// Deleting null pointers does nothing, so all-zero and half-made records are released too; zeroing
// after makes a second call harmless.
void DRPaintVC::freeUndoAction(int action, int descriptor, void* data, bool freeAll) {
  (void)action, (void)descriptor, (void)freeAll;
  auto* record = static_cast<DRPaintUndoRecord*>(data);
  if (!record) return;
  delete record->painting;
  delete record->selectionMask;
  delete record->floatingPixmap;
  *record = DRPaintUndoRecord{};
}

void DRPaintVC::didPopUndoAction(int action, int descriptor, void* data) {
  (void)action, (void)descriptor;
  auto* record = static_cast<DRPaintUndoRecord*>(data);
  // Half-made records are ignored; after a real pop, the drawing's dirty flag follows the
  // painting's edited flag.
  if (!record || !record->finished) return;
  DRDrawing* drawing = this->drawing();
  const DRPainting* picture = painting().get();
  if (drawing) drawing->setPaintingDirty(picture && picture->edited());
  markWindowEdited();
  NotificationCenter::defaultCenter().post(g_settingsChangeNotification, notificationWindow());
}
