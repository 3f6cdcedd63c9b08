/*
 * Runs a callback at a steady rate on its own thread, or on the caller's thread through tick() for
 * a manual link. The atomic running_ flag decides whether callbacks go out, and threadLock_ guards
 * the thread object while it is started or joined.
 */
#include "viewer/VQDisplayLink.h"

#include <chrono>
#include <cmath>
#include <pthread.h>
#include <time.h>

namespace {
int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace

VQDisplayLink::VQDisplayLink(double rate, bool manual)
    : rate_(std::isfinite(rate) && rate > 0 ? rate : 60.0), manual_(manual) {}

VQDisplayLink::~VQDisplayLink() {
  running_ = false;
  joinFinished();
}

void VQDisplayLink::joinFinished() {
  std::lock_guard lock(threadLock_);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void VQDisplayLink::start() {
  if (running_.exchange(true)) return;
  if (manual_) return;
  joinFinished();
  std::lock_guard lock(threadLock_);
  thread_ = std::thread([this] { run(); });
}

void VQDisplayLink::stop() {
  // The flag is cleared before the lock is taken. A callback that calls stop() while another
  // thread is already joining here returns at once instead of waiting for the lock.
  if (!running_.exchange(false) || manual_) return;
  std::lock_guard lock(threadLock_);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

int64_t VQDisplayLink::now() const { return manual_ ? manualTime_.load() : monotonicNs(); }

void VQDisplayLink::tick(int64_t nanoseconds) {
  // The time is stored even when the link is stopped, so now() follows it.
  manualTime_ = nanoseconds;
  if (running_ && callback_) callback_(nanoseconds, kTimeScale);
}

void VQDisplayLink::run() {
  pthread_setname_np(pthread_self(), "velmora.display");
  const auto period = int64_t(std::llround(1e9 / rate_));
  int64_t next = monotonicNs() + period;
  while (running_.load()) {
    const int64_t now = monotonicNs();
    if (next > now) {
      // timespec wants nanoseconds below one second, hence the split: 2500000000 becomes 2 s and
      // 500000000 ns.
      timespec wait{time_t((next - now) / 1000000000), long((next - now) % 1000000000)};
      nanosleep(&wait, nullptr);
    }
    // Refreshes missed by a slow callback are skipped, not replayed.
    while (next + period <= monotonicNs()) next += period;
    if (!running_.load()) break;
    // The time passed is one period after the refresh just waited for. With a period of 10, next
    // at 100 and the clock at 135, the loop above moves next to 130 and the callback gets 140.
    if (callback_) callback_(next + period, kTimeScale);
    next += period;
  }
}
