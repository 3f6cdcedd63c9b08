// Buffers of pictures drawn on the GPU. A render read back with its drawing
// holds its pixels in a pooled block. A render kept on the GPU holds them in a
// texture that the texture of a later drawing borrows, so a picture drawn
// through another is never read back and uploaded again; its pixels are read
// back on the device's READ port only when someone asks for them.
#pragma once
#include <cstdint>
#include <mutex>

#include "vqbase/vq_device.h"
#include "vqbase/vq_event.h"
#include "vqbase/vq_pbo.h"
#include "vqbase/vq_sampler.h"

// What a render leaves: filled on the DRAW thread before its event completes.
struct vq_render_result : zi_object {
  static constexpr vq_v2lu kId{0x3b0f6a52c1e94d27ull, 0x9a4c2e7d18f0b563ull};
  ~vq_render_result() override;  // the block back to its pool, the texture to the device's cache
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<vq_render_result, zi_object>(this, id); }

  vq_sptr<zi_device> device;
  vq_pixbuf out{};  // format and size; the pixels once read back
  uint64_t block_size = 0;
  bool kept = false;      // on the GPU until asked for
  uint32_t texture = 0;   // what a kept render drew into (0 when drawing failed)
  void* fence = nullptr;  // after that drawing

  // The sampling set on the texture by its first borrower.
  std::mutex lending;
  bool lent = false;
  int32_t wrap_s = 0, wrap_t = 0, filter = 0;
};

// The buffer of a render whose drawing completes drawn.
vq_sptr<zi_pbo> vq_rendered_pbo_create(vq_sptr<vq_render_result> result, vq_sptr<zi_event> drawn);
// The drawing's event of a buffer kept on the GPU; null for any other buffer.
vq_sptr<zi_event> vq_rendered_drawing(zi_pbo* pbo);
// After the drawing: the kept texture, sampled as the sampler says, for a
// texture that draws it from the calling port's context (which waits for the
// drawing here). 0 when the sampler cannot share it: another target, or other
// sampling than an earlier borrower's.
uint32_t vq_rendered_lend(zi_pbo* pbo, const zi_sampler* sampler);
