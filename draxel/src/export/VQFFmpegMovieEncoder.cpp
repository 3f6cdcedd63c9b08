/*
 * Encodes pictures and sound with FFmpeg and muxes both into one QuickTime file. Tracks are added
 * first, start opens the file and writes the header, the append calls feed it, and finish drains
 * the encoders and writes the trailer, while cancel drops the result. Pictures are converted into
 * one reused frame; sound is converted, queued in a FIFO and cut into encoder-sized frames.
 * Packets of both streams meet in write, where muxLock guards the muxer. The first failure sets a
 * flag that the add, start and append calls test before they do anything.
 */
#include "export/VQFFmpegMovieEncoder.h"

#include "export/VQExportConstants.h"
#include "export/VQPictureConverter.h"
#include "export/VQVideoEncoderThreads.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {
QString ffmpegError(const char *what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(text));
}

// avcodec_free_context wants the address of a pointer and nulls it; here that is only the
// parameter's own copy, since unique_ptr drops its value itself.
struct CodecDeleter {
  void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;

struct VideoChoice {
  const char *encoder;
  AVPixelFormat pixelFormat;
  int proresProfile; // -1: not ProRes
  uint32_t tag;
};

// The choice is filled in only on a match, so a caller may read it only after true.
bool videoChoice(const QString &codec, VideoChoice &choice) {
  if (codec == VQVideoCodecType::H264) choice = {"libx264", AV_PIX_FMT_YUV420P, -1, MKTAG('a', 'v', 'c', '1')};
  else if (codec == VQVideoCodecType::HEVC) choice = {"libx265", AV_PIX_FMT_YUV420P, -1, MKTAG('h', 'v', 'c', '1')};
  else if (codec == VQVideoCodecType::ProRes422) choice = {"prores_ks", AV_PIX_FMT_YUV422P10LE, 2, MKTAG('a', 'p', 'c', 'n')};
  else if (codec == VQVideoCodecType::ProRes4444) choice = {"prores_ks", AV_PIX_FMT_YUVA444P10LE, 4, MKTAG('a', 'p', '4', 'h')};
  else return false;
  return true;
}

struct AudioChoice {
  const char *encoder;
  AVSampleFormat sampleFormat;
};

// AAC and MP3 take planar float, LPCM interleaved float. The format picked here also sets what
// appendAudio converts to and what the FIFO stores.
bool audioChoice(const QString &codec, AudioChoice &choice) {
  if (codec == QLatin1String("AAC")) choice = {"aac", AV_SAMPLE_FMT_FLTP};
  else if (codec == QLatin1String("MP3")) choice = {"libmp3lame", AV_SAMPLE_FMT_FLTP};
  // The lossless encoder takes 16- or 32-bit planar integers only.
  else if (codec == QLatin1String("Apple Lossless")) choice = {"alac", AV_SAMPLE_FMT_S32P};
  else if (codec == QLatin1String("LPCM")) choice = {"pcm_f32le", AV_SAMPLE_FMT_FLT};
  else return false;
  return true;
}

// BT.709 in limited range. The tags must agree with the matrix and range set in makeScaler, or
// players would decode the colours wrongly.
void tagBt709(AVCodecContext *c) {
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_range = AVCOL_RANGE_MPEG;
}

// A context for the named encoder, or null with the reason.
CodecPtr allocEncoder(const char *name, QString *error) {
  const AVCodec *codec = avcodec_find_encoder_by_name(name);
  if (!codec) {
    if (error) *error = QStringLiteral("The encoder %1 is not available").arg(QLatin1String(name));
    return nullptr;
  }
  CodecPtr context(avcodec_alloc_context3(codec));
  if (!context && error) *error = QStringLiteral("Out of memory");
  return context;
}

// An opened video encoder for the format, or null with the reason.
CodecPtr openVideoEncoder(const VQMovieVideoFormat &f, bool globalHeader, QString *error) {
  VideoChoice choice;
  if (!videoChoice(f.codec, choice)) {
    if (error) *error = QStringLiteral("Unknown video codec %1").arg(f.codec);
    return nullptr;
  }
  if (f.width < 2 || f.height < 2 || f.width > 8192 || f.height > 8192) {
    if (error) *error = QStringLiteral("Unsupported frame size %1 x %2").arg(f.width).arg(f.height);
    return nullptr;
  }
  // The fields are 64-bit but AVRational holds ints, so larger values are turned away before the
  // casts below.
  if (f.frameNum <= 0 || f.frameDen <= 0 || f.frameNum > INT32_MAX || f.frameDen > INT32_MAX) {
    if (error) *error = QStringLiteral("Unsupported frame rate");
    return nullptr;
  }
  CodecPtr c = allocEncoder(choice.encoder, error);
  if (!c) return nullptr;
  c->width = f.width;
  c->height = f.height;
  c->pix_fmt = choice.pixelFormat;
  // One tick is one frame, which lets appendVideo use the frame index as timestamp. A duration of
  // 1001/30000 s gives this time base and a rate of 30000/1001, about 29.97 frames a second.
  c->time_base = AVRational{int(f.frameNum), int(f.frameDen)};
  c->framerate = AVRational{int(f.frameDen), int(f.frameNum)};
  c->sample_aspect_ratio = AVRational{1, 1};
  c->codec_tag = choice.tag;
  tagBt709(c.get());
  // Puts the codec headers in the context's extradata, where the muxer looks for them, instead of
  // in the stream. It has to be set before the encoder is opened.
  if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (choice.proresProfile >= 0) {
    av_opt_set_int(c->priv_data, "profile", choice.proresProfile, 0);
    // Its slices encode on every core; alone it would run at a few frames a second.
    c->thread_count = 0;
  } else {
    // Zero leaves the encoder's own rate control in charge. The cap is applied while the value is
    // still a double, before the cast.
    if (f.bitRate > 0) c->bit_rate = int64_t(std::min(f.bitRate, 2e9));
    const double fps = double(f.frameDen) / double(f.frameNum);
    // Two seconds at 1001/30000 s a frame is 59.94, rounded to a key frame at least every 60
    // pictures. An interval of zero becomes 1, which makes every picture a key frame.
    c->gop_size = std::max(1, int(std::lround(f.keyFrameSeconds * fps)));
    if (!f.profile.isEmpty()) av_opt_set(c->priv_data, "profile", f.profile.toLatin1().constData(), 0);
    // x265 prints through its own logger, which FFmpeg's log level does not silence.
    if (f.codec == VQVideoCodecType::HEVC) av_opt_set(c->priv_data, "x265-params", "log-level=error", 0);
    if (f.codec == VQVideoCodecType::H264)
      av_opt_set_int(c->priv_data, "rc-lookahead", VQVideoEncoderThreads::kH264Lookahead, 0);
    c->thread_count = VQVideoEncoderThreads::frameThreads();
  }
  const int rc = avcodec_open2(c.get(), c->codec, nullptr);
  if (rc < 0) {
    if (error) *error = ffmpegError("Opening the video encoder failed", rc);
    return nullptr;
  }
  return c;
}

CodecPtr openAudioEncoder(const VQMovieAudioFormat &f, bool globalHeader, QString *error) {
  AudioChoice choice;
  if (!audioChoice(f.codec, choice)) {
    if (error) *error = QStringLiteral("Unknown audio codec %1").arg(f.codec);
    return nullptr;
  }
  if (f.sampleRate < 8000 || f.sampleRate > 192000 || f.channels < 1 || f.channels > 2) {
    if (error) *error = QStringLiteral("Unsupported audio format");
    return nullptr;
  }
  CodecPtr c = allocEncoder(choice.encoder, error);
  if (!c) return nullptr;
  c->sample_fmt = choice.sampleFormat;
  c->sample_rate = f.sampleRate;
  av_channel_layout_default(&c->ch_layout, f.channels);
  c->time_base = AVRational{1, f.sampleRate};
  if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // The uncompressed and lossless codecs have no bit rate to aim for. Of the encoding names only
  // CBR changes anything, by also capping the peak; ABR and VBR are treated alike.
  if (f.codec != QLatin1String("LPCM") && f.codec != QLatin1String("Apple Lossless") && f.bitRate > 0) {
    c->bit_rate = f.bitRate;
    if (f.encoding == QLatin1String("CBR")) c->rc_max_rate = f.bitRate;
  }
  const int rc = avcodec_open2(c.get(), c->codec, nullptr);
  if (rc < 0) {
    if (error) *error = ffmpegError("Opening the audio encoder failed", rc);
    return nullptr;
  }
  return c;
}

// AV_PIX_FMT_NONE marks a type that cannot be read; appendVideo turns it into a failure.
AVPixelFormat sourceFormat(uint32_t type) {
  switch (type) {
  case VQPixelType::ARGB: return AV_PIX_FMT_ARGB;
  case VQPixelType::RGBA: return AV_PIX_FMT_RGBA;
  case VQPixelType::BGRA: return AV_PIX_FMT_BGRA;
  case VQPixelType::RGB24: return AV_PIX_FMT_RGB24;
  case VQPixelType::L008: return AV_PIX_FMT_GRAY8;
  default: return AV_PIX_FMT_NONE;
  }
}
// The general converter from the rendered pictures to the encoder's format,
// for the pairs the picture converter does not take, in slices on several
// threads: one 1080p picture is too much for one core at speed.
SwsContext *makeScaler(int width, int height, AVPixelFormat source, const AVCodecContext *encoder) {
  SwsContext *sws = sws_alloc_context();
  if (!sws) return nullptr;
  // The context is set up through options, as the thread count is one of them, and they must all
  // be in place before sws_init_context.
  av_opt_set_int(sws, "srcw", width, 0);
  av_opt_set_int(sws, "srch", height, 0);
  av_opt_set_int(sws, "src_format", source, 0);
  av_opt_set_int(sws, "dstw", encoder->width, 0);
  av_opt_set_int(sws, "dsth", encoder->height, 0);
  av_opt_set_int(sws, "dst_format", encoder->pix_fmt, 0);
  av_opt_set_int(sws, "sws_flags", SWS_BICUBIC, 0);
  // Half the hardware threads, from 1 to 8: 12 give 6, 32 give 8. An unknown count is reported as
  // 0 and still gives 1.
  av_opt_set_int(sws, "threads", std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 8), 0);
  if (sws_init_context(sws, nullptr, nullptr) < 0) {
    sws_freeContext(sws);
    return nullptr;
  }
  // swscale converts with BT.601 unless told otherwise; the streams are tagged BT.709.
  const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
  // Full-range RGB in (1), limited-range YUV out (0). The last two values are fixed point, where 1
  // << 16 is 1.0, so contrast and saturation stay as they are.
  sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  return sws;
}
} // namespace

