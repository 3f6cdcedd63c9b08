/*
 * Queries the entries of the graph's pin array in order and stops at the first that answers as a
 * transition.
 */
#include "timeline_model/VQTransitionNodes.h"

vq_sptr<zi_transition> firstTransitionNode(const vq_sptr<zi_graph> &graph) {
  vq_sptr<zi_array> nodes = graph ? graph->_pins() : nullptr;
  const uint64_t count = nodes ? nodes->_count() : 0;
  for (uint64_t i = 0; i < count; ++i)
    if (vq_sptr<zi_transition> node = vq_query<zi_transition>(nodes->_element(i)))
      return node;
  return nullptr;
}
