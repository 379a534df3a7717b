#include "support/CSXmlEncoder.h"

#include <algorithm>
#include <iterator>

#include "support/Categories.h"
#include "support/ShortText.h"

const QString g_xmlPrefix = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
const QString g_svgNamespace = QStringLiteral("http://www.w3.org/2000/svg");

namespace {

void AppendTabs(QString& out, uint64_t count) {
  static constexpr char16_t kTabs[] = u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  constexpr uint64_t kMaxRun = std::size(kTabs) - 1;
  for (; count > kMaxRun; count -= kMaxRun) out.append(QStringView(kTabs, qsizetype(kMaxRun)));
  out.append(QStringView(kTabs, qsizetype(count)));
}

}  // namespace

CSXmlEncoder::CSXmlEncoder(qsizetype capacity) {
  if (capacity > 0) m_xml.reserve(capacity);
  m_xml.append(g_xmlPrefix);
}

CSXmlEncoder CSXmlEncoder::createForSvg() {
  CSXmlEncoder encoder;
  encoder.m_xml.clear();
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
  m_inserted = QString();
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
  // Every piece ends where a line does, never inside a surrogate pair.
  if (!m_sinkFailed) {
    const QByteArray utf8 = QStringView(m_xml).first(length).toUtf8();
    m_sinkFailed = !m_sink(utf8);
  }
  m_xml.remove(0, length);
}

void CSXmlEncoder::addAttribute(const QString& name, const QString& value) {
  if (value.isEmpty()) return;
  m_attributes.append(name);
  m_attributes.append(CreateEscapedStringForHtml(value));
}

void CSXmlEncoder::addAttributeWithNumber(const QString& name, int32_t number) {
  m_attributes.append(name);
  m_attributes.append(QString::number(number));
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
  QString& xml = out();
  if (m_pendingChild && xml.endsWith(u'\n') && !insertionPointAtEnd()) {
    xml.chop(1);
  } else {
    AppendTabs(xml, m_level);
  }
  m_pendingChild = false;
  xml.append(u"</");
  xml.append(name);
  xml.append(u">\n");
  handOnFullChunk();
}

void CSXmlEncoder::openTag(const QString& name, const QString& value, bool safeValue) {
  writeTag(name, value.isNull() ? TagKind::open : (value.isEmpty() ? TagKind::empty : TagKind::whole), value,
           safeValue);
}

void CSXmlEncoder::writeTag(const QString& name, TagKind kind, QStringView value, bool safeValue) {
  m_pendingChild = false;
  QString& xml = out();
  AppendTabs(xml, m_level);
  xml.append(u'<');
  xml.append(name);
  if (m_svg && m_empty) {
    xml.append(u" xmlns=\"");
    xml.append(g_svgNamespace);
    xml.append(u'"');
  }
  for (qsizetype i = 0; i + 1 < m_attributes.size(); i += 2) {
    xml.append(u' ');
    xml.append(m_attributes[i]);
    xml.append(u"=\"");
    xml.append(m_attributes[i + 1]);
    xml.append(u'"');
  }
  m_attributes.clear();
  if (kind == TagKind::open) {
    xml.append(u'>');
    ++m_level;
    m_pendingChild = true;
  } else if (kind == TagKind::empty) {
    xml.append(u"/>");
  } else {
    xml.append(u'>');
    if (safeValue) {
      xml.append(value);
    } else {
      AppendEscapedForHtml(xml, value);
    }
    xml.append(u"</");
    xml.append(name);
    xml.append(u'>');
  }
  xml.append(u'\n');
  m_empty = false;
  handOnFullChunk();
}