// Everything behind the public class. The raw pointers are owned here and freed by release, except
// the two streams, which belong to the muxer context.
struct VQFFmpegMovieEncoder::Impl {
  QString path;
  AVFormatContext *format = nullptr;
  CodecPtr video, audio;
  AVStream *videoStream = nullptr, *audioStream = nullptr;
  VQMovieVideoFormat videoFormat;
  VQMovieAudioFormat audioFormat;
  bool started = false, done = false;

  std::mutex muxLock; // muxing, and the error text
  QString error;
  // Set only while muxLock is held but read without it at the top of the calls, hence atomic. This
  // is how a failure on one stream stops the other at its next call.
  std::atomic<bool> failed{false};

  // Video stream state (its own thread).
  SwsContext *sws = nullptr;
  int swsWidth = 0, swsHeight = 0;
  AVPixelFormat swsFormat = AV_PIX_FMT_NONE;
  AVFrame *videoFrame = nullptr;
  AVPacket *videoPacket = nullptr;

  // Sound stream state (its own thread).
  SwrContext *swr = nullptr;
  int swrInputChannels = 0;
  AVAudioFifo *fifo = nullptr;
  AVFrame *audioFrame = nullptr;
  AVPacket *audioPacket = nullptr;
  // Both count sample frames: samplesIn what the video timeline has asked for so far, samplesOut
  // what went to the encoder, which is also the next timestamp.
  int64_t samplesIn = 0, samplesOut = 0;
  std::vector<float> silence;

