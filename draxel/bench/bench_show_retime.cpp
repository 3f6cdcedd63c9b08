// Moving a show with 20 timelines of 500 segments to a new frame rate
// (models made, retimed, assets rebuilt), against setting the rate and
// snapping the content of the same 20 models alone.

#include "document/VQDocument.h"
#include "library/VQEngineBridge.h"
#include "library/VQEngineDictBuilder.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "timeline_model/VQTimelineModel.h"

#include "../../vqbase/bench/paired_timing.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_storynode.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_track.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <vector>

namespace {
// Also fixes which asset slots are read back later: the scene assets must fill places 1 to 20 of
// the asset list.
constexpr int kTimelines = 20;
constexpr int kSegments = 500;

// The name doubles as the handle's string, so each asset in this benchmark needs a name of its
// own. The object may be null, as it is for the clip. The timescale starts at 30, so the first
// round's 24 is already a change of rate.
vq_sptr<zi_asset> levelAsset(const QString &name, const char *level, const vq_sptr<zi_instance> &object) {
  return zi_asset::create(zi_handle::create(VQEngineString(name)),
                          vq_dict_of({{zi_string::create("name"), VQEngineString(name)},
                                      {zi_string::create("level"), zi_string::create(level)},
                                      {zi_string::create("timescale"), zi_string::create("30")}}),
                          object);
}

// Segments cut at times off every common frame grid.
vq_sptr<zi_instance> sceneTimeline(const vq_sptr<zi_handle> &media) {
  std::vector<vq_sptr<zi_object>> segments;
  for (int i = 0; i < kSegments; ++i) {
    // Neighbours share their cut: segment 2 runs from 2.0274 to 3.0411, where segment 3 begins.
    // One step is 24.3288 frames at 24 and 25.3425 at 25, so the cuts drift across the grid
    // instead of repeating one offset.
    const double begin = i * 1.0137;
    const auto clip = zi_clip::create(media, 0.0, 60.0);
    // The last two numbers lie 1.0137 apart as well (1.035 - 0.0213), the same length as the
    // segment's span on the timeline.
    segments.push_back(zi_segment::create(clip, begin, begin + 1.0137, 0.0213, 1.035));
  }
  const auto track = zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}}));
  return zi_group::create(vq_dict_of({{zi_group::kLevelKey(), zi_string::create("Scene")},
                                      {zi_timeline::kTracksKey(), vq_array_of({track})}}));
}

void BM_ShowRetime(benchmark::State &state) {
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
  // static like the application itself. The static pointer also keeps a repeated call from making
  // a second application.
  static int argc = 1;
  static char name[] = "bench";
  static char *argv[] = {name, nullptr};
  static QApplication *app = [] {
    // Must be set before the constructor, which reads it to choose the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  (void)app;

  std::vector<vq_sptr<zi_asset>> assets;
  std::vector<vq_sptr<zi_storynode>> nodes;
  // The one clip that the segments of all timelines point to. It takes place 0 in the asset list.
  const auto media = levelAsset("clip", "Shot", nullptr);
  assets.push_back(media);
  const auto rootId = VQEngineString("root"), showId = VQEngineString("show");
  std::vector<vq_sptr<zi_string>> sceneIds;
  for (int i = 0; i < kTimelines; ++i) {
    const auto scene = levelAsset(QStringLiteral("Scene %1").arg(i), "Scene", sceneTimeline(media->_handle()));
    assets.push_back(scene);
    sceneIds.push_back(VQEngineString(QStringLiteral("scene-%1").arg(i)));
    // Each scene names the show as its parent, and the show node below lists the same ids as its
    // children, so both directions of the link agree.
    nodes.push_back(zi_storynode::create(sceneIds.back(), showId, vq_array_from(std::vector<vq_sptr<zi_string>>{}), scene->_handle()));
  }
  const auto show = levelAsset("Show", "Show", zi_group::create(zi_string::create("Show")));
  const auto root = levelAsset("Film", "Project", zi_group::create(zi_string::create("Project")));
  assets.push_back(show);
  assets.push_back(root);
  nodes.push_back(zi_storynode::create(showId, rootId, vq_array_from(sceneIds), show->_handle()));
  const auto rootNode = zi_storynode::create(rootId, nullptr, vq_array_from(std::vector<vq_sptr<zi_string>>{showId}), root->_handle());
  nodes.push_back(rootNode);
  const auto library =
      zi_library::create()->_replace_assets(vq_array_from(assets))->_with_nodes(vq_array_from(nodes))->_with_root(rootNode);

  VQDocument doc;
  doc.storyPtr()->setLibrary(VQLibrary::libraryWithLibrary(library, doc.sharedStory()));
  const VQStoryNodePtr showNode = doc.story()->library()->rootNode()->children().value(0);
  std::vector<VQTimelineModelPtr> models;
  const auto libraryObject = VQObject::newWithObject(library);
  // Place 0 is the clip, and the show and root follow the scenes, so 1 to kTimelines picks out
  // just the scenes. The models are made before the clock starts, which keeps their making out of
  // the reference time.
  for (int i = 1; i <= kTimelines; ++i)
    models.push_back(VQTimelineModel::newWithHandle(VQObject::newWithObject(assets[i]->_handle()), libraryObject));

  double subject = 0, reference = 0;
  int round = 0;
  for (auto _ : state) {
    // Round 0 takes 24, round 1 takes 25, round 2 takes 24 again. No round repeats the rate before
    // it, so there is a change of rate to carry out each time.
    const double rate = round++ % 2 ? 25.0 : 24.0;
    auto t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(doc.updateTimelineForNode(showNode, rate));
    subject += bench::seconds_since(t0);

    t0 = bench::clock_type::now();
    for (const auto &model : models) {
      // The rate has to be set first, since the content is then timed against it. The models are
      // kept from round to round, so later rounds start from content already timed at the other
      // rate.
      model->setTimescale(rate);
      benchmark::DoNotOptimize(model->updateContentTiming());
    }
    reference += bench::seconds_since(t0);
  }
  bench::report_pair(state, "updateTimelineForNode", subject, "setTimescaleAndContentTiming", reference, 1, 1e3, "ms");
}
// An even count gives both rates the same weight: three rounds at 24 and three at 25.
BENCHMARK(BM_ShowRetime)->Unit(benchmark::kMillisecond)->Iterations(6);
} // namespace
