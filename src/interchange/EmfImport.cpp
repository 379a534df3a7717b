#include "interchange/EmfImport.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <limits>

#include "interchange/Css.h"
#include "interchange/EmfRecords.h"
#include "interchange/ImportNotice.h"
#include "interchange/PdfPages.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementMultipath.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementRoundRect.h"
#include "model/DRElementText.h"
#include "model/DRPainting.h"
#include "model/GraphicHelpers.h"
#include "model/ModelSupport.h"
#include "model/TextLayout.h"
#include "support/CSCore.h"
#include "support/Categories.h"
#include "support/StringWithFormat.h"
#include "support/TextDrawing.h"
#include "support/TextUtilities.h"

namespace {

const char* const kNoImageData = "The EMF file has no usable image data.";
const char* const kNoOutputPdf = "I can't create an output PDF for the file.";

// Measure arithmetic saturates rather than wrapping on extreme values.
MeasureUnit Add(MeasureUnit a, MeasureUnit b) {
  MeasureUnit sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<MeasureUnit>::max() - 1 : std::numeric_limits<MeasureUnit>::min();
}
MeasureUnit Sub(MeasureUnit a, MeasureUnit b) {
  MeasureUnit difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? std::numeric_limits<MeasureUnit>::max() - 1 : std::numeric_limits<MeasureUnit>::min();
}

MeasureUnit Measure(double points) {
  return MeasureFromDouble(points * double(kMeasurePerPoint));
}

CSPoint MeasurePoint(QPointF point) {
  return CSPoint{Measure(point.x()), Measure(point.y())};
}

// ---- Elements ----

void FinishElement(std::unique_ptr<DRElement> element, DRElementList& list, int command, const EmfDrawState& state,
                   const CSRect& frame) {
  if (!element) return;
  element->setFrame(frame);
  element->setUnderConstruction(false);
  element->setFrame(frame);

  const bool stroked = command == kEmfStroke || command == kEmfFillAndStroke;
  if (stroked || element->lineInfo()) {
    DRLineInfo line = element->lineInfo().value_or(DRLineInfo());
    // A pen of width 0 draws the thinnest line: the line style's width 0.
    if (stroked && state.strokes()) {
      line.setWidth(Measure(state.penWidth));
      line.setKolor(state.penKolor);
      line.setCapStyle(state.lineCap);
      line.setJoinStyle(state.lineJoin);
      line.setMiterLimit(Measure(state.miterLimit));
      if (!state.dashPattern.empty()) {
        DRLineInfo::Pattern pattern;
        pattern.reserve(state.dashPattern.size());
        for (double entry : state.dashPattern) pattern.push_back(Measure(entry));
        line.setScalePattern(true);
        line.setPattern(std::move(pattern));
        line.setLineStyle(kLineStyleCustom);
      } else {
        line.setPattern(std::nullopt);
        line.setLineStyle(kLineStyleSolid);
      }
    } else {
      line.setKolor(g_nilKolor);
    }
    element->setLineInfo(line);
  }
  if (auto* closed = dynamic_cast<DRElementClosed*>(element.get())) {
    const bool filled = command == kEmfFill || command == kEmfFillAndStroke;
    closed->setFillKolor(filled ? state.brushKolor : g_nilKolor);
    if (filled && state.brushGradient) {
      DRGradient gradient;
      gradient.copyFrom(*state.brushGradient);
      closed->setGradient(gradient);
    } else {
      closed->setGradient(std::nullopt);
    }
  }
  if (auto* scribble = dynamic_cast<DRElementScribble*>(element.get())) scribble->setAlternateFillRule(state.evenOdd);
  list.push_back(std::move(element));
}

// Builds the polygons of a path one figure at a time; each polygon's frame
// is the box of the points (controls included) seen since it started. A
// filled path of several figures, all closed, becomes one compound element
// filled by the state's rule, so that a ring keeps its hole.
class PolygonBuilder {
 public:
  PolygonBuilder(DRElementList& list, int command, const EmfDrawState& state, QPointF scale)
      : m_list(list), m_command(command), m_state(state), m_scale(scale) {}

