#include "richtext/AttributedExport.h"

#include <QPen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "richtext/Knots.h"
#include "richtext/Links.h"
#include "richtext/Lists.h"
#include "richtext/Panes.h"
#include "richtext/PropertyRuns.h"
#include "richtext/Styles.h"
#include "richtext/Tables.h"
#include "richtext/TextAccess.h"
#include "richtext/TextExtraction.h"
#include "richtext/TextServices.h"
#include "richtext/Variables.h"
#include "support/CSAssert.h"
#include "support/CSCore.h"

namespace {

double Points(int64_t measure) {
  return double(measure) / double(kMeasurePerPoint);
}

// Tab-stop alignments (bits 29-31 of a TabStop).
constexpr uint32_t kTabAlignCenter = 1;
constexpr uint32_t kTabAlignRight = 2;
constexpr uint32_t kTabAlignDecimal = 3;

QTextBlockFormat BlockFormatFor(const ParaProps& props) {
  QTextBlockFormat format;
  switch (props.align) {
    case 1:
      format.setAlignment(Qt::AlignHCenter);
      break;
    case 2:
      format.setAlignment(Qt::AlignJustify);
      break;
    case 3:
      format.setAlignment(Qt::AlignRight);
      break;
    default:
      format.setAlignment(Qt::AlignLeft);
      break;
  }
  format.setLeftMargin(Points(props.indentl));
  format.setRightMargin(Points(props.indentr));
  // Qt's first-line indent is measured from the left margin.
  format.setTextIndent(Points(props.indent1));
  if (props.multiple != 0) format.setLineHeight(Points(props.multiple) * 100.0, QTextBlockFormat::ProportionalHeight);
  if (props.height != 0) {
    const double height = std::abs(Points(props.height));
    format.setLineHeight(height, props.height < 0 ? QTextBlockFormat::FixedHeight : QTextBlockFormat::MinimumHeight);
  }
  format.setTopMargin(Points(props.before));
  format.setBottomMargin(Points(props.after));
  QList<QTextOption::Tab> tabs;
  for (uint32_t i = 0; i < std::min<uint32_t>(props.tabCount, kMaxTabs); ++i) {
    const TabStop tab = props.tabs[i];
    const double position = Points(int64_t(tab & kTabPositionMask));
    switch (tab >> 29) {
      case kTabAlignCenter:
        tabs.append(QTextOption::Tab(position, QTextOption::CenterTab));
        break;
      case kTabAlignRight:
        tabs.append(QTextOption::Tab(position, QTextOption::RightTab));
        break;
      case kTabAlignDecimal:
        tabs.append(QTextOption::Tab(position, QTextOption::DelimiterTab, QLatin1Char('.')));
        break;
      default:
        tabs.append(QTextOption::Tab(position, QTextOption::LeftTab));
        break;
    }
  }
  if (!tabs.isEmpty()) format.setTabPositions(tabs);
  return format;
}

QTextCharFormat CharFormatFor(const CharProps& props, const ParaProps& para, double scale) {
  QTextCharFormat format;
  QFont font = FontForProperties(props);
  if (scale != 1.0 && scale > 0 && std::isfinite(scale)) font.setPointSizeF(font.pointSizeF() * scale);
  format.setFont(font);
  if (props.color != kBlackKolor) format.setForeground(ColorFromKolor(props.color));
  if (IsVisibleKolor(props.back))
    format.setBackground(ColorFromKolor(props.back));
  else if (IsVisibleKolor(para.border.back))
    format.setBackground(ColorFromKolor(para.border.back));
  if (props.underline != 0) format.setUnderlineStyle(UnderlineMaskForType(props.underline));
  if (props.outline) {
    // An outline 3 % of the font size wide, in the text colour.
    const QColor color = props.color == kBlackKolor ? QColor(Qt::black) : ColorFromKolor(props.color);
    format.setTextOutline(QPen(color, font.pointSizeF() * 0.03));
  }
  if (props.strike) format.setFontStrikeOut(true);
  if (props.expand != 0) {
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(Points(props.expand));
  }
  if (props.sub < 0)
    format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
  else if (props.sub > 0)
    format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
  return format;
}

// The named bullets of character markers.
QString BulletName(char16_t character) {
  switch (character) {
    case u'-':
      return QStringLiteral("{hyphen}");
    case 0x2022:
      return QStringLiteral("{disc}");
    case 0x25A0:
    case 0x25AA:
      return QStringLiteral("{square}");
    case 0x25A1:
    case 0x25AB:
      return QStringLiteral("{box}");
    case 0x25C6:
      return QStringLiteral("{diamond}");
    case 0x25CB:
    case 0x25E6:
      return QStringLiteral("{circle}");
    case 0x2713:
    case 0x2714:
      return QStringLiteral("{check}");
    default:
      return character ? QString(QChar(character)) : QStringLiteral("{disc}");
  }
}

QString NumberFormatName(uint32_t format) {
  switch (format) {
    case 1:
      return QStringLiteral("upper-roman");
    case 2:
      return QStringLiteral("lower-roman");
    case 3:
      return QStringLiteral("upper-alpha");
    case 4:
      return QStringLiteral("lower-alpha");
    case 9:
      return QStringLiteral("lower-hexadecimal");
    case 10:
      return QStringLiteral("octal");
    default:
      return QStringLiteral("decimal");
  }
}

// One list knot's nine levels: its record and each level's list format.
struct ListLevels {
  uint32_t start = kNoCpValue;
  ListProps props;
  std::array<QTextListFormat, kListLevels> formats;
};

// A table cell's settings as the exporter finds them.
struct CellSettings {
  std::optional<QColor> background;
  std::optional<double> minimumHeight;
  std::optional<double> maximumHeight;
  double leftPadding = 0, rightPadding = 0, topPadding = 0, bottomPadding = 0;
};

// Where the exporter writes, moving on as a cursor in Qt's text document
// does: paragraphs (blocks), text, list membership, and tables whose cells
// are written in order.
class ExportOutput {
 public:
  virtual ~ExportOutput() = default;
  // A new paragraph after the current one, in the paragraph's format (the
  // current one's when null).
  virtual void insertBlock(const ParaProps* props) = 0;
  // The format of the current paragraph, which holds nothing yet.
  virtual void setBlockFormat(const ParaProps& props) = 0;
  // Text at the end of the current paragraph; the paragraph breaks Qt's
  // cursor finds in it (line feed, carriage return, the two together,
  // paragraph separator, frame marks) start new paragraphs.
  virtual void insertText(const QString& text, const QTextCharFormat& format) = 0;
  // The lists made so far are over: a paragraph that joins a level next
  // starts that level's list.
  virtual void resetLists() = 0;
  // The current paragraph joins the list of a level (counted from 0).
  virtual void addToList(uint32_t level, const QTextListFormat& format) = 0;
  // A table of rows x columns inserted at the current paragraph, which is
  // empty and stays before it; false when none could be made.
  virtual bool beginTable(int rows, int columns, const QTextTableFormat& format) = 0;
  // Moves into a cell (cells come in order, row by row).
  virtual void beginCell(int row, int column, const CellSettings& settings) = 0;
  // Moves into the empty paragraph after the table.
  virtual void endTable() = 0;
};

class TextDocumentOutput final : public ExportOutput {
 public:
  explicit TextDocumentOutput(QTextDocument* document) : m_cursor(document) {}

