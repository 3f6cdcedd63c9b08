// One 1080p frame through the clip chain: three 8-bit layers, each a fresh
// buffer every frame, scaled and placed, given a colour matrix and cropped,
// blended over each other and read back as 8-bit ARGB. Reference in the same
// run: the ffmpeg program on the same three frames (raw files written here)
// with scale, colorchannelmixer, crop and overlay into the null muxer.
// Counters: frames per second of both, the split of our frame into upload,
// draw and read-back, the cores and LP_NUM_THREADS.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "paired_timing.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_host.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;

std::vector<uint8_t> layer_bytes(int k) {
  std::vector<uint8_t> v(size_t(kW) * kH * 4);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      uint8_t* p = &v[(size_t(y) * kW + x) * 4];
      p[0] = uint8_t(x * (k + 1));
      p[1] = uint8_t(y * (3 - k));
      p[2] = uint8_t((x ^ y) + 60 * k);
      p[3] = 255;
    }
  return v;
}

// Layer k: halved, moved to its own place, tinted and cropped to a margin.
vq_sptr<zi_image> layer(const std::vector<uint8_t>& bytes, int k) {
  const vq_pixbuf b{const_cast<uint8_t*>(bytes.data()), kW * 4ull, vq_pixel_format(0x11, 1, 0), 0, 0, kW, kH};
  const vq_sptr<zi_image> image = vq_image_from_pbo(vq_pbo_from_buffer(&b, nullptr).get());  // a fresh upload
  const double s = 0.5, tx = -0.8 + 0.8 * k, ty = 0.4 - 0.4 * k;
  const double X[16] = {s, 0, 0, tx, 0, s, 0, ty, 0, 0, 1, 0, 0, 0, 0, 1};
  const vq_rectd crop{-16.0 / 9 + 0.05, -0.95, 32.0 / 9 - 0.1, 1.9};
  const double M[16] = {0.9, 0.05, 0, 0, 0, 0.8, 0.1, 0, 0.05, 0, 1.0, 0, 0, 0, 0, 1};
  return vq_image_color_matrix(vq_image_crop(image, X, crop), M);
}

std::string write_raw(const std::vector<uint8_t>& bytes, int k) {
  const std::string path = "/tmp/vq_bench_layer_" + std::to_string(getpid()) + "_" + std::to_string(k) + ".rgba";
  FILE* f = fopen(path.c_str(), "wb");
  if (f) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return path;
}

// Seconds ffmpeg takes for frames frames of the same graph.
double ffmpeg_seconds(const std::vector<std::string>& inputs, int frames) {
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error";
  for (const std::string& in : inputs)
    cmd += " -f rawvideo -pix_fmt rgba -s 1920x1080 -stream_loop -1 -i " + in;
  cmd +=
      " -filter_complex \"color=c=black@0:s=1920x1080,format=rgba[base];"
      "[0:v]scale=960:540,colorchannelmixer=rr=0.9:rg=0.05:gg=0.8:gb=0.1:br=0.05:bb=1,crop=936:514[a];"
      "[1:v]scale=960:540,colorchannelmixer=rr=0.9:rg=0.05:gg=0.8:gb=0.1:br=0.05:bb=1,crop=936:514[b];"
      "[2:v]scale=960:540,colorchannelmixer=rr=0.9:rg=0.05:gg=0.8:gb=0.1:br=0.05:bb=1,crop=936:514[c];"
      "[base][a]overlay=132:120:format=rgb[ab];[ab][b]overlay=492:336:format=rgb[abc];"
      "[abc][c]overlay=852:552:format=rgb,format=argb\"";
  cmd += " -frames:v " + std::to_string(frames) + " -f null -";
  const auto t0 = bench::clock_type::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return bench::seconds_since(t0);
}

void clip_chain_frame(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> layers;
  std::vector<std::string> files;
  for (int k = 0; k < 3; ++k) {
    layers.push_back(layer_bytes(k));
    files.push_back(write_raw(layers.back(), k));
  }
  const vq_sptr<zi_dict> argb =
      vq_dict_of({{MediaVideoBufferFormatKey(), vq_value_of<uint64_t>({vq_pixel_format(0x11, 2, 0)})}});
  const vq_sptr<zi_value> one = vq_value_of<double>({1, 1, 1, 1});
  auto frame = [&] {
    const vq_sptr<zi_image> blend =
        vq_image_blend(vq_array_of({layer(layers[0], 0), layer(layers[1], 1), layer(layers[2], 2)}),
                       vq_array_of({one, one, one}), nullptr);
    const vq_sptr<zi_pbo> out = vq_image_to_pbo(blend.get(), {kW, kH}, argb);
    const vq_pixbuf b = out ? out->_buffer() : vq_pixbuf{};
    benchmark::DoNotOptimize(b.data);
    return b.data != nullptr;
  };
  if (!frame()) state.SkipWithError("no frame");  // compiles the programs
  const vq_render_timings before = vq_image_render_timings();
  double subject = 0, reference = 0;
  int frames = 0;
  for (auto _ : state) {
    const auto t0 = bench::clock_type::now();
    frame();
    subject += bench::seconds_since(t0);
    ++frames;
  }
  const vq_render_timings after = vq_image_render_timings();
  // ffmpeg's start-up is taken out: the difference of a long and a short run.
  const int long_run = 5 + 2 * frames;
  const double t_short = ffmpeg_seconds(files, 5), t_long = ffmpeg_seconds(files, long_run);
  reference = t_long - t_short;
  for (const std::string& f : files) std::remove(f.c_str());
  if (t_short < 0 || t_long < 0) state.SkipWithError("ffmpeg failed");
  const double n = double(after.frames - before.frames);
  state.counters["fps"] = frames / subject;
  state.counters["ffmpeg_fps"] = (long_run - 5) / reference;
  state.counters["speed_vs_ffmpeg"] = (frames / subject) / ((long_run - 5) / reference);
  state.counters["upload_ms"] = n ? double(after.upload_ns - before.upload_ns) / n / 1e6 : 0;
  state.counters["draw_ms"] = n ? double(after.draw_ns - before.draw_ns) / n / 1e6 : 0;
  state.counters["read_ms"] = n ? double(after.read_ns - before.read_ns) / n / 1e6 : 0;
  state.counters["frame_ms"] = subject / frames * 1e3;
  state.counters["cores"] = vq_host_cpus();
  const char* threads = getenv("LP_NUM_THREADS");
  state.counters["LP_NUM_THREADS"] = threads ? atof(threads) : -1;  // -1: llvmpipe's default (one per core)
}

BENCHMARK(clip_chain_frame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