  void add(const EmfPath& path) {
    DRElementList& list = m_list;
    DRElementList figures;
    m_figures = &figures;
    addFigures(path);
    m_figures = nullptr;
    const bool filled = m_command == kEmfFill || m_command == kEmfFillAndStroke;
    const bool allClosed = std::all_of(figures.begin(), figures.end(), [](const auto& element) {
      return static_cast<const DRElementPolygon&>(*element).isClosed();
    });
    if (figures.size() > 1 && filled && allClosed) {
      auto compound = std::make_unique<DRElementMultipath>(std::move(figures));
      compound->setFillRule(m_state.evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
      const CSRect frame = compound->frame();
      FinishElement(std::move(compound), list, m_command, m_state, frame);
      return;
    }
    for (auto& figure : figures) list.push_back(std::move(figure));
  }

 private:
  void addFigures(const EmfPath& path) {
    const std::vector<EmfPathElement>& elements = path.elements();
    for (size_t i = 0; i < elements.size(); ++i) {
      const EmfPathElement& e = elements[i];
      const bool lastElement = i + 1 == elements.size();
      switch (e.kind) {
        case EmfPathElement::kMove:
          finish();
          m_start = m_last = measured(e.points[0]);
          m_min = m_max = m_start;
          break;
        case EmfPathElement::kLine: {
          const CSPoint point = measured(e.points[0]);
          begin(false);
          if (point == m_last) break;
          widen(point);
          if (lastElement && point == m_start) {
            close();
          } else if (m_polygon->curves()) {
            m_polygon->addAnglePointWithCurves(point);
          } else {
            m_polygon->points().push_back(point);
          }
          m_last = point;
          break;
        }
        case EmfPathElement::kCurve: {
          const CSPoint control1 = measured(e.points[0]);
          const CSPoint control2 = measured(e.points[1]);
          const CSPoint end = measured(e.points[2]);
          begin(true);
          if (!m_polygon->curves() || m_polygon->controlPairs().size() != m_polygon->points().size()) {
            m_polygon->controlPairs().clear();
            m_polygon->addControlPointsForAngles();
          }
          if (end == m_last) break;
          widen(control1);
          widen(control2);
          widen(end);
          std::vector<DRControlPair>& pairs = m_polygon->controlPairs();
          pairs.back().out = control1;
          const bool closes = lastElement || elements[i + 1].kind == EmfPathElement::kClose;
          if (end == m_start && closes) {
            pairs.front().in = control2;
            close();
          } else {
            m_polygon->points().push_back(end);
            pairs.push_back(DRControlPair{control2, end});
          }
          m_last = end;
          break;
        }
        case EmfPathElement::kClose:
          if (m_polygon) {
            if (m_polygon->curves() && m_last != m_start && !m_polygon->controlPairs().empty()) {
              std::vector<DRControlPair>& pairs = m_polygon->controlPairs();
              pairs.back().out = InterpolateLineThird(m_last, m_start);
              pairs.front().in = InterpolateLineThird(m_start, m_last);
            }
            close();
          }
          m_last = m_start;
          break;
      }
    }
    finish();
  }

  void begin(bool curves) {
    if (m_polygon) return;
    m_polygon = std::make_unique<DRElementPolygon>();
    m_polygon->setUnderConstruction(true);
    m_polygon->points().push_back(m_start);
    // A curved start has the start point as both controls.
    if (curves) m_polygon->addControlPointsForAngles();
  }
  CSPoint measured(QPointF logical) const {
    return MeasurePoint(QPointF(logical.x() * m_scale.x(), logical.y() * m_scale.y()));
  }
  void widen(CSPoint point) {
    m_min.x = std::min(m_min.x, point.x);
    m_min.y = std::min(m_min.y, point.y);
    m_max.x = std::max(m_max.x, point.x);
    m_max.y = std::max(m_max.y, point.y);
  }
  // Closing keeps the controls the path gave at the start.
  void close() {
    if (m_polygon->isClosed()) return;
    std::vector<DRControlPair> pairs = m_polygon->controlPairs();
    m_polygon->setClosed(true);
    m_polygon->controlPairs() = std::move(pairs);
  }
  void finish() {
    std::unique_ptr<DRElementPolygon> polygon = std::move(m_polygon);
    // A figure whose points all coincide draws nothing.
    if (!polygon || polygon->points().size() < 2) return;
    const CSRect frame{m_min.x, m_min.y, std::max<MeasureUnit>(Sub(m_max.x, m_min.x), 1),
                       std::max<MeasureUnit>(Sub(m_max.y, m_min.y), 1)};
    FinishElement(std::move(polygon), *m_figures, m_command, m_state, frame);
  }

  DRElementList& m_list;
  DRElementList* m_figures = nullptr;  // the figures of the path being added
  int m_command;
  const EmfDrawState& m_state;
  QPointF m_scale;
  std::unique_ptr<DRElementPolygon> m_polygon;
  CSPoint m_start;
  CSPoint m_last;
  CSPoint m_min;
  CSPoint m_max;
};

// How far below its frame's top a text element sets its first line's top
// (its first baseline less the font's ascent), in points, in a frame
// `width` points wide.
double FirstLineInset(const DRElementText& text, double width) {
  const DRTextInfo& info = text.textInfo();
  const std::vector<TextBoxLine> lines = TextBoxLines(info.expressWithText(text.text(), false), width);
  if (lines.empty()) return 0;
  return lines.front().baseline - QFontMetricsF(info.fontValue(), TextReferenceDevice()).ascent();
}

// The state with the pen in points.
EmfDrawState ScaledState(const EmfDrawState& state, double scale) {
  EmfDrawState scaled = state;
  scaled.penWidth *= scale;
  for (double& entry : scaled.dashPattern) entry *= scale;
  return scaled;
}

// The element callback's context: the elements made so far and the scale
// from the reports' device units to points on each axis. Where the axes
// scale apart (a device whose pixels are not square), pens take the mean
// scale (the square root of the area's); fonts come as the walk sized them
// (EmfFontInPoints).
struct ElementPass {
  DRElementList list;
  QPointF scale{1, 1};
  double penScale() const { return std::sqrt(scale.x() * scale.y()); }
  QRectF drawn;        // what the records draw, background erases aside
  double cutWork = 0;  // the work of cutting to clips so far
  uint32_t leftOut = 0;  // EmfLeftOut flags of the reports
};

// ---- Clipping ----

// The outline of a reported shape, in the report's units.
QPainterPath ShapeOutline(int shapeKind, const EmfObject& object, const EmfDrawState& state, const QRectF& bounds) {
  switch (shapeKind) {
    case kEmfShapeEllipse:
    case kEmfShapeRectangle:
    case kEmfShapeRoundRect: {
      const QSizeF* corner = std::get_if<QSizeF>(&object);
      return EmfShapeOutline(shapeKind, bounds, corner ? *corner : QSizeF());
    }
    case kEmfShapePath:
      if (const auto* path = std::get_if<const EmfPath*>(&object); path && *path)
        return (*path)->painterPath(state.evenOdd);
      return {};
    default:
      return {};
  }
}

// The work that cutting to clips of many edges may take in one import,
// counted in edges tested; past it every clip cuts as its bounding box, so
// that the time stays bounded.
constexpr double kMaxCutWork = 3.0e7;

// The pieces of the polylines that lie inside the clip, each a polyline.
// `work` counts the edges tested over the import.
std::vector<QPolygonF> CutLines(const QList<QPolygonF>& lines, const EmfClip& clip, double& work) {
  std::vector<QLineF> edges;
  bool byBounds = clip.rectangular;
  auto useBounds = [&] {
    const QRectF& b = clip.bounds;
    edges = {QLineF(b.topLeft(), b.topRight()), QLineF(b.topRight(), b.bottomRight()),
             QLineF(b.bottomRight(), b.bottomLeft()), QLineF(b.bottomLeft(), b.topLeft())};
    byBounds = true;
  };
  if (byBounds || work > kMaxCutWork) {
    useBounds();
  } else {
    for (const QPolygonF& outline : clip.area.toSubpathPolygons()) {
      for (qsizetype i = 0; i + 1 < outline.size(); ++i) edges.emplace_back(outline[i], outline[i + 1]);
      if (outline.size() > 1 && outline.first() != outline.last()) edges.emplace_back(outline.last(), outline.first());
    }
  }
  const double edgeCount = double(edges.size());
  auto inside = [&](QPointF point) {
    if (byBounds) return clip.bounds.contains(point);
    work += edgeCount;
    return clip.area.contains(point);
  };
  std::vector<QPolygonF> pieces;
  std::vector<double> cuts;
  for (const QPolygonF& line : lines) {
    bool open = false;  // the last piece goes on from the last point
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
      if (!byBounds && work > kMaxCutWork) useBounds();
      work += double(edges.size());
      const QLineF segment(line[i], line[i + 1]);
      cuts.assign({0.0, 1.0});
      for (const QLineF& edge : edges) {
        QPointF at;
        if (segment.intersects(edge, &at) != QLineF::BoundedIntersection) continue;
        const double length = std::fabs(segment.dx()) >= std::fabs(segment.dy()) ? segment.dx() : segment.dy();
        if (length == 0) continue;
        const double t = std::fabs(segment.dx()) >= std::fabs(segment.dy()) ? (at.x() - segment.x1()) / length
                                                                            : (at.y() - segment.y1()) / length;
        if (t > 0 && t < 1) cuts.push_back(t);
      }
      std::sort(cuts.begin(), cuts.end());
      for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        if (cuts[k + 1] <= cuts[k]) continue;
        if (!inside(segment.pointAt((cuts[k] + cuts[k + 1]) / 2))) {
          open = false;
          continue;
        }
        if (!open) pieces.push_back(QPolygonF{segment.pointAt(cuts[k])});
        pieces.back().append(segment.pointAt(cuts[k + 1]));
        open = true;
      }
    }
  }
  return pieces;
}

