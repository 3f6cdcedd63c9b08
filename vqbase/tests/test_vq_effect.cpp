// Samples, the effect-node pattern, the sample generator and a whole default
// clip effect chain, animated and archived.
#include <gtest/gtest.h>

#include <cmath>

#include "effect_fixtures.h"
#include "vqbase/vq_audio_gain.h"
#include "vqbase/vq_coder.h"
#include "vqbase/vq_color_node.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_framing.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_transform.h"

namespace {

using effects::context_at;
using effects::sample_of;
using effects::test_image;
using effects::test_sound;

// A null string becomes "(null)", so a missing text fails the comparison with a readable message
// instead of dereferencing null.
std::string text_of(const vq_sptr<zi_string>& s) { return s ? s->_characters() : "(null)"; }

using effects::node_with;

// Both helpers wrap a value in an input pin. The value given to active_pin may be null, which
// stands for an active input that was never set.
vq_sptr<zi_vpin> sample_pin(const vq_sptr<zi_sample>& sample) { return effects::sample_input(sample); }
vq_sptr<zi_vpin> active_pin(const vq_sptr<zi_value>& value) {
  return zi_vpin::create(zi_imgfx_node::kActiveKey(), value);
}

TEST(Sample, DefaultsSayNoOutput) {
  vq_sptr<zi_sample> a = zi_sample::empty_sample(), b = zi_sample::empty_sample();
  // Each call makes a new object, so an empty sample is not a shared instance that can be compared
  // by address.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->_video(), nullptr);
  EXPECT_EQ(a->_audio(), nullptr);
  EXPECT_EQ(text_of(a->_text()), "No Output");
  // Passing two null media gives the same default text as an empty sample. A text entry in the
  // dictionary, as in the next check, replaces it.
  EXPECT_EQ(text_of(zi_sample::create(vq_sptr<zi_image>(), vq_sptr<zi_sound>())->_text()), "No Output");
  EXPECT_EQ(text_of(zi_sample::create(vq_dict_of({{MediaTypeText(), zi_string::create("Title")}}))->_text()), "Title");
  // Not a registered instance: a sample is neither made nor archived by class name.
  EXPECT_EQ(vq_query<zi_instance>(a), nullptr);
}

TEST(Sample, MediaAccessorsAndGenerator) {
  vq_sptr<zi_image> image = test_image(16, 9);
  vq_sptr<zi_sound> sound = test_sound(2.0);
  vq_sptr<zi_sample> sample = zi_sample::create(image, sound);
  EXPECT_EQ(sample->_video().get(), image.get());
  EXPECT_EQ(sample->_audio().get(), sound.get());
  EXPECT_EQ(zi_sample::create_video(image)->_audio(), nullptr);

  vq_sptr<zi_pin> generator = sample->_as_generator();
  ASSERT_TRUE(vq_query<zi_sample_generator>(generator));
  // The null context matters here: the generator holds one fixed sample, so it has to answer
  // without a time or options to read.
  for (const vq_sptr<zi_context>& c : {context_at(0), context_at(7.5), vq_sptr<zi_context>()}) {
    vq_sptr<zi_value> v = generator->_value(c);
    EXPECT_EQ(v->_type(), vq_type_objects);
    // The addresses are compared, so the generator must wrap the sample itself and not an equal
    // copy.
    EXPECT_EQ(sample_of(v).get(), sample.get());
  }
}

TEST(EffectNode, InactiveOrUnsetActivePassesTheVerySampleValue) {
  vq_sptr<zi_sample> sample = zi_sample::create_video(test_image(16, 9));
  // An explicit 0 and a null value must both switch the effect off.
  for (const vq_sptr<zi_value>& active : {vq_value_of<int>({0}), vq_sptr<zi_value>()}) {
    vq_sptr<zi_vpin> input = sample_pin(sample);
    // The rotation is non-zero on purpose. An active node would have work to do, so getting the
    // input back shows that it was bypassed and not merely idle.
    vq_sptr<zi_imgfx_node> node =
        node_with("zi_xform_node", {input, active_pin(active),
                                    zi_vpin::create(zi_xform_node::kRotationKey(), vq_value_of<double>({1.0}))});
    ASSERT_TRUE(node);
    // Comparing the value pointers is stricter than comparing samples: an inactive node may not
    // even rewrap the sample in a new value.
    EXPECT_EQ(node->_value(context_at(0)).get(), input->_value(nullptr).get());
  }
}

TEST(EffectNode, MissingInputsComeFromTheClassDefaults) {
  // The empty list leaves every input to the node class, which has to supply real pins with usable
  // values: scale 1.0 and active 1.
  vq_sptr<zi_xform_node> node = vq_query<zi_xform_node>(node_with("zi_xform_node", {}));
  ASSERT_TRUE(node);
  ASSERT_TRUE(node->_scale_pin());
  EXPECT_EQ(node->_scale_pin()->_value(nullptr)->element_as<double>(1), 1.0);
  EXPECT_EQ(node->_active_pin()->_value(nullptr)->element_as<int>(0), 1);
}

TEST(EffectNode, AnEffectKeepsEveryOtherEntryOfTheSample) {
  vq_sptr<zi_image> image = test_image(16, 9);
  vq_sptr<zi_sound> sound = test_sound(1.0);
  // This key is not one of the media types, so it shows that entries unknown to the effect are
  // carried over too.
  vq_sptr<zi_string> extra = zi_string::create("take");
  vq_sptr<zi_sample> sample = zi_sample::create(vq_dict_of({{MediaTypeVideo(), image},
                                                             {MediaTypeAudio(), sound},
                                                             {MediaTypeText(), zi_string::create("hello")},
                                                             {extra, zi_string::create("3")}}));
  vq_sptr<zi_imgfx_node> node = node_with(
      "zi_xform_node", {sample_pin(sample), zi_vpin::create(zi_xform_node::kRotationKey(), vq_value_of<double>({1.0}))});
  vq_sptr<zi_sample> out = sample_of(node->_value(context_at(0)));
  ASSERT_TRUE(out);
  EXPECT_NE(out->_video().get(), image.get());
  // The new video is an image operation that still refers to the original image as its source.
  // Sound, text and the extra entry must come through unchanged.
  EXPECT_EQ(vq_query<zi_image_ops>(out->_video())->_source().get(), image.get());
  EXPECT_EQ(out->_audio().get(), sound.get());
  EXPECT_EQ(text_of(out->_text()), "hello");
  EXPECT_EQ(text_of(out->_text_for_key(extra)), "3");
}

TEST(EffectNode, NoIncomingSampleStillGivesASample) {
  // The sample pin exists but holds null, which differs from leaving the pin out and getting the
  // class default.
  vq_sptr<zi_imgfx_node> node = node_with("zi_color_node", {zi_vpin::create(zi_imgfx_node::kSampleKey(), nullptr)});
  vq_sptr<zi_sample> out = sample_of(node->_value(context_at(0)));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->_video(), nullptr);
  EXPECT_EQ(text_of(out->_text()), "No Output");
}

