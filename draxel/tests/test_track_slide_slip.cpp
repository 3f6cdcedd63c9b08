// Slide between neighbours, slip of the media, and the two edges of a
// transition, on tracks at 25 fps.

#include "edit_track_fixture.h"

#include <gtest/gtest.h>

using namespace editfix;
using F = std::vector<int64_t>;

namespace {

// Drives slide, slip and the rolls of a transition's edges, and reads each result back as whole
// frames: begin and end on the track, then in and out in the source. Positions are written in
// frames and turned into seconds at 25 fps just before they reach the model. A slide takes two
// calls, prepareToSlide and then slide, while slip and the transition rolls are called directly.
// Most targets lie far beyond what is possible, so the expected frames show which limit stopped
// the edit.
constexpr double kSlideRate = 25;
double slideTime(double frames) { return frames / kSlideRate; }
F slideFrames(const Pair &p, int i) { return framesOf(*p.at(i), kSlideRate); }

void slide(Pair &p, int i, double to) {
  p.model->prepareToSlide(p.at(i));
  p.model->slide(p.at(i), slideTime(to), false);
}

} // namespace

TEST(TrackSlide, TheFirstSegmentStopsAtZero) {
  Pair p(kSlideRate, {clipPiece(10, 20, 0, 0, 0, kSlideRate)});
  slide(p, 0, -50);
  EXPECT_EQ(slideFrames(p, 0), (F{0, 10, 0, 10}));
}

TEST(TrackSlide, ATouchingNeighbourLimitsByItsLengthAndItsMedia) {
  // The previous segment stretches or shrinks to stay in touch, so its limits become those of the
  // slide. It runs from 0 to 10 with media up to 15: sliding right stops at 15, and sliding left
  // stops at 0 with no length remaining. The moved segment keeps its source range 0 to 10
  // throughout.
  struct Case {
    bool still;
    double to;
    F previous, moved;
  } cases[] = {
      {false, 1000, {0, 15, 0, 15}, {15, 25, 0, 10}},  // the previous clip's media ends at 15
      {true, 110, {0, 110, 0, 110}, {110, 120, 0, 10}}, // a still has no such end
      {false, -1000, {0, 0, 0, 0}, {0, 10, 0, 10}},     // used up
  };
  for (const Case &c : cases) {
    Pair p(kSlideRate, {clipPiece(0, 10, 0, 0, 15, kSlideRate, c.still), clipPiece(10, 20, 0, 0, 0, kSlideRate)});
    p.model->prepareToSlide(p.at(1));
    p.model->slide(p.at(1), slideTime(c.to), false);
    EXPECT_EQ(slideFrames(p, 0), c.previous) << c.to;
    EXPECT_EQ(slideFrames(p, 1), c.moved) << c.to;
  }
}

TEST(TrackSlide, GapsOnBothSidesMoveOnlyTheSegment) {
  // The free room runs from 5, the end of the first segment, to 30, the begin of the third. A
  // segment of 10 frames can therefore begin anywhere from 5 to 20; 12 lies between and is taken
  // as it is.
  for (auto [to, bgn] : {std::pair{100.0, 20}, {-100.0, 5}, {12.0, 12}}) {
    Pair p(kSlideRate, {clipPiece(0, 5, 0, 0, 0, kSlideRate), clipPiece(10, 20, 0, 0, 0, kSlideRate), clipPiece(30, 40, 0, 0, 0, kSlideRate)});
    slide(p, 1, to);
    EXPECT_EQ(slideFrames(p, 1), (F{bgn, bgn + 10, 0, 10})) << to;
    EXPECT_EQ(slideFrames(p, 0), (F{0, 5, 0, 5}));
    EXPECT_EQ(slideFrames(p, 2), (F{30, 40, 0, 10}));
  }
}

