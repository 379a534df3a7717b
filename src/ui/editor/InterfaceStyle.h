#pragma once
// The application's style: the platform's own (or the one named with
// -style), except that menu items are drawn at the size their font has on
// the screen, whatever text the documents have laid out in the same face.

#include <QProxyStyle>

class InterfaceStyle : public QProxyStyle {
 public:
  InterfaceStyle() = default;

  // Makes a new one the application's style, unless one already is.
  static void install();

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
};
