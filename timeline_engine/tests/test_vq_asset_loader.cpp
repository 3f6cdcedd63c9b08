// The asset loader: rates, media types and ranges it asks the media layer for,
// the picture rectangle, and the default and audio graphs.
#include <gtest/gtest.h>

#include "media_test_loaders.h"
#include "timeline_fixtures.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"

using namespace timeline_fixtures;

namespace {

vq_sptr<zi_dict> description(std::initializer_list<vq_dict_entry> entries) { return vq_dict_of(entries); }

// A movie of the stand-in reader: 10 fps video and 48 kHz sound.
vq_sptr<zi_dict> movie() {
  return description({{MediaPathKey(), text("/stand-in/loader.vqm")},
                      {MediaVideoTimeScaleKey(), number(10)},
                      {MediaAudioTimeScaleKey(), number(48000)},
                      {MediaVideoDimensionsKey(), vq_value_of<unsigned int>({1920u, 1080u})}});
}

// The readers are installed at every call, so a test that loads through this helper needs no
// set-up from another.
vq_sptr<zi_sample> loaded(const vq_sptr<zi_dict>& info, double time, const vq_sptr<zi_dict>& options) {
  media_test_loaders::install();
  return sample_of(zi_asset_loader::create(info)->_value(context(time, options)));
}

// The (start, duration) a sound asked the media layer for.
std::vector<double> requested_range(const vq_sptr<zi_sound>& sound) {
  // A missing sound gives an empty vector, which the caller's size check reports before it
  // indexes.
  return sound ? doubles_at(sound->_state().get(), MediaTimeRangeKey(), 2) : std::vector<double>{};
}

// Every case evaluates at 0.5 s. Without a range in the options the sound is asked for (time, 1 /
// rate): 1/10 = 0.1 s at the file's video rate, 1/30 s when the context names 30. A range in the
// options goes through unchanged, so its start stays 0.25 although the time is 0.5.
TEST(AssetLoader, SoundRangeIsTheRequestOrOneFrame) {
  struct Case {
    vq_sptr<zi_dict> options;
    std::vector<double> range;
  } cases[] = {
      {nullptr, {0.5, 0.1}},                                                      // one frame at the file's 10 fps
      {vq_dict_of({{zi_sample::kTimescaleKey(), number(30)}}), {0.5, 1.0 / 30}},  // the context's rate wins
      {vq_dict_of({{zi_sample::kTimescaleKey(), number(0)}}), {0.5, 0.1}},        // an unusable rate counts as none
      {vq_dict_of({{MediaTimeRangeKey(), range(0.25, 2.0)}}), {0.25, 2.0}},
  };
  for (const Case& c : cases) {
    vq_sptr<zi_sample> sample = loaded(movie(), 0.5, c.options);
    ASSERT_TRUE(sample);
    std::vector<double> got = requested_range(sample->_audio());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_DOUBLE_EQ(got[0], c.range[0]);
    EXPECT_DOUBLE_EQ(got[1], c.range[1]);
  }
}

TEST(AssetLoader, TypesAskedAndTypesTheFileHas) {
  vq_sptr<zi_sample> both = loaded(movie(), 0.5, nullptr);
  EXPECT_TRUE(both->_video());
  EXPECT_TRUE(both->_audio());
  // 0.5 s at 10 fps is frame 5.
  EXPECT_EQ(frame_number_of(both->_video()), 5) << "the video request names the video stream alone";

  // The file has both streams, but the types listed in the options limit what is loaded.
  vq_sptr<zi_sample> sound_only =
      loaded(movie(), 0.5, vq_dict_of({{MediaTypesKey(), vq_array_of({MediaTypeAudio()})}}));
  EXPECT_FALSE(sound_only->_video());
  EXPECT_TRUE(sound_only->_audio());

  vq_sptr<zi_dict> audio_file = description({{MediaPathKey(), text("/stand-in/loader.vqa")},
                                             {MediaAudioTimeScaleKey(), number(48000)}});
  vq_sptr<zi_sample> no_picture =
      loaded(audio_file, 0.5, vq_dict_of({{MediaTypesKey(), vq_array_of({MediaTypeVideo()})}}));
  // Asking a sound file for video still gives a sample, only an empty one: the loader does not
  // fall back to the sound it could have read.
  ASSERT_TRUE(no_picture);
  EXPECT_FALSE(no_picture->_video());
  EXPECT_FALSE(no_picture->_audio());
}

// The description has a path but no time scale, and the contexts name none either. Comparing the
// whole captured text proves that the second evaluation reports again instead of staying silent
// after the first.
TEST(AssetLoader, NoRateAnywhereIsReportedEachTime) {
  vq_sptr<zi_asset_loader> loader = zi_asset_loader::create(description({{MediaPathKey(), text("/stand-in/x.vqv")}}));
  testing::internal::CaptureStderr();
  vq_sptr<zi_sample> first = sample_of(loader->_value(context(0.0)));
  vq_sptr<zi_sample> second = sample_of(loader->_value(context(1.0)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zi_asset_loader: No timescale found\nzi_asset_loader: No timescale found\n");
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->_video());
  EXPECT_FALSE(first->_audio());
  EXPECT_TRUE(sample_of(loader->_value(nullptr))) << "without a context: the stored empty sample";
}

// The rectangle passed in is ignored once the picture size is known: the height is 2 and the width
// 2 * 1920 / 1080 = 32/9, both centred on the origin, hence x = -16/9 and y = -1. A description
// without dimensions returns the given rectangle as it is.
TEST(AssetLoader, OutputRectangleKeepsTheAspect) {
  vq_rectd r = zi_asset_loader::create(movie())->_output_rect({1, 2, 3, 4}, nullptr);
  EXPECT_DOUBLE_EQ(r.x, -16.0 / 9);
  EXPECT_DOUBLE_EQ(r.y, -1.0);
  EXPECT_DOUBLE_EQ(r.width, 32.0 / 9);
  EXPECT_DOUBLE_EQ(r.height, 2.0);
  vq_rectd given = zi_asset_loader::create(description({}))->_output_rect({1, 2, 3, 4}, nullptr);
  EXPECT_EQ(std::vector<double>({given.x, given.y, given.width, given.height}), (std::vector<double>{1, 2, 3, 4}));
}

// An object that is no instance, or has no class name in its state, gives an empty string, so it
// shows up as a mismatch in the list of classes. The const_cast is there for the query; the object
// is only read.
std::string class_of(const zi_object* pin) {
  vq_sptr<zi_instance> instance = vq_query<zi_instance>(const_cast<zi_object*>(pin));
  vq_sptr<zi_string> name = instance ? instance->_state()->value_as<zi_string>(zi_instance::kClassNameKey()) : nullptr;
  return name ? name->_characters() : "";
}

TEST(AssetLoader, DefaultAndAudioGraphs) {
  vq_sptr<zi_graph> graph = zi_asset_loader::default_graph();
  ASSERT_TRUE(graph);
  std::vector<std::string> classes;
  for (uint64_t i = 0; i < graph->_pins()->_count(); ++i) classes.push_back(class_of(graph->_pins()->_items()[i]));
  EXPECT_EQ(classes, (std::vector<std::string>{"zi_orientation_node", "zi_framing_node", "zi_xform_node",
                                               "zi_color_node", "zi_audio_gain_node"}));
  // Five nodes in a chain need four links. The chain is open at the front, where the first node's
  // sample pin is the graph's one input, and ends at the node with index 4.
  EXPECT_EQ(graph->_links()->_count(), 4u);
  ASSERT_EQ(graph->_inputs()->_count(), 1u);
  vq_sptr<zi_imgfx_node> first = vq_query<zi_imgfx_node>(graph->_pins()->_element(0));
  // Both sides are cast to the same base, since the addresses of different base parts of one
  // object need not be equal.
  EXPECT_EQ(graph->_inputs()->_element(0).get(), static_cast<zi_object*>(first->_sample_pin().get()));
  EXPECT_EQ(graph->_output().get(), static_cast<zi_pin*>(vq_query<zi_pin>(graph->_pins()->_element(4)).get()));
  EXPECT_NE(zi_asset_loader::default_graph(), graph) << "a new graph at every call";

  vq_sptr<zi_graph> audio = zi_asset_loader::create_audio_graph(movie());
  ASSERT_TRUE(audio);
  ASSERT_EQ(audio->_pins()->_count(), 1u);
  vq_sptr<zi_imgfx_node> gain = vq_query<zi_imgfx_node>(audio->_pins()->_element(0));
  EXPECT_EQ(class_of(gain.get()), "zi_audio_gain_node");
  // The loader is not among the pins, which hold the gain node alone; it appears only as the
  // source of the one link into the gain's sample pin.
  EXPECT_EQ(audio->_links()->_count(), 1u);
  EXPECT_EQ(audio->_inputs()->_element(0).get(), static_cast<zi_object*>(gain->_sample_pin().get()));
  EXPECT_EQ(audio->_output().get(), static_cast<zi_pin*>(gain.get()));
  EXPECT_TRUE(vq_query<zi_asset_loader>(audio->_source_of(gain->_sample_pin())));

  vq_sptr<zi_graph> wgraph = zi_asset_loader::create_wgraph(movie());
  // The four links of the effect chain and one from the loader to the first node.
  EXPECT_EQ(wgraph->_links()->_count(), 5u);
  EXPECT_TRUE(vq_query<zi_asset_loader>(wgraph->_source_of(vq_query<zi_imgfx_node>(wgraph->_pins()->_element(0))->_sample_pin())));

  vq_sptr<zi_handle> handle = zi_handle::create(text("asset"));
  vq_sptr<zi_graph> by_handle = zi_asset_loader::create_asset_graph(zi_asset::create(handle, nullptr, nullptr), true);
  vq_sptr<zi_inode> source = vq_query<zi_inode>(
      by_handle->_source_of(vq_query<zi_imgfx_node>(by_handle->_pins()->_element(0))->_sample_pin()));
  ASSERT_TRUE(source);
  // Built from an asset, the graph is fed by an input node that carries the handle, where the
  // graphs above are fed by a loader.
  EXPECT_EQ(vq_value_object<zi_handle>(source->_handle_pin()->_value(nullptr)), handle);
}

TEST(AssetLoader, MadeByClassName) {
  vq_sptr<zi_asset_loader> loader = vq_query<zi_asset_loader>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_asset_loader::kClassNameValue()}, {zi_asset_loader::kMediaInfoKey(), movie()}})));
  ASSERT_TRUE(loader);
  EXPECT_TRUE(loader->_media_info());
  EXPECT_STREQ(loader->_name()->_characters(), "(zi_sample)output");
}

}  // namespace
