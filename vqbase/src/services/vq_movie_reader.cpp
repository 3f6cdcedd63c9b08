// Demuxing, decoding and converting the frames of a movie's video stream.
#include "vq_movie_reader.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "vq_decoder_buffers.h"
#include "vqbase/vq_host.h"

namespace vq_movie {

namespace {

// Frame threads make seeks slow to answer and every open decoder big.
constexpr int kRandomAccessThreads = 2;

// VQ_DECODER_THREADS (1 to 64) overrides the count: 1 decodes on the asking
// thread, which suits fuzzing and machines already busy.
int random_access_threads() {
  static const int threads = [] {
    const char* set = std::getenv("VQ_DECODER_THREADS");
    const int n = set ? std::atoi(set) : 0;
    return n >= 1 && n <= 64 ? n : kRandomAccessThreads;
  }();
  return threads;
}
// Each frame thread of a playback decoder holds its own pictures in flight: a
// thread per core made every open 1080p movie hold hundreds of megabytes, and
// an export or a cut between movies opens several. A few decode ahead of
// real time all the same. More threads than the cores the process may use
// (a task set, a container) only hold more pictures and fault more pages in.
constexpr int kPlaybackThreads = 4;

int playback_threads() { return std::clamp(int(vq_host_usable_cpus()), 1, kPlaybackThreads); }
// Seeks that land after the wanted time go back this many times, then to the start.
constexpr int kSeekRetries = 4;

AVRational rational_of(exact_time t) { return AVRational{1, t.time_base}; }

int64_t stream_ticks(exact_time t, AVRational stream_base) {
  return av_rescale_q_rnd(t.value, rational_of(t), stream_base, AVRounding(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
}

int64_t timestamp_of(const AVFrame* frame) {
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE) return frame->best_effort_timestamp;
  if (frame->pts != AV_NOPTS_VALUE) return frame->pts;
  return frame->pkt_dts != AV_NOPTS_VALUE ? frame->pkt_dts : 0;
}

}  // namespace

std::unique_ptr<reader> reader::open(const std::string& path, purpose use) {
  // Damaged files are described as such; the libraries' own lines would only repeat it.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  // The "file:" prefix keeps a ":" in the path from naming a protocol.
  const std::string url = "file:" + path;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  std::unique_ptr<reader> r(new reader);
  r->purpose_ = use;
  const int opened = avformat_open_input(&r->format_, url.c_str(), av_find_input_format("mov"), &options);
  av_dict_free(&options);
  if (opened < 0) return nullptr;
  // Stream parameters the container does not state (range, pixel format) come
  // from the first frames.
  if (avformat_find_stream_info(r->format_, nullptr) < 0) return nullptr;
  for (unsigned i = 0; i < r->format_->nb_streams; ++i) {
    AVStream* s = r->format_->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      r->video_ = s;
      break;
    }
  }
  r->packet_ = av_packet_alloc();
  if (!r->packet_) return nullptr;
  return r;
}

reader::~reader() {
  shown_.reset();
  pending_.reset();
  avcodec_free_context(&codec_);
  av_packet_free(&packet_);
  avformat_close_input(&format_);
}

bool reader::open_decoder(bool playback) {
  if (codec_) return true;
  if (decoder_failed_ || !video_) return false;
  decoder_failed_ = true;
  const AVCodec* codec = avcodec_find_decoder(video_->codecpar->codec_id);
  if (!codec) return false;
  codec_ = avcodec_alloc_context3(codec);
  if (!codec_ || avcodec_parameters_to_context(codec_, video_->codecpar) < 0) return false;
  codec_->pkt_timebase = video_->time_base;
  // Sequential playback keeps several cores busy; random access answers
  // sooner with few, and a single picture soonest with the asking thread alone.
  if (playback)
    codec_->thread_count = playback_threads();
  else
    codec_->thread_count = purpose_ == purpose::single_picture ? 1 : random_access_threads();
  codec_->thread_type = FF_THREAD_SLICE | FF_THREAD_FRAME;
  use_pooled_buffers(codec_);
  if (const int opened = avcodec_open2(codec_, codec, nullptr); opened < 0) {
    last_error_ = opened;
    avcodec_free_context(&codec_);
    return false;
  }
  // Only the picture is read.
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    format_->streams[i]->discard = format_->streams[i] == video_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  decoder_failed_ = false;
  return true;
}

void reader::close_decoder() {
  shown_.reset();
  pending_.reset();
  avcodec_free_context(&codec_);
  draining_ = false;
  last_sent_dts_ = AV_NOPTS_VALUE;
}

int reader::compare(const AVFrame* frame, exact_time t) const {
  return av_compare_ts(timestamp_of(frame), video_->time_base, t.value, rational_of(t));
}

double reader::seconds(const AVFrame* frame) const { return double(timestamp_of(frame)) * av_q2d(video_->time_base); }

frame_ptr reader::decode_one() {
  frame_ptr frame(av_frame_alloc());
  if (!frame || !codec_) return nullptr;
  for (;;) {
    const int received = avcodec_receive_frame(codec_, frame.get());
    if (received == 0) return frame;
    if (received != AVERROR(EAGAIN) && received != AVERROR_EOF) last_error_ = received;
    if (received != AVERROR(EAGAIN) || draining_) return nullptr;
    const int read = av_read_frame(format_, packet_);
    if (read < 0) {
      // End of the file (or an unreadable rest): let the decoder give out what it holds.
      if (read != AVERROR_EOF) last_error_ = read;
      avcodec_send_packet(codec_, nullptr);
      draining_ = true;
      continue;
    }
    if (packet_->stream_index == video_->index) {
      last_sent_dts_ = packet_->dts;
      // A damaged packet is skipped; the decoder goes on with the next one.
      if (const int sent = avcodec_send_packet(codec_, packet_); sent < 0) last_error_ = sent;
    }
    av_packet_unref(packet_);
  }
}

void reader::restart(int64_t stream_ts) {
  if (av_seek_frame(format_, video_->index, stream_ts, AVSEEK_FLAG_BACKWARD) < 0)
    av_seek_frame(format_, video_->index, stream_ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
  avcodec_flush_buffers(codec_);
  shown_.reset();
  pending_.reset();
  draining_ = false;
  last_sent_dts_ = AV_NOPTS_VALUE;
  last_error_ = 0;
}

const AVFrame* reader::fail(const char* why) {
  failure_ = why;
  if (last_error_ < 0) {
    char message[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(last_error_, message, sizeof message);
    failure_ += std::string(" (") + message + ")";
  }
  return nullptr;
}

bool reader::lasts_past(const AVFrame* frame, exact_time t) const {
  int64_t duration = frame->pkt_duration;
  if (duration <= 0 && video_->avg_frame_rate.num > 0 && video_->avg_frame_rate.den > 0)
    duration = av_rescale_q(1, av_inv_q(video_->avg_frame_rate), video_->time_base);
  // Without a known duration the frame counts as lasting.
  return duration <= 0 || av_compare_ts(timestamp_of(frame) + duration, video_->time_base, t.value, rational_of(t)) > 0;
}

const AVFrame* reader::frame_at(exact_time t) {
  failure_.clear();
  if (!open_decoder(false)) return fail("the video decoder could not be opened");
  const AVFrame* shown = shown_at(t);
  if (!shown) return fail("no frame could be decoded");
  // Reading stopped before t and the last frame read ends before it: the
  // frame asked for lies in data the file does not hold.
  if (draining_ && !pending_ && compare(shown, t) < 0 && !lasts_past(shown, t))
    return fail("the movie's data ends before this frame");
  return shown;
}

const AVFrame* reader::shown_at(exact_time t) {
  const int64_t target = stream_ticks(t, video_->time_base);
  bool seek = true;
  if (shown_ && compare(shown_.get(), t) <= 0) {
    if (pending_ ? compare(pending_.get(), t) > 0 : draining_) return shown_.get();
    // Decoding on is cheaper than seeking when the keyframe before t has already been fed.
    const int key = av_index_search_timestamp(video_, target, AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* entry = key >= 0 ? avformat_index_get_entry(video_, key) : nullptr;
    if (!entry || (last_sent_dts_ != AV_NOPTS_VALUE && entry->timestamp <= last_sent_dts_)) seek = false;
  }
  int64_t seek_to = target;
  const int64_t second = std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, video_->time_base));
  for (int attempt = 0;; ++attempt) {
    if (seek) restart(seek_to);
    for (;;) {
      frame_ptr f = pending_ ? std::move(pending_) : decode_one();
      if (!f) break;
      const int order = compare(f.get(), t);
      if (order > 0) {
        pending_ = std::move(f);
        break;
      }
      shown_ = std::move(f);
      // One picture: a frame at exactly t is the one showing there; the next
      // frame is not worth decoding to prove it.
      if (order == 0 && purpose_ == purpose::single_picture) break;
    }
    if (shown_ || !pending_) break;
    // The seek landed after t: start further back, at last from the first frame.
    if (attempt == kSeekRetries) {
      shown_ = std::move(pending_);
      break;
    }
    seek = true;
    if (attempt + 1 == kSeekRetries) {
      const AVIndexEntry* first = avformat_index_get_entry(video_, 0);
      seek_to = first ? first->timestamp : INT64_MIN + 1;
    } else {
      seek_to -= second << attempt;
    }
  }
  return shown_.get();
}

bool reader::seek_before(exact_time t) {
  if (!open_decoder(true)) return false;
  restart(stream_ticks(t, video_->time_base));
  return true;
}

frame_ptr reader::next() {
  if (pending_) return std::move(pending_);
  return decode_one();
}

converter::~converter() { sws_freeContext(sws_); }

void converter::reset() {
  sws_freeContext(sws_);
  sws_ = nullptr;
}

int matrix_of(const AVFrame* frame) {
  switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    default:
      // Unstated: high-definition pictures are BT.709 (the scaler would assume BT.601).
      return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

bool full_range_source(const AVFrame* frame) {
  switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
      return true;
    default:
      return frame->color_range == AVCOL_RANGE_JPEG;
  }
}

namespace {

uint8_t scale8(uint32_t v, uint32_t by) { return uint8_t((v * by + 127) / 255); }
uint16_t scale16(uint32_t v, uint32_t by) { return uint16_t((v * by + 32767) / 65535); }

// 16 + round(v x 219 / 255) on the R, G and B bytes of 8-bit ARGB rows, sixteen
// bytes at a time; the alpha bytes stay. Exact: (x + 1 + (x >> 8)) >> 8 is x / 255
// for every x below 65536.
void compress_to_video_range(uint8_t* dst, uint64_t row_bytes, uint32_t width, uint32_t height) {
  const size_t row_length = size_t(width) * 4;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i by = _mm_set1_epi16(219), half = _mm_set1_epi16(127), one = _mm_set1_epi16(1);
  const __m128i low = _mm_set1_epi16(16);
  const __m128i alpha = _mm_set1_epi32(0xff);  // byte 0 of each pixel
  auto compress = [&](__m128i v) {
    __m128i x = _mm_add_epi16(_mm_mullo_epi16(v, by), half);
    x = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
    return _mm_add_epi16(x, low);
  };
#endif
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* p = dst + y * row_bytes;
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= row_length; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i out =
          _mm_packus_epi16(compress(_mm_unpacklo_epi8(v, zero)), compress(_mm_unpackhi_epi8(v, zero)));
      const __m128i kept = _mm_or_si128(_mm_and_si128(alpha, v), _mm_andnot_si128(alpha, out));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), kept);
    }
#endif
    for (; i < row_length; ++i)
      if (i & 3) p[i] = uint8_t(16 + scale8(p[i], 219));
  }
}

