// Pictures drawn on the GPU reuse render targets and pixel blocks frame after
// frame, and several renders may be in flight: no frame may show anything of
// another, whatever was drawn before it and however many are pending.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "../src/services/vq_half_pixels.h"
#include "gpu_fixtures.h"
#include "picture_fixtures.h"
#include "text_fixtures.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_text_render.h"

namespace image_render_tests {
namespace {

using picture_fixtures::picture;

const uint64_t kRGBA8 = vq_pixel_format(0x11, 1, 0);
const uint64_t kHalfRGBA = vq_pixel_format(0x22, 1, 0);

picture gradient(vq_v2u size, float blue) {
  picture p = picture_fixtures::blank(size);
  for (uint32_t y = 0; y < size.height; ++y)
    for (uint32_t x = 0; x < size.width; ++x) {
      float* c = p.at(x, y);
      c[0] = float(x) / size.width, c[1] = float(y) / size.height, c[2] = blue, c[3] = 1;
    }
  return p;
}

struct request {
  zi_image* image;
  vq_v2u size;
  uint64_t format;
  bool left_half;  // the image shown on the left: the right quarter shows nothing
};

vq_sptr<zi_pbo> draw(const request& r) {
  vq_rectd shown = vq_image_viewport_from_size(r.size);
  if (r.left_half) shown.width *= 2;
  return vq_image_to_pbo(r.image, r.size,
                         vq_dict_of({{MediaVideoBufferFormatKey(), vq_value_of<uint64_t>({r.format})},
                                     {MediaVideoBoundsKey(), vq_value_of<double>({shown.x, shown.y, shown.width, shown.height})}}));
}

std::vector<uint8_t> bytes_of(const vq_sptr<zi_pbo>& pbo) {
  const vq_pixbuf b = pbo ? pbo->_buffer() : vq_pixbuf_empty;
  std::vector<uint8_t> out;
  const uint64_t row = uint64_t(vq_pixel_format_bytes_per_pixel(b.format)) * b.width;
  for (uint32_t y = 0; b.data && y < b.height; ++y) out.insert(out.end(), b.data + y * b.row_bytes, b.data + y * b.row_bytes + row);
  return out;
}

// Two gradients of different sizes dissolved, and the colour operation drawn
// through it (red takes green, green half of red).
vq_sptr<zi_image> gradient_dissolve() {
  const vq_sptr<zi_image> a = picture_fixtures::image_of(gradient({12, 8}, 0.2f), true);
  const vq_sptr<zi_image> b = picture_fixtures::image_of(gradient({6, 4}, 0.9f), false);
  return vq_image_blend(vq_array_of({a, b}), vq_array_of({vq_value_of<double>({1, 1, 1, 0.4}), vq_value_of<double>({1, 1, 1, 0.6})}),
                        vq_blend_mode_sum());
}
constexpr double kRedGreenSwap[16] = {0, 1, 0, 0, 0.5, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(ImageRender, WhatTheImageDoesNotCoverIsTransparentAfterAFrameThatCoveredIt) {
  const vq_sptr<zi_image> image = picture_fixtures::image_of(gradient({8, 8}, 1), false);
  const picture full = picture_fixtures::read(draw({image.get(), {16, 16}, kRGBA8, false}));
  ASSERT_EQ(full.size.width, 16u);
  for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(full.at(x, 8)[3], 1.f) << x;
  const picture half = picture_fixtures::read(draw({image.get(), {16, 16}, kRGBA8, true}));
  ASSERT_EQ(half.size.width, 16u);
  for (uint32_t y = 0; y < 16; ++y) {
    EXPECT_EQ(half.at(2, y)[3], 1.f) << y;
    for (uint32_t x = 12; x < 16; ++x)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(half.at(x, y)[k], 0.f) << x << "," << y;
  }
}

TEST(ImageRender, AFrameIsTheSameWhateverWasDrawnBeforeAndWhileItWasPending) {
  const vq_sptr<zi_image> a = picture_fixtures::image_of(gradient({8, 6}, 0.25f), false);
  const vq_sptr<zi_image> b = picture_fixtures::image_of(gradient({5, 9}, 0.75f), true);
  // More sizes and formats than the renderer keeps targets for.
  const std::vector<request> requests = {
      {a.get(), {16, 12}, kRGBA8, false}, {b.get(), {10, 18}, kHalfRGBA, false}, {a.get(), {12, 12}, kRGBA8, true},
      {b.get(), {16, 12}, kRGBA8, true},  {a.get(), {7, 5}, kHalfRGBA, false},   {b.get(), {20, 4}, kRGBA8, false},
      {a.get(), {16, 12}, kHalfRGBA, true},
  };
  // Each read before the next is drawn.
  std::vector<std::vector<uint8_t>> one_by_one;
  for (const request& r : requests) {
    one_by_one.push_back(bytes_of(draw(r)));
    ASSERT_FALSE(one_by_one.back().empty());
  }
  // All asked for first, in the other order, then read.
  std::vector<vq_sptr<zi_pbo>> pending;
  for (auto r = requests.rbegin(); r != requests.rend(); ++r) pending.push_back(draw(*r));
  for (size_t i = 0; i < requests.size(); ++i)
    EXPECT_EQ(bytes_of(pending[requests.size() - 1 - i]), one_by_one[i]) << "request " << i;
}

TEST(ImageRender, APictureDrawnThroughAnotherDrawingMatchesItsReadBackDrawnAgain) {
  // A colour operation on a dissolve, scaled up: the dissolve is drawn first at
  // its own size and the operation samples that drawing on the GPU. The same
  // operation on the dissolve read back and made an image again must give the
  // same bytes.
  const vq_v2u size{24, 16};
  const vq_sptr<zi_image> dissolve = gradient_dissolve();
  for (const uint64_t format : {kHalfRGBA, kRGBA8}) {
    SCOPED_TRACE(format);
    const std::vector<uint8_t> through = bytes_of(draw({vq_image_color_matrix(dissolve, kRedGreenSwap).get(), size, format, false}));
    const vq_sptr<zi_pbo> drawn = draw({dissolve.get(), vq_image_pixel_size(dissolve.get()), kHalfRGBA, false});
    const vq_sptr<zi_image> again = vq_image_color_matrix(vq_image_from_pbo(drawn.get()), kRedGreenSwap);
    ASSERT_FALSE(through.empty());
    EXPECT_EQ(through, bytes_of(draw({again.get(), size, format, false})));
  }
}

TEST(ImageRender, FramesOfOnePictureDrawnThroughAnotherAskedWhileTheDrawThreadIsBusyAllFinish) {
  // Each frame draws the dissolve first, then the operation sampling it: the
  // second frame's dissolve is queued behind the first frame, which must not
  // take it for its own and wait for it.
  const vq_sptr<zi_image> dissolve = gradient_dissolve();
  const vq_sptr<zi_image> through = vq_image_color_matrix(dissolve, kRedGreenSwap);
  const request frame{through.get(), {24, 16}, kRGBA8, false};
  const std::vector<uint8_t> alone = bytes_of(draw(frame));
  ASSERT_FALSE(alone.empty());

  std::promise<void> release;
  std::thread busy([gate = release.get_future()] { gpu_fixtures::on_draw([&] { gate.wait(); }); });
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    release.set_value();
  });
  const vq_sptr<zi_pbo> first = draw(frame);
  const vq_sptr<zi_pbo> second = draw(frame);
  releaser.join();
  busy.join();
  auto read = std::async(std::launch::async, [&] { return std::pair{bytes_of(first), bytes_of(second)}; });
  if (read.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    ADD_FAILURE() << "the frames never finished drawing";
    std::_Exit(1);  // the DRAW thread waits for ever: nothing after would run
  }
  const auto [one, two] = read.get();
  EXPECT_EQ(one, alone);
  EXPECT_EQ(two, alone);
}

// A 12 x 8 gradient whose alpha grows across it, premultiplied; inverted
// turns its colours round first.
picture translucent_gradient(float first_alpha, float alpha_step, bool inverted) {
  picture veil = gradient({12, 8}, 0.6f);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 12; ++x) {
      float* c = veil.at(x, y);
      const float alpha = first_alpha + alpha_step * float(x);
      for (int k = 0; k < 3; ++k) c[k] = (inverted ? 1 - c[k] : c[k]) * alpha;
      c[3] = alpha;
    }
  return veil;
}

