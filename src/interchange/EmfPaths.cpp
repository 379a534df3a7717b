// The interpreter's paths and shapes: the path it builds, the poly records,
// ellipses, rectangles and arcs, and gradient fills.

#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "interchange/EmfInterpreter.h"

// ---- Paths ----

void EmfPath::moveTo(QPointF point) {
  m_elements.push_back({EmfPathElement::kMove, {point, {}, {}}});
}

void EmfPath::lineTo(QPointF point) {
  m_elements.push_back({EmfPathElement::kLine, {point, {}, {}}});
}

void EmfPath::curveTo(QPointF control1, QPointF control2, QPointF end) {
  m_elements.push_back({EmfPathElement::kCurve, {control1, control2, end}});
}

void EmfPath::close() {
  if (!m_elements.empty() && m_elements.back().kind != EmfPathElement::kClose)
    m_elements.push_back({EmfPathElement::kClose, {}});
}

void EmfPath::moveCurrentPoint(QPointF point) {
  if (!m_elements.empty() && m_elements.back().kind == EmfPathElement::kMove) {
    m_elements.back().points[0] = point;
  } else {
    moveTo(point);
  }
}

QPainterPath EmfShapeOutline(int shapeKind, const QRectF& rect, QSizeF corner) {
  QPainterPath outline;
  if (shapeKind == kEmfShapeEllipse) {
    outline.addEllipse(rect);
  } else if (shapeKind == kEmfShapeRoundRect) {
    outline.addRoundedRect(rect, corner.width() / 2, corner.height() / 2);
  } else {
    outline.addRect(rect);
  }
  return outline;
}

void EmfPath::addArea(const QPainterPath& outline) {
  bool started = false;
  for (int i = 0; i < outline.elementCount(); ++i) {
    const QPainterPath::Element e = outline.elementAt(i);
    if (e.isMoveTo()) {
      if (started) close();
      moveCurrentPoint(e);
      started = true;
    } else if (e.isLineTo()) {
      lineTo(e);
    } else if (e.isCurveTo() && i + 2 < outline.elementCount()) {
      curveTo(e, outline.elementAt(i + 1), outline.elementAt(i + 2));
      i += 2;
    }
  }
  if (started) close();
}

QPainterPath EmfPath::painterPath(bool evenOdd) const {
  QPainterPath path;
  path.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  for (const EmfPathElement& element : m_elements) {
    switch (element.kind) {
      case EmfPathElement::kMove:
        path.moveTo(element.points[0]);
        break;
      case EmfPathElement::kLine:
        path.lineTo(element.points[0]);
        break;
      case EmfPathElement::kCurve:
        path.cubicTo(element.points[0], element.points[1], element.points[2]);
        break;
      case EmfPathElement::kClose:
        path.closeSubpath();
        break;
    }
  }
  return path;
}

QRectF EmfPath::bounds() const {
  // A path of lone moves still has a place; the painter path's bounds would
  // drop it.
  // A straight horizontal or vertical line keeps its length.
  const QRectF drawn = painterPath(false).boundingRect();
  if (drawn.width() > 0 || drawn.height() > 0 || m_elements.empty()) return drawn;
  return QRectF(m_elements.front().points[0], QSizeF(0, 0));
}

