// Keyframes and animated pins: evaluation, range and segment sampling, key edits.
#include "vqbase/vq_keyframe.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_solver.h"

namespace {
// Key times are equal within a share of the larger one: at 2 s the tolerance is 0.0002 s, from 10
// s on the ceiling of 0.001 s applies, and against time 0 only 0 itself matches.
constexpr double kKeyRelativeTolerance = 0.0001;
// Without a ceiling the relative rule merges keys 0.36 s apart at one hour.
constexpr double kKeyToleranceCeiling = 0.001;

double key_tolerance(double a, double b) {
  return std::min(std::max(std::fabs(a), std::fabs(b)) * kKeyRelativeTolerance, kKeyToleranceCeiling);
}

vq_sptr<zi_value> void_value() { return zi_value::create(vq_type_void, nullptr, 0); }
vq_sptr<zi_value> zero_pair() { return vq_value_of<double>({0.0, 0.0}); }

// Callers return this as their result, so a segment that can't be solved gives a warning and a
// void value instead of stopping the evaluation.
vq_sptr<zi_value> interpolation_error() {
  vq_warning("interpolation error, using default value\n");
  return void_value();
}

// Class record that creates objects holding exactly the dictionary given (no defaults merged).
template <class T>
class plain_class final : public zi_class {
 public:
  explicit plain_class(const vq_sptr<zi_dict>& info) : info_(info) {}
  vq_sptr<zi_dict> _info() const override { return info_; }
  vq_sptr<zi_object> _create(const vq_sptr<zi_dict>& dict) const override { return vq_new<T>(dict); }

 private:
  vq_sptr<zi_dict> info_;
};

template <class T>
void declare_plain(const char* name, const char* base, const vq_sptr<zi_dict>& defaults) {
  // detach gives up the temporary's reference, so the class record is not freed when this
  // statement ends.
  zi_class::declare(vq_new<plain_class<T>>(vq_class_info(name, base, defaults)).detach());
}
}  // namespace

// For finite times exactly one of equal(a, b), after(a, b) and after(b, a) holds, because all
// three use the same symmetric tolerance. With a NAN time none of them holds.
bool vq_key_time_equal(double a, double b) { return std::fabs(a - b) <= key_tolerance(a, b); }
// True when b is the later time: (1.0, 2.0) gives true, since the difference of 1.0 exceeds the
// tolerance of 0.0002.
bool vq_key_time_after(double a, double b) { return b - a > key_tolerance(a, b); }

// -- keyframes

const vq_sptr<zi_string>& zi_keyframe::kClassNameValue() { VQ_KEY_STRING("zi_keyframe"); }
const vq_sptr<zi_string>& zi_keyframe::kTimeKey() { VQ_KEY_STRING("time"); }
const vq_sptr<zi_string>& zi_keyframe::kValueKey() { VQ_KEY_STRING("value"); }
const vq_sptr<zi_string>& zi_keyframe::kInterpolationKey() { VQ_KEY_STRING("interpolation"); }
const vq_sptr<zi_string>& zi_keyframe::kNotesKey() { VQ_KEY_STRING("notes"); }
const vq_sptr<zi_string>& zi_keyframe::kTangentInKey() { VQ_KEY_STRING("tangentIn"); }
const vq_sptr<zi_string>& zi_keyframe::kTangentOutKey() { VQ_KEY_STRING("tangentOut"); }

vq_sptr<zi_keyframe> zi_keyframe::create(double time, const vq_sptr<zi_value>& value, vq_interpolation kind) {
  return create(time, value, kind, zi_string::create(nullptr));
}

vq_sptr<zi_keyframe> zi_keyframe::create(double time, const vq_sptr<zi_value>& value, vq_interpolation kind,
                                         const vq_sptr<zi_string>& notes) {
  // Both tangents start as pairs of zeros. The segment solver reads only times, values and kinds,
  // so they don't shape the curve.
  return create(vq_dict_of({{kClassNameKey(), kClassNameValue()},
                            {kTimeKey(), vq_value_of<double>({time})},
                            {kValueKey(), value},
                            {kInterpolationKey(), vq_value_of<int>({kind})},
                            {kNotesKey(), notes},
                            {kTangentInKey(), zero_pair()},
                            {kTangentOutKey(), zero_pair()}}));
}

