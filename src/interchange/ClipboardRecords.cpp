#include "interchange/ClipboardRecords.h"

#include <QThread>
#include <QThreadPool>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/DRElementBitmap.h"
#include "model/DRKeyTable.h"
#include "model/DRModelServices.h"
#include "model/DrawingPainter.h"
#include "model/IdleWork.h"
#include "model/PoolPaints.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"
#include "support/Categories.h"
#include "support/ImageFormat.h"
#include "support/ImageSaving.h"
#include "support/MemoryPages.h"

const QString g_elementsUti = QStringLiteral("twdraw.elements");
const QString g_imagesUti = QStringLiteral("twdraw.images");

namespace {

constexpr char kRecordsMagic[] = "TWRECS1\n";
constexpr char kImagesMagic[] = "TWIMGS1\n";
constexpr qsizetype kMagicLength = 8;

// Room made in a frame ahead of each record: its length and more than most
// records take, so that the encoder seldom has to grow the frame itself.
constexpr qsizetype kRecordRoom = 4096;
// The records a pool thread writes at a time.
constexpr size_t kRecordsPerRun = 4096;
// The most address space a frame is reserved at ahead of its records.
constexpr qsizetype kMaxFrameBound = qsizetype(8) << 30;

// Makes room for `more` bytes at the end of a frame, doubling what it holds
// when it is full: left to grow by itself, a frame of a million records
// spent most of a copy moving its bytes from one allocation to the next.
// Fresh room goes on huge pages: a fault at every 4 KB of a frame of
// hundreds of megabytes cost more than writing it.
void ReserveFor(QByteArray& data, qsizetype more) {
  const qsizetype needed = data.size() + more;
  if (needed <= data.capacity()) return;
  data.reserve(std::max(needed, 2 * data.capacity()));
  AdviseHugePages(data.data() + data.size(), size_t(data.capacity() - data.size()));
}

void AppendNumber(QByteArray& data, quint32 number) {
  char bytes[4];
  qToBigEndian(number, bytes);
  ReserveFor(data, 4);
  data.append(bytes, 4);
}

void AppendBlock(QByteArray& data, const QByteArray& block) {
  ReserveFor(data, 4 + block.size());
  AppendNumber(data, quint32(block.size()));
  data.append(block);
}

// Reads a frame from the front; every read checks what is left first, so a
// length never asks for more than the data holds.
class FrameReader {
 public:
  FrameReader(const QByteArray& data, const char* magic) : m_data(data) {
    m_ok = data.size() >= kMagicLength && std::equal(magic, magic + kMagicLength, data.constData());
    m_pos = kMagicLength;
  }
  bool ok() const { return m_ok; }
  bool atEnd() const { return m_pos == m_data.size(); }
  bool number(quint32* value) {
    if (!m_ok || m_data.size() - m_pos < 4) return m_ok = false;
    *value = qFromBigEndian<quint32>(m_data.constData() + m_pos);
    m_pos += 4;
    return true;
  }
  // The next block's bounds, passed over; false when the data ends first.
  bool block(qsizetype* start, qsizetype* length) {
    quint32 size = 0;
    if (!number(&size) || quint64(m_data.size() - m_pos) < size) return m_ok = false;
    *start = m_pos;
    *length = qsizetype(size);
    m_pos += qsizetype(size);
    return true;
  }

