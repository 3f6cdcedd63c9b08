// Counted references against a plain atomic counter and std::shared_ptr, and the
// engine allocator against the C library's malloc/free, on one and two threads and
// with one thread allocating while another frees. Each pair runs in one loop.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "paired_rounds.h"
#include "paired_timing.h"
#include "vqbase/vq_object.h"

namespace {

struct zi_plain : zi_object {};
struct plain {};

// One object shared by all benchmark threads, so two threads contend on its count.
const vq_sptr<zi_plain>& shared_engine_object() {
  static auto* object = new vq_sptr<zi_plain>(vq_new<zi_plain>());
  return *object;
}

const std::shared_ptr<plain>& shared_std_object() {
  static auto* object = new std::shared_ptr<plain>(std::make_shared<plain>());
  return *object;
}

void BM_RetainRelease_vq_sptr(benchmark::State& state) {
  const auto& object = shared_engine_object();
  for (auto _ : state) {
    vq_sptr<zi_plain> copy = object;
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_RetainRelease_vq_sptr)->Threads(1)->Threads(2)->UseRealTime();

void BM_RetainRelease_shared_ptr(benchmark::State& state) {
  const auto& object = shared_std_object();
  for (auto _ : state) {
    std::shared_ptr<plain> copy = object;
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_RetainRelease_shared_ptr)->Threads(1)->Threads(2)->UseRealTime();

constexpr int kRounds = 256;

// Fills a whole 64-byte block (header included), so objects of different
// threads never share a cache line.
struct zi_line_object : zi_object {
  char fill[40];
};
static_assert(sizeof(zi_line_object) + 16 == 64);

// Each thread its own object (made on that thread, alone on its line) against its
// own counter on a line of its own: what a frame's worth of references costs
// without contention. Figures are per thread (averaged over the threads).
void BM_RetainReleaseOwnObject(benchmark::State& state) {
  vq_sptr<zi_line_object> object = vq_new<zi_line_object>();
  alignas(64) std::atomic<int64_t> counter{1};
  double engine = 0, atomic = 0;
  bench::paired_rounds rounds;
  for (auto _ : state) {
    auto t = bench::clock_type::now();
    for (int i = 0; i < kRounds; ++i) {
      vq_sptr<zi_line_object> copy = object;
      benchmark::DoNotOptimize(copy.get());
    }
    const double engine_round = bench::seconds_since(t);
    t = bench::clock_type::now();
    for (int i = 0; i < kRounds; ++i) {
      counter.fetch_add(1, std::memory_order_acq_rel);
      benchmark::DoNotOptimize(&counter);
      counter.fetch_sub(1, std::memory_order_acq_rel);
    }
    const double atomic_round = bench::seconds_since(t);
    rounds.add(engine_round, atomic_round);
    engine += engine_round;
    atomic += atomic_round;
  }
  bench::report_pair(state, "sptr", engine, "atomic", atomic, kRounds);
  bench::average_over_threads(state);
  rounds.report(state, "atomic");
}
BENCHMARK(BM_RetainReleaseOwnObject)->Threads(1)->Threads(2)->UseRealTime();

constexpr int kBatch = 32;

// A batch of allocations then their release, so lists see more than one block.
template <class Alloc, class Free>
double alloc_batch(uint64_t size, Alloc alloc, Free release) {
  void* blocks[kBatch];
  auto t = bench::clock_type::now();
  for (auto& b : blocks) {
    b = alloc(size);
    benchmark::DoNotOptimize(b);
  }
  for (auto* b : blocks) release(b, size);
  return bench::seconds_since(t);
}

void* vq_alloc(uint64_t n) { return __vq_alloc(n); }
void vq_free(void* p, uint64_t n) { __vq_dealloc(p, n); }
void* c_alloc(uint64_t n) { return std::malloc(n); }
void c_free(void* p, uint64_t) { std::free(p); }

void BM_AllocFree(benchmark::State& state) {
  const auto size = static_cast<uint64_t>(state.range(0));
  double engine = 0, c = 0;
  for (auto _ : state) {
    engine += alloc_batch(size, vq_alloc, vq_free);
    c += alloc_batch(size, c_alloc, c_free);
  }
  bench::report_pair(state, "vq", engine, "malloc", c, kBatch);
}
BENCHMARK(BM_AllocFree)->RangeMultiplier(4)->Range(16, 4096)->Threads(1)->Threads(2)->UseRealTime();

// One thread allocates, another frees what it is handed: batches of blocks pass
// through two alternating slots. Only the two threads' CPU time inside the
// allocating and freeing loops counts, so waiting for the other thread (and for
// a core, on a busy machine) stays out of the figure.
template <class Alloc, class Free>
double hand_over(uint64_t size, int batches, Alloc alloc, Free release) {
  constexpr int kHandOver = 256;
  struct slot {
    alignas(64) std::atomic<bool> full{false};
    void* blocks[kHandOver];
  };
  slot slots[2];
  auto wait_until = [](std::atomic<bool>& flag, bool value) {
    while (flag.load(std::memory_order_acquire) != value) std::this_thread::yield();
  };
  double freeing = 0, allocating = 0;
  std::thread freer([&] {
    for (int b = 0; b < batches; ++b) {
      slot& s = slots[b & 1];
      wait_until(s.full, true);
      const double t = bench::thread_seconds();
      for (void* p : s.blocks) release(p, size);
      freeing += bench::thread_seconds() - t;
      s.full.store(false, std::memory_order_release);
    }
  });
  for (int b = 0; b < batches; ++b) {
    slot& s = slots[b & 1];
    wait_until(s.full, false);
    const double t = bench::thread_seconds();
    for (void*& p : s.blocks) p = alloc(size);
    allocating += bench::thread_seconds() - t;
    s.full.store(true, std::memory_order_release);
  }
  freer.join();
  return allocating + freeing;
}

void BM_AllocHereFreeThere(benchmark::State& state) {
  const auto size = static_cast<uint64_t>(state.range(0));
  constexpr int kBatches = 100;
  double engine = 0, c = 0;
  bench::paired_rounds rounds;
  for (auto _ : state) {
    const double engine_round = hand_over(size, kBatches, vq_alloc, vq_free);
    const double c_round = hand_over(size, kBatches, c_alloc, c_free);
    rounds.add(engine_round, c_round);
    engine += engine_round;
    c += c_round;
  }
  bench::report_pair(state, "vq", engine, "malloc", c, kBatches * 256);
  rounds.report(state, "malloc");
}
BENCHMARK(BM_AllocHereFreeThere)->RangeMultiplier(4)->Range(16, 4096)->UseRealTime()->Unit(benchmark::kMillisecond);


// Resident memory after a million 4 KiB blocks are made, touched and freed, over
// what the process held before (MiB), for the engine and for malloc/free.
double resident_mib() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long long total = 0, resident = 0;
  if (statm != nullptr) {
    if (std::fscanf(statm, "%llu %llu", &total, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / double(1 << 20);
}

template <class Alloc, class Free>
double kept_after_million(Alloc alloc, Free release) {
  constexpr size_t kBlocks = 1000000;
  std::vector<char*> blocks(kBlocks);
  const double before = resident_mib();
  for (char*& b : blocks) {
    b = static_cast<char*>(alloc(4096));
    b[0] = 1;
  }
  for (char* b : blocks) release(b, 4096);
  return resident_mib() - before;
}

void BM_MemoryKeptAfterAMillionPages(benchmark::State& state) {
  double engine = 0, c = 0;
  for (auto _ : state) {
    engine = kept_after_million(vq_alloc, vq_free);
    c = kept_after_million(c_alloc, c_free);
  }
  state.counters["vq_kept_MiB"] = engine;
  state.counters["malloc_kept_MiB"] = c;
}
BENCHMARK(BM_MemoryKeptAfterAMillionPages)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
