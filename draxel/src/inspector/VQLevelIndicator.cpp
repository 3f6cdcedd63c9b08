/*
 * Shows and edits a small whole-number rating drawn as stars in 16-point columns. A left press is
 * turned into a mark by markAt and passed to clickMark, which stores it through setValue and emits
 * ratingChanged. setValue itself emits nothing, so filling the widget from stored data doesn't
 * report a change.
 */
#include "inspector/VQLevelIndicator.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double markWidth = 16;

QPainterPath star(const QRectF &box) {
  QPainterPath path;
  const QPointF c = box.center();
  const double outer = box.width() / 2, inner = outer * 0.45;
  // Ten points 36 degrees apart, starting straight up and alternating between outer and inner
  // radius.
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? inner : outer;
    const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
    const QPointF p(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    i ? path.lineTo(p) : path.moveTo(p);
  }
  path.closeSubpath();
  return path;
}

} // namespace

VQLevelIndicator::VQLevelIndicator(QWidget *parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  resize(int(markWidth * max_), 16);
}

void VQLevelIndicator::setValue(int value) {
  value_ = std::clamp(value, 0, max_);
  update();
}

void VQLevelIndicator::setMaxValue(int max) {
  max_ = std::max(1, max);
  // Stores the value again so that a rating above the new maximum is cut down to it.
  setValue(value_);
}

void VQLevelIndicator::setPlaceholdersVisible(bool visible) {
  placeholders_ = visible;
  update();
}

// x 35 gives floor(2.19) + 1 = 3. floor matters left of the marks: x -3 gives 0, where truncation
// would give 1.
int VQLevelIndicator::markAt(double x) const { return std::clamp(int(std::floor(x / markWidth)) + 1, 0, max_); }

void VQLevelIndicator::clickMark(int mark) {
  setValue(mark == value_ && mark == 1 ? 0 : mark);
  // Emitted even when the click leaves the value as it was.
  emit ratingChanged();
}

void VQLevelIndicator::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && isEnabled())
    clickMark(markAt(event->position().x()));
}

void VQLevelIndicator::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double size = std::min<double>(markWidth, height()) - 3;
  for (int i = 0; i < max_; ++i) {
    const QRectF box(i * markWidth + (markWidth - size) / 2, (height() - size) / 2, size, size);
    const QPainterPath path = star(box);
    if (i < value_)
      painter.fillPath(path, isEnabled() ? QColor(236, 190, 60) : QColor(130, 115, 70));
    else if (placeholders_)
      painter.strokePath(path, QPen(QColor(110, 110, 110), 1));
  }
}
