#pragma once
// Rendered 8-bit RGB pictures into the planar BT.709 video-range pictures the
// encoders take (4:2:0 8-bit, 4:2:2 10-bit). The general scaler does the same
// at several times the cost; the colour is the same to one level. One thread
// converts a 1080p picture in about a millisecond, less than starting others. Chroma is the mean of the pixels it covers.

#include <cstdint>

struct VQRgbPicture {
  const uint8_t *data = nullptr; // the first row shown
  int width = 0, height = 0;
  int64_t stride = 0; // bytes from one row to the next; negative runs bottom up
  int red = 1, green = 2, blue = 3; // byte offsets within a 4-byte pixel
};

struct VQPlanarPicture {
  uint8_t *planes[3] = {};
  int strides[3] = {};
};

namespace VQPictureConverter {
// Whether the converter writes this encoder pixel format (an AVPixelFormat).
bool converts(int pixelFormat);
// Byte offsets of a 4-byte pixel type, or false for other types.
bool layoutOf(uint32_t pixelType, VQRgbPicture &picture);
// Converts to the pixel format, which `converts`.
void convert(const VQRgbPicture &from, int pixelFormat, const VQPlanarPicture &to);
} // namespace VQPictureConverter
