/*
 * Shows the corner radius of the round rectangles in the selection in a slider and field pair, and
 * sets it on them. It also stores the radius as the default in the shared settings. The controls
 * are placed with fixed geometry and connected in the constructor, so the pane reacts to edits as
 * soon as it is built.
 */
#include "ui/inspector/DRPropRoundRectVC.h"

#include <optional>

#include "model/DRElementRoundRect.h"
#include "model/DRSettings.h"
#include "support/widgets/CSDoubleSlider.h"
#include "support/widgets/CSMeasureField.h"
#include "support/widgets/CSMeasureFormatter.h"
#include "support/widgets/InterfaceHelpers.h"
#include "support/widgets/MeasureControls.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/SelectionRequests.h"

DRPropRoundRectVC::DRPropRoundRectVC(QWidget* parent) : DRPropBaseVC(parent) {
  setToolTip(tr("Round Rectangle"));
  m_cornerSlider = new CSDoubleSlider(Qt::Horizontal, this);
  m_cornerSlider->setDoubleRange(0, kMaximumRadius);
  m_cornerSlider->setGeometry(8, 6, 150, 20);
  m_cornerField = new CSMeasureField(this);
  m_cornerField->formatter()->setMaximum(MeasureUnit(kMaximumRadius * kMeasurePerPoint));
  m_cornerField->setGeometry(166, 5, 70, 22);
  resize(260, 34);
  connect(m_cornerSlider, &CSDoubleSlider::doubleValueChanged, this, [this] { setCornerRadius(m_cornerSlider); });
  watchTextField(m_cornerField, [this](QLineEdit* field) { setCornerRadius(field); });
}

void DRPropRoundRectVC::selectionChanged() {
  // Stays empty until a round rectangle is met. The first differing radius turns it into
  // kMixedMeasure, and later comparisons keep it there. Other element kinds are skipped, and with
  // no round rectangle at all the controls are left as they were.
  std::optional<MeasureUnit> radius;
  for (const DRElement* element : selection()) {
    if (element->elementType() != kElementRoundRect) continue;
    const MeasureUnit value = static_cast<const DRElementRoundRect*>(element)->cornerRadius();
    if (!radius) {
      radius = value;
    } else if (*radius != value) {
      radius = kMixedMeasure;
    }
  }
  if (radius) showPairValue(m_cornerSlider, m_cornerField, *radius);
}

void DRPropRoundRectVC::setCornerRadius(QWidget* sender) {
  const MeasureUnit radius = MeasureFromControl(sender, 1270);
  if (radius == kMixedMeasure) return;
  // The default is stored before the undo entry is opened, so it changes even when no entry opens
  // and the selection keeps its radius.
  DRSettings::sharedInstance().setCornerRadius(radius);
  // Moving the slider ends any typing in the window.
  YankFocusForSliderPair(sender, window());
  if (const DRValueEntry entry = openUndoEntry(&m_undoId, kUndoCornerRadius)) {
    ChangeSelectionMeasure(notificationWindow(), entry, QStringLiteral("cornerRadius"), QString(), kSwatchNone, radius);
  }
  // Both controls show the new radius whether or not the selection was changed.
  showPairValue(m_cornerSlider, m_cornerField, radius);
  m_cornerField->update();
}
