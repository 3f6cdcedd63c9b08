/*
 * Tests buffer objects from creation through casts and regions to reading pixels back. Most tests
 * build a source with pattern_pbo, derive a view or a padded copy from it, and compare the result
 * with bytes that expect_pattern_within recomputes from the result's own origin. Those bytes
 * depend on absolute coordinates, so a wrong offset shows up as wrong data even where the geometry
 * looks right. The closing tests use a source whose pixels contradict its declared format, and a
 * first fill requested by eight threads at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo.h"

namespace {

// These first two formats share a type and take 4 bytes per pixel, differing only in layout, so a
// size check alone cannot tell them apart.
const uint64_t kARGB8 = vq_pixel_format(0x11, 2, 0);
const uint64_t kPboRGBA8 = vq_pixel_format(0x11, 1, 0);
const uint64_t kStereoFloat = vq_pixel_format(0x24, 8, 0);

// A buffer object over a pattern: byte k of pixel (x, y) is (x * 7 + y * 13 + k) mod 251.
uint8_t pattern(int32_t x, int32_t y, uint32_t k) { return uint8_t((int64_t(x) * 7 + int64_t(y) * 13 + k) % 251); }

// The local vector dies on return, so this helper relies on vq_pbo_from_buffer copying the bytes,
// which FromBufferOwnsAPackedCopy checks.
vq_sptr<zi_pbo> pattern_pbo(uint64_t format, vq_v2i origin, vq_v2u size) {
  const uint32_t bpp = vq_pixel_format_bytes_per_pixel(format);
  std::vector<uint8_t> bytes(size_t(bpp) * size.width * size.height);
  for (uint32_t j = 0; j < size.height; ++j)
    for (uint32_t i = 0; i < size.width; ++i)
      for (uint32_t k = 0; k < bpp; ++k)
        bytes[(size_t(j) * size.width + i) * bpp + k] = pattern(origin.x + int32_t(i), origin.y + int32_t(j), k);
  const vq_pixbuf desc{bytes.data(), uint64_t(bpp) * size.width, format, origin.x, origin.y, size.width, size.height};
  return vq_pbo_from_buffer(&desc, {});
}

// Checks every element of b: the pattern inside `inside`, zeros elsewhere.
void expect_pattern_within(const vq_pixbuf& b, const vq_recti& inside) {
  // A failing ASSERT leaves only this helper; the calling test carries on after it.
  ASSERT_NE(b.data, nullptr);
  const uint32_t bpp = vq_pixel_format_bytes_per_pixel(b.format);
  for (uint32_t j = 0; j < b.height; ++j) {
    for (uint32_t i = 0; i < b.width; ++i) {
      const int32_t x = b.x + int32_t(i), y = b.y + int32_t(j);
      // Half-open on both axes. An empty rectangle {0, 0, 0, 0} contains no pixel, and callers
      // pass it to demand zeros everywhere.
      const bool in = x >= inside.x && x < inside.x + inside.width && y >= inside.y && y < inside.y + inside.height;
      for (uint32_t k = 0; k < bpp; ++k)
        ASSERT_EQ(b.data[j * b.row_bytes + i * bpp + k], in ? pattern(x, y, k) : 0) << x << "," << y;
    }
  }
}

// Reads the geometry from the information dictionary, not from _buffer(), so tests can check that
// the two agree.
vq_pbo_geometry geometry(const vq_sptr<zi_pbo>& pbo) { return vq_pbo_geometry_of(pbo->_info().get()); }

TEST(PixelBufferObjects, FromBufferOwnsAPackedCopy) {
  // Padded caller rows, freed as soon as the call returns.
  const uint32_t width = 5, height = 3, row = width * 4 + 12;
  auto caller = std::make_unique<uint8_t[]>(row * height);
  // A row is 5 * 4 + 12 = 32 bytes: 20 of pattern, then 12 of 0xee. The largest pixel byte is 4 *
  // 7 + 2 * 13 + 3 = 57, so neither 0xee nor the 0x55 written later can pass for a pixel.
  for (uint32_t j = 0; j < height; ++j)
    for (uint32_t i = 0; i < row; ++i) caller[j * row + i] = i < width * 4 ? pattern(int32_t(i / 4), int32_t(j), i % 4) : 0xee;
  const vq_pixbuf desc{caller.get(), row, kARGB8, 0, 0, width, height};
  const vq_sptr<zi_string> note = zi_string::create("note");
  const vq_sptr<zi_dict> extra = vq_dict_of({{MediaTimeKey(), vq_value_of<double>({2.5})},
                                             {MediaVideoOriginKey(), vq_value_of<int32_t>({99, 99})}});
  const vq_sptr<zi_pbo> pbo = vq_pbo_from_buffer(&desc, extra);
  // Overwriting before freeing makes any remaining use of the caller's memory visible, since freed
  // memory may keep its old contents.
  std::memset(caller.get(), 0x55, row * height);
  caller.reset();

  ASSERT_TRUE(pbo);
  EXPECT_EQ(pbo->_event(), nullptr);
  const vq_pixbuf b = pbo->_buffer();
  EXPECT_EQ(b.row_bytes, width * 4);
  expect_pattern_within(b, {0, 0, int32_t(width), int32_t(height)});

  const vq_sptr<zi_dict> info = pbo->_info();
  EXPECT_EQ(info->value_as<zi_value>(MediaTimeKey())->element_as<double>(0), 2.5);
  const vq_pbo_geometry g = geometry(pbo);  // the geometry entries win over extra's
  EXPECT_EQ(g.format, kARGB8);
  EXPECT_EQ(g.origin.x, 0);
  EXPECT_EQ(g.size.width, width);
  EXPECT_EQ(g.size.height, height);
  EXPECT_FALSE(vq_pbo_is_surface_backed(pbo));
  EXPECT_EQ(vq_pbo_surface(pbo), nullptr);
  EXPECT_FALSE(vq_pbo_is_surface_backed({}));
  EXPECT_EQ(vq_pbo_from_buffer(nullptr, {}), nullptr);
}

TEST(PixelBufferObjects, CastOfTheWholeSourceInPlaceIsTheSource) {
  const vq_sptr<zi_pbo> src = pattern_pbo(kARGB8, {0, 0}, {16, 8});
  // Format 0 accepts the source's own format. The test compares pointers because no new object is
  // expected here.
  const vq_sptr<zi_pbo> same = vq_pbo_cast(src.get(), {0, 0}, {0, 0}, {16, 8}, 0);
  EXPECT_EQ(same.get(), src.get());
  // A larger region still covers the whole source in place.
  EXPECT_EQ(vq_pbo_cast(src.get(), {-4, -4}, {-4, -4}, {40, 40}, kARGB8).get(), src.get());
  EXPECT_EQ(vq_pbo_cast(nullptr, {0, 0}, {0, 0}, {16, 8}, 0), nullptr);
}

TEST(PixelBufferObjects, CastKeepsOnlyTheOverlapAndRefusesOtherFormats) {
  const vq_sptr<zi_pbo> src = pattern_pbo(kARGB8, {0, 0}, {16, 8});
  // Region half outside on the left and top, moved to (100, 200).
  const vq_sptr<zi_pbo> view = vq_pbo_cast(src.get(), {-6, -3}, {100, 200}, {12, 6}, 0);
  ASSERT_TRUE(view);
  const vq_pbo_geometry g = geometry(view);
  // The region spans columns -6 to 5 and rows -3 to 2; the source begins at (0, 0), which leaves 6
  // columns and 3 rows.
  EXPECT_EQ(g.size.width, 6u);
  EXPECT_EQ(g.size.height, 3u);
  EXPECT_EQ(g.origin.x, 106);  // the overlap starts 6 columns and 3 rows into the region
  EXPECT_EQ(g.origin.y, 203);
  const vq_pixbuf vb = view->_buffer(), sb = src->_buffer();
  // The overlap begins at the source's first pixel, so the pointers are equal although the view's
  // origin has moved.
  EXPECT_EQ(vb.data, sb.data);  // a view: the source's memory
  EXPECT_EQ(vb.x, 106);
  EXPECT_EQ(vb.width, 6u);
  EXPECT_EQ(vb.row_bytes, sb.row_bytes);

  EXPECT_EQ(vq_pbo_cast(src.get(), {0, 0}, {0, 0}, {4, 4}, kPboRGBA8), nullptr);
  EXPECT_EQ(vq_pbo_cast(src.get(), {0, 0}, {0, 0}, {4, 4}, vq_pixel_format(0x11, 2, 7)), nullptr);
  EXPECT_EQ(vq_pbo_cast(src.get(), {16, 0}, {0, 0}, {4, 4}, 0), nullptr);  // touches the edge only
}

TEST(PixelBufferObjects, ViewAddressesTheSourceAtItsPosition) {
  const vq_sptr<zi_pbo> src = pattern_pbo(kARGB8, {0, 0}, {64, 32});
  const vq_sptr<zi_pbo> view = vq_pbo_cast(src.get(), {10, 20}, {0, 0}, {8, 8}, 0);
  ASSERT_TRUE(view);
  const vq_pixbuf sb = src->_buffer(), vb = view->_buffer();
  // 20 rows down, then 10 pixels of 4 bytes, which is 40 bytes.
  EXPECT_EQ(vb.data, sb.data + 20 * sb.row_bytes + 40);
  EXPECT_EQ(vb.x, 0);
  EXPECT_EQ(vb.y, 0);
  // The view calls this pixel (0, 0), but the memory still holds the source's (10, 20): 70 + 260 =
  // 330, and 330 mod 251 = 79.
  EXPECT_EQ(vb.data[0], pattern(10, 20, 0));

  // Equal requests share the live view; a view is immutable, so a copy is itself.
  const vq_sptr<zi_pbo> again = vq_pbo_cast(src.get(), {10, 20}, {0, 0}, {8, 8}, 0);
  EXPECT_EQ(again.get(), view.get());
  EXPECT_EQ(vq_query<zi_pbo>(view->_copy()).get(), view.get());
  EXPECT_TRUE(vq_query<zi_task>(view));
}

TEST(PixelBufferObjects, RegionInsideIsAViewAndBeyondIsAZeroPaddedCopy) {
  const vq_sptr<zi_pbo> src = pattern_pbo(kPboRGBA8, {4, 2}, {10, 6});
  const vq_pixbuf sb = src->_buffer();

  const vq_sptr<zi_pbo> inside = vq_pbo_region(src.get(), {6, 3}, {3, 2});
  // Region positions are in the source's coordinates. With the source's origin at (4, 2), position
  // (6, 3) lies one row and two pixels into its memory.
  EXPECT_EQ(inside->_buffer().data, sb.data + 1 * sb.row_bytes + 2 * 4);

  const vq_sptr<zi_pbo> padded = vq_pbo_region(src.get(), {0, 0}, {20, 11});
  ASSERT_TRUE(padded);
  EXPECT_EQ(geometry(padded).format, kPboRGBA8);
  EXPECT_EQ(vq_pbo_region(src.get(), {0, 0}, {20, 11}).get(), padded.get());
  const vq_pixbuf pb = padded->_buffer();
  EXPECT_NE(pb.data, sb.data);
  EXPECT_EQ(pb.x, 0);
  EXPECT_EQ(pb.width, 20u);
  EXPECT_EQ(pb.height, 11u);
  expect_pattern_within(pb, {4, 2, 10, 6});

  // Partly overlapping on the other side.
  const vq_sptr<zi_pbo> half = vq_pbo_region(src.get(), {10, 5}, {9, 9});
  // The region covers columns 10 to 18 and rows 5 to 13, so only columns 10 to 13 and rows 5 to 7
  // carry the pattern.
  expect_pattern_within(half->_buffer(), {4, 2, 10, 6});
}

TEST(PixelBufferObjects, RegionWithoutOverlapKeepsTheSourceFormat) {
  struct Case {
    const char* name;
    uint64_t format;
    vq_v2i origin;
    vq_v2u size;
    vq_v2i region;
  };
  // A stereo float sound past 2^24 frames, and a picture.
  const Case cases[] = {
      {"sound", kStereoFloat, {20000000, 0}, {4800, 1}, {30000000, 0}},
      {"picture", kPboRGBA8, {0, 0}, {8, 8}, {100, 100}},
  };
  for (const auto& c : cases) {
    const vq_sptr<zi_pbo> src = pattern_pbo(c.format, c.origin, c.size);
    const vq_sptr<zi_pbo> zeros = vq_pbo_region(src.get(), c.region, {64, 1});
    ASSERT_TRUE(zeros) << c.name;
    EXPECT_EQ(geometry(zeros).format, c.format) << c.name;
    const vq_pixbuf b = zeros->_buffer();
    EXPECT_EQ(b.format, c.format) << c.name;
    EXPECT_EQ(b.x, c.region.x) << c.name;
    EXPECT_EQ(b.width, 64u) << c.name;
    expect_pattern_within(b, {0, 0, 0, 0});
  }

  // Without a source there is no format to keep, so the result falls back to kARGB8: 7 pixels of 4
  // bytes give rows of 28.
  const vq_sptr<zi_pbo> none = vq_pbo_region(nullptr, {-3, 5}, {7, 2});
  const vq_pixbuf b = none->_buffer();
  EXPECT_EQ(b.format, kARGB8);
  EXPECT_EQ(b.row_bytes, 28u);
  EXPECT_EQ(b.x, -3);
  expect_pattern_within(b, {0, 0, 0, 0});
}

TEST(PixelBufferObjects, SoundViewsPast16MFramesAreNotClamped) {
  // Both positions lie above 2^24 = 16777216, the point from which a 32-bit float can no longer
  // hold every integer.
  const vq_sptr<zi_pbo> sound = pattern_pbo(kStereoFloat, {20000000, 0}, {4800, 1});
  const vq_sptr<zi_pbo> chunk = vq_pbo_region(sound.get(), {20001024, 0}, {1024, 1});
  ASSERT_TRUE(chunk);
  const vq_pixbuf b = chunk->_buffer();
  EXPECT_EQ(b.x, 20001024);
  EXPECT_EQ(b.width, 1024u);
  EXPECT_EQ(b.data, sound->_buffer().data + 1024 * 8);
}

// A buffer whose pixels are not in the format its information declares.
class mislabelled_pbo final : public zi_pbo {
 public:
  explicit mislabelled_pbo(const vq_sptr<zi_dict>& d) : zi_pbo(d), real_(pattern_pbo(kARGB8, {0, 0}, {16, 16})) {}
  vq_pixbuf _buffer() override { return real_->_buffer(); }
  // Declares the other 4-byte format at the same size, so sizes and offsets all match and only the
  // format field disagrees with _buffer().
  vq_sptr<zi_dict> _info() override { return vq_pbo_geometry_info({kPboRGBA8, {0, 0}, {16, 16}}); }

 private:
  vq_sptr<zi_pbo> real_;
};

TEST(PixelBufferObjects, PaddedCopyOfAMislabelledSourceIsAllZero) {
  // Registration has to come first, because create_instance below finds the class by this name.
  static zi_factory* const factory = vq_uniq_declare<mislabelled_pbo>("vq_test_mislabelled_pbo");
  ASSERT_TRUE(factory);
  // Leave freed blocks of the same size holding the pattern.
  for (int i = 0; i < 4; ++i) pattern_pbo(kPboRGBA8, {0, 0}, {20, 20})->_buffer();
  const vq_sptr<zi_pbo> src = vq_query<zi_pbo>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_string::create("vq_test_mislabelled_pbo")}})));
  ASSERT_TRUE(src);
  const vq_sptr<zi_pbo> padded = vq_pbo_region(src.get(), {-2, -2}, {20, 20});
  // Source columns and rows 0 to 15 lie wholly inside the region, which runs from -2 to 17, yet
  // zeros are expected there too: pixels of another format must not be copied in, nor old heap
  // contents show through.
  expect_pattern_within(padded->_buffer(), {0, 0, 0, 0});
}

TEST(PixelBufferObjects, ZeroFilledBufferFillsOnceFromManyThreads) {
  const vq_sptr<zi_pbo> src = pattern_pbo(kPboRGBA8, {0, 0}, {300, 200});
  const vq_sptr<zi_pbo> padded = vq_pbo_region(src.get(), {-10, -10}, {320, 220});
  std::vector<vq_pixbuf> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes its own element of a vector that is already full size, so no lock is
  // needed. The index is captured by value because the loop goes on changing it.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = padded->_buffer(); });
  for (auto& t : threads) t.join();
  for (const auto& b : seen) EXPECT_EQ(b.data, seen[0].data);
  expect_pattern_within(seen[0], {0, 0, 300, 200});
  // Having no event and having a finished one both mean that nothing is left to wait for.
  const vq_sptr<zi_event> done = padded->_event();
  EXPECT_TRUE(!done || !done->_pending());
}

}  // namespace
