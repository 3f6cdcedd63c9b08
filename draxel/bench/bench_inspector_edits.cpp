// Inspector edits on a clip of a timeline of 10 tracks x 1,000 segments.
//
// A slider step: the control's change event through the pane, the mediator,
// the document's install and the pane's refreshed values, as the first step
// of a gesture (with its undo snapshot) and as a drag step; against the same
// library edit alone (the node input set with VQNode::updateGraph, the clip,
// track, timeline and asset written back and installed with
// VQLibrary::replaceAssets).
//
// A "Duration" edit through modifyClip against the bare zi_mtrack and
// zi_mtimeline edit with its new timeline asset.

#include "document/VQDocument.h"
#include "inspector/VQInspectorViewController.h"
#include "inspector/VQParamMediator.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "nodes/VQEventValues.h"
#include "nodes/VQNode.h"
#include "story/VQStory.h"
#include "ui/VQTabView.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_color_node.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_storynode.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_mtimeline.h"
#include "vqtimeline/vq_mtrack.h"
#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_track.h"

#include "../../vqbase/bench/paired_timing.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <vector>

namespace {
constexpr int kTracks = 10;
constexpr int kSegments = 1000;

void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_inspector_edits";
  static char *argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication *app = new QApplication(argc, argv);
  (void)app;
}

vq_sptr<zi_asset> makeAsset(const QString &name, const char *level, const vq_sptr<zi_instance> &object) {
  const vq_sptr<zi_dict> meta = vq_dict_of({{zi_string::create("name"), VQEngineString(name)},
                                            {zi_string::create("level"), zi_string::create(level)},
                                            {zi_string::create("type"), zi_string::create("video")}});
  return zi_asset::create(zi_handle::create(VQEngineString(name)), meta, object);
}

struct Project {
  std::shared_ptr<VQDocument> doc;
  vq_sptr<zi_handle> timelineHandle;
  VQStoryNodePtr sceneNode;
  vq_sptr<zi_clip> clip; // track 5, segment 500
};

// Film > Scene, whose timeline holds 10 tracks of 1,000 clips, each of its
// own media asset and effect graph; the edited clip's take is a node of the scene.
Project makeProject() {
  Project p;
  std::vector<vq_sptr<zi_asset>> assets;
  std::vector<vq_sptr<zi_object>> tracks;
  const vq_sptr<zi_graph> graph = zi_asset_loader::default_graph();
  for (int t = 0; t < kTracks; ++t) {
    std::vector<vq_sptr<zi_object>> segments;
    for (int s = 0; s < kSegments; ++s) {
      const vq_sptr<zi_asset> media = makeAsset(QStringLiteral("take %1-%2").arg(t).arg(s), "Clip", graph);
      assets.push_back(media);
      const vq_sptr<zi_clip> clip = zi_clip::create(media->_handle(), graph, zi_string::create("video"), 0, 2);
      segments.push_back(zi_segment::create(clip, s * 2.0, s * 2.0 + 2));
      if (t == kTracks / 2 && s == kSegments / 2)
        p.clip = clip;
    }
    tracks.push_back(zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}})));
  }
  const auto timeline = zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(tracks)}}));
  const vq_sptr<zi_asset> film = makeAsset("Film", "Project", zi_group::create(zi_string::create("Project")));
  const vq_sptr<zi_asset> scene = makeAsset("Scene", "Scene", timeline);
  assets.push_back(film);
  assets.push_back(scene);
  p.timelineHandle = scene->_handle();
  const auto root = zi_storynode::create(nullptr, film->_handle());
  auto sceneNode = zi_storynode::create(root->_node_id(), scene->_handle());
  // The edited clip's take is a node of the scene, as a placed take is, so its
  // rows are built the whole way.
  const auto takeNode = zi_storynode::create(sceneNode->_node_id(), p.clip->_handle());
  sceneNode = sceneNode->_add_child(takeNode->_node_id());
  vq_sptr<zi_library> library = zi_library::create()->_replace_assets(vq_array_from(assets));
  library = library->_with_nodes(
      vq_array_from(std::vector<vq_sptr<zi_storynode>>{root->_add_child(sceneNode->_node_id()), sceneNode, takeNode}));
  library = library->_with_root(library->_node(root->_node_id()));
  p.doc = std::make_shared<VQDocument>();
  p.doc->sharedStory()->setLibrary(VQLibrary::libraryWithLibrary(library, p.doc->sharedStory()));
  p.sceneNode = p.doc->story()->nodeWithNode(sceneNode, library);
  return p;
}

