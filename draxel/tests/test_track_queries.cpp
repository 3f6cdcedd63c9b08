// Lookups over a track's sorted segments: times, cuts, gaps, clips, handles
// and neighbours, with exact comparisons of times.

#include "timeline_model/VQTrackModel.h"
#include "timeline_model_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tmfix;

namespace {

// Checks the lookups of a track on small hand-built segment lists, mostly where an answer could go
// either way: at an exact cut, in a gap, on an empty track, at NaN. Two builds the usual list, one
// segment from 0 to 2 s and one from bBegin to 5 s, so 2 makes them adjoin and 3 leaves a gap of
// one second. Its a and b are the track's own pointers, because the expectations compare segments
// by identity. The later tests build their own lists, and two of them edit members in place and
// ask again.
struct Two {
  VQTrackModel track;
  VQSegmentModelPtr a, b;
  explicit Two(double bBegin) : track(tmfix::track({segment(0, 2, 0, 2), segment(bBegin, 5, 0, 5 - bBegin)})) {
    a = track.segments()[0];
    b = track.segments()[1];
  }
};

} // namespace

TEST(TrackQueries, EmptyTrack) {
  VQTrackModel t;
  double b = -1, e = -1;
  EXPECT_TRUE(t.isEmpty());
  EXPECT_EQ(t.indexAtTime(1), 0);
  EXPECT_TRUE(t.segmentsAtTime(1).empty());
  EXPECT_FALSE(t.segmentAtTime(1));
  EXPECT_FALSE(t.segmentsAtTime(1, 0.5).has_value());
  // The pair exists even when nothing meets at the time; a missing neighbour shows as an empty
  // half.
  auto pair = t.segmentsAtCutPoint(1);
  EXPECT_FALSE(pair->first);
  EXPECT_FALSE(pair->second);
  // With no segments there is no gap by time, yet there is one by index. Neither call writes the
  // bounds, so b and e keep their -1.
  EXPECT_FALSE(t.gapAtTime(1, &b, &e));
  EXPECT_TRUE(t.gapAtIndex(0, &b, &e));
  EXPECT_EQ(b, -1);
  EXPECT_EQ(e, -1);
  EXPECT_FALSE(t.findSegmentWithClip(nullptr));
  EXPECT_TRUE(t.findSegmentsWithHandle(nullptr).empty());
}

TEST(TrackQueries, AdjoiningSegments) {
  Two t(2);
  // Both edges of a segment count as inside it, so the cut at 2 s belongs to a and to b; the
  // single lookup takes the first of them.
  EXPECT_EQ(t.track.segmentsAtTime(2), VQSegmentList({t.a, t.b}));
  EXPECT_EQ(t.track.segmentAtTime(2), t.a);
  auto pair = t.track.segmentsAtCutPoint(2);
  EXPECT_EQ(pair->first, t.a);
  EXPECT_EQ(pair->second, t.b);
  // The index counts the segments from the front up to the first that begins after the time: 1.5
  // gives 1, and the cut at 2 gives 2. No begin compares greater than NaN, so NaN runs to the end
  // of the list.
  const struct {
    double time;
    qsizetype index;
  } indexes[] = {{2, 2}, {1.5, 1}, {-1, 0}, {0, 1}, {99, 2}, {NAN, 2}};
  for (const auto &c : indexes)
    EXPECT_EQ(t.track.indexAtTime(c.time), c.index) << c.time;
  EXPECT_FALSE(t.track.gapAtTime(2, nullptr, nullptr));
  EXPECT_EQ(t.track.nextAdjoiningSegment(t.a), t.b);
  EXPECT_EQ(t.track.previousAdjoiningSegment(t.b), t.a);
  EXPECT_FALSE(t.track.previousSegment(t.a));
  EXPECT_FALSE(t.track.nextSegment(t.b));

  // With a tolerance the lookup wants a cut near the time, not a segment around it. 2.05 is 0.05 s
  // from the cut, within 0.1 but not within 0.01, so the second call has no value although b
  // covers 2.05.
  std::optional<VQSegmentList> near = t.track.segmentsAtTime(2.05, 0.1);
  ASSERT_TRUE(near.has_value());
  EXPECT_EQ(near->size(), 2u);
  EXPECT_FALSE(t.track.segmentsAtTime(2.05, 0.01).has_value());
  EXPECT_FALSE(t.track.gapAtIndex(1, nullptr, nullptr)); // a segment's own begin lies inside it
  EXPECT_FALSE(t.track.gapAtIndex(7, nullptr, nullptr));
}

