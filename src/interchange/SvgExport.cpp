/*
 * Turns a list of drawing elements into SVG text and saves it. SvgTextForElements first joins the
 * bounds of the non-bitmap elements, snaps them to whole points, and shifts each frame so that the
 * union's corner becomes the origin. ExportElement then sends each element to a writer, recursing
 * through groups; each writer adds attributes to the shared encoder and then opens its tag.
 * Gradients and the paths that text follows are collected in SvgExportState.definitions while
 * shapes are written, then inserted as a defs block at a point saved after the description. A zero
 * shape count means there is nothing to save.
 */
#include "interchange/SvgExport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <variant>

#include "interchange/Css.h"
#include "interchange/SvgKeys.h"
#include "model/DRElementArc.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementLine.h"
#include "model/DRElementMultipath.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementRegularPoly.h"
#include "model/DRElementRoundRect.h"
#include "model/DRElementText.h"
#include "model/GeometryHelpers.h"
#include "model/TextLayout.h"
#include "support/CSXmlEncoder.h"
#include "support/Categories.h"
#include "support/Files.h"
#include "support/Fonts.h"
#include "support/GraphicsHelpers.h"
#include "support/SaturatingCast.h"

const QString g_noSvgShapesMessage = QStringLiteral("The document does not contain any shapes I can save to SVG");

