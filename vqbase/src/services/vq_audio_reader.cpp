#include "vq_audio_reader.h"

#include "vq_audio_swr_pool.h"

#include <algorithm>
#include <cstring>
#include <numeric>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace vq_audio {
namespace {

// Decoding restarts this far before a wanted frame: an AAC frame overlaps the
// one before it, an MP3 frame may take its data from earlier frames.
constexpr int64_t kPrerollSamples = 8192;
constexpr size_t kPrerollPackets = 4;
// The resampler restarts at least this many output frames early, and this
// many input frames, so that its filter has seen the same input as a read from
// the start (far upsampling makes few input frames of many output frames).
constexpr int64_t kResamplePreroll = 512;
constexpr int64_t kResamplePrerollInput = 64;
constexpr int kResampleBlock = 4096;
// Input beyond the ratio's share, so that the filter's delay does not leave a
// short read one frame short and resampling again.
constexpr int kResampleSlack = 32;
// Sounds are recorded at up to 768 kHz.
constexpr int kMaxFileRate = 1000000;

// Demuxers of the registered extensions; anything else is never probed into.
constexpr const char* kDemuxers = "mov,mp4,m4a,aac,ac3,aiff,au,caf,flac,mp3,wav";

AVFormatContext* open_input(const std::string& path) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", kDemuxers, 0);
  AVFormatContext* fmt = nullptr;
  const std::string url = "file:" + path;
  const int status = avformat_open_input(&fmt, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (status < 0) return nullptr;
  if (avformat_find_stream_info(fmt, nullptr) < 0) avformat_close_input(&fmt);
  return fmt;
}

int first_audio_stream(const AVFormatContext* fmt) {
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return int(i);
  return -1;
}

AVCodecContext* open_decoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  if (!dec) return nullptr;
  // Priming and padding are cut from the file's index, the same way after any seek.
  dec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
  dec->pkt_timebase = stream->time_base;
  if (avcodec_parameters_to_context(dec, stream->codecpar) < 0 || avcodec_open2(dec, codec, nullptr) < 0)
    avcodec_free_context(&dec);
  return dec;
}

std::string codec_code(const AVCodecParameters* p) {
  switch (p->codec_id) {
    case AV_CODEC_ID_AAC: return "aac ";
    case AV_CODEC_ID_MP3: return ".mp3";
    case AV_CODEC_ID_MP2: return ".mp2";
    case AV_CODEC_ID_MP1: return ".mp1";
    case AV_CODEC_ID_ALAC: return "alac";
    case AV_CODEC_ID_FLAC: return "flac";
    case AV_CODEC_ID_AC3: return "ac-3";
    case AV_CODEC_ID_EAC3: return "ec-3";
    case AV_CODEC_ID_PCM_ALAW: return "alaw";
    case AV_CODEC_ID_PCM_MULAW: return "ulaw";
    default: break;
  }
  if (const AVCodecDescriptor* d = avcodec_descriptor_get(p->codec_id); d && d->name && std::strncmp(d->name, "pcm_", 4) == 0)
    return "lpcm";
  const char* name = avcodec_get_name(p->codec_id);
  std::string code(name ? name : "", 0, 4);
  code.resize(4, ' ');
  return code;
}

bool is_float_pcm(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_PCM_F32LE: case AV_CODEC_ID_PCM_F32BE: case AV_CODEC_ID_PCM_F64LE: case AV_CODEC_ID_PCM_F64BE:
    case AV_CODEC_ID_PCM_F16LE: case AV_CODEC_ID_PCM_F24LE:
      return true;
    default:
      return false;
  }
}

// Codecs whose packets are samples as they stand: their decoders keep nothing
// from one packet to the next (unlike PCM framed for discs, which carries
// samples over).
bool is_plain_samples(AVCodecID id) {
  if (is_float_pcm(id)) return true;
  switch (id) {
    case AV_CODEC_ID_PCM_S8: case AV_CODEC_ID_PCM_U8: case AV_CODEC_ID_PCM_S16LE: case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_U16LE: case AV_CODEC_ID_PCM_U16BE: case AV_CODEC_ID_PCM_S24LE: case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_U24LE: case AV_CODEC_ID_PCM_U24BE: case AV_CODEC_ID_PCM_S32LE: case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_U32LE: case AV_CODEC_ID_PCM_U32BE: case AV_CODEC_ID_PCM_S64LE: case AV_CODEC_ID_PCM_S64BE:
    case AV_CODEC_ID_PCM_ALAW: case AV_CODEC_ID_PCM_MULAW:
      return true;
    default:
      return false;
  }
}

