// Movie and still decoding against the ffmpeg and oiiotool programs and bare
// library loops doing the same work in the same run.
//   Playback1080p:  48 frames of 1080p H.264 through a playback stream to 8-bit
//                   ARGB, against `ffmpeg -i f -f null -` and `-pix_fmt argb -f null -`
//                   (frames per second; speed above 1: the engine is faster)
//   Seek1080p:      the first frame after a random seek in long-GOP 1080p H.264,
//                   against `ffmpeg -ss T -i f -frames:v 1 -f null -` and a bare
//                   libav* seek-and-decode loop (ms)
//   Still*:         a 4K 8-bit PNG, 16-bit TIFF and half EXR decoded whole, against
//                   `oiiotool f --printstats` and a bare OpenImageIO read_image
//                   (ms, best of the runs; also the process CPU time of each)
//   RingMemory:     resident memory of 16 open 1080p H.264 decoders with a frame each
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "movie_requests.h"
#include "paired_timing.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"

extern char** environ;

using bench::clock_type;
using bench::seconds_since;

namespace {

bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Their reports (oiiotool's statistics) are not wanted on the benchmark's output.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
  return run(args);
}

struct fixtures {
  std::string dir, playback, long_gop, png, tiff, exr;
  fixtures() {
    char t[] = "/tmp/vq-bench-movie-XXXXXX";
    dir = mkdtemp(t) ? t : "/tmp";
    playback = dir + "/playback.mov";
    long_gop = dir + "/gop.mov";
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=24", "-t", "2", "-c:v", "libx264", "-preset", "veryfast",
            playback});
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=24", "-t", "10", "-c:v", "libx264", "-preset",
            "veryfast", "-g", "240", long_gop});
    png = dir + "/still.png", tiff = dir + "/still.tif", exr = dir + "/still.exr";
    run({"oiiotool", "--pattern", "fill:topleft=1,0,0:topright=0,1,0:bottomleft=0,0,1:bottomright=1,1,1", "3840x2160",
         "3", "-d", "uint8", "-o", png});
    run({"oiiotool", "--pattern", "fill:topleft=1,0,0:topright=0,1,0:bottomleft=0,0,1:bottomright=1,1,1", "3840x2160",
         "3", "-d", "uint16", "-o", tiff});
    run({"oiiotool", "--pattern", "fill:topleft=1,0,0,1:topright=0,1,0,1:bottomleft=0,0,1,1:bottomright=1,1,1,1",
         "3840x2160", "4", "-d", "half", "-o", exr});
  }
  ~fixtures() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

const fixtures& files() {
  static const fixtures f;
  return f;
}

using bench::open_frame;
using bench::text;

void BM_Playback1080p(benchmark::State& state) {
  const std::string& path = files().playback;
  constexpr int kFrames = 48;
  double engine = 0, null_decode = 0, argb_decode = 0;
  int round = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    // A new scheduler: a new decoder and stream reading from the start.
    const vq_sptr<zi_object> scheduler = vq_media_path_create(text("bench-scheduler-" + std::to_string(round++)));
    vq_sptr<zi_object> decoder;
    for (int k = 0; k < kFrames; ++k) {
      const vq_sptr<zi_pbo> frame = open_frame(path, k / 24.0, scheduler);
      if (!decoder) decoder = frame->_state()->_value_for_key(text("decoder"));
      benchmark::DoNotOptimize(frame->_buffer().data);
    }
    decoder.reset();
    engine += seconds_since(t0);
    t0 = clock_type::now();
    ffmpeg({"-i", path, "-f", "null", "-"});
    null_decode += seconds_since(t0);
    t0 = clock_type::now();
    ffmpeg({"-i", path, "-pix_fmt", "argb", "-f", "null", "-"});
    argb_decode += seconds_since(t0);
  }
  const double n = double(state.iterations()) * kFrames;
  state.counters["engine_fps"] = n / engine;
  state.counters["ffmpeg_null_fps"] = n / null_decode;
  state.counters["ffmpeg_argb_fps"] = n / argb_decode;
  state.counters["speed_vs_ffmpeg_null"] = null_decode / engine;
  state.counters["speed_vs_ffmpeg_argb"] = argb_decode / engine;
}
BENCHMARK(BM_Playback1080p)->Unit(benchmark::kMillisecond)->Iterations(3);

// The bare loop: seek back to a keyframe, decode up to the frame at t.
double bare_seek(const std::string& path, double t) {
  const auto t0 = clock_type::now();
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVStream* s = format->streams[index];
  const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(c, s->codecpar);
  avcodec_open2(c, codec, nullptr);
  const int64_t target = int64_t(t / av_q2d(s->time_base));
  av_seek_frame(format, index, target, AVSEEK_FLAG_BACKWARD);
  AVPacket* p = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  bool done = false;
  while (!done && av_read_frame(format, p) >= 0) {
    if (p->stream_index == index && avcodec_send_packet(c, p) >= 0)
      while (!done && avcodec_receive_frame(c, f) >= 0) done = f->best_effort_timestamp >= target;
    av_packet_unref(p);
  }
  av_frame_free(&f);
  av_packet_free(&p);
  avcodec_free_context(&c);
  avformat_close_input(&format);
  return seconds_since(t0);
}

