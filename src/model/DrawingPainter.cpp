#include "model/DrawingPainter.h"

#include <QPainter>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <semaphore>
#include <system_error>
#include <thread>
#include <utility>

#include "model/DRCanvasHost.h"
#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/DRElementText.h"
#include "model/ElementSketch.h"
#include "model/OcclusionMask.h"
#include "model/TextLayout.h"
#include "support/Bitmaps.h"
#include "support/GraphicsContext.h"
#include "support/GraphicsHelpers.h"

namespace {

// A text marked to be ignored stays off paper and out of the clipboard.
bool IsIgnoredText(const DRElement* element) {
  if (element->elementType() != kElementText) return false;
  const auto* text = dynamic_cast<const DRElementText*>(element);
  return text && text->ignoreText();
}

// Whether a paint in the mode draws the element at all (wherever it lies):
// the element being typed into is drawn by the canvas itself, a clip has
// the selected elements only, and paper and the clipboard no ignored texts.
bool IsPaintedIn(DRPaintMode mode, const DRElement* element, const DRElement* typing,
                 const DRElementHostingView* selector) {
  if (!element || element == typing) return false;
  if (mode == DRPaintMode::Clip && (!selector || !selector->isElementSelected(element))) return false;
  return !((mode == DRPaintMode::Clip || mode == DRPaintMode::Print) && IsIgnoredText(element));
}

// The element being typed into, which a paint on the canvas leaves to it.
DRElement* TypingElement(DRPaintMode mode, DRCanvasHost* canvas) {
  return canvas && mode != DRPaintMode::Print ? canvas->typingElement() : nullptr;
}

// Whom a paint asks whether an element is selected.
const DRElementHostingView* SelectorOf(DRCanvasHost* canvas, DRElementHostingView* host) {
  return canvas ? static_cast<DRElementHostingView*>(canvas) : host;
}

constexpr double kMaxBackgroundSide = 4096;

void PaintBackground(const DRDrawing& drawing, const QRectF& area, QPainter* painter) {
  const CSImage& image = drawing.backgroundImage();
  if (image.isNull()) return;
  const QRectF rect = ConvertMeasureRect(drawing.backgroundLocation());
  if (!rect.intersects(area)) return;
  double opacity = drawing.backgroundOpacity();
  if (!std::isfinite(opacity)) opacity = 1.0;
  opacity = std::clamp(opacity, 0.0, 1.0);
  if (opacity <= 0.0) return;
  if (opacity >= 1.0) {
    image.drawInRectNormally(painter, rect);
    return;
  }
  // The image's own drawing is always opaque: render it at the size it
  // covers on the device (within kMaxBackgroundSide a side, so a deep zoom
  // costs no more memory than that) and lay that down at the opacity.
  const QRectF device = painter->transform().mapRect(rect);
  const QSize pixels(int(std::ceil(std::min(device.width(), kMaxBackgroundSide))),
                     int(std::ceil(std::min(device.height(), kMaxBackgroundSide))));
  QImage bitmap = image.renderedBitmap(pixels);
  if (bitmap.isNull()) bitmap = image.renderedBitmap(image.size().toSize());
  if (bitmap.isNull()) return;
  painter->save();
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter->setOpacity(painter->opacity() * opacity);
  painter->drawImage(rect, bitmap);
  painter->restore();
}

// A paint handed to a pooled thread and back. Qt's pool wakes a thread it
// already has through its own locks, which the thread sanitizer cannot see,
// and whatever the caller writes into the runnable would look unguarded to
// it: the runnable carries only an atomic pointer, published with release
// and read with acquire, and the paint comes back through a semaphore.
struct PoolPaintHandOver {
  const std::function<void()>* paint = nullptr;
  // What the paint threw, handed back with `done`.
  std::exception_ptr error;
  std::binary_semaphore done{0};
};

// Runs the paint, keeping what it throws: an exception must not end a pool
// thread (that ends the program) nor leave its caller waiting.
void RunKeepingError(const std::function<void()>& paint, std::exception_ptr& error) noexcept {
  try {
    paint();
  } catch (...) {
    error = std::current_exception();
  }
}

class PoolPaintRunnable final : public QRunnable {
 public:
  explicit PoolPaintRunnable(PoolPaintHandOver* handOver) { m_handOver.store(handOver, std::memory_order_release); }
  void run() override {
    PoolPaintHandOver* handOver = m_handOver.load(std::memory_order_acquire);
    RunKeepingError(*handOver->paint, handOver->error);
    // The caller may end the hand-over as soon as this returns.
    handOver->done.release();
  }

