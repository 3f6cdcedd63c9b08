#include "kit/VQMainThreadMailbox.h"

#include "kit/VQSpinWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>

namespace {

struct Letter {
  std::function<void()> function;
  Letter *next = nullptr;
};

// Newest first; the drain turns it round.
std::atomic<Letter *> pending{nullptr};

// How long after a reply was announced the main thread may watch for it.
constexpr std::chrono::microseconds kReplyWatch{100};
// Replies announced and not yet run, and when the latest was announced.
std::atomic<int> awaitedReplies{0};
std::atomic<std::chrono::steady_clock::rep> lastAnnounced{0};

// The main thread's watch: a sender that finds it Watching claims the drain
// event, and the main thread posts that event itself.
enum Watch { NotWatching, Watching, Claimed };
std::atomic<int> watch{NotWatching};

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

void postDrainEvent(QCoreApplication *app) {
  QCoreApplication::postEvent(receiver(app), new QEvent(drainEventType()));
}

// Just before the main thread sleeps for events: a reply announced moments
// ago is watched for first.
void watchForReply() {
  if (awaitedReplies.load(std::memory_order_acquire) == 0 || pending.load(std::memory_order_acquire))
    return;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline{Clock::duration(lastAnnounced.load(std::memory_order_relaxed)) + kReplyWatch};
  if (Clock::now() >= deadline)
    return;
  watch.store(Watching);
  // A letter that came before the watch began has its sender's event.
  if (!pending.load())
    VQSpinWait::until(deadline, [] { return watch.load(std::memory_order_acquire) != Watching; });
  int watching = Watching;
  if (!watch.compare_exchange_strong(watching, NotWatching)) {
    watch.store(NotWatching);
    if (QCoreApplication *app = QCoreApplication::instance())
      postDrainEvent(app);
  }
}

} // namespace

void VQMainThreadMailbox::post(std::function<void()> function) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app) {
    qWarning("VQMainThreadMailbox: no application object, main-thread work runs in place");
    function();
    return;
  }
  auto *letter = new Letter{std::move(function)};
  Letter *head = pending.load(std::memory_order_relaxed);
  do
    letter->next = head;
  while (!pending.compare_exchange_weak(head, letter, std::memory_order_release, std::memory_order_relaxed));
  // A list that was not empty already has its event on the way.
  if (head)
    return;
  int watching = Watching;
  if (watch.compare_exchange_strong(watching, Claimed))
    return; // the watching main thread posts it, awake already
  postDrainEvent(app);
}

std::shared_ptr<void> VQMainThreadMailbox::awaitReply() {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app)
    return nullptr;
  static const bool watched = [app] {
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(app->thread());
    return dispatcher && QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, receiver(app),
                                          &watchForReply, Qt::DirectConnection);
  }();
  (void)watched;
  lastAnnounced.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  awaitedReplies.fetch_add(1, std::memory_order_release);
  return std::shared_ptr<void>(&awaitedReplies, [](void *) { awaitedReplies.fetch_sub(1, std::memory_order_release); });
}
