#include "ui/PaintRecorder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QWidget>

PaintRecorder::PaintRecorder(QWidget* widget) : m_widget(widget) {
  m_widget->installEventFilter(this);
}

PaintRecorder::~PaintRecorder() {
  m_widget->removeEventFilter(this);
}

void PaintRecorder::paintPending(QWidget* widget) {
  QCoreApplication::sendPostedEvents();
  // What a posted update request does when the loop reaches it: the window
  // paints every widget in it that is waiting, now.
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(widget->window(), &request);
}

void PaintRecorder::start() {
  paintPending(m_widget);
  m_areas.clear();
}

const std::vector<QRegion>& PaintRecorder::paintNow() {
  paintPending(m_widget);
  return m_areas;
}

bool PaintRecorder::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_widget && event->type() == QEvent::Paint)
    m_areas.push_back(static_cast<QPaintEvent*>(event)->region());
  return false;
}