 private:
  std::atomic<PoolPaintHandOver*> m_handOver{nullptr};
};

}  // namespace

void RunOnPoolThread(const std::function<void()>& paint) {
  RunOnPoolThreads({paint});
}

struct PoolPaints::State {
  std::vector<std::function<void()>> paints;
  std::unique_ptr<PoolPaintHandOver[]> handOvers;
  std::vector<bool> started;
  bool waited = false;
  // The first that a paint threw, until wait() throws it again.
  std::exception_ptr error;
};

PoolPaints::PoolPaints(std::vector<std::function<void()>> paints) : m_state(std::make_unique<State>()) {
  State& state = *m_state;
  state.paints = std::move(paints);
  const size_t count = state.paints.size();
  state.started.assign(count, false);
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!pool || pool->contains(QThread::currentThread())) return;
  state.handOvers = std::make_unique<PoolPaintHandOver[]>(count);
  for (size_t i = 0; i < count; ++i) {
    state.handOvers[i].paint = &state.paints[i];
    // The pool deletes the runnable once it has run; one it refuses is ours.
    auto* runnable = new PoolPaintRunnable(&state.handOvers[i]);
    if (pool->tryStart(runnable)) {
      state.started[i] = true;
    } else {
      delete runnable;
    }
  }
}

PoolPaints::~PoolPaints() {
  finish();
}

void PoolPaints::finish() noexcept {
  State& state = *m_state;
  if (state.waited) return;
  state.waited = true;
  for (size_t i = 0; i < state.paints.size(); ++i) {
    if (state.started[i]) continue;
    std::exception_ptr error;
    RunKeepingError(state.paints[i], error);
    if (error && !state.error) state.error = error;
  }
  for (size_t i = 0; i < state.paints.size(); ++i) {
    if (!state.started[i]) continue;
    state.handOvers[i].done.acquire();
    if (state.handOvers[i].error && !state.error) state.error = state.handOvers[i].error;
  }
}

void PoolPaints::wait() {
  finish();
  if (std::exception_ptr error = std::exchange(m_state->error, nullptr)) std::rethrow_exception(error);
}

void RunOnPoolThreads(const std::vector<std::function<void()>>& paints) {
  PoolPaints(paints).wait();
}

std::vector<int> CutsByWork(const std::vector<PaintWork>& work, int span, int count) {
  std::vector<int> cuts;
  if (count < 2 || span < count) return cuts;
  // The work along the span, a pixel at a time: each stretch adds its
  // density where it starts and takes it off where it ends.
  std::vector<double> change(size_t(span) + 1, 0.0);
  double total = 0;
  for (const PaintWork& stretch : work) {
    if (!(stretch.weight > 0) || !std::isfinite(stretch.weight) || !(stretch.to > stretch.from)) continue;
    const double from = std::clamp(stretch.from, 0.0, double(span));
    const double to = std::clamp(stretch.to, 0.0, double(span));
    const int first = int(std::floor(from));
    const int last = int(std::ceil(to));
    if (last <= first) continue;
    const double density = stretch.weight / (stretch.to - stretch.from) * (to - from) / double(last - first);
    change[size_t(first)] += density;
    change[size_t(last)] -= density;
    total += density * double(last - first);
  }
  double density = 0;
  double done = 0;
  int pixel = 0;
  for (int band = 1; band < count; ++band) {
    const double goal = total > 0 ? total * band / count : 0;
    int cut = total > 0 ? pixel : int(int64_t(span) * band / count);
    if (total > 0) {
      while (cut < span && done < goal) {
        density += change[size_t(cut)];
        done += density;
        ++cut;
      }
      pixel = cut;
    }
    // Every band keeps a pixel at least.
    const int lowest = cuts.empty() ? 1 : cuts.back() + 1;
    cuts.push_back(std::clamp(cut, lowest, span - (count - band)));
  }
  return cuts;
}

QRectF CullingRectForElement(const DRElement* element) {
  if (!element) return {};
  return CullingRectForBounds(element->bounds(false));
}

QRectF CullingRectForBounds(const CSRect& bounds) {
  return ConvertMeasureRect(bounds).adjusted(-kCullingMargin, -kCullingMargin, kCullingMargin, kCullingMargin);
}

