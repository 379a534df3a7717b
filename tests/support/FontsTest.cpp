#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>
#include <string>

#include "support/Fonts.h"
#include "testkit/LogCapture.h"

namespace {

// The fonts-dejavu-core faces are installed on every machine the tests run on.
const QString kSans = QStringLiteral("DejaVu Sans");

TEST(FontsTest, ExistenceIgnoresCaseAndHiddenNames) {
  for (const char* name :
       {"DejaVu Sans", "dejavu sans", "DEJAVUSANS-BOLD", "DejaVuSans", "DejaVu Sans Bold", "dejavu serif book"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(FontExists(QString::fromUtf8(name)));
  }
  for (const char* name : {"", ".DejaVu Sans", "NoSuchFontAnywhere", "DejaVu Sans-Heavy", "DejaVu"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(FontExists(QString::fromUtf8(name)));
  }
  EXPECT_FALSE(FontExists(QString(kMaxFontNameLength + 1, u'a')));
}

TEST(FontsTest, NamesResolveToTheirFaces) {
  const QFont bold = FontWithName(QStringLiteral("DejaVuSans-Bold"), 17.5);
  EXPECT_EQ(QFontInfo(bold).family(), kSans);
  EXPECT_TRUE(QFontInfo(bold).bold());
  EXPECT_EQ(bold.pointSizeF(), 17.5);
  EXPECT_EQ(FontName(bold), QStringLiteral("DejaVuSans-Bold"));
  EXPECT_EQ(FontName(FontWithName(kSans, 12)), QStringLiteral("DejaVuSans"));
  EXPECT_EQ(FontName(FontWithName(QStringLiteral("DejaVu Serif Bold Italic"), 12)),
            QStringLiteral("DejaVuSerif-BoldItalic"));
  // An unknown name still gives an installed face.
  EXPECT_TRUE(FontExists(FontName(FontWithName(QStringLiteral("Nope-Bold"), 12))));
}

TEST(FontsTest, MapFontNameAlwaysAnswersAnInstalledFace) {
  struct Case {
    const char* name;
    const char* expected;  // null: the user font, substituted
  };
  const Case cases[] = {
      {"DejaVuSans-Bold", "DejaVuSans-Bold"},
      {"DejaVu Sans", "DejaVu Sans"},
      {"dejavu sans mono", "dejavu sans mono"},
      // Style-suffixed names in other spellings find the face.
      {"DejaVu Sans-Bold", "DejaVuSans-Bold"},
      {"DejaVuSansMono Bold Oblique", "DejaVuSansMono-BoldOblique"},
      // A style the family lacks: the family's plain face.
      {"DejaVuSans-Heavy", "DejaVuSans"},
      {"DejaVuSerif-UltraWide", "DejaVuSerif"},
      {"NoSuchFont-Bold", nullptr},
      {"", nullptr},
      {"-", nullptr},
      {"Ω≈ç√", nullptr},
  };
  const QString userFont = FontName(UserFont(12));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool substituted = !c.expected;  // must be overwritten either way
    const QString mapped = MapFontName(QString::fromUtf8(c.name), &substituted);
    EXPECT_TRUE(FontExists(mapped)) << mapped.toStdString();
    EXPECT_EQ(mapped, c.expected ? QString::fromUtf8(c.expected) : userFont);
    EXPECT_EQ(substituted, c.expected == nullptr);
  }
  EXPECT_EQ(MapFontName(QString(1000, u'x')), userFont);
  EXPECT_TRUE(FontExists(MapFontName(QStringLiteral("Sans Serif"))));
}

// The family the font system draws for a family name.
QString DrawnFamily(const QString& family) {
  QFont font;
  font.setFamilies({family});
  return QFontInfo(font).family();
}

// A family that is not installed takes the face the font system draws for
// it when the system keeps one for that name (a face of the same metrics),
// still as a substitute; a name the system knows nothing of gives the user
// font.
TEST(FontsTest, MapFontNameTakesTheSystemsSubstitute) {
  const QString fallback = DrawnFamily(QStringLiteral("Qq No Such Family Zz"));
  const QString userFont = FontName(UserFont(12));
  int substitutes = 0;
  for (const char* name : {"Arial", "Times New Roman", "Courier New"}) {
    SCOPED_TRACE(name);
    const QString family = DrawnFamily(QString::fromLatin1(name));
    ASSERT_FALSE(FontExists(QString::fromLatin1(name))) << "installed here: nothing to substitute";
    bool substituted = false;
    const QString mapped = MapFontName(QString::fromLatin1(name), &substituted);
    EXPECT_TRUE(substituted);
    EXPECT_TRUE(FontExists(mapped)) << mapped.toStdString();
    if (family == fallback) {
      EXPECT_EQ(mapped, userFont);
    } else {
      ++substitutes;
      EXPECT_EQ(QFontInfo(FontWithName(mapped, 12)).family(), family) << mapped.toStdString();
    }
  }
  std::printf("%d of 3 families have a substitute of their own here\n", substitutes);
  bool substituted = false;
  EXPECT_EQ(MapFontName(QStringLiteral("Qq No Such Family Zz"), &substituted), userFont);
  EXPECT_TRUE(substituted);
}

// A name that is not installed never takes a family that holds it beside
// another design's word ("Noto" is not "Noto Mono"): the font system's own
// answer stands, else the user font.
TEST(FontsTest, AFamilyOfAnotherDesignIsNoMatchForPartOfItsName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Noto", "Noto Mono"},
      {"Noto Sans", "Noto Sans Mono"},
      {"Noto Serif", "Noto Serif Display"},
      {"DejaVu", "DejaVu Math TeX Gyre"},
      {"Liberation", "Liberation Mono"},
      {"Nimbus", "Nimbus Mono PS"},
  };
  const QString fallback = DrawnFamily(QStringLiteral("Qq No Such Family Zz"));
  const QString userFamily = QFontInfo(UserFont(12)).family();
  int checked = 0;
  for (const auto& [name, other] : cases) {
    SCOPED_TRACE(name);
    const QString requested = QString::fromLatin1(name);
    if (FontExists(requested) || !FontExists(QString::fromLatin1(other))) continue;
    ++checked;
    bool substituted = false;
    const QString mapped = MapFontName(requested, &substituted);
    EXPECT_TRUE(substituted);
    const QString drawn = DrawnFamily(requested);
    EXPECT_EQ(QFontInfo(FontWithName(mapped, 12)).family(), drawn == fallback ? userFamily : drawn)
        << mapped.toStdString();
  }
  if (checked == 0) GTEST_SKIP() << "no family here holds a missing name beside another design's word";
}

TEST(FontsTest, AFamilyExtendsANameOnlyByStyleWords) {
  const struct {
    const char* name;
    const char* requested;
    bool extends;
  } cases[] = {
      {"Nimbus Sans Narrow", "Nimbus Sans", true},
      {"Source Sans Pro SemiBold Italic", "SourceSansPro", true},
      {"Gill Sans Light", "gill-sans", true},
      {"Arial Black", "Arial", true},
      {"DejaVu Sans", "dejavu sans", true},
      {"Noto Sans Mono", "Noto Sans", false},
      {"Noto Mono", "Noto", false},
      {"Noto Serif Display", "Noto Serif", false},
      {"DejaVu Sans", "DejaVu", false},
      {"Arialic Bold", "Arial", false},
      {"Nimbus Sans", "Nimbus Sans Bold", false},
      {"Nimbus Sans", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.requested);
    EXPECT_EQ(FontNameExtendsByStyles(QString::fromLatin1(c.name), QString::fromLatin1(c.requested)), c.extends);
  }
}

TEST(FontsTest, UserAndDefaultFonts) {
  const QFont standard = DefaultUserFontOfSize(0);
  EXPECT_EQ(standard.pointSizeF(), 12);
  EXPECT_TRUE(FontExists(FontName(standard)));
  EXPECT_EQ(DefaultUserFontOfSize(20).pointSizeF(), 20);
  EXPECT_EQ(FontName(UserFont(14)), FontName(DefaultUserFontOfSize(14)));

  SetDefaultFontNameProvider([] { return QStringLiteral("DejaVu Serif"); });
  EXPECT_EQ(QFontInfo(UserFont(14)).family(), QStringLiteral("DejaVu Serif"));
  SetDefaultFontNameProvider([] { return QStringLiteral("NoSuchFontAnywhere"); });
  EXPECT_EQ(FontName(UserFont(14)), FontName(DefaultUserFontOfSize(14)));
  SetDefaultFontNameProvider(nullptr);

  EXPECT_GT(SystemFontSize(), 0);
  EXPECT_LT(SmallSystemFontSize(), SystemFontSize());
  EXPECT_EQ(SystemFont(24).pointSizeF(), 24);
}

TEST(FontsTest, NameComponentsAndTheirMatch) {
  const std::pair<const char*, QStringList> cases[] = {
      {"TimesNewRomanPS-BoldMT", {"times", "new", "roman", "ps", "bold", "mt"}},
      {"HTMLParser", {"html", "parser"}},
      {"Gill Sans  Light", {"gill", "sans", "light"}},
      {"DejaVuSans", {"deja", "vu", "sans"}},
      {"Font2-Bold", {"font2", "bold"}},
      {"--", {}},
      {"", {}},
  };
  for (const auto& [name, words] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FontNameComponents(QString::fromUtf8(name)), words);
  }
  EXPECT_EQ(MatchFontNameComponents({"a", "b", "c"}, {"a", "b"}), 9);
  EXPECT_EQ(MatchFontNameComponents({"bolder"}, {"bold"}), 1);
  EXPECT_EQ(MatchFontNameComponents({"x", "bold"}, {"bold", "y"}), 5);
  EXPECT_EQ(MatchFontNameComponents({}, {"a", "b"}), -2);
}

