// Transitions on a real track (previous clip, transition, next clip): progress,
// eases, the pictures and amounts handed to the blend, the sound gains, and the
// contexts the neighbours are evaluated in.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "media_fixtures.h"
#include "picture_fixtures.h"
#include "sound_fixtures.h"
#include "timeline_fixtures.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_sound.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_transition.h"

using namespace timeline_fixtures;

namespace {

using T = zi_transition;

// One set of transition inputs. The defaults are a dissolve with a constant ease, curve 50
// (exponent 2) and opaque black. The cut is in seconds from the transition's begin, so 1.0 is the
// middle of a two-second span. Tests fill it by position, as in look{1, 0, 50, 0.0}, so the order
// of the fields matters.
struct look {
  int type = 0, speed = 0;
  double curve = 50, cut = 1.0;
  // Needs at least four entries: transition_of reads indices 0 to 3 without checking the size.
  std::vector<double> color = {0, 0, 0, 1};
  int color_active = 1;
};

// A transition whose inputs hold the look's values.
vq_sptr<zi_transition> transition_of(const look& l) {
  // Each value sits in a pin of its own, named by the key the transition looks it up under.
  vq_sptr<zi_array> inputs = vq_array_of({
      zi_vpin::create(T::kTransitionTypeKey(), integer(l.type)),
      zi_vpin::create(T::kEaseTypeKey(), integer(l.speed)),
      zi_vpin::create(T::kEaseCurveKey(), number(l.curve)),
      zi_vpin::create(T::kCutPointKey(), number(l.cut)),
      zi_vpin::create(T::kColorKey(), vq_value_of<double>({l.color[0], l.color[1], l.color[2], l.color[3]})),
      zi_vpin::create(T::kColorActiveKey(), integer(l.color_active)),
  });
  // Built by class name through the class factory instead of T::create, because T::create files
  // the entries it is given under "info" and leaves the parameters at their defaults.
  return vq_query<zi_transition>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), T::kClassNameValue()}, {T::kInputsKey(), inputs}})));
}

// Wraps the node as the output of a clip's graph and sets the clip's transition flag. The track is
// then what hands the node its two neighbours; the tests put no pins for them here.
vq_sptr<zi_clip> transition_clip(const vq_sptr<zi_pin>& node) {
  return zi_clip::create(vq_dict_of({{zi_clip::kGraphKey(), zi_graph::create(vq_dict_of({{zi_graph::kOutputKey(), node}}))},
                                     {zi_clip::kTransitionKey(), integer(1)}}));
}

// Two distinguishable neighbours and the track around the transition. The members are initialised
// in the order they are declared, so the pictures and sounds must stay above the clips built from
// them.
struct neighbours {
  vq_sptr<zi_image> prev_image = picture({0, 0, 2, 2}, 40), next_image = picture({0, 0, 2, 2}, 200);
  // The sound files do not exist. Tests using this fixture compare the sound objects and read the
  // gains from the mix's state, but read no samples.
  vq_sptr<zi_sound> prev_sound = zi_sound::create(text("/nonexistent/prev.wav"), {0, 30}, nullptr);
  vq_sptr<zi_sound> next_sound = zi_sound::create(text("/nonexistent/next.wav"), {0, 30}, nullptr);
  vq_sptr<zi_clip> prev = fixed_clip(zi_sample::create(prev_image, prev_sound));
  vq_sptr<zi_clip> next = fixed_clip(zi_sample::create(next_image, next_sound));

  // prev [0, 10], transition [10, 12], next [12, 20]; the sample at track time t.
  vq_sptr<zi_sample> at(const look& l, double t, const vq_sptr<zi_dict>& options = nullptr, bool disabled = false) const {
    // The disabled flag is put on the segment that holds the transition, not on the transition's
    // own inputs.
    vq_sptr<zi_track> tr =
        track({segment(prev, 0, 10), segment(transition_clip(transition_of(l)), 10, 12, 0, {{zi_segment::kDisabledKey(), integer(disabled)}}),
               segment(next, 12, 20)});
    return sample_of(tr->_value(context(t, options)));
  }
};

// A null value gives an empty vector, so a missing amount or gain fails the size check in
// expect_near instead of crashing the test.
std::vector<double> values(const vq_sptr<zi_value>& v) {
  std::vector<double> out;
  for (uint64_t i = 0; v && i < v->_count(); ++i) out.push_back(v->element_as<double>(i));
  return out;
}

// The colour matrix an image is drawn under (the identity for a plain image).
std::vector<double> matrix_of(const vq_sptr<zi_image>& image) {
  vq_sptr<zi_image_ops> ops = vq_query<zi_image_ops>(image);
  std::vector<double> m(16, 0.0);
  // Entries 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix.
  for (int i = 0; i < 4; ++i) m[i * 5] = 1;
  if (ops && ops->_color_transform()) m.assign(ops->_color_transform(), ops->_color_transform() + 16);
  return m;
}
// The picture beneath a tint, or the image itself when it carries no operations, so that both
// kinds can be compared by pointer with a neighbour's picture.
vq_sptr<zi_image> source_of(const vq_sptr<zi_image>& image) {
  vq_sptr<zi_image_ops> ops = vq_query<zi_image_ops>(image);
  return ops ? ops->_source() : image;
}

