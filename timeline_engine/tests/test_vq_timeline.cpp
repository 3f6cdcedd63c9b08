// Timelines: stacking order of the tracks' pictures, the timeline's own graph
// and its options, the handle and clip queries, copies with another graph.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "timeline_fixtures.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"

using namespace timeline_fixtures;

namespace {

// Builds timelines from in-memory tracks and checks what evaluating, querying and copying them
// gives. Pictures are wrapped into a sample, a clip, a segment and a track, and the tracks go into
// a timeline that is asked for its value with a context holding a time and options. Where the
// order of evaluation or the options passed on matter, clips and graphs write each call into a
// shared recorder that the test reads afterwards. Most comparisons are on pointers, so an equal
// copy in place of the expected object fails.
vq_sptr<zi_timeline> timeline_of(std::initializer_list<vq_sptr<zi_track>> tracks,
                                 std::initializer_list<vq_dict_entry> extra = {}) {
  // Extra entries join the tracks in one dictionary before creation, so a graph or timescale given
  // there is already present when the timeline is constructed.
  return zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(tracks)}})->_merge(vq_dict_of(extra)));
}

vq_sptr<zi_track> track_showing(const vq_sptr<zi_image>& image) {
  // The segment spans 0 to 10 and the sample has no sound, so a request at 1.0 lands on the image.
  return track({segment(fixed_clip(zi_sample::create(image, nullptr)), 0, 10)});
}

// The image under any image operations the graph's nodes wrapped around it.
vq_sptr<zi_image> unwrapped(vq_sptr<zi_image> image) {
  while (vq_sptr<zi_image_ops> ops = vq_query<zi_image_ops>(image)) image = ops->_source();
  return image;
}

// A graph with one input whose output records the options it is evaluated with.
vq_sptr<zi_graph> recording_timeline_graph(recorder* log) {
  vq_sptr<zi_graph> recording = recording_graph("graph", log);
  vq_sptr<zi_mgraph> editing = zi_mgraph::create(recording);
  // The input is added through an editable graph made from the recording one, and the edited graph
  // is read back, so the recording output is still in place.
  editing->_add_input(zi_vpin::create(text("(zi_sample)sample"), nullptr));
  return editing->_graph();
}

TEST(Timeline, DefaultGraphIsSharedAndHasTheFiveNodeChain) {
  vq_sptr<zi_timeline> a = zi_timeline::create(vq_dict_of({}));
  // Here the class is picked by the name entry alone; this route must give the same defaults as
  // calling create directly.
  vq_sptr<zi_timeline> b = vq_query<zi_timeline>(
      zi_class::create_instance(vq_dict_of({{zi_instance::kClassNameKey(), zi_timeline::kClassNameValue()}})));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->_graph(), b->_graph());
  EXPECT_EQ(a->_graph()->_pins()->_count(), 5u);
  EXPECT_STREQ(a->_name()->_characters(), "(zi_sample)Timeline Ouput");
  // A null "graph" entry gets a fresh default graph held by the timeline alone.
  vq_sptr<zi_timeline> c = zi_timeline::create(vq_dict_of({{zi_timeline::kGraphKey(), nullptr}}));
  ASSERT_TRUE(c->_graph());
  EXPECT_NE(c->_graph(), a->_graph());
  // The fresh graph is not written back: looking the key up in the dictionary still finds nothing.
  EXPECT_FALSE(c->_dict()->_value_for_key(zi_timeline::kGraphKey()));
}

TEST(Timeline, LastTrackIsHandedToTheBlendFirst) {
  vq_sptr<zi_image> image_a = picture({-1, -1, 2, 2}, 1), image_b = picture({-1, -1, 2, 2}, 2);
  vq_sptr<zi_timeline> t = timeline_of({track_showing(image_a), track_showing(image_b)});
  vq_sptr<zi_sample> sample = sample_of(t->_value(context(1.0)));
  ASSERT_TRUE(sample);
  vq_sptr<zi_image_blend> blend = vq_query<zi_image_blend>(unwrapped(sample->_video()));
  ASSERT_TRUE(blend);
  // The blend is inspected through its state and not rendered, so this pins the order and weights
  // handed over, not pixels.
  vq_sptr<zi_dict> descriptor = blend->_state();
  vq_sptr<zi_array> images = descriptor->value_as<zi_array>(zi_image_blend::kImagesKey());
  vq_sptr<zi_array> amounts = descriptor->value_as<zi_array>(zi_image_blend::kAmountsKey());
  ASSERT_EQ(images->_count(), 2u);
  EXPECT_EQ(images->_element(0).get(), static_cast<zi_object*>(image_b.get()));
  EXPECT_EQ(images->_element(1).get(), static_cast<zi_object*>(image_a.get()));
  for (uint64_t i = 0; i < 2; ++i) {
    double a[4];
    zi_value::copy_values(vq_query<zi_value>(amounts->_element(i)).get(), vq_type_float64, 0, a, 4);
    // All four components are 1 for both images, so neither picture is weakened by the stacking.
    EXPECT_EQ(std::vector<double>(a, a + 4), (std::vector<double>{1, 1, 1, 1}));
  }
  // One image comes through unblended.
  vq_sptr<zi_sample> single = sample_of(timeline_of({track_showing(image_a), track({})})->_value(context(1.0)));
  // The empty track adds no picture, which leaves image_a as the only one, and the very same
  // object comes out.
  EXPECT_EQ(unwrapped(single->_video()), image_a);
}

