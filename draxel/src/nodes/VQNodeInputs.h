#pragma once
// Changing one input of a node inside a graph, and the small reads every node
// wrapper shares. Engine values are immutable: every change answers a new
// graph and leaves the given one as it was.

#include "vqbase/vq_graph.h"

#include <QVariantMap>

// A new graph in which the node's input `name` holds value at the context's
// time: a constant feed becomes a new constant pin, an animated feed a new
// animated pin with the keyframe at that time set or added. Null when there
// is no value, the node has no such input or no working copy could be made:
// a missing value never wipes an input.
vq_sptr<zi_graph> setNodeInputValue(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_node> &node,
                                    const vq_sptr<zi_string> &name, const vq_sptr<zi_value> &value,
                                    const vq_sptr<zi_context> &context);
// The same for an input pin of a node already at hand.
vq_sptr<zi_graph> setInputPinValue(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_vpin> &input,
                                   const vq_sptr<zi_value> &value, const vq_sptr<zi_context> &context);
// A new graph in which nothing but the input itself feeds the named input, so
// its own stored value applies again. Null when the node has no such input.
vq_sptr<zi_graph> resetNodeInput(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_node> &node,
                                 const vq_sptr<zi_string> &name);
// The "$class" entry of the node's state; null when absent or not a string.
vq_sptr<zi_string> nodeClassName(const vq_sptr<zi_node> &node);
// Whether records are editable: neither the selection's "locked" nor the
// context's "clipLocked" or "libAssetsLocked" is true.
bool selectionLockState(const QVariantMap &selection, const QVariantMap &context);
