// Time lookups over a track's segment list.
#include "vq_segment_index.h"

#include <algorithm>
#include <cmath>

namespace vq_timeline {

// Turns a track's segment array into plain records once, then answers time queries from them. The
// constructor decides whether the list is well formed; if so it builds a running maximum of the
// ends, so bounds can narrow a query to a slice by two binary searches, and otherwise the slice is
// the whole list. The lookups then test each entry in the slice with vq_time_compare. Records
// borrow their segments, and returned entry pointers point into the index, so the array must
// outlive the index and the index its results.
segment_index::segment_index(const zi_array* segments) {
  uint64_t n = segments ? segments->_count() : 0;
  entries_.reserve(n);
  bool well_formed = true;
  for (uint64_t i = 0; i < n; ++i) {
    vq_sptr<zi_segment> segment = vq_query<zi_segment>(segments->_items()[i]);
    if (!segment) continue;
    entry e{segment.get(), i, segment->_begin(), segment->_end()};
    if (!std::isfinite(e.begin) || !std::isfinite(e.end) || e.end < e.begin ||
        (!entries_.empty() && e.begin < entries_.back().begin))
      well_formed = false;
    entries_.push_back(e);
  }
  fast_ = well_formed;
  if (!fast_) return;
  max_end_.reserve(entries_.size());
  double running = -INFINITY;
  // Overlapping segments can have ends out of order, but their running maximum never falls: ends
  // 10, 4, 12 give 10, 10, 12, which can be searched.
  for (const entry& e : entries_) max_end_.push_back(running = std::max(running, e.end));
}

void segment_index::bounds(double after, bool after_inclusive, double before, bool before_inclusive, size_t* lo,
                           size_t* hi) const {
  if (!fast_) {
    *lo = 0;
    *hi = entries_.size();
    return;
  }
  // Entries before lo end too early for anything at or after `after`.
  auto lo_it = after_inclusive ? std::lower_bound(max_end_.begin(), max_end_.end(), after)
                               : std::upper_bound(max_end_.begin(), max_end_.end(), after);
  auto hi_it = before_inclusive
                   ? std::upper_bound(entries_.begin(), entries_.end(), before,
                                      [](double t, const entry& e) { return t < e.begin; })
                   : std::lower_bound(entries_.begin(), entries_.end(), before,
                                      [](const entry& e, double t) { return e.begin < t; });
  *lo = static_cast<size_t>(lo_it - max_end_.begin());
  *hi = static_cast<size_t>(hi_it - entries_.begin());
}

std::vector<const segment_index::entry*> segment_index::at_time(double t) const {
  std::vector<const entry*> found;
  size_t lo, hi;
  bounds(t, false, t, true, &lo, &hi);
  for (size_t i = lo; i < hi; ++i) {
    const entry& e = entries_[i];
    // The slice can hold entries already over: with segments 0-10 and 2-4, t = 5 keeps both, and
    // this test drops the second.
    if (vq_time_compare(e.end, t) <= 0) continue;
    if (vq_time_compare(e.begin, t) > 0) break;
    found.push_back(&e);
  }
  return found;
}

const segment_index::entry* segment_index::first_at(double t) const {
  size_t lo, hi;
  bounds(t, false, t, true, &lo, &hi);
  for (size_t i = lo; i < hi; ++i) {
    const entry& e = entries_[i];
    if (vq_time_compare(e.end, t) <= 0) continue;
    // The tests and their order match at_time, which keeps this its first result.
    if (vq_time_compare(e.begin, t) > 0) return nullptr;
    return &e;
  }
  return nullptr;
}

std::vector<double> segment_index::split_points(double start, double end) const {
  std::vector<double> points;
  if (vq_time_compare(end, start) <= 0) return points;
  auto inside = [&](double p) { return vq_time_compare(p, start) >= 0 && vq_time_compare(p, end) < 0; };
  size_t lo, hi;
  bounds(start, true, end, false, &lo, &hi);
  for (size_t i = lo; i < hi; ++i) {
    if (inside(entries_[i].begin)) points.push_back(entries_[i].begin);
    if (inside(entries_[i].end)) points.push_back(entries_[i].end);
  }
  // Sorting brings equal points together for unique. Segments 0-4 and 4-9 over [4, 9) give 4
  // twice, kept once, while 9 is left out.
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

}  // namespace vq_timeline
