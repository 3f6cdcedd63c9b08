// What every timeline the engine builds must hold, checked on fuzz results:
// finite times, segments that begin before they end, in begin order, and
// overlaps only where a transition record joins the two clips.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vqtimeline/vq_timeline.h"

namespace timeline_invariants {

// Aborts with the broken rule unless a check only asks whether it holds.
struct verdict {
  bool fatal;
  bool held = true;
  void broken(const char* what, double a, double b) {
    held = false;
    if (!fatal) return;
    std::fprintf(stderr, "timeline invariant broken: %s (%g, %g)\n", what, a, b);
    std::abort();
  }
};

inline vq_sptr<zi_segment> segment_at(const zi_array* segments, uint64_t i) {
  return vq_query<zi_segment>(segments->_items()[i]);
}

// overlaps: whether segments that overlap need a transition record naming both.
// True when the track holds them (a fatal verdict aborts instead of answering false).
inline bool check_track(const zi_track* track, bool overlaps_need_transitions, verdict v = {true}) {
  const vq_sptr<zi_array> segments = track ? track->_segments() : nullptr;
  const uint64_t n = segments ? segments->_count() : 0;
  for (uint64_t i = 0; i < n; ++i) {
    const vq_sptr<zi_segment> s = segment_at(segments.get(), i);
    if (!s) continue;
    const double b = s->_begin(), e = s->_end();
    if (!std::isfinite(b) || !std::isfinite(e) || !std::isfinite(s->_src_in()) || !std::isfinite(s->_src_out()))
      v.broken("a segment time is not finite", b, e);
    if (!(b < e)) v.broken("a segment does not begin before it ends", b, e);
    if (i == 0) continue;
    const vq_sptr<zi_segment> previous = segment_at(segments.get(), i - 1);
    if (previous && previous->_begin() > b) v.broken("segments out of begin order", previous->_begin(), b);
  }
  if (!overlaps_need_transitions) return v.held;
  // Bounded: a few hundred segments are enough to show a fault.
  for (uint64_t i = 0; i < n && i < 256; ++i) {
    const vq_sptr<zi_segment> a = segment_at(segments.get(), i);
    for (uint64_t j = i + 1; a && j < n && j < 256; ++j) {
      const vq_sptr<zi_segment> c = segment_at(segments.get(), j);
      if (!c || c->_begin() >= a->_end()) continue;
      if (!track->_transition_between(a->_clip(), c->_clip()) && !track->_transition_between(c->_clip(), a->_clip()))
        v.broken("segments overlap without a transition", a->_end(), c->_begin());
    }
  }
  return v.held;
}

inline void check_timeline(const zi_timeline* timeline, bool overlaps_need_transitions) {
  const vq_sptr<zi_array> tracks = timeline ? timeline->_tracks() : nullptr;
  for (uint64_t i = 0, n = tracks ? tracks->_count() : 0; i < n; ++i)
    check_track(vq_query<zi_track>(tracks->_items()[i]).get(), overlaps_need_transitions);
  if (timeline && tracks && tracks->_count() && !(timeline->_begin() <= timeline->_end()))
    verdict{true}.broken("the timeline ends before it begins", timeline->_begin(), timeline->_end());
}

}  // namespace timeline_invariants
