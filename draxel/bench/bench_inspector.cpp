// The inspector on a clip whose graph holds 10 effect nodes with animated
// inputs. A new selection (mediator, selection info, the pane's rebuild and
// layout) against as many plain rows (QLabel + QLineEdit) built in a
// QFormLayout and laid out; a playhead step (timeChanged until the rows
// show the new values) against evaluating the same animated inputs through
// the graph (the context's _value_of).

#include "document/VQDocument.h"
#include "inspector/VQInspectorViewController.h"
#include "inspector/VQParamMediator.h"
#include "kit/VQOperationQueue.h"
#include "nodes/VQParamKeys.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_audio_gain.h"
#include "vqbase/vq_color_node.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_framing.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_storynode.h"
#include "vqbase/vq_transform.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_track.h"

#include "../../vqbase/bench/paired_timing.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_inspector";
  static char *argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication *app = new QApplication(argc, argv);
  (void)app;
}

vq_sptr<zi_animpin> animated(const vq_sptr<zi_string> &name, double from, double to) {
  std::vector<vq_sptr<zi_keyframe>> keys;
  for (const auto &[time, value] : {std::pair{0.0, from}, std::pair{60.0, to}}) {
    const double v = value;
    keys.push_back(zi_keyframe::create(time, zi_value::create(vq_type_float64, &v, 1), 1));
  }
  return zi_animpin::create(name, vq_array_from(keys), nullptr);
}

struct Scene {
  std::shared_ptr<VQDocument> doc;
  vq_sptr<zi_clip> clip;
  vq_sptr<zi_graph> graph;
  vq_sptr<zi_handle> timelineHandle;
  VQStoryNodePtr sceneNode;
  // Every animated input, as the graph feeds it.
  std::vector<vq_sptr<zi_vpin>> inputs;
};

// Film > Scene, whose timeline places one clip of a 10-node effect chain.
Scene makeScene() {
  Scene s;
  const char *classes[] = {"zi_color_node",  "zi_orientation_node", "zi_framing_node", "zi_xform_node",
                           "zi_color_node",  "zi_framing_node",     "zi_xform_node",   "zi_color_node",
                           "zi_xform_node",  "zi_audio_gain_node"};
  std::vector<vq_sptr<zi_node>> nodes;
  for (const char *className : classes)
    nodes.push_back(zi_node::create(zi_string::create(className)));
  vq_sptr<zi_mgraph> editing = zi_mgraph::create(vq_sptr<zi_pin>(nodes.back()));
  for (size_t i = 0; i + 1 < nodes.size(); ++i) {
    editing->_add_pin(nodes[i]);
    editing->_connect(nodes[i], nodes[i + 1]->_input_named(zi_string::create("sample")));
  }
  // Animated inputs: every transform's rotation and the gain.
  for (const vq_sptr<zi_node> &node : nodes) {
    const char *input = vq_query<zi_xform_node>(node) ? "rotation" : vq_query<zi_audio_gain_node>(node) ? "gain" : nullptr;
    if (!input)
      continue;
    const vq_sptr<zi_vpin> pin = node->_input_named(zi_string::create(input));
    const vq_sptr<zi_animpin> source = animated(zi_string::create(input), 0, 1);
    editing->_add_pin(source);
    editing->_connect(source, pin);
    s.inputs.push_back(pin);
  }
  s.graph = editing->_graph();

  auto asset = [](const char *name, const char *level, const char *type, const vq_sptr<zi_instance> &object) {
    const vq_sptr<zi_dict> meta = vq_dict_of({{zi_string::create("name"), zi_string::create(name)},
                                              {zi_string::create("level"), zi_string::create(level)},
                                              {zi_string::create("type"), zi_string::create(type)}});
    return zi_asset::create(zi_handle::create(zi_string::create(name)), meta, object);
  };
  const vq_sptr<zi_asset> media = asset("take", "Clip", "video", s.graph);
  s.clip = zi_clip::create(media->_handle(), s.graph, zi_string::create("video"), 0, 30);
  const auto segment = zi_segment::create(s.clip, 0, 30);
  const auto track = zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(std::vector<vq_sptr<zi_object>>{segment})}}));
  const auto timeline =
      zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(std::vector<vq_sptr<zi_object>>{track})}}));
  const vq_sptr<zi_asset> film = asset("Film", "Project", "", zi_group::create(zi_string::create("Project")));
  const vq_sptr<zi_asset> scene = asset("Scene", "Scene", "", timeline);
  s.timelineHandle = scene->_handle();
  const auto root = zi_storynode::create(nullptr, film->_handle());
  auto sceneNode = zi_storynode::create(root->_node_id(), scene->_handle());
  const auto takeNode = zi_storynode::create(sceneNode->_node_id(), media->_handle());
  sceneNode = sceneNode->_add_child(takeNode->_node_id());
  const auto rootNode = root->_add_child(sceneNode->_node_id());
  vq_sptr<zi_library> library =
      zi_library::create()->_replace_assets(vq_array_from(std::vector<vq_sptr<zi_asset>>{film, scene, media}));
  library = library->_with_nodes(vq_array_from(std::vector<vq_sptr<zi_storynode>>{rootNode, sceneNode, takeNode}));
  library = library->_with_root(rootNode);
  s.doc = std::make_shared<VQDocument>();
  s.doc->sharedStory()->setLibrary(VQLibrary::libraryWithLibrary(library, s.doc->sharedStory()));
  s.sceneNode = s.doc->story()->nodeWithNode(sceneNode, library);
  return s;
}

