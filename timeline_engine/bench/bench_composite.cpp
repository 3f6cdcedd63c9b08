// A frame of a two-track timeline drawn on the GPU (llvmpipe here) and read
// back as 8-bit RGBA: a half transparent 1080p picture on the upper track over
// an opaque one on the lower. Reference in the same run: Cairo (pixman)
// compositing the same two premultiplied pictures with OVER into a third.
// Memory: page faults per GPU frame and the resident set's growth from the
// first timed frame to the last (both near zero when buffers are reused).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../../vqbase/bench/paired_timing.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_timeline.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;

// Premultiplied RGBA: an opaque gradient, or a half transparent pattern.
long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

double resident_mb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

std::vector<uint8_t> layer_bytes(bool upper) {
  std::vector<uint8_t> v(size_t(kW) * kH * 4);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      uint8_t* p = &v[(size_t(y) * kW + x) * 4];
      const uint8_t a = upper ? 128 : 255;
      p[0] = uint8_t(uint32_t(uint8_t(x)) * a / 255);
      p[1] = uint8_t(uint32_t(uint8_t(y)) * a / 255);
      p[2] = uint8_t(uint32_t(uint8_t(x ^ y)) * a / 255);
      p[3] = a;
    }
  return v;
}

vq_sptr<zi_track> track_showing(std::vector<uint8_t>& bytes) {
  vq_pixbuf buffer{bytes.data(), kW * 4, vq_pixel_format(vq_type_uint8, 1, 0), 0, 0, kW, kH};
  vq_sptr<zi_sample> sample = zi_sample::create(vq_image_from_pbo(vq_pbo_from_buffer(&buffer, nullptr).get()), nullptr);
  vq_sptr<zi_graph> graph = zi_asset_loader::default_graph();
  vq_sptr<zi_mgraph> editing = zi_mgraph::create(graph);
  editing->_connect(zi_sample_generator::create(sample), graph->_input(0));
  vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({{zi_clip::kGraphKey(), editing->_graph()}}));
  vq_sptr<zi_segment> segment = zi_segment::create(clip, 0, 10, 0.0, 10);
  return zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_of({segment})}}));
}

// Cairo's ARGB32 is premultiplied BGRA in memory on little-endian machines: the
// channel order does not change what OVER computes.
cairo_surface_t* surface_of(std::vector<uint8_t>& bytes) {
  return cairo_image_surface_create_for_data(bytes.data(), CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
}

void BM_TwoTrackComposite(benchmark::State& state) {
  std::vector<uint8_t> lower = layer_bytes(false), upper = layer_bytes(true), out(size_t(kW) * kH * 4);
  // The blend of the tracks takes the last track first: it lies lowest.
  vq_sptr<zi_timeline> timeline = zi_timeline::create(
      vq_dict_of({{zi_timeline::kTracksKey(), vq_array_of({track_showing(upper), track_showing(lower)})}}));
  const vq_sptr<zi_dict> options =
      vq_dict_of({{MediaVideoBufferFormatKey(), vq_value_of<uint64_t>({vq_pixel_format(vq_type_uint8, 1, 0)})}});
  cairo_surface_t* below = surface_of(lower);
  cairo_surface_t* above = surface_of(upper);
  cairo_surface_t* target = surface_of(out);
  int frame = 0;
  auto draw_frame = [&] {
    const vq_sptr<zi_context> context = zi_context::create(
        nullptr, vq_timestamp(1.0 + (frame++ % 24) / 24.0),
        vq_dict_of({{zi_sample::kTimescaleKey(), vq_value_of<double>({24})}}));
    vq_sptr<zi_sample> sample = vq_value_object<zi_sample>(timeline->_value(context));
    return sample && sample->_video() ? vq_image_to_pbo(sample->_video().get(), {kW, kH}, options) : vq_sptr<zi_pbo>();
  };
  // The first frame compiles the programs and uploads the pictures.
  if (!draw_frame()) state.SkipWithError("no picture");
  // A few frames more fill the pools before memory is counted.
  for (int i = 0; i < 4; ++i) draw_frame();
  double subject = 0, reference = 0;
  long faults = 0;
  const double resident_before = resident_mb();
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    const long faults_before = minor_faults();
    const vq_sptr<zi_pbo> pixels = draw_frame();
    if (!pixels) {
      state.SkipWithError("no picture");
      break;
    }
    benchmark::DoNotOptimize(pixels->_buffer().data[0]);
    subject += bench::seconds_since(t0);
    faults += minor_faults() - faults_before;

    t0 = bench::clock_type::now();
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, below, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, above, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(out[0]);
    reference += bench::seconds_since(t0);
  }
  cairo_surface_destroy(target);
  cairo_surface_destroy(above);
  cairo_surface_destroy(below);
  bench::report_pair(state, "timeline_gpu", subject, "cairo_over", reference, 1, 1e3, "ms");
  state.counters["page_faults_per_frame"] = double(faults) / double(state.iterations());
  state.counters["rss_growth_MB"] = resident_mb() - resident_before;
}
BENCHMARK(BM_TwoTrackComposite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
