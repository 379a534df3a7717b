// The info bar's clicks, its three menus, and the colour, width and arrow
// changes they make to the tool settings and the selection.

#include <QAction>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionMenuItem>
#include <cmath>

#include "model/DRCanvasHost.h"
#include "model/DRDrawing.h"
#include "model/DRModelServices.h"
#include "model/DRSettings.h"
#include "model/DRSettingsChange.h"
#include "model/ModelSupport.h"
#include "platform/NotificationCenter.h"
#include "support/GraphicsContext.h"
#include "ui/editor/DRContentVC.h"
#include "ui/editor/DREditorAppServices.h"
#include "ui/editor/DREditorContent.h"
#include "ui/editor/DREditorPrefs.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/editor/DRFavoriteColorManager.h"
#include "ui/editor/DRInfobarView.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorEvents.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/InterfaceStyle.h"
#include "ui/editor/SelectionRequests.h"

namespace {

// Property key that ties a menu item to its action: addMenuItem writes it and actionOf reads it.
// Separators never get it, so they come out as kActionNone, and popUpMenu leaves their enabled
// state alone.
const char kActionProperty[] = "infobarAction";

// The line widths offered, in half points.
constexpr int kLineWidthTags[] = {1, 2, 3, 4, 6, 8, 10, 12, 16, 20, 24};

// Tags count half points, so a tag of 3 gives 1.5 × kMeasurePerPoint, truncated toward zero.
// validateMenuItem compares the current width against this same value, so the menu and the check
// must both convert through here or no item would ever match.
MeasureUnit WidthForTag(int tag) {
  return MeasureUnit(std::trunc(double(tag) * 0.5 * double(kMeasurePerPoint)));
}

// Menu items whose icon is an arrow picture are drawn with the picture at
// its own width: the styles fit item icons into a small square. Titles are
// drawn as the application's style draws them.
class ArrowPictureMenuStyle : public InterfaceStyle {
 public:
  // Tells arrow pictures apart from ordinary icons by shape alone: an icon counts as a picture
  // only when its first available size is more than twice as wide as it is tall. A null icon or
  // one with no sizes is never a picture.
  static bool IsPicture(const QIcon& icon) {
    if (icon.isNull()) return false;
    const QList<QSize> sizes = icon.availableSizes();
    return !sizes.isEmpty() && sizes.first().width() > 2 * sizes.first().height();
  }

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    // expandedTo only ever grows the style's own size. The picture gets kMargin on each side and 4
    // extra pixels of height.
    QSize result = InterfaceStyle::sizeFromContents(type, option, size, widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type == CT_MenuItem && item && IsPicture(item->icon)) {
      const QSize picture = DRInfobarView::kArrowItemImageSize;
      result = result.expandedTo(QSize(picture.width() + 2 * kMargin, picture.height() + 4));
    }
    return result;
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item || !IsPicture(item->icon)) {
      InterfaceStyle::drawControl(element, option, painter, widget);
      return;
    }
    // The style draws the row's background and state with the icon and text removed. Left in, the
    // icon would be squeezed into the style's icon square. The picture is then painted over the
    // row at full size.
    QStyleOptionMenuItem plain(*item);
    plain.icon = QIcon();
    plain.text.clear();
    InterfaceStyle::drawControl(element, &plain, painter, widget);
    // A disabled item gets the icon's disabled pixmap, so greyed-out arrows still look greyed out.
    const bool enabled = item->state & State_Enabled;
    const QPixmap picture =
        item->icon.pixmap(DRInfobarView::kArrowItemImageSize, enabled ? QIcon::Normal : QIcon::Disabled);
    // Centred on the row vertically, then pinned kMargin from the row's left edge.
    QRect target(QPoint(0, 0), DRInfobarView::kArrowItemImageSize);
    target.moveCenter(item->rect.center());
    target.moveLeft(item->rect.left() + kMargin);
    painter->drawPixmap(target, picture);
  }

 private:
  static constexpr int kMargin = 12;
};

}  // namespace

// ---- Menu items --------------------------------------------------------------------

DRInfobarView::MenuAction DRInfobarView::actionOf(const QAction* item) {
  if (!item) return kActionNone;
  const QVariant action = item->property(kActionProperty);
  return action.isValid() ? MenuAction(action.toInt()) : kActionNone;
}

