// Overwrite, ripple and roll of one edge, the cut point of a transition and
// the limits that media and transitions put on them, on tracks at 25 fps.

#include "edit_track_fixture.h"

#include <gtest/gtest.h>

using namespace editfix;
using F = std::vector<int64_t>;

namespace {

constexpr double kTrimRate = 25;
double trimTime(double frames) { return frames / kTrimRate; }
F trimFrames(const Pair &p, int i) { return framesOf(*p.at(i), kTrimRate); }
double cutFrames(const Pair &p, int i) { return p.at(i)->transitionInfo().value("cut-point").toDouble() * kTrimRate; }

} // namespace

TEST(TrackTrims, OverwriteInCollapsesAndRestoresThePreviousSegment) {
  Pair p(kTrimRate, {clipPiece(0, 50, 0, 0, 200, kTrimRate), clipPiece(50, 100, 60, 0, 200, kTrimRate)});
  p.model->overwriteIn(p.at(1), trimTime(-5), false);
  EXPECT_EQ(trimFrames(p, 0), (F{0, 0, 0, 0}));
  EXPECT_EQ(trimFrames(p, 1), (F{-5, 100, 5, 110}));
  p.model->overwriteIn(p.at(1), trimTime(30), false);
  EXPECT_EQ(trimFrames(p, 0), (F{0, 30, 0, 30}));
  p.model->overwriteIn(p.at(1), trimTime(60), false); // back past the committed end
  EXPECT_EQ(trimFrames(p, 0), (F{0, 50, 0, 50}));
  EXPECT_EQ(trimFrames(p, 1), (F{60, 100, 70, 110}));
}

TEST(TrackTrims, OverwriteInStopsAtTheCutOfATwoSidedTransitionOnly) {
  struct Case {
    int type;
    int64_t expectedBgn;
  } cases[] = {{0, 45}, {1, 45}, {3, 30}};
  for (const Case &c : cases) {
    Pair p(kTrimRate, {clipPiece(0, 40, 0, 0, 200, kTrimRate), transitionPiece(40, 50, c.type, c.type == 3 ? 10 : 5),
               clipPiece(50, 100, 60, 0, 200, kTrimRate)});
    p.model->overwriteIn(p.at(2), trimTime(30), false);
    EXPECT_EQ(trimFrames(p, 2)[0], c.expectedBgn) << "type " << c.type;
  }
}

TEST(TrackTrims, WithTheTransitionFlagNoMediaLimitAndNoRestore) {
  Pair p(kTrimRate, {clipPiece(0, 50, 0, 0, 200, kTrimRate), clipPiece(50, 100, 60, 0, 200, kTrimRate)});
  p.at(0)->setEndSample(45, kTrimRate);
  p.model->overwriteIn(p.at(1), trimTime(48), true);
  EXPECT_EQ(trimFrames(p, 0)[1], 45); // not given back its committed end
  p.model->overwriteIn(p.at(1), trimTime(-20), true); // before where the media starts
  EXPECT_EQ(trimFrames(p, 1), (F{-20, 100, -10, 110}));
}

TEST(TrackTrims, RippleInStopsTheFirstSegmentAtZero) {
  Pair p(kTrimRate, {clipPiece(10, 50, 0, 0, 0, kTrimRate), clipPiece(50, 100, 60, 0, 0, kTrimRate)});
  p.model->rippleIn(p.at(0), trimTime(-100), false);
  EXPECT_EQ(trimFrames(p, 0), (F{0, 50, -10, 40}));
  Pair q(kTrimRate, {clipPiece(10, 50, 0, 0, 0, kTrimRate), clipPiece(50, 100, 60, 0, 0, kTrimRate)});
  q.model->rippleIn(q.at(1), trimTime(-100), false);
  EXPECT_EQ(trimFrames(q, 1), (F{40, 100, 50, 110}));
  EXPECT_EQ(trimFrames(q, 0), (F{0, 40, 0, 40})); // moved, not trimmed
}

TEST(TrackTrims, RippleOutMovesLaterSegmentsByTheChangeInFrames) {
  Pair p(kTrimRate, {clipPiece(0, 50, 0, 0, 0, kTrimRate), clipPiece(60, 80, 0, 0, 0, kTrimRate)});
  p.model->rippleOut(p.at(0), trimTime(70.3), false);
  EXPECT_EQ(trimFrames(p, 0), (F{0, 70, 0, 70}));
  EXPECT_EQ(trimFrames(p, 1), (F{80, 100, 0, 20}));
}

