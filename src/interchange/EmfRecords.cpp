// The interpreter's record table and its walk: what each record does to the
// state and what it reports, the walk over a file's records, and the extent
// of what they draw.

#include "interchange/EmfRecords.h"

#include <QTransform>
#include <algorithm>
#include <cmath>
#include <exception>

#include "interchange/EmfInterpreter.h"
#include "support/CSCore.h"

namespace emf_detail {

namespace {

// Whether a comment holds EMF+ records that draw (Clear through DrawString,
// and DrawDriverString).
bool HoldsEmfPlusDrawing(const Record& r) {
  // The comment record keeps its data size at offset 8 and the identifier at offset 12, so both
  // fields must be present before either is read.
  constexpr uint32_t kEmfPlusIdentifier = 0x2B464D45;  // "EMF+"
  if (!r.has(8, 8) || r.u32(12) != kEmfPlusIdentifier) return false;
  // The data size counts from offset 12, so the walk stops at whichever comes first, the declared
  // data or the record's end. For example, a data size of 40 in a 100-byte record gives an end of
  // 52.
  const uint64_t end = std::min<uint64_t>(r.size(), 12 + uint64_t(r.u32(8)));
  // Embedded records start just past the identifier. Each needs at least its 12-byte header (type,
  // flags, size, data size) before its type is read.
  for (uint64_t at = 16; at + 12 <= end;) {
    const uint32_t type = r.u16(uint32_t(at));
    // One drawing type is enough to flag the comment. Records of other types are stepped over by
    // their size.
    if ((type >= 0x4009 && type <= 0x401C) || type == 0x4036) return true;
    const uint64_t size = r.u32(uint32_t(at + 4));
    // A size below 12 could not move the walk forward, so the rest of the comment is left unread.
    if (size < 12) break;
    at += size;
  }
  return false;
}

// Six floats in the order m11, m12, m21, m22, dx, dy, which is the order the state's transform
// fields use. They fill 24 bytes from `offset`.
QTransform TransformAt(const Record& r, uint32_t offset) {
  return QTransform(r.f32(offset), r.f32(offset + 4), r.f32(offset + 8), r.f32(offset + 12), r.f32(offset + 16),
                    r.f32(offset + 20));
}

// Rejects a transform with a NaN or an infinity in any of its six entries.
bool FiniteTransform(const QTransform& t) {
  return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) && std::isfinite(t.m22()) &&
         std::isfinite(t.dx()) && std::isfinite(t.dy());
}

}  // namespace

// ---- The record table ----

