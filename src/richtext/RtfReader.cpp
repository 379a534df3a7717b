/*
 * Reads RTF into a document at the point just before the body's last paragraph mark, so the body's
 * own closing paragraph stays last. RtfReader pulls tokens from RtfTokenizer and keeps a stack of
 * GroupState, one per open group plus a root. Control words are routed by their keyword-table
 * property type to the character, paragraph, border, table, chapter or document handlers, or to
 * special() for destinations and structure. The header's font, colour and style tables are
 * collected first. Text is batched in m_pending and inserted whenever formatting changes or a
 * structure (break, knot, row, picture) must go in. Rows are built from "trowd", "cellx", "cell"
 * and "row"; HYPERLINK fields become link knots; picture groups are collected and inserted as
 * picture knots when their group closes. ImportRtfCore runs a strict pass, and on a malformed
 * result for a document whose kind is not 0 it removes that pass's text and reads again leniently.
 */
#include "richtext/RtfReader.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "richtext/Atoms.h"
#include "richtext/Borders.h"
#include "richtext/CorvaneDoc.h"
#include "richtext/Editing.h"
#include "richtext/FontNames.h"
#include "richtext/ImageServices.h"
#include "richtext/Knots.h"
#include "richtext/Pictures.h"
#include "richtext/Properties.h"
#include "richtext/PropertyChanges.h"
#include "richtext/PropertyRuns.h"
#include "richtext/RtfDialect.h"
#include "richtext/RtfTokenizer.h"
#include "richtext/Styles.h"
#include "richtext/TableRows.h"
#include "richtext/Tables.h"
#include "richtext/TextAccess.h"
#include "richtext/CorvaneHost.h"
#include "support/CSCore.h"
#include "support/DynamicArrays.h"

namespace {

// Holds the decoder that SetRtfPictureDecoder installs for EMF and QuickDraw data; it stays empty
// until one is set, and endPicture tests it before calling it.
RtfPictureDecoder& PictureDecoder() {
  static RtfPictureDecoder decoder;
  return decoder;
}

// A point is 12,700 measures and an inch 914,400, so a twip (a twentieth of a point) is 635; for
// example "li720" becomes 457,200, half an inch.
constexpr int64_t kTwip = 635;                      // measures per twip
constexpr int64_t kDefaultTextWidth = 5943600;      // 6.5 inches
constexpr int64_t kMinCellWidth = 114300;           // 9 points
constexpr int64_t kDefaultCellWidth = 914400;       // one inch
// Any "cellx" beyond this count is ignored, and "clcfpat" for such a cell is dropped, so the
// per-row vectors never grow past 100 slots.
constexpr uint32_t kMaxRtfRowCells = 100;           // "cellx" and cell shading slots of a row
// The style id that "fldrslt" looks up, so that a link's visible text takes that style.
constexpr uint32_t kHyperlinkStyleId = 6;
// The base a file style has until "sbasedon" gives one; createStyles treats this value, or a base
// equal to the style's own number, as no base at all.
constexpr uint32_t kNoStyleBase = 222;
// Own files up to this version wrote a scale of 1000 for pictures fitted.
constexpr uint32_t kLastFitScaleVersion = 131089;

// What a group was opened for.
enum Destination : uint32_t {
  // A new group starts as kDestText, except that the font table, colour table, picture,
  // attachment, field instruction, generator and reference destinations are passed on to inner
  // groups (see run).
  kDestText = 0,
  kDestFontTable,
  kDestColorTable,
  kDestAlpha,
  kDestStyleSheet,
  kDestGenerator,
  kDestField,
  kDestFieldInstruction,
  kDestFieldResult,
  kDestPicture,
  kDestTable,      // the private table group
  kDestFirstLine,  // the private first-line format group
  kDestReference,  // a picture's reference text
  kDestAttachment, // an RTFD attachment
};

// The formatting a group carries; pushed at "{", popped at "}".
struct GroupState {
  // Set on the current group by special words such as "fonttbl" or "field"; inner groups copy the
  // whole state at "{", so their formatting starts from the enclosing group's.
  Destination destination = kDestText;
  // The formatting that text of this group takes; addText compares it with the formatting of the
  // pending batch.
  CharProps chars;
  ParaProps para;
  // An index into m_styles while the words of that entry are being read; a group opened directly
  // inside the style sheet starts with none.
  uint32_t styleEntry = kNoPropertyIndex;  // the style-sheet entry being read
  // Set by "crvnxs": table words in this group then define the document's Normal table record,
  // which groupEnded stores when the group closes.
  bool tableDefaults = false;              // the Normal style's table record
};

// One entry of the file's style sheet, kept until createStyles turns it into a document style and
// records the document index.
struct FileStyle {
  // Stays null until the entry's ";" or the end of its group; while null, a type word that arrives
  // late joins this entry instead of starting a new one.
  QString name;
  // Chosen by the entry's type word: "s" paragraph, "cs" character, "ds" chapter, "crvnts" table;
  // an entry with no type word stays a paragraph style.
  uint32_t type = kParaProperties;
  int32_t number = 0;
  // kNoStyleBase means no base; otherwise the file number of the base entry, resolved through
  // m_styleNumbers.
  int32_t base = int32_t(kNoStyleBase);
  int32_t next = int32_t(kStyleNone);
  // The style's own record, of its type; for a table style it is replaced by m_table when the
  // entry ends.
  Properties record;
  // The character part of a paragraph style, passed to CreateStyle only for paragraph styles; it
  // starts at 12 points (size 48).
  Properties chars;
  // The document style index given by createStyles; 0 when the entry was mapped to Normal or could
  // not be created.
  uint32_t docIndex = kNoPropertyIndex;
};

// A picture gathered between "pict" or "NeXTGraphic" and the end of that group; endPicture turns
// it into a picture knot.
struct PendingPicture {
  // The row of the word naming the data's kind; once it is "NeXTGraphic" the blip words no longer
  // replace it.
  uint32_t source = 0;  // keyword of the data's kind, 0 none
  QByteArray data;
  // Set when the data would pass kMaxRtfPictureBytes; such a picture inserts nothing at all.
  bool dropped = false;  // beyond the cap
  // Scales in thousandths: "picscalex" is a percentage times 10, so 100 gives 1000, clamped to
  // 1-16000; -1 means none given.
  int32_t scaleX = -1, scaleY = -1;
  bool fit = false;
  // Points: "width" and "picwgoal" are twips divided by 20 (2880 gives 144), "picw" is kept as
  // given; -1 means none.
  int64_t widthPoints = -1;  // the width the file gives
  // Written into bytes 4-7 of the knot extras; "crvnpict", "crvnpicb" and "crvnpicc" set 0, 1 and
  // 2.
  uint32_t alignment = 3;
  // A percentage clamped to 0-100, written into bytes 10-11 of the extras.
  uint32_t opacity = 0;
  Properties border;
  bool hasBorder = false;
  // Text of the "crvnref" group, or the attachment's own text for "NeXTGraphic", from which
  // endPicture takes a file name.
  QString reference;
  // The first hex digit of a byte not yet completed; 0xFF means none, so a byte may be split
  // across text tokens.
  uint8_t pendingNibble = 0xFF;
};

// One reader serves one pass over one RTF text; run is called once and leaves the inserted text in
// the document.
class RtfReader {
 public:
  // A text width of 0 means the default 6.5 inches; the lenient flag is passed on to the
  // tokenizer.
  RtfReader(CorvaneDoc* doc, QByteArrayView rtf, int64_t textWidth, const QString& folder, bool lenient)
      : m_doc(doc), m_tokens(rtf), m_textWidth(textWidth ? textWidth : kDefaultTextWidth), m_folder(folder),
        m_lenient(lenient) {
    m_tokens.setLenient(lenient);
  }

  // 1 done, 23 malformed, 0 another failure.
  int run();
  const QString& message() const { return m_message; }
  uint32_t firstCp() const { return m_startCp; }

 private:
  // Only the first message is kept, so a later failure does not hide its cause; the code is
  // returned so that callers can write "return fail(...)".
  int fail(const QString& message, int code) {
    if (m_message.isEmpty()) m_message = message;
    return code;
  }
  // The innermost open group's state, the back of the stack.
  GroupState& group() { return m_groups.back(); }
  // Looks at every open group, so a nested group inside a font table, style sheet or table group
  // still counts as inside it.
  bool inDestination(Destination d) const {
    return std::any_of(m_groups.begin(), m_groups.end(), [&](const GroupState& g) { return g.destination == d; });
  }

  // ---- Text ----
  bool addText(QStringView text);
  bool flushText();
  bool insertBreak(char16_t unit);
  bool endParagraph(uint32_t markCp);
  bool applyRun(uint32_t first, uint32_t limit, uint32_t type, const Properties& record);
  bool insertMarkKnot(uint32_t type, const uint8_t* extras, const Properties* props);
  // One-time set-up before the first text or break of the file.
  void firstText();

  // ---- Words ----
  bool word(uint32_t key, int32_t value, bool hasValue);
  bool special(uint32_t key, int32_t value);
  void charWord(CharProps& c, uint32_t key, int32_t value);
  bool paraWord(ParaProps& p, uint32_t key, int32_t value);
  void borderWord(BorderProps& b, uint32_t key, int32_t value);
  void tableWord(uint32_t key, int32_t value);
  void docWord(uint32_t key, int32_t value);
  void setAtom(Properties& record, uint32_t atom, int64_t value);
  Kolor colorAt(int32_t index, bool text) const;
  uint16_t fontFor(int32_t number) const;
  BorderProps* borderTarget();

  // ---- Groups ----
  bool groupEnded(const GroupState& closed);
  bool skipGroup();
  void endFontEntry();
  void createStyles();
  uint32_t resolveStyle(int32_t number) const;

  // ---- Structures ----
  bool beginRow();
  bool nextCell();
  bool joinExtraCell();
  void endRow();
  bool fieldInstruction();
  bool finish();
  bool endPicture();

  CorvaneDoc* m_doc;
  RtfTokenizer m_tokens;
  int64_t m_textWidth;
  QString m_folder;
  bool m_lenient;
  QString m_message;
  std::vector<GroupState> m_groups;

  // Where reading started; ImportRtfCore measures from here the stretch a failed strict pass
  // inserted.
  uint32_t m_startCp = 0;
  uint32_t m_cp = 0;         // the insertion point
  // endParagraph applies paragraph formatting from here through the mark and then moves it past
  // the mark.
  uint32_t m_paraStart = 0;  // the current paragraph's first cp
  QString m_pending;         // text not yet inserted
  // The formatting shared by all of m_pending; a change of group formatting flushes the batch
  // first.
  CharProps m_pendingChars;
  bool m_sawText = false;
  bool m_ignoreNext = false;  // "crvnignore": the next word is for other readers
  bool m_afterAttachment = false;  // the attachment character that follows is dropped
  // Bits 26-28 hold the leader, 29-31 the alignment and the bits of kTabPositionMask the position;
  // "tx" or "tb" completes the stop and clears this.
  TabStop m_pendingTab = 0;  // the stop being built: leader and alignment come before its position

  // Header.
  bool m_ownGenerator = false;
  // Set by EncodeDottedVersionNumber from the generator text after the engine's name, only for the
  // engine's own files; endPicture compares it with kLastFitScaleVersion.
  uint32_t m_version = 0;
  bool m_platformRichText = false;
  // The encoding of text outside any font that gives one: 1280 for "ansi", 0 for "mac", or the
  // encoding of the "ansicpg" code page.
  uint32_t m_ansiEncoding = 1280;
  uint32_t m_ansiCodePage = 1252;
  // The "deff" number; fontFor falls back to it for unknown numbers, and "plain" takes its font;
  // -1 when none was given.
  int32_t m_defaultFont = -1;
  QString m_generatorText;

  // Tables of the file.
  QHash<int32_t, uint16_t> m_fonts;
  // File font number to the encoding from "fcharset" or "cpg", or the Symbol set; "f" in text
  // switches the tokenizer to this encoding.
  QHash<int32_t, uint32_t> m_fontEncodings;
  // The number of the font entry being read; -1 between entries, so words and names outside an
  // entry are not stored.
  int32_t m_fontNumber = -1;
  QString m_fontName;
  std::vector<Kolor> m_colors;
  // The components of the colour entry being read; -1 until its word comes, and all three still -1
  // at ";" makes an automatic entry, stored as black.
  int m_red = -1, m_green = -1, m_blue = -1;
  // The colour entry that the following "crvnalpha" changes, chosen by "cf" inside the alpha
  // group.
  int32_t m_alphaEntry = -1;
  std::vector<FileStyle> m_styles;
  // The first entry with a number wins, so a duplicate number keeps pointing at the earlier entry.
  QHash<int32_t, uint32_t> m_styleNumbers;  // file number -> entry
  bool m_stylesCreated = false;
  Properties m_section;
  // The column that the next "colw" sets, counted from 1, as chosen by "colno".
  int32_t m_sectionColumn = 0;

