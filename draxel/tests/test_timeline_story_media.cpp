// A project of one scene and three shots over media written by the ffmpeg
// program: the model's committed timeline survives the engine's archive,
// a dropped story node becomes an asset of its timeline on several import
// workers at once, and a node's segment is found in its parent's timeline.

#include "timeline_fixtures.h"
#include "library_fixtures.h"

#include "library/VQAsset.h"
#include "library/VQDragDropStash.h"
#include "library/VQMediaAssets.h"
#include "story/VQStoryNode.h"
#include "timeline_model/VQEngineReading.h"

#include "vqbase/vq_coder.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <atomic>
#include <thread>

using namespace tmfix;
using namespace tlfix;

namespace {

// Keeps the temporary directory beside the assets made from its files, because QTemporaryDir
// deletes its folder when it is destroyed. A file that could not be written (empty path) or read
// (null asset) is left out, so the list may hold fewer than two entries. When both succeed, index
// 0 is the movie and index 1 the sound, which the tests below rely on.
struct Media {
  QTemporaryDir dir;
  std::vector<vq_sptr<zi_asset>> assets;
  Media() {
    for (const QString &path : {libfix::writeMovie(dir, "a.mov", 2.0), libfix::writeWav(dir, "b.wav", 2.5)})
      if (vq_sptr<zi_asset> asset = path.isEmpty() ? nullptr : VQAssetFromURL(QUrl::fromLocalFile(path)))
        assets.push_back(asset);
  }
};

// The files are written on the first call and shared by the tests that follow. The object is never
// destroyed, so the assets and the folder behind them stay usable until the process ends.
const Media &media() {
  static Media *m = new Media;
  return *m;
}

// EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
// value.
StoryLibrary mediaStory() {
  EXPECT_EQ(media().assets.size(), 2u);
  return storyLibrary(media().assets);
}

// Compares two models value by value, since a decoded model shares no objects with the one it was
// written from. The ASSERTs on the track and segment counts come before the loops that index both
// sides with one counter. A fatal failure leaves only this helper, and the calling test carries
// on.
void expectSameModel(const VQTimelineModel &a, const VQTimelineModel &b) {
  EXPECT_EQ(a.title(), b.title());
  EXPECT_EQ(a.timescale(), b.timescale());
  EXPECT_EQ(a.bgn(), b.bgn());
  EXPECT_EQ(a.end(), b.end());
  EXPECT_EQ(a.parent_in(), b.parent_in());
  EXPECT_EQ(a.parent_out(), b.parent_out());
  EXPECT_EQ(zi_handle::compare(a.handle().get(), b.handle().get()), 0);
  ASSERT_EQ(a.tracks().size(), b.tracks().size());
  for (size_t t = 0; t < a.tracks().size(); ++t) {
    const auto &x = a.tracks()[t], &y = b.tracks()[t];
    EXPECT_EQ(x->uid(), y->uid());
    EXPECT_EQ(x->timescale(), y->timescale());
    EXPECT_EQ(x->isMuted(), y->isMuted());
    ASSERT_EQ(x->segments().size(), y->segments().size());
    for (size_t i = 0; i < x->segments().size(); ++i) {
      const auto &p = x->segments()[i], &q = y->segments()[i];
      EXPECT_EQ(p->bgn(), q->bgn());
      EXPECT_EQ(p->end(), q->end());
      EXPECT_EQ(p->srcIn(), q->srcIn());
      EXPECT_EQ(p->srcOut(), q->srcOut());
      EXPECT_EQ(p->uid(), q->uid());
      EXPECT_EQ(p->isMuted(), q->isMuted());
      EXPECT_EQ(p->isDisabled(), q->isDisabled());
      EXPECT_TRUE(p->handleObject()->isEqual(q->handleObject()));
    }
  }
}

} // namespace

