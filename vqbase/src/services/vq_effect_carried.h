// What effect nodes share for their work per frame: the value their sample
// came in is handed on when they leave the sample's medium as it was (an equal
// new value would cost an allocation per node and frame), and parameters are
// read in place.
#pragma once
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_effect.h"

// As zi_imgfx_node::sample_with, but carried itself (the value the node's
// sample input gave, sample being its object) when nothing changes.
vq_sptr<zi_value> vq_sample_value_with(const vq_sptr<zi_value>& carried, const vq_sptr<zi_sample>& sample,
                                       const vq_sptr<zi_string>& key, const vq_sptr<zi_object>& medium);

// The first element of value as T (as element_as<T>(0)), read in place when
// the value already holds T: parameters are read this way for every frame.
template <class T>
T vq_first_element(const zi_value* value) {
  if (value->_type() == vq_type_of<T>::value && value->_count() != 0) return *static_cast<const T*>(value->_elements());
  return value->element_as<T>(0);
}

// The sample carried (as vq_value_object<zi_sample>), read in place when the
// value holds objects: no element conversion and no extra count per node.
inline vq_sptr<zi_sample> vq_carried_sample(const vq_sptr<zi_value>& carried) {
  if (carried && carried->_type() == vq_type_objects && carried->_count() != 0)
    return vq_query<zi_sample>(static_cast<zi_object* const*>(carried->_elements())[0]);
  return vq_value_object<zi_sample>(carried);
}
