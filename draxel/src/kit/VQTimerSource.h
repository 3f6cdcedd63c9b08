#pragma once
// One-shot timers behind an interface, so views whose behaviour waits on
// time (a drag resting on a tile, a slider settling) can be driven by a test
// clock instead of the wall clock.

#include <functional>

class VQTimerSource {
public:
  using Id = long long;
  virtual ~VQTimerSource() = default;
  // Calls fire once on the main thread after the given seconds, unless the
  // timer is cancelled first. Ids are never 0.
  virtual Id startOneShot(double seconds, std::function<void()> fire) = 0;
  // Unknown or already fired ids are ignored.
  virtual void cancel(Id id) = 0;

  // QTimer-backed.
  static VQTimerSource &system();
};
