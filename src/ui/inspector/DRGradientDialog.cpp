/*
 * Builds and drives the gradient sheet around one edited value, m_gradient. Each control's action
 * changes m_gradient, copies the new value into the sibling controls and then pushes it to the
 * preview well with pushToWell. Changes that arrive through the gradient-dragged notification go
 * the other way: gradientWellChanged takes the well's gradient and reinstalls every control except
 * the well. Text fields act only after the user has typed in them (watchField). OK (apply) opens a
 * fresh undo entry and sets the selection's gradient inside it; Remove empties m_gradient first,
 * so the same path sets no gradient.
 */
#include "ui/inspector/DRGradientDialog.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include "model/DRSettingsChange.h"
#include "model/ModelSupport.h"
#include "platform/NotificationCenter.h"
#include "support/CSUndoManager.h"
#include "support/widgets/CSDoubleSlider.h"
#include "support/widgets/CSMeasureField.h"
#include "support/widgets/CSMeasureFormatter.h"
#include "support/widgets/InterfaceHelpers.h"
#include "support/widgets/MeasureControls.h"
#include "ui/editor/DRContentVC.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/inspector/CSCoordinateView.h"
#include "ui/inspector/CSRadioMatrix.h"
#include "ui/inspector/DRGradientCollectionView.h"
#include "ui/inspector/DRGradientColorStopView.h"
#include "ui/inspector/DRGradientWell.h"
#include "ui/shell/DRAppController.h"