  // The exchange lets only the first failure store its text. It takes muxLock, which is not
  // recursive, so code already holding the lock must set failed and error itself, as write and
  // finish do. The result is false so that callers can return it directly.
  bool fail(const QString &text) {
    std::lock_guard lock(muxLock);
    if (!failed.exchange(true)) error = text;
    return false;
  }
  bool fail(const char *what, int code) { return fail(ffmpegError(what, code)); }

  // Timestamps go from encoder ticks to track ticks: frame 3 at 1/30 s becomes 300 in a track of
  // 3000 ticks a second. The stream's time base is read here each time because the muxer may
  // change it when it writes the header.
  bool write(AVCodecContext *c, AVStream *stream, AVPacket *packet) {
    av_packet_rescale_ts(packet, c->time_base, stream->time_base);
    packet->stream_index = stream->index;
    std::lock_guard lock(muxLock);
    if (failed) return false;
    const int rc = av_interleaved_write_frame(format, packet);
    // Output is buffered, so a failed disk write may show up only in the I/O context's error field
    // and not in the return code.
    const int io = format->pb ? format->pb->error : 0;
    if (rc < 0 || io < 0) {
      failed = true;
      error = ffmpegError("Writing the movie failed", rc < 0 ? rc : io);
      return false;
    }
    return true;
  }

