// Editing copies of clips and tracks: records, insertion, removal, moves,
// shifts, queries and cuts, with the segment flags kept through every rebuild.
#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <cmath>

#include "timeline_fixtures.h"
#include "vqbase/vq_coder.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_mtrack.h"

using namespace timeline_fixtures;

namespace {

// A segment reduced to its four times, used both to build tracks (mtrack_of) and to read them back
// (spans), so an expected list can be written in the same form as the input.
struct span {
  double begin, end, src_in, src_out;
  // Equality is exact to the bit. Expected times must therefore be the doubles the edit arithmetic
  // yields; checks where a sum may round use EXPECT_DOUBLE_EQ on a single field instead.
  bool operator==(const span&) const = default;
};

// Printing for failure messages: gtest finds this operator by the argument's namespace and uses it
// for the elements of a vector of spans too.
std::ostream& operator<<(std::ostream& o, const span& s) {
  return o << "[" << s.begin << ", " << s.end << ") src [" << s.src_in << ", " << s.src_out << ")";
}

// Reads the list through the editing copy's dictionary, in list order, which need not be time
// order. The returned pointers hold the segments, so a list taken before an edit can be compared
// after it.
std::vector<vq_sptr<zi_segment>> segments_of(const zi_mtrack* m) {
  std::vector<vq_sptr<zi_segment>> out;
  // The result is used without a null check, so this helper relies on the dictionary carrying a
  // segments array even for an empty track; ConversionKeepsUnmodelledKeysAndOrder checks that it
  // does.
  vq_sptr<zi_array> a = m->_dict()->value_as<zi_array>(zi_track::kSegmentsKey());
  for (uint64_t i = 0; i < a->_count(); ++i) out.push_back(vq_query<zi_segment>(a->_items()[i]));
  return out;
}

std::vector<span> spans(const zi_mtrack* m) {
  std::vector<span> out;
  for (const vq_sptr<zi_segment>& s : segments_of(m)) out.push_back({s->_begin(), s->_end(), s->_src_in(), s->_src_out()});
  return out;
}

// Transition records as (under, over) clip pointers.
std::vector<std::pair<const zi_object*, const zi_object*>> transitions(const zi_mtrack* m) {
  // Raw pointers are enough because records are compared by clip identity, not by uid. They stay
  // meaningful only while the track or a test's own vector keeps the clips alive.
  std::vector<std::pair<const zi_object*, const zi_object*>> out;
  vq_sptr<zi_array> a = m->_dict()->value_as<zi_array>(zi_track::kTransitionsKey());
  for (uint64_t i = 0; i < a->_count(); ++i) {
    vq_sptr<zi_dict> r = vq_query<zi_dict>(a->_items()[i]);
    out.push_back({r->_value_for_key(zi_track::kTransitionUnderKey()).get(), r->_value_for_key(zi_track::kTransitionOverKey()).get()});
  }
  return out;
}

// The length of such a clip is what _insert_clip_at_index places: a range of [1, 3) takes two
// seconds on the track, and its begin does not reach the segment's source range.
vq_sptr<zi_clip> clip_with_range(double bgn, double end) {
  return zi_clip::create(vq_dict_of({{zi_clip::kBeginKey(), number(bgn)}, {zi_clip::kEndKey(), number(end)}}));
}

// A mutable track over segments [b, e) with src = [s, s + e - b), each with its own clip.
vq_sptr<zi_mtrack> mtrack_of(std::initializer_list<span> list, std::vector<vq_sptr<zi_clip>>* clips,
                             std::initializer_list<vq_dict_entry> extra = {}) {
  // The clips are appended to the caller's vector, so clips[i] belongs to list entry i only when
  // that vector starts empty. Tests that build several tracks use a new vector for each one.
  std::vector<vq_sptr<zi_segment>> segments;
  for (const span& s : list) {
    clips->push_back(zi_clip::create(vq_dict_of({})));
    segments.push_back(zi_segment::create(clips->back(), s.begin, s.end, s.src_in, s.src_out));
  }
  // The extra entries are merged in beside the segments; this is how a test gives the track a
  // timescale, a uid or a media type.
  return zi_mtrack::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}})->_merge(vq_dict_of(extra)));
}

const zi_object* at(const std::vector<vq_sptr<zi_clip>>& clips, size_t i) { return clips[i].get(); }
// The temporary list is gone on return, so the pointer owns nothing. Use it for identity checks
// while the track still holds the clip.
const zi_object* placed_clip(const zi_mtrack* m, size_t i) { return segments_of(m)[i]->_clip().get(); }

// Going through the editing copy must give another clip object with the same uid and the untouched
// entries, while a clip built from a handle gets a uid of its own.
TEST(MClip, CopiesFieldsAndKeepsTheRestOfTheDictionary) {
  vq_sptr<zi_clip> clip = clip_with_range(1, 3);
  vq_sptr<zi_clip> again = zi_mclip::create(clip)->_clip();
  EXPECT_NE(again, clip);
  EXPECT_EQ(zi_string::compare(again->_uid().get(), clip->_uid().get()), 0);
  EXPECT_EQ(again->_begin(), 1.0);

  vq_sptr<zi_handle> handle = zi_handle::create(text("h"));
  vq_sptr<zi_mclip> fresh = zi_mclip::create(handle, nullptr, MediaTypeAudio());
  EXPECT_STREQ(fresh->_mediatype()->_characters(), "MediaTypeAudio");
  // Four entries and no title: a value that was not given leaves its key out of the dictionary
  // rather than storing an empty entry.
  EXPECT_EQ(fresh->_dict()->_count(), 4u);
  EXPECT_FALSE(fresh->_dict()->_value_for_key(zi_clip::kTitleKey()));
  EXPECT_NE(zi_string::compare(fresh->_clip()->_uid().get(), clip->_uid().get()), 0);
  EXPECT_STREQ(zi_mclip::create(handle)->_mediatype()->_characters(), "MediaTypeVideo");

  // Setting the graph replaces that one entry. The uid entry must still be the very same object as
  // in the source clip, and the end of 3 must still be readable.
  vq_sptr<zi_mclip> edited = zi_mclip::create(clip);
  vq_sptr<zi_graph> graph = recording_graph("g", nullptr);
  edited->_set_graph(graph);
  vq_sptr<zi_dict> d = edited->_dict();
  EXPECT_EQ(d->_value_for_key(zi_clip::kGraphKey()).get(), static_cast<zi_object*>(graph.get()));
  EXPECT_EQ(d->_value_for_key(zi_clip::kUIDKey()), clip->_dict()->_value_for_key(zi_clip::kUIDKey()));
  EXPECT_EQ(doubles_at(d.get(), zi_clip::kEndKey(), 1)[0], 3.0);
  EXPECT_STREQ(zi_mclip::create(vq_sptr<zi_clip>())->_mediatype()->_characters(), "MediaTypeVideo");
}

