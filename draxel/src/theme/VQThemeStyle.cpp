/*
 * Wraps Fusion, which the proxy style owns, and changes two things: header sections are painted
 * flat here, and disabled text is not etched. Other elements and hints pass on to Fusion.
 */
#include "theme/VQThemeStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionHeader>

VQThemeStyle::VQThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void VQThemeStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const {
  if (element == CE_HeaderSection) {
    const QRect r = option->rect;
    painter->fillRect(r, option->palette.button());
    // One line between sections and under the header.
    painter->setPen(option->palette.color(QPalette::Dark));
    // QRect's corners lie inside the rectangle, so both lines fall on the section's own last
    // column and row.
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    // Returning here keeps Fusion from painting its shaded section over the flat one.
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

int VQThemeStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                            QStyleHintReturn *returnData) const {
  if (hint == SH_EtchDisabledText)
    return 0;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}
