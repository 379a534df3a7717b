#pragma once
// The EMF record interpreter's own parts, shared by the files it is split
// into: the record types, a record's checked reads, the objects a file
// creates, what the header tells, and the interpreter itself. Only the
// interpreter's files include it; its consumers see EmfRecords.h.

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "interchange/EmfRecords.h"
#include "support/Fonts.h"

namespace emf_detail {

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

Kolor OpaqueKolor(uint32_t colorRef);
// A brush's or pen brush's colour by its style: solid and hatched take it,
// null has none, anything else is black.
Kolor KolorForBrushStyle(uint32_t style, uint32_t colorRef);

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
  double height = 0;  // the em in logical units; 0 keeps the font's own size
  // The average character width the file asks for, in logical units (0:
  // the face's own), and the face's own average width in ems.
  double width = 0;
  double averageWidth = 0;
  int32_t escapement = 0;
  uint8_t charSet = 0;  // the logical font's character set
  // The face the file names where another is drawn in its place (empty
  // when the named face itself draws).
  QString requestedFace;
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
// millimetres (for the fixed map modes), and the bounds and the frame of the
// picture in device units.
struct HeaderFacts {
  QSizeF devicePixels{1024, 768};
  QSizeF deviceMillimetres{270.93, 203.2};  // 96 pixels an inch
  bool deviceGiven = false;                 // the header gives the device's size
  QRectF bounds;                            // empty when the header has none
  QRectF frame;                             // likewise

  // Where the picture lies: its bounds and its frame together (a writer's
  // bounds may end short of what it draws), null when the header gives
  // neither.
  QRectF picture() const { return bounds.united(frame); }
};

HeaderFacts ReadHeaderFacts(const Record& header);

// How much taller than wide one device pixel is (1 for a square one, and
// for one whose proportions the header does not give credibly).
double DeviceAspect(const HeaderFacts& facts);

// The average width of a face's characters in ems, as a font's average
// character width counts it: lowercase letters and the space, each
// weighted by how often it occurs in text.
double AverageCharacterWidth(const QFont& face);

// The font size, in device units, of a font whose em is `height` device
// units: 12 for none (the font's own size). At a picture's scale (points
// per device unit down) the em in points is rounded to the half point and
// held within kEmfMinFontSize and kEmfMaxFontSize; without one (0) the em
// stands as it is. Never beyond kEmfMaxFontUnits.
double FontSizeForHeight(double height, double scale);

class Interpreter {
 public:
  // `scale`: the picture's, points per device unit on each axis, at which
  // font sizes are rounded; null (or not positive) for none (the device's
  // pixels then give the axes' proportion).
  Interpreter(EmfCallback callback, void* context, const HeaderFacts& header, QPointF scale)
      : m_callback(callback),
        m_context(context),
        m_header(header),
        m_scale(UsableScale(scale) ? scale : QPointF(1, DeviceAspect(header))),
        m_roundSizes(UsableScale(scale)) {
    m_state.font = DefaultUserFontOfSize(0);
  }

  // Interprets one record; false ends the walk (EOF).
  bool handle(uint32_t type, const Record& r);
  // What the records met so far leave out (EmfLeftOut flags).
  uint32_t leftOut() const { return m_leftOut; }
  // The end of the walk: lines drawn by LINETO and not yet reported show.
  void finish() { flushLines(); }

 private:
  static bool UsableScale(QPointF scale) {
    return scale.x() > 0 && scale.y() > 0 && std::isfinite(scale.x()) && std::isfinite(scale.y());
  }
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
    if (m_state.unscaled()) {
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
  // The state as reports carry it: the pen in device units.
  EmfDrawState deviceState() const;
  // The font a text is drawn in on the device, decided here alone: its em
  // from the selected font's height in device units down
  // (FontSizeForHeight), and its stretch, measured on the text in the face
  // drawn, by one precedence: the line's length that the record's spacing
  // array gives (`length`, device units, 0 for none) where it fits the
  // text; else the average character width the logical font asks for;
  // else the proportion of the device's pixels, so that a face keeps its
  // proportion in device units. `width` receives the line's width on the
  // device.
  QFont textFont(const QString& text, double length, double* width) const;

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
  // POLYTEXTOUTA and POLYTEXTOUTW: each of the record's text blocks.
  void polyText(const Record& r, bool wide);
  void smallText(const Record& r);
  // `advance`: what the record's spacing array adds up to, logical units
  // along the line (0 for none). `cell`: the line's cell on the device as
  // the record's bounds give it (null for none).
  void drawText(const QString& string, QPointF reference, double advance = 0, const QRectF& cell = QRectF());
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
  // Points per device unit on each axis; font sizes are rounded to the half
  // point at it when m_roundSizes.
  QPointF m_scale;
  bool m_roundSizes;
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

}  // namespace emf_detail
