// Groups and story groups as the screenplay import uses them: levels, screenplay
// fields, the storyline marker and children taken onto the storyline.
#include <gtest/gtest.h>

#include "screenplay_test_support.h"
#include "timeline_fixtures.h"
#include "vqbase/vq_coder.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_mtimeline.h"

namespace {

// Reads the storyline's segments in list order as (begin, end) pairs. A null group, a missing
// storyline and a missing segment list all give an empty vector, so a failed cast to zi_storygroup
// shows up as a mismatch against expected ranges instead of a crash.
std::vector<std::pair<double, double>> ranges(const vq_sptr<zi_storygroup>& group) {
  std::vector<std::pair<double, double>> out;
  vq_sptr<zi_track> track = group ? group->_storyline() : nullptr;
  vq_sptr<zi_array> segments = track ? track->_segments() : nullptr;
  for (uint64_t i = 0; segments && i < segments->_count(); ++i) {
    auto segment = vq_query<zi_segment>(segments->_element(i));
    out.emplace_back(segment->_begin(), segment->_end());
  }
  return out;
}

// Metadata with a start of 0 and no "end". A shot taken with it gets a clip 10 long; tests that
// need another length merge an "end" into it.
vq_sptr<zi_dict> child_meta(const char* name) {
  return vq_dict_of({{str("name"), str(name)}, {str("start"), vq_value_of<double>({0.0})}});
}

}  // namespace

TEST(Group, LevelsMakeStoryGroupsOrPlainGroups) {
  for (const char* level : {"Project", "Show", "Story Group", "Scene", "Shot", "Series", "Season", "Episode", "Act"})
    EXPECT_TRUE(vq_query<zi_storygroup>(zi_group::create(str(level)))) << level;
  // The match is on the exact text: "Scene" gives a story group but "scene" a plain one. An
  // unknown or empty level still yields a group, not null.
  for (const char* level : {"Group", "Sub-Edit", "ArcClip", "Sequence", "scene", ""}) {
    vq_sptr<zi_group> group = zi_group::create(str(level));
    ASSERT_TRUE(group) << level;
    EXPECT_FALSE(vq_query<zi_storygroup>(group)) << level;
    EXPECT_FALSE(zi_group::is_storygroup(group)) << level;
  }
  vq_sptr<zi_group> plain = zi_group::create(str("Group"));
  // Asking for the level a plain group already has returns the same object, which is why pointers
  // are compared.
  EXPECT_EQ(plain->_with_level(str("Group")).get(), plain.get());
  EXPECT_TRUE(vq_query<zi_timeline>(plain));
  EXPECT_FALSE(zi_group::is_storygroup(nullptr));
}

TEST(Group, KeyNamesAreConstantStringsTheGroupLeavesAlone) {
  // The keys are read through accessor functions, so the table pairs function pointers with the
  // text expected from them. That text is what ends up as the key in a group's dictionary, so
  // changing it changes what stored groups look like.
  const std::pair<const vq_sptr<zi_string>& (*)(), const char*> keys[] = {
      {&zi_group::kLevelKey, "level"},
      {&zi_group::kStorylineKey, "storyline"},
      {&zi_group::kInfoObjectKey, "object"},
      {&zi_group::kInfoMetadataKey, "metadata"},
  };
  for (const auto& [accessor, name] : keys) {
    ASSERT_TRUE(accessor()) << name;
    EXPECT_EQ(text_of(accessor()), name);
    EXPECT_EQ(accessor().get(), accessor().get()) << name;
  }
  vq_sptr<zi_dict> state = zi_group::create(str("Scene"))->_dict();
  // A new group's dictionary has no entry under these two keys; they are looked up here to show
  // that creation does not fill them in.
  EXPECT_FALSE(state->_value_for_key(zi_group::kInfoObjectKey()));
  EXPECT_FALSE(state->_value_for_key(zi_group::kInfoMetadataKey()));
}