TEST(FontsTest, MutateFontFollowsTheBases) {
  const QFont oldBase = FontWithName(kSans, 12);
  const QFont newBase = FontWithName(QStringLiteral("DejaVu Serif"), 18);
  QFont boldSans = FontWithName(QStringLiteral("DejaVuSans-Bold"), 24);
  const QFont mutated = MutateFont(boldSans, oldBase, newBase);
  EXPECT_EQ(QFontInfo(mutated).family(), QStringLiteral("DejaVu Serif"));
  EXPECT_TRUE(mutated.bold());  // bold relative to two plain bases
  EXPECT_EQ(mutated.pointSizeF(), 36);

  const QFont other = FontWithName(QStringLiteral("DejaVu Sans Mono"), 10);
  const QFont resized = MutateFont(other, oldBase, newBase);
  EXPECT_EQ(QFontInfo(resized).family(), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(resized.pointSizeF(), 15);

  // Both bases bold, the font not: the new base made plain.
  const QFont plain = MutateFont(FontWithName(kSans, 12), FontWithName(QStringLiteral("DejaVuSans-Bold"), 12),
                                 FontWithName(QStringLiteral("DejaVuSerif-Bold"), 12));
  EXPECT_FALSE(plain.bold());
  EXPECT_EQ(plain.pointSizeF(), 12);
}

TEST(FontsTest, TheNearestFaceOfAFamilyKeepsWeightAndSlant) {
  struct Case {
    const char* family;
    const char* style;
    const char* in;
    const char* expected;
  };
  const Case cases[] = {
      // Oblique and italic, Book and Regular are the same place in two families.
      {"DejaVu Sans", "Bold Oblique", "DejaVu Serif", "Bold Italic"},
      {"DejaVu Serif", "Italic", "DejaVu Sans", "Oblique"},
      {"DejaVu Sans", "Bold", "DejaVu Sans Mono", "Bold"},
      {"DejaVu Serif", "Book", "DejaVu Sans", "Book"},
      {"Nimbus Sans", "Regular", "DejaVu Sans", "Book"},
      {"DejaVu Sans", "Book", "Nimbus Sans", "Regular"},
  };
  // A row whose faces are not installed is left out; the others run.
  std::string missing;
  size_t checked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + c.style + " in " + c.in);
    const QString family = QString::fromLatin1(c.family);
    const QString in = QString::fromLatin1(c.in);
    if (!QFontDatabase::styles(family).contains(QString::fromLatin1(c.style)) || !QFontDatabase::hasFamily(in)) {
      missing += std::string(missing.empty() ? "" : "; ") + c.family + " " + c.style + " or " + c.in;
      continue;
    }
    ++checked;
    const QFont like = QFontDatabase::font(family, QString::fromLatin1(c.style), 12);
    const QFont nearest = NearestFaceOfFamily(in, like, 15);
    // The font system may add the foundry ("Nimbus Sans [urw]").
    EXPECT_TRUE(QFontInfo(nearest).family().startsWith(in)) << QFontInfo(nearest).family().toStdString();
    EXPECT_EQ(QFontInfo(nearest).styleName(), QString::fromLatin1(c.expected));
    // Named, so that a chooser shows that face rather than guessing one.
    EXPECT_EQ(nearest.styleName(), QString::fromLatin1(c.expected));
    EXPECT_EQ(nearest.pointSizeF(), 15);
  }
  if (!missing.empty()) RecordProperty("not installed", missing);
  if (checked == 0) GTEST_SKIP() << "not installed: " << missing;
}

