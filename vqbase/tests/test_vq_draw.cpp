/*
 * Checks the way from cameras and drawables to finished pixels. A drawing context walks a tree of
 * drawables in _submit and records items, each with a model, a material, a matrix and a range of
 * parts; _render then draws these items with GL, so _submit has to come first. Some tests look
 * only at the recorded items, while others render into an offscreen target or a texture and
 * compare the bytes read back. The last group tests the matrix checks that tell whether a texture
 * lands texel for pixel and how many pixels it spans.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_draw.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_texture.h"
#include "../src/services/vq_texel_alignment.h"
#include "gpu_fixtures.h"
#include "vqbase/vq_image.h"
#include "vqbase/vq_matrix.h"

namespace {

// Matrices here are stored row by row and applied to column vectors, so the shift sits in elements
// 3, 7 and 11.
vq_m44d translation(double x, double y, double z) {
  return {{1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1}};
}

// Clip-space y over w of a world point seen by a camera.
double project_y(const zi_camera& camera, vq_v3d p) {
  // The view is applied first and the projection second; element 4 * r + c is row r, column c.
  const vq_m44d v = camera._view(), pr = camera._projection();
  double world[4] = {p.x, p.y, p.z, 1}, eye[4] = {}, clip[4] = {};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) eye[r] += v.m[4 * r + c] * world[c];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) clip[r] += pr.m[4 * r + c] * eye[c];
  // Dividing by w gives the position in the picture, where 1 and -1 are its upper and lower edges.
  return clip[1] / clip[3];
}

vq_sptr<zi_material> material(uint32_t flags, const char* function = "image") {
  return zi_material::create_with_shader("vq_default", function, flags, nullptr);
}

// One part that covers x and y from -1 to 1. Equal sides give the same model object again, which
// the transform test relies on when it compares with a new quad(2).
vq_sptr<zi_model> quad(uint32_t side) { return vq_model_create({side, side}, 1, 1, {-1, -1, 2, 2}); }

// Adds its children in order, as a blend does.
struct group : zi_drawable {
  vq_sptr<zi_drawable> a, b;
  group(vq_sptr<zi_drawable> x, vq_sptr<zi_drawable> y) : zi_drawable(nullptr), a(x), b(y) {}
  int32_t _draw(zi_dctx* c) override {
    c->_add_drawable(a);
    return c->_add_drawable(b);
  }
};

TEST(Camera, Projections) {
  // An angle of 0 selects the orthographic projection: 200 units of width map onto the range from
  // -1 to 1, giving 2 / 200, and w stays 1.
  vq_sptr<zi_camera> ortho = vq_camera_create({0, 0, 1}, {0, 0, 0}, {0, 1, 0}, 0, 200, 100, 0.1, 10);
  EXPECT_DOUBLE_EQ(ortho->_projection().m[0], 2.0 / 200);
  EXPECT_DOUBLE_EQ(ortho->_projection().m[5], 2.0 / 100);
  EXPECT_DOUBLE_EQ(ortho->_projection().m[15], 1);
  // With 90 degrees the scale is 1 / tan(45 degrees) = 1, and a square picture has the same scale
  // in x and y.
  vq_sptr<zi_camera> square = vq_camera_create({0, 0, 1}, {0, 0, 0}, {0, 1, 0}, 90, 64, 64, 0.1, 10);
  EXPECT_NEAR(square->_projection().m[0], 1, 1e-12);
  EXPECT_NEAR(square->_projection().m[5], 1, 1e-12);
  // This row makes w the negated eye-space z, which is what shrinks distant points; an
  // orthographic view has 0 and 1 here.
  EXPECT_EQ(square->_projection().m[14], -1);
  EXPECT_EQ(square->_projection().m[15], 0);
  // The viewer's camera puts y = +1 and -1 on the image's top and bottom edges.
  vq_sptr<zi_camera> viewer = vq_camera_create({0, 0, std::sqrt(3.0)}, {0, 0, 0}, {0, 1, 0}, 60, 1920, 1080, 0.1, 100);
  // At distance sqrt(3) with a 60 degree angle, half the visible height is sqrt(3) * tan(30
  // degrees) = 1.
  EXPECT_NEAR(project_y(*viewer, {0, 1, 0}), 1, 1e-12);
  EXPECT_NEAR(project_y(*viewer, {0, -1, 0}), -1, 1e-12);
  vq_sptr<zi_camera> odd = vq_camera_create({0, 0, 1}, {0, 0, 0}, {0, 1, 0}, 60, 1919.9, 1080, 0.1, 100);
  // A fractional size is cut down, not rounded: 1919.9 gives 1919.
  EXPECT_EQ(odd->_size().width, 1919u);
  EXPECT_EQ(odd->_size().height, 1080u);
}

TEST(Camera, EditsMakeTheUniqueCameraOfTheNewParameters) {
  vq_sptr<zi_camera> a = vq_camera_create({0, 0, 2}, {0, 0, 0}, {0, 1, 0}, 60, 10, 10, 0.1, 100);
  // Cameras with equal parameters are one object, so comparing pointers compares the parameters.
  // An edit must therefore arrive at the same object as creating the camera directly.
  EXPECT_EQ(a, vq_camera_create({0, 0, 2}, {0, 0, 0}, {0, 1, 0}, 60, 10, 10, 0.1, 100));
  vq_sptr<zi_camera> moved = a->_with_position({1, 0, 2});
  EXPECT_EQ(moved, vq_camera_create({1, 0, 2}, {0, 0, 0}, {0, 1, 0}, 60, 10, 10, 0.1, 100));
  // Position, up vector and the rest stay; only the target changes. For this camera the argument
  // (1, 1, 1) gives the target (1, 1, -1), with the sign of z turned.
  EXPECT_EQ(a->_toward({1, 1, 1}), vq_camera_create({0, 0, 2}, {1, 1, -1}, {0, 1, 0}, 60, 10, 10, 0.1, 100));
  // Looking from (0, 0, 2) at the origin: the view moves the eye to the origin.
  const vq_m44d v = a->_view();
  EXPECT_NEAR(v.m[11], -2, 1e-12);
  EXPECT_NEAR(v.m[0], 1, 1e-12);
}

TEST(Drawable, MaterialRunsBecomeItems) {
  vq_sptr<zi_material> A = material(0), B = material(0, "image_rect");
  vq_sptr<zi_model> m = quad(2);
  struct {
    vq_sptr<zi_array> materials;
    // Each tuple holds a material, the first part it covers and the part after its last. In the
    // first case the A at index 3 stays a run of its own: joining it with the first two would also
    // cover part 2, which belongs to B. A list with one material or none gives a single item whose
    // end is the largest 32-bit number.
    std::vector<std::tuple<zi_material*, uint32_t, uint32_t>> items;
  } cases[] = {
      {vq_array_of({A, A, B, A}), {{A.get(), 0, 2}, {B.get(), 2, 3}, {A.get(), 3, 4}}},
      {vq_array_of({B}), {{B.get(), 0, 0xFFFFFFFFu}}},
      {zi_array::create(), {{nullptr, 0, 0xFFFFFFFFu}}},
  };
  for (const auto& c : cases) {
    // The camera may be null here because only the walk is tested; nothing is rendered.
    _zi_dctx context(nullptr, vq_drawable_create(m, c.materials));
    ASSERT_EQ(context._submit(), 0);
    ASSERT_EQ(context.items().size(), c.items.size());
    for (size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(context.items()[i].material.get(), std::get<0>(c.items[i]));
      EXPECT_EQ(context.items()[i].first_part, std::get<1>(c.items[i]));
      EXPECT_EQ(context.items()[i].end_part, std::get<2>(c.items[i]));
      EXPECT_EQ(context.items()[i].model, m);
    }
  }
  // Without a model or materials nothing is recorded; a null context is refused.
  _zi_dctx empty(nullptr, vq_drawable_create(nullptr, vq_array_of({A})));
  EXPECT_EQ(empty._submit(), 0);
  EXPECT_TRUE(empty.items().empty());
  // Called directly, outside any walk, both kinds of drawable answer a null context with 22.
  EXPECT_EQ(vq_drawable_create(m, vq_array_of({A}))->_draw(nullptr), 22);
  EXPECT_EQ(vq_drawable_xform_create(nullptr, translation(0, 0, 0))->_draw(nullptr), 22);
}

TEST(Drawable, TransformsNestAndSiblingsStayApart) {
  vq_sptr<zi_material> A = material(0);
  vq_sptr<zi_drawable> leaf = vq_drawable_create(quad(2), vq_array_of({A}));
  vq_sptr<zi_drawable> other = vq_drawable_create(quad(4), vq_array_of({A}));
  vq_sptr<zi_drawable> nested =
      vq_drawable_xform_create(vq_drawable_xform_create(leaf, translation(0, 2, 0)), translation(1, 0, 0));
  vq_sptr<zi_drawable> root = vq_new<group>(nested, other);
  _zi_dctx context(nullptr, root);
  ASSERT_EQ(context._submit(), 0);
  ASSERT_EQ(context.items().size(), 2u);
  // Items come in the order the group added its children.
  const vq_draw_item& first = context.items()[0];
  const vq_draw_item& second = context.items()[1];
  EXPECT_EQ(first.model, quad(2));
  EXPECT_EQ(first.matrix.m[3], 1);
  EXPECT_EQ(first.matrix.m[7], 2);
  EXPECT_EQ(second.model, quad(4));
  // The second child must start from the matrix of the group, so nothing of the first child's
  // shifts may remain after it.
  EXPECT_EQ(second.matrix.m[3], 0);
  EXPECT_EQ(second.matrix.m[7], 0);
  // Outside a walk there is no current entry.
  EXPECT_EQ(context._transform(translation(1, 1, 1)), 22);
}

TEST(Drawable, BlendingItemsFollowOpaqueOnesInRecordingOrder) {
  vq_sptr<zi_material> opaque = material(0), blend1 = material(kVqMaterialBlend),
                       blend2 = material(kVqMaterialBlend, "image_rect");
  // Recorded as blend1, opaque, blend2. The opaque item moves to the front, and the two blending
  // ones keep their order, because what a blend gives depends on what already lies below it.
  vq_sptr<zi_drawable> d =
      vq_drawable_create(quad(2), vq_array_of({blend1, opaque, blend2}));
  _zi_dctx context(nullptr, d);
  ASSERT_EQ(context._submit(), 0);
  ASSERT_EQ(context.items().size(), 3u);
  EXPECT_EQ(context.items()[0].material, opaque);
  EXPECT_EQ(context.items()[1].material, blend1);
  EXPECT_EQ(context.items()[2].material, blend2);
}

TEST(Drawable, FailingDrawableStopsTheWalk) {
  struct failing : zi_drawable {
    failing() : zi_drawable(nullptr) {}
    // The number itself has no meaning here; it only has to come back unchanged from _submit.
    int32_t _draw(zi_dctx*) override { return 5; }
  };
  _zi_dctx context(nullptr, vq_new<failing>());
  EXPECT_EQ(context._submit(), 5);
  EXPECT_TRUE(context.items().empty());
}

TEST(Mesh, FacesAreFannedPerPart) {
  uint32_t indices[] = {0, 1, 2, 3, 4, 5, 6, 7};
  // A five-cornered face and a triangle. The first is fanned from its first corner into (0,1,2),
  // (0,2,3) and (0,3,4), the second stays (5,6,7).
  uint32_t face_sizes[] = {5, 3};
  uint32_t groups[] = {1, 1};
  vq_mesh mesh{0, 8, 8, 2, 2, nullptr, indices, face_sizes, groups};
  std::vector<uint32_t> offsets;
  EXPECT_EQ(vq_mesh_triangles(mesh, &offsets), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4, 5, 6, 7}));
  // The faces lie in two parts of one face each: the first part owns indices 0 to 8 and the second
  // 9 to 11. The last entry is the total, so each part ends where the next one begins.
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 9, 12}));
}

// Its bytes lie in the same order as a GL_RGBA read of unsigned bytes, so input and output can be
// compared without conversion.
const uint64_t kDrawRGBA8 = vq_pixel_format(0x11, 1, 0);

// A camera whose orthographic view of a picture of size fills the target with its viewport.
vq_sptr<_zi_dctx> context_of(const vq_sptr<zi_drawable>& drawable, vq_v2u size) {
  // The view is 2 units high and as wide as the picture's shape asks for: a 7 x 5 picture gets 2.8
  // by 2, so its pixels stay square and fill the target.
  const double aspect = double(size.width) / size.height;
  return vq_new<_zi_dctx>(vq_camera_create({0, 0, 1}, {0, 0, 0}, {0, 1, 0}, 0, 2 * aspect, 2, 0.1, 10), drawable);
}

// Walks and renders the scene into an RGBA8 target of size, read back.
std::vector<uint8_t> render(const vq_sptr<_zi_dctx>& context, vq_v2u size) {
  // The walk must run before the rendering below, which draws the items it recorded.
  EXPECT_EQ(context->_submit(), 0);
  std::vector<uint8_t> out(size.width * size.height * 4, 0);
  // The GL work runs where the fixture has a context. Its body writes to locals of this function
  // by reference, so it has to be done before the function returns.
  gpu_fixtures::on_draw([&] {
    GLint port_fbo = 0;
    // The framebuffer bound by the surroundings need not be 0, so it is remembered and bound again
    // at the end.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &port_fbo);
    GLuint target = 0, fbo = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    // With no data pointer this only allocates the storage.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(size.width), GLsizei(size.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, GLsizei(size.width), GLsizei(size.height));
    // Starts from transparent black, so pixels that nothing draws read back as zeros.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    context->_render(gpu_fixtures::device());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(size.width), GLsizei(size.height), GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    // The old framebuffer goes back before the temporary one is deleted; deleting the bound one
    // would leave the binding at 0.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(port_fbo));
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
  });
  return out;
}

vq_sptr<zi_image> image_of(const std::vector<uint8_t>& bytes, vq_v2u size) {
  // The descriptor has a writable data pointer, hence the cast. Rows follow each other without
  // padding, 4 bytes a pixel.
  const vq_pixbuf b{const_cast<uint8_t*>(bytes.data()), size.width * 4ull, kDrawRGBA8, 0, 0, size.width, size.height};
  return vq_image_from_pbo(vq_pbo_from_buffer(&b, {}).get());
}

TEST(DrawContext, ABufferImageDrawsPixelForPixel) {
  // Odd sides make any error of half a pixel in the placement show.
  const vq_v2u size{7, 5};
  std::vector<uint8_t> bytes(size.width * size.height * 4);
  // Neighbouring bytes differ, so a shifted, swapped or smoothed pixel changes the result. Alpha
  // is then set to 255, so that nothing shines through or scales the colours.
  for (size_t n = 0; n < bytes.size(); ++n) bytes[n] = uint8_t(n * 37 + 11);
  for (size_t n = 3; n < bytes.size(); n += 4) bytes[n] = 255;
  // Exact equality also fixes the direction of the rows: glReadPixels gives the bottom row first,
  // so the first row of the buffer is the bottom of the picture.
  EXPECT_EQ(render(context_of(image_of(bytes, size), size), size), bytes);
}

// A picture with a colour profile enters the working space whether it is
// drawn as it is (a clip under a title) or through an operation (a clip in a
// dissolve): the two differed by the profile's tone curve.
TEST(DrawContext, ABufferImageWithAProfileDrawsAsAnOperationOnItDoes) {
  const vq_v2u size{4, 2};
  const std::vector<uint8_t> grey = {128, 128, 128, 255, 30, 60, 200, 255, 128, 128, 128, 255, 240, 10, 90, 255,
                                     128, 128, 128, 255, 128, 128, 128, 255, 0, 0, 0, 255, 255, 255, 255, 255};
  const vq_pixbuf b{const_cast<uint8_t*>(grey.data()), size.width * 4ull, kDrawRGBA8, 0, 0, size.width, size.height};
  const vq_sptr<zi_image> image = vq_image_from_pbo(
      vq_pbo_from_buffer(&b, vq_dict_of({{MediaVideoProfileKey(),
                                          vq_sptr<zi_object>::borrow(vq_icc_profile_builtin(1))}}))
          .get());
  // The crop keeps the whole viewport, so the picture should stay as it is, but the image now goes
  // through the code for operations. The next check makes sure the call did not just hand back its
  // input, which would make the comparison empty.
  const vq_sptr<zi_image> operation = vq_image_crop_info(image, {image->_viewport(), {1, 1, 1, 1}, {0, 0, 0, 0}});
  ASSERT_NE(operation, image);
  const std::vector<uint8_t> plain = render(context_of(image, size), size), through = render(context_of(operation, size), size);
  ASSERT_EQ(plain.size(), through.size());
  for (size_t n = 0; n < plain.size(); ++n) EXPECT_NEAR(plain[n], through[n], 1) << n;
  // Equality of both results alone would also hold if neither used the profile. The first byte
  // would then still be about 128.
  EXPECT_LT(plain[0], 100);  // mid grey in linear light
}

TEST(DrawContext, LaterItemsLieOverEarlierOnesAndRunsShareGlObjects) {
  const vq_v2u size{4, 4};
  std::vector<uint8_t> red(size.width * size.height * 4, 0), green = red;
  // Red gets its first and fourth byte, green its second and fourth, so both are opaque and differ
  // only in colour.
  for (size_t n = 0; n < red.size(); n += 4) red[n] = red[n + 3] = green[n + 1] = green[n + 3] = 255;
  vq_sptr<zi_image> a = image_of(red, size), b = image_of(green, size);
  vq_sptr<_zi_dctx> over = context_of(vq_new<group>(a, b), size);
  EXPECT_EQ(render(over, size), green);
  // Both pictures have the same size and so share one model and one vertex array, while their
  // different samplers and materials need a state each.
  EXPECT_EQ(over->vertex_arrays_made(), 1u);  // one quad model
  EXPECT_EQ(over->states_made(), 2u);         // two samplers, two materials
  // Drawing the same image twice shares everything, so the number of states falls to one.
  vq_sptr<_zi_dctx> same = context_of(vq_new<group>(a, a), size);
  EXPECT_EQ(render(same, size), red);
  EXPECT_EQ(same->vertex_arrays_made(), 1u);
  EXPECT_EQ(same->states_made(), 1u);
}

TEST(DrawContext, BlendsLayPremultipliedLayersOverInListOrder) {
  const vq_v2u size{2, 2};
  auto fill = [&](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> v(16);
    // Fills four pixels with one colour. The colours must come in already multiplied by alpha, as
    // the blend expects.
    for (size_t n = 0; n < 16; n += 4) v[n] = r, v[n + 1] = g, v[n + 2] = b, v[n + 3] = a;
    return v;
  };
  // Opaque grey, then half-transparent premultiplied red, then a quarter-transparent green.
  const std::vector<uint8_t> base = fill(100, 100, 100, 255), red = fill(128, 0, 0, 128), green = fill(0, 64, 0, 64);
  // One such value goes with each image; with all parts at 1 the layers enter unscaled, as the
  // expected sum below assumes.
  const vq_sptr<zi_value> one = vq_value_of<double>({1, 1, 1, 1});
  vq_sptr<zi_image> blend = vq_image_blend(
      vq_array_of({image_of(base, size), image_of(red, size), image_of(green, size)}), vq_array_of({one, one, one}),
      nullptr);
  ASSERT_TRUE(blend);
  const std::vector<uint8_t> out = render(context_of(blend, size), size);
  // src + (1 - a) * dst, layer by layer.
  double c[4] = {100, 100, 100, 255};
  // For the first component: red gives 128 + (1 - 128/255) * 100 = 177.8, then green gives 0 + (1
  // - 64/255) * 177.8 = 133.2. Another order of the layers would give another number.
  for (const auto* layer : {&red, &green}) {
    const double a = (*layer)[3] / 255.0;
    for (int k = 0; k < 4; ++k) c[k] = (*layer)[k] + (1 - a) * c[k];
  }
  // The tolerance leaves room for rounding to whole bytes after each layer.
  for (size_t n = 0; n < out.size(); ++n) EXPECT_NEAR(out[n], c[n % 4], 1.01) << n;
}

TEST(ImageToPbo, ScaledImagesRenderOnTheGpu) {
  // 8 x 4 pixels in 2 x 2 blocks of one colour: halved, each block gives its colour.
  const vq_v2u size{8, 4};
  std::vector<uint8_t> bytes(size.width * size.height * 4), half(4 * 2 * 4);
  for (uint32_t y = 0; y < size.height; ++y)
    for (uint32_t x = 0; x < size.width; ++x)
      for (uint32_t c = 0; c < 4; ++c) {
        // The value depends only on the 2 x 2 block and the component, so averaging a block cannot
        // change it. Sums above 255 wrap, for instance 120 + 90 + 120 = 330 to 74, but both
        // buffers get the same wrapped byte.
        const uint8_t v = c == 3 ? 255 : uint8_t(40 * (x / 2) + 90 * (y / 2) + 60 * c);
        bytes[(y * size.width + x) * 4 + c] = v;
        half[((y / 2) * 4 + x / 2) * 4 + c] = v;
      }
  vq_sptr<zi_image> image = image_of(bytes, size);
  // Asks for half the size in each direction and names the pixel format of the result through the
  // options.
  vq_sptr<zi_pbo> out = vq_image_to_pbo(image.get(), {4, 2}, vq_dict_of({{MediaVideoBufferFormatKey(),
                                                                          vq_value_of<uint64_t>({kDrawRGBA8})}}));
  ASSERT_TRUE(out);
  const vq_pixbuf b = out->_buffer();
  ASSERT_TRUE(b.data);
  EXPECT_EQ(b.width, 4u);
  EXPECT_EQ(b.format, kDrawRGBA8);
  // Rows are stepped by the buffer's own row length, since it may be longer than the 16 bytes of
  // four pixels.
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t i = 0; i < 16; ++i) EXPECT_NEAR(b.data[y * b.row_bytes + i], half[y * 16 + i], 1) << y << " " << i;

  // Without options: half-float RGBA of the same picture at scale 2.
  vq_sptr<zi_pbo> big = vq_image_to_pbo(image.get(), {16, 8}, nullptr);
  const vq_pixbuf h = big->_buffer();
  ASSERT_TRUE(h.data);
  EXPECT_EQ(h.format, vq_pixel_format(0x22, 1, 0));
  // A pixel is four 16-bit numbers, so index 3 is the alpha of the first one.
  const uint16_t* corner = reinterpret_cast<const uint16_t*>(h.data);
  EXPECT_EQ(corner[3], 0x3c00);  // alpha 1.0
}
// A unique drawable whose drawing always fails.
class failing_drawable final : public zi_drawable {
 public:
  static constexpr vq_v2lu kId{0x51e0c0ffee000001ull, 0x51e0c0ffee000002ull};
  explicit failing_drawable(const vq_sptr<zi_dict>& d) : zi_drawable(d) {}
  int32_t _draw(zi_dctx*) override { return 5; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<failing_drawable, zi_drawable>(this, id); }
};
// The variable exists for its initialiser, which declares the class before main starts. Without it
// the scene test below could not create an instance by name.
[[maybe_unused]] zi_factory* const failing_factory = vq_uniq_declare<failing_drawable>("test_failing_drawable");

// Textures of scene images are rendered with the scene's own camera; a scene
// whose drawable fails leaves the texture without pixels, and nobody waits forever.
TEST(SceneTexture, RendersWithItsCameraOrEndsEmpty) {
  const vq_v2u size{6, 4};
  std::vector<uint8_t> bytes(size.width * size.height * 4);
  for (size_t n = 0; n < bytes.size(); ++n) bytes[n] = (n % 4 == 3) ? 255 : uint8_t(n * 9 + 20);
  // The viewer's camera over the picture's viewport, at its pixel size.
  const vq_sptr<zi_camera> pixels = vq_camera_create({0, 0, std::sqrt(3.0)}, {0, 0, 0}, {0, 1, 0}, 60, size.width,
                                                     size.height, 0.1, 100);
  const vq_sptr<zi_image> scene = vq_image_from_scene(image_of(bytes, size), pixels);
  const vq_sptr<zi_sampler> sampler = vq_sampler_create(scene.get(), {0, 0}, size, kDrawRGBA8, 0, 0, 0, 0);
  const vq_sptr<zi_texture> texture = vq_texture_create(sampler.get(), gpu_fixtures::device().get());
  ASSERT_TRUE(texture);
  // The upload has to be over before the GL name and the pixels are read.
  vq_event_wait(texture->_upload().get());
  EXPECT_NE(texture->_gl_name(), 0u);
  const vq_sptr<zi_pbo> read = texture->_pbo();
  // The smart pointer above stays in scope so that the buffer described here remains valid during
  // the comparison.
  const vq_pixbuf back = read->_buffer();
  ASSERT_TRUE(back.data);
  for (uint32_t y = 0; y < size.height; ++y)
    for (uint32_t i = 0; i < size.width * 4; ++i)
      EXPECT_NEAR(back.data[y * back.row_bytes + i], bytes[y * size.width * 4 + i], 1) << y << " " << i;

  const vq_sptr<zi_image> broken = vq_image_from_scene(
      vq_query<zi_drawable>(zi_class::create_instance(vq_dict_of(
          {{zi_instance::kClassNameKey(), zi_string::create("test_failing_drawable")}}))),
      pixels);
  // Making the image succeeds although its drawable cannot draw; the error shows up only when a
  // texture is rendered from it.
  ASSERT_TRUE(broken);
  const vq_sptr<zi_sampler> broken_sampler = vq_sampler_create(broken.get(), {0, 0}, size, kDrawRGBA8, 0, 0, 0, 0);
  const vq_sptr<zi_texture> empty = vq_texture_create(broken_sampler.get(), gpu_fixtures::device().get());
  // The event must be signalled after a failure too, or this wait would never end. A name of 0
  // then tells that there is no texture.
  vq_event_wait(empty->_upload().get());
  EXPECT_EQ(empty->_gl_name(), 0u);
}

// Which drawings land texel for pixel (and may sample the nearest texel).

constexpr uint32_t kAlignW = 64, kAlignH = 36;

// The right-hand matrix acts on a point first.
vq_m44d times(const vq_m44d& a, const vq_m44d& b) {
  vq_m44d out;
  vq_matrix_mul(out.m, 4, a.m, b.m);
  return out;
}

// The camera an image render sets up to show `shown` over a buffer of w x h,
// times a placement of the picture in its own coordinates.
vq_m44d shown_through_camera(const vq_rectd& shown, uint32_t w, uint32_t h, const vq_m44d& placement) {
  // Moves the centre of the shown area to the origin and scales its height to 2, which is exactly
  // what the camera below sees from y = -1 to 1.
  const double s = 2 / shown.height, cx = shown.x + shown.width / 2, cy = shown.y + shown.height / 2;
  const vq_m44d fit{{s, 0, 0, -cx * s, 0, s, 0, -cy * s, 0, 0, 1, 0, 0, 0, 0, 1}};
  const vq_sptr<zi_camera> camera =
      vq_camera_create({0, 0, 1.7320508075688772}, {0, 0, 0}, {0, 1, 0}, 60, w, h, 0.1, 100);
  // Read from right to left: the placement in the picture's own units, the fit, the view, then the
  // projection.
  return times(times(camera->_projection(), camera->_view()), times(fit, placement));
}

// Maps x to a * x + b * y + tx and y to c * x + d * y + ty, and leaves z alone.
vq_m44d affine(double a, double b, double c, double d, double tx, double ty) {
  return {{a, b, 0, tx, c, d, 0, ty, 0, 0, 1, 0, 0, 0, 0, 1}};
}

TEST(TexelAlignment, OnlyWholePixelShiftsAndFlipsLandTexelForPixel) {
  const vq_v2u size{kAlignW, kAlignH};
  const vq_rectd whole = vq_image_viewport_from_size(size);
  // Shifts in the cases are multiples of this, which turns them into counts of buffer pixels.
  const double pixel = whole.height / kAlignH;  // one pixel in the picture's own units
  const vq_sptr<zi_model> model = vq_model_create(size, 1, 1, whole);
  ASSERT_TRUE(model);
  // Texel centres must fall on pixel centres. A centre at 0.5 shifted by three pixels lands on
  // 3.5, again a centre; shifted by half a pixel it lands on 1.0, an edge. Flips keep centres on
  // centres. Scaling by 0.99 squeezes 64 texels into 63.36 pixels, and doubling the placement or
  // the buffer spreads each texel over two pixels a side.
  struct Case {
    const char* name;
    vq_m44d placement;
    uint32_t buffer_w, buffer_h;
    bool expected;
  } cases[] = {
      {"as it is", affine(1, 0, 0, 1, 0, 0), kAlignW, kAlignH, true},
      {"three pixels right, one down", affine(1, 0, 0, 1, 3 * pixel, -pixel), kAlignW, kAlignH, true},
      {"half a pixel right", affine(1, 0, 0, 1, pixel / 2, 0), kAlignW, kAlignH, false},
      {"a tenth of a pixel up", affine(1, 0, 0, 1, 0, pixel / 10), kAlignW, kAlignH, false},
      {"mirrored", affine(-1, 0, 0, 1, 0, 0), kAlignW, kAlignH, true},
      {"upside down", affine(1, 0, 0, -1, 0, 0), kAlignW, kAlignH, true},
      {"twice the size", affine(2, 0, 0, 2, 0, 0), kAlignW, kAlignH, false},
      {"a little smaller", affine(0.99, 0, 0, 0.99, 0, 0), kAlignW, kAlignH, false},
      {"turned a quarter", affine(0, -1, 1, 0, 0, 0), kAlignW, kAlignH, false},
      {"into a buffer twice as large", affine(1, 0, 0, 1, 0, 0), 2 * kAlignW, 2 * kAlignH, false},
  };
  for (const Case& c : cases) {
    const vq_m44d mvp = shown_through_camera(whole, c.buffer_w, c.buffer_h, c.placement);
    EXPECT_EQ(vq_texels_on_pixels(model->_mesh(), mvp, c.buffer_w, c.buffer_h, kAlignW, kAlignH), c.expected) << c.name;
  }
}

// The pixels a texture spans where it lies upright: what a picture drawn for
// it need be no larger than.
TEST(TexelAlignment, UprightPlacementsSpanTheirShownPixelsAndOthersNone) {
  const vq_v2u size{kAlignW, kAlignH};
  const vq_rectd whole = vq_image_viewport_from_size(size);
  const vq_sptr<zi_model> model = vq_model_create(size, 1, 1, whole);
  ASSERT_TRUE(model);
  // The sine and cosine of 45 degrees. The matrix below turns the picture about its vertical axis,
  // so one side is nearer to the camera and no single span fits it.
  const double quarter_turn_in_depth = std::sqrt(0.5);
  const vq_m44d tilted{{quarter_turn_in_depth, 0, quarter_turn_in_depth, 0, 0, 1, 0, 0, -quarter_turn_in_depth, 0,
                        quarter_turn_in_depth, 0, 0, 0, 0, 1}};
  struct Case {
    const char* name;
    vq_m44d placement;
    uint32_t buffer_w, buffer_h;
    bool upright;
    // Expected size on screen in buffer pixels, along the width and height of the texture. Moving
    // does not change it and mirroring does not make it negative: a factor of -2 in x gives 2 * 64
    // = 128.
    double span_s, span_t;
  } cases[] = {
      {"as it is", affine(1, 0, 0, 1, 0, 0), kAlignW, kAlignH, true, kAlignW, kAlignH},
      {"into a buffer half the size", affine(1, 0, 0, 1, 0, 0), kAlignW / 2, kAlignH / 2, true, kAlignW / 2.0,
       kAlignH / 2.0},
      {"half the size, moved", affine(0.5, 0, 0, 0.5, 0.3, -0.2), kAlignW, kAlignH, true, kAlignW / 2.0,
       kAlignH / 2.0},
      {"stretched and mirrored", affine(-2, 0, 0, 1, 0, 0), kAlignW, kAlignH, true, 2.0 * kAlignW, kAlignH},
      {"upside down", affine(1, 0, 0, -1, 0, 0), kAlignW, kAlignH, true, kAlignW, kAlignH},
      {"turned a quarter", affine(0, -1, 1, 0, 0, 0), kAlignW, kAlignH, false, 0, 0},
      {"sheared", affine(1, 0.2, 0, 1, 0, 0), kAlignW, kAlignH, false, 0, 0},
      {"tilted in depth", tilted, kAlignW, kAlignH, false, 0, 0},
  };
  for (const Case& c : cases) {
    const vq_m44d mvp = shown_through_camera(whole, c.buffer_w, c.buffer_h, c.placement);
    double span[2] = {0, 0};
    ASSERT_EQ(vq_texture_span(model->_mesh(), mvp, c.buffer_w, c.buffer_h, span), c.upright) << c.name;
    // The spans mean something only for upright placements; for the others the refusal is the
    // whole result.
    if (!c.upright) continue;
    EXPECT_NEAR(span[0], c.span_s, 1e-3) << c.name;
    EXPECT_NEAR(span[1], c.span_t, 1e-3) << c.name;
  }
  vq_m44d broken = shown_through_camera(whole, kAlignW, kAlignH, affine(1, 0, 0, 1, 0, 0));
  // A single NaN in the horizontal shift is enough for the placement to be refused.
  broken.m[3] = NAN;
  double span[2];
  EXPECT_FALSE(vq_texture_span(model->_mesh(), broken, kAlignW, kAlignH, span));
  EXPECT_FALSE(vq_texture_span(vq_mesh{}, broken, kAlignW, kAlignH, span));
}

TEST(TexelAlignment, DamagedGeometryIsNeverTexelForPixel) {
  const vq_v2u size{kAlignW, kAlignH};
  const vq_rectd whole = vq_image_viewport_from_size(size);
  const vq_sptr<zi_model> model = vq_model_create(size, 1, 1, whole);
  ASSERT_TRUE(model);
  const vq_m44d mvp = shown_through_camera(whole, kAlignW, kAlignH, affine(1, 0, 0, 1, 0, 0));
  vq_m44d broken = mvp;
  broken.m[3] = NAN;
  EXPECT_FALSE(vq_texels_on_pixels(model->_mesh(), broken, kAlignW, kAlignH, kAlignW, kAlignH));
  // The sizes are those of the buffer first and the texture second, so this case has an endless
  // texture width. The line after it passes a mesh without any geometry.
  EXPECT_FALSE(vq_texels_on_pixels(model->_mesh(), mvp, kAlignW, kAlignH, INFINITY, kAlignH));
  EXPECT_FALSE(vq_texels_on_pixels(vq_mesh{}, mvp, kAlignW, kAlignH, kAlignW, kAlignH));
  // Behind the camera.
  vq_m44d behind = mvp;
  // Negates the row that yields w, so w is below zero for the whole picture. Dividing by it would
  // give the same picture flipped both ways, which would otherwise pass as texel for pixel, so the
  // sign of w has to count.
  for (int c = 0; c < 4; ++c) behind.m[12 + c] = -behind.m[12 + c];
  EXPECT_FALSE(vq_texels_on_pixels(model->_mesh(), behind, kAlignW, kAlignH, kAlignW, kAlignH));
}

}  // namespace