TEST(StoryGroup, ScreenplayFieldsAndTheStorylineSurviveAnArchive) {
  // The segment list is present but empty. That is enough for the track to serve as storyline, and
  // it is then the group's single track.
  vq_sptr<zi_track> track = zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), zi_array::create()}}));
  vq_sptr<zi_storygroup> group = zi_storygroup::create(track);
  ASSERT_TRUE(group && group->_storyline());
  EXPECT_EQ(group->_tracks()->_count(), 1u);
  // The setters hand back the changed group, so the result has to be assigned; dropping it would
  // lose the text and the characters.
  group = group->_with_text(str("INT. A - DAY\n"))->_with_characters(vq_array_of({str("BOB")}));
  // _with_level returns the base group type, so the result is cast back. The cast would give null
  // if the change of level had lost the story group class.
  group = vq_query<zi_storygroup>(group->_with_level(str("Scene")));
  ASSERT_TRUE(group);
  // Decoding returns a general object, so this cast also checks that the archive restored the
  // class and not just the fields.
  vq_sptr<zi_storygroup> back = vq_query<zi_storygroup>(zi_coder::decode_object(zi_coder::encode_object(group)));
  ASSERT_TRUE(back);
  EXPECT_EQ(text_of(back->_text()), "INT. A - DAY\n");
  EXPECT_EQ(text_of(back->_level()), "Scene");
  EXPECT_EQ(text_of(back->_characters()->_element(0)), "BOB");
  EXPECT_TRUE(back->_storyline());
}

TEST(StoryGroup, ChildrenTakenOntoTheStoryline) {
  vq_sptr<zi_group> parent = zi_group::create(str("Story Group"));
  vq_sptr<zi_group> shot = zi_group::create(str("Shot"));
  std::vector<vq_sptr<zi_handle>> handles = {zi_handle::create(), zi_handle::create(), zi_handle::create()};
  // The same shot is used three times and the handles tell the children apart. Index i equals the
  // number of children already placed, so each one lands at the end: 0-10, 10-20, then 20-30. The
  // parent is reassigned because the child is added to the returned group.
  for (int i = 0; i < 3; ++i) parent = parent->_take_child(handles[i], i, shot, child_meta("child"));
  auto story = vq_query<zi_storygroup>(parent);
  EXPECT_EQ(ranges(story), (std::vector<std::pair<double, double>>{{0, 10}, {10, 20}, {20, 30}}));
  // The storyline is the first entry of the track list, the same object and not a copy.
  EXPECT_EQ(story->_storyline().get(), vq_query<zi_track>(story->_tracks()->_element(0)).get());
  vq_sptr<zi_array> order = story->_storyline_handles();
  ASSERT_EQ(order->_count(), 3u);
  // Handles come back in storyline order, so element 2 belongs to the child placed last.
  EXPECT_EQ(order->_element(2).get(), handles[2].get());

  // At the front the others move later by the new clip's length; "end" sets it.
  auto meta = child_meta("front")->_merge(vq_dict_of({{str("end"), vq_value_of<double>({4.0})}}));
  auto front = vq_query<zi_storygroup>(parent->_take_child(zi_handle::create(), 0, shot, meta));
  // The parent itself is unchanged by this: it still has three clips when it is used again below.
  EXPECT_EQ(ranges(front), (std::vector<std::pair<double, double>>{{0, 4}, {4, 14}, {14, 24}, {24, 34}}));
  // Not story groups and scenes take no clip.
  EXPECT_EQ(ranges(vq_query<zi_storygroup>(parent->_take_child(zi_handle::create(), 0, nullptr, meta))).size(), 3u);
  // Refusing a plain group returns the parent object itself, so identity can be checked here.
  EXPECT_EQ(parent->_take_child(zi_handle::create(), 0, zi_group::create(str("Group")), meta).get(), parent.get());
  // A Scene is a zi_storygroup as well, so the class alone does not let a parent take a shot; its
  // level counts too.
  vq_sptr<zi_group> scene = zi_group::create(str("Scene"))->_take_child(handles[0], 0, shot, meta);
  EXPECT_TRUE(ranges(vq_query<zi_storygroup>(scene)).empty());
}

namespace {

using spans = std::vector<std::pair<double, double>>;

// The start stays 0, so the given end is also the length of the clip.
vq_sptr<zi_dict> meta_ending(const char* name, double end) {
  return child_meta(name)->_merge(vq_dict_of({{str("end"), vq_value_of<double>({end})}}));
}

// A "Story Group" whose storyline holds children of the given lengths, in order.
vq_sptr<zi_group> storyline_of(std::initializer_list<double> lengths, std::vector<vq_sptr<zi_handle>>* handles) {
  vq_sptr<zi_group> parent = zi_group::create(str("Story Group"));
  vq_sptr<zi_group> shot = zi_group::create(str("Shot"));
  int i = 0;
  for (double length : lengths) {
    handles->push_back(zi_handle::create());
    // Appends each child at the index after the last one. Lengths 10, 6 and 4 give 0-10, 10-16 and
    // 16-20. If the caller's vector starts empty, handle n belongs to child n, which the tests
    // rely on when they pick a child by number.
    parent = parent->_take_child(handles->back(), i++, shot, meta_ending("child", length));
  }
  return parent;
}

}  // namespace