// The pixels of an image at its own resolution.
QImage ImagePixels(const CSImage& image) {
  for (const CSImageRep& rep : image.representations()) {
    if (rep.hasPixels()) return rep.bitmap;
  }
  return image.renderedBitmap(image.size().toSize());
}

// A bitmap cut to the clip: the part of its pixels that shows, at the
// bitmap's own resolution, and where that part lies. False when nothing
// shows.
bool CutImage(const EmfImageRecord& record, const QRectF& destination, const EmfClip& clip, EmfImageRecord* cut,
              QRectF* cutDestination) {
  const QRectF kept = destination.intersected(clip.bounds);
  if (kept.isEmpty()) return false;
  const QImage pixels = ImagePixels(record.image);
  if (pixels.isNull()) return false;
  const double sx = pixels.width() / destination.width(), sy = pixels.height() / destination.height();
  const QRect source = QRectF((kept.left() - destination.left()) * sx, (kept.top() - destination.top()) * sy,
                              kept.width() * sx, kept.height() * sy)
                           .toAlignedRect()
                           .intersected(pixels.rect());
  if (source.isEmpty()) return false;
  QImage part = pixels.copy(source);
  bool alpha = record.format == kImageFormatPNG;
  if (!clip.rectangular) {
    // What lies outside the region turns clear.
    part = part.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage mask(part.size(), QImage::Format_ARGB32_Premultiplied);
    if (part.isNull() || mask.isNull()) return false;
    mask.fill(Qt::transparent);
    {
      QPainter painter(&mask);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.translate(-source.x(), -source.y());
      painter.scale(sx, sy);
      painter.translate(-destination.topLeft());
      painter.fillPath(clip.area, Qt::black);
    }
    QPainter painter(&part);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, mask);
    painter.end();
    alpha = true;
  }
  const QSizeF size(record.image.size().width() * source.width() / pixels.width(),
                    record.image.size().height() * source.height() / pixels.height());
  cut->image = CSImage::initWithCGImage(part, size);
  if (cut->image.isNull()) return false;
  cut->format = alpha ? kImageFormatPNG : kImageFormatJPEG;
  *cutDestination = QRectF(destination.left() + source.x() / sx, destination.top() + source.y() / sy,
                           source.width() / sx, source.height() / sy);
  return true;
}