// -- the default clip effect chain

struct chain {
  vq_sptr<zi_graph> graph;
  vq_sptr<zi_vpin> input;
};

// Returns the node's own input pin, which is what _connect needs as its destination.
vq_sptr<zi_vpin> input_of(const vq_sptr<zi_node>& node, const vq_sptr<zi_string>& key) {
  return node->_input_named(key);
}

// Builds a two-key animation from v0 at t0 to v1 at t1, with the same interpolation kind on both
// keys.
vq_sptr<zi_animpin> ramp(const char* name, double t0, double v0, double t1, double v1, vq_interpolation kind) {
  return zi_animpin::create(zi_string::create(name),
                            vq_array_of({zi_keyframe::create(t0, vq_value_of<double>({v0}), kind),
                                         zi_keyframe::create(t1, vq_value_of<double>({v1}), kind)}),
                            nullptr);
}

// transform -> orientation -> colour -> framing -> gain, with animated rotation,
// white point and gain and a graph input feeding the transform.
chain build_chain() {
  // The order is the signal path, and the indices used further down (0, 1, 2 and 4) refer to it.
  // Reordering the classes means changing those indices as well.
  const char* classes[] = {"zi_xform_node", "zi_orientation_node", "zi_color_node", "zi_framing_node",
                           "zi_audio_gain_node"};
  vq_sptr<zi_node> nodes[5];
  for (int i = 0; i < 5; ++i) nodes[i] = zi_node::create(zi_string::create(classes[i]));
  // The last node is the graph's output and is handed over here, which is why the loop below adds
  // only nodes 0 to 3.
  vq_sptr<zi_mgraph> mg = zi_mgraph::create(vq_sptr<zi_pin>(nodes[4]));
  // The input starts with a null object as a placeholder; fed() later connects a real sample
  // generator to it.
  vq_sptr<zi_vpin> input = zi_vpin::create(zi_string::create("(zi_sample)sample"), vq_object_value(nullptr));
  mg->_add_input(input);
  mg->_connect(input, input_of(nodes[0], zi_imgfx_node::kSampleKey()));
  for (int i = 0; i < 4; ++i) {
    mg->_add_pin(nodes[i]);
    // The output of each node becomes the sample input of the next, so the sample passes through
    // all five nodes in turn.
    mg->_connect(nodes[i], input_of(nodes[i + 1], zi_imgfx_node::kSampleKey()));
  }
  struct {
    // Index into nodes, so 2 means the colour node.
    int node;
    const vq_sptr<zi_string>& key;
    vq_sptr<zi_animpin> pin;
  } animated[] = {
      {0, zi_xform_node::kRotationKey(), ramp("rotation", 0, 0, 2, 1, 2)},
      {2, zi_color_node::kExposureKey(), ramp("white point", 0, 0, 2, 1, 1)},
      {4, zi_audio_gain_node::kGainKey(), ramp("gain", 1, 0, 2, -12, 1)},
  };
  for (const auto& a : animated) {
    mg->_add_pin(a.pin);
    mg->_connect(a.pin, input_of(nodes[a.node], a.key));
  }
  // A constant pin beside the animated ones, so the archive has to restore both sorts of
  // connection.
  vq_sptr<zi_vpin> flip = zi_vpin::create(zi_string::create("flip"), vq_value_of<int>({1}));
  mg->_add_pin(flip);
  mg->_connect(flip, input_of(nodes[1], zi_orientation_node::kFlipKey()));
  return {mg->_graph(), input};
}