TEST(FontsTest, DescriptorsRoundTripAndRefuseBadText) {
  const QFont font = FontWithName(QStringLiteral("DejaVuSerif-Italic"), 17.5);
  QFont read;
  ASSERT_TRUE(FontFromDescriptor(FontDescriptor(font), &read));
  EXPECT_EQ(FontName(read), QStringLiteral("DejaVuSerif-Italic"));
  EXPECT_EQ(read.pointSizeF(), 17.5);

  // A family not installed here is mapped to one that is.
  ASSERT_TRUE(FontFromDescriptor(QStringLiteral("NoSuchFamily,13"), &read));
  EXPECT_TRUE(FontExists(read.family()));
  EXPECT_EQ(read.pointSizeF(), 13);

  const QString bad[] = {QString(),
                         QStringLiteral("x"),
                         QStringLiteral(",12"),
                         QStringLiteral("DejaVu Sans,abc"),
                         QStringLiteral("DejaVu Sans,0"),
                         QStringLiteral("DejaVu Sans,-1"),
                         QStringLiteral("DejaVu Sans,99999"),
                         QStringLiteral("DejaVu Sans,nan"),
                         QStringLiteral("DejaVu Sans,12,1,2"),
                         QStringLiteral("A,12") + QString(600, u' ')};
  for (const QString& text : bad) {
    SCOPED_TRACE(text.left(40).toStdString());
    QString reason;
    EXPECT_FALSE(FontFromDescriptor(text, &read, &reason));
    EXPECT_FALSE(reason.isEmpty());
  }
}