void BM_Seek1080p(benchmark::State& state) {
  const std::string& path = files().long_gop;
  std::mt19937 random(15);
  double engine = 0, cli = 0, bare = 0;
  for (auto _ : state) {
    const double t = std::llrint(std::uniform_real_distribution<double>(0.5, 9.5)(random) * 24) / 24.0;
    // Each seek opens the file anew, as a first request does (the ring is bypassed by a fresh path).
    const std::string copy = files().dir + "/seek-" + std::to_string(state.iterations()) + "-" + std::to_string(t) + ".mov";
    std::filesystem::create_symlink(path, copy);
    auto t0 = clock_type::now();
    benchmark::DoNotOptimize(open_frame(copy, t)->_buffer().data);
    engine += seconds_since(t0);
    t0 = clock_type::now();
    ffmpeg({"-ss", std::to_string(t), "-i", path, "-frames:v", "1", "-f", "null", "-"});
    cli += seconds_since(t0);
    bare += bare_seek(path, t);
  }
  bench::report_pair(state, "engine", engine, "ffmpeg_cli", cli, 1, 1e3, "ms");
  bench::report_pair(state, "engine", engine, "bare_libav", bare, 1, 1e3, "ms");
}
BENCHMARK(BM_Seek1080p)->Unit(benchmark::kMillisecond)->Iterations(8);

// Process CPU time: on a loaded machine it says what the work costs better than the clock.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct still_time {
  double wall = 1e9, cpu = 1e9;
  // Keeps the best of the runs.
  template <class Work>
  void measure(Work&& work) {
    const double c0 = cpu_seconds();
    const auto t0 = clock_type::now();
    work();
    wall = std::min(wall, seconds_since(t0));
    cpu = std::min(cpu, cpu_seconds() - c0);
  }
};

void bare_oiio(const std::string& path) {
  auto in = OIIO::ImageInput::open(path);
  if (!in) return;
  const OIIO::ImageSpec& spec = in->spec();
  std::vector<uint8_t> pixels(spec.image_bytes());
  in->read_image(0, 0, 0, spec.nchannels, spec.format, pixels.data());
  benchmark::DoNotOptimize(pixels.data());
}

void engine_still(const std::string& path, uint32_t precise) {
  const vq_sptr<zi_pbo> frame = vq_media_open(
      vq_dict_of({{MediaPathKey(), text(path)}, {MediaVideoPreciseKey(), vq_value_of<uint32_t>({precise})}}));
  benchmark::DoNotOptimize(frame->_buffer().data);
}

// Best of the runs for each side: other work on a shared machine only ever adds
// time, and the sides take turns at going first.
void bench_still(benchmark::State& state, const std::string& path, uint32_t precise) {
  still_time engine, bare;
  double cli = 1e9;
  int round = 0;
  for (auto _ : state) {
    if (round++ % 2) bare.measure([&] { bare_oiio(path); });
    engine.measure([&] { engine_still(path, precise); });
    if (round % 2) bare.measure([&] { bare_oiio(path); });
    const auto t0 = clock_type::now();
    run({"oiiotool", path, "--printstats"});
    cli = std::min(cli, seconds_since(t0));
  }
  const double n = double(state.iterations());
  bench::report_pair(state, "engine", engine.wall * n, "oiiotool", cli * n, 1, 1e3, "ms");
  bench::report_pair(state, "engine", engine.wall * n, "bare_oiio", bare.wall * n, 1, 1e3, "ms");
  bench::report_pair(state, "engine_cpu", engine.cpu * n, "bare_oiio_cpu", bare.cpu * n, 1, 1e3, "ms");
}

void BM_StillPng4k(benchmark::State& state) { bench_still(state, files().png, 0); }
void BM_StillTiff16_4k(benchmark::State& state) { bench_still(state, files().tiff, 1); }
void BM_StillHalfExr4k(benchmark::State& state) { bench_still(state, files().exr, 1); }
BENCHMARK(BM_StillPng4k)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_StillTiff16_4k)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_StillHalfExr4k)->Unit(benchmark::kMillisecond)->Iterations(8);

long resident_kib() {
  FILE* f = std::fopen("/proc/self/status", "r");
  long kib = 0;
  char line[256];
  while (f && std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) break;
  if (f) std::fclose(f);
  return kib;
}

void BM_RingMemory(benchmark::State& state) {
  for (auto _ : state) {
    const long before = resident_kib();
    for (int i = 0; i < 16; ++i) {
      const std::string copy = files().dir + "/ring-" + std::to_string(i) + ".mov";
      std::error_code ignored;
      std::filesystem::create_symlink(files().playback, copy, ignored);
      // The frame goes; its decoder stays open in the ring.
      benchmark::DoNotOptimize(open_frame(copy, 1.0)->_buffer().data);
    }
    state.counters["ring_of_16_MiB"] = double(resident_kib() - before) / 1024;
    state.counters["per_decoder_MiB"] = double(resident_kib() - before) / 1024 / 16;
  }
}
BENCHMARK(BM_RingMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
