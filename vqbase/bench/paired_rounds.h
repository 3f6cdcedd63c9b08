// Paired rounds summarised by the median of their ratios: on a shared machine a
// round in which one side was preempted moves the totals, not the median.
#pragma once
#include <benchmark/benchmark.h>

#include "paired_timing.h"

#include <algorithm>
#include <string>
#include <vector>

namespace bench {

// Counters are summed over a benchmark's threads unless told otherwise; a
// per-item time or a ratio means something only as the threads' average.
inline void average_over_threads(benchmark::State& state) {
  for (auto& [name, counter] : state.counters) counter.flags = benchmark::Counter::kAvgThreads;
}

class paired_rounds {
 public:
  void add(double subject_seconds, double reference_seconds) {
    if (subject_seconds > 0 && reference_seconds > 0) ratios_.push_back(reference_seconds / subject_seconds);
  }

  // The median speed of the subject over the reference (above 1: faster).
  double median() {
    if (ratios_.empty()) return 0;
    auto middle = ratios_.begin() + std::ptrdiff_t(ratios_.size() / 2);
    std::nth_element(ratios_.begin(), middle, ratios_.end());
    return *middle;
  }

  void report(benchmark::State& state, const std::string& reference) {
    state.counters["median_speed_vs_" + reference] = benchmark::Counter(median(), benchmark::Counter::kAvgThreads);
  }

 private:
  std::vector<double> ratios_;
};

}  // namespace bench
