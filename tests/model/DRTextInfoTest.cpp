/*
 * Tests DRTextInfo, the text style of elements. It checks the defaults and the XML record, written
 * with and without the current thread's DRFontTable scope. It also checks reading damaged or
 * unknown content, the named properties, and bold and italic converting the font. Further tests
 * cover merging with intersectWith, pasting, recent-colour registration, the font-change hook, and
 * the QTextCharFormat handed out for drawing and for hit testing. Helpers at the top archive a
 * style, read one back, and list a record's child tags and values.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QTextLayout>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "QStringPrinter.h"
#include "model/DRFontTable.h"
#include "model/DRKeyTable.h"
#include "model/DRTextInfo.h"
#include "model/FakeModelServices.h"
#include "platform/NotificationCenter.h"
#include "support/Base64.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"
#include "support/Fonts.h"
#include "support/TextDrawing.h"

namespace {

constexpr Kolor kRed = MakeKolor(255, 0, 0);
constexpr Kolor kBlue = MakeKolor(0, 0, 255, 50);
constexpr Kolor kGreen = MakeKolor(0, 128, 0);

QFont Serif(double size = 17) {
  return FontWithName(QStringLiteral("DejaVu Serif"), size);
}

// A face chosen by its style name; it is bold although the bold flag stays clear, which several
// tests rely on.
QFont SansBold(double size = 12) {
  return FontWithName(QStringLiteral("DejaVuSans-Bold"), size);
}

// Judged from the resolved face through QFontInfo rather than from the requested QFont, so a face
// that is bold by name also counts.
bool IsBoldFace(const QFont& font) {
  return QFontInfo(font).weight() >= QFont::DemiBold;
}

// Any style other than normal counts, oblique included.
bool IsItalicFace(const QFont& font) {
  return QFontInfo(font).style() != QFont::StyleNormal;
}

// Whether the font is written in full or as fontnum depends on whether this thread has a font
// table scope when this runs.
QString Archive(const DRTextInfo& info) {
  CSXmlEncoder encoder;
  info.archiveToXml(encoder);
  return encoder.xml();
}

// Leaves the decoder on the record's opening tag, where initWithXml expects to start; null when
// the text does not parse or holds no tag.
std::unique_ptr<CSXmlDecoder> DecoderOnRecord(const QString& xml) {
  CreateXmlDecoder();
  auto decoder = CSXmlDecoder::createWithString(xml);
  if (!decoder || !decoder->getNextTag()) return nullptr;
  return decoder;
}

// Empty when the XML does not open; otherwise whatever initWithXml returns, which is itself empty
// for a malformed record.
std::optional<DRTextInfo> Read(const QString& xml) {
  auto decoder = DecoderOnRecord(xml);
  if (!decoder) return std::nullopt;
  return DRTextInfo::initWithXml(*decoder);
}

// Wraps hand-written children in a textinfo element behind g_xmlPrefix.
QString Record(const QString& children) {
  return g_xmlPrefix + QStringLiteral("<textinfo>") + children + QStringLiteral("</textinfo>");
}

// The names of the record's children, in order (the tags inside "textinfo").
QStringList ChildTags(const QString& xml) {
  auto decoder = DecoderOnRecord(xml);
  QStringList names;
  if (!decoder) return names;
  // The textinfo tag was already consumed by DecoderOnRecord, so it is not listed.
  while (decoder->getNextTag()) {
    if (decoder->startTag()) names.append(decoder->xmlTag());
  }
  return names;
}

// The value of the first child of that name.
QString ChildValue(const QString& xml, const QString& name) {
  auto decoder = DecoderOnRecord(xml);
  if (!decoder) return QString();
  while (decoder->getNextTag()) {
    // Returns at the first match, so a later child of the same name is never seen.
    if (decoder->startTag() && decoder->xmlTag() == name) return decoder->value();
  }
  return QString();
}

// Moves every field away from its default, so a round trip or a merge exercises each field.
DRTextInfo FullStyle() {
  DRTextInfo info;
  info.setFont(Serif());
  info.setTextKolor(kRed);
  info.setBackKolor(kBlue);
  info.setBold(1);
  info.setItalic(1);
  info.setUnderlined(1);
  info.setAlignment(kTextAlignCenter);
  info.setExpansion(2540);
  return info;
}

// Recent-colour registrations as they reach observers once the queue is
// flushed: true for the primary kind.
class RegistrationRecorder {
 public:
  // Flushes first, so registrations queued by earlier code are not recorded.
  RegistrationRecorder() {
    NotificationQueue::defaultQueue().flush();
    for (const bool primary : {true, false}) {
      const QString name = primary ? QStringLiteral("twdraw.registerColor") : QStringLiteral("twdraw.registerAltColor");
      // One observer per kind, both registered with this object as owner, so the destructor
      // removes them together.
      NotificationCenter::defaultCenter().addObserver(this, name, nullptr, [this, primary](const CSNotification& n) {
        m_seen.push_back({primary, n.userInfo.value(QStringLiteral("color"))});
      });
    }
  }
  ~RegistrationRecorder() { NotificationCenter::defaultCenter().removeObserver(this); }

  struct Seen {
    bool primary;
    QVariant color;
  };
  // Queued posts reach the observers only when flushed, so the list is complete only after this
  // call.
  const std::vector<Seen>& flushed() {
    NotificationQueue::defaultQueue().flush();
    return m_seen;
  }

 private:
  std::vector<Seen> m_seen;
};

}  // namespace

TEST(DRTextInfo, StartsFromTheDefaults) {
  const DRTextInfo info;
  // font() can be empty, as after merging differing fonts, so it is checked before use.
  ASSERT_TRUE(info.font());
  EXPECT_EQ(*info.font(), DefaultUserFontOfSize(SystemFontSize()));
  EXPECT_EQ(info.textKolor(), g_blackKolor);
  EXPECT_EQ(info.backKolor(), g_nilKolor);
  EXPECT_EQ(info.isBold(), 0);
  EXPECT_EQ(info.isItalic(), 0);
  EXPECT_EQ(info.isUnderlined(), 0);
  EXPECT_EQ(info.alignment(), kTextAlignLeft);
  EXPECT_EQ(info.expansion(), 0);
}

TEST(DRTextInfo, DefaultStyleWritesOnlyTheFontAndTheTextColour) {
  const DRTextInfo info;
  EXPECT_EQ(ChildTags(Archive(info)), QStringList({"font", "color"}));
  // While a font table scope exists on this thread, the font is written as its index in the table
  // instead of in full.
  DRFontTable::Scope scope;
  EXPECT_EQ(ChildTags(Archive(info)), QStringList({"fontnum", "color"}));
}

TEST(DRTextInfo, RoundTripsWithoutTheFontTable) {
  DRTextInfo right;
  right.setFont(SansBold(9.5));
  right.setAlignment(kTextAlignRight);
  right.setExpansion(-1270);
  right.setTextKolor(g_nilKolor);
  DRTextInfo justified;
  justified.setAlignment(kTextAlignJustified);
  justified.setItalic(1);
  justified.setBackKolor(g_transparentKolor);
  DRTextInfo huge;
  // Extremes: the lowest expansion and the largest allowed font size must survive the round trip.
  huge.setExpansion(std::numeric_limits<int64_t>::min());
  huge.setFont(Serif(kMaxFontSize));

  for (const DRTextInfo& info : {DRTextInfo(), FullStyle(), right, justified, huge}) {
    const QString xml = Archive(info);
    SCOPED_TRACE(xml.toStdString());
    ASSERT_FALSE(ChildTags(xml).contains("fontnum"));
    const std::optional<DRTextInfo> read = Read(xml);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, info);
    // Archiving the read style again gives the same text, so nothing is lost or reordered.
    EXPECT_EQ(Archive(*read), xml);
  }
}

TEST(DRTextInfo, RoundTripsThroughTheFontTable) {
  DRTextInfo first = FullStyle();
  DRTextInfo sameFont = FullStyle();
  sameFont.setTextKolor(kGreen);
  DRTextInfo other;
  other.setFont(SansBold());

  std::vector<QString> records;
  QList<QFont> fonts;
  {
    // While the scope lives, its table collects each distinct font once, in order of first use.
    DRFontTable::Scope scope;
    ASSERT_EQ(DRFontTable::current(), &scope.table());
    for (const DRTextInfo* info : {&first, &sameFont, &other}) records.push_back(Archive(*info));
    // Copied out before the scope ends.
    fonts = scope.table().fonts();
  }
  EXPECT_EQ(DRFontTable::current(), nullptr);
  ASSERT_EQ(fonts.size(), 2);
  EXPECT_EQ(fonts[0], *first.font());
  EXPECT_EQ(fonts[1], *other.font());
  // first and sameFont differ only in colour, so both use index 0, and other adds index 1.
  EXPECT_EQ(ChildValue(records[0], "fontnum"), "0");
  EXPECT_EQ(ChildValue(records[1], "fontnum"), "0");
  EXPECT_EQ(ChildValue(records[2], "fontnum"), "1");

  // A reader rebuilds the table from the package's "fonts" block first.
  DRFontTable::Scope scope;
  for (const QFont& font : fonts) {
    // Each font goes through its record string and back, as a reader of the fonts block would do.
    const std::optional<QFont> stored = DRFontTable::fontFromRecordString(DRFontTable::fontRecordString(font));
    ASSERT_TRUE(stored);
    scope.table().append(*stored);
  }
  const std::vector<const DRTextInfo*> originals = {&first, &sameFont, &other};
  for (size_t i = 0; i < records.size(); ++i) {
    const std::optional<DRTextInfo> read = Read(records[i]);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, *originals[i]);
  }
}

TEST(DRTextInfo, FontTableScopesNestAndRestore) {
  EXPECT_EQ(DRFontTable::current(), nullptr);
  DRFontTable::Scope outer;
  outer.table().append(Serif());
  {
    // An inner scope starts with an empty table and hides the outer one until it ends.
    DRFontTable::Scope inner;
    EXPECT_EQ(DRFontTable::current(), &inner.table());
    EXPECT_TRUE(inner.table().isEmpty());
  }
  EXPECT_EQ(DRFontTable::current(), &outer.table());
  EXPECT_EQ(outer.table().count(), 1);
  // A scope is its thread's: the records another thread writes or reads
  // meanwhile (a copy drawn on the pool) hold their fonts in full.
  const DRFontTable* elsewhere = &outer.table();
  QStringList tags;
  // A new thread sees no table while this thread holds a scope, so it writes the font in full and
  // adds nothing to outer.
  std::thread([&] {
    elsewhere = DRFontTable::current();
    tags = ChildTags(Archive(DRTextInfo()));
  }).join();
  EXPECT_EQ(elsewhere, nullptr);
  EXPECT_EQ(tags, QStringList({"font", "color"}));
  EXPECT_EQ(outer.table().count(), 1);
}

TEST(DRTextInfo, FontNumbersOutsideTheTableGiveTheSystemFont) {
  const QFont system = SystemFont(SystemFontSize());
  ASSERT_NE(system, Serif());
  ASSERT_NE(system, SansBold());
  struct Case {
    const char* fontnum;
    bool withTable;
    QFont expected;
  };
  // 0 and 1 index the two fonts appended below. Past the end, negative or overflowing numbers fall
  // back to the system font, and so does any number when there is no table.
  const Case cases[] = {
      {"0", true, Serif()}, {"1", true, SansBold()}, {"5", true, system},
      {"2", true, system},  {"-1", true, system},    {"99999999999999999999", true, system},
      {"0", false, system},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fontnum) + (c.withTable ? " with table" : " without table"));
    std::optional<DRFontTable::Scope> scope;
    if (c.withTable) {
      // The scope exists only for cases with a table and ends with the loop iteration.
      scope.emplace();
      scope->table().append(Serif());
      scope->table().append(SansBold());
    }
    const std::optional<DRTextInfo> read =
        Read(Record(QStringLiteral("<fontnum>%1</fontnum>").arg(QString::fromLatin1(c.fontnum))));
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->font());
    EXPECT_EQ(*read->font(), c.expected);
  }
}

TEST(DRTextInfo, UnreadableFontDataLeavesTheFont) {
  // Bad base64, empty text, text that is no font string, font strings with a size of 0 or 1e9 or
  // with an empty family, long or binary data, and very long raw text.
  const QString garbage[] = {
      QStringLiteral("!!!not base64!!!"),
      QString(),
      NewBase64StringFromData("not a font"),
      NewBase64StringFromData("DejaVu Serif,0,-1,5,400,0,0,0,0,0"),
      NewBase64StringFromData("DejaVu Serif,1e9,-1,5,400,0,0,0,0,0"),
      NewBase64StringFromData(",12,-1,5,400,0,0,0,0,0"),
      NewBase64StringFromData(QByteArray(10000, 'A')),
      NewBase64StringFromData("\xff\xfe\x00\x01"),
      QString(100000, u'Q'),
  };
  // A valid font placed before the bad one shows that a bad font element keeps what an earlier one
  // set.
  const QString before = QStringLiteral("<font>%1</font>").arg(DRFontTable::fontRecordString(Serif()));
  for (const QString& text : garbage) {
    SCOPED_TRACE(text.left(60).toStdString());
    const std::optional<DRTextInfo> alone = Read(Record(QStringLiteral("<font>%1</font>").arg(text)));
    ASSERT_TRUE(alone);
    // On its own, a bad font element leaves the default font.
    EXPECT_EQ(*alone->font(), DefaultUserFontOfSize(SystemFontSize()));
    const std::optional<DRTextInfo> after = Read(Record(before + QStringLiteral("<font>%1</font>").arg(text)));
    ASSERT_TRUE(after);
    EXPECT_EQ(*after->font(), Serif());
  }
}

TEST(DRTextInfo, TextKolorTagHoldsTheBackColourAndTheKeyPathTheTextColour) {
  DRTextInfo info;
  info.setTextKolor(kRed);
  info.setBackKolor(kBlue);
  const QString xml = Archive(info);
  EXPECT_EQ(ChildValue(xml, "color"), NewKolorString(kRed));
  EXPECT_EQ(ChildValue(xml, "textKolor"), NewKolorString(kBlue));

  // Reading uses the same swap: color sets the text colour and textKolor sets the back colour.
  const std::optional<DRTextInfo> read = Read(Record(
      QStringLiteral("<color>%1</color><textKolor>%2</textKolor>").arg(NewKolorString(kGreen), NewKolorString(kRed))));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->textKolor(), kGreen);
  EXPECT_EQ(read->backKolor(), kRed);

  // Settings changes address the style's properties by name.
  const QMetaObject& meta = DRTextInfo::staticMetaObject;
  const QMetaProperty textKolor = meta.property(meta.indexOfProperty("textKolor"));
  const QMetaProperty backKolor = meta.property(meta.indexOfProperty("backKolor"));
  ASSERT_TRUE(textKolor.isValid());
  ASSERT_TRUE(backKolor.isValid());
  EXPECT_EQ(textKolor.readOnGadget(&info).value<Kolor>(), kRed);
  EXPECT_EQ(backKolor.readOnGadget(&info).value<Kolor>(), kBlue);
  // Writing one colour property leaves the other as it was.
  ASSERT_TRUE(textKolor.writeOnGadget(&info, QVariant::fromValue<Kolor>(kGreen)));
  EXPECT_EQ(info.textKolor(), kGreen);
  EXPECT_EQ(info.backKolor(), kBlue);
}

TEST(DRTextInfo, PropertiesCarryTheSettersNames) {
  const QMetaObject& meta = DRTextInfo::staticMetaObject;
  for (const char* name :
       {"font", "textKolor", "backKolor", "isBold", "isItalic", "isUnderlined", "alignment", "expansion"}) {
    SCOPED_TRACE(name);
    const QMetaProperty property = meta.property(meta.indexOfProperty(name));
    ASSERT_TRUE(property.isValid());
    EXPECT_TRUE(property.isWritable());
  }
  DRTextInfo info;
  const QMetaProperty isBold = meta.property(meta.indexOfProperty("isBold"));
  // The bool true is stored as the int flag 1.
  ASSERT_TRUE(isBold.writeOnGadget(&info, QVariant(true)));
  EXPECT_EQ(info.isBold(), 1);
  EXPECT_TRUE(IsBoldFace(*info.font()));  // written through setBold
  const QMetaProperty alignment = meta.property(meta.indexOfProperty("alignment"));
  // 7 is no alignment code, so the setter stores left.
  ASSERT_TRUE(alignment.writeOnGadget(&info, QVariant(7)));
  EXPECT_EQ(info.alignment(), kTextAlignLeft);  // written through setAlignment
}

TEST(DRTextInfo, AlignmentOutsideTheCodesStoresLeft) {
  // Codes 0 to 3 are kept; any other value, negative or large, gives 0 even after center was set.
  const std::pair<int64_t, int64_t> cases[] = {
      {-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {std::numeric_limits<int64_t>::max(), 0}};
  for (const auto& [given, stored] : cases) {
    DRTextInfo info;
    info.setAlignment(kTextAlignCenter);
    info.setAlignment(given);
    EXPECT_EQ(info.alignment(), stored) << given;
  }
  // Unknown words and empty text read as left.
  const std::pair<const char*, int64_t> read[] = {{"right", 1}, {"center", 2}, {"justify", 3},
                                                  {"left", 0},  {"bold", 0},   {"", 0}};
  for (const auto& [value, stored] : read) {
    const std::optional<DRTextInfo> info = Read(Record(QStringLiteral("<align>%1</align>").arg(value)));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->alignment(), stored) << value;
  }
}

TEST(DRTextInfo, BoldAndItalicConvertTheFont) {
  DRTextInfo info;
  info.setFont(Serif());
  ASSERT_FALSE(IsBoldFace(*info.font()));
  info.setBold(1);
  EXPECT_TRUE(IsBoldFace(*info.font()));
  info.setItalic(1);
  EXPECT_TRUE(IsBoldFace(*info.font()));
  EXPECT_TRUE(IsItalicFace(*info.font()));
  // A new font takes the traits while the flags are set.
  info.setFont(Serif(30));
  EXPECT_TRUE(IsBoldFace(*info.font()));
  EXPECT_TRUE(IsItalicFace(*info.font()));
  EXPECT_EQ(info.font()->pointSizeF(), 30);
  info.setBold(0);
  EXPECT_FALSE(IsBoldFace(*info.font()));
  EXPECT_TRUE(IsItalicFace(*info.font()));
  info.setItalic(0);
  EXPECT_FALSE(IsItalicFace(*info.font()));
  // With both flags clear again, the font is back in its original family.
  EXPECT_EQ(QFontInfo(*info.font()).family(), QFontInfo(Serif()).family());

  // A face chosen by its style name loses the trait too.
  DRTextInfo named;
  named.setFont(SansBold());
  ASSERT_TRUE(IsBoldFace(*named.font()));
  named.setBold(0);
  EXPECT_FALSE(IsBoldFace(*named.font()));
}

TEST(DRTextInfo, ToggleStateFollowsTheFlagThenTheFont) {
  struct Case {
    QFont font;
    const char* flags;  // read from a record, so the font is not converted
    int boldState;
    int italicState;
  };
  const Case cases[] = {
      {Serif(), "", 0, 0},
      {SansBold(), "", 1, 0},  // already bold: on with the flag clear
      {FontWithName("DejaVuSans-Oblique", 12), "", 0, 1},
      {Serif(), "<bold>1</bold>", 1, 0},
      {Serif(), "<italic>1</italic>", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FontDescriptor(c.font).toStdString() + " " + c.flags);
    const std::optional<DRTextInfo> info = Read(Record(
        QStringLiteral("<font>%1</font>%2").arg(DRFontTable::fontRecordString(c.font), QString::fromLatin1(c.flags))));
    ASSERT_TRUE(info);
    ASSERT_EQ(*info->font(), c.font);
    // true asks about bold and false about italic; a state is on when its flag is set or the face
    // already has the trait.
    EXPECT_EQ(info->uiToggleState(true), c.boldState);
    EXPECT_EQ(info->uiToggleState(false), c.italicState);
  }

  // Turning bold on a style whose font is already bold keeps it bold.
  DRTextInfo alreadyBold;
  alreadyBold.setFont(SansBold());
  EXPECT_EQ(alreadyBold.uiToggleState(true), 1);
  alreadyBold.setBold(1);
  EXPECT_EQ(*alreadyBold.font(), SansBold());

  // noFont ends up with no font because the two sizes differ.
  DRTextInfo noFont;
  noFont.setFont(Serif());
  DRTextInfo otherFont;
  otherFont.setFont(Serif(30));
  noFont.intersectWith(otherFont);
  ASSERT_FALSE(noFont.font());
  // With no font and both flags clear, both states are off.
  EXPECT_EQ(noFont.uiToggleState(true), 0);
  EXPECT_EQ(noFont.uiToggleState(false), 0);
}

TEST(DRTextInfo, IntersectMarksDifferingFieldsMixed) {
  const DRTextInfo base = FullStyle();
  struct Case {
    const char* field;
    std::function<void(DRTextInfo&)> change;
    std::function<bool(const DRTextInfo&)> mixed;
  };
  // Mixed is marked by sentinels: kMixedTextKolor for either colour, 2 for a flag, -1 for
  // alignment, an empty font, and kMixedMeasure for expansion.
  const std::vector<Case> cases = {
      {"text colour", [](DRTextInfo& t) { t.setTextKolor(kGreen); },
       [](const DRTextInfo& t) { return t.textKolor() == kMixedTextKolor; }},
      {"back colour", [](DRTextInfo& t) { t.setBackKolor(g_nilKolor); },
       [](const DRTextInfo& t) { return t.backKolor() == kMixedTextKolor; }},
      {"bold", [](DRTextInfo& t) { t.setBold(0); }, [](const DRTextInfo& t) { return t.isBold() == 2; }},
      {"italic", [](DRTextInfo& t) { t.setItalic(0); }, [](const DRTextInfo& t) { return t.isItalic() == 2; }},
      {"underline", [](DRTextInfo& t) { t.setUnderlined(0); },
       [](const DRTextInfo& t) { return t.isUnderlined() == 2; }},
      {"alignment", [](DRTextInfo& t) { t.setAlignment(kTextAlignLeft); },
       [](const DRTextInfo& t) { return t.alignment() == -1; }},
      {"font", [](DRTextInfo& t) { t.setFont(Serif(40)); }, [](const DRTextInfo& t) { return !t.font(); }},
      {"expansion", [](DRTextInfo& t) { t.setExpansion(0); },
       [](const DRTextInfo& t) { return t.expansion() == kMixedMeasure; }},
  };
  // Each case changes one field; only that one (and the font where the
  // change converts it) becomes mixed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    DRTextInfo other = base;
    c.change(other);
    DRTextInfo merged = base;
    merged.intersectWith(other);
    EXPECT_TRUE(c.mixed(merged));
    for (const Case& d : cases) {
      const bool fontFollows =
          std::string(d.field) == "font" && (std::string(c.field) == "bold" || std::string(c.field) == "italic");
      if (&d == &c || fontFollows) continue;
      EXPECT_FALSE(d.mixed(merged)) << d.field;
    }
  }
  // Merging with an equal style changes nothing.
  DRTextInfo same = base;
  same.intersectWith(FullStyle());
  EXPECT_EQ(same, base);
}

TEST(DRTextInfo, MergingBoldAndPlainGivesMixedToggle) {
  DRTextInfo bold;
  bold.setBold(1);
  DRTextInfo plain;
  bold.intersectWith(plain);
  // 2 is the mixed flag, and the toggle reports it as -1.
  EXPECT_EQ(bold.isBold(), 2);
  EXPECT_EQ(bold.uiToggleState(true), -1);
  // Italic is clear on both sides, so it stays off.
  EXPECT_EQ(bold.uiToggleState(false), 0);

  DRTextInfo italic;
  italic.setItalic(1);
  DRTextInfo plainItalicFace;
  plainItalicFace.setFont(*italic.font());  // the same face, flag clear
  italic.intersectWith(plainItalicFace);
  // Both fonts are the same italic face, so only the flag is mixed and the font is kept.
  EXPECT_TRUE(italic.font());
  // The mixed flag gives -1 even though both faces are italic.
  EXPECT_EQ(italic.uiToggleState(false), -1);
}

TEST(DRTextInfo, PasteAppliesWhatIsNotMixed) {
  FakeModelServices services;
  const DRTextInfo source = FullStyle();
  DRTextInfo target;
  target.setFont(SansBold(20));
  target.setExpansion(127);
  RegistrationRecorder recorder;
  const DRTextInfo pasted = source.pasteInto(target);
  EXPECT_EQ(pasted.textKolor(), kRed);
  EXPECT_EQ(pasted.backKolor(), kBlue);
  EXPECT_EQ(pasted.alignment(), kTextAlignCenter);
  EXPECT_EQ(pasted.isBold(), 1);
  EXPECT_EQ(pasted.isItalic(), 1);
  EXPECT_EQ(pasted.isUnderlined(), 1);
  EXPECT_EQ(pasted.font(), source.font());
  EXPECT_EQ(pasted.expansion(), 127);  // never pasted
  const auto& seen = recorder.flushed();
  // One registration for each pasted colour: the back colour with the primary kind, the text
  // colour with the other.
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& registration : seen) {
    EXPECT_EQ(KolorValue(registration.color), registration.primary ? kBlue : kRed);
  }
}

TEST(DRTextInfo, PastingAMergedStyleKeepsTheTargetsMixedFields) {
  FakeModelServices services;
  DRTextInfo merged = FullStyle();
  DRTextInfo other;
  other.setFont(SansBold());
  other.setTextKolor(kGreen);
  merged.intersectWith(other);
  // Each pasted field differs between FullStyle and other, the back colour too since other has
  // none, so each one is mixed.
  ASSERT_EQ(merged.textKolor(), kMixedTextKolor);
  ASSERT_EQ(merged.backKolor(), kMixedTextKolor);

  DRTextInfo target;
  target.setFont(Serif(11));
  target.setTextKolor(kGreen);
  target.setBackKolor(kRed);
  target.setAlignment(kTextAlignRight);
  target.setItalic(1);
  RegistrationRecorder recorder;
  const DRTextInfo pasted = merged.pasteInto(target);
  // Every mixed field leaves the target's value, so the target comes back as it was and no colour
  // is registered.
  EXPECT_EQ(pasted, target);
  EXPECT_TRUE(recorder.flushed().empty());
}

TEST(DRTextInfo, ColourSettersRegisterByKind) {
  FakeModelServices services;
  RegistrationRecorder recorder;
  DRTextInfo info;
  // setTextColor and setBackColor register their colour, while setTextKolor and setBackKolor do
  // not, so exactly two registrations arrive.
  info.setTextColor(kRed);
  info.setBackColor(kBlue);
  info.setTextKolor(kGreen);
  info.setBackKolor(kGreen);
  const auto& seen = recorder.flushed();
  ASSERT_EQ(seen.size(), 2u);
  // The back colour registers with the primary kind and the text colour with the other.
  for (const auto& registration : seen) {
    EXPECT_EQ(KolorValue(registration.color), registration.primary ? kBlue : kRed);
  }
}

TEST(DRTextInfo, FontChangesReachTheHookOfTheObjectOnly) {
  int calls = 0;
  DRTextInfo info;
  info.setFontChangedHook([&calls] { ++calls; });
  info.setFont(Serif());
  info.setBold(1);
  info.setItalic(1);
  // setFont, setBold and setItalic each call the hook once; bold and italic do so because they
  // convert the font.
  EXPECT_EQ(calls, 3);
  info.setUnderlined(1);
  info.setTextKolor(kRed);
  info.setAlignment(kTextAlignRight);
  EXPECT_EQ(calls, 3);

  // A copy does not carry the hook.
  DRTextInfo copy = info;
  copy.setFont(SansBold());
  EXPECT_EQ(calls, 3);

  info = DRTextInfo();  // the element replaces its style and keeps listening
  EXPECT_EQ(calls, 3);
  // Assigning a new style keeps the hook, so the next font change still reaches it.
  info.setFont(Serif());
  EXPECT_EQ(calls, 4);
}

TEST(DRTextInfo, AttributesCarryTheStyle) {
  DRTextInfo info = FullStyle();
  const QTextCharFormat drawn = info.attributeDict(false);
  EXPECT_EQ(drawn.font().family(), info.font()->family());
  EXPECT_EQ(drawn.font().pointSizeF(), info.font()->pointSizeF());
  EXPECT_EQ(drawn.foreground().color(), ColorFromKolor(kRed));
  EXPECT_TRUE(drawn.fontUnderline());
  EXPECT_EQ(drawn.underlineColor(), ColorFromKolor(kRed));
  EXPECT_EQ(drawn.fontLetterSpacingType(), QFont::AbsoluteSpacing);
  // An expansion of 2540 gives an absolute letter spacing of 0.2.
  EXPECT_DOUBLE_EQ(drawn.fontLetterSpacing(), 0.2);
  EXPECT_EQ(drawn.intProperty(kLineBreakModeProperty), kLineBreakByWordWrapping);

  // For hit testing, text and underline are drawn black whatever the text colour.
  const QTextCharFormat hit = info.attributeDict(true);
  EXPECT_EQ(hit.foreground().color(), QColor(Qt::black));
  EXPECT_EQ(hit.underlineColor(), QColor(Qt::black));

  const std::pair<int64_t, Qt::Alignment> alignments[] = {
      {0, Qt::AlignLeft}, {1, Qt::AlignRight}, {2, Qt::AlignHCenter}, {3, Qt::AlignJustify}};
  for (const auto& [code, expected] : alignments) {
    info.setAlignment(code);
    // The alignment code reaches the paragraph alignment of the attributed string.
    const CSAttributedString text = info.expressWithText(QStringLiteral("abc"), false);
    EXPECT_EQ(ParagraphAlignment(text), expected) << code;
    EXPECT_EQ(text.string(), "abc");
  }
  info.setUnderlined(0);
  info.setExpansion(0);
  const QTextCharFormat plain = info.attributeDict(false);
  EXPECT_FALSE(plain.fontUnderline());
  // With expansion 0, the format keeps the font's own letter spacing.
  EXPECT_EQ(plain.fontLetterSpacing(), info.font()->letterSpacing());
  EXPECT_EQ(plain.fontLetterSpacingType(), info.font()->letterSpacingType());
  // Empty text gives an empty attributed string.
  EXPECT_TRUE(info.expressWithText(QString(), false).string().isEmpty());
}

// Formats made one after another for styles that differ in a single field
// each follow that field, and hit testing draws every colour black.
TEST(DRTextInfo, EachFieldChangesTheFormatWhateverCameBefore) {
  // The base text colour is not the default, so the colour variant differs from it in only that
  // field.
  DRTextInfo base;
  base.setTextKolor(kGreen);
  std::vector<std::pair<const char*, DRTextInfo>> variants;
  const auto add = [&](const char* name, const std::function<void(DRTextInfo&)>& change) {
    DRTextInfo info = base;
    change(info);
    variants.emplace_back(name, info);
  };
  add("font", [](DRTextInfo& i) { i.setFont(Serif()); });
  add("size", [](DRTextInfo& i) {
    QFont font = *i.font();
    font.setPointSizeF(font.pointSizeF() + 7);
    i.setFont(font);
  });
  add("colour", [](DRTextInfo& i) { i.setTextKolor(kRed); });
  add("alignment", [](DRTextInfo& i) { i.setAlignment(kTextAlignRight); });
  add("underline", [](DRTextInfo& i) { i.setUnderlined(1); });
  add("expansion", [](DRTextInfo& i) { i.setExpansion(2540); });
  for (const auto& [name, variant] : variants) {
    // The base format is rebuilt on each pass, after the previous variant's, so a format left over
    // from an earlier style would show up here.
    const QTextCharFormat before = base.attributeDict(false);
    const QTextCharFormat changed = variant.attributeDict(false);
    EXPECT_NE(changed, before) << name;
    EXPECT_EQ(base.attributeDict(false), before) << name;
    EXPECT_EQ(variant.attributeDict(false), changed) << name;
    EXPECT_EQ(variant.attributeDict(true).foreground().color(), QColor(Qt::black)) << name;
  }
  EXPECT_EQ(base.attributeDict(false).foreground().color(), ColorFromKolor(kGreen));
  // Variant 2 differs only in colour, and hit testing draws colour black, so their hit formats are
  // equal.
  EXPECT_EQ(base.attributeDict(true), variants[2].second.attributeDict(true));  // only the colour differs
}

// Texts of one style are laid out on several threads at once (the pool
// threads that draw a picture, the main thread beside them), and copies of one format share what it
// works out when first asked (its font, its hash): the formats handed out
// share nothing, else two threads could store a font into one at once and
// lose a reference. (A format's shared data is its first member in Qt's
// binary layout.)
TEST(DRTextInfo, EachFormatHandedOutIsItsOwn) {
  // Reads the format's first pointer-sized member as its shared data pointer.
  const auto sharedData = [](const QTextFormat& format) {
    const void* data = nullptr;
    std::memcpy(&data, &format, sizeof data);
    return data;
  };
  DRTextInfo info;
  info.setFont(Serif(14));
  for (const bool hitTesting : {false, true}) {
    const QTextCharFormat first = info.attributeDict(hitTesting);
    const QTextCharFormat second = info.attributeDict(hitTesting);
    EXPECT_EQ(first, second) << hitTesting;
    EXPECT_EQ(first.font(), second.font()) << hitTesting;
    const QTextCharFormat copy = first;
    // A plain copy shares that data, which shows the check can see sharing.
    ASSERT_EQ(sharedData(copy), sharedData(first));
    // Two calls give formats that are equal yet share no data.
    EXPECT_NE(sharedData(first), sharedData(second)) << hitTesting;
  }
}

// A new style starts from the default font as it is now, also after the
// application's font changed.
TEST(DRTextInfo, DefaultFontFollowsTheApplicationFont) {
  // The application font is process-wide, so it is saved here and restored before the test ends.
  const QFont saved = QGuiApplication::font();
  EXPECT_EQ(*DRTextInfo().font(), DefaultUserFontOfSize(SystemFontSize()));
  QFont heavy = Serif(23);
  heavy.setWeight(QFont::Black);
  heavy.setStretch(QFont::Condensed);
  // With a black, condensed serif as the application font, a new style must still start from
  // DefaultUserFontOfSize.
  QGuiApplication::setFont(heavy);
  EXPECT_EQ(*DRTextInfo().font(), DefaultUserFontOfSize(SystemFontSize()));
  QGuiApplication::setFont(saved);
  EXPECT_EQ(*DRTextInfo().font(), DefaultUserFontOfSize(SystemFontSize()));
}

TEST(DRTextInfo, ExtremeExpansionLaysOutAtTheLimit) {
  // At max-1 and at min, the letter spacing must stay within 1000 either way.
  for (const int64_t expansion : {std::numeric_limits<int64_t>::max() - 1, std::numeric_limits<int64_t>::min()}) {
    DRTextInfo info;
    info.setExpansion(expansion);
    const QTextCharFormat format = info.attributeDict(false);
    EXPECT_LE(std::abs(format.fontLetterSpacing()), 1000);
    const CSAttributedString text = info.expressWithText(QStringLiteral("spaced out"), false);
    QTextLayout layout(text.string(), format.font(), TextReferenceDevice());
    layout.setFormats(text.formatRanges());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    ASSERT_TRUE(line.isValid());
    line.setLineWidth(100);
    layout.endLayout();
    // A finite width shows the extreme spacing laid out without running off to infinity.
    EXPECT_TRUE(std::isfinite(layout.boundingRect().width()));
  }
}

TEST(DRTextInfo, ReaderTakesFlagsAndSkipsWhatItDoesNotKnow) {
  const std::optional<DRTextInfo> read =
      Read(Record("<bold>5</bold><italic>0</italic><underline>-3</underline><expand>99999999999999999999</expand>"
                  "<future><color>{1, 2, 3}</color><bold>0</bold></future><unknown>x</unknown><align/>"));
  ASSERT_TRUE(read);
  // Any nonzero flag counts as set, so 5 and -3 both give 1.
  EXPECT_EQ(read->isBold(), 1);
  EXPECT_EQ(read->isItalic(), 0);
  EXPECT_EQ(read->isUnderlined(), 1);
  // An expansion beyond the int64 range is kept at the maximum.
  EXPECT_EQ(read->expansion(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(read->textKolor(), g_blackKolor);  // the nested "color" was skipped
  // Flags are stored without converting the font.
  EXPECT_EQ(*read->font(), DefaultUserFontOfSize(SystemFontSize()));

  const std::optional<DRTextInfo> empty = Read(g_xmlPrefix + "<textinfo/>");
  ASSERT_TRUE(empty);
  // An empty record equals a new default style.
  EXPECT_EQ(*empty, DRTextInfo());
}

TEST(DRTextInfo, ReaderRefusesMalformedRecords) {
  // A record with no end, a wrong end tag, an unclosed unknown child, or broken markup.
  const QString cases[] = {
      g_xmlPrefix + "<textinfo><bold>1</bold>",
      g_xmlPrefix + "<textinfo><bold>1</bold></other>",
      g_xmlPrefix + "<textinfo><bold>1</bold><future><x>1</x>",
      g_xmlPrefix + "<textinfo><bold>1</bold><<</textinfo>",
  };
  for (const QString& xml : cases) {
    EXPECT_FALSE(Read(xml)) << xml.toStdString();
  }
  // Reading stops at the record's own end tag.
  auto decoder = DecoderOnRecord(g_xmlPrefix + "<element><textinfo><bold>1</bold></textinfo><next>7</next></element>");
  ASSERT_TRUE(decoder);
  ASSERT_TRUE(decoder->getNextTag());
  ASSERT_EQ(decoder->key(), kXmlTextinfo);
  // initWithXml reads up to and including the closing textinfo tag, so the next tag is the sibling
  // after the record.
  ASSERT_TRUE(DRTextInfo::initWithXml(*decoder));
  ASSERT_TRUE(decoder->getNextTag());
  EXPECT_EQ(decoder->xmlTag(), "next");
}

// The families a file asked for go with the font they were asked for: kept
// through a change of size or weight, a save and a paste, dropped with a
// font of another family or when merged styles differ. A family named with
// a foundry tag is stored without it.
TEST(DRTextInfo, TheFamiliesAFileAskedForGoWithTheirFont) {
  DRTextInfo info;
  info.setFont(QFont(QStringLiteral("DejaVu Sans [PfEd]"), 14));
  // The bracketed foundry tag is dropped from the family the style keeps.
  EXPECT_EQ(info.fontValue().family(), QStringLiteral("DejaVu Sans"));
  // A family list with both quote kinds and an apostrophe inside a name, which must read back
  // exactly as given.
  const QString asked = QStringLiteral("'Arial', \"O'Neil Sans\"");
  info.setRequestedFamilies(asked);
  const QString xml = Archive(info);
  EXPECT_TRUE(ChildTags(xml).contains("requestedFamilies")) << xml.toStdString();
  const std::optional<DRTextInfo> read = Read(xml);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->requestedFamilies(), asked);
  EXPECT_EQ(*read, info);

  info.setBold(1);
  QFont larger = info.fontValue();
  larger.setPointSizeF(30);
  info.setFont(larger);
  // A change of weight and size within the same family keeps the requested families.
  EXPECT_EQ(info.requestedFamilies(), asked);

  DRTextInfo target;
  target.setFont(QFont(QStringLiteral("DejaVu Serif"), 10));
  EXPECT_EQ(info.pasteInto(target).requestedFamilies(), asked);
  DRTextInfo merged = info;
  DRTextInfo other = info;
  other.setRequestedFamilies(QStringLiteral("'Helvetica'"));
  merged.intersectWith(other);
  // Styles that asked for different families merge to none.
  EXPECT_EQ(merged.requestedFamilies(), QString());

  info.setFont(QFont(QStringLiteral("DejaVu Serif"), 30));
  // A font of another family drops them, and the record then has no requestedFamilies child.
  EXPECT_EQ(info.requestedFamilies(), QString());
  EXPECT_FALSE(ChildTags(Archive(info)).contains("requestedFamilies"));
}
