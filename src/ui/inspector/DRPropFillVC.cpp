/*
 * Edits the fill of the selection: a colour well with a favourites pull-down, a gradient well with
 * a Remove button, and a Mark center box. selectionChanged shows the first element that answers a
 * fill colour. Where other elements differ, the colour becomes the nil kolor, the gradient none,
 * and the mark mixed. The pane is also the favourites manager's delegate: it gives the colours the
 * popup shows and applies a picked colour through changeKolor. That colour joins the well's undo
 * run and clears the gradient in the same step.
 */
#include "ui/inspector/DRPropFillVC.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <optional>

#include "model/DRDrawing.h"
#include "model/DRElementClosed.h"
#include "model/DRSettingsChange.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/inspector/CSCheckBox.h"
#include "ui/inspector/DRColorWell.h"
#include "ui/inspector/DRGradientWell.h"
#include "ui/inspector/DRPaneRegistry.h"
#include "ui/shell/DRWindowController.h"

namespace {

const QString kMarkCenterKeyPath = QStringLiteral("markCenter");

}  // namespace

DRPropFillVC::DRPropFillVC(QWidget* parent) : DRPropBaseVC(parent) {
  setToolTip(tr("Fill"));
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);

  layout->addWidget(new QLabel(tr("Color"), this), 0, 0);
  m_fillColorPicker = new DRColorWell(this);
  m_fillColorPicker->setObjectName(QStringLiteral("fillColorPicker"));
  m_fillColorPicker->setSwatchIndex(kSwatchFill);
  layout->addWidget(m_fillColorPicker, 0, 1);
  m_favorites = new QToolButton(this);
  m_favorites->setObjectName(QStringLiteral("favorites"));
  m_favoriteManager = new CSFavoriteColorManager(this);
  m_favoriteManager->setPopupButton(m_favorites);
  m_favoriteManager->setDelegate(this);
  layout->addWidget(m_favorites, 0, 2, Qt::AlignLeft);

  layout->addWidget(new QLabel(tr("Gradient"), this), 1, 0);
  m_gradientWell = new DRGradientWell(this);
  m_gradientWell->setObjectName(QStringLiteral("gradientWell"));
  m_gradientWell->setEditable(true);
  layout->addWidget(m_gradientWell, 1, 1);
  m_removeButton = new QPushButton(tr("Remove"), this);
  m_removeButton->setObjectName(QStringLiteral("removeButton"));
  m_removeButton->setEnabled(false);
  layout->addWidget(m_removeButton, 1, 2, Qt::AlignLeft);

  m_markCenterButton = new CSCheckBox(tr("Mark center"), this);
  m_markCenterButton->setObjectName(QStringLiteral("markCenterButton"));
  layout->addWidget(m_markCenterButton, 2, 1, 1, 2);
  layout->setColumnStretch(3, 1);

  connect(m_removeButton, &QPushButton::clicked, this, &DRPropFillVC::removeGradient);
  connect(m_markCenterButton, &QCheckBox::clicked, this, &DRPropFillVC::toggleMarkCenter);
}

void DRPropFillVC::registerPane() {
  DRPaneRegistry::shared().registerPane(QStringLiteral("DRPropFillVC"),
                                        [](const QString&, QWidget* parent) { return new DRPropFillVC(parent); });
}

void DRPropFillVC::awakeFromNib() {
  // The wells get the controller before the base's first selectionChanged, which gives them their
  // values.
  m_fillColorPicker->setWindowController(windowController());
  m_gradientWell->setWindowController(windowController());
  DRPropBaseVC::awakeFromNib();
  // Only settings changes of the fill swatch redisplay the pane.
  observe(g_settingsChangeNotification, [this](const CSNotification& notification) {
    const QVariant swatch = notification.userInfo.value(g_settingsChangeSwatchKey);
    if (swatch.isValid() && swatch.toInt() == kSwatchFill) selectionChanged();
  });
}

