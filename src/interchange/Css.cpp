/*
 * Converts between CSS text and the program's style values. Inline style strings go through
 * ParseCssString, which strips comments, splits the text into name/value pairs, maps each known
 * property name to an integer key with CssPropertyKey and passes the pair to a handler.
 * ParseCssStyleSheet reduces a style sheet to rules that carry a simple selector, its specificity
 * and the raw declaration text, which can later go through ParseCssString. KolorFromCssColor reads
 * hex, rgb/rgba, hsl/hsla, url fallbacks and colour keywords, and CssColorString writes a Kolor
 * back in a form that function reads. The font functions apply font-family, font-size, font-style
 * and font-weight values to a QFont, and classify a face as a CSS generic family from its OS/2
 * table.
 */
#include "interchange/Css.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/FontGenerics.h"
#include "support/Fonts.h"
#include "support/Measure.h"

namespace {

// ---- Tables ----

struct NamedKolor {
  // Lower-case keyword. Lookups binary-search the array case-insensitively on this field, so
  // entries must stay in ascending order.
  const char16_t* name;
  Kolor kolor;
};

// Sorted by name, compared exactly.
constexpr NamedKolor kCssColors[] = {
    {u"aliceblue", MakeKolor(0xf0, 0xf8, 0xff)},
    {u"antiquewhite", MakeKolor(0xfa, 0xeb, 0xd7)},
    {u"aqua", MakeKolor(0x00, 0xff, 0xff)},
    {u"aquamarine", MakeKolor(0x7f, 0xff, 0xd4)},
    {u"azure", MakeKolor(0xf0, 0xff, 0xff)},
    {u"beige", MakeKolor(0xf5, 0xf5, 0xdc)},
    {u"bisque", MakeKolor(0xff, 0xe4, 0xc4)},
    {u"black", MakeKolor(0x00, 0x00, 0x00)},
    {u"blanchedalmond", MakeKolor(0xff, 0xeb, 0xcd)},
    {u"blue", MakeKolor(0x00, 0x00, 0xff)},
    {u"blueviolet", MakeKolor(0x8a, 0x2b, 0xe2)},
    {u"brown", MakeKolor(0xa5, 0x2a, 0x2a)},
    {u"burlywood", MakeKolor(0xde, 0xb8, 0x87)},
    {u"cadetblue", MakeKolor(0x5f, 0x9e, 0xa0)},
    {u"chartreuse", MakeKolor(0x7f, 0xff, 0x00)},
    {u"chocolate", MakeKolor(0xd2, 0x69, 0x1e)},
    {u"coral", MakeKolor(0xff, 0x7f, 0x50)},
    {u"cornflowerblue", MakeKolor(0x64, 0x95, 0xed)},
    {u"cornsilk", MakeKolor(0xff, 0xf8, 0xdc)},
    {u"crimson", MakeKolor(0xdc, 0x14, 0x3c)},
    {u"cyan", MakeKolor(0x00, 0xff, 0xff)},
    {u"darkblue", MakeKolor(0x00, 0x00, 0x8b)},
    {u"darkcyan", MakeKolor(0x00, 0x8b, 0x8b)},
    {u"darkgoldenrod", MakeKolor(0xb8, 0x86, 0x0b)},
    {u"darkgray", MakeKolor(0xa9, 0xa9, 0xa9)},
    {u"darkgreen", MakeKolor(0x00, 0x64, 0x00)},
    {u"darkgrey", MakeKolor(0xa9, 0xa9, 0xa9)},
    {u"darkkhaki", MakeKolor(0xbd, 0xb7, 0x6b)},
    {u"darkmagenta", MakeKolor(0x8b, 0x00, 0x8b)},
    {u"darkolivegreen", MakeKolor(0x55, 0x6b, 0x2f)},
    {u"darkorange", MakeKolor(0xff, 0x8c, 0x00)},
    {u"darkorchid", MakeKolor(0x99, 0x32, 0xcc)},
    {u"darkred", MakeKolor(0x8b, 0x00, 0x00)},
    {u"darksalmon", MakeKolor(0xe9, 0x96, 0x7a)},
    {u"darkseagreen", MakeKolor(0x8f, 0xbc, 0x8f)},
    {u"darkslateblue", MakeKolor(0x48, 0x3d, 0x8b)},
    {u"darkslategray", MakeKolor(0x2f, 0x4f, 0x4f)},
    {u"darkslategrey", MakeKolor(0x2f, 0x4f, 0x4f)},
    {u"darkturquoise", MakeKolor(0x00, 0xce, 0xd1)},
    {u"darkviolet", MakeKolor(0x94, 0x00, 0xd3)},
    {u"deeppink", MakeKolor(0xff, 0x14, 0x93)},
    {u"deepskyblue", MakeKolor(0x00, 0xbf, 0xff)},
    {u"dimgray", MakeKolor(0x69, 0x69, 0x69)},
    {u"dimgrey", MakeKolor(0x69, 0x69, 0x69)},
    {u"dodgerblue", MakeKolor(0x1e, 0x90, 0xff)},
    {u"firebrick", MakeKolor(0xb2, 0x22, 0x22)},
    {u"floralwhite", MakeKolor(0xff, 0xfa, 0xf0)},
    {u"forestgreen", MakeKolor(0x22, 0x8b, 0x22)},
    {u"fuchsia", MakeKolor(0xff, 0x00, 0xff)},
    {u"gainsboro", MakeKolor(0xdc, 0xdc, 0xdc)},
    {u"ghostwhite", MakeKolor(0xf8, 0xf8, 0xff)},
    {u"gold", MakeKolor(0xff, 0xd7, 0x00)},
    {u"goldenrod", MakeKolor(0xda, 0xa5, 0x20)},
    {u"gray", MakeKolor(0x80, 0x80, 0x80)},
    {u"green", MakeKolor(0x00, 0x80, 0x00)},
    {u"greenyellow", MakeKolor(0xad, 0xff, 0x2f)},
    {u"grey", MakeKolor(0x80, 0x80, 0x80)},
    {u"honeydew", MakeKolor(0xf0, 0xff, 0xf0)},
    {u"hotpink", MakeKolor(0xff, 0x69, 0xb4)},
    {u"indianred", MakeKolor(0xcd, 0x5c, 0x5c)},
    {u"indigo", MakeKolor(0x4b, 0x00, 0x82)},
    {u"ivory", MakeKolor(0xff, 0xff, 0xf0)},
    {u"khaki", MakeKolor(0xf0, 0xe6, 0x8c)},
    {u"lavender", MakeKolor(0xe6, 0xe6, 0xfa)},
    {u"lavenderblush", MakeKolor(0xff, 0xf0, 0xf5)},
    {u"lawngreen", MakeKolor(0x7c, 0xfc, 0x00)},
    {u"lemonchiffon", MakeKolor(0xff, 0xfa, 0xcd)},
    {u"lightblue", MakeKolor(0xad, 0xd8, 0xe6)},
    {u"lightcoral", MakeKolor(0xf0, 0x80, 0x80)},
    {u"lightcyan", MakeKolor(0xe0, 0xff, 0xff)},
    {u"lightgoldenrodyellow", MakeKolor(0xfa, 0xfa, 0xd2)},
    {u"lightgray", MakeKolor(0xd3, 0xd3, 0xd3)},
    {u"lightgreen", MakeKolor(0x90, 0xee, 0x90)},
    {u"lightgrey", MakeKolor(0xd3, 0xd3, 0xd3)},
    {u"lightpink", MakeKolor(0xff, 0xb6, 0xc1)},
    {u"lightsalmon", MakeKolor(0xff, 0xa0, 0x7a)},
    {u"lightseagreen", MakeKolor(0x20, 0xb2, 0xaa)},
    {u"lightskyblue", MakeKolor(0x87, 0xce, 0xfa)},
    {u"lightslategray", MakeKolor(0x77, 0x88, 0x99)},
    {u"lightslategrey", MakeKolor(0x77, 0x88, 0x99)},
    {u"lightsteelblue", MakeKolor(0xb0, 0xc4, 0xde)},
    {u"lightyellow", MakeKolor(0xff, 0xff, 0xe0)},
    {u"lime", MakeKolor(0x00, 0xff, 0x00)},
    {u"limegreen", MakeKolor(0x32, 0xcd, 0x32)},
    {u"linen", MakeKolor(0xfa, 0xf0, 0xe6)},
    {u"magenta", MakeKolor(0xff, 0x00, 0xff)},
    {u"maroon", MakeKolor(0x80, 0x00, 0x00)},
    {u"mediumaquamarine", MakeKolor(0x66, 0xcd, 0xaa)},
    {u"mediumblue", MakeKolor(0x00, 0x00, 0xcd)},
    {u"mediumorchid", MakeKolor(0xba, 0x55, 0xd3)},
    {u"mediumpurple", MakeKolor(0x93, 0x70, 0xdb)},
    {u"mediumseagreen", MakeKolor(0x3c, 0xb3, 0x71)},
    {u"mediumslateblue", MakeKolor(0x7b, 0x68, 0xee)},
    {u"mediumspringgreen", MakeKolor(0x00, 0xfa, 0x9a)},
    {u"mediumturquoise", MakeKolor(0x48, 0xd1, 0xcc)},
    {u"mediumvioletred", MakeKolor(0xc7, 0x15, 0x85)},
    {u"midnightblue", MakeKolor(0x19, 0x19, 0x70)},
    {u"mintcream", MakeKolor(0xf5, 0xff, 0xfa)},
    {u"mistyrose", MakeKolor(0xff, 0xe4, 0xe1)},
    {u"moccasin", MakeKolor(0xff, 0xe4, 0xb5)},
    {u"navajowhite", MakeKolor(0xff, 0xde, 0xad)},
    {u"navy", MakeKolor(0x00, 0x00, 0x80)},
    {u"none", g_nilKolor},
    {u"oldlace", MakeKolor(0xfd, 0xf5, 0xe6)},
    {u"olive", MakeKolor(0x80, 0x80, 0x00)},
    {u"olivedrab", MakeKolor(0x6b, 0x8e, 0x23)},
    {u"orange", MakeKolor(0xff, 0xa5, 0x00)},
    {u"orangered", MakeKolor(0xff, 0x45, 0x00)},
    {u"orchid", MakeKolor(0xda, 0x70, 0xd6)},
    {u"palegoldenrod", MakeKolor(0xee, 0xe8, 0xaa)},
    {u"palegreen", MakeKolor(0x98, 0xfb, 0x98)},
    {u"paleturquoise", MakeKolor(0xaf, 0xee, 0xee)},
    {u"palevioletred", MakeKolor(0xdb, 0x70, 0x93)},
    {u"papayawhip", MakeKolor(0xff, 0xef, 0xd5)},
    {u"peachpuff", MakeKolor(0xff, 0xda, 0xb9)},
    {u"peru", MakeKolor(0xcd, 0x85, 0x3f)},
    {u"pink", MakeKolor(0xff, 0xc0, 0xcb)},
    {u"plum", MakeKolor(0xdd, 0xa0, 0xdd)},
    {u"powderblue", MakeKolor(0xb0, 0xe0, 0xe6)},
    {u"purple", MakeKolor(0x80, 0x00, 0x80)},
    {u"red", MakeKolor(0xff, 0x00, 0x00)},
    {u"rosybrown", MakeKolor(0xbc, 0x8f, 0x8f)},
    {u"royalblue", MakeKolor(0x41, 0x69, 0xe1)},
    {u"saddlebrown", MakeKolor(0x8b, 0x45, 0x13)},
    {u"salmon", MakeKolor(0xfa, 0x80, 0x72)},
    {u"sandybrown", MakeKolor(0xf4, 0xa4, 0x60)},
    {u"seagreen", MakeKolor(0x2e, 0x8b, 0x57)},
    {u"seashell", MakeKolor(0xff, 0xf5, 0xee)},
    {u"sienna", MakeKolor(0xa0, 0x52, 0x2d)},
    {u"silver", MakeKolor(0xc0, 0xc0, 0xc0)},
    {u"skyblue", MakeKolor(0x87, 0xce, 0xeb)},
    {u"slateblue", MakeKolor(0x6a, 0x5a, 0xcd)},
    {u"slategray", MakeKolor(0x70, 0x80, 0x90)},
    {u"slategrey", MakeKolor(0x70, 0x80, 0x90)},
    {u"snow", MakeKolor(0xff, 0xfa, 0xfa)},
    {u"springgreen", MakeKolor(0x00, 0xff, 0x7f)},
    {u"steelblue", MakeKolor(0x46, 0x82, 0xb4)},
    {u"tan", MakeKolor(0xd2, 0xb4, 0x8c)},
    {u"teal", MakeKolor(0x00, 0x80, 0x80)},
    {u"thistle", MakeKolor(0xd8, 0xbf, 0xd8)},
    {u"tomato", MakeKolor(0xff, 0x63, 0x47)},
    {u"transparent", 0},
    {u"turquoise", MakeKolor(0x40, 0xe0, 0xd0)},
    {u"violet", MakeKolor(0xee, 0x82, 0xee)},
    {u"wheat", MakeKolor(0xf5, 0xde, 0xb3)},
    {u"white", MakeKolor(0xff, 0xff, 0xff)},
    {u"whitesmoke", MakeKolor(0xf5, 0xf5, 0xf5)},
    {u"yellow", MakeKolor(0xff, 0xff, 0x00)},
    {u"yellowgreen", MakeKolor(0x9a, 0xcd, 0x32)},
};
constexpr size_t kCssColorCount = sizeof(kCssColors) / sizeof(kCssColors[0]);
// Adding or removing a colour breaks the build until this count is updated, which guards the table
// against accidental edits.
static_assert(kCssColorCount == 149);

// Sorted; position 0 is blank so that keys start at 1.
constexpr std::array<const char16_t*, 26> kCssProperties = {
    u"",
    u"color",
    u"fill",
    u"fill-opacity",
    u"fill-rule",
    u"font",
    u"font-family",
    u"font-size",
    u"font-style",
    u"font-weight",
    u"inline-size",
    u"offset",
    u"opacity",
    u"stop-color",
    u"stop-opacity",
    u"stroke",
    u"stroke-dasharray",
    u"stroke-dashoffset",
    u"stroke-linecap",
    u"stroke-linejoin",
    u"stroke-miterlimit",
    u"stroke-opacity",
    u"stroke-width",
    u"text-align",
    u"text-anchor",
    u"text-decoration",
};

// Uses Qt's Unicode test, so tabs, newlines and Unicode separators split tokens as well as the
// ASCII space.
bool IsSpace(QChar c) {
  return c.isSpace();
}

// ---- Numbers ----

// Reads a plain decimal number (digits with at most one point) at `pos`;
// false when there is none. `hadPoint` tells whether it has a fraction.
bool ScanDecimal(QStringView text, qsizetype& pos, double* value, bool* hadPoint) {
  // On failure pos is restored here, so the caller can try another reading at the same position.
  const qsizetype start = pos;
  bool point = false;
  bool digits = false;
  while (pos < text.size()) {
    const QChar c = text[pos];
    if (c.isDigit() && c.unicode() < 128) {
      digits = true;
    } else if (c == QLatin1Char('.') && !point) {
      point = true;
    } else {
      break;
    }
    ++pos;
  }
  // A lone "." or an empty run has no digits and is not a number.
  if (!digits) {
    pos = start;
    return false;
  }
  bool ok = false;
  *value = text.mid(start, pos - start).toDouble(&ok);
  if (hadPoint) *hadPoint = point;
  return ok;
}

// Reads an optionally signed real number with exponent; false when none.
bool ScanReal(QStringView text, qsizetype& pos, double* value) {
  // Works on a copy of the position so that pos moves only when a whole finite number is read.
  qsizetype end = pos;
  if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+'))) ++end;
  qsizetype digitsStart = end;
  double ignored = 0;
  // ScanDecimal only finds where the mantissa ends; the value comes from parsing the full text,
  // exponent included, below.
  if (!ScanDecimal(text, end, &ignored, nullptr)) return false;
  (void)digitsStart;
  // An exponent counts only when at least one digit follows it: in "2em" the "e" is followed by
  // "m", so "2" is read and "em" stays for the caller.
  if (end < text.size() && (text[end] == QLatin1Char('e') || text[end] == QLatin1Char('E'))) {
    qsizetype exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == QLatin1Char('-') || text[exponent] == QLatin1Char('+')))
      ++exponent;
    const qsizetype digits = exponent;
    while (exponent < text.size() && text[exponent].isDigit() && text[exponent].unicode() < 128) ++exponent;
    if (exponent > digits) end = exponent;
  }
  bool ok = false;
  const double number = text.mid(pos, end - pos).toDouble(&ok);
  if (!ok || !std::isfinite(number)) return false;
  *value = number;
  pos = end;
  return true;
}

