// Evaluation contexts, the base pin and the constant pin.
#include "vqbase/vq_graph.h"
#include "vqbase/vq_dict_builder.h"
#include "services/vq_held_for_call.h"

const vq_sptr<zi_string>& zi_context::kIsTimelineKey() { VQ_KEY_STRING("isTimeline"); }

zi_context::zi_context(const vq_sptr<zi_catalog>& catalog, const vq_sptr<zi_graph>& evaluator,
                       const vq_sptr<zi_dict>& dict, double time, const vq_sptr<zi_context>& enclosing)
    : catalog_(catalog), evaluator_(evaluator), dict_(dict), time_(time), enclosing_(enclosing) {}

vq_sptr<zi_context> zi_context::create(const vq_sptr<zi_catalog>& catalog, vq_timestamp time,
                                       const vq_sptr<zi_dict>& dict) {
  return vq_new<zi_context>(catalog, vq_sptr<zi_graph>(), dict, time.m_seconds, vq_sptr<zi_context>());
}

vq_sptr<zi_object> zi_context::_query(vq_v2lu id) { return vq_query_as<zi_context, zi_object>(this, id); }

vq_sptr<zi_catalog> zi_context::_catalog() const { return catalog_; }
vq_sptr<zi_dict> zi_context::_dict() const { return dict_; }
double zi_context::_time() const { return time_; }

static vq_sptr<zi_context> self_of(const zi_context* context) {
  return vq_sptr<zi_context>::borrow(const_cast<zi_context*>(context));
}

vq_sptr<zi_context> zi_context::_with_evaluator(const vq_sptr<zi_graph>& graph) const {
  if (graph == evaluator_) return self_of(this);
  return vq_new<zi_context>(catalog_, graph, dict_, time_, self_of(this));
}

vq_sptr<zi_context> zi_context::_with_catalog(const vq_sptr<zi_catalog>& catalog) const {
  if (catalog == catalog_) return self_of(this);
  return vq_new<zi_context>(catalog, evaluator_, dict_, time_, enclosing_);
}

vq_sptr<zi_context> zi_context::_with_dict(const vq_sptr<zi_dict>& dict) const {
  if (dict == dict_) return self_of(this);
  return vq_new<zi_context>(catalog_, evaluator_, dict, time_, enclosing_);
}

vq_sptr<zi_context> zi_context::_with_time(vq_timestamp time) const {
  if (vq_time_compare(time.m_seconds, time_) == 0) return self_of(this);
  return vq_new<zi_context>(catalog_, evaluator_, dict_, time.m_seconds, enclosing_);
}

vq_sptr<zi_context> zi_context::_outside(const vq_sptr<zi_graph>& graph) const {
  const zi_context* level = this;
  while (level != nullptr && level->evaluator_ == graph) level = level->enclosing_.get();
  if (level == this) return self_of(this);
  if (level == nullptr) return vq_new<zi_context>(catalog_, vq_sptr<zi_graph>(), dict_, time_, vq_sptr<zi_context>());
  if (vq_time_compare(level->time_, time_) == 0 && level->dict_ == dict_) return self_of(level);
  return vq_new<zi_context>(catalog_, level->evaluator_, dict_, time_, self_of(level));
}

// Every input of every node of a frame goes through here: the context is
// handed on without a count.
vq_sptr<zi_value> zi_context::_value_of(zi_pin* pin) const {
  const vq_held_for_call<zi_context> self(this);
  if (evaluator_) return evaluator_->_evaluate(self.get(), pin);
  if (pin != nullptr) return pin->_value(self.get());
  return {};
}

// -- pins

const vq_sptr<zi_string>& zi_pin::kClassNameValue() { VQ_KEY_STRING("zi_pin"); }
const vq_sptr<zi_string>& zi_pin::kNameKey() { VQ_KEY_STRING("name"); }
const vq_sptr<zi_string>& zi_pin::kValueKey() { VQ_KEY_STRING("value"); }
const vq_sptr<zi_string>& zi_pin::kRangeKey() { VQ_KEY_STRING("range"); }

vq_sptr<zi_object> zi_pin::_query(vq_v2lu id) { return vq_query_as<zi_pin, zi_instance>(this, id); }

vq_sptr<zi_array> zi_pin::_values(const vq_sptr<zi_context>& from, const vq_sptr<zi_context>&, int32_t) const {
  vq_sptr<zi_value> value = _value(from);
  zi_object* element = value.get();
  return zi_array::create(&element, 1);
}

vq_sptr<zi_pin> zi_pin::_set_value(const vq_sptr<zi_context>&, const vq_sptr<zi_value>&) const { return {}; }

vq_sptr<zi_string> zi_pin::_name() const { return state_ ? state_->value_as<zi_string>(kNameKey()) : nullptr; }

vq_sptr<zi_value> zi_pin::_value(const vq_sptr<zi_context>&) const {
  return state_ ? state_->value_as<zi_value>(kValueKey()) : nullptr;
}

vq_sptr<zi_value> zi_pin::_range() const { return state_ ? state_->value_as<zi_value>(kRangeKey()) : nullptr; }

vq_rectd zi_pin::_output_rect(vq_rectd rect, const vq_sptr<zi_context>&) const { return rect; }

// -- constant pins

const vq_sptr<zi_string>& zi_vpin::kClassNameValue() { VQ_KEY_STRING("zi_vpin"); }

zi_vpin::zi_vpin(const vq_sptr<zi_dict>& state)
    : zi_pin(state),
      name_(state ? state->value_as<zi_string>(kNameKey()) : nullptr),
      value_(state ? state->value_as<zi_value>(kValueKey()) : nullptr),
      range_(state ? state->value_as<zi_value>(kRangeKey()) : nullptr) {}

vq_sptr<zi_vpin> zi_vpin::create(const vq_sptr<zi_string>& name, const vq_sptr<zi_value>& value) {
  return create(name, value, vq_value_of<double>({0.0, 0.0}));
}

vq_sptr<zi_vpin> zi_vpin::create(const vq_sptr<zi_string>& name, const vq_sptr<zi_value>& value,
                                 const vq_sptr<zi_value>& range) {
  return vq_new<zi_vpin>(vq_dict_of({{zi_instance::kClassNameKey(), kClassNameValue()},
                                     {kNameKey(), name},
                                     {kValueKey(), value},
                                     {kRangeKey(), range}}));
}

vq_sptr<zi_object> zi_vpin::_copy() { return vq_new<zi_vpin>(state_); }

vq_sptr<zi_pin> zi_vpin::_set_value(const vq_sptr<zi_context>&, const vq_sptr<zi_value>& value) const {
  return create(name_, value, range_);
}

vq_sptr<zi_object> zi_vpin::_query(vq_v2lu id) { return vq_query_as<zi_vpin, zi_pin>(this, id); }
