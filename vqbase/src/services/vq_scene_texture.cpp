// Scenes drawn into textures for display: one framebuffer per DRAW thread, the
// colour attachment a texture name from the device's cache, and a fence the
// DRAW thread waits on before the texture is handed over. Drawings are
// composited in order with depth testing off: no depth buffer is made or cleared.
#include "vqbase/vq_scene_texture.h"

#include <epoxy/gl.h>

#include <utility>

#include "vq_draw_samplers.h"
#include "vqbase/vq_device.h"
#include "vqbase/vq_draw.h"
#include "vqbase/vq_event.h"
#include "vqbase/vq_gl.h"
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
// scene would need another image drawn on the GPU). Null otherwise.
vq_sptr<_zi_dctx> in_place_context(const zi_image_from_scene& scene) {
  const vq_sptr<zi_image_blend> blend = vq_query<zi_image_blend>(scene.drawable());
  const vq_sptr<zi_drawable> in_place = blend ? blend->_with_first_sum_in_place() : nullptr;
  if (!in_place) return {};
  vq_sptr<_zi_dctx> context = vq_new<_zi_dctx>(scene.camera(), in_place);
  if (!context || context->_submit() != 0 || !vq_draw_items_laid_over(context->items())) return {};
  return context;
}

struct draw_job : zi_object {
  vq_sptr<_zi_dctx> context;
  vq_sptr<zi_device> device;
  const zi_sampler* sampler = nullptr;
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
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    job->context->_render(job->device, true);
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

bool vq_scene_render_to_texture(zi_image_from_scene* scene, const zi_sampler* sampler, zi_device* device,
                                vq_scene_texture* out) {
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
  job->device = vq_sptr<zi_device>::borrow(device);
  job->sampler = sampler;
  const vq_sptr<zi_event> done = draw->_post(&draw_into_texture, job.get(), nullptr);
  if (!done) return false;
  vq_event_wait(done.get());
  *out = job->out;
  return out->name != 0;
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