TEST(StoryGroup, TakingAChildAgainSwapsOrKeepsItsPlace) {
  std::vector<vq_sptr<zi_handle>> h;
  // Three different lengths make the order visible in the ranges; with equal lengths a swap would
  // leave them unchanged.
  vq_sptr<zi_group> parent = storyline_of({10, 6, 4}, &h);
  vq_sptr<zi_group> shot = zi_group::create(str("Shot"));
  ASSERT_EQ(ranges(vq_query<zi_storygroup>(parent)), (spans{{0, 10}, {10, 16}, {16, 20}}));
  // A to index 2: B first, the middle follows by the difference, A ends where B ended.
  auto swapped = vq_query<zi_storygroup>(parent->_take_child(h[0], 2, shot, nullptr));
  // The last clip, 4 long, takes the start at 0. The middle one moves by 4 - 10 = -6, from 10-16
  // to 4-10. The first keeps its length of 10 and ends at the old end, 20, so it begins at 10. The
  // total length does not change.
  EXPECT_EQ(ranges(swapped), (spans{{0, 4}, {4, 10}, {10, 20}}));
  vq_sptr<zi_array> order = swapped->_storyline_handles();
  EXPECT_EQ(order->_element(0).get(), h[2].get());
  EXPECT_EQ(order->_element(2).get(), h[0].get());
  // At its own index, or at an index naming no segment: a new, equal story group.
  for (int index : {0, -1, 3, 100}) {
    vq_sptr<zi_group> same = parent->_take_child(h[0], index, shot, nullptr);
    // An unchanged layout still comes in a new object, so a caller cannot use pointer equality to
    // find out whether anything moved.
    EXPECT_NE(same.get(), parent.get()) << index;
    EXPECT_EQ(ranges(vq_query<zi_storygroup>(same)), (spans{{0, 10}, {10, 16}, {16, 20}})) << index;
  }
}

TEST(StoryGroup, DroppingAChildClosesUpTheStoryline) {
  std::vector<vq_sptr<zi_handle>> h;
  // Equal lengths mean that dropping the first or the second child leaves the same ranges, so the
  // handles have to show which one went.
  vq_sptr<zi_group> parent = storyline_of({10, 10, 10}, &h);
  vq_sptr<zi_group> shot = zi_group::create(str("Shot"));
  auto dropped = vq_query<zi_storygroup>(parent->_drop_child(h[1], shot));
  EXPECT_EQ(ranges(dropped), (spans{{0, 10}, {10, 20}}));
  // The third child has moved up from 20-30 to 10-20 and is now second.
  EXPECT_EQ(dropped->_storyline_handles()->_element(1).get(), h[2].get());
  auto first = vq_query<zi_storygroup>(parent->_drop_child(h[0], shot));
  EXPECT_EQ(ranges(first), (spans{{0, 10}, {10, 20}}));
  // A handle not on the storyline: a new, equal group.
  vq_sptr<zi_group> none = parent->_drop_child(zi_handle::create(), shot);
  EXPECT_NE(none.get(), parent.get());
  EXPECT_EQ(ranges(vq_query<zi_storygroup>(none)), (spans{{0, 10}, {10, 20}, {20, 30}}));
  // A child that is not a story group: its clips leave every track and the gaps stay.
  auto gap = vq_query<zi_storygroup>(parent->_drop_child(h[1], zi_group::create(str("Group"))));
  // The same handle as in the first drop, but with a plain group as the child: the third clip
  // stays at 20-30. The child argument therefore decides whether the storyline closes up.
  EXPECT_EQ(ranges(gap), (spans{{0, 10}, {20, 30}}));
}

