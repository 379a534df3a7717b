#pragma once
// The application's own clipboard data: the element records of
// "twdraw.elements" (one XML document per copied element, in drawing order)
// and the painting map of "twdraw.images" (painting GUID -> TIFF data), and
// the reading of both back into elements ready to be placed in a drawing.
//
// Each type's data is a small binary frame around its entries, so that only
// the element records themselves reach the XML reader:
//   "twdraw.elements": "TWRECS1\n", a count, then per record its byte length
//                      and UTF-8 text;
//   "twdraw.images":   "TWIMGS1\n", a count, then per painting the byte
//                      length and UTF-8 text of its GUID and the byte
//                      length and bytes of its TIFF data.
// Counts and lengths are unsigned 32-bit big-endian numbers.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "model/DRElementGroup.h"
#include "support/CSImage.h"
#include "support/Measure.h"

class DRDrawing;
class DRElement;
class DRPaintingsByGuid;

extern const QString g_elementsUti;  // "twdraw.elements"
extern const QString g_imagesUti;    // "twdraw.images"

// What a reader accepts. A record list longer than this is not read at all;
// a record larger than its cap is skipped; an image map larger than its cap
// is not read at all (its bitmaps then have no pictures).
constexpr qsizetype kMaxClipboardRecords = 100000;
constexpr qsizetype kMaxClipboardRecordBytes = qsizetype(16) * 1024 * 1024;
constexpr qint64 kMaxClipboardImageBytes = qint64(1024) * 1024 * 1024;

using DRClipboardImages = QHash<QString, QByteArray>;

// The record of one element: the XML declaration, then "element" enclosing
// what the element writes of itself.
QString ClipboardRecordForElement(const DRElement& element);

// The frames of the two types.
QByteArray EncodeClipboardRecords(const QStringList& records);
// nullopt when the data is not a record list (wrong frame, a count above
// kMaxClipboardRecords, cut short); records above kMaxClipboardRecordBytes
// are left out. `refused`, when given, gets the count of a whole list that
// holds more than kMaxClipboardRecords records, and 0 otherwise.
std::optional<QStringList> DecodeClipboardRecords(const QByteArray& data, qsizetype* refused = nullptr);
QByteArray EncodeClipboardImages(const DRClipboardImages& images);
// An empty map for data that is not an image map or holds more than
// kMaxClipboardImageBytes of images.
DRClipboardImages DecodeClipboardImages(const QByteArray& data);

// The pictures of a copy as it took them, by painting GUID: made with the
// copy and never changed after, so that a paste in the same program reads
// them on any thread, without waiting for their image map.
struct DRCopiedImages {
  // The pictures that are all pixels.
  QHash<QString, CSImage> pictures;
  // The TIFF data of the others, encoded as the copy was made (only the
  // copying thread may draw them).
  DRClipboardImages encoded;
};

// The pictures of a copy, taken with its records on the copying thread, and
// their image map, encoded as TIFF (the compression as the preference
// asked then) from startEncoding() on, on any thread, while the drawing
// goes on changing: the pool's threads encode them a few at a time, behind
// the pool's other work, and each thread that asks for the map encodes
// beside them until all are done; all get the same map. A picture that is
// not all pixels is encoded at once, on the copying thread. A picture
// without TIFF data is left out of the map.
class DRCopiedPictures : public std::enable_shared_from_this<DRCopiedPictures> {
 public:
  struct Picture;
  DRCopiedPictures(std::vector<Picture> pictures, double compression);
  ~DRCopiedPictures();
  DRCopiedPictures(const DRCopiedPictures&) = delete;
  DRCopiedPictures& operator=(const DRCopiedPictures&) = delete;

  // Queues the encoding on every thread of the pool, each taking pictures
  // as it is free of other work.
  void startEncoding();
  // The image map, empty when no picture has TIFF data or the encoding was
  // stopped; encoded first where nobody has. Throws what an encoding threw.
  QByteArray imageMap();
  // Stops the encoding once the pictures under way are done: nobody will
  // ask for the map.
  void stopEncoding();
  // The bytes of the pictures' pixels still to be encoded.
  qint64 pixelBytes() const { return m_pixelBytes; }
  // The pictures as copied, never written by the encoders.
  const std::shared_ptr<const DRCopiedImages>& images() const { return m_images; }

  // Test seam: while set, each ask for the map asks it first, and false
  // holds the map back: the ask answers empty, as a map not made in time
  // reaches another program. Null (the default) holds nothing back.
  static void setMapHold(std::function<bool()> hold);

 private:
  QByteArray encode(const CSImage& image) const;
  // Takes the next picture nobody has taken and encodes it on this thread,
  // until none is left or `end` has passed (or, `yielding`, the window's
  // thread has an event to handle); whether any is left then.
  bool encodeUntil(std::chrono::steady_clock::time_point end, bool yielding);
  // Encodes pictures on a pool thread for a slice of time, then queues
  // itself again while any are left, so that other work queued on the pool
  // meanwhile takes the thread first; while the window's thread handles an
  // event, it waits for that thread to be idle again (IdleWork).
  void encodeSlice();
  // Marks picture `index` encoded, and moves the encoded pictures that now
  // follow those already in the map's frame into it, in their order.
  void commit(size_t index);
  // Moves what is ready into the frame; under m_frameMutex.
  void commitReady();
  QByteArray assemble();