QVariantMap clipContext(const Scene &s, double time) {
  return {{"document", QVariant::fromValue(static_cast<QObject *>(s.doc.get()))},
          {"timelineHandle", VQVariantFromObject(VQObject::newWithObject(s.timelineHandle))},
          {"parentNode", QVariant::fromValue(s.sceneNode)},
          {"library", VQVariantFromObject(VQObject::newWithObject(s.doc->story()->library()->library()))},
          {"time", time},
          {"timescale", 30.0},
          {"clipOffset", 0.0}};
}

int rowCount(const QVariantMap &info) {
  int rows = 0;
  for (const QVariant &tab : info)
    if (tab.userType() == QMetaType::QVariantList)
      rows += int(tab.toList().size());
  return rows;
}

void BM_InspectorNewSelection(benchmark::State &state) {
  ensureApplication();
  const Scene s = makeScene();
  VQInspectorViewController pane;
  pane.view()->resize(460, 900);
  // The first selection fills the controls' cache, as the first click does.
  {
    const auto mediator = VQParamMediator::initWithClip(s.clip, clipContext(s, 0));
    pane.updateSelection(mediator->inspectorInfo(), mediator);
  }
  double subject = 0, reference = 0;
  int rows = 0;
  for (auto _ : state) {
    double t0 = bench::thread_seconds();
    const auto mediator = VQParamMediator::initWithClip(s.clip, clipContext(s, 0));
    const QVariantMap info = mediator->inspectorInfo();
    pane.updateSelection(info, mediator);
    // The previous selection's groups go too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    subject += bench::thread_seconds() - t0;
    rows = rowCount(info);

    t0 = bench::thread_seconds();
    auto plain = std::make_unique<QWidget>();
    auto *form = new QFormLayout(plain.get());
    for (int i = 0; i < rows; ++i) {
      auto *field = new QLineEdit;
      field->setText(QString::number(i));
      form->addRow(new QLabel(QStringLiteral("Row %1").arg(i)), field);
    }
    plain->resize(440, 900);
    form->activate();
    // As the inspector's rows, the plain rows go when the next ones come.
    plain.reset();
    reference += bench::thread_seconds() - t0;
  }
  state.counters["rows"] = rows;
  bench::report_pair(state, "selection", subject, "qformlayout_rows", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_InspectorNewSelection)->Unit(benchmark::kMillisecond);

// As the program waits for a result from another thread: in its event loop,
// asleep until the result's event wakes it.
void runEventLoopUntil(const std::function<bool()> &done) {
  while (!done())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double median(std::vector<double> samples) {
  if (samples.empty())
    return 0;
  const auto middle = samples.begin() + std::ptrdiff_t(samples.size() / 2);
  std::nth_element(samples.begin(), middle, samples.end());
  return *middle;
}

void BM_InspectorPlayheadStep(benchmark::State &state) {
  ensureApplication();
  const Scene s = makeScene();
  VQInspectorViewController pane;
  const auto mediator = VQParamMediator::initWithClip(s.clip, clipContext(s, 0));
  pane.updateSelection(mediator->inspectorInfo(), mediator);
  const vq_sptr<zi_context> root = zi_context::create(s.doc->story()->library()->library(), 0, nullptr);
  // What a step sent through a queue would add: an empty operation on a
  // queue like the inspector's, then an empty one on the main queue.
  VQOperationQueue handoff(QStringLiteral("Hand-off"), 1);
  double subject = 0, subjectWall = 0, subjectCpu = 0, reference = 0, handoffOnly = 0, workOnly = 0,
         evaluateOnly = 0, applyOnly = 0, time = 0;
  std::vector<double> stepSamples, handoffSamples;
  int queuedSteps = 0;
  for (auto _ : state) {
    const auto h0 = bench::clock_type::now();
    bool delivered = false;
    handoff.addOperation([&delivered] { VQOperationQueue::mainQueue().addOperation([&delivered] { delivered = true; }); });
    runEventLoopUntil([&] { return delivered; });
    handoffSamples.push_back(bench::seconds_since(h0));
    handoffOnly += handoffSamples.back();

    // The step's own work, on this thread: evaluating the rows and applying them.
    const double w0 = bench::thread_seconds();
    mediator->setTime(time + 0.5 / 30);
    const VQInspectorTimeStep rows = mediator->updatedTimeValues();
    const double w1 = bench::thread_seconds();
    pane.showTimeStep(rows);
    const double w2 = bench::thread_seconds();
    workOnly += w2 - w0;
    evaluateOnly += w1 - w0;
    applyOnly += w2 - w1;

    time += 1.0 / 30;
    // Until the rows show the new time: this thread's time, as the reference
    // counts it, and for a step the pane sends to its queue also the wait for
    // the queue and the main queue's turn. Wall time and the CPU time of
    // every thread beside it.
    const auto t0 = bench::clock_type::now();
    const double p0 = bench::process_seconds();
    const double c0 = bench::thread_seconds();
    pane.timeChanged(time);
    double step = bench::thread_seconds() - c0;
    if (pane.queuedTimeSteps() > 0) {
      ++queuedSteps;
      const auto q0 = bench::clock_type::now();
      runEventLoopUntil([&] { return pane.queuedTimeSteps() == 0; });
      step += bench::seconds_since(q0);
    }
    subjectCpu += bench::process_seconds() - p0;
    subject += step;
    stepSamples.push_back(step);
    subjectWall += bench::seconds_since(t0);

    const double r0 = bench::thread_seconds();
    const vq_sptr<zi_context> at = root->_with_time(time)->_with_evaluator(s.graph);
    for (const vq_sptr<zi_vpin> &input : s.inputs)
      benchmark::DoNotOptimize(at->_value_of(input.get()));
    reference += bench::thread_seconds() - r0;
  }
  const double perStep = 1e3 / double(state.iterations());
  state.counters["animated_inputs"] = double(s.inputs.size());
  state.counters["queued_steps"] = queuedSteps;
  state.counters["wall_speed_vs_graph_value_of"] = subjectWall > 0 ? reference / subjectWall : 0;
  // A loaded machine's rare long waits for a core weigh on the means; the
  // medians are the typical step.
  state.counters["playhead_step_median_ms"] = median(stepSamples) * 1e3;
  state.counters["median_speed_vs_graph_value_of"] =
      stepSamples.empty() ? 0 : reference / double(state.iterations()) / median(stepSamples);
  state.counters["handoff_only_ms"] = handoffOnly * perStep;
  state.counters["handoff_median_ms"] = median(handoffSamples) * 1e3;
  // The CPU time of all threads (the main thread and the inspector's) over a
  // step, against its own work: what the hand-off costs in cycles rather
  // than in waiting, the threads' bounded watches for each other included.
  state.counters["step_cpu_ms"] = subjectCpu * perStep;
  state.counters["work_only_ms"] = workOnly * perStep;
  state.counters["rows_read_ms"] = evaluateOnly * perStep;
  state.counters["rows_shown_ms"] = applyOnly * perStep;
  // The step's own work against the engine reads, without the thread hand-off.
  state.counters["work_speed_vs_graph_value_of"] = workOnly > 0 ? reference / workOnly : 0;
  bench::report_pair(state, "playhead_step", subject, "graph_value_of", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_InspectorPlayheadStep)->Unit(benchmark::kMillisecond);

} // namespace
