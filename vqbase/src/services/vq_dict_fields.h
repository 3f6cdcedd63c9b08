// Reading typed fields out of descriptor dictionaries, shared by the GPU classes.
#pragma once
#include "vqbase/vq_dict.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_value.h"

namespace vq {

// count elements of key's value converted to type into out; zeros when absent.
inline void read_field(const zi_dict* dict, const vq_sptr<zi_string>& key, vq_type type, void* out,
                       unsigned long count) {
  zi_value::copy_values(dict ? dict->value_as<zi_value>(key).get() : nullptr, type, 0, out, count);
}

template <class T>
T field_as(const zi_dict* dict, const vq_sptr<zi_string>& key) {
  T out{};
  read_field(dict, key, vq_type_of<T>::value, &out, 1);
  return out;
}

// The object held under key, as an object value or directly, answering T.
template <class T>
vq_sptr<T> object_field(const zi_dict* dict, const vq_sptr<zi_string>& key) {
  if (!dict) return {};
  vq_sptr<zi_object> held = dict->_value_for_key(key);
  if (vq_sptr<zi_value> value = vq_query<zi_value>(held); value && value->_type() == vq_type_objects)
    return vq_value_object<T>(value);
  return vq_query<T>(held);
}

}  // namespace vq
