// The editing copy of a timeline: its tracks as a list of immutable tracks;
// _timeline() re-creates a timeline of the source's own class.
#pragma once
#include <vector>

#include "vqtimeline/vq_mtrack.h"
#include "vqtimeline/vq_timeline.h"

class VQ_EXPORT zi_mtimeline final : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x53d6a52d1bfe99ceull, 0xa6cf03857e644d05ull};

  static vq_sptr<zi_mtimeline> create(const vq_sptr<zi_timeline>& timeline);
  static vq_sptr<zi_mtimeline> create(const vq_sptr<zi_dict>& dict);

  // By class name from _dict(); null when that makes no timeline.
  virtual vq_sptr<zi_timeline> _timeline() const;
  virtual vq_sptr<zi_dict> _dict() const;
  virtual double _begin() const;
  virtual double _end() const;
  virtual vq_sptr<zi_track> _track_for_clip(const vq_sptr<zi_clip>& clip) const;
  // Appends a new track made from track's dictionary and returns it.
  virtual vq_sptr<zi_track> _add_track(const vq_sptr<zi_track>& track);
  virtual vq_sptr<zi_array> _add_tracks(const vq_sptr<zi_array>& tracks);
  // Inserts track itself, index places from the end: 0 appends, -1 before the last, 1 first.
  virtual void _insert_track(const vq_sptr<zi_track>& track, int64_t index);
  virtual void _insert_cut(double t);
  virtual vq_sptr<zi_track> _remove_clip(const vq_sptr<zi_clip>& clip);
  virtual vq_sptr<zi_track> _remove_track(const vq_sptr<zi_track>& track);
  virtual void _replace_track(const vq_sptr<zi_track>& old_track, const vq_sptr<zi_track>& new_track);
  virtual void _shift_all(double offset);
  virtual void _remove_empty_tracks();

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_mtimeline, zi_object>(this, id); }

  explicit zi_mtimeline(const vq_sptr<zi_dict>& source);

 private:
  template <class Edit>
  void edit_every_track(Edit edit);

  vq_sptr<zi_dict> source_;
  std::vector<vq_sptr<zi_track>> tracks_;
  vq_sptr<zi_graph> graph_;
};
