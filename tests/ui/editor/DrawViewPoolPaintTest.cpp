// The canvas paints a large area on a thread of the global pool into an
// image shaped like its window's backing store and copies the area from it:
// the window then shows exactly what painting the drawing directly shows.

#include <QBackingStore>
#include <QPaintEngine>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>

#include "DrawViewFixture.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementGroup.h"
#include "model/DRElementLine.h"
#include "model/DRElementScribble.h"
#include "model/DRElementText.h"
#include "model/DRShadow.h"
#include "model/DrawingPainter.h"
#include "model/ElementBuilders.h"
#include "model/FakeDocumentHost.h"
#include "model/PaintedElements.h"
#include "support/CSImage.h"
#include "support/GraphicsContext.h"
#include "testkit/PoolThreads.h"

namespace {

// A rectangle that notes the thread it was last drawn on (a write of its
// own while it draws: never drawn by two threads at once).
class ThreadNotingRect : public DRElementRectangle {
 public:
  void drawInRect(const QRectF& rect, DRElementHostingView* view) override {
    thread = QThread::currentThread();
    DRElementRectangle::drawInRect(rect, view);
  }
  bool drawsConcurrently() const override { return false; }
  QThread* thread = nullptr;
};

// A rectangle that counts its draws, on any thread.
class DrawCountingRect : public DRElementRectangle {
 public:
  void drawInRect(const QRectF& rect, DRElementHostingView* view) override {
    ++draws;
    DRElementRectangle::drawInRect(rect, view);
  }
  std::atomic<int> draws{0};
};

// A rectangle that notes, under a lock, every thread it was drawn on.
class ThreadCountingRect : public DRElementRectangle {
 public:
  void drawInRect(const QRectF& rect, DRElementHostingView* view) override {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      threads.insert(QThread::currentThread());
    }
    DRElementRectangle::drawInRect(rect, view);
  }
  size_t threadCount() {
    const std::lock_guard<std::mutex> lock(mutex);
    return threads.size();
  }
  void forget() {
    const std::lock_guard<std::mutex> lock(mutex);
    threads.clear();
  }
  std::mutex mutex;
  std::set<QThread*> threads;
};

// The number of pixels that differ between two images of one size.
int DifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return -1;
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) count += left[x] != right[x] ? 1 : 0;
  }
  return count;
}

class DrawViewPoolPaintTest : public DrawViewFixture {
 protected:
  void SetUp() override {
    DrawViewFixture::SetUp();
    // The whole window: an area past the pool's threshold.
    scroll->setGeometry(QRect(QPoint(0, 0), harness.size()));
    QCoreApplication::processEvents();
    addDrawing();
    canvas->setDrawingFrame();
    flushPaints();
  }

  // Overlapping shapes, half with translucent fills, lines, a turned one
  // and one with a shadow, over more than the visible area.
  void addDrawing() {
    uint32_t seed = 7;
    auto next = [&seed](int range) {
      seed = seed * 1103515245u + 12345u;
      return int((seed >> 8) % uint32_t(range));
    };
    DRLineInfo line;
    line.setWidth(MeasureUnit(kMeasurePerPoint));
    for (int i = 0; i < 160; ++i) {
      const QRectF frame(next(560), next(400), 10 + next(200), 40 + next(160));
      const Kolor fill = next(2) ? MakeKolor(next(256), next(256), next(256), 50) : g_nilKolor;
      std::unique_ptr<DRElement> element;
      if (i % 3 == 2) {
        auto made = std::make_unique<DRElementLine>();
        made->setArrow(std::nullopt);
        made->setFrame(ConvertViewRect(frame));
        made->setStartPoint(CSPoint{0, 0});
        made->setEndPoint(CSPoint{made->frame().width, made->frame().height});
        element = std::move(made);
      } else {
        std::unique_ptr<DRElementClosed> closed;
        if (i % 3 == 0)
          closed = std::make_unique<DRElementRectangle>();
        else
          closed = std::make_unique<DRElementEllipse>();
        closed->setFrame(ConvertViewRect(frame));
        closed->setFillKolor(fill);
        element = std::move(closed);
      }
      element->setOriginalSize(CSPoint{element->frame().width, element->frame().height});
      element->setLineInfo(line);
      if (i == 30) element->setRotation(MeasureUnit(25 * kMeasurePerPoint));
      if (i == 40) element->setShadow(DRShadow());
      elements.push_back(element.get());
      drawing.mutableElements().push_back(std::move(element));
    }
    // In front, over everything, drawing nothing: where the drawing was
    // painted.
    witness = addWitness<ThreadNotingRect>();
  }
  // A rectangle of the kind in front of everything, over the whole
  // drawing, that draws nothing but notes where it was drawn.
  template <typename Witness>
  Witness* addWitness() {
    auto made = std::make_unique<Witness>();
    made->setFrame(ConvertViewRect(QRectF(0, 0, 1000, 800)));
    made->setFillKolor(g_nilKolor);
    DRLineInfo none;
    none.setKolorWithoutRegistering(g_nilKolor);
    made->setLineInfo(none);
    Witness* added = made.get();
    drawing.mutableElements().push_back(std::move(made));
    return added;
  }
  // Repaints (the region, or all) once every thread of the global pool is
  // free: the paint then never asks for more bands than there are free
  // threads, so that none falls back on the calling thread because the
  // threads of the paint before were still on their way back.
  void repaintOnIdlePool(const QRegion& region = QRegion()) {
    QThreadPool::globalInstance()->waitForDone();
    if (region.isEmpty())
      canvas->repaint();
    else
      canvas->repaint(region);
  }
  // Whether the drawing was last painted on a thread of the global pool.
  bool paintedOnPoolThread() const {
    return witness->thread && witness->thread != QThread::currentThread() &&
           QThreadPool::globalInstance()->contains(witness->thread);
  }

