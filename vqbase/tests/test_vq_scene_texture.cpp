// A scene drawn straight into a texture holds the very pixels the read-back
// path uploads; scenes that sample other drawn images are left to that path,
// but for a sum at the bottom of a blend, which adds up in place.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <future>
#include <tuple>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_draw.h"
#include "vqbase/vq_gl.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_scene_texture.h"
#include "vqbase/vq_texture.h"
#include "gpu_fixtures.h"

namespace {

const uint64_t kSceneRGBA8 = vq_pixel_format(0x11, 1, 0);
const uint64_t kSceneHalfRGBA = vq_pixel_format(vq_type_f16, 1, 0);
constexpr vq_v2u kSceneSize{9, 5};

vq_sptr<zi_image> scene_picture(uint8_t seed) {
  static std::vector<std::vector<uint8_t>> kept;  // buffers outlive their images
  std::vector<uint8_t>& bytes = kept.emplace_back(kSceneSize.width * kSceneSize.height * 4);
  for (size_t n = 0; n < bytes.size(); ++n) bytes[n] = (n % 4 == 3) ? 255 : uint8_t(n * 37 + seed);
  const vq_pixbuf b{bytes.data(), kSceneSize.width * 4ull, kSceneRGBA8, 0, 0, kSceneSize.width, kSceneSize.height};
  return vq_image_from_pbo(vq_pbo_from_buffer(&b, {}).get());
}

// The viewer's scene: the picture seen at its pixel size, in half float with linear filtering.
vq_sptr<zi_sampler> scene_viewer_sampler(const vq_sptr<zi_image>& shown) {
  const vq_sptr<zi_camera> camera = vq_camera_create({0, 0, std::sqrt(3.0)}, {0, 0, 0}, {0, 1, 0}, 60, kSceneSize.width,
                                                     kSceneSize.height, 0.1, 100);
  const vq_sptr<zi_image> scene = vq_image_from_scene(shown, camera);
  return vq_sampler_create(scene.get(), {0, 0}, kSceneSize, kSceneHalfRGBA, 0, 0, 1, 0);
}

zi_image_from_scene* scene_in(const vq_sptr<zi_sampler>& sampler) {
  return vq_query<zi_image_from_scene>(sampler->_image()).get();
}

std::vector<uint16_t> read_scene_texture(const vq_scene_texture& texture) {
  std::vector<uint16_t> out(size_t(kSceneSize.width) * kSceneSize.height * 4);
  gpu_fixtures::on_draw([&] {
    zgl_fence_wait(texture.fence);
    GLint port_fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &port_fbo);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.name, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(kSceneSize.width), GLsizei(kSceneSize.height), GL_RGBA, GL_HALF_FLOAT, out.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(port_fbo));
    glDeleteFramebuffers(1, &fbo);
  });
  return out;
}

std::vector<uint16_t> read_scene_upload(const vq_sptr<zi_sampler>& sampler) {
  const vq_sptr<zi_texture> texture = vq_texture_create(sampler.get(), gpu_fixtures::device().get());
  EXPECT_TRUE(texture);
  if (!texture) return {};
  const vq_sptr<zi_pbo> read = texture->_pbo();  // holds the pixels
  const vq_pixbuf back = read->_buffer();
  std::vector<uint16_t> out(size_t(kSceneSize.width) * kSceneSize.height * 4);
  if (!back.data) return {};
  for (uint32_t y = 0; y < kSceneSize.height; ++y)
    std::memcpy(out.data() + size_t(y) * kSceneSize.width * 4, back.data + y * back.row_bytes, kSceneSize.width * 8);
  return out;
}