 private:
  const QByteArray& m_data;
  qsizetype m_pos = 0;
  bool m_ok = false;
};

// Writes the record of one element at the end of `text`, as UTF-8.
void AppendRecordText(QByteArray& text, const DRElement& element) {
  CSXmlEncoder encoder = CSXmlEncoder::appendingTo(std::move(text));
  encoder.openTag(QStringLiteral("element"));
  element.archiveToXml(encoder);
  encoder.closeTag(QStringLiteral("element"));
  text = encoder.takeUtf8();
}

// Appends the records of the elements to a frame, each its length and its
// text, written in place; the number of records. `longest` gets the length
// of the longest record written, with its own length's four bytes.
quint32 AppendRecords(QByteArray& frame, std::span<DRElement* const> elements, qsizetype* longest = nullptr) {
  quint32 count = 0;
  for (DRElement* element : elements) {
    if (!element) continue;
    ReserveFor(frame, kRecordRoom);
    const qsizetype lengthAt = frame.size();
    frame.append(4, '\0');
    AppendRecordText(frame, *element);
    const qsizetype length = frame.size() - lengthAt - 4;
    qToBigEndian(quint32(length), frame.data() + lengthAt);
    if (longest) *longest = std::max(*longest, length + 4);
    ++count;
  }
  return count;
}

// Room for the frame's records from `size` on, at least `more` bytes and,
// where there is address space for it, `bound`: room never written takes no
// memory, so the frame can be reserved once at a bound it never outgrows,
// rather than copied to grow. False when not even `more` could be had.
bool ReserveFrame(QByteArray& frame, qsizetype size, qsizetype more, qsizetype bound) {
  if (size + more <= frame.capacity()) return true;
  try {
    frame.reserve(size + std::max(more, std::min(bound, kMaxFrameBound)));
  } catch (const std::bad_alloc&) {
    // Short of address space: room by doubling, which moves no bytes where
    // the frame is mapped memory of its own.
    try {
      frame.reserve(size + std::max(more, frame.capacity()));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  AdviseHugePages(frame.data() + size, size_t(frame.capacity() - size));
  return true;
}

// AppendRecords() shared among the pool's threads, for elements that only
// read themselves as they write their records, a run of elements on each
// thread at a time. The frame is reserved once, from the first round, at a
// bound the records do not outgrow; each run is then copied into the frame
// by its own thread (where the next runs are written), so that the calling
// thread neither writes the records nor touches the frame's fresh pages,
// and the frame is shrunk in place at the end.
quint32 AppendRecordsOnPool(QByteArray& frame, std::span<DRElement* const> elements, size_t lanes) {
  const size_t runs = (elements.size() + kRecordsPerRun - 1) / kRecordsPerRun;
  const size_t rounds = (runs + lanes - 1) / lanes;
  // Each lane's run, written and waiting to go into the frame, and the one
  // being written; the texts keep their room from run to run.
  std::vector<QByteArray> written(lanes), writing(lanes);
  std::vector<quint32> writtenCounts(lanes, 0), writingCounts(lanes, 0);
  std::vector<qsizetype> longest(lanes, 0);
  // Where each lane's written run goes in the frame.
  std::vector<qsizetype> placeAt(lanes, -1);
  qsizetype size = frame.size();
  // Round `round`'s runs are written (none past the last round) while the
  // runs written in the round before are copied into the frame, each by
  // the lane that wrote it.
  auto start = [&](size_t round) {
    char* const base = frame.data();
    std::vector<std::function<void()>> work;
    for (size_t lane = 0; lane < lanes; ++lane) {
      const size_t run = round * lanes + lane;
      QByteArray* text = &writing[lane];
      const QByteArray* done = &written[lane];
      char* const target = placeAt[lane] >= 0 ? base + placeAt[lane] : nullptr;
      if (run >= runs && !target) break;
      std::span<DRElement* const> part;
      if (run < runs) {
        const size_t first = run * kRecordsPerRun;
        part = elements.subspan(first, std::min(kRecordsPerRun, elements.size() - first));
      }
      quint32* count = &writingCounts[lane];
      qsizetype* most = &longest[lane];
      work.push_back([text, done, target, count, most, part] {
        if (target) std::memcpy(target, done->constData(), size_t(done->size()));
        text->truncate(0);
        *count = part.empty() ? 0 : AppendRecords(*text, part, most);
      });
    }
    return std::make_unique<PoolPaints>(std::move(work));
  };
  quint32 count = 0;
  std::unique_ptr<PoolPaints> pending = start(0);
  for (size_t round = 0; round < rounds; ++round) {
    pending->wait();
    written.swap(writing);
    writtenCounts.swap(writingCounts);
    qsizetype roundBytes = 0;
    for (size_t lane = 0; lane < lanes && round * lanes + lane < runs; ++lane) roundBytes += written[lane].size();
    // The first round bounds the rest: no record longer than the longest
    // so far. A later round that outgrows it grows the frame here, while no
    // lane writes into it.
    const qsizetype most = *std::max_element(longest.begin(), longest.end());
    const qsizetype rest = qsizetype(elements.size() - std::min(elements.size(), (round + 1) * lanes * kRecordsPerRun));
    if (!ReserveFrame(frame, size, roundBytes, roundBytes + most * rest + kRecordRoom)) throw std::bad_alloc();
    for (size_t lane = 0; lane < lanes; ++lane) {
      if (round * lanes + lane >= runs) {
        placeAt[lane] = -1;
        continue;
      }
      placeAt[lane] = size;
      size += written[lane].size();
      count += writtenCounts[lane];
    }
    pending = start(round + 1);
  }
  pending->wait();
  frame.resize(size);
  frame.squeeze();
  return count;
}

}  // namespace

// A painting's picture as a copy carries it: taken on the copying thread,
// encoded as TIFF on whichever threads make the map.
struct DRCopiedPictures::Picture {
  QString guid;
  CSImage image;
  // Its TIFF data once encoded.
  QByteArray tiff;
};

namespace {

// How long a pool thread encodes pictures of a copy before it lets other
// work queued on the pool meanwhile go first.
constexpr auto kEncodingSlice = std::chrono::milliseconds(20);
// The pool's priority of that encoding: below work queued as usual.
constexpr int kEncodingPriority = -1;

std::mutex g_mapHoldMutex;
std::function<bool()> g_mapHold;

// False when the test seam holds the map back.
bool MapMayBeMade() {
  std::function<bool()> hold;
  {
    const std::lock_guard<std::mutex> lock(g_mapHoldMutex);
    hold = g_mapHold;
  }
  return !hold || hold();
}

}  // namespace

DRCopiedPictures::DRCopiedPictures(std::vector<Picture> pictures, double compression)
    : m_pictures(std::move(pictures)), m_compression(compression), m_ready(m_pictures.size(), 1) {
  auto images = std::make_shared<DRCopiedImages>();
  for (size_t i = 0; i < m_pictures.size(); ++i) {
    Picture& picture = m_pictures[i];
    if (picture.image.isNull()) continue;
    if (picture.image.hasPixelsOnly()) {
      const QSizeF size = picture.image.size();
      qint64 pixels = qint64(std::ceil(size.width())) * qint64(std::ceil(size.height()));
      m_pixelBytes += pixels * 4;
      images->pictures.insert(picture.guid, picture.image);
      // Room for its TIFF data at worst (LZW of four samples, or its
      // pixels at a larger scale than its size), with its entry's GUID.
      for (const CSImageRep& rep : picture.image.representations())
        pixels = std::max(pixels, qint64(rep.bitmap.width()) * rep.bitmap.height());
      m_frameBound += pixels * 6 + 65536 + 8 + picture.guid.size() * 3;
      m_ready[i] = 0;
      continue;
    }
    // Drawn by a renderer only this thread may use.
    picture.tiff = encode(picture.image);
    picture.image = CSImage();
    if (!picture.tiff.isEmpty()) images->encoded.insert(picture.guid, picture.tiff);
  }
  m_images = std::move(images);
}

DRCopiedPictures::~DRCopiedPictures() = default;

void DRCopiedPictures::setMapHold(std::function<bool()> hold) {
  const std::lock_guard<std::mutex> lock(g_mapHoldMutex);
  g_mapHold = std::move(hold);
}

QByteArray DRCopiedPictures::encode(const CSImage& image) const {
  return ImageData(image, kImageFormatTIFF, 0, 0, m_compression);
}

void DRCopiedPictures::startEncoding() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_started) return;
    m_started = true;
  }
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!pool) return;
  const std::shared_ptr<DRCopiedPictures> self = shared_from_this();
  // Each waits for the window's thread to be idle, and gives way whenever
  // it takes up an event: a paste or any command goes first.
  for (int i = 0; i < pool->maxThreadCount(); ++i) StartIdleWork([self] { self->encodeSlice(); }, kEncodingPriority);
}

