// Structural edits of a track: laying out dropped segments, transitions at
// cuts with real transition graphs, cuts, deletions.

#include "edit_track_fixture.h"

#include "kit/VQDefaults.h"
#include "library/VQObject.h"

#include <gtest/gtest.h>

using namespace editfix;
using F = std::vector<int64_t>;

namespace {

// Runs the edits that change which segments a track holds: inserting transitions, cutting,
// deleting a range, removing one segment and laying out a dropped list. Each test builds its
// tracks from pieces given in frames, applies an edit and compares the frames of the segments that
// result. The length of a new transition comes from a process-wide default, so the tests that
// insert one set it first through TransitionDefault. Indexes passed to at() count the list as it
// stands after the edit, so an inserted transition shifts the clips behind it.
constexpr double kStructureRate = 25;
double structureTime(double frames) { return frames / kStructureRate; }
F structureFrames(const Pair &p, int i) { return framesOf(*p.at(i), kStructureRate); }
F structureFrames(const VQSegmentModelPtr &s) { return framesOf(*s, kStructureRate); }

// Sets the process-wide default length for one scope. The destructor removes the key, even when an
// ASSERT leaves the test early, so the value does not leak into later tests.
struct TransitionDefault {
  explicit TransitionDefault(double seconds) { VQDefaults::standard().setDouble("transitionDuration", seconds); }
  ~TransitionDefault() { VQDefaults::standard().removeObjectForKey("transitionDuration"); }
};

int typeOf(const VQSegmentModelPtr &s) { return s->transitionInfo().value("transition-type").toInt(); }
double cutOf(const VQSegmentModelPtr &s) { return s->transitionInfo().value("cut-point").toDouble(); }

} // namespace

TEST(TrackStructure, TransitionSpansFollowTheTypeAndTheDefaultLength) {
  // Lengths of 0 and -1 give the same spans as one second. A dissolve puts half of the length on
  // each side of the cut at frame 250: 12.5 frames each way, or 25 for a length of 2 s. The fades
  // take that half on one side, type 2 after the cut and type 3 before it. The cut point stays in
  // unrounded seconds from the begin.
  struct Case {
    double length;
    int type;
    F span;
    double cut;
  } cases[] = {{0, 2, {250, 262}, 0},   {0, 3, {238, 250}, 0.5}, {0, 0, {238, 262}, 0.5},
               {-1, 1, {238, 262}, 0.5}, {2, 0, {225, 275}, 1.0}}; // 237.5 and 262.5 round to even
  for (const Case &c : cases) {
    TransitionDefault length(c.length);
    // Source in points of 100 and media up to 1000 leave spare frames on both sides of the cut, so
    // no media limit touches the spans.
    Pair p(kStructureRate, {clipPiece(0, 250, 100, 0, 1000, kStructureRate), clipPiece(250, 500, 100, 0, 1000, kStructureRate)});
    const VQTrackModel::InsertedTransition made = p.model->insertTransitionOfType(c.type, 10);
    ASSERT_TRUE(made.transition);
    ASSERT_TRUE(made.asset);
    EXPECT_EQ(structureFrames(made.transition)[0], c.span[0]) << c.type << " " << c.length;
    EXPECT_EQ(structureFrames(made.transition)[1], c.span[1]) << c.type << " " << c.length;
    EXPECT_EQ(typeOf(made.transition), c.type);
    EXPECT_DOUBLE_EQ(cutOf(made.transition), c.cut);
    EXPECT_EQ(p.model->segments().size(), 3u);
  }
}

