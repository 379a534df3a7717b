/*
 * Carries the lifecycle and shared helpers of every inspector pane. setWindowController wakes the
 * pane once; awakeFromNib subscribes to the window's selection changes and shows the selection,
 * and paneWillRetire and the destructor drop every observer. The undo helpers open entries on the
 * current content controller and refuse once the pane is retired or when there is no controller.
 * The text-field helpers track an edit from textEdited to its end and run the field's stored
 * action only when the text was changed.
 */
#include "ui/inspector/DRPropBaseVC.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>

#include "model/ModelSupport.h"
#include "support/CSUndoManager.h"
#include "support/widgets/CSDoubleSlider.h"
#include "support/widgets/InterfaceHelpers.h"
#include "support/widgets/MeasureControls.h"
#include "ui/editor/ControlSupport.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/shell/DRWindowController.h"

DRPropBaseVC::DRPropBaseVC(QWidget* parent) : QWidget(parent) {}

DRPropBaseVC::~DRPropBaseVC() {
  // Observers are removed here too, for a pane destroyed without being retired first.
  NotificationCenter::defaultCenter().removeObserver(this);
}

DRWindowController* DRPropBaseVC::windowController() const {
  return m_windowController;
}

void DRPropBaseVC::setWindowController(QObject* controller) {
  // qobject_cast gives null for any other object. The QPointer member goes null if the controller
  // is destroyed, so every later helper sees no window.
  m_windowController = qobject_cast<DRWindowController*>(controller);
  // Only the first call wakes the pane; later calls just swap the controller, and a retired pane
  // never wakes.
  if (m_awake || m_retired) return;
  m_awake = true;
  awakeFromNib();
}

void DRPropBaseVC::paneWillRetire() {
  // Any typing under way is dropped, so a later editingFinished from the dying field sends
  // nothing.
  m_retired = true;
  m_editingStarted = false;
  NotificationCenter::defaultCenter().removeObserver(this);
}

void DRPropBaseVC::awakeFromNib() {
  // selectionChanged is virtual, so this first display runs the subclass's version.
  observe(g_selectionChangeNotification, [this](const CSNotification&) { selectionChanged(); });
  selectionChanged();
}

void DRPropBaseVC::observe(const QString& name, std::function<void(const CSNotification&)> handler, bool anyObject) {
  // A retired pane adds no observers, so none can outlive its retirement.
  if (m_retired) return;
  QObject* window = notificationWindow();
  // Without a window there is nothing of this pane's to follow (a null
  // object would hear every window).
  if (!anyObject && !window) return;
  NotificationCenter::defaultCenter().addObserver(this, name, anyObject ? nullptr : window, std::move(handler));
}

QObject* DRPropBaseVC::notificationWindow() const {
  return m_windowController ? static_cast<QObject*>(m_windowController->window()) : nullptr;
}

DRContentVC* DRPropBaseVC::currentVC() const {
  return m_windowController ? m_windowController->currentContent() : nullptr;
}

const std::vector<DRElement*>& DRPropBaseVC::selection() const {
  // The static empty vector keeps the returned reference valid when there is no controller.
  static const std::vector<DRElement*> kNone;
  return m_windowController ? m_windowController->selection() : kNone;
}

// ---- Undo ------------------------------------------------------------------------------------

DRValueEntry DRPropBaseVC::openUndoEntry(DRUndoDescriptor descriptor) {
  DRContentVC* controller = currentVC();
  if (m_retired || !controller) return {};
  // kFreshUndoID gives each call its own entry, so every one-shot click is a separate undo step.
  return controller->openValueEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, descriptor);
}

DRValueEntry DRPropBaseVC::openUndoEntry(uint32_t* undoId, DRUndoAction action, DRUndoDescriptor descriptor) {
  DRContentVC* controller = currentVC();
  if (m_retired || !controller || !undoId) return {};
  // While the kept id is still the controller's current entry, changes merge into it, as during a
  // drag. Once another change has become current, a new id is drawn and the next change starts its
  // own step.
  if (!controller->isUndoIDCurrent(*undoId)) *undoId = controller->newUndoID();
  return controller->openValueEntry(*undoId, action, descriptor);
}

// ---- Controls --------------------------------------------------------------------------------

bool DRPropBaseVC::checkboxValue(QCheckBox* box) {
  return UnmixedCheckboxState(box) == Qt::Checked;
}

