#include "interchange/EmfRecords.h"

#include <QFontMetricsF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "interchange/Css.h"
#include "interchange/EmfDib.h"
#include "support/CSCore.h"
#include "support/Fonts.h"
#include "support/TextDrawing.h"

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

// ---- Clipping ----

EmfClip EmfClip::rectangle(const QRectF& rect) {
  EmfClip clip;
  const QRectF box = rect.normalized();
  if (box.width() > 0 && box.height() > 0 && std::isfinite(box.width()) && std::isfinite(box.height())) {
    clip.bounds = box;
  }
  return clip;
}

QPainterPath EmfClip::path() const {
  if (!rectangular) return area;
  QPainterPath box;
  box.addRect(bounds);
  return box;
}

EmfClip EmfClip::region(const QPainterPath& area) {
  const QRectF box = area.boundingRect();
  if (!(box.width() > 0 && box.height() > 0)) return EmfClip();
  // A region of too many pieces stands as its bounding box.
  if (area.elementCount() > kEmfMaxClipElements) return rectangle(box);
  // One figure whose every point is a corner of its box is that box.
  bool corners = area.elementCount() <= 5;
  for (int i = 0; corners && i < area.elementCount(); ++i) {
    const QPainterPath::Element e = area.elementAt(i);
    corners = (i == 0) == e.isMoveTo() && (e.x == box.left() || e.x == box.right()) &&
              (e.y == box.top() || e.y == box.bottom());
  }
  if (corners) return rectangle(box);
  EmfClip clip;
  clip.area = area;
  clip.bounds = box;
  clip.rectangular = false;
  return clip;
}

bool EmfClip::contains(const QRectF& box) const {
  if (!bounds.contains(box)) return false;
  return rectangular || area.contains(box);
}

QPointF EmfDrawState::pageScale() const {
  double x = viewportExtent.width() / windowExtent.width();
  double y = viewportExtent.height() / windowExtent.height();
  if (mapMode == kEmfMapIsotropic) {
    const double smaller = std::min(std::fabs(x), std::fabs(y));
    x = std::copysign(smaller, x);
    y = std::copysign(smaller, y);
  }
  return QPointF(x, y);
}

QPointF EmfDrawState::map(double x, double y) const {
  const float* t = transform;
  const double pageX = double(t[4]) + x * double(t[0]) + y * double(t[2]);
  const double pageY = double(t[5]) + x * double(t[1]) + y * double(t[3]);
  const QPointF scale = pageScale();
  return QPointF((pageX - windowOrigin.x()) * scale.x() + viewportOrigin.x(),
                 (pageY - windowOrigin.y()) * scale.y() + viewportOrigin.y());
}

double EmfDrawState::lengthScale() const {
  const float* t = transform;
  const QPointF scale = pageScale();
  const double area = std::fabs((double(t[0]) * double(t[3]) - double(t[1]) * double(t[2])) * scale.x() * scale.y());
  return std::sqrt(area);
}

// ---- Text ----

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

namespace {

// ---- Record types ----
enum : uint32_t {
  kEmrHeader = 1,
  kEmrPolyBezier = 2,
  kEmrPolygon = 3,
  kEmrPolyline = 4,
  kEmrPolyBezierTo = 5,
  kEmrPolylineTo = 6,
  kEmrPolyPolyline = 7,
  kEmrPolyPolygon = 8,
  kEmrSetWindowExtEx = 9,
  kEmrSetWindowOrgEx = 10,
  kEmrSetViewportExtEx = 11,
  kEmrSetViewportOrgEx = 12,
  kEmrEof = 14,
  kEmrSetMapMode = 17,
  kEmrSetPolyFillMode = 19,
  kEmrOffsetClipRgn = 26,
  kEmrSetTextAlign = 22,
  kEmrSetTextColor = 24,
  kEmrSetBkColor = 25,
  kEmrMoveToEx = 27,
  kEmrExcludeClipRect = 29,
  kEmrIntersectClipRect = 30,
  kEmrScaleViewportExtEx = 31,
  kEmrScaleWindowExtEx = 32,
  kEmrSaveDC = 33,
  kEmrRestoreDC = 34,
  kEmrSetWorldTransform = 35,
  kEmrModifyWorldTransform = 36,
  kEmrSelectObject = 37,
  kEmrCreatePen = 38,
  kEmrCreateBrushIndirect = 39,
  kEmrDeleteObject = 40,
  kEmrAngleArc = 41,
  kEmrEllipse = 42,
  kEmrRectangle = 43,
  kEmrRoundRect = 44,
  kEmrArc = 45,
  kEmrChord = 46,
  kEmrPie = 47,
  kEmrLineTo = 54,
  kEmrArcTo = 55,
  kEmrPolyDraw = 56,
  kEmrSetArcDirection = 57,
  kEmrSetMiterLimit = 58,
  kEmrBeginPath = 59,
  kEmrEndPath = 60,
  kEmrCloseFigure = 61,
  kEmrFillPath = 62,
  kEmrStrokeAndFillPath = 63,
  kEmrStrokePath = 64,
  kEmrSelectClipPath = 67,
  kEmrAbortPath = 68,
  kEmrComment = 70,
  kEmrExtSelectClipRgn = 75,
  kEmrBitBlt = 76,
  kEmrStretchBlt = 77,
  kEmrMaskBlt = 78,
  kEmrPlgBlt = 79,
  kEmrSetDIBitsToDevice = 80,
  kEmrStretchDIBits = 81,
  kEmrExtCreateFontIndirectW = 82,
  kEmrExtTextOutA = 83,
  kEmrExtTextOutW = 84,
  kEmrPolyBezier16 = 85,
  kEmrPolygon16 = 86,
  kEmrPolyline16 = 87,
  kEmrPolyBezierTo16 = 88,
  kEmrPolylineTo16 = 89,
  kEmrPolyPolyline16 = 90,
  kEmrPolyPolygon16 = 91,
  kEmrPolyDraw16 = 92,
  kEmrExtCreatePen = 95,
  kEmrPolyTextOutA = 96,
  kEmrPolyTextOutW = 97,
  kEmrSmallTextOut = 108,
  kEmrAlphaBlend = 114,
  kEmrTransparentBlt = 116,
  kEmrGradientFill = 118,
};

// Text output options.
constexpr uint32_t kEtoOpaque = 0x2;
constexpr uint32_t kEtoNoRect = 0x100;
constexpr uint32_t kEtoSmallChars = 0x200;
constexpr uint32_t kEtoPdy = 0x2000;

// One record's bytes; every read is checked against its size.
class Record {
 public:
  Record(const uint8_t* bytes, uint32_t size) : m_bytes(bytes), m_size(size) {}
  uint32_t size() const { return m_size; }
  const uint8_t* bytes() const { return m_bytes; }
  bool has(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }
  uint32_t u32(uint32_t offset) const {
    const uint8_t* p = m_bytes + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  int32_t i32(uint32_t offset) const { return int32_t(u32(offset)); }
  int16_t i16(uint32_t offset) const { return int16_t(uint16_t(m_bytes[offset] | m_bytes[offset + 1] << 8)); }
  uint16_t u16(uint32_t offset) const { return uint16_t(m_bytes[offset] | m_bytes[offset + 1] << 8); }
  float f32(uint32_t offset) const {
    const uint32_t word = u32(offset);
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
  }

 private:
  const uint8_t* m_bytes;
  uint32_t m_size;
};

Kolor OpaqueKolor(uint32_t colorRef) {
  return MakeKolor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF), 100);
}

// A brush's or pen brush's colour by its style: solid and hatched take it,
// null has none, anything else is black.
Kolor KolorForBrushStyle(uint32_t style, uint32_t colorRef) {
  if (style == 0 || style == 2) return OpaqueKolor(colorRef);
  if (style == 1) return g_nilKolor;
  return g_blackKolor;
}

enum ObjectKind : uint8_t { kObjectEmpty = 0, kObjectBrush = 1, kObjectFont = 2, kObjectPen = 3 };

struct PenValues {
  std::vector<double> dashPattern;
  Kolor kolor = g_blackKolor;
  double width = 1.0;
  bool cosmetic = true;  // the default pen is one device pixel wide
  double miterLimit = 10.0;
  int cap = 0;
  int join = 0;
  bool insideFrame = false;
};