TEST(ImageRender, LayersReadBackAtEightBitsAreTheHalfFloatDrawingRounded) {
  // Read back at 8 bits, a picture matches its half-float drawing within a
  // level: a translucent pixel drawn at 8 bits rounds twice (its colour, then
  // times its alpha), the half-float drawing's own error is a tenth of a level.
  // Layers blended at 8 bits would round at each layer and drift further.
  const picture veil = translucent_gradient(0.15f, 0.07f, true);
  const vq_sptr<zi_image> over = vq_image_blend(
      vq_array_of({gradient_dissolve(), picture_fixtures::image_of(veil, true)}),
      vq_array_of({vq_value_of<double>({1, 1, 1, 1}), vq_value_of<double>({1, 1, 1, 0.8})}), nullptr);
  for (const vq_sptr<zi_image>& image : {over, vq_image_color_matrix(over, kRedGreenSwap)}) {
    const picture half = picture_fixtures::read(draw({image.get(), {24, 16}, kHalfRGBA, false}));
    const picture eight = picture_fixtures::read(draw({image.get(), {24, 16}, kRGBA8, false}));
    ASSERT_EQ(eight.size.width, 24u);
    ASSERT_EQ(half.size.width, 24u);
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 24; ++x)
        for (int k = 0; k < 4; ++k) {
          const float expected = std::clamp(half.at(x, y)[k], 0.f, 1.f);
          EXPECT_NEAR(eight.at(x, y)[k], expected, 1.1f / 255) << x << "," << y << " channel " << k;
        }
  }
}