void ElementCallback(int command, int shapeKind, const EmfObject& object, const EmfDrawState& logicalState,
                     void* context, const QRectF& logicalBounds);

// A report that reaches out of the clip, cut to it and passed on without
// the clip: a filled area as its part inside, lines as their pieces inside
// (each stroked alone), a bitmap as the part of its pixels inside. Texts
// pass whole. False when nothing is cut away.
bool CutToClip(int command, int shapeKind, const EmfObject& object, const EmfDrawState& state, void* context,
               const QRectF& bounds) {
  const EmfClip& clip = *state.clip;
  double& work = static_cast<ElementPass*>(context)->cutWork;
  const bool stroked = (command == kEmfStroke || command == kEmfFillAndStroke) && state.strokes();
  const double half = stroked ? std::fabs(state.penWidth) / 2 : 0;
  if (command == kEmfText) {
    // Texts pass whole: one whose turned box reaches out of the clip by
    // more than half a line would be cut.
    QRectF drawn = bounds;
    if (state.textAngle != 0) {
      const QPointF centre = bounds.center();
      drawn = QTransform::fromTranslate(centre.x(), centre.y())
                  .rotate(-state.textAngle)
                  .translate(-centre.x(), -centre.y())
                  .mapRect(bounds);
    }
    const double slack = bounds.height() / 2;
    const double dx = std::min(slack, drawn.width() * 0.49), dy = std::min(slack, drawn.height() * 0.49);
    if (!clip.contains(drawn.adjusted(dx, dy, -dx, -dy)))
      static_cast<ElementPass*>(context)->leftOut |= kEmfLeftOutClippedTexts;
    return false;
  }
  if (clip.contains(bounds.adjusted(-half, -half, half, half))) return false;
  EmfDrawState unclipped = state;
  unclipped.clip.reset();
  if (command == kEmfImage) {
    const auto* record = std::get_if<const EmfImageRecord*>(&object);
    EmfImageRecord cut;
    QRectF destination;
    if (record && *record && CutImage(**record, bounds, clip, &cut, &destination))
      ElementCallback(command, shapeKind, EmfObject(static_cast<const EmfImageRecord*>(&cut)), unclipped, context,
                      destination);
    return true;
  }
  const QPainterPath outline = ShapeOutline(shapeKind, object, state, bounds);
  if (command == kEmfFill || command == kEmfFillAndStroke) {
    // Past the work allowed, the clip cuts as its box.
    const double edges = double(outline.elementCount()) * double(clip.area.elementCount());
    work += edges;
    const QPainterPath inside =
        outline.intersected(work > kMaxCutWork ? EmfClip::rectangle(clip.bounds).path() : clip.path());
    if (!inside.isEmpty()) {
      EmfPath path;
      path.addArea(inside);
      EmfDrawState filled = unclipped;
      filled.evenOdd = inside.fillRule() == Qt::OddEvenFill;
      ElementCallback(kEmfFill, kEmfShapePath, EmfObject(&path), filled, context, path.bounds());
    }
  }
  if (stroked) {
    for (const QPolygonF& piece : CutLines(outline.toSubpathPolygons(), clip, work)) {
      EmfPath path;
      path.moveTo(piece.first());
      for (qsizetype i = 1; i < piece.size(); ++i) path.lineTo(piece[i]);
      ElementCallback(kEmfStroke, kEmfShapePath, EmfObject(static_cast<const EmfPath*>(&path)), unclipped, context,
                      path.bounds());
    }
  }
  return true;
}

