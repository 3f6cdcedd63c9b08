// Audio files through FFmpeg: a probe that indexes a file's first audio stream
// once (exact length, packet positions), and readers that deliver its frames as
// 32-bit float stereo at a chosen rate from any position, equal to what one
// read of the whole file gives there.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct AVFormatContext;

namespace vq_audio {

// One packet of the stream, in file order.
struct packet {
  int64_t pts;         // in the stream's time base, as demuxed
  int64_t pos;         // byte position (-1 when unknown)
  int64_t out_start;   // file-rate output frame of its first kept sample
  uint32_t keep_from;  // kept decoded samples: [keep_from, keep_to)
  uint32_t keep_to;
};

// What a file is, found once per path.
struct probe {
  bool opened = false;
  std::string error;
  double rate = 0;
  uint32_t channels = 0, bits = 0;
  bool is_float = false;
  std::string codec;    // four characters: "lpcm", "aac ", ".mp3", ...
  int64_t frames = 0;   // exact length at the file's rate
  bool byte_seek = false;  // the demuxer's timestamp seeks are estimates
  int stream = -1;
  std::vector<packet> packets;
  // (byte position, packet index) sorted by position: files may store packets out of order.
  std::vector<std::pair<int64_t, size_t>> by_position;
};

// A file as its probe left it open, for the first reader to take instead of
// opening and probing it again.
class open_file {
 public:
  open_file() = default;
  explicit open_file(AVFormatContext* fmt) : fmt_(fmt) {}
  ~open_file();
  open_file(open_file&& other) noexcept : fmt_(std::exchange(other.fmt_, nullptr)) {}
  open_file& operator=(open_file&& other) noexcept;
  AVFormatContext* release() { return std::exchange(fmt_, nullptr); }

 private:
  AVFormatContext* fmt_ = nullptr;
};

// Opens and indexes path (a plain file path, never a URL). With keep, a file
// that opened as sound is left open there.
std::shared_ptr<const probe> probe_file(const std::string& path, open_file* keep = nullptr);

// The file extensions read as audio, lower case.
const std::vector<std::string>& extensions();

// One read position over a probed file: its own demuxer, decoder and resampler.
class reader {
 public:
  // Reads path through opened when given (it must be the probe's own file).
  reader(const std::string& path, std::shared_ptr<const probe> file, double out_rate, open_file opened = {});
  ~reader();
  reader(const reader&) = delete;
  reader& operator=(const reader&) = delete;

  bool ok() const;
  // Frames at the output rate.
  int64_t length() const;
  // The next read starts at output frame (from 0; beyond the end reads nothing).
  void seek(int64_t frame);
  // Up to count stereo float frames into out; the frames obtained (fewer at the end).
  int64_t read(float* out, int64_t count);

 private:
  struct state;
  std::unique_ptr<state> s_;
};

}  // namespace vq_audio
