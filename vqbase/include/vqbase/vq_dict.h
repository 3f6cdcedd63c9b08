// Immutable dictionaries (zi_string keys) and maps (object keys by address).
//
// Keys are kept sorted and unique; a value may be null. Edits return new objects,
// and an edit whose result equals an input returns that input retained.
// When a key is given more than once, the value given last wins.
// Allocation failures give null (not the empty dictionary).
#pragma once
#include <cstdint>

#include "vqbase/vq_array.h"
#include "vqbase/vq_string.h"

class VQ_EXPORT zi_dict : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x453efee2ed989251ull, 0x53d91735d8e6f396ull};

  // The shared empty dictionary.
  static vq_sptr<zi_dict> create();
  // Pairs (const vq_sptr<zi_string>* key, const vq_sptr<zi_object>* value) ending with a
  // null key pointer: create(&k1, &v1, &k2, &v2, nullptr). Null keys are skipped.
  // A value may point to a vq_sptr of any engine class; a null value pointer is a null value.
  static vq_sptr<zi_dict> create(const vq_sptr<zi_string>* key, ...);
  // Pairs (const char* key, const vq_sptr<zi_object>* value) ending with a null key.
  static vq_sptr<zi_dict> create(const char* key, ...);
  // From two plain arrays of n keys and values; null arrays or n = 0 -> empty.
  static vq_sptr<zi_dict> create(zi_string* const* keys, zi_object* const* values, unsigned long n);
  // Element i of keys (when it is a string) maps to element i of values (null past its end).
  static vq_sptr<zi_dict> create(const vq_sptr<zi_array>& keys, const vq_sptr<zi_array>& values);
  // Same counts: key by key, then value by value (0 for equal contents);
  // different counts order by address.
  static int32_t compare(const zi_dict* a, const zi_dict* b);

  // This dictionary with other's entries over it (one level deep; other wins).
  virtual vq_sptr<zi_dict> _merge(const vq_sptr<zi_dict>& other) const = 0;
  // The value for key, retained; null when absent or stored as null.
  virtual vq_sptr<zi_object> _value_for_key(const vq_sptr<zi_string>& key) const = 0;
  // This dictionary without key (itself when absent; the empty dictionary when it was the last).
  virtual vq_sptr<zi_dict> _without_key(const vq_sptr<zi_string>& key) const = 0;
  virtual uint64_t _count() const = 0;
  // Keys in ascending zi_string::compare order, retained (null for the empty dictionary).
  virtual vq_sptr<zi_array> _keys() const = 0;
  // Values, value i belonging to key i, retained (null for the empty dictionary).
  virtual vq_sptr<zi_array> _values() const = 0;

  int32_t _compare(const vq_sptr<zi_object>& other) const override;
  vq_sptr<zi_object> _query(vq_v2lu id) override;

  // Typed lookup: the value for key when it answers T's identifier, else null.
  template <class T>
  vq_sptr<T> value_as(const vq_sptr<zi_string>& key) const {
    return vq_query<T>(_value_for_key(key));
  }
};

// Like zi_dict, keyed by object identity (ascending addresses).
class VQ_EXPORT zi_map : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x5626590490035bcaull, 0x959c5a2804dff290ull};

  // The shared empty map.
  static vq_sptr<zi_map> create();
  // Pairs (const vq_sptr<zi_object>* key, const vq_sptr<zi_object>* value) ending with a null key pointer.
  static vq_sptr<zi_map> create(const vq_sptr<zi_object>* key, const vq_sptr<zi_object>* value, ...);
  // From two plain arrays of n keys and values; null arrays or n = 0 -> empty.
  static vq_sptr<zi_map> create(zi_object* const* keys, zi_object* const* values, unsigned long n);
  // Takes keys as is (must already be in map order, as another map's keys are);
  // values are padded with nulls or cut to the key count. Null keys or no items -> null.
  static vq_sptr<zi_map> create(const vq_sptr<zi_array>& keys, const vq_sptr<zi_array>& values);
  // Same counts: keys arrays, then values arrays by zi_array::compare; else address order.
  static int32_t compare(const zi_map* a, const zi_map* b);

  virtual vq_sptr<zi_map> _merge(const vq_sptr<zi_map>& other) const = 0;
  virtual vq_sptr<zi_object> _value_for_key(const vq_sptr<zi_object>& key) const = 0;
  virtual uint64_t _count() const = 0;
  virtual vq_sptr<zi_array> _keys() const = 0;
  virtual vq_sptr<zi_array> _values() const = 0;

  int32_t _compare(const vq_sptr<zi_object>& other) const override;
  vq_sptr<zi_object> _query(vq_v2lu id) override;
};
