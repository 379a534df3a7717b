#include "richtext/RtfTokenizer.h"

#include <QHash>
#include <algorithm>

#include "richtext/Properties.h"
#include "richtext/RtfDialect.h"

// ScanRtfText reports the first message for unparsable input and the second when the inserter
// fails or a token kind is unexpected.
const QString g_rtfMalformedMessage =
    QStringLiteral("The RTF appears to be incorrectly formed and can't be interpreted.");
const QString g_rtfMemoryMessage =
    QStringLiteral("There is not enough memory, or an internal logic error occurred.");

namespace {

// Returns -1 for a non-hex character so that callers can reject a \' escape that lacks two digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Words that stand for one character.
struct CharacterWord {
  uint32_t keyword;
  char16_t unit;
};
// next() searches this table linearly, both to decide whether a word may join pending text and to
// find its unit.
constexpr CharacterWord kCharacterWords[] = {
    {RtfKey("bullet"), 0x2022},    {RtfKey("emdash"), 0x2014}, {RtfKey("endash"), 0x2013},
    {RtfKey("emspace"), 0x2003},   {RtfKey("enspace"), 0x2002}, {RtfKey("qmspace"), 0x2005},
    {RtfKey("lquote"), 0x2018},    {RtfKey("rquote"), 0x2019}, {RtfKey("ldblquote"), 0x201C},
    {RtfKey("rdblquote"), 0x201D}, {RtfKey("tab"), 9},          {RtfKey("line"), 0x2028},
};

}  // namespace

RtfTokenizer::RtfTokenizer(QByteArrayView input) : m_input(input) {}

// Failure latches: every later next() returns malformed at once, and any message already set is
// kept.
RtfTokenKind RtfTokenizer::malformed() {
  m_failed = true;
  if (m_message.isEmpty()) m_message = g_rtfMalformedMessage;
  return kRtfTokenMalformed;
}

// Hex-escaped bytes wait in m_bytes so that a multi-byte sequence spread over several \'hh escapes
// decodes as one; they must be decoded with the encoding in force before any other character is
// appended.
void RtfTokenizer::flushBytes() {
  if (m_bytes.isEmpty()) return;
  m_text.append(DecodeRtfBytes(m_bytes, state().encoding));
  m_bytes.clear();
}

void RtfTokenizer::appendUnit(char16_t unit) {
  flushBytes();
  m_text.append(QChar(unit));
}