// ---- Colour functions ----

int HexDigit(QChar c) {
  // Any character that is not a hex digit reads as 0 instead of failing, so a malformed hex colour
  // still yields a colour.
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return 0;
}

// Three digits widen by 17 each: "#f80" gives (255, 136, 0). Eight digits add an opacity
// percentage: an alpha of "cc" is 204, and 204 * 100 / 255 rounds to 80. Five digits use only the
// first three, seven use only the first six, and an empty "#" gives black.
Kolor HexColor(QStringView digits) {
  // Digits that are missing count as 0, as do characters that are none.
  auto at = [digits](qsizetype i) { return i < digits.size() ? HexDigit(digits[i]) : 0; };
  // Four and eight digits carry an alpha after the colour.
  auto opacity = [](int alpha) { return int(std::lround(alpha * 100.0 / 255.0)); };
  if (digits.size() == 4) return MakeKolor(at(0) * 17, at(1) * 17, at(2) * 17, opacity(at(3) * 17));
  if (digits.size() < 6) return MakeKolor(at(0) * 17, at(1) * 17, at(2) * 17);
  const Kolor kolor = MakeKolor(at(0) * 16 + at(1), at(2) * 16 + at(3), at(4) * 16 + at(5));
  if (digits.size() == 8) return MakeKolor(KolorRed(kolor), KolorGreen(kolor), KolorBlue(kolor), opacity(at(6) * 16 + at(7)));
  return kolor;
}

