// Played movie frames keep their decoded planes and are converted on the GPU
// when drawn: the texture holds what the CPU conversion of the same frame
// uploads, for several pixel formats, matrices and ranges, and a frame whose
// pixels are asked for still has them. Layers convert the planes themselves:
// drawn texel for pixel they give what drawing the converted texture gives,
// drawn scaled they come close to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "gpu_fixtures.h"
#include "movie_fixtures.h"
#include "movie_test_helpers.h"
#include "vqbase/vq_image.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_sampler.h"
#include "vqbase/vq_texture.h"

namespace {

using gpu_fixtures::device;
using movie_fixtures::make;
using movie_test::open_frame;
using movie_test::text;

struct planes_case {
  const char* name;
  std::vector<std::string> encoding;  // ffmpeg output options
  int tolerance;                      // largest difference, in 8-bit steps
};

// The texture a drawing would sample for the buffer, read back as 8-bit ARGB rows.
vq_sptr<zi_texture> texture_of(const vq_sptr<zi_pbo>& frame) {
  const vq_sptr<zi_image> image = vq_image_from_pbo(frame.get());
  const vq_pbo_geometry g = vq_pbo_geometry_of(frame->_info().get());
  const vq_sptr<zi_sampler> sampler = vq_sampler_create(image.get(), {0, 0}, g.size, g.format, 0, 0, 0, 0);
  return vq_texture_create(sampler.get(), device().get());
}

std::vector<uint8_t> rows_of(const vq_pixbuf& b) {
  std::vector<uint8_t> rows;
  for (uint32_t y = 0; b.data && y < b.height; ++y)
    rows.insert(rows.end(), b.data + y * b.row_bytes, b.data + y * b.row_bytes + 4 * b.width);
  return rows;
}

std::vector<uint8_t> drawn(const vq_sptr<zi_pbo>& frame) {
  // The read-back owns the pixels: kept while they are copied.
  const vq_sptr<zi_pbo> readback = texture_of(frame)->_pbo();
  const vq_pixbuf b = readback->_buffer();
  if (!b.data) return {};
  std::vector<uint8_t> rows;
  for (uint32_t y = 0; y < b.height; ++y) rows.insert(rows.end(), b.data + y * b.row_bytes, b.data + y * b.row_bytes + 4 * b.width);
  return rows;
}

struct difference {
  int largest = 0;
  double mean = 0;
};

difference difference_of(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  difference d;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int step = std::abs(int(a[i]) - int(b[i]));
    d.largest = std::max(d.largest, step);
    d.mean += step;
  }
  if (!a.empty()) d.mean /= double(a.size());
  return d;
}

class MoviePlanes : public testing::TestWithParam<planes_case> {
 protected:
  media_fixtures::scratch_dir dir_;
};

TEST_P(MoviePlanes, PlayedFramesDrawAsTheirConvertedPixels) {
  // Colours that change smoothly: the CPU's general path (more than 8 bits)
  // interpolates chroma where the GPU takes the sample covering the pixel,
  // which shows at colour edges; its 8-bit path rounds more coarsely.
  std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc2=size=66x38:rate=25,gblur=sigma=3", "-frames:v", "3",
                                "-c:v", "libx264"};
  args.insert(args.end(), GetParam().encoding.begin(), GetParam().encoding.end());
  const std::string path = make(dir_, std::string(GetParam().name) + ".mov", args);
  ASSERT_FALSE(path.empty());
  const double t = 1.0 / 25;
  // As the player asks: from the playback stream, for drawing on the GPU.
  const vq_sptr<zi_pbo> played = vq_media_open(
      vq_dict_of({{MediaPathKey(), text(path)},
                  {MediaTimeKey(), vq_value_of<double>({t})},
                  {MediaSchedulerKey(), vq_media_path_create(text(GetParam().name))},
                  {MediaSchedulerTimeKey(), vq_value_of<double>({t})},
                  {MediaVideoSurfaceBackedKey(), vq_value_of<uint32_t>({1})}}));
  const vq_sptr<zi_pbo> still = open_frame(path, {.time = t});
  ASSERT_TRUE(played && still);
  const std::vector<uint8_t> from_planes = drawn(played), from_pixels = drawn(still);
  ASSERT_EQ(from_planes.size(), size_t(66 * 38 * 4));
  ASSERT_EQ(from_planes.size(), from_pixels.size());
  const difference d = difference_of(from_planes, from_pixels);
  EXPECT_LE(d.largest, GetParam().tolerance);
  EXPECT_LE(d.mean, 1.5);
  // With the conversion's textures given back, as when playback stops, the
  // next draw makes them again.
  vq_texture_release_plane_uploads(device().get());
  EXPECT_EQ(drawn(played), from_planes);
  // Asked for its pixels after all (an effect working on them), the played
  // frame converts them on the CPU.
  const vq_pixbuf converted = played->_buffer();
  ASSERT_NE(converted.data, nullptr);
  const vq_pixbuf reference = still->_buffer();
  std::vector<uint8_t> a, b;
  for (uint32_t y = 0; y < converted.height; ++y) {
    a.insert(a.end(), converted.data + y * converted.row_bytes, converted.data + y * converted.row_bytes + 4 * converted.width);
    b.insert(b.end(), reference.data + y * reference.row_bytes, reference.data + y * reference.row_bytes + 4 * reference.width);
  }
  EXPECT_EQ(a, b);
}

