#include "model/OcclusionMask.h"

#include <QColor>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <typeinfo>

#include "model/DRElementBitmap.h"
#include "model/DRElementClosed.h"
#include "model/DRElementGroup.h"
#include "model/DRElementLine.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementScribble.h"
#include "model/DRElementText.h"
#include "model/DRPainting.h"
#include "model/ElementSketch.h"
#include "support/Kolor.h"
#include "support/Measure.h"

namespace {

constexpr int kTileSide = 8;
// How far inside its outline (device pixels) a shape's pixels count as
// covered: an ellipse is filled as curves flattened into chords, which
// stray inside the curve by a fraction of a pixel.
constexpr double kEllipseInset = 0.3;
constexpr double kRectInset = 0.01;
// Where no pixel may be taken for covered wrongly, a whole pixel: at a deep
// zoom an ellipse's chords stray further inside.
constexpr double kOpaqueEllipseInset = 1.0;
// The copies at a pixel that an element is compared with, the newest first.
constexpr int kCopiesLookedAt = 16;

uint64_t Mix(uint64_t hash, uint64_t value) {
  hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
  return hash * 0xff51afd7ed558ccdull;
}

// A colour of full opacity (100 percent).
bool IsOpaque(Kolor kolor) {
  return IsValidKolor(kolor) && KolorOpacity(kolor) == 100;
}

// No paint at all, or opaque paint.
bool IsOpaqueOrNone(Kolor kolor) {
  return !IsValidKolor(kolor) || IsOpaque(kolor);
}

// The hash of what the element draws, when it draws in opaque paint only
// and is of a kind whose copies are known (OcclusionMask::hidesCopyOf());
// nothing otherwise.
std::optional<uint64_t> OpaqueDrawingHash(const DRElement& element) {
  if (element.alwaysRedraw() || !element.drawsPlainly() || element.rotation() != 0) return std::nullopt;
  if (element.shouldDrawLine() && !IsOpaque(element.lineStyle().kolor())) return std::nullopt;
  if (element.gradientStyle() || !IsOpaqueOrNone(element.fillKolor())) return std::nullopt;
  const int32_t type = element.elementType();
  // A shape that paints nothing has no edges to lay twice.
  if ((type == kElementRectangle || type == kElementEllipse) && !element.shouldDrawLine() &&
      !IsValidKolor(element.fillKolor()))
    return std::nullopt;
  const CSRect frame = element.frame();
  uint64_t hash = Mix(Mix(Mix(Mix(Mix(uint64_t(type), uint64_t(frame.x)), uint64_t(frame.y)), uint64_t(frame.width)),
                          uint64_t(frame.height)),
                      element.fillKolor());
  switch (type) {
    case kElementRectangle:
    case kElementEllipse:
      if (!dynamic_cast<const DRElementClosed*>(&element)) return std::nullopt;
      return hash;
    case kElementLine: {
      const auto* line = dynamic_cast<const DRElementLine*>(&element);
      if (!line) return std::nullopt;
      return Mix(Mix(hash, uint64_t(line->startPoint().x)), uint64_t(line->endPoint().y));
    }
    case kElementPolygon:
    case kElementScribble: {
      const auto* scribble = dynamic_cast<const DRElementScribble*>(&element);
      if (!scribble || scribble->shouldDrawText()) return std::nullopt;
      if (type == kElementPolygon && !dynamic_cast<const DRElementPolygon*>(&element)) return std::nullopt;
      return Mix(hash, scribble->points().size());
    }
    case kElementText: {
      const auto* text = dynamic_cast<const DRElementText*>(&element);
      if (!text || !IsOpaque(text->textInfo().textKolor()) || !IsOpaqueOrNone(text->textInfo().backKolor()))
        return std::nullopt;
      return Mix(hash, qHash(text->text()));
    }
    case kElementGroup: {
      const auto* group = dynamic_cast<const DRElementGroup*>(&element);
      if (!group) return std::nullopt;
      for (const auto& member : group->subelements()) {
        const std::optional<uint64_t> memberHash = member ? OpaqueDrawingHash(*member) : std::nullopt;
        if (!memberHash) return std::nullopt;
        hash = Mix(hash, *memberHash);
      }
      return hash;
    }
    default:
      return std::nullopt;
  }
}

// Whether two elements that OpaqueDrawingHash() answers for draw alike.
bool DrawnAlike(const DRElement& a, const DRElement& b) {
  if (&a == &b) return true;
  const int32_t type = a.elementType();
  // Of one class: a kind of its own may draw what its class does not know.
  if (typeid(a) != typeid(b) || type != b.elementType() || !(a.frame() == b.frame()) ||
      !(a.originalSize() == b.originalSize()) || a.fillKolor() != b.fillKolor() ||
      a.shouldDrawLine() != b.shouldDrawLine())
    return false;
  if (a.shouldDrawLine() && !(a.lineStyle() == b.lineStyle())) return false;
  switch (type) {
    case kElementRectangle:
    case kElementEllipse:
      return static_cast<const DRElementClosed&>(a).markCenter() == static_cast<const DRElementClosed&>(b).markCenter();
    case kElementLine: {
      const auto& x = static_cast<const DRElementLine&>(a);
      const auto& y = static_cast<const DRElementLine&>(b);
      return x.startPoint() == y.startPoint() && x.endPoint() == y.endPoint() && x.arrow() == y.arrow();
    }
    case kElementPolygon:
    case kElementScribble: {
      const auto& x = static_cast<const DRElementScribble&>(a);
      const auto& y = static_cast<const DRElementScribble&>(b);
      if (x.points() != y.points() || x.isClosed() != y.isClosed() || x.alternateFillRule() != y.alternateFillRule() ||
          x.autoClose() != y.autoClose() || x.scaleLine() != y.scaleLine() || x.lineLeftOpen() != y.lineLeftOpen() ||
          x.markCenter() != y.markCenter())
        return false;
      if (type != kElementPolygon) return true;
      const auto& p = static_cast<const DRElementPolygon&>(a);
      const auto& q = static_cast<const DRElementPolygon&>(b);
      return p.curves() == q.curves() && p.controlPairs() == q.controlPairs() && p.noBusyBody() == q.noBusyBody() &&
             p.closedForSvgFill() == q.closedForSvgFill();
    }
    case kElementText: {
      const auto& x = static_cast<const DRElementText&>(a);
      const auto& y = static_cast<const DRElementText&>(b);
      return x.text() == y.text() && x.textInfo() == y.textInfo() && x.autoSize() == y.autoSize() &&
             x.ignoreText() == y.ignoreText();
    }
    case kElementGroup: {
      const DRElementList& x = static_cast<const DRElementGroup&>(a).subelements();
      const DRElementList& y = static_cast<const DRElementGroup&>(b).subelements();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (!DrawnAlike(*x[i], *y[i])) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

OcclusionMask::OcclusionMask(QSize pixels, const QTransform& toDevice, Cover kind) : m_kind(kind) {
  if (pixels.isEmpty() || toDevice.type() > QTransform::TxScale || !(toDevice.m11() > 0) || !(toDevice.m22() > 0))
    return;
  m_width = pixels.width();
  m_height = pixels.height();
  m_sx = toDevice.m11();
  m_sy = toDevice.m22();
  m_dx = toDevice.dx();
  m_dy = toDevice.dy();
  m_tileColumns = (m_width + kTileSide - 1) / kTileSide;
}

void OcclusionMask::makePixels() {
  if (!m_through.empty()) return;
  const int tileRows = (m_height + kTileSide - 1) / kTileSide;
  m_through.assign(size_t(m_width) * size_t(m_height), 1.0f);
  m_tileMost.assign(size_t(m_tileColumns) * size_t(tileRows), 1.0f);
  m_tileLeast = m_tileMost;
}

bool OcclusionMask::showsAround(const QPointF& point) const {
  if (!isActive()) return false;
  const double x = (point.x() + m_origin.x()) * m_sx + m_dx, y = (point.y() + m_origin.y()) * m_sy + m_dy;
  if (!(x >= 0 && x < m_width && y >= 0 && y < m_height)) return false;
  if (m_tileLeast.empty()) return true;
  return m_tileLeast[size_t(int(y) / kTileSide) * size_t(m_tileColumns) + size_t(int(x) / kTileSide)] >=
         float(kHiddenThrough);
}

std::optional<OcclusionMask::DeviceSides> OcclusionMask::onDevice(const QRectF& area) const {
  const double ox = m_origin.x(), oy = m_origin.y();
  const DeviceSides sides{(area.left() + ox) * m_sx + m_dx, (area.top() + oy) * m_sy + m_dy,
                          (area.right() + ox) * m_sx + m_dx, (area.bottom() + oy) * m_sy + m_dy};
  if (!std::isfinite(sides.left) || !std::isfinite(sides.right) || !std::isfinite(sides.top) ||
      !std::isfinite(sides.bottom))
    return std::nullopt;
  return sides;
}

bool OcclusionMask::hides(const QRectF& area) const {
  return hidesPixels(area, 1);
}

bool OcclusionMask::hidesExactly(const QRectF& area) const {
  return hidesPixels(area, 0);
}

bool OcclusionMask::hidesPixels(const QRectF& area, int beyond) const {
  if (!isActive()) return false;
  const std::optional<DeviceSides> sides = onDevice(area);
  if (!sides) return false;
  // The pixels the area meets, and `beyond` more past every side.
  const int x0 = int(std::clamp(std::floor(sides->left) - beyond, 0.0, double(m_width)));
  const int x1 = int(std::clamp(std::ceil(sides->right) + beyond, 0.0, double(m_width)));
  const int y0 = int(std::clamp(std::floor(sides->top) - beyond, 0.0, double(m_height)));
  const int y1 = int(std::clamp(std::ceil(sides->bottom) + beyond, 0.0, double(m_height)));
  // Nothing covered yet: hidden only off the rendering.
  if (m_through.empty()) return x0 >= x1 || y0 >= y1;
  const float most = float(kHiddenThrough);
  for (int ty = y0 / kTileSide; ty * kTileSide < y1; ++ty) {
    for (int tx = x0 / kTileSide; tx * kTileSide < x1; ++tx) {
      if (m_tileMost[size_t(ty) * size_t(m_tileColumns) + size_t(tx)] < most) continue;
      // The tile shows somewhere: whether it does within the area.
      const int fromY = std::max(y0, ty * kTileSide), toY = std::min(y1, (ty + 1) * kTileSide);
      const int fromX = std::max(x0, tx * kTileSide), toX = std::min(x1, (tx + 1) * kTileSide);
      for (int y = fromY; y < toY; ++y) {
        const float* row = m_through.data() + size_t(y) * size_t(m_width);
        for (int x = fromX; x < toX; ++x) {
          if (row[x] >= most) return false;
        }
      }
    }
  }
  return true;
}

void OcclusionMask::cover(const DRElement& element, const std::optional<CopyKey>& key) {
  if (!isActive()) return;
  if (key) keepCopy(element, *key);
  const int32_t type = element.elementType();
  const bool picture = type == kElementBitmap && m_kind == Cover::Opaque;
  if (type != kElementRectangle && type != kElementEllipse && !picture) return;
  if (!element.drawsPlainly() || element.rotation() != 0) return;
  double alpha = 1.0;
  if (picture) {
    // Its frame is filled with the picture's pixels.
    const auto* bitmap = dynamic_cast<const DRElementBitmap*>(&element);
    if (!bitmap || !(bitmap->drawnOpacity() >= 1) || !bitmap->painting() || !bitmap->painting()->drawsOpaque()) return;
  } else {
    // A kind of its own may answer the type without being a shape.
    const auto* closed = dynamic_cast<const DRElementClosed*>(&element);
    if (!closed || closed->gradientStyle() || !IsValidKolor(closed->fillKolor())) return;
    alpha = ColorFromKolor(closed->fillKolor()).alphaF();
  }
  QRectF frame = ConvertMeasureRect(element.frame());
  if (ElementSketch::IsTinyAt(frame, std::max(m_sx, m_sy))) return;
  if (picture) {
    // A smoothed picture cut by the rendering's right edge (the device's,
    // or its clip's) is blended into the last column there, which what
    // lies behind shows through: it covers up to a pixel short of that
    // edge. Cut by any other edge, it covers its pixels up to that edge
    // whole. Held to the left, top and bottom edges too, every element
    // along them would be drawn wherever pictures cover them.
    const std::optional<DeviceSides> sides = onDevice(frame);
    if (!sides) return;
    if (sides->right > double(m_width - 1)) {
      const double right = double(m_width - 1);
      if (!(right > sides->left)) return;
      // Back in points, on the mask's own origin.
      frame.setRight((right - m_dx) / m_sx - m_origin.x());
    }
  }
  coverShape(frame, type == kElementEllipse, alpha);
}

bool OcclusionMask::hidesCopyOf(const DRElement& element, const std::optional<CopyKey>& key) const {
  if (!isActive() || m_copies.empty() || !key) return false;
  // The newest copies at the pixel, a bounded few: a copy further back is
  // drawn (a picture as faithful as without this check) rather than a walk
  // that grows with a stack of elements at one point.
  int looked = 0;
  for (uint32_t at = m_lastCopyAt[key->pixel]; at != 0 && looked < kCopiesLookedAt; ++looked) {
    const Copy& copy = m_copies[at - 1];
    if (copy.hash == key->hash && DrawnAlike(*copy.element, element)) return true;
    at = copy.before;
  }
  return false;
}

std::optional<OcclusionMask::CopyKey> OcclusionMask::copyKey(const DRElement& element) const {
  if (!isActive() || m_kind == Cover::Opaque || !m_origin.isNull()) return std::nullopt;
  const std::optional<uint64_t> hash = OpaqueDrawingHash(element);
  if (!hash) return std::nullopt;
  const QPointF topLeft = ConvertMeasureRect(element.frame()).topLeft();
  const double x = std::floor(topLeft.x() * m_sx + m_dx), y = std::floor(topLeft.y() * m_sy + m_dy);
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  const auto wrapped = [](double at, int side) {
    const double inside = std::fmod(at, double(side));
    return size_t(inside < 0 ? inside + side : inside) % size_t(side);
  };
  return CopyKey{wrapped(y, m_height) * size_t(m_width) + wrapped(x, m_width), uint32_t(*hash ^ (*hash >> 32))};
}

void OcclusionMask::keepCopy(const DRElement& element, const CopyKey& key) {
  if (m_copies.size() >= std::numeric_limits<uint32_t>::max()) return;
  if (m_lastCopyAt.empty()) m_lastCopyAt.assign(size_t(m_width) * size_t(m_height), 0);
  m_copies.push_back({&element, key.hash, m_lastCopyAt[key.pixel]});
  m_lastCopyAt[key.pixel] = uint32_t(m_copies.size());
}

void OcclusionMask::coverShape(const QRectF& rect, bool oval, double alpha) {
  if (!isActive() || !(alpha > 0)) return;
  const bool opaque = m_kind == Cover::Opaque;
  if (opaque && !(alpha >= 1)) return;
  const float keep = float(1.0 - std::min(alpha, 1.0));
  const std::optional<DeviceSides> sides = onDevice(rect);
  if (!sides) return;
  makePixels();
  const auto [left, top, right, bottom] = *sides;
  const double inset = oval ? (opaque ? kOpaqueEllipseInset : kEllipseInset) : kRectInset;
  // The first and the last (exclusive) whole pixels inside a side, less
  // the inset. A side of an opaque rectangle that lies exactly on a pixel's
  // edge is taken as it stands: the pixel inside it is covered whole (a
  // picture placed on whole pixels), which a shape aligned with it reaches
  // exactly (hidesExactly()).
  const bool exact = opaque && !oval;
  const auto from = [&](double side) { return exact && side == std::floor(side) ? side : std::ceil(side + inset); };
  const auto to = [&](double side) { return exact && side == std::floor(side) ? side : std::floor(side - inset); };
  // The rows wholly inside the shape's box.
  const int y0 = int(std::clamp(from(top), 0.0, double(m_height)));
  const int y1 = int(std::clamp(to(bottom), 0.0, double(m_height)));
  if (y1 <= y0) return;
  int spanLeft = m_width, spanRight = 0;
  if (!oval) {
    const int x0 = int(std::clamp(from(left), 0.0, double(m_width)));
    const int x1 = int(std::clamp(to(right), 0.0, double(m_width)));
    if (x1 <= x0) return;
    for (int y = y0; y < y1; ++y) coverSpan(y, x0, x1, keep);
    spanLeft = x0;
    spanRight = x1;
  } else {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double rx = (right - left) / 2 - inset, ry = (bottom - top) / 2 - inset;
    if (!(rx > 0) || !(ry > 0)) return;
    for (int y = y0; y < y1; ++y) {
      // The row's edge farther from the centre is where the shape is
      // narrowest across the row.
      const double far = std::max(std::abs(y - cy), std::abs(y + 1 - cy));
      if (far >= ry) continue;
      const double half = rx * std::sqrt(1 - (far / ry) * (far / ry));
      const int x0 = int(std::clamp(std::ceil(cx - half), 0.0, double(m_width)));
      const int x1 = int(std::clamp(std::floor(cx + half), 0.0, double(m_width)));
      if (x1 <= x0) continue;
      coverSpan(y, x0, x1, keep);
      spanLeft = std::min(spanLeft, x0);
      spanRight = std::max(spanRight, x1);
    }
    if (spanRight <= spanLeft) return;
  }
  refreshTiles(spanLeft, y0, spanRight, y1);
}

void OcclusionMask::coverSpan(int y, int x0, int x1, float keep) {
  float* row = m_through.data() + size_t(y) * size_t(m_width);
  for (int x = x0; x < x1; ++x) row[x] *= keep;
}

void OcclusionMask::refreshTiles(int x0, int y0, int x1, int y1) {
  for (int ty = y0 / kTileSide; ty * kTileSide < y1; ++ty) {
    const int fromY = ty * kTileSide, toY = std::min(m_height, fromY + kTileSide);
    for (int tx = x0 / kTileSide; tx * kTileSide < x1; ++tx) {
      const int fromX = tx * kTileSide, toX = std::min(m_width, fromX + kTileSide);
      float most = 0, least = 1;
      for (int y = fromY; y < toY; ++y) {
        const float* row = m_through.data() + size_t(y) * size_t(m_width);
        for (int x = fromX; x < toX; ++x) {
          most = std::max(most, row[x]);
          least = std::min(least, row[x]);
        }
      }
      m_tileMost[size_t(ty) * size_t(m_tileColumns) + size_t(tx)] = most;
      m_tileLeast[size_t(ty) * size_t(m_tileColumns) + size_t(tx)] = least;
    }
  }
}
