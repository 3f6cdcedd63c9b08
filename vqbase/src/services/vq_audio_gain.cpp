// The audio gain node.
#include "vqbase/vq_audio_gain.h"

#include <algorithm>
#include <cmath>

#include "services/vq_effect_carried.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"

// Applies a decibel gain to the audio of a sample. For each context the node reads its gain input
// at the current time and one frame later, turns both into linear factors and wraps the sound in a
// fade from one to the other. One shared dictionary of defaults serves the constructor, create and
// the class declaration.
const vq_sptr<zi_string>& zi_audio_gain_node::kClassNameValue() { VQ_KEY_STRING("zi_audio_gain_node"); }
const vq_sptr<zi_string>& zi_audio_gain_node::kGainKey() { VQ_KEY_STRING("gain"); }

namespace {
// Frame length used when the context names no frame rate.
constexpr double kDefaultFrame = 0.0333;

// Built on the first call and never destroyed, so it is ready for the static initialiser at the
// end of the file, whatever the order of initialisation.
const vq_sptr<zi_dict>& gain_defaults() {
  static const vq_sptr<zi_dict>& defaults = *new vq_sptr<zi_dict>(
      vq_effect_defaults(zi_audio_gain_node::kClassNameValue(),
                         {{zi_audio_gain_node::kGainKey(), vq_value_of<double>({0.0}),
                           vq_value_of<double>({-24.0, 12.0})}},
                         nullptr));
  return defaults;
}
}  // namespace

zi_audio_gain_node::zi_audio_gain_node(const vq_sptr<zi_dict>& state)
    : zi_imgfx_node(state),
      sample_(find_input(kSampleKey(), gain_defaults())),
      active_(find_input(kActiveKey(), gain_defaults())),
      gain_(find_input(kGainKey(), gain_defaults())) {}

vq_sptr<zi_audio_gain_node> zi_audio_gain_node::create(const vq_sptr<zi_dict>& dict) {
  return vq_effect_create<zi_audio_gain_node>(gain_defaults(), dict);
}

vq_sptr<zi_object> zi_audio_gain_node::_query(vq_v2lu id) {
  return vq_query_as<zi_audio_gain_node, zi_imgfx_node>(this, id);
}

// Amplitude decibels: 0 gives 1, 12 gives about 3.98. Just above -24 the factor is still about
// 0.063, then it drops to 0.
double zi_audio_gain_node::gain_factor(double decibels) {
  // Held within the input's range: any stored number gives a finite factor
  // (NaN and -24 dB or less mute).
  return decibels > -24.0 ? std::pow(10.0, std::min(decibels, 12.0) / 20.0) : 0.0;
}

vq_sptr<zi_value> zi_audio_gain_node::_effect(const vq_sptr<zi_context>& context) const {
  if (!context) return {};
  const vq_sptr<zi_value> carried = input_of(context, _sample_pin());
  const vq_sptr<zi_sample> sample = vq_carried_sample(carried);
  vq_sptr<zi_sound> sound = sample ? sample->_audio() : nullptr;
  if (!sound) return vq_sample_value_with(carried, sample, MediaTypeAudio(), nullptr);  // nothing to fade
  vq_sptr<zi_dict> dict = context->_dict();
  vq_sptr<zi_value> timescale = dict ? dict->value_as<zi_value>(zi_sample::kTimescaleKey()) : nullptr;
  // A missing rate counts as 0, which selects the default frame length and avoids dividing by
  // zero. At rate 30 and time 2.0, t1 is about 2.033.
  const double rate = timescale ? timescale->element_as<double>(0) : 0.0;
  const double t1 = context->_time() + (rate > 0 ? 1.0 / rate : kDefaultFrame);
  const double start = gain_factor(double_input(context, gain_, 0.0));
  // Reading the gain at the frame's end makes a changing gain a ramp: from 0 dB to -6 dB the
  // factor runs from 1 to about 0.5. The next frame starts where this one ends if the times step
  // by one frame.
  const double end = gain_factor(double_input(context->_with_time(vq_time_from_seconds(t1)), gain_, 0.0));
  vq_sptr<zi_sound> faded = zi_sound::fade(sound, vq_value_of<double>({start}), vq_value_of<double>({end}));
  return vq_sample_value_with(carried, sample, MediaTypeAudio(), faded);
}

namespace {
// The variable exists for its initialiser, which declares the class when the program loads.
[[maybe_unused]] const bool declared = [] {
  vq_class_declare<zi_audio_gain_node>("zi_audio_gain_node", "zi_node", gain_defaults());
  return true;
}();
}  // namespace
