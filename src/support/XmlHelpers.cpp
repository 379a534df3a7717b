/*
 * Scans XML text without fully parsing it: it skips comments, declarations and entity references
 * between tags, finds the end tag that closes an element, and classifies name characters. Each
 * scanner is a template over a text view (Utf16 or Utf8) that supplies size, indexing, find,
 * startsWithAt, equalAt and nameCharAt, so the same code serves UTF-16 and UTF-8 input through the
 * thin public overloads. Positions are indexes into the text, and -1 marks text that ends before
 * the construct does. ReadXmlChildren instead walks a CSXmlDecoder and hands each child to a
 * callback or skips it.
 */
#include "support/XmlHelpers.h"

#include <QChar>

#include "support/CSXmlDecoder.h"
#include "support/XmlText.h"

namespace {

using xml_text::Utf16;
using xml_text::Utf8;

constexpr bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Index just past the first `close` at or after `from` (the end of a comment
// or CDATA section); -1 when the text ends first.
template <typename Text>
qsizetype PastClose(const Text& text, qsizetype from, QLatin1StringView close) {
  const qsizetype end = text.find(close, from);
  return end < 0 ? -1 : end + close.size();
}

// Index just past "&name;" or "&#digits;" at `at`, or -1 when no reference stands there.
template <typename Text>
qsizetype EntityReferenceEnd(const Text& text, qsizetype at) {
  // Starts just past the '&'. For "&#x1F;" at 0: '#' moves p to 2, 'x' to 3, the two hex digits to
  // 5, and the ';' there gives 6.
  qsizetype p = at + 1;
  const qsizetype length = text.size();
  if (p < length && text[p] == u'#') {
    ++p;
    const bool hex = p < length && text[p] == u'x';
    if (hex) ++p;
    const qsizetype digits = p;
    while (p < length && (hex ? IsHexDigit(text[p]) : text[p] >= u'0' && text[p] <= u'9')) ++p;
    if (p == digits) return -1;
  } else {
    // nameCharAt answers how far to step over a name character, 0 when none stands there; true is
    // passed only for the first character, so "&1;" is rejected.
    qsizetype step = p < length ? text.nameCharAt(p, true) : 0;
    if (step == 0) return -1;
    while (step > 0) {
      p += step;
      step = p < length ? text.nameCharAt(p, false) : 0;
    }
  }
  return p < length && text[p] == u';' ? p + 1 : -1;
}

// Index just past the declaration that starts with "<!" at `at`, balancing
// angle brackets; -1 when the text ends first.
template <typename Text>
qsizetype DeclarationEnd(const Text& text, qsizetype at) {
  const qsizetype length = text.size();
  // The opening "<" of "<!" makes the depth 1. Each nested "<" raises it, so in "<!DOCTYPE a
  // [<!ENTITY b 'c'>]>" the inner '>' only drops the depth back to 1, and the last one returns.
  int64_t depth = 0;
  qsizetype p = at;
  while (p < length) {
    const char16_t c = text[p];
    if (c == u'<') {
      if (text.startsWithAt(p, QLatin1StringView("<!--"))) {
        p = PastClose(text, p + 4, QLatin1StringView("-->"));
        if (p < 0) return -1;
        continue;
      }
      ++depth;
    } else if (c == u'>') {
      if (--depth <= 0) return p + 1;
    } else if (c == u'"' || c == u'\'') {
      const qsizetype end = text.find(char(c), p + 1);
      if (end < 0) return -1;
      p = end + 1;
      continue;
    }
    ++p;
  }
  return -1;
}

// Index of the ">" that ends the tag whose name ends at `from`, passing over
// quoted attribute values; -1 when the text ends first.
template <typename Text>
qsizetype TagEnd(const Text& text, qsizetype from) {
  const qsizetype length = text.size();
  for (qsizetype p = from; p < length; ++p) {
    const char16_t c = text[p];
    if (c == u'>') return p;
    // A '>' inside a quoted attribute value does not end the tag.
    if (c == u'"' || c == u'\'') {
      const qsizetype end = text.find(char(c), p + 1);
      if (end < 0) return -1;
      p = end;
    }
  }
  return -1;
}

// Moves *index past blanks, comments and declarations. It answers kXmlSkipOK at a tag or the end
// of the text, textResult where text or CDATA begins, and kXmlSkipFailed for an unterminated
// construct. The index is first clamped into [0, length].
template <typename Text>
int SkipComments(const Text& text, qsizetype* index, bool textAllowed, bool stopAfterOne) {
  const qsizetype length = text.size();
  qsizetype p = *index < 0 ? 0 : (*index > length ? length : *index);
  const int textResult = textAllowed ? kXmlSkipText : kXmlSkipFailed;
  for (;;) {
    while (p < length && IsXmlBlank(text[p])) ++p;
    if (p >= length) {
      *index = length;
      return kXmlSkipOK;
    }
    const char16_t c = text[p];
    if (c == u'<') {
      // Any '<' not followed by '!' is taken as a tag and ends the skip.
      if (p + 1 >= length || text[p + 1] != u'!') {
        *index = p;
        return kXmlSkipOK;
      }
      qsizetype end;
      if (text.startsWithAt(p, QLatin1StringView("<!--"))) {
        end = PastClose(text, p + 4, QLatin1StringView("-->"));
      } else if (text.startsWithAt(p, QLatin1StringView("<![CDATA["))) {
        *index = p;  // character data where a tag belongs
        return textResult;
      } else {
        end = DeclarationEnd(text, p);
      }
      if (end < 0) {
        *index = p;
        return kXmlSkipFailed;
      }
      p = end;
      if (stopAfterOne) {
        *index = p;
        return kXmlSkipOK;
      }
      continue;
    }
    // Only where text is not allowed is a whole reference passed over like a blank; a bare '&'
    // falls through and ends the skip as text.
    if (c == u'&' && !textAllowed) {
      const qsizetype end = EntityReferenceEnd(text, p);
      if (end > 0) {
        p = end;
        continue;
      }
    }
    *index = p;
    return textResult;
  }
}

// Answers the index of the '<' of the end tag that closes an element whose start tag ends before
// `from`. Nested elements of the same name are counted: from 3 in "<a><a/></a>", the self-closed
// child adds nothing and 7 is returned.
template <typename Text>
qsizetype FindEndTag(const Text& text, qsizetype from, const Text& name) {
  const qsizetype length = text.size();
  if (name.size() == 0) return -1;
  int64_t depth = 1;
  qsizetype p = from < 0 ? 0 : from;
  while (p < length) {
    p = text.find('<', p);
    if (p < 0) return -1;
    if (text.startsWithAt(p, QLatin1StringView("<!--"))) {
      p = PastClose(text, p + 4, QLatin1StringView("-->"));
      if (p < 0) return -1;
      continue;
    }
    if (text.startsWithAt(p, QLatin1StringView("<![CDATA["))) {
      p = PastClose(text, p + 9, QLatin1StringView("]]>"));
      if (p < 0) return -1;
      continue;
    }
    const bool closing = p + 1 < length && text[p + 1] == u'/';
    const qsizetype nameStart = p + (closing ? 2 : 1);
    const qsizetype nameEnd = nameStart + name.size();
    // The character after the name must not continue it, so "a" does not match "<ab>".
    const bool sameName = text.equalAt(nameStart, name) && (nameEnd >= length || !text.nameCharAt(nameEnd, false));
    if (!sameName) {
      // Resumes just after the '<', so a tag of another name is searched through rather than
      // skipped.
      p = nameStart;
      continue;
    }
    if (closing) {
      if (--depth == 0) return p;
      p = nameEnd;
      continue;
    }
    const qsizetype end = TagEnd(text, nameEnd);
    if (end < 0) return -1;
    // A start tag ending in "/>" closes itself and adds no depth.
    if (text[end - 1] != u'/') ++depth;
    p = end + 1;
  }
  return -1;
}

}  // namespace

bool IsXmlNameStartChar(char16_t c) {
  // Above ASCII, either half of a surrogate pair is accepted, so a character beyond the basic
  // plane passes without its letter being checked.
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u':' || c == u'_';
  return QChar::isLetter(c) || QChar::isSurrogate(c);
}

bool IsXmlNameChar(char16_t c) {
  if (c < 0x80) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u':' || c == u'_' ||
           c == u'-' || c == u'.';
  }
  // 0xB7 is the middle dot, allowed inside a name but not at its start.
  return QChar::isLetterOrNumber(c) || QChar::isMark(c) || QChar::isSurrogate(c) || c == 0xB7;
}

