#include "model/OcclusionMask.h"

#include <QColor>
#include <algorithm>
#include <cmath>

#include "model/DRElementClosed.h"
#include "model/ElementSketch.h"
#include "support/Kolor.h"
#include "support/Measure.h"

namespace {

constexpr int kTileSide = 8;
// How far inside its outline (device pixels) a shape's pixels count as
// covered: an ellipse is filled as curves, or coarsely as a polygon whose
// sides stray from the curve by up to kCoarseShapePixels.
constexpr double kEllipseInset = kCoarseShapePixels + 0.05;
constexpr double kRectInset = 0.01;

}  // namespace

OcclusionMask::OcclusionMask(QSize pixels, const QTransform& toDevice) {
  if (pixels.isEmpty() || toDevice.type() > QTransform::TxScale || !(toDevice.m11() > 0) || !(toDevice.m22() > 0))
    return;
  m_width = pixels.width();
  m_height = pixels.height();
  m_sx = toDevice.m11();
  m_sy = toDevice.m22();
  m_dx = toDevice.dx();
  m_dy = toDevice.dy();
  m_tileColumns = (m_width + kTileSide - 1) / kTileSide;
  const int tileRows = (m_height + kTileSide - 1) / kTileSide;
  m_through.assign(size_t(m_width) * size_t(m_height), 1.0f);
  m_tileMost.assign(size_t(m_tileColumns) * size_t(tileRows), 1.0f);
  m_tileLeast = m_tileMost;
}

bool OcclusionMask::showsAround(const QPointF& point) const {
  if (!isActive()) return false;
  const double x = point.x() * m_sx + m_dx, y = point.y() * m_sy + m_dy;
  if (!(x >= 0 && x < m_width && y >= 0 && y < m_height)) return false;
  return m_tileLeast[size_t(int(y) / kTileSide) * size_t(m_tileColumns) + size_t(int(x) / kTileSide)] >=
         float(kHiddenThrough);
}

bool OcclusionMask::hides(const QRectF& area) const {
  if (!isActive()) return false;
  const double left = area.left() * m_sx + m_dx, right = area.right() * m_sx + m_dx;
  const double top = area.top() * m_sy + m_dy, bottom = area.bottom() * m_sy + m_dy;
  if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) return false;
  // A pixel beyond every side, for the smoothing of the edges.
  const int x0 = int(std::clamp(std::floor(left) - 1, 0.0, double(m_width)));
  const int x1 = int(std::clamp(std::ceil(right) + 1, 0.0, double(m_width)));
  const int y0 = int(std::clamp(std::floor(top) - 1, 0.0, double(m_height)));
  const int y1 = int(std::clamp(std::ceil(bottom) + 1, 0.0, double(m_height)));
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

void OcclusionMask::cover(const DRElement& element) {
  if (!isActive()) return;
  const int32_t type = element.elementType();
  if (type != kElementRectangle && type != kElementEllipse) return;
  if (!element.drawsPlainly() || element.rotation() != 0) return;
  const auto& closed = static_cast<const DRElementClosed&>(element);
  if (closed.gradientStyle() || !IsValidKolor(closed.fillKolor())) return;
  const QRectF frame = ConvertMeasureRect(element.frame());
  if (ElementSketch::IsTinyAt(frame, std::max(m_sx, m_sy))) return;
  coverShape(frame, type == kElementEllipse, ColorFromKolor(closed.fillKolor()).alphaF());
}

void OcclusionMask::coverShape(const QRectF& rect, bool oval, double alpha) {
  if (!isActive() || !(alpha > 0)) return;
  const float keep = float(1.0 - std::min(alpha, 1.0));
  const double left = rect.left() * m_sx + m_dx, right = rect.right() * m_sx + m_dx;
  const double top = rect.top() * m_sy + m_dy, bottom = rect.bottom() * m_sy + m_dy;
  if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) return;
  const double inset = oval ? kEllipseInset : kRectInset;
  // The rows wholly inside the shape's box, less the inset.
  const int y0 = int(std::clamp(std::ceil(top + inset), 0.0, double(m_height)));
  const int y1 = int(std::clamp(std::floor(bottom - inset), 0.0, double(m_height)));
  if (y1 <= y0) return;
  int spanLeft = m_width, spanRight = 0;
  if (!oval) {
    const int x0 = int(std::clamp(std::ceil(left + inset), 0.0, double(m_width)));
    const int x1 = int(std::clamp(std::floor(right - inset), 0.0, double(m_width)));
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
