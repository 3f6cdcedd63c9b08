#pragma once
// Fusion with the theme's flat header sections: Fusion lightens a dark button
// colour and shades it, which would move headers off the header colour.
// Disabled text is not etched: on a dark theme the light etch made disabled
// menu items brighter than enabled ones.

#include <QProxyStyle>

class VQThemeStyle : public QProxyStyle {
  Q_OBJECT
public:
  VQThemeStyle();
  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                QStyleHintReturn *returnData = nullptr) const override;
};
