// The timeline's side of an editing operation: prepare, steps on the track
// or the palette, the delegate calls of a gesture, the clean-up of
// transitions after an overwrite, the symmetric transition edit's media
// check, and the conclusion.

#include "edit_track_fixture.h"
#include "timeline_fixtures.h"

#include "timeline_model/VQEditingOperations.h"

#include "vqbase/vq_dict_builder.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <functional>
#include <limits>

using namespace editfix;
using F = std::vector<int64_t>;

namespace {

// Exercises the timeline model's editing operations on small one-track timelines and palettes at
// 25 frames per second. A test builds pieces in frames, sends operation records that hold a
// segment and a time in seconds, and compares start, end, source in and source out back in frames.
// A gesture runs prepare, one perform per pointer step, then conclude; the engine timeline is
// replaced only at the conclusion. The recording delegate keeps the order of the calls, which
// shows when steps are announced and when a change is committed.
constexpr double kEditingRate = 25;
// Operation values are in seconds, so the tests write frames and convert: frame 60 becomes 2.4 s.
double editingTime(double frames) { return frames / kEditingRate; }

// Adds the will and did entries to the log; the begin and conclude entries the tests expect come
// from the base class. Palette operations log their own words, so a test can tell that a palette
// step did not run as a track step.
class Calls : public tlfix::RecordingDelegate {
public:
  void timelineWillPerformEditingOperation(VQTimelineModel *, const std::shared_ptr<VQTimelineEditingInfo> &) override {
    calls << "will";
  }
  void timelineDidPerformEditingOperation(VQTimelineModel *, const std::shared_ptr<VQTimelineEditingInfo> &) override {
    calls << "did";
  }
  void timelineWillPerformPaletteOperation(VQTimelineModel *, const std::shared_ptr<VQTimelineEditingInfo> &) override {
    calls << "willPalette";
  }
  void timelineDidPerformPaletteOperation(VQTimelineModel *, const std::shared_ptr<VQTimelineEditingInfo> &) override {
    calls << "didPalette";
  }
};

// A timeline of one track made from the pieces (with its library of media).
struct Timeline {
  // Puts the engine track built by the pair into a new timeline, and hands the pair's library to
  // the new model. The delegate object already exists here, as default member initialisers run
  // before the constructor's body.
  explicit Timeline(const std::vector<Piece> &pieces) : pair(kEditingRate, pieces) {
    model = VQTimelineModel::initWithTimeline(zi_timeline::create(
        vq_dict_of({{zi_timeline::kTracksKey(), vq_array_of({pair.model->_track()})},
                    {zi_timeline::kTimescaleKey(), tmfix::num(kEditingRate)}})));
    model->setLibrary(pair.model->libraryObject());
    model->setDelegate(calls);
  }
  VQSegmentModelPtr at(int i) const { return model->tracks()[0]->segments()[size_t(i)]; }
  F frames(int i) const { return framesOf(*at(i), kEditingRate); }
  // The value is in seconds, not frames. The count goes into the record as its operation count,
  // which the slide test varies.
  std::shared_ptr<VQTimelineEditingInfoObj> record(const QString &name, int i, double v, int count = 0) const {
    auto r = VQTimelineEditingInfoObj::newWithName(name, at(i), v);
    r->setEditingOperationCount(count);
    return r;
  }
  Pair pair;
  VQTimelineModelPtr model;
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
};

// A Qt message handler is a plain function pointer without user data, so the captured lines have
// to live in a global.
QStringList gLog;
void capture(QtMsgType, const QMessageLogContext &, const QString &message) { gLog << message; }

} // namespace

TEST(TimelineEditing, OperationNamesAreTheirOwnText) {
  EXPECT_EQ(VQTimelineEditingOperationOverwriteIn, "VQTimelineEditingOperationOverwriteIn");
  EXPECT_EQ(VQTimelineEditingOperationTransitionOutSolo, "VQTimelineEditingOperationTransitionOutSolo");
  EXPECT_EQ(VQTimelineEditingOperationTransitionCut, "VQTimelineEditingOperationTransitionCut");
}

