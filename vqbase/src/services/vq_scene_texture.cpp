// Scenes drawn into textures for display: one framebuffer per DRAW thread, the
// colour attachment a texture name from the device's cache, and a fence the
// DRAW thread waits on before the texture is handed over. Drawings are
// composited in order with depth testing off: no depth buffer is made or cleared.
#include "vqbase/vq_scene_texture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "vq_draw_samplers.h"
#include "vqbase/vq_device.h"
#include "vqbase/vq_draw.h"
#include "vqbase/vq_event.h"
#include "vqbase/vq_gl.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_port.h"
#include "vqbase/vq_shader.h"

namespace {

// Whether every image the items sample is a buffer's: those upload on the
// WRITE port; images that must be drawn first would be drawn on this DRAW
// thread while it waits for them.
bool samples_only_buffers(const std::vector<vq_draw_item>& items) {
  for (const vq_sptr<zi_sampler>& sampler : vq_draw_item_samplers(items)) {
    const vq_sptr<zi_image> image = sampler->_image();
    if (image && !vq_query<zi_image_from_pbo>(image)) return false;
  }
  return true;
}

// A blend with a sum at its bottom adds that sum up in the target itself, as
// an image render of it does, instead of drawing it apart first (then the
// scene would need another image drawn on the GPU); a sum alone (a dissolve)
// is a copy of its sum, which adds up there too. Null otherwise.
vq_sptr<_zi_dctx> in_place_context(const zi_image_from_scene& scene) {
  const vq_sptr<zi_image_blend> blend = vq_query<zi_image_blend>(scene.drawable());
  const vq_sptr<zi_drawable> in_place = !blend         ? nullptr
                                        : blend->_sum() ? vq_query<zi_drawable>(blend->_sum())
                                                        : blend->_with_first_sum_in_place();
  if (!in_place) return {};
  vq_sptr<_zi_dctx> context = vq_new<_zi_dctx>(scene.camera(), in_place);
  if (!context || context->_submit() != 0 || !vq_draw_items_laid_over(context->items())) return {};
  return context;
}

// Pixels past a box's edge that a filtered read of its edge pixels takes in,
// whatever the scale the box is shown at.
constexpr int32_t kBoxMargin = 2;

bool samples_image(const vq_draw_item& item, const zi_image* image) {
  for (const vq_sptr<zi_sampler>& sampler : vq_draw_item_samplers({item}))
    if (sampler->_image().get() == image) return true;
  return false;
}

// The target pixels (row 0 at the bottom) the items that do not sample under
// may cover, rounded out; empty when there are none.
// The whole target when an item of under's is drawn over another's, there is
// none of under's, or a corner lies behind the eye.
vq_recti box_over(const _zi_dctx& context, const zi_image* under, int32_t width, int32_t height) {
  const vq_recti whole{0, 0, width, height};
  bool under_drawn = false, over_drawn = false;
  double lo[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  double hi[2] = {-lo[0], -lo[1]};
  for (const vq_draw_item& item : context.items()) {
    if (samples_image(item, under)) {
      if (over_drawn) return whole;
      under_drawn = true;
      continue;
    }
    over_drawn = true;
    const vq_mesh mesh = item.model ? item.model->_mesh() : vq_mesh{};
    vq_m44d mv, mvp;
    vq_matrix_mul(mv.m, 4, context.view().m, item.matrix.m);
    vq_matrix_mul(mvp.m, 4, context.projection().m, mv.m);
    const double* m = mvp.m;
    for (uint32_t i = 0; mesh.vertices && i < mesh.vertex_count; ++i) {
      const float* v = mesh.vertices + size_t(i) * kVqVertexFloats;
      const double w = m[12] * v[0] + m[13] * v[1] + m[14] * v[2] + m[15];
      const double x = ((m[0] * v[0] + m[1] * v[1] + m[2] * v[2] + m[3]) / w + 1) * 0.5 * width;
      const double y = ((m[4] * v[0] + m[5] * v[1] + m[6] * v[2] + m[7]) / w + 1) * 0.5 * height;
      if (!(w > 0) || !std::isfinite(x) || !std::isfinite(y)) return whole;
      lo[0] = std::min(lo[0], x), lo[1] = std::min(lo[1], y);
      hi[0] = std::max(hi[0], x), hi[1] = std::max(hi[1], y);
    }
  }
  if (!under_drawn) return whole;
  if (!(hi[0] >= lo[0] && hi[1] >= lo[1])) return {0, 0, 0, 0};
  const auto side = [](double v, int32_t limit) { return int32_t(std::clamp(v, 0.0, double(limit))); };
  const int32_t x0 = side(std::floor(lo[0]), width), x1 = side(std::ceil(hi[0]), width);
  const int32_t y0 = side(std::floor(lo[1]), height), y1 = side(std::ceil(hi[1]), height);
  if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

vq_recti widened(const vq_recti& box, int32_t width, int32_t height) {
  const int32_t x0 = std::max(box.x - kBoxMargin, 0), x1 = std::min(box.x + box.width + kBoxMargin, width);
  const int32_t y0 = std::max(box.y - kBoxMargin, 0), y1 = std::min(box.y + box.height + kBoxMargin, height);
  return {x0, y0, x1 - x0, y1 - y0};
}

struct draw_job : zi_object {
  vq_sptr<_zi_dctx> context;
  vq_sptr<zi_device> device;
  const zi_sampler* sampler = nullptr;
  // Drawn only inside; the whole target when it is.
  vq_recti box{0, 0, 0, 0};
  vq_scene_texture out;
};

// The DRAW thread's own framebuffer (framebuffers are not shared).
thread_local GLuint t_framebuffer = 0;

void draw_into_texture(zi_object* argument, zi_object*) {
  auto* job = static_cast<draw_job*>(argument);
  const zi_sampler* sampler = job->sampler;
  const vq_recti rect = sampler->_rect();
  zi_texture_cache* cache = vq_texture_cache(job->device.get());
  uint32_t name = cache ? cache->_take(sampler) : 0;
  if (!name) {
    zgl_texture_gen(&name, GL_TEXTURE_2D, sampler->_wrap_s(), sampler->_wrap_t(), sampler->_filter());
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(zgl_internal_format(sampler->_format())), rect.width, rect.height, 0,
                 GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  GLint remembered = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &remembered);
  if (!t_framebuffer) glGenFramebuffers(1, &t_framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, t_framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glDisable(GL_MULTISAMPLE);
    glViewport(0, 0, rect.width, rect.height);
    const vq_recti& box = job->box;
    const bool boxed = !vq_recti_is_whole(box, rect.width, rect.height);
    if (boxed) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(box.x, box.y, box.width, box.height);
    }
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    job->context->_render(job->device, true);
    if (boxed) glDisable(GL_SCISSOR_TEST);
    if (sampler->_filter() >= 2) {
      glBindTexture(GL_TEXTURE_2D, name);
      glGenerateMipmap(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    job->out = {name, zgl_fence_create()};
    // Done before it is handed over: the viewer samples it on the interface's
    // thread, which must not be the one that waits for the drawing.
    zgl_fence_finish(job->out.fence);
  } else if (!cache || !cache->_give(name, sampler)) {
    zgl_texture_delete(1, &name);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, t_framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(remembered));
  zgl_print_error("scene into texture");
}

}  // namespace

namespace {

bool render(zi_image_from_scene* scene, const zi_sampler* sampler, zi_device* device, vq_scene_texture* out,
            const zi_image* under, vq_recti* over) {
  if (!scene || !scene->camera() || !sampler || !device || !out) return false;
  const vq_recti rect = sampler->_rect();
  if (rect.width <= 0 || rect.height <= 0) return false;
  zi_device_port* draw = vq_device_port(device, kVqDeviceDraw);
  // The DRAW thread would wait for itself.
  if (!draw || vq_port_current() == draw->_port()) return false;
  vq_sptr<draw_job> job = vq_new<draw_job>();
  if (!job) return false;
  job->context = in_place_context(*scene);
  if (!job->context) {
    job->context = vq_new<_zi_dctx>(scene->camera(), vq_sptr<zi_drawable>::borrow(scene));
    if (!job->context || job->context->_submit() != 0) return false;
  }
  if (!samples_only_buffers(job->context->items())) return false;
  job->box = {0, 0, rect.width, rect.height};
  // A mipmapped texture is made from all of its pixels.
  if (under && sampler->_filter() < 2) {
    *over = box_over(*job->context, under, rect.width, rect.height);
    if (over->width <= 0 || over->height <= 0) {
      *out = {};
      return true;
    }
    job->box = widened(*over, rect.width, rect.height);
  } else if (over) {
    *over = job->box;
  }
  job->device = vq_sptr<zi_device>::borrow(device);
  job->sampler = sampler;
  const vq_sptr<zi_event> done = draw->_post(&draw_into_texture, job.get(), nullptr);
  if (!done) return false;
  vq_event_wait(done.get());
  *out = job->out;
  return out->name != 0;
}

}  // namespace

bool vq_scene_render_to_texture(zi_image_from_scene* scene, const zi_sampler* sampler, zi_device* device,
                                vq_scene_texture* out) {
  return render(scene, sampler, device, out, nullptr, nullptr);
}

bool vq_scene_render_over(zi_image_from_scene* scene, const zi_image* under, const zi_sampler* sampler,
                          zi_device* device, vq_scene_texture* out, vq_recti* over) {
  return under && over && render(scene, sampler, device, out, under, over);
}

namespace {

struct sampled_return : zi_object {
  vq_sptr<zi_device> device;
  vq_sptr<zi_sampler> sampler;
  vq_scene_texture texture;
};

// On the DELETE port: the next frame drawn into the name must not land under
// the sampling draw still queued in the other context.
void return_when_sampled(zi_object* argument, zi_object*) {
  auto* job = static_cast<sampled_return*>(argument);
  zgl_fence_finish(job->texture.sampled);
  zgl_fence_delete(job->texture.sampled);
  job->texture.sampled = nullptr;
  vq_scene_texture_release(job->device.get(), job->sampler.get(), &job->texture);
}

}  // namespace

void vq_scene_texture_sampled(vq_scene_texture* texture) {
  if (!texture || !texture->name) return;
  if (texture->sampled) zgl_fence_delete(texture->sampled);
  texture->sampled = zgl_fence_create();
}

void vq_scene_texture_release(zi_device* device, const zi_sampler* sampler, vq_scene_texture* texture) {
  if (!texture || (!texture->name && !texture->fence && !texture->sampled)) return;
  if (texture->sampled) {
    zi_device_port* port = device ? vq_device_port(device, kVqDeviceDelete) : nullptr;
    vq_sptr<sampled_return> job = vq_new<sampled_return>();
    if (port && job) {
      job->device = vq_sptr<zi_device>::borrow(device);
      job->sampler = vq_sptr<zi_sampler>::borrow(const_cast<zi_sampler*>(sampler));
      job->texture = std::exchange(*texture, {});
      port->_post(&return_when_sampled, job.get(), nullptr);
      return;
    }
    // No port to wait on: the name is deleted, never drawn into again.
    vq_texture_post_delete(device, texture->name ? std::vector<uint32_t>{texture->name} : std::vector<uint32_t>{},
                           texture->fence);
    vq_texture_post_delete(device, {}, texture->sampled);
    *texture = {};
    return;
  }
  std::vector<uint32_t> names;
  zi_texture_cache* cache = device ? vq_texture_cache(device) : nullptr;
  if (texture->name && (!cache || !cache->_give(texture->name, sampler))) names.push_back(texture->name);
  vq_texture_post_delete(device, std::move(names), texture->fence);
  *texture = {};
}