  // The store the window paints into.
  const QImage* store() { return dynamic_cast<const QImage*>(harness.backingStore()->paintDevice()); }
  // The viewport's part of the window, in the store's pixels.
  QRect viewportPixels() {
    const double ratio = store()->devicePixelRatio();
    return QRectF(QPointF(scroll->viewport()->mapTo(&harness, QPoint(0, 0))) * ratio,
                  QSizeF(scroll->viewport()->size()) * ratio)
        .toRect();
  }
  // What the window shows of the canvas.
  QImage shown() { return store()->copy(viewportPixels()); }
  // What the canvas showed when it painted the region (device-independent
  // pixels of the canvas) itself, over what the window shows now: clipped
  // to the region as the window clips a widget's paint, the painter moved
  // to where the canvas lies on the window and scaled by the zoom, the area
  // of the region's bounds.
  QImage direct(const QRegion& region) {
    return paintedOver(region, [&](const QRectF& area) { canvas->drawRect(area, true); });
  }
  // The same for any paint of the area (view points) of the region's
  // bounds.
  QImage paintedOver(const QRegion& region, const std::function<void(const QRectF&)>& paint) {
    QImage image = store()->copy();
    const QPoint offset = canvas->mapTo(&harness, QPoint(0, 0));
    image.paintEngine()->setSystemClip(region.translated(offset));
    {
      QPainter painter(&image);
      painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
      painter.translate(offset);
      painter.scale(canvas->zoom(), canvas->zoom());
      const QRectF bounds(region.boundingRect());
      GraphicsContextScope context(&painter);
      paint(QRectF(bounds.topLeft() / canvas->zoom(), bounds.size() / canvas->zoom()));
    }
    image.paintEngine()->setSystemClip(QRegion());
    return image.copy(viewportPixels());
  }
  // The canvas's visible part, device-independent pixels of the canvas.
  QRect visiblePixels() const {
    const QRectF visible = canvas->visibleRect();
    return QRectF(visible.topLeft() * canvas->zoom(), visible.size() * canvas->zoom()).toAlignedRect();
  }
  // Every third element, from the first, is a rectangle.
  void setFill(size_t index, Kolor fill) { static_cast<DRElementClosed*>(elements.at(index))->setFillKolor(fill); }

  // A view of the drawing: zoom, scroll position, a selection, the grid.
  struct View {
    const char* name;
    double zoom;
    QPointF origin;
    bool selected;
    bool grid;
  };
  static constexpr View kViews[] = {
      {"zoom 1", 1.0, QPointF(0, 0), false, false},
      {"zoomed in, scrolled, some selected", 1.5, QPointF(40, 30), true, false},
      {"zoomed out with the grid", 0.75, QPointF(0, 0), false, true},
      {"zoom 2, scrolled, with the grid and a selection", 2.0, QPointF(113, 57), true, true},
  };
  // Shows the view, with the elements at the positions selected when it
  // has a selection, and lets the paints it asks for happen.
  void show(const View& view, std::initializer_list<size_t> selection) {
    prefs.grid = view.grid;
    std::vector<DRElement*> selected;
    if (view.selected) {
      for (const size_t index : selection) selected.push_back(elements.at(index));
    }
    canvas->setSelection(selected);
    canvas->setZoomValue(view.zoom);
    canvas->scrollToPoint(view.origin);
    flushPaints();
  }

  std::vector<DRElement*> elements;
  ThreadNotingRect* witness = nullptr;
};

