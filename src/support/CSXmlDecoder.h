#pragma once
// A pull reader for the XML the application writes and for common SVG files:
// each getNextTag() moves to the next start or end tag and exposes its name,
// an integer key for the name, its attributes, its text value and the nesting
// level. Names become keys through a class-wide table that the application
// fills once at launch, or through a table of the reader's own. Not a
// validating parser: comments, declarations, CDATA sections, character
// references and the named entities are understood; general entities that
// the document type declares with a literal value are expanded (within
// bounds), and an SVG text that refers to an undeclared entity is refused.
// Every scan is linear in the text and stays inside it.
//
// The text is held as UTF-8 and read in place: a file is read into a buffer
// that later readings reuse, data is shared, and a string is converted
// once. A step allocates nothing in the common case: tag names are interned,
// attributes are kept as places in the text, and values and attributes are
// made into strings the first time they are asked for. Places in the text
// (charIndex(), bookmarks) count its bytes; the offsets that errors name
// count UTF-16 units, as an editor shows them.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "support/CSError.h"

using CSXmlKeyTable = QHash<QString, int32_t>;
using CSXmlAttributes = QHash<QString, QString>;

// Where skipTag() found the reader, for unskipTag().
struct CSXmlBookmark {
  qsizetype index = 0;
  int64_t level = 0;
};

// The key and name of a run of text read while mixed content is gathered.
constexpr int32_t kXmlTextRunKey = 55555;
extern const QString g_xmlTextRunName;  // "?"

// The largest file createWithFile() reads.
constexpr qint64 kMaxXmlFileBytes = qint64(512) * 1024 * 1024;

// The reason createWithFile() gives for a text that is not XML. Reading
// errors are "this is not a valid XML file (offset 0x%x)" and "malformed
// CDATA at offset 0x%x", with the offset in the text, and, for a document
// whose declared entities pass the expansion bounds, the one below with the
// offset of the reference that passed them.
extern const QString g_xmlUnknownFormatReason;  // "I don't understand the file format"
extern const QString g_xmlTooManyEntitiesError;  // "this XML file has too many entity expansions (offset 0x%x)"

class CSXmlDecoder {
 public:
  // A reader on the text, or null when the text, after leading blanks and
  // comments, does not begin with "<?xml" or "<svg" (the latter reads in SVG
  // mode).
  static std::unique_ptr<CSXmlDecoder> createWithString(const QString& text);
  // The same on UTF-8 data, read where it is (the data is shared, not
  // copied); null when the data is not UTF-8.
  static std::unique_ptr<CSXmlDecoder> createWithData(const QByteArray& utf8);
  // A string is used as it stands; anything else is taken as UTF-8 data.
  static std::unique_ptr<CSXmlDecoder> createWithStringOrData(const QVariant& stringOrData);
  // Reads the file as UTF-8. On failure answers null and, when `error` is
  // given, why: the system's error (POSIX domain, from ErrorForUnixError) when
  // the file cannot be opened or read or is larger than kMaxXmlFileBytes
  // (EFBIG); an OSStatus-domain error with code 0 (ErrorForReason) whose
  // reason is "the file is not UTF-8 text" or g_xmlUnknownFormatReason when
  // its text is not accepted. Never shows an alert.
  static std::unique_ptr<CSXmlDecoder> createWithFile(const QString& path, CSError* error);
  // The same, handing out the error's reason() as a text for the user.
  static std::unique_ptr<CSXmlDecoder> createWithFile(const QString& path, QString* reason = nullptr);

  CSXmlDecoder(const CSXmlDecoder&) = delete;
  CSXmlDecoder& operator=(const CSXmlDecoder&) = delete;
  ~CSXmlDecoder();

  // ---- The class-wide key table ----
  static CSXmlKeyTable sharedKeyDecoder();
  static void setSharedKeyDecoder(const CSXmlKeyTable& table);
  static void addDecoderKey(uint32_t key, const QString& tag);
  static void allowUnknownValues(bool) {}  // kept for callers; every value is allowed

  // This reader's own table; none means the class-wide one.
  const CSXmlKeyTable* keyDecoder() const { return m_ownKeys ? &*m_ownKeys : nullptr; }
  void setKeyDecoder(std::optional<CSXmlKeyTable> table);

