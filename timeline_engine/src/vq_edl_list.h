// The edit list as read: records that the text and XML readers fill and that
// zi_edl turns into engine values. Private to the importer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "vqbase/vq_string.h"

enum class edl_clip_kind : uint32_t { cut, dissolve, unknown };
enum class edl_media_kind : uint32_t { video, audio, black };

struct edl_source {
  vq_sptr<zi_string> file;  // none for black; merges compare it by identity
  edl_media_kind type = edl_media_kind::black;
  double start = 0;
  double end = 0;
};

struct edl_clip {
  double start = 0;
  double end = 0;
  edl_clip_kind type = edl_clip_kind::unknown;
  vq_sptr<zi_string> event_name;
  std::shared_ptr<edl_source> source;
  std::shared_ptr<edl_source> source_b;

  // A copy with copies of its sources (the file-name objects are kept).
  edl_clip deep_copy() const;
};

constexpr int kEdlMaxTracks = 10;

enum class edl_format : uint32_t { none = 0, text = 1, xml = 2 };

class edl_list {
 public:
  explicit edl_list(const char* path);

  edl_format format = edl_format::none;
  vq_sptr<zi_string> title;
  int32_t event_count = 0;
  bool read = false;
  double frame_rate = 0;
  int32_t video_count = 0;
  int32_t audio_count = 0;
  std::vector<edl_clip> video[kEdlMaxTracks];
  std::vector<edl_clip> audio[kEdlMaxTracks];

  void add_video_track() { if (video_count < kEdlMaxTracks) ++video_count; }
  void add_audio_track() { if (audio_count < kEdlMaxTracks) ++audio_count; }
  void add_media(const vq_sptr<zi_string>& name);
  const std::vector<vq_sptr<zi_string>>& media();
  void read_list();

  int read_edl();
  int read_xmeml();
  // Puts a clip on every track of a channel mask (one nibble per track).
  void add_clip(const edl_clip& clip, uint32_t mask);
  int remove_empty_tracks();

 private:
  std::string path_;
  std::vector<vq_sptr<zi_string>> media_;
  std::unordered_set<std::string> media_seen_;
  void collect_text_media();
};