MeasureUnit DRPropBaseVC::valueFromPair(QWidget* sender, QLineEdit* field, MeasureUnit step) {
  YankFocusForSliderPair(sender, field);
  return MeasureFromControl(sender, step);
}

void DRPropBaseVC::showPairValue(QAbstractSlider* slider, QLineEdit* field, MeasureUnit value) {
  // The mixed value puts the slider at 0; for example, a value of 2 * kMeasurePerPoint shows as 2.
  const bool mixed = value == kMixedMeasure;
  const double points = mixed ? 0 : double(value) / double(kMeasurePerPoint);
  if (slider) {
    const QSignalBlocker blocker(slider);
    if (auto* doubleSlider = qobject_cast<CSDoubleSlider*>(slider)) {
      doubleSlider->setDoubleValue(points);
    } else {
      // A plain slider takes whole points only: 2.6 points shows as 3.
      slider->setValue(qRound(points));
    }
  }
  if (field) {
    SetMeasureValue(field, value);
    DeflectSliderDelay(field);
  }
}

// ---- Text fields -----------------------------------------------------------------------------

MeasureUnit DRPropBaseVC::rotationFromPair(QWidget* sender, CSDoubleSlider* slider, QLineEdit* field) {
  double degrees = 0;
  // The slider already gives degrees; the field's measure is divided by kMeasurePerPoint, so a
  // field holding 45 * kMeasurePerPoint gives 45 degrees.
  if (sender == slider) {
    YankFocusForSliderPair(slider, field);
    degrees = slider->doubleValue();
  } else {
    const MeasureUnit typed = MeasureValue(field);
    if (typed == kMixedMeasure) return kMixedMeasure;
    degrees = double(typed) / double(kMeasurePerPoint);
  }
  return RotationFromControl(degrees);
}

void DRPropBaseVC::watchTextField(QLineEdit* field, std::function<void(QLineEdit*)> action) {
  if (!field) return;
  m_fieldActions.insert(field, std::move(action));
  // textEdited comes only from user typing, not from setText, so showing a value never starts an
  // edit.
  connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidBeginEditing(field); });
  connect(field, &QLineEdit::editingFinished, this, [this, field] { controlTextDidEndEditing(field); });
  // Return commits the value and gives the keyboard back to the canvas, so
  // that Delete, say, acts on the selection rather than on the field. Text
  // the field refuses is not committed and keeps the focus.
  connect(field, &QLineEdit::returnPressed, this, [this, field] {
    // Return fires both returnPressed and editingFinished; whichever runs second finds
    // m_editingStarted already cleared and sends nothing again.
    controlTextDidEndEditing(field);
    focusCanvas();
  });
}

void DRPropBaseVC::focusCanvas() {
  QScrollArea* area = m_windowController ? m_windowController->scrollView() : nullptr;
  if (QWidget* canvas = area ? area->widget() : nullptr) canvas->setFocus(Qt::OtherFocusReason);
}

void DRPropBaseVC::controlTextDidBeginEditing(QLineEdit* field) {
  (void)field;
  // A retired pane starts no edits.
  if (!m_retired) m_editingStarted = true;
}

void DRPropBaseVC::controlTextDidEndEditing(QLineEdit* field) {
  if (!m_editingStarted || m_retired || !field) return;
  m_editingStarted = false;
  // Escape took the typing back: the field shows its value again.
  if (!field->isModified()) return;
  // The flag is cleared so a later end without new typing sends nothing.
  field->setModified(false);
  const auto action = m_fieldActions.constFind(field);
  // A field with no stored action, or an empty one, ends its edit silently.
  if (action != m_fieldActions.constEnd() && *action) (*action)(field);
}

bool DRPropBaseVC::scaleSelection(MeasureUnit scale, const std::function<bool(const DRElement*)>& takes) {
  DRDrawView* view = windowController() ? windowController()->drawView() : nullptr;
  // A copy of the selection is walked, so the loop does not depend on the controller's vector
  // during scaling.
  const std::vector<DRElement*> elements = selection();
  bool changed = false;
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    DRElement* element = *it;
    if (!element || !takes(element)) continue;
    const CSPoint original = element->originalSize();
    if (original.x <= 0 || original.y <= 0) continue;
    if (element->setScale(scale, view)) changed = true;
  }
  return changed;
}
