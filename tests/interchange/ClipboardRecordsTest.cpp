// The own clipboard types: their frames, the records, and pasted bitmaps
// taking their pictures from the drawing or the image map.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QImage>
#include <QThreadPool>
#include <QTimer>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <thread>

#include "interchange/ClipboardRecords.h"
#include "model/DRDrawing.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementGroup.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementText.h"
#include "model/DRKeyTable.h"
#include "model/FakeModelServices.h"
#include "model/PoolPaints.h"
#include "support/ImageSaving.h"
#include "testkit/PoolThreads.h"

namespace {

CSImage SolidImage(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return CSImage::initWithCGImage(image, QSizeF(0, 0));
}

std::unique_ptr<DRElementBitmap> Bitmap(const CSImage& image, CSRect frame) {
  auto bitmap = std::make_unique<DRElementBitmap>(DRPainting::paintingFromImage(image));
  bitmap->setFrame(frame);
  return bitmap;
}

std::unique_ptr<DRElementRectangle> Rect(CSRect frame) {
  auto rect = std::make_unique<DRElementRectangle>();
  rect->setFrame(frame);
  rect->setOriginalSize(CSPoint{frame.width, frame.height});
  return rect;
}

QByteArray Number(quint32 value) {
  char bytes[4];
  qToBigEndian(value, bytes);
  return QByteArray(bytes, 4);
}

class ClipboardRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateXmlDecoder(); }

  // The own types' data for the elements, as a copy writes it.
  static std::pair<QByteArray, QByteArray> Copy(const std::vector<DRElement*>& elements) {
    QByteArray records, images;
    WriteClipboardElements(elements, &records, &images);
    return {records, images};
  }

  FakeModelServices services;
};

}  // namespace

TEST_F(ClipboardRecordsTest, RecordListsRoundTripAndBadFramesAreRefusedWhole) {
  const QStringList records{QStringLiteral("one"), QString(), QStringLiteral("tr\u00e9s <x/>")};
  const QByteArray data = EncodeClipboardRecords(records);
  EXPECT_EQ(DecodeClipboardRecords(data), records);

  const QByteArray header = QByteArray("TWRECS1\n");
  const struct {
    const char* name;
    QByteArray data;
  } bad[] = {
      {"empty", QByteArray()},
      {"wrong magic", QByteArray("TWIMGS1\n") + Number(0)},
      {"no count", header},
      {"count beyond the cap", header + Number(kMaxClipboardRecords + 1)},
      {"record cut short", header + Number(1) + Number(10) + QByteArray("abc")},
      {"fewer records than counted", header + Number(2) + Number(1) + QByteArray("a")},
      {"bytes after the last record", data + QByteArray("x")},
      {"huge length", header + Number(1) + Number(0xFFFFFFFFu)},
  };
  for (const auto& row : bad) {
    qsizetype refused = -1;
    EXPECT_FALSE(DecodeClipboardRecords(row.data, &refused).has_value()) << row.name;
    EXPECT_EQ(refused, 0) << row.name;
  }

  // A record above its cap is left out; the others stay.
  QByteArray large = header + Number(2) + Number(quint32(kMaxClipboardRecordBytes + 1));
  large += QByteArray(kMaxClipboardRecordBytes + 1, 'a') + Number(2) + QByteArray("ok");
  EXPECT_EQ(DecodeClipboardRecords(large), QStringList{QStringLiteral("ok")});
}

