/*
 * Builds draw states from small programs and checks what they do to OpenGL. Shaders pass through
 * program_of into a zi_program and through pso_of into a zi_pso, which the tests then bind inside
 * an on_draw callback. There the GL state is read back into plain variables, and most expectations
 * compare those copies once the callback has returned. A callback that binds a state also unbinds
 * it, so that its program, textures and blending don't reach the next draw. The parameterized test
 * at the end draws a textured quad into its own framebuffer and compares the pixels.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "gpu_fixtures.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_pso.h"

namespace {

using gpu_fixtures::device;
using gpu_fixtures::on_draw;

// Used here with four bytes per pixel, which is where the row length width * 4 in image_of comes
// from.
const uint64_t kPsoRGBA8 = vq_pixel_format(0x11, 1, 0);

// bytes must hold width * height * 4 values without row padding: a 7 x 5 image has rows of 28
// bytes and needs 140. The const_cast only satisfies the pointer type of vq_pixbuf. The temporary
// pbo lives until the end of the return statement, so its raw pointer is valid for the whole call.
vq_sptr<zi_image> image_of(const std::vector<uint8_t>& bytes, vq_v2u size) {
  const vq_pixbuf b{const_cast<uint8_t*>(bytes.data()), size.width * 4ull, kPsoRGBA8, 0, 0, size.width, size.height};
  return vq_image_from_pbo(vq_pbo_from_buffer(&b, {}).get());
}

// An empty list is allowed and gives a program that has no samplers. flags go to the material,
// where they select blending or a fixed shading rate.
vq_sptr<zi_program> program_of(const std::vector<vq_sptr<zi_shader>>& shaders, uint32_t flags = 0) {
  return zi_program::create(zi_material::create(vq_array_from(shaders), flags), nullptr, 0);
}

// The lambda writes the local through a reference, so this counts on on_draw having run it before
// it returns.
vq_sptr<zi_pso> pso_of(const vq_sptr<zi_program>& program) {
  vq_sptr<zi_pso> pso;
  on_draw([&] { pso = zi_pso::create(program, device()); });
  return pso;
}

// i counts entries of sampler_units(), not texture units: for the images first, first, second the
// entries 0, 1, 2 have the units 0, 0, 1.
uint32_t unit_of(const vq_sptr<zi_pso>& pso, uint64_t i) {
  return vq_query<zi_sdo_unit>(pso->sampler_units()->_element(i))->unit;
}

TEST(Pso, EqualSamplersShareATextureUnit) {
  // The sampler arguments below differ only in the image, so the image alone must keep first and
  // second apart.
  const std::vector<uint8_t> a(4 * 4 * 4, 10), b(4 * 4 * 4, 20);
  vq_sptr<zi_sampler> first = vq_sampler_create(image_of(a, {4, 4}).get(), {0, 0}, {4, 4}, kPsoRGBA8, 0, 0, 0, 0);
  vq_sptr<zi_sampler> second = vq_sampler_create(image_of(b, {4, 4}).get(), {0, 0}, {4, 4}, kPsoRGBA8, 0, 0, 0, 0);
  vq_sptr<zi_pso> two = pso_of(program_of({zi_shader::create_image(first.get()), zi_shader::create_image(first.get())}));
  // The list keeps one entry for each image shader even when entries share a unit: two entries,
  // one unit.
  ASSERT_EQ(two->sampler_units()->_count(), 2u);
  EXPECT_EQ(unit_of(two, 0), 0u);
  EXPECT_EQ(unit_of(two, 1), 0u);
  EXPECT_EQ(two->unit_count(), 1u);
  vq_sptr<zi_pso> three = pso_of(program_of({zi_shader::create_image(first.get()), zi_shader::create_image(first.get()),
                                             zi_shader::create_image(second.get())}));
  // The repeated sampler used up only unit 0, so the third entry gets unit 1 and the count is 2,
  // not 3.
  EXPECT_EQ(unit_of(three, 2), 1u);
  EXPECT_EQ(three->unit_count(), 2u);
  // The event must exist before it is waited on, hence an ASSERT that ends the test here.
  ASSERT_TRUE(three->_event());
  vq_event_wait(three->_event().get());  // every upload done
  // Checked after the wait, when the upload has given the texture its GL name.
  EXPECT_NE(vq_query<zi_sdo_unit>(three->sampler_units()->_element(2))->sdo->_gl_name(), 0u);

  // With no sampler there is nothing to assign or upload, so both the unit list and the event are
  // null.
  vq_sptr<zi_pso> none = pso_of(program_of({}));
  EXPECT_FALSE(none->sampler_units());
  EXPECT_FALSE(none->_event());
  // An equal program gives the same object again; none keeps the first one alive for the
  // comparison.
  EXPECT_EQ(pso_of(program_of({})), none);
}

// A surface that shows the eye and the shading rate, so neither is compiled away.
class PsoState : public testing::Test {
 protected:
  // mkdtemp fills in the X characters in place, so the pattern has to be a writable array. Each
  // ofstream is a temporary that closes at the end of its statement, so both sources are complete
  // on disk before a test loads them.
  void SetUp() override {
    char pattern[] = "/tmp/vq_pso_XXXXXX";
    dir_ = mkdtemp(pattern);
    std::ofstream(dir_ + "/env.zss") << "void env(float gain)\n{\n"
                                        "    Ci = vec4(vq_Eye * gain, float(vq_ShadingRate));\n    Oi = Os;\n}\n";
    std::ofstream(dir_ + "/opaque.zss") << "void opaque()\n{\n    Ci = vec4(0.25, 0.5, 0.75, 1.0);\n    Oi = Os;\n}\n";
  }
  // rmdir removes only an empty directory, so a file added in SetUp must be unlinked here as well.
  void TearDown() override {
    unlink((dir_ + "/env.zss").c_str());
    unlink((dir_ + "/opaque.zss").c_str());
    rmdir(dir_.c_str());
  }
  // The shader path goes without the .zss suffix that SetUp gives the file. A gain of 2 can be
  // told from the 0 that GL gives a uniform nobody has set.
  vq_sptr<zi_program> env_program(uint32_t flags) {
    return program_of({zi_shader::create((dir_ + "/env").c_str(), "env",
                                         vq_dict_of({{zi_string::create("gain"), vq_value_of<float>({2})}}))},
                      flags);
  }
  std::string dir_;
};

// Filled inside the callback and compared after it. program and blend start at -1, which GL
// returns for neither, so a query that never ran can't pass for "no program" or "blending off".
struct bound_state {
  GLint program = -1;
  float model[16] = {}, eye[3] = {}, gain = 0;
  GLint rate = 0, blend = -1, src_rgb = 0, dst_rgb = 0, src_alpha = 0, dst_alpha = 0, eq_rgb = 0, eq_alpha = 0,
        active = 0;
};

// A null var asks for the default variables. All queries come before unbind, which resets the
// program and the blending that they look at.
bound_state bind_and_read(const vq_sptr<zi_pso>& pso, const vq_sptr<zi_pso_var>* var) {
  bound_state s;
  on_draw([&] {
    // Unit 5 is neither the default nor a unit the state would pick for itself, so reading it back
    // shows that _bind restores the caller's active unit.
    glActiveTexture(GL_TEXTURE5);
    EXPECT_EQ(pso->_bind(var), 0);
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    const zi_linked_prg& l = *pso->composer()->linked();
    glGetUniformfv(GLuint(s.program), l.location(kVqModelMatrix), s.model);
    glGetUniformfv(GLuint(s.program), l.location(kVqEye), s.eye);
    glGetUniformiv(GLuint(s.program), l.location(kVqShadingRate), &s.rate);
    // gain is the only parameter of env, so its location is the first in the composer's list.
    glGetUniformfv(GLuint(s.program), pso->composer()->locations()[0], &s.gain);
    s.blend = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC_RGB, &s.src_rgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &s.dst_rgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.src_alpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &s.dst_alpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.eq_rgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.eq_alpha);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.active);
    zi_pso::unbind();
    // unbind keeps the active unit as it finds it, so unit 5 would stay selected for later draws
    // without this.
    glActiveTexture(GL_TEXTURE0);
  });
  return s;
}

TEST_F(PsoState, BindingSetsDefaultsFlagsAndBlending) {
  vq_sptr<zi_pso> plain = pso_of(env_program(0));
  ASSERT_EQ(plain->composer()->linked()->link_status(), 1);
  const bound_state d = bind_and_read(plain, nullptr);
  EXPECT_EQ(GLuint(d.program), plain->composer()->linked()->program());
  // Indexes 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix: the default model is the identity.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(d.model[i], i % 5 == 0 ? 1.f : 0.f) << i;
  for (float e : d.eye) EXPECT_EQ(e, 0.f);
  EXPECT_EQ(d.rate, 1);
  EXPECT_EQ(d.gain, 2.f);
  EXPECT_EQ(d.blend, GL_FALSE);
  EXPECT_EQ(d.active, GL_TEXTURE5);  // restored

  vq_sptr<zi_pso_var> var = vq_new<zi_pso_var>();
  var->model[3] = 7;  // row 0, column 3: a translation in x, stored row by row
  var->eye[0] = 1;
  var->eye[1] = 2;
  var->eye[2] = 3;
  var->shading_rate = 3;
  const bound_state v = bind_and_read(plain, &var);
  // Counted by columns, column 3 and row 0 give the index 3 * 4 + 0 = 12.
  EXPECT_EQ(v.model[12], 7.f);  // GL keeps columns: the translation lands in column 3
  EXPECT_EQ(v.eye[2], 3.f);
  EXPECT_EQ(v.rate, 3);

  // var still asks for a rate of 3, so reading 8 shows that the material's flag overrides the
  // variable.
  vq_sptr<zi_pso> rate8 = pso_of(env_program(kVqMaterialShadingRate8 | kVqMaterialBlend));
  const bound_state f = bind_and_read(rate8, &var);
  EXPECT_EQ(f.rate, 8);
  EXPECT_EQ(f.blend, GL_TRUE);
  EXPECT_EQ(f.eq_rgb, GL_FUNC_ADD);
  EXPECT_EQ(f.eq_alpha, GL_FUNC_ADD);
  // Colour is weighted by source alpha, alpha itself by one. Alpha 0.5 over an opaque 1 thus gives
  // 0.5 * 1 + 1 * 0.5 = 1; with GL_SRC_ALPHA for both it would drop to 0.75.
  EXPECT_EQ(f.src_rgb, GL_SRC_ALPHA);
  EXPECT_EQ(f.dst_rgb, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(f.src_alpha, GL_ONE);
  EXPECT_EQ(f.dst_alpha, GL_ONE_MINUS_SRC_ALPHA);
}

// Drawn where nothing is yet, a blending state writes without blending, also
// when its colour is opaque and the compiler has dropped the switch that
// premultiplies it (both sides of it are the same then).
TEST_F(PsoState, OverNothingTurnsBlendingOff) {
  const vq_sptr<zi_pso> translucent = pso_of(env_program(kVqMaterialBlend));
  const vq_sptr<zi_pso> opaque = pso_of(program_of(
      {zi_shader::create((dir_ + "/opaque").c_str(), "opaque", vq_dict_of({}))}, kVqMaterialBlend));
  ASSERT_EQ(opaque->composer()->linked()->link_status(), 1);
  for (const vq_sptr<zi_pso>& pso : {translucent, opaque}) {
    const zi_linked_prg& linked = *pso->composer()->linked();
    bool drew_over_nothing = false;
    GLint blend = -1, over_nothing = 0;
    on_draw([&] {
      ASSERT_EQ(pso->_bind(nullptr), 0);
      // Has to follow _bind, which turns blending on for these states; called earlier, its change
      // would be overwritten.
      drew_over_nothing = pso->_draw_over_nothing();
      blend = glIsEnabled(GL_BLEND);
      // A location of -1 means the linked program has no such uniform, and querying it would raise
      // a GL error. over_nothing then stays 0, which is why only the translucent state is held to
      // 1 below.
      if (linked.location(kVqOverNothing) != -1)
        glGetUniformiv(linked.program(), linked.location(kVqOverNothing), &over_nothing);
      zi_pso::unbind();
    });
    EXPECT_TRUE(drew_over_nothing);
    EXPECT_EQ(blend, GL_FALSE);
    if (pso == translucent) EXPECT_EQ(over_nothing, 1);
  }
  // Without kVqMaterialBlend there is no blending to turn off, and the call reports that with
  // false.
  EXPECT_FALSE(pso_of(env_program(0))->_draw_over_nothing());
}

// Blending, culling, the culled face and two texture bindings are first moved away from their
// reset values, so a reset that unbind leaves out shows up.
TEST(Pso, UnbindResetsTheDrawState) {
  GLint program = -1, blend = -1, cull = -1, face = 0, active = 0;
  std::vector<GLint> bindings;
  on_draw([&] {
    GLuint tex[2];
    glGenTextures(2, tex);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, tex[0]);
    glActiveTexture(GL_TEXTURE7);
    glBindTexture(GL_TEXTURE_2D, tex[1]);
    glEnable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    // Unit 4 holds neither texture, so unbind must reach units 2 and 7 from elsewhere and then
    // come back to 4.
    glActiveTexture(GL_TEXTURE4);
    zi_pso::unbind();
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    blend = glIsEnabled(GL_BLEND);
    cull = glIsEnabled(GL_CULL_FACE);
    glGetIntegerv(GL_CULL_FACE_MODE, &face);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // GL answers this query for the active unit, so each unit is selected in turn. The active unit
    // itself was read before the loop changes it.
    for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE7}) {
      glActiveTexture(unit);
      GLint b = -1;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &b);
      bindings.push_back(b);
    }
    glActiveTexture(GL_TEXTURE0);
    // Deleted only after the queries: deleting a bound texture resets its binding to 0 and would
    // hide a binding that unbind had left.
    glDeleteTextures(2, tex);
  });
  EXPECT_EQ(program, 0);
  EXPECT_EQ(blend, GL_FALSE);
  EXPECT_EQ(cull, GL_FALSE);
  EXPECT_EQ(face, GL_BACK);
  EXPECT_EQ(active, GL_TEXTURE4);
  EXPECT_EQ(bindings, (std::vector<GLint>{0, 0}));
}

// The parameter is the sampler's filter value.
class PsoImage : public testing::TestWithParam<int32_t> {};

TEST_P(PsoImage, DrawsItsTextureOntoAQuadPixelForPixel) {
  const int32_t filter = GetParam();
  // Odd and unequal sides make swapped axes or an offset of half a pixel visible.
  const vq_v2u size{7, 5};
  std::vector<uint8_t> bytes(size.width * size.height * 4);
  // 37 is odd, so the pattern modulo 256 repeats only after 256 bytes and the 140 values made here
  // all differ: 11, 48, 85 and so on. A shifted or mirrored picture can't match by chance.
  for (size_t n = 0; n < bytes.size(); ++n) bytes[n] = uint8_t(n * 37 + 11);
  // Opaque alpha keeps the colours the same whether or not they are multiplied by it.
  for (size_t n = 3; n < bytes.size(); n += 4) bytes[n] = 255;
  vq_sptr<zi_sampler> sampler = vq_sampler_create(image_of(bytes, size).get(), {0, 0}, size, kPsoRGBA8, 0, 0, filter, 0);
  vq_sptr<zi_pso> pso = pso_of(program_of({zi_shader::create_image(sampler.get())}));
  // The image's viewport seen by an orthographic projection; rows bottom up (orientation 4).
  const vq_rectd viewport = vq_image_viewport_from_size(size);
  // The 1 asks for texture coordinates as fractions of the size instead of texels. The quad
  // reaches one pixel past the viewport on each side, and that border is clipped.
  vq_sptr<zi_model> quad = vq_model_create(size, 4, 1, viewport);
  vq_sptr<zi_pso_var> var = vq_new<zi_pso_var>();
  std::copy(zi_pso_var::defaults()->model, zi_pso_var::defaults()->model + 16, var->model);
  std::copy(zi_pso_var::defaults()->view, zi_pso_var::defaults()->view + 16, var->view);
  std::copy(zi_pso_var::defaults()->normal, zi_pso_var::defaults()->normal + 9, var->normal);
  // Scales x to GL's range of -1 to 1. y keeps the scale 1, which relies on a viewport two units
  // high.
  var->projection[0] = float(2 / viewport.width);
  var->projection[5] = var->projection[10] = var->projection[15] = 1;

  std::vector<uint8_t> out(bytes.size(), 0);
  on_draw([&] {
    // The framebuffer bound on entry need not be 0, so it is remembered and bound again at the
    // end.
    GLint port_fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &port_fbo);
    GLuint target = 0, fbo = 0, vao = 0, buffers[2];
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(size.width), GLsizei(size.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    // The target must not stay bound for sampling while it is being drawn into.
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, GLsizei(size.width), GLsizei(size.height));
    // A pixel the quad misses keeps alpha 0 and so differs from the expected 255.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    const vq_mesh mesh = quad->_mesh();
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, mesh.vertex_count * kVqVertexFloats * sizeof(float), mesh.vertices, GL_STATIC_DRAW);
    // The element buffer binding belongs to the vertex array object, which therefore has to be
    // bound first.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, mesh.index_count * sizeof(uint32_t), mesh.indices, GL_STATIC_DRAW);
    const GLsizei stride = kVqVertexFloats * sizeof(float);
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    // Each pointer call records the buffer now bound to GL_ARRAY_BUFFER. Position starts at float
    // 0 and the texture coordinates at float 6 of each vertex.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));

    pso->_bind(&var);
    glDrawElements(GL_TRIANGLES, GLsizei(mesh.index_count), GL_UNSIGNED_INT, nullptr);
    zi_pso::unbind();
    // Rows are read without padding whatever the width; the 28 bytes of this size would also fit
    // the default alignment of 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // glReadPixels starts with the bottom row, and orientation 4 puts the first image row there,
    // so out compares with bytes without a flip.
    glReadPixels(0, 0, GLsizei(size.width), GLsizei(size.height), GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(2, buffers);
    // Bound again before the delete, because deleting a bound framebuffer falls back to
    // framebuffer 0.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(port_fbo));
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
  });
  EXPECT_EQ(out, bytes);
}

// Nearest and linear sampling alike: texel centres land on pixel centres.
INSTANTIATE_TEST_SUITE_P(Filters, PsoImage, testing::Values(0, 1));

}  // namespace
