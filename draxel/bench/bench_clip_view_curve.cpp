// The curve of a channel of 1,000 keyframes sampled 2,000 times across its
// segment, against the engine's own sampling of the same span.

#include "../../vqbase/bench/paired_timing.h"
#include "clip_view/VQAnimationCurve.h"

#include "vqbase/vq_dict_builder.h"

#include <QApplication>

#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

constexpr int kKeys = 1000;
constexpr int kSamples = 2000;

// Times two samplings of one pin in turn within each iteration, so that drift in the machine's
// speed falls on both sums alike. All the inputs are built before the loop and stay out of the
// figures.
void BM_ClipViewCurveForPin(benchmark::State &state) {
  std::vector<vq_sptr<zi_keyframe>> keys;
  std::vector<zi_object *> items;
  // Keys lie 0.1 apart, from 0 to 99.9, with two components each. The third argument alternates
  // between 1 and 2, so neighbouring keys differ in it.
  for (int k = 0; k < kKeys; ++k)
    keys.push_back(zi_keyframe::create(k * 0.1, vq_value_of<double>({std::sin(k * 0.3), std::cos(k * 0.2)}),
                                       1 + k % 2, zi_string::create("")));
  // These are bare pointers; keys holds the references and has to stay alive while the array is
  // built from them.
  for (const auto &key : keys)
    items.push_back(key.get());
  const vq_sptr<zi_array> array = zi_array::create(items.data(), items.size());
  const auto pin = zi_animpin::create(zi_string::create("translation"), array, nullptr);
  VQCurveSource source;
  source.pin = pin;
  const double length = kKeys * 0.1;
  source.segment = zi_segment::create(zi_clip::create(zi_handle::create(), 0, length), 0, length);
  source.library = zi_library::create();
  source.end = length;
  source.curveLength = kSamples;
  // Snaps a time to the nearest multiple of 1/25: 0.05 becomes 1.25 steps, rounds to 1 and gives
  // 0.04.
  source.nearestTime = [](double t) { return std::round(t * 25) / 25; };
  // Both ends of the span are mapped through the segment here, so the reference measures sampling
  // alone.
  const auto from = zi_segment::graph_context(source.segment, zi_context::create(source.library, 0, nullptr));
  const auto to = zi_segment::graph_context(source.segment, zi_context::create(source.library, length, nullptr));
  VQAnimationCurve curve;
  double subject = 0, reference = 0;
  size_t sink = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    sink += curve.curveForPin(source)->points.size();
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    sink += pin->_values(from, to, kSamples)->_count();
    reference += seconds_since(t1);
  }
  benchmark::DoNotOptimize(sink);
  bench::report_pair(state, "curveForPin", subject, "zi_pin::_values", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_ClipViewCurveForPin)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