TEST(TimelineEditing, AGestureTellsTheDelegateEveryStepAndTheConclusion) {
  Timeline tl({clipPiece(0, 50, 0, 0, 0, kEditingRate), clipPiece(50, 100, 0, 0, 0, kEditingRate)});
  auto op = tl.record(VQTimelineEditingOperationRippleOut, 0, 0);
  tl.model->prepareEditingOperation(op);
  // Holding a reference keeps the old timeline alive, so a new one cannot get the same address and
  // the pointer comparisons stay meaningful.
  const vq_sptr<zi_timeline> committed = tl.model->_timeline();
  // Values are absolute end positions, not increments: after 60, 70 and 40 the first clip ends at
  // 40, and the second moves from 50-100 to 40-90 with its source unchanged.
  for (double v : {60.0, 70.0, 40.0}) {
    op->setEditingOperationValue(editingTime(v));
    tl.model->performEditingOperation(op);
  }
  EXPECT_EQ(tl.model->_timeline().get(), committed.get()); // nothing committed during the gesture
  tl.model->concludeEditingOperation(op);
  EXPECT_EQ(tl.calls->calls, (QStringList{"will", "begin", "did", "will", "begin", "did", "will", "begin", "did",
                                          "begin", "begin", "conclude:VQTimelineEditingOperationRippleOut"}));
  EXPECT_NE(tl.model->_timeline().get(), committed.get());
  EXPECT_EQ(tl.frames(1), (F{40, 90, 0, 50}));
  EXPECT_FALSE(tl.model->isEditing());

  tl.calls->calls.clear();
  // A conclusion without an operation, and with no gesture open, still goes through the begin and
  // conclude calls and is logged as nil.
  tl.model->concludeEditingOperation(nullptr);
  EXPECT_EQ(tl.calls->calls, (QStringList{"begin", "begin", "conclude:nil"}));
}

TEST(TimelineEditing, AKeyPressWithCountOnePreparesTheSlide) {
  for (int count : {0, 1, 2}) {
    Timeline tl({clipPiece(0, 50, 0, 0, 0, kEditingRate), clipPiece(60, 100, 0, 0, 0, kEditingRate)});
    // The record's own value is 0; the target, frame 55, is passed to makeEdit.
    tl.model->makeEdit(tl.record(VQTimelineEditingOperationSlide, 1, 0, count), editingTime(55));
    const VQTrackModel &track = *tl.model->tracks()[0];
    // Only count 1 sets the limits. Nothing follows the clip, so it may go right without bound;
    // the gap from 50 to 60 lets it go left by 10. For 0 and 2 both limits stay at 0.
    EXPECT_EQ(track.deltaMax, count == 1 ? std::numeric_limits<int64_t>::max() : 0) << count;
    EXPECT_EQ(track.deltaMin, count == 1 ? -10 : 0) << count;
    if (count == 1) {
      EXPECT_EQ(tl.frames(1), (F{55, 95, 0, 40}));
    }
  }
}

TEST(TimelineEditing, AnArgumentThatIsNoSegmentIsLoggedAndChangesNothing) {
  Timeline tl({clipPiece(0, 50, 0, 0, 0, kEditingRate)});
  gLog.clear();
  QtMessageHandler previous = qInstallMessageHandler(capture);
  tl.model->performEditingOperation(
      VQTimelineEditingInfoObj::newWithName(VQTimelineEditingOperationRippleOut, tl.model->tracks()[0], 1));
  tl.model->performEditingOperation(VQTimelineEditingInfoObj::newWithName(VQTimelineEditingOperationRippleOut, nullptr, 1));
  // Restored before the assertions, since a failing ASSERT returns at once and would leave the
  // capture installed for later tests.
  qInstallMessageHandler(previous);
  ASSERT_EQ(gLog.size(), 2);
  EXPECT_TRUE(gLog[0].startsWith("VQSegmentModel required, but opArg is <")) << gLog[0].toStdString();
  EXPECT_EQ(gLog[1], "VQSegmentModel required, but opArg is (null) ");
  EXPECT_TRUE(tl.calls->calls.isEmpty());
  EXPECT_EQ(tl.frames(0), (F{0, 50, 0, 50}));
}