void ElementCallback(int command, int shapeKind, const EmfObject& object, const EmfDrawState& logicalState,
                     void* context, const QRectF& logicalBounds) {
  ColorRegisterSuppression suppression;
  ElementPass& pass = *static_cast<ElementPass*>(context);
  DRElementList& list = pass.list;
  const QPointF scale = pass.scale;
  const EmfDrawState state = ScaledState(logicalState, pass.penScale());
  QRectF bounds = logicalBounds;
  // A background erase reaches no further than what is drawn over it.
  if (state.erase && !pass.drawn.isNull()) {
    bounds = bounds.intersected(pass.drawn);
    if (bounds.isEmpty()) return;
  }
  if (logicalState.clip && CutToClip(command, shapeKind, object, logicalState, context, bounds)) return;
  const CSRect frame = ConvertViewRect(
      QRectF(bounds.x() * scale.x(), bounds.y() * scale.y(), bounds.width() * scale.x(), bounds.height() * scale.y()));
  switch (command) {
    case kEmfFill:
    case kEmfStroke:
    case kEmfFillAndStroke:
      if (shapeKind == kEmfShapeEllipse) {
        FinishElement(std::make_unique<DRElementEllipse>(), list, command, state, frame);
      } else if (shapeKind == kEmfShapeRectangle) {
        FinishElement(std::make_unique<DRElementRectangle>(), list, command, state, frame);
      } else if (shapeKind == kEmfShapeRoundRect) {
        FinishElement(std::make_unique<DRElementRoundRect>(), list, command, state, frame);
      } else if (shapeKind == kEmfShapePath) {
        if (const auto* path = std::get_if<const EmfPath*>(&object); path && *path)
          PolygonBuilder(list, command, state, scale).add(**path);
      }
      break;
    case kEmfImage:
      if (const auto* record = std::get_if<const EmfImageRecord*>(&object); record && *record) {
        std::shared_ptr<DRPainting> painting = DRPainting::paintingFromImage((*record)->image);
        if (!painting) break;
        painting->setSaveImageFormat((*record)->format);
        FinishElement(std::make_unique<DRElementBitmap>(painting), list, command, state, frame);
      }
      break;
    case kEmfText:
      if (const auto* string = std::get_if<QString>(&object); string && state.font) {
        auto element = std::make_unique<DRElementText>();
        // A plain style, not the text tool's: left-aligned, neither bold
        // nor italic as flags (the font keeps its own weight and slant).
        DRTextInfo info;
        info.setBold(0);
        info.setItalic(0);
        info.setFont(EmfFontInPoints(*state.font, scale));
        // Kept for export, which names the face the file asked for first.
        if (!state.requestedFace.isEmpty()) info.setRequestedFamilies(CssFamilyList({state.requestedFace}));
        info.setTextKolor(state.textKolor);
        info.setUnderlined(state.underline ? 1 : 0);
        info.setAlignment(kTextAlignLeft);
        element->setText(*string);
        element->setTextInfo(info);
        CSRect box = frame;
        // The string is one line on the device: the box is as wide as the
        // string laid out unwrapped in the font it now has, with 8 points
        // to spare, so that it does not wrap where the font is wider.
        const double unwrapped = element->measuredSize(std::numeric_limits<double>::infinity()).width();
        box.width = Add(Measure(unwrapped), 8 * kMeasurePerPoint);
        box.height = Add(RoundMeasure(box.height, kMeasurePerPoint), 2 * kMeasurePerPoint);
        // The reported box is the line's: its top an ascent above the
        // baseline. The element sets its first line that much lower.
        const QSizeF framed = ConvertMeasureRect(box).size(), reported = ConvertMeasureRect(frame).size();
        const double inset = FirstLineInset(*element, framed.width());
        // The element turns about its frame's centre, which the widening
        // and the inset moved off the text's: the frame moves so that the
        // text turns about its own centre, as reported.
        const QPointF off((framed.width() - reported.width()) / 2, (framed.height() - reported.height()) / 2 - inset);
        const double radians = -state.textAngle * M_PI / 180.0;
        const QPointF turned(off.x() * std::cos(radians) - off.y() * std::sin(radians),
                             off.x() * std::sin(radians) + off.y() * std::cos(radians));
        box.x = Add(box.x, Measure(turned.x() - off.x()));
        box.y = Add(box.y, Measure(turned.y() - off.y() - inset));
        element->setKnownFrame(box);
        // Clockwise on the canvas; the report turns counterclockwise.
        if (state.textAngle != 0) element->setRotation(MeasureFromDouble(-state.textAngle * double(kMeasurePerPoint)));
        list.push_back(std::move(element));
      }
      break;
    default:
      break;
  }
}