bool Interpreter::handle(uint32_t type, const Record& r) {
  // Returns false only for the end-of-file record, which ends the walk. Every other type, known or
  // not, returns true and the walk continues.
  switch (type) {
    case kEmrEof:
      return false;
    case kEmrPolyBezier:
    case kEmrPolyBezier16:
      polyBezier(r, type == kEmrPolyBezier16);
      break;
    case kEmrPolygon:
    case kEmrPolygon16:
      // The points go into the reused member m_points, read from offset 24, after the record's
      // header and bounds rectangle. Nothing is drawn when readPoints fails.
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
      // Only mode 1 (ALTERNATE) gives even-odd. Any other value gives winding.
      if (r.has(8, 4)) m_state.evenOdd = r.u32(8) == 1;
      break;
    case kEmrSetTextAlign:
      if (r.has(8, 4)) {
        const uint32_t align = r.u32(8);
        // Bits 1 and 2 choose the alignment: both set is centre, only bit 1 (value 2) is right,
        // anything else is left. For example, 0x1E gives centre with baseline set and bottom
        // clear.
        m_state.textAlignment = (align & 6) == 6 ? kEmfAlignCenter : (align & 6) == 2 ? kEmfAlignRight : kEmfAlignLeft;
        m_state.updateCurrentPosition = (align & 1) != 0;
        m_state.baseline = (align & 0x10) != 0;
        // Bottom holds only when 0x08 is set and 0x10 is clear. For example, 0x18 sets baseline
        // but not bottom.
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
      // Origins are taken in every map mode, unlike extents.
      if (r.has(8, 8)) m_state.windowOrigin = QPointF(r.i32(8), r.i32(12));
      break;
    case kEmrSetViewportOrgEx:
      if (r.has(8, 8)) m_state.viewportOrigin = QPointF(r.i32(8), r.i32(12));
      break;
    case kEmrScaleWindowExtEx:
    case kEmrScaleViewportExtEx:
      if (r.has(8, 16) && (m_state.mapMode == kEmfMapIsotropic || m_state.mapMode == kEmfMapAnisotropic)) {
        const double xNum = r.i32(8), xDenom = r.i32(12), yNum = r.i32(16), yDenom = r.i32(20);
        // A zero denominator leaves the extent as it was.
        if (xDenom == 0 || yDenom == 0) break;
        QSizeF* extent = type == kEmrScaleWindowExtEx ? &m_state.windowExtent : &m_state.viewportExtent;
        // Each side is scaled by num/denom and truncated. For example, a width of 1000 scaled by
        // 2/3 becomes 666.
        setExtent(extent, std::trunc(extent->width() * xNum / xDenom), std::trunc(extent->height() * yNum / yDenom));
      }
      break;
    case kEmrMoveToEx:
      if (r.has(8, 8)) {
        // The figure start is set as well, so a later CloseFigure returns the current point here.
        m_current = m_figureStart = point32(r, 8);
        if (m_path) m_path->moveCurrentPoint(m_current);
      }
      break;
    case kEmrIntersectClipRect:
    case kEmrExcludeClipRect:
      if (r.has(8, 16)) {
        const double left = r.i32(8), top = r.i32(12), right = r.i32(16), bottom = r.i32(20);
        // When turns() holds, the rectangle is kept as a mapped region path; otherwise it is kept
        // as a mapped axis-aligned rectangle.
        const EmfClip region = turns() ? EmfClip::region(mappedRectangle(left, top, right, bottom))
                                       : EmfClip::rectangle(mappedBox(left, top, right, bottom));
        // 1 and 4 are the Windows region combine modes RGN_AND and RGN_DIFF.
        combineClip(region, type == kEmrIntersectClipRect ? 1 : 4);
      }
      break;
    case kEmrOffsetClipRgn:
      if (r.has(8, 8) && m_state.clip) {
        // The offset is the mapped point minus the mapped origin, so only the scale of the mapping
        // applies. For example, at a scale of 2 with any origin shift, (3, 4) moves the clip by
        // (6, 8).
        const QPointF offset = m_state.map(r.i32(8), r.i32(12)) - m_state.map(0, 0);
        if (!std::isfinite(offset.x()) || !std::isfinite(offset.y())) break;
        EmfClip& clip = *m_state.clip;
        // Area and bounds move together so that the bounds stay those of the area.
        clip.area.translate(offset);
        clip.bounds.translate(offset);
      }
      break;
    case kEmrSelectClipPath:
      // The path becomes the clip, filled by the fill mode, and is used up.
      if (r.has(8, 4) && m_path) {
        // A path of too many pieces stands as its bounding box.
        const QPainterPath area = m_path->painterPath(m_state.evenOdd);
        // The fill rule in force when the clip is selected decides the region. Past
        // kEmfMaxClipElements only the bounding box is kept.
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
      // Once kEmfMaxSavedStates saves are stacked, further saves are ignored.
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
      // With three saves, index -1 gives keep 2 (the latest) and index 1 gives keep 0. Either way,
      // resizing to `keep` removes the restored save and every later one.
      const int64_t keep = index < 0 ? count + index : index - 1;
      // Index 0 and indexes that reach past either end of the stack change nothing.
      if (index == 0 || keep < 0 || keep >= count) break;
      m_state = std::move(m_saved[size_t(keep)].state);
      std::copy(std::begin(m_saved[size_t(keep)].selected), std::end(m_saved[size_t(keep)].selected), m_selected);
      m_saved.resize(size_t(keep));
      break;
    }
    case kEmrSetWorldTransform:
      if (r.has(8, 24)) {
        const QTransform t = TransformAt(r, 8);
        // A transform with a non-finite entry is ignored.
        if (FiniteTransform(t)) setTransform(t);
      }
      break;
    case kEmrModifyWorldTransform:
      if (r.has(8, 28)) {
        const QTransform t = TransformAt(r, 8);
        // A non-finite transform is rejected even for mode 1, which does not use it.
        if (!FiniteTransform(t)) break;
        // The mode is at offset 32. In Qt's convention `t * transform()` applies the record's
        // transform before the current one (mode 2), and `transform() * t` applies it after (mode
        // 3). Unknown modes do nothing.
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
        // The brush style is read at offset 12 and the colour at offset 16.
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
      // A round rectangle needs 8 more bytes for its corner size after the bounding box.
      if (!r.has(8, kind == kEmfShapeRoundRect ? 24 : 16)) break;
      if (turns()) {
        // Normalizing gives reversed corners a positive size, for example (10, 10)–(0, 0) becomes
        // (0, 0)–(10, 10).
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
      // The arc is still drawn; the flag only reports that the clockwise direction was in force.
      if (m_state.clockwiseArcs) m_leftOut |= kEmfLeftOutClockwiseArcs;
      arc(type, r);
      break;
    case kEmrSetArcDirection:
      // Only value 2 (AD_CLOCKWISE) sets clockwise. Any other value sets counterclockwise.
      if (r.has(8, 4)) m_state.clockwiseArcs = r.u32(8) == 2;
      break;
    case kEmrComment:
      // A comment holding only non-drawing EMF+ records is not flagged.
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
      // While the bracket is open, CloseFigure closes the figure without reporting it.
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
        // Outside a path bracket, a closed figure is reported as a fill at once.
        if (!m_inBracket) reportPath(kEmfFill);
      }
      break;
    case kEmrFillPath:
      if (m_path) {
        const std::vector<EmfPathElement>& elements = m_path->elements();
        // A figure ending in a line or curve is closed before filling. A path whose last element
        // is a move or a close, or which has a single element, is left as is.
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
      // The text structure starts at offset 36.
      text(r, 36, type == kEmrExtTextOutW);
      break;
    case kEmrExtCreatePen:
      if (r.has(8, 48)) {
        const uint64_t entries = r.u32(48);
        // `entries * 4` is computed in 64 bits, so a large count cannot wrap around and pass the
        // check.
        if (!r.has(52, entries * 4)) break;
        std::vector<double> style;
        // Only style 7 in the low byte (PS_USERSTYLE) reads the entries as a dash pattern. Other
        // styles leave `style` empty.
        if ((r.u32(28) & 0xFF) == 7) {
          style.reserve(size_t(entries));
          for (uint64_t i = 0; i < entries; ++i) style.push_back(double(r.u32(uint32_t(52 + 4 * i))));
        }
        // A geometric pen's width is in logical units, a cosmetic pen's in
        // device units.
        constexpr uint32_t kPenGeometric = 0x10000;
        // The handle is read at offset 8, the style at 28, the width at 32, the brush style at 36
        // and the colour at 40. The last argument is true when the pen is not geometric.
        createPen(r.u32(8), r.u32(28), double(r.u32(32)), r.u32(36), r.u32(40), std::move(style),
                  (r.u32(28) & kPenGeometric) == 0);
      }
      break;
    case kEmrPolyTextOutA:
    case kEmrPolyTextOutW:
      polyText(r, type == kEmrPolyTextOutW);
      break;
    case kEmrSmallTextOut:
      smallText(r);
      break;
    case kEmrGradientFill:
      gradientFill(r);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace emf_detail

const char* const kEmfDamagedHeader = "The EMF file is damaged.";

bool ImportEmf(const uint8_t* bytes, size_t length, EmfCallback callback, void* context, QString* error,
               uint32_t* leftOut, QPointF scale) {
  // Both outputs are reset first, so a successful call leaves an empty error and only the flags
  // this walk met.
  if (error) error->clear();
  if (leftOut) *leftOut = 0;
  if (!bytes || ImageFormatFromBuffer(bytes, length) != kImageFormatEMF) {
    if (error) *error = QStringLiteral("This does not appear to be an EMF image.");
    return false;
  }
  // The header must end within the data and be followed by one record that
  // does; later damage only ends the walk.
  using emf_detail::Record;
  const uint32_t headerSize = Record(bytes, kEmfMinRecordSize).u32(4);
  // For example, a 108-byte header in 100 bytes of data does not fit.
  const bool headerFits = headerSize >= kEmfMinRecordSize && headerSize <= length;
  // The first record after the header must be at least 8 bytes and end within the data. For
  // example, with 92 bytes left, a following record of size 100 is damage.
  if (!headerFits || length - headerSize < kEmfMinRecordSize ||
      Record(bytes + headerSize, kEmfMinRecordSize).u32(4) < kEmfMinRecordSize ||
      Record(bytes + headerSize, kEmfMinRecordSize).u32(4) > length - headerSize) {
    if (error) *error = QString::fromLatin1(kEmfDamagedHeader);
    return false;
  }
  // An exception during the walk is logged, skips finish() and the leftOut flags, and the call
  // still returns true.
  try {
    emf_detail::Interpreter interpreter(callback, context, emf_detail::ReadHeaderFacts(Record(bytes, headerSize)),
                                        scale);
    size_t offset = headerSize;
    // The walk stops once fewer than 8 bytes remain.
    while (length - offset >= kEmfMinRecordSize) {
      const Record head(bytes + offset, kEmfMinRecordSize);
      const uint32_t type = head.u32(0);
      const uint32_t size = head.u32(4);
      if (size < kEmfMinRecordSize) {
        // The walk cannot step past such a record.
        LogString("ImportEmf failed: record of %@ bytes at offset %@", qulonglong(size), qulonglong(offset));
        break;
      }
      // A record that runs past the data ends the walk without a log entry.
      if (size > length - offset) break;
      if (!interpreter.handle(type, Record(bytes + offset, size))) break;
      offset += size;
    }
    // Runs after every ordinary end of the walk, whether at the end-of-file record, at damage or
    // at the end of the data.
    interpreter.finish();
    if (leftOut) *leftOut = interpreter.leftOut();
  } catch (const std::exception& exception) {
    LogException(exception, QStringLiteral("ImportEmf failed"));
  }
  return true;
}

namespace {

// The drawn content's extent, and apart from it the background erases'.
struct Extents {
  // Union of the bounds of every report that is not a background erase.
  std::optional<QRectF> drawn;
  // Union of the bounds of background erases only.
  std::optional<QRectF> erased;
  // When false, text reports are ignored.
  bool texts = true;
};

// Matches EmfCallback. The shape kind and object are ignored, since only bounds matter here.
void UniteBounds(int command, int, const EmfObject&, const EmfDrawState& state, void* context, const QRectF& bounds) {
  // Bounds with any non-finite side are dropped.
  if (!std::isfinite(bounds.left()) || !std::isfinite(bounds.top()) || !std::isfinite(bounds.right()) ||
      !std::isfinite(bounds.bottom()))
    return;
  Extents& extents = *static_cast<Extents*>(context);
  if (command == kEmfText && !extents.texts) return;
  std::optional<QRectF>& extent = state.erase ? extents.erased : extents.drawn;
  QRectF box = bounds.normalized();
  // What the clip cuts away is not drawn; texts are kept whole.
  if (state.clip && command != kEmfText) {
    const QRectF& clip = state.clip->bounds;
    // The box is cut to the clip's bounds. For example, (0, 0)–(10, 10) under a clip of (5,
    // 5)–(20, 20) becomes (5, 5)–(10, 10).
    box = QRectF(QPointF(std::max(box.left(), clip.left()), std::max(box.top(), clip.top())),
                 QPointF(std::min(box.right(), clip.right()), std::min(box.bottom(), clip.bottom())));
    // A box that misses the clip gets a negative side and is dropped. A zero-width box that
    // touches the clip is kept.
    if (box.width() < 0 || box.height() < 0) return;
  }
  // A turned text covers its box turned about the box's centre.
  if (state.textAngle != 0)
    box = QTransform()
              .translate(box.center().x(), box.center().y())
              .rotate(-state.textAngle)
              .translate(-box.center().x(), -box.center().y())
              .mapRect(box);
  // The first box starts the extent as it is.
  if (!extent) {
    extent = box;
    return;
  }
  // Growing each side keeps even a zero-sized box, which QRectF::united would ignore.
  extent->setLeft(std::min(extent->left(), box.left()));
  extent->setTop(std::min(extent->top(), box.top()));
  extent->setRight(std::max(extent->right(), box.right()));
  extent->setBottom(std::max(extent->bottom(), box.bottom()));
}

}  // namespace

QRectF EmfDrawnExtent(const uint8_t* bytes, size_t length, bool texts) {
  Extents extents;
  extents.texts = texts;
  // Only a failure to start the walk returns null. A walk ended by later damage still yields the
  // extent of what was reported before it.
  if (!ImportEmf(bytes, length, &UniteBounds, &extents, nullptr)) return QRectF();
  // A background erase counts only where nothing else is drawn.
  if (extents.drawn) return *extents.drawn;
  return extents.erased.value_or(QRectF());
}