TEST(TimelineEditing, TheSymmetricTransitionEditRefusesAStepBeyondTheMedia) {
  for (bool still : {false, true}) {
    // The previous clip has 5 frames of media after its out point.
    Timeline tl({clipPiece(0, 40, 0, 0, 45, kEditingRate, still), transitionPiece(40, 50, 0, 5),
                 clipPiece(50, 100, 50, 0, 200, kEditingRate)});
    // The edit is symmetric: moving the in point from 40 to 30 asks for the out point to go from
    // 50 to 60. For a still the end of the media is no limit, so there the step goes through.
    tl.model->performEditingOperation(tl.record(VQTimelineEditingOperationTransitionIn, 1, editingTime(30)));
    // The end would reach frame 60, beyond the previous clip's media at 45.
    EXPECT_EQ(tl.frames(1)[0], still ? 30 : 40) << still;
    EXPECT_EQ(tl.frames(1)[1], still ? 60 : 50) << still;
  }
}

TEST(TimelineEditing, AnOverwriteLeavesNoTransitionApartFromItsClip) {
  struct Case {
    QString name;
    int type;
    bool kept;
  } cases[] = {{VQTimelineEditingOperationOverwriteOut, 0, false},
               {VQTimelineEditingOperationOverwriteOut, 2, true},
               {VQTimelineEditingOperationOverwriteIn, 3, true},
               {VQTimelineEditingOperationOverwriteIn, 1, false}};
  for (const Case &c : cases) {
    const bool out = c.name == VQTimelineEditingOperationOverwriteOut;
    Timeline tl({clipPiece(0, 40, 0, 0, 200, kEditingRate), transitionPiece(40, 50, c.type, c.type == 2 ? 0 : 5),
                 clipPiece(50, 100, 50, 0, 200, kEditingRate)});
    // The out edit pulls the first clip's end from 40 to 30, the in edit pushes the last clip's
    // start from 50 to 60; either way a gap opens beside the transition at 40 to 50. Whether it
    // survives depends on its type: 2 stays after the out edit and 3 after the in edit, while 0
    // and 1 go.
    auto op = tl.record(c.name, out ? 0 : 2, editingTime(out ? 30 : 60));
    tl.model->prepareEditingOperation(op);
    tl.model->performEditingOperation(op);
    tl.model->concludeEditingOperation(op);
    bool found = false;
    for (const VQSegmentModelPtr &s : tl.model->tracks()[0]->segments())
      found = found || s->isTransition();
    EXPECT_EQ(found, c.kept) << c.name.toStdString() << " " << c.type;
  }
}

TEST(TimelineEditing, PaletteRipplesAndSlip) {
  Timeline tl({});
  Pair palette(kEditingRate, {clipPiece(0, 50, 0, 0, 0, kEditingRate), clipPiece(50, 100, 10, 0, 0, kEditingRate), clipPiece(100, 150, 0, 0, 0, kEditingRate)});
  tl.model->setPalette(palette.model->segments());
  auto p = [&](int i) { return framesOf(*palette.at(i), kEditingRate); };

  tl.model->performEditingOperation(VQTimelineEditingInfoObj::newWithName(VQTimelineEditingOperationRippleIn,
                                                                          palette.at(0), editingTime(20)));
  // The end stays at 50 and the start moves to 20, which takes the same 20 frames off the front of
  // the source.
  EXPECT_EQ(p(0), (F{20, 50, 20, 50}));
  EXPECT_EQ(p(1), (F{50, 100, 10, 60}));

  tl.model->performEditingOperation(VQTimelineEditingInfoObj::newWithName(VQTimelineEditingOperationRippleIn,
                                                                          palette.at(2), editingTime(110)));
  // The third clip loses 10 frames at its start and keeps its end at 150, so the two clips before
  // it close up by moving 10 frames to the right.
  EXPECT_EQ(p(2), (F{110, 150, 10, 50}));
  EXPECT_EQ(p(1), (F{60, 110, 10, 60}));
  EXPECT_EQ(p(0), (F{30, 60, 20, 50}));

  Pair fresh(kEditingRate, {clipPiece(0, 50, 0, 0, 0, kEditingRate), clipPiece(50, 100, 10, 0, 0, kEditingRate)});
  tl.model->setPalette(fresh.model->segments());
  // Frame 500 lies far past the clip's end, so the start stops at 100 and the source in point
  // stops at 60 with it.
  tl.model->performEditingOperation(VQTimelineEditingInfoObj::newWithName(VQTimelineEditingOperationRippleIn,
                                                                          fresh.at(1), editingTime(500)));
  EXPECT_EQ(framesOf(*fresh.at(1), kEditingRate), (F{100, 100, 60, 60})); // zero length at its committed end
  tl.model->setPalette(palette.model->segments());

  tl.model->performEditingOperation(
      VQTimelineEditingInfoObj::newWithName(VQTimelineEditingOperationSlip, palette.at(2), editingTime(-7)));
  // The slip counts from the source range the clip had before the ripple, 0 to 50, which gives -7
  // to 43. The place on the timeline stays at 110 to 150.
  EXPECT_EQ(p(2), (F{110, 150, -7, 43}));
  // Three ripple-ins, the one on the fresh palette included, and one slip.
  EXPECT_EQ(tl.calls->count("willPalette"), 4);
  EXPECT_EQ(tl.calls->count("will"), 0);

  // Several steps end where one step to the last value ends.
  Pair again(kEditingRate, {clipPiece(0, 50, 0, 0, 0, kEditingRate), clipPiece(50, 100, 10, 0, 0, kEditingRate)});
  tl.model->setPalette(again.model->segments());
  for (double v : {60.0, 10.0, 80.0, 70.0})
    tl.model->performEditingOperation(
        VQTimelineEditingInfoObj::newWithName(VQTimelineEditingOperationRippleOut, again.at(0), editingTime(v)));
  EXPECT_EQ(framesOf(*again.at(0), kEditingRate), (F{0, 70, 0, 70}));
  EXPECT_EQ(framesOf(*again.at(1), kEditingRate), (F{70, 120, 10, 60}));
}

