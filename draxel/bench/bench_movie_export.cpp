// Movie export of 300 frames of a 1080p30 timeline (a coded movie with its
// sound) as H.264 + AAC and as ProRes 422 + AAC, against a plain in-process
// FFmpeg loop doing the same job: decode the same source, sws_scale to the
// encoder's format, encode with the same settings and mux to a mov file.
// Export and reference alternate within each iteration; the ratios are of
// their summed wall and CPU times. Peak RSS is counted from the start of each
// run (the source movie made beforehand is left out). The picture conversion
// alone is measured against the general scaler. The tests' three-track
// composition (two clips with a dissolve, a title, music) exported at 1080p
// 29.97 as H.264 + AAC and as ProRes 4444 + LPCM is paired with MLT rendering
// the same composition with the same encoders, when MLT was found at build time.

#include "coded_timeline.h"
#include "export_composition.h"
#ifdef VQ_HAVE_MLT
#include "mlt_composition.h"
#endif

#include "export/VQExportConstants.h"
#include "export/VQExportQueue.h"
#include "export/VQMovieWriter.h"
#include "export/VQPictureConverter.h"
#include "export/VQVideoEncoderThreads.h"
#include "library/VQLibrary.h"
#include "timeline_model/VQTimelineModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
// Length of the source movie, ten seconds at 30 fps, and also the number of frames the reference
// loop must have encoded to count as finished.
constexpr int kFrames = 300;

// Creates the application object on first use. QCoreApplication keeps references to argc and argv
// for its whole life, so both are static, and the instance is left in place until the process
// ends. The benchmarks that use the export queue call this first, since the queue's upload block
// arrives through the event loop.
QCoreApplication &app() {
  static int argc = 1;
  static char name[] = "bench_movie_export";
  static char *argv[] = {name, nullptr};
  static QCoreApplication *instance = new QCoreApplication(argc, argv);
  return *instance;
}

// The process's peak resident memory starts again from what it holds now.
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Reads the high-water mark that resetPeakRss sets back. The line gives kilobytes, so "VmHWM:
// 204800 kB" becomes 200; stod skips the blanks and stops at the unit. The result is 0 when there
// is no such line.
double peakRssMB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Encoded once and shared by both codec benchmarks. They call it before any measuring starts, so
// making the movie adds nothing to their times.
CodedTimeline &source() {
  static CodedTimeline *coded = [] {
    coded_movie::Recipe r;
    r.fps = 30, r.frames = kFrames, r.gop = 30, r.bFrames = 2;
    return new CodedTimeline(r);
  }();
  return *coded;
}

QVariantMap settingsFor(const QString &path, const QString &codec, const QString &audioCodec = "AAC",
                        double frameRate = 30, const QString &quality = "Better") {
  QVariantMap s{{VQExportKey::Path, path},                {VQExportKey::Video, 1},
                {VQExportKey::Audio, 1},                  {VQExportKey::VideoSizeX, 1920.0},
                {VQExportKey::VideoSizeY, 1080.0},        {VQExportKey::VideoFrameRate, frameRate},
                {VQExportKey::VideoCodec, codec},         {VQExportKey::VideoQuality, quality},
                {VQExportKey::AudioChannels, 2},          {VQExportKey::AudioSampleRate, 48000.0},
                {VQExportKey::AudioCodec, audioCodec},    {VQExportKey::AudioEncoding, "ABR"},
                {VQExportKey::AudioBitRate, 256000}};
  // The bit rate is derived from the other settings, so it can go in only after the map holds
  // them.
  s.insert(VQExportKey::VideoBitRate, VQExportConstants::videoBitRateForSettings(s));
  return s;
}

