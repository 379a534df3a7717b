/*
 * Checks Kolor, a packed colour whose low three bytes hold red, green and blue and whose top byte
 * holds an opacity meant to run from 0 to 100, as the rows bear out. The tests cover reading and
 * writing its text form, converting to and from QColor, derived greys and shades, palette-driven
 * system colours, display strings, and packing kolors, points and numbers into variants and
 * context words. The palette test changes both the application palette and g_darkMode, and
 * restores them before it ends.
 */
#include "support/Kolor.h"

#include "support/CSCore.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QPalette>
#include <QPointF>
#include <cmath>

// Each row pairs a text with the kolor that KolorFromString reads from it, and 0xFFFFFFFF is what
// every rejected text gives. Three parts mean opacity 100 (0x64), so {0, 128, 255} reads as
// 0x64FF8000: red 0 in the low byte, green 0x80, blue 0xFF.
TEST(Kolor, TextFormsReadAndWrite) {
  struct Row {
    const char* text;
    Kolor kolor;
  } rows[] = {
      {"{0, 128, 255}", 0x64FF8000},
      {"{0, 128, 255, 50}", 0x32FF8000},
      {"{255, 255, 255, 255}", 0xFFFFFFFF},  // how no colour writes itself
      {"{255, 255, 255, 0}", 0x00FFFFFF},    // transparent is kept
      {"{1,2,3}", 0xFFFFFFFF},               // no ", " separators
      {"{1, 2}", 0xFFFFFFFF},                // 8 characters or fewer
      {"{10, 20}x", 0xFFFFFFFF},             // fewer than three parts
      {"{0, 0, 0, 101}", 0xFFFFFFFF},        // opacity above 100
      {"{256, 0, 0}", 0xFFFFFFFF},           // channel out of range
      {"{-1, 0, 0}", 0xFFFFFFFF},
      {"{abc, 0, 0}", 0x64000000},           // unreadable numbers read as 0
      {"{0, 0, 0, 50, 9}", 0x32000000},      // parts past the fourth ignored
      {"{0, 0, 0, 50, 999}", 0x32000000},
      {"{1, 2, 3, }", 0x00030201},           // an empty part reads as 0
      {"{1, 2,, 3}", 0x64030201},            // a stray comma ends its number
      {"{1, 2,,3}x", 0xFFFFFFFF},            // "2,,3" is one part: only two
      {"{1, 2, 3 }x", 0x64030201},           // the braces themselves are not looked at
      {"", 0xFFFFFFFF},
  };
  for (const Row& row : rows) EXPECT_EQ(KolorFromString(QString::fromUtf8(row.text)), row.kolor) << row.text;

  // Writing drops the opacity only when it is exactly 100. g_nilKolor writes as four 255s, which
  // reads back as 0xFFFFFFFF because an opacity of 255 is rejected.
  EXPECT_EQ(NewKolorString(0x64FF8000), "{0, 128, 255}");
  EXPECT_EQ(NewKolorString(0x32FF8000), "{0, 128, 255, 50}");
  EXPECT_EQ(NewKolorString(g_nilKolor), "{255, 255, 255, 255}");
  // Round trips hold for opacities 0 to 100, fully transparent white and black included.
  for (Kolor k : {0x64FF8000u, 0x32010203u, 0x00FFFFFFu, 0x01000000u, 0x64000000u})
    EXPECT_EQ(KolorFromString(NewKolorString(k)), k);
}

// The text form as the records have always written it: three channels when
// the opacity is 100, four otherwise, whatever the opacity byte holds.
TEST(Kolor, TextOfEdgeValues) {
  struct Row {
    Kolor kolor;
    const char* text;
  } rows[] = {
      {0x00000000, "{0, 0, 0, 0}"},         {0x64000000, "{0, 0, 0}"},
      {0x64FFFFFF, "{255, 255, 255}"},      {0x640A0B0C, "{12, 11, 10}"},
      {0x01000000, "{0, 0, 0, 1}"},         {0x63FF0001, "{1, 0, 255, 99}"},
      {0x65000000, "{0, 0, 0, 101}"},       {0xFFFFFFFF, "{255, 255, 255, 255}"},
      {0x80FFFFFF, "{255, 255, 255, 128}"},
  };
  for (const Row& row : rows) {
    // KolorText and NewKolorString must give the same text. Opacity bytes above 100, such as 0x65
    // or 0x80, are written as their number, not refused.
    EXPECT_EQ(KolorText(row.kolor).view(), QLatin1String(row.text)) << std::hex << row.kolor;
    EXPECT_EQ(NewKolorString(row.kolor), QLatin1String(row.text)) << std::hex << row.kolor;
  }
}

