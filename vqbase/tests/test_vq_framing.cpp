// Framing node: crop rectangles, the fit matrix, preview highlighting.
#include <gtest/gtest.h>

#include <cmath>

#include "effect_fixtures.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_framing.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_matrix.h"

namespace {

using effects::context_at;
using effects::input;
using effects::node_with;
using effects::sample_input;
using effects::sample_of;
using effects::test_image;

// Fractions of the frame cut off each side, in the order crop_input passes them on. On the wide
// image, 32/9 across, left = 0.25 moves the left edge by 8/9, from -16/9 to -8/9.
struct crop {
  double left, bottom, right, top;
};

vq_sptr<zi_vpin> crop_input(crop c) {
  return input(zi_framing_node::kCropKey(), vq_value_of<double>({c.left, c.bottom, c.right, c.top}));
}

// Both switches default to off, so a two-argument call tests the crop alone. The sample may be
// null, which the rectangle and transform tests use to run the node with no source.
vq_sptr<zi_framing_node> framing(const vq_sptr<zi_sample>& sample, crop c, int fit = 0, unsigned preview = 0) {
  return vq_query<zi_framing_node>(node_with(
      "zi_framing_node", {sample_input(sample), crop_input(c), input(zi_framing_node::kFitKey(), vq_value_of<int>({fit})),
                          input(zi_framing_node::kPreviewKey(), vq_value_of<unsigned>({preview}))}));
}

// The 16:9 image whose bounds are (-16/9, -1, 32/9, 2).
vq_sptr<zi_image> wide() { return test_image(16, 9); }

// Evaluates the node at time 0. The result is null when the image is not a zi_image_ops, so
// callers assert it before reading from it.
vq_sptr<zi_image_ops> framed(const vq_sptr<zi_framing_node>& node) {
  return vq_query<zi_image_ops>(sample_of(node->_value(context_at(0)))->_video());
}

// The expected values are mostly ninths, which a double cannot hold exactly, hence a tolerance in
// place of equality.
void expect_rect(const vq_rectd& r, double x, double y, double w, double h) {
  EXPECT_NEAR(r.x, x, 1e-12);
  EXPECT_NEAR(r.y, y, 1e-12);
  EXPECT_NEAR(r.width, w, 1e-12);
  EXPECT_NEAR(r.height, h, 1e-12);
}

TEST(FramingNode, DefaultNodeKeepsTheImageObject) {
  vq_sptr<zi_image> image = wide();
  vq_sptr<zi_imgfx_node> node = node_with("zi_framing_node", {sample_input(zi_sample::create_video(image))});
  EXPECT_EQ(sample_of(node->_value(context_at(0)))->_video().get(), image.get());
}

TEST(FramingNode, CropsFitAndCrossedEdges) {
  const double w = 32.0 / 9;
  struct {
    crop c;
    // scale is the smaller of frame width / crop width and frame height / crop height: a quarter
    // off every side gives min(2, 2) = 2, a quarter off left and right only gives min(2, 1) = 1.
    // In the crossed case the edges land at 0.7 and 0.3 of the width, and the result is the span
    // between them: it starts at 0.3 and is 0.4 wide.
    double x, y, width, height, scale;
  } cases[] = {
      {{0.25, 0, 0.25, 0}, -8.0 / 9, -1, 16.0 / 9, 2, 1},
      {{0.25, 0.25, 0.25, 0.25}, -8.0 / 9, -0.5, 16.0 / 9, 1, 2},
      {{0.5, 0, 0.5, 0}, 0, -1, 0, 2, 1},                         // no width: the height decides
      {{0.7, 0, 0.7, 0}, -16.0 / 9 + 0.3 * w, -1, 0.4 * w, 2, 1},  // crossed edges
  };
  for (const auto& c : cases) {
    vq_sptr<zi_framing_node> cut = framing(zi_sample::create_video(wide()), c.c);
    vq_sptr<zi_image_ops> ops = framed(cut);
    ASSERT_TRUE(ops);
    expect_rect(ops->_crop_info()->rect, c.x, c.y, c.width, c.height);
    EXPECT_TRUE(vq_matrix_is_identity(ops->_xform(), 4));
    expect_rect(cut->_output_rect(wide()->_viewport(), context_at(0)), c.x, c.y, c.width, c.height);

    // Fit changes the matrix and nothing else: the crop rectangle stays in source coordinates, so
    // the same four numbers are expected again.
    vq_sptr<zi_image_ops> fitted = framed(framing(zi_sample::create_video(wide()), c.c, 1));
    ASSERT_TRUE(fitted);
    const double* m = fitted->_xform();
    EXPECT_NEAR(m[0], c.scale, 1e-12);
    EXPECT_NEAR(m[5], c.scale, 1e-12);
    EXPECT_NEAR(m[3], 0, 1e-12);  // every crop here is centred
    EXPECT_NEAR(m[7], 0, 1e-12);
    expect_rect(fitted->_crop_info()->rect, c.x, c.y, c.width, c.height);
    EXPECT_EQ(fitted->_crop_info()->outside[3], 0.0);
  }
}

TEST(FramingNode, PreviewHighlightsTheCropAndIgnoresFit) {
  vq_sptr<zi_image> image = wide();
  vq_sptr<zi_image_ops> ops = framed(framing(zi_sample::create_video(image), {0.25, 0.25, 0.25, 0.25}, 1, 1));
  ASSERT_TRUE(ops);
  EXPECT_EQ(ops->_source().get(), image.get());
  expect_rect(ops->_crop_info()->rect, -8.0 / 9, -0.5, 16.0 / 9, 1);
  const vq_crop_info* info = ops->_crop_info();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(info->inside[i], 1.0);
  // 0.2f widened to double differs from the double 0.2, so an exact comparison has to start from
  // the float.
  EXPECT_EQ(info->outside[0], double(0.2f));
  EXPECT_EQ(info->outside[2], double(0.2f));
  EXPECT_EQ(info->outside[3], 1.0);
  // Fit is switched on here, and without preview this same crop would scale by 2.
  EXPECT_TRUE(vq_matrix_is_identity(ops->_xform(), 4));
}

TEST(FramingNode, ASampleWithoutImageComesBackItself) {
  vq_sptr<zi_sample> sample = zi_sample::create_video(nullptr);
  for (unsigned preview : {0u, 1u}) {
    vq_sptr<zi_framing_node> node = framing(sample, {0.1, 0.1, 0.1, 0.1}, 1, preview);
    EXPECT_EQ(sample_of(node->_value(context_at(0))).get(), sample.get());
  }
}

// The crop leaves (0, 0, 2, 2) of a 4 by 2 frame. The scale is min(4 / 2, 2 / 2) = 1, so only a
// shift remains.
TEST(FramingNode, TransformFitsTheSourceRectangleWithoutAnImage) {
  vq_sptr<zi_framing_node> node = framing(zi_sample::create_video(nullptr), {0, 0, 0.5, 0}, 1);
  vq_sptr<zi_dict> options =
      vq_dict_of({{zi_framing_node::kSrcRectKey(), vq_value_of<double>({0, 0, 4, 2})}});
  vq_matrix4 m = node->_transform(context_at(0, options));
  EXPECT_DOUBLE_EQ(m.m[0], 1);
  EXPECT_DOUBLE_EQ(m.m[3], 1);  // the crop's centre (1, 1) goes to the frame's centre (2, 1)
  EXPECT_DOUBLE_EQ(m.m[7], 0);
  EXPECT_TRUE(vq_matrix_is_identity(node->_transform(context_at(0)).m, 4));
  EXPECT_TRUE(vq_matrix_is_identity(node->_transform(nullptr).m, 4));
  EXPECT_TRUE(vq_matrix_is_identity(framing(nullptr, {0, 0, 0.5, 0}, 0)->_transform(context_at(0, options)).m, 4));
  // With an image the image's bounds are the frame.
  vq_sptr<zi_framing_node> imaged = framing(zi_sample::create_video(wide()), {0.25, 0.25, 0.25, 0.25}, 1);
  EXPECT_DOUBLE_EQ(imaged->_transform(context_at(0, options)).m[0], 2);
}

TEST(FramingNode, OutputRectWithoutContextIsUnchanged) {
  vq_sptr<zi_framing_node> node = framing(nullptr, {0.25, 0.25, 0.25, 0.25});
  expect_rect(node->_output_rect({1, 2, 3, 4}, nullptr), 1, 2, 3, 4);
  // Each side loses 0.25 * 4 = 1, which leaves a 2 by 2 rectangle at (1, 1).
  expect_rect(node->_cropped_rect({0, 0, 4, 4}, context_at(0)), 1, 1, 2, 2);
}

}  // namespace
