// Post to completion on a command port, against the same hand-off done with a
// std::condition_variable between two threads.
//   latency:    one command posted and waited for, per iteration
//   throughput: a batch of commands posted, then the last one waited for
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "vqbase/vq_port.h"

namespace {

constexpr int kBatch = 1000;

void no_op(zi_object*, zi_object*) {}

zi_port* bench_port() {
  static zi_port* const port = vq_port_create(1, 0, zi_string::create("velmora.bench")).detach();
  return port;
}

void BM_PortPostAndWait(benchmark::State& state) {
  zi_port* port = bench_port();
  for (auto _ : state) vq_event_wait(port->_post(&no_op, nullptr, nullptr).get());
}
BENCHMARK(BM_PortPostAndWait)->UseRealTime();

void BM_PortBatch(benchmark::State& state) {
  zi_port* port = bench_port();
  for (auto _ : state) {
    vq_sptr<zi_event> last;
    for (int i = 0; i < kBatch; ++i) last = port->_post(&no_op, nullptr, nullptr);
    vq_event_wait(last.get());
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PortBatch)->UseRealTime();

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

void BM_ConditionVariablePingPong(benchmark::State& state) {
  cv_worker worker;
  for (auto _ : state) {
    worker.post();
    worker.wait_all();
  }
}
BENCHMARK(BM_ConditionVariablePingPong)->UseRealTime();

void BM_ConditionVariableBatch(benchmark::State& state) {
  cv_worker worker;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) worker.post();
    worker.wait_all();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ConditionVariableBatch)->UseRealTime();

}  // namespace