TEST(TrackStructure, ADissolveMakesRoomInShortMedia) {
  TransitionDefault length(1);
  // F has 5 frames (0.2 s) of tail, S 25 frames (1 s) of head.
  Pair p(kStructureRate, {clipPiece(0, 250, 100, 0, 355, kStructureRate), clipPiece(250, 500, 100, 75, 1000, kStructureRate)});
  // Half a second of F is needed past the cut and 0.2 s exists, so the dissolve moves 0.3 s
  // earlier. F then ends at source frame 330, and the 25 frames of the dissolve use its media up
  // to 355 exactly.
  const VQTrackModel::InsertedTransition made = p.model->insertTransitionOfType(0, 10);
  EXPECT_EQ(structureFrames(made.transition), (F{230, 255, 0, 25})); // t - 0.8 to t + 0.2
  EXPECT_DOUBLE_EQ(cutOf(made.transition), 0.5);
  EXPECT_EQ(structureFrames(p, 0), (F{0, 230, 100, 330}));
  // The ripple is 7.5 frames, so the end falls on 492.5 and rounds to 492. Source and track
  // lengths must still agree in whole frames: 492 - 255 and 350 - 113 are both 237.
  EXPECT_EQ(structureFrames(p, 2), (F{255, 492, 113, 350})); // rippled back by 0.3 s with F
  EXPECT_TRUE(p.at(2)->checkTimings(kStructureRate));
}

TEST(TrackStructure, ADissolveBetweenTwoShortClipsKeepsBothSourcesInStep) {
  TransitionDefault length(1);
  // Neither has media beyond the cut: both ripples apply.
  Pair p(kStructureRate, {clipPiece(0, 250, 100, 100, 350, kStructureRate), clipPiece(250, 500, 100, 100, 350, kStructureRate)});
  p.model->insertTransitionOfType(0, 10);
  for (int i : {0, 2})
    EXPECT_TRUE(p.at(i)->checkTimings(kStructureRate)) << i;
  // F keeps its begin, so the track's start stays; S starts 24 frames later
  // in its media, and the dissolve (225 to 250) joins them.
  EXPECT_EQ(structureFrames(p, 2), (F{250, 476, 124, 350}));
  EXPECT_EQ(structureFrames(p, 0), (F{0, 225, 100, 325}));
  EXPECT_EQ(structureFrames(p.at(1)), (F{225, 250, 0, 25}));
}

TEST(TrackStructure, ReinsertingPicksATypeForTheNeighboursFound) {
  TransitionDefault length(1);
  // The neighbours at the place of insertion decide the type. With a segment on both sides a fade
  // in (2) becomes type 1, while a dissolve (0) stays one. With just the previous segment the
  // result is a fade out (3), with just the next a fade in (2).
  struct Case {
    bool previous, next;
    int given, made;
  } cases[] = {{true, true, 2, 1}, {true, true, 0, 0}, {true, false, 0, 3}, {false, true, 0, 2}};
  for (const Case &c : cases) {
    std::vector<Piece> pieces;
    if (c.previous)
      pieces.push_back(clipPiece(0, 250, 100, 0, 1000, kStructureRate));
    if (c.next)
      pieces.push_back(clipPiece(250, 500, 100, 0, 1000, kStructureRate));
    Pair p(kStructureRate, pieces);
    // The partial transition comes from a track of its own. Its begin at 250 matches the end of
    // the previous clip and the begin of the next one in p.
    Pair source(kStructureRate, {clipPiece(0, 250, 0, 0, 0, kStructureRate), transitionPiece(250, 260, c.given, 0)});
    const VQSegmentModelPtr partial = source.at(1);
    const VQTrackModel::InsertedTransition made = p.model->_insertTransition(partial);
    ASSERT_TRUE(made.transition);
    EXPECT_EQ(typeOf(made.transition), c.made);
  }
  Pair empty(kStructureRate, {clipPiece(0, 100, 0, 0, 0, kStructureRate)});
  // The transition begins at 150, and the one clip ends at 100. With no neighbour on either side
  // nothing is made, and the track keeps its single segment.
  Pair source(kStructureRate, {transitionPiece(150, 160, 0, 5)});
  EXPECT_FALSE(empty.model->_insertTransition(source.at(0)).transition);
  EXPECT_EQ(empty.model->segments().size(), 1u);
}

