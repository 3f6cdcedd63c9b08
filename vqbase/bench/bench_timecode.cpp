// Timecode text: formatting and parsing against the C library doing the bare
// job on the same fields (snprintf of four numbers, sscanf of four numbers).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vqbase/vq_timecode.h"

namespace {
// Times one timecode formatted or parsed per iteration, at a drop-frame rate and at 25, with
// snprintf and sscanf as yardsticks. times supplies the moments for formatting, and texts turns
// the same moments into strings before the loop, so parsing is timed without the cost of making
// its input. Each benchmark counts one item per iteration, which makes their rates directly
// comparable.
const double kNtsc30 = 30000.0 / 1001.0;

// A spread of times over a day at 29.97 (drop frame) and 25.
std::vector<double> times() {
  std::vector<double> t;
  // Steps of 84.4033 s: the last, 1023 * 84.4033, is about 86344.58 s, just under the 86400 s of a
  // day. The count is a power of two, so the loops can wrap their index with & 1023.
  for (int i = 0; i < 1024; ++i) t.push_back(i * 84.37 + i * 0.0333);
  return t;
}

void BM_TimecodeFormat(benchmark::State& state, double rate) {
  std::vector<double> t = times();
  char buf[32];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vq_timecode_format(buf, sizeof buf, t[i++ & 1023], rate));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_TimecodeFormat, ntsc_drop_frame, kNtsc30);
BENCHMARK_CAPTURE(BM_TimecodeFormat, rate_25, 25.0);

void BM_ReferenceSnprintfFourFields(benchmark::State& state) {
  char buf[32];
  unsigned i = 0;
  for (auto _ : state) {
    ++i;
    // The remainders stay below 60, so each field has two digits and the text is 11 characters,
    // well inside buf.
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%02u:%02u:%02u%s%02u", i % 24, i % 60, i % 59, ":", i % 25));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferenceSnprintfFourFields);

std::vector<std::string> texts(double rate) {
  std::vector<std::string> out;
  char buf[32];
  for (double t : times()) {
    vq_timecode_format(buf, sizeof buf, t, rate);
    out.push_back(buf);
  }
  return out;
}

void BM_TimecodeParse(benchmark::State& state, double rate) {
  std::vector<std::string> text = texts(rate);
  double out;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vq_timecode_parse(text[i++ & 1023].c_str(), &out, rate));
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_TimecodeParse, ntsc_drop_frame, kNtsc30);
BENCHMARK_CAPTURE(BM_TimecodeParse, rate_25, 25.0);

void BM_ReferenceSscanfFourFields(benchmark::State& state) {
  std::vector<std::string> text = texts(25.0);
  int h, m, s, f;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::sscanf(text[i++ & 1023].c_str(), "%d:%d:%d:%d", &h, &m, &s, &f));
    benchmark::DoNotOptimize(f);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferenceSscanfFourFields);
}  // namespace
