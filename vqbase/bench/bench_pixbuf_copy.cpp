// vq_pixbuf_copy of whole frames against memcpy of the same bytes, timed in the same loop.
// Counter "speed_vs_memcpy": memcpy time / vq_pixbuf_copy time (above 1 is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "vqbase/vq_pixbuf.h"

namespace {

// Times vq_pixbuf_copy on tightly packed frames. Each run builds a source and two destinations of
// one format and size, then alternates a memcpy and an engine copy from the same source. The
// engine copy's time drives the benchmark, while the memcpy total feeds only the counters.
struct frame {
  uint8_t* bytes;
  vq_pixbuf desc;
  frame(uint64_t format, uint32_t width, uint32_t height) {
    const uint64_t row = uint64_t(vq_pixel_format_bytes_per_pixel(format)) * width;
    // aligned_alloc wants a size that is a multiple of the alignment; widths of 1920 and 3840 are
    // multiples of 64, so any whole pixel size satisfies it.
    bytes = static_cast<uint8_t*>(std::aligned_alloc(64, row * height));
    std::memset(bytes, 0x3c, row * height);  // touch every page before timing
    desc = {bytes, row, format, 0, 0, width, height};
  }
  ~frame() { std::free(bytes); }
  uint64_t size() const { return desc.row_bytes * desc.height; }
};

void copy_frame(benchmark::State& state, uint64_t format, uint32_t width, uint32_t height, uint32_t flags) {
  // Separate destinations, so neither copy writes to lines the other has just left in the cache.
  frame src(format, width, height), dst(format, width, height), reference(format, width, height);
  using clock = std::chrono::steady_clock;
  double copy_seconds = 0, memcpy_seconds = 0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    std::memcpy(reference.bytes, src.bytes, src.size());
    // Nothing reads the destination, so without this the compiler could drop the stores.
    benchmark::ClobberMemory();
    const auto t1 = clock::now();
    vq_pixbuf_copy(&dst.desc, &src.desc, flags);
    benchmark::ClobberMemory();
    const auto t2 = clock::now();
    memcpy_seconds += std::chrono::duration<double>(t1 - t0).count();
    const double seconds = std::chrono::duration<double>(t2 - t1).count();
    copy_seconds += seconds;
    // Pairs with UseManualTime below: memcpy's share stays out of the reported time.
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
  // 100 iterations of 8,000,000 bytes in 0.4 s give 2 GB/s.
  state.counters["memcpy_GBps"] = double(state.iterations()) * double(src.size()) / memcpy_seconds / 1e9;
  state.counters["speed_vs_memcpy"] = memcpy_seconds / copy_seconds;
}

const uint64_t kRGBA8 = vq_pixel_format(0x11, 1, 0);
const uint64_t kRGBA16F = vq_pixel_format(0x22, 1, 0);

#define VQ_COPY_BENCH(name, format, w, h, flags) \
  BENCHMARK_CAPTURE(copy_frame, name, format, w, h, flags)->UseManualTime()->Unit(benchmark::kMillisecond)

// Each format and size runs with flags 0 and 3, so a pair differs in nothing else.
VQ_COPY_BENCH(rgba8_1080p_plain, kRGBA8, 1920, 1080, 0);
VQ_COPY_BENCH(rgba8_1080p_streaming, kRGBA8, 1920, 1080, 3);
VQ_COPY_BENCH(rgba8_2160p_plain, kRGBA8, 3840, 2160, 0);
VQ_COPY_BENCH(rgba8_2160p_streaming, kRGBA8, 3840, 2160, 3);
VQ_COPY_BENCH(rgba16f_1080p_plain, kRGBA16F, 1920, 1080, 0);
VQ_COPY_BENCH(rgba16f_1080p_streaming, kRGBA16F, 1920, 1080, 3);
VQ_COPY_BENCH(rgba16f_2160p_plain, kRGBA16F, 3840, 2160, 0);
VQ_COPY_BENCH(rgba16f_2160p_streaming, kRGBA16F, 3840, 2160, 3);

}  // namespace