// Red, green, blue and an opacity; anything after a fourth component is not read.
constexpr int kMaxColorComponents = 4;

// The components of a colour function from the text after its "(", each
// limited to 0 ... 1; `count` tells how many were read. The first may be a
// hue (any real number, unscaled) when `hue` is set. `mixed`, when given,
// is set when the first three mix percentages with plain numbers.
int ReadComponents(QStringView text, bool hue, std::array<double, kMaxColorComponents>* components,
                   bool* mixed = nullptr) {
  // Each slot not reached keeps the value the caller placed there before the call, which is how a
  // missing opacity stays opaque.
  int count = 0;
  int percents = 0, numbers = 0;
  qsizetype pos = 0;
  while (count < kMaxColorComponents) {
    while (pos < text.size() && (IsSpace(text[pos]) || text[pos] == QLatin1Char(','))) ++pos;
    // Commas and white space are both separators, so "rgb(1 2 3)" and "rgb(1,2,3)" read alike. The
    // loop ends at ")", at the end of the text, or at the first token that is not a number.
    if (pos >= text.size() || text[pos] == QLatin1Char(')')) break;
    // In hue mode the first component is stored unclamped, in degrees, and the caller normalises
    // it.
    if (hue && count == 0) {
      double value = 0;
      if (!ScanReal(text, pos, &value)) break;
      // A unit such as "deg" is skipped; the number is in degrees.
      while (pos < text.size() && text[pos].isLetter()) ++pos;
      (*components)[count++] = value;
      continue;
    }
    // The sign is taken here and not by ScanDecimal; any negative component is later stored as 0.
    bool negative = false;
    if (text[pos] == QLatin1Char('-')) {
      negative = true;
      ++pos;
    } else if (text[pos] == QLatin1Char('+')) {
      ++pos;
    }
    double value = 0;
    bool hadPoint = false;
    if (!ScanDecimal(text, pos, &value, &hadPoint)) break;
    const bool percent = pos < text.size() && text[pos] == QLatin1Char('%');
    // Only the first three components count toward the percentage/number mix; the opacity may use
    // either form.
    if (count < 3) ++(percent ? percents : numbers);
    if (percent) {
      ++pos;
      value /= 100.0;
    } else if (count < 3 && (!hue || !hadPoint)) {
      // Red, green and blue numbers are on the 0-255 scale, with a fraction
      // too ("127.5" is half way); the opacity is a fraction however it is
      // written (an opacity of 1 is opaque).
      value = std::min(value, 255.0) / 255.0;
    }
    (*components)[count++] = negative ? 0.0 : std::clamp(value, 0.0, 1.0);
  }
  if (mixed) *mixed = percents > 0 && numbers > 0;
  // The count is returned, but both callers rely on their prefilled defaults instead.
  return count;
}

