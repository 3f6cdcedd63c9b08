#pragma once
// Engine pins, graphs and a real document for the node wrapper tests.

#include "document/VQDocument.h"
#include "kit/VQVector.h"
#include "nodes/VQParam.h"

#include "vqbase/vq_keyframe.h"

#include <QVariantMap>

#include <initializer_list>
#include <memory>
#include <vector>

vq_sptr<zi_value> testDoubles(std::initializer_list<double> values);
// An animated pin with linear keys (time, value) of one double each.
vq_sptr<zi_animpin> testAnimatedPin(const char *name, const std::vector<std::pair<double, double>> &keys);
// A graph whose output is node, every input of node fed by its own pin.
vq_sptr<zi_graph> testGraphOf(const vq_sptr<zi_node> &node);
// A graph in which node feeds the "sample" of an output node, as effects of
// a clip's chain do: rectangle walks of a graph start above its output.
vq_sptr<zi_graph> testChainGraphOf(const vq_sptr<zi_node> &node);
// The graph with source linked into the node's input of that name.
vq_sptr<zi_graph> testLinked(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_node> &node, const char *input,
                             const vq_sptr<zi_pin> &source);
// The input's value through the graph at a time.
vq_sptr<zi_value> testInputValue(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_node> &node, const char *input,
                                 double time = 0);

// A document with a small library and the given video format ("" for none).
std::shared_ptr<VQDocument> testDocument(const QString &videoFormat = QStringLiteral("Larger (1080p - HD)"));
// The inspector context of a document: "time", "clipOffset", and a
// "timelineHandle" when animatable.
QVariantMap testContext(const std::shared_ptr<VQDocument> &document, double time = 0, double offset = 0,
                        bool animatable = true);

// Record lookups.
VQParamPtr testRecordNamed(const VQParamList &records, const QString &name);
std::vector<double> testDoublesOf(const QVariant &vector);
