/*
 * Draws a clickable colour swatch that opens the shared colour panel for its swatch index, and
 * takes the panel's pick back through setKolor. A pick first becomes the tool default. Then, when
 * RouteForSwatch gives the swatch an undo descriptor, it opens a value entry on the window's
 * current content. After that it sends the colour to that swatch's selection key path, and the
 * well finally shows it. Painting draws a frame, the colour (a cross for none, a black and white
 * backing for translucent) and a focus ring between the two.
 */
#include "ui/inspector/DRColorWell.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <optional>

#include "model/DRSettings.h"
#include "model/DRSettingsChange.h"
#include "model/GraphicHelpers.h"
#include "support/GraphicsContext.h"
#include "ui/editor/DRContentVC.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/shell/DRWindowController.h"

namespace {

// What a swatch changes: the selection's key path and the undo descriptor
// (none: the change opens no undo entry).
struct SwatchRoute {
  int32_t swatch;
  const QString* keyPath;
  std::optional<DRUndoDescriptor> descriptor;
};

const QString& SwapKolorKeyPath() {
  // A function-local static, so the string exists before the route table that points to it is
  // built.
  static const QString path = QStringLiteral("swapKolor");
  return path;
}

const QString& ShadowKolorKeyPath() {
  static const QString path = QStringLiteral("shadow.kolor");
  return path;
}

// A linear search over six routes; a swatch not in the table gives null, and setKolor then does
// nothing.
const SwatchRoute* RouteForSwatch(int32_t swatch) {
  static const SwatchRoute kRoutes[] = {
      {kSwatchLine, &g_lineKolorKeyPath, kUndoLineColor},
      {kSwatchFill, &g_fillKolorKeyPath, kUndoFillColor},
      {kSwatchSwap, &SwapKolorKeyPath(), std::nullopt},
      {kSwatchShadow, &ShadowKolorKeyPath(), kUndoShadowColor},
      {kSwatchTextColor, &g_textKolorKeyPath, kUndoTextColor},
      {kSwatchTextBackground, &g_textBackKolorKeyPath, kUndoTextBackground},
  };
  for (const SwatchRoute& route : kRoutes) {
    if (route.swatch == swatch) return &route;
  }
  return nullptr;
}

// The new default of the tool settings; the shadow colour has none.
void StoreToolSetting(int32_t swatch, Kolor kolor) {
  DRSettings& settings = DRSettings::sharedInstance();
  // The shadow swatch and any unknown swatch fall to default and store nothing.
  switch (swatch) {
    case kSwatchLine:
      settings.lineInfo().setKolor(kolor);
      break;
    case kSwatchFill:
      settings.setFillKolor(kolor);
      break;
    case kSwatchSwap:
      settings.setSwapKolor(kolor);
      break;
    case kSwatchTextColor:
      settings.textInfo().setTextKolor(kolor);
      break;
    case kSwatchTextBackground:
      settings.textInfo().setBackKolor(kolor);
      break;
    default:
      break;
  }
}

}  // namespace

DRColorWell::DRColorWell(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::TabFocus);
}

DRColorWell::~DRColorWell() = default;

DRWindowController* DRColorWell::windowController() const {
  return m_windowController;
}

void DRColorWell::setWindowController(DRWindowController* controller) {
  m_windowController = controller;
}

void DRColorWell::setTrueKolor(Kolor kolor) {
  // Repaints only when the shown colour actually changes.
  if (kolor == m_trueKolor) return;
  m_trueKolor = kolor;
  update();
}

void DRColorWell::setKolor(Kolor kolor, int swatch) {
  (void)swatch;  // the well's own swatch decides
  const SwatchRoute* route = RouteForSwatch(m_swatchIndex);
  if (!route) return;
  // The default is stored before any check below, so it changes even when there is no content or
  // the drawing refuses.
  StoreToolSetting(m_swatchIndex, kolor);
  QObject* window = m_windowController ? static_cast<QObject*>(m_windowController->window()) : nullptr;
  // A swatch without a descriptor changes no element: its request opens
  // no entry and carries none.
  DRValueEntry entry;
  if (route->descriptor) {
    DRContentVC* controller = m_windowController ? m_windowController->currentContent() : nullptr;
    if (!controller) return;
    // While the controller still reports m_undoID as current, successive picks reuse it; otherwise
    // a new ID is taken.
    if (!controller->isUndoIDCurrent(m_undoID)) m_undoID = controller->newUndoID();
    // A locked drawing refuses: the default changed, the drawing did not.
    entry = controller->openValueEntry(m_undoID, kUndoActionChange, *route->descriptor);
    if (!entry) return;
  }
  if (window) {
    // A plain fill colour replaces a gradient fill.
    if (m_swatchIndex == kSwatchFill) ChangeSelectionObject(window, entry, g_gradientKeyPath, QString(), QVariant());
    ChangeSelectionColor(window, entry, *route->keyPath, QString(), m_swatchIndex, kolor);
  }
  // Without a window nothing is sent to the selection, but the well still shows the pick.
  setTrueKolor(kolor);
}

