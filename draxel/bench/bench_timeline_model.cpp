// Timeline models over a story timeline of 8 tracks x 1,000 segments:
//  - setLibrary after a one-segment change came back through the library,
//    against making a model of the same timeline (initWithTimeline); with
//    the track and segment models created (none expected);
//  - one segment changed, base, then commitBase, against creating the engine
//    timeline from its 8 engine tracks; with the engine segments, tracks and
//    timelines base made, and engine blocks allocated;
//  - timestampsOfInterestForRange over all 16,000 edges, against std::sort
//    of the same 16,002 doubles.
// Each pair runs in the same loop.

#include "timeline_model/VQTimelineModel.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"

#include "../../vqbase/bench/paired_timing.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kTracks = 8;
constexpr int kSegments = 1000;

// The engine takes numbers as value objects; this wraps one double as a float64 value with a
// single element.
vq_sptr<zi_value> num(double v) { return zi_value::create(vq_type_float64, &v, 1); }

std::vector<vq_sptr<zi_track>> engineTracks() {
  std::vector<vq_sptr<zi_track>> tracks;
  for (int t = 0; t < kTracks; ++t) {
    // The clips of a track share one handle, and each track has its own.
    vq_sptr<zi_handle> handle = zi_handle::create();
    std::vector<vq_sptr<zi_object>> segments;
    for (int i = 0; i < kSegments; ++i) {
      vq_sptr<zi_clip> clip = zi_clip::create(handle, 0.0, 100.0);
      // Begins are staggered by one frame per track (0.04 s at a timescale of 25) while ends line
      // up. Segment 500 of track 3, for instance, runs from 1000.12 to 1002, after a gap of 0.12
      // s.
      segments.emplace_back(zi_segment::create(vq_dict_of({{zi_segment::kClipKey(), clip},
                                                          {zi_segment::kBeginKey(), num(i * 2.0 + t * 0.04)},
                                                          {zi_segment::kEndKey(), num(i * 2.0 + 2)},
                                                          {zi_segment::kSrcInKey(), num(1)},
                                                          {zi_segment::kSrcOutKey(), num(3)}})));
    }
    tracks.push_back(zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)},
                                                  {zi_track::kTimescaleKey(), num(25)}})));
  }
  return tracks;
}

// The given tracks are put into the new timeline as they are, so a call costs the arrays, the
// dictionary and the timeline but no segments. That makes it usable both as setup and as the
// reference in BM_BaseThenCommit.
vq_sptr<zi_timeline> timelineOf(const std::vector<vq_sptr<zi_track>> &tracks) {
  return zi_timeline::create(
      vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(tracks)}, {zi_timeline::kTimescaleKey(), num(25)}}));
}

// An edit that comes back replaces lib with a new library, while node stays the one looked up in
// the first.
struct Story {
  vq_sptr<zi_library> lib;
  vq_sptr<zi_storynode> node;
};

// The asset and the story node are created with the same handle, which is what ties the node to
// the timeline inside the asset. The node returned is the one looked up in the finished library,
// not the local it was built from.
Story storyOf(const vq_sptr<zi_timeline> &timeline) {
  vq_sptr<zi_handle> handle = zi_handle::create();
  vq_sptr<zi_asset> asset = zi_asset::create(
      handle, vq_dict_of({{zi_string::create("name"), zi_string::create("Scene")}}), zi_group::create(timeline));
  vq_sptr<zi_storynode> node = zi_storynode::create(zi_string::create("scene"), nullptr, zi_array::create(), handle);
  vq_sptr<zi_library> lib = zi_library::create()->_add_asset(asset)->_with_nodes(vq_array_of({node}));
  return {lib, lib->_node(zi_string::create("scene"))};
}

