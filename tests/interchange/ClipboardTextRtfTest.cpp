/*
 * Tests the clipboard conversion between the engine's styled text (CSAttributedString) and RTF or
 * HTML. It covers writing an element's text as 7-bit RTF, reading RTF from other programs into
 * runs, and applying the first character's style to a DRTextInfo through ApplyClipboardTextStyle.
 * It also covers substituting fonts that are not installed and rejecting unreadable or oversized
 * input. The last test checks that the direct RTF reader gives exactly what the path through the
 * engine document and Qt's QTextDocument gives. Every test first makes sure the thread has its
 * storage.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTextDocument>
#include <memory>

#include "QStringPrinter.h"
#include "interchange/ClipboardText.h"
#include "model/DRTextInfo.h"
#include "richtext/AttributedExport.h"
#include "richtext/CorvaneDoc.h"
#include "richtext/RtfReader.h"
#include "testkit/TestFiles.h"
#include "support/Fonts.h"
#include "support/Kolor.h"
#include "support/ThreadStorage.h"

namespace {

class ClipboardTextRtfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Allocates only when the thread has no storage yet, so tests that run on the same thread
    // share one allocation.
    if (!GetThreadStorage()) AllocateThreadStorage(QString());
  }
  // A text element's styled text: DejaVu Serif bold at 18 points, red,
  // centred and underlined.
  static CSAttributedString ElementText(const QString& text) {
    QTextCharFormat format;
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(18);
    font.setBold(true);
    // FontPropertiesAll copies family, size and weight into the format together, not only the
    // properties set explicitly.
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(QColor(255, 0, 0));
    format.setFontUnderline(true);
    // Alignment is a block property, but it is stored on the character format so that it travels
    // with the text; the round-trip test expects it back as kTextAlignCenter.
    format.setProperty(QTextFormat::BlockAlignment, int(Qt::AlignHCenter));
    return CSAttributedString(text, format);
  }
};

TEST_F(ClipboardTextRtfTest, AnElementsTextIsWrittenAsSevenBitRtfInItsStyle) {
  // The text holds a non-ASCII letter and both braces, which RTF must escape.
  const QByteArray rtf = ClipboardRtfFromText(ElementText(QStringLiteral("Caf\u00e9 {1}")));
  ASSERT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.constData();
  // Every byte must be below 0x80, so the accented letter can only appear as a Unicode control
  // word.
  EXPECT_TRUE(std::all_of(rtf.begin(), rtf.end(), [](char c) { return uchar(c) < 0x80; }));
  EXPECT_TRUE(rtf.contains("DejaVu Serif")) << rtf.constData();
  EXPECT_TRUE(rtf.contains("\\red255\\green0\\blue0;")) << rtf.constData();
  EXPECT_TRUE(rtf.contains("\\qc")) << rtf.constData();
  // RTF font sizes count half points, so 18 points is written as \fs36.
  EXPECT_TRUE(rtf.contains("\\fs36")) << rtf.constData();
  EXPECT_TRUE(rtf.contains("Caf\\u233")) << rtf.constData();
  // Literal braces would otherwise open and close groups, so each is preceded by a backslash.
  EXPECT_TRUE(rtf.contains("\\{1\\}")) << rtf.constData();
  // Empty text gives empty bytes, not an RTF document with no content.
  EXPECT_TRUE(ClipboardRtfFromText(CSAttributedString()).isEmpty());
}

TEST_F(ClipboardTextRtfTest, WrittenRtfReadsBackWithTheFirstCharactersStyle) {
  // Writes and reads back in one step; the line feed must survive as a paragraph break.
  const std::optional<CSAttributedString> read =
      ClipboardTextFromRtf(ClipboardRtfFromText(ElementText(QStringLiteral("Two\nlines"))));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->string(), QStringLiteral("Two\nlines"));
  DRTextInfo style;
  ApplyClipboardTextStyle(*read, &style);
  EXPECT_EQ(style.fontValue().family(), QStringLiteral("DejaVu Serif"));
  EXPECT_DOUBLE_EQ(style.fontValue().pointSizeF(), 18);
  EXPECT_TRUE(style.fontValue().bold());
  // Colours are compared after conversion to the engine's Kolor type.
  EXPECT_EQ(style.textKolor(), KolorFromColor(QColor(255, 0, 0)));
  EXPECT_EQ(style.alignment(), kTextAlignCenter);
  EXPECT_TRUE(style.isUnderlined());
}

TEST_F(ClipboardTextRtfTest, RtfFromAnotherProgramKeepsItsRuns) {
  // The colour table's first entry is empty, so \cf1 selects the second entry, blue; \qr asks for
  // right alignment.
  const QByteArray rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}{\\colortbl;\\red0\\green0\\blue255;}"
      "\\pard\\qr\\f0\\fs24\\cf1 Blue {\\i slanted}\\par}";
  const std::optional<CSAttributedString> read = ClipboardTextFromRtf(rtf);
  ASSERT_TRUE(read.has_value());
  // The closing \par adds no trailing line feed to the string.
  EXPECT_EQ(read->string(), QStringLiteral("Blue slanted"));
  EXPECT_FALSE(read->formatAt(0).fontItalic());
  // Index 6 is the "l" of "slanted", inside the italic group; index 0 is the plain "B".
  EXPECT_TRUE(read->formatAt(6).fontItalic());
  EXPECT_EQ(read->formatAt(0).foreground().color(), QColor(0, 0, 255));
  DRTextInfo style;
  ApplyClipboardTextStyle(*read, &style);
  EXPECT_EQ(style.alignment(), kTextAlignRight);
}

// A family that is not installed is stored as the font the system draws
// in its place, in RTF and in HTML alike; an installed family stays.
TEST_F(ClipboardTextRtfTest, PastedFontsNotInstalledTakeTheSubstituteThatDraws) {
  const QString missing = QStringLiteral("Times New Roman");
  // When the family is installed nothing is substituted, so there is nothing to check.
  if (FontExists(missing)) GTEST_SKIP() << "the family is installed here";
  // The face the font system draws in its place, which is not the default.
  const QString drawn = QFontInfo(QFont(missing)).family();
  // Ensures a substitute can be told apart from a fallback to the default user font.
  ASSERT_NE(QFontInfo(DefaultUserFontOfSize(12)).family(), drawn);
  const struct {
    const char* name;
    QByteArray data;
    bool html;
  } cases[] = {
      {"rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times New Roman;}}\\f0\\fs24 Serif\\par}", false},
      {"html", "<p><span style=\"font-family: 'Times New Roman'\">Serif</span></p>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<CSAttributedString> read =
        c.html ? ClipboardTextFromHtml(c.data) : ClipboardTextFromRtf(c.data);
    ASSERT_TRUE(read.has_value());
    DRTextInfo style;
    ApplyClipboardTextStyle(*read, &style);
    const QString stored = style.fontValue().family();
    EXPECT_NE(stored, missing);
    // The stored name must resolve to the very face that drew the missing family.
    EXPECT_EQ(QFontInfo(QFont(stored)).family(), drawn) << stored.toStdString();
  }
  // An installed family stays as it is.
  const std::optional<CSAttributedString> mono =
      ClipboardTextFromRtf("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss DejaVu Sans Mono;}}\\f0\\fs24 Mono\\par}");
  ASSERT_TRUE(mono.has_value());
  DRTextInfo style;
  ApplyClipboardTextStyle(*mono, &style);
  EXPECT_EQ(style.fontValue().family(), QStringLiteral("DejaVu Sans Mono"));
}

// Adjacent groups with identical formats must merge, and a change of format must start a new run.
TEST_F(ClipboardTextRtfTest, MixedRtfGivesOneRunPerChangeOfFormat) {
  const QByteArray rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}{\\colortbl;\\red0\\green0\\blue255;}"
      "\\pard\\f0\\fs24 Plain {\\i slanted}{\\i  still} {\\b bold}\\par"
      "\\pard {\\cf1 blue} plain again\\par}";
  const std::optional<CSAttributedString> read = ClipboardTextFromRtf(rtf);
  ASSERT_TRUE(read.has_value());
  const QString text = read->string();
  // In "{\i  still}" the first space only ends the control word, so one space remains; the first
  // \par becomes a line feed, and the last \par adds none.
  EXPECT_EQ(text, QStringLiteral("Plain slanted still bold\nblue plain again"));
  // The runs tile the text, and neighbours always differ: the two italic
  // groups are one run.
  int next = 0;
  // Each run must start where the previous one ended and must be non-empty, so the runs cover the
  // text without gaps or overlaps.
  for (qsizetype i = 0; i < read->runs().size(); ++i) {
    const CSAttributedString::Run& run = read->runs()[i];
    EXPECT_EQ(run.start, next);
    EXPECT_GT(run.length, 0);
    // A run equal to its neighbour means the two should have been merged, as the two italic groups
    // here must be.
    if (i > 0) EXPECT_FALSE(read->runs()[i - 1].format == run.format) << i;
    next = run.start + run.length;
  }
  // The last run must end exactly at the end of the text.
  EXPECT_EQ(next, text.size());
  int start = -1;
  int length = -1;
  // With its out-parameters, formatAt also reports the bounds of the run that holds the position.
  EXPECT_TRUE(read->formatAt(int(text.indexOf(u"slanted")), &start, &length).fontItalic());
  EXPECT_EQ(text.mid(start, length), QStringLiteral("slanted still"));
  // A paragraph's line feed takes the format of the character before it.
  read->formatAt(int(text.indexOf(u"bold")), &start, &length);
  EXPECT_EQ(text.mid(start, length), QStringLiteral("bold\n"));
  EXPECT_EQ(read->formatAt(int(text.indexOf(u"blue"))).foreground().color(), QColor(0, 0, 255));
  EXPECT_FALSE(read->formatAt(int(text.indexOf(u"again"))).fontItalic());
}

TEST_F(ClipboardTextRtfTest, UnreadableRtfGivesNothing) {
  // Empty bytes, plain text, RTF with no text, and two unclosed braces must all be rejected.
  const QByteArray cases[] = {
      QByteArray(),
      QByteArray("plain words"),
      QByteArray("{\\rtf1 \\par}"),
      QByteArray(2, '{'),
  };
  for (const QByteArray& rtf : cases) EXPECT_FALSE(ClipboardTextFromRtf(rtf).has_value()) << rtf.constData();
  // Input one byte over kMaxClipboardTextBytes is rejected by size alone, even though it is only
  // spaces.
  EXPECT_FALSE(ClipboardTextFromRtf(QByteArray(kMaxClipboardTextBytes + 1, ' ')).has_value());
}

// The paste's text as the document path makes it: the engine's document
// (read and font-substituted as the paste does) exported into Qt's text
// document, which is then read back paragraph by paragraph.
std::optional<CSAttributedString> PasteThroughTextDocument(const QByteArray& rtf) {
  CorvaneDoc* doc = NewCorvaneDoc(kTemporaryDocument);
  // A document that cannot be created gives no text, just as unreadable RTF does.
  if (!doc) return std::nullopt;
  std::optional<CSAttributedString> text;
  QString message;
  // A failed import leaves the result empty, but the document is still destroyed below.
  if (ImportRtf(doc, rtf, 0, 0, QString(), &message)) {
    DocRange body;
    GetDocumentRange(doc, &body, false);
    // Fonts are substituted before export so that the result matches the direct reader, which
    // substitutes as the paste does.
    SubstituteMissingFonts(doc, body);
    const std::unique_ptr<QTextDocument> exported = ExportAttributedText(doc, body.first, body.limit, nullptr, 1.0);
    if (exported) text = AttributedStringFromTextDocument(*exported);
  }
  // Runs on every path once a document exists, whether or not the import succeeded.
  DestroyDocument(doc);
  return text;
}

// Where two styled texts part: the first differing run, with its text and
// the properties whose values differ; empty when they are equal.
std::string FirstDifference(const CSAttributedString& direct, const CSAttributedString& throughDocument) {
  // The strings are compared first, because run offsets cannot be compared when the texts differ.
  if (direct.string() != throughDocument.string()) {
    qsizetype at = 0;
    // Advances to the first index where the strings differ, or to the end of the shorter one.
    while (at < direct.length() && at < throughDocument.length() && direct.string()[at] == throughDocument.string()[at])
      ++at;
    return QStringLiteral("texts part at %1: direct \"%2\", through the document \"%3\"")
        .arg(at)
        .arg(direct.string().mid(std::max<qsizetype>(0, at - 20), 40), throughDocument.string().mid(std::max<qsizetype>(0, at - 20), 40))
        .toStdString();
  }
  // Loops to the longer run count so that surplus runs on either side are reported.
  for (qsizetype i = 0; i < std::max(direct.runs().size(), throughDocument.runs().size()); ++i) {
    if (i >= direct.runs().size() || i >= throughDocument.runs().size())
      return "run counts differ: " + std::to_string(direct.runs().size()) + " and " +
             std::to_string(throughDocument.runs().size());
    const CSAttributedString::Run& a = direct.runs()[i];
    const CSAttributedString::Run& b = throughDocument.runs()[i];
    if (a == b) continue;
    QString report = QStringLiteral("run %1 (\"%2\" at %3 for %4; the other at %5 for %6):")
                         .arg(i)
                         .arg(direct.string().mid(a.start, std::min(a.length, 30)))
                         .arg(a.start)
                         .arg(a.length)
                         .arg(b.start)
                         .arg(b.length);
    QMap<int, QVariant> properties = a.format.properties();
    // Merges the keys of both formats; only the keys are used, since each side's value is read
    // back from its own format.
    properties.insert(b.format.properties());
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
      // A key present on one side only compares a valid value with an invalid QVariant, so it is
      // reported.
      if (a.format.property(it.key()) == b.format.property(it.key())) continue;
      report += QStringLiteral(" property 0x%1 %2 / %3")
                    .arg(it.key(), 0, 16)
                    .arg(a.format.property(it.key()).toString(), b.format.property(it.key()).toString());
    }
    return report.toStdString();
  }
  return std::string();
}

// Pasted RTF made straight from the engine's runs gives the text, runs and
// every attribute that going through Qt's text document gives: for each
// RTF file of the test data, the outside RTF files when they are there, and
// the cases below (tables first, last, with short rows and side by side, a
// centred first paragraph, paragraph breaks inside the text, lists whose
// markers Qt cannot draw, links and character attributes).
TEST_F(ClipboardTextRtfTest, DirectPasteGivesTheRunsOfTheTextDocumentPath) {
  struct Case {
    QString name;
    QByteArray rtf;
  };
  std::vector<Case> cases = {
      {"table first",
       "{\\rtf1\\ansi\\trowd\\cellx1000\\cellx2000\\intbl {\\b a}\\cell b\\cell\\row\\pard after\\par}"},
      {"table last, a short row",
       "{\\rtf1\\ansi\\qc before\\par\\pard\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl a\\cell b\\cell "
       "c\\cell\\row\\trowd\\cellx1000\\intbl d\\cell\\row}"},
      {"a row short of cells",
       "{\\rtf1\\ansi\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl a\\cell b\\cell c\\cell\\row"
       "\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl d\\cell\\row}"},
      {"two tables",
       "{\\rtf1\\ansi x\\par\\trowd\\cellx1000\\intbl a\\cell\\row\\pard\\par\\trowd\\cellx900\\cellx1800\\intbl "
       "b\\cell\\cell\\row\\pard y\\par}"},
      {"centred after an empty paragraph", "{\\rtf1\\ansi\\par\\qc {\\i centred}\\par\\pard\\qr right\\par}"},
      {"breaks inside the text",
       "{\\rtf1\\ansi\\qj a\\line b\\u8232?c\\u8233?d\\u64976?e\\u64977?f\\u13?\\u10?g\\u13?h\\u10?i\\tab "
       "j\\par}"},
      {"lists",
       "{\\rtf1\\ansi{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext \\'01-;}}"
       "{\\listlevel\\levelnfc0{\\leveltext \\'02\\'01.;}{\\levelnumbers\\'01;}}\\listid7}}"
       "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}"
       "\\pard\\ls1\\ilvl0 {\\cf1 one}\\par\\pard\\ls1\\ilvl1 two\\par\\pard plain\\par}"},
      {"characters",
       "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 Nowhere Installed;}}{\\colortbl;\\red10\\green20\\blue30;}"
       "\\f0\\fs20 {\\f1 missing} {\\strike s}{\\super up}{\\sub down}{\\outl o}{\\expnd4 wide}{\\uldb dd}"
       "{\\uld dot}{\\uldash dash}{\\cb1 back}{\\highlight1 lit}{\\scaps caps}\\par}"},
  };
  int files = 0;
  // Both folders are searched recursively; the shared corpus folder may be missing.
  for (const QString& folder : {QStringLiteral(TWDRAW_TEST_DATA), QStringLiteral(TWDRAW_SOURCE_DIR "/../shared/corpora/rtf")}) {
    QDirIterator it(folder, {QStringLiteral("*.rtf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      // The path relative to its folder names the case in the trace.
      cases.push_back({QDir(folder).relativeFilePath(path), ReadBytes(path)});
      ++files;
    }
  }
  // Fewer than 18 files means the test data folder was not found, which would leave the comparison
  // nearly empty.
  ASSERT_GE(files, 18) << "the RTF files of the test data were not found";
  int compared = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const std::optional<CSAttributedString> direct = ClipboardTextFromRtf(c.rtf);
    const std::optional<CSAttributedString> throughDocument = PasteThroughTextDocument(c.rtf);
    // Both paths must agree on whether the RTF is readable at all.
    ASSERT_EQ(direct.has_value(), throughDocument.has_value());
    if (!direct) continue;
    // The readable difference is reported first; the equality check that follows catches anything
    // FirstDifference does not describe.
    EXPECT_EQ(FirstDifference(*direct, *throughDocument), std::string());
    EXPECT_TRUE(*direct == *throughDocument);
    ++compared;
  }
  // At most three cases may be unreadable by both paths and skipped.
  EXPECT_GE(compared, int(cases.size()) - 3);
}

}  // namespace
