// Colour profiles turned into shader stages: which stages, in which order,
// with which uniforms.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_profile_stages.h"

namespace {

// Builds one tag element from a four-character signature and its values; the number of values
// decides which curve form the stages use.
vq_sptr<zi_icc_type> type(const char (&sig)[5], std::initializer_list<float> v) {
  return vq_icc_type_create(vq_icc_sig(sig), vq_value_of<float>(v));
}
// Samples x^1.8 at n even steps from 0 to 1, so n must be at least 2. Without monotonic, the
// middle sample is raised to 0.9: for n = 64, sample 32 goes from about 0.30 to 0.9 and sample 33
// drops back to about 0.31.
vq_sptr<zi_icc_type> curv_table(size_t n, bool monotonic = true) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = std::pow(float(i) / float(n - 1), 1.8f);
  if (!monotonic) v[n / 2] = 0.9f;
  return vq_icc_type_create(vq_icc_sig("curv"), zi_value::create(vq_type_float32, v.data(), v.size()));
}

using tags = std::vector<std::pair<const char*, vq_sptr<zi_icc_type>>>;

// A profile written with the engine's encoder and read back.
vq_sptr<zi_icc_profile> written(const tags& t) {
  std::vector<vq_sptr<zi_icc_tag>> list;
  for (const auto& [sig, element] : t) {
    // The tag list keeps just a pointer, so the four characters are copied into a terminated array
    // of five. Each signature must therefore have at least four characters.
    const char s[5] = {sig[0], sig[1], sig[2], sig[3], 0};
    list.push_back(vq_icc_tag_create(vq_icc_sig(s), element));
  }
  vq_sptr<zi_icc_profile> p = vq_icc_profile_from_tags(vq_array_from(list));
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(p && p->_valid());
  return p;
}