void DRPropFillVC::selectionChanged() {
  m_firstElement = nullptr;
  Kolor kolor = g_nilKolor;
  std::optional<DRGradient> gradient;
  Qt::CheckState mark = Qt::Unchecked;
  for (DRElement* element : selection()) {
    if (!element || !element->answersFillKolor()) continue;
    // An element can answer a fill colour without being closed; it then counts as having no
    // gradient and no mark.
    const auto* closed = dynamic_cast<const DRElementClosed*>(element);
    const std::optional<DRGradient> own = closed ? closed->gradient() : std::nullopt;
    const Qt::CheckState ownMark = closed && closed->markCenter() ? Qt::Checked : Qt::Unchecked;
    if (!m_firstElement) {
      m_firstElement = element;
      kolor = element->fillKolor();
      gradient = own;
      mark = ownMark;
      continue;
    }
    if (element->fillKolor() != kolor) kolor = g_nilKolor;
    // The gradient survives only while every element has an equal one; once dropped it stays
    // dropped.
    if (gradient && !(own && *own == *gradient)) gradient.reset();
    if (ownMark != mark) mark = Qt::PartiallyChecked;
  }
  // With no element that answers a fill colour, the controls keep what they last showed.
  if (!m_firstElement) return;

  m_fillColorPicker->setTrueKolor(kolor);
  {
    const QSignalBlocker blocker(m_markCenterButton);
    if (mark == Qt::PartiallyChecked) {
      m_markCenterButton->setMixed();
    } else {
      m_markCenterButton->setCheckState(mark);
    }
  }
  m_gradientWell->setGradient(gradient);
  // Remove is enabled only when all the shown elements share one gradient.
  m_removeButton->setEnabled(bool(gradient));
}

void DRPropFillVC::removeGradient() {
  const DRValueEntry entry = openUndoEntry(kUndoGradient);
  if (!entry) return;
  QObject* window = notificationWindow();
  // An empty QVariant is sent for the gradient key path.
  ChangeSelectionObject(window, entry, g_gradientKeyPath, QString(), QVariant());
  if (isRetired()) return;
  // The well and this button follow at once, not when the application is
  // next idle.
  NotificationCenter::defaultCenter().post(g_selectionChangeNotification, window);
}

void DRPropFillVC::toggleMarkCenter() {
  const bool on = checkboxValue(m_markCenterButton);
  const DRValueEntry entry = openUndoEntry(kUndoResizeFromCenter);
  if (!entry) {
    // A refused entry changes nothing, so redisplaying puts the box back to the model's state.
    selectionChanged();
    return;
  }
  ChangeSelectionBool(notificationWindow(), entry, kMarkCenterKeyPath, QString(), on);
}

Kolor DRPropFillVC::kolorForPopup(QToolButton*) {
  // The popup starts from the first element's fill, or the nil kolor when there is none.
  return m_firstElement ? m_firstElement->fillKolor() : g_nilKolor;
}

Kolor DRPropFillVC::defaultKolorForPopup(QToolButton*) {
  // No fill.
  return g_nilKolor;
}

void DRPropFillVC::changeKolor(Kolor kolor, QToolButton*) {
  // The pull-down continues the well's run of colours.
  uint32_t undoId = m_fillColorPicker->undoID();
  const DRValueEntry entry = openUndoEntry(&undoId, kUndoFillColor);
  // The id is written back even when the entry is refused, so the well and the pull-down keep
  // sharing one id.
  m_fillColorPicker->setUndoID(undoId);
  if (!entry) return;
  QObject* window = notificationWindow();
  ChangeSelectionColor(window, entry, g_fillKolorKeyPath, QString(), kSwatchFill, kolor);
  if (isRetired()) return;
  // A chosen colour replaces the gradient, in the same step.
  ChangeSelectionObject(window, entry, g_gradientKeyPath, QString(), QVariant());
  if (isRetired()) return;
  // The well and the gradient controls are refreshed from the changed selection.
  selectionChanged();
}
