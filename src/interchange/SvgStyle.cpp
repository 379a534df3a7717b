#include "interchange/SvgStyle.h"

#include <algorithm>
#include <cmath>

#include "interchange/Css.h"
#include "interchange/SvgGeometry.h"
#include "interchange/SvgKeys.h"
#include "model/DRTextInfo.h"
#include "support/Fonts.h"
#include "support/SaturatingCast.h"

namespace {

bool Is(QStringView value, QStringView keyword) {
  return value.trimmed().compare(keyword, Qt::CaseInsensitive) == 0;
}

MeasureUnit SmallerSide(const DRSvgProps& props) {
  return std::min(props.viewBox.width, props.viewBox.height);
}

MeasureUnit NormalizedDiagonal(const DRSvgProps& props) {
  return SaturatingRound<MeasureUnit>(SvgNormalizedDiagonal(double(props.viewBox.width), double(props.viewBox.height)));
}

void SetFont(DRSvgProps& props, QFont (*adjust)(const QFont&, QStringView), QStringView value) {
  props.textInfo.setFont(adjust(props.textInfo.fontValue(), value));
}

// The family list's face, and the whole list the file named, which the text
// keeps for export: a file that names Arial, or serif, names it still.
void SetFontFamily(DRSvgProps& props, QStringView value) {
  QStringList named = CssFamilyItems(value);
  if (named.isEmpty()) return;
  // Files this program wrote before named some families with a tag.
  for (QString& family : named) family = FamilyWithoutFoundry(family);
  props.textInfo.setFont(AdjustCssFontFamily(props.textInfo.fontValue(), value));
  props.textInfo.setRequestedFamilies(CssFamilyList(named));
}

// The id of a url(#id) reference; empty when the text is none.
QString ReferencedId(QStringView value) {
  value = value.trimmed();
  if (!value.startsWith(u"url(", Qt::CaseInsensitive)) return QString();
  const qsizetype close = value.indexOf(QLatin1Char(')'));
  if (close < 0) return QString();
  QStringView inside = value.mid(4, close - 4).trimmed();
  if (inside.size() >= 2 && (inside.front() == QLatin1Char('\'') || inside.front() == QLatin1Char('"')) &&
      inside.back() == inside.front())
    inside = inside.mid(1, inside.size() - 2);
  if (!inside.startsWith(QLatin1Char('#'))) return QString();
  return inside.mid(1).toString();
}

// Whether an id names a pattern (and nothing else).
bool IsPattern(const SvgImportState& state, const QString& id) {
  return !id.isEmpty() && state.patternIds.contains(id) && !state.named.contains(id);
}

// A clip, mask or filter (any value but none), or markers (none takes the
// inherited ones away).
void SetLeftOut(DRSvgProps& props, uint32_t flag, QStringView value) {
  if (value.trimmed().isEmpty() || Is(value, u"inherit")) return;
  if (Is(value, u"none")) {
    if (flag == kSvgLeftOutMarkers) props.leftOut &= ~flag;
    return;
  }
  props.leftOut |= flag;
}

void SetStrokeWidth(DRSvgProps& props, MeasureUnit width) {
  props.lineInfo.setWidth(std::max<MeasureUnit>(width, 0));
}

// An opacity, limited to 0 ... 1 (a negative one is 0).
double Opacity(QStringView value) {
  return std::max(SvgParsePercentageCore(value, true, 1.0), 0.0);
}

// A miter limit below 1 is no limit SVG accepts: the one in force stays.
void SetMiterLimit(DRSvgProps& props, MeasureUnit limit) {
  if (limit >= kSvgMeasurePerPixel) props.lineInfo.setMiterLimit(limit);
}

// The current colour, and the fill and stroke that follow it.
void SetCurrentColor(DRSvgProps& props, QStringView value) {
  props.currentKolor = SvgColorProperty(props.currentKolor, value);
  if (props.fillIsCurrentColor) props.setFillColor(props.currentKolor);
  if (props.strokeIsCurrentColor) props.lineInfo.setKolorWithoutRegistering(props.currentKolor);
}

void SetStroke(SvgImportState& state, DRSvgProps& props, QStringView value) {
  if (Is(value, u"inherit")) return;
  props.strokeIsCurrentColor = Is(value, u"currentColor");
  Kolor kolor = SvgDecodeKolor(props, value);
  // A line has one colour: a paint server gives the colour it stands for.
  const QString id = ReferencedId(value);
  props.strokePattern = IsPattern(state, id);
  if (!id.isEmpty()) {
    if (state.resolveGradient && !state.resolveGradient(id)) state.missedReference = true;
    if (const std::optional<Kolor> standIn = SvgPaintServerKolor(state, id)) {
      kolor = *standIn;
    } else {
      state.missedReference = true;
      const qsizetype close = value.indexOf(QLatin1Char(')'));
      if (close >= 0 && Is(value.mid(close + 1), u"currentColor")) {
        props.strokeIsCurrentColor = true;
        kolor = props.currentKolor;
      }
    }
  }
  props.lineInfo.setKolorWithoutRegistering(kolor);
}

}  // namespace