// Collects the addresses of the track and segment models, so that sets taken before and after a
// call show which objects are new. The set keeps no model alive: use the addresses for comparison,
// never to reach a model.
std::unordered_set<const void *> modelsOf(const VQTimelineModel &m) {
  std::unordered_set<const void *> models;
  for (const auto &track : m.tracks()) {
    models.insert(track.get());
    for (const auto &segment : track->segments())
      models.insert(segment.get());
  }
  return models;
}

void BM_SetLibraryAfterOneChange(benchmark::State &state) {
  Story story = storyOf(timelineOf(engineTracks()));
  auto model = VQTimelineModel::newWithNode(VQObject::newWithObject(story.node), VQObject::newWithObject(story.lib));
  double refresh = 0, reference = 0;
  uint64_t created = 0;
  // The end is read once and then moved on by one frame per iteration, so each round makes a real
  // change and never sets the value already there.
  double end = model->tracks()[3]->segments()[500]->end();
  for (auto _ : state) {
    // The edit and the document's install, untimed.
    end += 1.0 / 25;
    // Editing has to be switched on before setEnd, so that the change is held until
    // concludeEditingOperation and comes out as a single update.
    model->setEditing(true);
    model->tracks()[3]->segments()[500]->setEnd(end);
    model->concludeEditingOperation(nullptr);
    vq_sptr<zi_asset> asset = vq_query<zi_asset>(model->libraryUpdate()[0]->base());
    // _add_asset returns a library and leaves the old one as it was, so the result has to be
    // stored for the next round to build on it.
    story.lib = story.lib->_add_asset(asset);
    // Taken after the edit is concluded and right before the refresh, so that only models made by
    // setLibrary can count as new.
    const auto before = modelsOf(*model);
    const auto library = VQObject::newWithObject(story.lib);

    auto t0 = bench::clock_type::now();
    model->setLibrary(library);
    refresh += bench::seconds_since(t0);
    // Compared after the clock is read. Each address missing from the earlier set adds one, so a
    // refresh that keeps its models adds nothing.
    for (const void *m : modelsOf(*model))
      created += !before.count(m);

    // The timeline is fetched after the refresh, so the reference builds its model from the same
    // edited content that setLibrary has just taken in.
    vq_sptr<zi_timeline> timeline = model->_timeline();
    t0 = bench::clock_type::now();
    auto fresh = VQTimelineModel::initWithTimeline(timeline);
    benchmark::DoNotOptimize(fresh.get());
    // fresh is still alive here, so the reference covers making the model but not destroying it.
    reference += bench::seconds_since(t0);
  }
  bench::report_pair(state, "setLibrary", refresh, "initWithTimeline", reference, 1, 1e6, "us");
  // An average per refresh: anything above 0 means that setLibrary replaced track or segment
  // models instead of updating them.
  state.counters["models_created_per_refresh"] = double(created) / double(state.iterations());
}
BENCHMARK(BM_SetLibraryAfterOneChange)->Unit(benchmark::kMillisecond);

