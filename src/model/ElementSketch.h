#pragma once
// A cheap drawing of elements only a few device pixels across, for a small
// rendering of a whole drawing (the preview a save writes): a shape's fill
// and line become rectangle fills that put down as much of each colour, in
// the same place, as the shape would; a line of text becomes a bar of its
// colour holding as much ink as its glyphs, without laying them out. At
// that size the difference does not show, and Qt's path filling, stroking
// and text layout cost many times more. Out of time, every element is
// marked in coarse cells instead (SketchCells), whatever its kind or size.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QRectF>
#include <QStringView>
#include <QTransform>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/SketchCells.h"

class DRElement;
class DRElementHostingView;
class QImage;
class QPainter;

// The largest side, in device pixels, of what is sketched: up to this a
// sketched drawing of dense shapes stays within 2 levels of the full one
// on average (beyond it an ellipse's corners begin to show).
constexpr double kSketchPixels = 4.0;
// The tallest line of text, in device pixels, sketched as a bar.
constexpr double kSketchTextPixels = 3.0;
// The most characters of a text whose ink a mark in coarse cells adds up;
// a longer text's ink is taken as theirs, spread over it.
constexpr int kMarkTextCharacters = 256;
// Through the painter (when it clips, fades or was moved), lines at least
// this many device pixels wide are sketched as sides around a shape and
// thinner ones as their ink spread over it; straight into the pixels, any
// line lies on its sides.
constexpr double kSketchRingPixels = 0.5;

class ElementSketch {
 public:
  // Sketches on the painter while its transform only scales (by positive
  // factors) and moves; nothing otherwise.
  explicit ElementSketch(QPainter* painter);

  bool isActive() const { return m_painter != nullptr; }
  // From `when` on (a rendering with a time limit: what it has not drawn by
  // then is sketched), every element is marked in coarse cells, whatever
  // its kind and size: its fill, line, text or picture blended, as the
  // colour each puts down, over the cells of its frame (a picture's
  // sampled at each cell), a bounded amount of work for each element
  // (SketchCells). Nothing is measured or laid out for a mark, and no lock
  // is taken but the text lock for a glyph not measured yet. layCells()
  // lays the marks over the pixels. Never by default.
  void hurryFrom(std::chrono::steady_clock::time_point when) { m_hurryFrom = when; }
  // Whether the elements are marked in coarse cells now; the clock is read
  // every few dozen questions, and at the first.
  bool marksInCells();
  // Lays the marks made in coarse cells over the pixels (after all of them,
  // as they are marked after everything drawn otherwise).
  void layCells();
  // For a rendering shared among threads: what touches the fonts (a glyph
  // or a font not measured yet) is done under `text`, and a group member
  // the sketch declines is drawn in full under both, as DRCanvasHost::
  // SharedPaint describes. The texts sketched must have been measured at
  // their frames' widths before (DRElement::prepareToSketchConcurrently),
  // so that the sketch only reads what they keep.
  void shareAmongThreads(std::mutex* serial, std::mutex* text) {
    m_serial = serial;
    m_text = text;
  }
  // While one lives, the thread sketching holds both shared locks already
  // (an element that is drawn one at a time): the sketch takes neither.
  class LocksHeld {
   public:
    explicit LocksHeld(ElementSketch* sketch)
        : m_sketch(sketch),
          m_serial(sketch ? std::exchange(sketch->m_serial, nullptr) : nullptr),
          m_text(sketch ? std::exchange(sketch->m_text, nullptr) : nullptr) {}
    ~LocksHeld() {
      if (!m_sketch) return;
      m_sketch->m_serial = m_serial;
      m_sketch->m_text = m_text;
    }
    LocksHeld(const LocksHeld&) = delete;
    LocksHeld& operator=(const LocksHeld&) = delete;

   private:
    ElementSketch* m_sketch;
    std::mutex* m_serial;
    std::mutex* m_text;
  };
  // Whether an area (points) is small enough to be sketched on a device of
  // `scale` pixels a point (the larger of across and down): by both its
  // sides; a text's by the height of its line, at `lineScale` pixels a
  // point down.
  static bool IsTinyAt(const QRectF& area, double scale) {
    return area.width() * scale <= kSketchPixels && area.height() * scale <= kSketchPixels;
  }
  static bool IsTinyTextAt(const QRectF& area, double lineScale) {
    return area.height() * lineScale <= kSketchTextPixels;
  }
  // The largest scale at which an area (a text's, when `text`) is tiny by
  // the rules above; infinite for an area without extent.
  static double TinyUpToScale(const QRectF& area, bool text) {
    return text ? kSketchTextPixels / area.height() : kSketchPixels / std::max(area.width(), area.height());
  }
  // The same on this sketch's device.
  bool isTiny(const QRectF& area) const { return m_painter && IsTinyAt(area, m_scale); }
  // Device pixels a point, the larger of across and down.
  double scale() const { return m_scale; }