// A whole list longer than a paste takes is not read, and its count comes
// back for the user; one record fewer is read as usual. A list that only
// claims that many (cut short, or with bytes after it) is no list at all.
TEST_F(ClipboardRecordsTest, AListAboveTheCapIsRefusedWithItsCount) {
  DRDrawing drawing;
  const QStringList atCap(kMaxClipboardRecords, QString());
  std::optional<DRPastedElements> pasted = ReadClipboardElements(EncodeClipboardRecords(atCap), {}, &drawing);
  ASSERT_TRUE(pasted.has_value());
  EXPECT_EQ(pasted->refusedCount, 0);

  const QByteArray tooMany = EncodeClipboardRecords(atCap + QStringList{QString(), QString()});
  qsizetype refused = 0;
  EXPECT_FALSE(DecodeClipboardRecords(tooMany, &refused).has_value());
  EXPECT_EQ(refused, kMaxClipboardRecords + 2);
  pasted = ReadClipboardElements(tooMany, {}, &drawing);
  ASSERT_TRUE(pasted.has_value());
  EXPECT_EQ(pasted->refusedCount, kMaxClipboardRecords + 2);
  EXPECT_TRUE(pasted->elements.empty());

  for (const QByteArray& bad : {tooMany.left(tooMany.size() - 1), tooMany + QByteArray("x")}) {
    EXPECT_FALSE(DecodeClipboardRecords(bad, &refused).has_value());
    EXPECT_EQ(refused, 0);
    EXPECT_FALSE(ReadClipboardElements(bad, {}, &drawing).has_value());
  }
}

TEST_F(ClipboardRecordsTest, ImageMapsRoundTripAndBadMapsReadAsEmpty) {
  DRClipboardImages images{{QStringLiteral("A-1"), QByteArray("tiff one")}, {QStringLiteral("B-2"), QByteArray()}};
  const QByteArray data = EncodeClipboardImages(images);
  EXPECT_EQ(DecodeClipboardImages(data), images);
  for (const QByteArray& bad : {QByteArray(), data.left(data.size() - 1), data + QByteArray("x"),
                                QByteArray("TWIMGS1\n") + Number(0x7FFFFFFF)}) {
    EXPECT_TRUE(DecodeClipboardImages(bad).isEmpty());
  }
}

TEST_F(ClipboardRecordsTest, ARecordIsOneXmlDocumentOfOneElement) {
  auto rect = Rect(CSRect{12700, 25400, 127000, 63500});
  const QString record = ClipboardRecordForElement(*rect);
  EXPECT_TRUE(record.startsWith(QStringLiteral("<?xml")));
  EXPECT_TRUE(record.trimmed().endsWith(QStringLiteral("</element>")));
  DRDrawing drawing;
  std::unique_ptr<DRElement> back = ElementFromClipboardRecord(record, &drawing);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->elementType(), kElementRectangle);
  EXPECT_EQ(back->frame(), rect->frame());
}

TEST_F(ClipboardRecordsTest, ManyRecordsWrittenOnThePoolAreEachElementsOwnInOrder) {
  // Enough elements to share among the pool's threads, of several kinds, a
  // few missing.
  const GlobalPoolThreads poolThreads(3);
  DRDrawing drawing;
  std::vector<DRElement*> elements;
  for (size_t i = 0; i < kLeastSharedClipboardRecords + 1234; ++i) {
    const MeasureUnit x = MeasureUnit(i % 400) * 12700 * 12, y = MeasureUnit(i / 400) * 12700 * 12;
    const CSRect frame{x, y, 127000, 76200};
    std::unique_ptr<DRElement> element;
    switch (i % 3) {
      case 0:
        element = Rect(frame);
        break;
      case 1: {
        auto text = std::make_unique<DRElementText>();
        text->setFrame(frame);
        text->setText(QStringLiteral("T%1 & <%2>").arg(i).arg(i * 7));
        element = std::move(text);
        break;
      }
      default: {
        DRElementList members;
        members.push_back(Rect(frame));
        members.push_back(Rect(CSRect{x + 25400, y, 50800, 50800}));
        element = std::make_unique<DRElementGroup>(std::move(members));
        break;
      }
    }
    drawing.mutableElements().push_back(std::move(element));
    elements.push_back(i % 1000 == 999 ? nullptr : drawing.elements().back().get());
  }
  const auto [records, images] = Copy(elements);
  EXPECT_TRUE(images.isEmpty());
  QStringList each;
  for (DRElement* element : elements) {
    if (element) each.append(ClipboardRecordForElement(*element));
  }
  EXPECT_EQ(records, EncodeClipboardRecords(each));
  // The room reserved ahead of the records is given back.
  EXPECT_EQ(records.capacity(), records.size());
}

