#pragma once
// The generic node wrapper's class-level graph edit, used by the clip view
// and the timeline model to change one input of a transition node.

#include "nodes/VQNodeInputs.h"

class VQNode {
public:
  // setNodeInputValue of the same arguments; the caller owns the new graph.
  static vq_sptr<zi_graph> updateGraph(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_node> &node,
                                       const vq_sptr<zi_string> &param, const vq_sptr<zi_value> &value,
                                       const vq_sptr<zi_context> &context) {
    return setNodeInputValue(graph, node, param, value, context);
  }
};
