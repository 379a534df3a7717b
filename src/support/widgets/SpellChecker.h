#pragma once
// Spelling for the text views that check it while the user types: a thin
// adapter over Hunspell with the dictionary of the user's language (its
// region first: "de_CH", then "de"), falling back to US English. Without a
// dictionary, or with one that is damaged or unreadable, checking is off
// and the reason is kept (and logged for a damaged one); nothing is then
// marked. Main thread only.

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

  // Whether a dictionary's files look sound enough to hand to Hunspell:
  // readable regular files of sane size, text without NUL bytes, and a word
  // list that starts with its count. The damage found goes in `reason`.
  static bool DictionaryFilesLookSound(const QString& affPath, const QString& dicPath, QString* reason);

 private:
  bool load(const QString& name, const QString& affPath, const QString& dicPath);

  std::unique_ptr<Hunspell> m_hunspell;
  std::unique_ptr<QStringEncoder> m_encoder;
  QString m_name;
  QString m_reason;
};
