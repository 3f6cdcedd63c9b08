// Track models over real engine tracks: creation, what setters mark and pass
// to the segments, refresh with reuse, metadata, placement and shifting on
// the frame grid, and commits that rebuild only what changed.

#include "timeline_model/VQEngineReading.h"
#include "timeline_model/VQTrackModel.h"
#include "timeline_model_fixtures.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"

#include <gtest/gtest.h>

#include <QSize>

#include <cmath>

using namespace tmfix;

namespace {

vq_sptr<zi_track> threeSegments(const vq_sptr<zi_dict> &extra = {}) {
  return track({segment(0, 2, 0, 2), segment(2, 5, 10, 13), segment(6, 8, 1, 3)}, extra);
}

// Every time of every segment of an engine track is finite and on the grid.
void expectOnGrid(const vq_sptr<zi_track> &t, double rate) {
  vq_sptr<zi_array> segments = t->_segments();
  for (uint64_t i = 0; i < segments->_count(); ++i) {
    vq_sptr<zi_segment> s = vq_query<zi_segment>(segments->_element(i));
    for (double time : {s->_begin(), s->_end(), s->_src_in(), s->_src_out()}) {
      ASSERT_TRUE(std::isfinite(time)) << rate;
      EXPECT_NEAR(time * rate, std::round(time * rate), 1e-6) << "rate " << rate << " segment " << i;
    }
  }
}

} // namespace

TEST(TrackModel, CreationReadsTheTrack) {
  VQTrackModel empty;
  EXPECT_EQ(empty.bgn(), 0);
  EXPECT_EQ(empty.end(), 0);
  EXPECT_EQ(empty.duration(), 0);
  EXPECT_TRUE(empty.segments().empty());
  EXPECT_FALSE(empty.uid().isEmpty());
  EXPECT_TRUE(empty.isValid());

  vq_sptr<zi_track> t = threeSegments(vq_dict_of({{zi_track::kTimescaleKey(), num(25)},
                                                   {zi_track::kLockedKey(), i32(2)},
                                                   {zi_track::kMutedKey(), i32(1)},
                                                   {zi_track::kAudioGainKey(), num(0.5)}}));
  VQTrackModel m(t);
  EXPECT_EQ(m.segments().size(), 3u);
  EXPECT_EQ(m.bgn(), 0);
  EXPECT_EQ(m.end(), 8);
  EXPECT_EQ(m.timescale(), 25);
  EXPECT_TRUE(m.isLocked()); // any non-zero value at creation
  EXPECT_TRUE(m.isMuted());  // read back, so a muted track does not start sounding
  EXPECT_EQ(m.audioGain(), 0.5);
  EXPECT_EQ(m.uid(), QString::fromUtf8(t->_uid()->_characters()));
  EXPECT_TRUE(m.isValid());
  EXPECT_EQ(m.base().get(), t.get());

  // On refresh only exactly 1 counts.
  m.updateWithTrack(t, m.segments());
  EXPECT_FALSE(m.isLocked());
  EXPECT_TRUE(m.isMuted());

  EXPECT_FALSE(VQTrackModel::newWithTrack(wrap(segment(0, 1, 0, 1))));
  EXPECT_TRUE(VQTrackModel::newWithTrack(wrap(t)));
}

TEST(TrackModel, SettersMarkKeysAndPassFlagsToSegments) {
  VQTrackModel m(threeSegments());
  Recorder r(m, {"locked", "timescale", "hasPendingUpdates"});
  m.setTimescale(0); // the value it has
  m.setDisabled(false);
  EXPECT_TRUE(m.isValid());
  EXPECT_FALSE(m.hasPendingUpdates());
  EXPECT_EQ(r.calls, QStringList({"timescale+", "timescale-"}));

  r.clear();
  m.setExtLocked(true);
  EXPECT_TRUE(m.isLocked());
  EXPECT_EQ(r.calls, QStringList({"locked+", "locked-"}));
  EXPECT_FALSE(m.invalidKeys().has_value());
  for (const auto &s : m.segments())
    EXPECT_TRUE(s->isExtLocked());
  m.setLocked(true);
  m.setLocked(false); // the track's own value goes to the segments
  for (const auto &s : m.segments())
    EXPECT_FALSE(s->isExtLocked());
  EXPECT_TRUE(m.isLocked());
  EXPECT_EQ(*m.invalidKeys(), QSet<QString>({"locked"}));

  m.setDisabled(true);
  for (const auto &s : m.segments())
    EXPECT_TRUE(s->isDisabled());

  // NaN always counts as a change.
  VQTrackModel n(threeSegments());
  n.setAudioGain(NAN);
  EXPECT_TRUE(n.invalidKeys()->contains("audio_gain"));
}

