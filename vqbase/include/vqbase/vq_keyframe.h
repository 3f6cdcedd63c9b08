// Keyframes and animated pins: pins whose value follows the context's time
// through a time-ordered list of keys (hold, linear or smooth segments).
//
// Both are immutable: every edit returns a new animated pin over a new key
// array, and the caller links it in through a working copy of its graph.
#pragma once
#include "vqbase/vq_graph.h"

// Interpolation kind of a key: 0 hold, 1 linear, any other value smooth.
using vq_interpolation = int32_t;

// Two key times are the same when they differ by at most 0.0001 of the larger
// magnitude, but never by more than 1 ms (long sources keep keys a frame apart).
VQ_EXPORT bool vq_key_time_equal(double a, double b);
// b lies after a by more than the key tolerance.
VQ_EXPORT bool vq_key_time_after(double a, double b);

class VQ_EXPORT zi_keyframe : public zi_instance {
 public:
  static constexpr vq_v2lu kId{0x469fefd804eb0ea4ull, 0x4c7a2330ea53c2dcull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_keyframe"
  static const vq_sptr<zi_string>& kTimeKey();         // "time"
  static const vq_sptr<zi_string>& kValueKey();        // "value"
  static const vq_sptr<zi_string>& kInterpolationKey();  // "interpolation"
  static const vq_sptr<zi_string>& kNotesKey();        // "notes"
  static const vq_sptr<zi_string>& kTangentInKey();    // "tangentIn"
  static const vq_sptr<zi_string>& kTangentOutKey();   // "tangentOut"

  // Empty notes.
  static vq_sptr<zi_keyframe> create(double time, const vq_sptr<zi_value>& value, vq_interpolation kind);
  static vq_sptr<zi_keyframe> create(double time, const vq_sptr<zi_value>& value, vq_interpolation kind,
                                     const vq_sptr<zi_string>& notes);
  // A keyframe holding that very dictionary (no checks, no defaults).
  static vq_sptr<zi_keyframe> create(const vq_sptr<zi_dict>& dict);

  explicit zi_keyframe(const vq_sptr<zi_dict>& state) : state_(state) {}

  vq_sptr<zi_object> _copy() override;
  vq_sptr<zi_dict> _state() const override { return state_; }
  // "time" as one f64; 0 when absent.
  virtual double _time() const;
  // The stored value, unconverted; null when absent.
  virtual vq_sptr<zi_value> _value() const;
  // "interpolation" as one int32; 0 when absent.
  virtual vq_interpolation _interpolation() const;
  virtual vq_sptr<zi_string> _notes() const;
  // One line on standard output: label, time, first element, kind, notes.
  virtual void _dump(unsigned long label) const;
  virtual vq_sptr<zi_value> _tangent_in() const;
  virtual vq_sptr<zi_value> _tangent_out() const;

  vq_sptr<zi_object> _query(vq_v2lu id) override;

 private:
  vq_sptr<zi_dict> state_;
};

class VQ_EXPORT zi_animpin : public zi_pin {
 public:
  static constexpr vq_v2lu kId{0x85a9271a8dc20399ull, 0x63f4570b1a78c3f0ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_animpin"
  static const vq_sptr<zi_string>& kKeyFramesKey();    // "keyFrames"

  // The array is stored as given: keys ascending, no two at the same time.
  static vq_sptr<zi_animpin> create(const vq_sptr<zi_string>& name, const vq_sptr<zi_array>& keyframes,
                                    const vq_sptr<zi_value>& range);
  // One linear key holding value at the context's time (0 without a context).
  static vq_sptr<zi_animpin> create(const vq_sptr<zi_string>& name, const vq_sptr<zi_context>& context,
                                    const vq_sptr<zi_value>& value, const vq_sptr<zi_value>& range);
  // Animates pin: one linear key holding its value at the context's time.
  static vq_sptr<zi_animpin> create(const vq_sptr<zi_pin>& pin, const vq_sptr<zi_context>& context);

  explicit zi_animpin(const vq_sptr<zi_dict>& state);
  ~zi_animpin() override;

  vq_sptr<zi_object> _copy() override;
  // max(count, 2) values sampled evenly from the start context's time to the end's.
  vq_sptr<zi_array> _values(const vq_sptr<zi_context>& from, const vq_sptr<zi_context>& to,
                            int32_t count) const override;
  // One sample of _values as numbers: present is false where _values leaves no
  // value, count is the value's element count and elements its first four (when
  // it has one to four) as doubles.
  struct sample {
    bool present;
    uint64_t count;
    double elements[4];
  };
  // The samples of _values(from, to, count) written to out[0 .. max(count, 2)),
  // without making a value object per sample.
  void _sample_values(const vq_sptr<zi_context>& from, const vq_sptr<zi_context>& to, int32_t count,
                      sample* out) const;
  // What evaluation reads of each key, taken once when the pin is made.
  struct key_entry {
    zi_keyframe* key;  // borrowed from keyframes_; null for an entry that is no keyframe
    zi_value* value;   // borrowed from the key's dictionary; may be null
    double time;
    uint32_t kind;
  };
  // One entry per item of _keyframes(), in its order.
  const key_entry* _key_entries() const { return entries_; }
  uint64_t _key_entry_count() const { return count_; }
  // The key at the context's time takes value, or a linear key is added there.
  vq_sptr<zi_pin> _set_value(const vq_sptr<zi_context>& context, const vq_sptr<zi_value>& value) const override;
  vq_sptr<zi_string> _name() const override { return name_; }
  // Interpolated at the context's time; the void value without context or keys.
  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override;
  vq_sptr<zi_value> _range() const override { return range_; }

  virtual vq_sptr<zi_animpin> _add_keyframe(const vq_sptr<zi_context>& context, const vq_sptr<zi_value>& value,
                                            vq_interpolation kind, const vq_sptr<zi_string>& notes) const;
  virtual vq_sptr<zi_animpin> _set_keyframe_value(uint64_t index, const vq_sptr<zi_context>& context,
                                                  const vq_sptr<zi_value>& value) const;
  // Moves the key contents; the sequence of times stays in place.
  virtual vq_sptr<zi_animpin> _move_keyframe(uint64_t from, uint64_t to) const;
  virtual vq_sptr<zi_animpin> _remove_keyframe(const vq_sptr<zi_context>& context) const;
  virtual vq_sptr<zi_animpin> _remove_keyframe_at(uint64_t index) const;
  virtual vq_sptr<zi_animpin> _set_interpolation(vq_interpolation kind, const vq_sptr<zi_context>& context) const;
  virtual vq_sptr<zi_animpin> _set_interpolation_at(vq_interpolation kind, uint64_t index) const;
  virtual vq_sptr<zi_string> _keyframe_notes(uint64_t index) const;
  virtual vq_sptr<zi_animpin> _set_keyframe_value_and_notes(uint64_t index, const vq_sptr<zi_value>& value,
                                                            const vq_sptr<zi_string>& notes) const;
  virtual vq_sptr<zi_array> _keyframes() const { return keyframes_; }
  // max(count, 2) values evenly spaced over segment index (0 .. key count).
  virtual vq_sptr<zi_array> _segment_values(int32_t index, int32_t count) const;

  vq_sptr<zi_object> _query(vq_v2lu id) override;

 private:
  struct segment_curve;
  static bool solve_segment(const key_entry* const quad[4], segment_curve& curve);
  bool solve_between(uint64_t a, uint64_t b, segment_curve& curve) const;
  vq_sptr<zi_value> value_at(double t) const;
  // Samples [t0, t1] into size places of sink, as _values does.
  template <class Sink>
  void sample_span(double t0, double t1, uint64_t size, Sink& sink) const;
  template <class Sink>
  void fill_segment(double t0, double t1, uint64_t segment, uint64_t count, uint64_t position, Sink& sink,
                    uint64_t size) const;
  // First keyframe at time t (key tolerance); ~0 when none.
  uint64_t key_index_at(double t) const;
  zi_keyframe* key(uint64_t index) const { return index < count_ ? entries_[index].key : nullptr; }
  vq_sptr<zi_animpin> with_keys(const vq_sptr<zi_array>& keyframes) const;
  vq_sptr<zi_animpin> replace_key(uint64_t index, const vq_sptr<zi_keyframe>& key) const;

  // Released in the order range, keys, name, then the state dictionary.
  vq_sptr<zi_string> name_;
  vq_sptr<zi_array> keyframes_;
  vq_sptr<zi_value> range_;
  key_entry* entries_ = nullptr;
  uint64_t count_ = 0;
  uint64_t serial_ = 0;  // never shared by two pins: names this pin's solved segments
};
