// Timeline models over real engine timelines: creation, the engine mirror,
// the track list with its observation, the flags handed to the tracks, and
// the conclusion that commits one new engine timeline per edit.

#include "timeline_fixtures.h"

#include "timeline_model/VQEngineReading.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tmfix;
using namespace tlfix;

namespace {

VQTrackModelPtr trackModel(double bgn, double end) {
  return std::make_shared<VQTrackModel>(rateTrack({segment(bgn, end, 0, end - bgn)}, 0));
}

struct ModelWithDelegate {
  VQTimelineModelPtr model;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  explicit ModelWithDelegate(const vq_sptr<zi_timeline> &t) : model(VQTimelineModel::initWithTimeline(t)) {
    model->setDelegate(delegate);
  }
};

vq_sptr<zi_timeline> twoTracks() {
  return timeline({{segment(0, 2, 0, 2), segment(2, 5, 10, 13)}, {segment(1, 4, 0, 3)}});
}

} // namespace

TEST(TimelineModel, CreationFromAnEngineTimeline) {
  // No "timescale", no tracks: rate 0, empty span, in step.
  auto bare = VQTimelineModel::initWithTimeline(zi_timeline::create(vq_dict_of({})));
  EXPECT_EQ(bare->timescale(), 0);
  EXPECT_TRUE(bare->tracks().empty());
  EXPECT_EQ(bare->bgn(), 0);
  EXPECT_EQ(bare->end(), 0);
  EXPECT_EQ(bare->duration(), 0);
  EXPECT_TRUE(bare->isValid());

  vq_sptr<zi_timeline> t = twoTracks();
  auto m = VQTimelineModel::initWithTimeline(t);
  ASSERT_EQ(m->tracks().size(), 2u);
  EXPECT_EQ(m->timescale(), 25);
  EXPECT_EQ(m->bgn(), 0);
  EXPECT_EQ(m->end(), 5);
  EXPECT_TRUE(m->isValid());
  EXPECT_EQ(m->base().get(), t.get());
  EXPECT_EQ(m->dict().get(), t->_dict().get());
  EXPECT_FALSE(m->handle());
  EXPECT_FALSE(m->node());
  EXPECT_TRUE(m->title().isEmpty());
  EXPECT_FALSE(m->checkMediaTimerange());
  for (const auto &track : m->tracks())
    EXPECT_EQ(track->timescale(), 25);
}

TEST(TimelineModel, EmptyTimelineWithLibrary) {
  vq_sptr<zi_library> lib = zi_library::create();
  auto m = VQTimelineModel::newEmptyTimelineWithLibrary(wrap(lib));
  EXPECT_TRUE(vq_query<zi_group>(m->_timeline()));
  ASSERT_EQ(m->tracks().size(), 1u);
  EXPECT_TRUE(m->tracks()[0]->segments().empty());
  EXPECT_EQ(m->timescale(), 0);
  ASSERT_TRUE(m->handle());
  ASSERT_TRUE(m->node());
  EXPECT_FALSE(m->node()->_parent_id());
  EXPECT_EQ(zi_handle::compare(m->node()->_handle().get(), m->handle().get()), 0);
  EXPECT_EQ(m->library().get(), lib.get());
  EXPECT_TRUE(m->title().isEmpty());
  EXPECT_FALSE(m->meta());
  EXPECT_FALSE(m->checkMediaTimerange());

  // The node-or-library fallbacks of newWithNode and newWithHandle.
  for (const auto &made : {VQTimelineModel::newWithNode(nullptr, wrap(lib)),
                           VQTimelineModel::newWithNode(wrap(zi_handle::create()), wrap(lib)),
                           VQTimelineModel::newWithHandle(wrap(zi_handle::create()), wrap(lib))}) {
    EXPECT_TRUE(vq_query<zi_group>(made->_timeline()));
    EXPECT_TRUE(made->node());
    EXPECT_FALSE(made->checkMediaTimerange());
  }
}