// The size assertion leaves only this helper, not the calling test, which goes on with its next
// check. It must come first, since the loop indexes both vectors by the size of got.
void expect_near(const std::vector<double>& got, const std::vector<double>& want, const std::string& where) {
  ASSERT_EQ(got.size(), want.size()) << where;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << where << " element " << i;
}

// The sRGB decoding curve: dip colours are given encoded, while the matrix holds linear values.
// For example 0.5 becomes about 0.214 and 0.2 about 0.033.
double to_linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Shaped values written out per ease, exponent e from the curve.
double shaped(double r, int speed, double curve) {
  // Curve 0 gives exponent 1, which leaves the ratio unshaped, 50 gives 2 and 100 gives 3; values
  // outside 0 to 100 are clamped.
  const double e = 1 + 2 * std::clamp(curve / 100, 0.0, 1.0);
  const double q = std::clamp(r, 0.0, 1.0);
  switch (speed) {
    // Returns r and not q: the constant ease is the one that may run below 0 and above 1.
    case 0: return r;
    case 1: return std::pow(q, e);
    case 2: return std::pow(q, 1 / e);
    // With q = 0.25 and e = 2 this is 0.0625 / (0.0625 + 0.5625) = 0.1. The divisor cannot be
    // zero, because q and 1 - q are not both zero.
    case 3: return std::pow(q, e) / (std::pow(q, e) + std::pow(1 - q, e));
    default: return q;
  }
}

TEST(Transition, EasesNamesAndExponents) {
  EXPECT_DOUBLE_EQ(T::eased(0.5, 1, 50), 0.25);
  EXPECT_NEAR(T::eased(0.5, 2, 50), std::sqrt(0.5), 1e-12);
  // The two-sided ease is symmetric, so the midpoint stays put: 0.25 / (0.25 + 0.25).
  EXPECT_DOUBLE_EQ(T::eased(0.5, 3, 50), 0.5);
  EXPECT_DOUBLE_EQ(T::eased(0.5, 1, 100), 0.125);  // e = 3
  EXPECT_DOUBLE_EQ(T::eased(0.5, 1, 250), 0.125);  // curve clamped at 100
  EXPECT_DOUBLE_EQ(T::eased(0.5, 1, -20), 0.5);    // e = 1
  EXPECT_DOUBLE_EQ(T::eased(-0.5, 0, 50), -0.5);   // constant does not clamp
  EXPECT_DOUBLE_EQ(T::eased(1.5, 1, 50), 1.0);
  EXPECT_DOUBLE_EQ(T::eased(-0.5, 2, 50), 0.0);
  EXPECT_DOUBLE_EQ(T::eased(0.3, 9, 50), 0.3);  // unknown ease: clamped, unshaped
  EXPECT_STREQ(T::type_name(1), "Dip To Color");
  // A number without a name of its own falls back to the general word.
  EXPECT_STREQ(T::type_name(7), "Transition");
  EXPECT_STREQ(T::ease_name(3), "Ease In, Ease Out");
}

TEST(Transition, DissolveAmountsAtTheQuartersOfTheSpan) {
  neighbours n;
  // The span is two seconds with the cut in its middle, so 10.5 is (10.5 - 10) / 2 = 0.25 of the
  // way.
  for (auto [t, q] : {std::pair{10.5, 0.25}, {11.0, 0.5}, {11.5, 0.75}}) {
    vq_sptr<zi_sample> s = n.at(look{}, t);
    ASSERT_TRUE(s);
    vq_sptr<zi_dict> blend = s->_video() ? s->_video()->_state() : nullptr;
    ASSERT_TRUE(blend) << t;
    vq_sptr<zi_array> images = blend->value_as<zi_array>(zi_image_blend::kImagesKey());
    vq_sptr<zi_array> amounts = blend->value_as<zi_array>(zi_image_blend::kAmountsKey());
    ASSERT_EQ(images->_count(), 2u);
    // The next clip comes first in the blend and the previous one second. Comparing pointers shows
    // that the neighbours' own pictures are handed on, not copies.
    EXPECT_EQ(images->_element(0).get(), static_cast<zi_object*>(n.next_image.get()));
    EXPECT_EQ(images->_element(1).get(), static_cast<zi_object*>(n.prev_image.get()));
    // An amount has four entries; the weight is carried by the last, and the first three stay at
    // 1. At a quarter the next clip weighs 0.25 and the previous 0.75.
    expect_near(values(vq_query<zi_value>(amounts->_element(0))), {1, 1, 1, q}, "next");
    expect_near(values(vq_query<zi_value>(amounts->_element(1))), {1, 1, 1, 1 - q}, "prev");
    // Summed, not laid over: weights adding up to one give the linear mix.
    EXPECT_EQ(blend->_value_for_key(zi_image_blend::kModesKey()).get(),
              static_cast<zi_object*>(vq_blend_mode_sum().get()));
  }
}