// Samples a packet whose length the container does not state decodes to.
int64_t decoded_length(const AVStream* stream, AVPacket* pkt) {
  AVCodecContext* dec = open_decoder(stream);
  if (!dec) return 0;
  AVFrame* frame = av_frame_alloc();
  int64_t n = 0;
  if (frame && avcodec_send_packet(dec, pkt) >= 0) {
    avcodec_send_packet(dec, nullptr);
    while (avcodec_receive_frame(dec, frame) >= 0) n += frame->nb_samples;
  }
  av_frame_free(&frame);
  avcodec_free_context(&dec);
  return n;
}

struct raw_packet {
  int64_t pts, pos, length, skip_start, skip_end;
  bool discard;
  AVPacket* kept;  // the last packet, kept when its length is unknown
};

void index_packets(AVFormatContext* fmt, probe& p) {
  AVStream* stream = fmt->streams[p.stream];
  const AVRational samples{1, int(p.rate)};
  std::vector<raw_packet> raw;
  AVPacket* pkt = av_packet_alloc();
  AVPacket* last = nullptr;
  while (pkt && av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == p.stream) {
      size_t size = 0;
      const uint8_t* skip = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &size);
      raw_packet r{pkt->pts, pkt->pos, pkt->duration > 0 ? av_rescale_q(pkt->duration, stream->time_base, samples) : 0,
                   skip && size >= 8 ? AV_RL32(skip) : 0, skip && size >= 8 ? AV_RL32(skip + 4) : 0,
                   (pkt->flags & AV_PKT_FLAG_DISCARD) != 0, nullptr};
      if (r.pts == AV_NOPTS_VALUE) r.pts = raw.empty() ? 0 : raw.back().pts + av_rescale_q(raw.back().length, samples, stream->time_base);
      raw.push_back(r);
      av_packet_free(&last);
      last = av_packet_clone(pkt);
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  // Lengths the container leaves out: the distance to the next packet, or for
  // the last one what it decodes to.
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i].length) continue;
    if (i + 1 < raw.size()) raw[i].length = av_rescale_q(raw[i + 1].pts - raw[i].pts, stream->time_base, samples);
    else if (last) raw[i].length = decoded_length(stream, last);
  }
  av_packet_free(&last);

  int64_t at = 0;
  p.packets.reserve(raw.size());
  // No real packet lasts minutes; a damaged index claiming so would have its
  // silence made in one block of gigabytes.
  constexpr int64_t kLongestPacket = int64_t(1) << 22;
  for (const raw_packet& r : raw) {
    const int64_t length = std::clamp<int64_t>(r.length, 0, kLongestPacket);
    const int64_t from = r.discard ? length : std::min(r.skip_start, length);
    const int64_t to = std::max(from, length - r.skip_end);
    p.packets.push_back({r.pts, r.pos, at, uint32_t(from), uint32_t(to)});
    at += to - from;
  }
  p.frames = at;
  for (size_t i = 0; i < p.packets.size(); ++i)
    if (p.packets[i].pos >= 0) p.by_position.emplace_back(p.packets[i].pos, i);
  std::sort(p.by_position.begin(), p.by_position.end());
}

}  // namespace

open_file::~open_file() { avformat_close_input(&fmt_); }

open_file& open_file::operator=(open_file&& other) noexcept {
  if (this != &other) {
    avformat_close_input(&fmt_);
    fmt_ = std::exchange(other.fmt_, nullptr);
  }
  return *this;
}