TEST(TrackModel, SegmentsListObservationAndSpan) {
  VQTrackModel m(threeSegments());
  VQSegmentList list = m.segments();
  Recorder r(m, {"segments", "duration"});
  std::reverse(list.begin(), list.end());
  m.setSegments(list);
  EXPECT_EQ(m.segments(), list);
  EXPECT_TRUE(m.invalidKeys()->contains("segments"));
  EXPECT_EQ(r.count("segments-"), 1);

  // Members are still observed once each: the span follows their edges.
  r.clear();
  list.back()->setBgn(-1);
  EXPECT_EQ(m.bgn(), -1);
  EXPECT_EQ(r.count("duration-"), 1);
  list.front()->setEnd(9);
  EXPECT_EQ(m.end(), 9);

  // Sorting keeps equal begins in list order; NaN sorts first.
  VQTrackModel s(track({}));
  auto a = std::make_shared<VQSegmentModel>(segment(1, 2, 0, 1));
  auto b = std::make_shared<VQSegmentModel>(segment(1, 3, 0, 2));
  auto c = std::make_shared<VQSegmentModel>(segment(0, 1, 0, 1));
  auto d = std::make_shared<VQSegmentModel>(segment(NAN, 1, 0, 1));
  s.setSegmentsIfNeeded({b, a, c, d});
  EXPECT_EQ(s.segments(), VQSegmentList({d, c, b, a}));

  // A pending segment marks the track pending.
  VQTrackModel p(threeSegments());
  p.segments()[1]->setMuted(true);
  EXPECT_TRUE(p.hasPendingUpdates());
  EXPECT_TRUE(p.invalidKeys()->contains("segments"));
}

TEST(TrackModel, MetadataAndRebuilds) {
  VQTrackModel m(threeSegments(vq_dict_of({{str("height"), str("40")}})));
  EXPECT_EQ(m.metaoObjectForKey("height").toString(), QStringLiteral("40"));
  m.setMetaObject(0.1, QStringLiteral("zoom"));
  m.setMetaObject(QStringLiteral("Dialogue"), QStringLiteral("label"));
  m.setMetaObject(QVariant::fromValue(wrap(zi_handle::create())), QStringLiteral("object"));
  m.setMetaObject(QVariant(QSize(1, 2)), QStringLiteral("bad")); // logged and left out
  EXPECT_TRUE(m.hasPendingUpdates());
  EXPECT_FALSE(m.metaoObjectForKey("zoom").isValid()); // pending entries are not visible

  vq_sptr<zi_track> first = m.base();
  vq_sptr<zi_track> second = m.base();
  ASSERT_TRUE(first);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(zi_dict::compare(first->_state().get(), second->_state().get()), 0);
  EXPECT_TRUE(m.hasPendingUpdates());

  m.commitBase();
  EXPECT_FALSE(m.hasPendingUpdates());
  EXPECT_TRUE(m.meta().isEmpty());
  EXPECT_EQ(m.metaoObjectForKey("zoom").toDouble(), double(0.1f));
  EXPECT_EQ(m.metaoObjectForKey("label").toString(), QStringLiteral("Dialogue"));
  EXPECT_TRUE(VQObjectFromVariant(m.metaoObjectForKey("object")));
  EXPECT_FALSE(m.metaoObjectForKey("bad").isValid());
  EXPECT_FALSE(m.metaoObjectForKey("nothing").isValid());

  // In step: the same committed track again.
  vq_sptr<zi_track> committed = m._track();
  m.commitBase();
  EXPECT_EQ(m._track().get(), committed.get());

  // A track the engine cannot make leaves the committed one and stays pending.
  m.setMetaObject(QStringLiteral("no_such_class"), QStringLiteral("$class"));
  EXPECT_FALSE(m.base());
  m.commitBase();
  EXPECT_EQ(m._track().get(), committed.get());
  EXPECT_TRUE(m.hasPendingUpdates());
  EXPECT_EQ(m.uid(), QString::fromUtf8(committed->_uid()->_characters()));
}

