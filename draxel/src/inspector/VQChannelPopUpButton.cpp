/*
 * Paints the pop-up button by hand as a box, the selected title and the triangles, taking their
 * places from helpers that all build on boxRect.
 */
#include "inspector/VQChannelPopUpButton.h"

#include "theme/VQColorAdditions.h"

#include <QPainter>

using namespace VQAdditionsQuestionable;

QRectF VQChannelPopUpButton::boxRect() const { return QRectF(rect()).adjusted(2, 0, -2, 0); }

QPointF VQChannelPopUpButton::titleOrigin(const QSizeF &titleSize) const {
  const QRectF box = boxRect();
  return {box.x() + 10, box.y() + (box.height() - titleSize.height()) / 2};
}

QRectF VQChannelPopUpButton::triangleRect() const {
  const QSizeF size = triangles_.size();
  const QRectF box = boxRect();
  // In a widget 100 wide the box is 96 wide, so an image 8 wide starts at 96 - 8 - 4 = 84.
  return {QPointF(box.width() - size.width() - 4, (height() - size.height()) / 2), size};
}

void VQChannelPopUpButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = boxRect();
  painter.setPen(QPen(VQTextEditBG(), 0.75));
  painter.setBrush(scrollerFG());
  // Insetting by half the 0.75 pen width keeps the whole stroke inside the box.
  painter.drawRoundedRect(box.adjusted(0.375, 0.375, -0.375, -0.375), 3, 3);
  const QString title = titleOfSelectedItem();
  if (!title.isEmpty()) {
    const QSizeF size = fontMetrics().size(Qt::TextSingleLine, title);
    painter.setPen(pressedGrey());
    painter.setFont(font());
    painter.drawText(QRectF(titleOrigin(size), size), Qt::AlignLeft | Qt::AlignVCenter, title);
  }
  // An image given to setTriangles before the first paint is kept.
  if (triangles_.isNull())
    triangles_ = VQImage::imageNamed(QStringLiteral("PopUpTriangles-A"));
  if (!triangles_.isNull())
    triangles_.draw(painter, triangleRect());
}