  // ---- Stepping ----
  // The next start or end tag (or, while gathering mixed content, run of
  // text). false at the end of the text or on malformed text (error() is
  // then set and every later call answers false).
  bool getNextTag();
  bool isDone() const { return m_c.pos >= length() || !m_c.error.isNull(); }
  void forceDone() { m_c.pos = length(); }
  // For a start tag with content: moves to its own end tag (nested elements
  // of the same name counted) and reads it; to the end of the text when there
  // is none. Does nothing for an empty or complete element or an end tag.
  // Answers where the reader was, for unskipTag().
  CSXmlBookmark skipTag();
  void unskipTag(const CSXmlBookmark& bookmark);
  // Moves past the next literal "<name>" in the text; level 2, no value, no
  // attributes. false when there is none.
  bool skipToTag(const QString& name);
  // Reads the next tag and hands out its name (null when there is none), its
  // attributes and value; the reader itself does not move.
  QString followingTagWithAttributes(CSXmlAttributes* attributes, QString* value);
  // For a start tag with content: calls `visit` at each start tag inside it
  // (the current tag then being that one) until it answers false or the
  // element ends; the reader then stands where it stood.
  void visitNestedTags(const std::function<bool()>& visit);
  // For a start tag with content: the element's whole source text from its
  // open tag through its own end tag (nested elements of the same name
  // counted); the reader moves past it and its level drops by one. Null for
  // anything else; null, with the reader at the end of the text, when the
  // end tag is missing.
  QString extractTag();
  // For a start tag with content: reads through its end tag and makes the
  // value the text of the element and of everything inside it, pieces joined
  // by one blank where neither side has one. Key, name and attributes stay
  // those of the element; startTag() and endTag() are then both true.
  // Elements named `passedOver` inside it are read through, their text left
  // out.
  void coalesceMixedContent(QStringView passedOver = {});

  // ---- The current tag ----
  const QString& xmlTag() const { return m_c.interned ? m_c.interned->name : m_c.xmlTag; }
  int32_t key() const { return m_c.key; }
  const CSXmlAttributes& attributes() const {
    if (!m_c.attributesBuilt) buildAttributes();
    return m_c.attributes;
  }
  const QStringList& orderedAttributes() const {  // SVG mode only
    if (!m_c.attributesBuilt) buildAttributes();
    return m_c.orderedAttributes;
  }
  const QString& value() const {  // null when the element has none
    if (!m_c.valueBuilt) buildValue();
    return m_c.value;
  }
  // The same text without a string made for each value: it stays valid
  // until the reader moves on or is asked for another view.
  QStringView valueView() const;
  bool startTag() const { return m_c.startTag; }
  bool endTag() const { return m_c.endTag; }
  int64_t level() const { return m_c.level; }
  const QString& error() const { return m_c.error; }
  bool isSvg() const { return m_c.svg; }
  qsizetype charIndex() const { return m_c.pos; }
  // The length in bytes of the text read: the one given, with the entities
  // its document type declares expanded.
  qsizetype textSize() const { return length(); }
  qsizetype tagStartIndex() const { return m_c.tagStart; }

  bool allowNumericTags() const { return m_allowNumericTags; }
  void setAllowNumericTags(bool allow) { m_allowNumericTags = allow; }
  bool allowSpaceInAttr() const { return m_allowSpaceInAttr; }
  void setAllowSpaceInAttr(bool allow) { m_allowSpaceInAttr = allow; }

  // ---- Values and attributes ----
  int32_t integerValue() const;
  int64_t longValue() const;
  // The key of the value text (tag names double as values); 0 when absent.
  int32_t decodeValue() const;
  // The index of the first of the values equal to the text without regard to
  // case; 0 when none is, or when the text is empty.
  static int32_t decodeValue(QStringView text, const QStringList& values);
  static int32_t decodeValue(QStringView text, const char* const* values, int count);
  int32_t decodeValueFromValues(const char* const* values, int count) const;
  int32_t decodeAttribute(const QString& name, const char* const* values, int count) const;
  // The attribute's integer value; `absentValue` (0 unless the caller must
  // tell absence apart) when the tag has no such attribute.
  int32_t integerAttributeForTag(const QString& name, int32_t absentValue = 0) const;
  QString stringAttributeForTag(const QString& name) const;  // null when absent
  bool tagHasAttributes() const { return !m_c.attributeSpans.empty(); }

  // Decodes character references (hexadecimal and decimal; above U+FFFF as
  // surrogate pairs, invalid ones as U+FFFD) and the entities quot, lt, gt,
  // apos, nbsp (a blank) and amp in one pass; any other entity is removed.
  static QString decodeEscapes(QStringView text);

 private:
  class ReadBuffer;
  // A reader on the UTF-8 text that `bytes` or `buffer` holds, `size` bytes
  // from `from`.
  CSXmlDecoder(QByteArray bytes, std::unique_ptr<ReadBuffer> buffer, qsizetype from, qsizetype size);
  // The reader set at the text's first tag; null when the text is neither
  // XML nor SVG (see createWithString()).
  static std::unique_ptr<CSXmlDecoder> startReading(std::unique_ptr<CSXmlDecoder> decoder);
  // The reader on the text with the general entities its document type
  // declares expanded; the same reader, failed, when an SVG text refers to
  // an entity it does not declare or the expansion passes its bounds.
  static std::unique_ptr<CSXmlDecoder> withEntitiesExpanded(std::unique_ptr<CSXmlDecoder> decoder);

  // An attribute as it stands in the text: its name and its undecoded value.
  struct AttributeSpan {
    qsizetype nameStart;
    qsizetype nameLength;
    qsizetype valueStart;
    qsizetype valueLength;
  };
  // How the current value is held until it is asked for.
  enum class ValueForm : uint8_t {
    None,     // no value: null
    Plain,    // the text at valueStart, as it stands
    Escaped,  // the text at valueStart, with references to decode
    Built,    // already in `value`
  };

