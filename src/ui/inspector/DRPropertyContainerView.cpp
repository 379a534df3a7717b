#include "ui/inspector/DRPropertyContainerView.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/NotificationCenter.h"
#include "support/CSCore.h"
#include "support/CSKernel.h"
#include "support/Kolor.h"
#include "ui/editor/DRContentVC.h"
#include "ui/inspector/CSPropertyView.h"
#include "ui/inspector/DRPaneRegistry.h"

namespace {

QColor PanelBackground() {
  if (g_formatPanelBackground.isValid()) return g_formatPanelBackground;
  return ColorFromKolor(g_darkMode ? 0x64262626 : 0x64E6E6E6);
}

// A control that the wheel would change.
bool TakesWheel(const QWidget* widget) {
  return qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
         qobject_cast<const QComboBox*>(widget);
}

// Watches the scroll area's content and every widget that comes into it,
// so that the wheel scrolls the panel over a slider, spin box or pop-up
// that the user has not given the keyboard focus; with the focus, the
// control takes the wheel. Such controls take the focus by click or Tab,
// never by the wheel alone.
class WheelToScrollArea : public QObject {
 public:
  WheelToScrollArea(QScrollArea* area, QWidget* content) : QObject(area), m_area(area) { watch(content); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) {
      // A widget made with its parent is not fully made yet: it is told
      // its focus policy when polished.
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watch(child);
    } else if (event->type() == QEvent::Polish) {
      if (auto* widget = qobject_cast<QWidget*>(watched)) settle(widget);
    } else if (event->type() == QEvent::Wheel) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && TakesWheel(widget) && !widget->hasFocus()) {
        QCoreApplication::sendEvent(m_area->viewport(), event);
        return true;
      }
    }
    return false;
  }

 private:
  void watch(QWidget* widget) {
    QList<QWidget*> widgets = widget->findChildren<QWidget*>();
    widgets.prepend(widget);
    for (QWidget* each : widgets) {
      // Installing again moves the filter to the front: remove first.
      each->removeEventFilter(this);
      each->installEventFilter(this);
      settle(each);
    }
  }
  static void settle(QWidget* widget) {
    if (TakesWheel(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
      widget->setFocusPolicy(Qt::StrongFocus);
  }

  QScrollArea* m_area;
};

}  // namespace

DRPropertyContainerView::DRPropertyContainerView(QWidget* parent) : QWidget(parent) {
  InstallInspectorPaneFactory();
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_scrollView = new QScrollArea(this);
  m_scrollView->setObjectName(QStringLiteral("propertyScrollView"));
  m_scrollView->setFrameShape(QFrame::NoFrame);
  m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The property view sizes itself to its panes.
  m_scrollView->setWidgetResizable(false);
  m_scrollView->viewport()->setAutoFillBackground(true);
  darkModeChanged();
  NotificationCenter::defaultCenter().addObserver(this, g_darkModeChangedNotification, nullptr,
                                                  [this](const CSNotification&) { darkModeChanged(); });
  m_propertyView = new CSPropertyView;
  m_propertyView->setObjectName(QStringLiteral("properties"));
  m_propertyView->setDelegate(this);
  m_scrollView->setWidget(m_propertyView);
  new WheelToScrollArea(m_scrollView, m_propertyView);
  layout->addWidget(m_scrollView);
}

DRPropertyContainerView::~DRPropertyContainerView() {
  NotificationCenter::defaultCenter().removeObserver(this);
  m_source = nullptr;
  if (m_propertyView) m_propertyView->setDelegate(nullptr);
}

void DRPropertyContainerView::darkModeChanged() {
  // Below the last pane the scroll area shows through.
  QPalette palette = m_scrollView->viewport()->palette();
  palette.setColor(QPalette::Window, PanelBackground());
  m_scrollView->viewport()->setPalette(palette);
  update();
}

void DRPropertyContainerView::setContentSource(ContentSource source) {
  m_source = std::move(source);
}

DRContentVC* DRPropertyContainerView::content() const {
  return m_source ? m_source() : nullptr;
}

int DRPropertyContainerView::numberOfLevels(CSPropertyView*) {
  DRContentVC* controller = content();
  return controller ? controller->numberOfLevels() : 0;
}

QWidget* DRPropertyContainerView::controllerForLevel(CSPropertyView*, int level, QWidget* parent) {
  DRContentVC* controller = content();
  return controller ? controller->controllerForLevel(level, parent) : nullptr;
}

QString DRPropertyContainerView::nameForLevel(CSPropertyView*, int level) {
  DRContentVC* controller = content();
  return controller ? controller->nameForLevel(level) : QString();
}

bool DRPropertyContainerView::shouldOpenLevel(CSPropertyView*, int level) {
  DRContentVC* controller = content();
  return !controller || controller->shouldOpenLevel(level);
}

void DRPropertyContainerView::didOpenLevel(CSPropertyView*, int level) {
  if (DRContentVC* controller = content()) controller->didOpenLevel(level);
}

void DRPropertyContainerView::didCloseLevel(CSPropertyView*, int level) {
  if (DRContentVC* controller = content()) controller->didCloseLevel(level);
}

void DRPropertyContainerView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), PanelBackground());
}
