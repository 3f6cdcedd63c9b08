// Segment models over real engine segments: what setters mark, what `base`
// writes, what a refresh announces, the library's media range, arcs, copies,
// and the clip an asset becomes.

#include "timeline_model/VQSegmentKinds.h"
#include "timeline_model/VQEngineReading.h"
#include "timeline_model/VQSegmentModel.h"
#include "timeline_model_fixtures.h"

#include "kit/VQDefaults.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_transition.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tmfix;

namespace {

// Keys whose values differ between two dictionaries (by the engine's compare).
QStringList differingKeys(const vq_sptr<zi_dict> &a, const vq_sptr<zi_dict> &b) {
  QStringList keys;
  // The keys of both dictionaries are walked, so an entry held by just one of them is found as
  // well.
  for (const vq_sptr<zi_dict> &d : {a, b}) {
    vq_sptr<zi_array> names = d->_keys();
    for (uint64_t i = 0; names && i < names->_count(); ++i) {
      vq_sptr<zi_string> key = vq_query<zi_string>(names->_element(i));
      vq_sptr<zi_object> x = a->_value_for_key(key), y = b->_value_for_key(key);
      // When the first dictionary lacks the key, the two agree only if the second lacks it too.
      const bool same = x ? x->_compare(y) == 0 : !y;
      const QString name = QString::fromUtf8(key->_characters());
      // A key held by both dictionaries comes up twice, hence the check before it is added.
      if (!same && !keys.contains(name))
        keys << name;
    }
  }
  // Sorted so that callers can compare with a fixed list, whatever order the engine returns its
  // keys in.
  keys.sort();
  return keys;
}

vq_sptr<zi_dict> mediaInfo(double b, double e, const char *type, double rate) {
  // Begin and end travel as one float64 value with two elements, not as two entries.
  double range[2] = {b, e};
  return vq_dict_of({{MediaTimeRangeKey(), zi_value::create(vq_type_float64, range, 2)},
                     {MediaTypesKey(), str(type)},
                     {MediaVideoTimeScaleKey(), num(rate)}});
}

// Sets the shared still-duration defaults for the lifetime of the object. The destructor removes
// both keys and does not restore earlier values, so once an inner instance ends, the values set by
// an outer one are gone too.
struct StillDefaults {
  StillDefaults(qint64 n, const char *unit) {
    VQDefaults::standard().setInteger(QStringLiteral("stillDuration"), n);
    VQDefaults::standard().setString(QStringLiteral("stillDurationUnit"), QString::fromLatin1(unit));
  }
  ~StillDefaults() {
    VQDefaults::standard().removeObjectForKey(QStringLiteral("stillDuration"));
    VQDefaults::standard().removeObjectForKey(QStringLiteral("stillDurationUnit"));
  }
};

} // namespace

TEST(SegmentModel, ReadsTheEngineSegment) {
  // The lock is stored as 2 on purpose: creation and refresh read that value differently, as the
  // two lock checks below show.
  vq_sptr<zi_segment> s = segment(1, 3, 10, 12, vq_dict_of({{zi_segment::kLockedKey(), i32(2)},
                                                           {zi_segment::kMutedKey(), i32(1)}}));
  VQSegmentModel m(s);
  EXPECT_EQ(m.bgn(), 1);
  EXPECT_EQ(m.end(), 3);
  EXPECT_EQ(m.srcIn(), 10);
  EXPECT_EQ(m.srcOut(), 12);
  EXPECT_EQ(m.duration(), 2);
  EXPECT_TRUE(m.isLocked()); // any non-zero value at creation
  EXPECT_TRUE(m.isMuted());
  EXPECT_FALSE(m.isDisabled());
  EXPECT_EQ(m.title(), QStringLiteral("clip"));
  EXPECT_TRUE(m.isValid());
  // With nothing pending, base() hands back the very segment the model was made from.
  EXPECT_EQ(m.base().get(), s.get());

  // Refreshed from the same dictionary, only exactly 1 counts as locked.
  m.updateWithSegment(s);
  EXPECT_FALSE(m.isLocked());
  EXPECT_TRUE(m.isMuted());

  // Both a null argument and a wrapped object of another type give no model at all.
  EXPECT_FALSE(VQSegmentModel::newWithSegment(nullptr));
  EXPECT_FALSE(VQSegmentModel::newWithSegment(wrap(str("not a segment"))));
  VQSegmentModel empty;
  // A model without a segment still returns a clip wrapper that can be dereferenced; it is the
  // engine object inside that is null.
  EXPECT_FALSE(empty.clip()->base());
  EXPECT_TRUE(empty.title().isNull());
}

