/*
 * Sorts variants by their stored type id, so a bool or a char counts as a number while digits held
 * in a string do not.
 */
#include "kit/VQNumbers.h"

bool VQIsNumber(const QVariant &value) {
  switch (value.metaType().id()) {
  case QMetaType::Bool:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Long:
  case QMetaType::ULong:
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
