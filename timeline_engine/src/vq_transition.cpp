// Transitions: progress over the span, eases, and the mix of the neighbours.
#include "vqtimeline/vq_transition.h"

#include <algorithm>
#include <cmath>

#include "vq_timeline_internal.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_sound.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_track.h"

using namespace vq_timeline;

// Mixes the samples of two neighbouring pins into one over a span of time. Settings come from
// input pins, while the span and the neighbour pins come from the context's dictionary, where a
// track puts them; without such pins the node's two sample inputs are used, as in the graph built
// at the end. The time becomes a progress and the progress an eased weight, which drives both the
// picture mix and the sound gains. Both neighbours are evaluated at their own source times before
// the requested media types are composed.
const vq_sptr<zi_string>& zi_transition::kClassNameValue() { VQ_KEY_STRING("zi_transition"); }
const vq_sptr<zi_string>& zi_transition::kInfoKey() { VQ_KEY_STRING("info"); }
const vq_sptr<zi_string>& zi_transition::kInputsKey() { VQ_KEY_STRING("inputs"); }
// The neighbour keys are forwarded rather than spelled again, because the track writes these
// entries and `_effect` reads them; both sides must use the same text.
const vq_sptr<zi_string>& zi_transition::kPrevPinKey() { return vq_transition_keys::kPrevPinKey(); }
const vq_sptr<zi_string>& zi_transition::kNextPinKey() { return vq_transition_keys::kNextPinKey(); }
const vq_sptr<zi_string>& zi_transition::kPrevBeginKey() { return vq_transition_keys::kPrevBeginKey(); }
const vq_sptr<zi_string>& zi_transition::kPrevSrcInKey() { return vq_transition_keys::kPrevSrcInKey(); }
const vq_sptr<zi_string>& zi_transition::kNextSrcInKey() { return vq_transition_keys::kNextSrcInKey(); }
const vq_sptr<zi_string>& zi_transition::kSampleInKey() { VQ_KEY_STRING("sample-in"); }
const vq_sptr<zi_string>& zi_transition::kSampleOutKey() { VQ_KEY_STRING("sample-out"); }
const vq_sptr<zi_string>& zi_transition::kTransitionTypeKey() { VQ_KEY_STRING("transition-type"); }
const vq_sptr<zi_string>& zi_transition::kEaseTypeKey() { VQ_KEY_STRING("speed"); }
const vq_sptr<zi_string>& zi_transition::kEaseCurveKey() { VQ_KEY_STRING("curve"); }
const vq_sptr<zi_string>& zi_transition::kColorActiveKey() { VQ_KEY_STRING("color-active"); }
const vq_sptr<zi_string>& zi_transition::kColorKey() { VQ_KEY_STRING("color"); }
const vq_sptr<zi_string>& zi_transition::kCutPointKey() { VQ_KEY_STRING("cut-point"); }

vq_sptr<zi_object> zi_transition::_query(vq_v2lu id) { return vq_query_as<zi_transition, zi_imgfx_node>(this, id); }

const char* zi_transition::type_name(int32_t code) {
  switch (code) {
    case kCrossDissolve: return "Cross Dissolve";
    case kDipToColor: return "Dip To Color";
    case kFadeIn: return "Fade In";
    case kFadeOut: return "Fade Out";
    default: return "Transition";
  }
}

const char* zi_transition::ease_name(int32_t code) {
  switch (code) {
    case kConstant: return "Constant";
    case kEaseIn: return "Ease In";
    case kEaseOut: return "Ease Out";
    case kEaseInOut: return "Ease In, Ease Out";
    default: return "";
  }
}

// The constant ease returns `r` untouched, even outside 0 to 1. The others clamp it first, and an
// `r` that is not a number becomes 0.
double zi_transition::eased(double r, int32_t ease, double curve) {
  if (ease == kConstant) return r;
  const double q = r > 0 ? std::min(r, 1.0) : 0.0;
  // A curve that is not a number counts as 0 (exponent 1), like a negative one.
  const double e = 1.0 + 2.0 * (curve > 0 ? std::min(curve / 100.0, 1.0) : 0.0);
  // A curve of 50 gives exponent 2, and 100 or more gives 3. At q 0.5 and exponent 2, ease in
  // answers 0.25 and ease out about 0.71.
  switch (ease) {
    case kEaseIn: return std::pow(q, e);
    case kEaseOut: return std::pow(q, 1.0 / e);
    case kEaseInOut: {
      // Symmetric about 0.5: with exponent 2, q 0.25 gives 0.0625 / (0.0625 + 0.5625) = 0.1 and q
      // 0.75 gives 0.9. The sum is not 0, since q and 1 - q cannot both be 0.
      const double a = std::pow(q, e), b = std::pow(1.0 - q, e);
      return a / (a + b);
    }
    default: return q;
  }
}