TEST_F(DrawViewPoolPaintTest, TheWindowShowsWhatPaintingTheDrawingDirectlyShows) {
  ASSERT_NE(store(), nullptr);
  for (const View& view : kViews) {
    SCOPED_TRACE(view.name);
    show(view, {3, 30, 40});
    const QImage whole = direct(QRegion(visiblePixels()));
    repaintOnIdlePool();
    EXPECT_TRUE(paintedOnPoolThread());
    EXPECT_EQ(DifferingPixels(shown(), whole), 0);

    // A repaint of two separate areas paints them anew over the rest.
    setFill(0, MakeKolor(255, 0, 0, 50));
    setFill(60, MakeKolor(0, 0, 255, 50));
    const QPoint origin = visiblePixels().topLeft();
    const QRegion areas = QRegion(QRect(origin + QPoint(3, 2), QSize(200, 150))) +
                          QRegion(QRect(origin + QPoint(220, 160), QSize(170, 130)));
    ASSERT_GE(int64_t(areas.boundingRect().width()) * areas.boundingRect().height(), kPoolRenderPixels);
    const QImage part = direct(areas);
    witness->thread = nullptr;
    repaintOnIdlePool(areas);
    EXPECT_TRUE(paintedOnPoolThread());
    EXPECT_EQ(DifferingPixels(shown(), part), 0);
    setFill(0, g_nilKolor);
    setFill(60, g_nilKolor);
    flushPaints();
  }
}

// Without turned or shadowed elements, and with threads to spare, the
// canvas paints in bands of rows on several threads at once; the window
// shows exactly what one painter shows (lines crossing from band to band
// included), and an element each band may not draw concurrently keeps the
// paint on one thread.
TEST_F(DrawViewPoolPaintTest, BandsPaintedOnSeveralThreadsShowWhatOnePainterShows) {
  ASSERT_NE(store(), nullptr);
  const GlobalPoolThreads poolThreads(4);
  // Twice as many elements, enough for bands when zoomed in; the turned and
  // the shadowed ones, and the witness, are drawn one at a time.
  addDrawing();
  drawing.mutableElements().pop_back();  // the second witness
  // Texts, some across the bands' edges, drawn from several threads.
  for (int i = 0; i < 24; ++i) {
    auto text = std::make_unique<DRElementText>();
    text->setFrame(ConvertViewRect(QRectF(15 + 37 * (i % 12), 40 + 170 * (i / 12) + 7 * (i % 5), 90, 20)));
    text->setText(QStringLiteral("Band %1 text").arg(i));
    text->setOriginalSize(CSPoint{text->frame().width, text->frame().height});
    elements.push_back(text.get());
    drawing.mutableElements().push_back(std::move(text));
  }
  // Every kind in every way it draws, most over several bands (a text
  // along a path writes how far it reaches while a band draws it), among
  // enough elements that draw concurrently for those that do not.
  addDrawing();
  drawing.mutableElements().pop_back();  // the third witness
  const size_t firstOfEveryKind = drawing.elements().size();
  AddEveryKind(drawing.mutableElements(), QPointF(30, 30), 110);
  // Texts along paths are filled as glyph outlines: the same pixels on
  // every thread, whatever text that thread drew before.
  size_t textsAlongPaths = 0;
  for (size_t i = firstOfEveryKind; i < drawing.elements().size(); ++i) {
    const auto* path = dynamic_cast<const DRElementScribble*>(drawing.elements()[i].get());
    if (path && path->shouldDrawText()) ++textsAlongPaths;
  }
  ASSERT_EQ(textsAlongPaths, 2u);
  const auto differing = [&](const QImage& expected) { return DifferingPixels(shown(), expected); };
  ThreadCountingRect* bands = addWitness<ThreadCountingRect>();
  drawing.noteElementsChanged();
  canvas->setNeedsDisplay();
  flushPaints();

  // A half-transparent background image under every band.
  QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor(200, 120, 40));
  drawing.setBackgroundImage(CSImage::initWithCGImage(picture, QSizeF(64, 48)));
  drawing.setBackgroundLocation(ConvertViewRect(QRectF(20, 10, 500, 400)));
  drawing.setBackgroundOpacity(0.5);
  for (const View& view : kViews) {
    SCOPED_TRACE(view.name);
    show(view, {3, 31, 41});
    const QImage whole = direct(QRegion(visiblePixels()));
    bands->forget();
    repaintOnIdlePool();
    EXPECT_GE(bands->threadCount(), 2u);
    EXPECT_EQ(differing(whole), 0);
    // Painting changes nothing the grid of element areas follows.
    const uint64_t rebuilds = drawing.elementIndex().rebuildCount();
    repaintOnIdlePool();
    EXPECT_EQ(drawing.elementIndex().rebuildCount(), rebuilds);
  }

  // A strip wider than tall (as a scroll brings into view) is cut into
  // columns.
  {
    canvas->setZoomValue(1.0);
    canvas->scrollToPoint(QPointF(0, 0));
    flushPaints();
    const QRect visible = visiblePixels();
    const int tall = int(kPoolRenderPixels / visible.width()) + 2;
    ASSERT_LT(tall, visible.width() / 2);
    const QRegion strip(QRect(visible.left(), visible.top() + 40, visible.width(), tall));
    const QImage part = direct(strip);
    bands->forget();
    repaintOnIdlePool(strip);
    EXPECT_GE(bands->threadCount(), 2u);
    EXPECT_EQ(differing(part), 0);
  }

  // Turned elements, selected or not, draw concurrently too; shadowed ones
  // write while they draw: each is drawn by one band at a time, and where
  // they are most one thread paints.
  for (DRElement* element : elements) {
    element->setRotation(MeasureUnit(25 * kMeasurePerPoint));
    canvas->invalidateElement(element);
  }
  canvas->setSelection({elements.begin(), elements.begin() + 40});
  canvas->setZoomValue(1.0);
  canvas->scrollToPoint(QPointF(0, 0));
  flushPaints();
  for (const bool shadowed : {false, true}) {
    SCOPED_TRACE(shadowed ? "turned and shadowed" : "turned");
    if (shadowed) {
      for (DRElement* element : elements) {
        element->setShadow(DRShadow());
        canvas->invalidateElement(element);
      }
      flushPaints();
    }
    const QImage turned = direct(QRegion(visiblePixels()));
    bands->forget();
    repaintOnIdlePool();
    if (shadowed)
      EXPECT_EQ(bands->threadCount(), 1u);
    else
      EXPECT_GE(bands->threadCount(), 2u);
    EXPECT_EQ(differing(turned), 0);
  }
}

