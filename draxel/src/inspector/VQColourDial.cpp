/*
 * Draws a round dial and turns mouse drags into changes of a clamped number. A press stores the
 * starting point, a move adds the distance from the last point to the value and runs dragHandler,
 * and the release runs action. Value changes go through setDoubleValue, which keeps the number
 * inside the range and runs neither callback, so owners can set the dial without hearing back from
 * it.
 */
#include "inspector/VQColourDial.h"

#include "inspector/VQNumberText.h"
#include "theme/VQImage.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double markerSize = 8;
} // namespace

VQColourDial::VQColourDial(QWidget *parent) : QWidget(parent) {
  resize(70, 70);
  outerImage_ = VQImage::imageNamed(QStringLiteral("Dial-BG-Gain")).toImage(QSize(140, 140));
}

void VQColourDial::setDoubleValue(double value) {
  // std::clamp needs low <= high, and min_ may exceed max_ while the two are set one after the
  // other. NaN would pass through the clamp, so it becomes the low bound.
  const double low = std::min(min_, max_), high = std::max(min_, max_);
  value_ = std::isnan(value) ? low : std::clamp(value, low, high);
  update();
}

QString VQColourDial::stringValue() const { return VQNumberText::shortest(value_); }

void VQColourDial::setMinValue(double value) {
  min_ = value;
  // Clamps the current value again, so it may change here: 0.2 becomes 0.5 when the minimum rises
  // to 0.5 under a maximum of 1.
  setDoubleValue(value_);
}

void VQColourDial::setMaxValue(double value) {
  max_ = value;
  setDoubleValue(value_);
}

void VQColourDial::setOuterImage(const QImage &image) {
  outerImage_ = image;
  update();
}

QRectF VQColourDial::dotRect() const {
  const QPointF c = QRectF(rect()).center();
  const double range = max_ - min_;
  // An empty range keeps the marker at the top.
  const double t = range != 0 && std::isfinite(range) ? (value_ - min_) / range : 0.0;
  // The quarter turn makes t = 0 point up; t = 0.25 then gives pi, the left side.
  const double a = t * 2 * std::numbers::pi + std::numbers::pi / 2;
  const double r = 0.5 * height() * 0.7 - markerSize;
  // Counter-clockwise on screen, whose y axis points down.
  return QRectF(c.x() + r * std::cos(a) - markerSize / 2, c.y() - r * std::sin(a) - markerSize / 2, markerSize,
                markerSize);
}

void VQColourDial::mouseDownAt(const QPointF &position) {
  if (!isEnabled())
    return;
  prevMousePos_ = position;
  pressed_ = true;
}

void VQColourDial::mouseDraggedTo(const QPointF &position) {
  if (!isEnabled() || height() <= 0)
    return;
  // Right and down add up: 4 right and 3 down give 7. At height 70, range 0 to 1 and step 2 that
  // adds 0.1 * 1 / 10 = 0.01; at step 0 it adds a hundredth of that.
  const double d = (position.x() - prevMousePos_.x()) + (position.y() - prevMousePos_.y());
  const double range = max_ - min_;
  if (std::isfinite(range) && range != 0)
    setDoubleValue(value_ + (d / height()) * range / std::pow(10.0, 3 - step_));
  // Moves on even when the value is held at a limit, so turning back takes effect at once.
  prevMousePos_ = position;
  if (dragHandler)
    dragHandler();
  update();
}

void VQColourDial::mouseUpAt() {
  if (!isEnabled())
    return;
  pressed_ = false;
  if (action)
    action(this);
}

void VQColourDial::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton)
    mouseDownAt(event->position());
}

void VQColourDial::mouseMoveEvent(QMouseEvent *event) {
  if (pressed_)
    mouseDraggedTo(event->position());
}

void VQColourDial::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && pressed_)
    mouseUpAt();
}

void VQColourDial::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -1);
  if (!outerImage_.isNull())
    painter.drawImage(bounds, outerImage_);
  else {
    painter.setPen(QPen(QColor(90, 90, 90), 2));
    painter.drawEllipse(bounds);
  }
  const QRectF knob = bounds.adjusted(bounds.width() * 0.17, bounds.height() * 0.17, -bounds.width() * 0.17,
                                      -bounds.height() * 0.17);
  QRadialGradient face(knob.center() - QPointF(0, knob.height() * 0.2), knob.width() * 0.7);
  face.setColorAt(0, QColor(88, 88, 88));
  face.setColorAt(1, QColor(38, 38, 38));
  painter.setPen(QPen(QColor(18, 18, 18), 1));
  painter.setBrush(face);
  painter.drawEllipse(knob);
  painter.setPen(Qt::NoPen);
  painter.setBrush(isEnabled() ? QColor(235, 235, 235) : QColor(120, 120, 120));
  painter.drawEllipse(dotRect().adjusted(1, 1, -1, -1));
}
