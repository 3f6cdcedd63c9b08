// Values shared by the media descriptions of movies and stills.
#pragma once
#include <sys/mman.h>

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

// A frame's pixel block (null for size 0 or when memory runs out). Large blocks
// are fresh mappings: faulting their pages in at once costs much less than a
// fault per page while the decoder writes them.
inline uint8_t* vq_media_alloc_pixels(uint64_t size) {
  auto* block = static_cast<uint8_t*>(size ? __vq_alloc(size) : nullptr);
  constexpr uint64_t kPage = 4096;
  if (block && size >= (uint64_t{1} << 20)) {
    const uint64_t first = (reinterpret_cast<uint64_t>(block) + kPage - 1) & ~(kPage - 1);
    const uint64_t last = (reinterpret_cast<uint64_t>(block) + size) & ~(kPage - 1);
    // Only a hint: on a kernel without it the pages fault in as they are written.
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
  }
  return block;
}