vq_sptr<zi_keyframe> zi_keyframe::create(const vq_sptr<zi_dict>& dict) { return vq_new<zi_keyframe>(dict); }

vq_sptr<zi_object> zi_keyframe::_copy() { return vq_new<zi_keyframe>(state_); }
vq_sptr<zi_object> zi_keyframe::_query(vq_v2lu id) { return vq_query_as<zi_keyframe, zi_instance>(this, id); }

// A missing state or time entry reads as 0, just as a missing kind does in _interpolation.
double zi_keyframe::_time() const {
  vq_sptr<zi_value> time = state_ ? state_->value_as<zi_value>(kTimeKey()) : nullptr;
  return time ? time->element_as<double>(0) : 0.0;
}

vq_sptr<zi_value> zi_keyframe::_value() const { return state_ ? state_->value_as<zi_value>(kValueKey()) : nullptr; }

vq_interpolation zi_keyframe::_interpolation() const {
  vq_sptr<zi_value> kind = state_ ? state_->value_as<zi_value>(kInterpolationKey()) : nullptr;
  return kind ? kind->element_as<int>(0) : 0;
}

vq_sptr<zi_string> zi_keyframe::_notes() const { return state_ ? state_->value_as<zi_string>(kNotesKey()) : nullptr; }

vq_sptr<zi_value> zi_keyframe::_tangent_in() const {
  return state_ ? state_->value_as<zi_value>(kTangentInKey()) : nullptr;
}

vq_sptr<zi_value> zi_keyframe::_tangent_out() const {
  return state_ ? state_->value_as<zi_value>(kTangentOutKey()) : nullptr;
}

// Of a value with several elements only the first is printed.
void zi_keyframe::_dump(unsigned long label) const {
  vq_sptr<zi_value> value = _value();
  vq_sptr<zi_string> notes = _notes();
  std::printf(" %lu  %.3g %.3g %d %s\n", label, _time(), value ? value->element_as<double>(0) : 0.0,
              _interpolation(), notes ? notes->_characters() : "");
}

// -- segment curves

// The cubic of each component of one segment, in absolute time.
struct zi_animpin::segment_curve {
  // Rows of c in use, 1 to 4 after a successful solve. Row i holds the factors of 1, t, t squared
  // and t cubed for element i, so a row of 1, 2, 0, 0 gives 7 at t = 3.
  uint32_t components = 0;
  double c[4][4];

  void evaluate(double t, double* out) const {
    const double t2 = t * t, t3 = t * t2;
    for (uint32_t i = 0; i < components; ++i) out[i] = (c[i][1] * t + (c[i][2] * t2 + c[i][3] * t3)) + c[i][0];
  }

  vq_sptr<zi_value> at(double t) const {
    double out[4];
    evaluate(t, out);
    return zi_value::create(vq_type_float64, out, components);
  }
};

// Solves the segment between the middle two of four keys P, A, B, Q. False on an
// interpolation error (A without a value, or not 1 to 4 elements, or a failed solve).
bool zi_animpin::solve_segment(const key_entry* const quad[4], segment_curve& curve) {
  // The element count comes from A alone, and the other three keys are read for that same count.
  const zi_value* a = quad[1]->value;
  if (a == nullptr) return false;
  const uint64_t n = a->_count();
  if (n < 1 || n > 4) return false;
  double t[4], y[4][4];
  uint32_t k[4];
  for (int i = 0; i < 4; ++i) {
    t[i] = quad[i]->time;
    k[i] = quad[i]->kind;
    zi_value::copy_values(quad[i]->value, vq_type_float64, 0, y[i], n);
  }
  for (uint64_t component = 0; component < n; ++component) {
    // The values lie key by key, but the solver takes one element across all four keys, so each
    // pass gathers a column. One element that fails makes the whole segment fail.
    const double ys[4] = {y[0][component], y[1][component], y[2][component], y[3][component]};
    if (vq_hermite_segment(curve.c[component], t, ys, k) == 0) return false;
  }
  curve.components = static_cast<uint32_t>(n);
  return true;
}

