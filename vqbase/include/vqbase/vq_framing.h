// The framing node: crops the sample's image by four edge fractions, optionally
// scaling the crop up to fill the frame, or in preview marks the crop by colour.
#pragma once
#include "vqbase/vq_effect.h"

class VQ_EXPORT zi_framing_node final : public zi_imgfx_node {
 public:
  static constexpr vq_v2lu kId{0xcc207bcb18b36ec4ull, 0xb60d02f2d6bec300ull};
  static const vq_sptr<zi_string>& kClassNameValue();      // "zi_framing_node"
  static const vq_sptr<zi_string>& kCropKey();             // "crop": (left, bottom, right, top) fractions
  static const vq_sptr<zi_string>& kFitKey();              // "fit": non-zero fills the frame with the crop
  static const vq_sptr<zi_string>& kPreviewKey();          // "preview": u32, non-zero marks instead of cutting
  static const vq_sptr<zi_string>& kLockAspectRatioKey();  // "lock_aspect_ratio": for the crop controls
  static const vq_sptr<zi_string>& kLeftRightKey();        // "left_right"
  static const vq_sptr<zi_string>& kBottomTopKey();        // "bottom_top"
  // Context entry: the source rectangle (x, y, width, height) _transform uses without an image.
  static const vq_sptr<zi_string>& kSrcRectKey();          // "src_rect"

  static vq_sptr<zi_framing_node> create(const vq_sptr<zi_dict>& dict);
  explicit zi_framing_node(const vq_sptr<zi_dict>& state);

  vq_sptr<zi_value> _effect(const vq_sptr<zi_context>& context) const override;
  vq_sptr<zi_vpin> _active_pin() const override { return active_; }
  vq_sptr<zi_vpin> _sample_pin() const override { return sample_; }
  // The fit matrix for the image's bounds (or "src_rect") and their crop.
  vq_matrix4 _transform(const vq_sptr<zi_context>& context) const override;
  // rect cropped by the crop input; rect itself without a context.
  virtual vq_rectd _cropped_rect(vq_rectd rect, const vq_sptr<zi_context>& context) const;
  virtual vq_sptr<zi_vpin> _crop_pin() const { return crop_; }
  virtual vq_sptr<zi_vpin> _fit_pin() const { return fit_; }
  virtual vq_sptr<zi_vpin> _preview_pin() const { return preview_; }
  virtual vq_sptr<zi_vpin> _lock_aspect_ratio_pin() const { return lock_aspect_ratio_; }
  vq_rectd _output_rect(vq_rectd rect, const vq_sptr<zi_context>& context) const override;

  // Scales the cropped rectangle up, centred, until it touches frame on one axis;
  // the identity for fit 0.
  static vq_matrix4 fit_matrix(int32_t fit, vq_rectd frame, vq_rectd cropped);

  vq_sptr<zi_object> _query(vq_v2lu id) override;

 private:
  vq_sptr<zi_vpin> sample_, active_, crop_, fit_, preview_, lock_aspect_ratio_;
};
