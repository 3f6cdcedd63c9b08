// Transform and orientation nodes: matrices, the filter and order they pass, output rectangles.
#include <gtest/gtest.h>

#include <cmath>

#include "effect_fixtures.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_transform.h"

namespace {

using effects::context_at;
using effects::input;
using effects::node_with;
using effects::sample_input;
using effects::sample_of;
using effects::test_image;

// Two doubles in one value, the shape the pivot, scale and translation inputs take.
vq_sptr<zi_value> pair(double x, double y) { return vq_value_of<double>({x, y}); }

// (x, y) under m.
std::pair<double, double> apply(const vq_matrix4& m, double x, double y) {
  // The fourth component is 1 so that the translation held in elements 3 and 7 of the row-major
  // matrix reaches the result.
  double v[4] = {x, y, 0, 1};
  // The same array is source and destination, so the product replaces the point in place.
  vq_matrix_mul_vec(v, 4, m.m, v);
  return {v[0], v[1]};
}

// The angle is in radians. Translation is not set here, and the default empty sample serves the
// tests that read only the matrix.
vq_sptr<zi_imgfx_node> xform(double px, double py, double angle, double sx, double sy,
                             const vq_sptr<zi_sample>& sample = zi_sample::empty_sample()) {
  return node_with("zi_xform_node", {sample_input(sample), input(zi_xform_node::kPivotKey(), pair(px, py)),
                                     input(zi_xform_node::kRotationKey(), vq_value_of<double>({angle})),
                                     input(zi_xform_node::kScaleKey(), pair(sx, sy))});
}

// With nothing but a sample connected, the matrix is the identity and the node passes the image on
// without wrapping it in an operation.
TEST(TransformNode, DefaultIsTheIdentityAndKeepsTheImageObject) {
  vq_sptr<zi_image> image = test_image(16, 9);
  vq_sptr<zi_imgfx_node> node = node_with("zi_xform_node", {sample_input(zi_sample::create_video(image))});
  EXPECT_TRUE(vq_matrix_is_identity(node->_transform(context_at(0)).m, 4));
  // Without a context the matrix is the identity even though pivot, rotation and scale are all
  // set.
  EXPECT_TRUE(vq_matrix_is_identity(xform(1, 1, 1, 2, 2)->_transform(nullptr).m, 4));
  vq_sptr<zi_sample> out = sample_of(node->_value(context_at(0)));
  ASSERT_TRUE(out);
  // Compares addresses: an equal copy of the image would fail.
  EXPECT_EQ(out->_video().get(), image.get());
}

TEST(TransformNode, ScalesAndRotatesAboutThePivotThenTranslates) {
  struct {
    double px, py, angle, sx, sy, x, y, ex, ey;
  } cases[] = {
      {1, 0, M_PI / 2, 1, 1, 1, 0, 1, 0},      // the pivot stays
      {1, 0, M_PI / 2, 1, 1, 2, 0, 1, 1},      // a quarter turn about it
      {0.5, 0.5, 0, 2, 2, 0.5, 0.5, 0.5, 0.5},
      {0.5, 0.5, 0, 2, 2, 1.5, 0.5, 2.5, 0.5},
  };
  for (const auto& c : cases) {
    auto [x, y] = apply(xform(c.px, c.py, c.angle, c.sx, c.sy)->_transform(context_at(0)), c.x, c.y);
    // The cosine of M_PI / 2 is not exactly zero in doubles, hence a tolerance instead of
    // equality.
    EXPECT_NEAR(x, c.ex, 1e-12);
    EXPECT_NEAR(y, c.ey, 1e-12);
  }
  vq_sptr<zi_imgfx_node> moved =
      node_with("zi_xform_node", {input(zi_xform_node::kTranslationKey(), pair(0.25, -0.5))});
  auto [x, y] = apply(moved->_transform(context_at(0)), 1, 1);
  EXPECT_DOUBLE_EQ(x, 1.25);
  EXPECT_DOUBLE_EQ(y, 0.5);
}

TEST(TransformNode, PassesTheContextFilterAndTimelineOrder) {
  vq_sptr<zi_image> image = test_image(16, 9);
  vq_matrix4 before = vq_matrix4_identity();
  before.m[3] = 1;  // an earlier move by (1, 0)
  // This image is already an operation, with filter 3, so the node has an earlier matrix to
  // combine with.
  vq_sptr<zi_image> moved = vq_image_xform(image, before.m, 3, 0);
  // Null options and an empty dictionary must both give filter 2 and the non-timeline order; only
  // the last case overrides them.
  struct {
    vq_sptr<zi_dict> options;
    int32_t filter;
    bool timeline;
  } cases[] = {
      {nullptr, 2, false},
      {zi_dict::create(), 2, false},
      {vq_dict_of({{zi_string::create("filter"), vq_value_of<int>({1})},
                   {zi_context::kIsTimelineKey(), vq_value_of<int>({1})}}),
       1, true},
  };
  for (const auto& c : cases) {
    vq_sptr<zi_imgfx_node> node = xform(0, 0, 0, 2, 2, zi_sample::create_video(image));
    // The scale of 2 keeps the matrix from being the identity, so the output video can be queried
    // as an operation.
    vq_sptr<zi_image_ops> ops = vq_query<zi_image_ops>(sample_of(node->_value(context_at(0, c.options)))->_video());
    ASSERT_TRUE(ops);
    EXPECT_EQ(ops->_filter(), c.filter);
    // On an operation, the timeline order puts the new scale after the old move.
    node = xform(0, 0, 0, 2, 2, zi_sample::create_video(moved));
    ops = vq_query<zi_image_ops>(sample_of(node->_value(context_at(0, c.options)))->_video());
    ASSERT_TRUE(ops);
    // The filter the operation already had wins over the context's 1 or 2.
    EXPECT_EQ(ops->_filter(), 3);
    // Element 3 is the x translation. Scaling after the move gives 2(x + 1) = 2x + 2, so 2;
    // scaling before it gives 2x + 1, so 1.
    EXPECT_EQ(ops->_xform()[3], c.timeline ? 2.0 : 1.0);
  }
}

// Flip negates x, flop negates y, and rotate counts clockwise quarter turns. The query gives
// access to orientation_matrix as well as the general node methods.
vq_sptr<zi_orientation_node> orientation(int flip, int flop, int rotate) {
  return vq_query<zi_orientation_node>(node_with(
      "zi_orientation_node", {input(zi_orientation_node::kFlipKey(), vq_value_of<int>({flip})),
                              input(zi_orientation_node::kFlopKey(), vq_value_of<int>({flop})),
                              input(zi_orientation_node::kRotateKey(), vq_value_of<int>({rotate}))}));
}

// Turns wrap around at four, so -1 and 3 share a matrix. In the last case the turn takes (x, y) to
// (y, -x) and the flip then negates x, giving (-y, -x); mirroring first would give (y, x).
TEST(OrientationNode, QuarterTurnsThenMirrorsOfTheTurnedPicture) {
  struct {
    int flip, flop, rotate;
    double m00, m01, m10, m11;
  } cases[] = {
      {0, 0, 1, 0, 1, -1, 0},    // clockwise
      {0, 0, -1, 0, -1, 1, 0},   // counter-clockwise
      {0, 0, 3, 0, -1, 1, 0},
      {0, 0, 2, -1, 0, 0, -1},
      {1, 0, 0, -1, 0, 0, 1},
      {0, 1, 0, 1, 0, 0, -1},
      {1, 0, 1, 0, -1, -1, 0},   // turned, then mirrored left to right
  };
  for (const auto& c : cases) {
    vq_matrix4 m = orientation(c.flip, c.flop, c.rotate)->orientation_matrix(context_at(0));
    const double expected[4] = {c.m00, c.m01, c.m10, c.m11};
    // Elements 0, 1, 4 and 5 are the upper left 2x2 block of the row-major 4x4 matrix.
    const double actual[4] = {m.m[0], m.m[1], m.m[4], m.m[5]};
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(actual[i], expected[i], 1e-15) << c.flip << c.flop << c.rotate << " element " << i;
  }
  // The orientation is applied by the effect, not reported as a transform.
  EXPECT_TRUE(vq_matrix_is_identity(orientation(1, 0, 1)->_transform(context_at(0)).m, 4));
}

TEST(OrientationNode, EffectUsesFilterZeroAndTimelineOrderWhateverTheContextSays) {
  vq_sptr<zi_image> image = test_image(16, 9);
  // Moves x by 1 and carries filter 1, order 0.
  vq_sptr<zi_image> moved = vq_image_xform(image, vq_matrix4{{1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}.m, 1, 0);
  vq_sptr<zi_dict> options = vq_dict_of({{zi_string::create("filter"), vq_value_of<int>({2})}});
  vq_sptr<zi_imgfx_node> node = node_with(
      "zi_orientation_node",
      {sample_input(zi_sample::create_video(image)), input(zi_orientation_node::kFlipKey(), vq_value_of<int>({1}))});
  vq_sptr<zi_image_ops> ops = vq_query<zi_image_ops>(sample_of(node->_value(context_at(0, options)))->_video());
  ASSERT_TRUE(ops);
  // The context's filter 2 is not used here.
  EXPECT_EQ(ops->_filter(), 0);
  node = node_with("zi_orientation_node", {sample_input(zi_sample::create_video(moved)),
                                           input(zi_orientation_node::kFlipKey(), vq_value_of<int>({1}))});
  ops = vq_query<zi_image_ops>(sample_of(node->_value(context_at(0, options)))->_video());
  // Mirroring after the move gives -(x + 1) = -x - 1, so element 3 is -1; the other order would
  // leave +1. No timeline key is set in the options.
  EXPECT_EQ(ops->_xform()[3], -1.0);  // the mirror applies after the earlier move
}

// Only the parity of the turn count matters: odd counts exchange width with height and x with y,
// even ones leave the rectangle alone.
TEST(OrientationNode, OddTurnsSwapTheOutputRectangle) {
  const vq_rectd hd{0, 0, 1920, 1080};
  vq_rectd turned = orientation(0, 0, 1)->_output_rect(hd, context_at(0));
  EXPECT_EQ(turned.width, 1080);
  EXPECT_EQ(turned.height, 1920);
  EXPECT_EQ(orientation(0, 0, 2)->_output_rect(hd, context_at(0)).width, 1920);
  // Without a context the rectangle stays as it is, even for an odd turn.
  EXPECT_EQ(orientation(0, 0, 1)->_output_rect(hd, nullptr).width, 1920);
  // A negative odd count must swap too; in C++ -3 % 2 is -1, so a parity test against 1 would miss
  // it.
  vq_rectd offset = orientation(0, 0, -3)->_output_rect({10, 20, 30, 40}, context_at(0));
  EXPECT_EQ(offset.x, 20);
  EXPECT_EQ(offset.y, 10);
  // The rotate input is present but holds null, which counts as no turn.
  vq_sptr<zi_imgfx_node> unset = node_with("zi_orientation_node", {input(zi_orientation_node::kRotateKey(), nullptr)});
  EXPECT_EQ(unset->_output_rect(hd, context_at(0)).width, 1920);
}

TEST(EffectNodes, InactiveNodesReturnTheirInputValueUntouched) {
  vq_sptr<zi_sample> sample = zi_sample::create_video(test_image(16, 9));
  for (const char* name : {"zi_xform_node", "zi_orientation_node", "zi_color_node", "zi_framing_node",
                           "zi_audio_gain_node"}) {
    // The pin is kept in a variable so that its own value can be compared with the node's result.
    vq_sptr<zi_vpin> in = sample_input(sample);
    vq_sptr<zi_imgfx_node> node = node_with(name, {in, input(zi_imgfx_node::kActiveKey(), vq_value_of<int>({0}))});
    ASSERT_TRUE(node) << name;
    // Pointer equality shows that no new sample is built around the input when the active key is
    // 0.
    EXPECT_EQ(node->_value(context_at(1)).get(), in->_value(nullptr).get()) << name;
  }
}

}  // namespace
