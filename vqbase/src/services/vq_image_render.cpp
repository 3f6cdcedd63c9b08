// Images drawn on the GPU into a buffer of any size: the viewer's camera sees
// the buffer's viewport, the image's scene is rendered in half float on the
// device's DRAW thread into a render target kept for reuse, then read back in
// the requested format into a pooled block, or left in a texture kept on the
// GPU for a texture that draws it (see vq_rendered_pbo.h).
//
// A caller outside the device's threads gets the buffer at once and waits only
// when it reads the pixels, so the next frame is prepared while this one is
// drawn; a few renders are in flight at most.
//
// An image drawn through a texture of another image that itself needs the GPU
// (an operation on a blend, say) is rendered first, kept on the GPU: the
// texture upload then borrows that drawing instead of waiting on the DRAW
// thread, which may be waiting for that very upload.
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "vq_draw_samplers.h"
#include "vq_half_pixels.h"
#include "vq_image_render.h"
#include "vqbase/vq_pixel_pool.h"
#include "vq_render_targets.h"
#include "vq_rendered_pbo.h"
#include "vqbase/vq_device.h"
#include "vqbase/vq_draw.h"
#include "vqbase/vq_event.h"
#include "vqbase/vq_gl.h"
#include "vqbase/vq_host.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_pbo.h"
#include "vqbase/vq_port.h"
#include "vqbase/vq_texture.h"

