// The editing copy of a track: a list of segments (by identity of their clips)
// and transition records, changed by the edits and turned back into a new
// immutable track with _track(). Not registered, not archived, one thread at a time.
//
// A clip's segment is the first whose clip is that very object. Inserting puts a
// segment before the first one whose begin is at or after its own; nothing
// re-sorts. With a usable "timescale" in the source dictionary the ripple
// removal, shift_after, insert_clips_at_time and cuts work on that frame grid.
#pragma once
#include <vector>

#include "vqtimeline/vq_mclip.h"
#include "vqtimeline/vq_track.h"

class VQ_EXPORT zi_mtrack final : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x6e4ecb59d1065306ull, 0x6ba3a0a7a256a999ull};

  static vq_sptr<zi_mtrack> create();
  static vq_sptr<zi_mtrack> create(const vq_sptr<zi_dict>& dict);
  static vq_sptr<zi_mtrack> create(const vq_sptr<zi_track>& track);

  // Queries.
  virtual vq_sptr<zi_segment> _segment_for_clip(const vq_sptr<zi_clip>& clip) const;
  virtual vq_sptr<zi_array> _segments_at_time(double t) const;
  virtual vq_sptr<zi_clip> _previous_clip(const vq_sptr<zi_clip>& clip) const;
  virtual vq_sptr<zi_clip> _next_clip(const vq_sptr<zi_clip>& clip) const;
  // b's begin minus a's end; 0 when either is null or not on the track.
  virtual double _gap_between(const vq_sptr<zi_clip>& a, const vq_sptr<zi_clip>& b) const;
  // The end of the last segment ending at or before t and the begin of the first
  // beginning after it (twice the former when none does).
  virtual void _gap_at_time(double t, double* begin, double* end) const;

  // Conversion.
  virtual vq_sptr<zi_dict> _dict() const;
  virtual vq_sptr<zi_track> _track() const;
  virtual void _nop() {}

  // Insertion, removal, replacement.
  virtual void _remove_clip(const vq_sptr<zi_clip>& clip);
  virtual void _remove_clip_ripple(const vq_sptr<zi_clip>& clip);
  virtual vq_sptr<zi_clip> _append_clip(const vq_sptr<zi_clip>& clip, double duration);
  virtual vq_sptr<zi_clip> _insert_clip(const vq_sptr<zi_clip>& clip, double begin, double end);
  virtual vq_sptr<zi_clip> _insert_clip_at_index(const vq_sptr<zi_clip>& clip, uint64_t index);
  virtual vq_sptr<zi_segment> _add_segment(const vq_sptr<zi_segment>& segment);
  virtual vq_sptr<zi_array> _insert_clips_at_time(const vq_sptr<zi_array>& segments, double t);
  virtual vq_sptr<zi_clip> _replace_clip_dict(const vq_sptr<zi_clip>& clip, const vq_sptr<zi_clip>& new_clip);
  virtual void _replace_segment(const vq_sptr<zi_segment>& segment, const vq_sptr<zi_segment>& new_segment);

  // Moving and shifting.
  virtual vq_sptr<zi_segment> _move_clip(const vq_sptr<zi_clip>& clip, double begin, double end);
  virtual vq_sptr<zi_segment> _set_clip_range(const vq_sptr<zi_clip>& clip, double begin, double end);
  virtual void _shift_all(double offset);
  virtual void _shift_after(const vq_sptr<zi_clip>& clip, double offset);
  virtual void _shift_before(const vq_sptr<zi_clip>& clip, double offset);

  // Trims, rolls, slides and slips (plain seconds). -1 for set_begin / set_end
  // lengthens the clip by its own length at that edge. A touching neighbour's
  // edge follows (roll); set_in, set_out and move_by go through _move_clip.
  virtual void _set_begin(const vq_sptr<zi_clip>& clip, double t);
  virtual void _set_end(const vq_sptr<zi_clip>& clip, double t);
  virtual void _trim_in(const vq_sptr<zi_clip>& clip, double t);
  virtual void _trim_out(const vq_sptr<zi_clip>& clip, double t);
  virtual void _set_in(const vq_sptr<zi_clip>& clip, double t);
  virtual void _set_out(const vq_sptr<zi_clip>& clip, double t);
  virtual void _move_by(const vq_sptr<zi_clip>& clip, double offset);
  virtual void _slip(const vq_sptr<zi_clip>& clip, double offset);
  virtual void _slide(const vq_sptr<zi_clip>& clip, double t);
  virtual void _extend_out_ripple(const vq_sptr<zi_clip>& clip, double t);

  // Cuts.
  virtual void _insert_cut(double t);
  // The segments between a and b, cut free and taken out (a gap is left); null
  // for an empty track or one whose first segment begins after b.
  virtual vq_sptr<zi_track> _extract_range(double a, double b);

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_mtrack, zi_object>(this, id); }

  explicit zi_mtrack(const vq_sptr<zi_dict>& source);

 private:
  size_t index_of(const zi_clip* clip) const;  // npos when absent
  size_t position_for(double begin) const;     // before the first begin at or after
  size_t extent_position_for(double begin);    // the same, by the running extent (learnt when unknown)
  // Every edit but _add_segment forgets the running extent (see extent_).
  void changed() { extent_known_ = false; }
  void learn_extent();
  void extend_from(size_t from);
  static vq_sptr<zi_dict> transition_record(const vq_sptr<zi_clip>& under, const vq_sptr<zi_clip>& over);
  double rate() const;                         // 0 without a usable frame grid
  void rebuild(size_t i, double begin, double end);
  // Keeps or makes the record of the pair, searching the records from `from` on.
  void ensure_transition(const vq_sptr<zi_clip>& under, const vq_sptr<zi_clip>& over, size_t from = 0);
  size_t place_moved(size_t i, const vq_sptr<zi_segment>& moved);
  void roll_begin(const vq_sptr<zi_clip>& clip, double t, bool lengthen, bool move_source);
  void roll_end(const vq_sptr<zi_clip>& clip, double t, bool lengthen);
  // Cuts at a and b (a <= b) and takes the segments between the cuts out.
  std::vector<vq_sptr<zi_segment>> cut_out(double a, double b);

  vq_sptr<zi_dict> source_;
  std::vector<vq_sptr<zi_segment>> segments_;
  std::vector<vq_sptr<zi_dict>> transitions_;
  vq_sptr<zi_graph> graph_;
  uint32_t mediatype_ = kVqMediaVideo;
  // While known: per entry, the largest begin and the largest end up to it
  // (vq_time_compare's order). Adding segments in time order (edit-list import)
  // then neither scans for the place nor for the overlaps.
  bool extent_known_ = false;
  std::vector<double> max_begin_upto_, max_end_upto_;
};
