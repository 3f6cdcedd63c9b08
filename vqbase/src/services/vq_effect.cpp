// Samples, the effect-node base and the sample generator.
#include "vqbase/vq_effect.h"

#include <vector>

#include "services/vq_dict_edit.h"
#include "services/vq_effect_carried.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_media_keys.h"

vq_matrix4 vq_matrix4_identity() {
  vq_matrix4 m;
  vq_matrix_identity(m.m, 4);
  return m;
}

// -- samples

namespace {
const vq_sptr<zi_dict>& sample_defaults() {
  // Built on first use and kept through a reference to a heap object that is never deleted, so
  // code running during static destruction can still read it.
  static const vq_sptr<zi_dict>& defaults = *new vq_sptr<zi_dict>(
      vq_dict_of({{MediaTypeAudio(), nullptr}, {MediaTypeText(), zi_string::create("No Output")},
                  {MediaTypeVideo(), nullptr}}));
  return defaults;
}

class _zi_sample final : public zi_sample {
 public:
  explicit _zi_sample(const vq_sptr<zi_dict>& dict) : dict_(dict) {}

  // The copy is a new object over the same dictionary; no entries are duplicated.
  vq_sptr<zi_object> _copy() override { return vq_new<_zi_sample>(dict_); }
  vq_sptr<zi_dict> _state() const override { return dict_; }
  vq_sptr<zi_pin> _as_generator() const override {
    // The generator refers to this very sample, not a copy. The cast is needed because the method
    // is const while the pointer type is not.
    return zi_sample_generator::create(vq_sptr<zi_sample>::borrow(const_cast<_zi_sample*>(this)));
  }
  vq_sptr<zi_string> _text_for_key(const vq_sptr<zi_string>& key) const override {
    return dict_ ? dict_->value_as<zi_string>(key) : nullptr;
  }
  vq_sptr<zi_sound> _audio() const override { return dict_ ? dict_->value_as<zi_sound>(MediaTypeAudio()) : nullptr; }
  vq_sptr<zi_string> _text() const override { return _text_for_key(MediaTypeText()); }
  vq_sptr<zi_image> _video() const override { return dict_ ? dict_->value_as<zi_image>(MediaTypeVideo()) : nullptr; }

 private:
  vq_sptr<zi_dict> dict_;
};
}  // namespace

const vq_sptr<zi_string>& zi_sample::kTimescaleKey() { VQ_KEY_STRING("timescale"); }

vq_sptr<zi_object> zi_sample::_query(vq_v2lu id) { return vq_query_as<zi_sample, zi_object>(this, id); }

vq_sptr<zi_sample> zi_sample::create(const vq_sptr<zi_dict>& dict) {
  // Given entries win over the defaults: a dictionary with only a video entry still answers "No
  // Output" for its text. A null dictionary gives the plain defaults, and a failed merge gives a
  // null sample.
  vq_sptr<zi_dict> merged = dict ? sample_defaults()->_merge(dict) : sample_defaults();
  if (!merged) return {};
  return vq_new<_zi_sample>(merged);
}

vq_sptr<zi_sample> zi_sample::create(const vq_sptr<zi_string>& key, const vq_sptr<zi_value>& value) {
  return create(vq_dict_of({{key, value}}));
}

vq_sptr<zi_sample> zi_sample::create(const vq_sptr<zi_image>& image, const vq_sptr<zi_sound>& sound) {
  return create(vq_dict_of({{MediaTypeVideo(), image}, {MediaTypeAudio(), sound}}));
}

vq_sptr<zi_sample> zi_sample::create_video(const vq_sptr<zi_image>& image) {
  return create(vq_dict_of({{MediaTypeVideo(), image}}));
}

// Wraps the shared defaults directly, so no merge is needed; each call still makes a new sample
// object.
vq_sptr<zi_sample> zi_sample::empty_sample() { return vq_new<_zi_sample>(sample_defaults()); }

// -- effect nodes

const vq_sptr<zi_string>& zi_imgfx_node::kSampleKey() { VQ_KEY_STRING("sample"); }
const vq_sptr<zi_string>& zi_imgfx_node::kActiveKey() { VQ_KEY_STRING("active"); }

// The input array is looked up once here and kept. With a null state it stays null, and find_input
// then relies on the class defaults alone.
zi_imgfx_node::zi_imgfx_node(const vq_sptr<zi_dict>& state)
    : zi_node(state), inputs_(state ? state->value_as<zi_array>(kInputsKey()) : nullptr) {}

vq_sptr<zi_object> zi_imgfx_node::_query(vq_v2lu id) { return vq_query_as<zi_imgfx_node, zi_node>(this, id); }

