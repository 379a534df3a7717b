#include "model/RenderBandPlan.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>

#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/ElementSketch.h"
#include "model/HiddenElements.h"
#include "model/OcclusionMask.h"
#include "model/PaintBands.h"
#include "model/PaintedElements.h"
#include "support/GraphicsHelpers.h"
#include "support/Measure.h"

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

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

// How many bands a rendering of `pixels` whose bitmap takes `imageBytes`
// may be cut into: one a pool thread, within kMaxPaintBands, the bands'
// least rows and their images' bytes (fewer than two when it is not to be
// shared at all); nothing when the caller is a pool thread already.
std::optional<int> RenderBandCount(QSize pixels, int64_t imageBytes) {
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!pool || pool->contains(QThread::currentThread())) return std::nullopt;
  return int(std::min<int64_t>({pool->maxThreadCount(), kMaxPaintBands, pixels.height() / kMinRenderBandRows,
                                1 + kMaxRenderBandBytes / std::max<int64_t>(imageBytes, 1)}));
}

// The mask the plan leaves out hidden elements by: a sketched picture's,
// nothing when the time is up already and nothing would ask the mask; for
// a rendering drawn in full for a canvas, one of opaque paint only, so
// that what it leaves out changes no pixel (within the canvas's bound on
// such a mask: it takes as much memory again as the bitmap).
std::optional<OcclusionMask> PlanMask(const QRectF& area, QSize pixels, QSizeF scale, bool sketchTiny,
                                      const std::optional<TimePoint>& markFrom, const DRCanvasHost* canvas) {
  std::optional<OcclusionMask> mask;
  if (sketchTiny && !PastTimeLimit(markFrom, 0, false)) {
    mask.emplace(RenderingMask(area, pixels, scale));
  } else if (!sketchTiny && canvas && int64_t(pixels.width()) * pixels.height() <= kMaxCanvasMaskPixels) {
    mask.emplace(RenderingMask(area, pixels, scale, OcclusionMask::Cover::Opaque));
  }
  if (mask && !mask->isActive()) mask.reset();
  return mask;
}

// The rows of the rendering an element given to the bands may reach.
struct BandSpan {
  uint32_t position;
  double top;
  double bottom;
};

// The walk on the planning thread over the elements, one at a time: each
// it gives to the bands is prepared for drawing on other threads (or to be
// sketched), and its rows found, with what drawing it costs there.
class BandPlanWalk {
 public:
  BandPlanWalk(const QRectF& area, QSize pixels, QSizeF scale, DRPaintMode mode, DRCanvasHost* canvas, bool sketchTiny,
               const std::optional<TimePoint>& sketchTextsFrom, size_t total, DRCanvasHost::SharedPaint& shared,
               std::vector<bool>& unprepared)
      : m_area(area),
        m_pixels(pixels),
        m_scale(scale),
        m_rows(pixels.height()),
        m_printing(mode == DRPaintMode::Print),
        m_canvas(canvas),
        m_sketchScale(sketchTiny ? std::max(scale.width(), scale.height()) : 0),
        m_sketchTextsFrom(sketchTextsFrom),
        m_total(total),
        m_shared(shared),
        m_unprepared(unprepared) {
    m_spans.reserve(total);
    m_work.reserve(total);
  }

  // An element past the time limit: only its rows are found, by its
  // frame; the bands mark it in coarse cells, as they do anything drawn
  // after that time, without asking the mask, preparing or measuring it.
  void takeLate(uint32_t position, const DRElement& element) {
    // Drawn one at a time, unprepared, should the sketch not mark it.
    markUnprepared(position);
    m_shared.alone[position] = true;
    const QRectF reach =
        ConvertMeasureRect(element.frame()).adjusted(-kCullingMargin, -kCullingMargin, kCullingMargin, kCullingMargin);
    if (!reach.intersects(m_area)) return;
    const double sx = m_scale.width(), sy = m_scale.height();
    const QRectF rows((reach.left() - m_area.left()) * sx, (reach.top() - m_area.top()) * sy, reach.width() * sx,
                      reach.height() * sy);
    if (!IsFiniteRect(rows)) return;
    m_spans.push_back({position, rows.top(), rows.bottom()});
    const QRectF shown = rows.intersected(QRectF(QPointF(0, 0), QSizeF(m_pixels)));
    m_work.push_back({rows.top(), rows.bottom(),
                      shown.width() * shown.height() / (kSketchCellPixels * kSketchCellPixels) + kElementMarkWork});
  }

