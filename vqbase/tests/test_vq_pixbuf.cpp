/*
 * Tests pixel format codes and the operations on plain buffer descriptors: subview, clear, copy
 * and page mapping. owned_buffer provides memory with a chosen origin, row padding and
 * misalignment, and the tests compare the results with expectations worked out pixel by pixel.
 * Padding bytes are filled and checked as well, so a write past the end of a row's pixels is
 * noticed. Null descriptors and descriptors without data are passed in too, since each operation
 * has a defined answer for them.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "vqbase/vq_pixbuf.h"

namespace {

// A buffer over its own storage, with row padding and room for misalignment.
struct owned_buffer {
  // desc points into this vector, so a copied owned_buffer would still describe the original's
  // memory; helpers take it by reference.
  std::vector<uint8_t> storage;
  vq_pixbuf desc{};

  owned_buffer(uint64_t format, int32_t x, int32_t y, uint32_t width, uint32_t height, uint64_t padding = 0,
               size_t misalign = 0, uint8_t fill = 0) {
    const uint64_t row = vq_pixel_format_bytes_per_pixel(format) * width + padding;
    // The 64 spare bytes cover the alignment step below, which skips at most 63.
    storage.assign(row * height + misalign + 64, fill);
    // Start at a 64-byte boundary plus the requested misalignment.
    uint8_t* base = storage.data();
    // A base 16 bytes past a boundary moves on by 48. The outer modulo turns 64 into 0 when the
    // base is already aligned.
    base += (64 - reinterpret_cast<uintptr_t>(base) % 64) % 64;
    desc = {base + misalign, row, format, x, y, width, height};
  }
  // Takes coordinates in the buffer's own system and checks no bounds. One column past the right
  // edge gives the first padding byte, which the clear test uses.
  uint8_t* at(int32_t x, int32_t y) {
    return desc.data + uint64_t(y - desc.y) * desc.row_bytes +
           uint64_t(x - desc.x) * vq_pixel_format_bytes_per_pixel(desc.format);
  }
  // Fills rows and padding alike from the descriptor's first byte on.
  void fill_pattern(uint8_t seed) {
    for (uint64_t i = 0; i < desc.row_bytes * desc.height; ++i) desc.data[i] = uint8_t(seed + i * 7);
  }
  // Includes the row padding, so comparing two results also compares the bytes that no operation
  // should touch.
  std::vector<uint8_t> bytes() const { return {desc.data, desc.data + desc.row_bytes * desc.height}; }
};

const uint64_t kPixbufRGBA8 = vq_pixel_format(0x11, 1, 0);

TEST(PixelFormat, FieldsAndInvalidCodes) {
  struct Case {
    int32_t type, layout, order;
    uint32_t expected_order, bytes_per_pixel;
  };
  // Order 1 reads back as 0 for type 0x11 but is kept for type 0x12, which is why the expected
  // order has a column of its own.
  const Case valid[] = {
      {0x11, 2, 0, 0, 4}, {0x22, 1, 0, 0, 8}, {0x24, 8, 0, 0, 8}, {0x11, 1, 1, 0, 4},
      {0x12, 1, 1, 1, 8}, {0x28, 9, 0, 0, 24}, {0x01, 16, 0, 0, 3}, {0x14, 7, 0, 0, 4},
  };
  for (const auto& c : valid) {
    const uint64_t f = vq_pixel_format(c.type, c.layout, c.order);
    EXPECT_EQ(vq_pixel_format_type(f), uint32_t(c.type));
    EXPECT_EQ(vq_pixel_format_layout(f), uint32_t(c.layout));
    EXPECT_EQ(vq_pixel_format_byte_order(f), c.expected_order) << std::hex << c.type;
    EXPECT_EQ(vq_pixel_format_bytes_per_pixel(f), c.bytes_per_pixel) << std::hex << c.type << " " << c.layout;
  }
  // Five bad layouts with a valid type, then five bad types with layouts that are valid above.
  // Each must give the single code 0.
  const std::pair<int32_t, int32_t> invalid[] = {{0x11, 0},  {0x11, 10}, {0x11, 15}, {0x11, 17}, {0x11, -1},
                                                 {3, 1},     {0x23, 1},  {0x13, 1},  {0x108, 1}, {0, 2}};
  for (auto [type, layout] : invalid) EXPECT_EQ(vq_pixel_format(type, layout, 0), 0u) << type << " " << layout;
}

TEST(PixelBuffer, SubviewSharesMemoryOrFails) {
  // Covers columns 10 to 17 and rows 20 to 25, with rows of 8 * 4 + 12 = 44 bytes.
  owned_buffer b(kPixbufRGBA8, 10, 20, 8, 6, 12);
  vq_pixbuf out;

  const vq_recti inside{12, 21, 100, 2};
  ASSERT_EQ(vq_pixbuf_subview(&out, &b.desc, &inside), 0);
  EXPECT_EQ(out.data, b.at(12, 21));
  EXPECT_EQ(out.row_bytes, b.desc.row_bytes);
  EXPECT_EQ(out.format, kPixbufRGBA8);
  EXPECT_EQ(out.x, 12);
  EXPECT_EQ(out.y, 21);
  EXPECT_EQ(out.width, 6u);  // cut at the buffer's right edge
  EXPECT_EQ(out.height, 2u);

  const vq_recti edge{18, 20, 5, 5};  // touches the right edge only
  // Set to something other than null first, so that the null found afterwards must have been
  // written by the failing call.
  out.data = b.desc.data;
  EXPECT_EQ(vq_pixbuf_subview(&out, &b.desc, &edge), -1);
  EXPECT_EQ(out.data, nullptr);

  EXPECT_EQ(vq_pixbuf_subview(&out, &b.desc, nullptr), -1);
  EXPECT_EQ(vq_pixbuf_subview(nullptr, &b.desc, &inside), -1);
  out.data = b.desc.data;
  EXPECT_EQ(vq_pixbuf_subview(&out, nullptr, &inside), -1);
  // A failure resets the whole descriptor to the empty one, not just its data pointer.
  EXPECT_EQ(std::memcmp(&out, &vq_pixbuf_empty, sizeof out), 0);

  vq_pixbuf no_data = b.desc;
  no_data.data = nullptr;
  EXPECT_EQ(vq_pixbuf_subview(&out, &no_data, &inside), -1);
  EXPECT_EQ(out.data, nullptr);
}

TEST(PixelBuffer, ClearInsideOrOutsideLeavesRowPaddingAlone) {
  const uint64_t padding = 5;
  struct Case {
    const char* name;
    bool has_region;
    vq_recti region;
    int outside;
  };
  // The buffer covers columns 1 to 9 and rows 1 to 7. The partly-off region therefore protects
  // only columns 1 and 2 of rows 4 to 7.
  const Case cases[] = {
      {"inside", true, {3, 2, 4, 3}, 0},       {"outside", true, {3, 2, 4, 3}, 1},
      {"outside, partly off", true, {-5, 4, 8, 100}, 1},
      {"missed region, outside", true, {100, 100, 3, 3}, 1},
      {"missed region, inside", true, {100, 100, 3, 3}, 0},
      {"no region, outside", false, {}, 1},    {"no region, inside", false, {}, 0},
  };
  for (const auto& c : cases) {
    for (uint64_t pad : {uint64_t(0), padding}) {
      owned_buffer b(kPixbufRGBA8, 1, 1, 9, 7, pad, 0, 0xab);
      vq_pixbuf_clear_rect(&b.desc, c.has_region ? &c.region : nullptr, c.outside);
      for (int32_t y = 1; y < 8; ++y) {
        for (int32_t x = 1; x < 10; ++x) {
          const bool in_region = c.has_region && x >= c.region.x && x < c.region.x + c.region.width &&
                                 y >= c.region.y && y < c.region.y + c.region.height;
          const bool region_hits = c.has_region && c.region.x < 10 && c.region.x + c.region.width > 1 &&
                                   c.region.y < 8 && c.region.y + c.region.height > 1;
          // A region that misses the buffer contains none of its pixels, so clearing outside it
          // clears everything and clearing inside it clears nothing.
          const bool cleared = c.outside ? !in_region || !region_hits : in_region;
          for (int k = 0; k < 4; ++k)
            ASSERT_EQ(b.at(x, y)[k], cleared ? 0 : 0xab) << c.name << " pad " << pad << " at " << x << "," << y;
        }
        // Column 10 is one past the last pixel, where the row padding starts.
        for (uint64_t p = 0; p < pad; ++p) ASSERT_EQ(b.at(10, y)[p], 0xab) << c.name << " row padding";
      }
    }
  }
  vq_pixbuf_clear_rect(nullptr, nullptr, 1);
  vq_pixbuf no_data{nullptr, 36, kPixbufRGBA8, 0, 0, 9, 7};
  vq_pixbuf_clear_rect(&no_data, nullptr, 1);
}

// Element-by-element copy over the shared rectangle: what every copy mode must produce.
void reference_copy(owned_buffer& dst, owned_buffer& src) {
  const uint32_t bpp = vq_pixel_format_bytes_per_pixel(src.desc.format);
  // The shared rectangle runs from the larger start to the smaller end. If the buffers do not
  // meet, the end is not above the start and the loops copy nothing.
  const int32_t x0 = std::max(dst.desc.x, src.desc.x), y0 = std::max(dst.desc.y, src.desc.y);
  const int32_t x1 = std::min(dst.desc.x + int32_t(dst.desc.width), src.desc.x + int32_t(src.desc.width));
  const int32_t y1 = std::min(dst.desc.y + int32_t(dst.desc.height), src.desc.y + int32_t(src.desc.height));
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) std::memcpy(dst.at(x, y), src.at(x, y), bpp);
}

TEST(PixelBuffer, EveryCopyModeMatchesAnElementCopyOnUnalignedRows) {
  const uint64_t formats[] = {kPixbufRGBA8, vq_pixel_format(0x22, 1, 0), vq_pixel_format(0x11, 7, 0),
                              vq_pixel_format(0x11, 9, 0)};
  const uint32_t widths[] = {1, 3, 17, 33, 131};
  const size_t misalignments[][2] = {{0, 0}, {1, 1}, {5, 5}, {0, 3}, {13, 4}, {16, 0}};
  for (uint64_t format : formats) {
    for (uint32_t width : widths) {
      for (auto [src_shift, dst_shift] : misalignments) {
        // Bits 0 and 1 go to vq_pixbuf_copy as its flags, so each of their four combinations runs
        // with both buffer arrangements.
        for (uint32_t flags = 0; flags < 8; ++flags) {
          // Bit 2 of the loop: whole unpadded rows (one contiguous span), else a
          // destination half over a padded source, so that only the shared part is copied.
          const bool whole_rows = flags & 4;
          // For width 17 the destination starts at column 8 and shares columns 8 to 16. In both
          // arrangements it starts at row 2 of a 5-row source, so 3 rows are shared.
          const int32_t dst_x = whole_rows ? 0 : int32_t(width / 2);
          const uint64_t src_pad = whole_rows ? 0 : 3, dst_pad = whole_rows ? 0 : 7;
          owned_buffer src(format, 0, 0, width, 5, src_pad, src_shift);
          owned_buffer dst(format, dst_x, 2, width, 6, dst_pad, dst_shift);
          owned_buffer expected(format, dst_x, 2, width, 6, dst_pad, dst_shift);
          src.fill_pattern(1);
          dst.fill_pattern(99);
          // The same seed as dst, so every byte outside the shared rectangle, padding included,
          // must still match after the copy.
          expected.fill_pattern(99);
          reference_copy(expected, src);
          ASSERT_EQ(vq_pixbuf_copy(&dst.desc, &src.desc, flags & 3), 0);
          ASSERT_EQ(dst.bytes(), expected.bytes())
              << "format " << std::hex << format << std::dec << " width " << width << " shifts " << src_shift << "/"
              << dst_shift << " flags " << flags;
        }
      }
    }
  }
}

TEST(PixelBuffer, CopyRefusesOtherFormatsAndSkipsNothingToDo) {
  // Type 0x12 is used because it keeps its byte order; with 0x11 the two formats would come out
  // equal.
  owned_buffer src(vq_pixel_format(0x12, 1, 1), 0, 0, 4, 4);
  owned_buffer dst(vq_pixel_format(0x12, 1, 0), 0, 0, 4, 4);
  src.fill_pattern(3);
  const auto before = dst.bytes();
  EXPECT_EQ(vq_pixbuf_copy(&dst.desc, &src.desc, 0), -1);  // byte order differs only
  EXPECT_EQ(dst.bytes(), before);

  owned_buffer self(kPixbufRGBA8, 0, 0, 4, 4);
  self.fill_pattern(5);
  const auto self_before = self.bytes();
  // Copying a buffer onto itself counts as success and leaves its bytes as they were.
  EXPECT_EQ(vq_pixbuf_copy(&self.desc, &self.desc, 3), 0);
  EXPECT_EQ(self.bytes(), self_before);

  owned_buffer apart(kPixbufRGBA8, 100, 100, 4, 4);
  EXPECT_EQ(vq_pixbuf_copy(&apart.desc, &self.desc, 0), 0);  // no shared rectangle
  EXPECT_EQ(vq_pixbuf_copy(nullptr, &self.desc, 0), 0);
  EXPECT_EQ(vq_pixbuf_copy(&self.desc, nullptr, 0), 0);
  vq_pixbuf no_data = self.desc;
  no_data.data = nullptr;
  // The formats differ here, yet the answer is 0 and not -1: missing data is noticed before the
  // formats matter.
  EXPECT_EQ(vq_pixbuf_copy(&no_data, &src.desc, 0), 0);  // formats are not even compared
}

TEST(PixelBuffer, MapPagesGivesWritablePagesOrTheFailureValue) {
  const uint64_t length = 3 * 4096;
  void* pages = vq_map_pages(length);
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_NE(pages, nullptr);
  auto* bytes = static_cast<uint8_t*>(pages);
  EXPECT_EQ(bytes[0] | bytes[length - 1], 0);  // fresh pages are zero
  // Writes to all three pages, as mapped memory may be readable without being writable.
  std::memset(bytes, 0x5a, length);
  EXPECT_EQ(bytes[length - 1], 0x5a);
  // The caller owns the mapping and has to unmap it with the same length.
  munmap(pages, length);

  // 2^62 bytes is more than a process can map. Failure is reported as MAP_FAILED, which is not
  // null, so a null check would miss it.
  EXPECT_EQ(vq_map_pages(uint64_t(1) << 62), MAP_FAILED);
}

}  // namespace
