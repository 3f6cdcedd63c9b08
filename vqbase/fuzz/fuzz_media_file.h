// Writes fuzz input to a fresh file (a new name every time: decoders are shared
// per path) and decodes its first frame through the media registry.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"

namespace fuzz_media_file {

inline void decode_first_frame(const uint8_t* data, size_t size, const char* extension) {
  static unsigned long counter = 0;
  const std::string path = "/tmp/vq-fuzz-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + extension;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (written) {
    const vq_sptr<zi_pbo> frame =
        vq_media_open(vq_dict_of({{MediaPathKey(), zi_string::create(path.c_str())},
                                  {MediaTimeKey(), vq_value_of<double>({0.0})}}));
    if (frame) {
      frame->_info();
      frame->_buffer();
    }
  }
  unlink(path.c_str());
}

}  // namespace fuzz_media_file
