/*
 * Strips from a settings file, in the settings store's INI text form, every entry whose value (or
 * any item of its comma list) is an "@Variant(" stream that StreamWalk will not accept, and writes
 * the file back without those lines. GuardApplicationSettings gathers the distinct settings file
 * paths and hands each one to GuardSettingsFile. GuardSettingsFile reads the whole file and passes
 * it to SafeSettingsText. That function splits the text into logical lines with ReadIniLine,
 * unescapes each value with UnescapedStrings and tests the items through IsUnsafeItem and
 * IsSafeSettingsVariant. The file is rewritten only when something was dropped, and the dropped
 * keys and any write error are logged.
 */
#include "support/SettingsFileGuard.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/LogSink.h"
#include "support/Numbers.h"
#include "support/SharedPreferences.h"

namespace {

// ---- Lines, as the settings store splits them -------------------------------------------

constexpr uint8_t kSpace = 1, kSpecial = 2;

// kSpace marks the blanks skipped before a line starts; kSpecial marks the bytes where
// ReadIniLine's fast scan must stop. Line ends are both.
uint8_t CharTraits(char ch) {
  switch (ch) {
    case '\t':
    case ' ':
      return kSpace;
    case '\n':
    case '\r':
      return kSpace | kSpecial;
    case '"':
    case ';':
    case '=':
    case '\\':
      return kSpecial;
    default:
      return 0;
  }
}

// The span [start, start + length) excludes the line end. `equals` is the index of the first '='
// found outside quotes.
struct IniLine {
  qsizetype start = 0;
  qsizetype length = 0;
  qsizetype equals = -1;  // in the data, or -1
};

// The next line from `position` on: leading blanks and comment lines
// skipped; a line goes on over line ends inside quotes and after a
// backslash; false at the end of the data.
bool ReadIniLine(QByteArrayView data, qsizetype& position, IniLine& line) {
  const qsizetype size = data.size();
  bool inQuotes = false;
  line.equals = -1;
  qsizetype start = position;
  while (start < size && (CharTraits(data[start]) & kSpace)) ++start;
  qsizetype i = start;
  while (i < size) {
    char ch = data[i];
    // Ordinary bytes are passed over in this inner loop; reaching the end of the data ends the
    // line there.
    while (!(CharTraits(ch) & kSpecial)) {
      if (++i == size) goto done;
      ch = data[i];
    }
    ++i;
    if (ch == '=') {
      // Only the first unquoted '=' splits key from value, so "a=b=c" gives equals 1 and value
      // "b=c".
      if (!inQuotes && line.equals == -1) line.equals = i - 1;
    } else if (ch == '\n' || ch == '\r') {
      if (i == start + 1) {
        ++start;
      } else if (!inQuotes) {
        --i;
        goto done;
      }
    } else if (ch == '\\') {
      // A backslash takes the next byte whatever it is, and a CR LF or LF CR pair after it as one.
      // An escaped line end therefore continues the line.
      if (i < size) {
        const char escaped = data[i++];
        if (i < size) {
          const char after = data[i];
          if ((escaped == '\n' && after == '\r') || (escaped == '\r' && after == '\n')) ++i;
        }
      }
    } else if (ch == '"') {
      inQuotes = !inQuotes;
    } else {  // ';'
      // A ';' at the start of a line begins a comment, which is skipped with the blanks after it.
      // A ';' later on, outside quotes, ends the line before it, and the next call then reads it
      // as a comment.
      if (i == start + 1) {
        while (i < size && data[i] != '\n' && data[i] != '\r') ++i;
        while (i < size && (CharTraits(data[i]) & kSpace)) ++i;
        start = i;
      } else if (!inQuotes) {
        --i;
        goto done;
      }
    }
  }
done:
  position = i;
  line.start = start;
  line.length = i - start;
  // False only when nothing but blanks and comments was left before the end of the data.
  return line.length > 0;
}

// ---- Values, as the settings store unescapes them ---------------------------------------

int FromHex(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

int FromOctal(char ch) {
  return ch >= '0' && ch <= '7' ? ch - '0' : -1;
}

// Blanks are never removed below index `limit`. For example, the text "a\t " becomes "a<tab> "
// with the limit at 2 after the escape, so only the last space goes.
void ChopTrailingBlanks(QString& text, qsizetype limit) {
  qsizetype n = text.size() - 1;
  while (n >= limit && (text[n] == u' ' || text[n] == u'\t')) text.truncate(n--);
}

// The strings a value holds: one, or each item of a comma list. Escapes
// (\a \b \f \n \r \t \v \" \? \' \\, \x with any number of hex digits,
// octal), quotes that protect commas and blanks, a backslash before a line
// end that joins lines, UTF-8 between escapes.
QStringList UnescapedStrings(QByteArrayView text) {
  static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                         {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
  // SkipBlanks runs at the start, after a comma and after a closing quote. Hex and Octal add
  // digits of a numeric escape into `escape` until a non-digit.
  enum class State { SkipBlanks, Normal, Hex, Octal, End };
  const qsizetype size = text.size();
  QStringDecoder fromUtf8(QStringDecoder::Utf8);
  QString current;
  QStringList items;
  bool isList = false, inQuotes = false, quoted = false;
  char16_t escape = 0;
  qsizetype i = 0, chopLimit = 0;
  State state = State::SkipBlanks;
  while (state != State::End) {
    switch (state) {
      case State::SkipBlanks:
        while (i < size && (text[i] == ' ' || text[i] == '\t')) ++i;
        state = State::Normal;
        break;
      case State::Normal: {
        chopLimit = current.size();
        std::optional<State> next;
        while (i < size && !next) {
          const char ch = text[i];
          if (ch == '\\') {
            ++i;
            if (i >= size) {
              next = State::End;
              break;
            }
            const char code = text[i++];
            bool known = false;
            for (const auto& pair : kEscapes) {
              if (code == pair[0]) {
                current += QLatin1Char(pair[1]);
                known = true;
                break;
              }
            }
            if (known) {
              next = State::Normal;
            } else if (code == 'x') {
              escape = 0;
              if (i >= size)
                next = State::End;
              else if (FromHex(text[i]) != -1)
                next = State::Hex;
            } else if (const int digit = FromOctal(code); digit != -1) {
              escape = char16_t(digit);
              next = State::Octal;
            } else if (code == '\n' || code == '\r') {
              // A backslash before a line end joins the lines and adds nothing; CR LF or LF CR
              // counts as one line end. Any other unknown escaped byte adds nothing either.
              if (i < size && (text[i] == '\n' || text[i] == '\r') && text[i] != code) ++i;
            }
            // Blanks written before an escape are no longer chopped, so escaped spaces stay.
            if (!next) chopLimit = current.size();
          } else if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) next = State::SkipBlanks;
          } else if (ch == ',' && !inQuotes) {
            if (!quoted) ChopTrailingBlanks(current, chopLimit);
            if (!isList) {
              isList = true;
              items.clear();
            }
            items.append(current);
            current.clear();
            quoted = false;
            ++i;
            next = State::SkipBlanks;
          } else {
            // A run of plain bytes up to the next backslash, quote or comma goes through the UTF-8
            // decoder in one piece.
            qsizetype j = i + 1;
            while (j < size && text[j] != '\\' && text[j] != '"' && text[j] != ',') ++j;
            current += fromUtf8(text.sliced(i, j - i));
            i = j;
          }
        }
        if (next) {
          state = *next;
        } else {
          if (!quoted) ChopTrailingBlanks(current, chopLimit);
          state = State::End;
        }
        break;
      }
      case State::Hex:
      case State::Octal: {
        // Each digit shifts the escape by 4 (hex) or 3 (octal) bits. "\x41" and "\101" both give
        // 65. The first non-digit ends the escape, adds the character and is then read normally.
        const int digit = i < size ? (state == State::Hex ? FromHex(text[i]) : FromOctal(text[i])) : -1;
        if (digit == -1) {
          current += QChar(escape);
          state = i < size ? State::Normal : State::End;
        } else {
          escape = char16_t((escape << (state == State::Hex ? 4 : 3)) + digit);
          ++i;
        }
        break;
      }
      case State::End:
        break;
    }
  }
  // A value without an unquoted comma yields exactly one string.
  if (isList) {
    items.append(current);
    return items;
  }
  return {current};
}

// ---- Variant streams --------------------------------------------------------------------

// Reads a big-endian stream as the store's variant loader would, refusing
// anything it cannot bound.
class StreamWalk {
 public:
  explicit StreamWalk(QByteArrayView bytes) : m_bytes(bytes) {}

