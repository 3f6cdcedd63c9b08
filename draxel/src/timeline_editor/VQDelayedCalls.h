#pragma once
// Calls run after a delay on the main thread, cancellable by id. The tab's
// timers (the end of a burst of arrow nudges) go through one of these so a
// test can hand in a clock it advances itself.

#include <QObject>

#include <functional>
#include <map>

class VQDelayedCalls {
public:
  virtual ~VQDelayedCalls() = default;
  // An id for cancel; the call runs with context alive only.
  virtual int after(int milliseconds, QObject *context, std::function<void()> call) = 0;
  virtual void cancel(int id) = 0;
  // The process-wide clock of Qt timers.
  static VQDelayedCalls &timers();
};

// A clock that moves only when told: calls due by then run in time order.
class VQManualDelayedCalls : public VQDelayedCalls {
public:
  int after(int milliseconds, QObject *context, std::function<void()> call) override;
  void cancel(int id) override { pending_.erase(id); }
  void advance(int milliseconds);
  qsizetype pendingCount() const { return qsizetype(pending_.size()); }

private:
  struct Entry {
    qint64 due;
    QObject *context;
    std::function<void()> call;
  };
  std::map<int, Entry> pending_;
  qint64 now_ = 0;
  int next_ = 1;
};
