// Still images and image sequences read through the media registry.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "movie_fixtures.h"
#include "movie_test_helpers.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_media.h"

namespace {

using namespace movie_test;
using movie_fixtures::scratch_dir;
using movie_fixtures::still;
using movie_fixtures::write_still;

// width x height pixels of channels components, every pixel the same values.
still flat(int width, int height, const std::string& type, std::vector<float> pixel) {
  // The number of channels follows from the pixel: one value makes a grey picture, two grey with
  // alpha, three RGB, and four RGB with alpha, or ink when the caller sets the CMYK flag
  // afterwards.
  still s{width, height, int(pixel.size()), type, {}, 0, {}, false};
  for (int i = 0; i < width * height; ++i) s.values.insert(s.values.end(), pixel.begin(), pixel.end());
  return s;
}

// The buffer holds a plain pointer to the pixels, so a copy of the buffer must not outlive the pbo
// kept beside it.
struct decoded {
  vq_sptr<zi_pbo> pbo;  // keeps the pixels
  vq_sptr<zi_dict> info;
  vq_pixbuf buffer;
};

// Opens the frame at the given time and decodes it. When no frame can be opened, the result comes
// back early with pbo and info null, so callers check pbo or the pixel pointer first.
decoded decode(const std::string& path, uint32_t precise = 0, double time = 0) {
  request r;
  r.time = time;
  r.precise = precise;
  decoded d;
  d.pbo = open_frame(path, r);
  if (!d.pbo) return d;
  // Taken before the buffer is asked for, so it reflects what the header gave. An error met while
  // decoding the pixels shows up only in a later call of pbo->_info(), and the tests of damaged
  // files rely on that difference.
  d.info = d.pbo->_info();
  d.buffer = d.pbo->_buffer();
  return d;
}

// Returns a borrowed pointer: the smart pointer it comes from is gone when the function returns,
// so the info must stay alive while the result is used.
zi_icc_profile* profile_of(const vq_sptr<zi_dict>& info) {
  return info ? info->value_as<zi_icc_profile>(MediaVideoProfileKey()).get() : nullptr;
}

TEST(Still, FormatsFollowDepthAndPrecision) {
  scratch_dir dir;
  // Pairs what is asked for with what is delivered and what is described. Bits and components
  // describe the file, while format is that of the delivered pixels.
  struct Case {
    const char* name;
    still image;
    uint32_t precise;
    uint64_t format;
    uint32_t described_precise, components, bits;
  };
  // The result for 8-bit files, and for deeper ones when precision is not asked for. With precise
  // set, 16-bit files keep 16 bits and half floats are widened to 32-bit floats, though their
  // described depth stays 16. The described precise flag is 0 just where depth is lost, so an
  // 8-bit file reports 1 even when 0 was requested.
  const uint64_t argb8 = vq_pixel_format(vq_type_uint8, 2, 0);
  const Case cases[] = {
      {"alpha.png", flat(64, 48, "uint8", {1, 0.5, 0, 0.5}), 1, argb8, 1, 4, 8},
      {"deep.tif", flat(64, 48, "uint16", {1, 0.5, 0.25}), 0, argb8, 0, 3, 16},
      {"deep2.tif", flat(64, 48, "uint16", {1, 0.5, 0.25}), 1, vq_pixel_format(vq_type_uint16, 1, 0), 1, 3, 16},
      {"half.exr", flat(64, 48, "half", {1, 0.5, 0.25, 1}), 1, vq_pixel_format(vq_type_float32, 1, 0), 1, 4, 16},
      {"half2.exr", flat(64, 48, "half", {1, 0.5, 0.25, 1}), 0, argb8, 0, 4, 16},
      {"grey.png", flat(64, 48, "uint8", {0.5}), 0, argb8, 1, 3, 8},
      {"grey_alpha.png", flat(64, 48, "uint8", {0.5, 1}), 0, argb8, 1, 4, 8},
      {"upper.JPG", flat(64, 48, "uint8", {0.2, 0.4, 0.6}), 0, argb8, 1, 3, 8},
      {"a.tga", flat(64, 48, "uint8", {0.2, 0.4, 0.6}), 0, argb8, 1, 3, 8},
      {"a.sgi", flat(64, 48, "uint8", {0.2, 0.4, 0.6}), 0, argb8, 1, 3, 8},
      {"a.jp2", flat(64, 48, "uint8", {0.2, 0.4, 0.6}), 0, argb8, 1, 3, 8},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(write_still(path, c.image)) << c.name;
    const decoded d = decode(path, c.precise);
    ASSERT_TRUE(d.pbo) << c.name;
    // string_of gives "(null)" for a missing entry, so this says that no error was recorded.
    EXPECT_EQ(string_of(d.info, MediaErrorKey()), "(null)") << c.name;
    EXPECT_EQ(string_of(d.info, MediaTypesKey()), "image");
    EXPECT_EQ(format_of(d.info), c.format) << c.name;
    EXPECT_EQ(number_of(d.info, MediaVideoPreciseKey()), c.described_precise) << c.name;
    EXPECT_EQ(number_of(d.info, MediaVideoComponentsKey()), c.components) << c.name;
    EXPECT_EQ(number_of(d.info, MediaVideoBitsPerComponentKey()), c.bits) << c.name;
    EXPECT_EQ(number_of(d.info, MediaVideoDimensionsKey(), 0), 64);
    EXPECT_EQ(number_of(d.info, MediaVideoDimensionsKey(), 1), 48);
    // A single picture lasts one frame at 24 a second.
    EXPECT_DOUBLE_EQ(number_of(d.info, MediaTimeRangeKey(), 1), 1.0 / 24);
    EXPECT_EQ(d.buffer.format, c.format);
    EXPECT_NE(d.buffer.data, nullptr) << c.name;
    // EXR, grey and files without a profile are BT.709.
    EXPECT_EQ(profile_of(d.info), vq_icc_profile_builtin(1)) << c.name;
  }
}

TEST(Still, PixelsInEachLayout) {
  scratch_dir dir;
  // Half-transparent orange: stored values straight, delivered premultiplied.
  ASSERT_TRUE(write_still(dir.file("a.png"), flat(2, 2, "uint8", {200 / 255.f, 100 / 255.f, 50 / 255.f, 128 / 255.f})));
  decoded d = decode(dir.file("a.png"));
  ASSERT_NE(d.buffer.data, nullptr);
  // Alpha comes first and the colours are multiplied by it, rounded to nearest: (200 * 128 + 127)
  // / 255 is 100, and the other two give 50 and 25.
  const uint8_t argb[4] = {128, uint8_t((200 * 128 + 127) / 255), uint8_t((100 * 128 + 127) / 255), uint8_t((50 * 128 + 127) / 255)};
  // Reads the second pixel of the second row, so a wrong row stride or pixel size would show as
  // well.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(d.buffer.data[d.buffer.row_bytes + 4 + c], argb[c]) << c;
  // Two pixels need 8 bytes; the row is padded to 16, so rows must be stepped by row_bytes and not
  // by width * 4.
  EXPECT_EQ(d.buffer.row_bytes, 16u);

  ASSERT_TRUE(write_still(dir.file("deep.png"), flat(3, 1, "uint16", {1, 0.5, 0.25, 0.5})));
  d = decode(dir.file("deep.png"), 1);
  ASSERT_NE(d.buffer.data, nullptr);
  uint16_t rgba16[4];
  // A pixel takes 8 bytes in this layout, so this is the second one. The order is R, G, B, A, with
  // alpha last, unlike the 8-bit layout.
  std::memcpy(rgba16, d.buffer.data + 8, 8);
  EXPECT_EQ(rgba16[3], 32768) << rgba16[0] << " " << rgba16[1] << " " << rgba16[2];
  // Premultiplied by an alpha of one half: 1, 0.5 and 0.25 become 0.5, 0.25 and 0.125 of 65535.
  // The tolerance of 1 allows for rounding in the two steps.
  EXPECT_NEAR(rgba16[0], 32768, 1);
  EXPECT_NEAR(rgba16[1], 16384, 1);
  EXPECT_NEAR(rgba16[2], 8192, 1);

  ASSERT_TRUE(write_still(dir.file("f.exr"), flat(2, 1, "half", {1, 0.5, 0.25, 0.5})));
  d = decode(dir.file("f.exr"), 1);
  ASSERT_NE(d.buffer.data, nullptr);
  float rgbaf[4];
  std::memcpy(rgbaf, d.buffer.data, 16);
  // EXR values are stored premultiplied already.
  EXPECT_FLOAT_EQ(rgbaf[0], 1);
  EXPECT_FLOAT_EQ(rgbaf[1], 0.5);
  EXPECT_FLOAT_EQ(rgbaf[2], 0.25);
  EXPECT_FLOAT_EQ(rgbaf[3], 0.5);

  // Grey is replicated, opaque.
  ASSERT_TRUE(write_still(dir.file("g.png"), flat(1, 1, "uint8", {0.4f})));
  d = decode(dir.file("g.png"));
  ASSERT_NE(d.buffer.data, nullptr);
  EXPECT_EQ(d.buffer.data[0], 255);
  // 0.4 * 255 is 102, repeated in the three colour bytes behind an alpha of 255.
  EXPECT_EQ(d.buffer.data[1], 102);
  EXPECT_EQ(d.buffer.data[2], 102);
  EXPECT_EQ(d.buffer.data[3], 102);
}

// Deep pictures delivered at 8 bits are converted a band of rows at a time:
// every row lands in its place across the band boundaries.
TEST(Still, TallDeepPictureConvertedRowByRowInPlace) {
  scratch_dir dir;
  const int width = 1024, height = 1500;  // 6 KiB a row stored, several bands
  still s{width, height, 3, "uint16", {}, 0, {}, false};
  s.values.reserve(size_t(width) * height * 3);
  // Red and green together spell the row number, blue the column modulo 256. Row 1000 has red 232
  // and green 3, since 3 * 256 + 232 = 1000, so a row that lands in the wrong place cannot match.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) s.values.insert(s.values.end(), {(y % 256) / 255.f, (y / 256) / 255.f, (x % 256) / 255.f});
  for (const char* name : {"tall.tif", "tall.png"}) {
    ASSERT_TRUE(write_still(dir.file(name), s));
    const decoded d = decode(dir.file(name));
    ASSERT_NE(d.buffer.data, nullptr) << name;
    ASSERT_EQ(d.buffer.height, uint32_t(height));
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x : {0, 511, width - 1}) {
        const uint8_t* argb = d.buffer.data + size_t(y) * d.buffer.row_bytes + size_t(x) * 4;
        const bool right = argb[0] == 255 && argb[1] == y % 256 && argb[2] == y / 256 && argb[3] == x % 256;
        // Each wrong pixel is counted, but only the first three are printed, so a shifted band
        // does not flood the log. The total is checked once per file.
        if (!right && wrong++ < 3) ADD_FAILURE() << name << " row " << y << " column " << x;
      }
    EXPECT_EQ(wrong, 0) << name;
  }
}

