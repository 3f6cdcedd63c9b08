// Tracks: which segment answers at a time, at which clip time and with which
// options, the pieces of a requested stretch, muting and transitions.
#include <gtest/gtest.h>

#include <cmath>

#include "timeline_fixtures.h"
#include "vqbase/vq_media_keys.h"

using namespace timeline_fixtures;

namespace {

// Builds tracks from segments over recording or fixed clips and checks which clips are evaluated,
// at what clip time and with which options. Evaluating a track picks the segments under the
// requested time or stretch, moves the time into each clip and calls it, and the recorder keeps
// the tag, time and dictionary of that call. Tests that evaluate a track more than once clear the
// log in between where they count calls per request. Later tests leave evaluation aside and cover
// the lookups over the segment list, transition records and default entries.
std::vector<std::string> tags(const std::vector<call>& calls) {
  std::vector<std::string> out;
  for (const call& c : calls) out.push_back(c.tag);
  return out;
}

std::vector<std::string> type_names(const zi_dict* dict) {
  std::vector<std::string> out;
  // A null dictionary or a missing entry gives an empty list, so a test expecting one name fails
  // cleanly instead of crashing.
  vq_sptr<zi_array> types = dict ? dict->value_as<zi_array>(MediaTypesKey()) : nullptr;
  for (uint64_t i = 0, n = types ? types->_count() : 0; i < n; ++i)
    out.push_back(vq_query<zi_string>(types->_items()[i])->_characters());
  return out;
}

TEST(Track, DisabledTrackAnswersItsPlainValue) {
  recorder log;
  vq_sptr<zi_track> t = track({segment(recording_clip("a", &log), 0, 5)}, {{zi_track::kDisabledKey(), integer(1)}});
  vq_sptr<zi_sample> sample = sample_of(t->_value(context(1.0)));
  ASSERT_TRUE(sample);
  EXPECT_EQ(text_of(sample), "No Output");
  // The segment covers 1.0, so only the disabled flag keeps its clip from being asked; the answer
  // is made without evaluating anything.
  EXPECT_TRUE(log.calls().empty());
  EXPECT_EQ(text_of(sample_of(t->_value(nullptr))), "No Output");
}

TEST(Track, TheSegmentUnderTheTimeAnswersAtClipTime) {
  recorder log;
  vq_sptr<zi_track> cut = track({segment(recording_clip("a", &log), 0, 5), segment(recording_clip("b", &log), 5, 10)});
  // Segments hold their begin but not their end: at 5.0 the first is over and the second answers
  // at 5 - 5 = 0. For the same reason 10.0 below is already a gap.
  EXPECT_EQ(text_of(sample_of(cut->_value(context(5.0)))), "b@0");
  EXPECT_EQ(text_of(sample_of(cut->_value(context(4.5)))), "a@4.5");
  EXPECT_FALSE(cut->_value(context(10.0))) << "a gap gives no sample";

  vq_sptr<zi_track> overlap = track({segment(recording_clip("a", &log), 0, 6), segment(recording_clip("b", &log), 4, 10)});
  // Both segments cover 5.0, and the earlier one in the list wins; the other would have answered
  // b@1.
  EXPECT_EQ(text_of(sample_of(overlap->_value(context(5.0)))), "a@5");

  // Track 12 -> clip 12 - 10 + 2 = 4 -> graph 4 + bgn 1 = 5.
  vq_sptr<zi_track> offset =
      track({segment(recording_clip("c", &log, {{zi_clip::kBeginKey(), number(1.0)}}), 10, 20, 2.0)});
  EXPECT_EQ(text_of(sample_of(offset->_value(context(12.0)))), "c@5");
}

TEST(Track, FrameLengthComesFromAUsableRateOnly) {
  recorder log;
  vq_sptr<zi_track> t = track({segment(recording_clip("a", &log), 0, 1.01), segment(recording_clip("b", &log), 1.01, 3)});
  // A frame lasts 1 / rate, which for the rates 0, -25, infinity and NaN would be infinite,
  // negative, zero or NaN. These must act like a missing rate and ask only the segment under the
  // time.
  struct Case {
    double rate;
    std::vector<std::string> tags;
  } cases[] = {
      {25.0, {"a", "b"}},   // the frame [1.0, 1.04) crosses the cut at 1.01
      {0.0, {"a"}},         // no frame length: one piece
      {-25.0, {"a"}},
      {INFINITY, {"a"}},
      {NAN, {"a"}},
  };
  for (const Case& c : cases) {
    log.clear();
    // The returned sample is ignored, as the tags in the log already tell how many pieces the
    // frame was cut into.
    t->_value(context(1.0, vq_dict_of({{zi_sample::kTimescaleKey(), number(c.rate)}})));
    EXPECT_EQ(tags(log.calls()), c.tags) << "rate " << c.rate;
  }
  log.clear();
  t->_value(context(1.0));
  EXPECT_EQ(tags(log.calls()), (std::vector<std::string>{"a"}));
}

// A frame crossing a cut shows the picture at its start: a clip beginning
// within the frame shows from the next frame, one ending within it still shows.
TEST(Track, AFrameAcrossACutShowsThePictureAtItsStart) {
  const vq_sptr<zi_image> a = picture({-1, -1, 2, 2}, 1), b = picture({-1, -1, 2, 2}, 2);
  // A gap, then a from 1.01 to 2.01, then b.
  const vq_sptr<zi_track> t = track({segment(fixed_clip(zi_sample::create(a, nullptr)), 1.01, 2.01),
                                     segment(fixed_clip(zi_sample::create(b, nullptr)), 2.01, 3)});
  // At 25 frames a second the frame at 1.0 runs to 1.04 and reaches a at 1.01, yet shows nothing
  // because it starts in the gap. The frame at 2.0 reaches b at 2.01 but starts in a, so a is
  // shown.
  struct Case {
    double time;
    vq_sptr<zi_image> shown;
  } cases[] = {{1.0, nullptr}, {1.04, a}, {2.0, a}, {2.04, b}};
  for (const Case& c : cases) {
    const vq_sptr<zi_sample> s = sample_of(t->_value(context(c.time, vq_dict_of({{zi_sample::kTimescaleKey(), number(25.0)}}))));
    // A missing sample and a sample without a picture both count as nothing shown, so the test
    // does not fix which of the two a gap gives.
    EXPECT_EQ(s ? s->_video() : nullptr, c.shown) << "at " << c.time;
  }
}

// A stretch crossing cuts is asked piece by piece: each clip at its own clip
// time with the part of the stretch it covers, the range's own ends included.
TEST(Track, StretchAcrossCutsIsCutIntoPieces) {
  recorder log;
  // Only b has a source offset, so a piece that forgets to add it shows up as a time near 0
  // instead of 3.
  vq_sptr<zi_track> t = track({segment(recording_clip("a", &log), 0, 0.5), segment(recording_clip("b", &log), 0.5, 1.5, 3.0),
                               segment(recording_clip("c", &log), 1.5, 4)});
  // Here time is what the clip is evaluated at, while start and length are the range in its
  // options. The two starts agree in each piece, as picture and sound must begin at the same clip
  // time.
  struct Piece {
    std::string tag;
    double time, start, length;
  };
  // For start 0.25 and duration 1 the stretch is [0.25, 1.25). The part up to the cut at 0.5 gives
  // a 0.25 s from 0.25, and the rest gives b 0.75 s from its offset 3.0. In the last case b is
  // asked at 1.0 - 0.5 + 3.0 = 3.5.
  struct Case {
    double start, duration;
    std::vector<Piece> pieces;
  } cases[] = {
      {0.0, 2.0, {{"a", 0.0, 0.0, 0.5}, {"b", 3.0, 3.0, 1.0}, {"c", 0.0, 0.0, 0.5}}},
      {0.25, 1.0, {{"a", 0.25, 0.25, 0.25}, {"b", 3.0, 3.0, 0.75}}},
      {1.0, 0.25, {{"b", 3.5, 3.5, 0.25}}},  // inside one segment: one piece, range moved to clip time
  };
  for (const Case& c : cases) {
    log.clear();
    // The context time equals the start of the range, so both describe the same stretch on the
    // track.
    t->_value(context(c.start, vq_dict_of({{MediaTimeRangeKey(), range(c.start, c.duration)}})));
    std::vector<call> calls = log.calls();
    ASSERT_EQ(calls.size(), c.pieces.size()) << "start " << c.start;
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].tag, c.pieces[i].tag);
      EXPECT_DOUBLE_EQ(calls[i].time, c.pieces[i].time) << c.pieces[i].tag;
      std::vector<double> r = doubles_at(calls[i].dict.get(), MediaTimeRangeKey(), 2);
      EXPECT_DOUBLE_EQ(r[0], c.pieces[i].start) << c.pieces[i].tag;
      EXPECT_DOUBLE_EQ(r[1], c.pieces[i].length) << c.pieces[i].tag;
    }
  }
}

