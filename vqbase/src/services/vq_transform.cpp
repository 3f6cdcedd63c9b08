// The transform and orientation nodes.
#include "vqbase/vq_transform.h"

#include <cmath>

#include "services/vq_effect_carried.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_media_keys.h"

namespace {
// The sampling-filter entry of a context dictionary.
const vq_sptr<zi_string>& filter_key() { VQ_KEY_STRING("filter"); }

// The fallback covers a null context, a context without a dictionary and a missing key alike, so
// callers need no checks of their own.
int32_t context_int(const vq_sptr<zi_context>& context, const vq_sptr<zi_string>& key, int32_t fallback) {
  vq_sptr<zi_dict> dict = context ? context->_dict() : nullptr;
  vq_sptr<zi_value> value = dict ? dict->value_as<zi_value>(key) : nullptr;
  return value ? vq_first_element<int32_t>(value.get()) : fallback;
}

// m = m x (identity with rows 0 and 1 starting [a, b], [c, d] and translation (x, y)).
void multiply_right(double* m, double a, double b, double c, double d, double x, double y) {
  double f[16];
  // Starting from the identity leaves the third and fourth rows and columns neutral, so only x and
  // y are affected.
  vq_matrix_identity(f, 4);
  f[0] = a, f[1] = b, f[3] = x;
  f[4] = c, f[5] = d, f[7] = y;
  // Here m is both the destination and the left operand, so this relies on vq_matrix_mul accepting
  // an output that overlaps an input.
  vq_matrix_mul(m, 4, m, f);
}
}  // namespace

// -- transform

const vq_sptr<zi_string>& zi_xform_node::kClassNameValue() { VQ_KEY_STRING("zi_xform_node"); }
// These keys name the entries in xform_defaults and also the inputs the constructor looks up, so
// both uses must stay in step.
const vq_sptr<zi_string>& zi_xform_node::kPivotKey() { VQ_KEY_STRING("pivot"); }
const vq_sptr<zi_string>& zi_xform_node::kRotationKey() { VQ_KEY_STRING("rotation"); }
const vq_sptr<zi_string>& zi_xform_node::kScaleKey() { VQ_KEY_STRING("scale"); }
const vq_sptr<zi_string>& zi_xform_node::kTranslationKey() { VQ_KEY_STRING("translation"); }

namespace {
const vq_sptr<zi_dict>& xform_defaults() {
  // Built on first call and never freed: the reference is bound to a heap object, so no destructor
  // runs at exit while nodes might still use it.
  static const vq_sptr<zi_dict>& defaults = *new vq_sptr<zi_dict>(vq_effect_defaults(
      zi_xform_node::kClassNameValue(),
      {{zi_xform_node::kPivotKey(), vq_value_of<double>({0.0, 0.0}), vq_value_of<double>({-2.0, 2.0})},
       {zi_xform_node::kRotationKey(), vq_value_of<double>({0.0}), vq_value_of<double>({-12.56, 12.56})},
       {zi_xform_node::kScaleKey(), vq_value_of<double>({1.0, 1.0}), vq_value_of<double>({-2.0, 2.0})},
       {zi_xform_node::kTranslationKey(), vq_value_of<double>({0.0, 0.0}), vq_value_of<double>({-2.0, 2.0})}},
      nullptr));
  return defaults;
}
}  // namespace

// Inputs are looked up once, against the shared defaults; the stored results are then evaluated
// per context in _transform and _effect.
zi_xform_node::zi_xform_node(const vq_sptr<zi_dict>& state)
    : zi_imgfx_node(state),
      sample_(find_input(kSampleKey(), xform_defaults())),
      active_(find_input(kActiveKey(), xform_defaults())),
      pivot_(find_input(kPivotKey(), xform_defaults())),
      rotation_(find_input(kRotationKey(), xform_defaults())),
      scale_(find_input(kScaleKey(), xform_defaults())),
      translation_(find_input(kTranslationKey(), xform_defaults())) {}

