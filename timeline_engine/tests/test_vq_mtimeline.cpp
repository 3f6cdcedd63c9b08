// Editing copies of timelines: track lists, timeline-wide edits, the class kept
// through an edit, and the timeline operations built on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "timeline_fixtures.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_mtimeline.h"

using namespace timeline_fixtures;

namespace {

// Makes a track with one segment on a new clip. The optional pointer hands that clip to the
// caller, for tests that later look for it or remove it.
vq_sptr<zi_track> track_at(double begin, double end, vq_sptr<zi_clip>* clip = nullptr) {
  vq_sptr<zi_clip> c = zi_clip::create(vq_dict_of({}));
  if (clip) *clip = c;
  return track({zi_segment::create(c, begin, end)});
}

// Lists the tracks as raw pointers so that tests can compare identity and order. The pointers own
// nothing, and the dictionary must already hold a track list, as it is read without a null check.
std::vector<const zi_track*> tracks_of(const zi_mtimeline* m) {
  std::vector<const zi_track*> out;
  vq_sptr<zi_array> a = m->_dict()->value_as<zi_array>(zi_timeline::kTracksKey());
  for (uint64_t i = 0; i < a->_count(); ++i) out.push_back(vq_query<zi_track>(a->_items()[i]).get());
  return out;
}

// A registered class whose objects are no timelines.
class not_a_timeline final : public zi_node {
 public:
  explicit not_a_timeline(const vq_sptr<zi_dict>& state) : zi_node(state) {}
};

TEST(MTimeline, BeginAndEnd) {
  vq_sptr<zi_mtimeline> m = zi_mtimeline::create(vq_dict_of({}));
  EXPECT_EQ(m->_end(), 0.0);
  m->_insert_track(track_at(5, 8), 0);
  m->_insert_track(track_at(3, 4), 0);
  // The begin is the smallest of the track begins, 3 out of 5 and 3, and the end is the largest of
  // the ends, 8 out of 8 and 4.
  EXPECT_EQ(m->_begin(), 3.0);
  EXPECT_EQ(m->_end(), 8.0);
  m->_insert_track(track({}), 0);
  // A track without segments counts as beginning at 0, so it pulls the timeline's begin down from
  // 3.
  EXPECT_EQ(m->_begin(), 0.0);
}

TEST(MTimeline, InsertTrackCountsFromTheEnd) {
  vq_sptr<zi_track> a = track({}), b = track({}), c = track({}), t = track({});
  auto fresh = [&] {
    // A new editing copy for each case, because an insertion changes the list it is made on.
    vq_sptr<zi_mtimeline> m = zi_mtimeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_of({a, b, c})}}));
    return m;
  };
  // Three tracks leave four places, and the place taken is (index - 1) modulo 4, counted from the
  // front. So 1 gives place 0, the front; 0 and 4 give place 3, the end; -1 gives place 2, before
  // c. INT64_MIN is a multiple of 4 and acts like 0.
  struct Case {
    int64_t index;
    std::vector<const zi_track*> order;
  } cases[] = {
      {0, {a.get(), b.get(), c.get(), t.get()}},
      {-1, {a.get(), b.get(), t.get(), c.get()}},
      {1, {t.get(), a.get(), b.get(), c.get()}},
      {4, {a.get(), b.get(), c.get(), t.get()}},
      {INT64_MAX, {a.get(), b.get(), c.get(), t.get()}},  // 2^63 - 1 = 3 modulo 4: before the third
      {INT64_MIN, {a.get(), b.get(), c.get(), t.get()}},
  };
  // Sets the order expected for INT64_MAX, replacing the one in the table: 3 - 1 = 2, so the track
  // goes before c.
  cases[4].order = {a.get(), b.get(), t.get(), c.get()};
  for (const Case& k : cases) {
    vq_sptr<zi_mtimeline> m = fresh();
    m->_insert_track(t, k.index);
    EXPECT_EQ(tracks_of(m.get()), k.order) << k.index;
  }
  vq_sptr<zi_mtimeline> m = fresh();
  // Inserting a track that is already in the list does not add it a second time.
  m->_insert_track(a, 0);
  EXPECT_EQ(tracks_of(m.get()).size(), 3u);
}

