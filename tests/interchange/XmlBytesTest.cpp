// The bytes the XML writers put out for text of every kind of character:
// letters beyond ASCII, characters beyond 16 bits, surrogates standing
// alone, markup characters and characters no XML reader takes. A drawing's
// package, an SVG export and a clipboard record are each compared with the
// bytes these writers have always written (tests/data/interchange).

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "interchange/ClipboardRecords.h"
#include "interchange/SvgExport.h"
#include "model/DRDrawing.h"
#include "model/DRElementGroup.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementText.h"
#include "model/DRFontTable.h"
#include "model/FakeModelServices.h"
#include "support/Base64.h"
#include "support/CSCore.h"
#include "support/Fonts.h"
#include "testkit/TestFiles.h"
#include "testkit/model/ElementTestSupport.h"

namespace {

const QString kFamily = QStringLiteral("DejaVu Sans");

// Letters of two and three UTF-8 bytes, two characters beyond 16 bits, a
// high and a low surrogate alone (one of each at an end of the text), the
// markup characters, a control character, DEL, a C1 control and U+FFFE.
QString EveryKindOfCharacter() {
  static constexpr char16_t kText[] = {
      0xDC01, u'\u00dc', u'n', u'\u00ef', u' ', u'\u00df', u' ', u'\u4e2d', u'\u6587', u' ', 0xD83D, 0xDE00, u' ',
      0xD834, 0xDD1E, u' ', u'h', 0xD800, u'i', u' ', u'&', u'<', u'>', u'"', u'\'', u' ', 0x0001, 0x007F,
      0x0085, 0xFFFE, u'\t', u'e', u'n', u'd', 0xDBFF};
  return QString(reinterpret_cast<const QChar*>(kText), qsizetype(std::size(kText)));
}

std::unique_ptr<DRElementText> TextOf(const QString& text, double x, double y) {
  auto element = std::make_unique<DRElementText>();
  DRTextInfo info;
  info.setFont(FontWithName(kFamily, 12));
  element->setTextInfo(info);
  element->setText(text);
  element->setFrame(PtRect(x, y, 300, 20));
  element->setHeight();
  element->setOriginalSize(CSPoint{element->frame().width, element->frame().height});
  return element;
}

// The text alone, inside a group beside a rectangle, and once more.
DRElementList Elements() {
  DRElementList elements;
  elements.push_back(TextOf(EveryKindOfCharacter(), 10, 10));
  DRElementList members;
  members.push_back(TextOf(QStringLiteral("inner ") + EveryKindOfCharacter(), 10, 50));
  auto rect = std::make_unique<DRElementRectangle>();
  rect->setFrame(PtRect(10, 80, 40, 20));
  rect->setOriginalSize(CSPoint{Pt(40), Pt(20)});
  members.push_back(std::move(rect));
  elements.push_back(std::make_unique<DRElementGroup>(std::move(members)));
  return elements;
}

// The expected bytes, with what depends on the machine put in.
QByteArray Expected(const char* name, const QList<QPair<QString, QString>>& values) {
  QString text = QString::fromUtf8(ReadBytes(QStringLiteral(TWDRAW_TEST_DATA "/interchange/") + QLatin1String(name)));
  for (const auto& [key, value] : values) text.replace(key, value);
  return text.toUtf8();
}

class XmlBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FontExists(kFamily)) GTEST_SKIP() << "DejaVu Sans is not installed";
    ASSERT_TRUE(folder.isValid());
  }
  FakeModelServices services;
  SettingsScope settings;
  QTemporaryDir folder;
};

TEST_F(XmlBytesTest, ADrawingsPackageWritesTheBytesItAlwaysHas) {
  DRDrawing drawing;
  drawing.elements() = Elements();
  const QString package = folder.filePath(QStringLiteral("Characters.TWdraw"));
  CSError error;
  ASSERT_TRUE(drawing.saveNative(package, false, &error)) << error.reason().toStdString();
  const QByteArray written = ReadBytes(package + QStringLiteral("/drawing.xml"));
  const QList<QPair<QString, QString>> values = {
      {QStringLiteral("@SYS_VER@"), g_systemVersionString},
      {QStringLiteral("@PRINT@"), NewBase64StringFromData(PrintInfoText(drawing.printInfo()).toUtf8())},
      {QStringLiteral("@FONT0@"), DRFontTable::fontRecordString(FontWithName(kFamily, 12))}};
  EXPECT_EQ(written, Expected("characters-drawing.xml", values)) << written.toStdString();
}

TEST_F(XmlBytesTest, AnSvgExportWritesTheBytesItAlwaysHas) {
  const DRElementList elements = Elements();
  const QString path = folder.filePath(QStringLiteral("characters.svg"));
  CSError error;
  ASSERT_TRUE(SaveSvgFile(elements, PtRect(0, 0, 400, 120), path, &error)) << error.reason().toStdString();
  const QByteArray written = ReadBytes(path);
  EXPECT_EQ(written, Expected("characters.svg", {})) << written.toStdString();
}

TEST_F(XmlBytesTest, AClipboardRecordHoldsTheBytesItAlwaysHas) {
  const DRElementList elements = Elements();
  QByteArray written;
  for (const auto& element : elements) written += ClipboardRecordForElement(*element).toUtf8();
  const QList<QPair<QString, QString>> values = {
      {QStringLiteral("@FONT@"), DRFontTable::fontRecordString(FontWithName(kFamily, 12))}};
  EXPECT_EQ(written, Expected("characters-records.xml", values)) << written.toStdString();
}

}  // namespace
