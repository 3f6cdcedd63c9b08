// One edit of a 5,000-segment track through its editing copy (create, edit,
// track) against building the track from 5,000 segment dictionaries and
// against the same splice on a plain vector of records; and appends of up to
// 100,000 clips one by one.
#include <benchmark/benchmark.h>

#include <vector>

#include "../../vqbase/bench/paired_timing.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_mtrack.h"

namespace {

constexpr int kSegments = 5000;

struct record {
  const void* clip;
  double begin, end, src_in, src_out;
};

struct long_track {
  vq_sptr<zi_track> track;
  std::vector<vq_sptr<zi_clip>> clips;
  std::vector<vq_sptr<zi_dict>> dicts;
  std::vector<record> records;
};

const long_track& shared_track() {
  static long_track* t = [] {
    auto* made = new long_track;
    std::vector<vq_sptr<zi_segment>> segments;
    for (int k = 0; k < kSegments; ++k) {
      vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({{zi_clip::kBeginKey(), vq_value_of<double>({0.0})},
                                                          {zi_clip::kEndKey(), vq_value_of<double>({1.0})}}));
      segments.push_back(zi_segment::create(clip, k, k + 1));
      made->clips.push_back(clip);
      made->dicts.push_back(segments.back()->_dict());
      made->records.push_back({clip.get(), double(k), double(k + 1), 0, 1});
    }
    made->track = zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}}));
    return made;
  }();
  return *t;
}

enum edit { kInsertAtIndex, kRemoveRipple, kInsertCut, kTrimOut, kMoveClip, kShiftAfter };

void apply(zi_mtrack* m, edit e, const vq_sptr<zi_clip>& clip, size_t at) {
  switch (e) {
    case kInsertAtIndex: m->_insert_clip_at_index(clip, at); break;
    case kRemoveRipple: m->_remove_clip_ripple(clip); break;
    case kInsertCut: m->_insert_cut(double(at) + 0.5); break;
    case kTrimOut: m->_trim_out(clip, double(at) + 0.5); break;
    case kMoveClip: m->_move_clip(clip, double(at) + 0.25, double(at) + 1.25); break;
    case kShiftAfter: m->_shift_after(clip, 0.5); break;
  }
}

// The same change on plain records: rebuild or splice what the edit touches.
void splice(std::vector<record>& r, edit e, size_t at) {
  switch (e) {
    case kInsertAtIndex:
      for (size_t i = at; i < r.size(); ++i) r[i].begin += 1, r[i].end += 1;
      r.insert(r.begin() + long(at), record{nullptr, double(at), double(at) + 1, 0, 1});
      break;
    case kRemoveRipple:
      for (size_t i = at; i < r.size(); ++i) r[i].begin -= 1, r[i].end -= 1;
      r.erase(r.begin() + long(at));
      break;
    case kInsertCut: {
      record later = r[at];
      later.begin += 0.5;
      r[at].end -= 0.5;
      r.insert(r.begin() + long(at) + 1, later);
      break;
    }
    case kTrimOut: r[at].end -= 0.5; break;
    case kMoveClip: r[at].begin += 0.25, r[at].end += 0.25; break;
    case kShiftAfter:
      for (size_t i = at + 1; i < r.size(); ++i) r[i].begin += 0.5, r[i].end += 0.5;
      break;
  }
}

void BM_TrackEdit(benchmark::State& state) {
  const long_track& t = shared_track();
  const edit e = edit(state.range(0));
  const size_t at = size_t(state.range(1)) * (kSegments - 1) / 2;
  const vq_sptr<zi_clip>& clip = t.clips[at];
  double subject = 0, rebuild = 0, vector = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    vq_sptr<zi_mtrack> m = zi_mtrack::create(t.track);
    apply(m.get(), e, clip, at);
    benchmark::DoNotOptimize(m->_track());
    subject += bench::seconds_since(t0);

    t0 = bench::clock_type::now();
    std::vector<vq_sptr<zi_segment>> segments;
    segments.reserve(t.dicts.size());
    for (const vq_sptr<zi_dict>& d : t.dicts) segments.push_back(zi_segment::create(d));
    benchmark::DoNotOptimize(zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}})));
    rebuild += bench::seconds_since(t0);

    t0 = bench::clock_type::now();
    std::vector<record> copy = t.records;
    splice(copy, e, at);
    benchmark::DoNotOptimize(copy.data());
    vector += bench::seconds_since(t0);
  }
  bench::report_pair(state, "edit", subject, "rebuild", rebuild, 1, 1e9, "ns");
  const double n = double(state.iterations());
  state.counters["vector_ns"] = vector / n * 1e9;
  state.counters["speed_vs_vector"] = vector / subject;
}
// Edits (insert_clip_at_index, remove_clip_ripple, insert_cut, trim_out, move_clip,
// shift_after) at the head (0), the middle (1) and the tail (2).
BENCHMARK(BM_TrackEdit)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// Appending n clips one by one to an empty editing copy, per clip, against
// appending the same records to a plain vector, in thread CPU time: the cost
// per clip should not grow with the track.
void BM_AppendClips(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  const vq_sptr<zi_clip> clip = shared_track().clips[0];
  double subject = 0, vector = 0;
  for (auto _ : state) {
    double t0 = bench::thread_seconds();
    vq_sptr<zi_mtrack> m = zi_mtrack::create();
    for (size_t i = 0; i < n; ++i) m->_append_clip(clip, 1.0);
    benchmark::DoNotOptimize(m.get());
    subject += bench::thread_seconds() - t0;
    t0 = bench::thread_seconds();
    std::vector<record> r;
    for (size_t i = 0; i < n; ++i) r.push_back({clip.get(), r.empty() ? 0.0 : r.back().end, (r.empty() ? 0.0 : r.back().end) + 1, 0, 1});
    benchmark::DoNotOptimize(r.data());
    vector += bench::thread_seconds() - t0;
  }
  bench::report_pair(state, "append", subject, "vector", vector, double(n), 1e9, "ns_per_clip");
}
BENCHMARK(BM_AppendClips)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