// A pasted element against the one copied: the same record, but for a
// bitmap's GUIDs, which are fresh, and its picture, whose pixels match.
void ExpectPastedEqual(const DRElement& copied, const DRElement& pasted) {
  ASSERT_EQ(pasted.elementType(), copied.elementType());
  if (const auto* group = dynamic_cast<const DRElementGroup*>(&copied)) {
    const auto& members = static_cast<const DRElementGroup&>(pasted).subelements();
    ASSERT_EQ(members.size(), group->subelements().size());
    for (size_t i = 0; i < members.size(); ++i) ExpectPastedEqual(*group->subelements()[i], *members[i]);
    EXPECT_EQ(pasted.frame(), copied.frame());
    return;
  }
  const auto* bitmap = dynamic_cast<const DRElementBitmap*>(&copied);
  if (!bitmap) {
    EXPECT_EQ(ClipboardRecordForElement(pasted), ClipboardRecordForElement(copied));
    return;
  }
  const auto& twin = static_cast<const DRElementBitmap&>(pasted);
  EXPECT_EQ(twin.frame(), bitmap->frame());
  ASSERT_TRUE(twin.painting());
  EXPECT_NE(twin.guid(), bitmap->guid());
  EXPECT_NE(twin.painting()->guid(), bitmap->painting()->guid());
  const QSize size = bitmap->painting()->originalSize().toSize();
  EXPECT_EQ(twin.painting()->image().renderedBitmap(size), bitmap->painting()->image().renderedBitmap(size));
}

// `count` elements, some of them pictures (two in turn showing one
// painting, some in groups), the others rectangles, in the drawing; their
// pointers.
std::vector<DRElement*> AddElementsWithPictures(DRDrawing& drawing, size_t count) {
  std::vector<DRElement*> elements;
  DRElementBitmap* last = nullptr;
  for (size_t i = 0; i < count; ++i) {
    const CSRect frame{MeasureUnit(i % 300) * 127000, MeasureUnit(i / 300) * 127000, 76200, 50800};
    if (i % 97 == 0) {
      auto bitmap = Bitmap(SolidImage(6, 4, qRgb(int(i % 256), int(i * 7 % 256), 90)), frame);
      last = bitmap.get();
      drawing.mutableElements().push_back(std::move(bitmap));
    } else if (i % 97 == 50) {
      // Another picture of the last painting.
      auto bitmap = std::make_unique<DRElementBitmap>();
      bitmap->setPainting(last->painting());
      bitmap->setFrame(frame);
      drawing.mutableElements().push_back(std::move(bitmap));
    } else if (i % 211 == 0) {
      DRElementList members;
      members.push_back(Bitmap(SolidImage(3, 5, qRgb(20, int(i % 256), 200)), frame));
      members.push_back(Rect(CSRect{frame.x, frame.y + 50800, 50800, 25400}));
      drawing.mutableElements().push_back(std::make_unique<DRElementGroup>(std::move(members)));
    } else {
      drawing.mutableElements().push_back(Rect(frame));
    }
    elements.push_back(drawing.elements().back().get());
  }
  return elements;
}

// The bitmaps among the elements and in their groups.
std::vector<DRElementBitmap*> BitmapsAmong(const std::vector<DRElement*>& elements) {
  std::vector<DRElementBitmap*> bitmaps;
  for (DRElement* element : elements) {
    if (auto* group = dynamic_cast<DRElementGroup*>(element)) {
      for (const auto& member : group->subelements()) {
        if (auto* bitmap = dynamic_cast<DRElementBitmap*>(member.get())) bitmaps.push_back(bitmap);
      }
    } else if (auto* bitmap = dynamic_cast<DRElementBitmap*>(element)) {
      bitmaps.push_back(bitmap);
    }
  }
  return bitmaps;
}

