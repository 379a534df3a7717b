// The pictures of a package decoded on the pool's threads: the queue on its
// own, then the open of a package with pictures, what waits for them, what
// draws them before they are taken, and the notice of a missing one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "model/DRDrawing.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementGroup.h"
#include "model/DRElementRectangle.h"
#include "model/DRPictureDecoding.h"
#include "model/DrawingPainter.h"
#include "model/ElementBuilders.h"
#include "model/ElementTestSupport.h"
#include "model/FakeCanvasHost.h"
#include "model/FakeDocumentHost.h"
#include "model/FakeDrawingWindow.h"
#include "model/FakeModelServices.h"
#include "platform/AtomicSwap.h"
#include "support/CSAlertPresenter.h"
#include "testkit/ImageCompare.h"
#include "testkit/TestFiles.h"

namespace {

// ---- The queue ---------------------------------------------------------------------------------

constexpr int kQueued = 64;
std::array<std::atomic<int>, kQueued> g_loads;

// Picture "n" is pattern n; "bad-n" cannot be read. Each load is counted.
CSImage CountingLoader(const QString& path) {
  const bool bad = path.startsWith(QStringLiteral("bad-"));
  const int number = (bad ? path.mid(4) : path).toInt();
  if (number >= 0 && number < kQueued) g_loads[size_t(number)].fetch_add(1);
  if (bad) return {};
  return CSImage::initWithCGImage(PatternImage(8, 6, number), QSizeF(0, 0));
}

QString QueuedPath(int number) {
  return (number % 16 == 5 ? QStringLiteral("bad-") : QString()) + QString::number(number);
}

// Sets how many pool threads decode while it lives.
class PoolThreadsScope {
 public:
  explicit PoolThreadsScope(int threads) : m_previous(DRPictureDecoding::setPoolThreads(threads)) {}
  ~PoolThreadsScope() { DRPictureDecoding::setPoolThreads(m_previous); }

 private:
  int m_previous;
};

class PictureDecodingQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& loads : g_loads) loads.store(0);
  }
};

TEST_F(PictureDecodingQueueTest, EachPictureDecodesOnceWhicheverThreadsAskForIt) {
  DRPictureDecoding decoding(CountingLoader);
  std::vector<std::shared_ptr<const DRPictureDecoding::Picture>> pictures;
  for (int i = 0; i < kQueued; ++i) pictures.push_back(decoding.add(QueuedPath(i)));
  std::atomic<int> done{0};
  const bool already = decoding.finishAdding([&done] { done.fetch_add(1); });

  // Three threads ask for every picture, each in an order of its own, while
  // the pool decodes them and this thread waits for all.
  std::vector<std::thread> askers;
  std::array<std::atomic<int>, 3> wrong{};
  for (int a = 0; a < 3; ++a) {
    askers.emplace_back([&, a] {
      for (int step = 0; step < kQueued; ++step) {
        const int i = a == 0 ? step : a == 1 ? kQueued - 1 - step : (step * 7) % kQueued;
        const CSImage image = pictures[size_t(i)]->image();
        const bool bad = QueuedPath(i).startsWith(QStringLiteral("bad-"));
        if (image.isNull() != bad) wrong[size_t(a)].fetch_add(1);
      }
    });
  }
  decoding.waitForAll();
  for (std::thread& asker : askers) asker.join();

  for (int a = 0; a < 3; ++a) EXPECT_EQ(wrong[size_t(a)].load(), 0) << a;
  for (int i = 0; i < kQueued; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_loads[size_t(i)].load(), 1);
    EXPECT_TRUE(pictures[size_t(i)]->isDecoded());
    if (!QueuedPath(i).startsWith(QStringLiteral("bad-"))) {
      EXPECT_TRUE(ImagesMatch(pictures[size_t(i)]->image().renderedBitmap(QSize(8, 6)), PatternImage(8, 6, i), 0,
                              QStringLiteral("decoding-queued")));
    }
  }
  EXPECT_EQ(decoding.failures(), kQueued / 16);
  EXPECT_EQ(done.load() + (already ? 1 : 0), 1);
}

