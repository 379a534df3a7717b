#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include "support/Fonts.h"
#include "support/widgets/CSFontPanel.h"

namespace {

QStringList Rows(const QListWidget* list) {
  QStringList rows;
  for (int row = 0; row < list->count(); ++row) rows.append(list->item(row)->text());
  return rows;
}

// The rows the font system lists for a family several foundries install,
// one for each ("C059 [UKWN]", "C059 [urw]").
QStringList TaggedRowsOf(const QString& family) {
  QStringList rows;
  for (const QString& name : QFontDatabase::families()) {
    if (name.startsWith(family + QStringLiteral(" ["))) rows.append(name);
  }
  return rows;
}

class FontPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    // C059 comes from two foundries (its Type 1 and OpenType files) with
    // fonts-urw-base35, which make deps installs with Ghostscript.
    tagged = TaggedRowsOf(QStringLiteral("C059"));
    ASSERT_GE(tagged.size(), 2) << "C059 is not installed by two foundries: make deps installs it "
                                   "(fonts-urw-base35 comes with ghostscript)";
    families = panel.findChild<QListWidget*>(QStringLiteral("familyList"));
    styles = panel.findChild<QListWidget*>(QStringLiteral("styleList"));
    familyField = panel.findChild<QLineEdit*>(QStringLiteral("familyField"));
    sizeField = panel.findChild<QLineEdit*>(QStringLiteral("sizeField"));
    ASSERT_TRUE(families && styles && familyField && sizeField);
  }

  CSFontPanel panel;
  QStringList tagged;
  QListWidget* families = nullptr;
  QListWidget* styles = nullptr;
  QLineEdit* familyField = nullptr;
  QLineEdit* sizeField = nullptr;
};

// Each family is one row, named as stored fonts name it; its styles are
// those of every foundry that installs it. The names the font system only
// resolves to other families (no file here holds them) are no rows.
TEST_F(FontPanelTest, ListsEachFamilyOnceWithoutFoundryTags) {
  const QStringList rows = Rows(families);
  const QStringList aliases = {"Serif", "Sans Serif", "Monospace"};
  QStringList untagged;
  for (const QString& name : QFontDatabase::families()) {
    if (name.startsWith(u'.') || QFontDatabase::isPrivateFamily(name) || aliases.contains(name)) continue;
    if (!untagged.contains(FamilyWithoutFoundry(name))) untagged.append(FamilyWithoutFoundry(name));
  }
  EXPECT_EQ(rows.size(), untagged.size()) << rows.join(u',').toStdString();
  for (const QString& alias : aliases) EXPECT_FALSE(rows.contains(alias)) << alias.toStdString();
  EXPECT_EQ(rows.count(QStringLiteral("C059")), 1);
  for (const QString& row : rows) EXPECT_FALSE(row.contains(u'[')) << row.toStdString();

  panel.setCurrentFont(QFont(tagged.front(), 14));
  EXPECT_EQ(families->currentItem()->text(), QStringLiteral("C059"));
  QStringList expected;
  for (const QString& name : tagged) {
    for (const QString& style : QFontDatabase::styles(name)) {
      if (!expected.contains(style)) expected.append(style);
    }
  }
  QStringList shown = Rows(styles);
  shown.sort();
  expected.sort();
  EXPECT_EQ(shown, expected);
}

// Typing a name's start picks the first family it begins, by its untagged
// name, and the change is reported at once.
TEST_F(FontPanelTest, TypingAFamilysStartPicksItUntagged) {
  panel.setCurrentFont(QFont(QStringLiteral("DejaVu Sans"), 12));
  QSignalSpy changes(&panel, &CSFontPanel::currentFontChanged);
  // Shown, the panel takes typing into its family field in place of the name.
  panel.show();
  QTest::keyClicks(familyField, QStringLiteral("Nimbus"));
  const QString first = [this] {
    for (const QString& row : Rows(families)) {
      if (row.startsWith(QLatin1String("Nimbus"))) return row;
    }
    return QString();
  }();
  ASSERT_FALSE(first.isEmpty());
  EXPECT_EQ(familyField->text(), QStringLiteral("Nimbus"));
  EXPECT_EQ(panel.currentFont().family(), first);
  EXPECT_EQ(DrawnFamilyName(panel.currentFont()), first);
  ASSERT_FALSE(changes.isEmpty());
  EXPECT_EQ(changes.back().front().value<QFont>().family(), first);
}

// Another family keeps the weight and slant of the face shown; another
// style or size is reported once; the font given back reads from its
// stored form as the same face.
TEST_F(FontPanelTest, ChangesKeepTheFaceAndReadBackFromTheirStoredForm) {
  QFont boldItalic(QStringLiteral("DejaVu Serif"), 12);
  boldItalic.setBold(true);
  boldItalic.setItalic(true);
  panel.setCurrentFont(boldItalic);
  QSignalSpy changes(&panel, &CSFontPanel::currentFontChanged);
  const QList<QListWidgetItem*> c059 = families->findItems(QStringLiteral("C059"), Qt::MatchExactly);
  ASSERT_EQ(c059.size(), 1);
  families->setCurrentItem(c059.front());
  ASSERT_EQ(changes.size(), 1);
  const QFont chosen = changes.back().front().value<QFont>();
  EXPECT_EQ(chosen.family(), QStringLiteral("C059"));
  EXPECT_TRUE(QFontInfo(chosen).bold());
  EXPECT_TRUE(QFontInfo(chosen).italic());
  EXPECT_EQ(styles->currentItem()->text(), QFontInfo(chosen).styleName());

  const QList<QListWidgetItem*> roman = styles->findItems(QStringLiteral("Roman"), Qt::MatchExactly);
  ASSERT_EQ(roman.size(), 1);
  styles->setCurrentItem(roman.front());
  ASSERT_EQ(changes.size(), 2);
  EXPECT_FALSE(QFontInfo(panel.currentFont()).bold());
  EXPECT_FALSE(QFontInfo(panel.currentFont()).italic());

  sizeField->setText(QStringLiteral("13.5"));
  emit sizeField->editingFinished();
  ASSERT_EQ(changes.size(), 3);
  EXPECT_DOUBLE_EQ(panel.currentFont().pointSizeF(), 13.5);
  emit sizeField->editingFinished();
  EXPECT_EQ(changes.size(), 3);  // no change, no report

  for (const QFont& given : {chosen, panel.currentFont()}) {
    SCOPED_TRACE(given.toString().toStdString());
    QFont read;
    ASSERT_TRUE(FontFromDescriptor(FontDescriptor(given), &read));
    EXPECT_EQ(read.family(), QStringLiteral("C059"));
    EXPECT_EQ(FontName(read), FontName(given));
    EXPECT_DOUBLE_EQ(read.pointSizeF(), given.pointSizeF());
  }
}

TEST_F(FontPanelTest, ButtonsShowOnlyWhenAsked) {
  auto* buttons = panel.findChild<QDialogButtonBox*>();
  ASSERT_TRUE(buttons);
  panel.show();
  EXPECT_TRUE(panel.showsButtons());
  EXPECT_TRUE(buttons->isVisible());
  panel.setShowsButtons(false);
  EXPECT_FALSE(panel.showsButtons());
  EXPECT_FALSE(buttons->isVisible());
  panel.setShowsButtons(true);
  buttons->button(QDialogButtonBox::Close)->click();
  EXPECT_FALSE(panel.isVisible());
}

}  // namespace
