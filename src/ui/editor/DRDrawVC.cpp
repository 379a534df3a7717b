#include "ui/editor/DRDrawVC.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <algorithm>
#include <memory>
#include <new>
#include <typeinfo>

#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementGroup.h"
#include "model/DRElementMultipath.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementScribble.h"
#include "model/DRSettingsChange.h"
#include "model/ModelSupport.h"
#include "platform/NotificationCenter.h"
#include "support/CSAssert.h"
#include "support/CSImage.h"
#include "support/CSPrintInfo.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/editor/DRClipboardServices.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/editor/DRElementChanges.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/SelectionRequests.h"

const QString g_reloadPropertiesNotification = QStringLiteral("cs.reloadProperties");

const char* const DRDrawVC::kTagProperty = "tag";
const char* const DRDrawVC::kStateProperty = "state";

namespace {

// ---- Inspector panes ----

struct Pane {
  const char* name;  // after "Property"
  const char* controller;
};

constexpr Pane kPosition{"Position", "DRPropPositionVC"};
constexpr Pane kNotes{"Notes", "DRPropNotesVC"};
constexpr Pane kFill{"Fill", "DRPropFillVC"};
constexpr Pane kLine{"Line", "DRPropLineVC"};
constexpr Pane kArc{"Arc", "DRPropArcVC"};
constexpr Pane kBitmap{"Bitmap", "DRPropBitmapVC"};
constexpr Pane kCurvedLine{"CurvedLine", "DRPropPolygonVC"};
constexpr Pane kArrow{"Arrow", "DRPropArrowVC"};
constexpr Pane kPolygon{"Polygon", "DRPropPolygonVC"};
constexpr Pane kRegularPolygon{"RegularPolygon", "DRPropRegularPolyVC"};
constexpr Pane kRoundRect{"RoundRect", "DRPropRoundRectVC"};
constexpr Pane kScribble{"Scribble", "DRPropScribbleVC"};
constexpr Pane kPolygonText{"PolygonText", "DRPropTextVC"};
constexpr Pane kText{"Text", "DRPropTextVC"};
constexpr Pane kRotation{"Rotation", "DRPropRotationVC"};
constexpr Pane kReflection{"Reflection", "DRPropReflectionVC"};
constexpr Pane kShadow{"Shadow", "DRPropShadowVC"};

// The panes of each element type after Position, Notes and (for shapes
// with a fill) Fill and Line.
std::vector<Pane> TypePanes(int32_t type) {
  switch (type) {
    case kElementArc:
      return {kArc, kRotation, kReflection, kShadow};
    case kElementBentLine:
      return {kLine, kCurvedLine, kArrow, kRotation, kReflection, kShadow};
    case kElementBitmap:
      return {kBitmap, kRotation, kReflection, kShadow};
    case kElementGroup:
      return {kRotation};
    case kElementLine:
      return {kLine, kArrow, kReflection, kShadow};
    case kElementPolygon:
      return {kPolygon, kPolygonText, kRotation, kReflection, kShadow};
    case kElementRegularPoly:
      return {kRegularPolygon, kRotation, kReflection, kShadow};
    case kElementRoundRect:
      return {kRoundRect, kRotation, kReflection, kShadow};
    case kElementScribble:
      return {kScribble, kPolygonText, kRotation, kReflection, kShadow};
    case kElementText:
      return {kText, kRotation, kReflection, kShadow};
    case kElementEllipse:
    case kElementMultipath:
    case kElementRectangle:
    default:
      return {kRotation, kReflection, kShadow};
  }
}

// Whether the element is the bitmap the notification's object names, or a
// group holding it.
bool HoldsBitmap(const DRElement* element, const void* object) {
  if (!element) return false;
  if (static_cast<const void*>(element) == object) return dynamic_cast<const DRElementBitmap*>(element) != nullptr;
  if (const auto* group = dynamic_cast<const DRElementGroup*>(element)) {
    for (const auto& member : group->subelements()) {
      if (HoldsBitmap(member.get(), object)) return true;
    }
  }
  return false;
}

// The list positions (rising) of the elements, each found once; those not
// in the list are left out.
std::vector<uint32_t> PositionsOf(const DRDrawing& drawing, const std::vector<DRElement*>& elements) {
  std::vector<DRElement*> sought(elements.begin(), elements.end());
  std::sort(sought.begin(), sought.end());
  sought.erase(std::unique(sought.begin(), sought.end()), sought.end());
  return drawing.positionsOf(
      sought, [&](const DRElement* element) { return std::binary_search(sought.begin(), sought.end(), element); });
}

// The selection without the elements that are not in the list (they could
// not come back with the entry), in selecting order; `positions` are the
// canvas's selected positions.
std::vector<DRElement*> SelectionInList(const DRDrawView& view, const DRElementList& live,
                                        const std::vector<uint32_t>& positions) {
  std::vector<DRElement*> selection = view.selection();
  if (positions.size() != selection.size()) {
    std::vector<const DRElement*> present;
    present.reserve(positions.size());
    for (const uint32_t position : positions) present.push_back(live[position].get());
    std::sort(present.begin(), present.end());
    std::erase_if(selection,
                  [&](const DRElement* element) { return !std::binary_search(present.begin(), present.end(), element); });
  }
  return selection;
}

// The canvas takes the selection the entry holds, and the entry keeps the
// canvas's live one for the other way; without a canvas there is none to
// keep.
void SwapSelection(DRDrawView* view, std::vector<DRElement*>& recorded, std::vector<DRElement*> live) {
  if (!view) {
    recorded.clear();
    return;
  }
  // The casings go from the elements that were selected and come to those
  // that are.
  const bool same = recorded == live;
  if (!same) {
    for (DRElement* element : live) view->invalidateElementArea(element);
  }
  view->setSelection(std::move(recorded));
  if (!same) {
    for (DRElement* element : view->selection()) view->invalidateElementArea(element);
  }
  recorded = std::move(live);
  view->selectionDidChange();
}

// Test builds check the caches after every Undo and Redo.
#ifdef TWDRAW_ASSERT_ABORTS
bool g_checkCachesAfterUndo = true;
#else
bool g_checkCachesAfterUndo = false;
#endif

}  // namespace

