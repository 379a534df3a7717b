// A rendering shared among threads in bands of rows: the same pixels as one
// thread's, and a save whose preview is rendered so writes the records it
// writes without one.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <mutex>
#include <semaphore>
#include <thread>

#include "model/DRArrow.h"
#include "model/DRDrawing.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementGroup.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementRegularPoly.h"
#include "model/DRElementText.h"
#include "model/DRFontTable.h"
#include "model/DRGradient.h"
#include "model/DrawingPainter.h"
#include "model/ElementBuilders.h"
#include "model/ElementTestSupport.h"
#include "model/FakeCanvasHost.h"
#include "model/FakeDocumentHost.h"
#include "model/FakeModelServices.h"
#include "model/SketchCells.h"
#include "support/CSError.h"
#include "support/CSXmlEncoder.h"
#include "support/Fonts.h"
#include "testkit/ImageCompare.h"
#include "testkit/PoolThreads.h"
#include "testkit/TestFiles.h"

namespace {

// A canvas that counts the elements it is asked to cull.
class CullCountingCanvas : public FakeCanvasHost {
 public:
  using FakeCanvasHost::FakeCanvasHost;
  QRectF cullingRectForElement(DRElement* element) const override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++culled;
    return FakeCanvasHost::cullingRectForElement(element);
  }
  mutable size_t culled = 0;

 private:
  mutable std::mutex m_mutex;
};

// Every kind in every way it draws, over most of the page, and a plain
// text across it.
void AddBandSpecialElements(DRElementList& elements) {
  AddEveryKind(elements, QPointF(100, 100), 330);
  elements.push_back(TextBox(PtRect(60, 60, 900, 120), QStringLiteral("Plain text across the page"),
                             DefaultUserFontOfSize(80), MakeKolor(20, 40, 160)));
}

// Thousands of small elements of every kind that draws concurrently, each
// a few pixels across at a fifth of a pixel a point, a few small groups
// that do not, some tall ones reaching over several bands and hairlines
// crossing the page.
void AddBandManyElements(DRElementList& elements) {
  uint32_t seed = 11;
  const auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % uint32_t(range));
  };
  const auto kolor = [&] { return MakeKolor(next(256), next(256), next(256), 40 + next(61)); };
  for (int i = 0; i < 2400; ++i) {
    const double x = next(1960), y = next(1460), w = 4 + next(30), h = 4 + next(30);
    std::unique_ptr<DRElement> element;
    switch (i % 6) {
      case 0:
        element = Placed(std::make_unique<DRElementRectangle>(), PtRect(x, y, w, h));
        break;
      case 1:
        element = Placed(std::make_unique<DRElementEllipse>(), PtRect(x, y, w, h));
        break;
      case 2:
        element = Placed(StraightLine(PtRect(x, y, w, h)), PtRect(x, y, w, h));
        break;
      case 3:
        element = Triangle(PtRect(x, y, w, h), g_nilKolor);
        break;
      case 4:
        element = TextBox(PtRect(x, y, 60, 10), QStringLiteral("w%1").arg(i), DefaultUserFontOfSize(7),
                          MakeKolor(20, 40, 160));
        break;
      default: {
        DRElementList members;
        members.push_back(Placed(std::make_unique<DRElementRectangle>(), PtRect(x, y, w / 2, h / 2)));
        members.push_back(Placed(std::make_unique<DRElementEllipse>(), PtRect(x + w / 2, y + h / 2, w / 2, h / 2)));
        element = std::make_unique<DRElementGroup>(std::move(members));
        break;
      }
    }
    if (auto* closed = dynamic_cast<DRElementClosed*>(element.get())) closed->setFillKolor(kolor());
    if (i % 6 != 4) element->setLineInfo(LineStyle(i % 3 == 0 ? 0.5 : 1 + next(4), kolor()));
    elements.push_back(std::move(element));
    if (i % 97 == 0) {
      // Drawn one at a time (its member is), and sketched all the same.
      DRElementList members;
      auto square = Placed(std::make_unique<DRElementRectangle>(), PtRect(x, y + h, w, 6));
      square->setFillKolor(kolor());
      members.push_back(std::move(square));
      auto regular = Placed(std::make_unique<DRElementRegularPoly>(), PtRect(x + w, y + h, 8, 8));
      regular->setFillKolor(kolor());
      members.push_back(std::move(regular));
      elements.push_back(std::make_unique<DRElementGroup>(std::move(members)));
    }
    if (i % 101 == 0) {
      // A text the sketch cannot take (two lines) in a group it sketches.
      DRElementList members;
      auto dot = Placed(std::make_unique<DRElementRectangle>(), PtRect(x, y, 3, 3));
      dot->setFillKolor(kolor());
      members.push_back(std::move(dot));
      members.push_back(
          TextBox(PtRect(x + 3, y, 12, 6), QStringLiteral("a\nb"), DefaultUserFontOfSize(2), MakeKolor(20, 40, 160)));
      elements.push_back(std::make_unique<DRElementGroup>(std::move(members)));
    }
    if (i % 200 == 0) {
      // Tall, and a hairline down the page.
      auto tall = Placed(std::make_unique<DRElementEllipse>(), PtRect(x, next(300), 40 + next(80), 600 + next(800)));
      tall->setFillKolor(kolor());
      tall->setLineInfo(LineStyle(2, kolor()));
      elements.push_back(std::move(tall));
      const CSRect across = PtRect(x, 0, 3 + next(200), 1500);
      auto hairline = Placed(StraightLine(across), across);
      hairline->setLineInfo(LineStyle(0.25, MakeKolor(0, 0, 0)));
      elements.push_back(std::move(hairline));
    }
  }
}

