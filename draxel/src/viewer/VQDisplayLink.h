#pragma once
// The playback clock: a thread that calls back once per display refresh with
// the time (ns) of the refresh being prepared. Tests use a manual link and
// tick it themselves.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class VQDisplayLink {
public:
  // videoTime in units of timeScale per second.
  using Callback = std::function<void(int64_t videoTime, int32_t timeScale)>;
  static constexpr int32_t kTimeScale = 1000000000;

  // A link at rate refreshes per second (60 when not finite and positive).
  explicit VQDisplayLink(double rate, bool manual = false);
  ~VQDisplayLink();
  VQDisplayLink(const VQDisplayLink &) = delete;
  VQDisplayLink &operator=(const VQDisplayLink &) = delete;

  void setCallback(Callback callback) { callback_ = std::move(callback); }
  double rate() const { return rate_; }
  bool isManual() const { return manual_; }
  bool isRunning() const { return running_.load(); }
  void start();
  // From any thread, the link's own included: a stop on the link's thread
  // leaves the join to the next start or to destruction.
  void stop();
  // Manual links: one refresh at that time, on the calling thread.
  void tick(int64_t nanoseconds);
  // The clock's time now (ns): the monotonic clock, or a manual link's last tick.
  int64_t now() const;

private:
  void run();
  void joinFinished();

  double rate_;
  bool manual_;
  Callback callback_;
  std::atomic<bool> running_{false};
  std::atomic<int64_t> manualTime_{0};
  std::mutex threadLock_;
  std::thread thread_;
};
