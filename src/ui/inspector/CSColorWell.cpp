/*
 * A button that, while active, takes over the one shared QColorDialog and mirrors its colour.
 * ActiveSlot holds the single active well in a QPointer, so a destroyed well reads as null.
 * activate first deactivates any other well and cuts every listener off the panel, then seeds the
 * panel silently with this well's colour, connects to it and filters its events. deactivate undoes
 * these steps. The well is active exactly while m_panel is set, and hiding the panel ends the
 * activation through the event filter.
 */
#include "ui/inspector/CSColorWell.h"

#include <QColorDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>

#include "support/widgets/InterfaceHelpers.h"
#include "ui/inspector/DRColorWell.h"

namespace {

QPointer<CSColorWell>& ActiveSlot() {
  static QPointer<CSColorWell> well;
  return well;
}

// The panel needs a concrete colour, so an invalid Kolor, such as the mixed value, opens it on
// white.
QColor PanelColor(Kolor kolor) {
  return IsValidKolor(kolor) ? ColorFromKolor(kolor) : QColor(Qt::white);
}

}  // namespace

CSColorWell::CSColorWell(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (isActive()) {
      deactivate();
    } else {
      activate();
    }
  });
}

CSColorWell::~CSColorWell() {
  // Releases the shared panel so it is not left connected to a deleted well.
  deactivate();
}

CSColorWell* CSColorWell::activeWell() {
  return ActiveSlot();
}

void CSColorWell::setKolor(Kolor kolor) {
  // An unchanged value neither touches the panel nor repaints.
  if (kolor == m_kolor) return;
  m_kolor = kolor;
  if (m_panel) {
    // The blocker keeps the panel's currentColorChanged from coming back through panelColorChanged
    // and emitting kolorChanged for a colour set in code.
    const QSignalBlocker blocker(m_panel);
    m_panel->setCurrentColor(PanelColor(kolor));
  }
  update();
}

void CSColorWell::activate() {
  if (isActive()) return;
  if (CSColorWell* other = ActiveSlot(); other && other != this) other->deactivate();
  QColorDialog* panel = SharedColorDialog();
  // The panel serves this well alone from now on.
  QObject::disconnect(panel, &QColorDialog::currentColorChanged, nullptr, nullptr);
  {
    const QSignalBlocker blocker(panel);
    panel->setCurrentColor(PanelColor(m_kolor));
  }
  m_panel = panel;
  m_connection = connect(panel, &QColorDialog::currentColorChanged, this, &CSColorWell::panelColorChanged);
  // The filter is how the well learns that the panel was hidden; see eventFilter.
  panel->installEventFilter(this);
  ActiveSlot() = this;
  setProperty(kActiveColorWellProperty, true);
  // Clears the pressed look left over from the click that led here.
  setDown(false);
  update();
  panel->show();
  panel->raise();
}

void CSColorWell::deactivate() {
  // Returns early only when the well neither holds a panel nor is recorded in the slot. A well
  // still in the slot whose QPointer to the panel was cleared is therefore still cleaned up.
  if (!isActive() && ActiveSlot() != this) return;
  disconnect(m_connection);
  if (m_panel) m_panel->removeEventFilter(this);
  m_panel = nullptr;
  if (ActiveSlot() == this) ActiveSlot() = nullptr;
  setProperty(kActiveColorWellProperty, false);
  update();
}

bool CSColorWell::eventFilter(QObject* watched, QEvent* event) {
  // The panel closed (by the user or because the shared panels were put
  // away): the well hears no more.
  if (watched == m_panel && event->type() == QEvent::Hide) {
    // What was still being typed is the colour kept.
    CommitTypedColor(m_panel);
    deactivate();
  }
  return QAbstractButton::eventFilter(watched, event);
}

void CSColorWell::panelColorChanged(const QColor& color) {
  // A colour arriving after deactivation is ignored.
  if (!isActive()) return;
  m_kolor = KolorFromColor(color);
  update();
  emit kolorChanged(m_kolor);
}

void CSColorWell::keyPressEvent(QKeyEvent* event) {
  if (!isEnabled() || !DRColorWell::isOpeningKey(event)) {
    QAbstractButton::keyPressEvent(event);
    return;
  }
  event->accept();
  click();
}

QSize CSColorWell::sizeHint() const {
  return QSize(44, 23);
}

void CSColorWell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The half-pixel inset puts the 1-pixel border on whole pixel rows.
  const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPalette& colors = palette();
  painter.setPen(QPen(isActive() ? colors.color(QPalette::Highlight) : colors.color(QPalette::Mid), 1));
  painter.setBrush(isDown() ? colors.color(QPalette::Midlight) : colors.color(QPalette::Button));
  painter.drawRect(bounds);
  if (isActive()) {
    painter.setPen(QPen(colors.color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bounds.adjusted(1, 1, -1, -1));
  }
  // The 4-pixel inset keeps the border and the active ring visible around the swatch. A well less
  // than 8 pixels wide or high draws no swatch.
  const QRectF swatch = QRectF(rect()).adjusted(4, 4, -4, -4);
  if (swatch.isEmpty()) return;
  // The swatch is drawn as the inspector's wells draw theirs.
  DRColorWell::drawWellInside(&painter, swatch, m_kolor);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(GrayColor(4), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(swatch.adjusted(0, 0, -1, -1));
  // The active mark already rings the well; the focus ring goes over it.
  DRColorWell::drawFocusRing(&painter, this);
}
