#include "support/TiffWriter.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>

#include "support/TiffFormat.h"

namespace {

// ---- LZW ---------------------------------------------------------------------

// Readers that widen early take 4095 as the last code; the table is cleared
// after 4093 so that no code ever needs a thirteenth bit.
constexpr int kTableFull = 4094;

// The most bytes a strip of `size` bytes can take: every byte a 12-bit code
// at worst, a Clear every 3,836 codes, the first Clear, the last code and EOI.
qsizetype LzwBound(qsizetype size) {
  return size + size / 2 + size / 2048 + 16;
}

// String table of (prefix code, next byte) -> code, open addressing. Each
// cell holds the key (20 bits) above its code (12 bits), under the stamp of
// the table it belongs to: a Clear moves to a new stamp instead of wiping the
// table. Eight times the most strings a table holds keeps nearly every look-up
// at its first cell, which matters more than staying in the first-level
// cache: a 32 KB table wiped at each Clear took half as long again.
struct LzwTable {
  static constexpr int kCellBits = 15;
  static constexpr uint32_t kMask = (1u << kCellBits) - 1;

  std::vector<uint64_t> cells = std::vector<uint64_t>(kMask + 1);
  uint64_t generation = 1;

  void clear() {
    if (++generation == (uint64_t(1) << 32)) {  // after four billion Clears an old stamp could match again
      std::fill(cells.begin(), cells.end(), 0u);
      generation = 1;
    }
  }
};

// Codes most significant bit first. `put` has no branch on whether it writes:
// a code of no bits adds nothing, and whole bytes are stored eight at a time
// (the output has eight bytes of slack).
struct CodeWriter {
  uchar* out;
  uint64_t bits = 0;  // the last `count` bits are pending
  int count = 0;

  void put(uint32_t code, int width) {
    bits = (bits << width) | code;
    count += width;
    // Shifted in two steps: a count of zero would shift by 64 in one.
    qToBigEndian((bits << 1) << (63 - count), out);
    out += count >> 3;
    count &= 7;
  }
  uchar* finish() {
    if (count > 0) *out++ = uchar(bits << (8 - count));
    return out;
  }
};

// Encodes one strip into `out` (LzwBound(size) bytes of room); answers the
// end of what was written. The loop avoids branching on whether a string is
// known, which in noisy pixels is a coin toss the processor mispredicts: the
// cell is written either way (with what it holds when the string is known)
// and the code put with no bits.
uchar* EncodeLzw(const uchar* data, qsizetype size, uchar* out, LzwTable& table) {
  CodeWriter writer{out};
  int width = tiff::kLzwMinBits;
  writer.put(tiff::kLzwClear, width);
  table.clear();
  if (size == 0) {
    writer.put(tiff::kLzwEnd, width);
    return writer.finish();
  }
  uint64_t* const cells = table.cells.data();
  uint64_t stamp = table.generation << 32;
  uint32_t next = tiff::kLzwFirst;
  // The table widens codes when it reaches 2^width strings (a reader adds
  // each string one code after the writer and widens at 2^width - 1: the
  // same moment), and is cleared when it reaches kTableFull.
  uint32_t limit = 1u << width;
  uint32_t prefix = data[0];
  for (qsizetype i = 1; i < size; ++i) {
    const uint32_t c = data[i];
    const uint32_t key = (prefix << 8) | c;
    // The cell that would hold the key is stamped now, with the key.
    const uint64_t want = stamp | (uint64_t(key) << 12);
    uint32_t h = (key * 2654435761u) >> (32 - LzwTable::kCellBits);
    uint64_t cell = cells[h];
    while ((cell >> 32) == (stamp >> 32) && (cell & ~uint64_t(0xFFF)) != want) {
      h = (h + 1) & LzwTable::kMask;
      cell = cells[h];
    }
    const bool known = (cell >> 32) == (stamp >> 32);
    const uint32_t code = known ? uint32_t(cell & 0xFFF) : next;
    cells[h] = want | code;
    writer.put(known ? 0 : prefix, known ? 0 : width);
    next += known ? 0 : 1;
    prefix = known ? code : c;
    if (next == limit) {
      if (next == kTableFull) {
        writer.put(tiff::kLzwClear, width);
        table.clear();
        stamp = table.generation << 32;
        next = tiff::kLzwFirst;
        width = tiff::kLzwMinBits;
      } else {
        ++width;
      }
      limit = width == tiff::kLzwMaxBits ? kTableFull : 1u << width;
    }
  }
  writer.put(prefix, width);
  // Reading that last code, a reader adds the string the writer never gets
  // to, and may widen before it reads EOI.
  if (next + 1 == (1u << width) && width < tiff::kLzwMaxBits) ++width;
  writer.put(tiff::kLzwEnd, width);
  return writer.finish();
}

// ---- Pixels ------------------------------------------------------------------

// Writes `rows` rows from `line` as RGB or RGBA bytes.
void PackRows(const QImage& image, int firstRow, int rows, int samples, uchar* out) {
  const QImage::Format format = image.format();
  const int width = image.width();
  const bool bytesInOrder = format == QImage::Format_RGBA8888 || format == QImage::Format_RGBA8888_Premultiplied ||
                            format == QImage::Format_RGBX8888;
  for (int y = firstRow; y < firstRow + rows; ++y) {
    const uchar* line = image.constScanLine(y);
    if (bytesInOrder && samples == 4) {
      std::memcpy(out, line, size_t(width) * 4);
      out += size_t(width) * 4;
    } else if (bytesInOrder) {
      for (int x = 0; x < width; ++x, line += 4, out += 3) {
        out[0] = line[0];
        out[1] = line[1];
        out[2] = line[2];
      }
    } else {
      const QRgb* pixels = reinterpret_cast<const QRgb*>(line);
      if (samples == 4) {
        for (int x = 0; x < width; ++x, out += 4) {
          const QRgb p = pixels[x];
          out[0] = uchar(qRed(p));
          out[1] = uchar(qGreen(p));
          out[2] = uchar(qBlue(p));
          out[3] = uchar(qAlpha(p));
        }
      } else {
        for (int x = 0; x < width; ++x, out += 3) {
          const QRgb p = pixels[x];
          out[0] = uchar(qRed(p));
          out[1] = uchar(qGreen(p));
          out[2] = uchar(qBlue(p));
        }
      }
    }
  }
}

// Replaces each sample of the rows by its difference from the same sample of
// the pixel to its left (TIFF's horizontal predictor on 8-bit samples): in a
// photograph neighbours differ little, so the differences repeat where the
// samples themselves hardly do, and LZW finds strings in them.
void DifferenceRows(uchar* rows, int count, qsizetype rowBytes, int samples) {
  for (int r = 0; r < count; ++r) {
    uchar* row = rows + qsizetype(r) * rowBytes;
    for (qsizetype i = rowBytes - 1; i >= samples; --i) row[i] = uchar(row[i] - row[i - samples]);
  }
}

// ---- The file ----------------------------------------------------------------

using TiffType = tiff::FieldType;
using tiff::kLong;
using tiff::kRational;
using tiff::kShort;

struct Entry {
  quint16 tag;
  quint16 type;
  quint32 count;
  quint32 value;  // the value itself when it fits in four bytes, else its offset
};

void Put16(uchar*& p, quint16 v) {
  qToLittleEndian(v, p);
  p += 2;
}
void Put32(uchar*& p, quint32 v) {
  qToLittleEndian(v, p);
  p += 4;
}

// The resolution as TIFF records it: per centimetre when the dots per metre
// are a whole number of them, else per inch, rounded (a reader gets the
// same dots per metre back as from Qt's own writer).
void Resolution(int dotsPerMeter, quint32* value, quint16* unit) {
  if (dotsPerMeter % 100 == 0) {
    *value = quint32(dotsPerMeter / 100);
    *unit = 3;
  } else {
    *value = quint32(qRound(dotsPerMeter * 0.0254));
    *unit = 2;
  }
}

}  // namespace

