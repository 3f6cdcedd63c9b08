#pragma once
// The version pop-up menus of the interface: a grey pill with the selected
// version in small bold dark text, whose items turn to the regular light text
// while the menu is open.

#include "ui/VQPopUpButtons.h"

#include <QColor>
#include <QFont>
#include <QRectF>

class QAction;

namespace VQVersionPopUpCommon {
// Styles the item's title for an open (popped) or closed menu: font and
// colour are kept on the item.
void assignMenuItemTitle(QAction *item, bool popped);
QFont titleFont(const QAction *item);
QColor titleColor(const QAction *item);
// A pill (corner radius half the height) filled with the version background.
void drawRoundedRect(QPainter &painter, const QRectF &rect);
} // namespace VQVersionPopUpCommon

class VQVersionPopUpButton : public VQPopUpButton {
  Q_OBJECT
public:
  using VQPopUpButton::VQPopUpButton;
  void awakeFromNib();
  void setPopUpMenu(VQMenu *menu) override;
  // Where the pill goes inside a frame (y down).
  QRectF pillRect(const QRectF &frame) const;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void styleItems(bool popped);
};
