#include "ui/editor/InterfaceStyle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyleOptionMenuItem>

namespace {

// The styles draw a menu item's title at the point size the font system
// reports for the item's font (QFontInfo::pointSizeF), not at the size the
// font asks for. That report is kept once per loaded face and pixel size,
// shared by every font that comes to the same face whatever its resolution,
// and each font that loads the face rewrites it for its own resolution.
// Text laid out at 72 dots per inch in the interface's face, at as many
// points as the interface has pixels (the default text font is just that),
// leaves the report at 12 points for a 9-point menu font on a 96-dpi screen:
// the titles come out a third larger than the menu was laid out for, cut in
// the middle. A font that asks for an exact match is given a loaded face of
// its own, which draws the same glyphs; only the menus load it, at the
// screen's resolution, so its report stays true.
QFont MenuItemFont(const QFont& font) {
  QFont result = font;
  result.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferMatch));
  return result;
}

}  // namespace

void InterfaceStyle::install() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (dynamic_cast<InterfaceStyle*>(QApplication::style())) return;
  QApplication::setStyle(new InterfaceStyle);
}

void InterfaceStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (element != CE_MenuItem || !item) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  QStyleOptionMenuItem own(*item);
  own.font = MenuItemFont(item->font);
  own.fontMetrics = QFontMetrics(own.font);
  QProxyStyle::drawControl(element, &own, painter, widget);
}