// The chain fed from outside by a generator of sample.
vq_sptr<zi_graph> fed(const vq_sptr<zi_graph>& graph, const vq_sptr<zi_sample>& sample) {
  // The inner graph acts as a pin here: it is the output of an outer graph that adds only the
  // generator.
  vq_sptr<zi_mgraph> outer = zi_mgraph::create(vq_sptr<zi_pin>(graph));
  vq_sptr<zi_pin> generator = sample->_as_generator();
  outer->_add_pin(generator);
  // The input is looked up by position because a decoded graph has its own pins, and chain::input
  // belongs to the built one. Element 0 is enough since build_chain adds a single input.
  outer->_connect(generator, vq_query<zi_vpin>(graph->_inputs()->_element(0)));
  return outer->_graph();
}

TEST(EffectChain, EvaluatesAnimatedAndEqualAfterAnArchiveRoundTrip) {
  chain built = build_chain();
  ASSERT_TRUE(built.graph);
  vq_sptr<zi_data> archive = zi_coder::encode_object(built.graph);
  ASSERT_TRUE(archive);
  vq_sptr<zi_graph> decoded = vq_query<zi_graph>(zi_coder::decode_object(archive));
  ASSERT_TRUE(decoded);

  vq_sptr<zi_image> image = test_image(16, 9);
  vq_sptr<zi_sound> sound = test_sound(1.0);
  vq_sptr<zi_sample> sample = zi_sample::create(image, sound);
  // A timescale of 25 makes one step 1/25 = 0.04 s, which sets the far end of the gain fade
  // checked below.
  vq_sptr<zi_dict> options = vq_dict_of({{zi_sample::kTimescaleKey(), vq_value_of<double>({25.0})}});
  // The times cover the start of the rotation and exposure ramps, the first gain key at 1.0, and
  // the middle of the gain ramp at 1.5.
  for (double t : {0.0, 1.0, 1.5}) {
    vq_sptr<zi_context> c = context_at(t, options);
    // Both graphs get the same sample and context, so any difference in the results can only come
    // from archiving.
    vq_sptr<zi_sample> before = sample_of(fed(built.graph, sample)->_value(c));
    vq_sptr<zi_sample> after = sample_of(fed(decoded, sample)->_value(c));
    ASSERT_TRUE(before && after) << t;
    // Image operations and sounds are unique: equal effects are the same objects.
    EXPECT_EQ(before->_video().get(), after->_video().get()) << t;
    EXPECT_EQ(before->_audio().get(), after->_audio().get()) << t;
    vq_sptr<zi_image_ops> ops = vq_query<zi_image_ops>(before->_video());
    ASSERT_TRUE(ops) << t;
    // The outermost operation refers straight to the original image, so the effects of the chain
    // are merged into one operation instead of being nested.
    EXPECT_EQ(ops->_source().get(), image.get());
  }
  // At 1.5 s the gain ramp is moving: the sound is faded from -6 dB towards -6.48 dB.
  vq_sptr<zi_sound_fade> fade =
      vq_query<zi_sound_fade>(sample_of(fed(decoded, sample)->_value(context_at(1.5, options)))->_audio());
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->_fade_source().get(), sound.get());
  // The gain runs from 0 dB at 1 s to -12 dB at 2 s, so 1.5 s gives -6 dB, a factor of about
  // 0.501.
  EXPECT_NEAR(fade->_gains()->element_as<double>(0), std::pow(10.0, -6.0 / 20), 1e-6);
  // One step later, at 1.54 s, the ramp is 0.04 * 12 = 0.48 dB lower: -6.48 dB, a factor of about
  // 0.474.
  EXPECT_NEAR(fade->_gains()->element_as<double>(1), std::pow(10.0, -6.48 / 20), 1e-6);
}

}  // namespace