QRectF DRCanvasHost::cullingRectForElement(DRElement* element) const {
  return CullingRectForElement(element);
}

void PaintDrawing(const DRDrawing& drawing, const QRectF& area, DRPaintMode mode, DRCanvasHost* canvas,
                  DRElementHostingView* host, ElementSketch* sketch, const DRPaintBand* band) {
  QPainter* painter = CurrentQuartzContext();
  if (!painter) return;
  // On a paint shared among threads, what writes while it is measured or
  // drawn (the background image, an element that does not draw
  // concurrently) is drawn while no other such is.
  DRCanvasHost::SharedPaint* shared =
      band ? band->shared : (mode == DRPaintMode::Screen && canvas ? canvas->sharedPaint() : nullptr);
  const TextDrawingLockScope textLock(shared ? &shared->text : nullptr);
  {
    std::unique_lock<std::mutex> lock;
    if (shared) lock = std::unique_lock<std::mutex>(shared->serial);
    PaintBackground(drawing, area, painter);
  }

  const bool printing = mode == DRPaintMode::Print;
  const DRElementHostingView* selector = SelectorOf(canvas, host);
  DRElement* typing = TypingElement(mode, canvas);

  // Printing culls by what reaches paper; the canvas by what it may paint,
  // casing and dots included.
  auto misses = [&](DRElement* element) {
    if (printing) return !ConvertMeasureRect(element->bounds(true)).intersects(area);
    if (element->alwaysRedraw()) return false;
    const QRectF cull = canvas ? canvas->cullingRectForElement(element) : CullingRectForElement(element);
    return !cull.intersects(area);
  };

  // A text a band did not prepare is sketched whatever its size (its plan
  // ran out of time for it).
  auto sketched = [&](DRElement* element, bool unprepared) {
    return sketch && sketch->sketchElement(element, ConvertMeasureRect(element->frame()), host,
                                           unprepared && element->elementType() == kElementText);
  };
  // An element a band did not prepare (one the sketch should take) is drawn
  // in full, should the sketch decline it, one at a time. On a shared
  // paint, whether an element is drawn one at a time was decided by the
  // plan, by its list position: it is never asked here.
  auto draw = [&](DRElement* element, bool alone, bool unprepared) {
    if (shared && alone) {
      // Text too may be drawn in ways of its own (along a path, in a
      // picture): no text is drawn elsewhere meanwhile.
      const std::scoped_lock lock(shared->serial, shared->text);
      const TextDrawingLockScope held(nullptr);
      const ElementSketch::LocksHeld sketchHeld(sketch);
      if (!misses(element) && !sketched(element, unprepared)) element->drawInView(host);
      return;
    }
    if (misses(element)) return;
    // A sketch shared among threads takes the locks itself for what it
    // cannot do at once with others (ElementSketch::shareAmongThreads).
    if (sketched(element, unprepared)) return;
    if (shared && unprepared) {
      const std::scoped_lock lock(shared->serial, shared->text);
      const TextDrawingLockScope held(nullptr);
      element->drawInView(host);
      return;
    }
    element->drawInView(host);
  };
  const auto marked = [](const std::vector<bool>* flags, uint32_t position, bool beyond) {
    if (!flags) return false;
    return position < flags->size() ? bool((*flags)[position]) : beyond;
  };
  const std::vector<bool>* alone = shared ? &shared->alone : nullptr;
  const std::vector<bool>* unprepared = band ? band->unprepared : nullptr;
  auto paint = [&](DRElement* element, uint32_t position) {
    if (!IsPaintedIn(mode, element, typing, selector)) return;
    // Out of time, the sketch marks every element in coarse cells, which
    // cull it: no bounds are measured and no lock is taken for it.
    if (sketch && sketch->marksInCells()) {
      sketch->sketchElement(element, ConvertMeasureRect(element->frame()), host);
      return;
    }
    draw(element, marked(alone, position, true), marked(unprepared, position, false));
  };
  const DRElementList& elements = drawing.elements();
  if (band) {
    for (const uint32_t position : band->positions) {
      if (position < elements.size()) paint(elements[position].get(), position);
    }
  } else if (mode == DRPaintMode::Screen && canvas) {
    // The canvas repaints small areas of drawings of any size: the grid
    // names the elements that may meet the area, still in list order, and
    // each is culled exactly as in the walk below.
    std::vector<uint32_t> positions;
    if (!shared) drawing.elementIndex().elementsInRect(area, &positions);
    for (const uint32_t position : shared ? shared->candidates : positions) {
      if (position < elements.size()) paint(elements[position].get(), position);
    }
  } else {
    for (size_t position = 0; position < elements.size(); ++position)
      paint(elements[position].get(), uint32_t(std::min<size_t>(position, UINT32_MAX)));
  }

  if (canvas && !printing) {
    // The element being made is in no plan: on a shared paint, it is
    // drawn one at a time.
    DRElement* made = canvas->newElement();
    if (made && made != typing) draw(made, true, false);
  }
  if (sketch) sketch->layCells();
}

