// The interpreter's bitmaps: the blits and what their raster operations
// draw.

#include <QImage>
#include <cmath>

#include "interchange/EmfDib.h"
#include "interchange/EmfInterpreter.h"

namespace emf_detail {

namespace {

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

}  // namespace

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

}  // namespace emf_detail