vq_matrix4 zi_imgfx_node::_transform(const vq_sptr<zi_context>&) const { return vq_matrix4_identity(); }

// With a context, a non-zero active input runs _effect, and zero hands on the sample input's value
// untouched. The fallback of 0 means a node whose active pin is missing or gives no value counts
// as inactive; the pin made by vq_effect_defaults holds 1, so such nodes start active.
vq_sptr<zi_value> zi_imgfx_node::_value(const vq_sptr<zi_context>& context) const {
  if (!context) return zi_pin::_value(context);
  if (int_input(context, _active_pin(), 0) != 0) return _effect(context);
  return input_of(context, _sample_pin());
}

namespace {
// Returns the first pin whose name matches, so an earlier duplicate hides a later one. Elements
// that are not a zi_vpin are skipped.
vq_sptr<zi_vpin> input_named(const vq_sptr<zi_array>& inputs, const vq_sptr<zi_string>& key) {
  if (!inputs) return {};
  for (uint64_t i = 0, n = inputs->_count(); i < n; ++i) {
    vq_sptr<zi_vpin> pin = vq_query<zi_vpin>(inputs->_items()[i]);
    if (pin && zi_string::compare(pin->_name().get(), key.get()) == 0) return pin;
  }
  return {};
}
}  // namespace

// The node's own pins hide the class's pins of the same name, one by one: a node that carries only
// "active" still gets "sample" from class_defaults.
vq_sptr<zi_vpin> zi_imgfx_node::find_input(const vq_sptr<zi_string>& key,
                                           const vq_sptr<zi_dict>& class_defaults) const {
  if (vq_sptr<zi_vpin> own = input_named(inputs_, key)) return own;
  return input_named(class_defaults ? class_defaults->value_as<zi_array>(kInputsKey()) : nullptr, key);
}

// Goes through the context when there is one and asks the pin directly otherwise. A null pin gives
// a null value, which the typed readers below turn into their fallback.
vq_sptr<zi_value> zi_imgfx_node::input_of(const vq_sptr<zi_context>& context, const vq_sptr<zi_vpin>& pin) {
  if (!pin) return {};
  return context ? context->_value_of(pin.get()) : pin->_value(context);
}

// The fallback stands in only for a missing value. A value of another type is converted by
// vq_first_element, not replaced.
int32_t zi_imgfx_node::int_input(const vq_sptr<zi_context>& context, const vq_sptr<zi_vpin>& pin, int32_t fallback) {
  vq_sptr<zi_value> value = input_of(context, pin);
  return value ? vq_first_element<int32_t>(value.get()) : fallback;
}

double zi_imgfx_node::double_input(const vq_sptr<zi_context>& context, const vq_sptr<zi_vpin>& pin,
                                   double fallback) {
  vq_sptr<zi_value> value = input_of(context, pin);
  return value ? vq_first_element<double>(value.get()) : fallback;
}

// Takes no fallback, unlike the single-number readers; out must have room for count doubles.
void zi_imgfx_node::doubles_input(const vq_sptr<zi_context>& context, const vq_sptr<zi_vpin>& pin, double* out,
                                  unsigned long count) {
  zi_value::copy_values(input_of(context, pin).get(), vq_type_float64, 0, out, count);
}

vq_sptr<zi_sample> zi_imgfx_node::incoming_sample(const vq_sptr<zi_context>& context) const {
  return vq_carried_sample(input_of(context, _sample_pin()));
}

vq_sptr<zi_value> zi_imgfx_node::sample_with(const vq_sptr<zi_sample>& sample, const vq_sptr<zi_string>& key,
                                             const vq_sptr<zi_object>& medium) {
  // With no carried value to reuse, even an unchanged medium gets a new value around the same
  // sample.
  return vq_sample_value_with(nullptr, sample, key, medium);
}

