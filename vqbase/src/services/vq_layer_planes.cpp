#include "vq_layer_planes.h"

#include <epoxy/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "vq_draw_samplers.h"
#include "vq_texel_alignment.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_gl.h"
#include "vqbase/vq_shader.h"
#include "vqbase/vq_value.h"

namespace {

// Where a nearest fetch of the texture would leave its coordinate on one
// axis: wrap code 0 (clamp to border) gives transparent black past the edge.
std::string wrapped(const char* axis, int32_t wrap) {
  const std::string p = std::string("p.") + axis, size = std::string("size.") + axis;
  switch (wrap) {
    case 1:
      return "    " + p + " = clamp(" + p + ", 0, " + size + " - 1);\n";
    case 2:
      return "    " + p + " = (" + p + " % " + size + " + " + size + ") % " + size + ";\n";
    default:
      return "    if (" + p + " < 0 || " + p + " >= " + size + ") { Ci = vec4(0.0); Oi = Os; return; }\n";
  }
}

// The image stage on planes: the texel under the fragment converted and
// stored at 8 bits, as the converted texture holds it (opaque: straight and
// premultiplied colour agree).
vq_sptr<zi_shader> planes_image_stage(const zi_sampler& sampler) {
  const std::string text = std::string(vq_ycbcr::glsl_texel_conversion()) +
                           "void image_planes()\n"
                           "{\n"
                           "    ivec2 size = textureSize(luma, 0);\n"
                           "    ivec2 p = ivec2(floor(vq_st * vec2(size)));\n" +
                           wrapped("x", sampler._wrap_s()) + wrapped("y", sampler._wrap_t()) +
                           "    Ci = vec4(floor(ycbcr_rgb(p) * 255.0 + 0.5) / 255.0, 1.0);\n"
                           "    Oi = Os;\n"
                           "}\n";
  return zi_shader::create_from_source(zi_source::create(3, text.data(), text.size()), "image_planes",
                                       vq_dict_of({}));
}

// The image stage on planes for a layer drawn scaled: the planes sampled
// bilinearly and converted once, close to bilinear sampling of the converted
// texture (not its 8-bit rounding). Past the picture's edge a transparent
// border (wrap code 0) weighs in as the texture's border would.
vq_sptr<zi_shader> filtered_planes_image_stage(const zi_sampler& sampler, const vq_ycbcr::planes& planes) {
  const bool border = sampler._wrap_s() == 0 || sampler._wrap_t() == 0;
  const std::string coverage =
      border ? std::string("    vec2 inside = clamp(min(at + 0.5, size + 0.5 - at), 0.0, 1.0);\n") +
                   "    float alpha = " + (sampler._wrap_s() == 0 ? "inside.x" : "1.0") + " * " +
                   (sampler._wrap_t() == 0 ? "inside.y" : "1.0") + ";\n"
             : "    float alpha = 1.0;\n";
  const std::string text = vq_ycbcr::glsl_filtered_conversion(planes) +
                           "void image_planes()\n"
                           "{\n"
                           "    vec2 size = vec2(textureSize(luma, 0));\n"
                           "    vec2 at = vq_st * size;\n" +
                           coverage +
                           "    Ci = alpha > 0.0 ? vec4(ycbcr_rgb_filtered(at), alpha) : vec4(0.0);\n"
                           "    Oi = Os;\n"
                           "}\n";
  return zi_shader::create_from_source(zi_source::create(3, text.data(), text.size()), "image_planes",
                                       vq_dict_of({}));
}

// The sampler of an "image" first stage, or null.
vq_sptr<zi_sampler> image_stage_sampler(const zi_array& shaders) {
  const vq_sptr<zi_shader> first = shaders._count() ? vq_query<zi_shader>(shaders._element(0)) : nullptr;
  if (!first || !first->func() || std::strcmp(first->func()->_characters(), "image") != 0) return {};
  const vq_sptr<zi_dict> uniforms = first->uniforms();
  const vq_sptr<zi_value> tex = uniforms ? uniforms->value_as<zi_value>(zi_string::create("tex")) : nullptr;
  if (!tex || tex->_type() != vq_type_objects) return {};
  return vq_value_object<zi_sampler>(tex);
}

}  // namespace

bool vq_layer_planes::prepare(const vq_draw_item& item, const vq_m44d& mvp, const int32_t viewport[4],
                              const vq_sptr<zi_device>& device) {
  const vq_sptr<zi_array> shaders = item.material ? item.material->_shaders() : nullptr;
  const vq_sptr<zi_sampler> sampler = shaders ? image_stage_sampler(*shaders) : nullptr;
  if (!sampler || sampler->_target() != 0 || vq_pixel_format_type(sampler->_format()) != vq_type_uint8) return false;
  if (vq_draw_item_samplers({item}).size() != 1 || !item.model) return false;
  const vq_recti rect = sampler->_rect();
  // Texel for pixel, nearest and linear sampling agree and the texel's own
  // conversion is what the texture holds. Scaled but upright, linear sampling
  // of the planes stands in for that of the texture; turned or in perspective
  // (or wrapping round) the texture is made.
  const vq_mesh mesh = item.model->_mesh();
  filtered_ = !vq_texels_on_pixels(mesh, mvp, viewport[2], viewport[3], double(rect.width), double(rect.height));
  double span[2];
  if (filtered_ && (sampler->_filter() != 1 || sampler->_wrap_s() == 2 || sampler->_wrap_t() == 2 ||
                    !vq_texture_span(mesh, mvp, viewport[2], viewport[3], span)))
    return false;
  texture_ = vq_texture_create(sampler.get(), device.get());
  uploaded_ = texture_ ? texture_->_planes(&planes_) : nullptr;
  if (!uploaded_) return false;
  std::vector<vq_sptr<zi_object>> stages{filtered_ ? filtered_planes_image_stage(*sampler, planes_)
                                                   : planes_image_stage(*sampler)};
  for (uint64_t i = 1; i < shaders->_count(); ++i) stages.push_back(shaders->_element(i));
  const vq_sptr<zi_material> material = zi_material::create(vq_array_from(stages), item.material->_flags());
  state_ = zi_pso::create(zi_program::create(material, nullptr, 0), device);
  const zi_pco* composer = state_ ? state_->composer().get() : nullptr;
  return composer && composer->linked() && composer->linked()->link_status() == 1;
}

void vq_layer_planes::bind() const {
  const GLuint program = state_->composer()->linked()->program();
  if (void* fence = texture_->_fence()) zgl_fence_wait(fence);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  uploaded_->attach(program, int(state_->unit_count()));
  if (!filtered_) vq_ycbcr::set_texel_conversion(planes_, program);
  glActiveTexture(GLenum(active));
  zgl_print_error("layer planes bind");
}

void vq_layer_planes::unbind() const {
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  uploaded_->unbind(int(state_->unit_count()));
  glActiveTexture(GLenum(active));
}
