/*
 * Checks the vqbase GL helpers by running them and comparing their return values, the GL state
 * they leave and the text they print. Calls that need a context run inside on_draw; they write
 * into locals captured by reference, which are mostly compared after it returns. captured collects
 * stderr around a call, so messages can be matched exactly or by prefix. The texture tests upload
 * a known pattern, read it back through zgl_texture_readpixels and compare it element by element.
 * The format table tests are pure lookups and run without a context.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu_fixtures.h"
#include "vqbase/vq_gl.h"

namespace {

using gpu_fixtures::on_draw;

// Googletest allows one stderr capture at a time, so fn must not call captured again. The text
// comes back by value after the redirection has ended.
std::string captured(const std::function<void()>& fn) {
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}

// The locals start at values the calls should not leave behind (none and after at 9, one at 0), so
// a lambda that never ran fails the expectations.
TEST(GlHelpers, ErrorsAndFramebufferStatusArePrintedInWords) {
  // Mesa keeps one error flag, so one error is pending at a time.
  uint32_t none = 9, one = 0, after = 9;
  std::string quiet, loud, status_text;
  uint32_t status = 0;
  on_draw([&] {
    quiet = captured([&] { none = zgl_print_error("quiet"); });
    // 0x1234 is no buffer target, so GL records GL_INVALID_ENUM (0500) and leaves the bindings
    // alone.
    glBindBuffer(0x1234, 0);
    loud = captured([&] {
      // The first call takes the pending error and returns 1; the second finds nothing, returns 0
      // and prints nothing. That is why loud holds a single line.
      one = zgl_print_error("loud");
      after = zgl_print_error("again");
    });
    status_text = captured([&] { status = zgl_print_framebuffer_status(GL_FRAMEBUFFER, "read pixels"); });
  });
  EXPECT_EQ(none, 0u);
  EXPECT_EQ(quiet, "");
  EXPECT_EQ(one, 1u);
  EXPECT_EQ(after, 0u);
  EXPECT_EQ(loud, "loud: invalid enum 0500\n");
  // The port's framebuffer has no attachment yet.
  EXPECT_EQ(status, uint32_t(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT));
  EXPECT_EQ(status_text, "read pixels: missing attachment 8cd7\n");
}

// The printer has no words for GL_FRAMEBUFFER_COMPLETE (8cd5), so even a good status comes out as
// an unknown error with its number.
TEST(GlHelpers, CompleteFramebufferStatusIsAnUnknownError) {
  std::string text;
  on_draw([&] {
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Null data allocates storage without filling it. Completeness depends on size and format, so
    // the undefined pixels do not matter here.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The framebuffer bound on entry belongs to the port and need not be 0, so its name is saved
    // and bound again before the temporary one is deleted.
    GLint port_fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &port_fbo);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    text = captured([] { zgl_print_framebuffer_status(GL_FRAMEBUFFER, "done"); });
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(port_fbo));
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
  });
  EXPECT_EQ(text, "done: unknown error 8cd5\n");
}

// good and bad start at the opposite of the expected results, so a call that does not happen
// cannot pass.
TEST(GlHelpers, ShaderStatusPrintsTheLogOnlyOnFailure) {
  int32_t good = 0, bad = 1;
  std::string good_text, bad_text;
  on_draw([&] {
    auto compile = [](const char* src) {
      GLuint s = glCreateShader(GL_FRAGMENT_SHADER);
      glShaderSource(s, 1, &src, nullptr);
      glCompileShader(s);
      return s;
    };
    GLuint ok = compile("#version 330 core\nout vec4 c; void main() { c = vec4(1); }\n");
    // The undeclared name makes compilation fail whatever the driver.
    GLuint broken = compile("#version 330 core\nvoid main() { nonsense; }\n");
    good_text = captured([&] { good = zgl_print_shader_status(ok, GL_COMPILE_STATUS, "ok"); });
    bad_text = captured([&] { bad = zgl_print_shader_status(broken, GL_COMPILE_STATUS, "broken"); });
    glDeleteShader(ok);
    glDeleteShader(broken);
  });
  EXPECT_EQ(good, 1);
  EXPECT_EQ(good_text, "");
  EXPECT_EQ(bad, 0);
  // The log after the prefix is the driver's own wording, so just the start is compared. rfind
  // with position 0 matches nowhere but at the beginning.
  EXPECT_EQ(bad_text.rfind("broken: ", 0), 0u) << bad_text;
}

// Crosses six component types with nine layouts. For example type 0x12 with layout 6 must give
// GL_RG, GL_UNSIGNED_SHORT and, through column 2, GL_RG16.
TEST(GlHelpers, FormatTables) {
  struct type_row {
    uint32_t type;
    GLenum gl_type;
    GLenum internal[4];  // layouts 1-3, 4/5/7, 6/8, 9
  } types[] = {
      {0x11, GL_UNSIGNED_BYTE, {GL_RGBA8, GL_R8, GL_RG8, GL_RGB8}},
      {0x12, GL_UNSIGNED_SHORT, {GL_RGBA16, GL_R16, GL_RG16, GL_RGB16}},
      {0x01, GL_BYTE, {GL_RGBA8_SNORM, GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM}},
      {0x02, GL_SHORT, {GL_RGBA16_SNORM, GL_R16_SNORM, GL_RG16_SNORM, GL_RGB16_SNORM}},
      {0x22, GL_HALF_FLOAT, {GL_RGBA16F, GL_R16F, GL_RG16F, GL_RGB16F}},
      {0x24, GL_FLOAT, {GL_RGBA32F, GL_R32F, GL_RG32F, GL_RGB32F}},
  };
  // column picks the entry of type_row::internal, since layouts with the same number of channels
  // share one internal format whatever their channel order.
  const struct {
    int32_t layout;
    GLenum format;
    int column;
  } layouts[] = {{1, GL_RGBA, 0}, {2, GL_BGRA, 0}, {3, GL_BGRA, 0}, {4, GL_RED, 1}, {5, GL_RED, 1},
                 {6, GL_RG, 2},   {7, GL_RED, 1},  {8, GL_RG, 2},   {9, GL_RGB, 3}};
  for (const auto& t : types)
    for (const auto& l : layouts) {
      const uint64_t code = vq_pixel_format(int32_t(t.type), l.layout, 0);
      const vq_gl_format f = zgl_gl_format(code);
      EXPECT_EQ(f.format, l.format) << t.type << " " << l.layout;
      // Layout 2 with 8-bit components is read as one packed 32-bit word. GL_BGRA puts blue in the
      // top byte and alpha in the lowest, which on a little-endian machine is A, R, G, B in
      // memory.
      const GLenum type = (l.layout == 2 && t.type == 0x11) ? GLenum(GL_UNSIGNED_INT_8_8_8_8) : t.gl_type;
      EXPECT_EQ(f.type, type) << t.type << " " << l.layout;
      EXPECT_EQ(zgl_internal_format(code), t.internal[l.column]) << t.type << " " << l.layout;
    }
  // An unknown component type gives type 0 and an unknown layout gives format 0, so these lookups
  // report failure by value, unlike zgl_internal_format, which ends the process.
  EXPECT_EQ(zgl_gl_format(vq_pixel_format(0x14, 1, 0)).type, 0u);
  EXPECT_EQ(zgl_gl_format(vq_pixel_format(0x11, 16, 0)).format, 0u);
}

TEST(GlHelpersDeath, UnstorableFormatsStopTheProcess) {
  // The threadsafe style starts the test binary afresh for each death check instead of continuing
  // in a plain fork, which matters once a process has other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(zgl_internal_format(vq_pixel_format(0x28, 1, 0)), "invalid internal format");
  EXPECT_DEATH(zgl_internal_format(vq_pixel_format(0x11, 16, 0)), "invalid internal format");
  EXPECT_DEATH(zgl_texture_create_fromsurface(nullptr, nullptr, nullptr), "only supports VQ_TARGET_TEXTURE_RECTANGLE");
}

// Texture of w x h RGBA8 pixels (i, j, 7, 255) stored in the sampler's format.
GLuint pattern_texture(uint32_t w, uint32_t h, const zi_sampler* sampler) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (uint32_t j = 0; j < h; ++j)
    for (uint32_t i = 0; i < w; ++i) {
      uint8_t* p = &px[(size_t(j) * w + i) * 4];
      p[0] = uint8_t(i);
      p[1] = uint8_t(j);
      p[2] = 7;
      p[3] = 255;
    }
  const vq_pixbuf b{px.data(), w * 4ull, vq_pixel_format(0x11, 1, 0), 0, 0, w, h};
  uint32_t name = 0;
  zgl_texture_create(&name, &b, sampler);
  return name;
}

TEST(GlHelpers, ReadPixelsZeroesWhatTheTextureDoesNotCover) {
  const uint64_t rgba8 = vq_pixel_format(0x11, 1, 0);
  vq_sptr<zi_sampler> sampler = vq_sampler_create(nullptr, {0, 0}, {4, 3}, rgba8, 0, 0, 0, 0);
  // A buffer at (2, 1) of 4 x 4: columns 2, 3 and rows 1, 2 overlap the texture at (0, 0) of 4 x 3.
  std::vector<uint8_t> memory(4 * 4 * 4 + 8, 0xAB);
  // Each row takes 18 bytes for 16 bytes of pixels, so four rows need 72 bytes, which is the 4 * 4
  // * 4 + 8 allocated. The 0xAB fill tells untouched bytes from zeroed ones.
  const vq_pixbuf b{memory.data(), 4 * 4 + 2, rgba8, 2, 1, 4, 4};  // two spare bytes a row stay untouched
  std::vector<uint8_t> zero_all(memory.size(), 0xAB), missed(memory.size(), 0xAB);
  on_draw([&] {
    const GLuint tex = pattern_texture(4, 3, sampler.get());
    zgl_texture_readpixels(tex, {0, 0}, {4, 3}, &b);
    const vq_pixbuf z{zero_all.data(), 4 * 4 + 2, rgba8, 2, 1, 4, 4};
    // Texture name 0 stands for no texture, and the whole buffer rectangle must be zeroed.
    zgl_texture_readpixels(0, {0, 0}, {4, 3}, &z);
    const vq_pixbuf m{missed.data(), 4 * 4 + 2, rgba8, 2, 1, 4, 4};
    // Placed at (10, 10) the texture misses columns 2 to 5 and rows 1 to 4, so again every pixel
    // must be zero.
    zgl_texture_readpixels(tex, {10, 10}, {4, 3}, &m);
    zgl_texture_delete(1, &tex);
    EXPECT_EQ(zgl_print_error("test"), 0u);
  });
  for (int32_t y = 1; y < 5; ++y)
    for (int32_t x = 2; x < 6; ++x) {
      // x and y are absolute, so the buffer origin is taken off first. Pixel (3, 2) lies at 1 * 18
      // + 1 * 4 = 22 and must hold red 3 and green 2.
      const uint8_t* p = &memory[size_t(y - 1) * 18 + size_t(x - 2) * 4];
      const bool inside = x < 4 && y < 3;
      EXPECT_EQ(p[0], inside ? x : 0) << x << "," << y;
      EXPECT_EQ(p[1], inside ? y : 0) << x << "," << y;
      EXPECT_EQ(p[3], inside ? 255 : 0) << x << "," << y;
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(zero_all[size_t(y - 1) * 18 + size_t(x - 2) * 4 + size_t(k)], 0);
        EXPECT_EQ(missed[size_t(y - 1) * 18 + size_t(x - 2) * 4 + size_t(k)], 0);
      }
    }
  for (int row = 0; row < 4; ++row) EXPECT_EQ(memory[size_t(row) * 18 + 16], 0xAB);
}

TEST(GlHelpers, SixteenBitArgbOfEitherByteOrderArrivesAsRgba) {
  const uint64_t rgba16 = vq_pixel_format(0x12, 1, 0);
  vq_sptr<zi_sampler> sampler = vq_sampler_create(nullptr, {0, 0}, {3, 2}, rgba16, 0, 0, 0, 0);
  // The two bytes of each value differ, so a missed or doubled byte swap changes the result.
  const uint16_t rgba[4] = {0x1234, 0xA0B1, 0x0F0E, 0xFFEE};
  for (int32_t order : {1, 0}) {
    std::vector<uint8_t> argb(3 * 2 * 8);
    for (size_t p = 0; p < 6; ++p) {
      // Green grows by the pixel index, from 0xA0B1 to 0xA0B6, so pixels that land in the wrong
      // place are noticed too.
      const uint16_t c[4] = {rgba[3], rgba[0], uint16_t(rgba[1] + p), rgba[2]};  // A, R, G, B
      for (int k = 0; k < 4; ++k) {
        uint8_t* e = &argb[p * 8 + size_t(k) * 2];
        // Order 1 stores the high byte first, so alpha 0xFFEE becomes FF EE. Order 0 copies the
        // value as the host holds it.
        if (order == 1) {
          e[0] = uint8_t(c[k] >> 8);
          e[1] = uint8_t(c[k]);
        } else {
          std::memcpy(e, &c[k], 2);
        }
      }
    }
    const vq_pixbuf in{argb.data(), 24, vq_pixel_format(0x12, 2, order), 0, 0, 3, 2};
    std::vector<uint16_t> out(3 * 2 * 4, 0);
    // The read-back uses order 0, the host's own, so out can be compared directly as 16-bit
    // numbers.
    const vq_pixbuf back{reinterpret_cast<uint8_t*>(out.data()), 24, rgba16, 0, 0, 3, 2};
    on_draw([&] {
      uint32_t name = 0;
      zgl_texture_create(&name, &in, sampler.get());
      zgl_texture_readpixels(name, {0, 0}, {3, 2}, &back);
      zgl_texture_delete(1, &name);
    });
    for (size_t p = 0; p < 6; ++p) {
      EXPECT_EQ(out[p * 4 + 0], rgba[0]) << order;
      EXPECT_EQ(out[p * 4 + 1], uint16_t(rgba[1] + p)) << order;
      EXPECT_EQ(out[p * 4 + 2], rgba[2]) << order;
      EXPECT_EQ(out[p * 4 + 3], rgba[3]) << order;
    }
  }
}

TEST(GlHelpers, MipmapsOnlyForFilterTwo) {
  for (int32_t filter : {0, 1, 2}) {
    // Level 1 of an 8 x 8 texture is 4 wide if it exists, and GL reports 0 for a level that was
    // never defined. Starting at -1 keeps a skipped query apart from both.
    GLint level1 = -1;
    vq_sptr<zi_sampler> s = vq_sampler_create(nullptr, {0, 0}, {8, 8}, vq_pixel_format(0x11, 1, 0), 1, 1, filter, 0);
    on_draw([&] {
      GLuint tex = pattern_texture(8, 8, s.get());
      glBindTexture(GL_TEXTURE_2D, tex);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1);
      glBindTexture(GL_TEXTURE_2D, 0);
      zgl_texture_delete(1, &tex);
    });
    EXPECT_EQ(level1, filter == 2 ? 4 : 0) << filter;
  }
}

TEST(GlHelpers, MultisampleFramebuffersHalveToWhatTheDriverTakesAndResolve) {
  // Runs outside on_draw on purpose: with no current port the call must return 22 and print its
  // message.
  EXPECT_EQ(captured([] {
              uint32_t c = 0, d = 0;
              EXPECT_EQ(zgl_fbo_bgn(0, nullptr, 4, &c, &d), 22);
            }),
            "error: fbo_bgn: no current port\n");
  const uint64_t half = vq_pixel_format(0x22, 1, 0);
  vq_sptr<zi_sampler> s = vq_sampler_create(nullptr, {0, 0}, {16, 8}, half, 0, 0, 1, 0);
  GLint max_samples = 0;
  on_draw([&] { glGetIntegerv(GL_MAX_SAMPLES, &max_samples); });
  // Follows the halving expected of zgl_fbo_bgn. A request for 16 starts at 8, and a driver that
  // allows 4 samples brings it to 4.
  int32_t expect_from_16 = 8;
  while (expect_from_16 > max_samples) expect_from_16 >>= 1;
  struct row {
    int32_t samples;
    int32_t expect;
  } rows[] = {{0, 0}, {1, 1}, {16, expect_from_16}};
  for (const row& r : rows) {
    GLint got = -1, enabled = -1, status = 0;
    std::vector<uint16_t> out(16 * 8 * 4, 0x5555);
    std::string text = captured([&] {
      on_draw([&] {
        uint32_t color = 0, depth = 0, tex = 0;
        EXPECT_EQ(zgl_fbo_bgn(0, s.get(), r.samples, &color, &depth), 0);
        status = GLint(glCheckFramebufferStatus(GL_FRAMEBUFFER));
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &got);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        enabled = glIsEnabled(GL_MULTISAMPLE);
        // These values are exact in half floats, so the read-back can be compared bit for bit.
        glClearColor(0.25f, 0.5f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The texture is made from the framebuffer before zgl_fbo_end closes it, and is read back
        // afterwards.
        zgl_fbo_texture(&tex, s.get());
        zgl_fbo_end(0, 0);
        // 16 * 8 is the row length in bytes, 16 pixels of four half floats, and not the pixel
        // count.
        const vq_pixbuf back{reinterpret_cast<uint8_t*>(out.data()), 16 * 8, half, 0, 0, 16, 8};
        zgl_texture_readpixels(tex, {0, 0}, {16, 8}, &back);
        zgl_texture_delete(1, &tex);
      });
    });
    EXPECT_EQ(status, GLint(GL_FRAMEBUFFER_COMPLETE));
    // Requests for 0 and 1 samples both give a plain renderbuffer, which reports 0 samples, with
    // GL_MULTISAMPLE off.
    if (r.expect >= 2) {
      EXPECT_EQ(got, r.expect);
      EXPECT_EQ(enabled, GL_TRUE);
    } else {
      EXPECT_EQ(got, 0);
      EXPECT_EQ(enabled, GL_FALSE);
    }
    // For 0 and 1 samples the minimum equals expect, so no message is due. For 16 one is due when
    // the driver takes fewer than 8.
    const std::string reduced =
        r.expect < std::min(8, r.samples) ? "error: fbo sampling rate reduced to " + std::to_string(r.expect) + "\n" : "";
    EXPECT_EQ(text.find("fbo status"), std::string::npos) << text;
    EXPECT_EQ(text.find("fbo sampling rate reduced to 8"), std::string::npos) << text;  // 16 starts at 8
    if (!reduced.empty()) {
      EXPECT_NE(text.find(reduced), std::string::npos) << text;
    }
    // Half floats 0.25, 0.5, 1.0, 1.0 everywhere once resolved.
    for (size_t p = 0; p < 16 * 8; ++p) {
      ASSERT_EQ(out[p * 4 + 0], 0x3400) << r.samples;
      ASSERT_EQ(out[p * 4 + 1], 0x3800) << r.samples;
      ASSERT_EQ(out[p * 4 + 2], 0x3C00) << r.samples;
    }
  }
}

TEST(GlHelpers, FencesWaitWithoutErrors) {
  // Starts at 1 so that the final check fails if the lambda never ran.
  uint32_t errors = 1;
  on_draw([&] {
    void* fence = zgl_fence_create();
    EXPECT_TRUE(fence);
    zgl_fence_wait(fence);
    zgl_fence_delete(fence);
    errors = zgl_print_error("fences");
  });
  EXPECT_EQ(errors, 0u);
}

}  // namespace
