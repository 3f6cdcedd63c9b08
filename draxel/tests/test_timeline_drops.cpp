// Dropping media on a timeline: assets of files written here by the ffmpeg
// program become clips and segments with the media's ranges and the
// asset's flags; library references come out of the drag stash, also from
// several import workers at once.

#include "timeline_model/VQClipModel.h"
#include "timeline_model/VQDropHelpers.h"
#include "timeline_model/VQSegmentModel.h"
#include "timeline_model_fixtures.h"
#include "library_fixtures.h"

#include "kit/VQDefaults.h"
#include "library/VQAsset.h"
#include "library/VQDragDropStash.h"
#include "story/VQStoryNode.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_storynode.h"
#include "vqtimeline/vq_asset_loader.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <atomic>
#include <thread>

using namespace tmfix;

namespace {

// Checks how library media turns into clips and segments on a timeline, and how references stashed
// for a drag are read back. One set of small movie, still and sound files is generated on first
// use and shared by the tests. A file goes from a local URL to an asset object, then into a clip,
// which keeps the media's own times, or a segment, which starts at 0. The last test reads the
// stash from four threads while the main thread adds entries and changes a default.
struct Media {
  QTemporaryDir dir;
  QString movie, still, wav, empty;
  Media() {
    movie = libfix::writeMovie(dir, "movie.mov", 0.4, "1920x1080");
    still = dir.filePath("still.png");
    // A failed run clears the path, so a test that needs the still stops at its isEmpty assertion
    // instead of loading a file that is not there.
    if (!libfix::ffmpeg({"-f", "lavfi", "-i", "color=c=teal:size=32x16", "-frames:v", "1", still}))
      still.clear();
    wav = libfix::writeWav(dir, "tone.wav", 1.5);
    empty = libfix::writeWav(dir, "empty.wav", 0);
  }
};

// Built on the first call and kept for the rest of the process, so the paths stay valid for every
// test that runs later.
Media &media() {
  static Media *m = new Media;
  return *m;
}

std::shared_ptr<VQObject> assetOf(const QString &path) { return VQObjectAssetFromURL(QUrl::fromLocalFile(path)); }

vq_sptr<zi_asset> engineAsset(const std::shared_ptr<VQObject> &object) { return vq_query<zi_asset>(object->base()); }

// Sets the still length and its unit for one scope. The destructor removes both keys rather than
// restoring earlier values, so scopes of this type must not be nested: the inner one would leave
// the outer without its settings.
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

TEST(TimelineDrops, MovieAndSoundBecomeSegmentsOfTheirMedia) {
  ASSERT_FALSE(media().movie.isEmpty());
  ASSERT_FALSE(media().wav.isEmpty());
  for (const QString &path : {media().movie, media().wav}) {
    std::shared_ptr<VQObject> asset = assetOf(path);
    ASSERT_TRUE(asset) << path.toStdString();
    vq_sptr<zi_dict> info = engineAsset(asset)->_meta()->value_as<zi_dict>(zi_asset_loader::kMediaInfoKey());
    double range[2] = {0, 0};
    zi_value::copy_values(info->value_as<zi_value>(MediaTimeRangeKey()).get(), vq_type_float64, 0, range, 2);
    ASSERT_GT(range[1], range[0]);

    auto clip = VQClipModel::newWithAsset(asset);
    EXPECT_NEAR(clip->bgn(), range[0], 1e-6);
    EXPECT_NEAR(clip->end(), range[1], 1e-6);
    EXPECT_TRUE(clip->clip()->_graph());

    VQSegmentModelPtr segment = VQSegmentModel::newWithAsset(asset);
    EXPECT_EQ(segment->bgn(), 0);
    // The segment is placed at 0 while its source in point keeps the media's start: media from 0.5
    // to 2.0 would give a segment from 0 to 1.5 with srcIn 0.5.
    EXPECT_NEAR(segment->end(), range[1] - range[0], 1e-6);
    EXPECT_NEAR(segment->srcIn(), range[0], 1e-6);
    EXPECT_FALSE(segment->isDisabled()); // "enabled" "1"
    EXPECT_FALSE(segment->isMuted());
    EXPECT_FALSE(segment->isLocked());
    segment->setLibrary(wrap(library({engineAsset(asset)})));
    EXPECT_EQ(segment->mediaBgn(), range[0]);
    EXPECT_EQ(segment->mediaEnd(), range[1]);
    EXPECT_FALSE(segment->canExtendPastRange());
    // The segment uses the whole media range, so nothing is left over before its in point or after
    // its out point.
    EXPECT_NEAR(segment->head(), 0, 1e-6);
    EXPECT_NEAR(segment->tail(), 0, 1e-6);
  }
}

TEST(TimelineDrops, StillsTakeTheDefaultLength) {
  ASSERT_FALSE(media().still.isEmpty());
  std::shared_ptr<VQObject> asset = assetOf(media().still);
  ASSERT_TRUE(asset);
  vq_sptr<zi_dict> info = engineAsset(asset)->_meta()->value_as<zi_dict>(zi_asset_loader::kMediaInfoKey());
  ASSERT_TRUE(info);
  double rate = 0;
  if (auto value = info->value_as<zi_value>(MediaVideoTimeScaleKey()))
    rate = value->element_as<double>(0);
  // Frames are counted at the still's own rate when that is finite and positive, else at
  // 30000/1001. Twelve frames are 0.48 s at 25 and 0.4004 s at the fallback.
  const double grid = std::isfinite(rate) && rate > 0 ? rate : 30000.0 / 1001;
  {
    StillDefaults seconds(3, "Seconds");
    auto clip = VQClipModel::newWithAsset(asset);
    EXPECT_EQ(clip->end() - clip->bgn(), 3);
  }
  {
    StillDefaults frames(12, "Frames");
    auto clip = VQClipModel::newWithAsset(asset);
    EXPECT_DOUBLE_EQ(clip->end() - clip->bgn(), 12 / grid);
    VQSegmentModelPtr segment = VQSegmentModel::newWithAsset(asset);
    segment->setLibrary(wrap(library({engineAsset(asset)})));
    EXPECT_TRUE(segment->canExtendPastRange());
    EXPECT_FALSE(segment->isTrimmable());
  }
}

TEST(TimelineDrops, URLsThatGiveNoAssetAreSkipped) {
  ASSERT_FALSE(media().empty.isEmpty());
  EXPECT_FALSE(assetOf(media().empty)); // media of no length
  // The two usable files keep their order and the empty one leaves no gap, so index 0 is the
  // sound.
  VQObjectList assets = VQObjectAssetsFromURLs(
      {QUrl::fromLocalFile(media().wav), QUrl::fromLocalFile(media().empty), QUrl::fromLocalFile(media().movie)});
  ASSERT_EQ(assets.size(), 2);
  EXPECT_EQ(engineAsset(assets[0])->_meta()->value_as<zi_string>(str("type"))->_characters(), std::string("audio"));
}

TEST(TimelineDrops, StashedAssetsAndNodesFromFourWorkers) {
  auto &stash = VQDragDropStash::stash();
  std::shared_ptr<VQObject> movie = assetOf(media().movie);
  ASSERT_TRUE(movie);
  auto wrapped = VQAsset::assetWithAsset(engineAsset(movie));
  vq_sptr<zi_asset> link = zi_asset::create(zi_handle::create(), vq_dict_of({{str("type"), str("external-url")}}),
                                            zi_asset_loader::default_graph());
  vq_sptr<zi_storynode> engineNode = zi_storynode::create(nullptr, engineAsset(movie)->_handle());
  auto node = VQStoryNode::nodeWithNode(engineNode, wrapped);

  const QString assetKey = stash.add(QVariantMap{{"VQAsset", QVariant::fromValue(wrapped)}});
  const QString linkKey = stash.add(QVariantMap{{"VQAsset", QVariant::fromValue(VQAsset::assetWithAsset(link))}});
  const QString nodeKey = stash.add(QVariantMap{{"VQStoryNode", QVariant::fromValue(node)}});
  const QString unknown = QStringLiteral("00000000-0000-0000-0000-000000000000");

  EXPECT_FALSE(VQStashedAsset(unknown));
  EXPECT_FALSE(VQStashedStoryNode(unknown));
  // The link is in the stash but yields no asset, and neither does a key that holds a node.
  EXPECT_FALSE(VQStashedAsset(linkKey));
  EXPECT_FALSE(VQStashedAsset(nodeKey));
  EXPECT_FALSE(VQStashedStoryNode(assetKey));
  // Link and unknown key drop out, while the repeated asset key counts twice: four keys give two
  // assets.
  EXPECT_EQ(VQStashedAssets({assetKey, linkKey, unknown, assetKey}).size(), 2);

  std::atomic<int> wrong{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto asset = VQStashedAsset(assetKey);
        auto storyNode = VQStashedStoryNode(nodeKey);
        if (!asset || asset->base().get() != movie->base().get())
          ++wrong;
        if (!storyNode || storyNode->base().get() != engineNode.get())
          ++wrong;
        if (VQStashedAsset(linkKey) || VQStashedAsset(unknown))
          ++wrong;
        VQSegmentModelPtr segment = VQSegmentModel::newWithAsset(asset);
        if (!segment || !(segment->end() > 0))
          ++wrong;
      }
    });
  // Meanwhile a new drag adds entries and the user changes the still length.
  for (int i = 0; !done && i < 2000; ++i) {
    stash.add(QVariant(i));
    // The value runs through 0 to 6, zero included. The workers' segments come from a movie, so
    // their length must stay positive whatever the still length is.
    VQDefaults::standard().setInteger(QStringLiteral("stillDuration"), i % 7);
  }
  // The workers have to be finished before the default is removed and the locals they capture by
  // reference go away.
  for (auto &w : workers)
    w.join();
  VQDefaults::standard().removeObjectForKey(QStringLiteral("stillDuration"));
  EXPECT_EQ(wrong.load(), 0);
}