// Premultiplies, compresses to video range and (16-bit) moves alpha first, in place.
void finish_rows(uint8_t* dst, uint64_t row_bytes, uint32_t width, uint32_t height, bool sixteen, bool alpha,
                 bool video_range) {
  if (!sixteen && !alpha) {
    if (video_range) compress_to_video_range(dst, row_bytes, width, height);
    return;
  }
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* p = dst + y * row_bytes;
    if (!sixteen) {
      for (uint32_t x = 0; x < width; ++x, p += 4) {
        for (int c = 1; c < 4; ++c) {
          uint32_t v = p[c];
          if (video_range) v = 16 + scale8(v, 219);
          if (alpha) v = scale8(v, p[0]);
          p[c] = uint8_t(v);
        }
      }
      continue;
    }
    for (uint32_t x = 0; x < width; ++x, p += 8) {
      uint32_t v[4];
      for (int c = 0; c < 4; ++c) v[c] = uint32_t(p[2 * c]) << 8 | p[2 * c + 1];  // R, G, B, A
      const uint32_t a = v[3];
      for (int c = 0; c < 3; ++c) {
        if (video_range) v[c] = 4112 + scale16(v[c], 219 * 257);
        if (alpha) v[c] = scale16(v[c], a);
      }
      const uint32_t out[4] = {a, v[0], v[1], v[2]};
      for (int c = 0; c < 4; ++c) {
        p[2 * c] = uint8_t(out[c] >> 8);
        p[2 * c + 1] = uint8_t(out[c]);
      }
    }
  }
}

}  // namespace

