// Decoding audio files, against the ffmpeg program decoding the same file to
// 32-bit float into a pipe in the same run.
//   long_read/48000:   a 10-minute 48 kHz stereo AAC (m4a) in one read at 48 kHz
//   long_read/44100:   the same at 44.1 kHz, resampled to 48 kHz (ffmpeg -ar 48000)
//   in_process/*:      the 48 kHz AAC and a 10-minute 48 kHz 16-bit WAV in one
//                      read, against a plain libavformat + libavcodec + libswresample
//                      loop into a buffer of the same size, in process CPU time
//   playback/*:        reads of one video frame's samples (2000 at 48 kHz): one
//                      after another, at random places, and one sequential read
//                      cut into as many frames' worth
// speed_vs_ffmpeg above 1 means the engine is faster; realtime is how many times
// faster than real time the engine decodes.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "paired_timing.h"
#include "vqbase/vq_audio.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"

extern char** environ;

using bench::clock_type;
using bench::seconds_since;

namespace {

constexpr double kSeconds = 600;

std::string scratch() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vq-bench-audio-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
  }();
  return dir;
}

// Runs a program; its standard output is read and thrown away. False when it fails.
bool run(std::vector<std::string> args, bool drain_output) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const bool spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  static std::vector<char> sink(1 << 16);
  while (spawned && drain_output && read(fds[0], sink.data(), sink.size()) > 0) {
  }
  close(fds[0]);
  int status = 0;
  return spawned && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A 10-minute stereo AAC file at rate, made once.
const std::string& movie_sound(int rate) {
  static std::string paths[2];
  std::string& path = paths[rate == 48000 ? 0 : 1];
  if (path.empty()) {
    const std::string file = scratch() + "/long-" + std::to_string(rate) + ".m4a";
    const std::string source = "sine=f=440:r=" + std::to_string(rate) + ":d=600";
    if (run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source, "-f",
             "lavfi", "-i", "anoisesrc=a=0.1:r=" + std::to_string(rate) + ":d=600", "-filter_complex", "amerge=inputs=2",
             "-c:a", "aac", "-b:a", "192k", file},
            false))
      path = file;
  }
  return path;
}

// A 10-minute 48 kHz stereo 16-bit WAV, made once.
const std::string& wave_sound() {
  static const std::string path = [] {
    const std::string file = scratch() + "/long.wav";
    return run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                "anoisesrc=a=0.1:r=48000:d=600", "-ac", "2", "-c:a", "pcm_s16le", file},
               false)
               ? file
               : std::string();
  }();
  return path;
}

vq_sptr<zi_pbo> open_range(const std::string& path, double start, double duration) {
  return vq_media_open(vq_audio_default_format()->_merge(
      vq_dict_of({{MediaPathKey(), zi_string::create(path.c_str())},
                  {MediaTimeRangeKey(), vq_value_of<double>({start, duration})}})));
}

