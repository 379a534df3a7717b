// The interpreter's drawing state and mapping: the device context's
// mapping from logical units to the device, the header's facts, the
// objects a file creates and selects (pens, brushes, fonts), and the
// picture's scale to its frame.

#include <algorithm>
#include <cmath>
#include <limits>

#include "interchange/EmfInterpreter.h"
#include "support/Fonts.h"

// Divides the viewport extent by the window extent on each axis. In the isotropic mode both axes
// take the smaller magnitude and keep their own signs: a viewport of 200 by -100 over a window of
// 100 by 100 gives (2, -1), and stays (2, -1) otherwise.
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

// Applies the world transform first, then the page mapping. In the transform, t[0] and t[1] are
// where a unit step in x lands, t[2] and t[3] are where a unit step in y lands, and t[4] and t[5]
// are the offset.
QPointF EmfDrawState::map(double x, double y) const {
  const float* t = transform;
  const double pageX = double(t[4]) + x * double(t[0]) + y * double(t[2]);
  const double pageY = double(t[5]) + x * double(t[1]) + y * double(t[3]);
  const QPointF scale = pageScale();
  // Window origin 10, scale 2 and viewport origin 5 take a page x of 15 to (15 - 10) * 2 + 5 = 15.
  return QPointF((pageX - windowOrigin.x()) * scale.x() + viewportOrigin.x(),
                 (pageY - windowOrigin.y()) * scale.y() + viewportOrigin.y());
}

// The square root of the absolute determinant of the whole mapping is the geometric mean of its
// stretch on the two axes. An identity transform with a page scale of (2, -8) gives sqrt(16) = 4.
double EmfDrawState::lengthScale() const {
  const float* t = transform;
  const QPointF scale = pageScale();
  const double area = std::fabs((double(t[0]) * double(t[3]) - double(t[1]) * double(t[2])) * scale.x() * scale.y());
  return std::sqrt(area);
}

bool EmfDrawState::unscaled() const {
  const float* t = transform;
  const QPointF scale = pageScale();
  // The comparisons are exact. A rotation passes, because its columns keep unit length, and so
  // does a skew whose columns are both of unit length.
  return std::fabs(scale.x()) == 1 && std::fabs(scale.y()) == 1 && std::hypot(double(t[0]), double(t[1])) == 1 &&
         std::hypot(double(t[2]), double(t[3])) == 1;
}

namespace emf_detail {

Kolor OpaqueKolor(uint32_t colorRef) {
  // The low byte is red, the next is green and the next is blue; the top byte is ignored. For
  // example, 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
  return MakeKolor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF), 100);
}

Kolor KolorForBrushStyle(uint32_t style, uint32_t colorRef) {
  // Brush styles 0 and 2 draw in the given colour and style 1 draws nothing. Every other style
  // falls back to black.
  if (style == 0 || style == 2) return OpaqueKolor(colorRef);
  if (style == 1) return g_nilKolor;
  return g_blackKolor;
}

namespace {

// A stock font: the face at its own size, plain.
FontValues FontOfFace(const QFont& face) {
  FontValues values;
  values.font = face;
  return values;
}

}  // namespace