std::optional<Kolor> SvgPaintServerKolor(const SvgImportState& state, const QString& id) {
  const auto found = state.named.constFind(id);
  if (found != state.named.constEnd()) {
    if (const auto* gradient = std::get_if<DRGradient>(&*found)) {
      const auto solid = state.gradientSolids.constFind(id);
      if (solid != state.gradientSolids.constEnd()) return *solid;
      return SvgGradientKolorAt(gradient->stops(), 0.5);
    }
    if (const auto* kolor = std::get_if<Kolor>(&*found)) return *kolor;
  }
  const auto pattern = state.patternKolors.constFind(id);
  if (pattern != state.patternKolors.constEnd()) return *pattern;
  return std::nullopt;
}

Kolor SvgColorProperty(Kolor inherited, QStringView value) {
  if (Is(value, u"inherit") || Is(value, u"currentColor")) return inherited;
  return KolorFromCssColor(value);
}

Kolor SvgDecodeKolor(const DRSvgProps& props, QStringView value) {
  if (Is(value, u"currentColor")) return props.currentKolor;
  return KolorFromCssColor(value);
}

void SvgSetIndirectFill(SvgImportState& state, DRSvgProps& props, QStringView value) {
  // The level already holds what it inherits.
  if (Is(value, u"inherit")) return;
  const QString id = ReferencedId(value);
  props.fillIsCurrentColor = false;
  props.fillPattern = IsPattern(state, id);
  if (!id.isEmpty()) {
    if (state.resolveGradient && !state.resolveGradient(id)) state.missedReference = true;
    const auto found = state.named.constFind(id);
    if (found == state.named.constEnd() && !state.patternKolors.contains(id)) state.missedReference = true;
    if (found != state.named.constEnd()) {
      const auto solid = state.gradientSolids.constFind(id);
      if (solid != state.gradientSolids.constEnd() && std::holds_alternative<DRGradient>(*found)) {
        props.gradient.reset();
        props.setFillColor(*solid);
        return;
      }
      if (const auto* gradient = std::get_if<DRGradient>(&*found)) {
        props.gradient = *gradient;
        const auto span = state.gradientSpans.constFind(id);
        if (span != state.gradientSpans.constEnd()) {
          props.gradientSpan = *span;
        } else {
          props.gradientSpan.reset();
        }
        props.fillSpecified = true;
        return;
      }
      if (const auto* kolor = std::get_if<Kolor>(&*found)) {
        props.gradient.reset();
        props.setFillColor(*kolor);
        return;
      }
    }
    // A reference to nothing usable takes the fallback that follows it; to
    // a drawn element, with none, it paints nothing; otherwise it leaves the
    // fill.
    const qsizetype close = value.indexOf(QLatin1Char(')'));
    const QStringView fallbackText = close < 0 ? QStringView() : value.mid(close + 1).trimmed();
    if (Is(fallbackText, u"currentColor")) {
      props.gradient.reset();
      props.setFillColor(props.currentKolor);
      props.fillIsCurrentColor = true;
      return;
    }
    // Without one, a pattern (not drawn) paints the colour that stands in
    // for it, and anything else paints nothing.
    Kolor fallback = KolorFromCssColor(value);
    if (fallback == g_nilKolor && fallbackText.isEmpty()) {
      const auto pattern = state.patternKolors.constFind(id);
      if (pattern != state.patternKolors.constEnd()) fallback = *pattern;
    }
    props.gradient.reset();
    props.setFillColor(fallback);
    return;
  }
  props.gradient.reset();
  props.fillIsCurrentColor = Is(value, u"currentColor");
  props.setFillColor(SvgDecodeKolor(props, value));
}

