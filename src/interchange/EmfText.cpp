// The interpreter's text: fonts, the text records and their strings.

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "interchange/Css.h"
#include "interchange/EmfInterpreter.h"
#include "interchange/EmfSymbols.h"
#include "support/Fonts.h"
#include "support/TextDrawing.h"

QString StringFromCodePage1252(const uint8_t* bytes, size_t length) {
  // 0x80-0x9F differ from Latin-1; 0 marks the five unassigned codes,
  // which read as themselves.
  static constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  QString text;
  text.resize(qsizetype(length));
  for (size_t i = 0; i < length; ++i) {
    const uint8_t byte = bytes[i];
    char16_t unit = byte;
    if (byte >= 0x80 && byte < 0xA0 && kHigh[byte - 0x80] != 0) unit = kHigh[byte - 0x80];
    text[qsizetype(i)] = QChar(unit);
  }
  return text;
}

namespace emf_detail {

namespace {

// Where EXTTEXTOUT's text block begins, after its bounds, graphics mode
// and scales.
constexpr uint32_t kExtTextOutText = 36;

// Text output options.
constexpr uint32_t kEtoOpaque = 0x2;
constexpr uint32_t kEtoNoRect = 0x100;
constexpr uint32_t kEtoSmallChars = 0x200;
constexpr uint32_t kEtoPdy = 0x2000;

// A record's cell less than this share of the line's height in the face
// drawn, or more than its inverse, is not that line's.
constexpr double kEmfMinCellShare = 0.6;

// An opaque box of no characters that covers at least this share of the
// picture (the header's bounds and frame) is a background erase.
constexpr double kEmfBackgroundShare = 0.5;

// The em's share of a face's cell (its ascent and descent), measured large
// so that rounding does not show.
double EmShareOfCell(QFont font) {
  constexpr double kSize = 1000;
  font.setPointSizeF(kSize);
  const QFontMetricsF metrics(font, TextReferenceDevice());
  const double cell = metrics.ascent() + metrics.descent();
  return cell > 0 ? kSize / cell : 1;
}

// Stretches a font so that a text is `width` points wide in it, where the
// font's unit is `points` points: measured at the size it is drawn at, as
// small sizes space their characters apart. Measured twice: the face picked
// for a stretch may be a narrower cut that only nears it.
void StretchToWidth(QFont* font, const QString& text, double width, double points) {
  for (int pass = 0; pass < 2; ++pass) {
    QFont drawnFont = *font;
    drawnFont.setPointSizeF(font->pointSizeF() * points);
    const double drawn = SizeOfTextInFont(text, drawnFont).width();
    const double current = font->stretch() == QFont::AnyStretch ? 100 : font->stretch();
    const double percent = std::clamp(std::round(current * width / drawn), 1.0, 4000.0);
    if (!(drawn > 0) || !std::isfinite(percent) || percent == current) return;
    font->setStretch(percent == 100 ? int(QFont::AnyStretch) : int(percent));
  }
}

// Whether a record's bounds (device units) are its line's cell: the
// reference point where the alignment puts it in the cell (`along`: 0 at
// the cell's top, 1 at its bottom, the baseline's share between), the cell
// across the line's span and of about the line's height in the face drawn
// (`height`). Some writers give no bounds, or bounds in other units.
bool IsRecordCell(const QRectF& cell, QPointF at, double along, double x, double width, double height) {
  if (cell.isNull() || !(height > 0)) return false;
  const double tolerance = std::max(1.5, 0.15 * height);
  if (std::fabs(cell.top() + along * cell.height() - at.y()) > tolerance) return false;
  if (cell.right() < x || cell.left() > x + width) return false;
  return cell.height() >= kEmfMinCellShare * height && cell.height() <= height / kEmfMinCellShare;
}

}  // namespace

double AverageCharacterWidth(const QFont& face) {
  // Per thousand characters of text: a to z, then the space.
  static constexpr int kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6,  35, 20, 56,
                                       56, 17, 4,  49, 56,  71, 31, 10, 18, 3, 18, 2,  166};
  constexpr double kSize = 1000;
  QFont font = face;
  font.setPointSizeF(kSize);
  font.setStretch(QFont::Unstretched);
  const QFontMetricsF metrics(font, TextReferenceDevice());
  double sum = 0;
  for (int i = 0; i < 27; ++i)
    sum += kWeights[i] * metrics.horizontalAdvance(QChar(char16_t(i < 26 ? u'a' + i : u' ')));
  return sum / 1000 / kSize;
}

