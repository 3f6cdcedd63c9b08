// Images of pixel buffers and image operations: fields, merge rules, crops and uniqueness.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "effect_fixtures.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_draw.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_media_keys.h"

namespace {

using effects::test_image;

// A 4 x 4 matrix stored row by row, wrapped in a struct so that it can be returned and copied by
// value.
struct m4 {
  double m[16];
};

m4 identity() {
  m4 r;
  vq_matrix_identity(r.m, 4);
  return r;
}

// The offsets sit in the last column, at elements 3 and 7. Used on points they move x and y; used
// on colours they add a share of alpha to the first two channels, which makes the matrix more than
// a plain scale.
m4 scaled(double sx, double sy, double tx = 0, double ty = 0) {
  m4 r = identity();
  r.m[0] = sx, r.m[5] = sy, r.m[3] = tx, r.m[7] = ty;
  return r;
}

// The order of the arguments matters: the matrix that acts first goes on the right, so product(b,
// a) stands for a followed by b.
m4 product(const m4& a, const m4& b) {
  m4 r;
  vq_matrix_mul(r.m, 4, a.m, b.m);
  return r;
}

// EXPECT_DOUBLE_EQ allows a few units in the last place, so products may be rounded differently,
// but a swapped order or a missing factor still fails.
void expect_matrix(const double* actual, const m4& expected) {
  for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(actual[i], expected.m[i]) << "element " << i;
}

vq_sptr<zi_image_ops> ops_of(const vq_sptr<zi_image>& image) { return vq_query<zi_image_ops>(image); }

// The viewport is always 2 units high and centred on the origin, with the width following the
// aspect ratio: 2 * 1920 / 1080 = 32/9, starting at -16/9. A size with a zero side gives an empty
// rectangle, and a null buffer gives an image of size 0 rather than no image.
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

// Computed from the 8 x 4 size alone, the viewport would be (-2, -1, 4, 2). The expected x of -1
// and height of 1 can only come from the bounds entry.
TEST(Image, BoundsInTheBufferInformationWin) {
  std::vector<uint8_t> pixels(8 * 4 * 4);
  const vq_pixbuf buffer{pixels.data(), 8 * 4, vq_pixel_format(0x11, 1, 0), 0, 0, 8, 4};
  vq_sptr<zi_pbo> pbo =
      vq_pbo_from_buffer(&buffer, vq_dict_of({{MediaVideoBoundsKey(), vq_value_of<double>({-1, -0.5, 2, 1})}}));
  vq_rectd v = vq_image_from_pbo(pbo.get())->_viewport();
  EXPECT_EQ(v.x, -1);
  EXPECT_EQ(v.height, 1);
}

// Nothing asks this image for its viewport before the threads start, so the first request may come
// from several of them at once. Each thread writes its own element of widths, which has its full
// size beforehand, and the joins come before the reads; the test itself therefore needs no lock.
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

// An operation that would change nothing is not created, so callers can compare pointers to see
// whether anything happened. The comparison with the identity has a tolerance: a factor of 1 +
// 1e-8 still counts as one. A filter without a matrix, crop or profile has nothing to act on and
// is dropped too, and a null image gives null.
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

// The second call does not stack on the first: the matrices are multiplied and the source stays
// the original image. Here m2 after m1 gives scales of 10 and 21 and offsets of 5 * 0.1 = 0.5 and
// 0.2; the other order would give offsets of 0.1 and 3 * 0.2 = 0.6.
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
  // Both orders give scales of 2 and -2 and an x offset of 1, so only the y offset tells them
  // apart: m after x gives 3, x after m gives 2 * 3 = 6.
  const m4 x = scaled(2, 2, 1), m = scaled(1, -1, 0, 3);
  vq_sptr<zi_image> first = vq_image_xform(image, x.m, 1, 0);
  ASSERT_EQ(ops_of(first)->_filter(), 1);
  struct {
    int32_t order;
    m4 expected;
  } cases[] = {{1, product(m, x)}, {0, product(x, m)}};
  // Both cases start from the same first operation, so a merge has to return a new object and
  // leave its input as it was.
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
  // Both results are held while they are compared, so equal addresses mean one shared object and
  // not memory used again.
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(vq_image_color_matrix(image, scaled(3, 3).m).get(), a.get());
}

