/*
 * Checks the CSS helpers: declaration-list parsing, property keys, colour reading and writing,
 * font size, weight, style and family adjustment, and the generic family of a face. Small helpers
 * turn the parser's callback into a vector of key/value pairs and build fonts by family or by
 * size, with DejaVu Sans as the starting face. Several tests depend on the fonts installed here:
 * some skip rows whose faces are absent and print what they skipped, and the URW checks fail when
 * those faces are missing. Font choices are judged by the family the font system actually draws,
 * not by the family requested.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <cmath>
#include <cstdio>
#include <vector>

#include "interchange/Css.h"
#include "support/Fonts.h"
#include "testkit/QStringPrinter.h"

namespace {

// One parsed declaration, holding the property key the parser reports and its value text; the
// defaulted equality lets whole vectors be compared with EXPECT_EQ.
struct Declaration {
  int key;
  QString value;
  bool operator==(const Declaration&) const = default;
};

// Collects every callback the parser makes, in the order it makes them, so a test sees both which
// declarations were reported and their sequence.
std::vector<Declaration> Parse(const QString& text) {
  std::vector<Declaration> found;
  ParseCssString(text, [&found](int key, const QString& value) { found.push_back({key, value}); });
  return found;
}

// A default font whose family list holds only the given name, so the font system resolves that one
// name with no other preference.
QFont FamilyFont(const QString& family) {
  QFont font;
  font.setFamilies({family});
  return font;
}

// The family the font system draws for a family name.
QString DrawnFamily(const QString& family) {
  // QFontInfo reports the family that was matched, which differs from the request when the name is
  // not installed.
  return QFontInfo(FamilyFont(family)).family();
}

// Whether the face's Latin letters all have one advance where it draws them.
bool LatinLettersShareOneAdvance(const QFont& font) {
  const QFontMetricsF metrics(font);
  const double first = metrics.horizontalAdvance(QLatin1Char('A'));
  for (const char* letters : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"}) {
    for (const char* letter = letters; *letter; ++letter) {
      // Any letter whose advance differs from 'A' by more than a hundredth fails the face; the
      // tolerance absorbs rounding in fractional advances.
      if (std::fabs(metrics.horizontalAdvance(QLatin1Char(*letter)) - first) > 0.01) return false;
    }
  }
  return true;
}

// The starting font for size and weight cases; fractional point sizes let results be compared with
// EXPECT_DOUBLE_EQ.
QFont Font(double size) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(size);
  return font;
}

}  // namespace

TEST(Css, DeclarationsInOrderKnownOnes) {
  const std::vector<Declaration> expected = {
      {kCssFill, QStringLiteral("red")}, {kCssStrokeWidth, QStringLiteral("2px")}, {kCssOpacity, QString()}};
  // Names match regardless of case and the spaces around names and values are trimmed. The unknown
  // name is passed over without ending the list, and opacity with no colon still reports its key
  // with an empty value.
  EXPECT_EQ(Parse(QStringLiteral("  FILL : red ;unknown: 4; stroke-width:2px  ;opacity;")), expected);
  // The last name reaching the end has an empty value.
  EXPECT_EQ(Parse(QStringLiteral("fill:blue;color")),
            (std::vector<Declaration>{{kCssFill, QStringLiteral("blue")}, {kCssColor, QString()}}));
  // A trailing colon with nothing after it gives the same empty value as no colon at all.
  EXPECT_EQ(Parse(QStringLiteral("fill:")), (std::vector<Declaration>{{kCssFill, QString()}}));
}

TEST(Css, CommentsInDeclarationListsAreSkipped) {
  struct Case {
    const char* text;
    std::vector<Declaration> expected;
  };
  // Comments may stand between declarations or inside a value. An unclosed comment ends the list
  // after what came before it, and a list holding only a comment yields nothing.
  const Case cases[] = {
      {"/* a */ fill: red; /* b */ stroke: blue", {{kCssFill, QStringLiteral("red")}, {kCssStroke, QStringLiteral("blue")}}},
      {"fill:/*x*/red/**/;stroke-width:2", {{kCssFill, QStringLiteral("red")}, {kCssStrokeWidth, QStringLiteral("2")}}},
      {"fill: red; /* open", {{kCssFill, QStringLiteral("red")}}},
      {"/**/", {}},
  };
  // The case text goes into the failure output so the failing row is named.
  for (const Case& c : cases) EXPECT_EQ(Parse(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(Css, DeclarationListsThatStopEarly) {
  // A list must start with a name: a leading digit or a leading colon yields no declaration at
  // all.
  EXPECT_TRUE(Parse(QStringLiteral("5fill:red")).empty());
  EXPECT_TRUE(Parse(QStringLiteral(":red")).empty());
  // A name followed by something else ends the list.
  EXPECT_EQ(Parse(QStringLiteral("fill:red; stroke blue; color:red")),
            (std::vector<Declaration>{{kCssFill, QStringLiteral("red")}}));
  // Empty input yields no declaration.
  EXPECT_TRUE(Parse(QString()).empty());
}

TEST(Css, PropertyKeys) {
  // Lookups ignore case, as Text-Decoration shows; 0 means no known property, for the empty name
  // and for a near miss alike.
  EXPECT_EQ(CssPropertyKey(u"color"), kCssColor);
  EXPECT_EQ(CssPropertyKey(u"Text-Decoration"), kCssTextDecoration);
  EXPECT_EQ(CssPropertyKey(u"stroke-miterlimit"), kCssStrokeMiterlimit);
  EXPECT_EQ(CssPropertyKey(u""), 0);
  EXPECT_EQ(CssPropertyKey(u"colour"), 0);
  EXPECT_EQ(CssPropertyKey(u"zzz"), 0);
}

TEST(Css, ColourTable) {
  struct Case {
    const char* text;
    Kolor kolor;
  };
  // In the raw Kolor values the top byte is the opacity in percent (0x64 is 100) and the low byte
  // is red, so #0f8 reads as opacity 100, blue 0x88, green 0xFF, red 0. Hex forms with a fourth or
  // eighth digit pair carry alpha, turned into whole percent: 0x80 is 128/255, about 50.2 %, so
  // 50; 0x78 gives 47 and 0x88 gives 53.
  const Case cases[] = {
      {"#0f8", 0x6488FF00},
      {"#00ff88", 0x6488FF00},
      {"#F00", MakeKolor(255, 0, 0)},
      {"#", MakeKolor(0, 0, 0)},
      {"#f", MakeKolor(255, 0, 0)},
      {"#ff", MakeKolor(255, 255, 0)},
      {"#zz0000", MakeKolor(0, 0, 0)},
      {"#12345678", MakeKolor(0x12, 0x34, 0x56, 47)},
      {"#ff000080", MakeKolor(255, 0, 0, 50)},
      {"#00ff0000", MakeKolor(0, 255, 0, 0)},
      {"#f008", MakeKolor(255, 0, 0, 53)},
      {"rgba(255,0,0,0.5)", MakeKolor(255, 0, 0, 50)},
      {"rgb(100%,0%,0%)", MakeKolor(255, 0, 0)},
      {"rgb(-5,0,0)", MakeKolor(0, 0, 0)},
      {"rgba(0, 50%, 0, 0.5)", g_blackKolor},
      {"rgb(100%, 0, 0)", g_blackKolor},
      {"rgba(100%,50%,0%,50%)", MakeKolor(255, 127, 0, 50)},
      {"rgb(300, 128 ,0)", MakeKolor(255, 128, 0)},
      {"rgb(0.8, 127.5, 14.2)", MakeKolor(0, 127, 14)},
      {"rgb(254.9,0,0)", MakeKolor(254, 0, 0)},
      {"rgba(0,0,255,1)", MakeKolor(0, 0, 255)},
      {"rgba(0,0,255,50%)", MakeKolor(0, 0, 255, 50)},
      {"rgb(10,20", MakeKolor(10, 20, 0)},
      {"rgb(", MakeKolor(0, 0, 0)},
      {"hsl(120,100%,50%)", MakeKolor(0, 255, 0)},
      {"hsl(-240,100%,50%)", MakeKolor(0, 255, 0)},
      {"hsla(0,100%,50%,0.25)", MakeKolor(255, 0, 0, 25)},
      {"hsl(0,0%,100%)", MakeKolor(255, 255, 255)},
      {"url(#id)", g_nilKolor},
      {"url(#id) blue", MakeKolor(0, 0, 255)},
      {"url(#id", g_nilKolor},
      {"url(#a) url(#b) red", g_nilKolor},
      {"Red", MakeKolor(255, 0, 0)},
      {"GreeN", MakeKolor(0, 128, 0)},
      {"YELLOWGREEN", MakeKolor(0x9a, 0xcd, 0x32)},
      {"NONE", g_nilKolor},
      {"Reddish", g_blackKolor},
      {"red", MakeKolor(255, 0, 0)},
      {"none", g_nilKolor},
      {"transparent", 0},
      {"", g_nilKolor},
      {"  ", g_nilKolor},
      {"grey", MakeKolor(128, 128, 128)},
      {"yellowgreen", MakeKolor(0x9a, 0xcd, 0x32)},
      {"rebeccapurple", g_blackKolor},
  };
  // Channels clamp to 0..255 (300 gives 255, -5 gives 0) and fractions are cut (254.9 gives 254).
  // A percent channel scales 255, so 50 % gives 127, and mixing percent and plain numbers gives
  // black. An unclosed rgb keeps the channels read so far. A lone url() gives nil, a colour after
  // it is used, and two url() references give nil. Names ignore case; an unknown name gives black,
  // and empty or blank text gives nil.
  for (const Case& c : cases) {
    EXPECT_EQ(KolorFromCssColor(QString::fromLatin1(c.text)), c.kolor) << c.text;
  }
}

TEST(Css, EveryColourNameHasTheStandardValue) {
  // Qt's colour names are the same standard keywords.
  int named = 0;
  // Qt's list includes transparent and rebeccapurple, which the reader maps to 0 and black in the
  // table above, so they are left out of the comparison.
  for (const QString& name : QColor::colorNames()) {
    if (name == QLatin1String("transparent") || name == QLatin1String("rebeccapurple")) continue;
    const QColor color = QColor::fromString(name);
    EXPECT_EQ(KolorFromCssColor(name), MakeKolor(color.red(), color.green(), color.blue())) << name.toStdString();
    ++named;
  }
  // The count keeps the loop from silently comparing fewer names than the 147 the reader is
  // expected to know.
  EXPECT_EQ(named, 147);
}

TEST(Css, ColourStringsRoundTrip) {
  // Opaque colours are written as rgb(), partial opacity as rgba() with the percent as a two-place
  // fraction (29 gives 0.29), zero opacity as transparent whatever the channels, and the nil
  // colour as none, which reads back as nil.
  EXPECT_EQ(CssColorString(MakeKolor(1, 2, 3)), QStringLiteral("rgb(1,2,3)"));
  EXPECT_EQ(CssColorString(MakeKolor(1, 2, 3, 29)), QStringLiteral("rgba(1,2,3,0.29)"));
  EXPECT_EQ(CssColorString(MakeKolor(9, 9, 9, 0)), QStringLiteral("transparent"));
  EXPECT_EQ(CssColorString(g_nilKolor), QStringLiteral("none"));
  EXPECT_EQ(KolorFromCssColor(CssColorString(g_nilKolor)), g_nilKolor);
  // Each of four channel patterns is written and read back at full opacity and at every opacity
  // from 1 to 99 in the top byte; each must come back exactly, so the two-place fraction has to
  // map back to the same percent.
  for (Kolor rgb : {Kolor(0x000000), Kolor(0x123456), Kolor(0xFFFFFF), Kolor(0x01FE7F)}) {
    const Kolor opaque = rgb | 0x64000000u;
    EXPECT_EQ(KolorFromCssColor(CssColorString(opaque)), opaque);
    for (int opacity = 1; opacity <= 99; ++opacity) {
      const Kolor k = rgb | Kolor(opacity) << 24;
      EXPECT_EQ(KolorFromCssColor(CssColorString(k)), k) << opacity;
    }
  }
}

TEST(Css, FontSizes) {
  struct Case {
    const char* value;
    double start;
    double points;
  };
  // Relative keywords scale by 1.5 (12 grows to 18 and shrinks to 8). Plain numbers and px are
  // pixels at three quarters of a point (16 gives 12), and results under 4 points become 4 (1px is
  // 0.75). Percent and em scale the start size, inches are 72 points (.5in gives 36), and absolute
  // keywords ignore the start (medium is 16 even from 30). Unknown, empty, negative or infinite
  // values leave the size alone, and huge finite ones stop at kMaxCssFontSize.
  const Case cases[] = {
      {"larger", 12, 18},
      {"smaller", 12, 8},
      {"1px", 12, 4},
      {"1", 12, 4},
      {"16", 12, 12},
      {"16px", 20, 12},
      {"12pt", 20, 12},
      {"150%", 12, 18},
      {"2em", 10, 20},
      {"X-LARGE", 12, 36},
      {"xx-small", 12, 6},
      {"medium", 30, 16},
      {"huge", 12, 12},
      {"", 12, 12},
      {"-5", 12, 12},
      {"1e999px", 12, 12},
      {"99999999", 12, kMaxCssFontSize},
      {".5in", 12, 36},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(AdjustCssFontSize(Font(c.start), QString::fromLatin1(c.value)).pointSizeF(), c.points) << c.value;
  }
}

TEST(Css, FontWeightsAndStyles) {
  // CSS weights map onto levels 0 to 15, with 100 at level 0 and 900 at level 15;
  // FontWeightForLevel clamps levels outside that range to Thin and Black.
  EXPECT_EQ(CssWeightLevel(700), 11);
  EXPECT_EQ(CssWeightLevel(400), 6);
  EXPECT_EQ(CssWeightLevel(100), 0);
  EXPECT_EQ(CssWeightLevel(900), 15);
  EXPECT_EQ(FontWeightForLevel(11), QFont::Bold);
  EXPECT_EQ(FontWeightForLevel(6), QFont::Normal);
  EXPECT_EQ(FontWeightForLevel(9), QFont::DemiBold);
  EXPECT_EQ(FontWeightForLevel(-3), QFont::Thin);
  EXPECT_EQ(FontWeightForLevel(99), QFont::Black);
  // For every level, going to a QFont weight, back to a level and out again must reach the same
  // weight, so the two mappings agree with each other.
  for (int level = 0; level < 16; ++level) {
    EXPECT_EQ(FontWeightForLevel(FontWeightLevel(FontWeightForLevel(level))), FontWeightForLevel(level)) << level;
  }

  const QFont plain = Font(12);
  EXPECT_EQ(AdjustCssFontWeight(plain, u"700").weight(), QFont::Bold);
  EXPECT_EQ(AdjustCssFontWeight(plain, u"300").weight(), QFont::Light);
  // A number outside the CSS range and an unknown keyword both leave the weight as it was.
  EXPECT_EQ(AdjustCssFontWeight(plain, u"950").weight(), plain.weight());
  EXPECT_EQ(AdjustCssFontWeight(plain, u"heavy").weight(), plain.weight());
  const QFont bold = AdjustCssFontWeight(plain, u"bold");
  EXPECT_TRUE(bold.bold());
  EXPECT_FALSE(AdjustCssFontWeight(bold, u"Normal").bold());
  // Relative keywords step from the current weight: from Normal, bolder gives Medium and lighter
  // gives Light; Black has no heavier step and stays Black.
  EXPECT_EQ(AdjustCssFontWeight(plain, u"bolder").weight(), QFont::Medium);
  EXPECT_EQ(AdjustCssFontWeight(plain, u"lighter").weight(), QFont::Light);
  QFont black = plain;
  black.setWeight(QFont::Black);
  EXPECT_EQ(AdjustCssFontWeight(black, u"bolder").weight(), QFont::Black);

  EXPECT_TRUE(AdjustCssFontStyle(plain, u"oblique").italic());
  EXPECT_FALSE(AdjustCssFontStyle(AdjustCssFontStyle(plain, u"italic"), u"normal").italic());
  // Only recognised style keywords change italics, so an unknown one leaves the font upright.
  EXPECT_FALSE(AdjustCssFontStyle(plain, u"slanted").italic());
  // The test expects this shorthand to return the bold font unchanged.
  EXPECT_EQ(AdjustCssFont(bold, u"italic 12px serif"), bold);
}

TEST(Css, FontFamilies) {
  const QFont start = Font(14);
  // Empty text, inherit and a list of uninstalled names all return the start font unchanged.
  EXPECT_EQ(AdjustCssFontFamily(start, u""), start);
  EXPECT_EQ(AdjustCssFontFamily(start, u"inherit"), start);
  EXPECT_EQ(AdjustCssFontFamily(start, u"'No Such Face', \"No Other\""), start);

  // The first installed item wins, keeping size and traits.
  QFont italic = start;
  italic.setItalic(true);
  // The uninstalled first name is passed over and the installed second one is taken before the
  // generic serif; italics and the 14-point size carry over.
  const QFont mono = AdjustCssFontFamily(italic, u"'No Such Face', \"DejaVu Sans Mono\", serif");
  EXPECT_EQ(QFontInfo(mono).family(), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_TRUE(mono.italic());
  EXPECT_DOUBLE_EQ(mono.pointSizeF(), 14);

  // Generic families become installed faces.
  for (const char16_t* generic : {u"serif", u"sans-serif", u"monospace", u"cursive", u"fantasy"}) {
    // Each generic family must resolve to an installed face, named without a '[' (the bracketed
    // foundry form), so that the result can be used as a plain family name.
    const QString family = FamilyForGenericFamily(generic);
    EXPECT_FALSE(family.isEmpty());
    EXPECT_TRUE(FontExists(family)) << family.toStdString();
    EXPECT_FALSE(family.contains(u'[')) << family.toStdString();
  }
  // A concrete family name is not a generic one, so the result is empty.
  EXPECT_TRUE(FamilyForGenericFamily(u"Helvetica").isEmpty());
  const QFont monospace = AdjustCssFontFamily(start, u"monospace");
  // The monospace result is judged by its letter advances rather than by the fixed-pitch flag, and
  // classifying it again must give monospace.
  EXPECT_TRUE(LatinLettersShareOneAdvance(monospace)) << QFontInfo(monospace).family().toStdString();
  EXPECT_EQ(GenericFamilyForFont(monospace), QStringLiteral("monospace"));
}

// The faces of a family's metrics that the font configuration may draw for
// it. make deps installs the URW faces.
const QStringList kArialFaces = {"Liberation Sans", "Nimbus Sans", "Arimo"};
const QStringList kTimesFaces = {"Liberation Serif", "Nimbus Roman", "Tinos"};
const QStringList kCourierFaces = {"Liberation Mono", "Nimbus Mono PS", "Cousine"};

// These checks do not stop the test: a missing URW face is reported, and the calling test goes on
// with whatever is installed.
void ExpectUrwFacesInstalled() {
  for (const char* family : {"Nimbus Sans", "Nimbus Roman", "Nimbus Mono PS", "P052", "C059"}) {
    EXPECT_TRUE(FontExists(QString::fromLatin1(family)))
        << family << " is missing: make deps installs it (fonts-urw-base35)";
  }
}

// An item the font system draws with a face of its own metrics is found
// where it stands; one it draws with another face (the face of its generic
// family, a dingbat face, a calligraphic one) gives way to any later item,
// a generic family included.
TEST(Css, FontFamiliesTakeAFaceOfTheItemsMetricsWhereItStands) {
  ExpectUrwFacesInstalled();
  const QFont start = Font(14);
  // The face that sans-serif draws here, which is the expected result for a family that has no
  // face of its metrics when it is listed before sans-serif.
  const QString sansSerif = DrawnFamilyName(AdjustCssFontFamily(start, u"sans-serif"));
  const struct {
    const char* name;
    QStringList faces;  // the faces of its metrics; none: it has no stand-in
  } rows[] = {{"Arial", kArialFaces},   {"Helvetica", kArialFaces},     {"Times New Roman", kTimesFaces},
              {"Times", kTimesFaces},   {"Courier New", kCourierFaces}, {"Courier", kCourierFaces},
              {"Impact", {}},           {"Comic Sans MS", {}},          {"Georgia", {}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QString family = QString::fromLatin1(row.name);
    if (FontExists(family)) continue;  // installed here: found as itself
    // The same name is tried alone, between unknown names, before an installed face and before a
    // generic family. For a name with faces of its metrics all four must draw the same face;
    // otherwise the later item wins.
    const QString alone = DrawnFamilyName(AdjustCssFontFamily(start, family));
    const QString amongOthers =
        DrawnFamilyName(AdjustCssFontFamily(start, QStringLiteral("'No Such Face', '%1', \"No Other\"").arg(family)));
    const QString beforeSerif = DrawnFamilyName(AdjustCssFontFamily(start, family + QStringLiteral(", DejaVu Serif")));
    const QString beforeGeneric = DrawnFamilyName(AdjustCssFontFamily(start, family + QStringLiteral(", sans-serif")));
    if (!row.faces.isEmpty()) {
      EXPECT_TRUE(row.faces.contains(alone)) << alone.toStdString();
      EXPECT_EQ(amongOthers, alone);
      EXPECT_EQ(beforeSerif, alone);
      EXPECT_EQ(beforeGeneric, alone);
    } else {
      EXPECT_EQ(amongOthers, alone);
      EXPECT_EQ(beforeSerif, QStringLiteral("DejaVu Serif"));
      EXPECT_EQ(beforeGeneric, sansSerif);
    }
    // The italic style and the size set before the family is applied survive it.
    const QFont italic = AdjustCssFontFamily(AdjustCssFontStyle(start, u"italic"), family);
    EXPECT_TRUE(italic.italic());
    EXPECT_DOUBLE_EQ(italic.pointSizeF(), 14);
  }
}

// Lists as office suites, chart tools and browsers write them, read as
// other renderers read them: the first item found, counting an item drawn
// with a face of its metrics as found, and a generic family where the list
// reaches it. A row whose faces are not installed here is skipped alone.
TEST(Css, FontListsFindTheirFirstItemAsOtherRenderersDo) {
  const QStringList& sans = kArialFaces;
  const QStringList& serif = kTimesFaces;
  const QStringList& mono = kCourierFaces;
  const struct {
    const char* list;
    const char* winner;  // the item found: a family, or a generic family
    QStringList faces;   // the faces of the winner's metrics (none: it is installed or generic)
  } rows[] = {
      {"Arial, Helvetica, sans-serif", "Arial", sans},
      {"'Times New Roman', Times, serif", "Times New Roman", serif},
      {"Helvetica, sans-serif", "Helvetica", sans},
      {"'Courier New', Courier, monospace", "Courier New", mono},
      {"Georgia, 'Times New Roman', serif", "Times New Roman", serif},
      {"Verdana, Arial, sans-serif", "Arial", sans},
      {"Arial, 'DejaVu Serif'", "Arial", sans},
      {"'Qq No Such Face', Helvetica", "Helvetica", sans},
      {"Impact, sans-serif", "sans-serif", {}},
      {"'Comic Sans MS', serif", "serif", {}},
      {"Impact, 'DejaVu Serif', sans-serif", "DejaVu Serif", {}},
      {"serif, Arial", "serif", {}},
      {"'DejaVu Sans Mono', Arial", "DejaVu Sans Mono", {}},
  };
  const QFont start = Font(14);
  int skipped = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.list);
    const QString winner = QString::fromLatin1(row.winner);
    // A generic winner expects the face that generic resolves to. A concrete winner expects itself
    // when installed, or else the face drawn for it with its foundry removed, and the row is
    // skipped when that face is not one of its metrics.
    QString expected = FamilyForGenericFamily(winner);
    if (expected.isEmpty()) {
      expected = FontExists(winner) ? winner : FamilyWithoutFoundry(DrawnFamily(winner));
      if (!FontExists(winner) && !row.faces.contains(expected)) {
        std::printf("skipped \"%s\": no face of %s's metrics here\n", row.list, row.winner);
        ++skipped;
        continue;
      }
    }
    const QFont font = AdjustCssFontFamily(start, QString::fromLatin1(row.list));
    EXPECT_EQ(DrawnFamilyName(font), expected);
    // The chosen family must be stored without a bracketed foundry suffix.
    EXPECT_FALSE(font.family().contains(u'['));
  }
  std::printf("%d of %d rows skipped\n", skipped, int(std::size(rows)));
}

TEST(Css, FamilyListsQuoteTheirNames) {
  // Items are trimmed, either quote mark is stripped, and empty items between commas are dropped.
  EXPECT_EQ(CssFamilyItems(u" Arial , 'Times New Roman',\"Courier New\" ,, serif"),
            (QStringList{"Arial", "Times New Roman", "Courier New", "serif"}));
  // Names are written in single quotes, or in double quotes when they hold a single quote, are
  // left out when they hold both marks, and generic families stay bare; the next check reads the
  // quoting back.
  EXPECT_EQ(CssFamilyList({"Arial", "O'Neil Sans", "Both'\"Marks", "serif"}),
            QStringLiteral("'Arial', \"O'Neil Sans\", serif"));
  EXPECT_EQ(CssFamilyItems(CssFamilyList({"Times New Roman", "O'Neil Sans"})),
            (QStringList{"Times New Roman", "O'Neil Sans"}));
}

// The font system's fixed-pitch flag misses faces whose files declare no
// spacing; their Latin letters, all of one advance, tell.
TEST(Css, FacesWhoseLettersShareOneAdvanceAreMonospace) {
  const struct {
    const char* family;
    bool monospace;
  } cases[] = {{"DejaVu Sans Mono", true}, {"Noto Sans Mono", true},    {"Noto Mono", true},
               {"Liberation Mono", true},  {"Nimbus Mono PS", true},    {"DejaVu Sans", false},
               {"Noto Sans", false},       {"Liberation Serif", false}, {"Nimbus Sans", false}};
  int checked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    const QString family = QString::fromLatin1(c.family);
    // Only installed families are checked, and the count afterwards makes sure at least one was.
    if (!QFontDatabase::families().contains(family)) continue;
    ++checked;
    const QFont font = FamilyFont(family);
    EXPECT_EQ(LatinLettersShareOneAdvance(font), c.monospace);
    // The generic classification must agree with the advance test for each face, whatever the
    // face's fixed-pitch flag says.
    EXPECT_EQ(GenericFamilyForFont(font) == QStringLiteral("monospace"), c.monospace);
  }
  EXPECT_GT(checked, 0);
}

// A face's generic family: fixed pitch says monospace; else the face's own
// classification (family class, then PANOSE) where it speaks; else the font
// configuration's generic for the family. Many faces leave their family class
// and PANOSE silent (the URW faces), and DejaVu Serif its family class.
TEST(Css, GenericFamiliesOfFaces) {
  const struct {
    int familyClass;
    const char* generic;  // "": the class does not tell
  } classes[] = {{0, ""},         {1, "serif"},   {2, "serif"},    {3, "serif"},  {4, "serif"},
                 {5, "serif"},    {6, ""},        {7, "serif"},    {8, "sans-serif"}, {9, "fantasy"},
                 {10, "cursive"}, {11, ""},       {12, "fantasy"}, {13, ""},      {255, ""}};
  for (const auto& c : classes) {
    // Family-class values with no mapping, 0 and 255 among them, give an empty string.
    EXPECT_EQ(GenericFamilyForFamilyClass(c.familyClass), QLatin1String(c.generic)) << c.familyClass;
  }
  // Family type, serif style, weight, proportion.
  const struct {
    std::vector<char> panose;
    const char* generic;
  } panoses[] = {{{2, 11, 6, 3}, "sans-serif"}, {{2, 2, 6, 3}, "serif"},    {{2, 6, 8, 3}, "serif"},
                 {{2, 10, 5, 3}, "serif"},      {{2, 15, 5, 3}, "sans-serif"}, {{2, 11, 7, 9}, "monospace"},
                 {{3, 0, 5, 3}, "cursive"},     {{4, 0, 5, 3}, "fantasy"},  {{5, 0, 5, 3}, "fantasy"},
                 {{0, 0, 0, 0}, ""},            {{2, 0, 0, 0}, ""},         {{2, 1, 0, 0}, ""},
                 {{2, 11}, ""}};
  for (const auto& p : panoses) {
    const QByteArray bytes(p.panose.data(), qsizetype(p.panose.size()));
    // Fewer than four PANOSE bytes, or zeros where the digits decide, give an empty string, as the
    // last rows show.
    EXPECT_EQ(GenericFamilyForPanose(bytes), QLatin1String(p.generic)) << bytes.toHex().toStdString();
  }
  ExpectUrwFacesInstalled();
  const struct {
    const char* family;
    const char* generic;
  } faces[] = {{"DejaVu Sans", "sans-serif"},  {"DejaVu Serif", "serif"},       {"DejaVu Sans Mono", "monospace"},
               {"Nimbus Sans", "sans-serif"},  {"Nimbus Roman", "serif"},       {"Nimbus Mono PS", "monospace"},
               {"P052", "serif"},              {"C059", "serif"}};
  for (const auto& face : faces) {
    SCOPED_TRACE(face.family);
    const QString family = QString::fromLatin1(face.family);
    // An uninstalled face counts as a failure here, not a skip.
    if (!FontExists(family)) {
      ADD_FAILURE() << face.family << " is not installed";
      continue;
    }
    EXPECT_EQ(GenericFamilyForFont(FamilyFont(family)), QLatin1String(face.generic));
  }
}