// Every type and ease at p = 0.25, 0.5, 0.75 (cut point in the middle of [10, 12]),
// with a half-transparent dip colour and with the colour switched off.
TEST(Transition, PicturesAndSoundsOfEveryTypeAndEase) {
  neighbours n;
  for (int type = 0; type <= 3; ++type)
    for (int speed = 0; speed <= 3; ++speed)
      for (int active = 0; active <= 1; ++active)
        for (double p : {0.25, 0.5, 0.75}) {
          look l{type, speed, 50, 1.0, {1.0, 0.5, 0.0, 0.5}, active};
          const std::string where = "type " + std::to_string(type) + " speed " + std::to_string(speed) + " active " +
                                    std::to_string(active) + " p " + std::to_string(p);
          // Maps p from 0..1 onto the two-second span, so p = 0.25 is track time 10.5.
          vq_sptr<zi_sample> s = n.at(l, 10 + 2 * p);
          ASSERT_TRUE(s && s->_video() && s->_audio()) << where;
          // The dip eases the distance from the cut, which falls from 1 to 0 and rises again: p =
          // 0.25 and p = 0.75 both give 0.5, and p = 0.5 gives 0.
          double q = shaped(type == 1 ? std::fabs(2 * p - 1) : p, speed, 50);
          // Type 3 runs backwards, and the reversal comes after the ease. At p = 0.25 with speed 1
          // that is 1 - 0.0625 = 0.9375; easing the reversed ratio would give 0.5625.
          if (type == 3) q = 1 - q;
          // In a dip one side sounds at a time, a being the previous clip's gain and b the next
          // one's. At p = 0.5 q is 0, so both are silent.
          const double a = p < 0.5 ? q : 0, b = p < 0.5 ? 0 : q;

          // Listed as next, then previous, the same order as the sounds in the mix. Types 2 and 3
          // keep one side silent throughout, while the dissolve's two gains add up to 1.
          std::vector<double> gains = type == 1 ? std::vector<double>{b, a}
                                      : type == 2 ? std::vector<double>{q, 0}
                                      : type == 3 ? std::vector<double>{0, q}
                                                  : std::vector<double>{q, 1 - q};
          vq_sptr<zi_dict> mix = s->_audio()->_state();
          vq_sptr<zi_array> sounds = mix->value_as<zi_array>(vq_sound_sounds_key());
          vq_sptr<zi_array> gain_values = mix->value_as<zi_array>(vq_sound_gains_key());
          ASSERT_TRUE(sounds && gain_values) << where;
          EXPECT_EQ(sounds->_element(0).get(), static_cast<zi_object*>(n.next_sound.get())) << where;
          EXPECT_EQ(sounds->_element(1).get(), static_cast<zi_object*>(n.prev_sound.get())) << where;
          // A gain holds four entries, all equal here.
          for (int i = 0; i < 2; ++i)
            expect_near(values(vq_query<zi_value>(gain_values->_element(i))), std::vector<double>(4, gains[i]), where);

          if (type == 0) continue;  // the dissolve has its own test
          // The side that is seen and tinted: the next clip for type 2, the previous one for type
          // 3, and for the dip whichever clip its half of the span belongs to.
          vq_sptr<zi_image> tinted_side = type == 2 ? n.next_image : type == 3 ? n.prev_image : p < 0.5 ? n.prev_image : n.next_image;
          vq_sptr<zi_image> other_side = tinted_side == n.prev_image ? n.next_image : n.prev_image;
          // With the colour switched off the picture is expected to fade through transparent
          // black, whatever colour the inputs hold.
          const std::vector<double> color = active ? l.color : std::vector<double>{0, 0, 0, 0};
          vq_sptr<zi_dict> blend = s->_video()->_state();
          vq_sptr<zi_array> images = blend->value_as<zi_array>(zi_image_blend::kImagesKey());
          vq_sptr<zi_array> amounts = blend->value_as<zi_array>(zi_image_blend::kAmountsKey());
          ASSERT_TRUE(images && amounts) << where;
          vq_sptr<zi_image> tinted = vq_query<zi_image>(images->_element(0));
          EXPECT_EQ(source_of(tinted).get(), tinted_side.get()) << where;
          EXPECT_EQ(images->_element(1).get(), static_cast<zi_object*>(other_side.get())) << where;
          // Each row scales a channel by q and adds the linear colour times 1 - q in its last
          // entry; the alpha row is left as it is. With type 2, speed 0 and p = 0.25, red becomes
          // 0.25 * red + 0.75, since the colour's red is 1.
          std::vector<double> m = {q, 0, 0, to_linear(color[0]) * (1 - q), 0, q, 0, to_linear(color[1]) * (1 - q),
                                   0, 0, q, to_linear(color[2]) * (1 - q), 0, 0, 0, 1};
          expect_near(matrix_of(tinted), m, where);
          // The opacity runs from the colour's own alpha at q = 0 to 1 at q = 1. With alpha 0.5
          // and q = 0.25 it is 0.5 + 0.5 * 0.25 = 0.625; with the colour off it is simply q.
          expect_near(values(vq_query<zi_value>(amounts->_element(0))), {1, 1, 1, color[3] + (1 - color[3]) * q}, where);
          // The hidden neighbour stays in the list, but with an amount of zero it adds nothing.
          expect_near(values(vq_query<zi_value>(amounts->_element(1))), {0, 0, 0, 0}, where);
          // Only the dissolve asks for summing; the other types leave the blend modes unset.
          EXPECT_FALSE(blend->_value_for_key(zi_image_blend::kModesKey())) << where;
        }
}