namespace {
// Playback asks a pin for the same segment frame after frame: each thread keeps
// the last segments it solved, by pin serial and keys (pins never change).
struct solved_segment {
  uint64_t serial;  // 0: empty
  uint64_t a, b;
  uint32_t components;
  double c[4][4];
};
// The initial-exec model makes access cheap but takes the space from the static thread-local
// block, which is limited for libraries loaded at run time. The four slots need 640 bytes per
// thread, so adding many more could stop such a library from loading.
__attribute__((tls_model("initial-exec"))) thread_local solved_segment recent_segments[4];
// Each pin takes the next number, starting at 1, which leaves 0 free to mark an empty slot. Only
// uniqueness matters, so relaxed order is enough.
std::atomic<uint64_t> pin_serials{0};
}  // namespace

// Both a and b must be indices of real keyframes, a before b. A pin's slot follows from its
// serial: pins 1 to 4 use different slots, while pins 1 and 5 share one and displace each other.
// Each slot remembers a single segment, so a pin moving on to its next segment overwrites the last
// one.
bool zi_animpin::solve_between(uint64_t a, uint64_t b, segment_curve& curve) const {
  solved_segment& recent = recent_segments[serial_ % std::size(recent_segments)];
  if (recent.serial == serial_ && recent.a == a && recent.b == b) {
    curve.components = recent.components;
    std::memcpy(curve.c, recent.c, sizeof curve.c);
    return true;
  }
  // A neighbour that is missing or not a keyframe is the key itself: the chord slope.
  const uint64_t p = a == 0 ? 0 : a - 1, q = std::min(b + 1, count_ - 1);
  // With four keys, a = 1 and b = 2 give the quad 0, 1, 2, 3. For a = 0 and b = 1 it is 0, 0, 1,
  // 2, since there is no key before the first.
  const key_entry* const quad[4] = {entries_[p].key ? &entries_[p] : &entries_[a], &entries_[a], &entries_[b],
                                    entries_[q].key ? &entries_[q] : &entries_[b]};
  // The slot is written only after a successful solve, so a failing segment never looks like a hit
  // and is solved anew on the next request.
  if (!solve_segment(quad, curve)) return false;
  recent.serial = serial_;
  recent.a = a;
  recent.b = b;
  recent.components = curve.components;
  std::memcpy(recent.c, curve.c, sizeof curve.c);
  return true;
}

// -- animated pins

const vq_sptr<zi_string>& zi_animpin::kClassNameValue() { VQ_KEY_STRING("zi_animpin"); }
const vq_sptr<zi_string>& zi_animpin::kKeyFramesKey() { VQ_KEY_STRING("keyFrames"); }

// Unpacks the keyframes into a flat table, so that evaluation needs no dictionary lookups. Entry i
// stands for array item i even when that item is not a keyframe, because the edits use one index
// for both entries_ and keyframes_.
zi_animpin::zi_animpin(const vq_sptr<zi_dict>& state)
    : zi_pin(state),
      name_(state ? state->value_as<zi_string>(kNameKey()) : nullptr),
      keyframes_(state ? state->value_as<zi_array>(kKeyFramesKey()) : nullptr),
      range_(state ? state->value_as<zi_value>(kRangeKey()) : nullptr),
      serial_(pin_serials.fetch_add(1, std::memory_order_relaxed) + 1) {
  const uint64_t count = keyframes_ ? keyframes_->_count() : 0;
  if (count == 0) return;
  entries_ = static_cast<key_entry*>(std::malloc(count * sizeof(key_entry)));
  if (entries_ == nullptr) return;
  for (uint64_t i = 0; i < count; ++i) {
    // The array keeps its keyframes alive as long as this pin.
    zi_keyframe* key = nullptr;
    if (vq_sptr<zi_keyframe> k = vq_query<zi_keyframe>(keyframes_->_items()[i])) key = k.get();
    zi_value* value = nullptr;
    if (key != nullptr) {
      vq_sptr<zi_dict> state = key->_state();
      // Only a raw pointer is kept once the temporary reference goes, so it depends on the
      // keyframe's own dictionary holding on to the value.
      if (state) value = vq_query<zi_value>(state->_value_for_key(zi_keyframe::kValueKey())).get();
    }
    // NAN fails each time comparison, so an entry without a keyframe can't match a time by
    // accident.
    entries_[i] = {key, value, key ? key->_time() : NAN, key ? uint32_t(key->_interpolation()) : 0};
  }
  // Set only once the table is filled: the other methods take count_ as the number of entries they
  // may read.
  count_ = count;
}