// ---- Life --------------------------------------------------------------------------------

DRDrawVC::DRDrawVC() {
  // Before the first entry: the store sizes its ring by it.
  undoManager().setBufferSize(sizeof(DRDrawUndoRecord));
}

DRDrawVC::~DRDrawVC() {
  NotificationCenter::defaultCenter().removeObserver(this);
  // The snapshots are released through this class's freeUndoAction(), which
  // the base's destructor could no longer reach.
  undoManager().clearUndo();
}

int DRDrawVC::senderTag(const QObject* sender) {
  return sender ? sender->property(kTagProperty).toInt() : 0;
}

void DRDrawVC::setView(DRDrawView* view) {
  m_view = view;
}

DREditorContentView* DRDrawVC::contentView() const {
  return m_view ? &m_view->contentView() : nullptr;
}

void DRDrawVC::awakeFromNib() {
  QObject* window = nullptr;
  if (m_view)
    window = m_view->notificationWindow();
  else if (windowController())
    window = windowController()->window();
  viewStatusChanged(window);
  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.removeObserver(this, g_updateBitmapNotification, nullptr);
  center.addObserver(this, g_updateBitmapNotification, nullptr,
                     [this](const CSNotification& notification) { updateBitmap(notification.object); });
}

void DRDrawVC::viewStatusChanged(QObject* window) {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  if (m_view && m_view->hasSuperview()) {
    if (m_observing || !window) return;
    m_observing = true;
    m_observedWindow = window;
    center.addObserver(this, g_selectionChangeNotification, window,
                       [this](const CSNotification&) { selectionChanged(); });
    center.addObserver(this, g_settingsChangeNotification, window,
                       [this](const CSNotification& notification) { settingChanged(notification.userInfo); });
    return;
  }
  if (!m_observing) return;
  center.removeObserver(this, g_selectionChangeNotification, m_observedWindow);
  center.removeObserver(this, g_settingsChangeNotification, m_observedWindow);
  m_observing = false;
  m_observedWindow = nullptr;
}

// ---- Snapshots ---------------------------------------------------------------------------

bool DRDrawVC::setUndoAction(int action, int /*descriptor*/, void* data, uint64_t context) {
  (void)context;
  ++m_historyChanges;
  auto* record = static_cast<DRDrawUndoRecord*>(data);
  DRDrawing* drawing = this->drawing();
  if (!record || !drawing) return false;
  // First, so that a record refused half-way and taken back still knows the
  // flag (and never marks a changed drawing clean).
  record->dirty = drawing->CSDocument::isDirty();
  record->finished = false;

  const DRUndoAction kind = UndoActionFromStore(action);
  switch (kind) {
    case kUndoActionChange:
    case kUndoActionTurn:
    case kUndoActionAddRemove:
    case kUndoActionGeometry: {
      // The selection, and for a change the values (for a turn the turns)
      // of what it touches; the command notes what it adds, removes or
      // restacks, and a geometry command what it moves, turns or flips, as
      // it goes.
      try {
        const DRElementList& live = drawing->elements();
        auto changes = std::make_unique<DRElementChanges>();
        static const std::vector<uint32_t> none;
        const std::vector<uint32_t>& selected = m_view ? m_view->keptSelectedPositions() : none;
        if (m_view) changes->selection = SelectionInList(*m_view, live, selected);
        if (kind == kUndoActionChange || kind == kUndoActionTurn) {
          changes->turnsOnly = kind == kUndoActionTurn;
          const std::vector<DRElement*>* touched = touchedElements();
          if (!(touched ? changes->recordState(live, PositionsOf(*drawing, *touched))
                        : changes->recordState(live, selected)))
            return false;
          noteChanging(touched);
        }
        record->changes = changes.release();
      } catch (const std::bad_alloc&) {
        return false;
      }
      break;
    }
    case kUndoActionMove: {
      // Only the frames of the selected elements: the move changes nothing
      // else, and undo and redo put back the frames of the same elements.
      if (!m_view) return false;
      try {
        const DRElementList& live = drawing->elements();
        if (live.size() > size_t(UINT32_MAX)) return false;
        auto changes = std::make_unique<DRElementChanges>();
        const std::vector<uint32_t>& selected = m_view->keptSelectedPositions();
        if (!changes->recordFrames(live, selected)) return false;
        changes->selection = SelectionInList(*m_view, live, selected);
        record->changes = changes.release();
      } catch (const std::bad_alloc&) {
        return false;
      }
      break;
    }
    case kUndoActionPageSetup:
      record->printInfo = new (std::nothrow) CSPrintInfo(drawing->printInfo());
      if (!record->printInfo) return false;
      break;
    case kUndoActionBackground:
      record->backgroundImage = new (std::nothrow) CSImage(drawing->backgroundImage());
      if (!record->backgroundImage) return false;
      record->backgroundRect = drawing->backgroundLocation();
      record->backgroundOpacity = drawing->backgroundOpacity();
      break;
    default:
      // Paintings have their own controller.
      return false;
  }

  drawing->setDirty(true);
  drawing->setDirtySinceAutoSave(true);
  markDocumentEdited();
  record->finished = true;
  return true;
}

