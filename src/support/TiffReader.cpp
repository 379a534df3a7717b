#include "support/TiffReader.h"

#include <QtEndian>
#include <QtMath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "support/TiffFormat.h"

namespace {

// ---- LZW ---------------------------------------------------------------------

constexpr uint32_t kReadClear = tiff::kLzwClear;
constexpr uint32_t kReadEnd = tiff::kLzwEnd;
constexpr uint32_t kReadFirst = tiff::kLzwFirst;
constexpr int kReadMinBits = tiff::kLzwMinBits;
constexpr int kReadMaxBits = tiff::kLzwMaxBits;
// Codes a 12-bit reader can name.
constexpr uint32_t kReadCodes = 4096;
// libtiff keeps counting strings past the last code a writer that never
// clears could name, and refuses the strip at this many: so does this reader,
// so that it decodes exactly the strips libtiff decodes.
constexpr uint32_t kTableLimit = kReadCodes + 1024;
// The longest string a code stands for, written whole past the strip's end.
constexpr qsizetype kLzwSlack = kReadCodes + 16;

// Codes most significant bit first.
struct CodeReader {
  const uchar* in;
  const uchar* end;
  uint64_t bits = 0;  // the last `count` bits are unread
  int count = 0;

  bool get(int width, uint32_t* code) {
    if (count < width) {
      if (end - in >= 8) {
        // As many whole bytes as the buffer takes, at once.
        const int take = (63 - count) >> 3;
        const uint64_t word = qFromBigEndian<quint64>(in);
        bits = (bits << (take * 8)) | (word >> (64 - take * 8));
        in += take;
        count += take * 8;
      } else {
        while (count < width) {
          if (in == end) return false;
          bits = (bits << 8) | *in++;
          count += 8;
        }
      }
    }
    count -= width;
    *code = uint32_t(bits >> count) & ((1u << width) - 1);
    return true;
  }
};

// Decodes a strip into `out` until it holds `need` bytes, as libtiff does:
// each code's string is found where it was written before, its start and
// length kept by code, so a string is one copy within the strip. `out` has
// kLzwSlack bytes of room past `need`. False where libtiff would report the
// strip corrupt or short.
bool DecodeLzw(const uchar* in, qsizetype inSize, uchar* out, qsizetype need) {
  uint32_t starts[kReadCodes];
  uint16_t lengths[kReadCodes];
  CodeReader reader{in, in + inSize};
  uint32_t code = 0;
  // The first code clears the table: the older LZW of early writers starts
  // otherwise, and is left to libtiff.
  if (!reader.get(kReadMinBits, &code) || code != kReadClear) return false;
  qsizetype at = 0;
  while (at < need) {
    // After a Clear (any number of them): a single byte, adding no string.
    int width = kReadMinBits;
    do {
      if (!reader.get(width, &code)) return false;
    } while (code == kReadClear);
    if (code == kReadEnd) return false;
    if (code > 255) return false;
    out[at] = uchar(code);
    qsizetype previousStart = at++;
    uint32_t previousLength = 1;
    uint32_t next = kReadFirst;
    while (at < need) {
      if (!reader.get(width, &code)) return false;
      if (code == kReadClear) break;
      if (code == kReadEnd) return false;
      uint32_t length = 0;
      if (code < 256) {
        out[at] = uchar(code);
        length = 1;
      } else if (code < next) {
        length = lengths[code];
        const uchar* from = out + starts[code];
        uchar* to = out + at;
        // Every string added lies whole before where it goes: eight bytes
        // at once where they do not reach this string.
        if (length <= 8 && to - from >= 8)
          std::memcpy(to, from, 8);
        else
          std::memcpy(to, from, length);
      } else if (code == next && next < kReadCodes) {
        // The string about to be added: the last one and its first byte,
        // which starts where the last one did.
        length = previousLength + 1;
        const uchar* from = out + previousStart;
        uchar* to = out + at;
        for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
      } else {
        return false;
      }
      // The last string and this one's first byte: both lie in the output
      // from the last string's start.
      if (next >= kTableLimit) return false;
      if (next < kReadCodes) {
        starts[next] = uint32_t(previousStart);
        lengths[next] = uint16_t(previousLength + 1);
      }
      ++next;
      if (next >= (1u << width) - 1 && width < kReadMaxBits) ++width;
      previousStart = at;
      previousLength = length;
      at += length;
    }
  }
  return true;
}

// ---- The file ----------------------------------------------------------------

using TiffFieldType = tiff::FieldType;
constexpr TiffFieldType kFieldShort = tiff::kShort;
constexpr TiffFieldType kFieldLong = tiff::kLong;
constexpr TiffFieldType kFieldRational = tiff::kRational;

struct TiffField {
  quint16 type = 0;
  quint32 count = 0;
  qsizetype entry = -1;  // where its directory entry is; -1 when absent
};

class TiffDirectory {
 public:
  TiffDirectory(const uchar* data, qsizetype size) : m_data(data), m_size(size) {}

  bool has(const TiffField& field) const { return field.entry >= 0; }

