/*
 * Converts between Kolor values and QColor, derives lighter, darker and gray variants, reads
 * colours from the application palette, writes and parses Kolor text, boxes Kolors in QVariant,
 * and packs a float or a point into a ClientContext. Judging by the masks, a Kolor holds red,
 * green and blue in its low three bytes and an opacity of 0-100 in its top byte. Kolor to QColor
 * goes through a table of 16-bit components built once. QColor to Kolor rounds each component back
 * to that scale.
 */
#include "support/Kolor.h"

#include "support/CSCore.h"
#include "support/NumberText.h"
#include "support/SaturatingCast.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <mutex>

namespace {

// Maps a 0-1 component to 0-255, clamping extended-range values: 1.2 gives 306, which is clamped
// to 255, and a negative component gives 0.
int ClampedChannel(double component) {
  return std::clamp(SaturatingRound<int>(component * 255.0), 0, 255);
}

// Maps alpha to the 0-100 opacity scale; 0.5 gives 50.
int ClampedOpacity(double alpha) {
  return std::clamp(SaturatingRound<int>(alpha * 100.0), 0, 100);
}

}  // namespace

// ---- Conversions -----------------------------------------------------------

Kolor KolorFromColorCore(const QColor& color) {
  // An invalid colour becomes nil. A colour whose RGB conversion fails becomes black.
  if (!color.isValid()) return g_nilKolor;
  // QColor keeps 16-bit channels: round to the nearest step so that a Kolor
  // converted to a colour and back never drifts by one.
  const QColor rgb = color.spec() == QColor::Rgb || color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
  if (!rgb.isValid()) return g_blackKolor;
  return MakeKolor(ClampedChannel(rgb.redF()), ClampedChannel(rgb.greenF()), ClampedChannel(rgb.blueF()),
                   ClampedOpacity(rgb.alphaF()));
}

Kolor KolorFromColor(const QColor& color) {
  const Kolor kolor = KolorFromColorCore(color);
  // A Kolor below 0x01000000 has opacity 0, so a fully transparent colour comes back as nil rather
  // than as a zero-opacity Kolor.
  return kolor < 0x01000000 ? g_nilKolor : kolor;
}

namespace {

// The colour of a visible Kolor is the one QColor::fromRgbF gives for its
// components as fractions; fromRgbF works each component out alone, so
// these tables hold the 16-bit components it gives for each value.
struct KolorComponents {
  std::array<uint16_t, 256> channel{};  // of red, green or blue 0-255
  std::array<uint16_t, 101> opacity{};  // of opacity 0-100
};

QColor ColorFromKolorFractions(Kolor kolor) {
  return QColor::fromRgbF(float(KolorRed(kolor) / 255.0), float(KolorGreen(kolor) / 255.0),
                          float(KolorBlue(kolor) / 255.0), float(KolorOpacity(kolor) / 100.0));
}

// Built on first use by a thread-safe static initialiser. Each entry comes from a real fromRgbF
// call, so a lookup gives the same colour without per-call float work.
const KolorComponents& KolorComponentTable() {
  static const KolorComponents table = [] {
    KolorComponents made;
    for (uint32_t value = 0; value < 256; ++value)
      made.channel[value] = ColorFromKolorFractions(MakeKolor(int(value), 0, 0)).rgba64().red();
    for (uint32_t opacity = 0; opacity <= 100; ++opacity)
      made.opacity[opacity] = ColorFromKolorFractions((opacity << 24) & 0xFF000000u).rgba64().alpha();
    return made;
  }();
  return table;
}

}  // namespace

QColor ColorFromKolor(Kolor kolor) {
  // Invisible Kolors all map to Qt::transparent and skip the table.
  if (!IsVisibleKolor(kolor)) return QColor(Qt::transparent);
  const KolorComponents& table = KolorComponentTable();
  return QColor::fromRgba64(table.channel[size_t(KolorRed(kolor))], table.channel[size_t(KolorGreen(kolor))],
                            table.channel[size_t(KolorBlue(kolor))], table.opacity[size_t(KolorOpacity(kolor))]);
}

QColor RemoveAlpha(const QColor& color) {
  // A fully opaque colour is returned untouched. Anything else goes through a Kolor, keeps its RGB
  // at opacity 100 (0x64), or becomes white when it is nil or not above g_transparentKolor.
  if (color.isValid() && color.alphaF() == 1.0f) return color;
  const Kolor kolor = KolorFromColorCore(color);
  const Kolor opaque = kolor > g_transparentKolor && kolor != g_nilKolor ? ((kolor & 0x00FFFFFF) | 0x64000000)
                                                                          : g_whiteKolor;
  return ColorFromKolor(opaque);
}

// ---- Tests and derived values ------------------------------------------------

bool IsDarkKolor(Kolor kolor) {
  // Weighted luminance below one half counts as dark: pure red scores 0.3 and is dark, while pure
  // green scores 0.59 and is not.
  return 0.3 * KolorRed(kolor) / 255.0 + 0.59 * KolorGreen(kolor) / 255.0 + 0.11 * KolorBlue(kolor) / 255.0 < 0.5;
}