namespace emf_detail {

void Interpreter::polyBezier(const Record& r, bool small) {
  if (!readPoints(r, 24, small, &m_points) || m_points.empty()) return;
  m_current = m_points[0];
  if (m_inBracket) {
    // The curves start a figure of their own at the first point.
    EmfPath& path = pathForDrawing();
    if (path.elementCount() < 2) m_figureStart = m_current;
    path.moveCurrentPoint(m_current);
  } else {
    newPath(m_current);
  }
  for (size_t i = 1; i + 2 < m_points.size(); i += 3) {
    m_path->curveTo(m_points[i], m_points[i + 1], m_points[i + 2]);
    m_current = m_points[i + 2];
  }
  reportOutsideBracket(kEmfStroke);
}

void Interpreter::polygon(const std::vector<QPointF>& points, bool reportIt) {
  if (points.empty()) return;
  if ((!m_inBracket && reportIt) || !m_path || m_pathFinished) {
    newPath(points[0]);
  } else {
    m_path->moveCurrentPoint(points[0]);
  }
  for (size_t i = 1; i < points.size(); ++i) m_path->lineTo(points[i]);
  m_path->close();
  m_current = m_figureStart = points[0];
  if (reportIt) reportOutsideBracket(kEmfFillAndStroke);
}

void Interpreter::polyline(const std::vector<QPointF>& points) {
  if (points.empty()) return;
  m_current = points[0];
  EmfPath& path = pathForDrawing();
  path.moveCurrentPoint(m_current);
  m_figureStart = m_current;
  for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  m_current = points.back();
  reportOutsideBracket(kEmfStroke);
}

void Interpreter::polyBezierTo(const std::vector<QPointF>& points) {
  EmfPath& path = pathForDrawing();
  for (size_t i = 0; i + 2 < points.size(); i += 3) {
    path.curveTo(points[i], points[i + 1], points[i + 2]);
    m_current = points[i + 2];
  }
  reportOutsideBracket(kEmfStroke);
}

void Interpreter::polylineTo(const std::vector<QPointF>& points) {
  EmfPath& path = pathForDrawing();
  for (const QPointF& point : points) path.lineTo(point);
  if (!points.empty()) m_current = points.back();
  reportOutsideBracket(kEmfStroke);
}

void Interpreter::polyPoly(const Record& r, bool small, bool polygons) {
  if (!r.has(24, 8)) return;
  const uint64_t polyCount = r.u32(24);
  const uint64_t pointCount = r.u32(28);
  const uint64_t step = small ? 4 : 8;
  if (!r.has(32, polyCount * 4)) return;
  const uint64_t pointsOffset = 32 + polyCount * 4;
  if (!r.has(pointsOffset, pointCount * step)) return;
  // The counts must add up to no more than the points the record holds.
  uint64_t sum = 0;
  for (uint64_t i = 0; i < polyCount; ++i) {
    sum += r.u32(uint32_t(32 + i * 4));
    if (sum > pointCount) return;
  }
  std::vector<QPointF> points;
  uint64_t next = 0;
  // The polygons are the figures of one path, filled together by the fill
  // mode: a ring keeps its hole.
  if (polygons && !m_inBracket) {
    flushLines();
    m_pathFinished = true;
  }
  bool drawn = false;
  for (uint64_t i = 0; i < polyCount; ++i) {
    const uint64_t count = r.u32(uint32_t(32 + i * 4));
    points.clear();
    for (uint64_t k = 0; k < count; ++k, ++next)
      points.push_back(pointAt(r, uint32_t(pointsOffset + next * step), small));
    if (polygons) {
      if (points.empty()) continue;
      polygon(points, false);
      drawn = true;
    } else if (!points.empty()) {
      // Each polyline in turn: lines to each of its points.
      EmfPath& path = pathForDrawing();
      m_current = points[0];
      path.moveCurrentPoint(m_current);
      for (size_t k = 1; k < points.size(); ++k) path.lineTo(points[k]);
      m_current = points.back();
      reportOutsideBracket(kEmfStroke);
    }
  }
  if (drawn) reportOutsideBracket(kEmfFillAndStroke);
}

void Interpreter::polyDraw(const Record& r, bool small) {
  if (!readPoints(r, 24, small, &m_points)) return;
  const uint64_t count = m_points.size();
  const uint64_t typesOffset = 28 + count * (small ? 4 : 8);
  if (!r.has(typesOffset, count)) return;
  const uint8_t* types = r.bytes() + typesOffset;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t type = types[i];
    switch (type & 0xFE) {
      case 6:  // move
        m_current = m_figureStart = m_points[i];
        pathForDrawing().moveCurrentPoint(m_current);
        break;
      case 2:  // line
        pathForDrawing().lineTo(m_points[i]);
        m_current = m_points[i];
        break;
      case 4:  // curve: three points
        if (i + 2 >= count) return;
        pathForDrawing().curveTo(m_points[i], m_points[i + 1], m_points[i + 2]);
        i += 2;
        m_current = m_points[i];
        break;
      default:
        continue;
    }
    if (types[i] & 1) {
      m_path->close();
      m_current = m_figureStart;
    }
  }
  reportOutsideBracket(kEmfStroke);
}