// The first layer of a drawing is written as blending it over the cleared
// target would leave it: a translucent picture keeps its premultiplied colours
// (to half-float precision), drawn as it is or through a colour operation.
TEST(ImageRender, AFirstLayerIsWrittenAsItWouldBlendOverNothing) {
  const picture veil = translucent_gradient(0.1f, 0.075f, false);
  const vq_sptr<zi_image> veiled = picture_fixtures::image_of(veil, true);
  for (const vq_sptr<zi_image>& image : {veiled, vq_image_color_matrix(veiled, kRedGreenSwap)}) {
    const picture drawn = picture_fixtures::read(draw({image.get(), {12, 8}, kHalfRGBA, false}));
    ASSERT_EQ(drawn.size.width, 12u);
    const bool swapped = image != veiled;
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 12; ++x) {
        const float* v = veil.at(x, y);
        const float expected[4] = {swapped ? v[1] : v[0], swapped ? 0.5f * v[0] : v[1], v[2], v[3]};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(drawn.at(x, y)[k], expected[k], 2e-3f) << x << "," << y << " " << k;
      }
  }
}

// A layer over a dissolve at the blend's own size: the dissolve's images add
// up in the blend's target itself. At 8 bits that gives the bytes of the
// dissolve drawn apart with the layer laid over it; in half float, values
// within a unit in the last place (the sum drawn apart is unpremultiplied and
// multiplied again when it is laid down).
TEST(ImageRender, ALayerOverADissolveMatchesTheDissolveDrawnApart) {
  const vq_sptr<zi_image> dissolve = gradient_dissolve();
  const vq_sptr<zi_image> veil = picture_fixtures::image_of(translucent_gradient(0.15f, 0.07f, true), true);
  const vq_v2u size = vq_image_pixel_size(dissolve.get());
  ASSERT_EQ(size.width, 12u);
  const auto over = [&](const vq_sptr<zi_image>& below) {
    return vq_image_blend(vq_array_of({below, veil}),
                          vq_array_of({vq_value_of<double>({1, 1, 1, 1}), vq_value_of<double>({1, 1, 1, 0.8})}), nullptr);
  };
  const vq_sptr<zi_pbo> apart = draw({dissolve.get(), size, kHalfRGBA, false});
  const vq_sptr<zi_image> laid = over(vq_image_from_pbo(apart.get()));
  EXPECT_EQ(bytes_of(draw({over(dissolve).get(), size, kRGBA8, false})), bytes_of(draw({laid.get(), size, kRGBA8, false})));
  const std::vector<uint8_t> in_place = bytes_of(draw({over(dissolve).get(), size, kHalfRGBA, false}));
  const std::vector<uint8_t> reference = bytes_of(draw({laid.get(), size, kHalfRGBA, false}));
  ASSERT_EQ(in_place.size(), size_t(size.width) * size.height * 8);
  ASSERT_EQ(in_place.size(), reference.size());
  for (size_t i = 0; i < in_place.size(); i += 2) {
    uint16_t a = 0, b = 0;
    std::memcpy(&a, &in_place[i], 2);
    std::memcpy(&b, &reference[i], 2);
    EXPECT_LE(std::abs(int(a) - int(b)), 1) << "pixel " << i / 8 << " channel " << i / 2 % 4;
  }
}

