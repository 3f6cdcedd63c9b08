// A clip's default effect chain per frame, and animated-pin sampling, each
// timed beside a plain reference in the same loop; x_reference is how many
// times the reference's cost the subject takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

#include "vqbase/vq_audio_gain.h"
#include "vqbase/vq_color_node.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_framing.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_transform.h"

#include "node_chain.h"

#include "paired_timing.h"

using bench::clock_type;
using bench::seconds_since;

namespace {

vq_sptr<zi_string> S(const char* text) { return zi_string::create(text); }

vq_sptr<zi_animpin> ramp(const char* name, double v0, double v1) {
  return zi_animpin::create(S(name),
                            vq_array_of({zi_keyframe::create(0, vq_value_of<double>({v0}), 2),
                                         zi_keyframe::create(10, vq_value_of<double>({v1}), 2)}),
                            nullptr);
}

// The image of a small real pixel buffer; the chain never touches pixels.
vq_sptr<zi_image> stub_image() {
  std::vector<uint8_t> pixels(16 * 9 * 4);
  const vq_pixbuf buffer{pixels.data(), 16 * 4, vq_pixel_format(0x11, 1, 0), 0, 0, 16, 9};
  return vq_image_from_pbo(vq_pbo_from_buffer(&buffer, nullptr).get());
}

// transform -> orientation -> colour -> framing -> gain, rotation, white point
// and gain animated, fed by a generator of an image sample.
vq_sptr<zi_graph> default_chain(const vq_sptr<zi_sample>& sample) {
  const char* classes[] = {"zi_xform_node", "zi_orientation_node", "zi_color_node", "zi_framing_node",
                           "zi_audio_gain_node"};
  vq_sptr<zi_node> nodes[5];
  for (int i = 0; i < 5; ++i) nodes[i] = zi_node::create(S(classes[i]));
  vq_sptr<zi_mgraph> mg = zi_mgraph::create(vq_sptr<zi_pin>(nodes[4]));
  vq_sptr<zi_pin> generator = sample->_as_generator();
  mg->_add_pin(generator);
  mg->_connect(generator, nodes[0]->_input_named(zi_imgfx_node::kSampleKey()));
  for (int i = 0; i < 4; ++i) {
    mg->_add_pin(nodes[i]);
    mg->_connect(nodes[i], nodes[i + 1]->_input_named(zi_imgfx_node::kSampleKey()));
  }
  struct {
    int node;
    const vq_sptr<zi_string>& key;
    vq_sptr<zi_animpin> pin;
  } animated[] = {{0, zi_xform_node::kRotationKey(), ramp("rotation", 0, 1)},
                  {2, zi_color_node::kExposureKey(), ramp("white point", 0, 1)},
                  {4, zi_audio_gain_node::kGainKey(), ramp("gain", 0, -12)}};
  for (const auto& a : animated) {
    mg->_add_pin(a.pin);
    mg->_connect(a.pin, nodes[a.node]->_input_named(a.key));
  }
  return mg->_graph();
}

// The subject is the reported iteration time; the reference runs in the same loop.
void report(benchmark::State& state, double subject, double reference, double items) {
  bench::report_pair(state, "subject", subject, "reference", reference, items);
  state.SetItemsProcessed(int64_t(double(state.iterations()) * items));
}

// Thread CPU time: a frame is a few microseconds, which wall time on a loaded
// machine blurs with other threads' work.
using bench::thread_seconds;

// Frames of the default chain, each at a new time (as in playback), against
// five trivial nodes evaluated through the same graph machinery. The thread
// CPU clock costs a system call here (about a microsecond, more than the whole
// reference chain), so each side is timed over a run of frames, not per frame.
void BM_DefaultEffectChainFrame(benchmark::State& state) {
  constexpr int kFrames = 16;
  vq_sptr<zi_graph> chain = default_chain(zi_sample::create_video(stub_image()));
  vq_sptr<zi_graph> reference = bench::chain_of(5);
  vq_sptr<zi_dict> options = vq_dict_of({{zi_sample::kTimescaleKey(), vq_value_of<double>({25.0})}});
  double t = 0, subject_seconds = 0, reference_seconds = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = vq_thread_allocations();
    double t0 = thread_seconds();
    for (int f = 0; f < kFrames; ++f) {
      benchmark::DoNotOptimize(chain->_value(zi_context::create(nullptr, t, options)));
      t = t > 10 ? 0 : t + 0.04;
    }
    const double one = thread_seconds() - t0;
    allocations += vq_thread_allocations() - before;
    subject_seconds += one;
    state.SetIterationTime(one / kFrames);
    t0 = thread_seconds();
    for (int f = 0; f < kFrames; ++f)
      benchmark::DoNotOptimize(reference->_value(zi_context::create(nullptr, t, nullptr)));
    reference_seconds += thread_seconds() - t0;
  }
  const double frames = double(state.iterations()) * kFrames;
  // The iteration time set is one frame's, so an iteration counts as one item.
  bench::report_pair(state, "subject", subject_seconds, "reference", reference_seconds, kFrames);
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs/frame"] = double(allocations) / frames;
  state.counters["tracks/16ms"] = 0.016 / (subject_seconds / frames);
}
BENCHMARK(BM_DefaultEffectChainFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// -- animated pins with 100 smooth keys

constexpr int kKeys = 100;
double key_value(int i) { return std::sin(i * 0.3) * 10; }

vq_sptr<zi_animpin> smooth_pin() {
  std::vector<vq_sptr<zi_keyframe>> keys;
  std::vector<zi_object*> raw;
  for (int i = 0; i < kKeys; ++i) {
    keys.push_back(zi_keyframe::create(i, vq_value_of<double>({key_value(i)}), 2));
    raw.push_back(keys.back().get());
  }
  return zi_animpin::create(S("(double)x"), zi_array::create(raw.data(), raw.size()), nullptr);
}

// Reference: the same Catmull-Rom curve in plain doubles (linear key walk, no objects).
double plain_curve(const std::vector<double>& y, double t) {
  int i = 0;
  while (i + 1 < int(y.size()) - 1 && i + 1 <= t) ++i;
  const int p = i > 0 ? i - 1 : i, q = i + 2 < int(y.size()) ? i + 2 : i + 1;
  const double m1 = (y[i + 1] - y[p]) / (i + 1 - p), m2 = (y[q] - y[i]) / (q - i);
  const double s = t - i, s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * y[i] + (s3 - 2 * s2 + s) * m1 + (-2 * s3 + 3 * s2) * y[i + 1] + (s3 - s2) * m2;
}

std::vector<double> plain_keys() {
  std::vector<double> y(kKeys);
  for (int i = 0; i < kKeys; ++i) y[i] = key_value(i);
  return y;
}

void BM_AnimatedValue100SmoothKeys(benchmark::State& state) {
  constexpr int kBatch = 64;
  vq_sptr<zi_animpin> pin = smooth_pin();
  std::vector<double> y = plain_keys();
  std::vector<vq_sptr<zi_context>> contexts;
  double times[kBatch];
  for (int i = 0; i < kBatch; ++i) {
    times[i] = (i * 37 % 99) + 0.5;
    contexts.push_back(zi_context::create(nullptr, times[i], nullptr));
  }
  double subject_seconds = 0, reference_seconds = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(pin->_value(contexts[i]));
    const double one = seconds_since(t0);
    subject_seconds += one;
    state.SetIterationTime(one);
    t0 = clock_type::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(plain_curve(y, times[i]));
    reference_seconds += seconds_since(t0);
  }
  report(state, subject_seconds, reference_seconds, kBatch);
}
BENCHMARK(BM_AnimatedValue100SmoothKeys)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AnimatedValues2000Samples(benchmark::State& state) {
  vq_sptr<zi_animpin> pin = smooth_pin();
  std::vector<double> y = plain_keys(), out(2000);
  vq_sptr<zi_context> from = zi_context::create(nullptr, 0.0, nullptr);
  vq_sptr<zi_context> to = zi_context::create(nullptr, kKeys - 1, nullptr);
  double subject_seconds = 0, reference_seconds = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    benchmark::DoNotOptimize(pin->_values(from, to, 2000));
    const double one = seconds_since(t0);
    subject_seconds += one;
    state.SetIterationTime(one);
    t0 = clock_type::now();
    for (int j = 0; j < 2000; ++j) out[j] = plain_curve(y, j * (kKeys - 1.0) / 1999);
    benchmark::DoNotOptimize(out.data());
    reference_seconds += seconds_since(t0);
  }
  report(state, subject_seconds, reference_seconds, 2000);
}
BENCHMARK(BM_AnimatedValues2000Samples)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
