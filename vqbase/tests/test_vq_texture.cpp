/*
 * Checks that pixels survive the trip from a CPU buffer through an image, a sampler and a GL
 * texture back to a buffer, and that GL names are shared, cached and deleted as expected. The
 * helpers build that chain, and the tests compare the bytes read back. Names of textures let go
 * reach the device's cache or are deleted through its DELETE port, so tests that look at a name's
 * fate drain that port first or poll. The cache belongs to the device, which the tests here share,
 * so entries and spares can outlast a test. The last test needs a process of its own, because it
 * supplies the display.
 */
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "gpu_fixtures.h"
#include "state_waits.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_gl.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_texture.h"

namespace {

using gpu_fixtures::device;
using gpu_fixtures::on_draw;

const uint64_t kTextureRGBA8 = vq_pixel_format(0x11, 1, 0);
const uint64_t kHalfRGBA = vq_pixel_format(0x22, 1, 0);

// Pixels whose every byte differs from its neighbours': (i * 3 + j * 5 + k * 7 + seed) mod 251.
std::vector<uint8_t> pattern(uint64_t format, vq_v2u size, uint32_t seed = 0) {
  const uint32_t bpp = vq_pixel_format_bytes_per_pixel(format);
  std::vector<uint8_t> bytes(size_t(bpp) * size.width * size.height);
  // With seed 0, byte 1 is 7 and byte 13 is 91 + 1 = 92. The n / 13 term shifts the sequence
  // slowly, so a misplaced row or column shows up in a comparison. Seeds that differ by less than
  // 251 give images that differ in their bytes.
  for (size_t n = 0; n < bytes.size(); ++n) bytes[n] = uint8_t((n * 7 + n / 13 + seed) % 251);
  if (vq_pixel_format_type(format) == vq_type_f16)  // keep half floats finite: clear the exponent's top bit
    for (size_t n = 1; n < bytes.size(); n += 2) bytes[n] &= 0x3F;
  // The odd bytes are the high halves of little-endian 16-bit values. The mask 0x3F drops the sign
  // and the top exponent bit, leaving an exponent of at most 15 out of 31, so no value is an
  // infinity or a NaN whose bits might change on the way through GL.
  return bytes;
}

// Describes tightly packed rows, with the row size taken from the format: 37 RGBA8 pixels make 148
// bytes. The cast exists because vq_pixbuf carries a non-const pointer.
vq_sptr<zi_image> image_of(const std::vector<uint8_t>& bytes, uint64_t format, vq_v2u size) {
  const vq_pixbuf b{const_cast<uint8_t*>(bytes.data()), uint64_t(vq_pixel_format_bytes_per_pixel(format)) * size.width,
                    format, 0, 0, size.width, size.height};
  return vq_image_from_pbo(vq_pbo_from_buffer(&b, {}).get());
}

// The sampler's size is the texture's size and may differ from the image's, which is how a test
// asks for a mismatch. A null image is accepted too.
vq_sptr<zi_texture> texture_of(const vq_sptr<zi_image>& image, uint64_t format, vq_v2u size) {
  vq_sptr<zi_sampler> s = vq_sampler_create(image.get(), {0, 0}, size, format, 0, 0, 0, 0);
  return vq_texture_create(s.get(), device().get());
}

// Holds the read-back object in a local while its bytes are copied out, so the pointer stays good
// for the copy. An empty vector means there was no data. Comparing the result with a pattern also
// demands rows without padding, since row_bytes * height bytes are taken.
std::vector<uint8_t> read_back(const vq_sptr<zi_texture>& texture) {
  vq_sptr<zi_pbo> pbo = texture->_pbo();
  const vq_pixbuf b = pbo->_buffer();
  if (!b.data) return {};
  return std::vector<uint8_t>(b.data, b.data + b.row_bytes * b.height);
}

// After everything posted to the DELETE port so far has run: which names are textures.
std::vector<bool> still_textures(const std::vector<uint32_t>& names) {
  // The empty job is queued behind the earlier ones, so its completion means they have run.
  // Without it a name waiting to be deleted would still count as alive.
  gpu_fixtures::on_port(device().get(), kVqDeviceDelete, [] {});
  std::vector<bool> alive;
  // glIsTexture needs a current context, hence the draw port. Answers come back in the order of
  // the names given.
  on_draw([&] {
    for (uint32_t n : names) alive.push_back(glIsTexture(n) == GL_TRUE);
  });
  return alive;
}

TEST(Texture, ReadBackIsByteIdenticalToTheUpload) {
  for (uint64_t format : {kTextureRGBA8, kHalfRGBA}) {
    const vq_v2u size{37, 19};
    const std::vector<uint8_t> bytes = pattern(format, size);
    vq_sptr<zi_texture> t = texture_of(image_of(bytes, format, size), format, size);
    EXPECT_EQ(read_back(t), bytes) << format;
    vq_sptr<zi_dict> info = t->_pbo()->_info();
    EXPECT_EQ(vq_pbo_geometry_of(info.get()).format, format);
    EXPECT_EQ(info->value_as<zi_value>(MediaVideoOrientationKey())->element_as<uint32_t>(0), 4u);
    EXPECT_EQ(info->value_as<zi_value>(MediaVideoComponentsKey())->element_as<uint32_t>(0), 4u);
    // Compares object identity: a second request must return the same buffer, not an equal one.
    EXPECT_EQ(t->_pbo(), t->_pbo());  // one read-back buffer while it lives
  }
}

TEST(Texture, NothingToShowReadsBackAsZeros) {
  const vq_v2u size{8, 4};
  // No image: a zero-filled upload. An image that would need scaling: nothing uploaded.
  vq_sptr<zi_texture> blank = texture_of(nullptr, kTextureRGBA8, size);
  const std::vector<uint8_t> bytes = pattern(kTextureRGBA8, {4, 2});
  // A 4 x 2 image for an 8 x 4 texture: the name stays 0, yet reading back still yields the full 8
  // * 4 * 4 = 128 bytes of zeros.
  vq_sptr<zi_texture> scaled = texture_of(image_of(bytes, kTextureRGBA8, {4, 2}), kTextureRGBA8, size);
  EXPECT_EQ(scaled->_gl_name(), 0u);
  for (const auto& t : {blank, scaled}) EXPECT_EQ(read_back(t), std::vector<uint8_t>(8 * 4 * 4, 0));
}

TEST(Texture, ReadBackWithoutMemoryHasNoDataAndNoGlWork) {
  // The small image is irrelevant to the outcome; the sampler's huge size decides how much memory
  // a read-back needs.
  const std::vector<uint8_t> bytes = pattern(kTextureRGBA8, {4, 2});
  // 2^31 x 2^31 float pixels: the size does not fit 64 bits.
  vq_sptr<zi_sampler> s = vq_sampler_create(image_of(bytes, kTextureRGBA8, {4, 2}).get(), {0, 0}, {0x80000000u, 0x80000000u},
                                            vq_pixel_format(0x24, 1, 0), 0, 0, 0, 0);
  // 2^31 * 2^31 is 2^62 pixels, and at four bytes or more a pixel the byte count reaches 2^64. An
  // unchecked 64-bit product could wrap round to a tiny or zero size and look affordable.
  vq_sptr<zi_texture> t = vq_texture_create(s.get(), device().get());
  EXPECT_EQ(t->_pbo()->_buffer().data, nullptr);
  // 70000 x 70000 float pixels fit 64 bits but not the allocator.
  s = vq_sampler_create(image_of(bytes, kTextureRGBA8, {4, 2}).get(), {0, 0}, {70000, 70000}, vq_pixel_format(0x24, 1, 0), 0,
                        0, 0, 0);
  // 70000 * 70000 is 4,900,000,000 pixels, already more than 32 bits can count, so this size must
  // be computed in 64 bits and then refused by the allocation itself.
  t = vq_texture_create(s.get(), device().get());
  EXPECT_EQ(t->_pbo()->_buffer().data, nullptr);
}

TEST(Texture, ThreadsAskingAtOnceShareOneUpload) {
  const std::vector<uint8_t> bytes = pattern(kTextureRGBA8, {16, 16}, 3);
  vq_sptr<zi_texture> t = texture_of(image_of(bytes, kTextureRGBA8, {16, 16}), kTextureRGBA8, {16, 16});
  uint32_t names[4] = {};
  std::vector<std::thread> threads;
  // Each thread writes its own slot of names, so the slots need no lock; they are read after the
  // joins.
  for (auto& n : names) threads.emplace_back([&t, &n] { n = t->_gl_name(); });
  for (auto& th : threads) th.join();
  // Rules out four equal zeros, which the comparison below would accept as agreement.
  EXPECT_NE(names[0], 0u);
  for (uint32_t n : names) EXPECT_EQ(n, names[0]);
  EXPECT_EQ(t->_upload(), t->_upload());
}

// A 6 x 5 buffer whose pixels are "decoding" until the test opens it.
const vq_v2u kGatedSize{6, 5};
// Stands in for a decoder: the event stays pending while gate_ holds its condition, and open()
// lets go of it. Geometry is available at once, but pixels are not, which lets a texture be set up
// and its upload requested before the data exists.
class gated_pbo final : public zi_pbo {
 public:
  static constexpr vq_v2lu kId{0x6761746564706266ull, 0x0000000000000001ull};
  explicit gated_pbo(const vq_sptr<zi_dict>& d)
      : zi_pbo(d), bytes_(pattern(kTextureRGBA8, kGatedSize, 11)), event_(vq_event_create()) {
    gate_ = event_->_condition();
  }
  void open() { gate_.reset(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  vq_sptr<zi_event> _event() override { return event_; }
  // Blocks the caller until open() has been called. The result points into bytes_, so it is good
  // while this object lives.
  vq_pixbuf _buffer() override {
    vq_event_wait(event_.get());
    return {bytes_.data(), kGatedSize.width * 4ull, kTextureRGBA8, 0, 0, kGatedSize.width, kGatedSize.height};
  }
  // Must not wait on the event, or code that needs just the size and format would block along with
  // the pixels.
  vq_sptr<zi_dict> _info() override { return vq_pbo_geometry_info({kTextureRGBA8, {0, 0}, kGatedSize}); }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<gated_pbo, zi_pbo>(this, id); }

 private:
  std::vector<uint8_t> bytes_;
  vq_sptr<zi_event> event_;
  // Declared after event_, so it is destroyed first: an instance that was never opened gives up
  // its condition before its reference to the event.
  vq_sptr<zi_cond> gate_;
};
// Registers the class by name during static initialization, so the test can have create_instance
// build it. The pointer itself is not read, hence the attribute.
[[maybe_unused]] zi_factory* const gated_factory = vq_uniq_declare<gated_pbo>("test_gated_pbo");

TEST(Texture, AnUploadWaitsForItsDecodingBufferWhileTheWriteThreadServesOthers) {
  const vq_v2u size = kGatedSize;
  vq_sptr<gated_pbo> decoding = vq_query<gated_pbo>(
      zi_class::create_instance(vq_dict_of({{zi_instance::kClassNameKey(), zi_string::create("test_gated_pbo")}})));
  ASSERT_TRUE(decoding);
  // Takes the expected pixels through bytes(), because _buffer() would block here with the gate
  // still closed.
  const std::vector<uint8_t> bytes = decoding->bytes();
  vq_sptr<zi_texture> waiting = texture_of(vq_image_from_pbo(decoding.get()), kTextureRGBA8, size);
  // Requests the upload without waiting for it, and keeps the event so its state can be checked on
  // both sides of open().
  vq_sptr<zi_event> upload = waiting->_upload();

  const std::vector<uint8_t> other_bytes = pattern(kTextureRGBA8, size, 12);
  vq_sptr<zi_texture> other = texture_of(image_of(other_bytes, kTextureRGBA8, size), kTextureRGBA8, size);
  EXPECT_EQ(read_back(other), other_bytes);  // WRITE uploaded this one meanwhile
  EXPECT_TRUE(upload->_pending());

  // Has to come before _gl_name() on the waiting texture, which needs the finished upload; asking
  // first would leave this thread waiting for a gate it has yet to open.
  decoding->open();
  EXPECT_NE(waiting->_gl_name(), 0u);
  EXPECT_FALSE(upload->_pending());
  EXPECT_EQ(read_back(waiting), bytes);
}

TEST(Texture, ATextureOfAReadBackSharesTheNameAndHoldsItsSourceForLife) {
  const vq_v2u size{9, 7};
  const std::vector<uint8_t> bytes = pattern(kTextureRGBA8, size, 5);
  vq_sptr<zi_texture> source = texture_of(image_of(bytes, kTextureRGBA8, size), kTextureRGBA8, size);
  vq_sptr<zi_pbo> readback = source->_pbo();
  EXPECT_EQ(read_back(source), bytes);  // pixels asked for before the copy is made
  vq_sptr<zi_texture> copy = texture_of(vq_image_from_pbo(readback.get()), kTextureRGBA8, size);
  const uint32_t name = source->_gl_name();
  EXPECT_NE(name, 0u);
  EXPECT_EQ(copy->_gl_name(), name);

  // Everyone else lets the source go: the copy still draws a live texture.
  source.reset();
  readback.reset();
  // Draining the DELETE port first gives a wrongly queued deletion its chance to run, so a live
  // name here means the copy really holds the source.
  EXPECT_EQ(still_textures({name}), std::vector<bool>{true});
  EXPECT_EQ(read_back(copy), bytes);

  // Destroying the copy leaves the shared name to the source, which goes with it:
  // back to the device's cache, once, for the next texture of its shape.
  copy.reset();
  zi_texture_cache* cache = vq_texture_cache(device().get());
  vq_sptr<zi_sampler> shape = vq_sampler_create(nullptr, {0, 0}, size, kTextureRGBA8, 0, 0, 0, 0);
  // The name comes back once the device has seen the copy's last use: wait
  // for that, however long a loaded machine takes.
  uint32_t returned = 0;
  // _take_for gives 0 while there is nothing to lend, so the lambda polls and keeps the name from
  // the successful try.
  state_waits::wait_until([&] { return (returned = cache->_take_for(shape.get())) != 0; });
  EXPECT_EQ(returned, name);
  // A second name here would mean both the source and its copy had returned the same texture, and
  // two later textures could then share storage.
  EXPECT_EQ(cache->_take_for(shape.get()), 0u);
  // A name taken from the cache belongs to the taker, so the test deletes it.
  on_draw([&] { zgl_texture_delete(1, &name); });
}

TEST(TextureCache, KeepsTheReservedNumberOfNamesAndDeletesTheRest) {
  const vq_v2u size{13, 11};  // a shape of this test's own
  zi_texture_cache* cache = vq_texture_cache(device().get());
  ASSERT_EQ(cache, vq_texture_cache(device().get()));
  vq_sptr<zi_sampler> shape = vq_sampler_create(nullptr, {0, 0}, size, kTextureRGBA8, 0, 0, 0, 0);
  // A result of 0 means the name was not accepted and stays with the caller. That is why an
  // invented number will do here.
  EXPECT_EQ(cache->_give(12345, shape.get()), 0);  // no entry yet
  cache->_reserve(shape.get(), 24);

  std::vector<uint32_t> names;
  {
    // Keeping the textures alive together stops a name from being reused within the loop, so 30
    // separate names come back to an entry with room for 24 when the block ends, and six must go.
    std::vector<vq_sptr<zi_texture>> textures;
    std::vector<std::vector<uint8_t>> pixels;
    for (uint32_t i = 0; i < 30; ++i) {
      pixels.push_back(pattern(kTextureRGBA8, size, i));
      // Rectangle textures share the shape's entry: the cache key ignores the target.
      vq_sptr<zi_sampler> s =
          vq_sampler_create(image_of(pixels.back(), kTextureRGBA8, size).get(), {0, 0}, size, kTextureRGBA8, 0, 0, 0, i % 2);
      textures.push_back(vq_texture_create(s.get(), device().get()));
      names.push_back(textures.back()->_gl_name());
      EXPECT_NE(names.back(), 0u);
    }
  }
  const std::vector<bool> alive = still_textures(names);
  EXPECT_EQ(std::count(alive.begin(), alive.end(), true), 24);
  std::vector<uint32_t> kept;
  // Empties the entry; 0 marks its end. From here the test owns these names.
  for (uint32_t n = cache->_take(shape.get()); n; n = cache->_take(shape.get())) kept.push_back(n);
  EXPECT_EQ(kept.size(), 24u);
  for (uint32_t n : kept) EXPECT_TRUE(alive[size_t(std::find(names.begin(), names.end(), n) - names.begin())]);

  // A sampler without a shape changes nothing.
  vq_sptr<zi_sampler> flat = vq_query<zi_sampler>(zi_class::create_instance(vq_dict_of(
      {{zi_instance::kClassNameKey(), zi_string::create("_zi_sampler")},
       {zi_sampler::kDimensionKey(), vq_value_of<uint32_t>({0, 11})}})));
  ASSERT_TRUE(flat);
  cache->_reserve(flat.get(), 4);
  EXPECT_EQ(cache->_give(kept[0], flat.get()), 0);
  EXPECT_EQ(cache->_take(flat.get()), 0u);

  // Dropping the shape deletes what it keeps.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(cache->_give(kept[i], shape.get()), 1);
  cache->_drop(shape.get());
  EXPECT_EQ(still_textures({kept[0], kept[1], kept[2]}), std::vector<bool>(3, false));
  EXPECT_EQ(cache->_give(kept[3], shape.get()), 0);
  // The cache took three of the 24 names and the last _give was refused, so the other 21, starting
  // at index 3, are still the test's to delete.
  on_draw([&] { zgl_texture_delete(uint32_t(kept.size() - 3), kept.data() + 3); });
}

TEST(TextureCache, ATextureLetGoLendsItsStorageOnlyToTheSameShapeAndHoldsNothingOfIt) {
  const vq_v2u size{23, 7};  // a shape of this test's own
  uint32_t first_name = 0;
  {
    // The block's end lets the texture go, which is what makes its name available to the steps
    // below. The number is copied out for comparison.
    vq_sptr<zi_texture> first = texture_of(image_of(pattern(kTextureRGBA8, size, 1), kTextureRGBA8, size), kTextureRGBA8, size);
    first_name = first->_gl_name();
    ASSERT_NE(first_name, 0u);
    EXPECT_EQ(read_back(first), pattern(kTextureRGBA8, size, 1));
  }
  // Another format or size gets storage of its own.
  for (const auto& [format, shape] : {std::pair{kHalfRGBA, size}, std::pair{kTextureRGBA8, vq_v2u{24, 7}}}) {
    vq_sptr<zi_texture> other = texture_of(image_of(pattern(format, shape, 2), format, shape), format, shape);
    EXPECT_NE(other->_gl_name(), first_name);
    EXPECT_EQ(read_back(other), pattern(format, shape, 2));
  }
  // The same shape overwrites it with its own pixels.
  {
    vq_sptr<zi_texture> second = texture_of(image_of(pattern(kTextureRGBA8, size, 4), kTextureRGBA8, size), kTextureRGBA8, size);
    EXPECT_EQ(second->_gl_name(), first_name);
    EXPECT_EQ(read_back(second), pattern(kTextureRGBA8, size, 4));
  }
  // A buffer without pixels leaves zeros there, not the last texture's pixels.
  const vq_pixbuf none{nullptr, size.width * 4ull, kTextureRGBA8, 0, 0, size.width, size.height};
  vq_sptr<zi_texture> empty = texture_of(vq_image_from_pbo(vq_pbo_from_buffer(&none, {}).get()), kTextureRGBA8, size);
  EXPECT_EQ(empty->_gl_name(), first_name);
  EXPECT_EQ(read_back(empty), std::vector<uint8_t>(size_t(size.width) * size.height * 4, 0));
}

TEST(TextureCache, TexturesMadeFrameAfterFrameKeepAFewSparesAndDeleteTheRest) {
  const vq_v2u size{29, 5};  // a shape of this test's own
  std::vector<uint32_t> names;
  {
    // The frames live side by side until the block ends, then 20 names are let go together with no
    // reservation made for the shape.
    std::vector<vq_sptr<zi_texture>> frames;
    for (uint32_t i = 0; i < 20; ++i) {
      frames.push_back(texture_of(image_of(pattern(kTextureRGBA8, size, i), kTextureRGBA8, size), kTextureRGBA8, size));
      names.push_back(frames.back()->_gl_name());
    }
  }
  const std::vector<bool> alive = still_textures(names);
  const auto kept = std::count(alive.begin(), alive.end(), true);
  EXPECT_GE(kept, 1);
  EXPECT_LE(kept, 8);
  // A new frame of the shape takes a spare instead of new storage.
  vq_sptr<zi_texture> next = texture_of(image_of(pattern(kTextureRGBA8, size, 99), kTextureRGBA8, size), kTextureRGBA8, size);
  const size_t at = size_t(std::find(names.begin(), names.end(), next->_gl_name()) - names.begin());
  // A name that is not found gives an index of 20, one past the end, so this must stop the test
  // before alive is indexed.
  ASSERT_LT(at, names.size());
  EXPECT_TRUE(alive[at]);
  EXPECT_EQ(read_back(next), pattern(kTextureRGBA8, size, 99));
}

TEST(TextureCache, ReleasingSparesDeletesThemAndKeepsReservedNames) {
  // Both shapes have 93 pixels, so telling spares from reserved names has to depend on the shape
  // and not on the storage size.
  const vq_v2u spare_size{31, 3}, reserved_size{3, 31};  // shapes of this test's own
  zi_texture_cache* cache = vq_texture_cache(device().get());
  const vq_sptr<zi_sampler> reserved = vq_sampler_create(nullptr, {0, 0}, reserved_size, kTextureRGBA8, 0, 0, 0, 0);
  cache->_reserve(reserved.get(), 2);
  std::vector<uint32_t> spares, kept;
  {
    std::vector<vq_sptr<zi_texture>> frames;
    for (uint32_t i = 0; i < 3; ++i) {
      frames.push_back(texture_of(image_of(pattern(kTextureRGBA8, spare_size, i), kTextureRGBA8, spare_size),
                                  kTextureRGBA8, spare_size));
      spares.push_back(frames.back()->_gl_name());
      frames.push_back(texture_of(image_of(pattern(kTextureRGBA8, reserved_size, i), kTextureRGBA8, reserved_size),
                                  kTextureRGBA8, reserved_size));
      // The entry has room for two, so the test expects the first two names to be kept and leaves
      // the third out of the list.
      if (i < 2) kept.push_back(frames.back()->_gl_name());
    }
  }
  // Without a live spare at this point, the check after the release would pass even if the release
  // did nothing.
  ASSERT_TRUE(std::ranges::any_of(still_textures(spares), [](bool alive) { return alive; }));
  cache->_release_spares();
  EXPECT_EQ(still_textures(spares), std::vector<bool>(spares.size(), false));
  // The reserved shape still lends what it kept.
  EXPECT_EQ(still_textures(kept), std::vector<bool>(kept.size(), true));
  const vq_sptr<zi_texture> next =
      texture_of(image_of(pattern(kTextureRGBA8, reserved_size, 7), kTextureRGBA8, reserved_size), kTextureRGBA8, reserved_size);
  EXPECT_NE(std::find(kept.begin(), kept.end(), next->_gl_name()), kept.end());
  EXPECT_EQ(read_back(next), pattern(kTextureRGBA8, reserved_size, 7));
  // Removes the reservation so that it does not stay in the shared cache for later tests.
  cache->_drop(reserved.get());
}

TEST(TextureCache, ReleasingSparesAlsoDeletesTexturesLetGoBeforeQueuedDeletesRan) {
  const vq_v2u size{29, 5};  // a shape of this test's own
  zi_texture_cache* cache = vq_texture_cache(device().get());
  vq_sptr<zi_texture> late = texture_of(image_of(pattern(kTextureRGBA8, size, 3), kTextureRGBA8, size), kTextureRGBA8, size);
  const uint32_t name = late->_gl_name();
  // The DELETE port busy, as behind a drawing its viewer still samples.
  std::atomic<bool> busy{false}, go{false};
  // Needs a thread of its own, since on_port returns after the job has run and this job spins
  // until go is set.
  std::thread blocker([&] {
    gpu_fixtures::on_port(device().get(), kVqDeviceDelete, [&] {
      busy = true;
      while (!go) std::this_thread::yield();
    });
  });
  while (!busy) std::this_thread::yield();
  // The job is known to be running by now, so deletions queued by this call have to line up behind
  // it. That fixes the order being tested: release, then a new spare, then the queue moving on.
  cache->_release_spares();
  late.reset();  // its name becomes a spare after the release
  // Must precede the join, or the blocker would wait for go while this thread waits for the
  // blocker.
  go = true;
  blocker.join();
  EXPECT_EQ(still_textures({name}), std::vector<bool>{false});
}

TEST(Sdo, BindsTheUploadedTextureToItsUnit) {
  // A null sampler still yields an object, one with no event to wait for and the name 0.
  vq_sptr<zi_sdo> none = vq_sdo_create(nullptr, device().get());
  EXPECT_FALSE(none->_event());
  EXPECT_EQ(none->_gl_name(), 0u);

  const std::vector<uint8_t> bytes = pattern(kTextureRGBA8, {4, 4});
  vq_sptr<zi_sampler> s = vq_sampler_create(image_of(bytes, kTextureRGBA8, {4, 4}).get(), {0, 0}, {4, 4}, kTextureRGBA8, 0, 0, 0, 1);
  vq_sptr<zi_sdo> sdo = vq_sdo_create(s.get(), device().get());
  // Asking again for the same sampler while the first object lives returns that object.
  EXPECT_EQ(sdo, vq_sdo_create(s.get(), device().get()));
  GLint bound = 0, active = 0;
  on_draw([&] {
    sdo->_bind(3);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // This query answers for the active unit, so it tells what unit 3 holds because _bind left
    // that unit active.
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound);
    // Unbinds while unit 3 is still active, then goes back to unit 0; the other order would clear
    // the wrong unit and leave the binding for later users of the context.
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glActiveTexture(GL_TEXTURE0);
  });
  EXPECT_EQ(active, GL_TEXTURE0 + 3);
  EXPECT_EQ(GLuint(bound), sdo->_gl_name());
  EXPECT_NE(bound, 0);
}

// Runs in a child: the display must be handed over before the first enumeration.
int handover_child() {
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  // The child's exit code names the stage that failed: 2 to 5 for setup steps, 1 for wrong pixels
  // or a GL error, 0 for success.
  if (!eglInitialize(display, &major, &minor) || vq_device_use_display(display) != 0) return (2);
  vq_sptr<zi_device> d = device();
  // With the device in existence, handing over a display is refused, even the same one.
  if (vq_device_use_display(display) != 22 || vq_device_list()->_count() != 1) return (3);
  vq_sptr<zi_glcontext> engine = d->_create_context();
  if (!engine || engine->_display() != display) return (4);
  // The viewer's own context, sharing with the engine's.
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  // EGL starts each thread with OpenGL ES as its API, so desktop GL has to be chosen before the
  // context is created.
  eglBindAPI(EGL_OPENGL_API);
  EGLContext viewer = eglCreateContext(display, EGL_NO_CONFIG_KHR, engine->_context(), attributes);
  if (viewer == EGL_NO_CONTEXT) return (5);

  const vq_v2u size{5, 3};
  const std::vector<uint8_t> bytes = pattern(kTextureRGBA8, size, 9);
  vq_sptr<zi_texture> t = texture_of(image_of(bytes, kTextureRGBA8, size), kTextureRGBA8, size);
  const uint32_t name = t->_gl_name();  // uploaded on WRITE
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, viewer);
  // The upload was issued in another context. Waiting on its fence orders those writes before the
  // viewer's sampling; sharing a name does not do that by itself.
  zgl_fence_wait(t->_fence());
  // Sample it: draw the texture's texels into a framebuffer of the viewer's.
  GLuint fbo = 0, target = 0;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 5, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  // One oversized triangle covers the viewport: the edge from (3,-1) to (-1,3) passes exactly
  // through the corner (1,1). Positions come from gl_VertexID, so no vertex buffer is needed.
  const char* vs = "#version 330 core\nvoid main() { vec2 p[3] = vec2[](vec2(-1,-1), vec2(3,-1), vec2(-1,3));"
                   " gl_Position = vec4(p[gl_VertexID], 0, 1); }\n";
  // Reads texels without filtering or scaling: the fragment centred at (2.5, 1.5) fetches texel
  // (2, 1), so the output can be compared byte for byte.
  const char* fs = "#version 330 core\nuniform sampler2D tex; out vec4 c;"
                   " void main() { c = texelFetch(tex, ivec2(gl_FragCoord.xy), 0); }\n";
  GLuint program = glCreateProgram();
  for (auto [kind, src] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
  }
  glLinkProgram(program);
  glUseProgram(program);
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  // A core profile refuses to draw without a bound vertex array, even when the shader reads no
  // attributes.
  glBindVertexArray(vao);
  // Replaces target on the unit the sampler reads by default. Left bound, target would be sampled
  // while being drawn into.
  glBindTexture(GL_TEXTURE_2D, name);
  glViewport(0, 0, 5, 3);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  std::vector<uint8_t> out(bytes.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 5, 3, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return (out == bytes && glGetError() == GL_NO_ERROR ? 0 : 1);
}

TEST(TextureChild, AHandedOverDisplayIsTheDevicesAndSharesWithTheCallersContext) {
  // This style runs the test program afresh for the child instead of continuing from a fork, so no
  // device made by an earlier test exists there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(handover_child()), testing::ExitedWithCode(0), "");
}

}  // namespace
