/*
 * Checks what a control sends and wraps it as engine values. Vectors pass through VQFourDoubles,
 * which brings numbers and vectors to four doubles, and then VQDoublesValue; single numbers or
 * their text go through VQFiniteDouble.
 */
#include "nodes/VQEventValues.h"

#include "kit/VQVector.h"

#include <algorithm>
#include <cmath>
#include <vector>

std::optional<std::array<double, 4>> VQFourDoubles(const QVariant &value) {
  // Starting from zeros fills the missing components: the number 3 gives (3, 0, 0, 0) and the
  // vector (1, 2) gives (1, 2, 0, 0).
  std::array<double, 4> out{0, 0, 0, 0};
  if (VQIsNumber(value)) {
    out[0] = value.toDouble();
    return out;
  }
  if (!VQVector::isVector(value))
    return std::nullopt;
  const VQVector vector = value.value<VQVector>();
  if (!vector.isValid() || vector.count() > 4)
    return std::nullopt;
  for (int i = 0; i < vector.count(); ++i)
    out[size_t(i)] = vector.at(i);
  return out;
}

vq_sptr<zi_value> VQDoublesValue(const QVariant &value, int n) {
  if (n < 1 || n > 4)
    return nullptr;
  const auto doubles = VQFourDoubles(value);
  // Only the n components in use must be finite; a NaN in the third does not matter when n is 2.
  if (!doubles || !std::all_of(doubles->begin(), doubles->begin() + n, [](double v) { return std::isfinite(v); }))
    return nullptr;
  return VQDoubles(doubles->data(), static_cast<unsigned long>(n));
}

vq_sptr<zi_value> VQDoubles(const double *values, unsigned long count) {
  return zi_value::create(vq_type_float64, values, count);
}

vq_sptr<zi_value> VQDouble(double value) { return VQDoubles(&value, 1); }
vq_sptr<zi_value> VQInt32(int32_t value) { return zi_value::create(vq_type_int32, &value, 1); }
vq_sptr<zi_value> VQInt64(int64_t value) { return zi_value::create(vq_type_int64, &value, 1); }

vq_sptr<zi_value> VQFiniteDouble(const QVariant &value) {
  bool ok = false;
  // The whole trimmed text must be a number, so " 2.5 " is taken and "12px" is not. QString also
  // parses "inf" and "nan", hence the finite test below.
  const double number = value.metaType().id() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                                     : value.toDouble(&ok);
  return ok && std::isfinite(number) ? VQDouble(number) : nullptr;
}

bool VQIsFiniteValue(const vq_sptr<zi_value> &value) {
  if (!value || (value->_type() != vq_type_float64 && value->_type() != vq_type_float32))
    return true;
  std::vector<double> values(size_t(value->_count()));
  // Float components are requested as doubles, so one test serves both types. An empty value or a
  // failed copy counts as finite.
  if (values.empty() || value->_copy_values(vq_type_float64, 0, values.data(), values.size()) != 0)
    return true;
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}