  // Tables in the text.
  Properties m_table;
  bool m_tableDefined = false;     // by the private group: row words don't redefine it
  bool m_tableUsed = false;        // the private group's table got its knot
  bool m_rowDefined = false;       // "trowd" seen, the row not built yet
  std::vector<int64_t> m_cellEdges;  // "cellx" positions, twips as measures
  // One colour per cell, aligned with m_cellEdges; "clcfpat" comes before its cell's "cellx", so
  // it fills the slot that "cellx" then adds.
  std::vector<Kolor> m_cellShading;
  // The right edge of the previous cell, so each "cellx" width is its edge minus this; it starts
  // at the table's left edge.
  int64_t m_lastEdge = 0;
  // The table column that the next "colw" sets, counted from 1.
  int32_t m_tableColumn = 0;  // "colno"
  uint32_t m_rowStart = kNoCpValue;  // the row being filled
  // The number of cells ended in the current row; m_columns is the number the row was built with.
  uint32_t m_column = 0;
  uint32_t m_columns = 0;
  uint32_t m_extraCellStart = kNoCpValue;  // where the text of a cell past the row's last begins
  // Restored onto the mark that joinExtraCell inserts, so the paragraph it ends keeps its own
  // formatting.
  ParaProps m_joinedPara;                  // the formatting of the paragraph before it
  uint32_t m_lastTable = kNoCpValue;  // the begin mark of the last table made
  // True from a "clbrdr" side word until the next "cellx"; border words meanwhile go to
  // m_cellBorder.
  bool m_inCellBorder = false;
  BorderProps m_cellBorder;
  // Counts of cell side words and of sides between cells, for the table border that beginRow
  // derives from cell borders.
  uint32_t m_cellSides = 0, m_innerSides = 0;
  // The sum of the "brdrw" widths of all cell sides; beginRow divides it by m_cellSides.
  int64_t m_cellBorderWidths = 0;
  // How many cell sides set each line style 0-6; beginRow takes the most used one.
  uint32_t m_lineStyleCounts[7] = {};

