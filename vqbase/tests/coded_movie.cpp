/*
 * Writes a movie in which picture and sound both encode the frame number, and recovers those
 * numbers from plain luma rows or float samples. The writer opens the encoders, writes the header,
 * then alternates sound and pictures through one shared packet, flushes the encoders and ends with
 * the trailer. Painting and lumaCode must agree on the band's geometry, and levelOf and levelCode
 * on the same base and step, so change each pair together.
 */
#include "coded_movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace coded_movie {
namespace {
constexpr double kToneHz = 1000;
// 48 samples, a whole number, so the phase can be taken from the sample index modulo the period.
constexpr int kTonePeriod = int(kSampleRate / kToneHz);
constexpr uint8_t kGrey = 128, kBlack = 16, kWhite = 235;

std::string averror(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The code band: the middle fifth of the picture's height, kCodeBits blocks
// across, least significant bit on the left.
void paintCode(AVFrame *frame, int64_t k) {
  const int w = frame->width, h = frame->height;
  std::vector<uint8_t> band(size_t(w), kGrey);
  // At width 1920 a block is 160 pixels, so x = 200 shows bit 1. Bits above the lowest 12 are
  // dropped: frame 4096 looks like frame 0.
  for (int x = 0; x < w; ++x) band[size_t(x)] = (k >> (x * kCodeBits / w)) & 1 ? kWhite : kBlack;
  for (int y = 0; y < h; ++y) {
    uint8_t *row = frame->data[0] + int64_t(y) * frame->linesize[0];
    if (y >= 2 * h / 5 && y < 3 * h / 5) std::copy(band.begin(), band.end(), row);
    else std::fill_n(row, w, kGrey);
  }
  // Chroma planes are half size, rounded up for odd dimensions; 128 is neutral, leaving the
  // picture without colour.
  for (int plane = 1; plane < 3; ++plane)
    for (int y = 0; y < (h + 1) / 2; ++y)
      std::fill_n(frame->data[plane] + int64_t(y) * frame->linesize[plane], (w + 1) / 2, uint8_t(128));
}

struct Encoder {
  AVCodecContext *codec = nullptr;
  AVStream *stream = nullptr;
  ~Encoder() { avcodec_free_context(&codec); }
};

struct Writer {
  AVFormatContext *format = nullptr;
  AVPacket *packet = av_packet_alloc();
  // The file must be closed first because its handle is stored in the format context freed next.
  ~Writer() {
    av_packet_free(&packet);
    if (format) {
      avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Sends a frame (null: flush) and writes every packet that comes out.
  int encode(Encoder &e, AVFrame *frame) {
    int rc = avcodec_send_frame(e.codec, frame);
    while (rc >= 0) {
      rc = avcodec_receive_packet(e.codec, packet);
      // Wanting more input and being fully drained are both normal ends, not errors.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
      if (rc < 0) return rc;
      // The muxer may choose another stream time base when it writes the header, so timestamps are
      // converted for each packet.
      av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
      packet->stream_index = e.stream->index;
      rc = av_interleaved_write_frame(format, packet);
    }
    return rc;
  }
};

int openEncoder(Writer &w, Encoder &e, const AVCodec *codec, const std::function<void(AVCodecContext *)> &setUp,
                AVDictionary **options) {
  if (!codec) return AVERROR_ENCODER_NOT_FOUND;
  e.codec = avcodec_alloc_context3(codec);
  setUp(e.codec);
  // Has to be set before the encoder opens: the muxer wants the codec headers in the file header
  // rather than in the packets.
  if (w.format->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int rc = avcodec_open2(e.codec, codec, options);
  if (rc < 0) return rc;
  e.stream = avformat_new_stream(w.format, nullptr);
  if (!e.stream) return AVERROR(ENOMEM);
  e.stream->time_base = e.codec->time_base;
  return avcodec_parameters_from_context(e.stream->codecpar, e.codec);
}
} // namespace

double levelOf(int64_t k) {
  // The second modulo brings negative frames into range: -1 gives 49. Levels run from 0.1 to 0.786
  // in steps of 0.014.
  const int64_t code = ((k % kLevelCodes) + kLevelCodes) % kLevelCodes;
  return 0.1 + 0.014 * double(code);
}

std::string write(const std::string &path, const Recipe &recipe) {
  Writer w;
  int rc = avformat_alloc_output_context2(&w.format, nullptr, "mov", path.c_str());
  if (rc < 0) return "no muxer: " + averror(rc);
  Encoder video, audio;
  AVDictionary *videoOptions = nullptr;
  av_dict_set(&videoOptions, "preset", "ultrafast", 0);
  const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
  rc = openEncoder(w, video, h264 ? h264 : avcodec_find_encoder(AV_CODEC_ID_H264),
                   [&](AVCodecContext *c) {
                     c->width = recipe.width;
                     c->height = recipe.height;
                     // One tick per frame, so the frame index itself serves as the timestamp.
                     c->time_base = {1, recipe.fps};
                     c->framerate = {recipe.fps, 1};
                     c->pix_fmt = AV_PIX_FMT_YUV420P;
                     c->gop_size = recipe.gop;
                     c->max_b_frames = recipe.bFrames;
                   },
                   &videoOptions);
  av_dict_free(&videoOptions);
  if (rc < 0) return "video encoder: " + averror(rc);
  if (recipe.sound) {
    rc = openEncoder(w, audio, avcodec_find_encoder(AV_CODEC_ID_AAC),
                     [](AVCodecContext *c) {
                       c->sample_fmt = AV_SAMPLE_FMT_FLTP;
                       c->sample_rate = kSampleRate;
                       av_channel_layout_default(&c->ch_layout, 2);
                       c->bit_rate = 256000;
                       c->time_base = {1, kSampleRate};
                     },
                     nullptr);
    if (rc < 0) return "audio encoder: " + averror(rc);
  }
  if ((rc = avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return "cannot write: " + averror(rc);
  if ((rc = avformat_write_header(w.format, nullptr)) < 0) return "header: " + averror(rc);

  const std::unique_ptr<AVFrame, void (*)(AVFrame *)> picture(av_frame_alloc(), [](AVFrame *f) { av_frame_free(&f); });
  const std::unique_ptr<AVFrame, void (*)(AVFrame *)> sound(av_frame_alloc(), [](AVFrame *f) { av_frame_free(&f); });
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = recipe.width;
  picture->height = recipe.height;
  if (av_frame_get_buffer(picture.get(), 0) < 0) return "no picture memory";
  // At 25 frames per second this is 1920 samples, or 40 tone periods, so the level changes where
  // the sine crosses zero.
  const int64_t samplesPerFrame = kSampleRate / recipe.fps;
  const int64_t totalSamples = samplesPerFrame * recipe.frames;
  int64_t samplesWritten = 0;
  for (int k = 0; k <= recipe.frames; ++k) {
    // Sound up to the end of picture k, so the muxer interleaves closely.
    const int64_t soundEnd = std::min(totalSamples, samplesPerFrame * (k + 1));
    // Sound goes out in whole encoder blocks and may run past the picture. With blocks of 1024,
    // frame 0 needs 1920 samples and gets 2048.
    while (recipe.sound && samplesWritten < soundEnd) {
      // The encoder may still hold the previous buffer, so each block gets a new one; unref also
      // clears the fields, which are set again.
      av_frame_unref(sound.get());
      sound->format = AV_SAMPLE_FMT_FLTP;
      sound->sample_rate = kSampleRate;
      av_channel_layout_default(&sound->ch_layout, 2);
      sound->nb_samples = audio.codec->frame_size;
      if (av_frame_get_buffer(sound.get(), 0) < 0) return "no sound memory";
      for (int i = 0; i < sound->nb_samples; ++i) {
        const int64_t s = samplesWritten + i;
        const double level = s < totalSamples ? levelOf(s / samplesPerFrame) : 0;
        const float v = float(level * std::sin(2 * M_PI * double(s % kTonePeriod) / kTonePeriod));
        reinterpret_cast<float *>(sound->data[0])[i] = v;
        reinterpret_cast<float *>(sound->data[1])[i] = v;
      }
      sound->pts = samplesWritten;
      samplesWritten += sound->nb_samples;
      if ((rc = w.encode(audio, sound.get())) < 0) return "audio: " + averror(rc);
    }
    if (k == recipe.frames) break;
    // Copies the picture if the encoder still holds a reference to it, so painting cannot alter a
    // queued frame.
    if (av_frame_make_writable(picture.get()) < 0) return "picture not writable";
    paintCode(picture.get(), k);
    picture->pts = k;
    if ((rc = w.encode(video, picture.get())) < 0) return "video: " + averror(rc);
  }
  // B-frames and encoder delay keep packets back; without the flush the last frames would be lost.
  if ((rc = w.encode(video, nullptr)) < 0) return "video flush: " + averror(rc);
  if (recipe.sound && (rc = w.encode(audio, nullptr)) < 0) return "audio flush: " + averror(rc);
  if ((rc = av_write_trailer(w.format)) < 0) return "trailer: " + averror(rc);
  return {};
}

int lumaCode(const uint8_t *luma, int width, int height, int stride) {
  if (!luma || width < kCodeBits || height < 5) return -1;
  auto at = [&](int x, int y) { return int(luma[int64_t(y) * stride + x]); };
  // The grey above the band says this is a coded picture at all; the bits
  // are read against it, so a display's tone curve does not matter.
  const int grey = at(width / 2, height / 5);
  if (grey < 40 || grey > 215) return -1;
  int code = 0;
  for (int bit = 0; bit < kCodeBits; ++bit) {
    // Samples the middle of each block, away from blurred edges: at width 1920, x = 80 for bit 0
    // and 1840 for bit 11.
    const int v = at((2 * bit + 1) * width / (2 * kCodeBits), height / 2);
    // With grey at 128, above 158 is a one, up to 98 a zero, and anything between makes the whole
    // reading invalid.
    if (v > grey + 30) code |= 1 << bit;
    else if (v > grey - 30) return -1;
  }
  return code;
}

int64_t levelWindowHalf() { return 6 * kTonePeriod; }

int levelCode(const float *stereo, int64_t frames, int64_t centre) {
  const int64_t half = levelWindowHalf();
  const int64_t first = centre - half;
  if (!stereo || first < 0 || first + 2 * half > frames) return -1;
  // The tone's amplitude over whole periods from a frame position, whatever its phase.
  auto amplitudeFrom = [&](int64_t from) {
    // Correlating with sine and cosine over whole periods gives a combined length of A * half / 2,
    // so the factor 2 / half returns the amplitude A. Only the left channel is read.
    double s = 0, c = 0;
    for (int64_t i = 0; i < half; ++i) {
      const double phase = 2 * M_PI * double(i % kTonePeriod) / kTonePeriod;
      s += stereo[2 * (from + i)] * std::sin(phase);
      c += stereo[2 * (from + i)] * std::cos(phase);
    }
    return 2 * std::hypot(s, c) / half;
  };
  // The two halves may differ by at most 0.007, half a level step; a larger gap means they hold
  // different levels.
  const double before = amplitudeFrom(first), after = amplitudeFrom(first + half);
  // A window across a change of level (or a cut in the tone) says nothing.
  if (std::fabs(before - after) > 0.007) return -1;
  const double amplitude = (before + after) / 2;
  if (amplitude < 0.05) return -1;
  // Inverts levelOf: 0.38 gives (0.38 - 0.1) / 0.014 = 20. Rounding absorbs coding loss below half
  // a step.
  const long code = std::lround((amplitude - 0.1) / 0.014);
  return int(((code % kLevelCodes) + kLevelCodes) % kLevelCodes);
}

} // namespace coded_movie