bool DRCopiedPictures::encodeUntil(std::chrono::steady_clock::time_point end, bool yielding) {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_encoders;
  }
  bool more = false;
  try {
    for (;;) {
      if (yielding && IdleWorkShouldYield()) {
        more = true;
        break;
      }
      const size_t i = m_next.fetch_add(1, std::memory_order_relaxed);
      if (i >= m_pictures.size()) break;
      Picture& picture = m_pictures[i];
      if (!picture.image.isNull()) {
        picture.tiff = encode(picture.image);
        picture.image = CSImage();
        commit(i);
      }
      if (std::chrono::steady_clock::now() >= end) {
        more = true;
        break;
      }
    }
  } catch (...) {
    // The rest is taken by no one: the map is not made.
    m_next.store(m_pictures.size(), std::memory_order_relaxed);
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_error) m_error = std::current_exception();
  }
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_encoders == 0) m_encoded.notify_all();
  }
  return more && m_next.load(std::memory_order_relaxed) < m_pictures.size();
}

void DRCopiedPictures::encodeSlice() {
  if (encodeUntil(std::chrono::steady_clock::now() + kEncodingSlice, true)) {
    StartIdleWork([self = shared_from_this()] { self->encodeSlice(); }, kEncodingPriority);
  }
}

QByteArray DRCopiedPictures::imageMap() {
  if (!MapMayBeMade()) return {};
  startEncoding();
  // Made on a pool thread as soon as the copy is on the clipboard, it gives
  // way to the window's thread as the other encoders do; asked for on the
  // window's thread, or while that thread waits for it, it does not.
  while (encodeUntil(std::chrono::steady_clock::time_point::max(), true)) WaitUntilIdleWorkMayRun(10);
  {
    // Every picture is taken; those others took are waited for.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_encoded.wait(lock, [this] { return m_encoders == 0; });
    if (m_error) std::rethrow_exception(m_error);
    if (m_stopped) return {};
  }
  std::call_once(m_assembled, [this] { m_map = assemble(); });
  return m_map;
}