// A copy of many elements with pictures writes its records on the pool's
// threads into a frame sized once, each element's own record in order, and
// each painting once, marked in use, as its own TIFF data.
TEST_F(ClipboardRecordsTest, ACopyWithPicturesIsWrittenOnThePoolEachPaintingOnce) {
  const GlobalPoolThreads poolThreads(3);
  DRDrawing source;
  const std::vector<DRElement*> elements = AddElementsWithPictures(source, kLeastSharedClipboardRecords + 300);
  const auto [records, images] = Copy(elements);

  QStringList each;
  for (DRElement* element : elements) each.append(ClipboardRecordForElement(*element));
  EXPECT_EQ(records, EncodeClipboardRecords(each));
  EXPECT_EQ(records.capacity(), records.size());
  QSet<QString> guids;
  for (DRElementBitmap* bitmap : BitmapsAmong(elements)) guids.insert(bitmap->painting()->guid());
  ASSERT_GE(images.size(), 12);
  EXPECT_EQ(qFromBigEndian<quint32>(images.constData() + 8), quint32(guids.size()));
  const DRClipboardImages map = DecodeClipboardImages(images);
  EXPECT_EQ(QSet<QString>(map.keyBegin(), map.keyEnd()), guids);
  for (DRElementBitmap* bitmap : BitmapsAmong(elements)) {
    EXPECT_EQ(map.value(bitmap->painting()->guid()), bitmap->painting()->tiffData());
    EXPECT_TRUE(bitmap->painting()->inUse());
  }
}

// The pictures a copy takes are encoded once, later, on whichever threads
// ask for their map and the pool's: threads that ask together (the pool's
// own among them) get the same map as a copy made at once, from the
// pictures as they were when copied; a stopped encoding gives no map.
TEST_F(ClipboardRecordsTest, ACopysPicturesAreEncodedOnceForAllWhoAskLater) {
  const GlobalPoolThreads poolThreads(3);
  DRDrawing source;
  const std::vector<DRElement*> elements = AddElementsWithPictures(source, 700);
  const QByteArray expected = Copy(elements).second;
  ASSERT_FALSE(expected.isEmpty());

  QByteArray records;
  const std::shared_ptr<DRCopiedPictures> pictures = WriteClipboardRecords(elements, &records);
  ASSERT_TRUE(pictures);
  EXPECT_EQ(records, Copy(elements).first);
  EXPECT_GT(pictures->pixelBytes(), 0);
  for (DRElementBitmap* bitmap : BitmapsAmong(elements)) bitmap->painting()->setImage(SolidImage(3, 3, 0xff00ff00));
  std::vector<QByteArray> maps(4);
  std::vector<std::thread> askers;
  for (size_t i = 1; i < maps.size(); ++i) askers.emplace_back([&, i] { maps[i] = pictures->imageMap(); });
  askers.emplace_back([&] { RunOnPoolThread([&] { maps[0] = pictures->imageMap(); }); });
  for (std::thread& asker : askers) asker.join();
  for (const QByteArray& map : maps) EXPECT_EQ(map, expected);

  const std::shared_ptr<DRCopiedPictures> stopped = WriteClipboardRecords(elements, &records);
  ASSERT_TRUE(stopped);
  stopped->stopEncoding();
  EXPECT_TRUE(stopped->imageMap().isEmpty());
}

// The encoding of a copy's pictures gives way while the window's thread is
// at work on an event (a paste, a command): another thread asking for the
// map then waits, and gets it once the window's thread waits in its turn,
// for the map or anything else.
TEST_F(ClipboardRecordsTest, ACopysEncodingGivesWayWhileTheWindowsThreadWorks) {
  const GlobalPoolThreads poolThreads(2);
  DRDrawing source;
  const std::vector<DRElement*> elements = AddElementsWithPictures(source, 300);
  const QByteArray expected = Copy(elements).second;
  ASSERT_FALSE(expected.isEmpty());
  QByteArray records;
  const std::shared_ptr<DRCopiedPictures> pictures = WriteClipboardRecords(elements, &records);
  ASSERT_TRUE(pictures);

  std::atomic<bool> made{false};
  bool madeWhileWorking = true;
  QByteArray map;
  QEventLoop loop;
  QTimer::singleShot(0, [&] {
    pictures->startEncoding();
    std::thread asker([&] {
      map = pictures->imageMap();
      made = true;
    });
    // At work: nothing but a picture or two is encoded meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
    }
    madeWhileWorking = made.load();
    // Waiting for it: it is made.
    asker.join();
    loop.quit();
  });
  loop.exec();
  EXPECT_FALSE(madeWhileWorking);
  EXPECT_TRUE(made.load());
  EXPECT_EQ(map, expected);
}