HeaderFacts ReadHeaderFacts(const Record& header) {
  HeaderFacts facts;
  // The bounds are inclusive, hence the +1. Left 0 and right 99 give a width of 100, and an edge
  // equal to its opposite still gives width 1.
  if (header.has(8, 16)) {
    const double left = header.i32(8), top = header.i32(12), right = header.i32(16), bottom = header.i32(20);
    if (right >= left && bottom >= top) facts.bounds = QRectF(left, top, right - left + 1, bottom - top + 1);
  }
  if (header.has(72, 16)) {
    const double pixelsX = header.i32(72), pixelsY = header.i32(76);
    const double millimetresX = header.i32(80), millimetresY = header.i32(84);
    // The device sizes are taken only as a set, all four positive. Otherwise deviceGiven stays
    // false.
    if (pixelsX > 0 && pixelsY > 0 && millimetresX > 0 && millimetresY > 0) {
      facts.devicePixels = QSizeF(pixelsX, pixelsY);
      facts.deviceMillimetres = QSizeF(millimetresX, millimetresY);
      facts.deviceGiven = true;
    }
  }
  // The frame is in 0.01 mm and turns into pixels through the device's pixels per millimetre. For
  // 1920 px over 480 mm, across is 0.04, so a frame right of 10000 lands at 400. The frame needs
  // strictly ordered edges, unlike the bounds.
  if (header.has(24, 16)) {
    // 0.01 mm to the device's pixels.
    const double across = facts.devicePixels.width() / facts.deviceMillimetres.width() / 100;
    const double down = facts.devicePixels.height() / facts.deviceMillimetres.height() / 100;
    const double left = header.i32(24), top = header.i32(28), right = header.i32(32), bottom = header.i32(36);
    if (right > left && bottom > top)
      facts.frame = QRectF(QPointF(left * across, top * down), QPointF(right * across, bottom * down));
  }
  return facts;
}

// From the device's size in pixels and in millimetres. The millimetres are
// whole, so a device within what their rounding allows of square (at least
// 1 %), and one past kEmfMaxDeviceAspect either way, count as square.
double DeviceAspect(const HeaderFacts& facts) {
  const QSizeF& millimetres = facts.deviceMillimetres;
  // The aspect is a pixel's height over its width. At 1024 by 768 px over 320 by 240 mm, both are
  // 0.3125 mm, so the aspect is 1.
  const double across = millimetres.width() / facts.devicePixels.width();
  const double down = millimetres.height() / facts.devicePixels.height();
  const double aspect = down / across;
  // At 320 by 240 mm, 0.5/320 + 0.5/240 is about 0.0036, so the 1 % floor applies.
  const double rounding = std::max(0.01, 0.5 / millimetres.width() + 0.5 / millimetres.height());
  // Zero or missing sizes make the aspect infinite or NaN, and such an aspect counts as square.
  if (!std::isfinite(aspect) || std::fabs(aspect - 1) <= rounding) return 1;
  if (aspect > kEmfMaxDeviceAspect || aspect < 1 / kEmfMaxDeviceAspect) return 1;
  return aspect;
}

EmfDrawState Interpreter::deviceState() const {
  // Returns a copy, so m_state is untouched. A non-cosmetic pen of width 3 under a length scale of
  // 4 is reported 12 wide, and its dash entries are scaled by the same factor.
  EmfDrawState state = m_state;
  const double scale = m_state.lengthScale();
  if (!m_state.cosmeticPen) {
    state.penWidth = m_state.penWidth * scale;
    for (double& entry : state.dashPattern) entry *= scale;
  }
  return state;
}

// ---- Objects ----

void Interpreter::createPen(uint32_t handle, uint32_t style, double width, uint32_t brushStyle, uint32_t colorRef,
                            std::vector<double> userStyle, bool cosmetic) {
  DrawObject object;
  object.kind = kObjectPen;
  PenValues& pen = object.pen;
  // The low byte picks the dash style. Style 5 keeps its caps and joins but gets no colour.
  const uint32_t dash = style & 0xFF;
  pen.kolor = dash == 5 ? g_nilKolor : KolorForBrushStyle(brushStyle, colorRef);
  // Bit 0x100 gives cap 2 and bit 0x200 gives cap 0; with neither, the cap is 1. Joins read bits
  // 0x1000 and 0x2000 the same way.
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
  // The pen is built even for a handle that storeObject then drops.
  storeObject(handle, std::move(object));
}

void Interpreter::storeObject(uint32_t handle, DrawObject object) {
  // Handle 0 and handles at or past the limit are ignored. The vector grows to just past the
  // handle, with empty slots between.
  if (handle == 0 || handle >= kEmfMaxObjectHandles) return;
  if (handle >= m_objects.size()) m_objects.resize(size_t(handle) + 1);
  // Overwrites any object already at this handle. A state that selected the old object keeps its
  // copied values until something is selected again.
  m_objects[handle] = std::move(object);
}