// The reference: libavformat/libavcodec/libswscale/libswresample called directly.
struct Reference {
  // Serves one run: run() fills these members and the destructor releases whatever was reached.
  // They start as null, which the freeing calls accept, so an early return from run() needs no
  // clean-up of them.
  AVFormatContext *in = nullptr, *out = nullptr;
  AVCodecContext *vdec = nullptr, *adec = nullptr, *venc = nullptr, *aenc = nullptr;
  AVStream *vout = nullptr, *aout = nullptr;
  SwsContext *sws = nullptr;
  SwrContext *swr = nullptr;
  AVAudioFifo *fifo = nullptr;
  int vin = -1, ain = -1;
  // Samples sent to the audio encoder so far, which is the next frame's timestamp in units of
  // 1/48000 s.
  int64_t audioPts = 0;

  ~Reference() {
    avcodec_free_context(&vdec), avcodec_free_context(&adec), avcodec_free_context(&venc), avcodec_free_context(&aenc);
    sws_freeContext(sws);
    swr_free(&swr);
    if (fifo) av_audio_fifo_free(fifo);
    avformat_close_input(&in);
    if (out) {
      // The output file was opened separately with avio_open, and freeing the format context does
      // not close it, so it is closed first.
      avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }

  static AVCodecContext *decoder(AVStream *s) {
    const AVCodec *c = avcodec_find_decoder(s->codecpar->codec_id);
    AVCodecContext *ctx = avcodec_alloc_context3(c);
    // The stream's parameters include the codec headers, which the decoder needs before it is
    // opened.
    avcodec_parameters_to_context(ctx, s->codecpar);
    avcodec_open2(ctx, c, nullptr);
    return ctx;
  }

  // Sends one frame and writes every packet that is ready, which may be none while the encoder
  // holds pictures back. A null frame tells the encoder that the input has ended, and the loop
  // then empties it.
  void write(AVCodecContext *enc, AVStream *stream, AVFrame *frame, AVPacket *packet) {
    avcodec_send_frame(enc, frame);
    while (avcodec_receive_packet(enc, packet) >= 0) {
      // Encoder and track count time in different units: with 1/30 s in the encoder and 1/3000 s
      // in the track, timestamp 7 becomes 700. The stream's unit is read here because the muxer
      // may settle it when it writes the header.
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // The muxer takes over the packet's data and leaves the packet blank, so the same one can
      // receive the next output.
      av_interleaved_write_frame(out, packet);
    }
  }

  bool run(const std::string &input, const std::string &output, const QString &codec) {
    if (avformat_open_input(&in, input.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(in, nullptr) < 0)
      return false;
    vin = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ain = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    vdec = decoder(in->streams[vin]);
    adec = decoder(in->streams[ain]);
    avformat_alloc_output_context2(&out, nullptr, "mov", nullptr);
    const bool h264 = codec == VQVideoCodecType::H264;
    const AVCodec *vc = avcodec_find_encoder_by_name(h264 ? "libx264" : "prores_ks");
    venc = avcodec_alloc_context3(vc);
    venc->width = 1920, venc->height = 1080;
    venc->pix_fmt = h264 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV422P10LE;
    // 100/3000 is 1/30 s, so a frame is one tick and the timestamps can simply count up.
    venc->time_base = {100, 3000};
    venc->framerate = {30, 1};
    // A mov file keeps the codec headers in its track description and not in the stream. The flag
    // has to be set before the encoder is opened.
    venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    venc->color_primaries = AVCOL_PRI_BT709, venc->color_trc = AVCOL_TRC_BT709, venc->colorspace = AVCOL_SPC_BT709;
    if (h264) {
      venc->bit_rate = 10000000;
      // 60 frames are two seconds at 30 fps.
      venc->gop_size = 60;
      av_opt_set(venc->priv_data, "profile", "high", 0);
    } else {
      // prores_ks numbers its profiles from 0 for Proxy and 1 for LT; 2 is standard ProRes 422.
      av_opt_set_int(venc->priv_data, "profile", 2, 0);
    }
    if (avcodec_open2(venc, vc, nullptr) < 0) return false;
    const AVCodec *ac = avcodec_find_encoder_by_name("aac");
    aenc = avcodec_alloc_context3(ac);
    aenc->sample_fmt = AV_SAMPLE_FMT_FLTP, aenc->sample_rate = 48000, aenc->bit_rate = 256000;
    av_channel_layout_default(&aenc->ch_layout, 2);
    aenc->time_base = {1, 48000};
    aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(aenc, ac, nullptr) < 0) return false;
    vout = avformat_new_stream(out, nullptr);
    // Copied after the encoder was opened, because opening it produces the headers that the track
    // description must carry.
    avcodec_parameters_from_context(vout->codecpar, venc);
    vout->time_base = {1, 3000};
    aout = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(aout->codecpar, aenc);
    aout->time_base = {1, 48000};
    if (avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    AVDictionary *opts = nullptr;
    // Holds the video track to 3000 ticks a second, which makes a frame exactly 100 ticks; left to
    // itself the muxer picks its own scale.
    av_dict_set(&opts, "video_track_timescale", "3000", 0);
    if (avformat_write_header(out, &opts) < 0) return false;
    av_dict_free(&opts);
    swr_alloc_set_opts2(&swr, &aenc->ch_layout, aenc->sample_fmt, 48000, &adec->ch_layout, adec->sample_fmt,
                        adec->sample_rate, 0, nullptr);
    swr_init(swr);
    // Bridges two frame sizes: the decoder delivers what the source was coded with, the encoder
    // wants its own fixed count. 4096 samples is the starting capacity, and the FIFO grows when
    // more is written.
    fifo = av_audio_fifo_alloc(aenc->sample_fmt, 2, 4096);
    AVPacket *packet = av_packet_alloc(), *encoded = av_packet_alloc();
    AVFrame *frame = av_frame_alloc(), *yuv = av_frame_alloc(), *audio = av_frame_alloc();
    yuv->format = venc->pix_fmt, yuv->width = 1920, yuv->height = 1080;
    av_frame_get_buffer(yuv, 0);
    int64_t videoPts = 0;
    // Passes the encoder full frames and keeps the rest waiting. With AAC's 1024 samples, 2500
    // waiting samples give two frames and leave 452. Only the last frame may be shorter, so the
    // remainder is sent just once, with all set at the end of the input.
    const auto pumpAudio = [&](bool all) {
      while (av_audio_fifo_size(fifo) >= aenc->frame_size || (all && av_audio_fifo_size(fifo) > 0)) {
        // The encoder may still hold the previous buffer, so the frame lets go of it and gets a
        // new one below.
        av_frame_unref(audio);
        audio->nb_samples = std::min(aenc->frame_size, av_audio_fifo_size(fifo));
        audio->format = aenc->sample_fmt, audio->sample_rate = 48000;
        av_channel_layout_copy(&audio->ch_layout, &aenc->ch_layout);
        av_frame_get_buffer(audio, 0);
        av_audio_fifo_read(fifo, reinterpret_cast<void **>(audio->data), audio->nb_samples);
        audio->pts = audioPts;
        audioPts += audio->nb_samples;
        write(aenc, aout, audio, encoded);
      }
    };
    // Takes every frame the decoder has ready. One packet may yield none or several, because
    // pictures coded out of order are held until their turn.
    const auto decoded = [&](AVCodecContext *dec, bool video) {
      while (avcodec_receive_frame(dec, frame) >= 0) {
        if (video) {
          // Reuses the scaler while size and format stay the same, and builds it on the first
          // frame, when sws is still null.
          sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), 1920, 1080,
                                     venc->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
          const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
          // BT.709 and limited range on both sides. Brightness is unchanged at 0, and contrast and
          // saturation are 1.0, written as 1 << 16 in 16.16 fixed point.
          sws_setColorspaceDetails(sws, bt709, 0, bt709, 0, 0, 1 << 16, 1 << 16);
          // The encoder may still refer to the last picture, for its lookahead for instance. This
          // gives yuv a fresh buffer in that case; scaling into the old one would change pictures
          // that are still queued.
          av_frame_make_writable(yuv);
          sws_scale(sws, frame->data, frame->linesize, 0, frame->height, yuv->data, yuv->linesize);
          // Pictures are numbered by count and not by the source's timestamps, which suits a
          // constant frame rate. The final count is checked at the end.
          yuv->pts = videoPts++;
          write(venc, vout, yuv, encoded);
        } else {
          uint8_t **converted = nullptr;
          av_samples_alloc_array_and_samples(&converted, nullptr, 2, frame->nb_samples, aenc->sample_fmt, 0);
          const int n = swr_convert(swr, converted, frame->nb_samples, const_cast<const uint8_t **>(frame->extended_data),
                                    frame->nb_samples);
          av_audio_fifo_write(fifo, reinterpret_cast<void **>(converted), n);
          // Two allocations: the samples lie in one block that starts at the first plane, and the
          // array of plane pointers is separate.
          av_freep(&converted[0]);
          av_freep(&converted);
          pumpAudio(false);
        }
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(in, packet) >= 0) {
      if (packet->stream_index == vin && avcodec_send_packet(vdec, packet) >= 0) decoded(vdec, true);
      else if (packet->stream_index == ain && avcodec_send_packet(adec, packet) >= 0) decoded(adec, false);
      av_packet_unref(packet);
    }
    // A null packet makes the decoder give up the frames it was holding back. The order from here
    // on matters: both decoders are emptied, the last samples leave the FIFO, the encoders are
    // flushed, and then the trailer is written. A flushed encoder accepts no further frames.
    avcodec_send_packet(vdec, nullptr), decoded(vdec, true);
    avcodec_send_packet(adec, nullptr), decoded(adec, false);
    pumpAudio(true);
    write(venc, vout, nullptr, encoded);
    write(aenc, aout, nullptr, encoded);
    const bool ok = av_write_trailer(out) >= 0;
    av_frame_free(&frame), av_frame_free(&yuv), av_frame_free(&audio);
    av_packet_free(&packet), av_packet_free(&encoded);
    // A written trailer is not enough: a run that lost pictures would have done less work and made
    // the comparison unfair.
    return ok && videoPts == kFrames;
  }
};

// The process's minor page faults so far: fresh pages the system zero-fills.
double minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_minflt);
}