// Flags and "$tmpdata" survive every rebuilding edit (the record keeps the
// segment's other entries), and a record without data adds none.
TEST(MSegment, RebuildsKeepFlagsAndData) {
  // The data is compared by address below, so a rebuild has to carry the same object along, not an
  // equal string.
  vq_sptr<zi_string> data = text("data");
  vq_sptr<zi_segment> flagged = zi_segment::create(vq_dict_of({{zi_segment::kClipKey(), zi_clip::create(vq_dict_of({}))},
                                                               {zi_segment::kEndKey(), number(4)},
                                                               {zi_segment::kMutedKey(), integer(1)},
                                                               {zi_segment::kDisabledKey(), integer(1)},
                                                               {zi_segment::kTmpDataKey(), data}}));
  vq_sptr<zi_mtrack> m = zi_mtrack::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_of({flagged})}}));
  // A shift by zero moves no time, yet it is still an edit. With the cut at 1 after it, both
  // halves must be other objects than the given segment and still carry its three extra entries.
  m->_shift_all(0);
  // The segment ends at 4 and gives no begin; since 1 lies strictly inside its range, the cut
  // makes two segments, which the count below requires.
  m->_insert_cut(1);
  std::vector<vq_sptr<zi_segment>> after = segments_of(m.get());
  ASSERT_EQ(after.size(), 2u);
  for (const vq_sptr<zi_segment>& s : after) {
    EXPECT_NE(s, flagged);
    EXPECT_EQ(s->_tmpdata().get(), static_cast<zi_object*>(data.get()));
    EXPECT_EQ(doubles_at(s->_dict().get(), zi_segment::kMutedKey(), 1)[0], 1.0);
    EXPECT_EQ(doubles_at(s->_dict().get(), zi_segment::kDisabledKey(), 1)[0], 1.0);
  }
  vq_sptr<zi_msegment> bare = zi_msegment::create(zi_segment::create(zi_clip::create(vq_dict_of({})), 0.0, 1.0));
  EXPECT_FALSE(bare->_dict()->_value_for_key(zi_segment::kTmpDataKey()));
}

TEST(MTrack, ConversionKeepsUnmodelledKeysAndOrder) {
  // A track made from nothing still writes both arrays, empty, and a media type, but no graph
  // entry. Helpers that read the arrays without checking depend on this.
  vq_sptr<zi_dict> empty = zi_mtrack::create()->_dict();
  EXPECT_EQ(empty->value_as<zi_array>(zi_track::kSegmentsKey())->_count(), 0u);
  EXPECT_EQ(empty->value_as<zi_array>(zi_track::kTransitionsKey())->_count(), 0u);
  EXPECT_FALSE(empty->_value_for_key(zi_track::kGraphKey()));
  EXPECT_STREQ(empty->value_as<zi_string>(zi_track::kMediaTypeKey())->_characters(), "MediaTypeVideo");

  std::vector<vq_sptr<zi_clip>> clips;
  // The segments are given out of time order on purpose: [5, 6) comes before [0, 2), and an edit
  // that moves everything must leave them that way.
  vq_sptr<zi_mtrack> m = mtrack_of({{5, 6, 0, 1}, {0, 2, 0, 2}}, &clips,
                                   {{zi_track::kTimescaleKey(), number(25)}, {zi_track::kUIDKey(), text("u")},
                                    {zi_track::kMediaTypeKey(), MediaTypeAudio()}});
  m->_shift_all(1);
  EXPECT_EQ(spans(m.get()), (std::vector<span>{{6, 7, 0, 1}, {1, 3, 0, 2}})) << "no sorting";
  vq_sptr<zi_dict> d = m->_dict();
  EXPECT_EQ(doubles_at(d.get(), zi_track::kTimescaleKey(), 1)[0], 25.0);
  EXPECT_STREQ(d->value_as<zi_string>(zi_track::kUIDKey())->_characters(), "u");
  EXPECT_STREQ(d->value_as<zi_string>(zi_track::kMediaTypeKey())->_characters(), "MediaTypeAudio");

  // Each call makes a new track object, but the segments are shared between the two: element 0 is
  // the same pointer in both.
  vq_sptr<zi_track> one = m->_track(), two = m->_track();
  EXPECT_NE(one, two);
  EXPECT_EQ(one->_segments()->_element(0), two->_segments()->_element(0));
  EXPECT_STREQ(one->_uid()->_characters(), "u");
  // Without a uid in the dictionary each track taken gets a new one, so two tracks from one
  // editing copy differ; with a uid given, as above, it is passed on.
  vq_sptr<zi_mtrack> fresh = zi_mtrack::create(vq_dict_of({}));
  EXPECT_NE(zi_string::compare(fresh->_track()->_uid().get(), fresh->_track()->_uid().get()), 0);
}

TEST(MTrack, InsertAndAppend) {
  vq_sptr<zi_mtrack> m = zi_mtrack::create();
  vq_sptr<zi_clip> c = zi_clip::create(vq_dict_of({}));
  // The track places a copy, returned to the caller, whose source range starts at 0: an insertion
  // at [2, 5) gives source [0, 3).
  vq_sptr<zi_clip> placed = m->_insert_clip(c, 2, 5);
  ASSERT_TRUE(placed);
  EXPECT_NE(placed, c);
  EXPECT_EQ(zi_string::compare(placed->_uid().get(), c->_uid().get()), 0);
  EXPECT_EQ(spans(m.get()), (std::vector<span>{{2, 5, 0, 3}}));
  // Lookup goes by clip object, not by uid. The original has the same uid as the placed copy and
  // is still not found, so callers must keep the returned clip.
  EXPECT_TRUE(m->_segment_for_clip(placed));
  EXPECT_FALSE(m->_segment_for_clip(c));
  // An empty range is accepted here and a reversed one refused; _add_segment is stricter and
  // refuses the empty range as well.
  EXPECT_TRUE(m->_insert_clip(c, 5, 5));
  EXPECT_FALSE(m->_insert_clip(c, 5, 4));
  // The new begin of 2 equals that of the existing segment, and insertion goes before the first
  // begin at or after its own, so the new clip lands at index 0.
  vq_sptr<zi_clip> first = m->_insert_clip(c, 2, 3);
  EXPECT_EQ(placed_clip(m.get(), 0), first.get()) << "an equal begin goes first";

  // Appending starts at 0 on an empty track and otherwise at the end of the last segment: after
  // [0, 10) a length of 3 gives [10, 13).
  vq_sptr<zi_mtrack> a = zi_mtrack::create();
  a->_append_clip(c, 3);
  EXPECT_EQ(spans(a.get()), (std::vector<span>{{0, 3, 0, 3}}));
  std::vector<vq_sptr<zi_clip>> clips;
  vq_sptr<zi_mtrack> b = mtrack_of({{0, 10, 0, 10}}, &clips);
  b->_append_clip(c, 3);
  EXPECT_EQ(spans(b.get()).back(), (span{10, 13, 0, 3}));
}

