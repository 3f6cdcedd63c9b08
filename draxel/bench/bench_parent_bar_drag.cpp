// One drag step at the parent bar's in handle with the parent track holding
// 1,000 segments: the parent editor's step (the ripple, the open model's
// parent range, the read-out and the notification) against the same ripple
// performed on the same parent model alone.

#include "../../vqbase/bench/paired_timing.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQLibraryFacade.h"
#include "story_view/VQParentBarView.h"
#include "story/VQStory.h"
#include "story_view/VQTimelineParentEditor.h"
#include "timeline/VQHandleView.h"
#include "timeline_model/VQEditingOperations.h"
#include "timeline_model/VQSegmentKinds.h"
#include "timeline_model/VQTimelineModel.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_track.h"

#include <QApplication>

#include <vector>
#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

// Also fixes which shot is opened: index kSegments / 2, here 500.
constexpr int kSegments = 1000;

// Plays both the view controller and the converter for the parent editor, with just the widgets
// and the scale a drag needs. The editor is given this object's address, so a Tab has to stay
// where it was constructed.
class Tab : public VQTimelineViewControllerProtocol, public VQTimelineConversion {
public:
  Tab() {
    view.resize(1000, 300);
    bar = new VQParentBarView(&view);
    // bar, in and out are children of view, which deletes them; the raw pointers below own
    // nothing.
    bar->setGeometry(100, 0, 800, 21);
    in = new VQHandleView(&view);
    out = new VQHandleView(&view);
    in->setGeometry(99, 0, 15, 300);
    out->setGeometry(300, 0, 15, 300);
    editor.timelineViewController = this;
    editor.converter = this;
  }
  VQParentEditing *parentEditor() override { return &editor; }
  QWidget *timelineView() override { return &view; }
  QWidget *parentInView() override { return in; }
  QWidget *parentOutView() override { return out; }
  QWidget *parentBarView() override { return bar; }
  VQLibraryFacade *libraryFacade() override { return facade.get(); }
  double timescale() override { return 25; }
  // Ten points make one second. The benchmark's own dx / 10 must agree with this, or the two sides
  // would ripple by different amounts.
  double lengthToDuration(double points) override { return points / 10; }
  QWidget view;
  VQParentBarView *bar;
  VQHandleView *in, *out;
  VQTimelineParentEditor editor;
  // Empty until the benchmark sets it, which it does before beginEditing.
  std::shared_ptr<VQLibraryFacade> facade;
};

struct Made {
  vq_sptr<zi_library> library;
  vq_sptr<zi_storynode> child;
};

// A scene whose timeline plays 1,000 shots of 10 seconds; the shot in the
// middle is the one opened.
Made makeLibrary() {
  std::vector<vq_sptr<zi_asset>> assets;
  std::vector<vq_sptr<zi_storynode>> nodes;
  std::vector<vq_sptr<zi_object>> segments;
  auto level = [](const QString &name, const char *lvl) {
    return vq_dict_of({{zi_string::create("name"), VQEngineString(name)}, {zi_string::create("level"), zi_string::create(lvl)}});
  };
  // The scene's node and its asset share this handle, which ties the node to the timeline made for
  // it below.
  const auto sceneHandle = zi_handle::create(VQEngineString("Scene"));
  auto scene = zi_storynode::create(nullptr, sceneHandle);
  vq_sptr<zi_storynode> middle;
  for (int i = 0; i < kSegments; ++i) {
    const QString name = QString("Shot %1").arg(i);
    // Each shot gets a timeline of its own: one track with one 10-second clip.
    const auto inner = zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(std::vector<vq_sptr<zi_object>>{
        zi_segment::create(zi_clip::create(zi_handle::create(VQEngineString(name + " take")), 0, 10), 0, 10)})}}));
    const auto own = zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(std::vector<vq_sptr<zi_object>>{inner})}}));
    const auto asset = zi_asset::create(zi_handle::create(VQEngineString(name)), level(name, "Shot"), own);
    assets.push_back(asset);
    auto node = zi_storynode::create(scene->_node_id(), asset->_handle());
    nodes.push_back(node);
    // _add_child returns the scene with the child added, so the result must be kept. For the same
    // reason scene joins nodes only after the loop, once it has all its children.
    scene = scene->_add_child(node->_node_id());
    // Segments lie end to end: shot 500, the one opened, runs from 5000 to 5010 s.
    segments.push_back(zi_segment::create(zi_clip::create(asset->_handle(), 0, 10), i * 10.0, i * 10.0 + 10));
    if (i == kSegments / 2) middle = node;
  }
  const auto track = zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}}));
  const auto timeline = zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(std::vector<vq_sptr<zi_object>>{track})}}));
  assets.push_back(zi_asset::create(sceneHandle, level("Scene", "Scene"), timeline));
  nodes.push_back(scene);
  auto library = zi_library::create()->_replace_assets(vq_array_from(assets))->_with_nodes(vq_array_from(nodes));
  return {library->_with_root(scene), middle};
}

void BM_ParentBarDragStep(benchmark::State &state) {
  const Made made = makeLibrary();
  Tab tab;
  tab.facade = VQLibraryFacade::newWithLibrary(VQObject::newWithObject(made.library));
  auto model = VQTimelineModel::newWithNode(VQObject::newWithObject(made.child), VQObject::newWithObject(made.library));
  // The middle of the in handle in the view's coordinates, (106, 149) with the geometry above.
  const QPointF press = QPointF(tab.in->mapTo(&tab.view, tab.in->rect().center()));
  tab.editor.beginEditing(model, press);
  // Without an edit under way the loop would time steps that do nothing, so the run is reported as
  // skipped.
  if (!tab.editor.isEditing()) {
    state.SkipWithError("no parent edit began");
    return;
  }
  // A second model of the parent timeline, so the reference ripple is performed apart from the
  // editor's.
  auto reference = VQTimelineModel::newWithNode(model->parentNodeObj(), VQObject::newWithObject(made.library));
  auto segment = VQSegmentsWithHandle(reference, model->nodeObject());
  // Read once before any ripple: each target is measured from the original start, as each drag
  // point is measured from press.
  const double bgn = segment->bgn();
  double subject = 0, alone = 0;
  int step = 0;
  for (auto _ : state) {
    // dx runs from -20 to 19 and then starts again at -20, so the in point moves between 2 s
    // before and 1.9 s after its start.
    const double dx = (step++ % 40) - 20; // back and forth, 2 s each way
    auto t0 = clock_type::now();
    tab.editor.performEditingWithEvent(press + QPointF(dx, 0));
    subject += seconds_since(t0);
    // Built between the two timed stretches, so that neither is charged for it.
    const auto info = VQTimelineEditingInfoObj::newWithName(VQTimelineEditingOperationRippleIn, segment, bgn + dx / 10);
    auto t1 = clock_type::now();
    reference->performEditingOperation(info);
    alone += seconds_since(t1);
  }
  bench::report_pair(state, "parent editor step", subject, "performEditingOperation", alone, 1, 1e6, "us");
}
BENCHMARK(BM_ParentBarDragStep)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
