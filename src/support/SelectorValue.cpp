/*
 * Wraps a selector name in a QVariant of type CSSelector and unwraps it again, answering a fixed
 * marker string for a box of any other type.
 */
#include "support/SelectorValue.h"

const QString g_invalidValueNotASelector = QStringLiteral("invalidValueNotASelector");

QVariant ValueWithSelector(const QString& selector) {
  return QVariant::fromValue(CSSelector{selector});
}

QString SelectorValue(const QVariant& value) {
  if (value.metaType() != QMetaType::fromType<CSSelector>()) return g_invalidValueNotASelector;
  return value.value<CSSelector>().name;
}
