#pragma once
// The threads behind one operation queue.
//
// A task wakes a sleeping thread, or makes a new one up to the limit; when
// every thread is running, the first whose task ends takes it, with no
// wake-up through the kernel. That is how a serial queue hands its next
// operation over: the thread finishing one takes the next. A thread ends
// after a long idle spell.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class VQWorkerThreads {
public:
  explicit VQWorkerThreads(int maxThreads);
  ~VQWorkerThreads(); // runs what was handed over, then ends the threads
  VQWorkerThreads(const VQWorkerThreads &) = delete;
  VQWorkerThreads &operator=(const VQWorkerThreads &) = delete;

  void setMaxThreadCount(int count);
  void start(std::function<void()> task);
  // Until every task handed over has run.
  void waitForDone();

private:
  void work();
  void reapEndedLocked();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::function<void()>> tasks_;
  int maxThreads_;
  int sleeping_ = 0;
  // Sleepers told to wake that have not woken yet.
  int wakesOwed_ = 0;
  int running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> ended_;
};
