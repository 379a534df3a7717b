// Clipboard data whose pictures are made after the copy: where promised
// types stand, who makes them and when, what a maker that fails answers,
// what is left at quit; and the scale of a copy's picture.

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <chrono>
#include <latch>
#include <semaphore>
#include <stdexcept>
#include <thread>

#include "interchange/ClipboardRecords.h"
#include "model/DRElementRectangle.h"
#include "model/ElementSketch.h"
#include "testkit/LogCapture.h"
#include "ui/shell/CopyPictures.h"
#include "ui/shell/DRClipboardPromise.h"

namespace {

using MadeOn = DRClipboardPromise::MadeOn;

const QString kPdf = QStringLiteral("application/pdf");
const QString kTiff = QStringLiteral("image/tiff");
const QString kPng = QStringLiteral("image/png");

}  // namespace

TEST(ClipboardPromise, PromisedTypesKeepTheirPlaceAndAreMadeWhereAsked) {
  DRClipboardPromise data;
  std::atomic<int> asked{0};
  QThread* askerThread = nullptr;
  data.setData(QStringLiteral("a/first"), "1");
  data.promise(
      QStringLiteral("p/pool"), [] { return QByteArray("pool"); }, 4, MadeOn::pool);
  data.promise(
      QStringLiteral("p/asker"),
      [&] {
        ++asked;
        askerThread = QThread::currentThread();
        return QByteArray("asker");
      },
      4, MadeOn::asker);
  data.setData(QStringLiteral("a/last"), "2");
  EXPECT_EQ(data.formats(), (QStringList{QStringLiteral("a/first"), QStringLiteral("p/pool"), QStringLiteral("p/asker"),
                                         QStringLiteral("a/last")}));
  EXPECT_TRUE(data.hasFormat(QStringLiteral("p/asker")));
  // Made on the asking thread, and only once asked for.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(data.data(QStringLiteral("p/pool")), QByteArray("pool"));
  EXPECT_EQ(data.data(QStringLiteral("p/asker")), QByteArray("asker"));
  EXPECT_EQ(data.data(QStringLiteral("p/asker")), QByteArray("asker"));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(askerThread, QThread::currentThread());
  EXPECT_EQ(data.data(QStringLiteral("a/last")), QByteArray("2"));
}

TEST(ClipboardPromise, AMakerThatThrowsAnswersNothingAndLogsCopyFailed) {
  for (const MadeOn madeOn : {MadeOn::pool, MadeOn::asker}) {
    SCOPED_TRACE(madeOn == MadeOn::pool ? "pool" : "asker");
    LogCapture log;
    DRClipboardPromise data;
    data.promise(
        kPng, []() -> QByteArray { throw std::runtime_error("no pixels"); }, 4, madeOn);
    EXPECT_TRUE(data.data(kPng).isEmpty());
    EXPECT_TRUE(data.isMade(kPng));
    EXPECT_TRUE(log.text().contains(QStringLiteral("Copy failed"))) << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(QStringLiteral("no pixels"))) << log.text().toStdString();
  }
}

// A type a pool thread is making is waited for, not made a second time.
TEST(ClipboardPromise, AskingWaitsForAMakingUnderWay) {
  DRClipboardPromise data;
  std::latch started(1), release(1);
  std::atomic<int> made{0};
  data.promise(
      kPng,
      [&] {
        ++made;
        started.count_down();
        release.wait();
        return QByteArray("done");
      },
      4, MadeOn::pool);
  started.wait();
  EXPECT_FALSE(data.isMade(kPng));
  std::thread releaser([&] { release.count_down(); });
  EXPECT_EQ(data.data(kPng), QByteArray("done"));
  releaser.join();
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(data.isMade(kPng));
}

TEST(ClipboardPromise, AtQuitWhatIsNotMadeAndLargerThanOneRequestIsLeftOut) {
  DRClipboardPromise data;
  std::atomic<int> bigMakes{0};
  data.setData(g_elementsUti, "records");
  data.promise(
      kPdf, [&] { return QByteArray(++bigMakes, 'p'); }, kClipboardRequestBytes + 1, MadeOn::asker);
  data.promise(
      kTiff, [] { return QByteArray("made before"); }, kClipboardRequestBytes + 1, MadeOn::asker);
  data.promise(
      kPng, [] { return QByteArray("small"); }, kClipboardRequestBytes, MadeOn::asker);
  ASSERT_EQ(data.data(kTiff), QByteArray("made before"));
  data.applicationWillQuit();
  EXPECT_EQ(data.formats(), (QStringList{g_elementsUti, kTiff, kPng}));
  EXPECT_FALSE(data.hasFormat(kPdf));
  EXPECT_TRUE(data.data(kPdf).isEmpty());
  EXPECT_EQ(bigMakes, 0);
  EXPECT_EQ(data.data(kTiff), QByteArray("made before"));
  EXPECT_EQ(data.data(kPng), QByteArray("small"));
}

