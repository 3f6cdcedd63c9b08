// Images drawn on the GPU into a buffer of any size: the viewer's camera sees
// the buffer's viewport, the image's scene is rendered in half float on the
// device's DRAW thread and read back in the requested format.
#include <epoxy/gl.h>

#include <vector>

#include "vq_image_render.h"
#include "vqbase/vq_device.h"
#include "vqbase/vq_draw.h"
#include "vqbase/vq_event.h"
#include "vqbase/vq_gl.h"
#include "vqbase/vq_port.h"

namespace {

struct render_job : zi_object {
  vq_sptr<_zi_dctx> context;
  vq_sptr<zi_sampler> sampler;
  vq_sptr<zi_device> device;
  vq_pixbuf out{};
};

void render_on_draw_thread(zi_object* argument, zi_object*) {
  auto* job = static_cast<render_job*>(argument);
  uint32_t color = 0, depth = 0, texture = 0;
  if (zgl_fbo_bgn(0, job->sampler.get(), 0, &color, &depth) != 0) return;
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  job->context->_render(job->device);
  zgl_fbo_texture(&texture, job->sampler.get());
  zgl_texture_readpixels(texture, {0, 0}, {job->out.width, job->out.height}, &job->out);
  zgl_texture_delete(1, &texture);
  zgl_fbo_end(color, depth);
  zgl_print_error("image render");
}

}  // namespace

vq_sptr<zi_pbo> vq_image_render(zi_image* image, vq_v2u size, const vq_rectd& shown, uint64_t format) {
  vq_sptr<zi_device> device = zi_device::device_default(2);
  const uint32_t bytes = vq_pixel_format_bytes_per_pixel(format);
  // A port thread may be what the DRAW thread waits for (a texture upload):
  // posting to it and waiting could deadlock, so port threads get nothing.
  if (!device || !image || !bytes || vq_port_current()) return {};
  // shown fills the buffer: scale its height to 2 and centre it on the origin.
  const double s = 2 / shown.height, cx = shown.x + shown.width / 2, cy = shown.y + shown.height / 2;
  const vq_m44d fit{{s, 0, 0, -cx * s, 0, s, 0, -cy * s, 0, 0, 1, 0, 0, 0, 0, 1}};
  vq_sptr<zi_drawable> scene = vq_drawable_xform_create(vq_sptr<zi_drawable>::borrow(image), fit);
  vq_sptr<zi_camera> camera =
      vq_camera_create({0, 0, 1.7320508075688772}, {0, 0, 0}, {0, 1, 0}, 60, size.width, size.height, 0.1, 100);
  vq_sptr<render_job> job = vq_new<render_job>();
  job->context = vq_new<_zi_dctx>(camera, scene);
  if (job->context->_submit() != 0) return {};
  job->sampler = vq_sampler_create(image, {0, 0}, size, format, 0, 0, 0, 0);
  job->device = device;
  std::vector<uint8_t> pixels(uint64_t(size.width) * size.height * bytes);
  job->out = {pixels.data(), uint64_t(size.width) * bytes, format, 0, 0, size.width, size.height};
  vq_sptr<zi_event> done = vq_device_port(device.get(), kVqDeviceDraw)->_post(&render_on_draw_thread, job.get(), nullptr);
  if (done) vq_event_wait(done.get());
  return vq_pbo_from_buffer(&job->out, nullptr);
}