// ---- PDF ----

struct PdfPass {
  QRectF page;                  // pass 1: the union of what is drawn, pens included
  QRectF erased;                // pass 1: the background erases, for a page of nothing else
  QPainter* painter = nullptr;  // pass 2
  QPointF scale{1, 1};          // points per device unit, as the painter draws
};

QColor OpaqueColor(Kolor kolor) {
  return QColor(KolorRed(kolor), KolorGreen(kolor), KolorBlue(kolor));
}

QRectF IntegralRect(const QRectF& rect) {
  const double left = std::floor(rect.left()), top = std::floor(rect.top());
  return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

void MeasureReport(PdfPass& pass, int command, const EmfDrawState& state, const QRectF& bounds) {
  QRectF rect = bounds;
  if ((command == kEmfStroke || command == kEmfFillAndStroke) && state.strokes()) {
    const double width = std::fabs(state.penWidth);
    rect.adjust(-width, -width, width, width);
  }
  rect.setWidth(std::max(rect.width(), 1.0));
  rect.setHeight(std::max(rect.height(), 1.0));
  // What the clip cuts away is not on the page.
  if (state.clip) {
    rect = rect.intersected(state.clip->bounds);
    if (rect.isEmpty()) return;
  }
  rect = IntegralRect(rect);
  QRectF& area = state.erase ? pass.erased : pass.page;
  area = area.isNull() ? rect : area.united(rect);
}

QPen PenForState(const EmfDrawState& state) {
  const double width = std::fabs(state.penWidth);
  QPen pen(OpaqueColor(state.penKolor), width);
  pen.setCapStyle(state.lineCap == 1 ? Qt::RoundCap : state.lineCap == 2 ? Qt::SquareCap : Qt::FlatCap);
  pen.setJoinStyle(state.lineJoin == 1 ? Qt::RoundJoin : state.lineJoin == 2 ? Qt::BevelJoin : Qt::SvgMiterJoin);
  pen.setMiterLimit(state.miterLimit);
  if (!state.dashPattern.empty() && width > 0) {
    // The painter's dashes count in pen widths; an odd list repeats.
    QList<qreal> dashes;
    for (double entry : state.dashPattern) dashes.append(std::max(entry / width, 1e-3));
    if (dashes.size() % 2 == 1) dashes.append(dashes);
    pen.setDashPattern(dashes);
    pen.setDashOffset(0);
  }
  return pen;
}

void DrawShape(QPainter& painter, int shapeKind, const EmfObject& object, const EmfDrawState& state,
               const QRectF& bounds, int command) {
  const bool fill = (command == kEmfFill || command == kEmfFillAndStroke) && IsVisibleKolor(state.brushKolor);
  const bool stroke = (command == kEmfStroke || command == kEmfFillAndStroke) && state.strokes();
  if (!fill && !stroke) return;
  const QBrush brush = fill ? QBrush(OpaqueColor(state.brushKolor)) : QBrush(Qt::NoBrush);
  const QPen pen = stroke ? PenForState(state) : QPen(Qt::NoPen);
  QPainterPath path;
  if (shapeKind == kEmfShapeEllipse || shapeKind == kEmfShapeRectangle) {
    const double half = stroke ? std::fabs(state.penWidth) / 2 : 0;
    QPainterPath inner;
    const QRectF inset = bounds.adjusted(half, half, -half, -half);
    if (shapeKind == kEmfShapeEllipse) {
      path.addEllipse(bounds);
      inner.addEllipse(inset);
    } else {
      path.addRect(bounds);
      inner.addRect(inset);
    }
    if (fill) painter.fillPath(path, brush);
    if (stroke) painter.strokePath(inner, pen);
    return;
  }
  if (shapeKind == kEmfShapeRoundRect) {
    const QSizeF* corner = std::get_if<QSizeF>(&object);
    path = EmfShapeOutline(shapeKind, bounds, corner ? *corner : QSizeF());
  } else if (shapeKind == kEmfShapePath) {
    const auto* emfPath = std::get_if<const EmfPath*>(&object);
    if (!emfPath || !*emfPath) return;
    path = (*emfPath)->painterPath(state.evenOdd);
  } else {
    return;
  }
  if (fill) painter.fillPath(path, brush);
  if (stroke) painter.strokePath(path, pen);
}

void PdfCallback(int command, int shapeKind, const EmfObject& object, const EmfDrawState& state, void* context,
                 const QRectF& bounds) {
  PdfPass& pass = *static_cast<PdfPass*>(context);
  if (!pass.painter) {
    MeasureReport(pass, command, state, bounds);
    return;
  }
  QPainter& painter = *pass.painter;
  painter.save();
  if (state.clip) painter.setClipPath(state.clip->path(), Qt::IntersectClip);
  switch (command) {
    case kEmfFill:
    case kEmfStroke:
    case kEmfFillAndStroke:
      DrawShape(painter, shapeKind, object, state, bounds, command);
      break;
    case kEmfImage:
      if (const auto* record = std::get_if<const EmfImageRecord*>(&object); record && *record)
        (*record)->image.drawInRectNormally(&painter, bounds);
      break;
    case kEmfText:
      if (const auto* string = std::get_if<QString>(&object); string && state.font) {
        // In points about the box's centre, where the axes scale alike and
        // the font is the elements' own.
        const QFont font = EmfFontInPoints(*state.font, pass.scale);
        const double ascent = QFontMetricsF(font, TextReferenceDevice()).ascent();
        const QSizeF size(bounds.width() * pass.scale.x(), bounds.height() * pass.scale.y());
        painter.translate(bounds.center());
        painter.scale(1 / pass.scale.x(), 1 / pass.scale.y());
        if (state.textAngle != 0) painter.rotate(-state.textAngle);
        DrawTextWithCT(&painter, *string, font, state.textKolor, state.underline, false, false, -size.width() / 2,
                       -size.height() / 2 + ascent, 0);
      }
      break;
    default:
      break;
  }
  painter.restore();
}

}  // namespace

