/*
 * EmfBody appends little-endian fields to a byte array, and EmfWriter builds an Enhanced Metafile
 * from such bodies. The constructor lays down the 108-byte header record, and each drawing call
 * wraps a body in a type and size and appends it to m_records. frame(), device() and bounds()
 * overwrite header fields in place at fixed offsets (24, 72 and 8). finish() fills in the byte
 * count at 48 and the record count at 52 in a copy. m_count starts at 1 for the header and grows
 * by one with each record() or raw() call.
 */
#include "testkit/EmfWriter.h"

#include <cstring>

EmfBody& EmfBody::u8(uint8_t value) {
  m_data.append(char(value));
  return *this;
}

EmfBody& EmfBody::u16(uint16_t value) {
  m_data.append(char(value & 0xFF));
  m_data.append(char(value >> 8));
  return *this;
}

EmfBody& EmfBody::u32(uint32_t value) {
  // Low byte first, so 0x11223344 goes out as 44 33 22 11.
  for (int shift = 0; shift < 32; shift += 8) m_data.append(char((value >> shift) & 0xFF));
  return *this;
}

EmfBody& EmfBody::f32(float value) {
  uint32_t word = 0;
  // The float's bit pattern goes out unchanged as a 32-bit word, so 1.0f is written as the word
  // 0x3F800000.
  std::memcpy(&word, &value, sizeof word);
  return u32(word);
}

EmfBody& EmfBody::rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return i32(left).i32(top).i32(right).i32(bottom);
}

EmfBody& EmfBody::bytes(const QByteArray& data) {
  m_data.append(data);
  return *this;
}

EmfBody& EmfBody::utf16(const QString& text, int units) {
  // Each QChar is one UTF-16 unit, so a character outside the Basic Multilingual Plane takes two;
  // text longer than `units` is written whole, not cut.
  for (QChar c : text) u16(c.unicode());
  for (qsizetype i = text.size(); i < units; ++i) u16(0);
  return *this;
}

namespace {

// Overwrites four bytes in place, low byte first; the callers' offsets all lie inside the 108-byte
// header record, so offset + 4 stays within data.
void Put32(QByteArray& data, int offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) data[offset + i] = char((value >> (8 * i)) & 0xFF);
}

}  // namespace

EmfWriter::EmfWriter() {
  EmfBody header;
  header
      .rect(0, 0, 100, 100)  // bounds
      .rect(0, 0, 0, 0)      // frame: none unless a test sets one
      .u32(0x464D4520)       // " EMF"
      .u32(0x10000)          // version
      .u32(0)                // bytes, filled in by finish()
      .u32(0)                // records, filled in by finish()
      .u16(16)               // handles
      .u16(0)                // reserved
      .u32(0)
      .u32(0)
      .u32(0)  // description and palette
      .i32(1024)
      .i32(768)  // device
      .i32(320)
      .i32(240)  // millimetres
      .u32(0)
      .u32(0)
      .u32(0)  // pixel format, OpenGL
      .i32(320000)
      .i32(240000);  // micrometres
  // The header body adds up to 100 bytes, so its record reads type 1, size 108; the offsets that
  // frame(), device(), bounds() and finish() patch count from the start of this record.
  m_records.append(EmfBody().u32(1).u32(uint32_t(8 + header.size())).data());
  m_records.append(header.data());
}

EmfWriter& EmfWriter::record(uint32_t type, const EmfBody& body) {
  QByteArray data = body.data();
  while (data.size() % 4 != 0) data.append('\0');
  m_records.append(EmfBody().u32(type).u32(uint32_t(8 + data.size())).data());
  m_records.append(data);
  ++m_count;
  return *this;
}

EmfWriter& EmfWriter::frame(int left, int top, int right, int bottom) {
  const QByteArray box = EmfBody().rect(left, top, right, bottom).data();
  m_records.replace(24, box.size(), box);
  return *this;
}

