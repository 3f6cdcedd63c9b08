// One transform drag step of the viewer's on-screen control over a timeline
// of 500 clips (the event to the preview frame handed to the player) against
// the same edit by engine calls alone: the translation pin linked into the
// clip's graph, the clip's graph replaced in the timeline, the asset added
// to the library.

#include "../../vqbase/bench/paired_timing.h"
#include "document/VQFrameRequests.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQObject.h"
#include "viewer/VQOSCGraph.h"
#include "viewer/VQPlayerOSCEdits.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerTransformOSC.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_mclip.h"
#include "vqtimeline/vq_mtimeline.h"
#include "vqtimeline/vq_mtrack.h"

#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

// Builds a one-track timeline, hands it to a player pane and starts a drag on the pane's transform
// control. Each iteration then times one mouseDragged() call and, separately, the engine calls
// that make the same move by hand. The pane must have its library, frame info and selection, and
// the control its view transform, before mouseDown() can begin the edit that the drag steps
// continue.
constexpr int kClips = 500;

QVariant wrap(const vq_sptr<zi_object> &object) { return QVariant::fromValue(VQObject::newWithObject(object)); }

void BM_TransformDragStep(benchmark::State &state) {
  const vq_sptr<zi_mtrack> track = zi_mtrack::create();
  vq_sptr<zi_clip> middle;
  for (int i = 0; i < kClips; ++i) {
    // Keeps the clip _append_clip returns, which the later searches and replacements in the track
    // are given.
    const vq_sptr<zi_clip> clip = track->_append_clip(
        zi_clip::create(zi_handle::create(), zi_asset_loader::default_graph(), nullptr, 0.0, 2.0), 2.0);
    if (i == kClips / 2) middle = clip;
  }
  const vq_sptr<zi_mtimeline> made = zi_mtimeline::create(zi_timeline::create(vq_dict_of({})));
  made->_add_track(track->_track());
  const vq_sptr<zi_timeline> timeline = made->_timeline();
  const vq_sptr<zi_handle> handle = zi_handle::create(zi_string::create("Scene"));
  const vq_sptr<zi_library> library = zi_library::create()->_add_asset(zi_asset::create(handle, nullptr, timeline));
  const double time = kClips; // inside the middle clip
  // With clips of 2 seconds, clip 250 covers 500 to 502, so 500.5 falls inside it and not on its
  // edge.
  const vq_sptr<zi_context> context = zi_context::create(library, time + 0.5, nullptr);

  VQPlayerViewController pane(nullptr, true);
  pane.libraryDidChange({VQLibraryDidChangeNotification, nullptr, {}, {{"VQObject", wrap(library)}}});
  pane.setFrameInfo({{VQInfoPin, wrap(timeline)}, {VQInfoContext, wrap(context)}, {VQInfoHandle, wrap(handle)}});
  pane.setSelection(VQObject::newWithObject(middle));
  VQPlayerOSCEdits::forPane(&pane)->enable2DMode();
  VQViewerTransformOSC *control = VQPlayerOSCEdits::forPane(&pane)->transformOSC();
  // Maps a point (x, y) to (200x + 800, 200y + 450). The region below is centred on the same (800,
  // 450).
  control->setViewTransform(QTransform(200, 0, 0, 200, 800, 450));
  control->setViewerROI(QRectF(445, 250, 710, 400));
  control->show();
  control->updateTransform();
  // Mapped through the control's own transform, so it has to come after updateTransform().
  const QPointF press = control->transform().map(QPointF(0.3, 0.3));
  if (!control->mouseDown({press, 1})) {
    state.SkipWithError("no edit began");
    return;
  }
  const vq_sptr<zi_graph> clipGraph = middle->_graph();
  const vq_sptr<zi_xform_node> node = findXformNode(clipGraph, 0);
  double subject = 0, alone = 0;
  int step = 0;
  for (auto _ : state) {
    // Runs from -20 to 19 and wraps, so each event differs from the one before it. The offset is
    // added to the press point, not to the last position, which keeps the drag within 20 pixels.
    const double dx = (step++ % 40) - 20;
    auto t0 = clock_type::now();
    control->mouseDragged({press + QPointF(dx, 1), 1});
    subject += seconds_since(t0);

    auto t1 = clock_type::now();
    const vq_sptr<zi_mgraph> editing = zi_mgraph::create(clipGraph);
    // Divides by the view scale of 200 to turn pixels into the pin's units: dx = 10 gives 0.05,
    // and the vertical pixel gives 0.005.
    const double xy[2] = {dx / 200, 0.005};
    editing->_connect(zi_vpin::create(zi_xform_node::kTranslationKey(), zi_value::create(vq_type_float64, xy, 2)),
                      node->_translation_pin());
    // The change travels outwards: graph into clip, clip into track, track into timeline, timeline
    // into library. Each step takes the finished result of the one before, so the order cannot
    // change.
    const vq_sptr<zi_mtimeline> copy = zi_mtimeline::create(timeline);
    const vq_sptr<zi_track> holder = copy->_track_for_clip(middle);
    const vq_sptr<zi_mclip> mclip = zi_mclip::create(middle);
    mclip->_set_graph(editing->_graph());
    const vq_sptr<zi_mtrack> mtrack = zi_mtrack::create(holder);
    mtrack->_replace_clip_dict(middle, mclip->_clip());
    copy->_replace_track(holder, mtrack->_track());
    // Uses the handle the scene was first added under, and starts from the unedited library at
    // each step.
    const vq_sptr<zi_library> edited = library->_add_asset(zi_asset::create(handle, nullptr, copy->_timeline()));
    benchmark::DoNotOptimize(edited);
    alone += seconds_since(t1);
  }
  bench::report_pair(state, "transform drag step", subject, "engine calls", alone, 1, 1e6, "us");
}
BENCHMARK(BM_TransformDragStep)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