void SvgParseLinePattern(DRSvgProps& props, QStringView value) {
  DRLineInfo::Pattern pattern;
  qsizetype pos = 0;
  MeasureUnit length = 0;
  bool negative = false;
  while (int(pattern.size()) < kSvgMaxDashes && SvgExtractNextNumber(value, pos, QLatin1Char('%'), &length)) {
    negative = negative || length < 0;
    pattern.push_back(std::max<MeasureUnit>(length, 1));
  }
  // A negative length makes the whole list void: the line is solid.
  if (pattern.empty() || negative) {
    props.lineInfo.setPattern(DRLineInfo::Pattern{});
    props.lineInfo.setLineStyle(kLineStyleSolid);
    return;
  }
  if (pattern.size() % 2 == 1) {
    const size_t count = pattern.size();
    for (size_t i = 0; i < count && int(pattern.size()) < kSvgMaxDashes; ++i) pattern.push_back(pattern[i]);
  }
  props.lineInfo.setPattern(pattern);
  props.lineInfo.setLineStyle(kLineStyleCustom);
}

void SvgSetLineCap(DRSvgProps& props, QStringView value) {
  if (Is(value, u"round")) {
    props.lineInfo.setCapStyle(kLineCapRound);
    props.lineInfo.setJoinStyle(kLineJoinRound);
  } else if (Is(value, u"square")) {
    props.lineInfo.setCapStyle(kLineCapSquare);
  } else {
    props.lineInfo.setCapStyle(kLineCapButt);
  }
}

void SvgSetLineJoin(DRSvgProps& props, QStringView value) {
  if (Is(value, u"round")) {
    props.lineInfo.setJoinStyle(kLineJoinRound);
  } else if (Is(value, u"bevel")) {
    props.lineInfo.setJoinStyle(kLineJoinBevel);
  } else {
    props.lineInfo.setJoinStyle(kLineJoinMiter);
  }
}

void SvgHandleTextDecoration(DRSvgProps& props, QStringView value) {
  if (Is(value, u"none")) {
    props.textInfo.setUnderlined(0);
  } else if (value.contains(u"underline", Qt::CaseInsensitive)) {
    props.textInfo.setUnderlined(1);
  }
}

void SvgSetAlignment(DRSvgProps& props, QStringView value) {
  if (Is(value, u"center")) {
    props.textInfo.setAlignment(kTextAlignCenter);
  } else if (Is(value, u"right")) {
    props.textInfo.setAlignment(kTextAlignRight);
  } else if (Is(value, u"justify")) {
    props.textInfo.setAlignment(kTextAlignJustified);
  } else {
    props.textInfo.setAlignment(kTextAlignLeft);
  }
}

void SvgSetTextAnchor(DRSvgProps& props, QStringView value) {
  if (Is(value, u"middle")) {
    props.textAnchor = kSvgAnchorMiddle;
  } else if (Is(value, u"end")) {
    props.textAnchor = kSvgAnchorEnd;
  } else {
    props.textAnchor = kSvgAnchorStart;
  }
}

void SvgHandleCommonAttribute(SvgImportState& state, DRSvgProps& props, int key, const QString& value) {
  switch (key) {
    case kSvgFill:
      SvgSetIndirectFill(state, props, value);
      break;
    case kSvgFillOpacity:
      props.fillOpacity = Opacity(value);
      break;
    case kSvgFillRule:
      props.alternateFillRule = Is(value, u"evenodd");
      break;
    case kSvgFontFamily:
      SetFontFamily(props, value);
      break;
    case kSvgFontSize:
      SetFont(props, AdjustCssFontSize, value);
      break;
    case kSvgFontStyle:
      SetFont(props, AdjustCssFontStyle, value);
      break;
    case kSvgFontWeight:
      SetFont(props, AdjustCssFontWeight, value);
      break;
    case kSvgOpacity:
      // Not inherited as fill and stroke opacities are: it multiplies them.
      props.opacity = Opacity(value);
      break;
    case kSvgStroke:
      SetStroke(state, props, value);
      break;
    case kSvgStrokeOpacity:
      props.strokeOpacity = Opacity(value);
      break;
    case kSvgColor:
      SetCurrentColor(props, value);
      break;
    case kSvgStrokeWidth:
      SetStrokeWidth(props, SvgParseMeasure(value, SmallerSide(props)));
      break;
    case kSvgStrokeDasharray:
      SvgParseLinePattern(props, value);
      break;
    case kSvgStrokeDashoffset:
      props.lineInfo.setPhase(SvgParseMeasure(value, NormalizedDiagonal(props)));
      break;
    case kSvgStrokeLinecap:
      SvgSetLineCap(props, value);
      break;
    case kSvgStrokeLinejoin:
      SvgSetLineJoin(props, value);
      break;
    case kSvgStrokeMiterlimit:
      SetMiterLimit(props, SvgParseMeasure(value, 0));
      break;
    case kSvgTextDecoration:
      SvgHandleTextDecoration(props, value);
      break;
    case kSvgVisibility:
      if (!Is(value, u"inherit")) props.hidden = !Is(value, u"visible");
      break;
    case kSvgDisplay:
      if (Is(value, u"none")) state.dropElement = true;
      break;
    case kSvgTransform:
      SvgParseTransforms(state, props, value);
      break;
    case kSvgClipPath:
      SetLeftOut(props, kSvgLeftOutClipPaths, value);
      break;
    case kSvgMask:
      SetLeftOut(props, kSvgLeftOutMasks, value);
      break;
    case kSvgFilter:
      SetLeftOut(props, kSvgLeftOutFilters, value);
      break;
    case kSvgMarker:
      SetLeftOut(props, kSvgLeftOutMarkers, value);
      break;
    case kSvgStyle:
      ParseCssString(value, [&state, &props](int cssKey, const QString& property) {
        SvgHandleStyleProperty(state, props, cssKey, property);
      });
      break;
    default:
      break;
  }
}