  // Fields and pictures.
  QString m_instruction;
  // The begin mark of the open link knot; the field's end moves the insertion point past that
  // knot, so text after the field lies outside the link.
  uint32_t m_linkStart = kNoCpValue;
  std::unique_ptr<PendingPicture> m_picture;
  // The stack size when the picture began; its group has closed when the stack, after the pop, is
  // one smaller, and 0 means no picture is open.
  uint32_t m_pictureDepth = 0;
  // Border words inside a picture group go here; the knot gets it only when one of them came.
  Properties m_pictureBorder;
};

// ---- Text ----------------------------------------------------------------------

void RtfReader::firstText() {
  // Runs at the first text or break only.
  if (m_sawText) return;
  m_sawText = true;
  // A file whose sheet has not closed yet gets its styles created here, so style words resolve; a
  // "stylesheet" group after this point is skipped.
  if (!m_stylesCreated && !m_lenient) createStyles();
  // "Normal" takes the file's default font and size.
  Properties normal, chars;
  // Normal's own character record decides whether the file's default differs; a Normal without one
  // is left as it is.
  if (GetStyleProps(m_doc, 0, kParaProperties, &normal, &chars) && chars.type == kCharProperties) {
    uint16_t font = chars.body.charProps.font;
    int16_t size = chars.body.charProps.size;
    const auto it = m_styleNumbers.find(0);
    // The file's own paragraph style numbered 0 gives both font and size; failing that, "deff"
    // changes only the font, keeping Normal's size.
    if (it != m_styleNumbers.end() && m_styles[*it].type == kParaProperties) {
      font = m_styles[*it].chars.body.charProps.font;
      size = m_styles[*it].chars.body.charProps.size;
    } else if (m_defaultFont >= 0) {
      font = fontFor(m_defaultFont);
    }
    // Normal is changed only for a positive size and a real difference; for example, a style 0
    // with "fs24" gives size 48, and with Normal already at 48 only a font difference matters.
    if (size > 0 && (font != chars.body.charProps.font || size != chars.body.charProps.size))
      SetNormalFont(m_doc, font, size, false);
  }
}

bool RtfReader::addText(QStringView text) {
  // Text is batched: while the group's formatting matches the batch's, pieces are appended, and a
  // change flushes the batch in its own formatting first.
  if (text.isEmpty()) return true;
  firstText();
  if (!m_pending.isEmpty() && std::memcmp(&m_pendingChars, &group().chars, sizeof(CharProps)) != 0 &&
      !flushText())
    return false;
  // A new batch takes the formatting of the group the text comes from.
  if (m_pending.isEmpty()) m_pendingChars = group().chars;
  m_pending.append(text);
  return true;
}

// An empty or inverted range is a no-op. The record is copied because IndexForProperties receives
// a pointer and may change what it gets; SplitRuns then gives the range that index, and a negative
// result is a failure.
bool RtfReader::applyRun(uint32_t first, uint32_t limit, uint32_t type, const Properties& record) {
  if (limit <= first) return true;
  Properties copy = record;
  const uint32_t index = IndexForProperties(m_doc, &copy);
  if (index == kNoPropertyIndex) return false;
  const DocRange range{m_doc, first, limit};
  return SplitRuns(&range, nullptr, type, nullptr, index, false) >= 0;
}

// Inserts the batch at the insertion point, gives the new text the batch's formatting and moves
// past it; for example "abc" at cp 10 gets a run over 10-13 and m_cp becomes 13.
bool RtfReader::flushText() {
  if (m_pending.isEmpty()) return true;
  // Knot marks in the file's text would pose as structure.
  for (QChar& c : m_pending)
    if (c.unicode() == kKnotMark0 || c.unicode() == kKnotMark1) c = QChar(u' ');
  // The length is taken after the replacement above, which leaves it unchanged, so text and run
  // cover the same units.
  const auto length = uint32_t(m_pending.size());
  const DocRange at{m_doc, m_cp, m_cp};
  if (!ReplaceRangeWithText(&at, reinterpret_cast<const char16_t*>(m_pending.utf16()), length)) return false;
  Properties chars;
  InitProperties(kCharProperties, &chars, &m_pendingChars);
  if (!applyRun(m_cp, m_cp + length, kCharProperties, chars)) return false;
  m_cp += length;
  m_pending.clear();
  return true;
}

// The group's paragraph formatting runs from the paragraph's start through its mark; min() covers
// a start past the mark. For example a start of 5 and a mark at 12 give a run over 5-13, and the
// next paragraph starts at 13.
bool RtfReader::endParagraph(uint32_t markCp) {
  Properties para;
  InitProperties(kParaProperties, &para, &group().para);
  if (!applyRun(std::min(m_paraStart, markCp), markCp + 1, kParaProperties, para)) return false;
  m_paraStart = markCp + 1;
  return true;
}

// Every break unit is inserted in the group's character formatting and closes the paragraph run at
// itself.
bool RtfReader::insertBreak(char16_t unit) {
  firstText();
  if (!flushText()) return false;
  // A page or column break turns a paragraph mark just inserted into it.
  if ((unit == 11 || unit == 12) && m_cp > m_startCp && m_cp == m_paraStart &&
      CharacterAtCp(m_doc, m_cp - 1) == kParagraphMark) {
    const DocRange mark{m_doc, m_cp - 1, m_cp};
    return ReplaceRangeWithText(&mark, &unit, 1);
  }
  // The unit goes in through the batch so it gets the current formatting; the paragraph then ends
  // at the unit just inserted.
  const QChar c(unit);
  if (!addText(QStringView(&c, 1)) || !flushText()) return false;
  return endParagraph(m_cp - 1);
}

// Inserts a one-character knot (checkbox, divider or picture) after any pending text and gives it
// the group's character formatting; the insertion point moves past it.
bool RtfReader::insertMarkKnot(uint32_t type, const uint8_t* extras, const Properties* props) {
  if (!flushText()) return false;
  const DocRange at{m_doc, m_cp, m_cp};
  if (!InsertKnot(&at, type, 1, props, extras, false)) return false;
  Properties chars;
  InitProperties(kCharProperties, &chars, &group().chars);
  if (!applyRun(m_cp, m_cp + 1, kCharProperties, chars)) return false;
  ++m_cp;
  return true;
}

// ---- Values ----------------------------------------------------------------------

void RtfReader::setAtom(Properties& record, uint32_t atom, int64_t value) {
  // Atoms without a description or with no stored value are ignored.
  const AtomDesc* row = AtomDescFor(record.type, atom);
  if (!row || row->valueSize == 0) return;
  // Two-byte fields hold signed and unsigned values alike: past either
  // range the value saturates rather than wrapping.
  if (row->valueSize == 2) value = std::clamp<int64_t>(value, INT16_MIN, UINT16_MAX);
  StoreAtomFieldValue(&record, *row, value);
}

// An index outside the colour table, including any index when the file has none, reads as black
// for text colours and white for backgrounds; "cf5" with three entries gives black.
Kolor RtfReader::colorAt(int32_t index, bool text) const {
  if (index >= 0 && size_t(index) < m_colors.size()) return m_colors[size_t(index)];
  return text ? kBlackKolor : g_whiteKolor;
}

// An unknown number falls back to the "deff" font, once only, since the default itself is not
// retried; with neither, font 0.
uint16_t RtfReader::fontFor(int32_t number) const {
  const auto it = m_fonts.find(number);
  if (it != m_fonts.end()) return *it;
  if (m_defaultFont >= 0 && number != m_defaultFont) return fontFor(m_defaultFont);
  return 0;
}

// The picture border is chosen first, then a cell side, then the record of the style entry being
// read, the private table group's table, and last the group's paragraph.
BorderProps* RtfReader::borderTarget() {
  if (m_picture && m_pictureDepth) return &m_pictureBorder.body.border;
  if (m_inCellBorder) return &m_cellBorder;
  GroupState& g = group();
  if (g.styleEntry != kNoPropertyIndex && g.styleEntry < m_styles.size()) {
    FileStyle& style = m_styles[g.styleEntry];
    // Character and chapter style entries give no target, so their border words are dropped.
    if (g.tableDefaults || style.type == kTableProperties) return &m_table.body.table.border;
    if (style.type == kParaProperties) return &g.para.border;
    return nullptr;
  }
  if (inDestination(kDestTable)) return &m_table.body.table.border;
  return &g.para.border;
}

// ---- Words ------------------------------------------------------------------------

void RtfReader::charWord(CharProps& c, uint32_t key, int32_t v) {
  switch (key) {
    case RtfKey("b"): c.bold = v != 0; return;
    case RtfKey("i"):
    case RtfKey("obliqueness"): c.italic = v != 0; return;
    case RtfKey("outl"): c.outline = v != 0; return;
    case RtfKey("shad"): c.shadow = v != 0; return;
    case RtfKey("strike"):
    case RtfKey("striked"): c.strike = v != 0; return;
    case RtfKey("ul"): c.underline = v != 0 ? 1 : 0; return;
    case RtfKey("ul0"):
    case RtfKey("ulnone"): c.underline = 0; return;
    case RtfKey("ulw"): c.underline = 2; return;
    case RtfKey("uldb"):
    case RtfKey("ululdbwave"): c.underline = 3; return;
    case RtfKey("uld"): c.underline = 4; return;
    case RtfKey("uldash"):
    case RtfKey("uldashd"):
    case RtfKey("uldashdd"):
    case RtfKey("ulldash"):
    case RtfKey("ulthdash"):
    case RtfKey("ulthdashd"):
    case RtfKey("ulthdashdd"):
    case RtfKey("ulthldash"):
    case RtfKey("ulwave"): c.underline = 5; return;
    case RtfKey("ulhwave"):
    case RtfKey("ulth"):
    case RtfKey("ulthd"): c.underline = 6; return;
    case RtfKey("crvnnocap"): c.caps = 0; return;
    // "caps0" and "scaps0" clear only their own setting, so they leave lower case or title case in
    // place.
    case RtfKey("caps"): c.caps = v != 0 ? 1 : (c.caps == 1 ? 0 : c.caps); return;
    case RtfKey("crvnlower"): c.caps = 2; return;
    case RtfKey("scaps"): c.caps = v != 0 ? 3 : (c.caps == 3 ? 0 : c.caps); return;
    case RtfKey("crvntitlecap"): c.caps = 4; return;
    // Half points are doubled into quarter points and clamped to 8000 (2000 points): "fs24" gives
    // 48, 12 points.
    case RtfKey("fs"): c.size = int16_t(std::clamp<int64_t>(int64_t(v) * 2, 0, 8000)); return;
    case RtfKey("f"): c.font = fontFor(v); return;
    // Resets the character formatting to the base record with the "deff" font and 12 points.
    case RtfKey("plain"): {
      Properties base;
      SetBaseProperties(kCharProperties, &base);
      c = base.body.charProps;
      c.font = m_defaultFont >= 0 ? fontFor(m_defaultFont) : 0;
      c.size = 48;
      return;
    }
    // Half points to measures (6,350 each): "dn6" lowers by 38,100, three points; "up" raises by
    // the same.
    case RtfKey("dn"): c.sub = int64_t(v) * 6350; return;
    case RtfKey("up"): c.sub = -int64_t(v) * 6350; return;
    case RtfKey("sub"):
    case RtfKey("super"):
      // A parameter below 1 counts as 1, so a bare "sub" lowers by three points and "super" raises
      // by as much; outside platform rich text each also decreases the relative size by 1, to -100
      // at the least.
      c.sub = int64_t(std::max(1, v)) * 38100 * (key == RtfKey("sub") ? 1 : -1);
      if (!m_platformRichText) c.relsize = int16_t(std::max(-100, c.relsize - 1));
      return;
    case RtfKey("nosupersub"): c.sub = 0; return;
    // "expnd" counts quarter points (3,175 measures each), "expndtw" counts twips.
    case RtfKey("expnd"): c.expand = int64_t(v) * 3175; return;
    case RtfKey("expndtw"): c.expand = int64_t(v) * kTwip; return;
    case RtfKey("cf"): c.color = colorAt(v, true); return;
    case RtfKey("cb"): c.back = colorAt(v, false); return;
    case RtfKey("highlight"): {
      Kolor kolor;
      // Only values 1-8 name a highlight; any other, including 0, gives white.
      c.back = HighlightKolor(v, &kolor) ? kolor : g_whiteKolor;
      return;
    }
    case RtfKey("chcfpat"): {
      const Kolor kolor = colorAt(v, false);
      // A white pattern colour means no background at all.
      c.back = AreKolorsEqual(kolor, g_whiteKolor) ? g_nilKolor : kolor;
      return;
    }
    // These words outside the colour table set a pure colour directly.
    case RtfKey("red"): c.color = MakeKolor(255, 0, 0); return;
    case RtfKey("green"): c.color = MakeKolor(0, 255, 0); return;
    case RtfKey("blue"): c.color = MakeKolor(0, 0, 255); return;
    case RtfKey("cs"): {
      const uint32_t style = resolveStyle(v);
      // A style number not in the file reads as 0, Normal.
      c.style = uint16_t(style == kStyleNone ? 0 : style);
      return;
    }
    case RtfKey("crvnrelsize"): c.relsize = int16_t(std::clamp(v, -100, 100)); return;
    case RtfKey("crvnunleaded"): c.unleaded = v != 0; return;
    case RtfKey("crvnnolink"): c.nolink = v != 0; return;
    default:
      return;  // "af", "chshdng", "deleted", "v": nothing of their own here
  }
}

bool RtfReader::paraWord(ParaProps& p, uint32_t key, int32_t v) {
  // Paragraph measures come in twips; converted once for all words below.
  const int64_t measure = int64_t(v) * kTwip;
  TabStop& pendingTab = m_pendingTab;
  switch (key) {
    // Also drops a tab stop whose leader or alignment came without a position yet.
    case RtfKey("pard"): {
      Properties base;
      SetBaseProperties(kParaProperties, &base);
      p = base.body.para;
      pendingTab = 0;
      return true;
    }
    case RtfKey("ql"): p.align = 0; return true;
    case RtfKey("qc"): p.align = 1; return true;
    case RtfKey("qj"): p.align = 2; return true;
    case RtfKey("qr"): p.align = 3; return true;
    // A negative left indent becomes 0; the first-line indent below may stay negative.
    case RtfKey("li"): p.indentl = std::max<int64_t>(0, measure); return true;
    case RtfKey("ri"): {
      int64_t right = measure;
      // Platform rich text counts right indents from the default width; for example a 7-inch text
      // width adds 457,200, half an inch.
      if (m_platformRichText) right += m_textWidth - kDefaultTextWidth;
      p.indentr = std::max<int64_t>(0, right);
      return true;
    }
    case RtfKey("fi"): p.indent1 = measure; return true;
    case RtfKey("sb"): p.before = measure; return true;
    case RtfKey("sa"): p.after = measure; return true;
    case RtfKey("sl"): p.height = measure; return true;
    case RtfKey("slmult"):
      // Only "slmult1" turns the height into a multiple; with "slmult0" the spacing stays exact.
      if (v == 1) {
        // Rounded away from zero, so that writing the multiple back (which
        // truncates to twips) gives the same "sl" again.
        p.multiple = p.height >= 0 ? (p.height + 11) / 12 : (p.height - 11) / 12;
        p.height = 0;
      }
      return true;
    // Each leader word replaces any earlier leader of the stop being built.
    case RtfKey("tldot"):
    case RtfKey("tlmdot"): pendingTab = (pendingTab & ~(7u << 26)) | (1u << 26); return true;
    case RtfKey("tlhyph"): pendingTab = (pendingTab & ~(7u << 26)) | (2u << 26); return true;
    case RtfKey("tleq"): pendingTab = (pendingTab & ~(7u << 26)) | (3u << 26); return true;
    case RtfKey("tlul"): pendingTab = (pendingTab & ~(7u << 26)) | (4u << 26); return true;
    case RtfKey("tlth"): pendingTab = (pendingTab & ~(7u << 26)) | (5u << 26); return true;
    // Each alignment word replaces any earlier alignment of the stop being built.
    case RtfKey("tqc"): pendingTab = (pendingTab & ~(7u << 29)) | (1u << 29); return true;
    case RtfKey("tqr"): pendingTab = (pendingTab & ~(7u << 29)) | (2u << 29); return true;
    case RtfKey("tqdec"): pendingTab = (pendingTab & ~(7u << 29)) | (3u << 29); return true;
    case RtfKey("tx"):
    case RtfKey("tb"): {
      // The stop takes the leader and alignment gathered so far; "tb" forces alignment 4, and the
      // position is clamped into the position bits.
      TabStop tab = pendingTab & ~kTabPositionMask;
      if (key == RtfKey("tb")) tab = (tab & ~(7u << 29)) | (4u << 29);
      tab |= TabStop(std::clamp<int64_t>(measure, 0, kTabPositionMask));
      pendingTab = 0;
      const uint32_t count = std::min<uint32_t>(p.tabCount, kMaxRtfTabs);
      uint32_t index = 0;
      while (index < count && (p.tabs[index] & kTabPositionMask) < (tab & kTabPositionMask)) ++index;
      // A second stop at a position already set is dropped, and so is any stop beyond kMaxRtfTabs.
      if (index < count && (p.tabs[index] & kTabPositionMask) == (tab & kTabPositionMask)) return true;
      if (count < kMaxRtfTabs) AddTab(&p, index, tab);
      return true;
    }
    case RtfKey("s"): {
      const uint32_t style = resolveStyle(v);
      p.style = uint16_t(style == kStyleNone ? 0 : style);
      return true;
    }
    case RtfKey("intbl"):
      // The first "intbl" after "trowd" builds the row; inside a style entry it builds nothing.
      if (m_rowDefined && m_rowStart == kNoCpValue && group().styleEntry == kNoPropertyIndex) return beginRow();
      return true;
    default:
      break;
  }
  // Other words with an atom go through a whole record so setAtom's size rules apply; words whose
  // atom is 0 change nothing here.
  const RtfKeyInfo& info = g_rtfKeyInfos[key];
  if (info.atom) {
    Properties record;
    InitProperties(kParaProperties, &record, &p);
    setAtom(record, info.atom, v);
    p = record.body.para;
  }
  return true;
}

void RtfReader::borderWord(BorderProps& b, uint32_t key, int32_t v) {
  switch (key) {
    case RtfKey("brdrl"):
    case RtfKey("brdrbar"): b.btype = 1; return;
    case RtfKey("brdrr"): b.btype = 2; return;
    // A side word after another side makes a box (7), so "brdrt" then "brdrb" reads as 7.
    case RtfKey("brdrt"): b.btype = b.btype == 0 ? 4 : 7; return;
    case RtfKey("brdrb"): b.btype = b.btype == 0 ? 5 : 7; return;
    // "box" after "brdrbtw" (8), or "brdrbtw" after a box, gives 9: a box with lines between.
    case RtfKey("box"): b.btype = b.btype == 8 ? 9 : 7; return;
    case RtfKey("brdrbtw"): b.btype = b.btype == 7 ? 9 : 8; return;
    case RtfKey("crvnbdrlr"): b.btype = 3; return;
    case RtfKey("crvnbdrtb"): b.btype = 6; return;
    case RtfKey("crvnbdrrow"): b.btype = 10; return;
    case RtfKey("crvnbdrcol"): b.btype = 11; return;
    case RtfKey("crvnbdrrowcol"): b.btype = 12; return;
    case RtfKey("crvnbdrrowone"): b.btype = 13; return;
    case RtfKey("crvnbdrrowoneb"): b.btype = 14; return;
    case RtfKey("crvnbdrrowcols"): b.btype = 15; return;
    case RtfKey("brdrs"):
    case RtfKey("brdrsh"):
    case RtfKey("brdremboss"):
    case RtfKey("brdrengrave"):
    case RtfKey("brdrframe"):
    case RtfKey("brdrinset"):
    case RtfKey("brdroutset"): b.bline = 0; return;
    case RtfKey("brdrdb"):
    case RtfKey("brdrtriple"): b.bline = 1; return;
    case RtfKey("brdrdot"): b.bline = 2; return;
    case RtfKey("brdrdash"):
    case RtfKey("brdrdashd"):
    case RtfKey("brdrdashdd"):
    case RtfKey("brdrdashdotstr"):
    case RtfKey("brdrdashsm"): b.bline = 3; return;
    // The wavy styles also fix the thickness at 50,800 measures, four points.
    case RtfKey("brdrwavydb"):
      b.bline = 4;
      b.bthick = 50800;
      return;
    case RtfKey("brdrwavy"):
      b.bline = 5;
      b.bthick = 50800;
      return;
    case RtfKey("crvnbdrgrad"): b.bline = 6; return;
    // The thick and thin-thick families all read as a single line two twips wide, 1,270 measures.
    case RtfKey("brdrth"):
    case RtfKey("brdrthtnlg"):
    case RtfKey("brdrthtnmg"):
    case RtfKey("brdrthtnsg"):
    case RtfKey("brdrtnthlg"):
    case RtfKey("brdrtnthmg"):
    case RtfKey("brdrtnthsg"):
    case RtfKey("brdrtnthtnlg"):
    case RtfKey("brdrtnthtnmg"):
    case RtfKey("brdrtnthtnsg"):
      b.bline = 0;
      b.bwidth = 2 * kTwip;
      return;
    // A negative width becomes 0.
    case RtfKey("brdrw"): b.bwidth = std::max<int64_t>(0, int64_t(v) * kTwip); return;
    case RtfKey("brdrhair"): b.bwidth = 0; return;
    case RtfKey("crvnbdrthick"): b.bthick = std::max<int64_t>(0, int64_t(v) * kTwip); return;
    case RtfKey("brsp"): b.boff = int64_t(v) * kTwip; return;
    case RtfKey("brdrcf"): b.color = colorAt(v, true); return;
    case RtfKey("crvnbdrinner"): b.incolor = colorAt(v, true); return;
    case RtfKey("cfpat"): b.back = colorAt(v, false); return;
    // Removes the border but keeps a pattern colour already set by "cfpat".
    case RtfKey("brdrnil"):
    case RtfKey("brdrnone"): {
      const Kolor back = b.back;
      Properties base;
      SetBaseProperties(kBorderProperties, &base);
      b = base.body.border;
      b.back = back;
      return;
    }
    default:
      return;
  }
}

void RtfReader::tableWord(uint32_t key, int32_t v) {
  TableProps& t = m_table.body.table;
  const int64_t measure = int64_t(v) * kTwip;
  // While defining (in the private table group or the Normal table record), row words may change
  // the table; otherwise a table defined by the private group keeps its settings.
  const bool defining = inDestination(kDestTable) || group().tableDefaults;
  switch (key) {
    // Starts a new row definition: per-row cell data is cleared, and, unless the private group
    // defined the table, the record starts again from the document's Normal table.
    case RtfKey("trowd"):
      m_cellEdges.clear();
      m_cellShading.clear();
      m_inCellBorder = false;
      m_cellSides = m_innerSides = 0;
      m_cellBorderWidths = 0;
      std::fill(std::begin(m_lineStyleCounts), std::end(m_lineStyleCounts), 0u);
      m_rowDefined = true;
      if (!m_tableDefined) {
        if (const Properties* normal = PropertiesAtIndex(m_doc, m_doc->normalTableIndex);
            normal && normal->type == kTableProperties)
          m_table = *normal;
        else
          SetBaseProperties(kTableProperties, &m_table);
        m_lastEdge = 0;
      } else {
        m_lastEdge = t.left;
      }
      return;
    case RtfKey("trleft"):
      if (defining || !m_tableDefined) {
        // The engine's own files may give a negative left edge; other writers' are clamped to 0.
        t.left = m_ownGenerator ? measure : std::max<int64_t>(0, measure);
        if (!m_tableDefined) m_lastEdge = t.left;
      }
      return;
    case RtfKey("trrh"):
      // Row height is limited to 10,000 points either way.
      if (!m_tableDefined) t.height = std::clamp<int64_t>(measure, -int64_t(10000) * 12700, int64_t(10000) * 12700);
      return;
    case RtfKey("trgaph"):
      // The gap is used on both sides of each cell; a negative value becomes 0.
      if (!m_tableDefined) t.cleft = t.cright = std::max<int64_t>(0, measure);
      return;
    case RtfKey("trhdr"):
      if (defining || !m_tableDefined) t.titlerow = v != 0;
      return;
    case RtfKey("cellx"):
      m_inCellBorder = false;
      if (m_cellEdges.size() >= kMaxRtfRowCells) return;
      m_cellEdges.push_back(measure);
      m_cellShading.resize(m_cellEdges.size(), g_nilKolor);
      if (!m_tableDefined && m_cellEdges.size() <= kMaxTableColumns) {
        // A column's width is its edge minus the previous one, at least 9 points: "trleft0
        // cellx1440 cellx2000" gives 914,400, then 560 twips, 355,600.
        t.columns[m_cellEdges.size() - 1] = std::max<int64_t>(kMinCellWidth, measure - m_lastEdge);
      } else if (!m_tableDefined) {
        // Cells past the last column join it: it reaches to their edge.
        t.columns[kMaxTableColumns - 1] += std::max<int64_t>(0, measure - m_lastEdge);
      }
      // The edge only moves right, so an edge placed left of an earlier one does not widen the
      // cells after it.
      m_lastEdge = std::max(m_lastEdge, measure);
      return;
    case RtfKey("clcfpat"):
      if (m_cellEdges.size() < kMaxRtfRowCells) {
        // "clcfpat" precedes its "cellx", so its slot is the number of edges so far.
        m_cellShading.resize(m_cellEdges.size() + 1, g_nilKolor);
        m_cellShading[m_cellEdges.size()] = colorAt(v, false);
      }
      return;
    case RtfKey("trql"):
    case RtfKey("trqc"):
    case RtfKey("trqr"):
      // Right alignment is stored as 3; there is no word for 2.
      if (defining) t.align = key == RtfKey("trql") ? 0 : key == RtfKey("trqc") ? 1 : 3;
      return;
    case RtfKey("crvnts"): {
      const uint32_t style = resolveStyle(v);
      t.style = uint16_t(style == kStyleNone ? 0 : style);
      return;
    }
    default:
      break;
  }
  // Remaining table words go through their atom: twip atoms are converted to measures and colour
  // atoms are looked up in the colour table.
  const RtfKeyInfo& info = g_rtfKeyInfos[key];
  if (info.atom && (defining || !m_tableDefined)) {
    const AtomDesc* row = AtomDescFor(kTableProperties, info.atom);
    if (!row) return;
    int64_t value = v;
    if (row->rtfEmitKind == kRtfEmitTwips) value = measure;
    if (row->rtfEmitKind == kRtfEmitColor) value = colorAt(v, false);
    setAtom(m_table, info.atom, value);
  }
}

void RtfReader::docWord(uint32_t key, int32_t v) {
  Properties record;
  // The document record is copied out, one atom changed, and the result written back.
  InitProperties(kDocProperties, &record, &m_doc->docProps);
  const RtfKeyInfo& info = g_rtfKeyInfos[key];
  const AtomDesc* row = AtomDescFor(kDocProperties, info.atom);
  if (!row) return;
  int64_t value = v;
  // Margins "margt" and "margb" drop their sign: "margt-1440" gives 914,400.
  if (row->rtfEmitKind == kRtfEmitTwips || key == RtfKey("margt") || key == RtfKey("margb"))
    value = std::abs(int64_t(v)) * kTwip;
  else if (row->rtfEmitKind == kRtfEmitColor)
    value = colorAt(v, false);
  setAtom(record, info.atom, value);
  m_doc->docProps = record.body.doc;
}

bool RtfReader::word(uint32_t key, int32_t value, bool hasValue) {
  // A word without a parameter takes its table default.
  if (!hasValue) value = RtfDefaultKeywordValue(key);
  // Toggles without a parameter switch on.
  if (!hasValue && (key == RtfKey("caps") || key == RtfKey("scaps") || key == RtfKey("striked") ||
                    key == RtfKey("deleted")))
    value = 1;
  // The word after "crvnignore" is swallowed whole, whatever its kind.
  if (m_ignoreNext) {
    m_ignoreNext = false;
    return true;
  }
  GroupState& g = group();
  // Inside the tables of the header.
  switch (g.destination) {
    case kDestFontTable:
      // "f" opens an entry; its "fcharset" or "cpg" then sets the entry's encoding, and one given
      // outside an entry is ignored.
      if (key == RtfKey("f")) {
        m_fontNumber = value;
      } else if ((key == RtfKey("fcharset") || key == RtfKey("cpg")) && m_fontNumber >= 0) {
        // "cpg" names a code page directly; "fcharset" goes through the character set, where set 1
        // takes the "ansicpg" code page.
        const uint32_t encoding = key == RtfKey("cpg") ? EncodingForCodePage(uint32_t(std::max(0, value)))
                                                        : EncodingForCharSet(uint32_t(std::max(0, value)), m_ansiCodePage);
        m_fontEncodings.insert(m_fontNumber, encoding);
      }
      return true;
    case kDestColorTable:
      // Components are clamped to 0-255 and stored until the entry's ";".
      if (key == RtfKey("red")) m_red = std::clamp(value, 0, 255);
      if (key == RtfKey("green")) m_green = std::clamp(value, 0, 255);
      if (key == RtfKey("blue")) m_blue = std::clamp(value, 0, 255);
      return true;
    case kDestAlpha:
      if (key == RtfKey("cf")) m_alphaEntry = value;
      // Entry 0 is never changed; the alpha is clamped to 0-100.
      if (key == RtfKey("crvnalpha") && m_alphaEntry > 0 && size_t(m_alphaEntry) < m_colors.size()) {
        const Kolor k = m_colors[size_t(m_alphaEntry)];
        m_colors[size_t(m_alphaEntry)] = MakeKolor(KolorRed(k), KolorGreen(k), KolorBlue(k), std::clamp(value, 0, 100));
      }
      return true;
    // The word's own character atom becomes the first-line format; a word of another type, or one
    // without an atom, gives bold, and "scaps" gives the caps atom.
    case kDestFirstLine: {
      const RtfKeyInfo& info = g_rtfKeyInfos[key];
      uint32_t atom = key == RtfKey("scaps") ? uint32_t(kCharAtomCaps) : info.atom;
      if (info.propertyType != kCharProperties || atom == 0) atom = kCharAtomBold;
      // The group belongs to the paragraph (or style entry) around it.
      if (g.styleEntry != kNoPropertyIndex && g.styleEntry < m_styles.size()) {
        m_styles[g.styleEntry].record.body.para.format1 = uint8_t(atom);
      } else {
        // Set on the enclosing group too, since this group's state is dropped at its end.
        if (m_groups.size() >= 2) m_groups[m_groups.size() - 2].para.format1 = uint8_t(atom);
        g.para.format1 = uint8_t(atom);
      }
      return true;
    }
    case kDestPicture:
      break;
    default:
      break;
  }
  if (key == RtfKey("crvnignore")) {
    m_ignoreNext = true;
    return true;
  }
  // Inside the group of an open picture, words describe the picture; no word there reaches the
  // text handlers.
  if (m_picture && m_pictureDepth && (g.destination == kDestPicture || g.destination == kDestAttachment)) {
    PendingPicture& pic = *m_picture;
    switch (key) {
      case RtfKey("crvnref"):
        // The reference text that follows belongs to the picture; earlier reference text is
        // discarded.
        g.destination = kDestReference;
        pic.reference.clear();
        return true;
      case RtfKey("width"):
        pic.widthPoints = value / 20;
        return true;
      case RtfKey("height"):
        return true;
      case RtfKey("pngblip"):
      case RtfKey("jpegblip"):
      case RtfKey("emfblip"):
      case RtfKey("macpict"):
      case RtfKey("crvnrefpic"):
      case RtfKey("crvnrespic"):
        // An attachment keeps "NeXTGraphic" as its kind, so endPicture reads it from the folder.
        if (pic.source != RtfKey("NeXTGraphic")) pic.source = key;
        return true;
      case RtfKey("picw"): pic.widthPoints = value; return true;
      case RtfKey("picwgoal"): pic.widthPoints = value / 20; return true;
      case RtfKey("picscalex"): pic.scaleX = std::clamp(value * 10, 1, 16000); return true;
      case RtfKey("picscaley"): pic.scaleY = std::clamp(value * 10, 1, 16000); return true;
      case RtfKey("crvnfitpic"): pic.fit = true; return true;
      case RtfKey("crvnpict"): pic.alignment = 0; return true;
      case RtfKey("crvnpicb"): pic.alignment = 1; return true;
      case RtfKey("crvnpicc"): pic.alignment = 2; return true;
      case RtfKey("crvnbackopacity"): pic.opacity = uint32_t(std::clamp(value, 0, 100)); return true;
      // The tokenizer's binary data is appended while under the cap; one run past it drops the
      // whole picture.
      case RtfKey("bin"): {
        const QByteArray& bytes = m_tokens.binary();
        if (!pic.dropped && pic.data.size() + bytes.size() <= kMaxRtfPictureBytes)
          pic.data.append(bytes);
        else
          pic.dropped = true;
        return true;
      }
      default:
        // Border words give the picture its own border; other words are ignored here.
        if (g_rtfKeyInfos[key].propertyType == kBorderProperties) {
          borderWord(m_pictureBorder.body.border, key, value);
          pic.hasBorder = true;
        }
        return true;
    }
  }

  const RtfKeyInfo& info = g_rtfKeyInfos[key];
  // Destination and structure words go to special.
  if (info.propertyType == kRtfSpecialWord) return special(key, value);
  if (inDestination(kDestStyleSheet)) {
    // The type words start an entry of the sheet.
    if (key == RtfKey("s") || key == RtfKey("cs") || key == RtfKey("ds") || key == RtfKey("crvnts"))
      return special(key, value);
  }
  // The whole group holding a list word is skipped.
  if (info.propertyType == kListProperties) return skipGroup();  // lists of other writers are not read

  // Inside a style-sheet entry the words build the entry's records.
  FileStyle* entry = g.styleEntry != kNoPropertyIndex && g.styleEntry < m_styles.size() ? &m_styles[g.styleEntry]
                                                                                          : nullptr;
  switch (info.propertyType) {
    case kCharProperties:
      // A character style keeps them in its own record, any other style in its character part.
      if (entry && entry->type == kCharProperties) {
        charWord(entry->record.body.charProps, key, value);
      } else if (entry) {
        charWord(entry->chars.body.charProps, key, value);
      } else {
        charWord(g.chars, key, value);
        // A font change also switches the tokenizer to that font's encoding, or to the ANSI one;
        // "plain" returns to the ANSI one.
        if (key == RtfKey("f")) m_tokens.state().encoding = m_fontEncodings.value(value, m_ansiEncoding);
        if (key == RtfKey("plain")) m_tokens.state().encoding = m_ansiEncoding;
      }
      return true;
    case kParaProperties:
      // "ls" names a list of other writers; lists are not carried.
      if (key == RtfKey("ls")) return true;
      // These groups hold numbering text of other writers; the group holding the word is skipped.
      if (key == RtfKey("crvnprefix") || key == RtfKey("crvnsuffix") || key == RtfKey("pntxta") ||
          key == RtfKey("pntxtb"))
        return skipGroup();
      if (key == RtfKey("crvnfirstline")) {
        g.destination = kDestFirstLine;
        return true;
      }
      // A paragraph word inside a style entry of another type is ignored.
      if (entry && entry->type == kParaProperties) return paraWord(entry->record.body.para, key, value);
      if (entry) return true;
      return paraWord(g.para, key, value);
    case kChapterProperties:
      // Within the private table group or the Normal table record, "colno" and "colw" set the
      // table's column widths, counted from 1; a number outside 1 to kMaxTableColumns sets none.
      if ((key == RtfKey("colno") || key == RtfKey("colw")) && (inDestination(kDestTable) || g.tableDefaults)) {
        TableProps& t = m_table.body.table;
        if (key == RtfKey("colno")) m_tableColumn = value;
        else if (m_tableColumn >= 1 && m_tableColumn <= int32_t(kMaxTableColumns))
          t.columns[m_tableColumn - 1] = std::max<int64_t>(0, int64_t(value) * kTwip);
        return true;
      }
      if (key == RtfKey("colno")) {
        m_sectionColumn = value;
      } else if (key == RtfKey("colw")) {
        ChapterProps& c = m_section.body.chapter;
        // Section column widths are kept only for columns 1-10 within the count "cols" gave, and
        // mark the columns as custom.
        if (m_sectionColumn >= 1 && m_sectionColumn <= 10 && m_sectionColumn <= int32_t(c.cols)) {
          c.columns[m_sectionColumn - 1] = int64_t(value) * kTwip;
          c.custom = 1;
        }
      } else if (key == RtfKey("cols")) {
        m_section.body.chapter.cols = uint8_t(std::clamp(value, 0, 10));
      } else if (info.atom) {
        const AtomDesc* row = AtomDescFor(kChapterProperties, info.atom);
        if (row) setAtom(m_section, info.atom, row->rtfEmitKind == kRtfEmitTwips ? int64_t(value) * kTwip : value);
      }
      return true;
    case kFrameProperties:
      return true;  // frames are not rebuilt
    case kTableProperties:
      if (key == RtfKey("cell")) return nextCell();
      if (key == RtfKey("row")) {
        endRow();
        return true;
      }
      tableWord(key, value);
      return true;
    case kBorderProperties:
      // Each cell side word starts a fresh side border; the words up to the next "cellx" describe
      // it.
      if (key == RtfKey("clbrdrt") || key == RtfKey("clbrdrl") || key == RtfKey("clbrdrb") ||
          key == RtfKey("clbrdrr")) {
        m_inCellBorder = true;
        Properties base;
        SetBaseProperties(kBorderProperties, &base);
        m_cellBorder = base.body.border;
        ++m_cellSides;
        // Sides between cells: the right of any but the last, the left of any but the first.
        if ((key == RtfKey("clbrdrl") && !m_cellEdges.empty()) || key == RtfKey("clbrdrr")) ++m_innerSides;
        return true;
      }
      if (BorderProps* border = borderTarget()) {
        borderWord(*border, key, value);
        if (m_inCellBorder && border == &m_cellBorder) {
          // Widths are summed for beginRow's average.
          if (key == RtfKey("brdrw")) m_cellBorderWidths += m_cellBorder.bwidth;
          // A side's line style is counted once, with the word that sets it.
          const bool lineWord = key != RtfKey("brdrw") && key != RtfKey("brdrcf") && key != RtfKey("brsp") &&
                                key != RtfKey("cfpat") && key != RtfKey("crvnbdrthick") &&
                                key != RtfKey("crvnbdrinner") && key != RtfKey("brdrhair") && key != RtfKey("box") &&
                                key != RtfKey("brdrnil") && key != RtfKey("brdrnone");
          // For example two single sides and one double give counts of 2 and 1, and beginRow picks
          // the single line.
          if (lineWord && m_cellBorder.bline < 7) ++m_lineStyleCounts[m_cellBorder.bline];
        }
      }
      return true;
    case kDocProperties:
      if (key == RtfKey("deff")) {
        // "deff" is kept for fontFor and "plain", not stored as an atom.
        m_defaultFont = value;
      } else if (key == RtfKey("crvnbackpic")) {
        return skipGroup();  // a background picture is not carried
      } else {
        docWord(key, value);
      }
      return true;
    default:
      return true;
  }
}

bool RtfReader::special(uint32_t key, int32_t value) {
  GroupState& g = group();
  switch (key) {
    // Each charset word sets the ANSI encoding and switches the tokenizer to it at once.
    case RtfKey("ansi"):
      m_ansiEncoding = 1280;
      m_tokens.state().encoding = m_ansiEncoding;
      return true;
    case RtfKey("mac"):
      m_ansiEncoding = 0;
      m_tokens.state().encoding = m_ansiEncoding;
      return true;
    case RtfKey("ansicpg"):
      m_ansiCodePage = uint32_t(std::max(0, value));
      m_ansiEncoding = EncodingForCodePage(m_ansiCodePage);
      m_tokens.state().encoding = m_ansiEncoding;
      return true;
    // Platform rich text changes how the tokenizer reads, and how "ri" and "sub"/"super" are read
    // here.
    case RtfKey("cocoartf"):
      m_platformRichText = true;
      m_tokens.setPlatformRichText(true);
      return true;
    case RtfKey("generator"):
      g.destination = kDestGenerator;
      m_generatorText.clear();
      return true;
    // The lenient pass skips the header tables; semicolons then end entries.
    case RtfKey("fonttbl"):
      if (m_lenient) return skipGroup();
      g.destination = kDestFontTable;
      m_tokens.setSemicolonEndsText(true);
      return true;
    case RtfKey("colortbl"):
      if (m_lenient) return skipGroup();
      g.destination = kDestColorTable;
      m_colors.clear();
      m_red = m_green = m_blue = -1;
      m_tokens.setSemicolonEndsText(true);
      return true;
    case RtfKey("crvnalpha"):
      if (m_lenient) return skipGroup();
      g.destination = kDestAlpha;
      return true;
    case RtfKey("stylesheet"):
      // The sheet is read once; after styles exist, a later sheet is skipped.
      if (m_lenient || m_stylesCreated) return skipGroup();
      g.destination = kDestStyleSheet;
      m_tokens.setSemicolonEndsText(true);
      return true;
    case RtfKey("s"):
    case RtfKey("cs"):
    case RtfKey("ds"):
    case RtfKey("crvnts"): {
      // Only reached inside the style sheet.
      if (!inDestination(kDestStyleSheet)) return true;
      FileStyle style;
      // The type word gives the entry's type: "cs" character, "s" paragraph, "ds" chapter, and
      // "crvnts" table.
      style.type = key == RtfKey("cs") ? kCharProperties
                   : key == RtfKey("s") ? kParaProperties
                   : key == RtfKey("ds") ? kChapterProperties
                                         : kTableProperties;
      style.number = value;
      SetBaseProperties(style.type, &style.record);
      SetBaseProperties(kCharProperties, &style.chars);
      style.chars.body.charProps.size = 48;
      // A type word starts a new entry unless the group's entry still has a null name, meaning
      // text opened it before its type word came.
      if (g.styleEntry == kNoPropertyIndex || g.styleEntry >= m_styles.size() ||
          !m_styles[g.styleEntry].name.isNull()) {
        m_styles.push_back(style);
        g.styleEntry = uint32_t(m_styles.size() - 1);
      } else {
        // The entry's type word came after other words: keep what they set.
        FileStyle& entry = m_styles[g.styleEntry];
        entry.type = style.type;
        entry.number = value;
        if (entry.record.type != style.type) entry.record = style.record;
      }
      // A table style's words write into m_table, which becomes its record when the entry ends.
      if (style.type == kTableProperties) SetBaseProperties(kTableProperties, &m_table);
      return true;
    }
    case RtfKey("sbasedon"):
    case RtfKey("snext"):
    case RtfKey("additive"):
      // "additive" is accepted without effect.
      if (g.styleEntry != kNoPropertyIndex && g.styleEntry < m_styles.size()) {
        if (key == RtfKey("sbasedon")) m_styles[g.styleEntry].base = value;
        if (key == RtfKey("snext")) m_styles[g.styleEntry].next = value;
      }
      return true;
    case RtfKey("crvnxs"):
      // The Normal table record starts from base properties and is filled by the group's words.
      g.tableDefaults = true;
      SetBaseProperties(kTableProperties, &m_table);
      return true;
    case RtfKey("crvndest"):
      return true;
    // These destinations are not read: each group is skipped whole.
    case RtfKey("info"):
    case RtfKey("footnote"):
    case RtfKey("annotation"):
    case RtfKey("header"):
    case RtfKey("headerl"):
    case RtfKey("headerr"):
    case RtfKey("headerf"):
    case RtfKey("footer"):
    case RtfKey("footerl"):
    case RtfKey("footerr"):
    case RtfKey("footerf"):
    case RtfKey("tc"):
    case RtfKey("tcn"):
    case RtfKey("xe"):
    case RtfKey("nonshppict"):
    case RtfKey("crvnchap"):
    case RtfKey("crvntag"):
    case RtfKey("crvnprefix"):
    case RtfKey("crvnsuffix"):
    case RtfKey("bkmkstart"):
    case RtfKey("bkmkend"):
    case RtfKey("crvnlist"):
    case RtfKey("crvnmeta"):
      return skipGroup();
    case RtfKey("listtext"):
      // A list paragraph's marker ("1." and its tab) as its writer shows it.
      // Lists of other writers are not read as lists, so the marker is kept
      // as text, in the formatting the group gives it.
      return true;
    case RtfKey("uc"):
      return true;  // the tokenizer keeps the count
    case RtfKey("itap"):
      return true;  // nested tables are read as text of the outer cell
    case RtfKey("upr"):
      return true;  // its first group is read as text
    case RtfKey("ud"):
      return skipGroup();  // the rest of an "upr" group
    case RtfKey("field"):
      g.destination = kDestField;
      m_instruction.clear();
      return true;
    case RtfKey("fldinst"):
      // An instruction outside a field is skipped.
      if (!inDestination(kDestField)) return skipGroup();
      g.destination = kDestFieldInstruction;
      m_instruction.clear();
      return true;
    case RtfKey("fldrslt"):
      g.destination = kDestFieldResult;
      // Only a field whose instruction made a link sets its result in the hyperlink style, when
      // the document has one.
      if (m_linkStart != kNoCpValue) {
        // The link's text is set in the hyperlink style.
        const uint32_t style = StyleIndexForStyleId(m_doc, kHyperlinkStyleId, true, false);
        if (style != kNoPropertyIndex) g.chars.style = uint16_t(style);
      }
      return true;
    case RtfKey("pict"):
      // A picture inside an open picture is skipped; otherwise pending text is inserted first so
      // the picture follows it, and the group's stack size marks its end.
      if (m_picture) return skipGroup();
      flushText();
      m_picture = std::make_unique<PendingPicture>();
      m_pictureDepth = uint32_t(m_groups.size());
      SetBaseProperties(kBorderProperties, &m_pictureBorder);
      g.destination = kDestPicture;
      return true;
    case RtfKey("crvnref"):
      g.destination = kDestReference;
      if (m_picture) m_picture->reference.clear();
      return true;
    case RtfKey("shppict"):
      return true;
    case RtfKey("NeXTGraphic"):
      // Attachments are read only in the strict pass and only with a folder to read them from.
      if (m_lenient || m_folder.isEmpty()) return skipGroup();
      if (m_picture) return skipGroup();
      flushText();
      m_picture = std::make_unique<PendingPicture>();
      m_picture->source = key;
      m_pictureDepth = uint32_t(m_groups.size());
      SetBaseProperties(kBorderProperties, &m_pictureBorder);
      g.destination = kDestAttachment;
      return true;
    // Picture size words met outside the picture group still apply to an open picture.
    case RtfKey("width"):
    case RtfKey("height"):
      if (m_picture && key == RtfKey("width")) m_picture->widthPoints = value / 20;
      return true;
    case RtfKey("picscalex"):
      if (m_picture) m_picture->scaleX = std::clamp(value * 10, 1, 16000);
      return true;
    case RtfKey("crvnfitpic"):
      if (m_picture) m_picture->fit = true;
      return true;
    case RtfKey("crvncheck"): {
      // The checkbox state, clamped to 16 bits, goes into bytes 8-9 of the twelve bytes of extras.
      uint8_t extras[12] = {};
      const auto state = uint16_t(std::clamp(value, 0, 0xFFFF));
      std::memcpy(extras + 8, &state, 2);
      return insertMarkKnot(kKnotCheckbox, extras, nullptr);
    }
    case RtfKey("crvndiv"):
      return insertMarkKnot(kKnotDivider, nullptr, nullptr);
    case RtfKey("crvntable"):
      if (!flushText()) return false;
      // The table group comes before the rows it defines; an insertion point
      // still inside a table goes past it.
      if (m_rowStart != kNoCpValue) endRow();
      if (m_lastTable != kNoCpValue) {
        const uint32_t limit = KnotLimitCp(m_doc, m_lastTable);
        if (limit != kNoCpValue && m_cp > m_lastTable && m_cp < limit) m_cp = m_paraStart = limit;
      }
      if (const Properties* normal = PropertiesAtIndex(m_doc, m_doc->normalTableIndex);
          normal && normal->type == kTableProperties)
        m_table = *normal;
      else
        SetBaseProperties(kTableProperties, &m_table);
      SetBaseProperties(kTableProperties, &m_table);
      // The private group now owns the table: row words no longer redefine it, and the next row
      // starts a new table knot.
      m_tableDefined = true;
      m_tableUsed = false;
      g.destination = kDestTable;
      return true;
    case RtfKey("sect"):
    case RtfKey("sectd"):
      return true;  // sections of a file are not rebuilt
    default:
      return true;  // words of no meaning here
  }
}

// ---- Groups -------------------------------------------------------------------------

bool RtfReader::skipGroup() {
  // The tokenizer's skip fails on a broken group, leaving its message for run.
  if (!m_tokens.skipGroup()) return false;
  // The tokenizer popped the group: so do we, without its end work.
  if (m_groups.size() > 1) m_groups.pop_back();
  return true;
}

void RtfReader::endFontEntry() {
  // Without an entry number, or with an empty name, nothing is stored.
  if (m_fontNumber < 0) return;
  QString name = m_fontName.trimmed();
  m_fontName.clear();
  if (name.isEmpty()) return;
  // The name as the file gives it: the font list resolves faces itself.
  m_fonts.insert(m_fontNumber, IndexOfFont(name));
  // The Symbol font reads in its own set unless "fcharset" or "cpg" gave one.
  if (IsSymbolFontName(name) && !m_fontEncodings.contains(m_fontNumber))
    m_fontEncodings.insert(m_fontNumber, kRtfSymbolEncoding);
  // The entry is closed, so a second ";" stores nothing more.
  m_fontNumber = -1;
}

uint32_t RtfReader::resolveStyle(int32_t number) const {
  const auto it = m_styleNumbers.find(number);
  // Number 0 is always Normal; any other unknown number gives kStyleNone, and an entry not created
  // gives 0.
  if (it == m_styleNumbers.end()) return number == 0 ? 0 : kStyleNone;
  return m_styles[*it].docIndex == kNoPropertyIndex ? 0 : m_styles[*it].docIndex;
}

void RtfReader::createStyles() {
  m_stylesCreated = true;
  // The batch object spans all the style changes of this call.
  StyleListBatch batch(m_doc);
  const auto count = uint32_t(m_styles.size());
  for (uint32_t i = 0; i < count; ++i)
    if (!m_styleNumbers.contains(m_styles[i].number)) m_styleNumbers.insert(m_styles[i].number, i);
  // 0 waiting, 1 being resolved (a base met again closes a cycle), 2 done.
  std::vector<uint8_t> state(count, 0);
  const auto entryOf = [&](int32_t number) -> int64_t {
    const auto it = m_styleNumbers.find(number);
    return it == m_styleNumbers.end() ? -1 : int64_t(*it);
  };
  // Creates one entry's document style, with `baseIndex` being the base's document index or
  // kStyleNone.
  const auto create = [&](uint32_t i, uint32_t baseIndex) {
    FileStyle& style = m_styles[i];
    // Chapter styles are not created; they map to 0.
    if (style.type == kChapterProperties) {
      style.docIndex = 0;
      return;
    }
    const bool normal = style.type == kParaProperties && style.number == 0;
    // The file's Normal maps onto the document's own Normal when that is a paragraph style.
    if (normal && StyleEntryAt(m_doc, 0).type == kParaProperties) {
      style.docIndex = 0;
      return;
    }
    // Past the limit, further entries map to Normal instead.
    if (StyleCount(m_doc) >= kMaxRtfStyles) {
      style.docIndex = 0;
      return;
    }
    QString name = style.name.trimmed();
    // An empty or clashing name becomes "renamed_" and the number: a second "Heading" numbered 5
    // becomes "renamed_5".
    if (name.isEmpty()) name = QStringLiteral("renamed_%1").arg(style.number);
    if (StyleIndexForName(m_doc, name) != kNoPropertyIndex) name = QStringLiteral("renamed_%1").arg(style.number);
    // A builtin id is claimed only when the document has no style with it yet.
    uint32_t builtin = StyleIdForName(name);
    if (builtin != kNotBuiltinStyle && StyleIndexForStyleId(m_doc, builtin, false, false) != kNoPropertyIndex)
      builtin = kNotBuiltinStyle;
    Properties record = style.record;
    // A base id at or past the new style's index reads as none; ids from
    // 4,000 would name builtin styles.
    const uint32_t base = baseIndex == kStyleNone ? kBuiltinStyleBase - 1 : baseIndex;
    const uint32_t index = CreateStyle(m_doc, name, builtin, base, kStyleNone, &record,
                                       style.type == kParaProperties ? &style.chars : nullptr, false);
    style.docIndex = index == kNoPropertyIndex ? 0 : index;
  };
  for (uint32_t i = 0; i < count; ++i) {
    if (state[i] == 2) continue;
    // Walk the base chain down to a style done or none, then create upwards.
    std::vector<uint32_t> chain;
    int64_t at = i;
    while (at >= 0 && state[size_t(at)] == 0) {
      state[size_t(at)] = 1;
      chain.push_back(uint32_t(at));
      const FileStyle& style = m_styles[size_t(at)];
      // The chain stops at no base, a base that is the style itself, or an unknown number.
      at = style.base == int32_t(kNoStyleBase) || style.base == style.number ? -1 : entryOf(style.base);
      // A base of another type is none, but for "Normal", on which the
      // engine's own character styles rest.
      if (at >= 0 && m_styles[size_t(at)].type != style.type && m_styles[size_t(at)].number != 0) at = -1;
    }
    // at is -1 (no base), a style done, or one in this chain (a cycle: the
    // link that closes it resolves to none).
    uint32_t base = kStyleNone;
    // For a cycle such as s1 on s2 and s2 on s1, the walk stops back at s1, so s2 is created
    // without a base and s1 on s2.
    if (at >= 0 && state[size_t(at)] == 2) base = m_styles[size_t(at)].docIndex;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      create(*it, base);
      state[*it] = 2;
      base = m_styles[*it].docIndex;
    }
  }
  // Next styles, now that every entry has its index.
  for (uint32_t i = 0; i < count; ++i) {
    const FileStyle& style = m_styles[i];
    if (style.type != kParaProperties || style.docIndex == 0 || style.docIndex == kNoPropertyIndex) continue;
    const int64_t next = entryOf(style.next);
    if (next < 0 || m_styles[size_t(next)].type != kParaProperties) continue;
    // The next style is written directly into the document's style entry.
    auto* entry = static_cast<StyleEntry*>(DynamicStringArrayEntry(m_doc->styles, style.docIndex));
    if (entry) entry->next = m_styles[size_t(next)].docIndex;
  }
}

