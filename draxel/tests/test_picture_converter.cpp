// The export's RGB to planar Y'CbCr converter: against the BT.709 formulas
// worked in doubles, and against the general scaler it replaces.

#include "export/VQMovieWriter.h"
#include "export/VQPictureConverter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {
// Channels keep the 0 to 255 scale but as doubles, so a mean over a chroma block keeps its
// fraction until the formula rounds once at the end.
struct Rgb {
  double r, g, b;
};

// A 4-byte-per-pixel picture stored top row first; `at` gives its colours.
struct Picture {
  int width, height;
  uint32_t type;
  std::vector<uint8_t> bytes;
  // Points into `bytes`, so a copied Picture would still read the buffer of the one it was copied
  // from.
  VQRgbPicture rgb;

  template <typename Colour>
  Picture(int w, int h, uint32_t pixelType, bool bottomUp, Colour colour)
      : width(w), height(h), type(pixelType), bytes(size_t(w) * h * 4) {
    rgb.width = w, rgb.height = h;
    EXPECT_TRUE(VQPictureConverter::layoutOf(type, rgb));
    // Stored bottom up, the shown first row is the last one in memory.
    const int64_t rowBytes = int64_t(w) * 4;
    // With 64 x 36 pixels a row is 256 bytes: bottom up, data starts at byte 35 * 256 = 8960 and
    // the stride is -256, so shown row 35 lands on byte 0. The same `data + y * stride` then works
    // for both directions.
    rgb.data = bottomUp ? bytes.data() + (h - 1) * rowBytes : bytes.data();
    rgb.stride = bottomUp ? -rowBytes : rowBytes;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t *p = const_cast<uint8_t *>(rgb.data) + y * rgb.stride + x * 4;
        const auto c = colour(x, y);
        p[rgb.red] = c[0], p[rgb.green] = c[1], p[rgb.blue] = c[2];
        // The four byte offsets 0 to 3 add up to 6, so what the three colours leave over is the
        // alpha byte: colours at 1, 2 and 3 leave 0. The value is not opaque on purpose, so alpha
        // mixed into a colour would show.
        p[6 - rgb.red - rgb.green - rgb.blue] = 77; // alpha, ignored
      }
  }
  Rgb at(int x, int y) const {
    // Clamping repeats the last column and row for odd sizes: in a picture 33 wide, chroma column
    // 16 covers x = 32 and 33, and 33 reads pixel 32 again.
    const uint8_t *p = rgb.data + std::min(y, height - 1) * rgb.stride + std::min(x, width - 1) * 4;
    return {double(p[rgb.red]), double(p[rgb.green]), double(p[rgb.blue])};
  }
};

struct Planes {
  bool tenBit;
  int width, chromaWidth, height, chromaHeight;
  std::vector<uint8_t> data[3];
  VQPlanarPicture planar;

  // chromaHeight reads the member tenBit, which works because tenBit is declared, and so
  // initialised, first. Both formats halve the width rounding up, but only the 8-bit one halves
  // the height: 33 x 17 gives 17 x 9 chroma samples.
  Planes(int pixelFormat, int w, int h)
      : tenBit(pixelFormat == AV_PIX_FMT_YUV422P10LE), width(w), chromaWidth((w + 1) / 2), height(h),
        chromaHeight(tenBit ? h : (h + 1) / 2) {
    const int bytes = tenBit ? 2 : 1;
    for (int i = 0; i < 3; ++i) {
      // The odd padding also puts every second 10-bit row at an odd byte offset: 64 samples give a
      // stride of 133.
      planar.strides[i] = (i ? chromaWidth : width) * bytes + 5; // rows padded, as frames are
      // The fill value marks bytes nobody wrote, so a converter that runs past a row's end can be
      // noticed.
      data[i].assign(size_t(planar.strides[i]) * (i ? chromaHeight : height), 0xEE);
      // Taken only after assign, which allocates the buffer the pointer refers to.
      planar.planes[i] = data[i].data();
    }
  }
  int value(int plane, int x, int y) const {
    const uint8_t *row = data[plane].data() + size_t(y) * planar.strides[plane];
    // Ten-bit samples are joined from two little-endian bytes rather than read as uint16_t, since
    // a padded row may start at an odd address.
    return tenBit ? row[2 * x] | row[2 * x + 1] << 8 : row[x];
  }
};

