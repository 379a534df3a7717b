/*
 * Converts between UTF-16 and the reader's UTF-8, in which a lone surrogate travels as its own
 * three-byte sequence, and checks bytes as strict UTF-8. Utf8Length sizes the buffer that
 * WriteUtf8 fills, so the two must agree byte for byte; ToUtf8 pairs them. AppendUtf8 decodes
 * through CodePointAt and PutCodePoint, and it backs both FromUtf8 and Utf8::appendTo. Each loop
 * first takes a run of ASCII a word at a time, then falls back to one character.
 */
#include "support/XmlText.h"

#include <QChar>

namespace xml_text {

namespace {

// One bit per byte: a word ANDed with it is zero only when all eight bytes are below 0x80.
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// memcpy reads eight bytes at any alignment without breaking aliasing rules.
inline uint64_t Load8(const uchar* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The code units a code point takes, written at `out`; a surrogate (from a
// lone one in the text) stands for itself.
inline char16_t* PutCodePoint(char16_t* out, char32_t code) {
  if (code > 0xFFFF) {
    *out++ = QChar::highSurrogate(code);
    *out++ = QChar::lowSurrogate(code);
  } else {
    *out++ = char16_t(code);
  }
  return out;
}

}  // namespace

qsizetype Utf8::nameCharSlow(qsizetype at, bool first) const {
  const qsizetype n = charLength(at);
  // Beyond U+FFFF a character is a pair of surrogates, each a name character.
  if (chars[at] >= 0xF0) return n;
  const char32_t code = CodePointAt(chars, length, at);
  // Shorter sequences decode to at most U+FFFF, so the narrowing keeps the whole code point.
  const char16_t unit = char16_t(code);
  return (first ? IsXmlNameStartChar(unit) : IsXmlNameChar(unit)) ? n : 0;
}

void Utf8::appendTo(QString& out, qsizetype from, qsizetype count) const {
  AppendUtf8(out, data(from), count);
}

qsizetype Utf8Length(QStringView text) {
  const char16_t* in = text.utf16();
  const qsizetype n = text.size();
  // Every unit costs at least one byte, and each step adds the extra: U+00E9 adds one (two bytes),
  // U+20AC adds two (three bytes), and a surrogate pair adds two to its two units (four bytes).
  qsizetype bytes = n;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = in[i];
    if (c < 0x80) continue;
    if (c < 0x800) {
      bytes += 1;
    } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
      bytes += 2;  // four bytes for the pair's two units
      ++i;
    } else {
      bytes += 2;
    }
  }
  return bytes;
}

char* WriteUtf8(QStringView text, char* out) {
  const char16_t* in = text.utf16();
  const qsizetype n = text.size();
  uchar* o = reinterpret_cast<uchar*>(out);
  qsizetype i = 0;
  while (i < n) {
    // Four ASCII units at a time.
    if (i + 4 <= n) {
      uint64_t word;
      std::memcpy(&word, in + i, sizeof word);
      // Masks the bits above 0x7F in each 16-bit unit: zero means all four units are ASCII.
      if ((word & 0xFF80FF80FF80FF80ull) == 0) {
        o[0] = uchar(in[i]);
        o[1] = uchar(in[i + 1]);
        o[2] = uchar(in[i + 2]);
        o[3] = uchar(in[i + 3]);
        o += 4;
        i += 4;
        continue;
      }
    }
    char32_t c = in[i++];
    if (c < 0x80) {
      *o++ = uchar(c);
    } else if (c < 0x800) {
      *o++ = uchar(0xC0 | (c >> 6));
      *o++ = uchar(0x80 | (c & 0x3F));
    } else {
      // A lone surrogate takes the three-byte branch and is written as itself, as Utf8Length
      // counted it.
      if (QChar::isHighSurrogate(c) && i < n && QChar::isLowSurrogate(in[i])) {
        c = QChar::surrogateToUcs4(char16_t(c), in[i++]);
        *o++ = uchar(0xF0 | (c >> 18));
        *o++ = uchar(0x80 | ((c >> 12) & 0x3F));
      } else {
        *o++ = uchar(0xE0 | (c >> 12));
      }
      *o++ = uchar(0x80 | ((c >> 6) & 0x3F));
      *o++ = uchar(0x80 | (c & 0x3F));
    }
  }
  return reinterpret_cast<char*>(o);
}

QByteArray ToUtf8(QStringView text) {
  QByteArray out(Utf8Length(text), Qt::Uninitialized);
  WriteUtf8(text, out.data());
  return out;
}

void AppendUtf8(QString& out, const char* bytes, qsizetype size) {
  if (size <= 0) return;
  const qsizetype old = out.size();
  out.resize(old + size);  // a unit a byte at most
  char16_t* const start = reinterpret_cast<char16_t*>(out.data()) + old;
  char16_t* o = start;
  const uchar* s = reinterpret_cast<const uchar*>(bytes);
  qsizetype i = 0;
  while (i < size) {
    if (i + 8 <= size && (Load8(s + i) & kHighBits) == 0) {
      for (int k = 0; k < 8; ++k) o[k] = s[i + k];
      o += 8;
      i += 8;
      continue;
    }
    const uchar c = s[i];
    if (c < 0x80) {
      *o++ = c;
      ++i;
      continue;
    }
    o = PutCodePoint(o, CodePointAt(s, size, i));
    // A sequence cut off by the end is consumed only up to the end, so the loop never reads past
    // size; CodePointAt gave its lead byte as the code point.
    i += std::min(SequenceLength(c), size - i);
  }
  // Drops the units that the resize reserved but decoding did not use: the three bytes of U+20AC
  // leave one unit and free two.
  out.truncate(old + (o - start));
}

QString FromUtf8(const char* bytes, qsizetype size) {
  QString out = QStringLiteral("");
  AppendUtf8(out, bytes, size);
  return out;
}

qsizetype Utf16Length(const char* bytes, qsizetype size) {
  qsizetype units = 0;
  const uchar* s = reinterpret_cast<const uchar*>(bytes);
  for (qsizetype i = 0; i < size; ++i) {
    // Each byte that is not a continuation byte starts one unit, and a four-byte lead counts once
    // more for its second surrogate.
    if ((s[i] & 0xC0) != 0x80) ++units;
    if (s[i] >= 0xF0) ++units;
  }
  return units;
}

bool IsValidUtf8(const char* bytes, qsizetype size, bool partial, qsizetype* checked) {
  const uchar* s = reinterpret_cast<const uchar*>(bytes);
  qsizetype i = 0;
  auto done = [&](qsizetype at, bool valid) {
    if (checked) *checked = at;
    return valid;
  };
  while (i < size) {
    // Sixteen ASCII bytes at a time.
    if (i + 16 <= size && ((Load8(s + i) | Load8(s + i + 8)) & kHighBits) == 0) {
      i += 16;
      continue;
    }
    const uchar c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    qsizetype n;
    uchar low = 0x80, high = 0xBF;  // the second byte's range
    // 0x80 to 0xC1 and leads above 0xF4 fall to the rejecting branch: they are continuation bytes
    // or start only overlong or out-of-range forms.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (c == 0xE0) low = 0xA0;  // not overlong
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;  // at most U+10FFFF
    } else {
      return done(i, false);
    }
    for (qsizetype k = 1; k < n; ++k) {
      // With partial, a sequence cut off by the end is accepted so far, and *checked marks its
      // lead so the next call starts there.
      if (i + k >= size) return done(i, partial);
      const uchar next = s[i + k];
      if (k == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) return done(i, false);
    }
    i += n;
  }
  return done(size, true);
}

}  // namespace xml_text
