/*
 * Converts between float RGBA pictures and the engine's 8-bit or half-float buffers and images.
 * buffer_of() and image_of() carry a picture in, while render() draws an image and passes the
 * result to read(), which brings it back as packed floats for comparison.
 */
#include "picture_fixtures.h"

#include <cmath>
#include <cstring>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"

namespace picture_fixtures {

uint16_t to_half(float f) {
  uint32_t x;
  std::memcpy(&x, &f, 4);
  const uint32_t sign = (x >> 16) & 0x8000;
  const float a = std::fabs(f);
  // Below 2^-14 halves are multiples of 2^-24. Rounding up to 1024 gives 0x0400, which is
  // correctly the smallest normal half.
  if (a < 6.103515625e-05f) return uint16_t(sign | uint32_t(std::lrint(a / 5.9604644775390625e-08f)));
  int e;
  const float m = std::frexp(a, &e);  // a = m * 2^e, m in [0.5, 1)
  uint32_t mant = uint32_t(std::lrint((m * 2 - 1) * 1024));
  int exp = e - 1 + 15;
  // Rounding can carry into the exponent: 1.9999 rounds to a mantissa of 1024 and becomes 2.0. In
  // the same way 65520 reaches exponent 31 and turns into infinity.
  if (mant == 1024) {
    mant = 0;
    ++exp;
  }
  if (exp >= 31) return uint16_t(sign | 0x7c00);
  return uint16_t(sign | uint32_t(exp) << 10 | mant);
}

float from_half(uint16_t h) {
  const float sign = (h & 0x8000) ? -1.f : 1.f;
  const int exp = (h >> 10) & 31;
  const int mant = h & 1023;
  if (exp == 0) return sign * std::ldexp(float(mant), -24);
  if (exp == 31) return sign * INFINITY;
  // For 0x3555 the exponent is 13 and the mantissa 341, giving 1.333 x 2^-2, about 0.3333.
  return sign * std::ldexp(1.f + mant / 1024.f, exp - 15);
}

picture blank(vq_v2u size) {
  picture p;
  p.size = size;
  p.rgba.assign(size_t(size.width) * size.height * 4, 0.f);
  return p;
}

vq_sptr<zi_pbo> buffer_of(const picture& p, bool half, const vq_sptr<zi_dict>& info) {
  const size_t n = p.rgba.size();
  std::vector<uint8_t> bytes(n * (half ? 2 : 1));
  for (size_t i = 0; i < n; ++i) {
    if (half) {
      const uint16_t h = to_half(p.rgba[i]);
      std::memcpy(&bytes[i * 2], &h, 2);
    } else {
      // Only the 8-bit path clamps; halves keep values outside 0..1.
      bytes[i] = uint8_t(std::lrint(std::fmin(std::fmax(p.rgba[i], 0.f), 1.f) * 255));
    }
  }
  const uint64_t format = vq_pixel_format(half ? 0x22 : 0x11, 1, 0);
  const vq_pixbuf b{bytes.data(), p.size.width * 4ull * (half ? 2 : 1), format, 0, 0, p.size.width, p.size.height};
  return vq_pbo_from_buffer(&b, info);  // copies
}

vq_sptr<zi_image> image_of(const picture& p, bool half, const vq_sptr<zi_dict>& info) {
  return vq_image_from_pbo(buffer_of(p, half, info).get());
}

picture read(const vq_sptr<zi_pbo>& pbo) {
  picture out;
  if (!pbo) return out;
  const vq_pixbuf b = pbo->_buffer();
  if (!b.data) return out;
  out = blank({b.width, b.height});
  const bool half = vq_pixel_format_type(b.format) == 0x22;
  for (uint32_t y = 0; y < b.height; ++y)
    for (uint32_t x = 0; x < b.width * 4; ++x) {
      // Rows are found by row_bytes, since a buffer may pad them; the result has no padding.
      const uint8_t* row = b.data + y * b.row_bytes;
      float v;
      if (half) {
        uint16_t h;
        std::memcpy(&h, row + x * 2, 2);
        v = from_half(h);
      } else {
        v = row[x] / 255.f;
      }
      out.rgba[size_t(y) * b.width * 4 + x] = v;
    }
  return out;
}

picture render(zi_image* image, vq_v2u size, bool half) {
  const uint64_t format = vq_pixel_format(half ? 0x22 : 0x11, 1, 0);
  return read(vq_image_to_pbo(image, size, vq_dict_of({{MediaVideoBufferFormatKey(), vq_value_of<uint64_t>({format})}})));
}

}  // namespace picture_fixtures
