#pragma once
// The automatic scroll of a canvas while a drag holds the pointer past the
// edge of its scroll area's viewport, shared by the drawing and painting
// canvases. Its speed grows with the distance past the edge but is bounded,
// and the time between steps sets each step, so neither the rate of mouse
// events nor that of the canvas's timer can hurry it. The time is the model
// services' clock (DRModelServices::currentTime), which tests drive. Also
// where a canvas scrolls to bring what a command changed into view.

#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <optional>

class QScrollArea;

class DRAutoscroll {
 public:
  // The fastest scroll, in points of the drawing (and pixels of the screen)
  // a second.
  static constexpr double kMaxSpeed = 600;
  // The distance past the edge, in pixels, over which the speed rises.
  static constexpr double kSpeedRise = 150;
  // The canvases' autoscroll timer: its interval, and every second tick acts
  // (mouse events start the count again, so it acts only while the pointer
  // rests).
  static constexpr int kTimerMs = 50;
  static constexpr uint64_t kTimerTicks = 2;
  // The longest time one step may stand for, the time between two acting
  // ticks: a late step never catches up.
  static constexpr double kLongestStep = kTimerMs * kTimerTicks / 1000.0;

  // Pixels a second for a pointer `pastEdge` pixels past the edge:
  // kMaxSpeed · tanh(pastEdge / kSpeedRise).
  static double speed(double pastEdge);
  // Pixels to scroll for a pointer `pastEdge` pixels past the edge,
  // `seconds` after the last step, at `zoom` (pixels a point): below one,
  // fewer pixels, so the drawing never passes faster than kMaxSpeed points.
  static double step(double pastEdge, double seconds, double zoom);

  // Scrolls the area's widget toward `pixel`, a point of that widget, when
  // it lies past the viewport's edge, by the step for the time since the
  // last one (the first step after the pointer leaves counts from then).
  // A point inside forgets the last step.
  void scrollToward(QScrollArea* area, QPointF pixel, double zoom);
  // Forgets the last step, as at the start of a drag.
  void reset();

  // Where a canvas whose `visible` part (points of the canvas) shows
  // part of `extent` scrolls to show it, grown by 4 points and rounded out
  // to whole points: nowhere while at least half of it shows, or part of it
  // shows and the whole cannot; otherwise its top left 16 points in from the
  // view's (never before the canvas's origin).
  static std::optional<QPointF> originToShow(const QRectF& extent, const QRectF& visible);

 private:
  // When the last step was taken, on the services' clock; none before the
  // first.
  std::optional<double> m_lastStep;
  // The parts of a pixel still to scroll on each axis.
  QPointF m_carry;
};