void long_read(benchmark::State& state) {
  const int rate = int(state.range(0));
  const std::string& path = movie_sound(rate);
  if (path.empty()) return state.SkipWithError("ffmpeg could not write the fixture");
  open_range(path, 0, 0.01)->_buffer();  // opened and indexed once, outside the timing
  std::vector<std::string> reference = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", path};
  if (rate != 48000) reference.insert(reference.end(), {"-ar", "48000"});
  reference.insert(reference.end(), {"-f", "f32le", "-"});
  double engine = 0, ffmpeg = 0;
  for (auto _ : state) {
    auto t = clock_type::now();
    const vq_sptr<zi_pbo> all = open_range(path, 0, kSeconds);
    benchmark::DoNotOptimize(all->_buffer().data);
    engine += seconds_since(t);
    t = clock_type::now();
    if (!run(reference, true)) return state.SkipWithError("ffmpeg failed");
    ffmpeg += seconds_since(t);
  }
  bench::report_pair(state, "engine", engine, "ffmpeg", ffmpeg, 1, 1e3, "ms");
  state.counters["realtime"] = kSeconds * double(state.iterations()) / engine;
}
BENCHMARK(long_read)->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The whole file as 48 kHz float stereo into out (frames wide): demux, decode,
// swr_convert straight into place. The frames written.
int64_t plain_decode(const std::string& path, float* out, int64_t frames) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVStream* stream = format->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(c, stream->codecpar);
  avcodec_open2(c, codec, nullptr);
  SwrContext* swr = nullptr;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, 48000, &c->ch_layout, c->sample_fmt, c->sample_rate, 0, nullptr);
  swr_init(swr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int64_t written = 0;
  auto convert = [&](const uint8_t** in, int count) {
    auto* at = reinterpret_cast<uint8_t*>(out + 2 * written);
    const int made = swr_convert(swr, &at, int(frames - written), in, count);
    if (made > 0) written += made;
  };
  for (bool more = true; more;) {
    more = av_read_frame(format, packet) >= 0;
    if (more && packet->stream_index != index) {
      av_packet_unref(packet);
      continue;
    }
    avcodec_send_packet(c, more ? packet : nullptr);
    while (avcodec_receive_frame(c, frame) >= 0)
      convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    av_packet_unref(packet);
  }
  convert(nullptr, 0);
  av_frame_free(&frame);
  av_packet_free(&packet);
  swr_free(&swr);
  avcodec_free_context(&c);
  avformat_close_input(&format);
  return written;
}

void in_process(benchmark::State& state) {
  const std::string& path = state.range(0) ? wave_sound() : movie_sound(48000);
  if (path.empty()) return state.SkipWithError("ffmpeg could not write the fixture");
  open_range(path, 0, 0.01)->_buffer();  // opened and indexed once, outside the timing
  constexpr int64_t kFrames = int64_t(kSeconds * 48000);
  double engine = 0, plain = 0;
  for (auto _ : state) {
    double t = bench::process_seconds();
    const vq_sptr<zi_pbo> all = open_range(path, 0, kSeconds);
    benchmark::DoNotOptimize(all->_buffer().data);
    engine += bench::process_seconds() - t;
    t = bench::process_seconds();
    // The same output memory as the engine's block: fresh pages, written once.
    auto* out = static_cast<float*>(malloc(size_t(kFrames) * 2 * sizeof(float)));
    benchmark::DoNotOptimize(plain_decode(path, out, kFrames));
    free(out);
    plain += bench::process_seconds() - t;
  }
  bench::report_pair(state, "engine", engine, "plain_libav", plain, 1, 1e3, "ms_cpu");
  state.counters["cpu_ratio"] = engine / plain;
}
BENCHMARK(in_process)->Arg(0)->Arg(1)->ArgNames({"wav"})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

constexpr int kReads = 500;
constexpr double kFrame = 2000.0 / 48000.0;

// Microseconds per one-video-frame read: contiguous, random, and cut from one read.
void playback(benchmark::State& state) {
  const std::string& path = movie_sound(48000);
  if (path.empty()) return state.SkipWithError("ffmpeg could not write the fixture");
  open_range(path, 0, 0.01)->_buffer();
  std::mt19937 random(3);
  double contiguous = 0, scattered = 0, sequential = 0;
  for (auto _ : state) {
    const double base = double(random() % 400);
    auto t = clock_type::now();
    for (int i = 0; i < kReads; ++i) benchmark::DoNotOptimize(open_range(path, base + i * kFrame, kFrame)->_buffer().data);
    contiguous += seconds_since(t);
    t = clock_type::now();
    for (int i = 0; i < kReads; ++i)
      benchmark::DoNotOptimize(open_range(path, double(random() % 590000) / 1000.0, kFrame)->_buffer().data);
    scattered += seconds_since(t);
    t = clock_type::now();
    benchmark::DoNotOptimize(open_range(path, base + 100, kReads * kFrame)->_buffer().data);
    sequential += seconds_since(t);
  }
  const double n = double(state.iterations()) * kReads;
  state.counters["contiguous_us"] = contiguous / n * 1e6;
  state.counters["random_us"] = scattered / n * 1e6;
  state.counters["sequential_us"] = sequential / n * 1e6;
}
BENCHMARK(playback)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