// The tag lives in the item's data. A null item, or an item whose data was never set, reads as 0,
// because toInt of an empty QVariant is 0.
int DRInfobarView::tagOf(const QAction* item) {
  return item ? item->data().toInt() : 0;
}

// Returns the item so the caller can make it checkable or change it further.
QAction* DRInfobarView::addMenuItem(QMenu* menu, const QString& title, MenuAction action, int tag) {
  QAction* item = menu->addAction(title);
  item->setProperty(kActionProperty, int(action));
  item->setData(tag);
  return item;
}

void DRInfobarView::buildMenus() {
  // Parenting the style to the view deletes it with the view. Only the arrow menu is given this
  // style.
  auto* style = new ArrowPictureMenuStyle;
  style->setParent(this);

  m_lineWidthMenu = new QMenu(this);
  m_lineWidthMenu->setObjectName(QStringLiteral("lineWidthMenu"));
  for (int tag : kLineWidthTags) {
    // The title is the tag halved, so a tag of 3 reads "1.5 pt".
    const QString title = QStringLiteral("%1 pt").arg(double(tag) * 0.5);
    addMenuItem(m_lineWidthMenu, title, kActionSetLineWidth, tag)->setCheckable(true);
  }

  m_arrowMenu = new QMenu(this);
  m_arrowMenu->setObjectName(QStringLiteral("arrowMenu"));
  m_arrowMenu->setStyle(style);
  // One untitled item per arrow type, with the type as its tag. menuNeedsUpdate gives each item
  // its picture before the menu is first shown.
  for (int type = kArrowTypeBar; type <= kArrowTypeClosed; ++type)
    addMenuItem(m_arrowMenu, QString(), kActionSetArrowStyle, type);
  m_arrowMenu->addSeparator();
  // Tags 1 and 2 stand for the start and end arrow. setArrowEnd and validateMenuItem treat any
  // other tag, here 0, as "no arrows".
  addMenuItem(m_arrowMenu, QStringLiteral("No Arrows"), kActionSetArrowEnd, 0)->setCheckable(true);
  addMenuItem(m_arrowMenu, QStringLiteral("Arrow at Start"), kActionSetArrowEnd, 1)->setCheckable(true);
  addMenuItem(m_arrowMenu, QStringLiteral("Arrow at End"), kActionSetArrowEnd, 2)->setCheckable(true);
  addMenuItem(m_arrowMenu, QStringLiteral("Filled Arrows"), kActionSetArrowFill)->setCheckable(true);
  // The recent arrows follow this separator.
  m_arrowMenu->addSeparator();

  m_colorOptionsMenu = new QMenu(this);
  m_colorOptionsMenu->setObjectName(QStringLiteral("colorOptionsMenu"));
  addMenuItem(m_colorOptionsMenu, QStringLiteral("Use as Fill Color"), kActionSetFillColor);
  addMenuItem(m_colorOptionsMenu, QStringLiteral("Use as Line Color"), kActionSetLineColor);
  addMenuItem(m_colorOptionsMenu, QStringLiteral("Use as Swap Color"), kActionSetSwapColor);
  addMenuItem(m_colorOptionsMenu, QStringLiteral("Show in Color Panel"), kActionShowColor);
  m_colorOptionsMenu->addSeparator();
  addMenuItem(m_colorOptionsMenu, QStringLiteral("Add to Favorites"), kActionAddToFavorites);
  addMenuItem(m_colorOptionsMenu, QStringLiteral("Delete Favorite"), kActionDeleteFavorite);
  m_colorOptionsMenu->addSeparator();
  addMenuItem(m_colorOptionsMenu, QStringLiteral("Hide Favorites"), kActionShowHideFavorites, kShowHideFavoritesTag);

  // All three menus feed one slot. performAction tells the items apart by the action property, not
  // by which menu they are in.
  for (QMenu* menu : {m_lineWidthMenu, m_arrowMenu, m_colorOptionsMenu})
    connect(menu, &QMenu::triggered, this, &DRInfobarView::performAction);
}