// An element that does not draw concurrently is never drawn by two bands
// at the same time.
TEST_F(DrawViewPoolPaintTest, ElementsThatWriteWhileTheyDrawAreDrawnOneAtATime) {
  const GlobalPoolThreads poolThreads(4);
  // Enough elements that draw concurrently for the few that do not.
  addDrawing();
  for (DRElement* element : elements) {
    element->setRotation(0);
    element->setShadow(CSBox<DRShadow>());
  }
  // Tall rectangles across every band, each noting how many of its kind
  // draw at once.
  struct Watch {
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> draws{0};
    std::atomic<int> askedOnPool{0};
  } watch;
  class WatchedRect : public DRElementRectangle {
   public:
    explicit WatchedRect(Watch* watch) : m_watch(watch) {}
    void drawInRect(const QRectF& rect, DRElementHostingView* view) override {
      const int now = ++m_watch->inside;
      int most = m_watch->most.load();
      while (now > most && !m_watch->most.compare_exchange_weak(most, now)) {
      }
      QThread::usleep(200);
      ++m_watch->draws;
      DRElementRectangle::drawInRect(rect, view);
      --m_watch->inside;
    }
    // Asked by the plan on this thread, never by a band: the answer may
    // read what another band writes while drawing the element.
    bool drawsConcurrently() const override {
      if (QThreadPool::globalInstance()->contains(QThread::currentThread())) ++m_watch->askedOnPool;
      return false;
    }

   private:
    Watch* m_watch;
  };
  for (int i = 0; i < 6; ++i) {
    auto watched = std::make_unique<WatchedRect>(&watch);
    watched->setFrame(ConvertViewRect(QRectF(20 + 60 * i, 0, 40, 600)));
    watched->setFillKolor(MakeKolor(0, 128, 0, 60));
    drawing.mutableElements().push_back(std::move(watched));
  }
  drawing.noteElementsChanged();
  canvas->setNeedsDisplay();
  flushPaints();
  const QImage whole = direct(QRegion(visiblePixels()));
  watch.draws = 0;
  repaintOnIdlePool();
  // Drawn by more than one band, never two at once.
  EXPECT_GT(watch.draws.load(), 6);
  EXPECT_EQ(watch.most.load(), 1);
  EXPECT_EQ(watch.askedOnPool.load(), 0);
  EXPECT_EQ(DifferingPixels(shown(), whole), 0);
}

