// Colour node: the colour matrix it hands to the image operation, entry by entry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect_fixtures.h"
#include "vqbase/vq_color_node.h"
#include "vqbase/vq_color_science.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image_ops.h"

namespace {

using effects::context_at;
using effects::input;
using effects::sample_input;
using effects::sample_of;
using effects::test_image;

// The key is held by reference, so a setting must not outlive the pointer it was built from.
struct setting {
  const vq_sptr<zi_string>& key;
  double value;
};

// The image the colour node makes of a plain image with the given inputs.
vq_sptr<zi_image> colored(const vq_sptr<zi_image>& image, std::initializer_list<setting> settings) {
  std::vector<vq_sptr<zi_vpin>> pins{sample_input(zi_sample::create_video(image))};
  for (const setting& s : settings) pins.push_back(input(s.key, vq_value_of<double>({s.value})));
  // items only borrows raw pointers for zi_array::create; pins owns the objects and stays in scope
  // until the node has been evaluated.
  std::vector<zi_object*> items;
  for (const auto& pin : pins) items.push_back(pin.get());
  vq_sptr<zi_color_node> node = zi_color_node::create(
      vq_dict_of({{zi_node::kInputsKey(), zi_array::create(items.data(), items.size())}}));
  return sample_of(node->_value(context_at(0)))->_video();
}

// The 16 entries of the colour matrix made for the settings (the identity when no operation was made).
std::vector<double> matrix_for(std::initializer_list<setting> settings) {
  vq_sptr<zi_image> image = test_image(16, 9);
  vq_sptr<zi_image_ops> ops = vq_query<zi_image_ops>(colored(image, settings));
  // This result doesn't tell a skipped operation from one with an identity matrix;
  // DefaultsReturnTheSameImageObject compares the image objects for that.
  if (!ops) return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return std::vector<double>(ops->_color_transform(), ops->_color_transform() + 16);
}

// Entries run row by row, with the offset in the fourth column. At full alpha, diagonal(1.1, -0.1,
// 1) takes a channel of 1 to 1.1 - 0.1 = 1 and a channel of 0 to -0.1.
std::vector<double> diagonal(double rgb, double offset, double alpha) {
  return {rgb, 0, 0, offset, 0, rgb, 0, offset, 0, 0, rgb, offset, 0, 0, 0, alpha};
}

// The 5000 K reference white as XYZ with Y = 1.
std::vector<double> reference_white_xyz() {
  const vq_uv uv = vq_blackbody_uv(5000);
  const vq_xy w = vq_uv_to_xy(uv.u, uv.v);
  // With Y = 1, X is x / y, and Z follows from x + y + z = 1.
  return {w.x / w.y, 1.0, (1 - w.x - w.y) / w.y};
}

// Equal weights of the channels relative to the reference white.
std::vector<double> saturation_matrix(double d, double e) {
  // The factor w[r] / w[c] amounts to dividing the input by the white, mixing, and multiplying the
  // white back in. The white maps to itself only if d + 2e = 1, as with 5/3 and -1/3. The offset
  // column and alpha row stay unscaled.
  const std::vector<double> w = reference_white_xyz();
  std::vector<double> m = {d, e, e, 0, e, d, e, 0, e, e, d, 0, 0, 0, 0, 1};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r * 4 + c] *= w[r] / w[c];
  return m;
}

// White-balance gains (X1/X0, Z1/Z0) from the 5000 K white to the target white.
std::pair<double, double> balance(double kelvin, double tint) {
  const vq_uv ref_uv = vq_blackbody_uv(5000);
  const vq_xy ref = vq_uv_to_xy(ref_uv.u, ref_uv.v);
  const vq_uv uv = vq_blackbody_uv(kelvin), n = vq_blackbody_uv_normal(kelvin);
  // The tint shifts the target in uv, before the conversion to xy, by minus one hundredth of the
  // normal per unit.
  const vq_xy target = vq_uv_to_xy(uv.u - tint / 100 * n.u, uv.v - tint / 100 * n.v);
  // Both whites are scaled to Y = 1, so Y needs no gain. At 5000 K and tint 0 both gains are 1.
  return {(target.x / target.y) / (ref.x / ref.y),
          ((1 - target.x - target.y) / target.y) / ((1 - ref.x - ref.y) / ref.y)};
}

