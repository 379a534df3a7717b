#include "support/widgets/SpellChecker.h"

#include <hunspell.hxx>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <new>

#include "support/CSCore.h"

namespace {

// Larger than any real dictionary; a file past it is not one.
constexpr qint64 kMaxDictionaryFileBytes = qint64(128) * 1024 * 1024;
// How much of each file is looked at for NUL bytes.
constexpr qint64 kDictionaryProbeBytes = 64 * 1024;

const QString kNoDictionary = QStringLiteral("No spelling dictionary is installed.");

QStringList& FoldersSlot() {
  static QStringList folders;
  return folders;
}

QString& LanguageSlot() {
  static QString language;
  return language;
}

QString& UserWordsFolderSlot() {
  static QString folder;
  return folder;
}

// A word list larger than this is no list the user made by hand.
constexpr qint64 kMaxUserWordsBytes = qint64(8) * 1024 * 1024;

std::unique_ptr<SpellChecker>& SharedSlot() {
  static std::unique_ptr<SpellChecker> checker;
  return checker;
}

QStringList SystemDictionaryFolders() {
  QStringList folders;
  // Hunspell's own variable names extra folders, separated as in PATH.
  const QString extra = qEnvironmentVariable("DICPATH");
  if (!extra.isEmpty()) folders << extra.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  folders << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/share/myspell/dicts")
          << QStringLiteral("/usr/share/myspell");
  return folders;
}

// The dictionaries to try: the language with its region, without it, then
// US English.
QStringList LanguagesToTry(const QString& language) {
  QStringList names;
  const QString name = language.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
  if (!name.isEmpty() && name != QLatin1String("C") && name != QLatin1String("POSIX")) {
    names << name;
    const QString bare = name.section(QLatin1Char('_'), 0, 0);
    if (bare != name) names << bare;
  }
  if (!names.contains(QStringLiteral("en_US"))) names << QStringLiteral("en_US");
  return names;
}

bool IsSaneFile(const QString& path, QString* reason) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  if (!info.isFile()) {
    *reason = QStringLiteral("%1 is not a file").arg(name);
    return false;
  }
  if (info.size() <= 0 || info.size() > kMaxDictionaryFileBytes) {
    *reason = QStringLiteral("%1 has an impossible size").arg(name);
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *reason = QStringLiteral("%1 can't be read: %2").arg(name, file.errorString());
    return false;
  }
  if (file.read(kDictionaryProbeBytes).contains('\0')) {
    *reason = QStringLiteral("%1 is not text").arg(name);
    return false;
  }
  return true;
}

}  // namespace

SpellChecker& SpellChecker::shared() {
  std::unique_ptr<SpellChecker>& checker = SharedSlot();
  if (!checker) {
    const QString language = LanguageSlot().isEmpty() ? QLocale::system().name() : LanguageSlot();
    checker = std::make_unique<SpellChecker>(LanguagesToTry(language), dictionaryFolders());
  }
  return *checker;
}

void SpellChecker::setDictionaryFolders(const QStringList& folders) {
  FoldersSlot() = folders;
  SharedSlot().reset();
}

QStringList SpellChecker::dictionaryFolders() {
  return FoldersSlot().isEmpty() ? SystemDictionaryFolders() : FoldersSlot();
}

void SpellChecker::setLanguage(const QString& language) {
  LanguageSlot() = language;
  SharedSlot().reset();
}

void SpellChecker::setUserWordsFolder(const QString& folder) {
  UserWordsFolderSlot() = folder;
  SharedSlot().reset();
}

QString SpellChecker::userWordsFolder() {
  if (!UserWordsFolderSlot().isEmpty()) return UserWordsFolderSlot();
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Spelling");
}

SpellChecker::SpellChecker(const QStringList& languages, const QStringList& folders) : m_reason(kNoDictionary) {
  for (const QString& language : languages) {
    for (const QString& folder : folders) {
      const QDir dir(folder);
      const QString aff = dir.filePath(language + QStringLiteral(".aff"));
      const QString dic = dir.filePath(language + QStringLiteral(".dic"));
      if (!QFileInfo::exists(aff) && !QFileInfo::exists(dic)) continue;
      // The first dictionary found decides: a damaged one turns checking
      // off rather than giving way to another language.
      load(language, aff, dic);
      return;
    }
  }
}

SpellChecker::~SpellChecker() = default;