void SvgHandleStyleProperty(SvgImportState& state, DRSvgProps& props, int cssKey, const QString& value) {
  switch (cssKey) {
    case kCssColor:
      SetCurrentColor(props, value);
      break;
    case kCssFill:
      SvgHandleCommonAttribute(state, props, kSvgFill, value);
      break;
    case kCssFillOpacity:
      SvgHandleCommonAttribute(state, props, kSvgFillOpacity, value);
      break;
    case kCssFillRule:
      SvgHandleCommonAttribute(state, props, kSvgFillRule, value);
      break;
    case kCssOpacity:
      SvgHandleCommonAttribute(state, props, kSvgOpacity, value);
      break;
    case kCssStroke:
      SvgHandleCommonAttribute(state, props, kSvgStroke, value);
      break;
    case kCssStrokeOpacity:
      SvgHandleCommonAttribute(state, props, kSvgStrokeOpacity, value);
      break;
    case kCssStrokeDasharray:
      SvgParseLinePattern(props, value);
      break;
    case kCssStrokeDashoffset:
      SvgHandleCommonAttribute(state, props, kSvgStrokeDashoffset, value);
      break;
    case kCssStrokeLinecap:
      SvgSetLineCap(props, value);
      break;
    case kCssStrokeLinejoin:
      SvgSetLineJoin(props, value);
      break;
    case kCssTextDecoration:
      SvgHandleTextDecoration(props, value);
      break;
    case kCssFont:
      SetFont(props, AdjustCssFont, value);
      break;
    case kCssFontFamily:
      SetFontFamily(props, value);
      break;
    case kCssFontSize:
      SetFont(props, AdjustCssFontSize, value);
      break;
    case kCssFontStyle:
      SetFont(props, AdjustCssFontStyle, value);
      break;
    case kCssFontWeight:
      SetFont(props, AdjustCssFontWeight, value);
      break;
    case kCssInlineSize:
      state.width = SvgParseMeasure(value, props.viewBox.width);
      break;
    case kCssStrokeMiterlimit:
      SetMiterLimit(props, SvgParseMeasure(value, SmallerSide(props)));
      break;
    case kCssStrokeWidth:
      SetStrokeWidth(props, SvgParseMeasure(value, 0));
      break;
    case kCssTextAlign:
      SvgSetAlignment(props, value);
      break;
    case kCssTextAnchor:
      SvgSetTextAnchor(props, value);
      break;
    case kCssDisplay:
      SvgHandleCommonAttribute(state, props, kSvgDisplay, value);
      break;
    case kCssVisibility:
      SvgHandleCommonAttribute(state, props, kSvgVisibility, value);
      break;
    case kCssClipPath:
      SvgHandleCommonAttribute(state, props, kSvgClipPath, value);
      break;
    case kCssMask:
      SvgHandleCommonAttribute(state, props, kSvgMask, value);
      break;
    case kCssFilter:
      SvgHandleCommonAttribute(state, props, kSvgFilter, value);
      break;
    case kCssMarker:
      SvgHandleCommonAttribute(state, props, kSvgMarker, value);
      break;
    default:
      // offset, stop-color and stop-opacity belong to the stop reader.
      break;
  }
}
