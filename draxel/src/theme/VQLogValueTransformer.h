#pragma once
// Between a number and its base-2 logarithm (the timeline zoom slider works on
// the logarithm). Anything that is not a number maps to 0.

#include <QMetaType>
#include <QVariant>

class VQLogValueTransformer {
public:
  static QMetaType transformedValueClass() { return QMetaType::fromType<double>(); }
  static bool allowsReverseTransformation() { return true; }
  QVariant transformedValue(const QVariant &value) const;        // log2
  QVariant reverseTransformedValue(const QVariant &value) const; // 2 to the power
};
