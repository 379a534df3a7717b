#include "model/DrawingPainter.h"

#include <QPainter>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <semaphore>

#include "model/DRCanvasHost.h"
#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/DRElementText.h"
#include "model/ElementSketch.h"
#include "model/TextLayout.h"
#include "support/Bitmaps.h"
#include "support/GraphicsContext.h"

namespace {

// A text marked to be ignored stays off paper and out of the clipboard.
bool IsIgnoredText(const DRElement* element) {
  if (element->elementType() != kElementText) return false;
  const auto* text = dynamic_cast<const DRElementText*>(element);
  return text && text->ignoreText();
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
  std::binary_semaphore done{0};
};

class PoolPaintRunnable final : public QRunnable {
 public:
  explicit PoolPaintRunnable(PoolPaintHandOver* handOver) { m_handOver.store(handOver, std::memory_order_release); }
  void run() override {
    PoolPaintHandOver* handOver = m_handOver.load(std::memory_order_acquire);
    (*handOver->paint)();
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

void RunOnPoolThreads(const std::vector<std::function<void()>>& paints) {
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!pool || pool->contains(QThread::currentThread())) {
    for (const auto& paint : paints) paint();
    return;
  }
  std::vector<PoolPaintHandOver> handOvers(paints.size());
  std::vector<bool> started(paints.size(), false);
  for (size_t i = 0; i < paints.size(); ++i) {
    handOvers[i].paint = &paints[i];
    // The pool deletes the runnable once it has run; one it refuses is ours.
    auto* runnable = new PoolPaintRunnable(&handOvers[i]);
    if (pool->tryStart(runnable)) {
      started[i] = true;
    } else {
      delete runnable;
    }
  }
  for (size_t i = 0; i < paints.size(); ++i) {
    if (!started[i]) paints[i]();
  }
  for (size_t i = 0; i < paints.size(); ++i) {
    if (started[i]) handOvers[i].done.acquire();
  }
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
  return ConvertMeasureRect(element->bounds(false))
      .adjusted(-kCullingMargin, -kCullingMargin, kCullingMargin, kCullingMargin);
}

QRectF DRCanvasHost::cullingRectForElement(DRElement* element) const {
  return CullingRectForElement(element);
}

void PaintDrawing(const DRDrawing& drawing, const QRectF& area, DRPaintMode mode, DRCanvasHost* canvas,
                  DRElementHostingView* host, ElementSketch* sketch) {
  QPainter* painter = CurrentQuartzContext();
  if (!painter) return;
  // On a paint shared among threads, what writes while it is measured or
  // drawn (the background image, an element that does not draw
  // concurrently) is drawn while no other such is.
  DRCanvasHost::SharedPaint* shared = mode == DRPaintMode::Screen && canvas ? canvas->sharedPaint() : nullptr;
  const TextDrawingLockScope textLock(shared ? &shared->text : nullptr);
  {
    std::unique_lock<std::mutex> lock;
    if (shared) lock = std::unique_lock<std::mutex>(shared->serial);
    PaintBackground(drawing, area, painter);
  }

  const bool printing = mode == DRPaintMode::Print;
  const DRElementHostingView* selector = canvas ? static_cast<DRElementHostingView*>(canvas) : host;
  DRElement* typing = canvas && !printing ? canvas->typingElement() : nullptr;

  // Printing culls by what reaches paper; the canvas by what it may paint,
  // casing and dots included.
  auto misses = [&](DRElement* element) {
    if (printing) return !ConvertMeasureRect(element->bounds(true)).intersects(area);
    if (element->alwaysRedraw()) return false;
    const QRectF cull = canvas ? canvas->cullingRectForElement(element) : CullingRectForElement(element);
    return !cull.intersects(area);
  };

  auto draw = [&](DRElement* element) {
    if (shared && !element->drawsConcurrently()) {
      // Text too may be drawn in ways of its own (along a path, in a
      // picture): no text is drawn elsewhere meanwhile.
      const std::scoped_lock lock(shared->serial, shared->text);
      const TextDrawingLockScope held(nullptr);
      if (!misses(element)) element->drawInView(host);
      return;
    }
    if (misses(element)) return;
    if (sketch && sketch->sketchElement(element, ConvertMeasureRect(element->frame()), host)) return;
    element->drawInView(host);
  };
  auto paint = [&](DRElement* element) {
    if (!element || element == typing) return;
    if (mode == DRPaintMode::Clip && (!selector || !selector->isElementSelected(element))) return;
    if ((mode == DRPaintMode::Clip || printing) && IsIgnoredText(element)) return;
    draw(element);
  };
  const DRElementList& elements = drawing.elements();
  if (mode == DRPaintMode::Screen && canvas) {
    // The canvas repaints small areas of drawings of any size: the grid
    // names the elements that may meet the area, still in list order, and
    // each is culled exactly as in the walk below.
    std::vector<uint32_t> positions;
    if (!shared) drawing.elementIndex().elementsInRect(area, &positions);
    for (const uint32_t position : shared ? shared->candidates : positions) {
      if (position < elements.size()) paint(elements[position].get());
    }
  } else {
    for (const auto& owned : elements) paint(owned.get());
  }

  if (canvas && !printing) {
    DRElement* made = canvas->newElement();
    if (made && made != typing) draw(made);
  }
}

QImage RenderDrawing(const DRDrawing& drawing, const QRectF& area, QSize pixels, DRPaintMode mode, DRCanvasHost* canvas,
                     DRElementHostingView* host, const QColor& background, QSizeF scale, bool sketchTiny) {
  QImage bitmap = CreateQuartzBitmap(pixels.width(), pixels.height());
  if (bitmap.isNull()) return {};
  auto paint = [&] {
    if (background.alpha() != 0) bitmap.fill(background);
    QPainter painter(&bitmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    if (scale != QSizeF(1, 1)) painter.scale(scale.width(), scale.height());
    painter.translate(-area.topLeft());
    GraphicsContextScope context(&painter);
    ElementSketch sketch(sketchTiny ? &painter : nullptr);
    PaintDrawing(drawing, area, mode, canvas, host, sketch.isActive() ? &sketch : nullptr);
  };
  if (int64_t(pixels.width()) * pixels.height() >= kPoolRenderPixels)
    RunOnPoolThread(paint);
  else
    paint();
  return bitmap;
}