TEST(Track, MutedTrackAsksForNoSound) {
  recorder log;
  vq_sptr<zi_track> t = track({segment(recording_clip("a", &log), 0, 5)}, {{zi_track::kMutedKey(), integer(1)}});
  // Without a list of types the clip is asked for video alone. With an explicit list only audio is
  // taken out: text stays and video is not added.
  t->_value(context(1.0));
  t->_value(context(1.0, vq_dict_of({{MediaTypesKey(), vq_array_of({MediaTypeAudio(), MediaTypeText()})}})));
  std::vector<call> calls = log.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(type_names(calls[0].dict.get()), (std::vector<std::string>{"MediaTypeVideo"}));
  EXPECT_EQ(type_names(calls[1].dict.get()), (std::vector<std::string>{"MediaTypeText"}));
}

TEST(Track, DisabledSegmentsShowNothingButTransitionsStillPlay) {
  recorder log;
  // Both segments are disabled and differ in that the second one's clip is a transition.
  vq_sptr<zi_track> t = track({segment(recording_clip("a", &log), 0, 5, 0, {{zi_segment::kDisabledKey(), integer(1)}}),
                               segment(recording_clip("x", &log, {{zi_clip::kTransitionKey(), integer(1)}}), 5, 6, 0,
                                       {{zi_segment::kDisabledKey(), integer(1)}})});
  EXPECT_FALSE(t->_value(context(1.0)));
  EXPECT_EQ(text_of(sample_of(t->_value(context(5.5)))), "x@0.5");
  std::vector<call> calls = log.calls();
  // Only the transition was evaluated; the disabled plain clip was skipped before reaching its
  // graph, not evaluated and dropped.
  ASSERT_EQ(calls.size(), 1u);
  vq_sptr<zi_value> disabled = calls[0].dict->value_as<zi_value>(zi_segment::kDisabledKey());
  // The transition still plays but is told through its options that its segment is disabled, which
  // leaves the reaction to its graph.
  ASSERT_TRUE(disabled);
  EXPECT_EQ(disabled->element_as<int>(0), 1);
}