// Frames of a title over a picture that changes every frame, each drawn
// through a colour operation (the layers, then the operation over them): the
// title drawn in one frame is still there for the next, so it is made once.
TEST(ImageRender, AStillTitleOverChangingFramesIsMadeOnce) {
  const vq_sptr<zi_dict> params = text_fixtures::with(text_fixtures::plain_text("Held", 40),
                                                      {{zi_text::kTextBoxKey(), text_fixtures::f64x2(1, 0.25)}});
  const uint64_t before = vq_text_renders_run();
  for (int frame = 0; frame < 4; ++frame) {
    const vq_sptr<zi_image> picture = picture_fixtures::image_of(gradient({24, 16}, 0.1f * float(frame)), true);
    const vq_sptr<zi_image> layers =
        vq_image_blend(vq_array_of({picture, vq_image_from_text(params)}),
                       vq_array_of({vq_value_of<double>({1, 1, 1, 1}), vq_value_of<double>({1, 1, 1, 1})}), nullptr);
    ASSERT_FALSE(bytes_of(draw({vq_image_color_matrix(layers, kRedGreenSwap).get(), {24, 16}, kRGBA8, false})).empty());
  }
  EXPECT_EQ(vq_text_renders_run(), before + 1);
}

struct level_case {
  uint16_t half;
  uint8_t level;
};

// Layers drawn in half float are made 8-bit on the CPU: every half maps to its
// nearest level (ties to even, 0.5 * 255 to 128), out-of-range and NaN values
// clamped, in the vector loop and its tail alike.
const level_case kCases[] = {
    {0x0000, 0},   {0x8000, 0},   {0x3c00, 255}, {0x3800, 128}, {0x3a00, 191}, {0x2c00, 16},
    {0x0001, 0},   {0xbc00, 0},   {0x4000, 255}, {0x7c00, 255}, {0xfc00, 0},   {0x7e00, 0},
    {0x7bff, 255}, {0x1c00, 1},   {0x1800, 0},   {0x3bff, 255}, {0x3555, 85},
};

TEST(ImageRender, EachHalfReadBackBecomesItsNearestLevelClamped) {
  // Enough values for the vector loop twice over and a tail of odd length.
  std::vector<uint16_t> halves;
  std::vector<uint8_t> expected;
  for (int round = 0; round < 3; ++round)
    for (const level_case& c : kCases) halves.push_back(c.half), expected.push_back(c.level);
  std::vector<uint8_t> levels(halves.size(), 0xaa);
  vq_half_to_unorm8(halves.data(), levels.data(), halves.size());
  for (size_t i = 0; i < halves.size(); ++i)
    EXPECT_EQ(int(levels[i]), int(expected[i])) << "half " << std::hex << halves[i] << " at " << std::dec << i;
}

TEST(ImageRender, EveryHalfInRangeReadBackRoundsToNearest) {
  std::vector<uint16_t> halves;
  for (uint32_t h = 0; h <= 0x3c00; ++h) halves.push_back(uint16_t(h));
  std::vector<uint8_t> levels(halves.size());
  vq_half_to_unorm8(halves.data(), levels.data(), halves.size());
  for (size_t i = 0; i < halves.size(); ++i) {
    const float v = picture_fixtures::from_half(halves[i]) * 255.f;
    ASSERT_LE(std::fabs(float(levels[i]) - v), 0.5f) << std::hex << halves[i];
  }
}

}  // namespace
}  // namespace image_render_tests