  void insertBlock(const ParaProps* props) override {
    if (props)
      m_cursor.insertBlock(BlockFormatFor(*props));
    else
      m_cursor.insertBlock();
  }
  void setBlockFormat(const ParaProps& props) override { m_cursor.setBlockFormat(BlockFormatFor(props)); }
  void insertText(const QString& text, const QTextCharFormat& format) override { m_cursor.insertText(text, format); }
  void resetLists() override { m_lists = {}; }
  void addToList(uint32_t level, const QTextListFormat& format) override {
    QTextList*& textList = m_lists[level];
    if (textList)
      textList->add(m_cursor.block());
    else
      textList = m_cursor.createList(format);
  }
  bool beginTable(int rows, int columns, const QTextTableFormat& format) override {
    m_table = m_cursor.insertTable(rows, columns, format);
    return m_table != nullptr;
  }
  void beginCell(int row, int column, const CellSettings& settings) override {
    QTextTableCell cell = m_table->cellAt(row, column);
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    if (settings.background) format.setBackground(*settings.background);
    if (settings.minimumHeight) format.setProperty(kCellMinimumHeightProperty, *settings.minimumHeight);
    if (settings.maximumHeight) format.setProperty(kCellMaximumHeightProperty, *settings.maximumHeight);
    format.setLeftPadding(settings.leftPadding);
    format.setRightPadding(settings.rightPadding);
    format.setTopPadding(settings.topPadding);
    format.setBottomPadding(settings.bottomPadding);
    cell.setFormat(format);
    m_cursor = cell.firstCursorPosition();
  }
  void endTable() override {
    m_cursor.setPosition(m_table->lastPosition() + 1);
    m_table = nullptr;
  }