bool DRDrawVC::undoOrRedo(int* action, int descriptor, void* data, bool isRedo) {
  (void)isRedo;
  auto* record = static_cast<DRDrawUndoRecord*>(data);
  DRDrawing* drawing = this->drawing();
  if (!action || !record || !drawing) return false;
  ClosePanels();
  const QPointF origin = m_view ? m_view->visibleRect().topLeft() : QPointF();

  // Handles given out before take no more list changes.
  closeListEntry();
  switch (UndoActionFromStore(*action)) {
    case kUndoActionChange:
    case kUndoActionTurn:
    case kUndoActionAddRemove:
    case kUndoActionGeometry:
    case kUndoActionMove: {
      DRElementChanges* changes = record->changes;
      if (!changes) return false;
      std::vector<DRElement*> liveSelection;
      try {
        if (m_view) liveSelection = m_view->selection();
      } catch (const std::bad_alloc&) {
        return false;
      }
      // What changed is redrawn where it was and where it is.
      if (!changes->swap(*drawing, [this](DRElement* element) {
            if (m_view) m_view->invalidateElementArea(element);
          }))
        return false;
      SwapSelection(m_view, changes->selection, std::move(liveSelection));
      break;
    }
    case kUndoActionPageSetup: {
      if (!record->printInfo) return false;
      const CSPrintInfo live = drawing->printInfo();
      drawing->setPrintInfo(*record->printInfo);
      *record->printInfo = live;
      break;
    }
    case kUndoActionBackground: {
      if (!record->backgroundImage) return false;
      const CSImage image = drawing->backgroundImage();
      const CSRect rect = drawing->backgroundLocation();
      const double opacity = drawing->backgroundOpacity();
      drawing->setBackgroundImage(*record->backgroundImage);
      drawing->setBackgroundLocation(record->backgroundRect);
      drawing->setBackgroundOpacity(record->backgroundOpacity);
      *record->backgroundImage = image;
      record->backgroundRect = rect;
      record->backgroundOpacity = opacity;
      break;
    }
    default:
      return false;
  }

  const bool wasDirty = drawing->CSDocument::isDirty();
  drawing->setDirty(record->dirty);
  record->dirty = wasDirty;
  // The content changed again: the autosave copy no longer holds it.
  drawing->setDirtySinceAutoSave(true);
  markDocumentEdited();

  if (DREditorWindowHost* window = windowController()) {
    window->validateTabs();
    if (UndoDescriptorFromStore(descriptor) == kUndoPaintingName) window->setupTabs(window->currentTabGuid(), true);
  }
  if (m_view) {
    m_view->setDrawingFrame();
    m_view->scrollToPoint(origin);
    // The element entries redrew what they touched; the background and the
    // page breaks lie under everything.
    const DRUndoAction swapped = UndoActionFromStore(*action);
    if (swapped == kUndoActionBackground || swapped == kUndoActionPageSetup) m_view->setNeedsDisplay();
  }
  if (g_checkCachesAfterUndo) CS_SAFE_ASSERT(cachesAgree());
  return true;
}

void DRDrawVC::SetChecksCachesAfterUndo(bool check) {
  g_checkCachesAfterUndo = check;
}

bool DRDrawVC::ChecksCachesAfterUndo() {
  return g_checkCachesAfterUndo;
}

bool DRDrawVC::cachesAgree() const {
  const DRDrawing* drawing = this->drawing();
  if (!drawing) return true;
  const DRElementIndex& index = drawing->elementIndex();
  if (!index.staleElements(drawing->elements()).empty()) return false;
  return !m_view || m_view->keptExtentHolds();
}