QVariantMap clipContext(const Project &p) {
  return {{"document", QVariant::fromValue(static_cast<QObject *>(p.doc.get()))},
          {"timelineHandle", VQVariantFromObject(VQObject::newWithObject(p.timelineHandle))},
          {"parentNode", QVariant::fromValue(p.sceneNode)},
          {"time", 1001.0},
          {"timescale", 30.0},
          {"clipOffset", -1000.0}};
}

vq_sptr<zi_timeline> currentTimeline(const Project &p) {
  const vq_sptr<zi_asset> asset = p.doc->story()->library()->base()->_asset(p.timelineHandle);
  return vq_query<zi_timeline>(asset->_object());
}

vq_sptr<zi_clip> currentClip(const Project &p) {
  const vq_sptr<zi_array> clips = currentTimeline(p)->_clips_for_handle(p.clip->_handle());
  return vq_query<zi_clip>(clips->_element(0));
}

// The library edit alone: the saturation set in the clip's graph, written back
// through copies of its track and timeline into the scene's asset, installed.
void libraryEditAlone(const Project &p, double value) {
  VQLibrary &library = *p.doc->story()->library();
  const vq_sptr<zi_library> base = library.base();
  const vq_sptr<zi_timeline> timeline = currentTimeline(p);
  const vq_sptr<zi_clip> clip = currentClip(p);
  const vq_sptr<zi_graph> graph = clip->_graph();
  vq_sptr<zi_node> edited;
  const vq_sptr<zi_array> pins = graph->_pins();
  for (uint64_t i = 0; !edited && i < pins->_count(); ++i)
    if (vq_query<zi_color_node>(pins->_element(i)))
      edited = vq_query<zi_node>(pins->_element(i));
  const vq_sptr<zi_context> context = zi_context::create(base, vq_timestamp(1.0), nullptr);
  const vq_sptr<zi_graph> changed = VQNode::updateGraph(graph, edited, zi_color_node::kSaturationKey(), VQDouble(value), context);
  const vq_sptr<zi_dict> entry = vq_dict_of({{zi_clip::kGraphKey(), changed}});
  const vq_sptr<zi_track> track = timeline->_track_for_clip(clip);
  const vq_sptr<zi_mtrack> mtrack = zi_mtrack::create(track);
  const vq_sptr<zi_mtimeline> mtimeline = zi_mtimeline::create(timeline);
  mtrack->_replace_clip_dict(clip, zi_clip::create(clip->_dict()->_merge(entry)));
  mtimeline->_replace_track(track, mtrack->_track());
  const vq_sptr<zi_asset> old = base->_asset(p.timelineHandle);
  const vq_sptr<zi_asset> asset = zi_asset::create(p.timelineHandle, old->_meta(), mtimeline->_timeline());
  library.replaceAssets(vq_array_from(std::vector<vq_sptr<zi_object>>{asset}), nullptr);
}