// An operation's descriptor names the operation itself, whichever arguments
// it was made with, and holds only the arguments given.
TEST(ImageOps, TheDescriptorOfAnOperationFindsThatOperation) {
  vq_sptr<zi_image> image = test_image(16, 9);
  vq_sptr<zi_icc_profile> profile = vq_sptr<zi_icc_profile>::borrow(vq_icc_profile_builtin(1));
  const vq_crop_info crop{{0, 0, 1, 1}, {1, 1, 1, 1}, {0.2, 0.2, 0.2, 1}};
  const m4 twice = scaled(2, 2), shift = scaled(1, 1, 0.5);
  vq_sptr<zi_image> colour = vq_image_color_matrix(image, twice.m);
  const struct {
    const char* name;
    vq_sptr<zi_image> op;
    // The colour case, for example, has the three fixed entries and its matrix, which makes 4.
    uint64_t entries;  // "$class", "image" and "filter" always
  } cases[] = {
      {"colour", colour, 4},
      {"transform with a filter", vq_image_xform(image, shift.m, 2, 0), 4},
      {"crop of an operation", vq_image_crop_info(colour, crop), 4},
      {"profile", vq_image_transform_color(image, profile), 4},
      {"everything", vq_image_transform_color(vq_image_xform(vq_image_crop_info(image, crop), shift.m, 1, 1), profile),
       7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ops_of(c.op));
    const vq_sptr<zi_dict> descriptor = c.op->_state();
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->_count(), c.entries);
    EXPECT_EQ(descriptor->_value_for_key(zi_image_ops::kImageKey()).get(),
              static_cast<zi_object*>(ops_of(c.op)->_source().get()));
    // Creating from the descriptor must return the living operation instead of a twin. The copy on
    // the next line shows that descriptors are matched by their contents and not by their address.
    EXPECT_EQ(zi_class::create_instance(descriptor).get(), static_cast<zi_object*>(c.op.get()));
    EXPECT_EQ(zi_class::create_instance(zi_instance::copy(descriptor)).get(), static_cast<zi_object*>(c.op.get()));
  }
  // And an operation first made from a descriptor is the one the functions meet.
  const m4 thrice = scaled(3, 3);
  // This has to spell out what vq_image_color_matrix would write, including the filter of 0,
  // because a descriptor with other entries would not be equal and would lead to a second object.
  vq_sptr<zi_object> made = zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_image_ops::kClassNameValue()},
                  {zi_image_ops::kImageKey(), image},
                  {zi_image_ops::kColorTransformKey(), zi_value::create(vq_type_float64, thrice.m, 16)},
                  {zi_image_ops::kFilterKey(), vq_value_of<int>({0})}}));
  ASSERT_TRUE(made);
  EXPECT_EQ(vq_image_color_matrix(image, thrice.m).get(), static_cast<zi_object*>(made.get()));
}

// A class declared in the operations' place later on (and taken back) is the
// one asked, even after the library's own class has served many requests.
TEST(ImageOps, AClassDeclaredInTheirPlaceIsAskedUntilTheOwnOneReturns) {
  // Reports the operations' class name, so declaring it takes over their entry in the registry. It
  // keeps the descriptor it was given and returns a fixed answer, which shows both that it was
  // asked and with what. The record is mutable because _create is const.
  struct stand_in final : zi_class {
    mutable vq_sptr<zi_dict> asked;
    vq_sptr<zi_image> answer;
    vq_sptr<zi_dict> _info() const override { return vq_class_info("zi_image_ops", "zi_instance", {}); }
    vq_sptr<zi_object> _create(const vq_sptr<zi_dict>& descriptor) const override {
      asked = descriptor;
      return answer;
    }
  };
  vq_sptr<zi_image> image = test_image(16, 9);
  const m4 twice = scaled(2, 2);
  vq_sptr<zi_image> own = vq_image_color_matrix(image, twice.m);
  ASSERT_TRUE(ops_of(own));
  // Holds on to the library's class while another one has its name, so that the same object can be
  // declared again at the end.
  const vq_sptr<zi_class> library = zi_class::find(zi_image_ops::kClassNameValue());

  vq_sptr<stand_in> replacement = vq_new<stand_in>();
  replacement->answer = test_image(4, 4);
  zi_class::declare(replacement.get());
  EXPECT_EQ(vq_image_color_matrix(image, twice.m).get(), replacement->answer.get());
  ASSERT_TRUE(replacement->asked);
  EXPECT_EQ(replacement->asked->_value_for_key(zi_image_ops::kImageKey()).get(), static_cast<zi_object*>(image.get()));

  // With no class under the name, the function returns null. Declaring the library's class again
  // matters beyond this test, since the registry is shared by the whole process. The last check
  // shows that the class still finds the operation it made earlier.
  zi_class::forget(zi_image_ops::kClassNameValue());
  EXPECT_FALSE(vq_image_color_matrix(image, twice.m));
  zi_class::declare(library.get());
  EXPECT_EQ(vq_image_color_matrix(image, twice.m).get(), own.get());
}

