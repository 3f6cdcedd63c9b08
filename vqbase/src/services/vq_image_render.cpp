// Images drawn on the GPU into a buffer of any size: the viewer's camera sees
// the buffer's viewport, the image's scene is rendered in half float on the
// device's DRAW thread and read back in the requested format.
//
// An image drawn through a texture of another image that itself needs the GPU
// (an operation on a blend, say) is rendered first, on the calling thread: the
// texture upload then finds those pixels instead of waiting on the DRAW thread,
// which may be waiting for that very upload.
#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "vq_image_render.h"
#include "vqbase/vq_device.h"
#include "vqbase/vq_draw.h"
#include "vqbase/vq_event.h"
#include "vqbase/vq_gl.h"
#include "vqbase/vq_host.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_port.h"

namespace {

struct render_job : zi_object {
  vq_sptr<_zi_dctx> context;
  vq_sptr<zi_sampler> sampler;
  vq_sptr<zi_device> device;
  vq_pixbuf out{};
};

std::atomic<uint64_t> g_frames{0}, g_upload_ns{0}, g_draw_ns{0}, g_read_ns{0};

void render_on_draw_thread(zi_object* argument, zi_object*) {
  auto* job = static_cast<render_job*>(argument);
  uint32_t color = 0, depth = 0, texture = 0;
  const uint64_t start = vq_host_time();
  if (zgl_fbo_bgn(0, job->sampler.get(), 0, &color, &depth) != 0) return;
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  job->context->_render(job->device);
  glFinish();
  const uint64_t drawn = vq_host_time();
  zgl_fbo_texture(&texture, job->sampler.get());
  zgl_texture_readpixels(texture, {0, 0}, {job->out.width, job->out.height}, &job->out);
  zgl_texture_delete(1, &texture);
  zgl_fbo_end(color, depth);
  zgl_print_error("image render");
  const uint64_t upload = job->context->upload_wait_ns();
  g_frames.fetch_add(1, std::memory_order_relaxed);
  g_upload_ns.fetch_add(upload, std::memory_order_relaxed);
  g_draw_ns.fetch_add(drawn - start - std::min(upload, drawn - start), std::memory_order_relaxed);
  g_read_ns.fetch_add(vq_host_time() - drawn, std::memory_order_relaxed);
}

// Pixels rendered ahead for texture uploads, while the render that needs them runs.
struct prerendered {
  uint64_t id;
  vq_sptr<zi_image> image;
  vq_v2u size;
  vq_rectd shown;
  uint64_t format;
  vq_sptr<zi_pbo> pixels;
  bool matches(const zi_image* i, vq_v2u s, const vq_rectd& r, uint64_t f) const {
    return image.get() == i && size.width == s.width && size.height == s.height && shown.x == r.x &&
           shown.y == r.y && shown.width == r.width && shown.height == r.height && format == f;
  }
};
std::mutex g_prerendered_lock;
std::vector<prerendered> g_prerendered;
uint64_t g_next_id = 0;

vq_sptr<zi_pbo> find_prerendered(const zi_image* image, vq_v2u size, const vq_rectd& shown, uint64_t format) {
  std::lock_guard<std::mutex> guard(g_prerendered_lock);
  for (auto it = g_prerendered.rbegin(); it != g_prerendered.rend(); ++it)
    if (it->matches(image, size, shown, format)) return it->pixels;
  return {};
}

// Renders what the items' textures will ask of images that need the GPU, and
// lists the results until the scope ends.
class prerender_scope {
 public:
  explicit prerender_scope(const std::vector<vq_draw_item>& items) {
    std::vector<zi_sampler*> seen;
    for (const vq_draw_item& item : items) {
      const vq_sptr<zi_array> shaders = item.material ? item.material->_shaders() : nullptr;
      for (uint64_t i = 0; shaders && i < shaders->_count(); ++i) {
        const vq_sptr<zi_sblk> block = vq_query<zi_sblk>(shaders->_element(i));
        const vq_sptr<zi_array> values = block && block->uniforms() ? block->uniforms()->_values() : nullptr;
        for (uint64_t k = 0; values && k < values->_count(); ++k) {
          const vq_sptr<zi_value> value = vq_query<zi_value>(values->_element(k));
          if (!value || value->_type() != vq_type_objects) continue;
          vq_sptr<zi_object> object;
          zi_value::copy_values(value.get(), vq_type_objects, 0, &object, 1);
          const vq_sptr<zi_sampler> sampler = vq_query<zi_sampler>(object);
          if (!sampler || std::find(seen.begin(), seen.end(), sampler.get()) != seen.end()) continue;
          seen.push_back(sampler.get());
          add(sampler);
        }
      }
    }
  }
  ~prerender_scope() {
    std::lock_guard<std::mutex> guard(g_prerendered_lock);
    std::erase_if(g_prerendered, [this](const prerendered& p) {
      return std::find(ids_.begin(), ids_.end(), p.id) != ids_.end();
    });
  }
  prerender_scope(const prerender_scope&) = delete;
  prerender_scope& operator=(const prerender_scope&) = delete;