size_t BandDifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return size_t(-1);
  size_t count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
  return count;
}

class PoolPaintBandsTest : public ::testing::Test {
 protected:
  FakeModelServices services;
  SettingsScope settings;
  // Threads for several bands, whatever the machine's cores.
  const GlobalPoolThreads threads{4};
};

TEST_F(PoolPaintBandsTest, ARenderingInBandsHasThePixelsOfOneThreads) {
  DRDrawing drawing;
  DRElementList& elements = drawing.mutableElements();
  AddBandManyElements(elements);
  AddBandSpecialElements(elements);
  CullCountingCanvas canvas(&drawing);
  canvas.setDrawToImage(true);
  canvas.setSuppressCasings(true);
  // The whole page at a little less than a fifth of a pixel a point, and a
  // part of it at more than a pixel, with and without the sketches, on a
  // clear and on a white background.
  const struct {
    const char* name;
    QRectF area;
    QSize pixels;
    bool sketch;
    QColor background;
  } rows[] = {
      {"preview", QRectF(0, 0, 2000, 1500), QSize(371, 278), true, Qt::transparent},
      {"preview in full", QRectF(0, 0, 2000, 1500), QSize(371, 278), false, Qt::white},
      {"close up", QRectF(250, 150, 500, 400), QSize(650, 520), true, Qt::transparent},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QSizeF scale(row.pixels.width() / row.area.width(), row.pixels.height() / row.area.height());
    // In bands first, while no element has been drawn yet.
    canvas.culled = 0;
    const QImage banded = RenderDrawing(drawing, row.area, row.pixels, DRPaintMode::Image, &canvas, &canvas,
                                        row.background, scale, row.sketch, true);
    const size_t culledInBands = canvas.culled;
    canvas.culled = 0;
    const QImage one = RenderDrawing(drawing, row.area, row.pixels, DRPaintMode::Image, &canvas, &canvas,
                                     row.background, scale, row.sketch);
    const size_t culledOnce = canvas.culled;
    ASSERT_FALSE(one.isNull());
    EXPECT_EQ(BandDifferingPixels(banded, one), 0u);
    // Culled once by one thread; by the bands' plan, then again by each
    // band for the elements that reach it. Sketched, what lies off the
    // rendering (or is hidden) is left out first.
    const bool wholePage = row.area.contains(QRectF(0, 0, 1960, 1460));
    if (row.sketch && !wholePage)
      EXPECT_LT(culledOnce, elements.size() / 2);
    else
      EXPECT_EQ(culledOnce, elements.size());
    EXPECT_GE(culledInBands, wholePage ? 2 * culledOnce : culledOnce + 1);
  }
}