zi_animpin::~zi_animpin() { std::free(entries_); }

vq_sptr<zi_object> zi_animpin::_query(vq_v2lu id) { return vq_query_as<zi_animpin, zi_pin>(this, id); }
// The copy goes through the constructor again, so it has its own table and serial and shares no
// solved segments with this pin.
vq_sptr<zi_object> zi_animpin::_copy() { return vq_new<zi_animpin>(state_); }

vq_sptr<zi_animpin> zi_animpin::create(const vq_sptr<zi_string>& name, const vq_sptr<zi_array>& keyframes,
                                       const vq_sptr<zi_value>& range) {
  return vq_new<zi_animpin>(vq_dict_of({{kClassNameKey(), kClassNameValue()},
                                        {kNameKey(), name},
                                        {kKeyFramesKey(), keyframes},
                                        {kRangeKey(), range}}));
}

// One key makes a constant curve, since value_at holds the end values on both sides of it. Without
// a context the key sits at time 0.
vq_sptr<zi_animpin> zi_animpin::create(const vq_sptr<zi_string>& name, const vq_sptr<zi_context>& context,
                                       const vq_sptr<zi_value>& value, const vq_sptr<zi_value>& range) {
  const double time = context ? context->_time() : 0.0;
  return create(name, vq_array_of({zi_keyframe::create(time, value, 1)}), range);
}

// Only the source pin's value at the context's time is taken over, with its name and range.
// Whatever else that pin yields at other times is lost.
vq_sptr<zi_animpin> zi_animpin::create(const vq_sptr<zi_pin>& pin, const vq_sptr<zi_context>& context) {
  if (!pin) return {};
  return create(pin->_name(), context, pin->_value(context), pin->_range());
}

vq_sptr<zi_value> zi_animpin::_value(const vq_sptr<zi_context>& context) const {
  if (!context) return void_value();
  return value_at(context->_time());
}

// Needs the keys in time order, because the walk stops at the first later one. With keys at 1, 3
// and 5 and t = 4, previous ends as index 1 and next as index 2, and the segment between them is
// solved.
vq_sptr<zi_value> zi_animpin::value_at(double t) const {
  if (count_ == 0) return void_value();
  uint64_t previous = ~0ull, next = ~0ull;
  for (uint64_t i = 0; i < count_; ++i) {
    const key_entry& e = entries_[i];
    if (e.key == nullptr) continue;
    // A hit returns the stored value without solving, so a key gives back what was set there, even
    // with more than the four elements a curve can handle.
    if (vq_key_time_equal(e.time, t)) return vq_sptr<zi_value>::borrow(e.value);
    if (vq_key_time_after(e.time, t)) {
      previous = i;
    } else if (vq_key_time_after(t, e.time)) {
      next = i;
      break;
    }
  }
  // Reached when there are entries but none is a keyframe, or when t is NAN.
  if (previous == ~0ull && next == ~0ull) return interpolation_error();
  // The curve holds its end values outside the keys.
  if (previous == ~0ull) return vq_sptr<zi_value>::borrow(entries_[next].value);
  if (next == ~0ull) return vq_sptr<zi_value>::borrow(entries_[previous].value);
  segment_curve curve;
  if (!solve_between(previous, next, curve)) return interpolation_error();
  return curve.at(t);
}

namespace {
// Where sampling puts its results: value objects for _values and _segment_values,
// numbers for _sample_values. A slot left alone holds no value.
struct object_sink {
  vq_sptr<zi_object>* buffer;

  void fill(uint64_t position, uint64_t count, const vq_sptr<zi_value>& value) {
    // The slots all refer to the same value object.
    for (uint64_t j = 0; j < count; ++j) buffer[position + j] = value;
  }
  template <class Curve>
  void put(uint64_t position, const Curve& curve, double t) {
    buffer[position] = curve.at(t);
  }
};

struct number_sink {
  zi_animpin::sample* out;