TEST(MTrack, AddSegmentRecordsOverlapsInOrder) {
  std::vector<vq_sptr<zi_clip>> clips;
  vq_sptr<zi_mtrack> m = mtrack_of({{0, 5, 0, 5}, {7, 12, 0, 5}}, &clips);
  // [4, 8) goes in between [0, 5) and [7, 12) and overlaps both. Overlaps with later entries are
  // recorded first, with the new clip under, then those with earlier entries, with the new clip
  // over.
  vq_sptr<zi_segment> added = m->_add_segment(zi_segment::create(zi_clip::create(vq_dict_of({})), 4.0, 8.0));
  ASSERT_TRUE(added);
  const zi_object* copy = placed_clip(m.get(), 1);
  EXPECT_EQ(added->_clip().get(), copy);
  // The segment handed back is not the object in the list, though both name the same placed clip.
  // Code that needs the list's object has to look it up by that clip.
  EXPECT_NE(m->_segment_for_clip(added->_clip()), added) << "an equal segment, another object";
  EXPECT_EQ(transitions(m.get()), (std::vector<std::pair<const zi_object*, const zi_object*>>{{copy, at(clips, 1)}, {at(clips, 0), copy}}));
  EXPECT_FALSE(m->_add_segment(zi_segment::create(clips[0], 3.0, 3.0)));
}

TEST(MTrack, InsertAtIndexPushesLaterSegments) {
  std::vector<vq_sptr<zi_clip>> clips;
  vq_sptr<zi_mtrack> m = mtrack_of({{0, 4, 0, 4}, {4, 6, 0, 2}}, &clips);
  // Room is made by the clip's length: at index 0 the clip [1, 3) takes two seconds from the first
  // begin and both old segments move by 2, to [2, 6) and [6, 8).
  ASSERT_TRUE(m->_insert_clip_at_index(clip_with_range(1, 3), 0));
  EXPECT_EQ(spans(m.get()), (std::vector<span>{{0, 2, 0, 2}, {2, 6, 0, 4}, {6, 8, 0, 2}}));
  // Index 2 starts at 6, so the one-second clip becomes [6, 7) and only the segment that stood
  // there moves on, to [7, 9).
  ASSERT_TRUE(m->_insert_clip_at_index(clip_with_range(0, 1), 2));
  EXPECT_EQ(spans(m.get()), (std::vector<span>{{0, 2, 0, 2}, {2, 6, 0, 4}, {6, 7, 0, 1}, {7, 9, 0, 2}}));
  // An index past the end is an append at the last segment's end, here 9; nothing is shifted.
  ASSERT_TRUE(m->_insert_clip_at_index(clip_with_range(0, 1), 99));
  EXPECT_EQ(spans(m.get()).back(), (span{9, 10, 0, 1}));
  // A clip of no length changes nothing (it would otherwise shift and then fail).
  std::vector<span> before = spans(m.get());
  // Empty, reversed and null clips are all refused before any shift happens, which the comparison
  // with the saved list shows.
  for (vq_sptr<zi_clip> bad : {clip_with_range(2, 2), clip_with_range(3, 1), vq_sptr<zi_clip>()})
    EXPECT_FALSE(m->_insert_clip_at_index(bad, 1));
  EXPECT_EQ(spans(m.get()), before);
}

TEST(MTrack, RemovalWithAndWithoutRipple) {
  std::vector<vq_sptr<zi_clip>> clips;
  vq_sptr<zi_mtrack> m = mtrack_of({{0, 4, 0, 4}, {4, 6, 0, 2}, {6, 9, 0, 3}}, &clips);
  // The removed segment is 2 long, so [6, 9) closes up to [4, 7); the source range of the follower
  // stays as it was.
  m->_remove_clip_ripple(clips[1]);
  EXPECT_EQ(spans(m.get()), (std::vector<span>{{0, 4, 0, 4}, {4, 7, 0, 3}}));

  std::vector<vq_sptr<zi_clip>> grid_clips;
  // On a 25 fps grid the removal counts in frames: 2.51 is 62.75 frames, nearest 63, less the 25
  // removed gives 38, and 38 / 25 is 1.52. The same track without a timescale gives 1.51.
  vq_sptr<zi_mtrack> grid = mtrack_of({{1.0, 2.0, 0, 1}, {2.51, 3.0, 0, 0.49}}, &grid_clips, {{zi_track::kTimescaleKey(), number(25)}});
  grid->_remove_clip_ripple(grid_clips[0]);
  EXPECT_EQ(spans(grid.get()), (std::vector<span>{{1.52, 2.0, 0, 0.49}}));
  std::vector<vq_sptr<zi_clip>> plain_clips;
  vq_sptr<zi_mtrack> plain = mtrack_of({{1.0, 2.0, 0, 1}, {2.51, 3.0, 0, 0.49}}, &plain_clips);
  plain->_remove_clip_ripple(plain_clips[0]);
  EXPECT_DOUBLE_EQ(spans(plain.get())[0].begin, 1.51);

  // Transition records naming a clip go with remove_clip, not with the ripple.
  for (bool ripple : {false, true}) {
    std::vector<vq_sptr<zi_clip>> c;
    vq_sptr<zi_mtrack> t = mtrack_of({{0, 5, 0, 5}, {10, 15, 0, 5}}, &c);
    // [4, 11) overlaps both neighbours, [0, 5) and [10, 15), so two records name its clip before
    // the removal.
    vq_sptr<zi_segment> x = t->_add_segment(zi_segment::create(zi_clip::create(vq_dict_of({})), 4.0, 11.0));
    ASSERT_EQ(transitions(t.get()).size(), 2u);
    if (ripple)
      t->_remove_clip_ripple(x->_clip());
    else
      t->_remove_clip(x->_clip());
    EXPECT_EQ(transitions(t.get()).size(), ripple ? 2u : 0u);
    EXPECT_EQ(spans(t.get()).size(), 2u);
  }
}