namespace {

class prerender_scope;

struct render_job : zi_object {
  vq_sptr<vq_render_result> result;
  vq_sptr<_zi_dctx> context;
  std::unique_ptr<prerender_scope> ahead;  // until the drawing is done
};

// The drawings whose textures are held for the next ones.
constexpr size_t kDrawingsKept = 2;

std::atomic<uint64_t> g_frames{0}, g_upload_ns{0}, g_draw_ns{0}, g_read_ns{0};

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

// The oldest match: it was posted to the DRAW thread before the render asking
// for it. A newer one (the same image in a later frame) may be queued behind
// that render, which would then wait for it for ever.
vq_sptr<zi_pbo> find_prerendered(const zi_image* image, vq_v2u size, const vq_rectd& shown, uint64_t format) {
  std::lock_guard<std::mutex> guard(g_prerendered_lock);
  for (const prerendered& p : g_prerendered)
    if (p.matches(image, size, shown, format)) return p.pixels;
  return {};
}

// Renders what the items' textures will ask of images that need the GPU, and
// lists the results until the scope ends.
class prerender_scope {
 public:
  explicit prerender_scope(const std::vector<vq_draw_item>& items) {
    for (const vq_sptr<zi_sampler>& sampler : vq_draw_item_samplers(items)) add(sampler);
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
    vq_sptr<zi_pbo> pixels = vq_image_render(image.get(), size, shown, sampler->_format(), true);
    if (!pixels) return;
    std::lock_guard<std::mutex> guard(g_prerendered_lock);
    ids_.push_back(++g_next_id);
    g_prerendered.push_back({ids_.back(), image, size, shown, sampler->_format(), pixels});
  }
  std::vector<uint64_t> ids_;
};

// The texture a kept render ends in: one let go by a texture of its shape, or a new one.
uint32_t result_texture(const vq_render_result& r, uint32_t internal_format) {
  const vq_sptr<zi_sampler> shape = vq_sampler_create(nullptr, {0, 0}, {r.out.width, r.out.height}, r.out.format, 0, 0, 0, 0);
  zi_texture_cache* cache = vq_texture_cache(r.device.get());
  uint32_t name = cache ? cache->_take_for(shape.get()) : 0;
  if (name) {
    // A borrower may have sampled it otherwise.
    glBindTexture(GL_TEXTURE_2D, name);
    zgl_texture_sampling(GL_TEXTURE_2D, 0, 0, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
  }
  zgl_texture_gen(&name, GL_TEXTURE_2D, 0, 0, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal_format), GLsizei(r.out.width), GLsizei(r.out.height), 0, GL_RGBA,
               GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

// Layers drawn in half float and asked for as 8-bit RGBA are read back as
// they are and made 8-bit here: llvmpipe would resolve them in a pass of its own.
bool reads_half_as_rgba8(const vq_pixbuf& out) {
  return out.format == vq_pixel_format(vq_type_uint8, 1, 0) && out.row_bytes == uint64_t(out.width) * 4;
}

// In strips that stay in the cache between the read and the conversion.
void read_half_as_rgba8(const vq_pixbuf& out) {
  constexpr size_t kStripBytes = 512 * 1024;
  const size_t row_values = size_t(out.width) * 4;
  const uint32_t strip_rows = uint32_t(std::clamp<size_t>(kStripBytes / (row_values * 2), 1, out.height));
  thread_local auto* const t_halves = new std::vector<uint16_t>;  // kept for the next frame
  if (t_halves->size() < row_values * strip_rows) t_halves->resize(row_values * strip_rows);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  for (uint32_t y = 0; y < out.height; y += strip_rows) {
    const uint32_t rows = std::min(strip_rows, out.height - y);
    glReadPixels(0, GLint(y), GLsizei(out.width), GLsizei(rows), GL_RGBA, GL_HALF_FLOAT, t_halves->data());
    vq_half_to_unorm8(t_halves->data(), out.data + size_t(y) * out.row_bytes, row_values * rows);
  }
}

void render_on_draw_thread(zi_object* argument, zi_object*) {
  auto* job = static_cast<render_job*>(argument);
  vq_render_result& r = *job->result;
  const uint64_t start = vq_host_time();
  const uint32_t internal = zgl_internal_format(r.out.format);
  GLint own_framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &own_framebuffer);
  // A kept half-float drawing is drawn straight into its texture: nothing to resolve.
  const bool into_texture = r.kept && internal == GL_RGBA16F && vq_port_current();
  if (into_texture) r.texture = result_texture(r, internal);
  // One picture read back at 8 bits is drawn at 8 bits: it rounds there as it
  // would when resolved, and the read-back becomes a copy. Layers stay in half
  // float: blended at 8 bits each would round apart, more than a level off.
  const bool at_output_depth = !r.kept && internal == GL_RGBA8 && job->context->items().size() == 1;
  // Half floats read back as they are come from the texture drawn into: no copy to resolve first.
  const bool read_as_drawn = at_output_depth || (!r.kept && internal == GL_RGBA16F);
  vq_render_target* target = vq_port_current() ? vq_render_target_bind(r.out.width, r.out.height, internal, r.texture,
                                                                        read_as_drawn)
                                               : nullptr;
  if (!target && into_texture) {
    glDeleteTextures(1, &r.texture);
    r.texture = 0;
  }
  if (target) {
    // The only clear: the drawing overwrites the rest.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The textures the drawing makes, held past it (see below).
    std::vector<vq_sptr<zi_texture>> textures;
    for (const vq_sptr<zi_sampler>& sampler : vq_draw_item_samplers(job->context->items()))
      textures.push_back(vq_texture_create(sampler.get(), r.device.get()));
    job->context->_render(r.device, true);
    // The last two drawings' textures stay until others are drawn, so what the
    // next frame shows again (a still, a title) is not uploaded again, though
    // a frame may draw several times. Never destroyed: at the thread's exit the
    // ports they would go back to may be gone.
    thread_local auto* const t_last_drawn = new std::array<std::vector<vq_sptr<zi_texture>>, kDrawingsKept>;
    thread_local size_t t_next_kept = 0;
    (*t_last_drawn)[t_next_kept].swap(textures);
    t_next_kept = (t_next_kept + 1) % kDrawingsKept;
    glFinish();
    const uint64_t drawn = vq_host_time();
    if (read_as_drawn) {
      zgl_texture_readpixels(target->texture, {0, 0}, {r.out.width, r.out.height}, &r.out);
      glBindFramebuffer(GL_FRAMEBUFFER, GLuint(own_framebuffer));
    } else if (into_texture) {
      glBindFramebuffer(GL_FRAMEBUFFER, GLuint(own_framebuffer));
      r.fence = zgl_fence_create();
    } else if (r.kept) {
      r.texture = result_texture(r, internal);
      vq_render_target_resolve(*target, r.texture, uint32_t(own_framebuffer));
      r.fence = zgl_fence_create();
    } else if (reads_half_as_rgba8(r.out)) {
      read_half_as_rgba8(r.out);
      glBindFramebuffer(GL_FRAMEBUFFER, GLuint(own_framebuffer));
    } else {
      const uint32_t resolved = vq_render_target_resolve(*target, 0, uint32_t(own_framebuffer));
      zgl_texture_readpixels(resolved, {0, 0}, {r.out.width, r.out.height}, &r.out);
    }
    zgl_print_error("image render");
    const uint64_t upload = job->context->upload_wait_ns();
    g_frames.fetch_add(1, std::memory_order_relaxed);
    g_upload_ns.fetch_add(upload, std::memory_order_relaxed);
    g_draw_ns.fetch_add(drawn - start - std::min(upload, drawn - start), std::memory_order_relaxed);
    g_read_ns.fetch_add(vq_host_time() - drawn, std::memory_order_relaxed);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(own_framebuffer));
    // Black rather than whatever the pooled block held before.
    if (r.out.data) std::memset(r.out.data, 0, r.block_size);
  }
  // The pictures drawn are let go here, not when the buffer is.
  job->context.reset();
  job->ahead.reset();
}

// Renders asked from outside the device's threads, oldest first. Two or three
// keep the DRAW thread busy while the caller prepares the next frame; more would
// only hold more frames' memory.
class renders_in_flight {
 public:
  static constexpr size_t kMost = 3;

