/*
 * Builds the inspector pane for line width, colour and style, and sends the user's edits both to
 * the current selection and to the shared DRSettings line defaults. The width slider and measure
 * field form a pair, and both feed setLineWidth, which stores the width, posts it to the selection
 * and shows it back in both controls. selectionChanged reads the canvas selection and
 * settingsChanged follows settings notifications; both refresh the controls. m_lineKolor holds the
 * colour that the well shows and the favourites pop-up reports. A style choice posts a number and
 * turns pattern scaling on, while "Custom…" and "Advanced…" open sheets.
 */
#include "ui/inspector/DRPropLineVC.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include "model/DRDrawing.h"
#include "model/DRSettings.h"
#include "model/DRSettingsChange.h"
#include "support/widgets/CSDoubleSlider.h"
#include "support/widgets/CSMeasureField.h"
#include "support/widgets/CSMeasureFormatter.h"
#include "support/widgets/InterfaceHelpers.h"
#include "support/widgets/MeasureControls.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/inspector/DRAdvancedLineDialog.h"
#include "ui/inspector/DRColorWell.h"
#include "ui/inspector/DRLinePatternDialog.h"
#include "ui/inspector/DRPaneRegistry.h"
#include "ui/shell/DRWindowController.h"

namespace {

// Step handed to MeasureFromControl whenever the width is read from the slider or the field.
constexpr MeasureUnit kWidthStep = 635;  // 0.05 point
// Key paths given to the ChangeSelection calls to name the line properties of the selected
// elements.
const QString kWidthKeyPath = QStringLiteral("lineInfo.width");
const QString kStyleKeyPath = QStringLiteral("lineInfo.lineStyle");
const QString kScalePatternKeyPath = QStringLiteral("lineInfo.scalePattern");

}  // namespace

DRPropLineVC::DRPropLineVC(QWidget* parent) : DRPropBaseVC(parent) {
  setToolTip(tr("Line"));
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);

  layout->addWidget(new QLabel(tr("Width"), this), 0, 0);
  m_widthSlider = new CSDoubleSlider(Qt::Horizontal, this);
  m_widthSlider->setObjectName(QStringLiteral("widthSlider"));
  // The slider works in points from 0 to kMaximumWidth, and the field's limits are the same range
  // converted with kMeasurePerPoint, so both controls stop at the same width.
  m_widthSlider->setDoubleRange(0, kMaximumWidth);
  layout->addWidget(m_widthSlider, 0, 1, 1, 2);
  m_widthField = new CSMeasureField(this);
  m_widthField->setObjectName(QStringLiteral("widthField"));
  m_widthField->formatter()->setMinimum(0);
  m_widthField->formatter()->setMaximum(MeasureUnit(kMaximumWidth * kMeasurePerPoint));
  m_widthField->formatter()->setPreferredUnit(kDistanceUnitPoints);
  layout->addWidget(m_widthField, 0, 3);

  layout->addWidget(new QLabel(tr("Color"), this), 1, 0);
  m_lineColorPicker = new DRColorWell(this);
  m_lineColorPicker->setObjectName(QStringLiteral("lineColorPicker"));
  m_lineColorPicker->setSwatchIndex(kSwatchLine);
  layout->addWidget(m_lineColorPicker, 1, 1);
  m_favorites = new QToolButton(this);
  m_favorites->setObjectName(QStringLiteral("favorites"));
  // The manager runs the pop-up on m_favorites with this pane as its delegate, which answers
  // through kolorForPopup, defaultKolorForPopup and changeKolor.
  m_favoriteManager = new CSFavoriteColorManager(this);
  m_favoriteManager->setPopupButton(m_favorites);
  m_favoriteManager->setDelegate(this);
  layout->addWidget(m_favorites, 1, 2, Qt::AlignLeft);

  layout->addWidget(new QLabel(tr("Style"), this), 2, 0);
  m_lineStyleButton = new QComboBox(this);
  m_lineStyleButton->setObjectName(QStringLiteral("lineStyleButton"));
  // Item order is part of the contract: setLineStyle posts the item index itself as the style
  // number, showStyle maps a style straight back to an index, and the last item is matched against
  // kCustomStyleItem.
  m_lineStyleButton->addItems({tr("Solid"), tr("Dashed"), tr("Dotted"), tr("Custom…")});
  layout->addWidget(m_lineStyleButton, 2, 1, 1, 2);
  m_advancedButton = new QPushButton(tr("Advanced…"), this);
  m_advancedButton->setObjectName(QStringLiteral("advancedButton"));
  layout->addWidget(m_advancedButton, 2, 3);

  // Slider and field both end in setLineWidth, and the sender tells it which control to read.
  connect(m_widthSlider, &CSDoubleSlider::doubleValueChanged, this, [this] { setLineWidth(m_widthSlider); });
  watchTextField(m_widthField, [this](QLineEdit* field) { setLineWidth(field); });
  // QComboBox::activated fires only for a user's choice, so setting the index from code never
  // posts a style.
  connect(m_lineStyleButton, &QComboBox::activated, this, &DRPropLineVC::setLineStyle);
  connect(m_advancedButton, &QPushButton::clicked, this, &DRPropLineVC::setAdvancedOptions);
}

// Registers a factory under the class name so the registry can build the pane by name; the factory
// ignores its string argument.
void DRPropLineVC::registerPane() {
  DRPaneRegistry::shared().registerPane(QStringLiteral("DRPropLineVC"),
                                        [](const QString&, QWidget* parent) { return new DRPropLineVC(parent); });
}