 private:
  QTextCursor m_cursor;
  std::array<QTextList*, kListLevels> m_lists{};
  QTextTable* m_table = nullptr;
};

// Styled text made paragraph by paragraph as a paste takes Qt's text
// document: paragraphs joined by line feeds, each in the format of the
// character before it, and the first paragraph's alignment on that
// paragraph's runs when it has text.
class PastedTextBuilder {
 public:
  bool inFirstParagraph() const { return m_firstParagraph; }
  // The current paragraph's alignment: kept for the first one only.
  void setAlignment(const QVariant& alignment) {
    if (m_firstParagraph) m_alignment = alignment;
  }
  void append(const QString& text, const QTextCharFormat& format) { m_text.append(text, format); }
  void reserve(qsizetype units) { m_text.reserve(units); }
  void breakParagraph() {
    endFirstParagraph();
    m_text.append(QStringLiteral("\n"), m_text.formatAt(m_text.length() - 1));
  }
  std::optional<CSAttributedString> finish() {
    endFirstParagraph();
    if (m_text.isEmpty()) return std::nullopt;
    m_text.squeeze();
    return std::move(m_text);
  }

 private:
  void endFirstParagraph() {
    if (!m_firstParagraph) return;
    m_firstParagraph = false;
    if (!m_alignment.isValid() || m_text.isEmpty()) return;
    QTextCharFormat alignment;
    alignment.setProperty(QTextFormat::BlockAlignment, m_alignment);
    m_text.mergeFormat(0, m_text.length(), alignment);
  }

  CSAttributedString m_text;
  bool m_firstParagraph = true;
  QVariant m_alignment;
};

// The characters at which Qt's cursor starts a new paragraph when it
// inserts text.
bool IsParagraphBreak(char16_t unit) {
  return unit == u'\n' || unit == u'\r' || unit == QChar::ParagraphSeparator || unit == QChar(0xFDD0) ||
         unit == QChar(0xFDD1);
}

// Styled text straight from the exporter, laid out as Qt's text document
// would hold it and taken as AttributedStringFromTextDocument takes that:
// every paragraph of the document, table cells and the empty paragraphs
// around tables included, becomes one line.
class AttributedTextOutput final : public ExportOutput {
 public:
  std::optional<CSAttributedString> finish() { return m_text.finish(); }
  // The text grows in many small pieces: room for about what is coming.
  void reserve(qsizetype units) { m_text.reserve(units); }

