// The spelling adapter: which dictionary it takes, which words it marks,
// and the dictionaries it refuses (missing, damaged) without crashing.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "support/widgets/SpellChecker.h"
#include "support/widgets/SpellingHighlighter.h"
#include "support/widgets/SpellingMenu.h"
#include "testkit/LogCapture.h"
#include "testkit/QStringPrinter.h"
#include "testkit/TestFiles.h"

namespace {

// SpellChecker's folders, language and user-word folder are set on the class, so they are shared
// by the whole process; TearDown clears them so no test sees another's dictionaries.
class SpellCheckerTest : public ::testing::Test {
 protected:
  // If the temporary folder can't be made, the test stops before writing any files.
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }
  void TearDown() override {
    SpellChecker::setDictionaryFolders({});
    SpellChecker::setLanguage(QString());
    SpellChecker::setUserWordsFolder(QString());
  }
  // A dictionary of the language with the words (its affix file empty but
  // for the encoding and the letters its guesses try).
  void writeDictionary(const QString& language, const QStringList& words) {
    // The word file starts with its word count: {"good", "words"} writes "2\ngood\nwords\n".
    WriteBytes(folder.filePath(language + ".aff"), "SET UTF-8\nTRY esianrtolcdugmphbyfvkwzqj\n");
    WriteBytes(folder.filePath(language + ".dic"),
               (QString::number(words.size()) + '\n' + words.join('\n') + '\n').toUtf8());
  }
  QTemporaryDir folder;
};

// Each mark is a pair of start and length in the text. In "teh cat, sta!" "sta" starts at 9, after
// the comma and the space.
TEST_F(SpellCheckerTest, ItMarksTheWordsItDoesNotKnow) {
  writeDictionary(QStringLiteral("en_US"), {"the", "cat", "sat", "on", "mat", "isn't", "café"});
  SpellChecker checker({QStringLiteral("en_US")}, {folder.path()});
  ASSERT_TRUE(checker.isAvailable()) << checker.unavailableReason().toStdString();
  EXPECT_EQ(checker.dictionaryName(), QStringLiteral("en_US"));
  struct Case {
    const char* text;
    QList<std::pair<int, int>> marked;
  };
  // In "isn't it" the apostrophe stays inside the listed word, so only "it", at 6, is marked.
  const Case cases[] = {
      {"the cat sat on the mat", {}},
      {"the cta sat", {{4, 3}}},
      {"teh cat, sta!", {{0, 3}, {9, 3}}},
      {"isn't it", {{6, 2}}},
      {"a café", {}},              // single letters are never marked
      {"A4 3rd x86 mat", {}},      // nor words run into digits
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(checker.misspelledRanges(QString::fromUtf8(c.text)), c.marked);
  }
}

TEST_F(SpellCheckerTest, TheUsersLanguageComesFirstThenUsEnglish) {
  writeDictionary(QStringLiteral("de"), {"Haus"});
  writeDictionary(QStringLiteral("en_US"), {"house"});
  SpellChecker::setDictionaryFolders({folder.path()});
  struct Case {
    const char* language;
    const char* dictionary;
  };
  // "de_CH.UTF-8" falls back to its language, "de". French has no dictionary, and "C" is no
  // language, so both get en_US.
  for (const Case& c : {Case{"de_CH.UTF-8", "de"}, Case{"fr_FR", "en_US"}, Case{"C", "en_US"}}) {
    SCOPED_TRACE(c.language);
    SpellChecker::setLanguage(QString::fromLatin1(c.language));
    // shared() is asked again after each setLanguage and must reflect the new language.
    EXPECT_EQ(SpellChecker::shared().dictionaryName(), QString::fromLatin1(c.dictionary));
  }
}