void DRInfobarView::setItemImage(QAction* item, const DRArrow& arrow) const {
  if (!item) return;
  // The image is made in device pixels with the ratio clamped to at least 1, rounding each side
  // up. At a ratio of 1.5, a side of 21 becomes 32 pixels.
  const double ratio = std::max(1.0, devicePixelRatioF());
  const QSize size = kArrowItemImageSize;
  QImage image(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    GraphicsContextScope scope(&painter);
    arrow.drawSampleInRect(QRectF(QPointF(0, 0), QSizeF(size)), 8, g_blackKolor);
  }
  item->setIcon(QIcon(QPixmap::fromImage(image)));
}

// ---- The current values ------------------------------------------------------------

Kolor DRInfobarView::currentLineKolor() const {
  if (const std::optional<DRLineInfo> merged = LineInfoForSelection(canvas())) return merged->kolor();
  return DRSettings::sharedInstance().lineInfo().kolor();
}

Kolor DRInfobarView::currentFillKolor() const {
  Kolor kolor = g_nilKolor;
  // When the selection gives no single fill colour, the tool setting's fill colour is used
  // instead.
  if (GetFillKolorForSelection(canvas(), &kolor)) return kolor;
  return DRSettings::sharedInstance().fillKolor();
}

Kolor DRInfobarView::contextKolor() const {
  // Reads the swatch recorded by the last control-click. 0 is the line, 3 the fill and 4 the swap
  // colour. Favourites and recents look up m_contextColorIndex, and any index they cannot resolve
  // gives g_nilKolor.
  switch (m_contextSwatchIndex) {
    case 0:
      return currentLineKolor();
    case 3:
      return currentFillKolor();
    case 4:
      return DRSettings::sharedInstance().swapKolor();
    case kSwatchFavorites: {
      Kolor kolor = g_nilKolor;
      return getFavoriteKolor(&kolor, m_contextColorIndex) ? kolor : g_nilKolor;
    }
    case kSwatchRecent: {
      if (!m_drawing) return g_nilKolor;
      const QList<Kolor>& recents = m_drawing->recentColors();
      return m_contextColorIndex >= 0 && m_contextColorIndex < recents.size() ? recents[m_contextColorIndex]
                                                                              : g_nilKolor;
    }
    default:
      return g_nilKolor;
  }
}

// ---- Clicks ------------------------------------------------------------------------

void DRInfobarView::mousePressEvent(QMouseEvent* event) {
  // The press is accepted even when it is then ignored, so it never passes on to the parent
  // widget.
  event->accept();
  // While a page scroll or the show and hide animation runs, the bar takes
  // no clicks: they would start another animation inside this one.
  if (m_shutDown || !m_drawing || isAnimating()) return;
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
  const uint32_t flags = ModifierFlagsForEvent(event);
  const QPointF point = event->position();
  // A control-click, with either button, opens the colour options menu. It first records which
  // swatch and colour were hit, because contextKolor and validateMenuItem read those while the
  // menu is up.
  if (flags & kControlKeyMask) {
    m_contextSwatchIndex = swatchIndexForPoint(point, &m_contextColorIndex);
    popUpMenu(m_colorOptionsMenu, event->globalPosition().toPoint());
    return;
  }
  int64_t colorIndex = kNoColorIndex;
  const int swatch = swatchIndexForPoint(point, &colorIndex);
  DRSettings& settings = DRSettings::sharedInstance();
  // The selection's colour seeds the colour panel only when there is no host or the host's current
  // tab has an empty id. Otherwise the panel opens on the tool setting.
  const bool drawingTab = !m_host || m_host->currentTabGuid().isEmpty();
  switch (swatch) {
    case 0: {
      Kolor kolor = settings.lineInfo().kolor();
      if (drawingTab) {
        if (const std::optional<DRLineInfo> merged = LineInfoForSelection(canvas())) kolor = merged->kolor();
      }
      EditorAppServices().openColorPanel(0, kolor, this);
      break;
    }
    case 1:
      popUpMenu(m_lineWidthMenu, event->globalPosition().toPoint());
      break;
    case 2:
      popUpMenu(m_arrowMenu, event->globalPosition().toPoint());
      break;
    case 3: {
      Kolor kolor = g_nilKolor;
      if (!drawingTab || !GetFillKolorForSelection(canvas(), &kolor)) kolor = settings.fillKolor();
      EditorAppServices().openColorPanel(3, kolor, this);
      break;
    }
    case 4:
      EditorAppServices().openColorPanel(4, settings.swapKolor(), this);
      break;
    case kSwatchFavorites:
    case kSwatchRecent:
      clickFavorites(swatch, point, colorIndex, flags & kOptionKeyMask, flags & kShiftKeyMask);
      break;
    case kSwatchSave:
      if (DREditorContent* content = currentVC()) content->updateBimapElement();
      break;
    default:
      break;
  }
}