 private:
  void add(const vq_sptr<zi_sampler>& sampler) {
    const vq_sptr<zi_image> image = sampler->_image();
    // Buffer images upload their own pixels.
    if (!image || vq_query<zi_image_from_pbo>(image)) return;
    const vq_recti rect = sampler->_rect();
    const vq_v2u size{uint32_t(rect.width), uint32_t(rect.height)};
    const vq_rectd shown = image->_viewport();
    if (!size.width || !size.height || !(shown.width > 0) || !(shown.height > 0)) return;
    vq_sptr<zi_pbo> pixels = vq_image_render(image.get(), size, shown, sampler->_format());
    if (!pixels) return;
    std::lock_guard<std::mutex> guard(g_prerendered_lock);
    ids_.push_back(++g_next_id);
    g_prerendered.push_back({ids_.back(), image, size, shown, sampler->_format(), pixels});
  }
  std::vector<uint64_t> ids_;
};

}  // namespace

vq_sptr<zi_pbo> vq_image_render(zi_image* image, vq_v2u size, const vq_rectd& shown, uint64_t format) {
  vq_sptr<zi_device> device = zi_device::device_default(2);
  const uint32_t bytes = vq_pixel_format_bytes_per_pixel(format);
  if (!device || !image || !bytes) return {};
  // A port thread may be what the DRAW thread waits for (a texture upload):
  // posting to it and waiting could deadlock, so port threads get only what
  // was rendered ahead for them.
  // The SCHED port renders scene textures and may wait for the DRAW thread.
  if (zi_port* current = vq_port_current()) {
    if (vq_sptr<zi_pbo> ahead = find_prerendered(image, size, shown, format)) return ahead;
    zi_device_port* sched = vq_device_port(device.get(), kVqDeviceSched);
    if (!sched || sched->_port() != current) return {};
  }
  vq_sptr<zi_image> scene = vq_sptr<zi_image>::borrow(image);
  const vq_sptr<zi_image_from_scene> own = vq_query<zi_image_from_scene>(scene);
  const vq_rectd whole = image->_viewport();
  const vq_v2u own_size = image->_size();
  const bool as_shot = own && own->camera() && own_size.width == size.width && own_size.height == size.height &&
                       whole.x == shown.x && whole.y == shown.y && whole.width == shown.width &&
                       whole.height == shown.height;
  vq_sptr<zi_camera> camera = as_shot ? own->camera() : nullptr;
  if (!as_shot) {
    // shown fills the buffer: scale its height to 2 and centre it on the origin.
    const double s = 2 / shown.height, cx = shown.x + shown.width / 2, cy = shown.y + shown.height / 2;
    const vq_m44d fit{{s, 0, 0, -cx * s, 0, s, 0, -cy * s, 0, 0, 1, 0, 0, 0, 0, 1}};
    vq_sptr<zi_drawable> placed = vq_drawable_xform_create(vq_sptr<zi_drawable>::borrow(image), fit);
    camera = vq_camera_create({0, 0, 1.7320508075688772}, {0, 0, 0}, {0, 1, 0}, 60, size.width, size.height, 0.1, 100);
    scene = vq_image_from_scene(placed, camera);
  }
  vq_sptr<render_job> job = vq_new<render_job>();
  job->context = vq_new<_zi_dctx>(camera, scene);
  if (job->context->_submit() != 0) return {};
  prerender_scope ahead(job->context->items());
  job->sampler = vq_sampler_create(scene.get(), {0, 0}, size, format, 0, 0, 0, 0);
  job->device = device;
  std::vector<uint8_t> pixels(uint64_t(size.width) * size.height * bytes);
  job->out = {pixels.data(), uint64_t(size.width) * bytes, format, 0, 0, size.width, size.height};
  vq_sptr<zi_event> done = vq_device_port(device.get(), kVqDeviceDraw)->_post(&render_on_draw_thread, job.get(), nullptr);
  if (done) vq_event_wait(done.get());
  return vq_pbo_from_buffer(&job->out, nullptr);
}

vq_render_timings vq_image_render_timings() {
  return {g_frames.load(std::memory_order_relaxed), g_upload_ns.load(std::memory_order_relaxed),
          g_draw_ns.load(std::memory_order_relaxed), g_read_ns.load(std::memory_order_relaxed)};
}
