/*
 * Shows the selection's frame as X, Y, width and height fields, with Constrain and
 * Resize-from-center boxes, and applies typed values to every selected element. selectionChanged
 * merges each value over the selection, showing mixed where elements differ, and enables controls
 * according to the element types present. changeFrameValue sends a typed coordinate to each
 * element under one of two undo ids, one for position and one for size. It then posts
 * notifications, one of which brings the pane back through selectionChanged. The check boxes post
 * boolean changes under their own undo names.
 */
#include "ui/inspector/DRPropPositionVC.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <optional>

#include "model/DRElement.h"
#include "platform/NotificationCenter.h"
#include "support/widgets/CSMeasureField.h"
#include "support/widgets/CSMeasureFormatter.h"
#include "support/widgets/MeasureControls.h"
#include "ui/editor/DRContentVC.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/inspector/CSCheckBox.h"
#include "ui/inspector/DRPaneRegistry.h"
#include "ui/shell/DRWindowController.h"

namespace {

// A running value over the selection that turns mixed on the first
// element that differs.
template <typename T>
void MergeValue(std::optional<T>* running, T value, T mixed) {
  if (!*running) {
    *running = value;
  } else if (**running != value) {
    *running = mixed;
  }
}

// A state of -1 is the mixed marker from MergeValue; 0 and 1 mean unchecked and checked.
void ShowBox(CSCheckBox* box, int state) {
  if (state < 0) {
    box->setMixed();
  } else {
    box->setChecked(state != 0);
  }
}

}  // namespace

DRPropPositionVC::DRPropPositionVC(QWidget* parent) : DRPropBaseVC(parent) {
  setToolTip(tr("Position"));
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  // Indexed by the coordinate constants, like m_fields, so the code relies on kRectCoordX through
  // kRectCoordHeight being 0 to 3 in this order.
  const char* const labels[4] = {"X", "Y", "Width", "Height"};
  for (int coord = kRectCoordX; coord <= kRectCoordHeight; ++coord) {
    auto* field = new CSMeasureField(this);
    field->setObjectName(QStringLiteral("positionField%1").arg(coord));
    m_fields[coord] = field;
    auto* label = new QLabel(tr(labels[coord]), this);
    label->setBuddy(field);
    // These formulas lay out a 2×2 grid with each label above its field. For example, Height (3)
    // puts its label at row 2, column 1 and its field at row 3, column 1.
    layout->addWidget(label, coord / 2 * 2, coord % 2);
    layout->addWidget(field, coord / 2 * 2 + 1, coord % 2);
  }
  m_constrainButton = new CSCheckBox(tr("Constrain"), this);
  m_constrainButton->setObjectName(QStringLiteral("constrainButton"));
  m_centerButton = new CSCheckBox(tr("Resize from center"), this);
  m_centerButton->setObjectName(QStringLiteral("centerButton"));
  layout->addWidget(m_constrainButton, 4, 0, 1, 2);
  layout->addWidget(m_centerButton, 5, 0, 1, 2);
}

void DRPropPositionVC::registerPane(DRPaneRegistry& registry) {
  registry.registerPane(QStringLiteral("DRPropPositionVC"),
                        [](const QString&, QWidget* parent) -> QWidget* { return new DRPropPositionVC(parent); });
}

// Returns null for any index outside the four coordinates.
CSMeasureField* DRPropPositionVC::field(int rectCoord) const {
  return rectCoord >= kRectCoordX && rectCoord <= kRectCoordHeight ? m_fields[rectCoord] : nullptr;
}

void DRPropPositionVC::awakeFromNib() {
  for (CSMeasureField* field : m_fields) {
    watchTextField(field, [this](QLineEdit* sender) { changeFrameValue(sender); });
  }
  connect(m_centerButton, &QCheckBox::clicked, this, [this] { setCentered(); });
  connect(m_constrainButton, &QCheckBox::clicked, this, [this] { setConstrained(); });
  // Each posted position change reshows the selection, including changes this pane posts itself.
  observe(g_positionChangeNotification, [this](const CSNotification&) { selectionChanged(); });
  DRPropBaseVC::awakeFromNib();
}

