/*
 * Implements the point geometry declared in the header in double precision, except where values
 * pass through float: CenterRectangle's whole-point flooring, pixel alignment and RotatePoint's
 * radius and trigonometry. CenterRectangle is the fitting step that ScaleSizeToWidth builds on,
 * and the radian conversions feed the angle computations. The functions keep no state and may be
 * called in any order.
 */
#include "support/GraphicsHelpers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "support/SaturatingCast.h"

namespace {

// Whole points are taken in single precision, as the drawing code has always
// done, so a value a hair below an integer in double still rounds down.
double FloorSingle(double value) {
  return std::floor(float(value));
}

constexpr double kPi = std::numbers::pi;

}  // namespace

// The aspect ratio decides which bound limits the size: 200x100 in 100x100 has fittedHeight 50, so
// it becomes 100x50 at y 25; 100x400 has fittedHeight 400, so it becomes 25x100 at x 37.5, floored
// to 37. Negative sizes count by their magnitude.
void CenterRectangle(QRectF* rect, const QRectF& bounds) {
  if (!rect || !IsFiniteRect(*rect) || !IsFiniteRect(bounds)) return;
  const QRectF b = bounds.normalized();
  double width = std::fabs(rect->width());
  double height = std::fabs(rect->height());
  const double bw = b.width();
  const double bh = b.height();
  if (width > bw || height > bh) {
    if (width > 0) {
      const double fittedHeight = bw * height / width;
      if (fittedHeight > bh) {
        // fittedHeight > bh >= 0 implies height > 0.
        width = width * bh / height;
        height = bh;
      } else {
        height = fittedHeight;
        width = bw;
      }
    } else {
      // No width to keep in proportion: only the height is limited.
      height = bh;
    }
  }
  rect->setRect(FloorSingle(b.x() + (bw - width) / 2), FloorSingle(b.y() + (bh - height) / 2), FloorSingle(width),
                FloorSingle(height));
}

QPointF CenterOfRectangle(const QRectF& rect) {
  return QPointF(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2);
}

QRectF RectFromPoints(const QPointF& p1, const QPointF& p2) {
  return QRectF(std::min(p1.x(), p2.x()), std::min(p1.y(), p2.y()), std::fabs(p2.x() - p1.x()),
                std::fabs(p2.y() - p1.y()));
}

QPointF MapPointToLine(const QPointF& p, const QPointF& a, const QPointF& b) {
  const QPointF d = b - a;
  const double length2 = d.x() * d.x() + d.y() * d.y();
  if (!(length2 > 0) || !std::isfinite(length2)) return p;
  const QPointF ap = p - a;
  // t is the projection along a to b and is not clamped, so the foot may lie beyond either end: p
  // (3,5) on (0,0)-(10,0) gives (3,0).
  const double t = (ap.x() * d.x() + ap.y() * d.y()) / length2;
  return a + t * d;
}

QSizeF ScaleSizeToWidth(const QSizeF& size, double width) {
  QRectF rect(QPointF(0, 0), size);
  // The height bound is FLT_MAX rather than infinity because CenterRectangle leaves the rectangle
  // unchanged when the bounds are not finite.
  CenterRectangle(&rect, QRectF(0, 0, width, double(FLT_MAX)));
  return rect.size();
}