bool RtfReader::groupEnded(const GroupState& closed) {
  switch (closed.destination) {
    case kDestFontTable:
      // A font entry whose group closes without ";" ends here too; semicolon mode goes off only
      // when no enclosing table still needs it.
      endFontEntry();
      if (!inDestination(kDestFontTable) && !inDestination(kDestStyleSheet) && !inDestination(kDestColorTable))
        m_tokens.setSemicolonEndsText(false);
      return true;
    case kDestColorTable:
      m_tokens.setSemicolonEndsText(inDestination(kDestFontTable) || inDestination(kDestStyleSheet));
      return true;
    case kDestStyleSheet:
      m_tokens.setSemicolonEndsText(false);
      // Styles are created when the outermost sheet closes.
      if (!inDestination(kDestStyleSheet)) createStyles();
      return true;
    case kDestGenerator:
      // Only text starting with the engine's generator name marks its own file; the rest is read
      // as the version.
      if (m_generatorText.startsWith(g_rtfGeneratorName)) {
        m_ownGenerator = true;
        m_version = EncodeDottedVersionNumber(m_generatorText.mid(g_rtfGeneratorName.size()).trimmed());
      }
      return true;
    case kDestFieldInstruction:
      return fieldInstruction();
    case kDestField:
      if (!flushText()) return false;
      if (m_linkStart != kNoCpValue) {
        const uint32_t limit = KnotLimitCp(m_doc, m_linkStart);
        // Text after the field goes after the link knot.
        if (limit != kNoCpValue && limit > m_cp) m_cp = limit;
        m_linkStart = kNoCpValue;
      }
      return true;
    case kDestFieldResult:
      return flushText();
    case kDestTable: {
      TableProps& t = m_table.body.table;
      // With autofit set, every column width read is divided by 5.
      if (t.autofit)
        for (int64_t& width : t.columns) width /= 5;
      return true;
    }
    case kDestPicture:
    case kDestAttachment:
      // Only the group that opened the picture ends it; for an attachment, a U+00AC at the start
      // of the text that follows is dropped.
      if (m_picture && m_groups.size() + 1 == m_pictureDepth) {
        m_afterAttachment = closed.destination == kDestAttachment;
        return endPicture();
      }
      return true;
    default:
      break;
  }
  // An entry ends when its group closes, unless the enclosing group still holds it.
  if (closed.styleEntry != kNoPropertyIndex && (m_groups.empty() || group().styleEntry != closed.styleEntry)) {
    // The entry's records end with its group.
    if (closed.styleEntry < m_styles.size()) {
      FileStyle& style = m_styles[closed.styleEntry];
      if (style.type == kTableProperties) {
        style.record = m_table;
      }
      // A name that is no longer null lets the next type word start a new entry.
      if (style.name.isNull()) style.name = QStringLiteral("");
    }
  }
  // The Normal table record that "crvnxs" built becomes the document's Normal table.
  if (closed.tableDefaults && closed.styleEntry != kNoPropertyIndex) {
    // The Normal style's table record becomes the document's.
    Properties table = m_table;
    const uint32_t index = IndexForProperties(m_doc, &table);
    if (index != kNoPropertyIndex) m_doc->normalTableIndex = index;
  }
  return true;
}

