// Shape pixmaps, selection masks, marching-ants outlines and the zoomed
// pictures the painting canvas shows.
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The rows of masks are also read and written with 64-byte vectors and
// mask registers, compiled for those instructions alone and taken at run
// time where the processor has them (WidePixelLoops).
#define TWDRAW_WIDE_MASK_LOOPS 1
#define TWDRAW_WIDE_TARGET __attribute__((target("avx512f,avx512bw")))
#endif

#include "pixmap/CSPixmap.h"
#include "pixmap/PixelThreads.h"
#include "pixmap/PixelVectors.h"
#include "support/SaturatingCast.h"

namespace {

// Origins beyond this distance place a mask wholly off any pixmap; clamping
// them keeps the offset arithmetic far from overflow.
constexpr int64_t kMaxOriginOffset = int64_t(1) << 32;

int64_t TruncatedOffset(double value) {
  return std::clamp(SaturatingCast<int64_t>(value), -kMaxOriginOffset, kMaxOriginOffset);
}

// A transparent pixmap of the size with the shape drawn by an antialiasing
// painter on a scratch image of the same layout, whose rows are then copied
// in: the painter never sees the pixmap's own memory.
template <typename Draw>
std::unique_ptr<CSPixmap> DrawnPixmap(QSizeF size, Draw draw) {
  auto pixmap = CSPixmap::initWithSize(size);
  if (!pixmap) return nullptr;
  const PixelBitmap bits = pixmap->bitmap();
  QImage scratch(bits.width, bits.height, QImage::Format_ARGB32_Premultiplied);
  if (scratch.isNull()) return nullptr;
  scratch.fill(Qt::transparent);
  {
    QPainter painter;
    if (!painter.begin(&scratch)) return nullptr;
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
  }
  const size_t rowBytes = size_t(bits.width) * sizeof(uint32_t);
  for (int y = 0; y < bits.height; ++y) std::memcpy(bits.row(y), scratch.constScanLine(y), rowBytes);
  return pixmap;
}

// Pixels a part of a mask conversion takes at least: smaller masks are
// converted on the calling thread alone.
constexpr int64_t kMaskPixelsPerPart = int64_t(1) << 17;
// Masks whose pixels take more bytes than this are written past the cache:
// they would only push out what it holds.
constexpr int64_t kMaskStreamedBytes = int64_t(1) << 20;
// Zero bytes kept on each side of a row of selection bytes.
constexpr int64_t kSelectionMargin = 16;

#if defined(TWDRAW_WIDE_MASK_LOOPS)
// A bit for each of the 64 pixels from `pixels` whose alpha is not 0, 16
// words tested at once.
TWDRAW_WIDE_TARGET inline __mmask64 WideSelection(const uint32_t* pixels) {
  const __m512i alpha = _mm512_set1_epi32(int32_t(0xFFu << kPixelAlphaShift));
  const __mmask16 first = _mm512_test_epi32_mask(_mm512_loadu_si512(pixels), alpha);
  const __mmask16 second = _mm512_test_epi32_mask(_mm512_loadu_si512(pixels + 16), alpha);
  const __mmask16 third = _mm512_test_epi32_mask(_mm512_loadu_si512(pixels + 32), alpha);
  const __mmask16 fourth = _mm512_test_epi32_mask(_mm512_loadu_si512(pixels + 48), alpha);
  return _mm512_kunpackd(_mm512_kunpackw(fourth, third), _mm512_kunpackw(second, first));
}
#endif

// The selection of a row of pixels as bytes, 0xFF where the alpha is not 0
// and 0 elsewhere, with kSelectionMargin zero bytes on both sides: the
// outside of the pixmap selects nothing.
class SelectionRow {
 public:
  explicit SelectionRow(int64_t width) : m_bytes(size_t(width + 2 * kSelectionMargin)), m_width(width) {}

  const uint8_t* bytes() const { return m_bytes.data() + kSelectionMargin; }
  uint8_t* bytes() { return m_bytes.data() + kSelectionMargin; }

  void read(const uint32_t* pixels) { read(pixels, 0, m_width); }

  // Only `count` pixels of the row, from `first` on.
  void read(const uint32_t* rowPixels, int64_t first, int64_t count) {
    const uint32_t* pixels = rowPixels + first;
    uint8_t* out = bytes() + first;
    int64_t x = 0;
#if defined(TWDRAW_WIDE_MASK_LOOPS)
    if (WidePixelLoops()) x = wideRead(pixels, out, count);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto transparent = [&](int64_t at) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + at));
      return _mm_cmpeq_epi32(_mm_srli_epi32(p, kPixelAlphaShift), zero);
    };
    for (; x + 16 <= count; x += 16) {
      const __m128i low = _mm_packs_epi32(transparent(x), transparent(x + 4));
      const __m128i high = _mm_packs_epi32(transparent(x + 8), transparent(x + 12));
      const __m128i selected = _mm_xor_si128(_mm_packs_epi16(low, high), _mm_set1_epi8(-1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), selected);
    }