  // A tag name read before, with its key (when keyValid).
  struct InternedName {
    QString name;
    QByteArray utf8;
    uint32_t hash = 0;
    int32_t key = 0;
    bool keyValid = false;
  };

  // Everything a step changes, so that a peek can put it back.
  struct Cursor {
    qsizetype pos = 0;
    qsizetype tagStart = 0;
    qsizetype tagOpen = 0;  // the "<" of the current tag
    int64_t level = 0;
    QString error;
    const InternedName* interned = nullptr;  // the name, when it is interned
    QString xmlTag;                          // else the name
    QByteArray xmlTagUtf8;                   // and its bytes, when it came from the text
    int32_t key = 0;
    std::vector<AttributeSpan> attributeSpans;  // cleared, not freed, between tags
    qsizetype valueStart = 0;
    qsizetype valueLength = 0;
    ValueForm valueForm = ValueForm::None;
    bool startTag = false;
    bool endTag = false;
    bool started = false;
    bool haveRoot = false;
    bool svg = false;
    // Built from the spans and the value's place on first use.
    mutable bool attributesBuilt = true;
    mutable bool valueBuilt = true;
    mutable CSXmlAttributes attributes;
    mutable QStringList orderedAttributes;
    mutable QString value;
  };

  qsizetype length() const { return m_size; }
  uchar at(qsizetype i) const { return m_chars[i]; }
  QByteArrayView text() const { return QByteArrayView(m_text, m_size); }
  bool startsWithAt(qsizetype i, QLatin1StringView what) const;
  qsizetype find(QLatin1StringView what, qsizetype from) const;
  qsizetype skipBlanks(qsizetype p) const {
    const qsizetype n = length();
    while (p < n && (m_chars[p] == ' ' || m_chars[p] == '\t' || m_chars[p] == '\n' || m_chars[p] == '\r')) ++p;
    return p;
  }
  // Sets the error (when none is set yet) from a format whose %1 takes the offset.
  void failWith(const QString& format, qsizetype offset);
  void fail(qsizetype offset);
  void failCdata(qsizetype offset);
  int32_t lookUpKey(const QString& name) const;
  // Makes the name at `start` the current tag's name, with its key.
  void setTagName(qsizetype start, qsizetype size, uint32_t hash);
  void setTagName(const QString& name, int32_t key);
  // Makes every interned name look its key up again.
  void forgetKeys() const;
  // The interned entry of the name (added when new), its key current; null
  // once kMaxInternedNames names are known and this one is not among them.
  const InternedName* internedName(const char* name, qsizetype size, uint32_t hash) const;
  // The current tag's name in UTF-8, converted into `converted` when the
  // reader holds it only as a string.
  QByteArrayView tagNameUtf8(QByteArray* converted) const;
  // The text at a place as a string.
  QString textString(qsizetype start, qsizetype size) const;
  void buildAttributes() const;
  void buildValue() const;
  void setValue(QString value);
  void clearTag();
  // The last of the current tag's attributes called `name`; null if none.
  const AttributeSpan* findAttribute(QStringView name) const;
  QString attributeValue(const AttributeSpan& span) const;
  bool readAttributes(qsizetype p);
  bool readElementValue(qsizetype p);
  // At the ">" or "/>" that closes a start tag: reads the value, or ends an
  // empty element; anything else is an error.
  bool finishStartTag(qsizetype p);
  // Gathers text, CDATA sections and comments from p up to the next tag;
  // false (with the error set) when the text ends first.
  bool gatherText(qsizetype& p, QString& gathered, bool& any);
  bool isOwnEndTag(qsizetype p, qsizetype* end) const;
  // Moves *p past the run of text or the CDATA section there, up to the
  // next "<"; false (with the error set) when the text ends first.
  bool skipCharacterData(qsizetype* p);

  // The text: UTF-8 bytes in one of the two owners.
  QByteArray m_bytes;
  std::unique_ptr<ReadBuffer> m_buffer;
  const char* m_text = nullptr;
  const uchar* m_chars = nullptr;
  qsizetype m_size = 0;
  // Where valueView() widens a value that is not kept.
  mutable QString m_viewScratch;
  Cursor m_c;
  bool m_coalescing = false;
  bool m_allowNumericTags = false;
  bool m_allowSpaceInAttr = false;
  std::optional<CSXmlKeyTable> m_ownKeys;
  // A copy of the class-wide table, refreshed when that table changes.
  mutable CSXmlKeyTable m_sharedKeys;
  mutable uint64_t m_sharedGeneration = ~uint64_t(0);
  // Names read so far (tag names, and values looked up as keys), which stay
  // put while the reader lives (cursors point at them), and an
  // open-addressing index into them (null for a free slot). Interning does
  // not change what the reader reads, so const lookups may add to them.
  mutable std::deque<InternedName> m_names;
  mutable std::vector<InternedName*> m_nameSlots;
  mutable uint64_t m_namesGeneration = ~uint64_t(0);
};
