// The render target pool: a few targets per thread, the least recently used
// deleted when a new size or format needs room.
#include "vq_render_targets.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "vqbase/vq_gl.h"
#include "vqbase/vq_host.h"

namespace {

// A timeline shows one size, an export another, thumbnails a few more.
constexpr size_t kKept = 4;

struct kept_target {
  vq_render_target target;
  uint64_t used = 0;
};

struct target_pool {
  std::vector<kept_target> targets;
  uint64_t clock = 0;
};

// GL names belong to the thread's context: the pool is the thread's own. At
// thread exit the names go with the context, so the pool only forgets them.
thread_local target_pool t_pool;

void delete_target(const vq_render_target& t) {
  glDeleteFramebuffers(1, &t.framebuffer);
  glDeleteFramebuffers(1, &t.resolve_framebuffer);
  glDeleteRenderbuffers(1, &t.color);
  glDeleteTextures(1, &t.texture);
}

// The colour buffer, made the first time something is drawn into the target
// rather than into a texture of the caller's: a frame drawn straight into its
// texture never needs one (a 1080p half-float buffer is 16 MB).
void make_color(vq_render_target& t) {
  if (t.color) return;
  glGenRenderbuffers(1, &t.color);
  glBindRenderbuffer(GL_RENDERBUFFER, t.color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA16F, GLsizei(t.width), GLsizei(t.height));
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// The texture resolved into when the caller names none, made on first need.
void make_texture(vq_render_target& t) {
  if (t.texture) return;
  zgl_texture_gen(&t.texture, GL_TEXTURE_2D, 0, 0, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(t.internal_format), GLsizei(t.width), GLsizei(t.height), 0, GL_RGBA, GL_FLOAT,
               nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

vq_render_target* vq_render_target_bind(uint32_t width, uint32_t height, uint32_t internal_format, uint32_t texture,
                                        bool into_own_texture) {
  target_pool& pool = t_pool;
  ++pool.clock;
  auto found = std::find_if(pool.targets.begin(), pool.targets.end(), [&](const kept_target& k) {
    return k.target.width == width && k.target.height == height && k.target.internal_format == internal_format;
  });
  if (found == pool.targets.end()) {
    if (pool.targets.size() >= kKept) {
      auto oldest = std::min_element(pool.targets.begin(), pool.targets.end(),
                                     [](const kept_target& a, const kept_target& b) { return a.used < b.used; });
      delete_target(oldest->target);
      pool.targets.erase(oldest);
    }
    kept_target made;
    made.target.width = width, made.target.height = height, made.target.internal_format = internal_format;
    glGenFramebuffers(1, &made.target.framebuffer);
    glGenFramebuffers(1, &made.target.resolve_framebuffer);
    pool.targets.push_back(made);
    found = pool.targets.end() - 1;
  }
  found->used = pool.clock;
  vq_render_target& target = found->target;
  if (into_own_texture) {
    make_texture(target);
    texture = target.texture;
  }
  if (!texture) make_color(target);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  if (texture)
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  else
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.color);
  if (zgl_print_error("render target") != 0 || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    vq_error("render target %ux%u of format %x is not complete\n", width, height, internal_format);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    delete_target(target);
    pool.targets.erase(found);
    return nullptr;
  }
  glDisable(GL_MULTISAMPLE);
  glViewport(0, 0, GLsizei(width), GLsizei(height));
  return &target;
}

uint32_t vq_render_target_resolve(vq_render_target& target, uint32_t texture, uint32_t framebuffer) {
  if (!texture) {
    make_texture(target);
    texture = target.texture;
  }
  const GLint w = GLint(target.width), h = GLint(target.height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.resolve_framebuffer);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  zgl_print_error("render target resolve");
  return texture;
}