TEST(FontsTest, FoundryTagsComeOffNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"Nimbus Sans [urw]", "Nimbus Sans"},
      {"Nimbus Sans [URW ]", "Nimbus Sans"},
      {"NimbusSans[UKWN]-Bold", "NimbusSans-Bold"},
      {"DejaVu Sans", "DejaVu Sans"},
      {"[urw]", "[urw]"},
      {"Odd [Name", "Odd [Name"},
      {"Odd [Name [urw]", "Odd [Name"},
      {"", ""},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FamilyWithoutFoundry(QString::fromLatin1(name)), QString::fromLatin1(expected));
  }
  QFont tagged;
  tagged.setFamilies({QStringLiteral("P052 [urw]"), QStringLiteral("DejaVu Serif")});
  EXPECT_EQ(FontWithoutFoundry(tagged).families(), (QStringList{QStringLiteral("P052"), QStringLiteral("DejaVu Serif")}));
}

// A family that several foundries install is named by the font system with
// a tag for each; every name the font functions answer goes without it, and
// a stored font that holds one reads without it.
TEST(FontsTest, FamiliesOfSeveralFoundriesAreNamedWithoutTags) {
  QFont read;
  ASSERT_TRUE(FontFromDescriptor(QStringLiteral("DejaVu Sans [PfEd],14,-1,5,700,0,0,0,0,0,0,0,0,0,0,1"), &read));
  EXPECT_EQ(read.family(), kSans);
  EXPECT_TRUE(QFontInfo(read).bold());
  // The URW faces, which make deps installs with Ghostscript, come from two
  // foundries each (their Type 1 and their OpenType files).
  QStringList taggedRows;
  QStringList untagged;
  for (const QString& family : QFontDatabase::families()) {
    if (family.startsWith(u'.') || QFontDatabase::isPrivateFamily(family)) continue;
    if (family.startsWith(QLatin1String("C059 ["))) taggedRows.append(family);
    if (!untagged.contains(FamilyWithoutFoundry(family))) untagged.append(FamilyWithoutFoundry(family));
  }
  ASSERT_GE(taggedRows.size(), 2) << "C059 is not installed by two foundries: make deps installs it "
                                     "(fonts-urw-base35 comes with ghostscript)";
  // One row a family, each by its name alone.
  const QStringList families = InstalledFontFamilies();
  EXPECT_EQ(families.size(), untagged.size());
  EXPECT_EQ(families.count(QStringLiteral("C059")), 1);
  for (const QString& family : families) EXPECT_FALSE(family.contains(u'[')) << family.toStdString();
  const QString tagged = taggedRows.front();
  SCOPED_TRACE(tagged.toStdString());
  const QString family = FamilyWithoutFoundry(tagged);
  ASSERT_NE(family, tagged);
  EXPECT_TRUE(FontExists(family));
  const QFont font = FontWithName(family, 12);
  EXPECT_EQ(font.family(), family);
  EXPECT_EQ(DrawnFamilyName(font), family);
  EXPECT_FALSE(FontName(font).contains(u'['));
  EXPECT_EQ(FontName(font), FontName(FontWithName(tagged, 12)));
  EXPECT_FALSE(MapFontName(tagged).contains(u'['));
  EXPECT_FALSE(FontDescriptor(FontWithName(tagged, 12)).contains(u'['));
  ASSERT_TRUE(FontFromDescriptor(tagged + QStringLiteral(",11,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"), &read));
  EXPECT_EQ(read.family(), family);
  EXPECT_DOUBLE_EQ(read.pointSizeF(), 11);
  EXPECT_FALSE(NearestFaceOfFamily(tagged, font, 12).family().contains(u'['));
  // Every style of the family is there, whichever foundry installs it.
  for (const QString& style : QFontDatabase::styles(tagged)) {
    SCOPED_TRACE(style.toStdString());
    const QString face = family + u' ' + style;
    EXPECT_TRUE(FontExists(face));
    EXPECT_EQ(QFontInfo(FontWithName(face, 12)).styleName(), style);
  }
  // The faces the system draws for other names come without tags too.
  for (const char* name : {"Arial", "Helvetica", "Times", "Courier", "Palatino"}) {
    EXPECT_FALSE(SystemSubstituteFontName(QString::fromLatin1(name)).contains(u'[')) << name;
    EXPECT_FALSE(MapFontName(QString::fromLatin1(name)).contains(u'[')) << name;
  }
}

