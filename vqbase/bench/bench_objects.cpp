// Counted references against std::shared_ptr, and the engine allocator against
// the C library's malloc/free, on one and two threads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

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

constexpr int kBatch = 32;

// A batch of allocations then their release, so lists see more than one block.
template <class Alloc, class Free>
void alloc_batches(benchmark::State& state, Alloc alloc, Free release) {
  const auto size = static_cast<uint64_t>(state.range(0));
  void* blocks[kBatch];
  for (auto _ : state) {
    for (auto& b : blocks) {
      b = alloc(size);
      benchmark::DoNotOptimize(b);
    }
    for (auto* b : blocks) release(b, size);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Alloc_vq(benchmark::State& state) {
  alloc_batches(state, [](uint64_t n) { return __vq_alloc(n); }, [](void* p, uint64_t n) { __vq_dealloc(p, n); });
}
BENCHMARK(BM_Alloc_vq)->RangeMultiplier(4)->Range(16, 4096)->Threads(1)->Threads(2)->UseRealTime();

void BM_Alloc_malloc(benchmark::State& state) {
  alloc_batches(state, [](uint64_t n) { return std::malloc(n); }, [](void* p, uint64_t) { std::free(p); });
}
BENCHMARK(BM_Alloc_malloc)->RangeMultiplier(4)->Range(16, 4096)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace
