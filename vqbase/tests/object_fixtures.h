// Small builders for tests of the class registry, unique objects and archives:
// dictionaries from initializer lists, typed values, and a plain instance class.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "vqbase/vq_class.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_value.h"

namespace fixtures {

inline vq_sptr<zi_object> str(const char* s) { return zi_string::create(s); }
inline vq_sptr<zi_string> name(const char* s) { return zi_string::create(s); }

// {"key", value}... ; a key given as an object lets tests pass non-string keys too.
inline vq_sptr<zi_dict> dict(std::initializer_list<std::pair<const char*, vq_sptr<zi_object>>> entries) {
  std::vector<vq_sptr<zi_string>> keys;
  std::vector<zi_string*> raw_keys;
  std::vector<zi_object*> values;
  for (const auto& [k, v] : entries) {
    keys.push_back(zi_string::create(k));
    raw_keys.push_back(keys.back().get());
    values.push_back(v.get());
  }
  return zi_dict::create(raw_keys.data(), values.data(), raw_keys.size());
}

inline vq_sptr<zi_array> array(std::initializer_list<vq_sptr<zi_object>> elements) { return vq_array_from(elements); }

template <class T>
vq_sptr<zi_value> value(std::initializer_list<T> elements) {
  std::vector<T> v(elements);
  return zi_value::create(vq_type_of<T>::value, v.data(), v.size());
}

// Text of a string object, "(null)" for anything else.
inline std::string text(const vq_sptr<zi_object>& object) {
  vq_sptr<zi_string> s = vq_query<zi_string>(object);
  return s ? std::string(s->_characters(), s->_length()) : "(null)";
}

// A plain instance: its state is the dictionary it was made from.
class test_node : public zi_instance {
 public:
  explicit test_node(const vq_sptr<zi_dict>& state) : state_(state) {}
  vq_sptr<zi_dict> _state() const override { return state_; }

 private:
  vq_sptr<zi_dict> state_;
};

// A new instance of a registered class: {"$class": class_name} merged with extra.
inline vq_sptr<zi_object> instance(const char* class_name, const vq_sptr<zi_dict>& extra = {}) {
  vq_sptr<zi_dict> state = dict({{"$class", str(class_name)}});
  if (extra) state = state->_merge(extra);
  return zi_class::create_instance(state);
}

}  // namespace fixtures