  // The field's value `index`, of a short or long field.
  bool number(const TiffField& field, quint32 index, quint32* value) const {
    const int width = field.type == kFieldShort ? 2 : field.type == kFieldLong ? 4 : 0;
    if (width == 0 || index >= field.count) return false;
    const qsizetype at = valuesAt(field, width);
    if (at < 0 || at + qsizetype(index + 1) * width > m_size) return false;
    const uchar* p = m_data + at + qsizetype(index) * width;
    *value = width == 2 ? qFromLittleEndian<quint16>(p) : qFromLittleEndian<quint32>(p);
    return true;
  }
  // A field of one short or long value, or `absent` where there is none.
  bool single(const TiffField& field, quint32 absent, quint32* value) const {
    if (!has(field)) {
      *value = absent;
      return true;
    }
    return field.count == 1 && number(field, 0, value);
  }
  bool rational(const TiffField& field, quint32* numerator, quint32* denominator) const {
    if (field.type != kFieldRational || field.count != 1) return false;
    const qsizetype at = valuesAt(field, 8);
    if (at < 0 || at + 8 > m_size) return false;
    *numerator = qFromLittleEndian<quint32>(m_data + at);
    *denominator = qFromLittleEndian<quint32>(m_data + at + 4);
    return true;
  }

 private:
  // Where the values are: in the entry when they fit its four bytes.
  qsizetype valuesAt(const TiffField& field, int width) const {
    if (quint64(field.count) * quint64(width) <= 4) return field.entry + 8;
    return qsizetype(qFromLittleEndian<quint32>(m_data + field.entry + 8));
  }

  const uchar* m_data;
  qsizetype m_size;
};

// The dots per metre Qt's reader sets from a resolution: libtiff hands it
// the rational as a float. Nothing for one beyond what an int holds (a
// rational of a hostile file): Qt's reader is the one to ask for those.
std::optional<int> DotsPerMeter(quint32 numerator, quint32 denominator, quint32 unit) {
  const float resolution = float(double(numerator) / double(denominator));
  const double dots = unit == 3 ? double(resolution * 100) : double(resolution * float(100 / 2.54));
  if (!(dots >= 0 && dots < double(std::numeric_limits<int>::max()))) return std::nullopt;
  return unit == 3 ? qRound(resolution * 100) : qRound(resolution * (100 / 2.54));
}

}  // namespace

