// Black-body chromaticity, evaluated by the colour node on every frame, against
// the bare cost of its 471 exponentials and powers.
#include <benchmark/benchmark.h>

#include <cmath>

#include "vqbase/vq_color_science.h"

namespace {
// One call per iteration, sweeping the temperatures the colour node meets.
template <auto function>
void sweep_temperatures(benchmark::State& state) {
  double kelvin = 2000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(function(kelvin));
    kelvin = kelvin < 12000 ? kelvin + 7.25 : 2000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(sweep_temperatures<vq_blackbody_uv>)->Name("BM_BlackbodyUv");
BENCHMARK(sweep_temperatures<vq_blackbody_uv_normal>)->Name("BM_BlackbodyUvNormal");

// 471 exp and pow calls over the same wavelengths: the floor for one call.
void BM_ReferenceExpPow471(benchmark::State& state) {
  double kelvin = 2000;
  for (auto _ : state) {
    double sum = 0;
    for (int nm = 360; nm <= 830; ++nm) {
      double metres = nm * 1e-9;
      sum += 1.0 / std::pow(metres, 5.0) / (std::exp(1.4387769e-2 / (metres * kelvin)) - 1.0);
    }
    benchmark::DoNotOptimize(sum);
    kelvin = kelvin < 12000 ? kelvin + 7.25 : 2000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferenceExpPow471);
}  // namespace
