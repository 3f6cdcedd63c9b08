// Colour-profile conversions drawn on the GPU against LittleCMS on the same
// pixels (float transforms, relative colorimetric, no black-point compensation),
// and the CPU's conversion out of the working space against the GPU's.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "picture_fixtures.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_profile_encoder.h"

namespace {

using namespace picture_fixtures;

// Absolute for values up to 1 and relative above, as expect_near scales it. Half floats just below
// 1 lie about 0.0005 apart, so this leaves room for roughly four steps of rounding.
constexpr float kTolHalf = 2e-3f;

// Opaque colours across the gamut, exactly representable in half float.
picture swatches() {
  picture p = blank({6, 4});
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 6; ++x) {
      // Red runs from 0.05 to 0.9, green from 0.1 to 0.91 and blue between 0.9 and 0.12, so no
      // channel leaves 0 to 1. The modulo makes blue wrap: at (5, 3) the sum 8 becomes 1 and blue
      // is 0.77.
      const float v[3] = {0.05f + 0.17f * x, 0.1f + 0.27f * y, 0.9f - 0.13f * float((x + y) % 7)};
      // Rounding to half before either side sees the colour keeps the input's own rounding out of
      // the measured difference.
      for (int k = 0; k < 3; ++k) p.at(x, y)[k] = from_half(to_half(v[k]));
      p.at(x, y)[3] = 1;
    }
  return p;
}

// Owns one LittleCMS handle and closes it at the end of the scope. Null is allowed: reference()
// stores it when a destination is given and no XYZ profile is needed.
struct lcms_profile {
  cmsHPROFILE h = nullptr;
  explicit lcms_profile(cmsHPROFILE p) : h(p) {}
  ~lcms_profile() {
    if (h) cmsCloseProfile(h);
  }
};

// Opens the engine profile's own serialized bytes, so both libraries work from the same tags. The
// caller owns the handle and wraps it in lcms_profile.
cmsHPROFILE lcms_of(zi_icc_profile* p) {
  zi_data* d = p->_data();
  return cmsOpenProfileFromMem(d->_bytes(), cmsUInt32Number(d->_length()));
}

// The colours of p converted by LittleCMS from one profile to another (XYZ for a null destination).
picture reference(const picture& p, cmsHPROFILE from, cmsHPROFILE to) {
  const bool xyz = to == nullptr;
  // Closed on return, while from and to stay open and remain the caller's.
  lcms_profile xyz_profile(xyz ? cmsCreateXYZProfile() : nullptr);
  cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_FLT, xyz ? xyz_profile.h : to, xyz ? TYPE_XYZ_FLT : TYPE_RGB_FLT,
                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
  EXPECT_TRUE(t);
  // Copying p first carries alpha over, because the transform writes three floats per pixel while
  // the loop steps by four. If no transform could be made, the loop does not run and the colours
  // come back unconverted, with the failure already recorded.
  picture out = p;
  for (size_t i = 0; t && i < p.rgba.size(); i += 4) cmsDoTransform(t, &p.rgba[i], &out.rgba[i], 1);
  if (t) cmsDeleteTransform(t);
  return out;
}

// Attaches source to the image as its profile and renders it. A null destination adds no colour
// transform, just a crop step over the image's own viewport, so the result stays in the working
// space, which the cases compare with XYZ from LittleCMS.
picture drawn(const picture& p, zi_icc_profile* source, zi_icc_profile* destination) {
  const vq_sptr<zi_dict> info =
      vq_dict_of({{MediaVideoProfileKey(), vq_sptr<zi_object>::borrow(source)}});
  vq_sptr<zi_image> image = image_of(p, true, info);
  vq_sptr<zi_image> op = destination ? vq_image_transform_color(image, vq_sptr<zi_icc_profile>::borrow(destination))
                                     : vq_image_crop_info(image, {image->_viewport(), {1, 1, 1, 1}, {0, 0, 0, 0}});
  return render(op.get(), p.size, true);
}