void Interpreter::shape(int shapeKind, const QRectF& given, QSizeF corner) {
  // A rectangle without a pen covers one point less on each side.
  QRectF rect = given;
  if (shapeKind == kEmfShapeRectangle && !m_state.strokes()) rect.adjust(1, 1, -1, -1);
  if (m_inBracket) {
    QRectF area = rect;
    if (m_state.strokes()) {
      const double half = std::fabs(deviceState().penWidth) / 2;
      area.adjust(half, half, -half, -half);
    }
    pathForDrawing().addArea(EmfShapeOutline(shapeKind, area, corner));
    return;
  }
  EmfObject object;
  if (shapeKind == kEmfShapeRoundRect) object = corner;
  report(kEmfFillAndStroke, shapeKind, object, rect);
}

EmfPath Interpreter::mappedOutline(const QPainterPath& logical) const {
  EmfPath mapped;
  for (int i = 0; i < logical.elementCount(); ++i) {
    const QPainterPath::Element e = logical.elementAt(i);
    const QPointF at = m_state.map(e.x, e.y);
    if (e.isMoveTo()) {
      mapped.moveTo(at);
    } else if (e.isLineTo()) {
      mapped.lineTo(at);
    } else if (e.isCurveTo() && i + 2 < logical.elementCount()) {
      const QPointF second = m_state.map(logical.elementAt(i + 1).x, logical.elementAt(i + 1).y);
      const QPointF end = m_state.map(logical.elementAt(i + 2).x, logical.elementAt(i + 2).y);
      mapped.curveTo(at, second, end);
      i += 2;
    }
  }
  return mapped;
}

void Interpreter::appendToPath(const EmfPath& figure, bool joined) {
  EmfPath& path = pathForDrawing();
  for (const EmfPathElement& e : figure.elements()) {
    if (e.kind == EmfPathElement::kMove) {
      if (joined) {
        path.lineTo(e.points[0]);
      } else {
        path.moveCurrentPoint(e.points[0]);
      }
    } else if (e.kind == EmfPathElement::kLine) {
      path.lineTo(e.points[0]);
    } else if (e.kind == EmfPathElement::kCurve) {
      path.curveTo(e.points[0], e.points[1], e.points[2]);
    } else {
      path.close();
    }
  }
}

void Interpreter::turnedShape(int shapeKind, const QRectF& logical, QSizeF corner) {
  EmfPath mapped =
      mappedOutline(EmfShapeOutline(shapeKind, logical, QSizeF(std::fabs(corner.width()), std::fabs(corner.height()))));
  mapped.close();
  if (m_inBracket) {
    appendToPath(mapped, false);
    return;
  }
  report(kEmfFillAndStroke, kEmfShapePath, EmfObject(static_cast<const EmfPath*>(&mapped)), mapped.bounds());
}