TEST(StoryGroup, DroppingAChildWhoseClipIsAlsoOnAnotherTrackMovesOnlyTheStoryline) {
  std::vector<vq_sptr<zi_handle>> h;
  auto parent = vq_query<zi_storygroup>(storyline_of({10, 10}, &h));
  // A second track showing an unrelated clip of the second child's handle.
  vq_sptr<zi_clip> elsewhere = zi_clip::create(vq_dict_of({{zi_clip::kHandleKey(), h[1]}}));
  // The clip at 50-55 carries the second child's handle but is not on the storyline, so looking up
  // a handle can find it in two places.
  vq_sptr<zi_track> other = zi_track::create(
      vq_dict_of({{zi_track::kSegmentsKey(), vq_array_of({zi_segment::create(elsewhere, vq_timestamp(50), vq_timestamp(55))})}}));
  vq_sptr<zi_array> tracks = vq_array_of({parent->_storyline(), other});
  // The merge replaces the track list and keeps the rest of the state. The same storyline track
  // goes first in the new list.
  auto both = zi_storygroup::create(parent->_state()->_merge(vq_dict_of({{zi_timeline::kTracksKey(), tracks}})));
  auto dropped = vq_query<zi_storygroup>(both->_drop_child(h[0], zi_group::create(str("Shot"))));
  // The second child closes up from 10-20 to 0-10, its storyline position, regardless of its other
  // clip at 50.
  EXPECT_EQ(ranges(dropped), (spans{{0, 10}}));
  auto second = vq_query<zi_storygroup>(both->_drop_child(h[1], zi_group::create(str("Shot"))));
  // Nothing follows the dropped child on the storyline, so the first one keeps 0-10.
  EXPECT_EQ(ranges(second), (spans{{0, 10}}));
}

TEST(Group, PlainDropRemovesEveryClipOfTheHandleAndLeavesGaps) {
  vq_sptr<zi_handle> h = zi_handle::create(), other = zi_handle::create();
  auto clip = [](const vq_sptr<zi_handle>& handle) { return zi_clip::create(vq_dict_of({{zi_clip::kHandleKey(), handle}})); };
  // Two separate clips share handle h, at 0-5 and 8-9, with another handle's clip between them at
  // 5-8. Removal has to go by handle and must not stop at the first match.
  vq_sptr<zi_track> track = zi_track::create(vq_dict_of(
      {{zi_track::kSegmentsKey(), vq_array_of({zi_segment::create(clip(h), vq_timestamp(0), vq_timestamp(5)),
                                               zi_segment::create(clip(other), vq_timestamp(5), vq_timestamp(8)),
                                               zi_segment::create(clip(h), vq_timestamp(8), vq_timestamp(9))})}}));
  vq_sptr<zi_group> group =
      zi_group::create(vq_dict_of({{zi_group::kLevelKey(), str("Group")}, {zi_timeline::kTracksKey(), vq_array_of({track})}}));
  // A plain group finds the clips by handle alone, so the child may be null.
  vq_sptr<zi_group> dropped = group->_drop_child(h, nullptr);
  ASSERT_TRUE(dropped);
  vq_sptr<zi_track> left = vq_query<zi_track>(dropped->_tracks()->_element(0));
  ASSERT_EQ(left->_segments()->_count(), 1u);
  // The remaining clip still begins at 5 although 0-5 in front of it is now free.
  EXPECT_EQ(vq_query<zi_segment>(left->_segments()->_element(0))->_begin(), 5.0);
  // A null handle changes nothing and returns the group itself, not a copy.
  EXPECT_EQ(group->_drop_child(nullptr, nullptr).get(), group.get());
}

TEST(StoryGroup, LevelAndTimelineCopiesStayStoryGroups) {
  std::vector<vq_sptr<zi_handle>> h;
  auto story = vq_query<zi_storygroup>(storyline_of({10, 5}, &h));
  ASSERT_TRUE(story);
  // Created from this level, a group would be plain. Changing the level of an existing story group
  // keeps its class, so the level text does not tell which class a group has.
  vq_sptr<zi_group> as_group = story->_with_level(zi_group::kLevelGroup());
  EXPECT_TRUE(vq_query<zi_storygroup>(as_group));
  vq_sptr<zi_group> same = story->_with_level(zi_group::kLevelSequence());
  // Unlike a plain group set to its own level, this gives a new object, with the clips where they
  // were.
  EXPECT_NE(same.get(), story.get());
  EXPECT_EQ(ranges(vq_query<zi_storygroup>(same)), (spans{{0, 10}, {10, 15}}));
  // A plain group to its own level is itself; with another timeline it takes that timeline's tracks.
  vq_sptr<zi_group> plain = zi_group::create(str("Group"));
  EXPECT_EQ(plain->_with_level(zi_group::kLevelGroup()).get(), plain.get());
  // Even its own timeline gives back a story group, and its storyline can still be found among the
  // tracks afterwards.
  vq_sptr<zi_group> moved = story->_with_timeline(story->_timeline());
  EXPECT_TRUE(vq_query<zi_storygroup>(moved));
  EXPECT_EQ(ranges(vq_query<zi_storygroup>(moved)), (spans{{0, 10}, {10, 15}}));
  // An editing copy of a story group's dictionary comes back as a story group with its storyline.
  vq_sptr<zi_mtimeline> editing = zi_mtimeline::create(story->_dict());
  ASSERT_TRUE(editing);
  // _timeline() is typed as a plain timeline; the cast succeeds only if the editing copy rebuilt
  // the class of the original.
  auto back = vq_query<zi_storygroup>(editing->_timeline());
  ASSERT_TRUE(back);
  EXPECT_EQ(ranges(back), (spans{{0, 10}, {10, 15}}));
}