TEST_F(SpellCheckerTest, AMissingOrDamagedDictionaryTurnsCheckingOff) {
  struct Case {
    const char* name;
    QByteArray aff;  // null: no file
    QByteArray dic;
    bool logged;
  };
  // Null means no file was written, while "" writes an empty one. Only damaged files are logged; a
  // dictionary that isn't there at all is not.
  const Case cases[] = {
      {"none installed", QByteArray(), QByteArray(), false},
      {"no word list", "SET UTF-8\n", QByteArray(), true},
      {"an empty word list", "SET UTF-8\n", "", true},
      {"no word count", "SET UTF-8\n", "hello\nworld\n", true},
      {"a count the word list can't hold", "SET UTF-8\n", "77777777\n", true},
      {"one word more than could fit", "SET UTF-8\n", "4\nab\nc\n", true},
      {"binary affixes", QByteArray("SET UTF-8\n\0\0\xff", 13), "1\nhello\n", true},
      {"binary words", "SET UTF-8\n", QByteArray("1\nhel\0lo\n", 9), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    if (!c.aff.isNull()) WriteBytes(dir.filePath("en_US.aff"), c.aff);
    if (!c.dic.isNull()) WriteBytes(dir.filePath("en_US.dic"), c.dic);
    // The capture starts before the folders are set, so messages from loading the dictionary are
    // caught.
    LogCapture log;
    SpellChecker::setDictionaryFolders({dir.path()});
    SpellChecker& checker = SpellChecker::shared();
    EXPECT_FALSE(checker.isAvailable());
    EXPECT_FALSE(checker.unavailableReason().isEmpty());
    EXPECT_EQ(log.text().contains(QStringLiteral("Spelling is off")), c.logged) << log.text().toStdString();
    // Nothing is marked and nothing breaks.
    EXPECT_TRUE(checker.isCorrect(QStringLiteral("wrng")));
    EXPECT_TRUE(checker.misspelledRanges(QStringLiteral("wrng wrds")).isEmpty());
    QTextDocument document(QStringLiteral("wrng wrds"));
    SpellingHighlighter::setChecking(&document, true);
    EXPECT_TRUE(document.firstBlock().layout()->formats().isEmpty());
  }
  // The fixture folder is still empty here, so this is the message for a dictionary that isn't
  // installed.
  SpellChecker::setDictionaryFolders({folder.path()});
  EXPECT_EQ(SpellChecker::shared().unavailableReason(), QStringLiteral("No spelling dictionary is installed."));
}

TEST_F(SpellCheckerTest, TheHighlighterUnderlinesOnlyWhileOn) {
  writeDictionary(QStringLiteral("en_US"), {"good", "words"});
  SpellChecker::setDictionaryFolders({folder.path()});
  SpellChecker::setLanguage(QStringLiteral("en_US"));
  QTextDocument document(QStringLiteral("good wrods"));
  auto marked = [&document] {
    QStringList words;
    // Only spell-check underlines count, so other formats in the block can't pass for marks.
    for (const QTextLayout::FormatRange& range : document.firstBlock().layout()->formats()) {
      if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
        words << document.firstBlock().text().mid(range.start, range.length);
    }
    return words;
  };
  SpellingHighlighter::setChecking(&document, true);
  EXPECT_EQ(marked(), QStringList{"wrods"});
  // Turning checking off removes the marks it made; turning it on again restores them.
  SpellingHighlighter::setChecking(&document, false);
  EXPECT_TRUE(marked().isEmpty());
  SpellingHighlighter::setChecking(&document, true);
  EXPECT_EQ(marked(), QStringList{"wrods"});
}

TEST_F(SpellCheckerTest, ItGuessesAndLearnsWordsForLaterSessions) {
  writeDictionary(QStringLiteral("en_US"), {"the", "quick", "brown", "fox", "jumped"});
  QTemporaryDir user;
  ASSERT_TRUE(user.isValid());
  SpellChecker::setDictionaryFolders({folder.path()});
  SpellChecker::setLanguage(QStringLiteral("en_US"));
  // The Spelling subfolder doesn't exist yet; the file is read from inside it later, so learning a
  // word creates it.
  SpellChecker::setUserWordsFolder(user.filePath(QStringLiteral("Spelling")));
  SpellChecker& checker = SpellChecker::shared();
  ASSERT_TRUE(checker.isAvailable());
  EXPECT_EQ(checker.suggestions(QStringLiteral("qick")).value(0), QStringLiteral("quick"));
  EXPECT_EQ(checker.suggestions(QStringLiteral("jumpd")).value(0), QStringLiteral("jumped"));
  EXPECT_LE(checker.suggestions(QStringLiteral("xx")).size(), SpellChecker::kMaxSuggestions);

  EXPECT_FALSE(checker.isCorrect(QStringLiteral("Corvane")));
  EXPECT_TRUE(checker.learnWord(QStringLiteral("Corvane")));
  EXPECT_TRUE(checker.isCorrect(QStringLiteral("Corvane")));
  // Learning a word twice still succeeds, but the file below holds it once, in the order the words
  // were learned.
  EXPECT_TRUE(checker.learnWord(QStringLiteral("Corvane")));  // once in the list
  EXPECT_TRUE(checker.learnWord(QStringLiteral("Zyx")));
  EXPECT_EQ(ReadBytes(user.filePath(QStringLiteral("Spelling/en_US.txt"))), QByteArray("Corvane\nZyx\n"));
  // Words no list can hold.
  EXPECT_FALSE(checker.learnWord(QString()));
  EXPECT_FALSE(checker.learnWord(QStringLiteral("two\nlines")));
  // The empty word, a line break inside the word and one character over kMaxUserWordLength are all
  // refused.
  EXPECT_FALSE(checker.learnWord(QString(SpellChecker::kMaxUserWordLength + 1, u'a')));

  // The next session knows them.
  SpellChecker::setLanguage(QStringLiteral("en_US"));
  EXPECT_TRUE(SpellChecker::shared().isCorrect(QStringLiteral("Corvane")));
  EXPECT_TRUE(SpellChecker::shared().isCorrect(QStringLiteral("Zyx")));

  // A list that cannot be written keeps the word for this session alone.
  SpellChecker::setUserWordsFolder(folder.filePath(QStringLiteral("en_US.dic")));  // a file, not a folder
  LogCapture log;
  EXPECT_FALSE(SpellChecker::shared().learnWord(QStringLiteral("Qwerty")));
  EXPECT_TRUE(SpellChecker::shared().isCorrect(QStringLiteral("Qwerty")));
  EXPECT_TRUE(log.text().contains(QStringLiteral("Qwerty"))) << log.text().toStdString();
}

// For a word whose only capital is its first letter the dictionary lists
// its capitalised entries first: the lower-case word's guesses come first,
// capitalised, each once, and the list is cut after them.
TEST_F(SpellCheckerTest, ACapitalizedWordIsOfferedTheLowerCaseWordsGuessesFirst) {
  // "the" and "and", and more capitalised near-words of "Teh" and "Adn" than
  // the list holds.
  const QStringList words{"the", "and", "Te",  "Th",  "Eh",  "Tet", "Ted", "Meh", "Tex", "Neh", "TeX",
                          "Tej", "Teo", "Teb", "Tem", "Tea", "Ax",  "Ada", "Ann", "Adm", "Ado"};
  // The capitalised near-words outnumber kMaxSuggestions, so a guess list filled from them would
  // push out "The" and "And".
  writeDictionary(QStringLiteral("en_US"), words);
  SpellChecker checker({QStringLiteral("en_US")}, {folder.path()});
  ASSERT_TRUE(checker.isAvailable()) << checker.unavailableReason().toStdString();
  struct Case {
    const char* word;
    const char* first;
  };
  const Case cases[] = {
      {"Teh", "The"},
      {"Adn", "And"},
      {"teh", "the"},  // a lower-case word as before
      {"adn", "and"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const QStringList guesses = checker.suggestions(QString::fromLatin1(c.word));
    ASSERT_FALSE(guesses.isEmpty());
    EXPECT_EQ(guesses.front(), QString::fromLatin1(c.first)) << guesses.join(u' ').toStdString();
    EXPECT_LE(guesses.size(), SpellChecker::kMaxSuggestions);
    // A set of the guesses as large as the list means no guess appears twice.
    EXPECT_EQ(QSet<QString>(guesses.begin(), guesses.end()).size(), guesses.size()) << "a guess twice";
  }
}

TEST_F(SpellCheckerTest, AUserWordListIsReadWordByWord) {
  struct Case {
    const char* name;
    QByteArray data;
    QStringList words;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"lines", "one\ntwo\r\n\n  three  \n", {"one", "two", "three"}},
      {"no last line end", "one\ntwo", {"one", "two"}},
      {"a line too long", QByteArray(SpellChecker::kMaxUserWordLength + 1, 'a') + "\nok\n", {"ok"}},
      {"not UTF-8", "caf\xe9\nok\n", {QString::fromUtf8("caf\xef\xbf\xbd"), "ok"}},
      {"control characters", QByteArray("a\0b\nc\x01\nok\n", 10), {"ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whitespace around a word and a trailing CR are trimmed, and empty lines are skipped. An
    // overlong line or one with control characters is dropped whole, while invalid UTF-8 is kept,
    // with the bad byte replaced.
    EXPECT_EQ(SpellChecker::ParseUserWords(c.data), c.words);
  }
  QByteArray many;
  for (int i = 0; i <= SpellChecker::kMaxUserWords; ++i) many += "w\n";
  // One line more than kMaxUserWords is read as exactly kMaxUserWords words.
  EXPECT_EQ(SpellChecker::ParseUserWords(many).size(), SpellChecker::kMaxUserWords);
}

// The texts of the menu's items, separators as "-".
QStringList MenuItems(const QMenu* menu) {
  QStringList items;
  // Separators have no text, so "-" keeps their place visible in comparisons.
  for (const QAction* action : menu->actions()) items << (action->isSeparator() ? QStringLiteral("-") : action->text());
  return items;
}

QAction* MenuItem(const QMenu* menu, const QString& text) {
  // Returns the first action whose text matches exactly, or null.
  for (QAction* action : menu->actions())
    if (action->text() == text) return action;
  return nullptr;
}

TEST_F(SpellCheckerTest, AMisspeltWordsMenuOffersTheGuessesAndReplacesTheWordInOneEdit) {
  writeDictionary(QStringLiteral("en_US"), {"the", "quick", "brown", "fox", "jumped"});
  QTemporaryDir user;
  SpellChecker::setDictionaryFolders({folder.path()});
  SpellChecker::setLanguage(QStringLiteral("en_US"));
  SpellChecker::setUserWordsFolder(user.path());
  QPlainTextEdit field;
  field.setPlainText(QStringLiteral("the qick brown fox"));
  SpellingHighlighter::setChecking(field.document(), true);

  // The word at a position: inside it or just after it; none for a word
  // spelt right.
  for (const int position : {4, 6, 8})
    EXPECT_EQ(SpellingMenu::misspelledWordAt(field.document(), position).selectedText(), "qick");
  for (const int position : {0, 3, 10, 18, 19, -1})
    EXPECT_TRUE(SpellingMenu::misspelledWordAt(field.document(), position).isNull()) << position;

  const QPoint onWord = field.cursorRect(SpellingMenu::misspelledWordAt(field.document(), 5)).center();
  std::unique_ptr<QMenu> menu(SpellingMenu::createContextMenu(&field, onWord));
  ASSERT_NE(menu, nullptr);
  const QStringList items = MenuItems(menu.get());
  // The guesses come first, then a separator, "Add to Dictionary" and another separator, then the
  // field's own items.
  ASSERT_GE(items.size(), 5);
  EXPECT_EQ(items[0], QStringLiteral("quick"));
  const qsizetype learn = items.indexOf(QStringLiteral("Add to Dictionary"));
  ASSERT_GT(learn, 1);
  EXPECT_EQ(items[learn - 1], QStringLiteral("-"));
  EXPECT_EQ(items[learn + 1], QStringLiteral("-"));
  // The field's own items follow.
  EXPECT_GT(items.size(), learn + 2);

  QSignalSpy changes(&field, &QPlainTextEdit::textChanged);
  // Triggering the first guess swaps the word in, firing textChanged once.
  menu->actions().value(0)->trigger();
  EXPECT_EQ(field.toPlainText(), QStringLiteral("the quick brown fox"));
  EXPECT_EQ(changes.count(), 1);
  // One step of the field's own undo takes it back, and is the only one.
  field.undo();
  EXPECT_EQ(field.toPlainText(), QStringLiteral("the qick brown fox"));
  // setPlainText clears the undo history, so a single undo emptying it shows that the replacement
  // was one edit.
  EXPECT_FALSE(field.document()->isUndoAvailable());

  // A word spelt right, a read-only field: the field's own menu alone.
  const QPoint onRightWord = field.cursorRect(QTextCursor(field.document()->findBlock(0))).center();
  menu.reset(SpellingMenu::createContextMenu(&field, onRightWord));
  EXPECT_EQ(MenuItem(menu.get(), QStringLiteral("Add to Dictionary")), nullptr);
  // A read-only field gets no learning item even on a misspelt word.
  field.setReadOnly(true);
  menu.reset(SpellingMenu::createContextMenu(&field, onWord));
  EXPECT_EQ(MenuItem(menu.get(), QStringLiteral("Add to Dictionary")), nullptr);
  field.setReadOnly(false);

  // Added to the dictionary, the word loses its mark.
  menu.reset(SpellingMenu::createContextMenu(&field, onWord));
  QAction* add = MenuItem(menu.get(), QStringLiteral("Add to Dictionary"));
  ASSERT_NE(add, nullptr);
  add->trigger();
  EXPECT_TRUE(SpellChecker::shared().isCorrect(QStringLiteral("qick")));
  // Learning the word also clears its mark at once, and the text is left unchanged.
  EXPECT_TRUE(field.document()->firstBlock().layout()->formats().isEmpty());
  EXPECT_EQ(field.toPlainText(), QStringLiteral("the qick brown fox"));

  // A word with no guess says so.
  field.setPlainText(QStringLiteral("zzzzzzzz"));
  menu.reset(SpellingMenu::createContextMenu(&field, field.cursorRect(QTextCursor(field.document())).center()));
  const QAction* none = MenuItem(menu.get(), QStringLiteral("No Guesses Found"));
  ASSERT_NE(none, nullptr);
  // The "No Guesses Found" item is shown but can't be chosen.
  EXPECT_FALSE(none->isEnabled());
}

TEST_F(SpellCheckerTest, WithoutADictionaryTheMenuOffersNothing) {
  // The fixture folder holds no dictionary here.
  SpellChecker::setDictionaryFolders({folder.path()});
  ASSERT_FALSE(SpellChecker::shared().isAvailable());
  QPlainTextEdit field;
  field.setPlainText(QStringLiteral("wrng wrds"));
  EXPECT_TRUE(SpellingMenu::misspelledWordAt(field.document(), 2).isNull());
  std::unique_ptr<QMenu> menu(
      SpellingMenu::createContextMenu(&field, field.cursorRect(QTextCursor(field.document())).center()));
  // The field's own menu is still made; only the spelling items are left out.
  ASSERT_NE(menu, nullptr);
  for (const QAction* action : menu->actions()) {
    EXPECT_NE(action->text(), QStringLiteral("Add to Dictionary"));
    EXPECT_NE(action->text(), QStringLiteral("No Guesses Found"));
  }
  EXPECT_TRUE(SpellChecker::shared().suggestions(QStringLiteral("wrng")).isEmpty());
  // Without a dictionary nothing can be learned, so the word is refused.
  EXPECT_FALSE(SpellChecker::shared().learnWord(QStringLiteral("wrng")));
}

}  // namespace
