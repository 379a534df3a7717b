// The encoding of paintings without a file ahead of their save: what a save
// writes from it, and when it may not use it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "model/DRDrawing.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementGroup.h"
#include "model/DRPainting.h"
#include "model/DRPaintingEncoding.h"
#include "model/ElementTestSupport.h"
#include "model/FakeDocumentHost.h"
#include "model/FakeModelServices.h"
#include "model/IdleWork.h"
#include "model/PoolPaints.h"
#include "support/CSError.h"
#include "support/ImageSaving.h"
#include "testkit/ImageCompare.h"

namespace {

// Smooth shades under a grain, as a photograph has.
QImage PhotoLike(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int grain = int((seed >> 16) % 9) - 4;
      auto channel = [&](int base) { return std::clamp(base + grain, 0, 255); };
      row[x] = qRgb(channel(40 + x * 150 / std::max(width, 1)), channel(90 + y * 100 / std::max(height, 1)),
                    channel(int(128 + 60 * std::sin(x * 0.2))));
    }
  }
  return image;
}

QImage WithAlpha(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.fillRect(QRect(2, 2, width / 2, height / 2), QColor(200, 30, 30, 128));
  return image;
}

QImage Solid(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

std::shared_ptr<DRPainting> PaintingOf(const QImage& image) {
  return DRPainting::paintingFromImage(CSImage::initWithCGImage(image, QSizeF(0, 0)));
}

// The image read back from the file, in the form the pictures were made in.
QImage Reread(const QString& path) {
  const QImage read(path);
  return read.isNull() ? read : read.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// What a save wrote before any encoding ahead: the painting's pixels
// written through SaveImage under the name the painting gives.
QString SavedTheOldWay(const std::shared_ptr<DRPainting>& painting, const QString& folder) {
  CSError error;
  return SaveImageGivingReason(painting->image(), QDir(folder).filePath(painting->fileName()),
                               painting->saveImageFormat(), &error, 0, 0, 1.0);
}

// Restores the held-byte limit a test set.
struct LimitScope {
  explicit LimitScope(int64_t limit) : previous(DRPaintingEncoding::setHeldByteLimit(limit)) {}
  ~LimitScope() { DRPaintingEncoding::setHeldByteLimit(previous); }
  int64_t previous;
};

struct EncodingCase {
  const char* name;
  QImage image;
  ImageFormat format;
  // Read back, equal to the picture itself (no transparency to round).
  bool exact;
};

class PaintingEncoding : public ::testing::TestWithParam<EncodingCase> {};

// Encoded in the background, the file a save writes has the name and the
// pixels the save wrote when it encoded the picture itself.
TEST_P(PaintingEncoding, ASaveWritesTheBytesEncodedAheadUnderTheSameNameAndPixels) {
  const EncodingCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("old") && QDir(dir.path()).mkpath("new"));
  std::shared_ptr<DRPainting> painting = PaintingOf(c.image);
  ASSERT_TRUE(painting);
  painting->setSaveImageFormat(c.format);

  painting->startEncoding();
  DRPaintingEncoding::waitForBackground();
  ASSERT_TRUE(painting->encoding());
  EXPECT_TRUE(painting->encoding()->isEncoded());

  const QString old = SavedTheOldWay(painting, dir.filePath("old"));
  ASSERT_FALSE(old.isEmpty());
  const std::shared_ptr<DRPainting> saved = painting->copy();
  EXPECT_EQ(saved->encoding(), painting->encoding());
  CSError error;
  ASSERT_TRUE(saved->saveTo(dir.filePath("new"), &error)) << error.reason().toStdString();
  EXPECT_EQ(QFileInfo(saved->filePath()).fileName(), QFileInfo(old).fileName());
  EXPECT_EQ(QFileInfo(saved->filePath()).dir().path(), QDir(dir.filePath("new")).path());
  const QImage before = Reread(old), after = Reread(saved->filePath());
  ASSERT_FALSE(after.isNull());
  EXPECT_TRUE(ImagesMatch(after, before, 0, c.name));
  if (c.exact) EXPECT_TRUE(ImagesMatch(after, c.image, 0, c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PaintingEncoding,
    ::testing::Values(EncodingCase{"photograph", PhotoLike(120, 90), kImageFormatNone, true},
                      EncodingCase{"alpha", WithAlpha(40, 30), kImageFormatNone, false},
                      EncodingCase{"flat", Solid(64, 48, QColor(10, 200, 90)), kImageFormatPNG, true},
                      EncodingCase{"pixel", Solid(1, 1, QColor(255, 0, 128)), kImageFormatNone, true},
                      EncodingCase{"jpeg", PhotoLike(48, 32), kImageFormatJPEG, false},
                      EncodingCase{"tiff", WithAlpha(33, 17), kImageFormatTIFF, false}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// Each way the pixels change makes the bytes encoded before stale: the save
// writes the pixels as they are now.
TEST(PaintingEncodingEdits, APaintingChangedAfterItsEncodingIsSavedAsChanged) {
  struct Change {
    const char* name;
    std::function<void(DRPainting&)> change;
    QImage expected;
  };
  const QImage original = Solid(20, 10, QColor(0, 0, 255));
  const QImage green = Solid(20, 10, QColor(0, 255, 0));
  const Change changes[] = {
      {"edit", [](DRPainting& p) { ASSERT_TRUE(p.fillWithColor(0x6400FF00, nullptr, QPointF())); }, green},
      {"setImage", [&](DRPainting& p) { p.setImage(CSImage::initWithCGImage(green, QSizeF(0, 0))); }, green},
      {"replacePixmap",
       [&](DRPainting& p) { p.replacePixmap(CSPixmap::initWithImage(CSImage::initWithCGImage(green, QSizeF(0, 0)))); },
       green},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<DRPainting> painting = PaintingOf(original);
    painting->startEncoding();
    DRPaintingEncoding::waitForBackground();
    const std::shared_ptr<DRPaintingEncoding> before = painting->encoding();
    ASSERT_TRUE(before && before->isEncoded());
    const uint64_t count = painting->editCount();
    c.change(*painting);
    EXPECT_GT(painting->editCount(), count);
    // A copy made now carries no bytes of the old pixels.
    EXPECT_NE(painting->copy()->encoding(), before);

    QTemporaryDir dir;
    CSError error;
    ASSERT_TRUE(painting->saveTo(dir.path(), &error)) << error.reason().toStdString();
    EXPECT_TRUE(ImagesMatch(Reread(painting->filePath()), c.expected, 0, c.name));
  }
}

// One encoding serves every save until the painting matches a saved file.
TEST(PaintingEncodingEdits, BytesAreKeptThroughSavesUntilThePaintingMatchesItsFile) {
  std::shared_ptr<DRPainting> painting = PaintingOf(PhotoLike(30, 20));
  painting->startEncoding();
  DRPaintingEncoding::waitForBackground();
  const std::shared_ptr<DRPaintingEncoding> encoding = painting->encoding();
  ASSERT_TRUE(encoding && encoding->isEncoded());
  QTemporaryDir dir;
  for (const char* folder : {"autosave", "save"}) {
    ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
    const std::shared_ptr<DRPainting> saved = painting->copy();
    CSError error;
    ASSERT_TRUE(saved->saveTo(dir.filePath(folder), &error));
    EXPECT_EQ(painting->encoding(), encoding) << folder;
    EXPECT_TRUE(encoding->isEncoded()) << folder;
  }
  painting->setFilePath(dir.filePath("save/" + painting->fileName()));
  painting->setMatchesFile(true);
  EXPECT_FALSE(painting->encoding());
  // Matching its file, it needs none.
  painting->startEncoding();
  EXPECT_FALSE(painting->encoding());
}

// The bytes held in the background stay within the limit; a save encodes
// what was left out, keeps it while it writes, and lets it go afterwards.
TEST(PaintingEncodingEdits, HeldBytesStayWithinTheLimit) {
  const int64_t heldBefore = DRPaintingEncoding::heldBytes();
  const LimitScope limit(heldBefore);
  std::shared_ptr<DRPainting> painting = PaintingOf(PhotoLike(64, 64));
  painting->startEncoding();
  DRPaintingEncoding::waitForBackground();
  ASSERT_TRUE(painting->encoding());
  EXPECT_FALSE(painting->encoding()->isEncoded());
  EXPECT_EQ(DRPaintingEncoding::heldBytes(), heldBefore);

  const std::shared_ptr<DRPaintingEncoding> forSave = painting->encodingForSave();
  ASSERT_EQ(forSave, painting->encoding());
  DRPaintingEncoding::finish({forSave});
  EXPECT_TRUE(forSave->isEncoded());
  QTemporaryDir dir;
  CSError error;
  ASSERT_TRUE(painting->saveTo(dir.path(), &error)) << error.reason().toStdString();
  EXPECT_TRUE(ImagesMatch(Reread(painting->filePath()), PhotoLike(64, 64), 0, "limited"));
  EXPECT_FALSE(forSave->isEncoded());
  EXPECT_EQ(DRPaintingEncoding::heldBytes(), heldBefore);
}

// A painting a save copies from its file, or that could not be read, is
// never encoded.
TEST(PaintingEncodingEdits, OnlyPicturesASaveWritesFromPixelsAreEncoded) {
  QTemporaryDir dir;
  const QString source = dir.filePath("photo.png");
  ASSERT_TRUE(PhotoLike(16, 16).save(source));
  std::shared_ptr<DRPainting> fromFile = DRPainting::paintingFromFile(source, nullptr);
  ASSERT_TRUE(fromFile);
  fromFile->startEncoding();
  EXPECT_FALSE(fromFile->encoding());
  EXPECT_FALSE(fromFile->encodingForSave());
  // Edited, it no longer matches its file.
  ASSERT_TRUE(fromFile->flipVertical());
  EXPECT_TRUE(fromFile->encodingForSave());

  std::shared_ptr<DRPainting> missing = PaintingOf(Solid(4, 4, Qt::red));
  missing->setFilePath(dir.filePath("gone.png"));
  missing->setMatchesFile(false);
  missing->setLoadFailed(true);
  EXPECT_FALSE(missing->encodingForSave());
}

// Bitmaps put into a drawing (a paste, a conversion) have their pictures
// encoded from then on, those in groups too; a package save writes them all.
TEST(PaintingEncodingEdits, PicturesPutIntoADrawingAreEncodedAndSavedWithTheirPixels) {
  FakeModelServices services;
  FakeDocumentHost host;
  DRDrawing drawing;
  drawing.setDocumentHost(&host);
  const QImage pictures[] = {PhotoLike(50, 40), WithAlpha(20, 20), Solid(3, 5, QColor(1, 2, 3))};
  DRElementList added;
  std::vector<std::shared_ptr<DRPainting>> paintings;
  for (const QImage& picture : pictures) {
    paintings.push_back(PaintingOf(picture));
    added.push_back(std::make_unique<DRElementBitmap>(paintings.back()));
  }
  // The last in a group.
  DRElementList members;
  members.push_back(std::move(added.back()));
  added.pop_back();
  added.push_back(std::make_unique<DRElementGroup>(std::move(members)));
  ASSERT_TRUE(drawing.appendElements(std::move(added)));

  std::vector<std::shared_ptr<DRPainting>> shown;
  ForEachPainting(drawing.elements(), [&](const std::shared_ptr<DRPainting>& p) { shown.push_back(p); });
  ASSERT_EQ(shown.size(), 3u);
  DRPaintingEncoding::waitForBackground();
  for (const auto& painting : shown) {
    ASSERT_TRUE(painting->encoding());
    EXPECT_TRUE(painting->encoding()->isEncoded());
  }

  QTemporaryDir dir;
  const QString package = dir.filePath("pasted.TWdraw");
  drawing.setCreatePreview(false);
  ASSERT_TRUE(drawing.saveNative(package, false, nullptr));
  for (size_t i = 0; i < shown.size(); ++i) {
    const QString file = package + "/Images/" + shown[i]->guid() + ".png";
    EXPECT_TRUE(ImagesMatch(Reread(file), pictures[i], 0, "package")) << file.toStdString();
  }
}

// The window's thread handling an event holds background work back until
// its loop waits again; a hurry lets it run at once.
TEST(IdleWork, WaitsWhileTheWindowsThreadHandlesAnEvent) {
  std::atomic<int> ran{0};
  std::atomic<bool> ranWhileBusy{false};
  std::atomic<bool> busy{false};
  QEventLoop loop;
  QTimer::singleShot(0, [&] {
    busy = true;
    StartIdleWork(
        [&] {
          if (busy) ranWhileBusy = true;
          ++ran;
        },
        0);
    // The window's thread stays at work a while.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    while (std::chrono::steady_clock::now() < end) {
    }
    busy = false;
  });
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (ran > 0) loop.quit();
  });
  poll.start(5);
  loop.exec();
  EXPECT_EQ(ran.load(), 1);
  EXPECT_FALSE(ranWhileBusy.load());

  // Hurried, it runs while the thread is still at work.
  std::atomic<bool> hurried{false};
  QTimer::singleShot(0, [&] {
    StartIdleWork([&] { hurried = true; }, 0);
    const IdleWorkHurry hurry;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!hurried && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  });
  QEventLoop second;
  QTimer::singleShot(0, &second, &QEventLoop::quit);
  second.exec();
  EXPECT_TRUE(hurried.load());
}

}  // namespace
