// Starting a process that links the engine and calls nothing, against a plain
// C program that does nothing, both started the same way in the same run:
// wall time to exit and the CPU time the child used, per start. The engine
// program also reports the shared libraries it loaded and its resident memory.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "paired_timing.h"

extern char** environ;

namespace {

struct run_cost {
  double wall = 0, cpu = 0;
};

// Starts program and waits for it; adds its wall and CPU time to cost.
bool start(const char* program, run_cost& cost) {
  char* argv[] = {const_cast<char*>(program), nullptr};
  const auto t0 = bench::clock_type::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  cost.wall += bench::seconds_since(t0);
  cost.cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  return true;
}

// The engine program's own report: libraries loaded and resident KiB.
void report_footprint(benchmark::State& state) {
  const std::string command = std::string(VQ_ENGINE_PROBE) + " --report";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return;
  long libraries = 0, resident = 0;
  char line[128];
  while (std::fgets(line, sizeof line, out)) {
    std::sscanf(line, "libraries %ld", &libraries);
    std::sscanf(line, "resident_kib %ld", &resident);
  }
  pclose(out);
  state.counters["engine_libraries"] = double(libraries);
  state.counters["engine_resident_MiB"] = double(resident) / 1024;
}

void BM_TrivialEngineProcess(benchmark::State& state) {
  run_cost engine, plain;
  int round = 0;
  for (auto _ : state) {
    // The sides take turns at going first.
    if (round++ % 2 && !start(VQ_PLAIN_PROBE, plain)) return state.SkipWithError("the plain program failed");
    if (!start(VQ_ENGINE_PROBE, engine)) return state.SkipWithError("the engine program failed");
    if (round % 2 && !start(VQ_PLAIN_PROBE, plain)) return state.SkipWithError("the plain program failed");
  }
  bench::report_pair(state, "engine", engine.wall, "plain_c", plain.wall, 1, 1e3, "ms");
  state.counters["engine_cpu_ms"] = engine.cpu / double(state.iterations()) * 1e3;
  state.counters["plain_c_cpu_ms"] = plain.cpu / double(state.iterations()) * 1e3;
  state.counters["wall_ratio"] = engine.wall / plain.wall;
  report_footprint(state);
}
BENCHMARK(BM_TrivialEngineProcess)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
