// Operations and blends drawn on the GPU, read back and compared with the CPU.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "picture_fixtures.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_draw.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"

namespace {

using namespace picture_fixtures;

constexpr float kTol8 = 1.01f / 255, kTolHalf = 2e-3f;

// Every pixel value different, alpha 1: a one-pixel pattern any resampling would blur.
picture sharp(vq_v2u size) {
  picture p = blank(size);
  for (uint32_t y = 0; y < size.height; ++y)
    for (uint32_t x = 0; x < size.width; ++x) {
      float* c = p.at(x, y);
      c[0] = ((x * 7 + y * 3) % 16) / 15.f;
      c[1] = ((x + y) % 2) ? 1.f : 0.f;
      c[2] = ((x * 5 + y * 11) % 13) / 12.f;
      c[3] = 1;
    }
  return p;
}

// A drawing-only operation: the whole picture cropped to itself.
vq_sptr<zi_image> unchanged(const vq_sptr<zi_image>& image) {
  return vq_image_crop_info(image, {image->_viewport(), {1, 1, 1, 1}, {0, 0, 0, 0}});
}

// Pixels whose centre lies within margin pixels of any edge in edges are not compared.
struct skip_band {
  std::vector<double> xs, ys;
  double margin = 1;
  bool near(uint32_t x, uint32_t y) const {
    for (double e : xs)
      if (std::fabs(x + 0.5 - e) < margin) return true;
    for (double e : ys)
      if (std::fabs(y + 0.5 - e) < margin) return true;
    return false;
  }
};

void expect_pictures_near(const picture& got, const picture& want, float tolerance, const skip_band& skip = {}) {
  ASSERT_EQ(got.size.width, want.size.width);
  ASSERT_EQ(got.size.height, want.size.height);
  int bad = 0;
  for (uint32_t y = 0; y < want.size.height; ++y)
    for (uint32_t x = 0; x < want.size.width; ++x) {
      if (skip.near(x, y)) continue;
      for (int k = 0; k < 4; ++k)
        if (std::fabs(got.at(x, y)[k] - want.at(x, y)[k]) > tolerance && bad++ < 8)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << k << ": " << got.at(x, y)[k] << " vs "
                        << want.at(x, y)[k];
    }
  EXPECT_EQ(bad, 0);
}

TEST(OperationDraw, AtTheSourceSizeGivesTheSourceBack) {
  const picture p = sharp({13, 7});
  for (bool half : {false, true}) {
    const picture got = render(unchanged(image_of(p, half)).get(), p.size, half);
    expect_pictures_near(got, p, half ? kTolHalf : kTol8);
  }
}

TEST(OperationDraw, PremultipliedPixelsComeBackPremultipliedAndLieOver) {
  picture p = blank({4, 4});
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      const float a = (x + 1) / 4.f, c[3] = {0.8f, 0.4f * y / 3, 0.2f};
      for (int k = 0; k < 3; ++k) p.at(x, y)[k] = c[k] * a;
      p.at(x, y)[3] = a;
    }
  const vq_sptr<zi_image> top = image_of(p, true);
  // Alone: the same premultiplied values, no darkened edges.
  expect_pictures_near(render(unchanged(top).get(), p.size, true), p, kTolHalf);
  // Over an opaque layer: src + (1 - a) dst.
  picture base = blank(p.size), want = blank(p.size);
  for (size_t i = 0; i < base.rgba.size(); i += 4) {
    const float b[4] = {0.1f, 0.6f, 0.9f, 1};
    for (int k = 0; k < 4; ++k) {
      base.rgba[i + k] = b[k];
      want.rgba[i + k] = p.rgba[i + k] + (1 - p.rgba[i + 3]) * b[k];
    }
  }
  const vq_sptr<zi_value> one = vq_value_of<double>({1, 1, 1, 1});
  const vq_sptr<zi_image> blend =
      vq_image_blend(vq_array_of({image_of(base, true), top}), vq_array_of({one, one}), nullptr);
  expect_pictures_near(render(blend.get(), p.size, true), want, kTolHalf);
}