namespace {

// One frame at 29.97 frames per second.
constexpr double kDefaultFrame = 1001.0 / 30000.0;

const vq_sptr<zi_dict>& transition_defaults() {
  // The heap copy is not destroyed, so the reference stays valid even while other statics are torn
  // down at exit.
  static const vq_sptr<zi_dict>& defaults = *new vq_sptr<zi_dict>([] {
    using T = zi_transition;
    vq_sptr<zi_value> empty = object_value(zi_sample::empty_sample());
    vq_sptr<zi_array> inputs = vq_array_of({
        zi_vpin::create(T::kSampleInKey(), empty),
        zi_vpin::create(T::kSampleOutKey(), empty),
        zi_vpin::create(zi_imgfx_node::kActiveKey(), vq_value_of<int32_t>({1})),
        zi_vpin::create(T::kTransitionTypeKey(), vq_value_of<int32_t>({0})),
        zi_vpin::create(T::kEaseTypeKey(), vq_value_of<int32_t>({0})),
        zi_vpin::create(T::kEaseCurveKey(), vq_value_of<double>({50.0}), vq_value_of<double>({0.0, 100.0})),
        zi_vpin::create(T::kColorActiveKey(), vq_value_of<int32_t>({1})),
        zi_vpin::create(T::kColorKey(), vq_value_of<double>({0.0, 0.0, 0.0, 1.0}), vq_value_of<double>({0.0, 1.0})),
        zi_vpin::create(T::kCutPointKey(), vq_value_of<double>({0.0})),
    });
    return vq_dict_of({{zi_instance::kClassNameKey(), T::kClassNameValue()},
                       {zi_pin::kNameKey(), zi_string::create("(zi_sample)output")},
                       {zi_pin::kValueKey(), empty},
                       {T::kInputsKey(), inputs}});
  }());
  return defaults;
}

// Progress over the span: 0 at the begin, 0.5 at the cut point, 1 at the end,
// each half linear. A half of zero length answers its far value instead of
// dividing by zero.
double progress(int32_t type, double x, double begin, double end, double cut) {
  // Fades ignore the cut point. A span of zero length is divided by 1 instead, so `x` itself is
  // the answer.
  if (type == zi_transition::kFadeIn || type == zi_transition::kFadeOut) {
    const double length = end - begin;
    return x / (length == 0 ? 1.0 : length);
  }
  // `cut` is an offset from the begin, and `x` is moved onto the axis of begin and end. With begin
  // 10, end 12 and cut 0.5, x 0.25 gives 0.25 and x 1.25 gives 0.5 + 0.5 * 0.75 / 1.5 = 0.75. A
  // cut of 0 leaves no first half, so progress then starts at 0.5. The result is not clamped.
  const double c = begin + cut, u = x + begin;
  if (u >= c) return end - c == 0 ? 1.0 : 0.5 + 0.5 * (u - c) / (end - c);
  return c - begin == 0 ? 0.0 : 0.5 * (u - begin) / (c - begin);
}

double srgb_to_linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

vq_sptr<zi_value> four(double a, double b, double c, double d) { return vq_value_of<double>({a, b, c, d}); }

vq_sptr<zi_image> image_of(const vq_sptr<zi_sample>& s) { return s ? s->_video() : nullptr; }
vq_sptr<zi_sound> sound_of(const vq_sptr<zi_sample>& s) { return s ? s->_audio() : nullptr; }

// Previous and next summed with weights 1 - q and q: the linear mix of the two.
vq_sptr<zi_image> dissolve(double q, const vq_sptr<zi_sample>& prev, const vq_sptr<zi_sample>& next) {
  // Images and amounts are paired by position, next first in both lists; reordering one alone
  // would swap the weights. At q 0.25 next counts 0.25 and previous 0.75.
  return vq_image_blend(vq_array_of({image_of(next), image_of(prev)}),
                        vq_array_of({four(1, 1, 1, q), four(1, 1, 1, 1 - q)}), vq_blend_mode_sum());
}

// a's picture moved towards the colour by 1 - q, shown at the colour's opacity
// rising to full with q; b is passed with zero amounts.
vq_sptr<zi_image> tint(double q, const vq_sptr<zi_sample>& a, const vq_sptr<zi_sample>& b, const double* color) {
  double m[16];
  vq_matrix_identity(m, 4);
  // Each colour channel becomes channel * q + colour * (1 - q), the second term sitting in column
  // 3 as a constant. At q 0.25 with white, a channel of 0.8 becomes 0.2 + 0.75 = 0.95.
  m[0] = m[5] = m[10] = q;
  for (int row = 0; row < 3; ++row) m[row * 4 + 3] = srgb_to_linear(color[row]) * (1 - q);
  const double alpha = color[3];
  vq_sptr<zi_image> tinted = vq_image_color_matrix(image_of(a), m);
  // Opacity runs from the colour's alpha at q 0 to 1 at q 1: alpha 0.5 at q 0.5 gives 0.75. An
  // opaque colour keeps it at 1, and alpha 0 makes it simply q.
  return vq_image_blend(vq_array_of({tinted, image_of(b)}),
                        vq_array_of({four(1, 1, 1, alpha + (1 - alpha) * q), four(0, 0, 0, 0)}), nullptr);
}

bool same_text(const vq_sptr<zi_string>& a, const vq_sptr<zi_string>& b) {
  return a && b && zi_string::compare(a.get(), b.get()) == 0;
}

class _zi_transition final : public zi_transition {
 public:
  explicit _zi_transition(const vq_sptr<zi_dict>& dict)
      : zi_transition(dict),
        info_(dict ? dict->value_as<zi_dict>(kInfoKey()) : nullptr),
        sample_in_(find_input(kSampleInKey(), transition_defaults())),
        sample_out_(find_input(kSampleOutKey(), transition_defaults())),
        active_(find_input(kActiveKey(), transition_defaults())),
        type_(find_input(kTransitionTypeKey(), transition_defaults())),
        speed_(find_input(kEaseTypeKey(), transition_defaults())),
        curve_(find_input(kEaseCurveKey(), transition_defaults())),
        color_(find_input(kColorKey(), transition_defaults())),
        color_active_(find_input(kColorActiveKey(), transition_defaults())),
        cut_point_(find_input(kCutPointKey(), transition_defaults())) {}