  // Sends a frame (null drains) and writes every packet that comes out.
  bool encode(AVCodecContext *c, AVStream *stream, AVFrame *frame, AVPacket *packet) {
    // The loop below empties the encoder after every send, so the next send finds room. EAGAIN
    // there means it wants more input, and EOF that a drain is complete.
    int rc = avcodec_send_frame(c, frame);
    if (rc < 0) return fail("Encoding failed", rc);
    while (true) {
      rc = avcodec_receive_packet(c, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) return fail("Encoding failed", rc);
      const bool ok = write(c, stream, packet);
      // The muxer has already taken the packet's data if it got that far; this matters when write
      // returned early because the other stream had failed.
      av_packet_unref(packet);
      if (!ok) return false;
    }
  }

  // Samples per encoder call. AAC has a fixed 1024, while PCM has no frame size of its own and
  // gets 1024 as a convenient block.
  int audioFrameSize() const {
    return audio->frame_size > 0 && !(audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? audio->frame_size
                                                                                                     : 1024;
  }

  // Encodes whole encoder frames from the queue; with `all`, also the rest.
  bool drainFifo(bool all) {
    const int size = audioFrameSize();
    while (av_audio_fifo_size(fifo) >= size || (all && av_audio_fifo_size(fifo) > 0)) {
      const int available = av_audio_fifo_size(fifo);
      int n = std::min(size, available);
      const bool small = audio->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
      // The encoder may still hold the last buffer, so each round drops this reference and
      // allocates a new one. Unref also clears the fields, which is why they are all set again.
      av_frame_unref(audioFrame);
      audioFrame->format = audio->sample_fmt;
      audioFrame->sample_rate = audio->sample_rate;
      av_channel_layout_copy(&audioFrame->ch_layout, &audio->ch_layout);
      // Only the final round can have n below size. With 300 samples left of 1024, an encoder that
      // accepts a short last frame gets 300; another gets 1024, the last 724 of them silence.
      audioFrame->nb_samples = (n < size && !small) ? size : n;
      int rc = av_frame_get_buffer(audioFrame, 0);
      if (rc < 0) return fail("Allocating sound failed", rc);
      if (audioFrame->nb_samples > n)
        av_samples_set_silence(audioFrame->extended_data, n, audioFrame->nb_samples - n, audio->ch_layout.nb_channels,
                               audio->sample_fmt);
      if (av_audio_fifo_read(fifo, reinterpret_cast<void **>(audioFrame->extended_data), n) != n)
        return fail(QStringLiteral("Reading queued sound failed"));
      // The audio time base is one sample, so the running count is the timestamp.
      audioFrame->pts = samplesOut;
      samplesOut += audioFrame->nb_samples;
      if (!encode(audio.get(), audioStream, audioFrame, audioPacket)) return false;
    }
    return true;
  }

  // Frees the encoders, converters and the muxer; the path and error text stay.
  void release() {
    videoStream = audioStream = nullptr; // owned by the muxer
    sws_freeContext(sws), sws = nullptr;
    swr_free(&swr);
    if (fifo) av_audio_fifo_free(fifo), fifo = nullptr;
    av_frame_free(&videoFrame);
    av_frame_free(&audioFrame);
    av_packet_free(&videoPacket);
    av_packet_free(&audioPacket);
    video.reset();
    audio.reset();
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
      format = nullptr;
    }
  }
};

