// The spelling adapter: which dictionary it takes, which words it marks,
// and the dictionaries it refuses (missing, damaged) without crashing.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "testkit/LogCapture.h"
#include "testkit/QStringPrinter.h"
#include "testkit/TestFiles.h"
#include "support/widgets/SpellChecker.h"
#include "support/widgets/SpellingHighlighter.h"

namespace {

class SpellCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }
  void TearDown() override {
    SpellChecker::setDictionaryFolders({});
    SpellChecker::setLanguage(QString());
  }
  // A dictionary of the language with the words (its affix file empty but
  // for the encoding).
  void writeDictionary(const QString& language, const QStringList& words) {
    WriteBytes(folder.filePath(language + ".aff"), "SET UTF-8\n");
    WriteBytes(folder.filePath(language + ".dic"),
               (QString::number(words.size()) + '\n' + words.join('\n') + '\n').toUtf8());
  }
  QTemporaryDir folder;
};

TEST_F(SpellCheckerTest, ItMarksTheWordsItDoesNotKnow) {
  writeDictionary(QStringLiteral("en_US"), {"the", "cat", "sat", "on", "mat", "isn't", "café"});
  SpellChecker checker({QStringLiteral("en_US")}, {folder.path()});
  ASSERT_TRUE(checker.isAvailable()) << checker.unavailableReason().toStdString();
  EXPECT_EQ(checker.dictionaryName(), QStringLiteral("en_US"));
  struct Case {
    const char* text;
    QList<std::pair<int, int>> marked;
  };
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
  for (const Case& c : {Case{"de_CH.UTF-8", "de"}, Case{"fr_FR", "en_US"}, Case{"C", "en_US"}}) {
    SCOPED_TRACE(c.language);
    SpellChecker::setLanguage(QString::fromLatin1(c.language));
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
    for (const QTextLayout::FormatRange& range : document.firstBlock().layout()->formats()) {
      if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
        words << document.firstBlock().text().mid(range.start, range.length);
    }
    return words;
  };
  SpellingHighlighter::setChecking(&document, true);
  EXPECT_EQ(marked(), QStringList{"wrods"});
  SpellingHighlighter::setChecking(&document, false);
  EXPECT_TRUE(marked().isEmpty());
  SpellingHighlighter::setChecking(&document, true);
  EXPECT_EQ(marked(), QStringList{"wrods"});
}

}  // namespace
