#pragma once
// Click counts for presses and releases: a press continues the previous
// click sequence when it is the same button, comes within the double-click
// interval of the previous press and stays near it. A release carries the
// count of its press, so handlers can act on double clicks at mouse-up.

#include <QPointF>
#include <Qt>

class VQClickCounter {
public:
  VQClickCounter(); // interval and distance from the style hints when a GUI exists

  void setInterval(int milliseconds) { interval_ = milliseconds; }
  void setDistance(qreal distance) { distance_ = distance; }
  int interval() const { return interval_; }

  int press(Qt::MouseButton button, QPointF position, qint64 timestampMs);
  int release(Qt::MouseButton button, QPointF position, qint64 timestampMs);
  int clickCount() const { return count_; }
  void reset();

private:
  int interval_ = 400;
  qreal distance_ = 5;
  Qt::MouseButton button_ = Qt::NoButton;
  QPointF position_;
  qint64 pressTime_ = 0;
  int count_ = 0;
  bool pressed_ = false;
};