VQFFmpegMovieEncoder::VQFFmpegMovieEncoder(const QString &path) : d(std::make_unique<Impl>()) {
  // As the engine's readers do: failures come back as error texts instead.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  d->path = path;
  // Always a QuickTime movie, whatever the name's extension.
  const int rc = avformat_alloc_output_context2(&d->format, nullptr, "mov", nullptr);
  // A constructor cannot return false, so the reason waits in errorText and the add calls and
  // start refuse to work.
  if (rc < 0 || !d->format) d->fail("Creating the movie failed", rc < 0 ? rc : AVERROR(ENOMEM));
}

VQFFmpegMovieEncoder::~VQFFmpegMovieEncoder() {
  if (!d->done) cancel();
  d->release();
}

// Opens a real encoder with these settings and frees it at once, so the answer is the encoder's
// own, at the cost of a full opening.
bool VQFFmpegMovieEncoder::canApplyVideo(const VQMovieVideoFormat &format, QString *error) {
  return openVideoEncoder(format, true, error) != nullptr;
}

bool VQFFmpegMovieEncoder::canApplyAudio(const VQMovieAudioFormat &format, QString *error) {
  return openAudioEncoder(format, true, error) != nullptr;
}

// Becomes false again after finish or cancel, because release clears the stream pointers; the same
// holds for hasAudio.
bool VQFFmpegMovieEncoder::hasVideo() const { return d->videoStream != nullptr; }
bool VQFFmpegMovieEncoder::hasAudio() const { return d->audioStream != nullptr; }
QString VQFFmpegMovieEncoder::path() const { return d->path; }

QString VQFFmpegMovieEncoder::errorText() const {
  std::lock_guard lock(d->muxLock);
  return d->error;
}

bool VQFFmpegMovieEncoder::addVideo(const VQMovieVideoFormat &format) {
  // One video track at most, and only before the header is written. These refusals leave the movie
  // usable, whereas the failures below end it.
  if (d->failed || d->started || d->video || !d->format) return false;
  QString error;
  d->video = openVideoEncoder(format, d->format->oformat->flags & AVFMT_GLOBALHEADER, &error);
  if (!d->video) return d->fail(error);
  d->videoFormat = format;
  d->videoStream = avformat_new_stream(d->format, nullptr);
  if (!d->videoStream) return d->fail(QStringLiteral("Adding the video track failed"));
  // Must follow the opening of the encoder, which is what fills in the extradata copied here.
  int rc = avcodec_parameters_from_context(d->videoStream->codecpar, d->video.get());
  if (rc < 0) return d->fail("Adding the video track failed", rc);
  // Without it the muxer writes HEVC as 'hev1'.
  d->videoStream->codecpar->codec_tag = d->video->codec_tag;
  d->videoStream->time_base = AVRational{1, format.timeScale};
  d->videoStream->avg_frame_rate = d->video->framerate;
  d->videoFrame = av_frame_alloc();
  d->videoPacket = av_packet_alloc();
  if (!d->videoFrame || !d->videoPacket) return d->fail(QStringLiteral("Out of memory"));
  // The format and size have to be known before av_frame_get_buffer, which sizes the planes from
  // them. This one frame then serves every picture.
  d->videoFrame->format = d->video->pix_fmt;
  // ProRes writes the frame's own colour tags into each picture.
  d->videoFrame->color_primaries = AVCOL_PRI_BT709;
  d->videoFrame->color_trc = AVCOL_TRC_BT709;
  d->videoFrame->colorspace = AVCOL_SPC_BT709;
  d->videoFrame->color_range = AVCOL_RANGE_MPEG;
  d->videoFrame->width = d->video->width;
  d->videoFrame->height = d->video->height;
  rc = av_frame_get_buffer(d->videoFrame, 0);
  if (rc < 0) return d->fail("Allocating the picture failed", rc);
  return true;
}