TEST(TrackQueries, GapsAndNeighbours) {
  Two t(3);
  // The -1 put into b and e before each call marks a bound that was not written. A false answer
  // can still write the begin: at 3 it is 2, the end of a, and at 6 it is 5, the end of b. Before
  // the first segment there is no begin to report, just the end 0.
  const struct {
    double time;
    bool gap;
    double bgn, end;
  } gaps[] = {{2, true, 2, 3}, {2.5, true, 2, 3}, {3, false, 2, -1}, {6, false, 5, -1},
              {-1, true, -1, 0}, {NAN, false, -1, -1}};
  for (const auto &c : gaps) {
    double b = -1, e = -1;
    EXPECT_EQ(t.track.gapAtTime(c.time, &b, &e), c.gap) << c.time;
    EXPECT_EQ(b, c.bgn) << c.time;
    EXPECT_EQ(e, c.end) << c.time;
  }
  EXPECT_TRUE(t.track.segmentsAtTime(2.5).empty());
  EXPECT_FALSE(t.track.nextAdjoiningSegment(t.a));
  EXPECT_EQ(t.track.nextSegment(t.a), t.b);

  // A rounding error apart is not adjoining.
  VQTrackModel close(track({segment(0, 2.0000000001, 0, 2), segment(2, 5, 0, 3)}));
  EXPECT_FALSE(close.nextAdjoiningSegment(close.segments()[0]));

  // Not a member: no neighbours.
  auto stranger = std::make_shared<VQSegmentModel>(segment(0, 1, 0, 1));
  EXPECT_FALSE(t.track.previousSegment(stranger));
  EXPECT_FALSE(t.track.nextSegment(stranger));
  EXPECT_FALSE(t.track.containsSegment(stranger));
  EXPECT_TRUE(t.track.containsSegment(t.b));
}

TEST(TrackQueries, CutPointsTakeTheLastMatch) {
  // A zero-length segment at the cut is both halves; later matches win.
  VQTrackModel t(track({segment(0, 2, 0, 2), segment(2, 2, 0, 0), segment(2, 4, 0, 2)}));
  // The zero-length segment both ends and begins at 2. As the later one to end there it beats
  // segment 0 for the first half, and it loses the second half to segment 2, which also begins
  // there.
  auto pair = t.segmentsAtCutPoint(2);
  EXPECT_EQ(pair->first, t.segments()[1]);
  EXPECT_EQ(pair->second, t.segments()[2]);
}

TEST(TrackQueries, ClipsAndHandles) {
  vq_sptr<zi_handle> shared = zi_handle::create();
  vq_sptr<zi_clip> one = clip(shared, 0, 10);
  // The third segment has a clip of its own on the same handle, so a search by clip finds one
  // segment and a search by handle finds two. The middle segment has no clip and must be passed
  // over.
  VQTrackModel t(track({segment(0, 2, 0, 2, {}, one), segment(2, 4, 0, 2), segment(4, 6, 2, 4, {}, clip(shared, 0, 10))}));
  EXPECT_EQ(t.findSegmentWithClip(one), t.segments()[0]);
  EXPECT_EQ(t.segmentWithClip(wrap(one)), t.segments()[0]);
  EXPECT_FALSE(t.segmentWithClip(wrap(str("no clip"))));
  EXPECT_EQ(t.findSegmentsWithHandle(shared), VQSegmentList({t.segments()[0], t.segments()[2]}));
  // Found under the committed clip until the change is committed.
  t.segments()[0]->setClip(wrap(clip(nullptr, 0, 1)));
  EXPECT_EQ(t.findSegmentWithClip(one), t.segments()[0]);
}

TEST(TrackQueries, LookupsFollowEditsOfMembers) {
  // Overlaps, a member moved out of order, then NaN: the answers stay those of a scan.
  VQTrackModel t(track({segment(0, 10, 0, 10), segment(2, 3, 0, 1), segment(4, 5, 0, 1), segment(6, 7, 0, 1)}));
  const VQSegmentList s = t.segments();
  EXPECT_EQ(t.segmentsAtTime(6.5), VQSegmentList({s[0], s[3]}));
  // The end goes first so that the begin, moved to 8, does not pass it.
  s[1]->setEnd(9);
  s[1]->setBgn(8); // the list is no longer sorted: the scan stops at this begin
  EXPECT_EQ(t.segmentsAtTime(6.5), VQSegmentList({s[0]}));
  // The begins now read 0, 8, 4, 6, so the count stops at the 8 and does not reach the segment at
  // 4.
  EXPECT_EQ(t.indexAtTime(5), 1);
  s[1]->setBgn(NAN);
  EXPECT_EQ(t.segmentsAtTime(4.5), VQSegmentList({s[0], s[1], s[2]})); // NaN > t is false
  EXPECT_EQ(t.segmentsAtTime(NAN).size(), 4u);
}

TEST(TrackQueries, TransitionNames) {
  const char *names[] = {"Cross Dissolve", "Dip To Color", "Fade In", "Fade Out", "Transition"};
  for (int type = 0; type < 5; ++type)
    EXPECT_EQ(VQTransitionTypeName(type), QString::fromLatin1(names[type]));
  EXPECT_EQ(VQTransitionTypeName(-1), QStringLiteral("Transition"));
}