  std::vector<Picture> m_pictures;
  std::shared_ptr<const DRCopiedImages> m_images;
  const double m_compression;
  qint64 m_pixelBytes = 0;
  // The next picture nobody has taken.
  std::atomic<size_t> m_next{0};
  mutable std::mutex m_mutex;
  std::condition_variable m_encoded;
  bool m_started = false;
  bool m_stopped = false;
  // The threads encoding now.
  int m_encoders = 0;
  std::exception_ptr m_error;
  std::once_flag m_assembled;
  QByteArray m_map;
  // The map as it is written while the pictures are encoded: the entries of
  // the first `m_committed` pictures, each copied in (and its TIFF data let
  // go) as soon as those before it are, so that the map is ready when the
  // last picture is, and its fresh pages are touched meanwhile on the
  // encoding threads rather than after them on one.
  std::mutex m_frameMutex;
  QByteArray m_frame;
  std::vector<char> m_ready;
  size_t m_committed = 0;
  quint32 m_entries = 0;
  // The most the rest of the entries can take, as room reserved ahead.
  qsizetype m_frameBound = 0;
};

// The records of "twdraw.elements" for the elements, and the pictures they
// show (each painting once, taken from a bitmap that shows it, the last of
// them), null when they show none. The paintings are marked in use and
// their pictures taken on the calling thread; the records of
// kLeastSharedClipboardRecords elements or more are written on the pool's
// threads while the calling thread waits: the caller changes none of the
// elements meanwhile, and no other thread may.
constexpr size_t kLeastSharedClipboardRecords = 16384;
std::shared_ptr<DRCopiedPictures> WriteClipboardRecords(std::span<DRElement* const> elements, QByteArray* records);
// Both types' data at once: the records, and the image map of the pictures
// ("twdraw.images"; empty when no element shows a painting).
void WriteClipboardElements(std::span<DRElement* const> elements, QByteArray* records, QByteArray* images);

// One record read back: null when its first tag is not "element" or no
// element can be made of it. A bitmap finds the painting it names in
// `paintings`, when given, else by a walk of the drawing.
std::unique_ptr<DRElement> ElementFromClipboardRecord(const QString& record, DRDrawing* drawing,
                                                      DRPaintingsByGuid* paintings = nullptr);

// Where pasted bitmaps find the pictures their drawing lacks: the copy's
// own pictures when the copy was made in this program, else its image map,
// fetched and read only when a bitmap first needs it. Each GUID's picture is
// decoded once, so that the bitmaps of one painting share its pixels.
class DRPastedPictures {
 public:
  using MapSource = std::function<QByteArray()>;
  explicit DRPastedPictures(MapSource map, std::shared_ptr<const DRCopiedImages> copied = nullptr);
  explicit DRPastedPictures(const QByteArray& map);
  // Decodings under way are let go: their threads drop what they make.
  ~DRPastedPictures();
  DRPastedPictures(const DRPastedPictures&) = delete;
  DRPastedPictures& operator=(const DRPastedPictures&) = delete;
  // The picture of the GUID: the copy's, else the map's; null when neither
  // holds one.
  CSImage find(const QString& guid);
  // Starts decoding the picture find() would decode for the GUID on a thread
  // of the pool, behind those asked for before; the first that is not the
  // copy's fetches the map, on this thread. Each GUID once; nothing for a
  // picture the copy holds as pixels or one that is not TIFF data.
  void startDecoding(const QString& guid);
  // Waits for the pictures startDecoding() asked for, this thread decoding
  // those no pool thread has begun; find() then only looks them up.
  void finishDecoding();
  // Whether the image map was fetched.
  bool mapFetched() const { return m_map.has_value(); }

 private:
  struct Decoding;

  // The encoded picture of the GUID, the copy's or else the map's (fetched
  // once); null data when neither holds one.
  QByteArray encoded(const QString& guid);
  // The image map, fetched and read the first time.
  const DRClipboardImages& map();

  MapSource m_source;
  std::shared_ptr<const DRCopiedImages> m_copied;
  // The map's data, and its entries: views of that data.
  QByteArray m_mapData;
  std::optional<DRClipboardImages> m_map;
  QHash<QString, CSImage> m_decoded;
  // Shared with the pool threads decoding; null until the first picture is
  // asked for.
  std::shared_ptr<Decoding> m_decoding;
  QSet<QString> m_asked;
};

// Gives the pasted element at `index` of `list` (and, in a group, each of
// its members) its picture: a painting of the drawing with the same GUID
// that has pixels (found in `paintings`, the drawing's), else the one
// `pictures` finds. A bitmap that gets one takes a fresh GUID and a
// painting of its own under a further fresh GUID; one that gets none is
// removed from its list (and counted in `leftOut`, when given), and so is a
// group left empty. Answers false when the element at `index` was removed.
bool PreparePastedBitmap(DRPaintingsByGuid* paintings, DRElementList& list, size_t index, DRPastedPictures& pictures,
                         qsizetype* leftOut = nullptr);

// The elements of the own types, read and prepared for the drawing, and the
// union of the frames of every element the records gave (before any was
// dropped for a missing picture).
struct DRPastedElements {
  DRElementList elements;
  CSRect enclosingRect;
  // For a whole list of more than kMaxClipboardRecords records: how many it
  // holds. None of them is read then, and `elements` is empty.
  qsizetype refusedCount = 0;
  // The bitmaps dropped for want of their pictures.
  qsizetype picturesLeftOut = 0;
};
// nullopt when the records are not a record list; otherwise the elements
// (possibly none), or the count of a list too long to be read.
std::optional<DRPastedElements> ReadClipboardElements(const QByteArray& records, DRPastedPictures& pictures,
                                                      DRDrawing* drawing);
// The same with the image map's data at hand.
std::optional<DRPastedElements> ReadClipboardElements(const QByteArray& records, const QByteArray& images,
                                                      DRDrawing* drawing);