  vq_sptr<zi_vpin> _active_pin() const override { return active_; }
  vq_sptr<zi_vpin> _sample_pin() const override { return sample_in_; }
  vq_sptr<zi_vpin> sample_in_pin() const override { return sample_in_; }
  vq_sptr<zi_vpin> sample_out_pin() const override { return sample_out_; }
  vq_sptr<zi_vpin> type_pin() const override { return type_; }
  vq_sptr<zi_vpin> speed_pin() const override { return speed_; }
  vq_sptr<zi_vpin> curve_pin() const override { return curve_; }
  vq_sptr<zi_vpin> color_active_pin() const override { return color_active_; }
  vq_sptr<zi_vpin> color_pin() const override { return color_; }
  vq_sptr<zi_vpin> cut_point_pin() const override { return cut_point_; }
  vq_rectd _output_rect(vq_rectd rect, const vq_sptr<zi_context>&) const override { return rect; }

  vq_sptr<zi_dict> params(const vq_sptr<zi_context>& context) const override {
    auto value = [&context](const vq_sptr<zi_vpin>& pin) -> vq_sptr<zi_value> {
      return context && pin ? context->_value_of(pin.get()) : nullptr;
    };
    return vq_dict_of({{kTransitionTypeKey(), value(type_)},
                       {kEaseTypeKey(), value(speed_)},
                       {kEaseCurveKey(), value(curve_)},
                       {kColorActiveKey(), value(color_active_)},
                       {kColorKey(), value(color_)},
                       {kCutPointKey(), value(cut_point_)},
                       {kInfoKey(), info_}});
  }