int ByteOf(double fraction) {
  // Truncates instead of rounding, so 0.5 gives 127. The small epsilon keeps a byte that was
  // divided by 255 from dropping one after multiplying back: 128 / 255 * 255 may come out just
  // under 128.
  return int(std::clamp(fraction, 0.0, 1.0) * 255.0 + 1e-9);
}
int OpacityOf(double fraction) {
  // Opacity is a whole percentage: 0.5 gives 50 and 0.333 gives 33.
  return int(std::lround(std::clamp(fraction, 0.0, 1.0) * 100.0));
}

// Returns one RGB channel for a hue in 0 ... 1. The hue is wrapped once because callers pass the
// hue shifted by ±1/3. The channel rises from t1 to t2 over the first sixth, stays at t2 up to one
// half, falls back to t1 by two thirds, and stays at t1 after that.
double HueToRgb(double t1, double t2, double hue) {
  if (hue < 0) hue += 1;
  if (hue > 1) hue -= 1;
  if (hue * 6 < 1) return t1 + (t2 - t1) * hue * 6;
  if (hue * 2 < 1) return t2;
  if (hue * 3 < 2) return t1 + (t2 - t1) * (2.0 / 3.0 - hue) * 6;
  return t1;
}

// The prefilled opacity of 1 makes three components opaque. The "rgb(" and "rgba(" prefixes both
// lead here, so either one takes an optional fourth component.
Kolor RgbFunction(QStringView arguments) {
  std::array<double, kMaxColorComponents> c{0, 0, 0, 1};
  bool mixed = false;
  ReadComponents(arguments, false, &c, &mixed);
  // Red, green and blue are all numbers or all percentages; a mix is no
  // colour, read as black like an unknown name.
  if (mixed) return g_blackKolor;
  return MakeKolor(ByteOf(c[0]), ByteOf(c[1]), ByteOf(c[2]), OpacityOf(c[3]));
}

// Example: hsl(0, 100%, 50%) has t2 = 1 and t1 = 0. Red at hue 1/3 falls in the t2 plateau and
// gives 255. Green at hue 0 is on the rising ramp start and gives 0. Blue, wrapped to 2/3, gives
// t1 = 0. The result is pure red.
Kolor HslFunction(QStringView arguments) {
  std::array<double, kMaxColorComponents> c{0, 0, 0, 1};
  ReadComponents(arguments, true, &c);
  // Normalises any angle into 0 ... 1: -120 becomes 240, which becomes 0.667.
  double hue = std::fmod(c[0], 360.0);
  if (hue < 0) hue += 360.0;
  hue /= 360.0;
  const double saturation = c[1];
  const double lightness = c[2];
  // Lightness at or below one half scales the saturation; above it, the colour mixes toward white.
  const double t2 = lightness <= 0.5 ? lightness * (saturation + 1) : lightness + saturation - lightness * saturation;
  const double t1 = lightness * 2 - t2;
  return MakeKolor(ByteOf(HueToRgb(t1, t2, hue + 1.0 / 3.0)), ByteOf(HueToRgb(t1, t2, hue)),
                   ByteOf(HueToRgb(t1, t2, hue - 1.0 / 3.0)), OpacityOf(c[3]));
}

// The match is case-insensitive and includes the "(". The arguments returned are the rest of the
// text, closing ")" included, which ReadComponents treats as its end mark.
bool StartsWithFunction(QStringView text, QStringView name, QStringView* arguments) {
  if (!text.startsWith(name, Qt::CaseInsensitive)) return false;
  *arguments = text.mid(name.size());
  return true;
}

// ---- Fonts ----

constexpr std::array<QFont::Weight, 16> kWeightLevels = {
    QFont::Thin,      QFont::Thin,      QFont::ExtraLight, QFont::Light,    QFont::Light, QFont::Normal,
    QFont::Normal,    QFont::Medium,    QFont::Medium,     QFont::DemiBold, QFont::Bold,  QFont::Bold,
    QFont::ExtraBold, QFont::ExtraBold, QFont::Black,      QFont::Black};

// Qt's nine named weights in ascending order; StepWeight moves one rung along this ladder.
constexpr std::array<QFont::Weight, 9> kWeightLadder = {QFont::Thin,   QFont::ExtraLight, QFont::Light,
                                                        QFont::Normal, QFont::Medium,     QFont::DemiBold,
                                                        QFont::Bold,   QFont::ExtraBold,  QFont::Black};

// Example: Normal going bolder starts at Normal's rung and steps to Medium. A weight between
// Normal and Medium first rounds up to Medium when going bolder, then steps to DemiBold; going
// lighter from the same weight steps from Normal to Light. The ends clamp, so Black stays Black.
QFont::Weight StepWeight(QFont::Weight weight, int direction) {
  // The ladder's nearest rung at or below the weight, then one step.
  qsizetype index = 0;
  for (qsizetype i = 0; i < qsizetype(kWeightLadder.size()); ++i) {
    if (kWeightLadder[size_t(i)] <= weight) index = i;
  }
  if (direction > 0 && kWeightLadder[size_t(index)] < weight) ++index;
  index = std::clamp<qsizetype>(index + direction, 0, qsizetype(kWeightLadder.size()) - 1);
  return kWeightLadder[size_t(index)];
}

// Whether every Latin letter of the face has one advance: the font system's
// fixed-pitch flag misses faces whose files declare no spacing.
bool LatinLettersShareOneAdvance(const QFont& font) {
  // Faces that Qt cannot load as raw fonts are treated as proportional.
  const QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid()) return false;
  static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const QList<quint32> glyphs = raw.glyphIndexesForString(letters);
  // All 52 letters must map to real glyphs, since glyph index 0 is the missing-glyph box. A face
  // that lacks any of them is not judged monospaced.
  if (glyphs.size() != letters.size() || glyphs.contains(0u)) return false;
  const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
  // The first advance must be positive; this also rejects NaN, and it gives the relative tolerance
  // below a usable base.
  if (advances.isEmpty() || !(advances.front().x() > 0)) return false;
  const double first = advances.front().x();
  // Advances match within 0.1% of the first one: with a first advance of 600 units, each letter
  // must be within 0.6 of it.
  return std::all_of(advances.begin(), advances.end(),
                     [first](const QPointF& advance) { return std::fabs(advance.x() - first) < first * 1e-3; });
}