  void insertBlock(const ParaProps*) override { m_text.breakParagraph(); }
  void setBlockFormat(const ParaProps& props) override {
    if (m_text.inFirstParagraph()) m_text.setAlignment(BlockFormatFor(props).property(QTextFormat::BlockAlignment));
  }
  void insertText(const QString& text, const QTextCharFormat& format) override {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char16_t unit = text.at(i).unicode();
      if (!IsParagraphBreak(unit)) continue;
      if (i > start) m_text.append(text.mid(start, i - start), format);
      if (unit == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
      m_text.breakParagraph();
      start = i + 1;
    }
    if (start == 0)
      m_text.append(text, format);
    else if (start < text.size())
      m_text.append(text.mid(start), format);
  }
  void resetLists() override {}
  void addToList(uint32_t, const QTextListFormat&) override {}
  bool beginTable(int rows, int columns, const QTextTableFormat&) override {
    m_cellCount = qsizetype(rows) * columns;
    m_columns = columns;
    m_nextCell = 0;
    return true;
  }
  // Every cell is a paragraph of its own, the empty ones passed over too.
  void beginCell(int row, int column, const CellSettings&) override {
    const qsizetype cell = qsizetype(row) * m_columns + column;
    for (; m_nextCell <= cell; ++m_nextCell) m_text.breakParagraph();
  }
  void endTable() override {
    for (; m_nextCell < m_cellCount; ++m_nextCell) m_text.breakParagraph();
    m_text.breakParagraph();
  }

 private:
  PastedTextBuilder m_text;
  qsizetype m_cellCount = 0;
  qsizetype m_nextCell = 0;
  int m_columns = 1;
};

class AttributedExporter {
 public:
  AttributedExporter(CorvaneDoc* doc, ExportOutput* out, double scale)
      : m_doc(doc), m_out(out), m_scale(scale), m_pane(CurrentPane(doc)) {}

  // The stretch: paragraphs outside tables, each table met as a whole.
  void exportStretch(uint32_t first, uint32_t limit) {
    uint32_t cp = first;
    for (uint32_t guard = 0; cp < limit && guard <= m_doc->cpLimit; ++guard) {
      // The innermost knot at a cell's text is its row: the table is asked
      // for directly.
      KnotFormat table;
      if (FetchTable(m_doc, cp, &table, nullptr, nullptr) && table.index != kNoCpValue) {
        exportTable(table, cp, limit);
        cp = std::max(cp + 1, table.limit);
        continue;
      }
      cp = exportParagraph(cp, limit);
    }
  }

 private:
  // Starts a paragraph: the block the output is in when nothing was written
  // to it yet, else a new one.
  void beginBlock(const ParaProps& props) {
    if (m_blockUsed)
      m_out->insertBlock(&props);
    else
      m_out->setBlockFormat(props);
    m_blockUsed = true;
  }

  // The paragraph holding cp, from cp up to the limit (its mark never
  // included); answers where the next paragraph starts.
  uint32_t exportParagraph(uint32_t cp, uint32_t limit) {
    DocRange paragraph;
    ParaProps props;
    FetchParaProps(m_doc, m_pane, cp, &paragraph, &props);
    if (!CS_SAFE_ASSERT(paragraph.limit > cp)) return limit;
    const uint32_t textLimit = std::min(limit, paragraph.limit - 1);
    beginBlock(props);
    addToList(paragraph.first, props);

    FetchVisibleText(DocRange{m_doc, cp, std::max(cp, textLimit)}, m_pane,
                     [&](const DocRange& piece, Pane* pane, const KnotFormat* knot) {
                       if (knot) {
                         exportKnot(*knot, pane, props);
                         return true;
                       }
                       exportRuns(piece, props, QString());
                       return true;
                     });
    return paragraph.limit;
  }

  // The character format of a run. Runs mostly repeat a few formats: the
  // latest ones made are kept, so that equal runs share one format.
  QTextCharFormat charFormat(const CharProps& props, const ParaProps& para) {
    const Kolor back = IsVisibleKolor(props.back) ? props.back : para.border.back;
    for (const MadeFormat& made : m_madeFormats)
      if (made.back == back && std::memcmp(&made.props, &props, sizeof(CharProps)) == 0) return made.format;
    QTextCharFormat format = CharFormatFor(props, para, m_scale);
    m_madeFormats[m_nextMadeFormat] = MadeFormat{props, back, format};
    m_nextMadeFormat = (m_nextMadeFormat + 1) % m_madeFormats.size();
    return format;
  }

