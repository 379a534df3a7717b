// The user's own spelling word list, a file anyone may have edited: read
// word by word and added to a dictionary as the checker loads it. Whatever
// it holds, the words read keep the list's limits and loading never
// crashes.
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>

#include "support/widgets/SpellChecker.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Write(const QString& path, QByteArrayView bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  static const bool dictionary = [] {
    Write(dir.filePath(QStringLiteral("xx.aff")), "SET UTF-8\n");
    Write(dir.filePath(QStringLiteral("xx.dic")), "2\nword\nlist\n");
    SpellChecker::setUserWordsFolder(dir.path());
    return true;
  }();
  (void)dictionary;
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  const QStringList words = SpellChecker::ParseUserWords(input);
  Check(words.size() <= SpellChecker::kMaxUserWords);
  for (const QString& word : words) {
    Check(!word.isEmpty() && word.size() <= SpellChecker::kMaxUserWordLength);
    Check(word == word.trimmed());
  }
  Write(dir.filePath(QStringLiteral("xx.txt")), input);
  SpellChecker checker({QStringLiteral("xx")}, {dir.path()});
  Check(checker.isAvailable());
  for (qsizetype i = 0; i < std::min<qsizetype>(words.size(), 64); ++i) (void)checker.isCorrect(words[i]);
  return 0;
}
