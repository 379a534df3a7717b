#pragma once
// What the elements in front hide on a small rendering of a whole drawing
// (the preview a save writes): for each pixel, the share of whatever lies
// behind that still shows through the solid fills in front of it. Walked
// from the front to the back, an element that shows through less than half
// a level of 255 at every pixel it may touch cannot change the picture, and
// is left out. A crowded drawing of translucent shapes then draws its top
// few layers only, however deep its stack. An element drawn in opaque paint
// only is left out, too, behind an exact copy of itself: the copy covers
// every point of it, at any scale, while on a small rendering the smoothed
// edges of the two, laid one over the other, would come out darker than
// either (a stack of copies of small elements as dark as solid).
//
// The canvas asks a mask of its own kind (Cover::Opaque), which counts only
// pixels that opaque paint covers whole: an element it hides changes no
// pixel at all.

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>
#include <cstdint>
#include <optional>
#include <vector>

class DRElement;

// At most this share of what lies behind shows through a hidden element's
// pixels: each channel of the picture it leaves out moves by less than half
// a level.
constexpr double kHiddenThrough = 0.5 / 255.0;

class OcclusionMask {
 public:
  // What the mask takes as covering the pixels.
  enum class Cover {
    // Solid fills, translucent ones adding up, and copies: a picture that
    // need not be exact.
    Rendering,
    // Fills of full opacity and pictures of opaque pixels only, each pixel
    // covered whole or not at all, and no copies: what it hides leaves the
    // picture the same pixel for pixel.
    Opaque,
  };

  // A rendering of `pixels` whose painter maps points to pixels by
  // `toDevice`, which only scales (by positive factors) and moves; a mask
  // that hides nothing otherwise. Its pixels are made with the first cover.
  OcclusionMask(QSize pixels, const QTransform& toDevice, Cover kind = Cover::Rendering);

  bool isActive() const { return m_width > 0; }
  // Points asked or covered from now on lie `origin` (points) away from
  // the rendering's own: those of a group's members, whose frames are
  // relative to the group's. No copies are kept or found away from the
  // rendering's origin (members of two groups may share their frames).
  void setOrigin(const QPointF& origin) { m_origin = origin; }
  // Whether anything drawn within `area` (points) is hidden by what was
  // covered so far (an area off the rendering is hidden: nothing there is
  // drawn). Smoothing a pixel beyond the area's edges is allowed for.
  bool hides(const QRectF& area) const;
  // The same for paint that touches only the pixels the area meets, its
  // smoothed edges within them (a side on a pixel's edge reaches no pixel
  // beyond): fills and lines laid inside a frame, pictures filling it.
  bool hidesExactly(const QRectF& area) const;
  // Whether every pixel near the point (points) still shows, so that an
  // element reaching it is not hidden, without measuring the element's
  // bounds; false off the rendering.
  bool showsAround(const QPointF& point) const;
  // Adds the pixels the element's fill certainly covers whole: plain,
  // unturned rectangles and ellipses with a fill of one colour (of full
  // opacity for Cover::Opaque, which also takes plain, unturned pictures
  // drawn in opaque pixels at full opacity). Other kinds, and elements that
  // are tiny on the rendering (sketched in a form of their own), cover
  // nothing.
  // Any element drawn in opaque paint only is kept as a copy that hides
  // those alike behind it (hidesCopyOf()).
  void cover(const DRElement& element) { cover(element, copyKey(element)); }
  // Whether an exact copy of the element, drawn in opaque paint only, was
  // covered before (one of the last few covered at the same place): plain
  // (unturned, without shadow or reflection) rectangles, ellipses, lines,
  // polygons, scribbles without text, texts and groups of those.
  bool hidesCopyOf(const DRElement& element) const { return hidesCopyOf(element, copyKey(element)); }

  // Where an element's copies are kept and what they draw.
  struct CopyKey {
    // The pixel of the top left of the element's frame, wrapped into the
    // mask's width and height: copies share their frame, and elements near
    // one another on the rendering are kept near one another.
    size_t pixel;
    // The hash of what the element draws.
    uint32_t hash;
  };
  // That of an element that draws in opaque paint only and is of a kind
  // whose copies are known; nothing otherwise, and nothing on a
  // Cover::Opaque mask. A walk that asks about an
  // element and then covers it works it out once and hands it to both.
  std::optional<CopyKey> copyKey(const DRElement& element) const;
  void cover(const DRElement& element, const std::optional<CopyKey>& key);
  bool hidesCopyOf(const DRElement& element, const std::optional<CopyKey>& key) const;

  // The same for a shape at `rect` (points) filled with `alpha` (0-1; on a
  // Cover::Opaque mask, less than 1 covers nothing); for the tests.
  void coverShape(const QRectF& rect, bool oval, double alpha);
  // What shows through the pixel; 1 where nothing covers it.
  float through(int x, int y) const {
    return m_through.empty() ? 1.0f : m_through[size_t(y) * size_t(m_width) + size_t(x)];
  }

 private:
  // An area's sides in device pixels.
  struct DeviceSides {
    double left, top, right, bottom;
  };
  // The sides of `area` (points) on the rendering; nothing when one is not
  // finite there.
  std::optional<DeviceSides> onDevice(const QRectF& area) const;
  // Whether the pixels the area meets, and `beyond` more past each side,
  // are all hidden.
  bool hidesPixels(const QRectF& area, int beyond) const;
  // Multiplies the pixels from x0 to x1 (exclusive) of row y by `keep`.
  void coverSpan(int y, int x0, int x1, float keep);
  // The tiles of the pixels from (x0, y0) to (x1, y1) (exclusive) take the
  // largest value of their pixels again.
  void refreshTiles(int x0, int y0, int x1, int y1);
  // Keeps the element as a copy.
  void keepCopy(const DRElement& element, const CopyKey& key);
  // Makes the pixels and their tiles, all showing, when not made yet.
  void makePixels();

  Cover m_kind = Cover::Rendering;
  int m_width = 0;
  int m_height = 0;
  int m_tileColumns = 0;
  double m_sx = 0, m_sy = 0, m_dx = 0, m_dy = 0;
  QPointF m_origin;
  // Empty until the first cover: all show.
  std::vector<float> m_through;
  // For each tile of kTileSide x kTileSide pixels, the most any shows and
  // the least (made with m_through).
  std::vector<float> m_tileMost;
  std::vector<float> m_tileLeast;
  // The copies kept, each linked to the one kept before it at its pixel
  // (plus one; 0 for none).
  struct Copy {
    const DRElement* element;
    uint32_t hash;
    uint32_t before;
  };
  std::vector<Copy> m_copies;
  // For each pixel, the last copy kept there (plus one; 0 for none): made
  // with the first copy.
  std::vector<uint32_t> m_lastCopyAt;
};