// Qt delivers the second press of a quick pair only as a double-click event. Without this
// override, that press would be lost.
void DRInfobarView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Each press of a double click is a click of its own.
  mousePressEvent(event);
}

// ---- Menus -------------------------------------------------------------------------

void DRInfobarView::popUpMenu(QMenu* menu, const QPoint& globalPosition) {
  if (!menu) return;
  // The menu is refreshed before items are enabled. Recent arrow items added by menuNeedsUpdate
  // are therefore validated along with the rest.
  menuNeedsUpdate(menu);
  for (QAction* item : menu->actions()) {
    if (actionOf(item) != kActionNone) item->setEnabled(validateMenuItem(item));
  }
  // exec runs a nested event loop in which the view may be destroyed. The QPointer lets
  // menuDidClose run only if the view still exists.
  QPointer<DRInfobarView> self(this);
  runMenu(menu, globalPosition);
  if (self) menuDidClose(menu);
}

void DRInfobarView::runMenu(QMenu* menu, const QPoint& globalPosition) {
  // Blocks until the menu closes. Any chosen item's triggered signal, and with it performAction,
  // runs before this returns.
  menu->exec(globalPosition);
}

void DRInfobarView::menuNeedsUpdate(QMenu* menu) {
  if (menu == m_colorOptionsMenu) {
    for (QAction* item : menu->actions()) {
      // The title follows the favourite count: "Hide" while there are favourites, "Show" when
      // there are none.
      if (actionOf(item) == kActionShowHideFavorites && tagOf(item) == kShowHideFavoritesTag) {
        item->setText(EditorPrefs().favoriteColorCount() != 0 ? QStringLiteral("Hide Favorites")
                                                              : QStringLiteral("Show Favorites"));
      }
    }
  } else if (menu == m_arrowMenu) {
    // The recent arrow items are removed and deleted before being added again, so the menu always
    // matches the current list. Removing inside the loop is fine because actions() returns a copy.
    for (QAction* item : menu->actions()) {
      if (tagOf(item) >= kRecentArrowTagBase) {
        menu->removeAction(item);
        delete item;
      }
    }
    for (QAction* item : menu->actions()) {
      // The standard arrow items get their picture only once, while their icon is still null.
      if (actionOf(item) != kActionSetArrowStyle || !item->icon().isNull()) continue;
      if (const std::optional<DRArrow> arrow = DRArrow::standardArrow(tagOf(item))) setItemImage(item, *arrow);
    }
    const QList<DRArrow>& recents = ModelServices().recentArrows();
    for (qsizetype i = 0; i < recents.size(); ++i) {
      // Recent items carry kRecentArrowTagBase plus their index, so the third recent arrow gets
      // base + 2. useRecentArrow subtracts the base to find it again.
      QAction* item = addMenuItem(menu, QString(), kActionUseRecentArrow, kRecentArrowTagBase + int(i));
      setItemImage(item, recents[i]);
    }
  }
}

void DRInfobarView::menuDidClose(QMenu* menu) {
  (void)menu;
  // The canvas missed the key releases while the menu had the keyboard.
  if (DREditorContentView* view = contentView()) {
    // A release event with no key and no modifiers lets the content view read the modifier state
    // afresh.
    QKeyEvent released(QEvent::KeyRelease, 0, Qt::NoModifier);
    view->flagsChanged(&released);
  }
}

