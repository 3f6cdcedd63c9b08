// The filtered conversion the viewer draws planes with against the exact one
// of draw_into: at a luma texel's centre it gives that texel's converted
// colour, and halfway between texels the mean of theirs, each texel keeping
// the chroma sample that covers it, for every layout of the planes.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vqbase/vq_ycbcr_planes.h"
#include "gpu_fixtures.h"

namespace {

// Compares two GPU conversions of the same planar picture, reading both back as floats. A Layout
// describes the planes and Picture fills them with random samples; exact renders them through
// draw_into, and filtered renders them through the generated shader function with the sampling
// point moved by a given step. The test then checks the filtered colours against the converted
// texels and their means. Everything that touches GL runs inside gpu_fixtures::on_draw, and the
// comparison works on the vectors it leaves behind.
struct Layout {
  const char* name;
  uint32_t width, height;
  int shift_x, shift_y, count, bytes;
  bool cr_first;
};

// Pictures of random samples kept inside the RGB gamut, so no clamp bends the means.
struct Picture {
  vq_ycbcr::planes planes{};
  std::vector<uint8_t> bytes[3];

  explicit Picture(const Layout& l) {
    // Seeding from the size makes failures repeatable. Both 8 by 6 layouts get the same seed and
    // so the same bytes, read once as Cb, Cr and once as Cr, Cb.
    std::mt19937 random(l.width * 31 + l.height);
    // Rounds up so that an odd edge still has a chroma sample: width 9 with shift 1 gives 5
    // samples, the last covering a single column.
    const uint32_t cw = (l.width + (1u << l.shift_x) - 1) >> l.shift_x;
    const uint32_t ch = (l.height + (1u << l.shift_y) - 1) >> l.shift_y;
    auto fill = [&](int plane, uint32_t samples, int lo, int hi) {
      std::uniform_int_distribution<int> code(lo, hi);
      bytes[plane].resize(samples * size_t(l.bytes));
      for (uint32_t i = 0; i < samples; ++i) {
        const int c = code(random);
        // Wide samples hold the 8-bit code in their top byte.
        if (l.bytes == 2) {
          // Code 100 is stored as 25600 in native byte order; p.scale below undoes the shift.
          const uint16_t wide = uint16_t(c << 8);
          std::memcpy(&bytes[plane][2 * i], &wide, 2);
        } else {
          bytes[plane][i] = uint8_t(c);
        }
      }
    };
    // With these ranges luma lies between 84/219 and 144/219, about 0.38 to 0.66, and chroma moves
    // a channel by at most 1.8556 * 12/224, about 0.10. Channels thus stay within roughly 0.28 to
    // 0.76. Widening the ranges could bring in clamping, and the mean of clamped colours is not
    // the clamped mean.
    fill(0, l.width * l.height, 100, 160);
    // With two planes the chroma samples are interleaved pairs, so the plane needs twice as many:
    // 4 * 3 * 2 = 24 for 8 by 6.
    fill(1, cw * ch * (l.count == 2 ? 2 : 1), 116, 140);
    if (l.count == 3) fill(2, cw * ch, 116, 140);
    vq_ycbcr::planes& p = planes;
    for (int i = 0; i < l.count; ++i) {
      // These are raw pointers into this object's vectors: the Picture must outlive every use of
      // its planes, and a copy would still point at the original's samples.
      p.data[i] = bytes[i].data();
      // Counted in texels, not bytes or samples: an interleaved pair is one texel, so both chroma
      // forms use cw.
      p.row_texels[i] = int(i ? cw : l.width);
    }
    p.width = l.width, p.height = l.height;
    p.shift_x = l.shift_x, p.shift_y = l.shift_y;
    p.count = l.count, p.bytes = l.bytes, p.cr_first = l.cr_first;
    // Turns a normalised sample back into an 8-bit code: 25600 / 65535 * 65535 / 256 is 100, just
    // as 100 / 255 * 255 is for single bytes.
    p.scale = l.bytes == 2 ? 65535.f / 256.f : 255.f;
    p.offset[0] = 16, p.offset[1] = 128, p.offset[2] = 128;
    const float y = 1.f / 219, c = 1.f / 224;
    // One row per output channel, with columns for Y, Cb and Cr: the BT.709 factors, with 219 luma
    // and 224 chroma steps to the full range.
    const float to_rgb[9] = {y, 0, 1.5748f * c, y, -0.1873f * c, -0.4681f * c, y, 1.8556f * c, 0};
    std::memcpy(p.to_rgb, to_rgb, sizeof to_rgb);
    p.range[0] = 0, p.range[1] = 1;
  }
};

GLuint float_texture(uint32_t width, uint32_t height) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // Float texels keep the results free of 8-bit rounding, which the tolerance at the centres
  // depends on. There is only level 0 and the default minifying filter expects mipmaps, so this
  // serves for rendering and read-back, not for sampling.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

std::vector<float> read_texture(GLuint texture, uint32_t width, uint32_t height) {
  std::vector<float> rgba(size_t(width) * height * 4);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_FLOAT, rgba.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  return rgba;
}

GLuint filtered_program(const vq_ycbcr::planes& p) {
  // Vertices 0, 1 and 2 land on (-1, -1), (3, -1) and (-1, 3): one triangle covering the whole
  // viewport without any vertex buffer.
  const char* vertex = R"(#version 330 core
void main() {
  vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
  gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}
)";
  // The source is generated from the planes, so a program belongs to one layout. gl_FragCoord lies
  // at pixel centres and the viewport has the luma size, so a zero step samples exactly at texel
  // centres.
  const std::string fragment = "#version 330 core\n" + vq_ycbcr::glsl_filtered_conversion(p) +
                               "uniform vec2 step_by;\n"
                               "out vec4 color;\n"
                               "void main() { color = vec4(ycbcr_rgb_filtered(gl_FragCoord.xy + step_by), 1.0); }\n";
  const GLuint program = glCreateProgram();
  for (const auto& [kind, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment.c_str()}}) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    // An attached shader is only marked for deletion here and goes away with the program.
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  EXPECT_TRUE(linked) << "the filtered conversion does not link";
  return program;
}

