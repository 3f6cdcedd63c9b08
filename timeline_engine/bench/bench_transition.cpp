// A transition frame against evaluating its two neighbours alone, and a title
// frame through the text graph against the renderer's cached buffer alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "../../vqbase/bench/paired_timing.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_text_render.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_text_generator.h"
#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_transition.h"

namespace {

vq_sptr<zi_clip> stub_clip(uint8_t mark) {
  uint8_t pixels[16];
  for (uint8_t& p : pixels) p = mark;
  vq_pixbuf buffer{pixels, 8, vq_pixel_format(vq_type_uint8, 2, 0), 0, 0, 2, 2};
  vq_sptr<zi_sample> sample = zi_sample::create(vq_image_from_pbo(vq_pbo_from_buffer(&buffer, nullptr).get()), nullptr);
  vq_sptr<zi_graph> graph = zi_asset_loader::default_graph();
  vq_sptr<zi_mgraph> editing = zi_mgraph::create(graph);
  editing->_connect(zi_sample_generator::create(sample), graph->_input(0));
  return zi_clip::create(vq_dict_of({{zi_clip::kGraphKey(), editing->_graph()}}));
}

vq_sptr<zi_context> frame_context(double t) {
  return zi_context::create(nullptr, vq_timestamp(t), vq_dict_of({{zi_sample::kTimescaleKey(), vq_value_of<double>({24})}}));
}

// Subject: the track's frame inside a dissolve. Reference: the two neighbours'
// clips evaluated at the times the transition asks them for.
void BM_TransitionFrame(benchmark::State& state) {
  vq_sptr<zi_clip> prev = stub_clip(10), next = stub_clip(200);
  vq_sptr<zi_graph> graph = zi_transition::create_transition_graph(
      nullptr, nullptr, vq_dict_of({{zi_transition::kCutPointKey(), vq_value_of<double>({1.0})}}));
  vq_sptr<zi_clip> transition =
      zi_clip::create(vq_dict_of({{zi_clip::kGraphKey(), graph}, {zi_clip::kTransitionKey(), vq_value_of<int32_t>({1})}}));
  vq_sptr<zi_track> track = zi_track::create(vq_dict_of(
      {{zi_track::kSegmentsKey(), vq_array_of({zi_segment::create(prev, vq_timestamp(0), vq_timestamp(10)),
                                               zi_segment::create(transition, vq_timestamp(10), vq_timestamp(12)),
                                               zi_segment::create(next, vq_timestamp(12), vq_timestamp(20))})}}));
  vq_sptr<zi_context> at = frame_context(11.0), prev_at = frame_context(11.0), next_at = frame_context(-1.0);
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(track->_value(at));
    subject += bench::seconds_since(t0);
    t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(prev->_value(prev_at));
    benchmark::DoNotOptimize(next->_value(next_at));
    reference += bench::seconds_since(t0);
  }
  bench::report_pair(state, "transition", subject, "neighbours", reference, 1, 1e6, "us");
}
BENCHMARK(BM_TransitionFrame);

// Subject: a title frame through the text graph (the buffer stays cached while
// held). Reference: the renderer's buffer for the same parameters alone.
void BM_TitleFrame(benchmark::State& state) {
  vq_sptr<zi_graph> graph = zi_text_generator::create_text_graph(
      vq_dict_of({{zi_text_generator::kProjectSizeKey(), vq_value_of<double>({1920, 1080})}}));
  vq_sptr<zi_text_generator> generator = vq_query<zi_text_generator>(graph->_pins()->_element(0));
  vq_sptr<zi_context> at = frame_context(0.0);
  vq_sptr<zi_dict> params = generator->params(at->_with_evaluator(graph));
  vq_sptr<zi_pbo> held = pboFromParams(params);
  held->_buffer();  // rendered once, before timing
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(graph->_value(at));
    subject += bench::seconds_since(t0);
    t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(pboFromParams(params));
    reference += bench::seconds_since(t0);
  }
  bench::report_pair(state, "title", subject, "buffer", reference, 1, 1e6, "us");
}
BENCHMARK(BM_TitleFrame);

}  // namespace