bool IsMonospacedFont(const QFont& font) {
  // The fixed-pitch flag is tried first, and the glyph measurement runs only when that flag says
  // no.
  return QFontInfo(font).fixedPitch() || LatinLettersShareOneAdvance(font);
}

// Apart from the family, the font keeps the default QFont's traits.
QFont FamilyFont(const QString& family) {
  QFont font;
  font.setFamilies({family});
  return font;
}

// The family with the current font's traits, weight and size.
QFont WithFamily(const QFont& font, const QString& family) {
  QFont result(font);
  result.setFamilies({family});
  return result;
}

}  // namespace

// Keys are positions in kCssProperties: "color" is 1, "fill" is 2 and "stroke" is 15, so inserting
// a property renumbers every later key. The case-insensitive binary search relies on the table
// being all lower case and sorted.
int CssPropertyKey(QStringView name) {
  const auto begin = kCssProperties.begin() + 1;
  const auto found = std::lower_bound(begin, kCssProperties.end(), name, [](const char16_t* entry, QStringView key) {
    return QStringView(entry).compare(key, Qt::CaseInsensitive) < 0;
  });
  // The lower bound is only the insertion point, so an exact case-insensitive compare confirms the
  // hit.
  if (found != kCssProperties.end() && QStringView(*found).compare(name, Qt::CaseInsensitive) == 0)
    return int(found - kCssProperties.begin());
  // Hidden layers are written as style="display:none".
  if (name.compare(u"display", Qt::CaseInsensitive) == 0) return kCssDisplay;
  // Properties outside the sorted table get their own key constants and are matched one by one.
  if (name.compare(u"visibility", Qt::CaseInsensitive) == 0) return kCssVisibility;
  if (name.compare(u"clip-path", Qt::CaseInsensitive) == 0) return kCssClipPath;
  if (name.compare(u"mask", Qt::CaseInsensitive) == 0) return kCssMask;
  if (name.compare(u"filter", Qt::CaseInsensitive) == 0) return kCssFilter;
  for (const char16_t* marker : {u"marker", u"marker-start", u"marker-mid", u"marker-end"})
    if (name.compare(marker, Qt::CaseInsensitive) == 0) return kCssMarker;
  // 0 means an unknown property, and ParseCssString drops such declarations.
  return 0;
}

QString WithoutCssComments(QStringView text) {
  QString result;
  qsizetype pos = 0;
  for (;;) {
    const qsizetype open = text.indexOf(u"/*", pos);
    if (open < 0) break;
    result += text.mid(pos, open - pos);
    // A comment reads as white space; one left open runs to the end.
    result += QLatin1Char(' ');
    const qsizetype close = text.indexOf(u"*/", open + 2);
    if (close < 0) return result;
    pos = close + 2;
  }
  // With no comment found, nothing was appended, so the whole text is returned as it is.
  if (pos == 0) return text.toString();
  result += text.mid(pos);
  return result;
}

void ParseCssString(QStringView original, const CssHandler& handler) {
  const QString uncommented =
      original.contains(u"/*") ? WithoutCssComments(original) : QString();
  const QStringView text = uncommented.isNull() ? original : QStringView(uncommented);
  qsizetype pos = 0;
  const qsizetype end = text.size();
  for (;;) {
    while (pos < end && IsSpace(text[pos])) ++pos;
    if (pos >= end) return;
    const QChar first = text[pos];
    // A name must start with a letter, "-" or "_"; any other character stops parsing, and all
    // declarations after it are dropped.
    if (!first.isLetter() && first != QLatin1Char('-') && first != QLatin1Char('_')) return;
    const qsizetype nameStart = pos;
    while (pos < end) {
      const QChar c = text[pos];
      // ":" and ";" are punctuation, so the name ends at either one or at white space.
      if (IsSpace(c) || (c.isPunct() && c != QLatin1Char('-') && c != QLatin1Char('_'))) break;
      ++pos;
    }
    const QStringView name = text.mid(nameStart, pos - nameStart);
    while (pos < end && IsSpace(text[pos])) ++pos;
    QString value;
    if (pos < end) {
      // A bare name followed by ";" is reported with an empty value.
      if (text[pos] == QLatin1Char(';')) {
        ++pos;
      } else if (text[pos] == QLatin1Char(':')) {
        ++pos;
        while (pos < end && IsSpace(text[pos])) ++pos;
        const qsizetype valueStart = pos;
        while (pos < end && text[pos] != QLatin1Char(';')) ++pos;
        qsizetype valueEnd = pos;
        while (valueEnd > valueStart && IsSpace(text[valueEnd - 1])) --valueEnd;
        value = text.mid(valueStart, valueEnd - valueStart).toString();
        if (pos < end) ++pos;
      } else {
        return;
      }
    }
    // Example: "fill: red; stroke:blue" calls the handler with (2, "red") and then (15, "blue"). A
    // name at the end with no colon is passed with an empty value.
    if (const int key = CssPropertyKey(name)) handler(key, value);
  }
}