struct FontValues {
  std::optional<QFont> font;
  bool underline = false;
  bool strikeOut = false;
  int32_t height = 0;  // logical; 0 keeps the font's own size
  int32_t escapement = 0;
  uint8_t charSet = 0;  // the logical font's character set
  // A symbol font's table when the font is not installed.
  EmfSymbolTable symbolTable = EmfSymbolTable::kNone;
};

// The character set whose codes are a symbol font's glyphs.
constexpr uint8_t kSymbolCharSet = 2;

struct DrawObject {
  ObjectKind kind = kObjectEmpty;
  Kolor brushKolor = g_nilKolor;
  PenValues pen;
  FontValues font;
};

// What the header tells the interpreter: the device's size in pixels and in
// millimetres (for the fixed map modes) and the bounds of the picture in
// device units.
struct HeaderFacts {
  QSizeF devicePixels{1024, 768};
  QSizeF deviceMillimetres{270.93, 203.2};  // 96 pixels an inch
  QRectF bounds;                            // empty when the header has none
};

HeaderFacts ReadHeaderFacts(const Record& header) {
  HeaderFacts facts;
  if (header.has(8, 16)) {
    const double left = header.i32(8), top = header.i32(12), right = header.i32(16), bottom = header.i32(20);
    if (right >= left && bottom >= top) facts.bounds = QRectF(left, top, right - left + 1, bottom - top + 1);
  }
  if (header.has(72, 16)) {
    const double pixelsX = header.i32(72), pixelsY = header.i32(76);
    const double millimetresX = header.i32(80), millimetresY = header.i32(84);
    if (pixelsX > 0 && pixelsY > 0 && millimetresX > 0 && millimetresY > 0) {
      facts.devicePixels = QSizeF(pixelsX, pixelsY);
      facts.deviceMillimetres = QSizeF(millimetresX, millimetresY);
    }
  }
  return facts;
}

// How much taller than wide one device pixel is, from the device's size in
// pixels and in millimetres. The millimetres are whole, so a device within
// what their rounding allows of square (at least 1 %), and one past
// kEmfMaxDeviceAspect either way, count as square.
double DeviceAspect(const HeaderFacts& facts) {
  const QSizeF& millimetres = facts.deviceMillimetres;
  const double across = millimetres.width() / facts.devicePixels.width();
  const double down = millimetres.height() / facts.devicePixels.height();
  const double aspect = down / across;
  const double rounding = std::max(0.01, 0.5 / millimetres.width() + 0.5 / millimetres.height());
  if (!std::isfinite(aspect) || std::fabs(aspect - 1) <= rounding) return 1;
  if (aspect > kEmfMaxDeviceAspect || aspect < 1 / kEmfMaxDeviceAspect) return 1;
  return aspect;
}

// An opaque box of no characters that covers at least this share of the
// header's bounds is a background erase.
constexpr double kEmfBackgroundShare = 0.5;

// Raster operations of the blits.
constexpr uint32_t kRopSrcCopy = 0xCC0020;
constexpr uint32_t kRopSrcPaint = 0xEE0086;
constexpr uint32_t kRopSrcAnd = 0x8800C6;
// Operations that need no bitmap: the brush, black or white over the
// destination.
constexpr uint32_t kRopPatCopy = 0xF00021;
constexpr uint32_t kRopBlackness = 0x000042;
constexpr uint32_t kRopWhiteness = 0xFF0062;
constexpr uint32_t kRopDestination = 0xAA0029;  // leaves the destination as it is

// The font size of a logical font's height in device units: 12 points for
// none, else the height over 1.388, to the half point, within the limits.
double FontSizeForHeight(double height) {
  if (height == 0) return 12;
  const double size = std::round((std::fabs(height) / 1.388 + 0.49) * 2) / 2;
  return std::isfinite(size) ? std::clamp(size, 4.0, kEmfMaxFontSize) : kEmfMaxFontSize;
}

class Interpreter {
 public:
  Interpreter(EmfCallback callback, void* context, const HeaderFacts& header)
      : m_callback(callback), m_context(context), m_header(header) {
    m_state.font = DefaultUserFontOfSize(0);
  }

  // Interprets one record; false ends the walk (EOF).
  bool handle(uint32_t type, const Record& r);
  // What the records met so far leave out (EmfLeftOut flags).
  uint32_t leftOut() const { return m_leftOut; }
  // The end of the walk: lines drawn by LINETO and not yet reported show.
  void finish() { flushLines(); }