  void exportRuns(const DocRange& piece, const ParaProps& para, const QString& href) {
    uint32_t cp = piece.first;
    uint32_t runIndex = kNoCpValue;
    while (cp < piece.limit) {
      DocRange run;
      CharProps props;
      FetchCharProps(m_doc, &run, cp, &props, &runIndex);
      const uint32_t end = run.limit > cp ? std::min(run.limit, piece.limit) : piece.limit;
      QTextCharFormat format = charFormat(props, para);
      if (!href.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(href);
      }
      const QString text = RawTextString(m_doc, cp, end);
      if (!text.isEmpty()) m_out->insertText(text, format);
      cp = end;
    }
  }

  void exportKnot(const KnotFormat& knot, Pane* pane, const ParaProps& para) {
    if (knot.entry.type == kKnotVariable) {
      const QString text = VariableStringForKnot(knot, pane);
      if (text.isEmpty()) return;
      CharProps props;
      FetchCharProps(m_doc, nullptr, knot.start, &props);
      m_out->insertText(text, charFormat(props, para));
    } else if (knot.entry.type == kKnotLink && knot.kinkCount >= 3) {
      const QString address = LinkAddressString(knot);
      const QUrl url(address, QUrl::StrictMode);
      QString href;
      if (!address.isEmpty() && url.isValid())
        href = url.toString(QUrl::FullyEncoded);
      else
        LogString("Can't export link: %@", address);
      // The shown part, between the middle and the end mark, in its own runs.
      const uint32_t first = knot.kinks[1] + 1;
      const uint32_t limit = knot.kinks[knot.kinkCount - 1];
      if (limit > first) exportRuns(DocRange{m_doc, first, limit}, para, href);
    }
  }

  // Puts the paragraph into its list level's text list when it lies in a
  // list knot and has one of the list styles.
  void addToList(uint32_t paragraphFirst, const ParaProps& props) {
    KnotFormat knot;
    ListProps list;
    if (!FetchList(m_doc, m_pane, paragraphFirst, &knot, &list)) {
      if (m_list.start != kNoCpValue) {
        m_list = ListLevels{};
        m_out->resetLists();
      }
      return;
    }
    if (knot.start != m_list.start) startList(knot.start, list);
    if (props.style >= StyleCount(m_doc)) return;
    const StyleEntry style = StyleEntryAt(m_doc, props.style);
    if (!IsListStyleId(style.builtinId)) return;
    const uint32_t level = style.builtinId - kFirstListStyleId + 1;
    m_out->addToList(level - 1, m_list.formats[level - 1]);
    if (m_list.formats[level - 1].style() == QTextListFormat::ListStyleUndefined) {
      // Qt draws no such marker: the marker goes before the text.
      QString marker =
          ListEntryMarker(m_doc, m_pane, m_doc->listNumberCache, knot.start, paragraphFirst, level, m_list.props);
      if (marker.isEmpty()) marker = QString(QChar(0x25A1));
      CharProps chars;
      FetchCharProps(m_doc, nullptr, paragraphFirst, &chars);
      m_out->insertText(marker + QLatin1Char('\t'), charFormat(chars, props));
    }
  }

  void startList(uint32_t start, const ListProps& record) {
    m_list = ListLevels{};
    m_out->resetLists();
    m_list.start = start;
    m_list.props = record;
    NormalizeMarkers(&m_list.props, true);
    for (uint32_t level = 0; level < kListLevels; ++level) {
      const ListMarker& marker = m_list.props.mark[level];
      QTextListFormat& format = m_list.formats[level];
      const QString markerFormat = TextListMarkerFormat(marker);
      format.setStyle(TextListStyleForFormat(markerFormat));
      format.setIndent(int(level + 1));
      format.setProperty(kListMarkerFormatProperty, markerFormat);
      if (marker.type == kMarkerNumber && format.style() != QTextListFormat::ListStyleUndefined) {
        format.setNumberPrefix(marker.character ? QString(QChar(marker.character)) : QString());
        format.setNumberSuffix(marker.suffix ? QString(QChar(marker.suffix)) : QString());
      }
    }
  }