void DRCopiedPictures::stopEncoding() {
  m_next.store(m_pictures.size(), std::memory_order_relaxed);
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_stopped = true;
}

void DRCopiedPictures::commit(size_t index) {
  const std::lock_guard<std::mutex> lock(m_frameMutex);
  m_ready[index] = 1;
  commitReady();
}

void DRCopiedPictures::commitReady() {
  if (m_frame.isNull()) {
    m_frame = QByteArray(kImagesMagic, kMagicLength);
    AppendNumber(m_frame, 0);
  }
  while (m_committed < m_pictures.size() && m_ready[m_committed]) {
    Picture& picture = m_pictures[m_committed++];
    if (picture.tiff.isEmpty()) continue;
    const QByteArray guid = picture.guid.toUtf8();
    const qsizetype size = 8 + guid.size() + picture.tiff.size();
    // Reserved once at the most every entry can take: room never written
    // takes no memory, and the frame is never copied to grow.
    if (!ReserveFrame(m_frame, m_frame.size(), size, m_frameBound)) throw std::bad_alloc();
    m_frameBound = std::max<qsizetype>(m_frameBound - size, 0);
    AppendBlock(m_frame, guid);
    AppendBlock(m_frame, picture.tiff);
    picture.tiff = QByteArray();
    ++m_entries;
  }
}

// The image map, its entries in the order of the pictures: those the
// encoders have not moved into the frame yet go in now.
QByteArray DRCopiedPictures::assemble() {
  const std::lock_guard<std::mutex> lock(m_frameMutex);
  commitReady();
  if (m_entries == 0) return {};
  qToBigEndian(m_entries, m_frame.data() + kMagicLength);
  QByteArray map = std::move(m_frame);
  // Gives back the room reserved ahead, in place.
  map.squeeze();
  return map;
}

QString ClipboardRecordForElement(const DRElement& element) {
  QByteArray text;
  AppendRecordText(text, element);
  return QString::fromUtf8(text);
}

