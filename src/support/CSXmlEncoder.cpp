#include "support/CSXmlEncoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "support/Categories.h"
#include "support/ShortText.h"

const QString g_xmlPrefix = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
const QString g_svgNamespace = QStringLiteral("http://www.w3.org/2000/svg");

namespace {

// What a character of the text becomes in the markup: the four markup
// characters become entities; control characters other than tab, line feed
// and carriage return cannot stand in the text, so they become blanks, and
// so do the noncharacters U+FFFE and U+FFFF, which no XML reader accepts
// (the rules of AppendEscapedForHtml). Null for a character that stays.
const char* Escape(char16_t c) {
  switch (c) {
    case u'&':
      return "&amp;";
    case u'<':
      return "&lt;";
    case u'>':
      return "&gt;";
    case u'"':
      return "&quot;";
    default:
      break;
  }
  if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F) || c >= 0xFFFE) return " ";
  return nullptr;
}

// The longest a UTF-16 unit grows to: an escape ("&quot;").
constexpr qsizetype kMaxBytesPerUnit = 6;

// The ASCII characters that stand in escaped text as they are: the bulk of
// what is written, looked up rather than tested one rule after another.
constexpr auto kPlainAscii = [] {
  std::array<bool, 0x80> plain{};
  for (char16_t c = 0; c < 0x80; ++c) plain[c] = c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c < 0x7F);
  for (const char16_t c : {u'&', u'<', u'>', u'"'}) plain[c] = false;
  return plain;
}();

// Room made at the end of a byte array for at most a known number of bytes,
// written straight into memory; what was not used is given back when the
// writer ends. One growth of the array for a whole tag instead of one for
// each of its pieces.
class Room {
 public:
  Room(QByteArray& out, qsizetype most) : m_out(out) {
    const qsizetype start = out.size();
    out.resize(start + most);
    m_begin = out.data();
    m_at = m_begin + start;
  }
  ~Room() { m_out.truncate(m_at - m_begin); }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  // The most bytes text of this many UTF-16 units takes.
  static qsizetype most(QStringView text, bool escape) { return text.size() * (escape ? kMaxBytesPerUnit : 3); }

  void put(char c) { *m_at++ = c; }
  void put(const char* bytes, qsizetype length) {
    std::memcpy(m_at, bytes, size_t(length));
    m_at += length;
  }
  void put(const QByteArray& bytes) { put(bytes.constData(), bytes.size()); }
  void tabs(qsizetype count) {
    std::memset(m_at, '\t', size_t(count));
    m_at += count;
  }
  // The text as UTF-8, escaped when asked. A surrogate pair becomes its
  // character's four bytes; a surrogate standing alone becomes '?', as
  // QString::toUtf8 makes it.
  void utf8(QStringView text, bool escape) {
    const qsizetype length = text.size();
    const char16_t* units = text.utf16();
    char* at = m_at;
    for (qsizetype i = 0; i < length; ++i) {
      const char16_t c = units[i];
      if (c < 0x80 && (!escape || kPlainAscii[c])) {
        *at++ = char(c);
        continue;
      }
      if (escape) {
        if (const char* replacement = Escape(c)) {
          while (*replacement) *at++ = *replacement++;
          continue;
        }
      }
      if (c < 0x80) {
        *at++ = char(c);
      } else if (c < 0x800) {
        *at++ = char(0xC0 | (c >> 6));
        *at++ = char(0x80 | (c & 0x3F));
      } else if (c < 0xD800 || c > 0xDFFF) {
        *at++ = char(0xE0 | (c >> 12));
        *at++ = char(0x80 | ((c >> 6) & 0x3F));
        *at++ = char(0x80 | (c & 0x3F));
      } else if (c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        const char32_t code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
        *at++ = char(0xF0 | (code >> 18));
        *at++ = char(0x80 | ((code >> 12) & 0x3F));
        *at++ = char(0x80 | ((code >> 6) & 0x3F));
        *at++ = char(0x80 | (code & 0x3F));
        ++i;
      } else {
        *at++ = '?';
      }
    }
    m_at = at;
  }

 private:
  QByteArray& m_out;
  char* m_begin;
  char* m_at;
};

void AppendUtf8(QByteArray& out, QStringView text, bool escape) {
  if (text.isEmpty()) return;
  Room room(out, Room::most(text, escape));
  room.utf8(text, escape);
}

}  // namespace

CSXmlEncoder::CSXmlEncoder(qsizetype capacity) {
  if (capacity > 0) m_xml.reserve(capacity);
  AppendUtf8(m_xml, g_xmlPrefix, false);
}

CSXmlEncoder::CSXmlEncoder(QByteArray text, bool declaration) : m_xml(std::move(text)) {
  if (declaration) AppendUtf8(m_xml, g_xmlPrefix, false);
}

CSXmlEncoder CSXmlEncoder::appendingTo(QByteArray text) {
  return CSXmlEncoder(std::move(text), true);
}

CSXmlEncoder CSXmlEncoder::createForSvg() {
  CSXmlEncoder encoder(QByteArray(), false);
  encoder.m_svg = true;
  return encoder;
}

void CSXmlEncoder::saveInsertionPoint() {
  m_insertionStack.push_back({m_level, writtenLength()});
}

void CSXmlEncoder::beginInsertion() {
  if (m_inserting || m_insertionStack.empty()) return;
  const InsertionPoint& point = m_insertionStack.back();
  // The text stays where it is: cutting off and putting back what follows
  // the point would copy it twice, however long it is.
  m_insertAt = std::clamp<qsizetype>(point.length, 0, m_xml.size());
  m_inserted.clear();
  m_savedLevel = m_level;
  m_savedPendingChild = m_pendingChild;
  m_level = point.level;
  m_inserting = true;
}

