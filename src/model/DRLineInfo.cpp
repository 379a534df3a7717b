/*
 * Holds the look of a stroked line and turns it into a QPen for one element. setupBezier picks the
 * pen: a plain wide pen for hit testing, otherwise a width raised to minimums and optionally
 * scaled with the element's frame, plus a dash pattern. intersectWith merges the styles of several
 * lines, putting mixed markers where they differ. initWithXml and archiveToXml read and write the
 * "lineinfo" record, which holds only the fields away from their defaults; needsArchive runs the
 * same tests.
 */
#include "model/DRLineInfo.h"

#include <algorithm>
#include <cmath>

#include "model/DRKeyTable.h"
#include "model/DRStyleClient.h"
#include "model/LinePattern.h"
#include "model/ModelSupport.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"
#include "support/XmlHelpers.h"

// Starts with the standard cap, join, flatness, miter limit, solid style, empty pattern, zero
// phase and scaled pattern. Width and colour keep their member defaults.
DRLineInfo::DRLineInfo() {
  enforceStandardAdvancedOptions();
}

// Every colour set here is also registered. A colour read by initWithXml is stored directly
// instead.
void DRLineInfo::setKolor(Kolor kolor) {
  m_kolor = kolor;
  RegisterKolor(kolor, false);
}

// An unset pattern and an empty one both give an empty list, so this property cannot tell them
// apart.
QList<qlonglong> DRLineInfo::patternValue() const {
  QList<qlonglong> list;
  if (m_pattern) list = QList<qlonglong>(m_pattern->begin(), m_pattern->end());
  return list;
}

// Always leaves a pattern set, even when the list is empty.
void DRLineInfo::setPatternValue(const QList<qlonglong>& pattern) {
  m_pattern = Pattern(pattern.begin(), pattern.end());
}

// Resets every advanced option, including any dash style and pattern. Width and colour stay as
// they are.
void DRLineInfo::enforceStandardAdvancedOptions() {
  m_capStyle = kLineCapButt;
  m_flatness = kDefaultFlatness;
  m_joinStyle = kLineJoinMiter;
  m_miterLimit = kDefaultMiterLimit;
  m_lineStyle = kLineStyleSolid;
  m_pattern = Pattern{};
  m_phase = 0;
  m_scalePattern = true;
}

// True exactly when archiveToXml would write at least one child. Both use the same tests, so a
// change to one must be made to the other.
bool DRLineInfo::needsArchive() const {
  return m_width != 0 || m_kolor != g_blackKolor || m_flatness != kDefaultFlatness ||
         m_miterLimit != kDefaultMiterLimit || !m_scalePattern || m_phase != 0 || (m_pattern && !m_pattern->empty()) ||
         m_capStyle == kLineCapRound || m_capStyle == kLineCapSquare || m_joinStyle == kLineJoinRound ||
         m_joinStyle == kLineJoinBevel || (m_lineStyle >= kLineStyleDash && m_lineStyle <= kLineStyleCustom);
}

// ---- Stroking ------------------------------------------------------------------------

namespace {

// Butt and any other code, the mixed code included, give a flat cap.
Qt::PenCapStyle QtCap(int64_t cap) {
  switch (cap) {
    case kLineCapRound:
      return Qt::RoundCap;
    case kLineCapSquare:
      return Qt::SquareCap;
    default:
      return Qt::FlatCap;
  }
}

// Miter and any other code, the mixed code included, fall to the default case.
Qt::PenJoinStyle QtJoin(int64_t join) {
  switch (join) {
    case kLineJoinRound:
      return Qt::RoundJoin;
    case kLineJoinBevel:
      return Qt::BevelJoin;
    default:
      // A miter past the limit turns into a bevel, as SVG's miter does.
      return Qt::SvgMiterJoin;
  }
}

// Converts the model's integer measure to points.
double Points(MeasureUnit value) {
  return double(value) / double(kMeasurePerPoint);
}

// The width a pen made with Qt's default width of 1 takes from its width
// setter, which keeps 1 for a width closer to it than this.
double PenWidth(double width) {
  // Example: 1.000000005 becomes exactly 1, while 1.1 is kept.
  return qAbs(1.0 - width) < 0.00000001f ? 1.0 : width;
}

}  // namespace