double FontSizeForHeight(double height, double scale) {
  if (height == 0) return 12;
  double size = std::fabs(height);
  if (scale > 0) {
    const double points = std::round(size * scale * 2) / 2;
    size = (std::isfinite(points) ? std::clamp(points, kEmfMinFontSize, kEmfMaxFontSize) : kEmfMaxFontSize) / scale;
  }
  return std::isfinite(size) ? std::min(size, kEmfMaxFontUnits) : kEmfMaxFontUnits;
}

void Interpreter::createFont(const Record& r) {
  // The handle, then the logical font: height, width, escapement,
  // orientation, weight, italic, underline, strike-out, character set, three
  // precision bytes, pitch and family, the face name (32 UTF-16 units), and
  // in the longer form the full name (64).
  if (!r.has(8, 4 + 28 + 64)) return;
  const uint32_t handle = r.u32(8);
  const int32_t height = r.i32(12);
  const int32_t width = r.i32(16);
  const int32_t escapement = r.i32(20);
  const int32_t weight = r.i32(28);
  const bool italic = r.bytes()[32] != 0;
  FontValues values;
  values.underline = r.bytes()[33] != 0;
  values.strikeOut = r.bytes()[34] != 0;
  const uint8_t charSet = r.bytes()[35];
  values.charSet = charSet;
  const bool fixedPitch = (r.bytes()[39] & 1) != 0;
  auto name = [&r](uint32_t offset, int units) {
    QString text;
    for (int i = 0; i < units; ++i) {
      const char16_t unit = char16_t(r.u16(offset + 2 * uint32_t(i)));
      if (unit == 0) break;
      text.append(QChar(unit));
    }
    return text;
  };
  QString faceName;
  if (r.size() >= 333 && r.has(104, 128)) faceName = name(104, 64);
  if (faceName.isEmpty()) faceName = name(40, 32);

  // A negative height is the em, a positive one the cell.
  values.height = std::fabs(double(height));
  values.width = std::fabs(double(width));
  // Whole turns are dropped; what is left stays within a turn.
  values.escapement = escapement % 3600;
  int level = 5;
  if (weight != 0 && weight != 400) {
    const double w = std::clamp(double(weight), 0.0, 1000.0);
    level = w < 400 ? int(std::rint(w * 5 / 400)) : 5 + int(std::rint((w - 400) * 10 / 600));
  }
  // A symbol font that is not installed draws in the font it maps to, its
  // codes turned into the characters of its glyphs where they are known.
  if (charSet == kSymbolCharSet && !FontExists(faceName)) values.symbolTable = SymbolTableForFace(faceName);
  if (charSet < 3 || charSet == 77) {
    // A generic family ("sans-serif") draws in the face it stands for and
    // is kept by its CSS name: the font system's aliases for it ("Sans
    // Serif") name no face.
    QString mapped = FamilyForGenericFamily(faceName.trimmed());
    if (!mapped.isEmpty()) {
      values.requestedFace = CssGenericFamilyName(faceName);
    } else {
      bool substituted = false;
      mapped = MapFontName(faceName, &substituted);
      if (substituted) values.requestedFace = faceName;
    }
    // Sized where a text is drawn (textFont), in device units.
    QFont font = FontWithName(mapped, 12);
    font.setWeight(FontWeightForLevel(std::clamp(level, 0, 15)));
    font.setItalic(italic);
    if (fixedPitch) font.setFixedPitch(true);
    if (height > 0) values.height *= EmShareOfCell(font);
    if (values.width > 0) values.averageWidth = AverageCharacterWidth(font);
    values.font = font;
  }
  DrawObject object;
  object.kind = kObjectFont;
  object.font = std::move(values);
  storeObject(handle, std::move(object));
}