bool TiffWriterCovers(QImage::Format format) {
  switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
      return true;
    default:
      return false;
  }
}

QByteArray TiffFromPixels(const QImage& image, TiffCompression compression, int rowsPerStrip) {
  if (image.isNull() || !TiffWriterCovers(image.format())) return {};
  const QImage::Format format = image.format();
  const bool alpha = format != QImage::Format_RGB32 && format != QImage::Format_RGBX8888;
  const bool premultiplied =
      format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGBA8888_Premultiplied;
  const int samples = alpha ? 4 : 3;
  const int width = image.width();
  const int height = image.height();
  const qsizetype rowBytes = qsizetype(width) * samples;
  if (rowsPerStrip <= 0) rowsPerStrip = int(std::clamp<qsizetype>(kTiffStripBytes / rowBytes, 1, height));
  rowsPerStrip = std::min(rowsPerStrip, height);
  const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;
  const qsizetype stripBytes = rowBytes * rowsPerStrip;
  const bool lzw = compression == TiffCompression::kLzw;

  // Per thread and kept: the pool threads that encode a copy's pictures
  // allocate nothing per picture beyond its data.
  thread_local LzwTable table;
  thread_local std::vector<uchar> raw;
  raw.resize(size_t(stripBytes));

  // Header, then the strips, then the directory and the values it points to.
  constexpr int kEntries = 16;
  const qsizetype pixelRoom = lzw ? LzwBound(stripBytes) * strips : rowBytes * height;
  const qsizetype tableRoom = 2 + kEntries * 12 + 4 + 8 + 16 + 8 * qsizetype(strips) + 1;
  // Written in a scratch buffer, then copied to data of the exact size: the
  // room LZW might need would otherwise stay allocated with each picture.
  thread_local std::vector<uchar> scratch;
  scratch.resize(size_t(8 + pixelRoom + tableRoom));
  uchar* const base = scratch.data();
  uchar* p = base;
  *p++ = 'I';
  *p++ = 'I';
  Put16(p, 42);
  uchar* const directoryOffset = p;
  p += 4;

  std::vector<quint32> offsets(static_cast<size_t>(strips));
  std::vector<quint32> counts(static_cast<size_t>(strips));
  for (int s = 0; s < strips; ++s) {
    const int firstRow = s * rowsPerStrip;
    const int rows = std::min(rowsPerStrip, height - firstRow);
    offsets[size_t(s)] = quint32(p - base);
    if (lzw) {
      PackRows(image, firstRow, rows, samples, raw.data());
      DifferenceRows(raw.data(), rows, rowBytes, samples);
      p = EncodeLzw(raw.data(), rowBytes * rows, p, table);
    } else {
      PackRows(image, firstRow, rows, samples, p);
      p += rowBytes * rows;
    }
    counts[size_t(s)] = quint32(p - base) - offsets[size_t(s)];
  }
  if ((p - base) & 1) *p++ = 0;  // the directory starts on a word boundary

  // Values too large for their entries follow the directory.
  const quint32 directory = quint32(p - base);
  const int entryCount = kEntries - (lzw ? 0 : 1) - (alpha ? 0 : 1);  // less the predictor and alpha's
  quint32 extra = directory + 2 + quint32(entryCount) * 12 + 4;
  auto place = [&](quint32 bytes) {
    const quint32 at = extra;
    extra += bytes;
    return at;
  };
  const quint32 bitsAt = place(samples * 2);
  const quint32 xResolutionAt = place(8);
  const quint32 yResolutionAt = place(8);
  const quint32 offsetsAt = strips > 1 ? place(4 * strips) : offsets[0];
  const quint32 countsAt = strips > 1 ? place(4 * strips) : counts[0];

  quint32 xResolution = 0, yResolution = 0;
  quint16 unit = 2, yUnit = 2;
  Resolution(image.dotsPerMeterX(), &xResolution, &unit);
  Resolution(image.dotsPerMeterY(), &yResolution, &yUnit);
  if (unit != yUnit) {  // one unit for both: inches
    unit = 2;
    xResolution = quint32(qRound(image.dotsPerMeterX() * 0.0254));
    yResolution = quint32(qRound(image.dotsPerMeterY() * 0.0254));
  }
  const quint16 sizeType = width > 0xFFFF || height > 0xFFFF ? kLong : kShort;

  // In ascending tag order, as TIFF requires; the predictor only with LZW,
  // the extra sample only with alpha.
  Entry entries[kEntries];
  int count = 0;
  auto add = [&](quint16 tag, quint16 type, quint32 values, quint32 value) {
    entries[count++] = Entry{tag, type, values, value};
  };
  add(256, sizeType, 1, quint32(width));
  add(257, sizeType, 1, quint32(height));
  add(258, kShort, quint32(samples), bitsAt);
  add(259, kShort, 1, lzw ? 5u : 1u);
  add(262, kShort, 1, 2);  // RGB
  add(273, kLong, quint32(strips), offsetsAt);
  add(274, kShort, 1, 1);  // top left
  add(277, kShort, 1, quint32(samples));
  add(278, kLong, 1, quint32(rowsPerStrip));
  add(279, kLong, quint32(strips), countsAt);
  add(282, kRational, 1, xResolutionAt);
  add(283, kRational, 1, yResolutionAt);
  add(284, kShort, 1, 1);  // interleaved
  add(296, kShort, 1, unit);
  if (lzw) add(317, kShort, 1, 2);                          // horizontal differencing
  if (alpha) add(338, kShort, 1, premultiplied ? 1u : 2u);  // associated or unassociated alpha
  Q_ASSERT(count == entryCount);
  Put16(p, quint16(count));
  for (int i = 0; i < count; ++i) {
    const Entry& e = entries[i];
    Put16(p, e.tag);
    Put16(p, e.type);
    Put32(p, e.count);
    if (e.type == kShort && e.count == 1) {
      Put16(p, quint16(e.value));
      Put16(p, 0);
    } else {
      Put32(p, e.value);
    }
  }
  Put32(p, 0);  // no further directory
  for (int i = 0; i < samples; ++i) Put16(p, 8);
  Put32(p, xResolution);
  Put32(p, 1);
  Put32(p, yResolution);
  Put32(p, 1);
  if (strips > 1) {
    for (quint32 v : offsets) Put32(p, v);
    for (quint32 v : counts) Put32(p, v);
  }
  qToLittleEndian(directory, directoryOffset);
  QByteArray tiff(reinterpret_cast<const char*>(base), p - base);
  // A thread keeps the room of a copy's pictures, not that of an export.
  constexpr size_t kKeptScratch = 4 * 1024 * 1024;
  if (scratch.size() > kKeptScratch) std::vector<uchar>().swap(scratch);
  return tiff;
}