TEST(TimelineStoryMedia, CommittedTimelineSurvivesTheArchive) {
  StoryLibrary s = mediaStory();
  auto m = VQTimelineModel::newWithNode(wrap(s.node("scene")), wrap(s.lib));
  // Trim shot 1, mute shot 2's segment, add the sound under them: one edit.
  m->setEditing(true);
  VQSegmentModelPtr shot1 = m->tracks()[0]->segments()[1];
  // The scene runs at 25 frames a second, so 6.48 s is exactly frame 162 and the check after
  // decoding can expect the very same time.
  shot1->setEnd(6.48, m->timescale());
  m->tracks()[1]->segments()[0]->setMuted(true);
  auto sound = VQSegmentModel::newWithAsset(wrap(s.media[1]));
  auto track = std::make_shared<VQTrackModel>();
  track->insertSegment(sound, 0, 2.5, 0);
  // The scene has two tracks, so index 2 puts the new one last.
  m->insertTrack(track, 2);
  m->concludeEditingOperation(nullptr);
  ASSERT_TRUE(m->isValid());

  // Adding an asset yields a new library and leaves s.lib as it was, so the edited timeline exists
  // only in lib. The update has an entry to take because this model was made from a node and
  // therefore has a handle.
  vq_sptr<zi_library> lib = s.lib->_add_asset(vq_query<zi_asset>(m->libraryUpdate()[0]->base()));
  vq_sptr<zi_data> bytes = zi_coder::encode_object(lib);
  ASSERT_TRUE(bytes);
  vq_sptr<zi_library> read = vq_query<zi_library>(zi_coder::decode_object(bytes));
  ASSERT_TRUE(read);
  // Both the node and the library come from the decoded copy, so nothing of the first model can
  // stand in for something the archive lost.
  auto again = VQTimelineModel::newWithNode(wrap(read->_node(str("scene"))), wrap(read));
  ASSERT_EQ(again->tracks().size(), 3u);
  expectSameModel(*m, *again);
  EXPECT_TRUE(again->tracks()[1]->segments()[0]->isMuted());
  EXPECT_DOUBLE_EQ(again->tracks()[0]->segments()[1]->end(), 6.48);
  EXPECT_TRUE(vq_query<zi_group>(again->_timeline()));
  // The media segments know their media again.
  EXPECT_GT(again->tracks()[2]->segments()[0]->mediaEnd(), 0);
}

