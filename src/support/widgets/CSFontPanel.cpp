/*
 * Lets the user pick a font from a window that keeps its choice in members: family, style name,
 * size, underline and strike-out. Each list or field handler changes one of them and calls
 * showChoice. showChoice brings every list and field to the choice, refreshes the sample and emits
 * currentFontChanged only when the font differs from the one taken before the change. m_showing
 * marks that pass, so the currentItemChanged signals it sets off are ignored by the handlers. The
 * style list is refilled only when the family differs from m_stylesOf.
 */
#include "support/widgets/CSFontPanel.h"

#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "support/Fonts.h"

namespace {

// The 'g' form with six significant digits writes 12 as "12" and 10.5 as "10.5", so the size
// list's rows and the size field read alike and RowOf can find a size's row by exact text.
QString SizeText(double size) {
  return QString::number(size, 'g', 6);
}

// The list's row showing the text, exactly; -1 when none does.
int RowOf(const QListWidget* list, const QString& text) {
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->text() == text) return row;
  }
  // A -1 passed on to SelectRow leaves that list with no current row, as for a size of 15, which
  // the standard sizes lack.
  return -1;
}

// The family as the list names it: the font's family when installed, else
// the family it is drawn with.
QString ListedFamily(const QFont& font) {
  const QString requested = InstalledFamilyNamed(font.family());
  return requested.isEmpty() ? DrawnFamilyName(font) : requested;
}

// The installed families that have faces of their own: the font system
// also lists names it only resolves to another family ("Serif", "Sans
// Serif", "Monospace"), which no font should be stored under.
QStringList FamiliesWithFaces() {
  QStringList families;
  for (const QString& family : InstalledFontFamilies()) {
    QFont font;
    font.setFamilies({family});
    // A family is kept only when the font built from it is drawn with that same family, compared
    // ignoring case.
    if (DrawnFamilyName(font).compare(family, Qt::CaseInsensitive) == 0) families.append(family);
  }
  return families;
}

void SelectRow(QListWidget* list, int row) {
  // Moving the current row here emits no currentItemChanged, so the pick handlers are not run;
  // m_showing guards them as well.
  const QSignalBlocker quiet(list);
  list->setCurrentRow(row);
  if (QListWidgetItem* item = list->item(row)) list->scrollToItem(item);
}

}  // namespace

const QList<double>& CSFontPanel::standardSizes() {
  static const QList<double> sizes = {6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 28, 32, 36, 48, 64, 72, 96, 144};
  return sizes;
}

