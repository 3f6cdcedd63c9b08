#include "nodes/VQEventValues.h"

#include "kit/VQVector.h"

std::optional<std::array<double, 4>> VQFourDoubles(const QVariant &value) {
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
  return doubles ? VQDoubles(doubles->data(), static_cast<unsigned long>(n)) : nullptr;
}

vq_sptr<zi_value> VQDoubles(const double *values, unsigned long count) {
  return zi_value::create(vq_type_float64, values, count);
}

vq_sptr<zi_value> VQDouble(double value) { return VQDoubles(&value, 1); }
vq_sptr<zi_value> VQInt32(int32_t value) { return zi_value::create(vq_type_int32, &value, 1); }
vq_sptr<zi_value> VQInt64(int64_t value) { return zi_value::create(vq_type_int64, &value, 1); }