bool DRInfobarView::validateMenuItem(QAction* item) {
  DRSettings& settings = DRSettings::sharedInstance();
  switch (actionOf(item)) {
    case kActionSetLineWidth: {
      const std::optional<DRLineInfo> merged = LineInfoForSelection(canvas());
      const MeasureUnit width = merged ? merged->width() : settings.lineInfo().width();
      item->setChecked(width == WidthForTag(tagOf(item)));
      return true;
    }
    // Enabled only when the context is not the line swatch itself, comes from the fill swatch or a
    // real colour index, and would actually change the line colour. A control-click on the fill
    // swatch while the line differs enables it.
    case kActionSetLineColor:
      return m_contextSwatchIndex != 0 && (m_contextSwatchIndex == 3 || m_contextColorIndex >= 0) &&
             contextKolor() != currentLineKolor();
    // The fill mirror of the line rule: the line swatch, or any indexed colour outside the fill
    // swatch, and only if it differs from the current fill.
    case kActionSetFillColor:
      return (m_contextSwatchIndex == 0 || (m_contextSwatchIndex != 3 && m_contextColorIndex >= 0)) &&
             contextKolor() != currentFillKolor();
    case kActionSetArrowEnd: {
      const DRCanvasHost* host = canvas();
      std::optional<DRArrow> arrow = ArrowForSelection(host);
      // The settings' arrow stands in only when nothing is selected. A selection without arrows
      // therefore checks "No Arrows".
      if (!arrow && (!host || host->selection().empty())) arrow = settings.arrow();
      const bool onStart = arrow && arrow->onStart() != 0;
      const bool onEnd = arrow && arrow->onEnd() != 0;
      const int tag = tagOf(item);
      item->setChecked(tag == 1 ? onStart : tag == 2 ? onEnd : !onStart && !onEnd);
      return true;
    }
    // The check reflects the selection's arrow, else the settings' arrow. Filling is offered only
    // for closed arrow types.
    case kActionSetArrowFill: {
      std::optional<DRArrow> arrow = ArrowForSelection(canvas());
      if (!arrow) arrow = settings.arrow();
      item->setChecked(arrow && arrow->fill() != 0);
      return arrow && arrow->isClosedType();
    }
    // Black and white, invalid colours, and colours already among the favourites cannot be added.
    case kActionAddToFavorites: {
      const Kolor kolor = contextKolor();
      return m_contextSwatchIndex != kSwatchFavorites && IsValidKolor(kolor) && kolor != g_blackKolor &&
             kolor != g_whiteKolor;
    }
    // Only favourites at or beyond kQuickColorCount can be deleted, so the quick colours stay.
    case kActionDeleteFavorite:
      return m_contextSwatchIndex == kSwatchFavorites && m_contextColorIndex >= kQuickColorCount &&
             IsValidKolor(contextKolor());
    // The swap colour is set only in paint content, only from an indexed colour, and only when it
    // would change.
    case kActionSetSwapColor:
      return IsPaintContent(currentVC()) && m_contextColorIndex >= 0 && m_contextSwatchIndex != 4 &&
             contextKolor() != settings.swapKolor();
    default:
      return true;
  }
}

void DRInfobarView::performAction(QAction* item) {
  const int tag = tagOf(item);
  switch (actionOf(item)) {
    case kActionSetLineWidth:
      setLineWidth(tag);
      break;
    case kActionSetArrowStyle:
      setArrowStyle(tag);
      break;
    case kActionSetArrowEnd:
      setArrowEnd(tag);
      break;
    case kActionSetArrowFill:
      setArrowFill();
      break;
    case kActionUseRecentArrow:
      useRecentArrow(tag);
      break;
    case kActionSetFillColor:
      setFillColor();
      break;
    case kActionSetLineColor:
      setLineColor();
      break;
    case kActionSetSwapColor:
      setSwapColor();
      break;
    case kActionShowColor:
      showColor();
      break;
    case kActionAddToFavorites:
      addToFavorites();
      break;
    case kActionDeleteFavorite:
      deleteFavorite();
      break;
    case kActionShowHideFavorites:
      showHideFavorites();
      break;
    case kActionNone:
      break;
  }
}

// ---- Undo entries ------------------------------------------------------------------

DRValueEntry DRInfobarView::openUndoEntry(DRSwatchIndex swatch, DRUndoDescriptor descriptor) {
  // Without a controller the entry is empty, and every caller then skips the selection change.
  DRContentVC* controller = contentVC();
  if (!controller) return {};
  // Changes of one swatch merge into one step while nothing else opened an
  // entry in between.
  if (m_undoSwatchIndex != swatch || !controller->isUndoIDCurrent(m_undoID)) {
    m_undoID = controller->newUndoID();
    m_undoSwatchIndex = swatch;
  }
  return controller->openValueEntry(m_undoID, kUndoActionChange, descriptor);
}

