#include "ui/editor/DRAutoscroll.h"

#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "model/DRModelServices.h"

double DRAutoscroll::speed(double pastEdge) {
  if (!(pastEdge > 0)) return 0;
  // A hyperbolic tangent: nearly proportional to the distance just past the
  // edge, levelling off toward kMaxSpeed (593 pixels a second at 380 past).
  return kMaxSpeed * std::tanh(pastEdge / kSpeedRise);
}

double DRAutoscroll::step(double pastEdge, double seconds, double zoom) {
  if (!(seconds > 0) || !(zoom > 0)) return 0;
  return speed(pastEdge) * std::min(seconds, kLongestStep) * std::min(zoom, 1.0);
}

namespace {

// How far `at` lies before 0 (negative) or at or past `size` (positive).
double PastEdge(double at, int size) {
  if (at < 0) return at;
  if (at >= size) return at - (size - 1);
  return 0;
}

}  // namespace

void DRAutoscroll::scrollToward(QScrollArea* area, QPointF pixel, double zoom) {
  QWidget* widget = area ? area->widget() : nullptr;
  if (!widget || !std::isfinite(pixel.x()) || !std::isfinite(pixel.y())) return;
  const QPointF inViewport = pixel + widget->pos();
  const QPointF past(PastEdge(inViewport.x(), area->viewport()->width()),
                     PastEdge(inViewport.y(), area->viewport()->height()));
  if (past.isNull()) {
    reset();
    return;
  }
  const double now = ModelServices().currentTime();
  const double seconds = m_lastStep ? now - *m_lastStep : 0;
  m_lastStep = now;
  // Never past the pointer; the parts of a pixel add up over the steps.
  auto scroll = [&](QScrollBar* bar, double pastEdge, double* carry) {
    const double distance = std::fabs(pastEdge);
    *carry += std::copysign(std::min(step(distance, seconds, zoom), distance), pastEdge);
    const double whole = std::trunc(*carry);
    if (whole == 0) return;
    *carry -= whole;
    bar->setValue(bar->value() + int(whole));
  };
  double carryX = m_carry.x(), carryY = m_carry.y();
  if (past.x() != 0) scroll(area->horizontalScrollBar(), past.x(), &carryX);
  if (past.y() != 0) scroll(area->verticalScrollBar(), past.y(), &carryY);
  m_carry = QPointF(past.x() != 0 ? carryX : 0, past.y() != 0 ? carryY : 0);
}

void DRAutoscroll::reset() {
  m_lastStep.reset();
  m_carry = QPointF();
}

std::optional<QPointF> DRAutoscroll::originToShow(const QRectF& extent, const QRectF& visible) {
  const QRectF grown = extent.adjusted(-4, -4, 4, 4);
  const double left = std::floor(grown.left()), top = std::floor(grown.top());
  const QRectF wanted(left, top, std::ceil(grown.right()) - left, std::ceil(grown.bottom()) - top);
  if (visible.contains(wanted)) return std::nullopt;
  const QRectF shown = visible.intersected(wanted);
  if (shown.width() * shown.height() >= wanted.width() * wanted.height() / 2) return std::nullopt;
  // Part of it shows and the whole cannot: the view stays where it is.
  if (!shown.isEmpty() && (wanted.width() > visible.width() || wanted.height() > visible.height()))
    return std::nullopt;
  return QPointF(std::max(0.0, wanted.x() - 16), std::max(0.0, wanted.y() - 16));
}
