/*
 * Exercises the painting model through its public methods, using gtest. Small helpers build
 * pictures, wrap them in a painting, count its edit notifications, and write or read its XML
 * record, while PaintSettingsScope restores the shared tool settings each test changes. The tests
 * cover paint operations and the edits they post, GUID identity across copies, the record's round
 * trip and the ids it refuses, saving (copying, linking or writing pixels), and reading special
 * file kinds through FakeModelServices subclasses. Shared singletons such as DRSettings and the
 * notification centre are changed only inside scopes that put them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include "model/DRKeyTable.h"
#include "model/DRPainting.h"
#include "model/DRSettings.h"
#include "model/ElementTestSupport.h"
#include "model/FakeModelServices.h"
#include "model/GraphicHelpers.h"
#include "platform/NotificationCenter.h"
#include "support/CSError.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"
#include "support/GraphicsContext.h"
#include "support/ImageSaving.h"
#include "support/Kolor.h"
#include "testkit/ImageCompare.h"
#include "testkit/TestFiles.h"

namespace {

// Kolor values the tests compare with kolorAtPoint after painting with Qt::red or Qt::blue, and
// pass as colours to the paint operations.
constexpr Kolor kOpaqueRed = 0x640000FF;
constexpr Kolor kOpaqueBlue = 0x64FF0000;

// A white picture with a black 16 x 16 square whose edges fall on JPEG's
// 8-pixel blocks, so that a JPEG of it decodes to exactly white and black.
QImage BlockImage(int width = 48, int height = 32) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // The square covers x 16 to 31 and y 8 to 23, so point (1, 1) is white and point (20, 12) is
  // black; later tests probe exactly these two points.
  painter.fillRect(QRect(16, 8, 16, 16), Qt::black);
  return image;
}

// One colour filling the whole picture, in the same 32-bit ARGB format as BlockImage.
QImage Solid(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// The CSImage is given a zero size, and paintingFromImage answers nullptr for a null image, so
// callers assert before using the result.
std::shared_ptr<DRPainting> PaintingOf(const QImage& image) {
  return DRPainting::paintingFromImage(CSImage::initWithCGImage(image, QSizeF(0, 0)));
}

// Counts the edit notifications of one painting.
class EditCounter {
 public:
  // Observes only edit notifications whose sender is this painting; the handler captures this,
  // which is why copying is deleted.
  explicit EditCounter(const DRPainting* painting) {
    m_token = NotificationCenter::defaultCenter().addObserver(this, g_editPaintNotification, painting,
                                                              [this](const CSNotification&) { ++count; });
  }
  // Removing the observer here keeps the centre from calling a handler whose counter no longer
  // exists.
  ~EditCounter() { NotificationCenter::defaultCenter().removeObserver(m_token); }
  EditCounter(const EditCounter&) = delete;
  EditCounter& operator=(const EditCounter&) = delete;
  // Edits seen since construction; notifications posted before the counter existed are not
  // included.
  int count = 0;

 private:
  NotificationCenter::Token m_token;
};

// The painting's record inside "image" tags, read back.
std::shared_ptr<DRPainting> ReadPaintingRecord(const QString& children) {
  // The decoder must be set up before createWithString is called.
  CreateXmlDecoder();
  auto decoder = CSXmlDecoder::createWithString(g_xmlPrefix + "<image>" + children + "</image>");
  // The first getNextTag positions the decoder on the "image" tag, which paintingFromXml expects;
  // a missing decoder or tag gives nullptr.
  if (!decoder || !decoder->getNextTag()) return nullptr;
  return DRPainting::paintingFromXml(*decoder);
}

// forSave decides whether the record names a file inside the package (see
// RecordForSaveNamesTheFileInThePackage).
QString RecordText(DRPainting& painting, bool forSave) {
  CSXmlEncoder encoder;
  encoder.openTag("image");
  painting.archiveToXml(encoder, forSave);
  encoder.closeTag("image");
  return encoder.xml();
}

// Puts the painting tool settings back.
class PaintSettingsScope {
 public:
  // Takes its snapshot at construction, so it must be declared before any test changes the
  // settings.
  PaintSettingsScope()
      : m_fill(DRSettings::sharedInstance().fillKolor()),
        m_tolerance(DRSettings::sharedInstance().paintTolerance()),
        m_blur(DRSettings::sharedInstance().blurStrength()) {}
  // Restores all three values even if an assertion ended the test early, so later tests start from
  // the same settings.
  ~PaintSettingsScope() {
    DRSettings& settings = DRSettings::sharedInstance();
    settings.setFillKolor(m_fill);
    settings.setPaintTolerance(m_tolerance);
    settings.setBlurStrength(m_blur);
  }
  PaintSettingsScope(const PaintSettingsScope&) = delete;
  PaintSettingsScope& operator=(const PaintSettingsScope&) = delete;

 private:
  Kolor m_fill;
  uint64_t m_tolerance;
  double m_blur;
};

}  // namespace

// ---- Paint operations ----

TEST(DRPainting, EachPaintOperationAnswersWhetherItChangedAndPostsOneEdit) {
  // Fill colour, zero tolerance and blur strength are fixed so that each case's outcome does not
  // depend on earlier settings.
  PaintSettingsScope settingsScope;
  DRSettings::sharedInstance().setFillKolor(kOpaqueBlue);
  DRSettings::sharedInstance().setPaintTolerance(0);
  DRSettings::sharedInstance().setBlurStrength(1.0);

  // One operation on a fresh picture, with whether it is expected to change pixels; the changes
  // flag also drives the edit, file-match and notification checks.
  struct Case {
    const char* name;
    std::function<QImage()> picture;
    std::function<bool(DRPainting&)> operation;
    bool changes;
  };
  const auto block = [] { return BlockImage(); };
  const auto red = [] { return Solid(20, 10, Qt::red); };
  // Asymmetric, so that every flip and quarter turn moves pixels and must report a change.
  const auto corner = [] {  // red with a blue top-left corner: no flip or turn leaves it alone
    QImage image = Solid(20, 10, Qt::red);
    QPainter(&image).fillRect(QRect(0, 0, 4, 3), Qt::blue);
    return image;
  };
  // Transparent margin around opaque red, so shrinkToFit has something to trim.
  const auto framed = [] {  // opaque red inside a transparent margin
    QImage image = Solid(20, 20, Qt::transparent);
    QPainter(&image).fillRect(QRect(5, 5, 8, 6), Qt::red);
    return image;
  };
  // Each changing case is paired with a near-identical one that must report false: out of bounds,
  // the same colour, nothing to trim, or an absent colour.
  const std::vector<Case> cases = {
      {"blur", block, [](DRPainting& p) { return p.blur(); }, true},
      {"crop inside", block, [](DRPainting& p) { return p.crop(QRect(2, 2, 5, 5)); }, true},
      {"crop outside", block, [](DRPainting& p) { return p.crop(QRect(-1, 0, 5, 5)); }, false},
      {"brush", red,
       [](DRPainting& p) {
         // Blue over the red picture changes pixels; the next case uses the existing red and must
         // report no change.
         return p.drawWithBrush(kBrushSquare, 1, {2, 2}, {6, 6}, kOpaqueBlue);
       },
       true},
      {"brush, same colour", red,
       [](DRPainting& p) {
         return p.drawWithBrush(kBrushSquare, 1, {2, 2}, {6, 6}, kOpaqueRed);
       },
       false},
      {"pencil", red,
       [](DRPainting& p) {
         return p.drawWithPencil({1, 1}, {8, 1}, kOpaqueBlue);
       },
       true},
      {"pencil, same colour", red,
       [](DRPainting& p) {
         return p.drawWithPencil({1, 1}, {8, 1}, kOpaqueRed);
       },
       false},
      {"flip horizontal", corner, [](DRPainting& p) { return p.flipHorizontal(); }, true},
      {"flip vertical", corner, [](DRPainting& p) { return p.flipVertical(); }, true},
      {"flood", block,
       [](DRPainting& p) {
         // (1, 1) is white; filling it with the blue fill colour changes the white region.
         return p.floodPixelsFromPoint({1, 1});
       },
       true},
      {"flood outside", block,
       [](DRPainting& p) {
         // A start point outside the picture fills nothing.
         return p.floodPixelsFromPoint({-5, -5});
       },
       false},
      {"merge", red,
       [](DRPainting& p) {
         auto other = CSPixmap::initWithRect(QSizeF(4, 4), kOpaqueBlue);
         // A 4 x 4 blue pixmap placed at (1, 1) lies inside the 20 x 10 picture; at (100, 100) in
         // the next case it misses it entirely.
         return p.mergeWithPixmap(*other, {1, 1}, kPixmapBlendSourceOver);
       },
       true},
      {"merge outside", red,
       [](DRPainting& p) {
         auto other = CSPixmap::initWithRect(QSizeF(4, 4), kOpaqueBlue);
         return p.mergeWithPixmap(*other, {100, 100}, kPixmapBlendSourceOver);
       },
       false},
      {"resize", red, [](DRPainting& p) { return p.resizeWidth(Pt(30), Pt(30), true); }, true},
      {"rotate 90", corner, [](DRPainting& p) { return p.rotate(90); }, true},
      {"rotate 180", corner, [](DRPainting& p) { return p.rotate(180); }, true},
      {"rotate 45", red, [](DRPainting& p) { return p.rotate(45); }, false},
      {"shrink", framed, [](DRPainting& p) { return p.shrinkToFit(); }, true},
      {"shrink, nothing to trim", red, [](DRPainting& p) { return p.shrinkToFit(); }, false},
      {"grey", red, [](DRPainting& p) { return p.convertToGray(nullptr, {}); }, true},
      {"monochrome", red, [](DRPainting& p) { return p.convertToMonochrome(true, nullptr, {}); }, true},
      {"fill", red, [](DRPainting& p) { return p.fillWithColor(kOpaqueBlue, nullptr, {}); }, true},
      {"invert", red, [](DRPainting& p) { return p.invertColors(nullptr, {}); }, true},
      {"replace", red, [](DRPainting& p) { return p.replaceKolor(kOpaqueRed, kOpaqueBlue, nullptr, {}); }, true},
      {"replace, colour absent", red,
       [](DRPainting& p) { return p.replaceKolor(kOpaqueBlue, 0x6400FF00, nullptr, {}); }, false},
      {"replace from mask", red,
       [](DRPainting& p) {
         // A 3 x 3 mask at the origin selects which pixels become blue.
         auto mask = CSPixmap::initWithRect(QSizeF(3, 3), 0x64000000);
         return p.replaceColorsFromMask(mask.get(), {0, 0}, kOpaqueBlue, nullptr);
       },
       true},
      {"toggle alpha", block, [](DRPainting& p) { return p.toggleAlpha(false); }, true},
  };
  // A fresh painting per case keeps one operation's edits from leaking into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<DRPainting> painting = PaintingOf(c.picture());
    ASSERT_TRUE(painting);
    // Rendered before the counter exists, so any notification from rendering is not counted.
    const QImage before = painting->image().renderedBitmap(painting->originalSize().toSize());
    EditCounter edits(painting.get());
    EXPECT_EQ(c.operation(*painting), c.changes);
    // A change must both mark the painting edited and end its match with the file; no change must
    // leave both as they were.
    EXPECT_EQ(painting->edited(), c.changes);
    EXPECT_EQ(painting->matchesFile(), !c.changes);
    // Exactly one notification for a change: the transparency is not yet known here, so each edit
    // posts once.
    EXPECT_EQ(edits.count, c.changes ? 1 : 0);
    // The image shows the pixels as they are now.
    const QImage after = painting->image().renderedBitmap(painting->originalSize().toSize());
    // Both sides are converted to one format so that only pixel values, not storage formats,
    // decide the comparison.
    EXPECT_EQ(after.convertToFormat(QImage::Format_ARGB32) != before.convertToFormat(QImage::Format_ARGB32), c.changes);
  }
}

TEST(DRPainting, StartingAStrokeIsNoEdit) {
  PaintSettingsScope settingsScope;
  std::shared_ptr<DRPainting> painting = PaintingOf(BlockImage());
  EditCounter edits(painting.get());
  // Starting a blur or smudge stroke records a start point without touching pixels, so nothing may
  // count as an edit.
  painting->startBlur({4, 4});
  painting->startSmudge({4, 4});
  EXPECT_FALSE(painting->edited());
  EXPECT_TRUE(painting->matchesFile());
  EXPECT_EQ(edits.count, 0);
  // A point outside the picture ends the stroke, so no half-started stroke remains on the
  // painting.
  painting->startSmudge({-1, -1});  // ends the stroke
}

TEST(DRPainting, FurtherEditsPostOnlyWhenTransparencyChanges) {
  std::shared_ptr<DRPainting> painting = PaintingOf(BlockImage());
  // Asking hasAlpha makes the transparency known, which decides whether later edits post.
  EXPECT_FALSE(painting->hasAlpha());  // now known
  EditCounter edits(painting.get());
  EXPECT_TRUE(painting->flipHorizontal());
  EXPECT_TRUE(painting->flipVertical());
  // Two flips, one notification: the second edit found the painting already edited with unchanged
  // transparency.
  EXPECT_EQ(edits.count, 1);  // already edited, transparency unchanged
  // toggleAlpha changes the transparency, so it posts even though the painting is already edited;
  // toggling back posts again.
  EXPECT_TRUE(painting->toggleAlpha(false));
  EXPECT_TRUE(painting->hasAlpha());
  EXPECT_EQ(edits.count, 2);
  EXPECT_TRUE(painting->toggleAlpha(false));
  EXPECT_FALSE(painting->hasAlpha());
  EXPECT_EQ(edits.count, 3);

  // While the transparency is not known, every edit is told.
  std::shared_ptr<DRPainting> unknown = PaintingOf(BlockImage());
  EditCounter unknownEdits(unknown.get());
  unknown->flipHorizontal();
  unknown->flipHorizontal();
  // Both identical flips post, unlike the two flips above.
  EXPECT_EQ(unknownEdits.count, 2);
}

TEST(DRPainting, ResizeMeasuresRoundUpToAtLeastOnePoint) {
  std::shared_ptr<DRPainting> painting = PaintingOf(Solid(10, 10, Qt::red));
  // A width of 0 becomes one point, and a height of 12701 rounds up to 2, while 12700 * 4 further
  // down gives exactly 4.
  ASSERT_TRUE(painting->resizeWidth(0, 12701, false));
  EXPECT_EQ(painting->pixmap()->size(), QSizeF(1, 2));
  EXPECT_EQ(painting->originalSize(), QSizeF(1, 2));
  // A negative width is also raised to one point.
  ASSERT_TRUE(painting->resizeWidth(-Pt(5), Pt(3), false));
  EXPECT_EQ(painting->originalSize(), QSizeF(1, 3));
  ASSERT_TRUE(painting->resizeWidth(Pt(7), 12700 * 4, false));
  EXPECT_EQ(painting->originalSize(), QSizeF(7, 4));
}

TEST(DRPainting, FloodFillsWithTheSettingsColourAndRegistersIt) {
  PaintSettingsScope settingsScope;
  FakeModelServices services;
  DRSettings::sharedInstance().setFillKolor(kOpaqueBlue);
  std::vector<std::pair<QString, Kolor>> posts;
  // An empty name with the main window as sender collects every notification that window posts;
  // the handler keeps only registrations.
  const auto token = NotificationCenter::defaultCenter().addObserver(
      &posts, QString(), services.mainWindow(), [&](const CSNotification& n) {
        if (n.name.startsWith("twdraw.register")) posts.emplace_back(n.name, KolorValue(n.userInfo.value("color")));
      });
  std::shared_ptr<DRPainting> painting = PaintingOf(BlockImage());
  // (1, 1) is in the white region outside the black square.
  ASSERT_TRUE(painting->floodPixelsFromPoint({1, 1}));
  EXPECT_EQ(painting->kolorAtPoint({1, 1}), kOpaqueBlue);
  EXPECT_EQ(painting->kolorAtPoint({20, 12}), Kolor(0x64000000));  // the black square is another region
  // The registration arrives later, so events are processed and the queue flushed before counting
  // posts.
  QCoreApplication::processEvents();
  NotificationQueue::defaultQueue().flush();
  ASSERT_EQ(posts.size(), 1u);
  // The fill colour itself is registered, once.
  EXPECT_EQ(posts[0], std::make_pair(QString("twdraw.registerColor"), kOpaqueBlue));

  // In mask mode the colour's grey is what fills.
  std::shared_ptr<DRPainting> mask = PaintingOf(BlockImage());
  // In mask mode the fill writes the colour's grey, so reading back in colour mode must not find
  // the blue.
  mask->setPixmapMode(kPixmapModeMask);
  ASSERT_TRUE(mask->floodPixelsFromPoint({1, 1}));
  mask->setPixmapMode(kPixmapModeColor);
  EXPECT_NE(mask->kolorAtPoint({1, 1}), kOpaqueBlue);
  // Removed before the final flush so that notifications still queued reach no one and nothing is
  // left for later tests.
  NotificationCenter::defaultCenter().removeObserver(token);
  QCoreApplication::processEvents();
  NotificationQueue::defaultQueue().flush();
}

// ---- Identity and copies ----

TEST(DRPainting, CopiesShareTheGuidButNotThePixels) {
  std::shared_ptr<DRPainting> painting = PaintingOf(Solid(8, 8, Qt::red));
  // Every property is set away from its default so that the copy is checked to carry each one.
  painting->setFilePath("/somewhere/a.png");
  painting->setFileDimensions(QSizeF(8, 8));
  painting->setInUse(true);
  painting->setLoadFailed(true);
  painting->setSaveImageFormat(kImageFormatPNG);
  ASSERT_TRUE(painting->pixmap());
  std::shared_ptr<DRPainting> copy = painting->copy();
  EXPECT_TRUE(copy->isEqual(*painting));
  EXPECT_EQ(copy->guid(), painting->guid());
  EXPECT_EQ(copy->filePath(), painting->filePath());
  EXPECT_EQ(copy->fileDimensions(), QSizeF(8, 8));
  EXPECT_TRUE(copy->inUse());
  EXPECT_TRUE(copy->loadFailed());
  // The copy matches the file even though setLoadFailed was called on the original.
  EXPECT_TRUE(copy->matchesFile());
  EXPECT_EQ(copy->saveImageFormat(), kImageFormatPNG);
  ASSERT_TRUE(copy->hasPixmap());
  // Separate pixmap objects: painting on one must not show in the other, as the fill below checks.
  EXPECT_NE(copy->pixmap(), painting->pixmap());

  // Pixels may differ: the GUID alone decides equality.
  EXPECT_TRUE(copy->fillWithColor(kOpaqueBlue, nullptr, {}));
  EXPECT_TRUE(copy->isEqual(*painting));
  EXPECT_EQ(painting->kolorAtPoint({3, 3}), kOpaqueRed);
  EXPECT_EQ(copy->kolorAtPoint({3, 3}), kOpaqueBlue);
  // A new painting from the same pixels gets its own GUID and so is not equal.
  EXPECT_FALSE(PaintingOf(Solid(8, 8, Qt::red))->isEqual(*painting));
}

TEST(DRPainting, AnEmptyPaintingOfASizeIsClear) {
  DRPainting painting(QSizeF(5, 3));
  // A painting made from a size has a pixmap but no image until something is drawn.
  EXPECT_TRUE(painting.image().isNull());  // nothing drawn yet
  ASSERT_TRUE(painting.pixmap());
  EXPECT_EQ(painting.pixmap()->size(), QSizeF(5, 3));
  EXPECT_TRUE(painting.hasAlpha());
  // (-1, -1) here marks dimensions never read from a file, the same value fileCompression treats
  // as unknown.
  EXPECT_EQ(painting.fileDimensions(), QSizeF(-1, -1));
  EXPECT_FALSE(painting.guid().isEmpty());
  // Each painting constructed gets a fresh GUID.
  EXPECT_NE(painting.guid(), DRPainting(QSizeF(5, 3)).guid());
  EXPECT_EQ(DRPainting::paintingFromImage(CSImage()), nullptr);
}

// ---- Records ----

TEST(DRPainting, RecordRoundTripsGuidSizeAndPath) {
  std::shared_ptr<DRPainting> painting = PaintingOf(Solid(10, 10, Qt::red));
  // The replaced pixmap's size, 12 x 7, is what the record stores as the original size.
  painting->replacePixmap(CSPixmap::initWithSize(QSizeF(12, 7)));
  painting->setFilePath("/pictures/holiday.jpg");
  const QString text = RecordText(*painting, false);
  EXPECT_TRUE(text.contains("<original>{12, 7}</original>")) << text.toStdString();

  CreateXmlDecoder();
  // The record sits between an outer tag and a trailing sibling, so the test can see where reading
  // stops.
  auto decoder = CSXmlDecoder::createWithString(g_xmlPrefix + "<r>" + text + "<after/></r>");
  // The first call reaches "r", the second the painting's "image" tag.
  ASSERT_TRUE(decoder->getNextTag() && decoder->getNextTag());
  std::shared_ptr<DRPainting> read = DRPainting::paintingFromXml(*decoder);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->guid(), painting->guid());
  EXPECT_EQ(read->originalSize(), QSizeF(12, 7));
  EXPECT_EQ(read->filePath(), "/pictures/holiday.jpg");
  EXPECT_TRUE(read->matchesFile());
  // The record holds no pixels; they come from the file when needed.
  EXPECT_FALSE(read->hasPixmap());
  // The reader stopped at the record's end.
  ASSERT_TRUE(decoder->getNextTag());
  EXPECT_EQ(decoder->xmlTag(), "after");

  // Fractions of a point survive exactly.
  std::shared_ptr<DRPainting> odd = ReadPaintingRecord("<id>ABC-123</id><original>{0.1, 1234.5678}</original>");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->originalSize(), QSizeF(0.1, 1234.5678));
  // The saved record's inner text is cut from between the image tags and read again, checking that
  // writing keeps the fractions too.
  EXPECT_EQ(ReadPaintingRecord(RecordText(*odd, false).section("<image>", 1).section("</image>", 0, 0))->originalSize(),
            QSizeF(0.1, 1234.5678));
}

TEST(DRPainting, RecordForSaveNamesTheFileInThePackage) {
  std::shared_ptr<DRPainting> painting = PaintingOf(Solid(4, 4, Qt::red));
  // For a save the record names the package file as GUID plus ".png".
  EXPECT_TRUE(RecordText(*painting, true).contains("<file>" + painting->guid() + ".png</file>"));
  EXPECT_FALSE(RecordText(*painting, false).contains("<file>"));  // no path, no file
}

TEST(DRPainting, GuidsThatCouldLeaveTheImageFolderAreRefused) {
  // Letters, digits and hyphens are accepted; dots, slashes, backslashes, spaces and an empty id
  // are refused, so no id can name a path outside the image folder.
  const struct {
    const char* id;
    bool accepted;
  } cases[] = {
      {"7A1B2C3D-0000-4E5F-8899-AABBCCDDEEFF", true},
      {"abc-DEF-123", true},
      {"../../outside", false},
      {"a/b", false},
      {"..", false},
      {"with space", false},
      {"name.png", false},
      {"back\\slash", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::shared_ptr<DRPainting> read = ReadPaintingRecord(QString("<id>%1</id><original>{4, 4}</original>").arg(c.id));
    EXPECT_EQ(read != nullptr, c.accepted);
  }
  EXPECT_EQ(ReadPaintingRecord("<original>{4, 4}</original>"), nullptr);  // no id at all
  // An id of 129 characters is refused though every character is allowed.
  EXPECT_EQ(ReadPaintingRecord(QString("<id>%1</id>").arg(QString(129, 'A'))), nullptr);
  // Malformed sizes read as nothing, not as garbage.
  EXPECT_EQ(ReadPaintingRecord("<id>A</id><original>{nan, 3}</original>")->originalSize(), QSizeF(0, 0));
  EXPECT_EQ(ReadPaintingRecord("<id>A</id><original>12, 3</original>")->originalSize(), QSizeF(0, 0));
}

// ---- Saving ----

TEST(DRPainting, AJpegGivenTransparencySavesAsPngElseKeepsJpeg) {
  QTemporaryDir dir;
  const QString source = dir.filePath("photo.jpg");
  // Encoding BlockImage keeps its pixels exact, so later pixel checks see pure white and black.
  WriteBytes(source, EncodeImage(BlockImage(), "jpeg"));
  const QByteArray sourceBytes = ReadBytes(source);

  // Unedited: copied byte for byte under the GUID, keeping "jpg".
  std::shared_ptr<DRPainting> plain = DRPainting::paintingFromFile(source, nullptr);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->fileDimensions(), QSizeF(48, 32));
  QDir(dir.path()).mkdir("a");
  // Unedited, the saved name keeps the source's "jpg" extension.
  EXPECT_EQ(plain->fileName(), plain->guid() + ".jpg");
  CSError error;
  // Saving an unedited painting copies the source file; the bytes must match exactly.
  ASSERT_TRUE(plain->saveTo(dir.filePath("a"), &error)) << error.reason().toStdString();
  const QString copied = dir.filePath("a/" + plain->guid() + ".jpg");
  EXPECT_EQ(ReadBytes(copied), sourceBytes);
  // After saving, the painting points at its new file.
  EXPECT_EQ(plain->filePath(), copied);

  // Edited without transparency: still "jpg", now written from the pixels.
  std::shared_ptr<DRPainting> flipped = DRPainting::paintingFromFile(source, nullptr);
  ASSERT_TRUE(flipped->flipHorizontal());
  EXPECT_EQ(flipped->fileName(), flipped->guid() + ".jpg");

  // Given transparency: "png", and the file holds it.
  std::shared_ptr<DRPainting> clear = DRPainting::paintingFromFile(source, nullptr);
  // toggleAlpha(false) makes the white background clear, so the picture now has transparency and
  // must be saved as PNG.
  ASSERT_TRUE(clear->toggleAlpha(false));
  ASSERT_TRUE(clear->hasAlpha());
  EXPECT_EQ(clear->fileName(), clear->guid() + ".png");
  QDir(dir.path()).mkdir("b");
  ASSERT_TRUE(clear->saveTo(dir.filePath("b"), &error)) << error.reason().toStdString();
  const QString written = dir.filePath("b/" + clear->guid() + ".png");
  EXPECT_EQ(clear->filePath(), written);
  const QImage reread(written);
  ASSERT_FALSE(reread.isNull());
  // (1, 1) was white and is now fully clear; (20, 12) in the black square stays opaque.
  EXPECT_EQ(qAlpha(reread.pixel(1, 1)), 0);
  EXPECT_EQ(qAlpha(reread.pixel(20, 12)), 255);
  EXPECT_EQ(clear->fileDimensions(), QSizeF(48, 32));
}

TEST(DRPainting, APaintingThatFailedToLoadIsNeverSavedBlank) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("old");
  QDir(dir.path()).mkdir("new");
  // Bytes no image reader can decode, so the painting's load failure is real.
  const QByteArray unreadable("\x89PNG but not really an image");

  // Builds a painting from a record, with no pixels, as one whose file failed to load.
  const auto failed = [&](const QString& path) {
    std::shared_ptr<DRPainting> painting =
        ReadPaintingRecord("<id>0A0B0C0D-1111-2222-3333-444455556666</id><original>{30, 20}</original>");
    painting->setFilePath(path);
    painting->setLoadFailed(true);
    return painting;
  };

  // The file is still there: copied as it stands, whatever it holds.
  const QString oldFile = dir.filePath("old/0A0B0C0D-1111-2222-3333-444455556666.jpg");
  WriteBytes(oldFile, unreadable);
  std::shared_ptr<DRPainting> present = failed(oldFile);
  EXPECT_EQ(present->fileName(), present->guid() + ".jpg");
  // Asking for fileName did not create a pixmap.
  EXPECT_FALSE(present->hasPixmap());  // the name never asked for pixels
  CSError error;
  // With the file present, its bytes are copied as they are, never re-encoded.
  ASSERT_TRUE(present->saveTo(dir.filePath("new"), &error));
  EXPECT_EQ(ReadBytes(dir.filePath("new/" + present->fileName())), unreadable);

  // Saved in place onto itself: nothing to do, the file is untouched.
  std::shared_ptr<DRPainting> inPlace = failed(oldFile);
  // Saving to the file's own folder finds the copy already in place and leaves the bytes alone.
  ASSERT_TRUE(inPlace->saveTo(dir.filePath("old"), &error));
  EXPECT_EQ(ReadBytes(oldFile), unreadable);

  // The file is gone: nothing is written, and the drawing still saves.
  QDir(dir.path()).mkdir("gone");
  std::shared_ptr<DRPainting> gone = failed(dir.filePath("missing.jpg"));
  // Calling pixmap() creates blank pixels, which must still not be written over the lost picture.
  ASSERT_TRUE(gone->pixmap());  // the painting editor showed it: a blank stand-in exists
  ASSERT_TRUE(gone->saveTo(dir.filePath("gone"), &error));
  // The save succeeds yet writes nothing, so the blank pixels never replace the picture.
  EXPECT_TRUE(QDir(dir.filePath("gone")).entryList(QDir::Files | QDir::Hidden).isEmpty());
  std::shared_ptr<DRPainting> noPath = failed(QString());
  // An empty path is treated the same way: success, nothing written.
  EXPECT_TRUE(noPath->saveTo(dir.filePath("gone"), &error));
  EXPECT_TRUE(QDir(dir.filePath("gone")).entryList(QDir::Files | QDir::Hidden).isEmpty());

  // Nor is a link that stands where the unreadable image was: it could
  // lead to any file of the user's.
  const QString secret = dir.filePath("secret.txt");
  WriteBytes(secret, "not for the package");
  // A link in place of the failed image, pointing at an unrelated text file.
  ASSERT_TRUE(QFile::link(secret, dir.filePath("link.png")));
  std::shared_ptr<DRPainting> linked = failed(dir.filePath("link.png"));
  ASSERT_TRUE(linked->saveTo(dir.filePath("gone"), &error));
  // The System filter also lists links, so an empty list shows no link and no copy was made.
  EXPECT_TRUE(QDir(dir.filePath("gone")).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());

  // Any other failure is one.
  error = CSError();
  std::shared_ptr<DRPainting> blocked = failed(oldFile);
  // A missing target folder is a real failure: false, with an error code set.
  EXPECT_FALSE(blocked->saveTo(dir.filePath("no-such-folder"), &error));
  EXPECT_NE(error.code(), 0);

  // Once painted on, the pixels are the user's and are saved.
  std::shared_ptr<DRPainting> painted = failed(dir.filePath("missing.png"));
  // Painting clears the failed state's protection: these pixels are saved at the recorded 30 x 20
  // size.
  ASSERT_TRUE(painted->fillWithColor(kOpaqueRed, nullptr, {}));
  ASSERT_TRUE(painted->saveTo(dir.filePath("gone"), &error));
  const QImage written(dir.filePath("gone/" + painted->fileName()));
  ASSERT_FALSE(written.isNull());
  EXPECT_EQ(written.size(), QSize(30, 20));
  EXPECT_EQ(written.pixel(3, 3), QColor(Qt::red).rgba());
}

TEST(DRPainting, SavingFailuresAnswerNoWithAnError) {
  QTemporaryDir dir;
  std::shared_ptr<DRPainting> painting = PaintingOf(Solid(6, 6, Qt::red));
  CSError error;
  // A missing folder fails with the system's ENOENT code.
  EXPECT_FALSE(painting->saveTo(dir.filePath("no-such-folder"), &error));
  // The system's reason alone: the folder a save writes into is its own
  // temporary package, which the user never sees.
  EXPECT_EQ(error.code(), ENOENT);
  // The reason must not mention the folder, which belongs to a temporary package.
  EXPECT_FALSE(error.reason().contains(QStringLiteral("no-such-folder"))) << error.reason().toStdString();
  // A failed save leaves no path on the painting.
  EXPECT_TRUE(painting->filePath().isEmpty());

  // A copy that cannot be made falls back on writing the pixels.
  const QString source = dir.filePath("a.png");
  WriteBytes(source, EncodeImage(Solid(6, 6, Qt::blue), "png"));
  std::shared_ptr<DRPainting> fromFile = DRPainting::paintingFromFile(source, nullptr);
  ASSERT_TRUE(fromFile);
  // The source disappears after loading, so copying cannot work and the save falls back on
  // encoding the pixels held in memory.
  QFile::remove(source);
  ASSERT_TRUE(fromFile->saveTo(dir.path(), &error));
  EXPECT_EQ(QImage(dir.filePath(fromFile->guid() + ".png")).pixel(2, 2), QColor(Qt::blue).rgba());
}

// A picture from a package or an autosave copy (its folder of pictures
// beside a drawing file, named as such) is never written again, so the next
// package takes it as it is, linked; a file of the user's is copied, so
// that a later change to it never reaches the drawing.
TEST(DRPainting, APackagesPictureIsLinkedIntoTheNextSaveAUsersFileCopied) {
  QTemporaryDir dir;
  // Same inode means both names are one hard-linked file; a failed stat gives 0.
  const auto inode = [](const QString& path) {
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
  };
  ASSERT_TRUE(QDir(dir.path()).mkpath("new.TWdraw/Images"));
  ASSERT_TRUE(QDir(dir.path()).mkpath("loose/Images"));
  // Each folder gets an Images subfolder and a drawing.xml, so only the folder's name tells a
  // package apart; the extension matches in any case.
  for (const char* package : {"old.TWdraw", "Other.twDRAW", "copy.TWdraw_autosave", "shaped", "shaped.svg"}) {
    ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromUtf8(package) + "/Images"));
    WriteBytes(dir.filePath(QString::fromUtf8(package) + "/drawing.xml"), "<drawing/>");
  }
  const QByteArray png = EncodeImage(Solid(6, 6, Qt::blue), "png");
  struct Case {
    const char* source;
    bool linked;
  } cases[] = {
      {"old.TWdraw/Images/a.png", true},
      {"Other.twDRAW/Images/c.png", true},
      {"copy.TWdraw_autosave/Images/d.png", true},
      {"photo.png", false},           // the user's own file
      {"loose/Images/b.png", false},  // a folder of that name outside a package
      // The user's own folders laid out as a package is.
      {"shaped/Images/e.png", false},
      {"shaped.svg/Images/f.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const QString source = dir.filePath(c.source);
    WriteBytes(source, png);
    std::shared_ptr<DRPainting> painting = DRPainting::paintingFromFile(source, nullptr);
    ASSERT_TRUE(painting);
    CSError error;
    ASSERT_TRUE(painting->saveTo(dir.filePath("new.TWdraw/Images"), &error)) << error.reason().toStdString();
    const QString saved = dir.filePath("new.TWdraw/Images/" + painting->fileName());
    EXPECT_EQ(ReadBytes(saved), png);
    // A linked file shares the source's inode; a copied one has its own.
    EXPECT_EQ(inode(saved) == inode(source), c.linked);
    EXPECT_EQ(painting->filePath(), saved);
  }
}

TEST(DRPainting, FileCompressionFollowsTheFile) {
  QTemporaryDir dir;
  const QImage picture = BlockImage();
  std::shared_ptr<DRPainting> none = PaintingOf(picture);
  // A painting with no file reports -1.
  EXPECT_EQ(none->fileCompression(), -1.0);

  const QString png = dir.filePath("p.png");
  WriteBytes(png, EncodeImage(picture, "png"));
  // PNG has no compression setting to report, so it also gives -1.
  EXPECT_EQ(DRPainting::paintingFromFile(png, nullptr)->fileCompression(), -1.0);

  // TIFF: compressed or not, as the file is.
  for (const bool lzw : {true, false}) {
    SCOPED_TRACE(lzw);
    const QString tiff = dir.filePath(lzw ? "c.tiff" : "u.tif");
    std::shared_ptr<DRPainting> painting = PaintingOf(picture);
    // The last argument asks for compressed (1.0) or uncompressed (0.0) TIFF output.
    const QString saved = SaveImage(painting->image(), tiff, kImageFormatTIFF, false, nullptr, 0, 0, lzw ? 1.0 : 0.0);
    ASSERT_FALSE(saved.isEmpty());
    painting->setFilePath(saved);
    EXPECT_EQ(painting->fileCompression(), lzw ? 1.0 : 0.0);
  }

  // JPEG: the file's quality, once its dimensions are known.
  const QString jpeg = dir.filePath("q.jpg");
  WriteBytes(jpeg, EncodeImage(picture, "jpeg"));
  std::shared_ptr<DRPainting> photo = DRPainting::paintingFromFile(jpeg, nullptr);
  // The quality read from the JPEG at its 48 x 32 dimensions.
  EXPECT_EQ(photo->fileCompression(), JpegCompression(jpeg, 48, 32));
  EXPECT_GE(photo->fileCompression(), 0.0);
  // Without known dimensions the quality cannot be read, so the answer goes back to -1.
  photo->setFileDimensions(QSizeF(-1, -1));
  EXPECT_EQ(photo->fileCompression(), -1.0);
}

TEST(DRPainting, TiffDataFollowsThePreference) {
  class Services : public FakeModelServices {
   public:
    // The override reads the member each call, so changing lzw between loop rounds changes the
    // preference tiffData sees.
    bool tiffCompression() const override { return lzw; }
    bool lzw = true;
  } services;
  QTemporaryDir dir;
  std::shared_ptr<DRPainting> painting = PaintingOf(BlockImage());
  for (const bool lzw : {true, false}) {
    SCOPED_TRACE(lzw);
    services.lzw = lzw;
    // Each call encodes again, so the data follows the current preference.
    const QByteArray data = painting->tiffData();
    ASSERT_FALSE(data.isEmpty());
    const QString path = dir.filePath(lzw ? "lzw.tiff" : "plain.tiff");
    WriteBytes(path, data);
    EXPECT_EQ(IsTiffCompressed(path), lzw);
    EXPECT_EQ(QImage(path).size(), QSize(48, 32));
  }
}

// ---- Reading files ----

namespace {

// Services that take every file for a QuickDraw picture and render it.
class PictureServices : public FakeModelServices {
 public:
  bool isQuickdrawFile(const QString&) const override { return quickdraw; }
  // Records the byte count and header flag it was given and reports a rendered PDF path, which
  // becomes the painting's file path.
  CSImage createImageFromQuickdrawPict(const QByteArray& data, bool hasHeader, QString* pdfPath) override {
    ++pictCalls;
    pictBytes = data.size();
    pictHeader = hasHeader;
    *pdfPath = "/tmp/rendered-pict.pdf";
    return CSImage::initWithCGImage(Solid(9, 7, Qt::green), QSizeF(0, 0));
  }
  CSImage createImageFromEmf(const QByteArray& data, QString* pdfPath) override {
    ++emfCalls;
    *pdfPath = "/tmp/rendered-emf.pdf";
    // Empty data gives a null image, as a missing file would.
    return data.isEmpty() ? CSImage() : CSImage::initWithCGImage(Solid(3, 5, Qt::green), QSizeF(0, 0));
  }
  CSImage scalableImage(const QString& path, bool* canceled) override {
    scalablePaths.append(QFileInfo(path).fileName());
    // Cancel reports through canceled and returns no image, as a dismissed size dialog does.
    if (cancel) {
      *canceled = true;
      return {};
    }
    return CSImage::initWithCGImage(Solid(11, 13, Qt::green), QSizeF(0, 0));
  }
  CSImage largestIconImage(const QString&) override {
    // With icon off no icon image is found, so the file must be read as an ordinary image.
    return icon ? CSImage::initWithCGImage(Solid(16, 16, Qt::green), QSizeF(0, 0)) : CSImage();
  }

  bool quickdraw = false;
  bool cancel = false;
  bool icon = true;
  int pictCalls = 0;
  qsizetype pictBytes = 0;
  bool pictHeader = false;
  int emfCalls = 0;
  QStringList scalablePaths;
};

}  // namespace

TEST(DRPainting, AQuickdrawFileTooShortForAPictureGivesNothing) {
  PictureServices services;
  services.quickdraw = true;
  QTemporaryDir dir;
  const QString path = dir.filePath("picture.pict");
  // At 531 bytes the file is refused before the renderer is called; at 532 it is rendered.
  WriteBytes(path, QByteArray(531, '\0'));
  EXPECT_EQ(DRPainting::paintingFromFile(path, nullptr), nullptr);
  EXPECT_EQ(services.pictCalls, 0);

  WriteBytes(path, QByteArray(532, '\0'));
  std::shared_ptr<DRPainting> painting = DRPainting::paintingFromFile(path, nullptr);
  ASSERT_TRUE(painting);
  EXPECT_EQ(services.pictBytes, 532);
  // The whole file, header included, reaches the renderer.
  EXPECT_TRUE(services.pictHeader);
  // The painting takes the rendered PDF as its file.
  EXPECT_EQ(painting->filePath(), "/tmp/rendered-pict.pdf");
  EXPECT_EQ(painting->originalSize(), QSizeF(9, 7));
  EXPECT_EQ(painting->fileDimensions(), QSizeF(9, 7));
}

TEST(DRPainting, ScalableFilesGoThroughTheSizeDialog) {
  PictureServices services;
  QTemporaryDir dir;
  // Extensions in either case are tried; the bytes are never read as PDF because the dialog
  // service replaces them.
  for (const char* name : {"doc.pdf", "art.AI", "old.eps", "old.EPSF"}) WriteBytes(dir.filePath(name), "%PDF-1.4 not really");

  // Starts true so the test can see a successful read set it to false.
  bool canceled = true;
  std::shared_ptr<DRPainting> pdf = DRPainting::paintingFromFile(dir.filePath("doc.pdf"), &canceled);
  ASSERT_TRUE(pdf);
  EXPECT_FALSE(canceled);
  EXPECT_EQ(pdf->originalSize(), QSizeF(11, 13));
  EXPECT_EQ(pdf->filePath(), dir.filePath("doc.pdf"));
  EXPECT_TRUE(DRPainting::paintingFromFile(dir.filePath("art.AI"), &canceled));
  // EPS pictures are scalable too: the dialog converts and sizes them.
  EXPECT_TRUE(DRPainting::paintingFromFile(dir.filePath("old.eps"), &canceled));
  EXPECT_TRUE(DRPainting::paintingFromFile(dir.filePath("old.EPSF"), &canceled));
  // Every scalable file went through the size dialog, in the order read.
  EXPECT_EQ(services.scalablePaths, (QStringList{"doc.pdf", "art.AI", "old.eps", "old.EPSF"}));

  services.cancel = true;
  // A canceled dialog gives no painting and sets canceled.
  EXPECT_EQ(DRPainting::paintingFromFile(dir.filePath("doc.pdf"), &canceled), nullptr);
  EXPECT_TRUE(canceled);
}

TEST(DRPainting, EmfIconAndImageFiles) {
  PictureServices services;
  QTemporaryDir dir;
  WriteBytes(dir.filePath("a.emf"), "some bytes");
  std::shared_ptr<DRPainting> emf = DRPainting::paintingFromFile(dir.filePath("a.emf"), nullptr);
  ASSERT_TRUE(emf);
  EXPECT_EQ(emf->filePath(), "/tmp/rendered-emf.pdf");
  // A missing EMF file never reaches the renderer, which stays at one call.
  EXPECT_EQ(DRPainting::paintingFromFile(dir.filePath("missing.emf"), nullptr), nullptr);
  EXPECT_EQ(services.emfCalls, 1);

  WriteBytes(dir.filePath("a.icns"), "icns");
  std::shared_ptr<DRPainting> icon = DRPainting::paintingFromFile(dir.filePath("a.icns"), nullptr);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->originalSize(), QSizeF(16, 16));
  // Without an icon the file is read as an ordinary image, which these four bytes are not.
  services.icon = false;  // no icon: read as any image, which this is not
  EXPECT_EQ(DRPainting::paintingFromFile(dir.filePath("a.icns"), nullptr), nullptr);

  WriteBytes(dir.filePath("junk.png"), "not an image at all");
  EXPECT_EQ(DRPainting::paintingFromFile(dir.filePath("junk.png"), nullptr), nullptr);
}

// An icon file comes in at its largest image, as an icns file does: 64 by
// 64 points for an icon of 64, 32 and 16 pixels.
TEST(DRPainting, AnIcoFileComesInAtItsLargestImage) {
  FakeModelServices services;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("icon.ico");
  // The 64-pixel image comes first, in red, so red at the centre shows which image was taken.
  WriteBytes(path, IconFileOfImages({Solid(64, 64, Qt::red), Solid(32, 32, Qt::green), Solid(16, 16, Qt::blue)}));
  std::shared_ptr<DRPainting> painting = DRPainting::paintingFromFile(path, nullptr);
  ASSERT_TRUE(painting);
  EXPECT_EQ(painting->originalSize(), QSizeF(64, 64));
  EXPECT_EQ(painting->fileDimensions(), QSizeF(64, 64));
  EXPECT_EQ(painting->filePath(), path);
  const QImage drawn =
      RenderInContext(QSize(64, 64), [&](QPainter&) { painting->drawInRect(QRectF(0, 0, 64, 64), 1.0); });
  // Red at the centre shows the 64-pixel image was drawn.
  EXPECT_TRUE(ColorNear(drawn.pixel(32, 32), QColor(Qt::red), 3));
}

// ---- Drawing ----

TEST(DRPainting, DrawsTheWholePictureIntoTheRectangleAtTheOpacity) {
  QImage picture = Solid(10, 10, Qt::red);
  // Blue fills the top half, red the bottom, so an upside-down draw would swap the two checks
  // below.
  QPainter(&picture).fillRect(QRect(0, 0, 10, 5), Qt::blue);  // blue on top
  std::shared_ptr<DRPainting> painting = PaintingOf(picture);
  for (const double alpha : {1.0, 0.5}) {
    SCOPED_TRACE(alpha);
    const QImage image =
        RenderInContext(QSize(40, 40), [&](QPainter&) { painting->drawInRect(QRectF(10, 10, 20, 20), alpha); });
    // Only the target rectangle gets ink: the 10 x 10 picture is scaled to exactly 20 x 20 at (10,
    // 10).
    EXPECT_EQ(InkBounds(image), QRect(10, 10, 20, 20));
    // At opacity 0.5 the expected colours lie halfway to white: blue becomes (128, 128, 255) and
    // red (255, 128, 128).
    const int faded = alpha == 1.0 ? 0 : 128;
    EXPECT_TRUE(ColorNear(image.pixel(20, 12), QColor(faded, faded, 255), 3));  // upright: blue on top
    EXPECT_TRUE(ColorNear(image.pixel(20, 27), QColor(255, faded, faded), 3));
  }
}
