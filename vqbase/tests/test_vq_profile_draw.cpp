// Colour-profile conversions drawn on the GPU against LittleCMS on the same
// pixels (float transforms, relative colorimetric, no black-point compensation).
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <vector>

#include "picture_fixtures.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"

namespace {

using namespace picture_fixtures;

constexpr float kTolHalf = 2e-3f;

// Opaque colours across the gamut, exactly representable in half float.
picture swatches() {
  picture p = blank({6, 4});
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 6; ++x) {
      const float v[3] = {0.05f + 0.17f * x, 0.1f + 0.27f * y, 0.9f - 0.13f * float((x + y) % 7)};
      for (int k = 0; k < 3; ++k) p.at(x, y)[k] = from_half(to_half(v[k]));
      p.at(x, y)[3] = 1;
    }
  return p;
}

struct lcms_profile {
  cmsHPROFILE h = nullptr;
  explicit lcms_profile(cmsHPROFILE p) : h(p) {}
  ~lcms_profile() {
    if (h) cmsCloseProfile(h);
  }
};

cmsHPROFILE lcms_of(zi_icc_profile* p) {
  zi_data* d = p->_data();
  return cmsOpenProfileFromMem(d->_bytes(), cmsUInt32Number(d->_length()));
}

// The colours of p converted by LittleCMS from one profile to another (XYZ for a null destination).
picture reference(const picture& p, cmsHPROFILE from, cmsHPROFILE to) {
  const bool xyz = to == nullptr;
  lcms_profile xyz_profile(xyz ? cmsCreateXYZProfile() : nullptr);
  cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_FLT, xyz ? xyz_profile.h : to, xyz ? TYPE_XYZ_FLT : TYPE_RGB_FLT,
                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
  EXPECT_TRUE(t);
  picture out = p;
  for (size_t i = 0; t && i < p.rgba.size(); i += 4) cmsDoTransform(t, &p.rgba[i], &out.rgba[i], 1);
  if (t) cmsDeleteTransform(t);
  return out;
}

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
    v[i] = cmsFloat32Number(x < 0.05 ? x / 8 : std::pow((x + 0.1) / 1.1, 2.3));
  }
  cmsToneCurve* curve = cmsBuildTabulatedToneCurveFloat(nullptr, cmsUInt32Number(v.size()), v.data());
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const cmsCIExyY white{0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(h, nullptr, &n);
  std::vector<uint8_t> bytes(n);
  cmsSaveProfileToMem(h, bytes.data(), &n);
  cmsCloseProfile(h);
  return vq_icc_profile_from_data(vq_data_create(bytes.data(), bytes.size(), nullptr));
}

// A profile whose tone curves are one-value 'curv' gammas, written by the engine.
vq_sptr<zi_icc_profile> gamma_curv_profile() {
  auto t = [](const char (&sig)[5], std::initializer_list<float> v) {
    return vq_icc_type_create(vq_icc_sig(sig), vq_value_of<float>(v));
  };
  const vq_sptr<zi_icc_type> gamma = t("curv", {2.2f});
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

}  // namespace
