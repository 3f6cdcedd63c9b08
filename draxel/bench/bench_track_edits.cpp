// One drag step on segment 2,500 of a 5,000-segment track (RippleOut,
// OverwriteIn, Slide, and the two edges of a transition), against the same
// edit on the engine's mutable track followed by its `_track()`, in the same
// loop; and the conclusion of such a gesture (zero-length clean-up and
// commit) against `zi_track::create` of the 5,000 segments.

#include "timeline_model/VQTrackModel.h"

#include "library/VQAssetGraphs.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_mtrack.h"
#include "vqtimeline/vq_transition.h"

#include "../../vqbase/bench/paired_timing.h"

#include <functional>
#include <vector>

namespace {

// With 2 s segments end to end, segment 2,500 begins at 5,000 s and, unless it is the dissolve,
// ends at 5,002 s. Half the track lies behind it, so an edit that shifts what follows has about
// 2,500 segments to move.
constexpr int kSegments = 5000;
constexpr int kEdited = 2500;
constexpr double kRate = 25;

vq_sptr<zi_value> num(double v) { return zi_value::create(vq_type_float64, &v, 1); }
vq_sptr<zi_value> i32(int v) { return zi_value::create(vq_type_int32, &v, 1); }

// Segments of 2 s end to end, each over 100 s of media from source 10 s;
// with a transition, segment 2,500 is a dissolve of 1 s between its neighbours.
std::vector<vq_sptr<zi_dict>> segmentDicts(bool transition) {
  std::vector<vq_sptr<zi_dict>> dicts;
  std::vector<vq_sptr<zi_clip>> clips;
  // All the clips are made before any segment because the dissolve needs the clip after it as well
  // as the one before. Each has a handle of its own and covers 0 to 100 s.
  for (int i = 0; i < kSegments; ++i)
    clips.push_back(zi_clip::create(zi_handle::create(), 0.0, 100.0));
  double t = 0;
  for (int i = 0; i < kSegments; ++i) {
    vq_sptr<zi_clip> clip = clips[size_t(i)];
    // Source 10 to 12 leaves 10 s of media before the segment and 88 s after it, so moving an edge
    // by 0.2 s stays well inside the clip.
    double length = 2, in = 10;
    if (transition && i == kEdited) {
      vq_sptr<zi_graph> graph = VQCreateTransitionGraph(
          clips[size_t(i) - 1], clips[size_t(i) + 1],
          vq_dict_of({{zi_transition::kTransitionTypeKey(), i32(0)}, {zi_transition::kCutPointKey(), num(0.5)}}));
      clip = zi_clip::create(vq_dict_of({{zi_clip::kHandleKey(), zi_handle::create()},
                                         {zi_clip::kBeginKey(), num(0)},
                                         {zi_clip::kEndKey(), num(1)},
                                         {zi_clip::kGraphKey(), graph},
                                         {zi_clip::kTransitionKey(), i32(1)}}));
      // The dissolve's clip covers only 0 to 1, so its segment has to take source 0 to 1. It runs
      // from 5,000 to 5,001 s, and since t advances by the length, the next segment begins at
      // 5,001 s without a gap.
      length = 1;
      in = 0;
    }
    dicts.push_back(vq_dict_of({{zi_segment::kClipKey(), clip},
                                {zi_segment::kBeginKey(), num(t)},
                                {zi_segment::kEndKey(), num(t + length)},
                                {zi_segment::kSrcInKey(), num(in)},
                                {zi_segment::kSrcOutKey(), num(in + length)}}));
    t += length;
  }
  return dicts;
}

// Serves as set-up and also as the timed reference in BM_Conclusion. The dictionaries already
// exist by then, so that timing covers making the segments and the track but not the dictionaries.
vq_sptr<zi_track> trackFrom(const std::vector<vq_sptr<zi_dict>> &dicts) {
  std::vector<vq_sptr<zi_object>> segments;
  segments.reserve(dicts.size());
  for (const auto &d : dicts)
    segments.emplace_back(zi_segment::create(d));
  return zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)},
                                      {zi_track::kTimescaleKey(), num(kRate)}}));
}

// Gives the model segments the same 0 to 100 s media range their clips were created with.
// Transitions are skipped because their clip covers 0 to 1 instead.
struct Media {
  void operator()(VQTrackModel &m) const {
    for (const VQSegmentModelPtr &s : m.segments())
      if (!s->isTransition()) {
        s->setMediaBgn(0);
        s->setMediaEnd(100);
      }
  }
};

using Step = std::function<void(VQTrackModel &, const VQSegmentModelPtr &, double)>;
using EngineStep = std::function<void(zi_mtrack &, const vq_sptr<zi_clip> &, double)>;

