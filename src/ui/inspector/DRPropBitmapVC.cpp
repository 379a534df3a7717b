/*
 * Edits bitmap elements: their scale, opacity and name, plus a Show File button. A logarithmic
 * slider and a percent field both feed setScale, which scales through scaleSelection and keeps one
 * undo step per drag under m_scaleUndoID. Opacity is set on the elements directly under its own
 * undo id, with each element redrawn before and after. The stored opacity is converted to tenths
 * of a percent for display. selectionChanged shows the first bitmap's values, and a value that
 * differs among the bitmaps shows as mixed.
 */
#include "ui/inspector/DRPropBitmapVC.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "model/DRElementBitmap.h"
#include "model/GeometryHelpers.h"
#include "support/CSKernel.h"
#include "support/CSUndoManager.h"
#include "support/widgets/CSDoubleSlider.h"
#include "support/widgets/CSMeasureField.h"
#include "support/widgets/CSMeasureFormatter.h"
#include "support/widgets/InterfaceHelpers.h"
#include "support/widgets/MeasureControls.h"
#include "ui/editor/DRContentVC.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/inspector/DRPaneRegistry.h"
#include "ui/shell/CSWorkspace.h"
#include "ui/shell/DRWindowController.h"

namespace {

constexpr MeasureUnit kFullScale = 1270000;  // 100 %
constexpr MeasureUnit kScaleStep = 127;       // 0.01 %
constexpr MeasureUnit kOpacityStep = 1270;    // 0.1 %
// 100.0 % in tenths of a percent, the display of a fully opaque bitmap.
constexpr int64_t kOpaqueTenths = 1000;

// Stored opacity to tenths of a percent: 0 is opaque, o stands for o - 1.
int64_t TenthsFromOpacity(int64_t opacity) {
  // For example, stored 0 gives 1000 (100.0 %), stored 251 gives 250 (25.0 %), and stored values
  // above 1001 clamp to 1000. OpacityFromTenths reverses it: 250 gives 251, and 1000 or more gives
  // 0.
  return opacity > 0 ? std::clamp<int64_t>(opacity - 1, 0, kOpaqueTenths) : kOpaqueTenths;
}

int64_t OpacityFromTenths(int64_t tenths) {
  return tenths >= kOpaqueTenths ? 0 : tenths + 1;
}

CSMeasureField* PercentField(QWidget* parent, MeasureUnit minimum, MeasureUnit maximum) {
  // A scalar percent formatter, so typed values are limited to the given range.
  auto* field = new CSMeasureField(parent);
  CSMeasureFormatter* formatter = field->formatter();
  formatter->setScalar(true);
  formatter->setPreferredUnit(kDistanceUnitPercent);
  formatter->setMinimum(minimum);
  formatter->setMaximum(maximum);
  field->setMaximumWidth(80);
  return field;
}

}  // namespace

