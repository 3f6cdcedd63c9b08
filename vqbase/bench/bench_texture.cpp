// A frame uploaded to a texture on the device's WRITE port and read back on its
// READ port (after the upload's fence), against memcpy of the same bytes there
// and back, timed in the same loop. Counters: GBps of frame bytes moved each
// way, and speed_vs_memcpy (above 1: faster than the two copies).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "paired_timing.h"
#include "vqbase/vq_device.h"
#include "vqbase/vq_gl.h"
#include "vqbase/vq_host.h"

namespace {

class closure final : public zi_object {
 public:
  explicit closure(std::function<void()> fn) : fn(std::move(fn)) {}
  std::function<void()> fn;
};

void on_port(zi_device* device, int32_t kind, std::function<void()> fn) {
  vq_sptr<closure> c = vq_new<closure>(std::move(fn));
  vq_event_wait(vq_device_port(device, kind)
                    ->_post([](zi_object* o, zi_object*) { static_cast<closure*>(o)->fn(); }, c.get(), nullptr)
                    .get());
}

void upload_read_back(benchmark::State& state, uint64_t format) {
  const uint32_t w = 1920, h = 1080;
  const uint64_t row = uint64_t(vq_pixel_format_bytes_per_pixel(format)) * w, size = row * h;
  std::vector<uint8_t> src(size), back(size), copy(size), reference(size);
  for (size_t n = 0; n < size; ++n) src[n] = uint8_t(n * 7 % 251);
  if (vq_pixel_format_type(format) == 0x22)
    for (size_t n = 1; n < size; n += 2) src[n] &= 0x3F;  // finite half floats
  const vq_pixbuf in{src.data(), row, format, 0, 0, w, h};
  const vq_pixbuf out{back.data(), row, format, 0, 0, w, h};
  vq_sptr<zi_device> device = zi_device::device_default(2);
  vq_sptr<zi_sampler> sampler = vq_sampler_create(nullptr, {0, 0}, {w, h}, format, 0, 0, 0, 0);
  uint32_t name = 0;
  void* fence = nullptr;
  auto upload = [&] {
    on_port(device.get(), kVqDeviceWrite, [&] {
      zgl_texture_create(&name, &in, sampler.get());
      fence = zgl_fence_create();
    });
  };
  auto read = [&] {
    on_port(device.get(), kVqDeviceRead, [&] {
      zgl_fence_wait(fence);
      zgl_texture_readpixels(name, {0, 0}, {w, h}, &out);
    });
    on_port(device.get(), kVqDeviceDelete, [&] { zgl_fence_delete(fence); });
  };
  upload();  // the texture's storage exists from here on: later uploads refill it
  read();
  double subject = 0, ref = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    upload();
    read();
    subject += bench::seconds_since(t0);
    t0 = bench::clock_type::now();
    std::memcpy(copy.data(), src.data(), size);
    benchmark::ClobberMemory();
    std::memcpy(reference.data(), copy.data(), size);
    benchmark::ClobberMemory();
    ref += bench::seconds_since(t0);
  }
  if (back != src) state.SkipWithError("read-back differs from the upload");
  on_port(device.get(), kVqDeviceDelete, [&] { zgl_texture_delete(1, &name); });
  const double moved = double(state.iterations()) * double(size);
  state.counters["GBps"] = moved / subject / 1e9;
  state.counters["memcpy_GBps"] = moved / ref / 1e9;
  state.counters["speed_vs_memcpy"] = ref / subject;
  state.counters["cores"] = vq_host_cpus();
  const char* threads = getenv("LP_NUM_THREADS");
  state.counters["LP_NUM_THREADS"] = threads ? atof(threads) : -1;  // -1: llvmpipe's default (one per core)
}

BENCHMARK_CAPTURE(upload_read_back, rgba8_1080p, vq_pixel_format(0x11, 1, 0))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(upload_read_back, rgba16f_1080p, vq_pixel_format(0x22, 1, 0))->Unit(benchmark::kMillisecond);

}  // namespace
