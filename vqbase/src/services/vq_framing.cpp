// The framing node.
#include "vqbase/vq_framing.h"

#include <algorithm>
#include <cmath>

#include "services/vq_effect_carried.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"

// Crops the video image of an incoming sample by a fraction at each edge and can scale what is
// left back to the original frame. _effect makes the new image, while _transform gives the same
// fit as a matrix and can work from a rectangle in the context when there is no image. Both take
// their geometry from _cropped_rect and fit_matrix, so a change there moves the picture and its
// reported transform together. Inputs are read through the context at each call, with one shared
// dictionary of defaults behind them.
const vq_sptr<zi_string>& zi_framing_node::kClassNameValue() { VQ_KEY_STRING("zi_framing_node"); }
const vq_sptr<zi_string>& zi_framing_node::kCropKey() { VQ_KEY_STRING("crop"); }
const vq_sptr<zi_string>& zi_framing_node::kFitKey() { VQ_KEY_STRING("fit"); }
const vq_sptr<zi_string>& zi_framing_node::kPreviewKey() { VQ_KEY_STRING("preview"); }
const vq_sptr<zi_string>& zi_framing_node::kLockAspectRatioKey() { VQ_KEY_STRING("lock_aspect_ratio"); }
const vq_sptr<zi_string>& zi_framing_node::kLeftRightKey() { VQ_KEY_STRING("left_right"); }
const vq_sptr<zi_string>& zi_framing_node::kBottomTopKey() { VQ_KEY_STRING("bottom_top"); }
const vq_sptr<zi_string>& zi_framing_node::kSrcRectKey() { VQ_KEY_STRING("src_rect"); }

namespace {
// The dictionary is built on first use and never destroyed, so it stays valid for nodes that
// outlive static destruction.
const vq_sptr<zi_dict>& framing_defaults() {
  static const vq_sptr<zi_dict>& defaults = *new vq_sptr<zi_dict>(vq_effect_defaults(
      zi_framing_node::kClassNameValue(),
      {{zi_framing_node::kCropKey(), vq_value_of<double>({0.0, 0.0, 0.0, 0.0}), vq_value_of<double>({0.0, 1.0})},
       {zi_framing_node::kFitKey(), vq_value_of<int>({0}), nullptr},
       {zi_framing_node::kPreviewKey(), vq_value_of<unsigned int>({0u}), nullptr},
       {zi_framing_node::kLockAspectRatioKey(), vq_value_of<int>({1}), nullptr}},
      nullptr));
  return defaults;
}
}  // namespace

zi_framing_node::zi_framing_node(const vq_sptr<zi_dict>& state)
    : zi_imgfx_node(state),
      sample_(find_input(kSampleKey(), framing_defaults())),
      active_(find_input(kActiveKey(), framing_defaults())),
      crop_(find_input(kCropKey(), framing_defaults())),
      fit_(find_input(kFitKey(), framing_defaults())),
      preview_(find_input(kPreviewKey(), framing_defaults())),
      lock_aspect_ratio_(find_input(kLockAspectRatioKey(), framing_defaults())) {}

vq_sptr<zi_framing_node> zi_framing_node::create(const vq_sptr<zi_dict>& dict) {
  return vq_effect_create<zi_framing_node>(framing_defaults(), dict);
}

vq_sptr<zi_object> zi_framing_node::_query(vq_v2lu id) {
  return vq_query_as<zi_framing_node, zi_imgfx_node>(this, id);
}

// Each fraction is taken of the full width or height, not of what the opposite edge leaves. With r
// = {0, 0, 200, 100} and crop = {0.1, 0.2, 0.3, 0}, p is (20, 20) and q is (140, 100), giving {20,
// 20, 120, 80}. Left 0.75 with right 0.5 crosses over: 150 and 100 give x 100 and width 50.
vq_rectd zi_framing_node::_cropped_rect(vq_rectd r, const vq_sptr<zi_context>& context) const {
  if (!context) return r;
  double crop[4];  // left, bottom, right, top
  doubles_input(context, crop_, crop, 4);
  const double px = r.x + crop[0] * r.width, py = r.y + crop[1] * r.height;
  const double qx = r.x + r.width - crop[2] * r.width, qy = r.y + r.height - crop[3] * r.height;
  // Crossed edges give the rectangle between them rather than a negative size.
  return {std::min(px, qx), std::min(py, qy), std::fabs(qx - px), std::fabs(qy - py)};
}

