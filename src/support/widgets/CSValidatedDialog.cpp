/*
 * Reports text that a field's validator refuses. controlTextShouldEndEditing decides whether a
 * line edit may stop editing, complaintMessage builds the alert text from the validator's limits,
 * and complain shows the alert, then gives focus back to the field with its text selected.
 * presentError sends the complaint to the focused line edit that has a validator, or shows the
 * error's own reason. m_complaining blocks re-entry while an alert is up.
 */
#include "support/widgets/CSValidatedDialog.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QLineEdit>
#include <QPointer>

#include "support/CSCore.h"
#include "support/CSError.h"
#include "support/StringWithFormat.h"
#include "support/widgets/CSMeasureFormatter.h"

const QString CSValidatedDialog::kInvalidValueTitle = QStringLiteral("Invalid value.");

CSValidatedDialog::CSValidatedDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

// Always answers true once the complaint has been shown; the third argument is ignored.
bool CSValidatedDialog::controlDidFailToFormatString(QWidget* control, const QString& text, const QString&) {
  const auto* field = qobject_cast<const QLineEdit*>(control);
  complain(text, control, field ? field->validator() : nullptr);
  return true;
}

// Measure fields are checked with getObjectValue, which applies their limits. Other validators
// must answer Acceptable, so half-typed (Intermediate) text keeps the field editing.
bool CSValidatedDialog::controlTextShouldEndEditing(const QLineEdit* control) const {
  if (!control || !control->validator()) return true;
  if (const auto* measure = qobject_cast<const CSMeasureFormatter*>(control->validator()))
    return measure->getObjectValue(control->text(), nullptr, nullptr);
  QString text = control->text();
  int position = int(text.size());
  return control->validator()->validate(text, position) == QValidator::Acceptable;
}

// Answers false in every case.
bool CSValidatedDialog::presentError(const CSError& error) {
  if (m_complaining) return false;
  for (QWidget* widget = focusWidget(); widget && widget != this; widget = widget->parentWidget()) {
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
      // A line edit without a validator stops the walk, and the error's own reason is shown
      // instead.
      if (!field->validator()) break;
      complain(field->text(), field, field->validator());
      return false;
    }
  }
  GiveSimpleAlert(error.reason(), QString());
  return false;
}

QString CSValidatedDialog::complaintMessage(const QString& text, const QValidator* formatter) {
  QString minimum;
  QString maximum;
  if (const auto* measure = qobject_cast<const CSMeasureFormatter*>(formatter)) {
    minimum = measure->minimumString();
    maximum = measure->maximumString();
  } else if (const auto* integer = qobject_cast<const QIntValidator*>(formatter)) {
    minimum = QString::number(integer->bottom());
    maximum = QString::number(integer->top());
  } else if (const auto* number = qobject_cast<const QDoubleValidator*>(formatter)) {
    minimum = QString::number(number->bottom());
    maximum = QString::number(number->top());
  }
  // For a validator of none of the three kinds, minimum stays null and the short message is used.
  // Example: a QIntValidator from 1 to 99 with text "x" gives "...range from 1 to 99."
  if (minimum.isNull())
    return StringWithFormat("The number you entered, \"%@\", is not a valid value for this field.", text);
  return StringWithFormat(
      "The number you entered, \"%@\", is not a valid value for this field. It may contain non-numeric characters "
      "or be out of range.\n\nThe allowed values for this field range from %@ to %@.",
      text, minimum, maximum);
}

void CSValidatedDialog::complain(const QString& text, QWidget* control, const QValidator* formatter) {
  if (m_complaining) return;
  m_complaining = true;
  // The alert runs its own loop, in which the field may go away.
  const QPointer<QWidget> field = control;
  GiveSimpleAlert(kInvalidValueTitle, complaintMessage(text, formatter));
  // Once the alert closes, the dialog is brought back to the front before the field takes focus.
  raise();
  activateWindow();
  if (field) field->setFocus(Qt::OtherFocusReason);
  // Selected, the refused text gives way to the next value typed.
  if (auto* edit = qobject_cast<QLineEdit*>(field.data())) edit->selectAll();
  m_complaining = false;
}
