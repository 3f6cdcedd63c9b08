// Y'CbCr planes uploaded into textures kept per context and converted to RGBA
// in one draw.
#include "vq_ycbcr_planes.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <array>

#include "vqbase/vq_gl.h"

namespace vq_ycbcr {

source::~source() = default;

namespace {

constexpr const char* kVertex = R"(#version 330 core
void main() {
  // One triangle over the whole target.
  vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
  gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}
)";

// Chroma is taken from the sample covering the pixel, as the CPU converter's
// unscaled path does.
constexpr const char* kFragment = R"(#version 330 core
uniform sampler2D luma;
uniform sampler2D chroma_b;
uniform sampler2D chroma_r;
uniform int interleaved;
uniform int cr_first;
uniform ivec2 chroma_shift;
uniform float scale;
uniform vec3 offset;
uniform mat3 to_rgb;
uniform vec2 range;
out vec4 color;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 c = p >> chroma_shift;
  vec2 cbcr;
  if (interleaved != 0) {
    vec2 pair = texelFetch(chroma_b, c, 0).rg;
    cbcr = cr_first != 0 ? pair.yx : pair;
  } else {
    cbcr = vec2(texelFetch(chroma_b, c, 0).r, texelFetch(chroma_r, c, 0).r);
  }
  vec3 code = vec3(texelFetch(luma, p, 0).r, cbcr) * scale - offset;
  color = vec4(range.x + range.y * clamp(to_rgb * code, 0.0, 1.0), 1.0);
}
)";

GLuint compile(GLenum kind, const char* text, const char* label) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  zgl_print_shader_status(shader, GL_COMPILE_STATUS, label);
  return shader;
}

// One plane's texture: respecified only when its shape changes.
struct plane_texture {
  GLuint name = 0;
  GLsizei width = 0, height = 0;
  GLenum internal = 0;
};

// A few sets in turn: a plane is written while the draw of the frame before
// may still read the last set.
constexpr int kSets = 3;

// What one context keeps for conversions: made once, used on its thread only.
struct converter_gl {
  GLuint program = 0, vao = 0, fbo = 0;
  GLint luma = -1, chroma_b = -1, chroma_r = -1, interleaved = -1, cr_first = -1, chroma_shift = -1, scale = -1,
        offset = -1, to_rgb = -1, range = -1;
  std::array<std::array<plane_texture, 3>, kSets> sets{};
  int next_set = 0;
  void* context = nullptr;
  bool ready = false;

  bool prepare() {
    void* current = eglGetCurrentContext();
    if (ready && context == current) return program != 0;
    // A thread given another context makes its objects again.
    *this = converter_gl{};
    context = current;
    ready = true;
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertex, "planes vertex shader");
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragment, "planes fragment shader");
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      zgl_print_prog_status(program, GL_LINK_STATUS, "planes program");
      glDeleteProgram(program);
      program = 0;
      return false;
    }
    auto at = [this](const char* name) { return glGetUniformLocation(program, name); };
    luma = at("luma"), chroma_b = at("chroma_b"), chroma_r = at("chroma_r"), interleaved = at("interleaved");
    cr_first = at("cr_first"), chroma_shift = at("chroma_shift"), scale = at("scale"), offset = at("offset");
    to_rgb = at("to_rgb"), range = at("range");
    glGenVertexArrays(1, &vao);
    glGenFramebuffers(1, &fbo);
    return true;
  }

  void upload(plane_texture& t, GLsizei w, GLsizei h, bool pair, int bytes, int row_texels, const uint8_t* data) {
    const GLenum format = pair ? GL_RG : GL_RED;
    const GLenum type = bytes == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
    const GLenum internal = pair ? (bytes == 2 ? GL_RG16 : GL_RG8) : (bytes == 2 ? GL_R16 : GL_R8);
    if (!t.name) glGenTextures(1, &t.name);
    glBindTexture(GL_TEXTURE_2D, t.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, row_texels);
    if (t.width != w || t.height != h || t.internal != internal) {
      glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, format, type, data);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      t.width = w, t.height = h, t.internal = internal;
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, type, data);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
};

thread_local converter_gl t_gl;

}  // namespace

bool draw_into(const planes& p, uint32_t texture) {
  if (!texture || !p.width || !p.height || !t_gl.prepare()) return false;
  GLint old_fbo = 0, old_program = 0, old_vao = 0, old_active = 0, old_viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &old_fbo);
  glGetIntegerv(GL_CURRENT_PROGRAM, &old_program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &old_vao);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &old_active);
  glGetIntegerv(GL_VIEWPORT, old_viewport);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t_gl.fbo);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    auto& set = t_gl.sets[size_t(t_gl.next_set)];
    t_gl.next_set = (t_gl.next_set + 1) % kSets;
    const GLsizei w = GLsizei(p.width), h = GLsizei(p.height);
    // Chroma sizes round up: an odd picture's last column has its own sample.
    const GLsizei cw = -((-w) >> p.shift_x), ch = -((-h) >> p.shift_y);
    for (int i = 0; i < p.count; ++i) {
      glActiveTexture(GL_TEXTURE0 + GLenum(i));
      t_gl.upload(set[size_t(i)], i ? cw : w, i ? ch : h, p.count == 2 && i == 1, p.bytes, p.row_texels[i],
                  p.data[i]);
    }
    glUseProgram(t_gl.program);
    glUniform1i(t_gl.luma, 0);
    glUniform1i(t_gl.chroma_b, 1);
    glUniform1i(t_gl.chroma_r, p.count == 3 ? 2 : 1);
    glUniform1i(t_gl.interleaved, p.count == 2);
    glUniform1i(t_gl.cr_first, p.cr_first);
    glUniform2i(t_gl.chroma_shift, p.shift_x, p.shift_y);
    glUniform1f(t_gl.scale, p.scale);
    glUniform3fv(t_gl.offset, 1, p.offset);
    glUniformMatrix3fv(t_gl.to_rgb, 1, GL_TRUE, p.to_rgb);
    glUniform2fv(t_gl.range, 1, p.range);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, w, h);
    glBindVertexArray(t_gl.vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    for (int i = p.count - 1; i >= 0; --i) {
      glActiveTexture(GL_TEXTURE0 + GLenum(i));
      glBindTexture(GL_TEXTURE_2D, 0);
    }
  }
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(old_fbo));
  glUseProgram(GLuint(old_program));
  glBindVertexArray(GLuint(old_vao));
  glActiveTexture(GLenum(old_active));
  glViewport(old_viewport[0], old_viewport[1], old_viewport[2], old_viewport[3]);
  zgl_print_error("planes draw");
  return complete;
}

}  // namespace vq_ycbcr