// A picture as the player shows it (converted to video), and one under a colour matrix.
TEST(SceneIntoTexture, HoldsThePixelsOfTheReadBackUpload) {
  const double half_red[16] = {0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (const vq_sptr<zi_image>& shown :
       {vq_image_transform_color(scene_picture(11), vq_sptr<zi_icc_profile>::borrow(vq_icc_profile_builtin(1))),
        vq_image_color_matrix(scene_picture(50), half_red)}) {
    const vq_sptr<zi_sampler> sampler = scene_viewer_sampler(shown);
    vq_scene_texture drawn;
    ASSERT_TRUE(vq_scene_render_to_texture(scene_in(sampler), sampler.get(), gpu_fixtures::device().get(), &drawn));
    EXPECT_NE(drawn.name, 0u);
    EXPECT_NE(drawn.fence, nullptr);
    EXPECT_EQ(read_scene_texture(drawn), read_scene_upload(sampler));
    vq_scene_texture_release(gpu_fixtures::device().get(), sampler.get(), &drawn);
    EXPECT_EQ(drawn.name, 0u);
    EXPECT_EQ(drawn.fence, nullptr);
  }
}

// An operation on a blend samples the blend drawn first: that is the read-back path's job.
TEST(SceneIntoTexture, LeavesScenesThatSampleDrawnImagesToTheUpload) {
  const vq_sptr<zi_value> one = vq_value_of<double>({1, 1, 1, 1});
  const vq_sptr<zi_image> blend = vq_image_blend(vq_array_of({scene_picture(3), scene_picture(90)}), vq_array_of({one, one}), nullptr);
  const double half[16] = {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1};
  const vq_sptr<zi_sampler> sampler = scene_viewer_sampler(vq_image_color_matrix(blend, half));
  vq_scene_texture drawn;
  EXPECT_FALSE(vq_scene_render_to_texture(scene_in(sampler), sampler.get(), gpu_fixtures::device().get(), &drawn));
  EXPECT_EQ(drawn.name, 0u);
  EXPECT_FALSE(read_scene_upload(sampler).empty()) << "the upload draws it";
}

// A dissolve (a sum) under a half-transparent layer: the sum adds up in the
// texture itself, as the upload's render adds it up, instead of being left to
// that render for want of a drawing of its own.
TEST(SceneIntoTexture, DrawsASumAtTheBottomOfABlendInPlace) {
  const vq_sptr<zi_value> half = vq_value_of<double>({0.5, 0.5, 0.5, 0.5}), one = vq_value_of<double>({1, 1, 1, 1});
  const vq_sptr<zi_image> dissolve = vq_image_blend(vq_array_of({scene_picture(3), scene_picture(90)}),
                                                    vq_array_of({half, half}), vq_blend_mode_sum());
  const double half_alpha[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5};
  const vq_sptr<zi_image> over = vq_image_color_matrix(scene_picture(160), half_alpha);
  // Under a layer, and alone (a dissolve with nothing over it).
  for (const vq_sptr<zi_image>& shown :
       {vq_image_blend(vq_array_of({dissolve, over}), vq_array_of({one, one}), nullptr), dissolve}) {
    const vq_sptr<zi_sampler> sampler = scene_viewer_sampler(shown);
    vq_scene_texture drawn;
    ASSERT_TRUE(vq_scene_render_to_texture(scene_in(sampler), sampler.get(), gpu_fixtures::device().get(), &drawn));
    EXPECT_EQ(read_scene_texture(drawn), read_scene_upload(sampler));
    vq_scene_texture_release(gpu_fixtures::device().get(), sampler.get(), &drawn);
  }
}

// Over a picture the caller draws itself, only the box the rest covers is
// drawn, and there as the whole scene is; drawn over the rest, or alone, the
// picture leaves the whole target to draw, or nothing.
TEST(SceneIntoTexture, DrawsOnlyTheBoxOverAPictureBeneath) {
  const vq_sptr<zi_value> one = vq_value_of<double>({1, 1, 1, 1});
  const double small[16] = {0.3, 0, 0, 0.2, 0, 0.3, 0, 0.1, 0, 0, 1, 0, 0, 0, 0, 1};
  const vq_sptr<zi_image> beneath = scene_picture(3), title = vq_image_xform(scene_picture(90), small, 1, 0);
  const vq_recti whole{0, 0, int32_t(kSceneSize.width), int32_t(kSceneSize.height)};
  struct Case {
    const char* name;
    vq_sptr<zi_image> shown;
    bool boxed;  // else the whole target
  } cases[] = {
      {"a small layer over it", vq_image_blend(vq_array_of({beneath, title}), vq_array_of({one, one}), nullptr), true},
      {"it over the layer", vq_image_blend(vq_array_of({title, beneath}), vq_array_of({one, one}), nullptr), false},
  };
  vq_scene_texture alone_drawn;
  const vq_sptr<zi_sampler> alone = scene_viewer_sampler(beneath);
  ASSERT_TRUE(vq_scene_render_to_texture(scene_in(alone), alone.get(), gpu_fixtures::device().get(), &alone_drawn));
  const std::vector<uint16_t> beneath_alone = read_scene_texture(alone_drawn);
  vq_scene_texture_release(gpu_fixtures::device().get(), alone.get(), &alone_drawn);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vq_sptr<zi_sampler> sampler = scene_viewer_sampler(c.shown);
    vq_scene_texture all, over;
    vq_recti box{};
    ASSERT_TRUE(vq_scene_render_to_texture(scene_in(sampler), sampler.get(), gpu_fixtures::device().get(), &all));
    ASSERT_TRUE(vq_scene_render_over(scene_in(sampler), beneath.get(), sampler.get(), gpu_fixtures::device().get(),
                                     &over, &box));
    ASSERT_NE(over.name, 0u);
    if (c.boxed) {
      EXPECT_GT(box.width, 0);
      EXPECT_GT(box.height, 0);
      EXPECT_LT(box.width * box.height, whole.width * whole.height / 3);
      EXPECT_TRUE(box.x >= 0 && box.y >= 0 && box.x + box.width <= whole.width && box.y + box.height <= whole.height);
    } else {
      EXPECT_EQ(std::make_tuple(box.x, box.y, box.width, box.height), std::make_tuple(0, 0, whole.width, whole.height));
    }
    // Inside the box the scene's pixels; outside it the picture's alone.
    const std::vector<uint16_t> expected = read_scene_texture(all), got = read_scene_texture(over);
    for (int32_t y = 0; y < whole.height; ++y)
      for (int32_t x = 0; x < whole.width; ++x) {
        const bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
        for (int k = 0; k < 4; ++k) {
          const size_t at = (size_t(y) * kSceneSize.width + size_t(x)) * 4 + size_t(k);
          ASSERT_EQ(inside ? got[at] : expected[at], inside ? expected[at] : beneath_alone[at]) << "pixel " << x << "," << y;
        }
      }
    vq_scene_texture_release(gpu_fixtures::device().get(), sampler.get(), &all);
    vq_scene_texture_release(gpu_fixtures::device().get(), sampler.get(), &over);
  }
  // Nothing over it: no texture.
  vq_scene_texture drawn;
  vq_recti box{1, 1, 1, 1};
  ASSERT_TRUE(vq_scene_render_over(scene_in(alone), beneath.get(), alone.get(), gpu_fixtures::device().get(), &drawn, &box));
  EXPECT_EQ(drawn.name, 0u);
  EXPECT_EQ(box.width * box.height, 0);
}

