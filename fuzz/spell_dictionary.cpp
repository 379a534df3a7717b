// A spelling dictionary from the user's system, which may be damaged: the
// input is split into the affix file and the word list (at its first NUL,
// or in the middle), loaded as the checker loads one, and used. Whatever it
// holds, loading ends with checking on or off and a reason, never a crash.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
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
  const QByteArrayView input(data, qsizetype(size));
  qsizetype split = input.indexOf('\0');
  if (split < 0) split = input.size() / 2;
  Write(dir.filePath(QStringLiteral("xx.aff")), input.first(split));
  Write(dir.filePath(QStringLiteral("xx.dic")), input.sliced(std::min(split + 1, input.size())));
  SpellChecker checker({QStringLiteral("xx")}, {dir.path()});
  Check(checker.isAvailable() == checker.unavailableReason().isEmpty());
  const QString text = QString::fromUtf8(input.first(std::min<qsizetype>(input.size(), 256)));
  for (const auto& [start, length] : checker.misspelledRanges(text)) {
    Check(start >= 0 && length > 0 && start + length <= text.size());
  }
  return 0;
}