DRPropBitmapVC::DRPropBitmapVC(QWidget* parent) : DRPropBaseVC(parent) {
  setToolTip(tr("Bitmap"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 4, 6, 4);

  m_scaleSlider = new CSDoubleSlider(Qt::Horizontal, this);
  m_scaleSlider->setDoubleRange(0, 2);
  // The field takes scales from 0.01 % up to 16 times kFullScale, which is 1600 %.
  m_scaleField = PercentField(this, kScaleStep, 20320000);
  m_resetButton = new QPushButton(tr("Reset"), this);
  grid->addWidget(new QLabel(tr("Scale:"), this), 0, 0);
  grid->addWidget(m_scaleSlider, 0, 1);
  grid->addWidget(m_scaleField, 0, 2);
  grid->addWidget(m_resetButton, 0, 3);

  m_opacitySlider = new CSDoubleSlider(Qt::Horizontal, this);
  m_opacitySlider->setDoubleRange(0, 100);
  m_opacityField = PercentField(this, 0, kFullScale);
  grid->addWidget(new QLabel(tr("Opacity:"), this), 1, 0);
  grid->addWidget(m_opacitySlider, 1, 1);
  grid->addWidget(m_opacityField, 1, 2);

  m_nameField = new QLineEdit(this);
  grid->addWidget(new QLabel(tr("Name:"), this), 2, 0);
  grid->addWidget(m_nameField, 2, 1, 1, 3);

  m_showFileButton = new QPushButton(tr("Show File"), this);
  grid->addWidget(m_showFileButton, 3, 1, 1, 3, Qt::AlignLeft);
}

void DRPropBitmapVC::registerPane() {
  DRPaneRegistry::shared().registerPane(QStringLiteral("DRPropBitmapVC"),
                                        [](const QString&, QWidget* parent) { return new DRPropBitmapVC(parent); });
}

void DRPropBitmapVC::awakeFromNib() {
  DRPropBaseVC::awakeFromNib();
  // The Show File button appears only when g_advancedUser is set.
  m_showFileButton->setVisible(g_advancedUser);
  // doubleValueChanged also fires when a value is set by code, which is why the display code
  // blocks the slider's signals.
  connect(m_scaleSlider, &CSDoubleSlider::doubleValueChanged, this, [this] { setScale(m_scaleSlider); });
  watchTextField(m_scaleField, [this](QLineEdit* field) { setScale(field); });
  connect(m_resetButton, &QPushButton::clicked, this, [this] { reset(); });
  connect(m_opacitySlider, &CSDoubleSlider::doubleValueChanged, this, [this] { setOpacity(m_opacitySlider); });
  watchTextField(m_opacityField, [this](QLineEdit* field) { setOpacity(field); });
  watchTextField(m_nameField, [this](QLineEdit*) { changeName(); });
  connect(m_showFileButton, &QPushButton::clicked, this, [this] { showFile(); });
  observe(g_positionChangeNotification, [this](const CSNotification&) { selectionChanged(); });
}

void DRPropBitmapVC::selectionChanged() {
  const DRElement* first = nullptr;
  MeasureUnit scale = 0;
  int64_t opacity = 0;
  bool opacityMixed = false;
  bool several = false;
  for (const DRElement* element : selection()) {
    // Non-bitmap elements are skipped, so a mixed selection shows only its bitmaps. The scale is
    // taken from each element's frame against its original size.
    if (!element || element->elementType() != kElementBitmap) continue;
    const auto* bitmap = static_cast<const DRElementBitmap*>(element);
    const MeasureUnit elementScale =
        ScaleFromFrame(element->originalSize().x, element->originalSize().y, element->frame());
    if (!first) {
      first = element;
      scale = elementScale;
      opacity = bitmap->opacity();
      continue;
    }
    several = true;
    if (scale != elementScale) scale = kMixedMeasure;
    if (opacity != bitmap->opacity()) opacityMixed = true;
  }
  // With no bitmap selected, the controls keep what they last showed.
  if (!first) return;

  {
    const QSignalBlocker blocker(m_scaleSlider);
    m_scaleSlider->setDoubleValue(scale == kMixedMeasure ? 0 : ConvertToLogSlider(scale));
  }
  SetMeasureValue(m_scaleField, scale);
  // Mixed opacities show as 100 %.
  showOpacity(opacityMixed ? kOpaqueTenths : TenthsFromOpacity(opacity), true);

  m_nameField->setEnabled(!several);
  m_nameField->setText(several ? QString() : static_cast<const DRElementBitmap*>(first)->name());
  // Marking the field unmodified keeps the end of a later focus change from sending the shown name
  // back as an edit.
  m_nameField->setModified(false);
}

void DRPropBitmapVC::showOpacity(int64_t tenths, bool moveSlider) {
  if (moveSlider) {
    const QSignalBlocker blocker(m_opacitySlider);
    // The slider is in percent: 250 tenths shows as 25.0. The field gets 250 * kMeasurePerPoint /
    // 10, which is 25 points and shows as 25 %.
    m_opacitySlider->setDoubleValue(double(tenths) / 10);
  }
  SetMeasureValue(m_opacityField, MeasureUnit(tenths * kMeasurePerPoint / 10));
  m_opacityField->setModified(false);
}

void DRPropBitmapVC::setOpacity(QWidget* sender) {
  if (isRetired()) return;
  const bool fromField = sender == m_opacityField;
  // Field: the measure is rounded to the 0.1 % step and turned into tenths, so 25.3 % gives 253.
  // Slider: 25.37 is truncated to 253.
  int64_t tenths = fromField ? MeasureFromControl(m_opacityField, kOpacityStep) * 10 / kMeasurePerPoint
                             : int64_t(m_opacitySlider->doubleValue() * 10);
  tenths = std::clamp<int64_t>(tenths, 0, kOpaqueTenths);
  YankFocusForSliderPair(sender, m_opacityField);
  if (!openUndoEntry(&m_opacityUndoID, kUndoOpacity)) return;
  DRDrawView* view = windowController() ? windowController()->drawView() : nullptr;
  const std::vector<DRElement*> elements = selection();
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    DRElement* element = *it;
    if (!element || element->elementType() != kElementBitmap) continue;
    // Invalidating before and after the change repaints the area under both the old and the new
    // look.
    if (view) view->invalidateElement(element);
    static_cast<DRElementBitmap*>(element)->setOpacity(OpacityFromTenths(tenths));
    if (view) view->invalidateElement(element);
  }
  // The slider is moved only for a typed value; a dragged slider already shows its position.
  showOpacity(tenths, fromField);
}