namespace {
Kolor WeightedGray(Kolor kolor, double wr, double wg, double wb) {
  const int r = KolorRed(kolor), g = KolorGreen(kolor), b = KolorBlue(kolor);
  // Grays are returned as they are. Other values are truncated after weighting: with the first
  // weights, red 255 gives 76.5, stored as 76. The opacity byte is carried over.
  if (r == g && g == b) return kolor;
  const int y = std::clamp(int(wr * r + wg * g + wb * b), 0, 255);
  return MakeKolor(y, y, y, 0) | (kolor & 0xFF000000);
}
}  // namespace

Kolor GrayscaleKolor(Kolor kolor) {
  return WeightedGray(kolor, 0.3, 0.59, 0.11);
}

Kolor GrayscaleKolorCIE(Kolor kolor) {
  return WeightedGray(kolor, 0.212671, 0.71516, 0.072169);
}

Kolor LightenKolor(Kolor kolor) {
  // Adds 64 to each channel, capped at 255 (200 becomes 255), and keeps the opacity byte.
  return MakeKolor(std::min(KolorRed(kolor) + 64, 255), std::min(KolorGreen(kolor) + 64, 255),
                   std::min(KolorBlue(kolor) + 64, 255), 0) |
         (kolor & 0xFF000000);
}

QColor LightenColor(Kolor kolor) {
  return ColorFromKolor(LightenKolor(kolor));
}

QColor DarkenColor(Kolor kolor) {
  const int r = KolorRed(kolor), g = KolorGreen(kolor), b = KolorBlue(kolor);
  // Grays are halved per channel (128 becomes 64). Other colours keep their hue, push saturation
  // toward 1 (0.5 becomes 0.8) and lose a fifth of their value.
  if (r == g && g == b) return ColorFromKolor(MakeKolor(r / 2, g / 2, b / 2, 0) | (kolor & 0xFF000000));
  const QColor color = ColorFromKolor(kolor);
  float h = 0, s = 0, v = 0, a = 0;
  color.getHsvF(&h, &s, &v, &a);
  return QColor::fromHsvF(h, s * 0.4f + 0.6f, v * 0.8f, a);
}

QColor GrayColor(int index) {
  static constexpr std::array<Kolor, 8> kGrays = {0x00FFFFFF, 0x64FFFFFF, 0x64E0E0E0, 0x64C0C0C0,
                                                   0x64808080, 0x64404040, 0x64202020, 0x64000000};
  static const std::array<QColor, 8> cache = [] {
    std::array<QColor, 8> colors;
    for (size_t i = 0; i < kGrays.size(); ++i) {
      // Index 0 is white with no opacity, which ColorFromKolor would turn
      // into plain transparent: build it directly.
      colors[i] = i == 0 ? QColor(255, 255, 255, 0) : ColorFromKolor(kGrays[i]);
    }
    return colors;
  }();
  // Any index outside 0-7 gives the last entry, black.
  if (index < 0 || index >= int(cache.size())) return cache[7];
  return cache[size_t(index)];
}

namespace {
// Palette calls need a QGuiApplication. Under a plain QCoreApplication, or before any application
// exists, callers fall back to fixed colours.
bool HavePalette() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
}  // namespace

QColor AccentColor(bool lighten, Kolor fallback) {
  if (HavePalette()) {
    const QColor accent = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    // The lightened form passes through a Kolor, so it is rounded to 8-bit channels. An invisible
    // fallback gives an invalid QColor.
    if (accent.isValid()) return lighten ? LightenColor(KolorFromColorCore(accent)) : accent;
  }
  return IsVisibleKolor(fallback) ? ColorFromKolor(fallback) : QColor();
}

QColor LinkColor() {
  if (HavePalette()) {
    const QColor link = QGuiApplication::palette().color(QPalette::Active, QPalette::Link);
    if (link.isValid()) return link;
  }
  return ColorFromKolor(g_blueLinkKolor);
}

QColor LightenedHighlightColor() {
  const QColor highlight = HavePalette()
                               ? QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight)
                               : QColor(0x30, 0x8c, 0xc6);
  // Outside dark mode the highlight is used as is. In dark mode a highlight that is not fully
  // opaque is replaced with GrayColor(3), the 0xC0 gray.
  if (!g_darkMode) return highlight;
  const Kolor kolor = KolorFromColorCore(highlight);
  if (KolorOpacity(kolor) != 100) return GrayColor(3);
  return LightenColor(kolor);
}

// ---- Text forms ------------------------------------------------------------

ShortText<kLongestKolorText> KolorText(Kolor kolor) {
  ShortText<kLongestKolorText> text;
  text.append('{').appendNumber(KolorRed(kolor)).append(", ").appendNumber(KolorGreen(kolor));
  text.append(", ").appendNumber(KolorBlue(kolor));
  // Opacity is written only when it is not 100: opaque red is "{255, 0, 0}", half-opaque red
  // "{255, 0, 0, 50}".
  if (KolorOpacity(kolor) != 100) text.append(", ").appendNumber(KolorOpacity(kolor));
  text.append('}');
  return text;
}