void expect_near(const picture& got, const picture& want) {
  ASSERT_EQ(got.rgba.size(), want.rgba.size());
  // Counts every value out of tolerance but prints the first six, since bad++ is reached only
  // after the comparison fails. A wanted 4 allows a difference of 0.008, a wanted 0.2 allows
  // 0.002.
  int bad = 0;
  for (size_t i = 0; i < want.rgba.size(); ++i)
    // Out-of-gamut values reach beyond 1, where half float is coarser.
    if (std::fabs(got.rgba[i] - want.rgba[i]) > kTolHalf * std::fmax(1.f, std::fabs(want.rgba[i])) && bad++ < 6)
      ADD_FAILURE() << "value " << i << ": " << got.rgba[i] << " vs " << want.rgba[i];
  EXPECT_EQ(bad, 0);
}

// 1024-point tone curves, as many display profiles carry, written by LittleCMS.
vq_sptr<zi_icc_profile> sampled_curve_profile() {
  std::vector<cmsFloat32Number> v(1024);
  for (size_t i = 0; i < v.size(); ++i) {
    const double x = double(i) / 1023;
    // A straight toe below 0.05, then a power curve that reaches 1 at x = 1. The toe ends near
    // 0.006 and the power part begins near 0.010, so the table steps up there but never falls and
    // can be inverted.
    v[i] = cmsFloat32Number(x < 0.05 ? x / 8 : std::pow((x + 0.1) / 1.1, 2.3));
  }
  cmsToneCurve* curve = cmsBuildTabulatedToneCurveFloat(nullptr, cmsUInt32Number(v.size()), v.data());
  // One curve serves all three channels, so it is freed once. The profile keeps its own copy,
  // which is why freeing comes before saving.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const cmsCIExyY white{0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsUInt32Number n = 0;
  // With a null buffer LittleCMS reports just the size needed; the second call then fills a buffer
  // of that size.
  cmsSaveProfileToMem(h, nullptr, &n);
  std::vector<uint8_t> bytes(n);
  cmsSaveProfileToMem(h, bytes.data(), &n);
  cmsCloseProfile(h);
  return vq_icc_profile_from_data(vq_data_create(bytes.data(), bytes.size(), nullptr));
}

// A profile whose tone curves are one-value 'curv' gammas, written by the engine.
vq_sptr<zi_icc_profile> gamma_curv_profile() {
  // The array bound of five means four characters and the terminator, so shorter signatures need
  // padding, as in "XYZ " with its trailing space.
  auto t = [](const char (&sig)[5], std::initializer_list<float> v) {
    return vq_icc_type_create(vq_icc_sig(sig), vq_value_of<float>(v));
  };
  const vq_sptr<zi_icc_type> gamma = t("curv", {2.2f});
  // The three colorants add up to the white point within rounding (X: 0.4361 + 0.3851 + 0.1431 =
  // 0.9643), so full red, green and blue give white.
  return vq_icc_profile_from_tags(vq_array_of({
      vq_icc_tag_create(vq_icc_sig("wtpt"), t("XYZ ", {0.9642f, 1.0f, 0.8249f})),
      vq_icc_tag_create(vq_icc_sig("rXYZ"), t("XYZ ", {0.4361f, 0.2225f, 0.0139f})),
      vq_icc_tag_create(vq_icc_sig("gXYZ"), t("XYZ ", {0.3851f, 0.7169f, 0.0971f})),
      vq_icc_tag_create(vq_icc_sig("bXYZ"), t("XYZ ", {0.1431f, 0.0606f, 0.7141f})),
      vq_icc_tag_create(vq_icc_sig("rTRC"), gamma),
      vq_icc_tag_create(vq_icc_sig("gTRC"), gamma),
      vq_icc_tag_create(vq_icc_sig("bTRC"), gamma),
  }));
}

