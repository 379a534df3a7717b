/*
 * Extends the scribble pane with a Curves check box and a read-only length field for polygons and
 * bent lines. selectionChanged merges the curves flag of those elements into checked, unchecked or
 * mixed. It keeps the element in m_onlyPolygon only when the selection holds exactly one polygon
 * or bent line and that one is a polygon. updatePathLength measures that polygon's path and shows
 * it in the current distance unit. It runs again on selection changes, curve toggles, unit changes
 * and reshapes.
 */
#include "ui/inspector/DRPropPolygonVC.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <optional>

#include "model/DRElementPolygon.h"
#include "support/Measure.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/inspector/CSCheckBox.h"

DRPropPolygonVC::DRPropPolygonVC(QWidget* parent) : DRPropScribbleVC(parent) {
  setToolTip(tr("Polygon"));
  m_curvesButton = new CSCheckBox(tr("Curves"), this);
  m_lengthField = new QLineEdit(this);
  m_lengthField->setReadOnly(true);
  m_lengthField->setFocusPolicy(Qt::NoFocus);
  // The field takes the column's width, whatever the pane's.
  m_lengthField->setMinimumWidth(60);
  // kFirstFreeRow puts the new controls below the rows the scribble pane already fills.
  grid()->addWidget(m_curvesButton, kFirstFreeRow, 0);
  grid()->addWidget(m_lengthField, kFirstFreeRow, 1);
  connect(m_curvesButton, &QCheckBox::clicked, this, [this] { setCurves(); });
}

void DRPropPolygonVC::awakeFromNib() {
  DRPropScribbleVC::awakeFromNib();
  observe(
      g_unitsChangedNotification, [this](const CSNotification&) { updatePathLength(); }, true);
  observe(g_polyReshapeNotification, [this](const CSNotification&) { updatePathLength(); });
}

void DRPropPolygonVC::selectionChanged() {
  DRPropScribbleVC::selectionChanged();
  m_onlyPolygon = nullptr;
  std::optional<bool> curves;
  bool mixed = false;
  bool first = true;
  for (DRElement* element : selection()) {
    const int32_t type = element->elementType();
    if (type != kElementPolygon && type != kElementBentLine) continue;
    const bool value = static_cast<const DRElementPolygon*>(element)->curves();
    if (first) {
      // A second polygon or bent line clears this again, so the length shows only for a lone
      // polygon.
      if (type == kElementPolygon) m_onlyPolygon = element;
      curves = value;
      first = false;
      continue;
    }
    if (*curves != value) mixed = true;
    m_onlyPolygon = nullptr;
  }
  // With no polygon or bent line selected, the box and the length field keep their previous state.
  if (!curves) return;
  {
    const QSignalBlocker blocker(m_curvesButton);
    if (mixed) {
      m_curvesButton->setMixed();
    } else {
      m_curvesButton->setChecked(*curves);
    }
  }
  updatePathLength();
}

void DRPropPolygonVC::setCurves() {
  const DRValueEntry entry = openUndoEntry(kUndoPolygonOption);
  if (!entry) return;
  ChangeSelectionBool(notificationWindow(), entry, QStringLiteral("curves"), QString(), checkboxValue(m_curvesButton));
  updatePathLength();
}

void DRPropPolygonVC::updatePathLength() {
  double sum = 0;
  const std::vector<DRElement*>& elements = selection();
  // m_onlyPolygon is used only while it is still in the selection, so a pointer left from an
  // earlier selection is never dereferenced.
  const bool selected = m_onlyPolygon && std::find(elements.begin(), elements.end(), m_onlyPolygon) != elements.end();
  if (selected) {
    auto* polygon = static_cast<DRElementPolygon*>(m_onlyPolygon);
    // The path as drawn while it is being built: the plain points.
    const bool wasUnderConstruction = polygon->isUnderConstruction();
    // The flag is restored straight after the copy, so the element is left as it was.
    polygon->setUnderConstruction(true);
    const std::vector<QPointF> points = polygon->copyPathPoints(QRectF());
    polygon->setUnderConstruction(wasUnderConstruction);
    // Sums straight segment lengths between consecutive points. For example, (0,0), (3,4), (3,10)
    // gives 5 + 6 = 11 points, which is then rounded to whole points.
    for (size_t i = 1; i < points.size(); ++i) {
      sum += std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
    }
    sum = std::round(sum);
  }
  // A zero, non-finite or oversized length, one whose measure would reach kMixedMeasure, shows a
  // dash instead of a number.
  if (sum > 0 && std::isfinite(sum) && sum * kMeasurePerPoint < double(kMixedMeasure)) {
    m_lengthField->setText(FormatMeasure(MeasureUnit(sum) * kMeasurePerPoint, false, true, kCurrentDistanceUnit));
  } else {
    m_lengthField->setText(QStringLiteral("—"));
  }
}
