/*
 * Reads and writes measures in line edits, and reads them from sliders and spin boxes. A field's
 * unit, scalar flag, unit display and suffix come from its dynamic properties; the validator's are
 * looked up before the field's own. Reading strips the suffix and parses the rest. Writing formats
 * the value and adds the suffix only when units show. Other controls give a value in points, which
 * becomes measure units, and each result is rounded to the step.
 */
#include "support/widgets/MeasureControls.h"

#include <QAbstractSlider>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QValidator>

#include "support/widgets/CSDoubleSlider.h"
#include "support/widgets/CSMeasureFormatter.h"

namespace {

struct FieldFormat {
  DistanceUnit unit = kCurrentDistanceUnit;
  bool scalar = false;
  bool showUnits = true;
  QString suffix;
};

// A property set on the validator wins over the same property on the field; the answer is an
// invalid variant when neither has it.
QVariant FieldProperty(const QLineEdit* field, const char* name) {
  if (const QValidator* validator = field->validator()) {
    const QVariant value = validator->property(name);
    if (value.isValid()) return value;
  }
  return field->property(name);
}

FieldFormat FormatOf(const QLineEdit* field) {
  FieldFormat format;
  const QVariant unit = FieldProperty(field, "preferredUnit");
  if (unit.isValid()) {
    bool ok = false;
    const qlonglong code = unit.toLongLong(&ok);
    // A code that is not a number, or lies outside 0 to kCurrentDistanceUnit, leaves the default
    // unit.
    if (ok && code >= 0 && code <= qlonglong(kCurrentDistanceUnit)) format.unit = DistanceUnit(code);
  }
  const QVariant scalar = FieldProperty(field, "scalar");
  if (scalar.isValid()) format.scalar = scalar.toBool();
  const QVariant showUnits = FieldProperty(field, "showUnits");
  if (showUnits.isValid()) format.showUnits = showUnits.toBool();
  format.suffix = FieldProperty(field, "unitSuffix").toString();
  return format;
}

}  // namespace

MeasureUnit MeasureValue(const QLineEdit* field) {
  if (!field) return 0;
  const FieldFormat format = FormatOf(field);
  MeasureUnit value = 0;
  const QStringView text = CSMeasureFormatter::RemoveUnitSuffix(field->text(), format.suffix);
  // Text that does not parse reads as 0, just as a null field does.
  if (!ParseMeasure(text, format.scalar, format.unit, &value, nullptr)) return 0;
  return value;
}

void SetMeasureValue(QLineEdit* field, MeasureUnit value) {
  if (!field) return;
  const FieldFormat format = FormatOf(field);
  const QString text = FormatMeasure(value, format.scalar, format.showUnits, format.unit);
  // Reading strips the suffix whether or not units show, so text written either way reads back.
  field->setText(format.showUnits ? CSMeasureFormatter::AddUnitSuffix(text, format.suffix) : text);
}

MeasureUnit MeasureFromControl(const QWidget* control, MeasureUnit step) {
  MeasureUnit value = 0;
  if (const auto* field = qobject_cast<const QLineEdit*>(control)) {
    value = MeasureValue(field);
  } else {
    double points = 0;
    if (const auto* doubleSlider = qobject_cast<const CSDoubleSlider*>(control))
      points = doubleSlider->doubleValue();
    else if (const auto* slider = qobject_cast<const QAbstractSlider*>(control))
      points = slider->value();
    else if (const auto* spin = qobject_cast<const QDoubleSpinBox*>(control))
      points = spin->value();
    else if (const auto* intSpin = qobject_cast<const QSpinBox*>(control))
      points = intSpin->value();
    // A control of none of these kinds keeps points at 0.
    value = MeasureFromDouble(points * double(kMeasurePerPoint));
  }
  // Line-edit values are rounded to the step too.
  return RoundMeasure(value, step);
}
