// Values shared by the media descriptions of movies and stills.
#pragma once
#include <cstdint>

#include "vqbase/vq_dict_builder.h"

// The picture's rectangle in viewport units: (-w/h, -1, 2w/h, 2), all zero when a side is zero.
inline vq_sptr<zi_value> vq_media_bounds_value(uint32_t width, uint32_t height) {
  if (!width || !height) return vq_value_of<double>({0.0, 0.0, 0.0, 0.0});
  const double aspect = double(width) / double(height);
  return vq_value_of<double>({-aspect, -1.0, 2 * aspect, 2.0});
}

// Row bytes of a frame block: whole pixels, rounded up to 16 bytes.
inline uint64_t vq_media_row_bytes(uint64_t bytes_per_pixel, uint32_t width) {
  return (bytes_per_pixel * width + 15) & ~uint64_t(15);
}