TEST(ProfileDraw, ConversionsMatchLittleCms) {
  const picture p = swatches();
  zi_icc_profile* adobe = vq_icc_profile_builtin(6);
  zi_icc_profile* srgb = vq_icc_profile_builtin(3);
  const vq_sptr<zi_icc_profile> sampled = sampled_curve_profile(), gamma = gamma_curv_profile();
  ASSERT_TRUE(adobe && srgb && sampled && gamma);
  ASSERT_TRUE(sampled->_valid());
  ASSERT_TRUE(gamma->_valid());
  lcms_profile l_adobe(lcms_of(adobe)), l_srgb(lcms_of(srgb)), l_sampled(lcms_of(sampled.get())),
      l_gamma(lcms_of(gamma.get()));
  // A null destination must be null for both libraries, or the two sides would end in different
  // spaces. The entries hold bare pointers and handles, so the owners above have to outlive the
  // loop.
  struct {
    const char* name;
    zi_icc_profile* from;
    cmsHPROFILE l_from;
    zi_icc_profile* to;
    cmsHPROFILE l_to;
  } cases[] = {
      {"Adobe RGB to the working space", adobe, l_adobe.h, nullptr, nullptr},
      {"Adobe RGB to sRGB", adobe, l_adobe.h, srgb, l_srgb.h},
      {"Adobe RGB to a gamma 'curv' profile", adobe, l_adobe.h, gamma.get(), l_gamma.h},
      {"sampled curves to the working space", sampled.get(), l_sampled.h, nullptr, nullptr},
      {"sampled curves to sRGB", sampled.get(), l_sampled.h, srgb, l_srgb.h},
      {"sampled curves to a gamma 'curv' profile", sampled.get(), l_sampled.h, gamma.get(), l_gamma.h},
      {"sRGB to sampled curves", srgb, l_srgb.h, sampled.get(), l_sampled.h},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_near(drawn(p, c.from, c.to), reference(p, c.l_from, c.l_to));
  }
}

// Working-space colours across and beyond the gamut, dark ones where the
// curves are steepest, some translucent; 13 wide, so rows end between the
// encoder's groups of eight.
picture working_space_colours() {
  picture p = blank({13, 9});
  for (uint32_t y = 0; y < p.size.height; ++y)
    for (uint32_t x = 0; x < p.size.width; ++x) {
      // Runs evenly from 0 at the first pixel to 1 at the last, number 116 of 13 x 9. The
      // constants 13 and 116 follow from the size given to blank() and must change with it.
      const float t = float(x + 13 * y) / 116.f;
      // Red goes from -0.02 to 1.08, with t squared crowding it towards the dark end; green rises
      // from 0.003 to 0.973 and blue falls from 1.2 to -0.05. Every third row has alpha 0.5.
      const float v[4] = {t * t * 1.1f - 0.02f, 0.003f + t * 0.97f, 1.2f - t * 1.25f, y % 3 == 2 ? 0.5f : 1.f};
      for (int k = 0; k < 4; ++k) p.at(x, y)[k] = from_half(to_half(v[k]));
    }
  return p;
}

std::vector<uint8_t> encoded(const vq_profile_encoder* encoder, const picture& p) {
  std::vector<uint16_t> halves(p.rgba.size());
  for (size_t i = 0; i < halves.size(); ++i) halves[i] = to_half(p.rgba[i]);
  std::vector<uint8_t> out(halves.size());
  // The picture goes in as one run of 117 pixels: fourteen groups of eight and a tail of five.
  // Output is one byte per component, so it has as many elements as the half-float input.
  vq_profile_encode_half_rgba(encoder, halves.data(), out.data(), p.size.width * p.size.height);
  return out;
}

