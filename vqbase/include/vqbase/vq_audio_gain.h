// The audio gain node: the sample's sound under a gain in decibels, faded from
// the gain at the evaluation time to the gain one frame later so an animated
// gain has no steps between frames.
#pragma once
#include "vqbase/vq_effect.h"

class VQ_EXPORT zi_audio_gain_node final : public zi_imgfx_node {
 public:
  static constexpr vq_v2lu kId{0x47779b6801fd77e1ull, 0xde39dc5b25aeb0f3ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_audio_gain_node"
  static const vq_sptr<zi_string>& kGainKey();         // "gain": decibels

  static vq_sptr<zi_audio_gain_node> create(const vq_sptr<zi_dict>& dict);
  explicit zi_audio_gain_node(const vq_sptr<zi_dict>& state);

  vq_sptr<zi_value> _effect(const vq_sptr<zi_context>& context) const override;
  vq_sptr<zi_vpin> _active_pin() const override { return active_; }
  vq_sptr<zi_vpin> _sample_pin() const override { return sample_; }
  virtual vq_sptr<zi_vpin> _gain_pin() const { return gain_; }

  // 10^(dB/20) above -24 dB, at most that of 12 dB; silence at -24 dB and
  // below (and for NaN).
  static double gain_factor(double decibels);

  vq_sptr<zi_object> _query(vq_v2lu id) override;

 private:
  vq_sptr<zi_vpin> sample_, active_, gain_;
};