bool VQFFmpegMovieEncoder::addAudio(const VQMovieAudioFormat &format) {
  if (d->failed || d->started || d->audio || !d->format) return false;
  QString error;
  d->audio = openAudioEncoder(format, d->format->oformat->flags & AVFMT_GLOBALHEADER, &error);
  if (!d->audio) return d->fail(error);
  d->audioFormat = format;
  // appendAudio divides by frameDen, so a missing or negative duration falls back to 1/30 s.
  if (d->audioFormat.frameNum <= 0 || d->audioFormat.frameDen <= 0) d->audioFormat.frameNum = 1, d->audioFormat.frameDen = 30;
  d->audioStream = avformat_new_stream(d->format, nullptr);
  if (!d->audioStream) return d->fail(QStringLiteral("Adding the sound track failed"));
  const int rc = avcodec_parameters_from_context(d->audioStream->codecpar, d->audio.get());
  if (rc < 0) return d->fail("Adding the sound track failed", rc);
  d->audioStream->time_base = AVRational{1, format.sampleRate};
  // Room for four encoder frames to begin with; the FIFO grows by itself when a write needs more.
  d->fifo = av_audio_fifo_alloc(d->audio->sample_fmt, d->audio->ch_layout.nb_channels, d->audioFrameSize() * 4);
  d->audioFrame = av_frame_alloc();
  d->audioPacket = av_packet_alloc();
  if (!d->fifo || !d->audioFrame || !d->audioPacket) return d->fail(QStringLiteral("Out of memory"));
  return true;
}

bool VQFFmpegMovieEncoder::start() {
  if (d->failed || d->started || !d->format) return false;
  if (!d->videoStream && !d->audioStream) return d->fail(QStringLiteral("No video or audio to export"));
  AVDictionary *io = nullptr;
  av_dict_set(&io, "protocol_whitelist", "file", 0);
  // The "file:" prefix keeps a colon in the name from naming a protocol.
  const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(d->path);
  int rc = avio_open2(&d->format->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, &io);
  av_dict_free(&io);
  if (rc < 0) return d->fail("Opening the movie file failed", rc);
  AVDictionary *options = nullptr;
  if (d->videoStream) {
    // The muxer doubles track time scales below 10000 unless they are given.
    const QByteArray scale = QByteArray::number(d->videoFormat.timeScale);
    av_dict_set(&options, "video_track_timescale", scale.constData(), 0);
    av_dict_set(&options, "movie_timescale", scale.constData(), 0);
  }
  // The tracks are fixed from here on, so started is set only once this has succeeded and the add
  // calls then refuse.
  rc = avformat_write_header(d->format, &options);
  av_dict_free(&options);
  if (rc < 0) return d->fail("Writing the movie header failed", rc);
  d->started = true;
  return true;
}

