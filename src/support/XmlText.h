#pragma once
// XML text as the reader scans it: UTF-16 code units or UTF-8 bytes behind
// one small interface, so that the scanning functions are written once for
// both; and the conversions between the two forms.
//
// The UTF-8 the reader holds may carry a lone UTF-16 surrogate as its
// three-byte sequence (text that came as a QString with one), so that such a
// text reads back exactly as it was given; data and files are checked as
// strict UTF-8 before they are read.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <cstring>

#include "support/XmlHelpers.h"

namespace xml_text {

// Letters, ":" and "_" start a name; digits, "-" and "." may follow.
constexpr std::array<bool, 128> MakeNameTable(bool start) {
  std::array<bool, 128> table{};
  for (int c = 0; c < 128; ++c)
    table[size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '_' ||
                       (!start && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
  return table;
}
inline constexpr std::array<bool, 128> kNameStartChars = MakeNameTable(true);
inline constexpr std::array<bool, 128> kNameChars = MakeNameTable(false);

// Control characters that XML does not allow in text, which the writer puts
// down as a space.
constexpr bool IsStrayControl(char16_t c) {
  return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F);
}

// The text in UTF-16 code units.
struct Utf16 {
  const char16_t* chars = nullptr;
  qsizetype length = 0;

  Utf16() = default;
  Utf16(QStringView text) : chars(text.utf16()), length(text.size()) {}
  qsizetype size() const { return length; }
  char16_t operator[](qsizetype i) const { return chars[i]; }
  QStringView view(qsizetype from, qsizetype count) const { return QStringView(chars + from, count); }
  qsizetype find(char c, qsizetype from) const { return QStringView(chars, length).indexOf(QChar(uchar(c)), from); }
  qsizetype find(QLatin1StringView what, qsizetype from) const {
    return QStringView(chars, length).indexOf(what, from);
  }
  bool startsWithAt(qsizetype at, QLatin1StringView what) const {
    if (at < 0 || length - at < what.size()) return false;
    for (qsizetype k = 0; k < what.size(); ++k)
      if (chars[at + k] != char16_t(uchar(what[k].toLatin1()))) return false;
    return true;
  }
  bool equalAt(qsizetype at, Utf16 what) const {
    return at >= 0 && length - at >= what.length &&
           std::memcmp(chars + at, what.chars, size_t(what.length) * sizeof(char16_t)) == 0;
  }
  // The length of the name character at `at` (a first one when `first`), 0
  // when none stands there. Surrogates count as name characters.
  qsizetype nameCharAt(qsizetype at, bool first) const {
    const char16_t c = chars[at];
    if (c < 0x80) return (first ? kNameStartChars : kNameChars)[c] ? 1 : 0;
    return (first ? IsXmlNameStartChar(c) : IsXmlNameChar(c)) ? 1 : 0;
  }
  // The length of the character at `at`, and how many UTF-16 units it takes.
  qsizetype charLength(qsizetype) const { return 1; }
  int unitsAt(qsizetype) const { return 1; }
  // The length of a control character the writer writes as a space, 0 when
  // none stands there.
  qsizetype strayControlAt(qsizetype at) const { return IsStrayControl(chars[at]) ? 1 : 0; }
  void appendTo(QString& out, qsizetype from, qsizetype count) const {
    out.append(reinterpret_cast<const QChar*>(chars + from), count);
  }
};

// The length of the UTF-8 sequence a byte leads (1 for a stray byte).
constexpr qsizetype SequenceLength(uchar lead) {
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The code point of the (well-formed) sequence at `at`.
inline char32_t CodePointAt(const uchar* s, qsizetype length, qsizetype at) {
  const uchar lead = s[at];
  const qsizetype n = SequenceLength(lead);
  if (n == 1 || at + n > length) return lead;
  char32_t code = n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
  for (qsizetype k = 1; k < n; ++k) code = (code << 6) | (s[at + k] & 0x3F);
  return code;
}

// The text in UTF-8 bytes.
struct Utf8 {
  const uchar* chars = nullptr;
  qsizetype length = 0;

  Utf8() = default;
  Utf8(const char* text, qsizetype size) : chars(reinterpret_cast<const uchar*>(text)), length(size) {}
  Utf8(QByteArrayView text) : Utf8(text.data(), text.size()) {}
  qsizetype size() const { return length; }
  uchar operator[](qsizetype i) const { return chars[i]; }
  const char* data(qsizetype from = 0) const { return reinterpret_cast<const char*>(chars) + from; }
  QByteArrayView view(qsizetype from, qsizetype count) const { return QByteArrayView(data(from), count); }
  qsizetype find(char c, qsizetype from) const {
    if (from < 0) from = 0;
    if (from >= length) return -1;
    const void* found = std::memchr(chars + from, uchar(c), size_t(length - from));
    return found ? static_cast<const uchar*>(found) - chars : -1;
  }
  qsizetype find(QLatin1StringView what, qsizetype from) const {
    if (from < 0) from = 0;
    if (what.isEmpty()) return from <= length ? from : -1;
    if (length - from < what.size()) return -1;
    const void* found = memmem(chars + from, size_t(length - from), what.data(), size_t(what.size()));
    return found ? static_cast<const uchar*>(found) - chars : -1;
  }
  bool startsWithAt(qsizetype at, QLatin1StringView what) const {
    return at >= 0 && length - at >= what.size() && std::memcmp(chars + at, what.data(), size_t(what.size())) == 0;
  }
  bool equalAt(qsizetype at, Utf8 what) const {
    return at >= 0 && length - at >= what.length && std::memcmp(chars + at, what.chars, size_t(what.length)) == 0;
  }
  qsizetype nameCharAt(qsizetype at, bool first) const {
    const uchar c = chars[at];
    if (c < 0x80) return (first ? kNameStartChars : kNameChars)[c] ? 1 : 0;
    return nameCharSlow(at, first);
  }
  qsizetype charLength(qsizetype at) const {
    const qsizetype n = SequenceLength(chars[at]);
    return at + n <= length ? n : length - at;
  }
  // Characters beyond U+FFFF take two units.
  int unitsAt(qsizetype at) const { return chars[at] >= 0xF0 ? 2 : 1; }
  qsizetype strayControlAt(qsizetype at) const {
    const uchar c = chars[at];
    if (c < 0x80) return IsStrayControl(c) ? 1 : 0;
    // U+0080 to U+009F.
    return c == 0xC2 && at + 1 < length && chars[at + 1] <= 0x9F ? 2 : 0;
  }
  void appendTo(QString& out, qsizetype from, qsizetype count) const;

 private:
  qsizetype nameCharSlow(qsizetype at, bool first) const;
};

// ---- Conversions ----

// The text as UTF-8, a lone surrogate as its own three bytes.
QByteArray ToUtf8(QStringView text);
// How many bytes ToUtf8 makes of the text, and the same written at `out`
// (which has room for them); answers the end of what was written.
qsizetype Utf8Length(QStringView text);
char* WriteUtf8(QStringView text, char* out);
// Appends the UTF-8 text (as ToUtf8 writes it, or strict UTF-8) to `out`.
void AppendUtf8(QString& out, const char* bytes, qsizetype size);
// The UTF-8 text as a string; empty, never null, when there are no bytes.
QString FromUtf8(const char* bytes, qsizetype size);
// How many UTF-16 units the UTF-8 text takes.
qsizetype Utf16Length(const char* bytes, qsizetype size);
// Whether the bytes are UTF-8 as the system's decoder accepts it: no
// overlong forms, no surrogates, nothing above U+10FFFF. With `partial`, a
// sequence cut off by the end is left for later: *checked is where the whole
// sequences end (the end of the bytes otherwise).
bool IsValidUtf8(const char* bytes, qsizetype size, bool partial, qsizetype* checked);

}  // namespace xml_text
