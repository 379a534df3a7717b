/*
 * Tests for the bitmap element: its size when made from a painting, how opacity is stored, written
 * and drawn, the two record forms (clipboard with the image, package with only a GUID), how
 * records find a drawing's paintings, how a bitmap-change notification reaches elements,
 * proportion constraining, writing the images of paintings in use, and copying. The helpers turn a
 * solid QImage into a painting and an element, write a record with the saving flag set for that
 * one call, and read a record inside a drawing so image GUIDs can be resolved there. Posts
 * collects the objects of posted notifications so a test can count them. Each test opens a
 * SettingsScope before anything else.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>
#include <thread>
#include <vector>

#include "model/DRDrawing.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementGroup.h"
#include "model/ElementTestSupport.h"
#include "model/FakeModelServices.h"
#include "model/RecordTesting.h"
#include "platform/NotificationCenter.h"
#include "support/CSError.h"
#include "testkit/TestFiles.h"

namespace {

// The colour kolorAtPoint reports for a pixel of a solid red painting, and below for a solid blue
// one; tests compare against these to tell whose pixels an element shows.
constexpr Kolor kOpaqueRed = 0x640000FF;
constexpr Kolor kOpaqueBlue = 0x64FF0000;

// ARGB32 and filled, so every pixel has the same colour and any sample point will do.
QImage Solid(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// The painting's original size follows the image's pixel size, as the 40 by 30 case below checks.
std::shared_ptr<DRPainting> PaintingOf(const QImage& image) {
  return DRPainting::paintingFromImage(CSImage::initWithCGImage(image, QSizeF(0, 0)));
}

std::unique_ptr<DRElementBitmap> BitmapOf(const QImage& image) {
  return std::make_unique<DRElementBitmap>(PaintingOf(image));
}

// The record of an element as the package writes it (saving) or the
// clipboard (not saving).
QString RecordWhile(DRElement& element, bool saving) {
  // The flag is put back to false afterwards, so a later record of the same element is a clipboard
  // record again unless asked otherwise.
  element.setSaving(saving);
  const QString text = RecordOf(element);
  element.setSaving(false);
  return text;
}

// Null both for a missing element and for one of another type, so ASSERT_TRUE on it checks both at
// once.
DRElementBitmap* AsBitmap(const std::unique_ptr<DRElement>& element) {
  return dynamic_cast<DRElementBitmap*>(element.get());
}

// Prepends the XML prefix, skips tags up to the first element start tag and builds the element
// there with the drawing, so image GUIDs can be looked up in it; returns null if the decoder
// cannot be made or no element tag appears.
std::unique_ptr<DRElement> ReadInDrawing(const QString& record, DRDrawing* drawing) {
  auto decoder = CSXmlDecoder::createWithString(g_xmlPrefix + record);
  while (decoder && decoder->getNextTag()) {
    if (decoder->startTag() && decoder->key() == kXmlElement) return DRElement::elementWithXml(*decoder, drawing);
  }
  return nullptr;
}

// Records the names and objects of the notifications of one name.
class Posts {
 public:
  explicit Posts(const QString& name) {
    // The callback captures this, which is why copying is deleted: a copy would leave the observer
    // writing into the original's list.
    m_token = NotificationCenter::defaultCenter().addObserver(
        this, name, nullptr, [this](const CSNotification& n) { objects.push_back(n.object); });
  }
  // Removing the observer here means no post reaches a destroyed Posts.
  ~Posts() { NotificationCenter::defaultCenter().removeObserver(m_token); }
  Posts(const Posts&) = delete;
  Posts& operator=(const Posts&) = delete;
  std::vector<void*> objects;

 private:
  NotificationCenter::Token m_token;
};

}  // namespace

TEST(DRElementBitmap, ANewBitmapTakesThePaintingsSize) {
  SettingsScope scope;
  auto bitmap = BitmapOf(Solid(40, 30, Qt::red));
  EXPECT_EQ(bitmap->elementType(), kElementBitmap);
  EXPECT_TRUE(bitmap->canScale());
  EXPECT_TRUE(bitmap->isConstrained());
  EXPECT_TRUE(bitmap->constrainToOriginalSize());
  EXPECT_EQ(bitmap->originalSize(), (CSPoint{Pt(40), Pt(30)}));
  EXPECT_EQ(bitmap->frame(), PtRect(0, 0, 40, 30));
  EXPECT_FALSE(bitmap->guid().isEmpty());
  EXPECT_NE(bitmap->guid(), DRElementBitmap().guid());
}

TEST(DRElementBitmap, OpacityZeroIsOpaqueAndIsNotWritten) {
  SettingsScope scope;
  // Stored opacity is one more than the written value, so 0 can mean unset and stays opaque: 501
  // is written as 500 and reads back as 501, and 1 is written as 0, which draws nothing.
  const struct {
    int64_t stored;
    const char* written;
    // Worked: at 500 of 1000 red lies half over white, so green and blue come to about 255 × 0.5 ≈
    // 128; at 1000 they are 0, at 0 they stay 255.
    int value;  // the red painting's green and blue over white
  } cases[] = {
      {0, nullptr, 0},
      {501, "500", 128},
      {1001, "1000", 0},
      {1, "0", 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    auto bitmap = BitmapOf(Solid(10, 10, Qt::red));
    bitmap->setOpacity(c.stored);
    const QString record = RecordOf(*bitmap);
    if (c.written) {
      EXPECT_TRUE(record.contains(QString("<opacity>%1</opacity>").arg(c.written))) << record.toStdString();
    } else {
      EXPECT_FALSE(record.contains("opacity")) << record.toStdString();
    }
    std::unique_ptr<DRElement> read = ReadRecord(record);
    ASSERT_TRUE(AsBitmap(read));
    EXPECT_EQ(AsBitmap(read)->opacity(), c.stored);

    // Drawn into a 10 by 10 square at (5, 5): pixel (10, 10) lies inside it, (2, 2) outside must
    // stay white.
    const QImage image = Render(QSize(20, 20), [&] { bitmap->drawInRect(QRectF(5, 5, 10, 10), nullptr); });
    EXPECT_TRUE(ColorNear(image.pixel(10, 10), QColor(255, c.value, c.value), 3));
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255));
  }
}

TEST(DRElementBitmap, TheClipboardRecordCarriesTheImageAndThePackageRecordItsGuid) {
  SettingsScope scope;
  auto bitmap = BitmapOf(Solid(12, 8, Qt::red));
  bitmap->setName("photo.png");
  bitmap->painting()->setFilePath("/pictures/photo.png");
  const QString guid = bitmap->painting()->guid();

  const QString clipboard = RecordWhile(*bitmap, false);
  EXPECT_TRUE(bitmap->painting()->inUse());
  const QStringList tags = RecordChildTags(clipboard);
  // After the element's own id and name comes the image, with the painting's id, original size and
  // file.
  EXPECT_EQ(tags.mid(tags.indexOf("id")), (QStringList{"id", "name", "image", "id", "original", "file"}));
  EXPECT_TRUE(clipboard.contains("<id>" + guid + "</id>"));
  EXPECT_TRUE(clipboard.contains("<original>{12, 8}</original>"));

  // Cleared first to show that writing the package record marks the painting in use again.
  bitmap->painting()->setInUse(false);
  const QString package = RecordWhile(*bitmap, true);
  EXPECT_TRUE(bitmap->painting()->inUse());
  EXPECT_TRUE(package.contains("<image id=\"" + guid + "\"/>")) << package.toStdString();
  // The package record refers to the image only by GUID, so it has no original size.
  EXPECT_FALSE(package.contains("{12, 8}"));  // no painting record

  // Read back, the clipboard record shows a painting of the same GUID and
  // size, and keeps the element's own GUID and name.
  std::unique_ptr<DRElement> read = ReadRecord(clipboard);
  ASSERT_TRUE(AsBitmap(read));
  EXPECT_EQ(AsBitmap(read)->guid(), bitmap->guid());
  EXPECT_EQ(AsBitmap(read)->name(), "photo.png");
  ASSERT_TRUE(AsBitmap(read)->painting());
  EXPECT_EQ(AsBitmap(read)->painting()->guid(), guid);
  EXPECT_EQ(AsBitmap(read)->painting()->filePath(), "/pictures/photo.png");
  EXPECT_EQ(read->frame(), bitmap->frame());
  // The element read back writes the same clipboard record as the one it came from.
  EXPECT_EQ(RecordOf(*read), RecordWhile(*bitmap, false));
}

TEST(DRElementBitmap, RecordsFindTheDrawingsPainting) {
  SettingsScope scope;
  FakeModelServices services;
  DRDrawing drawing;
  std::shared_ptr<DRPainting> waiting = PaintingOf(Solid(20, 10, Qt::blue));
  // The drawing holds a painting under its GUID; records naming that GUID resolve to it.
  drawing.newPaintings().insert(waiting->guid(), waiting);

  // A package record: the painting of that GUID, as a copy.
  const QString package =
      Records(QString("<element><type>bitmap</type><frame>{0,0,254000,127000}</frame><original>{254000,127000}"
                      "</original><id>E1</id><image id=\"%1\"/></element>")
                  .arg(waiting->guid()));
  std::unique_ptr<DRElement> read = ReadInDrawing(package, &drawing);
  ASSERT_TRUE(AsBitmap(read));
  ASSERT_TRUE(AsBitmap(read)->painting());
  EXPECT_TRUE(AsBitmap(read)->painting()->isEqual(*waiting));
  // Equal in content but not the same object: the element gets a copy, so edits to it do not reach
  // the drawing's painting.
  EXPECT_NE(AsBitmap(read)->painting(), waiting);
  EXPECT_EQ(AsBitmap(read)->painting()->kolorAtPoint({2, 2}), kOpaqueBlue);
  // The frame matches the painting's 20 by 10.
  EXPECT_EQ(read->frame(), PtRect(0, 0, 20, 10));

  // A clipboard record of a painting the drawing has: the drawing's pixels.
  auto pasted = BitmapOf(Solid(20, 10, Qt::red));
  // A red painting given the GUID of the drawing's blue one: reading it in the drawing shows blue,
  // so the drawing's pixels win over the clipboard's.
  pasted->painting()->setGuid(waiting->guid());
  std::unique_ptr<DRElement> again = ReadInDrawing(Records(RecordOf(*pasted)), &drawing);
  ASSERT_TRUE(AsBitmap(again));
  EXPECT_EQ(AsBitmap(again)->painting()->kolorAtPoint({2, 2}), kOpaqueBlue);

  // A reference the drawing cannot resolve leaves the element without a
  // painting; it stays and draws nothing.
  std::unique_ptr<DRElement> missing =
      ReadInDrawing(Records("<element><type>bitmap</type><frame>{0,0,127000,127000}</frame>"
                            "<image id=\"NOT-THERE\"/></element>"),
                    &drawing);
  ASSERT_TRUE(AsBitmap(missing));
  // The element is kept without a painting, writes no image tag and draws no ink.
  EXPECT_EQ(AsBitmap(missing)->painting(), nullptr);
  EXPECT_FALSE(RecordOf(*missing).contains("<image"));
  const QImage image = Render(QSize(20, 20), [&] { missing->drawInView(nullptr); });
  EXPECT_TRUE(InkBounds(image).isEmpty());
}

TEST(DRElementBitmap, AnEmptyImageTagWithoutIdDropsTheElement) {
  SettingsScope scope;
  // An image tag with neither an id attribute nor an id inside drops the whole element, with or
  // without a frame.
  EXPECT_EQ(ReadRecord(Records("<element><type>bitmap</type><frame>{0,0,12700,12700}</frame><image/></element>")),
            nullptr);
  EXPECT_EQ(ReadRecord(Records("<element><type>bitmap</type><image></image></element>")), nullptr);
  // A record whose GUID would name a file outside the image folder is an
  // image that is missing: the element stays, without a painting.
  std::unique_ptr<DRElement> unsafe =
      ReadRecord(Records("<element><type>bitmap</type><frame>{0,0,12700,12700}</frame>"
                         "<image><id>../../escape</id><original>{1, 1}</original></image></element>"));
  ASSERT_TRUE(AsBitmap(unsafe));
  EXPECT_EQ(AsBitmap(unsafe)->painting(), nullptr);
  // Writing and reading the painting-less element again gives the same record.
  EXPECT_EQ(RecordOf(*ReadRecord(Records(RecordOf(*unsafe)))), RecordOf(*unsafe));
}

TEST(DRElementBitmap, AnEditUpdatesEveryElementOfThatGuidButNotUndoCopies) {
  SettingsScope scope;
  FakeModelServices services;
  auto first = BitmapOf(Solid(20, 20, Qt::red));
  // Holds a copy of the painting with the same GUID, shown at twice its size.
  auto second = std::make_unique<DRElementBitmap>(first->painting()->copy());
  second->setFrame(PtRect(100, 100, 40, 40));  // shown at twice its size
  std::unique_ptr<DRElement> undoCopy = first->copy();
  undoCopy->setUndoCopy(true);
  auto other = BitmapOf(Solid(20, 20, Qt::red));
  // The edits are posted on the main thread, which must not reach into an
  // element made on another (read from a copy to be drawn there).
  std::unique_ptr<DRElementBitmap> elsewhere;
  // Joined before the post, so the element made on another thread exists but must be left alone by
  // the update.
  std::thread([&] { elsewhere = std::make_unique<DRElementBitmap>(first->painting()->copy()); }).join();

  // The editor's painting: filled blue and resized to 30 by 10 before it is posted.
  std::shared_ptr<DRPainting> edited = first->painting()->copy();
  ASSERT_TRUE(edited->fillWithColor(kOpaqueBlue, nullptr, {}));
  ASSERT_TRUE(edited->resizeWidth(Pt(30), Pt(10), false));
  ASSERT_TRUE(edited->edited());

  QObject window;
  Posts updates(g_updateBitmapNotification);
  Posts positions(QStringLiteral("twdraw.positionChange"));
  NotificationCenter::defaultCenter().post(g_bitmapChangeNotification, edited.get(),
                                           {{"window", QVariant::fromValue<QObject*>(&window)}});

  // Each of the two shown elements gets a fresh copy of the edited pixels, with the edited mark
  // cleared.
  for (DRElementBitmap* shown : {first.get(), second.get()}) {
    ASSERT_NE(shown->painting(), edited);  // a copy
    EXPECT_EQ(shown->painting()->kolorAtPoint({2, 2}), kOpaqueBlue);
    EXPECT_EQ(shown->painting()->originalSize(), QSizeF(30, 10));
    EXPECT_FALSE(shown->painting()->edited());
    EXPECT_EQ(shown->originalSize(), (CSPoint{Pt(30), Pt(10)}));
  }
  EXPECT_EQ(first->frame(), PtRect(0, 0, 30, 10));
  // The frame follows the new size at the element's own scale: 30 by 10 times two is 60 by 20.
  EXPECT_EQ(second->frame(), PtRect(100, 100, 60, 20));  // keeps its scale
  EXPECT_TRUE(edited->edited());                         // the editor's own painting is left alone

  auto* copy = dynamic_cast<DRElementBitmap*>(undoCopy.get());
  EXPECT_EQ(copy->painting()->kolorAtPoint({2, 2}), kOpaqueRed);
  EXPECT_EQ(copy->frame(), PtRect(0, 0, 20, 20));
  EXPECT_EQ(other->painting()->kolorAtPoint({2, 2}), kOpaqueRed);
  EXPECT_EQ(elsewhere->painting()->kolorAtPoint({2, 2}), kOpaqueRed);
  EXPECT_EQ(elsewhere->frame(), PtRect(0, 0, 20, 20));

  // One update for each of first and second; the undo copy, the unrelated bitmap and the one from
  // another thread get none.
  EXPECT_EQ(updates.objects.size(), 2u);
  // Each position change carries the window passed with the bitmap change.
  EXPECT_EQ(positions.objects, (std::vector<void*>{&window, &window}));
}

TEST(DRElementBitmap, ConstrainingKeepsTheLongerSideAndThePaintingsProportions) {
  SettingsScope scope;
  const struct {
    int paintingWidth, paintingHeight;
    CSRect frame;
    CSRect expected;
  } cases[] = {
      {200, 200, PtRect(5, 5, 300, 100), PtRect(5, 5, 300, 300)},
      {200, 200, PtRect(0, 0, 100, 300), PtRect(0, 0, 300, 300)},
      {200, 100, PtRect(0, 0, 100, 300), PtRect(0, 0, 600, 300)},
      {200, 100, PtRect(0, 0, 300, 50), PtRect(0, 0, 300, 150)},
  };
  for (const auto& c : cases) {
    auto bitmap = BitmapOf(Solid(c.paintingWidth, c.paintingHeight, Qt::red));
    bitmap->setConstrained(false);
    bitmap->setFrame(c.frame);
    bitmap->setConstrained(true);
    EXPECT_TRUE(bitmap->isConstrained());
    EXPECT_EQ(bitmap->frame(), c.expected);
  }
  // Turning the constraint off leaves the frame as set.
  auto loose = BitmapOf(Solid(200, 200, Qt::red));
  loose->setFrame(PtRect(0, 0, 300, 100));
  loose->setConstrained(false);
  EXPECT_EQ(loose->frame(), PtRect(0, 0, 300, 100));
}

TEST(DRElementBitmap, SavedUsedPaintingsWritesTheImageOfPaintingsInUse) {
  SettingsScope scope;
  QTemporaryDir dir;
  auto bitmap = BitmapOf(Solid(6, 4, Qt::red));
  CSXmlEncoder idle;
  // A painting not in use is skipped and the call still succeeds.
  EXPECT_TRUE(bitmap->savedUsedPaintings(idle, dir.path(), false, nullptr));
  EXPECT_FALSE(idle.xml().contains("<image"));  // not in use

  bitmap->painting()->setInUse(true);
  CSXmlEncoder encoder;
  CSError error;
  ASSERT_TRUE(bitmap->savedUsedPaintings(encoder, dir.path(), false, &error)) << error.reason().toStdString();
  const QString name = bitmap->painting()->guid() + ".png";
  EXPECT_TRUE(encoder.xml().contains("<file>" + name + "</file>")) << encoder.xml().toStdString();
  EXPECT_EQ(QImage(dir.filePath(name)).size(), QSize(6, 4));
  // The image file is written as a copy; the painting does not take the file's path as its own.
  EXPECT_TRUE(bitmap->painting()->filePath().isEmpty());  // a copy was saved

  // A failed save fails, in place too: every save writes a new package, so
  // a record whose image could not be written would point at nothing.
  for (const bool inPlace : {false, true}) {
    CSXmlEncoder failed;
    // With a missing folder the call fails and no image tag is written, whether in place or not.
    EXPECT_FALSE(bitmap->savedUsedPaintings(failed, dir.filePath("missing-folder"), inPlace, &error)) << inPlace;
    EXPECT_FALSE(failed.xml().contains("<image"));
  }

  // The same for an image that could not be read, whose file is all there
  // is of it.
  const QString unreadable = dir.filePath("broken.png");
  WriteBytes(unreadable, "broken");
  bitmap->painting()->setFilePath(unreadable);
  bitmap->painting()->setLoadFailed(true);
  CSXmlEncoder broken;
  // A painting whose load failed has only its file; when that cannot be written into the package
  // the save fails too.
  EXPECT_FALSE(bitmap->savedUsedPaintings(broken, dir.filePath("missing-folder"), true, &error));
}

TEST(DRElementBitmap, RecordImageGuidAndInstallImages) {
  SettingsScope scope;
  FakeModelServices services;
  auto bitmap = BitmapOf(Solid(8, 8, Qt::red));
  const QString guid = bitmap->painting()->guid();
  // The bitmap's own painting, marked in use as its record would mark it;
  // a later bitmap of the GUID takes the place of an earlier.
  auto earlier = BitmapOf(Solid(8, 8, Qt::green));
  earlier->painting()->setGuid(guid);
  QHash<QString, std::shared_ptr<DRPainting>> paintings;
  // Both are marked in use; the later call replaces the earlier entry for the GUID, so the
  // registry keeps one painting.
  earlier->recordImageGuid(paintings);
  bitmap->painting()->setInUse(false);
  bitmap->recordImageGuid(paintings);
  EXPECT_EQ(paintings.size(), 1);
  EXPECT_EQ(paintings.value(guid), bitmap->painting());
  EXPECT_TRUE(bitmap->painting()->inUse());
  EXPECT_TRUE(earlier->painting()->inUse());

  // Pasted without pixels: the data of the clipboard fills them in.
  std::unique_ptr<DRElement> pasted = ReadRecord(Records(RecordOf(*bitmap)));
  DRElementBitmap* copy = AsBitmap(pasted);
  ASSERT_TRUE(copy);
  // A clipboard record read alone gives a painting with no pixels yet.
  EXPECT_TRUE(copy->painting()->image().isNull());
  // An empty dictionary or bytes that do not decode as an image leave it unfilled and return
  // false.
  EXPECT_FALSE(copy->installImageFromDict({}, nullptr));
  EXPECT_FALSE(copy->installImageFromDict({{guid, QByteArray("not an image")}}, nullptr));
  ASSERT_TRUE(copy->installImageFromDict({{guid, EncodeImage(Solid(8, 8, Qt::blue), "png")}}, nullptr));
  EXPECT_EQ(copy->painting()->kolorAtPoint({1, 1}), kOpaqueBlue);

  // A drawing that already shows the painting lends its pixels.
  DRDrawing drawing;
  drawing.mutableElements().push_back(BitmapOf(Solid(8, 8, Qt::green)));
  AsBitmap(drawing.elements().back())->painting()->setGuid(guid);
  std::unique_ptr<DRElement> second = ReadRecord(Records(RecordOf(*bitmap)));
  // Without dictionary data the drawing's painting of the same GUID lends its green pixels.
  DRPaintingsByGuid drawingsPaintings(&drawing);
  ASSERT_TRUE(AsBitmap(second)->installImageFromDict({}, &drawingsPaintings));
  EXPECT_EQ(AsBitmap(second)->painting()->kolorAtPoint({1, 1}), Kolor(0x6400FF00));
}

TEST(DRElementBitmap, CopiesKeepGuidNameOpacityAndAPaintingOfTheirOwn) {
  SettingsScope scope;
  auto bitmap = BitmapOf(Solid(10, 5, Qt::red));
  bitmap->setName("n");
  bitmap->setOpacity(301);
  bitmap->setFrame(PtRect(3, 4, 20, 10));
  std::unique_ptr<DRElement> copied = bitmap->copy();
  DRElementBitmap* copy = AsBitmap(copied);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->guid(), bitmap->guid());
  EXPECT_EQ(copy->name(), "n");
  EXPECT_EQ(copy->opacity(), 301);
  EXPECT_EQ(copy->frame(), PtRect(3, 4, 20, 10));
  // The copy has its own painting, equal at first; filling the copy blue leaves the original red.
  EXPECT_NE(copy->painting(), bitmap->painting());
  EXPECT_TRUE(copy->painting()->isEqual(*bitmap->painting()));
  ASSERT_TRUE(copy->painting()->fillWithColor(kOpaqueBlue, nullptr, {}));
  EXPECT_EQ(bitmap->painting()->kolorAtPoint({1, 1}), kOpaqueRed);
  EXPECT_EQ(RecordOf(*bitmap), RecordOf(*bitmap->copy()));
}
