/*
 * Chains presses into click counts, with press() doing the counting and release() handing back the
 * count of the press it ends.
 */
#include "kit/VQClickCounter.h"

#include <QGuiApplication>
#include <QLineF>
#include <QStyleHints>

// Without a GUI application the header's defaults stay.
VQClickCounter::VQClickCounter() {
  if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    interval_ = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    distance_ = QGuiApplication::styleHints()->mouseDoubleClickDistance();
  }
}

int VQClickCounter::press(Qt::MouseButton button, QPointF position, qint64 timestampMs) {
  // Time and distance are measured from the previous press, not the first: with an interval of
  // 400, presses at 0, 300 and 600 count 1, 2, 3. A timestamp that runs backwards starts over.
  const bool continues = count_ > 0 && button == button_ && timestampMs >= pressTime_ &&
                         timestampMs - pressTime_ <= interval_ &&
                         QLineF(position, position_).length() <= distance_;
  count_ = continues ? count_ + 1 : 1;
  button_ = button;
  position_ = position;
  pressTime_ = timestampMs;
  pressed_ = true;
  return count_;
}

int VQClickCounter::release(Qt::MouseButton button, QPointF, qint64) {
  if (!pressed_ || button != button_)
    return 0; // a release without its press (the press went elsewhere)
  pressed_ = false;
  return count_;
}

void VQClickCounter::reset() {
  count_ = 0;
  pressed_ = false;
  button_ = Qt::NoButton;
}
