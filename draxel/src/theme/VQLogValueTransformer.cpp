/*
 * Converts both ways between a number and its base-2 logarithm: 8 becomes 3, and 3 becomes 8
 * again.
 */
#include "theme/VQLogValueTransformer.h"

#include "kit/VQNumbers.h"

#include <cmath>

QVariant VQLogValueTransformer::transformedValue(const QVariant &value) const {
  return VQIsNumber(value) ? std::log2(value.toDouble()) : 0.0;
}

QVariant VQLogValueTransformer::reverseTransformedValue(const QVariant &value) const {
  return VQIsNumber(value) ? std::exp2(value.toDouble()) : 0.0;
}
