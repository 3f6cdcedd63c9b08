// A call through a table position against a direct call of the same exported
// function, timed in one loop so the ratio survives a busy machine.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "paired_timing.h"
#include "vqbase/vq_function_tables.h"

namespace {

const int kCalls = 1024;

void BM_TimeAddThroughTable(benchmark::State& state) {
  double table_seconds = 0, direct_seconds = 0, t = 0;
  for (auto _ : state) {
    auto start = bench::clock_type::now();
    for (int i = 0; i < kCalls; ++i) {
      // Read the entry each call, as a caller indexing the import does.
      benchmark::DoNotOptimize(vq_public);
      t = vq_public_fn::vq_time_add()(t, 0.5);
    }
    table_seconds += bench::seconds_since(start);
    start = bench::clock_type::now();
    for (int i = 0; i < kCalls; ++i) t = vq_time_add(t, 0.5);
    direct_seconds += bench::seconds_since(start);
    benchmark::DoNotOptimize(t);
  }
  bench::report_pair(state, "table", table_seconds, "direct", direct_seconds, kCalls);
}
BENCHMARK(BM_TimeAddThroughTable);

void BM_Md5Of64BytesThroughTable(benchmark::State& state) {
  uint8_t bytes[64];
  for (int i = 0; i < 64; ++i) bytes[i] = uint8_t(i * 7);
  double table_seconds = 0, direct_seconds = 0;
  for (auto _ : state) {
    auto start = bench::clock_type::now();
    for (int i = 0; i < kCalls; ++i) {
      benchmark::DoNotOptimize(vq_public);
      bytes[0] = uint8_t(i);
      benchmark::DoNotOptimize(vq_public_fn::vq_md5()(bytes, sizeof bytes));
    }
    table_seconds += bench::seconds_since(start);
    start = bench::clock_type::now();
    for (int i = 0; i < kCalls; ++i) {
      bytes[0] = uint8_t(i);
      benchmark::DoNotOptimize(vq_md5(bytes, sizeof bytes));
    }
    direct_seconds += bench::seconds_since(start);
  }
  bench::report_pair(state, "table", table_seconds, "direct", direct_seconds, kCalls);
}
BENCHMARK(BM_Md5Of64BytesThroughTable);

}  // namespace