TEST(OperationDraw, ColourMatrixActsOnStraightColour) {
  picture p = blank({3, 2});
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    p.rgba[i] = float(i % 5) / 5;
    p.rgba[i + 1] = float(i % 7) / 7;
    p.rgba[i + 2] = 0.5f;
    p.rgba[i + 3] = 1;
  }
  // A full matrix, and one that only scales (as a fade does, alpha with it).
  const double matrices[2][16] = {{0.5, 0.2, 0.1, 0.05, 0.1, 0.6, 0.2, 0, 0.0, 0.3, 0.4, 0.1, 0, 0, 0, 1},
                                  {0.5, 0, 0, 0, 0, 0.75, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0.5}};
  for (const double* m : matrices) {
    const vq_sptr<zi_image> op = vq_image_color_matrix(image_of(p, true), m);
    picture want = blank(p.size);
    for (size_t i = 0; i < p.rgba.size(); i += 4)
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) want.rgba[i + r] += float(m[4 * r + c]) * p.rgba[i + c];
    // The render is premultiplied; the matrix acts on straight colour.
    if (m[15] != 1)
      for (size_t i = 0; i < want.rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c) want.rgba[i + c] *= want.rgba[i + 3];
    expect_pictures_near(render(op.get(), p.size, true), want, kTolHalf);
  }
}

// The source's orientation codes, as the camera's rows (bottom up) show them:
// display pixel (x, y) of the upright picture comes from stored pixel f(x, y).
TEST(OperationDraw, EightOrientationCodes) {
  const uint32_t n = 4;
  picture p = blank({n, n});
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      p.at(x, y)[0] = x / 3.f;
      p.at(x, y)[1] = y / 3.f;
      p.at(x, y)[2] = (x * n + y) / 15.f;
      p.at(x, y)[3] = 1;
    }
  // Stored rows are top down for codes 1 to 8; the result's rows are bottom up.
  auto source = [&](uint32_t o, uint32_t x, uint32_t y) -> const float* {
    const uint32_t m = n - 1;
    switch (o) {
      case 1: return p.at(x, y);
      case 2: return p.at(m - x, y);
      case 3: return p.at(m - x, m - y);
      case 4: return p.at(x, m - y);
      case 5: return p.at(y, x);
      case 6: return p.at(y, m - x);
      case 7: return p.at(m - y, m - x);
      default: return p.at(m - y, x);
    }
  };
  for (uint32_t o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const vq_sptr<zi_dict> info = vq_dict_of({{MediaVideoOrientationKey(), vq_value_of<uint32_t>({o})}});
    const picture got = render(unchanged(image_of(p, false, info)).get(), p.size, false);
    picture want = blank(p.size);
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) std::copy_n(source(o, x, n - 1 - y), 4, want.at(x, y));
    expect_pictures_near(got, want, kTol8);
  }
}

TEST(OperationDraw, TransformWithCropAndItsColours) {
  // 32 x 16 source of 4 x 4 blocks over the viewport (-2, -1, 4, 2): a source
  // pixel is 0.125 units, an output pixel of the 64 x 32 result 0.0625.
  picture p = blank({32, 16});
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      float* c = p.at(x, y);
      c[0] = (x / 4) / 7.f;
      c[1] = (y / 4) / 3.f;
      c[2] = ((x / 4 + y / 4) % 2) ? 0.75f : 0.25f;
      c[3] = 1;
    }
  const vq_sptr<zi_image> image = image_of(p, false);
  // The crop keeps x in [-1, 1.5] and y in [-0.5, 1]; inside weighted (1, 0.5, 1, 1), outside (0.2, 0.2, 0.2, 1).
  const vq_crop_info crop{{-1, -0.5, 2.5, 1.5}, {1, 0.5, 1, 1}, {0.2, 0.2, 0.2, 1}};
  const double a = 0.5;
  // A quarter turn counterclockwise, halved, moved right by 0.5 and down by 0.25.
  const double X[16] = {0, -a, 0, 0.5, a, 0, 0, -0.25, 0, 0, 1, 0, 0, 0, 0, 1};
  const vq_sptr<zi_image> op = vq_image_xform(vq_image_crop_info(image, crop), X, 1, 1);
  const vq_v2u out_size{64, 32};
  const picture got = render(op.get(), out_size, false);
  // Output pixel centre -> plane point -> source point through the inverse of X.
  auto col = [](double plane_x) { return (plane_x + 2) / 0.0625; };
  auto row = [](double plane_y) { return (plane_y + 1) / 0.0625; };
  skip_band skip;
  // Source x in [-2, 2] lands on y = a x - 0.25, source y in [-1, 1] on x = 0.5 - a y.
  skip.xs = {col(0), col(1), col(0.75)};
  skip.ys = {row(0.75), row(-0.75), row(0.5)};
  picture want = blank(out_size);
  int inside = 0, outside = 0;
  for (uint32_t y = 0; y < out_size.height; ++y)
    for (uint32_t x = 0; x < out_size.width; ++x) {
      const double px = -2 + (x + 0.5) * 0.0625, py = -1 + (y + 0.5) * 0.0625;
      const double sx = (py + 0.25) / a, sy = -(px - 0.5) / a;
      if (sx < -2 || sx > 2 || sy < -1 || sy > 1) continue;
      const uint32_t ix = std::min(31u, uint32_t((sx + 2) / 0.125)), iy = std::min(15u, uint32_t((sy + 1) / 0.125));
      const bool in = sx >= -1 && sx <= 1.5 && sy >= -0.5 && sy <= 1;
      if (!skip.near(x, y)) (in ? inside : outside)++;
      const double* w = in ? crop.inside : crop.outside;
      for (int k = 0; k < 4; ++k) want.at(x, y)[k] = p.at(ix, iy)[k] * float(w[k]);
    }
  EXPECT_GT(inside, 100);
  EXPECT_GT(outside, 20);
  expect_pictures_near(got, want, kTol8, skip);
}

