#pragma once
// Spelling for the text views that check it while the user types: a thin
// adapter over Hunspell with the dictionary of the user's language (its
// region first: "de_CH", then "de"), falling back to US English, and the
// words the user added to it. Without a dictionary, or with one that is
// damaged or unreadable, checking is off and the reason is kept (and logged
// for a damaged one); nothing is then marked or guessed. Main thread only.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

class Hunspell;
class QStringDecoder;
class QStringEncoder;

class SpellChecker {
 public:
  // The checker of the user's language, loaded on first use.
  static SpellChecker& shared();
  // Where dictionaries (name.aff and name.dic) are looked for, first match
  // wins; empty restores the system folders. The shared checker is loaded
  // again on next use.
  static void setDictionaryFolders(const QStringList& folders);
  static QStringList dictionaryFolders();
  // The language asked for in place of the user's (for tests); empty
  // restores the user's.
  static void setLanguage(const QString& language);
  // Where the words the user added are kept, a file for each dictionary
  // ("en_US.txt"); empty restores the application's data folder. The shared
  // checker is loaded again on next use.
  static void setUserWordsFolder(const QString& folder);
  static QString userWordsFolder();

  // Loads the first sound dictionary of the languages from the folders.
  SpellChecker(const QStringList& languages, const QStringList& folders);
  ~SpellChecker();
  SpellChecker(const SpellChecker&) = delete;
  SpellChecker& operator=(const SpellChecker&) = delete;

  bool isAvailable() const { return m_hunspell != nullptr; }
  // Why checking is off ("No spelling dictionary is installed.", or the
  // damage found); empty while it is available.
  const QString& unavailableReason() const { return m_reason; }
  // The dictionary's name ("en_US"), empty when none is loaded.
  const QString& dictionaryName() const { return m_name; }

  // Whether the word is spelt right; always true while checking is off.
  bool isCorrect(const QString& word);
  // The misspelt words of the text, as (start, length) in UTF-16 units.
  // Words with digits and single letters are never marked.
  QList<std::pair<int, int>> misspelledRanges(const QString& text);
  // The dictionary's guesses for a word, best first, at most
  // kMaxSuggestions; none while checking is off. For a word whose only
  // capital is its first letter, the lower-case word's guesses come first,
  // capitalised ("Teh": "The").
  QStringList suggestions(const QString& word);
  static constexpr int kMaxSuggestions = 10;
  // Takes the word as spelt right from now on, in later sessions too: it is
  // added to the user's word list of the dictionary. False while checking is
  // off, for a word the list cannot hold, or when the list could not be
  // written (the word is then known until the application quits).
  bool learnWord(const QString& word);

  // The words of a user word list: one a line in UTF-8; blank lines, lines
  // with control characters or longer than kMaxUserWordLength characters,
  // and lines past kMaxUserWords are passed over.
  static QStringList ParseUserWords(const QByteArray& data);
  static constexpr int kMaxUserWordLength = 100;
  static constexpr int kMaxUserWords = 100000;

  // Whether a dictionary's files look sound enough to hand to Hunspell:
  // readable regular files of sane size, text without NUL bytes, and a word
  // list that starts with its count. The damage found goes in `reason`.
  static bool DictionaryFilesLookSound(const QString& affPath, const QString& dicPath, QString* reason);

 private:
  bool load(const QString& name, const QString& affPath, const QString& dicPath);
  // Adds the user's words of the dictionary to Hunspell.
  void loadUserWords();
  QString userWordsPath() const;
  // The word in the dictionary's encoding; empty when it cannot be written.
  QByteArray encode(const QString& word);
  // Every guess of the dictionary for the word, in its order, each once.
  QStringList dictionaryGuesses(const QString& word);

  std::unique_ptr<Hunspell> m_hunspell;
  std::unique_ptr<QStringEncoder> m_encoder;
  std::unique_ptr<QStringDecoder> m_decoder;
  QStringList m_userWords;
  QString m_name;
  QString m_reason;
};
