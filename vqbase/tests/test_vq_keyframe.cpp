// Keyframes and animated pins: evaluation, sampling and key edits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect_fixtures.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_keyframe.h"

namespace {

using effects::context_at;

// One key in a pin written out by hand. As the tests use them, kind 0 holds its value, 1 is linear
// and 2 is smooth; the kind belongs to the segment that starts at the key, and a smooth segment
// also looks at the kind of the key that ends it.
struct key_spec {
  double time;
  double value;
  vq_interpolation kind;
};

vq_sptr<zi_value> f64(double v) { return vq_value_of<double>({v}); }

vq_sptr<zi_animpin> pin_of(std::initializer_list<key_spec> keys) {
  // The array is built from bare pointers, so kept must hold a reference to every keyframe until
  // zi_array::create has been given the list.
  std::vector<vq_sptr<zi_keyframe>> kept;
  std::vector<zi_object*> items;
  for (const key_spec& k : keys) {
    kept.push_back(zi_keyframe::create(k.time, f64(k.value), k.kind));
    items.push_back(kept.back().get());
  }
  // Every pin made here gets the range 0 to 100, even where a test puts keys at -1 or 103; tests
  // that check the range build their own pin.
  return zi_animpin::create(zi_string::create("(double)level"), zi_array::create(items.data(), items.size()),
                            vq_value_of<double>({0.0, 100.0}));
}

// The index counts entries of the pin's array, so an entry that is not a keyframe would take up a
// number too.
vq_sptr<zi_keyframe> key_at(const vq_sptr<zi_animpin>& pin, uint64_t index) {
  return vq_query<zi_keyframe>(pin->_keyframes()->_element(index));
}

// "time:value" of every key, for comparing whole key lists.
std::string keys_text(const vq_sptr<zi_animpin>& pin) {
  std::string out;
  vq_sptr<zi_array> keys = pin->_keyframes();
  // A pin without an array gives the empty string, the same text as a pin with no keys.
  for (uint64_t i = 0; keys && i < keys->_count(); ++i) {
    vq_sptr<zi_keyframe> k = key_at(pin, i);
    char line[64];
    // Only the first element of a value is printed, and %g keeps six significant digits: 10.0004
    // shows in full, while 10.00004 would read as 10. Times in these tests have to differ within
    // those digits to be told apart.
    std::snprintf(line, sizeof line, "%s%g:%g", i ? " " : "", k->_time(), k->_value()->element_as<double>(0));
    out += line;
  }
  return out;
}

// Anything that is not a value object gives NAN, which equals nothing, so the comparison in the
// test fails instead of a null pointer being read.
double number(const vq_sptr<zi_object>& value, unsigned long element = 0) {
  vq_sptr<zi_value> v = vq_query<zi_value>(value);
  return v ? v->element_as<double>(element) : NAN;
}

TEST(AnimatedPin, LinearKeysInterpolateAndKeyTimesGiveTheStoredValue) {
  vq_sptr<zi_animpin> pin = pin_of({{0, 0.0, 1}, {10, 10.0, 1}});
  // A quarter of the way from 0 at 0 s to 10 at 10 s, hence 2.5.
  vq_sptr<zi_value> middle = pin->_value(context_at(2.5));
  EXPECT_EQ(middle->_type(), vq_type_float64);
  EXPECT_DOUBLE_EQ(middle->element_as<double>(0), 2.5);
  // Within 0.0001 of 10: the second key's own value object.
  EXPECT_EQ(pin->_value(context_at(10.0004)).get(), key_at(pin, 1)->_value().get());
}

TEST(AnimatedPin, TypesAreKeptOutsideTheKeysAndBetweenThemValuesBecomeDoubles) {
  vq_sptr<zi_animpin> pin = zi_animpin::create(
      zi_string::create("(int32)count"),
      vq_array_of({zi_keyframe::create(1, vq_value_of<int>({4}), 1), zi_keyframe::create(3, vq_value_of<int>({8}), 1)}),
      nullptr);
  // The keys are 4 at 1 s and 8 at 3 s. Times 0 and 5 lie outside them and 3 is on a key, so those
  // give a stored int32; only 2 s is interpolated, to 4 + (8 - 4) / 2 = 6 as a double.
  struct {
    double time;
    vq_type type;
    double value;
  } cases[] = {{0.0, vq_type_int32, 4}, {2.0, vq_type_float64, 6}, {5.0, vq_type_int32, 8}, {3.0, vq_type_int32, 8}};
  for (const auto& c : cases) {
    vq_sptr<zi_value> v = pin->_value(context_at(c.time));
    EXPECT_EQ(v->_type(), c.type) << c.time;
    EXPECT_DOUBLE_EQ(v->element_as<double>(0), c.value) << c.time;
  }
}

TEST(AnimatedPin, HoldKeyKeepsItsValueUpToTheNextKey) {
  // At 0.9 a linear first key would give 4.6; the kind of the key that starts the segment decides,
  // so the linear second key has no say.
  vq_sptr<zi_animpin> pin = pin_of({{0, 1.0, 0}, {1, 5.0, 1}});
  EXPECT_DOUBLE_EQ(pin->_value(context_at(0.9))->element_as<double>(0), 1.0);
}

TEST(AnimatedPin, SmoothVectorKeysSolveEachElementOnItsOwn) {
  std::vector<vq_sptr<zi_object>> keys;
  const double first[] = {0, 1, 0, 1};
  // The elements run 0, 1, 0, 1 and 10, 20, 10, 20. The second is always ten times the first plus
  // ten, which lets the checks below compare one curve with the other.
  for (int i = 0; i < 4; ++i) keys.push_back(zi_keyframe::create(i, vq_value_of<double>({first[i], 10 * first[i] + 10}), 2));
  vq_sptr<zi_animpin> pin =
      zi_animpin::create(zi_string::create("(vec2)p"), vq_array_of({keys[0], keys[1], keys[2], keys[3]}), nullptr);
  // Catmull-Rom slopes are zero at the middle keys, so the middle segment is symmetric.
  vq_sptr<zi_value> v = pin->_value(context_at(1.5));
  // At 1.5 s the value is halfway from (1, 20) to (0, 10). With flat slopes at both ends that is
  // the plain average, 0.5 and 15.
  ASSERT_EQ(v->_count(), 2u);
  EXPECT_NEAR(v->element_as<double>(0), 0.5, 1e-12);
  EXPECT_NEAR(v->element_as<double>(1), 15.0, 1e-12);
  // The first segment leaves its first key along the chord; the second element follows the first.
  vq_sptr<zi_value> early = pin->_value(context_at(0.25));
  // The weights of the two end values add up to one and slopes ignore a constant offset, so the
  // relation between the elements holds at any time, not only at keys.
  EXPECT_NEAR(early->element_as<double>(1), 10 * early->element_as<double>(0) + 10, 1e-12);
}

// Keys 0, 1, 0, 1 at 0..3 s: a quarter into a one-second segment the Hermite
// weights are h00 = 0.84375, h10 = 0.140625, h01 = 0.15625, h11 = -0.046875.
TEST(AnimatedPin, SmoothSlopesDependOnTheKindsAtBothEndsOfASegment) {
  // The chord is 1 in the first segment and -1 in the second; a smooth middle key has slope 0,
  // since its neighbours are equal. First row: 0.140625 * 1 + 0.15625 * 1 = 0.296875. Linear to
  // smooth: 0.84375 - 0.140625 = 0.703125. Smooth to linear: 0.84375 + 0.046875 = 0.890625.
  struct {
    const char* what;
    vq_interpolation second, third;
    double time, expected;
  } cases[] = {
      {"first segment: chord out of the first key, flat into a smooth one", 2, 2, 0.25, 0.296875},
      {"first segment into a linear key: the chord both ends", 1, 2, 0.25, 0.25},
      {"smooth to smooth: Catmull-Rom slopes, both flat", 2, 2, 1.25, 0.84375},
      {"linear to smooth: leaves along the chord", 1, 2, 1.25, 0.703125},
      {"smooth to linear: arrives along the chord", 2, 1, 1.25, 0.890625},
      {"hold key", 0, 2, 1.25, 1.0},
  };
  for (const auto& c : cases) {
    // The outer keys stay smooth in every case, so a difference between rows comes from the two
    // middle kinds alone.
    vq_sptr<zi_animpin> pin = pin_of({{0, 0, 2}, {1, 1, c.second}, {2, 0, c.third}, {3, 1, 2}});
    EXPECT_NEAR(pin->_value(context_at(c.time))->element_as<double>(0), c.expected, 1e-12) << c.what;
  }
}

// Segments once solved are remembered: pins with the same key layout asked in
// turn, and a pin edited between frames, must each give their own curve.
TEST(AnimatedPin, PinsAskedInTurnAndEditedPinsKeepTheirOwnCurves) {
  // Smooth to smooth from (1, y) to (2, 0), with 0 before and 1 after: at 1.25
  // the slope out is flat and the slope in (1 - y) / 2.
  auto expected = [](double y) {
    // A quarter into the segment, the end value 0 and the flat slope out drop their terms, leaving
    // h00 * y + h11 * (1 - y) / 2. For y = 3 that is 2.53125 + 0.046875 = 2.578125.
    const double s = 0.25;
    return (2 * s * s * s - 3 * s * s + 1) * y + (s * s * s - s * s) * (1 - y) / 2;
  };
  std::vector<vq_sptr<zi_animpin>> pins;
  // Times and kinds are the same in all six pins and only the value at 1 s differs, so a
  // remembered segment matched on its layout alone would hand one pin the curve of another.
  for (int i = 0; i < 6; ++i) pins.push_back(pin_of({{0, 0, 2}, {1, double(i), 2}, {2, 0, 2}, {3, 1, 2}}));
  // From the second round on, each pin is asked again after the five others have been solved in
  // between.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 6; ++i)
      EXPECT_NEAR(pins[i]->_value(context_at(1.25))->element_as<double>(0), expected(i), 1e-12) << i;
  }
  // The edit keeps the key's time and changes its value from 3 to 8. Both pins are then asked, the
  // edited one first, to show that neither answer leaks into the other.
  vq_sptr<zi_animpin> edited = pins[3]->_set_keyframe_value(1, context_at(1), f64(8));
  EXPECT_NEAR(edited->_value(context_at(1.25))->element_as<double>(0), expected(8), 1e-12);
  EXPECT_NEAR(pins[3]->_value(context_at(1.25))->element_as<double>(0), expected(3), 1e-12);
}