// Opacity 0 is left out of the loop because a zero-alpha QColor converts to g_nilKolor (see
// ConversionsFromColor), so a transparent kolor would not come back unchanged.
TEST(Kolor, ColorRoundTripIsExactForEveryChannelAndOpacity) {
  for (int v = 0; v < 256; ++v) {
    for (int opacity = 1; opacity <= 100; ++opacity) {
      // The channels move differently so that a swapped byte would be caught; blue wraps, e.g. v =
      // 40 gives 280 & 0xFF = 24.
      const Kolor k = MakeKolor(v, 255 - v, (v * 7) & 0xFF, opacity);
      ASSERT_EQ(KolorFromColor(ColorFromKolor(k)), k) << std::hex << k;
    }
  }
}

// KolorFromColor turns invalid and zero-alpha colours into g_nilKolor. KolorFromColorCore keeps
// the channels at opacity 0, so red with alpha 0 gives 0x000000FF.
TEST(Kolor, ConversionsFromColor) {
  EXPECT_EQ(KolorFromColor(QColor()), g_nilKolor);
  EXPECT_EQ(KolorFromColor(QColor(255, 0, 0, 0)), g_nilKolor);
  EXPECT_LT(KolorFromColorCore(QColor(255, 0, 0, 0)), 0x01000000u);
  EXPECT_EQ(KolorFromColorCore(QColor(255, 0, 0, 0)), 0x000000FFu);
  // Components outside 0-1 are clamped, not wrapped.
  EXPECT_EQ(KolorFromColor(QColor::fromRgbF(1.5f, -0.5f, 0.5f, 1.0f)), MakeKolor(255, 0, 128, 100));
  // Other colour models go through RGB.
  EXPECT_EQ(KolorFromColor(QColor::fromHsv(0, 255, 255)), 0x640000FFu);
  // Opacity 0, any opacity above 100, and g_nilKolor all give a QColor with alpha 0.
  EXPECT_EQ(ColorFromKolor(0x00FF0000).alpha(), 0);
  EXPECT_EQ(ColorFromKolor(0x65000000).alpha(), 0);
  EXPECT_EQ(ColorFromKolor(g_nilKolor).alpha(), 0);
  // RemoveAlpha makes the colour opaque: half-transparent and fully transparent inputs come back
  // at opacity 100, and opaque ones are unchanged.
  EXPECT_EQ(KolorFromColor(RemoveAlpha(QColor(10, 20, 30, 128))), MakeKolor(10, 20, 30));
  EXPECT_EQ(KolorFromColor(RemoveAlpha(QColor(255, 255, 255, 0))), g_whiteKolor);
  EXPECT_EQ(RemoveAlpha(QColor(1, 2, 3)), QColor(1, 2, 3));
}

TEST(Kolor, TestsAndDerivedKolors) {
  // Visible means an opacity from 1 to 100. Valid only excludes g_nilKolor, so transparent white
  // is valid but not visible.
  EXPECT_TRUE(IsVisibleKolor(0x01000000));
  EXPECT_TRUE(IsVisibleKolor(0x64FFFFFF));
  EXPECT_FALSE(IsVisibleKolor(0x00FFFFFF));
  EXPECT_FALSE(IsVisibleKolor(0x65000000));
  EXPECT_TRUE(IsValidKolor(0x00FFFFFF));
  EXPECT_FALSE(IsValidKolor(g_nilKolor));
  EXPECT_TRUE(IsDarkKolor(g_blackKolor));
  EXPECT_FALSE(IsDarkKolor(g_whiteKolor));
  EXPECT_EQ(GrayscaleKolor(0x32102030) >> 24, 0x32u);
  EXPECT_EQ(GrayscaleKolor(0x32102030), 0x32232323u);  // trunc(0.3*48 + 0.59*32 + 0.11*16) = 35
  EXPECT_EQ(GrayscaleKolor(0x64808080), 0x64808080u);  // greys unchanged
  // The expected values fit adding 0x40 to each channel and capping at 0xFF: 0x10 becomes 0x50 and
  // 0xF0 becomes 0xFF, with opacity 0x32 kept.
  EXPECT_EQ(LightenKolor(0x32F01000), 0x32FF5040u);
  EXPECT_EQ(KolorFromColor(DarkenColor(0x64808080)), 0x64404040u);
}

TEST(Kolor, DerivedColours) {
  EXPECT_EQ(GrayscaleKolorCIE(0x32102030), 0x32222222u);  // trunc(0.212671*48 + 0.71516*32 + 0.072169*16) = 34
  EXPECT_EQ(KolorFromColor(LightenColor(0x64F01000)), 0x64FF5040u);
  // Not a grey: same hue and opacity, saturation * 0.4 + 0.6, brightness * 0.8.
  const QColor dark = DarkenColor(MakeKolor(200, 100, 100, 50));
  const QColor base = ColorFromKolor(MakeKolor(200, 100, 100, 50));
  EXPECT_NEAR(dark.hsvHueF(), base.hsvHueF(), 1e-3);
  EXPECT_NEAR(dark.hsvSaturationF(), base.hsvSaturationF() * 0.4 + 0.6, 1e-3);
  EXPECT_NEAR(dark.valueF(), base.valueF() * 0.8, 1e-3);
  EXPECT_NEAR(dark.alphaF(), 0.5, 1e-3);
}