void DRColorWell::drawWellInside(QPainter* painter, const QRectF& rect, Kolor kolor) {
  if (!painter || rect.isEmpty()) return;
  // No colour and a fully transparent colour both draw as the cross, never as a fill.
  if (!IsValidKolor(kolor) || KolorOpacity(kolor) == 0) {
    const GraphicsContextScope scope(painter);
    QPainterPath cross;
    DrawNoColorCross(&cross, rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(GrayColor(3), 1));
    painter->drawPath(cross);
    painter->restore();
    return;
  }
  // Opacity runs to 100; any value below it gets the backing triangles, and the colour is painted
  // over them.
  if (KolorOpacity(kolor) < 100) {
    // Black above the diagonal from bottom-left to top-right, white below,
    // so that the translucency shows against both.
    QPainterPath dark;
    dark.moveTo(rect.left(), rect.top());
    dark.lineTo(rect.right(), rect.top());
    dark.lineTo(rect.left(), rect.bottom());
    dark.closeSubpath();
    QPainterPath light;
    light.moveTo(rect.left(), rect.bottom());
    light.lineTo(rect.right(), rect.top());
    light.lineTo(rect.right(), rect.bottom());
    light.closeSubpath();
    painter->fillPath(dark, Qt::black);
    painter->fillPath(light, Qt::white);
  }
  painter->fillRect(rect, ColorFromKolor(kolor));
}

QSize DRColorWell::sizeHint() const {
  // Fixed at 44 by 23; with the 4-pixel inset of paintEvent the swatch is 36 by 15.
  return QSize(44, 23);
}

void DRColorWell::drawFocusRing(QPainter* painter, const QWidget* well) {
  if (!painter || !well || !well->hasFocus()) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(QPen(well->palette().color(QPalette::Highlight), 2));
  painter->setBrush(Qt::NoBrush);
  // Between the frame and the swatch, which it leaves uncovered.
  painter->drawRect(QRectF(well->rect()).adjusted(2, 2, -2, -2));
  painter->restore();
}

bool DRColorWell::isOpeningKey(const QKeyEvent* event) {
  // Auto-repeat is rejected so that holding the key does not open the panel again and again.
  if (!event || event->isAutoRepeat()) return false;
  // The keypad modifier is removed so that keypad Enter counts; any other modifier rejects the
  // key.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::NoModifier) return false;
  return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void DRColorWell::openPanel() {
  // The shared panel is asked for the well's swatch; the platform's own
  // well mechanism is never used.
  EditorAppServices().openColorPanel(m_swatchIndex, m_trueKolor, this);
}

void DRColorWell::mousePressEvent(QMouseEvent* event) {
  // Ignored events pass on to the parent; the panel opens on the press, not on release.
  if (!isEnabled() || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  openPanel();
}

void DRColorWell::keyPressEvent(QKeyEvent* event) {
  if (!isEnabled() || !isOpeningKey(event)) {
    // Other keys get the button's normal handling, such as focus moves.
    QAbstractButton::keyPressEvent(event);
    return;
  }
  event->accept();
  openPanel();
}

void DRColorWell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Half-pixel insets put the 1-pixel frame on pixel centres.
  const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPalette& colors = palette();
  painter.setPen(QPen(colors.color(QPalette::Mid), 1));
  painter.setBrush(colors.color(QPalette::Button));
  painter.drawRect(bounds);
  const QRectF inside = QRectF(rect()).adjusted(4, 4, -4, -4);
  drawWellInside(&painter, inside, m_trueKolor);
  painter.setPen(QPen(GrayColor(4), 1));
  painter.setBrush(Qt::NoBrush);
  // The outline shrinks by one on the right and bottom so that it sits on the swatch's last
  // pixels.
  painter.drawRect(inside.adjusted(0, 0, -1, -1));
  drawFocusRing(&painter, this);
}