  // Sketches the element in `rect` (view points: its frame, or a group
  // member's place in the group's) when it is tiny on the device, drawn
  // plainly (no rotation, shadow, reflection or casing) and of a kind that
  // has a sketch: rectangles, ellipses, lines without arrows, polygons,
  // one-line texts and groups of those (other members drawn in full);
  // false, having drawn nothing, otherwise. Marked in coarse cells, and
  // true, whatever it is, while marksInCells().
  // With `anySize`, a text of one line is sketched whatever its size (one
  // measured for the sketch only, DRElement::prepareToSketchConcurrently).
  bool sketchElement(DRElement* element, const QRectF& rect, DRElementHostingView* view, bool anySize = false);

  // A closed shape in `rect` (points) whose outline covers `areaRatio` of
  // the rectangle: the fill (none when invalid) and a solid line of
  // `lineWidth` points (none when the colour is invalid), inside the
  // outline or centred on it, laid down as a rectangle of the same area
  // about the same centre.
  void shape(const QRectF& rect, double areaRatio, const QColor& fill, const QColor& line, double lineWidth,
             bool lineInside);
  // A straight line from `from` to `to` (points), `width` wide: its ink
  // spread over the box it covers.
  void line(const QPointF& from, const QPointF& to, double width, const QColor& colour);

  // What the glyphs of a line of text put down, in points from its start
  // on the baseline: `ink` square points in all, between `top` and
  // `bottom` (negative above the baseline).
  struct TextInk {
    double ink = 0;
    double top = 0;
    double bottom = 0;
    // The glyphs' advances added up (without kerning).
    double advance = 0;
  };
  // The ink of the text in the font (as laid out, at 72 dots per inch).
  TextInk textInk(const QFont& font, QStringView text);
  // The font's ascent (points), as a line of it is laid out.
  double ascent(const QFont& font);
  // The text's ink, laid down as a bar of its colour across `left` to
  // `right`, below `baseline` by the ink's extent (points), cut to the
  // clip's sides.
  void textBar(const TextInk& ink, double left, double right, double baseline, double clipLeft, double clipRight,
               const QColor& colour);

 private:
  struct Premultiplied;
  bool sketchClosed(DRElement* element, const QRectF& rect, DRElementHostingView* view);
  bool sketchScribble(DRElement* element, const QRectF& rect, DRElementHostingView* view);
  bool sketchLine(DRElement* element, const QRectF& rect, DRElementHostingView* view);
  bool sketchText(DRElement* element, const QRectF& rect, DRElementHostingView* view);
  bool sketchGroup(DRElement* element, const QRectF& rect, DRElementHostingView* view);
  bool sketchKind(DRElement* element, const QRectF& rect, DRElementHostingView* view);
  // A rectangle filled with the colour, its opacity times the coverage.
  void fill(const QRectF& rect, const QColor& colour, double coverage = 1.0);
  // Straight into the pixels (blendsDirectly()): a shape's fill over the
  // body and its line over the ring from `outer` in to `inner` (points;
  // inner within body within outer, inner empty when the line covers it
  // all), each pixel blended once.
  void blendLayers(const QRectF& outer, const QRectF& body, const QRectF& inner, const Premultiplied& fill,
                   const Premultiplied& line);
  // The element's mark in coarse cells at `rect` (points), as hurryFrom()
  // describes.
  void markElement(DRElement* element, const QRectF& rect);
  void markText(DRElement* element, const QRectF& rect);
  void markPicture(DRElement* element, const QRectF& rect);
  void markLine(DRElement* element, const QRectF& rect);
  // A colour over the rectangle (points), by the share of it covered.
  void markArea(const QRectF& rect, const QColor& colour, double coverage = 1.0);
  SketchCells& cells();
  // A rectangle in points on the device.
  QRectF toDevice(const QRectF& rect) const;
  // The target's pixels a rectangle on the device touches.
  QRect pixelsOf(const QRectF& area) const;
  struct Glyph {
    double ink = 0;
    double top = 0;
    double bottom = 0;
    double advance = 0;
  };
  struct FontInk {
    QFont font;
    double ascent = 0;
    std::unordered_map<char16_t, Glyph> glyphs;
  };
  FontInk& fontInk(const QFont& font);

  // Whether fills may go straight into m_target.
  bool blendsDirectly() const;

  QPainter* m_painter = nullptr;
  QImage* m_target = nullptr;  // the painter's image, when fills may blend into it
  uchar* m_bits = nullptr;
  qsizetype m_bytesPerLine = 0;
  QTransform m_toDevice;
  double m_scale = 0;
  double m_lineScale = 0;  // down
  std::vector<FontInk> m_fonts;
  std::mutex* m_serial = nullptr;
  std::mutex* m_text = nullptr;
  // While an element is sketched (m_sketching deep), whether fills go
  // straight into the pixels: asked once, not at every fill.
  int m_sketching = 0;
  bool m_direct = false;
  std::optional<std::chrono::steady_clock::time_point> m_hurryFrom;
  bool m_hurried = false;
  // The clock is read every this many questions (marksInCells()), and at
  // the first.
  static constexpr int kClockEvery = 32;
  int m_sinceClock = kClockEvery - 1;
  // Made at the first mark.
  std::optional<SketchCells> m_cells;
  // While an element is sketched: whether its texts are, whatever their
  // size.
  bool m_anyText = false;
};