TEST(Transition, DipAtTheCutShowsTheColourAlone) {
  neighbours n;
  look dip{1, 0, 50, 1.0, {0.2, 0.4, 0.6, 0.5}, 1};
  vq_sptr<zi_sample> s = n.at(dip, 11.0);
  vq_sptr<zi_array> images = s->_video()->_state()->value_as<zi_array>(zi_image_blend::kImagesKey());
  vq_sptr<zi_image> tinted = vq_query<zi_image>(images->_element(0));
  EXPECT_EQ(source_of(tinted).get(), n.next_image.get());  // p = 0.5 is the second half
  std::vector<double> m = matrix_of(tinted);
  // At the cut q is exactly 0, so the picture's factor vanishes and only the colour's offset is
  // left.
  EXPECT_EQ(m[0], 0.0);
  EXPECT_NEAR(m[3], to_linear(0.2), 1e-12);
  vq_sptr<zi_array> amounts = s->_video()->_state()->value_as<zi_array>(zi_image_blend::kAmountsKey());
  // With q = 0 the opacity is the colour's alpha alone, 0.5 + 0.5 * 0.
  expect_near(values(vq_query<zi_value>(amounts->_element(0))), {1, 1, 1, 0.5}, "opacity of the colour");
  // Just before the cut the previous clip is the tinted one.
  vq_sptr<zi_sample> before = n.at(dip, 10.99);
  vq_sptr<zi_array> before_images = before->_video()->_state()->value_as<zi_array>(zi_image_blend::kImagesKey());
  EXPECT_EQ(source_of(vq_query<zi_image>(before_images->_element(0))).get(), n.prev_image.get());
}

// When the segment is disabled, one neighbour's picture is passed through untouched, while the
// sound still comes from a mix.
TEST(Transition, DisabledCutsHardAndStillMixesTheSound) {
  neighbours n;
  struct row {
    int type;
    double t;
    bool next_shown;
  };
  // Types 0 and 1 switch at the cut, track time 11, and the cut itself belongs to the next clip.
  // Types 2 and 3 ignore it: type 2 shows the next clip at 10.2 already, and type 3 still shows
  // the previous one at 11.9.
  for (row r : {row{0, 10.9, false}, {0, 11.0, true}, {1, 10.9, false}, {1, 11.1, true}, {2, 10.2, true}, {3, 11.9, false}}) {
    vq_sptr<zi_sample> s = n.at(look{r.type}, r.t, nullptr, true);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->_video().get(), (r.next_shown ? n.next_image : n.prev_image).get()) << r.type << " at " << r.t;
    EXPECT_TRUE(vq_query<zi_sound_mix>(s->_audio())) << r.type;
  }
}

TEST(Transition, AudioOnlyContextGivesNoPicture) {
  neighbours n;
  // The list of wanted media types names audio alone, so no blend may be built, though both
  // neighbours have pictures.
  vq_sptr<zi_sample> s = n.at(look{}, 10.5, vq_dict_of({{MediaTypesKey(), vq_array_of({MediaTypeAudio()})}}));
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->_video());
  EXPECT_TRUE(s->_audio());
}