// ---- Structures ----------------------------------------------------------------------

bool RtfReader::beginRow() {
  // Pending text is inserted first, and "trowd" is spent, so the next "intbl" or "cell" does not
  // start another row.
  if (!flushText()) return false;
  m_rowDefined = false;
  uint32_t columns = uint32_t(m_cellEdges.size());
  TableProps& t = m_table.body.table;
  // Without any "cellx" the row takes the table's column count, at least 1.
  if (columns == 0) columns = std::clamp<uint32_t>(t.cols, 1, kMaxTableColumns);
  // A row has at most as many cells as a table has columns; the text of
  // the cells past them goes into its last cell (see nextCell).
  columns = std::min(columns, kMaxTableColumns);
  for (uint32_t i = 0; i < columns; ++i)
    if (t.columns[i] <= 0) t.columns[i] = kDefaultCellWidth;
  t.cols = uint8_t(columns);
  if (!m_ownGenerator && m_cellSides > 0 && !m_tableDefined) {
    // Other writers border cells: the table takes the most used line style
    // and the average width, boxed, with lines between the cells when any
    // inner side has one.
    uint32_t line = 0;
    for (uint32_t i = 1; i < 7; ++i)
      if (m_lineStyleCounts[i] > m_lineStyleCounts[line]) line = i;
    t.border.btype = m_innerSides > 0 ? 9 : 7;
    t.border.bline = line;
    // m_cellSides is positive here; for example four sides of 20 twips each sum to 50,800 and
    // average 12,700.
    t.border.bwidth = m_cellBorderWidths / m_cellSides;
  }
  // Continue the table just before the insertion point when it matches.
  uint32_t rowAt = kNoCpValue;
  // A private table group not yet used always starts a new knot; otherwise a row continues the
  // last table when the insertion point is at that table's end.
  if (m_lastTable != kNoCpValue && !(m_tableDefined && !m_tableUsed)) {
    const uint32_t limit = KnotLimitCp(m_doc, m_lastTable);
    KnotEntry entry;
    if (limit != kNoCpValue && limit == m_cp && KnotEntryAtCp(m_doc, m_lastTable, &entry) &&
        entry.type == kKnotTable) {
      const Properties* record = PropertiesAtIndex(m_doc, entry.props);
      const bool same = m_tableDefined || (record && record->type == kTableProperties &&
                                           record->body.table.cols == t.cols &&
                                           record->body.table.left == t.left &&
                                           record->body.table.height == t.height);
      // Without a private group the row must match in column count, left edge and height; the new
      // row goes before the table's closing mark.
      if (same) rowAt = limit - 1;
    }
  }
  if (rowAt == kNoCpValue) {
    // A paragraph with text is ended first, so the table starts at a paragraph boundary.
    if (m_cp != m_paraStart) {
      if (!insertBreak(kParagraphMark)) return false;
    }
    Properties table = m_table;
    SanitizeTableProps(&table.body.table);
    const DocRange at{m_doc, m_cp, m_cp};
    // The new table knot spans two cps; rows go between its marks, so the first row starts at the
    // cp after the begin mark.
    if (!InsertKnot(&at, kKnotTable, 2, &table, nullptr, false)) return false;
    m_lastTable = m_cp;
    m_tableUsed = true;
    rowAt = m_cp + 1;
    ClearTableCache(m_doc);
  }
  uint32_t cp = rowAt;
  RowTemplate look;
  look.columns.resize(columns);
  Properties para, chars;
  // Every cell takes the group's paragraph and character formatting.
  InitProperties(kParaProperties, &para, &group().para);
  InitProperties(kCharProperties, &chars, &group().chars);
  for (RowTemplateColumn& column : look.columns) {
    column.para = para;
    column.chars = chars;
  }
  if (!InsertEmptyRow(m_doc, &cp, columns, &look)) return false;
  // Cell shading lives in each cell's closing mark.
  for (uint32_t i = 0; i < columns && i < m_cellShading.size(); ++i) {
    if (!IsVisibleKolor(m_cellShading[i])) continue;
    KnotEntry entry;
    uint32_t index = 0;
    if (KnotEntryAtCp(m_doc, rowAt + 1 + i, &entry, &index)) {
      entry.word1 = m_cellShading[i];
      ReplaceDynamicCPArrayEntry(m_doc->knots, index, &entry);
    }
  }
  m_rowStart = rowAt;
  m_columns = columns;
  m_column = 0;
  m_extraCellStart = kNoCpValue;
  // The insertion point stands before the first cell's closing mark.
  m_cp = m_paraStart = rowAt + 1;
  return true;
}