EmfWriter& EmfWriter::device(int pixelsX, int pixelsY, int millimetresX, int millimetresY) {
  const QByteArray sizes = EmfBody().i32(pixelsX).i32(pixelsY).i32(millimetresX).i32(millimetresY).data();
  // Sixteen bytes from offset 72 cover both the pixel pair and the millimetre pair that follows
  // it.
  m_records.replace(72, sizes.size(), sizes);
  return *this;
}

EmfWriter& EmfWriter::bounds(int left, int top, int right, int bottom) {
  const QByteArray box = EmfBody().rect(left, top, right, bottom).data();
  m_records.replace(8, box.size(), box);
  return *this;
}

EmfWriter& EmfWriter::raw(const QByteArray& bytes) {
  m_records.append(bytes);
  // Counted as one record whatever the bytes hold, so finish()'s record count follows calls, not
  // the records inside the bytes.
  ++m_count;
  return *this;
}

EmfWriter& EmfWriter::rectangle(int left, int top, int right, int bottom) {
  return record(kRectangle, EmfBody().rect(left, top, right, bottom));
}

EmfWriter& EmfWriter::ellipse(int left, int top, int right, int bottom) {
  return record(kEllipse, EmfBody().rect(left, top, right, bottom));
}

EmfWriter& EmfWriter::poly(uint32_t type, const QList<QPoint>& points, bool small) {
  EmfBody body;
  // The bounds are always written as zeros; the points are not measured.
  body.rect(0, 0, 0, 0).u32(uint32_t(points.size()));
  for (const QPoint& p : points) {
    if (small) {
      // Small points keep only the low 16 bits of each coordinate, so 40000 is written as 0x9C40.
      body.u16(uint16_t(int16_t(p.x()))).u16(uint16_t(int16_t(p.y())));
    } else {
      body.i32(p.x()).i32(p.y());
    }
  }
  return record(type, body);
}

EmfWriter& EmfWriter::polyPolygon(const QList<QList<QPoint>>& polygons) {
  EmfBody body;
  qsizetype total = 0;
  for (const auto& polygon : polygons) total += polygon.size();
  // Example: two triangles give a polygon count of 2 and a total of 6, then the counts 3 and 3,
  // then all six points in order.
  body.rect(0, 0, 0, 0).u32(uint32_t(polygons.size())).u32(uint32_t(total));
  for (const auto& polygon : polygons) body.u32(uint32_t(polygon.size()));
  for (const auto& polygon : polygons) {
    for (const QPoint& p : polygon) body.i32(p.x()).i32(p.y());
  }
  return record(kPolyPolygon, body);
}

EmfWriter& EmfWriter::moveTo(int x, int y) {
  return record(kMoveToEx, EmfBody().i32(x).i32(y));
}

EmfWriter& EmfWriter::lineTo(int x, int y) {
  return record(kLineTo, EmfBody().i32(x).i32(y));
}

EmfWriter& EmfWriter::createPen(uint32_t handle, uint32_t style, int width, uint32_t colorRef) {
  return record(kCreatePen, EmfBody().u32(handle).u32(style).i32(width).i32(0).u32(colorRef));
}

EmfWriter& EmfWriter::createBrush(uint32_t handle, uint32_t style, uint32_t colorRef) {
  return record(kCreateBrushIndirect, EmfBody().u32(handle).u32(style).u32(colorRef).u32(0));
}

EmfWriter& EmfWriter::selectObject(uint32_t handle) {
  return record(kSelectObject, EmfBody().u32(handle));
}

EmfWriter& EmfWriter::deleteObject(uint32_t handle) {
  return record(kDeleteObject, EmfBody().u32(handle));
}

EmfWriter& EmfWriter::saveDC() {
  return record(kSaveDC);
}

EmfWriter& EmfWriter::restoreDC(int relative) {
  return record(kRestoreDC, EmfBody().i32(relative));
}

EmfWriter& EmfWriter::setTextAlign(uint32_t align) {
  return record(kSetTextAlign, EmfBody().u32(align));
}

