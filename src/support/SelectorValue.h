#pragma once
// Selectors in value boxes: a command's selector text ("copy:",
// "alignLeft:", as the action router names members) kept in a QVariant of
// its own type, so that a box holding a selector is told apart from one
// holding a plain string.

#include <QMetaType>
#include <QString>
#include <QVariant>

struct CSSelector {
  QString name;
  bool operator==(const CSSelector& other) const = default;
};
Q_DECLARE_METATYPE(CSSelector)

// What SelectorValue answers for a box that holds anything but a selector.
extern const QString g_invalidValueNotASelector;  // "invalidValueNotASelector"

QVariant ValueWithSelector(const QString& selector);
// The boxed selector, or g_invalidValueNotASelector.
QString SelectorValue(const QVariant& value);