bool RtfReader::nextCell() {
  // A "cell" after "trowd" with no row yet builds the row first.
  if (m_rowStart == kNoCpValue && m_rowDefined && group().styleEntry == kNoPropertyIndex && !beginRow())
    return false;
  // A cell outside a row ends a paragraph.
  if (m_rowStart == kNoCpValue) return insertBreak(kParagraphMark);
  if (!flushText()) return false;
  // More cells than the row has: their text joins its last cell.
  if (m_column >= m_columns) return joinExtraCell();
  // The insertion point stands just before the cell's closing mark.
  if (!endParagraph(m_cp)) return false;
  ++m_column;
  if (m_column < m_columns) {
    m_cp = m_paraStart = m_cp + 1;
  } else {
    // The last cell keeps the insertion point before its mark and records where extra text would
    // begin.
    m_paraStart = m_extraCellStart = m_cp;  // the last cell: anything more goes into it
    m_joinedPara = group().para;
  }
  return true;
}

// Ends a cell past the row's last one, whose text was put into the last
// cell: a paragraph mark before the text parts it from what the cell held,
// and it takes the paragraph formatting it was given.
bool RtfReader::joinExtraCell() {
  // Nothing to do when no extra text began or its start lies past the insertion point.
  if (m_extraCellStart == kNoCpValue || m_extraCellStart > m_cp) return true;
  const char16_t mark = kParagraphMark;
  const DocRange at{m_doc, m_extraCellStart, m_extraCellStart};
  // The new mark goes where the extra text begins, parting it from what the last cell already
  // held.
  if (!ReplaceRangeWithText(&at, &mark, 1)) return false;
  // The new mark ends the paragraph before it, in that paragraph's formatting.
  Properties before;
  InitProperties(kParaProperties, &before, &m_joinedPara);
  if (!applyRun(m_extraCellStart, m_extraCellStart + 1, kParaProperties, before)) return false;
  ++m_cp;
  // The paragraph start moves with the inserted mark and never stays at or before it.
  if (m_paraStart > m_extraCellStart) ++m_paraStart;
  m_paraStart = std::max(m_paraStart, m_extraCellStart + 1);
  // The extra text's paragraph ends at the last cell's closing mark, in the current formatting.
  if (!endParagraph(m_cp)) return false;
  // The insertion point stays before the last cell's closing mark.
  m_paraStart = m_extraCellStart = m_cp;
  m_joinedPara = group().para;
  return true;
}