  // Waits until fewer than kMost renders are pending.
  void wait_for_room() {
    for (;;) {
      vq_sptr<zi_event> oldest;
      {
        std::lock_guard<std::mutex> guard(lock_);
        std::erase_if(pending_, [](const vq_sptr<zi_event>& e) { return !e->_pending(); });
        if (pending_.size() < kMost) return;
        oldest = pending_.front();
      }
      vq_event_wait(oldest.get());
    }
  }
  void add(vq_sptr<zi_event> event) {
    std::lock_guard<std::mutex> guard(lock_);
    pending_.push_back(std::move(event));
  }

 private:
  std::mutex lock_;
  std::deque<vq_sptr<zi_event>> pending_;
};

renders_in_flight& in_flight() {
  static renders_in_flight* const renders = new renders_in_flight;  // lives for the process
  return *renders;
}

bool same_rect(const vq_rectd& a, const vq_rectd& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// What the camera sees of the drawable: shown fills its buffer, its height
// scaled to 2 and centred on the origin.
vq_sptr<zi_image> fitted_scene(const vq_sptr<zi_drawable>& drawable, const vq_rectd& shown,
                               const vq_sptr<zi_camera>& camera) {
  const double s = 2 / shown.height, cx = shown.x + shown.width / 2, cy = shown.y + shown.height / 2;
  const vq_m44d fit{{s, 0, 0, -cx * s, 0, s, 0, -cy * s, 0, 0, 1, 0, 0, 0, 0, 1}};
  return vq_image_from_scene(vq_drawable_xform_create(drawable, fit), camera);
}

}  // namespace

vq_sptr<zi_pbo> vq_image_render(zi_image* image, vq_v2u size, const vq_rectd& shown, uint64_t format, bool keep_on_gpu) {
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
  // A summed blend alone is a copy of its sum: render the sum, one pass fewer.
  if (const vq_sptr<zi_image_blend> blend = vq_query<zi_image_blend>(vq_sptr<zi_image>::borrow(image)))
    if (const vq_sptr<zi_image>& sum = blend->_sum()) return vq_image_render(sum.get(), size, shown, format, keep_on_gpu);
  vq_sptr<zi_image> scene = vq_sptr<zi_image>::borrow(image);
  const vq_sptr<zi_image_from_scene> own = vq_query<zi_image_from_scene>(scene);
  const vq_rectd whole = image->_viewport();
  const vq_v2u own_size = image->_size();
  const bool as_shot = own && own->camera() && own_size.width == size.width && own_size.height == size.height &&
                       same_rect(whole, shown);
  vq_sptr<zi_camera> camera = as_shot ? own->camera() : nullptr;
  vq_sptr<zi_drawable> in_place;
  if (!as_shot) {
    camera = vq_camera_create({0, 0, 1.7320508075688772}, {0, 0, 0}, {0, 1, 0}, 60, size.width, size.height, 0.1, 100);
    scene = fitted_scene(vq_sptr<zi_drawable>::borrow(image), shown, camera);
    // The whole blend, at its own pixels or scaled (as shown): a sum at its
    // bottom adds up in the target itself, not in one of its own copied there.
    if (const vq_sptr<zi_image_blend> blend = vq_query<zi_image_blend>(vq_sptr<zi_image>::borrow(image)))
      if (same_rect(whole, shown)) in_place = blend->_with_first_sum_in_place();
  }
  vq_sptr<render_job> job = vq_new<render_job>();
  vq_sptr<vq_render_result> result = vq_new<vq_render_result>();
  if (!job || !result) return {};
  job->result = result;
  if (in_place) {
    job->context = vq_new<_zi_dctx>(camera, fitted_scene(in_place, shown, camera));
    if (job->context->_submit() != 0 || !vq_draw_items_laid_over(job->context->items())) job->context.reset();
  }
  if (!job->context) {
    job->context = vq_new<_zi_dctx>(camera, scene);
    if (job->context->_submit() != 0) return {};
  }
  job->ahead = std::make_unique<prerender_scope>(job->context->items());
  const bool outside = vq_port_current() == nullptr;
  // Port threads render only for textures: they borrow the drawing.
  result->kept = keep_on_gpu || !outside;
  result->device = device;
  result->block_size = uint64_t(size.width) * size.height * bytes;
  result->out = {nullptr, uint64_t(size.width) * bytes, format, 0, 0, size.width, size.height};
  if (!result->kept) {
    result->out.data = vq_pixel_pool::take(result->block_size);
    if (!result->out.data) return {};
  }
  if (outside) in_flight().wait_for_room();
  vq_sptr<zi_event> done = vq_device_port(device.get(), kVqDeviceDraw)->_post(&render_on_draw_thread, job.get(), nullptr);
  if (!done) return {};
  if (outside)
    in_flight().add(done);
  else
    vq_event_wait(done.get());  // a port thread uses the drawing at once
  return vq_rendered_pbo_create(std::move(result), std::move(done));
}

vq_render_timings vq_image_render_timings() {
  return {g_frames.load(std::memory_order_relaxed), g_upload_ns.load(std::memory_order_relaxed),
          g_draw_ns.load(std::memory_order_relaxed), g_read_ns.load(std::memory_order_relaxed)};
}