namespace {

// Angles count kMeasurePerPoint units per degree (Degrees divides by it), so a full turn is 360 of
// those degrees.
constexpr int64_t kFullTurn = 360 * kMeasurePerPoint;
// LengthString divides model lengths by this to get pixels, so 19050 is written "2".
constexpr MeasureUnit kMeasurePerPixel = 9525;
// A line of width 0 is drawn a quarter point wide.
constexpr MeasureUnit kHairlineWidth = 3175;
// Each pattern is a dash length followed by its gap, in model units. AddLineAttributes turns them
// into whole pixels and may scale them by the line width.
constexpr std::array<MeasureUnit, 2> kDashPattern{63500, 25400};
constexpr std::array<MeasureUnit, 2> kDotPattern{12700, 25400};

QString Name(int key) {
  return SvgKeyName(key);
}

// Points to CSS pixels, 96 per inch against 72 points per inch, so 9 points become 12 pixels.
double Pixels(double points) {
  return points * 96.0 / 72.0;
}

// A whole number as "%.0f", any other as "%.2f".
QString NumberString(double value) {
  // NaN or infinity is written as 0 so the attribute stays a number.
  if (!std::isfinite(value)) value = 0;
  // Whole values lose their decimals and others keep two, so 2.0 gives "2" and 2.5 gives "2.50".
  const bool whole = value == std::round(value);
  QString text = QString::number(value, 'f', whole ? 0 : 2);
  // A small negative value such as -0.001 would print "-0.00" and is written "0" instead.
  if (text == QLatin1String("-0") || text == QLatin1String("-0.00")) text = QStringLiteral("0");
  return text;
}

// A length in an attribute: pixels without a unit, up to three decimals.
QString LengthString(MeasureUnit value) {
  // Rounds to thousandths, prints three decimals, then trims trailing zeros and a bare point. So
  // 14287.5 units (1.5 px) give "1.5" and 9525 gives "1".
  const double pixels = std::round(double(value) / double(kMeasurePerPixel) * 1000) / 1000;
  QString text = QString::number(pixels, 'f', 3);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Used for gradient geometry. Whole values get no decimal and others one, so 62.5 gives "62.5%"
// and 50 gives "50%".
QString PercentString(double value) {
  const bool whole = value == std::round(value);
  QString text = QString::number(value, 'f', whole ? 0 : 1);
  if (text == QLatin1String("-0") || text == QLatin1String("-0.0")) text = QStringLiteral("0");
  return text + QLatin1Char('%');
}

// Path data: a command letter, then numbers separated by one space, none
// before a negative number (its sign separates it) or right after a letter.
class PathData {
 public:
  void command(QChar letter) {
    m_text += letter;
    m_afterCommand = true;
  }
  void number(double value) {
    const QString text = NumberString(value);
    // With a command letter, then 10, then -5, the text is "m10-5": no space after the letter, and
    // none before a minus sign.
    if (!m_afterCommand && !text.startsWith(QLatin1Char('-'))) m_text += QLatin1Char(' ');
    m_text += text;
    m_afterCommand = false;
  }
  void point(QPointF p) {
    number(p.x());
    number(p.y());
  }
  const QString& text() const { return m_text; }

 private:
  QString m_text;
  // True right after a command letter, so that the first number after it is written with no
  // leading space.
  bool m_afterCommand = false;
};

// Pixels rounded to hundredths, so that relative steps add up exactly to
// the absolute positions.
QPointF Hundredths(QPointF p) {
  // Rounding matches the two decimals NumberString writes. Writers take each relative step between
  // already rounded points, so the printed steps add up to the printed absolute positions.
  return QPointF(std::round(p.x() * 100) / 100, std::round(p.y() * 100) / 100);
}

QPointF PixelPoint(QPointF points) {
  return Hundredths(QPointF(Pixels(points.x()), Pixels(points.y())));
}

using SvgDefinition = std::variant<DRGradient, std::shared_ptr<const DRElement>>;

// All state of one export: the writers share its encoder, and its definitions are written into
// defs once every shape is done.
struct SvgExportState {
  CSXmlEncoder encoder = CSXmlEncoder::createForSvg();
  // Ordered id and content pairs: gradients shared by fills, and copies of the paths that text
  // follows. Both kinds draw their id numbers from this list's size, so the numbers never repeat.
  std::vector<std::pair<QString, SvgDefinition>> definitions;
  // Counts the shapes written. Zero at the end turns the export into an error.
  uint64_t exported = 0;
  // Union of the element bounds, snapped to points. Its corner is subtracted from every top-level
  // frame.
  CSRect bounds;
};

double Degrees(int64_t angle) {
  return double(angle) / double(kMeasurePerPoint);
}

// C++ % keeps the sign of the dividend, so a negative remainder is brought back into [0, full
// turn). For example, -90 degrees becomes 270.
int64_t NormalizedAngle(int64_t angle) {
  angle %= kFullTurn;
  return angle < 0 ? angle + kFullTurn : angle;
}

CSRect InsetRect(const CSRect& rect, MeasureUnit inset) {
  // A zero or negative inset leaves the rect unchanged. An inset larger than half a side makes
  // that side 0 instead of negative.
  if (inset <= 0) return rect;
  return CSRect{rect.x + inset, rect.y + inset, std::max<MeasureUnit>(rect.width - 2 * inset, 0),
                std::max<MeasureUnit>(rect.height - 2 * inset, 0)};
}

bool HasVisibleLine(const DRElement& element) {
  // An element without line info counts as having no visible line.
  return element.lineInfo() && IsVisibleKolor(element.lineInfo()->kolor());
}

MeasureUnit LineWidthOf(const DRLineInfo& line) {
  return line.width() == 0 ? kHairlineWidth : line.width();
}

void AddRotation(CSXmlEncoder& encoder, int64_t rotation, const CSRect& frame) {
  // A whole number of turns writes no transform.
  if (NormalizedAngle(rotation) == 0) return;
  const QRectF r = ConvertMeasureRect(frame);
  // SVG's rotate takes degrees and a centre. The centre is the frame's centre in pixels, so the
  // shape turns in place.
  encoder.addAttribute(Name(kSvgTransform), QStringLiteral("rotate(%1 %2 %3)")
                                                .arg(NumberString(Degrees(NormalizedAngle(rotation))),
                                                     NumberString(Pixels(r.center().x())),
                                                     NumberString(Pixels(r.center().y()))));
}

void AddFillAttributes(SvgExportState& state, const DRElement& element) {
  // Gradients are shared: an equal gradient already defined lends its id instead of adding another
  // definition.
  if (const DRGradient* gradient = element.gradientStyle()) {
    QString id;
    for (const auto& [name, definition] : state.definitions) {
      const DRGradient* defined = std::get_if<DRGradient>(&definition);
      if (defined && *defined == *gradient) {
        id = name;
        break;
      }
    }
    if (id.isEmpty()) {
      // The number counts all definitions, paths included, so with two already present the new id
      // is "linearGradient3" or "radialGradient3".
      id = QStringLiteral("%1Gradient%2")
               .arg(gradient->isRadial() ? QStringLiteral("radial") : QStringLiteral("linear"))
               .arg(state.definitions.size() + 1);
      state.definitions.emplace_back(id, *gradient);
    }
    state.encoder.addAttribute(Name(kSvgFill), QStringLiteral("url(#%1)").arg(id));
    return;
  }
  const Kolor fill = element.fillKolor();
  // An invisible fill is written as none, because SVG fills with black when no fill is given.
  state.encoder.addAttribute(Name(kSvgFill), IsVisibleKolor(fill) ? CssColorString(fill) : Name(kSvgNone));
}

// The stroke attributes; answers the width written (0 when there is no
// visible stroke).
MeasureUnit AddLineAttributes(SvgExportState& state, const DRElement& element, double widthScale) {
  // Without a visible line no stroke attributes are written, and 0 is returned. ExportFramedShape
  // then insets nothing.
  if (!HasVisibleLine(element)) return 0;
  const DRLineInfo& line = *element.lineInfo();
  CSXmlEncoder& encoder = state.encoder;
  encoder.addAttribute(Name(kSvgStroke), CssColorString(line.kolor()));
  // widthScale is 1 except for paths that scale their line with their frame (LineScale).
  // Saturating keeps a huge product inside MeasureUnit.
  const MeasureUnit width = SaturatingRound<MeasureUnit>(double(LineWidthOf(line)) * widthScale);
  encoder.addAttribute(Name(kSvgStrokeWidth), LengthString(width));
  // Butt caps and miter joins are SVG's defaults, so only the other styles are written.
  if (line.capStyle() == kLineCapRound) encoder.addAttribute(Name(kSvgStrokeLinecap), QStringLiteral("round"));
  if (line.capStyle() == kLineCapSquare) encoder.addAttribute(Name(kSvgStrokeLinecap), QStringLiteral("square"));
  if (line.joinStyle() == kLineJoinRound) encoder.addAttribute(Name(kSvgStrokeLinejoin), QStringLiteral("round"));
  if (line.joinStyle() == kLineJoinBevel) encoder.addAttribute(Name(kSvgStrokeLinejoin), QStringLiteral("bevel"));
  const int type = element.elementType();
  // Arcs, ellipses, lines, rectangles and rounded rectangles never get a miter limit. Other
  // miter-joined shapes do.
  if (line.joinStyle() == kLineJoinMiter && type != kElementArc && type != kElementEllipse && type != kElementLine &&
      type != kElementRectangle && type != kElementRoundRect)
    encoder.addAttribute(Name(kSvgStrokeMiterlimit), LengthString(line.miterLimit()));
  std::vector<MeasureUnit> dashes;
  if (line.lineStyle() == kLineStyleDash) dashes.assign(kDashPattern.begin(), kDashPattern.end());
  if (line.lineStyle() == kLineStyleDot) dashes.assign(kDotPattern.begin(), kDotPattern.end());
  // A custom style without a pattern gets no dash array and is drawn solid.
  if (line.lineStyle() == kLineStyleCustom && line.pattern()) dashes.assign(line.pattern()->begin(), line.pattern()->end());
  if (!dashes.empty()) {
    // The pattern and its phase are relative to the line's width.
    const double factor = line.scalePattern() ? std::max(1.0, std::round(double(width) / kMeasurePerPoint)) : 1.0;
    // Only a custom pattern writes a phase, and a zero or mixed phase writes none.
    if (line.lineStyle() == kLineStyleCustom && line.phase() != 0 && line.phase() != kMixedMeasure)
      encoder.addAttribute(Name(kSvgStrokeDashoffset), NumberString(double(line.phase()) * factor / kMeasurePerPixel));
    QStringList entries;
    for (const MeasureUnit entry : dashes) {
      // Each entry is rounded up to whole pixels, at least 1. At factor 1 the dash pattern gives
      // "7 3" (63500 and 25400 units are 6.67 and 2.67 px), and the dot pattern gives "2 3".
      const double pixels = std::ceil(double(entry) * factor / double(kMeasurePerPixel));
      entries << NumberString(std::max(pixels, 1.0));
    }
    encoder.addAttribute(Name(kSvgStrokeDasharray), entries.join(QLatin1Char(' ')));
  }
  return width;
}

// The family list in CSS text: the families the text was asked for but the
// generic ones, in their order, then the family drawn when it is not one of
// them, then one generic family: the first the request named, else the
// drawn face's own. Each name is quoted with whichever mark it does not
// hold, and left out when it holds both.
QString FontFamilyString(const QFont& font, const QString& requested) {
  QStringList families;
  QString generic;
  // Generic names are held back so that only one ends the list: the first one asked for. Other
  // duplicates are dropped case-insensitively, so "Arial, arial" keeps one.
  for (const QString& item : CssFamilyItems(requested)) {
    const QString genericName = CssGenericFamilyName(item);
    if (!genericName.isEmpty()) {
      if (generic.isEmpty()) generic = genericName;
    } else if (!families.contains(item, Qt::CaseInsensitive)) {
      families.append(item);
    }
  }
  // The family actually drawn is added when the request did not already name it, so a reader
  // lacking the requested faces can still match the drawn one.
  const QString family = FamilyWithoutFoundry(font.family());
  if (!family.isEmpty() && !families.contains(family, Qt::CaseInsensitive)) families.append(family);
  // With no generic family in the request, one is taken from the drawn font, so the list always
  // ends with exactly one.
  families.append(generic.isEmpty() ? GenericFamilyForFont(font) : generic);
  return CssFamilyList(families);
}

// The CSS keyword nearest to a font's stretch (percent of its normal width).
QString FontStretchKeyword(int stretch) {
  static constexpr std::pair<int, const char*> kKeywords[] = {
      {50, "ultra-condensed"}, {62, "extra-condensed"}, {75, "condensed"},       {87, "semi-condensed"},
      {100, "normal"},         {112, "semi-expanded"},  {125, "expanded"},       {150, "extra-expanded"},
      {200, "ultra-expanded"}};
  // Ties go to the earlier keyword, since min_element keeps the first smallest. A stretch of 56 is
  // 6 from both 50 and 62, so it gets "ultra-condensed".
  const auto* nearest = std::min_element(std::begin(kKeywords), std::end(kKeywords), [stretch](auto& a, auto& b) {
    return std::abs(a.first - stretch) < std::abs(b.first - stretch);
  });
  return QString::fromLatin1(nearest->second);
}

// The text attributes; answers the text-anchor value.
QString AddTextAttributes(SvgExportState& state, const DRTextInfo& info, bool onPath) {
  CSXmlEncoder& encoder = state.encoder;
  const QFont font = info.fontValue();
  encoder.addAttribute(Name(kSvgFontFamily), FontFamilyString(font, info.requestedFamilies()));
  encoder.addAttribute(Name(kSvgFontSize), NumberString(Pixels(font.pointSizeF())));
  // A font drawn narrower or wider than its face asks for its width.
  if (font.stretch() != QFont::AnyStretch && font.stretch() != QFont::Unstretched)
    encoder.addAttribute(QStringLiteral("font-stretch"), FontStretchKeyword(font.stretch()));
  // The text info counts only when its value is exactly 1. Any other value leaves the choice to
  // the font.
  if (font.bold() || info.isBold() == 1) encoder.addAttribute(Name(kSvgFontWeight), QStringLiteral("bold"));
  if (font.italic() || info.isItalic() == 1) encoder.addAttribute(Name(kSvgFontStyle), QStringLiteral("italic"));
  // Text on a path is never underlined here.
  if (!onPath && info.isUnderlined() == 1) encoder.addAttribute(Name(kSvgTextDecoration), QStringLiteral("underline"));
  QString align = QStringLiteral("left");
  QString anchor = QStringLiteral("start");
  // Alignment sets both text-align and the anchor that is returned. Justified changes text-align
  // only on a path, and its anchor stays "start".
  switch (info.alignment()) {
    case kTextAlignRight:
      align = QStringLiteral("right");
      anchor = QStringLiteral("end");
      break;
    case kTextAlignCenter:
      align = QStringLiteral("center");
      anchor = QStringLiteral("middle");
      break;
    case kTextAlignJustified:
      if (onPath) align = QStringLiteral("justify");
      break;
    default:
      break;
  }
  encoder.addAttribute(Name(kSvgTextAlign), align);
  return anchor;
}

// A path point: scaled by the frame over the original size, placed at the
// frame, turned about the frame's centre and in pixels.
class PointMapper {
 public:
  // The scale is the frame size over the element's original size, so an original 100 wide in a
  // frame 200 wide gives 2. A zero original side keeps scale 1 and avoids dividing by zero.
  PointMapper(const DRElement& element, const CSRect& frame) : m_frame(ConvertMeasureRect(frame)) {
    const CSPoint original = element.originalSize();
    m_scaleX = original.x != 0 ? double(frame.width) / double(original.x) : 1.0;
    m_scaleY = original.y != 0 ? double(frame.height) / double(original.y) : 1.0;
    m_degrees = Degrees(NormalizedAngle(element.rotation()));
  }
  QPointF operator()(CSPoint point) const {
    // A model point is scaled, converted to points and moved to the frame's top-left. It is then
    // turned about the frame's centre and finally converted to pixels rounded to hundredths.
    QPointF p(double(point.x) * m_scaleX / kMeasurePerPoint + m_frame.left(),
              double(point.y) * m_scaleY / kMeasurePerPoint + m_frame.top());
    if (m_degrees != 0) p = RotatePoint(p, m_frame.center(), m_degrees);
    return PixelPoint(p);
  }
  double scaleX() const { return m_scaleX; }

 private:
  QRectF m_frame;
  double m_scaleX = 1;
  double m_scaleY = 1;
  double m_degrees = 0;
};

// Only the horizontal scale applies to the line width, and only when the element's setting says
// so. An unset setting counts as false.
double LineScale(const DRElement& element, const PointMapper& mapper) {
  return element.scaleLineSetting().value_or(false) ? mapper.scaleX() : 1.0;
}

// Opens a path element's attributes: its id, its fill (none when open) and
// its line; answers the mapping of its points.
PointMapper AddPathAttributes(SvgExportState& state, const DRElementScribble& element, const CSRect& frame,
                              const QString& id) {
  CSXmlEncoder& encoder = state.encoder;
  // An id is given only when the path is written inside defs for text to follow.
  if (!id.isEmpty()) encoder.addAttribute(Name(kSvgId), id);
  const PointMapper map(element, frame);
  // An open path gets fill none, because SVG would otherwise fill it black.
  if (element.isClosed()) {
    AddFillAttributes(state, element);
  } else {
    encoder.addAttribute(Name(kSvgFill), Name(kSvgNone));
  }
  AddLineAttributes(state, element, LineScale(element, map));
  return map;
}

void ExportAnglePath(SvgExportState& state, const DRElementScribble& element, const CSRect& frame, const QString& id) {
  CSXmlEncoder& encoder = state.encoder;
  const PointMapper map = AddPathAttributes(state, element, frame, id);
  PathData d;
  QPointF previous;
  bool first = true;
  // The first point is absolute after "m" and each later one is a step from the previous rounded
  // point. No points give an empty path, or just "z" when closed.
  for (const CSPoint& point : element.points()) {
    const QPointF p = map(point);
    if (first) {
      d.command(QLatin1Char('m'));
      d.point(p);
      first = false;
    } else {
      d.point(p - previous);
    }
    previous = p;
  }
  if (element.isClosed()) d.command(QLatin1Char('z'));
  encoder.addAttribute(Name(kSvgD), d.text());
  encoder.openAndCloseTag(Name(kSvgPath));
}

void EmitPathCurve(PathData& d, QPointF from, QPointF to, QPointF control1, QPointF control2) {
  // Relative "c" takes both controls and the end point as offsets from the segment's start.
  d.point(control1 - from);
  d.point(control2 - from);
  d.point(to - from);
}

void ExportCurvedPath(SvgExportState& state, const DRElementPolygon& element, const CSRect& frame, const QString& id) {
  const std::vector<CSPoint>& points = element.points();
  const std::vector<DRControlPair>& pairs = element.controlPairs();
  // Falls back to straight segments when there are no points, or when there is not exactly one
  // control pair per point.
  if (points.empty() || pairs.size() != points.size()) {
    ExportAnglePath(state, element, frame, id);
    return;
  }
  CSXmlEncoder& encoder = state.encoder;
  const PointMapper map = AddPathAttributes(state, element, frame, id);
  PathData d;
  d.command(QLatin1Char('M'));
  d.point(map(points[0]));
  // One "c" covers every segment, since each further triple of points continues the same command.
  if (points.size() > 1) d.command(QLatin1Char('c'));
  for (size_t i = 1; i < points.size(); ++i)
    EmitPathCurve(d, map(points[i - 1]), map(points[i]), map(pairs[i - 1].out), map(pairs[i].in));
  if (element.isClosed()) {
    // The closing segment uses absolute "C" from the last point's out control to the first point's
    // in control, ending on the first point, so it does not rely on rounded relative sums.
    d.command(QLatin1Char('C'));
    d.point(map(pairs.back().out));
    d.point(map(pairs.front().in));
    d.point(map(points.front()));
    d.command(QLatin1Char('z'));
  }
  encoder.addAttribute(Name(kSvgD), d.text());
  encoder.openAndCloseTag(Name(kSvgPath));
}

bool HasCurves(const DRElementScribble& element) {
  // Only polygons carry control pairs; any other path reports no curves.
  const auto* polygon = dynamic_cast<const DRElementPolygon*>(&element);
  return polygon && polygon->curves() && !polygon->controlPairs().empty();
}

// Whether a path is written with its curves (else through its points).
bool WritesCurves(const DRElementScribble& element) {
  // Scribbles are always written through their points. Other paths need curves turned on and one
  // control pair per point, the same test ExportCurvedPath applies before drawing curves.
  return element.elementType() != kElementScribble && HasCurves(element) &&
         static_cast<const DRElementPolygon&>(element).controlPairs().size() == element.points().size();
}

// The length in pixels of the path as ExportCurvedPath or ExportAnglePath
// writes it, which a reader measures text along.
double WrittenPathLength(const DRElementScribble& element, const CSRect& frame) {
  const std::vector<CSPoint>& points = element.points();
  if (points.empty()) return 0;
  const PointMapper map(element, frame);
  // Builds the same outline the writers produce, with the same mapping and the closing segment, so
  // that QPainterPath's length matches what a reader measures along the written path.
  QPainterPath path(map(points.front()));
  if (WritesCurves(element)) {
    const std::vector<DRControlPair>& pairs = static_cast<const DRElementPolygon&>(element).controlPairs();
    for (size_t i = 1; i < points.size(); ++i) path.cubicTo(map(pairs[i - 1].out), map(pairs[i].in), map(points[i]));
    if (element.isClosed()) path.cubicTo(map(pairs.back().out), map(pairs.front().in), map(points.front()));
  } else {
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(map(points[i]));
    if (element.isClosed()) path.closeSubpath();
  }
  return path.length();
}

// A text along a path: the path goes into the definitions and the text
// refers to it. Its placement is said in SVG's terms: where it starts on the
// path (startOffset) and which end of the text goes there (text-anchor);
// text spread over the whole path is given the path's length, which a
// reader fills by widening the gaps between letters.
void ExportTextOnPath(SvgExportState& state, const DRElementScribble& element, const CSRect& frame) {
  // The definition is written only after every shape, so it keeps its own copy moved to the frame
  // this element is drawn at. A failed copy writes nothing for the element.
  std::unique_ptr<DRElement> copy = element.copy();
  if (!copy) return;
  copy->setFrame(frame);
  const auto* written = dynamic_cast<const DRElementScribble*>(copy.get());
  // A copy that is not a path has length 0.
  const double length = written ? WrittenPathLength(*written, copy->frame()) : 0;
  // The id is numbered from the shared definitions list, so it cannot clash with a gradient id.
  const QString id = QStringLiteral("path%1").arg(state.definitions.size() + 1);
  state.definitions.emplace_back(id, std::shared_ptr<const DRElement>(std::move(copy)));
  CSXmlEncoder& encoder = state.encoder;
  // The text is drawn in the line's colour.
  const Kolor kolor = element.lineStyle().kolor();
  if (IsVisibleKolor(kolor)) encoder.addAttribute(Name(kSvgFill), CssColorString(kolor));
  const DRTextInfo& info = element.textInfo();
  const QString anchor = AddTextAttributes(state, info, true);
  // "start" is SVG's default anchor, so it is not written.
  if (anchor != QLatin1String("start")) encoder.addAttribute(Name(kSvgTextAnchor), anchor);
  encoder.openTag(Name(kSvgText));
  // The reference in both spellings: readers of SVG before version 2 follow
  // only the XLink one, whose namespace is declared where it is used.
  encoder.addAttribute(Name(kSvgHref), QLatin1Char('#') + id);
  // These three attributes belong to the textPath element added below, so the XLink namespace is
  // declared on that element.
  encoder.addAttribute(QStringLiteral("xmlns:xlink"), QStringLiteral("http://www.w3.org/1999/xlink"));
  encoder.addAttribute(Name(kSvgXlinkHref), QLatin1Char('#') + id);
  // Centre starts the text halfway along the path and right starts it at the end; the anchor set
  // above decides which end of the text sits there. Justified text gets the whole path length
  // instead.
  switch (info.alignment()) {
    case kTextAlignCenter:
      encoder.addAttribute(QStringLiteral("startOffset"), QStringLiteral("50%"));
      break;
    case kTextAlignRight:
      encoder.addAttribute(QStringLiteral("startOffset"), QStringLiteral("100%"));
      break;
    case kTextAlignJustified:
      encoder.addAttribute(QStringLiteral("textLength"), NumberString(length));
      encoder.addAttribute(QStringLiteral("lengthAdjust"), QStringLiteral("spacing"));
      break;
    default:
      break;
  }
  encoder.addTag(Name(kSvgTextPath), element.text());
  encoder.closeTag(Name(kSvgText));
}

void ExportText(SvgExportState& state, const DRElementText& element, const CSRect& frame) {
  const DRTextInfo& info = element.textInfo();
  // Invisible text writes nothing at all.
  if (!IsVisibleKolor(info.textKolor())) return;
  const QString& text = element.text();
  const QRectF box = ConvertMeasureRect(frame);
  // Lines are broken to the frame's width in points, as the drawing lays them out.
  const std::vector<TextBoxLine> lines = TextBoxLines(info.expressWithText(text, false), box.width());
  CSXmlEncoder& encoder = state.encoder;
  encoder.addAttribute(Name(kSvgFill), CssColorString(info.textKolor()));
  const QString anchor = AddTextAttributes(state, info, false);
  AddRotation(encoder, element.rotation(), frame);
  encoder.addAttribute(Name(kSvgTextAnchor), anchor);
  // inline-size gives readers that support it the frame width to wrap in.
  encoder.addAttribute(Name(kSvgInlineSize), LengthString(frame.width));
  // The x position matches the anchor: the left edge for start, the right edge for end, and the
  // centre for middle.
  double x = box.left();
  if (info.alignment() == kTextAlignRight) x = box.right();
  if (info.alignment() == kTextAlignCenter) x = box.center().x();
  const QString xText = NumberString(Pixels(x));
  auto lineText = [&text](const TextBoxLine& line) {
    QString part = text.mid(line.start, line.length);
    // Trailing line and paragraph breaks are removed so that a tspan does not carry them.
    while (!part.isEmpty() && (part.back() == u'\n' || part.back() == u'\r' || part.back() == QChar::LineSeparator ||
                               part.back() == QChar::ParagraphSeparator))
      part.chop(1);
    return part;
  };
  // The text's y is the first baseline, or the frame's top when layout gives no lines.
  const double firstBaseline = lines.empty() ? 0 : lines.front().baseline;
  encoder.addAttribute(Name(kSvgX), xText);
  encoder.addAttribute(Name(kSvgY), NumberString(Pixels(box.top() + firstBaseline)));
  // With one line or none, the text goes straight into the text element, with no tspans.
  if (lines.size() <= 1) {
    encoder.addTag(Name(kSvgText), text);
    return;
  }
  encoder.openTag(Name(kSvgText));
  // Each tspan repeats x and takes its own baseline, so readers place each line themselves.
  for (const TextBoxLine& line : lines) {
    encoder.addAttribute(Name(kSvgX), xText);
    encoder.addAttribute(Name(kSvgY), NumberString(Pixels(box.top() + line.baseline)));
    encoder.addTag(QStringLiteral("tspan"), lineText(line));
  }
  encoder.closeTag(Name(kSvgText));
}

// A point on the circle at a model angle (clockwise from 12 o'clock).
QPointF ArcPoint(QPointF centre, double radius, double degrees) {
  // Converts a clockwise-from-top angle to the mathematical angle. The sine is subtracted because
  // y grows downward. For example, 90 degrees gives alpha 0, a point right of the centre.
  const double alpha = (90.0 - degrees) * std::numbers::pi / 180.0;
  return QPointF(centre.x() + radius * std::cos(alpha), centre.y() - radius * std::sin(alpha));
}

void ExportArc(SvgExportState& state, const DRElementArc& element, const QRectF& rect) {
  const QPointF centre = PixelPoint(rect.center());
  // The radius is half the shorter side, so an arc in a wide frame stays circular.
  const double radius = Pixels(std::min(rect.width(), rect.height()) / 2);
  const double rotation = Degrees(element.rotation());
  const QPointF start = Hundredths(ArcPoint(centre, radius, Degrees(element.startAngle()) + rotation));
  const QPointF end = Hundredths(ArcPoint(centre, radius, Degrees(element.endAngle()) + rotation));
  // The large-arc flag is set for a sweep of 180 degrees or more. Start 300 and end 60 normalise
  // to 120, a small arc. The sweep flag 1 draws clockwise in y-down coordinates.
  const bool large = NormalizedAngle(element.endAngle() - element.startAngle()) >= 180 * kMeasurePerPoint;
  PathData d;
  d.command(QLatin1Char('M'));
  // A wedge: from the centre to the start point, along the arc to the end, then closed back to the
  // centre.
  d.point(centre);
  d.command(QLatin1Char('L'));
  d.point(start);
  d.command(QLatin1Char('A'));
  d.number(radius);
  d.number(radius);
  d.number(0);
  d.number(large ? 1 : 0);
  d.number(1);
  d.point(end);
  d.command(QLatin1Char('z'));
  state.encoder.addAttribute(Name(kSvgD), d.text());
  state.encoder.openAndCloseTag(Name(kSvgPath));
}

void ExportRegularPoly(SvgExportState& state, const DRElementRegularPoly& element, const CSRect& inset) {
  std::array<QPointF, kMaxRegularPolyVertices> vertices;
  const QRectF rect = ConvertMeasureRect(inset);
  // The vertex count is capped to the array's size before the points are computed.
  const int count = GetPointsForRegularPoly(int(std::min<uint64_t>(element.vertexCount(), kMaxRegularPolyVertices)),
                                            vertices.data(), rect);
  const double degrees = Degrees(NormalizedAngle(element.rotation()));
  PathData d;
  QPointF previous;
  for (int i = 0; i < count; ++i) {
    QPointF p = vertices[size_t(i)];
    // Each vertex is turned about the inset frame's centre before it becomes pixels, matching
    // PointMapper's order.
    if (degrees != 0) p = RotatePoint(p, rect.center(), degrees);
    p = PixelPoint(p);
    if (i == 0) {
      d.command(QLatin1Char('m'));
      d.point(p);
    } else {
      d.point(p - previous);
    }
    previous = p;
  }
  // Zero vertices give an empty path without "z".
  if (count > 0) d.command(QLatin1Char('z'));
  state.encoder.addAttribute(Name(kSvgD), d.text());
  state.encoder.openAndCloseTag(Name(kSvgPath));
}

// A closed shape written from its frame: fill and stroke, the frame inset by
// half the stroke (the model strokes inside the frame, SVG on the outline).
void ExportFramedShape(SvgExportState& state, const DRElement& element, const CSRect& frame) {
  CSXmlEncoder& encoder = state.encoder;
  AddFillAttributes(state, element);
  const MeasureUnit stroke = AddLineAttributes(state, element, 1.0);
  // Half the stroke is inset on every side. A 4-px stroke insets 2 px, so SVG's centred stroke
  // ends exactly at the frame's edge.
  const CSRect inset = InsetRect(frame, stroke / 2);
  const QRectF rect = ConvertMeasureRect(inset);
  switch (element.elementType()) {
    case kElementArc:
      ExportArc(state, static_cast<const DRElementArc&>(element), rect);
      return;
    case kElementRegularPoly:
      ExportRegularPoly(state, static_cast<const DRElementRegularPoly&>(element), inset);
      return;
    case kElementEllipse: {
      encoder.addAttribute(Name(kSvgCx), LengthString(inset.x + inset.width / 2));
      encoder.addAttribute(Name(kSvgCy), LengthString(inset.y + inset.height / 2));
      // Equal sides write a circle, which needs no rotation.
      if (inset.width == inset.height) {
        encoder.addAttribute(Name(kSvgR), LengthString(inset.width / 2));
        encoder.openAndCloseTag(Name(kSvgCircle));
        return;
      }
      encoder.addAttribute(Name(kSvgRx), LengthString(inset.width / 2));
      encoder.addAttribute(Name(kSvgRy), LengthString(inset.height / 2));
      AddRotation(encoder, element.rotation(), inset);
      encoder.openAndCloseTag(Name(kSvgEllipse));
      return;
    }
    default: {
      encoder.addAttribute(Name(kSvgX), LengthString(inset.x));
      encoder.addAttribute(Name(kSvgY), LengthString(inset.y));
      encoder.addAttribute(Name(kSvgWidth), LengthString(inset.width));
      encoder.addAttribute(Name(kSvgHeight), LengthString(inset.height));
      // The corner radius is applied to both axes as is, not reduced by the inset.
      if (const auto* round = dynamic_cast<const DRElementRoundRect*>(&element)) {
        encoder.addAttribute(Name(kSvgRx), LengthString(round->cornerRadius()));
        encoder.addAttribute(Name(kSvgRy), LengthString(round->cornerRadius()));
      }
      AddRotation(encoder, element.rotation(), inset);
      encoder.openAndCloseTag(Name(kSvgRect));
      return;
    }
  }
}

// Declared ahead of its definition because ExportMembers calls it for each member of a group.
void ExportElement(SvgExportState& state, const DRElement& element, const CSRect& frame);

// A combined shape as one path: the outlines of its members joined as it
// draws them (each member closed; without a rule of its own the later ones
// reversed, under the non-zero rule), with its own fill and line. Its members carry no style of
// their own.
void ExportMultipath(SvgExportState& state, const DRElementMultipath& element, const CSRect& frame) {
  const QRectF rect = ConvertMeasureRect(frame);
  // An empty outline writes nothing and is not counted as a shape.
  const QPainterPath path = element.bezierForRect(rect, true);
  if (path.elementCount() == 0) return;
  ++state.exported;
  const double degrees = Degrees(NormalizedAngle(element.rotation()));
  auto map = [&](const QPainterPath::Element& at) {
    QPointF p(at.x, at.y);
    if (degrees != 0) p = RotatePoint(p, rect.center(), degrees);
    return PixelPoint(p);
  };
  PathData d;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element at = path.elementAt(i);
    switch (at.type) {
      case QPainterPath::MoveToElement:
        // Each new subpath first closes the one before, and the last subpath is closed after the
        // loop, so every member outline is closed.
        if (i > 0) d.command(QLatin1Char('Z'));
        d.command(QLatin1Char('M'));
        d.point(map(at));
        break;
      case QPainterPath::LineToElement:
        d.command(QLatin1Char('L'));
        d.point(map(at));
        break;
      // A CurveToElement holds the first control point. The two CurveToDataElements after it add
      // the second control point and the end point under the same "C".
      case QPainterPath::CurveToElement:
        d.command(QLatin1Char('C'));
        d.point(map(at));
        break;
      case QPainterPath::CurveToDataElement:
        d.point(map(at));
        break;
    }
  }
  d.command(QLatin1Char('Z'));
  CSXmlEncoder& encoder = state.encoder;
  AddFillAttributes(state, element);
  encoder.addAttribute(Name(kSvgFillRule), element.fillRule() == Qt::OddEvenFill ? QStringLiteral("evenodd")
                                                                                 : QStringLiteral("nonzero"));
  AddLineAttributes(state, element, 1.0);
  encoder.addAttribute(Name(kSvgD), d.text());
  encoder.openAndCloseTag(Name(kSvgPath));
}

// The members of a group, placed at its origin and, in a
// turned group, turned about its centre with it.
void ExportMembers(SvgExportState& state, const DRElement& group, const DRElementList& members, const CSRect& frame) {
  // The group's rotation, normalised so that a whole number of turns counts as none.
  const int64_t rotation = NormalizedAngle(group.rotation());
  const QPointF centre = ConvertMeasureRect(frame).center();
  for (const auto& member : members) {
    if (!member) continue;
    const CSRect own = member->frame();
    // Member frames are relative to the group's origin, so they are offset by the group's frame.
    CSRect placed{frame.x + own.x, frame.y + own.y, own.width, own.height};
    // In an unturned group, members are written directly at their offset frames, with no copy.
    if (rotation == 0) {
      ExportElement(state, *member, placed);
      continue;
    }
    std::unique_ptr<DRElement> copy = member->copy();
    if (!copy) continue;
    const QRectF r = ConvertMeasureRect(placed);
    // The member's centre is turned about the group's centre, and the frame is moved so that its
    // centre lands there at the same size. Its own rotation then gains the group's.
    const QPointF moved = RotatePoint(r.center(), centre, Degrees(rotation));
    placed.x = MeasureFromDouble((moved.x() - r.width() / 2) * kMeasurePerPoint);
    placed.y = MeasureFromDouble((moved.y() - r.height() / 2) * kMeasurePerPoint);
    if (auto* line = dynamic_cast<DRElementLine*>(copy.get())) {
      // A line has no rotation of its own: its ends turn instead.
      auto turn = [&](CSPoint p) {
        const QPointF at = RotatePoint(QPointF(r.left() + double(p.x) / kMeasurePerPoint,
                                               r.top() + double(p.y) / kMeasurePerPoint),
                                       centre, Degrees(rotation));
        return CSPoint{MeasureFromDouble(at.x() * kMeasurePerPoint), MeasureFromDouble(at.y() * kMeasurePerPoint)};
      };
      const CSPoint start = turn(line->startPoint());
      const CSPoint end = turn(line->endPoint());
      line->setStartPoint(start);
      line->setEndPoint(end);
      placed.x = placed.y = 0;
    } else {
      copy->setRotation(NormalizedAngle(copy->rotation() + rotation));
    }
    ExportElement(state, *copy, placed);
  }
}

void ExportElement(SvgExportState& state, const DRElement& element, const CSRect& frame) {
  const int type = element.elementType();
  // Bitmaps are never written, and they are also left out of the bounds.
  if (type == kElementBitmap) return;
  if (type == kElementGroup) {
    ExportMembers(state, element, static_cast<const DRElementGroup&>(element).subelements(), frame);
    return;
  }
  if (type == kElementMultipath) {
    ExportMultipath(state, static_cast<const DRElementMultipath&>(element), frame);
    return;
  }
  // Counted before the switch. The default branch takes the count back for types that have no
  // writer.
  ++state.exported;
  CSXmlEncoder& encoder = state.encoder;
  // The element's notes go in a desc tag just before its shape.
  if (!element.notes().isEmpty()) encoder.addTag(Name(kSvgDesc), element.notes());
  switch (type) {
    case kElementBentLine:
    case kElementPolygon:
    case kElementScribble: {
      const auto& path = static_cast<const DRElementScribble&>(element);
      if (!path.text().isEmpty()) {
        ExportTextOnPath(state, path, frame);
      } else if (WritesCurves(path)) {
        ExportCurvedPath(state, static_cast<const DRElementPolygon&>(element), frame, QString());
      } else {
        ExportAnglePath(state, path, frame, QString());
      }
      return;
    }
    case kElementLine: {
      if (!HasVisibleLine(element)) return;
      const auto& line = static_cast<const DRElementLine&>(element);
      AddLineAttributes(state, element, 1.0);
      // The end points are offsets within the frame, so the frame's corner is added to each.
      encoder.addAttribute(Name(kSvgX1), LengthString(frame.x + line.startPoint().x));
      encoder.addAttribute(Name(kSvgY1), LengthString(frame.y + line.startPoint().y));
      encoder.addAttribute(Name(kSvgX2), LengthString(frame.x + line.endPoint().x));
      encoder.addAttribute(Name(kSvgY2), LengthString(frame.y + line.endPoint().y));
      encoder.openAndCloseTag(Name(kSvgLine));
      return;
    }
    case kElementText:
      ExportText(state, static_cast<const DRElementText&>(element), frame);
      return;
    case kElementArc:
    case kElementEllipse:
    case kElementRectangle:
    case kElementRegularPoly:
    case kElementRoundRect:
      ExportFramedShape(state, element, frame);
      return;
    default:
      --state.exported;
      return;
  }
}

void WriteGradient(CSXmlEncoder& encoder, const QString& id, const DRGradient& gradient) {
  encoder.addAttribute(Name(kSvgId), id);
  if (gradient.isRadial()) {
    // The centre ranges from -kMeasurePerPoint to +kMeasurePerPoint per axis, mapped to 0 to 100%.
    // y is inverted, so +kMeasurePerPoint is the top (0%) and 0 on both axes is 50%.
    const double cx = (double(gradient.radialCenter().x) / kMeasurePerPoint + 1) * 50;
    const double cy = (1 - double(gradient.radialCenter().y) / kMeasurePerPoint) * 50;
    encoder.addAttribute(Name(kSvgCx), PercentString(cx));
    encoder.addAttribute(Name(kSvgCy), PercentString(cy));
    // Our last circle reaches the farthest corner of the shape's box.
    const double reach = std::hypot(1 + std::fabs(cx / 50 - 1), 1 + std::fabs(cy / 50 - 1)) * 50;
    encoder.addAttribute(Name(kSvgR), PercentString(std::round(reach * 10) / 10));
    encoder.addAttribute(Name(kSvgFx), PercentString(cx));
    encoder.addAttribute(Name(kSvgFy), PercentString(cy));
    encoder.openTag(Name(kSvgRadialGradient));
  } else {
    // The start point is the top centre (50%, 0%) turned about the middle, and the end point is
    // its mirror. Angle 0 runs from top (50%, 0%) to bottom (50%, 100%).
    const QPointF start = RotatePoint(QPointF(50, 0), QPointF(50, 50), Degrees(gradient.linearAngle()));
    const double x1 = std::round(start.x() * 10) / 10;
    const double y1 = std::round(start.y() * 10) / 10;
    encoder.addAttribute(Name(kSvgX1), PercentString(x1));
    encoder.addAttribute(Name(kSvgY1), PercentString(y1));
    encoder.addAttribute(Name(kSvgX2), PercentString(100 - x1));
    encoder.addAttribute(Name(kSvgY2), PercentString(100 - y1));
    encoder.openTag(Name(kSvgLinearGradient));
  }
  for (const CSGradientStop& stop : gradient.stops()) {
    // A stop's position is a fraction of kGradientStopScale, written as an offset from 0 to 1.
    encoder.addAttribute(Name(kSvgOffset), NumberString(double(stop.position) / double(kGradientStopScale)));
    encoder.addAttribute(Name(kSvgStopColor), CssColorString(stop.kolor));
    encoder.openAndCloseTag(Name(kSvgStop));
  }
  encoder.closeTag(Name(gradient.isRadial() ? kSvgRadialGradient : kSvgLinearGradient));
}

// Writes through the same encoder, at the point it was given by the caller. Gradients become
// gradient elements, and text paths are written again by the path writers under their ids.
void WriteDefinitions(SvgExportState& state) {
  CSXmlEncoder& encoder = state.encoder;
  encoder.openTag(Name(kSvgDefs));
  for (const auto& [id, definition] : state.definitions) {
    if (const DRGradient* gradient = std::get_if<DRGradient>(&definition)) {
      WriteGradient(encoder, id, *gradient);
      continue;
    }
    const auto& element = std::get<std::shared_ptr<const DRElement>>(definition);
    const auto* path = dynamic_cast<const DRElementScribble*>(element.get());
    // A definition that is not a path is skipped.
    if (!path) continue;
    if (WritesCurves(*path)) {
      ExportCurvedPath(state, static_cast<const DRElementPolygon&>(*path), element->frame(), id);
    } else {
      ExportAnglePath(state, *path, element->frame(), id);
    }
  }
  encoder.closeTag(Name(kSvgDefs));
}

// Rounds down to a whole point in model units, so 1.5 points gives 1 point. CeilToPoint gives 2.
MeasureUnit FloorToPoint(MeasureUnit value) {
  return MeasureUnit(std::floor(double(value) / kMeasurePerPoint)) * kMeasurePerPoint;
}
MeasureUnit CeilToPoint(MeasureUnit value) {
  return MeasureUnit(std::ceil(double(value) / kMeasurePerPoint)) * kMeasurePerPoint;
}

}  // namespace