  // An element in time (and not hidden): false when the elements that do
  // not draw concurrently are too many for `count` bands to pay.
  bool take(uint32_t position, DRElement& element, int count) {
    if (!element.drawsConcurrently()) {
      if (count > 1 && ++m_serial * kMaxSerialShare > m_total) return false;
      m_shared.alone[position] = true;
    }
    prepare(position, element);
    const QRectF cull = m_printing ? ConvertMeasureRect(element.bounds(true))
                        : m_canvas ? m_canvas->cullingRectForElement(&element)
                                   : CullingRectForElement(&element);
    double top = 0, bottom = m_rows;
    if (!m_printing && element.alwaysRedraw()) {
      // Drawn wherever it is.
    } else if (!cull.intersects(m_area)) {
      return true;
    } else {
      top = (cull.top() - m_area.top()) * m_scale.height() - kBandRowMargin;
      bottom = (cull.bottom() - m_area.top()) * m_scale.height() + kBandRowMargin;
    }
    if (!(top == top) || !(bottom == bottom)) {
      top = 0;
      bottom = m_rows;
    }
    m_spans.push_back({position, top, bottom});
    const double sx = m_scale.width();
    const double width = std::clamp((cull.right() - m_area.left()) * sx, 0.0, double(m_pixels.width())) -
                         std::clamp((cull.left() - m_area.left()) * sx, 0.0, double(m_pixels.width()));
    const double height = std::clamp(bottom, 0.0, double(m_rows)) - std::clamp(top, 0.0, double(m_rows));
    m_work.push_back({top, bottom, std::max(width, 0.0) * std::max(height, 0.0) + kElementPaintWork});
    return true;
  }

  std::vector<BandSpan>& spans() { return m_spans; }
  const std::vector<PaintWork>& work() const { return m_work; }

 private:
  // Elements tiny enough to be sketched are not prepared (a text would be
  // laid out for nothing): should the sketch decline one, it is drawn one
  // at a time.
  void prepare(uint32_t position, const DRElement& element) {
    const QRectF frame = ConvertMeasureRect(element.frame());
    // As the sketch takes them: a text by the height of its line, anything
    // else by both its sides.
    const bool text = element.elementType() == kElementText;
    // Past the time for it, texts are measured for the sketch alone.
    if (text && m_sketchTextsFrom && !m_textsDue && (m_textsSeen++ & 31) == 0)
      m_textsDue = std::chrono::steady_clock::now() >= *m_sketchTextsFrom;
    const bool tiny = m_sketchScale > 0 && (text ? m_textsDue || ElementSketch::IsTinyTextAt(frame, m_scale.height())
                                                 : ElementSketch::IsTinyAt(frame, m_sketchScale));
    if (tiny) {
      markUnprepared(position);
      element.prepareToSketchConcurrently();
    } else {
      element.prepareToDrawConcurrently(&m_shared.kept);
    }
  }

  void markUnprepared(uint32_t position) {
    if (m_unprepared.empty()) m_unprepared.resize(m_total, false);
    m_unprepared[position] = true;
  }

  const QRectF m_area;
  const QSize m_pixels;
  const QSizeF m_scale;
  const int m_rows;
  const bool m_printing;
  DRCanvasHost* const m_canvas;
  const double m_sketchScale;
  const std::optional<TimePoint> m_sketchTextsFrom;
  const size_t m_total;
  DRCanvasHost::SharedPaint& m_shared;
  std::vector<bool>& m_unprepared;
  std::vector<BandSpan> m_spans;
  std::vector<PaintWork> m_work;
  size_t m_serial = 0;
  bool m_textsDue = false;
  size_t m_textsSeen = 0;
};