bool VQFFmpegMovieEncoder::appendVideo(const VQMovieFrame &frame, int64_t index) {
  if (d->failed || !d->started || !d->video) return false;
  const AVPixelFormat source = sourceFormat(frame.pixelType);
  if (source == AV_PIX_FMT_NONE || !frame.data || frame.width <= 0 || frame.height <= 0) {
    fputs("Unsupported video buffer format\n", stderr);
    return d->fail(QStringLiteral("Unsupported video buffer format"));
  }
  // An encoder with lookahead may still refer to the previous picture. In that case this gives the
  // frame a new buffer instead of letting the conversion overwrite a queued picture.
  int rc = av_frame_make_writable(d->videoFrame);
  if (rc < 0) return d->fail("Allocating the picture failed", rc);
  d->videoFrame->pts = index;
  // Read in place: bottom-up rows through a negative stride.
  const uint8_t *first = frame.bottomUp ? frame.data + (frame.height - 1) * frame.rowBytes : frame.data;
  // With 1080 rows of 7680 bytes, a bottom-up picture starts at 1079 × 7680 = 8286720 and steps by
  // -7680, so the top row is read first.
  const int64_t stride = frame.bottomUp ? -frame.rowBytes : frame.rowBytes;
  VQRgbPicture rgb{first, frame.width, frame.height, stride};
  // The direct converter does no scaling, so it is used only at equal size and when it takes both
  // formats. The rest goes through swscale.
  if (frame.width == d->video->width && frame.height == d->video->height &&
      VQPictureConverter::converts(d->video->pix_fmt) && VQPictureConverter::layoutOf(frame.pixelType, rgb)) {
    VQPlanarPicture planar;
    for (int i = 0; i < 3; ++i) planar.planes[i] = d->videoFrame->data[i], planar.strides[i] = d->videoFrame->linesize[i];
    VQPictureConverter::convert(rgb, d->video->pix_fmt, planar);
    return d->encode(d->video.get(), d->videoStream, d->videoFrame, d->videoPacket);
  }
  // The scaler is kept between pictures and rebuilt only when the source size or format changes.
  if (!d->sws || frame.width != d->swsWidth || frame.height != d->swsHeight || source != d->swsFormat) {
    sws_freeContext(d->sws);
    d->sws = makeScaler(frame.width, frame.height, source, d->video.get());
    if (!d->sws) return d->fail(QStringLiteral("Converting the picture failed"));
    d->swsWidth = frame.width, d->swsHeight = frame.height, d->swsFormat = source;
  }
  const uint8_t *planes[4] = {first, nullptr, nullptr, nullptr};
  const int strides[4] = {int(stride), 0, 0, 0};
  sws_scale(d->sws, planes, strides, 0, frame.height, d->videoFrame->data, d->videoFrame->linesize);
  return d->encode(d->video.get(), d->videoStream, d->videoFrame, d->videoPacket);
}

