// One RippleOut drag step on segment 2,500 of a 5,000-segment timeline, as the
// editor drives it: an editing record handed to the timeline model
// (performEditingOperation), the delegate's calls around the step, an
// observer of the timeline's end (the ruler's) and the read-outs the drag
// display shows (the edited segment's times and the timeline's length).
// Against the same edit on a track model alone (VQTrackModel::rippleOut) and
// on the engine's mutable track (followed by its `_track()`), in the same loop.

#include "timeline_model/VQEditingOperations.h"
#include "timeline_model/VQTimelineModel.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_mtrack.h"

#include "../../vqbase/bench/paired_timing.h"

#include <vector>

namespace {

constexpr int kSegments = 5000;
constexpr int kEdited = 2500;
constexpr double kRate = 25;

vq_sptr<zi_value> num(double v) { return zi_value::create(vq_type_float64, &v, 1); }

// Segments of 2 s end to end, each over 100 s of media from source 10 s.
vq_sptr<zi_track> makeTrack() {
  std::vector<vq_sptr<zi_object>> segments;
  for (int i = 0; i < kSegments; ++i)
    segments.emplace_back(zi_segment::create(zi_clip::create(zi_handle::create(), 0.0, 100.0), i * 2.0, i * 2.0 + 2,
                                             10.0, 12.0));
  return zi_track::create(
      vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}, {zi_track::kTimescaleKey(), num(kRate)}}));
}

void giveMedia(const VQTrackModel &track) {
  for (const VQSegmentModelPtr &s : track.segments()) {
    s->setMediaBgn(0);
    s->setMediaEnd(100);
  }
}

// What the drag display reads after each step.
struct ReadOuts : VQTimelineModelDelegateProtocol {
  double sum = 0;
  int steps = 0;
  void timelineWillPerformEditingOperation(VQTimelineModel *, const std::shared_ptr<VQTimelineEditingInfo> &) override {
    ++steps;
  }
  void timelineDidPerformEditingOperation(VQTimelineModel *model,
                                          const std::shared_ptr<VQTimelineEditingInfo> &operation) override {
    const auto segment = std::dynamic_pointer_cast<VQSegmentModel>(operation->editingOperationArgument());
    sum += segment->bgn() + segment->end() + segment->srcIn() + segment->srcOut() + model->duration();
  }
};

void BM_RippleOutDragStep(benchmark::State &state) {
  const vq_sptr<zi_track> track = makeTrack();
  const auto timeline = VQTimelineModel::initWithTimeline(
      zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_of({track})}})));
  timeline->setTimescale(kRate);
  timeline->setCheckMediaTimerange(true);
  giveMedia(*timeline->tracks().front());
  const auto readOuts = std::make_shared<ReadOuts>();
  timeline->setDelegate(readOuts);
  double rulerEnd = 0;
  const VQObservationToken ruler =
      timeline->observe(QStringLiteral("end"), VQObservable::New, [&](const VQKeyChange &c) { rulerEnd = c.newValue.toDouble(); });
  const VQSegmentModelPtr segment = timeline->tracks().front()->segments()[kEdited];

  VQTrackModel alone(track);
  alone.setTimescale(kRate);
  giveMedia(alone);
  const VQSegmentModelPtr aloneSegment = alone.segments()[kEdited];

  const vq_sptr<zi_mtrack> mutableTrack = zi_mtrack::create(track);
  const vq_sptr<zi_clip> clip = vq_query<zi_segment>(track->_segments()->_element(kEdited))->_clip();

  const double edge = segment->end();
  double subject = 0, model = 0, engine = 0;
  int k = 0;
  for (auto _ : state) {
    // Back and forth a few frames, so every step moves the later segments.
    const double v = edge + ((k++ & 1) ? 0.2 : -0.2);
    auto t0 = bench::clock_type::now();
    timeline->performEditingOperation(
        VQTimelineEditingInfoObj::newWithName(VQTimelineEditingOperationRippleOut, segment, v));
    subject += bench::seconds_since(t0);
    t0 = bench::clock_type::now();
    alone.rippleOut(aloneSegment, v, true);
    model += bench::seconds_since(t0);
    t0 = bench::clock_type::now();
    mutableTrack->_extend_out_ripple(clip, v);
    benchmark::DoNotOptimize(mutableTrack->_track().get());
    engine += bench::seconds_since(t0);
  }
  if (readOuts->steps != int(state.iterations()) || rulerEnd <= 0) {
    state.SkipWithError("the steps did not reach the delegate or the ruler");
    return;
  }
  bench::report_pair(state, "drag_step", subject, "track_model_rippleOut", model, 1, 1e6, "us");
  state.counters["engine_us"] = engine / double(state.iterations()) * 1e6;
  state.counters["step_vs_engine"] = subject / engine;
}
BENCHMARK(BM_RippleOutDragStep)->Unit(benchmark::kMicrosecond);

} // namespace