// Tries the cheapest result first: the sample as it came, then a dictionary with the one entry
// replaced, then a merge. The sample passed in is not altered; a change yields a new sample.
vq_sptr<zi_value> vq_sample_value_with(const vq_sptr<zi_value>& carried, const vq_sptr<zi_sample>& sample,
                                       const vq_sptr<zi_string>& key, const vq_sptr<zi_object>& medium) {
  vq_sptr<zi_dict> state = sample ? sample->_state() : nullptr;
  // A node that leaves the medium as it was passes its sample on as it came.
  if (state && state->_value_for_key(key).get() == medium.get()) {
    // Type and count are checked before the elements are read as object pointers. The carried
    // value is reused only if it holds exactly this sample; one holding two objects, or a
    // different sample, is not passed on.
    const bool carries_sample = carried && carried->_type() == vq_type_objects && carried->_count() == 1 &&
                                static_cast<zi_object* const*>(carried->_elements())[0] == sample.get();
    return carries_sample ? carried : vq_object_value(sample);
  }
  // A null result here is not final: control falls through to the merge below.
  if (vq_sptr<zi_dict> replaced = vq_dict_replacing(state.get(), key.get(), medium.get()))
    return vq_object_value(vq_new<_zi_sample>(replaced));
  vq_sptr<zi_dict> entry = vq_dict_of({{key, medium}});
  // Without a state there are no defaults yet, so the entry goes through create, which adds them.
  if (!state) return vq_object_value(zi_sample::create(entry));
  // A sample's dictionary already holds the defaults: no second merge.
  vq_sptr<zi_dict> merged = state->_merge(entry);
  return merged ? vq_object_value(vq_new<_zi_sample>(merged)) : nullptr;
}

// Builds the class defaults that find_input can search. The sample and active pins come first and
// the parameters follow in the given order, so two parameters make four pins.
vq_sptr<zi_dict> vq_effect_defaults(const vq_sptr<zi_string>& class_name,
                                    std::initializer_list<vq_effect_input> parameters,
                                    const vq_sptr<zi_object>& output) {
  std::vector<vq_sptr<zi_vpin>> pins;
  pins.push_back(zi_vpin::create(zi_imgfx_node::kSampleKey(), vq_object_value(zi_sample::empty_sample())));
  pins.push_back(zi_vpin::create(zi_imgfx_node::kActiveKey(), vq_value_of<int>({1})));
  // A parameter without a range uses the shorter create call rather than passing a null range.
  for (const vq_effect_input& p : parameters)
    pins.push_back(p.range ? zi_vpin::create(p.key, p.value, p.range) : zi_vpin::create(p.key, p.value));
  return vq_dict_of({{zi_instance::kClassNameKey(), class_name},
                     {zi_pin::kNameKey(), zi_string::create("output")},
                     {zi_pin::kValueKey(), vq_object_value(output)},
                     {zi_node::kInputsKey(), vq_array_from(pins)}});
}

// -- the sample generator

const vq_sptr<zi_string>& zi_sample_generator::kClassNameValue() { VQ_KEY_STRING("zi_sample_generator"); }
const vq_sptr<zi_string>& zi_sample_generator::kSampleKey() { VQ_KEY_STRING("sample"); }

namespace {
const vq_sptr<zi_dict>& generator_defaults() {
  // Kept for the life of the process in the same way as the sample defaults.
  static const vq_sptr<zi_dict>& defaults = *new vq_sptr<zi_dict>(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_sample_generator::kClassNameValue()},
                  {zi_pin::kNameKey(), zi_string::create("(zi_sample)output")},
                  {zi_pin::kValueKey(), vq_object_value(zi_sample::empty_sample())}}));
  return defaults;
}
}  // namespace

// value_ is made from sample_, so sample_ must be declared before it in the class: members are
// initialised in declaration order. A null state leaves sample_ null.
zi_sample_generator::zi_sample_generator(const vq_sptr<zi_dict>& state)
    : zi_pin(state),
      sample_(state ? vq_query<zi_sample>(state->_value_for_key(kSampleKey())) : nullptr),
      value_(vq_object_value(sample_)) {}

vq_sptr<zi_sample_generator> zi_sample_generator::create(const vq_sptr<zi_sample>& sample) {
  // The sample travels inside the merged state, where the constructor finds it again under the
  // same key. This keeps state_ complete enough for _copy to rebuild the generator from it alone.
  return vq_new<zi_sample_generator>(generator_defaults()->_merge(vq_dict_of({{kSampleKey(), sample}})));
}

vq_sptr<zi_object> zi_sample_generator::_copy() { return vq_new<zi_sample_generator>(state_); }

// Wrapped once in the constructor, so repeated calls return the same value whatever the context.
vq_sptr<zi_value> zi_sample_generator::_value(const vq_sptr<zi_context>&) const { return value_; }

vq_sptr<zi_object> zi_sample_generator::_query(vq_v2lu id) {
  return vq_query_as<zi_sample_generator, zi_pin>(this, id);
}

namespace {
// Initialising this constant registers the class during static initialisation; the flag itself is
// never read, hence the attribute. The defaults come from a function, not a global, so they are
// built when this call needs them.
[[maybe_unused]] const bool declared = [] {
  vq_class_declare<zi_sample_generator>("zi_sample_generator", "zi_pin", generator_defaults());
  return true;
}();
}  // namespace