  void exportTable(const KnotFormat& tableKnot, uint32_t first, uint32_t limit) {
    KnotFormat table, firstRow;
    TableProps props;
    if (!FetchTable(m_doc, tableKnot.start + 1, &table, &firstRow, &props)) return;
    const uint32_t rowCount = TableRowCount(table, 0xFFFFFFFF, nullptr);
    std::vector<KnotFormat> rows;
    for (uint32_t i = 0; i < rowCount; ++i) {
      KnotFormat row;
      TableRowCount(table, i, &row);
      if (row.index == kNoCpValue || row.start >= limit || row.limit <= first) continue;
      rows.push_back(row);
    }
    if (rows.empty()) return;
    const uint32_t columns = std::clamp<uint32_t>(props.cols, 1, kMaxTableColumns);

    QTextTableFormat format;
    QList<QTextLength> widths;
    for (uint32_t c = 0; c < columns; ++c)
      widths.append(QTextLength(QTextLength::FixedLength, Points(props.columns[c])));
    format.setColumnWidthConstraints(widths);
    format.setCellPadding(0);
    format.setCellSpacing(0);
    // The table starts a block of its own.
    if (m_blockUsed) m_out->insertBlock(nullptr);
    if (!m_out->beginTable(int(rows.size()), int(columns), format)) return;

    for (size_t r = 0; r < rows.size(); ++r) {
      const KnotFormat& row = rows[r];
      const uint32_t cells = std::min(RowCellCount(row), columns);
      const bool firstRowOfTable = row.start == firstRow.start;
      const bool lastRowOfTable = r + 1 == rows.size() && row.limit + 1 >= table.limit;
      for (uint32_t c = 0; c < cells; ++c) {
        CellSettings settings;
        KnotEntry entry;
        if (KnotEntryForTableColumn(row, c, &entry) && IsVisibleKolor(Kolor(entry.word1)))
          settings.background = ColorFromKolor(Kolor(entry.word1));
        if (props.height != 0) {
          const double height = std::abs(Points(props.height));
          settings.minimumHeight = height;
          if (props.height < 0) settings.maximumHeight = height;
        }
        const bool every = !props.insideonly;
        settings.leftPadding = every || c == 0 ? Points(props.cleft) : 0;
        settings.rightPadding = every || c + 1 == cells ? Points(props.cright) : 0;
        settings.topPadding = every || firstRowOfTable ? Points(props.before) : 0;
        settings.bottomPadding = every || lastRowOfTable ? Points(props.after) : 0;
        m_out->beginCell(int(r), int(c), settings);
        m_blockUsed = false;

        const uint32_t cellFirst = std::max(first, row.kinks[c] + 1);
        const uint32_t cellLimit = std::min(limit, row.kinks[c + 1]);
        uint32_t cp = cellFirst;
        for (uint32_t guard = 0; cp < cellLimit && guard <= m_doc->cpLimit; ++guard)
          cp = exportParagraph(cp, cellLimit);
      }
    }
    m_out->endTable();
    m_blockUsed = false;
  }

  struct MadeFormat {
    CharProps props;
    Kolor back = 0;
    QTextCharFormat format;
  };

  CorvaneDoc* m_doc;
  ExportOutput* m_out;
  double m_scale;
  Pane* m_pane;
  bool m_blockUsed = false;
  ListLevels m_list;
  std::array<MadeFormat, 8> m_madeFormats{};
  size_t m_nextMadeFormat = 0;
};

// Runs the exporter over [first, limit) of the document with its first pane
// current, as the export of the main text needs; a failure half way is
// logged and leaves what was written.
void ExportStretch(CorvaneDoc* doc, uint32_t first, uint32_t limit, double fontScale, ExportOutput* out) {
  const uint32_t savedPane = doc->currentPane;
  doc->currentPane = 0;
  try {
    // The leading chapter knot holds no text to export.
    first = std::max(first, std::min(FirstDocumentCp(doc), doc->textLimit));
    limit = std::min(limit, doc->cpLimit);
    AttributedExporter exporter(doc, out, fontScale);
    if (first < limit) exporter.exportStretch(first, limit);
  } catch (const std::exception& exception) {
    LogException(exception, QStringLiteral("Export failed"));
  }
  doc->currentPane = savedPane;
}

}  // namespace

