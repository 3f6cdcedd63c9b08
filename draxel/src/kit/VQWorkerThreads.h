#pragma once
// The threads behind one operation queue.
//
// A task wakes a sleeping thread, or makes a new one up to the limit; when
// every thread is running, the first whose task ends takes it, with no
// wake-up through the kernel. That is how a serial queue hands its next
// operation over: the thread finishing one takes the next. A thread ends
// after a long idle spell.
//
// Each sleeper waits on a semaphore of its own, which the task's sender
// posts after taking the sleeper off the list: a woken thread does not
// have to take a lock that a wake-up left marked as contended, which would
// cost it one more call into the kernel before it starts the task.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class VQWorkerThreads {
public:
  explicit VQWorkerThreads(int maxThreads, std::chrono::milliseconds idleExpiry = std::chrono::seconds(30));
  ~VQWorkerThreads(); // runs what was handed over, then ends the threads
  VQWorkerThreads(const VQWorkerThreads &) = delete;
  VQWorkerThreads &operator=(const VQWorkerThreads &) = delete;

  void setMaxThreadCount(int count);
  void start(std::function<void()> task);
  // Until every task handed over has run.
  void waitForDone();

private:
  class Sleeper;
  void work();
  void reapEndedLocked();
  // Off the list and told to wake, after the lock is let go.
  Sleeper *takeSleeperLocked();

  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::function<void()>> tasks_;
  int maxThreads_;
  const std::chrono::milliseconds idleExpiry_;
  // Threads asleep and not yet told to wake, the one asleep for the
  // shortest time last: it is the first woken, its caches the warmest.
  std::vector<Sleeper *> sleepers_;
  int running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> ended_;
};
