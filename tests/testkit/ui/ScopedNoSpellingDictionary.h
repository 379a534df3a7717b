#pragma once
// The shared spell checker finds no dictionary while this lives, as on a
// machine without one; the system's dictionaries come back after.

#include <QTemporaryDir>

#include "support/widgets/SpellChecker.h"

class ScopedNoSpellingDictionary {
 public:
  ScopedNoSpellingDictionary() { SpellChecker::setDictionaryFolders({m_empty.path()}); }
  ~ScopedNoSpellingDictionary() { SpellChecker::setDictionaryFolders({}); }
  ScopedNoSpellingDictionary(const ScopedNoSpellingDictionary&) = delete;
  ScopedNoSpellingDictionary& operator=(const ScopedNoSpellingDictionary&) = delete;

 private:
  QTemporaryDir m_empty;
};