// Where pictures and fills of full opacity cover elements behind them, the
// canvas leaves those out of its paint, shared among the pool's threads in
// bands and on the window's thread alike, and the window shows exactly
// what drawing every element in turn shows, selected or not.
TEST_F(DrawViewPoolPaintTest, ElementsOpaquePaintCoversAreLeftOutAndTheWindowShowsTheSame) {
  ASSERT_NE(store(), nullptr);
  const GlobalPoolThreads poolThreads(4);
  // Rectangles that count their draws: one under the covers, one beside.
  auto counting = [&](const QRectF& frame) {
    auto made = std::make_unique<DrawCountingRect>();
    made->setFrame(ConvertViewRect(frame));
    made->setOriginalSize(CSPoint{made->frame().width, made->frame().height});
    made->setFillKolor(MakeKolor(30, 160, 60, 50));
    DrawCountingRect* added = made.get();
    elements.push_back(added);
    drawing.mutableElements().insert(drawing.mutableElements().end() - 1, std::move(made));
    return added;
  };
  DrawCountingRect* under = counting(QRectF(80, 70, 40, 30));
  DrawCountingRect* beside = counting(QRectF(520, 60, 40, 30));
  // Flush with the left edge of a picture in front, on whole pixels in
  // every view: its casing juts out past the picture, its body does not.
  DrawCountingRect* flush = counting(QRectF(500, 270, 40, 30));
  // Opaque pictures and fills over most of the drawing, in front of all
  // but the witness, one picture drawn at half opacity and one holding
  // transparency, which hide nothing.
  const auto cover = [&](std::unique_ptr<DRElement> element, const QRectF& frame) {
    element->setFrame(ConvertViewRect(frame));
    element->setOriginalSize(CSPoint{element->frame().width, element->frame().height});
    elements.push_back(element.get());
    drawing.mutableElements().insert(drawing.mutableElements().end() - 1, std::move(element));
  };
  const auto picture = [](QImage::Format format, int64_t opacity) {
    auto made = PictureOf(PatternImage(60, 45, 3).convertToFormat(format), CSRect{});
    made->setOpacity(opacity);
    return made;
  };
  for (int i = 0; i < 6; ++i) {
    const QRectF frame(20.3 + 160 * (i % 3), 30.6 + 180 * (i / 3), 150, 120);
    if (i == 4)
      cover(picture(QImage::Format_RGB32, 500), frame);
    else if (i == 5)
      cover(picture(QImage::Format_ARGB32, 0), frame);
    else
      cover(picture(QImage::Format_RGB32, 0), frame);
  }
  auto fill = std::make_unique<DRElementEllipse>();
  fill->setFillKolor(MakeKolor(200, 120, 20));
  cover(std::move(fill), QRectF(300.4, 200.2, 180, 150));
  cover(picture(QImage::Format_RGB32, 0), QRectF(500, 250, 150, 120));
  drawing.noteElementsChanged();
  canvas->setNeedsDisplay();
  flushPaints();

  // What the window would show of the region were every element drawn in
  // turn, none left out: white, then each element.
  const auto everyElement = [&](const QRegion& region) {
    return paintedOver(region, [&](const QRectF& area) {
      CurrentQuartzContext()->fillRect(area, Qt::white);
      for (const auto& element : drawing.elements()) element->drawInView(canvas);
    });
  };
  const struct {
    const char* name;
    double zoom;
    QPointF origin;
    bool all;  // selected, else none
  } views[] = {
      {"zoom 1", 1.0, QPointF(0, 0), false},
      {"zoom 1, all selected", 1.0, QPointF(0, 0), true},
      {"zoomed in, scrolled, all selected", 1.5, QPointF(40, 30), true},
      {"zoomed out", 0.75, QPointF(0, 0), false},
      {"zoom 2, scrolled, all selected", 2.0, QPointF(60, 50), true},
  };
  for (const auto& view : views) {
    SCOPED_TRACE(view.name);
    canvas->setSelection(view.all ? elements : std::vector<DRElement*>());
    canvas->setZoomValue(view.zoom);
    canvas->scrollToPoint(view.origin);
    flushPaints();
    const QImage expected = everyElement(QRegion(visiblePixels()));
    under->draws = 0;
    beside->draws = 0;
    flush->draws = 0;
    witness->thread = nullptr;
    repaintOnIdlePool();
    EXPECT_TRUE(paintedOnPoolThread());
    EXPECT_EQ(DifferingPixels(shown(), expected), 0);
    EXPECT_EQ(under->draws.load(), 0);
    // Where the picture lies whole in view (one cut by the window's right
    // edge is taken to cover a pixel short of it).
    const bool flushHidden = canvas->visibleRect().contains(QRectF(500, 250, 150, 120));
    if (flushHidden) EXPECT_EQ(flush->draws.load(), 0);
    if (canvas->visibleRect().intersects(CullingRectForElement(beside))) EXPECT_GT(beside->draws.load(), 0);
    // The window's own thread, painting the area directly, leaves out the
    // same.
    under->draws = 0;
    EXPECT_EQ(DifferingPixels(direct(QRegion(visiblePixels())), expected), 0);
    EXPECT_EQ(under->draws.load(), 0);
    if (flushHidden) EXPECT_EQ(flush->draws.load(), 0);
  }
}

