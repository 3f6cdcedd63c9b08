// Node wrappers against the engine doing the same reads and edits alone:
// a pin's value and keyframe state on 1,000 keys; the inspector records of a
// clip's colour, transform, framing and title at each playhead step; and a
// run edit of a title of 500 style runs.

#include "document/VQDocument.h"
#include "document/VQProjectSettings.h"
#include "library/VQLibrary.h"
#include "nodes/VQColorNode.h"
#include "nodes/VQFramingNode.h"
#include "nodes/VQNode.h"
#include "nodes/VQPin.h"
#include "nodes/VQTextNode.h"
#include "nodes/VQXformNode.h"
#include "story/VQStory.h"

#include "../../vqbase/bench/paired_timing.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_text.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {
using G = zi_text_generator;

// Times node wrappers in pairs: within one iteration the wrapper's work adds to subject and the
// bare engine work to reference, both in thread time, and bench::report_pair gets the two sums.
// The pin benchmark reads one long animated pin, while the inspector benchmark reads an
// AnimatedTitle, whose inputs get their keys from animated(). Edits follow one pattern throughout:
// make a zi_mgraph from a graph, connect a pin, take the result from _graph(). The two benchmarks
// that build a VQDocument call ensureApplication() first, so that a QCoreApplication exists before
// the document does.
void ensureApplication() {
  // These are static because QCoreApplication keeps using argc and argv after its constructor
  // returns, so they must live as long as the application.
  static int argc = 1;
  static char name[] = "bench_node_params";
  static char *argv[] = {name, nullptr};
  // Built on the first call and never deleted, so a second benchmark reuses the one instance Qt
  // allows in a process.
  static QCoreApplication *app = new QCoreApplication(argc, argv);
  (void)app;
}

vq_sptr<zi_value> doubles(std::initializer_list<double> values) {
  return zi_value::create(vq_type_float64, values.begin(), values.size());
}

// Linear keys every second, values of n components.
vq_sptr<zi_animpin> animated(const char *name, int keys, int components) {
  std::vector<vq_sptr<zi_keyframe>> made;
  for (int k = 0; k < keys; ++k) {
    // Every component of key k holds the same number: key 6 gets 0.6, key 7 drops back to 0 and
    // key 8 gets 0.1. Neighbouring keys always differ, so no segment between two keys is flat.
    std::vector<double> v(size_t(components), double(k % 7) * 0.1);
    made.push_back(zi_keyframe::create(k, zi_value::create(vq_type_float64, v.data(), v.size()), 1));
  }
  return zi_animpin::create(zi_string::create(name), vq_array_from(made), nullptr);
}

void BM_PinValueAndKeyFrame(benchmark::State &state) {
  const vq_sptr<zi_animpin> pin = animated("gain", 1000, 1);
  const auto wrapper = VQPin::newWithPin(pin);
  std::vector<vq_sptr<zi_context>> contexts;
  // Times run from 0 to 998.9001, inside the keys at 0 to 999. Only i = 0 lands on a key; the
  // other times fall between two, so nearly every read has to interpolate.
  for (int i = 0; i < 10000; ++i)
    contexts.push_back(zi_context::create(nullptr, i * 0.0999, nullptr));
  double subject = 0, reference = 0;
  for (auto _ : state) {
    double t0 = bench::thread_seconds();
    // The wrapper answers two questions per context and the engine loop below one, so the keyframe
    // lookup counts towards the wrapper's cost.
    for (const auto &context : contexts) {
      benchmark::DoNotOptimize(wrapper->valueAt(context));
      benchmark::DoNotOptimize(wrapper->keyFrameAt(context));
    }
    subject += bench::thread_seconds() - t0;
    t0 = bench::thread_seconds();
    for (const auto &context : contexts)
      benchmark::DoNotOptimize(pin->_value(context));
    reference += bench::thread_seconds() - t0;
  }
  bench::report_pair(state, "VQPin", subject, "zi_pin_value", reference, double(contexts.size()));
}
BENCHMARK(BM_PinValueAndKeyFrame)->Unit(benchmark::kMillisecond);