std::vector<double> balance_matrix(double kelvin, double tint) {
  auto [x, z] = balance(kelvin, tint);
  return {x, 0, 0, 0, 0, 1, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
}

void expect_entries(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what) {
  ASSERT_EQ(actual.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " entry " << i;
}

TEST(ColorNode, DefaultsReturnTheSameImageObject) {
  vq_sptr<zi_image> image = test_image(16, 9);
  EXPECT_EQ(colored(image, {}).get(), image.get());
  // Opacity above 100 acts as full opacity, so 150 also leaves the image untouched.
  EXPECT_EQ(colored(image, {{zi_color_node::kOpacityKey(), 150}}).get(), image.get());
}

TEST(ColorNode, MatrixEntriesFollowEachInput) {
  using k = zi_color_node;
  const double third = 1.0 / 3;
  // The matrices are made in row order while the table is built, so the last row would show a
  // white kept from the rows before it. Black point b gives scale 1 + b/100 and offset -b/100,
  // with 80 limited to 50. Opacity 50 then halves everything: 1.1 to 0.55, -0.1 to -0.05.
  // Saturation s gives d = (1 + 2s)/3 and e = (1 - s)/3, so 2 gives 5/3 and -1/3, while -1 counts
  // as 0.
  struct {
    const char* what;
    std::vector<double> actual, expected;
  } cases[] = {
      {"white point 1", matrix_for({{k::kExposureKey(), 1}}), diagonal(2, 0, 1)},
      {"black point 10", matrix_for({{k::kBlackPointKey(), 10}}), diagonal(1.1, -0.1, 1)},
      {"black point 80 clamps", matrix_for({{k::kBlackPointKey(), 80}}), diagonal(1.5, -0.5, 1)},
      {"black point -10 lifts", matrix_for({{k::kBlackPointKey(), -10}}), diagonal(0.9, 0.1, 1)},
      {"opacity 50", matrix_for({{k::kOpacityKey(), 50}, {k::kBlackPointKey(), 10}}), diagonal(0.55, -0.05, 0.5)},
      {"opacity -10", matrix_for({{k::kOpacityKey(), -10}}), diagonal(0, 0, 0)},
      {"saturation 0", matrix_for({{k::kSaturationKey(), 0}}), saturation_matrix(third, third)},
      {"saturation -1", matrix_for({{k::kSaturationKey(), -1}}), saturation_matrix(third, third)},
      {"saturation 2", matrix_for({{k::kSaturationKey(), 2}}), saturation_matrix(5.0 / 3, -third)},
      {"temperature 3000", matrix_for({{k::kTemperatureKey(), 3000}}), balance_matrix(3000, 0)},
      {"temperature 500", matrix_for({{k::kTemperatureKey(), 500}}), balance_matrix(1000, 0)},
      {"tint 1", matrix_for({{k::kTintKey(), 1}}), balance_matrix(5000, 1)},
      {"temperature 3000 after other whites", matrix_for({{k::kTemperatureKey(), 3000}}), balance_matrix(3000, 0)},
  };
  for (const auto& c : cases) expect_entries(c.actual, c.expected, c.what);
}

TEST(ColorNode, WarmerTemperaturesRaiseRedAndLowerBlue) {
  // No node is built here: this checks the balance helper, from which other tests take their
  // expected gains, on both sides of the neutral 5000 K.
  auto [x, z] = balance(3000, 0);
  EXPECT_GT(x, 1.0);
  EXPECT_LT(z, 1.0);
  auto [cx, cz] = balance(8000, 0);
  EXPECT_LT(cx, 1.0);
  EXPECT_GT(cz, 1.0);
}

TEST(ColorNode, SaturationActsAfterWhiteBalanceAfterLevels) {
  using k = zi_color_node;
  auto [x, z] = balance(3000, 0);
  std::vector<double> m =
      matrix_for({{k::kTemperatureKey(), 3000}, {k::kSaturationKey(), 0}, {k::kExposureKey(), 1}});
  // S x (A x L): each output channel is the white-relative mean of the balanced, doubled channels.
  const std::vector<double> w = reference_white_xyz();
  // Levels and balance together scale the columns by 2x, 2 and 2z, and saturation 0 then takes a
  // third of each. Balancing after saturation would put the gains on the rows instead, and the
  // entries would differ.
  const std::vector<double> row = {2 * x / 3, 2.0 / 3, 2 * z / 3, 0};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(m[r * 4 + c], c < 3 ? row[c] * w[r] / w[c] : row[c], 1e-9) << r << "," << c;
  EXPECT_EQ(m[15], 1.0);
}

TEST(ColorNode, SaturationZeroTurnsColoursToTheReferenceWhitesGrey) {
  using k = zi_color_node;
  const std::vector<double> m = matrix_for({{k::kSaturationKey(), 0}});
  const std::vector<double> w = reference_white_xyz();
  // Reddish, greenish and bluish XYZ colours all land on the white's chromaticity.
  const double colours[][3] = {{0.41, 0.21, 0.02}, {0.36, 0.72, 0.12}, {0.18, 0.07, 0.95}};
  // Each output is w[r] times the mean of v[c] / w[c], one factor shared by all three rows.
  // Dividing by out[1] cancels it, and w[1] is 1, so the ratios must equal w[0] and w[2].
  for (const auto& v : colours) {
    double out[3];
    for (int r = 0; r < 3; ++r) out[r] = m[r * 4] * v[0] + m[r * 4 + 1] * v[1] + m[r * 4 + 2] * v[2];
    EXPECT_NEAR(out[0] / out[1], w[0], 1e-9);
    EXPECT_NEAR(out[2] / out[1], w[2], 1e-9);
  }
}

TEST(ColorNode, WithoutAContextEveryInputCountsAsMissing) {
  vq_sptr<zi_color_node> node = zi_color_node::create(nullptr);
  vq_matrix4 m = node->color_matrix(nullptr);
  for (double e : m.m) EXPECT_EQ(e, 0.0);  // no opacity value: fully transparent
  // The effect still returns a sample, but one without an image, unlike the defaults under a real
  // context, which pass the input image through.
  vq_sptr<zi_sample> out = sample_of(node->_effect(nullptr));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->_video(), nullptr);
}

}  // namespace
