/*
 * Builds the inspector pane that shows and sets the rotation of the selected elements through a
 * slider and a degree field kept in step. An edit in either control goes through setRotation,
 * which reads it as one measure, opens or continues an undo entry and changes the selection.
 * selectionChanged runs on selection changes and on rotation notifications, and puts the
 * selection's rotation back into both controls. Edits reach the pane only after awakeFromNib,
 * since only it connects the controls.
 */
#include "ui/inspector/DRPropRotationVC.h"

#include <QGridLayout>
#include <QLabel>

#include "model/DRSettingsChange.h"
#include "model/ModelSupport.h"
#include "support/widgets/CSDoubleSlider.h"
#include "support/widgets/CSMeasureField.h"
#include "support/widgets/CSMeasureFormatter.h"
#include "support/widgets/InterfaceHelpers.h"
#include "support/widgets/MeasureControls.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/inspector/DRPaneRegistry.h"
#include "ui/shell/DRWindowController.h"

namespace {

// The field takes -360 to 360 degrees (x 12,700).
constexpr MeasureUnit kAngleLimit = 360 * kMeasurePerPoint;

}  // namespace

// The grid puts the title across two columns on row 0, and the slider and field side by side on
// row 1.
DRPropRotationVC::DRPropRotationVC(QWidget* parent) : DRPropBaseVC(parent) {
  setToolTip(tr("Rotation"));
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  auto* label = new QLabel(tr("Rotation"), this);
  m_angleSlider = new CSDoubleSlider(Qt::Horizontal, this);
  m_angleSlider->setObjectName(QStringLiteral("angleSlider"));
  // Rotations are shown within one turn.
  m_angleSlider->setDoubleRange(0, 360);
  m_angleField = new CSMeasureField(this);
  m_angleField->setObjectName(QStringLiteral("angleField"));
  m_angleField->formatter()->setScalar(true);
  m_angleField->formatter()->setUnitSuffix(QStringLiteral("°"));
  // With kAngleLimit at 360 x 12,700, the field accepts -360° to 360°, which is wider than the
  // slider's range of 0 to 360.
  m_angleField->formatter()->setMinimum(-kAngleLimit);
  m_angleField->formatter()->setMaximum(kAngleLimit);
  label->setBuddy(m_angleField);
  layout->addWidget(label, 0, 0, 1, 2);
  layout->addWidget(m_angleSlider, 1, 0);
  layout->addWidget(m_angleField, 1, 1);
}

void DRPropRotationVC::registerPane(DRPaneRegistry& registry) {
  registry.registerPane(QStringLiteral("DRPropRotationVC"),
                        [](const QString&, QWidget* parent) -> QWidget* { return new DRPropRotationVC(parent); });
}

void DRPropRotationVC::awakeFromNib() {
  // setRotation reads the slider itself, so the value carried by the signal is not used.
  connect(m_angleSlider, &CSDoubleSlider::doubleValueChanged, this, [this] { setRotation(m_angleSlider); });
  watchTextField(m_angleField, [this](QLineEdit* sender) { setRotation(sender); });
  observe(g_rotationNotification, [this](const CSNotification&) { selectionChanged(); });
  DRPropBaseVC::awakeFromNib();
}

void DRPropRotationVC::selectionChanged() {
  // An empty selection shows nothing, and a retired pane leaves its controls as they are.
  if (selection().empty() || isRetired()) return;
  showPairValue(m_angleSlider, m_angleField, RotationForSelection(selection()));
}

void DRPropRotationVC::setRotation(QWidget* sender) {
  // A field left showing "-" changes nothing.
  const MeasureUnit rotation = rotationFromPair(sender, m_angleSlider, m_angleField);
  if (rotation == kMixedMeasure) return;
  // m_rotateUndoID carries the entry across a run of edits. When no entry opens, nothing is
  // changed and the controls keep what they show.
  const DRValueEntry entry = openUndoEntry(&m_rotateUndoID, kUndoActionTurn, kUndoRotate);
  if (!entry) return;
  ChangeSelectionMeasure(notificationWindow(), entry, g_rotationKeyPath, QString(), kSwatchNone, rotation);
  // The change can retire the pane, and after that its controls are not touched.
  if (isRetired()) return;
  showPairValue(m_angleSlider, m_angleField, rotation);
  m_angleField->update();
  // Only a nonzero rotation ends typing in the draw view, and only when there is both a window
  // controller and a draw view.
  if (rotation != 0) {
    if (DRWindowController* window = windowController(); window && window->drawView()) window->drawView()->stopTyping();
  }
}
