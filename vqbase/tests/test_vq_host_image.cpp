// Host images, the empty image and pixel sizes of viewports.
#include <gtest/gtest.h>

#include "movie_fixtures.h"
#include "picture_fixtures.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_host_image.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"

namespace {

using namespace picture_fixtures;

// Compares pixels read back from the engine with float RGBA pictures worked out by hand. gradient
// gives each pixel a colour that tells its position, so swapped or shifted rows show up; in an 8
// by 4 picture, pixel (2, 1) has red 0.25 and green 0.25. Most host-image tests wrap such a
// picture in an image, request a bitmap and compare it with the flipped picture, because the two
// store their rows in opposite order. The other tests cover pixel sizes, the empty image and
// loading from a path.
picture gradient(vq_v2u size, float blue) {
  picture p = blank(size);
  for (uint32_t y = 0; y < size.height; ++y)
    for (uint32_t x = 0; x < size.width; ++x) {
      float* c = p.at(x, y);
      c[0] = float(x) / float(size.width);
      c[1] = float(y) / float(size.height);
      c[2] = blue;
      c[3] = 1;
    }
  return p;
}

// Rows in the other order.
picture flipped(const picture& p) {
  // The copy supplies the size and storage; each row is then overwritten. With 4 rows, row 0
  // receives row 3.
  picture out = p;
  for (uint32_t y = 0; y < p.size.height; ++y)
    std::copy_n(p.at(0, p.size.height - 1 - y), p.size.width * 4, out.at(0, y));
  return out;
}

void expect_near(const picture& got, const picture& want) {
  // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test
  // carries on.
  ASSERT_EQ(got.rgba.size(), want.rgba.size());
  for (size_t i = 0; i < want.rgba.size(); ++i) ASSERT_NEAR(got.rgba[i], want.rgba[i], 2e-3) << i;
}

TEST(ImagePixelSize, ScalesWithTheViewportHeight) {
  auto sized = [](vq_v2u size, const double* bounds) {
    // The 4 extra bytes keep the buffer non-empty, and its data pointer usable, for the case with
    // width 0.
    std::vector<uint8_t> bytes(size_t(size.width) * size.height * 4 + 4);
    const vq_pixbuf b{bytes.data(), size.width * 4ull, vq_pixel_format(0x11, 1, 0), 0, 0, size.width, size.height};
    const vq_sptr<zi_dict> info =
        bounds ? vq_dict_of({{MediaVideoBoundsKey(), zi_value::create(vq_type_float64, bounds, 4)}}) : nullptr;
    return vq_image_from_pbo(vq_pbo_from_buffer(&b, info).get());
  };
  // An origin of (-8/9, -0.5) and a size of 16/9 by 1 centre the bounds on zero. With a height of
  // 1 the expected size is twice that of the image without bounds: 1080 becomes 2160, and the
  // width doubles along with it.
  const double one_high[4] = {-16.0 / 18, -0.5, 16.0 / 9, 1};
  struct {
    vq_sptr<zi_image> image;
    vq_v2u want;
  } cases[] = {
      {sized({1920, 1080}, nullptr), {1920, 1080}},
      {sized({1920, 1080}, one_high), {3840, 2160}},
      {sized({0, 1080}, nullptr), {0, 1080}},
      {nullptr, {0, 0}},
  };
  for (const auto& c : cases) {
    const vq_v2u s = vq_image_pixel_size(c.image.get());
    EXPECT_EQ(s.width, c.want.width);
    EXPECT_EQ(s.height, c.want.height);
  }
}

TEST(ImageEmpty, OneSharedImageWithoutPixels) {
  zi_image* empty = vq_image_empty();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty, vq_image_empty());
  EXPECT_EQ(empty->_size().width, 0u);
  EXPECT_FALSE(empty->_description());
  EXPECT_EQ(empty->_draw(nullptr), 22);
}

TEST(HostImage, BitmapsAreTopDownAndFoundAgainWhileAlive) {
  const picture p = gradient({8, 4}, 0.5f);
  const vq_sptr<zi_image> image = image_of(p, true);
  const vq_sptr<zi_host_bitmap> bitmap = vq_image_to_host_image(image.get(), {8, 4}, nullptr);
  ASSERT_TRUE(bitmap);
  expect_near(read(bitmap->_pbo()), flipped(p));
  EXPECT_FALSE(bitmap->_profile());
  EXPECT_EQ(vq_pixel_format_type(bitmap->_pbo()->_buffer().format), 0x22u);
  EXPECT_DOUBLE_EQ(bitmap->_point_size().width, 8);
  EXPECT_DOUBLE_EQ(bitmap->_point_size().height, 4);
  // The same request while the bitmap lives: the same bitmap.
  EXPECT_EQ(vq_image_to_host_image(image.get(), {8, 4}, nullptr), bitmap);
  // The size is part of the request, so 16 by 8 gets its own bitmap while the first is still held.
  EXPECT_NE(vq_image_to_host_image(image.get(), {16, 8}, nullptr), bitmap);
  EXPECT_FALSE(vq_image_to_host_image(nullptr, {8, 4}, nullptr));
}

