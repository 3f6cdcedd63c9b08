// Track models over a 5,000-segment engine track:
//  - making the model, against making that engine track from its 5,000
//    segment dictionaries;
//  - one segment changed then committed, against a full rebuild (invalidate, base);
//  - the segments at the last segment's time, against std::upper_bound over the begins.
// Each pair runs in the same loop; allocations are C++ heap blocks (operator
// new) and engine blocks per iteration.

#include "timeline_model/VQTrackModel.h"

#include "vqbase/vq_dict_builder.h"

#include "../../vqbase/bench/paired_timing.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
// Counts calls from every thread, hence the atomic. Relaxed order is enough because only the total
// matters, and constant initialisation makes it usable by allocations that run before main.
std::atomic<uint64_t> gNews{0};
}

// Replaces the global operator new for the whole program, so allocations made inside Qt or the
// standard library through it count too. The default array form forwards here as well; direct
// malloc calls do not show up.
void *operator new(std::size_t n) {
  gNews.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for a failure below, so an empty request asks
  // for one byte.
  if (void *p = std::malloc(n ? n : 1))
    return p;
  throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms of delete must hand it back
// to free. Change one side and the other has to follow.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kSegments = 5000;

vq_sptr<zi_value> num(double v) { return zi_value::create(vq_type_float64, &v, 1); }

// Segment i runs from 2i to 2i + 2 and shows source 1 to 3 of its clip; segment 2, for example,
// covers 4 to 6. All the clips share one handle.
std::vector<vq_sptr<zi_dict>> segmentDicts() {
  std::vector<vq_sptr<zi_dict>> dicts;
  vq_sptr<zi_handle> handle = zi_handle::create();
  for (int i = 0; i < kSegments; ++i) {
    vq_sptr<zi_clip> clip = zi_clip::create(handle, 0.0, 100.0);
    dicts.push_back(vq_dict_of({{zi_segment::kClipKey(), clip},
                                {zi_segment::kBeginKey(), num(i * 2.0)},
                                {zi_segment::kEndKey(), num(i * 2.0 + 2)},
                                {zi_segment::kSrcInKey(), num(1)},
                                {zi_segment::kSrcOutKey(), num(3)}}));
  }
  return dicts;
}

// Also the timed reference for making a model, so its cost there includes creating all 5,000
// segments from their dictionaries.
vq_sptr<zi_track> trackFrom(const std::vector<vq_sptr<zi_dict>> &dicts) {
  std::vector<vq_sptr<zi_object>> segments;
  segments.reserve(dicts.size());
  for (const auto &d : dicts)
    segments.emplace_back(zi_segment::create(d));
  return zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)},
                                      {zi_track::kTimescaleKey(), num(25)}}));
}

// Adds up time and allocations over all the rounds of one side of a comparison; report then
// divides the counts by the number of iterations, so it belongs after the loop.
struct Counted {
  double seconds = 0;
  uint64_t news = 0, engine = 0;
  template <class F> void run(F &&f) {
    // The counters are read outside the two clock readings, so reading them is not part of the
    // time. What f creates and drops before it returns is, including the destruction of a local
    // model.
    const uint64_t n0 = gNews.load(), e0 = vq_thread_allocations();
    const auto t0 = bench::clock_type::now();
    f();
    seconds += bench::seconds_since(t0);
    news += gNews.load() - n0;
    engine += vq_thread_allocations() - e0;
  }
  void report(benchmark::State &state, const std::string &name) const {
    state.counters[name + "_new"] = double(news) / double(state.iterations());
    state.counters[name + "_engine_blocks"] = double(engine) / double(state.iterations());
  }
};

void BM_ModelFromTrack(benchmark::State &state) {
  const auto dicts = segmentDicts();
  const vq_sptr<zi_track> track = trackFrom(dicts);
  Counted model, reference;
  for (auto _ : state) {
    model.run([&] {
      VQTrackModel m(track);
      benchmark::DoNotOptimize(m.segments().data());
    });
    reference.run([&] { benchmark::DoNotOptimize(trackFrom(dicts).get()); });
  }
  bench::report_pair(state, "model", model.seconds, "track_create", reference.seconds, 1, 1e6, "us");
  model.report(state, "model");
  reference.report(state, "track_create");
}
BENCHMARK(BM_ModelFromTrack)->Unit(benchmark::kMillisecond);

void BM_CommitOneChange(benchmark::State &state) {
  VQTrackModel m(trackFrom(segmentDicts()));
  Counted commit, rebuild;
  double end = m.segments()[kSegments / 2]->end();
  uint64_t replaced = 0;
  for (auto _ : state) {
    // Keeps the track from before the commit alive. Without this reference its segments could be
    // freed and their addresses used again, and the pointer comparison below would prove nothing.
    vq_sptr<zi_track> before = m._track();
    // Moves on by one frame, 0.04 s, each round: 5,002.04, then 5,002.08. A repeated value would
    // leave no change to commit.
    end += 1.0 / 25;
    commit.run([&] {
      m.segments()[kSegments / 2]->setEnd(end);
      m.base();
      m.commitBase();
    });
    // Compares the engine segments by address, so a segment carried over unchanged counts as zero
    // and a newly made one as one, even if its contents are equal.
    vq_sptr<zi_array> a = before->_segments(), b = m._track()->_segments();
    for (uint64_t i = 0; i < a->_count(); ++i)
      replaced += a->_items()[i] != b->_items()[i];
    // Invalidating the model alone is not taken as enough: each segment is invalidated too, so
    // that base() has to build all of them again.
    rebuild.run([&] {
      m.invalidate();
      for (const auto &s : m.segments())
        s->invalidate();
      benchmark::DoNotOptimize(m.base().get());
    });
    m.commitBase(); // back in step for the next round (not timed)
  }
  bench::report_pair(state, "change_commit", commit.seconds, "full_rebuild", rebuild.seconds, 1, 1e6, "us");
  commit.report(state, "change_commit");
  rebuild.report(state, "full_rebuild");
  state.counters["segments_replaced_per_commit"] = double(replaced) / double(state.iterations());
}
BENCHMARK(BM_CommitOneChange)->Unit(benchmark::kMillisecond);

void BM_SegmentsAtLastTime(benchmark::State &state) {
  VQTrackModel m(trackFrom(segmentDicts()));
  std::vector<double> begins;
  for (const auto &s : m.segments())
    begins.push_back(s->bgn());
  // The last segment begins at 9,998, so this is 9,998.5, inside it and past every begin.
  const double t = m.segments().back()->bgn() + 0.5;
  // One lookup is short next to reading the clock, so a thousand share each pair of readings, and
  // the report divides by the same number.
  constexpr int kRepeats = 1000;
  double lookups = 0, reference = 0;
  size_t found = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    for (int i = 0; i < kRepeats; ++i)
      found += m.segmentsAtTime(t).size();
    lookups += bench::seconds_since(t0);
    t0 = bench::clock_type::now();
    for (int i = 0; i < kRepeats; ++i) {
      // Makes the compiler treat t as possibly changed on each pass. Otherwise it could do the
      // identical search once and reuse the answer.
      benchmark::DoNotOptimize(t);
      found += size_t(std::upper_bound(begins.begin(), begins.end(), t) - begins.begin()) > 0;
    }
    reference += bench::seconds_since(t0);
  }
  // Both loops add to this sum, and using it here keeps their results from being dropped as dead
  // code.
  benchmark::DoNotOptimize(found);
  bench::report_pair(state, "segmentsAtTime", lookups, "upper_bound", reference, kRepeats);
}
BENCHMARK(BM_SegmentsAtLastTime);

} // namespace
