/*
 * Checks how rectangles of an image's plane map to pixels, and how an image is turned back into a
 * pixel buffer. A patterned buffer is wrapped as a pbo and then as an image, and a bounds entry
 * picks the window of the plane to read. Pattern bytes follow from the pixel's position, so a
 * wrong offset or row stride shows up as a wrong value.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image.h"
#include "vqbase/vq_media_keys.h"

namespace {

const uint64_t kImageRGBA8 = vq_pixel_format(0x11, 1, 0);

// The buffer is described by the address of bytes. Members are destroyed in reverse order, so
// image and pbo go before that memory.
struct pattern_image {
  std::vector<uint8_t> bytes;
  vq_sptr<zi_pbo> pbo;
  vq_sptr<zi_image> image;
};
// Byte k of pixel (x, y) is x * 16 + y * 4 + k.
pattern_image make(vq_v2u size) {
  pattern_image p;
  p.bytes.resize(size.width * size.height * 4);
  for (uint32_t y = 0; y < size.height; ++y)
    for (uint32_t x = 0; x < size.width; ++x)
      for (uint32_t k = 0; k < 4; ++k) p.bytes[(y * size.width + x) * 4 + k] = uint8_t(x * 16 + y * 4 + k);
  const vq_pixbuf b{p.bytes.data(), size.width * 4ull, kImageRGBA8, 0, 0, size.width, size.height};
  p.pbo = vq_pbo_from_buffer(&b, {});
  p.image = vq_image_from_pbo(p.pbo.get());
  return p;
}

vq_sptr<zi_dict> bounds(vq_rectd r) {
  return vq_dict_of({{MediaVideoBoundsKey(), vq_value_of<double>({r.x, r.y, r.width, r.height})}});
}

TEST(ImageMapRect, PlaneRectanglesInPixelsSnappedToA4096th) {
  const vq_rectd viewport = vq_image_viewport_from_size({1920, 1080});
  const vq_rectd all = viewport;
  vq_rectf r = vq_image_map_rect({1920, 1080}, &viewport, &all);
  EXPECT_EQ(r.x, 0.f);
  EXPECT_EQ(r.y, 0.f);
  EXPECT_EQ(r.width, 1920.f);
  EXPECT_EQ(r.height, 1080.f);
  // The plane is 2 units high over 1080 pixels, so a unit is 540 pixels: (0 + 16/9) * 540 = 960
  // and (0 + 1) * 540 = 540.
  const vq_rectd top_right{0, 0, 16.0 / 9, 1};
  r = vq_image_map_rect({1920, 1080}, &viewport, &top_right);
  EXPECT_EQ(r.x, 960.f);
  EXPECT_EQ(r.y, 540.f);
  EXPECT_EQ(r.width, 960.f);
  EXPECT_EQ(r.height, 540.f);
  const vq_rectd third{-1, -1, 1.0 / 3, 1};
  r = vq_image_map_rect({2, 2}, &third, &third);  // 2 / (1/3) = 6.000000000000001 pixels a unit
  EXPECT_EQ(r.width, 2.f);
}

TEST(ImageToPbo, AWholePixelWindowAtScaleOneIsAViewOfTheBuffer) {
  const pattern_image p = make({8, 4});
  EXPECT_FALSE(vq_image_to_pbo(p.image.get(), {0, 4}, {}));
  EXPECT_EQ(vq_image_to_pbo(p.image.get(), {8, 4}, {}), p.pbo);  // the buffer itself

  // The right half of the plane, (0, -1, 2, 2), asked for as 4 x 4: columns 4..7 of the source.
  vq_sptr<zi_pbo> half = vq_image_to_pbo(p.image.get(), {4, 4}, bounds({0, -1, 2, 2}));
  ASSERT_TRUE(half);
  // The view counts its own columns from 0, although its first one is source column 4.
  const vq_pbo_geometry g = vq_pbo_geometry_of(half->_info().get());
  EXPECT_EQ(g.origin.x, 0);
  EXPECT_EQ(g.size.width, 4u);
  const vq_pixbuf b = half->_buffer();
  ASSERT_TRUE(b.data);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(b.data[y * b.row_bytes + x * 4], uint8_t((x + 4) * 16 + y * 4));

  // Shown shifted right by two pixels: zeros where the image is not.
  vq_sptr<zi_pbo> shifted = vq_image_to_pbo(p.image.get(), {8, 4}, bounds({-2.5, -1, 4, 2}));
  // The window starts at -2.5 and the image at -2. Half a unit at 2 pixels a unit is one column,
  // so output column 0 is empty and column 1 shows source column 0.
  const vq_pixbuf s = shifted->_buffer();
  ASSERT_TRUE(s.data);
  for (uint32_t x = 0; x < 8; ++x)
    EXPECT_EQ(s.data[x * 4 + 3], x < 1 ? 0 : uint8_t((x - 1) * 16 + 3)) << x;
}

TEST(ImageToPbo, NothingToShowGivesZerosOfTheRequestedSize) {
  const pattern_image p = make({8, 4});
  // No image, an image of no buffer, and a window starting at 10 on a plane that ends at 2.
  for (const vq_sptr<zi_pbo>& zeros : {vq_image_to_pbo(nullptr, {6, 3}, {}),
                                       vq_image_to_pbo(vq_image_from_pbo(nullptr).get(), {6, 3}, {}),
                                       vq_image_to_pbo(p.image.get(), {6, 3}, bounds({10, 10, 4, 2}))}) {
    ASSERT_TRUE(zeros);
    const vq_pixbuf b = zeros->_buffer();
    ASSERT_TRUE(b.data);
    EXPECT_EQ(b.width, 6u);
    EXPECT_EQ(b.height, 3u);
    for (uint32_t y = 0; y < 3; ++y)
      for (uint64_t n = 0; n < 6ull * vq_pixel_format_bytes_per_pixel(b.format); ++n) EXPECT_EQ(b.data[y * b.row_bytes + n], 0);
  }
}

}  // namespace