// A rectangle drawn one at a time that counts who asks whether it draws
// concurrently: the plan, or a band on a pool thread.
class AskedRect : public DRElementRectangle {
 public:
  bool drawsConcurrently() const override {
    const bool onPool = QThreadPool::globalInstance()->contains(QThread::currentThread());
    (onPool ? askedOnPool : askedElsewhere).fetch_add(1);
    return false;
  }
  static inline std::atomic<int> askedOnPool{0};
  static inline std::atomic<int> askedElsewhere{0};

 protected:
  std::unique_ptr<DRElement> newInstance() const override { return std::make_unique<AskedRect>(); }
};

// Whether an element draws concurrently is decided while the bands are
// planned: the answer may read what another band writes while drawing the
// same element (a text's extent along its path), so no band asks it.
TEST_F(PoolPaintBandsTest, NoBandAsksWhetherAnElementDrawsConcurrently) {
  DRDrawing drawing;
  DRElementList& elements = drawing.mutableElements();
  AddBandManyElements(elements);
  for (int i = 0; i < 6; ++i) {
    auto tall = Placed(std::make_unique<AskedRect>(), PtRect(100 + 300 * i, 20, 60, 1400));
    tall->setFillKolor(MakeKolor(0, 128, 0, 60));
    elements.push_back(std::move(tall));
  }
  FakeCanvasHost canvas(&drawing);
  canvas.setDrawToImage(true);
  AskedRect::askedOnPool = 0;
  AskedRect::askedElsewhere = 0;
  const QImage banded = RenderDrawing(drawing, QRectF(0, 0, 2000, 1500), QSize(800, 600), DRPaintMode::Image, &canvas,
                                      &canvas, Qt::white, QSizeF(0.4, 0.4), false, true);
  ASSERT_FALSE(banded.isNull());
  EXPECT_EQ(AskedRect::askedElsewhere.load(), 6);
  EXPECT_EQ(AskedRect::askedOnPool.load(), 0);
}

// A rectangle that notes whether it was drawn (by any band).
class NotedRect : public DRElementRectangle {
 public:
  void drawInRect(const QRectF& rect, DRElementHostingView* view) override {
    drawn = true;
    DRElementRectangle::drawInRect(rect, view);
  }
  std::atomic<bool> drawn{false};

 protected:
  std::unique_ptr<DRElement> newInstance() const override { return std::make_unique<NotedRect>(); }
};

// A rectangle that counts what is asked of it: whether it draws
// concurrently (as a plan asks), its bounds (as a plan or a cull measures
// them) and its drawing in full.
class WatchedRect : public DRElementRectangle {
 public:
  bool drawsConcurrently() const override {
    ++asked;
    return DRElementRectangle::drawsConcurrently();
  }
  CSRect bounds(bool forPrinting) const override {
    ++measured;
    return DRElementRectangle::bounds(forPrinting);
  }
  void drawInRect(const QRectF& rect, DRElementHostingView* view) override {
    ++drawn;
    DRElementRectangle::drawInRect(rect, view);
  }
  mutable std::atomic<int> asked{0};
  mutable std::atomic<int> measured{0};
  mutable std::atomic<int> drawn{0};

 protected:
  std::unique_ptr<DRElement> newInstance() const override { return std::make_unique<WatchedRect>(); }
};

