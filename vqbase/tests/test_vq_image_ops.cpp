// Images of pixel buffers and image operations: fields, merge rules, crops and uniqueness.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "effect_fixtures.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_media_keys.h"

namespace {

using effects::test_image;

struct m4 {
  double m[16];
};

m4 identity() {
  m4 r;
  vq_matrix_identity(r.m, 4);
  return r;
}

m4 scaled(double sx, double sy, double tx = 0, double ty = 0) {
  m4 r = identity();
  r.m[0] = sx, r.m[5] = sy, r.m[3] = tx, r.m[7] = ty;
  return r;
}

m4 product(const m4& a, const m4& b) {
  m4 r;
  vq_matrix_mul(r.m, 4, a.m, b.m);
  return r;
}

void expect_matrix(const double* actual, const m4& expected) {
  for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(actual[i], expected.m[i]) << "element " << i;
}

vq_sptr<zi_image_ops> ops_of(const vq_sptr<zi_image>& image) { return vq_query<zi_image_ops>(image); }

TEST(Image, ViewportFollowsTheAspectRatio) {
  vq_rectd v = vq_image_viewport_from_size({1920, 1080});
  EXPECT_DOUBLE_EQ(v.x, -16.0 / 9);
  EXPECT_DOUBLE_EQ(v.y, -1);
  EXPECT_DOUBLE_EQ(v.width, 32.0 / 9);
  EXPECT_DOUBLE_EQ(v.height, 2);
  vq_rectd none = vq_image_viewport_from_size({0, 1080});
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.height, 0);

  vq_sptr<zi_image> image = test_image(16, 9);
  EXPECT_EQ(image->_size().width, 16u);
  EXPECT_EQ(image->_size().height, 9u);
  EXPECT_DOUBLE_EQ(image->_viewport().width, 32.0 / 9);
  EXPECT_EQ(test_image(16, 9).get(), image.get());  // one image per buffer descriptor
  EXPECT_EQ(vq_image_from_pbo(nullptr)->_size().width, 0u);
}

TEST(Image, BoundsInTheBufferInformationWin) {
  std::vector<uint8_t> pixels(8 * 4 * 4);
  const vq_pixbuf buffer{pixels.data(), 8 * 4, vq_pixel_format(0x11, 1, 0), 0, 0, 8, 4};
  vq_sptr<zi_pbo> pbo =
      vq_pbo_from_buffer(&buffer, vq_dict_of({{MediaVideoBoundsKey(), vq_value_of<double>({-1, -0.5, 2, 1})}}));
  vq_rectd v = vq_image_from_pbo(pbo.get())->_viewport();
  EXPECT_EQ(v.x, -1);
  EXPECT_EQ(v.height, 1);
}

TEST(Image, ThreadsDescribingOneImageAtOnceAgree) {
  std::vector<uint8_t> pixels(64 * 36 * 4);
  const vq_pixbuf buffer{pixels.data(), 64 * 4, vq_pixel_format(0x11, 1, 0), 0, 0, 64, 36};
  vq_sptr<zi_image> image = vq_image_from_pbo(vq_pbo_from_buffer(&buffer, nullptr).get());
  std::vector<std::thread> threads;
  std::vector<double> widths(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { widths[i] = image->_viewport().width; });
  for (auto& t : threads) t.join();
  for (double w : widths) EXPECT_DOUBLE_EQ(w, 2.0 * 64 / 36);
}

TEST(ImageOps, IdentityMatricesAndAFilterAloneReturnTheImage) {
  vq_sptr<zi_image> image = test_image(16, 9);
  m4 near_identity = identity();
  near_identity.m[0] = 1 + 1e-8;
  EXPECT_EQ(vq_image_color_matrix(image, identity().m).get(), image.get());
  EXPECT_EQ(vq_image_color_matrix(image, near_identity.m).get(), image.get());
  EXPECT_EQ(vq_image_color_matrix(image, nullptr).get(), image.get());
  EXPECT_EQ(vq_image_xform(image, identity().m, 2, 1).get(), image.get());
  EXPECT_EQ(zi_image_ops::image_ops_create(image, nullptr, nullptr, nullptr, nullptr, 3).get(), image.get());
  EXPECT_EQ(vq_image_color_matrix(nullptr, scaled(2, 2).m), nullptr);
  EXPECT_EQ(vq_image_xform(nullptr, scaled(2, 2).m, 0, 0), nullptr);
  EXPECT_EQ(vq_image_crop(nullptr, nullptr, {0, 0, 1, 1}), nullptr);
}

TEST(ImageOps, ColourMatricesMultiplyOnOneOperationOverTheFirstSource) {
  vq_sptr<zi_image> image = test_image(16, 9);
  const m4 m1 = scaled(2, 3, 0.1), m2 = scaled(5, 7, 0, 0.2);
  vq_sptr<zi_image_ops> ops = ops_of(vq_image_color_matrix(vq_image_color_matrix(image, m1.m), m2.m));
  ASSERT_TRUE(ops);
  EXPECT_EQ(ops->_source().get(), image.get());
  expect_matrix(ops->_color_transform(), product(m2, m1));
  expect_matrix(ops->_xform(), identity());
}