  vq_sptr<zi_value> _effect(const vq_sptr<zi_context>& context) const override {
    if (!context) return object_value(zi_sample::empty_sample());
    const vq_sptr<zi_dict> p = params(context);
    const int32_t type = int_of(p.get(), kTransitionTypeKey());
    const int32_t speed = int_of(p.get(), kEaseTypeKey());
    const double curve = double_of(p.get(), kEaseCurveKey());
    const double cut = double_of(p.get(), kCutPointKey());
    // Stays transparent black unless the colour is switched on with exactly 1. A value with fewer
    // than four elements leaves the rest at 0, alpha included.
    double color[4] = {0, 0, 0, 0};
    vq_sptr<zi_value> color_value = p->value_as<zi_value>(kColorKey());
    if (int_of(p.get(), kColorActiveKey()) == 1 && color_value)
      for (uint64_t i = 0; i < 4 && i < color_value->_count(); ++i) color[i] = color_value->element_as<double>(i);

    const vq_sptr<zi_dict> d = context->_dict() ? context->_dict() : zi_dict::create();
    const bool disabled = int_of(d.get(), zi_segment::kDisabledKey()) != 0;
    const double begin = double_of(d.get(), zi_segment::kBeginKey()), end = double_of(d.get(), zi_segment::kEndKey());
    vq_sptr<zi_pin> prev_pin = d->value_as<zi_pin>(kPrevPinKey()), next_pin = d->value_as<zi_pin>(kNextPinKey());
    // Pins from the context win. The node's own inputs serve inside a graph, or when the track has
    // no segment on that side.
    if (!prev_pin) prev_pin = sample_in_;
    if (!next_pin) next_pin = sample_out_;

    const double t = context->_time();
    const double x = t - double_of(d.get(), zi_segment::kSrcInKey());
    const double progress_value = progress(type, x, begin, end, cut);
    // For a dip the progress is folded: 0, 0.5 and 1 become 1, 0 and 1, so the picture gives way
    // to the colour at the cut point and then returns. Folding before the ease makes the two
    // halves mirror each other.
    double q = eased(type == kDipToColor ? std::fabs(2 * progress_value - 1) : progress_value, speed, curve);
    // Turned round after the ease, so that `q` again means how much of the picture is left, as
    // `tint` and the gains expect. Progress 0.25 with the constant ease gives 0.75.
    if (type == kFadeOut) q = 1 - q;

    vq_sptr<zi_array> types = d->value_as<zi_array>(MediaTypesKey());
    if (!types) types = vq_media_types_default();
    vq_sptr<zi_value> range = d->value_as<zi_value>(MediaTimeRangeKey());
    const double rate = double_of(d.get(), zi_sample::kTimescaleKey());
    // The stretch asked of the neighbours is as long as the requested range, else one frame at the
    // timescale, else the default frame.
    const double frame = range && range->_count() >= 2 ? range->element_as<double>(1)
                         : rate > 0                      ? 1.0 / rate
                                                         : kDefaultFrame;

    // Each neighbour is evaluated once, at its own source time, without the pins.
    const vq_sptr<zi_dict> base = d->_without_key(kPrevPinKey())->_without_key(kNextPinKey());
    // A neighbour that is itself a transition would take the pins for its own, hence their
    // removal. The range is replaced along with the time so that it starts at the neighbour's
    // source position.
    auto neighbour = [&](const vq_sptr<zi_pin>& pin, double time) -> vq_sptr<zi_sample> {
      vq_sptr<zi_context> moved = context->_with_time(vq_time_from_seconds(time))
                                      ->_with_dict(base->_merge(vq_dict_of({{MediaTimeRangeKey(),
                                                                              vq_value_of<double>({time, frame})}})));
      return vq_value_object<zi_sample>(moved->_value_of(pin.get()));
    };
    // Time since the previous segment's begin plus its source in-point. With a span from 10 to 12
    // and a previous segment that begins at 2 with source in 1, t 0.5 reads it at 8 + 1 + 0.5 =
    // 9.5.
    const vq_sptr<zi_sample> sp =
        neighbour(prev_pin, (begin - double_of(d.get(), kPrevBeginKey())) + double_of(d.get(), kPrevSrcInKey()) + t);
    // The next segment is taken to begin at the span's end. With the same span and a next source
    // in of 5, t 0.5 reads it at -2 + 5 + 0.5 = 3.5; the in-point is reached at t 2.
    const vq_sptr<zi_sample> sn = neighbour(next_pin, (begin - end) + double_of(d.get(), kNextSrcInKey()) + t);

    // Decided by the raw progress, because the eased and folded `q` no longer tells which side of
    // the cut point the time is on.
    const bool first_half = progress_value < 0.5;
    const double a = first_half ? q : 0.0, b = first_half ? 0.0 : q;
    vq_sptr<zi_image> image;
    vq_sptr<zi_sound> sound;
    for (uint64_t i = 0; i < types->_count(); ++i) {
      vq_sptr<zi_string> media = vq_query<zi_string>(types->_element(i));
      if (same_text(media, MediaTypeVideo())) {
        // A disabled transition becomes a hard cut at the cut point, while a disabled fade shows
        // its one picture unchanged over the whole span.
        if (disabled)
          image = image_of(type == kFadeIn ? sn : type == kFadeOut ? sp : first_half ? sp : sn);
        else if (type == kFadeIn)
          image = tint(q, sn, sp, color);
        else if (type == kFadeOut)
          image = tint(q, sp, sn, color);
        else if (type == kDipToColor)
          image = first_half ? tint(q, sp, sn, color) : tint(q, sn, sp, color);
        else
          image = dissolve(q, sp, sn);
      } else if (same_text(media, MediaTypeAudio())) {
        // Starts as a crossfade and is corrected by type. A dip plays one side at a time; in a
        // fade out `q` is already turned round, so the previous sound gets q rather than 1 - q.
        double g_next = q, g_prev = 1 - q;
        if (type == kDipToColor) g_next = b, g_prev = a;
        if (type == kFadeIn) g_prev = 0;
        if (type == kFadeOut) g_next = 0, g_prev = q;
        sound = zi_sound::mix(vq_array_of({four(g_next, g_next, g_next, g_next), four(g_prev, g_prev, g_prev, g_prev)}),
                              vq_array_of({sound_of(sn), sound_of(sp)}), nullptr);
      }
    }
    return object_value(zi_sample::create(image, sound));
  }