TEST(TrackSlide, ANextNeighbourFollowsUntilItsMediaStarts) {
  // The next clip's media starts 4 frames before its in point.
  Pair p(kSlideRate, {clipPiece(0, 10, 0, 0, 0, kSlideRate), clipPiece(10, 20, 10, 6, 40, kSlideRate)});
  p.model->prepareToSlide(p.at(0));
  p.model->slide(p.at(0), slideTime(-1000), false);
  EXPECT_EQ(slideFrames(p, 0), (F{0, 10, 0, 10})); // the first segment cannot go before 0
  Pair q(kSlideRate, {clipPiece(5, 10, 0, 0, 0, kSlideRate), clipPiece(10, 20, 10, 6, 40, kSlideRate)});
  q.model->prepareToSlide(q.at(0));
  // The next clip can grow back 4 frames, from source 10 to 6, which puts its begin at track frame
  // 6. The slid segment has 5 frames and must end there, so it stops at 1 although 0 was asked
  // for.
  q.model->slide(q.at(0), slideTime(0), false);
  EXPECT_EQ(slideFrames(q, 0), (F{1, 6, 0, 5}));
  EXPECT_EQ(slideFrames(q, 1), (F{6, 20, 6, 20}));
}

TEST(TrackSlip, CheckRangeKeepsTheSourceInsideTheMedia) {
  // The target is the new in point, and the track span stays 0 to 10. With media from 5 to 30, the
  // 10 frames used allow in points from 5 to 20. A range of 0 to 0 sets no upper limit, but the in
  // point still stops at 0. Without the check the source may leave the media, even below zero.
  struct Case {
    double mediaBgn, mediaEnd;
    bool check;
    double to;
    int64_t in, out;
  } cases[] = {
      {5, 30, true, -100, 5, 15},   {5, 30, true, 100, 20, 30}, {0, 0, true, -100, 0, 10},
      {0, 0, true, 100, 100, 110},  {5, 30, false, -100, -100, -90},
  };
  for (const Case &c : cases) {
    Pair p(kSlideRate, {clipPiece(0, 10, 10, c.mediaBgn, c.mediaEnd, kSlideRate)});
    p.model->slip(p.at(0), slideTime(c.to), c.check);
    EXPECT_EQ(slideFrames(p, 0), (F{0, 10, c.in, c.out})) << c.mediaBgn << " " << c.to << " " << c.check;
  }
}

TEST(TrackTransitionEdges, TheBeginOfADissolveStopsAtItsCut) {
  Pair p(kSlideRate, {clipPiece(0, 40, 0, 0, 200, kSlideRate), transitionPiece(40, 60, 0, 10), clipPiece(60, 100, 60, 0, 200, kSlideRate)});
  // The cut point is stored relative to the transition's begin, so 40 plus 10 puts it at track
  // frame 50. The begin stops there instead of at 55, the previous clip grows to meet it, and the
  // stored value drops to 0 to keep the cut where it was.
  p.model->transitionRollIn(p.at(1), slideTime(55));
  EXPECT_EQ(slideFrames(p, 1)[0], 50);
  EXPECT_EQ(slideFrames(p, 0), (F{0, 50, 0, 50}));
  EXPECT_NEAR(p.at(1)->transitionInfo().value("cut-point").toDouble() * kSlideRate, 0, 1e-9); // still at track frame 50
}

TEST(TrackTransitionEdges, TheEndOfAFadeInCanReachItsBegin) {
  Pair p(kSlideRate, {transitionPiece(40, 60, 2, 0), clipPiece(60, 100, 60, 0, 200, kSlideRate)});
  // A fade in has its cut at its own begin, so the end can come back the full 20 frames. The clip
  // after it follows, its in point going from 60 to 40 with its begin.
  p.model->transitionRollOut(p.at(0), slideTime(0));
  EXPECT_EQ(slideFrames(p, 0)[1], 40);
  EXPECT_EQ(slideFrames(p, 1), (F{40, 100, 40, 100}));
}