// What one run took: wall and process CPU seconds, peak memory, page faults.
struct RunCost {
  double wall = 0, cpu = 0, peakMB = 0, faults = 0;
};

template <typename Run>
RunCost measure(Run run) {
  // The peak is reset before the clocks start and read after they stop, so neither step is timed.
  // CPU time is that of the whole process, so work spread over several threads can add up to more
  // than the wall time.
  resetPeakRss();
  timespec cpu0{}, cpu1{};
  const double faults0 = minorFaults();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
  const auto wall0 = std::chrono::steady_clock::now();
  run();
  const auto wall1 = std::chrono::steady_clock::now();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
  // Seconds and nanoseconds are subtracted separately, and the nanosecond part may be negative:
  // from 1.9 s to 2.1 s is 1 - 0.8 = 0.2 s.
  return {std::chrono::duration<double>(wall1 - wall0).count(),
          double(cpu1.tv_sec - cpu0.tv_sec) + 1e-9 * double(cpu1.tv_nsec - cpu0.tv_nsec), peakRssMB(),
          minorFaults() - faults0};
}

// A timeline exported through the program's queue, as the export window runs it.
struct QueueExport {
  std::shared_ptr<VQLibrary> library;
  VQTimelineModelPtr model;
  std::shared_ptr<VQExportQueue> queue = VQExportQueue::newQueue();
  // Finished exports so far, counted by the upload block. It keeps rising over the iterations, so
  // run() compares it with its earlier value.
  int uploads = 0;