  // One variant: only the types this program stores, every count no larger
  // than the bytes left could hold, at most kMaxDepth containers deep.
  bool variant(int depth) {
    uint32_t type = 0;
    if (depth > kMaxDepth || !number(4, &type)) return false;
    switch (type) {
      case 0:  // invalid: followed by an empty string
      case 10:
        return string();
      // Types 1, 7, 2–3 and 4–6 have fixed payloads of 1, 2, 4 and 8 bytes, skipped only when that
      // many bytes are left.
      case 1:
        return skip(1);
      case 7:
        return skip(2);
      case 2:
      case 3:
        return skip(4);
      case 4:
      case 5:
      case 6:
        return skip(8);
      case 8:     // map
      case 28: {  // hash
        uint32_t count = 0;
        // Each map entry needs at least 8 bytes (a key's count and a value's type code), so larger
        // counts are refused before the loop. With 100 bytes left, at most 12 entries pass.
        if (!number(4, &count) || count > left() / 8) return false;
        for (uint32_t k = 0; k < count; ++k)
          if (!string() || !variant(depth + 1)) return false;
        return true;
      }
      case 9: {  // list
        uint32_t count = 0;
        // Each element needs at least its 4-byte type code, which bounds the count.
        if (!number(4, &count) || count > left() / 4) return false;
        for (uint32_t k = 0; k < count; ++k)
          if (!variant(depth + 1)) return false;
        return true;
      }
      case 11: {  // string list
        uint32_t count = 0;
        if (!number(4, &count) || count > left() / 4) return false;
        for (uint32_t k = 0; k < count; ++k)
          if (!string()) return false;
        return true;
      }
      case 12:
        return bytes();
      default:
        return false;
    }
  }