void DRInfobarView::postArrowChange() {
  EnqueueSelectionChange(notificationWindow(), g_arrowChangeNotification);
}

// ---- Colour changes ----------------------------------------------------------------

void DRInfobarView::setKolor(Kolor kolor, int swatch) {
  if (m_shutDown) return;
  // Only the line (0), fill (3), swap (4) and text (11) swatches take a colour; any other swatch
  // is ignored.
  if (swatch != 0 && swatch != 3 && swatch != 4 && swatch != 11) return;
  DRSettings& settings = DRSettings::sharedInstance();
  QObject* window = notificationWindow();
  // In plain paint content only the settings change, with no undo entry. Line and fill then share
  // one colour, which is why each case sets both and repaints both swatches.
  const bool painting = IsPlainPaintContent(currentVC());
  switch (swatch) {
    case 0:
      // A line colour also becomes the text colour, and the selection is given both within one
      // entry.
      settings.lineInfo().setKolor(kolor);
      settings.textInfo().setTextKolor(kolor);
      if (painting) {
        settings.setFillKolor(kolor);
        invalidateSwatch(3);
        invalidateSwatch(0);
      } else if (const DRValueEntry entry = openUndoEntry(kSwatchLine, kUndoLineColor)) {
        ChangeSelectionColor(window, entry, g_textKolorKeyPath, QString(), kSwatchTextColor, kolor);
        ChangeSelectionColor(window, entry, g_lineKolorKeyPath, QString(), kSwatchLine, kolor);
      }
      break;
    case 3:
      settings.setFillKolor(kolor);
      if (painting) {
        settings.lineInfo().setKolor(kolor);
        settings.textInfo().setTextKolor(kolor);
        invalidateSwatch(0);
        invalidateSwatch(3);
      } else if (const DRValueEntry entry = openUndoEntry(kSwatchFill, kUndoFillColor)) {
        // The selection's gradient is cleared in the same entry that sets the fill colour, so a
        // single undo brings both back.
        ChangeSelectionObject(window, entry, g_gradientKeyPath, QString(), QVariant());
        ChangeSelectionColor(window, entry, g_fillKolorKeyPath, QString(), kSwatchFill, kolor);
      }
      break;
    case 4:
      settings.setSwapKolor(kolor);
      if (painting) {
        invalidateSwatch(4);
      } else {
        // No element has a swap colour: the request only tells the
        // swatches, and opens no entry.
        ChangeSelectionColor(window, DRValueEntry(), QStringLiteral("swapKolor"), QString(), kSwatchSwap, kolor);
      }
      break;
    case 11:
      settings.textInfo().setTextKolor(kolor);
      if (painting) break;
      if (const DRValueEntry entry = openUndoEntry(kSwatchTextColor, kUndoTextColor))
        ChangeSelectionColor(window, entry, g_textKolorKeyPath, QString(), kSwatchTextColor, kolor);
      break;
  }
  // Only paint content announces the settings change; the changed swatch travels under
  // g_settingsChangeSwatchKey.
  if (painting)
    NotificationCenter::defaultCenter().post(g_settingsChangeNotification, window,
                                             {{g_settingsChangeSwatchKey, swatch}});
}

void DRInfobarView::setFillColor() {
  NotificationCenter::defaultCenter().post(g_normalizeNotification);
  setKolor(contextKolor(), 3);
}

void DRInfobarView::setLineColor() {
  NotificationCenter::defaultCenter().post(g_normalizeNotification);
  setKolor(contextKolor(), 0);
}

void DRInfobarView::setSwapColor() {
  setKolor(contextKolor(), 4);
}

void DRInfobarView::showColor() {
  // The line and swap contexts open their own panels; every other context, favourites and recents
  // included, opens the fill panel.
  const int swatch = m_contextSwatchIndex == 0 ? 0 : m_contextSwatchIndex == 4 ? 4 : 3;
  EditorAppServices().openColorPanel(swatch, contextKolor(), this);
}

// ---- Line width and arrows ---------------------------------------------------------

