// Building small dictionaries and arrays in engine code without va_list plumbing.
#pragma once
#include <initializer_list>
#include <utility>

#include "vqbase/vq_dict.h"
#include "vqbase/vq_value.h"

using vq_dict_entry = std::pair<const vq_sptr<zi_string>&, vq_sptr<zi_object>>;

// {key: value, ...}; later duplicates win as in zi_dict.
inline vq_sptr<zi_dict> vq_dict_of(std::initializer_list<vq_dict_entry> entries) {
  zi_string* keys[32] = {};
  zi_object* values[32] = {};
  unsigned long n = 0;
  for (const auto& entry : entries) {
    if (n == 32) break;
    keys[n] = entry.first.get();
    values[n] = entry.second.get();
    ++n;
  }
  return zi_dict::create(keys, values, n);
}

inline vq_sptr<zi_array> vq_array_of(std::initializer_list<vq_sptr<zi_object>> elements) {
  zi_object* items[32] = {};
  unsigned long n = 0;
  for (const auto& element : elements) {
    if (n == 32) break;
    items[n++] = element.get();
  }
  return zi_array::create(items, n);
}

template <class T>
vq_sptr<zi_value> vq_value_of(std::initializer_list<T> elements) {
  return zi_value::create(vq_type_of<T>::value, elements.begin(), elements.size());
}

// A one-element object value holding object (or no object).
inline vq_sptr<zi_value> vq_object_value(const vq_sptr<zi_object>& object) {
  return zi_value::create(vq_type_objects, &object, 1);
}

// The object held by a value's first element, when it answers T.
template <class T>
vq_sptr<T> vq_value_object(const vq_sptr<zi_value>& value) {
  if (!value) return {};
  vq_sptr<zi_object> object;
  zi_value::copy_values(value.get(), vq_type_objects, 0, &object, 1);
  return vq_query<T>(object);
}
