/*
 * Parses and writes measures for a text field. getObjectValue strips the unit suffix, parses with
 * ParseMeasure and checks the result against m_minimum and m_maximum. format writes a value with
 * FormatMeasure, adding the suffix when units are shown. validate reports only Acceptable or
 * Intermediate, so typing is never blocked and refusal is left to the field.
 */
#include "support/widgets/CSMeasureFormatter.h"

#include "support/NumberText.h"
#include "support/StringWithFormat.h"

CSMeasureFormatter::CSMeasureFormatter(QObject* parent) : QValidator(parent) {}

bool CSMeasureFormatter::getObjectValue(QStringView text, MeasureUnit* value, QString* error) const {
  MeasureUnit parsed = 0;
  QString message;
  if (!ParseMeasure(RemoveUnitSuffix(text, m_unitSuffix), m_scalar, m_preferredUnit, &parsed, &message)) {
    if (error) *error = message;
    return false;
  }
  // A mixed measure is exempt from the range checks.
  if (parsed != kMixedMeasure) {
    if (parsed < m_minimum) {
      if (error) *error = StringWithFormat("Value is smaller than the minimum of %@.", minimumString());
      return false;
    }
    if (parsed > m_maximum) {
      if (error) *error = StringWithFormat("Value is larger than the maximum of %@.", maximumString());
      return false;
    }
  }
  if (value) *value = parsed;
  return true;
}

QString CSMeasureFormatter::stringForObjectValue(const QVariant& object) const {
  if (!IsNumberVariant(object) && object.typeId() != QMetaType::QString) return QString();
  return format(VariantLongLongValue(object));
}

QString CSMeasureFormatter::minimumString() const {
  return format(m_minimum);
}

QString CSMeasureFormatter::maximumString() const {
  return format(m_maximum);
}

QString CSMeasureFormatter::format(MeasureUnit value) const {
  const QString text = FormatMeasure(value, m_scalar, m_showUnits, m_preferredUnit);
  return m_showUnits ? AddUnitSuffix(text, m_unitSuffix) : text;
}

QString CSMeasureFormatter::AddUnitSuffix(const QString& text, const QString& suffix) {
  // An empty text or a lone "-" gets no suffix.
  if (suffix.isEmpty() || text.isEmpty() || text == QLatin1String("-")) return text;
  return text + suffix;
}

QStringView CSMeasureFormatter::RemoveUnitSuffix(QStringView text, const QString& suffix) {
  QStringView trimmed = text.trimmed();
  // With suffix "pt", " 12 pt " becomes "12"; text without the suffix is returned untrimmed.
  if (suffix.isEmpty() || !trimmed.endsWith(suffix)) return text;
  return trimmed.chopped(suffix.size()).trimmed();
}

QValidator::State CSMeasureFormatter::validate(QString& input, int&) const {
  return getObjectValue(input, nullptr, nullptr) ? Acceptable : Intermediate;
}