// A copy with pictures pastes equal into its own drawing, whose paintings
// the pictures then share, and into another, from the pictures copied.
TEST_F(ClipboardRecordsTest, ACopyWithPicturesPastesEqualIntoItsOwnDrawingAndAnother) {
  DRDrawing source;
  const std::vector<DRElement*> elements = AddElementsWithPictures(source, 700);
  const auto [records, images] = Copy(elements);
  DRDrawing another;
  for (DRDrawing* target : {&source, &another}) {
    SCOPED_TRACE(target == &source ? "into its own drawing" : "into another");
    std::optional<DRPastedElements> pasted = ReadClipboardElements(records, images, target);
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->elements.size(), elements.size());
    std::vector<DRElement*> back;
    for (size_t i = 0; i < elements.size(); ++i) {
      ExpectPastedEqual(*elements[i], *pasted->elements[i]);
      back.push_back(pasted->elements[i].get());
    }
    // The drawing's own pixels, or the copy's, which match no file.
    const std::vector<DRElementBitmap*> copied = BitmapsAmong(elements), bitmaps = BitmapsAmong(back);
    ASSERT_EQ(bitmaps.size(), copied.size());
    const auto pixels = [](const DRElementBitmap* shows) {
      return shows->painting()->image().representations().front().bitmap.cacheKey();
    };
    for (size_t i = 0; i < bitmaps.size(); ++i) {
      EXPECT_EQ(pixels(bitmaps[i]) == pixels(copied[i]), target == &source) << i;
      EXPECT_EQ(bitmaps[i]->painting()->matchesFile(), target == &source) << i;
    }
  }
}

// A paste from another program's map decodes the pictures on every pool
// thread before the bitmaps take them: photographs of several sizes, with
// and without alpha, many bitmaps to a painting, some in groups, come out
// pixel for pixel, each painting's pixels shared by its bitmaps; a map entry
// that is not TIFF is still read.
TEST_F(ClipboardRecordsTest, APasteDecodesTheMapsPicturesOnEveryPoolThreadPixelForPixel) {
  const GlobalPoolThreads poolThreads(3);
  DRDrawing source;
  std::vector<DRElement*> elements;
  std::vector<std::shared_ptr<DRPainting>> paintings;
  for (int i = 0; i < 24; ++i) {
    QImage photo(17 + 13 * i, 9 + 7 * (i % 5), i % 3 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < photo.height(); ++y) {
      for (int x = 0; x < photo.width(); ++x) {
        const int shade = (x * 5 + y * 3 + i * 11) % 200;
        photo.setPixel(x, y, qRgba(shade, (shade + x) % 256, (shade * 3 + y) % 256, 255));
      }
    }
    if (i % 3 == 0) photo.setPixel(0, 0, qRgba(20, 10, 0, 40));
    paintings.push_back(DRPainting::paintingFromImage(CSImage::initWithCGImage(photo, QSizeF(0, 0))));
  }
  for (size_t i = 0; i < 60; ++i) {
    const CSRect frame{MeasureUnit(i % 10) * 127000, MeasureUnit(i / 10) * 127000, 76200, 50800};
    auto bitmap = std::make_unique<DRElementBitmap>(paintings[i % paintings.size()]);
    bitmap->setFrame(frame);
    if (i % 7 == 3) {
      DRElementList members;
      members.push_back(std::move(bitmap));
      members.push_back(Rect(CSRect{frame.x, frame.y + 50800, 50800, 25400}));
      source.mutableElements().push_back(std::make_unique<DRElementGroup>(std::move(members)));
    } else {
      source.mutableElements().push_back(std::move(bitmap));
    }
    elements.push_back(source.elements().back().get());
  }
  const auto [records, images] = Copy(elements);
  // One painting's entry as PNG, as another program might have put it.
  DRClipboardImages map = DecodeClipboardImages(images);
  ASSERT_EQ(map.size(), qsizetype(paintings.size()));
  map[paintings[1]->guid()] = ImageData(paintings[1]->image(), kImageFormatPNG, 0, 0, -1);

  DRDrawing another;
  std::optional<DRPastedElements> pasted = ReadClipboardElements(records, EncodeClipboardImages(map), &another);
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->picturesLeftOut, 0);
  ASSERT_EQ(pasted->elements.size(), elements.size());
  for (size_t i = 0; i < elements.size(); ++i) ExpectPastedEqual(*elements[i], *pasted->elements[i]);
  std::vector<DRElement*> back;
  for (const auto& element : pasted->elements) back.push_back(element.get());
  const std::vector<DRElementBitmap*> copied = BitmapsAmong(elements), bitmaps = BitmapsAmong(back);
  ASSERT_EQ(bitmaps.size(), copied.size());
  QHash<QString, qint64> pixelsOf;
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    const qint64 key = bitmaps[i]->painting()->image().representations().front().bitmap.cacheKey();
    const QString guid = copied[i]->painting()->guid();
    if (pixelsOf.contains(guid)) EXPECT_EQ(pixelsOf.value(guid), key) << i;
    pixelsOf.insert(guid, key);
  }
}

