#pragma once
// Builds an XML text in memory as UTF-8, one element per line, indented by
// one tab per nesting level. Attributes are queued and go into the next tag
// written. Insertion points let a writer come back to a remembered place and
// write elements there after more has been written behind it. A long text
// can instead be handed on as it is written (streamTo), never kept whole.
//
// Text comes in as UTF-16 and goes straight into the UTF-8 text, as QString's
// toUtf8 would encode it: a surrogate standing alone becomes '?'.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The XML declaration line every XML document of the application starts with.
extern const QString g_xmlPrefix;  // <?xml version="1.0" encoding="UTF-8"?> and a line feed

// The namespace the first element of an SVG document carries.
extern const QString g_svgNamespace;  // "http://www.w3.org/2000/svg"

class CSXmlEncoder {
 public:
  CSXmlEncoder() : CSXmlEncoder(0) {}
  // The text starts with the XML declaration; a capacity (bytes) other than
  // 0 is reserved up front.
  explicit CSXmlEncoder(qsizetype capacity);
  // No declaration; the first tag written carries the SVG namespace.
  static CSXmlEncoder createForSvg();
  // A document (the declaration first) written at the end of `text`, which
  // stays in front of it: a writer of many small documents puts each where
  // it goes, without a text of its own to copy. takeUtf8() hands it back.
  static CSXmlEncoder appendingTo(QByteArray text);

  // Remembers the current place and level (a stack; points may be nested).
  void saveInsertionPoint();
  // What is written next lands at the newest saved point, at its level,
  // before what was written after it. Does nothing while an insertion is
  // under way or when no point is saved.
  void beginInsertion();
  // Puts what was written since beginInsertion in its place (one move of
  // the text behind the point, whatever its length), returns to the level
  // of before and drops the saved point. Does nothing unless an insertion is
  // under way.
  void endInsertion();
  // Drops the newest saved point, if any.
  void cancelInsertion();

  // Queues name="value" for the next tag; the value is escaped. A null or
  // empty value queues nothing.
  void addAttribute(const QString& name, const QString& value);
  // Queues name="number" for the next tag.
  void addAttributeWithNumber(const QString& name, int32_t number);

  // <name attributes> on a line of its own; what follows is one level deeper.
  void openTag(const QString& name) { writeTag(name, TagKind::open, {}, false); }
  // <name attributes/>.
  void openAndCloseTag(const QString& name) { writeTag(name, TagKind::empty, {}, false); }
  // <name>escaped value</name>; nothing when the name or the value is null; an
  // empty value gives <name/>.
  void addTag(const QString& name, const QString& value);
  // The same for text that needs no QString of its own (ShortText's).
  void addTag(const QString& name, QStringView value);
  void addTagWithNumber(const QString& name, int32_t number);
  void addTagWithLongNumber(const QString& name, int64_t number);
  // Closes the innermost open element, which the caller names. An element
  // with nothing inside is closed on the line of its open tag.
  void closeTag(const QString& name);
  // The core writer: a null value opens an element, any other value writes a
  // whole element; safeValue writes the value as it stands.
  void openTag(const QString& name, const QString& value, bool safeValue);

  // Receives the text as UTF-8, piece after piece; false when it could not
  // take a piece.
  using Sink = std::function<bool(QByteArrayView utf8)>;
  // From now on the text is handed to the sink, what has gathered each time
  // it reaches about `chunk` bytes, in whole lines (the pieces joined are
  // the whole text). Nothing is handed on while an insertion point is saved.
  void streamTo(Sink sink, qsizetype chunk);
  // Hands on what is left and stops streaming. False when the sink refused
  // a piece (the text that followed was not handed on).
  bool finishStream();

  bool isEmpty() const { return m_empty; }
  // The text as UTF-8; during an insertion, the text as it stood when it
  // began; while streaming, what has not been handed on yet.
  const QByteArray& utf8() const { return m_xml; }
  // The text as UTF-8, taken: the encoder is left with none.
  QByteArray takeUtf8() { return std::exchange(m_xml, QByteArray()); }
  // The same text as a QString.
  QString xml() const { return QString::fromUtf8(m_xml); }
  uint64_t level() const { return m_level; }

 private:
  enum class TagKind { open, empty, whole };
  CSXmlEncoder(QByteArray text, bool declaration);
  void writeTag(const QString& name, TagKind kind, QStringView value, bool safeValue);
  // While streaming, hands on the text gathered once a chunk is full, all
  // but the last line feed (a close tag may still take that one back).
  void handOnFullChunk() {
    if (m_sink && m_xml.size() >= m_chunk) handOn(m_xml.size() - 1);
  }
  void handOn(qsizetype length);
  // Whether a saved insertion point lies at the end of the text.
  bool insertionPointAtEnd() const;
  // Where the writers append: the text, or during an insertion what is
  // inserted.
  QByteArray& out() { return m_inserting ? m_inserted : m_xml; }
  // The length of the text as it reads so far: during an insertion, what
  // stands before the point and what was inserted.
  qsizetype writtenLength() const { return m_inserting ? m_insertAt + m_inserted.size() : m_xml.size(); }

  struct InsertionPoint {
    uint64_t level;
    qsizetype length;
  };

  QByteArray m_xml;
  // The queued attributes as they go into the tag: ` name="escaped value"`
  // one after the other.
  QByteArray m_attributes;
  uint64_t m_level = 0;
  bool m_pendingChild = false;
  bool m_empty = true;
  bool m_svg = false;
  // During an insertion the text stays whole: what is written goes to
  // m_inserted, which endInsertion puts into the text at m_insertAt.
  QByteArray m_inserted;
  qsizetype m_insertAt = 0;
  bool m_inserting = false;
  uint64_t m_savedLevel = 0;
  bool m_savedPendingChild = false;
  std::vector<InsertionPoint> m_insertionStack;
  Sink m_sink;
  qsizetype m_chunk = 0;
  bool m_sinkFailed = false;
};