namespace {

// Limit of the angle field, one full turn either way: 4572000 = 360 × 12700, so 12700 units make
// one degree.
constexpr MeasureUnit kFullTurn = 4572000;   // 360 degrees
// Centre coordinates run from −12700 to 12700 (−1.0 to 1.0); dividing by this gives the coordinate
// view's x and y.
constexpr MeasureUnit kCenterLimit = 12700;  // 1.0
// Delay between flipping the gradient and handing the flipped copy to the stop editor.
constexpr int kFlipDelayMilliseconds = 100;

// A unitless field bounded to ±limit: with kCenterLimit it accepts −1.0 to 1.0, with kFullTurn
// −360 to 360.
CSMeasureField* NewScalarField(QWidget* parent, const char* name, MeasureUnit limit) {
  auto* field = new CSMeasureField(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->formatter()->setMinimum(-limit);
  field->formatter()->setMaximum(limit);
  field->formatter()->setScalar(true);
  field->setFixedWidth(60);
  return field;
}

}  // namespace

// The sheet receives its own copy of the gradient, so the caller's value is never edited in place.
DRGradientDialog* DRGradientDialog::runGradientSheet(const std::optional<DRGradient>& gradient,
                                                     DREditorWindowHost* drawController) {
  return runSheet<DRGradientDialog>(drawController, gradient);
}

DRGradientDialog::DRGradientDialog(DREditorWindowHost* drawController, const std::optional<DRGradient>& gradient)
    : DRSheetController(drawController, kHelpTopic), m_gradient(gradient ? *gradient : DRGradient()) {
  setWindowTitle(tr("Gradient"));
  // Layout comes first because installGradient writes into the controls it creates.
  buildLayout();
  installGradient(true);
  // Turns on the alpha channel of the shared colour panel; nothing in this file turns it off
  // again.
  if (QColorDialog* panel = SharedColorDialog()) panel->setOption(QColorDialog::ShowAlphaChannel, true);
  // Listens to every sender of the dragged notification (null sender); the destructor removes this
  // observer.
  NotificationCenter::defaultCenter().addObserver(this, g_gradientDraggedNotification, nullptr,
                                                  [this](const CSNotification&) { gradientWellChanged(); });
}

DRGradientDialog::~DRGradientDialog() {
  NotificationCenter::defaultCenter().removeObserver(this);
  // Hiding the dialog as it goes ends the editing in a field; by then the
  // sheet is no longer there to act on it.
  const QList<QWidget*> controls{m_typeMatrix,    m_angleField, m_angleSlider, m_centerView,
                                 m_colorStopView, m_xField,     m_yField};
  for (QWidget* control : controls) {
    if (control) control->disconnect(this);
  }
}

void DRGradientDialog::buildLayout() {
  auto* layout = new QVBoxLayout(this);

  auto* controls = new QHBoxLayout;
  m_typeMatrix = new CSRadioMatrix(this);
  m_typeMatrix->addCell(tr("Linear"), kLinearRow, kLinearRow, 0);
  m_typeMatrix->addCell(tr("Radial"), kRadialRow, kRadialRow, 0);
  // A click in the matrix is a user change, so setType resets the angle and centre for the new
  // kind.
  connect(m_typeMatrix, &CSRadioMatrix::activated, this, [this] { setType(true); });
  controls->addWidget(m_typeMatrix);

  auto* angleRow = new QVBoxLayout;
  angleRow->addWidget(new QLabel(tr("Angle:"), this));
  m_angleSlider = new CSDoubleSlider(Qt::Horizontal, this);
  m_angleSlider->setObjectName(QStringLiteral("angleSlider"));
  // The slider works in degrees, while the field works in measure units; the slider value is the
  // angle divided by kMeasurePerPoint.
  m_angleSlider->setDoubleRange(0, 360);
  connect(m_angleSlider, &CSDoubleSlider::doubleValueChanged, this, [this] { setAngleFromSlider(); });
  angleRow->addWidget(m_angleSlider);
  m_angleField = NewScalarField(this, "angleField", kFullTurn);
  watchField(m_angleField, &DRGradientDialog::setAngleFromField);
  angleRow->addWidget(m_angleField);
  controls->addLayout(angleRow);

  // The coordinate view's x and y are the radial centre divided by kCenterLimit.
  m_centerView = new CSCoordinateView(QRect(0, 0, 62, 62), this);
  connect(m_centerView, &CSCoordinateView::coordinateChanged, this, [this] { setCenter(); });
  controls->addWidget(m_centerView);
  auto* centerRow = new QVBoxLayout;
  centerRow->addWidget(new QLabel(tr("X:"), this));
  m_xField = NewScalarField(this, "xField", kCenterLimit);
  watchField(m_xField, &DRGradientDialog::setXEndpoint);
  centerRow->addWidget(m_xField);
  centerRow->addWidget(new QLabel(tr("Y:"), this));
  m_yField = NewScalarField(this, "yField", kCenterLimit);
  watchField(m_yField, &DRGradientDialog::setYEndpoint);
  centerRow->addWidget(m_yField);
  controls->addLayout(centerRow);
  layout->addLayout(controls);

  m_colorStopView = new DRGradientColorStopView(this);
  m_colorStopView->setFixedSize(400, 100);
  m_colorStopView->wake();
  connect(m_colorStopView, &DRGradientColorStopView::gradientChanged, this, [this] { stopsChanged(); });
  // Tabbing out of the stop editor lands on a text field (see selectTextField).
  connect(m_colorStopView, &DRBarEditor::selectTextField, this, [this](bool next) { selectTextField(next); });
  layout->addWidget(m_colorStopView);
  auto* flipRow = new QHBoxLayout;
  m_flip = new QPushButton(tr("Flip Colors"), this);
  m_flip->setToolTip(tr("Reverse the order of the colors"));
  connect(m_flip, &QPushButton::clicked, this, [this] { flipColors(); });
  flipRow->addStretch(1);
  flipRow->addWidget(m_flip);
  layout->addLayout(flipRow);

  auto* wells = new QHBoxLayout;
  m_gradientWell = new DRGradientWell(this);
  m_gradientWell->setFixedSize(62, 62);
  m_gradientWell->setWindowController(drawController());
  wells->addWidget(m_gradientWell);
  m_recents = new DRGradientCollectionView(this);
  m_recents->setFixedSize(330, 62);
  m_recents->setToolTip(tr("Recent gradients"));
  // The recent and favourite collections are both tied to the one preview well.
  m_recents->setGradientWell(m_gradientWell);
  m_recents->awakeFromNib();
  wells->addWidget(m_recents);
  layout->addLayout(wells);

  auto* favoritesArea = new QScrollArea(this);
  favoritesArea->setFixedHeight(62 + 20);
  favoritesArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  favoritesArea->setToolTip(
      tr("Favorite gradients: drop a gradient here to keep it, drag it out of the window to "
         "remove it"));
  // Created without a parent; setWidget hands it to the scroll area, which then owns it.
  m_favorites = new DRGradientCollectionView;
  m_favorites->resize(400, 62);
  favoritesArea->setWidget(m_favorites);
  m_favorites->setGradientWell(m_gradientWell);
  m_favorites->awakeFromNib();
  layout->addWidget(favoritesArea);

  QDialogButtonBox* buttons = addButtonRow(layout);
  m_remove = buttons->addButton(tr("Remove"), QDialogButtonBox::DestructiveRole);
  connect(m_remove, &QPushButton::clicked, this, [this] { handleRemove(); });
}

void DRGradientDialog::watchField(QLineEdit* field, void (DRGradientDialog::*action)()) {
  // textEdited fires only for user typing, not for setMeasureValue, so programmatic updates never
  // set the flag. One flag serves all three fields.
  connect(field, &QLineEdit::textEdited, this, [this] { m_editingStarted = true; });
  connect(field, &QLineEdit::editingFinished, this, [this, action] {
    // Focus passing through a field that nobody typed in changes nothing.
    if (!m_editingStarted) return;
    // Cleared before the action runs, so a second editingFinished without new typing does nothing.
    m_editingStarted = false;
    (this->*action)();
  });
}

// ---- Showing the gradient -----------------------------------------------------------------------

void DRGradientDialog::installGradient(bool alsoWell) {
  // After Remove there is nothing to show, and the controls keep their last values.
  if (!m_gradient) return;
  const bool radial = m_gradient->isRadial();
  m_typeMatrix->selectCellWithTag(radial ? kRadialRow : kLinearRow);
  // With false, setType only enables the controls for the kind and changes no value.
  setType(false);
  // The unused value of the other kind shows as zero: a linear gradient shows centre (0, 0) and a
  // radial one shows angle 0.
  const CSPoint center = radial ? m_gradient->radialCenter() : CSPoint{};
  const MeasureUnit angle = radial ? 0 : m_gradient->linearAngle();
  m_centerView->setX(double(center.x) / double(kCenterLimit));
  m_centerView->setY(double(center.y) / double(kCenterLimit));
  m_xField->setMeasureValue(center.x);
  m_yField->setMeasureValue(center.y);
  m_angleField->setMeasureValue(angle);
  {
    // The blocker stops doubleValueChanged from re-entering setAngleFromSlider, which would apply
    // the same angle again and push to the well a second time.
    const QSignalBlocker quiet(m_angleSlider);
    m_angleSlider->setDoubleValue(double(angle) / double(kMeasurePerPoint));
  }
  m_colorStopView->setGradient(*m_gradient);
  // It is false when the well itself supplied the gradient, so the well is not set back to its own
  // value.
  if (alsoWell) m_gradientWell->setGradient(m_gradient);
}

void DRGradientDialog::pushToWell() {
  m_gradientWell->setGradient(m_gradient);
}

void DRGradientDialog::setType(bool fromUser) {
  const bool radial = m_typeMatrix->selectedTag() == kRadialRow;
  m_angleField->setEnabled(!radial);
  m_angleSlider->setEnabled(!radial);
  m_centerView->setEnabled(radial);
  m_xField->setEnabled(radial);
  m_yField->setEnabled(radial);
  (radial ? m_xField : m_angleField)->setFocus(Qt::OtherFocusReason);
  // Programmatic calls, and calls with no gradient, stop after the enabling and focus steps.
  if (!fromUser || !m_gradient) return;
  m_gradient->setRadial(radial);
  // Switching kind resets both parts. Going to linear sets kDefaultLinearAngle and centre (0, 0);
  // going to radial sets angle 0 and centre (0, 0).
  const MeasureUnit angle = radial ? 0 : kDefaultLinearAngle;
  m_gradient->setLinearAngle(angle);
  m_angleField->setMeasureValue(angle);
  {
    const QSignalBlocker quiet(m_angleSlider);
    m_angleSlider->setDoubleValue(double(angle) / double(kMeasurePerPoint));
  }
  m_gradient->setRadialCenter(CSPoint{});
  m_centerView->setX(0);
  m_centerView->setY(0);
  m_xField->setMeasureValue(0);
  m_yField->setMeasureValue(0);
  pushToWell();
}

void DRGradientDialog::applyAngle(MeasureUnit angle) {
  // kMixedMeasure means no single value, so nothing changes.
  if (!m_gradient || angle == kMixedMeasure) return;
  m_gradient->setLinearAngle(angle);
  m_angleField->setMeasureValue(angle);
  {
    const QSignalBlocker quiet(m_angleSlider);
    m_angleSlider->setDoubleValue(double(angle) / double(kMeasurePerPoint));
  }
  pushToWell();
}

void DRGradientDialog::setAngleFromField() {
  // Text the field rejects leaves the gradient and the controls as they are.
  if (!m_angleField->acceptsText()) return;
  applyAngle(RotationFromField(m_angleField->measureValue()));
}

void DRGradientDialog::setAngleFromSlider() {
  YankFocusForSliderPair(m_angleSlider, this);
  applyAngle(RotationFromControl(m_angleSlider->doubleValue()));
}

void DRGradientDialog::applyCenter(CSPoint center) {
  if (!m_gradient) return;
  // Typed or dragged values are clamped: x 2.0 (25400) becomes 12700, which shows 1.0 in the field
  // and x 1.0 in the view.
  center.x = std::clamp<int64_t>(center.x, -kCenterLimit, kCenterLimit);
  center.y = std::clamp<int64_t>(center.y, -kCenterLimit, kCenterLimit);
  m_gradient->setRadialCenter(center);
  m_centerView->setX(double(center.x) / double(kCenterLimit));
  m_centerView->setY(double(center.y) / double(kCenterLimit));
  m_xField->setMeasureValue(center.x);
  m_yField->setMeasureValue(center.y);
  pushToWell();
}

void DRGradientDialog::setCenter() {
  // The cast truncates toward zero, so view x 0.5 becomes 6350 and −0.00001 becomes 0.
  applyCenter(
      CSPoint{int64_t(m_centerView->x() * double(kCenterLimit)), int64_t(m_centerView->y() * double(kCenterLimit))});
}

void DRGradientDialog::setXEndpoint() {
  if (!m_gradient || !m_xField->acceptsText()) return;
  // Only x comes from the field; y keeps the gradient's current value. kCenterPrecision 127 rounds
  // to 0.01.
  CSPoint center = m_gradient->radialCenter();
  center.x = MeasureFromControl(m_xField, kCenterPrecision);
  applyCenter(center);
}

void DRGradientDialog::setYEndpoint() {
  if (!m_gradient || !m_yField->acceptsText()) return;
  CSPoint center = m_gradient->radialCenter();
  // As in setXEndpoint, with only y taken from the field.
  center.y = MeasureFromControl(m_yField, kCenterPrecision);
  applyCenter(center);
}

void DRGradientDialog::selectTextField(bool forward) {
  const bool radial = m_typeMatrix->selectedTag() == kRadialRow;
  // A radial gradient goes to x when moving forward and to y when moving backward; a linear
  // gradient always goes to the angle field.
  QPointer<QLineEdit> field = radial ? (forward ? m_xField : m_yField) : m_angleField;
  // The focus change is deferred to the event loop; the QPointer makes the call do nothing if the
  // field is gone by then.
  QTimer::singleShot(0, this, [field] {
    if (!field) return;
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
  });
}

void DRGradientDialog::flipColors() {
  if (!m_gradient) return;
  selectTextField(true);
  // The model and the well change at once; the stop editor follows after kFlipDelayMilliseconds.
  m_gradient->flipColors();
  pushToWell();
  // The lambda captures a copy, so the editor gets the gradient as flipped even if m_gradient
  // changes during the delay.
  const DRGradient flipped = *m_gradient;
  QTimer::singleShot(kFlipDelayMilliseconds, this, [this, flipped] { m_colorStopView->setGradient(flipped); });
}

void DRGradientDialog::stopsChanged() {
  if (!m_gradient) return;
  // The editor changes only the stops; the kind, angle and centre are ours.
  m_gradient->setStops(m_colorStopView->gradient().stops());
  pushToWell();
}

void DRGradientDialog::gradientWellChanged() {
  const std::optional<DRGradient>& shown = m_gradientWell->gradient();
  // An empty well, or one already equal to m_gradient, changes nothing. If the dialog's own push
  // returns as a notification, it is ignored here.
  if (!shown || (m_gradient && *shown == *m_gradient)) return;
  m_gradient = *shown;
  installGradient(false);
}

// ---- OK and Remove ------------------------------------------------------------------------------

DRValueEntry DRGradientDialog::openUndoEntry() {
  auto* controller = dynamic_cast<DRContentVC*>(currentVC());
  if (!controller) return {};
  // kFreshUndoID gives each OK or Remove its own undo step.
  return controller->openValueEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoGradient);
}