  QueueExport(const vq_sptr<zi_library> &engineLibrary, const vq_sptr<zi_timeline> &timeline)
      : library(VQLibrary::libraryWithLibrary(engineLibrary, nullptr)),
        model(VQTimelineModel::initWithTimeline(timeline)) {
    // The block holds a pointer to this object, so the object has to stay where it is for as long
    // as the queue may call it.
    queue->setUploadBlock([this](const QVariantMap &) { ++uploads; });
    queue->setLibrary(library);
    queue->setTimeline(model);
  }
  // One export; false when it did not finish.
  bool run(const QVariantMap &settings) {
    // A movie already there would go to the Trash on each run.
    QFile::remove(settings.value(VQExportKey::Path).toString());
    const int before = uploads;
    queue->renderSelection(settings);
    // Waits for the rendering to end. The upload block has not necessarily run by then, since it
    // is delivered as an event to this thread.
    queue->waitUntilFinished();
    // The upload block comes through the main thread's events.
    for (int i = 0; i < 20 && uploads == before; ++i) QCoreApplication::processEvents();
    // Exactly one new upload counts as success. An export that failed without one leaves the
    // counter at its old value.
    return uploads == before + 1;
  }
};

// Each iteration exports through the program, then runs the other job, so
// both see the same load on a shared machine; the time is the export's. The
// other job's counters carry its name.
void runPaired(benchmark::State &state, const std::function<bool()> &exportOnce, const std::function<std::string()> &otherOnce,
               const std::string &other) {
  // Times, CPU and page faults are summed over the iterations and averaged or divided at the end;
  // the peaks keep their largest value, since a sum of peaks would mean nothing.
  RunCost exports, others;
  for (auto _ : state) {
    bool exported = false;
    std::string otherError;
    const RunCost e = measure([&] { exported = exportOnce(); });
    const RunCost r = measure([&] { otherError = otherOnce(); });
    if (!exported) {
      state.SkipWithError("an export did not finish");
      return;
    }
    // An empty text means the other job succeeded; otherwise it says what went wrong, and the
    // job's name is put in front of it.
    if (!otherError.empty()) {
      state.SkipWithError((other + ": " + otherError).c_str());
      return;
    }
    // Only the export's wall time is reported as the iteration's, which takes effect because these
    // benchmarks are registered with UseManualTime.
    state.SetIterationTime(e.wall);
    exports.wall += e.wall, exports.cpu += e.cpu, exports.peakMB = std::max(exports.peakMB, e.peakMB);
    others.wall += r.wall, others.cpu += r.cpu, others.peakMB = std::max(others.peakMB, r.peakMB);
    exports.faults += e.faults, others.faults += r.faults;
  }
  const double n = double(state.iterations());
  state.counters[other + "_ms"] = 1000 * others.wall / n;
  // Below 1 means the export was quicker: 6 s against 8 s gives 0.75. Both sums cover the same
  // iterations, so no averaging is needed first.
  state.counters["ratio"] = exports.wall / others.wall;
  state.counters["cpu_ratio"] = exports.cpu / others.cpu;
  state.counters["peak_rss_MB"] = exports.peakMB;
  state.counters[other + "_peak_rss_MB"] = others.peakMB;
  state.counters["page_faults"] = exports.faults / n;
  state.counters[other + "_page_faults"] = others.faults / n;
}

