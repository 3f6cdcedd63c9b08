/*
 * Paints an up and a down arrow and turns a left press into one step of a clamped number. A step
 * emits valueChanged even when a limit leaves the number as it was, so listeners must accept
 * repeats.
 */
#include "inspector/VQDoubleStepper.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

VQDoubleStepper::VQDoubleStepper(QWidget *parent) : QWidget(parent) {
  setCursor(Qt::ArrowCursor);
  setFocusPolicy(Qt::NoFocus);
}

void VQDoubleStepper::stepBy(int steps) {
  double next = value_ + steps * increment_;
  // std::clamp does not catch NaN, so it is replaced first. On a range of 0 to 1, 0.95 plus an
  // increment of 0.1 ends at 1.
  if (std::isnan(next))
    next = min_;
  value_ = std::clamp(next, std::min(min_, max_), std::max(min_, max_));
  emit valueChanged(value_);
}

void VQDoubleStepper::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !isEnabled())
    return;
  // y grows downwards, so the upper half steps up.
  stepBy(event->position().y() < height() / 2.0 ? 1 : -1);
}

void VQDoubleStepper::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(70, 70, 70));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  painter.setBrush(isEnabled() ? QColor(210, 210, 210) : QColor(110, 110, 110));
  const double w = width(), h = height(), mid = h / 2.0;
  QPainterPath up, down;
  up.moveTo(w / 2, mid - 5);
  up.lineTo(w / 2 + 3, mid - 1.5);
  up.lineTo(w / 2 - 3, mid - 1.5);
  down.moveTo(w / 2, mid + 5);
  down.lineTo(w / 2 + 3, mid + 1.5);
  down.lineTo(w / 2 - 3, mid + 1.5);
  painter.drawPath(up);
  painter.drawPath(down);
}