TEST(MTrack, InsertClipsAtTimeAndReplacements) {
  std::vector<vq_sptr<zi_clip>> clips;
  vq_sptr<zi_mtrack> m = mtrack_of({{0, 3, 0, 3}, {8, 9, 0, 1}}, &clips);
  // Without a timescale the place taken is the source length, not the track length: a is 5 long on
  // its old track but its source is [1, 3), so it occupies [3, 5), and b follows on [5, 6).
  vq_sptr<zi_segment> a = zi_segment::create(clip_with_range(0, 5), 20.0, 25.0, 1.0, 3.0);
  vq_sptr<zi_segment> b = zi_segment::create(clip_with_range(0, 5), 30.0, 31.0, 0.0, 1.0);
  vq_sptr<zi_array> placed = m->_insert_clips_at_time(vq_array_of({a, b}), 3);
  ASSERT_EQ(placed->_count(), 2u);
  EXPECT_EQ(spans(m.get()), (std::vector<span>{{0, 3, 0, 3}, {3, 5, 1, 3}, {5, 6, 0, 1}, {8, 9, 0, 1}}));
  EXPECT_EQ(placed_clip(m.get(), 1), a->_clip().get()) << "the given clips themselves";
  // An empty array gives back an empty array and leaves the list alone.
  EXPECT_EQ(m->_insert_clips_at_time(zi_array::create(), 3)->_count(), 0u);
  EXPECT_EQ(spans(m.get()).size(), 4u);

  // With the range unchanged the new segment object itself takes the old one's place in the list,
  // lock entry included, and nothing is moved or recorded.
  vq_sptr<zi_segment> held = m->_segment_for_clip(clips[1]);
  vq_sptr<zi_segment> same_range = zi_segment::create(vq_dict_of({{zi_segment::kClipKey(), clips[1]},
                                                                   {zi_segment::kBeginKey(), number(8)},
                                                                   {zi_segment::kEndKey(), number(9)},
                                                                   {zi_segment::kLockedKey(), integer(1)}}));
  m->_replace_segment(held, same_range);
  EXPECT_EQ(segments_of(m.get())[3], same_range);
  // The begin changes from 8 to 2.5, so the replacement also moves in the list. [2.5, 4) overlaps
  // [0, 3) and [3, 5), hence the records checked below.
  vq_sptr<zi_segment> moved = zi_segment::create(clips[1], 2.5, 4.0, 0.0, 1.5);
  m->_replace_segment(same_range, moved);
  EXPECT_EQ(m->_segment_for_clip(clips[1]), moved);
  EXPECT_FALSE(transitions(m.get()).empty()) << "the move recorded its overlaps";

  vq_sptr<zi_clip> other = recording_clip("r", nullptr);
  // The placed clip is a fresh one with the replacement's uid. The old clip is then off the track,
  // which is why the same call fails the second time.
  vq_sptr<zi_clip> swapped = m->_replace_clip_dict(clips[0], other);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(zi_string::compare(swapped->_uid().get(), other->_uid().get()), 0);
  EXPECT_EQ(placed_clip(m.get(), 0), swapped.get());
  EXPECT_FALSE(m->_replace_clip_dict(clips[0], other));
}

TEST(MTrack, MoveClipRecordsTransitions) {
  std::vector<vq_sptr<zi_clip>> clips;
  vq_sptr<zi_mtrack> m = mtrack_of({{0, 4, 1, 5}, {5, 9, 0, 4}}, &clips);
  vq_sptr<zi_segment> before = m->_segment_for_clip(clips[0]);
  // Asking for the range the segment already has returns the very same object; no rebuild and no
  // record.
  EXPECT_EQ(m->_move_clip(clips[0], 0, 4), before);
  // When only the end moves, the source out comes from the old length: 1 + 4 = 5, although the
  // segment is now 6 long.
  EXPECT_EQ(m->_move_clip(clips[0], 0, 6)->_src_out(), 5.0);
  EXPECT_EQ(transitions(m.get()).size(), 1u) << "end-only move appends the overlap";
  m->_move_clip(clips[0], 0, 6);
  // When the begin moves, the source out follows the new length instead: 1 + (6 - 1) = 6. The
  // overlap with [5, 9) is already on record, so no second record is added.
  vq_sptr<zi_segment> moved = m->_move_clip(clips[0], 1, 6);
  EXPECT_EQ(moved->_src_in(), 1.0);
  EXPECT_EQ(moved->_src_out(), 6.0);
  EXPECT_EQ(transitions(m.get()).size(), 1u) << "the record of the pair is found";

  std::vector<vq_sptr<zi_clip>> c2;
  vq_sptr<zi_mtrack> t = mtrack_of({{0, 4, 0, 4}, {5, 9, 0, 4}}, &c2);
  // Two moves in a row that both overlap [5, 9) must leave one record, with the earlier clip still
  // under the later one.
  t->_move_clip(c2[0], 2, 6);
  t->_move_clip(c2[0], 3, 7);
  EXPECT_EQ(transitions(t.get()), (std::vector<std::pair<const zi_object*, const zi_object*>>{{at(c2, 0), at(c2, 1)}}));
  // Moving before an earlier segment puts it first in the list.
  t->_move_clip(c2[1], -1, 1);
  EXPECT_EQ(placed_clip(t.get(), 0), at(c2, 1));

  // Unlike a move, setting the range leaves the source alone: [3, 7) becomes [2, 3) while the
  // source stays [0, 4).
  vq_sptr<zi_segment> ranged = t->_set_clip_range(c2[0], 2, 3);
  EXPECT_EQ(ranged->_src_in(), 0.0);
  EXPECT_EQ(ranged->_src_out(), 4.0);
  EXPECT_FALSE(t->_move_clip(c2[0], 3, 2));
  EXPECT_FALSE(t->_move_clip(zi_clip::create(vq_dict_of({})), 0, 1));
}

