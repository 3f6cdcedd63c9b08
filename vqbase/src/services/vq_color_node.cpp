// The colour node.
#include "vqbase/vq_color_node.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "services/vq_effect_carried.h"
#include "vqbase/vq_color_science.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_media_keys.h"

const vq_sptr<zi_string>& zi_color_node::kClassNameValue() { VQ_KEY_STRING("zi_color_node"); }
const vq_sptr<zi_string>& zi_color_node::kExposureKey() { VQ_KEY_STRING("white point"); }
const vq_sptr<zi_string>& zi_color_node::kTemperatureKey() { VQ_KEY_STRING("temperature"); }
const vq_sptr<zi_string>& zi_color_node::kTintKey() { VQ_KEY_STRING("tint"); }
const vq_sptr<zi_string>& zi_color_node::kBlackPointKey() { VQ_KEY_STRING("black point"); }
const vq_sptr<zi_string>& zi_color_node::kSaturationKey() { VQ_KEY_STRING("saturation"); }
const vq_sptr<zi_string>& zi_color_node::kOpacityKey() { VQ_KEY_STRING("opacity"); }

namespace {
const vq_sptr<zi_dict>& color_defaults() {
  auto f64 = [](double v) { return vq_value_of<double>({v}); };
  auto range = [](double lo, double hi) { return vq_value_of<double>({lo, hi}); };
  static const vq_sptr<zi_dict>& defaults = *new vq_sptr<zi_dict>(
      vq_effect_defaults(zi_color_node::kClassNameValue(),
                         {{zi_color_node::kExposureKey(), f64(0), range(-2, 2)},
                          {zi_color_node::kTemperatureKey(), f64(5000), range(1000, 9000)},
                          {zi_color_node::kTintKey(), f64(0), range(-2, 2)},
                          {zi_color_node::kBlackPointKey(), f64(0), range(-2, 2)},
                          {zi_color_node::kSaturationKey(), f64(1), range(0, 2)},
                          {zi_color_node::kOpacityKey(), f64(100), range(0, 100)}},
                         zi_sample::empty_sample()));
  return defaults;
}

// The 5000 K white that white balance adapts from: a constant, integrated once.
vq_xy reference_white() {
  static const vq_xy white = [] {
    const vq_uv uv = vq_blackbody_uv(5000.0);
    return vq_uv_to_xy(uv.u, uv.v);
  }();
  return white;
}
// The black-body white at kelvin moved across the locus by tint (uv units).
// The spectrum integrations dominate an evaluation, and a clip's temperature
// rarely changes between frames, so each thread remembers its last answer.
vq_xy target_white(double kelvin, double tint) {
  __attribute__((tls_model("initial-exec"))) thread_local struct {
    bool valid = false;
    double kelvin, tint;
    vq_xy white;
  } last;
  if (last.valid && last.kelvin == kelvin && last.tint == tint) return last.white;
  const vq_uv uv = vq_blackbody_uv(kelvin), normal = vq_blackbody_uv_normal(kelvin);
  last = {true, kelvin, tint, vq_uv_to_xy(uv.u - tint * normal.u, uv.v - tint * normal.v)};
  return last.white;
}
}  // namespace

zi_color_node::zi_color_node(const vq_sptr<zi_dict>& state)
    : zi_imgfx_node(state),
      active_(find_input(kActiveKey(), color_defaults())),
      sample_(find_input(kSampleKey(), color_defaults())),
      white_point_(find_input(kExposureKey(), color_defaults())),
      temperature_(find_input(kTemperatureKey(), color_defaults())),
      tint_(find_input(kTintKey(), color_defaults())),
      black_point_(find_input(kBlackPointKey(), color_defaults())),
      saturation_(find_input(kSaturationKey(), color_defaults())),
      opacity_(find_input(kOpacityKey(), color_defaults())) {}

vq_sptr<zi_color_node> zi_color_node::create(const vq_sptr<zi_dict>& dict) {
  return vq_effect_create<zi_color_node>(color_defaults(), dict);
}