void Interpreter::arc(uint32_t type, const Record& r) {
  if (!r.has(8, 32)) return;
  const QRectF box = QRectF(QPointF(r.i32(8), r.i32(12)), QPointF(r.i32(16), r.i32(20))).normalized();
  const QPointF start(r.i32(24), r.i32(28)), end(r.i32(32), r.i32(36));
  const QPointF centre = box.center();
  const double rx = box.width() / 2, ry = box.height() / 2;
  // The radials through the two points, counterclockwise on the page from
  // the first to the second (the whole ellipse when they meet); the
  // painter's angles turn counterclockwise on a page whose y grows down.
  auto angleOf = [&](QPointF point) {
    return std::atan2(-(point.y() - centre.y()) / std::max(ry, 1e-9), (point.x() - centre.x()) / std::max(rx, 1e-9)) *
           180.0 / M_PI;
  };
  const double from = angleOf(start);
  double sweep = angleOf(end) - from;
  while (sweep <= 0) sweep += 360;
  if (!std::isfinite(from) || !std::isfinite(sweep)) return;
  QPainterPath outline;
  if (type == kEmrPie) {
    outline.moveTo(centre);
    outline.arcTo(box, from, sweep);
    outline.closeSubpath();
  } else {
    outline.arcMoveTo(box, from);
    outline.arcTo(box, from, sweep);
    if (type == kEmrChord) outline.closeSubpath();
  }
  EmfPath mapped = mappedOutline(outline);
  if (mapped.isEmpty()) return;
  const bool closed = type == kEmrPie || type == kEmrChord;
  if (closed) mapped.close();
  if (type == kEmrArcTo) {
    // A line from where the pen stands to the arc's start, then the arc.
    appendToPath(mapped, true);
    m_current = mapped.elements().back().kind == EmfPathElement::kCurve ? mapped.elements().back().points[2]
                                                                        : mapped.elements().back().points[0];
    reportOutsideBracket(kEmfStroke);
    return;
  }
  if (m_inBracket) {
    appendToPath(mapped, false);
    return;
  }
  report(closed ? kEmfFillAndStroke : kEmfStroke, kEmfShapePath, EmfObject(static_cast<const EmfPath*>(&mapped)),
         mapped.bounds());
}

void Interpreter::angleArc(const Record& r) {
  if (!r.has(8, 20)) return;
  const QPointF centre = point32(r, 8);
  const double radius = double(r.u32(16)) * m_state.lengthScale();
  const double start = double(r.f32(20));
  const double sweep = double(r.f32(24));
  if (!std::isfinite(start) || !std::isfinite(sweep)) return;
  if (!(radius > 0)) {
    // An arc of no radius is its centre: the line reaches it.
    pathForDrawing().lineTo(centre);
    m_current = centre;
    reportOutsideBracket(kEmfStroke);
    return;
  }
  const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  // The start is taken as 360 - (start mod 360) in the y-down page's
  // angles, which turn clockwise: Qt's angles turn the other way, so they
  // take it negated, and a positive sweep runs counter-clockwise on the page.
  QPainterPath arc;
  const double from = 360.0 - std::fmod(start, 360.0);
  arc.arcMoveTo(circle, -from);
  const QPointF begin = arc.currentPosition();
  arc.arcTo(circle, -from, sweep);
  EmfPath& path = pathForDrawing();
  path.lineTo(begin);
  for (int i = 1; i < arc.elementCount(); ++i) {
    const QPainterPath::Element e = arc.elementAt(i);
    if (e.isLineTo()) {
      path.lineTo(e);
    } else if (e.isCurveTo() && i + 2 < arc.elementCount()) {
      path.curveTo(e, arc.elementAt(i + 1), arc.elementAt(i + 2));
      i += 2;
    }
  }
  m_current = arc.currentPosition();
  reportOutsideBracket(kEmfStroke);
}

void Interpreter::lineTo(QPointF point) {
  EmfPath& path = pathForDrawing();
  if (point != m_current) {
    path.lineTo(point);
    m_current = point;
    if (!m_inBracket && !m_pathFromBracket) m_linesPending = true;
  }
}

// ---- Gradients ----