TEST(MTrack, Shifts) {
  std::vector<vq_sptr<zi_clip>> clips;
  vq_sptr<zi_mtrack> m = mtrack_of({{0, 4, 0, 4}, {6, 10, 0, 4}, {10, 12, 0, 2}}, &clips);
  m->_shift_after(clips[2], 5);
  EXPECT_EQ(spans(m.get())[2].begin, 10.0) << "after the last: nothing";
  // The follower moves from 6 to 4 and now begins exactly where the first segment ends. Overlap
  // needs a begin strictly before the other's end, so no record appears.
  m->_shift_after(clips[0], -2);
  EXPECT_EQ(spans(m.get()), (std::vector<span>{{0, 4, 0, 4}, {4, 8, 0, 4}, {8, 10, 0, 2}}));
  EXPECT_TRUE(transitions(m.get()).empty()) << "touching is no overlap";
  m->_shift_after(zi_clip::create(vq_dict_of({})), 1);
  EXPECT_EQ(spans(m.get())[0].begin, 1.0) << "a clip not on the track moves everything";

  std::vector<vq_sptr<zi_clip>> g;
  vq_sptr<zi_mtrack> grid = mtrack_of({{0, 1, 0, 1}, {1, 2, 0, 1}}, &g, {{zi_track::kTimescaleKey(), number(25)}});
  // On the grid the shift is rounded to frames first: 0.01 is a quarter of a frame and moves
  // nothing, while 0.05 is 1.25 frames and moves one, from 1 to 1.04.
  grid->_shift_after(g[0], 0.01);
  EXPECT_EQ(spans(grid.get())[1].begin, 1.0);
  grid->_shift_after(g[0], 0.05);
  EXPECT_DOUBLE_EQ(spans(grid.get())[1].begin, 1.04);

  std::vector<vq_sptr<zi_clip>> b;
  vq_sptr<zi_mtrack> back = mtrack_of({{2, 4, 0, 2}, {4, 6, 0, 2}}, &b);
  // Backwards, just the segments before the clip move; forwards, as below, the clip itself goes
  // along so that the ones before it do not run into it.
  back->_shift_before(b[1], -1);
  EXPECT_EQ(spans(back.get()), (std::vector<span>{{1, 3, 0, 2}, {4, 6, 0, 2}}));
  std::vector<vq_sptr<zi_clip>> f;
  vq_sptr<zi_mtrack> forward = mtrack_of({{2, 4, 0, 2}, {4, 6, 0, 2}}, &f);
  forward->_shift_before(f[1], 1);
  EXPECT_EQ(spans(forward.get()), (std::vector<span>{{3, 5, 0, 2}, {5, 7, 0, 2}}));
}

TEST(MTrack, Queries) {
  std::vector<vq_sptr<zi_clip>> clips;
  vq_sptr<zi_mtrack> m = mtrack_of({{0, 2, 0, 2}, {4, 8, 0, 4}, {9, 10, 0, 1}}, &clips);
  // A clip made from the same dictionary is still another object, so the lookup must miss it.
  EXPECT_FALSE(m->_segment_for_clip(zi_clip::create(clips[0]->_dict())));
  // Ranges are half open: 8 is the end of [4, 8) and finds nothing, 4 is its begin and finds it.
  EXPECT_EQ(m->_segments_at_time(8)->_count(), 0u);
  EXPECT_EQ(m->_segments_at_time(4)->_count(), 1u);
  EXPECT_FALSE(m->_previous_clip(clips[0]));
  EXPECT_FALSE(m->_next_clip(clips[2]));
  EXPECT_EQ(m->_next_clip(clips[0]), clips[1]);
  // The gap is the second clip's begin less the first clip's end, so the order of the arguments
  // matters: 4 - 2 = 2 one way, 0 - 8 = -8 the other. A null clip gives 0.
  EXPECT_EQ(m->_gap_between(clips[0], clips[1]), 2.0);
  EXPECT_EQ(m->_gap_between(clips[1], clips[0]), -8.0);
  EXPECT_EQ(m->_gap_between(clips[0], nullptr), 0.0);
  // A time inside a segment gets the range between its neighbours: 5 lies in [4, 8), the previous
  // segment ends at 2 and the next begins at 9. A time in a gap, such as 3, gets the gap itself.
  struct Case {
    double t, begin, end;
  } cases[] = {{5, 2, 9}, {15, 10, 20}, {1, 0, 4}, {3, 2, 4}};
  for (const Case& c : cases) {
    // The outputs start at -7, a value no case expects, so an output left unwritten fails the
    // comparison.
    double b = -7, e = -7;
    m->_gap_at_time(c.t, &b, &e);
    EXPECT_EQ(b, c.begin) << c.t;
    EXPECT_EQ(e, c.end) << c.t;
  }
  double b = -7, e = -7;
  zi_mtrack::create()->_gap_at_time(3, &b, &e);
  EXPECT_EQ(b, 0.0);
  EXPECT_EQ(e, 0.0);
}

TEST(MTrack, CutsAndRangeExtraction) {
  std::vector<vq_sptr<zi_clip>> clips;
  vq_sptr<zi_mtrack> m = mtrack_of({{0, 10, 2, 12}}, &clips);
  // Both halves meet in track and source: the source point is 2 + (5 - 0) = 7, the out of the
  // first half and the in of the second.
  m->_insert_cut(5);
  EXPECT_EQ(spans(m.get()), (std::vector<span>{{0, 5, 2, 7}, {5, 10, 7, 12}}));
  EXPECT_EQ(placed_clip(m.get(), 0), at(clips, 0));
  // The earlier half keeps the clip object and the later half gets a copy, so a caller still
  // holding the old clip reaches the second half through _next_clip.
  const zi_object* copy = placed_clip(m.get(), 1);
  EXPECT_NE(copy, at(clips, 0));
  EXPECT_EQ(m->_next_clip(clips[0]).get(), copy);
  // 5 is by now an end and a begin, 0 is the first begin and 20 lies past the end. A cut needs a
  // time strictly inside a segment, so none of these adds one.
  m->_insert_cut(5);
  m->_insert_cut(0);
  m->_insert_cut(20);
  EXPECT_EQ(spans(m.get()).size(), 2u) << "edges and gaps are not cut";

  std::vector<vq_sptr<zi_clip>> g;
  vq_sptr<zi_mtrack> grid = mtrack_of({{0, 10, 0, 10}}, &g, {{zi_track::kTimescaleKey(), number(25)}});
  // The grid decides what counts as inside: 0.01 rounds to frame 0, which is the segment's begin,
  // while 4.01 is 100.25 frames and cuts at frame 100, exactly 4.
  grid->_insert_cut(0.01);
  EXPECT_EQ(spans(grid.get()).size(), 1u);
  grid->_insert_cut(4.01);
  EXPECT_EQ(spans(grid.get()), (std::vector<span>{{0, 4, 0, 4}, {4, 10, 4, 10}}));

  std::vector<vq_sptr<zi_clip>> e;
  vq_sptr<zi_mtrack> ex = mtrack_of({{0, 4, 0, 4}, {4, 10, 0, 6}}, &e);
  // The range is cut at both ends before it is taken: [0, 4) gives up [2, 4) and [4, 10) gives up
  // [4, 6). The rest keeps its place; extraction does not close the gap.
  vq_sptr<zi_track> taken = ex->_extract_range(2, 6);
  ASSERT_TRUE(taken);
  EXPECT_EQ(spans(ex.get()), (std::vector<span>{{0, 2, 0, 2}, {6, 10, 2, 6}}));
  EXPECT_EQ(spans(zi_mtrack::create(taken).get()), (std::vector<span>{{2, 4, 2, 4}, {4, 6, 0, 2}}))
      << "every taken segment keeps its track times and source points";
  EXPECT_EQ(ex->_extract_range(20, 30)->_segments()->_count(), 0u) << "a gap gives an empty track";

  std::vector<vq_sptr<zi_clip>> late;
  // A null track and an empty one differ: null comes back when the track has no segments or its
  // first one begins after the range ends, here 40 after 30.
  EXPECT_FALSE(mtrack_of({{40, 50, 0, 10}}, &late)->_extract_range(20, 30));
  EXPECT_FALSE(zi_mtrack::create()->_extract_range(0, 1));
}