TEST(SceneIntoTexture, RefusesWhatItCannotDraw) {
  vq_scene_texture drawn;
  const vq_sptr<zi_sampler> sampler = scene_viewer_sampler(scene_picture(7));
  EXPECT_FALSE(vq_scene_render_to_texture(nullptr, sampler.get(), gpu_fixtures::device().get(), &drawn));
  EXPECT_FALSE(vq_scene_render_to_texture(scene_in(sampler), sampler.get(), nullptr, &drawn));
  const vq_sptr<zi_sampler> empty = vq_sampler_create(sampler->_image().get(), {0, 0}, {0, 0}, kSceneHalfRGBA, 0, 0, 1, 0);
  EXPECT_FALSE(vq_scene_render_to_texture(scene_in(sampler), empty.get(), gpu_fixtures::device().get(), &drawn));
  EXPECT_EQ(drawn.name, 0u);
}

// Holds a device port until opened.
class port_gate final : public zi_object {
 public:
  static void hold(zi_object* self, zi_object*) { static_cast<port_gate*>(self)->opened.get_future().wait(); }
  std::promise<void> opened;
};

// The viewer samples the frame in its own context: the name is drawn into
// again only after that draw, so it goes back behind the DELETE port's wait.
TEST(SceneIntoTexture, GoesBackToTheCacheOnlyAfterItsSamplingDraw) {
  const vq_sptr<zi_device> device = gpu_fixtures::device();
  zi_texture_cache* cache = vq_texture_cache(device.get());
  ASSERT_NE(cache, nullptr);
  const vq_sptr<zi_sampler> sampler = scene_viewer_sampler(scene_picture(23));
  cache->_reserve(sampler.get(), 2);
  for (const bool sampled : {false, true}) {
    SCOPED_TRACE(sampled ? "sampled" : "never sampled");
    while (const uint32_t kept = cache->_take(sampler.get())) vq_texture_post_delete(device.get(), {kept}, nullptr);
    vq_scene_texture drawn;
    ASSERT_TRUE(vq_scene_render_to_texture(scene_in(sampler), sampler.get(), device.get(), &drawn));
    const uint32_t name = drawn.name;
    if (sampled) gpu_fixtures::on_draw([&] { vq_scene_texture_sampled(&drawn); });
    EXPECT_EQ(drawn.sampled != nullptr, sampled);
    const vq_sptr<port_gate> gate = vq_new<port_gate>();
    vq_device_port(device.get(), kVqDeviceDelete)->_post(&port_gate::hold, gate.get(), nullptr);
    vq_scene_texture_release(device.get(), sampler.get(), &drawn);
    EXPECT_EQ(drawn.name, 0u);
    EXPECT_EQ(drawn.sampled, nullptr);
    const uint32_t at_once = cache->_take(sampler.get());
    gate->opened.set_value();
    gpu_fixtures::on_port(device.get(), kVqDeviceDelete, [] {});
    const uint32_t later = at_once ? 0 : cache->_take(sampler.get());
    EXPECT_EQ(at_once, sampled ? 0u : name);
    EXPECT_EQ(later, sampled ? name : 0u);
    vq_texture_post_delete(device.get(), {name}, nullptr);
  }
  cache->_drop(sampler.get());
}

}  // namespace
