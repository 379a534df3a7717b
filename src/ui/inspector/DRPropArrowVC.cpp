/*
 * Shows the arrow of the selected line or bent line as three check boxes and a list of standard
 * arrows, and turns clicks into settings changes of the selection. selectionChanged reads the
 * arrow through ArrowForSelection and keeps its element in m_lineElement; setFlag and
 * standardArrowPicked open an undo entry under m_undoID and send a boolean key path or the whole
 * arrow object to the selection. Both then enqueue g_arrowChangeNotification, which awakeFromNib
 * follows so the pane shows the arrow as changed. setFlag also stores the arrow it builds as the
 * shared arrow setting.
 */
#include "ui/inspector/DRPropArrowVC.h"

#include <QGridLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <optional>

#include "model/DRArrow.h"
#include "model/DRElementBentLine.h"
#include "model/DRElementLine.h"
#include "model/DRSettings.h"
#include "model/DRSettingsChange.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/inspector/CSCheckBox.h"
#include "ui/inspector/DRArrowDialog.h"
#include "ui/inspector/DRPaneRegistry.h"
#include "ui/inspector/DRToolCells.h"
#include "ui/shell/DRWindowController.h"

namespace {

// Height of each standard-arrow row in pixels; it also sets the list's fixed height, so every row
// shows without scrolling.
constexpr int kRowHeight = 22;

// The arrow of a line or bent line, if it has one.
std::optional<DRArrow> ArrowOfLine(const DRElement* element) {
  // The static_casts below are chosen by the element's type tag, so only those two types are cast;
  // a null or any other element gives no arrow.
  if (!element) return std::nullopt;
  if (element->elementType() == kElementLine) return static_cast<const DRElementLine*>(element)->arrow();
  if (element->elementType() == kElementBentLine) return static_cast<const DRElementBentLine*>(element)->arrow();
  return std::nullopt;
}

// The blocker keeps the box from emitting while it shows the model's value. kArrowFlagMixed shows
// the mixed state, 1 shows checked, and any other value, such as the 0 passed when there is no
// arrow, shows unchecked.
void ShowFlag(CSCheckBox* box, int value) {
  const QSignalBlocker blocker(box);
  if (value == kArrowFlagMixed) {
    box->setMixed();
  } else {
    box->setCheckState(value == 1 ? Qt::Checked : Qt::Unchecked);
  }
}

// The table of standard arrows: its rows act as buttons. The view selects
// the row under the mouse on the press and again on a move or the release,
// so the highlight goes after the release, when the gesture is over.
class StandardArrowTable : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  // The base handles the release first, which can emit currentRowChanged and so run
  // standardArrowPicked; the row is cleared only afterwards, with signals blocked so that clearing
  // to -1 sends no second pick.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QListWidget::mouseReleaseEvent(event);
    const QSignalBlocker blocker(this);
    setCurrentRow(-1);
    clearSelection();
    // The blocked signals leave the row painted as it was.
    viewport()->update();
  }
};

}  // namespace

// Column 0 holds the three boxes and the Change button in rows 0 to 3; the list spans those four
// rows in column 1, which takes all extra width.
DRPropArrowVC::DRPropArrowVC(QWidget* parent) : DRPropBaseVC(parent) {
  setToolTip(tr("Arrows"));
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);

  m_onStartButton = new CSCheckBox(tr("At start"), this);
  m_onStartButton->setObjectName(QStringLiteral("onStartButton"));
  m_onEndButton = new CSCheckBox(tr("At end"), this);
  m_onEndButton->setObjectName(QStringLiteral("onEndButton"));
  m_fillButton = new CSCheckBox(tr("Filled"), this);
  m_fillButton->setObjectName(QStringLiteral("fillButton"));
  layout->addWidget(m_onStartButton, 0, 0);
  layout->addWidget(m_onEndButton, 1, 0);
  layout->addWidget(m_fillButton, 2, 0);
  m_changeButton = new QPushButton(tr("Change…"), this);
  m_changeButton->setObjectName(QStringLiteral("changeButton"));
  layout->addWidget(m_changeButton, 3, 0, Qt::AlignTop);

  m_standardArrows = new StandardArrowTable(this);
  m_standardArrows->setObjectName(QStringLiteral("standardArrows"));
  m_standardArrows->setItemDelegate(new DRArrowCell(m_standardArrows));
  m_standardArrows->setUniformItemSizes(true);
  // Rows count from 0 and standard arrows from 1, so row r shows standardArrow(r + 1). A row whose
  // arrow is not found stays blank but keeps its place, so rows and arrow numbers stay aligned.
  for (int row = 0; row < kStandardArrowCount; ++row) {
    auto* item = new QListWidgetItem(m_standardArrows);
    if (const std::optional<DRArrow> arrow = DRArrow::standardArrow(row + 1)) {
      item->setData(DRArrowCell::kArrowRole, QVariant::fromValue(*arrow));
    }
    item->setSizeHint(QSize(100, kRowHeight));
  }
  // With 22-pixel rows the list is kStandardArrowCount times 22 pixels plus the frame on both the
  // top and the bottom.
  m_standardArrows->setFixedHeight(kStandardArrowCount * kRowHeight + 2 * m_standardArrows->frameWidth());
  layout->addWidget(m_standardArrows, 0, 1, 4, 1);
  layout->setColumnStretch(1, 1);

  // QCheckBox::clicked is emitted for user clicks, not for setCheckState, so ShowFlag's updates
  // never loop back into setFlag.
  connect(m_onStartButton, &QCheckBox::clicked, this, &DRPropArrowVC::setOnStart);
  connect(m_onEndButton, &QCheckBox::clicked, this, &DRPropArrowVC::setOnEnd);
  connect(m_fillButton, &QCheckBox::clicked, this, &DRPropArrowVC::setFill);
  connect(m_standardArrows, &QListWidget::currentRowChanged, this, &DRPropArrowVC::standardArrowPicked);
  connect(m_changeButton, &QPushButton::clicked, this, &DRPropArrowVC::changeArrow);
}