// A crop that covers the whole viewport removes nothing, so the image itself comes back and the
// matrix passed with it is not applied. Callers that need the transform in that case have to apply
// it separately.
TEST(ImageOps, CoveringCropReturnsTheImageWithoutItsTransform) {
  vq_sptr<zi_image> image = test_image(16, 9);
  const vq_rectd v = image->_viewport();
  const m4 shift = scaled(1, 1, 0.5);
  EXPECT_EQ(vq_image_crop(image, shift.m, v).get(), image.get());
  EXPECT_EQ(vq_image_crop(image, shift.m, {v.x - 1, v.y - 1, v.width + 2, v.height + 2}).get(), image.get());

  // Half the width starting 0.25 to the right ends at x = 0.25, well inside the right edge at
  // 16/9. The crop now cuts something, so an operation is made and the matrix is kept. The default
  // weights are 1 inside and 0 outside.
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

// Unlike colour matrices and transforms, crop information is not merged into an existing
// operation; that operation becomes the source of a new one. The wrapper's own colour matrix is
// the identity, because the inner operation already applies its matrix and a copy would apply it
// twice.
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

// A null profile means no conversion. On a plain image that changes nothing, so the image comes
// back. On a converted one it gives an operation over the same source without a destination
// profile, and not the source image itself.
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

// The size comes from the source even though the transform doubles the picture, and the viewport
// follows from that size: 2 * 32 / 16 = 4. The description states the operation's own orientation
// and is not surface-backed.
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

// What an operation's _draw hands the context: one item whose material is the stage list.
std::vector<std::string> stage_names(const vq_sptr<zi_image>& op) {
  // The context is made without a target and is used only to collect what _draw submits. Unless
  // there is exactly one item the list stays empty, which fails the comparison in the caller
  // instead of reading a missing element.
  _zi_dctx context(nullptr, op);
  EXPECT_EQ(context._submit(), 0);
  std::vector<std::string> out;
  if (context.items().size() != 1) return out;
  const vq_sptr<zi_material> material = context.items()[0].material;
  EXPECT_EQ(material->_flags(), kVqMaterialBlend);
  const vq_sptr<zi_array> shaders = material->_shaders();
  for (uint64_t i = 0; i < shaders->_count(); ++i) out.push_back(vq_query<zi_shader>(shaders->_element(i))->func()->_characters());
  return out;
}

TEST(ImageOpsDraw, StageListsInOrder) {
  // A surface-backed frame with a profile.
  std::vector<uint8_t> bytes(4 * 2 * 4);
  // Pixel values play no part here, since only the names of the stages are compared. The
  // surface-backed entry selects the longer sampling sequence, and the profile adds the stages in
  // input.
  const vq_pixbuf b{bytes.data(), 16, vq_pixel_format(0x11, 1, 0), 0, 0, 4, 2};
  zi_icc_profile* srgb = vq_icc_profile_builtin(3);
  const vq_sptr<zi_image> frame = vq_image_from_pbo(
      vq_pbo_from_buffer(&b, vq_dict_of({{MediaVideoSurfaceBackedKey(), vq_value_of<uint32_t>({1})},
                                         {MediaVideoProfileKey(), vq_sptr<zi_object>::borrow(srgb)}}))
          .get());
  const std::vector<std::string> input{"parametric_curve_5_c", "parametric_curve_5_c", "parametric_curve_5_c",
                                       "mult_matrix33"};
  auto joined = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const m4 dim = scaled(0.5, 0.5);
  EXPECT_EQ(stage_names(vq_image_crop_info(frame, {{-1, -0.5, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}})),
            joined({{"image_rect", "offset", "mult_matrix33"}, input, {"overlay"}}));
  // The whole picture kept as it is needs no crop stage; weighted, it does.
  // A matrix that only scales is a scale.
  EXPECT_EQ(stage_names(vq_image_color_matrix(frame, dim.m)),
            joined({{"image_rect", "offset", "mult_matrix33"}, input, {"color_scale"}}));
  // The offset of 0.25 lies off the diagonal, so the general matrix stage is needed in place of
  // the scale.
  EXPECT_EQ(stage_names(vq_image_color_matrix(frame, scaled(0.5, 0.5, 0.25).m)),
            joined({{"image_rect", "offset", "mult_matrix33"}, input, {"color_matrix"}}));
  const vq_rectd whole = frame->_viewport();
  EXPECT_EQ(stage_names(vq_image_crop_info(frame, {whole, {1, 1, 1, 0.5}, {0, 0, 0, 0}})),
            joined({{"image_rect", "offset", "mult_matrix33"}, input, {"overlay"}}));
  const vq_sptr<zi_image> to_srgb =
      vq_image_transform_color(vq_image_color_matrix(frame, dim.m), vq_sptr<zi_icc_profile>::borrow(srgb));
  // The colour scale sits after the input profile's curves and before the output's inverse curves,
  // so it works on the decoded values. Moving it to either end would change the resulting colours.
  EXPECT_EQ(stage_names(to_srgb),
            joined({{"image_rect", "offset", "mult_matrix33"}, input, {"color_scale", "mult_matrix33"},
                    {"inv_parametric_curve_5_c", "inv_parametric_curve_5_c", "inv_parametric_curve_5_c"}}));
  // A plain buffer: sample, matrix; a crop inside it keeps its stage.
  const vq_sptr<zi_image> plain = test_image(4, 2);
  EXPECT_EQ(stage_names(vq_image_color_matrix(plain, dim.m)), (std::vector<std::string>{"image", "color_scale"}));
  const vq_rectd v = plain->_viewport();
  EXPECT_EQ(stage_names(vq_image_crop_info(plain, {{v.x, v.y, v.width / 2, v.height}, {1, 1, 1, 1}, {0, 0, 0, 0}})),
            (std::vector<std::string>{"image", "overlay"}));
  EXPECT_EQ(vq_image_color_matrix(plain, dim.m)->_draw(nullptr), 22);
}

// The transform is handed over in the item's matrix, element for element, and the quad is placed
// by it.
TEST(ImageOpsDraw, TheTransformPlacesTheQuad) {
  const m4 moved = scaled(2, 2, 0.5, -1);
  _zi_dctx context(nullptr, vq_image_xform(test_image(4, 2), moved.m, 1, 1));
  ASSERT_EQ(context._submit(), 0);
  ASSERT_EQ(context.items().size(), 1u);
  expect_matrix(context.items()[0].matrix.m, moved);
}

TEST(Blend, PairsImagesWithAmounts) {
  const vq_sptr<zi_image> a = test_image(4, 2), b = test_image(8, 4), c = test_image(2, 2);
  const vq_sptr<zi_value> one = vq_value_of<double>({1, 1, 1, 1}), half = vq_value_of<double>({1, 1, 1, 0.5});
  // Three images, two amounts: the first two.
  const vq_sptr<zi_image_blend> two = vq_query<zi_image_blend>(vq_image_blend(vq_array_of({a, b, c}), vq_array_of({one, half}), nullptr));
  ASSERT_TRUE(two);
  // The number of pairs is the smaller of the two counts, so c is left out. An image with an
  // amount of all ones is stored as it is, which is why the first element is a itself. A single
  // such pair needs no blend and returns the image, and null images leave nothing to blend.
  EXPECT_EQ(two->_weighted_images()->_count(), 2u);
  EXPECT_EQ(two->_weighted_images()->_element(0), a);
  EXPECT_EQ(vq_image_blend(vq_array_of({a}), vq_array_of({one}), nullptr), a);
  EXPECT_FALSE(vq_image_blend(vq_array_of({nullptr, nullptr}), vq_array_of({one, one}), nullptr));
  // Modes are kept and make another object.
  const vq_sptr<zi_image> summed = vq_image_blend(vq_array_of({a, b}), vq_array_of({one, half}), vq_blend_mode_sum());
  EXPECT_NE(summed, two);
  EXPECT_EQ(vq_query<zi_image_blend>(summed)->_weighted_images()->_count(), 2u);
}

TEST(Blend, BoundsContainTheOrigin) {
  // Builds an image whose buffer has a given origin. The bytes are local to the lambda, and the
  // test reads only the origin and size of the results, not their pixels.
  auto at = [](vq_v2u size, vq_v2i origin) {
    std::vector<uint8_t> bytes(size_t(size.width) * size.height * 4);
    const vq_pixbuf b{bytes.data(), size.width * 4ull, vq_pixel_format(0x11, 1, 0), origin.x, origin.y, size.width,
                      size.height};
    return vq_image_from_pbo(vq_pbo_from_buffer(&b, nullptr).get());
  };
  const vq_sptr<zi_value> one = vq_value_of<double>({1, 1, 1, 1});
  // The bounds are the smallest box around both images and the point (0, 0). The second image of
  // the first case ends at 320 + 1280 = 1600 and 180 + 720 = 900, within 1920 x 1080. In the
  // second case both end at 110, so the box is 110 x 110 from the origin and not 10 x 10 at 100.
  struct {
    vq_sptr<zi_image> first, second;
    int32_t x, y;
    uint32_t w, h;
  } cases[] = {
      {at({1920, 1080}, {0, 0}), at({1280, 720}, {320, 180}), 0, 0, 1920, 1080},
      {at({10, 10}, {100, 100}), at({10, 10}, {100, 100}), 0, 0, 110, 110},
  };
  for (const auto& c : cases) {
    const vq_sptr<zi_image> blend = vq_image_blend(vq_array_of({c.first, c.second}), vq_array_of({one, one}), nullptr);
    const vq_sptr<zi_dict> d = blend->_description();
    // The starting values differ from every expected result, so a missing entry cannot pass
    // unnoticed.
    int32_t origin[2] = {-1, -1};
    uint32_t size[2] = {0, 0};
    zi_value::copy_values(d->value_as<zi_value>(MediaVideoOriginKey()).get(), vq_type_int32, 0, origin, 2);
    zi_value::copy_values(d->value_as<zi_value>(MediaVideoDimensionsKey()).get(), vq_type_uint32, 0, size, 2);
    EXPECT_EQ(origin[0], c.x);
    EXPECT_EQ(origin[1], c.y);
    EXPECT_EQ(size[0], c.w);
    EXPECT_EQ(size[1], c.h);
  }
}

TEST(Blend, DrawWithoutAContext) {
  const vq_sptr<zi_value> one = vq_value_of<double>({1, 1, 1, 1});
  const vq_sptr<zi_image> a = test_image(4, 2), b = test_image(8, 4);
  EXPECT_EQ(vq_image_blend(vq_array_of({a, b}), vq_array_of({one, one}), nullptr)->_draw(nullptr), 22);
  // vq_image_blend returns null when there are no images, so an empty blend has to be made from a
  // descriptor. It has nothing to draw and returns 0 even without a context, where the blend of
  // two images returns 22.
  const vq_sptr<zi_image> empty = vq_query<zi_image>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_image_blend::kClassNameValue()}})));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->_draw(nullptr), 0);
}