TEST(Track, TransitionSegmentSeesItsNeighbours) {
  recorder log;
  vq_sptr<zi_clip> a = recording_clip("a", &log), b = recording_clip("b", &log);
  vq_sptr<zi_clip> x = recording_clip("x", &log, {{zi_clip::kTransitionKey(), integer(1)}});
  // Begins and source offsets differ between the three segments, so a value taken from the wrong
  // neighbour cannot match by chance.
  vq_sptr<zi_track> t = track({segment(a, 1, 4, 0.25), segment(x, 4, 5, 7.0), segment(b, 5, 9, 0.75)});
  t->_value(context(4.5));
  std::vector<call> calls = log.calls();
  // The track itself does not evaluate the neighbours. It hands their output pins to the
  // transition, whose graph may pull them if it needs to.
  ASSERT_EQ(tags(calls), (std::vector<std::string>{"x"}));
  const zi_dict* d = calls[0].dict.get();
  EXPECT_EQ(doubles_at(d, zi_segment::kBeginKey(), 1)[0], 4.0);
  EXPECT_EQ(doubles_at(d, zi_segment::kEndKey(), 1)[0], 5.0);
  EXPECT_EQ(doubles_at(d, zi_segment::kSrcInKey(), 1)[0], 7.0);
  EXPECT_EQ(doubles_at(d, vq_transition_keys::kPrevBeginKey(), 1)[0], 1.0);
  EXPECT_EQ(doubles_at(d, vq_transition_keys::kPrevSrcInKey(), 1)[0], 0.25);
  EXPECT_EQ(doubles_at(d, vq_transition_keys::kNextSrcInKey(), 1)[0], 0.75);
  EXPECT_EQ(d->_value_for_key(vq_transition_keys::kPrevPinKey()).get(), static_cast<zi_object*>(a->_output().get()));
  EXPECT_EQ(d->_value_for_key(vq_transition_keys::kNextPinKey()).get(), static_cast<zi_object*>(b->_output().get()));

  log.clear();
  // With the transition first in the list there is no earlier neighbour: the pin is absent, while
  // its begin and source offset are still given, as 0.
  track({segment(x, 0, 1), segment(b, 1, 5)})->_value(context(0.5));
  calls = log.calls();
  ASSERT_EQ(calls.size(), 1u);
  d = calls[0].dict.get();
  EXPECT_FALSE(d->_value_for_key(vq_transition_keys::kPrevPinKey()));
  EXPECT_EQ(doubles_at(d, vq_transition_keys::kPrevBeginKey(), 1)[0], 0.0);
  EXPECT_EQ(doubles_at(d, vq_transition_keys::kPrevSrcInKey(), 1)[0], 0.0);
}