QByteArray EncodeClipboardRecords(const QStringList& records) {
  QByteArray data(kRecordsMagic, kMagicLength);
  AppendNumber(data, quint32(records.size()));
  for (const QString& record : records) AppendBlock(data, record.toUtf8());
  return data;
}

std::optional<QStringList> DecodeClipboardRecords(const QByteArray& data, qsizetype* refused) {
  if (refused) *refused = 0;
  FrameReader reader(data, kRecordsMagic);
  quint32 count = 0;
  if (!reader.number(&count)) return std::nullopt;
  if (count > quint32(kMaxClipboardRecords)) {
    // Only a whole list is told as refused: its blocks are passed over,
    // none of them read, so that a count in a frame cut short or in other
    // data is never shown to the user as a copy.
    for (quint32 i = 0; i < count; ++i) {
      qsizetype start = 0, length = 0;
      if (!reader.block(&start, &length)) return std::nullopt;
    }
    if (refused && reader.atEnd()) *refused = qsizetype(count);
    return std::nullopt;
  }
  QStringList records;
  for (quint32 i = 0; i < count; ++i) {
    qsizetype start = 0, length = 0;
    if (!reader.block(&start, &length)) return std::nullopt;
    if (length > kMaxClipboardRecordBytes) continue;
    records.append(QString::fromUtf8(data.constData() + start, length));
  }
  if (!reader.atEnd()) return std::nullopt;
  return records;
}

QByteArray EncodeClipboardImages(const DRClipboardImages& images) {
  QByteArray data(kImagesMagic, kMagicLength);
  AppendNumber(data, quint32(images.size()));
  for (auto it = images.constBegin(); it != images.constEnd(); ++it) {
    AppendBlock(data, it.key().toUtf8());
    AppendBlock(data, it.value());
  }
  return data;
}

namespace {

// The entries of an image map; with `inPlace`, each picture's data is a view
// of `data`'s bytes, which must then outlive it.
DRClipboardImages ReadImageMap(const QByteArray& data, bool inPlace) {
  if (data.size() > kMaxClipboardImageBytes) return {};
  FrameReader reader(data, kImagesMagic);
  quint32 count = 0;
  // Each entry takes at least its two lengths.
  if (!reader.number(&count) || quint64(count) * 8 > quint64(data.size())) return {};
  DRClipboardImages images;
  for (quint32 i = 0; i < count; ++i) {
    qsizetype guidStart = 0, guidLength = 0, start = 0, length = 0;
    if (!reader.block(&guidStart, &guidLength) || !reader.block(&start, &length)) return {};
    images.insert(QString::fromUtf8(data.constData() + guidStart, guidLength),
                  inPlace ? QByteArray::fromRawData(data.constData() + start, length) : data.mid(start, length));
  }
  if (!reader.atEnd()) return {};
  return images;
}

}  // namespace

DRClipboardImages DecodeClipboardImages(const QByteArray& data) {
  return ReadImageMap(data, false);
}

std::shared_ptr<DRCopiedPictures> WriteClipboardRecords(std::span<DRElement* const> elements, QByteArray* records) {
  // The paintings shown, each marked in use here: the records then only
  // read them, on whichever thread writes them.
  QHash<QString, std::shared_ptr<DRPainting>> paintings;
  for (DRElement* element : elements) {
    if (element) element->recordImageGuid(paintings);
  }
  // The pictures and the compression are taken here. The map's entries go
  // in the order of their GUIDs.
  std::shared_ptr<DRCopiedPictures> pictures;
  if (!paintings.isEmpty()) {
    std::vector<DRCopiedPictures::Picture> taken;
    taken.reserve(size_t(paintings.size()));
    for (auto it = paintings.constBegin(); it != paintings.constEnd(); ++it)
      taken.push_back(DRCopiedPictures::Picture{it.key(), it.value()->image(), QByteArray()});
    std::sort(taken.begin(), taken.end(),
              [](const DRCopiedPictures::Picture& a, const DRCopiedPictures::Picture& b) { return a.guid < b.guid; });
    pictures = std::shared_ptr<DRCopiedPictures>(
        new DRCopiedPictures(std::move(taken), ModelServices().tiffCompression() ? 1.0 : 0.0));
  }
  // Each record is written into the frame where it goes: a million records
  // are never held a second time as strings of their own. Many are shared
  // among the pool's threads.
  QThreadPool* pool = QThreadPool::globalInstance();
  const size_t lanes = pool ? size_t(std::max(pool->maxThreadCount(), 1)) : 1;
  QByteArray data(kRecordsMagic, kMagicLength);
  AppendNumber(data, 0);
  const quint32 count = elements.size() >= kLeastSharedClipboardRecords && lanes > 1
                            ? AppendRecordsOnPool(data, elements, lanes)
                            : AppendRecords(data, elements);
  qToBigEndian(count, data.data() + kMagicLength);
  *records = count == 0 ? QByteArray() : std::move(data);
  return pictures;
}

