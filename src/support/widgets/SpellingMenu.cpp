/*
 * Finds the misspelt word under a text field's context-menu point and puts the shared checker's
 * guesses and an Add to Dictionary item ahead of the field's standard items. install routes the
 * field's context-menu request to createContextMenu, which finds the word with misspelledWordAt
 * and fills the menu with addItems. A chosen guess reaches replaceWord through the callback. Each
 * item holds a copy of the word's cursor, which the document shifts with later edits, so the item
 * checks that the word is unchanged before it acts.
 */
#include "support/widgets/SpellingMenu.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include "support/widgets/SpellChecker.h"
#include "support/widgets/SpellingHighlighter.h"

QTextCursor SpellingMenu::misspelledWordAt(QTextDocument* document, int position) {
  SpellChecker& checker = SpellChecker::shared();
  if (!document || !checker.isAvailable() || position < 0 || position >= document->characterCount())
    return QTextCursor();
  const QTextBlock block = document->findBlock(position);
  if (!block.isValid()) return QTextCursor();
  const int offset = position - block.position();
  for (const auto& [start, length] : checker.misspelledRanges(block.text())) {
    // Both ends count, so a word at start 4 with length 5 is hit by offsets 4 through 9, and 9 is
    // the position just after its last letter.
    if (offset < start || offset > start + length) continue;
    QTextCursor word(document);
    word.setPosition(block.position() + start);
    word.setPosition(block.position() + start + length, QTextCursor::KeepAnchor);
    return word;
  }
  return QTextCursor();
}

void SpellingMenu::replaceWord(QTextCursor word, const QString& text) {
  if (word.isNull() || !word.hasSelection()) return;
  word.beginEditBlock();
  word.insertText(text);
  word.endEditBlock();
}

bool SpellingMenu::addItems(QMenu* menu, const QTextCursor& word,
                            const std::function<void(const QTextCursor& word, const QString& guess)>& replace) {
  if (!menu || word.isNull() || !word.hasSelection()) return false;
  const QString misspelt = word.selectedText();
  QList<QAction*> items;
  const QStringList guesses = SpellChecker::shared().suggestions(misspelt);
  for (const QString& guess : guesses) {
    auto* item = new QAction(guess, menu);
    QObject::connect(item, &QAction::triggered, menu, [word, misspelt, guess, replace] {
      // The word is replaced only while it is still there as it was shown.
      if (word.isNull() || word.selectedText() != misspelt || !replace) return;
      replace(word, guess);
    });
    items << item;
  }
  if (guesses.isEmpty()) {
    auto* none = new QAction(QStringLiteral("No Guesses Found"), menu);
    none->setEnabled(false);
    items << none;
  }
  auto* separator = new QAction(menu);
  separator->setSeparator(true);
  items << separator;
  auto* learn = new QAction(QStringLiteral("Add to Dictionary"), menu);
  QObject::connect(learn, &QAction::triggered, menu, [word, misspelt] {
    SpellChecker::shared().learnWord(misspelt);
    // The word loses its mark at once.
    if (SpellingHighlighter* marks = SpellingHighlighter::forDocument(word.document(), false)) marks->rehighlight();
  });
  items << learn;
  if (!menu->actions().isEmpty()) {
    auto* after = new QAction(menu);
    after->setSeparator(true);
    items << after;
  }
  // For an empty menu value(0) is null, so insertActions appends the items; otherwise they go
  // before the first existing action.
  menu->insertActions(menu->actions().value(0), items);
  return true;
}

QMenu* SpellingMenu::createContextMenu(QPlainTextEdit* field, QPoint position) {
  if (!field) return nullptr;
  QMenu* menu = field->createStandardContextMenu(position);
  // A read-only field gets only its standard items, because a guess could not be written into it.
  if (!field->isReadOnly()) {
    const int at = field->cursorForPosition(position).position();
    addItems(menu, misspelledWordAt(field->document(), at),
             [](const QTextCursor& word, const QString& guess) { replaceWord(word, guess); });
  }
  return menu;
}

void SpellingMenu::install(QPlainTextEdit* field) {
  if (!field) return;
  field->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(field, &QWidget::customContextMenuRequested, field, [field](QPoint position) {
    QMenu* menu = createContextMenu(field, position);
    if (!menu) return;
    // Each request builds a new menu, so deleting it on close stops repeated right-clicks from
    // piling up menus under the field.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(field->viewport()->mapToGlobal(position));
  });
}
