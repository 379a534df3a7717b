#pragma once
// Records the areas a widget repaints, for tests of what a change asks to
// redraw. Qt merges every update waiting in a window into the same paint
// events, so a test that lets the event loop run (processEvents) also sees
// what a timer, an animation or the window system asked for meanwhile.
// Here the window paints its waiting updates at once, without the event
// loop: between start() and paintNow() only what the test itself did in
// between is painted.
//
//   PaintRecorder recorder(view);
//   recorder.start();
//   view->invalidateSomething();
//   EXPECT_EQ(recorder.paintNow(), (std::vector<QRegion>{expected}));

#include <QObject>
#include <QRegion>
#include <vector>

class QWidget;

class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget* widget);
  ~PaintRecorder() override;
  PaintRecorder(const PaintRecorder&) = delete;
  PaintRecorder& operator=(const PaintRecorder&) = delete;

  // Paints what the window holds waiting and forgets it.
  void start();
  // Paints what was asked for since start() and answers the widget's
  // paint regions since then, in order (one region per paint event).
  const std::vector<QRegion>& paintNow();
  const std::vector<QRegion>& areas() const { return m_areas; }

  // Delivers the events posted so far (no timers, no window-system events)
  // and paints the widget's window where it is waiting to be painted.
  static void paintPending(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* m_widget;
  std::vector<QRegion> m_areas;
};
