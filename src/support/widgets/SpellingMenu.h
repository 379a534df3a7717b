#pragma once
// The spelling part of a text view's context menu: for a misspelt word under
// the pointer, the dictionary's guesses, each replacing the word, and "Add
// to Dictionary". Without a dictionary nothing is offered.

#include <QPoint>
#include <QTextCursor>
#include <functional>

class QMenu;
class QPlainTextEdit;
class QTextDocument;

class SpellingMenu {
 public:
  // The misspelt word holding the document position (a character index;
  // the position just after a word counts), selected by the cursor
  // answered; a null cursor when the word there is spelt right, there is
  // none, or there is no dictionary.
  static QTextCursor misspelledWordAt(QTextDocument* document, int position);

  // Replaces the word the cursor selects by the text as one edit of the
  // document (one change, one step of its own undo).
  static void replaceWord(QTextCursor word, const QString& text);

  // Puts the guesses for the word the cursor selects ("No Guesses Found"
  // when there are none), "Add to Dictionary" and a separator in front of
  // the menu's items. A guess chosen goes to `replace` with the word's
  // cursor (replaceWord does it in the document); added to the dictionary,
  // the word is marked no more. Answers whether anything was added: nothing
  // for a null cursor.
  static bool addItems(QMenu* menu, const QTextCursor& word,
                       const std::function<void(const QTextCursor& word, const QString& guess)>& replace);

  // The field's own context menu (its standard items) with the spelling
  // items of the word at `position` (the field's viewport coordinates) in
  // front; the caller owns it.
  static QMenu* createContextMenu(QPlainTextEdit* field, QPoint position);
  // Has the field show that menu on a right-click (or the menu key).
  static void install(QPlainTextEdit* field);
};