TEST(TimelineModel, InsertAndRemoveTracks) {
  auto m = VQTimelineModel::initWithTimeline(timeline({}));
  auto a = trackModel(0, 1), b = trackModel(0, 2), c = trackModel(0, 3);
  struct Case {
    VQTrackModelPtr moved;
    qsizetype index;
    VQTrackList expected;
  };
  m->setTracks({a, b, c});
  for (const Case &k : {Case{a, 2, {b, a, c}}, Case{c, 0, {c, b, a}}, Case{b, 1, {c, b, a}}}) {
    Recorder r(*m, {"tracks"});
    m->insertTrack(k.moved, k.index);
    EXPECT_EQ(m->tracks(), k.expected) << k.index;
    // Same place: nothing at all, not even a notification.
    EXPECT_EQ(r.calls.isEmpty(), k.moved == b);
  }
  auto d = trackModel(-1, 9);
  m->insertTrack(d, 3);
  EXPECT_EQ(m->tracks(), VQTrackList({c, b, a, d}));
  EXPECT_EQ(m->bgn(), -1);
  EXPECT_EQ(m->end(), 9);
  EXPECT_TRUE(m->invalidKeys()->contains("tracks"));

  // A track not in the list: nothing, and its lock stays.
  m->setLocked(true);
  auto outsider = trackModel(0, 1);
  outsider->setExtLocked(true);
  Recorder r(*m, {"tracks"});
  m->removeTrack(outsider);
  EXPECT_TRUE(outsider->isExtLocked());
  EXPECT_TRUE(r.calls.isEmpty());
  m->removeTrack(d);
  EXPECT_FALSE(d->isExtLocked());
  EXPECT_EQ(m->tracks(), VQTrackList({c, b, a}));
  EXPECT_EQ(m->bgn(), 0);
  EXPECT_EQ(m->end(), 3);

  // A removed track is no longer observed: its edges move the span no more.
  d->segments()[0]->setEnd(100);
  EXPECT_EQ(m->end(), 3);
  a->segments()[0]->setEnd(7);
  EXPECT_EQ(m->end(), 7);
}

TEST(TimelineModel, FlagsHandedToTracks) {
  ModelWithDelegate w(twoTracks());
  VQTimelineModel &m = *w.model;

  // setEditing tells the delegate at every call, changed or not.
  m.setEditing(false);
  m.setEditing(true);
  m.setEditing(true);
  EXPECT_EQ(w.delegate->count("begin"), 3);
  for (const auto &track : m.tracks())
    EXPECT_TRUE(track->isEditing());
  m.setEditing(false);

  // The lock goes to the tracks, not to the engine.
  m.setLocked(true);
  for (const auto &track : m.tracks())
    EXPECT_TRUE(track->isExtLocked());
  EXPECT_TRUE(m.isValid());
  auto later = trackModel(0, 1);
  m.insertTrack(later, 0);
  EXPECT_TRUE(later->isExtLocked());

  // The rate: the same value does nothing; NaN always counts as a change.
  VQTimelineModel n(twoTracks());
  Recorder r(n, {"timescale"});
  n.setTimescale(25);
  EXPECT_TRUE(r.calls.isEmpty());
  EXPECT_TRUE(n.isValid());
  for (int i = 0; i < 2; ++i) {
    n.setTimescale(NAN);
    EXPECT_TRUE(std::isnan(n.timescale()));
    EXPECT_TRUE(n.invalidKeys()->contains("timescale"));
    for (const auto &track : n.tracks())
      EXPECT_TRUE(std::isnan(track->timescale()));
  }
  EXPECT_EQ(r.count("timescale-"), 2);
}

TEST(TimelineModel, LookupsForwardToTracksAndPalette) {
  vq_sptr<zi_timeline> t = twoTracks();
  auto m = VQTimelineModel::initWithTimeline(t);
  const auto &first = m->tracks()[0]->segments();
  EXPECT_EQ(m->trackContainingSegment(first[1]), m->tracks()[0]);
  EXPECT_EQ(m->nextSegment(first[0]), first[1]);
  EXPECT_EQ(m->previousSegment(first[1]), first[0]);
  EXPECT_EQ(m->nextAdjoiningSegment(first[0]), first[1]);
  EXPECT_EQ(m->segmentForClip(wrap(m->tracks()[1]->segments()[0]->_segment()->_clip())),
            m->tracks()[1]->segments()[0]);

  auto loose = std::make_shared<VQSegmentModel>(segment(0, 1, 0, 1));
  EXPECT_FALSE(m->containsSegment(loose));
  EXPECT_FALSE(m->nextSegment(loose));
  m->setPalette({loose});
  EXPECT_TRUE(m->containsSegment(loose));
  EXPECT_FALSE(m->trackContainingSegment(loose));
}

