// Opens arbitrary bytes as an audio file and reads a short and a long range of it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_media_setup.h"
#include "vqbase/vq_audio.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"

namespace {

void read_range(const std::string& path, double start, double duration) {
  const vq_sptr<zi_pbo> pbo = vq_media_open(vq_audio_default_format()->_merge(
      vq_dict_of({{MediaPathKey(), zi_string::create(path.c_str())},
                  {MediaTimeRangeKey(), vq_value_of<double>({start, duration})}})));
  if (!pbo) return;
  pbo->_info();
  const vq_pixbuf b = pbo->_buffer();
  // Touch every frame the buffer claims to hold.
  volatile float sum = 0;
  const auto* f = reinterpret_cast<const float*>(b.data);
  for (uint64_t i = 0; f && i < 2ull * b.width; ++i) sum = sum + f[i];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_media_setup::leave_out_leak_scans_per_input(argc, argv);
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
  read_range(path, 0.01, 0.02);
  read_range(path, 0.0, 2.0);
  std::remove(path.c_str());
  return 0;
}
