// A clip's default effect chain per frame, and animated-pin sampling, each
// beside a plain reference measured in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "vqbase/vq_audio_gain.h"
#include "vqbase/vq_color_node.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_framing.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_transform.h"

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

void BM_DefaultEffectChainFrame(benchmark::State& state) {
  vq_sptr<zi_graph> chain = default_chain(zi_sample::create_video(stub_image()));
  vq_sptr<zi_dict> options = vq_dict_of({{zi_sample::kTimescaleKey(), vq_value_of<double>({25.0})}});
  double t = 0;
  uint64_t before = vq_thread_allocations();
  for (auto _ : state) {
    // A new time every frame, as in playback: no two frames share an operation.
    benchmark::DoNotOptimize(chain->_value(zi_context::create(nullptr, t, options)));
    t += 0.04;
    if (t > 10) t = 0;
  }
  state.counters["allocs/frame"] =
      static_cast<double>(vq_thread_allocations() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DefaultEffectChainFrame)->Unit(benchmark::kMicrosecond);

// Reference: five pass-through nodes of the same graph machinery, one value each.
class add_one final : public zi_node {
 public:
  using zi_node::zi_node;
  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override {
    vq_sptr<zi_vpin> in = _input(0);
    vq_sptr<zi_value> v = context ? context->_value_of(in.get()) : nullptr;
    double x = v ? v->element_as<double>(0) + 1 : 0;
    return zi_value::create(vq_type_float64, &x, 1);
  }
};

void BM_ReferenceTrivialChainFrame(benchmark::State& state) {
  vq_sptr<zi_mgraph> m = zi_mgraph::create(vq_sptr<zi_graph>());
  vq_sptr<zi_node> previous;
  for (int k = 0; k < 5; ++k) {
    vq_sptr<zi_vpin> in = zi_vpin::create(S("in"), vq_value_of<double>({1.5}));
    vq_sptr<zi_node> node = vq_new<add_one>(vq_dict_of({{zi_node::kInputsKey(), vq_array_of({in})}}));
    m->_add_pin(node);
    if (previous) m->_connect(previous, in);
    previous = node;
  }
  m->_set_output(previous);
  vq_sptr<zi_graph> graph = m->_graph();
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(graph->_value(zi_context::create(nullptr, t, nullptr)));
    t += 0.04;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferenceTrivialChainFrame)->Unit(benchmark::kMicrosecond);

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

void BM_AnimatedValue100SmoothKeys(benchmark::State& state) {
  vq_sptr<zi_animpin> pin = smooth_pin();
  std::vector<vq_sptr<zi_context>> contexts;
  for (int i = 0; i < 64; ++i) contexts.push_back(zi_context::create(nullptr, (i * 37 % 99) + 0.5, nullptr));
  size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pin->_value(contexts[k++ & 63]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnimatedValue100SmoothKeys);

void BM_AnimatedValues2000Samples(benchmark::State& state) {
  vq_sptr<zi_animpin> pin = smooth_pin();
  vq_sptr<zi_context> from = zi_context::create(nullptr, 0.0, nullptr);
  vq_sptr<zi_context> to = zi_context::create(nullptr, kKeys - 1, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(pin->_values(from, to, 2000));
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_AnimatedValues2000Samples)->Unit(benchmark::kMicrosecond);

// Reference: the same Catmull-Rom curve in plain doubles (linear key walk, no objects).
double plain_curve(const std::vector<double>& y, double t) {
  int i = 0;
  while (i + 1 < int(y.size()) - 1 && i + 1 <= t) ++i;
  const int p = i > 0 ? i - 1 : i, q = i + 2 < int(y.size()) ? i + 2 : i + 1;
  const double m1 = (y[i + 1] - y[p]) / (i + 1 - p), m2 = (y[q] - y[i]) / (q - i);
  const double s = t - i, s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * y[i] + (s3 - 2 * s2 + s) * m1 + (-2 * s3 + 3 * s2) * y[i + 1] + (s3 - s2) * m2;
}

void BM_ReferencePlainCurveValue(benchmark::State& state) {
  std::vector<double> y(kKeys);
  for (int i = 0; i < kKeys; ++i) y[i] = key_value(i);
  size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(plain_curve(y, double((k++ * 37) % 99) + 0.5));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferencePlainCurveValue);

void BM_ReferencePlainCurve2000Samples(benchmark::State& state) {
  std::vector<double> y(kKeys), out(2000);
  for (int i = 0; i < kKeys; ++i) y[i] = key_value(i);
  for (auto _ : state) {
    for (int j = 0; j < 2000; ++j) out[j] = plain_curve(y, j * (kKeys - 1.0) / 1999);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ReferencePlainCurve2000Samples)->Unit(benchmark::kMicrosecond);

}  // namespace