void CSXmlEncoder::endInsertion() {
  if (!m_inserting) return;
  m_level = m_savedLevel;
  m_inserting = false;
  cancelInsertion();
  const bool tail = m_insertAt < m_xml.size();
  m_xml.insert(m_insertAt, m_inserted);
  m_inserted = QByteArray();
  // The text now ends with what was written last before the insertion.
  if (tail) m_pendingChild = m_savedPendingChild;
}

void CSXmlEncoder::cancelInsertion() {
  if (!m_insertionStack.empty()) m_insertionStack.pop_back();
}

void CSXmlEncoder::streamTo(Sink sink, qsizetype chunk) {
  m_sink = std::move(sink);
  m_chunk = std::max<qsizetype>(chunk, 1);
  m_sinkFailed = false;
  handOnFullChunk();
}

bool CSXmlEncoder::finishStream() {
  if (m_sink) handOn(m_xml.size());
  m_sink = nullptr;
  return !m_sinkFailed;
}

void CSXmlEncoder::handOn(qsizetype length) {
  // A saved point holds a length of the text, which must stay whole.
  if (m_inserting || !m_insertionStack.empty() || length <= 0) return;
  // Every piece ends where a line does, never inside a character.
  if (!m_sinkFailed) m_sinkFailed = !m_sink(QByteArrayView(m_xml.constData(), length));
  m_xml.remove(0, length);
}

void CSXmlEncoder::addAttribute(const QString& name, const QString& value) {
  if (value.isEmpty()) return;
  Room room(m_attributes, Room::most(name, false) + Room::most(value, true) + 4);
  room.put(' ');
  room.utf8(name, false);
  room.put("=\"", 2);
  room.utf8(value, true);
  room.put('"');
}

void CSXmlEncoder::addAttributeWithNumber(const QString& name, int32_t number) {
  m_attributes.append(' ');
  AppendUtf8(m_attributes, name, false);
  m_attributes.append("=\"", 2);
  m_attributes.append(QByteArray::number(number));
  m_attributes.append('"');
}

void CSXmlEncoder::addTag(const QString& name, const QString& value) {
  addTag(name, QStringView(value));
}

void CSXmlEncoder::addTag(const QString& name, QStringView value) {
  if (name.isNull() || value.isNull()) return;
  writeTag(name, value.isEmpty() ? TagKind::empty : TagKind::whole, value, false);
}

void CSXmlEncoder::addTagWithNumber(const QString& name, int32_t number) {
  addTagWithLongNumber(name, number);
}

void CSXmlEncoder::addTagWithLongNumber(const QString& name, int64_t number) {
  writeTag(name, TagKind::whole, ShortText<kLongestDecimal>().appendNumber(number).view(), true);
}

bool CSXmlEncoder::insertionPointAtEnd() const {
  const qsizetype length = writtenLength();
  for (const InsertionPoint& point : m_insertionStack)
    if (point.length >= length) return true;
  return false;
}

void CSXmlEncoder::closeTag(const QString& name) {
  // An unmatched close must not wrap the level round to an endless indent.
  if (m_level > 0) --m_level;
  // An element with nothing inside closes on its open tag's line, unless an
  // insertion point was saved right after the open tag: pulling the end tag
  // up would put that point inside the end tag, and an insertion there
  // would break the text. The end tag then takes a line of its own.
  // (An insertion that has written nothing yet has its own point at its
  // end, so the line feed taken back is always one it wrote.)
  QByteArray& xml = out();
  const bool sameLine = m_pendingChild && xml.endsWith('\n') && !insertionPointAtEnd();
  if (sameLine) xml.chop(1);
  m_pendingChild = false;
  {
    const qsizetype tabs = sameLine ? 0 : qsizetype(m_level);
    Room room(xml, tabs + Room::most(name, false) + 4);
    room.tabs(tabs);
    room.put("</", 2);
    room.utf8(name, false);
    room.put(">\n", 2);
  }
  handOnFullChunk();
}

void CSXmlEncoder::openTag(const QString& name, const QString& value, bool safeValue) {
  writeTag(name, value.isNull() ? TagKind::open : (value.isEmpty() ? TagKind::empty : TagKind::whole), value,
           safeValue);
}

void CSXmlEncoder::writeTag(const QString& name, TagKind kind, QStringView value, bool safeValue) {
  m_pendingChild = false;
  QByteArray& xml = out();
  const bool svgNamespace = m_svg && m_empty;
  const qsizetype tabs = qsizetype(m_level);
  const qsizetype nameBytes = Room::most(name, false);
  // Tabs, "<", the name, the attributes, then at most three more ("/>" and
  // the line feed) before a value; a value adds itself, "</", the name and
  // ">".
  qsizetype most = tabs + 1 + nameBytes + m_attributes.size() + 3;
  if (svgNamespace) most += 9 + Room::most(g_svgNamespace, false);
  if (kind == TagKind::whole) most += Room::most(value, !safeValue) + nameBytes + 3;
  {
    Room room(xml, most);
    room.tabs(tabs);
    room.put('<');
    room.utf8(name, false);
    if (svgNamespace) {
      room.put(" xmlns=\"", 8);
      room.utf8(g_svgNamespace, false);
      room.put('"');
    }
    room.put(m_attributes);
    if (kind == TagKind::open) {
      room.put('>');
    } else if (kind == TagKind::empty) {
      room.put("/>", 2);
    } else {
      room.put('>');
      room.utf8(value, !safeValue);
      room.put("</", 2);
      room.utf8(name, false);
      room.put('>');
    }
    room.put('\n');
  }
  m_attributes.truncate(0);
  if (kind == TagKind::open) {
    ++m_level;
    m_pendingChild = true;
  }
  m_empty = false;
  handOnFullChunk();
}