qsizetype XmlDeclarationEnd(QStringView text, qsizetype at) {
  return DeclarationEnd(Utf16(text), at);
}

qsizetype XmlDeclarationEnd(QByteArrayView utf8, qsizetype at) {
  return DeclarationEnd(Utf8(utf8), at);
}

int SkipXmlComments(QStringView text, qsizetype* index, bool textAllowed, bool stopAfterOne) {
  return SkipComments(Utf16(text), index, textAllowed, stopAfterOne);
}

int SkipXmlComments(QByteArrayView utf8, qsizetype* index, bool textAllowed, bool stopAfterOne) {
  return SkipComments(Utf8(utf8), index, textAllowed, stopAfterOne);
}

qsizetype FindXmlEndTag(QStringView text, qsizetype from, QStringView name) {
  return FindEndTag(Utf16(text), from, Utf16(name));
}

qsizetype FindXmlEndTag(QByteArrayView utf8, qsizetype from, QByteArrayView name) {
  return FindEndTag(Utf8(utf8), from, Utf8(name));
}
bool ReadXmlChildren(CSXmlDecoder& decoder, int32_t key, const std::function<void(CSXmlDecoder&)>& onValue,
                     const std::function<bool(CSXmlDecoder&)>& onElement) {
  if (!decoder.startTag()) return false;
  if (decoder.endTag()) return true;  // "<name/>" or an element holding a value
  // The level at the element's start tag is what separates its own end tag from deeper ones.
  const int64_t level = decoder.level();
  while (decoder.getNextTag()) {
    if (decoder.endTag() && !decoder.startTag()) {
      // Children are read or skipped whole, so an end tag at the element's
      // own level closes it; deeper ones end what a reader left part read.
      if (decoder.level() >= level) continue;
      // The element counts as read only if the closing end tag carries the element's own key.
      return decoder.key() == key;
    }
    if (!decoder.endTag()) {
      if (!onElement) {
        decoder.skipTag();
      } else if (!onElement(decoder)) {
        return false;
      }
      continue;
    }
    // What remains is a child that is both start and end, empty or holding a value; without
    // onValue it is passed over.
    if (onValue) onValue(decoder);
  }
  return false;  // malformed, or the text ended inside the element
}