TEST(Transition, NeighboursAreEvaluatedOnceAtTheirTimesWithTheFrameDuration) {
  // Declared ahead of the clips because they are given its address.
  recorder log;
  vq_sptr<zi_clip> prev = recording_clip("prev", &log), next = recording_clip("next", &log);
  // The neighbours start 3 and 5 seconds into their sources, so a mistaken offset shows up in the
  // recorded times.
  vq_sptr<zi_track> tr = track({segment(prev, 0, 10, 3), segment(transition_clip(transition_of(look{})), 10, 12),
                                segment(next, 12, 20, 5)});
  struct row {
    vq_sptr<zi_dict> options;
    double frame;
  };
  // The frame duration has three origins: 1001/30000 when nothing is said, 1/25 = 0.04 from a
  // timescale of 25, and the length of an explicit time range, 0.01.
  for (const row& r : {row{nullptr, 1001.0 / 30000.0}, {vq_dict_of({{zi_sample::kTimescaleKey(), number(25)}}), 0.04},
                       {vq_dict_of({{MediaTimeRangeKey(), range(10.5, 0.01)}}), 0.01}}) {
    // The recorder is shared by the rows, so the count below holds only if it starts empty.
    log.clear();
    ASSERT_TRUE(sample_of(tr->_value(context(10.5, r.options))));
    std::vector<call> calls = log.calls();
    // One call for each neighbour: picture and sound must come from the same evaluation.
    ASSERT_EQ(calls.size(), 2u);
    for (const call& c : calls) {
      // prev: (10 - 0) + 3 + 0.5; next: (10 - 12) + 5 + 0.5.
      const double want = c.tag == "prev" ? 13.5 : 3.5;
      EXPECT_DOUBLE_EQ(c.time, want) << c.tag;
      // The range handed down starts at the neighbour's own time, not at the track's 10.5, and
      // lasts one frame.
      std::vector<double> asked = doubles_at(c.dict.get(), MediaTimeRangeKey(), 2);
      EXPECT_DOUBLE_EQ(asked[0], want);
      EXPECT_DOUBLE_EQ(asked[1], r.frame);
      // The pins to the neighbours are meant for the transition alone and must not leak into the
      // contexts the neighbours see.
      EXPECT_FALSE(c.dict->_value_for_key(T::kPrevPinKey()));
      EXPECT_FALSE(c.dict->_value_for_key(T::kNextPinKey()));
    }
  }
}

TEST(Transition, CutPointAtTheEdgesAndFadesOutsideTheSpan) {
  neighbours n;
  // The fourth entry of the first amount, which is the next clip's weight.
  auto next_amount = [&](const look& l, double t) {
    vq_sptr<zi_sample> s = n.at(l, t);
    vq_sptr<zi_array> amounts = s->_video()->_state()->value_as<zi_array>(zi_image_blend::kAmountsKey());
    return vq_query<zi_value>(amounts->_element(0))->element_as<double>(3);
  };
  // Cut at the begin: the dissolve runs from 0.5 to 1 over the span.
  EXPECT_DOUBLE_EQ(next_amount(look{0, 0, 50, 0.0}, 10.0), 0.5);
  // The cut stands for progress 0.5 and the time after it fills the other half: 0.5 + 0.5 * 1 / 2
  // = 0.75.
  EXPECT_DOUBLE_EQ(next_amount(look{0, 0, 50, 0.0}, 11.0), 0.75);
  // Cut at the end: at the end itself the far value, not a division by zero.
  vq_sptr<zi_transition> at_end = transition_of(look{0, 0, 50, 2.0});
  // What the track would otherwise supply: the span and the two neighbours' pins. This lets the
  // transition be evaluated alone, at local times outside its span.
  vq_sptr<zi_dict> span = vq_dict_of({{zi_segment::kBeginKey(), number(10)}, {zi_segment::kEndKey(), number(12)},
                                      {T::kPrevPinKey(), fixed_clip(zi_sample::create(n.prev_image, n.prev_sound))->_output()},
                                      {T::kNextPinKey(), fixed_clip(zi_sample::create(n.next_image, n.next_sound))->_output()}});
  // Local time x counts from the begin. In the first row no time is left after the cut, in the
  // others none before it, so progress snaps to 1 or 0. For the dip, progress 0 means full sound,
  // |2 * 0 - 1| = 1.
  for (auto [l, x, want] : {std::tuple{look{0, 0, 50, 2.0}, 2.0, 1.0}, {look{0, 0, 50, 0.0}, -0.5, 0.0}, {look{1, 0, 50, 0.0}, -0.5, 1.0}}) {
    vq_sptr<zi_sample> s = sample_of(transition_of(l)->_value(context(x, span)));
    ASSERT_TRUE(s && s->_audio());
    vq_sptr<zi_array> gains = s->_audio()->_state()->value_as<zi_array>(vq_sound_gains_key());
    const double g_next = vq_query<zi_value>(gains->_element(0))->element_as<double>(0);
    const double g_prev = vq_query<zi_value>(gains->_element(1))->element_as<double>(0);
    EXPECT_TRUE(std::isfinite(g_next) && std::isfinite(g_prev));
    // One of the dip's two gains is zero, so their sum is the gain of whichever side sounds.
    EXPECT_DOUBLE_EQ(l.type == 1 ? g_prev + g_next : g_next, want) << "type " << l.type << " x " << x;
  }
  // A constant-ease fade outside its span goes past 0 and 1.
  vq_sptr<zi_sample> before = sample_of(transition_of(look{2})->_value(context(-1.0, span)));
  vq_sptr<zi_array> gains = before->_audio()->_state()->value_as<zi_array>(vq_sound_gains_key());
  EXPECT_DOUBLE_EQ(vq_query<zi_value>(gains->_element(0))->element_as<double>(0), -0.5);
}