TEST(Timeline, OwnGraphSeesIsTimelineAndTheTracksDoNot) {
  recorder log;
  // Clip and graph share one log, so the position of a call in it shows which ran first.
  vq_sptr<zi_timeline> t = timeline_of({track({segment(recording_clip("clip", &log), 0, 5)})},
                                       {{zi_timeline::kGraphKey(), recording_timeline_graph(&log)}});
  // One round has no options and one has a timescale: the flag must arrive whether or not the
  // caller supplied a dictionary.
  for (vq_sptr<zi_dict> dict : {vq_sptr<zi_dict>(), vq_dict_of({{zi_sample::kTimescaleKey(), number(24)}})}) {
    log.clear();
    EXPECT_EQ(text_of(sample_of(t->_value(context(1.0, dict)))), "graph@1");
    std::vector<call> calls = log.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].tag, "clip");
    // Compared by pointer, null in the first round, so handing the tracks even an equal copy would
    // fail.
    EXPECT_EQ(calls[0].dict, dict) << "tracks get the caller's options unchanged";
    EXPECT_EQ(calls[1].tag, "graph");
    vq_sptr<zi_value> flag = calls[1].dict->value_as<zi_value>(zi_context::kIsTimelineKey());
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->element_as<int>(0), 1);
    if (dict) {
      // The caller's own entries must survive next to the added flag.
      EXPECT_TRUE(calls[1].dict->_value_for_key(zi_sample::kTimescaleKey()));
    }
  }
}

TEST(Timeline, WithoutTracksOrContext) {
  vq_sptr<zi_timeline> empty = zi_timeline::create(vq_dict_of({}));
  // With a context but no tracks there is still a sample, only without picture and sound; without
  // a context the plain value comes back instead.
  vq_sptr<zi_sample> sample = sample_of(empty->_value(context(0.0)));
  ASSERT_TRUE(sample);
  EXPECT_FALSE(sample->_video());
  EXPECT_FALSE(sample->_audio());
  vq_sptr<zi_sample> plain = sample_of(empty->_value(nullptr));
  ASSERT_TRUE(plain);
  EXPECT_EQ(text_of(plain), "No Output");
}

TEST(Timeline, BeginEndAndOutputRectangle) {
  vq_sptr<zi_track> at_five = track({segment(fixed_clip(zi_sample::create(picture({0.5, 0.5, 1, 1}), nullptr)), 5, 8)});
  vq_sptr<zi_timeline> t = timeline_of({track({}), at_five});
  // The begin is 0 although the only segment starts at 5. The empty track begins and ends at 0
  // itself, and the end is still the 8 of the other track.
  EXPECT_EQ(t->_begin(), 0.0);
  EXPECT_EQ(t->_end(), 8.0);
  EXPECT_EQ(zi_timeline::create(vq_dict_of({}))->_end(), 0.0);

  vq_sptr<zi_timeline> two = timeline_of(
      {track({segment(fixed_clip(zi_sample::create(picture({0, 0, 1, 1}), nullptr)), 5, 8)}), at_five});
  vq_rectd r = two->_output_rect({9, 9, 9, 9}, context(6.0));
  // The result is the union of both pictures: {0, 0, 1, 1} and {0.5, 0.5, 1, 1} together reach 0.5
  // + 1 = 1.5 each way. The rectangle passed in does not widen it and returns only when there is
  // no context or no picture.
  EXPECT_EQ(std::vector<double>({r.x, r.y, r.width, r.height}), (std::vector<double>{0, 0, 1.5, 1.5}));
  r = two->_output_rect({9, 9, 9, 9}, nullptr);
  EXPECT_EQ(r.x, 9.0);
  r = two->_output_rect({9, 9, 9, 9}, context(1.0));
  EXPECT_EQ(r.x, 9.0) << "no track has a picture at 1";
}