void sliderStep(benchmark::State &state, const char *updateType) {
  ensureApplication();
  const Project p = makeProject();
  // The reference edits a project of its own: each side then starts every
  // step from the timeline its own previous step installed.
  const Project bare = makeProject();
  VQInspectorViewController pane;
  pane.setDocument(p.doc.get());
  pane.view()->resize(460, 900);
  const auto mediator = VQParamMediator::initWithClip(p.clip, clipContext(p));
  pane.updateSelection(mediator->inspectorInfo(), mediator);
  // The control sits on the FX tab: the pane stamps its events with it.
  for (const VQTabViewItemRef &tab : pane.tabView()->tabViewItems())
    if (tab->identifier().toString() == QLatin1String("FX"))
      pane.tabView()->selectTabViewItem(tab);
  double subject = 0, reference = 0, editOnly = 0, value = 0.5;
  for (auto _ : state) {
    value = value > 1.5 ? 0.5 : value + 0.01;
    const QVariantMap event{{"tab", "FX"}, {"name", "saturation"}, {"value", value}, {"parentName", "zi_color_node"},
                            {"updateType", updateType}};
    double t0 = bench::thread_seconds();
    pane.valueChanged(event, nullptr);
    subject += bench::thread_seconds() - t0;

    // The breakdown: the mediator's part of the step, nothing installed.
    t0 = bench::thread_seconds();
    benchmark::DoNotOptimize(pane.mediator()->modifyEffect(event));
    editOnly += bench::thread_seconds() - t0;

    t0 = bench::thread_seconds();
    libraryEditAlone(bare, value);
    reference += bench::thread_seconds() - t0;
  }
  state.counters["segments"] = kTracks * kSegments;
  state.counters["mediator_edit_ms"] = editOnly / double(state.iterations()) * 1e3;
  bench::report_pair(state, "slider_step", subject, "library_edit", reference, 1, 1e3, "ms");
}

void BM_InspectorSliderClickStep(benchmark::State &state) { sliderStep(state, "clickEvent"); }
BENCHMARK(BM_InspectorSliderClickStep)->Unit(benchmark::kMillisecond);

void BM_InspectorSliderDragStep(benchmark::State &state) { sliderStep(state, "dragEvent"); }
BENCHMARK(BM_InspectorSliderDragStep)->Unit(benchmark::kMillisecond);

void BM_InspectorClipDuration(benchmark::State &state) {
  ensureApplication();
  const Project p = makeProject();
  const auto mediator = VQParamMediator::initWithClip(p.clip, clipContext(p));
  const vq_sptr<zi_timeline> timeline = currentTimeline(p);
  const vq_sptr<zi_clip> clip = currentClip(p);
  const vq_sptr<zi_library> base = p.doc->story()->library()->base();
  double subject = 0, reference = 0, value = 1;
  for (auto _ : state) {
    value = value > 1.9 ? 1 : value + 0.01;
    double t0 = bench::thread_seconds();
    benchmark::DoNotOptimize(mediator->modifyClip(clip, QStringLiteral("Duration"), value));
    subject += bench::thread_seconds() - t0;

    t0 = bench::thread_seconds();
    const vq_sptr<zi_track> track = timeline->_track_for_clip(clip);
    const vq_sptr<zi_mtrack> mtrack = zi_mtrack::create(track);
    const vq_sptr<zi_segment> segment = track->_segment_for_clip(clip);
    const double b = segment->_begin(), i = segment->_src_in();
    mtrack->_replace_segment(segment, zi_segment::create(clip, b, b + value, i, i + value));
    mtrack->_replace_clip_dict(clip, clip);
    const vq_sptr<zi_mtimeline> mtimeline = zi_mtimeline::create(timeline);
    mtimeline->_replace_track(track, mtrack->_track());
    const vq_sptr<zi_asset> old = base->_asset(p.timelineHandle);
    benchmark::DoNotOptimize(zi_asset::create(p.timelineHandle, old->_meta(), mtimeline->_timeline()));
    reference += bench::thread_seconds() - t0;
  }
  bench::report_pair(state, "modify_clip", subject, "mtrack_edit", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_InspectorClipDuration)->Unit(benchmark::kMillisecond);

} // namespace