TEST(AnimatedPin, FiveElementValuesWarnAndGiveTheVoidValue) {
  vq_sptr<zi_animpin> pin = zi_animpin::create(
      zi_string::create("(void)value"),
      vq_array_of({zi_keyframe::create(0, vq_value_of<double>({1, 2, 3, 4, 5}), 1),
                   zi_keyframe::create(1, vq_value_of<double>({1, 2, 3, 4, 5}), 1)}),
      nullptr);
  // The capture has to start before the call that interpolates, and it is closed before the checks
  // so that their own output is not swallowed.
  testing::internal::CaptureStderr();
  vq_sptr<zi_value> v = pin->_value(context_at(0.5));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(v->_type(), vq_type_void);
  // The wording of the warning is part of what is tested; changing the message breaks this line.
  EXPECT_NE(err.find("warning: interpolation error, using default value"), std::string::npos) << err;
  // At a key the stored value still comes back.
  EXPECT_EQ(pin->_value(context_at(1))->_count(), 5u);
}

TEST(AnimatedPin, EmptyPinsAndMissingContextsGiveTheVoidValueSilently) {
  vq_sptr<zi_animpin> empty = zi_animpin::create(zi_string::create("(double)x"), zi_array::create(), nullptr);
  vq_sptr<zi_animpin> keyed = pin_of({{0, 1.0, 1}});
  // One capture spans both calls: a pin without keys and a missing context are ordinary cases,
  // unlike the five-element value above, and must print nothing.
  testing::internal::CaptureStderr();
  EXPECT_EQ(empty->_value(context_at(1))->_type(), vq_type_void);
  EXPECT_EQ(keyed->_value(nullptr)->_type(), vq_type_void);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(AnimatedPin, EntriesThatAreNotKeyframesAreSkipped) {
  vq_sptr<zi_animpin> pin = zi_animpin::create(
      zi_string::create("(double)x"),
      vq_array_of({zi_keyframe::create(0, f64(0), 1), zi_string::create("stray"), zi_keyframe::create(4, f64(8), 1)}),
      nullptr);
  // Halfway from 0 at 0 s to 8 at 4 s. The string between the two keys must neither end the
  // segment nor count as a key.
  EXPECT_DOUBLE_EQ(pin->_value(context_at(2))->element_as<double>(0), 4.0);
}

TEST(AnimatedPin, KeyTimeToleranceIsRelativeButCappedAtOneMillisecond) {
  EXPECT_TRUE(vq_key_time_equal(10.0, 10.0004));
  EXPECT_FALSE(vq_key_time_equal(10.0, 10.002));
  // At one hour the relative rule alone would merge keys a third of a second apart.
  EXPECT_FALSE(vq_key_time_equal(3600.0, 3600.36));
  // These are 40 ms apart, over the cap of one millisecond, while the next pair is 0.9 ms apart
  // and counts as the same time.
  EXPECT_FALSE(vq_key_time_equal(3600.0, 3600.04));
  EXPECT_TRUE(vq_key_time_equal(3600.0, 3600.0009));
  // Adding a key replaces one at an equal time, so a count of two shows that the edit uses the
  // capped rule as well.
  vq_sptr<zi_animpin> pin = pin_of({{3600.0, 1, 1}})->_add_keyframe(context_at(3600.04), f64(2), 1, nullptr);
  EXPECT_EQ(pin->_keyframes()->_count(), 2u);
}

TEST(AnimatedPin, AddKeyframeReplacesInsertsOrAppends) {
  vq_sptr<zi_animpin> pin = pin_of({{0, 0, 1}, {10, 10, 1}});
  struct {
    double time;
    const char* keys;
  } cases[] = {
      {10.0004, "0:0 10.0004:99 "},  // within the tolerance: replaced at its index
      {5, "0:0 5:99 10:10 "},
      {12, "0:0 10:10 12:99 "},
      {-1, "-1:99 0:0 10:10 "},
  };
  // Edits return a new pin, so each case starts from the same two keys whatever the earlier ones
  // did.
  for (const auto& c : cases) {
    vq_sptr<zi_animpin> edited = pin->_add_keyframe(context_at(c.time), f64(99), 2, zi_string::create("n"));
    // keys_text puts no space after the last key; the one added here matches the trailing space in
    // the expected texts.
    EXPECT_EQ(keys_text(edited) + " ", c.keys) << c.time;
  }
  EXPECT_EQ(keys_text(pin), "0:0 10:10");  // the original is unchanged
}

TEST(AnimatedPin, SetValueAddsALinearKeyOrReplacesTheKeyAtThatTime) {
  vq_sptr<zi_animpin> pin = zi_animpin::create(
      zi_string::create("(double)x"),
      vq_array_of({zi_keyframe::create(0, f64(0), 1), zi_keyframe::create(10, f64(10), 2, zi_string::create("peak"))}),
      vq_value_of<double>({0.0, 50.0}));
  // _set_value is not declared to return an animated pin, so the result has to be queried for one
  // before its keys can be read.
  vq_sptr<zi_animpin> added = vq_query<zi_animpin>(pin->_set_value(context_at(4), f64(7)));
  ASSERT_TRUE(added);
  EXPECT_EQ(keys_text(added), "0:0 4:7 10:10");
  EXPECT_EQ(key_at(added, 1)->_interpolation(), 1);
  // A key added this way has empty notes rather than null ones; a key made from a dictionary
  // without notes gives null.
  EXPECT_STREQ(key_at(added, 1)->_notes()->_characters(), "");
  EXPECT_EQ(added->_range()->element_as<double>(1), 50.0);
  EXPECT_STREQ(added->_name()->_characters(), "(double)x");

  // 10.0005 falls within the tolerance of the key at 10. That key takes the new time and value but
  // keeps its smooth kind and its notes.
  vq_sptr<zi_animpin> replaced = vq_query<zi_animpin>(pin->_set_value(context_at(10.0005), f64(3)));
  EXPECT_EQ(keys_text(replaced), "0:0 10.0005:3");
  EXPECT_EQ(key_at(replaced, 1)->_interpolation(), 2);
  EXPECT_STREQ(key_at(replaced, 1)->_notes()->_characters(), "peak");
  // Starting from ones means the zeros checked below must have been copied from the key's tangent.
  double tangent[2] = {1, 1};
  zi_value::copy_values(key_at(replaced, 1)->_tangent_in().get(), vq_type_float64, 0, tangent, 2);
  EXPECT_EQ(tangent[0], 0.0);
  EXPECT_EQ(tangent[1], 0.0);
}

TEST(AnimatedPin, SetInterpolationWithoutAKeyAddsOneHoldingTheCurrentValue) {
  vq_sptr<zi_animpin> pin = pin_of({{0, 0, 1}, {10, 10, 1}});
  // No key lies at 2.5, so one is made from the value the curve has there, 2.5, and only its kind
  // comes from the argument.
  vq_sptr<zi_animpin> edited = pin->_set_interpolation(0, context_at(2.5));
  EXPECT_EQ(keys_text(edited), "0:0 2.5:2.5 10:10");
  EXPECT_EQ(key_at(edited, 1)->_interpolation(), 0);
  EXPECT_EQ(key_at(pin->_set_interpolation(3, context_at(10)), 1)->_interpolation(), 3);
  // A key found within the tolerance keeps its own time.
  const vq_sptr<zi_animpin> retyped = pin->_set_interpolation(2, context_at(10.0005));
  // Compare _set_value, which moves the key it replaces to the time asked for, 10.0005.
  EXPECT_EQ(key_at(retyped, 1)->_time(), 10.0);
  EXPECT_EQ(key_at(retyped, 1)->_interpolation(), 2);
  EXPECT_EQ(key_at(pin->_set_interpolation_at(0, 0), 0)->_interpolation(), 0);
}

TEST(AnimatedPin, MoveKeyframeMovesContentsAndKeepsTheTimes) {
  // Values start at 100 so that contents cannot be mistaken for times: after a move the times
  // still read 0, 1, 2, 3 and only the values change places.
  vq_sptr<zi_animpin> pin = pin_of({{0, 100, 1}, {1, 101, 1}, {2, 102, 1}, {3, 103, 1}});  // A B C D
  // The target is counted before the key is taken out, and the key lands in front of the one that
  // was there: B moved to 3 goes before D, not after it.
  EXPECT_EQ(keys_text(pin->_move_keyframe(1, 3)), "0:100 1:102 2:101 3:103");              // A C B D
  EXPECT_EQ(keys_text(pin->_move_keyframe(2, 0)), "0:102 1:100 2:101 3:103");              // C A B D
  EXPECT_EQ(keys_text(pin->_move_keyframe(9, 0)), keys_text(pin));                         // no key there
  // A target past the end moves the key to the end and stops at the last key.
  EXPECT_EQ(keys_text(pin->_move_keyframe(1, ~0ull)), "0:100 1:102 2:103 3:101");
}

TEST(AnimatedPin, RemoveAndIndexEditsLeaveOtherKeysAlone) {
  vq_sptr<zi_animpin> pin = pin_of({{0, 0, 1}, {5, 5, 1}, {10, 10, 1}});
  // 5.0002 is close enough to remove the key at 5, whereas 6 in the next check matches no key and
  // leaves the list as it was.
  EXPECT_EQ(keys_text(pin->_remove_keyframe(context_at(5.0002))), "0:0 10:10");
  EXPECT_EQ(keys_text(pin->_remove_keyframe(context_at(6))), keys_text(pin));
  EXPECT_EQ(keys_text(pin->_remove_keyframe_at(0)), "5:5 10:10");
  // Setting a value by index also moves the key to the context's time, here from 10 to 11. The
  // variant that sets notes takes no context and leaves the time alone.
  EXPECT_EQ(keys_text(pin->_set_keyframe_value(2, context_at(11), f64(1))), "0:0 5:5 11:1");
  vq_sptr<zi_animpin> noted = pin->_set_keyframe_value_and_notes(1, f64(6), zi_string::create("beat"));
  EXPECT_EQ(keys_text(noted), "0:0 5:6 10:10");
  EXPECT_STREQ(noted->_keyframe_notes(1)->_characters(), "beat");
  // An index past the last key is no error: reading notes gives null, and the edit below returns
  // the same keys.
  EXPECT_EQ(noted->_keyframe_notes(7), nullptr);
  EXPECT_EQ(keys_text(pin->_set_keyframe_value(7, context_at(1), f64(1))), keys_text(pin));
}

TEST(AnimatedPin, SegmentValuesSpanOneSegmentOrRepeatAnEndKey) {
  vq_sptr<zi_animpin> pin = pin_of({{0, 0, 1}, {4, 8, 1}});
  // Segment 1 runs from the first key to the second; 0 is the stretch before the first key and 2
  // the one after the last. Three samples fall at 0, 2 and 4 s.
  vq_sptr<zi_array> inside = pin->_segment_values(1, 3);
  ASSERT_EQ(inside->_count(), 3u);
  EXPECT_DOUBLE_EQ(number(inside->_element(0)), 0);
  EXPECT_DOUBLE_EQ(number(inside->_element(1)), 4);  // the sample at 2 s
  EXPECT_DOUBLE_EQ(number(inside->_element(2)), 8);
  vq_sptr<zi_array> before = pin->_segment_values(0, 3);
  // Comparing pointers shows that each entry is the key's own value object, not an equal copy.
  for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(before->_element(i).get(), key_at(pin, 0)->_value().get());
  // A request for one sample is raised to two.
  EXPECT_EQ(pin->_segment_values(2, 1)->_count(), 2u);
}

TEST(AnimatedPin, ValuesFillEveryEntryUpToTheEndTime) {
  vq_sptr<zi_animpin> pin = pin_of({{0, 0, 1}, {10, 10, 1}});
  vq_sptr<zi_array> values = pin->_values(context_at(0), context_at(10), 5);
  ASSERT_EQ(values->_count(), 5u);
  // The step is the span divided by count - 2, so 10 / 3 s here. The end time is reached at the
  // fourth entry and the fifth repeats it; spacing of 2.5 s would be wrong.
  const double expected[] = {0, 10.0 / 3, 20.0 / 3, 10, 10};
  for (uint64_t i = 0; i < 5; ++i) EXPECT_NEAR(number(values->_element(i)), expected[i], 1e-12) << i;
  // Counts below two are raised to two, so callers must size their buffers by the count that comes
  // back.
  EXPECT_EQ(pin->_values(context_at(0), context_at(10), 0)->_count(), 2u);
  EXPECT_EQ(pin->_values(context_at(0), context_at(10), 1)->_count(), 2u);
}

TEST(AnimatedPin, ValuesCoverStretchesBeforeAndAfterTheKeys) {
  vq_sptr<zi_animpin> pin = pin_of({{2, 20, 1}, {4, 40, 1}});
  vq_sptr<zi_array> values = pin->_values(context_at(0), context_at(6), 7);
  ASSERT_EQ(values->_count(), 7u);
  // No entry may be left null, although the range starts two seconds before the first key and ends
  // two after the last; the outer entries take the nearest key's value.
  for (uint64_t i = 0; i < 7; ++i) EXPECT_TRUE(values->_element(i)) << i;
  EXPECT_DOUBLE_EQ(number(values->_element(0)), 20);
  EXPECT_DOUBLE_EQ(number(values->_element(6)), 40);
}

TEST(AnimatedPin, ValuesOfABackwardRangeStayEmpty) {
  // The end lies before the start: the array still has the four entries asked for, but each of
  // them is null.
  vq_sptr<zi_array> values = pin_of({{0, 0, 1}, {10, 10, 1}})->_values(context_at(8), context_at(2), 4);
  ASSERT_EQ(values->_count(), 4u);
  for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(values->_element(i), nullptr);
}

// Numbers sampled into a buffer are exactly what _values gives, slot by slot.
void expect_samples_match_values(const vq_sptr<zi_animpin>& pin, double t0, double t1, int32_t count) {
  SCOPED_TRACE(testing::Message() << t0 << " .. " << t1 << " x" << count);
  const vq_sptr<zi_array> values = pin->_values(context_at(t0), context_at(t1), count);
  // The buffer is sized from the array because counts of 0 and 1 give two entries. Each slot is
  // filled with values no pin here produces, present with 99 elements, so a slot left unwritten
  // fails the comparison.
  std::vector<zi_animpin::sample> samples(values->_count(), zi_animpin::sample{true, 99, {7, 7, 7, 7}});
  pin->_sample_values(context_at(t0), context_at(t1), count, samples.data());
  for (uint64_t i = 0; i < values->_count(); ++i) {
    const vq_sptr<zi_value> value = vq_query<zi_value>(values->_element(i));
    // A null entry in the array must appear as a slot marked not present; its count and elements
    // are then not compared.
    ASSERT_EQ(samples[i].present, bool(value)) << i;
    if (!value) continue;
    ASSERT_EQ(samples[i].count, value->_count()) << i;
    // Elements are given for values of one to four of them.
    for (uint64_t e = 0; e < (value->_count() <= 4 ? value->_count() : 0); ++e)
      EXPECT_EQ(samples[i].elements[e], value->element_as<double>(e)) << i << "/" << e;
  }
}

vq_sptr<zi_animpin> pin_of_values(const std::vector<std::pair<double, vq_sptr<zi_value>>>& keys,
                                  vq_interpolation kind) {
  // kept holds plain objects because a value may join the keyframes. It may reallocate while
  // growing, since items points at the objects themselves and not at slots of kept.
  std::vector<vq_sptr<zi_object>> kept;
  std::vector<zi_object*> items;
  for (const auto& [time, value] : keys) {
    kept.push_back(zi_keyframe::create(time, value, kind));
    items.push_back(kept.back().get());
  }
  // An entry that is no keyframe is skipped by both.
  if (keys.size() > 2) items.insert(items.begin() + 1, (kept.emplace_back(f64(5))).get());
  return zi_animpin::create(zi_string::create("(double)level"), zi_array::create(items.data(), items.size()),
                            nullptr);
}

TEST(AnimatedPin, SampledNumbersEqualValuesOverInterpolationsAndSpans) {
  // Besides the kinds, these cover an empty pin, a single key, vectors, integers, and five
  // elements, where interpolation gives the void value but a key still gives its stored one.
  const std::vector<vq_sptr<zi_animpin>> pins = {
      pin_of({{0, 0, 1}, {10, 10, 1}}),
      pin_of({{1, 3, 0}, {2, -1, 0}, {6, 4, 0}}),
      pin_of({{0, 0, 2}, {1, 5, 3}, {2.5, -2, 2}, {4, 8, 1}, {9, 1, 0}}),
      pin_of({}),
      pin_of({{3, 7, 2}}),
      pin_of_values({{0, vq_value_of<double>({0, 1})}, {2, vq_value_of<double>({4, -3})},
                     {5, vq_value_of<double>({1, 2})}, {7, vq_value_of<double>({9, 9})}},
                    2),
      pin_of_values({{0, vq_value_of<int>({1, 2, 3})}, {4, vq_value_of<int>({5, 6, 7})}}, 1),
      pin_of_values({{0, vq_value_of<double>({1, 2, 3, 4, 5})}, {4, vq_value_of<double>({5, 6, 7, 8, 9})}}, 1),
  };
  // The spans include counts raised to two, a range reaching past the keys on both sides, one of
  // zero length at 4 s and a backward one whose entries stay null.
  struct span {
    double t0, t1;
    int32_t count;
  } spans[] = {{0, 10, 5}, {0, 10, 0}, {-2, 12, 50}, {1.5, 3.25, 7}, {4, 4, 3}, {8, 2, 4}, {0.3, 9.7, 333}};
  for (size_t p = 0; p < pins.size(); ++p) {
    SCOPED_TRACE(testing::Message() << "pin " << p);
    for (const span& s : spans) expect_samples_match_values(pins[p], s.t0, s.t1, s.count);
  }
}

TEST(AnimatedPin, CreationFromAPinKeysItsCurrentValue) {
  vq_sptr<zi_vpin> plain = zi_vpin::create(zi_string::create("(double)gain"), f64(3), vq_value_of<double>({-24.0, 12.0}));
  // The context gives the time of the single key and the plain pin its value; name and range carry
  // over, and the key is linear.
  vq_sptr<zi_animpin> pin = zi_animpin::create(plain, context_at(2));
  EXPECT_STREQ(pin->_name()->_characters(), "(double)gain");
  EXPECT_EQ(pin->_range()->element_as<double>(0), -24.0);
  EXPECT_EQ(keys_text(pin), "2:3");
  EXPECT_EQ(key_at(pin, 0)->_interpolation(), 1);
  // Without a context the key is placed at time 0, unlike asking a keyed pin for its value, which
  // gives the void value.
  EXPECT_EQ(keys_text(zi_animpin::create(plain, nullptr)), "0:3");
}

TEST(Keyframe, ClassRecordsKeepTheGivenDictionary) {
  // The class name entry tells create_instance what to make. Value, kind and notes are left out on
  // purpose to show what a key reports for them: null, 0 and null.
  vq_sptr<zi_dict> state = vq_dict_of({{zi_instance::kClassNameKey(), zi_keyframe::kClassNameValue()},
                                       {zi_keyframe::kTimeKey(), f64(2)}});
  vq_sptr<zi_keyframe> key = vq_query<zi_keyframe>(zi_class::create_instance(state));
  ASSERT_TRUE(key);
  // The key's state is the very dictionary passed in, not a copy of it.
  EXPECT_EQ(key->_state().get(), state.get());
  EXPECT_EQ(key->_time(), 2.0);
  EXPECT_EQ(key->_value(), nullptr);
  EXPECT_EQ(key->_interpolation(), 0);
  EXPECT_EQ(key->_notes(), nullptr);

  testing::internal::CaptureStdout();
  zi_keyframe::create(1.5, f64(2), 1, zi_string::create("note"))->_dump(7);
  // The number given to _dump comes first, then time, value, kind and notes; the spacing is
  // checked exactly.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " 7  1.5 2 1 note\n");
}

}  // namespace
