#include "kit/VQWorkerThreads.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr auto kIdleExpiry = std::chrono::seconds(30);
} // namespace

VQWorkerThreads::VQWorkerThreads(int maxThreads) : maxThreads_(std::max(1, maxThreads)) {}

VQWorkerThreads::~VQWorkerThreads() {
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread &thread : threads)
    thread.join();
}

void VQWorkerThreads::setMaxThreadCount(int count) {
  std::lock_guard lock(mutex_);
  maxThreads_ = std::max(1, count);
}

void VQWorkerThreads::start(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  tasks_.push_back(std::move(task));
  // A sleeper already woken for an earlier task is not counted again: a task
  // that blocks must not keep the next one waiting while threads are spare.
  if (sleeping_ > wakesOwed_) {
    ++wakesOwed_;
    lock.unlock();
    wake_.notify_one();
    return;
  }
  reapEndedLocked();
  if (int(threads_.size()) < maxThreads_)
    threads_.emplace_back([this] { work(); });
  // Otherwise a running thread takes it when its own task ends: on a serial
  // queue that is the thread handing over the next task as its last act.
}

void VQWorkerThreads::waitForDone() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
}

// Threads that ended after an idle spell have let go of the lock for good.
void VQWorkerThreads::reapEndedLocked() {
  for (const std::thread::id id : ended_) {
    const auto it = std::find_if(threads_.begin(), threads_.end(),
                                 [id](const std::thread &thread) { return thread.get_id() == id; });
    if (it != threads_.end()) {
      it->join();
      threads_.erase(it);
    }
  }
  ended_.clear();
}

void VQWorkerThreads::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      ++running_;
      lock.unlock();
      task();
      task = nullptr; // what the task holds goes before anyone learns it ran
      lock.lock();
      --running_;
      if (tasks_.empty() && running_ == 0)
        done_.notify_all();
      continue;
    }
    if (stopping_)
      return;
    // Every wake settles one owed wake, also when another thread took the
    // task first: a wake left owed would keep the next task from its sleeper.
    ++sleeping_;
    const std::cv_status status = wake_.wait_for(lock, kIdleExpiry);
    --sleeping_;
    if (wakesOwed_ > 0)
      --wakesOwed_;
    if (status == std::cv_status::timeout && tasks_.empty() && !stopping_) {
      ended_.push_back(std::this_thread::get_id());
      return;
    }
  }
}
