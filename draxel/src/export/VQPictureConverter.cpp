#include "export/VQPictureConverter.h"

#include "export/VQMovieEncoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {
// BT.709 from full-range RGB to video-range Y'CbCr, per 8-bit level, in
// 16-bit fixed point.
constexpr double kLuma = 219.0 / 255.0, kChroma = 224.0 / 255.0;
struct Coefficients {
  int32_t r, g, b;
};
constexpr int32_t fixed(double v) { return int32_t(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
constexpr Coefficients kY{fixed(0.2126 * kLuma), fixed(0.7152 * kLuma), fixed(0.0722 * kLuma)};
constexpr Coefficients kCb{fixed(-0.2126 / 1.8556 * kChroma), fixed(-0.7152 / 1.8556 * kChroma), fixed(0.5 * kChroma)};
constexpr Coefficients kCr{fixed(0.5 * kChroma), fixed(-0.7152 / 1.5748 * kChroma), fixed(-0.0722 / 1.5748 * kChroma)};

Coefficients scaled(Coefficients c, int by) { return {c.r * by, c.g * by, c.b * by}; }

// Bit shifts of the three channels within a pixel read as a little-endian word.
struct Shifts {
  int r, g, b;
};

[[gnu::always_inline]] inline uint32_t pixelAt(const uint8_t *row, int x) {
  uint32_t p;
  std::memcpy(&p, row + 4 * size_t(x), 4);
  return p;
}

// `levels` is 1 for 8-bit and 4 for 10-bit output.
template <typename T>
[[gnu::always_inline]] inline void lumaRow(const uint8_t *row, int width, Shifts s, int levels, T *out) {
  const Coefficients c = scaled(kY, levels);
  const int32_t offset = (16 * levels << 16) + (1 << 15);
  for (int x = 0; x < width; ++x) {
    const uint32_t p = pixelAt(row, x);
    const int32_t r = int32_t(p >> s.r & 255), g = int32_t(p >> s.g & 255), b = int32_t(p >> s.b & 255);
    out[x] = T((r * c.r + g * c.g + b * c.b + offset) >> 16);
  }
}

// Sums each pair of columns of the row into the sums (or sets them, with
// `first`); an odd last column counts twice.
[[gnu::always_inline]] inline void addPairs(const uint8_t *row, int width, Shifts s, bool first, int32_t *sr, int32_t *sg, int32_t *sb) {
  const int pairs = width / 2;
  for (int i = 0; i < pairs; ++i) {
    const uint32_t p = pixelAt(row, 2 * i), q = pixelAt(row, 2 * i + 1);
    const int32_t r = int32_t((p >> s.r & 255) + (q >> s.r & 255));
    const int32_t g = int32_t((p >> s.g & 255) + (q >> s.g & 255));
    const int32_t b = int32_t((p >> s.b & 255) + (q >> s.b & 255));
    sr[i] = first ? r : sr[i] + r, sg[i] = first ? g : sg[i] + g, sb[i] = first ? b : sb[i] + b;
  }
  if (width % 2) {
    const uint32_t p = pixelAt(row, width - 1);
    const int32_t r = int32_t(2 * (p >> s.r & 255)), g = int32_t(2 * (p >> s.g & 255)), b = int32_t(2 * (p >> s.b & 255));
    sr[pairs] = first ? r : sr[pairs] + r, sg[pairs] = first ? g : sg[pairs] + g, sb[pairs] = first ? b : sb[pairs] + b;
  }
}

// Chroma of sums over 2^`extra` pixels.
template <typename T>
[[gnu::always_inline]] inline void chromaRow(const int32_t *sr, const int32_t *sg, const int32_t *sb, int n, int levels, int extra, T *cb, T *cr) {
  const Coefficients u = scaled(kCb, levels), v = scaled(kCr, levels);
  const int shift = 16 + extra;
  const int32_t offset = (128 * levels << shift) + (1 << (shift - 1));
  for (int i = 0; i < n; ++i) {
    cb[i] = T((sr[i] * u.r + sg[i] * u.g + sb[i] * u.b + offset) >> shift);
    cr[i] = T((sr[i] * v.r + sg[i] * v.g + sb[i] * v.b + offset) >> shift);
  }
}

const uint8_t *sourceRow(const VQRgbPicture &p, int y) { return p.data + int64_t(y) * p.stride; }

template <typename T>
T *rowOf(const VQPlanarPicture &to, int plane, int y) {
  return reinterpret_cast<T *>(to.planes[plane] + int64_t(y) * to.strides[plane]);
}

struct Sums {
  std::vector<int32_t> r, g, b;
  explicit Sums(int width) : r(size_t(width / 2 + 1)), g(r.size()), b(r.size()) {}
};

// The row loops above are inlined here and vectorised, with wider vectors
// where the processor has them.
#define VQ_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))

// A 4:2:0 8-bit picture. Chroma is the mean
// of each 2 x 2 block; an odd last row counts twice.
VQ_WIDE_VECTORS void to420(const VQRgbPicture &from, Shifts s, const VQPlanarPicture &to) {
  Sums sums(from.width);
  const int n = (from.width + 1) / 2;
  for (int y = 0; y < from.height; y += 2) {
    const int second = std::min(y + 1, from.height - 1);
    lumaRow(sourceRow(from, y), from.width, s, 1, rowOf<uint8_t>(to, 0, y));
    if (second != y) lumaRow(sourceRow(from, second), from.width, s, 1, rowOf<uint8_t>(to, 0, second));
    addPairs(sourceRow(from, y), from.width, s, true, sums.r.data(), sums.g.data(), sums.b.data());
    addPairs(sourceRow(from, second), from.width, s, false, sums.r.data(), sums.g.data(), sums.b.data());
    chromaRow(sums.r.data(), sums.g.data(), sums.b.data(), n, 1, 2, rowOf<uint8_t>(to, 1, y / 2),
              rowOf<uint8_t>(to, 2, y / 2));
  }
}

// A 4:2:2 10-bit picture: chroma is the mean of each pair of columns.
VQ_WIDE_VECTORS void to422p10(const VQRgbPicture &from, Shifts s, const VQPlanarPicture &to) {
  Sums sums(from.width);
  const int n = (from.width + 1) / 2;
  for (int y = 0; y < from.height; ++y) {
    lumaRow(sourceRow(from, y), from.width, s, 4, rowOf<uint16_t>(to, 0, y));
    addPairs(sourceRow(from, y), from.width, s, true, sums.r.data(), sums.g.data(), sums.b.data());
    chromaRow(sums.r.data(), sums.g.data(), sums.b.data(), n, 4, 1, rowOf<uint16_t>(to, 1, y), rowOf<uint16_t>(to, 2, y));
  }
}
} // namespace

namespace VQPictureConverter {
bool converts(int pixelFormat) { return pixelFormat == AV_PIX_FMT_YUV420P || pixelFormat == AV_PIX_FMT_YUV422P10LE; }

bool layoutOf(uint32_t pixelType, VQRgbPicture &picture) {
  switch (pixelType) {
  case VQPixelType::ARGB: picture.red = 1, picture.green = 2, picture.blue = 3; return true;
  case VQPixelType::BGRA: picture.red = 2, picture.green = 1, picture.blue = 0; return true;
  case VQPixelType::RGBA: picture.red = 0, picture.green = 1, picture.blue = 2; return true;
  default: return false;
  }
}

void convert(const VQRgbPicture &from, int pixelFormat, const VQPlanarPicture &to) {
  if (!from.data || from.width <= 0 || from.height <= 0 || !converts(pixelFormat)) return;
  const Shifts shifts{8 * from.red, 8 * from.green, 8 * from.blue};
  if (pixelFormat == AV_PIX_FMT_YUV420P) to420(from, shifts, to);
  else to422p10(from, shifts, to);
}
} // namespace VQPictureConverter