  vq_sptr<zi_dict> info_;
  vq_sptr<zi_vpin> sample_in_, sample_out_, active_, type_, speed_, curve_, color_, color_active_, cut_point_;
};

}  // namespace

vq_sptr<zi_transition> zi_transition::create(const vq_sptr<zi_dict>& dict) {
  // The caller's dictionary is stored whole under the info key and does not set the input pins;
  // the graph builder below feeds its type and cut point to them separately.
  return vq_new<_zi_transition>(transition_defaults()->_merge(vq_dict_of({{kInfoKey(), dict}})));
}

vq_sptr<zi_graph> zi_transition::create_transition_graph(const vq_sptr<zi_pin>& previous, const vq_sptr<zi_pin>& next,
                                                         const vq_sptr<zi_dict>& dict) {
  vq_sptr<zi_mgraph> editing = zi_mgraph::create(vq_sptr<zi_graph>());
  vq_sptr<zi_transition> transition = create(dict);
  vq_sptr<zi_imgfx_node> x1 = vq_query<zi_imgfx_node>(zi_node::create(zi_string::create("zi_xform_node")));
  vq_sptr<zi_imgfx_node> x2 = vq_query<zi_imgfx_node>(zi_node::create(zi_string::create("zi_xform_node")));
  if (!editing || !transition || !x1 || !x2) return {};
  editing->_add_pin(x1);
  editing->_add_pin(x2);
  editing->_add_pin(transition);
  editing->_add_input(x1->_sample_pin());
  editing->_add_input(x2->_sample_pin());
  editing->_connect(previous, x1->_sample_pin());
  editing->_connect(next, x2->_sample_pin());
  editing->_connect(x1, transition->sample_in_pin());
  editing->_connect(x2, transition->sample_out_pin());
  editing->_set_output(transition);
  vq_sptr<zi_context> at_zero = zi_context::create(nullptr, vq_timestamp(0.0), nullptr);
  // Turns an option into a constant pin and connects it. An absent option leaves the input
  // unconnected, so its default stands.
  auto feed = [&](const vq_sptr<zi_string>& key, const vq_sptr<zi_vpin>& input) {
    vq_sptr<zi_value> value = dict ? dict->value_as<zi_value>(key) : nullptr;
    vq_sptr<zi_pin> constant = value && input ? input->_set_value(at_zero, value) : nullptr;
    if (constant) editing->_connect(constant, input);
  };
  feed(kTransitionTypeKey(), transition->type_pin());
  feed(kCutPointKey(), transition->cut_point_pin());
  return editing->_graph();
}

namespace {
// Registers the class by name during static initialisation; the constant exists to run the lambda.
// The defaults are a function-local static, so this call builds them if nothing has needed them
// yet.
[[maybe_unused]] const bool declared = [] {
  vq_class_declare<_zi_transition>("zi_transition", "zi_pin", transition_defaults());
  return true;
}();
}  // namespace