TEST(Still, OrientationIsReportedNotApplied) {
  scratch_dir dir;
  still s = flat(6, 2, "uint8", {0.1f, 0.2f, 0.3f});
  // In EXIF, orientation 6 asks the viewer for a quarter turn. Had it been applied here, the 6 x 2
  // picture would come out as 2 x 6.
  s.orientation = 6;
  ASSERT_TRUE(write_still(dir.file("turned.jpg"), s));
  const decoded d = decode(dir.file("turned.jpg"));
  EXPECT_EQ(number_of(d.info, MediaVideoOrientationKey()), 6);
  EXPECT_EQ(d.buffer.width, 6u);
  EXPECT_EQ(d.buffer.height, 2u);
}

TEST(Still, CmykThroughItsProfile) {
  scratch_dir dir;
  still s = flat(2, 2, "uint8", {0.1f, 0.5f, 0.8f, 0.2f});
  s.cmyk = true;
  // The flag marks the four values as ink, and the profile says how that ink looks. The decoder
  // must use both to reach RGB.
  s.icc = movie_fixtures::cmyk_profile();
  ASSERT_TRUE(write_still(dir.file("ink.tif"), s));
  const decoded d = decode(dir.file("ink.tif"));
  ASSERT_NE(d.buffer.data, nullptr);
  EXPECT_EQ(profile_of(d.info), vq_icc_profile_builtin(3));
  // Four inks are stored, but the description speaks of the converted picture: three colour
  // components with the profile that goes with them.
  EXPECT_EQ(number_of(d.info, MediaVideoComponentsKey()), 3);

  // The same values through LittleCMS directly.
  cmsHPROFILE ink = cmsOpenProfileFromMem(s.icc.data(), cmsUInt32Number(s.icc.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(ink, TYPE_CMYK_16, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  // The inks as the 8-bit file stores them: 0.1, 0.5, 0.8 and 0.2 of 255 round to 26, 128, 204 and
  // 51. Multiplying by 257 widens 8 bits to 16 exactly, as 255 * 257 = 65535.
  const cmsUInt16Number cmyk[4] = {uint16_t(26 * 257), uint16_t(128 * 257), uint16_t(204 * 257), uint16_t(51 * 257)};
  uint8_t rgb[3];
  cmsDoTransform(t, cmyk, rgb, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(ink);
  EXPECT_EQ(d.buffer.data[0], 255);
  // Skips the alpha byte. One step of difference is allowed for rounding between the decoder's
  // conversion and this one.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(d.buffer.data[1 + c], rgb[c], 1) << c;
}

// A CMYK JPEG goes through its embedded profile, not the naive ink formula:
// with a profile far from naive the two differ by tens of steps.
TEST(Still, CmykJpegThroughItsProfile) {
  scratch_dir dir;
  const std::string icc = movie_fixtures::cmyk_profile(2.2);
  // A mixed colour, bare paper without ink, and a colour heavy in the first ink, so both the white
  // end and saturated tones are compared.
  const uint8_t inks[][4] = {{26, 128, 204, 51}, {0, 0, 0, 0}, {200, 40, 90, 10}};
  cmsHPROFILE ink_profile = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(ink_profile, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  double farthest_from_naive = 0;
  for (const auto& ink : inks) {
    // The position of the ink in the array gives each file its own name.
    const std::string path = dir.file("ink" + std::to_string(&ink - inks) + ".jpg");
    ASSERT_TRUE(movie_fixtures::write_cmyk_jpeg(path, 16, 8, ink, icc));
    const decoded d = decode(path);
    ASSERT_NE(d.buffer.data, nullptr) << path << ": " << string_of(d.pbo->_info(), MediaErrorKey());
    EXPECT_EQ(profile_of(d.info), vq_icc_profile_builtin(3));
    EXPECT_EQ(number_of(d.info, MediaVideoComponentsKey()), 3);
    uint8_t rgb[3];
    cmsDoTransform(t, ink, rgb, 1);
    // The four corners of the 16 x 8 picture, which is one flat colour, so a slip in row stride or
    // an edge left unwritten would show.
    for (uint32_t y : {0u, 7u})
      for (uint32_t x : {0u, 15u}) {
        const uint8_t* p = d.buffer.data + y * d.buffer.row_bytes + x * 4;
        EXPECT_EQ(p[0], 255);
        for (int c = 0; c < 3; ++c) {
          // A tolerance of 2 leaves room for the losses of JPEG coding on top of rounding.
          EXPECT_NEAR(p[1 + c], rgb[c], 2) << path << " channel " << c;
          // The formula without a profile: each colour is the light left by its ink times the
          // light left by black. Ink 26 with black 51 gives 229 * 204 / 255, about 183.
          const double naive = (255.0 - ink[c]) * (255.0 - ink[3]) / 255.0;
          farthest_from_naive = std::max(farthest_from_naive, std::fabs(naive - rgb[c]));
        }
      }
  }
  // Guards the test itself. If the profile gave nearly the naive result, a decoder that ignored it
  // could pass the checks above.
  EXPECT_GT(farthest_from_naive, 20) << "the profile must tell the conversions apart";
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(ink_profile);
}

TEST(Still, LabConvertedToSrgb) {
  scratch_dir dir;
  // L 50, a +20, b -30 in TIFF's encodings; the third case carries half alpha.
  struct Case {
    const char* type;
    uint32_t precise;
    std::vector<float> pixel;
  };
  // At 8 bits, L is scaled so that 255 means 100, and a and b are signed bytes: -30 is stored as
  // 256 - 30 = 226. At 16 bits, a and b are multiplied by 256: 20 becomes 5120, and -30 becomes
  // 65536 - 7680 = 57856.
  const Case cases[] = {
      {"uint8", 0, {128 / 255.f, 20 / 255.f, 226 / 255.f}},
      {"uint16", 1, {32768 / 65535.f, 5120 / 65535.f, 57856 / 65535.f}},
      {"uint8", 0, {128 / 255.f, 20 / 255.f, 226 / 255.f, 128 / 255.f}},
  };
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  for (const Case& c : cases) {
    const std::string name = "lab" + std::to_string(&c - cases) + ".tif";
    still s = flat(2, 2, c.type, c.pixel);
    // Without this flag the same numbers would be written as ordinary RGB.
    s.lab = true;
    ASSERT_TRUE(write_still(dir.file(name), s));
    const decoded d = decode(dir.file(name), c.precise);
    ASSERT_NE(d.buffer.data, nullptr) << name;
    EXPECT_EQ(profile_of(d.info), vq_icc_profile_builtin(3)) << name;
    const bool alpha = c.pixel.size() == 4;
    EXPECT_EQ(number_of(d.info, MediaVideoComponentsKey()), alpha ? 4 : 3) << name;

    const bool sixteen = c.precise != 0;
    // L is worked out from the stored integer, not taken as 50: 128 of 255 is about 50.2, while
    // 32768 of 65535 is very nearly 50. The reference has to start from what the file really
    // holds.
    const double value[3] = {sixteen ? 32768 * 100.0 / 65535 : 128 * 100.0 / 255, 20, -30};
    cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
    uint16_t rgb[3];
    cmsDoTransform(t, value, rgb, 1);
    cmsDeleteTransform(t);
    if (sixteen) {
      const auto* p = reinterpret_cast<const uint16_t*>(d.buffer.data);  // R, G, B, A
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], rgb[i], 2) << name << " " << i;
      // The 16-bit case stores no alpha, so it comes out opaque.
      EXPECT_EQ(p[3], 65535) << name;
    } else {
      const double a = alpha ? 128 / 255.0 : 1.0;
      EXPECT_EQ(d.buffer.data[0], alpha ? 128 : 255) << name;
      // Dividing by 257 brings the 16-bit reference down to 8 bits. It is then multiplied by
      // alpha, because the delivered colours are premultiplied; for the opaque case that factor is
      // 1.
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(d.buffer.data[1 + i], rgb[i] / 257.0 * a, 1) << name << " " << i;
    }
  }
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
}

TEST(Still, EmbeddedRgbProfileIsKept) {
  scratch_dir dir;
  still s = flat(2, 2, "uint8", {0.5f, 0.5f, 0.5f});
  s.icc = media_fixtures::read_file("/usr/share/color/icc/colord/AdobeRGB1998.icc");
  // The profile is read from the system the test runs on. If it is not installed the test stops
  // here, rather than writing a picture without a profile and failing later for a less obvious
  // reason.
  ASSERT_FALSE(s.icc.empty());
  ASSERT_TRUE(write_still(dir.file("adobe.png"), s));
  const decoded d = decode(dir.file("adobe.png"));
  zi_icc_profile* p = profile_of(d.info);
  ASSERT_NE(p, nullptr);
  // Compares the profile byte for byte: an RGB profile is passed on as it was embedded, where the
  // CMYK and Lab pictures above are converted and report a built-in one.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->_data()->_bytes()), p->_data()->_length()), s.icc);
}

TEST(Still, BadFilesAndTheSizeCap) {
  scratch_dir dir;
  ASSERT_TRUE(write_still(dir.file("ok.png"), flat(64, 64, "uint8", {0.2f, 0.4f, 0.6f})));
  ASSERT_TRUE(write_still(dir.file("ok.jpg"), flat(64, 64, "uint8", {0.2f, 0.4f, 0.6f})));
  for (const char* name : {"ok.png", "ok.jpg"}) {
    const std::string bytes = media_fixtures::read_file(dir.file(name));
    // Cuts each file to its first half, which leaves the header whole and the picture data
    // incomplete.
    media_fixtures::write_file(dir.file(std::string("cut_") + name), bytes.substr(0, bytes.size() / 2));
  }
  // A truncated PNG fails to read: no pixels, and no stale memory either.
  const decoded cut = decode(dir.file("cut_ok.png"));
  EXPECT_EQ(cut.buffer.data, nullptr);
  EXPECT_NE(string_of(cut.pbo->_info(), MediaErrorKey()), "(null)") << "an empty frame says why";
  decode(dir.file("cut_ok.jpg"));  // whatever it gives, it gives safely

  // A JPEG cut inside its picture data decodes on as grey: refused, saying why.
  still gradient{256, 256, 3, "uint8", {}, 0, {}, false};
  // A gradient over 256 x 256 pixels compresses to far more data than a flat colour, so a cut at
  // seven tenths falls well inside the picture data.
  for (int i = 0; i < 256 * 256; ++i) gradient.values.insert(gradient.values.end(), {(i % 256) / 255.f, (i / 256) / 255.f, 0.5f});
  ASSERT_TRUE(write_still(dir.file("gradient.jpg"), gradient));
  const std::string whole = media_fixtures::read_file(dir.file("gradient.jpg"));
  media_fixtures::write_file(dir.file("cut_gradient.jpg"), whole.substr(0, whole.size() * 7 / 10));
  const decoded cut_jpeg = decode(dir.file("cut_gradient.jpg"));
  // This info was taken before decoding, so it shows no error; the error checked below is read
  // again from the pbo afterwards.
  EXPECT_EQ(string_of(cut_jpeg.info, MediaErrorKey()), "(null)") << "the header is whole";
  EXPECT_EQ(cut_jpeg.buffer.data, nullptr);
  EXPECT_NE(string_of(cut_jpeg.pbo->_info(), MediaErrorKey()).find("Premature end of JPEG file"), std::string::npos)
      << string_of(cut_jpeg.pbo->_info(), MediaErrorKey());
  // The uncut file decodes, so the refusal above is due to the cut and not to the picture.
  EXPECT_NE(decode(dir.file("gradient.jpg")).buffer.data, nullptr);

  // A chunk before the image claiming ~2 GB of a short file is refused before
  // the decoder would allocate what it claims.
  std::string forged = media_fixtures::read_file(dir.file("ok.png"));
  // Offset 33 is the first byte after the 8-byte PNG signature and the 25-byte IHDR chunk. The
  // inserted chunk claims 0x79cd0016 bytes, about 2.04 billion, but brings three. The explicit
  // length of 11 is needed because the literal contains a zero byte, which would otherwise end the
  // string.
  forged.insert(33, std::string("\x79\xcd\x00\x16tEXtkey", 11));
  media_fixtures::write_file(dir.file("forged.png"), forged);
  EXPECT_EQ(decode(dir.file("forged.png")).buffer.data, nullptr);

  // One flipped CRC byte of the image data: the header reads, the picture is
  // refused with the chunk named. The end marker's is no harm to the picture.
  const std::string sound = media_fixtures::read_file(dir.file("ok.png"));
  const struct {
    const char* name;
    std::string chunk;
    bool refused;
  } crcs[] = {{"idat_crc.png", "IDAT", true}, {"iend_crc.png", "IEND", false}};
  for (const auto& c : crcs) {
    std::string flipped = sound;
    const size_t type = flipped.find(c.chunk);
    ASSERT_NE(type, std::string::npos) << c.name;
    // A PNG chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC. The big-endian
    // length sits just before the type that was found. The bytes go through uint8_t so that values
    // above 127 are not sign-extended.
    const auto length = size_t(uint8_t(flipped[type - 4])) << 24 | size_t(uint8_t(flipped[type - 3])) << 16 |
                        size_t(uint8_t(flipped[type - 2])) << 8 | size_t(uint8_t(flipped[type - 1]));
    // Skips the type and the data to the first CRC byte. XOR with a non-zero value is certain to
    // change it.
    flipped[type + 4 + length] = char(flipped[type + 4 + length] ^ 0x5a);
    media_fixtures::write_file(dir.file(c.name), flipped);
    const decoded d = decode(dir.file(c.name));
    EXPECT_EQ(string_of(d.info, MediaErrorKey()), "(null)") << c.name;
    EXPECT_EQ(d.buffer.data == nullptr, c.refused) << c.name;
    // Read after decoding: the damaged IDAT is reported by name, while the damaged IEND leaves no
    // error at all.
    EXPECT_EQ(string_of(d.pbo->_info(), MediaErrorKey()),
              c.refused ? "damaged image data: " + c.chunk + ": CRC error" : "(null)");
  }

  media_fixtures::write_file(dir.file("junk.png"), "not a picture at all");
  const decoded junk = decode(dir.file("junk.png"));
  // The name ends in .png but the content is no picture, so the error is there as soon as the
  // header is read, with the dimensions at 0.
  EXPECT_EQ(string_of(junk.info, MediaErrorKey()), "unknown image format");
  EXPECT_EQ(junk.buffer.data, nullptr);
  EXPECT_EQ(number_of(junk.info, MediaVideoDimensionsKey(), 0), 0);

  ASSERT_TRUE(write_still(dir.file("wide.png"), flat(16385, 1, "uint8", {0.5f})));
  const decoded wide = decode(dir.file("wide.png"));
  // 16384 is the largest width accepted. One pixel more is refused at the header, even though the
  // picture is a single row high, and 16384 itself decodes below.
  EXPECT_EQ(string_of(wide.info, MediaErrorKey()), "invalid frame size");
  EXPECT_EQ(number_of(wide.info, MediaVideoDimensionsKey(), 0), 0);
  EXPECT_EQ(wide.buffer.data, nullptr);
  ASSERT_TRUE(write_still(dir.file("edge.png"), flat(16384, 1, "uint8", {0.5f})));
  EXPECT_NE(decode(dir.file("edge.png")).buffer.data, nullptr);
}

TEST(Still, SequencesDecodeOneFilePerFrame) {
  scratch_dir dir;
  for (int i = 1; i <= 3; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "shot_%03d.png", i);
    ASSERT_TRUE(write_still(dir.file(name), flat(2, 2, "uint8", {i / 10.f, 0, 0})));
  }
  // The brackets give the first number, the last number and the frame rate; the three digits match
  // the zero-padded file names.
  const std::string pattern = dir.file("shot_[001:003@25].png");
  // Frame f shows at f / rate: the first file at 1/25.
  const decoded first = decode(pattern, 0, 0);
  const decoded second = decode(pattern, 0, 2.0 / 25);
  // Times outside the sequence give the nearest file: 0 lies before the first frame at 1/25 and 10
  // lies far past the last, yet both decode.
  const decoded last = decode(pattern, 0, 10);
  ASSERT_NE(first.buffer.data, nullptr);
  // Byte 1 is red, which tells the files apart: 0.1, 0.2 and 0.3 of 255 round to 26, 51 and 77.
  EXPECT_EQ(first.buffer.data[1], 26);
  EXPECT_EQ(second.buffer.data[1], 51);
  EXPECT_EQ(last.buffer.data[1], 77);
  // Frames from different files have decoders of their own.
  EXPECT_NE(decoder_of(first.pbo), decoder_of(second.pbo));
  // Times landing on one file share its frame.
  EXPECT_EQ(decode(pattern, 0, 2.0 / 25 + 0.01).pbo, second.pbo);
  EXPECT_EQ(string_of(second.info, MediaPathKey()), pattern);
  EXPECT_DOUBLE_EQ(number_of(second.info, MediaTimeRangeKey(), 0), 1.0 / 25);
  // The range holds start and end, not a duration: frames 1 to 3 run from 1/25 to 4/25, since the
  // last one is shown for a full frame. The path above is the pattern, not the file of this frame.
  EXPECT_DOUBLE_EQ(number_of(second.info, MediaTimeRangeKey(), 1), 4.0 / 25);
  EXPECT_DOUBLE_EQ(number_of(second.info, MediaVideoTimeScaleKey()), 25);
}

// ---------------------------------------------------------------------------
// Media descriptions of real files

TEST(MediaInfo, MovieStillAndSequence) {
  scratch_dir dir;
  const std::string movie = movie_fixtures::make(
      dir, "clip.mov", {"-f", "lavfi", "-t", "0.5", "-i", "testsrc2=size=32x24:rate=24", "-c:v", "mpeg4"});
  // An empty path means that the movie could not be made, so the test stops before reading it.
  ASSERT_FALSE(movie.empty());
  ASSERT_TRUE(write_still(dir.file("pic.png"), flat(5, 4, "uint8", {1, 1, 1})));
  for (int i = 7; i <= 9; ++i)
    ASSERT_TRUE(write_still(dir.file("seq_" + std::to_string(i) + ".png"), flat(3, 2, "uint8", {1, 1, 1})));

  const vq_sptr<zi_media> m = vq_media_info_create(text(movie));
  const vq_sptr<zi_dict> mi = m->_info();
  // The name is the file name without its directory and extension.
  EXPECT_EQ(std::string(m->_name()->_characters()), "clip");
  EXPECT_EQ(string_of(mi, MediaTypesKey()), "video");
  EXPECT_EQ(string_of(mi, MediaVideoCodecKey()), "mp4v");
  EXPECT_DOUBLE_EQ(number_of(mi, MediaTimeRangeKey(), 1), 0.5);

  const vq_sptr<zi_dict> si = vq_media_info_create(text(dir.file("pic.png")))->_info();
  EXPECT_EQ(string_of(si, MediaTypesKey()), "image");
  EXPECT_EQ(number_of(si, MediaVideoDimensionsKey(), 0), 5);

  const std::string pattern = dir.file("seq_[7:9].png");
  // No rate is given in this pattern, so 24 applies, as the range below shows: frame 7 starts at
  // 7/24 and frame 9 ends at 10/24.
  const vq_sptr<zi_dict> qi = vq_media_info_create(text(pattern))->_info();
  EXPECT_EQ(string_of(qi, MediaPathKey()), pattern);
  EXPECT_EQ(number_of(qi, MediaVideoDimensionsKey(), 0), 3);
  EXPECT_DOUBLE_EQ(number_of(qi, MediaTimeRangeKey(), 0), 7.0 / 24);
  EXPECT_DOUBLE_EQ(number_of(qi, MediaTimeRangeKey(), 1), 10.0 / 24);
}

}  // namespace

namespace {

TEST(MediaInfo, MovieWithSoundHoldsBothStreamsVideoRangeWinning) {
  scratch_dir dir;
  // The options follow both inputs, so "-t 1" limits the output: the 2 s tone and the endless test
  // picture are both cut to one second.
  const std::string movie = movie_fixtures::make(
      dir, "talk.mov",
      {"-f", "lavfi", "-i", "testsrc2=size=32x24:rate=24", "-f", "lavfi", "-i", "sine=sample_rate=44100:duration=2",
       "-t", "1", "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
  ASSERT_FALSE(movie.empty());
  const vq_sptr<zi_dict> info = vq_media_info_create(text(movie))->_info();
  EXPECT_EQ(string_of(info, MediaTypesKey()), "audio, video");
  EXPECT_EQ(string_of(info, MediaPathKey()), movie);
  EXPECT_DOUBLE_EQ(number_of(info, MediaTimeRangeKey(), 0), 0);
  EXPECT_DOUBLE_EQ(number_of(info, MediaTimeRangeKey(), 1), 1);
  EXPECT_EQ(number_of(info, MediaVideoDimensionsKey(), 0), 32);
  // The sound's own rate and its single channel stand beside the picture's size in one
  // description, each under its own key.
  EXPECT_DOUBLE_EQ(number_of(info, MediaAudioTimeScaleKey()), 44100);
  EXPECT_EQ(number_of(info, MediaAudioComponentsKey()), 1);
}

}  // namespace