QString DRDrawVC::undoActionName(int descriptor, void* data) {
  (void)data;
  return UndoDescriptorName(UndoDescriptorFromStore(descriptor));
}

void DRDrawVC::freeUndoAction(int action, int descriptor, void* data, bool freeAll) {
  (void)action, (void)descriptor, (void)freeAll;
  auto* record = static_cast<DRDrawUndoRecord*>(data);
  if (!record) return;
  // Whatever the action: a background entry reads as action 0, descriptor
  // 0, like a free slot.
  // Elements out of the drawing are the entry's; those in are the
  // drawing's.
  delete record->changes;
  delete record->backgroundImage;
  delete record->printInfo;
  *record = DRDrawUndoRecord{};
}

void DRDrawVC::didPopUndoAction(int action, int descriptor, void* data) {
  (void)action, (void)descriptor;
  ++m_historyChanges;
  closeListEntry();
  auto* record = static_cast<DRDrawUndoRecord*>(data);
  DRDrawing* drawing = this->drawing();
  // A snapshot refused half-way marked nothing.
  if (!record || !record->finished || !drawing) return;
  drawing->setDirty(record->dirty);
  markDocumentEdited();
}

void DRDrawVC::markDocumentEdited() {
  DRDrawing* drawing = this->drawing();
  if (!drawing) return;
  CSDocumentWindow* window = windowController();
  if (!window) window = drawing->windowController();
  if (window) window->setDocumentEdited(drawing->isDirty());
}

// ---- Panes and the settings route -----------------------------------------------------------

int DRDrawVC::getElement(const DRElement* element, bool multiple, QStringList* nibs, QStringList* controllers) const {
  if (nibs) nibs->clear();
  if (controllers) controllers->clear();
  if (!element || isLocked()) return 0;
  std::vector<Pane> panes{kPosition};
  if (!multiple) panes.push_back(kNotes);
  const int32_t type = element->elementType();
  if (element->answersFillKolor() && type != kElementBentLine) {
    panes.push_back(kFill);
    panes.push_back(kLine);
  }
  const std::vector<Pane> own = TypePanes(type);
  panes.insert(panes.end(), own.begin(), own.end());
  if (panes.size() > size_t(kMaxPropertyLevels)) panes.resize(kMaxPropertyLevels);
  for (const Pane& pane : panes) {
    if (nibs) nibs->append(QStringLiteral("Property") + QLatin1String(pane.name));
    if (controllers) controllers->append(QLatin1String(pane.controller));
  }
  return int(panes.size());
}

void DRDrawVC::selectionChanged() {
  QStringList nibs, controllers;
  const std::vector<DRElement*>& selection = touchedOrSelected(nullptr);
  if (!selection.empty() && selection.front()) {
    const DRElement* first = selection.front();
    const bool multiple = selection.size() > 1;
    getElement(first, multiple, &nibs, &controllers);
    // The panes of an element follow from its type and whether it has a
    // fill: each such kind is asked once, however many are selected.
    std::vector<std::pair<int32_t, bool>> asked{{first->elementType(), first->answersFillKolor()}};
    for (size_t i = 1; i < selection.size() && !nibs.isEmpty(); ++i) {
      FetchElement(selection, i + kElementFetchAhead);
      const DRElement* element = selection[i];
      if (!element) continue;
      const std::pair<int32_t, bool> kind{element->elementType(), element->answersFillKolor()};
      if (std::find(asked.begin(), asked.end(), kind) != asked.end()) continue;
      asked.push_back(kind);
      QStringList theirs;
      getElement(element, multiple, &theirs, nullptr);
      for (qsizetype k = nibs.size() - 1; k >= 0; --k) {
        if (!theirs.contains(nibs[k])) {
          nibs.removeAt(k);
          controllers.removeAt(k);
        }
      }
    }
  }
  setPropertyPanes(nibs, controllers);
  QObject* window = m_view ? m_view->notificationWindow() : nullptr;
  NotificationCenter::defaultCenter().post(g_reloadPropertiesNotification, window);
  undoManager().suppressCoalescing();
}

void DRDrawVC::settingChanged(const QVariantMap& userInfo) {
  DRDrawing* drawing = this->drawing();
  if (!drawing) return;
  // Before the first element changes: the entry its poster opened and
  // handed in keeps the values of every element the change reaches (the
  // selection). Never another command's entry, even the latest: Undo would
  // take back both. A handle that no longer stands (or none, or a move's)
  // gets an entry of its own under the kind and name the request carries,
  // so that the change is still a step of its own; a request that names
  // none changes nothing, as no step could take it back.
  const DRValueEntry entry = userInfo.value(g_settingsChangeEntryKey).value<DRValueEntry>();
  drawing->change(userInfo, m_view, [this, &entry, &userInfo] {
    DRElementChanges* changes = valueEntryStands(entry) ? currentChanges() : nullptr;
    if (!changes) {
      const std::optional<RequestedEntry> named = EntryNamedByRequest(userInfo);
      if (!named) return false;
      const DRUndoAction action = KeepsElementValues(named->action) ? named->action : kUndoActionChange;
      if (!openValueEntry(CSUndoManager::kFreshUndoID, action, named->descriptor)) return false;
      changes = currentChanges();
      if (!changes) return false;
    }
    recordValuesIn(*changes, touchedOrSelected(nullptr));
    return true;
  });
}