TEST(TrackModel, RefreshReusesModelsAndAnnouncesSegmentsOnce) {
  vq_sptr<zi_track> t = threeSegments(vq_dict_of({{zi_track::kTimescaleKey(), num(25)}}));
  VQTrackModel m(t);
  const VQSegmentList old = m.segments();
  Recorder r(m, {"segments", "timescale", "locked", "disabled", "audioGain", "muted"});

  // Same segment object; same clip object; same clip uid on a new clip; nothing matching.
  vq_sptr<zi_segment> s0 = old[0]->_segment();
  vq_sptr<zi_segment> s1 = segment(2, 4, 10, 12, {}, old[1]->_segment()->_clip());
  vq_sptr<zi_clip> sameUid = zi_clip::create(old[2]->_segment()->_clip()->_state());
  vq_sptr<zi_segment> s2 = segment(6, 9, 1, 4, {}, sameUid);
  vq_sptr<zi_segment> s3 = segment(9, 10, 0, 1);
  vq_sptr<zi_track> next = track({s0, s1, s2, s3}, vq_dict_of({{zi_track::kTimescaleKey(), num(25)}}));
  m.updateWithTrack(next, old);
  EXPECT_EQ(r.calls, QStringList({"segments+", "segments-"}));
  ASSERT_EQ(m.segments().size(), 4u);
  EXPECT_EQ(m.segments()[0], old[0]);
  EXPECT_EQ(m.segments()[1], old[1]);
  EXPECT_EQ(m.segments()[2], old[2]);
  EXPECT_NE(m.segments()[3], old[0]);
  EXPECT_EQ(m.segments()[1]->end(), 4);
  EXPECT_EQ(m.segments()[2]->_segment().get(), s2.get());
  EXPECT_EQ(m.end(), 10);
  EXPECT_TRUE(m.isValid());

  // A dropped model is no longer observed.
  VQTrackModel k(t);
  VQSegmentModelPtr dropped = k.segments()[2];
  k.updateWithTrack(track({segment(0, 1, 0, 1)}), {});
  dropped->setEnd(100);
  EXPECT_EQ(k.end(), 1);

  // Reused models created from a pool at creation.
  VQTrackModel pooled(next, old);
  EXPECT_EQ(pooled.segments()[0], old[0]);
}

TEST(TrackModel, PlacementAndShiftsSnapToTheGrid) {
  VQTrackModel m(track({}, vq_dict_of({{zi_track::kTimescaleKey(), num(25)}})));
  auto s = std::make_shared<VQSegmentModel>(segment(0, 1, 0.43, 1.43));
  m.insertSegment(s, 1.03, 2.01, 1);
  EXPECT_EQ(m.segments(), VQSegmentList({s}));
  EXPECT_DOUBLE_EQ(s->bgn(), 26 / 25.0);
  EXPECT_DOUBLE_EQ(s->end(), 50 / 25.0);
  EXPECT_DOUBLE_EQ(s->srcIn(), 11 / 25.0);
  EXPECT_DOUBLE_EQ(s->srcOut(), (11 + 24) / 25.0);

  // Moving a segment that is not a member does nothing; neither does a shift naming one.
  auto stranger = std::make_shared<VQSegmentModel>(segment(5, 6, 0, 1));
  m.moveSegment(stranger, 0, 1, 1);
  EXPECT_EQ(stranger->bgn(), 5);
  EXPECT_EQ(m.segments().size(), 1u);
  m._shiftFrom(stranger, nullptr, 1);
  m._shiftFrom(nullptr, stranger, 1);
  EXPECT_DOUBLE_EQ(s->bgn(), 26 / 25.0);

  auto later = std::make_shared<VQSegmentModel>(segment(0, 1, 0, 1));
  m.insertSegment(later, 3, 4, 1);
  m.moveSegmentsFrom(nullptr, nullptr, 0.013); // both move, each edge snapped
  EXPECT_DOUBLE_EQ(s->bgn(), 26 / 25.0);
  m._shiftFrom(later, nullptr, 1.0);
  EXPECT_DOUBLE_EQ(later->bgn(), 4);
  EXPECT_DOUBLE_EQ(s->bgn(), 26 / 25.0);
  m._shiftFrom(later, s, 1.0); // first after last: nothing
  EXPECT_DOUBLE_EQ(later->bgn(), 4);

  // New assets laid end to end; a new track has no rate, so edges snap to 29.97.
  std::vector<std::shared_ptr<VQObject>> assets;
  for (double length : {2.0, 3.0, 4.0}) {
    double range[2] = {1, 1 + length};
    vq_sptr<zi_dict> info = vq_dict_of({{MediaTimeRangeKey(), zi_value::create(vq_type_float64, range, 2)}});
    assets.push_back(wrap(zi_asset::create(zi_handle::create(),
                                           vq_dict_of({{zi_asset_loader::kMediaInfoKey(), info}}), nullptr)));
  }
  VQTrackModelPtr laid = VQTrackModel::newWithAssets(assets);
  ASSERT_EQ(laid->segments().size(), 3u);
  const double ntsc = 30000.0 / 1001;
  const int frames[][2] = {{0, 60}, {60, 150}, {150, 270}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(laid->segments()[i]->bgn(), frames[i][0] / ntsc);
    EXPECT_DOUBLE_EQ(laid->segments()[i]->end(), frames[i][1] / ntsc);
  }
}