// The archive of the editing copy's dictionary: equal bytes, the very same track.
std::vector<uint8_t> archived(const zi_mtrack* m) {
  const vq_sptr<zi_data> data = zi_coder::encode_object(m->_dict());
  // A failed encoding gives an empty vector, which would compare equal to another failure; the
  // reversed-range test therefore asserts that its first archive is not empty.
  return data ? std::vector<uint8_t>(data->_bytes(), data->_bytes() + data->_length()) : std::vector<uint8_t>{};
}

TEST(MTrack, AReversedRangeExtractsNothingAndCutsNothing) {
  std::vector<vq_sptr<zi_clip>> r;
  vq_sptr<zi_mtrack> reversed = mtrack_of({{0, 10, 0, 10}, {12, 20, 0, 8}}, &r, {{zi_track::kTimescaleKey(), number(25)}});
  const std::vector<uint8_t> before = archived(reversed.get());
  ASSERT_FALSE(before.empty());
  // The last pair is reversed by less than a frame: 2.0 and 1.999 both round to frame 50 at 25
  // fps, yet the range still counts as reversed and must not cut.
  for (const auto& [a, b] : {std::pair{6.0, 2.0}, {15.0, 5.0}, {2.0, 1.999}}) {
    vq_sptr<zi_track> taken = reversed->_extract_range(a, b);
    ASSERT_TRUE(taken) << a << " " << b;
    EXPECT_EQ(taken->_segments()->_count(), 0u) << a << " " << b;
    EXPECT_EQ(archived(reversed.get()), before) << a << " " << b << ": " << testing::PrintToString(spans(reversed.get()));
  }
}

// Each edit with a time, length or shift that is not finite: one error line, and
// the track archives to the same bytes as before.
TEST(MTrack, NonFiniteEditsChangeNothingAndSaySo) {
  struct edit {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; the
    // track, its clips and the bad value all come in as arguments.
    void (*apply)(zi_mtrack*, const std::vector<vq_sptr<zi_clip>>&, double);
  };
  // Each entry puts the bad value x into one argument and keeps the others finite, so a failure
  // points at a single parameter. Edits with two times appear once for each, as move_clip does.
  const edit edits[] = {
      {"shift_all", [](zi_mtrack* m, const auto&, double x) { m->_shift_all(x); }},
      {"shift_after", [](zi_mtrack* m, const auto& c, double x) { m->_shift_after(c[0], x); }},
      {"shift_before", [](zi_mtrack* m, const auto& c, double x) { m->_shift_before(c[1], x); }},
      {"move_clip begin", [](zi_mtrack* m, const auto& c, double x) { m->_move_clip(c[0], x, 4); }},
      {"move_clip end", [](zi_mtrack* m, const auto& c, double x) { m->_move_clip(c[0], 0, x); }},
      {"set_clip_range", [](zi_mtrack* m, const auto& c, double x) { m->_set_clip_range(c[1], 4, x); }},
      {"insert_cut", [](zi_mtrack* m, const auto&, double x) { m->_insert_cut(x); }},
      {"extract_range a", [](zi_mtrack* m, const auto&, double x) { EXPECT_FALSE(m->_extract_range(x, 6)); }},
      {"extract_range b", [](zi_mtrack* m, const auto&, double x) { EXPECT_FALSE(m->_extract_range(2, x)); }},
      {"insert_clip", [](zi_mtrack* m, const auto&, double x) { m->_insert_clip(zi_clip::create(vq_dict_of({})), 1, x); }},
      {"append_clip", [](zi_mtrack* m, const auto&, double x) { m->_append_clip(zi_clip::create(vq_dict_of({})), x); }},
      {"insert_clip_at_index",
       [](zi_mtrack* m, const auto&, double x) { m->_insert_clip_at_index(clip_with_range(0, x), 1); }},
      {"insert_clips_at_time", [](zi_mtrack* m, const auto&, double x) {
         m->_insert_clips_at_time(vq_array_of({zi_segment::create(zi_clip::create(vq_dict_of({})), 0, 1, 0, 1)}), x);
       }},
      {"trim_in", [](zi_mtrack* m, const auto& c, double x) { m->_trim_in(c[1], x); }},
      {"set_end", [](zi_mtrack* m, const auto& c, double x) { m->_set_end(c[0], x); }},
      {"set_out", [](zi_mtrack* m, const auto& c, double x) { m->_set_out(c[0], x); }},
      {"move_by", [](zi_mtrack* m, const auto& c, double x) { m->_move_by(c[1], x); }},
      {"slip", [](zi_mtrack* m, const auto& c, double x) { m->_slip(c[1], x); }},
      {"slide", [](zi_mtrack* m, const auto& c, double x) { m->_slide(c[1], x); }},
  };
  for (const char* grid : {"seconds", "frames"}) {
    for (const edit& e : edits) {
      for (double x : {double(NAN), double(INFINITY), -double(INFINITY)}) {
        std::vector<vq_sptr<zi_clip>> c;
        // A timescale of 0 stands for no grid and 25 for a frame grid, so both branches of the
        // time arithmetic meet the bad values. The track is new for each case, so nothing carries
        // over.
        vq_sptr<zi_mtrack> m = mtrack_of({{0, 4, 0, 4}, {4, 10, 0, 6}}, &c,
                                         {{zi_track::kTimescaleKey(), number(grid[0] == 'f' ? 25 : 0)}});
        const std::vector<uint8_t> before = archived(m.get());
        // The capture encloses just the edit, so the line count below is that edit's own output.
        testing::internal::CaptureStderr();
        e.apply(m.get(), c, x);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(archived(m.get()), before) << grid << " " << e.name << "(" << x << "): " << testing::PrintToString(spans(m.get()));
        // One newline means one message: an edit built on another edit must not report the same
        // bad value twice.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << grid << " " << e.name << "(" << x << "): " << said;
        EXPECT_EQ(said.rfind("error: ", 0), 0u) << e.name << ": " << said;
      }
    }
  }
}

