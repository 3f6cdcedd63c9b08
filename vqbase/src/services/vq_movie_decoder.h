// Movie reading: the loader (one per file), the decoder (one per file and
// decoding mode, opened on the "vqbase - Movie Open" port) and the frame (one
// per decoder and frame time). Frames decode through the random-access reader
// (on the pool for 8-bit frames, on the asking thread for 16-bit ones) or, for
// a decoder made with a scheduler, through its playback stream. A decoder for
// a single picture opens and decodes on the asking thread and is not kept.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vq_movie_reader.h"
#include "vqbase/vq_ycbcr_planes.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_pbo_loader.h"

class zi_avf_stream;
class zi_avf_decoder;

class zi_avf_loader final : public zi_pbo_loader {
 public:
  static constexpr vq_v2lu kId{0x1952b0e98200a8fbull, 0xdcaef93cae88fe80ull};
  explicit zi_avf_loader(const vq_sptr<zi_dict>& descriptor);
  vq_sptr<zi_pbo_decoder> _decoder(const vq_sptr<zi_dict>& request) override;
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_avf_loader, zi_pbo_loader>(this, id); }

 private:
  vq_sptr<zi_pbo_path_info> path_info_;
};

class zi_avf_frame final : public _zi_pbo, public vq_ycbcr::source {
 public:
  static constexpr vq_v2lu kId{0xd0002cf1f85111abull, 0x8080a35ee6ed11ddull};
  explicit zi_avf_frame(const vq_sptr<zi_dict>& descriptor);
  ~zi_avf_frame() override;

  vq_sptr<zi_event> _event() override { return event_; }
  vq_pixbuf _buffer() override;
  vq_sptr<zi_dict> _info() override;
  vq_sptr<zi_event> _info_event() override;
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_avf_frame, _zi_pbo>(this, id); }

  // The frame time as an exact rational of the decoder's time base.
  vq_movie::exact_time requested() const { return requested_; }
  double requested_seconds() const { return double(requested_.value) / requested_.time_base; }
  // Converts a decoded frame into this frame's pixels; false (no pixels) when
  // memory or conversion fails. Called once, before the frame completes.
  bool install(const AVFrame* decoded, vq_movie::converter& converter, const vq_movie::convert_options& options);
  // Keeps the decoded planes for drawing on the GPU instead of converting them
  // now; the pixels are converted only if someone asks for them. False (nothing
  // kept) for frames the GPU conversion does not take. Called instead of install.
  bool keep_planes(const AVFrame* decoded, const vq_movie::convert_options& options);
  bool ycbcr_planes(vq_ycbcr::planes* out) override;
  // Records why the frame stays empty; its information carries it as the error.
  // Called before the frame completes.
  void fail(std::string why);

 private:
  static void decode_job(zi_object* frame, zi_object* token);
  void decode_random_access();
  void convert_kept_planes();

  vq_sptr<zi_avf_decoder> decoder_;
  vq_sptr<zi_event> event_;
  vq_sptr<zi_cond> token_;
  vq_pixbuf buffer_;
  uint8_t* block_ = nullptr;
  uint64_t block_size_ = 0;
  vq_movie::exact_time requested_{0, 1};
  std::string error_;
  std::atomic<bool> failed_{false};  // error_ is written
  vq_movie::frame_ptr kept_;         // the decoded picture whose planes are drawn
  vq_ycbcr::planes planes_{};
  vq_movie::convert_options kept_options_{false, false};
  std::once_flag converted_;         // the kept planes made into pixels
};

class zi_avf_decoder final : public zi_pbo_decoder {
 public:
  static constexpr vq_v2lu kId{0xe606c538d7ebb286ull, 0x3de824b694df4414ull};
  explicit zi_avf_decoder(const vq_sptr<zi_dict>& descriptor);
  ~zi_avf_decoder() override;

  vq_sptr<zi_event> _event() override { return ready_event_; }
  vq_sptr<zi_dict> _info() override;
  vq_sptr<zi_pbo> _frame(const vq_sptr<zi_dict>& frame_dict) override;
  vq_sptr<zi_dict> _frame_dict(const vq_sptr<zi_dict>& request) override;
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_avf_decoder, zi_pbo_decoder>(this, id); }

  enum class mode { none, generator, random_access, playback };

  // Frame-time rule: the index of the frame showing at t, clamped to the track.
  int64_t frame_index(double t) const;
  double quantised_time(double t) const;

  // Fixed once opened (the ready event has completed).
  mode decoding_mode() const { return mode_; }
  // The error of the media description; null when it has none.
  const char* error() const { return error_; }
  uint64_t buffer_format() const { return buffer_format_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  double frame_rate() const { return frame_rate_; }
  int32_t time_base() const { return time_base_; }
  const vq_sptr<zi_avf_stream>& stream() const { return stream_; }
  const vq_movie::convert_options& convert_options() const { return convert_; }

  const std::string& path() const { return path_; }
  // Playback: the stream has served a frame after the one showing at t.
  bool passed(double t) const;

  // Serialises the random-access reader.
  std::mutex& reader_mutex() { return reader_mutex_; }
  // The random-access reader and its converter; use under reader_mutex().
  vq_movie::reader* random_access_reader();
  vq_movie::converter& random_access_converter() { return converter_; }

  // Playback: the scheduler whose run this decoder serves; null otherwise.
  const zi_uniq* scheduler() const { return scheduler_.get(); }
  // Playback: that run is over. The stream serves the frames already asked
  // for, then lets go of the file, the codec and its pictures; frames asked
  // for afterwards come empty. Returns once it has let go.
  void end_playback();

  // Random access: this decoder was just asked for a frame.
  void mark_used();
  uint64_t last_use() const { return last_use_.load(std::memory_order_relaxed); }
  // Gives back the codec's memory unless a frame is being decoded; the next
  // request reopens it.
  void cool_down();

 private:
  static void open_job(zi_object* decoder, zi_object* token);
  void open();
  void read_track(std::vector<std::string>& warnings);
  void finish(const std::vector<std::string>& warnings);

  std::string path_;
  vq_sptr<zi_string> path_string_;
  vq_sptr<zi_uniq> scheduler_;
  uint32_t precise_ = 0;
  bool single_picture_ = false;
  bool gpu_planes_ = false;  // the asker draws on the GPU: playback frames keep their planes
  vq_sptr<zi_event> ready_event_;
  vq_sptr<zi_dict> info_;
  vq_sptr<zi_avf_stream> stream_;
  std::unique_ptr<vq_movie::reader> reader_;
  vq_movie::converter converter_;
  std::mutex reader_mutex_;
  std::atomic<bool> opened_{false};   // reader_ is set and may be cooled down
  std::atomic<uint64_t> last_use_{0};
  vq_sptr<zi_icc_profile> profile_;
  vq_sptr<zi_string> codec_;
  const char* types_ = nullptr;
  const char* error_ = nullptr;
  uint32_t width_ = 0, height_ = 0;
  double range_start_ = 0, range_end_ = 0;  // whole frames at the timescale
  double rate_start_ = 0, rate_end_ = 0;    // whole frames at the frame rate
  double frame_rate_ = 24.0, timescale_ = 24.0;
  double first_frame_time_ = 0, init_time_ = 0;
  double timecode_start_ = 0;
  int32_t time_base_ = 24000;
  uint32_t orientation_ = 1;
  bool decodable_ = false;
  uint64_t buffer_format_ = 0;
  mode mode_ = mode::none;
  vq_movie::convert_options convert_{false, false};
};