void DRDrawVC::updateBitmap(const void* element) {
  DRDrawing* drawing = this->drawing();
  // A locked drawing takes no entry: the store is reached directly here, so
  // the gate's lock must be checked by hand.
  if (!drawing || !element || drawing->isLocked()) return;
  const DRElementList& live = drawing->elements();
  // The element of the list that changes: the bitmap, or the group that
  // holds it.
  const auto holder =
      std::find_if(live.begin(), live.end(), [element](const auto& e) { return HoldsBitmap(e.get(), element); });
  if (holder == live.end()) return;
  const std::vector<DRElement*> touched{holder->get()};
  if (m_writeBackEntry) {
    // The change belongs to the command that opened the entry.
    DRElementChanges* changes = changesOf(*m_writeBackEntry);
    if (changes && recordValuesIn(*changes, touched)) noteChanging(&touched);
    return;
  }
  makeUndoRecord(kUndoActionChange, kUndoPainting, &touched);
  // No later change of a control merges into the painting's entry.
  resetCurrentUndoID();
}

DRElementChanges* DRDrawVC::currentChanges() {
  int stored = -1;
  auto* record = static_cast<DRDrawUndoRecord*>(undoManager().dataForCurrentUndoAction(&stored, nullptr));
  const DRUndoAction action = UndoActionFromStore(stored);
  if (!record || !record->finished || !KeepsElementValues(action)) return nullptr;
  return record->changes;
}

bool DRDrawVC::recordValuesIn(DRElementChanges& changes, const std::vector<DRElement*>& touched) {
  DRDrawing* drawing = this->drawing();
  if (!drawing) return true;
  std::vector<DRElement*> missing;
  for (DRElement* element : touched) {
    if (element && !changes.recordsValuesOf(element)) missing.push_back(element);
  }
  if (missing.empty()) return true;
  return changes.recordState(drawing->elements(), PositionsOf(*drawing, missing));
}

const std::vector<DRElement*>& DRDrawVC::touchedOrSelected(const std::vector<DRElement*>* touched) const {
  static const std::vector<DRElement*> none;
  if (touched) return *touched;
  return m_view ? m_view->selection() : none;
}

bool DRDrawVC::continueUndoEntry(DRUndoAction action) {
  if (action != kUndoActionChange && action != kUndoActionTurn) return true;
  // The elements this change touches that the entry does not hold yet
  // (another selection under the same control) are kept as they are now,
  // before their first change in the entry.
  DRElementChanges* changes = currentChanges();
  if (!changes) return true;
  const std::vector<DRElement*>* touched = touchedElements();
  if (!recordValuesIn(*changes, touchedOrSelected(touched))) return false;
  noteChanging(touched);
  return true;
}

void DRDrawVC::noteChanging(const std::vector<DRElement*>* touched) {
  DRDrawing* drawing = this->drawing();
  if (!drawing) return;
  // The grid of element areas files them anew once they have changed.
  for (DRElement* element : touchedOrSelected(touched)) drawing->noteElementChanged(element);
}

// ---- Shared operations -------------------------------------------------------------------

bool DRDrawVC::isLocked() const {
  const DRDrawing* drawing = this->drawing();
  return !drawing || drawing->isLocked();
}

size_t DRDrawVC::selectionCount() const {
  return m_view ? m_view->selection().size() : 0;
}

DRValueEntry DRDrawVC::openUndoEntry(DRUndoAction action, DRUndoDescriptor descriptor) {
  return openValueEntry(CSUndoManager::kFreshUndoID, action, descriptor);
}

DRListEntry DRDrawVC::openCommandEntry(DRUndoDescriptor descriptor) {
  return DRContentVC::openListEntry(CSUndoManager::kFreshUndoID, kUndoActionAddRemove, descriptor);
}

bool DRDrawVC::selectionAnswers(const std::function<bool(const DRElement*)>& predicate) const {
  if (!m_view) return false;
  const std::vector<DRElement*>& selection = m_view->selection();
  for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
    if (*it && predicate(*it)) return true;
  }
  return false;
}

bool DRDrawVC::selectionIncludesType(int type) const {
  return selectionAnswers([type](const DRElement* e) { return e->elementType() == type; });
}

bool DRDrawVC::selectionIncludesTypeOrType(int type, int otherType) const {
  return selectionAnswers(
      [type, otherType](const DRElement* e) { return e->elementType() == type || e->elementType() == otherType; });
}

bool DRDrawVC::selectionExcludesType(int type) const {
  return selectionAnswers([type](const DRElement* e) { return e->elementType() != type; });
}

