// The colour generator: its dictionary, colour, empty picture entry and graph.
#include <gtest/gtest.h>

#include "timeline_fixtures.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_color_generator.h"

using namespace timeline_fixtures;

namespace {

// Checks that a colour generator supplies a default colour, answers with samples that hold no
// picture or sound, and heads a chain of effect nodes. The tests build it from a small dictionary,
// by class name or as part of a graph, and evaluate it with and without a context.
TEST(ColorGenerator, DictionaryAndDefaultColour) {
  vq_sptr<zi_color_generator> g =
      zi_color_generator::create(vq_dict_of({{zi_color_generator::kProjectSizeKey(), vq_value_of<double>({1920, 1080})}}));
  ASSERT_TRUE(g);
  vq_sptr<zi_dict> d = g->_state();
  EXPECT_EQ(doubles_at(d.get(), zi_color_generator::kProjectSizeKey(), 2), (std::vector<double>{1920, 1080}));
  EXPECT_FALSE(d->_value_for_key(zi_color_generator::kInfoKey()));
  vq_sptr<zi_dict> params = g->_params(context(0));
  EXPECT_EQ(doubles_at(params.get(), zi_color_generator::kColorKey(), 4), (std::vector<double>{0, 0, 0, 1}));
  // Without a context the parameters still come as a dictionary, but the colour is missing from
  // it: the default 0, 0, 0, 1 appears only in an evaluation.
  EXPECT_FALSE(g->_params(nullptr)->_value_for_key(zi_color_generator::kColorKey()));
  vq_sptr<zi_color_generator> by_name = vq_query<zi_color_generator>(
      zi_class::create_instance(vq_dict_of({{zi_instance::kClassNameKey(), zi_color_generator::kClassNameValue()}})));
  ASSERT_TRUE(by_name);
  EXPECT_TRUE(by_name->_color_pin());
  // "inputs" without a colour pin falls back to the default one.
  EXPECT_TRUE(zi_color_generator::create(vq_dict_of({{zi_color_generator::kInputsKey(), zi_array::create()}}))->_color_pin());
}

TEST(ColorGenerator, SampleHasAnEmptyPictureEntryOnly) {
  vq_sptr<zi_color_generator> g = zi_color_generator::create(vq_dict_of({}));
  vq_sptr<zi_sample> video = sample_of(g->_value(context(0)));
  ASSERT_TRUE(video);
  EXPECT_FALSE(video->_video());
  EXPECT_FALSE(video->_audio());
  vq_sptr<zi_sample> expected = zi_sample::create(vq_dict_of({{MediaTypeVideo(), nullptr}}));
  // _video() answers null here and so cannot show whether the entry is present; comparing whole
  // states can. A request for audio alone gives a state equal to an empty dictionary.
  EXPECT_EQ(zi_dict::compare(video->_state().get(), expected->_state().get()), 0);
  vq_sptr<zi_sample> audio =
      sample_of(g->_value(context(0, vq_dict_of({{MediaTypesKey(), vq_array_of({MediaTypeAudio()})}}))));
  ASSERT_TRUE(audio);
  EXPECT_EQ(zi_dict::compare(audio->_state().get(), zi_sample::create(zi_dict::create())->_state().get()), 0);
  vq_rectd r = g->_output_rect({1, 2, 3, 4}, context(0));
  EXPECT_EQ(std::vector<double>({r.x, r.y, r.width, r.height}), (std::vector<double>{1, 2, 3, 4}));
}

TEST(ColorGenerator, GraphChainsTheGeneratorIntoTheEffects) {
  vq_sptr<zi_graph> graph = zi_color_generator::create_color_graph(vq_dict_of({}));
  ASSERT_TRUE(graph);
  // The generator is pin 0 and five effect nodes follow, joined by five links, so the output is
  // pin 5.
  ASSERT_EQ(graph->_pins()->_count(), 6u);
  EXPECT_TRUE(vq_query<zi_color_generator>(graph->_pins()->_element(0)));
  EXPECT_EQ(graph->_links()->_count(), 5u);
  EXPECT_EQ(graph->_inputs()->_count(), 1u);
  EXPECT_EQ(graph->_output().get(), static_cast<zi_pin*>(vq_query<zi_pin>(graph->_pins()->_element(5)).get()));
  EXPECT_TRUE(sample_of(graph->_value(context(0))));
}

}  // namespace