// The factory ignores its string argument and always builds an arrow pane under the given parent.
void DRPropArrowVC::registerPane() {
  DRPaneRegistry::shared().registerPane(QStringLiteral("DRPropArrowVC"),
                                        [](const QString&, QWidget* parent) { return new DRPropArrowVC(parent); });
}

// The base call comes first so the selection observer and the first display are in place.
void DRPropArrowVC::awakeFromNib() {
  DRPropBaseVC::awakeFromNib();
  observe(g_arrowChangeNotification, [this](const CSNotification&) { selectionChanged(); });
}

// m_lineElement is set only when an arrow was found. Otherwise it is null, so setFlag starts from
// a default arrow and changeArrow opens the dialog without one. With no arrow all boxes show
// unchecked and Filled is disabled.
void DRPropArrowVC::selectionChanged() {
  DRWindowController* controller = windowController();
  DRElement* element = nullptr;
  const std::optional<DRArrow> arrow = ArrowForSelection(controller ? controller->canvas() : nullptr, &element);
  m_lineElement = arrow ? element : nullptr;
  ShowFlag(m_onStartButton, arrow ? arrow->onStart() : 0);
  ShowFlag(m_onEndButton, arrow ? arrow->onEnd() : 0);
  ShowFlag(m_fillButton, arrow ? arrow->fill() : 0);
  m_fillButton->setEnabled(arrow && arrow->isClosedType());
}

void DRPropArrowVC::setOnStart() {
  setFlag(Flag::kStart, m_onStartButton);
}

void DRPropArrowVC::setOnEnd() {
  setFlag(Flag::kEnd, m_onEndButton);
}

void DRPropArrowVC::setFill() {
  setFlag(Flag::kFill, m_fillButton);
}

// The box's new state is read first; a box that showed mixed reads as on.
void DRPropArrowVC::setFlag(Flag flag, CSCheckBox* box) {
  const bool on = checkboxValue(box);
  const DRValueEntry entry = openUndoEntry(&m_undoID, kUndoArrow);
  if (!entry) {
    // A refused entry changes nothing, so redisplaying puts the box back to the model's value.
    selectionChanged();
    return;
  }
  std::optional<DRArrow> arrow = ArrowOfLine(m_lineElement);
  // With no arrow yet, the start is the standard open arrow with both ends cleared, so clicking At
  // start gives an arrow at the start only. A Filled click keeps that standard arrow's ends.
  if (!arrow) {
    arrow = DRArrow::standardArrow(kArrowTypeOpen);
    if (arrow && flag != Flag::kFill) {
      arrow->setOnStart(0);
      arrow->setOnEnd(0);
    }
  }
  QString keyPath;
  if (arrow) {
    switch (flag) {
      case Flag::kStart:
        arrow->setOnStart(on ? 1 : 0);
        keyPath = g_arrowOnStartKeyPath;
        break;
      case Flag::kEnd:
        arrow->setOnEnd(on ? 1 : 0);
        keyPath = g_arrowOnEndKeyPath;
        break;
      case Flag::kFill:
        arrow->setFill(on ? 1 : 0);
        arrow->setCanonicalForm();
        keyPath = g_arrowFillKeyPath;
        break;
    }
    // An arrow at neither end is no arrow.
    if (flag != Flag::kFill && arrow->onStart() != 1 && arrow->onEnd() != 1) arrow.reset();
  }
  // If the standard open arrow could not be made, the setting is cleared here and, with no key
  // path, nothing is sent to the selection.
  DRSettings::sharedInstance().setArrow(arrow);
  if (keyPath.isEmpty()) return;
  ChangeSelectionBool(notificationWindow(), entry, keyPath, QString(), on);
  // The change can leave this pane retired; a retired pane then enqueues nothing.
  if (isRetired()) return;
  arrowChanged();
}

void DRPropArrowVC::standardArrowPicked(int row) {
  // The range check rejects the -1 that currentRowChanged sends when the row is cleared.
  if (row < 0 || row >= kStandardArrowCount) return;
  {
    // The row is a button: it does not stay selected.
    const QSignalBlocker blocker(m_standardArrows);
    m_standardArrows->setCurrentRow(-1);
    m_standardArrows->clearSelection();
  }
  // Row 0 sends standard arrow 1, row 1 sends arrow 2, and so on.
  const std::optional<DRArrow> arrow = DRArrow::standardArrow(row + 1);
  if (!arrow) return;
  const DRValueEntry entry = openUndoEntry(&m_undoID, kUndoArrow);
  if (!entry) return;
  QObject* window = notificationWindow();
  ChangeSelectionObject(window, entry, g_arrowSubObject, QString(), QVariant::fromValue(*arrow));
  if (isRetired()) return;
  // Focus leaves the list and goes to the document window.
  if (auto* widget = qobject_cast<QWidget*>(window)) widget->setFocus();
  arrowChanged();
}

void DRPropArrowVC::changeArrow() {
  // The dialog opens on the line's current arrow, or on none when no line with an arrow is
  // selected.
  DRArrowDialog::runArrowSheet(ArrowOfLine(m_lineElement), windowController(), true);
}

void DRPropArrowVC::arrowChanged() {
  // The notification reaches this pane's own observer, which rereads and shows the arrow.
  EnqueueSelectionChange(notificationWindow(), g_arrowChangeNotification);
}