// The coded movie's timeline against the reference loop.
void runAgainstReference(benchmark::State &state, const QString &codec) {
  app();
  CodedTimeline &coded = source();
  if (!coded.error.empty()) {
    state.SkipWithError(coded.error.c_str());
    return;
  }
  // Declared before the queue, so it is destroyed after it and the folder outlives the export's
  // objects.
  QTemporaryDir dir;
  QueueExport queue(coded.library, coded.timeline);
  const QVariantMap settings = settingsFor(dir.filePath("export.mov"), codec);
  const std::string referenceOutput = dir.filePath("reference.mov").toStdString();
  // Each pass constructs a new Reference and destroys it within the measured job, so setting up
  // and closing the codecs count for the reference.
  runPaired(
      state, [&] { return queue.run(settings); },
      [&] { return Reference().run(coded.path, referenceOutput, codec) ? std::string() : "the loop failed"; },
      "reference");
}

// The composition's two codec pairs, as the export names them.
struct CompositionCodecs {
  QString video, audio;
};

#ifdef VQ_HAVE_MLT
// The video frames a movie's first video stream holds, by its sample table; -1 when unreadable.
int64_t videoFramesOf(const std::string &path) {
  AVFormatContext *format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
  // Stays -1 when the file opens but has no video stream, so that case cannot pass for a count of
  // frames.
  int64_t frames = -1;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The mov demuxer fills this from the file's index, so nothing has to be decoded to count the
    // frames.
    if (video >= 0) frames = format->streams[video]->nb_frames;
  }
  avformat_close_input(&format);
  return frames;
}