// A large group is planned as the drawing is: its members are shared out
// among bands on several threads, and those that opaque paint in front
// hides are left out. The window shows what drawing the group whole shows,
// and what the same elements show ungrouped.
TEST_F(DrawViewPoolPaintTest, ALargeGroupsMembersArePaintedInBandsAndLeftOutWhereHidden) {
  ASSERT_NE(store(), nullptr);
  const GlobalPoolThreads poolThreads(4);
  drawing.mutableElements().pop_back();  // the witness, put back in front of the group
  addDrawing();
  drawing.mutableElements().pop_back();
  // A member under opaque pictures that counts its draws; texts over
  // several bands; pictures and an opaque fill over much of the rest.
  auto counting = std::make_unique<DrawCountingRect>();
  counting->setFrame(ConvertViewRect(QRectF(80, 70, 40, 30)));
  counting->setOriginalSize(CSPoint{counting->frame().width, counting->frame().height});
  counting->setFillKolor(MakeKolor(30, 160, 60, 50));
  DrawCountingRect* under = counting.get();
  drawing.mutableElements().push_back(std::move(counting));
  for (int i = 0; i < 24; ++i) {
    auto text = std::make_unique<DRElementText>();
    text->setFrame(ConvertViewRect(QRectF(15 + 37 * (i % 12), 40 + 170 * (i / 12) + 7 * (i % 5), 90, 20)));
    text->setText(QStringLiteral("Group %1 text").arg(i));
    text->setOriginalSize(CSPoint{text->frame().width, text->frame().height});
    drawing.mutableElements().push_back(std::move(text));
  }
  for (int i = 0; i < 6; ++i) {
    auto picture = PictureOf(PatternImage(60, 45, 3).convertToFormat(QImage::Format_RGB32),
                             ConvertViewRect(QRectF(20 + 160 * (i % 3), 30 + 180 * (i / 3), 150, 120)));
    drawing.mutableElements().push_back(std::move(picture));
  }
  auto fill = std::make_unique<DRElementEllipse>();
  fill->setFrame(ConvertViewRect(QRectF(300, 200, 180, 150)));
  fill->setOriginalSize(CSPoint{fill->frame().width, fill->frame().height});
  fill->setFillKolor(MakeKolor(200, 120, 20));
  drawing.mutableElements().push_back(std::move(fill));
  // Over the whole drawing, drawing nothing: the threads the members are
  // drawn on.
  ThreadCountingRect* bands = addWitness<ThreadCountingRect>();
  witness = addWitness<ThreadNotingRect>();
  drawing.noteElementsChanged();

  const struct {
    const char* name;
    double zoom;
    QPointF origin;
    bool selected;  // the group
  } views[] = {
      {"zoom 1", 1.0, QPointF(0, 0), false},
      {"zoomed in, scrolled, selected", 1.5, QPointF(40, 30), true},
      {"zoomed out", 0.75, QPointF(0, 0), false},
      {"zoom 2, scrolled", 2.0, QPointF(60, 50), false},
  };
  const auto showView = [&](const auto& view, DRElement* group) {
    canvas->setSelection(view.selected && group ? std::vector<DRElement*>{group} : std::vector<DRElement*>());
    canvas->setZoomValue(view.zoom);
    canvas->scrollToPoint(view.origin);
    canvas->setNeedsDisplay();
    flushPaints();
  };
  // What the window would show were every element drawn in turn (a group
  // whole), none left out.
  const auto everyElement = [&](const QRegion& region) {
    return paintedOver(region, [&](const QRectF& area) {
      CurrentQuartzContext()->fillRect(area, Qt::white);
      for (const auto& element : drawing.elements()) element->drawInView(canvas);
    });
  };
  std::vector<QImage> ungrouped;
  for (const auto& view : views) {
    showView(view, nullptr);
    ungrouped.push_back(everyElement(QRegion(visiblePixels())));
  }

  // All but the witness in one group.
  DRElementList members(std::make_move_iterator(drawing.mutableElements().begin()),
                        std::make_move_iterator(drawing.mutableElements().end() - 1));
  drawing.mutableElements().erase(drawing.mutableElements().begin(), drawing.mutableElements().end() - 1);
  auto made = std::make_unique<DRElementGroup>(std::move(members));
  DRElementGroup* group = made.get();
  ASSERT_TRUE(OpensForPaint(*group));
  drawing.mutableElements().insert(drawing.mutableElements().begin(), std::move(made));
  drawing.noteElementsChanged();
  for (size_t i = 0; i < std::size(views); ++i) {
    const auto& view = views[i];
    SCOPED_TRACE(view.name);
    showView(view, group);
    const QImage whole = everyElement(QRegion(visiblePixels()));
    under->draws = 0;
    bands->forget();
    witness->thread = nullptr;
    repaintOnIdlePool();
    EXPECT_TRUE(paintedOnPoolThread());
    EXPECT_GE(bands->threadCount(), 2u);
    EXPECT_EQ(DifferingPixels(shown(), whole), 0);
    if (!view.selected) EXPECT_EQ(DifferingPixels(shown(), ungrouped[i]), 0);
    EXPECT_EQ(under->draws.load(), 0);
    // The window's own thread, painting the area directly, shows the same
    // and leaves out the same.
    EXPECT_EQ(DifferingPixels(direct(QRegion(visiblePixels())), whole), 0);
    EXPECT_EQ(under->draws.load(), 0);
  }
}

