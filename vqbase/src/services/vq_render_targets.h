// Render targets kept for reuse by the thread that draws pictures: a half-float
// colour buffer to draw into (no depth: pictures are flat) and a texture of the
// requested storage format it resolves into, one pair per size and format, each
// made the first time it is needed. A drawing read back at 8 bits goes straight
// into that texture instead: the half-float buffer would buy nothing but a pass. Drawing a frame then allocates nothing;
// only the thread whose context made a target ever touches it.
#pragma once
#include <cstdint>

struct vq_render_target {
  uint32_t framebuffer = 0;          // the colour buffer attached
  uint32_t color = 0;                // half-float render buffer, 0 until drawn into
  uint32_t resolve_framebuffer = 0;  // the texture attached
  uint32_t texture = 0;              // 2D, of the requested storage format; 0 until resolved into
  uint32_t width = 0, height = 0, internal_format = 0;
};

// The calling thread's target of that size and storage format, made on first
// use, bound as GL_FRAMEBUFFER with the viewport covering it. Drawing goes to
// its half-float colour buffer, or straight into texture (a half-float 2D
// texture of its size) when one is given, or, with into_own_texture, straight
// into the target's own texture of the storage format (then `texture` names it
// and nothing needs resolving). Its colour is left as the last frame drew it.
// Null when GL could not complete it.
vq_render_target* vq_render_target_bind(uint32_t width, uint32_t height, uint32_t internal_format,
                                        uint32_t texture = 0, bool into_own_texture = false);
// Copies what was drawn into texture (a 2D texture of the target's size and
// storage format), or into the target's own when texture is 0; returns the
// texture copied into. Leaves GL_FRAMEBUFFER bound to framebuffer.
uint32_t vq_render_target_resolve(vq_render_target& target, uint32_t texture, uint32_t framebuffer);