// The BT.709 video-range formulas; chroma is the mean over the pixels it covers.
struct Expected {
  // `levels` is 1 for 8 bits and 4 for 10 bits: white comes to 235 or 940, black to 16 or 64.
  static int luma(Rgb c, double levels) {
    return int(std::lround(levels * (16 + 219.0 / 255 * (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b))));
  }
  // 1.8556 is 2 * (1 - 0.0722), which brings blue minus luma into -127.5 to 127.5: pure blue gives
  // 128 + 112 = 240, and a grey gives 128.
  static int cb(Rgb c, double levels) {
    const double y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    return int(std::lround(levels * (128 + 224.0 / 255 * (c.b - y) / 1.8556)));
  }
  // 1.5748 is 2 * (1 - 0.2126), so pure red reaches 240 as pure blue does for cb.
  static int cr(Rgb c, double levels) {
    const double y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    return int(std::lround(levels * (128 + 224.0 / 255 * (c.r - y) / 1.5748)));
  }
};

// The block may reach past the picture: at() clamps the position, so the divisor stays columns *
// rows. A 1 x 1 picture averages its one pixel four times.
Rgb mean(const Picture &p, int x0, int y0, int columns, int rows) {
  Rgb sum{0, 0, 0};
  for (int y = y0; y < y0 + rows; ++y)
    for (int x = x0; x < x0 + columns; ++x) {
      const Rgb c = p.at(x, y);
      sum.r += c.r, sum.g += c.g, sum.b += c.b;
    }
  const double n = columns * rows;
  return {sum.r / n, sum.g / n, sum.b / n};
}