TEST_F(DrawViewPoolPaintTest, ARenderingIntoAnImageEqualsPaintingTheDrawingDirectly) {
  canvas->setSelection({elements[3]});
  canvas->setZoomValue(1.25);
  const QImage rendered = HarnessWindow::grabView(canvas);
  QImage expected(canvas->size(), QImage::Format_ARGB32_Premultiplied);
  expected.fill(Qt::transparent);
  {
    QPainter painter(&expected);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.scale(canvas->zoom(), canvas->zoom());
    GraphicsContextScope context(&painter);
    canvas->drawRect(QRectF(QPointF(0, 0), QSizeF(canvas->size()) / canvas->zoom()), true);
  }
  EXPECT_EQ(DifferingPixels(rendered, expected), 0);
}

TEST_F(DrawViewPoolPaintTest, ARenderingThroughAClippedPainterEqualsPaintingDirectly) {
  // The canvas rendered whole, zoomed, into a clipped painter of another
  // device, against the same painting done directly.
  canvas->setZoomValue(1.5);
  const QSize size = canvas->size();
  const QRect clip(30, 20, 300, 250);
  QImage rendered(size, QImage::Format_ARGB32_Premultiplied);
  rendered.fill(Qt::transparent);
  {
    QPainter painter(&rendered);
    painter.setClipRect(clip);
    canvas->render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
  }
  QImage expected(size, QImage::Format_ARGB32_Premultiplied);
  expected.fill(Qt::transparent);
  {
    QPainter painter(&expected);
    painter.setClipRect(clip);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.scale(canvas->zoom(), canvas->zoom());
    GraphicsContextScope context(&painter);
    canvas->drawRect(QRectF(QPointF(0, 0), QSizeF(size) / canvas->zoom()), true);
  }
  EXPECT_EQ(DifferingPixels(rendered, expected), 0);
}

TEST_F(DrawViewPoolPaintTest, OnlyLargeAreasOfManyTallElementsArePaintedOnAPoolThread) {
  witness->thread = nullptr;
  repaintOnIdlePool();
  EXPECT_TRUE(paintedOnPoolThread());

  // A small area stays on the caller's thread.
  witness->thread = nullptr;
  repaintOnIdlePool(QRect(0, 0, 60, 60));
  EXPECT_EQ(witness->thread, QThread::currentThread());

  // So does a large one with small elements alone, whose fills the raster
  // engine never splits.
  clearDrawing();
  elements.clear();
  auto small = std::make_unique<ThreadNotingRect>();
  small->setFrame(ConvertViewRect(QRectF(10, 10, 30, 30)));
  small->setFillKolor(MakeKolor(255, 0, 0));
  witness = small.get();
  drawing.mutableElements().push_back(std::move(small));
  repaintOnIdlePool();
  EXPECT_EQ(witness->thread, QThread::currentThread());
  EXPECT_EQ(shown().pixel(20, 20), qRgb(255, 0, 0));
}