TEST(ProfileEncoder, MatchesTheGpuOutputStagesToOneLevel) {
  const picture p = working_space_colours();
  // Made without a profile in its info, unlike the images in drawn(), as these pixels are already
  // working-space values.
  const vq_sptr<zi_image> image = image_of(p, true);
  const vq_sptr<zi_icc_profile> gamma = gamma_curv_profile();
  struct {
    const char* name;
    zi_icc_profile* profile;
  } cases[] = {{"BT.709", vq_icc_profile_builtin(1)}, {"sRGB", vq_icc_profile_builtin(3)},
               {"BT.2020", vq_icc_profile_builtin(4)}, {"Adobe RGB", vq_icc_profile_builtin(6)},
               {"DCI-P3", vq_icc_profile_builtin(7)},  {"gamma 'curv'", gamma.get()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vq_profile_encoder* encoder = vq_profile_encoder_for(c.profile);
    ASSERT_TRUE(encoder);
    EXPECT_EQ(vq_profile_encoder_for(c.profile), encoder);  // made once
    const std::vector<uint8_t> cpu = encoded(encoder, p);
    const picture gpu =
        render(vq_image_transform_color(image, vq_sptr<zi_icc_profile>::borrow(c.profile)).get(), p.size, false);
    ASSERT_EQ(gpu.rgba.size(), cpu.size());
    int bad = 0;
    for (size_t i = 0; i < cpu.size(); ++i) {
      // The GPU result is read as floats, so it is scaled and rounded to a byte level first. One
      // level of difference is accepted, which covers the two sides rounding a value near a half
      // step differently.
      const int want = int(std::lround(gpu.rgba[i] * 255));
      if (std::abs(int(cpu[i]) - want) > 1 && bad++ < 6)
        ADD_FAILURE() << "value " << i << " (pixel " << i / 4 << "): " << int(cpu[i]) << " vs " << want;
    }
    EXPECT_EQ(bad, 0);
  }
}

TEST(ProfileEncoder, NonFiniteAndOutOfRangeValuesClamp) {
  const vq_profile_encoder* encoder = vq_profile_encoder_for(vq_icc_profile_builtin(1));
  ASSERT_TRUE(encoder);
  // Halves as stored: NaN, infinities, the largest finite value, -1, 2, 1.
  constexpr uint16_t nan = 0x7e00, inf = 0x7c00, minus_inf = 0xfc00, most = 0x7bff, minus_one = 0xbc00, two = 0x4000,
                     one = 0x3c00;
  // Ten pixels: past the first group of eight into the one-by-one tail.
  const uint16_t pixels[10][4] = {{nan, nan, nan, nan},         {minus_inf, minus_inf, minus_inf, minus_inf},
                                  {minus_one, minus_one, minus_one, minus_one}, {0, 0, 0, 0},
                                  {most, most, most, two},       {nan, nan, nan, one},
                                  {inf, inf, inf, nan},          {minus_one, minus_one, minus_one, one},
                                  {nan, nan, nan, nan},          {most, most, most, one}};
  // NaN and negative colours become 0, large ones 255. Alpha clamps likewise, and a NaN alpha
  // takes even infinite colour to 0 (pixel 6). Pixels 8 and 9 repeat the cases of pixels 0 and 4
  // in the tail, the last with alpha 1.
  const uint8_t want[10][4] = {{0, 0, 0, 0}, {0, 0, 0, 0},         {0, 0, 0, 0}, {0, 0, 0, 0},       {255, 255, 255, 255},
                               {0, 0, 0, 255}, {0, 0, 0, 0},       {0, 0, 0, 255}, {0, 0, 0, 0},     {255, 255, 255, 255}};
  uint8_t out[10][4];
  vq_profile_encode_half_rgba(encoder, &pixels[0][0], &out[0][0], 10);
  for (int i = 0; i < 10; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[i][k], want[i][k]) << "pixel " << i << " channel " << k;
}

// A null encoder is the normal answer for a profile the CPU path does not handle, so callers have
// to test for it.
TEST(ProfileEncoder, OnlyMatrixProfilesWithParametricCurves) {
  EXPECT_FALSE(vq_profile_encoder_for(nullptr));
  // A sampled tone curve is left to the GPU stages.
  std::vector<float> table(256);
  // The samples follow a plain 2.2 gamma, yet they are stored as a table and not as one exponent.
  for (size_t i = 0; i < table.size(); ++i) table[i] = std::pow(float(i) / 255, 2.2f);
  const vq_sptr<zi_icc_type> sampled = vq_icc_type_create(vq_icc_sig("curv"), zi_value::create(vq_type_float32, table.data(), table.size()));
  const vq_sptr<zi_icc_type> white = vq_icc_type_create(vq_icc_sig("XYZ "), vq_value_of<float>({0.9642f, 1.0f, 0.8249f}));
  const vq_sptr<zi_icc_profile> profile = vq_icc_profile_from_tags(vq_array_of({
      vq_icc_tag_create(vq_icc_sig("wtpt"), white), vq_icc_tag_create(vq_icc_sig("rXYZ"), white),
      vq_icc_tag_create(vq_icc_sig("gXYZ"), white), vq_icc_tag_create(vq_icc_sig("bXYZ"), white),
      vq_icc_tag_create(vq_icc_sig("rTRC"), sampled), vq_icc_tag_create(vq_icc_sig("gTRC"), sampled),
      vq_icc_tag_create(vq_icc_sig("bTRC"), sampled)}));
  ASSERT_TRUE(profile);
  EXPECT_FALSE(vq_profile_encoder_for(profile.get()));
}

}  // namespace
