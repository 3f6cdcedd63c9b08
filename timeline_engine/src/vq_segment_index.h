// A track's segments as plain records for the time lookups. When the list is
// well formed (finite times, begins ascending, no segment ending before it
// begins) the lookups use binary searches; otherwise they scan as the list reads.
#pragma once
#include <vector>

#include "vqtimeline/vq_clip.h"

namespace vq_timeline {

class segment_index {
 public:
  struct entry {
    zi_segment* segment;  // borrowed from the track's array
    uint64_t position;    // index in that array
    double begin, end;
  };

  explicit segment_index(const zi_array* segments);

  // Entries with begin <= t < end, in list order.
  std::vector<const entry*> at_time(double t) const;
  // The first of at_time(t), or null.
  const entry* first_at(double t) const;
  // The begins and ends lying in [start, end), ascending, without repeats.
  std::vector<double> split_points(double start, double end) const;
  bool empty() const { return entries_.empty(); }

 private:
  // [lo, hi): the entries that can end after `after` and begin before `before`.
  void bounds(double after, bool after_inclusive, double before, bool before_inclusive, size_t* lo,
              size_t* hi) const;

  std::vector<entry> entries_;
  std::vector<double> max_end_;  // running maximum of the ends (fast path only)
  bool fast_ = false;
};

}  // namespace vq_timeline
