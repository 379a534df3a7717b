#include "ui/editor/DRContentVC.h"

#include <QWidget>
#include <utility>

#include "model/DRDrawing.h"
#include "model/DRModelServices.h"
#include "platform/NotificationCenter.h"
#include "support/CSAssert.h"
#include "ui/editor/DREditorPrefs.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/editor/DRPaneFactory.h"

namespace {

// The notes pane starts collapsed until the user opens it once.
const QString kNotesPane = QStringLiteral("PropertyNotes");

}  // namespace

DRContentVC::DRContentVC() : m_undoManager(std::make_unique<CSUndoManager>()) {
  m_undoManager->setDelegate(this);
  m_undoManager->setCapacity(CSUndoManager::kDefaultCapacity);
  // Every new window starts with the panes expanded and collapsed as the
  // user left them last.
  m_openStatus = EditorPrefs().propOpenStatus();
}

DRContentVC::~DRContentVC() {
  NotificationCenter::defaultCenter().removeObserver(this);
  // The store gives every snapshot back through the delegate while this
  // controller still exists.
  m_undoManager->clearUndo();
}

namespace {

// Names the touched elements while a request runs.
class Naming {
 public:
  Naming(const std::vector<DRElement*>*& held, const std::vector<DRElement*>* touched)
      : m_held(held), m_before(std::exchange(held, touched)) {}
  ~Naming() { m_held = m_before; }
  Naming(const Naming&) = delete;
  Naming& operator=(const Naming&) = delete;

 private:
  const std::vector<DRElement*>*& m_held;
  const std::vector<DRElement*>* m_before;
};

}  // namespace

bool DRContentVC::setUndoID(uint32_t undoId, DRUndoAction action, DRUndoDescriptor descriptor,
                            const std::vector<DRElement*>* touched) {
  if (m_drawing && m_drawing->isLocked()) return false;
  if (undoId != m_currentUndoID) {
    if (undoId == CSUndoManager::kFreshUndoID) undoId = newUndoID();
    m_currentUndoID = undoId;
    if (!makeUndoRecord(action, descriptor, touched)) return false;
  } else {
    const Naming naming(m_touched, touched);
    if (!continueUndoEntry(action)) return false;
  }
  noteEdit();
  return true;
}

bool DRContentVC::makeUndoRecord(DRUndoAction action, DRUndoDescriptor descriptor,
                                 const std::vector<DRElement*>* touched) {
  const Naming naming(m_touched, touched);
  // Whatever the answer, the entry that was on top takes no more list
  // changes: a refused record may have cleared the history.
  ++m_entrySerial;
  m_listEntryOpen = false;
  if (!m_undoManager->setUndoAction(UndoStoreValue(action), UndoStoreValue(descriptor), 0)) return false;
  m_entryDepth = m_undoManager->undoCount();
  m_listEntryOpen = true;
  return true;
}

DRListEntry DRContentVC::openListEntry(uint32_t undoId, DRUndoAction action, DRUndoDescriptor descriptor) {
  if (!setUndoID(undoId, action, descriptor)) return {};
  return DRListEntry(this, m_entrySerial);
}

DRValueEntry DRContentVC::openValueEntry(uint32_t undoId, DRUndoAction action, DRUndoDescriptor descriptor,
                                         const std::vector<DRElement*>* touched) {
  if (!setUndoID(undoId, action, descriptor, touched)) return {};
  return DRValueEntry(this, m_entrySerial, action, descriptor);
}

bool DRContentVC::valueEntryStands(const DRValueEntry& entry) const {
  return entry.m_owner == this && entry.m_serial == m_entrySerial && entryStands();
}

DRListEntry DRContentVC::typingRunEntry(uint32_t runUndoID) {
  if (runUndoID == CSUndoManager::kInitialUndoID || !isUndoIDCurrent(runUndoID) || !m_listEntryOpen) return {};
  return DRListEntry(this, m_entrySerial);
}