std::shared_ptr<const probe> probe_file(const std::string& path, open_file* keep) {
  auto p = std::make_shared<probe>();
  AVFormatContext* fmt = open_input(path);
  if (!fmt) {
    p->error = "The file could not be opened as audio.";
    return p;
  }
  p->stream = first_audio_stream(fmt);
  if (p->stream < 0) {
    p->error = "The file has no sound.";
    avformat_close_input(&fmt);
    return p;
  }
  const AVCodecParameters* par = fmt->streams[p->stream]->codecpar;
  p->opened = par->sample_rate > 0 && par->ch_layout.nb_channels > 0;
  if (!p->opened) {
    p->error = "The sound's format is not known.";
    avformat_close_input(&fmt);
    return p;
  }
  // A resampler from a rate far above any sound's builds filters by the ratio:
  // a header claiming hundreds of megahertz would cost gigabytes.
  if (par->sample_rate > kMaxFileRate) {
    p->opened = false;
    p->error = "The sound's sample rate is not supported.";
    avformat_close_input(&fmt);
    return p;
  }
  p->rate = par->sample_rate;
  p->channels = uint32_t(par->ch_layout.nb_channels);
  p->codec = codec_code(par);
  p->is_float = is_float_pcm(par->codec_id);
  p->bits = p->codec == "lpcm" ? uint32_t(par->bits_per_coded_sample ? par->bits_per_coded_sample
                                                                      : av_get_bits_per_sample(par->codec_id))
                               : 0;
  const std::string demuxer = fmt->iformat->name;
  p->byte_seek = !(fmt->iformat->flags & AVFMT_NO_BYTE_SEEK) &&
                 (demuxer == "mp3" || demuxer == "aac" || demuxer == "ac3" ||
                  fmt->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE);
  index_packets(fmt, *p);
  // Every read seeks first, so the demuxer standing at the end serves as well as a fresh one.
  if (keep) *keep = open_file(fmt);
  else avformat_close_input(&fmt);
  return p;
}

// Interleaved stereo float frames with the index of the first one held. The
// silence at the end (a packet that decoded short, or one the demuxer
// skipped) is only counted until samples follow it or it is read: a damaged
// packet may claim millions of frames.
struct frame_fifo {
  std::vector<float> data;
  size_t head = 0;  // frames consumed at the front
  int64_t start = 0;
  int64_t silence = 0;  // frames of silence after data

  int64_t stored() const { return int64_t(data.size() / 2 - head); }
  int64_t frames() const { return stored() + silence; }
  int64_t end() const { return start + frames(); }
  void reset(int64_t at) {
    data.clear();
    head = 0;
    start = at;
    silence = 0;
  }
  float* grow(int64_t n) {
    const size_t old = data.size() + 2 * size_t(silence);
    data.resize(old + 2 * size_t(n), 0.0f);
    silence = 0;
    return data.data() + old;
  }
  void add_silence(int64_t n) { silence += std::max<int64_t>(n, 0); }
  void drop(int64_t n) {
    n = std::min(n, frames());
    const int64_t from_data = std::min(n, stored());
    head += size_t(from_data);
    silence -= n - from_data;
    start += n;
    // The consumed front goes once it outweighs what is left: the buffer stays
    // near the frames held, in memory it already has.
    if (stored() == 0) {
      data.clear();
      head = 0;
    } else if (head > 4096 && head * 2 > data.size() / 2) {
      data.erase(data.begin(), data.begin() + ptrdiff_t(2 * head));
      head = 0;
    }
  }
  // The first n frames (at most frames()) into out.
  void copy_front(float* out, int64_t n) const {
    const int64_t from_data = std::min(n, stored());
    if (from_data > 0) std::memcpy(out, data.data() + 2 * head, size_t(from_data) * 2 * sizeof(float));
    if (n > from_data) std::memset(out + 2 * from_data, 0, size_t(n - from_data) * 2 * sizeof(float));
  }
};

struct reader::state {
  std::shared_ptr<const probe> file;
  double out_rate;
  bool resample;
  int64_t out_length = 0;
  int64_t in_step = 1, out_step = 1;  // one step of the grid both rates share

  AVFormatContext* fmt = nullptr;
  AVCodecContext* dec = nullptr;
  bool dec_fed = false;  // whether dec has been sent a packet since it was opened
  bool stateless_decoder = false;
  SwrContext* convert = nullptr;  // decoder format -> float (stereo, or mono duplicated)
  int convert_format = -1;
  AVChannelLayout convert_layout{};  // the frames' layout convert was made for
  SwrContext* rs = nullptr;  // file rate -> output rate
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  std::vector<float> decoded;  // one packet, stereo
  std::vector<float> converted;  // one decoded frame, before mono is spread to stereo
  std::vector<float> resample_in;  // one block of file-rate frames

  frame_fifo file_fifo;     // file-rate frames
  size_t next_packet = 0;   // index of the packet the demuxer should give next
  bool file_eof = true;
  frame_fifo out_fifo;      // output-rate frames (resampling only)
  bool rs_done = true;

  int64_t pos = 0;          // output frame of the next read
  bool positioned = false;  // whether the pipeline stands at pos