bool VQFFmpegMovieEncoder::appendAudio(const float *samples, int64_t frames, int inputChannels, int64_t index) {
  if (d->failed || !d->started || !d->audio) return false;
  if (inputChannels < 1 || inputChannels > 8 || frames < 0 || index < 0) return d->fail(QStringLiteral("Bad sound chunk"));
  // A null buffer counts as an empty chunk, which the code below fills with silence.
  if (!samples) frames = 0;
  const VQMovieAudioFormat &f = d->audioFormat;
  // Total sample frames after this chunk: round((index + 1) · rate · frame duration).
  const __int128 scaled = __int128(index + 1) * f.sampleRate * f.frameNum;
  // Rounding the total rather than each chunk keeps sound from drifting. At 48000 Hz and
  // 1001/30000 s a frame holds 1601.6 samples: the totals run 1602, 3203, 4805, so the chunks are
  // 1602, 1601 and 1602, and five frames make exactly 8008.
  const int64_t target = int64_t((2 * scaled + f.frameDen) / (2 * __int128(f.frameDen)));
  // A repeated or earlier index wants nothing, while a skipped one widens the gap that silence
  // fills. Samples beyond the wanted count are dropped.
  const int64_t wanted = std::max<int64_t>(0, target - d->samplesIn);
  const int64_t taken = std::min(frames, wanted);
  // Input and output rates are the same, so only the channel layout and sample format change and n
  // samples in give n out. A new channel count needs a new converter.
  if (!d->swr || d->swrInputChannels != inputChannels) {
    swr_free(&d->swr);
    AVChannelLayout in;
    av_channel_layout_default(&in, inputChannels);
    int rc = swr_alloc_set_opts2(&d->swr, &d->audio->ch_layout, d->audio->sample_fmt, d->audio->sample_rate, &in,
                                 AV_SAMPLE_FMT_FLT, d->audio->sample_rate, 0, nullptr);
    if (rc >= 0) rc = swr_init(d->swr);
    if (rc < 0) return d->fail("Converting the sound failed", rc);
    d->swrInputChannels = inputChannels;
  }
  // Converts and queues interleaved samples in blocks of at most 65536 frames, which bounds the
  // scratch buffer and keeps the count within an int.
  auto push = [&](const float *data, int64_t count) {
    while (count > 0) {
      const int n = int(std::min<int64_t>(count, 1 << 16));
      uint8_t **converted = nullptr;
      int rc = av_samples_alloc_array_and_samples(&converted, nullptr, d->audio->ch_layout.nb_channels, n,
                                                  d->audio->sample_fmt, 0);
      if (rc < 0) return d->fail("Allocating sound failed", rc);
      const uint8_t *in[1] = {reinterpret_cast<const uint8_t *>(data)};
      const int out = swr_convert(d->swr, converted, n, in, n);
      bool ok = out >= 0 || d->fail("Converting the sound failed", out);
      if (ok && out > 0 && av_audio_fifo_write(d->fifo, reinterpret_cast<void **>(converted), out) != out)
        ok = d->fail(QStringLiteral("Queueing sound failed"));
      // The first call frees the sample block shared by all channels, the second the array of
      // pointers to it.
      av_freep(&converted[0]);
      av_freep(&converted);
      if (!ok) return false;
      data += int64_t(n) * inputChannels;
      count -= n;
    }
    return true;
  };
  if (!push(samples, taken)) return false;
  if (taken < wanted) {
    // Silence takes the same path as real samples, so it reaches the queue in the encoder's
    // format.
    d->silence.assign(size_t(wanted - taken) * inputChannels, 0.0f);
    if (!push(d->silence.data(), wanted - taken)) return false;
  }
  d->samplesIn += wanted;
  // Less than one encoder frame may stay queued until the next chunk or finish.
  return d->drainFifo(false);
}

// Call it only when both feeding threads have stopped: it drives both encoders from this thread,
// and release then frees what they use.
bool VQFFmpegMovieEncoder::finish() {
  if (d->done) return !d->failed;
  if (d->failed || !d->started) {
    cancel();
    return false;
  }
  bool ok = true;
  // A null frame makes the encoder give up the pictures it still holds for lookahead.
  if (d->video) ok = d->encode(d->video.get(), d->videoStream, nullptr, d->videoPacket);
  if (ok && d->audio) {
    // Whatever the resampler still holds, then the queue, then the encoder.
    ok = d->drainFifo(true) && d->encode(d->audio.get(), d->audioStream, nullptr, d->audioPacket);
  }
  if (ok) {
    std::lock_guard lock(d->muxLock);
    // The trailer holds the index that players need, so it may be written only after the last
    // packet of both streams.
    const int rc = av_write_trailer(d->format);
    const int io = d->format->pb->error;
    if (rc < 0 || io < 0) {
      d->failed = true;
      d->error = ffmpegError("Finishing the movie failed", rc < 0 ? rc : io);
      ok = false;
    }
  }
  if (ok) {
    // Closing flushes the last buffered bytes, so a full disk may show up only here. The lock
    // above has been released by now, as fail takes it again.
    const int rc = avio_closep(&d->format->pb);
    if (rc < 0) ok = d->fail("Closing the movie file failed", rc);
  }
  if (!ok) {
    cancel();
    return false;
  }
  // From here on the destructor no longer calls cancel, which would delete the finished file.
  d->done = true;
  // An encoder holds its threads and hundreds of megabytes of lookahead
  // pictures at 1080p: a finished writer kept by its owner keeps none of it.
  d->release();
  return true;
}

// Drops the movie and frees everything but the path and the error text. The file is closed before
// it is removed, and after a completed finish the call does nothing.
void VQFFmpegMovieEncoder::cancel() {
  if (d->done) return;
  d->done = true;
  if (d->format && d->format->pb) avio_closep(&d->format->pb);
  if (d->started) QFile::remove(d->path);
  d->release();
}