TEST(Track, QueriesOverTheSegmentList) {
  recorder log;
  vq_sptr<zi_track> empty = track({});
  EXPECT_EQ(empty->_begin(), 0.0);
  EXPECT_EQ(empty->_end(), 0.0);
  EXPECT_FALSE(empty->_value(context(0.0)));

  vq_sptr<zi_clip> a = recording_clip("a", &log), b = recording_clip("b", &log);
  vq_sptr<zi_track> t = track({segment(a, 2, 6), segment(b, 4, 9)});
  EXPECT_EQ(t->_begin(), 2.0);
  EXPECT_EQ(t->_end(), 9.0);
  EXPECT_EQ(t->_segments_at_time(5.0)->_count(), 2u);
  EXPECT_EQ(t->_segments_at_time(1.0)->_count(), 0u);
  // The first segment ends at 6.0 and no longer counts, which leaves the one from 4 to 9.
  EXPECT_EQ(t->_segments_at_time(6.0)->_count(), 1u);
  // A rebuilt copy of a clip carries its uid, so the track still finds its segment.
  vq_sptr<zi_clip> copy = zi_clip::create(b->_dict());
  EXPECT_EQ(t->_segment_for_clip(copy)->_begin(), 4.0);
  EXPECT_FALSE(t->_segment_for_clip(recording_clip("c", &log)));
  EXPECT_FALSE(t->_segment_for_clip(nullptr));

  // Out of order the list is read as it stands: the scan stops at the first later begin.
  vq_sptr<zi_track> unsorted = track({segment(a, 5, 10), segment(b, 0, 3)});
  // The first segment begins at 5, later than 1.0, so the scan ends before it gets to the one over
  // [0, 3). Callers must keep segments sorted by begin to have them all found.
  EXPECT_EQ(unsorted->_segments_at_time(1.0)->_count(), 0u);
  EXPECT_EQ(unsorted->_segments_at_time(6.0)->_count(), 1u);
}

TEST(Track, TransitionRecordsMatchByIdentity) {
  recorder log;
  vq_sptr<zi_clip> a = recording_clip("a", &log), b = recording_clip("b", &log);
  vq_sptr<zi_dict> record = vq_dict_of({{zi_track::kTransitionUnderKey(), a}, {zi_track::kTransitionOverKey(), b}});
  vq_sptr<zi_track> t = track({}, {{zi_track::kTransitionsKey(), vq_array_of({record})}});
  // The stored record itself comes back, and the pair is ordered: asking for over and under
  // swapped finds nothing.
  EXPECT_EQ(t->_transition_between(a, b), record);
  EXPECT_FALSE(t->_transition_between(b, a));
  // This copy carries the same uid and is still not matched, unlike in _segment_for_clip, so a
  // record has to hold the clip objects in use on the track.
  EXPECT_FALSE(t->_transition_between(zi_clip::create(a->_dict()), b));
}

TEST(Track, UidsAndDefaults) {
  vq_sptr<zi_track> t = zi_track::create(vq_dict_of({}));
  ASSERT_TRUE(t->_uid());
  EXPECT_EQ(t->_uid()->_length(), 35u);
  EXPECT_STREQ(t->_name()->_characters(), "(zi_sample)Track Output");
  // Defaults are readable from the dictionary of a track created from an empty one, so code
  // reading it directly finds them too.
  EXPECT_EQ(doubles_at(t->_dict().get(), zi_track::kTimescaleKey(), 1)[0], 0.0);
  EXPECT_EQ(doubles_at(t->_dict().get(), zi_track::kAudioGainKey(), 1)[0], 1.0);
  // A media type given at creation is kept as it is.
  EXPECT_STREQ(zi_track::create(vq_dict_of({{zi_track::kMediaTypeKey(), MediaTypeAudio()}}))->_mediatype()->_characters(),
               "MediaTypeAudio");
}

}  // namespace