// Cuts the rows into `count` bands of about equal work and gives each band
// the elements whose spans (from the back to the front) reach its rows.
void CutIntoBands(RenderBands& plan, const std::vector<BandSpan>& spans, const std::vector<PaintWork>& work, int rows,
                  int count, DRCanvasHost::SharedPaint* shared) {
  const std::vector<int> cuts = CutsByWork(work, rows, count);
  plan.starts.push_back(0);
  plan.starts.insert(plan.starts.end(), cuts.begin(), cuts.end());
  plan.starts.push_back(rows);
  plan.bands.resize(size_t(count));
  for (DRPaintBand& band : plan.bands) band.shared = shared;
  for (const BandSpan& span : spans) {
    // The first band whose rows reach below the span's top, and on while
    // they start above its bottom.
    size_t index = size_t(std::upper_bound(plan.starts.begin() + 1, plan.starts.end() - 1, span.top,
                                           [](double top, int start) { return top < start; }) -
                          (plan.starts.begin() + 1));
    for (; index < plan.bands.size() && plan.starts[index] < span.bottom; ++index)
      plan.bands[index].positions.push_back(span.position);
  }
}

}  // namespace

RenderBands PlanRenderBands(const DRDrawing& drawing, const QRectF& area, QSize pixels, QSizeF scale, DRPaintMode mode,
                            DRCanvasHost* canvas, DRElementHostingView* host, int64_t imageBytes, bool sketchTiny,
                            std::optional<TimePoint> sketchTextsFrom, std::optional<TimePoint> markFrom) {
  RenderBands plan;
  const std::optional<int> bands = RenderBandCount(pixels, imageBytes);
  if (!bands) return plan;
  int count = *bands;
  const DRElementList& elements = drawing.elements();
  if (elements.size() < kMinBandedElements || elements.size() > UINT32_MAX) return plan;
  // What the elements in front hide is left out (for a sketched picture,
  // what hardly shows; else what opaque paint covers whole): the walk goes
  // from the front, and a plan of one band pays for that alone.
  std::optional<OcclusionMask> mask = PlanMask(area, pixels, scale, sketchTiny, markFrom, canvas);
  if (count < 2) {
    if (!mask) return plan;
    count = 1;
  }

  // One walk on this thread: the elements that do not draw concurrently are
  // counted (unless they are few, one thread renders), each element is
  // prepared for drawing on other threads and its rows found, with what
  // drawing it costs. An element the rendering culls, or one the mask finds
  // hidden, is given to no band. Past the time limit, the walk only finds
  // the rows of the elements it has not come to.
  auto shared = std::make_unique<DRCanvasHost::SharedPaint>();
  shared->alone.assign(elements.size(), false);
  const DRElementHostingView* selector = SelectorOf(canvas, host);
  const DRElement* typing = TypingElement(mode, canvas);
  const size_t total = elements.size();
  BandPlanWalk walk(area, pixels, scale, mode, canvas, sketchTiny, sketchTextsFrom, total, *shared, plan.unprepared);
  bool late = false;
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
    // What the rendering does not draw at all (a clip's unselected
    // elements) is neither prepared nor given to a band.
    if (!IsPaintedIn(mode, element, typing, selector)) continue;
    if (late) {
      walk.takeLate(uint32_t(position), *element);
      continue;
    }
    if (mask && (sketchTiny ? HiddenBehind(*mask, element, mode, typing, selector)
                            : HiddenWhole(*mask, element, mode, typing, selector, *canvas)))
      continue;
    if (!walk.take(uint32_t(position), *element, count)) return plan;
  }
  // The bands draw from the back to the front.
  std::vector<BandSpan>& spans = walk.spans();
  if (mask) std::reverse(spans.begin(), spans.end());
  if (!mask && spans.size() < kMinBandedElements) return plan;
  CutIntoBands(plan, spans, walk.work(), pixels.height(), count, shared.get());
  plan.shared = std::move(shared);
  return plan;
}
