#include "kit/VQWorkerThreads.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <semaphore.h>

class VQWorkerThreads::Sleeper {
public:
  Sleeper() { sem_init(&wake_, 0, 0); }
  ~Sleeper() { sem_destroy(&wake_); }
  Sleeper(const Sleeper &) = delete;
  Sleeper &operator=(const Sleeper &) = delete;

  void post() { sem_post(&wake_); }
  void take() {
    while (sem_wait(&wake_) != 0 && errno == EINTR) {
    }
  }
  // False when the time ran out without a post.
  bool takeWithin(std::chrono::milliseconds limit) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto total = std::chrono::nanoseconds(limit).count() + deadline.tv_nsec;
    deadline.tv_sec += time_t(total / 1000000000);
    deadline.tv_nsec = long(total % 1000000000);
    for (;;) {
      if (sem_clockwait(&wake_, CLOCK_MONOTONIC, &deadline) == 0)
        return true;
      if (errno != EINTR)
        return false;
    }
  }

private:
  sem_t wake_;
};

VQWorkerThreads::VQWorkerThreads(int maxThreads, std::chrono::milliseconds idleExpiry)
    : maxThreads_(std::max(1, maxThreads)), idleExpiry_(idleExpiry) {}

VQWorkerThreads::~VQWorkerThreads() {
  std::vector<std::thread> threads;
  std::vector<Sleeper *> sleepers;
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
    stopping_ = true;
    threads.swap(threads_);
    sleepers.swap(sleepers_);
  }
  for (Sleeper *sleeper : sleepers)
    sleeper->post();
  for (std::thread &thread : threads)
    thread.join();
}

void VQWorkerThreads::setMaxThreadCount(int count) {
  std::lock_guard lock(mutex_);
  maxThreads_ = std::max(1, count);
}

VQWorkerThreads::Sleeper *VQWorkerThreads::takeSleeperLocked() {
  if (sleepers_.empty())
    return nullptr;
  Sleeper *sleeper = sleepers_.back();
  sleepers_.pop_back();
  return sleeper;
}

void VQWorkerThreads::start(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  tasks_.push_back(std::move(task));
  // A sleeper told to wake is off the list: a task that blocks does not keep
  // the next one waiting for that same sleeper while others are spare.
  if (Sleeper *sleeper = takeSleeperLocked()) {
    lock.unlock();
    sleeper->post();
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
  Sleeper self;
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
    sleepers_.push_back(&self);
    lock.unlock();
    const bool woken = self.takeWithin(idleExpiry_);
    lock.lock();
    if (woken)
      continue;
    const auto listed = std::find(sleepers_.begin(), sleepers_.end(), &self);
    if (listed == sleepers_.end()) {
      // Taken off the list as the time ran out: the post is on its way, and
      // the semaphore must outlive it.
      lock.unlock();
      self.take();
      lock.lock();
      continue;
    }
    sleepers_.erase(listed);
    if (tasks_.empty() && !stopping_) {
      ended_.push_back(std::this_thread::get_id());
      return;
    }
  }
}