void RtfReader::endRow() {
  // "trowd" then "row" with no "intbl" or "cell" still builds the row.
  if (m_rowStart == kNoCpValue && m_rowDefined && group().styleEntry == kNoPropertyIndex && !beginRow()) return;
  if (m_rowStart == kNoCpValue) return;
  if (flushText()) {
    // The last cell's text, ended by no "cell", gets its paragraph formatting; extra text is
    // joined as by "cell".
    if (m_column < m_columns)
      endParagraph(m_cp);
    else if (m_cp > m_extraCellStart)
      joinExtraCell();  // the text of a cell past the last that no "cell" ended
  }
  const uint32_t table = m_lastTable;
  const uint32_t limit = table == kNoCpValue ? kNoCpValue : KnotLimitCp(m_doc, table);
  // After a row the insertion point goes past the table's end mark.
  if (limit != kNoCpValue) m_cp = m_paraStart = limit;
  m_rowStart = m_extraCellStart = kNoCpValue;
  ClearTableCache(m_doc);
}

bool RtfReader::fieldInstruction() {
  const QString instruction = m_instruction.trimmed();
  m_instruction.clear();
  // Only HYPERLINK instructions, in any case, make links; any other field keeps just its result as
  // text.
  if (!instruction.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) return true;
  const qsizetype open = instruction.indexOf(u'"');
  const qsizetype close = instruction.lastIndexOf(u'"');
  // The address lies between the first and last quotes and needs two characters at least: for
  // `HYPERLINK "ab"` the quotes stand at 10 and 13, giving 2.
  if (open < 0 || close - open - 1 < 2) return true;
  // A link to a place in the same file is not carried.
  if (instruction.contains(QLatin1String("\\l"))) return true;
  const QString address = instruction.mid(open + 1, close - open - 1);
  if (!flushText()) return false;
  const DocRange at{m_doc, m_cp, m_cp};
  // The link knot spans three cps; the address goes in after its begin mark.
  if (!InsertKnot(&at, kKnotLink, 3, nullptr, nullptr, false)) return false;
  const DocRange inside{m_doc, m_cp + 1, m_cp + 1};
  QString text = address;
  // Control characters in the address become spaces.
  for (QChar& c : text)
    if (c.unicode() < 0x20) c = QChar(u' ');
  if (!ReplaceRangeWithText(&inside, reinterpret_cast<const char16_t*>(text.utf16()), uint32_t(text.size())))
    return false;
  m_linkStart = m_cp;
  m_cp += 2 + uint32_t(text.size());  // after the address and the middle mark
  return true;
}

bool RtfReader::endPicture() {
  // Ownership leaves the reader and the depth is cleared, so later groups are no longer picture
  // groups whatever happens below.
  std::unique_ptr<PendingPicture> pic = std::move(m_picture);
  m_pictureDepth = 0;
  if (!pic || pic->dropped) return true;
  CSImage* image = nullptr;
  QString fileName;
  switch (pic->source) {
    case RtfKey("pngblip"):
    case RtfKey("jpegblip"):
      // PNG and JPEG data are read directly.
      image = CreateImageFromData(pic->data);
      break;
    case RtfKey("emfblip"):
    case RtfKey("macpict"):
      // EMF and QuickDraw data need the installed decoder; without it the picture is left out.
      if (PictureDecoder()) {
        CSImage decoded = PictureDecoder()(
            pic->data, pic->source == RtfKey("emfblip") ? RtfPictureFormat::kEmf : RtfPictureFormat::kQuickdraw);
        if (!decoded.isNull()) image = new CSImage(decoded);
      }
      break;
    case RtfKey("crvnrefpic"):
    case RtfKey("crvnrespic"): {
      const qsizetype slash = pic->reference.indexOf(u'/');
      // The name is the text after the first slash, reduced to a file name, so no path in it is
      // followed; ".." is rejected.
      if (slash < 0 || slash + 1 >= pic->reference.size()) return true;
      // Only a plain name: a reference never reaches outside its folder.
      fileName = QFileInfo(pic->reference.mid(slash + 1).trimmed()).fileName();
      if (fileName.isEmpty() || fileName == QLatin1String("..")) return true;
      QString path = PathToResourceFile(fileName);
      if (!path.isEmpty()) image = CreateImageFromFileInRTF(&path);
      break;
    }
    case RtfKey("NeXTGraphic"): {
      fileName = QFileInfo(pic->reference.trimmed()).fileName();
      if (fileName.isEmpty() || fileName == QLatin1String("..")) return true;
      // Attachments are read from the given folder by file name only.
      QString path = QDir(m_folder).filePath(fileName);
      image = CreateImageFromFileInRTF(&path);
      break;
    }
    default:
      return true;
  }
  // An image that fails to load inserts nothing and does not fail the read.
  if (!image) return true;
  // The picture is stored and its width taken before the image is freed.
  const uint32_t index = StorePicture(m_doc, *image, nullptr);
  const double imageWidth = GetPictureSize(image).width();
  delete image;
  if (index == kNoCpValue) return true;
  uint32_t scale = 0;
  if (pic->fit) {
    scale = kRtfFitPictureScale;
  } else if (pic->scaleX > 0 || pic->scaleY > 0) {
    scale = uint32_t(pic->scaleX > 0 && pic->scaleY > 0 ? std::min(pic->scaleX, pic->scaleY)
                                                         : std::max(pic->scaleX, pic->scaleY));
  }
  if (pic->source == RtfKey("NeXTGraphic") && !pic->fit && pic->scaleX <= 0 && pic->widthPoints > 0 &&
      imageWidth > 0) {
    // An attachment's width sets its scale: 144 points for a 288-point image gives 500.
    scale = uint32_t(std::clamp<double>(double(pic->widthPoints) / imageWidth * 1000.0, 1, 16000));
  }
  // No scale, or 1000 from other writers or from own files up to kLastFitScaleVersion, means
  // fitted.
  if (scale == 0 || (scale == 1000 && !(m_ownGenerator && m_version > kLastFitScaleVersion)))
    scale = kRtfFitPictureScale;
  if (scale == kRtfFitPictureScale && pic->widthPoints >= 0 && imageWidth > 0 &&
      std::abs(double(pic->widthPoints) - imageWidth) >= 3)
    scale = uint32_t(std::clamp<double>(double(pic->widthPoints) * 1000.0 / imageWidth, 1, 16000));
  // Extras layout: picture index in bytes 0-3, alignment 4-7, scale 8-9, opacity 10-11.
  uint8_t extras[12] = {};
  const uint32_t alignment = pic->alignment;
  const auto scale16 = uint16_t(scale), opacity = uint16_t(pic->opacity);
  std::memcpy(extras, &index, 4);
  std::memcpy(extras + 4, &alignment, 4);
  std::memcpy(extras + 8, &scale16, 2);
  std::memcpy(extras + 10, &opacity, 2);
  SanitizeBorder(&m_pictureBorder);
  // The border goes with the knot only when border words came in the picture group.
  return insertMarkKnot(kKnotPicture, extras, pic->hasBorder ? &m_pictureBorder : nullptr);
}

bool RtfReader::finish() {
  const uint32_t last = m_doc->textLimit > 0 ? m_doc->textLimit - 1 : 0;
  // Nothing to do when nothing was read or the insertion point no longer stands just before the
  // body's last mark.
  if (m_cp != last || m_cp <= m_startCp) return true;
  if (m_cp == m_paraStart && CharacterAtCp(m_doc, m_cp - 1) == kParagraphMark) {
    // The file's last paragraph mark and the body's own are one: the body's
    // takes the formatting of the file's.
    uint32_t para = RunIndexForCp(m_doc->paraRuns, m_cp - 1, nullptr);
    uint32_t chars = RunIndexForCp(m_doc->charRuns, m_cp - 1, nullptr);
    const DocRange mark{m_doc, m_cp - 1, m_cp};
    if (!ReplaceRangeCore(&mark, nullptr, nullptr, 0, true)) return false;
    --m_cp;
    for (const auto& [type, index] : {std::pair{uint32_t(kParaProperties), para}, {uint32_t(kCharProperties), chars}}) {
      if (index == kNoPropertyIndex) continue;
      const DocRange range{m_doc, m_cp, m_cp + 1};
      if (SplitRuns(&range, nullptr, type, nullptr, index, false) < 0) return false;
    }
    return true;
  }
  // An unfinished last paragraph ends at the body's mark.
  return endParagraph(m_cp);
}