 private:
  // ---- Points ----
  QPointF point32(const Record& r, uint32_t offset) const {
    return m_state.map(double(r.i32(offset)), double(r.i32(offset + 4)));
  }
  QPointF point16(const Record& r, uint32_t offset) const {
    return m_state.map(double(r.i16(offset)), double(r.i16(offset + 2)));
  }
  QPointF pointAt(const Record& r, uint32_t offset, bool small) const {
    return small ? point16(r, offset) : point32(r, offset);
  }
  // The points of a record: a count at `countOffset` and the points after
  // it; false when they do not fit in the record.
  bool readPoints(const Record& r, uint32_t countOffset, bool small, std::vector<QPointF>* points) const {
    if (!r.has(countOffset, 4)) return false;
    const uint64_t count = r.u32(countOffset);
    const uint64_t step = small ? 4 : 8;
    if (!r.has(countOffset + 4, count * step)) return false;
    points->clear();
    points->reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i) points->push_back(pointAt(r, uint32_t(countOffset + 4 + i * step), small));
    return true;
  }
  // A rectangle: both corners mapped, normalised.
  QRectF box(const Record& r, uint32_t offset) const {
    return mappedBox(r.i32(offset), r.i32(offset + 4), r.i32(offset + 8), r.i32(offset + 12));
  }
  QRectF mappedBox(double left, double top, double right, double bottom) const {
    return QRectF(m_state.map(left, top), m_state.map(right, bottom)).normalized();
  }
  // A size of the page (corners of a rounded rectangle) in device units.
  QSizeF mappedSize(double width, double height) const {
    const QPointF origin = m_state.map(0, 0);
    const QPointF across = m_state.map(width, 0) - origin;
    const QPointF down = m_state.map(0, height) - origin;
    return QSizeF(std::hypot(across.x(), across.y()), std::hypot(down.x(), down.y()));
  }

  // ---- Paths ----
  EmfPath& pathForDrawing() {
    if (!m_path || m_pathFinished) newPath(m_current);
    return *m_path;
  }
  void newPath(QPointF start) {
    flushLines();
    m_path.emplace();
    m_path->moveTo(start);
    m_pathFinished = false;
    m_pathFromBracket = false;
    ++m_pathSerial;
  }
  void dropPath() {
    flushLines();
    m_path.reset();
    m_pathFinished = false;
  }
  void reportPath(int command) {
    if (!m_path) return;
    if (m_reportedSerial == m_pathSerial && m_reportedCommand == command) return;
    m_linesPending = false;
    m_reportedSerial = m_pathSerial;
    m_reportedCommand = command;
    report(command, kEmfShapePath, EmfObject(static_cast<const EmfPath*>(&*m_path)), m_path->bounds());
  }
  // Lines that LINETO drew outside a bracket are stroked before anything
  // else draws, before the pen changes, before their path is replaced and
  // at the end, so that they show in their place and pen; the next LINETO
  // starts a new path where they ended.
  void flushLines() {
    if (!m_linesPending) return;
    m_linesPending = false;
    reportPath(kEmfStroke);
    m_pathFinished = true;
  }
  // Outside a bracket a drawing record reports and finishes its path.
  // FILLPATH and its kin consume the path: later drawing starts anew.
  void reportClosedPath(int command) {
    reportPath(command);
    if (!m_inBracket) m_pathFinished = true;
  }
  void reportOutsideBracket(int command) {
    if (m_inBracket) return;
    reportPath(command);
    m_pathFinished = true;
  }
  void report(int command, int shapeKind, const EmfObject& object, const QRectF& bounds) {
    // Without a scale the logical state is the device's: no copy.
    if (m_state.lengthScale() == 1) {
      reportWith(m_state, command, shapeKind, object, bounds);
    } else {
      reportWith(deviceState(), command, shapeKind, object, bounds);
    }
  }
  void reportWith(const EmfDrawState& state, int command, int shapeKind, const EmfObject& object,
                  const QRectF& bounds) {
    const auto* path = std::get_if<const EmfPath*>(&object);
    if (!(path && m_path && *path == &*m_path)) flushLines();
    m_pendingBlit.reset();
    if (state.clip) {
      const QRectF reach = reachOf(command, state, bounds);
      if (!state.clip->bounds.intersects(reach)) return;
      if (!state.clip->rectangular && !state.clip->area.intersects(reach)) return;
    }
    m_callback(command, shapeKind, object, state, m_context, bounds);
  }
  // Where a report may draw: its bounds, widened by the pen for strokes
  // and by the turn of a turned text.
  static QRectF reachOf(int command, const EmfDrawState& state, const QRectF& bounds) {
    double margin = 0.5;
    if ((command == kEmfStroke || command == kEmfFillAndStroke) && state.strokes()) margin += std::fabs(state.penWidth);
    if (command == kEmfText && state.textAngle != 0) margin += std::max(bounds.width(), bounds.height());
    return bounds.adjusted(-margin, -margin, margin, margin);
  }
  // The state as reports carry it: the pen and the font in device units.
  EmfDrawState deviceState() const;

  void polyBezier(const Record& r, bool small);
  // A closed figure through the points; reported unless `report` is false
  // (one figure of several).
  void polygon(const std::vector<QPointF>& points, bool reportIt = true);
  void polyline(const std::vector<QPointF>& points);
  void polyBezierTo(const std::vector<QPointF>& points);
  void polylineTo(const std::vector<QPointF>& points);
  void polyPoly(const Record& r, bool small, bool polygons);
  void polyDraw(const Record& r, bool small);
  void shape(int shapeKind, const QRectF& rect, QSizeF corner);
  // Whether the world transform turns or shears: boxes are no longer
  // upright on the device.
  bool turns() const { return m_state.transform[1] != 0 || m_state.transform[2] != 0; }
  // A shape of a logical box under a turning transform: its outline mapped
  // point by point, drawn as a path.
  void turnedShape(int shapeKind, const QRectF& logical, QSizeF corner);
  // A logical outline on the device, point by point.
  EmfPath mappedOutline(const QPainterPath& logical) const;
  // A figure added to the current path; `joined`: a line from where the
  // path stands to the figure's start rather than a move.
  void appendToPath(const EmfPath& figure, bool joined);
  // ARC, ARCTO, CHORD and PIE: the part of the box's ellipse between the
  // radials through two points, open, joined to the current position,
  // closed by its chord or closed through the centre.
  void arc(uint32_t type, const Record& r);
  void angleArc(const Record& r);
  void lineTo(QPointF point);

  // ---- Objects ----
  void createPen(uint32_t handle, uint32_t style, double width, uint32_t brushStyle, uint32_t colorRef,
                 std::vector<double> userStyle, bool cosmetic);
  void createFont(const Record& r);
  void storeObject(uint32_t handle, DrawObject object);
  void selectObject(uint32_t handle);
  void deleteObject(uint32_t handle);
  void applyPen(const PenValues& pen);
  void applyFont(const FontValues& font);
  void defaultPen() { applyPen(PenValues{}); }

  // ---- Text, bitmaps, gradients ----
  void text(const Record& r, uint32_t textOffset, bool wide);
  void drawText(const QString& string, QPointF reference);
  // The clipping rectangle at `offset` of an opaque text of no characters,
  // filled with the background colour.
  void opaqueBox(const Record& r, uint32_t offset);
  void bitmap(uint32_t type, const Record& r);
  // A blit that paints its destination (x, y, width and height at 24) with
  // the brush, black or white, as its operation says.
  void fillDestination(const Record& r, uint32_t rop);
  void gradientFill(const Record& r);

  void setTransform(const QTransform& transform);
  // ---- Clipping ----
  // A logical rectangle on the device: its four corners mapped.
  QPainterPath mappedRectangle(double left, double top, double right, double bottom) const;
  // Combines the clip with a region by a region mode: 1 and, 2 or, 3 xor,
  // 4 difference, 5 copy.
  void combineClip(const EmfClip& region, uint32_t mode);
  void extSelectClipRgn(const Record& r);
  // ---- Mapping ----
  void setMapMode(uint32_t mode);
  void setExtent(QSizeF* extent, double x, double y);
  QTransform transform() const {
    const float* t = m_state.transform;
    return QTransform(t[0], t[1], t[2], t[3], t[4], t[5]);
  }

  EmfCallback m_callback;
  void* m_context;
  EmfDrawState m_state;
  std::optional<EmfPath> m_path;
  uint64_t m_pathSerial = 0;
  uint64_t m_reportedSerial = 0;
  int m_reportedCommand = 0;
  bool m_pathFinished = false;
  bool m_inBracket = false;
  bool m_linesPending = false;     // the path holds LINETO lines not yet reported
  bool m_pathFromBracket = false;  // the path was begun by BEGINPATH
  QPointF m_current;
  QPointF m_figureStart;
  // A saved state keeps the objects selected with it, so that deleting
  // one after a restore knows whether it is the current one.
  struct SavedState {
    EmfDrawState state;
    uint32_t selected[4];
  };
  std::vector<SavedState> m_saved;
  std::vector<DrawObject> m_objects;
  uint32_t m_selected[4] = {0, 0, 0, 0};  // by object kind
  std::vector<QPointF> m_points;          // scratch
  HeaderFacts m_header;
  // The first of a pair of blits that draw one bitmap through a mask
  // (SRCPAINT and SRCAND over one destination), waiting for its partner.
  struct PendingBlit {
    uint32_t rop;
    QRectF destination;
    EmfImageRecord image;
  };
  std::optional<PendingBlit> m_pendingBlit;
  uint32_t m_leftOut = 0;
};

// Whether a comment holds EMF+ records that draw (Clear through DrawString,
// and DrawDriverString).
bool HoldsEmfPlusDrawing(const Record& r) {
  constexpr uint32_t kEmfPlusIdentifier = 0x2B464D45;  // "EMF+"
  if (!r.has(8, 8) || r.u32(12) != kEmfPlusIdentifier) return false;
  const uint64_t end = std::min<uint64_t>(r.size(), 12 + uint64_t(r.u32(8)));
  for (uint64_t at = 16; at + 12 <= end;) {
    const uint32_t type = r.u16(uint32_t(at));
    if ((type >= 0x4009 && type <= 0x401C) || type == 0x4036) return true;
    const uint64_t size = r.u32(uint32_t(at + 4));
    if (size < 12) break;
    at += size;
  }
  return false;
}

EmfDrawState Interpreter::deviceState() const {
  EmfDrawState state = m_state;
  const double scale = m_state.lengthScale();
  if (!m_state.cosmeticPen) {
    state.penWidth = m_state.penWidth * scale;
    for (double& entry : state.dashPattern) entry *= scale;
  }
  if (m_state.fontHeight != 0 && state.font)
    state.font->setPointSizeF(FontSizeForHeight(double(m_state.fontHeight) * scale));
  return state;
}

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

// ---- Objects ----

void Interpreter::createPen(uint32_t handle, uint32_t style, double width, uint32_t brushStyle, uint32_t colorRef,
                            std::vector<double> userStyle, bool cosmetic) {
  DrawObject object;
  object.kind = kObjectPen;
  PenValues& pen = object.pen;
  const uint32_t dash = style & 0xFF;
  pen.kolor = dash == 5 ? g_nilKolor : KolorForBrushStyle(brushStyle, colorRef);
  pen.cap = (style & 0x100) ? 2 : (style & 0x200) ? 0 : 1;
  pen.join = (style & 0x1000) ? 2 : (style & 0x2000) ? 0 : 1;
  switch (dash) {
    case 1:
      pen.dashPattern = {5, 2};
      break;
    case 2:
      pen.dashPattern = {1, 2};
      break;
    case 3:
      pen.dashPattern = {5, 2, 1, 2};
      break;
    case 4:
      pen.dashPattern = {5, 2, 1, 2, 1, 2};
      break;
    case 6:
      pen.insideFrame = true;
      break;
    case 7: {
      // A user style that sums to nothing draws solid.
      double sum = 0;
      for (double entry : userStyle) sum += entry;
      if (sum > 0) pen.dashPattern = std::move(userStyle);
      break;
    }
    case 8:
      pen.dashPattern = {1, 1};
      break;
    default:
      break;
  }
  pen.width = std::fabs(width);
  pen.cosmetic = cosmetic;
  storeObject(handle, std::move(object));
}