// The picture the frame's planes convert into on the GPU, read back into a
// buffer of its own: drawn, its texture is uploaded from pixels.
vq_sptr<zi_pbo> converted_copy(const vq_sptr<zi_pbo>& frame) {
  const vq_sptr<zi_pbo> readback = texture_of(frame)->_pbo();
  const vq_pixbuf b = readback->_buffer();
  return b.data ? vq_pbo_from_buffer(&b, frame->_info()) : nullptr;
}

// Two frames dissolved, drawn at 8 bits into a picture of the given size.
std::vector<uint8_t> dissolved(const vq_sptr<zi_image>& a, const vq_sptr<zi_image>& b, vq_v2u size) {
  const vq_sptr<zi_image> blend =
      vq_image_blend(vq_array_of({a, b}),
                     vq_array_of({vq_value_of<double>({1, 1, 1, 0.4}), vq_value_of<double>({1, 1, 1, 0.6})}),
                     vq_blend_mode_sum());
  const vq_rectd shown = vq_image_viewport_from_size({66, 38});
  const vq_sptr<zi_pbo> out = vq_image_to_pbo(
      blend.get(), size,
      vq_dict_of({{MediaVideoBufferFormatKey(), vq_value_of<uint64_t>({vq_pixel_format(vq_type_uint8, 1, 0)})},
                  {MediaVideoBoundsKey(), vq_value_of<double>({shown.x, shown.y, shown.width, shown.height})}}));
  return out ? rows_of(out->_buffer()) : std::vector<uint8_t>{};
}

TEST_P(MoviePlanes, LayersOfPlayedFramesDrawAsTheirConvertedTextures) {
  std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc2=size=66x38:rate=25", "-frames:v", "3", "-c:v", "libx264"};
  args.insert(args.end(), GetParam().encoding.begin(), GetParam().encoding.end());
  const std::string path = make(dir_, std::string(GetParam().name) + "_layers.mov", args);
  ASSERT_FALSE(path.empty());
  auto played = [&](double t) {
    return vq_media_open(vq_dict_of({{MediaPathKey(), text(path)},
                                     {MediaTimeKey(), vq_value_of<double>({t})},
                                     {MediaSchedulerKey(), vq_media_path_create(text(GetParam().name))},
                                     {MediaSchedulerTimeKey(), vq_value_of<double>({t})},
                                     {MediaVideoSurfaceBackedKey(), vq_value_of<uint32_t>({1})}}));
  };
  const vq_sptr<zi_pbo> first = played(0), second = played(2.0 / 25);
  ASSERT_TRUE(first && second);
  const vq_sptr<zi_pbo> first_pixels = converted_copy(first), second_pixels = converted_copy(second);
  ASSERT_TRUE(first_pixels && second_pixels);
  // Texel for pixel the planes give the converted texture's values exactly.
  // Scaled (up, and down as a player draws at the size shown) they are
  // sampled bilinearly and converted once: the texture's 8-bit rounding sets
  // them apart by a level or two, and at the test picture's saturated edges,
  // where the texture clamps each texel's out-of-gamut colour before the mix
  // and the planes after it, by more in a few pixels. Tolerance: at most 0.4
  // of a level on average, at most 4 % of channels more than two levels off,
  // none more than 32.
  struct scale_case {
    vq_v2u size;
    bool exact;
  };
  for (const scale_case c : {scale_case{{66, 38}, true}, scale_case{{99, 57}, false}, scale_case{{44, 25}, false}}) {
    const std::vector<uint8_t> from_planes =
        dissolved(vq_image_from_pbo(played(0).get()), vq_image_from_pbo(played(2.0 / 25).get()), c.size);
    const std::vector<uint8_t> from_textures =
        dissolved(vq_image_from_pbo(first_pixels.get()), vq_image_from_pbo(second_pixels.get()), c.size);
    ASSERT_EQ(from_planes.size(), size_t(c.size.width) * c.size.height * 4);
    ASSERT_EQ(from_textures.size(), from_planes.size());
    if (c.exact) {
      EXPECT_EQ(from_planes, from_textures) << c.size.width << "x" << c.size.height;
      continue;
    }
    int largest = 0;
    double total = 0, beyond_two = 0;
    for (size_t i = 0; i < from_planes.size(); ++i) {
      const int d = std::abs(int(from_planes[i]) - int(from_textures[i]));
      largest = std::max(largest, d);
      total += d;
      beyond_two += d > 2;
    }
    const double n = double(from_planes.size());
    EXPECT_LE(total / n, 0.4) << c.size.width << "x" << c.size.height;
    EXPECT_LE(beyond_two / n, 0.04) << c.size.width << "x" << c.size.height;
    EXPECT_LE(largest, 32) << c.size.width << "x" << c.size.height;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MoviePlanes,
    testing::Values(planes_case{"yuv420p_video_range_bt709",
                                {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_range", "tv"}, 3},
                    planes_case{"yuvj420p_full_range", {"-pix_fmt", "yuvj420p"}, 3},
                    planes_case{"yuv420p10_bt601", {"-pix_fmt", "yuv420p10le", "-colorspace", "bt470bg"}, 16},
                    planes_case{"yuv444p_full_range_bt2020",
                                {"-pix_fmt", "yuv444p", "-colorspace", "bt2020nc", "-color_range", "pc"}, 3}),
    [](const testing::TestParamInfo<planes_case>& info) { return std::string(info.param.name); });

}  // namespace
