#include "vqbase/vq_profile_encoder.h"

#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "vqbase/vq_matrix.h"
#include "vqbase/vq_value.h"

namespace {
// Named apart from other files' helpers, with which a unity build may compile these.
namespace encoding {

// Linear values in [0, 1] are looked up at this many steps: near black, where
// the steepest curves climb 4.5 times as fast as their input, one step moves
// the output less than a fiftieth of an 8-bit level.
constexpr uint32_t kSteps = 65535;

// The inverse of a parametric curve (ICC function types 0 to 4, a one-value
// 'curv' being a gamma), as the shader's inverse stages work it out.
struct inverse_curve {
  std::vector<double> p;  // g, a, b, c, d, e, f as given

  double operator()(double y) const {
    const double g = p[0];
    if (g == 0) return 0;
    if (p.size() == 1) return std::pow(std::max(y, 0.0), 1 / g);
    const double a = p[1], b = p[2];
    if (a == 0) return 0;
    if (p.size() == 3 || p.size() == 4) {
      const double c = p.size() == 4 ? p[3] : 0;
      return y > c ? (std::pow(y - c, 1 / g) - b) / a : -b / a;
    }
    const double c = p[3], d = p[4], e = p.size() == 7 ? p[5] : 0, f = p.size() == 7 ? p[6] : 0;
    const double split = std::pow(std::max(a * d + b, 0.0), g) + e;
    if (y >= split) return (std::pow(std::max(y - e, 0.0), 1 / g) - b) / a;
    return c != 0 ? (y - f) / c : 0;
  }
};

}  // namespace encoding
}  // namespace

struct vq_profile_encoder {
  float matrix[9];  // working space to the profile's linear RGB
  // Per channel, each linear step's encoded value in 1/65535ths.
  std::array<std::array<uint16_t, encoding::kSteps + 1>, 3> encoded;
};