// The element may be null, and then no hit-testing, scaling or arrow rule applies. An invalid
// colour always draws black; with forceVisible, so does a colour that IsVisibleKolor rejects.
QPen DRLineInfo::setupBezier(const DRStyleClient* element, bool forceVisible) const {
  double width = Points(m_width);
  // The pen is made at once with its final fields: each setter of a pen
  // made before would copy it or check whether it must.
  if (element && element->isHitTesting()) {
    // Hit testing ignores colour, dashes, caps and joins and uses a solid black pen at least
    // kMinMarkedLineWidth wide.
    QPen pen(QBrush(Qt::black), PenWidth(std::max(width, kMinMarkedLineWidth)), Qt::SolidLine, Qt::FlatCap,
             Qt::SvgMiterJoin);
    pen.setMiterLimit(Points(kDefaultMiterLimit));
    return pen;
  }

  // Any thinner width, zero included, is raised to kMinLineWidth before scaling.
  width = std::max(width, kMinLineWidth);
  if (element && element->canScale() && !element->isUnderConstruction() &&
      element->scaleLineSetting().value_or(false)) {
    // Example: a 2-point line on an element now 100 units wide whose original width was 50 draws 4
    // points wide.
    const double scaled = width * double(element->frame().width) / double(element->originalSize().x);
    // A degenerate frame or original size keeps the unscaled width rather
    // than give Qt's hairline (0) or an endless pen.
    if (std::isfinite(scaled) && scaled > 0) width = scaled;
  }

  // dash and count stay null and 0 for a solid line, and also for a custom pattern whose length is
  // outside the allowed range; such a line then draws solid.
  const MeasureUnit* dash = nullptr;
  int64_t count = 0;
  switch (m_lineStyle) {
    case kLineStyleDash:
      dash = kDashPattern;
      count = 2;
      break;
    case kLineStyleDot:
      dash = kDotPattern;
      count = 2;
      break;
    case kLineStyleCustom:
      if (m_pattern && int64_t(m_pattern->size()) >= kMinCustomPatternCount &&
          int64_t(m_pattern->size()) <= kMaxCustomPatternCount) {
        dash = m_pattern->data();
        count = int64_t(m_pattern->size());
      }
      break;
    default:
      break;
  }
  // Any dashed line is made at least kMinMarkedLineWidth wide, before the near-1 rounding below.
  if (dash) width = std::max(width, kMinMarkedLineWidth);
  width = PenWidth(width);

  // An element with an arrow style always gets flat caps, whatever m_capStyle holds.
  const Qt::PenCapStyle cap = !element || !element->arrowStyle() ? QtCap(m_capStyle) : Qt::FlatCap;
  const bool black = !IsValidKolor(m_kolor) || (forceVisible && !IsVisibleKolor(m_kolor));
  QPen pen(QBrush(black ? QColor(Qt::black) : ColorFromKolor(m_kolor)), width, Qt::SolidLine, cap, QtJoin(m_joinStyle));
  // A negative miter limit is clamped to 0.
  pen.setMiterLimit(std::max(0.0, Points(m_miterLimit)));
  // Qt measures dashes in pen widths: the width is set first.
  if (dash) ApplyLinePattern(&pen, dash, count, m_phase, m_scalePattern ? width : 1.0);
  return pen;
}

// ---- Merging -------------------------------------------------------------------------

void DRLineInfo::intersectWith(const DRLineInfo& other) {
  // Each field that differs from the other's becomes its mixed marker. Booleans have no marker, so
  // a differing scalePattern becomes false. A differing colour becomes the nil colour.
  if (m_capStyle != other.m_capStyle) m_capStyle = kMixedLineCode;
  if (m_joinStyle != other.m_joinStyle) m_joinStyle = kMixedLineCode;
  if (m_lineStyle != other.m_lineStyle) m_lineStyle = kMixedLineCode;
  if (m_scalePattern != other.m_scalePattern) m_scalePattern = false;
  if (m_width != other.m_width) m_width = kMixedMeasure;
  if (m_flatness != other.m_flatness) m_flatness = kMixedMeasure;
  if (m_miterLimit != other.m_miterLimit) m_miterLimit = kMixedMeasure;
  if (m_phase != other.m_phase) m_phase = kMixedMeasure;
  if (!AreKolorsEqual(m_kolor, other.m_kolor)) m_kolor = g_nilKolor;
  // The pattern survives only when both sides hold one and the two are equal. An unset pattern on
  // either side clears it.
  if (!m_pattern || !other.m_pattern || *m_pattern != *other.m_pattern) m_pattern.reset();
}

// ---- The "lineinfo" record -----------------------------------------------------------

namespace {

// Reads the "position" children of a "pattern" element with content, through
// its end tag; false when the text is malformed or ends first.
bool ReadPattern(CSXmlDecoder& decoder, DRLineInfo::Pattern* pattern) {
  // reserve only sizes the buffer; a pattern of any length is read. Position children are appended
  // in file order and other children are not taken.
  pattern->reserve(4);
  return ReadXmlChildren(decoder, kXmlPattern, [pattern](CSXmlDecoder& child) {
    if (child.key() == kXmlPosition) pattern->push_back(child.longValue());
  });
}

}  // namespace