void WriteClipboardElements(std::span<DRElement* const> elements, QByteArray* records, QByteArray* images) {
  QByteArray written;
  const std::shared_ptr<DRCopiedPictures> pictures = WriteClipboardRecords(elements, &written);
  if (records) *records = std::move(written);
  if (images) *images = pictures ? pictures->imageMap() : QByteArray();
}

std::unique_ptr<DRElement> ElementFromClipboardRecord(const QString& record, DRDrawing* drawing,
                                                      DRPaintingsByGuid* paintings) {
  std::unique_ptr<CSXmlDecoder> decoder = CSXmlDecoder::createWithString(record);
  if (!decoder || decoder->isSvg() || !decoder->getNextTag()) return nullptr;
  if (decoder->key() != kXmlElement || !decoder->startTag()) return nullptr;
  const DRPaintingsByGuid::Scope scope(paintings);
  return DRElement::elementWithXml(*decoder, drawing);
}

DRPastedPictures::DRPastedPictures(MapSource map, std::shared_ptr<const DRCopiedImages> copied)
    : m_source(std::move(map)), m_copied(std::move(copied)) {}

DRPastedPictures::DRPastedPictures(const QByteArray& map) : m_source([map] { return map; }) {}

QByteArray DRPastedPictures::encoded(const QString& guid) {
  if (m_copied) {
    const auto encoded = m_copied->encoded.constFind(guid);
    if (encoded != m_copied->encoded.constEnd()) return encoded.value();
  }
  return map().value(guid);
}

const DRClipboardImages& DRPastedPictures::map() {
  if (!m_map) {
    // Hundreds of megabytes for thousands of pictures: read where they lie.
    m_mapData = m_source ? m_source() : QByteArray();
    m_map = ReadImageMap(m_mapData, true);
  }
  return *m_map;
}

CSImage DRPastedPictures::find(const QString& guid) {
  const auto known = m_decoded.constFind(guid);
  if (known != m_decoded.constEnd()) return known.value();
  CSImage image;
  if (m_copied) {
    const auto copied = m_copied->pictures.constFind(guid);
    if (copied != m_copied->pictures.constEnd()) return copied.value();
    const auto encoded = m_copied->encoded.constFind(guid);
    if (encoded != m_copied->encoded.constEnd()) image = CSImage::initWithData(encoded.value());
  }
  if (image.isNull()) {
    const auto found = map().constFind(guid);
    if (found != m_map->constEnd()) {
      // A reader other than TIFF's may keep the data (a PDF page's renderer
      // does): it gets bytes of its own, not a view of the map.
      const QByteArray& bytes = found.value();
      image = CSImage::initWithData(
          ImageFormatFromData(bytes) == kImageFormatTIFF ? bytes : QByteArray(bytes.constData(), bytes.size()));
    }
  }
  if (!image.isNull()) m_decoded.insert(guid, image);
  return image;
}

// The pictures asked for, decoded by whichever thread takes each first: a
// few pool threads, which end when none is left to take, and the asker once
// it waits. Every field under the mutex.
struct DRPastedPictures::Decoding {
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<QString> guids;
  // The pictures' data, views of `map` where they are the map's.
  QByteArray map;
  std::vector<QByteArray> data;
  std::vector<CSImage> images;
  size_t next = 0;  // the first picture nobody took
  size_t done = 0;
  int threads = 0;  // the pool threads at it
  bool stopped = false;

