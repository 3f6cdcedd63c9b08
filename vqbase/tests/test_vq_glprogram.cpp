/*
 * Builds shader programs from zi_program descriptions on the draw port and checks what compiles,
 * links and stays alive. program_of wraps shaders in a material and compose turns the program into
 * a zi_pco, whose linked program supplies status and uniform locations. Compile and link failures
 * are checked through stderr and status values, and shader lifetime through glIsShader.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "gpu_fixtures.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_glprogram.h"

namespace {

using gpu_fixtures::device;
using gpu_fixtures::on_draw;

const uint64_t kHalf = vq_pixel_format(0x22, 1, 0);

vq_sptr<zi_program> program_of(const vq_sptr<zi_array>& shaders, uint32_t flags = 0) {
  return zi_program::create(zi_material::create(shaders, flags), nullptr, 0);
}

// pco is assigned inside the lambda and returned after it, so on_draw must have finished the work
// by the time it returns.
vq_sptr<zi_pco> compose(const vq_sptr<zi_program>& program) {
  vq_sptr<zi_pco> pco;
  on_draw([&] { pco = zi_pco::create(program, device()); });
  return pco;
}

TEST(GlProgram, EveryBuiltProgramCompilesAndLinks) {
  vq_sptr<zi_sampler> flat = vq_sampler_create(nullptr, {0, 0}, {4, 4}, kHalf, 0, 0, 1, 0);
  vq_sptr<zi_sampler> rect = vq_sampler_create(nullptr, {0, 0}, {4, 4}, kHalf, 0, 0, 1, 1);
  vq_sptr<zi_array> video = zi_array::insert(zi_shader::create_ycbcr_to_rgb(1).get(),
                                             zi_shader::create_image(rect.get()).get(), 0);
  const struct {
    const char* what;
    vq_sptr<zi_program> program;
    // Number of uniform locations the composed program must list, apart from the projection and
    // model matrices, which are checked by name.
    uint32_t uniforms;
  } rows[] = {
      {"no material", zi_program::create(nullptr, nullptr, 0), 0},
      {"no shaders", program_of(zi_array::create()), 0},
      {"2D image", program_of(vq_array_of({zi_shader::create_image(flat.get())})), 1},
      {"rectangle image", program_of(vq_array_of({zi_shader::create_image(rect.get())})), 1},
      {"video", program_of(video), 3},
  };
  for (const auto& r : rows) {
    vq_sptr<zi_pco> pco = compose(r.program);
    ASSERT_TRUE(pco) << r.what;
    ASSERT_TRUE(pco->linked()) << r.what;
    EXPECT_EQ(pco->linked()->link_status(), 1) << r.what;
    EXPECT_NE(pco->linked()->program(), 0u) << r.what;
    EXPECT_EQ(pco->location_count(), r.uniforms) << r.what;
    // GL answers -1 for a name that is not an active uniform, so each listed location must differ
    // from it.
    for (uint32_t i = 0; i < pco->location_count(); ++i) EXPECT_NE(pco->locations()[i], -1) << r.what << " " << i;
    EXPECT_NE(pco->linked()->location(kVqProjectionMatrix), -1) << r.what;
    EXPECT_NE(pco->linked()->location(kVqModelMatrix), -1) << r.what;
    EXPECT_EQ(compose(r.program), pco) << r.what;  // composed once while it lives
  }
}

TEST(GlProgram, AStageThatFailsToCompileLinksNothing) {
  const char broken[] = "void broken() { this is not glsl }\n";
  // The length leaves out the terminating zero, which sizeof counts.
  vq_sptr<zi_source> source = zi_source::create(3, broken, sizeof broken - 1);
  vq_sptr<zi_sso> stage;
  testing::internal::CaptureStderr();
  on_draw([&] { stage = zi_sso::create(source, device()); });
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(stage);
  EXPECT_EQ(stage->compile_status(), 0);
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(log, std::string(stage->info_log()) + "\n");  // printed once, no prefix

  vq_sptr<zi_sso> vertex;
  vq_sptr<zi_linked_prg> linked;
  testing::internal::CaptureStderr();
  on_draw([&] {
    vertex = zi_sso::create(zi_source::create_from_file(4, "vq_vs"), device());
    // Links a good vertex stage with the failed one. Nothing new may be printed, as the compile
    // log has already appeared, and program 0 and location -1 mark the absent program.
    linked = vq_query<zi_linked_prg>(zi_class::create_instance(
        vq_dict_of({{zi_instance::kClassNameKey(), zi_string::create("zi_linked_prg")},
                    {zi_string::create("device"), device()},
                    {zi_string::create("vso"), vertex},
                    {zi_string::create("sso"), stage}})));
  });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->program(), 0u);
  EXPECT_EQ(linked->link_status(), 0);
  EXPECT_EQ(linked->location(kVqModelMatrix), -1);
}

TEST(GlProgram, TheRingReleasesOldStagesWhoseShadersAreThenDeleted) {
  auto stage_of = [](int n) {
    // The number makes each source text different, so no two stages have the same content.
    const std::string text = "#version 330 core\nvoid main() { gl_Position = vec4(" + std::to_string(n) + ".0); }\n";
    vq_sptr<zi_sso> s;
    on_draw([&] { s = zi_sso::create(zi_source::create(4, text.data(), text.size()), device()); });
    return s;
  };
  auto is_shader = [](uint32_t name) {
    // An empty job goes through the delete port first; the answer relies on earlier deletions
    // being finished before glIsShader is asked.
    gpu_fixtures::on_port(device().get(), kVqDeviceDelete, [] {});
    GLboolean alive = GL_FALSE;
    on_draw([&] { alive = glIsShader(name); });
    return alive == GL_TRUE;
  };
  vq_sptr<zi_sso> old = stage_of(-1);
  // The name is noted while the stage lives, because nothing here can reach it after the reset.
  const uint32_t name = old->shader();
  old.reset();
  EXPECT_TRUE(is_shader(name));  // the ring keeps it
  // The old stage and these 255 make 256, all still held. Stage 255 is the 257th and pushes out
  // the oldest.
  for (int n = 0; n < 255; ++n) stage_of(n);
  EXPECT_TRUE(is_shader(name));
  stage_of(255);
  EXPECT_FALSE(is_shader(name));
}

}  // namespace