TEST(TimelineStoryMedia, DroppedStoryNodesFromFourWorkers) {
  StoryLibrary s = mediaStory();
  // Shot 2's timeline has no rate.
  vq_sptr<zi_timeline> unrated = timeline({{segment(0, 2, 0, 2, {}, clip(s.media[0]->_handle(), 0, 2))}}, 0);
  vq_sptr<zi_library> lib = s.lib->_add_asset(withObject(s.lib, s.shots[2], zi_group::create(unrated)));
  auto &stash = VQDragDropStash::stash();
  // Stashes a node together with its asset from lib, the library the lookups below also use, and
  // returns the id under which the stash holds it.
  auto stashNode = [&](const vq_sptr<zi_storynode> &node) {
    auto wrapped = VQStoryNode::nodeWithNode(node, VQAsset::assetWithAsset(lib->_asset(node->_handle())));
    return stash.add(QVariantMap{{"VQStoryNode", QVariant::fromValue(wrapped)}});
  };
  const QString scene = stashNode(lib->_node(str("scene")));
  const QString shot = stashNode(lib->_node(str("shot2")));
  const QString plain = stashNode(zi_storynode::create(str("scene"), s.media[0]->_handle()));
  const QString unknown = QStringLiteral("00000000-0000-0000-0000-000000000000");
  const auto library = wrap(lib);

  // Each of the three calls has one reason to give nothing: an id that was never stashed, an asset
  // that holds no timeline, and a missing library for a node that is otherwise usable.
  EXPECT_FALSE(VQTimelineFromStashedNode(unknown, library));
  EXPECT_FALSE(VQTimelineFromStashedNode(plain, library)); // a media clip, no timeline
  EXPECT_FALSE(VQTimelineFromStashedNode(scene, nullptr));

  // The workers only count mismatches here, and the total is checked once they have all ended. One
  // round can add more than one, so the number is of failed checks, not of failed rounds.
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < 25; ++i) {
        // Workers with even and odd numbers are out of step, so for the same i two ask for the
        // shot and two for the scene. Over 25 rounds each worker asks for one of them 12 times and
        // for the other 13 times, which makes 50 of each in all.
        const bool unratedShot = (i + w) % 2;
        std::shared_ptr<VQObject> made = VQTimelineFromStashedNode(unratedShot ? shot : scene, library);
        vq_sptr<zi_asset> asset = made ? vq_query<zi_asset>(made->base()) : nullptr;
        vq_sptr<zi_asset> source = lib->_asset(unratedShot ? s.shots[2] : s.scene);
        vq_sptr<zi_timeline> t = asset ? vq_query<zi_timeline>(asset->_object()) : nullptr;
        // A null result leaves asset and t null, and testing t first keeps the rest of the
        // condition from reading through a null asset. Handle and metadata are compared by
        // pointer: the new asset must share them with its source, not hold equal copies.
        if (!t || asset->_handle().get() != source->_handle().get() || asset->_meta().get() != source->_meta().get()) {
          ++wrong;
          continue;
        }
        const double rate = VQDoubleForKey(t->_dict(), zi_timeline::kTimescaleKey());
        // The unrated shot must come back with a rate of 30000/1001, about 29.97, while the scene
        // keeps its own 25.
        if (rate != (unratedShot ? 30000.0 / 1001 : 25.0))
          ++wrong;
        // Giving a timeline a rate must not cost it its tracks or turn the group into a plain
        // timeline.
        vq_sptr<zi_timeline> held = vq_query<zi_timeline>(source->_object());
        if (t->_tracks()->_count() != held->_tracks()->_count() || !vq_query<zi_group>(t))
          ++wrong;
        // A timeline already at its rate comes back as it is.
        if (!unratedShot && t.get() != held.get())
          ++wrong;
      }
    });
  // The threads use the locals of this test by reference, so they must end before it returns and
  // before the count is read.
  for (auto &w : workers)
    w.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(TimelineStoryMedia, SegmentOfAStoryNode) {
  StoryLibrary s = mediaStory();
  // The source range runs from 0 for as long as the segment is shown, so 3 to 6 on the timeline
  // plays source 0 to 3. That stays within the clip's range of 0 to 10.
  auto show = [](const vq_sptr<zi_handle> &h, double b, double e) { return segment(b, e, 0, e - b, {}, clip(h, 0, 10)); };
  // Shot 0 twice on track 0 and once, earlier, on track 1.
  vq_sptr<zi_timeline> t = timeline({{show(s.shots[1], 0, 3), show(s.shots[0], 3, 6), show(s.shots[0], 6, 8)},
                                     {show(s.shots[0], 0, 2)}});
  vq_sptr<zi_library> lib = s.lib->_add_asset(withObject(s.lib, s.scene, zi_group::create(t)));
  auto m = VQTimelineModel::newWithNode(wrap(lib->_node(str("scene"))), wrap(lib));
  // The match is the first in track order and then in segment order, not the earliest in time: the
  // segment at 3 on track 0 wins over the one at 0 on track 1.
  EXPECT_EQ(VQSegmentsWithHandle(m, wrap(lib->_node(str("shot0")))), m->tracks()[0]->segments()[1]);
  EXPECT_EQ(VQSegmentsWithHandle(m, wrap(lib->_node(str("shot1")))), m->tracks()[0]->segments()[0]);
  // No segment shows shot 2, so the lookup gives null, as it does for a null node and for an
  // object that is a handle instead of a story node.
  EXPECT_FALSE(VQSegmentsWithHandle(m, wrap(lib->_node(str("shot2")))));
  EXPECT_FALSE(VQSegmentsWithHandle(m, nullptr));
  EXPECT_FALSE(VQSegmentsWithHandle(m, wrap(s.shots[0])));
}
