#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "QStringPrinter.h"
#include "interchange/ClipboardText.h"
#include "model/DRTextInfo.h"
#include "support/Fonts.h"
#include "support/Kolor.h"
#include "support/ThreadStorage.h"

namespace {

class ClipboardTextRtfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetThreadStorage()) AllocateThreadStorage(QString());
  }
  // A text element's styled text: DejaVu Serif bold at 18 points, red,
  // centred and underlined.
  static CSAttributedString ElementText(const QString& text) {
    QTextCharFormat format;
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(18);
    font.setBold(true);
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(QColor(255, 0, 0));
    format.setFontUnderline(true);
    format.setProperty(QTextFormat::BlockAlignment, int(Qt::AlignHCenter));
    return CSAttributedString(text, format);
  }
};

TEST_F(ClipboardTextRtfTest, AnElementsTextIsWrittenAsSevenBitRtfInItsStyle) {
  const QByteArray rtf = ClipboardRtfFromText(ElementText(QStringLiteral("Caf\u00e9 {1}")));
  ASSERT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.constData();
  EXPECT_TRUE(std::all_of(rtf.begin(), rtf.end(), [](char c) { return uchar(c) < 0x80; }));
  EXPECT_TRUE(rtf.contains("DejaVu Serif")) << rtf.constData();
  EXPECT_TRUE(rtf.contains("\\red255\\green0\\blue0;")) << rtf.constData();
  EXPECT_TRUE(rtf.contains("\\qc")) << rtf.constData();
  EXPECT_TRUE(rtf.contains("\\fs36")) << rtf.constData();
  EXPECT_TRUE(rtf.contains("Caf\\u233")) << rtf.constData();
  EXPECT_TRUE(rtf.contains("\\{1\\}")) << rtf.constData();
  EXPECT_TRUE(ClipboardRtfFromText(CSAttributedString()).isEmpty());
}

TEST_F(ClipboardTextRtfTest, WrittenRtfReadsBackWithTheFirstCharactersStyle) {
  const std::optional<CSAttributedString> read =
      ClipboardTextFromRtf(ClipboardRtfFromText(ElementText(QStringLiteral("Two\nlines"))));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->string(), QStringLiteral("Two\nlines"));
  DRTextInfo style;
  ApplyClipboardTextStyle(*read, &style);
  EXPECT_EQ(style.fontValue().family(), QStringLiteral("DejaVu Serif"));
  EXPECT_DOUBLE_EQ(style.fontValue().pointSizeF(), 18);
  EXPECT_TRUE(style.fontValue().bold());
  EXPECT_EQ(style.textKolor(), KolorFromColor(QColor(255, 0, 0)));
  EXPECT_EQ(style.alignment(), kTextAlignCenter);
  EXPECT_TRUE(style.isUnderlined());
}

TEST_F(ClipboardTextRtfTest, RtfFromAnotherProgramKeepsItsRuns) {
  const QByteArray rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}{\\colortbl;\\red0\\green0\\blue255;}"
      "\\pard\\qr\\f0\\fs24\\cf1 Blue {\\i slanted}\\par}";
  const std::optional<CSAttributedString> read = ClipboardTextFromRtf(rtf);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->string(), QStringLiteral("Blue slanted"));
  EXPECT_FALSE(read->formatAt(0).fontItalic());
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
  if (FontExists(missing)) GTEST_SKIP() << "the family is installed here";
  // The face the font system draws in its place, which is not the default.
  const QString drawn = QFontInfo(QFont(missing)).family();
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

TEST_F(ClipboardTextRtfTest, MixedRtfGivesOneRunPerChangeOfFormat) {
  const QByteArray rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}{\\colortbl;\\red0\\green0\\blue255;}"
      "\\pard\\f0\\fs24 Plain {\\i slanted}{\\i  still} {\\b bold}\\par"
      "\\pard {\\cf1 blue} plain again\\par}";
  const std::optional<CSAttributedString> read = ClipboardTextFromRtf(rtf);
  ASSERT_TRUE(read.has_value());
  const QString text = read->string();
  EXPECT_EQ(text, QStringLiteral("Plain slanted still bold\nblue plain again"));
  // The runs tile the text, and neighbours always differ: the two italic
  // groups are one run.
  int next = 0;
  for (qsizetype i = 0; i < read->runs().size(); ++i) {
    const CSAttributedString::Run& run = read->runs()[i];
    EXPECT_EQ(run.start, next);
    EXPECT_GT(run.length, 0);
    if (i > 0) EXPECT_FALSE(read->runs()[i - 1].format == run.format) << i;
    next = run.start + run.length;
  }
  EXPECT_EQ(next, text.size());
  int start = -1;
  int length = -1;
  EXPECT_TRUE(read->formatAt(int(text.indexOf(u"slanted")), &start, &length).fontItalic());
  EXPECT_EQ(text.mid(start, length), QStringLiteral("slanted still"));
  // A paragraph's line feed takes the format of the character before it.
  read->formatAt(int(text.indexOf(u"bold")), &start, &length);
  EXPECT_EQ(text.mid(start, length), QStringLiteral("bold\n"));
  EXPECT_EQ(read->formatAt(int(text.indexOf(u"blue"))).foreground().color(), QColor(0, 0, 255));
  EXPECT_FALSE(read->formatAt(int(text.indexOf(u"again"))).fontItalic());
}

TEST_F(ClipboardTextRtfTest, UnreadableRtfGivesNothing) {
  const QByteArray cases[] = {
      QByteArray(),
      QByteArray("plain words"),
      QByteArray("{\\rtf1 \\par}"),
      QByteArray(2, '{'),
  };
  for (const QByteArray& rtf : cases) EXPECT_FALSE(ClipboardTextFromRtf(rtf).has_value()) << rtf.constData();
  EXPECT_FALSE(ClipboardTextFromRtf(QByteArray(kMaxClipboardTextBytes + 1, ' ')).has_value());
}

}  // namespace