TEST_F(PictureDecodingQueueTest, WithoutPoolThreadsOnlyWhatIsAskedForDecodes) {
  const PoolThreadsScope threads(0);
  DRPictureDecoding decoding(CountingLoader);
  std::vector<std::shared_ptr<const DRPictureDecoding::Picture>> pictures;
  for (int i = 0; i < 4; ++i) pictures.push_back(decoding.add(QueuedPath(i)));
  int done = 0;
  EXPECT_FALSE(decoding.finishAdding([&done] { ++done; }));

  EXPECT_FALSE(pictures[2]->image().isNull());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g_loads[size_t(i)].load(), i == 2 ? 1 : 0) << i;
    EXPECT_EQ(pictures[size_t(i)]->isDecoded(), i == 2) << i;
  }
  EXPECT_EQ(done, 0);

  decoding.waitForAll();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g_loads[size_t(i)].load(), 1) << i;
  EXPECT_EQ(done, 1);
}

TEST_F(PictureDecodingQueueTest, AfterStopPicturesStillDecodeWhenAskedAndNoNewsCome) {
  const PoolThreadsScope threads(0);
  int done = 0;
  std::shared_ptr<const DRPictureDecoding::Picture> kept;
  {
    DRPictureDecoding decoding(CountingLoader);
    kept = decoding.add(QueuedPath(1));
    decoding.add(QueuedPath(2));
    EXPECT_FALSE(decoding.finishAdding([&done] { ++done; }));
    decoding.stop();
    decoding.waitForAll();
    EXPECT_EQ(g_loads[2].load(), 0);
  }
  // The queue is gone; the picture handed out is not.
  EXPECT_TRUE(ImagesMatch(kept->image().renderedBitmap(QSize(8, 6)), PatternImage(8, 6, 1), 0,
                          QStringLiteral("decoding-stopped")));
  EXPECT_EQ(g_loads[1].load(), 1);
  EXPECT_EQ(done, 0);
}

TEST_F(PictureDecodingQueueTest, AddingFinishedAfterEveryPictureDecodedAnswersAtOnce) {
  DRPictureDecoding decoding(CountingLoader);
  const auto first = decoding.add(QueuedPath(0));
  const auto second = decoding.add(QueuedPath(5));
  EXPECT_FALSE(first->image().isNull());
  EXPECT_TRUE(second->image().isNull());
  bool called = false;
  EXPECT_TRUE(decoding.finishAdding([&called] { called = true; }));
  EXPECT_FALSE(called);
  EXPECT_EQ(decoding.failures(), 1);
}

// The first picture's load waits for the gate; the order of the loads is kept.
std::mutex g_orderLock;
std::vector<int> g_order;
std::atomic<bool> g_firstEntered{false};
std::atomic<bool> g_gateOpen{false};

CSImage GatedLoader(const QString& path) {
  if (path == QStringLiteral("0")) {
    g_firstEntered.store(true);
    while (!g_gateOpen.load()) std::this_thread::yield();
  }
  {
    const std::lock_guard<std::mutex> lock(g_orderLock);
    g_order.push_back(path.toInt());
  }
  return CountingLoader(path);
}

TEST_F(PictureDecodingQueueTest, AHurriedPictureIsTakenUpBeforeThoseAddedBeforeIt) {
  const PoolThreadsScope threads(1);
  g_order.clear();
  g_firstEntered.store(false);
  g_gateOpen.store(false);
  DRPictureDecoding decoding(GatedLoader);
  std::vector<std::shared_ptr<const DRPictureDecoding::Picture>> pictures;
  for (int i = 0; i < 10; ++i) pictures.push_back(decoding.add(QString::number(i)));
  // The one pool thread is busy with the first picture.
  while (!g_firstEntered.load()) std::this_thread::yield();
  pictures[7]->hurry();
  pictures[7]->hurry();
  g_gateOpen.store(true);
  for (const auto& picture : pictures) {
    while (!picture->isDecoded()) std::this_thread::yield();
  }
  const std::lock_guard<std::mutex> lock(g_orderLock);
  EXPECT_EQ(g_order, (std::vector<int>{0, 7, 1, 2, 3, 4, 5, 6, 8, 9}));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(g_loads[size_t(i)].load(), 1) << i;
}

