// The FFmpeg side of movie decoding: a demuxer and decoder over the first video
// stream of a QuickTime / MPEG-4 file, frames at exact times (random access) or
// one after another (playback), and conversion of decoded frames into the
// engine's ARGB buffers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "vqbase/vq_ycbcr_planes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace vq_movie {

struct frame_deleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using frame_ptr = std::unique_ptr<AVFrame, frame_deleter>;

// A time as an exact rational: value / time_base seconds.
struct exact_time {
  int64_t value;
  int32_t time_base;
};

class reader {
 public:
  // What the frames are read for. Random access and playback decode with
  // frame threads; a single picture (a thumbnail) decodes on the asking thread,
  // where frame threads would only add a frame of delay, and stops at the
  // first frame at exactly the time asked for.
  enum class purpose { frames, single_picture };

  // Opens path with the QuickTime demuxer (no probing, files only) and reads the
  // stream parameters. Null when the file cannot be opened as a movie.
  static std::unique_ptr<reader> open(const std::string& path, purpose use = purpose::frames);
  ~reader();
  reader(const reader&) = delete;
  reader& operator=(const reader&) = delete;

  AVFormatContext* format() const { return format_; }
  // The first video stream that is not a cover picture; null when there is none.
  AVStream* video() const { return video_; }

  // Makes the decoder on first use; false when the codec cannot be opened.
  // Playback decoders get frame threads, random-access ones stay small.
  bool open_decoder(bool playback);

  // The last frame whose best-effort timestamp is not after t (the first frame
  // when t lies before all of them); null when nothing decodes, or when the
  // data ends before the frame showing at t (failure() says why). Seeks back to
  // a keyframe unless decoding on from the current position is cheaper.
  // The frame stays the reader's until the next call.
  const AVFrame* frame_at(exact_time t);
  // Why the last frame_at gave no frame.
  const std::string& failure() const { return failure_; }

  // Frees the decoder and the frames it holds (most of an open reader's memory);
  // the demuxer stays. The next frame_at makes a new decoder and seeks.
  void close_decoder();

  // Playback: positions before t, so that next() starts with the frame showing at t.
  bool seek_before(exact_time t);
  // The next frame in presentation order (the caller owns it); null at the end.
  frame_ptr next();

  // Best-effort timestamp of a frame compared with t: <0 before, 0 at, >0 after.
  int compare(const AVFrame* frame, exact_time t) const;
  // A frame's time in seconds.
  double seconds(const AVFrame* frame) const;

 private:
  reader() = default;
  frame_ptr decode_one();
  void restart(int64_t stream_ts);
  const AVFrame* shown_at(exact_time t);
  // Whether a frame's own duration reaches past t.
  bool lasts_past(const AVFrame* frame, exact_time t) const;
  const AVFrame* fail(const char* why);

  purpose purpose_ = purpose::frames;
  AVFormatContext* format_ = nullptr;
  AVStream* video_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool draining_ = false;
  bool decoder_failed_ = false;
  int64_t last_sent_dts_ = AV_NOPTS_VALUE;
  int last_error_ = 0;  // the last reading or decoding error, 0 for none
  std::string failure_;
  frame_ptr shown_;    // the answer of the last frame_at
  frame_ptr pending_;  // the first decoded frame after it
};

// How a decoded frame becomes engine pixels.
struct convert_options {
  bool sixteen_bit;      // big-endian 16-bit A, R, G, B; else 8-bit A, R, G, B
  bool keep_video_range; // YUV flagged video range: RGB stays at 16..235 of 255
};

// The frame's YCbCr matrix as a scaler colour space (SWS_CS_*); unstated means
// BT.709 for high-definition sizes and BT.601 below.
int matrix_of(const AVFrame* frame);
// Whether the frame's YCbCr uses the full range of its code values.
bool full_range_source(const AVFrame* frame);

// The frame's luma weights (Kr, Kb) by its matrix.
void luma_weights(const AVFrame* frame, double* kr, double* kb);
// The planes of a decoded frame and their conversion to what convert() writes
// in 8 bits (the frame's matrix and range; video-range RGB when
// keep_video_range). False for what is no planar YCbCr without alpha in
// native byte order: those are converted on the CPU.
bool describe_planes(const AVFrame* frame, bool keep_video_range, vq_ycbcr::planes* out);

// Converts frames, keeping its scaler between calls.
class converter {
 public:
  converter() = default;
  ~converter();
  converter(const converter&) = delete;
  converter& operator=(const converter&) = delete;

  // Writes width x height pixels at dst (row_bytes apart), scaling when the frame
  // has another size. Alpha is premultiplied. False when no scaler can be made.
  bool convert(const AVFrame* frame, const convert_options& options, uint8_t* dst, uint64_t row_bytes,
               uint32_t width, uint32_t height);
  // Frees the scaler; the next convert makes one.
  void reset();

 private:
  SwsContext* sws_ = nullptr;
};

}  // namespace vq_movie
