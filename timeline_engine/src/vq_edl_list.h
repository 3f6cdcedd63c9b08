// The edit list as read: records that the text and XML readers fill and that
// zi_edl turns into engine values. Plain counted objects private to the
// importer: not registered, not archived.
#pragma once
#include <cstdint>
#include <new>
#include <utility>
#include <string>
#include <unordered_set>
#include <vector>

#include "vqbase/vq_object.h"
#include "vqbase/vq_string.h"

enum class edl_clip_kind : uint32_t { cut, dissolve, unknown };
enum class edl_media_kind : uint32_t { video, audio, black };

// The media of a clip.
class zi_edl_source final : public zi_object {
 public:
  vq_sptr<zi_string> file;  // none for black; merges compare it by identity
  edl_media_kind type = edl_media_kind::black;
  double start = 0;
  double end = 0;

  // Another record with the same fields (the file-name object is kept).
  vq_sptr<zi_edl_source> copy() const;
};

// One clip of a track.
class zi_edl_clip final : public zi_object {
 public:
  double start = 0;
  double end = 0;
  edl_clip_kind type = edl_clip_kind::unknown;
  vq_sptr<zi_string> event_name;
  vq_sptr<zi_edl_source> source;
  vq_sptr<zi_edl_source> source_b;
  long line = 0;  // of the list, where it was read

  // A copy with copies of its sources (the file-name objects are kept).
  vq_sptr<zi_edl_clip> deep_copy() const;
};

// A new record; running out of memory for one ends the import like any other
// allocation of the readers.
template <class T, class... Args>
vq_sptr<T> edl_new(Args&&... args) {
  vq_sptr<T> made = vq_new<T>(std::forward<Args>(args)...);
  if (!made) throw std::bad_alloc();
  return made;
}

constexpr int kEdlMaxTracks = 10;

enum class edl_format : uint32_t { none = 0, text = 1, xml = 2 };

// The list as read; one lives for one zi_edl::_init.
class zi_medl final : public zi_object {
 public:
  explicit zi_medl(const char* path);

  edl_format format = edl_format::none;
  vq_sptr<zi_string> title;
  int32_t event_count = 0;
  bool read = false;
  double frame_rate = 0;
  int32_t video_count = 0;
  int32_t audio_count = 0;
  std::vector<vq_sptr<zi_edl_clip>> video[kEdlMaxTracks];
  std::vector<vq_sptr<zi_edl_clip>> audio[kEdlMaxTracks];

  void _add_video_track() { if (video_count < kEdlMaxTracks) ++video_count; }
  void _add_audio_track() { if (audio_count < kEdlMaxTracks) ++audio_count; }
  void _add_media(const vq_sptr<zi_string>& name);
  const std::vector<vq_sptr<zi_string>>& _media();
  void _read();

  int _read_edl();
  // The text of a text list as UTF-8, read and decoded once; null when the file
  // cannot be read or is in an encoding the reader does not take (one error line).
  const std::string* text();
  int _read_xmeml();
  // Lets go of the text and the media-name index once reading is done.
  void _forget_text();
  // Puts a clip on every track of a channel mask (one nibble per track).
  void _add_clip(const vq_sptr<zi_edl_clip>& clip, uint32_t mask);
  int _remove_empty_tracks();

 private:
  std::string path_;
  std::vector<vq_sptr<zi_string>> media_;
  std::unordered_set<std::string> media_seen_;
  bool text_loaded_ = false;
  bool text_ok_ = false;
  std::string text_;
  void collect_text_media();
};