TEST(TimelineEditing, AStructuralEditOutsideAGestureCommitsOnceAtItsEnd) {
  // Each runs outside prepare/conclude, as a menu command does: the change
  // is committed once, after the whole edit, and the model stays whole.
  struct Case {
    const char *what;
    std::function<void(Timeline &)> edit;
  } cases[] = {
      {"dissolve in short media", [](Timeline &tl) { tl.model->tracks()[0]->insertTransitionOfType(0, editingTime(40)); }},
      {"remove beside a transition", [](Timeline &tl) { tl.model->removeSegment(tl.at(0), true); }},
      {"cut", [](Timeline &tl) { tl.model->tracks()[0]->insertCutAt(editingTime(20)); }},
      {"delete a range", [](Timeline &tl) { tl.model->tracks()[0]->deleteRangeBgn(editingTime(10), editingTime(45)); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The first clip has two frames of media after its out point and the second two frames before
    // its in point, so a dissolve at frame 40 finds little to overlap.
    Timeline tl({clipPiece(0, 40, 0, 0, 42, kEditingRate), clipPiece(40, 80, 2, 0, 200, kEditingRate), transitionPiece(80, 90, 0, 5),
                 clipPiece(90, 120, 50, 0, 200, kEditingRate)});
    std::vector<size_t> seenAtConclusion;
    // The count is taken inside the callback, so it shows the model as the delegate sees it at the
    // conclusion. The vector's size also tells how often that happened.
    tl.calls->onConclude = [&](VQTimelineModel *model) {
      seenAtConclusion.push_back(model->tracks()[0]->segments().size());
    };
    // Cleared so that the counts cover the edit alone and not the set-up.
    tl.calls->calls.clear();
    c.edit(tl);
    EXPECT_EQ(tl.calls->count("conclude:nil"), 1) << tl.calls->calls.join(' ').toStdString();
    ASSERT_EQ(seenAtConclusion.size(), 1u);
    // The committed track holds exactly the model's segments, in order, each with length.
    const VQSegmentList &segments = tl.model->tracks()[0]->segments();
    vq_sptr<zi_array> committed = tl.model->tracks()[0]->_track()->_segments();
    ASSERT_EQ(committed->_count(), segments.size());
    for (size_t k = 0; k < segments.size(); ++k) {
      // Compared by pointer: the model must hold the very engine segments that were committed, not
      // equal copies.
      EXPECT_EQ(segments[k]->_segment(), vq_query<zi_segment>(committed->_element(k)));
      EXPECT_LT(segments[k]->bgn(), segments[k]->end());
    }
  }
}