// Each call clears the previous text and binary payload, so callers must read them before calling
// again.
RtfTokenKind RtfTokenizer::next() {
  if (m_failed) return kRtfTokenMalformed;
  m_text.clear();
  m_binary.clear();
  const qsizetype size = m_input.size();
  const char* data = m_input.data();
  // Text gathers until something that is no text; that thing is read again
  // by the next call.
  const auto textDone = [&]() { return !m_text.isEmpty() || !m_bytes.isEmpty(); };
  while (true) {
    if (m_ended) {
      if (textDone()) break;
      return kRtfTokenEnd;
    }
    // Input that runs out before the outermost group closes is malformed; any pending text is
    // returned first, and the following call reports the error.
    if (m_pos >= size) {
      if (textDone()) break;
      return malformed();
    }
    const char c = data[m_pos];
    if (c == '\r' || c == '\n') {
      ++m_pos;
      continue;
    }
    if (c == '{' || c == '}') {
      if (textDone()) break;
      ++m_pos;
      m_skipLeft = 0;
      m_ignorableMark = false;
      if (c == '{') {
        if (m_states.size() >= kMaxRtfDepth) return malformed();
        // The new group inherits the encoding and skip count but starts with no destination and
        // not ignorable; popping it restores the parent's values.
        RtfGroupState inner = state();
        inner.destination = 0;
        inner.ignorable = false;
        m_states.push_back(inner);
        return kRtfTokenGroupStart;
      }
      if (m_states.empty()) {
        // A "}" before any "{": nothing to close.
        return malformed();
      }
      m_states.pop_back();
      // Closing the outermost group ends the document, and m_ended makes later calls return End.
      if (m_states.empty()) {
        m_ended = true;
        return kRtfTokenEnd;
      }
      return kRtfTokenGroupEnd;
    }
    if (c != '\\') {
      if (m_skipLeft > 0) {
        --m_skipLeft;
        ++m_pos;
        continue;
      }
      // Inside a font table each ";" comes back as its own Text token, which ScanRtfText uses to
      // close the entry name.
      if (m_semicolonEndsText && c == ';') {
        if (textDone()) break;
        ++m_pos;
        m_text = QStringLiteral(";");
        return kRtfTokenText;
      }
      flushBytes();
      const qsizetype start = m_pos;
      while (m_pos < size) {
        const char d = data[m_pos];
        if (d == '\\' || d == '{' || d == '}' || d == '\r' || d == '\n' || (m_semicolonEndsText && d == ';')) break;
        ++m_pos;
      }
      // Plain text is taken as Windows Latin 1 below 0x80 and through the
      // encoding above it.
      QByteArrayView run(data + start, m_pos - start);
      if (std::all_of(run.begin(), run.end(), [](char b) { return uchar(b) < 0x80; }))
        m_text.append(QLatin1StringView(run));
      else
        m_text.append(DecodeRtfBytes(run, state().encoding));
      continue;
    }
    // A backslash.
    if (m_pos + 1 >= size) return malformed();
    const char s = data[m_pos + 1];
    if (s == '\'') {
      // Each digit is checked against the end of the input; for example, "\'4" at the very end
      // gives low = -1.
      const int high = m_pos + 2 < size ? HexDigit(data[m_pos + 2]) : -1;
      const int low = m_pos + 3 < size ? HexDigit(data[m_pos + 3]) : -1;
      if (high < 0 || low < 0) {
        // Lenient mode drops only the "\'" and reads the characters after it as ordinary text.
        if (!m_lenient) return malformed();
        m_pos += 2;
        continue;
      }
      m_pos += 4;
      if (m_skipLeft > 0) {
        --m_skipLeft;
        continue;
      }
      // For example, \'e9 gives high 14 and low 9, so the byte is 0xE9.
      m_bytes.append(char(high * 16 + low));
      continue;
    }
    if (!IsLetter(s)) {
      m_pos += 2;
      switch (s) {
        case '\\':
        case '{':
        case '}':
          appendUnit(char16_t(s));
          break;
        case '~':
          appendUnit(0x00A0);
          break;
        case '_':
          appendUnit(0x2011);
          break;
        case '*':
          m_ignorableMark = true;
          // The flag goes on the current group's state, while m_ignorableMark tells the very next
          // control word that it was prefixed by \*.
          state().ignorable = true;
          break;
        case '\r':
        case '\n':
          // An escaped line end with text pending steps back two bytes, so that the text goes out
          // first and the next call returns the break.
          if (textDone()) {
            m_pos -= 2;
            goto done;
          }
          // m_break is 10, 11 or 12; ScanRtfText subtracts 10 to pick "\n", vertical tab or form
          // feed.
          m_break = 10;
          return kRtfTokenBreak;
        default:
          break;  // other control symbols carry nothing here
      }
      continue;
    }
    // A control word. Words that are characters join the text; before any
    // other, the text gathered so far goes first.
    RtfControlWord word;
    ReadRtfControlWord(m_input.sliced(m_pos + 1), &word);
    const qsizetype wordStart = m_pos;
    m_pos += 1 + word.length;
    const bool characterWord =
        word.index == RtfKey("u") || word.index == RtfKey("uc") ||
        std::any_of(std::begin(kCharacterWords), std::end(kCharacterWords),
                    [&](const CharacterWord& w) { return w.keyword == word.index; });
    if (!characterWord && textDone()) {
      m_pos = wordStart;
      break;
    }
    // The \* mark applies only to the word right after it, so it is cleared whichever path
    // follows.
    const bool ignorable = m_ignorableMark;
    m_ignorableMark = false;
    if (word.index == RtfKey("u")) {
      // A negative parameter is the unit's 16 bits read as signed.
      const auto unit = char16_t(uint16_t(word.value));
      appendUnit(unit >= 0xF020 && unit <= 0xF0FF && !m_platformRichText ? char16_t(0x2022) : unit);
      // A negative skip count is treated as 0.
      m_skipLeft = std::max(0, state().unicodeSkip);
      continue;
    }
    if (word.index == RtfKey("uc")) {
      // Only the current group's count changes, clamped to 0..16, and nested groups inherit it.
      state().unicodeSkip = std::clamp(word.value, 0, 16);
      continue;
    }
    // \bin's bytes are copied into m_binary without being scanned for braces; a count beyond the
    // remaining input is malformed, with m_pos left at the word. The word itself is still returned
    // as a Word token below.
    if (word.index == RtfKey("bin")) {
      if (word.value < 0 || word.value > size - m_pos) {
        m_pos = wordStart;
        return malformed();
      }
      m_binary = QByteArray(data + m_pos, word.value);
      m_pos += word.value;
    }
    bool character = false;
    for (const CharacterWord& w : kCharacterWords) {
      if (w.keyword == word.index) {
        appendUnit(w.unit);
        character = true;
        break;
      }
    }
    if (character) continue;
    if (word.index == RtfKey("par") || word.index == RtfKey("nestcell") || word.index == RtfKey("nestrow") ||
        word.index == RtfKey("page") || word.index == RtfKey("column")) {
      // \par, \nestcell and \nestrow all give 10.
      m_break = word.index == RtfKey("page") ? 11 : word.index == RtfKey("column") ? 12 : 10;
      return kRtfTokenBreak;
    }
    if (word.index == 0) {
      // An unknown word: its whole group when it names a destination others
      // may skip, else nothing.
      if (ignorable && !skipGroup()) return malformed();
      // Skipping the group may close the outermost group, which ends the document.
      if (ignorable && m_ended) return kRtfTokenEnd;
      continue;
    }
    // These stay readable through keyword() and parameter() until the next Word token.
    m_keyword = word.index;
    m_parameter = word.value;
    m_hasParameter = word.hasParameter;
    return kRtfTokenWord;
  }
done:
  flushBytes();
  return kRtfTokenText;
}