void DRGradientDialog::apply(bool reset) {
  (void)reset;
  // If the stop editor refuses to normalize, nothing is applied and the sheet stays open.
  if (!m_colorStopView->normalize()) return;
  const DRValueEntry entry = openUndoEntry();
  // Without a content controller, or when the entry is refused, the sheet closes and nothing
  // changes.
  if (!entry) {
    finish();
    return;
  }
  QObject* window = drawController() ? drawController()->window() : nullptr;
  ChangeSelectionObject(window, entry, g_gradientKeyPath, QString(),
                        m_gradient ? QVariant::fromValue(*m_gradient) : QVariant());
  if (m_gradient) {
    // Only when a gradient is set does the fill colour become no colour and the gradient join the
    // recent list; Remove leaves both alone.
    ChangeSelectionColor(window, entry, g_fillKolorKeyPath, QString(), kSwatchFill, g_nilKolor);
    AddGradientToList(&DRAppController::sharedInstance()->recentGradients(), *m_gradient);
  }
  // The selection-change notification is posted in both cases, before the sheet finishes.
  NotificationCenter::defaultCenter().post(g_selectionChangeNotification, window);
  finish();
}

void DRGradientDialog::handleRemove() {
  // Emptying the gradient first makes apply remove it instead of setting it.
  m_gradient.reset();
  apply(false);
}
