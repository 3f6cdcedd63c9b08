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

}  // namespace

bool vq_texels_on_pixels(const vq_mesh& mesh, const vq_m44d& mvp, double viewport_width, double viewport_height,
                         double texels_s, double texels_t) {
  constexpr uint32_t kMostVertices = 64;
  const uint32_t n = mesh.vertex_count;
  if (!mesh.vertices || n < 3 || n > kMostVertices) return false;
  double wx[kMostVertices], wy[kMostVertices], tx[kMostVertices], ty[kMostVertices], first_w = 0;
  const double* m = mvp.m;
  for (uint32_t i = 0; i < n; ++i) {
    const float* v = mesh.vertices + size_t(i) * kVqVertexFloats;
    const double x = v[0], y = v[1], z = v[2];
    const double cx = m[0] * x + m[1] * y + m[2] * z + m[3];
    const double cy = m[4] * x + m[5] * y + m[6] * z + m[7];
    const double cw = m[12] * x + m[13] * y + m[14] * z + m[15];
    // One depth for all: the texture coordinates then run linearly across the window.
    if (!(cw > 0) || (i && std::abs(cw - first_w) > 1e-9 * first_w)) return false;
    if (!i) first_w = cw;
    wx[i] = (cx / cw + 1) * 0.5 * viewport_width;
    wy[i] = (cy / cw + 1) * 0.5 * viewport_height;
    tx[i] = double(v[6]) * texels_s;
    ty[i] = double(v[7]) * texels_t;
    if (!std::isfinite(wx[i]) || !std::isfinite(wy[i]) || !std::isfinite(tx[i]) || !std::isfinite(ty[i])) return false;
  }
  return shifted_on_axis(wx, tx, n) && shifted_on_axis(wy, ty, n);
}

namespace {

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

bool vq_texture_span(const vq_mesh& mesh, const vq_m44d& mvp, double viewport_width, double viewport_height,
                     double span[2]) {
  constexpr uint32_t kMostVertices = 64;
  const uint32_t n = mesh.vertex_count;
  if (!mesh.vertices || n < 3 || n > kMostVertices) return false;
  double wx[kMostVertices], wy[kMostVertices], s[kMostVertices], t[kMostVertices], first_w = 0;
  const double* m = mvp.m;
  for (uint32_t i = 0; i < n; ++i) {
    const float* v = mesh.vertices + size_t(i) * kVqVertexFloats;
    const double x = v[0], y = v[1], z = v[2];
    const double cw = m[12] * x + m[13] * y + m[14] * z + m[15];
    if (!(cw > 0) || (i && std::abs(cw - first_w) > 1e-9 * first_w)) return false;
    if (!i) first_w = cw;
    wx[i] = ((m[0] * x + m[1] * y + m[2] * z + m[3]) / cw + 1) * 0.5 * viewport_width;
    wy[i] = ((m[4] * x + m[5] * y + m[6] * z + m[7]) / cw + 1) * 0.5 * viewport_height;
    s[i] = v[6];
    t[i] = v[7];
    if (!std::isfinite(wx[i]) || !std::isfinite(wy[i]) || !std::isfinite(s[i]) || !std::isfinite(t[i])) return false;
  }
  const double bs = axis_scale(wx, s, n), bt = axis_scale(wy, t, n);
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