 private:
  static constexpr int kMaxDepth = 16;
  // A string or byte-array count of this value stands for null and has no payload.
  static constexpr uint32_t kNull = 0xffffffffu;

  qsizetype left() const { return m_bytes.size() - m_at; }

  // Reads `width` bytes big-endian at the cursor and advances past them, failing without reading
  // when fewer are left.
  bool number(int width, uint32_t* value) {
    if (left() < width) return false;
    *value = uint32_t(ReadBigEndian(m_bytes.data() + m_at, width));
    m_at += width;
    return true;
  }

  bool skip(qsizetype count) {
    if (left() < count) return false;
    m_at += count;
    return true;
  }

  // A string: a byte count (even: two bytes a character), or null.
  bool string() {
    // A string's count is in bytes at two per character, so an odd count fails.
    uint32_t count = 0;
    if (!number(4, &count)) return false;
    if (count == kNull) return true;
    return count % 2 == 0 && skip(qsizetype(count));
  }

  bool bytes() {
    uint32_t count = 0;
    if (!number(4, &count)) return false;
    return count == kNull || skip(qsizetype(count));
  }

  QByteArrayView m_bytes;
  qsizetype m_at = 0;
};

// True when the store would unpack `item` from a variant stream that the
// guard cannot let through.
bool IsUnsafeItem(const QString& item) {
  // Only an item shaped "@Variant(...)" is tested. Its stream is the text after the prefix, each
  // character taken as one byte, with the closing ')' included. The walk does not require the
  // bytes to be used up, so bytes after one whole variant pass.
  static const QString kPrefix = QStringLiteral("@Variant(");
  if (!item.startsWith(kPrefix) || !item.endsWith(u')')) return false;
  return !IsSafeSettingsVariant(QStringView(item).sliced(kPrefix.size()).toLatin1());
}

// A leading UTF-8 byte order mark is kept in the output but skipped when the lines are read.
const QByteArrayView kByteOrderMark("\xef\xbb\xbf");

}  // namespace

