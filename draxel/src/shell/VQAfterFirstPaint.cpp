#include "shell/VQAfterFirstPaint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {
// Runs its work once, on the window's first paint or its deadline, whichever
// comes first, then goes; with its owner, unrun.
class Waiter : public QObject {
public:
  Waiter(QObject *owner, std::function<void()> work) : QObject(owner), work_(std::move(work)) {}

  void finish() {
    if (!work_)
      return;
    const auto work = std::exchange(work_, nullptr);
    deleteLater();
    work();
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    // After this paint has reached the screen, not inside it.
    if (event->type() == QEvent::Paint)
      QTimer::singleShot(0, this, [this] { finish(); });
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> work_;
};
} // namespace

namespace VQAfterFirstPaint {

void run(QWidget *window, QObject *owner, std::function<void()> work, int latestMs) {
  auto *waiter = new Waiter(owner, std::move(work));
  if (window)
    window->installEventFilter(waiter);
  QTimer::singleShot(latestMs, waiter, [waiter] { waiter->finish(); });
}

} // namespace VQAfterFirstPaint
