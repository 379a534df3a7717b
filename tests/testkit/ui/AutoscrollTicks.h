#pragma once
// A pointer resting past a canvas's edge during a drag, without waiting:
// each step moves the fake model services' clock, which the autoscroll reads,
// on by a set time and fires the canvas's scroll timer for one acting tick.
// What the view scrolls then depends on the steps alone, never on how busy
// the machine is.

#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "model/FakeModelServices.h"
#include "ui/editor/DRAutoscroll.h"

// The canvas's running scroll timer; null when it has none.
inline QTimer* AutoscrollTimer(const QWidget* canvas) {
  for (QTimer* timer : canvas->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
    if (timer->isActive() && timer->interval() == DRAutoscroll::kTimerMs) return timer;
  }
  return nullptr;
}

// `steps` acting ticks of the canvas's scroll timer, each `seconds` after the
// last on the clock, then more while `until` does not hold yet (up to a
// thousand); it stops where the canvas has no scroll timer. Answers the
// seconds the clock moved on.
inline double HoldPastTheEdge(QWidget* canvas, FakeModelServices& services, int steps,
                              double seconds = DRAutoscroll::kLongestStep, const std::function<bool()>& until = {}) {
  double held = 0;
  for (int step = 0; step < steps + 1000; ++step) {
    if (step >= steps && (!until || until())) break;
    QTimer* timer = AutoscrollTimer(canvas);
    if (!timer) break;
    services.now += seconds;
    held += seconds;
    for (uint64_t tick = 0; tick < DRAutoscroll::kTimerTicks; ++tick) QMetaObject::invokeMethod(timer, "timeout");
  }
  return held;
}