TEST(Transition, CreateKeepsInputsAndTheGraphFeedsTypeAndCut) {
  vq_sptr<zi_dict> given = vq_dict_of({{T::kTransitionTypeKey(), integer(2)}, {text("note"), text("kept")}});
  vq_sptr<zi_transition> plain = T::create(given);
  ASSERT_TRUE(plain);
  vq_sptr<zi_dict> p = plain->params(context(0));
  EXPECT_EQ(doubles_at(p.get(), T::kTransitionTypeKey(), 1)[0], 0);  // entries go to "info" only
  EXPECT_EQ(p->value_as<zi_dict>(T::kInfoKey()).get(), given.get());
  // A null context still yields a dictionary, but one without the ease type.
  EXPECT_FALSE(plain->params(nullptr)->_value_for_key(T::kEaseTypeKey()));
  EXPECT_EQ(doubles_at(p.get(), T::kColorKey(), 4), (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(doubles_at(p.get(), T::kEaseCurveKey(), 1)[0], 50);

  vq_sptr<zi_pin> prev = fixed_clip(zi_sample::create_video(picture({0, 0, 2, 2}, 1)))->_output();
  vq_sptr<zi_pin> next = fixed_clip(zi_sample::create_video(picture({0, 0, 2, 2}, 2)))->_output();
  vq_sptr<zi_graph> graph = T::create_transition_graph(prev, next, vq_dict_of({{T::kTransitionTypeKey(), integer(2)}}));
  ASSERT_TRUE(graph);
  EXPECT_EQ(graph->_inputs()->_count(), 2u);
  vq_sptr<zi_transition> node = vq_query<zi_transition>(graph->_output());
  ASSERT_TRUE(node);
  // The graph is the evaluator here, so that the node's inputs are looked up in it; the type then
  // reads 2, where the plain transition kept 0.
  vq_sptr<zi_dict> fed = node->params(context(0)->_with_evaluator(graph));
  EXPECT_EQ(doubles_at(fed.get(), T::kTransitionTypeKey(), 1)[0], 2);
  EXPECT_EQ(doubles_at(fed.get(), T::kEaseTypeKey(), 1)[0], 0);
  EXPECT_EQ(doubles_at(fed.get(), T::kCutPointKey(), 1)[0], 0);  // not given: not linked
  // The class name alone is enough to create a transition; inputs are optional.
  EXPECT_TRUE(vq_query<zi_transition>(zi_class::create_instance(vq_dict_of({{zi_instance::kClassNameKey(), T::kClassNameValue()}}))));
}

// Two tones written by the ffmpeg program, decoded through the media layer: the
// transition's sound is each side's sound times its gain, sample by sample.
TEST(Transition, SoundOfTwoTonesIsEachSideTimesItsGain) {
  media_fixtures::scratch_dir dir;
  vq_sptr<zi_library> library = zi_library::create();
  // Writes a tone, reads it back as media and registers it. Returns null if ffmpeg or the reading
  // fails, which the assertion after both calls reports.
  auto tone_clip = [&](const char* name, int hz) -> vq_sptr<zi_clip> {
    const std::string path = dir.file(name);
    if (!media_fixtures::run_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(hz) + ":sample_rate=48000:duration=4",
                                     "-ac", "2", "-c:a", "pcm_s16le", path}))
      return nullptr;
    vq_sptr<zi_media> media = vq_media_info_create(text(path.c_str()));
    if (!media || !media->_info()) return nullptr;
    vq_sptr<zi_handle> handle = zi_handle::create(text(name));
    // Adding an asset returns a new library, so the result must be kept. The captured variable
    // ends up holding both tones, and the evaluation contexts are made only after that.
    library = library->_add_asset(zi_asset::create(handle, nullptr, zi_asset_loader::create_audio_graph(media->_info())));
    return zi_clip::create(handle, zi_asset_loader::create_asset_graph(library->_asset(handle), true), MediaTypeAudio(), 0, 4);
  };
  vq_sptr<zi_clip> prev = tone_clip("prev.wav", 440), next = tone_clip("next.wav", 1000);
  ASSERT_TRUE(prev && next);
  // A timescale of 10 makes one frame a tenth of a second: 4800 samples per channel at 48000 Hz.
  const vq_sptr<zi_dict> options = vq_dict_of({{zi_sample::kTimescaleKey(), number(10)}});
  for (int type = 0; type <= 3; ++type)
    for (double p : {0.25, 0.5, 0.75}) {
      const std::string where = "type " + std::to_string(type) + " p " + std::to_string(p);
      look l;
      l.type = type;
      // This span lasts one second, so the default cut of 1.0 lies at its end and p = 0.5 is
      // progress 0.25. The offsets keep both sides inside their four-second tones: the previous
      // clip is read from 1.5 + p and the next one from p.
      vq_sptr<zi_track> tr = track({segment(prev, 0, 1, 0.5), segment(transition_clip(transition_of(l)), 1, 2),
                                    segment(next, 2, 3, 1.0)});
      vq_sptr<zi_sample> s = sample_of(tr->_value(context(1 + p, options, library)));
      ASSERT_TRUE(s && s->_audio()) << where;
      vq_sptr<zi_dict> mix = s->_audio()->_state();
      vq_sptr<zi_array> sides = mix->value_as<zi_array>(vq_sound_sounds_key());
      vq_sptr<zi_array> gains = mix->value_as<zi_array>(vq_sound_gains_key());
      ASSERT_TRUE(sides && gains && sides->_count() == 2 && gains->_count() == 2) << where;
      // The mixed result and each side are read separately, so the mix can be recomputed from its
      // parts.
      const sounds::frames got = sounds::read(s->_audio()->_source());
      const sounds::frames in_next = sounds::read(vq_query<zi_sound>(sides->_element(0))->_source());
      const sounds::frames in_prev = sounds::read(vq_query<zi_sound>(sides->_element(1))->_source());
      ASSERT_EQ(got.size(), size_t(2 * 4800)) << where << ": a tenth of a second, two channels";
      ASSERT_EQ(in_next.size(), got.size()) << where;
      ASSERT_EQ(in_prev.size(), got.size()) << where;
      // Were both sides alike, gains given to the wrong side would go unnoticed.
      ASSERT_NE(in_next, in_prev) << where << ": the two sides play different tones";
      const double g_next = vq_query<zi_value>(gains->_element(0))->element_as<double>(0);
      const double g_prev = vq_query<zi_value>(gains->_element(1))->element_as<double>(0);
      // Counts the deviating samples, so a failure prints one line with the gains instead of
      // thousands.
      size_t off = 0;
      for (size_t i = 0; i < got.size(); ++i)
        if (std::fabs(got[i] - (g_next * in_next[i] + g_prev * in_prev[i])) > 1e-6) ++off;
      EXPECT_EQ(off, 0u) << where << " (gains " << g_next << ", " << g_prev << ")";
    }
}