// Returns the first pin of the graph that vq_query accepts as a Node, or null if the graph has no
// pin array or no match. AnimatedTitle uses the results without a check, so its graph must hold
// one node of each of the four types.
template <class Node> vq_sptr<Node> nodeIn(const vq_sptr<zi_graph> &graph) {
  const vq_sptr<zi_array> pins = graph->_pins();
  for (uint64_t i = 0; pins && i < pins->_count(); ++i)
    if (auto node = vq_query<Node>(pins->_element(i)))
      return node;
  return nullptr;
}

// The nodes are looked up once in the starting graph, while graph is replaced at each edit.
// Readers must pair the nodes with the final graph, since only that one holds all the links.
struct AnimatedTitle {
  vq_sptr<zi_graph> graph;
  vq_sptr<zi_color_node> colour;
  vq_sptr<zi_xform_node> xform;
  vq_sptr<zi_framing_node> framing;
  vq_sptr<G> text;
  std::vector<vq_sptr<zi_vpin>> inputs; // every input the four wrappers read

  AnimatedTitle() {
    graph = G::create_text_graph(vq_dict_of({}));
    colour = nodeIn<zi_color_node>(graph);
    xform = nodeIn<zi_xform_node>(graph);
    framing = nodeIn<zi_framing_node>(graph);
    text = nodeIn<G>(graph);
    // Ten keys on each input that can be animated from the inspector.
    const auto animate = [&](const vq_sptr<zi_vpin> &input, int components) {
      // Starts from the current graph and stores the result back, so the links add up over the
      // calls. Starting from the first graph each time would keep only the last link.
      vq_sptr<zi_mgraph> editing = zi_mgraph::create(graph);
      // The UTF-8 temporary lives until the end of this full expression, so the name pointer stays
      // valid while animated() copies from it or reads it.
      editing->_connect(animated(VQQString(input->_name()).toUtf8().constData(), 10, components), input);
      graph = editing->_graph();
    };
    for (auto pin : {colour->_white_point_pin(), colour->_temperature_pin(), colour->_tint_pin(),
                     colour->_black_point_pin(), colour->_saturation_pin(), colour->_opacity_pin()})
      animate(pin, 1), inputs.push_back(pin);
    animate(xform->_translation_pin(), 2), animate(xform->_rotation_pin(), 1), animate(xform->_scale_pin(), 2);
    animate(framing->_crop_pin(), 4);
    animate(text->font_size_pin(), 1), animate(text->kerning_pin(), 1);
    // Listed apart from the animate calls because the pivot, fit and aspect lock inputs are read
    // too, though they get no keys.
    for (auto pin : {xform->_translation_pin(), xform->_rotation_pin(), xform->_scale_pin(), xform->_pivot_pin(),
                     framing->_crop_pin(), framing->_fit_pin(), framing->_lock_aspect_ratio_pin()})
      inputs.push_back(pin);
    const vq_sptr<zi_array> textInputs = text->_inputs();
    for (uint64_t i = 0; i < textInputs->_count(); ++i)
      inputs.push_back(vq_query<zi_vpin>(textInputs->_element(i)));
  }
};

void BM_ParamDataPerPlayheadStep(benchmark::State &state) {
  ensureApplication();
  auto doc = std::make_shared<VQDocument>();
  const AnimatedTitle title;
  const vq_sptr<zi_library> library = doc->story()->library() ? doc->story()->library()->base() : nullptr;
  double subject = 0, reference = 0;
  int step = 0;
  for (auto _ : state) {
    // Walks 240 steps of 1/24 second, from 0 to about 9.96, then starts again. The last key is at
    // 9, reached at step 216, so the steps after it read past the end of the animation.
    const double time = (step++ % 240) / 24.0;
    // The context carries a bare QObject pointer, so doc has to stay alive for the whole loop.
    const QVariantMap context{{"document", QVariant::fromValue(static_cast<QObject *>(doc.get()))},
                              {"time", time},
                              {"clipOffset", 0.0},
                              {"timelineHandle", 1}};
    double t0 = bench::thread_seconds();
    // The wrappers are built inside the timed part, so their construction counts as well as
    // paramData().
    benchmark::DoNotOptimize(VQColorNode::newWithNode(title.colour, title.graph, context)->paramData({}));
    benchmark::DoNotOptimize(VQXformNode::newWithNode(title.xform, title.graph, context)->paramData({}));
    benchmark::DoNotOptimize(VQFramingNode::newWithNode(title.framing, title.graph, context)->paramData({}));
    benchmark::DoNotOptimize(VQTextNode::newWithNode(title.text, title.graph, context)->paramData({}));
    subject += bench::thread_seconds() - t0;

    t0 = bench::thread_seconds();
    // One evaluation context serves all the engine reads of a step, and making it is part of the
    // reference time.
    const auto evaluation = zi_context::create(library, time, nullptr)->_with_evaluator(title.graph);
    for (const auto &input : title.inputs)
      benchmark::DoNotOptimize(evaluation->_value_of(input.get()));
    benchmark::DoNotOptimize(title.text->style_at(evaluation, {0, 0}));
    benchmark::DoNotOptimize(stringFromParams(title.text->params(evaluation)));
    reference += bench::thread_seconds() - t0;
  }
  bench::report_pair(state, "paramData", subject, "engine_reads", reference, 1, 1e6, "us");
}
BENCHMARK(BM_ParamDataPerPlayheadStep)->Unit(benchmark::kMicrosecond);