  ~state() {
    swr_pool::give(rs);
    swr_pool::give(convert);
    av_channel_layout_uninit(&convert_layout);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
  }

  AVStream* stream() const { return fmt->streams[file->stream]; }

  // --- file-rate frames ---

  // The packet at byte position pos, by the index; npos when unknown.
  size_t packet_at(int64_t byte_pos) const {
    const auto& index = file->by_position;
    const auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(byte_pos, size_t(0)));
    return it != index.end() && it->first == byte_pos ? it->second : SIZE_MAX;
  }

  bool seek_to_packet(size_t j) {
    const packet& p = file->packets[j];
    int status;
    if (file->byte_seek && p.pos >= 0) status = av_seek_frame(fmt, file->stream, p.pos, AVSEEK_FLAG_BYTE);
    else status = av_seek_frame(fmt, file->stream, p.pts, AVSEEK_FLAG_BACKWARD);
    // A fresh decoder, as at the file's start: a flushed one may keep state
    // (stream configuration) that changes its first frames. Decoders whose
    // every frame stands alone (PCM) keep none: flushing them is enough.
    if (!dec_fed) return status >= 0;
    if (stateless_decoder) {
      avcodec_flush_buffers(dec);
    } else if (AVCodecContext* fresh = open_decoder(stream())) {
      avcodec_free_context(&dec);
      dec = fresh;
    } else {
      avcodec_flush_buffers(dec);
    }
    dec_fed = false;
    return status >= 0;
  }

  // Positions the file-rate stage so that its next frame is file frame f.
  void start_file_at(int64_t f) {
    const auto& ps = file->packets;
    file_fifo.reset(f);
    file_eof = ps.empty() || f >= file->frames;
    if (file_eof) return;
    // The packet holding f, then far enough back for the decoder to settle.
    size_t j = size_t(std::upper_bound(ps.begin(), ps.end(), f, [](int64_t v, const packet& p) { return v < p.out_start; }) -
                      ps.begin());
    j = j ? j - 1 : 0;
    size_t j0 = j;
    while (j0 > 0 && (j - j0 < kPrerollPackets || ps[j].out_start - ps[j0].out_start < kPrerollSamples)) --j0;
    if (!seek_to_packet(j0)) seek_to_packet(0), j0 = 0;
    next_packet = j0;
    file_fifo.reset(ps[j0].out_start);
    pending_drop = f - ps[j0].out_start;
    first_after_seek = true;
  }
  int64_t pending_drop = 0;
  bool first_after_seek = false;

  // Decodes the next packet of the stream into the file-rate fifo; false at the end.
  bool decode_more() {
    const auto& ps = file->packets;
    while (!file_eof) {
      if (av_read_frame(fmt, pkt) < 0) {
        file_eof = true;
        break;
      }
      if (pkt->stream_index != file->stream) {
        av_packet_unref(pkt);
        continue;
      }
      size_t j = pkt->pos >= 0 ? packet_at(pkt->pos) : SIZE_MAX;
      if (j == SIZE_MAX) j = next_packet;
      if (j < next_packet) {  // before where decoding starts: not needed
        av_packet_unref(pkt);
        continue;
      }
      if (j > next_packet && first_after_seek) {
        // The seek landed past the preroll: read from the start instead.
        av_packet_unref(pkt);
        first_after_seek = false;
        seek_to_packet(0);
        continue;
      }
      first_after_seek = false;
      // Packets the demuxer skipped leave silence of their length.
      for (; next_packet < j && next_packet < ps.size(); ++next_packet)
        file_fifo.add_silence(int64_t(ps[next_packet].keep_to) - ps[next_packet].keep_from);
      decode_packet(ps[j]);
      av_packet_unref(pkt);
      next_packet = j + 1;
      if (next_packet >= ps.size()) file_eof = true;
      const int64_t dropped = std::min(pending_drop, file_fifo.frames());
      file_fifo.drop(dropped);
      pending_drop -= dropped;
      if (file_fifo.frames() > 0) return true;
    }
    return file_fifo.frames() > 0;
  }

  void decode_packet(const packet& p) {
    decoded.clear();
    dec_fed = true;
    if (avcodec_send_packet(dec, pkt) >= 0) {
      while (avcodec_receive_frame(dec, frame) >= 0) {
        append_converted();
        av_frame_unref(frame);
      }
    }
    // Exactly the kept samples, whatever the decoder gave: alignment never drifts.
    const int64_t kept = int64_t(p.keep_to) - p.keep_from;
    const int64_t have = int64_t(decoded.size() / 2);
    const int64_t from = std::min<int64_t>(p.keep_from, have), to = std::min<int64_t>(p.keep_to, have);
    const int64_t copied = std::max<int64_t>(to - from, 0);
    if (copied > 0) std::memcpy(file_fifo.grow(copied), decoded.data() + 2 * from, size_t(copied) * 2 * sizeof(float));
    file_fifo.add_silence(kept - copied);
  }

  void append_converted() {
    const int channels = frame->ch_layout.nb_channels;
    if (frame->nb_samples <= 0 || channels <= 0) return;
    // A stream may change its layout between frames (an MP3 turning mono):
    // a converter fed planes it was not made for reads past them.
    if ((frame->format != convert_format || av_channel_layout_compare(&frame->ch_layout, &convert_layout) != 0) &&
        !make_converter())
      return;
    const size_t old = decoded.size();
    const int out_channels = channels == 1 ? 1 : 2;
    converted.resize(size_t(frame->nb_samples) * out_channels);
    auto* out = reinterpret_cast<uint8_t*>(converted.data());
    const int n = swr_convert(convert, &out, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                              frame->nb_samples);
    if (n <= 0) return;
    decoded.resize(old + 2 * size_t(n));
    float* d = decoded.data() + old;
    if (out_channels == 1) {
      // Mono plays at unity on both sides.
      for (int i = 0; i < n; ++i) d[2 * i] = d[2 * i + 1] = converted[size_t(i)];
    } else {
      std::memcpy(d, converted.data(), size_t(n) * 2 * sizeof(float));
    }
  }

  // Sets convert up for the frame's layout and format, reusing the context.
  bool make_converter() {
    AVChannelLayout in{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, frame->ch_layout.nb_channels);
    else av_channel_layout_copy(&in, &frame->ch_layout);
    AVChannelLayout out{};
    av_channel_layout_default(&out, in.nb_channels == 1 ? 1 : 2);
    const int rate = int(file->rate);
    if (!convert) convert = swr_pool::take(rate, rate);
    bool ok = swr_alloc_set_opts2(&convert, &out, AV_SAMPLE_FMT_FLT, rate, &in, AVSampleFormat(frame->format), rate,
                                  0, nullptr) >= 0 &&
              swr_init(convert) >= 0;
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    av_channel_layout_uninit(&convert_layout);
    convert_format = ok ? frame->format : -1;
    if (ok) ok = av_channel_layout_copy(&convert_layout, &frame->ch_layout) >= 0;
    if (!ok) swr_free(&convert), convert_format = -1;
    return ok;
  }

  // Up to n file-rate frames into out (null: none wanted, only counted); fewer at the end.
  int64_t pull_file(float* out, int64_t n) {
    int64_t got = 0;
    while (got < n) {
      const int64_t limit = file->frames - file_fifo.start;  // never beyond the exact length
      if (limit <= 0) break;
      if (file_fifo.frames() == 0 && !decode_more()) break;
      const int64_t take = std::min({n - got, file_fifo.frames(), limit});
      if (take <= 0) break;
      if (out) file_fifo.copy_front(out + 2 * got, take);
      file_fifo.drop(take);
      got += take;
    }
    return got;
  }

  // --- output-rate frames ---

  void start_resampler_at(int64_t n) {
    // Restart on a frame both grids share, far enough back that the output at n
    // is the one a read from the start gives.
    const int64_t preroll = std::max(kResamplePreroll, (kResamplePrerollInput * out_step + in_step - 1) / in_step);
    const int64_t back = std::max<int64_t>(n - preroll, 0);
    const int64_t step = back / out_step;
    const int64_t o0 = step * out_step, i0 = step * in_step;
    swr_close(rs);
    swr_init(rs);
    rs_done = false;
    out_fifo.reset(o0);
    start_file_at(i0);
    produce_until(n);
    out_fifo.drop(n - out_fifo.start);
  }

  // Resamples until the output fifo reaches frame n or the input ends. Input
  // goes in blocks no larger than the output still wanted needs: a whole
  // block upsampled far would make buffers of megabytes for a short read.
  void produce_until(int64_t n) {
    std::vector<float>& in = resample_in;
    while (out_fifo.end() < n && !rs_done) {
      const int64_t need = n - out_fifo.end();
      const int64_t wanted = (need + out_step - 1) / out_step * in_step + kResampleSlack;
      const int64_t block = std::min<int64_t>(wanted, kResampleBlock);
      in.resize(size_t(block) * 2);
      const int64_t got = pull_file(in.data(), block);
      const int capacity = int(swr_get_out_samples(rs, int(got))) + 16;
      float* out = out_fifo.grow(capacity);
      auto* out_ptr = reinterpret_cast<uint8_t*>(out);
      const auto* in_ptr = reinterpret_cast<const uint8_t*>(in.data());
      // At the end of the file the resampler gives up what it still holds.
      const int made = got > 0 ? swr_convert(rs, &out_ptr, capacity, &in_ptr, int(got))
                               : swr_convert(rs, &out_ptr, capacity, nullptr, 0);
      out_fifo.data.resize(out_fifo.data.size() - 2 * size_t(capacity - std::max(made, 0)));
      if (got == 0) rs_done = true;
    }
  }

  int64_t pull_out(float* out, int64_t n) {
    int64_t got = 0;
    while (got < n) {
      const int64_t limit = out_length - out_fifo.start;
      if (limit <= 0) break;
      if (out_fifo.frames() == 0) {
        produce_until(out_fifo.end() + std::min<int64_t>(n - got, kResampleBlock));
        if (out_fifo.frames() == 0) {
          // The resampler came up short of the exact length: silence to the end.
          const int64_t pad = std::min(n - got, limit);
          std::memset(out + 2 * got, 0, size_t(pad) * 2 * sizeof(float));
          out_fifo.start += pad;
          got += pad;
          break;
        }
      }
      const int64_t take = std::min({n - got, out_fifo.frames(), limit});
      out_fifo.copy_front(out + 2 * got, take);
      out_fifo.drop(take);
      got += take;
    }
    return got;
  }
};

