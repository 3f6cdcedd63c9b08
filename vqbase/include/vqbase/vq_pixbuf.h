// Pixel format codes and buffer descriptors shared by every picture and sound buffer.
//
// A format code packs four 16-bit fields, lowest first: element type (a vq_type
// code: 1/2/4/8 signed, 0x11.. unsigned, 0x21.. floating point), layout code
// (1..16), byte order (0 native, 1 big-endian) and bytes per pixel. 0 is invalid.
#pragma once
#include <cstdint>

#include "vqbase/vq_host.h"
#include "vqbase/vq_rect.h"

// A rectangle of pixels (or, with one row, of sample frames) in memory. The element
// at column x + i, row y + j starts at data + j * row_bytes + i * bytes per pixel.
// Descriptors of different buffers share one coordinate space.
struct vq_pixbuf {
  uint8_t* data;
  uint64_t row_bytes;
  uint64_t format;
  int32_t x, y;
  uint32_t width, height;
};

// Copy modes of vq_pixbuf_copy: read the source and/or write the destination
// past the caches. Both bits also prefetch the source rows for a single use.
inline constexpr uint32_t kVqCopyStreamSource = 1;
inline constexpr uint32_t kVqCopyStreamDestination = 2;

inline constexpr uint32_t vq_pixel_format_type(uint64_t f) { return uint32_t(f & 0xffff); }
inline constexpr uint32_t vq_pixel_format_layout(uint64_t f) { return uint32_t(f >> 16 & 0xffff); }
inline constexpr uint32_t vq_pixel_format_byte_order(uint64_t f) { return uint32_t(f >> 32 & 0xffff); }
inline constexpr uint32_t vq_pixel_format_bytes_per_pixel(uint64_t f) { return uint32_t(f >> 48); }
// Same element type, layout and byte order (the pixel size follows from those).
inline constexpr bool vq_pixel_format_equivalent(uint64_t a, uint64_t b) {
  return (a & 0xffffffffffffull) == (b & 0xffffffffffffull);
}

extern "C" {
// The all-zero descriptor: no data.
VQ_EXPORT extern const vq_pixbuf vq_pixbuf_empty;

// Format code of (element type, layout code, byte order); 0 for an unknown element
// type or a layout without channels. Byte order 1 is stored as 0 for 1-byte elements.
VQ_EXPORT uint64_t vq_pixel_format(int32_t type, int32_t layout, int32_t byte_order);

// out views the part of source inside region, sharing its memory. 0 on success;
// -1 when nothing is visible (out's data then null) or out is null.
VQ_EXPORT int vq_pixbuf_subview(vq_pixbuf* out, const vq_pixbuf* source, const vq_recti* region);

// Zeroes the buffer's pixels inside region, or with outside = 1 everything but
// region (all of it when region is null or misses). Bytes past a row's pixels are
// never written.
VQ_EXPORT void vq_pixbuf_clear_rect(const vq_pixbuf* buffer, const vq_recti* region, int outside);

// Copies the source's pixels over the rectangle the two share. 0 when done or when
// nothing is to be copied (including the same data on both sides); -1, copying
// nothing, when the formats differ. flags: kVqCopyStream* bits.
VQ_EXPORT int vq_pixbuf_copy(const vq_pixbuf* destination, const vq_pixbuf* source, uint32_t flags);

// length bytes of fresh private anonymous pages; the platform's failure value
// (MAP_FAILED) is returned unchanged.
VQ_EXPORT void* vq_map_pages(uint64_t length);
}