// Returns nullopt only for a malformed or cut-off record. Unknown children are skipped. An
// unrecognised cap, join or style value falls back to butt, miter or solid.
std::optional<DRLineInfo> DRLineInfo::initWithXml(CSXmlDecoder& decoder) {
  DRLineInfo info;  // "<lineinfo/>" has every field at its default
  // Only "pattern" has children.
  const auto readElement = [&info](CSXmlDecoder& child) {
    if (child.key() != kXmlPattern) {
      child.skipTag();
      return true;
    }
    // The read pattern replaces an earlier one only when it reads fully; a failed read fails the
    // whole record.
    Pattern pattern;
    if (!ReadPattern(child, &pattern)) return false;
    info.m_pattern = std::move(pattern);
    return true;
  };
  const auto readValue = [&info](CSXmlDecoder& decoder) {
    switch (decoder.key()) {
      case kXmlWidth:
        info.m_width = decoder.longValue();
        break;
      case kXmlColor:
        // Stored without RegisterKolor, unlike setKolor.
        info.m_kolor = KolorFromString(decoder.valueView());
        break;
      case kXmlFlatness:
        info.m_flatness = decoder.longValue();
        break;
      case kXmlMiter:
        info.m_miterLimit = decoder.longValue();
        break;
      case kXmlCap:
        switch (decoder.decodeValue()) {
          case kXmlRound:
            info.m_capStyle = kLineCapRound;
            break;
          case kXmlSquare:
            info.m_capStyle = kLineCapSquare;
            break;
          default:
            info.m_capStyle = kLineCapButt;
            break;
        }
        break;
      case kXmlJoin:
        switch (decoder.decodeValue()) {
          case kXmlRound:
            info.m_joinStyle = kLineJoinRound;
            break;
          case kXmlBevel:
            info.m_joinStyle = kLineJoinBevel;
            break;
          default:
            info.m_joinStyle = kLineJoinMiter;
            break;
        }
        break;
      case kXmlStyle:
        switch (decoder.decodeValue()) {
          case kXmlDash:
            info.m_lineStyle = kLineStyleDash;
            break;
          case kXmlDot:
            info.m_lineStyle = kLineStyleDot;
            break;
          case kXmlCustom:
            info.m_lineStyle = kLineStyleCustom;
            break;
          default:
            info.m_lineStyle = kLineStyleSolid;
            break;
        }
        break;
      case kXmlScale:
        // Any nonzero number turns scaling on. Only an explicit 0 turns it off, and 0 is what
        // archiveToXml writes.
        info.m_scalePattern = decoder.longValue() != 0;
        break;
      case kXmlPhase:
        info.m_phase = decoder.longValue();
        break;
      case kXmlPattern:
        // An empty pattern element gives a set but empty pattern, which needsArchive and
        // archiveToXml treat as no pattern.
        info.m_pattern = Pattern{};  // "<pattern/>"
        break;
      default:
        break;
    }
  };
  if (!ReadXmlChildren(decoder, kXmlLineinfo, readValue, readElement))
    return std::nullopt;  // malformed, or the text ended inside the record
  return info;
}

// A default info is written as an empty lineinfo element and reads back equal. A mixed cap, join
// or style code is not written and reads back as the standard value.
void DRLineInfo::archiveToXml(CSXmlEncoder& encoder) const {
  const QString tag = QStringLiteral("lineinfo");
  encoder.openTag(tag);
  if (m_width != 0) encoder.addTagWithLongNumber(QStringLiteral("width"), m_width);
  if (m_kolor != g_blackKolor) encoder.addTag(QStringLiteral("color"), KolorText(m_kolor).view());
  if (m_flatness != kDefaultFlatness) encoder.addTagWithLongNumber(QStringLiteral("flatness"), m_flatness);
  if (m_miterLimit != kDefaultMiterLimit) encoder.addTagWithLongNumber(QStringLiteral("miter"), m_miterLimit);
  if (m_capStyle == kLineCapRound) encoder.addTag(QStringLiteral("cap"), QStringLiteral("round"));
  if (m_capStyle == kLineCapSquare) encoder.addTag(QStringLiteral("cap"), QStringLiteral("square"));
  if (m_joinStyle == kLineJoinRound) encoder.addTag(QStringLiteral("join"), QStringLiteral("round"));
  if (m_joinStyle == kLineJoinBevel) encoder.addTag(QStringLiteral("join"), QStringLiteral("bevel"));
  if (m_lineStyle == kLineStyleDash) encoder.addTag(QStringLiteral("style"), QStringLiteral("dash"));
  if (m_lineStyle == kLineStyleDot) encoder.addTag(QStringLiteral("style"), QStringLiteral("dot"));
  if (m_lineStyle == kLineStyleCustom) encoder.addTag(QStringLiteral("style"), QStringLiteral("custom"));
  if (!m_scalePattern) encoder.addTagWithNumber(QStringLiteral("scale"), 0);
  if (m_phase != 0) encoder.addTagWithLongNumber(QStringLiteral("phase"), m_phase);
  if (m_pattern && !m_pattern->empty()) {
    const QString patternTag = QStringLiteral("pattern");
    encoder.openTag(patternTag);
    // Each entry is written as a position child, the form ReadPattern reads back.
    for (MeasureUnit entry : *m_pattern) encoder.addTagWithLongNumber(QStringLiteral("position"), entry);
    encoder.closeTag(patternTag);
  }
  encoder.closeTag(tag);
}
