#pragma once
// Changing one input of a node inside a graph. Engine values are immutable:
// every change answers a new graph and leaves the given one as it was.

#include "vqbase/vq_graph.h"

// A new graph in which the node's input `name` holds value at the context's
// time: a constant feed becomes a new constant pin, an animated feed a new
// animated pin with the keyframe at that time set or added. Null when the
// node has no such input or no working copy of the graph could be made.
vq_sptr<zi_graph> setNodeInputValue(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_node> &node,
                                    const vq_sptr<zi_string> &name, const vq_sptr<zi_value> &value,
                                    const vq_sptr<zi_context> &context);