// One text block (ptlReference, nChars, offString, options, rcl, offDx) at
// `textOffset`; answers through `drawText`.
void Interpreter::text(const Record& r, uint32_t textOffset, bool wide) {
  if (!r.has(textOffset, 40)) return;
  const QPointF reference(double(r.i32(textOffset)), double(r.i32(textOffset + 4)));
  const uint64_t count = r.u32(textOffset + 8);
  const uint64_t offset = r.u32(textOffset + 12);
  const uint32_t options = r.u32(textOffset + 16);
  QString string;
  if (options & kEtoSmallChars) {
    if (!r.has(offset, count)) return;
    string = StringFromCodePage1252(r.bytes() + offset, size_t(count));
  } else if (wide) {
    if (!r.has(offset, count * 2)) return;
    string.resize(qsizetype(count));
    for (uint64_t i = 0; i < count; ++i) string[qsizetype(i)] = QChar(r.u16(uint32_t(offset + 2 * i)));
  } else {
    if (!r.has(offset, count)) return;
    string = QString::fromLatin1(reinterpret_cast<const char*>(r.bytes() + offset), qsizetype(count));
  }
  if (count == 0 && (options & kEtoOpaque)) opaqueBox(r, textOffset + 20);
  // The spacing array: an advance for each character, with ETO_PDY a pair.
  const uint64_t spacingOffset = r.u32(textOffset + 36);
  const uint64_t step = (options & kEtoPdy) ? 8 : 4;
  double advance = 0;
  if (spacingOffset != 0 && r.has(spacingOffset, count * step)) {
    for (uint64_t i = 0; i < count; ++i) advance += r.i32(uint32_t(spacingOffset + i * step));
  }
  // EXTTEXTOUT's bounds (device units, inclusive) are its one line's cell.
  QRectF cell;
  if (textOffset == kExtTextOutText) {
    const double left = r.i32(8), top = r.i32(12), right = r.i32(16), bottom = r.i32(20);
    if (right > left && bottom > top) cell = QRectF(QPointF(left, top), QPointF(right, bottom));
  }
  drawText(string, reference, advance, cell);
}

void Interpreter::polyText(const Record& r, bool wide) {
  if (r.size() <= 40) return;
  const uint64_t strings = r.u32(36);
  uint64_t at = 40;
  for (uint64_t i = 0; i < strings && r.has(at, 40); ++i) {
    text(r, uint32_t(at), wide);
    const uint64_t count = r.u32(uint32_t(at + 8));
    const uint64_t charsEnd = uint64_t(r.u32(uint32_t(at + 12))) + count * (wide ? 2 : 1);
    const uint64_t spacing = (r.u32(uint32_t(at + 16)) & kEtoPdy) ? 8 : 4;
    const uint64_t spacingEnd = uint64_t(r.u32(uint32_t(at + 36))) + count * spacing;
    const uint64_t next = std::max(charsEnd, spacingEnd);
    if (next <= at) break;  // blocks only move forward
    at = next;
  }
}

void Interpreter::smallText(const Record& r) {
  if (!r.has(8, 28)) return;
  const QPointF reference(double(r.i32(8)), double(r.i32(12)));
  const uint64_t count = r.u32(16);
  const uint32_t options = r.u32(20);
  const uint64_t offset = (options & kEtoNoRect) ? 36 : 52;
  QString string;
  if (options & kEtoSmallChars) {
    if (!r.has(offset, count)) return;
    string = StringFromCodePage1252(r.bytes() + offset, size_t(count));
  } else {
    if (!r.has(offset, count * 2)) return;
    string.resize(qsizetype(count));
    for (uint64_t i = 0; i < count; ++i) string[qsizetype(i)] = QChar(r.u16(uint32_t(offset + 2 * i)));
  }
  if (count == 0 && (options & kEtoOpaque) && !(options & kEtoNoRect)) opaqueBox(r, 36);
  drawText(string, reference);
}

void Interpreter::opaqueBox(const Record& r, uint32_t offset) {
  if (!r.has(offset, 16)) return;
  QRectF rect = box(r, offset);
  // An erase far beyond the picture reaches no further than the header's
  // bounds and frame (device units, as the reports are).
  const QRectF picture = m_header.picture();
  if (!picture.isEmpty()) rect = rect.intersected(picture);
  if (!(rect.width() > 0 && rect.height() > 0)) return;
  flushLines();
  EmfDrawState state = deviceState();
  state.brushKolor = m_state.backgroundKolor;
  state.brushGradient.reset();
  // A box that covers much of the picture is its background; smaller ones
  // (cells, highlights, the many boxes of a halo) are drawing like any
  // other, also where nothing else is drawn.
  state.erase =
      picture.isEmpty() || rect.width() * rect.height() >= kEmfBackgroundShare * picture.width() * picture.height();
  reportWith(state, kEmfFill, kEmfShapeRectangle, EmfObject(), rect);
}