void Interpreter::createFont(const Record& r) {
  // The handle, then the logical font: height, width, escapement,
  // orientation, weight, italic, underline, strike-out, character set, three
  // precision bytes, pitch and family, the face name (32 UTF-16 units), and
  // in the longer form the full name (64).
  if (!r.has(8, 4 + 28 + 64)) return;
  const uint32_t handle = r.u32(8);
  const int32_t height = r.i32(12);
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

  const double size = FontSizeForHeight(double(height));
  values.height = height;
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
    bool substituted = false;
    const QString mapped = MapFontName(faceName, &substituted);
    QFont font = FontWithName(mapped, size);
    font.setWeight(FontWeightForLevel(std::clamp(level, 0, 15)));
    font.setItalic(italic);
    if (fixedPitch) font.setFixedPitch(true);
    values.font = font;
  }
  DrawObject object;
  object.kind = kObjectFont;
  object.font = std::move(values);
  storeObject(handle, std::move(object));
}

void Interpreter::storeObject(uint32_t handle, DrawObject object) {
  if (handle == 0 || handle >= kEmfMaxObjectHandles) return;
  if (handle >= m_objects.size()) m_objects.resize(size_t(handle) + 1);
  m_objects[handle] = std::move(object);
}

void Interpreter::applyPen(const PenValues& pen) {
  m_state.dashPattern = pen.dashPattern;
  m_state.penKolor = pen.kolor;
  m_state.penWidth = pen.width;
  m_state.miterLimit = pen.miterLimit;
  m_state.cosmeticPen = pen.cosmetic;
  m_state.lineCap = pen.cap;
  m_state.lineJoin = pen.join;
  m_state.insideFrame = pen.insideFrame;
}

void Interpreter::applyFont(const FontValues& font) {
  m_state.font = font.font;
  m_state.underline = font.underline;
  m_state.strikeOut = font.strikeOut;
  m_state.fontHeight = font.height;
  m_state.escapement = font.escapement;
  m_state.symbolTable = font.symbolTable;
}

void Interpreter::selectObject(uint32_t handle) {
  if (handle & 0x80000000u) {
    const uint32_t stock = handle & 0x7FFFFFFFu;
    static constexpr Kolor kBrushes[6] = {g_whiteKolor,    g_lightGrayKolor, g_grayKolor,
                                          g_darkGrayKolor, g_blackKolor,     g_nilKolor};
    // A stock object replaces the selected one of its kind: deleting
    // that one later leaves the stock object in place.
    if (stock <= 5) {
      m_state.brushKolor = kBrushes[stock];
      m_selected[kObjectBrush] = 0;
    } else if (stock >= 6 && stock <= 8) {
      PenValues pen;
      pen.kolor = stock == 6 ? g_whiteKolor : stock == 7 ? g_blackKolor : g_nilKolor;
      // Stock pens are one device pixel wide.
      pen.cosmetic = true;
      applyPen(pen);
      m_selected[kObjectPen] = 0;
    } else if (stock == 10 || stock == 11 || stock == 16) {
      applyFont(FontValues{FontWithName(QStringLiteral("Courier"), 12), false, false});
      m_selected[kObjectFont] = 0;
    } else if (stock == 12 || stock == 14) {
      applyFont(FontValues{DefaultUserFontOfSize(0), false, false});
      m_selected[kObjectFont] = 0;
    } else if (stock == 13 || stock == 17) {
      applyFont(FontValues{SystemFont(SystemFontSize()), false, false});
      m_selected[kObjectFont] = 0;
    }
    // 18 and 19 select the current brush and pen: nothing changes.
    return;
  }
  if (handle == 0 || handle >= m_objects.size()) return;
  const DrawObject& object = m_objects[handle];
  switch (object.kind) {
    case kObjectBrush:
      m_state.brushKolor = object.brushKolor;
      break;
    case kObjectFont:
      applyFont(object.font);
      break;
    case kObjectPen:
      applyPen(object.pen);
      break;
    default:
      return;
  }
  m_selected[object.kind] = handle;
}

void Interpreter::deleteObject(uint32_t handle) {
  if (handle == 0 || handle >= m_objects.size()) return;
  DrawObject& object = m_objects[handle];
  const ObjectKind kind = object.kind;
  object = DrawObject{};
  if (kind == kObjectEmpty || m_selected[kind] != handle) return;
  m_selected[kind] = 0;
  switch (kind) {
    case kObjectBrush:
      m_state.brushKolor = g_nilKolor;
      break;
    case kObjectPen:
      defaultPen();
      break;
    case kObjectFont:
      applyFont(FontValues{DefaultUserFontOfSize(0), false, false});
      break;
    default:
      break;
  }
}

// ---- Text ----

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
  drawText(string, reference);
}

void Interpreter::opaqueBox(const Record& r, uint32_t offset) {
  if (!r.has(offset, 16)) return;
  QRectF rect = box(r, offset);
  // An erase far beyond the picture reaches no further than the header's
  // bounds (device units, as the reports are).
  if (!m_header.bounds.isEmpty()) rect = rect.intersected(m_header.bounds);
  if (!(rect.width() > 0 && rect.height() > 0)) return;
  flushLines();
  EmfDrawState state = deviceState();
  state.brushKolor = m_state.backgroundKolor;
  state.brushGradient.reset();
  // A box that covers much of the picture is its background; smaller ones
  // (cells, highlights, the many boxes of a halo) are drawing like any
  // other, also where nothing else is drawn.
  const QRectF& bounds = m_header.bounds;
  state.erase =
      bounds.isEmpty() || rect.width() * rect.height() >= kEmfBackgroundShare * bounds.width() * bounds.height();
  reportWith(state, kEmfFill, kEmfShapeRectangle, EmfObject(), rect);
}

void Interpreter::drawText(const QString& codes, QPointF reference) {
  // Texts of no characters (often only an opaque background) draw nothing.
  if (!m_state.font || codes.isEmpty()) return;
  const QString string = TextFromSymbolTable(codes, m_state.symbolTable);
  EmfDrawState state = m_state.lengthScale() == 1 ? m_state : deviceState();
  const QFont& font = *state.font;
  const QSizeF size = SizeOfTextInFont(string, font);
  const double width = size.width();
  const double height = size.height();
  QPointF at = m_state.updateCurrentPosition ? m_current : m_state.map(reference.x(), reference.y());
  double x = at.x();
  if (m_state.textAlignment == kEmfAlignCenter) x -= width / 2;
  if (m_state.textAlignment == kEmfAlignRight) x -= width;
  double top = at.y();
  if (m_state.baseline) {
    top = at.y() - QFontMetricsF(font, TextReferenceDevice()).ascent();
  } else if (m_state.bottom) {
    top = at.y() - height;
  }
  if (m_state.updateCurrentPosition) {
    if (m_state.textAlignment == kEmfAlignRight) {
      m_current.rx() -= width;
    } else if (m_state.textAlignment == kEmfAlignCenter) {
      m_current.rx() -= width / 2;
    } else {
      m_current.rx() += width;
    }
  }
  QRectF box(x, top, width, height);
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

// ---- Bitmaps ----

bool NearlySameRect(const QRectF& a, const QRectF& b) {
  const double tolerance = 0.5;
  return std::fabs(a.left() - b.left()) <= tolerance && std::fabs(a.top() - b.top()) <= tolerance &&
         std::fabs(a.right() - b.right()) <= tolerance && std::fabs(a.bottom() - b.bottom()) <= tolerance;
}

// The picture a mask pair draws: SRCPAINT lays the mask over the page,
// whose grey level is the picture's opacity, then SRCAND keeps only what
// the colour bitmap holds. The colour is taken as it stands; a mask of
// another size is stretched to the colour's.
std::optional<EmfImageRecord> MaskedImage(const CSImage& colourImage, const CSImage& maskImage) {
  const QSize size = colourImage.size().toSize();
  if (size.isEmpty()) return std::nullopt;
  const QImage colour = colourImage.renderedBitmap(size).convertToFormat(QImage::Format_RGB32);
  QImage mask = maskImage.renderedBitmap(maskImage.size().toSize());
  if (colour.isNull() || mask.isNull()) return std::nullopt;
  if (mask.size() != size) mask = mask.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  mask = mask.convertToFormat(QImage::Format_RGB32);
  QImage result(size, QImage::Format_ARGB32);
  if (result.isNull()) return std::nullopt;
  for (int y = 0; y < size.height(); ++y) {
    const auto* colourRow = reinterpret_cast<const QRgb*>(colour.constScanLine(y));
    const auto* maskRow = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const int alpha = qGray(maskRow[x]);
      row[x] = alpha == 0 ? 0 : qRgba(qRed(colourRow[x]), qGreen(colourRow[x]), qBlue(colourRow[x]), alpha);
    }
  }
  CSImage image = CSImage::initWithCGImage(result, colourImage.size());
  if (image.isNull()) return std::nullopt;
  return EmfImageRecord{image, kImageFormatPNG};
}