bool SpellChecker::DictionaryFilesLookSound(const QString& affPath, const QString& dicPath, QString* reason) {
  QString why;
  bool sound = IsSaneFile(affPath, &why) && IsSaneFile(dicPath, &why);
  if (sound) {
    // The word list starts with the number of its words.
    QFile file(dicPath);
    QByteArray first;
    if (file.open(QIODevice::ReadOnly)) first = file.readLine(64).trimmed();
    if (first.startsWith("\xEF\xBB\xBF")) first.remove(0, 3);
    static const QRegularExpression count(QStringLiteral("^[0-9]{1,9}$"));
    if (!count.match(QString::fromLatin1(first)).hasMatch()) {
      why = QStringLiteral("%1 does not start with its word count").arg(QFileInfo(dicPath).fileName());
      sound = false;
    } else if (first.toLongLong() > file.size() / 2) {
      // Every word takes at least a character and a line end. The loader
      // sizes its tables by the count, so a damaged count alone would cost
      // seconds and hundreds of megabytes.
      why = QStringLiteral("%1 claims more words than it holds").arg(QFileInfo(dicPath).fileName());
      sound = false;
    }
  }
  if (reason) *reason = sound ? QString() : why;
  return sound;
}

bool SpellChecker::load(const QString& name, const QString& affPath, const QString& dicPath) {
  QString why;
  if (DictionaryFilesLookSound(affPath, dicPath, &why)) {
    try {
      auto hunspell = std::make_unique<Hunspell>(QFile::encodeName(affPath).constData(),
                                                 QFile::encodeName(dicPath).constData());
      const QByteArray encoding = QByteArray::fromStdString(hunspell->get_dict_encoding());
      auto encoder = std::make_unique<QStringEncoder>(encoding.isEmpty() ? "ISO-8859-1" : encoding.constData());
      auto decoder = std::make_unique<QStringDecoder>(encoding.isEmpty() ? "ISO-8859-1" : encoding.constData());
      if (encoder->isValid() && decoder->isValid()) {
        m_hunspell = std::move(hunspell);
        m_encoder = std::move(encoder);
        m_decoder = std::move(decoder);
        m_name = name;
        m_reason.clear();
        loadUserWords();
        return true;
      }
      why = QStringLiteral("its encoding %1 is unknown").arg(QString::fromLatin1(encoding));
    } catch (const std::bad_alloc&) {
      why = QStringLiteral("it needs more memory than there is");
    } catch (...) {
      why = QStringLiteral("it can't be read");
    }
  }
  m_reason = QStringLiteral("The spelling dictionary %1 is damaged (%2).").arg(name, why);
  LogString("Spelling is off: the dictionary %@ is damaged (%@)", dicPath, why);
  return false;
}

QByteArray SpellChecker::encode(const QString& word) {
  const QByteArray bytes = (*m_encoder)(word);
  if (m_encoder->hasError()) {
    m_encoder->resetState();
    return QByteArray();
  }
  return bytes;
}

bool SpellChecker::isCorrect(const QString& word) {
  if (!m_hunspell || word.isEmpty()) return true;
  const QByteArray bytes = encode(word);
  // A word the dictionary's encoding cannot hold is no word of its language.
  if (bytes.isEmpty()) return true;
  try {
    return m_hunspell->spell(bytes.toStdString());
  } catch (...) {
    return true;
  }
}

QList<std::pair<int, int>> SpellChecker::misspelledRanges(const QString& text) {
  QList<std::pair<int, int>> ranges;
  if (!m_hunspell) return ranges;
  static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{M}]+(?:['\\x{2019}][\\p{L}\\p{M}]+)*"),
                                       QRegularExpression::UseUnicodePropertiesOption);
  for (auto it = word.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const int start = int(match.capturedStart());
    const int length = int(match.capturedLength());
    if (length < 2) continue;
    // Part of a code or a number ("A4", "3rd"): not a word to check.
    const bool nextToDigit = (start > 0 && text.at(start - 1).isDigit()) ||
                             (start + length < text.size() && text.at(start + length).isDigit());
    if (nextToDigit) continue;
    if (!isCorrect(match.captured())) ranges.append({start, length});
  }
  return ranges;
}