TEST(TrackStructure, CutsSplitASegmentWithANewClip) {
  constexpr double r24 = 24;
  Pair p(r24, {clipPiece(0, 96, 10, 0, 0, r24)});
  const VQSegmentModelPtr original = p.at(0);
  // 1.5 s at 24 fps is frame 36. The original object stays as the first half, so pointers held to
  // it remain valid, and the second half is a new segment with its own uid. The source splits at
  // the same place: 10 + 36 = 46.
  const std::shared_ptr<VQSegmentPair> pair = p.model->insertCutAt(1.5);
  EXPECT_EQ(pair->first, original);
  ASSERT_NE(pair->second, original);
  EXPECT_EQ(framesOf(*pair->first, r24), (F{0, 36, 10, 46}));
  EXPECT_EQ(framesOf(*pair->second, r24), (F{36, 96, 46, 106}));
  EXPECT_NE(pair->second->uid(), original->uid());
  EXPECT_FALSE(pair->second->uid().isEmpty());

  // 4 s is frame 96, the very end of the track. The first half is the last segment unchanged, and
  // the second is a new one of zero length at 96.
  const std::shared_ptr<VQSegmentPair> atEnd = p.model->insertCutAt(4);
  EXPECT_EQ(framesOf(*atEnd->first, r24), (F{36, 96, 46, 106}));
  EXPECT_EQ(framesOf(*atEnd->second, r24)[0], 96);
  EXPECT_EQ(framesOf(*atEnd->second, r24)[1], 96);

  Pair q(kStructureRate, {clipPiece(0, 10, 0, 0, 0, kStructureRate), transitionPiece(10, 20, 0, 5), clipPiece(20, 30, 0, 0, 0, kStructureRate)});
  // Frame 15 lies inside the transition from 10 to 20, which cannot be split. Equal halves tell
  // the caller that no cut was made, and the segment count stays at 3.
  const std::shared_ptr<VQSegmentPair> none = q.model->insertCutAt(structureTime(15));
  EXPECT_EQ(none->first, none->second);
  EXPECT_EQ(q.model->segments().size(), 3u);
}

TEST(TrackStructure, DeletingARange) {
  Pair p(kStructureRate, {clipPiece(0, 100, 0, 0, 0, kStructureRate)});
  EXPECT_TRUE(p.model->deleteRangeBgn(structureTime(40), structureTime(40)).empty());
  EXPECT_EQ(p.model->segments().size(), 2u); // cut, nothing removed
  Pair q(kStructureRate, {clipPiece(0, 100, 0, 0, 0, kStructureRate), clipPiece(100, 200, 0, 0, 0, kStructureRate)});
  // The begin snaps to a whole frame, 50.2 to 50, before the cut. Both ends are cut first, then
  // the pieces between them are taken out and returned. The remaining segments do not close up:
  // frames 50 to 150 stay empty.
  const VQSegmentList removed = q.model->deleteRangeBgn(structureTime(50.2), structureTime(150));
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(structureFrames(removed[0]), (F{50, 100, 50, 100}));
  EXPECT_EQ(structureFrames(removed[1]), (F{100, 150, 0, 50}));
  ASSERT_EQ(q.model->segments().size(), 2u);
  EXPECT_EQ(structureFrames(q, 0), (F{0, 50, 0, 50}));
  EXPECT_EQ(structureFrames(q, 1), (F{150, 200, 50, 100}));
}

TEST(TrackStructure, RemovingASegment) {
  Pair p(kStructureRate, {clipPiece(0, 10, 0, 0, 0, kStructureRate), clipPiece(10, 30, 0, 0, 0, kStructureRate), clipPiece(40, 50, 0, 0, 0, kStructureRate)});
  // The true asks for a ripple. The removed clip had 20 frames, so the last clip moves from 40 to
  // 20 and the gap of 10 frames before it stays as it was.
  p.model->removeSegment(p.at(1), true);
  ASSERT_EQ(p.model->segments().size(), 2u);
  EXPECT_EQ(structureFrames(p, 1), (F{20, 30, 0, 10}));

  // With a dissolve after it: no ripple; the next clip starts at the cut.
  Pair q(kStructureRate, {clipPiece(0, 10, 0, 0, 0, kStructureRate), clipPiece(10, 30, 0, 0, 0, kStructureRate), transitionPiece(30, 40, 0, 4),
             clipPiece(40, 50, 20, 0, 0, kStructureRate)});
  // The dissolve goes along with the clip it joined. Its cut was at 30 + 4 = 34, so the next clip
  // grows back 6 frames to there and its in point moves from 20 to 14.
  q.model->removeSegment(q.at(1), true);
  ASSERT_EQ(q.model->segments().size(), 2u);
  EXPECT_EQ(structureFrames(q, 0), (F{0, 10, 0, 10}));
  EXPECT_EQ(structureFrames(q, 1), (F{34, 50, 14, 30}));
}