  // Decodes pictures nobody took until none is left; `lock` held on entry
  // and on return.
  void decodeAll(std::unique_lock<std::mutex>& lock) {
    while (!stopped && next < data.size()) {
      const size_t i = next++;
      const QByteArray bytes = std::exchange(data[i], QByteArray());
      lock.unlock();
      CSImage image;
      try {
        image = CSImage::initWithData(bytes);
      } catch (...) {
        // Left null: find() tries it again, on the asker's thread.
      }
      lock.lock();
      images[i] = std::move(image);
      if (++done == data.size()) finished.notify_all();
    }
  }
  void runOnPool() {
    std::unique_lock<std::mutex> lock(mutex);
    decodeAll(lock);
    --threads;
  }
};

DRPastedPictures::~DRPastedPictures() {
  if (!m_decoding) return;
  const std::lock_guard<std::mutex> lock(m_decoding->mutex);
  m_decoding->stopped = true;
}

void DRPastedPictures::startDecoding(const QString& guid) {
  if (m_decoded.contains(guid) || m_asked.contains(guid)) return;
  if (m_copied && m_copied->pictures.contains(guid)) return;
  m_asked.insert(guid);
  QByteArray bytes = encoded(guid);
  // A copy's pictures are TIFF; data of another kind (a PDF page, whose
  // renderer stays with the thread that made it) is left to find().
  if (ImageFormatFromData(bytes) != kImageFormatTIFF) return;
  if (!m_decoding) m_decoding = std::make_shared<Decoding>();
  Decoding& decoding = *m_decoding;
  QThreadPool* pool = QThreadPool::globalInstance();
  bool start = false;
  {
    const std::lock_guard<std::mutex> lock(decoding.mutex);
    decoding.guids.push_back(guid);
    if (decoding.map.isNull()) decoding.map = m_mapData;
    decoding.data.push_back(std::move(bytes));
    decoding.images.emplace_back();
    // A thread for each picture waiting, up to one for each of the pool's.
    start = pool && decoding.threads < pool->maxThreadCount() &&
            decoding.threads < int(decoding.data.size() - decoding.next);
    if (start) ++decoding.threads;
  }
  if (start) StartOnPool([shared = m_decoding] { shared->runOnPool(); });
}

void DRPastedPictures::finishDecoding() {
  if (!m_decoding) return;
  Decoding& decoding = *m_decoding;
  std::unique_lock<std::mutex> lock(decoding.mutex);
  decoding.decodeAll(lock);
  decoding.finished.wait(lock, [&] { return decoding.done == decoding.data.size(); });
  for (size_t i = 0; i < decoding.images.size(); ++i) {
    if (!decoding.images[i].isNull()) m_decoded.insert(decoding.guids[i], decoding.images[i]);
  }
  decoding.guids.clear();
  decoding.data.clear();
  decoding.images.clear();
  decoding.next = decoding.done = 0;
}