// Texts first drawn on a pooled thread, by each way a paint goes to the
// pool, draw again everywhere once every thread of the pool has ended and
// the fonts those threads made have gone with them.
TEST_F(DrawViewPoolPaintTest, TextsFirstDrawnOnAPooledThreadDrawAgainOnceItHasEnded) {
  ASSERT_NE(store(), nullptr);
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The drawing renders through its window's canvas.
  FakeDocumentHost document(canvas);
  drawing.setDocumentHost(&document);
  // The previews draw in full however slowly the machine runs: past their
  // time limit they would sketch the witness instead of drawing it.
  DRDrawing::setPreviewTimeLimit(0);
  const auto limit = qScopeGuard([] { DRDrawing::setPreviewTimeLimit(kPreviewTimeLimit); });
  int saves = 0;
  ThreadCountingRect* bands = nullptr;
  struct Path {
    const char* name;
    std::function<void()> draw;
  };
  const Path paths[] = {
      {"a save's preview",
       [&] {
         CSError error;
         const QString package = folder.filePath(QStringLiteral("Saved %1.TWdraw").arg(++saves));
         ASSERT_TRUE(drawing.saveNative(package, false, &error)) << error.reason().toStdString();
         EXPECT_TRUE(paintedOnPoolThread());
       }},
      {"an autosave's preview",
       [&] {
         services.supportFolderPath = folder.path();
         services.now += 1000;
         drawing.setDirty(true);
         drawing.setDirtySinceAutoSave(true);
         drawing.autosaveTimerFired(false);
         EXPECT_FALSE(drawing.dirtySinceAutoSave());
         EXPECT_TRUE(paintedOnPoolThread());
       }},
      {"the drawing's image (image copies, the clipboard's picture, Make Painting)",
       [&] {
         EXPECT_FALSE(drawing.createDrawingImage(false).isNull());
         EXPECT_TRUE(paintedOnPoolThread());
       }},
      {"the canvas's bands",
       [&] {
         pool->setMaxThreadCount(4);
         bands->forget();
         repaintOnIdlePool();
         EXPECT_GE(bands->threadCount(), 2u);
         pool->setMaxThreadCount(threads);
       }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    // New texts, never drawn before: a plain one, one in several scripts
    // (laid out in several fonts), and one with a shadow, which the bands
    // draw one at a time.
    const QString strings[] = {
        QStringLiteral("Plain text, never drawn before"),
        QStringLiteral("Latin, \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac, "
                       "\u041a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430, \u05e2\u05d1\u05e8\u05d9\u05ea, "
                       "\u0627\u0644\u0639\u0631\u0628\u064a\u0629, \u4e2d\u6587"),
        QStringLiteral("Shadowed text"),
    };
    std::vector<DRElementText*> texts;
    for (size_t i = 0; i < std::size(strings); ++i) {
      auto text = std::make_unique<DRElementText>();
      text->setFrame(ConvertViewRect(QRectF(20 + 90 * double(i), 60 + 50 * double(i), 160, 20)));
      text->setText(strings[i]);
      text->setOriginalSize(CSPoint{text->frame().width, text->frame().height});
      if (i == 2) text->setShadow(DRShadow());
      texts.push_back(text.get());
      drawing.mutableElements().push_back(std::move(text));
    }
    bands = addWitness<ThreadCountingRect>();
    drawing.noteElementsChanged();
    witness->thread = nullptr;
    // Every thread free, so that the one paint finds one.
    pool->waitForDone();
    path.draw();

    // Ends every thread of the pool.
    pool->waitForDone();
    const QImage image = drawing.createDrawingImage(false).renderedBitmap(QSize(200, 150));
    EXPECT_FALSE(image.isNull());
    canvas->setNeedsDisplay();
    repaintOnIdlePool();
    EXPECT_FALSE(drawing.pdfOfDrawing().isEmpty());
    const QRectF first = ConvertMeasureRect(texts.front()->frame());
    (void)drawing.kolorAtPoint(first.topLeft() + QPointF(4, 8));
    // And the canvas paints the texts as it paints them from the start.
    const QImage whole = direct(QRegion(visiblePixels()));
    repaintOnIdlePool();
    EXPECT_EQ(DifferingPixels(shown(), whole), 0);

    auto& list = drawing.mutableElements();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto& element) {
                                return element.get() == bands ||
                                       std::find(texts.begin(), texts.end(), element.get()) != texts.end();
                              }),
               list.end());
    drawing.noteElementsChanged();
    flushPaints();
  }
  drawing.setDocumentHost(nullptr);
}

}  // namespace

// The same area repainted after its elements changed is weighed again: the
// answer kept for an area holds only while the drawing reports no change.
// (With one pool thread, so that the paint is never shared in bands.)
TEST_F(DrawViewPoolPaintTest, TheSameAreaIsWeighedAgainOnceItsElementsChange) {
  const GlobalPoolThreads poolThreads(1);
  QThreadPool* pool = QThreadPool::globalInstance();
  // The one thread back in the pool before each paint, so that the paint
  // finds it free.
  const auto repaint = [&] {
    pool->waitForDone();
    witness->thread = nullptr;
    repaintOnIdlePool();
  };
  const auto resize = [&](double height) {
    for (DRElement* element : elements) {
      CSRect frame = element->frame();
      frame.height = ConvertViewRect(QRectF(0, 0, 1, height)).height;
      element->setFrame(frame);
      canvas->invalidateElement(element);
    }
  };
  repaint();
  EXPECT_TRUE(paintedOnPoolThread());
  resize(8);
  repaint();
  EXPECT_EQ(witness->thread, QThread::currentThread());
  resize(200);
  repaint();
  EXPECT_TRUE(paintedOnPoolThread());
}
