/*
 * Runs callbacks after a delay, either with single-shot Qt timers or on a counter that advance()
 * moves by hand. Both count ids up from 1 and drop an entry before its call runs, so a call may
 * schedule anew, and cancelling its own id does nothing.
 */
#include "timeline_editor/VQDelayedCalls.h"

#include <QPointer>
#include <QTimer>

#include <unordered_map>

namespace {
class TimerCalls : public VQDelayedCalls {
public:
  int after(int milliseconds, QObject *context, std::function<void()> call) override {
    // As a child of the context the timer dies with it, so the call cannot run later; the
    // destroyed handler then clears the entry.
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    const int id = next_++;
    timers_[id] = timer;
    QObject::connect(timer, &QTimer::timeout, context, [this, id, timer, call = std::move(call)] {
      timers_.erase(id);
      timer->deleteLater();
      call();
    });
    QObject::connect(timer, &QObject::destroyed, [this, id] { timers_.erase(id); });
    timer->start(milliseconds);
    return id;
  }
  void cancel(int id) override {
    auto it = timers_.find(id);
    if (it == timers_.end())
      return;
    QPointer<QTimer> timer = it->second;
    timers_.erase(it);
    if (timer) {
      timer->stop();
      timer->deleteLater();
    }
  }

private:
  std::unordered_map<int, QPointer<QTimer>> timers_;
  int next_ = 1;
};
} // namespace

VQDelayedCalls &VQDelayedCalls::timers() {
  static TimerCalls calls;
  return calls;
}

int VQManualDelayedCalls::after(int milliseconds, QObject *context, std::function<void()> call) {
  const int id = next_++;
  pending_[id] = Entry{now_ + milliseconds, context, std::move(call)};
  return id;
}

void VQManualDelayedCalls::advance(int milliseconds) {
  const qint64 until = now_ + milliseconds;
  for (;;) {
    // Equal due times run in id order, as the map is sorted and the test is strict.
    auto due = pending_.end();
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
      if (it->second.due <= until && (due == pending_.end() || it->second.due < due->second.due))
        due = it;
    if (due == pending_.end())
      break;
    // Time steps to each call's due moment, so a call run at 30 that schedules another after 50
    // has it due at 80, still within advance(100) from 0.
    now_ = due->second.due;
    QPointer<QObject> context = due->second.context;
    auto call = std::move(due->second.call);
    pending_.erase(due);
    if (context)
      call();
  }
  now_ = until;
}