// Two solid, opaque neighbours drawn through the transition on llvmpipe and read
// back: each type, ease and quarter, against the compositing worked out on the CPU
// (tint on the colour, then "over" with the amount; the dissolve summed).
TEST(Transition, DrawnPicturesMatchTheCpuCompositing) {
  namespace pf = picture_fixtures;
  const vq_v2u size{4, 2};
  // Repeats the four channels over all pixels; a uniform picture gives the same result wherever it
  // is sampled.
  auto solid = [&](std::array<float, 4> c) {
    pf::picture p = pf::blank(size);
    for (size_t i = 0; i < p.rgba.size(); ++i) p.rgba[i] = c[i % 4];
    return p;
  };
  const std::array<float, 4> sp{0.8f, 0.3f, 0.1f, 1}, sn{0.1f, 0.5f, 0.9f, 1};
  struct side {
    vq_sptr<zi_clip> clip;
    std::array<float, 4> colour;
  };
  auto side_of = [&](std::array<float, 4> c) {
    return side{fixed_clip(zi_sample::create_video(pf::image_of(solid(c), true))), c};
  };
  // The last has the first one's colour but is a clip and picture of its own.
  const side prev = side_of(sp), next = side_of(sn), same = side_of(sp);
  auto drawn = [&](const look& l, double p, const side& a, const side& b) {
    vq_sptr<zi_track> tr = track({segment(a.clip, 0, 10), segment(transition_clip(transition_of(l)), 10, 12), segment(b.clip, 12, 20)});
    vq_sptr<zi_sample> s = sample_of(tr->_value(context(10 + 2 * p)));
    // Without a picture this returns an empty one, which the size check in expect_colour turns
    // into a failure.
    return s && s->_video() ? pf::render(s->_video().get(), size, true) : pf::picture{};
  };
  // Allows one step of an 8-bit channel per value. The message shows the first pixel, which stands
  // for the rest of a uniform picture.
  auto expect_colour = [&](const pf::picture& got, const std::array<double, 4>& want, const std::string& where) {
    ASSERT_EQ(got.rgba.size(), size_t(size.width) * size.height * 4) << where;
    int off = 0;
    for (size_t i = 0; i < got.rgba.size(); ++i)
      if (std::fabs(got.rgba[i] - want[i % 4]) > 1.0 / 255) ++off;
    EXPECT_EQ(off, 0) << where << ": got " << got.rgba[0] << " " << got.rgba[1] << " " << got.rgba[2] << " " << got.rgba[3]
                      << ", want " << want[0] << " " << want[1] << " " << want[2] << " " << want[3];
  };
  const std::vector<double> dip = {0.2, 0.4, 0.6, 0.5};
  for (int type = 0; type <= 3; ++type)
    for (int speed = 0; speed <= 3; ++speed)
      for (int active = 1; active >= (speed == 0 ? 0 : 1); --active)
        for (double p : {0.25, 0.5, 0.75}) {
          const look l{type, speed, 50, 1.0, dip, active};
          const std::string where = "type " + std::to_string(type) + " speed " + std::to_string(speed) + " active " +
                                    std::to_string(active) + " p " + std::to_string(p);
          // The same progress as in the test of the blend's inputs, here carried through to
          // pixels.
          double q = shaped(type == 1 ? std::fabs(2 * p - 1) : p, speed, 50);
          if (type == 3) q = 1 - q;
          std::array<double, 4> want{};
          if (type == 0) {
            // At q = 0.25 red is 0.75 * 0.8 + 0.25 * 0.1 = 0.625. Alpha stays 1 because both sides
            // are opaque and the weights add up to 1.
            for (int k = 0; k < 4; ++k) want[k] = (1 - q) * sp[k] + q * sn[k];
          } else {
            const std::array<float, 4>& c = type == 2 ? sn : type == 3 ? sp : p < 0.5 ? sp : sn;
            const std::vector<double> colour = active ? dip : std::vector<double>{0, 0, 0, 0};
            const double amount = colour[3] + (1 - colour[3]) * q;
            // The result is premultiplied: the tinted colour is multiplied by the amount, and the
            // amount is also the alpha. For type 2 at q = 0.5 the amount is 0.75 and red is 0.75 *
            // (0.5 * 0.1 + 0.033 * 0.5), about 0.05.
            for (int k = 0; k < 3; ++k) want[k] = amount * (q * c[k] + to_linear(colour[k]) * (1 - q));
            want[3] = amount;
          }
          expect_colour(drawn(l, p, prev, next), want, where);
        }
  // A dissolve into an identical clip changes no pixel.
  for (double p : {0.25, 0.5, 0.75})
    expect_colour(drawn(look{}, p, prev, same), {sp[0], sp[1], sp[2], sp[3]}, "dissolve into the same picture");
}