void Interpreter::gradientFill(const Record& r) {
  if (!r.has(24, 12)) return;
  const uint64_t vertexCount = r.u32(24);
  const uint64_t meshCount = r.u32(28);
  const uint32_t mode = r.u32(32);
  if (vertexCount == 0 || meshCount == 0 || mode > 2) return;
  const uint64_t meshOffset = 36 + vertexCount * 16;
  const uint64_t meshSize = mode == 2 ? 12 : 8;
  if (!r.has(36, vertexCount * 16) || !r.has(meshOffset, meshCount * meshSize)) return;
  struct Vertex {
    QPointF point;
    Kolor kolor;
  };
  auto vertex = [&](uint64_t index) {
    const uint32_t at = uint32_t(36 + index * 16);
    const uint32_t alpha = r.u16(at + 14);
    const int opacity = 100 - int(uint64_t(alpha) * 100 / 65535);
    const Kolor kolor =
        MakeKolor(r.u16(at + 8) >> 8, r.u16(at + 10) >> 8, r.u16(at + 12) >> 8, 0) | Kolor(uint32_t(opacity) << 24);
    return Vertex{point32(r, at), kolor};
  };
  flushLines();  // in the pen they were drawn with, not the record's
  const EmfDrawState saved = m_state;
  for (uint64_t m = 0; m < meshCount; ++m) {
    const uint32_t at = uint32_t(meshOffset + m * meshSize);
    const uint64_t count = mode == 2 ? 3 : 2;
    uint64_t indices[3] = {0, 0, 0};
    bool valid = true;
    for (uint64_t k = 0; k < count; ++k) {
      indices[k] = r.u32(uint32_t(at + 4 * k));
      if (indices[k] >= vertexCount) valid = false;
    }
    if (!valid) continue;  // an index past the vertices names nothing
    if (mode == 2) {
      Vertex v[3] = {vertex(indices[0]), vertex(indices[1]), vertex(indices[2])};
      if (v[0].kolor == g_nilKolor) v[0].kolor = v[2].kolor;
      if (v[1].kolor == g_nilKolor) v[1].kolor = v[2].kolor;
      EmfPath triangle;
      triangle.moveTo(v[0].point);
      triangle.lineTo(v[1].point);
      triangle.lineTo(v[2].point);
      triangle.close();
      const QRectF bounds = triangle.bounds();
      m_state.brushGradient.reset();
      int command = kEmfFill;
      if (bounds.isEmpty()) {
        m_state.penKolor = v[0].kolor;
        m_state.penWidth = 1;
        m_state.dashPattern.clear();
        command = kEmfStroke;
      } else if (v[0].kolor != v[1].kolor) {
        CSGradient gradient;
        gradient.setRadial(true);
        gradient.setStops({{0, v[0].kolor}, {kGradientStopScale, v[1].kolor}});
        m_state.brushGradient = gradient;
        // The gradient is the brush: no plain colour stands in for it.
        m_state.brushKolor = g_nilKolor;
      } else {
        m_state.brushKolor = v[0].kolor;
      }
      report(command, kEmfShapePath, EmfObject(static_cast<const EmfPath*>(&triangle)), bounds);
    } else {
      const Vertex first = vertex(indices[0]);
      const Vertex second = vertex(indices[1]);
      m_state.brushKolor = g_nilKolor;
      const QRectF rect = QRectF(first.point, second.point).normalized();
      if (rect.width() <= 0 || rect.height() <= 0) {
        EmfPath line;
        line.moveTo(first.point);
        line.lineTo(second.point);
        m_state.brushGradient.reset();
        m_state.penKolor = first.kolor;
        m_state.penWidth = 1;
        m_state.dashPattern.clear();
        report(kEmfStroke, kEmfShapePath, EmfObject(static_cast<const EmfPath*>(&line)), line.bounds());
      } else {
        CSGradient gradient;
        if (mode == 0) gradient.setLinearAngle(270 * 12700);
        gradient.setStops({{0, first.kolor}, {kGradientStopScale, second.kolor}});
        m_state.brushGradient = gradient;
        report(kEmfFill, kEmfShapeRectangle, EmfObject(), rect);
      }
    }
  }
  m_state = saved;
}

}  // namespace emf_detail
