// The class registry and instances: objects whose whole state is a dictionary
// naming their class under "$class", created back from such a dictionary by name.
//
// Declaring a class from a source file (runs when the library loads):
//   static zi_class* const registered =
//       vq_class_declare<my_node>("my_node", "zi_instance", defaults_or_null);
// my_node derives from zi_instance, is constructible from `const vq_sptr<zi_dict>&`
// (the defaults merged under the given dictionary) and implements _state.
#pragma once
#include <cstdint>

#include "vqbase/vq_dict.h"

class zi_instance;

// A class record: its info dictionary and the creation of objects of the class.
class VQ_EXPORT zi_class : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xf220e89b8e4a0129ull, 0x6a55a808326b8fbaull};

  // Info keys: the class name (registry key), its base class name, the default
  // dictionary of new instances, free text and the class version.
  static const vq_sptr<zi_string>& kNameKey();         // "name"
  static const vq_sptr<zi_string>& kBaseKey();         // "base"
  static const vq_sptr<zi_string>& kInitializerKey();  // "initializer"
  static const vq_sptr<zi_string>& kDescriptionKey();  // "description"
  static const vq_sptr<zi_string>& kVersionKey();      // "version"
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_class"

  // Queues a record for registration (retained); taken in at the next lookup. Null does nothing.
  static void declare(zi_class* record);
  // The record registered under name, or null.
  static vq_sptr<zi_class> find(const vq_sptr<zi_string>& name);
  // The record named by the instance's "$class"; reports an instance without one.
  static vq_sptr<zi_class> find(const zi_instance* instance);
  // Removes name from the registry; an unregistered name does nothing.
  static void forget(const vq_sptr<zi_string>& name);
  // A new object of the class that dict's "$class" names, made from dict;
  // null (silently) without a "$class" string or for an unregistered class.
  static vq_sptr<zi_object> create_instance(const vq_sptr<zi_dict>& dict);

  // The info dictionary (retained); null for a record without info.
  virtual vq_sptr<zi_dict> _info() const;
  // A new object of the class made from dict; null when it cannot be made.
  virtual vq_sptr<zi_object> _create(const vq_sptr<zi_dict>& dict) const;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};

// Base of every class created from a dictionary.
class VQ_EXPORT zi_instance : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xf4c4203fada53c27ull, 0xda5b33d12d561180ull};

  static const vq_sptr<zi_string>& kClassNameKey();    // "$class"
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_instance"

  // Deep copies: nested instances are copied (by _copy), arrays, dictionaries and
  // maps are rebuilt only when something inside changed; everything else
  // (strings, values, data, unique objects) is shared. The input comes back when unchanged.
  static vq_sptr<zi_object> copy(const vq_sptr<zi_object>& object);
  static vq_sptr<zi_dict> copy(const vq_sptr<zi_dict>& dict);
  static vq_sptr<zi_array> copy(const vq_sptr<zi_array>& array);
  static vq_sptr<zi_map> copy(const vq_sptr<zi_map>& map);

  // A new object of the same class made from a deep copy of the state.
  virtual vq_sptr<zi_object> _copy();
  // The state dictionary (retained): "$class" and the class's keys.
  virtual vq_sptr<zi_dict> _state() const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};

// The record of one instance class T: creates T from the class defaults merged
// under the given dictionary. T(const vq_sptr<zi_dict>&) builds the object.
template <class T>
class zu_class final : public zi_class {
 public:
  explicit zu_class(const vq_sptr<zi_dict>& info)
      : info_(info), defaults_(info ? info->value_as<zi_dict>(kInitializerKey()) : vq_sptr<zi_dict>()) {}

  vq_sptr<zi_dict> _info() const override { return info_; }
  vq_sptr<zi_object> _create(const vq_sptr<zi_dict>& dict) const override {
    void* memory = __vq_alloc_object(sizeof(T));
    if (memory == nullptr) return {};
    // Without defaults the dictionary is passed through: no counted copy.
    if (!defaults_) return vq_sptr<zi_object>::adopt(::new (memory) T(dict));
    const vq_sptr<zi_dict> working = defaults_->_merge(dict);
    return vq_sptr<zi_object>::adopt(::new (memory) T(working));
  }

 private:
  vq_sptr<zi_dict> info_;
  vq_sptr<zi_dict> defaults_;
};

// Stand-in for a class named in an archive but not registered here: keeps the
// archived info and creates objects through the registered base class.
class VQ_EXPORT zi_standin final : public zi_class {
 public:
  zi_standin(const vq_sptr<zi_class>& base, const vq_sptr<zi_dict>& info) : base_(base), info_(info) {}
  vq_sptr<zi_dict> _info() const override { return info_; }
  vq_sptr<zi_object> _create(const vq_sptr<zi_dict>& dict) const override;

 private:
  vq_sptr<zi_class> base_;
  vq_sptr<zi_dict> info_;  // declared last so it is released before the base
};

// Info dictionary {"name": name, "base": base, "initializer": defaults (when given)}.
VQ_EXPORT vq_sptr<zi_dict> vq_class_info(const char* name, const char* base, const vq_sptr<zi_dict>& defaults);

// Makes and declares the record of T; the record lives for the whole process.
template <class T>
zi_class* vq_class_declare(const char* name, const char* base, const vq_sptr<zi_dict>& defaults = {}) {
  zi_class* record = vq_new<zu_class<T>>(vq_class_info(name, base, defaults)).detach();
  zi_class::declare(record);
  return record;
}