CSFontPanel::CSFontPanel(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Fonts"));
  setSizeGripEnabled(true);
  auto* layout = new QGridLayout(this);

  auto* familyLabel = new QLabel(tr("Family:"), this);
  m_familyField = new QLineEdit(this);
  m_familyField->setObjectName(QStringLiteral("familyField"));
  familyLabel->setBuddy(m_familyField);
  m_familyList = new QListWidget(this);
  m_familyList->setObjectName(QStringLiteral("familyList"));
  m_familyList->addItems(FamiliesWithFaces());

  auto* styleLabel = new QLabel(tr("Style:"), this);
  m_styleList = new QListWidget(this);
  m_styleList->setObjectName(QStringLiteral("styleList"));
  styleLabel->setBuddy(m_styleList);

  auto* sizeLabel = new QLabel(tr("Size:"), this);
  m_sizeField = new QLineEdit(this);
  m_sizeField->setObjectName(QStringLiteral("sizeField"));
  // Text outside the range or with more than two decimals is not rejected as it is typed;
  // sizeTyped puts the current size back when the edit ends.
  auto* validator = new QDoubleValidator(kMinFontSize, kMaxFontSize, 2, m_sizeField);
  validator->setNotation(QDoubleValidator::StandardNotation);
  m_sizeField->setValidator(validator);
  sizeLabel->setBuddy(m_sizeField);
  m_sizeList = new QListWidget(this);
  m_sizeList->setObjectName(QStringLiteral("sizeList"));
  for (double size : standardSizes()) m_sizeList->addItem(SizeText(size));

  layout->addWidget(familyLabel, 0, 0);
  layout->addWidget(styleLabel, 0, 1);
  layout->addWidget(sizeLabel, 0, 2);
  layout->addWidget(m_familyField, 1, 0);
  layout->addWidget(m_sizeField, 1, 2);
  layout->addWidget(m_familyList, 2, 0);
  // The style list spans rows 1 and 2 of the middle column, beside the family field and list.
  layout->addWidget(m_styleList, 1, 1, 2, 1);
  layout->addWidget(m_sizeList, 2, 2);
  layout->setColumnStretch(0, 3);
  layout->setColumnStretch(1, 2);
  layout->setColumnStretch(2, 1);
  layout->setRowStretch(2, 1);

  auto* sampleBox = new QGroupBox(tr("Sample"), this);
  auto* sampleLayout = new QVBoxLayout(sampleBox);
  m_sample = new QLineEdit(QStringLiteral("AaBbYyZz"), sampleBox);
  m_sample->setObjectName(QStringLiteral("sample"));
  m_sample->setAlignment(Qt::AlignCenter);
  m_sample->setMinimumHeight(60);
  sampleLayout->addWidget(m_sample);
  layout->addWidget(sampleBox, 3, 0, 1, 3);

  m_buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close only hides the window, so the panel and its choice stay for the next time it is shown.
  connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
  layout->addWidget(m_buttons, 4, 0, 1, 3);

  connect(m_familyList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) { familyPicked(item); });
  connect(m_familyField, &QLineEdit::textEdited, this, [this](const QString& text) { familyTyped(text); });
  connect(m_styleList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) { stylePicked(item); });
  connect(m_sizeList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) { sizePicked(item); });
  // Both signals may reach sizeTyped for one edit; the second call finds the size unchanged and
  // returns without a report.
  connect(m_sizeField, &QLineEdit::editingFinished, this, [this] { sizeTyped(); });
  connect(m_sizeField, &QLineEdit::returnPressed, this, [this] { sizeTyped(); });

  const QFont start = UserFont(12);
  m_family = DrawnFamilyName(start);
  m_style = QFontInfo(start).styleName();
  // The font passed as `before` equals the one shown, so constructing the panel reports no change.
  showChoice(currentFont());
  resize(520, 380);
}

QFont CSFontPanel::currentFont() const {
  QFont font = FontOfFamilyStyle(m_family, m_style, m_size);
  font.setUnderline(m_underline);
  font.setStrikeOut(m_strikeOut);
  return font;
}

void CSFontPanel::setCurrentFont(const QFont& font) {
  const QFont before = currentFont();
  // A font sized in pixels has no point size (it reads -1): the size shown is kept.
  const double size = font.pointSizeF() > 0 ? font.pointSizeF() : m_size;
  const QString family = ListedFamily(font);
  const QStringList styles = FontFamilyStyles(family);
  // A family with no styles leaves the whole choice as it was, and nothing is reported.
  if (styles.isEmpty()) return;
  m_family = family;
  if (styles.contains(font.styleName())) {
    m_style = font.styleName();
  } else {
    // The face nearest to the given font, when it is one of the family's styles, else the family's
    // first style.
    const QString nearest = NearestFaceOfFamily(m_family, font, size).styleName();
    m_style = styles.contains(nearest) ? nearest : styles.front();
  }
  // A size beyond the allowed range is brought to the nearer end of it.
  m_size = std::clamp(size, kMinFontSize, kMaxFontSize);
  m_underline = font.underline();
  m_strikeOut = font.strikeOut();
  // `before` was taken before any member changed, so setting the font already shown reports
  // nothing.
  showChoice(before);
}

void CSFontPanel::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Typing goes to the family field, in place of the name shown.
  m_familyField->setFocus(Qt::OtherFocusReason);
  m_familyField->selectAll();
}

void CSFontPanel::setShowsButtons(bool shows) {
  m_buttons->setVisible(shows);
}

bool CSFontPanel::showsButtons() const {
  return !m_buttons->isHidden();
}

