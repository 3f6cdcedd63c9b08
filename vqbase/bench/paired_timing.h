// Timing a subject and its reference in the same loop, so that the ratio holds
// when a shared machine's speed drifts during the run.
#pragma once
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <string>

namespace bench {

using clock_type = std::chrono::steady_clock;

// CPU time of the calling thread: time spent waiting for a core is left out.
inline double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU time of the whole process: the engine's own threads count too.
inline double process_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double seconds_since(clock_type::time_point t) {
  return std::chrono::duration<double>(clock_type::now() - t).count();
}

// Per-item times of both sides and how many times faster the subject is
// (above 1: faster than the reference).
inline void report_pair(benchmark::State& state, const std::string& subject, double subject_seconds,
                        const std::string& reference, double reference_seconds, double items_per_iteration = 1,
                        double scale = 1e9, const std::string& unit = "ns") {
  const double n = double(state.iterations()) * items_per_iteration;
  state.counters[subject + "_" + unit] = subject_seconds / n * scale;
  state.counters[reference + "_" + unit] = reference_seconds / n * scale;
  state.counters["speed_vs_" + reference] = reference_seconds / subject_seconds;
}

}  // namespace bench