TEST(TrackTrims, AStillWithoutMediaRangeStopsAtSourceZeroOnlyAtItsIn) {
  Pair p(kTrimRate, {clipPiece(20, 40, 5, 0, 0, kTrimRate, true)});
  p.model->rippleIn(p.at(0), trimTime(0), true);
  EXPECT_EQ(trimFrames(p, 0), (F{15, 40, 0, 25}));
  Pair q(kTrimRate, {clipPiece(20, 40, 5, 0, 0, kTrimRate, true)});
  q.model->rollIn(q.at(0), trimTime(0), true);
  EXPECT_EQ(trimFrames(q, 0)[0], 15);
  q.model->rippleOut(q.at(0), trimTime(1000), true);
  EXPECT_EQ(trimFrames(q, 0)[1], 1000);
}

TEST(TrackTrims, RollOutMovesTheAdjoiningSegmentAndTrimsOnlyWhatItReaches) {
  Pair p(kTrimRate, {clipPiece(0, 50, 0, 0, 0, kTrimRate), clipPiece(50, 80, 10, 0, 0, kTrimRate), clipPiece(90, 120, 0, 0, 0, kTrimRate)});
  p.model->rollOut(p.at(0), trimTime(40), false);
  EXPECT_EQ(trimFrames(p, 1), (F{40, 80, 0, 40}));
  p.model->rollOut(p.at(0), trimTime(95), false);
  EXPECT_EQ(trimFrames(p, 1), (F{80, 80, 40, 40}));
  EXPECT_EQ(trimFrames(p, 2), (F{95, 120, 5, 30}));
  p.model->rollOut(p.at(0), trimTime(60), false);
  EXPECT_EQ(trimFrames(p, 1), (F{60, 80, 20, 40}));
  EXPECT_EQ(trimFrames(p, 2), (F{90, 120, 0, 30})); // did not adjoin: back to its place
}

TEST(TrackTrims, RollIntoATransitionKeepsItsCutInPlace) {
  Pair p(kTrimRate, {clipPiece(0, 50, 0, 0, 0, kTrimRate), transitionPiece(50, 60, 0, 5), clipPiece(60, 100, 0, 0, 0, kTrimRate)});
  p.model->rollOut(p.at(0), trimTime(53), false);
  EXPECT_EQ(trimFrames(p, 1)[0], 53);
  EXPECT_DOUBLE_EQ(cutFrames(p, 1), 2);
  p.model->rollOut(p.at(0), trimTime(51), false); // a later step of the same gesture
  EXPECT_DOUBLE_EQ(cutFrames(p, 1), 4);
}

TEST(TrackTrims, TransitionCutStaysInsideTheTransition) {
  Pair p(kTrimRate, {clipPiece(0, 50, 0, 0, 0, kTrimRate), transitionPiece(50, 60, 0, 5), clipPiece(60, 100, 0, 0, 0, kTrimRate)});
  for (auto [v, cut] : {std::pair{40.0, 0.0}, {57.0, 7.0}, {70.0, 10.0}}) {
    p.model->transitionEditCut(p.at(1), trimTime(v));
    EXPECT_NEAR(cutFrames(p, 1), cut, 1e-9) << v;
  }
}

// Crossing limits stop an edge at the other edge of its segment, with its
// source point moved along, instead of turning the segment inside out.
TEST(TrackTrims, CrossingLimitsLeaveAZeroLengthSegment) {
  // The media starts (frame 120 on the track) after the committed end (100).
  Pair p(kTrimRate, {clipPiece(0, 50, 0, 0, 0, kTrimRate), clipPiece(50, 100, 10, 80, 200, kTrimRate)});
  p.model->overwriteIn(p.at(1), trimTime(60), false);
  EXPECT_EQ(trimFrames(p, 1), (F{100, 100, 60, 60}));
  EXPECT_EQ(trimFrames(p, 0), (F{0, 50, 0, 50}));

  // The previous segment's media ends before its committed in point.
  Pair q(kTrimRate, {clipPiece(0, 10, 50, 0, 20, kTrimRate), clipPiece(10, 20, 0, 0, 0, kTrimRate)});
  q.model->prepareToSlide(q.at(1));
  q.model->slide(q.at(1), trimTime(5), false);
  EXPECT_EQ(trimFrames(q, 0), (F{0, 0, 50, 50}));
  EXPECT_EQ(trimFrames(q, 1), (F{-30, -20, 0, 10}));
}
