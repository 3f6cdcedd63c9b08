#include "shell/VQFirstPaintProbe.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
class Watcher : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      // Report after this paint has finished, and stay as painted until the
      // one watching has read what the process holds and ends it.
      QTimer::singleShot(0, [] {
        std::fputs("first-paint\n", stdout);
        std::fflush(stdout);
      });
    }
    return QObject::eventFilter(watched, event);
  }

private:
  bool done_ = false;
};
} // namespace

namespace VQFirstPaintProbe {

bool isRequested() { return qEnvironmentVariableIsSet("VELMORA_FIRST_PAINT_PROBE"); }

void watch(QWidget *window) {
  if (window && isRequested())
    window->installEventFilter(new Watcher(window));
}

} // namespace VQFirstPaintProbe