bool converter::convert(const AVFrame* frame, const convert_options& options, uint8_t* dst, uint64_t row_bytes,
                        uint32_t width, uint32_t height) {
  const auto source = AVPixelFormat(frame->format);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
  if (!desc || frame->width <= 0 || frame->height <= 0 || !width || !height) return false;
  const AVPixelFormat target = options.sixteen_bit ? AV_PIX_FMT_RGBA64BE : AV_PIX_FMT_ARGB;
  sws_ = sws_getCachedContext(sws_, frame->width, frame->height, source, int(width), int(height), target,
                              SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!sws_) return false;
  const bool yuv = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3;
  if (yuv) {
    const int colorspace = matrix_of(frame);
    const int src_range = full_range_source(frame) ? 1 : 0;
    // The scaler may be a new one: state the matrix every time it could have changed.
    sws_setColorspaceDetails(sws_, sws_getCoefficients(colorspace), src_range, sws_getCoefficients(colorspace), 1,
                             0, 1 << 16, 1 << 16);
  }
  uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
  int strides[4] = {int(row_bytes), 0, 0, 0};
  if (sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0) return false;
  const bool alpha = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
  finish_rows(dst, row_bytes, width, height, options.sixteen_bit, alpha, yuv && options.keep_video_range);
  return true;
}

}  // namespace vq_movie