namespace {

// [begin, end) of every segment, track by track.
std::vector<std::vector<std::pair<double, double>>> layout(const vq_sptr<zi_timeline>& timeline) {
  std::vector<std::vector<std::pair<double, double>>> out;
  vq_sptr<zi_array> tracks = timeline ? timeline->_tracks() : nullptr;
  for (uint64_t t = 0; tracks && t < tracks->_count(); ++t) {
    // The inner list is added before any segment is read, so an empty track shows up as an empty
    // entry and the track positions stay right.
    out.emplace_back();
    vq_sptr<zi_array> segments = vq_query<zi_track>(tracks->_element(t))->_segments();
    for (uint64_t i = 0; i < segments->_count(); ++i) {
      auto s = vq_query<zi_segment>(segments->_element(i));
      out.back().emplace_back(s->_begin(), s->_end());
    }
  }
  return out;
}

}  // namespace

TEST(Group, ASelectionMakesASubTimelineStartingAtZero) {
  namespace tf = timeline_fixtures;
  auto clip = [] { return zi_clip::create(vq_dict_of({})); };
  vq_sptr<zi_clip> a = clip(), b = clip(), c = clip(), d = clip();
  vq_sptr<zi_track> first = tf::track({tf::segment(a, 1, 2), tf::segment(b, 2, 5)});
  vq_sptr<zi_track> second = tf::track({tf::segment(c, 3, 4), tf::segment(d, 4, 6)});
  vq_sptr<zi_timeline> timeline =
      zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_of({first, second})}}));
  using L = std::vector<std::vector<std::pair<double, double>>>;
  // The earliest chosen begin is subtracted from everything. For a (1-2) and d (4-6) that is 1,
  // giving 0-1 and 3-5; d alone is moved by 4 to 0-2. For the second track with b it is 2, so b
  // becomes 0-3, c 1-2 and d 2-4. Tracks with nothing chosen are left out.
  const struct {
    std::vector<vq_sptr<zi_object>> chosen;
    L expected;
  } cases[] = {
      {{d}, L{{{0, 2}}}},                              // one clip of the second track
      {{first}, L{{{0, 1}, {1, 4}}}},                  // a whole track
      {{a, d}, L{{{0, 1}}, {{3, 5}}}},                 // clips of both tracks keep their places
      {{second, b}, L{{{0, 3}}, {{1, 2}, {2, 4}}}},    // a track and a clip of the other
      {{}, L{}},                                       // nothing chosen: no tracks
      {{zi_clip::create(vq_dict_of({}))}, L{}},        // a clip of another timeline
  };
  for (const auto& k : cases) {
    vq_sptr<zi_group> group = zi_group::create(timeline, vq_array_from(k.chosen));
    ASSERT_TRUE(group);
    // Tracks follow the timeline's order, not the order of choosing: in the fourth case the second
    // track is named first but still comes second.
    EXPECT_EQ(layout(group), k.expected) << k.chosen.size() << " chosen";
    // A group made from a selection has no level until one is set.
    EXPECT_FALSE(group->_level());
  }
  // The chosen clips are the very objects of the timeline.
  vq_sptr<zi_group> one = zi_group::create(timeline, vq_array_of({d}));
  EXPECT_EQ(vq_query<zi_segment>(vq_query<zi_track>(one->_tracks()->_element(0))->_segments()->_element(0))->_clip(), d);
  EXPECT_EQ(layout(timeline), (L{{{1, 2}, {2, 5}}, {{3, 4}, {4, 6}}})) << "the timeline is left as it was";
}

