// Movie decoding against a plain in-process libavformat + libavcodec + swscale
// loop doing the same work in the same run, in process CPU time (the engine
// decodes on its own threads; a shared machine's waits are left out).
//   in_order/released:0  all 600 frames of a 1080p H.264 movie (long GOP,
//                        B-frames) in order to 8-bit ARGB through a playback
//                        stream, the decoder kept between requests
//   in_order/released:1  the same, every frame and decoder let go before the next
//                        request
//   random               200 random frame times through the random-access decoder,
//                        against av_seek_frame + decode to the frame + sws_scale
// Both sides use the same decoder thread count. cpu_ratio below 1: the engine
// spends less.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "movie_requests.h"
#include "paired_timing.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"

extern char** environ;

namespace {

constexpr int kFrames = 600;
constexpr double kRate = 24;
constexpr int kRandomFrames = 200;
constexpr int kPlaybackThreads = 0;      // as many as the cores, as the engine's playback decoder
constexpr int kRandomAccessThreads = 2;  // as the engine's random-access decoder

bool ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct fixture {
  std::string dir, path;
  fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vq-bench-decode-XXXXXX").string();
    dir = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
    path = dir + "/gop.mov";
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=24", "-frames:v", std::to_string(kFrames), "-c:v",
                 "libx264", "-preset", "superfast", "-bf", "3", "-g", "240", "-pix_fmt", "yuv420p", path}))
      path.clear();
  }
  ~fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

const std::string& movie() {
  static const fixture f;
  return f.path;
}

using bench::open_frame;
using bench::text;

// The plain loop's open file, decoder, scaler and one ARGB picture.
struct plain_decoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int index = -1;
  std::vector<uint8_t> argb;

  plain_decoder(const std::string& path, int threads) {
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return;
    avformat_find_stream_info(format, nullptr);
    index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVStream* s = format->streams[index];
    const AVCodec* c = avcodec_find_decoder(s->codecpar->codec_id);
    codec = avcodec_alloc_context3(c);
    avcodec_parameters_to_context(codec, s->codecpar);
    codec->thread_count = threads;
    codec->thread_type = FF_THREAD_SLICE | FF_THREAD_FRAME;
    avcodec_open2(codec, c, nullptr);
    argb.resize(size_t(s->codecpar->width) * 4 * size_t(s->codecpar->height));
  }
  ~plain_decoder() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  void convert() {
    sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                               frame->height, AV_PIX_FMT_ARGB, SWS_BICUBIC, nullptr, nullptr, nullptr);
    uint8_t* planes[4] = {argb.data()};
    int strides[4] = {frame->width * 4};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    benchmark::DoNotOptimize(argb.data());
  }

  // Every frame in order, converted; the frames decoded.
  int all() {
    int frames = 0;
    for (bool more = true; more;) {
      more = av_read_frame(format, packet) >= 0;
      if (more && packet->stream_index != index) {
        av_packet_unref(packet);
        continue;
      }
      avcodec_send_packet(codec, more ? packet : nullptr);
      while (avcodec_receive_frame(codec, frame) >= 0) convert(), ++frames;
      av_packet_unref(packet);
    }
    return frames;
  }

  // The frame at t: back to the keyframe before it, then decode up to it.
  void at(double t) {
    const AVStream* s = format->streams[index];
    const int64_t target = int64_t(std::llround(t / av_q2d(s->time_base)));
    av_seek_frame(format, index, target, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(codec);
    for (bool done = false; !done && av_read_frame(format, packet) >= 0;) {
      if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0)
        while (!done && avcodec_receive_frame(codec, frame) >= 0) done = frame->best_effort_timestamp >= target;
      av_packet_unref(packet);
    }
    convert();
  }
};

void in_order(benchmark::State& state) {
  const std::string& path = movie();
  if (path.empty()) return state.SkipWithError("ffmpeg could not write the fixture");
  const bool released = state.range(0) != 0;
  double engine = 0, plain = 0;
  static int round = 0;  // schedulers never repeat across runs
  for (auto _ : state) {
    double t = bench::process_seconds();
    {
      // A new scheduler: a new decoder and stream reading from the start.
      const vq_sptr<zi_object> scheduler = vq_media_path_create(text("bench-" + std::to_string(round++)));
      vq_sptr<zi_object> decoder;
      for (int k = 0; k < kFrames; ++k) {
        const vq_sptr<zi_pbo> frame = open_frame(path, k / kRate, scheduler);
        if (!released && !decoder) decoder = frame->_state()->_value_for_key(text("decoder"));
        benchmark::DoNotOptimize(frame->_buffer().data);
      }
    }
    engine += bench::process_seconds() - t;
    t = bench::process_seconds();
    {
      plain_decoder bare(path, kPlaybackThreads);
      if (bare.all() != kFrames) return state.SkipWithError("the plain loop lost frames");
    }
    plain += bench::process_seconds() - t;
  }
  bench::report_pair(state, "engine", engine, "plain_libav", plain, kFrames, 1e3, "ms_cpu_per_frame");
  state.counters["cpu_ratio"] = engine / plain;
}
BENCHMARK(in_order)->Arg(0)->Arg(1)->ArgNames({"released"})->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void random(benchmark::State& state) {
  const std::string& path = movie();
  if (path.empty()) return state.SkipWithError("ffmpeg could not write the fixture");
  std::mt19937 random(7);
  std::vector<double> times(kRandomFrames);
  double engine = 0, plain = 0;
  int round = 0;
  for (auto _ : state) {
    for (double& t : times) t = double(random() % kFrames) / kRate;
    // A path of its own per round: the decoder opens once and stays open for the round.
    const std::string copy = std::filesystem::path(path).parent_path() / ("random-" + std::to_string(round++) + ".mov");
    std::filesystem::create_symlink(path, copy);
    benchmark::DoNotOptimize(open_frame(copy, 0)->_buffer().data);
    double t0 = bench::process_seconds();
    for (double t : times) benchmark::DoNotOptimize(open_frame(copy, t)->_buffer().data);
    engine += bench::process_seconds() - t0;
    plain_decoder bare(path, kRandomAccessThreads);
    bare.at(0);
    t0 = bench::process_seconds();
    for (double t : times) bare.at(t);
    plain += bench::process_seconds() - t0;
  }
  bench::report_pair(state, "engine", engine, "plain_libav", plain, kRandomFrames, 1e3, "ms_cpu_per_frame");
  state.counters["cpu_ratio"] = engine / plain;
}
BENCHMARK(random)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
