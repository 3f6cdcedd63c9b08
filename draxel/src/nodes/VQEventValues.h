#pragma once
// Engine values made from what a parameter control sends: numbers, and
// vectors read by their own element type and count.

#include "kit/VQNumbers.h"
#include "vqbase/vq_value.h"

#include <QVariant>

#include <array>
#include <optional>

// Up to four components of a number or a vector of at most four numeric
// elements, missing ones 0; none for anything else (text, longer vectors).
std::optional<std::array<double, 4>> VQFourDoubles(const QVariant &value);
// The first n (1 to 4) doubles of VQFourDoubles as an engine value; null for
// another n, a value that gives no components or a component not finite.
vq_sptr<zi_value> VQDoublesValue(const QVariant &value, int n);
vq_sptr<zi_value> VQDoubles(const double *values, unsigned long count);
// One double from a number or a number's text (C locale); null when the value
// is neither or is not finite, so that nothing can feed a node NaN or infinity.
vq_sptr<zi_value> VQFiniteDouble(const QVariant &value);
// Whether every component of a float value is finite (other types are).
bool VQIsFiniteValue(const vq_sptr<zi_value> &value);
vq_sptr<zi_value> VQDouble(double value);
vq_sptr<zi_value> VQInt32(int32_t value);
vq_sptr<zi_value> VQInt64(int64_t value);
