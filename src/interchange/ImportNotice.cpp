#include "interchange/ImportNotice.h"

#include "support/StringWithFormat.h"

const QString g_leftOutTitle = QStringLiteral("Part of the drawing was left out.");

QString JoinedWithAnd(const QStringList& items) {
  if (items.size() < 2) return items.value(0);
  return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.back();
}

QString LeftOutSentence(const QString& fileName, const QStringList& features) {
  if (features.isEmpty()) return QString();
  return StringWithFormat("The file %@ uses %@, which TWdraw leaves out.", fileName, JoinedWithAnd(features));
}