namespace {

bool IsIdentifierChar(QChar c) {
  // Any non-ASCII character counts as part of an identifier, as CSS allows.
  return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

// An identifier at `pos` (not starting with a digit); empty when none.
QStringView ScanIdentifier(QStringView text, qsizetype& pos) {
  const qsizetype start = pos;
  // A leading digit yields an empty identifier and leaves pos where it was.
  if (pos < text.size() && text[pos].isDigit()) return {};
  while (pos < text.size() && IsIdentifierChar(text[pos])) ++pos;
  return text.mid(start, pos - start);
}

// A selector of the forms the sheet reader takes; false for any other.
bool ParseSimpleSelector(QStringView selector, CssRule* rule) {
  qsizetype pos = 0;
  const QStringView type = ScanIdentifier(selector, pos);
  rule->type = type.toString();
  rule->specificity = type.isEmpty() ? 0 : 1;
  if (pos < selector.size()) {
    const QChar mark = selector[pos++];
    const QStringView name = ScanIdentifier(selector, pos);
    // A mark other than "." or "#", such as "*" or ">", rejects the selector, as does a mark with
    // no name after it.
    if (name.isEmpty() || (mark != QLatin1Char('.') && mark != QLatin1Char('#'))) return false;
    if (mark == QLatin1Char('.')) {
      rule->className = name.toString();
      rule->specificity += 10;
    } else {
      rule->id = name.toString();
      rule->specificity += 100;
    }
  }
  // Anything after the single class or id, as in "a.b.c", rejects the selector. An empty selector
  // scores 0 and is rejected too.
  return pos == selector.size() && rule->specificity > 0;
}

}  // namespace

// At most `limit` rules are produced, counting one rule per accepted selector; a limit of 0 yields
// none.
std::vector<CssRule> ParseCssStyleSheet(QStringView original, size_t limit) {
  const QString text = WithoutCssComments(original);
  std::vector<CssRule> rules;
  const qsizetype n = text.size();
  qsizetype pos = 0;
  while (pos < n && rules.size() < limit) {
    const qsizetype open = text.indexOf(QLatin1Char('{'), pos);
    if (open < 0) break;
    // The prelude is everything between the end of the previous block and this "{".
    QStringView prelude = QStringView(text).mid(pos, open - pos).trimmed();
    // The block, to its matching brace.
    int depth = 1;
    qsizetype q = open + 1;
    bool nested = false;
    // Counts brace depth to find the "}" that closes this block.
    for (; q < n && depth > 0; ++q) {
      if (text[q] == QLatin1Char('{')) {
        ++depth;
        nested = true;
      } else if (text[q] == QLatin1Char('}')) {
        --depth;
      }
    }
    // An unclosed block runs to the end of the text, and the outer loop then stops.
    const qsizetype close = depth == 0 ? q - 1 : n;
    pos = q;
    // At-rules that end with ";" before this rule ("@import ...;") go;
    // one with a block of its own ("@media", "@font-face") goes with it.
    while (prelude.startsWith(QLatin1Char('@'))) {
      const qsizetype semicolon = prelude.indexOf(QLatin1Char(';'));
      if (semicolon < 0) break;
      prelude = prelude.mid(semicolon + 1).trimmed();
    }
    // A block that contains braces belongs to an at-rule such as "@media" and is skipped as a
    // whole, nested rules included.
    if (prelude.isEmpty() || prelude.startsWith(QLatin1Char('@')) || nested) continue;
    // One copy of the declaration text is shared by every selector in a comma list: "rect, .a {
    // fill: red }" gives two rules with the same declarations.
    const QString declarations = QStringView(text).mid(open + 1, close - open - 1).trimmed().toString();
    for (const QStringView selector : prelude.split(QLatin1Char(','))) {
      CssRule rule;
      // An invalid selector in a list drops only itself; the others still produce rules.
      if (!ParseSimpleSelector(selector.trimmed(), &rule)) continue;
      rule.declarations = declarations;
      rules.push_back(std::move(rule));
      // The limit is checked inside the list too, so a long selector list cannot overshoot it.
      if (rules.size() >= limit) break;
    }
  }
  return rules;
}

Kolor KolorFromCssColor(QStringView text) {
  text = text.trimmed();
  // Empty text gives g_nilKolor, meaning no colour. An unreadable value gives black at the end
  // instead.
  if (text.isEmpty()) return g_nilKolor;
  if (text[0] == QLatin1Char('#')) return HexColor(text.mid(1));
  QStringView arguments;
  if (StartsWithFunction(text, u"rgba(", &arguments) || StartsWithFunction(text, u"rgb(", &arguments))
    return RgbFunction(arguments);
  if (StartsWithFunction(text, u"hsla(", &arguments) || StartsWithFunction(text, u"hsl(", &arguments))
    return HslFunction(arguments);
  // A paint-server reference has no colour of its own. Only the fallback after its ")" is read:
  // "url(#g) red" gives red, and "url(#g)" alone gives no colour.
  if (StartsWithFunction(text, u"url(", &arguments)) {
    const qsizetype close = arguments.indexOf(QLatin1Char(')'));
    if (close < 0) return g_nilKolor;
    const QStringView fallback = arguments.mid(close + 1).trimmed();
    // A fallback is read once: a second url gives no colour.
    if (fallback.isEmpty() || fallback.startsWith(u"url(", Qt::CaseInsensitive)) return g_nilKolor;
    // The recursion is bounded, because a fallback that is itself a url is refused above.
    return KolorFromCssColor(fallback);
  }
  // Colour keywords match in any case, as CSS keywords do; the table's
  // names are all lower case.
  const auto found = std::lower_bound(std::begin(kCssColors), std::end(kCssColors), text,
                                      [](const NamedKolor& entry, QStringView name) {
                                        return QStringView(entry.name).compare(name, Qt::CaseInsensitive) < 0;
                                      });
  if (found != std::end(kCssColors) && QStringView(found->name).compare(text, Qt::CaseInsensitive) == 0)
    return found->kolor;
  // Unknown keywords read as black.
  return g_blackKolor;
}

QString CssColorString(Kolor kolor) {
  // Opacity is a percentage. A value above 100 is written as the keyword "none", which
  // KolorFromCssColor maps back to g_nilKolor through the table.
  const int opacity = KolorOpacity(kolor);
  if (opacity > 100) return QStringLiteral("none");
  // Zero opacity is written as "transparent" whatever the channels hold, and reads back as Kolor
  // 0.
  if (opacity == 0) return QStringLiteral("transparent");
  if (opacity == 100)
    return QStringLiteral("rgb(%1,%2,%3)").arg(KolorRed(kolor)).arg(KolorGreen(kolor)).arg(KolorBlue(kolor));
  // The opacity is written as a fraction with two decimals, and ReadComponents takes a fourth
  // plain number as a fraction, so 80 writes "0.80" and reads back as 80.
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(KolorRed(kolor))
      .arg(KolorGreen(kolor))
      .arg(KolorBlue(kolor))
      .arg(opacity / 100.0, 0, 'f', 2);
}

// ---- Fonts ----

QFont::Weight FontWeightForLevel(int level) {
  // Clamps to the table's sixteen levels. For example, level 9 is DemiBold and levels 10 and 11
  // are both Bold.
  return kWeightLevels[size_t(std::clamp(level, 0, 15))];
}

// Example: Bold is first at level 10, so it returns 10. A weight between Normal and Medium returns
// 5, the start of Normal's band, and a weight below Thin returns 0. For band starts this inverts
// FontWeightForLevel.
int FontWeightLevel(QFont::Weight weight) {
  // The first level of the weight's band; nearest below for weights between.
  int level = 0;
  for (int i = 0; i < 16; ++i) {
    if (kWeightLevels[size_t(i)] <= weight && (i == 0 || kWeightLevels[size_t(i)] != kWeightLevels[size_t(i - 1)]))
      level = i;
  }
  return level;
}

int CssWeightLevel(int cssWeight) {
  // Maps CSS 100 ... 900 onto levels 0 ... 15: 400 gives 5.625, rounded to 6 (Normal); 500 gives
  // 7.5, rounded to 8 (Medium); 700 gives 11.25, rounded to 11 (Bold). Out-of-range values clamp
  // first.
  return int(std::lround(double(std::clamp(cssWeight, 100, 900) - 100) * 15.0 / 800.0));
}

QString FamilyForGenericFamily(QStringView generic) {
  const QString name = CssGenericFamilyName(generic);
  // A name that is not a generic family gives an empty string, so callers can try other ways to
  // resolve it.
  if (name.isEmpty()) return QString();
  // The faces these stand for are whatever the system installs.
  QFont::StyleHint hint = QFont::SansSerif;
  if (name == u"cursive") hint = QFont::Cursive;
  if (name == u"fantasy") hint = QFont::Fantasy;
  if (name == u"monospace") hint = QFont::Monospace;
  if (name == u"serif") hint = QFont::Serif;
  QFont font = FamilyFont(name);
  font.setStyleHint(hint);
  // Returns the family the font system actually draws for the hinted request, not the generic
  // name.
  const QString family = DrawnFamilyName(font);
  if (hint != QFont::Monospace) return family;
  // The system's monospace face when its letters are; else the first
  // installed family that is.
  static const QString monospace = [&family] {
    if (IsMonospacedFont(FamilyFont(family))) return family;
    for (const QString& candidate : QFontDatabase::families()) {
      // Private families are skipped, and the chosen name has its foundry tag removed.
      if (!QFontDatabase::isPrivateFamily(candidate) && IsMonospacedFont(FamilyFont(candidate)))
        return FamilyWithoutFoundry(candidate);
    }
    return family;
  }();
  return monospace;
}

QFont AdjustCssFont(const QFont& font, QStringView value) {
  (void)value;
  return font;
}

QStringList CssFamilyItems(QStringView value) {
  QStringList items;
  // "inherit" gives an empty list, which AdjustCssFontFamily handles before calling here.
  if (value.trimmed().compare(u"inherit", Qt::CaseInsensitive) == 0) return items;
  qsizetype pos = 0;
  while (pos < value.size()) {
    while (pos < value.size() && (IsSpace(value[pos]) || value[pos] == QLatin1Char(','))) ++pos;
    if (pos >= value.size()) break;
    QString item;
    const QChar quote = value[pos];
    // Example: `'Times New Roman', serif, "A, B"` gives three items, because a quoted item may
    // contain commas. A quote left open runs to the end of the value.
    if (quote == QLatin1Char('\'') || quote == QLatin1Char('"')) {
      const qsizetype close = value.indexOf(quote, pos + 1);
      const qsizetype itemEnd = close < 0 ? value.size() : close;
      item = value.mid(pos + 1, itemEnd - pos - 1).trimmed().toString();
      // Text after a closing quote and before the next comma, as in `'A' B`, is read as a separate
      // unquoted item.
      pos = close < 0 ? value.size() : close + 1;
    } else {
      const qsizetype comma = value.indexOf(QLatin1Char(','), pos);
      const qsizetype itemEnd = comma < 0 ? value.size() : comma;
      item = value.mid(pos, itemEnd - pos).trimmed().toString();
      pos = itemEnd;
    }
    // Empty items, such as those from ",," or from "''", are dropped.
    if (!item.isEmpty()) items.append(item);
  }
  return items;
}

// Writes the form CssFamilyItems reads. Example: {"Times New Roman", "serif"} gives "'Times New
// Roman', serif".
QString CssFamilyList(const QStringList& families) {
  QStringList quoted;
  for (const QString& family : families) {
    const bool apostrophe = family.contains(QLatin1Char('\''));
    const bool quote = family.contains(QLatin1Char('"'));
    // No quote can enclose a name that holds both kinds, since the reader has no escapes, so such
    // a name is dropped along with blank ones.
    if (family.trimmed().isEmpty() || (apostrophe && quote)) continue;
    // Generic names stay unquoted so that they keep working as keywords.
    if (!CssGenericFamilyName(family).isEmpty()) {
      quoted.append(family);
      continue;
    }
    // Names are wrapped in apostrophes unless they contain one, and then in double quotes.
    const QChar mark = apostrophe ? QLatin1Char('"') : QLatin1Char('\'');
    quoted.append(mark + family + mark);
  }
  return quoted.join(QStringLiteral(", "));
}

QFont AdjustCssFontFamily(const QFont& font, QStringView value) {
  value = value.trimmed();
  if (value.isEmpty() || value.compare(u"inherit", Qt::CaseInsensitive) == 0) return font;
  // A face name: that face at the current size, then its family with the
  // current traits when the face belongs to one.
  auto withFace = [&font](const QString& name) {
    // A font sized in pixels reports no point size, so 12 points is used for the face lookup
    // instead.
    QFont face = FontWithName(name, font.pointSizeF() > 0 ? font.pointSizeF() : 12);
    const QString faceFamily = DrawnFamilyName(face);
    return faceFamily.isEmpty() ? face : WithFamily(font, faceFamily);
  };
  // What the font system draws for the first item that is not installed
  // when that face does not stand in for the item itself (Comic Sans MS: a
  // calligraphic italic), used when no item is found.
  QString substitute;
  // Items are tried in list order, and the first one that resolves wins. Each item is checked as a
  // generic family, then as an installed family, then through MapFontName, then against a
  // same-metrics system substitute.
  for (const QString& listed : CssFamilyItems(value)) {
    // Files this program wrote before named some families with a tag.
    const QString item = FamilyWithoutFoundry(listed);
    // A generic family resolves where the list reaches it, to its face.
    const QString generic = FamilyForGenericFamily(item);
    if (!generic.isEmpty()) return WithFamily(font, generic);
    const QString family = InstalledFamilyNamed(item);
    if (!family.isEmpty()) return WithFamily(font, family);
    bool substituted = true;
    const QString mapped = MapFontName(item, &substituted);
    // When MapFontName reports no substitution, its result is used directly as a face name.
    if (!substituted) return withFace(mapped);
    // A face of the item's own metrics is the item found.
    const QString sameFace = SystemSameFaceSubstituteName(item);
    if (!sameFace.isEmpty()) return withFace(sameFace);
    // Only the first usable system substitute in the list is remembered, and it is used only if no
    // later item resolves.
    if (substitute.isEmpty()) {
      const QString drawn = SystemSubstituteFontName(item);
      // Letters never come in symbols: Impact's dingbat face is no face for it.
      if (!drawn.isEmpty() && !QFontDatabase::writingSystems(DrawnFamilyName(FontWithName(drawn, 12)))
                                   .contains(QFontDatabase::Symbol))
        substitute = drawn;
    }
  }
  // When nothing resolves and no substitute was kept, the font is returned unchanged.
  return substitute.isEmpty() ? font : withFace(substitute);
}

QFont AdjustCssFontSize(const QFont& font, QStringView value) {
  value = value.trimmed();
  if (value.isEmpty()) return font;
  // A font with no point size counts as 12 points for relative sizes.
  const double current = font.pointSizeF() > 0 ? font.pointSizeF() : 12;
  double size = 0;
  const QChar first = value[0];
  // Only values that start with a digit or "." are numeric; a negative such as "-2px" falls
  // through to the keyword branch, which does not match, so the font is unchanged.
  if ((first.isDigit() && first.unicode() < 128) || first == QLatin1Char('.')) {
    bool ok = false;
    if (value.endsWith(QLatin1Char('%'))) {
      // Example: "150%" of 12 points gives 18.
      size = value.chopped(1).trimmed().toDouble(&ok) * current / 100.0;
    } else if (value.endsWith(u"em", Qt::CaseInsensitive)) {
      // Example: "1.5em" of 12 points gives 18.
      size = value.chopped(2).trimmed().toDouble(&ok) * current;
    } else {
      MeasureUnit measure = 0;
      // Other units go through ParseMeasure, with pixels as the default unit. A mixed measure is
      // refused, and the result is converted to points.
      ok = ParseMeasure(value, false, kDistanceUnitPixels, &measure, nullptr) && measure != kMixedMeasure;
      size = double(measure) / double(kMeasurePerPoint);
    }
    if (!ok || !std::isfinite(size)) return font;
  } else {
    struct SizeKeyword {
      const char16_t* name;
      double points;  // 0: relative
    };
    // Absolute keywords map to fixed point sizes, while "larger" and "smaller" scale the current
    // size by 1.5.
    static constexpr SizeKeyword kSizes[] = {{u"large", 24},  {u"larger", 0},    {u"medium", 16},
                                             {u"small", 12},  {u"smaller", 0},   {u"x-large", 36},
                                             {u"x-small", 8}, {u"xx-large", 54}, {u"xx-small", 6}};
    const SizeKeyword* found = nullptr;
    for (const SizeKeyword& entry : kSizes) {
      if (value.compare(QStringView(entry.name), Qt::CaseInsensitive) == 0) found = &entry;
    }
    if (!found) return font;
    if (found->points > 0) {
      size = found->points;
    } else {
      // Example: from 12 points, "larger" gives 18 and "smaller" gives 8.
      size = QStringView(found->name) == u"larger" ? current * 1.5 : current / 1.5;
    }
  }
  QFont result(font);
  // Sizes are rounded to whole points before clamping: "125%" of 10 gives 12.5, which rounds to
  // 13.
  result.setPointSizeF(std::clamp(std::round(size), kMinCssFontSize, kMaxCssFontSize));
  return result;
}

QFont AdjustCssFontStyle(const QFont& font, QStringView value) {
  value = value.trimmed();
  QFont result(font);
  // "oblique" is treated as italic. Unknown values leave the italic flag as it was.
  if (value.compare(u"normal", Qt::CaseInsensitive) == 0) {
    result.setItalic(false);
  } else if (value.compare(u"italic", Qt::CaseInsensitive) == 0 ||
             value.compare(u"oblique", Qt::CaseInsensitive) == 0) {
    result.setItalic(true);
  }
  return result;
}

QFont AdjustCssFontWeight(const QFont& font, QStringView value) {
  value = value.trimmed();
  QFont result(font);
  if (value.compare(u"normal", Qt::CaseInsensitive) == 0) {
    result.setBold(false);
  } else if (value.compare(u"bold", Qt::CaseInsensitive) == 0) {
    result.setBold(true);
  } else if (value.compare(u"bolder", Qt::CaseInsensitive) == 0) {
    // "bolder" and "lighter" step one rung from the font's current weight; see StepWeight.
    result.setWeight(StepWeight(font.weight(), 1));
  } else if (value.compare(u"lighter", Qt::CaseInsensitive) == 0) {
    result.setWeight(StepWeight(font.weight(), -1));
  } else {
    bool ok = false;
    const int number = value.toInt(&ok);
    // Any integer from 100 to 900 is taken, not only multiples of 100: 550 gives level 8, Medium.
    // Anything else, such as "950" or "bold!", returns the font unchanged.
    if (!ok || number < 100 || number > 900) return font;
    result.setWeight(FontWeightForLevel(CssWeightLevel(number)));
  }
  return result;
}

QString GenericFamilyForFamilyClass(int familyClass) {
  // An empty result means the class gives no opinion, which lets GenericFamilyForFont try PANOSE
  // next.
  switch (familyClass) {
    case 1:  // old-style serifs
    case 2:  // transitional
    case 3:  // modern
    case 4:  // Clarendon
    case 5:  // slab
    case 7:  // freeform
      return QStringLiteral("serif");
    case 8:  // sans serif
      return QStringLiteral("sans-serif");
    case 9:   // ornamentals
    case 12:  // symbolic
      return QStringLiteral("fantasy");
    case 10:  // scripts
      return QStringLiteral("cursive");
    default:  // 0: no classification; the rest are reserved
      return QString();
  }
}

QString GenericFamilyForPanose(const QByteArray& panose) {
  // Only the family type, serif style and proportion bytes are used, so at least four bytes are
  // needed.
  if (panose.size() < 4) return QString();
  const int familyType = uint8_t(panose[0]);
  const int serifStyle = uint8_t(panose[1]);
  const int proportion = uint8_t(panose[3]);
  switch (familyType) {
    case 2:  // Latin text
      // A monospaced proportion wins over the serif style.
      if (proportion == 9) return QStringLiteral("monospace");
      if (serifStyle >= 2 && serifStyle <= 10) return QStringLiteral("serif");  // cove ... triangle
      if (serifStyle >= 11 && serifStyle <= 15) return QStringLiteral("sans-serif");  // sans, flared, rounded
      // Latin text with a serif style outside 2 ... 15 gives no opinion.
      return QString();
    case 3:  // Latin hand written
      return QStringLiteral("cursive");
    case 4:  // Latin decorative
    case 5:  // Latin symbol
      return QStringLiteral("fantasy");
    default:  // 0 any, 1 no fit
      return QString();
  }
}

QString GenericFamilyForFont(const QFont& font) {
  // Monospace is checked first, so a monospaced serif face classifies as monospace.
  if (IsMonospacedFont(font)) return QStringLiteral("monospace");
  // The face's own classification first: sFamilyClass (the class in the
  // high byte of the big-endian word at 30), then the ten PANOSE bytes at 32.
  const QByteArray os2 = QRawFont::fromFont(font).fontTable("OS/2");
  QString generic;
  // At least 32 bytes are needed so that offset 30 exists; only that high byte, the class, is
  // used.
  if (os2.size() >= 32) generic = GenericFamilyForFamilyClass(uint8_t(os2[30]));
  // Ten PANOSE bytes from offset 32 need a table of at least 42 bytes.
  if (generic.isEmpty() && os2.size() >= 42) generic = GenericFamilyForPanose(os2.mid(32, 10));
  // Many faces leave both silent; the font configuration still knows a
  // serif face as one.
  if (generic.isEmpty()) generic = ConfiguredGenericFamily(DrawnFamilyName(font));
  // Sans-serif is the final fallback, so the result is never empty.
  return generic.isEmpty() ? QStringLiteral("sans-serif") : generic;
}

QString CssGenericFamilyName(QStringView name) {
  for (const char* generic : kCssGenericFamilies) {
    // Trims the name and matches it case-insensitively, then returns the table's own spelling: "
    // Serif " gives "serif". A name that is not generic gives an empty string.
    if (name.trimmed().compare(QLatin1String(generic), Qt::CaseInsensitive) == 0) return QLatin1String(generic);
  }
  return QString();
}