tags colorants() {
  return {{"rXYZ", type("XYZ ", {0.4361f, 0.2225f, 0.0139f})},
          {"gXYZ", type("XYZ ", {0.3851f, 0.7169f, 0.0971f})},
          {"bXYZ", type("XYZ ", {0.1431f, 0.0606f, 0.7141f})}};
}
// Takes a by value, so the caller's list stays as it was. Tags of b follow those of a, and
// duplicates are not merged.
tags plus(tags a, const tags& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives an empty string for an element that is no shader or has no function, so a comparison of
// names fails visibly instead of crashing.
std::string func(const vq_sptr<zi_array>& stages, uint64_t i) {
  vq_sptr<zi_shader> s = vq_query<zi_shader>(stages->_element(i));
  return s && s->func() ? s->func()->_characters() : "";
}
// A null array gives an empty list, the same as an array without stages. Tests that care about the
// difference check the pointer itself.
std::vector<std::string> funcs(const vq_sptr<zi_array>& stages) {
  std::vector<std::string> out;
  for (uint64_t i = 0; stages && i < stages->_count(); ++i) out.push_back(func(stages, i));
  return out;
}
// Reads a uniform as floats whatever its stored number type. A missing uniform gives an empty
// vector, so a test can check for absence, but indexing the result requires that the uniform
// exists. Values that hold objects are not copied; the sampler in SampledCurves is fetched by hand
// for that reason.
std::vector<float> uniform(const vq_sptr<zi_array>& stages, uint64_t i, const char* name) {
  vq_sptr<zi_shader> s = vq_query<zi_shader>(stages->_element(i));
  vq_sptr<zi_value> v = s && s->uniforms() ? s->uniforms()->value_as<zi_value>(zi_string::create(name)) : nullptr;
  std::vector<float> out(v ? v->_count() : 0);
  if (v && v->_type() != vq_type_objects) zi_value::copy_values(v.get(), vq_type_float32, 0, out.data(), out.size());
  return out;
}

// stderr of fn.
template <class Fn>
std::string warnings_of(Fn fn) {
  // Googletest allows one stderr capture at a time, so calls must not be nested. What fn prints is
  // returned and does not reach the console.
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}

TEST(ProfileStages, MatrixTrcWithParametricCurves) {
  // Each channel gets a different parameter count, so the stage names show which form was picked:
  // five values, one value, and three values, which use the four-value shader.
  const vq_sptr<zi_icc_profile> p = written(plus(colorants(), {{"rTRC", type("para", {2.4f, 1 / 1.055f, 0.055f / 1.055f, 1 / 12.92f, 0.04045f})},
                                                               {"gTRC", type("para", {2.2f})},
                                                               {"bTRC", type("para", {2.0f, 1.0f, 0.0f})}}));
  const vq_sptr<zi_array> in = profile_input_stages(p.get());
  EXPECT_EQ(funcs(in), (std::vector<std::string>{"parametric_curve_5_c", "parametric_curve_1_c", "parametric_curve_4_c",
                                                 "mult_matrix33"}));
  EXPECT_EQ(uniform(in, 0, "channel").size(), 1u);
  EXPECT_NEAR(uniform(in, 0, "icc_d")[0], 0.04045f, 1e-4);
  EXPECT_NEAR(uniform(in, 1, "icc_g")[0], 2.2f, 1e-4);
  // Three values: the fourth, c, is 0.
  EXPECT_EQ(uniform(in, 2, "icc_c"), std::vector<float>{0.f});
  // Stored row by row with one colorant per column: red's X, Y and Z land at indices 0, 3 and 6. A
  // transposed matrix would put 0.2225 at index 1 and fail here.
  const std::vector<float> m = uniform(in, 3, "mat");
  ASSERT_EQ(m.size(), 9u);
  EXPECT_NEAR(m[0], 0.4361f, 1e-4);  // rX
  EXPECT_NEAR(m[1], 0.3851f, 1e-4);  // gX
  EXPECT_NEAR(m[3], 0.2225f, 1e-4);  // rY

  const vq_sptr<zi_array> out = profile_output_stages(p.get());
  EXPECT_EQ(funcs(out), (std::vector<std::string>{"mult_matrix33", "inv_parametric_curve_5_c", "inv_parametric_curve_1_c",
                                                  "inv_parametric_curve_4_c"}));
  // The inverse changes piece where the forward curve's power part starts.
  EXPECT_NEAR(uniform(out, 1, "icc_t")[0], std::pow(0.04045 / 1.055 + 0.055 / 1.055, 2.4), 1e-6);
  EXPECT_TRUE(uniform(out, 2, "icc_t").empty());  // a plain gamma has one piece
  double M[9], I[9], product[9];
  const std::vector<float> inv = uniform(out, 0, "mat");
  vq_matrix_from_float(M, 3, m.data(), 3);
  vq_matrix_from_float(I, 3, inv.data(), 3);
  // Multiplied in double, so the tolerance of 1e-5 has to cover little more than the float
  // rounding of the two stored matrices. The product is the identity only if the output matrix
  // undoes the input one.
  vq_matrix_mul(product, 3, I, M);
  EXPECT_TRUE(vq_matrix_is_identity(product, 3) || std::fabs(product[0] - 1) < 1e-5);
  // Indices 0, 4 and 8 are the diagonal, which is where i % 4 is 0 in a 3 x 3 matrix.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(product[i], i % 4 == 0 ? 1 : 0, 1e-5);
  // Converting again finds the same stage objects.
  EXPECT_EQ(profile_input_stages(p.get())->_element(0), in->_element(0));
}

TEST(ProfileStages, WhichToneCurvesAreUsed) {
  // Two different exponents, so the icc_g uniform tells which set of tags the stages came from.
  const vq_sptr<zi_icc_type> g18 = type("para", {1.8f}), g22 = type("para", {2.2f});
  // Display curves win over the TRC tags.
  const vq_sptr<zi_icc_profile> both =
      written(plus(colorants(), {{"aarg", g18}, {"aagg", g18}, {"aabg", g18}, {"rTRC", g22}, {"gTRC", g22}, {"bTRC", g22}}));
  const vq_sptr<zi_array> in = profile_input_stages(both.get());
  // Three equal curves are not merged: there is one stage per channel and then the matrix. The
  // assertion also guards the indexing below.
  ASSERT_EQ(in->_count(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(uniform(in, i, "icc_g")[0], 1.8f, 1e-4);
  // Grey: one curve for all channels, identity colorants.
  const vq_sptr<zi_icc_profile> grey = written({{"kTRC", g22}});
  const vq_sptr<zi_array> gin = profile_input_stages(grey.get()), gout = profile_output_stages(grey.get());
  // The names lack the _c ending of the per-channel stages seen above, as a single stage covers
  // all channels here.
  EXPECT_EQ(funcs(gin), (std::vector<std::string>{"parametric_curve_1", "mult_matrix33"}));
  EXPECT_EQ(uniform(gin, 1, "mat"), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(funcs(gout), (std::vector<std::string>{"mult_matrix33", "inv_parametric_curve_1"}));
  EXPECT_EQ(uniform(gout, 0, "mat"), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(ProfileStages, SampledCurves) {
  struct {
    vq_sptr<zi_icc_type> curve;
    std::vector<std::string> input;
  } cases[] = {
      {type("curv", {0, 1}), {"mult_matrix33"}},
      {type("curv", {0, 0.5f}), {"point_curve_2", "mult_matrix33"}},
      {type("curv", {2.2f}), {"parametric_curve_1", "mult_matrix33"}},
      {curv_table(1024), {"point_curve", "mult_matrix33"}},
  };
  for (const auto& c : cases) {
    const vq_sptr<zi_array> in = profile_input_stages(written({{"kTRC", c.curve}}).get());
    EXPECT_EQ(funcs(in), c.input);
  }
  const vq_sptr<zi_array> two = profile_input_stages(written({{"kTRC", type("curv", {0, 0.5f})}}).get());
  EXPECT_EQ(uniform(two, 0, "lo"), std::vector<float>{0.f});
  EXPECT_NEAR(uniform(two, 0, "hi")[0], 0.5f, 1e-4);
  // 1024 points: a 1024 x 1 float texture.
  const vq_sptr<zi_array> table = profile_input_stages(written({{"kTRC", curv_table(1024)}}).get());
  EXPECT_EQ(uniform(table, 0, "n"), std::vector<float>{1024.f});
  vq_sptr<zi_shader> s = vq_query<zi_shader>(table->_element(0));
  // The uniform wraps an object and not numbers, so uniform() cannot read it and the sampler is
  // unwrapped here.
  vq_sptr<zi_sampler> sampler = vq_value_object<zi_sampler>(s->uniforms()->value_as<zi_value>(zi_string::create("icc_curv")));
  ASSERT_TRUE(sampler);
  EXPECT_EQ(sampler->_rect().width, 1024);
  EXPECT_EQ(sampler->_rect().height, 1);
  EXPECT_EQ(sampler->_format(), vq_pixel_format(vq_type_float32, 7, 0));
}

// Sampled curves invert on the output side: a gamma in the shader, a monotonic
// table through an inverse table. Only a table that turns back is refused.
TEST(ProfileStages, OutputSideInvertsSampledCurves) {
  std::string warned = warnings_of([] {
    const vq_sptr<zi_array> gamma =
        profile_output_stages(written(plus(colorants(), {{"rTRC", type("curv", {2.2f})},
                                                         {"gTRC", type("curv", {2.2f})},
                                                         {"bTRC", type("curv", {2.2f})}}))
                                  .get());
    EXPECT_EQ(funcs(gamma), (std::vector<std::string>{"mult_matrix33", "inv_parametric_curve_1_c",
                                                      "inv_parametric_curve_1_c", "inv_parametric_curve_1_c"}));
    // The inverse of a table is another table, so the stage has the same name as on the input
    // side, but its size is its own: 4096 entries for a curve of 1024 points.
    const vq_sptr<zi_array> table = profile_output_stages(written({{"kTRC", curv_table(1024)}}).get());
    EXPECT_EQ(funcs(table), (std::vector<std::string>{"mult_matrix33", "point_curve"}));
    EXPECT_EQ(uniform(table, 1, "n"), std::vector<float>{4096.f});
  });
  EXPECT_EQ(warned, "");
  warned = warnings_of([] {
    // The middle sample stands above the ones after it, so one output value would match several
    // inputs and there is no inverse.
    const vq_sptr<zi_icc_type> bent = curv_table(64, false);
    const vq_sptr<zi_array> out =
        profile_output_stages(written(plus(colorants(), {{"rTRC", bent}, {"gTRC", bent}, {"bTRC", bent}})).get());
    // The refused curves drop out while the matrix stays, so the result is still a usable array
    // and not null.
    EXPECT_EQ(funcs(out), (std::vector<std::string>{"mult_matrix33"}));
  });
  // One warning for each of the three channels. This message carries no line break, so the three
  // run together, unlike the unsupported-profile message below.
  EXPECT_EQ(warned,
            "warning: image_ops: Unsupported curve typewarning: image_ops: Unsupported curve typewarning: image_ops: "
            "Unsupported curve type");
}

TEST(ProfileStages, LutAtoBGivesItsCurvesAroundTheMatrix) {
  const vq_sptr<zi_icc_type> g = type("para", {2.0f});
  // Nine matrix entries, then three offsets. All twelve differ, so any swapped or transposed entry
  // shows up in the comparison.
  const vq_icc_matrix m{{1, 2, 3, 4, 5, 6, 7, 8, 9, 0.1f, 0.2f, 0.3f}};
  const vq_sptr<zi_icc_type> lut = vq_icc_lutAB_create(vq_array_of({g, g, g}), vq_array_of({g, g, g}), m);
  // The profile also has colorants and a grey curve, so finding the LUT's stages shows that 'A2B1'
  // takes precedence over them.
  const vq_sptr<zi_array> in = profile_input_stages(written(plus(colorants(), {{"A2B1", lut}, {"kTRC", g}})).get());
  std::vector<std::string> names = funcs(in);
  // Curves before and after the matrix stage, three a side.
  ASSERT_GE(names.size(), 7u);
  // When the name is absent, find returns the end and at equals the size, which the next assertion
  // catches before at is used as an index.
  const size_t at = size_t(std::find(names.begin(), names.end(), "mult_matrix44") - names.begin());
  ASSERT_LT(at, names.size());
  EXPECT_EQ(names.size() - at - 1, 3u);
  EXPECT_EQ(names.back(), "parametric_curve_1_c");
  const std::vector<float> mat = uniform(in, at, "mat");
  // Each row of three is padded with a 0 and the offsets form the fourth row: the 4 moves from
  // index 3 to 4, and the offset 0.1 from 9 to 12.
  const std::vector<float> want{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0.1f, 0.2f, 0.3f, 0};
  ASSERT_EQ(mat.size(), 16u);
  for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(mat[i], want[i], 1e-4) << i;
}

// A tag 'A2B1' that is not a lutAtoB is ignored (an all-zero matrix would turn
// every colour black); without other tags the profile is unsupported.
TEST(ProfileStages, UnsupportedProfiles) {
  // A valid element under the wrong signature. Its 2.2 differs from the 1.8 of the grey curve,
  // which is the one expected to be used.
  const vq_sptr<zi_icc_type> not_a_lut = type("para", {2.2f});
  const vq_sptr<zi_array> in =
      profile_input_stages(written(plus(colorants(), {{"A2B1", not_a_lut}, {"kTRC", type("para", {1.8f})}})).get());
  EXPECT_EQ(funcs(in), (std::vector<std::string>{"parametric_curve_1", "mult_matrix33"}));
  std::string warned = warnings_of([&] {
    EXPECT_FALSE(profile_input_stages(written({{"A2B1", not_a_lut}}).get()));
  });
  EXPECT_EQ(warned, "warning: image_ops: Unsupported color profile\n");
  warned = warnings_of([&] {
    // Colorants without any tone curve are not enough on either side: both calls return null and
    // each prints its own warning.
    const vq_sptr<zi_icc_profile> bare = written(colorants());
    EXPECT_FALSE(profile_input_stages(bare.get()));
    EXPECT_FALSE(profile_output_stages(bare.get()));
  });
  EXPECT_EQ(warned, "warning: image_ops: Unsupported color profile\nwarning: image_ops: Unsupported color profile\n");
}

// A parametric curve of a count the ICC functions do not have adds nothing, silently.
TEST(ProfileStages, ParametricCurveOfSixValuesGivesNoStage) {
  // Hands the tag to the stage code directly instead of going through the encoder and reader as
  // written() does. Only 'kTRC' is answered; every other tag is null, including the colorants.
  struct held_profile final : zi_icc_profile {
    // Held as a member because _tag returns a bare pointer, which must stay valid as long as the
    // profile does.
    vq_sptr<zi_icc_tag> k = vq_icc_tag_create(vq_icc_sig("kTRC"), vq_icc_type_create(vq_icc_sig("para"), vq_value_of<float>({1, 2, 3, 4, 5, 6})));
    held_profile() : zi_icc_profile(nullptr) {}
    zi_data* _data() const override { return nullptr; }
    zi_object* _reserved() const override { return nullptr; }
    zi_icc_tag* _tag(uint32_t s) const override { return s == vq_icc_sig("kTRC") ? k.get() : nullptr; }
    void* _colorspace() override { return nullptr; }
    zi_array* _tags() const override { return nullptr; }
    uint32_t _valid() const override { return 1; }
  };
  const vq_sptr<held_profile> p = vq_new<held_profile>();
  // Unlike a profile with no curve tag, this one counts as supported: the array holds the matrix
  // stage alone and nothing is printed.
  const std::string warned = warnings_of([&] { EXPECT_EQ(funcs(profile_input_stages(p.get())), std::vector<std::string>{"mult_matrix33"}); });
  EXPECT_EQ(warned, "");
}

}  // namespace