QString NewKolorString(Kolor kolor) {
  return KolorText(kolor).toString();
}

Kolor KolorFromString(QStringView text) {
  // Nine characters is the shortest valid text, "{0, 0, 0}". The first and last characters are
  // dropped without checking that they are braces.
  if (text.size() < 9) return g_nilKolor;
  // The parts between the braces, split at ", " in place; parts past the
  // fourth are not looked at.
  const QStringView inner = text.sliced(1, text.size() - 2);
  // Opacity defaults to 100, so three parts read as an opaque colour: "{12, 34, 56}" gives 12, 34,
  // 56 at 100.
  int values[4] = {0, 0, 0, 100};
  int parts = 0;
  qsizetype start = 0;
  for (;;) {
    qsizetype end = start;
    while (end < inner.size() && !(inner[end] == u',' && end + 1 < inner.size() && inner[end + 1] == u' ')) ++end;
    values[parts] = IntValue(inner.sliced(start, end - start));
    // Every part, opacity included, must lie in 0-255; a larger opacity is refused below.
    if (values[parts] < 0 || values[parts] > 255) return g_nilKolor;
    ++parts;
    if (end >= inner.size() || parts == 4) break;
    start = end + 2;
  }
  if (parts < 3) return g_nilKolor;
  // An opacity above 100 cannot be stored; it also covers {255, 255, 255, 255},
  // the text that no colour writes.
  if (values[3] > 100) return g_nilKolor;
  return MakeKolor(values[0], values[1], values[2], values[3]);
}

QString ColorDisplayString(Kolor kolor, int style, const QString& prefix) {
  static const QString kDash = QStringLiteral("\u2014");
  if (!IsVisibleKolor(kolor)) return kDash;
  const int r = KolorRed(kolor), g = KolorGreen(kolor), b = KolorBlue(kolor);
  QString text;
  switch (style) {
    case 1: text = StringWithFormat("(%@%d, %d, %d)", prefix, r, g, b); break;
    // Fractions are given to two places: 255, 128, 0 shows as "(1.00, 0.50, 0.00)". Style 3 shows
    // it as "#FF8000". A partial opacity appends "  50%" and the like.
    case 2: text = StringWithFormat("(%@%0.02f, %0.02f, %0.02f)", prefix, r / 255.0, g / 255.0, b / 255.0); break;
    case 3: text = StringWithFormat("%@#%02X%02X%02X", prefix, r, g, b); break;
    default: return kDash;
  }
  if (KolorOpacity(kolor) != 100) text += StringWithFormat("  %d%%", KolorOpacity(kolor));
  return text;
}

// ---- Boxing ----------------------------------------------------------------

QVariant ValueWithKolor(Kolor kolor) {
  KolorBytes bytes{{uchar(KolorRed(kolor)), uchar(KolorGreen(kolor)), uchar(KolorBlue(kolor)),
                    uchar(KolorOpacity(kolor))}};
  return QVariant::fromValue(bytes);
}

Kolor KolorValue(const QVariant& value) {
  // A QVariant not holding KolorBytes reads as black. Otherwise the four bytes made by
  // ValueWithKolor are read back in the same order.
  if (value.metaType() != QMetaType::fromType<KolorBytes>()) return g_blackKolor;
  const KolorBytes bytes = value.value<KolorBytes>();
  return MakeKolor(bytes.bytes[0], bytes.bytes[1], bytes.bytes[2], bytes.bytes[3]);
}

// ---- Client context word -----------------------------------------------------

ClientContext ContextFromFloat(float value) {
  // Stores the float's bit pattern in the low 32 bits; FloatFromContext reads only those bits
  // back.
  return ClientContext(std::bit_cast<uint32_t>(value));
}

float FloatFromContext(ClientContext context) {
  return std::bit_cast<float>(uint32_t(uint64_t(context) & 0xFFFFFFFF));
}

ClientContext ContextFromPoint(double x, double y) {
  // Each coordinate keeps its low 16 bits, x low and y high. Values outside -32768..32767 wrap:
  // 40000 reads back as -25536.
  const uint32_t ix = uint32_t(SaturatingCast<int32_t>(x)) & 0xFFFF;
  const uint32_t iy = uint32_t(SaturatingCast<int32_t>(y)) & 0xFFFF;
  return ClientContext(ix | iy << 16);
}

void PointFromContext(ClientContext context, double* x, double* y) {
  const uint32_t low = uint32_t(uint64_t(context) & 0xFFFFFFFF);
  // Both coordinates are sign-extended on the way back: (-3, 5) packs as 0x0005FFFD and unpacks as
  // -3 and 5. A null pointer skips that coordinate.
  if (x) *x = double(int16_t(uint16_t(low & 0xFFFF)));
  if (y) *y = double(int32_t(low) >> 16);
}

QVariant NumberWithContext(ClientContext context) {
  return QVariant::fromValue<qint64>(context);
}

// The inverse of NumberWithContext: the context is stored and read back as a 64-bit integer.
ClientContext ContextValue(const QVariant& number) {
  return VariantLongLongValue(number);
}