std::optional<QString> SvgTextForElements(const DRElementList& elements, CSError* error) {
  SvgExportState state;
  bool any = false;
  for (const auto& element : elements) {
    // Null elements and bitmaps add nothing to the bounds.
    if (!element || element->elementType() == kElementBitmap) continue;
    const CSRect bounds = element->bounds(true);
    state.bounds = any ? UnionCSRect(state.bounds, bounds) : bounds;
    any = true;
  }
  CSXmlEncoder& encoder = state.encoder;
  if (any) {
    // The origin is rounded down and the size up, to whole points.
    state.bounds.x = FloorToPoint(state.bounds.x);
    state.bounds.y = FloorToPoint(state.bounds.y);
    state.bounds.width = CeilToPoint(state.bounds.width);
    state.bounds.height = CeilToPoint(state.bounds.height);
    // Each side is the size in points plus 2, in pixels rounded up. For example, 100 points gives
    // 102 × 96 / 72 = 136.
    auto side = [](MeasureUnit size) {
      return NumberString(std::ceil(Pixels(double(size) / kMeasurePerPoint + 2)));
    };
    // Added before the svg tag opens, so it lands on that tag. With nothing to measure there is no
    // viewBox, and the export later fails anyway.
    encoder.addAttribute(Name(kSvgViewBox),
                         QStringLiteral("0 0 %1 %2").arg(side(state.bounds.width), side(state.bounds.height)));
  }
  encoder.openTag(Name(kSvgSvg));
  encoder.addTag(Name(kSvgDesc),
                 QStringLiteral("Created by Tindle Draw %1").arg(QCoreApplication::applicationVersion()));
  // Saves the point right after the description, where defs go once every shape has added its
  // definitions.
  encoder.saveInsertionPoint();
  for (const auto& element : elements) {
    if (!element) continue;
    CSRect frame = element->frame();
    // Moves each top-level frame so that the bounds' corner is the origin.
    frame.x -= state.bounds.x;
    frame.y -= state.bounds.y;
    ExportElement(state, *element, frame);
  }
  // With no definitions the saved point is cancelled, so no empty defs is written.
  if (!state.definitions.empty()) {
    encoder.beginInsertion();
    WriteDefinitions(state);
    encoder.endInsertion();
  } else {
    encoder.cancelInsertion();
  }
  // With no shape written, no text is answered, and the error carries the message and code.
  if (state.exported == 0) {
    if (error) *error = CSError::withReason(g_noSvgShapesMessage, kNoSvgShapesCode);
    return std::nullopt;
  }
  encoder.closeTag(Name(kSvgSvg));
  return encoder.xml();
}

bool SaveSvgFile(const DRElementList& elements, const CSRect& frame, const QString& path, CSError* error) {
  (void)frame;
  const std::optional<QString> text = SvgTextForElements(elements, error);
  if (!text) return false;
  // Written beside the target under a hidden name that names it, then
  // swapped into its place in one step.
  const QFileInfo info(path);
  // The temporary sits in the target's folder, named with a leading dot, the first 120 characters
  // of the target's name, a GUID and ".svg", so concurrent saves do not collide.
  const QString temporary = info.absolutePath() + QStringLiteral("/.") + info.fileName().left(120) + QLatin1Char('.') +
                            GuidString() + QStringLiteral(".svg");
  if (!WriteDataToFile(text->toUtf8(), temporary, true, true, error)) return false;
  QString target = path;
  if (!SafeFileReplace(temporary, &target, error)) {
    // If the replace fails, the temporary is removed so that it is not left beside the target.
    RemoveItemAtPath(temporary);
    return false;
  }
  return true;
}