TEST(BlendDraw, SummingModeIsTheExactLinearMix) {
  const vq_v2u size{4, 2};
  picture c1 = blank(size), c2 = blank(size), h1 = blank(size), h2 = blank(size);
  for (size_t i = 0; i < c1.rgba.size(); i += 4) {
    const float v[4][4] = {{0.9f, 0.1f, 0.3f, 1}, {0.2f, 0.7f, 0.5f, 1}, {0.3f, 0.05f, 0.2f, 0.5f}, {0, 0.25f, 0.1f, 0.25f}};
    for (int k = 0; k < 4; ++k) {
      c1.rgba[i + k] = v[0][k] * (1 + float(i % 8) / 64);
      c2.rgba[i + k] = v[1][k];
      h1.rgba[i + k] = v[2][k];
      h2.rgba[i + k] = v[3][k];
    }
    c1.rgba[i + 3] = 1;
  }
  // A dissolve at t: the incoming picture at (1, 1, 1, t), then the outgoing at (1, 1, 1, 1 - t).
  auto dissolve = [&](const picture& out, const picture& in, double t) {
    return vq_image_blend(vq_array_of({image_of(in, true), image_of(out, true)}),
                          vq_array_of({vq_value_of<double>({1, 1, 1, t}), vq_value_of<double>({1, 1, 1, 1 - t})}),
                          vq_blend_mode_sum());
  };
  auto mix = [&](const picture& a, const picture& b, float t) {
    picture m = blank(size);
    for (size_t i = 0; i < m.rgba.size(); ++i) m.rgba[i] = (1 - t) * a.rgba[i] + t * b.rgba[i];
    return m;
  };
  for (float t : {0.25f, 0.5f, 0.75f}) {
    SCOPED_TRACE(t);
    expect_pictures_near(render(dissolve(c1, c2, t).get(), size, true), mix(c1, c2, t), kTolHalf);
    expect_pictures_near(render(dissolve(h1, h2, t).get(), size, true), mix(h1, h2, t), kTolHalf);
  }
  // A picture with itself is the picture.
  expect_pictures_near(render(dissolve(c1, c1, 0.3).get(), size, true), c1, kTolHalf);
  // Without modes the same weights lie over each other: 0.5 c1 + 0.25 c2 at t = 0.5.
  const vq_sptr<zi_image> over =
      vq_image_blend(vq_array_of({image_of(c2, true), image_of(c1, true)}),
                     vq_array_of({vq_value_of<double>({1, 1, 1, 0.5}), vq_value_of<double>({1, 1, 1, 0.5})}), nullptr);
  picture want = blank(size);
  for (size_t i = 0; i < want.rgba.size(); ++i) want.rgba[i] = 0.5f * c1.rgba[i] + 0.25f * c2.rgba[i];
  expect_pictures_near(render(over.get(), size, true), want, kTolHalf);
}

TEST(ImageRender, FourThreadsEachGetTheirOwnPicture) {
  const vq_v2u size{6, 4};
  std::vector<picture> pictures, results(4);
  for (int t = 0; t < 4; ++t) {
    picture p = blank(size);
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
      p.rgba[i] = t / 4.f;
      p.rgba[i + 1] = float(i % 12) / 12;
      p.rgba[i + 2] = 1 - t / 4.f;
      p.rgba[i + 3] = 1;
    }
    pictures.push_back(p);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) results[t] = render(unchanged(image_of(pictures[t], false)).get(), size, false);
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) expect_pictures_near(results[t], pictures[t], kTol8);
}

}  // namespace
