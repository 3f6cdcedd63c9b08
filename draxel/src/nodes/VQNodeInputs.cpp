/*
 * Edits one input of a node by working on an editable copy of the graph and answering the graph
 * made from it. Setting a value builds a new pin from the one now feeding the input and connects
 * it; resetting connects the input to itself. Both give null before connecting anything when a
 * needed part is missing.
 */
#include "nodes/VQNodeInputs.h"

#include "nodes/VQEventValues.h"

#include "vqbase/vq_dict.h"

vq_sptr<zi_graph> setNodeInputValue(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_node> &node,
                                    const vq_sptr<zi_string> &name, const vq_sptr<zi_value> &value,
                                    const vq_sptr<zi_context> &context) {
  // A null node or unknown name arrives as a null input, which setInputPinValue refuses.
  return setInputPinValue(graph, node ? node->_input_named(name) : nullptr, value, context);
}

vq_sptr<zi_graph> setInputPinValue(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_vpin> &input,
                                   const vq_sptr<zi_value> &value, const vq_sptr<zi_context> &context) {
  // NaN or infinity in an effect's input blacks out every frame it renders.
  if (!input || !value || !VQIsFiniteValue(value))
    return nullptr;
  // What feeds the input decides the kind of the new pin (constant or animated).
  vq_sptr<zi_pin> current = graph ? graph->_source_of(input) : nullptr;
  // With no graph or no feeding pin, the new pin is made from the input itself.
  if (!current)
    current = input;
  vq_sptr<zi_pin> fed = current->_set_value(context, value);
  vq_sptr<zi_mgraph> editing = zi_mgraph::create(graph);
  if (!editing || !fed)
    return nullptr;
  // The new pin takes effect only through this link; until then the input still has its former
  // source.
  editing->_connect(fed, input);
  return editing->_graph();
}

vq_sptr<zi_graph> resetNodeInput(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_node> &node,
                                 const vq_sptr<zi_string> &name) {
  vq_sptr<zi_vpin> input = node ? node->_input_named(name) : nullptr;
  if (!input)
    return nullptr;
  vq_sptr<zi_mgraph> editing = zi_mgraph::create(graph);
  if (!editing)
    return nullptr;
  // Linked to itself the input reads its own stored value again.
  editing->_connect(input, input);
  return editing->_graph();
}

vq_sptr<zi_string> nodeClassName(const vq_sptr<zi_node> &node) {
  const vq_sptr<zi_dict> state = node ? node->_state() : nullptr;
  return state ? vq_query<zi_string>(state->_value_for_key(zi_string::create("$class"))) : nullptr;
}

// True means editable, in spite of the name. Absent entries read as false, so two empty maps give
// true, and a single true flag is enough to give false.
bool selectionLockState(const QVariantMap &selection, const QVariantMap &context) {
  return !selection.value(QStringLiteral("locked")).toBool() && !context.value(QStringLiteral("clipLocked")).toBool() &&
         !context.value(QStringLiteral("libAssetsLocked")).toBool();
}