TEST(MTrack, ANonFiniteTimescaleIsNoGrid) {
  for (double rate : {NAN, INFINITY}) {
    std::vector<vq_sptr<zi_clip>> clips;
    vq_sptr<zi_mtrack> m = mtrack_of({{0, 4, 0, 4}, {4, 6, 0, 2}}, &clips, {{zi_track::kTimescaleKey(), number(rate)}});
    // Removal closes [4, 6) up to [0, 2) by plain subtraction, and the cut then stays at exactly
    // 1.5 instead of being taken to a frame.
    m->_remove_clip_ripple(clips[0]);
    m->_insert_cut(1.5);
    EXPECT_EQ(spans(m.get()), (std::vector<span>{{0, 1.5, 0, 1.5}, {1.5, 2, 1.5, 2}})) << rate;
  }
}

TEST(MTrack, TracksTakenEvaluateAndStayPut) {
  recorder log;
  vq_sptr<zi_mtrack> m = zi_mtrack::create();
  m->_insert_clip(recording_clip("a", &log), 0, 4);
  // This track is taken before the cut and the shift and must not see them: one segment, still
  // playing source time 3 at track time 3.
  vq_sptr<zi_track> taken = m->_track();
  m->_insert_cut(2);
  m->_shift_all(10);
  EXPECT_EQ(text_of(sample_of(taken->_value(context(3)))), "a@3");
  // After the cut at 2 and the shift by 10, time 13 falls in the later half, [12, 14) with source
  // from 2, so it plays 2 + 1 = 3.
  EXPECT_EQ(text_of(sample_of(m->_track()->_value(context(13)))), "a@3");
  EXPECT_EQ(taken->_segments()->_count(), 1u);
}

}  // namespace

namespace {

TEST(MTrack, RollsTrimsAndSlips) {
  std::vector<vq_sptr<zi_clip>> c;
  vq_sptr<zi_mtrack> m = mtrack_of({{2, 10, 0, 8}, {10, 14, 3, 7}}, &c);
  // A time of -1 asks for the begin to go back by the clip's own length: 10 - 4 = 6. The previous
  // segment gives way, with its end at 6 and its source out at 8 - 4 = 4.
  m->_set_begin(c[1], -1);
  EXPECT_EQ(spans(m.get()), (std::vector<span>{{2, 6, 0, 4}, {6, 14, 3, 7}}));

  std::vector<vq_sptr<zi_clip>> f;
  vq_sptr<zi_mtrack> first = mtrack_of({{2, 7, 0, 5}}, &f);
  // Going back by its own length would give 2 - 5 = -3, and the begin stops at 0.
  first->_set_begin(f[0], -1);
  EXPECT_EQ(spans(first.get())[0].begin, 0.0);

  std::vector<vq_sptr<zi_clip>> s;
  vq_sptr<zi_mtrack> stop = mtrack_of({{2, 6, 0, 4}, {6, 9, 0, 3}}, &s);
  // The begin cannot pass that of the previous segment. It stops at 2 and leaves the previous
  // segment in the list with no length, [2, 2).
  stop->_set_begin(s[1], 0);
  EXPECT_EQ(spans(stop.get())[1].begin, 2.0);
  EXPECT_EQ(spans(stop.get())[0].end, 2.0);

  // Both calls move the begin to 12; trim_in also moves the source in by the same 2, from 5 to 7,
  // and set_begin leaves it at 5.
  for (bool trim : {true, false}) {
    std::vector<vq_sptr<zi_clip>> t;
    vq_sptr<zi_mtrack> one = mtrack_of({{10, 20, 5, 15}}, &t);
    trim ? one->_trim_in(t[0], 12) : one->_set_begin(t[0], 12);
    EXPECT_EQ(spans(one.get())[0], (span{12, 20, trim ? 7.0 : 5.0, 15}));
  }

  std::vector<vq_sptr<zi_clip>> e;
  vq_sptr<zi_mtrack> ends = mtrack_of({{10, 14, 0, 4}, {14, 30, 2, 18}}, &e);
  // For the end, -1 adds the clip's own length: 14 + 4 = 18. The next segment then begins at 18
  // with its source in moved by the same 4, from 2 to 6.
  ends->_set_end(e[0], -1);
  EXPECT_EQ(spans(ends.get()), (std::vector<span>{{10, 18, 0, 4}, {18, 30, 6, 18}}));
  ends->_set_end(e[1], -1);
  EXPECT_EQ(spans(ends.get())[1].end, 42.0);
  ends->_trim_out(e[0], 100);
  EXPECT_EQ(spans(ends.get())[0].end, 42.0) << "stops at the next clip's end";

  std::vector<vq_sptr<zi_clip>> g;
  vq_sptr<zi_mtrack> gap = mtrack_of({{0, 5, 0, 5}, {8, 12, 0, 4}}, &g);
  // An end that stays inside the gap leaves the next segment untouched.
  gap->_trim_out(g[0], 6);
  EXPECT_EQ(spans(gap.get()), (std::vector<span>{{0, 6, 0, 5}, {8, 12, 0, 4}}));
  // Once the end passes the next begin, that begin follows to 9. Its source in moves by the change
  // of this clip's end, 9 - 6 = 3, not by the one second its own begin moved.
  gap->_trim_out(g[0], 9);
  EXPECT_EQ(spans(gap.get()), (std::vector<span>{{0, 9, 0, 5}, {9, 12, 3, 4}}));

  std::vector<vq_sptr<zi_clip>> k;
  vq_sptr<zi_mtrack> moves = mtrack_of({{5, 9, 5, 9}}, &k);
  // A positive slip lowers both source points, so the clip shows earlier media in the same place
  // on the track.
  moves->_slip(k[0], 2);
  EXPECT_EQ(spans(moves.get())[0], (span{5, 9, 3, 7}));
  // The offset is cut down so that the begin lands on 0, and the length of 4 is kept.
  moves->_move_by(k[0], -100);
  EXPECT_EQ(spans(moves.get())[0].begin, 0.0);
  EXPECT_EQ(spans(moves.get())[0].end, 4.0);
  moves->_set_in(k[0], -3);
  EXPECT_EQ(spans(moves.get())[0].begin, 0.0);
  // The begin is held between 0 and the end, so 10 gives the empty segment [4, 4), which stays on
  // the track.
  moves->_set_in(k[0], 10);
  EXPECT_EQ(spans(moves.get())[0].begin, 4.0);
  EXPECT_EQ(spans(moves.get())[0].end, 4.0);

  std::vector<vq_sptr<zi_clip>> o;
  vq_sptr<zi_mtrack> out = mtrack_of({{5, 9, 0, 4}}, &o);
  // The end cannot go below the begin, so 1 becomes 5; the begin then moves by the same -4 as the
  // end, and [5, 9) turns into [1, 5).
  out->_set_out(o[0], 1);
  EXPECT_EQ(spans(out.get())[0].begin, 1.0);
  EXPECT_EQ(spans(out.get())[0].end, 5.0);
}

TEST(MTrack, RipplesAndSlides) {
  std::vector<vq_sptr<zi_clip>> c;
  vq_sptr<zi_mtrack> m = mtrack_of({{0, 10, 0, 10}, {10, 15, 0, 5}}, &c);
  // The follower moves by the change of the end, 12 - 10 = 2. The clip's own source range stays
  // [0, 10) although it is now 12 long.
  m->_extend_out_ripple(c[0], 12);
  EXPECT_EQ(spans(m.get()), (std::vector<span>{{0, 12, 0, 10}, {12, 17, 0, 5}}));
  // Pulled back by the clip's whole length, the follower is placed anew: first in the list.
  m->_extend_out_ripple(c[0], -5);
  EXPECT_EQ(spans(m.get()), (std::vector<span>{{0, 5, 0, 5}, {0, 0, 0, 10}}));

  std::vector<vq_sptr<zi_clip>> s;
  vq_sptr<zi_mtrack> slid = mtrack_of({{0, 4, 0, 4}, {4, 10, 2, 8}}, &s);
  // The clip's own intermediate move goes through move_clip, which sets src_out
  // from the moved length; the final range change keeps it.
  slid->_slide(s[1], 5);
  // The begin goes from 4 to 5, so the source in becomes 3 and the neighbour moves to [1, 5). The
  // move passes through [5, 11), which sets the source out to 3 + 6 = 9, and then the end is put
  // back to 10.
  EXPECT_EQ(spans(slid.get()), (std::vector<span>{{1, 5, 0, 4}, {5, 10, 3, 9}}));
}

}  // namespace