std::optional<DRElementList> ElementsFromEmfData(const QByteArray& data, QString* error, uint32_t* leftOut) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  const size_t length = size_t(data.size());
  ElementPass pass;
  QString message;
  // The first walk measures what is drawn, the second makes the elements at
  // the header's scale.
  pass.scale = EmfFrameScale(bytes, length);
  pass.drawn = EmfDrawnExtent(bytes, length);
  uint32_t walkLeftOut = 0;
  if (!ImportEmf(bytes, length, &ElementCallback, &pass, &message, &walkLeftOut, pass.scale)) {
    if (error) *error = message;
    return std::nullopt;
  }
  if (leftOut) *leftOut = walkLeftOut | pass.leftOut;
  DRElementList& elements = pass.list;
  constexpr MeasureUnit kStart = std::numeric_limits<MeasureUnit>::max() - 1;
  MeasureUnit minX = kStart, minY = kStart;
  // Placed by where the elements stand on the page: a turned text by its
  // turned frame, whose unturned one may reach further.
  for (const auto& element : elements) {
    const CSRect turned = element->turnedFrame();
    minX = std::min(minX, turned.x);
    minY = std::min(minY, turned.y);
  }
  for (auto& element : elements) {
    CSRect frame = element->frame();
    frame.x = Sub(frame.x, minX);
    frame.y = Sub(frame.y, minY);
    element->setFrame(frame);
  }
  if (error) error->clear();
  return std::move(elements);
}

