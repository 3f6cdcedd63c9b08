// Dictionaries of 8 keys, created and looked up, against a sorted std::vector of
// (std::string, pointer) pairs doing the same work in the same loop.
// Counter "speed_vs_vector": vector time / dictionary time (above 1 is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "vqbase/vq_dict.h"

#include "paired_timing.h"

using bench::clock_type;
using bench::seconds_since;

namespace {

constexpr int kBatch = 1000;  // operations per timed stretch, so the clock is read rarely
const char* const kKeys[8] = {"timescale", "filter", "isTimeline", "src_rect", "sample", "active", "name", "$class"};

using pair_vector = std::vector<std::pair<std::string, const void*>>;

// Owns the keys, values and plain texts that both sides build from, so the dictionary and the
// vector hold the same eight pairs. It has to outlive each vector made from it, because those
// store bare pointers to the values.
struct fixture {
  vq_sptr<zi_string> keys[8];
  vq_sptr<zi_object> values[8];
  std::vector<std::string> texts;
  fixture() {
    for (int i = 0; i < 8; ++i) {
      keys[i] = zi_string::create(kKeys[i]);
      values[i] = zi_string::create(("value " + std::to_string(i)).c_str());
      texts.emplace_back(kKeys[i]);
    }
  }
  vq_sptr<zi_dict> dict() const {
    // Keys and values alternate in the argument list, which ends with a null pointer.
    return zi_dict::create(&keys[0], &values[0], &keys[1], &values[1], &keys[2], &values[2], &keys[3], &values[3],
                           &keys[4], &values[4], &keys[5], &values[5], &keys[6], &values[6], &keys[7], &values[7],
                           nullptr);
  }
  // Copies each text, takes the value pointer without retaining it, and sorts by text because
  // lookup_8 searches the result by bisection. Reserving eight slots keeps the pair block to one
  // allocation.
  pair_vector vector() const {
    pair_vector v;
    v.reserve(8);
    for (int i = 0; i < 8; ++i) v.emplace_back(texts[i], values[i].get());
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return v;
  }
};

// per_iteration is the number of operations one pass of the state loop times on each side: 1000
// creations in create_8, 1000 * 8 = 8000 lookups in lookup_8.
void report(benchmark::State& state, double dict_seconds, double vector_seconds, double per_iteration) {
  bench::report_pair(state, "dict", dict_seconds, "vector", vector_seconds, per_iteration);
}

void create_8(benchmark::State& state) {
  fixture f;
  double dict_seconds = 0, vector_seconds = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    for (int r = 0; r < kBatch; ++r) {
      // The object dies at the end of each round, so its release is timed along with its creation,
      // as the vector's destruction is below.
      vq_sptr<zi_dict> d = f.dict();
      benchmark::DoNotOptimize(d.get());
    }
    // Read before the vector's run starts, so that the time reported for the iteration covers the
    // dictionary alone.
    double dict = seconds_since(t0);
    auto t1 = clock_type::now();
    for (int r = 0; r < kBatch; ++r) {
      pair_vector v = f.vector();
      benchmark::DoNotOptimize(v.data());
    }
    vector_seconds += seconds_since(t1);
    dict_seconds += dict;
    state.SetIterationTime(dict);
  }
  report(state, dict_seconds, vector_seconds, kBatch);
}

// Looks up all eight keys through key objects other than the stored ones, as a
// caller holding its own copies of the texts would.
void lookup_8(benchmark::State& state) {
  fixture f;
  vq_sptr<zi_dict> d = f.dict();
  pair_vector v = f.vector();
  vq_sptr<zi_string> probes[8];
  for (int i = 0; i < 8; ++i) probes[i] = zi_string::create(kKeys[i]);
  double dict_seconds = 0, vector_seconds = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    for (int r = 0; r < kBatch; ++r) {
      for (const auto& k : probes) {
        vq_sptr<zi_object> found = d->_value_for_key(k);
        benchmark::DoNotOptimize(found.get());
      }
    }
    double dict = seconds_since(t0);
    auto t1 = clock_type::now();
    for (int r = 0; r < kBatch; ++r) {
      for (const auto& text : f.texts) {
        // The search gives the first entry not less than the text, which for an absent key would
        // be a neighbour or the end; hence the equality test below. "name", for example, is found
        // at index 4, after "$class", "active", "filter" and "isTimeline".
        auto it = std::lower_bound(v.begin(), v.end(), text, [](const auto& e, const std::string& k) { return e.first < k; });
        const void* found = it != v.end() && it->first == text ? it->second : nullptr;
        benchmark::DoNotOptimize(found);
      }
    }
    vector_seconds += seconds_since(t1);
    dict_seconds += dict;
    state.SetIterationTime(dict);
  }
  report(state, dict_seconds, vector_seconds, kBatch * 8.0);
}

// Manual time is needed because each iteration also runs the vector side, which wall time would
// count.
BENCHMARK(create_8)->UseManualTime();
BENCHMARK(lookup_8)->UseManualTime();

}  // namespace
