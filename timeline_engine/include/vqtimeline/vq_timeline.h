// Timelines: tracks stacked and passed through the timeline's own graph. The
// value at a time is the tracks' pictures blended (last track first), their
// sounds mixed, through the graph with "isTimeline" set. Immutable.
#pragma once
#include "vqtimeline/vq_track.h"

class VQ_EXPORT zi_timeline : public zi_node {
 public:
  static constexpr vq_v2lu kId{0xa99e6ca4e261c912ull, 0x0cddee05aff806f3ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_timeline"
  static const vq_sptr<zi_string>& kGraphKey();        // "graph"
  static const vq_sptr<zi_string>& kTimescaleKey();    // "timescale"
  static const vq_sptr<zi_string>& kTracksKey();       // "tracks"

  // The class defaults merged under dict; null only on no memory.
  static vq_sptr<zi_timeline> create(const vq_sptr<zi_dict>& dict);
  // A copy with another graph, re-created by class name (a subclass stays itself).
  static vq_sptr<zi_timeline> create(const vq_sptr<zi_timeline>& timeline, const vq_sptr<zi_graph>& graph);
  // Every segment (tracks in order, segments in order) whose clip has handle (identity).
  static vq_sptr<zi_array> find_segments(const vq_sptr<zi_timeline>& timeline, const vq_sptr<zi_handle>& handle);
  // The clips of those segments.
  static vq_sptr<zi_array> find_clips(const vq_sptr<zi_timeline>& timeline, const vq_sptr<zi_handle>& handle);
  static bool handle_used(const vq_sptr<zi_timeline>& timeline, const vq_sptr<zi_handle>& handle);
  // A new timeline and one track, both made from dict.
  static vq_sptr<zi_timeline> boilerplate(const vq_sptr<zi_dict>& dict);

  explicit zi_timeline(const vq_sptr<zi_dict>& state) : zi_node(state) {}

  virtual vq_sptr<zi_dict> _dict() const = 0;
  // Smallest track begin and largest track end; 0 without tracks.
  virtual double _begin() const = 0;
  virtual double _end() const = 0;
  virtual vq_sptr<zi_graph> _graph() const = 0;
  virtual vq_sptr<zi_array> _tracks() const = 0;
  // Distinct non-null clip handles, in order of first use.
  virtual vq_sptr<zi_array> _handles() const = 0;
  // Clips using handle; null (not empty) when none.
  virtual vq_sptr<zi_array> _clips_for_handle(const vq_sptr<zi_handle>& handle) const = 0;
  virtual vq_sptr<zi_segment> _segment_for_clip(const vq_sptr<zi_clip>& clip) const = 0;
  virtual vq_sptr<zi_track> _track_for_clip(const vq_sptr<zi_clip>& clip) const = 0;
  // other's editing copy with this timeline's tracks added, as a new timeline.
  virtual vq_sptr<zi_timeline> _appended_to(const vq_sptr<zi_timeline>& other) const;
  // Every track re-created from its dictionary through its editing copy.
  virtual vq_sptr<zi_timeline> _rebuilt() const;

  // Answers the timeline identifier for every class derived from the interface.
  vq_sptr<zi_object> _query(vq_v2lu id) override;
};