vq_sptr<zi_xform_node> zi_xform_node::create(const vq_sptr<zi_dict>& dict) {
  return vq_effect_create<zi_xform_node>(xform_defaults(), dict);
}

vq_sptr<zi_object> zi_xform_node::_query(vq_v2lu id) { return vq_query_as<zi_xform_node, zi_imgfx_node>(this, id); }

// Builds pivot x translation x rotation x scale x inverse pivot. With column vectors the last
// factor acts first. For pivot (1, 0), scale (2, 2), rotation 0 and translation (0.5, 0), the
// point (2, 0) becomes (1, 0), then (2, 0), then (2.5, 0), and ends at (3.5, 0).
vq_matrix4 zi_xform_node::_transform(const vq_sptr<zi_context>& context) const {
  vq_matrix4 m = vq_matrix4_identity();
  if (!context) return m;
  double angle, scale[2], translation[2], pivot[2];
  doubles_input(context, rotation_, &angle, 1);
  doubles_input(context, scale_, scale, 2);
  doubles_input(context, translation_, translation, 2);
  doubles_input(context, pivot_, pivot, 2);
  // The angle is in radians; a positive one carries the x axis towards the y axis.
  const double s = std::sin(angle), c = std::cos(angle);
  multiply_right(m.m, 1, 0, 0, 1, pivot[0], pivot[1]);
  // Standing left of rotation and scale, the translation is neither turned nor scaled.
  multiply_right(m.m, 1, 0, 0, 1, translation[0], translation[1]);
  multiply_right(m.m, c, -s, s, c, 0, 0);
  // Scaling acts before the turn, along the picture's own axes; with unequal factors, swapping
  // these two steps would skew the result.
  multiply_right(m.m, scale[0], 0, 0, scale[1], 0, 0);
  multiply_right(m.m, 1, 0, 0, 1, -pivot[0], -pivot[1]);
  return m;
}

vq_sptr<zi_value> zi_xform_node::_effect(const vq_sptr<zi_context>& context) const {
  if (!context) return {};
  const vq_sptr<zi_value> carried = input_of(context, _sample_pin());
  const vq_sptr<zi_sample> sample = vq_carried_sample(carried);
  vq_sptr<zi_image> image = sample ? sample->_video() : nullptr;
  const vq_matrix4 m = _transform(context);
  // The context can choose the filter; 2 applies when it has no such entry.
  const int32_t filter = context_int(context, filter_key(), 2);
  const int32_t order = context_int(context, zi_context::kIsTimelineKey(), 0);
  return vq_sample_value_with(carried, sample, MediaTypeVideo(), vq_image_xform(image, m.m, filter, order));
}

// -- orientation

const vq_sptr<zi_string>& zi_orientation_node::kClassNameValue() { VQ_KEY_STRING("zi_orientation_node"); }
const vq_sptr<zi_string>& zi_orientation_node::kFlipKey() { VQ_KEY_STRING("flip"); }
const vq_sptr<zi_string>& zi_orientation_node::kFlopKey() { VQ_KEY_STRING("flop"); }
const vq_sptr<zi_string>& zi_orientation_node::kRotateKey() { VQ_KEY_STRING("rotate"); }

namespace {
// With all three inputs at their default of 0, orientation_matrix yields the identity.
const vq_sptr<zi_dict>& orientation_defaults() {
  static const vq_sptr<zi_dict>& defaults = *new vq_sptr<zi_dict>(
      vq_effect_defaults(zi_orientation_node::kClassNameValue(),
                         {{zi_orientation_node::kFlipKey(), vq_value_of<int>({0}), nullptr},
                          {zi_orientation_node::kFlopKey(), vq_value_of<int>({0}), nullptr},
                          {zi_orientation_node::kRotateKey(), vq_value_of<int>({0}), nullptr}},
                         nullptr));
  return defaults;
}
}  // namespace

