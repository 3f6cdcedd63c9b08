// Image operations drawn: one quad whose material is the list of stages.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vq_dict_fields.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_draw.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_profile_stages.h"

namespace {

constexpr double kPi = 3.141592653589793;

vq_sptr<zi_value> floats(const float* v, unsigned long n) { return zi_value::create(vq_type_float32, v, n); }

void append(std::vector<vq_sptr<zi_object>>& out, const vq_sptr<zi_array>& stages) {
  for (uint64_t i = 0; stages && i < stages->_count(); ++i)
    if (vq_sptr<zi_object> s = stages->_element(i)) out.push_back(s);
}

// The matrix that maps a texture position into the unit box of the crop, with
// the source's orientation undone around the centre.
void overlay_transform(const vq_crop_info& crop, const vq_rectd& v, uint32_t orientation, const double S[2],
                       float out[9]) {
  const vq_rectd& c = crop.rect;
  const double sx = c.width / v.width, sy = c.height / v.height;
  const double tx = ((c.x + c.width / 2) - (v.x + v.width / 2)) / v.width * S[0];
  const double ty = ((c.y + c.height / 2) - (v.y + v.height / 2)) / v.height * S[1];
  const double A[9] = {sx, 0, tx, 0, sy, ty, 0, 0, 1};
  // Angle, second-row and first-row factors per orientation code.
  static constexpr double kTurns[9][3] = {{0, 1, 1},     {0, -1, 1}, {kPi, 1, 1},      {0, 1, -1}, {0, 1, 1},
                                          {kPi / 2, 1, 1}, {1.5 * kPi, 1, -1}, {1.5 * kPi, 1, 1}, {kPi / 2, -1, 1}};
  const double* o = kTurns[orientation >= 1 && orientation <= 8 ? orientation : 0];
  const double t = o[0], a = o[1], b = o[2];
  const double R[9] = {b * std::cos(t), -b * std::sin(t), 0, a * std::sin(t), a * std::cos(t), 0, 0, 0, 1};
  const double B[9] = {1, 0, -S[0] / 2, 0, 1, -S[1] / 2, 0, 0, 1};
  const double C[9] = {1, 0, S[0] / 2, 0, 1, S[1] / 2, 0, 0, 1};
  double CR[9], CRA[9], T[9];
  vq_matrix_mul(CR, 3, C, R);
  vq_matrix_mul(CRA, 3, CR, A);
  vq_matrix_mul(T, 3, CRA, B);
  vq_matrix_invert(T, 3);
  vq_matrix_to_float(T, 3, out, 3);
}

// Whether the crop leaves every pixel of the quad as it is: the inside weighs
// nothing and every corner of the texture falls inside the box (and so, the
// map being affine, every point between).
bool crop_keeps_all(const vq_crop_info& crop, const float transform[9], const double S[2]) {
  for (const double weight : crop.inside)
    if (weight != 1) return false;
  for (const double x : {0.0, S[0]})
    for (const double y : {0.0, S[1]}) {
      const double px = double(transform[0]) * x + double(transform[1]) * y + double(transform[2]);
      const double py = double(transform[3]) * x + double(transform[4]) * y + double(transform[5]);
      if (!(px >= 0 && px <= S[0] && py >= 0 && py <= S[1])) return false;
    }
  return true;
}

// Whether a 4x4 matrix (rows) has nothing off its diagonal.
bool scales_only(const float m[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (r != c && m[4 * r + c] != 0) return false;
  return true;
}

// A buffer of 8-bit pixels is sampled from an 8-bit texture: it holds every
// value exactly, and costs half a half-float texture to fill and to read.
// Anything else (deeper pixels, a scene rendered for the texture) stays in
// half float.
uint64_t layer_texture_format(const vq_sptr<zi_image>& source, const zi_dict* description) {
  const uint64_t half = vq_pixel_format(vq_type_f16, 1, 0);
  if (!vq_query<zi_image_from_pbo>(source)) return half;
  const uint64_t pixels = vq::field_as<uint64_t>(description, MediaVideoBufferFormatKey());
  return vq_pixel_format_type(pixels) == vq_type_uint8 ? vq_pixel_format(vq_type_uint8, 1, 0) : half;
}

// The texels of a drawn source's texture: a picture the GPU draws for it
// (a blend, a scene) and shows smaller than its own size is drawn at the size
// shown, where each texel lands on a pixel; drawn larger, bilinear sampling
// would fill in what was dropped. Buffers' pixels are as they are.
vq_v2u texture_texels(const zi_dctx& context, const zi_model& model, const vq_m44d& xform, vq_v2u size) {
  double span[2];
  if (!context._texture_span(model, xform, span)) return size;
  const auto side = [](double shown, uint32_t own) {
    return shown < double(own) - 0.5 ? uint32_t(std::max(1.0, std::round(shown))) : own;
  };
  return {side(span[0], size.width), side(span[1], size.height)};
}

}  // namespace

int32_t zi_image_ops::_draw(zi_dctx* context) {
  if (!context) return 22;
  const vq_sptr<zi_dict> d = source_ ? source_->_description() : nullptr;
  const bool surface = vq::field_as<uint32_t>(d.get(), MediaVideoSurfaceBackedKey()) != 0;
  const vq_v2u size = size_;
  const vq_rectd v = source_ ? source_->_viewport() : vq_rectd{0, 0, 0, 0};
  // Without pixels or extent there is nothing to place.
  if (!source_ || !size.width || !size.height || !(v.width > 0) || !(v.height > 0)) return 0;
  const vq_sptr<zi_model> model = vq_model_create(size, int32_t(source_orientation_), surface ? 0 : 1, v);
  if (!model) return 0;
  vq_m44d xform;
  for (int i = 0; i < 16; ++i) xform.m[i] = xform_[i];
  const bool drawn_source = !surface && !vq_query<zi_image_from_pbo>(source_);
  const vq_v2u texels = drawn_source ? texture_texels(*context, *model, xform, size) : size;
  const vq_sptr<zi_sampler> sampler = vq_sampler_create(source_.get(), {0, 0}, texels,
                                                        layer_texture_format(source_, d.get()), 0, 0, 1,
                                                        surface ? 1 : 0);
  if (!sampler) return 0;

  std::vector<vq_sptr<zi_object>> stages{zi_shader::create_image(sampler.get())};
  if (surface) append(stages, zi_shader::create_ycbcr_to_rgb(1));
  if (vq_sptr<zi_icc_profile> p = vq::object_field<zi_icc_profile>(d.get(), MediaVideoProfileKey()))
    append(stages, profile_input_stages(p.get()));

  const double S[2] = {surface ? double(size.width) : 1.0, surface ? double(size.height) : 1.0};
  float transform[9], inside[4], outside[4];
  overlay_transform(crop_info_, v, source_orientation_, S, transform);
  for (int i = 0; i < 4; ++i) {
    inside[i] = float(crop_info_.inside[i]);
    outside[i] = float(crop_info_.outside[i]);
  }
  const float hi[2] = {float(S[0]), float(S[1])}, lo[2] = {0, 0};
  // A crop of the whole picture is a stage that changes nothing, at a cost in every pixel.
  if (!crop_keeps_all(crop_info_, transform, S))
    stages.push_back(zi_shader::create("vq_default", "overlay",
                                       vq_dict_of({{zi_string::create("color_inside"), floats(inside, 4)},
                                                   {zi_string::create("color_outside"), floats(outside, 4)},
                                                   {zi_string::create("max"), floats(hi, 2)},
                                                   {zi_string::create("min"), floats(lo, 2)},
                                                   {zi_string::create("transform"), floats(transform, 9)}})));
  if (!vq_matrix_is_identity(color_transform_, 4)) {
    float m[16];
    vq_matrix_to_float(color_transform_, 4, m, 4);
    // A fade or a dissolve only scales: four products a pixel, not sixteen.
    const float diagonal[4] = {m[0], m[5], m[10], m[15]};
    if (scales_only(m))
      stages.push_back(
          zi_shader::create("vq_default", "color_scale", vq_dict_of({{zi_string::create("factors"), floats(diagonal, 4)}})));
    else
      stages.push_back(
          zi_shader::create("vq_default", "color_matrix", vq_dict_of({{zi_string::create("matrix"), floats(m, 16)}})));
  }
  if (dst_profile_) append(stages, profile_output_stages(dst_profile_.get()));

  const vq_sptr<zi_material> material = zi_material::create(vq_array_from(stages), material_flags_);
  const vq_sptr<zi_drawable> drawable = vq_drawable_create(model, vq_array_of({material}));
  if (int32_t r = context->_transform(xform)) return r;
  return context->_add_drawable(drawable);
}
