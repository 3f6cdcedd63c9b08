#pragma once
// The range a numeric row offers ("minValue", "maxValue", one bound or one
// per component) applied to what an edit sends, whatever the control: a
// typed, dragged or pasted number never leaves it.

#include <QVariant>
#include <QVariantMap>

namespace VQRowRange {

// Whether the row of this type edits numbers that its range bounds.
bool boundsNumbers(const QString &type);
// value (a number, a number's text or a vector) held within row's range;
// anything else, or a row without a range, unchanged. A number's text comes
// back as the number.
QVariant clamped(const QVariant &value, const QVariantMap &row);
// Whether two values (numbers, numbers' texts or vectors) hold the same
// numbers; false when either holds none.
bool sameNumbers(const QVariant &a, const QVariant &b);

} // namespace VQRowRange
