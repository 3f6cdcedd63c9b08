/*
 * Retries an action on a 10 ms timer until the calling thread is no longer in a nested event loop
 * or the patience runs out, closing pop-ups and rejecting modal dialogs before each retry.
 */
#include "shell/VQOutsideModalLoops.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {
bool insideNestedLoop() { return QThread::currentThread()->loopLevel() > 1; }

void dismissModalsAndPopups() {
  // A pop-up that refuses to close stays the active one, so the break keeps this loop from
  // spinning on it.
  while (QWidget *popup = QApplication::activePopupWidget())
    if (!popup->close()) break;
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible() && dialog->isModal())
      dialog->reject();
}

void runWhenOutside(const std::shared_ptr<std::function<void()>> &action, QDeadlineTimer patience) {
  if (!insideNestedLoop() || patience.hasExpired()) {
    (*action)();
    return;
  }
  dismissModalsAndPopups();
  // Queued: the dismissed loops return before this turn comes round.
  QTimer::singleShot(10, qApp, [action, patience] { runWhenOutside(action, patience); });
}
} // namespace

namespace VQOutsideModalLoops {
void run(std::function<void()> action, int patienceMs) {
  runWhenOutside(std::make_shared<std::function<void()>>(std::move(action)), QDeadlineTimer(patienceMs));
}
} // namespace VQOutsideModalLoops