TEST(Kolor, SystemColoursFollowThePalette) {
  const QPalette saved = QGuiApplication::palette();
  const bool savedDark = g_darkMode;
  QPalette palette = saved;
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 0x40, 0x80));
  palette.setColor(QPalette::Active, QPalette::Link, QColor(1, 2, 3));
  QGuiApplication::setPalette(palette);

  // With dark set to true, AccentColor lightens the highlight the same way, 0x40 per channel.
  EXPECT_EQ(KolorFromColor(AccentColor(false, g_nilKolor)), MakeKolor(0, 0x40, 0x80));
  EXPECT_EQ(KolorFromColor(AccentColor(true, g_nilKolor)), MakeKolor(0x40, 0x80, 0xC0));
  EXPECT_EQ(KolorFromColor(LinkColor()), MakeKolor(1, 2, 3));
  g_darkMode = false;
  EXPECT_EQ(KolorFromColor(LightenedHighlightColor()), MakeKolor(0, 0x40, 0x80));
  // In dark mode an opaque highlight is lightened; a translucent one gives grey 3.
  g_darkMode = true;
  EXPECT_EQ(KolorFromColor(LightenedHighlightColor()), MakeKolor(0x40, 0x80, 0xC0));
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 0x40, 0x80, 128));
  QGuiApplication::setPalette(palette);
  g_darkMode = true;  // a live kernel takes the appearance from the new palette
  // 0x64C0C0C0 is the fourth entry of the GrayColor table tested below.
  EXPECT_EQ(KolorFromColor(LightenedHighlightColor()), 0x64C0C0C0u);

  g_darkMode = savedDark;
  QGuiApplication::setPalette(saved);
}

TEST(Kolor, GrayColorTableAndOutOfRangeIndexes) {
  const Kolor expected[] = {0x00FFFFFF, 0x64FFFFFF, 0x64E0E0E0, 0x64C0C0C0,
                            0x64808080, 0x64404040, 0x64202020, 0x64000000};
  // Index 0 is transparent white; the rest are opaque greys that darken as the index grows.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(KolorFromColorCore(GrayColor(i)), expected[i]) << i;
  // Any index outside 0 to 7, INT32_MIN included, gives opaque black.
  for (int i : {-1, 8, 9, 1000, INT32_MIN}) EXPECT_EQ(KolorFromColorCore(GrayColor(i)), g_blackKolor) << i;
}

TEST(Kolor, DisplayStrings) {
  // Form 3 writes #RRGGBB, so blue 0xFF comes last, followed by the opacity percent when it is
  // below 100. Form 1 writes integer channels after the given prefix, and form 2 writes fractions
  // to two decimals.
  EXPECT_EQ(ColorDisplayString(0x32FF0000, 3), QStringLiteral("#0000FF  50%"));
  EXPECT_EQ(ColorDisplayString(0x64FF8000, 1, "RGB "), QStringLiteral("(RGB 0, 128, 255)"));
  EXPECT_EQ(ColorDisplayString(0x64FF8000, 2), QStringLiteral("(0.00, 0.50, 1.00)"));
  // An invisible kolor or an unknown form such as 7 gives an em dash.
  EXPECT_EQ(ColorDisplayString(0x00FF8000, 1), QStringLiteral("\u2014"));
  EXPECT_EQ(ColorDisplayString(0x64FF8000, 7), QStringLiteral("\u2014"));
}

TEST(Kolor, BoxingAndContextWords) {
  EXPECT_EQ(KolorValue(ValueWithKolor(0x32FF8001)), 0x32FF8001u);
  // A variant that holds something other than a kolor, or nothing at all, gives black.
  EXPECT_EQ(KolorValue(QVariant(QPointF(1, 2))), g_blackKolor);
  EXPECT_EQ(KolorValue(QVariant()), g_blackKolor);

  double x = 0, y = 0;
  // Coordinates are truncated toward zero, so -3.7 becomes -3 and 12.9 becomes 12.
  PointFromContext(ContextFromPoint(-3.7, 12.9), &x, &y);
  EXPECT_EQ(x, -3);
  EXPECT_EQ(y, 12);
  PointFromContext(ContextFromPoint(std::nan(""), -1e300), &x, &y);  // saturates, never UB
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);  // INT32_MIN keeps only its low 16 bits, which are 0
  // Floats survive the context word bit for bit, huge and tiny values included.
  for (float f : {0.0f, -1.5f, 3.25e10f, 1e-30f}) EXPECT_EQ(FloatFromContext(ContextFromFloat(f)), f);
  // Only the low 32 bits of the context word are read as the kolor.
  EXPECT_EQ(KolorFromContext(ClientContext(0x1234567864FF8000LL)), 0x64FF8000u);
  EXPECT_EQ(ContextValue(NumberWithContext(-42)), -42);
}
