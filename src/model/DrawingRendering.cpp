#include "model/DrawingRendering.h"

#include <QPainter>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "model/DrawingPainter.h"
#include "model/ElementSketch.h"
#include "model/HiddenElements.h"
#include "model/PoolPaints.h"
#include "model/RenderBandPlan.h"
#include "support/Bitmaps.h"
#include "support/GraphicsContext.h"

struct DrawingRendering::State {
  const DRDrawing* drawing = nullptr;
  QRectF area;
  DRPaintMode mode = DRPaintMode::Image;
  DRCanvasHost* canvas = nullptr;
  DRElementHostingView* host = nullptr;
  QColor background;
  QSizeF scale;
  bool sketchTiny = false;
  // With a time limit: when the plan stops looking for hidden elements and
  // the bands begin to mark everything in coarse cells, and when the plan
  // begins to measure texts for the sketch alone (half the time before:
  // what it lays out later would hardly be drawn).
  std::optional<std::chrono::steady_clock::time_point> hurryFrom;
  std::optional<std::chrono::steady_clock::time_point> planTextsFrom;
  QImage bitmap;
  // When shared in bands: the plan, and each band's image but the first
  // (which renders into the bitmap itself).
  RenderBands plan;
  std::vector<QImage> images;
  // Declared after what they paint into and read, so ended before it: their
  // end waits for them.
  std::optional<PoolPaints> paints;
  // A rendering in bands is planned on a thread of its own, which hands
  // the bands to the pool and waits for them (drawing those no pool thread
  // was free for), while the caller goes on: the plan's walk over every
  // element (measuring, laying out texts) is off the caller's way too.
  // Joined before anything else here ends.
  std::thread planner;
  bool finished = false;

  // On the planner: the bands, or the whole rendering on a pool thread
  // when bands do not pay.
  void planAndPaint() {
    plan = PlanRenderBands(*drawing, area, bitmap.size(), scale, mode, canvas, host, bitmap.sizeInBytes(), sketchTiny,
                           planTextsFrom, hurryFrom);
    if (!plan.bands.empty()) {
      for (DRPaintBand& band : plan.bands) band.unprepared = &plan.unprepared;
      images.resize(plan.bands.size());
      bool ready = true;
      for (size_t i = 1; i < images.size() && ready; ++i) {
        images[i] = CreateQuartzBitmap(bitmap.width(), bitmap.height());
        ready = !images[i].isNull() && images[i].bytesPerLine() == bitmap.bytesPerLine();
      }
      if (ready) {
        std::vector<std::function<void()>> bands;
        for (size_t i = 0; i < plan.bands.size(); ++i)
          bands.emplace_back([this, i] { paintInto(i == 0 ? &bitmap : &images[i], &plan.bands[i]); });
        RunOnPoolThreads(bands);
        return;
      }
      plan = RenderBands();
      images.clear();
    }
    RunOnPoolThread([this] { paintInto(&bitmap, nullptr); });
  }

  void paintInto(QImage* image, const DRPaintBand* band) const {
    if (background.alpha() != 0) image->fill(background);
    QPainter painter(image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    if (scale != QSizeF(1, 1)) painter.scale(scale.width(), scale.height());
    painter.translate(-area.topLeft());
    GraphicsContextScope context(&painter);
    ElementSketch sketch(sketchTiny ? &painter : nullptr);
    if (hurryFrom) sketch.hurryFrom(*hurryFrom);
    if (band && band->shared) sketch.shareAmongThreads(&band->shared->serial, &band->shared->text);
    // Alone, a sketched picture leaves out what is hidden as the bands' plan
    // does.
    DRPaintBand unhidden;
    if (!band && sketch.isActive()) {
      unhidden.positions = UnhiddenPositions(*drawing, area, image->size(), scale, mode, canvas, host, hurryFrom);
      band = &unhidden;
    }
    PaintDrawing(*drawing, area, mode, canvas, host, sketch.isActive() ? &sketch : nullptr, band);
  }
};

DrawingRendering::DrawingRendering(std::unique_ptr<State> state) : m_state(std::move(state)) {}

DrawingRendering::~DrawingRendering() {
  if (m_state && m_state->planner.joinable()) m_state->planner.join();
}

std::unique_ptr<DrawingRendering> DrawingRendering::start(const DRDrawing& drawing, const QRectF& area, QSize pixels,
                                                          DRPaintMode mode, DRCanvasHost* canvas,
                                                          DRElementHostingView* host, const QColor& background,
                                                          QSizeF scale, bool sketchTiny, bool inBands,
                                                          double timeLimit) {
  const auto started = std::chrono::steady_clock::now();
  auto state = std::make_unique<State>();
  State& made = *state;
  made.bitmap = CreateQuartzBitmap(pixels.width(), pixels.height());
  if (made.bitmap.isNull()) return nullptr;
  made.drawing = &drawing;
  made.area = area;
  made.mode = mode;
  made.canvas = canvas;
  made.host = host;
  made.background = background;
  made.scale = scale;
  made.sketchTiny = sketchTiny;
  if (sketchTiny && timeLimit > 0) {
    const auto after = [&](double seconds) {
      return started +
             std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    };
    made.hurryFrom = after(timeLimit);
    made.planTextsFrom = after(timeLimit / 2);
  }
  const bool large = int64_t(pixels.width()) * pixels.height() >= kPoolRenderPixels;
  if (inBands && large) {
    // Each band renders the whole area into an image of its own, drawing
    // only the elements that may reach its rows, exactly as one rendering
    // would draw them there (in the same order, on the same pixels, with
    // the same smoothing); its rows are then taken into the rendering. The
    // first band renders into the rendering itself.
    try {
      made.planner = std::thread([&made] { made.planAndPaint(); });
      return std::unique_ptr<DrawingRendering>(new DrawingRendering(std::move(state)));
    } catch (const std::system_error&) {
      // No thread to plan on: planned and painted on this one.
      made.planAndPaint();
      return std::unique_ptr<DrawingRendering>(new DrawingRendering(std::move(state)));
    }
  }
  if (large)
    made.paints.emplace(std::vector<std::function<void()>>{[&made] { made.paintInto(&made.bitmap, nullptr); }});
  else
    made.paintInto(&made.bitmap, nullptr);
  return std::unique_ptr<DrawingRendering>(new DrawingRendering(std::move(state)));
}

QImage DrawingRendering::finish() {
  State& state = *m_state;
  if (state.finished) return {};
  state.finished = true;
  if (state.planner.joinable()) state.planner.join();
  if (state.paints) state.paints->wait();
  for (size_t i = 1; i < state.images.size(); ++i) {
    const int from = state.plan.starts[i], to = state.plan.starts[i + 1];
    for (int y = from; y < to; ++y)
      std::memcpy(state.bitmap.scanLine(y), state.images[i].constScanLine(y), size_t(state.bitmap.bytesPerLine()));
  }
  return std::move(state.bitmap);
}

QImage RenderDrawing(const DRDrawing& drawing, const QRectF& area, QSize pixels, DRPaintMode mode, DRCanvasHost* canvas,
                     DRElementHostingView* host, const QColor& background, QSizeF scale, bool sketchTiny,
                     bool inBands) {
  std::unique_ptr<DrawingRendering> rendering =
      DrawingRendering::start(drawing, area, pixels, mode, canvas, host, background, scale, sketchTiny, inBands);
  return rendering ? rendering->finish() : QImage();
}