bool DRPropBitmapVC::applyScale(MeasureUnit scale) {
  return scaleSelection(scale, [](const DRElement* element) { return element->elementType() == kElementBitmap; });
}

void DRPropBitmapVC::setScale(QWidget* sender) {
  if (isRetired()) return;
  const MeasureUnit scale = sender == m_scaleSlider ? ConvertFromLogSlider(m_scaleSlider->doubleValue())
                                                    : MeasureFromControl(m_scaleField, kScaleStep);
  YankFocusForSliderPair(sender, windowController() ? windowController()->propertyView() : nullptr);
  // A field left showing "-" has no scale to give.
  if (scale <= 0 || scale == kMixedMeasure) return;
  if (!openUndoEntry(&m_scaleUndoID, kUndoScale)) return;
  // Other panes are told only when some bitmap actually changed; the redisplay after it always
  // runs, so the field shows the rounded scale.
  if (applyScale(scale)) EnqueueSelectionChange(notificationWindow(), g_positionChangeNotification);
  selectionChanged();
}

void DRPropBitmapVC::reset() {
  if (isRetired() || !openUndoEntry(kUndoScale)) return;
  // If no bitmap changed, the entry opened above is popped, so Undo gets no empty step.
  if (applyScale(kFullScale)) {
    NotificationCenter::defaultCenter().post(g_positionChangeNotification, notificationWindow());
  } else if (DRContentVC* controller = currentVC()) {
    controller->undoManager().popUndo();
  }
}

void DRPropBitmapVC::changeName() {
  // The field is disabled while several bitmaps are selected, so a name is never sent to all of
  // them.
  if (isRetired() || !m_nameField->isEnabled()) return;
  const QString text = m_nameField->text();
  const DRValueEntry entry = openUndoEntry(kUndoPaintingName);
  if (!entry) return;
  // An empty field sends an empty QVariant rather than an empty string.
  ChangeSelectionObject(notificationWindow(), entry, QStringLiteral("name"), QString(),
                        text.isEmpty() ? QVariant() : QVariant(text));
}

void DRPropBitmapVC::showFile() {
  // Only the first bitmap counts; the loop returns after it even when that bitmap has no file
  // path.
  for (const DRElement* element : selection()) {
    if (!element || element->elementType() != kElementBitmap) continue;
    const auto& painting = static_cast<const DRElementBitmap*>(element)->painting();
    if (painting && !painting->filePath().isEmpty()) Workspace().showInFinder(painting->filePath());
    return;
  }
}

namespace {
// The comma expression runs registerPane during static initialisation and leaves the flag true.
const bool g_bitmapPaneRegistered = (DRPropBitmapVC::registerPane(), true);
}  // namespace
