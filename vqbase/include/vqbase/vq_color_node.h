// The colour node: white point (stops), black point, white balance by colour
// temperature and tint, saturation and opacity folded into one 4x4 colour
// matrix that an image operation applies later.
#pragma once
#include "vqbase/vq_effect.h"

class VQ_EXPORT zi_color_node final : public zi_imgfx_node {
 public:
  static constexpr vq_v2lu kId{0x2b7bba5447ae1ae5ull, 0xb59c45bc3560c377ull};
  static const vq_sptr<zi_string>& kClassNameValue();   // "zi_color_node"
  static const vq_sptr<zi_string>& kExposureKey();      // "white point": stops, gain 2^x
  static const vq_sptr<zi_string>& kTemperatureKey();   // "temperature": kelvin
  static const vq_sptr<zi_string>& kTintKey();          // "tint": hundredths of a uv unit
  static const vq_sptr<zi_string>& kBlackPointKey();    // "black point": hundredths
  static const vq_sptr<zi_string>& kSaturationKey();    // "saturation": 1 unchanged, 0 grey
  static const vq_sptr<zi_string>& kOpacityKey();       // "opacity": percent

  static vq_sptr<zi_color_node> create(const vq_sptr<zi_dict>& dict);
  explicit zi_color_node(const vq_sptr<zi_dict>& state);

  vq_sptr<zi_value> _effect(const vq_sptr<zi_context>& context) const override;
  vq_sptr<zi_vpin> _active_pin() const override { return active_; }
  vq_sptr<zi_vpin> _sample_pin() const override { return sample_; }
  virtual vq_sptr<zi_vpin> _white_point_pin() const { return white_point_; }
  virtual vq_sptr<zi_vpin> _temperature_pin() const { return temperature_; }
  virtual vq_sptr<zi_vpin> _tint_pin() const { return tint_; }
  virtual vq_sptr<zi_vpin> _black_point_pin() const { return black_point_; }
  virtual vq_sptr<zi_vpin> _saturation_pin() const { return saturation_; }
  virtual vq_sptr<zi_vpin> _opacity_pin() const { return opacity_; }

  // The colour matrix of the inputs: saturation x (white balance x (levels and opacity)).
  // Without a context every input counts as having no value.
  vq_matrix4 color_matrix(const vq_sptr<zi_context>& context) const;

  vq_sptr<zi_object> _query(vq_v2lu id) override;

 private:
  vq_sptr<zi_vpin> active_, sample_, white_point_, temperature_, tint_, black_point_, saturation_, opacity_;
};
