// Y'CbCr planes uploaded into textures kept per context and converted to RGBA
// in one draw.
#include "vqbase/vq_ycbcr_planes.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "vqbase/vq_gl.h"
#include "vqbase/vq_glprogram.h"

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
// unscaled path does. The uniforms carry a prefix: a layer's program declares
// them beside the surface functions.
constexpr const char* kConversion = R"(
uniform sampler2D luma;
uniform sampler2D chroma_b;
uniform int ycbcr_cr_first;
uniform ivec2 ycbcr_chroma_shift;
uniform float ycbcr_scale;
uniform vec3 ycbcr_offset;
uniform mat3 ycbcr_to_rgb;
uniform vec2 ycbcr_range;
vec3 ycbcr_rgb(ivec2 p) {
  ivec2 c = p >> ycbcr_chroma_shift;
  vec2 pair = texelFetch(chroma_b, c, 0).rg;
  vec2 cbcr = ycbcr_cr_first != 0 ? pair.yx : pair;
  vec3 code = vec3(texelFetch(luma, p, 0).r, cbcr) * ycbcr_scale - ycbcr_offset;
  return ycbcr_range.x + ycbcr_range.y * clamp(ycbcr_to_rgb * code, 0.0, 1.0);
}
)";

constexpr const char* kFragmentMain = R"(
out vec4 color;
void main() { color = vec4(ycbcr_rgb(ivec2(gl_FragCoord.xy)), 1.0); }
)";

GLuint compile(GLenum kind, const char* text, const char* label) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  zgl_print_shader_status(shader, GL_COMPILE_STATUS, label);
  return shader;
}

// A few sets in turn: a plane is written while the draw of the frame before
// may still read the last set.
constexpr int kSets = 3;

// What one context keeps for conversions: made once, used on its thread only.
struct converter_gl {
  GLuint program = 0, vao = 0, fbo = 0;
  std::array<plane_textures, kSets> sets{};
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
    const std::string fragment = std::string("#version 330 core\n") + kConversion + kFragmentMain;
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment.c_str(), "planes fragment shader");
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
    glGenVertexArrays(1, &vao);
    glGenFramebuffers(1, &fbo);
    return true;
  }
};

thread_local converter_gl t_gl;

// One plane into its texture: respecified only when its shape changes.
void upload_plane(GLuint* name, int* width, int* height, uint32_t* internal_now, GLsizei w, GLsizei h, bool pair,
            int bytes, int row_texels, const uint8_t* data) {
  const GLenum format = pair ? GL_RG : GL_RED;
  const GLenum type = bytes == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
  const GLenum internal = pair ? (bytes == 2 ? GL_RG16 : GL_RG8) : (bytes == 2 ? GL_R16 : GL_R8);
  if (!*name) glGenTextures(1, name);
  glBindTexture(GL_TEXTURE_2D, *name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, row_texels);
  if (*width != w || *height != h || *internal_now != internal) {
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, format, type, data);
    // Filtered for glsl_filtered_conversion(); texels are fetched exactly otherwise.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    *width = w, *height = h, *internal_now = internal;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, type, data);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Chroma sizes round up: an odd picture's last column has its own sample.
int chroma_side(uint32_t luma_side, int shift) { return -((-int(luma_side)) >> shift); }

// Separate Cb and Cr planes are uploaded as one texture of pairs: a software
// rasteriser fetches both in one filtered sample, a third less sampling per
// pixel than a texture each.
template <typename Sample>
void interleave_rows(const planes& p, int width, int height, Sample* out) {
  const auto* cb = reinterpret_cast<const Sample*>(p.data[1]);
  const auto* cr = reinterpret_cast<const Sample*>(p.data[2]);
  for (int y = 0; y < height; ++y) {
    const Sample* b = cb + size_t(y) * size_t(p.row_texels[1]);
    const Sample* r = cr + size_t(y) * size_t(p.row_texels[2]);
    Sample* row = out + size_t(y) * size_t(width) * 2;
    for (int x = 0; x < width; ++x) {
      row[2 * x] = b[x];
      row[2 * x + 1] = r[x];
    }
  }
}

// The pairs of planes with Cb and Cr apart, in a buffer of the calling thread's.
const uint8_t* interleaved_chroma(const planes& p, int width, int height) {
  thread_local std::vector<uint8_t> pairs;
  pairs.resize(size_t(width) * size_t(height) * 2 * size_t(p.bytes));
  if (p.bytes == 2)
    interleave_rows(p, width, height, reinterpret_cast<uint16_t*>(pairs.data()));
  else
    interleave_rows(p, width, height, pairs.data());
  return pairs.data();
}

}  // namespace