// Only the first variant of the stream is walked.
bool IsSafeSettingsVariant(QByteArrayView stream) {
  return StreamWalk(stream).variant(0);
}

QByteArray SafeSettingsText(QByteArrayView text, QStringList* droppedKeys) {
  const qsizetype skipped = text.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
  const QByteArrayView data = text.sliced(skipped);
  std::vector<std::pair<qsizetype, qsizetype>> dropped;  // [start, end) in `data`
  qsizetype position = 0;
  IniLine line;
  while (ReadIniLine(data, position, line)) {
    // Lines without '=', and section headers, are always kept.
    if (line.equals < 0 || data[line.start] == '[') continue;
    const QByteArrayView value = data.sliced(line.equals + 1, line.start + line.length - line.equals - 1);
    const QStringList items = UnescapedStrings(value);
    if (std::none_of(items.begin(), items.end(), IsUnsafeItem)) continue;
    // The dropped span takes in one CR and then one LF after the line, so removing it leaves no
    // blank line.
    qsizetype end = line.start + line.length;
    if (end < data.size() && data[end] == '\r') ++end;
    if (end < data.size() && data[end] == '\n') ++end;
    dropped.emplace_back(line.start, end);
    // The key is reported as written in the file, trimmed but not unescaped.
    if (droppedKeys)
      droppedKeys->append(QString::fromUtf8(data.sliced(line.start, line.equals - line.start).trimmed()));
  }
  // With nothing dropped, the input comes back byte for byte.
  if (dropped.empty()) return text.toByteArray();
  QByteArray kept(text.first(skipped).toByteArray());
  kept.reserve(text.size());
  qsizetype from = 0;
  for (const auto& [start, end] : dropped) {
    kept += data.sliced(from, start - from);
    from = end;
  }
  kept += data.sliced(from);
  return kept;
}

SettingsGuardResult GuardSettingsFile(const QString& path) {
  SettingsGuardResult result;
  QFile file(path);
  // A file that cannot be opened, or is missing, yields an empty result and no error.
  if (!file.open(QIODevice::ReadOnly)) return result;
  const QByteArray text = file.readAll();
  file.close();
  const QByteArray safe = SafeSettingsText(text, &result.droppedKeys);
  if (result.droppedKeys.isEmpty()) return result;
  // The file is written only when a key was dropped. QSaveFile replaces it on commit, so a failed
  // write leaves the old file in place.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(safe) != safe.size() || !out.commit())
    result.error = out.errorString().isEmpty() ? QStringLiteral("could not write the file") : out.errorString();
  return result;
}

void GuardApplicationSettings() {
  QStringList paths;
  // These sources may name the same file; each path is guarded once.
  for (const QString& path : {QSettings().fileName(), QSettings(QCoreApplication::organizationName()).fileName(),
                              TindleWickSuiteFileName()}) {
    if (!paths.contains(path)) paths.append(path);
  }
  for (const QString& path : std::as_const(paths)) {
    const SettingsGuardResult result = GuardSettingsFile(path);
    for (const QString& key : result.droppedKeys) {
      WriteLogLine(QStringLiteral("Settings: removed the value of \"%1\" from %2: it is not one this program can read")
                       .arg(key, path));
    }
    if (!result.error.isEmpty())
      WriteLogLine(QStringLiteral("Settings: could not rewrite %1: %2").arg(path, result.error));
  }
}
