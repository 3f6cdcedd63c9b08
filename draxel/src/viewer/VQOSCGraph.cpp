/*
 * Looks things up in an engine graph for the controls and writes their new values into it. Most
 * functions go from an input pin to its source in the graph and query that for the interface they
 * need; a step that finds nothing ends in null or a default result. Values are read through a
 * context that has the graph itself as evaluator. linkInputValue changes the zi_mgraph it is
 * handed, while wrappedInDefaultChain creates its own and returns the finished graph.
 */
#include "viewer/VQOSCGraph.h"

#include "library/VQObject.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_library.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_timeline.h"

#include <algorithm>


vq_sptr<zi_xform_node> findXformNode(const vq_sptr<zi_graph> &graph, int32_t index) {
  return findGraphNode<zi_xform_node>(graph, index);
}
vq_sptr<zi_framing_node> findFramingNode(const vq_sptr<zi_graph> &graph, int32_t index) {
  return findGraphNode<zi_framing_node>(graph, index);
}
vq_sptr<zi_text_generator> findTextGenerator(const vq_sptr<zi_graph> &graph, int32_t index) {
  return findGraphNode<zi_text_generator>(graph, index);
}

QRectF outputRectOfGraph(const vq_sptr<zi_graph> &graph, const std::shared_ptr<VQObject> &context, double aspect) {
  const vq_sptr<zi_context> c = context ? vq_query<zi_context>(context->base()) : nullptr;
  if (!graph || !c) return QRectF(-1, -1, 2, 2);
  // The input picture is centred on the origin, 2 high and 2 * aspect wide: an aspect of 1.5 gives
  // (-1.5, -1, 3, 2).
  vq_rectd r;
  vq_rectd_make(&r, -aspect, -1, 2 * aspect, 2);
  const vq_rectd out = graph->_output_rect(r, c);
  return QRectF(out.x, out.y, out.width, out.height);
}

QTransform affineTransformFromMatrix(const vq_matrix4 &m) {
  // QTransform multiplies row vectors, so the 2 x 2 part goes in transposed: x' = m[0] x + m[1] y
  // + m[3] needs m[0] as m11, m[1] as m21 and m[3] as dx. The z and perspective terms are dropped.
  return QTransform(m.m[0], m.m[4], m.m[1], m.m[5], m.m[3], m.m[7]);
}

vq_sptr<zi_node> firstInputNode(const vq_sptr<zi_pin> &pin, const vq_sptr<zi_graph> &graph) {
  const vq_sptr<zi_node> node = vq_query<zi_node>(pin);
  if (!node) return nullptr;
  const vq_sptr<zi_array> inputs = node->_inputs();
  if (!inputs) return nullptr;
  for (uint64_t i = 0, n = inputs->_count(); i < n; ++i) {
    const vq_sptr<zi_pin> input = vq_query<zi_pin>(inputs->_items()[i]);
    if (!input) continue;
    // Without a graph there are no links to follow, so the input pin itself is tested as a node.
    const vq_sptr<zi_pin> source = graph ? graph->_source_of(input) : input;
    if (vq_sptr<zi_node> found = vq_query<zi_node>(source)) return found;
  }
  return nullptr;
}

