// Clip views in the real timeline tab over a movie (one colour per second
// with a tone) and a WAV imported at test time: thumbnails and waveforms
// arrive for the clips that show, and what the tab draws matches the movie.
// With VQ_SAVE_CLIP_VIEW_PROJECT set to a folder, the media and the project
// are written there for a look at the program.

#include "clip_view_test_support.h"
#include "document_test_support.h"
#include "library_fixtures.h"
#include "timeline_model_fixtures.h"

#include "clip_view/VQSegmentViewController.h"
#include "document/VQDocument.h"
#include "library/VQAsset.h"
#include "library/VQAssetGraphs.h"
#include "nodes/VQNode.h"
#include "viewer/VQOSCGraph.h"
#include "document/VQProjectPackage.h"
#include "document/VQProjectSettings.h"
#include "kit/VQDocumentRegistry.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQPackageStore.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQMediaAssets.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "theme/VQStringAdditions.h"
#include "timeline_editor/VQDelayedCalls.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "ui/VQTabView.h"

#include "vqbase/vq_color_node.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_mtimeline.h"
#include "vqtimeline/vq_mtrack.h"
#include "vqtimeline/vq_track.h"

#include <QApplication>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using cvfix::ClipViewProject;

const auto dominant = cvfix::dominantPrimary;

// The movie clip made grey (saturation 0) through the library, as the
// inspector edits a clip: a new graph in the clip, the scene's timeline
// posted as one asset update.
bool makeMovieClipGrey(ClipViewProject &p) {
  const VQTimelineModelPtr model = p.tab->representedObject();
  const VQSegmentModelPtr segment = p.segmentOf(0);
  const vq_sptr<zi_clip> clip = vq_query<zi_clip>(segment->pin()->base());
  const vq_sptr<zi_library> lib = vq_query<zi_library>(segment->libraryObject()->base());
  const vq_sptr<zi_graph> graph = clip->_graph() ? clip->_graph() : VQAssetGraph(lib->_asset(clip->_handle()));
  const vq_sptr<zi_color_node> colour = findGraphNode<zi_color_node>(graph, 0);
  const double grey = 0;
  const vq_sptr<zi_graph> edited =
      VQNode::updateGraph(graph, colour, zi_color_node::kSaturationKey(), zi_value::create(vq_type_float64, &grey, 1),
                          zi_context::create(lib, 0, nullptr));
  const vq_sptr<zi_timeline> timeline = model->_timeline();
  const vq_sptr<zi_track> track = timeline ? timeline->_track_for_clip(clip) : nullptr;
  if (!edited || !track)
    return false;
  const vq_sptr<zi_mtrack> mtrack = zi_mtrack::create(track);
  const vq_sptr<zi_mtimeline> mtimeline = zi_mtimeline::create(timeline);
  mtrack->_replace_clip_dict(clip, zi_clip::create(clip->_dict()->_merge(vq_dict_of({{zi_clip::kGraphKey(), edited}}))));
  mtimeline->_replace_track(track, mtrack->_track());
  const vq_sptr<zi_handle> handle = vq_query<zi_handle>(model->handleObject()->base());
  const vq_sptr<zi_asset> old = lib->_asset(handle);
  const vq_sptr<zi_asset> asset = zi_asset::create(handle, old ? old->_meta() : nullptr, mtimeline->_timeline());
  p.doc->updateAssets({{"AssetList", QVariantList{VQVariantFromObject(VQAsset::assetWithAsset(asset))}},
                       {"title", "saturation changed"},
                       {"changeType", "pinChanged"},
                       {"updateType", "clickEvent"}});
  return true;
}

// The centre pixels of the delivered tiles wholly inside the view.
std::vector<QRgb> tileCentres(VQSegmentViewController *c) {
  std::vector<QRgb> centres;
  VQSegmentThumbnails *tiles = c->thumbnails();
  for (const VQSegmentThumbnailPtr &t : tiles->thumbnails())
    if (!t->image.isNull() && t->time >= 0 && tiles->viewRectForThumbnail(*t).left() >= 0)
      centres.push_back(t->image.pixel(t->image.width() / 2, t->image.height() / 2));
  return centres;
}

bool isGrey(QRgb c) { return std::abs(qRed(c) - qGreen(c)) < 12 && std::abs(qGreen(c) - qBlue(c)) < 12; }

} // namespace

