#pragma once

// Waiting for a state in the program's own event loop, shared by the tests,
// the programs they drive and the benchmarks.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

// Turns the event loop until condition() holds; false if `ms` pass first. The
// loop sleeps until an event comes rather than polling, so a wait leaves the
// cores to the work it waits on; the timer wakes it for states other threads
// change without posting an event.
inline bool spinUntil(const std::function<bool()> &condition, int ms = 180000) {
  QDeadlineTimer deadline(ms);
  QTimer wake;
  wake.start(2);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}