TEST(ImageOps, TransformsMergeByTheOrderFlagAndKeepTheFirstFilter) {
  vq_sptr<zi_image> image = test_image(16, 9);
  const m4 x = scaled(2, 2, 1), m = scaled(1, -1, 0, 3);
  vq_sptr<zi_image> first = vq_image_xform(image, x.m, 1, 0);
  ASSERT_EQ(ops_of(first)->_filter(), 1);
  struct {
    int32_t order;
    m4 expected;
  } cases[] = {{1, product(m, x)}, {0, product(x, m)}};
  for (const auto& c : cases) {
    vq_sptr<zi_image_ops> merged = ops_of(vq_image_xform(first, m.m, 2, c.order));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->_source().get(), image.get());
    EXPECT_EQ(merged->_filter(), 1);
    expect_matrix(merged->_xform(), c.expected);
  }
}

TEST(ImageOps, EqualDescriptorsGiveOneObject) {
  vq_sptr<zi_image> image = test_image(16, 9);
  const m4 m = scaled(2, 2);
  vq_sptr<zi_image> a = vq_image_color_matrix(image, m.m);
  vq_sptr<zi_image> b = vq_image_color_matrix(image, m.m);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(vq_image_color_matrix(image, scaled(3, 3).m).get(), a.get());
}

TEST(ImageOps, CoveringCropReturnsTheImageWithoutItsTransform) {
  vq_sptr<zi_image> image = test_image(16, 9);
  const vq_rectd v = image->_viewport();
  const m4 shift = scaled(1, 1, 0.5);
  EXPECT_EQ(vq_image_crop(image, shift.m, v).get(), image.get());
  EXPECT_EQ(vq_image_crop(image, shift.m, {v.x - 1, v.y - 1, v.width + 2, v.height + 2}).get(), image.get());

  const vq_rectd inner{v.x + 0.25, v.y, v.width / 2, v.height};
  vq_sptr<zi_image_ops> cropped = ops_of(vq_image_crop(image, shift.m, inner));
  ASSERT_TRUE(cropped);
  const vq_crop_info* info = cropped->_crop_info();
  EXPECT_EQ(info->rect.x, inner.x);
  EXPECT_EQ(info->rect.width, inner.width);
  EXPECT_EQ(info->inside[0], 1);
  EXPECT_EQ(info->inside[3], 1);
  EXPECT_EQ(info->outside[3], 0);
  expect_matrix(cropped->_xform(), shift);
  EXPECT_EQ(cropped->_filter(), 0);
}

TEST(ImageOps, CropInformationAlwaysWrapsTheImage) {
  vq_sptr<zi_image> image = test_image(16, 9);
  vq_sptr<zi_image> op = vq_image_color_matrix(image, scaled(2, 2).m);
  const vq_crop_info highlight{{0, 0, 1, 1}, {1, 1, 1, 1}, {0.2, 0.2, 0.2, 1}};
  vq_sptr<zi_image_ops> wrapped = ops_of(vq_image_crop_info(op, highlight));
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->_source().get(), op.get());
  EXPECT_EQ(wrapped->_crop_info()->outside[0], 0.2);
  expect_matrix(wrapped->_color_transform(), identity());
  // Without crop information an operation crops to its source's viewport.
  EXPECT_EQ(ops_of(op)->_crop_info()->rect.width, image->_viewport().width);
}

TEST(ImageOps, DestinationProfilesReplaceOrRemove) {
  vq_sptr<zi_image> image = test_image(16, 9);
  vq_sptr<zi_icc_profile> profile = vq_sptr<zi_icc_profile>::borrow(vq_icc_profile_builtin(1));
  ASSERT_TRUE(profile);
  EXPECT_EQ(vq_image_transform_color(image, nullptr).get(), image.get());
  vq_sptr<zi_image> converted = vq_image_transform_color(image, profile);
  ASSERT_TRUE(ops_of(converted));
  EXPECT_EQ(ops_of(converted)->_dst_profile().get(), profile.get());
  EXPECT_EQ(converted->_description()->_value_for_key(MediaVideoProfileKey()).get(),
            static_cast<zi_object*>(profile.get()));
  vq_sptr<zi_image_ops> removed = ops_of(vq_image_transform_color(converted, nullptr));
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->_dst_profile(), nullptr);
  EXPECT_EQ(removed->_source().get(), image.get());
  // A later colour matrix keeps the profile.
  EXPECT_EQ(ops_of(vq_image_color_matrix(converted, scaled(2, 2).m))->_dst_profile().get(), profile.get());
}

TEST(ImageOps, AnOperationDescribesItselfUprightWithTheSourceSize) {
  vq_sptr<zi_image> image = test_image(32, 16);
  vq_sptr<zi_image> op = vq_image_xform(image, scaled(2, 2).m, 2, 0);
  EXPECT_EQ(op->_size().width, 32u);
  EXPECT_EQ(op->_size().height, 16u);
  EXPECT_DOUBLE_EQ(op->_viewport().width, 4.0);
  vq_sptr<zi_dict> d = op->_description();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->value_as<zi_value>(MediaVideoOrientationKey())->element_as<unsigned>(0), 4u);
  EXPECT_EQ(d->value_as<zi_value>(MediaVideoSurfaceBackedKey())->element_as<unsigned>(0), 0u);
  EXPECT_EQ(d->_value_for_key(MediaPathKey()), nullptr);
  EXPECT_EQ(d->value_as<zi_value>(MediaVideoDimensionsKey())->element_as<unsigned>(0), 32u);
}

}  // namespace
