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

bool make_target(vq_render_target& t) {
  const GLsizei w = GLsizei(t.width), h = GLsizei(t.height);
  glGenRenderbuffers(1, &t.color);
  glBindRenderbuffer(GL_RENDERBUFFER, t.color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA16F, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &t.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

  zgl_texture_gen(&t.texture, GL_TEXTURE_2D, 0, 0, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(t.internal_format), w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &t.resolve_framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, t.resolve_framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
  complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (zgl_print_error("render target") != 0) complete = false;
  if (!complete) vq_error("render target %ux%u of format %x is not complete\n", t.width, t.height, t.internal_format);
  return complete;
}

}  // namespace

const vq_render_target* vq_render_target_bind(uint32_t width, uint32_t height, uint32_t internal_format,
                                              uint32_t texture) {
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
    if (!make_target(made.target)) {
      delete_target(made.target);
      return nullptr;
    }
    pool.targets.push_back(made);
    found = pool.targets.end() - 1;
  }
  found->used = pool.clock;
  glBindFramebuffer(GL_FRAMEBUFFER, found->target.framebuffer);
  if (texture)
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  else
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, found->target.color);
  glDisable(GL_MULTISAMPLE);
  glViewport(0, 0, GLsizei(width), GLsizei(height));
  return &found->target;
}

void vq_render_target_resolve(const vq_render_target& target, uint32_t texture, uint32_t framebuffer) {
  const GLint w = GLint(target.width), h = GLint(target.height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.resolve_framebuffer);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  zgl_print_error("render target resolve");
}