TEST(TimelineModel, BaseBuildsOnlyWhatChangedAndCommitKeepsIt) {
  vq_sptr<zi_timeline> t = twoTracks();
  auto m = VQTimelineModel::initWithTimeline(t);
  m->setEditing(true); // an edit in progress: nothing commits on its own
  VQSegmentModelPtr edited = m->tracks()[0]->segments()[1];
  edited->setEnd(6);

  vq_sptr<zi_timeline> b1 = m->base(), b2 = m->base();
  ASSERT_TRUE(b1);
  EXPECT_NE(b1.get(), b2.get());
  auto segmentOf = [](const vq_sptr<zi_timeline> &b) {
    return vq_query<zi_segment>(vq_query<zi_track>(b->_tracks()->_element(0))->_segments()->_element(1));
  };
  // The pending segment is built once until it changes again.
  EXPECT_EQ(segmentOf(b1).get(), segmentOf(b2).get());
  EXPECT_EQ(segmentOf(b1)->_end(), 6);
  EXPECT_FALSE(m->isValid()); // still pending
  EXPECT_EQ(m->_timeline().get(), t.get());
  // The untouched track is the very engine track; the other is new.
  EXPECT_EQ(b1->_tracks()->_element(1).get(), t->_tracks()->_element(1).get());
  EXPECT_NE(b1->_tracks()->_element(0).get(), t->_tracks()->_element(0).get());
  EXPECT_EQ(b1->_end(), 6);

  m->commitBase();
  EXPECT_TRUE(m->isValid());
  vq_sptr<zi_timeline> committed = m->_timeline();
  EXPECT_EQ(committed->_end(), 6);
  // Tracks and segments hold the very engine objects of the committed timeline.
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(m->tracks()[i]->_track().get(), committed->_tracks()->_element(i).get());
  EXPECT_EQ(edited->_segment().get(), m->tracks()[0]->_track()->_segments()->_element(1).get());
  EXPECT_EQ(m->base().get(), committed.get());

  // A story group stays one.
  auto g = VQTimelineModel::initWithTimeline(zi_group::create(t));
  g->invalidate();
  EXPECT_TRUE(vq_query<zi_group>(g->base()));
}

TEST(TimelineModel, ATimelineTheEngineCannotMakeIsNeverCommitted) {
  // A committed dictionary whose class is unknown: the engine makes nothing.
  vq_sptr<zi_timeline> t = twoTracks();
  vq_sptr<zi_timeline> odd =
      zi_timeline::create(t->_dict()->_merge(vq_dict_of({{zi_instance::kClassNameKey(), str("no_such_class")}})));
  ASSERT_TRUE(odd);
  ModelWithDelegate w(odd);
  w.model->tracks()[0]->segments()[0]->setMuted(true);
  EXPECT_EQ(w.delegate->count("conclude:nil"), 1);
  EXPECT_EQ(w.model->_timeline().get(), odd.get()); // not replaced by null
  EXPECT_TRUE(w.model->dict());
  EXPECT_FALSE(w.model->isValid());
  w.model->setHandle(zi_handle::create());
  EXPECT_TRUE(w.model->libraryUpdate().empty());
}

TEST(TimelineModel, AChangeOutsideAnEditCommitsAtOnce) {
  vq_sptr<zi_timeline> t = twoTracks();
  ModelWithDelegate w(t);
  Recorder r(*w.model, {"editing", "tracks"});
  // The delegate reads the model from inside the track's notification.
  int seenPending = -1;
  w.delegate->onConclude = [&](VQTimelineModel *m) { seenPending = m->isValid() ? 0 : 1; };

  VQSegmentModelPtr s = w.model->tracks()[1]->segments()[0];
  s->setMuted(true);
  EXPECT_EQ(w.delegate->calls, QStringList({"begin", "begin", "conclude:nil"}));
  EXPECT_EQ(seenPending, 0);
  EXPECT_EQ(r.count("editing-"), 2);
  EXPECT_NE(w.model->_timeline().get(), t.get());
  vq_sptr<zi_segment> committed = vq_query<zi_segment>(
      vq_query<zi_track>(w.model->_timeline()->_tracks()->_element(1))->_segments()->_element(0));
  EXPECT_EQ(VQIntForKey(committed->_state(), zi_segment::kMutedKey()), 1);
  EXPECT_FALSE(w.model->isEditing());

  // A track's own button, and a track added by the delegate from inside
  // the commit's notification: observation survives changes in callbacks.
  w.delegate->calls.clear();
  w.delegate->onConclude = [&](VQTimelineModel *m) {
    if (m->tracks().size() == 2)
      m->insertTrack(trackModel(0, 1), 2);
  };
  w.model->tracks()[0]->setMuted(true);
  EXPECT_EQ(w.delegate->count("conclude:nil"), 1);
  ASSERT_EQ(w.model->tracks().size(), 3u);
  w.delegate->onConclude = nullptr;
  w.delegate->calls.clear();
  w.model->tracks()[2]->setDisabled(true);
  EXPECT_EQ(w.delegate->count("conclude:nil"), 1);
  EXPECT_TRUE(w.model->isValid());
  EXPECT_EQ(w.model->_timeline()->_tracks()->_count(), 3u);

  // During an edit nothing commits on its own.
  w.delegate->calls.clear();
  w.model->setEditing(true);
  s->setMuted(false);
  EXPECT_EQ(w.delegate->count("conclude:nil"), 0);
  EXPECT_FALSE(w.model->isValid());
}

