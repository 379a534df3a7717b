// Colour replacement as the colour swap runs it: on a worker thread, with a
// cancel byte the main thread sets and progress posted on the main thread.
// The ThreadSanitizer build (make tsan) runs this suite.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "pixmap/CSPixmap.h"
#include "platform/NotificationCenter.h"
#include "support/CSAsyncOperation.h"

namespace {

// The swap operation's part that matters here: the replacement with its
// own cancel byte, which cancel() sets. With a source, the pixmap is written
// from it in one pass; without, it is changed in place.
class ReplaceOperation : public CSAsyncOperation {
 public:
  ReplaceOperation(CSPixmap* pixmap, const CSPixmap* mask, Kolor kolor, int tolerance, const CSPixmap* source = nullptr)
      : m_pixmap(pixmap), m_source(source), m_mask(mask), m_kolor(kolor), m_tolerance(tolerance) {}

  bool performOperation() override {
    m_swapDone = m_source ? m_pixmap->copyReplacingColorsFromMask(*m_source, m_mask, QPointF(0, 0), m_kolor,
                                                                  m_tolerance, &m_cancelFlag)
                          : m_pixmap->replaceColorsFromMask(m_mask, QPointF(0, 0), m_kolor, m_tolerance, &m_cancelFlag);
    return m_swapDone;
  }
  void operationFinished(bool) override { m_ended.store(true, std::memory_order_release); }
  void cancel() override {
    m_cancelFlag.store(1, std::memory_order_relaxed);
    CSAsyncOperation::cancel();
  }

  bool ended() const { return m_ended.load(std::memory_order_acquire); }
  // Read once ended() answers true.
  bool swapDone() const { return m_swapDone; }

 private:
  CSPixmap* m_pixmap;
  const CSPixmap* m_source;
  const CSPixmap* m_mask;
  Kolor m_kolor;
  int m_tolerance;
  std::atomic<uint8_t> m_cancelFlag{0};
  std::atomic<bool> m_ended{false};
  bool m_swapDone = false;
};

struct Report {
  qint64 count;
  qint64 total;
  bool onMainThread;
};

// Records the progress reports of one pixmap; `onReport` may act on each.
class ReportLog {
 public:
  explicit ReportLog(const CSPixmap* pixmap, std::function<void(const Report&)> onReport = {}) {
    m_token = NotificationCenter::defaultCenter().addObserver(
        this, CSPixmap::pixmapReplaceNotification(), pixmap, [this, onReport](const CSNotification& note) {
          const Report report{note.userInfo.value(QStringLiteral("count")).toLongLong(),
                              note.userInfo.value(QStringLiteral("total")).toLongLong(),
                              QThread::currentThread() == QCoreApplication::instance()->thread()};
          reports.push_back(report);
          if (onReport) onReport(report);
        });
  }
  ~ReportLog() { NotificationCenter::defaultCenter().removeObserver(m_token); }

  std::vector<Report> reports;

 private:
  NotificationCenter::Token m_token;
};

// Runs the operation on a thread of its own while the main thread handles
// its events, then delivers what the worker posted last.
void RunOnWorker(ReplaceOperation& operation) {
  std::thread worker([&operation] { operation.run(); });
  while (!operation.ended()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::yieldCurrentThread();
  }
  worker.join();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A run on a worker that the main thread cancels on the first report that
// follows a finished row, and the reports it was sent.
struct CancelledRun {
  qint64 countAtCancel = -1;  // the count of the report that cancelled it
  std::vector<Report> reports;
};

CancelledRun RunCancellingAfterARow(ReplaceOperation& operation, const CSPixmap* reported) {
  CancelledRun run;
  ReportLog log(reported, [&](const Report& report) {
    if (run.countAtCancel < 0 && report.count > 0 && report.total > 1) {
      run.countAtCancel = report.count;
      operation.cancel();
    }
  });
  RunOnWorker(operation);
  run.reports = log.reports;
  return run;
}

// How many pixels, from the first in row order, hold `pixel`.
int64_t LeadingPixels(const PixelBitmap& bits, uint32_t pixel) {
  const int64_t all = int64_t(bits.width) * bits.height;
  int64_t count = 0;
  while (count < all && *bits.pixelAt(count % bits.width, count / bits.width) == pixel) ++count;
  return count;
}

constexpr Kolor kNewKolor = 0x640000FF;  // opaque red
const uint32_t kNewPixel = PixelFromKolor(kNewKolor);

// Each row holds 1024 colours, one a column, that the first row selected
// as a mask lists; at tolerance 1 every pixel matches one of them, and
// matching each takes a search of the long list, so a run lasts long after
// its first report.
std::unique_ptr<CSPixmap> ManyColours(int rows) {
  auto pixmap = CSPixmap::initWithSize(QSizeF(1024, rows));
  const PixelBitmap bits = pixmap->bitmap();
  for (int y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < 1024; ++x) *bits.pixelAt(x, y) = MakePixel(x & 0xFF, 16 + (x >> 8) * 8, 40, 255);
  return pixmap;
}

std::unique_ptr<CSPixmap> FirstRowMask() {
  auto mask = CSPixmap::initWithSize(QSizeF(1024, 1));
  std::fill_n(mask->bitmap().row(0), 1024, kOpaqueBlackPixel);
  return mask;
}

TEST(ColorReplaceWorkerTest, ACompleteRunReportsEachRowAndEndsWithOne) {
  auto pixmap = ManyColours(6);
  auto mask = FirstRowMask();
  ReportLog log(pixmap.get());
  ReplaceOperation operation(pixmap.get(), mask.get(), kNewKolor, 0);
  RunOnWorker(operation);
  EXPECT_TRUE(operation.swapDone());
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 1024; ++x) ASSERT_EQ(*pixmap->bitmap().pixelAt(x, y), kNewPixel) << x << "," << y;
  ASSERT_EQ(log.reports.size(), 7u);
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(log.reports[row].count, row * 1024);
    EXPECT_EQ(log.reports[row].total, 6 * 1024);
  }
  EXPECT_EQ(log.reports.back().count, 1);
  EXPECT_EQ(log.reports.back().total, 1);
  for (const Report& report : log.reports) EXPECT_TRUE(report.onMainThread);
  EXPECT_FALSE(pixmap->hasAlpha());
}