// Steps alternate between two targets a few frames apart, so every step
// changes the segments.
void runStep(benchmark::State &state, bool transition, double Edge(const VQSegmentModel &), const Step &step,
             const EngineStep &engineStep) {
  const auto dicts = segmentDicts(transition);
  const vq_sptr<zi_track> track = trackFrom(dicts);
  VQTrackModel m(track);
  Media()(m);
  const VQSegmentModelPtr s = m.segments()[kEdited];
  // Read once, before any step. The targets are therefore fixed times, and the edge swings between
  // two places instead of drifting as the iterations add up.
  const double edge = Edge(*s);
  vq_sptr<zi_mtrack> mutableTrack = zi_mtrack::create(track);
  // The engine's edits find their segment by its clip, not by index, so the clip is taken from the
  // same track the mutable one was created from.
  const vq_sptr<zi_clip> clip = vq_query<zi_segment>(track->_segments()->_element(kEdited))->_clip();
  double model = 0, reference = 0;
  int k = 0;
  for (auto _ : state) {
    // Even steps go 0.2 s (5 frames at 25) below the edge and odd ones 0.2 s above. For an edge at
    // 5,002 that gives 5,001.8, 5,002.2, 5,001.8 and so on.
    const double v = edge + ((k++ & 1) ? 0.2 : -0.2);
    auto t0 = bench::clock_type::now();
    step(m, s, v);
    model += bench::seconds_since(t0);
    t0 = bench::clock_type::now();
    engineStep(*mutableTrack, clip, v);
    // Asking for the finished track belongs to the measured edit, so it must stay inside the timed
    // stretch.
    benchmark::DoNotOptimize(mutableTrack->_track().get());
    reference += bench::seconds_since(t0);
  }
  bench::report_pair(state, "step", model, "mtrack_edit_and_track", reference, 1, 1e6, "us");
  // Uses the mean time of a model step alone: at 100 us a step, 0.016 / 0.0001 gives 160 steps.
  state.counters["steps_per_16ms"] = 0.016 / (model / double(state.iterations()));
}

double beginOf(const VQSegmentModel &s) { return s.bgn(); }
double endOf(const VQSegmentModel &s) { return s.end(); }

void BM_RippleOutStep(benchmark::State &state) {
  runStep(
      state, false, endOf, [](VQTrackModel &m, const VQSegmentModelPtr &s, double v) { m.rippleOut(s, v, true); },
      [](zi_mtrack &t, const vq_sptr<zi_clip> &c, double v) { t._extend_out_ripple(c, v); });
}
BENCHMARK(BM_RippleOutStep)->Unit(benchmark::kMicrosecond);

void BM_OverwriteInStep(benchmark::State &state) {
  runStep(
      state, false, beginOf,
      [](VQTrackModel &m, const VQSegmentModelPtr &s, double v) { m.overwriteIn(s, v, false); },
      [](zi_mtrack &t, const vq_sptr<zi_clip> &c, double v) { t._trim_in(c, v); });
}
BENCHMARK(BM_OverwriteInStep)->Unit(benchmark::kMicrosecond);

void BM_SlideStep(benchmark::State &state) {
  // Preparation must come before the first slide and happens once per model. runStep makes a new
  // model for each run, so the flag has to start false here and must not be static. The
  // preparation counts towards the first timed step.
  bool prepared = false;
  runStep(
      state, false, beginOf,
      [&](VQTrackModel &m, const VQSegmentModelPtr &s, double v) {
        if (!prepared) {
          m.prepareToSlide(s);
          prepared = true;
        }
        m.slide(s, v, true);
      },
      [](zi_mtrack &t, const vq_sptr<zi_clip> &c, double v) { t._slide(c, v); });
}
BENCHMARK(BM_SlideStep)->Unit(benchmark::kMicrosecond);

// Both edges of the dissolve, as one symmetric step moves them.
void BM_TransitionInStep(benchmark::State &state) {
  runStep(
      state, true, beginOf,
      [](VQTrackModel &m, const VQSegmentModelPtr &s, double v) {
        // Worked out before either edge moves, since it needs the old begin. From 5,000 to 5,001
        // with v = 4,999.8, the end becomes 5,001.2. Computed after the roll-in, the difference
        // would already be used up and the end would stay put.
        const double end = s->end() - (v - s->bgn());
        m.transitionRollIn(s, v);
        m.transitionRollOut(s, end);
      },
      [](zi_mtrack &t, const vq_sptr<zi_clip> &c, double v) { t._set_begin(c, v); });
}
BENCHMARK(BM_TransitionInStep)->Unit(benchmark::kMicrosecond);

void BM_Conclusion(benchmark::State &state) {
  const auto dicts = segmentDicts(false);
  VQTrackModel m(trackFrom(dicts));
  Media()(m);
  double model = 0, reference = 0;
  int k = 0;
  for (auto _ : state) {
    // Fetched again every round, so that the gesture works on whatever segment holds this place
    // after the previous commit. The step is relative to the current end, and -0.2 followed by
    // +0.2 brings it back.
    const VQSegmentModelPtr s = m.segments()[kEdited];
    m.rippleOut(s, s->end() + ((k++ & 1) ? 0.2 : -0.2), true); // not timed: the gesture
    auto t0 = bench::clock_type::now();
    m.concludeEditingOperation();
    m.commitBase();
    model += bench::seconds_since(t0);
    t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(trackFrom(dicts).get());
    reference += bench::seconds_since(t0);
  }
  bench::report_pair(state, "conclusion", model, "track_create", reference, 1, 1e6, "us");
}
BENCHMARK(BM_Conclusion)->Unit(benchmark::kMillisecond);

} // namespace
