#include "support/CSXmlDecoder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "support/Categories.h"
#include "support/FileErrors.h"
#include "support/MemoryPages.h"
#include "support/NumberText.h"
#include "support/XmlHelpers.h"
#include "support/XmlText.h"

const QString g_xmlTextRunName = QStringLiteral("?");
const QString g_xmlUnknownFormatReason = QStringLiteral("I don't understand the file format");
const QString g_xmlTooManyEntitiesError =
    QStringLiteral("this XML file has too many entity expansions (offset 0x%1)");

namespace {

using xml_text::Utf16;
using xml_text::Utf8;

// The class-wide table. Readers keep a copy and refresh it when the
// generation moves, so a lookup takes no lock.
std::mutex s_sharedKeysLock;
CSXmlKeyTable s_sharedKeys;
std::atomic<uint64_t> s_sharedGeneration{0};

constexpr bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

constexpr int HexValue(char16_t c) {
  return c <= u'9' ? c - u'0' : (c <= u'F' ? c - u'A' + 10 : c - u'a' + 10);
}

// Attribute names take the characters of element names ("data.id" as well
// as "xlink:href"), a digit first included, and any character beyond ASCII.
constexpr bool IsAttributeNameChar(uchar c) {
  return c >= 0x80 || xml_text::kNameChars[c];
}

// The byte order mark as UTF-8.
constexpr QLatin1StringView kUtf8Bom("\xEF\xBB\xBF");

QString OffsetText(qsizetype offset) {
  return QString::number(uint32_t(offset), 16);
}

void AppendCodePoint(QString& out, uint32_t code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
    code = 0xFFFD;
  if (code > 0xFFFF) {
    out.append(QChar(QChar::highSurrogate(code)));
    out.append(QChar(QChar::lowSurrogate(code)));
  } else {
    out.append(QChar(char16_t(code)));
  }
}

// A named entity ends with ";" within 13 characters, before any white space or angle bracket.
constexpr qsizetype kMaxEntityLength = 13;

// Decodes character references and the named entities in the text, and
// writes stray control characters as blanks (see CSXmlDecoder::decodeEscapes).
template <typename Text>
QString DecodeEscapes(const Text& text) {
  const qsizetype length = text.size();
  QString out = QStringLiteral("");
  out.reserve(length);
  qsizetype runStart = 0;
  qsizetype p = 0;
  while (p < length) {
    if (const qsizetype stray = text.strayControlAt(p)) {
      // Read as the writer writes it (support/Categories.h), so that a
      // record reads back the same after a save.
      text.appendTo(out, runStart, p - runStart);
      out.append(u' ');
      p = runStart = p + stray;
      continue;
    }
    if (text[p] != u'&') {
      p += text.charLength(p);
      continue;
    }
    text.appendTo(out, runStart, p - runStart);
    qsizetype next = p + 1;
    if (next < length && text[next] == u'#') {
      // A character reference: digits up to ";" or a blank.
      const bool hex = next + 1 < length && text[next + 1] == u'x';
      qsizetype q = next + (hex ? 2 : 1);
      const qsizetype digits = q;
      uint32_t code = 0;
      while (q < length && (hex ? IsHexDigit(text[q]) : text[q] >= u'0' && text[q] <= u'9')) {
        const uint32_t digit = hex ? uint32_t(HexValue(text[q])) : uint32_t(text[q] - u'0');
        code = code > 0x10FFFF ? code : code * (hex ? 16 : 10) + digit;  // stays invalid once too large
        ++q;
      }
      if (q > digits && q < length && (text[q] == u';' || IsXmlBlank(text[q]))) {
        AppendCodePoint(out, code);
        p = runStart = q + 1;
        continue;
      }
      if (q > digits && q >= length) {  // cut off by the end: only "&#" or "&#x" is lost
        p = runStart = digits;
        continue;
      }
    }
    // A named entity, or a malformed reference: "&" ... ";" within reach,
    // counted in UTF-16 units.
    qsizetype q = next;
    qsizetype units = 1;
    while (q < length && units <= kMaxEntityLength && text[q] != u';' && !IsXmlBlank(text[q]) && text[q] != u'<' &&
           text[q] != u'>' && text[q] != u'&') {
      units += text.unitsAt(q);
      q += text.charLength(q);
    }
    if (q < length && units <= kMaxEntityLength && text[q] == u';') {
      if (text[next] == u'#') {
        out.append(QChar(0xFFFD));
      } else {
        // Names of entities are short: at most kMaxEntityLength units.
        QString name;
        text.appendTo(name, next, q - next);
        if (const char16_t c = CharacterForHtmlEntity(name)) out.append(QChar(c));
      }
      p = runStart = q + 1;
      continue;
    }
    // A lone "&" stays.
    runStart = p;
    ++p;
  }
  text.appendTo(out, runStart, length - runStart);
  return out;
}

// Whether the text holds a reference or a control character to decode.
template <typename Text>
bool HasEscapes(const Text& text) {
  for (qsizetype p = 0; p < text.size(); ++p)
    if (text[p] == u'&' || text.strayControlAt(p)) return true;
  return false;
}

// FNV-1a over the bytes of a tag name.
constexpr uint32_t kNameHashSeed = 2166136261u;
inline uint32_t HashNameByte(uint32_t hash, uchar c) {
  return (hash ^ c) * 16777619u;
}
uint32_t HashName(const char* name, qsizetype size) {
  uint32_t hash = kNameHashSeed;
  for (qsizetype k = 0; k < size; ++k) hash = HashNameByte(hash, uchar(name[k]));
  return hash;
}

// At most this many names are interned; names beyond them (only a text of
// made-up names has so many) are kept one tag at a time.
constexpr qsizetype kMaxInternedNames = 4096;

// read(2) that carries on after a signal.
ssize_t ReadSome(int fd, char* into, size_t count) {
  for (;;) {
    const ssize_t n = ::read(fd, into, count);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Closes the descriptor when the reading ends, however it ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// ---- Read buffers ----
// Buffers from kMappedBufferBytes up are mapped on their own, on huge pages
// where the system has them: a fault for every 4 KB of fresh memory costs
// more than reading the file into it. The last of them given up (up to
// kMaxSpareBufferBytes) is kept for the next file, so that reading one file
// after another touches no fresh memory.
constexpr qsizetype kMappedBufferBytes = qsizetype(1) << 20;
constexpr qsizetype kMaxSpareBufferBytes = qsizetype(64) << 20;

struct BufferMemory {
  char* data = nullptr;
  qsizetype capacity = 0;
  bool mapped = false;
};

std::mutex s_spareLock;
BufferMemory s_spare;

void FreeMemory(const BufferMemory& memory) {
  if (!memory.data) return;
  if (memory.mapped) {
    ::munmap(memory.data, size_t(memory.capacity));
  } else {
    std::free(memory.data);
  }
}

// Fresh memory for at least `capacity` bytes; no data when there is none.
BufferMemory AllocateMemory(qsizetype capacity) {
  BufferMemory memory;
  if (capacity < kMappedBufferBytes) {
    memory.data = static_cast<char*>(std::malloc(size_t(capacity)));
    memory.capacity = memory.data ? capacity : 0;
    return memory;
  }
  // Whole huge pages, on a huge page's boundary.
  const size_t bytes = (size_t(capacity) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  memory.data = MapHugePageBlock(bytes);
  if (!memory.data) return memory;
  memory.capacity = qsizetype(bytes);
  memory.mapped = true;
  return memory;
}

}  // namespace

// The bytes of a file as read, in memory the reader owns while it lives.
class CSXmlDecoder::ReadBuffer {
 public:
  // A buffer of at least `capacity` bytes; null when there is no memory.
  static std::unique_ptr<ReadBuffer> take(qsizetype capacity) {
    if (capacity >= kMappedBufferBytes) {
      std::lock_guard lock(s_spareLock);
      if (s_spare.data && s_spare.capacity >= capacity) return std::unique_ptr<ReadBuffer>(new ReadBuffer(std::exchange(s_spare, {})));
    }
    const BufferMemory memory = AllocateMemory(capacity);
    if (!memory.data) return nullptr;
    return std::unique_ptr<ReadBuffer>(new ReadBuffer(memory));
  }

  ~ReadBuffer() {
    if (m_memory.mapped && m_memory.capacity <= kMaxSpareBufferBytes) {
      std::lock_guard lock(s_spareLock);
      std::swap(s_spare, m_memory);
    }
    FreeMemory(m_memory);
  }
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;

  char* data() const { return m_memory.data; }
  qsizetype capacity() const { return m_memory.capacity; }

  // Room for at least `capacity` bytes, the first `used` kept; false when
  // there is no memory for it.
  bool grow(qsizetype capacity, qsizetype used) {
    const BufferMemory larger = AllocateMemory(capacity);
    if (!larger.data) return false;
    std::memcpy(larger.data, m_memory.data, size_t(used));
    FreeMemory(std::exchange(m_memory, larger));
    return true;
  }

 private:
  explicit ReadBuffer(const BufferMemory& memory) : m_memory(memory) {}
  BufferMemory m_memory;
};

namespace {

// The text's references and control characters decoded; the text as it
// stands when it has none.
QString DecodeUtf8Escapes(const Utf8& text) {
  if (!HasEscapes(text)) return xml_text::FromUtf8(text.data(), text.size());
  return DecodeEscapes(text);
}

// ---- Internal entities ----
// The general entities a document declares in its document type's internal
// subset are expanded before reading. Expansion is bounded: a replacement
// text nests at most kMaxEntityDepth references deep, the whole expansion
// adds at most kMaxEntityGrowth bytes and expands at most
// kMaxEntityReferences references, so that declarations that multiply one
// another end in an error instead of filling memory or time.
constexpr int kMaxEntityDepth = 16;
constexpr qsizetype kMaxEntityGrowth = qsizetype(4) * 1024 * 1024;
constexpr int64_t kMaxEntityReferences = 100000;

// The entities every reading decodes itself.
bool IsBuiltInEntity(QByteArrayView name) {
  return name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos" || name == "nbsp";
}

// The name of the reference "&name;" at `at`, and the index past its ";";
// -1 when none stands there (character references included).
qsizetype EntityReference(const Utf8& text, qsizetype at, QByteArrayView* name) {
  qsizetype p = at + 1;
  qsizetype step = p < text.size() ? text.nameCharAt(p, true) : 0;
  if (step == 0) return -1;
  while (step > 0) {
    p += step;
    step = p < text.size() ? text.nameCharAt(p, false) : 0;
  }
  if (p >= text.size() || text[p] != ';') return -1;
  *name = text.view(at + 1, p - at - 1);
  return p + 1;
}

// Past the comment, CDATA section or processing instruction at `at`; `at`
// for anything else; the text's end when it is not closed.
qsizetype PastUnparsed(const Utf8& text, qsizetype at) {
  auto past = [&](QLatin1StringView close, qsizetype from) {
    const qsizetype end = text.find(close, from);
    return end < 0 ? text.size() : end + close.size();
  };
  if (text.startsWithAt(at, QLatin1StringView("<!--"))) return past(QLatin1StringView("-->"), at + 4);
  if (text.startsWithAt(at, QLatin1StringView("<![CDATA["))) return past(QLatin1StringView("]]>"), at + 9);
  if (text.startsWithAt(at, QLatin1StringView("<?"))) return past(QLatin1StringView("?>"), at + 2);
  return at;
}

struct EntityExpansion {
  QHash<QByteArray, QByteArray> declared;
  // Checking only (nothing declared): references are looked at, not copied.
  bool copying = false;
  // The undefined references that fail: all of them, or none.
  bool strict = false;
  QByteArray out;
  qsizetype limit = 0;
  int64_t references = 0;
  qsizetype errorAt = -1;  // in the document's text
  bool boundPassed = false;  // the failure was a bound, not an undefined reference
};

// Copies the text with its declared references expanded into `out`; false
// (errorAt set at the outermost reference) on an undefined reference or when
// a bound is passed.
bool ExpandEntities(const Utf8& text, int depth, qsizetype offset, EntityExpansion& e) {
  const qsizetype n = text.size();
  qsizetype copied = 0;
  qsizetype p = 0;
  auto failAt = [&](qsizetype at) {
    if (e.errorAt < 0) e.errorAt = depth == 0 ? offset + at : offset;
    return false;
  };
  auto passBound = [&](qsizetype at) {
    if (e.errorAt < 0) e.boundPassed = true;
    return failAt(at);
  };
  while (p < n) {
    const uchar c = text[p];
    if (c == '<') {
      const qsizetype past = PastUnparsed(text, p);
      p = past == p ? p + 1 : past;
      continue;
    }
    if (c != '&') {
      ++p;
      continue;
    }
    QByteArrayView name;
    const qsizetype end = EntityReference(text, p, &name);
    if (end < 0 || IsBuiltInEntity(name)) {
      ++p;
      continue;
    }
    const auto found = e.declared.constFind(name.toByteArray());
    if (found == e.declared.constEnd()) {
      if (e.strict) return failAt(p);
      p = end;
      continue;
    }
    if (depth >= kMaxEntityDepth || ++e.references > kMaxEntityReferences) return passBound(p);
    e.out.append(text.view(copied, p - copied));
    if (!ExpandEntities(Utf8(*found), depth + 1, depth == 0 ? offset + p : offset, e)) return failAt(p);
    if (e.out.size() > e.limit) return passBound(p);
    p = copied = end;
  }
  if (e.copying) e.out.append(text.view(copied, n - copied));
  return e.out.size() <= e.limit || passBound(p);
}

// The internal subset's general entities with a literal value, the first
// declaration of a name winning; parameter and external entities are left
// out (a reference to one is undefined).
QHash<QByteArray, QByteArray> DeclaredEntities(const Utf8& subset) {
  QHash<QByteArray, QByteArray> declared;
  qsizetype p = 0;
  const qsizetype n = subset.size();
  while (p < n) {
    if (subset[p] == '<') {
      const qsizetype past = PastUnparsed(subset, p);
      if (past != p) {
        p = past;
        continue;
      }
    }
    if (!subset.startsWithAt(p, QLatin1StringView("<!ENTITY"))) {
      ++p;
      continue;
    }
    p += 8;
    while (p < n && IsXmlBlank(subset[p])) ++p;
    if (p < n && subset[p] == '%') continue;
    const qsizetype nameStart = p;
    while (p < n) {
      const qsizetype step = subset.nameCharAt(p, false);
      if (step == 0) break;
      p += step;
    }
    const QByteArrayView name = subset.view(nameStart, p - nameStart);
    while (p < n && IsXmlBlank(subset[p])) ++p;
    if (p >= n || (subset[p] != '"' && subset[p] != '\'')) continue;
    const qsizetype close = subset.find(char(subset[p]), p + 1);
    if (close < 0) break;
    if (!name.isEmpty() && subset.nameCharAt(nameStart, true) && !declared.contains(name.toByteArray()))
      declared.insert(name.toByteArray(), subset.view(p + 1, close - p - 1).toByteArray());
    p = close + 1;
  }
  return declared;
}

// Where the document type's internal subset lies (after "[", before "]"),
// and where the declaration ends; false when the prolog has none.
bool FindInternalSubset(const Utf8& text, qsizetype from, qsizetype* subsetStart, qsizetype* subsetEnd,
                        qsizetype* declarationEnd) {
  qsizetype p = from;
  for (;;) {
    while (p < text.size() && IsXmlBlank(text[p])) ++p;
    const qsizetype past = PastUnparsed(text, p);
    if (past == p) break;
    p = past;
  }
  if (!text.startsWithAt(p, QLatin1StringView("<!DOCTYPE"))) return false;
  const qsizetype end = XmlDeclarationEnd(text.view(0, text.size()), p);
  if (end < 0) return false;
  // The subset opens with the first "[" outside the quoted identifiers.
  qsizetype q = p + 9;
  while (q < end && text[q] != '[') {
    if (text[q] == '"' || text[q] == '\'') {
      const qsizetype close = text.find(char(text[q]), q + 1);
      if (close < 0 || close >= end) return false;
      q = close;
    }
    ++q;
  }
  if (q >= end) return false;
  qsizetype close = end - 1;
  while (close >= 0 && text[close] != ']') --close;
  if (close <= q) return false;
  *subsetStart = q + 1;
  *subsetEnd = close;
  *declarationEnd = end;
  return true;
}

// Whether the first element after the prolog is an SVG root ("svg" or a
// prefixed "svg").
bool RootIsSvg(const Utf8& text, qsizetype from) {
  const QByteArrayView whole = text.view(0, text.size());
  qsizetype p = from;
  for (;;) {
    if (SkipXmlComments(whole, &p, false, false) != kXmlSkipOK || p >= text.size()) return false;
    const qsizetype past = PastUnparsed(text, p);  // the declaration, another instruction
    if (past == p) break;
    p = past;
  }
  if (text[p] != '<') return false;
  qsizetype q = p + 1;
  while (q < text.size()) {
    const qsizetype step = text.nameCharAt(q, false);
    if (step == 0) break;
    q += step;
  }
  const QByteArrayView name = text.view(p + 1, q - p - 1);
  return name == "svg" || name.endsWith(":svg");
}

}  // namespace

// ---- Creation ------------------------------------------------------------------

CSXmlDecoder::CSXmlDecoder(QByteArray bytes, std::unique_ptr<ReadBuffer> buffer, qsizetype from, qsizetype size)
    : m_bytes(std::move(bytes)), m_buffer(std::move(buffer)) {
  m_text = (m_buffer ? m_buffer->data() : m_bytes.constData()) + from;
  m_chars = reinterpret_cast<const uchar*>(m_text);
  m_size = size;
}

CSXmlDecoder::~CSXmlDecoder() = default;

std::unique_ptr<CSXmlDecoder> CSXmlDecoder::withEntitiesExpanded(std::unique_ptr<CSXmlDecoder> decoder) {
  const Utf8 text(decoder->text());
  const qsizetype prolog = text.startsWithAt(0, kUtf8Bom) ? kUtf8Bom.size() : 0;
  EntityExpansion e;
  qsizetype subsetStart = 0, subsetEnd = 0, body = prolog;
  if (FindInternalSubset(text, prolog, &subsetStart, &subsetEnd, &body))
    e.declared = DeclaredEntities(Utf8(text.view(subsetStart, subsetEnd - subsetStart)));
  // Our own files never refer to undeclared entities; in SVG such a
  // reference is an error of the file.
  e.strict = RootIsSvg(text, body);
  if (e.declared.isEmpty() && !e.strict) return decoder;
  e.copying = !e.declared.isEmpty();
  e.limit = e.copying ? text.size() - body + kMaxEntityGrowth : std::numeric_limits<qsizetype>::max();
  if (!ExpandEntities(Utf8(text.view(body, text.size() - body)), 0, body, e)) {
    if (e.boundPassed) {
      decoder->failWith(g_xmlTooManyEntitiesError, e.errorAt);
    } else {
      decoder->fail(e.errorAt);
    }
    return decoder;
  }
  if (!e.copying) return decoder;
  const qsizetype start = decoder->m_c.pos;
  const bool svg = decoder->m_c.svg;
  QByteArray expandedText = text.view(0, body).toByteArray() + e.out;
  const qsizetype size = expandedText.size();
  std::unique_ptr<CSXmlDecoder> expanded(new CSXmlDecoder(std::move(expandedText), nullptr, 0, size));
  expanded->m_c.pos = start;
  expanded->m_c.tagStart = start;
  if (svg) {
    expanded->m_c.svg = true;
    expanded->setTagName(QStringLiteral("svg"), 0);
  }
  return expanded;
}

std::unique_ptr<CSXmlDecoder> CSXmlDecoder::startReading(std::unique_ptr<CSXmlDecoder> decoder) {
  const Utf8 text(decoder->text());
  qsizetype p = text.startsWithAt(0, kUtf8Bom) ? kUtf8Bom.size() : 0;
  if (SkipXmlComments(decoder->text(), &p, false, false) != kXmlSkipOK || p >= text.size()) return nullptr;
  const bool svg = text.startsWithAt(p, QLatin1StringView("<svg")) || RootIsSvg(text, p);
  if (!svg && !text.startsWithAt(p, QLatin1StringView("<?xml"))) return nullptr;
  decoder->m_c.pos = p;
  decoder->m_c.tagStart = p;
  if (svg) {
    decoder->m_c.svg = true;
    decoder->setTagName(QStringLiteral("svg"), 0);
  }
  return withEntitiesExpanded(std::move(decoder));
}

std::unique_ptr<CSXmlDecoder> CSXmlDecoder::createWithString(const QString& text) {
  // Converted once; a long text into a read buffer, as a file is read.
  const qsizetype size = xml_text::Utf8Length(text);
  std::unique_ptr<ReadBuffer> buffer = size >= kMappedBufferBytes ? ReadBuffer::take(size) : nullptr;
  QByteArray bytes;
  if (buffer) {
    xml_text::WriteUtf8(text, buffer->data());
  } else {
    bytes = QByteArray(size, Qt::Uninitialized);
    xml_text::WriteUtf8(text, bytes.data());
  }
  return startReading(
      std::unique_ptr<CSXmlDecoder>(new CSXmlDecoder(std::move(bytes), std::move(buffer), 0, size)));
}

std::unique_ptr<CSXmlDecoder> CSXmlDecoder::createWithData(const QByteArray& utf8) {
  if (!xml_text::IsValidUtf8(utf8.constData(), utf8.size(), false, nullptr)) return nullptr;
  // A byte order mark is not part of the text.
  const qsizetype from = Utf8(utf8).startsWithAt(0, kUtf8Bom) ? kUtf8Bom.size() : 0;
  return startReading(std::unique_ptr<CSXmlDecoder>(new CSXmlDecoder(utf8, nullptr, from, utf8.size() - from)));
}

std::unique_ptr<CSXmlDecoder> CSXmlDecoder::createWithStringOrData(const QVariant& stringOrData) {
  if (stringOrData.typeId() == QMetaType::QString) return createWithString(stringOrData.toString());
  return createWithData(stringOrData.toByteArray());
}

std::unique_ptr<CSXmlDecoder> CSXmlDecoder::createWithFile(const QString& path, QString* reason) {
  CSError error;
  std::unique_ptr<CSXmlDecoder> decoder = createWithFile(path, &error);
  if (!decoder && reason) *reason = error.reason();
  return decoder;
}

std::unique_ptr<CSXmlDecoder> CSXmlDecoder::createWithFile(const QString& path, CSError* error) {
  auto fail = [error](const CSError& why) {
    if (error) *error = why;
    return nullptr;
  };
  const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return fail(ErrorForUnixError(kFileOperationOpen, errno));
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return fail(ErrorForUnixError(kFileOperationRead, errno));
  const qint64 size = S_ISREG(info.st_mode) ? qint64(info.st_size) : 0;
  if (size > kMaxXmlFileBytes) return fail(ErrorForUnixError(kFileOperationRead, EFBIG));

  // The bytes are read into a buffer sized for the file, in pieces, each
  // checked as UTF-8 while it is fresh in the cache (a sequence cut in two
  // by a piece's end is checked with the next). The buffer grows, up to the
  // cap, only for a file that grows or a device without a size. (Not
  // mapped: a file cut short by another program while mapped would end the
  // process.)
  constexpr qsizetype kPiece = 256 * 1024;
  constexpr qsizetype kSlack = 64;  // room to see the end, and for a file that grows a little
  std::unique_ptr<ReadBuffer> buffer = ReadBuffer::take(size > 0 ? qsizetype(size) + kSlack : kPiece);
  if (!buffer) return fail(ErrorForUnixError(kFileOperationRead, ENOMEM));
  qsizetype used = 0;
  qsizetype checked = 0;
  for (;;) {
    if (used == buffer->capacity()) {
      const qsizetype larger = std::min(std::max(used * 2, used + kPiece), kMaxXmlFileBytes + kSlack);
      if (!buffer->grow(larger, used)) return fail(ErrorForUnixError(kFileOperationRead, ENOMEM));
    }
    const ssize_t read =
        ReadSome(file.get(), buffer->data() + used, size_t(std::min(kPiece, buffer->capacity() - used)));
    if (read < 0) return fail(ErrorForUnixError(kFileOperationRead, errno));
    used += qsizetype(read);
    if (used > kMaxXmlFileBytes) return fail(ErrorForUnixError(kFileOperationRead, EFBIG));
    qsizetype whole = 0;
    if (!xml_text::IsValidUtf8(buffer->data() + checked, used - checked, read != 0, &whole))
      return fail(ErrorForReason(QStringLiteral("the file is not UTF-8 text"), 0));
    checked += whole;
    if (read == 0) break;
  }
  std::unique_ptr<CSXmlDecoder> decoder =
      startReading(std::unique_ptr<CSXmlDecoder>(new CSXmlDecoder(QByteArray(), std::move(buffer), 0, used)));
  if (!decoder) return fail(ErrorForReason(g_xmlUnknownFormatReason, 0));
  return decoder;
}

// ---- Key tables ----------------------------------------------------------------

CSXmlKeyTable CSXmlDecoder::sharedKeyDecoder() {
  std::lock_guard lock(s_sharedKeysLock);
  return s_sharedKeys;
}

void CSXmlDecoder::setSharedKeyDecoder(const CSXmlKeyTable& table) {
  std::lock_guard lock(s_sharedKeysLock);
  s_sharedKeys = table;
  s_sharedGeneration.fetch_add(1, std::memory_order_release);
}

void CSXmlDecoder::addDecoderKey(uint32_t key, const QString& tag) {
  std::lock_guard lock(s_sharedKeysLock);
  s_sharedKeys.insert(tag, int32_t(key));
  s_sharedGeneration.fetch_add(1, std::memory_order_release);
}

void CSXmlDecoder::setKeyDecoder(std::optional<CSXmlKeyTable> table) {
  m_ownKeys = std::move(table);
  forgetKeys();
  m_namesGeneration = ~uint64_t(0);
}

int32_t CSXmlDecoder::lookUpKey(const QString& name) const {
  if (m_ownKeys) return m_ownKeys->value(name, 0);
  const uint64_t generation = s_sharedGeneration.load(std::memory_order_acquire);
  if (generation != m_sharedGeneration) {
    std::lock_guard lock(s_sharedKeysLock);
    m_sharedKeys = s_sharedKeys;
    m_sharedGeneration = s_sharedGeneration.load(std::memory_order_relaxed);
  }
  return m_sharedKeys.value(name, 0);
}

void CSXmlDecoder::forgetKeys() const {
  for (InternedName& entry : m_names) entry.keyValid = false;
}

void CSXmlDecoder::setTagName(const QString& name, int32_t key) {
  m_c.interned = nullptr;
  m_c.xmlTag = name;
  m_c.xmlTagUtf8 = QByteArray();
  m_c.key = key;
}

void CSXmlDecoder::setTagName(qsizetype start, qsizetype size, uint32_t hash) {
  if (const InternedName* entry = internedName(m_text + start, size, hash)) {
    m_c.interned = entry;
    m_c.key = entry->key;
    return;
  }
  // A text of made-up names: no more interning.
  const QString name = textString(start, size);
  setTagName(name, lookUpKey(name));
  m_c.xmlTagUtf8 = QByteArray(m_text + start, size);
}

QByteArrayView CSXmlDecoder::tagNameUtf8(QByteArray* converted) const {
  if (m_c.interned) return m_c.interned->utf8;
  if (!m_c.xmlTagUtf8.isNull()) return m_c.xmlTagUtf8;
  *converted = xml_text::ToUtf8(m_c.xmlTag);
  return *converted;
}

QString CSXmlDecoder::textString(qsizetype start, qsizetype size) const {
  return xml_text::FromUtf8(m_text + start, size);
}

const CSXmlDecoder::InternedName* CSXmlDecoder::internedName(const char* name, qsizetype size, uint32_t hash) const {
  // The keys come from a table that may change between steps: a change
  // makes every name look its key up again.
  if (!m_ownKeys) {
    const uint64_t generation = s_sharedGeneration.load(std::memory_order_acquire);
    if (generation != m_namesGeneration) {
      forgetKeys();
      m_namesGeneration = generation;
    }
  }
  if (m_nameSlots.empty()) m_nameSlots.assign(64, nullptr);
  size_t mask = m_nameSlots.size() - 1;
  size_t slot = hash & mask;
  for (;; slot = (slot + 1) & mask) {
    InternedName* entry = m_nameSlots[slot];
    if (!entry) break;
    if (entry->hash != hash || entry->utf8.size() != size) continue;
    if (std::memcmp(entry->utf8.constData(), name, size_t(size)) != 0) continue;
    if (!entry->keyValid) {
      entry->key = lookUpKey(entry->name);
      entry->keyValid = true;
    }
    return entry;
  }
  if (qsizetype(m_names.size()) >= kMaxInternedNames) return nullptr;
  // A new name; the index stays at most half full.
  if ((m_names.size() + 1) * 2 > m_nameSlots.size()) {
    m_nameSlots.assign(m_nameSlots.size() * 2, nullptr);
    mask = m_nameSlots.size() - 1;
    for (InternedName& known : m_names) {
      size_t to = known.hash & mask;
      while (m_nameSlots[to]) to = (to + 1) & mask;
      m_nameSlots[to] = &known;
    }
    slot = hash & mask;
    while (m_nameSlots[slot]) slot = (slot + 1) & mask;
  }
  InternedName& entry = m_names.emplace_back();
  m_nameSlots[slot] = &entry;
  entry.utf8 = QByteArray(name, size);
  entry.name = xml_text::FromUtf8(name, size);
  entry.hash = hash;
  entry.key = lookUpKey(entry.name);
  entry.keyValid = true;
  return &entry;
}

// ---- Scanning helpers ------------------------------------------------------------

bool CSXmlDecoder::startsWithAt(qsizetype i, QLatin1StringView what) const {
  return Utf8(text()).startsWithAt(i, what);
}

qsizetype CSXmlDecoder::find(QLatin1StringView what, qsizetype from) const {
  return Utf8(text()).find(what, from);
}

void CSXmlDecoder::failWith(const QString& format, qsizetype offset) {
  // Offsets are given in UTF-16 units, as an editor counts characters.
  if (m_c.error.isNull())
    m_c.error = format.arg(OffsetText(xml_text::Utf16Length(m_text, std::clamp<qsizetype>(offset, 0, length()))));
}

void CSXmlDecoder::fail(qsizetype offset) {
  failWith(QStringLiteral("this is not a valid XML file (offset 0x%1)"), offset);
}

void CSXmlDecoder::failCdata(qsizetype offset) {
  failWith(QStringLiteral("malformed CDATA at offset 0x%1"), offset);
}

// ---- The current tag ---------------------------------------------------------------

void CSXmlDecoder::clearTag() {
  m_c.valueForm = ValueForm::None;
  m_c.valueBuilt = false;
  m_c.attributeSpans.clear();
  m_c.attributesBuilt = false;
  m_c.startTag = false;
  m_c.endTag = false;
}

void CSXmlDecoder::setValue(QString value) {
  m_c.value = std::move(value);
  m_c.valueForm = ValueForm::Built;
  m_c.valueBuilt = true;
}

void CSXmlDecoder::buildValue() const {
  switch (m_c.valueForm) {
    case ValueForm::None:
      m_c.value = QString();
      break;
    case ValueForm::Plain:
      m_c.value = textString(m_c.valueStart, m_c.valueLength);
      break;
    case ValueForm::Escaped:
      m_c.value = DecodeEscapes(Utf8(m_text + m_c.valueStart, m_c.valueLength));
      break;
    case ValueForm::Built:
      break;
  }
  m_c.valueBuilt = true;
}

QString CSXmlDecoder::attributeValue(const AttributeSpan& span) const {
  return DecodeUtf8Escapes(Utf8(m_text + span.valueStart, span.valueLength));
}

void CSXmlDecoder::buildAttributes() const {
  m_c.attributes.clear();
  m_c.orderedAttributes.clear();
  for (const AttributeSpan& span : m_c.attributeSpans) {
    QString name = textString(span.nameStart, span.nameLength);
    QString value = attributeValue(span);
    if (m_c.svg) {
      m_c.orderedAttributes.append(name);
      m_c.orderedAttributes.append(value);
    }
    m_c.attributes.insert(std::move(name), std::move(value));
  }
  m_c.attributesBuilt = true;
}

const CSXmlDecoder::AttributeSpan* CSXmlDecoder::findAttribute(QStringView name) const {
  // Names asked for are ASCII as a rule: they are compared unit by byte, and
  // any other name through its UTF-8.
  const bool ascii = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
  const QByteArray utf8 = ascii ? QByteArray() : xml_text::ToUtf8(name);
  const qsizetype size = ascii ? name.size() : utf8.size();
  // A later duplicate wins, as in attributes().
  for (auto it = m_c.attributeSpans.rbegin(); it != m_c.attributeSpans.rend(); ++it) {
    const AttributeSpan& span = *it;
    if (span.nameLength != size) continue;
    const uchar* chars = m_chars + span.nameStart;
    bool same = true;
    for (qsizetype k = 0; k < size && same; ++k)
      same = chars[k] == (ascii ? uchar(name[k].unicode()) : uchar(utf8[k]));
    if (same) return &span;
  }
  return nullptr;
}

// ---- Stepping ----------------------------------------------------------------------

bool CSXmlDecoder::getNextTag() {
  if (!m_c.error.isNull()) return false;
  if (!m_c.started) {
    m_c.started = true;
    if (!m_c.svg) {
      const qsizetype end = find(QLatin1StringView("?>"), m_c.pos);
      if (end < 0) {
        fail(m_c.pos);
        return false;
      }
      m_c.pos = end + 2;
    }
  }
  const qsizetype n = length();
  const uchar* const text = m_chars;
  if (m_c.pos >= n) return false;

  m_c.tagStart = m_c.pos;
  qsizetype p = skipBlanks(m_c.pos);
  int found = kXmlSkipOK;
  // Most tags follow blanks at most; anything else goes the long way.
  if (p >= n || text[p] != '<' || p + 1 >= n || text[p + 1] == '!' || text[p + 1] == '?') {
    // Inside an element, character data where only elements are expected
    // (a licence line after the last shape) is passed over unless mixed
    // content is being gathered; outside the root element it fails.
    const bool insideElement = m_c.level > 0;
    for (;;) {
      found = SkipXmlComments(this->text(), &p, m_coalescing || insideElement, false);
      if (found == kXmlSkipText && !m_coalescing) {
        if (!skipCharacterData(&p)) return false;
        continue;
      }
      if (found != kXmlSkipOK || !startsWithAt(p, QLatin1StringView("<?"))) break;
      // A processing instruction (a style sheet link, say) carries nothing for us.
      const qsizetype end = find(QLatin1StringView("?>"), p + 2);
      if (end < 0) {
        found = kXmlSkipFailed;
        break;
      }
      p = end + 2;
    }
    if (found == kXmlSkipFailed) {
      fail(p);
      return false;
    }
    if (p >= n) {  // only blanks and comments were left
      m_c.pos = n;
      return false;
    }
  }
  clearTag();
  m_c.tagOpen = p;

  if (found == kXmlSkipText) {
    setTagName(g_xmlTextRunName, kXmlTextRunKey);
    QString gathered;
    bool any = false;
    if (!gatherText(p, gathered, any)) return false;
    setValue(any ? gathered : QString());
    m_c.pos = p;
    return true;
  }

  // At "<".
  ++p;
  const bool isEnd = p < n && text[p] == '/';
  if (isEnd) ++p;
  const qsizetype nameStart = p;
  const Utf8 chars(this->text());
  if (p < n) {
    qsizetype step = chars.nameCharAt(p, true);
    if (step == 0 && m_allowNumericTags && text[p] >= '0' && text[p] <= '9') step = 1;
    while (step > 0) {
      p += step;
      step = p < n ? chars.nameCharAt(p, false) : 0;
    }
  }
  if (p == nameStart) {
    fail(p);
    return false;
  }
  setTagName(nameStart, p - nameStart, HashName(m_text + nameStart, p - nameStart));
  if (!m_c.haveRoot) {
    m_c.haveRoot = true;
    if (xmlTag() == u"svg") m_c.svg = true;
  }

  if (isEnd) {
    const qsizetype close = chars.find('>', p);
    if (close < 0) {
      fail(p);
      return false;
    }
    m_c.pos = close + 1;
    m_c.endTag = true;
    if (m_c.level > 0) --m_c.level;
    return true;
  }

  m_c.startTag = true;
  p = skipBlanks(p);
  if (p >= n) {
    fail(p);
    return false;
  }
  const uchar c = text[p];
  if (c == '>' || c == '/') return finishStartTag(p);
  if (chars.nameCharAt(p, true) || (m_allowSpaceInAttr && c != '=')) return readAttributes(p);
  fail(p);
  return false;
}

bool CSXmlDecoder::readAttributes(qsizetype p) {
  const qsizetype n = length();
  const uchar* const text = m_chars;
  for (;;) {
    p = skipBlanks(p);
    if (p >= n) {
      fail(p);
      return false;
    }
    const qsizetype nameStart = p;
    qsizetype nameEnd;
    if (m_allowSpaceInAttr) {
      while (p < n && text[p] != '/' && text[p] != '=' && text[p] != '>') ++p;
      nameEnd = p;
      while (nameEnd > nameStart && IsXmlBlank(text[nameEnd - 1])) --nameEnd;
    } else {
      while (p < n && IsAttributeNameChar(text[p])) ++p;
      nameEnd = p;
    }
    if (nameEnd == nameStart) {
      p = nameStart;
      break;
    }
    p = skipBlanks(p);
    if (p >= n || text[p] != '=') {
      fail(p);
      return false;
    }
    p = skipBlanks(p + 1);
    if (p >= n || (text[p] != '"' && text[p] != '\'')) {
      fail(p);
      return false;
    }
    const qsizetype valueEnd = Utf8(this->text()).find(char(text[p]), p + 1);
    if (valueEnd < 0) {
      fail(p);
      return false;
    }
    m_c.attributeSpans.push_back(AttributeSpan{nameStart, nameEnd - nameStart, p + 1, valueEnd - p - 1});
    p = valueEnd + 1;
  }
  return finishStartTag(p);
}

bool CSXmlDecoder::finishStartTag(qsizetype p) {
  if (at(p) == '>') return readElementValue(p + 1);
  if (at(p) == '/' && p + 1 < length() && at(p + 1) == '>') {
    m_c.endTag = true;
    m_c.pos = p + 2;
    return true;
  }
  fail(p);
  return false;
}

bool CSXmlDecoder::gatherText(qsizetype& p, QString& gathered, bool& any) {
  const Utf8 chars(text());
  for (;;) {
    if (p >= length()) {
      fail(p);
      return false;
    }
    if (at(p) != '<') {
      qsizetype end = chars.find('<', p);
      if (end < 0) {
        fail(length());
        return false;
      }
      const Utf8 piece(m_text + p, end - p);
      if (piece.find('&', 0) >= 0) {
        gathered.append(DecodeEscapes(piece));
      } else if (!any) {
        gathered = textString(p, end - p);
      } else {
        piece.appendTo(gathered, 0, piece.size());
      }
      any = true;
      p = end;
      continue;
    }
    if (startsWithAt(p, QLatin1StringView("<![CDATA["))) {
      const qsizetype end = find(QLatin1StringView("]]>"), p + 9);
      if (end < 0) {
        failCdata(p);
        return false;
      }
      chars.appendTo(gathered, p + 9, end - p - 9);
      any = true;
      p = end + 3;
      continue;
    }
    if (startsWithAt(p, QLatin1StringView("<!--"))) {  // a comment inside text is dropped, the text around it kept
      const qsizetype end = find(QLatin1StringView("-->"), p + 4);
      if (end < 0) {
        fail(p);
        return false;
      }
      p = end + 3;
      continue;
    }
    return true;
  }
}

bool CSXmlDecoder::skipCharacterData(qsizetype* p) {
  if (startsWithAt(*p, QLatin1StringView("<![CDATA["))) {
    const qsizetype end = find(QLatin1StringView("]]>"), *p + 9);
    if (end < 0) {
      failCdata(*p);
      return false;
    }
    *p = end + 3;
    return true;
  }
  const qsizetype end = Utf8(text()).find('<', *p);
  if (end < 0) {
    fail(length());
    return false;
  }
  *p = end;
  return true;
}

bool CSXmlDecoder::isOwnEndTag(qsizetype p, qsizetype* end) const {
  const Utf8 chars(text());
  QByteArray converted;
  const QByteArrayView name = tagNameUtf8(&converted);
  const qsizetype size = name.size();
  if (p + 2 + size > length() || at(p) != '<' || at(p + 1) != '/') return false;
  if (!chars.equalAt(p + 2, Utf8(name))) return false;
  qsizetype q = p + 2 + size;
  if (q < length() && chars.nameCharAt(q, false)) return false;
  q = skipBlanks(q);
  if (q >= length() || at(q) != '>') return false;
  *end = q + 1;
  return true;
}

bool CSXmlDecoder::readElementValue(qsizetype p) {
  const qsizetype n = length();
  const uchar* const text = m_chars;
  // The value starts right after ">", so leading blanks belong to it.
  const qsizetype firstContent = skipBlanks(p);
  if (firstContent >= n) {
    fail(firstContent);
    return false;
  }
  // In SVG, blanks that only lay out the tags are not content.
  if (m_c.svg && text[firstContent] == '<' && !startsWithAt(firstContent, QLatin1StringView("<![CDATA[")) &&
      !startsWithAt(firstContent, QLatin1StringView("<!--")))
    p = firstContent;

  // Text up to the next "<"; only CDATA sections and comments inside it need
  // the text gathered piece by piece, anything else is kept as a place in
  // the text and decoded when asked for. A value is decoded when it holds a
  // reference or a control character (0xC2 leads those above 0x7F).
  qsizetype q = firstContent;
  bool escaped = false;
  while (q < n && text[q] != '<') {
    const uchar c = text[q];
    escaped |= c == '&' || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F || c == 0xC2;
    ++q;
  }
  if (q >= n) {
    fail(n);
    return false;
  }
  const bool hasText = q > p;
  if (q + 1 < n && text[q + 1] == '!' &&
      (startsWithAt(q, QLatin1StringView("<![CDATA[")) || startsWithAt(q, QLatin1StringView("<!--")))) {
    QString gathered;
    bool any = false;
    if (!gatherText(p, gathered, any)) return false;
    setValue(any ? gathered : QString());
  } else {
    m_c.valueStart = p;
    m_c.valueLength = q - p;
    m_c.valueForm = !hasText ? ValueForm::None : escaped ? ValueForm::Escaped : ValueForm::Plain;
    p = q;
  }
  qsizetype end = 0;
  if (isOwnEndTag(p, &end)) {
    m_c.endTag = true;
    m_c.pos = end;
    return true;
  }
  // The element has children. In SVG a value of blanks alone only lays them
  // out; text that merely starts with blanks is kept.
  if (m_c.svg && m_c.valueForm != ValueForm::None) {
    const QString& gathered = value();
    bool any = false;
    for (QChar ch : gathered) {
      if (!IsXmlBlank(ch.unicode())) {
        any = true;
        break;
      }
    }
    if (!any) setValue(QString());
  }
  ++m_c.level;
  m_c.pos = p;
  return true;
}

CSXmlBookmark CSXmlDecoder::skipTag() {
  const CSXmlBookmark bookmark{m_c.pos, m_c.level};
  if (!m_c.startTag || m_c.endTag || !m_c.error.isNull()) return bookmark;
  QByteArray converted;
  const qsizetype end = FindXmlEndTag(text(), m_c.pos, tagNameUtf8(&converted));
  if (end < 0) {
    m_c.pos = length();
    return bookmark;
  }
  m_c.pos = end;
  getNextTag();
  return bookmark;
}

void CSXmlDecoder::unskipTag(const CSXmlBookmark& bookmark) {
  m_c.pos = bookmark.index < 0 ? 0 : (bookmark.index > length() ? length() : bookmark.index);
  m_c.level = bookmark.level < 0 ? 0 : bookmark.level;
}

bool CSXmlDecoder::skipToTag(const QString& name) {
  const QByteArray literal = '<' + xml_text::ToUtf8(name) + '>';
  const qsizetype found = find(QLatin1StringView(literal.constData(), literal.size()), m_c.pos);
  if (found < 0) return false;
  m_c.pos = found + literal.size();
  m_c.started = true;  // the declaration lies behind
  m_c.haveRoot = true;
  m_c.tagStart = found;
  m_c.tagOpen = found;
  m_c.level = 2;
  clearTag();
  setTagName(name, lookUpKey(name));
  m_c.startTag = true;
  return true;
}

QString CSXmlDecoder::followingTagWithAttributes(CSXmlAttributes* attributes, QString* value) {
  Cursor saved = m_c;
  QString name;
  if (getNextTag()) {
    name = xmlTag();
    if (attributes) *attributes = this->attributes();
    if (value) *value = this->value();
  } else {
    if (attributes) attributes->clear();
    if (value) *value = QString();
  }
  m_c = std::move(saved);
  return name;
}

void CSXmlDecoder::visitNestedTags(const std::function<bool()>& visit) {
  if (!m_c.startTag || m_c.endTag || !m_c.error.isNull()) return;
  Cursor saved = m_c;
  const int64_t level = m_c.level;
  while (getNextTag()) {
    if (endTag() && !startTag() && this->level() < level) break;
    if (startTag() && !visit()) break;
  }
  m_c = std::move(saved);
}

QString CSXmlDecoder::extractTag() {
  if (!m_c.startTag || m_c.endTag || !m_c.error.isNull()) return QString();
  QByteArray converted;
  const qsizetype end = FindXmlEndTag(text(), m_c.pos, tagNameUtf8(&converted));
  const qsizetype close = end < 0 ? -1 : Utf8(text()).find('>', end);
  if (close < 0) {
    // The element runs to the end of the text. Going there, as skipTag()
    // does, keeps a caller that extracts every start tag of an unclosed
    // nest from scanning the rest of the text again each time.
    m_c.pos = length();
    return QString();
  }
  m_c.pos = close + 1;
  if (m_c.level > 0) --m_c.level;
  return textString(m_c.tagOpen, close + 1 - m_c.tagOpen);
}

void CSXmlDecoder::coalesceMixedContent(QStringView passedOver) {
  if (!m_c.startTag || m_c.endTag || !m_c.error.isNull()) return;
  const InternedName* interned = m_c.interned;
  const QString name = m_c.xmlTag;
  const QByteArray nameUtf8 = m_c.xmlTagUtf8;
  const int32_t key = m_c.key;
  const int64_t keptLevel = m_c.level;
  const std::vector<AttributeSpan> attributes = m_c.attributeSpans;
  QString gathered = value().isNull() ? QStringLiteral("") : value();
  m_coalescing = true;
  while (getNextTag() && m_c.level >= keptLevel) {
    if (!passedOver.isEmpty() && m_c.startTag && xmlTag() == passedOver) {
      // Its text is not gathered: a whole element is done with, one with
      // content is read through its end tag.
      if (!m_c.endTag) skipTag();
      continue;
    }
    const QString& piece = value();
    if (piece.isEmpty()) continue;
    if (!gathered.isEmpty() && !IsXmlBlank(gathered.back().unicode()) && !IsXmlBlank(piece.front().unicode()))
      gathered.append(u' ');
    gathered.append(piece);
  }
  m_coalescing = false;
  setTagName(name, key);
  m_c.interned = interned;
  m_c.xmlTagUtf8 = nameUtf8;
  m_c.attributeSpans = attributes;
  m_c.attributesBuilt = false;
  m_c.startTag = true;
  m_c.endTag = true;
  setValue(gathered);
}

// ---- Values ------------------------------------------------------------------------

QStringView CSXmlDecoder::valueView() const {
  switch (m_c.valueForm) {
    case ValueForm::None:
      return QStringView();
    case ValueForm::Plain:
      if (m_c.valueBuilt) return m_c.value;
      // Widened into a string kept for the purpose, which keeps its room.
      m_viewScratch.resize(0);
      xml_text::AppendUtf8(m_viewScratch, m_text + m_c.valueStart, m_c.valueLength);
      return m_viewScratch;
    case ValueForm::Escaped:
    case ValueForm::Built:
      break;
  }
  return value();
}

int32_t CSXmlDecoder::integerValue() const {
  return IntValue(valueView());
}

int32_t CSXmlDecoder::decodeValue() const {
  // Values that name keys are short words ("rect", "center"), read over
  // and over: they are looked up as tag names are, without a string made
  // for each. A longer text is no key worth remembering.
  constexpr qsizetype kMaxInternedValue = 64;
  if (m_c.valueForm == ValueForm::None) return 0;
  if (m_c.valueForm == ValueForm::Plain && !m_c.valueBuilt) {
    const char* bytes = m_text + m_c.valueStart;
    if (m_c.valueLength <= kMaxInternedValue) {
      if (const InternedName* entry = internedName(bytes, m_c.valueLength, HashName(bytes, m_c.valueLength)))
        return entry->key;
    }
    return lookUpKey(textString(m_c.valueStart, m_c.valueLength));
  }
  const QString& text = value();
  if (text.isNull()) return 0;
  if (text.size() <= kMaxInternedValue) {
    const QByteArray bytes = xml_text::ToUtf8(text);
    if (const InternedName* entry = internedName(bytes.constData(), bytes.size(), HashName(bytes.constData(), bytes.size())))
      return entry->key;
  }
  return lookUpKey(text);
}
int64_t CSXmlDecoder::longValue() const {
  return LongLongValue(valueView());
}

int32_t CSXmlDecoder::decodeValue(QStringView text, const QStringList& values) {
  if (text.isEmpty()) return 0;
  const QString key = text.toString();
  for (qsizetype i = 0; i < values.size(); ++i)
    if (IsFuzzyEqualToString(key, values[i])) return int32_t(i);
  return 0;
}

int32_t CSXmlDecoder::decodeValue(QStringView text, const char* const* values, int count) {
  if (text.isEmpty() || !values) return 0;
  const QString key = text.toString();
  for (int i = 0; i < count; ++i)
    if (values[i] && IsFuzzyEqualToString(key, QString::fromUtf8(values[i]))) return i;
  return 0;
}

int32_t CSXmlDecoder::decodeValueFromValues(const char* const* values, int count) const {
  return decodeValue(value(), values, count);
}

int32_t CSXmlDecoder::decodeAttribute(const QString& name, const char* const* values, int count) const {
  return decodeValue(stringAttributeForTag(name), values, count);
}

int32_t CSXmlDecoder::integerAttributeForTag(const QString& name, int32_t absentValue) const {
  const AttributeSpan* span = findAttribute(name);
  return span ? IntValue(attributeValue(*span)) : absentValue;
}

QString CSXmlDecoder::stringAttributeForTag(const QString& name) const {
  const AttributeSpan* span = findAttribute(name);
  return span ? attributeValue(*span) : QString();
}

QString CSXmlDecoder::decodeEscapes(QStringView text) {
  if (text.isEmpty() || !HasEscapes(Utf16(text))) return text.toString();
  return DecodeEscapes(Utf16(text));
}