  void fill(uint64_t position, uint64_t count, const vq_sptr<zi_value>& value) {
    zi_animpin::sample s{};
    if (value) {
      s.present = true;
      s.count = value->_count();
      // A value with more than four elements is still marked present with its true count, but its
      // elements are not copied, so readers must check count before using them.
      if (s.count >= 1 && s.count <= 4) value->_copy_values(vq_type_float64, 0, s.elements, s.count);
    }
    for (uint64_t j = 0; j < count; ++j) out[position + j] = s;
  }
  template <class Curve>
  void put(uint64_t position, const Curve& curve, double t) {
    zi_animpin::sample& s = out[position];
    s.present = true;
    s.count = curve.components;
    curve.evaluate(t, s.elements);
  }
};
}  // namespace

template <class Sink>
void zi_animpin::fill_segment(double t0, double t1, uint64_t segment, uint64_t count, uint64_t position,
                              Sink& sink, uint64_t size) const {
  // Segment s runs from key s - 1 to key s. With three keys, segment 0 is the stretch before the
  // first and segment 3 the one after the last. In both a equals b, and the key's value fills the
  // slots.
  const uint64_t a = segment == 0 ? 0 : segment - 1;
  const uint64_t b = std::min(segment, count_ - 1);
  // Clips what is written to the end of the buffer. The spacing below still follows count, so
  // clipping drops samples but does not shift the others.
  const uint64_t room = position < size ? std::min(count, size - position) : 0;
  zi_keyframe* key_a = key(a);
  if (a == b) {
    if (key_a == nullptr) return;
    sink.fill(position, room, vq_sptr<zi_value>::borrow(entries_[a].value));
    return;
  }
  if (key_a == nullptr || key(b) == nullptr) return;
  segment_curve curve;
  if (!solve_between(a, b, curve)) return;
  double x = std::max(entries_[a].time, t0);
  // Both ends are sampled: between keys at 1 and 3, a count of 5 gives 1, 1.5, 2, 2.5 and 3. A
  // single sample sits at the start.
  const double spacing = count > 1 ? (std::min(entries_[b].time, t1) - x) / double(count - 1) : 0.0;
  for (uint64_t j = 0; j < room; ++j, x += spacing) sink.put(position + j, curve, x);
}

// Shares the samples out among the segments by length and lets fill_segment write each run. With
// keys at 1 and 3, a range of 0 to 4 and size 5, the step is 1 and the segments get 1, 2 and 1
// samples, the last slot going to the end time. When t0 lies after t1 nothing is written, and the
// slots stay as the caller prepared them.
template <class Sink>
void zi_animpin::sample_span(double t0, double t1, uint64_t size, Sink& sink) const {
  if (count_ == 0) {
    sink.fill(0, size, void_value());
    return;
  }
  if (t0 == t1) {
    // A range of no length: every sample is the value at that time.
    sink.fill(0, size, value_at(t0));
    return;
  }
  // Index of the first key at or after t; the key count when all lie before it.
  auto key_index_of = [this](double t) -> uint64_t {
    if (t < 0.0) return 0;
    for (uint64_t i = 0; i < count_; ++i) {
      if (entries_[i].key == nullptr) continue;
      if (vq_key_time_equal(entries_[i].time, t) || vq_key_time_after(t, entries_[i].time)) return i;
    }
    return count_;
  };
  const uint64_t i0 = key_index_of(t0), i1 = key_index_of(t1);
  if (i0 <= i1 && t0 < t1) {
    // The callers raise size to at least 2, so the divisor is never 0.
    const double step = (t1 - t0) / double(size - 1);
    double carry = 0.0;
    uint64_t position = 0;
    for (uint64_t i = i0; i <= i1 && position < size; ++i) {
      const uint64_t a = i == 0 ? 0 : i - 1;
      const uint64_t b = i >= count_ ? count_ - 1 : i;
      const double ta = entries_[a].time, tb = entries_[b].time;
      double length = std::min(tb, t1) - std::max(ta, t0);
      if (a == b) {
        if (i == 0 && ta > t0) {
          // This may reach past t1 when the whole range lies before the first key. For a range of
          // 0 to 2, a key at 5 and size 5, the share is 10 samples, which the clip to the
          // remaining slots cuts to 5.
          length = ta - t0;  // the stretch before the first key
        } else if (i == count_ && std::max(ta, t0) < t1) {
          length = t1 - std::max(ta, t0);  // the stretch after the last key
        }
      }
      // Written as a negation so that a NAN length, from an entry without a keyframe, is skipped
      // as well as an empty one.
      if (!(length > 0.0)) continue;
      const double share = length / step;
      double whole = std::floor(share);
      carry += share - whole;
      // Carries the rounding over to later segments so that the total stays right: shares of 1.5
      // and 1.5 become 1 and 2 samples, not 1 and 1.
      if (carry > 0.5) {
        whole += 1.0;
        carry -= 1.0;
      }
      // Compared as doubles first, so that a very large share is never converted to an integer.
      const uint64_t samples = whole >= double(size - position) ? size - position : uint64_t(whole);
      fill_segment(t0, t1, i, samples, position, sink, size);
      position += samples;
    }
  }
  // The segment shares leave the last entry to the end time itself.
  if (t0 < t1) sink.fill(size - 1, 1, value_at(t1));
}