QTextCharFormat::UnderlineStyle UnderlineMaskForType(uint32_t underlineKind) {
  switch (underlineKind) {
    case 0:
      return QTextCharFormat::NoUnderline;
    case 4:
      return QTextCharFormat::DotLine;
    case 5:
      return QTextCharFormat::DashUnderline;
    default:
      return QTextCharFormat::SingleUnderline;
  }
}

QString TextListMarkerFormat(const ListMarker& marker) {
  switch (marker.type) {
    case kMarkerNumber: {
      QString format;
      if (marker.character) format += QChar(marker.character);
      format += QLatin1Char('{') + NumberFormatName(marker.format) + QLatin1Char('}');
      if (marker.suffix) format += QChar(marker.suffix);
      return format;
    }
    case kMarkerCheck:
      return QStringLiteral("{box}");
    case kMarkerBullet:
      return BulletName(marker.character);
    default:
      return QStringLiteral("{disc}");
  }
}

QTextListFormat::Style TextListStyleForFormat(const QString& format) {
  const qsizetype open = format.indexOf(u'{');
  const qsizetype close = format.indexOf(u'}', open + 1);
  if (open < 0 || close < 0) return QTextListFormat::ListStyleUndefined;
  const QStringView name = QStringView(format).mid(open + 1, close - open - 1);
  if (name == u"disc") return QTextListFormat::ListDisc;
  if (name == u"circle") return QTextListFormat::ListCircle;
  if (name == u"square") return QTextListFormat::ListSquare;
  if (name == u"decimal") return QTextListFormat::ListDecimal;
  if (name == u"lower-alpha") return QTextListFormat::ListLowerAlpha;
  if (name == u"upper-alpha") return QTextListFormat::ListUpperAlpha;
  if (name == u"lower-roman") return QTextListFormat::ListLowerRoman;
  if (name == u"upper-roman") return QTextListFormat::ListUpperRoman;
  return QTextListFormat::ListStyleUndefined;
}

std::unique_ptr<QTextDocument> ExportAttributedText(CorvaneDoc* doc, uint32_t first, uint32_t limit,
                                                    AttributedDocumentAttributes* documentAttributes,
                                                    double fontScale) {
  auto out = std::make_unique<QTextDocument>();
  if (!doc) return out;
  const DocProps& settings = doc->docProps;
  if (settings.deftab > 0) {
    QTextOption option = out->defaultTextOption();
    option.setTabStopDistance(Points(settings.deftab));
    out->setDefaultTextOption(option);
  }
  if (documentAttributes) {
    *documentAttributes = AttributedDocumentAttributes{};
    documentAttributes->leftMargin = Points(settings.left);
    documentAttributes->rightMargin = Points(settings.right);
    documentAttributes->topMargin = Points(settings.top);
    documentAttributes->bottomMargin = Points(settings.bottom);
    documentAttributes->defaultTabInterval = Points(settings.deftab);
    if (IsVisibleKolor(settings.back)) documentAttributes->background = ColorFromKolor(settings.back);
  }
  TextDocumentOutput output(out.get());
  ExportStretch(doc, first, limit, fontScale, &output);
  return out;
}

std::optional<CSAttributedString> ExportAttributedString(CorvaneDoc* doc, uint32_t first, uint32_t limit,
                                                         double fontScale) {
  if (!doc) return std::nullopt;
  AttributedTextOutput output;
  const uint32_t end = std::min(limit, doc->cpLimit);
  if (end > first) output.reserve(qsizetype(end - first));
  ExportStretch(doc, first, limit, fontScale, &output);
  return output.finish();
}

std::optional<CSAttributedString> AttributedStringFromTextDocument(const QTextDocument& document) {
  PastedTextBuilder text;
  bool firstBlock = true;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (!firstBlock) text.breakParagraph();
    firstBlock = false;
    const QTextBlockFormat format = block.blockFormat();
    if (format.hasProperty(QTextFormat::BlockAlignment)) text.setAlignment(format.property(QTextFormat::BlockAlignment));
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.isValid()) text.append(fragment.text(), fragment.charFormat());
    }
  }
  return text.finish();
}
