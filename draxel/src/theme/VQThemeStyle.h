#pragma once
// Fusion with the theme's flat header sections: Fusion lightens a dark button
// colour and shades it, which would move headers off the header colour.

#include <QProxyStyle>

class VQThemeStyle : public QProxyStyle {
  Q_OBJECT
public:
  VQThemeStyle();
  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget = nullptr) const override;
};
