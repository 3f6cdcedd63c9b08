/*
 * Demuxes a movie and decodes its first video and first audio stream to the end, gathering
 * everything in one result. Stream facts come from the container's parameters before any packet is
 * read; frame and sample counts, the sound's peak and the luma pictures come from the decode loop
 * after that. Both decoders share one packet and one frame, so a decoder is emptied after each
 * packet it accepts. Failing to open the file or find its streams returns at once, while a decoder
 * that does not open only sets the error and the other stream is still read.
 */
#include "export_probe.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {
// Owns the codec context. avcodec_free_context accepts a null context, so a stream that was not
// found needs no special case on destruction.
struct Decoder {
  AVCodecContext *context = nullptr;
  ~Decoder() { avcodec_free_context(&context); }
  bool open(const AVStream *stream) {
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return false;
    context = avcodec_alloc_context3(codec);
    return context && avcodec_parameters_to_context(context, stream->codecpar) >= 0 &&
           avcodec_open2(context, codec, nullptr) >= 0;
  }
};

// The low byte is the first character: 0x31637661 gives "avc1".
std::string tagText(uint32_t tag) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[i] = char((tag >> (8 * i)) & 0xff);
  return text;
}
} // namespace

VQMovieProbe VQProbeMovie(const QString &path, const std::function<void(int64_t, const uint8_t *, int, int, int)> &onLuma) {
  VQMovieProbe probe;
  AVFormatContext *format = nullptr;
  const QByteArray name = QFile::encodeName(path);
  if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0) {
    probe.error = "cannot open";
    return probe;
  }
  // Closes the input on every return from here on. It is declared before the decoders, so they are
  // destroyed first.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> closer(format, [](AVFormatContext *f) {
    avformat_close_input(&f);
  });
  if (avformat_find_stream_info(format, nullptr) < 0) {
    probe.error = "no stream info";
    return probe;
  }
  probe.formatName = format->iformat->name;
  Decoder video, audio;
  int videoIndex = -1, audioIndex = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream *s = format->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && videoIndex < 0) {
      videoIndex = int(i);
      probe.hasVideo = true;
      probe.videoTag = tagText(s->codecpar->codec_tag);
      const char *pixelFormat = av_get_pix_fmt_name(AVPixelFormat(s->codecpar->format));
      probe.pixelFormat = pixelFormat ? pixelFormat : "";
      probe.videoTimeBaseNum = s->time_base.num;
      probe.videoTimeBaseDen = s->time_base.den;
      // The duration counts time-base ticks: 1800 ticks of 1/600 are 3 s. An unknown duration is
      // negative in libavformat and becomes 0 here.
      probe.videoSeconds = s->duration > 0 ? double(s->duration) * av_q2d(s->time_base) : 0;
      probe.width = s->codecpar->width;
      probe.height = s->codecpar->height;
      probe.colorPrimaries = s->codecpar->color_primaries;
      probe.colorTrc = s->codecpar->color_trc;
      probe.colorSpace = s->codecpar->color_space;
      if (!video.open(s)) probe.error = "no video decoder";
    } else if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && audioIndex < 0) {
      audioIndex = int(i);
      probe.hasAudio = true;
      probe.audioCodec = avcodec_get_name(s->codecpar->codec_id);
      probe.sampleRate = s->codecpar->sample_rate;
      probe.channels = s->codecpar->ch_layout.nb_channels;
      if (!audio.open(s)) probe.error = "no audio decoder";
    }
  }
  AVPacket *packet = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  // Takes frames until the decoder asks for more input or reports its end, both of which are
  // negative results.
  const auto drain = [&](Decoder &d, bool isVideo) {
    while (avcodec_receive_frame(d.context, frame) >= 0) {
      if (isVideo) {
        const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
        const int depth = desc ? desc->comp[0].depth : 8;
        if (onLuma && depth <= 8) {
          onLuma(probe.videoFrames, frame->data[0], frame->width, frame->height, frame->linesize[0]);
        } else if (onLuma) {
          // Deeper luma (10-bit ProRes) seen as 8 bits.
          std::vector<uint8_t> luma(size_t(frame->width) * frame->height);
          // Rounds to the nearest 8-bit value. At depth 10 this adds 2 and shifts by 2, so 940
          // becomes 235; 1023 would round up to 256, hence the cap at 255.
          for (int y = 0; y < frame->height; ++y) {
            // linesize is in bytes, so the row offset is added before the cast to 16-bit samples.
            const auto *row = reinterpret_cast<const uint16_t *>(frame->data[0] + size_t(y) * frame->linesize[0]);
            for (int x = 0; x < frame->width; ++x)
              luma[size_t(y) * frame->width + x] = uint8_t(std::min(255, (row[x] + (1 << (depth - 9))) >> (depth - 8)));
          }
          // The converted copy has no row padding, so its stride is the width. It lasts only for
          // this call.
          onLuma(probe.videoFrames, luma.data(), frame->width, frame->height, frame->width);
        }
        ++probe.videoFrames;
      } else {
        // nb_samples counts per channel, so stereo does not double the total.
        probe.audioSamples += frame->nb_samples;
        const bool planar = frame->format == AV_SAMPLE_FMT_FLTP;
        if (planar || frame->format == AV_SAMPLE_FMT_FLT) {
          const int channels = frame->ch_layout.nb_channels;
          // Planar sound has one plane per channel, packed sound a single interleaved one: 1024
          // stereo samples are 2 planes of 1024 values or 1 plane of 2048.
          const int planes = planar ? channels : 1;
          const int perPlane = planar ? frame->nb_samples : frame->nb_samples * channels;
          for (int p = 0; p < planes; ++p) {
            const auto *samples = reinterpret_cast<const float *>(frame->extended_data[p]);
            for (int i = 0; i < perPlane; ++i) probe.audioPeak = std::max(probe.audioPeak, std::fabs(samples[i]));
          }
        }
      }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    Decoder *d = packet->stream_index == videoIndex ? &video : packet->stream_index == audioIndex ? &audio : nullptr;
    // A context that was allocated but failed to open refuses the packet, so it is never drained.
    if (d && d->context && avcodec_send_packet(d->context, packet) >= 0) drain(*d, d == &video);
    av_packet_unref(packet);
  }
  // A null packet starts the flush. Frames the decoder still holds, for reordering or delay, come
  // out only now; without this the last ones would be missing from the counts.
  if (video.context && avcodec_send_packet(video.context, nullptr) >= 0) drain(video, true);
  if (audio.context && avcodec_send_packet(audio.context, nullptr) >= 0) drain(audio, false);
  av_frame_free(&frame);
  av_packet_free(&packet);
  return probe;
}
