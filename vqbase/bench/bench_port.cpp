// Post to completion on a command port, against the same hand-off done with a
// std::condition_variable between two threads.
//   latency:    one command posted and waited for, per iteration
//   throughput: a batch of commands posted, then the last one waited for
// speed_vs_cv above 1 means the port is faster than the reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "vqbase/vq_port.h"

#include "paired_rounds.h"
#include "paired_timing.h"

using bench::clock_type;
using bench::seconds_since;

namespace {

constexpr int kBatch = 1000;

void no_op(zi_object*, zi_object*) {}

zi_port* bench_port() {
  static zi_port* const port = vq_port_create(1, 0, zi_string::create("velmora.bench")).detach();
  return port;
}

// The reference: a worker thread woken through a condition variable, which
// reports each finished job back through another.
class cv_worker {
 public:
  cv_worker() : thread_([this] { serve(); }) {}
  ~cv_worker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    posted_cv_.notify_one();
    thread_.join();
  }

  void post() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++posted_;
    }
    posted_cv_.notify_one();
  }

  void wait_all() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_cv_.wait(lock, [this] { return done_ == posted_; });
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      posted_cv_.wait(lock, [this] { return stop_ || done_ != posted_; });
      if (stop_) return;
      while (done_ != posted_) {
        lock.unlock();
        no_op(nullptr, nullptr);
        lock.lock();
        ++done_;
      }
      done_cv_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable posted_cv_, done_cv_;
  uint64_t posted_ = 0, done_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

// Times the port (reported as the iteration time) and the reference side by side.
void report(benchmark::State& state, double port_seconds, double cv_seconds, double per_iteration) {
  bench::report_pair(state, "port", port_seconds, "cv", cv_seconds, per_iteration);
}

void BM_PostAndWait(benchmark::State& state) {
  zi_port* port = bench_port();
  cv_worker reference;
  double port_seconds = 0, cv_seconds = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    vq_event_wait(port->_post(&no_op, nullptr, nullptr).get());
    const double one = seconds_since(t0);
    port_seconds += one;
    state.SetIterationTime(one);
    t0 = clock_type::now();
    reference.post();
    reference.wait_all();
    cv_seconds += seconds_since(t0);
  }
  report(state, port_seconds, cv_seconds, 1);
}
BENCHMARK(BM_PostAndWait)->UseManualTime();

// Posts one batch of empty commands and waits for the last; the batch's time is
// also the iteration's manual time.
double time_port_batch(zi_port* port, benchmark::State& state) {
  auto t0 = clock_type::now();
  vq_sptr<zi_event> last;
  for (int i = 0; i < kBatch; ++i) last = port->_post(&no_op, nullptr, nullptr);
  vq_event_wait(last.get());
  const double seconds = seconds_since(t0);
  state.SetIterationTime(seconds);
  return seconds;
}

void BM_PostBatchThenWait(benchmark::State& state) {
  zi_port* port = bench_port();
  cv_worker reference;
  double port_seconds = 0, cv_seconds = 0;
  for (auto _ : state) {
    port_seconds += time_port_batch(port, state);
    auto t0 = clock_type::now();
    for (int i = 0; i < kBatch; ++i) reference.post();
    reference.wait_all();
    cv_seconds += seconds_since(t0);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  report(state, port_seconds, cv_seconds, kBatch);
}
BENCHMARK(BM_PostBatchThenWait)->UseManualTime();


// The reference for batches: a queue of std::packaged_task jobs served by one
// worker thread, the last job's future waited for.
class task_queue {
 public:
  task_queue() : thread_([this] { serve(); }) {}
  ~task_queue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  std::future<void> post(void (*fn)(zi_object*, zi_object*)) {
    std::packaged_task<void()> task([fn] { fn(nullptr, nullptr); });
    std::future<void> done = task.get_future();
    bool was_empty;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      was_empty = jobs_.empty();
      jobs_.push_back(std::move(task));
    }
    if (was_empty) cv_.notify_one();
    return done;
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (stop_ && jobs_.empty()) return;
      std::packaged_task<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::packaged_task<void()>> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

double time_queue_batch(task_queue& queue) {
  auto t0 = clock_type::now();
  std::future<void> done;
  for (int i = 0; i < kBatch; ++i) done = queue.post(&no_op);
  done.wait();
  return seconds_since(t0);
}

// The sides take turns going first, and each round's ratio is kept: the median
// says how the two compare when neither was held up by the machine.
void BM_PostBatchAgainstTaskQueue(benchmark::State& state) {
  zi_port* port = bench_port();
  task_queue reference;
  double port_seconds = 0, queue_seconds = 0;
  bench::paired_rounds rounds;
  bool port_first = true;
  for (auto _ : state) {
    double port_round = 0, queue_round = 0;
    if (port_first) {
      port_round = time_port_batch(port, state);
      queue_round = time_queue_batch(reference);
    } else {
      queue_round = time_queue_batch(reference);
      port_round = time_port_batch(port, state);
    }
    port_first = !port_first;
    rounds.add(port_round, queue_round);
    port_seconds += port_round;
    queue_seconds += queue_round;
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  bench::report_pair(state, "port", port_seconds, "packaged_task", queue_seconds, kBatch);
  rounds.report(state, "packaged_task");
}
BENCHMARK(BM_PostBatchAgainstTaskQueue)->UseManualTime();

}  // namespace