// Consumes input through the brace that closes the current group and pops its state. Escaped
// braces are stepped over as two-byte control symbols, and \bin data is jumped. For example, with
// two states open, "{x}}" takes depth from 2 to 3, back to 2, then to 1, which is below the
// target, so the group closes. Running out of input or exceeding kMaxRtfDepth makes the tokenizer
// malformed and returns false.
bool RtfTokenizer::skipGroup() {
  const size_t target = m_states.size();
  if (target == 0) return true;
  const qsizetype size = m_input.size();
  const char* data = m_input.data();
  size_t depth = target;
  while (m_pos < size) {
    const char c = data[m_pos];
    if (c == '\\') {
      // "\bin" hides bytes that may hold braces.
      if (m_pos + 1 < size && IsLetter(data[m_pos + 1])) {
        RtfControlWord word;
        ReadRtfControlWord(m_input.sliced(m_pos + 1), &word);
        m_pos += 1 + word.length;
        if (word.index == RtfKey("bin")) {
          if (word.value < 0 || word.value > size - m_pos) break;
          m_pos += word.value;
        }
        continue;
      }
      m_pos += 2;
      continue;
    }
    ++m_pos;
    if (c == '{') {
      if (++depth > kMaxRtfDepth) break;
    } else if (c == '}') {
      if (--depth < target) {
        m_states.pop_back();
        m_skipLeft = 0;
        if (m_states.empty()) m_ended = true;
        return true;
      }
    }
  }
  malformed();
  return false;
}