TEST(MTimeline, AddedTracksAreCopiesInsertedTracksAreNot) {
  vq_sptr<zi_track> t = track({}), u = track({});
  vq_sptr<zi_mtimeline> m = zi_mtimeline::create(vq_sptr<zi_timeline>());
  vq_sptr<zi_track> added = m->_add_track(t);
  EXPECT_NE(added, t);
  // The list holds the copy, not t, so there is nothing to replace and the list stays as it was.
  m->_replace_track(t, u);
  EXPECT_EQ(tracks_of(m.get()), (std::vector<const zi_track*>{added.get()}));
  m->_insert_track(t, 0);
  // Now t itself is in the list, and u takes over its position.
  m->_replace_track(t, u);
  EXPECT_EQ(tracks_of(m.get()), (std::vector<const zi_track*>{added.get(), u.get()}));
  EXPECT_FALSE(m->_remove_track(t)) << "not in the list: null, nothing changes";
  EXPECT_EQ(m->_remove_track(u), u);
  EXPECT_EQ(m->_add_tracks(nullptr)->_count(), 0u);
  // An element that is not a track still has an entry in the returned list.
  EXPECT_EQ(m->_add_tracks(vq_array_of({text("not a track")}))->_count(), 1u);
  EXPECT_FALSE(m->_timeline()) << "no source dictionary, no class";
}

TEST(MTimeline, TimelineWideEdits) {
  vq_sptr<zi_clip> first_clip, second_clip;
  vq_sptr<zi_track> a = track_at(0, 4, &first_clip), b = track_at(2, 6, &second_clip);
  vq_sptr<zi_mtimeline> m = zi_mtimeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_of({a, b})}}));
  // A shift by 0 keeps the very same track objects instead of rebuilding them.
  m->_shift_all(0);
  EXPECT_EQ(tracks_of(m.get()), (std::vector<const zi_track*>{a.get(), b.get()}));

  // This clip is a different object with the same dictionary. The track is found through the uid,
  // but its segment stays, since removal needs the clip object itself, as the next call shows.
  vq_sptr<zi_track> changed = m->_remove_clip(zi_clip::create(second_clip->_dict()));
  ASSERT_TRUE(changed) << "found by uid, rebuilt unchanged";
  EXPECT_EQ(changed->_segments()->_count(), 1u);
  changed = m->_remove_clip(second_clip);
  EXPECT_EQ(tracks_of(m.get())[0], a.get());
  EXPECT_EQ(changed->_segments()->_count(), 0u);

  m->_shift_all(2);
  vq_sptr<zi_track> moved = vq_query<zi_track>(m->_dict()->value_as<zi_array>(zi_timeline::kTracksKey())->_element(0));
  // A real shift puts new tracks in the list and leaves the original a untouched, still at 0-4.
  EXPECT_NE(moved, a);
  EXPECT_EQ(moved->_begin(), 2.0);
  m->_insert_cut(3);
  // The first track now covers 2-6, so a cut at 3 falls inside its segment and makes two of it.
  EXPECT_EQ(vq_query<zi_track>(m->_dict()->value_as<zi_array>(zi_timeline::kTracksKey())->_element(0))->_segments()->_count(), 2u);

  vq_sptr<zi_mtimeline> e = zi_mtimeline::create(
      vq_dict_of({{zi_timeline::kTracksKey(), vq_array_of({track({zi_segment::create(first_clip, 0.0, 1.0), zi_segment::create(first_clip, 1.0, 2.0)}), track({}), track_at(0, 1)})}}));
  e->_remove_empty_tracks();
  // Of three tracks just the one without segments goes; the track whose two segments share one
  // clip counts as filled.
  EXPECT_EQ(tracks_of(e.get()).size(), 2u);
}

TEST(MTimeline, NonFiniteTimelineWideEditsLeaveEveryTrackAndSaySoOnce) {
  vq_sptr<zi_track> a = track_at(0, 4), b = track_at(2, 6);
  vq_sptr<zi_mtimeline> m = zi_mtimeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_of({a, b})}}));
  for (double x : {double(NAN), double(INFINITY), -double(INFINITY)}) {
    // The unary plus turns the lambdas into plain function pointers, so both edits fit one list
    // and run with the same values.
    for (void (*edit)(zi_mtimeline*, double) : {+[](zi_mtimeline* t, double v) { t->_shift_all(v); },
                                               +[](zi_mtimeline* t, double v) { t->_insert_cut(v); }}) {
      testing::internal::CaptureStderr();
      edit(m.get(), x);
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_EQ(tracks_of(m.get()), (std::vector<const zi_track*>{a.get(), b.get()})) << x;
      // One line of output for two tracks: the value is rejected for the whole timeline, not track
      // by track. The capture is restarted for every edit so that the counts do not add up.
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << x << ": " << said;
    }
  }
}

