#include <gtest/gtest.h>

#include <QPointF>
#include <QString>
#include <QVariant>

#include "support/SelectorValue.h"

TEST(SelectorValue, OnlyABoxedSelectorAnswersItsSelector) {
  EXPECT_EQ(SelectorValue(ValueWithSelector(QStringLiteral("alignLeft:"))), QStringLiteral("alignLeft:"));
  EXPECT_EQ(SelectorValue(ValueWithSelector(QString())), QString());
  // A copy of the box is still a selector.
  const QVariant copy = ValueWithSelector(QStringLiteral("copy:"));
  EXPECT_EQ(SelectorValue(QVariant(copy)), QStringLiteral("copy:"));

  const QVariant others[] = {
      QVariant(QPointF(1, 2)),
      QVariant(QStringLiteral("copy:")),  // the same text, but not boxed as a selector
      QVariant(42),
      QVariant(),
  };
  for (const QVariant& other : others)
    EXPECT_EQ(SelectorValue(other), QStringLiteral("invalidValueNotASelector")) << other.typeName();
}