namespace {

// Tracks taken after each family of edits play what the edited segments say.
TEST(MTrack, EditedTracksEvaluateAtTheirNewClipTimes) {
  recorder log;
  // Each case names an edit, a track time to ask for and the clip and source time that must answer
  // there. After the ripple removal b starts at 0, so time 1 plays 10 + 1 = 11.
  struct Case {
    const char* name;
    void (*edit)(zi_mtrack*, const std::vector<vq_sptr<zi_clip>>&);
    double t;
    const char* heard;
  } cases[] = {
      // Track: a on [0, 4) from 0, b on [4, 8) from 10.
      {"remove_clip_ripple", [](zi_mtrack* m, const std::vector<vq_sptr<zi_clip>>& c) { m->_remove_clip_ripple(c[0]); }, 1, "b@11"},
      {"move_clip", [](zi_mtrack* m, const std::vector<vq_sptr<zi_clip>>& c) { m->_move_clip(c[1], 10, 14); }, 11, "b@11"},
      {"shift_after", [](zi_mtrack* m, const std::vector<vq_sptr<zi_clip>>& c) { m->_shift_after(c[0], 2); }, 6, "b@10"},
      {"insert_cut", [](zi_mtrack* m, const std::vector<vq_sptr<zi_clip>>&) { m->_insert_cut(2); }, 3, "a@3"},
      {"trim_in", [](zi_mtrack* m, const std::vector<vq_sptr<zi_clip>>& c) { m->_trim_in(c[1], 6); }, 6, "b@12"},
      {"slip", [](zi_mtrack* m, const std::vector<vq_sptr<zi_clip>>& c) { m->_slip(c[1], 5); }, 4, "b@5"},
      {"extract_range", [](zi_mtrack* m, const std::vector<vq_sptr<zi_clip>>&) { m->_extract_range(3, 5); }, 5, "b@11"},
      {"insert_clip_at_index",
       [](zi_mtrack* m, const std::vector<vq_sptr<zi_clip>>&) {
         // Only an end is given, so the clip is one second long; b is pushed to [5, 9), and 5.5
         // plays 10.5.
         m->_insert_clip_at_index(zi_clip::create(vq_dict_of({{zi_clip::kEndKey(), number(1)}})), 1);
       },
       5.5, "b@10.5"},
  };
  for (const Case& c : cases) {
    std::vector<vq_sptr<zi_clip>> clips{recording_clip("a", &log), recording_clip("b", &log)};
    vq_sptr<zi_mtrack> m = zi_mtrack::create(vq_dict_of({{zi_track::kSegmentsKey(),
                                                           vq_array_of({zi_segment::create(clips[0], 0.0, 4.0, 0.0, 4.0),
                                                                        zi_segment::create(clips[1], 4.0, 8.0, 10.0, 14.0)})}}));
    // Taken before the edit and asked again after it: at time 5 it must still play b at 10 + (5 -
    // 4) = 11, whatever the edit did.
    vq_sptr<zi_track> before = m->_track();
    c.edit(m.get(), clips);
    EXPECT_EQ(text_of(sample_of(m->_track()->_value(context(c.t)))), c.heard) << c.name;
    EXPECT_EQ(text_of(sample_of(before->_value(context(5)))), "b@11") << c.name << ": the earlier track stays";
  }
}

}  // namespace

// A segment an edit rebuilt makes its dictionary when first asked: threads asking
// at once all get the one dictionary, with the new times and the old flags.
TEST(MTrack, RebuiltSegmentsGiveOneDictionaryToEveryThread) {
  vq_sptr<zi_clip> c = zi_clip::create(vq_dict_of({}));
  vq_sptr<zi_mtrack> m = zi_mtrack::create(
      vq_dict_of({{zi_track::kSegmentsKey(), vq_array_of({timeline_fixtures::segment(c, 1, 2, 0, {{zi_segment::kLockedKey(), timeline_fixtures::integer(1)}})})}}));
  for (int round = 0; round < 20; ++round) {
    // A new shift in each round gives a newly built segment, so the threads meet a dictionary that
    // has not been asked for yet.
    m->_shift_all(0.5);
    vq_sptr<zi_segment> s = m->_segment_for_clip(c);
    ASSERT_TRUE(s);
    std::vector<const zi_dict*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element, so the vector needs no lock, and t is captured by value
    // because the loop goes on changing it. The raw pointers rely on the segment keeping the
    // dictionary it hands out.
    for (size_t t = 0; t < seen.size(); ++t) threads.emplace_back([&, t] { seen[t] = s->_dict().get(); });
    // All threads must be joined before the results are read.
    for (std::thread& t : threads) t.join();
    for (const zi_dict* d : seen) EXPECT_EQ(d, seen[0]);
    // The segment starts at 1 and has been shifted round + 1 times: 1.5 in round 0, 2 in round 1.
    // Halves are exact in doubles, so plain equality holds.
    EXPECT_EQ(timeline_fixtures::doubles_at(seen[0], zi_segment::kBeginKey(), 1)[0], 1.5 + 0.5 * round);
    EXPECT_EQ(timeline_fixtures::doubles_at(seen[0], zi_segment::kLockedKey(), 1)[0], 1.0);
  }
}