// What the filtered conversion gives at each luma texel's centre moved by step (in texels).
std::vector<float> filtered(const vq_ycbcr::planes& p, float step_x, float step_y) {
  const GLuint target = float_texture(p.width, p.height);
  const GLuint program = filtered_program(p);
  GLuint fbo = 0, vao = 0;
  glGenFramebuffers(1, &fbo);
  // The core profile refuses to draw without a bound vertex array, even though this one has no
  // attributes.
  glGenVertexArrays(1, &vao);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glViewport(0, 0, GLsizei(p.width), GLsizei(p.height));
  // The target's initial contents are undefined, so blending left on by earlier drawing would mix
  // them into the result.
  glDisable(GL_BLEND);
  glUseProgram(program);
  vq_ycbcr::plane_textures textures;
  EXPECT_TRUE(textures.bind(p, program, 0));
  // glUniform2f acts on the program in use, so this must come after glUseProgram.
  glUniform2f(glGetUniformLocation(program, "step_by"), step_x, step_y);
  glBindVertexArray(vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  textures.unbind(0);
  textures.release();
  glBindVertexArray(0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  std::vector<float> out = read_texture(target, p.width, p.height);
  glDeleteVertexArrays(1, &vao);
  glDeleteFramebuffers(1, &fbo);
  glDeleteProgram(program);
  glDeleteTextures(1, &target);
  return out;
}

std::vector<float> exact(const vq_ycbcr::planes& p) {
  const GLuint target = float_texture(p.width, p.height);
  EXPECT_TRUE(vq_ycbcr::draw_into(p, target));
  std::vector<float> out = read_texture(target, p.width, p.height);
  glDeleteTextures(1, &target);
  return out;
}

TEST(FilteredPlanes, GiveTheConvertedTexelsAndTheMeansBetweenThem) {
  const Layout layouts[] = {
      {"4:2:0, odd size", 9, 7, 1, 1, 3, 1, false},
      {"4:2:0 interleaved", 8, 6, 1, 1, 2, 1, false},
      {"4:2:0 interleaved Cr first", 8, 6, 1, 1, 2, 1, true},
      {"4:2:2, 16 bits", 10, 4, 1, 0, 3, 2, false},
      {"4:4:4", 5, 5, 0, 0, 3, 1, false},
  };
  // Texel centres are exact; between texels a filter that keeps 8 bits
  // rounds each plane's mean (a chroma sample the wrong one is tens of steps off).
  constexpr float kAtCentres = 0.5f / 255, kBetween = 3.f / 255;
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    const Picture picture(l);
    std::vector<float> converted, centres, across, down, diagonal;
    gpu_fixtures::on_draw([&] {
      converted = exact(picture.planes);
      centres = filtered(picture.planes, 0, 0);
      across = filtered(picture.planes, 0.5f, 0);
      down = filtered(picture.planes, 0, 0.5f);
      diagonal = filtered(picture.planes, 0.5f, 0.5f);
    });
    // Stops before at() could index past the end of an empty or short read-back.
    ASSERT_EQ(converted.size(), size_t(l.width) * l.height * 4);
    const auto at = [&](const std::vector<float>& v, uint32_t x, uint32_t y, int c) {
      return v[(size_t(y) * l.width + x) * 4 + size_t(c)];
    };
    int worst = 0;
    for (uint32_t y = 0; y < l.height; ++y)
      for (uint32_t x = 0; x < l.width; ++x)
        for (int c = 0; c < 3; ++c) {
          const float self = at(converted, x, y, c);
          // Past the last texel the edge's colour goes on.
          const uint32_t x1 = std::min(x + 1, l.width - 1), y1 = std::min(y + 1, l.height - 1);
          // In the last column x1 equals x, so right is self and the expected mean is self as
          // well; the last row does the same with below.
          const float right = at(converted, x1, y, c), below = at(converted, x, y1, c),
                      corner = at(converted, x1, y1, c);
          const bool fine = std::abs(at(centres, x, y, c) - self) <= kAtCentres &&
                            std::abs(at(across, x, y, c) - (self + right) / 2) <= kBetween &&
                            std::abs(at(down, x, y, c) - (self + below) / 2) <= kBetween &&
                            std::abs(at(diagonal, x, y, c) - (self + right + below + corner) / 4) <= kBetween;
          // Counts every bad channel but reports only the first three per layout, so a broken
          // conversion does not flood the log.
          if (!fine && worst++ < 3)
            ADD_FAILURE() << "texel " << x << "," << y << " channel " << c << ": converted " << self << " centre "
                          << at(centres, x, y, c) << " across " << at(across, x, y, c) << " (mean "
                          << (self + right) / 2 << ") down " << at(down, x, y, c) << " (mean " << (self + below) / 2
                          << ") diagonal " << at(diagonal, x, y, c) << " (mean " << (self + right + below + corner) / 4 << ")";
        }
  }
}

}  // namespace
