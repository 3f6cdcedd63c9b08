// Clips and segments: a clip shows a library asset through its effect graph; a
// segment places a clip on a track.
//
// Time axes: track time (seconds on the track); clip time = track time - segment
// begin + segment src_in; graph time = clip time + the clip's "bgn".
// Both are immutable; their dictionaries are their whole state.
#pragma once
#include "vqbase/vq_effect.h"

// Media type bits of clips and tracks.
enum : uint32_t { kVqMediaVideo = 1, kVqMediaAudio = 2, kVqMediaText = 4 };

// "MediaTypeVideo" 1, "MediaTypeAudio" 2, "MediaTypeText" 4; anything else (or null) 1.
VQ_EXPORT uint32_t vq_media_type_bits(const vq_sptr<zi_string>& name);
// The name of bits 1, 2 or 4; "mediatype.unknown" for any other mask.
VQ_EXPORT vq_sptr<zi_string> vq_media_type_name(uint32_t bits);

class VQ_EXPORT zi_clip : public zi_node {
 public:
  static constexpr vq_v2lu kId{0x03fe1103f537ef49ull, 0x2e099ba29c7d0fefull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_clip"
  static const vq_sptr<zi_string>& kAudioGainKey();    // "audio_gain": f64, kept for the application
  static const vq_sptr<zi_string>& kBeginKey();        // "bgn": f64 media time the used range begins at
  static const vq_sptr<zi_string>& kEndKey();          // "end": f64 media time the used range ends at
  static const vq_sptr<zi_string>& kGraphKey();        // "graph": the effect graph
  static const vq_sptr<zi_string>& kHandleKey();       // "handle": the asset shown
  static const vq_sptr<zi_string>& kMediaTypeKey();    // "mediatype": a media type name
  static const vq_sptr<zi_string>& kSettingsKey();     // "settings": dict; "disabled" non-zero disables
  static const vq_sptr<zi_string>& kTitleKey();        // "title"
  static const vq_sptr<zi_string>& kTransitionKey();   // "transition": int32 1 marks a transition clip
  static const vq_sptr<zi_string>& kUIDKey();          // "uid": "%08x %08x %08x %08x"

  // Each merges the class defaults under the given entries; null only on no memory.
  static vq_sptr<zi_clip> create(const vq_sptr<zi_dict>& dict);
  static vq_sptr<zi_clip> create(const vq_sptr<zi_handle>& handle, const vq_sptr<zi_graph>& graph,
                                 const vq_sptr<zi_string>& mediatype);
  static vq_sptr<zi_clip> create(const vq_sptr<zi_string>& title, const vq_sptr<zi_handle>& handle);
  static vq_sptr<zi_clip> create(const vq_sptr<zi_handle>& handle, const vq_sptr<zi_graph>& graph,
                                 const vq_sptr<zi_string>& mediatype, vq_timestamp begin, vq_timestamp end);
  static vq_sptr<zi_clip> create(const vq_sptr<zi_handle>& handle, vq_timestamp begin, vq_timestamp end);

  // The node the clip's value comes from: its graph, else its asset input node.
  static vq_sptr<zi_pin> output_pin(const vq_sptr<zi_clip>& clip);

  explicit zi_clip(const vq_sptr<zi_dict>& state) : zi_node(state) {}

  virtual vq_sptr<zi_dict> _dict() const = 0;
  virtual double _begin() const = 0;
  virtual double _end() const = 0;
  virtual vq_sptr<zi_handle> _handle() const = 0;
  virtual vq_sptr<zi_graph> _graph() const = 0;
  virtual vq_sptr<zi_pin> _output() const = 0;
  virtual vq_sptr<zi_string> _mediatype() const = 0;
  virtual uint32_t _mediatype_bits() const = 0;
  virtual vq_sptr<zi_dict> _settings() const = 0;
  virtual vq_sptr<zi_string> _title() const = 0;
  virtual vq_sptr<zi_string> _uid() const = 0;
  // Whether the context's catalog holds a timeline as the object of the clip's asset.
  virtual bool _is_timeline(const vq_sptr<zi_context>& context) const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};

class VQ_EXPORT zi_segment : public zi_instance {
 public:
  static constexpr vq_v2lu kId{0x5fb08b113a56b649ull, 0x5dee7ab32cbd620dull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_segment"
  static const vq_sptr<zi_string>& kClipKey();         // "clip"
  static const vq_sptr<zi_string>& kBeginKey();        // "begin": track time it starts at
  static const vq_sptr<zi_string>& kEndKey();          // "end": track time it ends at (exclusive)
  static const vq_sptr<zi_string>& kSrcInKey();        // "src_in": clip time shown at begin
  static const vq_sptr<zi_string>& kSrcOutKey();       // "src_out": clip time at end
  static const vq_sptr<zi_string>& kDisabledKey();     // "disabled": int32, non-zero shows nothing
  static const vq_sptr<zi_string>& kLockedKey();       // "locked": int32, kept for the application
  static const vq_sptr<zi_string>& kMutedKey();        // "muted": int32, exactly 1 gives no sound
  // "$tmpdata": an object the segment keeps and every rebuilding edit carries over.
  static const vq_sptr<zi_string>& kTmpDataKey();

  static vq_sptr<zi_segment> create(const vq_sptr<zi_dict>& dict);
  static vq_sptr<zi_segment> create(const vq_sptr<zi_clip>& clip, vq_timestamp begin, vq_timestamp end,
                                    vq_timestamp src_in, vq_timestamp src_out);
  // src_in 0, src_out end - begin.
  static vq_sptr<zi_segment> create(const vq_sptr<zi_clip>& clip, vq_timestamp begin, vq_timestamp end);

  // The context's time is measured from the segment's begin. Null context -> null;
  // a null segment (or clip) contributes 0. A requested media range moves with the time.
  static vq_sptr<zi_context> clip_context(const vq_sptr<zi_segment>& segment, const vq_sptr<zi_context>& context);
  static vq_sptr<zi_context> graph_context(const vq_sptr<zi_segment>& segment, const vq_sptr<zi_context>& context);
  // The inverses: from clip time or graph time back to time since the segment's begin.
  static double from_clip_time(const vq_sptr<zi_segment>& segment, vq_timestamp t);
  static double from_graph_time(const vq_sptr<zi_segment>& segment, vq_timestamp t);

  virtual vq_sptr<zi_dict> _dict() const = 0;
  virtual vq_sptr<zi_clip> _clip() const = 0;
  virtual double _begin() const = 0;
  virtual double _end() const = 0;
  virtual double _src_in() const = 0;
  virtual double _src_out() const = 0;
  virtual vq_sptr<zi_object> _tmpdata() const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};