EmfWriter& EmfWriter::setTextColor(uint32_t colorRef) {
  return record(kSetTextColor, EmfBody().u32(colorRef));
}

EmfWriter& EmfWriter::createFont(uint32_t handle, int height, const QString& face, int weight, bool italic,
                                 uint8_t charSet, int escapement, int width) {
  EmfBody body;
  body.u32(handle).i32(height).i32(width).i32(escapement).i32(0).i32(weight);
  // The italic flag, three zero bytes, the character set and four more zero bytes complete the
  // fixed part before the 64-byte face name.
  body.u8(italic ? 1 : 0).u8(0).u8(0).u8(charSet).u8(0).u8(0).u8(0).u8(0);
  // At most 31 units of the face are kept and zeros fill the rest of the 32, so the name always
  // ends in at least one zero unit.
  body.utf16(face.left(31), 32);
  return record(kExtCreateFontIndirectW, body);
}

EmfWriter& EmfWriter::extTextOutW(int x, int y, const QString& text, uint32_t options, QRect clip,
                                  const QList<int>& advances, QRect bounds) {
  // Bounds, graphics mode and scales, then the text block: reference,
  // count, string offset, options, clipping rectangle, spacing offset.
  constexpr uint32_t kStringOffset = 76;
  const bool spaced = !advances.isEmpty() && advances.size() == text.size();
  // The spacing array follows the string, on a four-byte boundary.
  const uint32_t spacingOffset = spaced ? (kStringOffset + 2 * uint32_t(text.size()) + 3) & ~3u : 0;
  EmfBody body;
  if (bounds.isNull())
    body.rect(0, 0, 0, 0);
  else
    body.rect(bounds.left(), bounds.top(), bounds.right(), bounds.bottom());
  body.u32(1).f32(1).f32(1);
  body.i32(x).i32(y).u32(uint32_t(text.size())).u32(kStringOffset).u32(options);
  // The far edges are written as left + width and top + height; the default QRect(0, 0, 0, 0)
  // writes four zeros.
  body.rect(clip.left(), clip.top(), clip.left() + clip.width(), clip.top() + clip.height()).u32(spacingOffset);
  body.utf16(text);
  if (spaced) {
    while (8 + uint32_t(body.size()) < spacingOffset) body.u8(0);
    for (const int advance : advances) body.i32(advance);
  }
  return record(kExtTextOutW, body);
}

EmfWriter& EmfWriter::setWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy) {
  return record(kSetWorldTransform, EmfBody().f32(m11).f32(m12).f32(m21).f32(m22).f32(dx).f32(dy));
}

EmfWriter& EmfWriter::stretchDIBits(int x, int y, int width, int height, const QByteArray& header,
                                    const QByteArray& bits, uint32_t rop) {
  // Record header, bounds, destination point, four zero source fields, the four offset and size
  // fields, a zero word, the raster operation and the destination size add up to 80 bytes, so the
  // bitmap header starts there.
  constexpr uint32_t kFixed = 80;
  const uint32_t headerOffset = kFixed;
  // The bits follow the header directly, with no padding between them; record() pads only the end
  // of the body.
  const uint32_t bitsOffset = headerOffset + uint32_t(header.size());
  EmfBody body;
  body.rect(0, 0, 0, 0).i32(x).i32(y).i32(0).i32(0).i32(0).i32(0);
  body.u32(headerOffset).u32(uint32_t(header.size())).u32(bitsOffset).u32(uint32_t(bits.size()));
  body.u32(0).u32(rop).i32(width).i32(height);
  body.bytes(header).bytes(bits);
  return record(kStretchDIBits, body);
}

QByteArray EmfWriter::finish() const {
  QByteArray data = m_records;
  // EOF: no palette entries, their offset, and the record's size again.
  data.append(EmfBody().u32(14).u32(20).u32(0).u32(16).u32(20).data());
  // Written into the copy, so finish() can be called again after more records; the count adds one
  // for the EOF record.
  Put32(data, 48, uint32_t(data.size()));
  Put32(data, 52, m_count + 1);
  return data;
}
