#include "nodes/VQNodeInputs.h"

vq_sptr<zi_graph> setNodeInputValue(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_node> &node,
                                    const vq_sptr<zi_string> &name, const vq_sptr<zi_value> &value,
                                    const vq_sptr<zi_context> &context) {
  vq_sptr<zi_vpin> input = node ? node->_input_named(name) : nullptr;
  if (!input)
    return nullptr;
  // What feeds the input decides the kind of the new pin (constant or animated).
  vq_sptr<zi_pin> current = graph ? graph->_source_of(input) : nullptr;
  if (!current)
    current = input;
  vq_sptr<zi_pin> fed = current->_set_value(context, value);
  vq_sptr<zi_mgraph> editing = zi_mgraph::create(graph);
  if (!editing || !fed)
    return nullptr;
  editing->_connect(fed, input);
  return editing->_graph();
}