#endif
    for (; x < count; ++x) out[x] = PixelAlpha(pixels[x]) != 0 ? 0xFF : 0;
  }

 private:
#if defined(TWDRAW_WIDE_MASK_LOOPS)
  // Sixty-four pixels at a time; answers where it stopped.
  TWDRAW_WIDE_TARGET static int64_t wideRead(const uint32_t* pixels, uint8_t* out, int64_t width) {
    int64_t x = 0;
    for (; x + 64 <= width; x += 64) _mm512_storeu_si512(out + x, _mm512_movm_epi8(WideSelection(pixels + x)));
    return x;
  }
#endif

  std::vector<uint8_t> m_bytes;
  int64_t m_width;
};

// How the rows of a converted mask are written: `Zeroed` into memory known
// to hold zeros, where no zero is written, so that the untouched memory of
// a new pixmap's transparent areas is never faulted in; `Streamed` with
// stores that go past the cache.
template <bool Zeroed, bool Streamed>
struct MaskStores {
  // One row: 0 where `here` selects nothing, `interior` where it and its
  // four neighbours select, `edge` elsewhere.
  static void row(const uint8_t* above, const uint8_t* here, const uint8_t* below, uint32_t* out, int64_t width,
                  uint32_t edge, uint32_t interior) {
    auto one = [&](int64_t x) {
      if (!here[x]) {
        if (!Zeroed) out[x] = kTransparentPixel;
        return;
      }
      out[x] = here[x - 1] & here[x + 1] & above[x] & below[x] ? interior : edge;
    };
    int64_t x = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time, then four, from the first word on a 16-byte
    // boundary (in practice the row's first).
    const int64_t head = int64_t((16 - reinterpret_cast<uintptr_t>(out) % 16) % 16);
    if (head % sizeof(uint32_t) == 0) {
      for (; x < std::min(width, head / int64_t(sizeof(uint32_t))); ++x) one(x);
      const __m128i edges = _mm_set1_epi32(int32_t(edge)), interiors = _mm_set1_epi32(int32_t(interior));
      const bool blackAndWhite = edge == kOpaqueBlackPixel && interior == kOpaqueWhitePixel;
      auto store = [](uint32_t* to, __m128i words) {
        if constexpr (Streamed)
          _mm_stream_si128(reinterpret_cast<__m128i*>(to), words);
        else
          _mm_store_si128(reinterpret_cast<__m128i*>(to), words);
      };
      // The words of four pixels from their inside and rim bytes, each
      // already doubled to 16 bits (the low half of the vectors), widened
      // to the word of its pixel.
      auto words = [&](__m128i insidePairs, __m128i rimPairs) {
        const __m128i inside = _mm_unpacklo_epi16(insidePairs, insidePairs);
        const __m128i rim = _mm_unpacklo_epi16(rimPairs, rimPairs);
        return _mm_or_si128(_mm_and_si128(inside, interiors), _mm_and_si128(rim, edges));
      };
      // The selection bytes at x, anded with those of the four neighbours,
      // read with `load`.
      auto insideOf = [&](auto load, __m128i selected, int64_t at) {
        return _mm_and_si128(_mm_and_si128(selected, _mm_and_si128(load(here + at - 1), load(here + at + 1))),
                             _mm_and_si128(load(above + at), load(below + at)));
      };
      auto load = [](const uint8_t* bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)); };
      for (; x + 16 <= width; x += 16) {
        const __m128i selected = load(here + x);
        if (Zeroed && _mm_movemask_epi8(selected) == 0) continue;
        const __m128i inside = insideOf(load, selected, x);
        const __m128i insideLow = _mm_unpacklo_epi8(inside, inside), insideHigh = _mm_unpackhi_epi8(inside, inside);
        if (blackAndWhite) {
          // Blue, green and red are the inside byte and alpha the selection
          // byte: opaque white inside, opaque black on the rim, 0 outside.
          const __m128i low = _mm_unpacklo_epi8(inside, selected), high = _mm_unpackhi_epi8(inside, selected);
          store(out + x, _mm_unpacklo_epi16(insideLow, low));
          store(out + x + 4, _mm_unpackhi_epi16(insideLow, low));
          store(out + x + 8, _mm_unpacklo_epi16(insideHigh, high));
          store(out + x + 12, _mm_unpackhi_epi16(insideHigh, high));
          continue;
        }
        const __m128i rim = _mm_andnot_si128(inside, selected);
        const __m128i rimLow = _mm_unpacklo_epi8(rim, rim), rimHigh = _mm_unpackhi_epi8(rim, rim);
        store(out + x, words(insideLow, rimLow));
        store(out + x + 4, words(_mm_srli_si128(insideLow, 8), _mm_srli_si128(rimLow, 8)));
        store(out + x + 8, words(insideHigh, rimHigh));
        store(out + x + 12, words(_mm_srli_si128(insideHigh, 8), _mm_srli_si128(rimHigh, 8)));
      }
      auto load4 = [](const uint8_t* bytes) {
        int32_t four;
        std::memcpy(&four, bytes, sizeof four);
        return _mm_cvtsi32_si128(four);
      };
      for (; x + 4 <= width; x += 4) {
        const __m128i selected = load4(here + x);
        if (Zeroed && _mm_cvtsi128_si32(selected) == 0) continue;
        const __m128i inside = insideOf(load4, selected, x);
        const __m128i rim = _mm_andnot_si128(inside, selected);
        store(out + x, words(_mm_unpacklo_epi8(inside, inside), _mm_unpacklo_epi8(rim, rim)));
      }
    }
