// Rendered buffers: the read-back on demand, the texture lent to samplers.
#include "vq_rendered_pbo.h"

#include <epoxy/gl.h>

#include <vector>

#include "vq_once.h"
#include "vqbase/vq_pixel_pool.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_gl.h"
#include "vqbase/vq_port.h"
#include "vqbase/vq_string.h"
#include "vqbase/vq_texture.h"
#include "vqbase/vq_uniq.h"

// Holds what a render left behind and hands it out either as pixels in memory or as the GPU
// texture it was drawn into. Both ways share one vq_render_result, whose destructor returns the
// block, the texture and the fence. Asking a kept buffer for its event or its pixels queues the
// read-back after the drawing, while vq_rendered_drawing and vq_rendered_lend reach the drawing
// without starting one. The texture and fence may be used only after the drawing's event has
// completed.
vq_render_result::~vq_render_result() {
  vq_pixel_pool::give(out.data, block_size);
  if (!device || (!texture && !fence)) return;
  std::vector<uint32_t> names;
  if (texture) {
    // Kept as a plain texture of its size and format: whoever takes it sets its own sampling.
    const vq_sptr<zi_sampler> shape = vq_sampler_create(nullptr, {0, 0}, {out.width, out.height}, out.format, 0, 0, 0, 0);
    zi_texture_cache* cache = vq_texture_cache(device.get());
    // A texture the cache refuses is deleted below; when the cache takes it, names stays empty and
    // the call carries only the fence.
    if (!cache || !cache->_recycle(texture, shape.get())) names.push_back(texture);
  }
  vq_texture_post_delete(device.get(), std::move(names), fence);
}

namespace {

const vq_sptr<zi_string>& kRenderedClass() { VQ_KEY_STRING("zi_pbo_rendered"); }
const vq_sptr<zi_string>& kResultKey() { VQ_KEY_STRING("-result"); }
const vq_sptr<zi_string>& kDrawnKey() { VQ_KEY_STRING("#drawn"); }
const vq_sptr<zi_string>& kInfoKey() { VQ_KEY_STRING("#info"); }

// Its identity is the render itself (the '-' key), never its pixels: nothing digests them.
class zi_pbo_rendered final : public _zi_pbo {
 public:
  explicit zi_pbo_rendered(const vq_sptr<zi_dict>& d)
      : _zi_pbo(d),
        result_(vq_query<vq_render_result>(d->_value_for_key(kResultKey()))),
        drawn_(d->value_as<zi_event>(kDrawnKey())),
        info_(d->value_as<zi_dict>(kInfoKey())) {}

  // Null means there is nothing left to wait for. For a kept result the call itself starts the
  // read-back, so even asking for the event costs a transfer.
  vq_sptr<zi_event> _event() override {
    if (!result_ || !result_->kept) return pending(drawn_);
    vq_once_start(read_state_, [this] { start_read(); });
    return pending(read_);
  }
  vq_pixbuf _buffer() override {
    // _event must run before out is read, since it is what gets a kept result its block. The
    // returned struct points at the block result_ owns, so the pixels last no longer than the
    // result.
    if (vq_sptr<zi_event> event = _event()) vq_event_wait(event.get());
    return result_ ? result_->out : vq_pixbuf_empty;
  }
  vq_sptr<zi_dict> _info() override { return info_; }

  const vq_sptr<vq_render_result>& result() const { return result_; }
  const vq_sptr<zi_event>& drawn() const { return drawn_; }

 private:
  static vq_sptr<zi_event> pending(const vq_sptr<zi_event>& e) { return e && e->_pending() ? e : nullptr; }

  void start_read() {
    vq_render_result& r = *result_;
    // The destructor gives the block back under the same block_size, so that field must not change
    // once the block is taken.
    r.out.data = vq_pixel_pool::take(r.block_size);
    if (!r.out.data) return;  // no memory: the buffer has no pixels
    zi_device_port* port = vq_device_port(r.device.get(), kVqDeviceRead);
    if (!port) return;
    // A drawing still under way gets the read chained to its event, because texture and fence are
    // not filled in before that; otherwise the read is posted at once.
    read_ = drawn_ && drawn_->_pending() ? drawn_->_then(port->_port(), &read, this) : port->_post(&read, this, nullptr);
  }

  static void read(zi_object* self, zi_object*) {
    vq_render_result& r = *static_cast<zi_pbo_rendered*>(self)->result_;
    if (r.fence) zgl_fence_wait(r.fence);
    // A failed drawing (no texture) reads as zeros.
    zgl_texture_readpixels(r.texture, {0, 0}, {r.out.width, r.out.height}, &r.out);
  }

  vq_sptr<vq_render_result> result_;
  vq_sptr<zi_event> drawn_;
  vq_sptr<zi_dict> info_;
  vq_sptr<zi_event> read_;
  std::atomic<int32_t> read_state_{0};
};

[[maybe_unused]] zi_factory* const rendered_factory = vq_uniq_declare<zi_pbo_rendered>("zi_pbo_rendered");

// Null for a null pointer or another kind of buffer, so the functions below accept any zi_pbo.
zi_pbo_rendered* rendered_of(zi_pbo* pbo) { return dynamic_cast<zi_pbo_rendered*>(pbo); }

}  // namespace

vq_sptr<zi_pbo> vq_rendered_pbo_create(vq_sptr<vq_render_result> result, vq_sptr<zi_event> drawn) {
  if (!result) return {};
  const vq_pixbuf& out = result->out;
  return vq_query<zi_pbo>(zi_class::create_instance(vq_dict_of({
      {zi_instance::kClassNameKey(), kRenderedClass()},
      {kResultKey(), result},
      {kDrawnKey(), drawn},
      {kInfoKey(), vq_pbo_geometry_info({out.format, {out.x, out.y}, {out.width, out.height}})},
  })));
}

// Unlike _event, this returns the event even when it has already completed, and it leaves the
// pixels on the GPU.
vq_sptr<zi_event> vq_rendered_drawing(zi_pbo* pbo) {
  zi_pbo_rendered* rendered = rendered_of(pbo);
  if (!rendered || !rendered->result() || !rendered->result()->kept) return {};
  return rendered->drawn();
}

uint32_t vq_rendered_lend(zi_pbo* pbo, const zi_sampler* sampler) {
  zi_pbo_rendered* rendered = rendered_of(pbo);
  vq_render_result* r = rendered ? rendered->result().get() : nullptr;
  if (!r || !r->kept || !r->texture || !sampler || sampler->_target() != 0) return 0;
  // Borrowers may come from several ports at once; the lock lets just one of them set the
  // sampling.
  std::lock_guard<std::mutex> guard(r->lending);
  const int32_t wrap_s = sampler->_wrap_s(), wrap_t = sampler->_wrap_t(), filter = sampler->_filter();
  // Sampling is stored in the texture itself, so changing it would alter what an earlier borrower
  // sees. If the first asked for filter 0, a later request for filter 2 gets 0 and must find
  // another way.
  if (r->lent) return r->wrap_s == wrap_s && r->wrap_t == wrap_t && r->filter == filter ? r->texture : 0;
  if (r->fence) zgl_fence_wait(r->fence);
  glBindTexture(GL_TEXTURE_2D, r->texture);
  zgl_texture_sampling(GL_TEXTURE_2D, wrap_s, wrap_t, filter);
  zgl_texture_map(GL_TEXTURE_2D, filter);
  glBindTexture(GL_TEXTURE_2D, 0);
  zgl_print_error("rendered texture lend");
  r->lent = true;
  r->wrap_s = wrap_s, r->wrap_t = wrap_t, r->filter = filter;
  return r->texture;
}