// A rendering with sketches and a time limit marks in coarse cells what it
// has not drawn once the time is up; past it at once, in bands and on one
// thread alike, nothing is asked of the elements (neither by a plan nor to
// cull them) and none is drawn in full, and the picture still looks as the
// one drawn in full: a huge translucent shape behind everything, shapes,
// texts, groups and hairlines. Without the limit it is the same picture as
// before.
TEST_F(PoolPaintBandsTest, PastTheTimeLimitEveryElementIsMarkedAndNothingIsAskedOfIt) {
  DRDrawing drawing;
  DRElementList& elements = drawing.mutableElements();
  auto huge = Placed(std::make_unique<DRElementEllipse>(), PtRect(-3000, -2000, 8000, 5500));
  huge->setFillKolor(MakeKolor(250, 220, 120, 50));
  elements.push_back(std::move(huge));
  AddBandManyElements(elements);
  for (int i = 0; i < 600; ++i)
    elements.push_back(TextBox(PtRect(40 + (i % 12) * 160, 40 + (i / 12) * 28, 150, 20),
                               QStringLiteral("Line of text %1").arg(i), DefaultUserFontOfSize(14),
                               MakeKolor(20, 40, 160)));
  std::vector<WatchedRect*> watched;
  for (int i = 0; i < 40; ++i) {
    auto rect = Placed(std::make_unique<WatchedRect>(), PtRect(30 + 48 * i, 700 + 17 * (i % 9), 40, 60));
    rect->setFillKolor(MakeKolor(0, 128, 0, 70));
    watched.push_back(rect.get());
    elements.push_back(std::move(rect));
  }
  const auto count = [&](std::atomic<int> WatchedRect::*what) {
    int total = 0;
    for (WatchedRect* rect : watched) total += (rect->*what).exchange(0);
    return total;
  };
  FakeCanvasHost canvas(&drawing);
  canvas.setDrawToImage(true);
  canvas.setSuppressCasings(true);
  const QRectF area(0, 0, 2000, 1500);
  const QSize pixels(600, 448);
  const QSizeF scale(0.3, 0.3);
  for (const bool inBands : {true, false}) {
    SCOPED_TRACE(inBands ? "in bands" : "on one thread");
    auto render = [&](double timeLimit) {
      const std::unique_ptr<DrawingRendering> rendering = DrawingRendering::start(
          drawing, area, pixels, DRPaintMode::Image, &canvas, &canvas, Qt::white, scale, true, inBands, timeLimit);
      return rendering ? rendering->finish() : QImage();
    };
    const QImage unlimited = render(0);
    ASSERT_FALSE(unlimited.isNull());
    EXPECT_EQ(BandDifferingPixels(unlimited, RenderDrawing(drawing, area, pixels, DRPaintMode::Image, &canvas, &canvas,
                                                           Qt::white, scale, true, inBands)),
              0u);
    EXPECT_GT(count(&WatchedRect::measured), 0);
    EXPECT_GT(count(&WatchedRect::drawn), 0);
    count(&WatchedRect::asked);
    const QImage limited = render(1e-9);
    ASSERT_FALSE(limited.isNull());
    EXPECT_EQ(count(&WatchedRect::asked), 0);
    EXPECT_EQ(count(&WatchedRect::measured), 0);
    EXPECT_EQ(count(&WatchedRect::drawn), 0);
    // Each mark holds about its element's ink in about its place: seen
    // from a little further away (two cells to a pixel) the two look alike
    // (with the small shapes or the texts left out they differ by over half
    // as much again).
    const QSize away = pixels / (2 * kSketchCellPixels);
    EXPECT_LE(WorstChannelMeanDifference(limited.scaled(away, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                                         unlimited.scaled(away, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
              8.0);
  }
}

// A sketched picture leaves out the elements that the fills in front of
// them hide (a deep stack of translucent shapes, an opaque one), in bands
// and on one thread alike, and differs from the picture drawn in full by a
// level at most; what lies beside the stack, or shows through a fill that
// is not drawn (the element being typed into, one not copied), is drawn.
TEST_F(PoolPaintBandsTest, ASketchedPictureLeavesOutWhatTheFillsInFrontHide) {
  DRDrawing drawing;
  DRElementList& elements = drawing.mutableElements();
  AddBandManyElements(elements);
  std::vector<NotedRect*> noted;
  const auto note = [&](const CSRect& frame) {
    auto made = Placed(std::make_unique<NotedRect>(), frame);
    made->setFillKolor(MakeKolor(250, 200, 0));
    noted.push_back(made.get());
    elements.push_back(std::move(made));
  };
  note(PtRect(300, 300, 400, 300));   // under the stack
  note(PtRect(1200, 300, 400, 300));  // beside it
  note(PtRect(300, 900, 200, 200));   // under an opaque square
  note(PtRect(1200, 900, 200, 200));  // under the square typed into
  // Which of them were drawn.
  const auto drawnNow = [&] {
    std::vector<bool> drawn;
    for (NotedRect* rect : noted) drawn.push_back(rect->drawn.exchange(false));
    return drawn;
  };
  uint32_t seed = 5;
  for (int layer = 0; layer < 12; ++layer) {
    seed = seed * 1103515245u + 12345u;
    auto ellipse = Placed(std::make_unique<DRElementEllipse>(), PtRect(150 + layer * 3, 120 + layer * 2, 700, 660));
    ellipse->setFillKolor(MakeKolor(seed % 256, (seed >> 8) % 256, (seed >> 16) % 256, 50));
    ellipse->setLineInfo(LineStyle(1, MakeKolor(0, 0, 0)));
    elements.push_back(std::move(ellipse));
  }
  elements.push_back(Placed(std::make_unique<DRElementRectangle>(), PtRect(280, 880, 240, 240)));
  static_cast<DRElementClosed*>(elements.back().get())->setFillKolor(MakeKolor(10, 120, 60));
  elements.push_back(Placed(std::make_unique<DRElementRectangle>(), PtRect(1180, 880, 240, 240)));
  DRElement* typed = elements.back().get();
  static_cast<DRElementClosed*>(typed)->setFillKolor(MakeKolor(10, 120, 60));
  FakeCanvasHost canvas(&drawing);
  canvas.setDrawToImage(true);
  canvas.setSuppressCasings(true);
  canvas.typing = typed;
  const QRectF area(0, 0, 2000, 1500);
  const QSize pixels(600, 450);
  const QSizeF scale(0.3, 0.3);
  const auto render = [&](bool sketch, bool inBands) {
    return RenderDrawing(drawing, area, pixels, DRPaintMode::Image, &canvas, &canvas, Qt::white, scale, sketch,
                         inBands);
  };
  const QImage full = render(false, false);
  EXPECT_EQ(drawnNow(), std::vector<bool>({true, true, true, true}));
  for (const bool inBands : {true, false}) {
    SCOPED_TRACE(inBands ? "in bands" : "one thread");
    const QImage sketched = render(true, inBands);
    EXPECT_EQ(drawnNow(), std::vector<bool>({false, true, false, true}));
    ASSERT_EQ(sketched.size(), full.size());
    // Where nothing is sketched: inside the stack, the opaque square, and
    // the rectangles under the square typed into and beside the stack.
    for (const CSRect& frame : {PtRect(350, 300, 300, 300), PtRect(280, 880, 240, 240), PtRect(1200, 900, 200, 200),
                                PtRect(1200, 300, 400, 300)}) {
      const QRect shown = QRectF(ConvertMeasureRect(frame).topLeft() * 0.3 + QPointF(4, 4),
                                 ConvertMeasureRect(frame).size() * 0.3 - QSizeF(8, 8))
                              .toRect();
      EXPECT_TRUE(ImagesMatch(sketched.copy(shown), full.copy(shown), 1, QStringLiteral("hidden-elements")));
    }
  }

  // A copy draws the selection only: a fill not selected hides nothing.
  canvas.typing = nullptr;
  canvas.toClip = true;
  canvas.selected = {noted[2]};
  const QImage copied =
      RenderDrawing(drawing, area, pixels, DRPaintMode::Clip, &canvas, &canvas, Qt::white, scale, true, true);
  ASSERT_FALSE(copied.isNull());
  EXPECT_EQ(drawnNow(), std::vector<bool>({false, false, true, false}));
}

// Small elements of the kinds a sketch takes, in opaque paint (every other
// one in its line alone, the default black), the list `copies` times over,
// each copy over the one before (as pasted in place again and again).
void AddOpaqueCopies(DRElementList& elements, int copies) {
  for (int copy = 0; copy < copies; ++copy) {
    uint32_t seed = 3;
    const auto next = [&seed](int range) {
      seed = seed * 1103515245u + 12345u;
      return int((seed >> 16) % uint32_t(range));
    };
    const auto kolor = [&] { return MakeKolor(next(256), next(256), next(256)); };
    for (int i = 0; i < 900; ++i) {
      const double x = 10 + (i % 36) * 54 + next(8), y = 10 + (i / 36) * 56 + next(8);
      const CSRect frame = PtRect(x, y, 6 + next(34), 6 + next(34));
      std::unique_ptr<DRElement> element;
      switch (i % 6) {
        case 0:
          element = Placed(std::make_unique<DRElementRectangle>(), frame);
          break;
        case 1:
          element = Placed(std::make_unique<DRElementEllipse>(), frame);
          break;
        case 2:
          element = Placed(StraightLine(frame), frame);
          break;
        case 3:
          element = Triangle(frame, g_nilKolor);
          break;
        case 4:
          element =
              TextBox(PtRect(x, y, 40, 10), QStringLiteral("T%1").arg(i), DefaultUserFontOfSize(8), MakeKolor(0, 0, 0));
          break;
        default: {
          DRElementList members;
          members.push_back(Placed(std::make_unique<DRElementRectangle>(), PtRect(x, y, 5, 5)));
          members.push_back(Placed(std::make_unique<DRElementEllipse>(), PtRect(x + 4, y + 4, 5, 5)));
          element = std::make_unique<DRElementGroup>(std::move(members));
          break;
        }
      }
      if (i % 2 == 1 && i % 6 != 4) {
        const Kolor fill = kolor();
        if (auto* closed = dynamic_cast<DRElementClosed*>(element.get())) closed->setFillKolor(fill);
        if (auto* group = dynamic_cast<DRElementGroup*>(element.get())) {
          for (const auto& member : group->subelements())
            static_cast<DRElementClosed*>(member.get())->setFillKolor(fill);
        }
        element->setLineInfo(LineStyle(1 + next(3), kolor()));
      }
      elements.push_back(std::move(element));
    }
  }
}

// Copies of elements in opaque paint over one another look like one: a
// sketched picture of the stack has the pixels of one of a single copy (the
// smoothed edges of small elements, laid over each other, would come out
// darker, a stack of outlines as dark as solid).
TEST_F(PoolPaintBandsTest, ASketchedPictureOfOpaqueCopiesOverEachOtherIsThatOfOne) {
  DRDrawing once, stacked;
  AddOpaqueCopies(once.mutableElements(), 1);
  AddOpaqueCopies(stacked.mutableElements(), 8);
  FakeCanvasHost onceCanvas(&once), stackedCanvas(&stacked);
  for (FakeCanvasHost* canvas : {&onceCanvas, &stackedCanvas}) {
    canvas->setDrawToImage(true);
    canvas->setSuppressCasings(true);
  }
  const QRectF area(0, 0, 2000, 1500);
  const QSize pixels(600, 450);
  for (const bool inBands : {true, false}) {
    SCOPED_TRACE(inBands ? "in bands" : "one thread");
    const auto render = [&](DRDrawing& drawing, FakeCanvasHost& canvas) {
      return RenderDrawing(drawing, area, pixels, DRPaintMode::Image, &canvas, &canvas, Qt::white, QSizeF(0.3, 0.3),
                           true, inBands);
    };
    const QImage single = render(once, onceCanvas);
    const QImage stack = render(stacked, stackedCanvas);
    ASSERT_FALSE(single.isNull());
    EXPECT_EQ(BandDifferingPixels(stack, single), 0u);
  }
}

// The save's preview is rendered in bands while the records are written;
// rendering writes nothing the records hold, so the save writes what one
// without the preview writes, before it and after it.
TEST_F(PoolPaintBandsTest, ASaveWithThePreviewWritesTheRecordsOfOneWithout) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  auto drawing = std::make_unique<DRDrawing>();
  FakeCanvasHost canvas(drawing.get());
  FakeDocumentHost host(&canvas);
  drawing->setDocumentHost(&host);
  AddBandManyElements(drawing->mutableElements());
  AddBandSpecialElements(drawing->mutableElements());
  auto save = [&](const QString& name, bool preview) {
    drawing->setCreatePreview(preview);
    const QString package = folder.filePath(name);
    CSError error;
    EXPECT_TRUE(drawing->saveNative(package, false, &error)) << error.reason().toStdString();
    return package;
  };
  const QString before = save(QStringLiteral("before.TWdraw"), false);
  const QString with = save(QStringLiteral("with.TWdraw"), true);
  const QString after = save(QStringLiteral("after.TWdraw"), false);
  drawing->setDocumentHost(nullptr);

  const QByteArray written = ReadBytes(before + QStringLiteral("/drawing.xml"));
  ASSERT_FALSE(written.isEmpty());
  QByteArray withPreview = ReadBytes(with + QStringLiteral("/drawing.xml"));
  ASSERT_EQ(withPreview.count("<preview>1</preview>"), 1);
  withPreview.replace("<preview>1</preview>", "<preview>0</preview>");
  EXPECT_EQ(withPreview, written);
  EXPECT_EQ(ReadBytes(after + QStringLiteral("/drawing.xml")), written);
  const QImage preview(with + QStringLiteral("/QuickLook/Preview.jpg"));
  EXPECT_FALSE(preview.isNull());
  EXPECT_FALSE(QFileInfo::exists(before + QStringLiteral("/QuickLook/Preview.jpg")));
}

// ---- Records written while the drawing is drawn -----------------------------------------

// What a save writes of the elements, in its order: the fonts and paintings
// noted, each painting's image into the folder with its record, then every
// element's record.
QByteArray WriteRecords(const DRElementList& elements, const QString& imageFolder) {
  MarkPaintingsUnused(elements);
  DRFontTable::Scope fonts;
  NoteArchiveUses(elements);
  CSXmlEncoder encoder;
  encoder.openTag(QStringLiteral("images"));
  for (const auto& element : elements) {
    CSError error;
    EXPECT_TRUE(element->savedUsedPaintings(encoder, imageFolder, false, &error)) << error.reason().toStdString();
  }
  encoder.closeTag(QStringLiteral("images"));
  WriteElementList(encoder, elements, true);
  return encoder.utf8();
}

class RecordsWhileDrawingTest : public PoolPaintBandsTest {};

// A picture is drawn on the pool's threads while this thread writes the
// records of what it draws: drawing writes nothing the records read (the
// thread sanitizer would see it), so the records are those written with
// nothing drawn, and the picture is the one drawn alone. Each round draws
// fresh copies, whose caches are still to be filled: by one thread, and in
// bands with the tiny elements sketched, as the save's preview is drawn.
TEST_F(RecordsWhileDrawingTest, RecordsWrittenWhileTheDrawingIsDrawnAreThoseWrittenAlone) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const bool inBands : {false, true}) {
    SCOPED_TRACE(inBands ? "in bands" : "one thread");
    DRElementList source;
    if (inBands) AddBandManyElements(source);
    AddBandSpecialElements(source);
    const QByteArray alone = WriteRecords(source, folder.path());
    ASSERT_GE(alone.count("<element>"), 11);

    auto copyOfSource = [&] {
      auto drawing = std::make_unique<DRDrawing>();
      for (const auto& element : source) drawing->mutableElements().push_back(element->copy());
      return drawing;
    };
    auto render = [inBands](DRDrawing& drawing) {
      FakeCanvasHost canvas(&drawing);
      canvas.setDrawToImage(true);
      canvas.setSuppressCasings(true);
      return RenderDrawing(drawing, QRectF(0, 0, 2000, 1500), QSize(1000, 750), DRPaintMode::Image, &canvas, &canvas,
                           Qt::white, QSizeF(0.5, 0.5), inBands, inBands);
    };
    const std::unique_ptr<DRDrawing> drawnFirst = copyOfSource();
    const QImage drawnAlone = render(*drawnFirst);
    ASSERT_FALSE(drawnAlone.isNull());
    EXPECT_EQ(WriteRecords(drawnFirst->elements(), folder.path()), alone);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      const std::unique_ptr<DRDrawing> drawing = copyOfSource();
      QImage drawn;
      std::thread drawer([&] { drawn = render(*drawing); });
      const QByteArray written = WriteRecords(drawing->elements(), folder.path());
      drawer.join();
      EXPECT_EQ(written, alone);
      EXPECT_EQ(BandDifferingPixels(drawn, drawnAlone), 0u);
    }
  }
}

}  // namespace