TEST(TimelineModel, ConclusionDropsEmptyAndInvertedSegments) {
  vq_sptr<zi_timeline> t =
      timeline({{segment(0, 2, 0, 2), segment(2, 4, 0, 2), segment(4, 6, 0, 2), segment(6, 8, 0, 2)}});
  ModelWithDelegate w(t);
  VQTimelineModel &m = *w.model;
  const VQSegmentList before = m.tracks()[0]->segments();
  m.setEditing(true);
  before[1]->setEnd(2); // zero length
  before[2]->setEnd(3); // end before its begin
  w.delegate->calls.clear();
  auto op = VQTimelineEditingInfoObj::newWithName("VQTimelineEditingOperationRippleOut", before[1], 2);
  m.concludeEditingOperation(op);
  EXPECT_EQ(m.tracks()[0]->segments(), VQSegmentList({before[0], before[3]}));
  EXPECT_EQ(w.delegate->calls,
            QStringList({"begin", "begin", "conclude:VQTimelineEditingOperationRippleOut"}));
  EXPECT_FALSE(m.isEditing());
  EXPECT_TRUE(m.isValid());
  EXPECT_EQ(m._timeline()->_tracks()->_count(), 1u);
  EXPECT_EQ(vq_query<zi_track>(m._timeline()->_tracks()->_element(0))->_segments()->_count(), 2u);

  // A nil record still concludes the tracks and commits.
  before[3]->setBgn(before[3]->end());
  m.concludeEditingOperation(nullptr);
  EXPECT_EQ(m.tracks()[0]->segments(), VQSegmentList({before[0]}));
  EXPECT_EQ(w.delegate->calls.last(), "conclude:nil");
}

// A retime moves every edge of a track: the track concludes once for all of
// them (a commit per edge made a show's retime quadratic).
TEST(TimelineModel, ContentTimingOfManySegmentsCommitsOncePerTrack) {
  std::vector<vq_sptr<zi_segment>> segments;
  for (int i = 0; i < 200; ++i) segments.push_back(segment(i * 1.013, i * 1.013 + 1.013, 0.011, 1.024));
  ModelWithDelegate w(timeline({segments}, 25));
  w.model->updateContentTiming();
  EXPECT_EQ(w.delegate->count("conclude:nil"), 1);
  EXPECT_TRUE(w.model->isValid());
  for (const VQSegmentModelPtr &s : w.model->tracks()[0]->segments())
    for (double t : {s->bgn(), s->end(), s->srcIn(), s->srcOut()})
      EXPECT_NEAR(t * 25, std::round(t * 25), 1e-9) << t;
}

TEST(TimelineModel, ContentTimingSnapsAndCommits) {
  auto m = VQTimelineModel::initWithTimeline(timeline({{segment(0.01, 1.03, 0.51, 1.52)}}, 25));
  std::shared_ptr<VQObject> committed = m->updateContentTiming();
  EXPECT_TRUE(m->isValid());
  vq_sptr<zi_timeline> t = vq_query<zi_timeline>(committed->base());
  ASSERT_TRUE(t);
  EXPECT_EQ(t.get(), m->_timeline().get());
  const auto &s = m->tracks()[0]->segments()[0];
  EXPECT_DOUBLE_EQ(s->bgn(), 0);
  EXPECT_DOUBLE_EQ(s->end(), 1.04);
  EXPECT_DOUBLE_EQ(s->srcIn(), 0.52);
}