namespace {

// On a walk from the front to the back: whether what is in front hides the
// element; if not, what the element covers is added to the mask.
bool HiddenBehind(OcclusionMask& mask, DRElement* element, DRPaintMode mode, const DRElement* typing,
                  const DRElementHostingView* selector) {
  if (element->alwaysRedraw()) return false;
  // The middle of an element's frame lies within its bounds: where all
  // shows around it, the bounds need not be measured (most of a drawing
  // whose elements hardly overlap).
  if (!mask.showsAround(ConvertMeasureRect(element->frame()).center()) &&
      mask.hides(ConvertMeasureRect(element->bounds(mode == DRPaintMode::Print))))
    return true;
  // Behind a copy of itself (unless selected: its casing shows).
  const std::optional<OcclusionMask::CopyKey> key = mask.copyKey(*element);
  if (mask.hidesCopyOf(*element, key) && !(selector && selector->isElementSelected(element))) return true;
  if (IsPaintedIn(mode, element, typing, selector)) mask.cover(*element, key);
  return false;
}

// The mask of a rendering of `area` into `pixels` at `scale`.
OcclusionMask RenderingMask(const QRectF& area, QSize pixels, QSizeF scale) {
  return OcclusionMask(pixels,
                       QTransform::fromScale(scale.width(), scale.height()).translate(-area.left(), -area.top()));
}

// A walk that looks for hidden elements reads the clock every this many
// elements.
constexpr size_t kPlanClockEvery = 64;

// Whether a walk with a time limit (`markFrom`) is past it, read at every
// kPlanClockEvery-th step.
bool PastTimeLimit(const std::optional<std::chrono::steady_clock::time_point>& markFrom, size_t step, bool past) {
  if (past || !markFrom || step % kPlanClockEvery != 0) return past;
  return std::chrono::steady_clock::now() >= *markFrom;
}

// The list positions, from the back to the front, of the elements that
// what lies in front of them does not hide on the rendering. Past the time
// limit the walk stops looking: the elements it has not come to, which the
// sketch will mark in coarse cells, are all taken.
std::vector<uint32_t> UnhiddenPositions(const DRDrawing& drawing, const QRectF& area, QSize pixels, QSizeF scale,
                                        DRPaintMode mode, DRCanvasHost* canvas, DRElementHostingView* host,
                                        std::optional<std::chrono::steady_clock::time_point> markFrom) {
  const DRElementList& elements = drawing.elements();
  const size_t total = std::min<size_t>(elements.size(), UINT32_MAX);
  std::vector<uint32_t> positions;
  if (PastTimeLimit(markFrom, 0, false)) {
    // No mask is made to be left unasked.
    for (size_t position = 0; position < total; ++position) {
      if (elements[position]) positions.push_back(uint32_t(position));
    }
    return positions;
  }
  OcclusionMask mask = RenderingMask(area, pixels, scale);
  const DRElementHostingView* selector = SelectorOf(canvas, host);
  const DRElement* typing = TypingElement(mode, canvas);
  bool late = false;
  for (size_t position = total, step = 0; position-- > 0; ++step) {
    late = PastTimeLimit(markFrom, step, late);
    if (!late && position >= kElementFetchAhead) FetchElement(elements, position - kElementFetchAhead);
    DRElement* element = elements[position].get();
    if (element && (late || !HiddenBehind(mask, element, mode, typing, selector)))
      positions.push_back(uint32_t(position));
  }
  std::reverse(positions.begin(), positions.end());
  return positions;
}

// What marking an element in coarse cells costs beside its cells, as many
// cells.
constexpr double kElementMarkWork = 16;

// A rendering of many elements is shared among the pool's threads in bands
// of rows, each at least this many tall.
constexpr int kMinRenderBandRows = 32;
// The bands' images besides the rendering's own, together, at most.
constexpr int64_t kMaxRenderBandBytes = int64_t(64) << 20;
// Rows beyond its area on either side an element is given to a band for:
// its edges' smoothing reaches a pixel beyond them.
constexpr double kBandRowMargin = 2;

// The bands a rendering of `rows` rows is cut into: their first rows (and
// the end), the elements each draws (list positions, from the back to the
// front) and what they share. Empty when the rendering does not pay to be
// shared, or the elements could not be prepared for it.
struct RenderBands {
  std::vector<int> starts;
  std::vector<DRPaintBand> bands;
  std::unique_ptr<DRCanvasHost::SharedPaint> shared;
  // By list position: not prepared, as the sketch should take it (empty
  // when every element was prepared).
  std::vector<bool> unprepared;
};

RenderBands PlanRenderBands(const DRDrawing& drawing, const QRectF& area, QSize pixels, QSizeF scale, DRPaintMode mode,
                            DRCanvasHost* canvas, DRElementHostingView* host, int64_t imageBytes, bool sketchTiny,
                            std::optional<std::chrono::steady_clock::time_point> sketchTextsFrom,
                            std::optional<std::chrono::steady_clock::time_point> markFrom) {
  RenderBands plan;
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!pool || pool->contains(QThread::currentThread())) return plan;
  const int rows = pixels.height();
  int count = int(std::min<int64_t>({pool->maxThreadCount(), kMaxPaintBands, rows / kMinRenderBandRows,
                                     1 + kMaxRenderBandBytes / std::max<int64_t>(imageBytes, 1)}));
  const DRElementList& elements = drawing.elements();
  if (elements.size() < kMinBandedElements || elements.size() > UINT32_MAX) return plan;
  // A sketched picture leaves out what the elements in front hide: the walk
  // goes from the front, and a plan of one band pays for that alone (unless
  // the time is up already, and nothing would ask the mask).
  std::optional<OcclusionMask> mask;
  if (sketchTiny && !PastTimeLimit(markFrom, 0, false)) {
    mask.emplace(RenderingMask(area, pixels, scale));
    if (!mask->isActive()) mask.reset();
  }
  if (count < 2) {
    if (!mask) return plan;
    count = 1;
  }

