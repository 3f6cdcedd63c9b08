// Pixel format codes, buffer views, clearing and copying between descriptors.
#include "vqbase/vq_pixbuf.h"

#include <immintrin.h>
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstring>

// Describes pixel memory by descriptors (address, row stride, format, rectangle) and works on them
// without owning the memory. Pixel formats are packed into one 64-bit code that carries the pixel
// size, which the address arithmetic relies on. Copying cuts both descriptors to their common
// rectangle with vq_pixbuf_subview, then runs a row loop chosen from the flags and the processor's
// abilities. Clearing uses the same clipping, on either side of a rectangle.
const vq_pixbuf vq_pixbuf_empty = {};

namespace {

// Bytes per element. An unknown type gives 0, which makes vq_pixel_format return 0 as well.
uint32_t element_size(int32_t type) {
  switch (type) {
    case 0x01: case 0x11: case 0x21: return 1;
    case 0x02: case 0x12: case 0x22: return 2;
    case 0x04: case 0x14: case 0x24: return 4;
    case 0x08: case 0x18: case 0x28: return 8;
    default: return 0;
  }
}

uint32_t layout_channels(int32_t layout) {
  // Indexed by layout - 1, so layout 2 gives 4 channels and layout 9 gives 3. Layouts 10 to 15
  // have 0 channels and therefore no valid format.
  static const uint8_t kChannels[16] = {4, 4, 4, 1, 1, 2, 1, 2, 3, 0, 0, 0, 0, 0, 0, 3};
  return layout >= 1 && layout <= 16 ? kChannels[layout - 1] : 0;
}

int32_t clamp_to_i32(uint32_t v) { return int32_t(std::min<uint32_t>(v, INT32_MAX)); }

vq_recti rect_of(const vq_pixbuf& b) { return {b.x, b.y, clamp_to_i32(b.width), clamp_to_i32(b.height)}; }

// The point must lie inside the buffer; nothing is checked here. For a buffer at (10, 20) with 400
// bytes per row and 4 per pixel, (12, 21) is at offset 400 + 8 = 408.
uint8_t* pixel_at(const vq_pixbuf& b, int32_t x, int32_t y) {
  return b.data + (int64_t(y) - b.y) * int64_t(b.row_bytes) +
         (int64_t(x) - b.x) * int64_t(vq_pixel_format_bytes_per_pixel(b.format));
}

// --- copy loops -------------------------------------------------------------

using row_copy = void (*)(uint8_t* dst, const uint8_t* src, size_t n);

void copy_plain(uint8_t* dst, const uint8_t* src, size_t n) { std::memcpy(dst, src, n); }

template <bool kStream>
__attribute__((target("sse4.1"), always_inline)) inline __m128i load16(const uint8_t* p) {
  // Both kinds of load fault unless p is 16-byte aligned. The const_cast is for the intrinsics'
  // parameter type; nothing is written.
  auto* a = reinterpret_cast<__m128i*>(const_cast<uint8_t*>(p));
  if constexpr (kStream) return _mm_stream_load_si128(a);
  else return _mm_load_si128(a);
}

template <bool kStream>
__attribute__((target("sse4.1"), always_inline)) inline void store16(uint8_t* p, __m128i v) {
  auto* a = reinterpret_cast<__m128i*>(p);
  // Needs 16-byte alignment too. The streaming form bypasses the cache and is weakly ordered,
  // hence the fence at the end of vq_pixbuf_copy.
  if constexpr (kStream) _mm_stream_si128(a, v);
  else _mm_store_si128(a, v);
}

constexpr size_t kPrefetchDistance = 512;

// One row with 16-byte aligned blocks; the non-temporal loads need SSE4.1, hence
// the target attribute and the run-time choice in copy_loop_for.
template <bool kStreamLoad, bool kStreamStore>
__attribute__((target("sse4.1"))) void copy_streaming(uint8_t* dst, const uint8_t* src, size_t n) {
  // If the two addresses differ in their low four bits, no common head can align both, so the
  // aligned blocks below cannot be used.
  if ((reinterpret_cast<uintptr_t>(dst) ^ reinterpret_cast<uintptr_t>(src)) & 15) {
    std::memcpy(dst, src, n);
    return;
  }
  // Bytes up to the next 16-byte boundary: a destination ending in 5 needs 11, an aligned one 0.
  // The minimum keeps a short row from being overrun.
  const size_t head = std::min<size_t>(n, (16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15);
  for (size_t i = 0; i < head; ++i) dst[i] = src[i];
  dst += head, src += head, n -= head;

  for (; n >= 64; n -= 64, src += 64, dst += 64) {
    if constexpr (kStreamLoad) {
      // Prefetches only while the block 512 bytes ahead still lies wholly inside the row, that is
      // with at least 576 bytes left.
      if (n >= 64 + kPrefetchDistance) _mm_prefetch(reinterpret_cast<const char*>(src + kPrefetchDistance), _MM_HINT_NTA);
    }
    const __m128i v0 = load16<kStreamLoad>(src), v1 = load16<kStreamLoad>(src + 16);
    const __m128i v2 = load16<kStreamLoad>(src + 32), v3 = load16<kStreamLoad>(src + 48);
    store16<kStreamStore>(dst, v0), store16<kStreamStore>(dst + 16, v1);
    store16<kStreamStore>(dst + 32, v2), store16<kStreamStore>(dst + 48, v3);
  }
  // The rest in shrinking steps: 100 aligned bytes go as one block of 64, two of 16 and one of 4.
  for (; n >= 16; n -= 16, src += 16, dst += 16) store16<kStreamStore>(dst, load16<kStreamLoad>(src));
  for (; n >= 4; n -= 4, src += 4, dst += 4) std::memcpy(dst, src, 4);
  for (; n; --n) *dst++ = *src++;
}

bool has_sse41() {
  static const bool supported = __builtin_cpu_supports("sse4.1");
  return supported;
}

row_copy copy_loop_for(uint32_t flags) {
  // Without SSE4.1 the streaming flags are ignored; they affect speed, not the bytes copied.
  if (!has_sse41()) return copy_plain;
  // Bit 0 selects streaming loads, bit 1 streaming stores.
  switch (flags & 3) {
    case 1: return copy_streaming<true, false>;
    case 2: return copy_streaming<false, true>;
    case 3: return copy_streaming<true, true>;
    default: return copy_plain;
  }
}


}  // namespace

uint64_t vq_pixel_format(int32_t type, int32_t layout, int32_t byte_order) {
  const uint32_t size = element_size(type);
  const uint64_t bytes_per_pixel = uint64_t(layout_channels(layout)) * size;
  if (!bytes_per_pixel) return 0;
  uint64_t order = uint32_t(byte_order) & 0xffff;
  // Order 1 means nothing for one-byte elements; dropping it gives such formats a single code.
  if (byte_order == 1 && size == 1) order = 0;
  // Type in bits 0 to 15, layout from 16, byte order from 32, bytes per pixel from 48. Type 0x01
  // with layout 2 and order 0 gives 0x0004000000020001.
  return uint64_t(uint32_t(type)) | uint64_t(uint32_t(layout)) << 16 | order << 32 | bytes_per_pixel << 48;
}

// Given an out, it is written even when -1 is returned, then with null data. out must not be the
// source itself, whose data pointer would be overwritten before it is read.
int vq_pixbuf_subview(vq_pixbuf* out, const vq_pixbuf* source, const vq_recti* region) {
  if (!out) return -1;
  if (!source) {
    *out = vq_pixbuf_empty;
    return -1;
  }
  const vq_recti whole = rect_of(*source);
  vq_recti common{};
  const bool visible = region && vq_recti_intersect(&common, &whole, region) == 0;
  *out = {nullptr, source->row_bytes, source->format, common.x, common.y, uint32_t(common.width),
          uint32_t(common.height)};
  if (!visible || !source->data) return -1;
  out->data = pixel_at(*source, common.x, common.y);
  return 0;
}

void vq_pixbuf_clear_rect(const vq_pixbuf* buffer, const vq_recti* region, int outside) {
  if (!buffer || !buffer->data) return;
  const vq_pixbuf& b = *buffer;
  const uint64_t bpp = vq_pixel_format_bytes_per_pixel(b.format);
  const uint64_t row_length = bpp * b.width;
  auto zero_rows = [&](uint32_t first, uint32_t count) {
    for (uint32_t j = first; j < first + count; ++j) std::memset(b.data + j * b.row_bytes, 0, row_length);
  };

  const vq_recti whole = rect_of(b);
  vq_recti inner{};
  // With no common area, clearing inside has nothing to do and clearing outside means the whole
  // buffer.
  if (!region || vq_recti_intersect(&inner, &whole, region) != 0) {
    if (!outside) return;
    // A single call is possible only without row padding; otherwise rows are cleared one by one
    // and the padding is left untouched.
    if (b.row_bytes == row_length) std::memset(b.data, 0, row_length * b.height);
    else zero_rows(0, b.height);
    return;
  }

  const uint32_t top = uint32_t(inner.y - b.y), rows = uint32_t(inner.height);
  // Byte spans within a row: with 10 pixels of 4 bytes and a region of 4 pixels from the third on,
  // counting from 0, left is 12, middle 16 and the remainder 12.
  const uint64_t left = uint64_t(inner.x - b.x) * bpp, middle = uint64_t(inner.width) * bpp;
  if (!outside) {
    for (uint32_t j = top; j < top + rows; ++j) std::memset(b.data + j * b.row_bytes + left, 0, middle);
    return;
  }
  // Rows above and below the region are cleared whole, the rows crossing it only to its left and
  // right.
  zero_rows(0, top);
  zero_rows(top + rows, b.height - top - rows);
  for (uint32_t j = top; j < top + rows; ++j) {
    uint8_t* row = b.data + j * b.row_bytes;
    std::memset(row, 0, left);
    std::memset(row + left + middle, 0, row_length - left - middle);
  }
}

// Returns 0 also when there was nothing to copy; -1 is kept for formats that do not match.
int vq_pixbuf_copy(const vq_pixbuf* destination, const vq_pixbuf* source, uint32_t flags) {
  if (!destination || !source) return 0;
  vq_pixbuf s, d;
  const vq_recti target = rect_of(*destination);
  // The source is cut to the destination first, then the destination to that result, so s and d
  // cover the same rectangle.
  if (vq_pixbuf_subview(&s, source, &target) != 0) return 0;
  const vq_recti shared = rect_of(s);
  if (vq_pixbuf_subview(&d, destination, &shared) != 0) return 0;
  if (s.data == d.data) return 0;
  // Tested after the clipping, so buffers that do not overlap succeed whatever their formats.
  if (!vq_pixel_format_equivalent(s.format, d.format)) return -1;

  size_t row_length = size_t(vq_pixel_format_bytes_per_pixel(s.format)) * s.width;
  uint32_t rows = s.height;
  // Both strides must equal the row length, otherwise one long copy would run over padding. For
  // 1920 by 1080 pixels of 4 bytes it is one span of 8294400 bytes.
  if (s.row_bytes == row_length && d.row_bytes == row_length) {  // contiguous: one span
    row_length *= rows;
    rows = 1;
  }
  const row_copy copy_row = copy_loop_for(flags);
  for (uint32_t j = 0; j < rows; ++j) copy_row(d.data + j * d.row_bytes, s.data + j * s.row_bytes, row_length);
  // Streaming stores are weakly ordered: make them visible before the caller
  // publishes the buffer to other threads.
  if (flags & kVqCopyStreamDestination) _mm_sfence();
  return 0;
}

void* vq_map_pages(uint64_t length) {
  // Failure is reported as MAP_FAILED, not as null, and a length of 0 fails. The pages start out
  // zeroed.
  return mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}
