// Opens arbitrary bytes as an audio file and reads a short range of it, then
// its first two seconds as consecutive ranges each longer than the read-ahead,
// stopping one range past the end the file states (the rest is the same silence).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_media_setup.h"
#include "vqbase/vq_audio.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"
#include "vqbase/vq_time.h"

namespace {

constexpr double kRate = 48000;
// Small blocks the allocator reuses: fresh large ones cost more than decoding.
constexpr const char* kReadAheadFrames = "4096";
constexpr double kPiece = 0.25;  // 12000 frames: past the read-ahead, a block the allocator keeps
constexpr int kPieces = 8;

// Reads a range and checks that the buffer holds exactly the frames asked;
// the length of the file its information states, 0 without one.
double read_range(const std::string& path, double start, double duration) {
  const vq_sptr<zi_pbo> pbo = vq_media_open(vq_audio_default_format()->_merge(
      vq_dict_of({{MediaPathKey(), zi_string::create(path.c_str())},
                  {MediaTimeRangeKey(), vq_value_of<double>({start, duration})}})));
  if (!pbo) return 0;
  const vq_sptr<zi_dict> info = pbo->_info();
  const vq_sptr<zi_value> range = info ? info->value_as<zi_value>(MediaTimeRangeKey()) : nullptr;
  const vq_pixbuf b = pbo->_buffer();
  if (b.data && int64_t(b.width) != vq_time_to_frames(duration, kRate)) __builtin_trap();
  // Touch every frame the buffer claims to hold.
  float sum = 0;
  const auto* f = reinterpret_cast<const float*>(b.data);
  for (uint64_t i = 0; f && i < 2ull * b.width; ++i) sum += f[i];
  __asm__ volatile("" : : "x"(sum));  // the reads are kept
  return range && range->_count() >= 2 ? range->element_as<double>(1) : 0;
}

}  // namespace

// Freed memory stays mapped between inputs: pages given back every few
// seconds fault in again at the next inputs' blocks. Freed blocks wait in a
// 32 MB quarantine rather than 256 MB: one input frees about a megabyte, so a
// use after free within an input or the next few is still caught, and the
// memory cycled through stays small enough to be reused warm.
extern "C" const char* __asan_default_options() {
  return "allocator_release_to_os_interval_ms=-1:quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_media_setup::leave_out_leak_scans_per_input(argc, argv);
  setenv("VQ_AUDIO_READ_AHEAD_FRAMES", kReadAheadFrames, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Files are probed once per path while open: every input gets a path of its own.
  static unsigned serial = 0;
  const std::string path = fuzz_media_setup::folder() + "/" + std::to_string(serial++) + ".wav";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  const double length = read_range(path, 0.01, 0.02);
  for (int i = 0; i < kPieces && !(length <= (i - 1) * kPiece); ++i) read_range(path, i * kPiece, kPiece);
  std::remove(path.c_str());
  return 0;
}