  // One walk on this thread: the elements that do not draw concurrently are
  // counted (unless they are few, one thread renders), each element is
  // prepared for drawing on other threads and its rows found, with what
  // drawing it costs. An element the rendering culls, or one the mask finds
  // hidden, is given to no band. Elements tiny enough to be sketched are not
  // prepared (a text would be laid out for nothing): should the sketch
  // decline one, it is drawn one at a time. Past the time limit, the walk
  // only finds the rows of the elements it has not come to, by their
  // frames: the bands mark them in coarse cells, as they do anything drawn
  // after that time, without asking the mask, preparing or measuring them.
  auto shared = std::make_unique<DRCanvasHost::SharedPaint>();
  shared->alone.assign(elements.size(), false);
  const double sketchScale = sketchTiny ? std::max(scale.width(), scale.height()) : 0;
  std::vector<bool>& unprepared = plan.unprepared;
  struct Span {
    uint32_t position;
    double top;
    double bottom;
  };
  std::vector<Span> spans;
  spans.reserve(elements.size());
  std::vector<PaintWork> work;
  work.reserve(elements.size());
  const bool printing = mode == DRPaintMode::Print;
  const DRElementHostingView* selector = SelectorOf(canvas, host);
  const DRElement* typing = TypingElement(mode, canvas);
  const double sx = scale.width(), sy = scale.height();
  size_t serial = 0;
  bool textsDue = false;
  size_t textsSeen = 0;
  bool late = false;
  const size_t total = elements.size();
  for (size_t step = 0; step < total; ++step) {
    // From the front when hiding what is covered, from the back otherwise.
    const size_t position = mask ? total - 1 - step : step;
    late = PastTimeLimit(markFrom, step, late);
    if (late) {
      // Only read where it stands.
    } else if (mask) {
      if (position >= kElementFetchAhead) FetchElement(elements, position - kElementFetchAhead);
    } else {
      FetchElement(elements, position + kElementFetchAhead);
    }
    DRElement* element = elements[position].get();
    if (!element) continue;
    if (late) {
      // Drawn one at a time, unprepared, should the sketch not mark it.
      if (unprepared.empty()) unprepared.resize(total, false);
      unprepared[position] = true;
      shared->alone[position] = true;
      const QRectF reach = ConvertMeasureRect(element->frame())
                               .adjusted(-kCullingMargin, -kCullingMargin, kCullingMargin, kCullingMargin);
      if (!reach.intersects(area)) continue;
      const QRectF rows((reach.left() - area.left()) * sx, (reach.top() - area.top()) * sy, reach.width() * sx,
                        reach.height() * sy);
      if (!IsFiniteRect(rows)) continue;
      spans.push_back({uint32_t(position), rows.top(), rows.bottom()});
      const QRectF shown = rows.intersected(QRectF(QPointF(0, 0), QSizeF(pixels)));
      work.push_back({rows.top(), rows.bottom(),
                      shown.width() * shown.height() / (kSketchCellPixels * kSketchCellPixels) + kElementMarkWork});
      continue;
    }
    if (mask && HiddenBehind(*mask, element, mode, typing, selector)) continue;
    if (!element->drawsConcurrently()) {
      if (count > 1 && ++serial * kMaxSerialShare > total) return plan;
      shared->alone[position] = true;
    }
    const QRectF frame = ConvertMeasureRect(element->frame());
    // As the sketch takes them: a text by the height of its line, anything
    // else by both its sides.
    const bool text = element->elementType() == kElementText;
    // Past the time for it, texts are measured for the sketch alone.
    if (text && sketchTextsFrom && !textsDue && (textsSeen++ & 31) == 0)
      textsDue = std::chrono::steady_clock::now() >= *sketchTextsFrom;
    const bool tiny = sketchScale > 0 && (text ? textsDue || ElementSketch::IsTinyTextAt(frame, scale.height())
                                               : ElementSketch::IsTinyAt(frame, sketchScale));
    if (tiny) {
      if (unprepared.empty()) unprepared.resize(total, false);
      unprepared[position] = true;
      element->prepareToSketchConcurrently();
    } else {
      element->prepareToDrawConcurrently(&shared->kept);
    }
    const QRectF cull = printing ? ConvertMeasureRect(element->bounds(true))
                        : canvas ? canvas->cullingRectForElement(element)
                                 : CullingRectForElement(element);
    double top = 0, bottom = rows;
    if (!printing && element->alwaysRedraw()) {
      // Drawn wherever it is.
    } else if (!cull.intersects(area)) {
      continue;
    } else {
      top = (cull.top() - area.top()) * sy - kBandRowMargin;
      bottom = (cull.bottom() - area.top()) * sy + kBandRowMargin;
    }
    if (!(top == top) || !(bottom == bottom)) {
      top = 0;
      bottom = rows;
    }
    spans.push_back({uint32_t(position), top, bottom});
    const double width = std::clamp((cull.right() - area.left()) * sx, 0.0, double(pixels.width())) -
                         std::clamp((cull.left() - area.left()) * sx, 0.0, double(pixels.width()));
    const double height = std::clamp(bottom, 0.0, double(rows)) - std::clamp(top, 0.0, double(rows));
    work.push_back({top, bottom, std::max(width, 0.0) * std::max(height, 0.0) + kElementPaintWork});
  }
  // The bands draw from the back to the front.
  if (mask) std::reverse(spans.begin(), spans.end());
  if (!mask && spans.size() < kMinBandedElements) return plan;

  const std::vector<int> cuts = CutsByWork(work, rows, count);
  plan.starts.push_back(0);
  plan.starts.insert(plan.starts.end(), cuts.begin(), cuts.end());
  plan.starts.push_back(rows);
  plan.bands.resize(size_t(count));
  for (DRPaintBand& band : plan.bands) band.shared = shared.get();
  for (const Span& span : spans) {
    // The first band whose rows reach below the span's top, and on while
    // they start above its bottom.
    size_t index = size_t(std::upper_bound(plan.starts.begin() + 1, plan.starts.end() - 1, span.top,
                                           [](double top, int start) { return top < start; }) -
                          (plan.starts.begin() + 1));
    for (; index < plan.bands.size() && plan.starts[index] < span.bottom; ++index)
      plan.bands[index].positions.push_back(span.position);
  }
  plan.shared = std::move(shared);
  return plan;
}

}  // namespace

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