TEST(SegmentModel, SettersMarkOnlyChangedKeysAndAlwaysAnnounce) {
  VQSegmentModel m(segment(0, 2, 0, 2));
  // The recorder logs an announcement as a pair, the key with + and then with -, so both the order
  // and the number of announcements can be checked.
  Recorder r(m, {"bgn", "hasPendingUpdates", "disabled", "locked", "pin"});
  // Setting the value the model already has announces the key but marks nothing for writing.
  m.setBgn(0.0);
  EXPECT_TRUE(m.isValid());
  EXPECT_FALSE(m.hasPendingUpdates());
  EXPECT_EQ(r.calls, QStringList({"bgn+", "bgn-"}));

  r.clear();
  m.setBgn(NAN);
  m.setBgn(NAN); // NaN differs from itself: marks again
  EXPECT_EQ(r.count("bgn-"), 2);
  EXPECT_EQ(r.count("hasPendingUpdates-"), 2);
  // The pending keys form a set, so marking the same key twice leaves one entry even though the
  // pending flag was announced both times.
  EXPECT_EQ(*m.invalidKeys(), QSet<QString>({"bgn"}));

  // Dependent keys: the track's flags announce the segment's combined ones.
  r.clear();
  m.setExtLocked(true);
  m.setExtDisabled(true);
  EXPECT_EQ(r.calls, QStringList({"locked+", "locked-", "disabled+", "disabled-"}));
  EXPECT_TRUE(m.isLocked());
  EXPECT_EQ(*m.invalidKeys(), QSet<QString>({"bgn"})); // never stored

  // A nil clip is never equal; "pin" follows "clip".
  r.clear();
  m.setClip(nullptr);
  // The clip was already empty of nothing new to compare with, yet setting null marks it as
  // pending.
  EXPECT_TRUE(m.invalidKeys()->contains("clip"));
  EXPECT_EQ(r.count("pin-"), 1);
}

TEST(SegmentModel, BaseWritesTheChangedKeysOnly) {
  // The extra "note" entry is one the model has no setter for; it has to come through the rebuild
  // unchanged.
  vq_sptr<zi_segment> s = segment(0, 2, 5, 7, vq_dict_of({{str("note"), str("kept")}}));
  VQSegmentModel m(s);
  m.setSrcIn(5.5);
  m.setMuted(true);
  ASSERT_TRUE(m.hasPendingUpdates());
  vq_sptr<zi_segment> built = m.base();
  ASSERT_TRUE(built);
  EXPECT_NE(built.get(), s.get());
  // Compared with the source dictionary, nothing but the two edited keys may differ, so the note
  // and the remaining times are covered as well.
  EXPECT_EQ(differingKeys(s->_state(), built->_state()), QStringList({"muted", "src_in"}));
  vq_sptr<zi_value> in = built->_state()->value_as<zi_value>(zi_segment::kSrcInKey());
  vq_sptr<zi_value> muted = built->_state()->value_as<zi_value>(zi_segment::kMutedKey());
  // The stored types are part of the contract: times are written as float64, and flags as int32
  // even though the setter takes a bool.
  EXPECT_EQ(in->_type(), vq_type_float64);
  EXPECT_EQ(in->element_as<double>(0), 5.5);
  EXPECT_EQ(muted->_type(), vq_type_int32);
  EXPECT_EQ(muted->element_as<int>(0), 1);
  EXPECT_EQ(m._segment().get(), s.get()); // base does not install

  // This is the step that installs the built segment. Afterwards nothing is pending, and base()
  // returns the installed object itself.
  m.commitBase();
  EXPECT_FALSE(m.hasPendingUpdates());
  EXPECT_TRUE(m.isValid());
  EXPECT_EQ(m.base().get(), m._segment().get());
  EXPECT_EQ(m._segment()->_src_in(), 5.5);

  // invalidate rewrites all eight keys but raises no pending flag.
  m.invalidate();
  EXPECT_FALSE(m.hasPendingUpdates());
  vq_sptr<zi_segment> rebuilt = m.base();
  // A new object is built although no value changed, because all the keys count as invalid.
  EXPECT_NE(rebuilt.get(), m._segment().get());
  // Only the flags the engine segment never held appear, written as 0.
  EXPECT_EQ(differingKeys(m._segment()->_state(), rebuilt->_state()), QStringList({"disabled", "locked"}));
  EXPECT_EQ(rebuilt->_state()->value_as<zi_value>(zi_segment::kDisabledKey())->element_as<int>(0), 0);

  // Without a committed segment nothing can be built.
  VQSegmentModel none;
  none.setBgn(1);
  EXPECT_FALSE(none.base());
}

