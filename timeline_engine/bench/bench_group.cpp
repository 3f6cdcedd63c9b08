// take_child and drop_child on a storyline of 1,000 children against building
// the storyline track from scratch.
#include <benchmark/benchmark.h>

#include <vector>

#include "../../vqbase/bench/paired_timing.h"
#include "vqbase/vq_asset.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"

namespace {

constexpr int kChildren = 1000;

// Fixture for both benchmarks. The default initializers for shot and meta run before the
// constructor body, which fills handles and segments in step, so handles[i] belongs to the clip in
// segments[i]. BM_DropChild relies on that pairing to name its child by index.
struct storyline {
  std::vector<vq_sptr<zi_handle>> handles;
  std::vector<vq_sptr<zi_segment>> segments;
  vq_sptr<zi_group> parent;
  vq_sptr<zi_group> shot = zi_group::create(zi_string::create("Shot"));
  vq_sptr<zi_dict> meta = vq_dict_of({{zi_string::create("name"), zi_string::create("shot")},
                                      {zi_string::create("start"), vq_value_of<double>({0.0})},
                                      {zi_string::create("end"), vq_value_of<double>({5.0})}});

  storyline() {
    for (int i = 0; i < kChildren; ++i) {
      handles.push_back(zi_handle::create());
      vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({{zi_clip::kHandleKey(), handles.back()}}));
      // Children lie back to back, five seconds apiece: child 500 runs from 2500 to 2505, and the
      // last ends at 5000.
      segments.push_back(zi_segment::create(clip, vq_timestamp(5.0 * i), vq_timestamp(5.0 * (i + 1))));
    }
    parent = zi_storygroup::create(
        zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}})));
    parent = parent->_with_level(zi_group::kLevelSequence());
  }

  // Reuses the clips and segments made by the constructor, so the reference time covers the
  // segment array, its dictionary and the track, but not the making of 1,000 clips.
  vq_sptr<zi_track> from_scratch() const {
    return zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}}));
  }
};

// Subject: a new child taken in at the middle. Reference: the storyline track built anew.
void BM_TakeChild(benchmark::State& state) {
  storyline s;
  double subject = 0, reference = 0;
  for (auto _ : state) {
    // Made before the clock is read, so its cost stays out of the subject; a new handle per pass
    // also keeps the inserted child distinct from those already there.
    vq_sptr<zi_handle> h = zi_handle::create();
    auto t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(s.parent->_take_child(h, kChildren / 2, s.shot, s.meta));
    subject += bench::seconds_since(t0);
    t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(s.from_scratch());
    reference += bench::seconds_since(t0);
  }
  bench::report_pair(state, "take_child", subject, "build_track", reference, 1, 1e6, "us");
}
BENCHMARK(BM_TakeChild)->Unit(benchmark::kMillisecond);

// Subject: the middle child dropped (the later ones close up). Reference as above.
void BM_DropChild(benchmark::State& state) {
  storyline s;
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    // The result is discarded and s.parent is not reassigned, so each pass asks for the same drop,
    // handle 500 of 1,000. Storing the result back would make later passes ask for a child already
    // gone.
    benchmark::DoNotOptimize(s.parent->_drop_child(s.handles[kChildren / 2], s.shot));
    subject += bench::seconds_since(t0);
    t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(s.from_scratch());
    reference += bench::seconds_since(t0);
  }
  bench::report_pair(state, "drop_child", subject, "build_track", reference, 1, 1e6, "us");
}
BENCHMARK(BM_DropChild)->Unit(benchmark::kMillisecond);

}  // namespace
