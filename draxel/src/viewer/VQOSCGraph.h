#pragma once
// Graph helpers shared by the on-screen controls and the inspector: the n-th
// transform, framing or text node of a graph, a graph's picture rectangle,
// the nested asset graph behind a graph's input chain, and affine helpers.
// Graph space is the engine's picture space (height 2, centred on 0).

#include "vqbase/vq_array.h"
#include "vqbase/vq_framing.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_transform.h"
#include "vqtimeline/vq_text_generator.h"

#include <QRectF>
#include <QTransform>

#include <memory>

class VQObject;

// The index-th pin of the graph answering T's interface; null past the end.
template <class T> vq_sptr<T> findGraphNode(const vq_sptr<zi_graph> &graph, int32_t index) {
  const vq_sptr<zi_array> pins = graph && index >= 0 ? graph->_pins() : nullptr;
  int32_t seen = 0;
  for (uint64_t i = 0, n = pins ? pins->_count() : 0; i < n; ++i)
    if (vq_sptr<T> node = vq_query<T>(pins->_element(i)))
      if (seen++ == index)
        return node;
  return nullptr;
}

vq_sptr<zi_xform_node> findXformNode(const vq_sptr<zi_graph> &graph, int32_t index);
vq_sptr<zi_framing_node> findFramingNode(const vq_sptr<zi_graph> &graph, int32_t index);
vq_sptr<zi_text_generator> findTextGenerator(const vq_sptr<zi_graph> &graph, int32_t index);

// (-1, -1, 2, 2) without a usable context; else (-a, -1, 2a, 2) through the graph.
QRectF outputRectOfGraph(const vq_sptr<zi_graph> &graph, const std::shared_ptr<VQObject> &context, double aspect);
// The 2D part of an engine 4 x 4 matrix (row-major, column vectors).
QTransform affineTransformFromMatrix(const vq_matrix4 &matrix);
// The first input of the node whose source (through the graph) is a node.
vq_sptr<zi_node> firstInputNode(const vq_sptr<zi_pin> &node, const vq_sptr<zi_graph> &graph);
// The graph of the asset at the head of the graph's first-input chain: a
// timeline's own graph or a graph asset; null otherwise.
vq_sptr<zi_graph> nestedAssetGraph(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_context> &context);
// The doubles that feed a node input in the graph (zeros when there are none).
void readNodeInput(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_vpin> &input, const vq_sptr<zi_context> &context,
                   double *out, unsigned long count);
// The graph with the default effect chain after it (for graphs lacking a node).
vq_sptr<zi_graph> wrappedInDefaultChain(const vq_sptr<zi_graph> &graph);
// Links a pin of the values into the input: a keyframe at the context's time
// when the input is animated, else a constant pin of that name.
void linkInputValue(const vq_sptr<zi_mgraph> &editing, const vq_sptr<zi_vpin> &input, const vq_sptr<zi_string> &name,
                    const double *values, unsigned long count, const vq_sptr<zi_context> &context);
// Axis-aligned bounds of the rectangle's four corners through the transform.
QRectF transformedBoundsOfRect(const QTransform &transform, const QRectF &rect);