vq_sptr<zi_graph> nestedAssetGraph(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_context> &context) {
  if (!graph) return nullptr;
  // The walk climbs one first input at a time from the output. When it stops, head is the last
  // node reached, or still the output if nothing fed it.
  vq_sptr<zi_pin> head = graph->_output();
  // A graph's pins are finite; a linked cycle must not keep the walk going.
  for (uint64_t steps = 0, limit = graph->_pins() ? graph->_pins()->_count() + 1 : 1; steps < limit; ++steps) {
    vq_sptr<zi_node> next = firstInputNode(head, graph);
    if (!next) break;
    head = next;
  }
  const vq_sptr<zi_inode> inode = vq_query<zi_inode>(head);
  if (!inode || !context) return nullptr;
  // Input 0 of the head has to yield an object value whose first element is a handle, which the
  // catalog turns into the asset. Any other kind of value, or an empty one, means there is no
  // nested graph.
  const vq_sptr<zi_context> inner = context->_with_evaluator(graph);
  const vq_sptr<zi_catalog> catalog = inner->_catalog();
  const vq_sptr<zi_vpin> handlePin = inode->_input(0);
  const vq_sptr<zi_value> value = handlePin ? inner->_value_of(handlePin.get()) : nullptr;
  if (!catalog || !value || value->_type() != vq_type_objects || value->_count() < 1) return nullptr;
  const vq_sptr<zi_handle> handle = vq_query<zi_handle>(static_cast<zi_object *const *>(value->_elements())[0]);
  if (!handle) return nullptr;
  const vq_sptr<zi_asset> asset = catalog->_asset(handle);
  if (!asset) return nullptr;
  const vq_sptr<zi_instance> object = asset->_object();
  if (const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(object)) return timeline->_graph();
  return vq_query<zi_graph>(object);
}

QRectF transformedBoundsOfRect(const QTransform &t, const QRectF &r) {
  const QPointF p[4] = {t.map(QPointF(r.x(), r.y())), t.map(QPointF(r.x(), r.y() + r.height())),
                        t.map(QPointF(r.x() + r.width(), r.y() + r.height())), t.map(QPointF(r.x() + r.width(), r.y()))};
  // All four corners count because rotation can make any of them the extreme one: (-1, -1, 2, 2)
  // turned by 45 degrees has bounds of about (-1.41, -1.41, 2.83, 2.83).
  double x0 = p[0].x(), x1 = x0, y0 = p[0].y(), y1 = y0;
  for (const QPointF &q : p) {
    x0 = std::min(x0, q.x());
    x1 = std::max(x1, q.x());
    y0 = std::min(y0, q.y());
    y1 = std::max(y1, q.y());
  }
  return QRectF(x0, y0, x1 - x0, y1 - y0);
}

void readNodeInput(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_vpin> &input, const vq_sptr<zi_context> &context,
                   double *out, unsigned long count) {
  // Zeroed before any early return, so the caller can use all count doubles even when nothing
  // feeds the input; out must have room for them.
  std::fill(out, out + count, 0.0);
  if (!input) return;
  const vq_sptr<zi_pin> source = graph ? graph->_source_of(input) : input;
  const vq_sptr<zi_value> value =
      source ? source->_value(context && graph ? context->_with_evaluator(graph) : context) : nullptr;
  if (value) zi_value::copy_values(value.get(), vq_type_float64, 0, out, count);
}

vq_sptr<zi_graph> wrappedInDefaultChain(const vq_sptr<zi_graph> &graph) {
  const vq_sptr<zi_graph> chain = zi_asset_loader::default_graph();
  const vq_sptr<zi_mgraph> editing = chain ? zi_mgraph::create(chain) : nullptr;
  const vq_sptr<zi_vpin> input = chain ? chain->_input(0) : nullptr;
  if (!editing || !input || !graph) return nullptr;
  // The whole graph goes in as one node so its own links keep working.
  editing->_add_pin(graph);
  editing->_connect(graph, input);
  return editing->_graph();
}

void linkInputValue(const vq_sptr<zi_mgraph> &editing, const vq_sptr<zi_vpin> &input, const vq_sptr<zi_string> &name,
                    const double *values, unsigned long count, const vq_sptr<zi_context> &context) {
  if (!editing || !input) return;
  const vq_sptr<zi_value> value = zi_value::create(vq_type_float64, values, count);
  const vq_sptr<zi_pin> source = editing->_source_of(input);
  vq_sptr<zi_pin> fed;
  // An animated source takes the value itself and answers the pin to link. If it answers null, the
  // constant pin below is used, so the input gets linked either way.
  if (vq_query<zi_animpin>(source)) fed = source->_set_value(context, value);
  if (!fed) fed = zi_vpin::create(name, value);
  editing->_connect(fed, input);
}