TEST(Scene, SizeIsTheCamerasAndArgumentsAreTyped) {
  const vq_sptr<zi_camera> camera = vq_camera_create({0, 0, 1}, {0, 0, 0}, {0, 1, 0}, 60, 320, 200, 0.1, 100);
  const vq_sptr<zi_image> image = test_image(4, 2);
  const vq_sptr<zi_image> scene = vq_image_from_scene(image, camera);
  ASSERT_TRUE(scene);
  // The size is the camera's 320 x 200 and not the 4 x 2 of the image being shown.
  EXPECT_EQ(scene->_size().width, 320u);
  EXPECT_EQ(scene->_size().height, 200u);
  EXPECT_EQ(scene->_description()->value_as<zi_value>(MediaVideoOrientationKey())->element_as<uint32_t>(0), 4u);
  EXPECT_EQ(scene->_draw(nullptr), 0);
  EXPECT_FALSE(vq_image_from_scene(nullptr, camera));
  // Swapped: each key answers only its own interface.
  const vq_sptr<zi_image> swapped = vq_query<zi_image>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_image_from_scene::kClassNameValue()},
                  {zi_image_from_scene::kDrawableKey(), camera},
                  {zi_image_from_scene::kCameraKey(), image}})));
  // An object of the wrong kind is treated as absent and does not make creation fail: without a
  // usable camera the size is 0, and the drawable is null.
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->_size().width, 0u);
  EXPECT_FALSE(vq_query<zi_image_from_scene>(swapped)->drawable());
}

}  // namespace