namespace {
vq_sptr<zi_array> array_of(std::vector<vq_sptr<zi_object>>& buffer) {
  // The cast below reads the smart pointers as plain ones, which works only while vq_sptr holds a
  // single pointer and nothing else. Slots left unfilled go into the array as null.
  static_assert(sizeof(vq_sptr<zi_object>) == sizeof(zi_object*));
  return zi_array::create(reinterpret_cast<zi_object* const*>(buffer.data()), buffer.size());
}

double context_time(const vq_sptr<zi_context>& context) { return context ? context->_time() : 0.0; }
}  // namespace

vq_sptr<zi_array> zi_animpin::_values(const vq_sptr<zi_context>& from, const vq_sptr<zi_context>& to,
                                      int32_t count) const {
  const uint64_t size = count < 2 ? 2 : uint64_t(count);
  std::vector<vq_sptr<zi_object>> buffer(size);
  object_sink sink{buffer.data()};
  sample_span(context_time(from), context_time(to), size, sink);
  return array_of(buffer);
}

void zi_animpin::_sample_values(const vq_sptr<zi_context>& from, const vq_sptr<zi_context>& to, int32_t count,
                                sample* out) const {
  // out must have room for two samples even when count is 0, 1 or negative.
  const uint64_t size = count < 2 ? 2 : uint64_t(count);
  std::fill(out, out + size, sample{});
  number_sink sink{out};
  sample_span(context_time(from), context_time(to), size, sink);
}

vq_sptr<zi_array> zi_animpin::_segment_values(int32_t index, int32_t count) const {
  const uint64_t size = count < 2 ? 2 : uint64_t(count);
  std::vector<vq_sptr<zi_object>> buffer(size);
  object_sink sink{buffer.data()};
  if (count_ == 0) {
    sink.fill(0, size, void_value());
    return array_of(buffer);
  }
  // Out-of-range indices are clamped: a negative one gives the stretch before the first key, one
  // above the key count the stretch after the last. Both repeat that key's value.
  const uint64_t segment = std::min<uint64_t>(index < 0 ? 0 : uint64_t(index), count_);
  const uint64_t a = segment == 0 ? 0 : segment - 1;
  const uint64_t b = std::min(segment, count_ - 1);
  fill_segment(entries_[a].time, entries_[b].time, segment, size, 0, sink, size);
  return array_of(buffer);
}

// -- edits

uint64_t zi_animpin::key_index_at(double t) const {
  // The first match wins, and all ones stands for no match, which callers must test for before
  // using the result as an index.
  for (uint64_t i = 0; i < count_; ++i) {
    if (entries_[i].key != nullptr && vq_key_time_equal(entries_[i].time, t)) return i;
  }
  return ~0ull;
}

// Every edit ends in a new pin built here with the old name and range, and this pin stays as it
// was. Edits that find nothing to change pass keyframes_ itself and so still return a new pin.
vq_sptr<zi_animpin> zi_animpin::with_keys(const vq_sptr<zi_array>& keyframes) const {
  return create(name_, keyframes, range_);
}

