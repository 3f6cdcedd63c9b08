/*
 * Tests the path from shader files to the text of a composed surface stage. A type number and a
 * name yield a source record; shaders pair a source with a function name and uniforms, materials
 * list shaders, and programs wrap a material. The composer turns a program into one text: a fixed
 * head, the shader sources, generated declarations and calls, then a fixed tail. Most composer
 * tests strip the known parts and compare or search the generated middle. Several tests also rely
 * on equal requests returning the same live object, so they hold a reference for as long as that
 * matters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_glprogram.h"
#include "vqbase/vq_shader.h"

namespace {

std::string text_of(const vq_sptr<zi_source>& s) { return s->text()->_characters(); }

// The folder and the name are joined without a separator, so the resource folder must end in one.
// A file that cannot be opened reads as an empty string, not as an error.
std::string file_text(const char* name) {
  std::ifstream in(std::string(vq_shader_resource_dir()) + name);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of the test's own for shader files.
class ShaderFiles : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vq_shaders_XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so the files go first. A file written twice is listed
    // twice; its second unlink fails and is ignored.
    for (const std::string& f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  // Writes bytes to <dir>/<name><extension>; returns <dir>/<name>.
  std::string write(const std::string& name, const std::string& extension, const std::string& bytes) {
    const std::string path = dir_ + "/" + name + extension;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a test asks for them.
    std::ofstream(path, std::ios::binary) << bytes;
    files_.push_back(path);
    // The extension is left off because create_from_file adds its own, chosen by type: 2 reads
    // .zls, 3 reads .zss and 4 reads .zvs.
    return dir_ + "/" + name;
  }
  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(ShaderFiles, SourcesComeFromTheResourcesOrAGivenPath) {
  EXPECT_FALSE(zi_source::create_from_file(3, nullptr));
  EXPECT_FALSE(zi_source::create_from_file(3, ""));
  vq_sptr<zi_source> library = zi_source::create_from_file(3, "vq_default");
  ASSERT_TRUE(library);
  EXPECT_EQ(library->type(), 3);
  EXPECT_EQ(text_of(library), file_text("vq_default.zss"));
  // The first record is still held by library, so the same type and name must give back that very
  // object.
  EXPECT_EQ(zi_source::create_from_file(3, "vq_default"), library);
  EXPECT_EQ(text_of(zi_source::create_from_file(4, "vq_vs")), file_text("vq_vs.zvs"));

  // Absolute names get no folder; neither do names starting with '.'.
  const std::string absolute = write("mine", ".zls", "void mine() {}\n");
  EXPECT_EQ(text_of(zi_source::create_from_file(2, absolute.c_str())), "void mine() {}\n");
  char cwd[4096];
  // The working folder belongs to the whole process, so it is saved here and restored right after
  // the record is made, before later tests can depend on it.
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  vq_sptr<zi_source> relative = zi_source::create_from_file(2, "./mine");
  EXPECT_EQ(chdir(cwd), 0);
  // The text is compared after the folder is restored, so a record must not depend on the working
  // folder once it has been created.
  EXPECT_EQ(text_of(relative), "void mine() {}\n");
}

TEST_F(ShaderFiles, TextsStopAt65535BytesOrAtANulAndAreReadOncePerLiveRecord) {
  // 70000 bytes are over the limit, so the last 4465 are dropped without the load failing.
  const std::string big = write("big", ".zss", std::string(70000, 'x'));
  EXPECT_EQ(zi_source::create_from_file(3, big.c_str())->text()->_length(), 65535u);
  // The length is given because a plain literal would end at the NUL: 6 bytes of before, the NUL
  // and 5 of after make 12.
  const std::string nul = write("nul", ".zss", std::string("before\0after", 12));
  // This reference keeps the record alive across the rewrite below; without it the next request
  // would read the file again.
  vq_sptr<zi_source> s = zi_source::create_from_file(3, nul.c_str());
  EXPECT_EQ(text_of(s), "before");
  // Changes on disk are not seen while the record lives.
  write("nul", ".zss", "changed");
  EXPECT_EQ(text_of(zi_source::create_from_file(3, nul.c_str())), "before");
  // The last reference goes here, and the record with it, so the next request reads the changed
  // file.
  s.reset();
  EXPECT_EQ(text_of(zi_source::create_from_file(3, nul.c_str())), "changed");
}

TEST_F(ShaderFiles, AMissingFileIsReportedByItsBareName) {
  testing::internal::CaptureStderr();
  vq_sptr<zi_source> s = zi_source::create_from_file(3, (dir_ + "/nothere").c_str());
  // The capture ends before the text is asked for, so the message has to be printed while the
  // record is created. The folder is stripped and the type's extension added.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: shader file not found: nothere.zss\n");
  // A missing file still gives a usable record with empty text, whereas a null or empty name gives
  // no record at all.
  ASSERT_TRUE(s);
  EXPECT_EQ(text_of(s), "");
}

TEST(Shader, BuildersNameTheirFunctionsAndUniforms) {
  // With no function name given, the shader's function takes the name of its source.
  vq_sptr<zi_shader> named = zi_shader::create("vq_default", nullptr, nullptr);
  EXPECT_EQ(std::string(named->func()->_characters()), "vq_default");
  EXPECT_EQ(named->source(), zi_source::create_from_file(3, "vq_default"));
  EXPECT_EQ(zi_shader::create("vq_default", nullptr, nullptr), named);

  // The last argument, 1, makes this a rectangle sampler, which selects image_rect. A sampler with
  // 0 there, or no sampler at all, gets the plain image function.
  vq_sptr<zi_sampler> rect = vq_sampler_create(nullptr, {0, 0}, {4, 4}, vq_pixel_format(0x22, 1, 0), 0, 0, 1, 1);
  vq_sptr<zi_shader> image = zi_shader::create_image(rect.get());
  EXPECT_EQ(std::string(image->func()->_characters()), "image_rect");
  ASSERT_EQ(image->uniforms()->_count(), 1u);
  EXPECT_EQ(vq_value_object<zi_sampler>(image->uniforms()->value_as<zi_value>(zi_string::create("tex"))), rect);
  EXPECT_EQ(std::string(zi_shader::create_image(nullptr)->func()->_characters()), "image");

  vq_sptr<zi_array> ycbcr = zi_shader::create_ycbcr_to_rgb(1);
  // Order matters: the offset is applied first and the matrix then works on the shifted colour, so
  // the two shaders must come in this sequence.
  ASSERT_EQ(ycbcr->_count(), 2u);
  vq_sptr<zi_shader> offset = vq_query<zi_shader>(ycbcr->_element(0));
  vq_sptr<zi_shader> matrix = vq_query<zi_shader>(ycbcr->_element(1));
  EXPECT_EQ(std::string(offset->func()->_characters()), "offset");
  EXPECT_EQ(std::string(matrix->func()->_characters()), "mult_matrix33");
  vq_sptr<zi_value> o = offset->uniforms()->value_as<zi_value>(zi_string::create("offset"));
  EXPECT_FLOAT_EQ(o->element_as<float>(1), -0.0625f);
  vq_sptr<zi_value> m = matrix->uniforms()->value_as<zi_value>(zi_string::create("mat"));
  EXPECT_EQ(m->_count(), 9u);
  EXPECT_FLOAT_EQ(m->element_as<float>(8), 2.017232f);
  // An unsupported selector gives a null array, so callers have to check the result before using
  // it.
  EXPECT_FALSE(zi_shader::create_ycbcr_to_rgb(2));

  vq_sptr<zi_material> material = zi_material::create(vq_array_of({image}), kVqMaterialBlend);
  EXPECT_EQ(material->_flags(), kVqMaterialBlend);
  EXPECT_EQ(material->_shaders()->_count(), 1u);
  vq_sptr<zi_program> program = zi_program::create(material, nullptr, 0);
  EXPECT_EQ(program->material(), material);
  // Asking again with the same material and arguments returns the program still held above, not a
  // second one.
  EXPECT_EQ(zi_program::create(material, nullptr, 0), program);
}

// The generated middle of a composed surface stage: between the sources and the driver.
std::string generated(const vq_sptr<zi_program>& program, const std::string& sources) {
  // The sources argument must hold the expected source texts in the order the composer adds them.
  // The head and tail are checked before they are cut off, so a wrong prefix shows up here and not
  // as a puzzling difference in the middle.
  const std::string text = text_of(zi_pco::compose_surface(program.get()));
  const std::string head = file_text("vq_ssenv.zss") + sources;
  const std::string tail = file_text("vq_ssdrv.zss");
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  return text.substr(head.size(), text.size() - head.size() - tail.size());
}

TEST(Composer, TheImageShaderComposesToItsCall) {
  vq_sptr<zi_sampler> s = vq_sampler_create(nullptr, {0, 0}, {4, 4}, vq_pixel_format(0x22, 1, 0), 0, 0, 1, 0);
  vq_sptr<zi_program> program =
      zi_program::create(zi_material::create(vq_array_of({zi_shader::create_image(s.get())}), 0), nullptr, 0);
  // Uniform names get the shader's position in the material as a three-digit prefix, so S000_ is
  // the first shader. The same names are then passed as the call's arguments.
  EXPECT_EQ(generated(program, file_text("vq_default.zss")),
            "uniform sampler2D S000_tex;\n"
            "\nvoid vq_surfaces()\n{\n"
            "    Cs = Ci; Os = Oi;\n"
            "    image(S000_tex);\n"
            "}\n\n");
}

TEST(Composer, ASharedSourceIsAddedOnceAndUniformsFollowByteOrder) {
  // The dictionary lists lo before hi, but the declarations and the call's arguments both come out
  // as hi, lo, since h sorts before l. Both must use one order, or values would reach the wrong
  // parameters.
  vq_sptr<zi_dict> uniforms = vq_dict_of({{zi_string::create("lo"), vq_value_of<float>({1, 2, 3})},
                                          {zi_string::create("hi"), vq_value_of<int32_t>({4})}});
  vq_sptr<zi_array> shaders = zi_shader::create_ycbcr_to_rgb(1);
  // Index 2 is the end of the two-shader array, so the new shader is numbered S002. All three
  // shaders use vq_default, whose text is expected once.
  shaders = zi_array::insert(shaders.get(), zi_shader::create("vq_default", "tone", uniforms).get(), 2);
  vq_sptr<zi_program> program = zi_program::create(zi_material::create(shaders, 0), nullptr, 0);
  EXPECT_EQ(generated(program, file_text("vq_default.zss")),
            "uniform vec3 S000_offset;\n"
            "uniform mat3 S001_mat;\n"
            "uniform int S002_hi;\n"
            "uniform vec3 S002_lo;\n"
            "\nvoid vq_surfaces()\n{\n"
            "    Cs = Ci; Os = Oi;\n    offset(S000_offset);\n"
            "    Cs = Ci; Os = Oi;\n    mult_matrix33(S001_mat);\n"
            "    Cs = Ci; Os = Oi;\n    tone(S002_hi,S002_lo);\n"
            "}\n\n");
}

// A fixed shader's values are written in as constants, matrices given by
// columns as GLSL takes them; samplers and values no literal spells stay
// uniforms, and so do the uniforms of a shader that is not fixed.
TEST(Composer, AFixedShadersValuesAreWrittenInAsConstants) {
  vq_sptr<zi_sampler> s = vq_sampler_create(nullptr, {0, 0}, {4, 4}, vq_pixel_format(0x22, 1, 0), 0, 0, 1, 0);
  // Six values are taken as three rows of two: (1,2), (3,4), (5,6). GLSL's mat2x3 has two columns
  // of three, so the constant is written 1, 3, 5, 2, 4, 6.
  const float rows2x3[6] = {1, 2, 3, 4, 5, 6};
  // Twelve values are four rows of three, so mat3x4 starts with the column 1, 4, 7, 10.
  const float rows3x4[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  vq_sptr<zi_dict> uniforms =
      vq_dict_of({{zi_string::create("a"), vq_value_of<int32_t>({-2, 3})},
                  {zi_string::create("b"), vq_value_of<uint32_t>({7})},
                  {zi_string::create("c"), zi_value::create(vq_type_float32, rows2x3, 6)},
                  {zi_string::create("d"), zi_value::create(vq_type_float32, rows3x4, 12)},
                  {zi_string::create("e"), vq_value_of<float>({0.5f, std::numeric_limits<float>::infinity()})},
                  {zi_string::create("f"), vq_object_value(s)}});
  const vq_sptr<zi_dict> loose = vq_dict_of({{zi_string::create("g"), vq_value_of<float>({0.25f})}});
  vq_sptr<zi_program> program = zi_program::create(
      zi_material::create(vq_array_of({zi_shader::create_fixed("vq_default", "tone", uniforms),
                                       zi_shader::create("vq_default", "tone", loose)}),
                          0),
      nullptr, 0);
  // Entry e stays a uniform as a whole because its second element is infinite, though 0.5 alone
  // could be written. Entry f is a sampler, and g belongs to the second, unfixed shader, hence
  // S001.
  const std::string text = generated(program, file_text("vq_default.zss"));
  EXPECT_EQ(text.substr(0, text.find("\nvoid vq_surfaces()")),
            "const ivec2 S000_a = ivec2(-2, 3);\n"
            "const uint S000_b = 7u;\n"
            "const mat2x3 S000_c = mat2x3(1.000000000e+00, 3.000000000e+00, 5.000000000e+00, 2.000000000e+00, "
            "4.000000000e+00, 6.000000000e+00);\n"
            "const mat3x4 S000_d = mat3x4(1.000000000e+00, 4.000000000e+00, 7.000000000e+00, 1.000000000e+01, "
            "2.000000000e+00, 5.000000000e+00, 8.000000000e+00, 1.100000000e+01, 3.000000000e+00, 6.000000000e+00, "
            "9.000000000e+00, 1.200000000e+01);\n"
            "uniform vec2 S000_e;\n"
            "uniform sampler2D S000_f;\n"
            "uniform float S001_g;\n");
}

// The body of vq_surfaces in a composed stage.
std::string surface_calls(const std::vector<vq_sptr<zi_object>>& shaders) {
  const std::string text =
      text_of(zi_pco::compose_surface(zi_program::create(zi_material::create(vq_array_from(shaders), 0), nullptr, 0).get()));
  const size_t begin = text.find("void vq_surfaces()");
  // The calls contain no braces, so the first closing brace after the function's start ends its
  // body.
  return text.substr(begin, text.find("}\n", begin) - begin);
}

vq_sptr<zi_object> gamma_on(int32_t channel, float g, const char* function = "parametric_curve_1_c") {
  // The name channel sorts before icc_g, which fixes the argument order the checks below search
  // for.
  return zi_shader::create("vq_default", function,
                           vq_dict_of({{zi_string::create("channel"), vq_value_of<int32_t>({channel})},
                                       {zi_string::create("icc_g"), vq_value_of<float>({g})}}));
}

// Red, green and blue through one curve are one call over the three channels;
// anything else stays a call per channel.
TEST(Composer, OneCurveOnRedGreenAndBlueIsOneCall) {
  // The merged call drops the _c suffix and the channel argument, and reads the curve from the
  // first shader of the run, S000.
  const std::string one = surface_calls({gamma_on(0, 2.2f), gamma_on(1, 2.2f), gamma_on(2, 2.2f)});
  EXPECT_NE(one.find("    parametric_curve_1(S000_icc_g);\n"), std::string::npos) << one;
  EXPECT_EQ(one.find("_c("), std::string::npos) << one;
  // After other stages, the run's own uniforms are named.
  const vq_sptr<zi_array> ycbcr = zi_shader::create_ycbcr_to_rgb(1);
  const std::string later =
      surface_calls({ycbcr->_element(0), gamma_on(0, 1.8f), gamma_on(1, 1.8f), gamma_on(2, 1.8f), ycbcr->_element(1)});
  // The offset is shader 0 and the curves are 1 to 3, so the merged call uses S001. Merging does
  // not renumber what follows: the matrix keeps S004.
  EXPECT_NE(later.find("    parametric_curve_1(S001_icc_g);\n    Cs = Ci; Os = Oi;\n    mult_matrix33(S004_mat);"),
            std::string::npos)
      << later;
  const struct {
    const char* name;
    std::vector<vq_sptr<zi_object>> shaders;
  } kept[] = {
      {"curves differ", {gamma_on(0, 2.2f), gamma_on(1, 2.4f), gamma_on(2, 2.2f)}},
      {"channels out of order", {gamma_on(0, 2.2f), gamma_on(2, 2.2f), gamma_on(1, 2.2f)}},
      {"two channels", {gamma_on(0, 2.2f), gamma_on(1, 2.2f)}},
      {"functions differ", {gamma_on(0, 2.2f), gamma_on(1, 2.2f), gamma_on(2, 2.2f, "inv_parametric_curve_1_c")}},
  };
  for (const auto& k : kept) {
    const std::string calls = surface_calls(k.shaders);
    // In each row the first two shaders must still have calls of their own, with their channel
    // arguments, which a merged call would lack.
    EXPECT_NE(calls.find("(S000_channel,S000_icc_g);"), std::string::npos) << k.name << "\n" << calls;
    EXPECT_NE(calls.find("(S001_channel,S001_icc_g);"), std::string::npos) << k.name << "\n" << calls;
  }
}

TEST(Composer, UniformTypes) {
  vq_sptr<zi_sampler> rect = vq_sampler_create(nullptr, {0, 0}, {4, 4}, vq_pixel_format(0x22, 1, 0), 0, 0, 1, 1);
  // Zeros are enough here, because the type name follows from the element type, the count and, for
  // a sampler, its kind.
  const float f[16] = {};
  const int32_t i[4] = {};
  const uint32_t u[4] = {};
  const struct {
    vq_sptr<zi_value> value;
    const char* type;
  } rows[] = {
      {zi_value::create(vq_type_int32, i, 1), "int"},    {zi_value::create(vq_type_int32, i, 4), "ivec4"},
      {zi_value::create(vq_type_uint32, u, 2), "uvec2"}, {zi_value::create(vq_type_float32, f, 1), "float"},
      {zi_value::create(vq_type_float32, f, 3), "vec3"}, {zi_value::create(vq_type_float32, f, 6), "mat2x3"},
      {zi_value::create(vq_type_float32, f, 9), "mat3"}, {zi_value::create(vq_type_float32, f, 12), "mat3x4"},
      {zi_value::create(vq_type_float32, f, 16), "mat4"}, {vq_object_value(rect), "sampler2DRect"},
  };
  for (const auto& r : rows) EXPECT_STREQ(vq_uniform_glsl_type(r.value.get()), r.type);
}

TEST(ComposerDeath, UnsupportedUniformsStopTheProcess) {
  // In this style the child process runs the test again from its start instead of going on from a
  // bare fork, which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const float five[5] = {};
  EXPECT_DEATH(vq_uniform_glsl_type(zi_value::create(vq_type_float32, five, 5).get()), "unknown uniform type");
  EXPECT_DEATH(vq_uniform_glsl_type(zi_string::create("text").get()), "unknown uniform type");
  vq_sptr<zi_program> program = zi_program::create(
      zi_material::create(
          vq_array_of({zi_shader::create("vq_default", "five",
                                         vq_dict_of({{zi_string::create("v"), zi_value::create(vq_type_float32, five, 5)}}))}),
          0),
      nullptr, 0);
  // The program is built outside the death check, so creating it with a bad uniform must succeed;
  // the process stops only when the stage is composed.
  EXPECT_DEATH(zi_pco::compose_surface(program.get()), "unknown uniform type");
}

}  // namespace