// Returns true when the document ends, including when a skipped destination closes the outermost
// group; returns false with a message on malformed input or when the inserter fails.
bool ScanRtfText(QByteArrayView rtf, const RtfTextInserter& insert, bool lenient, QString* message) {
  RtfTokenizer tokenizer(rtf);
  tokenizer.setLenient(lenient);
  const auto fail = [&](const QString& text) {
    if (message) *message = text;
    return false;
  };
  // "{\rtf1\ansi" passes; "{\rtf2" or a first token other than a group start fails.
  if (tokenizer.next() != kRtfTokenGroupStart || tokenizer.next() != kRtfTokenWord ||
      tokenizer.keyword() != RtfKey("rtf") || tokenizer.parameter() > 1 || tokenizer.parameter() < 0)
    return fail(tokenizer.message().isEmpty() ? g_rtfMalformedMessage : tokenizer.message());

  // Destinations whose text is no part of the document's text. A list
  // paragraph's marker ("listtext": "1." and its tab) is kept: lists of
  // other writers are not read as lists, so their numbers and bullets live
  // on as text.
  static constexpr uint32_t kSkipped[] = {
      RtfKey("info"),      RtfKey("footnote"),  RtfKey("annotation"), RtfKey("header"),
      RtfKey("headerl"),   RtfKey("headerr"),   RtfKey("headerf"),    RtfKey("footer"),   RtfKey("footerl"),
      RtfKey("footerr"),   RtfKey("footerf"),   RtfKey("tc"),         RtfKey("tcn"),      RtfKey("xe"),
      RtfKey("colortbl"),  RtfKey("stylesheet"), RtfKey("pict"),      RtfKey("nonshppict"), RtfKey("fldinst"),
      RtfKey("generator"), RtfKey("crvnchap"),  RtfKey("crvntag"),    RtfKey("crvnxs"),   RtfKey("crvnfirstline"),
      RtfKey("crvnalpha"), RtfKey("crvnprefix"), RtfKey("crvnsuffix"), RtfKey("crvnbackpic"), RtfKey("NeXTGraphic"),
      RtfKey("crvnref")};
  // These defaults hold until \ansi, \mac or \ansicpg appears; the code page also feeds the
  // \fcharset mapping.
  uint32_t ansiEncoding = 1280;
  uint32_t ansiCodePage = 1252;
  QHash<int32_t, uint32_t> fontEncodings;  // file font number -> encoding
  // This is the depth of the group holding \fonttbl, or 0 outside a font table.
  uint32_t fontTableDepth = 0;
  int32_t currentFont = -1;
  QString fontName;  // of the font table entry being read
  while (true) {
    const RtfTokenKind token = tokenizer.next();
    switch (token) {
      case kRtfTokenEnd:
        return true;
      case kRtfTokenMalformed:
        return fail(tokenizer.message());
      case kRtfTokenGroupStart:
      case kRtfTokenGroupEnd:
        // Once the depth drops below the font table's group, semicolons stop ending text.
        if (fontTableDepth > tokenizer.depth()) {
          fontTableDepth = 0;
          tokenizer.setSemicolonEndsText(false);
        }
        break;
      case kRtfTokenText:
        if (fontTableDepth == 0) {
          if (!insert(tokenizer.text())) return fail(g_rtfMemoryMessage);
        } else if (tokenizer.text() != u";") {
          fontName += tokenizer.text();
        } else {
          if (currentFont >= 0 && IsSymbolFontName(fontName) && !fontEncodings.contains(currentFont))
            fontEncodings.insert(currentFont, kRtfSymbolEncoding);
          fontName.clear();
        }
        break;
      case kRtfTokenBreak:
        // breakCharacter() is 10, 11 or 12, which selects index 0, 1 or 2 of the string.
        if (fontTableDepth == 0 && !insert(QStringView(u"\n\u000b\u000c").sliced(tokenizer.breakCharacter() - 10, 1)))
          return fail(g_rtfMemoryMessage);
        break;
      case kRtfTokenWord: {
        const uint32_t key = tokenizer.keyword();
        const int32_t value = tokenizer.parameter();
        const RtfKeyInfo& info = g_rtfKeyInfos[key];
        // Listed destinations and every list-table word drop their whole group.
        if (std::find(std::begin(kSkipped), std::end(kSkipped), key) != std::end(kSkipped) ||
            info.propertyType == kListProperties) {
          // A list word outside its table is skipped with its group too.
          if (!tokenizer.skipGroup()) return fail(tokenizer.message());
          if (tokenizer.depth() == 0) return true;
          break;
        }
        if (key == RtfKey("fonttbl")) {
          fontTableDepth = tokenizer.depth();
          fontName.clear();
          tokenizer.setSemicolonEndsText(true);
        } else if (key == RtfKey("ansi")) {
          ansiEncoding = 1280;
        } else if (key == RtfKey("mac")) {
          ansiEncoding = 0;
        } else if (key == RtfKey("ansicpg")) {
          ansiCodePage = uint32_t(std::max(0, value));
          ansiEncoding = EncodingForCodePage(ansiCodePage);
        } else if (key == RtfKey("cocoartf")) {
          tokenizer.setPlatformRichText(true);
        } else if (key == RtfKey("f")) {
          // Inside the font table \f opens a new entry; in the body it sets the group's encoding
          // from the font, falling back to the document encoding.
          if (fontTableDepth) {
            currentFont = value;
            fontName.clear();
          } else {
            tokenizer.state().encoding = fontEncodings.value(value, ansiEncoding);
          }
        } else if ((key == RtfKey("fcharset") || key == RtfKey("cpg")) && fontTableDepth && currentFont >= 0) {
          const uint32_t encoding = key == RtfKey("cpg") ? EncodingForCodePage(uint32_t(std::max(0, value)))
                                                          : EncodingForCharSet(uint32_t(std::max(0, value)), ansiCodePage);
          fontEncodings.insert(currentFont, encoding);
        } else if (key == RtfKey("plain")) {
          tokenizer.state().encoding = ansiEncoding;
        } else if (key == RtfKey("cell")) {
          // Each table cell ends with a newline, so cell texts stay apart.
          if (!insert(u"\n")) return fail(g_rtfMemoryMessage);
        }
        // A change of document charset also applies to the current group at once.
        if (key == RtfKey("ansi") || key == RtfKey("mac") || key == RtfKey("ansicpg"))
          tokenizer.state().encoding = ansiEncoding;
        break;
      }
      default:
        return fail(g_rtfMemoryMessage);
    }
  }
}