// At quit a large type a pool thread is making is given up too: its making
// is told to stop, and it answers nothing however its maker ends; a small
// one is made as before, and not stopped.
TEST(ClipboardPromise, AtQuitALargeTypeUnderWayIsStoppedAndAnswersNothing) {
  struct Case {
    const char* name;
    qint64 sourceBytes;
    bool stopped;
  };
  for (const Case& row : {Case{"larger than a request", kClipboardRequestBytes + 1, true},
                          Case{"within a request", kClipboardRequestBytes, false}}) {
    SCOPED_TRACE(row.name);
    DRClipboardPromise data;
    // Shared with the maker, which may still be ending after the case.
    struct Making {
      std::latch started{1};
      std::binary_semaphore stop{0};
      std::atomic<int> stops{0};
    };
    const auto making = std::make_shared<Making>();
    data.promise(
        kPng,
        [making] {
          making->started.count_down();
          // Ends as soon as it is told to stop, or is let go.
          (void)making->stop.try_acquire_for(std::chrono::seconds(20));
          return QByteArray("made");
        },
        row.sourceBytes, MadeOn::pool,
        [making] {
          ++making->stops;
          making->stop.release();
        });
    making->started.wait();
    data.applicationWillQuit();
    EXPECT_EQ(making->stops, row.stopped ? 1 : 0);
    EXPECT_EQ(data.hasFormat(kPng), !row.stopped);
    EXPECT_EQ(data.formats().contains(kPng), !row.stopped);
    if (!row.stopped) making->stop.release();
    EXPECT_EQ(data.data(kPng), row.stopped ? QByteArray() : QByteArray("made"));
    EXPECT_TRUE(data.isMade(kPng));
  }
}

// A promise let go of before the pool reaches its makers frees what they
// took, and they never run.
TEST(ClipboardPromise, LetGoBeforeMadeItsMakersDoNotRun) {
  auto taken = std::make_shared<int>(0);
  std::weak_ptr<int> watch = taken;
  std::atomic<int> runs{0};
  {
    DRClipboardPromise data;
    for (int i = 0; i < 8; ++i)
      data.promise(
          QStringLiteral("p/%1").arg(i),
          [taken, &runs] {
            ++runs;
            return QByteArray(1, char(*taken));
          },
          1, MadeOn::asker);
    taken.reset();
  }
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(watch.expired());
}

TEST(CopyPictureScale, KeepsThePictureWithinItsPixelsAndFewFullDrawings) {
  std::vector<std::unique_ptr<DRElementRectangle>> owned;
  std::vector<DRElement*> few, many;
  for (size_t i = 0; i <= kMaxFullyDrawnCopyElements; ++i) {
    auto rect = std::make_unique<DRElementRectangle>();
    // One in ten is 40 points across, the others 10.
    const double side = i % 10 == 0 ? 40 : 10;
    rect->setFrame(ConvertViewRect(QRectF(0, 0, side, side)));
    if (i < 100) few.push_back(rect.get());
    many.push_back(rect.get());
    owned.push_back(std::move(rect));
  }
  const struct {
    const char* name;
    QRectF area;
    const std::vector<DRElement*>* elements;
    double scale;
  } cases[] = {
      {"a page at one pixel a point", QRectF(0, 0, 600, 800), &few, 1.0},
      {"an area beyond the pixels", QRectF(0, 0, 4096, 4096), &few, 0.5},
      // The largest but kMaxFullyDrawnCopyElements is 10 points: tiny at 0.4.
      {"many elements", QRectF(0, 0, 3000, 2000), &many, kSketchPixels / 10},
      // Never below kMinCopyPictureSide on the longer side.
      {"many elements over a small area", QRectF(0, 0, 2000, 100), &many, kMinCopyPictureSide / 2000},
      {"many elements in a smaller area than that", QRectF(0, 0, 500, 100), &many, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(CopyPictureScale(c.area, *c.elements), c.scale);
  }
}