#endif
    for (; x < width; ++x) one(x);
  }

#if defined(TWDRAW_WIDE_MASK_LOOPS)
  // The row from `x` (where `out` + x lies on a 64-byte boundary) sixty-four
  // pixels at a time, as far as whole blocks go; answers where it stopped.
  // With `belowPixels`, the selection below is read from them in the same
  // pass, and its bytes stored into `belowOut` for the next row; else it
  // comes from `below`.
  TWDRAW_WIDE_TARGET static int64_t wideRow(const uint8_t* above, const uint8_t* here, const uint8_t* below,
                                            const uint32_t* belowPixels, uint8_t* belowOut, uint32_t* out, int64_t x,
                                            int64_t width, uint32_t edge, uint32_t interior) {
    const __m512i edges = _mm512_set1_epi32(int32_t(edge)), interiors = _mm512_set1_epi32(int32_t(interior));
    for (; x + 64 <= width; x += 64) {
      // The selection below stays in registers: read back at once from its
      // store, it would wait for that store to complete.
      __mmask64 selectedBelow;
      if (belowPixels) {
        selectedBelow = WideSelection(belowPixels + x);
        _mm512_storeu_si512(belowOut + x, _mm512_movm_epi8(selectedBelow));
      } else {
        selectedBelow = _mm512_movepi8_mask(_mm512_loadu_si512(below + x));
      }
      const __m512i selectedBytes = _mm512_loadu_si512(here + x);
      const uint64_t selected = _cvtmask64_u64(_mm512_movepi8_mask(selectedBytes));
      if (Zeroed && selected == 0) continue;
      const __m512i neighbours =
          _mm512_and_si512(_mm512_and_si512(_mm512_loadu_si512(here + x - 1), _mm512_loadu_si512(here + x + 1)),
                           _mm512_and_si512(selectedBytes, _mm512_loadu_si512(above + x)));
      const uint64_t inside = _cvtmask64_u64(_kand_mask64(_mm512_movepi8_mask(neighbours), selectedBelow));
      for (int group = 0; group < 4; ++group) {
        const auto selectedHere = __mmask16(selected >> (16 * group));
        if (Zeroed && selectedHere == 0) continue;
        const __m512i words = _mm512_mask_blend_epi32(__mmask16(inside >> (16 * group)),
                                                      _mm512_maskz_mov_epi32(selectedHere, edges), interiors);
        if constexpr (Streamed)
          _mm512_stream_si512(reinterpret_cast<__m512i*>(out + x + 16 * group), words);
        else
          _mm512_store_si512(out + x + 16 * group, words);
      }
    }
    return x;
  }