QImage ReadStripTiff(const QByteArray& bytes, int64_t maxPixels) {
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype size = bytes.size();
  if (size < 8 || data[0] != 'I' || data[1] != 'I' || qFromLittleEndian<quint16>(data + 2) != 42) return {};
  const qsizetype directory = qFromLittleEndian<quint32>(data + 4);
  if (directory < 8 || directory + 2 > size) return {};
  const int entries = qFromLittleEndian<quint16>(data + directory);
  // The entries and the offset of a next directory: there must be none.
  if (directory + 2 + qsizetype(entries) * 12 + 4 > size) return {};
  if (qFromLittleEndian<quint32>(data + directory + 2 + qsizetype(entries) * 12) != 0) return {};

  TiffField width, height, bits, compression, photometric, offsets, orientation, samples, rowsPerStrip, counts,
      xResolution, yResolution, planar, unit, predictor, extra;
  quint16 lastTag = 0;
  for (int i = 0; i < entries; ++i) {
    const qsizetype at = directory + 2 + qsizetype(i) * 12;
    const quint16 tag = qFromLittleEndian<quint16>(data + at);
    // In ascending order, each once, as TIFF requires.
    if (i > 0 && tag <= lastTag) return {};
    lastTag = tag;
    TiffField* field = nullptr;
    switch (tag) {
      case 256:
        field = &width;
        break;
      case 257:
        field = &height;
        break;
      case 258:
        field = &bits;
        break;
      case 259:
        field = &compression;
        break;
      case 262:
        field = &photometric;
        break;
      case 273:
        field = &offsets;
        break;
      case 274:
        field = &orientation;
        break;
      case 277:
        field = &samples;
        break;
      case 278:
        field = &rowsPerStrip;
        break;
      case 279:
        field = &counts;
        break;
      case 282:
        field = &xResolution;
        break;
      case 283:
        field = &yResolution;
        break;
      case 284:
        field = &planar;
        break;
      case 296:
        field = &unit;
        break;
      case 317:
        field = &predictor;
        break;
      case 338:
        field = &extra;
        break;
      default:
        // Any other field (a colour profile, a description) may change
        // what Qt's reader makes of the file.
        return {};
    }
    field->type = qFromLittleEndian<quint16>(data + at + 2);
    field->count = qFromLittleEndian<quint32>(data + at + 4);
    field->entry = at;
  }
  const TiffDirectory fields(data, size);

  quint32 w = 0, h = 0, sampleCount = 0, kind = 0, method = 0, order = 0, layout = 0, difference = 0, rows = 0;
  if (!fields.single(width, 0, &w) || !fields.single(height, 0, &h) || w == 0 || h == 0) return {};
  if (!fields.single(photometric, 0, &kind) || kind != 2) return {};  // RGB
  if (!fields.single(samples, 1, &sampleCount) || (sampleCount != 3 && sampleCount != 4)) return {};
  if (!fields.single(compression, 1, &method) || (method != 1 && method != 5)) return {};
  if (!fields.single(orientation, 1, &order) || order != 1) return {};
  if (!fields.single(planar, 1, &layout) || layout != 1) return {};
  if (!fields.single(predictor, 1, &difference) || (difference != 1 && (difference != 2 || method != 5))) return {};
  if (!fields.single(rowsPerStrip, 0xFFFFFFFFu, &rows) || rows == 0) return {};
  if (!fields.has(bits) || bits.count != sampleCount) return {};
  for (quint32 i = 0; i < sampleCount; ++i) {
    quint32 b = 0;
    if (!fields.number(bits, i, &b) || b != 8) return {};
  }
  // Alpha only as associated alpha, the one libtiff hands over untouched.
  if (sampleCount == 4) {
    quint32 alpha = 0;
    if (!fields.has(extra) || extra.count != 1 || !fields.number(extra, 0, &alpha) || alpha != 1) return {};
  } else if (fields.has(extra)) {
    return {};
  }
  if (int64_t(w) * int64_t(h) > maxPixels || w > 0x7FFFFFF || h > 0x7FFFFFF) return {};

  // The resolution Qt's reader would set: inches unless said otherwise;
  // none for a unit of none.
  quint32 resolutionUnit = 2;
  if (!fields.single(unit, 2, &resolutionUnit) || resolutionUnit < 1 || resolutionUnit > 3) return {};
  quint32 xNumerator = 0, xDenominator = 0, yNumerator = 0, yDenominator = 0;
  const bool resolved = fields.has(xResolution) && fields.has(yResolution);
  if (fields.has(xResolution) != fields.has(yResolution)) return {};
  if (resolved && (!fields.rational(xResolution, &xNumerator, &xDenominator) ||
                   !fields.rational(yResolution, &yNumerator, &yDenominator) || xDenominator == 0 || yDenominator == 0))
    return {};
  std::optional<int> dotsX, dotsY;
  if (resolved && resolutionUnit != 1) {
    dotsX = DotsPerMeter(xNumerator, xDenominator, resolutionUnit);
    dotsY = DotsPerMeter(yNumerator, yDenominator, resolutionUnit);
    if (!dotsX || !dotsY) return {};
  }

  rows = std::min(rows, h);
  const quint32 strips = (h + rows - 1) / rows;
  if (offsets.count != strips || counts.count != strips) return {};
  const qsizetype rowBytes = qsizetype(w) * sampleCount;
  const qsizetype stripBytes = rowBytes * rows;

  const bool alpha = sampleCount == 4;
  QImage image(int(w), int(h), alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (image.isNull()) return {};
  thread_local std::vector<uchar> strip;
  if (method == 5) strip.resize(size_t(stripBytes + kLzwSlack));
  for (quint32 s = 0; s < strips; ++s) {
    quint32 offset = 0, count = 0;
    if (!fields.number(offsets, s, &offset) || !fields.number(counts, s, &count)) return {};
    if (qsizetype(offset) + qsizetype(count) > size) return {};
    const quint32 firstRow = s * rows;
    const quint32 stripRows = std::min(rows, h - firstRow);
    const qsizetype need = rowBytes * stripRows;
    const uchar* pixels = data + offset;
    if (method == 5) {
      if (!DecodeLzw(data + offset, count, strip.data(), need)) return {};
      pixels = strip.data();
    } else if (qsizetype(count) < need) {
      return {};
    }
    for (quint32 r = 0; r < stripRows; ++r) {
      const uchar* in = pixels + qsizetype(r) * rowBytes;
      QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(int(firstRow + r)));
      // Each sample, with the predictor, the sum of its differences along
      // the row, as bytes.
      if (difference == 2 && alpha) {
        uchar red = 0, green = 0, blue = 0, opacity = 0;
        for (quint32 x = 0; x < w; ++x, in += 4) {
          red = uchar(red + in[0]);
          green = uchar(green + in[1]);
          blue = uchar(blue + in[2]);
          opacity = uchar(opacity + in[3]);
          out[x] = qRgba(red, green, blue, opacity);
        }
      } else if (difference == 2) {
        uchar red = 0, green = 0, blue = 0;
        for (quint32 x = 0; x < w; ++x, in += 3) {
          red = uchar(red + in[0]);
          green = uchar(green + in[1]);
          blue = uchar(blue + in[2]);
          out[x] = qRgb(red, green, blue);
        }
      } else if (alpha) {
        for (quint32 x = 0; x < w; ++x, in += 4) out[x] = qRgba(in[0], in[1], in[2], in[3]);
      } else {
        for (quint32 x = 0; x < w; ++x, in += 3) out[x] = qRgb(in[0], in[1], in[2]);
      }
    }
  }
  if (dotsX && dotsY) {
    image.setDotsPerMeterX(*dotsX);
    image.setDotsPerMeterY(*dotsY);
  }
  // A thread keeps the room of a copy's pictures, not that of a large file.
  constexpr size_t kKeptStrip = 1024 * 1024;
  if (strip.size() > kKeptStrip) std::vector<uchar>().swap(strip);
  return image;
}
