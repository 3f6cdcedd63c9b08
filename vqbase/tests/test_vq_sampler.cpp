/*
 * Checks the descriptions behind a textured draw without using GL: samplers, the quad models that
 * carry their texture coordinates, and the bounds of a mesh. The model tests build a quad from a
 * picture size, an orientation and a rectangle, and corners reduces it to four positions with
 * their texture coordinates. The expected numbers include a border of one pixel on each side, so a
 * range of 0 to 2 texels appears as -1 to 3.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "vqbase/vq_sampler.h"

namespace {

const uint64_t kHalfRGBA = vq_pixel_format(0x22, 1, 0);

TEST(Sampler, FieldsAndUniqueness) {
  // An empty size gives no sampler, whereas a missing image is accepted, as the next call shows.
  EXPECT_FALSE(vq_sampler_create(nullptr, {0, 0}, {0, 1080}, kHalfRGBA, 0, 0, 1, 0));
  vq_sptr<zi_sampler> a = vq_sampler_create(nullptr, {-3, 4}, {1920, 1080}, kHalfRGBA, 1, 2, 1, 1);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->_image());
  const vq_recti r = a->_rect();
  EXPECT_EQ(r.x, -3);
  EXPECT_EQ(r.y, 4);
  EXPECT_EQ(r.width, 1920);
  EXPECT_EQ(r.height, 1080);
  EXPECT_EQ(a->_format(), kHalfRGBA);
  EXPECT_EQ(a->_wrap_s(), 1);
  EXPECT_EQ(a->_wrap_t(), 2);
  EXPECT_EQ(a->_filter(), 1);
  EXPECT_EQ(a->_target(), 1);
  // Equal arguments give the very same object while a is alive; the line after changes only the
  // target and gets another.
  EXPECT_EQ(vq_sampler_create(nullptr, {-3, 4}, {1920, 1080}, kHalfRGBA, 1, 2, 1, 1), a);
  EXPECT_NE(vq_sampler_create(nullptr, {-3, 4}, {1920, 1080}, kHalfRGBA, 1, 2, 1, 0), a);

  vq_sptr<zi_image> image = vq_image_from_pbo(nullptr);
  vq_sptr<zi_sampler> with_image = vq_sampler_create(image.get(), {0, 0}, {4, 4}, kHalfRGBA, 0, 0, 0, 0);
  EXPECT_EQ(with_image->_image(), image);
}

// Position and texture coordinates of one vertex.
struct corner {
  float x, y, s, t;
};
// Reads floats 0, 1, 6 and 7 of each vertex; the mesh must have at least four of them.
std::array<corner, 4> corners(const vq_sptr<zi_model>& m) {
  const vq_mesh mesh = m->_mesh();
  std::array<corner, 4> out{};
  for (int i = 0; i < 4; ++i) {
    const float* v = mesh.vertices + i * kVqVertexFloats;
    out[size_t(i)] = {v[0], v[1], v[6], v[7]};
  }
  return out;
}

TEST(Model, QuadOfTwoPixelsHasOneBorderPixelEachSide) {
  EXPECT_FALSE(vq_model_create({0, 2}, 1, 0, {-1, -1, 2, 2}));
  vq_sptr<zi_model> m = vq_model_create({2, 2}, 1, 0, {-1, -1, 2, 2});
  ASSERT_TRUE(m);
  const vq_mesh mesh = m->_mesh();
  EXPECT_EQ(mesh.word, 0u);
  EXPECT_EQ(mesh.vertex_count, 4u);
  EXPECT_EQ(mesh.index_count, 6u);
  EXPECT_EQ(mesh.face_count, 2u);
  EXPECT_EQ(mesh.group_count, 1u);
  const uint32_t indices[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh.indices[i], indices[i]);
  EXPECT_EQ(mesh.groups[0], 2u);
  const auto c = corners(m);
  // Corners -2 and 2: the quad is B + 2 pixels wide for a texture range of B + 2 texels.
  EXPECT_FLOAT_EQ(c[0].x, -2);
  EXPECT_FLOAT_EQ(c[0].y, -2);
  EXPECT_FLOAT_EQ(c[2].x, 2);
  EXPECT_FLOAT_EQ(c[2].y, 2);
  // In orientation 1 t runs against y: 3 at the bottom and -1 at the top.
  EXPECT_FLOAT_EQ(c[0].s, -1);
  EXPECT_FLOAT_EQ(c[0].t, 3);
  EXPECT_FLOAT_EQ(c[2].s, 3);
  EXPECT_FLOAT_EQ(c[2].t, -1);
  const vq_bounds3 b = m->_bounds();
  EXPECT_FLOAT_EQ(b.min[0], -2);
  EXPECT_FLOAT_EQ(b.max[1], 2);
  EXPECT_FLOAT_EQ(b.max[2], 0);

  // With 1 as the third argument the coordinates are divided by the picture size: -1 / 2 = -0.5
  // and 3 / 2 = 1.5.
  vq_sptr<zi_model> n = vq_model_create({2, 2}, 1, 1, {-1, -1, 2, 2});
  EXPECT_FLOAT_EQ(corners(n)[0].s, -0.5f);
  EXPECT_FLOAT_EQ(corners(n)[0].t, 1.5f);
}

TEST(Model, QuarterTurnsTurnTheBoundsAndSwapAxes) {
  struct row {
    vq_rectd bounds;
    // The turn keeps the height and inverts the proportions: 4 x 2 becomes 1 x 2, and a square
    // stays as it is.
    vq_rectd turned;
  } rows[] = {{{-2, -1, 4, 2}, {-0.5, -1, 1, 2}}, {{-1, -1, 2, 2}, {-1, -1, 2, 2}}};
  for (const row& r : rows) {
    // A 4 x 2 picture: after the turn, 2 pixels across and 4 up.
    const auto c = corners(vq_model_create({4, 2}, 6, 0, r.bounds));
    // One pixel of border in the turned picture: for the first row 1 / 2 across and 2 / 4 up, both
    // 0.5, so P0 lies at (-1, -1.5).
    const double dx = r.turned.width / 2, dy = r.turned.height / 4;
    EXPECT_FLOAT_EQ(c[0].x, float(r.turned.x - dx));
    EXPECT_FLOAT_EQ(c[0].y, float(r.turned.y - dy));
    EXPECT_FLOAT_EQ(c[2].x, float(r.turned.x + r.turned.width + dx));
    EXPECT_FLOAT_EQ(c[2].y, float(r.turned.y + r.turned.height + dy));
    // Orientation 6: P0 samples (S_hi, T_hi) with S along 2 pixels and T along 4.
    EXPECT_FLOAT_EQ(c[0].s, 3);
    EXPECT_FLOAT_EQ(c[0].t, 5);
  }
}

TEST(Model, OrientationsOutsideOneToEightSampleLikeFour) {
  const vq_rectd bounds{-2, -1, 4, 2};
  const auto four = corners(vq_model_create({4, 2}, 4, 0, bounds));
  const auto zero = corners(vq_model_create({4, 2}, 0, 0, bounds));
  // The orientation decides two things separately, the turn of the quad and the order of the
  // texture corners. 9 turns like 6 but takes the order of 4, while 0 follows 4 in both.
  const auto nine = corners(vq_model_create({4, 2}, 9, 0, bounds));
  const auto six = corners(vq_model_create({4, 2}, 6, 0, bounds));
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(zero[i].x, four[i].x);
    EXPECT_FLOAT_EQ(zero[i].s, four[i].s);
    EXPECT_FLOAT_EQ(zero[i].t, four[i].t);
    EXPECT_FLOAT_EQ(nine[i].x, six[i].x);  // turned like 6
    EXPECT_FLOAT_EQ(nine[i].y, six[i].y);
  }
  // 9 takes 4's texture order over its swapped ranges: P0 is (S_lo, T_lo).
  EXPECT_FLOAT_EQ(nine[0].s, -1);
  EXPECT_FLOAT_EQ(nine[0].t, -1);
  EXPECT_FLOAT_EQ(nine[2].s, 3);
  EXPECT_FLOAT_EQ(nine[2].t, 5);
}

TEST(Model, EveryOrientationPutsTheRangeCornersWhereTheTableSays) {
  // P0..P3 as indexes into (lo,lo), (hi,lo), (hi,hi), (lo,hi). 8 is 6 turned
  // half way round (a picture turned the other way), not 6 again.
  const int expected[9][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 3, 0, 1}, {1, 0, 3, 2}, {0, 1, 2, 3},
                              {1, 2, 3, 0}, {2, 1, 0, 3}, {3, 0, 1, 2}, {0, 3, 2, 1}};
  // With a square picture in a square rectangle, swapping the axes leaves the ranges unchanged, so
  // each coordinate is either -1 or 3 and only the order of the corners is tested.
  for (int o = 0; o <= 8; ++o) {
    const auto c = corners(vq_model_create({2, 2}, o, 0, {-1, -1, 2, 2}));
    for (int i = 0; i < 4; ++i) {
      // Corners 1 and 2 have the high s, 2 and 3 the high t. Orientation 1 starts with 3, so P0
      // has s = -1 and t = 3.
      const int k = expected[o][i];
      EXPECT_FLOAT_EQ(c[size_t(i)].s, (k == 1 || k == 2) ? 3.f : -1.f) << o << " " << i;
      EXPECT_FLOAT_EQ(c[size_t(i)].t, (k >= 2) ? 3.f : -1.f) << o << " " << i;
    }
  }
}

TEST(Model, MeshBounds) {
  vq_mesh empty{};
  // An empty mesh gives a maximum below the minimum, which sets it apart from a single point at
  // the origin.
  const vq_bounds3 e = vq_mesh_bounds(empty);
  EXPECT_EQ(e.min[0], 0);
  EXPECT_EQ(e.max[0], -1);
  EXPECT_EQ(e.max[2], -1);

  float vertices[3 * kVqVertexFloats] = {};
  // A NAN drops only its own coordinate: the second vertex adds nothing to x but still sets the
  // lowest y, -2, and the highest z, 3.
  const float xyz[3][3] = {{1, 5, 0}, {NAN, -2, 3}, {-4, 1, NAN}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) vertices[i * kVqVertexFloats + k] = xyz[i][k];
  // Every pointer except the vertices is null, so the bounds must come from the vertices alone,
  // whatever the counts say.
  vq_mesh mesh{0, 3, 3, 1, 1, vertices, nullptr, nullptr, nullptr};
  const vq_bounds3 b = vq_mesh_bounds(mesh);
  EXPECT_EQ(b.min[0], -4);
  EXPECT_EQ(b.max[0], 1);
  EXPECT_EQ(b.min[1], -2);
  EXPECT_EQ(b.max[1], 5);
  EXPECT_EQ(b.min[2], 0);
  EXPECT_EQ(b.max[2], 3);
}

}  // namespace
