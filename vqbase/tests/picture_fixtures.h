// Small pictures for the drawing tests: premultiplied RGBA buffers in 8-bit or
// half float, and images read back from the GPU as floats.
#pragma once
#include <cstdint>
#include <vector>

#include "vqbase/vq_image.h"

namespace picture_fixtures {

// Half-float bits and back (round to nearest even; no NaN handling needed here).
uint16_t to_half(float f);
float from_half(uint16_t h);

// An RGBA picture, rows from the first in memory, values 0..1 (premultiplied).
struct picture {
  vq_v2u size{0, 0};
  std::vector<float> rgba;
  float* at(uint32_t x, uint32_t y) { return &rgba[(size_t(y) * size.width + x) * 4]; }
  const float* at(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * size.width + x) * 4]; }
};
picture blank(vq_v2u size);

// 8-bit values are rounded to the nearest 1/255.
vq_sptr<zi_pbo> buffer_of(const picture& p, bool half, const vq_sptr<zi_dict>& info = nullptr);
vq_sptr<zi_image> image_of(const picture& p, bool half, const vq_sptr<zi_dict>& info = nullptr);
// vq_image_to_pbo into 8-bit RGBA or half-float RGBA, as floats.
picture render(zi_image* image, vq_v2u size, bool half);
picture read(const vq_sptr<zi_pbo>& pbo);

}  // namespace picture_fixtures