TEST(SegmentModel, BaseKeepsEveryOtherEntryWhateverKeysArePending) {
  struct Case {
    const char *name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*edit)(VQSegmentModel &);
    QStringList changed;
  };
  // The third row sets the begin to 1 and back to 0. The key may still be marked, but the value
  // written equals the old one, so no difference is expected.
  const Case cases[] = {
      {"begin and end", [](VQSegmentModel &m) { m.setBgn(1), m.setEnd(3); }, {"begin", "end"}},
      {"source range", [](VQSegmentModel &m) { m.setSrcIn(5.5), m.setSrcOut(7.5); }, {"src_in", "src_out"}},
      {"a time set back", [](VQSegmentModel &m) { m.setBgn(1), m.setBgn(0); }, {}},
      {"a time and a flag", [](VQSegmentModel &m) { m.setEnd(4), m.setMuted(true); }, {"end", "muted"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    vq_sptr<zi_segment> s =
        segment(0, 2, 5, 7, vq_dict_of({{str("note"), str("kept")}, {zi_segment::kLockedKey(), VQIntValue(1)}}));
    VQSegmentModel m(s);
    c.edit(m);
    vq_sptr<zi_segment> built = m.base();
    ASSERT_TRUE(built);
    EXPECT_EQ(differingKeys(s->_state(), built->_state()), c.changed);
    // No row touches the clip, so the rebuilt segment must share the same clip object and not an
    // equal copy.
    EXPECT_EQ(built->_clip().get(), s->_clip().get());
    // The built segment must agree with the model in all four times, including those that were not
    // edited.
    EXPECT_EQ(std::vector<double>({built->_begin(), built->_end(), built->_src_in(), built->_src_out()}),
              std::vector<double>({m.bgn(), m.end(), m.srcIn(), m.srcOut()}));
    // Kept and rewritten times must have the same type, so a rebuild cannot leave a mix of number
    // types behind.
    for (const vq_sptr<zi_string> &key : {zi_segment::kBeginKey(), zi_segment::kEndKey(), zi_segment::kSrcInKey()})
      EXPECT_EQ(built->_state()->value_as<zi_value>(key)->_type(), vq_type_float64);
    m.commitBase();
    // The lock was never edited; it must still be in the model's dictionary after the commit.
    EXPECT_EQ(VQIntForKey(m.dict(), zi_segment::kLockedKey()), 1);
    EXPECT_FALSE(m.hasPendingUpdates());
  }
}

TEST(SegmentModel, ThePendingSegmentIsBuiltAgainOnlyAfterAChange) {
  struct Case {
    const char *name;
    void (*change)(VQSegmentModel &);
    // The end and muted values expected after the change. They also decide whether the earlier
    // segment may be reused.
    double end;
    int muted;
  };
  const Case cases[] = {
      {"the same end again", [](VQSegmentModel &m) { m.setEnd(3); }, 3, 0},
      {"a new end", [](VQSegmentModel &m) { m.setEnd(4); }, 4, 0},
      {"a flag", [](VQSegmentModel &m) { m.setMuted(true); }, 3, 1},
      {"a refresh from the engine", [](VQSegmentModel &m) { m.updateWithSegment(segment(1, 6, 5, 10)); }, 6, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    VQSegmentModel m(segment(0, 2, 5, 7));
    // An observer reading the pending segment while the values change.
    vq_sptr<zi_segment> seen;
    // This observer asks for the pending segment in the middle of a change. In the refresh row the
    // begin goes from 0 to 1, which fires it while other values may still be old; a segment built
    // at that moment must not be handed out once the refresh is complete. The token is kept in a
    // variable so that the observation lasts through the change.
    VQObservationToken token = m.observe(QStringLiteral("bgn"), 0, [&](const VQKeyChange &) { seen = m.base(); });
    m.setEnd(3);
    const vq_sptr<zi_segment> first = m.base();
    // Two calls with no change between them return the same object, not two equal ones.
    EXPECT_EQ(m.base().get(), first.get());
    c.change(m);
    const vq_sptr<zi_segment> built = m.base();
    // The pointer stays the same just for the row that sets the end to 3 again. The other rows end
    // with 4, with a mute or with 6, and need a newly built segment.
    EXPECT_EQ(built.get() == first.get(), c.end == 3 && c.muted == 0);
    EXPECT_EQ(built->_end(), c.end);
    EXPECT_EQ(VQIntForKey(built->_state(), zi_segment::kMutedKey()), c.muted);
  }
}

TEST(SegmentModel, UpdateAnnouncesOnlyWhatChanged) {
  vq_sptr<zi_clip> c = clip(nullptr, 0, 10, "one");
  VQSegmentModel m(segment(0, 2, 0, 2, {}, c));
  m.setBgn(1); // pending, dropped by the refresh
  Recorder r(m, {"bgn", "end", "srcIn", "srcOut", "clip", "pin", "title", "hasPendingUpdates"});
  // Its begin of 1 equals the pending value the model already shows, so no "bgn" is expected
  // although the committed segment began at 0. The clips differ, and that is seen as "title" and
  // "pin".
  vq_sptr<zi_segment> other = segment(1, 2, 0, 2, {}, clip(nullptr, 0, 10, "two"));
  m.updateWithSegment(other);
  EXPECT_EQ(r.calls, QStringList({"title+", "title-", "pin+", "pin-"}));
  EXPECT_TRUE(m.isValid());
  EXPECT_TRUE(m.hasPendingUpdates()); // left for the owner
  EXPECT_EQ(m._segment().get(), other.get());
  EXPECT_EQ(m.title(), QStringLiteral("two"));

  r.clear();
  // Reuses the other segment's clip, so title and pin stay quiet. The begin is still 1 and the
  // source end still 2, which leaves the end (2 to 3) and the source start (0 to 0.5) to be
  // announced.
  m.updateWithSegment(segment(1, 3, 0.5, 2, {}, other->_clip()));
  EXPECT_EQ(r.calls, QStringList({"end+", "end-", "srcIn+", "srcIn-"}));
}

TEST(SegmentModel, LibraryGivesPinMediaRangeAndKinds) {
  vq_sptr<zi_handle> still = zi_handle::create();
  vq_sptr<zi_handle> nested = zi_handle::create();
  vq_sptr<zi_handle> text = zi_handle::create();
  // The nested asset carries a timeline and no media info, so its media range has to come from the
  // timeline itself.
  vq_sptr<zi_timeline> timeline = zi_timeline::boilerplate(vq_dict_of(
      {{zi_track::kSegmentsKey(), vq_array_of({segment(2, 6, 0, 4)})}}));
  vq_sptr<zi_instance> loader = zi_asset_loader::create(mediaInfo(0, 0.04, "image", 25));
  // Three kinds of asset are told apart below: a still by its media type, a nested arc by its
  // level, and a text by its type entry.
  vq_sptr<zi_library> lib = library(
      {zi_asset::create(still, vq_dict_of({{zi_asset_loader::kMediaInfoKey(), mediaInfo(0, 0.04, "image", 25)}}),
                        loader),
       zi_asset::create(nested, vq_dict_of({{str("level"), str("ArcClip")}}), timeline),
       zi_asset::create(text, vq_dict_of({{str("type"), str("text")}}), zi_asset_loader::default_graph())});

  VQSegmentModel m(segment(0, 4, 0, 4, {}, clip(still, 0, 4)));
  Recorder r(m, {"pin"});
  // The model knows just the clip's handle until it gets a library; then the asset can be found,
  // and the pin is announced.
  m.setLibrary(wrap(lib));
  EXPECT_EQ(r.count("pin-"), 1);
  EXPECT_TRUE(m.canExtendPastRange());
  EXPECT_FALSE(m.isTrimmable());
  EXPECT_EQ(m.mediaBgn(), 0);
  EXPECT_EQ(m.mediaEnd(), 0.04);
  EXPECT_EQ(m.head(), 0);
  // The tail is the media end minus the source end: 0.04 - 4 = -3.96. It is negative because the
  // still is shown far longer than its own media range.
  EXPECT_DOUBLE_EQ(m.tail(), 0.04 - 4);

  // The same asset object in another library value: nothing announced.
  r.clear();
  // Adding an asset gives another library value, in which the still's asset is the same object as
  // before. The pin therefore does not count as changed.
  m.setLibrary(wrap(lib->_add_asset(zi_asset::create(zi_handle::create(), nullptr, nullptr))));
  EXPECT_TRUE(r.calls.isEmpty());

  VQSegmentModel n(segment(0, 4, 1, 5, {}, clip(nested, 0, 4)));
  n.setLibrary(wrap(lib));
  EXPECT_EQ(n.mediaBgn(), timeline->_begin());
  EXPECT_EQ(n.mediaEnd(), timeline->_end());
  EXPECT_FALSE(n.canExtendPastRange());
  // The level "ArcClip" makes the segment an arc, which is not the same as a group.
  EXPECT_TRUE(n.isArc());
  EXPECT_FALSE(n.isGroup());
  EXPECT_TRUE(n.handleObject()->isEqual(wrap(nested)));

  VQSegmentModel t(segment(0, 4, 0, 4, {}, clip(text, 0, 4)));
  t.setLibrary(wrap(lib));
  EXPECT_TRUE(t.canExtendPastRange());
  EXPECT_FALSE(t.isArc());

  vq_sptr<zi_context> ctx = vq_query<zi_context>(n.contextForTime(2)->base());
  ASSERT_TRUE(ctx);
  // The source starts at 1, so time 2 in the segment becomes 2 + 1 = 3 in the clip.
  EXPECT_EQ(ctx->_time(), 3.0); // x + srcIn
  // The cast brings the library pointer to the catalog base type, so that the same object is
  // compared through the same type.
  EXPECT_EQ(ctx->_catalog().get(), static_cast<zi_catalog *>(lib.get()));
}

TEST(SegmentModel, ArcPointsLimitRipples) {
  vq_sptr<zi_handle> arc = zi_handle::create();
  vq_sptr<zi_handle> bare = zi_handle::create();
  vq_sptr<zi_handle> plain = zi_handle::create();
  std::vector<vq_sptr<zi_object>> keys;
  // Four points at clip times 1 to 4, one second apart. The first and last of them set the ripple
  // limits below.
  for (double t : {1.0, 2.0, 3.0, 4.0})
    keys.emplace_back(zi_keyframe::create(t, num(0), 1));
  auto arcMeta = [](const vq_sptr<zi_array> &frames) {
    return vq_dict_of({{str("level"), str("ArcClip")},
                       {str("story-arc"), zi_animpin::create(str("arc"), frames, nullptr)}});
  };
  // A library keeps only assets with an object.
  vq_sptr<zi_graph> object = zi_asset_loader::default_graph();
  // The three assets cover an arc with points, an arc whose point list is empty, and an asset with
  // no arc metadata.
  vq_sptr<zi_library> lib = library({zi_asset::create(arc, arcMeta(vq_array_from(keys)), object),
                                     zi_asset::create(bare, arcMeta(zi_array::create()), object),
                                     zi_asset::create(plain, nullptr, object)});
  // Begins at track 10 s showing clip time 1 s: a point at clip time t is at track 9 + t.
  const double rate = 25;
  VQSegmentModel m(segment(10, 14, 1, 5, {}, clip(arc, 0, 10)));
  m.setLibrary(wrap(lib));
  // Index -1 means the last point: clip time 4 lies at track second 13, which is frame 325 at 25
  // frames per second. Index -2 does not count further back; like 4, which is past the end, it
  // gives 0.
  struct Case {
    int64_t index;
    int64_t frame;
  } cases[] = {{-1, 13 * 25}, {0, 10 * 25}, {3, 13 * 25}, {4, 0}, {-2, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(m._timeOfArcPoint(c.index, rate), c.frame) << c.index;
  // A ripple in may not go past the first point at 10 s: frame 275 comes back as 250, while 225
  // lies before the point and stays.
  EXPECT_EQ(m.clampRippleIn(11 * 25, rate), 10 * 25);
  EXPECT_EQ(m.clampRippleIn(9 * 25, rate), 9 * 25);
  // A ripple out is held by the last point at 13 s: frame 300 is raised to 325, while 350 lies
  // beyond the point and stays.
  EXPECT_EQ(m.clampRippleOut(12 * 25, rate), 13 * 25);
  EXPECT_EQ(m.clampRippleOut(14 * 25, rate), 14 * 25);

  // No points, or no arc at all, limits nothing (no throw to frame 0).
  for (const vq_sptr<zi_handle> &h : {bare, plain}) {
    VQSegmentModel other(segment(10, 14, 1, 5, {}, clip(h, 0, 10)));
    other.setLibrary(wrap(lib));
    // The 0 returned here means that there is no point. The clamps must not take it for a real
    // limit, which the unchanged 275 shows.
    EXPECT_EQ(other._timeOfArcPoint(0, rate), 0);
    EXPECT_EQ(other.clampRippleIn(11 * 25, rate), 11 * 25);
    EXPECT_EQ(other.clampRippleOut(11 * 25, rate), 11 * 25);
  }
}

TEST(SegmentModel, FrameSettersLandOnTheGridAtEveryRate) {
  // The fractional rates have no finite decimal form, which makes them the hard cases for
  // rounding. The last three entries cannot serve as a rate at all.
  const double rates[] = {24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60, 0, NAN, -25};
  for (double rate : rates) {
    VQSegmentModel m(segment(0, 1, 0, 1));
    // At 25 frames per second 1.0123 s is frame 25.3, so the setter has to move it to a whole
    // frame. The check accepts any whole frame and does not fix the direction of rounding.
    m.setBgn(1.0123, rate);
    m.setEnd(7.4321, rate);
    // Zero, NaN and negative rates are expected to fall back to 30000/1001, about 29.97 frames per
    // second.
    const double grid = std::isfinite(rate) && rate > 0 ? rate : 30000.0 / 1001;
    for (double t : {m.bgn(), m.end()}) {
      ASSERT_TRUE(std::isfinite(t)) << rate;
      // Time multiplied by rate must be a whole number, within a small tolerance for the error of
      // dividing and multiplying again.
      EXPECT_NEAR(t * grid, std::round(t * grid), 1e-6) << rate;
    }
    m.setSrcOutSample(48, rate);
    // A sample number is divided by the rate in use: 48 at 25 gives 1.92 s.
    EXPECT_DOUBLE_EQ(m.srcOut(), 48 / grid);
    EXPECT_TRUE(std::isfinite(m.base()->_end()));
  }
  VQSegmentModel m(segment(1, 3, 5, 7));
  EXPECT_TRUE(m.checkTimings(25));
  // The track length stays at 2 s while the source length becomes 2.04 s. The difference of 0.04 s
  // is one whole frame at 25, enough for the timing check to fail.
  m.setSrcOut(7.04);
  EXPECT_FALSE(m.checkTimings(25));
}

TEST(SegmentModel, CopyHasANewClipUidAndNoLibrary) {
  vq_sptr<zi_library> lib = library({});
  // The segment's own disabled flag goes along with a copy. The track's lock and the library, both
  // given to the model from outside, do not.
  VQSegmentModel m(segment(1, 3, 5, 7, vq_dict_of({{zi_segment::kDisabledKey(), i32(1)}})));
  m.setLibrary(wrap(lib));
  m.setExtLocked(true);
  m.setEnd(4); // pending keys are copied
  VQSegmentModelPtr c = m.copy();
  EXPECT_NE(c->uid(), m.uid());
  EXPECT_FALSE(c->uid().isEmpty());
  EXPECT_EQ(c->bgn(), 1);
  // The end of 4 was never committed, so the copy must take over the pending value and not the 3
  // held by the engine segment.
  EXPECT_EQ(c->end(), 4);
  EXPECT_EQ(c->title(), m.title());
  EXPECT_TRUE(c->isDisabled());
  EXPECT_FALSE(c->isExtLocked());
  EXPECT_FALSE(c->libraryObject()->base());

  // Subclasses keep their class; the plain factory never does.
  VQTransition tr(segment(0, 1, 0, 1));
  // copy() goes by the real class of the object, also when the result is held through a base
  // pointer. newWithSegment makes a plain model even from a transition's segment.
  EXPECT_TRUE(std::dynamic_pointer_cast<VQTransition>(tr.copy()));
  EXPECT_TRUE(std::dynamic_pointer_cast<VQTextSegment>(VQTextSegment(segment(0, 1, 0, 1)).copy()));
  EXPECT_FALSE(std::dynamic_pointer_cast<VQTransition>(VQSegmentModel::newWithSegment(wrap(tr.base()))));
  // A model without a segment can be copied as well; the copy has no segment either.
  EXPECT_FALSE(VQSegmentModel().copy()->_segment());
}

TEST(SegmentModel, SetTitleMakesTheClipPending) {
  VQSegmentModel m(segment(0, 2, 0, 2));
  // Kept to show that a rename leaves the clip's identity alone, unlike a copy, which gets a new
  // uid.
  const QString uid = m.uid();
  m.setTitle(QStringLiteral("clip"));
  EXPECT_TRUE(m.isValid());
  // The title belongs to the clip and not to the segment, so it is the clip key that becomes
  // pending.
  m.setTitle(QStringLiteral("Renamed"));
  EXPECT_TRUE(m.invalidKeys()->contains("clip"));
  m.commitBase();
  EXPECT_EQ(QString::fromUtf8(m._segment()->_clip()->_title()->_characters()), QStringLiteral("Renamed"));
  EXPECT_EQ(m.uid(), uid);
}

TEST(SegmentModel, FactoriesPlaceClipsAtZero) {
  vq_sptr<zi_asset> asset = zi_asset::create(zi_handle::create(), nullptr, nullptr);
  vq_sptr<zi_graph> graph = zi_asset_loader::default_graph();
  // Just the length of the range from 5 to 8 is used: both the track times and the source times
  // run from 0 to 3.
  VQSegmentModelPtr gap = VQSegmentModel::gapSegmentWithAsset(wrap(asset), wrap(graph), 5, 8);
  EXPECT_EQ(gap->bgn(), 0);
  EXPECT_EQ(gap->end(), 3);
  EXPECT_EQ(gap->srcIn(), 0);
  EXPECT_EQ(gap->srcOut(), 3);
  EXPECT_EQ(gap->title(), QStringLiteral("Gap"));
  EXPECT_EQ(vq_query<zi_clip>(gap->clip()->base())->_graph().get(), graph.get());

  // newWithAsset: the clip's range becomes [0, d] shown from its start.
  struct Case {
    vq_sptr<zi_dict> meta;
    // Without an "enabled" entry the new segment is disabled, as the first row shows. Flags may be
    // stored as text: "1" for enabled clears the state and "0" keeps it.
    bool disabled, muted, locked;
  } cases[] = {
      {vq_dict_of({{str("start"), num(2)}, {str("end"), num(7)}}), true, false, false},
      {vq_dict_of({{str("start"), num(2)}, {str("end"), num(7)}, {str("enabled"), str("1")}, {str("muted"), str("1")}}),
       false, true, false},
      {vq_dict_of({{str("start"), num(2)}, {str("end"), num(7)}, {str("enabled"), str("0")}, {str("locked"), str("1")}}),
       true, false, true},
  };
  for (const Case &c : cases) {
    VQSegmentModelPtr m = VQSegmentModel::newWithAsset(wrap(zi_asset::create(zi_handle::create(), c.meta, nullptr)));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->bgn(), 0);
    EXPECT_EQ(m->end(), 5);
    // The track and the clip run from 0 to 7 - 2 = 5, while the source times keep the asset's own
    // 2 and 7.
    EXPECT_EQ(m->srcIn(), 2);
    EXPECT_EQ(m->srcOut(), 7);
    vq_sptr<zi_clip> clip = vq_query<zi_clip>(m->clip()->base());
    EXPECT_EQ(clip->_begin(), 0);
    EXPECT_EQ(clip->_end(), 5);
    EXPECT_EQ(m->isDisabled(), c.disabled);
    EXPECT_EQ(m->isMuted(), c.muted);
    EXPECT_EQ(m->isLocked(), c.locked);
  }
}

TEST(SegmentModel, ClipFromAsset) {
  // Applies to the whole table: a still with no long range of its own should last 4 seconds.
  StillDefaults seconds(4, "Seconds");
  struct Case {
    const char *name;
    vq_sptr<zi_dict> meta;
    // Expected clip range. The movie row is written through float because its times lose precision
    // on the way: 12.3 comes back as the nearest float. An end of 0 counts as not given, so a
    // start of 3 gets the fallback length of 10 and ends at 13. A still of 3 seconds keeps its
    // length and does not take the default 4, and times stored as text are read as numbers.
    double bgn, end;
  } cases[] = {
      {"own times win", vq_dict_of({{str("start"), num(2)}, {str("end"), num(7)},
                                    {zi_asset_loader::kMediaInfoKey(), mediaInfo(0, 12.5, "video", 25)}}), 2, 7},
      {"movie range", vq_dict_of({{zi_asset_loader::kMediaInfoKey(), mediaInfo(0.5, 12.3, "video", 25)}}),
       double(0.5f), double(12.3f)},
      {"still, seconds", vq_dict_of({{zi_asset_loader::kMediaInfoKey(), mediaInfo(0, 0.04, "image", 25)}}), 0, 4},
      {"long still kept", vq_dict_of({{zi_asset_loader::kMediaInfoKey(), mediaInfo(0, 3, "image", 25)}}), 0, 3},
      {"nothing known", nullptr, 0, 10},
      {"end 0", vq_dict_of({{str("start"), num(3)}, {str("end"), num(0)}}), 3, 13},
      {"text times", vq_dict_of({{str("start"), str("1.5")}, {str("end"), str("2.5")}}), 1.5, 2.5},
  };
  for (const Case &c : cases) {
    vq_sptr<zi_clip> made = VQClipFromAsset(zi_asset::create(zi_handle::create(), c.meta, nullptr));
    ASSERT_TRUE(made) << c.name;
    EXPECT_EQ(made->_begin(), c.bgn) << c.name;
    EXPECT_EQ(made->_end(), c.end) << c.name;
  }
  {
    // Replaces the outer defaults inside this block. Its end removes the keys, so the clips made
    // after the block are checked with no still defaults set.
    StillDefaults frames(4, "Frames");
    vq_sptr<zi_dict> at25 = vq_dict_of({{zi_asset_loader::kMediaInfoKey(), mediaInfo(0, 0.04, "image", 25)}});
    // Four frames at the media's own 25 per second last 4 / 25 = 0.16 s.
    EXPECT_DOUBLE_EQ(VQClipFromAsset(zi_asset::create(zi_handle::create(), at25, nullptr))->_end(), 0.16);
    // No rate of its own: frames count at 29.97 instead of dividing by 0.
    vq_sptr<zi_dict> noRate = vq_dict_of({{zi_asset_loader::kMediaInfoKey(), mediaInfo(0, 0, "image", 0)}});
    EXPECT_DOUBLE_EQ(VQClipFromAsset(zi_asset::create(zi_handle::create(), noRate, nullptr))->_end(),
                     4 * 1001.0 / 30000);
  }

  vq_sptr<zi_handle> h = zi_handle::create();
  vq_sptr<zi_clip> named = VQClipFromAsset(zi_asset::create(h, vq_dict_of({{str("name"), str("Shot")}}), nullptr));
  EXPECT_STREQ(named->_title()->_characters(), "Shot");
  // The clip refers to its asset by the same handle object, which is what later lookups in a
  // library go by.
  EXPECT_EQ(named->_handle().get(), h.get());
  EXPECT_TRUE(named->_graph());
  // Even a null asset gives a clip. It has no title or graph entry in its state and gets the
  // fallback length of 10.
  vq_sptr<zi_clip> none = VQClipFromAsset(nullptr);
  EXPECT_FALSE(none->_state()->_value_for_key(zi_clip::kTitleKey()));
  EXPECT_FALSE(none->_state()->_value_for_key(zi_clip::kGraphKey()));
  EXPECT_EQ(none->_end(), 10);
}

TEST(SegmentKinds, TextAndTransitionSegments) {
  vq_sptr<zi_graph> graph = zi_asset_loader::default_graph();
  // The asset has a name of its own, yet the segment's title is expected to be "Text".
  vq_sptr<zi_asset> text = zi_asset::create(zi_handle::create(), vq_dict_of({{str("name"), str("Title card")}}), graph);
  struct Case {
    qint64 n;
    const char *unit;
    // Expected length in seconds. Five frames are counted at 30000/1001 per second, about 0.167 s,
    // and a stored duration of 0 falls back to 10.
    double length;
  } cases[] = {{5, "Seconds", 5}, {5, "Frames", 5 * 1001.0 / 30000}, {0, "Seconds", 10}};
  for (const Case &c : cases) {
    StillDefaults defaults(c.n, c.unit);
    auto m = VQTextSegment::textSegmentWithAsset(wrap(text));
    EXPECT_EQ(m->bgn(), 0);
    EXPECT_DOUBLE_EQ(m->end(), c.length) << c.unit;
    EXPECT_EQ(m->title(), QStringLiteral("Text"));
  }

  // No curve and no speed are given here; both still appear in the info read back below, the speed
  // as 0.
  vq_sptr<zi_graph> mix = zi_transition::create_transition_graph(
      nullptr, nullptr, vq_dict_of({{zi_transition::kTransitionTypeKey(), i32(1)},
                                    {zi_transition::kCutPointKey(), num(0.4)}}));
  ASSERT_TRUE(mix);
  // The times give the length only: from 9.5 to 10.5 becomes 0 to 1.
  auto tr = VQTransition::transitionWithAsset(wrap(zi_asset::create(zi_handle::create(), nullptr, mix)), 9.5, 10.5);
  EXPECT_EQ(tr->bgn(), 0);
  EXPECT_EQ(tr->end(), 1);
  EXPECT_EQ(tr->title(), QStringLiteral("Transition"));
  EXPECT_TRUE(tr->isTransition());
  const QVariantMap info = tr->transitionInfo();
  EXPECT_EQ(info.value("transition-type").toInt(), 1);
  EXPECT_DOUBLE_EQ(info.value("cut-point").toDouble(), 0.4);
  EXPECT_EQ(info.value("speed").toInt(), 0);
  EXPECT_TRUE(info.contains("curve"));
  auto copied = tr->copy();
  EXPECT_TRUE(std::dynamic_pointer_cast<VQTransition>(copied));
  EXPECT_NE(copied->uid(), tr->uid());
  // A plain segment has no transition to describe, so its map is empty and not filled with default
  // values.
  EXPECT_TRUE(VQSegmentModel(segment(0, 1, 0, 1)).transitionInfo().isEmpty());

  // A new record takes the operation's name, the segment and the value; its count starts at 0 and
  // its view at null.
  auto record = VQTimelineEditingInfoObj::newWithName(QStringLiteral("VQTimelineEditingOperationSlip"), tr, 2.5);
  EXPECT_EQ(record->editingOperationCount(), 0);
  EXPECT_EQ(record->editingOperationView(), nullptr);
  EXPECT_EQ(record->editingOperationArgument(), tr);
  EXPECT_EQ(record->editingOperationValue(), 2.5);
}