TEST(Timeline, HandleAndClipQueries) {
  vq_sptr<zi_handle> h1 = zi_handle::create(text("one")), h2 = zi_handle::create(text("two"));
  // Three clips share h1 and one uses h2, which is where the counts 3 and 1 below come from.
  vq_sptr<zi_clip> a = zi_clip::create(h1, 0.0, 1.0), b = zi_clip::create(h2, 0.0, 1.0), c = zi_clip::create(h1, 0.0, 1.0),
                   d = zi_clip::create(h1, 0.0, 1.0);
  vq_sptr<zi_timeline> t = timeline_of({track({segment(a, 0, 1), segment(b, 1, 2)}), track({segment(c, 0, 1), segment(d, 1, 2)})});
  vq_sptr<zi_array> handles = t->_handles();
  // Four clips give two handles: duplicates are dropped and the order is that of first appearance.
  ASSERT_EQ(handles->_count(), 2u);
  EXPECT_EQ(handles->_element(0).get(), static_cast<zi_object*>(h1.get()));
  EXPECT_EQ(handles->_element(1).get(), static_cast<zi_object*>(h2.get()));
  EXPECT_EQ(t->_clips_for_handle(h1)->_count(), 3u);
  EXPECT_EQ(zi_timeline::find_segments(t, h1)->_count(), 3u);
  EXPECT_TRUE(zi_timeline::handle_used(t, h2));

  vq_sptr<zi_handle> unused = zi_handle::create(text("unused"));
  // The member answers null for an unused handle, while the static finders answer an empty array,
  // also for a null timeline. Callers of the member must test the result before counting.
  EXPECT_FALSE(t->_clips_for_handle(unused));
  ASSERT_TRUE(zi_timeline::find_segments(t, unused));
  EXPECT_EQ(zi_timeline::find_segments(t, unused)->_count(), 0u);
  EXPECT_EQ(zi_timeline::find_clips(t, unused)->_count(), 0u);
  EXPECT_EQ(zi_timeline::find_clips(nullptr, h1)->_count(), 0u);
  EXPECT_FALSE(zi_timeline::handle_used(t, unused));
  EXPECT_FALSE(zi_timeline::handle_used(nullptr, h1));

  EXPECT_EQ(t->_segment_for_clip(d)->_begin(), 1.0);
  EXPECT_EQ(t->_track_for_clip(c), vq_query<zi_track>(t->_tracks()->_element(1)));
  // A new clip with a handle the timeline uses is still not found, since the lookup goes by clip
  // and not by handle.
  EXPECT_FALSE(t->_segment_for_clip(zi_clip::create(h2, 0.0, 1.0)));

  // Answers kept from one question never answer another: asked in turns,
  // from several threads at once.
  const vq_sptr<zi_track> first = vq_query<zi_track>(t->_tracks()->_element(0));
  const vq_sptr<zi_track> second = vq_query<zi_track>(t->_tracks()->_element(1));
  std::vector<std::thread> askers;
  // The threads only add to this counter, 1 for each wrong group of answers, and the test checks
  // the sum once they are done.
  std::atomic<int> wrong{0};
  for (int n = 0; n < 4; ++n)
    askers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        const vq_sptr<zi_array> ones = t->_clips_for_handle(h1), twos = t->_clips_for_handle(h2);
        wrong += !ones || ones->_count() != 3u || !twos || twos->_count() != 1u || t->_clips_for_handle(unused);
        wrong += t->_track_for_clip(a) != first || t->_track_for_clip(d) != second || t->_track_for_clip(b) != first;
        // Each turn asks about a new clip that no track holds. Its memory may be that of the clip
        // just dropped, so an answer remembered by address alone could show up here.
        wrong += bool(t->_track_for_clip(zi_clip::create(h2, 0.0, 1.0)));
      }
    });
  // The threads use the timeline, clips and counter by reference, so they must be joined before
  // the count is read and those locals go away.
  for (std::thread &asker : askers) asker.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(Timeline, CopyWithAnotherGraphKeepsTheRest) {
  vq_sptr<zi_timeline> t =
      timeline_of({track({})}, {{zi_timeline::kTimescaleKey(), number(24)}, {text("note"), text("kept")}});
  vq_sptr<zi_graph> graph = zi_asset_loader::default_graph();
  vq_sptr<zi_timeline> copy = zi_timeline::create(t, graph);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->_graph(), graph);
  // The copy shares the track array itself; the tracks are not rebuilt.
  EXPECT_EQ(copy->_tracks(), t->_tracks());
  EXPECT_EQ(doubles_at(copy->_dict().get(), zi_timeline::kTimescaleKey(), 1)[0], 24.0);
  EXPECT_TRUE(copy->_dict()->_value_for_key(text("note")));
  EXPECT_STREQ(copy->_dict()->value_as<zi_string>(zi_instance::kClassNameKey())->_characters(), "zi_timeline");
  // A null source gives a null timeline even though the graph is valid.
  EXPECT_FALSE(zi_timeline::create(vq_sptr<zi_timeline>(), graph));
}

}  // namespace
