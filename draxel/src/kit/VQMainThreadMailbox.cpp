#include "kit/VQMainThreadMailbox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>

namespace {

struct Letter {
  std::function<void()> function;
  Letter *next = nullptr;
};

// Newest first; the drain turns it round.
std::atomic<Letter *> pending{nullptr};

QEvent::Type drainEventType() {
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}

void drain() {
  Letter *newestFirst = pending.exchange(nullptr, std::memory_order_acquire);
  Letter *oldestFirst = nullptr;
  while (newestFirst) {
    Letter *next = newestFirst->next;
    newestFirst->next = oldestFirst;
    oldestFirst = newestFirst;
    newestFirst = next;
  }
  while (oldestFirst) {
    Letter *letter = oldestFirst;
    oldestFirst = letter->next;
    letter->function();
    delete letter;
  }
}

class Receiver : public QObject {
public:
  bool event(QEvent *event) override {
    if (event->type() != drainEventType())
      return QObject::event(event);
    drain();
    return true;
  }
};

// Lives as long as the process: letters may come in while the application
// object goes away.
Receiver *receiver(QCoreApplication *app) {
  static Receiver *object = [app] {
    auto *made = new Receiver;
    if (made->thread() != app->thread())
      made->moveToThread(app->thread());
    return made;
  }();
  return object;
}

} // namespace

void VQMainThreadMailbox::post(std::function<void()> function) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app) {
    qWarning("VQMainThreadMailbox: no application object, main-thread work runs in place");
    function();
    return;
  }
  Receiver *target = receiver(app);
  auto *letter = new Letter{std::move(function)};
  Letter *head = pending.load(std::memory_order_relaxed);
  do
    letter->next = head;
  while (!pending.compare_exchange_weak(head, letter, std::memory_order_release, std::memory_order_relaxed));
  // A list that was not empty already has its event on the way.
  if (!head)
    QCoreApplication::postEvent(target, new QEvent(drainEventType()));
}
