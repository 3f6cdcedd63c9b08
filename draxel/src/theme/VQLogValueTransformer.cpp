#include "theme/VQLogValueTransformer.h"

#include <cmath>

namespace {
bool isNumber(const QVariant &value) {
  switch (value.typeId()) {
  case QMetaType::Bool:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar:
  case QMetaType::Float:
  case QMetaType::Double:
    return true;
  default:
    return false;
  }
}
} // namespace

QVariant VQLogValueTransformer::transformedValue(const QVariant &value) const {
  return isNumber(value) ? std::log2(value.toDouble()) : 0.0;
}

QVariant VQLogValueTransformer::reverseTransformedValue(const QVariant &value) const {
  return isNumber(value) ? std::exp2(value.toDouble()) : 0.0;
}