bool DRDrawVC::selectionExcludesTypeAndType(int type, int otherType) const {
  return selectionAnswers(
      [type, otherType](const DRElement* e) { return e->elementType() != type && e->elementType() != otherType; });
}

std::vector<uint32_t> DRDrawVC::indexesOfSelectedElements() const {
  if (!drawing() || !m_view) return {};
  return m_view->selectedPositions();
}

DRElementChanges* DRDrawVC::openGeometryEntry(DRUndoDescriptor descriptor, std::vector<uint32_t>* positions) {
  positions->clear();
  if (!m_view || !setUndoID(CSUndoManager::kFreshUndoID, kUndoActionGeometry, descriptor)) return nullptr;
  DRElementChanges* changes = currentChanges();
  if (!changes) return nullptr;
  try {
    *positions = m_view->selectedPositions();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return changes;
}

bool DRDrawVC::openFramesEntry(DRUndoDescriptor descriptor, std::vector<uint32_t>* positions) {
  DRElementChanges* changes = openGeometryEntry(descriptor, positions);
  if (!changes) return false;
  if (!changes->recordFrames(drawing()->elements(), *positions)) {
    // Nothing could be kept: nothing changes.
    undoManager().popUndo();
    return false;
  }
  return true;
}

DRElementChanges* DRDrawVC::changesOf(const DRListEntry& entry) {
  if (!checkListEntry(entry)) return nullptr;
  // An entry of elements: a move's, the page set-up's or the background's
  // keep no list changes.
  DRElementChanges* changes = currentChanges();
  return CS_SAFE_ASSERT(changes) ? changes : nullptr;
}

void DRDrawVC::removeElements(const DRListEntry& entry, std::vector<uint32_t> positions) {
  DRDrawing* drawing = this->drawing();
  if (!drawing || positions.empty()) return;
  // Without an entry of its own the removal could not be undone: nothing
  // is taken.
  DRElementChanges* changes = changesOf(entry);
  if (!changes) return;
  DRElementList taken = drawing->takeElements(positions);
  if (taken.size() != positions.size()) return;
  changes->recordRemoval(drawing->elements(), std::move(positions), std::move(taken));
}

bool DRDrawVC::addElements(const DRListEntry& entry, DRElementList elements) {
  DRDrawing* drawing = this->drawing();
  if (!drawing) return false;
  // New elements go in even without an entry: refusing them would destroy
  // them.
  DRElementChanges* changes = changesOf(entry);
  std::vector<uint32_t> positions;
  std::vector<DRElement*> added;
  if (!drawing->appendElements(std::move(elements), &positions, &added)) return false;
  if (changes) changes->recordAddition(drawing->elements(), std::move(positions), std::move(added));
  return true;
}

bool DRDrawVC::returnElement(const DRListEntry& entry, std::unique_ptr<DRElement> element, uint32_t position) {
  DRDrawing* drawing = this->drawing();
  if (!drawing || !element) return false;
  DRElementChanges* changes = changesOf(entry);
  if (!changes) {
    // No entry can note the move: it goes back where it stood, unmoved.
    DRElement* raw = element.get();
    const uint32_t at = uint32_t(std::min<size_t>(position, drawing->elements().size()));
    if (drawing->insertElements({at}, {raw})) {
      element.release();
      return true;
    }
  }
  DRElementList list;
  list.push_back(std::move(element));
  if (!drawing->appendElements(std::move(list))) return false;
  // For the entry, it went from its place to the front of the stack.
  const size_t size = drawing->elements().size();
  if (!changes || position >= size) return true;
  std::vector<uint32_t> order(size - position);
  for (size_t i = 0; i + 1 < order.size(); ++i) order[i] = uint32_t(i + 1);
  order.back() = 0;
  changes->recordOrder(drawing->elements(), position, std::move(order));
  return true;
}

void DRDrawVC::restack(const DRListEntry& entry, const std::vector<uint32_t>& positions,
                       const std::vector<uint32_t>& inserted, size_t position) {
  DRDrawing* drawing = this->drawing();
  const size_t size = drawing ? drawing->elements().size() : 0;
  if (!m_view || positions.empty() || inserted.size() != positions.size() || positions.back() >= size) return;
  DRElementChanges* changes = changesOf(entry);
  if (!changes) return;
  position = std::min(position, size - positions.size());
  // Only the run between the first place touched and the last changes: the
  // elements taken out close up, and those put in stand from `position` on.
  const uint32_t first = std::min(positions.front(), uint32_t(position));
  const uint32_t last = std::max(positions.back(), uint32_t(position + positions.size() - 1));
  std::vector<uint32_t> order;
  order.reserve(last - first + 1);
  for (uint32_t at = first, next = 0; at <= last; ++at) {
    if (next < positions.size() && positions[next] == at)
      ++next;
    else
      order.push_back(at - first);
  }
  std::vector<uint32_t> moved(inserted.size());
  for (size_t k = 0; k < inserted.size(); ++k) moved[k] = inserted[k] - first;
  order.insert(order.begin() + std::ptrdiff_t(position - first), moved.begin(), moved.end());
  if (!drawing->reorderElements(first, order)) return;
  changes->recordOrder(drawing->elements(), first, order);
  // Each element that changed places is redrawn.
  const DRElementList& live = drawing->elements();
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] != i) m_view->invalidateElementArea(live[first + i].get());
  }
  m_view->ensureSelVisible();
  m_view->setFocus(Qt::OtherFocusReason);
}