void DRPropPositionVC::selectionChanged() {
  const std::vector<DRElement*>& elements = selection();
  // An empty selection or a retired pane leaves every control as it was.
  if (elements.empty() || isRetired()) return;

  std::optional<MeasureUnit> values[4];
  std::optional<int> centered;
  std::optional<int> constrained;
  bool hasLine = false;
  bool hasBentLine = false;
  bool hasGroup = false;
  bool hasRegularPoly = false;
  bool hasArc = false;
  bool hasText = false;
  for (const DRElement* element : elements) {
    const CSRect frame = element->frame();
    const MeasureUnit coords[4] = {frame.x, frame.y, frame.width, frame.height};
    // A coordinate becomes kMixedMeasure once two elements differ. For example, x values of 10 and
    // 20 show mixed, while a shared y of 5 still shows 5.
    for (int coord = 0; coord < 4; ++coord) MergeValue(&values[coord], coords[coord], kMixedMeasure);
    // Booleans are merged as 1 or 0, with -1 as mixed, in the form ShowBox expects.
    MergeValue(&centered, element->resizeFromCenter() ? 1 : 0, -1);
    MergeValue(&constrained, element->isConstrained() ? 1 : 0, -1);
    switch (element->elementType()) {
      case kElementLine:
        hasLine = true;
        break;
      case kElementBentLine:
        hasBentLine = true;
        break;
      case kElementGroup:
        hasGroup = true;
        break;
      case kElementRegularPoly:
        hasRegularPoly = true;
        break;
      case kElementArc:
        hasArc = true;
        break;
      case kElementText:
        hasText = true;
        break;
      default:
        break;
    }
  }

  for (int coord = 0; coord < 4; ++coord) SetMeasureValue(m_fields[coord], values[coord].value_or(kMixedMeasure));

  // When a box is disabled it is also shown mixed, so it never shows a stale state.
  const bool canConstrain = !(hasRegularPoly || hasGroup || hasText || hasBentLine || hasArc);
  m_constrainButton->setEnabled(canConstrain);
  ShowBox(m_constrainButton, canConstrain ? constrained.value_or(-1) : -1);
  const bool canCenter = !(hasLine || hasBentLine || hasGroup);
  m_centerButton->setEnabled(canCenter);
  ShowBox(m_centerButton, canCenter ? centered.value_or(-1) : -1);

  // A group's size follows its members; a text box's height follows its
  // text.
  const bool widthEnabled = !hasGroup;
  const bool heightEnabled = !hasGroup && !hasText;
  m_fields[kRectCoordWidth]->setEnabled(widthEnabled);
  // The focus policy follows the enabled state so that Tab skips disabled fields.
  m_fields[kRectCoordWidth]->setFocusPolicy(widthEnabled ? Qt::StrongFocus : Qt::NoFocus);
  m_fields[kRectCoordHeight]->setEnabled(heightEnabled);
  m_fields[kRectCoordHeight]->setFocusPolicy(heightEnabled ? Qt::StrongFocus : Qt::NoFocus);
}

// Ignores a sender that is none of the four fields, and a mixed reading.
void DRPropPositionVC::changeFrameValue(QLineEdit* field) {
  int coord = kRectCoordX;
  while (coord <= kRectCoordHeight && m_fields[coord] != field) ++coord;
  if (coord > kRectCoordHeight) return;
  const MeasureUnit value = MeasureValue(field);
  if (value == kMixedMeasure) return;

  DRContentVC* controller = currentVC();
  DRWindowController* window = windowController();
  if (!controller || !window) return;
  const bool isPosition = coord <= kRectCoordY;
  // X and Y edits share one undo id and width and height edits share the other, so a run of nudges
  // and a run of resizes build separate entries.
  uint32_t* undoId = isPosition ? &m_positionUndoID : &m_sizeUndoID;
  // An edit that joins the entry of the previous one made no record of its
  // own, so there is nothing to take back if it changes nothing.
  const bool joined = controller->isUndoIDCurrent(*undoId);
  const DRValueEntry entry = openUndoEntry(undoId, isPosition ? kUndoNudge : kUndoSize);
  if (!entry) return;

  // A copy: redrawing may have the canvas refresh its selection.
  const std::vector<DRElement*> elements = selection();
  int changed = 0;
  // Each element is invalidated before setValue and again if it reports a change, so both the old
  // and the new area are redrawn.
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    DRElement* element = *it;
    window->invalidateElement(element);
    bool updateState = false;
    if (element->setValue(value, coord, &updateState)) {
      window->invalidateElement(element);
      ++changed;
    }
  }

  QObject* notifyWindow = notificationWindow();
  // The move notification goes out only when at least one element changed. If none changed and
  // this edit opened its own entry, that entry is popped so no empty step stays on the undo stack.
  if (changed > 0) {
    NotificationCenter::defaultCenter().post(g_elementMoveNotification, notifyWindow);
  } else if (!joined) {
    controller->undoManager().popUndo();
    // The id no longer names an entry: the next edit must open its own.
    controller->resetCurrentUndoID();
  }
  // Posted in every case. The pane observes it and reshows the selection, which replaces the typed
  // text with the elements' actual values.
  NotificationCenter::defaultCenter().post(g_positionChangeNotification, notifyWindow);
}

void DRPropPositionVC::setCentered() {
  const DRValueEntry entry = openUndoEntry(kUndoResizeFromCenter);
  if (!entry) return;
  ChangeSelectionBool(notificationWindow(), entry, QStringLiteral("resizeFromCenter"), QString(),
                      checkboxValue(m_centerButton));
}

void DRPropPositionVC::setConstrained() {
  // Read before the size being typed is taken: that edit shows the
  // selection again, box included.
  const bool constrained = checkboxValue(m_constrainButton);
  // Clearing the focus ends any edit under way in the pane's fields, and that edit may retire the
  // pane, hence the check that follows.
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
  if (isRetired()) return;
  // The flag is posted under its own entry; unchecking posts no position change.
  const DRValueEntry entry = openUndoEntry(kUndoConstrain);
  if (!entry) return;
  QObject* notifyWindow = notificationWindow();
  ChangeSelectionBool(notifyWindow, entry, QStringLiteral("isConstrained"), QStringLiteral("setConstrained:"),
                      constrained);
  // The elements may have become squares: the size fields show it.
  if (constrained) NotificationCenter::defaultCenter().post(g_positionChangeNotification, notifyWindow);
}