void DRInfobarView::setLineWidth(int tag) {
  const MeasureUnit width = WidthForTag(tag);
  // The setting changes in every case. Plain paint content then only repaints the width swatch and
  // records no undo.
  DRSettings::sharedInstance().lineInfo().setWidth(width);
  if (IsPlainPaintContent(currentVC())) {
    invalidateSwatch(1);
    return;
  }
  if (const DRValueEntry entry = openUndoEntry(kSwatchLineWidth, kUndoLineWidth))
    ChangeSelectionMeasure(notificationWindow(), entry, QStringLiteral("lineInfo.width"), QString(), kSwatchLineWidth,
                           width);
}

void DRInfobarView::setArrowStyle(int tag) {
  const std::optional<DRArrow> arrow = DRArrow::standardArrow(tag);
  if (!arrow) return;
  // The setting is changed before the entry is opened, so it takes effect even when there is no
  // controller to change the selection.
  DRSettings::sharedInstance().setArrow(arrow);
  const DRValueEntry entry = openUndoEntry(kSwatchArrow, kUndoArrow);
  if (!entry) return;
  ChangeSelectionObject(notificationWindow(), entry, g_arrowSubObject, QString(), QVariant::fromValue(*arrow));
  // The arrow notification goes out only after the selection was actually changed.
  postArrowChange();
}

void DRInfobarView::setArrowEnd(int tag) {
  DRSettings& settings = DRSettings::sharedInstance();
  DRCopiedStyle style;
  getCurrentStyle(&style);
  QObject* window = notificationWindow();
  if (tag == 1 || tag == 2) {
    const bool start = tag == 1;
    bool on = false;
    if (style.arrow) {
      // Toggles the chosen end from the current style's arrow when it has one, else from the
      // settings. With an arrow whose end flag is 0, tag 2 turns the end arrow on.
      on = (start ? style.arrow->onStart() : style.arrow->onEnd()) == 0;
    } else {
      on = !(start ? settings.arrowOnStart() : settings.arrowOnEnd());
    }
    if (start) {
      settings.setArrowOnStart(on);
    } else {
      settings.setArrowOnEnd(on);
    }
    const DRValueEntry entry = openUndoEntry(kSwatchArrow, kUndoArrow);
    if (!entry) return;
    ChangeSelectionBool(window, entry, start ? g_arrowOnStartKeyPath : g_arrowOnEndKeyPath, QString(), on);
  } else {
    // Any other tag, here 0, drops the arrow from both the settings and the selection.
    settings.setArrow(std::nullopt);
    const DRValueEntry entry = openUndoEntry(kSwatchArrow, kUndoArrow);
    if (!entry) return;
    ChangeSelectionObject(window, entry, g_arrowSubObject, QString(), QVariant());
  }
  postArrowChange();
}

void DRInfobarView::setArrowFill() {
  DRSettings& settings = DRSettings::sharedInstance();
  DRCopiedStyle style;
  getCurrentStyle(&style);
  // Toggles the arrow fill the same way: from the style's arrow when there is one, else from the
  // settings.
  const bool fill = style.arrow ? style.arrow->fill() == 0 : !settings.fillArrow();
  settings.setFillArrow(fill);
  const DRValueEntry entry = openUndoEntry(kSwatchArrow, kUndoArrow);
  if (!entry) return;
  ChangeSelectionBool(notificationWindow(), entry, g_arrowFillKeyPath, QString(), fill);
  postArrowChange();
}

void DRInfobarView::useRecentArrow(int tag) {
  QList<DRArrow>& recents = ModelServices().recentArrows();
  const int64_t index = int64_t(tag) - kRecentArrowTagBase;
  // A tag outside the current list of recent arrows does nothing.
  if (index < 0 || index >= recents.size()) return;
  const DRArrow arrow = recents[index];  // a copy: the list moves it to the front
  DRSettings::sharedInstance().setArrow(arrow);
  // This moves the arrow to the front of the list, shifting the indices that the menu's tags were
  // built on.
  AddArrowToList(arrow);
  const DRValueEntry entry = openUndoEntry(kSwatchArrow, kUndoArrow);
  if (!entry) return;
  ChangeSelectionObject(notificationWindow(), entry, g_arrowSubObject, QString(), QVariant::fromValue(arrow));
  postArrowChange();
}