// The face the system draws for a family counts as the family's own only
// when it stands in for that family: a face of its metrics, not the face of
// the generic family the name belongs to, of unknown names, or a symbol or
// script face.
TEST(FontsTest, OnlyFacesOfTheFamilysOwnMetricsStandInForIt) {
  // Never a stand-in, whatever is installed.
  for (const char* name : {"Impact", "Comic Sans MS", "Georgia", "Verdana", "Qq No Such Family Zz"}) {
    SCOPED_TRACE(name);
    if (FontExists(QString::fromLatin1(name))) continue;
    EXPECT_EQ(SystemSameFaceSubstituteName(QString::fromLatin1(name)), QString());
  }
  // A stand-in where a face of the family's metrics is installed.
  const struct {
    const char* name;
    QStringList faces;
  } cases[] = {
      {"Arial", {"Liberation Sans", "Nimbus Sans", "Arimo"}},
      {"Helvetica", {"Nimbus Sans", "Liberation Sans", "Arimo"}},
      {"Times New Roman", {"Liberation Serif", "Nimbus Roman", "Tinos"}},
      {"Courier New", {"Liberation Mono", "Nimbus Mono PS", "Cousine"}},
  };
  // The URW faces of these metrics come with Ghostscript, which make deps
  // installs: every family not installed itself has its stand-in.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromLatin1(c.name);
    if (FontExists(name)) continue;
    const QString drawn = FamilyWithoutFoundry(DrawnFamily(name));
    EXPECT_TRUE(c.faces.contains(drawn)) << "drawn with " << drawn.toStdString()
                                         << "; make deps installs fonts-urw-base35 with ghostscript";
    const QString standIn = SystemSameFaceSubstituteName(name);
    EXPECT_TRUE(c.faces.contains(DrawnFamilyName(FontWithName(standIn, 12)))) << standIn.toStdString();
  }
  // Symbol faces and script faces are told by their letters and slant.
  for (const char* family : {"D050000L", "Standard Symbols PS", "Z003"}) {
    if (FontExists(QString::fromLatin1(family))) EXPECT_TRUE(IsSymbolOrScriptFamily(QString::fromLatin1(family))) << family;
  }
  for (const char* family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Nimbus Sans", "P052"}) {
    if (FontExists(QString::fromLatin1(family))) EXPECT_FALSE(IsSymbolOrScriptFamily(QString::fromLatin1(family))) << family;
  }
}

