// Building small dictionaries and arrays in engine code without va_list plumbing.
#pragma once
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "vqbase/vq_dict.h"
#include "vqbase/vq_value.h"

using vq_dict_entry = std::pair<const vq_sptr<zi_string>&, vq_sptr<zi_object>>;

// Plain pointers of n counted references, on the stack for the usual handful.
template <class T, size_t kOnStack = 16>
class vq_borrowed_items {
 public:
  explicit vq_borrowed_items(size_t n) : items_(n <= kOnStack ? stack_ : nullptr) {
    if (!items_) {
      heap_.resize(n);
      items_ = heap_.data();
    }
  }
  T*& operator[](size_t i) { return items_[i]; }
  T* const* data() const { return items_; }

 private:
  T* stack_[kOnStack] = {};
  std::vector<T*> heap_;
  T** items_;
};

// {key: value, ...}; later duplicates win as in zi_dict.
inline vq_sptr<zi_dict> vq_dict_of(std::initializer_list<vq_dict_entry> entries) {
  vq_borrowed_items<zi_string> keys(entries.size());
  vq_borrowed_items<zi_object> values(entries.size());
  size_t n = 0;
  for (const auto& entry : entries) {
    keys[n] = entry.first.get();
    values[n++] = entry.second.get();
  }
  return zi_dict::create(keys.data(), values.data(), n);
}

// An array of the objects a range of counted references holds, in order.
template <class Range>
vq_sptr<zi_array> vq_array_from(const Range& references) {
  vq_borrowed_items<zi_object> items(std::size(references));
  size_t n = 0;
  for (const auto& reference : references) items[n++] = reference.get();
  return zi_array::create(items.data(), n);
}

inline vq_sptr<zi_array> vq_array_of(std::initializer_list<vq_sptr<zi_object>> elements) {
  return vq_array_from(elements);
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