QRectF ZoomRect(const QRectF& rect, double zoom) {
  if (zoom == 1.0 || !(zoom > 0) || !std::isfinite(zoom)) return rect;
  const QPointF centre = CenterOfRectangle(rect);
  const double width = rect.width() / zoom;
  const double height = rect.height() / zoom;
  return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

QRectF AdjustRectToPixelBoundary(const QRectF& rect, double scale) {
  if (!(scale > 0) || !std::isfinite(scale)) return rect;
  // Each edge is rounded in device pixels through float and mapped back, so the size follows from
  // the rounded corners: at scale 2, x 0.3 becomes 0.6, rounds to 1 and returns as 0.5.
  auto align = [scale](double v) { return double(std::round(float(v * scale))) / scale; };
  const double x0 = align(rect.x());
  const double y0 = align(rect.y());
  const double x1 = align(rect.x() + rect.width());
  const double y1 = align(rect.y() + rect.height());
  return QRectF(x0, y0, x1 - x0, y1 - y0);
}

QRectF PositionRectToAvoidRect(const QSizeF& size, const QRectF& avoid, const QRectF& within) {
  constexpr double kMargin = 32.0;
  const double w = size.width();
  const double h = size.height();
  const double roomBelow = (within.y() + within.height()) - (avoid.y() + avoid.height());
  const double roomAbove = avoid.y() - within.y();
  const double centredX = within.x() + std::floor((within.width() - w) / 2);
  // The 32-point margin only decides whether a side has room; the rectangle is then centred in
  // that room, floored to whole points.
  if (roomBelow - kMargin >= h) {
    return QRectF(centredX, avoid.y() + avoid.height() + std::floor((roomBelow - h) / 2), w, h);
  }
  if (roomAbove - kMargin >= h) {
    return QRectF(centredX, within.y() + std::floor((roomAbove - h) / 2), w, h);
  }
  // Neither room is tall enough: beside the avoided rectangle, on the side
  // with more room, centred vertically in the area.
  const double roomRight = (within.x() + within.width()) - (avoid.x() + avoid.width());
  const double roomLeft = avoid.x() - within.x();
  // Ties go to the right; the rectangle abuts avoid with no gap.
  const double x = roomRight >= roomLeft ? avoid.x() + avoid.width() : avoid.x() - w;
  return QRectF(x, within.y() + std::floor((within.height() - h) / 2), w, h);
}

void ResizeRectProportionally(bool fromLeft, QRectF* rect, const QPointF& point, const QPointF& offset, double minWidth,
                              double minHeight) {
  if (!rect) return;
  const QRectF r = *rect;
  const double right = r.x() + r.width();
  // The top corner on the fixed side stays; the bottom corner on the moving
  // side follows the pointer along the diagonal.
  const QPointF fixed(fromLeft ? right : r.x(), r.y());
  const QPointF moving(fromLeft ? r.x() : right, r.y() + r.height());
  const QPointF d = moving - fixed;
  const double length2 = d.x() * d.x() + d.y() * d.y();
  if (!(length2 > 0) || !std::isfinite(length2)) return;
  const QPointF p = point - offset - fixed;
  // t is the scale factor: 1 with the pointer on the moving corner and 0.5 halfway to the fixed
  // one; width and height scale together.
  const double t = (p.x() * d.x() + p.y() * d.y()) / length2;
  if (!std::isfinite(t)) return;
  double width = t * r.width();
  double height = t * r.height();
  // Width minimum first, then height, each restoring the proportion, so the height step can raise
  // the width again.
  if (width < minWidth) {
    width = minWidth;
    if (r.width() > 0) height = minWidth * r.height() / r.width();
  }
  if (height < minHeight) {
    height = minHeight;
    if (r.height() > 0) width = minHeight * r.width() / r.height();
  }
  // From the left the right edge stays put; the top edge stays in both cases.
  const double x = fromLeft ? right - width : r.x();
  rect->setRect(x, r.y(), width, height);
}

int DegreesFromEast(const QPointF& from, const QPointF& to) {
  // The y difference is taken as from minus to and the result negated, turning atan2's angle into
  // clockwise on a flipped canvas; negatives are then brought into 0-359.
  int degrees = SaturatingCast<int>(std::atan2(from.y() - to.y(), to.x() - from.x()) * -180.0 / kPi);
  if (degrees < 0) degrees += 360;
  return degrees == 360 ? 0 : degrees;
}

int DegreesFromEast(double x1, double y1, double x2, double y2) {
  return DegreesFromEast(QPointF(x1, y1), QPointF(x2, y2));
}

double DegreesFromRadians(double radians) {
  return radians * 180.0 / kPi;
}
double RadiansFromDegrees(double degrees) {
  return degrees * kPi / 180.0;
}

QPointF RotatePoint(const QPointF& point, const QPointF& centre, double degrees) {
  if (degrees == 0 || !std::isfinite(degrees)) return point;
  const double dx = point.x() - centre.x();
  const double dy = point.y() - centre.y();
  // The radius is taken in float and reused for the result, so the point keeps that rounded
  // distance from the centre.
  const float r = std::sqrt(float(dx * dx + dy * dy));
  if (r == 0 || !std::isfinite(r)) return point;
  double a = std::asin(std::fabs(dy) / double(r));
  // With r rounded to float, |dy|/r can exceed 1 and make asin NaN; that case means straight up or
  // down.
  if (std::isnan(a)) a = kPi / 2;
  // a becomes the anticlockwise angle from east as seen on screen, its quadrant chosen by which
  // side of the centre the point lies on.
  if (point.y() <= centre.y()) {
    a = point.x() > centre.x() ? a : kPi - a;
  } else {
    a = point.x() >= centre.x() ? 2 * kPi - a : kPi + a;
  }
  // Adding 360 minus the degrees turns the point clockwise on screen: (10,0) about the origin by
  // 90 gives t of 270 degrees and the point (0,10), below the centre.
  const double t = (360.0 - degrees) * kPi / 180.0 + a;
  const float sine = std::sin(float(t));
  const float cosine = std::cos(float(t));
  // y is subtracted because the canvas is flipped.
  return QPointF(centre.x() + double(cosine) * double(r), centre.y() - double(sine) * double(r));
}

QPointF RotatePoint(double x, double y, double cx, double cy, double degrees) {
  return RotatePoint(QPointF(x, y), QPointF(cx, cy), degrees);
}

int RotationForPoint(const QPointF& point, const QPointF& start, const QPointF& centre, double divisor) {
  QPointF s = start - centre;
  QPointF p = point - centre;
  const double r1 = std::hypot(s.x(), s.y());
  const double r2 = std::hypot(p.x(), p.y());
  // An end on the centre has no direction to measure.
  if (!(r1 > 0) || !(r2 > 0) || !std::isfinite(r1) || !std::isfinite(r2)) return 0;
  double r;
  // The shorter vector is scaled to the longer one's radius so both ends lie on one circle.
  if (r1 < r2) {
    s *= r2 / r1;
    r = r2;
  } else {
    p *= r1 / r2;
    r = r1;
  }
  auto asinDegrees = [r](double x) { return DegreesFromRadians(std::asin(std::clamp(x / r, -1.0, 1.0))); };
  const double aS = asinDegrees(s.x());
  const double aP = asinDegrees(p.x());
  // The amount is the difference of the two asin angles of x over r, scaled by r over the divisor
  // and rounded to a whole number.
  const double amount = std::rint(std::fabs(aP - aS) * r / divisor);
  if (!std::isfinite(amount) || amount == 360) return 0;
  // Clockwise angle from east on a flipped canvas, built from the asin angle
  // and the side of the centre the point lies on.
  auto fullAngle = [](double a, double y) {
    if (a == 90) return 0.0;
    return y < 0 ? a + 270 : 90 - a;
  };
  // fullAngle turns each asin angle into a full-circle angle using the side of the centre the
  // point lies on; when the difference passes 180, the result is 360 less the amount.
  const double d = std::fmod(fullAngle(aP, p.y()) - fullAngle(aS, s.y()) + 360, 360);
  const int whole = SaturatingCast<int>(amount);
  return d > 180 ? 360 - whole : whole;
}