// Two tracks drawn on llvmpipe and read back, the upper one with a dissolve:
// its pictures, and the dissolve's mix, lie over the picture below, which
// shows only where they are not opaque; alpha stays at most 1.
TEST(Transition, DissolveOverALowerTrackLiesOverIt) {
  namespace pf = picture_fixtures;
  const vq_v2u size{4, 2};
  using rgba = std::array<double, 4>;
  auto solid_clip = [&](const rgba& c) {  // c premultiplied
    pf::picture p = pf::blank(size);
    for (size_t i = 0; i < p.rgba.size(); ++i) p.rgba[i] = float(c[i % 4]);
    return fixed_clip(zi_sample::create_video(pf::image_of(p, true)));
  };
  // Opaque red, a channel neither upper picture uses, so any red in the result comes from below.
  const rgba below{0.8, 0, 0, 1};
  struct pair_case {
    const char* name;
    rgba from, to;
  };
  // Premultiplied colours: the second pair is 0.6 at half opacity, stored as 0.3.
  const pair_case cases[] = {
      {"opaque", {0, 0.6, 0, 1}, {0, 0, 0.6, 1}},
      {"half transparent", {0, 0.3, 0, 0.5}, {0, 0, 0.3, 0.5}},
  };
  for (const pair_case& c : cases) {
    vq_sptr<zi_track> upper = track({segment(solid_clip(c.from), 0, 10), segment(transition_clip(transition_of(look{})), 10, 12),
                                     segment(solid_clip(c.to), 12, 20)});
    // Spans the whole time, so there is something below before, during and after the transition.
    vq_sptr<zi_track> lower = track({segment(solid_clip(below), 0, 20)});
    // The blend of the tracks takes the last track first: it lies lowest.
    vq_sptr<zi_timeline> timeline =
        zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_of({upper, lower})}}));
    // Before and after the transition the two tracks are a plain composite.
    for (double p : {-2.5, 0.25, 0.5, 0.75, 2.5}) {
      const std::string where = std::string(c.name) + " at " + std::to_string(p);
      vq_sptr<zi_sample> s = sample_of(timeline->_value(context(10 + 2 * p)));
      ASSERT_TRUE(s && s->_video()) << where;
      const pf::picture got = pf::render(s->_video().get(), size, true);
      ASSERT_EQ(got.rgba.size(), size_t(size.width) * size.height * 4) << where;
      // Outside the span a single clip plays, so the mix is held at one end: p = -2.5 is track
      // time 5 and p = 2.5 is 15.
      const double q = p < 0 ? 0 : p > 1 ? 1 : shaped(p, 0, 50);
      rgba mix{}, want{};
      for (int k = 0; k < 4; ++k) mix[k] = (1 - q) * c.from[k] + q * c.to[k];
      // Premultiplied "over". In the half-transparent case the mix has alpha 0.5, so red is 0.8 *
      // 0.5 = 0.4 and alpha 0.5 + 0.5 = 1. In the opaque case the mix's alpha is 1 and nothing
      // from below may show.
      for (int k = 0; k < 4; ++k) want[k] = mix[k] + below[k] * (1 - mix[3]);
      for (size_t i = 0; i < got.rgba.size(); ++i)
        ASSERT_NEAR(got.rgba[i], want[i % 4], 1.0 / 255) << where << ", channel " << i % 4;
    }
  }
}

}  // namespace