#endif

  // Rows first to end of the mask of `in` written into `out`. The
  // selection of the row above the first and of the row below the last
  // comes from `keptAbove` and `keptBelow` when given (`out` being `in`,
  // those rows may already be rewritten), else from `in`. Each row's
  // selection is read before the row above it is written, so that `out`
  // may be `in`.
  static void rows(const PixelBitmap& in, const PixelBitmap& out, int64_t first, int64_t end, const uint8_t* keptAbove,
                   const uint8_t* keptBelow, uint32_t edge, uint32_t interior) {
    const int64_t width = in.width, height = in.height;
    SelectionRow none(width), a(width), b(width), c(width);
    SelectionRow *above = &a, *here = &b, *below = &c;
    const uint8_t* aboveBytes = none.bytes();
    if (first > 0 && keptAbove) {
      aboveBytes = keptAbove;
    } else if (first > 0) {
      above->read(in.row(first - 1));
      aboveBytes = above->bytes();
    }
    here->read(in.row(first));
    for (int64_t y = first; y < end; ++y) {
      const uint8_t* belowBytes = none.bytes();
      const uint32_t* belowPixels = nullptr;
      if (y + 1 < end || (y + 1 < height && !keptBelow)) {
        belowPixels = in.row(y + 1);
        belowBytes = below->bytes();
      } else if (y + 1 < height) {
        belowBytes = keptBelow;
      }
      // The selection of the row below is read along with the writing of
      // this row: the wide loop takes both in one pass, so that the loads of
      // the one overlap the stores of the other; the rest reads its piece of
      // the row below first. (A piece of this row needs the selection below
      // it alone, this row's being whole already.)
      uint32_t* const target = out.row(y);
      int64_t x = 0;
      auto step = [&](int64_t count) {
        if (belowPixels) below->read(belowPixels, x, count);
        row(aboveBytes + x, here->bytes() + x, belowBytes + x, target + x, count, edge, interior);
        x += count;
      };
#if defined(TWDRAW_WIDE_MASK_LOOPS)
      const auto address = reinterpret_cast<uintptr_t>(target);
      if (WidePixelLoops() && address % sizeof(uint32_t) == 0) {
        step(std::min(width, int64_t((64 - address % 64) % 64 / sizeof(uint32_t))));
        x = wideRow(aboveBytes, here->bytes(), belowBytes, belowPixels, below->bytes(), target, x, width, edge,
                    interior);
      }
#endif
      if (x < width) step(width - x);
      std::swap(above, here);
      std::swap(here, below);
      aboveBytes = above->bytes();
    }
#if defined(__SSE2__)
    if constexpr (Streamed) _mm_sfence();
#endif
  }
};

// The mask of `in` written into `out` (which may be `in`), in parts across
// the thread pool for large masks.
void ConvertToMask(const PixelBitmap& in, const PixelBitmap& out, bool outZeroed, uint32_t edge, uint32_t interior) {
  const int64_t width = in.width, height = in.height;
  if (in.isNull() || width <= 0 || height <= 0) return;
  const int64_t parts = PixelLoopParts(height, std::max<int64_t>(1, kMaskPixelsPerPart / width));
  const bool inPlace = in.data == out.data;
  // In place, a part must not read the rows beside it once their own part
  // may have rewritten them: their selections are read first.
  std::vector<SelectionRow> kept;
  if (inPlace && parts > 1) {
    kept.reserve(size_t(2 * parts));
    for (int64_t part = 0; part < parts; ++part) {
      const int64_t first = RowRangeStart(height, parts, part), end = RowRangeStart(height, parts, part + 1);
      kept.emplace_back(width);
      if (first > 0) kept.back().read(in.row(first - 1));
      kept.emplace_back(width);
      if (end < height) kept.back().read(in.row(end));
    }
  }
  const bool streamed = !inPlace && height * out.bytesPerRow > kMaskStreamedBytes;
  ForEachRowRange(height, parts, [&](int64_t first, int64_t end) {
    const uint8_t *keptAbove = nullptr, *keptBelow = nullptr;
    if (!kept.empty()) {
      int64_t part = 0;
      while (RowRangeStart(height, parts, part) != first) ++part;
      keptAbove = kept[size_t(2 * part)].bytes();
      keptBelow = kept[size_t(2 * part + 1)].bytes();
    }
    if (outZeroed && streamed)
      MaskStores<true, true>::rows(in, out, first, end, keptAbove, keptBelow, edge, interior);
    else if (outZeroed)
      MaskStores<true, false>::rows(in, out, first, end, keptAbove, keptBelow, edge, interior);
    else if (streamed)
      MaskStores<false, true>::rows(in, out, first, end, keptAbove, keptBelow, edge, interior);
    else
      MaskStores<false, false>::rows(in, out, first, end, keptAbove, keptBelow, edge, interior);
  });
}

// PixelForDisplayMode with the display fixed at compile time.
template <PixmapDisplay Display>
uint32_t DisplayPixel(uint32_t pixel) {
  if constexpr (Display == kPixmapDisplayAlpha) {
    return PixelFromAlpha(PixelAlpha(pixel));
  } else if constexpr (Display == kPixmapDisplayOpaque) {
    if (PixelAlpha(pixel) == 0) return kOpaqueWhitePixel;
    ChangePixelAlpha(&pixel, 255);
    return pixel;
  } else {
    return pixel;
  }
}