class FontPrefsTest : public testing::Test {
 protected:
  void SetUp() override {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().remove(kKey);
  }
  void TearDown() override {
    QSettings().remove(kKey);
    QStandardPaths::setTestModeEnabled(false);
  }
  const QString kKey = QStringLiteral("fontsTest/textFont");
};

TEST_F(FontPrefsTest, StoredFontOrFallback) {
  const QFont fallback = FontWithName(QStringLiteral("DejaVu Sans Mono"), 9);
  {
    LogCapture log;
    EXPECT_EQ(LoadFontFromPrefs(kKey, &fallback), fallback);
    EXPECT_EQ(LoadFontFromPrefs(kKey).pointSizeF(), 12);
    EXPECT_TRUE(log.lines().isEmpty());  // missing is not a failure
  }
  QSettings().setValue(kKey, FontDescriptor(FontWithName(QStringLiteral("DejaVuSerif-Bold"), 31)));
  const QFont stored = LoadFontFromPrefs(kKey, &fallback);
  EXPECT_EQ(FontName(stored), QStringLiteral("DejaVuSerif-Bold"));
  EXPECT_EQ(stored.pointSizeF(), 31);

  for (const QVariant& unreadable : {QVariant(QStringLiteral("DejaVu Sans,oops")), QVariant(QVariantList{1, 2})}) {
    QSettings().setValue(kKey, unreadable);
    LogCapture log;
    EXPECT_EQ(LoadFontFromPrefs(kKey, &fallback), fallback);
    EXPECT_EQ(FontName(LoadFontFromPrefs(kKey)), FontName(DefaultUserFontOfSize(12)));
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("LoadFontFromPrefs failed"))) << log.text().toStdString();
  }
}

}  // namespace
