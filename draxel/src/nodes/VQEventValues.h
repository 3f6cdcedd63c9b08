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
// another n or a value that gives no components.
vq_sptr<zi_value> VQDoublesValue(const QVariant &value, int n);
vq_sptr<zi_value> VQDoubles(const double *values, unsigned long count);
vq_sptr<zi_value> VQDouble(double value);
vq_sptr<zi_value> VQInt32(int32_t value);
vq_sptr<zi_value> VQInt64(int64_t value);