// The same encoders and settings as the export's for the pair, by FFmpeg's names.
MltMovieSettings mltSettingsFor(const QVariantMap &settings) {
  // The bit rates and thread settings are taken from the export's own settings map and constants,
  // so a change there reaches the MLT side as well.
  if (settings.value(VQExportKey::VideoCodec) == VQVideoCodecType::H264)
    return {"libx264",
            "yuv420p",
            "high",
            int64_t(settings.value(VQExportKey::VideoBitRate).toDouble()),
            60, // two seconds, as the export keys its H.264
            VQVideoEncoderThreads::frameThreads(),
            VQVideoEncoderThreads::kH264Lookahead,
            "aac",
            settings.value(VQExportKey::AudioBitRate).toLongLong()};
  // ProRes encodes its slices on every core, on both sides.
  return {"prores_ks", "yuva444p10le", "4", 0, 0, 0, 0, "pcm_f32le", 0};
}
#endif

// The composition at 1080p 29.97 ("Best") against MLT rendering it.
void runComposition(benchmark::State &state, const CompositionCodecs &codecs) {
#ifndef VQ_HAVE_MLT
  (void)codecs;
  // The benchmark is still registered in a build without MLT and reports why it did not run.
  state.SkipWithError("MLT was not found when this benchmark was built");
#else
  app();
  if (!loadMlt()) {
    state.SkipWithError("MLT's modules did not load");
    return;
  }
  const ExportComposition composition;
  if (!composition.error.empty()) {
    state.SkipWithError(composition.error.c_str());
    return;
  }
  QTemporaryDir dir;
  QueueExport queue(composition.library, composition.timeline);
  const QVariantMap settings = settingsFor(dir.filePath("export.mov"), codecs.video, codecs.audio, 29.97, "Best");
  const std::string mltOutput = dir.filePath("mlt.mov").toStdString();
  const MltMovieSettings mlt = mltSettingsFor(settings);
  runPaired(
      state, [&] { return queue.run(settings); }, [&] { return renderWithMlt(composition, mlt, mltOutput); }, "mlt");
  // Both wrote the whole composition.
  const int64_t ours = videoFramesOf(dir.filePath("export.mov").toStdString()), theirs = videoFramesOf(mltOutput);
  // 60 frames at 29.97 fps are just over two seconds. A side that wrote fewer would look faster
  // than it is, so the result is turned into an error.
  if (ours != 60 || theirs != 60)
    state.SkipWithError(("frames written: " + std::to_string(ours) + " by the export, " + std::to_string(theirs) +
                         " by MLT; 60 expected")
                            .c_str());
#endif
}
// One rendered 1080p ARGB picture to the encoder's format: the export's
// converter, then the general scaler as the writer used it (on several threads).
struct ArgbPicture {
  static constexpr int W = 1920, H = 1080;
  std::vector<uint8_t> argb = std::vector<uint8_t>(size_t(W) * H * 4);
  AVFrame *out = av_frame_alloc();
  explicit ArgbPicture(AVPixelFormat format) {
    // A fixed scramble of the index: the bytes begin 0, 158, 60. They vary from pixel to pixel yet
    // are the same in each run, so both conversions get an identical, uneven picture.
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = uint8_t(i * 2654435761u >> 24);
    out->format = format, out->width = W, out->height = H;
    // A constructor has no result to report failure with, and the conversions would write into
    // buffers that do not exist.
    if (av_frame_get_buffer(out, 0) < 0) std::abort();
  }
  ~ArgbPicture() { av_frame_free(&out); }
};