// Largest difference per plane between the converted picture and the formulas.
std::vector<int> differencesFromFormulas(const Picture &p, const Planes &out) {
  const double levels = out.tenBit ? 4 : 1;
  std::vector<int> worst(3, 0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      worst[0] = std::max(worst[0], std::abs(out.value(0, x, y) - Expected::luma(p.at(x, y), levels)));
  for (int y = 0; y < out.chromaHeight; ++y)
    for (int x = 0; x < out.chromaWidth; ++x) {
      // Chroma sample (3, 2) covers columns 6 and 7, and rows 4 and 5 in 4:2:0 but only row 2 in
      // 4:2:2.
      const Rgb c = mean(p, 2 * x, out.tenBit ? y : 2 * y, 2, out.tenBit ? 1 : 2);
      worst[1] = std::max(worst[1], std::abs(out.value(1, x, y) - Expected::cb(c, levels)));
      worst[2] = std::max(worst[2], std::abs(out.value(2, x, y) - Expected::cr(c, levels)));
    }
  return worst;
}

// A fixed hash in wrapping unsigned arithmetic, so a failure repeats on each run. Neighbouring
// pixels differ widely, which makes a chroma mean over the wrong pixels stand out.
auto noise(int x, int y) {
  const uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u * 2246822519u;
  return std::array<uint8_t, 3>{uint8_t(h >> 8), uint8_t(h >> 16), uint8_t(h >> 24)};
}

// Made for 640 x 360 only: 639, 359 and their sum 998 bring each channel to 255 at the far end.
// Neighbours differ by at most one step, so averaging filters of different widths still agree.
auto gradient(int x, int y) {
  return std::array<uint8_t, 3>{uint8_t(x * 255 / 639), uint8_t(y * 255 / 359), uint8_t((x + y) * 255 / 998)};
}

TEST(PictureConverterColours, MatchTheFormulasForEveryLayoutSizeAndDirection) {
  struct Case {
    uint32_t type;
    int format, width, height;
    bool bottomUp;
  };
  const Case cases[] = {
      {VQPixelType::ARGB, AV_PIX_FMT_YUV420P, 64, 36, false},
      {VQPixelType::BGRA, AV_PIX_FMT_YUV420P, 64, 36, true},
      {VQPixelType::RGBA, AV_PIX_FMT_YUV420P, 33, 17, false}, // odd sides: the last column and row count twice
      {VQPixelType::ARGB, AV_PIX_FMT_YUV420P, 1, 1, true},
      {VQPixelType::ARGB, AV_PIX_FMT_YUV422P10LE, 64, 36, true},
      {VQPixelType::BGRA, AV_PIX_FMT_YUV422P10LE, 35, 3, false},
      {VQPixelType::RGBA, AV_PIX_FMT_YUV422P10LE, 2, 2, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.format << " " << c.width << "x" << c.height);
    const Picture picture(c.width, c.height, c.type, c.bottomUp, noise);
    Planes out(c.format, c.width, c.height);
    VQPictureConverter::convert(picture.rgb, c.format, out.planar);
    // The tolerance is one level of the format itself, so in ten bits it is four times as strict
    // as in eight.
    for (const int worst : differencesFromFormulas(picture, out)) EXPECT_LE(worst, 1);
    // The padding after each row is left alone.
    EXPECT_EQ(out.data[0][size_t(out.planar.strides[0]) - 1], 0xEE);
  }
}

TEST(PictureConverterColours, AgreeWithTheGeneralScalerToOneLevel) {
  for (const int format : {int(AV_PIX_FMT_YUV420P), int(AV_PIX_FMT_YUV422P10LE)}) {
    SCOPED_TRACE(format);
    const int w = 640, h = 360;
    const Picture picture(w, h, VQPixelType::ARGB, false, gradient);
    Planes ours(format, w, h), scaler(format, w, h);
    VQPictureConverter::convert(picture.rgb, format, ours.planar);
    SwsContext *sws = sws_getContext(w, h, AV_PIX_FMT_ARGB, w, h, AVPixelFormat(format), SWS_BICUBIC, nullptr,
                                     nullptr, nullptr);
    // Stops here on failure, as the calls below need a context.
    ASSERT_NE(sws, nullptr);
    const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // The 1 marks the RGB side as full range and the 0 the output as video range; contrast and
    // saturation are 16.16 fixed point, so 1 << 16 leaves them unchanged. Without this call the
    // scaler would not use BT.709.
    sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    const uint8_t *src[4] = {picture.rgb.data};
    const int srcStride[4] = {int(picture.rgb.stride)};
    sws_scale(sws, src, srcStride, 0, h, scaler.planar.planes, scaler.planar.strides);
    sws_freeContext(sws);
    // Away from the edges, where the scaler's wider chroma filter sees past the picture.
    for (int plane = 0; plane < 3; ++plane) {
      const int pw = plane ? ours.chromaWidth : w, ph = plane ? ours.chromaHeight : h;
      int worst = 0;
      // The margin counts samples of the plane itself, so for halved chroma it leaves out four
      // picture pixels at a side.
      for (int y = 2; y < ph - 2; ++y)
        for (int x = 2; x < pw - 2; ++x) worst = std::max(worst, std::abs(ours.value(plane, x, y) - scaler.value(plane, x, y)));
      EXPECT_LE(worst, 1) << "plane " << plane;
    }
  }
}

TEST(PictureConverterColours, TakesOnlyItsFormatsAndLayouts) {
  VQRgbPicture rgb;
  EXPECT_FALSE(VQPictureConverter::layoutOf(VQPixelType::RGB24, rgb));
  EXPECT_FALSE(VQPictureConverter::layoutOf(VQPixelType::L008, rgb));
  EXPECT_FALSE(VQPictureConverter::converts(AV_PIX_FMT_YUVA444P10LE));
  EXPECT_TRUE(VQPictureConverter::converts(AV_PIX_FMT_YUV420P));
}
} // namespace