QString EmfLeftOutNotice(const QString& path, uint32_t leftOut) {
  // What the file shows in other programs and not here, in the order the
  // README lists them. A text a clip would cut is drawn whole, as other
  // programs draw it: nothing a user misses, so it goes unnamed.
  static constexpr LeftOutName kNames[] = {
      {kEmfLeftOutPlusRecords,
       "shows translucency, smooth shading and smoothed edges in other programs, which TWdraw draws opaque and plain"},
      {kEmfLeftOutRasterOperations, "has pictures blended into what lies beneath them, which TWdraw leaves out"},
      {kEmfLeftOutClockwiseArcs, "has arcs that run clockwise, which TWdraw draws the other way round"},
  };
  return LeftOutSentences(LastPathComponent(path), leftOut, kNames);
}

std::optional<DRElementList> ReadEmfDrawing(const QString& path, QString* reason, QString* notice) {
  QString message;
  std::optional<DRElementList> elements;
  uint32_t leftOut = 0;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxImageFileBytes) {
    message = QStringLiteral("I can't read the EMF file.");
  } else {
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
      message = QStringLiteral("I can't read the EMF file.");
    } else {
      elements = ElementsFromEmfData(data, &message, &leftOut);
    }
  }
  if (reason) *reason = elements ? QString() : message;
  if (notice) *notice = elements ? EmfLeftOutNotice(path, leftOut) : QString();
  return elements;
}

std::optional<DRElementList> LoadElementsFromEmfFile(const QString& path) {
  QString message;
  QString notice;
  std::optional<DRElementList> elements = ReadEmfDrawing(path, &message, &notice);
  return WithImportAlerts(
      std::move(elements), notice,
      StringWithFormat("I can't import the file \"%@\". %@", LastPathComponent(path), WithFullStop(message)));
}

CSImage CreateImageFromEmf(const QByteArray& data, QString* path, QString* error) {
  auto fail = [error](const QString& message) {
    if (error) *error = message;
    return CSImage();
  };
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  const size_t length = size_t(data.size());
  const QPointF frameScale = EmfFrameScale(bytes, length);
  PdfPass measure;
  measure.scale = frameScale;
  QString message;
  if (!ImportEmf(bytes, length, &PdfCallback, &measure, &message, nullptr, frameScale)) return fail(message);
  const QRectF page = measure.page.isNull() ? measure.erased : measure.page;
  if (!(page.width() > 0 && page.height() > 0) || !std::isfinite(page.width()) || !std::isfinite(page.height()))
    return fail(QString::fromLatin1(kNoImageData));

  // The picture at the header's scale, as the elements are; a page larger
  // than the cap keeps its proportions at the cap.
  const QPointF scale = frameScale * std::min(1.0, kMaxPdfPageSide / std::max(page.width() * frameScale.x(),
                                                                              page.height() * frameScale.y()));
  const QSizeF size(std::clamp(page.width() * scale.x(), 1.0, kMaxPdfPageSide),
                    std::clamp(page.height() * scale.y(), 1.0, kMaxPdfPageSide));
  const QString output = NewTemporaryPdfPath();
  bool drawn = false;
  const bool written = WriteOnePagePdf(output, size, [&](QPainter& painter) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.scale(scale.x(), scale.y());
    painter.translate(-page.topLeft());
    PdfPass pass;
    pass.painter = &painter;
    pass.scale = scale;
    drawn = ImportEmf(bytes, length, &PdfCallback, &pass, nullptr, nullptr, scale);
  });
  if (!written || !drawn) return fail(QString::fromLatin1(kNoOutputPdf));
  CSImage image = CSImage::initWithContentsOfFile(output);
  if (image.isNull()) {
    QFile::remove(output);
    return fail(QString::fromLatin1(kNoOutputPdf));
  }
  if (path) *path = output;
  if (error) error->clear();
  return image;
}