// Removing first and inserting at the same index leaves the positions of the other keys alone. The
// result is null when the removal fails.
vq_sptr<zi_animpin> zi_animpin::replace_key(uint64_t index, const vq_sptr<zi_keyframe>& keyframe) const {
  vq_sptr<zi_array> keys = keyframes_ ? keyframes_ : zi_array::create();
  vq_sptr<zi_array> without = zi_array::remove_at(keys.get(), index);
  if (!without) return {};
  return with_keys(zi_array::insert(without.get(), keyframe.get(), index));
}

namespace {
double time_of(const vq_sptr<zi_context>& context) { return context ? context->_time() : 0.0; }
}  // namespace

vq_sptr<zi_animpin> zi_animpin::_add_keyframe(const vq_sptr<zi_context>& context, const vq_sptr<zi_value>& value,
                                              vq_interpolation kind, const vq_sptr<zi_string>& notes) const {
  const double t = time_of(context);
  vq_sptr<zi_keyframe> keyframe = zi_keyframe::create(t, value, kind, notes);
  if (!keyframe) return {};
  const uint64_t same = key_index_at(t);
  // A key within tolerance is replaced, not joined by a second one, and the new key takes the
  // context's exact time.
  if (same != ~0ull) return replace_key(same, keyframe);
  // Without a later key the new one goes to the end. With keys at 1 and 3 and t = 2 the loop stops
  // at index 1, which keeps the time order that value_at depends on.
  uint64_t position = count_;
  for (uint64_t i = 0; i < count_; ++i) {
    if (entries_[i].key != nullptr && vq_key_time_after(t, entries_[i].time)) {
      position = i;
      break;
    }
  }
  vq_sptr<zi_array> keys = keyframes_ ? keyframes_ : zi_array::create();
  return with_keys(zi_array::insert(keys.get(), keyframe.get(), position));
}

// An existing key keeps its kind and notes and only gets the new value, while a new key starts
// with kind 1 and empty notes.
vq_sptr<zi_pin> zi_animpin::_set_value(const vq_sptr<zi_context>& context, const vq_sptr<zi_value>& value) const {
  const uint64_t same = key_index_at(time_of(context));
  if (same != ~0ull) return _set_keyframe_value(same, context, value);
  return _add_keyframe(context, value, 1, zi_string::create(nullptr));
}

// The key also takes the context's time but keeps its index. Nothing sorts the array again, so the
// time must stay between those of the neighbouring keys.
vq_sptr<zi_animpin> zi_animpin::_set_keyframe_value(uint64_t index, const vq_sptr<zi_context>& context,
                                                    const vq_sptr<zi_value>& value) const {
  zi_keyframe* old = key(index);
  if (old == nullptr) return with_keys(keyframes_);
  return replace_key(index, zi_keyframe::create(time_of(context), value, old->_interpolation(), old->_notes()));
}

// Reorders the keys but keeps the set of times: the values change places and the times stay in
// order. to is an insertion point counted before the removal, so moving key 0 of A, B, C, D to 2
// gives B, A, C, D.
vq_sptr<zi_animpin> zi_animpin::_move_keyframe(uint64_t from, uint64_t to) const {
  zi_keyframe* moving = key(from);
  if (moving == nullptr) return with_keys(keyframes_);
  vq_sptr<zi_array> keys = zi_array::insert(keyframes_.get(), moving, to);
  if (!keys) return {};
  // Inserting below from has pushed the original up by one, so it is removed at from + 1 in that
  // case.
  keys = zi_array::remove_at(keys.get(), to < from ? from + 1 : from);
  // Re-time: each key on the way takes the time of the one before it in the walk.
  const uint64_t distance = to > from ? to - from : from - to;
  // Moving up, the key ends at to - 1, so distance steps cover the range. Moving down it ends at
  // to itself, which takes one more: from 2 to 0 the walk visits 2, 1 and 0.
  const uint64_t steps = to <= from ? distance + 1 : distance;
  // The walk starts with the moved key's own time, which the key now at from takes over. Each
  // later key gets its predecessor's old time, and the moved key comes last.
  double carried = moving->_time();
  uint64_t position = from;
  // Positions past either end of the array hold no key: the walk stops there.
  for (uint64_t step = 0; step < steps && keys && position < keys->_count(); ++step) {
    vq_sptr<zi_keyframe> there = vq_query<zi_keyframe>(keys->_element(position));
    if (there) {
      const double old_time = there->_time();
      vq_sptr<zi_keyframe> retimed =
          zi_keyframe::create(carried, there->_value(), there->_interpolation(), there->_notes());
      keys = zi_array::insert(zi_array::remove_at(keys.get(), position).get(), retimed.get(), position);
      carried = old_time;
    }
    // Walking down to index 0 wraps position on the last step, but by then the steps have run out.
    position = to > from ? position + 1 : position - 1;
  }
  return keys ? with_keys(keys) : nullptr;
}

