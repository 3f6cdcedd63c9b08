#include "vq_texel_alignment.h"

#include <epoxy/gl.h>

#include <cmath>

#include "vq_draw_samplers.h"
#include "vqbase/vq_gl.h"

namespace {

// A thousandth of a pixel: far below what would move a linear sample by a level.
constexpr double kTolerance = 1e-3;

bool whole(double v) { return std::abs(v - std::round(v)) < kTolerance; }

// One axis: window = sign * texel + shift for every vertex, shift whole.
bool shifted_on_axis(const double* window, const double* texel, uint32_t n) {
  for (const double sign : {1.0, -1.0}) {
    const double shift = window[0] - sign * texel[0];
    if (!whole(shift)) continue;
    bool all = true;
    for (uint32_t i = 1; i < n && all; ++i) all = std::abs(window[i] - sign * texel[i] - shift) < kTolerance;
    if (all) return true;
  }
  return false;
}

// A flat mesh's vertices in window pixels beside their texture coordinates,
// scaled by (scale_s, scale_t).
struct window_points {
  static constexpr uint32_t kMostVertices = 64;
  uint32_t n = 0;
  double wx[kMostVertices], wy[kMostVertices], s[kMostVertices], t[kMostVertices];
};

// False when the mesh is not at one depth (its texture coordinates would not
// run linearly across the window) or a number is not finite.
bool project_to_window(const vq_mesh& mesh, const vq_m44d& mvp, double viewport_width, double viewport_height,
                       double scale_s, double scale_t, window_points& out) {
  const uint32_t n = mesh.vertex_count;
  if (!mesh.vertices || n < 3 || n > window_points::kMostVertices) return false;
  const double* m = mvp.m;
  double first_w = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const float* v = mesh.vertices + size_t(i) * kVqVertexFloats;
    const double x = v[0], y = v[1], z = v[2];
    const double cw = m[12] * x + m[13] * y + m[14] * z + m[15];
    if (!(cw > 0) || (i && std::abs(cw - first_w) > 1e-9 * first_w)) return false;
    if (!i) first_w = cw;
    out.wx[i] = ((m[0] * x + m[1] * y + m[2] * z + m[3]) / cw + 1) * 0.5 * viewport_width;
    out.wy[i] = ((m[4] * x + m[5] * y + m[6] * z + m[7]) / cw + 1) * 0.5 * viewport_height;
    out.s[i] = double(v[6]) * scale_s;
    out.t[i] = double(v[7]) * scale_t;
    if (!std::isfinite(out.wx[i]) || !std::isfinite(out.wy[i]) || !std::isfinite(out.s[i]) ||
        !std::isfinite(out.t[i]))
      return false;
  }
  out.n = n;
  return true;
}

// One axis: window = a + b * texel for every vertex; b, or NaN when they do not line up.
double axis_scale(const double* window, const double* texel, uint32_t n) {
  uint32_t low = 0, high = 0;
  for (uint32_t i = 1; i < n; ++i) {
    if (texel[i] < texel[low]) low = i;
    if (texel[i] > texel[high]) high = i;
  }
  const double extent = texel[high] - texel[low];
  if (!(extent > 0)) return std::nan("");
  const double b = (window[high] - window[low]) / extent, a = window[low] - b * texel[low];
  for (uint32_t i = 0; i < n; ++i)
    if (std::abs(window[i] - a - b * texel[i]) > kTolerance) return std::nan("");
  return b;
}

}  // namespace

bool vq_texels_on_pixels(const vq_mesh& mesh, const vq_m44d& mvp, double viewport_width, double viewport_height,
                         double texels_s, double texels_t) {
  window_points p;
  if (!project_to_window(mesh, mvp, viewport_width, viewport_height, texels_s, texels_t, p)) return false;
  return shifted_on_axis(p.wx, p.s, p.n) && shifted_on_axis(p.wy, p.t, p.n);
}

bool vq_texture_span(const vq_mesh& mesh, const vq_m44d& mvp, double viewport_width, double viewport_height,
                     double span[2]) {
  window_points p;
  if (!project_to_window(mesh, mvp, viewport_width, viewport_height, 1, 1, p)) return false;
  const double bs = axis_scale(p.wx, p.s, p.n), bt = axis_scale(p.wy, p.t, p.n);
  if (!std::isfinite(bs) || !std::isfinite(bt) || bs == 0 || bt == 0) return false;
  span[0] = std::abs(bs);
  span[1] = std::abs(bt);
  return true;
}

namespace {

// The sampler object of each wrap pair, made once per thread's context.
GLuint nearest_sampler(int32_t wrap_s, int32_t wrap_t) {
  thread_local GLuint t_samplers[3][3] = {};
  if (wrap_s < 0 || wrap_s > 2 || wrap_t < 0 || wrap_t > 2) return 0;
  GLuint& name = t_samplers[wrap_s][wrap_t];
  if (!name) {
    glGenSamplers(1, &name);
    glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, GLint(zgl_wrap(wrap_s)));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, GLint(zgl_wrap(wrap_t)));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_BORDER);
  }
  return name;
}

}  // namespace

vq_nearest_sampling::vq_nearest_sampling(const vq_draw_item& item, const vq_m44d& mvp, const int32_t viewport[4]) {
  // One texture only: its unit is the first.
  const std::vector<vq_sptr<zi_sampler>> samplers = vq_draw_item_samplers({item});
  if (samplers.size() != 1 || !item.model) return;
  const zi_sampler& sampler = *samplers.front();
  const vq_recti rect = sampler._rect();
  const bool in_texels = sampler._target() == 1;
  if (!vq_texels_on_pixels(item.model->_mesh(), mvp, viewport[2], viewport[3], in_texels ? 1.0 : double(rect.width),
                           in_texels ? 1.0 : double(rect.height)))
    return;
  const GLuint name = nearest_sampler(sampler._wrap_s(), sampler._wrap_t());
  if (!name) return;
  glBindSampler(0, name);
  bound_ = true;
}

vq_nearest_sampling::~vq_nearest_sampling() {
  if (bound_) glBindSampler(0, 0);
}
