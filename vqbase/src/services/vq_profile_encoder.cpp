#include "vqbase/vq_profile_encoder.h"

#include "vq_half_pixels.h"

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
  // Per distinct curve, each linear step's encoded value in 1/65535ths, and
  // one more entry so that a 4-byte read of the last stays inside.
  std::vector<std::vector<uint16_t>> tables;
  const uint16_t* encoded[3];  // each channel's table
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
  // Channels sharing a curve share its table, so fewer lines compete for the cache.
  encoder->tables.reserve(3);
  for (size_t c = 0; c < 3; ++c) {
    size_t same = 0;
    while (same < c && curves[same].p != curves[c].p) ++same;
    if (same < c) {
      encoder->encoded[c] = encoder->encoded[same];
      continue;
    }
    std::vector<uint16_t>& table = encoder->tables.emplace_back(kSteps + 2);
    for (uint32_t i = 0; i <= kSteps; ++i)
      table[i] = uint16_t(std::lround(std::clamp(curves[c](double(i) / kSteps), 0.0, 1.0) * 65535));
    table[kSteps + 1] = table[kSteps];
    encoder->encoded[c] = table.data();
  }
  return encoder;
}

// NaN reads as 0, as the GPU clamps it.
inline float clamped(float v) { return v > 0 ? std::min(v, 1.f) : 0.f; }

// As the GPU's stages draw a pixel over nothing: the colour made straight,
// converted, clamped to [0, 1] as before blending into an 8-bit target, then
// weighted by its alpha; a pixel without (or with NaN) alpha is transparent black.
void encode_pixel(const vq_profile_encoder& e, const float* p, uint8_t* out) {
  const float a = p[3], weight = clamped(a), scale = weight * (255.f / 65535);
  for (size_t c = 0; c < 3; ++c) {
    const float* row = e.matrix + 3 * c;
    const float linear = (row[0] * p[0] + row[1] * p[1] + row[2] * p[2]) / a;
    const uint32_t step = uint32_t(clamped(linear) * float(kSteps) + 0.5f);
    out[c] = uint8_t(std::nearbyint(float(e.encoded[c][step]) * scale));
  }
  out[3] = uint8_t(std::nearbyint(weight * 255.f));
}

void encode_scalar(const vq_profile_encoder& e, const uint16_t* from, uint8_t* to, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    const float p[4] = {vq_half_to_float(from[4 * i]), vq_half_to_float(from[4 * i + 1]), vq_half_to_float(from[4 * i + 2]),
                        vq_half_to_float(from[4 * i + 3])};
    encode_pixel(e, p, to + 4 * i);
  }
}

// Eight pixels at a time, as encode_pixel works one.
__attribute__((target("avx2,f16c,fma"))) void encode_wide(const vq_profile_encoder& e, const uint16_t* from,
                                                            uint8_t* to, size_t pixels) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.f), steps = _mm256_set1_ps(float(kSteps));
  const __m256 half = _mm256_set1_ps(0.5f), to_levels = _mm256_set1_ps(255.f / 65535), levels = _mm256_set1_ps(255.f);
  const __m256i low16 = _mm256_set1_epi32(0xffff);
  // Channel c of eight interleaved RGBA pixels: floats c, c + 4, ... c + 28.
  const __m256i lanes = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
  alignas(32) float rgba[32];
  size_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    for (size_t k = 0; k < 4; ++k)
      _mm256_store_ps(rgba + 8 * k,
                      _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i + 8 * k))));
    __m256 ch[4];
    for (int c = 0; c < 4; ++c) ch[c] = _mm256_i32gather_ps(rgba + c, lanes, 4);
    // For a NaN, max gives its second operand: 0.
    const __m256 weight = _mm256_min_ps(_mm256_max_ps(ch[3], zero), one);
    const __m256 straight = _mm256_div_ps(one, ch[3]), scale = _mm256_mul_ps(weight, to_levels);
    __m256i pixel = _mm256_slli_epi32(_mm256_cvtps_epi32(_mm256_mul_ps(weight, levels)), 24);
    for (int c = 0; c < 3; ++c) {
      const float* row = e.matrix + 3 * c;
      __m256 v = _mm256_mul_ps(_mm256_set1_ps(row[0]), ch[0]);
      v = _mm256_fmadd_ps(_mm256_set1_ps(row[1]), ch[1], v);
      v = _mm256_fmadd_ps(_mm256_set1_ps(row[2]), ch[2], v);
      v = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(v, straight), zero), one);
      const __m256i step = _mm256_cvttps_epi32(_mm256_fmadd_ps(v, steps, half));
      const __m256i encoded = _mm256_and_si256(
          _mm256_i32gather_epi32(reinterpret_cast<const int*>(e.encoded[c]), step, 2), low16);
      const __m256i level = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(encoded), scale));
      pixel = _mm256_or_si256(pixel, _mm256_slli_epi32(level, 8 * c));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 4 * i), pixel);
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