TEST_F(ClipboardRecordsTest, RecordsLongerThanAnyBeforeThemOutgrowTheRoomReservedAndStayWhole) {
  // Rectangles first, whose records bound the rest, then texts many times
  // as long, more than one pool round of them.
  const GlobalPoolThreads poolThreads(2);
  DRDrawing drawing;
  std::vector<DRElement*> elements;
  const QString longText = QString(400, QLatin1Char('w'));
  for (size_t i = 0; i < kLeastSharedClipboardRecords + 4500; ++i) {
    const CSRect frame{MeasureUnit(i % 300) * 127000, MeasureUnit(i / 300) * 127000, 127000, 76200};
    if (i < kLeastSharedClipboardRecords) {
      drawing.mutableElements().push_back(Rect(frame));
    } else {
      auto text = std::make_unique<DRElementText>();
      text->setFrame(frame);
      text->setText(longText + QString::number(i));
      drawing.mutableElements().push_back(std::move(text));
    }
    elements.push_back(drawing.elements().back().get());
  }
  const auto [records, images] = Copy(elements);
  QStringList each;
  for (DRElement* element : elements) each.append(ClipboardRecordForElement(*element));
  EXPECT_EQ(records, EncodeClipboardRecords(each));
  EXPECT_EQ(records.capacity(), records.size());
}

TEST_F(ClipboardRecordsTest, BadRecordsAreSkippedOneByOne) {
  DRDrawing drawing;
  auto rect = Rect(CSRect{0, 0, 127000, 127000});
  const QString good = ClipboardRecordForElement(*rect);
  QString unknownType = good;
  unknownType.replace(QStringLiteral("<type>rect</type>"), QStringLiteral("<type>hexagon</type>"));
  ASSERT_NE(unknownType, good);
  const QStringList records{
      QStringLiteral("not xml"),
      QStringLiteral("<?xml version=\"1.0\"?>\n<elements><element/></elements>"),
      unknownType,
      QStringLiteral("<svg><rect/></svg>"),
      good,
      QStringLiteral("<?xml version=\"1.0\"?>\n<element><type>rectangle</type>"),
  };
  for (qsizetype i = 0; i < records.size(); ++i) {
    if (records[i] == good) continue;
    EXPECT_EQ(ElementFromClipboardRecord(records[i], &drawing), nullptr) << i;
  }
  std::optional<DRPastedElements> pasted = ReadClipboardElements(EncodeClipboardRecords(records), {}, &drawing);
  ASSERT_TRUE(pasted.has_value());
  ASSERT_EQ(pasted->elements.size(), 1u);
  EXPECT_EQ(pasted->elements.front()->elementType(), kElementRectangle);
  EXPECT_EQ(pasted->enclosingRect, rect->frame());

  EXPECT_FALSE(ReadClipboardElements(QByteArray("<elements/>"), {}, &drawing).has_value());
}