TEST(TrackStructure, DroppedSegmentsAreLaidOutEndToEnd) {
  TransitionDefault length(1);
  constexpr double r = 50;
  auto at50 = [](const VQSegmentModelPtr &s) { return framesOf(*s, r); };
  // 1, 2 and 1 seconds at 5.
  Pair a(r, {clipPiece(0, 50, 0, 0, 0, r), clipPiece(60, 160, 0, 0, 0, r), clipPiece(170, 220, 0, 0, 0, r)});
  Pair target(r, {});
  // The gaps of 10 frames between the dropped clips are closed: each begins where the one before
  // it ends, starting at 5 s, frame 250. The source ranges are kept.
  target.model->insertSegments(a.model->segments(), 5);
  ASSERT_EQ(target.model->segments().size(), 3u);
  EXPECT_EQ(at50(target.at(0)), (F{250, 300, 0, 50}));
  EXPECT_EQ(at50(target.at(1)), (F{300, 400, 0, 100}));
  EXPECT_EQ(at50(target.at(2)), (F{400, 450, 0, 50}));

  // A complete dissolve of 0.5 s between the first two stays between them.
  Pair b(r, {clipPiece(0, 50, 0, 0, 0, r), transitionPiece(50, 75, 0, 12), clipPiece(75, 175, 0, 0, 0, r),
             clipPiece(180, 230, 0, 0, 0, r)});
  Pair second(r, {});
  // No assets come back because no new transition had to be made: the dissolve has a clip on both
  // sides and moves along with them. It takes up 25 frames of the layout, so the clip after it
  // begins at 325.
  EXPECT_TRUE(second.model->insertSegments(b.model->segments(), 5).empty());
  ASSERT_EQ(second.model->segments().size(), 4u);
  EXPECT_EQ(at50(second.at(1)), (F{300, 325, 0, 25}));
  EXPECT_EQ(at50(second.at(2)), (F{325, 425, 0, 100}));
  EXPECT_EQ(at50(second.at(3)), (F{425, 475, 0, 50}));

  // A dissolve at the end that adjoined only the last one is partial: a new
  // transition takes its place at 9 s, a fade out unless a segment begins there.
  for (bool segmentThere : {false, true}) {
    // The last clip has media to spare past its out point, and so has the existing one before its
    // in point, so the new transition has frames to draw on.
    Pair c(r, {clipPiece(0, 50, 0, 0, 0, r), clipPiece(60, 160, 0, 0, 0, r), clipPiece(170, 220, 100, 0, 1000, r),
               transitionPiece(220, 245, 0, 12)});
    std::vector<Piece> existing;
    if (segmentThere)
      existing.push_back(clipPiece(450, 600, 100, 0, 1000, r));
    Pair third(r, existing);
    // The three clips take 4 s from 5 s on, so the layout ends at 9 s, frame 450. That is where
    // the existing segment begins in the second pass, which turns the fade out (3) into a dissolve
    // (0). The one asset returned belongs to the new transition.
    const auto assets = third.model->insertSegments(c.model->segments(), 5);
    EXPECT_EQ(assets.size(), 1u);
    EXPECT_EQ(at50(c.at(3))[0], 450); // moved to where the layout ends
    VQSegmentModelPtr made;
    // Searched by kind rather than by index, because the number of segments differs between the
    // two passes.
    for (const VQSegmentModelPtr &x : third.model->segments())
      if (x->isTransition())
        made = x;
    ASSERT_TRUE(made);
    EXPECT_NE(made, c.at(3));
    EXPECT_EQ(typeOf(made), segmentThere ? 0 : 3);
  }
}
