/*
 * Builds engine values, pins and graphs for node tests, along with the document and context map
 * that inspector code reads. The graph helpers put a graph in a zi_mgraph, edit it there and hand
 * back the result of _graph(), so a test goes on with the returned graph. testInputValue then
 * evaluates one input of a node against such a graph at a chosen time.
 */
#include "node_test_support.h"

#include "document/VQProjectSettings.h"
#include "document_test_support.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"

#include "vqbase/vq_dict_builder.h"

vq_sptr<zi_value> testDoubles(std::initializer_list<double> values) {
  return zi_value::create(vq_type_float64, values.begin(), values.size());
}

vq_sptr<zi_animpin> testAnimatedPin(const char *name, const std::vector<std::pair<double, double>> &keys) {
  std::vector<vq_sptr<zi_keyframe>> made;
  // Keys keep the order given: {{0, 1}, {2, 5}} makes two keyframes, value 1 at time 0 and value 5
  // at time 2.
  for (const auto &[time, value] : keys)
    made.push_back(zi_keyframe::create(time, testDoubles({value}), 1));
  return zi_animpin::create(zi_string::create(name), vq_array_from(made), nullptr);
}

vq_sptr<zi_graph> testGraphOf(const vq_sptr<zi_node> &node) {
  return zi_mgraph::create(vq_sptr<zi_pin>(node))->_graph();
}

vq_sptr<zi_graph> testChainGraphOf(const vq_sptr<zi_node> &node) {
  const vq_sptr<zi_node> output = zi_node::create(zi_string::create("zi_color_node"));
  vq_sptr<zi_mgraph> editing = zi_mgraph::create(vq_sptr<zi_pin>(output));
  // The editing graph starts from the output pin alone, so the node is added before it is linked.
  editing->_add_pin(node);
  editing->_connect(node, output->_input_named(zi_string::create("sample")));
  return editing->_graph();
}

vq_sptr<zi_graph> testLinked(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_node> &node, const char *input,
                             const vq_sptr<zi_pin> &source) {
  vq_sptr<zi_mgraph> editing = zi_mgraph::create(graph);
  editing->_connect(source, node->_input_named(zi_string::create(input)));
  return editing->_graph();
}

vq_sptr<zi_value> testInputValue(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_node> &node, const char *input,
                                 double time) {
  const vq_sptr<zi_context> context = zi_context::create(nullptr, time, nullptr)->_with_evaluator(graph);
  return context->_value_of(node->_input_named(zi_string::create(input)).get());
}

std::shared_ptr<VQDocument> testDocument(const QString &videoFormat) {
  DocumentProject project;
  // The change goes into a copy of the settings, so the other entries carry over into the new
  // settings object. An empty format is still stored under its key.
  QVariantMap settings = project.doc->projectSettings()->dict();
  settings.insert(kVQProjectVideoFormat, videoFormat);
  project.doc->setProjectSettings(VQProjectSettings::initWithSettings(settings));
  return project.doc;
}

QVariantMap testContext(const std::shared_ptr<VQDocument> &document, double time, double offset, bool animatable) {
  // The map holds a plain pointer, so the caller keeps the document alive while the context is in
  // use.
  QVariantMap context{{"document", QVariant::fromValue(static_cast<QObject *>(document.get()))},
                      {"time", time},
                      {"clipOffset", offset}};
  if (animatable)
    context.insert("timelineHandle", QStringLiteral("timeline"));
  return context;
}

VQParamPtr testRecordNamed(const VQParamList &records, const QString &name) {
  // The first match wins when names repeat.
  for (const VQParamPtr &record : records)
    if (record->name() == name)
      return record;
  return nullptr;
}

std::vector<double> testDoublesOf(const QVariant &vector) {
  if (VQVector::isVector(vector))
    return vector.value<VQVector>().toDoubles();
  // A variant that does not convert to a number gives {0}, not an empty vector.
  return {vector.toDouble()};
}