void BM_TextRunEdit(benchmark::State &state) {
  ensureApplication();
  auto doc = std::make_shared<VQDocument>();
  const vq_sptr<G> node = vq_query<G>(zi_node::create(G::kClassNameValue()));
  // 500 runs of two characters over a 1,000-character title.
  std::vector<vq_sptr<zi_dict>> runs;
  for (uint32_t i = 0; i < 500; ++i) {
    // Start and length: run 250 gets {500, 2}, so the runs lie end to end and cover characters 0
    // to 999 without overlap.
    const uint32_t range[2] = {i * 2, 2};
    // Sizes cycle from 40 to 48, so neighbouring runs never have equal sizes; run 250 gets 47.
    runs.push_back(vq_dict_of({{G::kStyleRangeKey(), zi_value::create(vq_type_uint32, range, 2)},
                               {G::kFontSizeKey(), doubles({40.0 + i % 9})}}));
  }
  const vq_sptr<zi_value> text = [] {
    const vq_sptr<zi_string> s = zi_string::create(std::string(1000, 'x').c_str());
    return zi_value::create(vq_type_strings, &s, 1);
  }();
  // The graph starts from the node alone. The text and the styles are then set in turn, each call
  // taking the graph the one before returned.
  vq_sptr<zi_graph> graph = zi_mgraph::create(vq_sptr<zi_pin>(node))->_graph();
  graph = VQNode::updateGraph(graph, node, G::kTextKey(), text, nullptr);
  graph = VQNode::updateGraph(graph, node, G::kStylesKey(), vq_object_value(vq_array_from(runs)), nullptr);
  const QVariantMap context{{"document", QVariant::fromValue(static_cast<QObject *>(doc.get()))}, {"time", 0.0}};
  // 72 lies outside the 40 to 48 of the runs, so the edit is a real change whichever run it
  // reaches.
  const QVariantMap change{{"name", "font size"}, {"value", 72.0}, {"updateType", "clickEvent"}};
  const vq_sptr<zi_vpin> stylesInput = node->styles_pin();
  // Made before the loop, so the reference time covers only copying the graph and linking a
  // finished pin, not building the 500 runs.
  const vq_sptr<zi_pin> edited = zi_vpin::create(G::kStylesKey(), vq_object_value(vq_array_from(runs)));
  double subject = 0, reference = 0;
  for (auto _ : state) {
    double t0 = bench::thread_seconds();
    // Each iteration wraps the same unedited graph and drops the result, so the edits do not pile
    // up and the work stays the same.
    auto wrapper = VQTextNode::newWithNode(node, graph, context);
    wrapper->setSelectedRange({501, 0}); // a caret inside run 250
    benchmark::DoNotOptimize(wrapper->updatedGraph(change));
    subject += bench::thread_seconds() - t0;
    t0 = bench::thread_seconds();
    vq_sptr<zi_mgraph> copy = zi_mgraph::create(graph);
    copy->_connect(edited, stylesInput);
    benchmark::DoNotOptimize(copy->_graph());
    reference += bench::thread_seconds() - t0;
  }
  bench::report_pair(state, "updatedGraph", subject, "mgraph_copy_link", reference, 1, 1e6, "us");
}
BENCHMARK(BM_TextRunEdit)->Unit(benchmark::kMicrosecond);
} // namespace