void Interpreter::applyPen(const PenValues& pen) {
  // Copies every field, so the state no longer depends on the stored object.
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
  m_state.requestedFace = font.requestedFace;
  m_state.underline = font.underline;
  m_state.strikeOut = font.strikeOut;
  m_state.fontHeight = font.height;
  m_state.fontWidth = font.width;
  m_state.fontAverageWidth = font.averageWidth;
  m_state.escapement = font.escapement;
  m_state.symbolTable = font.symbolTable;
}

void Interpreter::selectObject(uint32_t handle) {
  // The high bit marks a stock object, numbered in the low 31 bits.
  if (handle & 0x80000000u) {
    const uint32_t stock = handle & 0x7FFFFFFFu;
    static constexpr Kolor kBrushes[6] = {g_whiteKolor,    g_lightGrayKolor, g_grayKolor,
                                          g_darkGrayKolor, g_blackKolor,     g_nilKolor};
    // A stock object replaces the selected one of its kind: deleting
    // that one later leaves the stock object in place.
    if (stock <= 5) {
      m_state.brushKolor = kBrushes[stock];
      // Selection 0 means a stock or default object is in use, so deleteObject on the previously
      // selected handle will not reset this kind.
      m_selected[kObjectBrush] = 0;
    } else if (stock >= 6 && stock <= 8) {
      PenValues pen;
      pen.kolor = stock == 6 ? g_whiteKolor : stock == 7 ? g_blackKolor : g_nilKolor;
      // Stock pens are one device pixel wide.
      pen.cosmetic = true;
      applyPen(pen);
      m_selected[kObjectPen] = 0;
    } else if (stock == 10 || stock == 11 || stock == 16) {
      applyFont(FontOfFace(FontWithName(QStringLiteral("Courier"), 12)));
      m_selected[kObjectFont] = 0;
    } else if (stock == 12 || stock == 14) {
      // Stock numbers 9 and 15, and any number past 19, match no branch and change nothing.
      applyFont(FontOfFace(DefaultUserFontOfSize(0)));
      m_selected[kObjectFont] = 0;
    } else if (stock == 13 || stock == 17) {
      applyFont(FontOfFace(SystemFont(SystemFontSize())));
      m_selected[kObjectFont] = 0;
    }
    // 18 and 19 select the current brush and pen: nothing changes.
    return;
  }
  // Handle 0, handles past the table and empty slots change nothing. The default case returns
  // before the selection is recorded.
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
  // The slot is cleared whether or not it was selected.
  object = DrawObject{};
  // Only deleting the selected object resets that kind. The brush then draws nothing, and the pen
  // and font return to their defaults.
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
      applyFont(FontOfFace(DefaultUserFontOfSize(0)));
      break;
    default:
      break;
  }
}

// ---- Mapping ----

void Interpreter::setMapMode(uint32_t mode) {
  // Modes outside the range leave the map mode and extents unchanged. The origins are never
  // touched here.
  if (mode < kEmfMapText || mode > kEmfMapAnisotropic) return;
  m_state.mapMode = int(mode);
  // Logical units per millimetre of the fixed modes; the isotropic mode
  // starts as the low metric one, the anisotropic one keeps its extents.
  double perMillimetre = 0;
  switch (mode) {
    case kEmfMapText:
      // Equal extents make the page scale 1, so logical units are device pixels.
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
    // Only the anisotropic mode reaches here. It keeps the extents it had.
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
  // The negated comparisons also reject NaN. Negative extents pass, which mirrors that axis.
  if (x == 0 || y == 0 || !(std::fabs(x) <= kLargest) || !(std::fabs(y) <= kLargest)) return;
  *extent = QSizeF(x, y);
}

void Interpreter::setTransform(const QTransform& t) {
  // This is the same order that map reads transform[0..5] in.
  const double values[6] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
  for (double value : values) {
    // One bad value rejects the whole matrix, so the cast to float can never overflow to infinity.
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max())) return;
  }
  for (int i = 0; i < 6; ++i) m_state.transform[i] = float(values[i]);
}

}  // namespace emf_detail