void runConverter(benchmark::State &state, AVPixelFormat format) {
  ArgbPicture p(format);
  VQRgbPicture rgb{p.argb.data(), p.W, p.H, p.W * 4};
  // Describes where the channels of an ARGB pixel lie, so it must come before convert reads the
  // picture.
  VQPictureConverter::layoutOf(VQPixelType::ARGB, rgb);
  VQPlanarPicture planar;
  // Three planes: one of luma and two of chroma. The pointers are borrowed from p.out, which has
  // to outlive the loop.
  for (int i = 0; i < 3; ++i) planar.planes[i] = p.out->data[i], planar.strides[i] = p.out->linesize[i];
  for (auto _ : state) VQPictureConverter::convert(rgb, format, planar);
}

void runScaler(benchmark::State &state, AVPixelFormat format) {
  ArgbPicture p(format);
  SwsContext *sws = sws_alloc_context();
  // The scaler is set up through options, since sws_getContext has no parameter for the thread
  // count; all of them must be set before sws_init_context.
  av_opt_set_int(sws, "srcw", p.W, 0), av_opt_set_int(sws, "srch", p.H, 0);
  av_opt_set_int(sws, "src_format", AV_PIX_FMT_ARGB, 0);
  av_opt_set_int(sws, "dstw", p.W, 0), av_opt_set_int(sws, "dsth", p.H, 0);
  av_opt_set_int(sws, "dst_format", format, 0);
  av_opt_set_int(sws, "sws_flags", SWS_BICUBIC, 0);
  // Half the hardware threads, held between 1 and 8: 4 gives 2 and 32 gives 8. When the count is
  // unknown and reported as 0, one thread is used.
  av_opt_set_int(sws, "threads", std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 8), 0);
  if (sws_init_context(sws, nullptr, nullptr) < 0) {
    state.SkipWithError("the scaler did not open");
    sws_freeContext(sws);
    return;
  }
  const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
  // The source is RGB over the full range, hence the 1, and the output is limited-range BT.709,
  // hence the 0.
  sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  // ARGB is packed into a single plane, so the other three pointers stay null.
  const uint8_t *src[4] = {p.argb.data()};
  const int stride[4] = {p.W * 4};
  for (auto _ : state) sws_scale(sws, src, stride, 0, p.H, p.out->data, p.out->linesize);
  sws_freeContext(sws);
}

void BM_ConvertArgbTo420(benchmark::State &state) { runConverter(state, AV_PIX_FMT_YUV420P); }
void BM_ScalerArgbTo420(benchmark::State &state) { runScaler(state, AV_PIX_FMT_YUV420P); }
void BM_ConvertArgbTo422p10(benchmark::State &state) { runConverter(state, AV_PIX_FMT_YUV422P10LE); }
void BM_ScalerArgbTo422p10(benchmark::State &state) { runScaler(state, AV_PIX_FMT_YUV422P10LE); }

void BM_ExportH264Aac(benchmark::State &state) { runAgainstReference(state, VQVideoCodecType::H264); }
void BM_ExportProRes422Aac(benchmark::State &state) { runAgainstReference(state, VQVideoCodecType::ProRes422); }
void BM_CompositionH264Aac(benchmark::State &state) { runComposition(state, {VQVideoCodecType::H264, "AAC"}); }
void BM_CompositionProRes4444Lpcm(benchmark::State &state) {
  runComposition(state, {VQVideoCodecType::ProRes4444, "LPCM"});
}
} // namespace

BENCHMARK(BM_ConvertArgbTo420)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalerArgbTo420)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertArgbTo422p10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalerArgbTo422p10)->UseRealTime()->Unit(benchmark::kMillisecond);
// Manual time makes the reported figure the export's alone; measured by the library, it would
// include the paired job in each iteration.
BENCHMARK(BM_ExportH264Aac)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportProRes422Aac)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositionH264Aac)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositionProRes4444Lpcm)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
