// GL helpers run on a thread whose GL context is current (a device port
// thread). They keep no state; each drains and prints the GL error queue with
// a short label when done, and GL errors are printed, never raised.
//
// GL enums and names are plain 32-bit numbers here and sync objects plain
// pointers, so this header needs no GL header.
#pragma once
#include <cstdint>

#include "vqbase/vq_pixbuf.h"
#include "vqbase/vq_sampler.h"

struct vq_gl_format {
  uint32_t format;
  uint32_t type;
};

extern "C" {
// Prints "<label>: <text> <code>" per pending GL error; returns how many.
VQ_EXPORT uint32_t zgl_print_error(const char* label);
// The shader's (program's) integer parameter pname; when it is 0 the info log is printed.
VQ_EXPORT int32_t zgl_print_shader_status(uint32_t shader, uint32_t pname, const char* label);
VQ_EXPORT int32_t zgl_print_prog_status(uint32_t program, uint32_t pname, const char* label);
// Prints the framebuffer status of target in words and returns it.
VQ_EXPORT uint32_t zgl_print_framebuffer_status(uint32_t target, const char* label);
}

// GL values of the sampler codes (0 for a code past the tables).
VQ_EXPORT uint32_t zgl_target(int32_t target);
VQ_EXPORT uint32_t zgl_mag_filter(int32_t filter);
VQ_EXPORT uint32_t zgl_min_filter(int32_t filter);
VQ_EXPORT uint32_t zgl_wrap(int32_t wrap);

// A new texture on target with those sampler codes, left bound.
VQ_EXPORT void zgl_texture_gen(uint32_t* name, uint32_t target, int32_t wrap_s, int32_t wrap_t, int32_t filter);
// Sets those sampler codes on the texture bound to target.
VQ_EXPORT void zgl_texture_sampling(uint32_t target, int32_t wrap_s, int32_t wrap_t, int32_t filter);
// Fills the texture *name (a new one when 0) with the buffer's pixels, stored
// in the sampler's format. 16-bit ARGB buffers (either byte order) are
// converted to RGBA once on the way. An existing texture given a buffer without
// pixels is cleared to zeros. Returns 0.
VQ_EXPORT int zgl_texture_create(uint32_t* name, const vq_pixbuf* pixbuf, const zi_sampler* sampler);
// Keeps its checks; there are no GPU surfaces here, so it creates nothing.
VQ_EXPORT int zgl_texture_create_fromsurface(uint32_t* name, void* surface, const zi_sampler* sampler);
// Mipmaps for filter 2 and above.
VQ_EXPORT void zgl_texture_map(uint32_t target, int32_t filter);
VQ_EXPORT int zgl_texture_delete(uint32_t count, const uint32_t* names);
// Reads the 2D texture covering (origin, size) into the buffer; every part of
// the buffer outside it is zeroed (all of it for texture 0). Returns 0.
VQ_EXPORT int zgl_texture_readpixels(uint32_t texture, vq_v2i origin, vq_v2u size, const vq_pixbuf* pixbuf);
// Upload format and type of a pixel format code; zeros for none.
VQ_EXPORT vq_gl_format zgl_gl_format(uint64_t code);
// Storage format of a pixel format code; fatal for one GL cannot store.
VQ_EXPORT uint32_t zgl_internal_format(uint64_t code);
// A new framebuffer, bound as GL_FRAMEBUFFER. Returns 0.
VQ_EXPORT int zgl_fbo_create(uint32_t* name);
// New colour and depth render buffers of a format row (0..6) and the sampler's
// size attached to the bound framebuffer, with up to samples samples (halved
// until the driver accepts them). 22 outside a port thread.
VQ_EXPORT int zgl_fbo_bgn(uint32_t row, const zi_sampler* sampler, int32_t samples, uint32_t* color,
                          uint32_t* depth);
// Detaches and deletes the render buffers (0: the ones attached). Returns 0.
VQ_EXPORT int zgl_fbo_end(uint32_t color, uint32_t depth);
// Resolves the bound framebuffer into the 2D texture *name (a new one when 0). Returns 0.
VQ_EXPORT int zgl_fbo_texture(uint32_t* name, const zi_sampler* sampler);
// A fence after the queued commands (flushed); the calling context's GPU
// waits on it with zgl_fence_wait (the thread does not block).
VQ_EXPORT void* zgl_fence_create();
VQ_EXPORT void zgl_fence_wait(void* sync);
// Blocks the calling thread until the commands before the fence have run.
VQ_EXPORT void zgl_fence_finish(void* sync);
VQ_EXPORT void zgl_fence_delete(void* sync);
