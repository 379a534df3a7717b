/*
 * Tests CSXmlDecoder, a pull reader that steps through XML or SVG text one tag at a time. Each
 * getNextTag call sets the tag name, its key from a name-to-key table, whether the tag starts
 * and/or ends an element, the nesting level, the value and the attributes; reading stops at the
 * first error. Readers are made from a string, from UTF-8 data or from a file, and the file form
 * reports why it refused. Most expectations compare Step() lines, so one string checks name, key,
 * kind, level, value and attributes together. Skipping, extracting, peeking, merging text, entity
 * expansion and its bounds, and a round trip through CSXmlEncoder are covered as well.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <thread>

#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"
#include "support/FileErrors.h"
#include "support/XmlHelpers.h"

namespace {

// Installs a small class-wide table for the test and puts the old one back.
class CSXmlDecoderTest : public ::testing::Test {
 protected:
  // Replaces the class-wide table with ten names keyed 1 to 10 in list order: root is 1, t is 3,
  // elements is 7, element is 8, right is 9 and 3d is 10. Any other name reads with key 0, as r:0
  // and svg:0 show below.
  void SetUp() override {
    m_saved = CSXmlDecoder::sharedKeyDecoder();
    CSXmlDecoder::setSharedKeyDecoder({});
    const char* names[] = {"root", "child", "t", "a", "b", "c", "elements", "element", "right", "3d"};
    for (uint32_t i = 0; i < std::size(names); ++i) CSXmlDecoder::addDecoderKey(i + 1, QString::fromUtf8(names[i]));
  }
  // Restores the table saved in SetUp, so keys added inside a test, such as 40, 41 or 50, do not
  // leak into later tests.
  void TearDown() override { CSXmlDecoder::setSharedKeyDecoder(m_saved); }

 private:
  CSXmlKeyTable m_saved;
};

// Writes tab, line feed and carriage return as backslash sequences, so a line feed followed by a
// tab prints as backslash-n backslash-t and each expectation stays on one line.
QString Visible(const QString& text) {
  QString out = text;
  out.replace(u'\t', QStringLiteral("\\t")).replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
  return out;
}

// One step as "name:key kind Llevel [v=value] [{attributes}]"; kind is S, E,
// SE (complete element) or T (text run). Attributes are listed by name, or
// in document order in SVG mode.
QString Step(const CSXmlDecoder& d, bool withValue = true) {
  // A step with neither flag set is a text run, printed as T; a complete element such as <a/> has
  // both flags and prints as SE.
  QString kind = d.startTag() && d.endTag() ? "SE" : d.startTag() ? "S" : d.endTag() ? "E" : "T";
  QString line = QStringLiteral("%1:%2 %3 L%4").arg(d.xmlTag()).arg(d.key()).arg(kind).arg(d.level());
  // A null value prints nothing, but an empty non-null value prints v= with nothing after it; that
  // is how the step root:1 S L1 v= differs from root:1 S L1.
  if (withValue && !d.value().isNull()) line += " v=" + Visible(d.value());
  QStringList parts;
  if (d.isSvg()) {
    // orderedAttributes is a flat list of name, value, name, value, so pairs are read two at a
    // time and an odd trailing entry is dropped; duplicates remain, as width=1 and width=3 show.
    for (qsizetype i = 0; i + 1 < d.orderedAttributes().size(); i += 2)
      parts << d.orderedAttributes()[i] + "=" + Visible(d.orderedAttributes()[i + 1]);
  } else {
    for (auto it = d.attributes().cbegin(); it != d.attributes().cend(); ++it)
      parts << it.key() + "=" + Visible(it.value());
    // The map's iteration order is not document order, so names are sorted to keep the line
    // stable.
    parts.sort();
  }
  if (!parts.isEmpty()) line += " {" + parts.join(",") + "}";
  return line;
}

// Steps until getNextTag returns false, then appends the error as a last line only if there is
// one, so a clean read ends with its last step.
QStringList ReadAll(CSXmlDecoder& d) {
  QStringList steps;
  while (d.getNextTag()) steps << Step(d);
  if (!d.error().isNull()) steps << "error: " + d.error();
  return steps;
}

const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

}  // namespace

TEST_F(CSXmlDecoderTest, ReaderTable) {
  // Each row is read by a fresh reader and compared step by step. After a start tag the level is
  // the depth inside that element; a complete element keeps its parent's level, and an end tag
  // lowers the level. So <root><child>5</child></root> reads as L1, L1, L0.
  struct Row {
    const char* name;
    const char16_t* xml;
    QStringList steps;
    bool numericTags = false;
  } rows[] = {
      {"root, child with a value, end; last character is the final >",
       u"<?xml version=\"1.0\"?>\n<root>\n\t<child>5</child>\n</root>",
       {"root:1 S L1 v=\\n\\t", "child:2 SE L1 v=5", "root:1 E L0"}},
      {"comments, declarations with brackets in literals and comments",
       u"<?xml version=\"1.0\"?>\n<!DOCTYPE r [ <!ENTITY e \"<x>\"> <!-- > --> ]>\n<!-- c -->"
       u"<r a='1' b=\"x&amp;y\"><!-- in --><c/></r>\n<!-- trailing -->\n",
       {"r:0 S L1 {a=1,b=x&y}", "c:6 SE L1", "r:0 E L0"}},
      {"CDATA appended undecoded, two sections one after the other",
       u"<?xml version=\"1.0\"?><root><t>a&lt;<![CDATA[<&amp;>]]>b<![CDATA[]]]]><![CDATA[>]]></t></root>",
       {"root:1 S L1", "t:3 SE L1 v=a<<&amp;>b]]>", "root:1 E L0"}},
      {"decimal, hexadecimal, astral and invalid references",
       u"<?xml version=\"1.0\"?><t>&#65;&#x42;&#X43;&#x1F600;&#0;&#xD800;&#99999999999;&#1114112;&#;1 &lt; 2</t>",
       {QString::fromUtf16(u"t:3 SE L0 v=AB\uFFFD\U0001F600\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD1 < 2")}},
      {"named entities decoded once, unknown ones removed, lone ampersand kept",
       u"<?xml version=\"1.0\"?><t a=\"&quot;&apos;&gt;\">&amp;lt; &#38;#65; &copy;x &nbsp;& y</t>",
       {"t:3 SE L0 v=&lt; &#65; x  & y {a=\"'>}"}},
      {"single quotes hold double quotes; blanks around = ; later duplicate wins",
       u"<?xml version=\"1.0\"?><t a='say \"hi\"' b = \"2\" b=\"3\"/>",
       {"t:3 SE L0 {a=say \"hi\",b=3}"}},
      {"empty elements in every form leave the level",
       u"<?xml version=\"1.0\"?><root><a/><a /><a c=\"1\"/><b></b><b>  \t</b></root>",
       {"root:1 S L1", "a:4 SE L1", "a:4 SE L1", "a:4 SE L1 {c=1}", "b:5 SE L1", "b:5 SE L1 v=  \\t", "root:1 E L0"}},
      {"mixed content: the text before the first child is the value",
       u"<?xml version=\"1.0\"?><root>text<b>1</b></root>",
       {"root:1 S L1 v=text", "b:5 SE L1 v=1", "root:1 E L0"}},
      {"a comment inside a value keeps the text around it",
       u"<?xml version=\"1.0\"?><t>ab<!-- c -->cd</t>",
       {"t:3 SE L0 v=abcd"}},
      {"numeric tag names where allowed",
       u"<?xml version=\"1.0\"?><root><3d>1</3d></root>",
       {"root:1 S L1", "3d:10 SE L1 v=1", "root:1 E L0"},
       true},
      {"processing instructions between tags are passed over",
       u"<?xml version=\"1.0\"?>\n<?xml-stylesheet href=\"a.css\"?>\n<root><?pi x?><a/></root>",
       {"root:1 S L1", "a:4 SE L1", "root:1 E L0"}},
      {"end tags never take the level below 0",
       u"<?xml version=\"1.0\"?></a></b><c/>",
       {"a:4 E L0", "b:5 E L0", "c:6 SE L0"}},
      {"end tag of another name does not close the value's element",
       u"<?xml version=\"1.0\"?><a>x</b></a>",
       {"a:4 S L1 v=x", "b:5 E L0", "a:4 E L0"}},
      {"character data between child elements is passed over, its CDATA and comments too",
       u"<?xml version=\"1.0\"?><root><a/>\n.\n<b>1</b>a licence &amp; more<![CDATA[<x/>]]><!-- c -->tail\n</root>",
       {"root:1 S L1", "a:4 SE L1", "b:5 SE L1 v=1", "root:1 E L0"}},
      {"SVG: text after the last shape is passed over",
       u"<svg>\n<g><rect/>\n.\n</g>Licence: public domain.\n</svg>",
       {"svg:0 S L1", "g:0 S L2", "rect:0 SE L2", "g:0 E L1", "svg:0 E L0"}},
      {"attribute names take the characters of element names",
       u"<svg><rect data.id=\"r1\" a-b.c_d:e=\"2\" x=\"3\"/></svg>",
       {"svg:0 S L1", "rect:0 SE L1 {data.id=r1,a-b.c_d:e=2,x=3}", "svg:0 E L0"}},
      {"entity references between tags are passed over",
       u"<?xml version=\"1.0\"?><root>&ent;<a/>&#32;</root>",
       {"root:1 S L1 v=", "a:4 SE L1", "root:1 E L0"}},
      {"SVG: ordered attributes, layout blanks are no value, text starting with blanks kept",
       u"<svg width=\"1\" height='2' width=\"3\">\n  <g>\n    <t x=\"0\">  hi <b>1</b></t>\n  </g>\n  <t>   "
       u"</t>\n</svg>",
       {"svg:0 S L1 {width=1,height=2,width=3}", "g:0 S L2", "t:3 S L3 v=  hi  {x=0}", "b:5 SE L3 v=1", "t:3 E L2",
        "g:0 E L1", "t:3 SE L1", "svg:0 E L0"}},
      {"SVG: a value of references that decode to blanks only lays out children",
       u"<svg><g>&#32;&#9;<a/></g><g>&#65;<a/></g></svg>",
       {"svg:0 S L1", "g:0 S L2", "a:4 SE L2", "g:0 E L1", "g:0 S L2 v=A", "a:4 SE L2", "g:0 E L1", "svg:0 E L0"}},
      {"SVG root after a declaration selects SVG mode",
       u"<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\">\n<svg b=\"1\" a=\"2\">\n "
       u"<c/>\n</svg>\n",
       {"svg:0 S L1 {b=1,a=2}", "c:6 SE L1", "svg:0 E L0"}},
  };
  for (const Row& row : rows) {
    auto decoder = CSXmlDecoder::createWithString(QString::fromUtf16(row.xml));
    ASSERT_TRUE(decoder) << row.name;
    // Numeric tag names such as 3d are refused unless this is set; the malformed-text test shows
    // the same text failing without it.
    decoder->setAllowNumericTags(row.numericTags);
    EXPECT_EQ(ReadAll(*decoder), row.steps) << row.name;
    // After reading to the end, the reader must report itself done.
    EXPECT_TRUE(decoder->isDone()) << row.name;
  }
}

// Each row gives how many steps succeed before the error, and the exact message with its offset in
// hexadecimal. The declaration <?xml version="1.0"?> is 21 characters, 0x15, so text right after
// it fails at 0x15. <root> ends at 0x1b, which makes the 3 of <3d> 0x1c and puts the CDATA after
// <root><t>a at 0x1f.
TEST_F(CSXmlDecoderTest, MalformedTextsStopWithAnError) {
  struct Row {
    const char16_t* xml;
    const char* error;
    int goodSteps;
  } rows[] = {
      {u"<?xml version=\"1.0\"?><root><t>a<![CDATA[x</t></root>", "malformed CDATA at offset 0x1f", 1},
      {u"<?xml version=\"1.0\"?><t a/>", "this is not a valid XML file (offset 0x19)", 0},
      {u"<?xml version=\"1.0\"?><t a=1/>", "this is not a valid XML file (offset 0x1a)", 0},
      {u"<?xml version=\"1.0\"?><t a=\"1/>", "this is not a valid XML file (offset 0x1a)", 0},
      {u"<?xml version=\"1.0\"?>hello<t/>", "this is not a valid XML file (offset 0x15)", 0},
      {u"<?xml version=\"1.0\"?><!-- open", "this is not a valid XML file (offset 0x15)", 0},
      {u"<?xml version=\"1.0\"?><root><3d>1</3d></root>", "this is not a valid XML file (offset 0x1c)", 1},
      {u"<?xml version=\"1.0\"?><root>abc", "this is not a valid XML file (offset 0x1e)", 0},
      {u"<?xml version=\"1.0\"?><root>", "this is not a valid XML file (offset 0x1b)", 0},
      {u"<?xml version=\"1.0\"?><root><a b=\"1\"", "this is not a valid XML file (offset 0x23)", 1},
      {u"<?xml version=\"1.0\"?><root></", "this is not a valid XML file (offset 0x1d)", 1},
      {u"<?xml version=\"1.0\"?><root><>", "this is not a valid XML file (offset 0x1c)", 1},
      {u"<?xml version=\"1.0\"", "this is not a valid XML file (offset 0x0)", 0},
      {u"<?xml version=\"1.0\"?><?pi", "this is not a valid XML file (offset 0x15)", 0},
      {u"<?xml version=\"1.0\"?><root><a/>text", "this is not a valid XML file (offset 0x23)", 2},
      {u"<?xml version=\"1.0\"?><root><a/><![CDATA[x", "malformed CDATA at offset 0x1f", 2},
      {u"<?xml version=\"1.0\"?><root><a/></root>tail", "this is not a valid XML file (offset 0x26)", 3},
  };
  for (const Row& row : rows) {
    const QString xml = QString::fromUtf16(row.xml);
    auto decoder = CSXmlDecoder::createWithString(xml);
    ASSERT_TRUE(decoder) << Visible(xml).toStdString();
    int steps = 0;
    while (decoder->getNextTag()) ++steps;
    EXPECT_EQ(steps, row.goodSteps) << Visible(xml).toStdString();
    EXPECT_EQ(decoder->error().toStdString(), row.error) << Visible(xml).toStdString();
    // Once an error is set, later calls keep returning false and the reader stays done.
    EXPECT_FALSE(decoder->getNextTag());
    EXPECT_TRUE(decoder->isDone());
  }
}

// Text is accepted when, after blanks, comments or a byte order mark, it begins with an XML
// declaration or an svg root. A bare root of any other name, HTML, plain text, an unterminated
// comment, and empty or blank text are all refused at creation.
TEST_F(CSXmlDecoderTest, CreationAcceptsOnlyXmlOrSvg) {
  for (const char16_t* text :
       {u"<?xml version=\"1.0\"?><a/>", u"  \n<!-- c --><?xml?><a/>", u"\uFEFF<?xml?><a/>", u"<svg/>"})
    EXPECT_TRUE(CSXmlDecoder::createWithString(QString::fromUtf16(text))) << QString::fromUtf16(text).toStdString();
  for (const char16_t* text : {u"", u"   ", u"<html><body/></html>", u"<!-- open", u"hello", u"<a/>"})
    EXPECT_FALSE(CSXmlDecoder::createWithString(QString::fromUtf16(text))) << QString::fromUtf16(text).toStdString();

  // An svg root switches the reader to SVG mode, and the reader already stands on that tag: xmlTag
  // is svg before any getNextTag call.
  auto svg = CSXmlDecoder::createWithString("<svg/>");
  EXPECT_TRUE(svg->isSvg());
  EXPECT_EQ(svg->xmlTag(), "svg");

  // The data form decodes UTF-8: a complete two-byte character is accepted, while the same
  // character cut to its first byte is refused.
  EXPECT_TRUE(CSXmlDecoder::createWithData(QByteArray("<?xml?><a>\xC3\xA9</a>")));
  EXPECT_FALSE(CSXmlDecoder::createWithData(QByteArray("<?xml?><a>\xC3</a>")));
  // The variant form takes either a string or bytes.
  EXPECT_TRUE(CSXmlDecoder::createWithStringOrData(QVariant(QStringLiteral("<svg/>"))));
  EXPECT_TRUE(CSXmlDecoder::createWithStringOrData(QVariant(QByteArray("<svg/>"))));
}

TEST_F(CSXmlDecoderTest, FilesGiveAReasonInsteadOfAnAlert) {
  QTemporaryDir dir;
  auto write = [&](const char* name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  };
  QString reason;
  EXPECT_FALSE(CSXmlDecoder::createWithFile(dir.filePath("missing.xml"), &reason));
  EXPECT_FALSE(reason.isEmpty());

  // The reason is cleared before each check so that the previous reason cannot satisfy the next
  // one.
  reason.clear();
  EXPECT_FALSE(CSXmlDecoder::createWithFile(write("page.html", "<html></html>"), &reason));
  EXPECT_EQ(reason, "I don't understand the file format");

  reason.clear();
  EXPECT_FALSE(CSXmlDecoder::createWithFile(write("bad.xml", "<?xml?><a>\xFF</a>"), &reason));
  EXPECT_FALSE(reason.isEmpty());

  // Files are decoded in pieces: characters cut in two by a piece's end,
  // a byte order mark and a sequence cut short by the file's end.
  for (int offset = 0; offset < 4; ++offset) {
    QByteArray big = "\xEF\xBB\xBF<?xml version=\"1.0\"?><t>";
    // The filler leaves 65536 - offset bytes before the multi-byte characters. For offset 0 the 64
    // KiB mark falls on their first byte; for offsets 1 to 3 it falls one to three bytes inside
    // the first, four-byte character.
    big += QByteArray(64 * 1024 - big.size() - offset, 'x');
    big += "\xF0\x9F\x98\x80\xC3\xA9\xE4\xB8\xAD</t>";
    auto read = CSXmlDecoder::createWithFile(write("big.xml", big));
    ASSERT_TRUE(read) << offset;
    ASSERT_TRUE(read->getNextTag());
    // The value must end with the last filler x and the three characters intact, wherever the cut
    // fell.
    EXPECT_TRUE(read->value().endsWith(QString::fromUtf16(u"x\U0001F600\u00E9\u4E2D"))) << offset;
    big.chop(7);  // without "\xE4\xB8\xAD</t>", then a file ending in the first two bytes of it
    // Without those seven bytes the file ends after a complete character and has no end tag;
    // creation still accepts it.
    EXPECT_TRUE(CSXmlDecoder::createWithFile(write("whole.xml", big))) << offset;
    // Adding back two of the three bytes leaves a sequence cut short at the end of the file, which
    // creation refuses.
    EXPECT_FALSE(CSXmlDecoder::createWithFile(write("cut.xml", big + "\xE4\xB8"), &reason)) << offset;
  }

  auto decoder = CSXmlDecoder::createWithFile(write("good.xml", "<?xml version=\"1.0\"?>\n<root><t>1</t></root>"));
  ASSERT_TRUE(decoder);
  EXPECT_EQ(ReadAll(*decoder), (QStringList{"root:1 S L1", "t:3 SE L1 v=1", "root:1 E L0"}));
}

// Each failing file goes through both createWithFile forms. The CSError form must match the
// domain, code and reason of an error built with the same helpers, and the text form must give the
// same reason.
TEST_F(CSXmlDecoderTest, FileErrorsAreTheSystemsOrTheFormatsReason) {
  QTemporaryDir dir;
  auto write = [&](const char* name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  };
  // Larger than the reader takes, without using the disk: a sparse file.
  const QString huge = dir.filePath("huge.xml");
  {
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>");
    // Resizing past kMaxXmlFileBytes makes a sparse file one byte over the limit, so the size
    // check trips without that much data being written.
    ASSERT_TRUE(file.resize(kMaxXmlFileBytes + 1));
  }
  const CSError notUtf8 = ErrorForReason("the file is not UTF-8 text", 0);
  const CSError unknownFormat = ErrorForReason("I don't understand the file format", 0);
  struct Row {
    const char* name;
    QString path;
    CSError error;
  } rows[] = {
      {"missing", dir.filePath("missing.xml"), ErrorForUnixError(kFileOperationOpen, ENOENT)},
      {"in a missing folder", dir.filePath("none/a.xml"), ErrorForUnixError(kFileOperationOpen, ENOENT)},
      {"a folder", dir.path(), ErrorForUnixError(kFileOperationRead, EISDIR)},
      {"too large", huge, ErrorForUnixError(kFileOperationRead, EFBIG)},
      {"not UTF-8", write("latin1.xml", "<?xml?><a>\xE9t\xE9</a>"), notUtf8},
      {"cut inside a character", write("cut.xml", "<?xml?><a>\xE4\xB8"), notUtf8},
      {"not XML", write("page.html", "<html></html>"), unknownFormat},
      {"empty", write("empty.xml", ""), unknownFormat},
  };
  for (const Row& row : rows) {
    CSError error;
    EXPECT_FALSE(CSXmlDecoder::createWithFile(row.path, &error)) << row.name;
    EXPECT_EQ(error.domain(), row.error.domain()) << row.name;
    EXPECT_EQ(error.code(), row.error.code()) << row.name;
    EXPECT_EQ(error.reason(), row.error.reason()) << row.name;
    // The text form hands out the same reason.
    QString reason;
    EXPECT_FALSE(CSXmlDecoder::createWithFile(row.path, &reason)) << row.name;
    EXPECT_EQ(reason, row.error.reason()) << row.name;
  }
  // The reasons built from errno values are fixed texts; two of them are checked here.
  EXPECT_EQ(ErrorForUnixError(kFileOperationOpen, ENOENT).reason(), "The file can't be found");
  EXPECT_EQ(ErrorForUnixError(kFileOperationRead, EFBIG).reason(), "The file is too big");

  // A file that reads leaves the caller's error alone.
  CSError untouched = ErrorForReason("earlier", 7);
  EXPECT_TRUE(CSXmlDecoder::createWithFile(write("good.xml", "<?xml version=\"1.0\"?><a/>"), &untouched));
  EXPECT_EQ(untouched, ErrorForReason("earlier", 7));
}

// Text beyond ASCII reads the same from a string, from data and from a
// file: names and values, control characters written as blanks, and the
// offsets errors name, which count UTF-16 units.
TEST_F(CSXmlDecoderTest, StringsDataAndFilesReadAlike) {
  QTemporaryDir dir;
  struct Row {
    const char* name;
    const char16_t* xml;
    QStringList steps;
    const char16_t* errorAt = nullptr;  // the error's offset is where this text starts
    bool cdata = false;
  } rows[] = {
      {"names, values and attributes beyond ASCII",
       u"<?xml version=\"1.0\"?><root><\u00E9 k=\"x\u0085y\">\uFEFFa\u00A0b\u0085c</\u00E9>"
       u"<a\U0001D49C b=\"\U0001F600\"/><b>x\u20ACy</b><c>\u00A0\u0085\u4E2D\u20AC</c>"
       u"<t>&#x1F600;&amp;\u00E9</t></root>",
       {"root:1 S L1", QString::fromUtf16(u"\u00E9:0 SE L1 v=\uFEFFa\u00A0b c {k=x y}"),
        QString::fromUtf16(u"a\U0001D49C:0 SE L1 {b=\U0001F600}"), QString::fromUtf16(u"b:5 SE L1 v=x\u20ACy"),
        QString::fromUtf16(u"c:6 SE L1 v=\u00A0 \u4E2D\u20AC"), QString::fromUtf16(u"t:3 SE L1 v=\U0001F600&\u00E9"),
        "root:1 E L0"}},
      {"an error after characters beyond U+FFFF",
       u"<?xml version=\"1.0\"?><root a=\"\u00E9\U0001F600\"><t a/></root>",
       {QString::fromUtf16(u"root:1 S L1 {a=\u00E9\U0001F600}")},
       u"/></root>"},
      {"a CDATA error after them", u"<?xml version=\"1.0\"?><root><t>\U0001F600\u00E9<![CDATA[x</t></root>",
       {"root:1 S L1"}, u"<![CDATA[", true},
  };
  for (const Row& row : rows) {
    const QString xml = QString::fromUtf16(row.xml);
    QStringList expected = row.steps;
    if (row.errorAt) {
      // indexOf gives the position in the same units the errors use, and it is printed in
      // hexadecimal to match the message.
      const QString offset = QString::number(xml.indexOf(QString::fromUtf16(row.errorAt)), 16);
      // A CDATA error names its offset without a closing parenthesis; the other message closes it.
      expected << (row.cdata ? "error: malformed CDATA at offset 0x" : "error: this is not a valid XML file (offset 0x") +
                      offset + (row.cdata ? "" : ")");
    }
    QFile file(dir.filePath("row.xml"));
    // Truncate clears the previous row's text from the reused file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml.toUtf8());
    file.close();
    // All three readers must produce identical lines, covering the string path, the in-memory
    // UTF-8 path and the file path.
    std::unique_ptr<CSXmlDecoder> readers[] = {CSXmlDecoder::createWithString(xml),
                                               CSXmlDecoder::createWithData(xml.toUtf8()),
                                               CSXmlDecoder::createWithFile(file.fileName())};
    for (const auto& reader : readers) {
      ASSERT_TRUE(reader) << row.name;
      EXPECT_EQ(ReadAll(*reader).join('\n').toStdString(), expected.join('\n').toStdString()) << row.name;
    }
  }

  // A string may hold lone surrogates, which no file can: they read back as
  // they were given, in values, attributes and names.
  const QString lone = QStringLiteral("<?xml?><r><a b=\"#1\">#2x</a><n#3>1</n#3></r>")
                           .replace("#1", QChar(0xD800))
                           .replace("#2", QChar(0xDC00))
                           .replace("#3", QChar(0xDBFF));
  // The string form takes the QString as given, so lone surrogates reach the reader. Two steps
  // reach <a>, whose value and attribute keep them.
  auto decoder = CSXmlDecoder::createWithString(lone);
  ASSERT_TRUE(decoder && decoder->getNextTag() && decoder->getNextTag());
  EXPECT_EQ(decoder->value(), QString(QChar(0xDC00)) + u'x');
  EXPECT_EQ(decoder->stringAttributeForTag("b"), QString(QChar(0xD800)));
  // The third step is the element whose name ends in a lone surrogate.
  ASSERT_TRUE(decoder->getNextTag());
  EXPECT_EQ(decoder->xmlTag(), QString(u'n') + QChar(0xDBFF));
  EXPECT_EQ(decoder->value(), "1");
}

// Data and files are checked as strict UTF-8, as the system's own decoder
// checks it: a text is refused exactly when that decoder finds an error,
// and what is read is what that decoder reads.
TEST_F(CSXmlDecoderTest, Utf8IsCheckedAsTheSystemChecksIt) {
  // Pieces are combined at random into values; whether a resulting text is valid is not recorded
  // here but decided by the system decoder below.
  const QByteArray pieces[] = {
      "a",          "\xC3\xA9",         "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xEF\xBF\xBE",     "\xF4\x8F\xBF\xBF",
      "\xC2\x85",   "\xEF\xBB\xBF",     "\xC0\x80",     "\xC1\xBF",         "\xE0\x80\x80",     "\xE0\x9F\xBF",
      "\xED\xA0\x80", "\xED\xBF\xBF",   "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
      "\xFF",       "\x80",             "\xC3",         "\xE4\xB8",         "\xF0\x9F\x98",     "\xBF\xBF"};
  QTemporaryDir dir;
  // A fixed seed makes all 400 rounds the same on every run.
  QRandomGenerator random(20261212);
  for (int round = 0; round < 400; ++round) {
    QByteArray value;
    // Between one and four pieces per round.
    const int count = 1 + int(random.bounded(4));
    for (int i = 0; i < count; ++i) value += pieces[random.bounded(int(std::size(pieces)))];
    const QByteArray data = "<?xml version=\"1.0\"?><t>" + value + "</t>";
    QStringDecoder system(QStringDecoder::Utf8);
    const QString decoded = system.decode(data);
    // hasError after decoding the whole text is the reference for validity.
    const bool valid = !system.hasError();
    QFile file(dir.filePath("t.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    file.close();
    CSError error;
    std::unique_ptr<CSXmlDecoder> readers[] = {CSXmlDecoder::createWithData(data),
                                               CSXmlDecoder::createWithFile(file.fileName(), &error)};
    for (const auto& reader : readers) {
      // Each reader must exist exactly when the system decoder found no error; the hex dump shows
      // which bytes failed.
      ASSERT_EQ(bool(reader), valid) << data.toHex(' ').toStdString();
      if (!reader) continue;
      ASSERT_TRUE(reader->getNextTag());
      // The prefix <?xml version="1.0"?><t> is 24 characters and </t> is 4, hence sliced(24, size
      // - 28). decodeEscapes is applied to the system's decoding because the reader also writes
      // disallowed control characters as blanks.
      EXPECT_EQ(reader->value(), CSXmlDecoder::decodeEscapes(decoded.sliced(24, decoded.size() - 28)))
          << data.toHex(' ').toStdString();
    }
    // Only the file reader was given the error, so this checks its reason.
    if (!valid) EXPECT_EQ(error.reason(), "the file is not UTF-8 text");
  }
}

// Files read one after another, or at once, each read their own bytes and
// end where they end, whether the memory they are read into is fresh or
// was another file's; a device without a size reads whole.
TEST_F(CSXmlDecoderTest, FilesReadOneAfterAnotherOrAtOnce) {
  QTemporaryDir dir;
  // Each file holds a <t> of size fill characters, then a <b> whose value is the file's name. A
  // reader that picked up another file's bytes would show the wrong letter or name.
  auto write = [&](const char* name, char fill, qsizetype size) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?><root><t>" + QByteArray(size, fill) + "</t><b>" + name + "</b></root>");
    return file.fileName();
  };
  // Large enough to be read into memory of their own, which is kept for
  // the next file.
  const qsizetype largeSize = 1536 * 1024, smallerSize = 1200 * 1024;
  const QString large = write("large", 'L', largeSize);
  const QString smaller = write("smaller", 's', smallerSize);
  const QString small = write("small", 'x', 100);
  // Two steps reach <t> past <root>. The value must be exactly size fill characters, and the rest
  // must be the <b> step and the root's end.
  auto readWhole = [](CSXmlDecoder& reader, char fill, qsizetype size, const char* name) {
    ASSERT_TRUE(reader.getNextTag() && reader.getNextTag()) << name;
    EXPECT_EQ(reader.value(), QString(size, QLatin1Char(fill))) << name;
    EXPECT_EQ(ReadAll(reader), (QStringList{QStringLiteral("b:5 SE L1 v=%1").arg(name), "root:1 E L0"})) << name;
    EXPECT_TRUE(reader.isDone()) << name;
  };
  for (int round = 0; round < 2; ++round) {
    auto first = CSXmlDecoder::createWithFile(large);
    ASSERT_TRUE(first);
    readWhole(*first, 'L', largeSize, "large");
    // The first reader is gone before the next ones are created. The three after it are alive at
    // once and are read in a different order, so each must hold its own bytes.
    first.reset();
    auto second = CSXmlDecoder::createWithFile(smaller);
    auto third = CSXmlDecoder::createWithFile(large);
    auto fourth = CSXmlDecoder::createWithFile(small);
    ASSERT_TRUE(second && third && fourth);
    readWhole(*third, 'L', largeSize, "large");
    readWhole(*second, 's', smallerSize, "smaller");
    readWhole(*fourth, 'x', 100, "small");
  }

  // A pipe has no size: what is written into it is read to its end, the
  // memory growing as it comes.
  const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
  // A named pipe has no size to read in advance.
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  // The writer thread blocks in open until the reader opens the pipe. It then writes about 600 KiB
  // and closes the pipe, which is the end the reader reads up to.
  std::thread writer([&] {
    QFile out(QFile::decodeName(fifo));
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write("<?xml version=\"1.0\"?><root><t>" + QByteArray(600 * 1024, 'p') + "</t><b>pipe</b></root>");
  });
  auto piped = CSXmlDecoder::createWithFile(QFile::decodeName(fifo));
  // Joined only after the reader has taken everything, since the writer cannot finish while nobody
  // reads.
  writer.join();
  ASSERT_TRUE(piped);
  readWhole(*piped, 'p', 600 * 1024, "pipe");
}

TEST_F(CSXmlDecoderTest, SkipTagCountsNestingAndKeepsLaterSiblings) {
  // The drawing's "elements" list holds groups with "elements" lists of their
  // own, and siblings of the same name may follow.
  const QString xml = QString(kDecl) +
                      "<root><elements><element><elements><element/></elements></element></elements>"
                      "<elements><t>1</t></elements><!-- </elements> --><b>2</b></root>";
  auto decoder = CSXmlDecoder::createWithString(xml);
  ASSERT_TRUE(decoder->getNextTag());
  // Two steps: root, then the first <elements>.
  ASSERT_TRUE(decoder->getNextTag());
  ASSERT_EQ(Step(*decoder), "elements:7 S L2");
  // skipTag reads to this element's own end tag, counting nested elements of the same name, and
  // returns a bookmark of where it started. The second <elements> and the </elements> inside the
  // comment are left for later.
  const CSXmlBookmark bookmark = decoder->skipTag();
  EXPECT_EQ(Step(*decoder), "elements:7 E L1");
  EXPECT_EQ(ReadAll(*decoder),
            (QStringList{"elements:7 S L2", "t:3 SE L2 v=1", "elements:7 E L1", "b:5 SE L1 v=2", "root:1 E L0"}));

  // unskipTag returns to just after the skipped start tag and restores its level of 2, so the next
  // step is the nested element.
  decoder->unskipTag(bookmark);
  EXPECT_EQ(decoder->level(), 2);
  ASSERT_TRUE(decoder->getNextTag());
  EXPECT_EQ(Step(*decoder), "element:8 S L3");

  // Nothing to skip for a complete element; an element without its end tag
  // skips to the end of the text.
  auto whole = CSXmlDecoder::createWithString(QString(kDecl) + "<root><a>1</a><b/></root>");
  whole->getNextTag();
  whole->getNextTag();
  // The reader is on the complete <a>1</a>, so skipTag has nothing to pass and the next step is
  // the sibling b.
  whole->skipTag();
  ASSERT_TRUE(whole->getNextTag());
  EXPECT_EQ(Step(*whole), "b:5 SE L1");
  auto open = CSXmlDecoder::createWithString(QString(kDecl) + "<root><a><b/>");
  open->getNextTag();
  // Only root has been read; skipping it when the text has no end tag uses up the text.
  open->skipTag();
  EXPECT_TRUE(open->isDone());
  EXPECT_FALSE(open->getNextTag());
}

TEST_F(CSXmlDecoderTest, ExtractTagTakesTheElementsOwnEndTag) {
  const QString xml = QString(kDecl) + "<root><a k=\"1>\"><a>in</a><a/><!-- </a> --></a ><b/></root>";
  auto decoder = CSXmlDecoder::createWithString(xml);
  decoder->getNextTag();
  decoder->getNextTag();
  ASSERT_EQ(Step(*decoder), "a:4 S L2 {k=1>}");
  // extractTag returns the raw text of the current element from its start tag to its own end tag.
  // A > inside an attribute, nested <a> elements, a commented </a> and an end tag with a blank
  // before > all stay inside. The reader then stands after the element, back at its parent's level
  // 1.
  EXPECT_EQ(decoder->extractTag(), "<a k=\"1>\"><a>in</a><a/><!-- </a> --></a >");
  EXPECT_EQ(decoder->level(), 1);
  EXPECT_EQ(ReadAll(*decoder), (QStringList{"b:5 SE L1", "root:1 E L0"}));
  EXPECT_TRUE(decoder->extractTag().isNull());  // an end tag

  // Without its end tag the element runs to the end of the text.
  auto open = CSXmlDecoder::createWithString(QString(kDecl) + "<root><a><a><a>");
  open->getNextTag();
  open->getNextTag();
  // Three <a> tags are open with no end tag: the result is null and the reader is done.
  EXPECT_TRUE(open->extractTag().isNull());
  EXPECT_TRUE(open->isDone());
}

TEST_F(CSXmlDecoderTest, SkipToTagAndPeeking) {
  const QString xml = QString(kDecl) + "<root><x><elements><t a=\"1\">v</t><b/></elements></x></root>";
  auto decoder = CSXmlDecoder::createWithString(xml);
  // skipToTag reads forward to the next start of the named tag, here two levels down.
  ASSERT_TRUE(decoder->skipToTag("elements"));
  EXPECT_EQ(Step(*decoder), "elements:7 S L2");

  CSXmlAttributes attributes;
  QString value;
  // followingTagWithAttributes peeks at the next tag's name, attributes and value without moving,
  // as the unchanged step below shows; either output pointer may be null.
  EXPECT_EQ(decoder->followingTagWithAttributes(&attributes, &value), "t");
  EXPECT_EQ(attributes.value("a"), "1");
  EXPECT_EQ(value, "v");
  EXPECT_EQ(Step(*decoder), "elements:7 S L2");  // not moved
  EXPECT_EQ(decoder->followingTagWithAttributes(nullptr, nullptr), "t");
  EXPECT_EQ(ReadAll(*decoder),
            (QStringList{"t:3 SE L2 v=v {a=1}", "b:5 SE L2", "elements:7 E L1", "x:0 E L0", "root:1 E L0"}));
  // At the end there is no following tag: the name comes back null and the attributes are emptied.
  EXPECT_TRUE(decoder->followingTagWithAttributes(&attributes, &value).isNull());
  EXPECT_TRUE(attributes.isEmpty());
  // No elements start tag remains after the end, so skipToTag fails.
  EXPECT_FALSE(decoder->skipToTag("elements"));
}

TEST_F(CSXmlDecoderTest, CoalesceMixedContent) {
  const QString xml = QString::fromUtf16(
      u"<svg><text x=\"1\">Hello <tspan dy=\"2\">big</tspan> world &amp; <!-- c -->more<![CDATA[!]]><tspan>"
      u"<tspan>deep</tspan></tspan></text><rect/></svg>");
  auto decoder = CSXmlDecoder::createWithString(xml);
  decoder->getNextTag();
  decoder->getNextTag();
  // The value is only the text before the first tspan, Hello with its trailing blank.
  ASSERT_EQ(Step(*decoder), "text:0 S L2 v=Hello  {x=1}");
  CSXmlAttributes attributes;
  EXPECT_EQ(decoder->followingTagWithAttributes(&attributes, nullptr), "tspan");
  EXPECT_EQ(attributes.value("dy"), "2");
  // Gathers the text of every child into one value, with entities decoded, comments dropped and
  // CDATA kept. The element becomes a complete one at its parent's level, so the next step is the
  // sibling rect.
  decoder->coalesceMixedContent();
  EXPECT_EQ(Step(*decoder), "text:0 SE L1 v=Hello big world & more! deep {x=1}");
  EXPECT_EQ(ReadAll(*decoder), (QStringList{"rect:0 SE L1", "svg:0 E L0"}));
}

TEST_F(CSXmlDecoderTest, CoalescingPassesOverNamedElements) {
  auto decoder = CSXmlDecoder::createWithString(
      QStringLiteral("<svg><text>outer <text>inner <tspan>deep</tspan></text><text/>end</text><rect/></svg>"));
  decoder->getNextTag();
  decoder->getNextTag();
  // With a name given, nested elements of that name are passed over along with their text, so only
  // outer and end remain.
  decoder->coalesceMixedContent(u"text");
  EXPECT_EQ(Step(*decoder), "text:0 SE L1 v=outer end");
  EXPECT_EQ(ReadAll(*decoder), (QStringList{"rect:0 SE L1", "svg:0 E L0"}));
}

TEST_F(CSXmlDecoderTest, DeclaredEntitiesExpand) {
  struct Case {
    const char* name;
    const char* text;
    QStringList steps;
  };
  // Entities declared in the internal DOCTYPE subset expand to text or, in content, to markup that
  // reads as elements. In the second case w is 1&v; and v's first declaration is 0, so &w;&amp; in
  // the attribute gives 10&. The later v and the commented-out w are ignored, and the [ inside the
  // quoted literal does not open the subset.
  const Case cases[] = {
      {"markup in content",
       "<!DOCTYPE svg [ <!ENTITY two \"<a/><b x='1'/>\"> ]>\n<svg>&two;&two;</svg>",
       {"a:4 SE L1", "b:5 SE L1 {x=1}", "a:4 SE L1", "b:5 SE L1 {x=1}", "svg:0 E L0"}},
      {"in an attribute, nested, first declaration wins",
       "<?xml version='1.0'?><!DOCTYPE root PUBLIC 'x' \"y[\" [<!ENTITY w '1&v;'><!ENTITY v '0'>"
       "<!ENTITY v 'lost'><!-- <!ENTITY w 'comment'> -->]><root><a x='&w;&amp;'>&lt;&#65;</a></root>",
       {"a:4 SE L1 v=<A {x=10&}", "root:1 E L0"}},
      {"comments and CDATA untouched",
       "<!DOCTYPE svg [<!ENTITY e 'E'>]><svg><a><![CDATA[&e;]]></a><!-- &nope; --><b>&e;</b></svg>",
       {"a:4 SE L1 v=&e;", "b:5 SE L1 v=E", "svg:0 E L0"}},
  };
  for (const Case& c : cases) {
    auto decoder = CSXmlDecoder::createWithString(QString::fromUtf8(c.text));
    ASSERT_TRUE(decoder) << c.name;
    QStringList steps = ReadAll(*decoder);
    // The first step, the svg or root start tag, is dropped, so each list starts with what follows
    // it.
    if (!steps.isEmpty() && steps.front().startsWith(QLatin1String("svg:0 S"))) steps.removeFirst();
    if (!steps.isEmpty() && steps.front().startsWith(QLatin1String("root:1 S"))) steps.removeFirst();
    EXPECT_EQ(steps, c.steps) << c.name;
  }
}

TEST_F(CSXmlDecoderTest, EntityErrorsAndBoundsFailTheReading) {
  // Ten levels of ten references each: 10^10 copies, stopped at the bound.
  QString laughs = QStringLiteral("<!DOCTYPE svg [<!ENTITY l0 'ha'>");
  for (int i = 1; i <= 10; ++i)
    laughs += QStringLiteral("<!ENTITY l%1 '%2'>").arg(i).arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10));
  laughs += QStringLiteral("]><svg><t>&l10;</t></svg>");
  // Empty entities that multiply: no growth, but the references are counted.
  QString empty = QStringLiteral("<!DOCTYPE svg [<!ENTITY e0 ''>");
  for (int i = 1; i <= 12; ++i)
    empty += QStringLiteral("<!ENTITY e%1 '%2'>").arg(i).arg(QStringLiteral("&e%1;").arg(i - 1).repeated(10));
  empty += QStringLiteral("]><svg><t>&e12;</t></svg>");
  // Passing a bound says so; an undefined reference is an error of the file.
  const QString tooMany = QStringLiteral("this XML file has too many entity expansions (offset 0x");
  const QString invalid = QStringLiteral("this is not a valid XML file (offset 0x");
  const struct {
    QString text;
    QString error;
  } cases[] = {
      {laughs, tooMany},
      {empty, tooMany},
      {QStringLiteral("<!DOCTYPE svg [<!ENTITY a '&b;'><!ENTITY b '&a;'>]><svg><t>&a;</t></svg>"), tooMany},
      {QStringLiteral("<svg><t x='&undefined;'/></svg>"), invalid},
      {QStringLiteral("<?xml version='1.0'?>\n<svg:svg xmlns:svg='s'>&outside;</svg:svg>"), invalid},
      {QStringLiteral("<!DOCTYPE svg [<!ENTITY ext SYSTEM 'file:///etc/passwd'>]><svg>&ext;</svg>"), invalid},
      {QStringLiteral("<!DOCTYPE svg [<!ENTITY a '&b;'><!ENTITY b '&undefined;'>]><svg>&a;</svg>"), invalid},
  };
  // Each case must fail before the first step, the root's start tag included, with a message that
  // begins with the given text; the offset after it is not checked.
  for (const auto& c : cases) {
    auto decoder = CSXmlDecoder::createWithString(c.text);
    ASSERT_TRUE(decoder) << c.text.left(80).toStdString();
    int steps = 0;
    while (decoder->getNextTag()) ++steps;
    EXPECT_TRUE(decoder->error().startsWith(c.error)) << c.text.left(80).toStdString() << " " << decoder->error().toStdString();
    EXPECT_EQ(steps, 0) << c.text.left(80).toStdString();
  }
  // Outside SVG an undeclared entity is dropped as before.
  auto decoder = CSXmlDecoder::createWithString(QStringLiteral("<?xml version='1.0'?><root>a&undefined;b</root>"));
  // The undefined reference vanishes and the text on either side joins, giving ab.
  EXPECT_EQ(ReadAll(*decoder), (QStringList{"root:1 SE L0 v=ab"}));
}

TEST_F(CSXmlDecoderTest, ValuesAttributesAndKeys) {
  const QString xml =
      QString(kDecl) + "<root><t n=\"42\" s=\"x\" e=\"\">-17</t><t>RIGHT</t><t>right</t><t>9999999999</t></root>";
  auto d = CSXmlDecoder::createWithString(xml);
  d->getNextTag();
  // The first step is root, whose value is null, so the integer value is 0.
  EXPECT_EQ(d->integerValue(), 0);  // no value
  d->getNextTag();
  EXPECT_EQ(d->integerValue(), -17);
  EXPECT_EQ(d->integerAttributeForTag("n"), 42);
  EXPECT_EQ(d->integerAttributeForTag("missing"), 0);
  // A missing attribute gives the default, which is 0 unless another is passed.
  EXPECT_EQ(d->integerAttributeForTag("missing", -1), -1);
  EXPECT_EQ(d->stringAttributeForTag("s"), "x");
  EXPECT_EQ(d->stringAttributeForTag("e"), "");
  // An attribute given as empty reads as an empty, non-null string; a missing one reads as null.
  EXPECT_FALSE(d->stringAttributeForTag("e").isNull());
  EXPECT_TRUE(d->stringAttributeForTag("missing").isNull());
  EXPECT_TRUE(d->tagHasAttributes());
  const char* const names[] = {"left", "X", "center"};
  // The list lookup matches x with X at index 1, so these lookups ignore case.
  EXPECT_EQ(d->decodeAttribute("s", names, 3), 1);
  d->getNextTag();
  EXPECT_FALSE(d->tagHasAttributes());
  EXPECT_EQ(d->decodeValue(), 0);  // keys are matched exactly
  const char* const aligns[] = {"left", "center", "right"};
  // RIGHT matches right at index 2 of the list, even though the key table, which holds only right,
  // gives 0.
  EXPECT_EQ(d->decodeValueFromValues(aligns, 3), 2);
  d->getNextTag();
  EXPECT_EQ(d->decodeValue(), 9);
  d->getNextTag();
  // 9999999999 does not fit in 32 bits, so it is read with longValue.
  EXPECT_EQ(d->longValue(), INT64_C(9999999999));
  // In the static form an empty value gives 0 even when the list holds an empty string, and a
  // value with no match gives 0.
  EXPECT_EQ(CSXmlDecoder::decodeValue(u"", QStringList{""}), 0);
  EXPECT_EQ(CSXmlDecoder::decodeValue(u"none", QStringList{"a", "b"}), 0);

  // A reader's own table stands in for the class-wide one.
  d->setKeyDecoder(CSXmlKeyTable{{"root", 77}});
  d->getNextTag();
  EXPECT_EQ(Step(*d), "root:77 E L0");
  ASSERT_NE(d->keyDecoder(), nullptr);
}

// Values and attributes are decoded when asked for: after a peek, a skip
// or a change of key table they still belong to the tag the reader is on.
TEST_F(CSXmlDecoderTest, ValuesAndKeysBelongToTheCurrentTag) {
  // The <t> has two a attributes, the later one winning, and an escaped value; all of them are
  // read only after peeking at <b>.
  const QString xml = QString(kDecl) +
                      "<root><t a=\"1&amp;2\" b=\"x\" a=\"3&lt;\">v&amp;w</t><b k=\"9\">next</b>"
                      "<t>plain</t><root/></root>";
  auto d = CSXmlDecoder::createWithString(xml);
  ASSERT_TRUE(d->getNextTag() && d->getNextTag());
  CSXmlAttributes peeked;
  QString peekedValue;
  EXPECT_EQ(d->followingTagWithAttributes(&peeked, &peekedValue), "b");
  EXPECT_EQ(peeked, (CSXmlAttributes{{"k", "9"}}));
  EXPECT_EQ(peekedValue, "next");
  // Nothing of the current tag was asked for before the peek.
  EXPECT_EQ(d->value(), "v&w");
  EXPECT_EQ(d->stringAttributeForTag("a"), "3<");  // the later duplicate
  // b is x, which is present but not a number: the result is 0, not the default -1.
  EXPECT_EQ(d->integerAttributeForTag("b", -1), 0);
  EXPECT_EQ(d->attributes(), (CSXmlAttributes{{"a", "3<"}, {"b", "x"}}));
  EXPECT_EQ(d->key(), 3);

  // A new class-wide table between steps gives names read before new keys.
  CSXmlDecoder::addDecoderKey(40, "t");
  // Keys added to the class-wide table while the reader is partway through make b read 41 and t
  // read 40 on the next steps.
  CSXmlDecoder::addDecoderKey(41, "b");
  ASSERT_TRUE(d->getNextTag());
  EXPECT_EQ(Step(*d), "b:41 SE L1 v=next {k=9}");
  ASSERT_TRUE(d->getNextTag());
  EXPECT_EQ(Step(*d), "t:40 SE L1 v=plain");
  EXPECT_FALSE(d->tagHasAttributes());
  EXPECT_TRUE(d->stringAttributeForTag("a").isNull());
  // The reader's own table knows only root, keyed 5, for both the empty root and the outer end.
  d->setKeyDecoder(CSXmlKeyTable{{"root", 5}});
  EXPECT_EQ(ReadAll(*d), (QStringList{"root:5 SE L1", "root:5 E L0"}));
  // nullopt drops the reader's own table, after which keyDecoder returns null.
  d->setKeyDecoder(std::nullopt);
  EXPECT_EQ(d->keyDecoder(), nullptr);
}

// A value read as a key or as a view gives what the value itself gives, in
// every form the value takes and whichever table is current.
TEST_F(CSXmlDecoderTest, ValuesAsKeysAndViews) {
  // A 70-character value, the case marked below as too long to keep.
  const QString longName(70, u'k');
  QString xml = QString(kDecl) + "<root><t>right</t><t>r&#105;ght</t><t><![CDATA[right]]></t><t>RIGHT</t><t/>" +
                "<t>right </t><t>" + longName + "</t><t>RIGHT</t><t>right</t><t>" + longName + "</t>";
  // Past the names the reader keeps, a value it never met is still found.
  for (int i = 0; i < 5000; ++i) xml += QStringLiteral("<v%1>right%1</v%1>").arg(i);
  xml += "<t>c</t></root>";
  auto d = CSXmlDecoder::createWithString(xml);
  ASSERT_TRUE(d && d->getNextTag());
  const auto next = [&d](int key) {
    EXPECT_TRUE(d->getNextTag());
    // Each step checks that valueView and value agree in text and in nullness, then that
    // decodeValue gives the expected key.
    EXPECT_EQ(d->valueView(), QStringView(d->value())) << Step(*d).toStdString();
    EXPECT_EQ(d->valueView().isNull(), d->value().isNull()) << Step(*d).toStdString();
    EXPECT_EQ(d->decodeValue(), key) << Step(*d).toStdString();
  };
  next(9);  // plain
  next(9);  // with a character reference
  next(9);  // gathered from a CDATA section
  next(0);  // keys are matched exactly
  next(0);  // no value
  // right with a trailing blank is not right.
  next(0);
  next(0);  // too long to keep, and no key
  // A changed class-wide table is seen by values looked up before.
  CSXmlDecoder::addDecoderKey(50, "RIGHT");
  next(50);
  // The reader's own table stands in for the class-wide one.
  d->setKeyDecoder(CSXmlKeyTable{{"right", 7}, {longName, 8}, {"c", 12}});
  next(7);
  next(8);
  // Passes the 5000 distinct names and values, so c is looked up only after them.
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(d->getNextTag());
  next(12);
}

// Any number of distinct names reads with the right names and keys, also
// past the point where the reader stops keeping names.
TEST_F(CSXmlDecoderTest, ManyDistinctNames) {
  QString xml = QString(kDecl) + "<root>";
  QStringList expected{"root:1 S L1"};
  for (int i = 0; i < 10000; ++i) {
    // Every seventh name is child, keyed 2, and the rest are distinct unknown names keyed 0; so i
    // = 14 expects child:2 SE L1 v=14 and i = 3 expects n3:0 SE L1 v=3.
    const QString name = i % 7 == 0 ? QStringLiteral("child") : QStringLiteral("n%1").arg(i);
    xml += QStringLiteral("<%1>%2</%1>").arg(name).arg(i);
    expected << QStringLiteral("%1:%2 SE L1 v=%3").arg(name).arg(i % 7 == 0 ? 2 : 0).arg(i);
  }
  xml += "<t/></root>";
  expected << "t:3 SE L1"
           << "root:1 E L0";
  auto d = CSXmlDecoder::createWithString(xml);
  ASSERT_TRUE(d);
  EXPECT_EQ(ReadAll(*d), expected);
}

TEST_F(CSXmlDecoderTest, DecodeEscapes) {
  struct Row {
    const char16_t* in;
    const char16_t* out;
  } rows[] = {
      {u"", u""},
      {u"plain", u"plain"},
      {u"&#65;&#x42;", u"AB"},
      {u"1 &lt; 2", u"1 < 2"},
      {u"&#x1F600;", u"\U0001F600"},
      {u"&#xD83D;&#xDE00;", u"\uFFFD\uFFFD"},  // surrogates by number are not characters
      {u"&#65 B", u"AB"},                      // a blank also ends a reference
      {u"abc&#65", u"abc65"},                  // cut off by the end: only "&#" goes
      {u"&#x26;lt;", u"&lt;"},                 // decoded once, never twice
      {u"&amp;amp;", u"&amp;"},
      {u"&unknown;x", u"x"},
      {u"a & b; c", u"a & b; c"},
      {u"&verylongentityname;", u"&verylongentityname;"},
      {u"&", u"&"},
      {u"&#", u"&#"},
      // Control characters XML does not allow read as the writer writes them.
      {u"\u0001t\u0085", u" t "},
      {u"a\tb\nc\rd", u"a\tb\nc\rd"},
  };
  for (const Row& row : rows) {
    // Each row runs through the static decodeEscapes alone, with no reader or key table involved.
    EXPECT_EQ(CSXmlDecoder::decodeEscapes(QString::fromUtf16(row.in)), QString::fromUtf16(row.out))
        << QString::fromUtf16(row.in).toStdString();
  }
}

// SkipXmlComments moves the index past blanks, comments and DOCTYPE declarations, and also past
// stray references when text is not allowed, then returns a status. In the second row the comment,
// a blank, the 31-character DOCTYPE and another blank put <a> at 43; with stopAfterOne the first
// row's comment ends at 10.
TEST(SkipXmlComments, StatusCodes) {
  struct Row {
    const char16_t* text;
    bool textAllowed;
    bool stopAfterOne;
    int status;
    qsizetype index;
  } rows[] = {
      {u"  <a>", false, false, kXmlSkipOK, 2},
      {u"<!-- x --> <!DOCTYPE a [<!ELEMENT a ANY>]> <a>", false, false, kXmlSkipOK, 43},
      {u"<!-- x --> <!-- y --><a>", false, true, kXmlSkipOK, 10},
      {u"", false, false, kXmlSkipOK, 0},
      {u"  ", false, false, kXmlSkipOK, 2},
      {u"<!-- x", false, false, kXmlSkipFailed, 0},
      {u"<!DOCTYPE a \"", false, false, kXmlSkipFailed, 0},
      {u" text", false, false, kXmlSkipFailed, 1},
      {u" text", true, false, kXmlSkipText, 1},
      {u"&amp; <a>", false, false, kXmlSkipOK, 6},
      {u"&amp; <a>", true, false, kXmlSkipText, 0},
      {u"<![CDATA[x]]>", false, false, kXmlSkipFailed, 0},
      {u"<![CDATA[x]]>", true, false, kXmlSkipText, 0},
  };
  for (const Row& row : rows) {
    const QString text = QString::fromUtf16(row.text);
    qsizetype index = 0;
    EXPECT_EQ(SkipXmlComments(text, &index, row.textAllowed, row.stopAfterOne), row.status) << text.toStdString();
    EXPECT_EQ(index, row.index) << text.toStdString();
  }
  // The index starts past the end of a three-character text and comes back as 3.
  qsizetype outside = 99;
  EXPECT_EQ(SkipXmlComments(u"<a>", &outside, false, false), kXmlSkipOK);
  EXPECT_EQ(outside, 3);
}

// ---- Random trees written and read back --------------------------------------

namespace {

// A tree that is written with the encoder, together with the steps expected when it is read back.
struct Node {
  QString name;
  QList<std::pair<QString, QString>> attributes;
  QString value;  // leaves only; null for an element with children or none
  QList<Node> children;
  // True for an element written with open and close tags, even with no children; false for a leaf
  // written with its value.
  bool container = false;
};

// Builds a text of 0 to maxLength characters from the pieces, each character having one chance in
// 20 of being an astral character instead.
QString RandomText(QRandomGenerator& random, int maxLength) {
  static const char16_t pieces[] = u"ab Z09<>&\"'\t\n\r;#x\u00E9\u4E2D\u0001\u001F";
  const int length = int(random.bounded(maxLength + 1));
  QString text = QStringLiteral("");  // never null: a null value writes no element at all
  for (int i = 0; i < length; ++i) {
    if (random.bounded(20) == 0) {
      text += QString::fromUtf16(u"\U0001F600");
    } else {
      // size - 1 leaves out the array's terminating null.
      text += QChar(pieces[random.bounded(int(std::size(pieces)) - 1)]);
    }
  }
  return text;
}

// What a written value reads back as: control characters become blanks.
QString AsRead(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') c = u' ';
  return out;
}

// Names include some outside the fixture table, which read with key 0, and some containing -, .
// and :. Each node gets up to two attributes, k0 and k1. Below depth 4 one node in three is a
// container with 0 to 3 children; the rest are leaves with a value.
Node RandomNode(QRandomGenerator& random, int depth) {
  static const char* names[] = {"root", "child", "t", "a", "b", "unknown", "x-y.z", "ns:tag"};
  Node node;
  node.name = QString::fromUtf8(names[random.bounded(int(std::size(names)))]);
  const int attributeCount = int(random.bounded(3));
  for (int i = 0; i < attributeCount; ++i)
    node.attributes.append({QStringLiteral("k%1").arg(i), RandomText(random, 6)});
  if (depth < 4 && random.bounded(3) == 0) {
    node.container = true;
    const int count = int(random.bounded(4));
    for (int i = 0; i < count; ++i) node.children.append(RandomNode(random, depth + 1));
  } else {
    node.value = RandomText(random, 12);
  }
  return node;
}

// Attributes are given to the encoder before the tag call that writes their element.
void Write(CSXmlEncoder& encoder, const Node& node) {
  for (const auto& [name, value] : node.attributes) encoder.addAttribute(name, value);
  if (!node.container) {
    encoder.addTag(node.name, node.value);
    return;
  }
  encoder.openTag(node.name);
  for (const Node& child : node.children) Write(encoder, child);
  encoder.closeTag(node.name);
}

// Builds the Step() line expected for a node. Its key comes from the class-wide table or is 0.
// Attributes appear only on start steps, sorted by name, with empty values left out and control
// characters read as blanks.
QString Expected(const Node& node, int64_t level, bool start, bool end, const QString& value) {
  QString kind = start && end ? "SE" : start ? "S" : "E";
  QString line = QStringLiteral("%1:%2 %3 L%4")
                     .arg(node.name)
                     .arg(CSXmlDecoder::sharedKeyDecoder().value(node.name, 0))
                     .arg(kind)
                     .arg(level);
  if (!value.isNull()) line += " v=" + Visible(value);
  if (start) {
    QStringList parts;
    for (const auto& [name, attributeValue] : node.attributes)
      if (!attributeValue.isEmpty()) parts << name + "=" + Visible(AsRead(attributeValue));
    parts.sort();
    if (!parts.isEmpty()) line += " {" + parts.join(",") + "}";
  }
  return line;
}

// A leaf or a container without children is one complete step at the parent's level. A container
// with children starts one level deeper, lists its children there, and ends back at the parent's
// level.
void ExpectedSteps(const Node& node, int64_t level, QStringList& steps) {
  if (!node.container || node.children.isEmpty()) {
    // An empty value is written as an empty element and has no value.
    const QString value = node.container || node.value.isEmpty() ? QString() : AsRead(node.value);
    steps << Expected(node, level, true, true, value);
    return;
  }
  steps << Expected(node, level + 1, true, false, QString());
  for (const Node& child : node.children) ExpectedSteps(child, level + 1, steps);
  steps << Expected(node, level, false, true, QString());
}

}  // namespace

TEST_F(CSXmlDecoderTest, StrayControlsInTextReadAsTheWriterWritesThem) {
  // Raw control characters in an attribute and in values, one of them right after an entity, read
  // as blanks.
  const QString text = QStringLiteral("<?xml?><a n=\"x\u0002y\"><b>\u0000t</b><c>&amp;\u001F</c></a>");
  auto decoder = CSXmlDecoder::createWithString(text);
  ASSERT_TRUE(decoder);
  ASSERT_TRUE(decoder->getNextTag());
  EXPECT_EQ(decoder->stringAttributeForTag(QStringLiteral("n")), QStringLiteral("x y"));
  ASSERT_TRUE(decoder->getNextTag());
  EXPECT_EQ(decoder->value(), QStringLiteral(" t"));
  ASSERT_TRUE(decoder->getNextTag());
  EXPECT_EQ(decoder->value(), QStringLiteral("& "));

  // A value the writer wrote from such text reads back as it reads here.
  CSXmlEncoder encoder;
  // The writer is given a null character followed by t.
  encoder.addTag(QStringLiteral("b"), QString(QChar(0)) + QStringLiteral("t"));
  auto again = CSXmlDecoder::createWithString(encoder.xml());
  ASSERT_TRUE(again && again->getNextTag());
  EXPECT_EQ(again->value(), QStringLiteral(" t"));
}

TEST_F(CSXmlDecoderTest, RandomTreesReadBackAsWritten) {
  QRandomGenerator random(20261210);
  for (int round = 0; round < 300; ++round) {
    Node root = RandomNode(random, 0);
    // The root is written with open and close tags and no value.
    root.container = true;
    root.value = QString();
    CSXmlEncoder encoder;
    Write(encoder, root);
    QStringList expected;
    ExpectedSteps(root, 0, expected);

    auto decoder = CSXmlDecoder::createWithString(encoder.xml());
    ASSERT_TRUE(decoder);
    QStringList steps;
    // A parent's value is the layout before its first child; only leaves' values are compared.
    while (decoder->getNextTag()) steps << Step(*decoder, decoder->endTag());
    // Each tree must read without error before its steps are compared; the message shows the
    // written text.
    ASSERT_TRUE(decoder->error().isNull()) << decoder->error().toStdString();
    ASSERT_EQ(steps, expected) << Visible(encoder.xml()).toStdString();
  }
}

// Every document in the fixture folder reads to the steps listed beside it
// (name.steps, one step a line as Step() writes it).
TEST_F(CSXmlDecoderTest, FixtureDocuments) {
  const QDir folder(QStringLiteral(TWDRAW_TEST_DATA "/support/xml"));
  // Documents are read in name order, .xml and .svg alike.
  const QStringList documents = folder.entryList({"*.xml", "*.svg"}, QDir::Files, QDir::Name);
  ASSERT_FALSE(documents.isEmpty());
  for (const QString& name : documents) {
    // completeBaseName drops only the last suffix, so a.b.svg looks for a.b.steps.
    QFile stepsFile(folder.filePath(QFileInfo(name).completeBaseName() + ".steps"));
    ASSERT_TRUE(stepsFile.open(QIODevice::ReadOnly)) << name.toStdString();
    // Empty lines, such as the one after a final newline, are dropped.
    const QStringList expected = QString::fromUtf8(stepsFile.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QString reason;
    auto decoder = CSXmlDecoder::createWithFile(folder.filePath(name), &reason);
    ASSERT_TRUE(decoder) << name.toStdString() << ": " << reason.toStdString();
    EXPECT_EQ(ReadAll(*decoder).join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << name.toStdString();
  }
}

// Given a reader on an element's start tag and that element's key, ReadXmlChildren calls the first
// callback for each child that has a value and the second for each nested element. It returns
// whether the element's own end tag was reached, which fails when another name's end tag closes it
// or the text ends inside it.
TEST(ReadXmlChildren, ValuesNestedElementsAndBadEnds) {
  const CSXmlKeyTable keys{{"r", 1}, {"a", 2}, {"n", 3}, {"x", 4}, {"b", 5}, {"q", 6}, {"o", 7}};
  struct Case {
    const char* text;
    bool read;
    const char* seen;  // values read, then "[name]" for each nested element handed over
  } cases[] = {
      {"<r><a>1</a><n><x>2</x></n><b>3</b></r>", true, "a=1 [n] b=3"},
      {"<r/>", true, ""},
      {"<r><a>1</a></q>", false, "a=1"},          // closed by another's end tag
      {"<r><a>1</a><b>2</b>", false, "a=1 b=2"},  // the text ends inside
      {"<r><n><x>2</x></n></r>", true, "[n]"},
  };
  for (const Case& c : cases) {
    auto decoder = CSXmlDecoder::createWithString(QString("<?xml version=\"1.0\"?>") + c.text);
    ASSERT_TRUE(decoder) << c.text;
    decoder->setKeyDecoder(keys);
    ASSERT_TRUE(decoder->getNextTag()) << c.text;
    QStringList seen;
    const bool read = ReadXmlChildren(
        *decoder, decoder->key(), [&](CSXmlDecoder& value) { seen << value.xmlTag() + "=" + value.value(); },
        [&](CSXmlDecoder& element) {
          // The element callback must consume the nested element itself; here it skips the element
          // and reports success.
          seen << "[" + element.xmlTag() + "]";
          element.skipTag();
          return true;
        });
    EXPECT_EQ(read, c.read) << c.text;
    EXPECT_EQ(seen.join(' '), QString(c.seen)) << c.text;
  }

  // Without an element reader nested elements are skipped whole, and the
  // reader stops after the element's own end tag.
  auto decoder = CSXmlDecoder::createWithString("<?xml version=\"1.0\"?><o><r><n><a>9</a></n><a>1</a></r><a>5</a></o>");
  ASSERT_TRUE(decoder);
  decoder->setKeyDecoder(keys);
  // Two steps reach r inside o.
  ASSERT_TRUE(decoder->getNextTag() && decoder->getNextTag());
  QStringList seen;
  EXPECT_TRUE(ReadXmlChildren(*decoder, decoder->key(), [&](CSXmlDecoder& value) { seen << value.value(); }));
  EXPECT_EQ(seen, QStringList{"1"});
  // The next step is o's child a with value 5, so the reader stopped right after </r>.
  ASSERT_TRUE(decoder->getNextTag());
  EXPECT_EQ(decoder->value(), "5");
}
