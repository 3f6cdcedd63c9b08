/*
 * Converts half-float samples to bytes, clamping to 0..1 and scaling by 255. A CPU test, made on
 * the first call and kept, picks the vector or the scalar loop. The vector loop leaves its tail to
 * the scalar one, so both must clamp and round alike.
 */
#include "vq_half_pixels.h"

#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>

float vq_half_to_float(uint16_t h) {
  const uint32_t sign = uint32_t(h & 0x8000) << 16, exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
  float magnitude;
  // Zero and subnormals have no implicit leading bit, so 0x0001 gives 2^-24; normals add 0x400, so
  // 0x3c00 gives 1024 * 2^-10 = 1.
  if (exponent == 0) magnitude = std::ldexp(float(mantissa), -24);
  else if (exponent == 31) magnitude = mantissa ? NAN : INFINITY;
  else magnitude = std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
  return sign ? -magnitude : magnitude;
}

namespace {

uint8_t to_unorm8(float v) {
  // NaN reads as 0, as the GPU clamps it.
  const float clamped = v > 0 ? std::min(v, 1.f) : 0.f;
  // Follows the current rounding mode, by default ties to even: 0.5 gives 127.5, then 128.
  return uint8_t(std::nearbyint(clamped * 255.f));
}

void scalar(const uint16_t* from, uint8_t* to, size_t count) {
  for (size_t i = 0; i < count; ++i) to[i] = to_unorm8(vq_half_to_float(from[i]));
}

__attribute__((target("avx2,f16c"))) void wide(const uint16_t* from, uint8_t* to, size_t count) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.f), scale = _mm256_set1_ps(255.f);
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m256i words[2];
    for (int k = 0; k < 2; ++k) {
      const __m256 v = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 8 * k)));
      // max with the value second: a NaN becomes 0.
      const __m256 clamped = _mm256_min_ps(_mm256_max_ps(v, zero), one);
      words[k] = _mm256_cvtps_epi32(_mm256_mul_ps(clamped, scale));  // nearest, ties to even
    }
    // The pack works within 128-bit lanes, leaving quadwords ordered 0, 2, 1, 3; 0xd8 swaps the
    // middle two back.
    const __m256i shorts = _mm256_permute4x64_epi64(_mm256_packus_epi32(words[0], words[1]), 0xd8);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(shorts), _mm256_extracti128_si256(shorts, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), bytes);
  }
  // With count 35, the last 3 values go here.
  scalar(from + i, to + i, count - i);
}

// Asked of the CPU itself: not every compiler's feature-string builtin knows F16C.
bool has_f16c() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C);
}

}  // namespace

void vq_half_to_unorm8(const uint16_t* from, uint8_t* to, size_t count) {
  static const bool has_wide = __builtin_cpu_supports("avx2") && has_f16c();
  if (has_wide) wide(from, to, count);
  else scalar(from, to, count);
}