void DRDrawVC::closeTabsForElements(const std::vector<DRElement*>& elements) {
  DREditorWindowHost* window = windowController();
  if (!window || elements.empty()) return;
  // The window takes a list of owned elements; these stay the drawing's,
  // so the list only borrows them and lets go before it is destroyed.
  DRElementList borrowed;
  borrowed.reserve(elements.size());
  struct LetGo {
    DRElementList& list;
    ~LetGo() {
      for (auto& element : list) (void)element.release();
    }
  } letGo{borrowed};
  for (DRElement* element : elements) borrowed.emplace_back(element);
  window->closeTabsForElements(borrowed);
}

// ---- The command table and menu validation ------------------------------------------------

const DRActionTable<DRDrawVC>& DRDrawVC::actionTable() {
  static const DRActionTable<DRDrawVC> table = [] {
    using V = DRDrawVC;
    DRActionTable<DRDrawVC> made;
    auto add = [&made](const char* selector, DRActionTable<DRDrawVC>::Action action,
                       DRActionTable<DRDrawVC>::Validator validator) {
      made.add(QString::fromLatin1(selector), action, validator);
    };
    add("undoEdit:", &V::undoEdit, &V::validateUndo);
    add("redoEdit:", &V::redoEdit, &V::validateUndo);
    add("copy:", &V::copy, &V::validateCopy);
    add("cut:", &V::cut, &V::validateSelectionUnlocked);
    add("delete:", &V::deleteSelection, &V::validateSelectionUnlocked);
    add("paste:", &V::paste, &V::validatePaste);
    add("duplicate:", &V::duplicate, &V::validateSelectionUnlocked);
    add("selectAll:", &V::selectAll, &V::validateHasElements);
    add("selectNone:", &V::selectNone, &V::validateHasElements);
    add("selectElement:", &V::selectElement, &V::validateSelectElement);
    add("selectByType:", &V::selectByType, &V::validateHasElements);
    add("bringForward:", &V::bringForward, &V::validateSelectionUnlocked);
    add("bringFront:", &V::bringFront, &V::validateSelectionUnlocked);
    add("sendBackward:", &V::sendBackward, &V::validateSelectionUnlocked);
    add("sendBack:", &V::sendBack, &V::validateSelectionUnlocked);
    add("orderToSelection:", &V::orderToSelection, &V::validateMultipleUnlocked);
    add("group:", &V::group, &V::validateMultipleUnlocked);
    add("groupMulti:", &V::groupMulti, &V::validateMultipleUnlocked);
    add("ungroup:", &V::ungroup, &V::validateUngroup);
    add("align:", &V::align, &V::validateMultipleUnlocked);
    add("flip:", &V::flip, &V::validateFlip);
    add("rotate:", &V::rotate, &V::validateNotOnlyLines);
    add("rotateFixed:", &V::rotateFixed, &V::validateNotOnlyLines);
    add("scale:", &V::scale, &V::validateScale);
    add("reset:", &V::reset, &V::validateNotOnlyLines);
    add("reshape:", &V::reshape, &V::validateReshape);
    add("resumePolygon:", &V::resumePolygon, &V::validateResumePolygon);
    add("zoomIn:", &V::zoomIn, &V::validateZoomIn);
    add("zoomOut:", &V::zoomOut, &V::validateZoomOut);
    add("zoomByPercent:", &V::zoomByPercent, &V::validateUnlocked);
    add("togglePageBreaks:", &V::togglePageBreaks, &V::validatePageBreaks);
    add("showSelection:", &V::showSelection, &V::validateHasSelection);
    add("changeAlignment:", &V::changeAlignment, &V::validateChangeAlignment);
    add("changeStyle:", &V::changeStyle, &V::validateChangeStyle);
    add("combineText:", &V::combineText, &V::validateCombineText);
    add("copyTextStyle:", &V::copyTextStyle, &V::validateCopyTextStyle);
    add("pasteTextStyle:", &V::pasteTextStyle, &V::validatePasteTextStyle);
    add("copyElementStyle:", &V::copyElementStyle, &V::validateCopyElementStyle);
    add("pasteElementStyle:", &V::pasteElementStyle, &V::validatePasteElementStyle);
    add("resizeFont:", &V::resizeFont, &V::validateTextUnlocked);
    add("shrinkText:", &V::shrinkText, &V::validateTextUnlocked);
    add("showFonts:", &V::showFonts, &V::validateTextUnlocked);
    add("showFontColor:", &V::showFontColor, &V::validateTextUnlocked);
    add("makePainting:", &V::makePainting, &V::validateMakePainting);
    add("newPainting:", &V::newPainting, &V::validateUnlocked);
    add("importPaintings:", &V::importPaintings, &V::validateUnlocked);
    add("insertShape:", &V::insertShape, &V::validateUnlocked);
    add("setBackground:", &V::setBackground, &V::validateUnlocked);
    return made;
  }();
  return table;
}

