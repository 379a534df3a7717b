#pragma once
// Work in the background that gives way to the window's thread: it runs on
// the pool's threads while that thread waits for events, and stops at its
// next step once the thread takes up an event (a paint, a key, a command),
// to go on when the thread waits again. Whoever waits for such work hurries
// it: while a hurry lasts, nothing gives way.

#include <functional>

// Whether background work gives way now: the window's thread is handling an
// event, running rather than waiting (for this work, say), and nobody
// hurries. Any thread may ask; the window's thread itself never gives way.
// Before the window's thread has queued any such work (it watches its
// events from then on), false.
bool IdleWorkShouldYield();
// Waits until background work need not give way, or for `most` at the most.
void WaitUntilIdleWorkMayRun(int mostMilliseconds);
// Queues the step on the pool (StartOnPool, at the priority) once the
// window's thread waits for events: at once when it waits now or a hurry
// lasts. Any thread may queue a step; the window's thread's first call
// starts the watch.
void StartIdleWork(std::function<void()> step, int priority);

// While one lives, background work does not give way, and the steps that
// waited for the window's thread are queued at once.
class IdleWorkHurry {
 public:
  IdleWorkHurry();
  ~IdleWorkHurry();
  IdleWorkHurry(const IdleWorkHurry&) = delete;
  IdleWorkHurry& operator=(const IdleWorkHurry&) = delete;
};