void Interpreter::bitmap(uint32_t type, const Record& r) {
  // Where each record keeps its destination and its bitmap: the destination
  // x, y, width and height, the header block's offset and size, the bits'
  // offset and size, and the record's least size.
  // The raster operation's offset, 0 for records that have none (a blend
  // function or a transparent colour stands there in some).
  struct Layout {
    uint32_t x, y, width, height, headerOffset, headerSize, bitsOffset, bitsSize, minSize, rop;
  };
  Layout layout{};
  switch (type) {
    case kEmrBitBlt:
    case kEmrStretchBlt:
    case kEmrMaskBlt:
      layout = {24, 28, 32, 36, 84, 88, 92, 96, 100, 40};
      break;
    case kEmrAlphaBlend:
    case kEmrTransparentBlt:
      layout = {24, 28, 32, 36, 84, 88, 92, 96, 100, 0};
      break;
    case kEmrPlgBlt:
      layout = {24, 28, 0, 0, 96, 100, 104, 108, 112, 0};
      break;
    case kEmrSetDIBitsToDevice:
      layout = {24, 28, 40, 44, 48, 52, 56, 60, 76, 0};
      break;
    case kEmrStretchDIBits:
      layout = {24, 28, 72, 76, 48, 52, 56, 60, 80, 68};
      break;
    default:
      return;
  }
  if (r.size() < layout.minSize) return;
  // A copy draws the bitmap; a mask pair draws it once both have come; any
  // other operation mixes with what lies below in ways the elements cannot
  // hold, and is skipped.
  const uint32_t rop = layout.rop ? r.u32(layout.rop) & 0xFFFFFF : kRopSrcCopy;
  if (rop == kRopPatCopy || rop == kRopBlackness || rop == kRopWhiteness) {
    fillDestination(r, rop);
    return;
  }
  if (rop != kRopSrcCopy && rop != kRopSrcPaint && rop != kRopSrcAnd) {
    if (rop != kRopDestination) m_leftOut |= kEmfLeftOutRasterOperations;
    return;
  }
  const uint64_t headerOffset = r.u32(layout.headerOffset), headerSize = r.u32(layout.headerSize);
  const uint64_t bitsOffset = r.u32(layout.bitsOffset), bitsSize = r.u32(layout.bitsSize);
  if (headerSize == 0 || bitsSize == 0 || !r.has(headerOffset, headerSize) || !r.has(bitsOffset, bitsSize)) return;
  int64_t width = 0, height = 0;
  const double x = r.i32(layout.x), y = r.i32(layout.y);
  if (type == kEmrPlgBlt) {
    // The parallelogram's first corner and its two sides from it.
    width = int64_t(r.i32(32)) - r.i32(24);
    height = int64_t(r.i32(44)) - r.i32(28);
  } else {
    width = r.i32(layout.width);
    height = r.i32(layout.height);
  }
  std::optional<EmfImageRecord> image =
      DecodeDib(r.bytes() + headerOffset, size_t(headerSize), r.bytes() + bitsOffset, size_t(bitsSize));
  if (!image) return;
  // A destination of no width or height takes the bitmap's own; a negative
  // one (common where y grows upward) reaches the other way.
  const QSizeF own = image->image.size();
  const double across = width != 0 ? double(width) : own.width();
  const double down = height != 0 ? double(height) : own.height();
  const QRectF destination = mappedBox(x, y, x + across, y + down);
  if (!(destination.width() > 0 && destination.height() > 0)) return;
  // A destination that reaches left or up on the device shows the bitmap
  // mirrored that way.
  const QPointF from = m_state.map(x, y), to = m_state.map(x + across, y + down);
  const bool mirrorAcross = to.x() < from.x(), mirrorDown = to.y() < from.y();
  if (mirrorAcross || mirrorDown) {
    QImage pixels;
    for (const CSImageRep& rep : image->image.representations()) {
      if (rep.hasPixels()) pixels = rep.bitmap;
    }
    if (pixels.isNull()) pixels = image->image.renderedBitmap(image->image.size().toSize());
    if (pixels.isNull()) return;
    image->image = CSImage::initWithCGImage(pixels.mirrored(mirrorAcross, mirrorDown), image->image.size());
    if (image->image.isNull()) return;
  }
  if (rop == kRopSrcCopy) {
    report(kEmfImage, kEmfShapeNone, EmfObject(&*image), destination);
    return;
  }
  const std::optional<PendingBlit> first = std::move(m_pendingBlit);
  m_pendingBlit.reset();
  if (!first || first->rop == rop || !NearlySameRect(first->destination, destination)) {
    m_pendingBlit = PendingBlit{rop, destination, *image};
    return;
  }
  // Told apart by their operations, whichever came first.
  const EmfImageRecord& mask = rop == kRopSrcPaint ? *image : first->image;
  const EmfImageRecord& colour = rop == kRopSrcPaint ? first->image : *image;
  const std::optional<EmfImageRecord> masked = MaskedImage(colour.image, mask.image);
  if (masked) report(kEmfImage, kEmfShapeNone, EmfObject(&*masked), destination);
}

void Interpreter::fillDestination(const Record& r, uint32_t rop) {
  if (!r.has(24, 16)) return;
  const double x = r.i32(24), y = r.i32(28), width = r.i32(32), height = r.i32(36);
  if (width == 0 || height == 0) return;
  EmfDrawState state = m_state.lengthScale() == 1 ? m_state : deviceState();
  state.brushGradient.reset();
  state.brushKolor = rop == kRopBlackness ? g_blackKolor : rop == kRopWhiteness ? g_whiteKolor : m_state.brushKolor;
  if (!IsVisibleKolor(state.brushKolor)) return;
  if (turns()) {
    EmfPath outline;
    outline.moveTo(m_state.map(x, y));
    outline.lineTo(m_state.map(x + width, y));
    outline.lineTo(m_state.map(x + width, y + height));
    outline.lineTo(m_state.map(x, y + height));
    outline.close();
    reportWith(state, kEmfFill, kEmfShapePath, EmfObject(static_cast<const EmfPath*>(&outline)), outline.bounds());
    return;
  }
  reportWith(state, kEmfFill, kEmfShapeRectangle, EmfObject(), mappedBox(x, y, x + width, y + height));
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

void Interpreter::setMapMode(uint32_t mode) {
  if (mode < kEmfMapText || mode > kEmfMapAnisotropic) return;
  m_state.mapMode = int(mode);
  // Logical units per millimetre of the fixed modes; the isotropic mode
  // starts as the low metric one, the anisotropic one keeps its extents.
  double perMillimetre = 0;
  switch (mode) {
    case kEmfMapText:
      m_state.windowExtent = m_state.viewportExtent = QSizeF(1, 1);
      return;
    case kEmfMapLoMetric:
    case kEmfMapIsotropic:
      perMillimetre = 10;
      break;
    case kEmfMapHiMetric:
      perMillimetre = 100;
      break;
    case kEmfMapLoEnglish:
      perMillimetre = 100 / 25.4;
      break;
    case kEmfMapHiEnglish:
      perMillimetre = 1000 / 25.4;
      break;
    case kEmfMapTwips:
      perMillimetre = 1440 / 25.4;
      break;
    default:
      return;
  }
  // y grows upward.
  m_state.windowExtent = m_header.deviceMillimetres * perMillimetre;
  m_state.viewportExtent = QSizeF(m_header.devicePixels.width(), -m_header.devicePixels.height());
}

void Interpreter::setExtent(QSizeF* extent, double x, double y) {
  // An extent of 0 would divide by zero; the device context refuses it.
  constexpr double kLargest = 2147483647.0;
  if (x == 0 || y == 0 || !(std::fabs(x) <= kLargest) || !(std::fabs(y) <= kLargest)) return;
  *extent = QSizeF(x, y);
}

void Interpreter::setTransform(const QTransform& t) {
  const double values[6] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
  for (double value : values) {
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max())) return;
  }
  for (int i = 0; i < 6; ++i) m_state.transform[i] = float(values[i]);
}

