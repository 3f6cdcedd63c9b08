/*
 * Styles the titles of a version menu in two looks, open and closed, and paints the button as a
 * centred pill with the selected title. The look is kept on each menu action: the font as the
 * action's own font, the colour as its "VQTitleColor" property. A mouse press switches the actions
 * to the open look and the menu's aboutToHide signal switches them back; painting reads whatever
 * the selected action holds at that moment.
 */
#include "story_view/VQVersionPopUp.h"

#include "theme/VQColorAdditions.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace VQVersionPopUpCommon {

void assignMenuItemTitle(QAction *item, bool popped) {
  if (!item) return;
  // Each call starts again from the application font, so the bold of the closed look does not
  // carry over into the open one.
  QFont font = QApplication::font();
  if (popped) {
    font.setPixelSize(13);
  } else {
    font.setPixelSize(11);
    font.setBold(true);
  }
  item->setFont(font);
  item->setProperty("VQTitleColor", popped ? VQAdditionsQuestionable::VQVersionText()
                                           : VQAdditionsQuestionable::VQVersionTextAlt());
}

QFont titleFont(const QAction *item) { return item ? item->font() : QFont(); }

// An action that was never styled has no such property and gives an invalid colour; paintEvent
// uses that as its test.
QColor titleColor(const QAction *item) { return item ? item->property("VQTitleColor").value<QColor>() : QColor(); }

void drawRoundedRect(QPainter &painter, const QRectF &rect) {
  QPainterPath path;
  const double radius = rect.height() * 0.5;
  path.addRoundedRect(rect, radius, radius);
  painter.fillPath(path, VQAdditionsQuestionable::VQVersionBG());
}

} // namespace VQVersionPopUpCommon

void VQVersionPopUpButton::awakeFromNib() { styleItems(false); }

void VQVersionPopUpButton::setPopUpMenu(VQMenu *menu) {
  VQPopUpButton::setPopUpMenu(menu);
  if (menu) {
    // Drops this button's earlier connections to the signal, so setting the same menu twice does
    // not restyle it twice on each hide.
    disconnect(menu, &QMenu::aboutToHide, this, nullptr);
    connect(menu, &QMenu::aboutToHide, this, [this] { styleItems(false); });
  }
  styleItems(false);
}

void VQVersionPopUpButton::styleItems(bool popped) {
  if (!popUpMenu()) return;
  for (QAction *item : popUpMenu()->actions()) VQVersionPopUpCommon::assignMenuItemTitle(item, popped);
}

void VQVersionPopUpButton::mousePressEvent(QMouseEvent *event) {
  // Closed again when the menu hides.
  styleItems(true);
  // The items are restyled before the base class handles the press, so a menu opened by it already
  // shows the open look.
  VQPopUpButton::mousePressEvent(event);
}

QRectF VQVersionPopUpButton::pillRect(const QRectF &frame) const {
  const QString title = titleOfSelectedItem();
  const int selected = indexOfSelectedItem();
  const QAction *item = popUpMenu() && selected >= 0 && selected < popUpMenu()->actions().size()
                            ? popUpMenu()->actions()[selected]
                            : nullptr;
  const double t = std::ceil(QFontMetricsF(VQVersionPopUpCommon::titleFont(item)).horizontalAdvance(title));
  // Allows 12 pixels per character, or the measured text if that is wider, plus 6 in all for the
  // ends. A three-character title gives max(36, t) + 6 = 42 when the text measures 36 or less; in
  // a frame 60 wide the pill starts ceil(18 * 0.5) = 9 in. A frame narrower than the pill caps the
  // width, and the offset becomes 0.
  float w = float(std::max(double(title.size()) * 12, t) + 6);
  w = std::min(w, float(frame.width()));
  return QRectF(frame.x() + std::ceil((frame.width() - w) * 0.5), frame.y() + 2, w, 16);
}

void VQVersionPopUpButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame(rect());
  VQVersionPopUpCommon::drawRoundedRect(painter, pillRect(frame));
  const int selected = indexOfSelectedItem();
  QAction *item = popUpMenu() && selected >= 0 && selected < popUpMenu()->actions().size()
                      ? popUpMenu()->actions()[selected]
                      : nullptr;
  // Catches an action added to the menu after the last styling, which would otherwise be drawn
  // with an invalid pen colour.
  if (item && !VQVersionPopUpCommon::titleColor(item).isValid()) VQVersionPopUpCommon::assignMenuItemTitle(item, false);
  painter.setFont(VQVersionPopUpCommon::titleFont(item));
  painter.setPen(VQVersionPopUpCommon::titleColor(item));
  // The text is centred in the whole frame, not in the pill, so a title wider than a capped pill
  // is still centred.
  painter.drawText(QRectF(frame.x(), frame.y() + 3, frame.width(), 16), Qt::AlignHCenter | Qt::AlignVCenter,
                   titleOfSelectedItem());
}