TEST(TrackModel, EveryRateKeepsEdgesOnTheGrid) {
  const double rates[] = {24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60, 0};
  for (double rate : rates) {
    VQTrackModel m(track({segment(0.01, 1.33, 0.2, 1.52), segment(1.33, 2.71, 3.3, 4.68)},
                         vq_dict_of({{zi_track::kTimescaleKey(), num(rate)}})));
    auto extra = std::make_shared<VQSegmentModel>(segment(0, 1, 0.777, 1.777));
    m.updateContentTiming();
    m.insertSegment(extra, 5.017, 6.123, 1);
    m._shiftFrom(m.segments()[1], nullptr, 0.3333);
    m.commitBase();
    const double grid = rate > 0 ? rate : 30000.0 / 1001;
    expectOnGrid(m._track(), grid);
    EXPECT_EQ(m.timescale(), rate); // the stored rate is kept
  }
}

TEST(TrackModel, CommitRoundTripWithTheEngine) {
  vq_sptr<zi_dict> flags = vq_dict_of({{zi_segment::kDisabledKey(), i32(1)}, {str("note"), str("n")}});
  vq_sptr<zi_track> t = track({segment(0, 2, 0, 2, flags), segment(2, 5, 10, 13), segment(6, 8, 1, 3)},
                              vq_dict_of({{zi_track::kTimescaleKey(), num(25)},
                                          {zi_track::kAudioGainKey(), num(0.7)},
                                          {str("height"), str("55")}}));
  VQTrackModel m(t);
  const VQSegmentList models = m.segments();
  vq_sptr<zi_segment> untouched0 = models[0]->_segment();
  vq_sptr<zi_segment> untouched2 = models[2]->_segment();
  models[1]->setEnd(5.6, 25);
  models[1]->setMuted(true);
  m.setMuted(true);

  m.commitBase();
  vq_sptr<zi_track> committed = m._track();
  EXPECT_NE(committed.get(), t.get());
  EXPECT_EQ(zi_string::compare(committed->_uid().get(), t->_uid().get()), 0);
  // Only the invalid keys differ.
  vq_sptr<zi_dict> before = t->_state(), after = committed->_state();
  vq_sptr<zi_array> keys = after->_keys();
  for (uint64_t i = 0; i < keys->_count(); ++i) {
    vq_sptr<zi_string> key = vq_query<zi_string>(keys->_element(i));
    const QString name = QString::fromUtf8(key->_characters());
    if (name == "segments" || name == "muted")
      continue;
    vq_sptr<zi_object> x = before->_value_for_key(key);
    EXPECT_TRUE(x && x->_compare(after->_value_for_key(key)) == 0) << name.toStdString();
  }
  EXPECT_EQ(before->_count() + 1, after->_count()); // "muted" added
  // Unchanged segments are the very same objects; the changed one is shared with its model.
  vq_sptr<zi_array> segments = committed->_segments();
  EXPECT_EQ(segments->_element(0).get(), untouched0.get());
  EXPECT_EQ(segments->_element(2).get(), untouched2.get());
  EXPECT_EQ(segments->_element(1).get(), models[1]->_segment().get());
  vq_sptr<zi_segment> first = vq_query<zi_segment>(segments->_element(0));
  EXPECT_EQ(VQIntForKey(first->_state(), str("disabled")), 1);
  EXPECT_TRUE(first->_state()->_value_for_key(str("note")));
  vq_sptr<zi_segment> changed = vq_query<zi_segment>(segments->_element(1));
  EXPECT_EQ(changed->_end(), 5.6);
  EXPECT_EQ(VQIntForKey(changed->_state(), str("muted")), 1);
  EXPECT_EQ(changed->_clip().get(), models[1]->clip()->base().get());
  EXPECT_FALSE(m.hasPendingUpdates());
  for (const auto &s : m.segments())
    EXPECT_TRUE(s->isValid());

  // A copy gets new models of the same engine segments and the same uid;
  // a segment copy gets a new clip uid.
  VQTrackModelPtr copy = m.copy();
  EXPECT_EQ(copy->uid(), m.uid());
  EXPECT_EQ(copy->segments()[1]->_segment().get(), models[1]->_segment().get());
  EXPECT_NE(copy->segments()[1], models[1]);
  EXPECT_NE(models[1]->copy()->uid(), models[1]->uid());
}