TEST_F(ClipboardRecordsTest, PastedBitmapsTakeTheMapsPixelsUnderFreshGuids) {
  DRDrawing source;
  source.mutableElements().push_back(Bitmap(SolidImage(8, 6, qRgb(200, 30, 40)), CSRect{0, 0, 101600, 76200}));
  auto* original = static_cast<DRElementBitmap*>(source.elements().back().get());
  // The record names a file; the pasted pixels must not be taken as that file's.
  original->painting()->setFilePath(QStringLiteral("/etc/hostname"));
  source.mutableElements().push_back(std::make_unique<DRElementBitmap>());
  static_cast<DRElementBitmap*>(source.elements().back().get())->setPainting(original->painting());
  const auto [records, images] = Copy({source.elements()[0].get(), source.elements()[1].get()});
  // Two bitmaps of one painting: its pixels once.
  EXPECT_EQ(DecodeClipboardImages(images).size(), 1);

  DRDrawing target;
  std::optional<DRPastedElements> first = ReadClipboardElements(records, images, &target);
  std::optional<DRPastedElements> second = ReadClipboardElements(records, images, &target);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->elements.size(), 2u);
  QSet<QString> guids{original->guid(), original->painting()->guid()};
  for (auto* pasted : {&first->elements, &second->elements}) {
    for (const auto& element : *pasted) {
      auto* bitmap = dynamic_cast<DRElementBitmap*>(element.get());
      ASSERT_TRUE(bitmap && bitmap->painting());
      EXPECT_FALSE(guids.contains(bitmap->guid()));
      EXPECT_FALSE(guids.contains(bitmap->painting()->guid()));
      guids << bitmap->guid() << bitmap->painting()->guid();
      EXPECT_FALSE(bitmap->painting()->matchesFile());
      EXPECT_EQ(bitmap->painting()->image().renderedBitmap(QSize(8, 6)).pixel(3, 3), qRgb(200, 30, 40));
    }
  }
  // The bitmaps of one paste share the pixels, decoded once; yet each has
  // pixels of its own once edited.
  auto* a = static_cast<DRElementBitmap*>(first->elements[0].get());
  auto* sibling = static_cast<DRElementBitmap*>(first->elements[1].get());
  auto* b = static_cast<DRElementBitmap*>(second->elements[0].get());
  const auto pixelsOf = [](const DRElementBitmap* bitmap) {
    return bitmap->painting()->image().representations().front().bitmap.cacheKey();
  };
  EXPECT_EQ(pixelsOf(a), pixelsOf(sibling));
  ASSERT_TRUE(a->painting()->fillWithColor(g_whiteKolor, nullptr, QPointF()));
  EXPECT_EQ(b->painting()->image().renderedBitmap(QSize(8, 6)).pixel(3, 3), qRgb(200, 30, 40));
  EXPECT_EQ(sibling->painting()->image().renderedBitmap(QSize(8, 6)).pixel(3, 3), qRgb(200, 30, 40));
}