TEST(ColorReplaceWorkerTest, CancelledAfterSomeRowsItKeepsThem) {
  const int rows = 1024;
  auto pixmap = ManyColours(rows);
  auto mask = FirstRowMask();
  ReplaceOperation operation(pixmap.get(), mask.get(), kNewKolor, 1);
  const CancelledRun run = RunCancellingAfterARow(operation, pixmap.get());
  const qint64 countAtCancel = run.countAtCancel;
  const std::vector<Report>& reports = run.reports;

  ASSERT_GT(countAtCancel, 0);
  EXPECT_TRUE(operation.swapDone());
  // The pixels replaced are those before some point, in row order, and
  // include every row reported done when the cancel came.
  const PixelBitmap bits = pixmap->bitmap();
  const int64_t replaced = LeadingPixels(bits, kNewPixel);
  EXPECT_GE(replaced, countAtCancel);
  EXPECT_LT(replaced, int64_t(rows) * 1024) << "the run ended before the cancel";
  for (int64_t i = replaced; i < int64_t(rows) * 1024; ++i)
    ASSERT_NE(*bits.pixelAt(i % 1024, i / 1024), kNewPixel) << "pixel " << i << " replaced after the cancel";

  // The last report says the run is over, and every report came on the
  // main thread.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().count, 1);
  EXPECT_EQ(reports.back().total, 1);
  for (size_t i = 0; i + 1 < reports.size(); ++i) {
    EXPECT_EQ(reports[i].total, int64_t(rows) * 1024);
    EXPECT_LE(reports[i].count, replaced);
  }
  for (const Report& report : reports) EXPECT_TRUE(report.onMainThread);
}

TEST(ColorReplaceWorkerTest, CancelledBeforeTheFirstPixelItReplacesNothing) {
  auto pixmap = ManyColours(3);
  auto before = pixmap->copy();
  auto mask = FirstRowMask();
  ReportLog log(pixmap.get());
  ReplaceOperation operation(pixmap.get(), mask.get(), kNewKolor, 0);
  operation.cancel();
  // The base operation does not even start a cancelled run; the work
  // itself must stop too.
  EXPECT_FALSE(operation.performOperation());
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 1024; ++x) ASSERT_EQ(*pixmap->bitmap().pixelAt(x, y), *before->bitmap().pixelAt(x, y));
  ASSERT_EQ(log.reports.size(), 1u);
  EXPECT_EQ(log.reports[0].count, 1);
  EXPECT_EQ(log.reports[0].total, 1);
}

TEST(ColorReplaceWorkerTest, AReportPostsAtOnceOnTheCallingThread) {
  auto pixmap = ManyColours(1);
  ReportLog log(pixmap.get());
  pixmap->reportReplaceProgress({{QStringLiteral("count"), 3}, {QStringLiteral("total"), 9}});
  ASSERT_EQ(log.reports.size(), 1u);
  EXPECT_EQ(log.reports[0].count, 3);
  EXPECT_EQ(log.reports[0].total, 9);
}