// ---- The open of a package ---------------------------------------------------------------------

constexpr int kPictures = 24;
constexpr QSize kPictureSize(24, 16);
const QRectF kPage(0, 0, 320, 240);

// Where picture i stands: six across, four down, 50 points apart.
QRectF PictureRect(int i) {
  return QRectF(10 + 50 * (i % 6), 10 + 55 * (i / 6), kPictureSize.width(), kPictureSize.height());
}

std::vector<CSRecordingAlertPresenter::Alert> TakeAlerts() {
  CSRecordingAlertPresenter& presenter = CSRecordingAlertPresenter::shared();
  std::vector<CSRecordingAlertPresenter::Alert> alerts = presenter.alerts();
  presenter.clear();
  return alerts;
}

// The bitmaps of the drawing, groups searched, in list order.
std::vector<DRElementBitmap*> Bitmaps(const DRElementList& elements) {
  std::vector<DRElementBitmap*> bitmaps;
  for (const auto& element : elements) {
    if (auto* group = dynamic_cast<DRElementGroup*>(element.get())) {
      for (DRElementBitmap* inner : Bitmaps(group->subelements())) bitmaps.push_back(inner);
    } else if (auto* bitmap = dynamic_cast<DRElementBitmap*>(element.get())) {
      bitmaps.push_back(bitmap);
    }
  }
  return bitmaps;
}

bool AnyLoading(const DRDrawing& drawing) {
  for (const DRElementBitmap* bitmap : Bitmaps(drawing.elements())) {
    if (bitmap->painting() && bitmap->painting()->isLoading()) return true;
  }
  return false;
}

QImage Rendering(const DRDrawing& drawing, const QRectF& area = kPage, bool inBands = false) {
  return RenderDrawing(drawing, area, area.size().toSize(), DRPaintMode::Image, nullptr, nullptr, Qt::white,
                       QSizeF(1, 1), false, inBands);
}

class PictureDecodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    TakeAlerts();
    services.autosavePreference = false;
  }
  void TearDown() override { TakeAlerts(); }

  using Window = FakeDrawingWindow;

  QString path(const QString& name) const { return folder.filePath(name); }

  // A drawing of kPictures pictures, each of a PNG of its own, between
  // many translucent rectangles (enough for a rendering in bands), and a
  // group holding a picture that shows the first painting again.
  void fill(DRDrawing& drawing) {
    DRElementList& elements = drawing.mutableElements();
    for (int i = 0; i < 1000; ++i) {
      auto rect = Placed(std::make_unique<DRElementRectangle>(),
                         PtRect((i * 37) % 300, (i * 53) % 220, 5 + i % 17, 4 + i % 13));
      rect->setFillKolor(MakeKolor((i * 40) % 256, (i * 90) % 256, (i * 20) % 256, 40));
      elements.push_back(std::move(rect));
      if (i % 40 != 7 || i / 40 >= kPictures) continue;
      const int picture = i / 40;
      const QString file = QDir(folder.path()).filePath(QStringLiteral("picture-%1.png").arg(picture));
      WriteBytes(file, EncodeImage(PatternImage(kPictureSize.width(), kPictureSize.height(), picture), "png"));
      bool canceled = false;
      std::shared_ptr<DRPainting> painting = DRPainting::paintingFromFile(file, &canceled);
      ASSERT_TRUE(painting);
      auto bitmap = std::make_unique<DRElementBitmap>(painting);
      bitmap->setFrame(ConvertViewRect(PictureRect(picture)));
      elements.push_back(std::move(bitmap));
    }
    DRElementList members;
    auto again = std::make_unique<DRElementBitmap>(Bitmaps(elements).front()->painting());
    again->setFrame(PtRect(280, 200, 24, 16));
    members.push_back(std::move(again));
    members.push_back(Placed(std::make_unique<DRElementRectangle>(), PtRect(290, 210, 20, 20)));
    elements.push_back(std::make_unique<DRElementGroup>(std::move(members)));
  }

  // Saves the drawing of fill() as a package; its rendering in `rendering`.
  QString savePackage(const QString& name, QImage* rendering = nullptr) {
    DRDrawing drawing;
    fill(drawing);
    if (rendering) *rendering = Rendering(drawing);
    const QString package = path(name);
    CSError error;
    EXPECT_TRUE(drawing.saveNative(package, false, &error)) << error.reason().toStdString();
    return package;
  }

  // The file of picture i in the package.
  static QString pictureFile(const QString& package, DRDrawing& drawing, int i) {
    return package + QStringLiteral("/Images/") + Bitmaps(drawing.elements())[size_t(i)]->painting()->fileName();
  }

  // Runs the queued calls until the drawing's bitmaps have all taken their
  // pictures; false after a minute.
  static bool settle(const DRDrawing& drawing) {
    QElapsedTimer timer;
    timer.start();
    while (AnyLoading(drawing) && timer.elapsed() < 60000) {
      QCoreApplication::sendPostedEvents();
      std::this_thread::yield();
    }
    QCoreApplication::sendPostedEvents();
    return !AnyLoading(drawing);
  }

  static void expectPicturesOf(DRDrawing& drawing) {
    const std::vector<DRElementBitmap*> bitmaps = Bitmaps(drawing.elements());
    ASSERT_EQ(bitmaps.size(), size_t(kPictures + 1));
    for (size_t i = 0; i < bitmaps.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(bitmaps[i]->painting());
      EXPECT_FALSE(bitmaps[i]->painting()->loadFailed());
      const QImage pixels = bitmaps[i]->painting()->image().renderedBitmap(kPictureSize);
      EXPECT_TRUE(ImagesMatch(pixels.convertToFormat(QImage::Format_ARGB32),
                              PatternImage(kPictureSize.width(), kPictureSize.height(), i < size_t(kPictures) ? int(i) : 0),
                              0, QStringLiteral("decoding-picture")));
    }
  }

  FakeModelServices services;
  SettingsScope settings;
  QTemporaryDir folder;
};

TEST_F(PictureDecodingTest, AnOpenDrawsThePicturesWholeWhileTheyDecodeAndEachBitmapTakesItsOwn) {
  QImage expected;
  const QString package = savePackage(QStringLiteral("Open.TWdraw"), &expected);
  Window window;
  ASSERT_TRUE(window.drawing->loadNativeFile(package));
  // Drawn at once, in bands on the pool's threads as the pictures decode
  // there: every picture whole.
  EXPECT_TRUE(ImagesMatch(Rendering(*window.drawing, kPage, true), expected, 0, QStringLiteral("decoding-open")));
  // The rest decode on the pool; every bitmap then takes its own.
  ASSERT_TRUE(settle(*window.drawing));
  expectPicturesOf(*window.drawing);
  EXPECT_TRUE(ImagesMatch(Rendering(*window.drawing), expected, 0, QStringLiteral("decoding-taken")));
  EXPECT_TRUE(TakeAlerts().empty());
}