QFont Interpreter::textFont(const QString& text, double length, double* width) const {
  QFont font = *m_state.font;
  // A logical unit's width and height on the device.
  const QPointF origin = m_state.map(0, 0);
  const QPointF unitAcross = m_state.map(1, 0) - origin;
  const QPointF unitDown = m_state.map(0, 1) - origin;
  const double across = std::hypot(unitAcross.x(), unitAcross.y());
  const double down = std::hypot(unitDown.x(), unitDown.y());
  if (m_state.fontHeight != 0)
    font.setPointSizeF(FontSizeForHeight(m_state.fontHeight * down, m_roundSizes ? m_scale.y() : 0));
  font.setStretch(QFont::AnyStretch);
  // The font's units run down; across, the picture's scale may differ.
  // Measured in points, as the text is drawn.
  QFont drawn = font;
  drawn.setPointSizeF(font.pointSizeF() * m_scale.y());
  const double plain = SizeOfTextInFont(text, drawn).width();
  double proportion = m_scale.x() / m_scale.y();
  if (m_state.fontWidth > 0 && m_state.fontAverageWidth > 0)
    proportion = m_state.fontWidth * across * m_scale.x() / (m_state.fontAverageWidth * drawn.pointSizeF());
  double target = plain * proportion;
  // The spacing array's line where it fits the text: the face drawn may be
  // wider or narrower than the file's, and the device's rounding of its
  // advances shows in them.
  const double spaced = length * m_scale.x();
  const bool byArray = length > 0 && spaced >= target * kEmfMinAdvanceShare && spaced <= target / kEmfMinAdvanceShare;
  if (byArray) target = spaced;
  StretchToWidth(&font, text, target, m_scale.y());
  drawn.setStretch(font.stretch());
  *width = byArray ? length : SizeOfTextInFont(text, drawn).width() / m_scale.x();
  return font;
}

void Interpreter::drawText(const QString& codes, QPointF reference, double advance, const QRectF& cell) {
  // Texts of no characters (often only an opaque background) draw nothing.
  if (!m_state.font || codes.isEmpty()) return;
  const QString string = TextFromSymbolTable(codes, m_state.symbolTable);
  EmfDrawState state = m_state.unscaled() ? m_state : deviceState();
  double length = 0;
  if (advance > 0) {
    const QPointF along = m_state.map(advance, 0) - m_state.map(0, 0);
    length = std::hypot(along.x(), along.y());
  }
  double width = 0;
  state.font = textFont(string, length, &width);
  // The line's ascent and descent as it is drawn, in points.
  QFont drawn = *state.font;
  drawn.setPointSizeF(drawn.pointSizeF() * m_scale.y());
  const QFontMetricsF metrics(drawn, TextReferenceDevice());
  const double ascent = metrics.ascent() / m_scale.y(), descent = metrics.descent() / m_scale.y();
  const double height = SizeOfTextInFont(string, *state.font).height();
  QPointF at = m_state.updateCurrentPosition ? m_current : m_state.map(reference.x(), reference.y());
  double x = at.x();
  if (m_state.textAlignment == kEmfAlignCenter) x -= width / 2;
  if (m_state.textAlignment == kEmfAlignRight) x -= width;
  // The reference point is the line's top (its baseline an ascent below),
  // its baseline, or its bottom (a descent below the baseline). Where the
  // record's bounds are the line's cell in the face the file names, the
  // line is set in that cell, parted as the face drawn parts its own (a
  // face drawn in another's place may be taller or shorter, and a writer's
  // rounded ascent and descent may part it otherwise): the line's top and
  // bottom then lie where the file's do, whatever the alignment.
  const double share = ascent / (ascent + descent);
  const double along = m_state.baseline ? share : m_state.bottom ? 1 : 0;
  double baseline = at.y() + (share - along) * (ascent + descent);
  if (m_state.escapement == 0 && !turns() && IsRecordCell(cell, at, along, x, width, ascent + descent))
    baseline = cell.top() + share * cell.height();
  if (m_state.updateCurrentPosition) {
    if (m_state.textAlignment == kEmfAlignRight) {
      m_current.rx() -= width;
    } else if (m_state.textAlignment == kEmfAlignCenter) {
      m_current.rx() -= width / 2;
    } else {
      m_current.rx() += width;
    }
  }
  QRectF box(x, baseline - ascent, width, height);
  if (m_state.escapement != 0) {
    // The text turns about its reference point: the box keeps its size and
    // its centre turns (counterclockwise on the page, whose y grows down).
    // The angle is the logical space's: a mapping that mirrors the page
    // (y growing upward) turns the other way on the device.
    const float* t = m_state.transform;
    const QPointF scale = m_state.pageScale();
    const bool mirrored = (double(t[0]) * double(t[3]) - double(t[1]) * double(t[2])) * scale.x() * scale.y() < 0;
    const double angle = double(m_state.escapement) / 10.0 * (mirrored ? -1 : 1);
    const double radians = angle * M_PI / 180.0;
    const QPointF offset = box.center() - at;
    const QPointF turned(offset.x() * std::cos(radians) + offset.y() * std::sin(radians),
                         -offset.x() * std::sin(radians) + offset.y() * std::cos(radians));
    box.moveCenter(at + turned);
    state.textAngle = angle;
  }
  reportWith(state, kEmfText, kEmfShapeNone, EmfObject(string), box);
}

}  // namespace emf_detail