vq_sptr<zi_animpin> zi_animpin::_remove_keyframe(const vq_sptr<zi_context>& context) const {
  const uint64_t same = key_index_at(time_of(context));
  // With no key at that time the result is a new pin with the same keys.
  if (same == ~0ull) return with_keys(keyframes_);
  return _remove_keyframe_at(same);
}

vq_sptr<zi_animpin> zi_animpin::_remove_keyframe_at(uint64_t index) const {
  if (!keyframes_) return with_keys(keyframes_);
  return with_keys(zi_array::remove_at(keyframes_.get(), index));
}

vq_sptr<zi_animpin> zi_animpin::_set_interpolation(vq_interpolation kind, const vq_sptr<zi_context>& context) const {
  const double t = time_of(context);
  const uint64_t same = key_index_at(t);
  // With no key at this time, one is added that holds the curve's current value there, so the kind
  // has a key to belong to.
  if (same == ~0ull) return _add_keyframe(context, _value(context), kind, zi_string::create(nullptr));
  // Retyping a key never moves it, however near the context's time lies.
  zi_keyframe* old = key(same);
  return replace_key(same, zi_keyframe::create(old->_time(), old->_value(), kind, old->_notes()));
}

vq_sptr<zi_animpin> zi_animpin::_set_interpolation_at(vq_interpolation kind, uint64_t index) const {
  zi_keyframe* old = key(index);
  if (old == nullptr) return with_keys(keyframes_);
  return replace_key(index, zi_keyframe::create(old->_time(), old->_value(), kind, old->_notes()));
}

vq_sptr<zi_string> zi_animpin::_keyframe_notes(uint64_t index) const {
  zi_keyframe* k = key(index);
  return k ? k->_notes() : nullptr;
}

// Time and kind come from the old key, so the order of the keys can't change.
vq_sptr<zi_animpin> zi_animpin::_set_keyframe_value_and_notes(uint64_t index, const vq_sptr<zi_value>& value,
                                                              const vq_sptr<zi_string>& notes) const {
  zi_keyframe* old = key(index);
  if (old == nullptr) return with_keys(keyframes_);
  return replace_key(index, zi_keyframe::create(old->_time(), value, old->_interpolation(), notes));
}

// -- class declarations

namespace {
// Runs during static initialisation, before main, so zi_class::declare has to work that early. The
// bool exists only to give the lambda something to initialise.
[[maybe_unused]] const bool declared = [] {
  declare_plain<zi_keyframe>(
      "zi_keyframe", "zi_instance",
      vq_dict_of({{zi_instance::kClassNameKey(), zi_keyframe::kClassNameValue()},
                  {zi_keyframe::kTimeKey(), vq_value_of<double>({0.0})},
                  {zi_keyframe::kValueKey(), vq_value_of<double>({0.0})},
                  {zi_keyframe::kInterpolationKey(), vq_value_of<int>({0})},
                  {zi_keyframe::kNotesKey(), zi_string::create(nullptr)},
                  {zi_keyframe::kTangentInKey(), zero_pair()},
                  {zi_keyframe::kTangentOutKey(), zero_pair()}}));
  // The default pin has an empty key array, so it evaluates to the void value until keys are
  // added.
  declare_plain<zi_animpin>("zi_animpin", "zi_pin",
                            vq_dict_of({{zi_instance::kClassNameKey(), zi_animpin::kClassNameValue()},
                                        {zi_pin::kNameKey(), zi_string::create("(void)value")},
                                        {zi_animpin::kKeyFramesKey(), zi_array::create()},
                                        {zi_pin::kRangeKey(), zero_pair()}}));
  return true;
}();
}  // namespace
