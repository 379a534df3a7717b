// The interpreter's clipping: the clip region and the records that set it.

#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "interchange/EmfInterpreter.h"

EmfClip EmfClip::rectangle(const QRectF& rect) {
  EmfClip clip;
  const QRectF box = rect.normalized();
  if (box.width() > 0 && box.height() > 0 && std::isfinite(box.width()) && std::isfinite(box.height())) {
    clip.bounds = box;
  }
  return clip;
}

QPainterPath EmfClip::path() const {
  if (!rectangular) return area;
  QPainterPath box;
  box.addRect(bounds);
  return box;
}

EmfClip EmfClip::region(const QPainterPath& area) {
  const QRectF box = area.boundingRect();
  if (!(box.width() > 0 && box.height() > 0)) return EmfClip();
  // A region of too many pieces stands as its bounding box.
  if (area.elementCount() > kEmfMaxClipElements) return rectangle(box);
  // One figure whose every point is a corner of its box is that box.
  bool corners = area.elementCount() <= 5;
  for (int i = 0; corners && i < area.elementCount(); ++i) {
    const QPainterPath::Element e = area.elementAt(i);
    corners = (i == 0) == e.isMoveTo() && (e.x == box.left() || e.x == box.right()) &&
              (e.y == box.top() || e.y == box.bottom());
  }
  if (corners) return rectangle(box);
  EmfClip clip;
  clip.area = area;
  clip.bounds = box;
  clip.rectangular = false;
  return clip;
}

bool EmfClip::contains(const QRectF& box) const {
  if (!bounds.contains(box)) return false;
  return rectangular || area.contains(box);
}

namespace emf_detail {

namespace {

// The region that clips nothing away, for the modes that need one.
const QRectF kEverywhere(-1.0e9, -1.0e9, 2.0e9, 2.0e9);

}  // namespace

QPainterPath Interpreter::mappedRectangle(double left, double top, double right, double bottom) const {
  QPainterPath path;
  path.moveTo(m_state.map(left, top));
  path.lineTo(m_state.map(right, top));
  path.lineTo(m_state.map(right, bottom));
  path.lineTo(m_state.map(left, bottom));
  path.closeSubpath();
  return path;
}

void Interpreter::combineClip(const EmfClip& region, uint32_t mode) {
  const std::optional<EmfClip>& current = m_state.clip;
  constexpr uint32_t kAnd = 1, kOr = 2, kXor = 3, kDiff = 4, kCopy = 5;
  switch (mode) {
    case kCopy:
      m_state.clip = region;
      return;
    case kAnd:
      if (!current) {
        m_state.clip = region;
      } else if (current->rectangular && region.rectangular) {
        m_state.clip = EmfClip::rectangle(current->bounds.intersected(region.bounds));
      } else if (current->bounds.intersects(region.bounds)) {
        m_state.clip = EmfClip::region(current->path().intersected(region.path()));
      } else {
        m_state.clip = EmfClip();
      }
      return;
    case kOr:
      // Everything or more is everything.
      if (current) m_state.clip = EmfClip::region(current->path().united(region.path()));
      return;
    case kXor:
    case kDiff: {
      const QPainterPath base = current ? current->path() : EmfClip::rectangle(kEverywhere).path();
      const QPainterPath other = region.path();
      QPainterPath area = base.subtracted(other);
      if (mode == kXor) area = area.united(other.subtracted(base));
      m_state.clip = EmfClip::region(area);
      return;
    }
    default:
      return;
  }
}

void Interpreter::extSelectClipRgn(const Record& r) {
  if (!r.has(8, 8)) return;
  const uint64_t dataSize = r.u32(8);
  const uint32_t mode = r.u32(12);
  if (mode < 1 || mode > 5) return;
  // A copy of no region clips nothing.
  if (mode == 5 && dataSize < 32) {
    m_state.clip.reset();
    return;
  }
  // The region's header (its size, type, rectangle count, byte count and
  // bounds), then its rectangles in device units; the count is only
  // believed as far as the record holds rectangles.
  if (dataSize < 32 || !r.has(16, dataSize)) return;
  const uint64_t held = (dataSize - 32) / 16;
  const uint64_t count = std::min<uint64_t>(r.u32(24), held);
  auto rectAt = [&r](uint64_t index) {
    const uint32_t at = uint32_t(48 + index * 16);
    return QRectF(QPointF(r.i32(at), r.i32(at + 4)), QPointF(r.i32(at + 8), r.i32(at + 12))).normalized();
  };
  EmfClip region;
  if (count == 1) {
    region = EmfClip::rectangle(rectAt(0));
  } else if (count > kEmfMaxClipRectangles) {
    // So many rectangles stand as their bounding box.
    QRectF bounds;
    for (uint64_t i = 0; i < count; ++i) bounds = bounds.united(rectAt(i));
    region = EmfClip::rectangle(bounds);
  } else if (count > 1) {
    // The rectangles of a region do not overlap: their outlines side by
    // side fill it by the winding rule.
    QPainterPath area;
    area.setFillRule(Qt::WindingFill);
    for (uint64_t i = 0; i < count; ++i) {
      const QRectF rect = rectAt(i);
      if (rect.width() > 0 && rect.height() > 0) area.addRect(rect);
    }
    region = EmfClip::region(area.simplified());
  }
  combineClip(region, mode);
}

}  // namespace emf_detail
