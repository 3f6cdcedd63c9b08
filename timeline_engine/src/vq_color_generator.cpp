// The colour generator and the graph of a colour clip.
#include "vqtimeline/vq_color_generator.h"

#include "vq_timeline_internal.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"

using namespace vq_timeline;

// Stands in as the source of a colour clip. The colour lives in an input pin that _params
// evaluates, while _value answers a sample that only tells whether a picture was asked for and
// holds no pixels. create merges the caller's dictionary with the class defaults, and
// create_color_graph puts the new generator at the head of the five-node effect chain that media
// clips use too.
const vq_sptr<zi_string>& zi_color_generator::kClassNameValue() { VQ_KEY_STRING("zi_color_generator"); }
const vq_sptr<zi_string>& zi_color_generator::kInfoKey() { VQ_KEY_STRING("info"); }
const vq_sptr<zi_string>& zi_color_generator::kInputsKey() { VQ_KEY_STRING("inputs"); }
const vq_sptr<zi_string>& zi_color_generator::kColorKey() { VQ_KEY_STRING("color"); }
const vq_sptr<zi_string>& zi_color_generator::kProjectSizeKey() { VQ_KEY_STRING("project size"); }

vq_sptr<zi_object> zi_color_generator::_query(vq_v2lu id) { return vq_query_as<zi_color_generator, zi_node>(this, id); }

namespace {

// Built once and never destroyed. The colour pin inside is shared by the generators that fall back
// on it, so it is not private to one of them.
const vq_sptr<zi_dict>& generator_defaults() {
  static const vq_sptr<zi_dict>& defaults = *new vq_sptr<zi_dict>([] {
    vq_sptr<zi_vpin> color = zi_vpin::create(zi_color_generator::kColorKey(), vq_value_of<double>({0.0, 0.0, 0.0, 1.0}),
                                             vq_value_of<double>({0.0, 1.0}));
    return vq_dict_of({{zi_instance::kClassNameKey(), zi_color_generator::kClassNameValue()},
                       {zi_pin::kNameKey(), zi_string::create("(zi_sample)output")},
                       {zi_pin::kValueKey(), object_value(zi_sample::empty_sample())},
                       {zi_color_generator::kInputsKey(), vq_array_of({color})}});
  }());
  return defaults;
}

// The pin named name among inputs, else among the class defaults' inputs.
vq_sptr<zi_vpin> input_named(const vq_sptr<zi_array>& inputs, const vq_sptr<zi_string>& name) {
  // Two rounds: the caller's list, then the defaults. If the caller's inputs hold only a "project
  // size" pin, the first round finds no "color" and the second returns the default pin. A null
  // list counts as empty, and elements that are not named pins are skipped.
  for (const vq_sptr<zi_array>& list : {inputs, generator_defaults()->value_as<zi_array>(zi_color_generator::kInputsKey())}) {
    for (uint64_t i = 0, n = list ? list->_count() : 0; i < n; ++i) {
      vq_sptr<zi_vpin> pin = vq_query<zi_vpin>(list->_items()[i]);
      vq_sptr<zi_string> pin_name = pin ? pin->_name() : nullptr;
      if (pin_name && zi_string::compare(pin_name.get(), name.get()) == 0) return pin;
    }
  }
  return {};
}

class _zi_color_generator final : public zi_color_generator {
 public:
  // _inputs() answers the list as given, so a colour pin taken from the defaults need not appear
  // in it.
  explicit _zi_color_generator(const vq_sptr<zi_dict>& dict)
      : zi_color_generator(dict),
        info_(dict ? dict->value_as<zi_dict>(kInfoKey()) : nullptr),
        inputs_(dict ? dict->value_as<zi_array>(kInputsKey()) : nullptr),
        color_(input_named(inputs_, kColorKey())) {}

  vq_sptr<zi_array> _inputs() const override { return inputs_; }
  vq_sptr<zi_vpin> _color_pin() const override { return color_; }
  vq_rectd _output_rect(vq_rectd rect, const vq_sptr<zi_context>&) const override { return rect; }

  // The colour is evaluated in the context, so it is the value at that moment; without a context
  // it is null. The info is passed on untouched.
  vq_sptr<zi_dict> _params(const vq_sptr<zi_context>& context) const override {
    vq_sptr<zi_value> color = context && color_ ? context->_value_of(color_.get()) : nullptr;
    return vq_dict_of({{kColorKey(), color}, {kInfoKey(), info_}});
  }

  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override {
    if (!context) return zi_pin::_value(context);
    vq_sptr<zi_dict> dict = context->_dict();
    vq_sptr<zi_array> types = dict ? dict->value_as<zi_array>(MediaTypesKey()) : nullptr;
    // No list of types in the context means the default types, not an empty request.
    if (!types) types = vq_media_types_default();
    bool video = false;
    for (uint64_t i = 0; i < types->_count(); ++i) {
      vq_sptr<zi_string> type = vq_query<zi_string>(types->_items()[i]);
      video = video || (type && zi_string::compare(type.get(), MediaTypeVideo().get()) == 0);
    }
    // The picture entry is there but empty: the colour is no pixels of its own.
    vq_sptr<zi_dict> entries = video ? vq_dict_of({{MediaTypeVideo(), nullptr}}) : zi_dict::create();
    // A request for sound alone still gets a sample, only one without entries; null is left for a
    // sample that could not be made.
    vq_sptr<zi_sample> sample = zi_sample::create(entries);
    return sample ? object_value(sample) : nullptr;
  }

 private:
  vq_sptr<zi_dict> info_;
  vq_sptr<zi_array> inputs_;
  // Must stay declared after inputs_: members are initialised in declaration order, and color_ is
  // looked up in inputs_.
  vq_sptr<zi_vpin> color_;
};

}  // namespace

// dict is merged at the top level, so application data belongs under "info" and pins under
// "inputs".
vq_sptr<zi_color_generator> zi_color_generator::create(const vq_sptr<zi_dict>& dict) {
  return vq_new<_zi_color_generator>(merged(generator_defaults(), dict));
}

// dict configures the generator only; the five effect nodes are created by class name with their
// own defaults. nodes is there because effect_chain fills it, and is not needed afterwards.
vq_sptr<zi_graph> zi_color_generator::create_color_graph(const vq_sptr<zi_dict>& dict) {
  vq_sptr<zi_color_generator> generator = create(dict);
  if (!generator) return {};
  vq_sptr<zi_imgfx_node> nodes[5];
  vq_sptr<zi_mgraph> editing = effect_chain(generator, nodes);
  if (!editing) return {};
  return editing->_graph();
}

namespace {
// The lambda is called on the spot, so the class is registered during static initialisation; the
// bool only gives that call a place to run. detach() hands the class object's reference over to
// the registry.
[[maybe_unused]] const bool declared = [] {
  zi_class::declare(vq_new<zu_class<_zi_color_generator>>(
                        vq_class_info("zi_color_generator", "zi_pin", generator_defaults()))
                        .detach());
  return true;
}();
}  // namespace
