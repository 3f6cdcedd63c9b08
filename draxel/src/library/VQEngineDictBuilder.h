#pragma once
// Metadata dictionaries built in program code: engine strings from Qt text,
// one-element typed values, and a builder that leaves out absent values
// (the engine would store a null under its key).

#include "vqbase/vq_dict.h"
#include "vqbase/vq_value.h"

#include <QString>

#include <vector>

vq_sptr<zi_string> VQEngineString(const QString &text);

inline vq_sptr<zi_value> VQF64(double v) { return zi_value::create(vq_type_float64, &v, 1); }
inline vq_sptr<zi_value> VQU32(uint32_t v) { return zi_value::create(vq_type_uint32, &v, 1); }
inline vq_sptr<zi_value> VQI32(int32_t v) { return zi_value::create(vq_type_int32, &v, 1); }

class VQEngineDictBuilder {
public:
  VQEngineDictBuilder &set(const char *key, const vq_sptr<zi_object> &value) {
    if (value) {
      keys_.push_back(zi_string::create(key));
      values_.push_back(value);
    }
    return *this;
  }
  VQEngineDictBuilder &text(const char *key, const QString &value) { return set(key, VQEngineString(value)); }
  VQEngineDictBuilder &f64(const char *key, double value) { return set(key, VQF64(value)); }
  VQEngineDictBuilder &u32(const char *key, uint32_t value) { return set(key, VQU32(value)); }
  VQEngineDictBuilder &i32(const char *key, int32_t value) { return set(key, VQI32(value)); }

  vq_sptr<zi_dict> dict() const {
    std::vector<zi_string *> keys;
    std::vector<zi_object *> values;
    for (size_t i = 0; i < keys_.size(); ++i) {
      keys.push_back(keys_[i].get());
      values.push_back(values_[i].get());
    }
    return zi_dict::create(keys.data(), values.data(), keys.size());
  }

private:
  std::vector<vq_sptr<zi_string>> keys_;
  std::vector<vq_sptr<zi_object>> values_;
};