// Output pixels a part of a zoomed picture makes at least.
constexpr int64_t kZoomPixelsPerPart = 1 << 16;

// Writes `count` copies of the word.
inline void FillWords(uint32_t* out, int64_t count, uint32_t word) {
  int64_t k = 0;
  const PixelLanes lanes = SplatLanes(word);
  for (; k + kPixelLaneCount <= count; k += kPixelLaneCount) StoreLanes(out + k, lanes);
  for (; k < count; ++k) out[k] = word;
}

// The output rows of source rows [first, end) of a zoomed picture: the
// first row of each band of z is made, then copied to the rest; with the
// grid the last row of the band is made on its own.
template <PixmapDisplay Display>
void ZoomRows(const PixelBitmap& source, const PixelBitmap& destination, int64_t left, int64_t top, int64_t columns,
              int64_t z, bool grid, int64_t first, int64_t end) {
  const size_t rowBytes = size_t(columns * z) * sizeof(uint32_t);
  for (int64_t y = first; y < end; ++y) {
    const uint32_t* in = source.row(top + y) + left;
    uint32_t* const block = destination.row(y * z);
    uint32_t* const last = destination.row(y * z + z - 1);
    if (z == 1) {
      if constexpr (Display == kPixmapDisplayNormal) {
        if (!grid) {
          std::memcpy(block, in, size_t(columns) * sizeof(uint32_t));
          continue;
        }
      }
      for (int64_t x = 0; x < columns; ++x) {
        const uint32_t pixel = DisplayPixel<Display>(in[x]);
        block[x] = grid && PixelAlpha(pixel) != 0 ? kOpaqueWhitePixel : pixel;
      }
      continue;
    }
    for (int64_t x = 0; x < columns; ++x) {
      const uint32_t pixel = DisplayPixel<Display>(in[x]);
      uint32_t* out = block + x * z;
      FillWords(out, z, pixel);
      if (grid && PixelAlpha(pixel) != 0) {
        out[z - 1] = kOpaqueWhitePixel;
        FillWords(last + x * z, z, kOpaqueWhitePixel);
      } else if (grid) {
        FillWords(last + x * z, z, pixel);
      }
    }
    for (int64_t r = 1; r < (grid ? z - 1 : z); ++r) std::memcpy(destination.row(y * z + r), block, rowBytes);
  }
}

// The rectangle of `source` enlarged z times into `destination`, whose
// first pixel is the rectangle's first block.
void ZoomInto(const PixelBitmap& source, const PixelBitmap& destination, QRect rect, PixmapDisplay display,
              int64_t z, bool grid) {
  const int64_t left = rect.x(), top = rect.y(), columns = rect.width(), rows = rect.height();
  const int64_t rowsPerPart = std::max<int64_t>(1, kZoomPixelsPerPart / (columns * z * z));
  ForEachRowRange(rows, PixelLoopParts(rows, rowsPerPart, 2), [&](int64_t first, int64_t end) {
    switch (display) {
      case kPixmapDisplayAlpha:
        ZoomRows<kPixmapDisplayAlpha>(source, destination, left, top, columns, z, grid, first, end);
        break;
      case kPixmapDisplayOpaque:
        ZoomRows<kPixmapDisplayOpaque>(source, destination, left, top, columns, z, grid, first, end);
        break;
      default:
        ZoomRows<kPixmapDisplayNormal>(source, destination, left, top, columns, z, grid, first, end);
        break;
    }
  });
}

}  // namespace

// ---- Shape pixmaps --------------------------------------------------------------

std::unique_ptr<CSPixmap> CSPixmap::initWithRect(QSizeF size, Kolor kolor) {
  auto pixmap = initWithSize(size);
  if (!pixmap) return nullptr;
  const uint32_t pixel = PixelFromKolor(kolor);
  if (pixel != kTransparentPixel) {
    const PixelBitmap bits = pixmap->bitmap();
    for (int y = 0; y < bits.height; ++y) std::fill_n(bits.row(y), bits.width, pixel);
  }
  return pixmap;
}

std::unique_ptr<CSPixmap> CSPixmap::initWithOval(QSizeF size, Kolor kolor) {
  const QColor color = ColorFromKolor(kolor);
  return DrawnPixmap(size, [&](QPainter& painter) {
    const QSizeF pixels(painter.device()->width(), painter.device()->height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(QPointF(0, 0), pixels));
  });
}

