// Parameters: the inspector's record of one editable value of a node.
#include "vqbase/vq_graph.h"
#include "vqbase/vq_dict_builder.h"

// Doubles as a dictionary key: pin() stores the param's state under it in the pin's state, and
// create(pin) reads it back from there.
const vq_sptr<zi_string>& zi_param::kClassNameValue() { VQ_KEY_STRING("zi_param"); }
const vq_sptr<zi_string>& zi_param::kParamNameKey() { VQ_KEY_STRING("name"); }
const vq_sptr<zi_string>& zi_param::kParamValueKey() { VQ_KEY_STRING("value"); }
const vq_sptr<zi_string>& zi_param::kParamTypeKey() { VQ_KEY_STRING("type"); }
const vq_sptr<zi_string>& zi_param::kParamTypeInfoKey() { VQ_KEY_STRING("typeInfo"); }
const vq_sptr<zi_string>& zi_param::kParamOriginObjectDictKey() { VQ_KEY_STRING("origin_objdict"); }

vq_sptr<zi_object> zi_param::_query(vq_v2lu id) { return vq_query_as<zi_param, zi_instance>(this, id); }

vq_sptr<zi_param> zi_param::create(const vq_sptr<zi_dict>& dict) { return vq_new<zi_param>(dict); }

namespace {
// Builds the state in steps, each merging one entry into the previous result. Without dict the
// name entry is the starting point, so nothing is merged into a null dictionary.
vq_sptr<zi_param> make(const vq_sptr<zi_string>& name, const vq_sptr<zi_object>& value, const char* type,
                       const char* type_info, const vq_sptr<zi_dict>& dict) {
  vq_sptr<zi_dict> named = vq_dict_of({{zi_param::kParamNameKey(), name}});
  vq_sptr<zi_dict> state = dict ? dict->_merge(named) : named;
  state = state->_merge(vq_dict_of({{zi_param::kParamValueKey(), value}}));
  state = state->_merge(vq_dict_of({{zi_param::kParamTypeKey(), zi_string::create(type)}}));
  state = state->_merge(vq_dict_of({{zi_param::kParamTypeInfoKey(), zi_string::create(type_info)}}));
  return zi_param::create(state);
}
}  // namespace

vq_sptr<zi_param> zi_param::create(const vq_sptr<zi_string>& name, const vq_sptr<zi_string>& value,
                                   const vq_sptr<zi_dict>& dict) {
  return make(name, value, "string", "vq_string", dict);
}

vq_sptr<zi_param> zi_param::create(const vq_sptr<zi_string>& name, const vq_sptr<zi_value>& value,
                                   const vq_sptr<zi_dict>& dict) {
  return make(name, value, "value", "vq_value", dict);
}

// Counterpart of pin(): picks up the param state a pin carries, if there is one, and adds the
// pin's whole state as the origin entry. Name and value are then taken from the pin itself and
// merged in last by make. A null pin gives a null param.
vq_sptr<zi_param> zi_param::create(const vq_sptr<zi_pin>& pin) {
  if (!pin) return {};
  vq_sptr<zi_dict> pin_state = pin->_state();
  vq_sptr<zi_dict> carried = pin_state ? pin_state->value_as<zi_dict>(kClassNameValue()) : nullptr;
  vq_sptr<zi_dict> origin = vq_dict_of({{kParamOriginObjectDictKey(), pin_state}});
  vq_sptr<zi_dict> extra = carried ? carried->_merge(origin) : origin;
  return create(pin->_name(), pin->_value(nullptr), extra);
}

vq_sptr<zi_value> zi_param::value() const { return state_ ? state_->value_as<zi_value>(kParamValueKey()) : nullptr; }

namespace {
// Lets the setters and pin() work on a param that has no state, by starting from an empty
// dictionary.
vq_sptr<zi_dict> or_empty(const vq_sptr<zi_dict>& dict) { return dict ? dict : zi_dict::create(); }
}  // namespace

// Returns a new param made from the merged state; this one keeps its own state_ pointer, so
// callers must use the result.
vq_sptr<zi_param> zi_param::set_name(const vq_sptr<zi_string>& name) const {
  return create(or_empty(state_)->_merge(vq_dict_of({{kParamNameKey(), name}})));
}

// Merges the value entry alone; the type and typeInfo entries are not recomputed from the new
// value.
vq_sptr<zi_param> zi_param::set_value(const vq_sptr<zi_value>& value) const {
  return create(or_empty(state_)->_merge(vq_dict_of({{kParamValueKey(), value}})));
}

// Replaces the state instead of merging: entries of the current one, name included, do not carry
// over.
vq_sptr<zi_param> zi_param::set_data(const vq_sptr<zi_dict>& dict) const { return create(dict); }

// A pin created from name and value alone would lose the param's other entries. So the plain pin
// serves only to supply a state, the param's full state is added to it, and the final pin is
// instantiated from the combined dictionary.
vq_sptr<zi_vpin> zi_param::pin() const {
  vq_sptr<zi_string> name = state_ ? state_->value_as<zi_string>(kParamNameKey()) : nullptr;
  vq_sptr<zi_vpin> plain = zi_vpin::create(name, value());
  if (!plain) return {};
  vq_sptr<zi_dict> carrying = plain->_state()->_merge(vq_dict_of({{kClassNameValue(), or_empty(state_)}}));
  // create_instance works from the dictionary alone, so its result has to be queried for the pin
  // interface.
  return vq_query<zi_vpin>(zi_class::create_instance(carrying));
}

// Makes the connection in a zi_mgraph created from graph and returns the graph taken from that.
// The param takes part as a newly made pin. The result is null when param is null or the working
// graph cannot be created; input is passed on unchecked.
vq_sptr<zi_graph> zi_param::connect_node_input(const vq_sptr<zi_param>& param, const vq_sptr<zi_vpin>& input,
                                               const vq_sptr<zi_graph>& graph) {
  vq_sptr<zi_mgraph> working = zi_mgraph::create(graph);
  if (!working || !param) return {};
  working->_connect(param->pin(), input);
  return working->_graph();
}
