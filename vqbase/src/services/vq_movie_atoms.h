// Movie atoms the demuxer does not report.
#pragma once
#include <cstdint>
#include <string>

namespace vq_movie {

// What the first video track's atoms say beyond the demuxer's view.
struct video_track_atoms {
  // The 'gama' atom of the first sample description.
  bool has_gamma = false;
  double gamma = 0;
  // The media header's time scale as stored (the demuxer turns 0 into 1).
  bool has_time_scale = false;
  uint32_t time_scale = 0;
  // The sample table's timing ('stts'), samples of no duration left out: a
  // trailing zero-length sample, as some writers leave it, must not raise the
  // average rate. Both 0 when the table is missing, empty or unreadable.
  uint64_t timed_samples = 0;
  uint64_t timed_duration = 0;  // in the media's time scale
};

video_track_atoms read_video_track_atoms(const std::string& path);

}  // namespace vq_movie