vq_sptr<zi_object> zi_color_node::_query(vq_v2lu id) { return vq_query_as<zi_color_node, zi_imgfx_node>(this, id); }

vq_matrix4 zi_color_node::color_matrix(const vq_sptr<zi_context>& context) const {
  auto input = [&context](const vq_sptr<zi_vpin>& pin) -> std::optional<double> {
    vq_sptr<zi_value> value = context && pin ? context->_value_of(pin.get()) : nullptr;
    if (!value || value->_count() == 0) return std::nullopt;
    return vq_first_element<double>(value.get());
  };
  const std::optional<double> white_point = input(white_point_), black_point = input(black_point_),
                              opacity = input(opacity_), temperature = input(temperature_), tint = input(tint_),
                              saturation = input(saturation_);

  // Levels and opacity: b' / (w + b') goes to black, full scale to w, all scaled by o.
  const double w = white_point ? std::exp2(*white_point) : 1.0;
  const double b = std::min(0.5, black_point ? *black_point / 100.0 : 0.0);
  const double o = opacity ? std::clamp(*opacity / 100.0, 0.0, 1.0) : 0.0;
  double levels[16] = {};
  levels[0] = levels[5] = levels[10] = (w + b) * o;
  levels[3] = levels[7] = levels[11] = -b * o;
  levels[15] = o;

  // White balance: adapt from the 5000 K white to the chosen temperature moved by the tint.
  const double kelvin = std::max(1000.0, temperature ? *temperature : 0.0);
  const double t = tint ? *tint / 100.0 : 0.0;
  // The adaptation only changes with the white: each thread keeps its last one.
  __attribute__((tls_model("initial-exec"))) thread_local struct {
    bool valid = false;
    double kelvin, tint;
    double forward[9];
  } adapted;
  if (!adapted.valid || adapted.kelvin != kelvin || adapted.tint != t) {
    vq_white_point_adaptation(nullptr, adapted.forward, 0, reference_white(), target_white(kelvin, t));
    adapted.valid = true;
    adapted.kelvin = kelvin;
    adapted.tint = t;
  }
  const double* forward = adapted.forward;
  double balance[16];
  vq_matrix_identity(balance, 4);
  vq_matrix_from_resized(balance, 4, forward, 3);

  // Saturation with equal channel weights: 1 keeps colours, 0 gives each channel the mean.
  // The channels are XYZ, whose equal values are not the working white: the mean is
  // taken of the channels relative to the reference white, so 0 gives grey, not blue.
  const double s = std::max(0.0, saturation ? *saturation : 0.0);
  const double d = (1 + 2 * s) / 3, e = (1 - s) / 3;
  const vq_xy white_xy = reference_white();
  const double white[3] = {white_xy.x / white_xy.y, 1.0, (1 - white_xy.x - white_xy.y) / white_xy.y};
  double saturate[16];
  vq_matrix_identity(saturate, 4);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) saturate[r * 4 + c] = (r == c ? d : e) * white[r] / white[c];

  vq_matrix4 result;
  vq_matrix_mul(result.m, 4, balance, levels);
  vq_matrix_mul(result.m, 4, saturate, result.m);
  return result;
}

vq_sptr<zi_value> zi_color_node::_effect(const vq_sptr<zi_context>& context) const {
  const vq_sptr<zi_value> carried = context ? input_of(context, _sample_pin()) : nullptr;
  const vq_sptr<zi_sample> sample = vq_carried_sample(carried);
  vq_sptr<zi_image> image = sample ? sample->_video() : nullptr;
  const vq_matrix4 m = color_matrix(context);
  return vq_sample_value_with(carried, sample, MediaTypeVideo(), vq_image_color_matrix(image, m.m));
}

namespace {
[[maybe_unused]] const bool declared = [] {
  vq_class_declare<zi_color_node>("zi_color_node", "zi_node", color_defaults());
  return true;
}();
}  // namespace