TEST(ColorReplaceWorkerTest, AnEmptySelectionListAnswersNoAndPostsNothing) {
  auto pixmap = ManyColours(2);
  // A mask over transparent pixels only, and one off the pixmap.
  auto transparent = CSPixmap::initWithSize(QSizeF(4, 4));
  std::fill_n(transparent->bitmap().row(0), 4, kOpaqueBlackPixel);
  auto holder = CSPixmap::initWithSize(QSizeF(4, 4));
  auto outside = CSPixmap::initWithSize(QSizeF(1, 1));
  *outside->bitmap().pixelAt(0, 0) = kOpaqueBlackPixel;

  ReportLog log(holder.get());
  ReplaceOperation clear(holder.get(), transparent.get(), kNewKolor, 0);
  RunOnWorker(clear);
  EXPECT_FALSE(clear.swapDone());
  EXPECT_TRUE(log.reports.empty());

  ReportLog offLog(pixmap.get());
  auto before = pixmap->copy();
  EXPECT_FALSE(pixmap->replaceColorsFromMask(outside.get(), QPointF(5000, 0), kNewKolor, 0, nullptr));
  std::atomic<uint8_t> cancel{0};
  EXPECT_FALSE(pixmap->replaceColorsFromMask(outside.get(), QPointF(-1, 0), kNewKolor, 0, &cancel));
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_TRUE(offLog.reports.empty());
  for (int x = 0; x < 1024; ++x) ASSERT_EQ(*pixmap->bitmap().pixelAt(x, 1), *before->bitmap().pixelAt(x, 1));
}

// ---- The one pass from a source ----

// Every pixel of the pixmap set to a word no test pixel holds, so that a
// pixel the one pass failed to write shows.
constexpr uint32_t kUnwritten = 0x12345678u;

std::unique_ptr<CSPixmap> UnfilledTarget(const CSPixmap& source) {
  auto target = source.createUnfilledPixmap();
  if (!target) return nullptr;
  const PixelBitmap bits = target->bitmap();
  for (int y = 0; y < bits.height; ++y) std::fill_n(bits.row(y), bits.width, kUnwritten);
  return target;
}

bool SamePixels(const CSPixmap& a, const CSPixmap& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (!std::equal(a.bitmap().row(y), a.bitmap().row(y) + a.width(), b.bitmap().row(y))) return false;
  return true;
}

std::vector<std::pair<qint64, qint64>> Counts(const ReportLog& log) {
  std::vector<std::pair<qint64, qint64>> counts;
  for (const Report& report : log.reports) counts.emplace_back(report.count, report.total);
  return counts;
}

// Opaque colours near each other, a translucent and a transparent pixel,
// spread so that rows differ.
std::unique_ptr<CSPixmap> Speckled(int width, int height) {
  const uint32_t palette[] = {MakePixel(200, 10, 10, 255),
                              MakePixel(204, 14, 8, 255),
                              MakePixel(10, 10, 200, 255),
                              MakePixel(60, 0, 0, 128),
                              0,
                              MakePixel(255, 255, 255, 255)};
  auto pixmap = CSPixmap::initWithSize(QSizeF(width, height));
  const PixelBitmap bits = pixmap->bitmap();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) *bits.pixelAt(x, y) = palette[(x * 7 + y * 3 + (x * y) % 5) % 6];
  return pixmap;
}