bool PreparePastedBitmap(DRPaintingsByGuid* paintings, DRElementList& list, size_t index, DRPastedPictures& pictures,
                         qsizetype* leftOut) {
  if (index >= list.size() || !list[index]) return false;
  DRElement* element = list[index].get();
  if (auto* group = dynamic_cast<DRElementGroup*>(element)) {
    DRElementList members;
    // Taken out while the members are prepared: a removal never happens in
    // a list that is being walked.
    DRElementList& own = const_cast<DRElementList&>(group->subelements());
    members.swap(own);
    for (size_t i = 0; i < members.size();) {
      if (PreparePastedBitmap(paintings, members, i, pictures, leftOut)) ++i;
    }
    group->setSubelements(std::move(members));
    if (!group->subelements().empty()) return true;
    list.erase(list.begin() + ptrdiff_t(index));
    return false;
  }
  auto* bitmap = dynamic_cast<DRElementBitmap*>(element);
  if (!bitmap) return true;
  const std::shared_ptr<DRPainting> painting = bitmap->painting();
  const std::shared_ptr<DRPainting> own =
      painting && paintings ? paintings->find(painting->guid()) : std::shared_ptr<DRPainting>();
  const bool fromDrawing = own && !own->image().isNull();
  if (fromDrawing) {
    bitmap->setPainting(own);
  } else {
    // The copy's pixels, shared by every bitmap of one painting.
    const CSImage image = painting ? pictures.find(painting->guid()) : CSImage();
    if (image.isNull()) {
      list.erase(list.begin() + ptrdiff_t(index));
      if (leftOut) ++*leftOut;
      return false;
    }
    painting->setImage(image);
  }
  bitmap->setGuid(GuidString());
  bitmap->setPainting(bitmap->painting());
  const std::shared_ptr<DRPainting>& copy = bitmap->painting();
  copy->setGuid(GuidString());
  // Pixels from the clipboard match no file, whatever path the record
  // names: a save writes them rather than copying that file.
  if (!fromDrawing) copy->setMatchesFile(false);
  return true;
}

namespace {

// Adds the GUIDs of the paintings the element's bitmaps (its own, or its
// members') show that the drawing holds no pixels of: those PreparePastedBitmap
// takes from the copy.
void AddPicturesNeeded(const DRElement& element, DRPaintingsByGuid& paintings, QStringList& needed) {
  if (const auto* group = dynamic_cast<const DRElementGroup*>(&element)) {
    for (const std::unique_ptr<DRElement>& member : group->subelements()) {
      if (member) AddPicturesNeeded(*member, paintings, needed);
    }
    return;
  }
  const auto* bitmap = dynamic_cast<const DRElementBitmap*>(&element);
  if (!bitmap || !bitmap->painting()) return;
  const QString guid = bitmap->painting()->guid();
  const std::shared_ptr<DRPainting> own = paintings.find(guid);
  if (!own || own->image().isNull()) needed.append(guid);
}

}  // namespace

std::optional<DRPastedElements> ReadClipboardElements(const QByteArray& records, DRPastedPictures& pictures,
                                                      DRDrawing* drawing) {
  qsizetype refused = 0;
  std::optional<QStringList> texts = DecodeClipboardRecords(records, &refused);
  if (!texts) {
    if (refused == 0) return std::nullopt;
    DRPastedElements tooMany;
    tooMany.refusedCount = refused;
    return tooMany;
  }
  // The drawing's paintings are only gathered when a record may need them.
  DRPaintingsByGuid paintings(drawing);
  DRPastedElements pasted;
  bool first = true;
  // The pictures the bitmaps need and the drawing lacks are decoded on the
  // pool's threads as the records name them, while the rest are read, and
  // all waited for before any bitmap takes its own.
  QStringList needed;
  for (const QString& text : *texts) {
    std::unique_ptr<DRElement> element = ElementFromClipboardRecord(text, drawing, &paintings);
    if (!element) continue;
    pasted.enclosingRect = first ? element->frame() : UnionCSRect(pasted.enclosingRect, element->frame());
    first = false;
    const int32_t type = element->elementType();
    pasted.elements.push_back(std::move(element));
    if (type != kElementBitmap && type != kElementGroup) continue;
    needed.clear();
    AddPicturesNeeded(*pasted.elements.back(), paintings, needed);
    for (const QString& guid : needed) pictures.startDecoding(guid);
  }
  pictures.finishDecoding();
  for (size_t i = 0; i < pasted.elements.size();) {
    const int32_t type = pasted.elements[i]->elementType();
    if ((type != kElementBitmap && type != kElementGroup) ||
        PreparePastedBitmap(&paintings, pasted.elements, i, pictures, &pasted.picturesLeftOut))
      ++i;
  }
  return pasted;
}

std::optional<DRPastedElements> ReadClipboardElements(const QByteArray& records, const QByteArray& images,
                                                      DRDrawing* drawing) {
  DRPastedPictures pictures(images);
  return ReadClipboardElements(records, pictures, drawing);
}