reader::reader(const std::string& path, std::shared_ptr<const probe> file, double out_rate, open_file opened)
    : s_(std::make_unique<state>()) {
  state& s = *s_;
  s.file = std::move(file);
  s.out_rate = out_rate;
  if (!s.file || !s.file->opened || !(out_rate > 0) || out_rate > 1e7) return;
  s.resample = out_rate != s.file->rate;
  s.fmt = opened.release();
  if (!s.fmt) s.fmt = open_input(path);
  if (!s.fmt || s.file->stream >= int(s.fmt->nb_streams)) return;
  s.dec = open_decoder(s.stream());
  s.stateless_decoder = is_plain_samples(s.stream()->codecpar->codec_id);
  s.pkt = av_packet_alloc();
  s.frame = av_frame_alloc();
  if (!s.dec || !s.pkt || !s.frame) return;
  if (s.resample) {
    const auto fr = int64_t(s.file->rate), orate = int64_t(out_rate);
    if (double(fr) != s.file->rate || double(orate) != out_rate) return;  // whole rates only
    const int64_t g = std::gcd(fr, orate);
    s.in_step = fr / g, s.out_step = orate / g;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    s.rs = swr_pool::take(int(fr), int(orate));
    if (swr_alloc_set_opts2(&s.rs, &stereo, AV_SAMPLE_FMT_FLT, int(orate), &stereo, AV_SAMPLE_FMT_FLT, int(fr), 0,
                            nullptr) < 0 ||
        swr_init(s.rs) < 0) {
      swr_free(&s.rs);
      return;
    }
  }
  s.out_length = s.resample ? int64_t(std::llrint(double(s.file->frames) * out_rate / s.file->rate)) : s.file->frames;
}

reader::~reader() = default;

bool reader::ok() const { return s_->dec && (!s_->resample || s_->rs); }

int64_t reader::length() const { return ok() ? s_->out_length : 0; }

void reader::seek(int64_t frame) {
  if (s_->positioned && frame == s_->pos) return;
  s_->pos = frame;
  s_->positioned = false;
}

int64_t reader::read(float* out, int64_t count) {
  state& s = *s_;
  if (!ok() || count <= 0 || s.pos < 0 || s.pos >= s.out_length) return 0;
  if (!s.positioned) {
    if (s.resample) s.start_resampler_at(s.pos);
    else s.start_file_at(s.pos);
    s.positioned = true;
  }
  const int64_t got = s.resample ? s.pull_out(out, count) : s.pull_file(out, count);
  s.pos += got;
  return got;
}

}  // namespace vq_audio