TEST(HostImage, ADeadBitmapIsMadeAgain) {
  const picture p = gradient({4, 2}, 1);
  const vq_sptr<zi_image> image = image_of(p, true);
  vq_sptr<zi_host_bitmap> first = vq_image_to_host_image(image.get(), {4, 2}, nullptr);
  ASSERT_TRUE(first);
  // Taken before the reset so that the bitmap's end can be observed. If the lookup behind
  // vq_image_to_host_image owned its bitmaps, this one would still be alive afterwards.
  const vq_sptr<zi_weak> weak = first->_weak();
  first.reset();
  EXPECT_FALSE(weak->_alive());
  const vq_sptr<zi_host_bitmap> again = vq_image_to_host_image(image.get(), {4, 2}, nullptr);
  ASSERT_TRUE(again);
  expect_near(read(again->_pbo()), flipped(p));
}

TEST(HostImage, ZeroSizesGiveThePlaceholder) {
  const vq_sptr<zi_image> image = image_of(gradient({8, 4}, 0), false);
  // One zero side is enough to get the placeholder.
  const vq_sptr<zi_host_bitmap> b = vq_image_to_host_image(image.get(), {0, 100}, nullptr);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->_pbo().get(), vq_host_image_placeholder());
  // The point size is square, 100 by 100, although the requested width was 0.
  EXPECT_DOUBLE_EQ(b->_point_size().width, 100);
  EXPECT_DOUBLE_EQ(b->_point_size().height, 100);
  const vq_pixbuf px = b->_pbo()->_buffer();
  ASSERT_TRUE(px.data);
  EXPECT_EQ(px.width, 1u);
  // The OR of the four bytes is 0 only when each of them is 0, so the single pixel is fully
  // transparent.
  EXPECT_EQ(px.data[0] | px.data[1] | px.data[2] | px.data[3], 0);
}

// A blend (the timeline's composite) needs its own render before the flipped
// operation over it can sample it.
TEST(HostImage, OfABlendShowsTheComposite) {
  const vq_v2u size{6, 4};
  const picture base = gradient(size, 0.25f);
  picture top = blank(size);
  // Steps one pixel at a time and sets only red and alpha; green and blue keep the values from
  // blank.
  for (size_t i = 0; i < top.rgba.size(); i += 4) {
    top.rgba[i] = 0.4f;
    top.rgba[i + 3] = 0.5f;
  }
  const vq_sptr<zi_value> one = vq_value_of<double>({1, 1, 1, 1});
  const vq_sptr<zi_image> blend =
      vq_image_blend(vq_array_of({image_of(base, true), image_of(top, true)}), vq_array_of({one, one}), nullptr);
  picture want = base;
  // i - i % 4 + 3 is the alpha of the pixel that value i belongs to: for i = 6 it is 7. The top
  // colour is added unscaled, as premultiplied colour requires. Blue, for example, becomes 0 + (1
  // - 0.5) * 0.25 = 0.125.
  for (size_t i = 0; i < want.rgba.size(); ++i) want.rgba[i] = top.rgba[i] + (1 - top.rgba[i - i % 4 + 3]) * base.rgba[i];
  const vq_sptr<zi_host_bitmap> b = vq_image_to_host_image(blend.get(), size, nullptr);
  ASSERT_TRUE(b);
  expect_near(read(b->_pbo()), flipped(want));
  // A colour matrix over the blend samples it the same way.
  const double half_red[16] = {0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  picture dimmed = want;
  // The matrix differs from identity only in its first entry, so red is halved and the rest stays.
  // This result comes from render, not a host bitmap, and is therefore compared unflipped.
  for (size_t i = 0; i < dimmed.rgba.size(); i += 4) dimmed.rgba[i] *= 0.5f;
  expect_near(render(vq_image_color_matrix(blend, half_red).get(), size, true), dimmed);
}

// The path argument wins over a path in the extra request.
TEST(ImageFromMedia, ThePathArgumentWins) {
  movie_fixtures::scratch_dir dir;
  auto flat = [](int w, int h) {
    movie_fixtures::still s{w, h, 3, "uint8", {}, 0, {}, false};
    s.values.assign(size_t(w) * h * 3, 0.5f);
    return s;
  };
  // The two files differ in width, so the size shows which one was opened: 2 for the path
  // argument, 6 if the extra request had won.
  ASSERT_TRUE(movie_fixtures::write_still(dir.file("small.png"), flat(2, 2)));
  ASSERT_TRUE(movie_fixtures::write_still(dir.file("wide.png"), flat(6, 2)));
  const vq_sptr<zi_dict> extra = vq_dict_of({{MediaPathKey(), zi_string::create(dir.file("wide.png").c_str())}});
  const vq_sptr<zi_image> image = vq_image_from_media(zi_string::create(dir.file("small.png").c_str()), extra, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->_size().width, 2u);
  EXPECT_EQ(image->_size().height, 2u);
}

}  // namespace
