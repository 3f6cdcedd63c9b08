// Render targets kept for reuse by the thread that draws pictures: a half-float
// colour buffer to draw into (no depth: pictures are flat) and a texture of the
// requested storage format it resolves into, one pair per size and format.
// Drawing a frame then allocates nothing; only the thread whose context made a
// target ever touches it.
#pragma once
#include <cstdint>

struct vq_render_target {
  uint32_t framebuffer = 0;          // the colour buffer attached
  uint32_t color = 0;                // half-float render buffer
  uint32_t resolve_framebuffer = 0;  // the texture attached
  uint32_t texture = 0;              // 2D, of the requested storage format
  uint32_t width = 0, height = 0, internal_format = 0;
};

// The calling thread's target of that size and storage format, made on first
// use, bound as GL_FRAMEBUFFER with the viewport covering it. Drawing goes to
// its half-float colour buffer, or straight into texture (a half-float 2D
// texture of its size) when one is given. Its colour is left as the last frame
// drew it. Null when GL could not complete it.
const vq_render_target* vq_render_target_bind(uint32_t width, uint32_t height, uint32_t internal_format,
                                              uint32_t texture = 0);
// Copies what was drawn into texture (the target's own, or a 2D texture of its
// size and storage format). Leaves GL_FRAMEBUFFER bound to framebuffer.
void vq_render_target_resolve(const vq_render_target& target, uint32_t texture, uint32_t framebuffer);