// ---- The read -----------------------------------------------------------------------

int RtfReader::run() {
  // Without a document nothing is read.
  if (!m_doc) return fail(g_rtfMemoryMessage, 0);
  // The body's last paragraph mark (before the closing one) stays last:
  // the text goes in before it.
  m_startCp = m_cp = m_paraStart = m_doc->textLimit > 0 ? m_doc->textLimit - 1 : 0;
  // The root state: base formatting with 12-point text.
  GroupState root;
  {
    Properties chars, para;
    SetBaseProperties(kCharProperties, &chars);
    chars.body.charProps.size = 48;
    SetBaseProperties(kParaProperties, &para);
    root.chars = chars.body.charProps;
    root.para = para.body.para;
  }
  m_groups.push_back(root);
  SetBaseProperties(kTableProperties, &m_table);
  SetBaseProperties(kChapterProperties, &m_section);
  SetBaseProperties(kBorderProperties, &m_pictureBorder);

  // The text must start "{\rtf" with a parameter of 0 or 1 (a bare "\rtf" takes its default).
  if (m_tokens.next() != kRtfTokenGroupStart || m_tokens.next() != kRtfTokenWord ||
      m_tokens.keyword() != RtfKey("rtf") || m_tokens.parameter() > 1 || m_tokens.parameter() < 0)
    return fail(g_rtfMalformedMessage, 0);
  // The document group's state, a copy of the root; groups below it are never popped by "}".
  m_groups.push_back(m_groups.back());

  while (true) {
    const RtfTokenKind token = m_tokens.next();
    // The tokenizer skips unknown ignorable groups on its own: their states
    // go here too (one state more than the tokenizer's, the reader's root).
    const size_t expected = size_t(m_tokens.depth()) + 1 + (token == kRtfTokenGroupEnd ? 1 : 0) -
                            (token == kRtfTokenGroupStart ? 1 : 0);
    while (m_groups.size() > std::max<size_t>(expected, 2)) m_groups.pop_back();
    switch (token) {
      // At the end pending text goes in, an open row closes, styles are created and the last
      // paragraph is merged with the body's.
      case kRtfTokenEnd: {
        if (!flushText()) return fail(g_rtfMemoryMessage, 0);
        if (m_rowStart != kNoCpValue) endRow();
        if (!m_stylesCreated && !m_lenient) createStyles();
        if (!m_lenient && !finish()) return fail(g_rtfMemoryMessage, 0);
        return 1;
      }
      case kRtfTokenMalformed:
        flushText();
        // The lenient pass keeps what it read; the strict pass returns 23 so that ImportRtfCore
        // may retry.
        if (m_lenient) return 1;
        return fail(m_tokens.message(), 23);
      case kRtfTokenGroupStart: {
        // A new group inherits the formatting and, for the listed destinations, the destination
        // too.
        GroupState inner = group();
        inner.destination = kDestText;
        // A style entry's own group, or text of the sheet between entries.
        if (group().destination == kDestStyleSheet) inner.styleEntry = kNoPropertyIndex;
        if (group().destination == kDestFontTable) {
          m_fontNumber = -1;
          inner.destination = kDestFontTable;
        }
        if (group().destination == kDestPicture) inner.destination = kDestPicture;
        if (group().destination == kDestAttachment) inner.destination = kDestAttachment;
        if (group().destination == kDestFieldInstruction) inner.destination = kDestFieldInstruction;
        if (group().destination == kDestGenerator) inner.destination = kDestGenerator;
        if (group().destination == kDestReference) inner.destination = kDestReference;
        if (group().destination == kDestColorTable) inner.destination = kDestColorTable;
        m_groups.push_back(inner);
        break;
      }
      case kRtfTokenGroupEnd: {
        // A "}" closing the document group or beyond is malformed.
        if (m_groups.size() <= 2) return fail(g_rtfMalformedMessage, 23);
        // Text of the group goes in with the group's formatting.
        if (!flushText()) return fail(g_rtfMemoryMessage, 0);
        const GroupState closed = m_groups.back();
        m_groups.pop_back();
        if (!groupEnded(closed)) return fail(g_rtfMemoryMessage, 0);
        break;
      }
      case kRtfTokenText: {
        const QString& text = m_tokens.text();
        Destination destination = group().destination;
        // The name of an entry in a group of its own.
        if (destination == kDestText && inDestination(kDestStyleSheet)) destination = kDestStyleSheet;
        switch (destination) {
          case kDestFontTable:
            // A text token equal to ";" ends the font entry; any other text adds to the name.
            if (text == QLatin1String(";"))
              endFontEntry();
            else
              m_fontName.append(text);
            break;
          case kDestColorTable:
            // Each ';' ends a colour entry: "\red255\green0\blue0;" gives red, and a bare ";"
            // gives an automatic entry, stored as black.
            for (const QChar c : text) {
              if (c != u';') continue;
              const bool automatic = m_red < 0 && m_green < 0 && m_blue < 0;
              m_colors.push_back(automatic ? kBlackKolor
                                           : MakeKolor(std::max(0, m_red), std::max(0, m_green), std::max(0, m_blue)));
              m_red = m_green = m_blue = -1;
            }
            break;
          case kDestAlpha:
          case kDestFirstLine:
          case kDestTable:
            break;
          case kDestStyleSheet: {
            GroupState& g = group();
            // Text with no entry opens one; blank text and lone ";" do not.
            if (g.styleEntry == kNoPropertyIndex || g.styleEntry >= m_styles.size()) {
              if (text.trimmed().isEmpty() || text == QLatin1String(";")) break;
              // An entry without a type word is a paragraph style numbered 0.
              FileStyle style;
              SetBaseProperties(kParaProperties, &style.record);
              SetBaseProperties(kCharProperties, &style.chars);
              style.chars.body.charProps.size = 48;
              m_styles.push_back(style);
              g.styleEntry = uint32_t(m_styles.size() - 1);
            }
            FileStyle& style = m_styles[g.styleEntry];
            if (text == QLatin1String(";")) {
              // The entry ends: its name is no longer null and a table style takes m_table.
              if (style.name.isNull()) style.name = QStringLiteral("");
              if (style.type == kTableProperties) style.record = m_table;
              // Entries written without groups follow one another.
              if (g.destination == kDestStyleSheet) g.styleEntry = kNoPropertyIndex;
            } else {
              style.name.append(text);
            }
            break;
          }
          case kDestGenerator:
            m_generatorText.append(text);
            break;
          case kDestFieldInstruction:
            m_instruction.append(text);
            break;
          case kDestReference:
          case kDestAttachment:
            if (m_picture) m_picture->reference.append(text);
            break;
          case kDestPicture:
            if (m_picture && !m_picture->dropped) {
              PendingPicture& pic = *m_picture;
              // Characters other than hex digits, such as line ends, are skipped; digit pairs form
              // bytes, "4F" giving 0x4F.
              for (const QChar c : text) {
                const char16_t u = c.unicode();
                int digit = -1;
                if (u >= '0' && u <= '9') digit = u - '0';
                else if (u >= 'a' && u <= 'f') digit = u - 'a' + 10;
                else if (u >= 'A' && u <= 'F') digit = u - 'A' + 10;
                if (digit < 0) continue;
                if (pic.pendingNibble == 0xFF) {
                  pic.pendingNibble = uint8_t(digit);
                  continue;
                }
                // Past the cap the data is dropped and decoding stops.
                if (pic.data.size() >= kMaxRtfPictureBytes) {
                  pic.dropped = true;
                  pic.data.clear();
                  break;
                }
                pic.data.append(char(pic.pendingNibble * 16 + digit));
                pic.pendingNibble = 0xFF;
              }
            }
            break;
          default: {
            // Text inside any header table never reaches the body.
            if (inDestination(kDestStyleSheet) || inDestination(kDestFontTable) || inDestination(kDestColorTable))
              break;
            QStringView piece(text);
            // The mark of the attachment just inserted is dropped once, with the first text after
            // it.
            if (m_afterAttachment && piece.startsWith(QChar(0x00AC))) piece = piece.sliced(1);
            m_afterAttachment = false;
            if (!addText(piece)) return fail(g_rtfMemoryMessage, 0);
            break;
          }
        }
        break;
      }
      case kRtfTokenBreak:
        // Breaks count only in body text or a field result, outside the sheet.
        if (group().destination != kDestText && group().destination != kDestFieldResult) break;
        if (inDestination(kDestStyleSheet)) break;
        if (!insertBreak(m_tokens.breakCharacter())) return fail(g_rtfMemoryMessage, 0);
        break;
      case kRtfTokenWord:
        if (!word(m_tokens.keyword(), m_tokens.parameter(), m_tokens.hasParameter())) {
          // A word handler failing with no tokenizer message at depth 0 means a skipped group
          // closed the document: the read ends there.
          if (m_tokens.depth() == 0 && m_tokens.message().isEmpty()) return 1;
          if (!m_tokens.message().isEmpty()) {
            if (m_lenient) return 1;
            return fail(m_tokens.message(), 23);
          }
          return fail(g_rtfMemoryMessage, 0);
        }
        if (m_tokens.depth() == 0) {
          // A skipped group closed the document.
          if (!flushText()) return fail(g_rtfMemoryMessage, 0);
          if (!m_stylesCreated && !m_lenient) createStyles();
          if (!m_lenient && !finish()) return fail(g_rtfMemoryMessage, 0);
          return 1;
        }
        break;
      default:
        return fail(g_rtfMemoryMessage, 0);
    }
  }
}

// Whether the document is shown in a pane view or has a host window.
bool HasView(CorvaneDoc* doc) { return doc->panes[0].view || doc->panes[1].view || doc->hostWindow; }

}  // namespace

// Replaces the decoder for EMF and QuickDraw pictures that later reads use.
void SetRtfPictureDecoder(RtfPictureDecoder decoder) { PictureDecoder() = std::move(decoder); }

// Runs a strict pass; a malformed result for a document whose kind is not 0 makes it remove what
// that pass inserted and read again leniently.
RtfImportResult ImportRtfCore(CorvaneDoc* doc, QByteArrayView rtf, int64_t textWidth, uint32_t option,
                              const QString& pictureFolder, QString* outMessage) {
  Q_UNUSED(option);
  if (outMessage) outMessage->clear();
  if (!doc) {
    if (outMessage) *outMessage = g_rtfMemoryMessage;
    return RtfImportResult::kFailed;
  }
  const bool view = HasView(doc);
  // Display is held back for the whole read and released once after it.
  if (view) DeferDisplay();
  RtfImportResult result = RtfImportResult::kFailed;
  QString message;
  uint32_t first = 0, limit = 0;
  int code = 0;
  {
    // The document's length before the pass, to measure what it inserted.
    const uint32_t before = doc->cpLimit;
    RtfReader reader(doc, rtf, textWidth, pictureFolder, false);
    code = reader.run();
    message = reader.message();
    // Everything the reading inserted lies in one stretch from its start.
    first = reader.firstCp();
    limit = first + (doc->cpLimit > before ? doc->cpLimit - before : 0);
  }
  if (code == 1) {
    result = RtfImportResult::kDone;
  } else if (code == 23 && doc->kind != 0) {
    // The first pass's text goes before the second pass reads it again.
    if (limit > first) {
      const DocRange taken{doc, first, limit};
      ReplaceRangeCore(&taken, nullptr, nullptr, 0, true);
      ClearTableCache(doc);
    }
    // The lenient pass skips the font, colour, alpha and style tables and attachments, and neither
    // creates styles nor merges the last paragraph.
    RtfReader lenient(doc, rtf, textWidth, pictureFolder, true);
    if (lenient.run() == 1) result = RtfImportResult::kLenient;
  }
  InvalParaCaches(doc);
  ClearTableCache(doc);
  // Caches are invalidated after any pass and pane 0 is made current.
  doc->currentPane = 0;
  if (view) UndeferDisplay(1);
  // Any result but kDone reports a message, the malformed one when none was kept, even after a
  // lenient success.
  if (outMessage && result != RtfImportResult::kDone) *outMessage = message.isEmpty() ? g_rtfMalformedMessage : message;
  return result;
}

// True for a strict or a lenient read; false only for kFailed.
bool ImportRtf(CorvaneDoc* doc, QByteArrayView rtf, int64_t textWidth, uint32_t option, const QString& pictureFolder,
               QString* outMessage) {
  return ImportRtfCore(doc, rtf, textWidth, option, pictureFolder, outMessage) != RtfImportResult::kFailed;
}
