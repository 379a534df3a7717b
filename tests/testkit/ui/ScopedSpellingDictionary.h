#pragma once
// A US English spelling dictionary of a few words in a folder of its own,
// used by the shared spell checker while this lives, with the words a test
// adds kept in that folder too; the system's dictionaries come back after.

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "support/widgets/SpellChecker.h"

class ScopedSpellingDictionary {
 public:
  explicit ScopedSpellingDictionary(const QStringList& words) {
    write(QStringLiteral("en_US.aff"), "SET UTF-8\nTRY esianrtolcdugmphbyfvkwzqj\n");
    write(QStringLiteral("en_US.dic"), (QString::number(words.size()) + u'\n' + words.join(u'\n') + u'\n').toUtf8());
    SpellChecker::setDictionaryFolders({m_folder.path()});
    SpellChecker::setUserWordsFolder(m_folder.filePath(QStringLiteral("user")));
    SpellChecker::setLanguage(QStringLiteral("en_US"));
  }
  ~ScopedSpellingDictionary() {
    SpellChecker::setDictionaryFolders({});
    SpellChecker::setUserWordsFolder(QString());
    SpellChecker::setLanguage(QString());
  }
  ScopedSpellingDictionary(const ScopedSpellingDictionary&) = delete;
  ScopedSpellingDictionary& operator=(const ScopedSpellingDictionary&) = delete;

  bool isValid() const { return m_folder.isValid() && SpellChecker::shared().isAvailable(); }

 private:
  void write(const QString& name, const QByteArray& bytes) {
    QFile file(m_folder.filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  }

  QTemporaryDir m_folder;
};