namespace {

// The UTF-16 units of the word's first letter.
qsizetype FirstLetterLength(const QString& word) {
  return word.size() > 1 && word.at(0).isHighSurrogate() && word.at(1).isLowSurrogate() ? 2 : 1;
}

// A word whose first letter is its only capital ("Teh", not "TEh" or "teh").
bool IsCapitalizedWord(const QString& word) {
  const QString first = word.left(FirstLetterLength(word));
  const QString rest = word.mid(first.size());
  return !first.isEmpty() && first != first.toLower() && rest == rest.toLower();
}

// The word with its first letter in capitals, the rest as it is.
QString Capitalized(const QString& word) {
  const qsizetype length = FirstLetterLength(word);
  return word.left(length).toUpper() + word.mid(length);
}

}  // namespace

QStringList SpellChecker::suggestions(const QString& word) {
  QStringList guesses;
  if (!m_hunspell || word.isEmpty()) return guesses;
  // For a capitalised word the dictionary lists its capitalised entries
  // first ("Teh": "Te", "Th", ... "The" far down): the lower-case word's
  // guesses, capitalised, are the likelier ones and come first.
  if (IsCapitalizedWord(word)) {
    for (const QString& guess : dictionaryGuesses(word.toLower())) {
      const QString capitalized = Capitalized(guess);
      if (!guesses.contains(capitalized)) guesses << capitalized;
    }
  }
  for (const QString& guess : dictionaryGuesses(word)) {
    if (!guesses.contains(guess)) guesses << guess;
  }
  if (guesses.size() > kMaxSuggestions) guesses.resize(kMaxSuggestions);
  return guesses;
}

QStringList SpellChecker::dictionaryGuesses(const QString& word) {
  QStringList guesses;
  const QByteArray bytes = encode(word);
  if (bytes.isEmpty()) return guesses;
  std::vector<std::string> found;
  try {
    found = m_hunspell->suggest(bytes.toStdString());
  } catch (...) {
    return guesses;
  }
  for (const std::string& guess : found) {
    const QString text = (*m_decoder)(QByteArray::fromStdString(guess));
    if (m_decoder->hasError()) {
      m_decoder->resetState();
      continue;
    }
    if (!text.isEmpty() && !guesses.contains(text)) guesses << text;
  }
  return guesses;
}

QString SpellChecker::userWordsPath() const {
  return QDir(userWordsFolder()).filePath(m_name + QStringLiteral(".txt"));
}

QStringList SpellChecker::ParseUserWords(const QByteArray& data) {
  QStringList words;
  const QString text = QString::fromUtf8(data);
  for (QStringView line : QStringView(text).split(u'\n')) {
    if (words.size() >= kMaxUserWords) break;
    line = line.trimmed();
    if (line.isEmpty() || line.size() > kMaxUserWordLength) continue;
    if (std::any_of(line.begin(), line.end(), [](QChar c) { return c.category() == QChar::Other_Control; })) continue;
    words << line.toString();
  }
  return words;
}

void SpellChecker::loadUserWords() {
  QFile file(userWordsPath());
  if (!file.exists()) return;
  if (file.size() > kMaxUserWordsBytes || !file.open(QIODevice::ReadOnly)) {
    LogString("The spelling word list %@ can't be read", file.fileName());
    return;
  }
  for (const QString& word : ParseUserWords(file.read(kMaxUserWordsBytes))) {
    const QByteArray bytes = encode(word);
    if (bytes.isEmpty()) continue;
    try {
      m_hunspell->add(bytes.toStdString());
    } catch (...) {
      continue;
    }
    m_userWords << word;
  }
}

bool SpellChecker::learnWord(const QString& word) {
  const QString trimmed = word.trimmed();
  // What the list could not read back is not added to it.
  if (!m_hunspell || ParseUserWords(trimmed.toUtf8()) != QStringList{trimmed}) return false;
  const QByteArray bytes = encode(trimmed);
  if (bytes.isEmpty()) return false;
  try {
    m_hunspell->add(bytes.toStdString());
  } catch (...) {
    return false;
  }
  if (m_userWords.contains(trimmed)) return true;
  if (m_userWords.size() >= kMaxUserWords) return false;
  m_userWords << trimmed;
  // The whole list replaces the file in one step: a failed write keeps the
  // list that was there.
  const QString path = userWordsPath();
  QDir().mkpath(QFileInfo(path).path());
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    file.write((m_userWords.join(u'\n') + u'\n').toUtf8());
    if (file.commit()) return true;
  }
  LogString("The word %@ can't be added to the spelling word list %@: %@", trimmed, path, file.errorString());
  return false;
}
