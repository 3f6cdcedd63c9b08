// Tracks: one layer of a timeline, an ordered list of segments (by begin) and
// the transitions between them. Immutable; the value at a time is the sample of
// the segment there, or none in a gap.
#pragma once
#include "vqtimeline/vq_clip.h"

class VQ_EXPORT zi_track : public zi_node {
 public:
  static constexpr vq_v2lu kId{0xcd068f1739031762ull, 0xb2d494ef68c1e1a9ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_track"
  static const vq_sptr<zi_string>& kTimescaleKey();    // "timescale": f64 frame rate (editing grid)
  static const vq_sptr<zi_string>& kAudioGainKey();    // "audio_gain": f64, kept for the application
  static const vq_sptr<zi_string>& kSegmentsKey();     // "segments": array of segments by begin
  static const vq_sptr<zi_string>& kTransitionsKey();  // "transitions": array of transition records
  static const vq_sptr<zi_string>& kGraphKey();        // "graph": kept with the track, not evaluated
  static const vq_sptr<zi_string>& kMediaTypeKey();    // "mediatype"
  static const vq_sptr<zi_string>& kSettingsKey();     // "settings"
  static const vq_sptr<zi_string>& kDisabledKey();     // "disabled": int32, non-zero answers the plain value
  static const vq_sptr<zi_string>& kLockedKey();       // "locked": int32, kept for the application
  static const vq_sptr<zi_string>& kMutedKey();        // "muted": int32, non-zero asks no sound
  static const vq_sptr<zi_string>& kUIDKey();          // "uid"
  // Keys of a transition record.
  static const vq_sptr<zi_string>& kTransitionUnderKey();  // "transition.under": the earlier clip
  static const vq_sptr<zi_string>& kTransitionOverKey();   // "transition.over": the later clip

  // The class defaults merged under dict; null only on no memory.
  static vq_sptr<zi_track> create(const vq_sptr<zi_dict>& dict);

  explicit zi_track(const vq_sptr<zi_dict>& state) : zi_node(state) {}

  virtual vq_sptr<zi_dict> _dict() const = 0;
  // Begin of the first segment and end of the last; 0 without segments.
  virtual double _begin() const = 0;
  virtual double _end() const = 0;
  virtual vq_sptr<zi_string> _mediatype() const = 0;
  virtual uint32_t _mediatype_bits() const = 0;
  virtual vq_sptr<zi_array> _segments() const = 0;
  virtual vq_sptr<zi_dict> _settings() const = 0;
  virtual vq_sptr<zi_array> _transitions() const = 0;
  virtual vq_sptr<zi_graph> _graph() const = 0;
  virtual vq_sptr<zi_string> _uid() const = 0;
  // The first segment whose clip is clip or carries clip's uid; null when none.
  virtual vq_sptr<zi_segment> _segment_for_clip(const vq_sptr<zi_clip>& clip) const = 0;
  // The segments with begin <= t < end, in list order (the scan stops at the first later begin).
  virtual vq_sptr<zi_array> _segments_at_time(vq_timestamp t) const = 0;
  // The first record joining under and over (by identity); null when none.
  virtual vq_sptr<zi_dict> _transition_between(const vq_sptr<zi_clip>& under, const vq_sptr<zi_clip>& over) const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};

// Keys a track adds to the options when it evaluates a transition segment.
struct VQ_EXPORT vq_transition_keys {
  static const vq_sptr<zi_string>& kPrevBeginKey();  // "prev-start"
  static const vq_sptr<zi_string>& kPrevSrcInKey();  // "prev-srcIn"
  static const vq_sptr<zi_string>& kNextSrcInKey();  // "next-srcIn"
  static const vq_sptr<zi_string>& kPrevPinKey();    // "prev-pin"
  static const vq_sptr<zi_string>& kNextPinKey();    // "next-pin"
};