void CSFontPanel::familyPicked(QListWidgetItem* item) {
  if (m_showing || !item || item->text() == m_family) return;
  const QFont before = currentFont();
  // Another family keeps the weight and slant of the face shown before.
  const QStringList styles = FontFamilyStyles(item->text());
  if (styles.isEmpty()) return;
  // The nearest face is sought with `before`, the face of the family being left, so that its
  // weight and slant carry over.
  const QString nearest = NearestFaceOfFamily(item->text(), before, m_size).styleName();
  m_family = item->text();
  m_style = styles.contains(nearest) ? nearest : styles.front();
  showChoice(before);
}

void CSFontPanel::familyTyped(const QString& text) {
  const QString typed = text.trimmed();
  if (typed.isEmpty()) return;
  // The first family the typed text begins, else one that holds it.
  QListWidgetItem* found = nullptr;
  // Prefix matches are tried over the whole list first: with rows "Alpha Sans", "Beta Serif" and
  // "Serenity", typing "ser" picks "Serenity", not the earlier "Beta Serif".
  for (int row = 0; row < m_familyList->count() && !found; ++row) {
    if (m_familyList->item(row)->text().startsWith(typed, Qt::CaseInsensitive)) found = m_familyList->item(row);
  }
  for (int row = 0; row < m_familyList->count() && !found; ++row) {
    if (m_familyList->item(row)->text().contains(typed, Qt::CaseInsensitive)) found = m_familyList->item(row);
  }
  if (!found) return;
  // The field keeps what is being typed.
  const QSignalBlocker quiet(m_familyField);
  const QString kept = m_familyField->text();
  const int cursor = m_familyField->cursorPosition();
  // familyPicked may write the picked family's full name into the field; the typed text and cursor
  // are put back, so "ser" stays "ser" while the user goes on typing.
  familyPicked(found);
  m_familyField->setText(kept);
  m_familyField->setCursorPosition(cursor);
}

void CSFontPanel::stylePicked(QListWidgetItem* item) {
  if (m_showing || !item || item->text() == m_style) return;
  const QFont before = currentFont();
  m_style = item->text();
  showChoice(before);
}

void CSFontPanel::sizePicked(QListWidgetItem* item) {
  if (m_showing || !item) return;
  bool ok = false;
  const double size = item->text().toDouble(&ok);
  if (!ok || size == m_size) return;
  const QFont before = currentFont();
  m_size = size;
  showChoice(before);
}

void CSFontPanel::sizeTyped() {
  bool ok = false;
  // The field is read in the default locale, so a decimal comma works where the locale uses one.
  const double size = QLocale().toDouble(m_sizeField->text(), &ok);
  // A negated range test, so a NaN also counts as out of range and the field is reset.
  if (!ok || !(size >= kMinFontSize && size <= kMaxFontSize)) {
    m_sizeField->setText(SizeText(m_size));
    return;
  }
  if (size == m_size) return;
  const QFont before = currentFont();
  m_size = size;
  showChoice(before);
}

void CSFontPanel::fillStyles() {
  const QSignalBlocker quiet(m_styleList);
  m_styleList->clear();
  m_styleList->addItems(FontFamilyStyles(m_family));
  // Recorded so that showChoice refills the style list only when the family changes.
  m_stylesOf = m_family;
}

void CSFontPanel::showChoice(const QFont& before) {
  m_showing = true;
  SelectRow(m_familyList, RowOf(m_familyList, m_family));
  // The field the user is typing in is not overwritten.
  if (!m_familyField->hasFocus()) m_familyField->setText(m_family);
  if (m_stylesOf != m_family) fillStyles();
  SelectRow(m_styleList, RowOf(m_styleList, m_style));
  SelectRow(m_sizeList, RowOf(m_sizeList, SizeText(m_size)));
  if (!m_sizeField->hasFocus()) m_sizeField->setText(SizeText(m_size));
  const QFont font = currentFont();
  m_sample->setFont(WidgetFont(font));
  m_showing = false;
  // Emitted after m_showing is cleared, so a receiver that calls setCurrentFont gets full
  // handling.
  if (font != before) emit currentFontChanged(font);
}
