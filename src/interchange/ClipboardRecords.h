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
#include <QString>
#include <QStringList>
#include <optional>
#include <span>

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

// The own types' data for the elements: their records, and the TIFF data of
// each painting they show (each GUID once, taken from a bitmap that shows
// it, the last of them; the compression as the preference asks). `images`
// stays empty when no element shows a painting. The paintings are marked
// in use and their pictures taken on the calling thread; the records of
// kLeastSharedClipboardRecords elements or more are written, and the
// pictures encoded, on the pool's threads while the calling thread waits:
// the caller changes none of the elements meanwhile, and no other thread
// may.
constexpr size_t kLeastSharedClipboardRecords = 16384;
void WriteClipboardElements(std::span<DRElement* const> elements, QByteArray* records, QByteArray* images);

// One record read back: null when its first tag is not "element" or no
// element can be made of it. A bitmap finds the painting it names in
// `paintings`, when given, else by a walk of the drawing.
std::unique_ptr<DRElement> ElementFromClipboardRecord(const QString& record, DRDrawing* drawing,
                                                      DRPaintingsByGuid* paintings = nullptr);

// Gives the pasted element at `index` of `list` (and, in a group, each of
// its members) its picture: a painting of the drawing with the same GUID
// that has pixels (found in `paintings`, the drawing's), else the image
// map's data. A bitmap that gets one takes
// a fresh GUID and a painting of its own under a further fresh GUID; one
// that gets none is removed from its list, and so is a group left empty.
// Answers false when the element at `index` was removed. `decoded`, when
// given, keeps the map's pictures by GUID as they are decoded, so that the
// bitmaps of one painting decode its data once and share its pixels.
bool PreparePastedBitmap(DRPaintingsByGuid* paintings, DRElementList& list, size_t index,
                         const DRClipboardImages& images, QHash<QString, CSImage>* decoded = nullptr);

// The elements of the own types, read and prepared for the drawing, and the
// union of the frames of every element the records gave (before any was
// dropped for a missing picture).
struct DRPastedElements {
  DRElementList elements;
  CSRect enclosingRect;
  // For a whole list of more than kMaxClipboardRecords records: how many it
  // holds. None of them is read then, and `elements` is empty.
  qsizetype refusedCount = 0;
};
// nullopt when the records are not a record list; otherwise the elements
// (possibly none), or the count of a list too long to be read.
std::optional<DRPastedElements> ReadClipboardElements(const QByteArray& records, const QByteArray& images,
                                                      DRDrawing* drawing);