void BM_BaseThenCommit(benchmark::State &state) {
  const std::vector<vq_sptr<zi_track>> tracks = engineTracks();
  auto model = VQTimelineModel::initWithTimeline(timelineOf(tracks));
  model->setEditing(true); // the commit is timed by hand, not run by the observation
  double commit = 0, reference = 0;
  uint64_t commitBlocks = 0, referenceBlocks = 0, newSegments = 0, newTracks = 0, newTimelines = 0;
  double end = model->tracks()[5]->segments()[700]->end();
  for (auto _ : state) {
    end += 1.0 / 25;
    // Holding the old timeline keeps its tracks and segments alive through the commit. The pointer
    // comparisons below depend on that, since a freed object's address could be given to a new
    // one.
    vq_sptr<zi_timeline> before = model->_timeline();
    // The counter only grows, so the blocks of one phase are the difference of two readings. It
    // counts for the calling thread, which is the one doing the work here.
    uint64_t b0 = vq_thread_allocations();
    auto t0 = bench::clock_type::now();
    model->tracks()[5]->segments()[700]->setEnd(end);
    // The order matters: setEnd marks the change, base builds the engine timeline that includes
    // it, and commitBase then makes that the committed one, which the next round reads as its
    // before.
    vq_sptr<zi_timeline> built = model->base();
    model->commitBase();
    commit += bench::seconds_since(t0);
    commitBlocks += vq_thread_allocations() - b0;

    // What base made: compare the committed timeline with the one before.
    newTimelines += built.get() != before.get();
    for (int t = 0; t < kTracks; ++t) {
      vq_sptr<zi_track> was = vq_query<zi_track>(before->_tracks()->_element(uint64_t(t)));
      vq_sptr<zi_track> now = vq_query<zi_track>(built->_tracks()->_element(uint64_t(t)));
      // Tracks are compared by address, not by content: a track that base reused is the same
      // object and adds nothing. An average of 1 in new_tracks thus means that the other seven
      // were shared.
      newTracks += was.get() != now.get();
      vq_sptr<zi_array> wasSegments = was->_segments(), nowSegments = now->_segments();
      // All 8,000 segments are compared per round, which is slow but falls outside both timings
      // and both block counts.
      for (uint64_t i = 0; i < uint64_t(kSegments); ++i)
        newSegments += wasSegments->_items()[i] != nowSegments->_items()[i];
    }

    b0 = vq_thread_allocations();
    t0 = bench::clock_type::now();
    // The temporary timeline dies at the end of this statement, so the reference time includes
    // releasing it. The tracks survive, as the vector still holds them.
    benchmark::DoNotOptimize(timelineOf(tracks).get());
    reference += bench::seconds_since(t0);
    referenceBlocks += vq_thread_allocations() - b0;
  }
  // The totals are divided by the iterations, so the counters read as blocks and objects per
  // commit.
  const double n = double(state.iterations());
  bench::report_pair(state, "change_base_commit", commit, "timeline_create", reference, 1, 1e6, "us");
  state.counters["engine_blocks_commit"] = double(commitBlocks) / n;
  state.counters["engine_blocks_timeline_create"] = double(referenceBlocks) / n;
  state.counters["new_segments"] = double(newSegments) / n;
  state.counters["new_tracks"] = double(newTracks) / n;
  state.counters["new_timelines"] = double(newTimelines) / n;
}
BENCHMARK(BM_BaseThenCommit)->Unit(benchmark::kMillisecond);

void BM_TimestampsOfInterest(benchmark::State &state) {
  auto model = VQTimelineModel::initWithTimeline(timelineOf(engineTracks()));
  const double a = model->bgn(), b = model->end();
  // The two range ends come first, then two edges for each of the 8 x 1,000 segments, which makes
  // the 16,002 values.
  std::vector<double> values{a, b};
  for (const auto &track : model->tracks())
    for (const auto &segment : track->segments()) {
      values.push_back(segment->bgn());
      values.push_back(segment->end());
    }
  double query = 0, reference = 0;
  size_t count = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    std::vector<double> times = model->timestampsOfInterestForRange(a, b);
    query += bench::seconds_since(t0);
    count += times.size();
    // Each round sorts a fresh copy in the original order; sorting values itself would give
    // std::sort an already sorted input from the second round on. The copying is not timed.
    std::vector<double> copy = values;
    t0 = bench::clock_type::now();
    std::sort(copy.begin(), copy.end());
    reference += bench::seconds_since(t0);
    benchmark::DoNotOptimize(copy.data());
  }
  bench::report_pair(state, "timestampsOfInterest", query, "std_sort", reference, 1, 1e6, "us");
  // The average length of the result. The input repeats itself a lot: 2.0 s is the end of the
  // first segment on all eight tracks and the start of the second on track 0. This count therefore
  // shows whether the query keeps repeats or merges them.
  state.counters["values"] = double(count) / double(state.iterations());
}
BENCHMARK(BM_TimestampsOfInterest)->Unit(benchmark::kMillisecond);

} // namespace