namespace {
namespace encoding {

std::vector<double> numbers_of(const zi_icc_type* type) {
  const vq_sptr<zi_value> v = type ? vq_query<zi_value>(vq_sptr<zi_object>::borrow(type->_type_value())) : nullptr;
  std::vector<double> out(v ? v->_count() : 0);
  if (!out.empty()) zi_value::copy_values(v.get(), vq_type_float64, 0, out.data(), out.size());
  return out;
}

const zi_icc_type* element_of(const zi_icc_profile* profile, uint32_t signature) {
  zi_icc_tag* tag = profile->_tag(signature);
  return tag ? tag->_element() : nullptr;
}

bool curve_of(const zi_icc_type* type, inverse_curve& out) {
  if (!type) return false;
  out.p = numbers_of(type);
  const size_t n = out.p.size();
  if (type->_signature() == vq_icc_sig("curv")) return n == 1;
  return type->_signature() == vq_icc_sig("para") && (n == 1 || n == 3 || n == 4 || n == 5 || n == 7);
}

std::unique_ptr<vq_profile_encoder> make_encoder(const zi_icc_profile* profile) {
  static constexpr uint32_t kColorants[3] = {vq_icc_sig("rXYZ"), vq_icc_sig("gXYZ"), vq_icc_sig("bXYZ")};
  static constexpr uint32_t kCurves[3] = {vq_icc_sig("rTRC"), vq_icc_sig("gTRC"), vq_icc_sig("bTRC")};
  auto encoder = std::make_unique<vq_profile_encoder>();
  double m[9];
  inverse_curve curves[3];
  for (int c = 0; c < 3; ++c) {
    const std::vector<double> xyz = numbers_of(element_of(profile, kColorants[c]));
    if (xyz.size() < 3 || !curve_of(element_of(profile, kCurves[c]), curves[c])) return nullptr;
    for (int r = 0; r < 3; ++r) m[3 * r + c] = xyz[size_t(r)];
  }
  if (vq_matrix_invert(m, 3) != 0) return nullptr;
  vq_matrix_to_float(m, 3, encoder->matrix, 3);
  for (size_t c = 0; c < 3; ++c)
    for (uint32_t i = 0; i <= kSteps; ++i) {
      const double v = curves[c](double(i) / kSteps);
      encoder->encoded[c][i] = uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
    }
  return encoder;
}

inline uint8_t unorm8(float v) { return uint8_t(std::nearbyint((v > 0 ? std::min(v, 1.f) : 0.f) * 255.f)); }

float half_to_float(uint16_t h) {
  const uint32_t sign = uint32_t(h & 0x8000) << 16, exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
  float magnitude;
  if (exponent == 0) magnitude = std::ldexp(float(mantissa), -24);
  else if (exponent == 31) magnitude = mantissa ? NAN : INFINITY;
  else magnitude = std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
  return sign ? -magnitude : magnitude;
}

// Channel c's encoded value of a linear one, clamped to [0, 1] as the GPU
// clamps a colour before blending it into an 8-bit target.
inline float encoded_value(const vq_profile_encoder& e, size_t c, float linear) {
  const uint32_t step = uint32_t((linear > 0 ? std::min(linear, 1.f) : 0.f) * float(kSteps) + 0.5f);
  return float(e.encoded[c][step]) * (1.f / 65535);
}

// As the GPU's stages draw it over nothing: the colour made straight,
// converted, then weighted by its alpha; a pixel without (or with NaN) alpha
// is transparent black.
void encode_pixel(const vq_profile_encoder& e, const float* p, uint8_t* out) {
  const float a = p[3];
  if (!(a > 0)) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  const float weight = std::min(a, 1.f);
  for (size_t c = 0; c < 3; ++c) {
    const float* row = e.matrix + 3 * c;
    const float linear = (row[0] * p[0] + row[1] * p[1] + row[2] * p[2]) / a;
    out[c] = unorm8(encoded_value(e, c, linear) * weight);
  }
  out[3] = unorm8(a);
}

void encode_scalar(const vq_profile_encoder& e, const uint16_t* from, uint8_t* to, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    const float p[4] = {half_to_float(from[4 * i]), half_to_float(from[4 * i + 1]), half_to_float(from[4 * i + 2]),
                        half_to_float(from[4 * i + 3])};
    encode_pixel(e, p, to + 4 * i);
  }
}

// Eight pixels at a time: the matrix in vectors, then each pixel's tables.
__attribute__((target("avx2,f16c,fma"))) void encode_wide(const vq_profile_encoder& e, const uint16_t* from,
                                                            uint8_t* to, size_t pixels) {
  // Channel c of eight interleaved RGBA pixels: floats c, c + 4, ... c + 28.
  const __m256i lanes = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
  alignas(32) float rgba[32];
  alignas(32) float linear[3][8];
  alignas(32) float alpha[8];
  size_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    for (size_t k = 0; k < 4; ++k)
      _mm256_store_ps(rgba + 8 * k,
                      _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i + 8 * k))));
    __m256 ch[4];
    for (int c = 0; c < 4; ++c) ch[c] = _mm256_i32gather_ps(rgba + c, lanes, 4);
    const __m256 straight = _mm256_div_ps(_mm256_set1_ps(1.f), ch[3]);
    for (int c = 0; c < 3; ++c) {
      const float* row = e.matrix + 3 * c;
      __m256 v = _mm256_mul_ps(_mm256_set1_ps(row[0]), ch[0]);
      v = _mm256_fmadd_ps(_mm256_set1_ps(row[1]), ch[1], v);
      v = _mm256_fmadd_ps(_mm256_set1_ps(row[2]), ch[2], v);
      _mm256_store_ps(linear[c], _mm256_mul_ps(v, straight));
    }
    _mm256_store_ps(alpha, ch[3]);
    uint8_t* out = to + 4 * i;
    for (size_t k = 0; k < 8; ++k, out += 4) {
      const float a = alpha[k];
      if (!(a > 0)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        continue;
      }
      const float weight = std::min(a, 1.f);
      for (size_t c = 0; c < 3; ++c) out[c] = unorm8(encoded_value(e, c, linear[c][k]) * weight);
      out[3] = unorm8(a);
    }
  }
  encode_scalar(e, from + 4 * i, to + 4 * i, pixels - i);
}

// Asked of the CPU itself: not every compiler's feature-string builtin knows F16C.
bool has_wide() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __get_cpuid(1, &a, &b, &c, &d) &&
         (c & bit_F16C);
}

}  // namespace encoding
}  // namespace

const vq_profile_encoder* vq_profile_encoder_for(const zi_icc_profile* profile) {
  if (!profile) return nullptr;
  static std::mutex lock;
  // Kept with a reference to their profile, so no other profile takes its address.
  static auto* const made = new std::vector<std::pair<vq_sptr<zi_icc_profile>, std::unique_ptr<vq_profile_encoder>>>;
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& [p, encoder] : *made)
    if (p.get() == profile) return encoder.get();
  made->emplace_back(vq_sptr<zi_icc_profile>::borrow(const_cast<zi_icc_profile*>(profile)),
                     encoding::make_encoder(profile));
  return made->back().second.get();
}

void vq_profile_encode_half_rgba(const vq_profile_encoder* encoder, const uint16_t* from, uint8_t* to, size_t pixels) {
  if (!encoder || !from || !to) return;
  static const bool wide = encoding::has_wide();
  if (wide) encoding::encode_wide(*encoder, from, to, pixels);
  else encoding::encode_scalar(*encoder, from, to, pixels);
}