std::unique_ptr<CSPixmap> CSPixmap::initWithLineFrom(QPointF from, QPointF to, double thickness, Kolor kolor) {
  // Single precision throughout, as the stroke's width and the margin are
  // derived from one value; NaN falls back to the thinnest line too.
  float t = float(thickness);
  if (!(t >= 0.5f)) t = 0.5f;
  const float left = std::min(float(from.x()), float(to.x())), top = std::min(float(from.y()), float(to.y()));
  const QPointF a(float(from.x()) - left + t, float(from.y()) - top + t);
  const QPointF b(float(to.x()) - left + t, float(to.y()) - top + t);
  const float right = std::max(float(from.x()), float(to.x())) - left;
  const float bottom = std::max(float(from.y()), float(to.y())) - top;
  const QColor color = ColorFromKolor(kolor);
  auto pixmap = DrawnPixmap(QSizeF(right + 2 * t, bottom + 2 * t), [&](QPainter& painter) {
    painter.setPen(QPen(color, t, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(a, b);
  });
  if (pixmap) pixmap->setAlpha(true);
  return pixmap;
}

std::unique_ptr<CSPixmap> CSPixmap::initWithBezier(QPainterPath& path, Kolor kolor) {
  const QRectF bounds = path.boundingRect();
  if (bounds.topLeft() != QPointF(0, 0)) path.translate(-bounds.topLeft());
  const QColor color = ColorFromKolor(kolor);
  return DrawnPixmap(bounds.size(), [&](QPainter& painter) { painter.fillPath(path, color); });
}

std::unique_ptr<CSPixmap> CSPixmap::initWithPolygon(const QPolygonF& points, Kolor kolor, QPointF* origin) {
  if (points.size() < 2) return nullptr;
  float left = float(points.first().x()), top = float(points.first().y());
  float right = left, bottom = top;
  for (const QPointF& point : points) {
    left = std::min(left, float(point.x()));
    right = std::max(right, float(point.x()));
    top = std::min(top, float(point.y()));
    bottom = std::max(bottom, float(point.y()));
  }
  if (origin) *origin = QPointF(left, top);
  const QColor color = ColorFromKolor(kolor);
  return DrawnPixmap(QSizeF(right - left, bottom - top), [&](QPainter& painter) {
    // Bottom-up: y = 0 is the bottom edge of the pixmap.
    const double height = painter.device()->height();
    QPolygonF shape;
    shape.reserve(points.size());
    for (const QPointF& point : points) shape << QPointF(point.x() - left, height - (point.y() - top));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(shape, Qt::WindingFill);
  });
}

std::unique_ptr<CSPixmap> CSPixmap::createPixmapForBezier(const QPainterPath& path, QPointF* origin) const {
  if (path.isEmpty()) return nullptr;
  const QRectF bounds = path.boundingRect();
  if (!(bounds.width() > 0) || !(bounds.height() > 0)) return nullptr;
  const int64_t left = SaturatingCast<int64_t>(std::floor(bounds.left()));
  const int64_t top = SaturatingCast<int64_t>(std::floor(bounds.top()));
  const int64_t right = SaturatingCast<int64_t>(std::ceil(bounds.right()));
  const int64_t bottom = SaturatingCast<int64_t>(std::ceil(bounds.bottom()));
  if (right - left > kMaxPixmapSide || bottom - top > kMaxPixmapSide) return nullptr;
  auto pixmap = create(int(right - left), int(bottom - top));
  if (!pixmap) return nullptr;
  if (origin) *origin = QPointF(double(left), double(top));
  const PixelBitmap source = bitmap(), destination = pixmap->bitmap();
  bool copied = false;
  // Only the part of the bounds over this pixmap can hold pixels.
  const int64_t firstRow = std::max<int64_t>(top, 0), endRow = std::min<int64_t>(bottom, source.height);
  const int64_t firstColumn = std::max<int64_t>(left, 0), endColumn = std::min<int64_t>(right, source.width);
  for (int64_t y = firstRow; y < endRow; ++y) {
    for (int64_t x = firstColumn; x < endColumn; ++x) {
      const uint32_t pixel = *source.pixelAt(x, y);
      if (PixelAlpha(pixel) == 0 || !path.contains(QPointF(double(x) + 0.5, double(y) + 0.5))) continue;
      *destination.pixelAt(x - left, y - top) = pixel;
      copied = true;
    }
  }
  if (!copied) return nullptr;
  return pixmap;
}

// ---- Masks ----------------------------------------------------------------------

std::unique_ptr<CSPixmap> CSPixmap::createMaskPixmap() const {
  // Converted straight from these pixels into a new pixmap: no copy first.
  auto mask = create(m_width, m_height, false);
  if (!mask) return nullptr;
  // Fresh memory is zero and its transparent runs are left untouched; a
  // recycled bitmap gets every pixel written.
  ConvertToMask(bitmap(), mask->bitmap(), mask->m_bitmap.zeroed, kOpaqueBlackPixel, kOpaqueWhitePixel);
  return mask;
}

void CSPixmap::convertToMask() {
  colorEdgesWith(kOpaqueBlackPixel, kOpaqueWhitePixel);
}

void CSPixmap::colorEdgesWith(uint32_t edge, uint32_t interior) {
  const PixelBitmap bits = bitmap();
  if (bits.isNull()) return;
  ConvertToMask(bits, bits, false, edge, interior);
  m_alphaSet = false;
}

bool CSPixmap::smoothMask() {
  const PixelBitmap bits = bitmap();
  const int64_t width = bits.width, height = bits.height;
  bool filled = false;
  for (int64_t y = 0; y < height; ++y) {
    uint32_t* row = bits.row(y);
    for (int64_t x = 0; x < width; ++x) {
      if (PixelAlpha(row[x]) != 0) continue;
      int neighbours = 0;
      if (x > 0) neighbours += PixelAlpha(row[x - 1]) != 0;
      if (x + 1 < width) neighbours += PixelAlpha(row[x + 1]) != 0;
      if (y > 0) neighbours += PixelAlpha(bits.row(y - 1)[x]) != 0;
      if (y + 1 < height) neighbours += PixelAlpha(bits.row(y + 1)[x]) != 0;
      if (neighbours >= 3) {
        row[x] = kOpaqueBlackPixel;
        filled = true;
      }
    }
  }
  if (filled) m_alphaSet = false;
  return filled;
}

std::unique_ptr<CSPixmap> CSPixmap::createPixmapUsingMask(const CSPixmap* mask, QPointF origin) const {
  if (!mask) return nullptr;
  auto pixmap = create(mask->width(), mask->height());
  if (pixmap) pixmap->copyPixelsFrom(*this, *mask, origin);
  return pixmap;
}

void CSPixmap::copyPixelsFrom(const CSPixmap& source, const CSPixmap& mask, QPointF origin) {
  const PixelBitmap destination = bitmap(), from = source.bitmap(), selection = mask.bitmap();
  if (destination.isNull() || from.isNull() || selection.isNull()) return;
  const int64_t ox = TruncatedOffset(origin.x()), oy = TruncatedOffset(origin.y());
  // Mask positions whose source pixel lies inside the source, and inside
  // this pixmap should it not have the mask's size.
  const int64_t firstColumn = std::max<int64_t>(0, -ox);
  const int64_t endColumn = std::min({int64_t(selection.width), int64_t(destination.width), from.width - ox});
  const int64_t firstRow = std::max<int64_t>(0, -oy);
  const int64_t endRow = std::min({int64_t(selection.height), int64_t(destination.height), from.height - oy});
  const bool alphaOnly = source.pixmapMode() == kPixmapModeMask;
  for (int64_t y = firstRow; y < endRow; ++y) {
    const uint32_t* selects = selection.row(y);
    const uint32_t* pixels = from.row(y + oy) + ox;
    uint32_t* out = destination.row(y);
    for (int64_t x = firstColumn; x < endColumn; ++x) {
      if (selects[x] == 0) continue;
      out[x] = alphaOnly ? PixelFromAlpha(PixelAlpha(pixels[x])) : pixels[x];
    }
  }
  m_alphaSet = false;
}

// ---- Marching ants and the zoomed picture ---------------------------------------

std::unique_ptr<CSPixmap> CSPixmap::createAntsForMaskAtZoom(double zoom, int64_t phase) const {
  const float width = std::floor(float(m_width) * float(zoom));
  const float height = std::floor(float(m_height) * float(zoom));
  auto ants = initWithSize(QSizeF(double(width) + 2, double(height) + 2));
  if (ants) ants->createAntsForMask(*this, phase);
  return ants;
}

void CSPixmap::createAntsForMask(const CSPixmap& mask, int64_t phase) {
  const PixelBitmap ants = bitmap(), edges = mask.bitmap();
  if (ants.isNull() || edges.isNull()) return;
  const int64_t width = edges.width, height = edges.height;
  const int64_t width2 = int64_t(ants.width) - 2, height2 = int64_t(ants.height) - 2;
  const bool oneToOne = width2 == width && height2 == height;
  const bool magnified = !oneToOne && width2 >= width && height2 >= height;
  const int64_t block = magnified ? width2 / width : 1;
  const uint32_t color = AntPixelColor(phase);
  // Lines along open sides may reach past the margin when the two sizes do
  // not match a zoom: every write is clipped.
  auto put = [&](int64_t x, int64_t y) {
    if (ants.contains(x, y)) *ants.pixelAt(x, y) = color;
  };
  auto open = [&](int64_t x, int64_t y) { return !edges.contains(x, y) || *edges.pixelAt(x, y) == 0; };

  for (int64_t y = 0; y < height; ++y) {
    const uint32_t* row = edges.row(y);
    for (int64_t x = 0; x < width; ++x) {
      if (row[x] != kOpaqueBlackPixel) continue;
      const bool left = open(x - 1, y), right = open(x + 1, y), upper = open(x, y - 1), lower = open(x, y + 1);
      const int64_t px = (oneToOne ? x : x * width2 / width) + 1;
      const int64_t py = (oneToOne ? y : y * height2 / height) + 1;
      if (!magnified) {
        put(px, py);
        if (left)
          put(px - 1, py);
        else if (right)
          put(px + 1, py);
        if (upper)
          put(px, py - 1);
        else if (lower)
          put(px, py + 1);
        continue;
      }
      // Two pixels thick along each open side: one inside the block, one
      // outside it.
      const int64_t last = block - 1;
      for (int64_t i = 0; i < block; ++i) {
        if (left) {
          put(px, py + i);
          put(px - 1, py + i);
        }
        if (right) {
          put(px + last, py + i);
          put(px + block, py + i);
        }
        if (upper) {
          put(px + i, py);
          put(px + i, py - 1);
        }
        if (lower) {
          put(px + i, py + last);
          put(px + i, py + block);
        }
      }
    }
  }
  m_alphaSet = false;
}

std::unique_ptr<CSPixmap> CSPixmap::createPixmapForRect(QRect rect, PixmapDisplay display, double zoom,
                                                        bool grid) const {
  std::unique_ptr<CSPixmap> picture;
  drawPixmapForRect(rect, display, zoom, grid, &picture);
  return picture;
}

CSPixmap* CSPixmap::drawPixmapForRect(QRect rect, PixmapDisplay display, double zoom, bool grid,
                                      std::unique_ptr<CSPixmap>* picture) const {
  const int64_t left = rect.x(), top = rect.y(), columns = rect.width(), rows = rect.height();
  // The rectangle must lie within the pixmap: a picture is never made from
  // memory beyond it.
  if (!picture || columns < 1 || rows < 1 || left < 0 || top < 0 || left + columns > m_width ||
      top + rows > m_height)
    return nullptr;
  const int64_t z = std::max<int64_t>(1, SaturatingCast<int64_t>(zoom));
  if (z > kMaxPixmapSide || columns * z > kMaxPixmapSide || rows * z > kMaxPixmapSide) return nullptr;
  // Every pixel of the picture is written below, so a pixmap of its size
  // is written over as it stands.
  CSPixmap* target = picture->get();
  if (!target || target == this || target->m_width != columns * z || target->m_height != rows * z) {
    auto made = create(int(columns * z), int(rows * z), false);
    if (!made) return nullptr;
    *picture = std::move(made);
    target = picture->get();
  } else {
    target->resetAllButPixels();
  }
  ZoomInto(bitmap(), target->bitmap(), rect, display, z, grid);
  return target;
}

bool CSPixmap::redrawPixmapForRect(QRect rect, QRect part, PixmapDisplay display, double zoom, bool grid,
                                   CSPixmap& picture) const {
  const int64_t z = std::max<int64_t>(1, SaturatingCast<int64_t>(zoom));
  part = part.intersected(rect);
  if (part.isEmpty() || rect.x() < 0 || rect.y() < 0 || int64_t(rect.x()) + rect.width() > m_width ||
      int64_t(rect.y()) + rect.height() > m_height || z > kMaxPixmapSide ||
      picture.m_width != int64_t(rect.width()) * z || picture.m_height != int64_t(rect.height()) * z ||
      &picture == this)
    return false;
  // The part's blocks inside the picture, as a bitmap of their own.
  PixelBitmap blocks = picture.bitmap();
  if (blocks.isNull()) return false;
  blocks.data = reinterpret_cast<uint8_t*>(blocks.pixelAt((part.x() - rect.x()) * z, (part.y() - rect.y()) * z));
  blocks.width = int(part.width() * z);
  blocks.height = int(part.height() * z);
  ZoomInto(bitmap(), blocks, part, display, z, grid);
  return true;
}
