// Media descriptions (the combined information of a file's video and audio
// streams) and media paths (plain paths, or numbered image sequences written
// as prefix[first:last@rate]suffix, e.g. /a/b/shot_[0001:0240@23.976].exr).
#pragma once
#include <cstdint>

#include "vqbase/vq_event.h"
#include "vqbase/vq_uniq.h"

// A parsed media path; unique per path.
class VQ_EXPORT zi_media_path : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0x7124f3d84f947a80ull, 0x7910084b3a5c2ea0ull};

  explicit zi_media_path(const vq_sptr<zi_dict>& descriptor) : zi_uniq(descriptor) {}

  // The file of frame (clamped to the sequence's frames), retained; a plain path
  // answers itself for every frame.
  virtual vq_sptr<zi_string> _path_for_frame(int64_t frame) = 0;
  // _path_for_frame of the frame nearest to time at the path's rate.
  virtual vq_sptr<zi_string> _path_at_time(double time) = 0;
  virtual int64_t _first_frame() = 0;
  virtual int64_t _last_frame() = 0;
  // first / rate and (last + 1) / rate.
  virtual double _start_time() = 0;
  virtual double _end_time() = 0;
  // Borrowed strings; the shared empty string when not found.
  virtual const vq_sptr<zi_string>& _extension() = 0;
  virtual const vq_sptr<zi_string>& _prefix() = 0;
  virtual const vq_sptr<zi_string>& _name() = 0;
  // Zero-padding width of frame numbers; 0 for none.
  virtual uint8_t _digits() = 0;
  // The path as given (borrowed).
  virtual const vq_sptr<zi_string>& _path() = 0;
  virtual uint32_t _is_sequence() = 0;
  virtual const vq_sptr<zi_string>& _suffix() = 0;
  // Frames per second: 24 unless the path names a rate.
  virtual double _rate() = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_media_path, zi_uniq>(this, id); }
};

// A file's video and audio streams, opened once; unique per path.
class VQ_EXPORT zi_media : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0x6bf1bc2c93d7d1f4ull, 0xb6dc2a0de9652f3cull};

  explicit zi_media(const vq_sptr<zi_dict>& descriptor) : zi_uniq(descriptor) {}

  // The opened streams' information merged, audio first so that the video's
  // path, time range and types win (retained); null when no stream opened.
  // Waits until every stream's decoder has opened.
  virtual vq_sptr<zi_dict> _info() = 0;
  // The media path's name (borrowed).
  virtual const vq_sptr<zi_string>& _name() = 0;
  // Completes once the streams have opened (retained).
  virtual vq_sptr<zi_event> _event() = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_media, zi_uniq>(this, id); }
};

// The description of the media at path (retained), null for a null path.
VQ_EXPORT vq_sptr<zi_media> vq_media_info_create(const vq_sptr<zi_string>& path);
// Lets go of the media kept open for path and makes what is asked for next
// read the file anew, even a file put in its place with the same size and
// times. Media still in use go on as they are.
VQ_EXPORT void vq_media_forget(const vq_sptr<zi_string>& path);
// The parsed path (retained), null for a null path.
VQ_EXPORT vq_sptr<zi_media_path> vq_media_path_create(const vq_sptr<zi_string>& path);
// Lets go of what movie reading keeps for a next request: playback decoders
// nobody holds, the codec memory of idle decoders (their files stay open) and
// the pooled picture blocks, and the free blocks the allocator keeps for
// reuse. For when playback stops or an export ends; the next request opens
// again what it needs.
VQ_EXPORT void vq_media_release_idle();
// The run whose requests named scheduler (MediaSchedulerKey) is over: the
// movie streams made for it serve what was asked, then let go of their
// files, codecs and pictures, also those whose frames are still held (the
// picture shown when playback stopped). Frames asked for with that scheduler
// afterwards come empty. Returns once they have let go.
VQ_EXPORT void vq_media_end_schedule(const zi_object* scheduler);