TEST(ClipViewTab, MovieAndToneClipsShowTheirThumbnailsAndWaveforms) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  VQSegmentViewController *movie = p.controllerOf(0);
  VQSegmentViewController *tone = p.controllerOf(1);
  ASSERT_TRUE(movie && tone);
  ASSERT_TRUE(spinUntil([&] {
    return ClipViewProject::delivered(movie->thumbnails()->thumbnails()) &&
           ClipViewProject::delivered(movie->thumbnails()->audioThumbnails()) &&
           ClipViewProject::delivered(tone->thumbnails()->audioThumbnails());
  }));
  // The sound clip has no pictures: its waveform fills the strip.
  EXPECT_FALSE(ClipViewProject::delivered(tone->thumbnails()->thumbnails()));

  // Let every visible tile arrive, then compare the picture strip with the movie.
  VQSegmentThumbnails *tiles = movie->thumbnails();
  ASSERT_TRUE(spinUntil([&] {
    const QRectF visible = tiles->visibleRect();
    for (const VQSegmentThumbnailPtr &t : tiles->thumbnails())
      if (tiles->viewRectForThumbnail(*t).intersects(visible) && t->image.isNull())
        return false;
    return true;
  }));
  VQSegmentView *view = movie->segmentView();
  const QImage shot = view->grab().toImage();
  const double ratio = shot.width() / double(view->width());
  int checked = 0;
  for (const VQSegmentThumbnailPtr &t : tiles->thumbnails()) {
    const QRectF r = tiles->viewRectForThumbnail(*t);
    const double frac = t->time - std::floor(t->time);
    if (t->time < 0 || r.left() < 0 || r.right() > view->width() || frac < 0.05 || frac > 0.95)
      continue;
    // Above the waveform's third, below the title bar.
    const QPoint at(int(r.center().x() * ratio), int((view->height() * 0.45) * ratio));
    EXPECT_EQ(dominant(shot.pixel(at)), "rgb"[std::clamp(int(t->time), 0, 2)]) << t->time;
    ++checked;
  }
  EXPECT_GE(checked, 3);

  if (p.keepsItsFiles()) {
    EXPECT_TRUE(p.save());
  }
}

TEST(ClipViewTab, APictureFormatChangeRebuildsTheTilesOnce) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  VQSegmentViewController *movie = p.controllerOf(0);
  ASSERT_TRUE(movie);
  ASSERT_TRUE(spinUntil([&] { return ClipViewProject::delivered(movie->thumbnails()->thumbnails()); }));
  EXPECT_NEAR(movie->segmentView()->thumbnailAspectRatio(), 16.0 / 9.0, 1e-9);
  const VQSegmentThumbnailPtr before = movie->thumbnails()->thumbnails().first();
  QVariantMap settings = p.doc->projectSettings()->dict();
  settings.insert(kVQProjectVideoFormat, VQAdditions::videoResolutionWithSize(640, 480));
  p.doc->setProjectSettings(VQProjectSettings::initWithSettings(settings));
  VQNotificationCenter::defaultCenter().post(VQProjectSettingsDidChangeNotification, nullptr);
  EXPECT_NEAR(movie->segmentView()->thumbnailAspectRatio(), 4.0 / 3.0, 1e-9);
  EXPECT_TRUE(movie->thumbnails()->thumbnails().isEmpty()); // dropped, laid out after this event
  ASSERT_TRUE(spinUntil([&] { return ClipViewProject::delivered(movie->thumbnails()->thumbnails()); }));
  const VQSegmentThumbnailPtr rebuilt = movie->thumbnails()->thumbnails().first();
  EXPECT_NE(rebuilt, before);
  EXPECT_NEAR(rebuilt->width, std::floor(4.0 / 3.0 * movie->segmentView()->thumbnailSize().height()), 1e-9);
  // The same format again changes nothing.
  VQNotificationCenter::defaultCenter().post(VQProjectSettingsDidChangeNotification, nullptr);
  EXPECT_EQ(movie->thumbnails()->thumbnails().first(), rebuilt);
}

TEST(ClipViewTab, AClipsNewGraphRefreshesThePicturesItShows) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  VQSegmentViewController *movie = p.controllerOf(0);
  ASSERT_TRUE(movie);
  ASSERT_TRUE(spinUntil([&] { return tileCentres(movie).size() >= 3; }));
  for (QRgb c : tileCentres(movie))
    ASSERT_NE(dominant(c), '?') << "coloured before the edit";
  const VQSegmentThumbnailList before = movie->thumbnails()->thumbnails();

  ASSERT_TRUE(makeMovieClipGrey(p));
  // The same box for the same clip: the tiles stay laid out and are asked again.
  ASSERT_EQ(p.controllerOf(0), movie);
  EXPECT_EQ(movie->thumbnails()->thumbnails(), before);
  EXPECT_TRUE(spinUntil([&] {
    const std::vector<QRgb> centres = tileCentres(movie);
    return centres.size() >= 3 && std::all_of(centres.begin(), centres.end(), isGrey);
  })) << "the tiles still show the clip's old picture";
}