TEST(MTimeline, KeepsTheClassAndTheOtherKeys) {
  // The static initializer declares the class once per process, even if the test runs several
  // times.
  static const bool declared = [] {
    zi_class::declare(vq_new<zu_class<not_a_timeline>>(vq_class_info("vq_test_not_timeline", "zi_node", nullptr)).detach());
    return true;
  }();
  (void)declared;
  // A story group, a registered class deriving from timelines, comes back as one.
  vq_sptr<zi_timeline> group = zi_group::create(text("Scene"));
  ASSERT_TRUE(vq_query<zi_storygroup>(group));
  vq_sptr<zi_mtimeline> editing = zi_mtimeline::create(group);
  editing->_add_track(track_at(0, 1));
  vq_sptr<zi_timeline> edited = editing->_timeline();
  ASSERT_TRUE(edited);
  EXPECT_TRUE(vq_query<zi_storygroup>(edited));
  // The class name is stored in the dictionary, and that is what lets an edited timeline come back
  // as the class it started as.
  EXPECT_STREQ(edited->_dict()->value_as<zi_string>(zi_instance::kClassNameKey())->_characters(), "zi_storygroup");
  EXPECT_STREQ(zi_timeline::create(edited, zi_asset_loader::default_graph())->_dict()->value_as<zi_string>(zi_instance::kClassNameKey())->_characters(),
               "zi_storygroup");
  vq_sptr<zi_mtimeline> other =
      zi_mtimeline::create(vq_dict_of({{zi_instance::kClassNameKey(), text("vq_test_not_timeline")}}));
  EXPECT_FALSE(other->_timeline()) << "an object that is no timeline is refused";

  // The timescale stands for a key that the edit does not touch; adding a track must leave it at
  // 24.
  vq_sptr<zi_timeline> t = zi_timeline::create(vq_dict_of({{zi_timeline::kTimescaleKey(), number(24)}}));
  vq_sptr<zi_mtimeline> m = zi_mtimeline::create(t);
  m->_add_track(track_at(0, 1));
  vq_sptr<zi_timeline> back = m->_timeline();
  ASSERT_TRUE(back);
  EXPECT_EQ(doubles_at(back->_dict().get(), zi_timeline::kTimescaleKey(), 1)[0], 24.0);
  EXPECT_EQ(back->_tracks()->_count(), 1u);
}

TEST(Timeline, BoilerplateAppendedAndRebuilt) {
  vq_sptr<zi_timeline> made = zi_timeline::boilerplate(vq_dict_of({{zi_timeline::kTimescaleKey(), number(24)}}));
  ASSERT_TRUE(made);
  EXPECT_EQ(doubles_at(made->_dict().get(), zi_timeline::kTimescaleKey(), 1)[0], 24.0);
  ASSERT_EQ(made->_tracks()->_count(), 1u);
  vq_sptr<zi_track> only = vq_query<zi_track>(made->_tracks()->_element(0));
  // The boilerplate timeline starts with one track, which takes over the timeline's timescale.
  EXPECT_EQ(doubles_at(only->_dict().get(), zi_track::kTimescaleKey(), 1)[0], 24.0);

  vq_sptr<zi_timeline> two = zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_of({track_at(0, 1), track_at(1, 2)})}}));
  vq_sptr<zi_timeline> joined = two->_appended_to(made);
  ASSERT_TRUE(joined);
  // Two tracks plus the one from the boilerplate make three. The end stays 2, as the boilerplate
  // track reaches no further.
  EXPECT_EQ(joined->_tracks()->_count(), 3u);
  EXPECT_EQ(joined->_end(), 2.0);

  vq_sptr<zi_timeline> rebuilt = two->_rebuilt();
  ASSERT_TRUE(rebuilt);
  ASSERT_EQ(rebuilt->_tracks()->_count(), 2u);
  for (uint64_t i = 0; i < 2; ++i) {
    vq_sptr<zi_track> before = vq_query<zi_track>(two->_tracks()->_element(i));
    vq_sptr<zi_track> after = vq_query<zi_track>(rebuilt->_tracks()->_element(i));
    EXPECT_NE(before, after);
    // Rebuilding makes new track objects but keeps their uids, so a lookup by uid still works. The
    // segments are shared with the old tracks, not copied.
    EXPECT_EQ(zi_string::compare(before->_uid().get(), after->_uid().get()), 0);
    EXPECT_EQ(before->_segments()->_element(0), after->_segments()->_element(0));
  }
}

}  // namespace