bool DRContentVC::listEntryStands(const DRListEntry& entry) const {
  return entry.m_owner == this && entry.m_serial == m_entrySerial && entryStands();
}

bool DRContentVC::withdrawEntry(const DRListEntry& entry) {
  if (!listEntryStands(entry)) return false;
  m_undoManager->popUndo();
  return true;
}

bool DRContentVC::checkListEntry(const DRListEntry& entry) const {
  return CS_SAFE_ASSERT(listEntryStands(entry));
}

void DRContentVC::removeElements(const DRListEntry& entry, std::vector<uint32_t> positions) {
  if (m_drawing && checkListEntry(entry)) m_drawing->takeElements(positions);
}

bool DRContentVC::addElements(const DRListEntry& entry, DRElementList elements) {
  // New elements go in even so: refusing them would destroy them.
  checkListEntry(entry);
  return m_drawing && m_drawing->appendElements(std::move(elements));
}

bool DRContentVC::returnElement(const DRListEntry& entry, std::unique_ptr<DRElement> element, uint32_t position) {
  (void)position;
  DRElementList list;
  list.push_back(std::move(element));
  return addElements(entry, std::move(list));
}

std::unique_ptr<DRElement> DRContentVC::lendElement(const DRListEntry& entry, uint32_t position) {
  if (!m_drawing || !checkListEntry(entry) || position >= m_drawing->elements().size()) return nullptr;
  DRElementList taken = m_drawing->takeElements({position});
  return taken.size() == 1 ? std::move(taken.front()) : nullptr;
}

void DRContentVC::noteEdit() {
  if (!m_drawing) return;
  // The autosave copy waits until the user has paused: an entry opened or
  // merged into means a change is being made right now.
  m_drawing->setLastEditTime(ModelServices().currentTime());
  // A change merged into an entry after the last autosave is not in that
  // copy either. A painting's changes reach the drawing only when written
  // back, which opens an entry of the drawing's own.
  if (contentKind() == DRContentKind::kDrawing) m_drawing->setDirtySinceAutoSave(true);
}

void DRContentVC::setPropertyPanes(const QStringList& interfaceNames, const QStringList& controllerNames) {
  const qsizetype count = std::min({interfaceNames.size(), controllerNames.size(), qsizetype(kMaxPropertyLevels)});
  m_propertyNibs = interfaceNames.first(count);
  m_propertyControllers = controllerNames.first(count);
}

int DRContentVC::numberOfLevels() const {
  if (m_windowController && m_windowController->resizing()) return 0;
  return int(m_propertyNibs.size());
}

QWidget* DRContentVC::controllerForLevel(int level, QWidget* parent) const {
  if (level < 0 || level >= m_propertyNibs.size()) return nullptr;
  return CreatePane(m_propertyControllers[level], m_propertyNibs[level], parent);
}

bool DRContentVC::shouldOpenLevel(int level) const {
  if (level < 0 || level >= m_propertyNibs.size()) return false;
  const QString& name = m_propertyNibs[level];
  const auto remembered = m_openStatus.constFind(name);
  if (remembered != m_openStatus.constEnd()) return remembered->toBool();
  return name != kNotesPane;
}

void DRContentVC::rememberOpenState(int level, bool open) {
  if (level < 0 || level >= m_propertyNibs.size()) return;
  const QString& name = m_propertyNibs[level];
  m_openStatus.insert(name, open);
  EditorPrefs().propOpenStatus().insert(name, open);
}

bool DRContentVC::setUndoAction(int action, int descriptor, void* data, uint64_t context) {
  (void)action, (void)descriptor, (void)data, (void)context;
  return false;
}

bool DRContentVC::undoOrRedo(int* action, int descriptor, void* data, bool isRedo) {
  (void)action, (void)descriptor, (void)data, (void)isRedo;
  return false;
}

QString DRContentVC::undoActionName(int descriptor, void* data) {
  (void)descriptor, (void)data;
  return QString("");
}