// A paste fetches the image map only when a bitmap's picture is in neither
// the target drawing nor the copy's own pictures, and then once; whichever
// gives them, the pasted elements are the same.
TEST_F(ClipboardRecordsTest, APasteFetchesTheMapOnlyForPicturesNeitherTheDrawingNorTheCopyHolds) {
  DRDrawing source;
  const std::vector<DRElement*> elements = AddElementsWithPictures(source, 700);
  QByteArray records;
  const std::shared_ptr<DRCopiedPictures> pictures = WriteClipboardRecords(elements, &records);
  ASSERT_TRUE(pictures);
  const QByteArray map = pictures->imageMap();
  ASSERT_FALSE(map.isEmpty());
  DRDrawing another;
  struct Case {
    const char* name;
    DRDrawing* target;
    bool copied;
    int fetches;
  };
  for (const Case& row : {Case{"its own drawing", &source, false, 0}, Case{"another, from the copy", &another, true, 0},
                          Case{"another, from the map", &another, false, 1}}) {
    SCOPED_TRACE(row.name);
    int fetches = 0;
    DRPastedPictures from(
        [&] {
          ++fetches;
          return map;
        },
        row.copied ? pictures->images() : nullptr);
    std::optional<DRPastedElements> pasted = ReadClipboardElements(records, from, row.target);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(fetches, row.fetches);
    EXPECT_EQ(pasted->picturesLeftOut, 0);
    ASSERT_EQ(pasted->elements.size(), elements.size());
    for (size_t i = 0; i < elements.size(); ++i) ExpectPastedEqual(*elements[i], *pasted->elements[i]);
  }
}

TEST_F(ClipboardRecordsTest, PastedBitmapsPreferTheTargetDrawingsOwnPainting) {
  DRDrawing drawing;
  drawing.mutableElements().push_back(Bitmap(SolidImage(4, 4, qRgb(0, 0, 255)), CSRect{0, 0, 50800, 50800}));
  auto* original = static_cast<DRElementBitmap*>(drawing.elements().back().get());
  const auto [records, images] = Copy({original});
  // No map at all: the drawing's painting of that GUID is used.
  std::optional<DRPastedElements> pasted = ReadClipboardElements(records, QByteArray(), &drawing);
  ASSERT_TRUE(pasted);
  ASSERT_EQ(pasted->elements.size(), 1u);
  auto* bitmap = static_cast<DRElementBitmap*>(pasted->elements.front().get());
  EXPECT_NE(bitmap->painting()->guid(), original->painting()->guid());
  EXPECT_EQ(bitmap->painting()->image().renderedBitmap(QSize(4, 4)).pixel(1, 1), qRgb(0, 0, 255));
}

TEST_F(ClipboardRecordsTest, BitmapsWithoutPicturesAreDroppedAndEmptyGroupsWithThem) {
  DRDrawing source;
  DRElementList lonely;
  lonely.push_back(Bitmap(SolidImage(4, 4, qRgb(0, 255, 0)), CSRect{0, 0, 50800, 50800}));
  source.mutableElements().push_back(std::make_unique<DRElementGroup>(std::move(lonely)));
  DRElementList mixed;
  mixed.push_back(Bitmap(SolidImage(4, 4, qRgb(0, 255, 0)), CSRect{0, 0, 50800, 50800}));
  mixed.push_back(Rect(CSRect{127000, 0, 50800, 50800}));
  source.mutableElements().push_back(std::make_unique<DRElementGroup>(std::move(mixed)));
  source.mutableElements().push_back(Bitmap(SolidImage(4, 4, qRgb(0, 255, 0)), CSRect{0, 0, 50800, 50800}));
  const auto [records, images] =
      Copy({source.elements()[0].get(), source.elements()[1].get(), source.elements()[2].get()});

  // Another drawing, and the map lost.
  DRDrawing target;
  std::optional<DRPastedElements> pasted = ReadClipboardElements(records, QByteArray("garbage"), &target);
  ASSERT_TRUE(pasted);
  ASSERT_EQ(pasted->elements.size(), 1u);
  EXPECT_EQ(pasted->picturesLeftOut, 3);
  auto* group = dynamic_cast<DRElementGroup*>(pasted->elements.front().get());
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->subelements().size(), 1u);
  EXPECT_EQ(group->subelements().front()->elementType(), kElementRectangle);

  // With the map every bitmap pastes.
  pasted = ReadClipboardElements(records, images, &target);
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->elements.size(), 3u);
  EXPECT_EQ(pasted->picturesLeftOut, 0);
}