const char* glsl_texel_conversion() { return kConversion; }

void set_texel_conversion(const planes& p, uint32_t program) {
  auto at = [program](const char* name) { return glGetUniformLocation(GLuint(program), name); };
  // Chroma is uploaded as pairs (see plane_textures::upload).
  glUniform1i(at("ycbcr_cr_first"), p.count == 2 && p.cr_first);
  glUniform2i(at("ycbcr_chroma_shift"), p.shift_x, p.shift_y);
  glUniform1f(at("ycbcr_scale"), p.scale);
  glUniform3fv(at("ycbcr_offset"), 1, p.offset);
  glUniformMatrix3fv(at("ycbcr_to_rgb"), 1, GL_TRUE, p.to_rgb);
  glUniform2fv(at("ycbcr_range"), 1, p.range);
}

std::string glsl_filtered_conversion(const planes& p) {
  const int kx = 1 << p.shift_x, ky = 1 << p.shift_y;
  const double cw = chroma_side(p.width, p.shift_x), ch = chroma_side(p.height, p.shift_y);
  // Offset code values to R, G, B with the texel scale taken in: code = texel x scale - offset.
  double k[9], k0[3];
  for (int r = 0; r < 3; ++r) {
    k0[r] = 0;
    for (int c = 0; c < 3; ++c) {
      k[3 * r + c] = double(p.to_rgb[3 * r + c]) * p.scale;
      k0[r] += double(p.to_rgb[3 * r + c]) * p.offset[c];
    }
  }
  const std::string matrix = vq_glsl_mat3_literal(k);
  // Chroma is uploaded as pairs (see plane_textures::upload).
  const std::string chroma = std::string("texture(chroma_b, c).") + (p.count == 2 && p.cr_first ? "gr" : "rg");
  // Between two luma texels under one chroma sample the chroma coordinate
  // stays on that sample's centre; across two (the first texel the last of
  // its sample) it moves with the luma weight. Past the edges the textures
  // clamp as the texels would.
  return "uniform sampler2D luma;\n"
         "uniform sampler2D chroma_b;\n"
         "vec3 ycbcr_rgb_filtered(vec2 at) {\n"
         "  vec2 first = floor(at - 0.5);\n"
         "  vec2 weight = at - 0.5 - first;\n"
         "  vec2 per = " + vq_glsl_vector_literal({double(kx), double(ky)}) + ";\n"
         "  vec2 sample_of = floor(first / per);\n"
         "  vec2 across = max((first / per - sample_of) * per - (per - 2.0), 0.0);\n"
         "  vec2 c = (sample_of + 0.5 + weight * across) / " + vq_glsl_vector_literal({cw, ch}) + ";\n"
         "  vec3 texels = vec3(texture(luma, at / " + vq_glsl_vector_literal({double(p.width), double(p.height)}) + ").r, " +
         chroma + ");\n"
         "  vec3 rgb = clamp(" + matrix + " * texels - " + vq_glsl_vector_literal({k0[0], k0[1], k0[2]}) + ", 0.0, 1.0);\n"
         "  return " + vq_glsl_literal(p.range[0]) + " + " + vq_glsl_literal(p.range[1]) + " * rgb;\n"
         "}\n";
}

void release_draw_textures() {
  if (!t_gl.ready || t_gl.context != eglGetCurrentContext()) return;
  for (plane_textures& set : t_gl.sets) set.release();
}