// ---- Clipping ----

// The region that clips nothing away, for the modes that need one.
const QRectF kEverywhere(-1.0e9, -1.0e9, 2.0e9, 2.0e9);

QPainterPath Interpreter::mappedRectangle(double left, double top, double right, double bottom) const {
  QPainterPath path;
  path.moveTo(m_state.map(left, top));
  path.lineTo(m_state.map(right, top));
  path.lineTo(m_state.map(right, bottom));
  path.lineTo(m_state.map(left, bottom));
  path.closeSubpath();
  return path;
}

void Interpreter::combineClip(const EmfClip& region, uint32_t mode) {
  const std::optional<EmfClip>& current = m_state.clip;
  constexpr uint32_t kAnd = 1, kOr = 2, kXor = 3, kDiff = 4, kCopy = 5;
  switch (mode) {
    case kCopy:
      m_state.clip = region;
      return;
    case kAnd:
      if (!current) {
        m_state.clip = region;
      } else if (current->rectangular && region.rectangular) {
        m_state.clip = EmfClip::rectangle(current->bounds.intersected(region.bounds));
      } else if (current->bounds.intersects(region.bounds)) {
        m_state.clip = EmfClip::region(current->path().intersected(region.path()));
      } else {
        m_state.clip = EmfClip();
      }
      return;
    case kOr:
      // Everything or more is everything.
      if (current) m_state.clip = EmfClip::region(current->path().united(region.path()));
      return;
    case kXor:
    case kDiff: {
      const QPainterPath base = current ? current->path() : EmfClip::rectangle(kEverywhere).path();
      const QPainterPath other = region.path();
      QPainterPath area = base.subtracted(other);
      if (mode == kXor) area = area.united(other.subtracted(base));
      m_state.clip = EmfClip::region(area);
      return;
    }
    default:
      return;
  }
}

void Interpreter::extSelectClipRgn(const Record& r) {
  if (!r.has(8, 8)) return;
  const uint64_t dataSize = r.u32(8);
  const uint32_t mode = r.u32(12);
  if (mode < 1 || mode > 5) return;
  // A copy of no region clips nothing.
  if (mode == 5 && dataSize < 32) {
    m_state.clip.reset();
    return;
  }
  // The region's header (its size, type, rectangle count, byte count and
  // bounds), then its rectangles in device units; the count is only
  // believed as far as the record holds rectangles.
  if (dataSize < 32 || !r.has(16, dataSize)) return;
  const uint64_t held = (dataSize - 32) / 16;
  const uint64_t count = std::min<uint64_t>(r.u32(24), held);
  auto rectAt = [&r](uint64_t index) {
    const uint32_t at = uint32_t(48 + index * 16);
    return QRectF(QPointF(r.i32(at), r.i32(at + 4)), QPointF(r.i32(at + 8), r.i32(at + 12))).normalized();
  };
  EmfClip region;
  if (count == 1) {
    region = EmfClip::rectangle(rectAt(0));
  } else if (count > kEmfMaxClipRectangles) {
    // So many rectangles stand as their bounding box.
    QRectF bounds;
    for (uint64_t i = 0; i < count; ++i) bounds = bounds.united(rectAt(i));
    region = EmfClip::rectangle(bounds);
  } else if (count > 1) {
    // The rectangles of a region do not overlap: their outlines side by
    // side fill it by the winding rule.
    QPainterPath area;
    area.setFillRule(Qt::WindingFill);
    for (uint64_t i = 0; i < count; ++i) {
      const QRectF rect = rectAt(i);
      if (rect.width() > 0 && rect.height() > 0) area.addRect(rect);
    }
    region = EmfClip::region(area.simplified());
  }
  combineClip(region, mode);
}

QTransform TransformAt(const Record& r, uint32_t offset) {
  return QTransform(r.f32(offset), r.f32(offset + 4), r.f32(offset + 8), r.f32(offset + 12), r.f32(offset + 16),
                    r.f32(offset + 20));
}

bool FiniteTransform(const QTransform& t) {
  return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) && std::isfinite(t.m22()) &&
         std::isfinite(t.dx()) && std::isfinite(t.dy());
}

// ---- The record table ----