TEST_F(PictureDecodingTest, APaintWaitsOnlyForThePicturesItShows) {
  QImage expected;
  const QString package = savePackage(QStringLiteral("View.TWdraw"), &expected);
  const PoolThreadsScope threads(0);
  Window window;
  ASSERT_TRUE(window.drawing->loadNativeFile(package));
  EXPECT_TRUE(AnyLoading(*window.drawing));
  const QRectF view = PictureRect(0).adjusted(-2, -2, 2, 2);
  EXPECT_TRUE(ImagesMatch(Rendering(*window.drawing, view), expected.copy(view.toRect()), 2,
                          QStringLiteral("decoding-view")));

  // Only the picture in view was read: with the files gone, the others
  // are missing.
  std::vector<QString> files;
  for (int i = 0; i < kPictures; ++i) files.push_back(pictureFile(package, *window.drawing, i));
  for (const QString& file : files) ASSERT_TRUE(QFile::remove(file)) << file.toStdString();
  EXPECT_TRUE(TakeAlerts().empty());
  window.drawing->waitForPictures();
  EXPECT_FALSE(AnyLoading(*window.drawing));
  const std::vector<DRElementBitmap*> bitmaps = Bitmaps(window.drawing->elements());
  for (size_t i = 0; i < bitmaps.size(); ++i)
    EXPECT_EQ(bitmaps[i]->painting()->loadFailed(), i != 0 && i != size_t(kPictures)) << i;
  QCoreApplication::sendPostedEvents();
  const auto alerts = TakeAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, QStringLiteral("Missing image."));
}