// This is the rectangle before any fit scale, which _transform gives separately.
vq_rectd zi_framing_node::_output_rect(vq_rectd rect, const vq_sptr<zi_context>& context) const {
  return _cropped_rect(rect, context);
}

// Maps b into a, stored by rows with the translation at 3 and 7. With a = {-100, -50, 200, 100}
// and b = {-100, -50, 100, 100}, dx is -50, the scales are 2 and 1, so s is 1 and the picture
// moves right by 50.
vq_matrix4 zi_framing_node::fit_matrix(int32_t fit, vq_rectd a, vq_rectd b) {
  vq_matrix4 m = vq_matrix4_identity();
  if (fit == 0) return m;
  const double dx = (b.x + b.width / 2) - (a.x + a.width / 2);
  const double dy = (b.y + b.height / 2) - (a.y + a.height / 2);
  // A crop of no width or height still gives a finite scale.
  const double sx = a.width / std::max(b.width, 0.0001), sy = a.height / std::max(b.height, 0.0001);
  // The smaller scale keeps the whole crop inside the frame; the larger would cut one pair of
  // sides.
  const double s = sx < sy ? sx : sy;
  m.m[0] = m.m[5] = s;
  m.m[3] = -s * dx;
  m.m[7] = -s * dy;
  return m;
}

vq_matrix4 zi_framing_node::_transform(const vq_sptr<zi_context>& context) const {
  if (!context) return vq_matrix4_identity();
  const int32_t fit = int_input(context, fit_, 0);
  // Leaving here avoids evaluating the sample input when no fit is asked.
  if (fit == 0) return vq_matrix4_identity();
  const vq_sptr<zi_value> carried = input_of(context, _sample_pin());
  const vq_sptr<zi_sample> sample = vq_carried_sample(carried);
  vq_sptr<zi_image> image = sample ? sample->_video() : nullptr;
  vq_rectd frame;
  if (image) {
    frame = image->_viewport();
  } else {
    vq_sptr<zi_dict> dict = context->_dict();
    vq_sptr<zi_value> source = dict ? dict->value_as<zi_value>(kSrcRectKey()) : nullptr;
    if (!source) return vq_matrix4_identity();
    double r[4];
    zi_value::copy_values(source.get(), vq_type_float64, 0, r, 4);
    vq_rectd_make(&frame, r[0], r[1], r[2], r[3]);
  }
  return fit_matrix(fit, frame, _cropped_rect(frame, context));
}

vq_sptr<zi_value> zi_framing_node::_effect(const vq_sptr<zi_context>& context) const {
  if (!context) return {};
  const vq_sptr<zi_value> carried = input_of(context, _sample_pin());
  const vq_sptr<zi_sample> sample = vq_carried_sample(carried);
  vq_sptr<zi_image> image = sample ? sample->_video() : nullptr;
  // Without an image there is nothing to crop, so the sample goes on as it came.
  if (!image) return vq_object_value(sample);
  const int32_t fit = int_input(context, fit_, 0);
  const vq_rectd bounds = image->_viewport();
  const vq_rectd cropped = _cropped_rect(bounds, context);
  vq_sptr<zi_image> framed;
  // Preview comes before fit: the crop is handed over as information about the image, and the fit
  // matrix is not used.
  if (int_input(context, preview_, 0) != 0) {
    const double dim = double(0.2f);
    framed = vq_image_crop_info(image, {cropped, {1, 1, 1, 1}, {dim, dim, dim, 1}});
  } else if (fit != 0) {
    const vq_matrix4 m = fit_matrix(fit, bounds, cropped);
    framed = vq_image_crop(image, m.m, cropped);
  } else {
    framed = vq_image_crop(image, nullptr, cropped);
  }
  return vq_sample_value_with(carried, sample, MediaTypeVideo(), framed);
}

namespace {
// The initialiser runs at static initialisation and registers the class; the bool only gives it a
// place to run.
[[maybe_unused]] const bool declared = [] {
  vq_class_declare<zi_framing_node>("zi_framing_node", "zi_node", framing_defaults());
  return true;
}();
}  // namespace
