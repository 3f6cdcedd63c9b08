/*
 * Gives each request its own QTimer, filed under a growing id, so callers hold a number that may
 * outlive the timer. Firing and cancelling both take the timer out of the table and delete it
 * later.
 */
#include "kit/VQTimerSource.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
class SystemTimers final : public VQTimerSource {
public:
  Id startOneShot(double seconds, std::function<void()> fire) override {
    const Id id = ++last_;
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    // Negative delays become 0 and long ones stop at 1e9 ms, which fits the int that start takes.
    // NaN and infinity fire at once.
    const double ms = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 0.0, 1e9) : 0.0;
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fire = std::move(fire)] {
      // The entry goes first, so fire may cancel its own id to no effect. Deletion is deferred
      // because the timer's connection owns the running lambda.
      timers_.remove(id);
      timer->deleteLater();
      fire();
    });
    timers_.insert(id, timer);
    timer->start(int(ms));
    return id;
  }
  void cancel(Id id) override {
    if (QTimer *timer = timers_.take(id)) {
      timer->stop();
      timer->deleteLater();
    }
  }

private:
  Id last_ = 0;
  QHash<Id, QTimer *> timers_;
};
} // namespace

VQTimerSource &VQTimerSource::system() {
  static SystemTimers *const timers = new SystemTimers;
  return *timers;
}