TEST(Group, FromATimelineAndFilteredByStoryLevel) {
  vq_sptr<zi_timeline> timeline = zi_timeline::create(vq_dict_of({{zi_group::kLevelKey(), str("Shot")}}));
  vq_sptr<zi_group> group = zi_group::create(timeline);
  ASSERT_TRUE(group);
  // The level comes over from the timeline's dictionary but does not choose the class here,
  // whereas creating a group from the text "Shot" gives a story group.
  EXPECT_EQ(text_of(group->_level()), "Shot");
  EXPECT_FALSE(vq_query<zi_storygroup>(group)) << "made as a plain group";
  // The typed null pointer selects the overload taking a timeline. The result is still a group,
  // with no level.
  EXPECT_FALSE(zi_group::create(vq_sptr<zi_timeline>())->_level());

  vq_sptr<zi_group> scene = zi_group::create(str("Scene")), plain = zi_group::create(str("Group"));
  vq_sptr<zi_track> track = zi_track::create(vq_sptr<zi_dict>());
  // The list mixes a story group, a plain group and a track, so the filter has to drop other kinds
  // of object as well as plain groups.
  vq_sptr<zi_array> kept = zi_group::filter_storygroup(vq_array_of({scene, plain, track}));
  ASSERT_EQ(kept->_count(), 1u);
  EXPECT_EQ(kept->_element(0).get(), static_cast<zi_object*>(scene.get()));
  // A null list gives an empty list, so the result can be used without a null check.
  EXPECT_EQ(zi_group::filter_storygroup(nullptr)->_count(), 0u);
}

TEST(Group, AppendingAndRebuildingKeepTheLevelOfTheRightSide) {
  namespace tf = timeline_fixtures;
  // A timeline with one track and one clip, 1 long, so the begin identifies where a track came
  // from after appending.
  auto with_track = [](double begin) {
    vq_sptr<zi_track> t = tf::track({tf::segment(zi_clip::create(vq_dict_of({})), begin, begin + 1)});
    return zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_of({t})}}));
  };
  using L = std::vector<std::vector<std::pair<double, double>>>;
  vq_sptr<zi_group> group = zi_group::create(str("Group"))->_with_timeline(with_track(0));
  // Setting the level after the timeline swap keeps the "Group" check below independent of what
  // the swap does to the level.
  group = group->_with_level(str("Group"));
  vq_sptr<zi_timeline> plain = with_track(5);
  vq_sptr<zi_group> shot = zi_group::create(str("Shot"))->_with_timeline(with_track(7));

  // With nothing to append to, the group itself is returned.
  EXPECT_EQ(group->_appended_to(nullptr).get(), static_cast<zi_timeline*>(group.get()));
  vq_sptr<zi_group> onto_plain = vq_query<zi_group>(group->_appended_to(plain));
  ASSERT_TRUE(onto_plain);
  EXPECT_EQ(layout(onto_plain), (L{{{0, 1}}, {{5, 6}}})) << "this group's tracks first";
  // The plain timeline has no level of its own, so the group's level stays.
  EXPECT_EQ(text_of(onto_plain->_level()), "Group");
  vq_sptr<zi_group> onto_shot = vq_query<zi_group>(group->_appended_to(shot));
  ASSERT_TRUE(onto_shot);
  EXPECT_EQ(layout(onto_shot), (L{{{0, 1}}, {{7, 8}}}));
  // Here the argument has a level, and it wins over "Group". The tracks still begin with those of
  // the group the call is made on.
  EXPECT_EQ(text_of(onto_shot->_level()), "Shot");
  EXPECT_TRUE(vq_query<zi_storygroup>(onto_shot)) << "the argument's class";

  vq_sptr<zi_group> rebuilt = vq_query<zi_group>(shot->_rebuilt());
  ASSERT_TRUE(rebuilt);
  EXPECT_TRUE(vq_query<zi_storygroup>(rebuilt));
  EXPECT_EQ(layout(rebuilt), layout(shot));
  vq_sptr<zi_group> appended_story = vq_query<zi_group>(shot->_appended_to(plain));
  ASSERT_TRUE(appended_story);
  EXPECT_FALSE(vq_query<zi_storygroup>(appended_story)) << "a story group appends as a plain group";
  // The order follows the call and not time: the shot's track at 7 comes before the argument's
  // track at 5.
  EXPECT_EQ(layout(appended_story), (L{{{7, 8}}, {{5, 6}}}));
}