// A paint that throws, on a pool thread or on the caller's, hands what it
// threw back to wait() once every other paint is done; one nobody waited
// for is let go.
TEST(PoolPaints, WhatAPaintThrowsComesBackOnceAllAreDone) {
  const int count = std::max(QThreadPool::globalInstance()->maxThreadCount(), 2) + 2;
  for (const int thrower : {0, count - 1}) {
    SCOPED_TRACE(thrower);
    std::vector<std::atomic<bool>> done(static_cast<size_t>(count));
    std::vector<std::function<void()>> paints;
    for (int i = 0; i < count; ++i) {
      paints.push_back([&done, i, thrower] {
        if (i == thrower) throw std::bad_alloc();
        std::this_thread::yield();
        done[size_t(i)] = true;
      });
    }
    PoolPaints running(paints);
    EXPECT_THROW(running.wait(), std::bad_alloc);
    for (int i = 0; i < count; ++i) EXPECT_EQ(done[size_t(i)].load(), i != thrower) << i;
    EXPECT_NO_THROW(running.wait());
    // Unwaited: the destructor waits and lets the exception go.
    { PoolPaints unwaited(paints); }
  }
}

// Paints that found every pool thread busy are not all left to the caller:
// a thread that frees meanwhile takes those nobody began yet.
TEST(PoolPaints, AThreadThatFreesTakesPartInPaintsThatFoundNone) {
  const GlobalPoolThreads threads{2};
  QThreadPool* pool = QThreadPool::globalInstance();
  // The blockers tell their end themselves: the pool's own wait goes
  // through locks the thread sanitizer cannot see.
  std::counting_semaphore<2> started{0}, release{0}, ended{0};
  std::atomic<bool> released{false};
  const auto freeBlockers = [&] {
    if (!released.exchange(true)) release.release(2);
  };
  for (int i = 0; i < 2; ++i) {
    StartOnPool([&] {
      started.release();
      release.acquire();
      ended.release();
    });
  }
  for (int i = 0; i < 2; ++i) started.acquire();
  auto freePool = qScopeGuard([&] {
    freeBlockers();
    for (int i = 0; i < 2; ++i) ended.acquire();
    pool->waitForDone();
  });

  constexpr int kCount = 4;
  std::vector<std::atomic<int>> runs(kCount);
  std::atomic<int> onPool{0};
  std::binary_semaphore poolPainted{0};
  std::vector<std::function<void()>> paints;
  for (int i = 0; i < kCount; ++i) {
    paints.push_back([&, i] {
      ++runs[size_t(i)];
      if (pool->contains(QThread::currentThread())) {
        if (onPool++ == 0) poolPainted.release();
        return;
      }
      // The caller's first paint frees the pool and waits for a freed
      // thread to take one of the rest.
      if (i == 0) {
        freeBlockers();
        EXPECT_TRUE(poolPainted.try_acquire_for(std::chrono::seconds(30)));
      }
    });
  }
  PoolPaints(paints).wait();
  EXPECT_GE(onPool.load(), 1);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(runs[size_t(i)].load(), 1) << i;
}