// A save, an export and a rendering of the whole drawing right after the
// open, before any picture has decoded: each has every picture whole, and
// afterwards the drawing no longer needs the package it was read from.
TEST_F(PictureDecodingTest, WhatTakesTheWholeDrawingRightAfterTheOpenWaitsForThePictures) {
  const QString package = savePackage(QStringLiteral("Source.TWdraw"));
  // The images exported from the drawing with its pictures all taken.
  QImage trimmed, whole;
  {
    Window reference;
    ASSERT_TRUE(reference.drawing->loadNativeFile(package));
    reference.drawing->waitForPictures();
    ASSERT_FALSE(AnyLoading(*reference.drawing));
    const CSImage fromArea = reference.drawing->createDrawingImage(false);
    const CSImage fromOrigin = reference.drawing->createDrawingImage(true);
    trimmed = fromArea.renderedBitmap(fromArea.size().toSize()).convertToFormat(QImage::Format_ARGB32);
    whole = fromOrigin.renderedBitmap(fromOrigin.size().toSize()).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(trimmed.isNull() || whole.isNull());
  }
  enum Action { kSave, kSaveImage, kExportImage, kPdf };
  for (const Action action : {kSave, kSaveImage, kExportImage, kPdf}) {
    SCOPED_TRACE(int(action));
    const QString opened = path(QStringLiteral("Opened-%1.TWdraw").arg(int(action)));
    ASSERT_TRUE(CopyItemTree(package, opened, false));
    const PoolThreadsScope threads(0);
    Window window;
    ASSERT_TRUE(window.drawing->loadNativeFile(opened));
    ASSERT_TRUE(AnyLoading(*window.drawing));
    const QString saved = path(QStringLiteral("Saved-%1.TWdraw").arg(int(action)));
    const QString image = path(QStringLiteral("Saved-%1.png").arg(int(action)));
    CSError error;
    QImage exported;
    switch (action) {
      case kSave:
        ASSERT_TRUE(window.drawing->saveNative(saved, false, &error)) << error.reason().toStdString();
        break;
      case kSaveImage:
        ASSERT_TRUE(window.drawing->saveCore(image, false, &error)) << error.reason().toStdString();
        exported = QImage(image).convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(ImagesMatch(exported, trimmed, 0, QStringLiteral("decoding-saved-image")));
        break;
      case kExportImage: {
        const CSImage made = window.drawing->createDrawingImage(true);
        exported = made.renderedBitmap(made.size().toSize()).convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(ImagesMatch(exported, whole, 0, QStringLiteral("decoding-exported")));
        break;
      }
      case kPdf:
        EXPECT_FALSE(window.drawing->pdfOfDrawing().isEmpty());
        break;
    }
    EXPECT_FALSE(AnyLoading(*window.drawing));
    // The package opened is gone: the pictures were all read before.
    ASSERT_TRUE(RemoveItemTree(opened));
    expectPicturesOf(*window.drawing);
    if (action == kSave) {
      Window reopened;
      ASSERT_TRUE(reopened.drawing->loadNativeFile(saved));
      reopened.drawing->waitForPictures();
      expectPicturesOf(*reopened.drawing);
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(TakeAlerts().empty());
  }
}

// A picture that cannot be read (bytes that are no picture, a file gone)
// gives the notice once the pictures are decoded, and saves as it was.
TEST_F(PictureDecodingTest, APictureThatCannotBeReadGivesTheNoticeOnceThePicturesAreDecoded) {
  const QString package = savePackage(QStringLiteral("Bad.TWdraw"));
  for (const bool gone : {false, true}) {
    for (const int threads : {-1, 0}) {
      SCOPED_TRACE(testing::Message() << "gone " << gone << " threads " << threads);
      const QString opened = path(QStringLiteral("Bad-%1-%2.TWdraw").arg(gone).arg(threads));
      ASSERT_TRUE(CopyItemTree(package, opened, false));
      QString broken;
      {
        Window probe;
        ASSERT_TRUE(probe.drawing->loadNativeFile(opened));
        probe.drawing->waitForPictures();
        broken = pictureFile(opened, *probe.drawing, 3);
      }
      QCoreApplication::sendPostedEvents();
      ASSERT_TRUE(TakeAlerts().empty());
      if (gone)
        ASSERT_TRUE(QFile::remove(broken));
      else
        WriteBytes(broken, QByteArray("this is no picture at all"));

      const PoolThreadsScope scope(threads);
      Window window;
      ASSERT_TRUE(window.drawing->loadNativeFile(opened));
      // Without pool threads nothing has decoded: the notice waits.
      if (threads == 0) EXPECT_TRUE(TakeAlerts().empty());
      window.drawing->waitForPictures();
      QCoreApplication::sendPostedEvents();
      const auto alerts = TakeAlerts();
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0].message, QStringLiteral("Missing image."));
      EXPECT_EQ(alerts[0].moreInfo,
                QStringLiteral("One or more images could not be loaded from the file. It will be opened anyway."));
      const std::vector<DRElementBitmap*> bitmaps = Bitmaps(window.drawing->elements());
      for (size_t i = 0; i < bitmaps.size(); ++i) EXPECT_EQ(bitmaps[i]->painting()->loadFailed(), i == 3) << i;

      // Saved again, a file that is no picture is carried over as it is.
      const QString again = path(QStringLiteral("BadAgain-%1-%2.TWdraw").arg(gone).arg(threads));
      CSError error;
      ASSERT_TRUE(window.drawing->saveNative(again, false, &error)) << error.reason().toStdString();
      const QString copied = again + QStringLiteral("/Images/") + QFileInfo(broken).fileName();
      EXPECT_EQ(QFileInfo::exists(copied), !gone);
      if (!gone) EXPECT_EQ(ReadBytes(copied), QByteArray("this is no picture at all"));
    }
  }
}

// The news that the pictures are decoded comes through the event loop: a
// drawing closed before it arrives gets no notice; one left open does.
TEST_F(PictureDecodingTest, ADrawingClosedBeforeItsPicturesAreDecodedGetsNoNotice) {
  const QString package = savePackage(QStringLiteral("Closed.TWdraw"));
  {
    Window probe;
    ASSERT_TRUE(probe.drawing->loadNativeFile(package));
    probe.drawing->waitForPictures();
    ASSERT_TRUE(QFile::remove(pictureFile(package, *probe.drawing, 5)));
  }
  QCoreApplication::sendPostedEvents();
  TakeAlerts();
  const PoolThreadsScope threads(0);
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed);
    auto window = std::make_unique<Window>();
    ASSERT_TRUE(window->drawing->loadNativeFile(package));
    // Each picture decoded through a copy of its painting: the last sends
    // the news.
    for (DRElementBitmap* bitmap : Bitmaps(window->drawing->elements())) (void)bitmap->painting()->copy()->image();
    EXPECT_TRUE(AnyLoading(*window->drawing));
    if (closed) window.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(TakeAlerts().size(), closed ? 0u : 1u);
    if (window) EXPECT_FALSE(AnyLoading(*window->drawing));
  }
}

}  // namespace