bool DRDrawVC::respondsToSelector(const QString& selector) const {
  return actionTable().contains(selector);
}

bool DRDrawVC::performAction(const QString& selector, QObject* sender) {
  return actionTable().perform(this, selector, sender);
}

bool DRDrawVC::validateMenuItem(const QString& selector, QAction* item) {
  // Every rule reads the canvas; without one nothing is enabled.
  if (!m_view || !drawing()) return false;
  // The commands that move elements through the pasteboard wait for the
  // clipboard code.
  static const QStringList clipboardCommands{QStringLiteral("copy:"), QStringLiteral("cut:"), QStringLiteral("paste:"),
                                             QStringLiteral("importPaintings:")};
  if (!ClipboardServices().canTransferElements() && clipboardCommands.contains(selector)) return false;
  return actionTable().validate(this, selector, item);
}

bool DRDrawVC::validateUndo(QAction* item) {
  return undoManager().validateMenuItem(item);
}

bool DRDrawVC::validateCopy(QAction* item) {
  (void)item;
  return !m_view->copyableSelection().empty();
}

bool DRDrawVC::validatePaste(QAction* item) {
  (void)item;
  if (isLocked()) return false;
  const QMimeData* pasteboard = QApplication::clipboard()->mimeData();
  if (!pasteboard) return false;
  return std::any_of(g_clipboardTypes.begin(), g_clipboardTypes.end(),
                     [pasteboard](const QString& type) { return pasteboard->hasFormat(type); }) ||
         ClipboardServices().offersPastableFiles(pasteboard);
}

bool DRDrawVC::validateSelectionUnlocked(QAction* item) {
  (void)item;
  return selectionCount() > 0 && !isLocked();
}

bool DRDrawVC::validateMultipleUnlocked(QAction* item) {
  (void)item;
  return selectionCount() > 1 && !isLocked();
}

bool DRDrawVC::validateHasElements(QAction* item) {
  (void)item;
  return !drawing()->elements().empty();
}

bool DRDrawVC::validateSelectElement(QAction* item) {
  return !drawing()->elements().empty() && (selectionCount() > 0 || senderTag(item) == 0);
}

bool DRDrawVC::validateUngroup(QAction* item) {
  (void)item;
  return !isLocked() && selectionIncludesType(kElementGroup);
}

bool DRDrawVC::validateFlip(QAction* item) {
  (void)item;
  // The kinds whose content has a side of its own to mirror.
  return !isLocked() && selectionAnswers([](const DRElement* e) {
    return dynamic_cast<const DRElementScribble*>(e) || dynamic_cast<const DRElementMultipath*>(e);
  });
}

bool DRDrawVC::validateNotOnlyLines(QAction* item) {
  (void)item;
  return !isLocked() && selectionExcludesType(kElementLine);
}

bool DRDrawVC::validateScale(QAction* item) {
  (void)item;
  const std::vector<DRElement*>& selection = m_view->selection();
  return selection.size() == 1 && !isLocked() && selection.front() && selection.front()->canScale();
}

bool DRDrawVC::validateReshape(QAction* item) {
  const bool reshaping = m_view->reshapeElement() != nullptr;
  if (item) {
    item->setCheckable(true);
    item->setChecked(reshaping);
  }
  if (isLocked()) return false;
  if (reshaping) return true;
  const std::vector<DRElement*>& selection = m_view->selection();
  return selection.size() == 1 && dynamic_cast<const DRElementScribble*>(selection.front());
}

bool DRDrawVC::validateResumePolygon(QAction* item) {
  (void)item;
  if (isLocked() || m_view->reshapeElement()) return false;
  const std::vector<DRElement*>& selection = m_view->selection();
  // Exactly a polygon: a bent line is one too, but has no vertices to add.
  const DRElement* element = selection.size() == 1 ? selection.front() : nullptr;
  return element && typeid(*element) == typeid(DRElementPolygon);
}

bool DRDrawVC::validateZoomIn(QAction* item) {
  (void)item;
  return m_view->zoom() < g_drawZoomValues[g_drawZoomCount - 1];
}

bool DRDrawVC::validateZoomOut(QAction* item) {
  (void)item;
  return m_view->zoom() > g_drawZoomValues[0];
}

bool DRDrawVC::validateUnlocked(QAction* item) {
  (void)item;
  return !isLocked();
}

bool DRDrawVC::validatePageBreaks(QAction* item) {
  if (item) {
    item->setCheckable(true);
    item->setChecked(drawing()->showPageBreaks());
  }
  return true;
}

bool DRDrawVC::validateHasSelection(QAction* item) {
  (void)item;
  return selectionCount() > 0;
}