std::optional<QSizeF> EmfFrameSize(const uint8_t* bytes, size_t length) {
  // The frame sits at offsets 24 to 39, which is why the header must reach 40 bytes.
  if (!bytes || ImageFormatFromBuffer(bytes, length) != kImageFormatEMF || length < 40) return std::nullopt;
  const emf_detail::Record header(bytes, 40);
  // 0.01 mm to points.
  constexpr double kPointsPerUnit = 72.0 / 2540.0;
  // The edges are subtracted in double so that int32 extremes cannot overflow. A frame 21000 units
  // wide (210 mm) is about 595.3 points.
  const double width = (double(header.i32(32)) - double(header.i32(24))) * kPointsPerUnit;
  const double height = (double(header.i32(36)) - double(header.i32(28))) * kPointsPerUnit;
  if (!(width > 0 && height > 0) || width > kEmfMaxFrameSide || height > kEmfMaxFrameSide) return std::nullopt;
  return QSizeF(width, height);
}

QPointF EmfFrameScale(const uint8_t* bytes, size_t length) {
  emf_detail::HeaderFacts facts;
  if (bytes && ImageFormatFromBuffer(bytes, length) == kImageFormatEMF && length >= kEmfMinRecordSize) {
    using emf_detail::Record;
    // The header's own size comes from offset 4 and is capped at the buffer's length. For a buffer
    // that is not EMF, the facts stay default and the aspect falls back to 1.
    const uint32_t headerSize = Record(bytes, kEmfMinRecordSize).u32(4);
    facts = emf_detail::ReadHeaderFacts(Record(bytes, uint32_t(std::min<size_t>(headerSize, length))));
  }
  const double aspect = emf_detail::DeviceAspect(facts);
  const std::optional<QSizeF> frame = EmfFrameSize(bytes, length);
  if (!frame) return QPointF(1, aspect);
  if (facts.deviceGiven) {
    // Millimetres to points.
    const double across = facts.deviceMillimetres.width() / facts.devicePixels.width() * 72.0 / 25.4;
    if (across <= kEmfMaxPixelPoints && across >= 1 / kEmfMaxPixelPoints) return QPointF(across, across * aspect);
  }
  // Without usable device sizes, the scale fits the drawn extent into the frame. A frame of 100 by
  // 50 over a drawing of 200 by 50, at aspect 1, gives min(0.5, 1) = 0.5.
  const QRectF drawn = EmfDrawnExtent(bytes, length, false);
  // A picture of one line has no height (or width): its other side decides.
  double scale = std::numeric_limits<double>::infinity();
  if (drawn.width() > 0) scale = frame->width() / drawn.width();
  if (drawn.height() > 0) scale = std::min(scale, frame->height() / (drawn.height() * aspect));
  // If nothing was drawn, the scale stays infinite and falls back to 1.
  if (!(std::isfinite(scale) && scale > 0)) scale = 1;
  return QPointF(scale, scale * aspect);
}

QFont EmfFontInPoints(const QFont& reported, QPointF scale) {
  // The reported point size is read as a height in the picture's units. At scale 1.2, a size of
  // 10.02 becomes 12.024 points, rounds to 12, and ends at exactly 12. A scale that is not
  // positive or finite leaves the font as reported.
  QFont font = reported;
  // The walk sized the font at this scale: rounded again by the same rule,
  // only the arithmetic's remainder goes.
  if (scale.y() > 0 && std::isfinite(scale.y()))
    font.setPointSizeF(emf_detail::FontSizeForHeight(reported.pointSizeF(), scale.y()) * scale.y());
  return font;
}
