// Samples, the effect-node base and the sample generator.
//
// A sample is what a clip, track or timeline contributes at one time: an image,
// a sound and a text keyed by media type. An effect node pulls the sample from
// its "sample" input and, when its "active" input is non-zero, returns a new
// sample with its effect applied to one medium; every other entry passes through.
#pragma once
#include <initializer_list>

#include "vqbase/vq_graph.h"
#include "vqbase/vq_image.h"
#include "vqbase/vq_sound.h"

// A 4x4 matrix: 16 doubles, row-major, acting on column vectors (translation in the last column).
struct vq_matrix4 {
  double m[16];
};
VQ_EXPORT vq_matrix4 vq_matrix4_identity();

class VQ_EXPORT zi_sample : public zi_instance {
 public:
  static constexpr vq_v2lu kId{0xac90392545225f54ull, 0x86292bf3faa91d76ull};
  // Context-dictionary key of the evaluation's frame rate (f64 frames per second).
  static const vq_sptr<zi_string>& kTimescaleKey();  // "timescale"

  // Over the sample defaults {"MediaTypeText": "No Output"} merged with dict.
  static vq_sptr<zi_sample> create(const vq_sptr<zi_dict>& dict);
  static vq_sptr<zi_sample> create(const vq_sptr<zi_string>& key, const vq_sptr<zi_value>& value);
  static vq_sptr<zi_sample> create(const vq_sptr<zi_image>& image, const vq_sptr<zi_sound>& sound);
  static vq_sptr<zi_sample> create_video(const vq_sptr<zi_image>& image);
  // A new sample over the defaults alone (a new object at every call).
  static vq_sptr<zi_sample> empty_sample();

  // A pin yielding this sample for every context.
  virtual vq_sptr<zi_pin> _as_generator() const = 0;
  // The entry for key when it is a string.
  virtual vq_sptr<zi_string> _text_for_key(const vq_sptr<zi_string>& key) const = 0;
  virtual vq_sptr<zi_sound> _audio() const = 0;
  virtual vq_sptr<zi_string> _text() const = 0;
  virtual vq_sptr<zi_image> _video() const = 0;

  // Answers its own identifier, then zi_object's: a sample is not created or
  // archived by class name.
  vq_sptr<zi_object> _query(vq_v2lu id) override;
};

// Base of the effect nodes (colour, transform, orientation, framing, audio gain, transitions).
class VQ_EXPORT zi_imgfx_node : public zi_node {
 public:
  static constexpr vq_v2lu kId{0xa036357eca444c71ull, 0x056e316adcc2e7e3ull};
  static const vq_sptr<zi_string>& kSampleKey();  // "sample": the incoming sample as an object value
  static const vq_sptr<zi_string>& kActiveKey();  // "active": int32, non-zero applies the effect

  explicit zi_imgfx_node(const vq_sptr<zi_dict>& state);

  // Null context: the "value" entry. Active: _effect. Inactive or no active
  // value: the sample input's very value object.
  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override;
  vq_sptr<zi_array> _inputs() const override { return inputs_; }

  // The effect on the incoming sample, as an object value holding the new sample.
  virtual vq_sptr<zi_value> _effect(const vq_sptr<zi_context>& context) const = 0;
  virtual vq_sptr<zi_vpin> _active_pin() const = 0;
  virtual vq_sptr<zi_vpin> _sample_pin() const = 0;
  // The node's geometric transform; the identity unless a class moves the picture.
  virtual vq_matrix4 _transform(const vq_sptr<zi_context>& context) const;

  vq_sptr<zi_object> _query(vq_v2lu id) override;

 protected:
  // The first constant pin named key among this node's inputs, else among the
  // class defaults' inputs; null when neither has one.
  vq_sptr<zi_vpin> find_input(const vq_sptr<zi_string>& key, const vq_sptr<zi_dict>& class_defaults) const;
  // The value of pin in the context (links followed); null for a null pin.
  static vq_sptr<zi_value> input_of(const vq_sptr<zi_context>& context, const vq_sptr<zi_vpin>& pin);
  // Element 0 of pin's value as int32 / f64, or fallback when the pin yields no value.
  static int32_t int_input(const vq_sptr<zi_context>& context, const vq_sptr<zi_vpin>& pin, int32_t fallback);
  static double double_input(const vq_sptr<zi_context>& context, const vq_sptr<zi_vpin>& pin, double fallback);
  // count elements of pin's value as f64 into out; zeros where it yields none.
  static void doubles_input(const vq_sptr<zi_context>& context, const vq_sptr<zi_vpin>& pin, double* out,
                            unsigned long count);
  // The incoming sample; null when the sample input holds none.
  vq_sptr<zi_sample> incoming_sample(const vq_sptr<zi_context>& context) const;
  // An object value holding a sample like sample (or the defaults) with key set to medium.
  static vq_sptr<zi_value> sample_with(const vq_sptr<zi_sample>& sample, const vq_sptr<zi_string>& key,
                                       const vq_sptr<zi_object>& medium);

  vq_sptr<zi_array> inputs_;
};

// A new effect node of class T over its class defaults merged with dict.
template <class T>
vq_sptr<T> vq_effect_create(const vq_sptr<zi_dict>& defaults, const vq_sptr<zi_dict>& dict) {
  vq_sptr<zi_dict> state = dict && defaults ? defaults->_merge(dict) : (dict ? dict : defaults);
  return state ? vq_new<T>(state) : nullptr;
}

// One input of an effect class: its key, default value and range (null: none).
struct vq_effect_input {
  const vq_sptr<zi_string>& key;
  vq_sptr<zi_value> value;
  vq_sptr<zi_value> range;
};

// The defaults dictionary of an effect class: {"$class": class_name, "name":
// "output", "value": an object value holding output, "inputs": the "sample"
// (empty sample) and "active" (1) pins, then one constant pin per parameter}.
VQ_EXPORT vq_sptr<zi_dict> vq_effect_defaults(const vq_sptr<zi_string>& class_name,
                                              std::initializer_list<vq_effect_input> parameters,
                                              const vq_sptr<zi_object>& output);

// A pin that yields one fixed sample whatever the context.
class VQ_EXPORT zi_sample_generator : public zi_pin {
 public:
  static constexpr vq_v2lu kId{0x0321f6cc2b9ec862ull, 0xf7030e3a6028801aull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_sample_generator"
  static const vq_sptr<zi_string>& kSampleKey();       // "sample"

  // Over the generator defaults merged with {"sample": sample}.
  static vq_sptr<zi_sample_generator> create(const vq_sptr<zi_sample>& sample);

  explicit zi_sample_generator(const vq_sptr<zi_dict>& state);

  vq_sptr<zi_object> _copy() override;
  // An object value holding the sample, for every context (the null one included).
  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override;
  virtual vq_sptr<zi_sample> _sample() const { return sample_; }

  vq_sptr<zi_object> _query(vq_v2lu id) override;

 private:
  vq_sptr<zi_sample> sample_;
  vq_sptr<zi_value> value_;  // the one value every context gets
};
