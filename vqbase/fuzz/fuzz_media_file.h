// Writes fuzz input to a fresh file (a new name every time: decoders are shared
// per path) in the process's own folder and decodes its first frame through
// the media registry.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_media_setup.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"

namespace fuzz_media_file {

constexpr double kMaxPixels = 1 << 16;

inline void decode_first_frame(const uint8_t* data, size_t size, const char* extension) {
  static unsigned long counter = 0;
  const std::string path = fuzz_media_setup::folder() + "/" + std::to_string(counter++) + extension;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (written) {
    const vq_sptr<zi_pbo> frame =
        vq_media_open(vq_dict_of({{MediaPathKey(), zi_string::create(path.c_str())},
                                  {MediaTimeKey(), vq_value_of<double>({0.0})}}));
    // Headers claiming huge pictures are read; decoding them would spend the
    // run filling pixels that small inputs cannot hold anyway.
    const vq_sptr<zi_dict> info = frame ? frame->_info() : nullptr;
    const vq_sptr<zi_value> size = info ? info->value_as<zi_value>(MediaVideoDimensionsKey()) : nullptr;
    const double pixels = size && size->_count() >= 2 ? size->element_as<double>(0) * size->element_as<double>(1) : 0;
    if (frame && pixels <= kMaxPixels) frame->_buffer();
  }
  unlink(path.c_str());
}

}  // namespace fuzz_media_file