bool Interpreter::handle(uint32_t type, const Record& r) {
  switch (type) {
    case kEmrEof:
      return false;
    case kEmrPolyBezier:
    case kEmrPolyBezier16:
      polyBezier(r, type == kEmrPolyBezier16);
      break;
    case kEmrPolygon:
    case kEmrPolygon16:
      if (readPoints(r, 24, type == kEmrPolygon16, &m_points)) polygon(m_points);
      break;
    case kEmrPolyline:
    case kEmrPolyline16:
      if (readPoints(r, 24, type == kEmrPolyline16, &m_points)) polyline(m_points);
      break;
    case kEmrPolyBezierTo:
    case kEmrPolyBezierTo16:
      if (readPoints(r, 24, type == kEmrPolyBezierTo16, &m_points)) polyBezierTo(m_points);
      break;
    case kEmrPolylineTo:
    case kEmrPolylineTo16:
      if (readPoints(r, 24, type == kEmrPolylineTo16, &m_points)) polylineTo(m_points);
      break;
    case kEmrPolyPolyline:
    case kEmrPolyPolyline16:
      polyPoly(r, type == kEmrPolyPolyline16, false);
      break;
    case kEmrPolyPolygon:
    case kEmrPolyPolygon16:
      polyPoly(r, type == kEmrPolyPolygon16, true);
      break;
    case kEmrSetPolyFillMode:
      if (r.has(8, 4)) m_state.evenOdd = r.u32(8) == 1;
      break;
    case kEmrSetTextAlign:
      if (r.has(8, 4)) {
        const uint32_t align = r.u32(8);
        m_state.textAlignment = (align & 6) == 6 ? kEmfAlignCenter : (align & 6) == 2 ? kEmfAlignRight : kEmfAlignLeft;
        m_state.updateCurrentPosition = (align & 1) != 0;
        m_state.baseline = (align & 0x10) != 0;
        m_state.bottom = (align & 0x18) == 0x08;
      }
      break;
    case kEmrSetTextColor:
      if (r.has(8, 4)) m_state.textKolor = OpaqueKolor(r.u32(8));
      break;
    case kEmrSetBkColor:
      // The background colour never changes the brush.
      if (r.has(8, 4)) m_state.backgroundKolor = OpaqueKolor(r.u32(8));
      break;
    case kEmrSetMapMode:
      if (r.has(8, 4)) setMapMode(r.u32(8));
      break;
    case kEmrSetWindowExtEx:
    case kEmrSetViewportExtEx:
      // Only the scalable modes take extents.
      if (r.has(8, 8) && (m_state.mapMode == kEmfMapIsotropic || m_state.mapMode == kEmfMapAnisotropic))
        setExtent(type == kEmrSetWindowExtEx ? &m_state.windowExtent : &m_state.viewportExtent, r.i32(8), r.i32(12));
      break;
    case kEmrSetWindowOrgEx:
      if (r.has(8, 8)) m_state.windowOrigin = QPointF(r.i32(8), r.i32(12));
      break;
    case kEmrSetViewportOrgEx:
      if (r.has(8, 8)) m_state.viewportOrigin = QPointF(r.i32(8), r.i32(12));
      break;
    case kEmrScaleWindowExtEx:
    case kEmrScaleViewportExtEx:
      if (r.has(8, 16) && (m_state.mapMode == kEmfMapIsotropic || m_state.mapMode == kEmfMapAnisotropic)) {
        const double xNum = r.i32(8), xDenom = r.i32(12), yNum = r.i32(16), yDenom = r.i32(20);
        if (xDenom == 0 || yDenom == 0) break;
        QSizeF* extent = type == kEmrScaleWindowExtEx ? &m_state.windowExtent : &m_state.viewportExtent;
        setExtent(extent, std::trunc(extent->width() * xNum / xDenom), std::trunc(extent->height() * yNum / yDenom));
      }
      break;
    case kEmrMoveToEx:
      if (r.has(8, 8)) {
        m_current = m_figureStart = point32(r, 8);
        if (m_path) m_path->moveCurrentPoint(m_current);
      }
      break;
    case kEmrIntersectClipRect:
    case kEmrExcludeClipRect:
      if (r.has(8, 16)) {
        const double left = r.i32(8), top = r.i32(12), right = r.i32(16), bottom = r.i32(20);
        const EmfClip region = turns() ? EmfClip::region(mappedRectangle(left, top, right, bottom))
                                       : EmfClip::rectangle(mappedBox(left, top, right, bottom));
        combineClip(region, type == kEmrIntersectClipRect ? 1 : 4);
      }
      break;
    case kEmrOffsetClipRgn:
      if (r.has(8, 8) && m_state.clip) {
        const QPointF offset = m_state.map(r.i32(8), r.i32(12)) - m_state.map(0, 0);
        if (!std::isfinite(offset.x()) || !std::isfinite(offset.y())) break;
        EmfClip& clip = *m_state.clip;
        clip.area.translate(offset);
        clip.bounds.translate(offset);
      }
      break;
    case kEmrSelectClipPath:
      // The path becomes the clip, filled by the fill mode, and is used up.
      if (r.has(8, 4) && m_path) {
        // A path of too many pieces stands as its bounding box.
        const QPainterPath area = m_path->painterPath(m_state.evenOdd);
        combineClip(m_path->elementCount() > size_t(kEmfMaxClipElements) ? EmfClip::rectangle(area.boundingRect())
                                                                         : EmfClip::region(area.simplified()),
                    r.u32(8));
        dropPath();
      }
      break;
    case kEmrExtSelectClipRgn:
      extSelectClipRgn(r);
      break;
    case kEmrSaveDC:
      if (m_saved.size() < kEmfMaxSavedStates)
        m_saved.push_back({m_state, {m_selected[0], m_selected[1], m_selected[2], m_selected[3]}});
      break;
    case kEmrRestoreDC: {
      // A negative index counts back from the latest save (-1 is the
      // latest), a positive one names a save from the first (1); the saves
      // after it are dropped. An index naming no save does nothing.
      flushLines();
      if (!r.has(8, 4)) break;
      const int64_t index = r.i32(8);
      const int64_t count = int64_t(m_saved.size());
      const int64_t keep = index < 0 ? count + index : index - 1;
      if (index == 0 || keep < 0 || keep >= count) break;
      m_state = std::move(m_saved[size_t(keep)].state);
      std::copy(std::begin(m_saved[size_t(keep)].selected), std::end(m_saved[size_t(keep)].selected), m_selected);
      m_saved.resize(size_t(keep));
      break;
    }
    case kEmrSetWorldTransform:
      if (r.has(8, 24)) {
        const QTransform t = TransformAt(r, 8);
        if (FiniteTransform(t)) setTransform(t);
      }
      break;
    case kEmrModifyWorldTransform:
      if (r.has(8, 28)) {
        const QTransform t = TransformAt(r, 8);
        if (!FiniteTransform(t)) break;
        switch (r.u32(32)) {
          case 1:
            setTransform(QTransform());
            break;
          case 2:
            setTransform(t * transform());
            break;
          case 3:
            setTransform(transform() * t);
            break;
          case 4:
            setTransform(t);
            break;
          default:
            break;
        }
      }
      break;
    case kEmrSelectObject:
      flushLines();
      if (r.has(8, 4)) selectObject(r.u32(8));
      break;
    case kEmrCreatePen:
      // A logical pen's width is in logical units.
      if (r.has(8, 20)) createPen(r.u32(8), r.u32(12), double(r.i32(16)), 0, r.u32(24), {}, false);
      break;
    case kEmrCreateBrushIndirect:
      if (r.has(8, 12)) {
        DrawObject object;
        object.kind = kObjectBrush;
        object.brushKolor = KolorForBrushStyle(r.u32(12), r.u32(16));
        storeObject(r.u32(8), std::move(object));
      }
      break;
    case kEmrDeleteObject:
      flushLines();
      if (r.has(8, 4)) deleteObject(r.u32(8));
      break;
    case kEmrAngleArc:
      angleArc(r);
      break;
    case kEmrEllipse:
    case kEmrRectangle:
    case kEmrRoundRect: {
      const int kind = type == kEmrEllipse     ? kEmfShapeEllipse
                       : type == kEmrRectangle ? kEmfShapeRectangle
                                               : kEmfShapeRoundRect;
      if (!r.has(8, kind == kEmfShapeRoundRect ? 24 : 16)) break;
      if (turns()) {
        const QRectF logical = QRectF(QPointF(r.i32(8), r.i32(12)), QPointF(r.i32(16), r.i32(20))).normalized();
        const QSizeF corner = kind == kEmfShapeRoundRect ? QSizeF(r.i32(24), r.i32(28)) : QSizeF();
        turnedShape(kind, logical, corner);
      } else {
        shape(kind, box(r, 8), kind == kEmfShapeRoundRect ? mappedSize(r.i32(24), r.i32(28)) : QSizeF());
      }
      break;
    }
    case kEmrArc:
    case kEmrArcTo:
    case kEmrChord:
    case kEmrPie:
      if (m_state.clockwiseArcs) m_leftOut |= kEmfLeftOutClockwiseArcs;
      arc(type, r);
      break;
    case kEmrSetArcDirection:
      if (r.has(8, 4)) m_state.clockwiseArcs = r.u32(8) == 2;
      break;
    case kEmrComment:
      if (HoldsEmfPlusDrawing(r)) m_leftOut |= kEmfLeftOutPlusRecords;
      break;
    case kEmrLineTo:
      if (r.has(8, 8)) lineTo(point32(r, 8));
      break;
    case kEmrPolyDraw:
    case kEmrPolyDraw16:
      polyDraw(r, type == kEmrPolyDraw16);
      break;
    case kEmrSetMiterLimit:
      flushLines();
      if (r.has(8, 4)) m_state.miterLimit = double(r.u32(8));
      break;
    case kEmrBeginPath:
      newPath(m_current);
      m_figureStart = m_current;
      m_inBracket = true;
      m_pathFromBracket = true;
      break;
    case kEmrEndPath:
      m_inBracket = false;
      break;
    case kEmrCloseFigure:
      if (m_path) {
        m_path->close();
        m_current = m_figureStart;
        if (!m_inBracket) reportPath(kEmfFill);
      }
      break;
    case kEmrFillPath:
      if (m_path) {
        const std::vector<EmfPathElement>& elements = m_path->elements();
        if (elements.size() > 1 && elements.back().kind != EmfPathElement::kMove &&
            elements.back().kind != EmfPathElement::kClose)
          m_path->close();
        reportClosedPath(kEmfFill);
      }
      break;
    case kEmrStrokeAndFillPath:
      reportClosedPath(kEmfFillAndStroke);
      break;
    case kEmrStrokePath:
      reportClosedPath(kEmfStroke);
      break;
    case kEmrAbortPath:
      dropPath();
      break;
    case kEmrBitBlt:
    case kEmrStretchBlt:
    case kEmrMaskBlt:
    case kEmrPlgBlt:
    case kEmrSetDIBitsToDevice:
    case kEmrStretchDIBits:
    case kEmrAlphaBlend:
    case kEmrTransparentBlt:
      bitmap(type, r);
      break;
    case kEmrExtCreateFontIndirectW:
      createFont(r);
      break;
    case kEmrExtTextOutA:
    case kEmrExtTextOutW:
      text(r, 36, type == kEmrExtTextOutW);
      break;
    case kEmrExtCreatePen:
      if (r.has(8, 48)) {
        const uint64_t entries = r.u32(48);
        if (!r.has(52, entries * 4)) break;
        std::vector<double> style;
        if ((r.u32(28) & 0xFF) == 7) {
          style.reserve(size_t(entries));
          for (uint64_t i = 0; i < entries; ++i) style.push_back(double(r.u32(uint32_t(52 + 4 * i))));
        }
        // A geometric pen's width is in logical units, a cosmetic pen's in
        // device units.
        constexpr uint32_t kPenGeometric = 0x10000;
        createPen(r.u32(8), r.u32(28), double(r.u32(32)), r.u32(36), r.u32(40), std::move(style),
                  (r.u32(28) & kPenGeometric) == 0);
      }
      break;
    case kEmrPolyTextOutA:
    case kEmrPolyTextOutW: {
      if (r.size() <= 40) break;
      const bool wide = type == kEmrPolyTextOutW;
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
      break;
    }
    case kEmrSmallTextOut: {
      if (!r.has(8, 28)) break;
      const QPointF reference(double(r.i32(8)), double(r.i32(12)));
      const uint64_t count = r.u32(16);
      const uint32_t options = r.u32(20);
      const uint64_t offset = (options & kEtoNoRect) ? 36 : 52;
      QString string;
      if (options & kEtoSmallChars) {
        if (!r.has(offset, count)) break;
        string = StringFromCodePage1252(r.bytes() + offset, size_t(count));
      } else {
        if (!r.has(offset, count * 2)) break;
        string.resize(qsizetype(count));
        for (uint64_t i = 0; i < count; ++i) string[qsizetype(i)] = QChar(r.u16(uint32_t(offset + 2 * i)));
      }
      if (count == 0 && (options & kEtoOpaque) && !(options & kEtoNoRect)) opaqueBox(r, 36);
      drawText(string, reference);
      break;
    }
    case kEmrGradientFill:
      gradientFill(r);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

const char* const kEmfDamagedHeader = "The EMF file is damaged.";

bool ImportEmf(const uint8_t* bytes, size_t length, EmfCallback callback, void* context, QString* error,
               uint32_t* leftOut) {
  if (error) error->clear();
  if (leftOut) *leftOut = 0;
  if (!bytes || ImageFormatFromBuffer(bytes, length) != kImageFormatEMF) {
    if (error) *error = QStringLiteral("This does not appear to be an EMF image.");
    return false;
  }
  // The header must end within the data and be followed by one record that
  // does; later damage only ends the walk.
  const uint32_t headerSize = Record(bytes, kEmfMinRecordSize).u32(4);
  const bool headerFits = headerSize >= kEmfMinRecordSize && headerSize <= length;
  if (!headerFits || length - headerSize < kEmfMinRecordSize ||
      Record(bytes + headerSize, kEmfMinRecordSize).u32(4) < kEmfMinRecordSize ||
      Record(bytes + headerSize, kEmfMinRecordSize).u32(4) > length - headerSize) {
    if (error) *error = QString::fromLatin1(kEmfDamagedHeader);
    return false;
  }
  try {
    Interpreter interpreter(callback, context, ReadHeaderFacts(Record(bytes, headerSize)));
    size_t offset = headerSize;
    while (length - offset >= kEmfMinRecordSize) {
      const Record head(bytes + offset, kEmfMinRecordSize);
      const uint32_t type = head.u32(0);
      const uint32_t size = head.u32(4);
      if (size < kEmfMinRecordSize) {
        // The walk cannot step past such a record.
        LogString("ImportEmf failed: record of %@ bytes at offset %@", qulonglong(size), qulonglong(offset));
        break;
      }
      if (size > length - offset) break;
      if (!interpreter.handle(type, Record(bytes + offset, size))) break;
      offset += size;
    }
    interpreter.finish();
    if (leftOut) *leftOut = interpreter.leftOut();
  } catch (const std::exception& exception) {
    LogException(exception, QStringLiteral("ImportEmf failed"));
  }
  return true;
}

std::optional<QSizeF> EmfFrameSize(const uint8_t* bytes, size_t length) {
  if (!bytes || ImageFormatFromBuffer(bytes, length) != kImageFormatEMF || length < 40) return std::nullopt;
  const Record header(bytes, 40);
  // 0.01 mm to points.
  constexpr double kPointsPerUnit = 72.0 / 2540.0;
  const double width = (double(header.i32(32)) - double(header.i32(24))) * kPointsPerUnit;
  const double height = (double(header.i32(36)) - double(header.i32(28))) * kPointsPerUnit;
  if (!(width > 0 && height > 0) || width > kEmfMaxFrameSide || height > kEmfMaxFrameSide) return std::nullopt;
  return QSizeF(width, height);
}

QPointF EmfFrameScale(const uint8_t* bytes, size_t length, const QRectF& drawn) {
  double aspect = 1;
  if (bytes && ImageFormatFromBuffer(bytes, length) == kImageFormatEMF && length >= kEmfMinRecordSize) {
    const uint32_t headerSize = Record(bytes, kEmfMinRecordSize).u32(4);
    aspect = DeviceAspect(ReadHeaderFacts(Record(bytes, uint32_t(std::min<size_t>(headerSize, length)))));
  }
  const std::optional<QSizeF> frame = EmfFrameSize(bytes, length);
  if (!frame) return QPointF(1, aspect);
  // A picture of one line has no height (or width): its other side decides.
  double scale = std::numeric_limits<double>::infinity();
  if (drawn.width() > 0) scale = frame->width() / drawn.width();
  if (drawn.height() > 0) scale = std::min(scale, frame->height() / (drawn.height() * aspect));
  if (!(std::isfinite(scale) && scale > 0)) scale = 1;
  return QPointF(scale, scale * aspect);
}

namespace {

// The drawn content's extent, and apart from it the background erases'.
struct Extents {
  std::optional<QRectF> drawn;
  std::optional<QRectF> erased;
};

void UniteBounds(int command, int, const EmfObject&, const EmfDrawState& state, void* context, const QRectF& bounds) {
  if (!std::isfinite(bounds.left()) || !std::isfinite(bounds.top()) || !std::isfinite(bounds.right()) ||
      !std::isfinite(bounds.bottom()))
    return;
  Extents& extents = *static_cast<Extents*>(context);
  std::optional<QRectF>& extent = state.erase ? extents.erased : extents.drawn;
  QRectF box = bounds.normalized();
  // What the clip cuts away is not drawn; texts are kept whole.
  if (state.clip && command != kEmfText) {
    const QRectF& clip = state.clip->bounds;
    box = QRectF(QPointF(std::max(box.left(), clip.left()), std::max(box.top(), clip.top())),
                 QPointF(std::min(box.right(), clip.right()), std::min(box.bottom(), clip.bottom())));
    if (box.width() < 0 || box.height() < 0) return;
  }
  // A turned text covers its box turned about the box's centre.
  if (state.textAngle != 0)
    box = QTransform()
              .translate(box.center().x(), box.center().y())
              .rotate(-state.textAngle)
              .translate(-box.center().x(), -box.center().y())
              .mapRect(box);
  if (!extent) {
    extent = box;
    return;
  }
  extent->setLeft(std::min(extent->left(), box.left()));
  extent->setTop(std::min(extent->top(), box.top()));
  extent->setRight(std::max(extent->right(), box.right()));
  extent->setBottom(std::max(extent->bottom(), box.bottom()));
}

}  // namespace

QRectF EmfDrawnExtent(const uint8_t* bytes, size_t length) {
  Extents extents;
  if (!ImportEmf(bytes, length, &UniteBounds, &extents, nullptr)) return QRectF();
  // A background erase counts only where nothing else is drawn.
  if (extents.drawn) return *extents.drawn;
  return extents.erased.value_or(QRectF());
}