zi_orientation_node::zi_orientation_node(const vq_sptr<zi_dict>& state)
    : zi_imgfx_node(state),
      sample_(find_input(kSampleKey(), orientation_defaults())),
      active_(find_input(kActiveKey(), orientation_defaults())),
      flip_(find_input(kFlipKey(), orientation_defaults())),
      flop_(find_input(kFlopKey(), orientation_defaults())),
      rotate_(find_input(kRotateKey(), orientation_defaults())) {}

vq_sptr<zi_orientation_node> zi_orientation_node::create(const vq_sptr<zi_dict>& dict) {
  return vq_effect_create<zi_orientation_node>(orientation_defaults(), dict);
}

vq_sptr<zi_object> zi_orientation_node::_query(vq_v2lu id) {
  return vq_query_as<zi_orientation_node, zi_imgfx_node>(this, id);
}

// The result is a turn times a diagonal of mirror signs, about the origin and without translation.
// With rotate 1 and flip 1, quarters is -1, sx is 1 and sy is -1, so (x, y) goes to (-y, -x): the
// plain turn gives (y, -x), and flip then negates its x.
vq_matrix4 zi_orientation_node::orientation_matrix(const vq_sptr<zi_context>& context) const {
  const int32_t flip = int_input(context, flip_, 0);
  const int32_t flop = int_input(context, flop_, 0);
  // A positive rotate turns by a negative angle. The remainder of a negative odd number is -1 in
  // C++, so the parity test compares with 0, not 1.
  const int32_t quarters = -int_input(context, rotate_, 0);
  // Mirroring before an odd turn swaps the axes, so the mirrors land on the turned picture.
  const bool odd = quarters % 2 != 0;
  const double sx = (odd ? flop : flip) != 0 ? -1.0 : 1.0;
  const double sy = (odd ? flip : flop) != 0 ? -1.0 : 1.0;
  const double angle = double(quarters) * 1.5707963267948966;
  // For odd turns the cosine comes out near 6e-17 rather than exactly 0, so the matrix entries
  // should not be compared for equality.
  const double s = std::sin(angle), c = std::cos(angle);
  vq_matrix4 m = vq_matrix4_identity();
  // sx multiplies the first column and sy the second, which applies the mirrors before the turn.
  m.m[0] = c * sx, m.m[1] = -s * sy;
  m.m[4] = s * sx, m.m[5] = c * sy;
  return m;
}

vq_sptr<zi_value> zi_orientation_node::_effect(const vq_sptr<zi_context>& context) const {
  if (!context) return {};
  const vq_sptr<zi_value> carried = input_of(context, _sample_pin());
  const vq_sptr<zi_sample> sample = vq_carried_sample(carried);
  vq_sptr<zi_image> image = sample ? sample->_video() : nullptr;
  const vq_matrix4 m = orientation_matrix(context);
  // Unlike the transform node, the filter and order are fixed here and the context cannot change
  // them.
  return vq_sample_value_with(carried, sample, MediaTypeVideo(), vq_image_xform(image, m.m, 0, 1));
}

// An odd number of quarter turns swaps x with y and width with height: (10, 20, 640, 480) becomes
// (20, 10, 480, 640). Mirrors have no influence.
vq_rectd zi_orientation_node::_output_rect(vq_rectd rect, const vq_sptr<zi_context>& context) const {
  if (!context) return rect;
  vq_sptr<zi_value> rotate = input_of(context, rotate_);
  // Only parity matters, so the sign that orientation_matrix reverses can be ignored here; without
  // a rotate value the rectangle stays as it is.
  if (!rotate || rotate->element_as<int>(0) % 2 == 0) return rect;
  vq_rectd turned;
  vq_rectd_make(&turned, rect.y, rect.x, rect.height, rect.width);
  return turned;
}

namespace {
// The variable exists only so that its initialiser declares both classes during static
// initialisation. The defaults are built on demand inside functions, so they are ready by then.
[[maybe_unused]] const bool declared = [] {
  vq_class_declare<zi_xform_node>("zi_xform_node", "zi_node", xform_defaults());
  vq_class_declare<zi_orientation_node>("zi_orientation_node", "zi_node", orientation_defaults());
  return true;
}();
}  // namespace
