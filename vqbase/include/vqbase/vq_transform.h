// The transform node (pivot, rotation, scale, translation) and the orientation
// node (mirrors and quarter turns): effect nodes that put the sample's image
// under a 4x4 matrix through an image operation.
#pragma once
#include "vqbase/vq_effect.h"

class VQ_EXPORT zi_xform_node final : public zi_imgfx_node {
 public:
  static constexpr vq_v2lu kId{0xa9a6741b009b3039ull, 0x697cb674b29f6dddull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_xform_node"
  static const vq_sptr<zi_string>& kPivotKey();        // "pivot": (x, y)
  static const vq_sptr<zi_string>& kRotationKey();     // "rotation": radians
  static const vq_sptr<zi_string>& kScaleKey();        // "scale": (x, y)
  static const vq_sptr<zi_string>& kTranslationKey();  // "translation": (x, y)

  static vq_sptr<zi_xform_node> create(const vq_sptr<zi_dict>& dict);
  explicit zi_xform_node(const vq_sptr<zi_dict>& state);

  vq_sptr<zi_value> _effect(const vq_sptr<zi_context>& context) const override;
  vq_sptr<zi_vpin> _active_pin() const override { return active_; }
  vq_sptr<zi_vpin> _sample_pin() const override { return sample_; }
  // T(pivot) T(translation) R(rotation) S(scale) T(-pivot); the identity without a context.
  vq_matrix4 _transform(const vq_sptr<zi_context>& context) const override;
  virtual vq_sptr<zi_vpin> _pivot_pin() const { return pivot_; }
  virtual vq_sptr<zi_vpin> _rotation_pin() const { return rotation_; }
  virtual vq_sptr<zi_vpin> _scale_pin() const { return scale_; }
  virtual vq_sptr<zi_vpin> _translation_pin() const { return translation_; }

  vq_sptr<zi_object> _query(vq_v2lu id) override;

 private:
  vq_sptr<zi_vpin> sample_, active_, pivot_, rotation_, scale_, translation_;
};

class VQ_EXPORT zi_orientation_node final : public zi_imgfx_node {
 public:
  static constexpr vq_v2lu kId{0x5cb47254b49cc19aull, 0x7c7e1dea5b239f70ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_orientation_node"
  static const vq_sptr<zi_string>& kFlipKey();         // "flip": non-zero mirrors left and right
  static const vq_sptr<zi_string>& kFlopKey();         // "flop": non-zero mirrors top and bottom
  static const vq_sptr<zi_string>& kRotateKey();       // "rotate": quarter turns clockwise

  static vq_sptr<zi_orientation_node> create(const vq_sptr<zi_dict>& dict);
  explicit zi_orientation_node(const vq_sptr<zi_dict>& state);

  vq_sptr<zi_value> _effect(const vq_sptr<zi_context>& context) const override;
  vq_sptr<zi_vpin> _active_pin() const override { return active_; }
  vq_sptr<zi_vpin> _sample_pin() const override { return sample_; }
  virtual vq_sptr<zi_vpin> _flip_pin() const { return flip_; }
  virtual vq_sptr<zi_vpin> _flop_pin() const { return flop_; }
  virtual vq_sptr<zi_vpin> _rotate_pin() const { return rotate_; }
  // Width and height exchanged when the rotation is an odd number of quarter turns.
  vq_rectd _output_rect(vq_rectd rect, const vq_sptr<zi_context>& context) const override;

  // The matrix the effect applies: the turn, then the mirrors on the turned picture.
  vq_matrix4 orientation_matrix(const vq_sptr<zi_context>& context) const;

  vq_sptr<zi_object> _query(vq_v2lu id) override;

 private:
  vq_sptr<zi_vpin> sample_, active_, flip_, flop_, rotate_;
};
