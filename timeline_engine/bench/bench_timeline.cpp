// One frame of a timeline against evaluating its clips' graphs directly, and a
// frame at the end of a long track against one at its start.
#include <benchmark/benchmark.h>

#include <vector>

#include "../../vqbase/bench/paired_timing.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_timeline.h"

namespace {

// Wraps one double as a value. The argument need not be a time: frame_context passes the timescale
// of 24 through here too.
vq_sptr<zi_value> seconds(double t) { return vq_value_of<double>({t}); }

// Stub media: a fixed picture, fed through the default clip graph.
vq_sptr<zi_graph> stub_clip_graph() {
  uint8_t pixels[16] = {};
  vq_pixbuf buffer{pixels, 8, vq_pixel_format(vq_type_uint8, 2, 0), 0, 0, 2, 2};
  vq_sptr<zi_sample> sample = zi_sample::create(vq_image_from_pbo(vq_pbo_from_buffer(&buffer, nullptr).get()), nullptr);
  vq_sptr<zi_graph> graph = zi_asset_loader::default_graph();
  // The connection is made on an editing copy, and the graph to use is the one taken from that
  // copy at the end. The default graph still serves to name the input pin that the sample
  // generator feeds.
  vq_sptr<zi_mgraph> editing = zi_mgraph::create(graph);
  editing->_connect(zi_sample_generator::create(sample), graph->_input(0));
  return editing->_graph();
}

// The last two arguments restart at zero for every segment: one from 4999 to 5000 passes 0 and 1.
// A frame halfway through it therefore falls at 0.5 in the clip, as it does in the first segment.
vq_sptr<zi_segment> segment_of(const vq_sptr<zi_graph>& graph, double begin, double end) {
  vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({{zi_clip::kGraphKey(), graph}}));
  return zi_segment::create(clip, begin, end, 0.0, end - begin);
}

vq_sptr<zi_track> track_of(const std::vector<vq_sptr<zi_segment>>& segments) {
  return zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}}));
}

vq_sptr<zi_context> frame_context(double t) {
  return zi_context::create(nullptr, vq_timestamp(t), vq_dict_of({{zi_sample::kTimescaleKey(), seconds(24)}}));
}

// Subject: the timeline's frame. Reference: each clip's graph at the same time.
void BM_TimelineFrame(benchmark::State& state) {
  // The argument is the number of stacked tracks, with one clip and one separately built graph per
  // track, so the reference loop has as many graphs to evaluate as the timeline has clips.
  const int64_t tracks = state.range(0);
  std::vector<vq_sptr<zi_track>> list;
  std::vector<vq_sptr<zi_graph>> graphs;
  for (int64_t k = 0; k < tracks; ++k) {
    graphs.push_back(stub_clip_graph());
    list.push_back(track_of({segment_of(graphs.back(), 0, 10)}));
  }
  vq_sptr<zi_timeline> timeline = zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(list)}}));
  // Time 1.0 lies inside the 0 to 10 segment of all the tracks. Since those segments start at zero
  // on both the timeline and the clip side, the same context also suits the bare graphs in the
  // reference.
  vq_sptr<zi_context> context = frame_context(1.0);
  double subject = 0, reference = 0;
  uint64_t subject_allocs = 0, reference_allocs = 0;
  for (auto _ : state) {
    // The allocation counter is read outside the timed spans. The middle reading, a1, closes the
    // subject's count and opens the reference's, so nothing allocated between the two is lost.
    uint64_t a0 = vq_thread_allocations();
    auto t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(timeline->_value(context));
    subject += bench::seconds_since(t0);
    uint64_t a1 = vq_thread_allocations();
    t0 = bench::clock_type::now();
    for (const vq_sptr<zi_graph>& graph : graphs) benchmark::DoNotOptimize(graph->_value(context));
    reference += bench::seconds_since(t0);
    uint64_t a2 = vq_thread_allocations();
    subject_allocs += a1 - a0;
    reference_allocs += a2 - a1;
  }
  bench::report_pair(state, "timeline", subject, "clip_graphs", reference, 1, 1e6, "us");
  // Both operands become double before dividing, so an uneven average keeps its fraction: 3
  // allocations over 2 iterations gives 1.5.
  state.counters["timeline_allocs"] = double(subject_allocs) / double(state.iterations());
  state.counters["clip_graphs_allocs"] = double(reference_allocs) / double(state.iterations());
}
BENCHMARK(BM_TimelineFrame)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

// Subject: a frame at the end of a 5,000-segment track. Reference: at its start.
void BM_LongTrackEnd(benchmark::State& state) {
  vq_sptr<zi_graph> graph = stub_clip_graph();
  std::vector<vq_sptr<zi_segment>> segments;
  // One graph is shared by 5,000 clips, which keeps the picture work alike at both ends of the
  // track and leaves the segment's position as the difference under test.
  for (int k = 0; k < 5000; ++k) segments.push_back(segment_of(graph, k, k + 1));
  vq_sptr<zi_track> track = track_of(segments);
  // These times hit the middle of the last segment, 4999 to 5000, and of the first, 0 to 1, away
  // from any cut. Both contexts are built before the loop, so making them is not timed.
  vq_sptr<zi_context> end = frame_context(4999.5), start = frame_context(0.5);
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(track->_value(end));
    subject += bench::seconds_since(t0);
    t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(track->_value(start));
    reference += bench::seconds_since(t0);
  }
  bench::report_pair(state, "end_frame", subject, "start_frame", reference, 1, 1e6, "us");
}
BENCHMARK(BM_LongTrackEnd)->Unit(benchmark::kMicrosecond);

}  // namespace