bool plane_textures::upload(const planes& p) {
  if (!p.width || !p.height || p.count < 2 || p.count > 3) return false;
  const GLsizei w = GLsizei(p.width), h = GLsizei(p.height);
  const GLsizei cw = chroma_side(p.width, p.shift_x), ch = chroma_side(p.height, p.shift_y);
  GLint old = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &old);
  texture& luma = textures_[0];
  upload_plane(&luma.name, &luma.width, &luma.height, &luma.internal, w, h, false, p.bytes, p.row_texels[0], p.data[0]);
  texture& chroma = textures_[1];
  if (p.count == 2) {
    upload_plane(&chroma.name, &chroma.width, &chroma.height, &chroma.internal, cw, ch, true, p.bytes,
                 p.row_texels[1], p.data[1]);
  } else {
    const uint8_t* pairs = interleaved_chroma(p, cw, ch);
    upload_plane(&chroma.name, &chroma.width, &chroma.height, &chroma.internal, cw, ch, true, p.bytes, cw, pairs);
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(old));
  count_ = 2;
  return true;
}

void plane_textures::attach(uint32_t program, int first_unit) const {
  for (int i = 0; i < count_; ++i) {
    glActiveTexture(GL_TEXTURE0 + GLenum(first_unit + i));
    glBindTexture(GL_TEXTURE_2D, textures_[size_t(i)].name);
  }
  auto at = [program](const char* name) { return glGetUniformLocation(GLuint(program), name); };
  glUniform1i(at("luma"), first_unit);
  glUniform1i(at("chroma_b"), first_unit + 1);
}

bool plane_textures::bind(const planes& p, uint32_t program, int first_unit) {
  if (!upload(p)) return false;
  attach(program, first_unit);
  return true;
}

void plane_textures::unbind(int first_unit) const {
  for (int i = count_ - 1; i >= 0; --i) {
    glActiveTexture(GL_TEXTURE0 + GLenum(first_unit + i));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

void plane_textures::release() {
  for (texture& t : textures_) {
    if (t.name) glDeleteTextures(1, &t.name);
    t = texture{};
  }
  count_ = 0;
}

std::vector<uint32_t> plane_textures::take_names() {
  std::vector<uint32_t> names;
  for (texture& t : textures_) {
    if (t.name) names.push_back(t.name);
    t = texture{};
  }
  count_ = 0;
  return names;
}

bool draw_into(const plane_textures& uploaded, const planes& p, uint32_t texture) {
  if (!texture || !p.width || !p.height || !uploaded.count() || !t_gl.prepare()) return false;
  GLint old_fbo = 0, old_program = 0, old_vao = 0, old_active = 0, old_viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &old_fbo);
  glGetIntegerv(GL_CURRENT_PROGRAM, &old_program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &old_vao);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &old_active);
  glGetIntegerv(GL_VIEWPORT, old_viewport);
  // Drawn in the middle of another's draw too: its switches come back as they were.
  const GLboolean old_blend = glIsEnabled(GL_BLEND), old_depth = glIsEnabled(GL_DEPTH_TEST),
                  old_scissor = glIsEnabled(GL_SCISSOR_TEST);
  GLint old_unit0 = 0;
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &old_unit0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t_gl.fbo);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glUseProgram(t_gl.program);
  const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    uploaded.attach(t_gl.program, 0);
    set_texel_conversion(p, t_gl.program);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, GLsizei(p.width), GLsizei(p.height));
    glBindVertexArray(t_gl.vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    uploaded.unbind(0);
  }
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(old_fbo));
  glUseProgram(GLuint(old_program));
  glBindVertexArray(GLuint(old_vao));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, GLuint(old_unit0));
  glActiveTexture(GLenum(old_active));
  glViewport(old_viewport[0], old_viewport[1], old_viewport[2], old_viewport[3]);
  if (old_blend) glEnable(GL_BLEND);
  if (old_depth) glEnable(GL_DEPTH_TEST);
  if (old_scissor) glEnable(GL_SCISSOR_TEST);
  zgl_print_error("planes draw");
  return complete;
}

bool draw_into(const planes& p, uint32_t texture) {
  if (!texture || !p.width || !p.height || !t_gl.prepare()) return false;
  auto& set = t_gl.sets[size_t(t_gl.next_set)];
  t_gl.next_set = (t_gl.next_set + 1) % kSets;
  return set.upload(p) && draw_into(set, p, texture);
}

}  // namespace vq_ycbcr