TEST(ColorReplaceOnePassTest, WritesWhatTheReplacementInPlaceMakes) {
  struct Case {
    const char* name;
    QRect selection;  // the mask's place over the pixmap
    int tolerance;
    Kolor kolor;
    QSize size = {37, 23};
  };
  const Case cases[] = {
      {"one colour, exact", {0, 0, 1, 1}, 0, MakeKolor(0, 255, 0)},
      {"several colours, near", {0, 0, 6, 3}, 12, MakeKolor(0, 255, 0)},
      {"translucent new colour", {0, 0, 6, 3}, 0, MakeKolor(0, 255, 0, 40)},
      {"invisible new colour", {3, 2, 4, 4}, 0, g_nilKolor},
      {"transparent pixels match", {0, 0, 9, 9}, -1, MakeKolor(9, 9, 9)},
      {"mask partly off the pixmap", {-3, 20, 8, 8}, 0, MakeKolor(0, 255, 0)},
      // Fresh memory is filled a few megabytes at a time; the last part is
      // shorter.
      {"several megabytes", {0, 0, 6, 3}, 0, MakeKolor(0, 255, 0), {2050, 1100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = Speckled(c.size.width(), c.size.height());
    auto mask = CSPixmap::initWithRect(QSizeF(c.selection.size()), g_blackKolor);
    const QPointF origin = c.selection.topLeft();
    auto inPlace = source->copy();
    auto target = UnfilledTarget(*source);
    ASSERT_TRUE(inPlace && target && mask);
    auto untouched = source->copy();

    ReportLog inPlaceLog(inPlace.get()), targetLog(target.get());
    std::atomic<uint8_t> cancel{0};
    const bool replacedInPlace = inPlace->replaceColorsFromMask(mask.get(), origin, c.kolor, c.tolerance, &cancel);
    const bool replaced =
        target->copyReplacingColorsFromMask(*source, mask.get(), origin, c.kolor, c.tolerance, &cancel);
    QCoreApplication::processEvents(QEventLoop::AllEvents);

    EXPECT_TRUE(replacedInPlace);
    EXPECT_EQ(replaced, replacedInPlace);
    EXPECT_TRUE(SamePixels(*target, *inPlace));
    EXPECT_TRUE(SamePixels(*source, *untouched));
    EXPECT_EQ(target->hasAlpha(), inPlace->hasAlpha());
    EXPECT_EQ(Counts(targetLog), Counts(inPlaceLog));
    EXPECT_EQ(targetLog.reports.size(), size_t(c.size.height()) + 1);
  }
}

TEST(ColorReplaceOnePassTest, CancelledHalfwayTheRestIsTheSourceAsItWas) {
  const int rows = 1024;
  auto source = ManyColours(rows);
  auto untouched = source->copy();
  auto target = UnfilledTarget(*source);
  auto mask = FirstRowMask();
  ReplaceOperation operation(target.get(), mask.get(), kNewKolor, 1, source.get());
  const CancelledRun run = RunCancellingAfterARow(operation, target.get());
  const qint64 countAtCancel = run.countAtCancel;
  const std::vector<Report>& reports = run.reports;

  ASSERT_GT(countAtCancel, 0);
  EXPECT_TRUE(operation.swapDone());
  // Replaced up to some point in row order, covering every row reported
  // done; from there on the source's pixels, every one written.
  const PixelBitmap bits = target->bitmap();
  const int64_t all = int64_t(rows) * 1024;
  const int64_t replaced = LeadingPixels(bits, kNewPixel);
  EXPECT_GE(replaced, countAtCancel);
  EXPECT_LT(replaced, all) << "the run ended before the cancel";
  for (int64_t i = replaced; i < all; ++i)
    ASSERT_EQ(*bits.pixelAt(i % 1024, i / 1024), *source->bitmap().pixelAt(i % 1024, i / 1024)) << "pixel " << i;
  EXPECT_TRUE(SamePixels(*source, *untouched));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().count, 1);
  EXPECT_EQ(reports.back().total, 1);
}

TEST(ColorReplaceOnePassTest, CancelledBeforeTheFirstPixelItCopiesEverything) {
  auto source = ManyColours(3);
  auto target = UnfilledTarget(*source);
  auto mask = FirstRowMask();
  ReportLog log(target.get());
  std::atomic<uint8_t> cancel{1};
  EXPECT_FALSE(target->copyReplacingColorsFromMask(*source, mask.get(), QPointF(0, 0), kNewKolor, 0, &cancel));
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_TRUE(SamePixels(*target, *source));
  EXPECT_EQ(Counts(log), (std::vector<std::pair<qint64, qint64>>{{1, 1}}));
}

TEST(ColorReplaceOnePassTest, NothingToDoLeavesThePixmapAsItWas) {
  auto source = ManyColours(4);
  auto mask = FirstRowMask();
  auto target = UnfilledTarget(*source);
  auto narrower = CSPixmap::initWithSize(QSizeF(1000, 4));
  std::fill_n(narrower->bitmap().row(0), 1000, kUnwritten);
  ReportLog log(target.get()), narrowerLog(narrower.get());
  std::atomic<uint8_t> cancel{0};
  // A mask wholly off the pixmap selects no colour; a pixmap of another
  // size cannot take the source's rows.
  EXPECT_FALSE(target->copyReplacingColorsFromMask(*source, mask.get(), QPointF(0, 9), kNewKolor, 0, &cancel));
  EXPECT_FALSE(narrower->copyReplacingColorsFromMask(*source, mask.get(), QPointF(0, 0), kNewKolor, 0, &cancel));
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_TRUE(log.reports.empty());
  EXPECT_TRUE(narrowerLog.reports.empty());
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(std::count(target->bitmap().row(y), target->bitmap().row(y) + 1024, kUnwritten), 1024);
  EXPECT_EQ(*narrower->bitmap().pixelAt(999, 0), kUnwritten);
}

}  // namespace