// The colour well gets the window controller before the base setup runs, and from then on the pane
// follows settings changes.
void DRPropLineVC::awakeFromNib() {
  m_lineColorPicker->setWindowController(windowController());
  DRPropBaseVC::awakeFromNib();
  observe(g_settingsChangeNotification, [this](const CSNotification& notification) { settingsChanged(notification); });
}

void DRPropLineVC::selectionChanged() {
  DRWindowController* controller = windowController();
  // With no window controller a null canvas is passed. When no line info comes back, every control
  // keeps what it showed.
  const std::optional<DRLineInfo> lineInfo = LineInfoForSelection(controller ? controller->canvas() : nullptr);
  if (!lineInfo) return;
  showPairValue(m_widthSlider, m_widthField, lineInfo->width());
  // Cached so the favourites pop-up can report the selection's colour.
  m_lineKolor = lineInfo->kolor();
  m_lineColorPicker->setTrueKolor(m_lineKolor);
  showStyle(lineInfo->lineStyle());
}

// Signals are blocked so that moving the pop-up does not reach setLineStyle. With four items,
// style 2 selects "Dotted", while -1 or 4 selects nothing.
void DRPropLineVC::showStyle(int64_t style) {
  const QSignalBlocker blocker(m_lineStyleButton);
  // The mixed style selects no item.
  m_lineStyleButton->setCurrentIndex(style >= 0 && style < m_lineStyleButton->count() ? int(style) : -1);
}

// Only notifications that carry both a swatch and a value count. The line-width swatch updates the
// width pair, the line swatch updates the cached colour and the well, and any other swatch is
// ignored.
void DRPropLineVC::settingsChanged(const CSNotification& notification) {
  const QVariant swatch = notification.userInfo.value(g_settingsChangeSwatchKey);
  if (!swatch.isValid()) return;
  const QVariant value = notification.userInfo.value(g_settingsChangeValueKey);
  if (!value.isValid()) return;
  switch (swatch.toInt()) {
    case kSwatchLineWidth:
      showPairValue(m_widthSlider, m_widthField, MeasureValue(value));
      break;
    case kSwatchLine:
      m_lineKolor = KolorValue(value);
      m_lineColorPicker->setTrueKolor(m_lineKolor);
      break;
    default:
      break;
  }
}

// Reads the width from whichever control sent it and stores it as the default line width. It then
// posts the width to the selection under m_undoID, so a run of edits can share one undo entry. A
// mixed reading returns before anything changes.
void DRPropLineVC::setLineWidth(QWidget* sender) {
  const MeasureUnit width = MeasureFromControl(sender, kWidthStep);
  if (width == kMixedMeasure) return;
  DRSettings::sharedInstance().lineInfo().setWidth(width);
  YankFocusForSliderPair(sender, m_widthField);
  // If no undo entry opens, the selection is left alone, but the settings keep the new width and
  // the controls still show it.
  if (const DRValueEntry entry = openUndoEntry(&m_undoID, kUndoLineWidth)) {
    ChangeSelectionMeasure(notificationWindow(), entry, kWidthKeyPath, QString(), kSwatchLineWidth, width);
  }
  // Posting can leave the pane retired, and then its controls are not touched.
  if (isRetired()) return;
  showPairValue(m_widthSlider, m_widthField, width);
  m_widthField->update();
}

// "Custom…" opens the pattern sheet instead of posting, and a negative index is ignored. When no
// undo entry opens, selectionChanged puts the pop-up back to the selection's style.
void DRPropLineVC::setLineStyle(int item) {
  if (item == kCustomStyleItem) {
    // The sheet applies, or puts the pop-up back through selectionChanged.
    DRLinePatternDialog::runSheetForWindow(windowController(), this);
    return;
  }
  if (item < 0) return;
  const DRValueEntry entry = openUndoEntry(kUndoLineStyle);
  if (!entry) {
    selectionChanged();
    return;
  }
  QObject* window = notificationWindow();
  // The style and the scalePattern flag go into the same entry, but the flag is skipped if posting
  // the style retired the pane.
  ChangeSelectionNumber(window, entry, kStyleKeyPath, QString(), item);
  if (isRetired()) return;
  ChangeSelectionBool(window, entry, kScalePatternKeyPath, QString(), true);
}

void DRPropLineVC::setAdvancedOptions() {
  DRAdvancedLineDialog::runSheetForWindow(windowController());
}

// Reports the colour last read from the selection or from the settings.
Kolor DRPropLineVC::kolorForPopup(QToolButton*) {
  return m_lineKolor;
}

Kolor DRPropLineVC::defaultKolorForPopup(QToolButton*) {
  return g_blackKolor;
}

// Applies a colour picked from favourites. It borrows the well's undo id and writes the possibly
// updated id back even when no entry opens. Only when an entry opens is the colour posted to the
// selection and then stored as the default line colour.
void DRPropLineVC::changeKolor(Kolor kolor, QToolButton*) {
  // The pull-down continues the well's run of colours.
  uint32_t undoId = m_lineColorPicker->undoID();
  const DRValueEntry entry = openUndoEntry(&undoId, kUndoLineColor);
  m_lineColorPicker->setUndoID(undoId);
  if (!entry) return;
  ChangeSelectionColor(notificationWindow(), entry, g_lineKolorKeyPath, QString(), kSwatchLine, kolor);
  DRSettings::sharedInstance().lineInfo().setKolor(kolor);
}
